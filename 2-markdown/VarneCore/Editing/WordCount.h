#pragma once

#include "Platform/TextRange.h"

#include <QString>
#include <QStringView>

// The one word count of the system: words are runs of text between spaces and line breaks that
// hold at least one word character; runs of punctuation and the number of an ordered-list item
// at the start of a line are not words.
namespace WordCount {

// Never fails; the empty text has 0 words.
qsizetype count(QStringView text);
// The words of `range` counted alone (0 for a negative location, an empty range or one that
// ends past the text).
qsizetype count(QStringView text, TextRange range);

// "1 word", else the count with the locale's digit grouping and " words".
QString label(qsizetype count);

// The count formatted as the status bar shows counts: a whole number grouped by the user's
// locale (QLocale's default, which tests may pin).
QString formattedNumber(qsizetype number);

} // namespace WordCount
