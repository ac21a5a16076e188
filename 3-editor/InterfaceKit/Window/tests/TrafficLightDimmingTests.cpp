/*
 * Checks the dimming of a KitWindow's buttons by two opacities: alphaValue, the target, which
 * changes at once, and shownAlpha, which a fade brings there. No test waits for time to pass:
 * pointer moves are sent straight to the title-bar container, and fades are pushed on by setting
 * their current time. The contrast and motion settings live in shared defaults, so the fixture
 * clears them around each test.
 */
#include "InterfaceKit/Window/TrafficLightDimming.h"

#include "Platform/UserDefaults.h"
#include "Themes/AccessibilitySettings.h"
#include "InterfaceKit/Window/KitWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

using namespace OrvelKit;

namespace {

class TrafficLightDimmingTest : public ::testing::Test
{
protected:
    void SetUp() override { clearSettings(); }
    void TearDown() override { clearSettings(); }
    // Runs before a test as well as after it, since a value left in the defaults would change both
    // the target opacity and whether a fade starts.
    static void clearSettings()
    {
        UserDefaults::standard().remove(AccessibilitySettings::increaseContrastKey);
        UserDefaults::standard().remove(AccessibilitySettings::reduceMotionKey);
    }

    QList<double> alphas() const
    {
        QList<double> out;
        for (WindowButton *b : TrafficLightDimming::buttons(&window))
            out.append(b->alphaValue());
        return out;
    }
    QList<double> shown() const
    {
        QList<double> out;
        for (WindowButton *b : TrafficLightDimming::buttons(&window))
            out.append(b->shownAlpha());
        return out;
    }
    QRect buttonsArea() const
    {
        // Uniting a null rectangle with another gives the other, so the point (0, 0) does not get
        // into the area.
        QRect area;
        for (WindowButton *b : TrafficLightDimming::buttons(&window))
            area |= b->geometry();
        // The margin is written out as 6, so a change of hoverGrow makes these tests fail.
        return area.adjusted(-6, -6, 6, 6);
    }
    void movePointer(QPoint at)
    {
        QMouseEvent move(QEvent::MouseMove, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent passes through the container's event filters before it returns, so the hover
        // can be checked on the next line.
        QCoreApplication::sendEvent(window.titlebarContainer(), &move);
    }
    void finishFade()
    {
        // Setting the time to the full duration ends the fade with its final values, and fade()
        // then returns null because it reports only a running one. Without a fade this does
        // nothing.
        if (dimming.fade())
            dimming.fade()->setCurrentTime(dimming.fade()->totalDuration());
    }

    // Declared before dimming and so destroyed after it, which leaves the followed container alive
    // while dimming lets go of it.
    KitWindow window;
    TrafficLightDimming dimming;
};

// The lists are compared exactly, so a finished fade has to land on these very values.
const QList<double> full{1.0, 1.0, 1.0};
const QList<double> resting{0.35, 0.35, 0.35};

} // namespace

TEST(TrafficLightDimmingAlpha, TargetOpacityTable)
{
    // Only one row rests at 0.35: dimmed, no pointer over the buttons, no increased contrast.
    // Changing any one of the three brings 1.0.
    const struct {
        bool dimmed, hovering, increaseContrast;
        double alpha;
    } cases[] = {
        {false, false, false, 1.0}, {false, true, false, 1.0}, {false, false, true, 1.0},
        {true, false, false, 0.35}, {true, true, false, 1.0},  {true, false, true, 1.0},
        {true, true, true, 1.0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TrafficLightDimming::alpha(c.dimmed, c.hovering, c.increaseContrast), c.alpha)
            << c.dimmed << c.hovering << c.increaseContrast;
    EXPECT_EQ(TrafficLightDimming::restingAlpha, 0.35);
}

TEST_F(TrafficLightDimmingTest, DimmingFadesToRestAndARepeatKeepsEverything)
{
    dimming.setDimmed(true, &window, true);
    EXPECT_TRUE(dimming.isDimmed());
    EXPECT_EQ(alphas(), resting); // set at once; the shown opacity follows
    EXPECT_EQ(shown(), full);
    ASSERT_TRUE(dimming.fade());
    EXPECT_EQ(dimming.fade()->totalDuration(), 200);
    // Half of the 200 milliseconds, where the shown opacity should be about 0.675.
    dimming.fade()->setCurrentTime(100);
    for (double a : shown())
        EXPECT_NEAR(a, (1.0 + 0.35) / 2, 0.01); // ease-in-out is halfway at half time
    finishFade();
    EXPECT_EQ(shown(), resting);
    EXPECT_EQ(dimming.trackedHost(), window.titlebarContainer());
    EXPECT_EQ(dimming.trackingArea(), buttonsArea());

    // A second identical call keeps the hover, starts no fade and keeps the area.
    dimming.mouseEntered();
    // The fade started by the hover is finished here, so one found after the next call could only
    // come from that call.
    finishFade();
    const auto area = dimming.trackingArea();
    dimming.setDimmed(true, &window, true);
    EXPECT_TRUE(dimming.isHovering());
    EXPECT_FALSE(dimming.fade());
    EXPECT_EQ(dimming.trackingArea(), area);
    EXPECT_EQ(alphas(), full);
}

TEST_F(TrafficLightDimmingTest, MovedButtonsGetANewArea)
{
    dimming.setDimmed(true, &window, false);
    for (WindowButton *b : TrafficLightDimming::buttons(&window))
        b->move(b->x(), b->y() + 10);
    // The arguments are the same as before, yet the call must measure the buttons again.
    dimming.setDimmed(true, &window, false);
    EXPECT_EQ(dimming.trackingArea(), buttonsArea());
}

TEST_F(TrafficLightDimmingTest, PointerOverTheButtonsBrightensThem)
{
    dimming.setDimmed(true, &window, false);
    EXPECT_EQ(shown(), resting);
    EXPECT_FALSE(dimming.fade());

    const QRect area = *dimming.trackingArea();
    movePointer(area.topLeft() + QPoint(1, 1)); // inside the grown margin, off the buttons
    EXPECT_TRUE(dimming.isHovering());
    EXPECT_EQ(alphas(), full);
    ASSERT_TRUE(dimming.fade());
    finishFade();
    EXPECT_EQ(shown(), full);

    // bottomRight() is the last point inside the area, so two further on each axis is clearly
    // outside.
    movePointer(area.bottomRight() + QPoint(2, 2));
    EXPECT_FALSE(dimming.isHovering());
    finishFade();
    EXPECT_EQ(shown(), resting);

    // Switching off after a hover: no hover left, full opacity, nothing followed.
    movePointer(area.center());
    // The fade of this hover is still running when dimming goes off; the hover must be dropped and
    // the buttons still end at full opacity.
    dimming.setDimmed(false, &window, true);
    finishFade();
    EXPECT_FALSE(dimming.isHovering());
    EXPECT_EQ(shown(), full);
    EXPECT_FALSE(dimming.trackingArea());
    EXPECT_FALSE(window.titlebarContainer()->hasMouseTracking());
}

TEST_F(TrafficLightDimmingTest, IncreasedContrastKeepsFullOpacity)
{
    UserDefaults::standard().setValue(AccessibilitySettings::increaseContrastKey, true);
    dimming.setDimmed(true, &window, true);
    EXPECT_FALSE(dimming.fade()); // already there: no fade starts
    EXPECT_EQ(shown(), full);
    // The target stays at 1.0 on entering and on leaving, so neither has anything to fade.
    dimming.mouseEntered();
    dimming.mouseExited();
    EXPECT_FALSE(dimming.fade());
    EXPECT_EQ(shown(), full);
}

TEST_F(TrafficLightDimmingTest, ReducedMotionChangesAtOnce)
{
    UserDefaults::standard().setValue(AccessibilitySettings::reduceMotionKey, true);
    // A fade is asked for here, but the setting overrides the request.
    dimming.setDimmed(true, &window, true);
    EXPECT_FALSE(dimming.fade());
    EXPECT_EQ(shown(), resting);
    dimming.mouseEntered();
    EXPECT_EQ(shown(), full);
}

TEST_F(TrafficLightDimmingTest, WindowsWithoutKitButtonsAreLeftAlone)
{
    QWidget managed; // drawn by the window manager: no buttons of ours
    dimming.setDimmed(true, &managed, true);
    // The state is recorded even when the window has no buttons to dim.
    EXPECT_TRUE(dimming.isDimmed());
    EXPECT_FALSE(dimming.trackingArea());

    // Closable without titled gives no buttons, so even a kit window can have nothing to follow.
    KitWindow untitled(KitWindow::StyleMask(KitWindow::closable));
    dimming.setDimmed(true, &untitled, true);
    EXPECT_FALSE(dimming.trackingArea());
    EXPECT_FALSE(dimming.fade());
}

TEST_F(TrafficLightDimmingTest, GoingAwayStopsFollowingThePointer)
{
    // Made on the heap so that it can be destroyed in mid-test while the window lives on.
    auto *temporary = new TrafficLightDimming;
    temporary->setDimmed(true, &window, false);
    EXPECT_TRUE(window.titlebarContainer()->hasMouseTracking());
    delete temporary;
    EXPECT_FALSE(window.titlebarContainer()->hasMouseTracking());
    EXPECT_EQ(shown(), resting); // the buttons keep their last opacity
}
