#pragma once
#include <QWidget>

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

// Zooms the window to fill the screen, or back to its size before.
void toggleZoom(QWidget *window);

}
