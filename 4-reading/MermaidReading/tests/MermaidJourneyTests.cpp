#include "QtPrinting.h"
#include "FixedMeasurer.h"
#include "MermaidGraphTestSupport.h"
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidJourney.h"

#include <gtest/gtest.h>

// Numbers below use the fixed metrics at 13 points: a character is 7.8 wide, a line 15 high.

namespace {

std::optional<MermaidJourney::Chart> journeyChart(const QString &body)
{
    return MermaidJourney::parse(preparedLines(u"journey\n"_qs + body));
}

MermaidScene journeyLayout(const QString &body)
{
    const auto scene = MermaidJourney::scene(preparedLines(u"journey\n"_qs + body), MermaidStyle::print());
    return scene ? *scene : MermaidScene{};
}

} // namespace

TEST(MermaidJourney, Reading)
{
    auto c = journeyChart(u"title My day\nMake tea: 5: Me\nsection Go home\nGo upstairs: 3: Me, Cat,\nSit down: 1\n"
                          "Meet at 10:30: 4\nNo score:\n: 3\nHalf: 3.5\nWords: five"_qs);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title, u"My day"_qs);
    ASSERT_EQ(c->tasks.size(), 4);
    EXPECT_EQ(c->tasks[0], (MermaidJourney::Task{u"Make tea"_qs, 5, {u"Me"_qs}, std::nullopt}));
    EXPECT_EQ(c->tasks[1], (MermaidJourney::Task{u"Go upstairs"_qs, 3, {u"Me"_qs, u"Cat"_qs}, 0}));
    EXPECT_TRUE(c->tasks[2].actors.isEmpty());
    EXPECT_EQ(c->tasks[3], (MermaidJourney::Task{u"Meet at 10"_qs, 5, {u"4"_qs}, 0}));

    QList<int> scores;
    for (const QString &score : {u"0"_qs, u"-2"_qs, u"7"_qs, u"+4"_qs, u"99999999999999999999"_qs, u"+-1"_qs, u"٣"_qs}) {
        const auto one = journeyChart(u"T: "_qs + score);
        scores.append(one ? one->tasks[0].score : -1);
    }
    EXPECT_EQ(scores, (QList<int>{1, 1, 5, 4, -1, -1, -1}));

    QStringList many;
    for (int i = 0; i < 301; ++i)
        many.append(u"T"_qs + QString::number(i) + u": 3"_qs);
    c = journeyChart(many.join(u'\n'));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->tasks.size(), MermaidJourney::maxTasks);
    EXPECT_FALSE(journeyChart(u"title T\nsection S"_qs));
}

TEST(MermaidJourney, LayoutWithoutActors)
{
    WithFixedMetrics fixed;
    const MermaidScene scene = journeyLayout(u"A: 5\nB: 1\nC: 3"_qs);
    // Cards start at 16 (20 after fitting: the axis begins 4 to their left), 100 wide, 112 apart.
    ASSERT_GE(scene.boxes.size(), 3);
    EXPECT_EQ(scene.boxes[0].frame, QRectF(20, 16, 100, 29));
    EXPECT_EQ(scene.boxes[1].frame, QRectF(132, 16, 100, 29));
    EXPECT_EQ(scene.boxes[0].tint, 0);
    // Faces: score 5 at base = bottom of cards + 22, score 1 88 lower.
    const double base = 16 + 29 + 22;
    QList<MermaidScene::Box> faces;
    for (const auto &box : scene.boxes) {
        if (box.frame.width() == 20)
            faces.append(box);
    }
    ASSERT_EQ(faces.size(), 3);
    EXPECT_EQ(faces[0].frame.center(), QPointF(70, base));
    EXPECT_EQ(faces[0].tint, 2);
    EXPECT_EQ(faces[1].frame.center(), QPointF(182, base + 88));
    EXPECT_EQ(faces[1].tint, 3);
    EXPECT_EQ(faces[2].tint, 5);
    // Guides then mouths per task, then the axis 24 below the lowest face centre.
    ASSERT_EQ(scene.lines.size(), 7);
    EXPECT_EQ(scene.lines[0].points, (QList<QPointF>{{70, 16 + 29}, {70, base + 112}}));
    EXPECT_TRUE(scene.lines[0].dashed);
    EXPECT_EQ(scene.lines[1].points, (QList<QPointF>{{65, base + 2}, {70, base + 5.5}, {75, base + 2}}));
    EXPECT_TRUE(scene.lines[1].onTop);
    EXPECT_FALSE(scene.lines[1].smooth);
    EXPECT_EQ(scene.lines[5].points.size(), 2); // the straight mouth of score 3
    EXPECT_EQ(scene.lines[6].points, (QList<QPointF>{{16, base + 112}, {20 + 2 * 112 + 100 + 12, base + 112}}));
    EXPECT_TRUE(scene.lines[6].arrowAtEnd);
    // The names sit centred in their cards.
    EXPECT_EQ(scene.labels[0].origin, QPointF(70, 16 + 7));
}

TEST(MermaidJourney, ActorsSectionsAndLegend)
{
    WithFixedMetrics fixed;
    const MermaidScene scene =
        journeyLayout(u"title Day\nLoose: 4\nsection Morning\nTea: 5: Me, Cat\nWalk: 2: Dog\nsection Evening\nSleep: 3: Cat"_qs);
    // The title is 15 + 30 high; the legend (widest actor "Cat"/"Dog" 23.4, so 24) makes L = 74.
    const double y = 15 + 30;
    QList<MermaidScene::Box> bands;
    for (const auto &box : scene.boxes) {
        if (box.labelBold)
            bands.append(box);
    }
    ASSERT_EQ(bands.size(), 2);
    EXPECT_EQ(bands[0].frame, QRectF(74 + 112, y, 112 + 100, 27));
    EXPECT_EQ(bands[0].tint, 0);
    EXPECT_EQ(bands[1].tint, 1);
    const double cardsTop = y + 27 + 10;
    const double cardH = 15 + 14 + 14;
    // The first card (no section) and its actor dots; "Tea" has Me (colour 1) and Cat (2).
    EXPECT_EQ(scene.boxes[2].frame, QRectF(74, cardsTop, 100, cardH));
    EXPECT_EQ(scene.boxes[2].tint, 0);
    EXPECT_EQ(scene.boxes[3].frame, QRectF(74 + 112, cardsTop, 100, cardH));
    EXPECT_EQ(scene.boxes[4].frame, QRectF(74 + 112 + 8, cardsTop + 6, 8, 8));
    EXPECT_EQ(scene.boxes[4].fillIndex, 1);
    EXPECT_EQ(scene.boxes[5].frame.left(), 74 + 112 + 20);
    EXPECT_EQ(scene.boxes[5].fillIndex, 2);
    EXPECT_EQ(scene.boxes[7].fillIndex, 3); // Dog
    EXPECT_EQ(scene.boxes[9].fillIndex, 2); // Cat again
    // The legend: one row per actor at the left, 19 apart.
    EXPECT_EQ(scene.boxes[10].frame, QRectF(16, cardsTop + 4 + 2.5, 10, 10));
    EXPECT_EQ(scene.boxes[12].fillIndex, 3);
    QStringList legend;
    for (const auto &label : scene.labels) {
        if (label.alignment == MermaidScene::Label::Alignment::left && !label.bold)
            legend.append(label.text);
    }
    EXPECT_EQ(legend, (QStringList{u"Me"_qs, u"Cat"_qs, u"Dog"_qs}));
    EXPECT_EQ(scene.labels.last().origin, QPointF(32, cardsTop + 4 + 2 * 19));
    // Names sit below the actor strip.
    EXPECT_EQ(scene.labels[1].origin, QPointF(74 + 50, cardsTop + 14 + 7));
}
