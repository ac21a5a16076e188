/*
 * Tests how state diagram source becomes a graph of nodes, edges and groups, without laying it
 * out. Bodies go through state, which can come back empty, or through stateBody, which turns that
 * into an empty graph; the tests then compare ids, edges, labels and group members. Ids are
 * compared in order of first appearance, so moving a line in a body can change the expected lists.
 */
#include "QtPrinting.h"
#include "MermaidGraphTestSupport.h"
#include "MermaidReading/MermaidState.h"

#include <gtest/gtest.h>

namespace {

using Shape = MermaidScene::Shape;

std::optional<MermaidGraph> state(const QString &body)
{
    return read(MermaidState::parse, u"stateDiagram-v2\n"_qs + body);
}

// For tests that expect a graph. Those that check for its absence call state, since an empty graph
// would hide the difference.
MermaidGraph stateBody(const QString &body)
{
    const auto graph = state(body);
    return graph ? *graph : MermaidGraph{};
}

} // namespace

TEST(MermaidState, StartAndEndPoints)
{
    // The side of the arrow decides what [*] means: a source is the start, a target the end. Both
    // transitions out of [*] share one start node, so four edges need just four nodes.
    const MermaidGraph graph = stateBody(u"[*] --> Idle\nIdle --> Busy : start\nBusy --> [*]\n[*] --> Busy"_qs);
    EXPECT_EQ(nodeIds(graph), (QStringList{u"__start"_qs, u"Idle"_qs, u"Busy"_qs, u"__end"_qs}));
    EXPECT_EQ(edgeList(graph), (QStringList{u"__start>Idle"_qs, u"Idle>Busy"_qs, u"Busy>__end"_qs, u"__start>Busy"_qs}));
    const MermaidGraph::Node &start = graph.nodes[0];
    EXPECT_TRUE(start.isDot);
    EXPECT_EQ(start.shape, Shape::circle);
    EXPECT_TRUE(start.label.isEmpty());
    EXPECT_EQ(graph.nodes[1].shape, Shape::rounded);
    EXPECT_FALSE(graph.nodes[1].isDot);
    EXPECT_EQ(graph.nodes[1].label, u"Idle"_qs);
    // A transition without a colon has no label at all, which is different from an empty one.
    EXPECT_FALSE(graph.edges[0].label);
    EXPECT_EQ(graph.edges[1].label, u"start"_qs);
    for (const MermaidGraph::Edge &edge : graph.edges) {
        EXPECT_TRUE(edge.arrowAtEnd);
        EXPECT_FALSE(edge.arrowAtStart || edge.dashed || edge.thick || edge.invisible);
        EXPECT_EQ(edge.endMark, MermaidScene::Line::EndMark::Kind::arrow);
    }
    EXPECT_EQ(graph.direction, MermaidGraph::Direction::down);
}

TEST(MermaidState, CompositeStatesScopeTheirPoints)
{
    const MermaidGraph graph =
        stateBody(u"state Work {\n  [*] --> Step\n  Step --> [*]\n  state Inner {\n    [*] --> Deep\n  }\n}\n"
                  u"[*] --> Done\nIdle --> Work"_qs);
    // Each composite state has its own start and end points, told apart by a suffix: "0" in Work,
    // "0.1" in Inner. After the closing braces [*] means the plain "__start" again.
    EXPECT_EQ(nodeIds(graph), (QStringList{u"__start0"_qs, u"Step"_qs, u"__end0"_qs, u"__start0.1"_qs, u"Deep"_qs,
                                           u"__start"_qs, u"Done"_qs, u"Idle"_qs, u"Work"_qs}));
    ASSERT_EQ(graph.groups.size(), 2);
    EXPECT_EQ(graph.groups[0].title, u"Work"_qs);
    // Members belong to the innermost group, so Deep is listed under Inner and not repeated here.
    EXPECT_EQ(graph.groups[0].members, (QStringList{u"__start0"_qs, u"Step"_qs, u"__end0"_qs}));
    EXPECT_EQ(graph.groups[1].members, (QStringList{u"__start0.1"_qs, u"Deep"_qs}));
    // The composite state's name used in a transition is an ordinary state outside the group.
    EXPECT_EQ(graph.node(u"Work"_qs)->shape, Shape::rounded);
}

TEST(MermaidState, Declarations)
{
    const MermaidGraph graph = stateBody(u"state \"Waiting for input\" as S1\nstate \"Just text\"\n"
                                         u"state fork_state <<fork>>\nstate x<<fork>>\nstate Plain\n"
                                         u"state Outer {\n  state Kept\n}"_qs);
    // Without "as", a quoted text is cut at its first space: the id is "Just with its opening
    // quote, and the label keeps the full text. "x<<fork>>" yields no node, and Outer becomes a
    // group rather than a node.
    EXPECT_EQ(nodeIds(graph), (QStringList{u"S1"_qs, u"\"Just"_qs, u"fork_state"_qs, u"Plain"_qs, u"Kept"_qs}));
    EXPECT_EQ(graph.nodes[0].label, u"Waiting for input"_qs);
    EXPECT_EQ(graph.nodes[1].label, u"\"Just text\""_qs);
    EXPECT_EQ(graph.nodes[2].label, u"fork_state <<fork>>"_qs);
    EXPECT_EQ(graph.groups[0].members, QStringList{u"Kept"_qs});
}

TEST(MermaidState, Descriptions)
{
    const MermaidGraph graph =
        stateBody(u"Idle\nIdle : waiting\nIdle : ready\nstate Box {\n  Fresh : made here\n  Bare\n}\nbad name : x"_qs);
    // The first description replaces the default label, which is the id; the next one is added on
    // a new line.
    EXPECT_EQ(graph.node(u"Idle"_qs)->label, u"waiting\nready"_qs);
    EXPECT_EQ(graph.node(u"Fresh"_qs)->label, u"made here"_qs);
    EXPECT_EQ(graph.groups[0].members, QStringList{u"Bare"_qs}); // a description makes no member
    EXPECT_FALSE(graph.node(u"bad name"_qs));
}

TEST(MermaidState, SkippedLines)
{
    // A direction inside a composite state applies to the whole graph. Lines within a note are
    // still read one by one, so the lone word "Single" becomes a state while the longer line does
    // not. The chained arrow gives no edge, and the extra closing brace is ignored.
    const MermaidGraph graph = stateBody(u"state Work {\n  direction LR\n  A\n  --\n  B\n}\nnote right of A\n"
                                         u"Single\nseveral words here\nend note\nnote left of B : one line\n"
                                         u"classDef hot fill:red\nclass A hot\nstyle A fill:red\nA --> B --> C\n}"_qs);
    EXPECT_EQ(graph.direction, MermaidGraph::Direction::right);
    EXPECT_EQ(nodeIds(graph), (QStringList{u"A"_qs, u"B"_qs, u"Single"_qs}));
    EXPECT_EQ(graph.groups[0].members, (QStringList{u"A"_qs, u"B"_qs}));
    EXPECT_TRUE(graph.edges.isEmpty());
}

TEST(MermaidState, TransitionForms)
{
    // Without spaces the arrow still ends the source's name.
    EXPECT_EQ(edgeList(stateBody(u"A-->B"_qs)), QStringList{u"A>B"_qs});
    EXPECT_EQ(edgeList(stateBody(u"A -> B"_qs)), QStringList{u"A>B"_qs});
    // Names may contain single dashes and dots, so the source here ends at "--" and not at the
    // first dash.
    EXPECT_EQ(edgeList(stateBody(u"a-b-->c.d : go"_qs)), QStringList{u"a-b>c.d"_qs});
    EXPECT_EQ(stateBody(u"A --> B :   "_qs).edges[0].label, std::nullopt);
}

// A graph is refused both when no state is found and when there are too many. The last case has
// maxNodes / 2 + 1 lines with two new states each, which just exceeds the limit.
TEST(MermaidState, NothingToDraw)
{
    EXPECT_FALSE(state(u""_qs));
    EXPECT_FALSE(state(u"note right of A : x\nclassDef a b"_qs));
    EXPECT_FALSE(MermaidState::parse({u"stateDiagram"_qs}));
    // Far more states than a diagram can show.
    EXPECT_FALSE(state(repeated(u"S{i}a --> S{i}b"_qs, int(MermaidGraph::maxNodes) / 2 + 1)));
}
