// The index group of varne: the vault's full-text index, searches with filters, phrase lookups
// and the query syntax. The small front program (VarneFront.cpp) answers these too, without the
// rest of the library.

#include "VarneCommand.h"

#include "VarneNotes/Search/NoteIndex.h"
#include "VarneNotes/Search/SearchIndex.h"
#include "VarneNotes/Search/SearchQueryParser.h"
#include "VarneNotes/Search/SnippetMarkup.h"
#include "VarneNotes/Search/VaultSearch.h"
#include "VarneNotes/Vault/Vault.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <future>

using namespace VarneOutput;

namespace {

// The vault's index, brought up to date from the folder: only files whose size or times
// changed since they were last indexed are read.
struct IndexedVault {
    QString root;
    std::unique_ptr<SearchIndex> index;
};

// The vault's index, opened but not yet brought up to date.
std::expected<IndexedVault, QString> openedVault(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return std::unexpected(folder + u" is not a folder"_qs);
    IndexedVault vault{info.absoluteFilePath(), {}};
    vault.index = std::make_unique<SearchIndex>(SearchIndex::key(vault.root));
    if (const auto opened = vault.index->open(); !opened)
        return std::unexpected(opened.error().message);
    if (!vault.index->isOpen())
        return std::unexpected(u"there is no support folder for the index"_qs);
    for (const SearchIndex::SetAside &aside : vault.index->setAsideDatabases())
        fail(u"the index "_qs + aside.path + u" was damaged: set aside as "_qs + aside.asidePath
             + u" and made anew"_qs);
    return vault;
}

// After a failed update or search: whether the database was found damaged, set aside and made
// anew (told on standard error), so that the work is worth doing again.
bool repaired(IndexedVault &vault)
{
    const auto repair = vault.index->repairIfDamaged();
    if (!repair || !*repair)
        return false;
    fail(u"the index "_qs + (*repair)->path + u" was damaged: set aside as "_qs + (*repair)->asidePath
         + u" and made anew"_qs);
    return true;
}

std::expected<void, SearchIndex::Error> updated(IndexedVault &vault, const SearchIndex::Listing *listed = nullptr)
{
    auto update = [&] { return listed ? vault.index->update(vault.root, *listed) : vault.index->update(vault.root); };
    auto done = update();
    if (!done && repaired(vault))
        done = update();
    return done;
}

// Said when another program held the index's write lock for longer than the busy time-out.
QString otherWriter(const IndexedVault &vault)
{
    return u"another program is writing the index "_qs + vault.index->databasePath();
}

// Writers wait for one another; one that still finds the lock held after this many busy
// time-outs says so and gives up.
constexpr int busyWaits = 12;

std::expected<IndexedVault, QString> indexedVault(const QString &folder)
{
    auto vault = openedVault(folder);
    if (!vault)
        return vault;
    for (int wait = 0;; ++wait) {
        const auto done = updated(*vault);
        if (done)
            return vault;
        if (!SearchIndex::isBusy(done.error().code))
            return std::unexpected(done.error().message);
        if (wait == busyWaits)
            return std::unexpected(otherWriter(*vault) + u" and has not finished: try again when it has"_qs);
        if (wait == 0)
            fail(otherWriter(*vault) + u": waiting for it to finish"_qs);
    }
}

QJsonArray jsonList(const QStringList &values)
{
    QJsonArray array;
    for (const QString &value : values)
        array.append(value);
    return array;
}

// A row of search results, whichever search found it.
struct Found {
    QString id;
    QString title;
    std::optional<double> score; // none where the search does not rank by score
    QString snippet;             // one line
    QList<TextRange> matches;    // the matched runs in the snippet
};

// The snippet with each matched run between "\[" and "\]". The record escapes every backslash
// of the text itself, so these two can only be markers.
QString markedSnippet(const Found &found)
{
    QString shown;
    qsizetype at = 0;
    auto text = [&](qsizetype end) { shown += escapedField(found.snippet.sliced(at, end - at)); };
    for (const TextRange &run : found.matches) {
        text(run.location);
        at = run.location;
        shown += u"\\["_qs;
        text(run.end());
        at = run.end();
        shown += u"\\]"_qs;
    }
    text(found.snippet.size());
    return shown;
}

int printFound(const QList<Found> &rows, bool json)
{
    if (json) {
        QJsonArray array;
        for (const Found &found : rows) {
            QJsonArray matches;
            for (const TextRange &run : found.matches)
                matches.append(QJsonArray{qint64(run.location), qint64(run.length)});
            array.append(QJsonObject{{u"id"_qs, found.id},
                                     {u"title"_qs, found.title},
                                     {u"score"_qs, found.score ? QJsonValue(*found.score) : QJsonValue()},
                                     {u"snippet"_qs, found.snippet},
                                     {u"matches"_qs, matches}});
        }
        printJson(array);
        return 0;
    }
    for (const Found &found : rows)
        printEscapedRecord({escapedField(found.id), escapedField(found.title),
                            found.score ? QString::number(*found.score, 'f', 4) : QString(), markedSnippet(found)});
    return 0;
}

// ---- index

int indexCommand(const QStringList &arguments)
{
    const QString usage = u"index VAULT"_qs;
    const auto args = parse(arguments, {}, {});
    if (!args || args->positional.size() != 1)
        return misuse(usage);
    const auto vault = indexedVault(args->positional[0]);
    if (!vault)
        return fail(vault.error());
    // The notes left out are recorded with the index; they are told here, whether read just now
    // or found so before.
    for (const SearchIndex::LeftOutNote &note : vault->index->leftOutNotes())
        Vault::reportLeftOut(note.id, note.reason);
    const SearchIndex::RebuildStats stats = vault->index->lastRebuildStats();
    printRecord({u"inserted"_qs, QString::number(stats.inserted)});
    printRecord({u"removed"_qs, QString::number(stats.removed)});
    printRecord({u"steps"_qs, QString::number(vault->index->lastRebuildSQLiteSteps())});
    printRecord({u"read"_qs, QString::number(vault->index->lastUpdateReads())});
    return 0;
}

// The in-memory search, over the notes loaded.
std::expected<QList<Found>, QString> memorySearch(const QString &folder, const QString &query, int limit)
{
    const auto notes = loadedVault(folder);
    if (!notes)
        return std::unexpected(notes.error());
    const NoteIndex index(*notes);
    QList<Found> rows;
    for (const VaultSearch::Hit &hit : VaultSearch::run(query, *notes, index.tagsByNoteID(), limit))
        rows.append({hit.id, hit.title, std::nullopt, SnippetMarkup::flatten(hit.snippet), {}});
    return rows;
}

// ---- search

int searchCommand(const QStringList &arguments)
{
    const QString usage = u"search VAULT QUERY [--limit N] [--memory] [--json]"_qs;
    const auto args = parse(arguments, {u"--json"_qs, u"--memory"_qs}, {u"--limit"_qs});
    if (!args || args->positional.size() != 2)
        return misuse(usage);
    const auto limit = args->count(u"--limit"_qs, 30);
    if (!limit)
        return misuse(usage);
    const QString &query = args->positional[1];
    // Both searches are bounded alike; a refused query costs no loading.
    if (const auto problem = SearchIndex::queryProblem(query))
        return fail(*problem);
    const SearchQueryParser::Parsed parsed = SearchQueryParser::parse(query);
    const bool json = args->has(u"--json"_qs);
    if (args->has(u"--memory"_qs)) {
        const auto rows = memorySearch(args->positional[0], query, *limit);
        return rows ? printFound(*rows, json) : fail(rows.error());
    }
    // The vault is most often unchanged since the index was last brought up to it: the folder is
    // listed (from the start, the longest part of a search) while the index is opened and
    // searched as it stands, and the results stand only when the listing is the one recorded
    // with the rows searched. Otherwise the index is brought up to that listing and searched
    // again. Filters run inside the index's query; filters alone list the notes that pass, by
    // title.
    // The notes left out are told by "index"; a search says nothing of them.
    Vault::setLeftOutReporter({});
    const QFileInfo folder(args->positional[0]);
    // The digest alone first, from one walk that makes no entries; the listing itself only when
    // the index is to be brought up to it.
    auto digest = std::async(std::launch::async, [root = folder.absoluteFilePath(), isFolder = folder.isDir()] {
        return isFolder ? SearchIndex::listingDigest(root) : SearchIndex::Listing{}.digest;
    });
    auto vault = openedVault(args->positional[0]);
    if (!vault)
        return fail(vault.error());
    std::optional<qint64> recorded;
    auto found = vault->index->boundedSearch(query, *limit, &recorded);
    const qint64 now = digest.get();
    std::optional<SearchIndex::Listing> listing;
    auto listed = [&]() -> const SearchIndex::Listing & {
        if (!listing)
            listing = SearchIndex::listing(vault->root);
        return *listing;
    };
    const bool damaged = !found && found.error() != SearchIndex::tooComplexMessage && repaired(*vault);
    if (vault->index->isReadOnly()) {
        // Searched as it stands: it cannot be brought up to date.
        if (!recorded || *recorded != now)
            fail(u"the index "_qs + vault->index->databasePath()
                 + u" is read-only: its answers are as of when it was last brought up to date"_qs);
    } else if (damaged || !recorded || *recorded != now) {
        // Another program writing for longer than the busy time-out leaves the index as it
        // stands: searched so, and said so. Nothing of this listing is recorded, so the next
        // search brings the index up to date.
        auto asItStands = [&](const SearchIndex::Error &error) {
            if (!SearchIndex::isBusy(error.code))
                return false;
            fail(otherWriter(*vault) + u": these answers are as of when it was last brought up to date"_qs);
            if (!found)
                found = vault->index->boundedSearch(query, *limit);
            return true;
        };
        if (const auto done = updated(*vault, &listed()); !done) {
            if (!asItStands(done.error()))
                return fail(done.error().message);
        } else {
            found = vault->index->boundedSearch(query, *limit);
            if (!found && found.error() != SearchIndex::tooComplexMessage && repaired(*vault)) {
                const auto again = updated(*vault, &listed());
                if (again)
                    found = vault->index->boundedSearch(query, *limit);
                else if (!asItStands(again.error()))
                    return fail(again.error().message);
            }
        }
    }
    if (!found)
        return fail(found.error());
    QList<Found> rows;
    // A row whose snippet the time for snippets did not reach is named, not shown as one whose
    // match has no text to show.
    for (const SearchIndex::Result &result : *found) {
        if (result.snippetMissing)
            fail(u"no snippet for "_qs + escapedField(result.id) + u": the time for snippets ran out"_qs);
    }
    for (const SearchIndex::Result &result : *found) {
        const SnippetMarkup::Attributed snippet = SnippetMarkup::attributed(result.snippet);
        rows.append({result.id, result.title, parsed.ftsQuery.isEmpty() ? std::nullopt : std::optional(result.score),
                     snippet.text, snippet.stronglyEmphasized});
    }
    return printFound(rows, json);
}

// ---- phrase

int phraseCommand(const QStringList &arguments)
{
    const QString usage = u"phrase VAULT TEXT"_qs;
    const auto args = parse(arguments, {}, {});
    if (!args || args->positional.size() != 2)
        return misuse(usage);
    const auto vault = indexedVault(args->positional[0]);
    if (!vault)
        return fail(vault.error());
    const auto ids = vault->index->noteIDs(args->positional[1]);
    if (!ids)
        return fail(u"no phrase to look up"_qs);
    for (const QString &id : *ids)
        printRecord({id});
    return 0;
}

// ---- parse

int parseCommand(const QStringList &arguments)
{
    const QString usage = u"parse QUERY [--json]"_qs;
    const auto args = parse(arguments, {u"--json"_qs}, {});
    if (!args || args->positional.size() != 1)
        return misuse(usage);
    const QString &query = args->positional[0];
    const SearchQueryParser::Parsed parsed = SearchQueryParser::parse(query);
    const QList<SearchQueryChip> chips = SearchQueryParser::chips(query);
    const QStringList words = SearchQueryParser::washTokens(query);

    if (args->has(u"--json"_qs)) {
        QJsonArray chipArray;
        for (const SearchQueryChip &chip : chips)
            chipArray.append(QJsonObject{{u"kind"_qs, SearchQueryChip::rawValue(chip.kind)},
                                         {u"label"_qs, chip.label},
                                         {u"token"_qs, chip.token ? QJsonValue(*chip.token) : QJsonValue()}});
        printJson(QJsonObject{{u"tags"_qs, jsonList(parsed.tags)},
                              {u"paths"_qs, jsonList(parsed.paths)},
                              {u"fts"_qs, parsed.ftsQuery},
                              {u"excluded"_qs, jsonList(parsed.excluded)},
                              {u"fallback"_qs, parsed.fallbackQuery},
                              {u"words"_qs, jsonList(words)},
                              {u"chips"_qs, chipArray}});
        return 0;
    }
    printRecord(QStringList{u"tags"_qs} + parsed.tags);
    printRecord(QStringList{u"paths"_qs} + parsed.paths);
    printRecord({u"fts"_qs, parsed.ftsQuery});
    printRecord(QStringList{u"excluded"_qs} + parsed.excluded);
    printRecord({u"fallback"_qs, parsed.fallbackQuery});
    printRecord(QStringList{u"words"_qs} + words);
    for (const SearchQueryChip &chip : chips)
        printRecord({u"chip"_qs, SearchQueryChip::rawValue(chip.kind), chip.label, chip.token.value_or(QString())});
    return 0;
}

} // namespace

const QString searchHelp = uR"(The query:
  word              notes holding the word (the last word also matches as a prefix)
  "two words"       the phrase
  a OR b            either; AND is implied between terms, NOT excludes
  -word             notes without the word
  tag:work          notes tagged work or below it (work/q3); "#" may lead
  path:proj         notes whose path holds the text (letter case and accents aside)
Filters alone list the matching notes by title. At most 64 words and 1000 characters.

Each result is one line: id, title, score (empty where the search does not rank), snippet.
In the snippet the matched words stand between \[ and \]; a backslash of the text itself is
written \, so the markers cannot come from the text. With --json the snippet is plain and the
matches are given as [start, length] pairs (UTF-16 offsets).
--memory searches the loaded notes instead of the index.)"_qs;

QList<VarneCommand> indexCommands()
{
    return {
        {u"index"_qs, u"VAULT"_qs, indexCommand},
        {u"search"_qs, u"VAULT QUERY [--limit N] [--memory] [--json]"_qs, searchCommand, searchHelp},
        {u"phrase"_qs, u"VAULT TEXT"_qs, phraseCommand},
        {u"parse"_qs, u"QUERY [--json]"_qs, parseCommand},
    };
}
