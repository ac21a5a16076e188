#pragma once

#include <QPointF>
#include <QRectF>

// Where a suggestion popup goes beside the caret so that it stays inside its pane.
namespace PopupPlacement {
inline constexpr double popupWidth = 260;
inline constexpr double margin = 8;
inline constexpr double gap = 6;

// Caret and pane in one space whose y axis grows upward (a rectangle's y is its bottom edge);
// the answer is an offset from the pane's top-left corner, x to the right and y downward.
QPointF offset(const QRectF &caret, const QRectF &pane, double popupHeight);
} // namespace PopupPlacement
