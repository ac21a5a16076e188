/*
 * Checks how class diagram text becomes a graph whose nodes carry tables, how those tables are
 * measured and drawn, and how single names, members and relation lines are read. Graph tests pass
 * a body through the helpers, which add the keyword line and parse it, and then look at edges,
 * groups and tables. The geometry test skips the parser and fills tables by hand under fixed
 * metrics. The last test sets the relation reader against a regular expression on random lines.
 */
#include "QtPrinting.h"
#include "FixedMeasurer.h"
#include "MermaidGraphTestSupport.h"
#include "MermaidReading/MermaidClass.h"

#include "Platform/Regex.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Kind = MermaidScene::Line::EndMark::Kind;

// Keeps the optional, so a test can tell a body that gives no graph from one that gives an empty
// graph.
std::optional<MermaidGraph> classes(const QString &body)
{
    return read(MermaidClass::parse, u"classDiagram\n"_qs + body);
}

// No graph turns into an empty one, so callers that index nodes or edges need a body that is known
// to produce them.
MermaidGraph classBody(const QString &body)
{
    const auto graph = classes(body);
    return graph ? *graph : MermaidGraph{};
}

// An unknown id or a node without a table gives a default table, so a comparison of title or
// annotation fails instead of dereferencing nothing.
MermaidTable tableOf(const MermaidGraph &graph, const QString &id)
{
    const auto node = graph.node(id);
    return node && node->table ? *node->table : MermaidTable{};
}

} // namespace

TEST(MermaidClass, Relations)
{
    struct Case {
        QString line;
        QString edge;
        std::optional<Kind> start;
        std::optional<Kind> end;
        bool dashed;
        std::optional<QString> label;
    };
    // The name on the left is the edge's source wherever the mark sits: "Animal <|-- Duck" runs
    // from Animal to Duck with the triangle at its start. In "A ..|> B" the dots make the line
    // dashed and "|>" puts a triangle at the end.
    const QList<Case> cases{
        {u"Animal <|-- Duck"_qs, u"Animal>Duck"_qs, Kind::triangle, std::nullopt, false, std::nullopt},
        {u"Car *-- Wheel : has"_qs, u"Car>Wheel"_qs, Kind::diamondFilled, std::nullopt, false, u"has"_qs},
        {u"Pond o-- Duck"_qs, u"Pond>Duck"_qs, Kind::diamond, std::nullopt, false, std::nullopt},
        {u"A --> B"_qs, u"A>B"_qs, std::nullopt, Kind::arrow, false, std::nullopt},
        {u"A ..> B"_qs, u"A>B"_qs, std::nullopt, Kind::arrow, true, std::nullopt},
        {u"A ..|> B"_qs, u"A>B"_qs, std::nullopt, Kind::triangle, true, std::nullopt},
        {u"A -- B"_qs, u"A>B"_qs, std::nullopt, std::nullopt, false, std::nullopt},
        {u"A .. B"_qs, u"A>B"_qs, std::nullopt, std::nullopt, true, std::nullopt},
        {u"A <--* B : <br>two"_qs, u"A>B"_qs, Kind::arrow, Kind::diamondFilled, false, u"\ntwo"_qs},
    };
    for (const Case &c : cases) {
        const MermaidGraph graph = classBody(c.line);
        const std::string name = c.line.toStdString();
        ASSERT_EQ(edgeList(graph), QStringList{c.edge}) << name;
        const MermaidGraph::Edge &edge = graph.edges[0];
        EXPECT_EQ(edge.arrowAtStart, c.start.has_value()) << name;
        EXPECT_EQ(edge.startMark, c.start ? std::optional(MermaidScene::Line::EndMark(*c.start)) : std::nullopt)
            << name;
        // The start mark is optional, but the end mark has a value even without an arrow: for "A
        // -- B" it stays arrow while arrowAtEnd is false, so the two have to be read together.
        EXPECT_EQ(edge.arrowAtEnd, c.end.has_value()) << name;
        EXPECT_EQ(edge.endMark, c.end.value_or(Kind::arrow)) << name;
        EXPECT_EQ(edge.dashed, c.dashed) << name;
        EXPECT_FALSE(edge.thick || edge.invisible) << name;
        EXPECT_EQ(edge.label, c.label) << name;
    }
    const MermaidGraph multiplicities = classBody(u"Customer \"1\" --> \"many\" Order\nA \"\" -- B"_qs);
    EXPECT_EQ(multiplicities.edges[0].startLabel, u"1"_qs);
    EXPECT_EQ(multiplicities.edges[0].endLabel, u"many"_qs);
    // Empty quotes give a label that is present but empty; an end without quotes gives none.
    EXPECT_EQ(multiplicities.edges[1].startLabel, u""_qs);
    EXPECT_EQ(multiplicities.edges[1].endLabel, std::nullopt);
}

TEST(MermaidClass, NamesAndMembers)
{
    // Each pair holds the id, then the label. Tildes become < and > by turns, without regard to
    // nesting: the four in "Map~K, List~V~~" give <, >, < and >.
    const QList<std::pair<QString, std::pair<QString, QString>>> names{
        {u"List~int~"_qs, {u"List"_qs, u"List<int>"_qs}},
        {u"Map~K, List~V~~"_qs, {u"Map"_qs, u"Map<K, List>V<>"_qs}},
        {u"`Odd Name`"_qs, {u"Odd Name"_qs, u"Odd Name"_qs}},
        {u"Shape[\"A shape\"]"_qs, {u"Shape"_qs, u"A shape"_qs}},
        {u"Shape:::warn"_qs, {u"Shape"_qs, u"Shape"_qs}},
    };
    for (const auto &[reference, expected] : names)
        EXPECT_EQ(MermaidClass::name(reference), expected) << reference.toStdString();

    // What follows the closing parenthesis is set off by " : ", whether or not the source had a
    // colon, and a $ or * is dropped both after the parenthesis and after the type. Without a
    // closing parenthesis the text stays as it is.
    const QList<std::pair<QString, QString>> methods{
        {u"+deposit(amount) bool"_qs, u"+deposit(amount) : bool"_qs},
        {u"+withdraw(amount)$"_qs, u"+withdraw(amount)"_qs},
        {u"getX()* : int"_qs, u"getX() : int"_qs},
        {u"area() double$"_qs, u"area() : double"_qs},
        {u"+get(List~T~ items) T"_qs, u"+get(List<T> items) : T"_qs},
        {u"noParenthesis("_qs, u"noParenthesis("_qs},
    };
    for (const auto &[member, shown] : methods)
        EXPECT_EQ(MermaidClass::method(member), shown) << member.toStdString();
    EXPECT_EQ(MermaidClass::attribute(u" +int count* "_qs), u"+int count"_qs);
    EXPECT_EQ(MermaidClass::attribute(u"~internal$"_qs), u"<internal"_qs);
    EXPECT_EQ(MermaidClass::generics(u"~~a~"_qs), u"<>a<"_qs);
}

TEST(MermaidClass, ClassBodiesAndMemberLines)
{
    const MermaidGraph graph = classBody(u"class BankAccount {\n  +String owner\n  %% a comment\n\n"
                                         u"  +deposit(amount) bool\n  <<service>>\n}\n"
                                         u"BankAccount : +withdraw(amount)$\nBankAccount : +int count*\n"
                                         u"class A {+x; +y()}\nclass Shape\nclass Shape[\"Other label\"]\n"
                                         u"<<interface>> Shape\nclass Open {\n  first\n"_qs);
    // Members from the braces and from later "BankAccount : ..." lines meet in one table, in
    // source order. Those with parentheses go to the second section, the others to the first.
    const MermaidTable account = tableOf(graph, u"BankAccount"_qs);
    EXPECT_EQ(account.title, u"BankAccount"_qs);
    EXPECT_EQ(account.annotation, u"«service»"_qs);
    ASSERT_EQ(account.sections.size(), 2);
    EXPECT_EQ(account.sections[0], (MermaidTable::Section{{u"+String owner"_qs}, {u"+int count"_qs}}));
    EXPECT_EQ(account.sections[1],
              (MermaidTable::Section{{u"+deposit(amount) : bool"_qs}, {u"+withdraw(amount)"_qs}}));
    EXPECT_TRUE(account.keepsEmptySections);
    EXPECT_TRUE(account.secondaryColumns.isEmpty());

    const MermaidTable a = tableOf(graph, u"A"_qs);
    EXPECT_EQ(a.sections[0], MermaidTable::Section{{u"+x"_qs}});
    EXPECT_EQ(a.sections[1], MermaidTable::Section{{u"+y()"_qs}});

    EXPECT_EQ(graph.node(u"Shape"_qs)->label, u"Shape"_qs); // the first label wins
    EXPECT_EQ(tableOf(graph, u"Shape"_qs).annotation, u"«interface»"_qs);
    // A body left open takes the lines to the end.
    EXPECT_EQ(tableOf(graph, u"Open"_qs).sections[0], MermaidTable::Section{{u"first"_qs}});
}

TEST(MermaidClass, NamespacesAndSkippedLines)
{
    const MermaidGraph graph =
        classBody(u"Early\nnamespace Shapes {\n  class Square\n  class Early\n  Circle\n}\nclass Late\n"
                  u"Notebook --> Late\nnote for Late \"text\"\nstyle Late fill:#f00\nclick Late call x()\n"
                  u"direction RL\nsome words here"_qs);
    ASSERT_EQ(graph.groups.size(), 1);
    EXPECT_EQ(graph.groups[0].title, u"Shapes"_qs);
    // Early was declared before the namespace, so naming it again inside does not move it into the
    // group. The bare word Circle is enough to add a class there.
    EXPECT_EQ(graph.groups[0].members, (QStringList{u"Square"_qs, u"Circle"_qs}));
    EXPECT_EQ(nodeIds(graph), (QStringList{u"Early"_qs, u"Square"_qs, u"Circle"_qs, u"Late"_qs}));
    EXPECT_TRUE(graph.edges.isEmpty());
    EXPECT_EQ(graph.direction, MermaidGraph::Direction::left);

    EXPECT_FALSE(classes(u""_qs));
    EXPECT_FALSE(classes(u"note \"just a note\"\nstyle A fill:#f00"_qs));
}

TEST(MermaidClass, LimitsOnClassesAndRelations)
{
    const QString many = repeated(u"class C{i}"_qs, int(MermaidClass::maxClasses));
    const MermaidGraph full = classBody(many + u"\nclass Extra\nExtra2\nC1 --> C2\nC1 : +kept\nNew : +dropped"_qs);
    EXPECT_EQ(full.nodes.size(), MermaidClass::maxClasses);
    // Once the limit is reached a relation is dropped even between two known classes, while a
    // member line for a known class still counts.
    EXPECT_TRUE(full.edges.isEmpty());
    EXPECT_EQ(tableOf(full, u"C1"_qs).sections[0], MermaidTable::Section{{u"+kept"_qs}});

    // A relation may still add both its classes while fewer than the limit exist.
    const MermaidGraph relation =
        classBody(repeated(u"class C{i}"_qs, int(MermaidClass::maxClasses) - 1) + u"\nX --> Y"_qs);
    // The count may pass the limit by one: maxClasses - 1 declared classes, plus X and Y from a
    // single relation.
    EXPECT_EQ(relation.nodes.size(), MermaidClass::maxClasses + 1);
    EXPECT_EQ(relation.edges.size(), 1);

    // Repeated relations between the same two classes are not merged, so they count towards the
    // limit one by one.
    const MermaidGraph relations = classBody(repeated(u"A --> B"_qs, int(MermaidClass::maxRelations) + 5));
    EXPECT_EQ(relations.edges.size(), MermaidClass::maxRelations);
}

TEST(MermaidClass, TableGeometry)
{
    WithFixedMetrics fixed;
    const MermaidStyle &style = MermaidStyle::print(); // 13 points: lines 15 high, 7.8 per character
    MermaidTable empty;
    empty.title = u"Duck"_qs;
    empty.sections = {{}, {}};
    empty.keepsEmptySections = true;
    // Header 15 + 10, two empty compartments of 9; never narrower than 90.
    EXPECT_EQ(empty.size(style), QSizeF(90, 43));
    MermaidScene scene;
    empty.draw(QRectF(10, 20, 90, 43), style, scene);
    ASSERT_EQ(scene.boxes.size(), 1);
    EXPECT_EQ(scene.boxes[0].frame, QRectF(10, 20, 90, 43));
    // Dividers are scene coordinates, not offsets in the box: 20 + 25 for the header = 45, and 9
    // more for the first empty compartment = 54.
    EXPECT_EQ(scene.boxes[0].dividers, (QList<double>{45, 54}));
    EXPECT_EQ(scene.boxes[0].label, QString());
    ASSERT_EQ(scene.labels.size(), 1);
    EXPECT_EQ(scene.labels[0].origin, QPointF(55, 25));
    EXPECT_TRUE(scene.labels[0].bold);

    MermaidTable annotated;
    annotated.title = u"Shape"_qs;
    annotated.annotation = u"«interface»"_qs; // 11 characters at 11 points: 72.6
    annotated.sections = {{{u"+a"_qs}, {u"+a longer member"_qs}}, {}};
    annotated.keepsEmptySections = true;
    // Widest: "+a longer member", 16 x 7.8 = 124.8 -> 125, + 24 = 149. Height: 25 + 13 (the small
    // line) + 2 rows (30 + 10) + 9.
    EXPECT_EQ(annotated.size(style), QSizeF(149, 87));
    MermaidScene drawn;
    annotated.draw(QRectF(0, 0, 149, 87), style, drawn);
    ASSERT_EQ(drawn.labels.size(), 4);
    EXPECT_TRUE(drawn.labels[0].small && drawn.labels[0].secondary);
    // The title is centred at 149 / 2 and starts at 5 of padding + 13 for the small line = 18. The
    // header ends at 38, so the rows begin at 38 + 5 = 43 and follow 15 apart.
    EXPECT_EQ(drawn.labels[1].origin, QPointF(74.5, 18));
    EXPECT_EQ(drawn.labels[2].origin, QPointF(12, 43));
    EXPECT_EQ(drawn.labels[3].origin, QPointF(12, 58));
    EXPECT_EQ(drawn.labels[2].alignment, MermaidScene::Label::Alignment::left);
    EXPECT_EQ(drawn.boxes[0].dividers, (QList<double>{38, 78}));
}

// The relation reader stands for the written pattern; compare them over many random lines built
// from the pieces that matter (names with dots and "o", symbols, quotes, spaces, a label).
TEST(MermaidClass, RelationReaderMatchesItsPattern)
{
    // Names are greedy and may hold dots and "o", so backtracking decides where they end. "a...b"
    // reads as "a." and "b", since the name gives back just enough for the two dots. In "a--oB"
    // the o is a mark, but in "a--o" it must be the name, as nothing else is left for it.
    const Regex pattern = Regex::shared(
        uR"re(^([\p{L}\p{N}_.~`$]+)\s*(?:"([^"]*)"\s*)?(<\||\*|o|<)?(--|\.\.)(\|>|\*|o|>)?\s*(?:"([^"]*)"\s*)?([\p{L}\p{N}_.~`$]+)\s*(?::\s*(.*))?$)re");
    const QStringList pieces{u"a"_qs, u"B"_qs, u"o"_qs, u"."_qs, u".."_qs, u"--"_qs, u"-"_qs, u"<|"_qs,
                             u"|>"_qs, u"|"_qs, u"*"_qs, u"<"_qs, u">"_qs, u"\""_qs, u" "_qs, u"  "_qs,
                             u":"_qs, u"~"_qs, u"`"_qs, u"$"_qs, u"\u00E9"_qs, u"\U0001D49C"_qs, u"7"_qs,
                             u"!"_qs, u"\u00A0"_qs, u"\u0301"_qs};
    // The seed fixes the generator's numbers, but the standard leaves the distributions' method
    // open, so the lines may differ between standard libraries.
    std::mt19937 random(77);
    std::uniform_int_distribution<int> length(1, 10);
    std::uniform_int_distribution<int> pick(0, int(pieces.size()) - 1);
    // Separates a group that took no part in the match from one that matched empty text, as with
    // empty quotes.
    const auto optional = [](const Regex::Match &m, QStringView text, int group) -> std::optional<QString> {
        if (m.group(group).isNotFound())
            return std::nullopt;
        return m.captured(text, group).toString();
    };
    int matched = 0;
    for (int round = 0; round < 60000; ++round) {
        QString line;
        for (int i = length(random); i > 0; --i)
            line += pieces[pick(random)];
        const auto expected = pattern.firstMatch(line);
        const auto actual = MermaidClass::relation(line);
        ASSERT_EQ(expected.has_value(), actual.has_value()) << line.toStdString();
        if (!expected)
            continue;
        ++matched;
        // The fields are filled by position, so their order in Relation has to stay that of the
        // pattern's groups.
        const MermaidClass::Relation fromPattern{expected->captured(line, 1).toString(), optional(*expected, line, 2),
                                                 optional(*expected, line, 3), expected->captured(line, 4).toString(),
                                                 optional(*expected, line, 5), optional(*expected, line, 6),
                                                 expected->captured(line, 7).toString(), optional(*expected, line, 8)};
        ASSERT_EQ(*actual, fromPattern) << line.toStdString();
    }
    // Without a floor the test could pass on lines that both sides merely reject.
    EXPECT_GT(matched, 200);
}
