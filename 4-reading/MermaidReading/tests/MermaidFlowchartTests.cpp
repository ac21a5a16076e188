/*
 * Checks how flowchart text becomes a MermaidGraph, from the direction on the keyword line through
 * statements, nodes, links and subgraphs to the size limits. Most tests hand a body to
 * flowchartBody, which adds a keyword line without a direction, and then compare node ids and
 * edges written as "A>B". Two tests go below the parser: one calls splitStatements, the other
 * compares the hand-written link readers with regular expressions on random text. The last test
 * covers both ways of handling large input, skipping one statement or refusing the whole diagram.
 */
#include "QtPrinting.h"
#include "MermaidGraphTestSupport.h"
#include "MermaidReading/MermaidFlowchart.h"
#include "Platform/Regex.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Direction = MermaidGraph::Direction;
using Shape = MermaidScene::Shape;
using Kind = MermaidScene::Line::EndMark::Kind;

std::optional<MermaidGraph> flowchart(const QString &text)
{
    return read(MermaidFlowchart::parse, text);
}

// A refusal comes back as a graph without nodes, so tests about refusal call flowchart. The
// keyword line names no direction, which makes down the default for these bodies.
MermaidGraph flowchartBody(const QString &body)
{
    const auto graph = flowchart(u"flowchart\n"_qs + body);
    return graph ? *graph : MermaidGraph{};
}

} // namespace

TEST(MermaidFlowchart, DirectionFromTheKeywordLine)
{
    // Direction words match in any case, further words on the line are ignored, and TB, TD or no
    // word at all mean down.
    const QList<std::pair<QString, Direction>> cases{
        {u"graph LR; A-->B"_qs, Direction::right}, {u"flowchart\nA"_qs, Direction::down},
        {u"flowchart TB\nA"_qs, Direction::down},  {u"graph TD\nA"_qs, Direction::down},
        {u"graph BT\nA"_qs, Direction::up},        {u"graph RL\nA"_qs, Direction::left},
        {u"graph lr extra\nA"_qs, Direction::right},
    };
    for (const auto &[text, direction] : cases) {
        const auto graph = flowchart(text);
        ASSERT_TRUE(graph) << text.toStdString();
        EXPECT_EQ(graph->direction, direction) << text.toStdString();
    }
    // The semicolon ends the keyword statement, so the rest of the same line has to be read as a
    // body.
    const auto sameLine = flowchart(u"graph LR; A-->B"_qs);
    EXPECT_EQ(edgeList(*sameLine), QStringList{u"A>B"_qs});
}

TEST(MermaidFlowchart, NothingToDraw)
{
    // Styling, click and title statements create no nodes, even where they name A, and a diagram
    // without nodes counts as nothing to draw.
    EXPECT_FALSE(flowchart(u"graph TD\nclassDef x fill:#f00\nclass A x\nstyle A fill:#f00\nclick A call()\n"
                           u"linkStyle 0 stroke:#f00\naccTitle: t"_qs));
    EXPECT_FALSE(flowchart(u"graph TD"_qs));
    EXPECT_FALSE(flowchart(u"graph TD\n-A --> B"_qs)); // an id cannot begin with a dash
    EXPECT_FALSE(MermaidFlowchart::parse({}));
}

TEST(MermaidFlowchart, NodeShapesAndLabels)
{
    struct Case {
        QString statement;
        Shape shape;
        QString label;
    };
    // The longest bracket pair that also closes wins: (((x))) and ((x)) are circles, (x) is
    // rounded. In A[(x] the cylinder form never closes, so the plain bracket is used and the label
    // is "(x". If no form closes, or a space comes before the bracket, the node keeps its id as
    // label. Slanted and flag shapes fall back to a rectangle. Quotes protect brackets and
    // semicolons, and entities, line breaks and Markdown marks are resolved in the label.
    const QList<Case> cases{
        {u"A(((x)))"_qs, Shape::circle, u"x"_qs},      {u"A((x))"_qs, Shape::circle, u"x"_qs},
        {u"A[(x)]"_qs, Shape::cylinder, u"x"_qs},      {u"A[[x]]"_qs, Shape::subroutine, u"x"_qs},
        {u"A([x])"_qs, Shape::stadium, u"x"_qs},       {u"A{{x}}"_qs, Shape::hexagon, u"x"_qs},
        {u"A>x]"_qs, Shape::rectangle, u"x"_qs},       {u"A[/x/]"_qs, Shape::rectangle, u"x"_qs},
        {u"A[/x\\]"_qs, Shape::rectangle, u"x"_qs},    {u"A[\\x/]"_qs, Shape::rectangle, u"x"_qs},
        {u"A(x)"_qs, Shape::rounded, u"x"_qs},         {u"A{x}"_qs, Shape::diamond, u"x"_qs},
        {u"A[(x]"_qs, Shape::rectangle, u"(x"_qs},     {u"A[unclosed"_qs, Shape::rectangle, u"A"_qs},
        {u"A [x]"_qs, Shape::rectangle, u"A"_qs},      {u"A[\"a;]b\"] --> B"_qs, Shape::rectangle, u"a;]b"_qs},
        {u"A[\"say &quot;hi&quot;\"]"_qs, Shape::rectangle, u"say \"hi\""_qs},
        {u"A[one<br>two]"_qs, Shape::rectangle, u"one\ntwo"_qs},
        {u"A[\"`**bare**`\"]"_qs, Shape::rectangle, u"bare"_qs},
        {u"A[\"unclosed]"_qs, Shape::rectangle, u"A"_qs},
    };
    for (const Case &c : cases) {
        const MermaidGraph graph = flowchartBody(c.statement);
        // Stops before nodes[0] is read from an empty list.
        ASSERT_FALSE(graph.nodes.isEmpty()) << c.statement.toStdString();
        EXPECT_EQ(graph.nodes[0].id, u"A"_qs) << c.statement.toStdString();
        EXPECT_EQ(graph.nodes[0].shape, c.shape) << c.statement.toStdString();
        EXPECT_EQ(graph.nodes[0].label, c.label) << c.statement.toStdString();
    }
    // A statement that is one quoted label with ";" and "]" inside stays one statement.
    EXPECT_EQ(edgeList(flowchartBody(u"A[\"a;]b\"] --> B"_qs)), QStringList{u"A>B"_qs});
    EXPECT_EQ(nodeIds(flowchartBody(u"A [x]"_qs)), QStringList{u"A"_qs});
}

TEST(MermaidFlowchart, LaterMentionsReshapeAndBareMentionsKeep)
{
    // The second line gives A a new shape and label but no new node, and the bare A after it must
    // not reset them to the defaults. Positions stay fixed, so index still finds B at 1.
    const MermaidGraph graph = flowchartBody(u"A[Start] --> B{Is it?}\nA((Again))\nA"_qs);
    ASSERT_EQ(graph.nodes.size(), 2);
    EXPECT_EQ(graph.nodes[0].shape, Shape::circle);
    EXPECT_EQ(graph.nodes[0].label, u"Again"_qs);
    EXPECT_EQ(graph.nodes[1].shape, Shape::diamond);
    EXPECT_EQ(graph.nodes[1].label, u"Is it?"_qs);
    EXPECT_EQ(graph.index.value(u"B"_qs), 1);
    EXPECT_EQ(graph.node(u"B"_qs)->label, u"Is it?"_qs);
    EXPECT_FALSE(graph.node(u"C"_qs));
}

TEST(MermaidFlowchart, LinkForms)
{
    // Flags: d dashed, t thick, i invisible, e mark at the end, s mark at the start.
    struct Case {
        QString statement;
        QStringList edges;
        QString flags;
        Kind mark = Kind::arrow;
        // An absent label differs from an empty one: "---" gives none, "---||" gives one with no
        // text.
        std::optional<QString> label;
    };
    // Builds a case with exactly one expected edge, which is what makes edges[0] valid in the loop
    // below.
    const auto c = [](QString statement, QString edge, QString flags, Kind mark = Kind::arrow,
                      std::optional<QString> label = std::nullopt) {
        return Case{std::move(statement), {std::move(edge)}, std::move(flags), mark, std::move(label)};
    };
    // The dash count changes nothing but the length of the written link, so "-->" and "---->"
    // expect the same. An x or o directly before the dashes is a start mark and not a node. A
    // single dash inside a word belongs to the id, as in A-B. Text may stand between pipes or, set
    // off by spaces, inside the link.
    const QList<Case> cases{
        c(u"A --> B"_qs, u"A>B"_qs, u"e"_qs),
        c(u"A --- B"_qs, u"A>B"_qs, u""_qs),
        c(u"A ----> B"_qs, u"A>B"_qs, u"e"_qs),
        c(u"A -.-> B"_qs, u"A>B"_qs, u"de"_qs),
        c(u"A -..-> B"_qs, u"A>B"_qs, u"de"_qs),
        c(u"A -.- B"_qs, u"A>B"_qs, u"d"_qs),
        c(u"A ==> B"_qs, u"A>B"_qs, u"te"_qs),
        c(u"A === B"_qs, u"A>B"_qs, u"t"_qs),
        c(u"A ~~~ B"_qs, u"A>B"_qs, u"i"_qs),
        c(u"A --o B"_qs, u"A>B"_qs, u"e"_qs, Kind::circle),
        c(u"A --x B"_qs, u"A>B"_qs, u"e"_qs, Kind::cross),
        c(u"A x--x B"_qs, u"A>B"_qs, u"es"_qs, Kind::cross),
        c(u"A o--o B"_qs, u"A>B"_qs, u"es"_qs, Kind::circle),
        c(u"A <--> B"_qs, u"A>B"_qs, u"es"_qs),
        c(u"A -->|yes| B"_qs, u"A>B"_qs, u"e"_qs, Kind::arrow, u"yes"_qs),
        c(u"A ---|| B"_qs, u"A>B"_qs, u""_qs, Kind::arrow, u""_qs),
        c(u"A -- yes --> B"_qs, u"A>B"_qs, u"e"_qs, Kind::arrow, u"yes"_qs),
        c(u"A -. maybe .-> B"_qs, u"A>B"_qs, u"de"_qs, Kind::arrow, u"maybe"_qs),
        c(u"A == sure ==> B"_qs, u"A>B"_qs, u"te"_qs, Kind::arrow, u"sure"_qs),
        c(u"A -- two words --- B"_qs, u"A>B"_qs, u""_qs, Kind::arrow, u"two words"_qs),
        c(u"A:::warn --> B"_qs, u"A>B"_qs, u"e"_qs),
        c(u"A-B --> C"_qs, u"A-B>C"_qs, u"e"_qs),
        c(u"A --> B foo"_qs, u"A>B"_qs, u"e"_qs),
        c(u"A-->B;"_qs, u"A>B"_qs, u"e"_qs),
    };
    for (const Case &c : cases) {
        const MermaidGraph graph = flowchartBody(c.statement);
        const std::string name = c.statement.toStdString();
        ASSERT_EQ(edgeList(graph), c.edges) << name;
        const MermaidGraph::Edge &edge = graph.edges[0];
        EXPECT_EQ(edge.dashed, c.flags.contains(u'd')) << name;
        EXPECT_EQ(edge.thick, c.flags.contains(u't')) << name;
        EXPECT_EQ(edge.invisible, c.flags.contains(u'i')) << name;
        EXPECT_EQ(edge.arrowAtEnd, c.flags.contains(u'e')) << name;
        EXPECT_EQ(edge.arrowAtStart, c.flags.contains(u's')) << name;
        // The kind is compared even for links without a mark. It then stays at arrow, and
        // arrowAtEnd alone says that nothing is drawn.
        EXPECT_EQ(edge.endMark, c.mark) << name;
        // Flowchart links have one kind for both ends, so startMark stays empty even for "x--x".
        // Entity-relationship edges are the ones that fill it.
        EXPECT_FALSE(edge.startMark) << name;
        EXPECT_EQ(edge.label, c.label) << name;
    }
    // The class name after ":::" and a trailing word are no nodes.
    EXPECT_EQ(nodeIds(flowchartBody(u"A:::warn --> B"_qs)), (QStringList{u"A"_qs, u"B"_qs}));
    EXPECT_EQ(nodeIds(flowchartBody(u"A --> B foo"_qs)), (QStringList{u"A"_qs, u"B"_qs}));
}

TEST(MermaidFlowchart, LinkTextNeedsItsOwnForm)
{
    // Pipes apart from the link are not read: the link has no node after it and is dropped.
    const MermaidGraph spacedPipes = flowchartBody(u"A --> |yes| B"_qs);
    EXPECT_EQ(nodeIds(spacedPipes), QStringList{u"A"_qs});
    EXPECT_TRUE(spacedPipes.edges.isEmpty());

    // Text glued to the dashes is a node of its own.
    const MermaidGraph glued = flowchartBody(u"A --yes--> B"_qs);
    EXPECT_EQ(nodeIds(glued), (QStringList{u"A"_qs, u"yes"_qs, u"B"_qs}));
    ASSERT_EQ(edgeList(glued), (QStringList{u"A>yes"_qs, u"yes>B"_qs}));
    EXPECT_FALSE(glued.edges[0].arrowAtEnd);
    EXPECT_TRUE(glued.edges[1].arrowAtEnd);
    EXPECT_FALSE(glued.edges[0].label);
}

TEST(MermaidFlowchart, NodeGroupsAndChains)
{
    // Each source is joined to each target, with the sources in the outer loop: A to C and D, then
    // B to C and D.
    EXPECT_EQ(edgeList(flowchartBody(u"A & B --> C & D"_qs)),
              (QStringList{u"A>C"_qs, u"A>D"_qs, u"B>C"_qs, u"B>D"_qs}));
    EXPECT_EQ(edgeList(flowchartBody(u"A --> B --> C"_qs)), (QStringList{u"A>B"_qs, u"B>C"_qs}));
    // The whole target group becomes the source group of the next link, so B and C both lead to D.
    EXPECT_EQ(edgeList(flowchartBody(u"A --> B & C --> D"_qs)),
              (QStringList{u"A>B"_qs, u"A>C"_qs, u"B>D"_qs, u"C>D"_qs}));
    // A link without a node after it is dropped; the nodes read so far stay.
    const MermaidGraph dangling = flowchartBody(u"A --> B -->"_qs);
    EXPECT_EQ(edgeList(dangling), QStringList{u"A>B"_qs});
}

TEST(MermaidFlowchart, SubgraphsCollectNewNodes)
{
    const MermaidGraph graph =
        flowchartBody(u"X --> Y\nsubgraph one [Group one]\nA --> B\nX --> Z\nsubgraph inner\nC\nend\nend\nB --> D"_qs);
    ASSERT_EQ(graph.groups.size(), 2);
    EXPECT_EQ(graph.groups[0].title, u"Group one"_qs);
    EXPECT_EQ(graph.groups[0].members, (QStringList{u"A"_qs, u"B"_qs, u"Z"_qs}));
    EXPECT_EQ(graph.groups[1].title, u"inner"_qs);
    EXPECT_EQ(graph.groups[1].members, QStringList{u"C"_qs});
    EXPECT_EQ(graph.groups[0].parent, std::nullopt);
    // The parent is a position in groups, not a title or an id.
    EXPECT_EQ(graph.groups[1].parent, 0); // opened inside the first

    // Without brackets the rest of the line is the title, and a bare keyword gives an empty one.
    // With brackets, the bracketed text is the title and the word before it is not shown.
    const MermaidGraph titles =
        flowchartBody(u"subgraph Some words\nA\nEND\nSUBGRAPHS\nB\nend\nend\nsubgraph\nC\nsubgraph a[\"Quoted\"]\nD"_qs);
    ASSERT_EQ(titles.groups.size(), 4);
    EXPECT_EQ(titles.groups[0].title, u"Some words"_qs);
    EXPECT_EQ(titles.groups[1].title, u"S"_qs); // the letters of subgraph open one even inside a longer word
    EXPECT_EQ(titles.groups[2].title, u""_qs);
    EXPECT_EQ(titles.groups[3].title, u"Quoted"_qs);
    EXPECT_EQ(titles.groups[3].members, QStringList{u"D"_qs}); // an unclosed subgraph needs no end
}

TEST(MermaidFlowchart, DirectionStatements)
{
    // Inside a subgraph the statement leaves the direction of the diagram alone; at the top level
    // it applies even after nodes have been read.
    EXPECT_EQ(flowchartBody(u"subgraph s\ndirection LR\nA\nend"_qs).direction, Direction::down);
    EXPECT_EQ(flowchartBody(u"A\ndirection LR"_qs).direction, Direction::right);
    EXPECT_EQ(flowchartBody(u"A-->B; %% note\n"_qs).edges.size(), 1);
}

TEST(MermaidFlowchart, SplitStatements)
{
    // A semicolon splits only outside brackets and quotes. A final one leaves an empty last
    // statement. A stray closing bracket must not push the depth below zero, or the semicolon in
    // "A];B" would no longer split. Brackets that never close hold the rest of the line together,
    // as in "A(((;B".
    const QList<std::pair<QString, QStringList>> cases{
        {u""_qs, {u""_qs}},
        {u"A-->B;"_qs, {u"A-->B"_qs, u""_qs}},
        {u"A[x;y];B"_qs, {u"A[x;y]"_qs, u"B"_qs}},
        {u"A[\"a;]b\"];B"_qs, {u"A[\"a;]b\"]"_qs, u"B"_qs}},
        {u"A];B"_qs, {u"A]"_qs, u"B"_qs}},
        {u"A(((;B"_qs, {u"A(((;B"_qs}},
        {u"\";\";x"_qs, {u"\";\""_qs, u"x"_qs}},
    };
    for (const auto &[line, statements] : cases)
        EXPECT_EQ(MermaidFlowchart::splitStatements(line), statements) << line.toStdString();
}

// The two link readers stand for the written patterns; compare them with those patterns over
// many short random texts built from the characters that matter.
TEST(MermaidFlowchart, LinkReadersMatchTheirPatterns)
{
    // Groups are the start mark, the opening dashes, the text, the closing dashes and the end
    // mark. For " -- yes -->" they give no start mark, "--", "yes", "--" and ">", and the match
    // ends at 11.
    const Regex spaced = Regex::shared(uR"re(^\s*(<)?(--|==|-\.)\s+(.+?)\s+(-{2,}|={2,}|\.-+|-{2,}\.?)(>|x|o)?)re");
    // An x or o counts as a start mark only with a dash after it, which the lookahead checks
    // without consuming it. Group 4 is the piped part with its bars and group 5 the text between
    // them.
    const Regex plain = Regex::shared(uR"re(^\s*(<|x(?=-)|o(?=-))?(-{2,}|={2,}|-\.+-|~{3,})(>|x|o)?(\|([^|]*)\|)?)re");
    // Pieces rather than single characters, so that links with text, long space runs and odd
    // spaces turn up often.
    const QStringList pieces{u"-"_qs, u"--"_qs, u"-."_qs, u".-"_qs, u"."_qs, u"=="_qs, u"~~~"_qs, u"~"_qs,
                             u" "_qs, u"  "_qs, u"   "_qs, u">"_qs, u"<"_qs, u"x"_qs, u"o"_qs, u"|"_qs,
                             u"ab"_qs, u"\t"_qs, u"\u00A0"_qs, u"\u2028"_qs, u"\u001C"_qs, u"\n"_qs};
    // A fixed seed repeats the same texts on each run, so a failure can be reproduced. The mapping
    // done by the distributions is left to the standard library, so another library may produce
    // other texts.
    std::mt19937 random(20240611);
    // Zero pieces are allowed, which covers the empty text. Three can already make a spaced link:
    // "--", three spaces, "--" matches with a single space as its text.
    std::uniform_int_distribution<int> length(0, 9);
    std::uniform_int_distribution<int> pick(0, int(pieces.size()) - 1);
    // Used just for the one-character mark groups, so a group that took part has a character at 0.
    const auto optionalChar = [](const Regex::Match &m, QStringView text, int group) -> std::optional<QChar> {
        if (m.group(group).isNotFound())
            return std::nullopt;
        return m.captured(text, group).at(0);
    };
    int matched = 0;
    for (int round = 0; round < 60000; ++round) {
        QString text;
        for (int i = length(random); i > 0; --i)
            text += pieces[pick(random)];
        const std::string name = text.toStdString();

        const auto expectedSpaced = spaced.firstMatch(text);
        const auto actualSpaced = MermaidFlowchart::spacedLink(text);
        // ASSERT ends the test at the first difference, which avoids thousands of repeated
        // messages and guarantees that actualSpaced holds a value when it is dereferenced below.
        ASSERT_EQ(expectedSpaced.has_value(), actualSpaced.has_value()) << name;
        if (expectedSpaced) {
            ++matched;
            MermaidFlowchart::LinkMatch expected;
            expected.end = expectedSpaced->range.end();
            expected.startCharacter = optionalChar(*expectedSpaced, text, 1);
            // The body joins both halves of the link without the text, so "-- yes -->" has the
            // body "----".
            expected.body = expectedSpaced->captured(text, 2).toString() + expectedSpaced->captured(text, 4).toString();
            expected.endCharacter = optionalChar(*expectedSpaced, text, 5);
            expected.text = expectedSpaced->captured(text, 3).toString();
            ASSERT_EQ(*actualSpaced, expected) << name;
        }

        const auto expectedPlain = plain.firstMatch(text);
        const auto actualPlain = MermaidFlowchart::plainLink(text);
        ASSERT_EQ(expectedPlain.has_value(), actualPlain.has_value()) << name;
        if (expectedPlain) {
            MermaidFlowchart::LinkMatch expected;
            expected.end = expectedPlain->range.end();
            expected.startCharacter = optionalChar(*expectedPlain, text, 1);
            expected.body = expectedPlain->captured(text, 2).toString();
            expected.endCharacter = optionalChar(*expectedPlain, text, 3);
            // Asks for group 4, the bars, because group 5 may be matched and empty: "--||" must
            // give an empty text, not an absent one.
            if (!expectedPlain->group(4).isNotFound())
                expected.text = expectedPlain->captured(text, 5).toString();
            ASSERT_EQ(*actualPlain, expected) << name;
        }
    }
    EXPECT_GT(matched, 200); // the spaced form was exercised
}

TEST(MermaidFlowchart, PositionsCountUserPerceivedCharacters)
{
    // "e" with a combining accent is one character of the id; a quote with a combining mark is
    // not a quote.
    const MermaidGraph graph = flowchartBody(u"Cafe\u0301 --> B[\"\u0301x]"_qs);
    EXPECT_EQ(nodeIds(graph), (QStringList{u"Cafe\u0301"_qs, u"B"_qs}));
    // The quote and its accent count as one character, so no quoted label begins here and the
    // bracket content is taken as it stands, quote included.
    EXPECT_EQ(graph.nodes[1].label, u"\"\u0301x"_qs);
}

TEST(MermaidFlowchart, UntrustedSizesGiveNothing)
{
    // 150 by 150 sources and targets in one statement would be 22,500 edges.
    const QString sources = repeated(u"A{i}"_qs, 150, u'&');
    const QString targets = repeated(u"B{i}"_qs, 150, u'&');
    // Makes sure the refusal below comes from the number of edges. A statement over the length
    // limit would be skipped, which also leaves nothing to draw.
    ASSERT_LT(sources.size() + targets.size(), MermaidGraph::maxStatementLength);
    EXPECT_FALSE(flowchart(u"graph TD\n"_qs + sources + u" --> "_qs + targets));
    // Within the edge limit it is drawn.
    EXPECT_TRUE(flowchart(u"graph TD\n"_qs + repeated(u"A{i}"_qs, 50, u'&') + u" --> "_qs +
                          repeated(u"B{i}"_qs, 50, u'&')));

    // A statement over the length limit is passed over unread.
    const QString longLabel(MermaidGraph::maxStatementLength, u'x');
    const auto skipped = flowchart(u"graph TD\nA[\""_qs + longLabel + u"\"] --> B\nC"_qs);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(nodeIds(*skipped), QStringList{u"C"_qs});

    // One node too many refuses the whole diagram instead of cutting it short; the exact maximum
    // is still accepted.
    EXPECT_FALSE(flowchart(u"graph TD\n"_qs + repeated(u"N{i}"_qs, int(MermaidGraph::maxNodes) + 1, u';')));
    EXPECT_TRUE(flowchart(u"graph TD\n"_qs + repeated(u"N{i}"_qs, int(MermaidGraph::maxNodes), u';')));
    // The node A is there so that the refusal can only come from the number of groups.
    EXPECT_FALSE(flowchart(u"graph TD\nA\n"_qs + repeated(u"subgraph"_qs, int(MermaidGraph::maxGroups) + 1, u';')));

    // Spaces and dashes that make the link patterns work hard are read in reasonable time.
    const QString spaces(MermaidGraph::maxStatementLength - 20, u' ');
    EXPECT_TRUE(flowchart(u"graph TD\nA --"_qs + spaces + u"x"_qs));
    // After every "--" a space follows, so the spaced form is tried each time, but no later dashes
    // have a space in front of them. Each of the 450 links may thus search the rest of the
    // statement for a closing half in vain.
    EXPECT_TRUE(flowchart(u"graph TD\n"_qs + repeated(u"a--"_qs, 450, u' ')));
}
