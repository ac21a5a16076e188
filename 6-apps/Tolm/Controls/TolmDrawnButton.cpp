/*
 * Leaves the button's drawing to a function its owner supplies, which gets the button itself and
 * so can follow its hovered and pressed state; entering and leaving flip the hover flag and
 * schedule a repaint.
 */
#include "Tolm/Controls/TolmDrawnButton.h"

#include <QPainter>

TolmDrawnButton::TolmDrawnButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void TolmDrawnButton::setPainter(Painter painter)
{
    m_painter = std::move(painter);
    update();
}

void TolmDrawnButton::setFixedHint(QSize size)
{
    m_hint = size;
    setFixedSize(size);
    updateGeometry();
}

void TolmDrawnButton::paintEvent(QPaintEvent *)
{
    // Until a painter is set the button draws nothing, yet it still takes clicks.
    if (!m_painter)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_painter(p, QRectF(rect()), *this);
}

void TolmDrawnButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
    emit hoverEntered();
}

void TolmDrawnButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}
