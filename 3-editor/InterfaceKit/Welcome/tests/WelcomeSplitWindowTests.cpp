/*
 * Checks the column arithmetic, the change signals and the finished welcome window. The first
 * tests feed plain numbers to the layout object without any widgets. The window test then builds
 * hosts, split view and window in that order, shows the window and reads the measured frames back
 * from the layout object. The last two cover a split view outside any window and the choice
 * between an animation and none.
 */
#include "InterfaceKit/Welcome/WelcomeSplitWindow.h"

#include "Platform/UserDefaults.h"
#include "Themes/AccessibilitySettings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QToolBar>

using namespace OrvelKit;

TEST(WelcomeSplitWindow, CardWidthAndFirstEstimates)
{
    // The content starts at 8 plus the card's width: with no card that is 8, which leaves 800 - 8
    // = 792. In a window 12 high the card's height would be 12 - 16 = -4 and is held at 0, while
    // the content keeps the full 12.
    const struct {
        double width, height, column;
        QRectF sidebar, content;
    } cases[] = {
        {800, 500, 280, {8, 8, 264, 484}, {272, 0, 528, 500}},
        {800, 500, 16, {8, 8, 0, 484}, {8, 0, 792, 500}},  // a column of 16 leaves no card
        {800, 500, 10, {8, 8, 0, 484}, {8, 0, 792, 500}},  // nor does a narrower one
        {200, 12, 280, {8, 8, 264, 0}, {272, 0, 0, 12}},   // never a negative size
        {0, 0, 0, {8, 8, 0, 0}, {8, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        const WelcomeWindowLayout layout(QSizeF(c.width, c.height), c.column);
        EXPECT_EQ(layout.sidebarFrame(), c.sidebar) << c.width << "x" << c.height << " column " << c.column;
        EXPECT_EQ(layout.contentFrame(), c.content) << c.width << "x" << c.height << " column " << c.column;
        EXPECT_EQ(layout.windowSize(), QSizeF(c.width, c.height));
    }
    EXPECT_EQ(WelcomeSplitWindow::cardWidth(280), 264);
    EXPECT_EQ(WelcomeSplitWindow::cardWidth(16), 0);
    // -5 - 16 = -21 is raised to 0.
    EXPECT_EQ(WelcomeSplitWindow::cardWidth(-5), 0);
}

TEST(WelcomeSplitWindow, UpdatesWriteOnlyWhatChangesAndIgnoreEmptyMeasurements)
{
    WelcomeWindowLayout layout(QSizeF(800, 500), 280);
    QSignalSpy sidebar(&layout, &WelcomeWindowLayout::sidebarFrameChanged);
    QSignalSpy content(&layout, &WelcomeWindowLayout::contentFrameChanged);
    QSignalSpy size(&layout, &WelcomeWindowLayout::windowSizeChanged);

    // These are the constructor's own estimates for 800 x 500, so nothing differs and no signal
    // fires.
    layout.update(QRectF(8, 8, 264, 484), QRectF(272, 0, 528, 500), QSizeF(800, 500));
    EXPECT_EQ(sidebar.count() + content.count() + size.count(), 0);

    // The window grows by 100 and the sidebar's height follows, 600 - 16 = 584. The content frame
    // is passed unchanged, which shows that each value is compared by itself.
    layout.update(QRectF(8, 8, 264, 584), QRectF(272, 0, 528, 500), QSizeF(800, 600));
    EXPECT_EQ(sidebar.count(), 1);
    EXPECT_EQ(content.count(), 0);
    EXPECT_EQ(size.count(), 1);

    // A rectangle is empty when either side is 0, even if it has a position. Each one is passed
    // once as the sidebar and once as the content, and neither its valid partner nor the 10 x 10
    // size may get through.
    for (const QRectF &empty : {QRectF(), QRectF(1, 1, 0, 40), QRectF(1, 1, 40, 0)}) {
        layout.update(empty, QRectF(0, 0, 10, 10), QSizeF(10, 10));
        layout.update(QRectF(0, 0, 10, 10), empty, QSizeF(10, 10));
    }
    EXPECT_EQ(layout.sidebarFrame(), QRectF(8, 8, 264, 584));
    EXPECT_EQ(layout.windowSize(), QSizeF(800, 600));
    // Still the one signal from the change of height above.
    EXPECT_EQ(sidebar.count(), 1);
}

TEST(WelcomeSplitWindow, PaddingPlacesARectangleInAColumnNeverBelowZero)
{
    const WelcomeWindowLayout layout(QSizeF(800, 500), 280); // sidebar (8, 8, 264, 484), content (272, 0, 528, 500)
    EXPECT_EQ(layout.padding(QRectF(20, 30, 200, 100), WelcomeWindowLayout::Column::sidebar),
              (EdgeInsets{22, 12, 362, 52}));
    // Leading is 300 - 272 = 28, bottom 500 - 100 = 400 and trailing 800 - 700 = 100.
    EXPECT_EQ(layout.padding(QRectF(300, 40, 400, 60), WelcomeWindowLayout::Column::content),
              (EdgeInsets{40, 28, 400, 100}));
    // Reaching past the column's edges on every side.
    EXPECT_EQ(layout.padding(QRectF(0, 0, 900, 600), WelcomeWindowLayout::Column::content), EdgeInsets{});
    // The right edge at 15 lies past the frame's 12, so trailing is 0 instead of -3; the bottom
    // keeps 20 - 15 = 5.
    EXPECT_EQ(WelcomeWindowLayout::padding(QRectF(5, 5, 10, 10), QRectF(0, 0, 12, 20)), (EdgeInsets{5, 5, 5, 0}));
}

TEST(WelcomeSplitWindow, WindowKeepsItsToolbarAndMeasuresItsColumns)
{
    // Declared before the window, the layout object is destroyed after it, so it is there for each
    // measurement the split view makes.
    WelcomeWindowLayout layout(QSizeF(600, 400), 280); // an estimate for another size
    auto *sidebar = WelcomeSplitWindow::hosting(new QWidget);
    auto *content = WelcomeSplitWindow::hosting(new QWidget);
    auto *controller = new WelcomeSplitViewController(sidebar, content, 280, &layout);

    // Columns: a fixed sidebar card and a content column; neither collapses.
    const WelcomeSplitViewItem &side = controller->sidebarItem();
    EXPECT_EQ(side.viewController, sidebar);
    // The column of 280 less 8 on each side; the same figure as maximum leaves the card no room to
    // stretch.
    EXPECT_EQ(side.minimumThickness, 264);
    EXPECT_EQ(side.maximumThickness, 264);
    EXPECT_EQ(side.holdingPriority, 750);
    EXPECT_TRUE(side.allowsFullHeightLayout);
    EXPECT_FALSE(side.canCollapse || controller->contentItem().canCollapse || controller->canCollapse(content));
    EXPECT_EQ(side.titlebarSeparatorStyle, TitlebarSeparatorStyle::none);
    EXPECT_EQ(controller->contentItem().titlebarSeparatorStyle, TitlebarSeparatorStyle::none);
    EXPECT_TRUE(controller->effectiveDividerRect().isNull());

    std::unique_ptr<WelcomeWindow> window(WelcomeSplitWindow::makeWindow(u"Welcome"_qs, QSizeF(800, 500), controller));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), u"Welcome"_qs);
    EXPECT_EQ(window->styleMask(), WelcomeSplitWindow::styleMask);
    EXPECT_FALSE(window->styleMask() & KitWindow::resizable);
    EXPECT_FALSE(window->isTitleVisible());
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_EQ(window->titlebarSeparatorStyle(), TitlebarSeparatorStyle::none);
    EXPECT_TRUE(window->isMovableByWindowBackground());
    EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(window->contentView(), controller);
    EXPECT_EQ(window->size(), QSize(800, 500));
    // setFixedSize shows from outside as equal minimum and maximum sizes.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());

    QToolBar *toolbar = window->toolbar();
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar->objectName(), u"WelcomeWindowToolbar"_qs);
    EXPECT_TRUE(toolbar->actions().isEmpty());
    EXPECT_EQ(toolbar->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);

    // The toolbar cannot be hidden, and the menu item says so.
    QAction *toggle = window->toggleToolbarItem();
    EXPECT_FALSE(window->validateMenuItem(toggle));
    // The menu action and a direct call are both tried, and neither may hide the toolbar.
    toggle->trigger();
    window->toggleToolbarShown();
    EXPECT_TRUE(window->isToolbarShown());
    QAction other;
    // An action without the "kitAction" property gets KitWindow's own answer.
    EXPECT_TRUE(window->validateMenuItem(&other));

    // On screen the measured frames replace the estimate; a pass with nothing changed is quiet.
    window->show();
    EXPECT_EQ(window->focusWidget(), content); // the first responder
    // The estimate for 600 x 400 gave a sidebar 384 high and a content column 328 wide, so these
    // figures can only come from measuring.
    EXPECT_EQ(layout.sidebarFrame(), QRectF(8, 8, 264, 484));
    EXPECT_EQ(layout.contentFrame(), QRectF(272, 0, 528, 500));
    EXPECT_EQ(layout.windowSize(), QSizeF(800, 500));
    QSignalSpy changes(&layout, &WelcomeWindowLayout::contentFrameChanged);
    // No geometry has changed since the last pass, so update() finds equal frames and emits
    // nothing.
    controller->measureColumns();
    EXPECT_EQ(changes.count(), 0);
}

TEST(WelcomeSplitWindow, MeasuringOutsideAWindowDoesNothing)
{
    WelcomeWindowLayout layout(QSizeF(600, 400), 280);
    // This split view is its own top-level widget, so window() gives no KitWindow and
    // measureColumns returns before it reaches the layout object.
    WelcomeSplitViewController controller(new QWidget, new QWidget, 280, &layout);
    controller.resize(800, 500);
    controller.measureColumns();
    EXPECT_EQ(layout.windowSize(), QSizeF(600, 400));
}

TEST(WelcomeSplitWindow, MotionSafeChangesAtOnceUnderReducedMotion)
{
    UserDefaults &defaults = UserDefaults::standard();
    std::optional<Animation> used;
    for (bool reduce : {false, true}) {
        defaults.setValue(AccessibilitySettings::reduceMotionKey, reduce);
        // The callback runs before the call returns, so `used` already holds this pass's answer
        // when it is compared.
        withWelcomeMotionSafe(Animation::easeOut(0.3), [&used](std::optional<Animation> a) { used = a; });
        EXPECT_EQ(used, reduce ? std::nullopt : std::optional(Animation::easeOut(0.3)));
    }
    // The key would otherwise stay at true, the last value of the loop, for whatever reads these
    // defaults next.
    defaults.remove(AccessibilitySettings::reduceMotionKey);
}
