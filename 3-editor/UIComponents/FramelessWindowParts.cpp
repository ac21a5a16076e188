#include "UIComponents/FramelessWindowParts.h"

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

void toggleZoom(QWidget *window)
{
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

}
