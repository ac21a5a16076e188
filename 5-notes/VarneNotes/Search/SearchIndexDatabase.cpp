// Where the full-text index lives: its database's name and layout, opening it (read-only when
// it may only be read), setting a damaged one aside, and sweeping abandoned ones.
#include "VarneNotes/Search/SearchIndex.h"

#include "Platform/Paths.h"
#include "Platform/PrivateFolder.h"
#include "VarneCore/Support/VarneSupportDirectory.h"
#include "VarneNotes/Search/SearchDatabase.h"
#include "VarneNotes/Search/SearchHashing.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

// SQLite makes the companions with the database's mode, so a search of a database this user could
// only read leaves companions that forbid writing, and every write through them fails once the
// database may be written again. This user's own are made writable again.
void makeCompanionsWritable(const PrivateFolder &folder, const QString &name)
{
    for (const char16_t *suffix : companionSuffixes) {
        const QByteArray path = QFile::encodeName(folder.pathOf(name + QString::fromUtf16(suffix)));
        struct stat info {};
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
            && (info.st_mode & 0600) != 0600)
            ::chmod(path.constData(), (info.st_mode & 07777) | 0600);
    }
}

// The layout of the tables below; a database of another layout is emptied and filled again.
constexpr int schemaVersion = 8;
const char *const schemaProbe = "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE name = 'fts_content')";
const char *const columnProbe =
    "SELECT EXISTS(SELECT 1 FROM pragma_table_info('fts_content') WHERE name = 'folded')";
const char *const versionProbe = "PRAGMA user_version";
const char *const currentProbe =
    "SELECT (SELECT user_version FROM pragma_user_version) = 8\n"
    "  AND (SELECT count(*) FROM sqlite_master\n"
    "       WHERE name IN ('fts_content', 'note_hash', 'note_stamp', 'note_filter', 'vault_listing',\n"
    "                      'note_tokens', 'note_left_out')) = 7\n"
    "  AND EXISTS(SELECT 1 FROM pragma_table_info('fts_content') WHERE name = 'folded')";
const char *const storeVersionSQL = "PRAGMA user_version = 8";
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
// Each row's note id and title, and what the tag: and path: filters look at: the id, and the
// tags each between line feeds, folded as the word search folds its words (case, accents and
// composed or decomposed spellings alike). Keyed by the row of the text, so that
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
// that holds the text, so that its snippet reads only the text around its matches; and the
// check of each block of that text (SearchSnippets::blockChecks), so that no byte a damaged
// page holds instead is ever shown. Every row of text has one.
const char *const tokensSchema = "CREATE TABLE IF NOT EXISTS note_tokens (\n"
                                 "  note_id TEXT PRIMARY KEY,\n"
                                 "  row_id INTEGER NOT NULL,\n"
                                 "  map BLOB NOT NULL,\n"
                                 "  checks BLOB NOT NULL\n"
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

} // namespace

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

bool SearchIndex::isDamage(int code)
{
    return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

bool SearchIndex::isBusy(int code)
{
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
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
        m_damageFound = false;
        // The stored hashes and stamps are read when an update needs them: a search of an
        // unchanged vault never does.
        resetState();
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
        bool damaged = m_damageFound;
        if (!damaged) {
            if (const auto prepared = m_database->cached("PRAGMA quick_check")) {
                SearchDatabase::Statement statement(*prepared);
                const auto row = statement.step();
                damaged = row ? !*row || statement.text(0) != u"ok" : isDamage(row.error().code);
            } else {
                damaged = isDamage(prepared.error().code);
            }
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
        if (fd >= 0)
            makeCompanionsWritable(support, name);
        // Not this user's to write, a read-only file system, or an immutable file.
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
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
        return std::unexpected(Error{opened.error().code, opened.error().message});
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
        return std::unexpected(Error{made.error().code, made.error().message});
    return std::move(*opened);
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
