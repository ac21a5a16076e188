#include "QtPrinting.h"
#include "FixedMeasurer.h"
#include "MermaidGraphTestSupport.h"
#include "MermaidReading/MermaidClass.h"
#include "MermaidReading/MermaidFlowchart.h"
#include "MermaidReading/MermaidLayout.h"
#include "MermaidReading/MermaidState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

// Numbers below use the fixed metrics at 13 points: a line is 15 high, a character 7.8 wide, so a
// one-letter node is a 56 x 36 rectangle; ranks are 46 apart and nodes 28 apart (vertical).

namespace {

using Shape = MermaidScene::Shape;
using Node = MermaidGraph::Node;

MermaidScene layout(const QString &text)
{
    const auto scene = Mermaid::scene(text, MermaidStyle::print());
    return scene ? *scene : MermaidScene{};
}

MermaidScene layout(const MermaidGraph &graph)
{
    const auto scene = MermaidLayout::scene(graph, MermaidStyle::print());
    return scene ? *scene : MermaidScene{};
}

// The node boxes (not group boxes), in node order.
QList<QRectF> nodeFrames(const MermaidScene &scene)
{
    QList<QRectF> frames;
    for (const MermaidScene::Box &box : scene.boxes) {
        if (!box.isGroup)
            frames.append(box.frame);
    }
    return frames;
}

MermaidGraph::Edge edge(const QString &from, const QString &to, std::optional<QString> label = std::nullopt)
{
    MermaidGraph::Edge e;
    e.from = from;
    e.to = to;
    e.label = std::move(label);
    e.arrowAtEnd = true;
    return e;
}

void expectPoint(QPointF actual, QPointF expected, const char *what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
}

} // namespace

TEST(MermaidLayout, SingleNode)
{
    WithFixedMetrics fixed;
    const MermaidScene scene = layout(u"graph TD\nA"_qs);
    ASSERT_EQ(scene.boxes.size(), 1);
    EXPECT_EQ(scene.boxes[0].frame, QRectF(16, 16, 56, 36));
    EXPECT_EQ(scene.boxes[0].label, u"A"_qs);
    EXPECT_EQ(scene.boxes[0].shape, Shape::rectangle);
    EXPECT_EQ(scene.size, QSizeF(88, 68));
    EXPECT_TRUE(scene.lines.isEmpty() && scene.labels.isEmpty() && scene.wedges.isEmpty());
}

TEST(MermaidLayout, EmptyGraphIsAnEmptyMargin)
{
    const auto scene = MermaidLayout::scene(MermaidGraph{}, MermaidStyle::print());
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->size, QSizeF(32, 32));
    EXPECT_TRUE(scene->boxes.isEmpty());
}

TEST(MermaidLayout, CycleIsBrokenThroughOneDummy)
{
    WithFixedMetrics fixed;
    // C → A is reversed: A rank 0, B rank 1, C rank 2, and the edge runs through a dummy at
    // rank 1 beside B.
    const MermaidScene scene = layout(u"graph TD\nA-->B\nB-->C\nC-->A"_qs);
    const QList<QRectF> frames = nodeFrames(scene);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0], QRectF(45.5, 16, 56, 36));
    EXPECT_EQ(frames[1], QRectF(16, 98, 56, 36));
    EXPECT_EQ(frames[2], QRectF(45.5, 180, 56, 36));
    EXPECT_EQ(scene.size, QSizeF(119, 232)); // the dummy at x = 103 counts for the bounds
    ASSERT_EQ(scene.lines.size(), 3);
    EXPECT_EQ(scene.lines[0].points.size(), 2);
    EXPECT_EQ(scene.lines[1].points.size(), 2);
    const QList<QPointF> &back = scene.lines[2].points;
    ASSERT_EQ(back.size(), 3);
    // Drawn from C (top edge) through the dummy to A (bottom edge), the arrow at A.
    EXPECT_DOUBLE_EQ(back[0].y(), 180);
    expectPoint(back[1], {103, 116}, "dummy");
    EXPECT_DOUBLE_EQ(back[2].y(), 52);
    EXPECT_GT(back[0].x(), 73.5);
    EXPECT_TRUE(scene.lines[2].arrowAtEnd);
}

TEST(MermaidLayout, Pack)
{
    EXPECT_EQ(MermaidLayout::pack({0, 0}, {10, 10}, 28), (QList<double>{-19, 19}));
    EXPECT_EQ(MermaidLayout::pack({5}, {10}, 28), QList<double>{5});
    EXPECT_EQ(MermaidLayout::pack({}, {}, 28), QList<double>{});
    EXPECT_EQ(MermaidLayout::pack({0, 100}, {10, 10}, 28), (QList<double>{0, 100})); // far enough apart
    // Three at one spot spread symmetrically and keep their order.
    EXPECT_EQ(MermaidLayout::pack({0, 0, 0}, {10, 10, 10}, 28), (QList<double>{-38, 0, 38}));
}

TEST(MermaidLayout, Clip)
{
    const QRectF box(-50, -20, 100, 40);
    expectPoint(MermaidLayout::clip(box, Shape::rectangle, false, {100, 10}), {50, 5}, "rectangle");
    expectPoint(MermaidLayout::clip(box, Shape::hexagon, false, {0, -100}), {0, -20}, "hexagon above");
    expectPoint(MermaidLayout::clip(box, Shape::diamond, false, {100, 0}), {50, 0}, "diamond");
    expectPoint(MermaidLayout::clip(box, Shape::diamond, false, {10, 4}), {25, 10}, "diamond corner");
    expectPoint(MermaidLayout::clip(box, Shape::rounded, false, {0, 0}), {0, 0}, "centre");
    const QRectF round(-20, -20, 40, 40);
    expectPoint(MermaidLayout::clip(round, Shape::circle, false, {30, 40}), {12, 16}, "circle");
    expectPoint(MermaidLayout::clip(round, Shape::rectangle, true, {0, 50}), {0, 20}, "dot");
}

TEST(MermaidLayout, ParallelEdgesFanOut)
{
    WithFixedMetrics fixed;
    const MermaidScene scene = layout(u"graph TD\nA-->B\nA-->B\nB-->A"_qs);
    ASSERT_EQ(scene.lines.size(), 3);
    const double centre = nodeFrames(scene)[0].center().x();
    const QList<double> expected{-30, 0, 30};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(scene.lines[i].points.size(), 3);
        EXPECT_DOUBLE_EQ(scene.lines[i].points[1].x() - centre, expected[i]);
    }
    // The reversed one still runs from B (below) to A.
    EXPECT_GT(scene.lines[2].points[0].y(), scene.lines[2].points[2].y());

    // A label three characters wide (24) raises the spacing to 38.
    const MermaidScene labelled = layout(u"graph TD\nA-->|abc| B\nA-->B"_qs);
    const double middle = nodeFrames(labelled)[0].center().x();
    EXPECT_DOUBLE_EQ(labelled.lines[0].points[1].x() - middle, -19);
    EXPECT_DOUBLE_EQ(labelled.lines[1].points[1].x() - middle, 19);

    // An invisible edge is no parallel edge and draws nothing.
    const MermaidScene invisible = layout(u"graph TD\nA-->B\nA~~~B"_qs);
    ASSERT_EQ(invisible.lines.size(), 1);
    EXPECT_EQ(invisible.lines[0].points.size(), 2);
}

TEST(MermaidLayout, SelfLoop)
{
    WithFixedMetrics fixed;
    const MermaidScene scene = layout(u"graph TD\nA---|again|A\nB-.-B\nB~~~B"_qs);
    ASSERT_EQ(scene.lines.size(), 2);
    const QRectF a = nodeFrames(scene)[0];
    EXPECT_EQ(a, QRectF(16, 16, 56, 36));
    const MermaidScene::Line &loop = scene.lines[0];
    EXPECT_EQ(loop.points, (QList<QPointF>{{72, 28}, {94, 20}, {94, 48}, {72, 40}}));
    EXPECT_TRUE(loop.arrowAtEnd); // even for a link without marks
    EXPECT_FALSE(loop.arrowAtStart);
    EXPECT_EQ(loop.label, u"again"_qs);
    EXPECT_TRUE(scene.lines[1].dashed);
}

TEST(MermaidLayout, UpMirrorsDownAndLeftMirrorsRight)
{
    WithFixedMetrics fixed;
    const QString body = u"\nA-->B\nA-->C\nB-->D\nC-->D\nA-->D\nD-->E{choice}"_qs;
    const auto compare = [&](const QString &forward, const QString &backward, bool horizontal) {
        const MermaidScene one = layout(forward + body);
        const MermaidScene other = layout(backward + body);
        ASSERT_EQ(one.size, other.size);
        const QList<QRectF> a = nodeFrames(one);
        const QList<QRectF> b = nodeFrames(other);
        ASSERT_EQ(a.size(), 5);
        ASSERT_EQ(b.size(), 5);
        // Mirrored about one line: the sum of one's leading and the other's trailing edge is the
        // same for every node (the content's extent plus both margins).
        const double sum = horizontal ? a[0].left() + b[0].right() : a[0].top() + b[0].bottom();
        EXPECT_NEAR(sum, horizontal ? one.size.width() : one.size.height(), 1);
        for (qsizetype i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].size(), b[i].size());
            if (horizontal) {
                EXPECT_DOUBLE_EQ(a[i].top(), b[i].top());
                EXPECT_NEAR(a[i].left() + b[i].right(), sum, 1e-9);
            } else {
                EXPECT_DOUBLE_EQ(a[i].left(), b[i].left());
                EXPECT_NEAR(a[i].top() + b[i].bottom(), sum, 1e-9);
            }
        }
    };
    compare(u"graph TD"_qs, u"graph BT"_qs, false);
    compare(u"graph LR"_qs, u"graph RL"_qs, true);
    // Down puts rank 0 at the top, right at the left.
    const QList<QRectF> down = nodeFrames(layout(u"graph TD"_qs + body));
    EXPECT_LT(down[0].top(), down[3].top());
    const QList<QRectF> right = nodeFrames(layout(u"graph LR"_qs + body));
    EXPECT_LT(right[0].left(), right[3].left());
    EXPECT_DOUBLE_EQ(right[0].left(), 16);
}

TEST(MermaidLayout, DisconnectedChainsShareLayers)
{
    WithFixedMetrics fixed;
    const QList<QRectF> frames = nodeFrames(layout(u"graph TD\nA1-->A2\nB1-->B2"_qs));
    EXPECT_EQ(frames, (QList<QRectF>{{16, 16, 56, 36}, {16, 98, 56, 36}, {100, 16, 56, 36}, {100, 98, 56, 36}}));
}

TEST(MermaidLayout, RankGapsAndDummies)
{
    WithFixedMetrics fixed;
    // A → D spans three ranks: two 6 x 6 dummies, on the line as its inner points.
    const MermaidScene spanning = layout(u"graph TD\nA-->B-->C-->D\nA-->D"_qs);
    ASSERT_EQ(spanning.lines.size(), 4);
    EXPECT_EQ(spanning.lines[3].points.size(), 4);
    const QList<QRectF> frames = nodeFrames(spanning);
    EXPECT_DOUBLE_EQ(frames[1].top() - frames[0].bottom(), 46);

    // A label anywhere widens every gap by one line plus 6.
    const QList<QRectF> labelled = nodeFrames(layout(u"graph TD\nA-->B-->C-->D\nA-->|x|D"_qs));
    EXPECT_DOUBLE_EQ(labelled[1].top() - labelled[0].bottom(), 46 + 15 + 6);
    EXPECT_DOUBLE_EQ(labelled[2].top() - labelled[1].bottom(), 46 + 15 + 6);
    const QList<QRectF> horizontal = nodeFrames(layout(u"graph LR\nA-->|x|B"_qs));
    EXPECT_DOUBLE_EQ(horizontal[1].left() - horizontal[0].right(), 56 + 40);
}

TEST(MermaidLayout, NodeSizes)
{
    WithFixedMetrics fixed;
    const MermaidFont font = MermaidFont::regular(13);
    // "abcd" is 31.2 wide, measured 32; one line is 15.
    const QList<std::pair<Shape, QSizeF>> cases{
        {Shape::rectangle, {58, 36}}, {Shape::rounded, {58, 36}},   {Shape::cylinder, {58, 36}},
        {Shape::subroutine, {58, 36}}, {Shape::stadium, {67, 31}},  {Shape::circle, {56, 56}},
        {Shape::diamond, {75, 46.5}},  {Shape::hexagon, {81, 33}},
    };
    for (const auto &[shape, size] : cases)
        EXPECT_EQ(MermaidLayout::nodeSize(Node{u"n"_qs, u"abcd"_qs, shape, false, std::nullopt}, font), size)
            << int(shape);
    EXPECT_EQ(MermaidLayout::nodeSize(Node{u"n"_qs, u"x"_qs, Shape::circle, true, std::nullopt}, font), QSizeF(14, 14));
    EXPECT_EQ(MermaidLayout::nodeSize(Node{u"n"_qs, u""_qs, Shape::diamond, false, std::nullopt}, font), QSizeF(56, 43));
    EXPECT_EQ(MermaidLayout::nodeSize(Node{u"n"_qs, u"a\nb\nc\nd"_qs, Shape::diamond, false, std::nullopt}, font),
              QSizeF(96, 88)); // 60 + 28 is more than 0.62 x 96
    EXPECT_EQ(MermaidLayout::nodeSize(Node{u"n"_qs, u"a"_qs, Shape::stadium, false, std::nullopt}, font),
              QSizeF(60, 31));
}

TEST(MermaidLayout, GroupBoxes)
{
    WithFixedMetrics fixed;
    // Members widened by 14 and 12, plus a title band of one semibold line and 4 on top.
    const MermaidScene scene = layout(u"graph TD\nsubgraph G\nA\nend"_qs);
    ASSERT_EQ(scene.boxes.size(), 2);
    const MermaidScene::Box &group = scene.boxes[0];
    EXPECT_TRUE(group.isGroup);
    EXPECT_EQ(group.shape, Shape::rounded);
    EXPECT_EQ(group.label, u"G"_qs);
    EXPECT_EQ(group.frame, QRectF(16, 16, 84, 79));
    EXPECT_EQ(scene.boxes[1].frame, QRectF(30, 47, 56, 36));
    EXPECT_EQ(scene.size, QSizeF(116, 111));

    // A long title widens the box to the right; a group without known members has no box.
    const MermaidScene wide = layout(u"graph TD\nsubgraph A very long title\nA\nend\nsubgraph Empty\nend"_qs);
    ASSERT_EQ(wide.boxes.size(), 2);
    EXPECT_EQ(wide.boxes[0].frame, QRectF(16, 16, 164, 79)); // 17 semibold characters: 144 + 20

    // Title bands stay above their groups in every direction.
    for (const QString &direction : {u"BT"_qs, u"RL"_qs}) {
        const MermaidScene turned = layout(u"graph "_qs + direction + u"\nsubgraph G\nA-->B\nend"_qs);
        const QRectF box = turned.boxes[0].frame;
        double top = box.bottom();
        for (const QRectF &frame : nodeFrames(turned))
            top = std::min(top, frame.top());
        EXPECT_DOUBLE_EQ(top - box.top(), 12 + 19) << direction.toStdString();
    }
}

TEST(MermaidLayout, EdgeCasesOfTheGraph)
{
    WithFixedMetrics fixed;
    MermaidGraph graph;
    graph.append(Node{u"A"_qs, u"first"_qs, Shape::rectangle, false, std::nullopt});
    graph.append(Node{u"B"_qs, u"B"_qs, Shape::rectangle, false, std::nullopt});
    graph.nodes.append(Node{u"A"_qs, u"second"_qs, Shape::rectangle, false, std::nullopt}); // same id
    graph.index.insert(u"A"_qs, 2);
    graph.edges = {edge(u"B"_qs, u"A"_qs), edge(u"A"_qs, u"Nowhere"_qs)};
    const MermaidScene scene = layout(graph);
    const QList<QRectF> frames = nodeFrames(scene);
    ASSERT_EQ(frames.size(), 3);
    ASSERT_EQ(scene.lines.size(), 1);
    // The edge attaches to the later A: it ranks below B, the earlier A stays a source.
    EXPECT_DOUBLE_EQ(frames[0].top(), 16);
    EXPECT_GT(frames[2].top(), frames[1].top());
    EXPECT_DOUBLE_EQ(scene.lines[0].points.last().y(), frames[2].top());
}

TEST(MermaidLayout, EndLabelsSitBesideTheEnds)
{
    WithFixedMetrics fixed;
    const MermaidScene scene = layout(u"classDiagram\nA \"1\" --> \"many\" B"_qs);
    ASSERT_EQ(scene.lines.size(), 1);
    const QList<QPointF> &points = scene.lines[0].points;
    ASSERT_EQ(points.size(), 2);
    // A vertical line going down: u = (0, 1); the small face is 11 points, a line 13 high.
    QList<MermaidScene::Label> ends;
    for (const MermaidScene::Label &label : scene.labels) {
        if (label.small)
            ends.append(label);
    }
    ASSERT_EQ(ends.size(), 2);
    EXPECT_EQ(ends[0].text, u"1"_qs);
    EXPECT_TRUE(ends[0].secondary);
    expectPoint(ends[0].origin, {points[0].x() - (7 / 2.0 + 6), points[0].y() + 24 - 6.5}, "start label");
    EXPECT_EQ(ends[1].text, u"many"_qs);
    expectPoint(ends[1].origin, {points[1].x() + (27 / 2.0 + 6), points[1].y() - 24 - 6.5}, "end label");
}

TEST(MermaidLayout, TooManyDummiesGiveNoScene)
{
    // A chain of 1000 nodes and 150 edges across all of it would need about 150,000 dummies.
    MermaidGraph graph;
    for (int i = 0; i < 1000; ++i)
        graph.append(Node{u"N"_qs + QString::number(i), u"N"_qs, Shape::rectangle, false, std::nullopt});
    for (int i = 0; i + 1 < 1000; ++i)
        graph.edges.append(edge(u"N"_qs + QString::number(i), u"N"_qs + QString::number(i + 1)));
    for (int i = 0; i < 150; ++i)
        graph.edges.append(edge(u"N0"_qs, u"N999"_qs));
    EXPECT_FALSE(MermaidLayout::scene(graph, MermaidStyle::print()));
    graph.edges.resize(999 + 100); // 99,800 dummies
    EXPECT_TRUE(MermaidLayout::scene(graph, MermaidStyle::print()));

    MermaidGraph crowded;
    for (qsizetype i = 0; i <= MermaidGraph::maxNodes; ++i)
        crowded.append(Node{QString::number(i), QString::number(i), Shape::rectangle, false, std::nullopt});
    EXPECT_FALSE(MermaidLayout::scene(crowded, MermaidStyle::print()));
}

namespace {

// Checks the group boxes of a laid-out graph: each holds the frames of its members and the boxes
// of the groups inside it, and meets no other node and no group beside it. Group boxes come
// first in the scene, in group order; then one box per node, in node order.
void expectGroupsHold(const QString &text, const std::function<std::optional<MermaidGraph>(const QStringList &)> &reader)
{
    const std::string name = text.left(30).toStdString();
    const std::optional<MermaidGraph> graph = read(reader, text);
    ASSERT_TRUE(graph) << name;
    const MermaidScene scene = layout(*graph);
    const qsizetype groups = graph->groups.size();
    ASSERT_EQ(scene.boxes.size(), groups + graph->nodes.size()) << name;
    const auto within = [&](qsizetype group, qsizetype outer) {
        for (std::optional<qsizetype> g = group; g; g = graph->groups[*g].parent) {
            if (*g == outer)
                return true;
        }
        return false;
    };
    // The group of each node, or -1.
    QList<qsizetype> groupOf(graph->nodes.size(), -1);
    for (qsizetype g = 0; g < groups; ++g) {
        for (const QString &member : graph->groups[g].members)
            groupOf[graph->index.value(member)] = g;
    }
    const auto overlaps = [](const QRectF &a, const QRectF &b) { return a.intersected(b).isValid(); };
    for (qsizetype g = 0; g < groups; ++g) {
        const QRectF box = scene.boxes[g].frame;
        ASSERT_TRUE(scene.boxes[g].isGroup) << name;
        for (qsizetype n = 0; n < graph->nodes.size(); ++n) {
            const QRectF frame = scene.boxes[groups + n].frame;
            if (groupOf[n] >= 0 && within(groupOf[n], g)) {
                EXPECT_TRUE(box.contains(frame)) << name << ": group " << g << " lacks node " << n;
            } else {
                EXPECT_FALSE(overlaps(box, frame)) << name << ": group " << g << " covers node " << n;
            }
        }
        for (qsizetype other = 0; other < groups; ++other) {
            const QRectF otherBox = scene.boxes[other].frame;
            if (other == g)
                continue;
            if (within(other, g)) {
                EXPECT_TRUE(box.contains(otherBox)) << name << ": group " << g << " lacks group " << other;
            } else if (!within(g, other)) {
                EXPECT_FALSE(overlaps(box, otherBox)) << name << ": groups " << g << " and " << other << " meet";
            }
        }
    }
}

} // namespace

TEST(MermaidLayout, GroupsHoldTheirOwnAndKeepClearOfTheRest)
{
    const QString subgraphs =
        u"  X --> A\n  subgraph outer [Outer group]\n    A --> B\n    subgraph inner [Inner]\n      C --> D\n"
        u"    end\n    B --> C\n  end\n  subgraph side [Side]\n    E --> F\n  end\n  X --> E\n  D --> F\n"
        u"  Y --> F\n  Y --> B\n  subgraph empty [Only groups inside]\n    subgraph deep [Deep]\n      G --> H\n"
        u"    end\n  end\n  X --> H"_qs;
    for (const QString &direction : {u"TD"_qs, u"BT"_qs, u"LR"_qs, u"RL"_qs})
        expectGroupsHold(u"flowchart "_qs + direction + u'\n' + subgraphs, MermaidFlowchart::parse);

    // Side by side in one layer, and a foreign node between the ranks of a group.
    expectGroupsHold(u"flowchart TD\n  subgraph a [A]\n    A1\n  end\n  subgraph b [B]\n    B1\n  end\n"
                     u"  subgraph c [A title much wider than its node]\n    C1 --> C2 --> C3\n  end\n"
                     u"  Z --> M --> C3\n  A1 --> C2"_qs,
                     MermaidFlowchart::parse);

    const QString composites =
        u"  [*] --> Idle\n  Idle --> Busy\n  state Busy {\n    [*] --> Working\n    state Working {\n"
        u"      [*] --> Fast\n      Fast --> Slow\n    }\n    Working --> Paused\n  }\n  state Other {\n"
        u"    Waiting --> Done\n  }\n  Busy --> Waiting\n  Idle --> Done"_qs;
    for (const QString &direction : {u""_qs, u"  direction LR\n"_qs})
        expectGroupsHold(u"stateDiagram-v2\n"_qs + direction + composites, MermaidState::parse);

    expectGroupsHold(u"classDiagram\n  namespace Company.Core {\n    class User\n    class Account\n  }\n"
                     u"  namespace Company.Web {\n    class Controller\n    class View\n  }\n"
                     u"  namespace Company.Web.Admin {\n    class Panel\n  }\n"
                     u"  Controller --> User\n  View --> Account\n  Controller --> View\n  Panel --> User\n"
                     u"  Panel --> Controller"_qs,
                     MermaidClass::parse);

    // Random nesting over random edges, in both orientations.
    for (unsigned seed = 1; seed <= 16; ++seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> choice(0, 9);
        QStringList lines{seed % 2 ? u"flowchart TD"_qs : u"flowchart LR"_qs};
        int open = 0;
        for (int i = 0; i < 24; ++i) {
            const int roll = choice(random);
            if (roll < 2) {
                lines.append(u"subgraph s%1 [Group %1]"_qs.arg(i));
                ++open;
            } else if (roll < 4 && open > 0) {
                lines.append(u"end"_qs);
                --open;
            }
            lines.append(u"N%1"_qs.arg(i));
        }
        while (open-- > 0)
            lines.append(u"end"_qs);
        std::uniform_int_distribution<int> node(0, 23);
        for (int e = 0; e < 30; ++e)
            lines.append(u"N%1 --> N%2"_qs.arg(node(random)).arg(node(random)));
        expectGroupsHold(lines.join(u'\n'), MermaidFlowchart::parse);
    }
}
