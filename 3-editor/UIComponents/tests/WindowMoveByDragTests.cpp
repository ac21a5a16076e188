/*
 * Feeds hand-made mouse events to WindowMoveByDrag and checks when move reports that it took over
 * the drag. A left press arms it, a move past the drag distance fires it once, and a release,
 * another button or a move with no button held yields nothing.
 */
#include "UIComponents/FramelessWindowParts.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
// Local and global position are the same point, so the distance dragged comes out equal whichever
// of them is read.
QMouseEvent mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    return QMouseEvent(type, at, at, button, buttons, Qt::NoModifier);
}
}

// A click, however it wobbles within the drag distance, never hands the window to the window
// manager; a drag does, once.
TEST(WindowMoveByDrag, MovesOnlyOnceTheButtonIsDraggedPastTheDragDistance)
{
    QWidget window;
    const int distance = QApplication::startDragDistance();
    const QPointF start(40, 10);
    OrvelKit::WindowMoveByDrag drag;

    auto press = mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    drag.press(&press);
    auto wobble = mouse(QEvent::MouseMove, start + QPointF(distance - 1, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(drag.move(&window, &wobble));
    drag.release();
    auto after = mouse(QEvent::MouseMove, start + QPointF(3 * distance, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(drag.move(&window, &after)) << "the click ended";

    drag.press(&press);
    // Both axes reach the distance, so the move is long enough whether the axes are summed or
    // measured as a straight line.
    auto far = mouse(QEvent::MouseMove, start + QPointF(distance, distance), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(drag.move(&window, &far));
    EXPECT_FALSE(drag.move(&window, &far)) << "the move is handed over once";

    auto right = mouse(QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    drag.press(&right);
    auto rightDrag = mouse(QEvent::MouseMove, start + QPointF(3 * distance, 0), Qt::NoButton, Qt::RightButton);
    EXPECT_FALSE(drag.move(&window, &rightDrag));

    drag.press(&press);
    auto released = mouse(QEvent::MouseMove, start + QPointF(3 * distance, 0), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(drag.move(&window, &released)) << "a release the widget never saw";
}
