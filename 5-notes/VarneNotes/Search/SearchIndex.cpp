#include "VarneNotes/Search/SearchIndex.h"

#include "Platform/Collation.h"
#include "Platform/Paths.h"
#include "Platform/PrivateFolder.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneNotes/Search/SearchDatabase.h"
#include "VarneNotes/Search/SearchFolding.h"
#include "VarneNotes/Search/NoteIndex.h"
#include "VarneNotes/Search/SearchHashing.h"
#include "VarneNotes/Search/SearchLanes.h"
#include "VarneNotes/Search/SearchQueryParser.h"
#include "VarneNotes/Search/SearchSnippets.h"
#include "VarneNotes/Search/SnippetMarkup.h"
#include "VarneCore/Support/VarneSupportDirectory.h"
#include "VarneNotes/Vault/Vault.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <deque>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

// The companions SQLite keeps beside a database; a hot journal left over would be played into
// a later database of the same name.
constexpr const char16_t *companionSuffixes[] = {u"-journal", u"-wal", u"-shm"};

void removeDatabase(const PrivateFolder &folder, const QString &name)
{
    folder.remove(name);
    for (const char16_t *suffix : companionSuffixes)
        folder.remove(name + QString::fromUtf16(suffix));
}

std::atomic<bool> hasSwept{false};

// The layout of the tables below; a database of another layout is emptied and filled again.
constexpr int schemaVersion = 6;
const char *const schemaProbe = "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE name = 'fts_content')";
const char *const columnProbe =
    "SELECT EXISTS(SELECT 1 FROM pragma_table_info('fts_content') WHERE name = 'folded')";
const char *const versionProbe = "PRAGMA user_version";
const char *const currentProbe =
    "SELECT (SELECT user_version FROM pragma_user_version) = 6\n"
    "  AND (SELECT count(*) FROM sqlite_master\n"
    "       WHERE name IN ('fts_content', 'note_hash', 'note_stamp', 'note_filter', 'vault_listing',\n"
    "                      'note_tokens', 'note_left_out')) = 7\n"
    "  AND EXISTS(SELECT 1 FROM pragma_table_info('fts_content') WHERE name = 'folded')";
const char *const storeVersionSQL = "PRAGMA user_version = 6";
// Short prefixes have indexes of their own, so that "b*" is one lookup rather than a merge of
// every word that starts with b.
const char *const contentSchema = "CREATE VIRTUAL TABLE IF NOT EXISTS fts_content USING fts5(\n"
                                  "  note_id UNINDEXED,\n"
                                  "  title,\n"
                                  "  body,\n"
                                  "  folded,\n"
                                  "  tokenize = 'porter unicode61',\n"
                                  "  prefix = '1 2'\n"
                                  ");";
// Each note's hash and the row that holds its text, so that finding a note's row never reads
// the texts.
const char *const hashSchema = "CREATE TABLE IF NOT EXISTS note_hash (\n"
                               "  note_id TEXT PRIMARY KEY,\n"
                               "  hash INTEGER NOT NULL,\n"
                               "  row_id INTEGER\n"
                               ");";
// When each note's file was last read, so that an unchanged file is not read again.
const char *const stampSchema = "CREATE TABLE IF NOT EXISTS note_stamp (\n"
                                "  note_id TEXT PRIMARY KEY,\n"
                                "  size INTEGER NOT NULL,\n"
                                "  modified INTEGER NOT NULL,\n"
                                "  changed INTEGER NOT NULL,\n"
                                "  inode INTEGER NOT NULL\n"
                                ");";
// Each row's note id and title, and what the tag: and path: filters look at: the lower-cased
// id, and the lower-cased tags each between line feeds. Keyed by the row of the text, so that
// ranking and filtering read this small table and never the texts.
const char *const filterSchema = "CREATE TABLE IF NOT EXISTS note_filter (\n"
                                 "  row_id INTEGER PRIMARY KEY,\n"
                                 "  note_id TEXT NOT NULL UNIQUE,\n"
                                 "  title TEXT NOT NULL,\n"
                                 "  path TEXT NOT NULL,\n"
                                 "  tags TEXT NOT NULL\n"
                                 ");";
// A digest of the vault's listing (every file's path and stamp) when the rows above were last
// brought up to it from the folder, every file settled and indexed: the same listing again needs
// no look at the rows. Any other write removes it.
const char *const listingSchema = "CREATE TABLE IF NOT EXISTS vault_listing (\n"
                                  "  id INTEGER PRIMARY KEY CHECK (id = 1),\n"
                                  "  digest INTEGER NOT NULL\n"
                                  ");";
// Where every 512th token of a long note's text starts (SearchSnippets::tokenMap), for the row
// that holds the text, so that its snippet reads only the text around its matches.
const char *const tokensSchema = "CREATE TABLE IF NOT EXISTS note_tokens (\n"
                                 "  note_id TEXT PRIMARY KEY,\n"
                                 "  row_id INTEGER NOT NULL,\n"
                                 "  map BLOB NOT NULL\n"
                                 ");";
// The files that were listed but left out (not readable as text), with their stamps when they
// were found so: such a file is not read again until it changes.
const char *const leftOutSchema = "CREATE TABLE IF NOT EXISTS note_left_out (\n"
                                  "  note_id TEXT PRIMARY KEY,\n"
                                  "  size INTEGER NOT NULL,\n"
                                  "  modified INTEGER NOT NULL,\n"
                                  "  changed INTEGER NOT NULL,\n"
                                  "  inode INTEGER NOT NULL,\n"
                                  "  reason TEXT NOT NULL\n"
                                  ");";
const char *const loadLeftOutSQL = "SELECT note_id, size, modified, changed, inode, reason FROM note_left_out";
const char *const listLeftOutSQL = "SELECT note_id, reason FROM note_left_out ORDER BY note_id";
const char *const storeLeftOutSQL = "INSERT OR REPLACE INTO note_left_out (note_id, size, modified, changed, inode, "
                                    "reason) VALUES (?, ?, ?, ?, ?, ?)";
const char *const deleteLeftOutSQL = "DELETE FROM note_left_out WHERE note_id = ?";
const char *const deleteTokensSQL = "DELETE FROM note_tokens WHERE note_id = ?";
const char *const storeTokensSQL = "INSERT INTO note_tokens (note_id, row_id, map) VALUES (?, ?, ?)";
const char *const loadTokensSQL = "SELECT row_id, map FROM note_tokens WHERE note_id = ?";
const char *const loadListingSQL = "SELECT digest FROM vault_listing WHERE id = 1";
const char *const storeListingSQL = "INSERT OR REPLACE INTO vault_listing (id, digest) VALUES (1, ?)";
const char *const clearListingSQL = "DELETE FROM vault_listing";
const char *const loadHashesSQL = "SELECT note_id, hash, row_id FROM note_hash";
const char *const loadStampsSQL = "SELECT note_id, size, modified, changed, inode FROM note_stamp";
const char *const storeStampSQL =
    "INSERT OR REPLACE INTO note_stamp (note_id, size, modified, changed, inode) VALUES (?, ?, ?, ?, ?)";
const char *const deleteStampSQL = "DELETE FROM note_stamp WHERE note_id = ?";
// Every row id from the table of sizes (a few bytes a row, no text); a row no hash names is
// looked up alone.
const char *const rowIDsSQL = "SELECT id FROM fts_content_docsize";
const char *const rowNoteSQL = "SELECT c0 FROM fts_content_content WHERE id = ?";
const char *const deleteByNoteSQL = "DELETE FROM fts_content WHERE note_id = ?";
// FTS5 hands a deleted row's id to the next insert, so a row id alone may name another note's
// row by now: the note id must match too.
const char *const deleteByRowSQL = "DELETE FROM fts_content WHERE rowid = ? AND note_id = ?";
const char *const insertSQL = "INSERT INTO fts_content (note_id, title, body, folded) VALUES (?, ?, ?, ?)";
const char *const deleteHashSQL = "DELETE FROM note_hash WHERE note_id = ?";
const char *const storeHashSQL = "INSERT OR REPLACE INTO note_hash (note_id, hash, row_id) VALUES (?, ?, ?)";
const char *const deleteFilterSQL = "DELETE FROM note_filter WHERE note_id = ?";
const char *const storeFilterSQL =
    "INSERT OR REPLACE INTO note_filter (row_id, note_id, title, path, tags) VALUES (?, ?, ?, ?, ?)";
const char *const phraseSQL = "SELECT m.note_id FROM fts_content CROSS JOIN note_filter AS m ON m.row_id = fts_content.rowid\n"
                              "WHERE fts_content MATCH ?";
// The filters as SQL: ?3 a JSON array of tags, each of which the note must have (or a tag
// below it: "work" matches "work/q3"), ?4 a JSON array of texts the lower-cased id must hold.
#define FILTERS_SQL                                                                                                    \
    "NOT EXISTS (SELECT 1 FROM json_each(?3) AS t\n"                                                                   \
    "  WHERE instr(m.tags, char(10) || t.value || char(10)) = 0 AND instr(m.tags, char(10) || t.value || '/') = 0)\n"  \
    "AND NOT EXISTS (SELECT 1 FROM json_each(?4) AS p WHERE instr(m.path, p.value) = 0)\n"
// Ranking first, snippets after for the rows kept: snippet() over every matching row is what
// makes a many-phrase query slow.
// bm25 is lower for better matches, so the best come first. Equal ranks are common (short
// notes, one matching word), and SQLite returns such rows in whatever order its plan visits
// them, which changes as the index grows or is merged. The note id settles every tie, so the
// same search on the same index always gives the same list, and a result window (LIMIT) never
// drops a different note from one run to the next.
const char *const searchSQL = "SELECT fts_content.rowid, m.note_id, m.title,\n"
                              "  bm25(fts_content, 0.0, 10.0, 1.0, 1.0) AS rank\n"
                              "FROM fts_content CROSS JOIN note_filter AS m ON m.row_id = fts_content.rowid\n"
                              "WHERE fts_content MATCH ?1\n"
                              "ORDER BY rank, m.note_id\n"
                              "LIMIT ?2";
// The same with filters, which run inside the one statement.
const char *const filteredSearchSQL = "SELECT fts_content.rowid, m.note_id, m.title,\n"
                                      "  bm25(fts_content, 0.0, 10.0, 1.0, 1.0) AS rank\n"
                                      "FROM fts_content CROSS JOIN note_filter AS m ON m.row_id = fts_content.rowid\n"
                                      "WHERE fts_content MATCH ?1 AND " FILTERS_SQL
                                      "ORDER BY rank, m.note_id\n"
                                      "LIMIT ?2";
// Filters alone: the notes that pass (boards aside), put in order by title afterwards.
const char *const filterOnlySQL = "SELECT NULL, m.note_id, m.title, NULL FROM note_filter AS m\n"
                                  "WHERE m.path NOT LIKE '%.canvas' AND " FILTERS_SQL
                                  "LIMIT ?2";
// The same without the notes that hold an excluded term (?5, an FTS5 expression), which the
// index finds as it finds them after words.
const char *const filterExcludingSQL = "SELECT NULL, m.note_id, m.title, NULL FROM note_filter AS m\n"
                                       "WHERE m.path NOT LIKE '%.canvas' AND " FILTERS_SQL
                                       "AND m.row_id NOT IN (SELECT rowid FROM fts_content WHERE fts_content MATCH ?5)\n"
                                       "LIMIT ?2";
// The match positions in the text of the rows kept, from which their snippets are made, in one
// pass over the matches: the query is expanded once, and the unary "+" keeps the row list from
// becoming one lookup (one expansion) per row.
const char *const positionsSQL = "SELECT rowid, match_positions(fts_content, 2)\n"
                                 "FROM fts_content\n"
                                 "WHERE fts_content MATCH ?1 AND rowid BETWEEN ?2 AND ?3\n"
                                 "  AND +rowid IN (SELECT value FROM json_each(?4))";
#undef FILTERS_SQL

// Notes written into an empty index from which a build counts as a first build.
constexpr qsizetype firstBuildNotes = 64;

SearchIndex::Error errorOf(const SearchDatabase::Error &error) { return {error.code, error.message}; }

} // namespace

struct SearchIndex::Stamp {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    qint64 inode = 0;
    bool operator==(const Stamp &) const = default;
};

struct SearchIndex::LeftOut {
    Stamp stamp;
    QString reason;
    bool operator==(const LeftOut &) const = default;
};

struct SearchIndex::State {
    QHash<QString, qint64> indexedHashes;
    QHash<QString, Stamp> stamps;
    QHash<QString, LeftOut> leftOut;
    QHash<QString, QList<qint64>> rowIDs;
    bool rowIDsAreComplete = false;
    // The connection's data version when the maps above were read; none forces a reload.
    std::optional<qint64> dataVersion;
};

SearchIndex::SearchIndex(const QString &vaultKey)
    : m_vaultKey(vaultKey), m_state(std::make_unique<State>()), m_budget(timeBudget(defaultBudgetMilliseconds))
{
}

namespace {
qint64 threadCPUNanoseconds()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}
qint64 monotonicNanoseconds()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}
} // namespace

SearchIndex::Budget SearchIndex::timeBudget(int milliseconds)
{
    // The searching thread's own processor time: a busy machine slows a search down but does
    // not spend its budget.
    // Asking for a thread's processor time is a system call, and a search asks often: a thread
    // spends no more processor time than the time that passes, so the monotonic clock (no call
    // into the kernel) says when the processor time can have reached the deadline at all.
    return [milliseconds]() -> std::function<bool()> {
        const qint64 started = threadCPUNanoseconds();
        const qint64 deadline = started + qint64(milliseconds) * 1000000;
        return [deadline, spent = started, at = monotonicNanoseconds()]() mutable {
            const qint64 now = monotonicNanoseconds();
            if (spent + (now - at) <= deadline)
                return false;
            spent = threadCPUNanoseconds();
            at = now;
            return spent > deadline;
        };
    };
}

void SearchIndex::setSearchBudget(Budget budget)
{
    std::lock_guard lock(m_databaseMutex);
    m_budget = std::move(budget);
}

SearchIndex::~SearchIndex() = default;

QString SearchIndex::key(const QString &folderPath)
{
    // URL standardization removes dot components only; a file path here is absolute.
    const quint64 hash = SearchHashing::bytes(SearchHashing::offsetBasis, Paths::standardized(folderPath).toUtf8());
    QString name = Paths::lastPathComponent(folderPath);
    name.replace(u'/', u'_');
    return name + u'-' + QString::number(hash, 16);
}

QString SearchIndex::databaseFileName(const QString &vaultKey)
{
    // A file name holds 255 bytes, and SQLite puts "-journal" after the database's name.
    constexpr qsizetype maximumBytes = 255 - 8;
    QString key = vaultKey;
    key.replace(u'/', u'_');
    const QString extension = u".sqlite"_qs;
    if ((key + extension).toUtf8().size() <= maximumBytes)
        return key + extension;
    const qsizetype dash = key.lastIndexOf(u'-');
    const QString hashPart = dash >= 0 ? key.sliced(dash) : QString();
    QString name = dash >= 0 ? key.first(dash) : key;
    const qsizetype budget = maximumBytes - (hashPart + extension).toUtf8().size();
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < name.size()) {
        const bool pair = name[end].isHighSurrogate() && end + 1 < name.size() && name[end + 1].isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const qsizetype width = QStringView(name).sliced(end, units).toUtf8().size();
        if (bytes + width > budget)
            break;
        bytes += width;
        end += units;
    }
    return name.first(end) + hashPart + extension;
}

qint64 SearchIndex::contentHash(QStringView title, QStringView body)
{
    return SearchHashing::contentHash(title, body);
}

bool SearchIndex::isOpen() const
{
    std::lock_guard lock(m_databaseMutex);
    return m_database != nullptr;
}

QString SearchIndex::databasePath() const
{
    std::lock_guard lock(m_databaseMutex);
    return m_database ? m_databasePath : QString();
}

bool SearchIndex::isDamage(int code)
{
    return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

std::expected<void, SearchIndex::Error> SearchIndex::open()
{
    // Rebuilds and searches never see a half-opened index.
    std::lock_guard rebuildLock(m_rebuildMutex);
    const std::optional<QString> supportPath = VarneSupportDirectory::varneFolder();
    if (!supportPath)
        return {};
    std::optional<PrivateFolder> support = PrivateFolder::open(*supportPath);
    if (!support)
        return std::unexpected(Error{SQLITE_CANTOPEN, *supportPath + u" cannot be used"_qs});
    const QString name = databaseFileName(m_vaultKey);
    bool readOnly = false;
    auto connected = connect(*support, name, readOnly);
    // The index is a cache: a damaged one is set aside, where it can be looked at, and made anew.
    if (!connected && isDamage(connected.error().code) && !readOnly) {
        const auto setAside = setAsideDamaged(*support, name);
        if (!setAside)
            return std::unexpected(setAside.error());
        connected = connect(*support, name, readOnly);
    }
    if (!connected)
        return std::unexpected(connected.error());
    {
        std::lock_guard databaseLock(m_databaseMutex);
        m_database = std::move(*connected);
        m_databasePath = support->pathOf(name);
        m_readOnly = readOnly;
        // The stored hashes and stamps are read when an update needs them: a search of an
        // unchanged vault never does.
        *m_state = State();
    }
    if (!hasSwept.exchange(true))
        sweepAbandonedDatabases(support->path(), name);
    return {};
}

std::expected<QString, SearchIndex::Error> SearchIndex::setAsideDamaged(const PrivateFolder &support, const QString &name)
{
    const QString path = support.pathOf(name);
    const QString aside = support.pathOf(Paths::deletingPathExtension(name) + u".damaged.sqlite"_qs);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        return std::unexpected(Error{SQLITE_CANTOPEN, path + u": "_qs + QString::fromLocal8Bit(std::strerror(errno))});
    // Its companions belong to it, not to the new database of that name.
    for (const char16_t *suffix : companionSuffixes)
        support.remove(name + QString::fromUtf16(suffix));
    std::lock_guard statsLock(m_statsMutex);
    m_setAside.append({path, aside});
    return aside;
}

std::expected<std::optional<SearchIndex::SetAside>, SearchIndex::Error> SearchIndex::repairIfDamaged()
{
    {
        std::lock_guard rebuildLock(m_rebuildMutex);
        std::lock_guard databaseLock(m_databaseMutex);
        if (!m_database || m_readOnly)
            return std::nullopt;
        // SQLite's own check; a check that cannot even run finds the same.
        bool damaged = false;
        if (const auto prepared = m_database->cached("PRAGMA quick_check")) {
            SearchDatabase::Statement statement(*prepared);
            const auto row = statement.step();
            damaged = row ? !*row || statement.text(0) != u"ok" : isDamage(row.error().code);
        } else {
            damaged = isDamage(prepared.error().code);
        }
        if (!damaged)
            return std::nullopt;
        const std::optional<PrivateFolder> support = PrivateFolder::open(Paths::deletingLastPathComponent(m_databasePath));
        if (!support)
            return std::unexpected(Error{SQLITE_CANTOPEN, m_databasePath + u" cannot be set aside"_qs});
        m_database.reset();
        if (const auto setAside = setAsideDamaged(*support, Paths::lastPathComponent(m_databasePath)); !setAside)
            return std::unexpected(setAside.error());
    }
    if (const auto opened = open(); !opened)
        return std::unexpected(opened.error());
    std::lock_guard statsLock(m_statsMutex);
    return m_setAside.last();
}

QList<SearchIndex::SetAside> SearchIndex::setAsideDatabases() const
{
    std::lock_guard lock(m_statsMutex);
    return m_setAside;
}

bool SearchIndex::isReadOnly() const
{
    std::lock_guard lock(m_databaseMutex);
    return m_database && m_readOnly;
}

std::expected<std::unique_ptr<SearchDatabase>, SearchIndex::Error>
SearchIndex::connect(const PrivateFolder &support, const QString &name, bool &readOnly)
{
    const QString path = support.pathOf(name);
    // Only this user may read the database; a new one starts without companions left by an
    // earlier file of that name. One this user may only read is searched as it stands.
    const QByteArray encodedPath = QFile::encodeName(path);
    readOnly = false;
    int fd = ::open(encodedPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        for (const char16_t *suffix : companionSuffixes)
            support.remove(name + QString::fromUtf16(suffix));
    } else if (errno == EEXIST) {
        fd = ::open(encodedPath.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && (errno == EACCES || errno == EROFS)) {
            fd = ::open(encodedPath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            readOnly = fd >= 0;
        }
    }
    if (fd < 0)
        return std::unexpected(Error{SQLITE_CANTOPEN, path + u": "_qs + QString::fromLocal8Bit(std::strerror(errno))});
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (regular && !readOnly && (info.st_mode & 0077))
        ::fchmod(fd, 0600);
    // The sweep goes by this time: an index in use (searched, though the vault has not changed)
    // is not abandoned.
    if (regular && !readOnly)
        ::futimens(fd, nullptr);
    ::close(fd);
    if (!regular)
        return std::unexpected(Error{SQLITE_CANTOPEN, path + u" is not a regular file"_qs});

    auto opened = SearchDatabase::open(path, readOnly);
    if (!opened)
        return std::unexpected(errorOf(opened.error()));
    SearchDatabase &database = **opened;
    // A database of this layout needs no write: searches of an unchanged vault write nothing.
    auto current = [&] {
        const auto prepared = database.cached(currentProbe);
        if (!prepared)
            return false;
        SearchDatabase::Statement statement(*prepared);
        const auto row = statement.step();
        return row && *row && statement.integer(0) != 0;
    };
    if (readOnly && !current())
        return std::unexpected(Error{SQLITE_READONLY, path + u" is read-only and of another layout"_qs});
    const auto made = current() ? std::expected<void, SearchDatabase::Error>() : database.writeTransaction([&]() -> std::expected<void, SearchDatabase::Error> {
        auto probe = [&](const char *sql) -> std::expected<bool, SearchDatabase::Error> {
            const auto prepared = database.cached(sql);
            if (!prepared)
                return std::unexpected(prepared.error());
            SearchDatabase::Statement statement(*prepared);
            const auto row = statement.step();
            if (!row)
                return std::unexpected(row.error());
            return *row && statement.integer(0) != 0;
        };
        const auto hasTable = probe(schemaProbe);
        if (!hasTable)
            return std::unexpected(hasTable.error());
        if (*hasTable) {
            const auto hasFolded = probe(columnProbe);
            if (!hasFolded)
                return std::unexpected(hasFolded.error());
            const auto prepared = database.cached(versionProbe);
            if (!prepared)
                return std::unexpected(prepared.error());
            qint64 version = 0;
            {
                SearchDatabase::Statement statement(*prepared);
                if (const auto row = statement.step(); row && *row)
                    version = statement.integer(0);
            }
            if (!*hasFolded || version != schemaVersion) {
                for (const char *drop : {"DROP TABLE fts_content", "DROP TABLE IF EXISTS note_hash",
                                         "DROP TABLE IF EXISTS note_stamp", "DROP TABLE IF EXISTS note_filter",
                                         "DROP TABLE IF EXISTS vault_listing", "DROP TABLE IF EXISTS note_tokens",
                                         "DROP TABLE IF EXISTS note_left_out"}) {
                    if (auto dropped = database.execute(drop); !dropped)
                        return dropped;
                }
            }
        }
        for (const char *sql :
             {contentSchema, stampSchema, hashSchema, filterSchema, listingSchema, tokensSchema, leftOutSchema,
              storeVersionSQL}) {
            if (auto created = database.execute(sql); !created)
                return created;
        }
        return {};
    });
    if (!made)
        return std::unexpected(errorOf(made.error()));
    return std::move(*opened);
}

// The stored hashes, row ids and stamps and the data version they belong to, read in the
// current transaction. A failed read leaves the hashes empty (every note is written again) and
// forces a reload later. Nothing here reads a note's text: the rows come from the hashes and
// from the table of sizes.
void SearchIndex::loadStoredState()
{
    State &state = *m_state;
    state.indexedHashes.clear();
    state.stamps.clear();
    state.leftOut.clear();
    state.rowIDs.clear();
    state.rowIDsAreComplete = false;
    state.dataVersion.reset();
    const auto prepared = m_database->cached(loadHashesSQL);
    if (!prepared)
        return;
    QHash<QString, qint64> hashes;
    QHash<QString, QList<qint64>> rows;
    QSet<qint64> known;
    {
        SearchDatabase::Statement statement(*prepared);
        for (;;) {
            const auto row = statement.step();
            if (!row)
                return;
            if (!*row)
                break;
            const QString id = statement.text(0);
            hashes.insert(id, statement.integer(1));
            if (!statement.isNull(2)) {
                rows[id].append(statement.integer(2));
                known.insert(statement.integer(2));
            }
        }
    }
    // Rows that no hash names (left by an older program): looked up one by one, to be deleted.
    bool complete = false;
    if (const auto ids = m_database->cached(rowIDsSQL)) {
        complete = true;
        QList<qint64> orphans;
        {
            SearchDatabase::Statement statement(*ids);
            for (;;) {
                const auto row = statement.step();
                if (!row) {
                    complete = false;
                    break;
                }
                if (!*row)
                    break;
                if (!known.contains(statement.integer(0)))
                    orphans.append(statement.integer(0));
            }
        }
        const auto owner = m_database->cached(rowNoteSQL);
        complete = complete && owner.has_value();
        for (qsizetype i = 0; complete && i < orphans.size(); ++i) {
            SearchDatabase::Statement statement(*owner);
            statement.bind(1, orphans[i]);
            const auto row = statement.step();
            if (!row)
                complete = false;
            else if (*row && !statement.isNull(0))
                rows[statement.text(0)].append(orphans[i]);
        }
    }
    // Without stamps every file is read again, which is only slower.
    QHash<QString, Stamp> stamps;
    if (const auto stampRows = m_database->cached(loadStampsSQL)) {
        SearchDatabase::Statement statement(*stampRows);
        for (;;) {
            const auto row = statement.step();
            if (!row) {
                stamps.clear();
                break;
            }
            if (!*row)
                break;
            stamps.insert(statement.text(0),
                          {statement.integer(1), statement.integer(2), statement.integer(3), statement.integer(4)});
        }
    }
    // Without them the files left out are read once more.
    QHash<QString, LeftOut> leftOut;
    if (const auto leftOutRows = m_database->cached(loadLeftOutSQL)) {
        SearchDatabase::Statement statement(*leftOutRows);
        for (;;) {
            const auto row = statement.step();
            if (!row) {
                leftOut.clear();
                break;
            }
            if (!*row)
                break;
            leftOut.insert(statement.text(0),
                           {{statement.integer(1), statement.integer(2), statement.integer(3), statement.integer(4)},
                            statement.text(5)});
        }
    }
    const auto version = m_database->dataVersion();
    if (!version)
        return;
    state.indexedHashes = std::move(hashes);
    state.stamps = std::move(stamps);
    state.leftOut = std::move(leftOut);
    state.rowIDs = std::move(rows);
    state.rowIDsAreComplete = complete;
    state.dataVersion = *version;
}

namespace {

// A note to index; the texts are views into the caller's notes (or into Selection::titles).
struct Selected {
    QString id;
    QStringView title;
    QStringView text;
    qint64 hash = 0;
    const VarneNote *note = nullptr; // none for a note known unchanged
};

// What the filters look at: "\n" + each lower-cased tag + "\n" (no tag holds a line feed).
QString filterTags(const VarneNote *note)
{
    QString joined(1, u'\n');
    if (!note)
        return joined;
    for (const QString &tag : NoteIndex::tags(*note)) {
        if (!tag.contains(u'\n'))
            joined += TextCompare::lowercased(tag) + u'\n';
    }
    return joined;
}

} // namespace

struct SearchIndexSelection {
    QList<Selected> entries;
    std::deque<QString> titles; // titles that had to be made; a deque never moves them
};

namespace {
using Selection = SearchIndexSelection;

// A note's title and whether it is a board. The common name "title.ext" is cut by hand, without
// a copy: the path helpers and the full case mapping cost more than the rest of an unchanged
// rebuild.
std::pair<QStringView, bool> titleAndKind(const VarneNote &note, std::deque<QString> &titles)
{
    const QStringView path(note.fileURL);
    const QStringView name = path.sliced(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (path.endsWith(u'/') || dot <= 0 || dot == name.size() - 1)
        return {titles.emplace_back(note.title()), note.isCanvas()};
    const QStringView extension = name.sliced(dot + 1);
    const bool ascii = std::all_of(extension.begin(), extension.end(), [](QChar c) { return c.unicode() < 0x80; });
    const bool board = ascii ? extension.compare(u"canvas", Qt::CaseInsensitive) == 0 : note.isCanvas();
    return {name.first(dot), board};
}

// The content hash with the note's front-matter values (none leave it as it is), each key and
// value after a zero byte.
qint64 withFrontMatter(qint64 hash, const VarneNote &note)
{
    if (note.frontmatter.isEmpty())
        return hash;
    quint64 mixed = SearchHashing::bytes(quint64(hash), QByteArrayView("\0", 1));
    for (auto it = note.frontmatter.cbegin(); it != note.frontmatter.cend(); ++it) {
        mixed = SearchHashing::bytes(SearchHashing::utf8(mixed, it.key()), QByteArrayView("\0", 1));
        mixed = SearchHashing::bytes(SearchHashing::utf8(mixed, it.value()), QByteArrayView("\0", 1));
    }
    return qint64(mixed);
}

// The notes to index (every note but boards without a digest text), in their order, with their
// content hashes. Hashing is most of an unchanged rebuild's work.
Selection selectedNotes(const QList<VarneNote> &notes)
{
    Selection selection;
    QList<Selected> &selected = selection.entries;
    selected.reserve(notes.size());
    for (const VarneNote &note : notes) {
        const auto [title, board] = titleAndKind(note, selection.titles);
        if (board && (!note.canvasDigest || note.canvasDigest->text.isEmpty()))
            continue;
        selected.append({note.relativePath, title, board ? QStringView(note.canvasDigest->text) : QStringView(note.body),
                         0, &note});
    }
    std::vector<std::pair<QStringView, QStringView>> texts;
    texts.reserve(std::size_t(selected.size()));
    for (const Selected &entry : selected)
        texts.emplace_back(entry.title, entry.text);
    std::vector<qint64> hashes(texts.size());
    onSearchLanes(qsizetype(texts.size()), [&](qsizetype begin, qsizetype end) {
        SearchHashing::contentHashes(std::span(texts).subspan(std::size_t(begin), std::size_t(end - begin)),
                                     std::span(hashes).subspan(std::size_t(begin), std::size_t(end - begin)));
    });
    // The front matter holds tags the rows keep: an edit of it alone must change the hash too.
    for (qsizetype i = 0; i < selected.size(); ++i)
        selected[i].hash = withFrontMatter(hashes[std::size_t(i)], *selected[i].note);
    return selection;
}

} // namespace

namespace {

// Every listed file's path and stamp, in the listing's order (by name, always the same).
qint64 listingDigest(const QList<DirectoryWalk::Entry> &entries)
{
    quint64 hash = SearchHashing::offsetBasis;
    for (const DirectoryWalk::Entry &entry : entries) {
        hash = SearchHashing::utf8(hash, entry.relativePath);
        const qint64 facts[] = {entry.size, entry.modifiedNs, entry.changedNs, qint64(entry.inode), 0};
        hash = SearchHashing::bytes(hash, QByteArrayView(reinterpret_cast<const char *>(facts), sizeof facts));
    }
    return qint64(hash);
}

// The stored listing digest; none when there is none or it cannot be read.
std::optional<qint64> storedListing(SearchDatabase &database)
{
    const auto prepared = database.cached(loadListingSQL);
    if (!prepared)
        return std::nullopt;
    SearchDatabase::Statement statement(*prepared);
    const auto row = statement.step();
    if (!row || !*row)
        return std::nullopt;
    return statement.integer(0);
}

} // namespace

std::expected<void, SearchIndex::Error> SearchIndex::rebuild(const QList<VarneNote> &notes)
{
    std::lock_guard rebuildLock(m_rebuildMutex);
    if (!m_database)
        return {};
    return write(selectedNotes(notes), nullptr, nullptr, std::nullopt);
}

SearchIndex::Listing SearchIndex::listing(const QString &vaultRoot)
{
    Listing listed{Vault::open(vaultRoot).listNoteEntries(), 0};
    listed.digest = listingDigest(listed.entries);
    return listed;
}

std::expected<void, SearchIndex::Error> SearchIndex::update(const QString &vaultRoot, const QDateTime &now)
{
    {
        std::lock_guard rebuildLock(m_rebuildMutex);
        if (!m_database)
            return {};
    }
    return update(vaultRoot, listing(vaultRoot), now);
}

std::expected<void, SearchIndex::Error> SearchIndex::update(const QString &vaultRoot, const Listing &listed,
                                                            const QDateTime &now)
{
    std::lock_guard rebuildLock(m_rebuildMutex);
    if (!m_database)
        return {};
    const QList<DirectoryWalk::Entry> &entries = listed.entries;
    const qint64 listing = listed.digest;
    QHash<QString, qint64> known;
    QHash<QString, Stamp> recorded;
    QHash<QString, LeftOut> recordedLeftOut;
    {
        std::lock_guard databaseLock(m_databaseMutex);
        if (storedListing(*m_database) == listing) {
            std::lock_guard statsLock(m_statsMutex);
            m_lastUpdateReads = 0;
            m_lastRebuildStats = {};
            m_lastRebuildSQLiteSteps = 0;
            return {};
        }
        if (m_database->execute("BEGIN").has_value()) {
            if (const auto version = m_database->dataVersion(); !version || m_state->dataVersion != *version)
                loadStoredState();
            m_database->execute("COMMIT");
        }
        known = m_state->indexedHashes;
        recorded = m_state->stamps;
        recordedLeftOut = m_state->leftOut;
    }

    // A file changed within the last seconds may change again within the clock's grain without
    // a new time: it gets no stamp and is read again next time.
    const qint64 settledBefore = (now.toMSecsSinceEpoch() - 2000) * 1000000;
    QHash<QString, Stamp> stamps;
    QHash<QString, LeftOut> leftOut;
    QList<const DirectoryWalk::Entry *> toRead;
    QList<std::pair<QString, qint64>> unchanged;
    for (const DirectoryWalk::Entry &entry : entries) {
        const Stamp stamp{entry.size, entry.modifiedNs, entry.changedNs, qint64(entry.inode)};
        const auto hash = known.constFind(entry.relativePath);
        const auto last = recorded.constFind(entry.relativePath);
        if (hash != known.constEnd() && last != recorded.constEnd() && *last == stamp) {
            unchanged.append({entry.relativePath, *hash});
            stamps.insert(entry.relativePath, stamp);
            continue;
        }
        // A file left out as it stands is not read again until it changes.
        if (const auto out = recordedLeftOut.constFind(entry.relativePath);
            out != recordedLeftOut.constEnd() && out->stamp == stamp) {
            leftOut.insert(entry.relativePath, *out);
            continue;
        }
        if (entry.modifiedNs < settledBefore && entry.changedNs < settledBefore)
            stamps.insert(entry.relativePath, stamp);
        toRead.append(&entry);
    }
    // The listing stands for the rows only when every file has settled: indexed, or left out
    // with its stamp recorded.
    bool wholeListing = stamps.size() + leftOut.size() == entries.size();
    // Reading is most of a first build: the files are read on the lanes, each into its own slot.
    std::vector<std::optional<VarneNote>> loadedNotes(std::size_t(toRead.size()));
    onSearchLanesEach(toRead.size(), [&](qsizetype i) {
        loadedNotes[std::size_t(i)] = Vault::loadNote(toRead[i]->path, vaultRoot);
    });
    QList<VarneNote> read;
    read.reserve(toRead.size());
    for (qsizetype i = 0; i < toRead.size(); ++i) {
        std::optional<VarneNote> &slot = loadedNotes[std::size_t(i)];
        if (slot) {
            read.append(std::move(*slot));
            continue;
        }
        // Recorded once it has settled; told by whoever asks for the notes left out.
        const auto stamp = stamps.constFind(toRead[i]->relativePath);
        if (stamp == stamps.constEnd()) {
            wholeListing = false;
            continue;
        }
        leftOut.insert(toRead[i]->relativePath,
                       {*stamp, Vault::whyNotLoaded(toRead[i]->path).value_or(u"cannot be read"_qs)});
        stamps.erase(stamp);
    }
    {
        std::lock_guard statsLock(m_statsMutex);
        m_lastUpdateReads = toRead.size();
    }
    Selection selection = selectedNotes(read);
    for (const auto &[id, hash] : unchanged)
        selection.entries.append({id, {}, {}, hash});
    // A stamp is kept only for a file that is indexed (a board without text is not).
    QHash<QString, Stamp> kept;
    for (const Selected &entry : selection.entries) {
        if (const auto stamp = stamps.constFind(entry.id); stamp != stamps.constEnd())
            kept.insert(entry.id, *stamp);
    }
    return write(selection, &kept, &leftOut, wholeListing ? std::optional(listing) : std::nullopt);
}

QList<SearchIndex::LeftOutNote> SearchIndex::leftOutNotes() const
{
    std::lock_guard lock(m_databaseMutex);
    QList<LeftOutNote> notes;
    if (!m_database)
        return notes;
    const auto prepared = m_database->cached(listLeftOutSQL);
    if (!prepared)
        return notes;
    SearchDatabase::Statement statement(*prepared);
    while (statement.step().value_or(false))
        notes.append({statement.text(0), statement.text(1)});
    return notes;
}

qsizetype SearchIndex::lastUpdateReads() const
{
    std::lock_guard lock(m_statsMutex);
    return m_lastUpdateReads;
}

// Rewritten notes leave free pages behind and the text index in many segments; once the free
// pages pass a share of the file, the segments are merged and the file is rebuilt without them.
// The index stays whole if this fails (another connection reading, say): it is only larger.
void SearchIndex::compactIfSparse(SearchDatabase &database)
{
    auto pragma = [&](const char *sql) -> qint64 {
        const auto prepared = database.cached(sql);
        if (!prepared)
            return 0;
        SearchDatabase::Statement statement(*prepared);
        return statement.step().value_or(false) ? statement.integer(0) : 0;
    };
    const qint64 pages = pragma("PRAGMA page_count");
    const qint64 free = pragma("PRAGMA freelist_count");
    if (pages < compactionMinimumPages || free * compactionShare <= pages)
        return;
    if (!database.execute("INSERT INTO fts_content(fts_content) VALUES('optimize')"))
        return;
    if (database.execute("VACUUM"))
        database.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

// Brings the database to the selection: rows of changed notes are written again, notes gone are
// deleted. With stamps (an update from the folder), the stamps are stored too; without (a
// rebuild from loaded notes), the stamps of the notes written are dropped, since their files
// were not looked at.
std::expected<void, SearchIndex::Error> SearchIndex::write(const Selection &selection, const QHash<QString, Stamp> *stamps,
                                                           const QHash<QString, LeftOut> *leftOut,
                                                           std::optional<qint64> listing)
{
    const QList<Selected> &selected = selection.entries;
    QHash<QString, qint64> newHashes;
    newHashes.reserve(selected.size());
    for (const Selected &entry : selected)
        newHashes.insert(entry.id, entry.hash);

    std::lock_guard databaseLock(m_databaseMutex);
    SearchDatabase &database = *m_database;
    State &state = *m_state;

    // Another connection (process or index object) may have written since the maps were read.
    auto refresh = [&] {
        const auto version = database.dataVersion();
        if (!version || state.dataVersion != *version)
            loadStoredState();
    };
    QList<qsizetype> changed;
    QStringList removed;
    auto plan = [&] {
        changed.clear();
        removed.clear();
        // Ids known from the hashes or from the rows: rows left by a failed rebuild, or rows
        // without a hash, go as well. When every known id is still there, nothing needs a look.
        qsizetype knownHashes = 0;
        qsizetype knownRows = 0;
        const bool distinct = newHashes.size() == selected.size();
        for (qsizetype i = 0; i < selected.size(); ++i) {
            const auto found = state.indexedHashes.constFind(selected[i].id);
            if (found == state.indexedHashes.constEnd() || *found != selected[i].hash)
                changed.append(i);
            if (distinct) {
                knownHashes += found != state.indexedHashes.constEnd();
                knownRows += state.rowIDs.contains(selected[i].id);
            }
        }
        if (!distinct) {
            for (auto it = newHashes.cbegin(); it != newHashes.cend(); ++it) {
                knownHashes += state.indexedHashes.contains(it.key());
                knownRows += state.rowIDs.contains(it.key());
            }
        }
        QSet<QString> gone;
        if (knownHashes < state.indexedHashes.size()) {
            for (auto it = state.indexedHashes.cbegin(); it != state.indexedHashes.cend(); ++it) {
                if (!newHashes.contains(it.key()))
                    gone.insert(it.key());
            }
        }
        if (knownRows < state.rowIDs.size()) {
            for (auto it = state.rowIDs.cbegin(); it != state.rowIDs.cend(); ++it) {
                if (!newHashes.contains(it.key()))
                    gone.insert(it.key());
            }
        }
        removed = QStringList(gone.begin(), gone.end());
        removed.sort();
    };

    QStringList newStamps;
    auto planStamps = [&] {
        newStamps.clear();
        if (!stamps)
            return;
        for (auto it = stamps->cbegin(); it != stamps->cend(); ++it) {
            const auto last = state.stamps.constFind(it.key());
            if (last == state.stamps.constEnd() || *last != it.value())
                newStamps.append(it.key());
        }
        // A file read again without a stamp (still settling) loses its old one.
        for (const Selected &entry : selected) {
            if (!stamps->contains(entry.id) && state.stamps.contains(entry.id))
                newStamps.append(entry.id);
        }
    };

    // The files left out that are new or changed, and those no longer left out.
    QStringList newLeftOut;
    QStringList goneLeftOut;
    auto planLeftOut = [&] {
        newLeftOut.clear();
        goneLeftOut.clear();
        if (!leftOut)
            return;
        for (auto it = leftOut->cbegin(); it != leftOut->cend(); ++it) {
            if (state.leftOut.value(it.key()) != it.value())
                newLeftOut.append(it.key());
        }
        for (auto it = state.leftOut.cbegin(); it != state.leftOut.cend(); ++it) {
            if (!leftOut->contains(it.key()))
                goneLeftOut.append(it.key());
        }
    };

    if (database.execute("BEGIN").has_value()) {
        refresh();
        database.execute("COMMIT");
    }
    plan();
    planStamps();
    planLeftOut();
    // A listing to record is a write of its own (the rows are unchanged).
    if (changed.isEmpty() && removed.isEmpty() && newStamps.isEmpty() && newLeftOut.isEmpty() && goneLeftOut.isEmpty()
        && !listing) {
        std::lock_guard statsLock(m_statsMutex);
        m_lastRebuildStats = {};
        m_lastRebuildSQLiteSteps = 0;
        return {};
    }

    // Stamps are bookkeeping of this program, not counted among the rebuild's steps.
    auto writeStamps = [&]() -> std::expected<void, SearchDatabase::Error> {
        QStringList dropped = removed;
        if (!stamps) {
            for (qsizetype index : changed)
                dropped.append(selected[index].id);
        }
        for (const QString &id : newStamps) {
            const auto stamp = stamps->constFind(id);
            if (stamp == stamps->constEnd()) {
                dropped.append(id);
                continue;
            }
            const auto prepared = database.cached(storeStampSQL);
            if (!prepared)
                return std::unexpected(prepared.error());
            SearchDatabase::Statement statement(*prepared);
            statement.bind(1, id);
            statement.bind(2, stamp->size);
            statement.bind(3, stamp->modifiedNs);
            statement.bind(4, stamp->changedNs);
            statement.bind(5, stamp->inode);
            if (auto done = statement.run(); !done)
                return done;
        }
        for (const QString &id : dropped) {
            if (!state.stamps.contains(id))
                continue;
            const auto prepared = database.cached(deleteStampSQL);
            if (!prepared)
                return std::unexpected(prepared.error());
            SearchDatabase::Statement statement(*prepared);
            statement.bind(1, id);
            if (auto done = statement.run(); !done)
                return done;
        }
        return {};
    };

    // The folded words of the notes to write, made on the lanes before the transaction; a note
    // that only the plan inside the transaction names is folded there.
    auto foldedOf = [&](qsizetype index) {
        const Selected &entry = selected[index];
        QString folded = SearchFolding::foldedWords(entry.title) + u' ' + SearchFolding::foldedWords(entry.text);
        if (folded == u" ")
            folded.clear();
        return folded;
    };
    std::vector<QString> prefolded(std::size_t(changed.size()));
    onSearchLanesEach(changed.size(), [&](qsizetype i) { prefolded[std::size_t(i)] = foldedOf(changed[i]); });
    QHash<qsizetype, qsizetype> prefoldedAt;
    for (qsizetype i = 0; i < changed.size(); ++i)
        prefoldedAt.insert(changed[i], i);

    // A first build writes every page of the index. Through the write-ahead log each page is
    // written twice (log, then checkpoint); a rollback journal for an empty database holds next
    // to nothing. The index is a cache rebuilt from the notes, so the weaker concurrency of a
    // rollback journal for this one transaction risks nothing; with another connection open the
    // mode stays WAL and the build goes through the log as any other write.
    const bool firstBuild = state.indexedHashes.isEmpty() && state.rowIDsAreComplete && state.rowIDs.isEmpty()
                            && changed.size() >= firstBuildNotes;
    const bool rollbackJournal = firstBuild && database.setJournalMode("DELETE") == u"delete";
    auto restoreLog = qScopeGuard([&] {
        if (rollbackJournal)
            database.setJournalMode("WAL");
    });

    QHash<QString, QList<qint64>> working;
    qint64 steps = 0;
    const auto written = database.writeTransaction([&]() -> std::expected<void, SearchDatabase::Error> {
        // Holding the write lock now: the plan stands unless someone wrote in between.
        refresh();
        plan();
        planStamps();
        planLeftOut();
        working = state.rowIDs;
        const char *const sqls[] = {deleteByNoteSQL, insertSQL,       deleteHashSQL,  storeHashSQL,  deleteByRowSQL,
                                    deleteFilterSQL, storeFilterSQL, deleteTokensSQL, storeTokensSQL};
        sqlite3_stmt *statements[9] = {};
        for (int k = 0; k < 9; ++k) {
            const auto prepared = database.cached(sqls[k]);
            if (!prepared)
                return std::unexpected(prepared.error());
            statements[k] = *prepared;
            SearchDatabase::takeSteps(statements[k]);
        }
        auto countSteps = qScopeGuard([&] {
            for (sqlite3_stmt *statement : statements)
                steps += SearchDatabase::takeSteps(statement);
        });
        auto [deleteByNote, insert, deleteHash, storeHash, deleteByRow, deleteFilter, storeFilter, deleteTokens,
              storeTokens] = statements;

        auto deleteRows = [&](const QString &id) -> std::expected<void, SearchDatabase::Error> {
            bool byNote = !state.rowIDsAreComplete;
            if (!byNote) {
                for (qint64 row : working.value(id)) {
                    SearchDatabase::Statement statement(deleteByRow);
                    statement.bind(1, row);
                    statement.bind(2, id);
                    if (auto done = statement.run(); !done)
                        return done;
                    if (database.changes() == 0) {
                        byNote = true; // the map was wrong about this note
                        break;
                    }
                }
            }
            if (byNote) {
                SearchDatabase::Statement statement(deleteByNote);
                statement.bind(1, id);
                if (auto done = statement.run(); !done)
                    return done;
            }
            working.remove(id);
            return {};
        };

        for (const QString &id : removed) {
            if (auto done = deleteRows(id); !done)
                return done;
            for (sqlite3_stmt *bookkeeping : {deleteHash, deleteFilter, deleteTokens}) {
                SearchDatabase::Statement statement(bookkeeping);
                statement.bind(1, id);
                if (auto done = statement.run(); !done)
                    return done;
            }
        }
        for (qsizetype index : changed) {
            const Selected &entry = selected[index];
            if (auto done = deleteRows(entry.id); !done)
                return done;
            const auto ready = prefoldedAt.constFind(index);
            const QString folded = ready != prefoldedAt.constEnd() ? prefolded[std::size_t(*ready)] : foldedOf(index);
            {
                SearchDatabase::Statement statement(insert);
                statement.bind(1, entry.id);
                statement.bind(2, entry.title);
                statement.bind(3, entry.text);
                statement.bind(4, folded);
                if (auto done = statement.run(); !done)
                    return done;
            }
            const qint64 row = database.lastInsertRowID();
            working.insert(entry.id, {row});
            {
                SearchDatabase::Statement statement(deleteTokens);
                statement.bind(1, entry.id);
                if (auto done = statement.run(); !done)
                    return done;
            }
            if (const QByteArray map = SearchSnippets::tokenMap(entry.text.toUtf8(), database.tokenCharacters());
                !map.isEmpty()) {
                SearchDatabase::Statement statement(storeTokens);
                statement.bind(1, entry.id);
                statement.bind(2, row);
                statement.bindBlob(3, map);
                if (auto done = statement.run(); !done)
                    return done;
            }
            {
                SearchDatabase::Statement statement(storeHash);
                statement.bind(1, entry.id);
                statement.bind(2, entry.hash);
                statement.bind(3, row);
                if (auto done = statement.run(); !done)
                    return done;
            }
            SearchDatabase::Statement statement(storeFilter);
            statement.bind(1, row);
            statement.bind(2, entry.id);
            statement.bind(3, entry.title);
            statement.bind(4, TextCompare::lowercased(entry.id));
            statement.bind(5, filterTags(entry.note));
            if (auto done = statement.run(); !done)
                return done;
        }
        if (auto done = writeStamps(); !done)
            return done;
        for (const QString &id : newLeftOut) {
            const auto prepared = database.cached(storeLeftOutSQL);
            if (!prepared)
                return std::unexpected(prepared.error());
            const LeftOut &out = leftOut->value(id);
            SearchDatabase::Statement statement(*prepared);
            statement.bind(1, id);
            statement.bind(2, out.stamp.size);
            statement.bind(3, out.stamp.modifiedNs);
            statement.bind(4, out.stamp.changedNs);
            statement.bind(5, out.stamp.inode);
            statement.bind(6, out.reason);
            if (auto done = statement.run(); !done)
                return done;
        }
        for (const QString &id : goneLeftOut) {
            const auto prepared = database.cached(deleteLeftOutSQL);
            if (!prepared)
                return std::unexpected(prepared.error());
            SearchDatabase::Statement statement(*prepared);
            statement.bind(1, id);
            if (auto done = statement.run(); !done)
                return done;
        }
        // Written in the same transaction as the rows it stands for.
        const auto prepared = database.cached(listing ? storeListingSQL : clearListingSQL);
        if (!prepared)
            return std::unexpected(prepared.error());
        SearchDatabase::Statement statement(*prepared);
        if (listing)
            statement.bind(1, *listing);
        return statement.run();
    });
    if (!written)
        return std::unexpected(errorOf(written.error()));

    if (!changed.isEmpty() || !removed.isEmpty())
        compactIfSparse(database);

    state.rowIDs = std::move(working);
    state.indexedHashes = std::move(newHashes);
    if (leftOut)
        state.leftOut = *leftOut;
    for (const QString &id : removed)
        state.stamps.remove(id);
    if (!stamps) {
        for (qsizetype index : changed)
            state.stamps.remove(selected[index].id);
    }
    for (const QString &id : newStamps) {
        if (const auto stamp = stamps->constFind(id); stamp != stamps->constEnd())
            state.stamps.insert(id, *stamp);
        else
            state.stamps.remove(id);
    }
    std::lock_guard statsLock(m_statsMutex);
    m_lastRebuildStats = {changed.size(), removed.size()};
    m_lastRebuildSQLiteSteps = steps;
    return {};
}

std::expected<QList<SearchIndex::Result>, SearchIndex::Failure>
SearchIndex::attempt(const QString &expression, const Filters &filters, int limit,
                     const std::function<bool()> &expired, const std::function<bool()> &snippetsExpired) const
{
    SearchDatabase &database = *m_database;
    database.setInterrupt(expired);
    auto cleared = qScopeGuard([&] { database.setInterrupt({}); });
    auto failure = [&](const SearchDatabase::Error &error) {
        if (isDamage(error.code))
            return std::unexpected(Failure::damaged);
        return std::unexpected((error.code & 0xff) == SQLITE_INTERRUPT ? Failure::budget : Failure::syntax);
    };
    const bool filtered = !filters.tags.isEmpty() || !filters.paths.isEmpty();
    const bool excluding = expression.isEmpty() && !filters.excluded.isEmpty();
    const auto prepared = database.cached(excluding            ? filterExcludingSQL
                                          : expression.isEmpty() ? filterOnlySQL
                                          : filtered             ? filteredSearchSQL
                                                                 : searchSQL);
    if (!prepared)
        return failure(prepared.error());
    auto jsonArray = [](const QStringList &values) {
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
    };
    QList<Result> results;
    QList<qint64> rows;
    {
        SearchDatabase::Statement statement(*prepared);
        if (!expression.isEmpty())
            statement.bind(1, expression);
        // SQLite reads a negative limit as none; filters alone are ordered here, after all.
        statement.bind(2, expression.isEmpty() ? qint64(-1) : qint64(std::max(limit, 0)));
        if (expression.isEmpty() || filtered) {
            statement.bind(3, jsonArray(filters.tags));
            statement.bind(4, jsonArray(filters.paths));
        }
        if (excluding)
            statement.bind(5, filters.excluded);
        for (;;) {
            const auto row = statement.step();
            if (!row)
                return failure(row.error());
            if (!*row)
                break;
            rows.append(statement.integer(0));
            results.append({statement.text(1), statement.text(2), QString(),
                            statement.isNull(3) ? 0.0 : -statement.real(3)});
        }
    }
    if (expression.isEmpty()) {
        // As the search of loaded notes lists them: by title as people sort, then by code point.
        std::vector<std::pair<QByteArray, qsizetype>> keys;
        keys.reserve(std::size_t(results.size()));
        for (qsizetype i = 0; i < results.size(); ++i)
            keys.emplace_back(Collation::sortKey(Collation::Kind::standard, results[i].title), i);
        std::stable_sort(keys.begin(), keys.end(), [&](const auto &a, const auto &b) {
            if (const int c = a.first.compare(b.first))
                return c < 0;
            return TextCompare::compareCodePoints(results[a.second].title, results[b.second].title) < 0;
        });
        QList<Result> listed;
        for (std::size_t i = 0; i < keys.size() && qsizetype(i) < std::max(limit, 0); ++i)
            listed.append(results[keys[i].second]);
        return listed;
    }
    if (results.isEmpty())
        return results;

    // One statement for the match positions of every row kept: the query is expanded once, not
    // once a row. Each snippet is made from its row's positions and reads the text only as far as
    // they reach; the snippets have a budget of their own, and the rows keep their rank without
    // the ones it did not reach.
    database.setInterrupt(snippetsExpired);
    const auto positionsStatement = database.cached(positionsSQL);
    if (!positionsStatement)
        return failure(positionsStatement.error());
    QHash<qint64, qsizetype> indexOfRow;
    QJsonArray rowList;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        indexOfRow.insert(rows[i], i);
        rowList.append(rows[i]);
    }
    SearchDatabase::Statement statement(*positionsStatement);
    statement.bind(1, expression);
    statement.bind(2, *std::min_element(rows.begin(), rows.end()));
    statement.bind(3, *std::max_element(rows.begin(), rows.end()));
    statement.bind(4, QString::fromUtf8(QJsonDocument(rowList).toJson(QJsonDocument::Compact)));
    SearchDatabase::ValueReader body = database.valueReader("fts_content_content", "c2");
    const auto tokensStatement = database.cached(loadTokensSQL);
    if (!tokensStatement)
        return failure(tokensStatement.error());
    // The row's token map, when the one stored is for that row.
    auto tokenMap = [&](const Result &result, qint64 row) {
        SearchDatabase::Statement statement(*tokensStatement);
        statement.bind(1, result.id);
        const auto found = statement.step();
        if (!found || !*found || statement.integer(0) != row)
            return QByteArray();
        const auto *map = static_cast<const char *>(sqlite3_column_blob(statement.handle(), 1));
        return QByteArray(map, map ? sqlite3_column_bytes(statement.handle(), 1) : 0);
    };
    const SearchSnippets::TextReader read = [&](qint64 offset, qint64 length) { return body.read(offset, length); };
    static const SearchSnippets::Markers markers{QString(SnippetMarkup::open).toUtf8(),
                                                 QString(SnippetMarkup::close).toUtf8(), "\u2026", 12};
    // Rows the snippets' budget does not reach are marked, never left to look like rows whose
    // match has no text to show.
    std::vector<char> reached(std::size_t(results.size()), 0);
    auto markUnreached = [&] {
        for (qsizetype i = 0; i < results.size(); ++i)
            results[i].snippetMissing = !reached[std::size_t(i)];
    };
    for (;;) {
        const auto row = statement.step();
        if (!row && (row.error().code & 0xff) == SQLITE_INTERRUPT) {
            markUnreached();
            break;
        }
        if (!row)
            return failure(row.error());
        if (!*row)
            break;
        if (snippetsExpired()) {
            markUnreached();
            break;
        }
        const auto at = indexOfRow.constFind(statement.integer(0));
        if (at == indexOfRow.constEnd())
            continue;
        reached[std::size_t(*at)] = 1;
        const auto *blob = static_cast<const char *>(sqlite3_column_blob(statement.handle(), 1));
        const auto positions = SearchSnippets::positions(
            QByteArrayView(blob, blob ? sqlite3_column_bytes(statement.handle(), 1) : 0));
        if (!positions || !body.open(statement.integer(0)))
            continue;
        const QByteArray map = tokenMap(results[*at], statement.integer(0));
        results[*at].snippet = QString::fromUtf8(
            SearchSnippets::snippet(*positions, body.size(), read, database.tokenCharacters(), markers, map));
    }
    return results;
}

std::optional<QString> SearchIndex::queryProblem(QStringView query)
{
    const QStringView trimmed = TextTrim::trimmedView(query, TrimSet::whitespace);
    qsizetype terms = 0;
    for (qsizetype i = 0; i < trimmed.size() && terms <= maximumQueryTerms; ++i)
        terms += !trimmed[i].isSpace() && (i == 0 || trimmed[i - 1].isSpace());
    if (trimmed.size() <= maximumQueryLength && terms <= maximumQueryTerms)
        return std::nullopt;
    return QStringLiteral("Search too long: use at most %1 words and %2 characters")
        .arg(maximumQueryTerms)
        .arg(maximumQueryLength);
}

QList<SearchIndex::Result> SearchIndex::search(QStringView query, int limit) const
{
    return boundedSearch(query, limit).value_or(QList<Result>());
}

std::expected<QList<SearchIndex::Result>, QString>
SearchIndex::boundedSearch(QStringView query, int limit, std::optional<qint64> *recordedListing) const
{
    if (recordedListing)
        recordedListing->reset();
    const QStringView trimmed = TextTrim::trimmedView(query, TrimSet::whitespace);
    if (trimmed.isEmpty())
        return QList<Result>();
    if (auto problem = queryProblem(trimmed))
        return std::unexpected(std::move(*problem));
    const SearchQueryParser::Parsed parsed = SearchQueryParser::parse(trimmed);
    QStringList excluded;
    for (const QString &term : parsed.excluded)
        excluded.append(u'"' + term + u'"');
    const Filters filters{parsed.tags, parsed.paths, excluded.join(u" OR "_qs)};
    if (parsed.ftsQuery.isEmpty() && filters.tags.isEmpty() && filters.paths.isEmpty())
        return QList<Result>();
    std::lock_guard databaseLock(m_databaseMutex);
    if (!m_database)
        return QList<Result>();
    // The recorded listing and the rows searched come from one snapshot of the database.
    const bool snapshot = recordedListing && m_database->execute("BEGIN").has_value();
    auto ended = qScopeGuard([&] {
        if (snapshot)
            m_database->execute("COMMIT");
    });
    if (snapshot)
        *recordedListing = storedListing(*m_database);
    // One budget for the query and its fallback together.
    const std::function<bool()> expired = m_budget ? m_budget() : std::function<bool()>();
    // The snippets' budget starts when they do.
    const std::function<bool()> snippetsExpired = [budget = m_budget, started = std::function<bool()>()]() mutable {
        if (!budget)
            return false;
        if (!started)
            started = budget();
        return started();
    };
    auto results = attempt(parsed.ftsQuery, filters, limit, expired, snippetsExpired);
    if (!results && results.error() == Failure::syntax && !parsed.fallbackQuery.isEmpty())
        results = attempt(parsed.fallbackQuery, filters, limit, expired, snippetsExpired);
    if (results)
        return *results;
    if (results.error() == Failure::budget)
        return std::unexpected(tooComplexMessage);
    if (results.error() == Failure::damaged)
        return std::unexpected(m_databasePath + u": database disk image is malformed"_qs);
    return QList<Result>();
}

std::optional<QStringList> SearchIndex::noteIDs(QStringView phrase) const
{
    QString text = TextTrim::trimmed(phrase, TrimSet::whitespace);
    if (text.isEmpty())
        return std::nullopt;
    text.remove(u'"');
    std::lock_guard databaseLock(m_databaseMutex);
    if (!m_database)
        return std::nullopt;
    const auto prepared = m_database->cached(phraseSQL);
    if (!prepared)
        return std::nullopt;
    SearchDatabase::Statement statement(*prepared);
    statement.bind(1, u'"' + text + u'"');
    QStringList ids;
    for (;;) {
        const auto row = statement.step();
        if (!row)
            return std::nullopt;
        if (!*row)
            return ids;
        ids.append(statement.text(0));
    }
}

qint64 SearchIndex::pagesRead() const
{
    std::lock_guard lock(m_databaseMutex);
    return m_database ? m_database->pagesRead() : 0;
}

SearchIndex::RebuildStats SearchIndex::lastRebuildStats() const
{
    std::lock_guard lock(m_statsMutex);
    return m_lastRebuildStats;
}

qint64 SearchIndex::lastRebuildSQLiteSteps() const
{
    std::lock_guard lock(m_statsMutex);
    return m_lastRebuildSQLiteSteps;
}

void SearchIndex::sweepAbandonedDatabases(const QString &folderPath, const QString &keptName, const QDateTime &now)
{
    const std::optional<PrivateFolder> folder = PrivateFolder::open(folderPath);
    if (!folder)
        return;
    QList<PrivateFolder::Entry> candidates;
    for (const PrivateFolder::Entry &entry : folder->files()) {
        if (Paths::pathExtension(entry.name) == u"sqlite")
            candidates.append(entry);
    }
    // The folder lists in no set order; by name, ties of the count rule fall the same way.
    std::sort(candidates.begin(), candidates.end(),
              [](const PrivateFolder::Entry &a, const PrivateFolder::Entry &b) { return a.name < b.name; });

    const QDateTime limit = now.addMSecs(qint64(-abandonedDatabaseAge * 1000));
    for (const PrivateFolder::Entry &entry : candidates) {
        if (entry.name != keptName && entry.modified.isValid() && entry.modified < limit)
            removeDatabase(*folder, entry.name);
    }
    if (candidates.size() > maximumKeptDatabases) {
        QList<PrivateFolder::Entry> newestFirst = candidates;
        std::stable_sort(newestFirst.begin(), newestFirst.end(),
                         [](const PrivateFolder::Entry &a, const PrivateFolder::Entry &b) {
                             return a.modifiedNs > b.modifiedNs;
                         });
        for (qsizetype i = maximumKeptDatabases; i < newestFirst.size(); ++i) {
            if (newestFirst[i].name != keptName)
                removeDatabase(*folder, newestFirst[i].name);
        }
    }

    // Vault folders of the version history that hold nothing; rmdir leaves any other alone.
    const QString snapshots = folder->pathOf(u"snapshots"_qs);
    const QDir snapshotDir(snapshots);
    for (const QString &name : snapshotDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks))
        ::rmdir(QFile::encodeName(snapshots + u'/' + name).constData());
}

void PrintTo(const SearchIndex::Result &result, std::ostream *os)
{
    *os << '{' << result.id.toStdString() << ", " << result.title.toStdString() << ", "
        << result.snippet.toStdString() << ", " << result.score << '}';
}
