/*
 * Paints the translucent shapes around a button's symbol: a backing for hover and press, and the
 * marks for a format's presence. paintBehind() belongs before the symbol and paintOver() after it.
 * Each function that draws saves and restores the painter, so the caller's pen, brush and hints
 * survive.
 */
#include "VarneEditorKit/Formatting/FormattingButtonStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QColor withOpacity(QColor colour, double opacity)
{
    // Multiplies rather than replaces the alpha, so a translucent tint stays so: 0.5 at an opacity
    // of 0.24 gives 0.12.
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

} // namespace

// The order of the tests is the precedence: disabled beats pressed, and pressed beats hovering.
double FormattingButtonStyle::backingOpacity(bool enabled, bool pressed, bool hovering)
{
    if (!enabled)
        return 0;
    if (pressed)
        return 0.24;
    return hovering ? 0.14 : 0;
}

void FormattingButtonStyle::paintBacking(QPainter &painter, const QRectF &rect, bool enabled, bool pressed,
                                         bool hovering) const
{
    const double opacity = backingOpacity(enabled, pressed, hovering);
    if (opacity <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tint, opacity));
    painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    painter.restore();
}

namespace FormattingPresenceMark {

void paintBehind(QPainter &painter, const QRectF &rect, FormattingPresence presence, const QColor &tint)
{
    if (presence != FormattingPresence::on)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tint, 0.12));
    painter.drawRoundedRect(rect, FormattingButtonStyle::cornerRadius, FormattingButtonStyle::cornerRadius);
    painter.restore();
}

QRectF mixedBar(const QRectF &rect)
{
    // Centred, with a gap of 1 below: in a 26 by 24 rectangle the bar starts at x 9, y 21 and ends
    // at x 17, y 23.
    return {rect.center().x() - 4, rect.bottom() - 1 - 2, 8, 2};
}

void paintOver(QPainter &painter, const QRectF &rect, FormattingPresence presence, const QColor &tint)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (presence == FormattingPresence::on) {
        // Stroked inside the shape: inset by half the line width.
        QPen pen(withOpacity(tint, 0.65), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The radius shrinks with the inset, so the stroke's outer edge follows the corners of the
        // chip behind it.
        const double r = FormattingButtonStyle::cornerRadius - 0.5;
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    } else if (presence == FormattingPresence::mixed) {
        painter.fillRect(mixedBar(rect), tint);
    }
    painter.restore();
}

} // namespace FormattingPresenceMark
