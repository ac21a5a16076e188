/*
 * Checks the theme's motion values: the fixed durations, the named animations built on them, what
 * each becomes under reduced motion, and the easing curves made for Qt. Expected values are
 * written out as literals, so a changed duration in the theme must be changed here too. The reduce
 * flag is passed in by hand wherever it matters, which leaves the last test as the one that
 * touches the shared stored setting.
 */
#include "Themes/AccessibilitySettings.h"
#include "Themes/OrvelTheme.h"
#include "Themes/OrvelThemeMotion.h"

#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

using namespace OrvelTheme;

TEST(Motion, DurationsAndNamedAnimations)
{
    EXPECT_EQ(Motion::allDurations(), (QList<double>{0.08, 0.14, 0.2, 0.3, 0.28}));
    EXPECT_EQ(Motion::arriving(), Animation::easeOut(0.2));
    EXPECT_EQ(Motion::leaving(), Animation::easeIn(0.14));
    EXPECT_EQ(Motion::moving(), Animation::easeInOut(0.2));
    EXPECT_EQ(Motion::hover(), Animation::easeOut(0.14));
    EXPECT_EQ(Motion::crossfade(), Animation::easeOut(0.14));
    const Animation settle = Motion::settle();
    EXPECT_EQ(settle.curve, Animation::Curve::spring);
    EXPECT_EQ(settle.response, 0.28);
    EXPECT_EQ(settle.dampingFraction, 0.9);
    EXPECT_EQ(settle.blendDuration, 0);
    EXPECT_EQ(panelMotion(), Animation::easeInOut(0.2));
}

TEST(Motion, ReducedMotion)
{
    EXPECT_EQ(Motion::movement(Motion::moving(), true), Motion::crossfade());
    EXPECT_EQ(Motion::movement(Motion::moving(), false), Motion::moving());
    // Decoration has no reduced form: the result is empty, while movement above still yields the
    // crossfade.
    EXPECT_FALSE(Motion::decoration(Motion::hover(), true));
    EXPECT_EQ(Motion::decoration(Motion::hover(), false), Motion::hover());
    EXPECT_EQ(Motion::transition(Transition::move(Qt::BottomEdge), true), Transition::opacity());
    EXPECT_EQ(Motion::transition(Transition::scale(), false), Transition::scale());
    EXPECT_FALSE(panelMotion(true));
    EXPECT_EQ(panelMotion(false), Animation::easeInOut(0.2));
}

TEST(Motion, EasingCurves)
{
    const QEasingCurve out = Animation::easeOut(0.2).easingCurve();
    EXPECT_NEAR(out.valueForProgress(0), 0, 1e-6);
    EXPECT_NEAR(out.valueForProgress(1), 1, 1e-6);
    EXPECT_GT(out.valueForProgress(0.5), 0.5); // decelerating
    EXPECT_LT(Animation::easeIn(0.2).easingCurve().valueForProgress(0.5), 0.5);
    EXPECT_EQ(Animation::easeInOut(0.18).durationMilliseconds(), 180);

    // A spring with damping below 1 overshoots, then settles exactly on its target.
    const Animation spring = Animation::spring(0.28, 0.82);
    EXPECT_GT(spring.duration, 0.28);
    EXPECT_LT(spring.duration, 0.6);
    const QEasingCurve curve = spring.easingCurve();
    double peak = 0;
    // The peak is looked for at 101 evenly spaced points, ends included.
    for (int i = 0; i <= 100; ++i)
        peak = std::max(peak, curve.valueForProgress(i / 100.0));
    EXPECT_GT(peak, 1.0);
    EXPECT_NEAR(curve.valueForProgress(0), 0, 1e-6);
    EXPECT_NEAR(curve.valueForProgress(1), 1, 1e-6);
    // The curve runs over progress from 0 to 1 and the spring over seconds, so progress 0.3 is
    // compared with the spring at 0.3 of its own duration.
    EXPECT_NEAR(curve.valueForProgress(0.3), spring.springValue(0.3 * spring.duration), 0.01);
}

TEST(Motion, ReducedMotionSettingIsOffUnlessSet)
{
    UserDefaults &defaults = UserDefaults::standard();
    // The store is shared, so the key is cleared first to test the unset case and again at the end
    // to keep the value from later tests.
    defaults.remove(AccessibilitySettings::reduceMotionKey);
    EXPECT_FALSE(AccessibilitySettings::reduceMotion());
    defaults.setValue(AccessibilitySettings::reduceMotionKey, true);
    EXPECT_TRUE(AccessibilitySettings::reduceMotion());
    defaults.remove(AccessibilitySettings::reduceMotionKey);
}
