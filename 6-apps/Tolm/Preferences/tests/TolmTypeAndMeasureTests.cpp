/*
 * Fixes exact results for stepping through type sizes, for column widths and for animation curves.
 * The width checks share one base, the normal measure at factor 1 and size 15, which gives 512;
 * the other cases vary the size, the factor or the available width from there.
 */
#include "Tolm/Preferences/TolmMeasure.h"
#include "Tolm/Controls/TolmMotion.h"
#include "Tolm/Preferences/TolmType.h"

#include <gtest/gtest.h>

#include <limits>

TEST(TolmType, Step)
{
    struct Case { double size; int steps; double expected; };
    // A size missing from the list, such as 19, steps from 15 and gives 16 or 14, not its
    // neighbours 20 and 18. Sizes or steps beyond either end stop at 13 or 32.
    const Case cases[] = {
        {15, 1, 16}, {15, -1, 14}, {28, 1, 32}, {32, 1, 32}, {40, 1, 32}, {13, -1, 13}, {9, -3, 13},
        {19, 1, 16}, {19, -1, 14}, {15.5, 0, 15}, {20, 0, 20}, {13, 100, 32}, {32, -100, 13},
        {std::numeric_limits<double>::quiet_NaN(), 1, 14},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TolmType::step(c.size, c.steps), c.expected) << c.size << " by " << c.steps;
    EXPECT_EQ(TolmType::sizes, (QList<double>{13, 14, 15, 16, 17, 18, 20, 22, 24, 28, 32}));
}

TEST(TolmMeasure, RawValues)
{
    EXPECT_EQ(TolmMeasure::fromRaw(u"full"), TolmMeasure(TolmMeasure::full));
    EXPECT_FALSE(TolmMeasure::fromRaw(u"Full"));
    EXPECT_FALSE(TolmMeasure::fromRaw(u""));
    QStringList raws;
    for (TolmMeasure m : TolmMeasure::allCases())
        raws << m.rawValue();
    EXPECT_EQ(raws, (QStringList{"narrow", "normal", "wide", "full"}));
}

TEST(TolmMeasure, NominalAndColumnWidths)
{
    EXPECT_EQ(TolmMeasure(TolmMeasure::narrow).nominalWidth(1, 15), 407); // 406.6
    EXPECT_EQ(TolmMeasure(TolmMeasure::normal).nominalWidth(1, 15), 512);
    EXPECT_EQ(TolmMeasure(TolmMeasure::wide).nominalWidth(1, 15), 663); // 662.6
    EXPECT_FALSE(TolmMeasure(TolmMeasure::full).nominalWidth(1, 15));
    // Larger type and wider faces widen the column in proportion.
    EXPECT_EQ(TolmMeasure(TolmMeasure::normal).nominalWidth(1, 30), 1024);
    EXPECT_EQ(TolmMeasure(TolmMeasure::normal).nominalWidth(1.25, 15), 640);
    // Halves round away from zero: 512 × 0.5009765625 = 256.5.
    EXPECT_EQ(TolmMeasure(TolmMeasure::normal).nominalWidth(0.5009765625, 15), 257);

    const TolmMeasure normal(TolmMeasure::normal);
    // 1000 leaves room for the nominal 512. At 400 the column gives up 24 on each side, 400 - 48 =
    // 352. At 100 that would leave 52, so the least width of 120 holds.
    EXPECT_EQ(normal.columnWidth(1000, 1, 15), 512);
    EXPECT_EQ(normal.columnWidth(400, 1, 15), 352);
    EXPECT_EQ(normal.columnWidth(100, 1, 15), 120);
    EXPECT_EQ(TolmMeasure(TolmMeasure::full).columnWidth(1000, 1, 15), 952);
    // The sides share the rest, (1000 - 512) / 2 = 244; at 530 that would be 9, so 24 holds.
    EXPECT_EQ(TolmMeasure::horizontalInset(1000, 512), 244);
    EXPECT_EQ(TolmMeasure::horizontalInset(530, 512), 24);

    EXPECT_EQ(normal.focusColumnWidth(1, 15), 512);
    EXPECT_EQ(TolmMeasure(TolmMeasure::full).focusColumnWidth(1, 15), 9952);
    // In proportion this would be about 662.6 × 20 × 32 / 15 = 28271, so it stops at the value
    // full gets.
    EXPECT_EQ(TolmMeasure(TolmMeasure::wide).focusColumnWidth(20, 32), 9952);
}

TEST(TolmMotion, Curves)
{
    EXPECT_EQ(TolmMotion::quick(), Animation::easeOut(0.2));
    EXPECT_EQ(TolmMotion::hover(), Animation::easeOut(0.15));
    EXPECT_EQ(TolmMotion::viewSwap(), Animation::easeInOut(0.18));
    const Animation pill = TolmMotion::pill();
    EXPECT_EQ(pill.curve, Animation::Curve::spring);
    EXPECT_EQ(pill.response, 0.28);
    EXPECT_EQ(pill.dampingFraction, 0.82);
    EXPECT_EQ(pill.blendDuration, 0);
    EXPECT_NEAR(pill.easingCurve().valueForProgress(1), 1, 1e-9);
}
