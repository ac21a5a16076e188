#pragma once

#include "VarneCore/Vault/VarneNote.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>

class SearchDatabase;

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

    // Brings the database up to date with the vault's complete list of notes.
    std::expected<void, Error> rebuild(const QList<VarneNote> &notes);
    QList<Result> search(QStringView query, int limit = 30) const;
    // The ids of the notes holding the phrase; none when it is blank, the index is closed or the
    // lookup fails.
    std::optional<QStringList> noteIDs(QStringView phrase) const;

    RebuildStats lastRebuildStats() const;
    qint64 lastRebuildSQLiteSteps() const;

    // Removes from the folder every "*.sqlite" database (with its journal, WAL and shared-memory
    // files) but the kept one that is older than the abandoned age or beyond the newest kept
    // count, then the empty vault folders of "snapshots". Failures are ignored.
    static void sweepAbandonedDatabases(const QString &folder, const QString &keptName,
                                        const QDateTime &now = QDateTime::currentDateTimeUtc());

private:
    struct State;

    std::optional<QList<Result>> attempt(const QString &expression, int limit) const;
    void loadStoredState();

    const QString m_vaultKey;
    mutable std::mutex m_rebuildMutex; // a whole rebuild, and open()
    mutable std::mutex m_databaseMutex; // the serial queue: every use of the connection
    mutable std::mutex m_statsMutex;
    std::unique_ptr<SearchDatabase> m_database;
    QString m_databasePath;
    std::unique_ptr<State> m_state;
    RebuildStats m_lastRebuildStats;
    qint64 m_lastRebuildSQLiteSteps = 0;
};

void PrintTo(const SearchIndex::Result &result, std::ostream *os);
