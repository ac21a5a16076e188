#pragma once

#include "VarneCore/Editing/InlineFormattingState.h"

#include <QColor>
#include <QRectF>

class QPainter;

// The shared look of a formatting button: a tinted rounded backing on hover and press, dimmed
// when disabled.
struct FormattingButtonStyle {
    QColor tint;

    static constexpr double cornerRadius = 4;
    static constexpr double disabledOpacity = 0.45;

    // The backing's opacity: nothing when disabled; a press shows whether or not the pointer is
    // over the button.
    static double backingOpacity(bool enabled, bool pressed, bool hovering);
    void paintBacking(QPainter &painter, const QRectF &rect, bool enabled, bool pressed, bool hovering) const;
};

// The on, off or mixed state of a format drawn around a button: on is a faint chip with a
// stronger outline, mixed a short bar under the symbol, off nothing. A transparent tint draws
// nothing (the state is still reported to accessibility by the button).
namespace FormattingPresenceMark {

// The chip behind the button's content.
void paintBehind(QPainter &painter, const QRectF &rect, FormattingPresence presence, const QColor &tint);
// The outline and the mixed bar over it.
void paintOver(QPainter &painter, const QRectF &rect, FormattingPresence presence, const QColor &tint);
// The mixed bar: 8 × 2 points, 1 point above the bottom edge, centred.
QRectF mixedBar(const QRectF &rect);

} // namespace FormattingPresenceMark
