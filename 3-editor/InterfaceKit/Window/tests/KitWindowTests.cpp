/*
 * Checks how a KitWindow's style mask and toolbar decide its buttons, the height of its title bar
 * and the place of its content. The geometry is read straight after each change, with no turn of
 * the event loop, so the window has to lay itself out within the call.
 */
#include "InterfaceKit/Window/KitWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>

using namespace OrvelKit;

TEST(KitWindow, StyleDecidesButtonsAndWhereTheContentLies)
{
    KitWindow window(KitWindow::titled | KitWindow::closable);
    window.resize(400, 300);
    window.show(); // hidden widgets take their resize events only when shown
    EXPECT_TRUE(window.standardWindowButton(WindowButtonKind::close)->isEnabled());
    EXPECT_FALSE(window.standardWindowButton(WindowButtonKind::miniaturize)->isEnabled());
    EXPECT_FALSE(window.standardWindowButton(WindowButtonKind::zoom)->isEnabled()); // not resizable
    // The 28-point title bar leaves 300 - 28 = 272 points for the content.
    EXPECT_EQ(window.contentView()->geometry(), QRect(0, 28, 400, 272));

    window.setStyleMask(window.styleMask() | KitWindow::fullSizeContentView);
    EXPECT_EQ(window.contentView()->geometry(), QRect(0, 0, 400, 300));
    EXPECT_EQ(window.titlebarContainer()->geometry(), QRect(0, 0, 400, 28));

    window.setStyleMask(KitWindow::closable); // no title bar, no buttons
    EXPECT_FALSE(window.standardWindowButton(WindowButtonKind::close));
    EXPECT_EQ(window.contentView()->geometry(), QRect(0, 0, 400, 300));
}

TEST(KitWindow, AToolbarMakesTheBarUnifiedAndCanBeHidden)
{
    KitWindow window;
    window.resize(400, 300);
    window.show();
    QAction *item = window.toggleToolbarItem();
    EXPECT_FALSE(window.validateMenuItem(item)); // nothing to hide yet
    window.setToolbar(new QToolBar);
    EXPECT_TRUE(window.validateMenuItem(item));
    // The buttons' centre is expected at half of this, 26; the 1 added below makes up for
    // QRect::center() rounding down on even heights.
    EXPECT_EQ(window.titlebarContainer()->height(), 52);
    EXPECT_EQ(window.contentView()->y(), 52);
    // The buttons sit centred in the taller bar.
    EXPECT_EQ(window.standardWindowButton(WindowButtonKind::zoom)->geometry().center().y() + 1, 26);

    // Hiding the toolbar takes the bar from 52 back to 28, and the item then names the opposite
    // action.
    item->trigger();
    EXPECT_FALSE(window.isToolbarShown());
    EXPECT_EQ(window.titlebarContainer()->height(), 28);
    EXPECT_EQ(item->text(), u"Show Toolbar"_qs);
}
