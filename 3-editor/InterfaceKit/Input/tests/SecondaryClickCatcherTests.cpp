/*
 * Checks the click catcher on a real button inside a covered holder. A table of simulated clicks
 * tells which ones press the button and which run the action. Then the action is replaced, a
 * button is added late, and context menu events are sent directly. The counters carry over between
 * these steps.
 */
#include "InterfaceKit/Input/SecondaryClickCatcher.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>

using namespace OrvelKit;

TEST(SecondaryClickCatcher, SecondaryClicksRunTheActionPlainClicksPress)
{
    QWidget window;
    auto *holder = new QWidget(&window);
    auto *layout = new QHBoxLayout(holder);
    auto *button = new QPushButton(QStringLiteral("Swatch"));
    layout->addWidget(button);
    holder->resize(120, 50);
    window.show();
    int presses = 0, first = 0, second = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++presses; });
    onSecondaryClick(holder, [&] { ++first; });

    // Each case expects exactly one of the two counts to be 1.
    const struct {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        int presses, actions;
    } cases[] = {{Qt::LeftButton, {}, 1, 0},
                 {Qt::RightButton, {}, 0, 1},
                 {Qt::LeftButton, Qt::ControlModifier, 0, 1},
                 {Qt::MiddleButton, {}, 0, 1},
                 {Qt::BackButton, {}, 0, 1}};
    for (const auto &c : cases) {
        presses = first = 0;
        QTest::mouseClick(button, c.button, c.modifiers);
        EXPECT_EQ(presses, c.presses) << int(c.button);
        EXPECT_EQ(first, c.actions) << int(c.button);
        // A caught press never reaches the button, so it must not look held down afterwards.
        EXPECT_FALSE(button->isDown());
    }

    // A newer action replaces the old one; a child added later is covered too.
    onSecondaryClick(holder, [&] { ++second; });
    // Cleared so that a later 0 proves the old action no longer runs.
    first = 0;
    auto *late = new QPushButton(QStringLiteral("Late"));
    // The layout makes the button a child of the holder, and that is how the catcher learns of it.
    layout->addWidget(late);
    QTest::mouseClick(late, Qt::RightButton);
    QTest::mouseClick(button, Qt::RightButton);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);

    // The menu key runs it as well; a mouse context menu was answered by its press alone.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(button, &key);
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(button, &mouse);
    // Two clicks and the keyboard menu make 3; the mouse menu adds nothing.
    EXPECT_EQ(second, 3);
}
