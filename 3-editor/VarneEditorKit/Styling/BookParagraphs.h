#pragma once

#include "Platform/TextRange.h"

#include <QFont>
#include <QString>
#include <QStringView>

class AttributeStore;
struct ParagraphStyle;

// Book-style prose in the Write mode: a paragraph that follows a prose paragraph gets a first-line
// indent, the empty line between two paragraphs shrinks to a sliver, and a scene break is centred
// with a line of space around it. Only paragraph styles change; it runs after the Markdown styling
// pass and before the block typography, over the restyled range widened by `reach`.
namespace BookParagraphs {

// Height of a collapsed blank paragraph.
inline constexpr double blankHeight = 4;

// Adjusts the paragraph styles of every paragraph the scope touches. `pitch` is the space put
// above and below a scene break (the body font's line height plus the base line spacing).
void apply(AttributeStore &storage, const QString &source, TextRange scope, const QFont &body,
           bool indentFirst, double pitch);

// The first-line indent of a paragraph that starts at `location`.
double indent(qsizetype location, QStringView text, const QFont &body, bool indentFirst = false);

// The range to restyle around `range` so that indents and collapsed blank lines stay right: back
// over the blank paragraphs before it, forward through the blank ones after it and the paragraph
// that follows them.
TextRange reach(TextRange range, QStringView text);

// Gives each blank paragraph in the range `style`, so lines collapsed earlier start afresh.
void resetBlankLines(TextRange range, QStringView source, AttributeStore &storage, const ParagraphStyle &style);

// Only spaces, tabs, CR and LF (the empty text too).
bool isBlank(QStringView text);
// Three or more of the same "*", "_" or "#", spaces and tabs aside.
bool isSceneBreak(QStringView text);
// Whether the blank paragraph at `range` keeps a full line: after a hard line break, or inside a
// run of three or more blank lines.
bool holdsALine(TextRange range, QStringView text);

} // namespace BookParagraphs
