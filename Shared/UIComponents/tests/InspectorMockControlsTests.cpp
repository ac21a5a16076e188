/*
 * Checks two mock inspector controls by their geometry, fonts and answers to simulated clicks. The
 * segmented control is tried at two scales in its stretched and fitted forms, the stepper at its
 * hinted size. Both report through callbacks, so the tests read plain local variables to see what
 * a click did.
 */
#include "UIComponents/Kit/InspectorMockControls.h"

#include "Platform/FontPoints.h"
#include "Themes/Appearance.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace OrvelKit;

TEST(MockSegmentedControl, SelectionWeightsAndSpacing)
{
    const QList<std::pair<int, QString>> items{{1, QStringLiteral("Left")}, {2, QStringLiteral("Centre")},
                                                {3, QStringLiteral("Right")}};
    for (const double scale : {1.0, 1.5}) {
        int selection = 9; // none of the items
        // Both controls read and write the same selection, so the click on the stretched one also
        // changes what the fitted one reads.
        MockSegmentedControl<int> stretched(
            QStringLiteral("Alignment"), [&] { return selection; }, [&](const int &v) { selection = v; }, items, false,
            scale);
        MockSegmentedControl<int> fitted(
            QStringLiteral("Alignment"), [&] { return selection; }, [&](const int &v) { selection = v; }, items, true,
            scale);
        EXPECT_FALSE(stretched.isSelected(0) || stretched.isSelected(1) || stretched.isSelected(2));
        // The width is set before the click because the segments share it: at scale 1.5 the track
        // loses 6 in all, leaving 294, or 98 a segment.
        stretched.resize(300, stretched.sizeHint().height());
        stretched.show();
        QTest::mouseClick(&stretched, Qt::LeftButton, {}, stretched.segmentRect(1).center().toPoint());
        EXPECT_EQ(selection, 2);
        EXPECT_EQ(stretched.titleFont(1).weight(), QFont::Medium);
        EXPECT_EQ(stretched.titleFont(0).weight(), QFont::Normal);
        EXPECT_EQ(fitted.titleFont(1).weight(), QFont::Normal);
        EXPECT_DOUBLE_EQ(FontPoints::points(fitted.titleFont(0)), 12 * scale);
        // Stretched segments share the track; fitted ones are their titles plus 10·scale each side.
        EXPECT_DOUBLE_EQ(stretched.segmentRect(0).width(), (300 - 4 * scale) / 3);
        fitted.resize(fitted.sizeHint());
        const double title = QFontMetricsF(fitted.titleFont(0)).horizontalAdvance(QStringLiteral("Left"));
        EXPECT_NEAR(fitted.segmentRect(0).width(), title + 20 * scale, 1e-9);
        EXPECT_NEAR(fitted.segmentRect(0).left(), 2 * scale, 1e-9);
        if (TestSupport::artifactsEnabled())
            stretched.grab().save(TestSupport::artifactPath(QStringLiteral("inspector-segmented-%1.png").arg(scale)));
    }
    MockSegmentedControl<int> empty(
        QStringLiteral("Nothing"), [] { return 0; }, [](const int &) {}, {}, true, 1);
    // With no segments only the two margins of 2 remain.
    EXPECT_EQ(empty.sizeHint().width(), 4);
}

TEST(MockStepperGlyph, HalvesStepAndChevronsSitWhereDrawn)
{
    int up = 0, down = 0;
    MockStepperGlyph glyph(QStringLiteral("Size"), 1, [&] { ++up; }, [&] { --down; });
    glyph.resize(glyph.sizeHint());
    glyph.show();
    EXPECT_EQ(glyph.sizeHint(), QSize(15, 22));
    const auto [upper, lower] = glyph.chevrons();
    // The chevrons mirror each other about y = 11, the middle of 22: 6.45 pairs with 15.55, and
    // 8.55 with 13.45.
    EXPECT_NEAR(upper[1].y(), 6.45, 1e-9);
    EXPECT_NEAR(lower[1].y(), 15.55, 1e-9);
    EXPECT_NEAR(upper[0].x(), 5.35, 1e-9);
    EXPECT_NEAR(upper[2].y(), 8.55, 1e-9);
    EXPECT_NEAR(lower[0].y(), 13.45, 1e-9);
    // Two clicks land above the middle at 11 and two below it, near the edges and near the middle;
    // down counts backwards, so it ends at -2.
    QTest::mouseClick(&glyph, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(&glyph, Qt::LeftButton, {}, QPoint(1, 10));
    QTest::mouseClick(&glyph, Qt::LeftButton, {}, QPoint(14, 12));
    QTest::mouseClick(&glyph, Qt::LeftButton, {}, QPoint(7, 21));
    EXPECT_EQ(up, 2);
    EXPECT_EQ(down, -2);
    AppearanceScope::setExplicitAppearance(&glyph, Appearance::dark);
    EXPECT_EQ(ToolbarPopUpFace::chevronColor().resolved(&glyph), QColor(152, 152, 157));
}
