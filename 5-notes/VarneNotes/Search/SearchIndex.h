#pragma once

#include "Platform/DirectoryWalk.h"
#include "VarneNotes/Vault/VarneNote.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>

class PrivateFolder;
class SearchDatabase;
struct SearchIndexSelection;

// One full-text index of a vault's notes in an SQLite FTS5 database of its own, in the support
// folder, brought up to date incrementally: a note is written again only when the hash of its
// title and text changed, and notes that disappeared are deleted. Safe to use from several
// threads; several index objects and processes may share one database.
class SearchIndex
{
public:
    struct Result {
        QString id;
        QString title;
        QString snippet; // matched words between SnippetMarkup::open and ::close
        double score = 0; // higher is better
        // The snippets' budget ran out before this row's was made (it has none, not an empty one).
        bool snippetMissing = false;
        bool operator==(const Result &) const = default;
    };
    struct RebuildStats {
        qsizetype inserted = 0;
        qsizetype removed = 0;
        bool operator==(const RebuildStats &) const = default;
    };
    struct Error {
        int code = 0;
        QString message;
        bool operator==(const Error &) const = default;
    };

    static constexpr double abandonedDatabaseAge = 2592000; // 30 days, in seconds
    static constexpr int maximumKeptDatabases = 60;
    // The database is compacted after a write once more than 1/compactionShare of its pages are
    // free (and it has at least compactionMinimumPages).
    static constexpr qint64 compactionShare = 4;
    static constexpr qint64 compactionMinimumPages = 64;

    // A query is text from outside: longer ones are refused before SQLite sees them, since
    // ranking many phrases costs far more than their length.
    static constexpr qsizetype maximumQueryTerms = 64;
    static constexpr qsizetype maximumQueryLength = 1000;
    static inline const QString tooComplexMessage = QStringLiteral("Search too complex");
    // A search's budget: started once per search, then asked every few hundred SQLite steps;
    // true ends the search with tooComplexMessage. It guards against hostile queries; ordinary
    // ones (filters, short prefixes) stay far below it.
    using Budget = std::function<std::function<bool()>()>;
    static constexpr int defaultBudgetMilliseconds = 750;
    // A budget of processor time of the searching thread.
    static Budget timeBudget(int milliseconds);
    // Why a query is refused before any search: too long or too many terms; none when it may run.
    static std::optional<QString> queryProblem(QStringView query);

    explicit SearchIndex(const QString &vaultKey);
    ~SearchIndex();
    SearchIndex(const SearchIndex &) = delete;
    SearchIndex &operator=(const SearchIndex &) = delete;

    // The folder's name, "-" and the FNV-1a hash of its standardized path, in hexadecimal.
    static QString key(const QString &folderPath);
    // The database's file name for a key, short enough for its journal's name to fit in 255
    // bytes: the folder name is shortened at a character boundary and the hash part stays.
    static QString databaseFileName(const QString &vaultKey);
    static qint64 contentHash(QStringView title, QStringView body);

    const QString &vaultKey() const { return m_vaultKey; }

    // Opens or creates the database in the support folder and brings its schema up to date.
    // Without a support folder the index stays closed and this succeeds. The first open in a
    // process also removes abandoned databases.
    std::expected<void, Error> open();
    bool isOpen() const;
    // The database file of an open index; empty while closed.
    QString databasePath() const;
    // Whether the open database may only be read (its file is not this user's to write): it is
    // searched as it stands and never brought up to date.
    bool isReadOnly() const;

    // A database SQLite finds damaged ("malformed", "not a database") is a cache lost: it is set
    // aside under another name and made anew. open() does so when the database cannot be opened;
    // repairIfDamaged() when a search or an update failed, after SQLite's quick check.
    struct SetAside {
        QString path;
        QString asidePath;
        bool operator==(const SetAside &) const = default;
    };
    static bool isDamage(int code);
    // Another connection held the write lock for longer than the busy time-out.
    static bool isBusy(int code);
    // The database set aside and opened anew; none when the check finds it whole.
    std::expected<std::optional<SetAside>, Error> repairIfDamaged();
    // Every database this index set aside, in order.
    QList<SetAside> setAsideDatabases() const;

    // Brings the database up to date with the vault's complete list of notes.
    std::expected<void, Error> rebuild(const QList<VarneNote> &notes);
    // The same from the vault folder itself: a file whose size and times are those recorded when
    // it was last read is not read again, so an unchanged vault costs one listing. A file whose
    // change time falls in the two seconds before `now` gets no stamp (it may change again within
    // the clock's grain) and is read again next time; its modification time, which may be set to
    // any date, does not count.
    std::expected<void, Error> update(const QString &vaultRoot,
                                      const QDateTime &now = QDateTime::currentDateTimeUtc());
    // The vault's notes as an update lists them, and the digest of that listing (every file's
    // path and stamp).
    struct Listing {
        QList<DirectoryWalk::Entry> entries;
        qint64 digest = 0;
    };
    static Listing listing(const QString &vaultRoot);
    // The digest of that listing alone, from one walk that makes no entries: what a search of an
    // unchanged vault needs.
    static qint64 listingDigest(const QString &vaultRoot);
    // The same update from a listing made before.
    std::expected<void, Error> update(const QString &vaultRoot, const Listing &listing,
                                      const QDateTime &now = QDateTime::currentDateTimeUtc());
    // The files read by the last update.
    qsizetype lastUpdateReads() const;
    // The listed files an update left out (not readable as text), by id, with the reason. Such a
    // file is recorded with its stamp and read again only when it changes; one changed too lately
    // for a stamp is listed too, after the update that read it.
    struct LeftOutNote {
        QString id;
        QString reason;
        bool operator==(const LeftOutNote &) const = default;
    };
    QList<LeftOutNote> leftOutNotes() const;

    // The best matches of the query's words, ranked, among the notes that pass its tag: and
    // path: filters; a query of filters alone (with exclusions or without) lists the notes that
    // pass, by title, without snippets; exclusions alone find nothing.
    QList<Result> search(QStringView query, int limit = 30) const;
    // The same, or why there are no results: the query is too long or has too many terms, or
    // its ranking ran over its budget ("Search too complex"). Snippets are made for the rows
    // returned only, under a budget of their own: rows it does not reach have none.
    // With `recordedListing`, the digest of the listing the searched rows were last brought up to
    // (none when there is none) is read with them: the results stand for the vault when that is
    // the digest of the folder's listing now.
    std::expected<QList<Result>, QString> boundedSearch(QStringView query, int limit = 30,
                                                        std::optional<qint64> *recordedListing = nullptr) const;
    void setSearchBudget(Budget budget);
    // The ids of the notes holding the phrase; none when it is blank, the index is closed or the
    // lookup fails.
    std::optional<QStringList> noteIDs(QStringView phrase) const;

    RebuildStats lastRebuildStats() const;
    // Pages this index's connection has read from the database (and its log) since it opened.
    qint64 pagesRead() const;
    qint64 lastRebuildSQLiteSteps() const;

    // Removes from the folder every "*.sqlite" database (with its journal, WAL and shared-memory
    // files) but the kept one that is older than the abandoned age or beyond the newest kept
    // count, then the empty vault folders of "snapshots". Failures are ignored.
    static void sweepAbandonedDatabases(const QString &folder, const QString &keptName,
                                        const QDateTime &now = QDateTime::currentDateTimeUtc());

    // Run by a write between its plan and its transaction, so that tests can let another writer
    // in there; none by default.
    void setBeforeWrite(std::function<void()> hook);

private:
    struct State;
    struct Stamp;
    struct LeftOut;
    enum class Failure { syntax, budget, damaged };
    struct Filters {
        QStringList tags;  // folded (SearchFolding::fold)
        QStringList paths; // folded
        QString excluded;  // for filters alone: an FTS5 expression of the terms a note must not hold
    };

    // An empty expression lists the notes that pass the filters, by title.
    std::expected<QList<Result>, Failure> attempt(const QString &expression, const Filters &filters, int limit,
                                                  const std::function<bool()> &expired,
                                                  const std::function<bool()> &snippetsExpired) const;
    void loadStoredState();
    void resetState();
    // The digest of the listing recorded with the rows; none when there is none or it cannot be
    // read.
    static std::optional<qint64> storedListing(SearchDatabase &database);
    std::expected<std::unique_ptr<SearchDatabase>, Error> connect(const PrivateFolder &support,
                                                                  const QString &name, bool &readOnly);
    std::expected<QString, Error> setAsideDamaged(const PrivateFolder &support, const QString &name);
    static void compactIfSparse(SearchDatabase &database);
    struct WritePlan;
    class RowWriter;
    // `listing`: the digest of the vault's listing the selection is complete for, recorded with
    // the rows; none removes the recorded one.
    // `leftOut`: the files left out, with their stamps (none keeps the recorded ones).
    std::expected<void, Error> write(const SearchIndexSelection &selection, const QHash<QString, Stamp> *stamps,
                                     const QHash<QString, LeftOut> *leftOut, std::optional<qint64> listing);

    const QString m_vaultKey;
    mutable std::mutex m_rebuildMutex; // a whole rebuild, and open()
    mutable std::mutex m_databaseMutex; // the serial queue: every use of the connection
    mutable std::mutex m_statsMutex;
    std::unique_ptr<SearchDatabase> m_database;
    QString m_databasePath;
    bool m_readOnly = false;
    QList<SetAside> m_setAside;
    mutable bool m_damageFound = false; // a read found what no write put there
    std::unique_ptr<State> m_state;
    RebuildStats m_lastRebuildStats;
    qint64 m_lastRebuildSQLiteSteps = 0;
    qsizetype m_lastUpdateReads = 0;
    QList<LeftOutNote> m_unsettledLeftOut; // left out by the last update, changed too lately to record
    Budget m_budget;
    std::function<void()> m_beforeWrite;
};

void PrintTo(const SearchIndex::Result &result, std::ostream *os);
