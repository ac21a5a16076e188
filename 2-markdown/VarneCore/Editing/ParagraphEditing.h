#pragma once

#include "Platform/TextRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Paragraph writing: prose in paragraphs separated by one blank line, a line break inside a
// paragraph written as a hard break (a marker at the end of the line). This is the reading side
// of that model; the key rules built on it are in ParagraphKeys.h.
//
// Lines are the platform's lines (any line terminator; a line's content excludes it). Runs of
// line endings (endingsBefore/After) know only "\n" and "\r\n"; a lone "\r" ends nothing there.
namespace ParagraphEditing {

// One backslash: a hard line break when it ends a line's content.
inline const QString lineBreakMarker = QStringLiteral("\\");

// How Return behaves in paragraph writing.
enum class Rule {
    prose, // Return starts a new paragraph
    verse, // Return inside a prose line inserts a hard line break
};

struct LineContent {
    TextRange range; // the content, without the terminator
    QString text;
    bool operator==(const LineContent &) const = default;
};

struct EndingsBefore {
    qsizetype count = 0;
    qsizetype start = 0; // where the first of the endings begins
    bool operator==(const EndingsBefore &) const = default;
};

struct EndingsAfter {
    qsizetype count = 0;
    qsizetype end = 0; // after the last of the endings
    bool operator==(const EndingsAfter &) const = default;
};

// The line holding `location` (clamped into the text).
LineContent lineContent(qsizetype location, QStringView text);

// The line endings directly before `location` (clamped to the text's length).
EndingsBefore endingsBefore(qsizetype location, QStringView text);
// The line endings starting at `location` (a negative one counts as 0).
EndingsAfter endingsAfter(qsizetype location, QStringView text);

// The hard-break marker whose end is `location` (a line's content end): an unescaped backslash,
// or two or more spaces that follow something on their line. None at 0 or beyond the text.
std::optional<TextRange> breakMarker(qsizetype endingAt, QStringView text);

// Whether the line holding the location ends in a hard break that a non-blank line follows.
bool endsInLineBreak(qsizetype location, QStringView text);

// The text without its backslash break markers (trailing-space markers stay).
QString withoutBreakMarkers(const QString &text);

bool isBlank(QStringView line);
// A line of running text: not code, a heading, quote, table row, fence, footnote or definition,
// scene break, list item, heading underline or a line of attachments.
bool isProseLine(QStringView line);
bool isSceneBreak(QStringView line);

// Whether paragraph editing applies at the location: not in code, math, front matter, tables,
// lists, quotes or definition lists.
bool writesParagraphs(qsizetype location, const QString &text);

// Shared with the key rules.

// The line ending to write near a position: that of the first "\n" ahead, else of the last one
// behind; "\n" when the text has none.
QString newline(QStringView text, qsizetype near);
// The content of the line after the line(s) covering the range; "" when they end the text.
QString neighbourAfter(TextRange range, QStringView text);
// The contents of the lines above the line holding the location, top down.
QList<QString> linesBefore(qsizetype location, QStringView text);
bool isHeading(QStringView line);
bool isTableDivider(QStringView line);
bool isFence(QStringView line);
// Inside a fenced block or on its fence lines, inside front matter, or inside a "$$" block.
bool isProtected(qsizetype location, QStringView text);
// Whether a position below `above` (the lines above it, the first the text's first) still lies
// in the front matter the text opens.
bool inFrontMatter(const QList<QString> &above, QStringView text);
// Whether the location lies in front matter, also one still being typed (an opening "---" or
// "+++" with no blank line after it).
bool isInFrontMatter(qsizetype location, QStringView text);

} // namespace ParagraphEditing
