/*
 * Checks that a hover highlight follows its control's geometry, fades as the pointer comes and
 * goes, holds while presenting, and disappears with the control.
 */
#include "InterfaceKit/Settings/HoverHighlight.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QToolButton>

using namespace OrvelKit;

namespace {
// Sends the events straight to the control, so the result does not depend on where the real
// pointer is.
void hover(QWidget *control, bool enter)
{
    if (enter) {
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(control, &event);
    } else {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(control, &event);
    }
}
}

TEST(HoverHighlight, FadesWithHoverAndHoldsWhilePresenting)
{
    QWidget window;
    auto *button = new QToolButton(&window);
    button->setGeometry(20, 10, 40, 30);
    HoverHighlight *highlight = hoverHighlight(button, 6);
    window.show();
    EXPECT_EQ(highlight->geometry(), button->geometry());
    button->move(50, 10);
    EXPECT_EQ(highlight->geometry(), button->geometry());
    EXPECT_EQ(highlight->opacity(), 0);

    hover(button, true);
    EXPECT_TRUE(highlight->isHovering());
    // The fade takes time, so the test polls for up to 1000 ms; the exact comparison also demands
    // that the fade ends on 0.14 itself.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return highlight->opacity() == 0.14; }, 1000));
    hover(button, false);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return highlight->opacity() == 0; }, 1000));

    // Presenting shows it at once and keeps it through hover changes.
    highlight->setPresenting(true);
    EXPECT_EQ(highlight->opacity(), 0.14);
    hover(button, true);
    hover(button, false);
    EXPECT_EQ(highlight->opacity(), 0.14);
    highlight->setPresenting(false);
    // The last hover event was a leave, so ending the presentation has nothing to hold the
    // highlight; it drops to 0 without a wait.
    EXPECT_EQ(highlight->opacity(), 0);

    delete button;
    // No event loop runs here, so objects released with deleteLater would still exist unless their
    // deferred deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<HoverHighlight *>().isEmpty());
}

TEST(HoverHighlight, WaitsForAParentInsteadOfBecomingAWindow)
{
    auto *button = new QToolButton;
    HoverHighlight *highlight = hoverHighlight(button, 6);
    // A widget without a parent counts as a window in Qt, so a highlight made before its control
    // is placed could otherwise appear on the desktop by itself.
    EXPECT_FALSE(highlight->isWindow());
    EXPECT_FALSE(highlight->isVisible());

    // Laid out later: the highlight moves beside its control, under it.
    QWidget window;
    button->setParent(&window);
    button->setGeometry(20, 10, 40, 30);
    window.show();
    EXPECT_EQ(highlight->parentWidget(), &window);
    EXPECT_EQ(highlight->geometry(), button->geometry());
    EXPECT_TRUE(highlight->isVisible());
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_FALSE(dynamic_cast<HoverHighlight *>(top));
}
