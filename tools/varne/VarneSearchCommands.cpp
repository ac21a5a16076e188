// The search group of varne: the vault's full-text index, searches with filters, phrase lookups
// and the query syntax.

#include "VarneCommand.h"

#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Markdown/MarkdownNode.h"
#include "VarneCore/Markdown/VarneMarkdown.h"
#include "VarneCore/Search/NoteIndex.h"
#include "VarneCore/Search/NoteQueryEngine.h"
#include "VarneCore/Search/SearchFilter.h"
#include "VarneCore/Search/SearchIndex.h"
#include "VarneCore/Search/SearchOccurrences.h"
#include "VarneCore/Search/SearchQueryParser.h"
#include "VarneCore/Search/SnippetMarkup.h"
#include "VarneCore/Search/VaultSearch.h"
#include "VarneCore/Vault/Vault.h"

#include <cstdio>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

using namespace VarneOutput;

namespace {

// The vault's index, brought up to date from the folder: only files whose size or times
// changed since they were last indexed are read.
struct IndexedVault {
    QString root;
    std::unique_ptr<SearchIndex> index;
};

std::expected<IndexedVault, QString> indexedVault(const QString &folder)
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
    if (const auto updated = vault.index->update(vault.root); !updated)
        return std::unexpected(updated.error().message);
    return vault;
}

QJsonArray jsonList(const QStringList &values)
{
    QJsonArray array;
    for (const QString &value : values)
        array.append(value);
    return array;
}

// Matched words between "**", as Markdown writes strong emphasis.
QString shownSnippet(const QString &snippet)
{
    const SnippetMarkup::Attributed attributed = SnippetMarkup::attributed(snippet);
    QString shown = attributed.text;
    for (qsizetype k = attributed.stronglyEmphasized.size() - 1; k >= 0; --k) {
        const TextRange run = attributed.stronglyEmphasized[k];
        shown.insert(run.end(), u"**"_qs);
        shown.insert(run.location, u"**"_qs);
    }
    return shown;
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
    const SearchIndex::RebuildStats stats = vault->index->lastRebuildStats();
    printRecord({u"inserted"_qs, QString::number(stats.inserted)});
    printRecord({u"removed"_qs, QString::number(stats.removed)});
    printRecord({u"steps"_qs, QString::number(vault->index->lastRebuildSQLiteSteps())});
    printRecord({u"read"_qs, QString::number(vault->index->lastUpdateReads())});
    return 0;
}

// The vault's notes, or a message.
std::expected<QList<VarneNote>, QString> loadedVault(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return std::unexpected(folder + u" is not a folder"_qs);
    return Vault::open(info.absoluteFilePath()).loadAllNotes();
}

int printHits(const QList<VaultSearch::Hit> &hits, bool json)
{
    QJsonArray array;
    for (const VaultSearch::Hit &hit : hits) {
        const QString kind = hit.matchedTitle ? u"title"_qs : u"body"_qs;
        if (json)
            array.append(QJsonObject{{u"id"_qs, hit.id}, {u"title"_qs, hit.title}, {u"kind"_qs, kind}, {u"snippet"_qs, hit.snippet}});
        else
            printRecord({hit.id, hit.title, kind, hit.snippet});
    }
    if (json)
        printJson(array);
    return 0;
}

// The in-memory search; also the answer to a query of filters alone, which the full-text index
// cannot give (it knows no tags).
int memorySearch(const QString &folder, const QString &query, int limit, bool json)
{
    const auto notes = loadedVault(folder);
    if (!notes)
        return fail(notes.error());
    const NoteIndex index(*notes);
    const QList<VaultSearch::Hit> hits = VaultSearch::run(query, *notes, index.tagsByNoteID(), limit);
    return printHits(hits, json);
}

// ---- search

int searchCommand(const QStringList &arguments)
{
    const QString usage = u"search VAULT QUERY [--limit N] [--memory] [--json]"_qs;
    const auto args = parse(arguments, {u"--json"_qs, u"--memory"_qs}, {u"--limit"_qs});
    if (!args || args->positional.size() != 2)
        return misuse(usage);
    const auto limit = args->integer(u"--limit"_qs, 30);
    if (!limit || *limit < 0)
        return misuse(usage);
    const QString &query = args->positional[1];
    // Both searches are bounded alike; a refused query costs no loading.
    if (const auto problem = SearchIndex::queryProblem(query))
        return fail(*problem);
    const SearchQueryParser::Parsed parsed = SearchQueryParser::parse(query);
    if (args->has(u"--memory"_qs) || (parsed.ftsQuery.isEmpty() && SearchFilter::hasFilters(parsed)))
        return memorySearch(args->positional[0], query, *limit, args->has(u"--json"_qs));
    const auto vault = indexedVault(args->positional[0]);
    if (!vault)
        return fail(vault.error());
    auto found = vault->index->boundedSearch(query, SearchFilter::fetchLimit(parsed, *limit));
    if (!found)
        return fail(found.error());
    QList<SearchIndex::Result> results = std::move(*found);
    if (SearchFilter::hasFilters(parsed)) {
        QHash<QString, QStringList> tags;
        for (const VarneNote &note : Vault::open(vault->root).loadAllNotes())
            tags.insert(note.id(), VarneParser::noteTags(note.frontmatter.value(u"tags"_qs), note.body));
        results = SearchFilter::apply(results, parsed, tags).mid(0, *limit);
    }

    if (args->has(u"--json"_qs)) {
        QJsonArray array;
        for (const SearchIndex::Result &result : results)
            array.append(QJsonObject{{u"id"_qs, result.id},
                                     {u"title"_qs, result.title},
                                     {u"snippet"_qs, shownSnippet(result.snippet)},
                                     {u"score"_qs, result.score}});
        printJson(array);
        return 0;
    }
    for (const SearchIndex::Result &result : results)
        printRecord({result.id, result.title, QString::number(result.score, 'f', 4), shownSnippet(result.snippet)});
    return 0;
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

// ---- titles, resolve, backlinks, mentions

int titlesCommand(const QStringList &arguments)
{
    const QString usage = u"titles VAULT [--fuzzy Q] [--limit N]"_qs;
    const auto args = parse(arguments, {}, {u"--fuzzy"_qs, u"--limit"_qs});
    if (!args || args->positional.size() != 1)
        return misuse(usage);
    const auto notes = loadedVault(args->positional[0]);
    if (!notes)
        return fail(notes.error());
    const NoteIndex index(*notes);
    if (const auto query = args->option(u"--fuzzy"_qs)) {
        const auto limit = args->integer(u"--limit"_qs, 20);
        if (!limit || *limit < 0)
            return misuse(usage);
        for (const QString &title : index.fuzzyMatch(*query, *limit))
            printRecord({title, QString::number(NoteIndex::matchScore(TextCompare::lowercased(TextTrim::trimmed(*query)),
                                                                      TextCompare::lowercased(title)).value_or(0))});
        return 0;
    }
    for (const NoteIndex::SearchEntry &entry : index.entries())
        printRecord({entry.title, entry.id});
    return 0;
}

int resolveCommand(const QStringList &arguments)
{
    const QString usage = u"resolve VAULT TARGET [--from NOTE]"_qs;
    const auto args = parse(arguments, {}, {u"--from"_qs});
    if (!args || args->positional.size() != 2)
        return misuse(usage);
    const auto notes = loadedVault(args->positional[0]);
    if (!notes)
        return fail(notes.error());
    const auto id = NoteIndex(*notes).noteID(args->positional[1], args->option(u"--from"_qs));
    if (!id)
        return fail(u"no note is named "_qs + args->positional[1]);
    printRecord({*id});
    return 0;
}

} // namespace

int linksCommand(const QStringList &arguments, bool mentions)
{
    const QString usage = (mentions ? u"mentions"_qs : u"backlinks"_qs) + u" VAULT TITLE [--alias ALIAS]…"_qs;
    const auto args = parse(arguments, {}, {u"--alias"_qs});
    if (!args || args->positional.size() != 2)
        return misuse(usage);
    const auto notes = loadedVault(args->positional[0]);
    if (!notes)
        return fail(notes.error());
    const NoteIndex index(*notes);
    const QString &title = args->positional[1];
    const QStringList ids = mentions ? index.unlinkedMentionIDs(title, optionValues(*args, u"--alias"_qs), *notes)
                                     : index.backlinkIDs(title);
    for (const QString &id : ids)
        printRecord({id});
    return 0;
}

namespace {

// ---- occurrences

int occurrencesCommand(const QStringList &arguments)
{
    const QString usage = u"occurrences FILE QUERY [--limit N] [--count]"_qs;
    const auto args = parse(arguments, {u"--count"_qs}, {u"--limit"_qs});
    if (!args || args->positional.size() != 2)
        return misuse(usage);
    const auto limit = args->integer(u"--limit"_qs, 500);
    if (!limit || *limit < 0)
        return misuse(usage);
    const auto text = readText(args->positional[0]);
    if (!text)
        return fail(text.error());
    if (args->has(u"--count"_qs)) {
        printRecord({QString::number(SearchMatchCount::count(args->positional[1], text->text))});
        return 0;
    }
    for (const SearchOccurrences::Occurrence &found : SearchOccurrences::scan(args->positional[1], text->text, *limit))
        printRecord({QString::number(found.lineNumber), QString::number(found.matchInLine.location),
                     QString::number(found.matchInLine.length), found.line});
    return 0;
}

// ---- query

int queryCommand(const QStringList &arguments)
{
    const QString usage = u"query VAULT FILE|-"_qs;
    const auto args = parse(arguments, {}, {});
    if (!args || args->positional.size() != 2)
        return misuse(usage);
    QString source;
    if (args->positional[1] == u"-") {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly))
            return fail(u"cannot read the standard input"_qs);
        source = QString::fromUtf8(input.readAll());
    } else {
        const auto text = readText(args->positional[1]);
        if (!text)
            return fail(text.error());
        source = text->text;
    }
    const auto notes = loadedVault(args->positional[0]);
    if (!notes)
        return fail(notes.error());
    const NoteIndex index(*notes);
    QList<QueryNote> queryNotes;
    for (const VarneNote &note : *notes)
        queryNotes.append(QueryNote::from(note, index.tagsByNoteID().value(note.relativePath)));

    // The note's query blocks; a text with none is one block itself.
    QStringList blocks;
    VarneMarkdown::parse(source).forEachNode([&](const MarkdownNode &node) {
        if (node.is(MarkdownNode::Type::query))
            blocks.append(node.kind.source());
    });
    if (blocks.isEmpty())
        blocks.append(source);
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        const NoteQuery query = NoteQuery::parse(blocks[b]);
        const QList<QueryNote> rows = NoteQueryEngine::run(query, queryNotes);
        printRecord({u"query"_qs, QString::number(b + 1), QString::number(rows.size())});
        const QStringList columns = query.columns.isEmpty() ? QStringList{u"title"_qs} : query.columns;
        auto printRows = [&](const QList<QueryNote> &list) {
            for (const QueryNote &row : list) {
                QStringList fields{u"row"_qs};
                for (const QString &column : columns)
                    fields.append(NoteQueryEngine::value(column, row).value_or(QString()));
                printRecord(fields);
            }
        };
        if (query.group) {
            for (const NoteQueryEngine::Group &group : NoteQueryEngine::grouped(rows, *query.group)) {
                printRecord({u"group"_qs, group.key.value_or(QString()), QString::number(group.notes.size())});
                printRows(group.notes);
            }
        } else {
            printRows(rows);
        }
        for (auto it = query.summaries.cbegin(); it != query.summaries.cend(); ++it)
            printRecord({u"summary"_qs, it.key(), NoteQuery::rawValue(it.value()),
                         NoteQueryEngine::summary(it.value(), it.key(), rows).value_or(QString())});
    }
    return 0;
}

} // namespace

QList<VarneCommand> searchCommands()
{
    return {
        {u"index"_qs, u"VAULT"_qs, indexCommand},
        {u"search"_qs, u"VAULT QUERY [--limit N] [--memory] [--json]"_qs, searchCommand},
        {u"phrase"_qs, u"VAULT TEXT"_qs, phraseCommand},
        {u"parse"_qs, u"QUERY [--json]"_qs, parseCommand},
        {u"titles"_qs, u"VAULT [--fuzzy Q] [--limit N]"_qs, titlesCommand},
        {u"resolve"_qs, u"VAULT TARGET [--from NOTE]"_qs, resolveCommand},
        {u"mentions"_qs, u"VAULT TITLE [--alias ALIAS]…"_qs, [](const QStringList &a) { return linksCommand(a, true); }},
        {u"occurrences"_qs, u"FILE QUERY [--limit N] [--count]"_qs, occurrencesCommand},
        {u"query"_qs, u"VAULT FILE|-"_qs, queryCommand},
    };
}
