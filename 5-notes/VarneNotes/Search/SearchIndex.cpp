// The full-text index brought up to date: from loaded notes or from the folder, with each
// note's hash, stamp and rows, the files left out, and the compaction of its database.
#include "VarneNotes/Search/SearchIndex.h"

#include "VarneNotes/Search/SearchDatabase.h"
#include "VarneNotes/Search/SearchFolding.h"
#include "VarneNotes/Search/NoteIndex.h"
#include "VarneNotes/Search/SearchHashing.h"
#include "VarneNotes/Search/SearchLanes.h"
#include "VarneNotes/Search/SearchSnippets.h"
#include "VarneNotes/Vault/Vault.h"

#include <QFile>
#include <QScopeGuard>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

const char *const loadLeftOutSQL = "SELECT note_id, size, modified, changed, inode, reason FROM note_left_out";
const char *const listLeftOutSQL = "SELECT note_id, reason FROM note_left_out ORDER BY note_id";
const char *const storeLeftOutSQL = "INSERT OR REPLACE INTO note_left_out (note_id, size, modified, changed, inode, "
                                    "reason) VALUES (?, ?, ?, ?, ?, ?)";
const char *const deleteLeftOutSQL = "DELETE FROM note_left_out WHERE note_id = ?";
const char *const deleteTokensSQL = "DELETE FROM note_tokens WHERE note_id = ?";
const char *const storeTokensSQL = "INSERT INTO note_tokens (note_id, row_id, map, checks) VALUES (?, ?, ?, ?)";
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

SearchIndex::~SearchIndex() = default;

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
    // Rows read into a map by their first column. Without stamps every file is read again, and
    // without the records of files left out those are: a failed read is only slower.
    auto readRows = [&](const char *sql, auto &map, auto valueOf) {
        const auto prepared = m_database->cached(sql);
        if (!prepared)
            return;
        SearchDatabase::Statement statement(*prepared);
        for (;;) {
            const auto row = statement.step();
            if (!row)
                map.clear();
            if (!row || !*row)
                return;
            map.insert(statement.text(0), valueOf(statement));
        }
    };
    auto stampOf = [](const SearchDatabase::Statement &row) {
        return Stamp{row.integer(1), row.integer(2), row.integer(3), row.integer(4)};
    };
    QHash<QString, Stamp> stamps;
    readRows(loadStampsSQL, stamps, stampOf);
    QHash<QString, LeftOut> leftOut;
    readRows(loadLeftOutSQL, leftOut,
             [&](const SearchDatabase::Statement &row) { return LeftOut{stampOf(row), row.text(5)}; });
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

// What the filters look at: "\n" + each tag + "\n" (no tag holds a line feed), folded as the word
// search folds its words.
QString filterTags(const VarneNote *note)
{
    QString joined(1, u'\n');
    if (!note)
        return joined;
    for (const QString &tag : NoteIndex::tags(*note)) {
        if (!tag.contains(u'\n'))
            joined += SearchFolding::fold(tag) + u'\n';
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

// Every listed file's path and stamp, in any order: each file's hash, mixed, is summed, so a
// walk in no set order gives the digest of the sorted listing.
quint64 mixed(quint64 value)
{
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

struct ListingSum {
    quint64 sum = 0;
    quint64 count = 0;
    void add(quint64 pathHash, qint64 size, qint64 modifiedNs, qint64 changedNs, quint64 inode)
    {
        const qint64 facts[] = {size, modifiedNs, changedNs, qint64(inode), 0};
        sum += mixed(SearchHashing::bytes(pathHash, QByteArrayView(reinterpret_cast<const char *>(facts), sizeof facts)));
        ++count;
    }
    qint64 digest() const { return qint64(mixed(sum ^ mixed(count))); }
};

qint64 listingDigest(const QList<DirectoryWalk::Entry> &entries)
{
    ListingSum listed;
    for (const DirectoryWalk::Entry &entry : entries)
        listed.add(SearchHashing::utf8(SearchHashing::offsetBasis, entry.relativePath), entry.size, entry.modifiedNs,
                   entry.changedNs, entry.inode);
    return listed.digest();
}

} // namespace

void SearchIndex::resetState() { *m_state = State(); }

std::optional<qint64> SearchIndex::storedListing(SearchDatabase &database)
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
    listed.digest = ::listingDigest(listed.entries);
    return listed;
}

qint64 SearchIndex::listingDigest(const QString &vaultRoot)
{
    ListingSum listed;
    Vault::open(vaultRoot).scanNoteEntries([&](const DirectoryWalk::Facts &file) {
        listed.add(SearchHashing::bytes(SearchHashing::offsetBasis, file.relativePath), file.size, file.modifiedNs,
                   file.changedNs, file.inode);
    });
    return listed.digest();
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
            m_unsettledLeftOut.clear();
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
    // a new time: it gets no stamp and is read again next time. The change time says when: the
    // kernel sets it on every write, while a modification time may be set to any date, even one
    // in the future.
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
        if (entry.changedNs < settledBefore)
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
    QList<LeftOutNote> unsettled;
    for (qsizetype i = 0; i < toRead.size(); ++i) {
        std::optional<VarneNote> &slot = loadedNotes[std::size_t(i)];
        if (slot) {
            read.append(std::move(*slot));
            continue;
        }
        // Recorded once it has settled; told by whoever asks for the notes left out.
        const QString reason = Vault::whyNotLoaded(toRead[i]->path).value_or(u"cannot be read"_qs);
        const auto stamp = stamps.constFind(toRead[i]->relativePath);
        if (stamp == stamps.constEnd()) {
            wholeListing = false;
            unsettled.append({toRead[i]->relativePath, reason});
            continue;
        }
        leftOut.insert(toRead[i]->relativePath, {*stamp, reason});
        stamps.erase(stamp);
    }
    {
        std::lock_guard statsLock(m_statsMutex);
        m_lastUpdateReads = toRead.size();
        m_unsettledLeftOut = std::move(unsettled);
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
    // With those the last update found left out but could not record yet.
    std::lock_guard statsLock(m_statsMutex);
    for (const LeftOutNote &note : m_unsettledLeftOut) {
        if (!notes.contains(note))
            notes.append(note);
    }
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

// What a write changes against the stored state: the selected notes whose rows are written again
// (indices into the selection), the notes whose rows go, and the stamps and files left out to
// store or drop.
struct SearchIndex::WritePlan {
    QList<qsizetype> changed;
    QStringList removed;
    QStringList newStamps;
    QStringList newLeftOut;
    QStringList goneLeftOut;

    static WritePlan of(const State &state, const QList<Selected> &selected, const QHash<QString, qint64> &newHashes,
                        const QHash<QString, Stamp> *stamps, const QHash<QString, LeftOut> *leftOut)
    {
        WritePlan plan;
        plan.planRows(state, selected, newHashes);
        plan.planStamps(state, selected, stamps);
        plan.planLeftOut(state, leftOut);
        return plan;
    }

    bool isEmpty() const
    {
        return changed.isEmpty() && removed.isEmpty() && newStamps.isEmpty() && newLeftOut.isEmpty()
               && goneLeftOut.isEmpty();
    }

private:
    void planRows(const State &state, const QList<Selected> &selected, const QHash<QString, qint64> &newHashes)
    {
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
    }

    void planStamps(const State &state, const QList<Selected> &selected, const QHash<QString, Stamp> *stamps)
    {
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
    }

    // The files left out that are new or changed, and those no longer left out.
    void planLeftOut(const State &state, const QHash<QString, LeftOut> *leftOut)
    {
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
    }
};

namespace {

// The words a note's row is searched by: its title's and its text's, folded.
QString foldedWords(const Selected &entry)
{
    QString folded = SearchFolding::foldedWords(entry.title) + u' ' + SearchFolding::foldedWords(entry.text);
    if (folded == u" ")
        folded.clear();
    return folded;
}

} // namespace

// The statements of one write transaction, run against the stored state; `working` follows the
// rows each note holds as they are deleted and written.
class SearchIndex::RowWriter
{
public:
    using Done = std::expected<void, SearchDatabase::Error>;

    RowWriter(SearchDatabase &database, const State &state)
        : m_database(database), m_state(state), working(state.rowIDs)
    {
    }

    // Prepares the row statements, their step counts started afresh.
    Done prepare()
    {
        const char *const sqls[] = {deleteByNoteSQL, insertSQL,       deleteHashSQL,  storeHashSQL,  deleteByRowSQL,
                                    deleteFilterSQL, storeFilterSQL, deleteTokensSQL, storeTokensSQL};
        for (int k = 0; k < 9; ++k) {
            const auto prepared = m_database.cached(sqls[k]);
            if (!prepared)
                return std::unexpected(prepared.error());
            m_statements[k] = *prepared;
            SearchDatabase::takeSteps(m_statements[k]);
        }
        return {};
    }

    // The steps the row statements took since they were prepared (or last asked).
    qint64 takeSteps()
    {
        qint64 steps = 0;
        for (sqlite3_stmt *statement : m_statements)
            steps += SearchDatabase::takeSteps(statement);
        return steps;
    }

    // A note gone: its rows and its bookkeeping.
    Done removeNote(const QString &id)
    {
        if (auto done = deleteRows(id); !done)
            return done;
        for (const Kind bookkeeping : {deleteHash, deleteFilter, deleteTokens}) {
            SearchDatabase::Statement statement(m_statements[bookkeeping]);
            statement.bind(1, id);
            if (auto done = statement.run(); !done)
                return done;
        }
        return {};
    }

    // A note's row written again with its folded words, token map, hash and filter row.
    Done writeNote(const Selected &entry, const QString &folded)
    {
        if (auto done = deleteRows(entry.id); !done)
            return done;
        {
            SearchDatabase::Statement statement(m_statements[insert]);
            statement.bind(1, entry.id);
            statement.bind(2, entry.title);
            statement.bind(3, entry.text);
            statement.bind(4, folded);
            if (auto done = statement.run(); !done)
                return done;
        }
        const qint64 row = m_database.lastInsertRowID();
        working.insert(entry.id, {row});
        {
            SearchDatabase::Statement statement(m_statements[deleteTokens]);
            statement.bind(1, entry.id);
            if (auto done = statement.run(); !done)
                return done;
        }
        {
            const QByteArray text = entry.text.toUtf8();
            SearchDatabase::Statement statement(m_statements[storeTokens]);
            statement.bind(1, entry.id);
            statement.bind(2, row);
            statement.bindBlob(3, SearchSnippets::tokenMap(text, m_database.tokenCharacters()));
            statement.bindBlob(4, SearchSnippets::blockChecks(text));
            if (auto done = statement.run(); !done)
                return done;
        }
        {
            SearchDatabase::Statement statement(m_statements[storeHash]);
            statement.bind(1, entry.id);
            statement.bind(2, entry.hash);
            statement.bind(3, row);
            if (auto done = statement.run(); !done)
                return done;
        }
        SearchDatabase::Statement statement(m_statements[storeFilter]);
        statement.bind(1, row);
        statement.bind(2, entry.id);
        statement.bind(3, entry.title);
        statement.bind(4, SearchFolding::fold(entry.id));
        statement.bind(5, filterTags(entry.note));
        return statement.run();
    }

    // Stamps are bookkeeping of this program, not counted among the rebuild's steps. Without
    // stamps the stamps of the notes written are dropped.
    Done writeStamps(const WritePlan &plan, const QList<Selected> &selected, const QHash<QString, Stamp> *stamps)
    {
        QStringList dropped = plan.removed;
        if (!stamps) {
            for (qsizetype index : plan.changed)
                dropped.append(selected[index].id);
        }
        for (const QString &id : plan.newStamps) {
            const auto stamp = stamps->constFind(id);
            if (stamp == stamps->constEnd()) {
                dropped.append(id);
                continue;
            }
            const auto prepared = m_database.cached(storeStampSQL);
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
            if (!m_state.stamps.contains(id))
                continue;
            if (auto done = deleteRowOf(deleteStampSQL, id); !done)
                return done;
        }
        return {};
    }

    Done writeLeftOut(const WritePlan &plan, const QHash<QString, LeftOut> *leftOut)
    {
        for (const QString &id : plan.newLeftOut) {
            const auto prepared = m_database.cached(storeLeftOutSQL);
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
        for (const QString &id : plan.goneLeftOut) {
            if (auto done = deleteRowOf(deleteLeftOutSQL, id); !done)
                return done;
        }
        return {};
    }

    // The listing's digest, or none, written in the same transaction as the rows it stands for.
    Done writeListing(std::optional<qint64> listing)
    {
        const auto prepared = m_database.cached(listing ? storeListingSQL : clearListingSQL);
        if (!prepared)
            return std::unexpected(prepared.error());
        SearchDatabase::Statement statement(*prepared);
        if (listing)
            statement.bind(1, *listing);
        return statement.run();
    }

private:
    enum Kind { deleteByNote, insert, deleteHash, storeHash, deleteByRow, deleteFilter, storeFilter, deleteTokens,
                storeTokens };

    Done deleteRows(const QString &id)
    {
        bool byNote = !m_state.rowIDsAreComplete;
        if (!byNote) {
            for (qint64 row : working.value(id)) {
                SearchDatabase::Statement statement(m_statements[deleteByRow]);
                statement.bind(1, row);
                statement.bind(2, id);
                if (auto done = statement.run(); !done)
                    return done;
                if (m_database.changes() == 0) {
                    byNote = true; // the map was wrong about this note
                    break;
                }
            }
        }
        if (byNote) {
            SearchDatabase::Statement statement(m_statements[deleteByNote]);
            statement.bind(1, id);
            if (auto done = statement.run(); !done)
                return done;
        }
        working.remove(id);
        return {};
    }

    // Deletes a note's row of a bookkeeping table.
    Done deleteRowOf(const char *sql, const QString &id)
    {
        const auto prepared = m_database.cached(sql);
        if (!prepared)
            return std::unexpected(prepared.error());
        SearchDatabase::Statement statement(*prepared);
        statement.bind(1, id);
        return statement.run();
    }

    SearchDatabase &m_database;
    const State &m_state;
    sqlite3_stmt *m_statements[9] = {};

public:
    QHash<QString, QList<qint64>> working;
};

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
    if (database.execute("BEGIN").has_value()) {
        refresh();
        database.execute("COMMIT");
    }
    WritePlan plan = WritePlan::of(state, selected, newHashes, stamps, leftOut);
    // A listing to record is a write of its own (the rows are unchanged).
    if (plan.isEmpty() && !listing) {
        std::lock_guard statsLock(m_statsMutex);
        m_lastRebuildStats = {};
        m_lastRebuildSQLiteSteps = 0;
        return {};
    }

    // The folded words of the notes to write, made on the lanes before the transaction; a note
    // that only the plan inside the transaction names is folded there.
    std::vector<QString> prefolded(std::size_t(plan.changed.size()));
    onSearchLanesEach(plan.changed.size(),
                      [&](qsizetype i) { prefolded[std::size_t(i)] = foldedWords(selected[plan.changed[i]]); });
    QHash<qsizetype, qsizetype> prefoldedAt;
    for (qsizetype i = 0; i < plan.changed.size(); ++i)
        prefoldedAt.insert(plan.changed[i], i);

    // A first build writes every page of the index. Through the write-ahead log each page is
    // written twice (log, then checkpoint); a rollback journal for an empty database holds next
    // to nothing. The index is a cache rebuilt from the notes, so the weaker concurrency of a
    // rollback journal for this one transaction risks nothing; with another connection open the
    // mode stays WAL and the build goes through the log as any other write.
    const bool firstBuild = state.indexedHashes.isEmpty() && state.rowIDsAreComplete && state.rowIDs.isEmpty()
                            && plan.changed.size() >= firstBuildNotes;
    const bool rollbackJournal = firstBuild && database.setJournalMode("DELETE") == u"delete";
    auto restoreLog = qScopeGuard([&] {
        if (rollbackJournal)
            database.setJournalMode("WAL");
    });

    if (m_beforeWrite)
        m_beforeWrite();

    QHash<QString, QList<qint64>> working;
    qint64 steps = 0;
    // Notes known unchanged come without their text. When another writer removed or rewrote such
    // a note's row meanwhile, it is left as that writer left it, without this update's stamp or
    // listing: the next update reads the file.
    QSet<QString> unwritten;
    const auto written = database.writeTransaction([&]() -> std::expected<void, SearchDatabase::Error> {
        // Holding the write lock now: the plan stands unless someone wrote in between.
        refresh();
        plan = WritePlan::of(state, selected, newHashes, stamps, leftOut);
        unwritten.clear();
        plan.changed.removeIf([&](qsizetype index) {
            if (selected[index].note)
                return false;
            unwritten.insert(selected[index].id);
            return true;
        });
        plan.newStamps.removeIf([&](const QString &id) { return unwritten.contains(id); });
        if (!unwritten.isEmpty())
            listing.reset();
        RowWriter writer(database, state);
        auto keepRows = qScopeGuard([&] { working = std::move(writer.working); });
        if (auto done = writer.prepare(); !done)
            return done;
        auto countSteps = qScopeGuard([&] { steps += writer.takeSteps(); });

        for (const QString &id : plan.removed) {
            if (auto done = writer.removeNote(id); !done)
                return done;
        }
        for (qsizetype index : plan.changed) {
            const auto ready = prefoldedAt.constFind(index);
            const QString folded =
                ready != prefoldedAt.constEnd() ? prefolded[std::size_t(*ready)] : foldedWords(selected[index]);
            if (auto done = writer.writeNote(selected[index], folded); !done)
                return done;
        }
        if (auto done = writer.writeStamps(plan, selected, stamps); !done)
            return done;
        if (auto done = writer.writeLeftOut(plan, leftOut); !done)
            return done;
        return writer.writeListing(listing);
    });
    if (!written)
        return std::unexpected(errorOf(written.error()));

    const QList<qsizetype> &changed = plan.changed;
    const QStringList &removed = plan.removed;
    if (!changed.isEmpty() || !removed.isEmpty())
        compactIfSparse(database);

    state.rowIDs = std::move(working);
    state.indexedHashes = std::move(newHashes);
    // What this writer left alone is known only to the database now.
    if (!unwritten.isEmpty())
        state.dataVersion.reset();
    if (leftOut)
        state.leftOut = *leftOut;
    for (const QString &id : removed)
        state.stamps.remove(id);
    if (!stamps) {
        for (qsizetype index : changed)
            state.stamps.remove(selected[index].id);
    }
    for (const QString &id : plan.newStamps) {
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

void SearchIndex::setBeforeWrite(std::function<void()> hook)
{
    std::lock_guard lock(m_rebuildMutex);
    m_beforeWrite = std::move(hook);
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
