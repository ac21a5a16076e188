/*
 * Measures the popup downward from the pane's top edge, trying below the caret first, then above
 * it, then as low as the pane allows.
 */
#include "VarneNotes/Vault/PopupPlacement.h"

#include <algorithm>

namespace PopupPlacement {

QPointF offset(const QRectF &caret, const QRectF &pane, double popupHeight)
{
    if (pane.width() <= 0 || pane.height() <= 0)
        return {0, 0};
    const double dx = caret.x() - pane.x();
    const double widest = std::max(pane.width() - popupWidth - margin, 0.0);
    const double x = widest > 0 ? std::clamp(dx, 0.0, widest) : dx;

    const double paneTop = pane.y() + pane.height();
    const double below = paneTop - caret.y() + gap;
    if (below + popupHeight + margin <= pane.height())
        return {x, below};
    // With margin 8, a caret bottom 500 down, 20 high, and a 200 popup give 500 - 200 - 20 - 8 =
    // 272.
    const double above = below - popupHeight - caret.height() - margin - gap;
    if (above >= margin)
        return {x, above};
    return {x, std::max(pane.height() - popupHeight - margin, margin)};
}

} // namespace PopupPlacement
