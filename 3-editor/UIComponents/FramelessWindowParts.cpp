/*
 * Lets a window without a native frame be resized, moved and zoomed by handing the work to the
 * window system. The grip starts a resize straight from the press, while the move helper remembers
 * the press point and waits for a drag, so its owner has to forward mouse events to it.
 */
#include "UIComponents/FramelessWindowParts.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

namespace OrvelKit {

WindowResizeGrip::WindowResizeGrip(Qt::Edges edges, QWidget *parent) : QWidget(parent), m_edges(edges)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges == Qt::LeftEdge || edges == Qt::RightEdge)
        setCursor(Qt::SizeHorCursor);
    else
        setCursor(Qt::SizeVerCursor);
}

void WindowResizeGrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && window()->windowHandle())
        window()->windowHandle()->startSystemResize(m_edges);
    else
        QWidget::mousePressEvent(event);
}

void WindowMoveByDrag::press(const QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressedAt = event->globalPosition();
    else
        m_pressedAt.reset();
}

bool WindowMoveByDrag::move(QWidget *widget, const QMouseEvent *event)
{
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton)) {
        m_pressedAt.reset();
        return false;
    }
    // Manhattan length adds both axes: with a start distance of 10, 6 across and 4 down is enough.
    if ((event->globalPosition() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return false;
    // Cleared before the hand-over, so further moves of the same press return false.
    m_pressedAt.reset();
    if (QWindow *handle = widget->window()->windowHandle())
        handle->startSystemMove();
    return true;
}

void toggleZoom(QWidget *window)
{
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

}
