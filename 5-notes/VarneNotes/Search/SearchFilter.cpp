/*
 * Decides which notes a parsed query's tags and paths let through, and turns titles into wiki
 * links. The list filter looks up each result's tags and puts them with its id through the tag
 * test and then the path test, and both must hold. Each test folds the note's side and the
 * filter's side itself, so callers pass plain text.
 */
#include "VarneNotes/Search/SearchFilter.h"

#include "VarneNotes/Search/SearchFolding.h"

#include <algorithm>

namespace SearchFilter {

bool hasFilters(const SearchQueryParser::Parsed &parsed) { return !parsed.tags.isEmpty() || !parsed.paths.isEmpty(); }

// Compared as the word search compares words: case, accents and composed or decomposed spellings
// alike.
bool hasTags(const QStringList &noteTags, const QStringList &required)
{
    if (required.isEmpty())
        return true;
    QStringList folded;
    folded.reserve(noteTags.size());
    for (const QString &tag : noteTags)
        folded.append(SearchFolding::fold(tag));
    return std::all_of(required.begin(), required.end(), [&](const QString &value) {
        const QString filter = SearchFolding::fold(value);
        // The slash keeps a parent tag from matching a mere prefix: "work" takes "work/q3" but not
        // "workshop".
        const QString nested = filter + u'/';
        return std::any_of(folded.begin(), folded.end(),
                           [&](const QString &tag) { return tag == filter || tag.startsWith(nested); });
    });
}

bool holdsPaths(const QString &id, const QStringList &paths)
{
    if (paths.isEmpty())
        return true;
    const QString path = SearchFolding::fold(id);
    // Every path must occur somewhere in the id, in no set order, and they may overlap.
    return std::all_of(paths.begin(), paths.end(),
                       [&](const QString &filter) { return path.contains(SearchFolding::fold(filter)); });
}

bool passes(const QString &id, const QStringList &tags, const SearchQueryParser::Parsed &parsed)
{
    return hasTags(tags, parsed.tags) && holdsPaths(id, parsed.paths);
}

QList<SearchIndex::Result> apply(const QList<SearchIndex::Result> &results, const SearchQueryParser::Parsed &parsed,
                                 const QHash<QString, QStringList> &tagsByNoteID)
{
    // Without filters the list goes back as it is, and no tags are looked up.
    if (!hasFilters(parsed))
        return results;
    QList<SearchIndex::Result> kept;
    for (const SearchIndex::Result &result : results) {
        if (passes(result.id, tagsByNoteID.value(result.id), parsed))
            kept.append(result);
    }
    return kept;
}

QString links(const QStringList &titles)
{
    QStringList lines;
    lines.reserve(titles.size());
    for (const QString &title : titles)
        lines.append(u"[["_qs + title + u"]]"_qs);
    return lines.join(u'\n');
}

} // namespace SearchFilter
