#pragma once
#include <QPointF>
#include <QWidget>

#include <optional>

class QMouseEvent;

namespace OrvelKit {

// A thin strip along an edge or at a corner of a window that draws its own frame: its cursor
// shows the direction, and a left press hands the resize to the window manager.
class WindowResizeGrip : public QWidget
{
public:
    WindowResizeGrip(Qt::Edges edges, QWidget *parent);
    Qt::Edges edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *) override {}

private:
    Qt::Edges m_edges;
};

// Moves a frameless window by a drag on a part of it that is not a control. The move is handed to
// the window manager only once the pointer has gone past the drag distance with the button down:
// a window manager given the move on a mere click can keep the window following the pointer.
class WindowMoveByDrag
{
public:
    void press(const QMouseEvent *event);
    // True when this move handed the drag to the window manager.
    bool move(QWidget *widget, const QMouseEvent *event);
    void release() { m_pressedAt.reset(); }
    bool pressed() const { return m_pressedAt.has_value(); }

private:
    std::optional<QPointF> m_pressedAt;
};

// Zooms the window to fill the screen, or back to its size before.
void toggleZoom(QWidget *window);

}
