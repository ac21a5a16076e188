#pragma once

#include "Platform/TextRange.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

// The tinted, rounded boxes behind inline code and highlights: one padded box per line fragment,
// spanning only the run's visible glyphs, sized from the font's ascender and descender rather than
// from the line height, so every line's box has the same height whatever the line spacing.
namespace VarneInlineDecoration {
inline constexpr double horizontalPadding = 3;
inline constexpr double verticalPadding = 1;
inline constexpr double cornerRadius = 4;
inline constexpr double codeAlpha = 0.25;
inline constexpr double highlightAlpha = 0.22;
inline constexpr double tagAlpha = 0.1;
inline constexpr double selectionAlpha = 0.28;

// The padded box around a glyph span on one baseline; absent when the span has no width.
// `descender` is negative or zero.
std::optional<QRectF> box(double glyphMinX, double glyphMaxX, double baselineY, double ascender, double descender);
}

// What the boxes need to know of a laid-out text. Glyphs are indexed like characters (one glyph
// per UTF-16 unit); coordinates are the text container's, y growing downwards.
class InlineBoxGeometry
{
public:
    struct Line {
        QRectF lineRect;
        QRectF usedRect;
        TextRange glyphs; // the line's glyphs, its paragraph's line end included on the last line
    };

    virtual ~InlineBoxGeometry() = default;
    // 0 when there is no text.
    virtual qsizetype glyphCount() const = 0;
    virtual bool hasTextContainer() const = 0;
    // The line fragments that hold any of `glyphs`, in order.
    virtual QList<Line> linesForGlyphs(TextRange glyphs) const = 0;
    // A glyph that takes no room and is not drawn (a hidden marker).
    virtual bool isNullGlyph(qsizetype glyph) const = 0;
    // A control glyph (line end, tab, layout anchor) or a stretchable space.
    virtual bool isControlOrElastic(qsizetype glyph) const = 0;
    // The glyph's position relative to its line rect's origin; y is the baseline.
    virtual QPointF location(qsizetype glyph) const = 0;
    virtual QRectF boundingRect(TextRange glyphs) const = 0;
};

// The boxes of one character run, one at most per line fragment, in line order; empty when there
// is no text or container, or the run is empty or reaches past the end of the text.
QList<QRectF> varneInlineBackgroundBoxes(const InlineBoxGeometry &layout, TextRange run, double ascender,
                                         double descender);
