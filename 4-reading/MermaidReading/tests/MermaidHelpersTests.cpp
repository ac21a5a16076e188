/*
 * Checks two helpers against worked values: the cleaner that turns a quoted or marked-up label
 * into plain text, and the fitting step that shifts a finished scene and sets its size so that a
 * margin surrounds the content.
 */
#include "QtPrinting.h"
#include "FixedMeasurer.h"
#include "MermaidReading/MermaidFlowchart.h"
#include "MermaidReading/MermaidLayout.h"

#include <gtest/gtest.h>

TEST(MermaidFlowchart, CleanLabels)
{
    // Outer quotes are removed before backticks, one pair of each, so quotes inside backticks
    // survive. Spaces outside the quotes go and those inside stay. A lone quote is no pair and is
    // kept.
    const QList<std::pair<QString, QString>> cases{
        {u"  \"Hello\"  "_qs, u"Hello"_qs},
        {u"`code`"_qs, u"code"_qs},
        {u"\"`both`\""_qs, u"both"_qs},
        {u"`\"kept\"`"_qs, u"\"kept\""_qs},
        {u"\""_qs, u"\""_qs},
        {u"\"\""_qs, u""_qs},
        {u"a<br/>b<br />c<br>d<BR>e\\nf"_qs, u"a\nb\nc\nd\ne\nf"_qs},
        {u"<Br>"_qs, u"<Br>"_qs},
        {u"**bold** ***x***"_qs, u"bold *x*"_qs},
        {u"&quot;q#quot;"_qs, u"\"q\""_qs},
        {u"\" padded \""_qs, u" padded "_qs},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(MermaidFlowchart::clean(text), expected) << text.toStdString();
}

TEST(MermaidLayout, FittedKeepsASixteenPointMargin)
{
    WithFixedMetrics fixed;
    const MermaidFont font = MermaidFont::regular(13);

    // A scene without content comes back with its size unchanged.
    EXPECT_EQ(MermaidLayout::fitted(MermaidScene(QSizeF(5, 6)), font).size, QSizeF(5, 6));

    MermaidScene placed;
    MermaidScene::Box box;
    box.frame = {30, 30, 10.5, 10};
    placed.boxes.append(box);
    const MermaidScene unmoved = MermaidLayout::fitted(placed, font);
    EXPECT_EQ(unmoved.boxes[0].frame, box.frame);
    // The box already clears the margin, so nothing moves. Its right edge gives 30 + 10.5 + 16 =
    // 56.5, rounded up to 57.
    EXPECT_EQ(unmoved.size, QSizeF(57, 56));

    MermaidScene origin(QSizeF(300, 10));
    box.frame = {0, 4, 10, 10};
    box.dividers = {8};
    origin.boxes.append(box);
    origin.wedges.append({{0, 0}, 5, 0, 1, 0});
    MermaidScene::Line line;
    line.points = {{0, 50}, {20, 50}};
    line.label = u"abcd"_qs; // 31.2 wide: measured 32, plate from -10 to 30
    origin.lines.append(line);
    MermaidScene::Label label;
    label.text = u"xy"_qs;
    label.origin = {100, -5};
    label.bold = true; // 16.9 wide in the semibold face: 17, centred from 91.5
    origin.labels.append(label);
    const MermaidScene moved = MermaidLayout::fitted(origin, font);
    // The plate reaches x = -10, the label y = -5: shift (26, 21).
    EXPECT_EQ(moved.boxes[0].frame, QRectF(26, 25, 10, 10));
    // Dividers are absolute heights, not offsets within the box, so they move too: 8 + 21 = 29.
    EXPECT_EQ(moved.boxes[0].dividers, QList<double>{29});
    EXPECT_EQ(moved.lines[0].points, (QList<QPointF>{{26, 71}, {46, 71}}));
    EXPECT_EQ(moved.labels[0].origin, QPointF(126, 16));
    // Wedges stay where they are when the rest is shifted.
    EXPECT_EQ(moved.wedges[0].centre, QPointF(0, 0));
    // Width: the old width plus the shift; height: the plate's bottom 58.5 + 21 + 16.
    EXPECT_EQ(moved.size, QSizeF(326, 96));
}
