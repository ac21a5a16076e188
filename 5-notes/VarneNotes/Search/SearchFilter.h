#pragma once

#include "VarneNotes/Search/SearchIndex.h"
#include "VarneNotes/Search/SearchQueryParser.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The tag and path filters of a parsed query, applied to a list of results (the full-text index
// applies the same rules inside its query); and note titles as wiki links.
namespace SearchFilter {

bool hasFilters(const SearchQueryParser::Parsed &parsed);
// Whether every required tag is one of the note's tags or a parent of one ("work" matches
// "work/q3"), folded as the word search folds its words (SearchFolding::fold).
bool hasTags(const QStringList &noteTags, const QStringList &required);
// Whether every filter path is a substring of the note id, folded alike.
bool holdsPaths(const QString &id, const QStringList &paths);
// Both of the parsed query's filters.
bool passes(const QString &id, const QStringList &tags, const SearchQueryParser::Parsed &parsed);
// The results that pass, in their order; an id missing from the map has no tags.
QList<SearchIndex::Result> apply(const QList<SearchIndex::Result> &results, const SearchQueryParser::Parsed &parsed,
                                 const QHash<QString, QStringList> &tagsByNoteID);
// "[[title]]" lines, without a line feed after the last.
QString links(const QStringList &titles);

} // namespace SearchFilter
