#include "Themes/Legibility.h"

#include <gtest/gtest.h>

TEST(Legibility, LuminanceAndRatio)
{
    const QColor white(255, 255, 255), black(0, 0, 0);
    EXPECT_DOUBLE_EQ(*Legibility::contrastRatio(black, white), 21);
    EXPECT_DOUBLE_EQ(*Legibility::contrastRatio(white, black), 21);
    EXPECT_DOUBLE_EQ(*Legibility::contrastRatio(QColor(86, 113, 149), QColor(86, 113, 149)), 1);
    EXPECT_NEAR(*Legibility::relativeLuminance(white), 1, 1e-6);
    EXPECT_FALSE(Legibility::relativeLuminance(QColor()));
    EXPECT_FALSE(Legibility::contrastRatio(QColor(), white));

    EXPECT_NEAR(*Legibility::contrastRatio(QColor(118, 118, 118), white), 4.54, 0.01);
    EXPECT_TRUE(Legibility::isLegible(QColor(118, 118, 118), white));
    EXPECT_NEAR(*Legibility::contrastRatio(QColor(119, 119, 119), white), 4.48, 0.01);
    EXPECT_FALSE(Legibility::isLegible(QColor(119, 119, 119), white));
    // Without a luminance there is nothing to object to.
    EXPECT_TRUE(Legibility::isLegible(QColor(), white));
}

TEST(Legibility, LinearisesAtTheWcagThreshold)
{
    // 0.04 lies between WCAG's 0.03928 and sRGB's 0.04045: WCAG's power branch applies.
    const QColor grey = QColor::fromRgbF(0.04f, 0.04f, 0.04f);
    const double c = grey.redF();
    const double expected = std::pow((c + 0.055) / 1.055, 2.4);
    EXPECT_NEAR(*Legibility::relativeLuminance(grey), expected, 1e-12);
    EXPECT_GT(std::abs(expected - c / 12.92), 1e-7);
}

TEST(Legibility, AutomaticInk)
{
    EXPECT_EQ(Legibility::automaticInk(QColor(255, 255, 255)), Legibility::darkInk());
    EXPECT_EQ(Legibility::automaticInk(QColor(255, 220, 0)), Legibility::darkInk());
    EXPECT_EQ(Legibility::automaticInk(QColor(0, 0, 0)), Legibility::lightInk());
    EXPECT_EQ(Legibility::automaticInk(QColor(10, 20, 90)), Legibility::lightInk());
    EXPECT_EQ(Legibility::automaticInk(QColor()), Legibility::darkInk());
}

TEST(Legibility, LegibleVariant)
{
    const QColor white(255, 255, 255);
    // Near-greys are replaced, never shifted.
    EXPECT_EQ(Legibility::legibleVariant(QColor(150, 150, 160), white), Legibility::darkInk());
    EXPECT_EQ(Legibility::legibleVariant(QColor(150, 150, 160), QColor(0, 0, 0)), Legibility::lightInk());

    // A light saturated blue on white is darkened, keeping hue and saturation.
    const QColor blue = QColor::fromHsvF(0.6f, 0.6f, 1.0f);
    const QColor variant = Legibility::legibleVariant(blue, white);
    EXPECT_TRUE(Legibility::isLegible(variant, white));
    EXPECT_NEAR(variant.hsvHueF(), 0.6, 0.01);
    EXPECT_NEAR(variant.hsvSaturationF(), 0.6, 0.01);
    EXPECT_LT(variant.valueF(), 1.0);
    // It is the first brightness step that reaches 4.5: one step lighter does not.
    const QColor previous = QColor::fromHsvF(0.6f, 0.6f, float(variant.valueF() + 0.05));
    EXPECT_FALSE(Legibility::isLegible(previous, white));

    // Already legible colours still move one step (the search starts with a step).
    const QColor darkRed = QColor::fromHsvF(0.0f, 1.0f, 0.5f);
    EXPECT_NEAR(Legibility::legibleVariant(darkRed, white).valueF(), 0.45, 0.01);

    // Without a background luminance the ink is lightened by one step and taken at once.
    const QColor lightened = Legibility::legibleVariant(darkRed, QColor());
    EXPECT_NEAR(lightened.valueF(), 0.55, 0.01);
    EXPECT_EQ(Legibility::legibleVariant(QColor(128, 128, 128), QColor()), Legibility::darkInk());

    // A saturated yellow on mid grey cannot reach 4.5 by brightness or saturation.
    const QColor midGrey(119, 119, 119);
    EXPECT_EQ(Legibility::legibleVariant(QColor(255, 220, 0), midGrey), Legibility::automaticInk(midGrey));
}
