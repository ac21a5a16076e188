/*
 * Feeds pie chart text through Mermaid::scene and compares the resulting wedges, legend rows,
 * title and picture size with hand-computed values. The cases run from source text to finished
 * scene, so reading rules and geometry are tested through the same entry point. Tests that check
 * positions hold a WithFixedMetrics object for their whole body, because the expected coordinates
 * depend on its character widths and line height. The text-only cases compare legend strings and
 * do without it.
 */
#include "QtPrinting.h"
#include "FixedMeasurer.h"
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidPie.h"
#include "SceneText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

std::optional<MermaidScene> pie(const QString &text)
{
    return Mermaid::scene(text, MermaidStyle::print());
}

// Tells legend rows from the title by weight alone: the title is bold and the rows are not. Scene
// order is kept, so the result can be compared directly with the slices' source order.
QStringList legend(const MermaidScene &scene)
{
    QStringList texts;
    for (const auto &label : scene.labels) {
        if (!label.bold)
            texts.append(label.text);
    }
    return texts;
}

// The values add up to 486, giving shares of 79.4, 17.5 and 3.09 percent. The smallest one shows
// that low shares keep a decimal.
const QString pets = u"pie title Pets\n  \"Dogs\" : 386\n  \"Cats\" : 85\n  \"Rats\" : 15"_qs;

} // namespace

TEST(MermaidPie, PetsLayout)
{
    WithFixedMetrics fixed;
    const auto scene = pie(pets);
    ASSERT_TRUE(scene);
    EXPECT_EQ(legend(*scene), (QStringList{u"Dogs  79%"_qs, u"Cats  17%"_qs, u"Rats  3.1%"_qs}));

    // Title first, bold, left-aligned at (16, 16); the pie's centre drops below it.
    ASSERT_EQ(scene->labels.size(), 4);
    EXPECT_EQ(scene->labels[0].text, u"Pets"_qs);
    EXPECT_TRUE(scene->labels[0].bold);
    EXPECT_EQ(scene->labels[0].origin, QPointF(16, 16));
    EXPECT_EQ(scene->labels[0].alignment, MermaidScene::Label::Alignment::left);
    const double cy = 15 + 12 + 16 + 86;

    ASSERT_EQ(scene->wedges.size(), 3);
    EXPECT_EQ(scene->wedges[0].centre, QPointF(102, cy));
    EXPECT_EQ(scene->wedges[0].radius, 86);
    EXPECT_DOUBLE_EQ(scene->wedges[0].start, -std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(scene->wedges[0].end, -std::numbers::pi / 2 + 386.0 / 486 * 2 * std::numbers::pi);
    EXPECT_DOUBLE_EQ(scene->wedges[1].start, scene->wedges[0].end);
    // The slices make one full turn from the top. A tolerance is used because three separately
    // rounded fractions need not add up to exactly 1.
    EXPECT_NEAR(scene->wedges[2].end, 3 * std::numbers::pi / 2, 1e-12);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(scene->wedges[i].fillIndex, i);

    // Rows 21 apart, centred on the pie: first top cy - 3 * 21 / 2.
    const double top = cy - 31.5;
    ASSERT_EQ(scene->boxes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // With cy 129 the first row starts at 97.5. Its 11-point swatch sits 3 lower, at 100.5,
        // and the text begins 7 past the swatch: 216 + 11 + 7 = 234.
        EXPECT_EQ(scene->boxes[i].frame, QRectF(216, top + 21 * i + 3, 11, 11));
        EXPECT_EQ(scene->boxes[i].fillIndex, i);
        EXPECT_TRUE(scene->boxes[i].label.isEmpty());
        EXPECT_EQ(scene->labels[i + 1].origin, QPointF(234, top + 21 * i));
        EXPECT_EQ(scene->labels[i + 1].alignment, MermaidScene::Label::Alignment::left);
    }
    EXPECT_TRUE(scene->lines.isEmpty());
    // Widest legend "Rats  3.1%": 10 x 7.8 = 78.
    EXPECT_EQ(scene->size, QSizeF(std::ceil(234 + 78 + 16), std::ceil(cy + 86 + 16)));
}

TEST(MermaidPie, ReadingRules)
{
    struct Case {
        QString text;
        // An empty list means that the text must give no scene at all.
        QStringList legend;
    };
    // The cases show that ".5" is a number, while "5.", "-5" and "2e3" make their line be passed
    // over. Zero slices vanish from the legend. showData works in any letter case, also on its own
    // line. Values print with six significant digits, but whole numbers below 1e12 print in full.
    const QList<Case> cases{
        {u"pie showData\n\"Dogs\": 386\n\"Cats\": 85\n\"Rats\": 15"_qs,
         {u"Dogs [386]  79%"_qs, u"Cats [85]  17%"_qs, u"Rats [15]  3.1%"_qs}},
        {u"pie\n\"a\": 0.5\n\"b\": .5\n\"c\": 5.\n\"d\": -5"_qs, {u"a  50%"_qs, u"b  50%"_qs}},
        {u"pie\n\"a\": 0\n\"b\": 3\n\"c\": 1"_qs, {u"b  75%"_qs, u"c  25%"_qs}},
        {u"pie showdata\n\"x\": 12.25\n\"y\": 1234567.5"_qs, {u"x [12.25]  0.0%"_qs, u"y [1.23457e+06]  100%"_qs}},
        {u"pie SHOWDATA\n\"x\": 1"_qs, {u"x [1]  100%"_qs}},
        {u"pie\nShowData\n\"x\": 2e3\n\"y\": 1"_qs, {u"y [1]  100%"_qs}},
        {u"pie\n  \"with \\\"inner\\\" quote\": 1"_qs, {}},
        {u"pie\n\"\": 1"_qs, {u"  100%"_qs}},
        {u"pie showData\n\"a\" : 999999999999\n\"b\": 1000000000000"_qs,
         {u"a [999999999999]  50%"_qs, u"b [1e+12]  50%"_qs}},
    };
    for (const Case &c : cases) {
        const auto scene = pie(c.text);
        if (c.legend.isEmpty()) {
            EXPECT_FALSE(scene) << c.text.toStdString();
            continue;
        }
        ASSERT_TRUE(scene) << c.text.toStdString();
        EXPECT_EQ(legend(*scene), c.legend) << c.text.toStdString();
    }
    EXPECT_FALSE(pie(u"pie"_qs));
    EXPECT_FALSE(pie(u"pie\nnot a slice\n\"a\" 3"_qs));
}

TEST(MermaidPie, TitleRules)
{
    WithFixedMetrics fixed;
    const auto replaced = pie(u"pie title First\ntitle   Second  \n\"a\": 1"_qs);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->labels.first().text, u"Second"_qs);

    // "title" with nothing after it is no title line: no title label, the pie stays at 102.
    const auto untitled = pie(u"pie\ntitle \n\"a\": 1"_qs);
    ASSERT_TRUE(untitled);
    EXPECT_EQ(untitled->labels.size(), 1);
    // The one remaining label is the legend row, and 102 is margin plus radius on both axes.
    EXPECT_EQ(untitled->wedges.first().centre, QPointF(102, 102));

    // A title wider than the pie and its legend widens the picture.
    const auto wide = pie(u"pie title A title far wider than the pie and its one short legend row\n\"a\": 1"_qs);
    ASSERT_TRUE(wide);
    for (const QRectF &text : textRects(*wide, MermaidStyle::print()))
        EXPECT_TRUE(QRectF(QPointF(0, 0), wide->size).contains(text)) << text.right() << " " << wide->size.width();

    const auto single = pie(u"pie\n\"all\": 7"_qs);
    ASSERT_TRUE(single);
    ASSERT_EQ(single->wedges.size(), 1);
    // A lone slice keeps its two ends a full turn apart; they must not be folded to the same
    // angle.
    EXPECT_DOUBLE_EQ(single->wedges[0].start, -std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(single->wedges[0].end, 3 * std::numbers::pi / 2);
}

TEST(MermaidPie, ManySlicesKeepTheLegendInsideThePicture)
{
    // Twenty rows take 420, far more than the 172 of the disc. Centred on an untitled pie at 102
    // they would start at -108, so the legend is held at the disc's top and grows downwards. The
    // heights become 16 + 420 + 16 = 452 without a title and 43 + 420 + 16 = 479 with one.
    WithFixedMetrics fixed;
    for (const QString &head : {u"pie"_qs, u"pie title Many"_qs}) {
        QString text = head;
        for (int i = 0; i < 20; ++i)
            text += u"\n\"s"_qs + QString::number(i) + u"\": 1"_qs;
        const auto scene = pie(text);
        ASSERT_TRUE(scene);
        const double cy = scene->wedges.first().centre.y();
        double firstTop = 1e9;
        for (const auto &label : scene->labels) {
            if (label.bold)
                continue;
            firstTop = std::min(firstTop, label.origin.y());
            EXPECT_LE(label.origin.y() + 15, scene->size.height() - 16);
        }
        // Not above the pie's top: below the title, and 16 from the edge without one.
        EXPECT_EQ(firstTop, cy - 86);
        EXPECT_EQ(scene->size.height(), std::ceil(firstTop + 20 * 21 + 16));
    }
}
