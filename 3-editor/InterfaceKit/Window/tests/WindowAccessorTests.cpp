/*
 * Tests how an accessor placed in a window's content styles the title bar, from the first pass to
 * the accessor's deletion. Most tests use Fixture, which shows a KitWindow, puts the accessor in
 * it and drains the event queue, because options take effect in a queued pass and not at the call.
 * Later changes go through Fixture::update, which edits a copy of the current options, sets it and
 * drains again. Results are read mainly from the window, its bar and its buttons. The last test
 * uses a plain QWidget to show what remains without the kit's own bar.
 */
#include "InterfaceKit/Window/WindowAccessor.h"

#include "Themes/OrvelTheme.h"
#include "InterfaceKit/Window/KitWindow.h"
#include "InterfaceKit/Shared/LiquidGlassBackground.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

using namespace OrvelKit;

namespace {

const QColor teal(20, 120, 130);

// Runs the passes and the deferred centring steps waiting on the main queue.
void drain()
{
    // Only queued calls are delivered, not timers or deferred deletes; the repeated rounds leave
    // room for a pass that queues a further step.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// Gives a list rather than the first match, so a test can tell a missing overlay from a doubled
// one.
QList<QWidget *> overlays(KitWindow &window)
{
    return window.titlebarContainer()->findChildren<QWidget *>(QString::fromLatin1(WindowAccessor::overlayIdentifier));
}

QList<int> buttonCentres(KitWindow &window)
{
    QList<int> centres;
    // QRect::center() rounds down for an even height: a button with top 7 and height 14 covers
    // rows 7 to 20, which gives 13, and the added 1 makes that 14.
    for (WindowButtonKind kind : {WindowButtonKind::close, WindowButtonKind::miniaturize, WindowButtonKind::zoom})
        centres.append(window.standardWindowButton(kind)->geometry().center().y() + 1); // even side: centre between pixels
    return centres;
}

// The accessor belongs to the window's content view through Qt's parent link, so the fixture does
// not delete it. The callback captures `this`, so the fixture has to stay where it was built.
struct Fixture {
    KitWindow window;
    WindowAccessor *accessor = nullptr;
    QList<QWidget *> announced;

    explicit Fixture(WindowAccessorOptions options)
    {
        window.resize(400, 240);
        window.show();
        // Replaces any callback in the options passed in; they are a copy, so the test's own
        // options stay as they were.
        options.onWindowAvailable = [this](QWidget *w) { announced.append(w); };
        accessor = new WindowAccessor(options, window.contentView());
        drain();
    }
    void update(std::function<void(WindowAccessorOptions &)> change)
    {
        // Starting from the current options keeps every field the change does not touch, including
        // the constructor's callback. That is why a second announcement would show up in
        // `announced`.
        WindowAccessorOptions options = accessor->options();
        change(options);
        accessor->setOptions(options);
        drain();
    }
};

} // namespace

TEST(WindowAccessor, FirstPassAnnouncesOnceAndLaysTheColourUnderTheBarContent)
{
    WindowAccessorOptions options;
    options.overrideBackgroundColor = teal;
    Fixture f(options);

    EXPECT_EQ(f.announced, QList<QWidget *>{&f.window});
    EXPECT_TRUE(f.window.styleMask() & KitWindow::fullSizeContentView);
    EXPECT_EQ(f.window.contentView()->geometry(), f.window.rect()); // content runs under the bar
    EXPECT_TRUE(f.window.titlebarAppearsTransparent());
    EXPECT_FALSE(f.window.isMovableByWindowBackground());
    EXPECT_EQ(f.window.backgroundColor(), Color(teal));
    EXPECT_EQ(f.window.titlebarSeparatorStyle(), TitlebarSeparatorStyle::none);

    // Stops the test on failure, since first() must not be called on an empty list.
    ASSERT_EQ(overlays(f.window).size(), 1);
    QWidget *overlay = overlays(f.window).first();
    EXPECT_EQ(f.accessor->coordinator().overlayView, overlay);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), f.window.titlebarContainer()->rect());
    EXPECT_EQ(overlay->palette().color(QPalette::Window), teal);
    // Above the bar's material, below the title and the buttons.
    QList<QWidget *> order;
    // Qt keeps child widgets in stacking order, lowest first, so index 0 is the bottom of the bar
    // and index 1 lies directly on it. Children that are not widgets are left out of the count.
    for (QObject *child : f.window.titlebarContainer()->children())
        if (auto *view = qobject_cast<QWidget *>(child))
            order.append(view);
    // value() gives null for a missing index, so a bar without widgets fails here instead of
    // reading past the list.
    ASSERT_TRUE(qobject_cast<LiquidGlassView *>(order.value(0)));
    EXPECT_EQ(order.value(1), overlay);

    // Later passes reuse the one overlay, follow its container's size and announce nothing.
    f.update([](WindowAccessorOptions &o) { o.overrideBackgroundColor = QColor(200, 40, 40); });
    // Resized without a drain, so the overlay's new width cannot come from a queued pass.
    f.window.resize(520, 240);
    EXPECT_EQ(overlays(f.window).size(), 1);
    EXPECT_EQ(overlay->width(), 520);
    EXPECT_EQ(overlay->palette().color(QPalette::Window), QColor(200, 40, 40));
    EXPECT_EQ(f.announced.size(), 1);
}

TEST(WindowAccessor, HiddenTitleOrNoColourHidesTheOverlayWithoutRemovingIt)
{
    WindowAccessorOptions options;
    options.overrideBackgroundColor = teal;
    Fixture f(options);
    QWidget *overlay = overlays(f.window).value(0);
    ASSERT_TRUE(overlay);

    // A hidden title takes away only the overlay; the window colour and the missing separator stay
    // as the colour option set them.
    f.update([](WindowAccessorOptions &o) { o.titleVisible = false; });
    EXPECT_FALSE(f.window.isTitleVisible());
    EXPECT_EQ(f.window.backgroundColor(), Color(teal));
    EXPECT_EQ(f.window.titlebarSeparatorStyle(), TitlebarSeparatorStyle::none);
    EXPECT_FALSE(overlay->isVisible());

    // The title is back but the colour is gone, so the overlay now stays hidden for the other
    // reason, and the window returns to the theme's background.
    f.update([](WindowAccessorOptions &o) {
        o.titleVisible = true;
        o.overrideBackgroundColor.reset();
    });
    EXPECT_EQ(f.window.backgroundColor(), OrvelTheme::baseWindowBg());
    EXPECT_EQ(f.window.titlebarSeparatorStyle(), TitlebarSeparatorStyle::automatic);
    // Comparing with the pointer from the start shows that the overlay was kept, not removed and
    // built again.
    EXPECT_EQ(overlays(f.window), QList<QWidget *>{overlay});
    EXPECT_FALSE(overlay->isVisible());
}

TEST(WindowAccessor, AppearanceGoesToTheTitleBarNotTheWindow)
{
    AppearanceScope::setExplicitAppearance(nullptr, std::nullopt);
    WindowAccessorOptions options;
    options.overrideAppearance = Appearance::dark;
    Fixture f(options);
    EXPECT_EQ(AppearanceScope::explicitAppearance(f.window.titlebarContainer()), Appearance::dark);
    EXPECT_EQ(AppearanceScope::explicitAppearance(&f.window), std::nullopt);
    // Clearing the option takes the appearance off the bar again, unlike the button distance,
    // whose last value is kept.
    f.update([](WindowAccessorOptions &o) { o.overrideAppearance.reset(); });
    EXPECT_EQ(AppearanceScope::explicitAppearance(f.window.titlebarContainer()), std::nullopt);
}

TEST(WindowAccessor, NoWindowAtFirstMeansNoAnnouncementButLaterPassesStyle)
{
    KitWindow window;
    // Leaves fullSizeContentView out of the mask, so the check at the end can tell whether a pass
    // added it.
    window.setStyleMask(KitWindow::titled | KitWindow::closable);
    window.show();
    int announced = 0;
    WindowAccessorOptions options;
    options.overrideBackgroundColor = teal;
    options.onWindowAvailable = [&announced](QWidget *) { ++announced; };
    // Without a parent there is no window to find, so the drain below uses up the first pass with
    // nothing to style.
    auto *accessor = new WindowAccessor(options);
    drain();
    // From here the content view owns the accessor. The setOptions call that follows queues the
    // pass that finds the window.
    accessor->setParent(window.contentView());
    accessor->setOptions(options);
    drain();
    // The announcement and the full-size content belong to the first pass and are not made up for
    // later, while the colour and the overlay come with a later pass too.
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(window.styleMask() & KitWindow::fullSizeContentView);
    EXPECT_EQ(window.backgroundColor(), Color(teal));
    EXPECT_EQ(overlays(window).size(), 1);
}

TEST(WindowAccessor, ButtonsStayCentredAtTheKeptDistance)
{
    WindowAccessorOptions options;
    options.trafficLightCenterFromTop = 14;
    Fixture f(options);
    // 14 is also where the bar's own layout puts the buttons, as the full-screen and deletion
    // tests show, so the step to 20 is the one that proves a move.
    EXPECT_EQ(buttonCentres(f.window), (QList<int>{14, 14, 14}));

    f.update([](WindowAccessorOptions &o) { o.trafficLightCenterFromTop = 20; });
    EXPECT_EQ(buttonCentres(f.window), (QList<int>{20, 20, 20}));

    // The bar lays its buttons out again on a resize; the observers put them back.
    f.window.resize(460, 260);
    // Read without a drain, so the buttons must be put back during the resize itself.
    EXPECT_EQ(buttonCentres(f.window), (QList<int>{20, 20, 20}));

    // No distance any more: the observers still keep the last one.
    f.update([](WindowAccessorOptions &o) { o.trafficLightCenterFromTop.reset(); });
    // Calls the bar's own layout directly, which would leave the buttons at 14 if nothing
    // corrected them.
    f.window.titlebarContainer()->layoutButtons();
    EXPECT_EQ(buttonCentres(f.window), (QList<int>{20, 20, 20}));
    EXPECT_EQ(f.accessor->coordinator().keptCentre, 20);

    // A button already in place is not moved again.
    QSignalSpy moves(f.window.standardWindowButton(WindowButtonKind::close), &WindowButton::frameChanged);
    // The spy was connected once the buttons stood at 20, so it counts only moves made by this
    // call.
    WindowAccessorCoordinator::centreTrafficLights(&f.window, 20);
    EXPECT_EQ(moves.count(), 0);
}

TEST(WindowAccessor, FullScreenLeavesTheButtonsAloneUntilItEnds)
{
    WindowAccessorOptions options;
    options.trafficLightCenterFromTop = 20;
    Fixture f(options);
    f.window.setWindowState(Qt::WindowFullScreen);
    // The bar lays the buttons out at 14, and the drain gives any deferred centring its chance to
    // run; they must still be at 14 afterwards.
    f.window.titlebarContainer()->layoutButtons();
    drain();
    EXPECT_EQ(buttonCentres(f.window), (QList<int>{14, 14, 14}));
    f.window.setWindowState(Qt::WindowNoState);
    // Neither a layout call nor a drain precedes this read: leaving full screen is enough to bring
    // the distance back.
    EXPECT_EQ(buttonCentres(f.window), (QList<int>{20, 20, 20}));
}

TEST(WindowAccessor, ObserversEndWithTheAccessor)
{
    WindowAccessorOptions options;
    options.trafficLightCenterFromTop = 20;
    auto f = std::make_unique<Fixture>(options);
    EXPECT_EQ(f->accessor->coordinator().lightObservers.size(), 9); // three buttons, six window events
    // Qt takes a deleted child off its parent's list, so the window will not delete it a second
    // time. The fixture's pointer must not be used after this.
    delete f->accessor;
    f->window.titlebarContainer()->layoutButtons();
    drain();
    // The layout call above moved the buttons to 14 and no observer is left to return them to 20.
    EXPECT_EQ(buttonCentres(f->window), (QList<int>{14, 14, 14}));
    EXPECT_EQ(overlays(f->window).size(), 0);
}

TEST(WindowAccessor, DimmingFollowsEveryPass)
{
    WindowAccessorOptions options;
    options.dimsTrafficLights = true;
    Fixture f(options);
    // The coordinator owns the dimming object, so this reference is good only while the accessor
    // lives.
    TrafficLightDimming &dimming = *f.accessor->coordinator().dimming;
    EXPECT_TRUE(dimming.isDimmed());
    ASSERT_TRUE(dimming.fade()); // it changed, so it fades
    // The final value is expected while the fade still exists, with no time given for it to run.
    EXPECT_EQ(f.window.standardWindowButton(WindowButtonKind::zoom)->alphaValue(), 0.35);

    f.update([](WindowAccessorOptions &o) { o.dimsTrafficLights = false; });
    EXPECT_FALSE(dimming.isDimmed());
    EXPECT_EQ(f.window.standardWindowButton(WindowButtonKind::zoom)->alphaValue(), 1.0);
}

TEST(WindowAccessor, AWindowManagerFrameOnlyTakesTheBackground)
{
    QWidget window;
    window.resize(300, 200);
    int announced = 0;
    WindowAccessorOptions options;
    options.overrideBackgroundColor = teal;
    options.trafficLightCenterFromTop = 20;
    options.dimsTrafficLights = true;
    options.onWindowAvailable = [&announced](QWidget *) { ++announced; };
    auto *accessor = new WindowAccessor(options, &window);
    drain();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(window.palette().color(QPalette::Window), teal);
    // Both button options are set above, so the empty results here come from the lack of a kit
    // title bar and not from the lack of a request.
    EXPECT_TRUE(accessor->coordinator().lightObservers.isEmpty());
    EXPECT_FALSE(accessor->coordinator().overlayView);
    EXPECT_FALSE(accessor->coordinator().dimming->trackingArea());
}
