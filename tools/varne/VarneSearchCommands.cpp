// The search group of varne: the vault's full-text index, searches with filters, phrase lookups
// and the query syntax.

#include "VarneCommand.h"

#include "VarneCore/Markdown/VarneParser.h"
#include "VarneCore/Search/SearchFilter.h"
#include "VarneCore/Search/SearchIndex.h"
#include "VarneCore/Search/SearchQueryParser.h"
#include "VarneCore/Search/SnippetMarkup.h"
#include "VarneCore/Vault/Vault.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

using namespace VarneOutput;

namespace {

// The vault's notes and its index, brought up to date with them.
struct IndexedVault {
    QList<VarneNote> notes;
    std::unique_ptr<SearchIndex> index;
};

std::expected<IndexedVault, QString> indexedVault(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return std::unexpected(folder + u" is not a folder"_qs);
    const QString root = info.absoluteFilePath();
    IndexedVault vault;
    vault.notes = Vault::open(root).loadAllNotes();
    vault.index = std::make_unique<SearchIndex>(SearchIndex::key(root));
    if (const auto opened = vault.index->open(); !opened)
        return std::unexpected(opened.error().message);
    if (!vault.index->isOpen())
        return std::unexpected(u"there is no support folder for the index"_qs);
    if (const auto rebuilt = vault.index->rebuild(vault.notes); !rebuilt)
        return std::unexpected(rebuilt.error().message);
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
    return 0;
}

// ---- search

int searchCommand(const QStringList &arguments)
{
    const QString usage = u"search VAULT QUERY [--limit N] [--json]"_qs;
    const auto args = parse(arguments, {u"--json"_qs}, {u"--limit"_qs});
    if (!args || args->positional.size() != 2)
        return misuse(usage);
    int limit = 30;
    if (const auto text = args->option(u"--limit"_qs)) {
        bool ok = false;
        limit = text->toInt(&ok);
        if (!ok || limit < 0)
            return misuse(usage);
    }
    const auto vault = indexedVault(args->positional[0]);
    if (!vault)
        return fail(vault.error());
    const QString &query = args->positional[1];
    const SearchQueryParser::Parsed parsed = SearchQueryParser::parse(query);
    QList<SearchIndex::Result> results = vault->index->search(query, SearchFilter::fetchLimit(parsed, limit));
    if (SearchFilter::hasFilters(parsed)) {
        QHash<QString, QStringList> tags;
        for (const VarneNote &note : vault->notes)
            tags.insert(note.id(), VarneParser::noteTags(note.frontmatter.value(u"tags"_qs), note.body));
        results = SearchFilter::apply(results, parsed, tags).mid(0, limit);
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

} // namespace

QList<VarneCommand> searchCommands()
{
    return {
        {u"index"_qs, u"VAULT"_qs, indexCommand},
        {u"search"_qs, u"VAULT QUERY [--limit N] [--json]"_qs, searchCommand},
        {u"phrase"_qs, u"VAULT TEXT"_qs, phraseCommand},
        {u"parse"_qs, u"QUERY [--json]"_qs, parseCommand},
    };
}
