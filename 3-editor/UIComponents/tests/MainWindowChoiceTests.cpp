/*
 * Checks which window MainWindowChoice picks from a list and when showMainWindow runs its fallback
 * callback instead. The list order decides between windows that qualify, and plain frameless
 * windows, dialogs and tool windows do not qualify.
 */
#include "UIComponents/MainWindowChoice.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QWidget>

TEST(MainWindowChoice, ChoosesTheFirstDocumentShapedWindowOnScreen)
{
    QDialog panel;
    QWidget borderless(nullptr, Qt::Window | Qt::FramelessWindowHint);
    QWidget drawnTitle(nullptr, Qt::Window | Qt::FramelessWindowHint);
    drawnTitle.setProperty(MainWindowChoice::drawsTitleBarProperty, true);
    QWidget hidden(nullptr, Qt::Window);
    QWidget titled(nullptr, Qt::Window);
    QWidget tool(nullptr, Qt::Tool);

    EXPECT_FALSE(MainWindowChoice::isDocumentShaped(&panel));
    EXPECT_FALSE(MainWindowChoice::isDocumentShaped(&borderless));
    EXPECT_FALSE(MainWindowChoice::isDocumentShaped(&tool));
    EXPECT_TRUE(MainWindowChoice::isDocumentShaped(&drawnTitle));
    EXPECT_TRUE(MainWindowChoice::isDocumentShaped(&titled));

    panel.show();
    borderless.show();
    tool.show();
    titled.show();
    // The hidden window stands before titled and drawnTitle was never shown, so titled is the one
    // entry that is both document-shaped and visible.
    const QList<QWidget *> windows{&panel, &borderless, &tool, &hidden, &titled, &drawnTitle};
    EXPECT_EQ(MainWindowChoice::onScreen(windows), &titled);
    EXPECT_EQ(MainWindowChoice::miniaturised(windows), nullptr);

    int frontDoors = 0;
    // The panel is visible but a dialog, and the other window is hidden, so the callback has to
    // run.
    MainWindowChoice::showMainWindow({&panel, &hidden}, [&] { ++frontDoors; });
    EXPECT_EQ(frontDoors, 1);
    MainWindowChoice::showMainWindow(windows, [&] { ++frontDoors; });
    EXPECT_EQ(frontDoors, 1);
}

TEST(MainWindowChoice, RestoresAMinimisedWindowWhenNoneIsOnScreen)
{
    QWidget window(nullptr, Qt::Window);
    window.showMinimized();
    // Without a minimised window the checks below would prove nothing, so the test stops here.
    ASSERT_TRUE(window.isMinimized());
    EXPECT_EQ(MainWindowChoice::onScreen({&window}), nullptr);
    EXPECT_EQ(MainWindowChoice::miniaturised({&window}), &window);
    int frontDoors = 0;
    MainWindowChoice::showMainWindow({&window}, [&] { ++frontDoors; });
    EXPECT_EQ(frontDoors, 0);
    EXPECT_FALSE(window.isMinimized());
}
