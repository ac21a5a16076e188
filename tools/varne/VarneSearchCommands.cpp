// The look-up group of varne: titles, names, mentions, occurrences in a file and query blocks.

#include "VarneCommand.h"

#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Markdown/MarkdownNode.h"
#include "VarneCore/Markdown/VarneMarkdown.h"
#include "VarneNotes/Search/NoteIndex.h"
#include "VarneNotes/Search/NoteQueryEngine.h"
#include "VarneNotes/Search/SearchOccurrences.h"
#include "VarneNotes/Vault/VaultNames.h"

#include <cstdio>
#include <limits>

#include <QFile>

using namespace VarneOutput;

namespace {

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
    // An optional with two uses: whether it is set chooses the fuzzy list or the whole one, and
    // with it the default limit.
    const auto query = args->option(u"--fuzzy"_qs);
    // The fuzzy list shows 20 by default; the whole list is whole unless a limit is given.
    const auto limit = args->count(u"--limit"_qs, query ? 20 : std::numeric_limits<int>::max());
    if (!limit)
        return misuse(usage);
    if (query) {
        // The score is worked out again for each title, with the query trimmed and both sides in
        // lower case. A title without a score is printed with 0.
        for (const QString &title : index.fuzzyMatch(*query, *limit))
            printRecord({title, QString::number(NoteIndex::matchScore(TextCompare::lowercased(TextTrim::trimmed(*query)),
                                                                      TextCompare::lowercased(title)).value_or(0))});
        return 0;
    }
    // mid stops at the end of the list, so the default limit, the largest int, gives every entry,
    // and a limit of 0 gives none.
    for (const NoteIndex::SearchEntry &entry : index.entries().mid(0, *limit))
        printRecord({entry.title, entry.id});
    return 0;
}

int resolveCommand(const QStringList &arguments)
{
    const QString usage = u"resolve VAULT TARGET [--from NOTE]"_qs;
    const auto args = parse(arguments, {}, {u"--from"_qs});
    if (!args || args->positional.size() != 2)
        return misuse(usage);
    // Checked before the vault is loaded, so a bad NOTE fails without reading any notes.
    if (const auto from = args->option(u"--from"_qs)) {
        if (const auto problem = VaultNames::noteIDProblem(*from))
            return fail(*problem);
    }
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

// Stands outside the unnamed namespaces, so other source files can link to it. The flag picks the
// source of the list: mentions are searched for in the loaded notes directly, backlinks are asked
// of an index built from them. An empty list prints nothing and still counts as success.
int linksCommand(const QStringList &arguments, bool mentions)
{
    const QString usage = (mentions ? u"mentions"_qs : u"backlinks"_qs) + u" VAULT TITLE [--alias ALIAS]…"_qs;
    const auto args = parse(arguments, {}, {u"--alias"_qs});
    if (!args || args->positional.size() != 2)
        return misuse(usage);
    const auto notes = loadedVault(args->positional[0]);
    if (!notes)
        return fail(notes.error());
    const QString &title = args->positional[1];
    const QStringList ids = mentions ? NoteIndex::unlinkedMentionIDs(title, optionValues(*args, u"--alias"_qs), *notes)
                                     : NoteIndex(*notes).backlinkIDs(title);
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
    // Read before the file, so a bad limit ends the command even when --count is given, which
    // makes no other use of it.
    const auto limit = args->count(u"--limit"_qs, 500);
    if (!limit)
        return misuse(usage);
    const auto text = readText(args->positional[0]);
    if (!text)
        return fail(text.error());
    // Counts in the whole text and prints a single number; the limit of 500 or the one given does
    // not cap it.
    if (args->has(u"--count"_qs)) {
        printRecord({QString::number(SearchMatchCount::count(args->positional[1], text->text))});
        return 0;
    }
    // Each record holds the line number, the place and length of the match within that line, and
    // the line itself, last.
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
    // parse lets "-" through as a positional argument because it has only one dash. Standard input
    // is read as UTF-8, whereas a file goes through readText, which finds out the encoding and
    // applies the size limit.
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
    // Tags are looked up by relative path, and a note missing from the map gets an empty value.
    for (const VarneNote &note : *notes)
        queryNotes.append(QueryNote::from(note, index.tagsByNoteID().value(note.relativePath)));

    // The note's query blocks; a text with none is one block itself.
    QStringList blocks;
    // Collects the source of each query node in the order the walk meets them, which fixes the
    // block numbers printed below.
    VarneMarkdown::parse(source).forEachNode([&](const MarkdownNode &node) {
        if (node.is(MarkdownNode::Type::query))
            blocks.append(node.kind.source());
    });
    if (blocks.isEmpty())
        blocks.append(source);
    // All blocks are parsed and their folders checked before anything is printed, so a refused
    // folder in the third block does not leave the output of the first two behind. An empty folder
    // is let through unchecked.
    QList<NoteQuery> queries;
    for (const QString &block : blocks) {
        queries.append(NoteQuery::parse(block));
        if (const auto &folder = queries.last().folder; folder && !folder->isEmpty()) {
            if (const auto problem = VaultNames::folderProblem(*folder))
                return fail(*problem);
        }
    }
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        const NoteQuery &query = queries[b];
        const QList<QueryNote> rows = NoteQueryEngine::run(query, queryNotes);
        // The header carries the block number, counted from 1, and the number of rows. A first
        // block with two rows starts with query, 1, 2, and its row, group and summary records
        // follow until the next query record.
        printRecord({u"query"_qs, QString::number(b + 1), QString::number(rows.size())});
        const QStringList columns = query.columns.isEmpty() ? QStringList{u"title"_qs} : query.columns;
        auto printRows = [&](const QList<QueryNote> &list) {
            for (const QueryNote &row : list) {
                QStringList fields{u"row"_qs};
                // A note without a value for the column gets an empty field, so the later columns
                // keep their places.
                for (const QString &column : columns)
                    fields.append(NoteQueryEngine::value(column, row).value_or(QString()));
                printRecord(fields);
            }
        };
        if (query.group) {
            // The group record comes before its rows and gives their number; a group without a key
            // shows an empty one.
            for (const NoteQueryEngine::Group &group : NoteQueryEngine::grouped(rows, *query.group)) {
                printRecord({u"group"_qs, group.key.value_or(QString()), QString::number(group.notes.size())});
                printRows(group.notes);
            }
        } else {
            printRows(rows);
        }
        // Summaries are taken over all rows of the query, not group by group, and are printed
        // after the rows. Each record holds the column, the kind of summary and its result.
        for (auto it = query.summaries.cbegin(); it != query.summaries.cend(); ++it)
            printRecord({u"summary"_qs, it.key(), NoteQuery::rawValue(it.value()),
                         NoteQueryEngine::summary(it.value(), it.key(), rows).value_or(QString())});
    }
    return 0;
}

} // namespace

// Ties each name to its function. The argument text here and the usage text inside each function
// are separate strings, so a changed option has to be changed in both.
QList<VarneCommand> searchCommands()
{
    return {
        {u"titles"_qs, u"VAULT [--fuzzy Q] [--limit N]"_qs, titlesCommand},
        {u"resolve"_qs, u"VAULT TARGET [--from NOTE]"_qs, resolveCommand},
        {u"mentions"_qs, u"VAULT TITLE [--alias ALIAS]…"_qs, [](const QStringList &a) { return linksCommand(a, true); }},
        {u"occurrences"_qs, u"FILE QUERY [--limit N] [--count]"_qs, occurrencesCommand},
        {u"query"_qs, u"VAULT FILE|-"_qs, queryCommand},
    };
}
