#include "QtPrinting.h"
#include "FixedMeasurer.h"
#include "MermaidGraphTestSupport.h"
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidMindmap.h"

#include <gtest/gtest.h>

// Numbers below use the fixed metrics at 13 points: a character is 7.8 wide (8.45 semibold), a
// line 15 high, so a one-letter node is a 44 x 30 box.

namespace {

using Shape = MermaidScene::Shape;


std::optional<QList<MermaidMindmap::Node>> outline(const QString &body)
{
    return MermaidMindmap::parse(preparedLines(u"mindmap\n"_qs + body));
}

MermaidScene mindmapLayout(const QString &body)
{
    const auto scene = MermaidMindmap::scene(preparedLines(u"mindmap\n"_qs + body), MermaidStyle::print());
    return scene ? *scene : MermaidScene{};
}

QList<std::optional<int>> parents(const QList<MermaidMindmap::Node> &nodes)
{
    QList<std::optional<int>> list;
    for (const auto &node : nodes)
        list.append(node.parent);
    return list;
}

} // namespace

TEST(MermaidMindmap, Outline)
{
    auto nodes = outline(u"A\n  B\n  C\n    D\n  ::icon(fa fa-book)\n  :::urgent\nE"_qs);
    ASSERT_TRUE(nodes);
    EXPECT_EQ(parents(*nodes), (QList<std::optional<int>>{std::nullopt, 0, 0, 2, 0}));
    EXPECT_EQ((*nodes)[0].children, (QList<int>{1, 2, 4}));

    // Equal indentation under the root still hangs under it; a dedent below every open entry too.
    nodes = outline(u"    A\n    B\n  C"_qs);
    ASSERT_TRUE(nodes);
    EXPECT_EQ(parents(*nodes), (QList<std::optional<int>>{std::nullopt, 0, 0}));

    EXPECT_FALSE(outline(QString()));
    EXPECT_FALSE(outline(u"\n%% c\n::icon(x)\n:::cls"_qs));
}

TEST(MermaidMindmap, Limits)
{
    // A chain 61 levels deep: the line 61 levels below the root is passed over, later lines read.
    QStringList body;
    for (int depth = 0; depth <= 61; ++depth)
        body.append(QString(depth, u' ') + u'n' + QString::number(depth));
    body.append(u" back"_qs);
    auto nodes = outline(body.join(u'\n'));
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->size(), 62);
    EXPECT_EQ(nodes->at(60).text, u"n60"_qs);
    EXPECT_EQ(nodes->last().text, u"back"_qs);
    EXPECT_EQ(nodes->last().parent, 0);

    body.clear();
    for (int i = 0; i < 1001; ++i)
        body.append(u"  n"_qs + QString::number(i));
    nodes = outline(body.join(u'\n'));
    ASSERT_TRUE(nodes);
    EXPECT_EQ(nodes->size(), MermaidMindmap::maxNodes);
    EXPECT_EQ(nodes->last().text, u"n999"_qs);
}

TEST(MermaidMindmap, LabelsAndShapes)
{
    struct Case {
        QString line;
        QString text;
        Shape shape;
    };
    const QList<Case> cases{
        {u"root((Central))"_qs, u"Central"_qs, Shape::circle},
        {u"a))b(("_qs, u"b"_qs, Shape::stadium},
        {u"a{{b}}"_qs, u"b"_qs, Shape::hexagon},
        {u"a)b("_qs, u"b"_qs, Shape::hexagon},
        {u"a(b)"_qs, u"b"_qs, Shape::rounded},
        {u"a[b]"_qs, u"b"_qs, Shape::rectangle},
        {u"[only]"_qs, u"only"_qs, Shape::rectangle},
        {u"plain text"_qs, u"plain text"_qs, Shape::rounded},
        {u"Hello world (note)"_qs, u"Hello world (note)"_qs, Shape::rounded},
        {u"x[Text]:::urgent"_qs, u"Text"_qs, Shape::rectangle},
        {u"Node ::icon(fa fa-book)"_qs, u"Node"_qs, Shape::rounded},
        {u"a[\"`**bold** *it*`\"]"_qs, u"bold it"_qs, Shape::rectangle},
        {u"a(b<br>c)"_qs, u"b\nc"_qs, Shape::rounded},
    };
    for (const Case &c : cases) {
        const auto [text, shape] = MermaidMindmap::label(c.line);
        EXPECT_EQ(text, c.text) << c.line.toStdString();
        EXPECT_EQ(shape, c.shape) << c.line.toStdString();
    }
}

TEST(MermaidMindmap, RootAlone)
{
    WithFixedMetrics fixed;
    const MermaidScene scene = mindmapLayout(u"Root"_qs);
    ASSERT_EQ(scene.boxes.size(), 1);
    // "Root" in semibold: 33.8, so 34 wide; box 58 x 30.
    EXPECT_EQ(scene.boxes[0].frame, QRectF(16, 16, 58, 30));
    EXPECT_TRUE(scene.boxes[0].labelBold);
    EXPECT_FALSE(scene.boxes[0].tint);
    EXPECT_EQ(scene.size, QSizeF(58 + 32, 30 + 32));
    EXPECT_TRUE(scene.lines.isEmpty());
}

TEST(MermaidMindmap, SidesAndBranches)
{
    WithFixedMetrics fixed;
    const MermaidScene scene = mindmapLayout(u"R\n  a\n  b\n  c\n    c1\n  d\n  e\n  f\n  g\n  h\n  i"_qs);
    ASSERT_EQ(scene.boxes.size(), 11);
    const double rootX = scene.boxes[0].frame.center().x();
    auto isRight = [&](int box) { return scene.boxes[box].frame.center().x() > rootX; };
    // Equal subtrees alternate right, left, right; ties go right.
    EXPECT_TRUE(isRight(1));
    EXPECT_FALSE(isRight(2));
    EXPECT_TRUE(isRight(3));
    EXPECT_TRUE(isRight(4)); // c1 follows its parent's side
    // Branch colours follow the root's children; the ninth child wraps to colour 0 when drawn.
    EXPECT_EQ(scene.boxes[1].tint, 0);
    EXPECT_EQ(scene.boxes[4].tint, 2);
    EXPECT_EQ(scene.boxes[10].tint, 8);
    for (const auto &line : scene.lines)
        EXPECT_FALSE(line.arrowAtEnd);
    EXPECT_EQ(scene.lines[3].colourIndex, 2);
    // The root's box and the first column 40 apart; c1 in the next column, 40 past c.
    const QRectF root = scene.boxes[0].frame;
    const QRectF a = scene.boxes[1].frame;
    const QRectF c1 = scene.boxes[4].frame;
    EXPECT_EQ(a.left(), root.center().x() + root.width() / 2 + 40);
    EXPECT_EQ(c1.left(), a.left() + 44 + 40);
    // c and c1 share a centre line: a straight two-point line; a is joined by an elbow.
    EXPECT_EQ(scene.lines[3].points.size(), 2);
    EXPECT_EQ(scene.lines[0].points.size(), 4);
    EXPECT_EQ(scene.lines[0].points.first(), QPointF(root.right(), root.center().y()));
    EXPECT_EQ(scene.lines[0].points.last(), QPointF(a.left(), a.center().y()));
    const QRectF b = scene.boxes[2].frame;
    EXPECT_EQ(scene.lines[1].points.first(), QPointF(root.left(), root.center().y()));
    EXPECT_EQ(scene.lines[1].points.last(), QPointF(b.right(), b.center().y()));
    // Everything starts 16 from the edges.
    double minX = 1e9, minY = 1e9;
    for (const auto &box : scene.boxes) {
        minX = std::min(minX, box.frame.left());
        minY = std::min(minY, box.frame.top());
    }
    EXPECT_EQ(minX, 16);
    EXPECT_EQ(minY, 16);
}
