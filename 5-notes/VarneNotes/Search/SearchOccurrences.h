#pragma once

#include "Platform/TextRange.h"
#include "VarneNotes/Search/SnippetMarkup.h"

#include <QList>
#include <QString>

#include <iosfwd>

// Where the words of a search query occur in one note's text (UTF-16 ranges of the text): letter
// case and accents ignored, at word starts, outside pictures; and one excerpt per match for a
// list of matches.
namespace SearchOccurrences {

struct Occurrence {
    qsizetype id = 0;         // place in the list, from 0
    qsizetype lineNumber = 1; // from 1
    QString line;             // the excerpt of the match's line
    TextRange matchInLine;    // UTF-16 range in `line`
    bool operator==(const Occurrence &) const = default;
};

QList<TextRange> matchRanges(QStringView query, const QString &text, qsizetype limit = 1000);
QList<Occurrence> scan(QStringView query, const QString &text, qsizetype limit = 500);
// The excerpt with the match strongly emphasised (plain when the range does not fit).
SnippetMarkup::Attributed attributed(const Occurrence &occurrence);

} // namespace SearchOccurrences

namespace SearchMatchCount {
qsizetype count(QStringView query, const QString &text);
}

void PrintTo(const SearchOccurrences::Occurrence &occurrence, std::ostream *os);
