#pragma once

#include "Platform/TextRange.h"

#include <QList>
#include <QStringView>

#include <iosfwd>

// Lines and paragraphs of a text with Foundation's rules.
//  - Line terminators: LF, CR, CRLF (one terminator), U+0085, U+2028, U+2029.
//  - Paragraph terminators: LF, CR, CRLF, U+0085, U+2029 (not U+2028).
//  - A location between the CR and the LF of a CRLF belongs to the CR's line.
//  - An empty range at the end of the text after a final terminator gives
//    the empty line (length, 0).
// Locations outside 0...length are clamped.
namespace TextLines {

struct LineBounds {
    qsizetype start = 0;       // first unit of the first line
    qsizetype end = 0;         // after the last line's terminator
    qsizetype contentsEnd = 0; // before the last line's terminator

    TextRange range() const { return {start, end - start}; }
    TextRange contentsRange() const { return {start, contentsEnd - start}; }
    friend bool operator==(const LineBounds &, const LineBounds &) = default;
};
void PrintTo(const LineBounds &bounds, std::ostream *os);

bool isLineTerminator(char16_t unit);
bool isParagraphTerminator(char16_t unit);

// The whole line(s) holding the range, terminator included.
TextRange lineRange(QStringView text, qsizetype location);
TextRange lineRange(QStringView text, TextRange range);
TextRange paragraphRange(QStringView text, qsizetype location);
TextRange paragraphRange(QStringView text, TextRange range);

// getLineStart:end:contentsEnd:forRange: / getParagraphStart:...
LineBounds lineBounds(QStringView text, TextRange range);
LineBounds lineBounds(QStringView text, qsizetype location);
LineBounds paragraphBounds(QStringView text, TextRange range);
LineBounds paragraphBounds(QStringView text, qsizetype location);

// The line(s) holding the range without the final terminator.
TextRange lineContentsRange(QStringView text, TextRange range);
TextRange paragraphContentsRange(QStringView text, TextRange range);

// Splitting at "\n" only: a "\r" stays part of its line. "a\nb\n" gives
// "a", "b", "" (like Swift's split(separator:omittingEmptySubsequences: false)).
QList<QStringView> splitOnLineFeedKeepingCR(QStringView text);
// The same lines as ranges into the text, each without its "\n".
QList<TextRange> lineFeedLineRanges(QStringView text);

} // namespace TextLines
