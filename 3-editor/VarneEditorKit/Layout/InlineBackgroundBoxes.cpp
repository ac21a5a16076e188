/*
 * Turns a run of glyphs into padded background rectangles, at most one for each line the run
 * touches. On each line the run is clipped, narrowed to its visible glyphs and relieved of
 * trailing space, then measured from glyph positions, or from the bounding box when those do not
 * increase.
 */
#include "VarneEditorKit/Layout/InlineBackgroundBoxes.h"

#include <algorithm>

namespace VarneInlineDecoration {
std::optional<QRectF> box(double glyphMinX, double glyphMaxX, double baselineY, double ascender, double descender)
{
    // Written as a negation so that a NaN width also gives no box.
    if (!(glyphMaxX - glyphMinX > 0))
        return std::nullopt;
    // The descender is negative below the baseline: ascender 12 and descender -4 give a height of
    // 16 before padding.
    return QRectF(glyphMinX - horizontalPadding, baselineY - ascender - verticalPadding,
                  (glyphMaxX - glyphMinX) + 2 * horizontalPadding, (ascender - descender) + 2 * verticalPadding);
}
}

QList<QRectF> varneInlineBackgroundBoxes(const InlineBoxGeometry &layout, TextRange run, double ascender,
                                         double descender)
{
    using namespace VarneInlineDecoration;
    QList<QRectF> boxes;
    const qsizetype count = layout.glyphCount();
    // A run reaching past the glyphs gives no boxes at all; it is not clipped.
    if (count == 0 || run.length <= 0 || run.location < 0 || run.end() > count || !layout.hasTextContainer())
        return boxes;

    for (const InlineBoxGeometry::Line &line : layout.linesForGlyphs(run)) {
        const std::optional<TextRange> overlap = run.intersection(line.glyphs);
        if (!overlap || overlap->length == 0)
            continue;
        qsizetype first = -1;
        qsizetype last = -1;
        // Null glyphs are skipped at both ends; those in between do not split the box.
        for (qsizetype g = overlap->location; g < overlap->end(); ++g) {
            if (layout.isNullGlyph(g))
                continue;
            if (first < 0)
                first = g;
            last = g;
        }
        if (first < 0)
            continue;
        qsizetype end = last + 1;
        const qsizetype lineEnd = line.glyphs.end();
        // Leave out a wrapped line's trailing space and line end, but keep the first glyph.
        if (end == lineEnd) {
            // With first 5, a space at 7 and lineEnd 8, `end` drops to 7, so the box stops where
            // the space begins.
            while (end > first + 1 && layout.isControlOrElastic(end - 1))
                --end;
        }
        const QPointF firstLocation = layout.location(first);
        const double baseline = line.lineRect.top() + firstLocation.y();
        const double startX = line.lineRect.left() + firstLocation.x();
        // At the line's end no glyph follows to give a position, so the used rectangle's edge
        // serves.
        const double endX = end < lineEnd ? line.lineRect.left() + layout.location(end).x() : line.usedRect.right();
        if (startX < endX) {
            boxes.append(QRectF(startX - horizontalPadding, baseline - ascender - verticalPadding,
                                (endX - startX) + 2 * horizontalPadding, (ascender - descender) + 2 * verticalPadding));
            continue;
        }
        // Positions that do not increase (right-to-left text): the glyphs' bounding box.
        const QRectF bounds = layout.boundingRect({first, last + 1 - first});
        if (!(bounds.width() > 0))
            continue;
        if (const std::optional<QRectF> b = box(bounds.left(), bounds.right(), baseline, ascender, descender))
            boxes.append(*b);
    }
    return boxes;
}
