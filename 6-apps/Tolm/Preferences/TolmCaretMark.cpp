/*
 * Draws a small sample of a caret. The weight becomes a thickness, markRect turns shape and
 * thickness into a rectangle at the origin, and frameSize and paint both start from that
 * rectangle, so layout and drawing agree.
 */
#include "Tolm/Preferences/TolmCaretMark.h"

#include <algorithm>

namespace TolmCaretMark {

double weightWidth(EditorCaretStyle::Weight weight)
{
    switch (weight) {
    case EditorCaretStyle::Weight::thin: return 1;
    case EditorCaretStyle::Weight::regular: return 2;
    case EditorCaretStyle::Weight::thick: break;
    }
    return 3;
}

QSizeF frameSize(const TolmCaret &caret, double height)
{
    const QRectF mark = markRect(caret, height);
    // The height is the full one, not the mark's, so an underline keeps its place at the bottom.
    return {mark.width(), height};
}

QRectF markRect(const TolmCaret &caret, double height)
{
    const double w = weightWidth(caret.weight);
    switch (caret.shape) {
    case EditorCaretStyle::Shape::block: return {0, 0, height * 0.55, height};
    case EditorCaretStyle::Shape::underline: {
        // Thin is raised from 1 to 1.5. At height 20 a thick underline is 12 by 3 with its top at
        // 17.
        const double thickness = std::max(w, 1.5);
        return {0, height - thickness, height * 0.6, thickness};
    }
    case EditorCaretStyle::Shape::bar: break;
    }
    return {0, 0, std::max(w, 1.0), height};
}

void paint(QPainter &painter, const QPointF &topLeft, const TolmCaret &caret, const QColor &colour, double height)
{
    painter.fillRect(markRect(caret, height).translated(topLeft), colour);
}

} // namespace TolmCaretMark
