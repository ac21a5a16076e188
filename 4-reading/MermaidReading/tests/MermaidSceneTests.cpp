/*
 * Checks with exact values the parts a drawn diagram is built from: wrapped series colours,
 * element defaults, the halfway point of a polyline and the shapes at line ends. The end-mark test
 * runs a table of marks through MermaidMark::pieces and compares the outcome with hand-computed
 * pieces, built by small helpers and matched by near.
 */
#include "QtPrinting.h"
#include "MermaidReading/MermaidMark.h"
#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidStyle.h"

#include <gtest/gtest.h>

#include <cmath>

using EndMark = MermaidScene::Line::EndMark;
using Kind = EndMark::Kind;

TEST(MermaidStyle, SeriesIndexWrapsBothWays)
{
    const auto &series = MermaidStyle::series();
    // This has to stop the test on failure, because series[7] below would be out of range in a
    // shorter list.
    ASSERT_EQ(series.size(), 8);
    EXPECT_EQ(MermaidStyle::seriesColour(8), series[0]);
    EXPECT_EQ(MermaidStyle::seriesColour(-1), series[7]);
    // A C++ remainder keeps the sign, so -9 % 8 is -1; it must be lifted by 8 to give index 7.
    EXPECT_EQ(MermaidStyle::seriesColour(-9), series[7]);
    EXPECT_EQ(MermaidStyle::seriesColour(9), series[1]);
    EXPECT_EQ(series[0], MermaidStyle::print().accent);
    EXPECT_EQ(MermaidStyle::print().fontSize, 13);
}

TEST(MermaidScene, ElementDefaults)
{
    MermaidScene::Line line;
    line.points = {{0, 0}, {10, 0}};
    EXPECT_TRUE(line.arrowAtEnd);
    EXPECT_FALSE(line.arrowAtStart);
    EXPECT_EQ(line.endMark, EndMark(Kind::arrow));
    EXPECT_FALSE(line.startMark.has_value());
    EXPECT_FALSE(line.colourIndex.has_value());
    EXPECT_TRUE(line.smooth);

    MermaidScene::Label label;
    label.text = u"x"_qs;
    EXPECT_EQ(label.alignment, MermaidScene::Label::Alignment::centre);
    EXPECT_FALSE(label.bold);
    EXPECT_FALSE(label.secondary);

    EXPECT_EQ(EndMark::crowsFoot(true, false), EndMark::crowsFoot(true, false));
    EXPECT_NE(EndMark::crowsFoot(true, false), EndMark::crowsFoot(true, true));
    EXPECT_NE(EndMark(Kind::arrow), EndMark::crowsFoot(false, false));

    const MermaidScene scene(QSizeF(3, 4));
    EXPECT_EQ(scene.size, QSizeF(3, 4));
    EXPECT_TRUE(scene.boxes.isEmpty() && scene.lines.isEmpty() && scene.labels.isEmpty()
                && scene.wedges.isEmpty());
}

TEST(MermaidScene, Midpoint)
{
    EXPECT_EQ(MermaidScene::midpoint({}), QPointF(0, 0));
    EXPECT_EQ(MermaidScene::midpoint({{3, 4}}), QPointF(3, 4));
    // Halfway is measured along the path, not between its end points: the length is 20, so 10
    // units lead exactly to the corner.
    EXPECT_EQ(MermaidScene::midpoint({{0, 0}, {10, 0}, {10, 10}}), QPointF(10, 0));
    EXPECT_EQ(MermaidScene::midpoint({{0, 0}, {0, 0}}), QPointF(0, 0));
    EXPECT_EQ(MermaidScene::midpoint({{5, 5}, {5, 5}, {5, 5}}), QPointF(5, 5));
    // The zero-length first segment must be passed over without dividing by its length; the other
    // 4 units put the middle at x = 2.
    EXPECT_EQ(MermaidScene::midpoint({{0, 0}, {0, 0}, {4, 0}}), QPointF(2, 0));
    EXPECT_EQ(MermaidScene::midpoint({{0, 0}, {6, 0}, {6, 2}}), QPointF(4, 0));
}

namespace {

MermaidMark stroke(QList<QPointF> points)
{
    return {MermaidMark::Kind::stroke, points, {}, 0};
}
MermaidMark fill(QList<QPointF> points)
{
    return {MermaidMark::Kind::fill, points, {}, 0};
}
MermaidMark hollow(QList<QPointF> points)
{
    return {MermaidMark::Kind::hollow, points, {}, 0};
}
MermaidMark ring(QPointF centre, double radius)
{
    return {MermaidMark::Kind::ring, {}, centre, radius};
}

// Allows for rounding left by scaling a direction vector. Pieces and points must come in the same
// order, so an outline that starts at another corner counts as different.
bool near(const QList<MermaidMark> &a, const QList<MermaidMark> &b)
{
    if (a.size() != b.size())
        return false;
    const auto close = [](QPointF p, QPointF q) { return std::hypot(p.x() - q.x(), p.y() - q.y()) < 1e-9; };
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].points.size() != b[i].points.size()
            || !close(a[i].centre, b[i].centre) || std::abs(a[i].radius - b[i].radius) > 1e-9)
            return false;
        for (qsizetype k = 0; k < a[i].points.size(); ++k) {
            if (!close(a[i].points[k], b[i].points[k]))
                return false;
        }
    }
    return true;
}

} // namespace

TEST(MermaidMark, GeometryOfEveryMark)
{
    // A line arriving from the left at (100, 0): u = (1, 0), p = (0, 1).
    const QPointF tip(100, 0);
    const QPointF from(0, 0);
    // Coordinates are tip - d*u ± h*p; here d = 6 and h = 6 give x = 100 - 6 = 94 and y = ±6.
    const MermaidMark bar6 = stroke({{94, 6}, {94, -6}});
    const MermaidMark foot = stroke({{100, 7}, {88, 0}, {100, -7}});
    // The first crowsFoot argument swaps the near bar for the foot, the second swaps the far bar
    // for a ring. With the foot, the far piece moves 5 further back: the bar from 88 to 83, the
    // ring's centre from 84 to 79.
    const QList<std::pair<EndMark, QList<MermaidMark>>> cases{
        {Kind::arrow, {fill({{100, 0}, {92.8, 3.5}, {92.8, -3.5}})}},
        {Kind::open, {stroke({{92.8, 3.5}, {100, 0}, {92.8, -3.5}})}},
        {Kind::triangle, {hollow({{100, 0}, {88, 7}, {88, -7}})}},
        {Kind::diamond, {hollow({{100, 0}, {93, 5}, {86, 0}, {93, -5}})}},
        {Kind::diamondFilled, {fill({{100, 0}, {93, 5}, {86, 0}, {93, -5}})}},
        {Kind::circle, {ring({96, 0}, 4)}},
        {Kind::cross, {stroke({{91, -4}, {99, 4}}), stroke({{91, 4}, {99, -4}})}},
        {EndMark::crowsFoot(false, false), {bar6, stroke({{88, 6}, {88, -6}})}},
        {EndMark::crowsFoot(false, true), {bar6, ring({84, 0}, 4)}},
        {EndMark::crowsFoot(true, false), {foot, stroke({{83, 6}, {83, -6}})}},
        {EndMark::crowsFoot(true, true), {foot, ring({79, 0}, 4)}},
    };
    for (const auto &[mark, expected] : cases) {
        EXPECT_TRUE(near(MermaidMark::pieces(mark, tip, from), expected)) << int(mark.kind);
        // With both points equal there is no direction to place a mark along, so nothing may be
        // drawn.
        EXPECT_TRUE(MermaidMark::pieces(mark, tip, tip).isEmpty()) << int(mark.kind);
    }
    // Downward: u = (0, 1), p = (-1, 0).
    EXPECT_TRUE(near(MermaidMark::pieces(Kind::arrow, {0, 10}, {0, 0}),
                     {fill({{0, 10}, {-3.5, 2.8}, {3.5, 2.8}})}));
}
