#include "VarneNotes/Search/SearchFilter.h"

#include "Platform/TextCompare.h"

#include <algorithm>

namespace SearchFilter {

bool hasFilters(const SearchQueryParser::Parsed &parsed) { return !parsed.tags.isEmpty() || !parsed.paths.isEmpty(); }

bool passes(const QString &id, const QStringList &tags, const SearchQueryParser::Parsed &parsed)
{
    if (!parsed.tags.isEmpty()) {
        QStringList lowered;
        lowered.reserve(tags.size());
        for (const QString &tag : tags)
            lowered.append(TextCompare::lowercased(tag));
        for (const QString &filter : parsed.tags) {
            const QString nested = filter + u'/';
            const bool matched = std::any_of(lowered.begin(), lowered.end(), [&](const QString &tag) {
                return tag == filter || tag.startsWith(nested);
            });
            if (!matched)
                return false;
        }
    }
    if (!parsed.paths.isEmpty()) {
        const QString path = TextCompare::lowercased(id);
        for (const QString &filter : parsed.paths) {
            if (!path.contains(filter))
                return false;
        }
    }
    return true;
}

QList<SearchIndex::Result> apply(const QList<SearchIndex::Result> &results, const SearchQueryParser::Parsed &parsed,
                                 const QHash<QString, QStringList> &tagsByNoteID)
{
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
