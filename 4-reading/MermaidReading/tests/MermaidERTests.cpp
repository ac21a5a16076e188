/*
 * Checks how entity-relationship text becomes a MermaidGraph with crow's foot marks, aliases,
 * attribute tables and size limits. Bodies go through entities, which puts the keyword line in
 * front and calls the parser; erBody unwraps the result for tests that expect a graph. The
 * cardinality test calls the two mark readers directly, and the relationship test then finds such
 * marks on the ends of parsed edges.
 */
#include "QtPrinting.h"
#include "FixedMeasurer.h"
#include "MermaidGraphTestSupport.h"
#include "MermaidReading/MermaidER.h"

#include <gtest/gtest.h>

namespace {

using EndMark = MermaidScene::Line::EndMark;

std::optional<MermaidGraph> entities(const QString &body)
{
    return read(MermaidER::parse, u"erDiagram\n"_qs + body);
}

// A refused text turns into a graph without nodes, so tests that expect a refusal have to call
// entities instead.
MermaidGraph erBody(const QString &body)
{
    const auto graph = entities(body);
    return graph ? *graph : MermaidGraph{};
}

} // namespace

TEST(MermaidER, CardinalitySymbolsAndWords)
{
    // The first flag is set for the "many" forms, the second for those that allow zero: }| gives
    // (true, false) and |o gives (false, true).
    const QList<std::pair<QString, EndMark>> symbols{
        {u"||"_qs, EndMark::crowsFoot(false, false)}, {u"|o"_qs, EndMark::crowsFoot(false, true)},
        {u"o|"_qs, EndMark::crowsFoot(false, true)},  {u"}|"_qs, EndMark::crowsFoot(true, false)},
        {u"|{"_qs, EndMark::crowsFoot(true, false)},  {u"}o"_qs, EndMark::crowsFoot(true, true)},
        {u"o{"_qs, EndMark::crowsFoot(true, true)},
    };
    for (const auto &[symbol, mark] : symbols)
        EXPECT_EQ(MermaidER::crowsFoot(symbol), mark) << symbol.toStdString();
    // Case does not matter, and several spellings share a mark: "one or more", "MANY(1)" and "1+"
    // all give (true, false).
    const QList<std::pair<QString, EndMark>> words{
        {u"One or Zero"_qs, EndMark::crowsFoot(false, true)}, {u"zero or one"_qs, EndMark::crowsFoot(false, true)},
        {u"one or more"_qs, EndMark::crowsFoot(true, false)}, {u"one or many"_qs, EndMark::crowsFoot(true, false)},
        {u"MANY(1)"_qs, EndMark::crowsFoot(true, false)},     {u"1+"_qs, EndMark::crowsFoot(true, false)},
        {u"zero or more"_qs, EndMark::crowsFoot(true, true)}, {u"zero or many"_qs, EndMark::crowsFoot(true, true)},
        {u"many(0)"_qs, EndMark::crowsFoot(true, true)},      {u"0+"_qs, EndMark::crowsFoot(true, true)},
        {u"only one"_qs, EndMark::crowsFoot(false, false)},   {u"1"_qs, EndMark::crowsFoot(false, false)},
    };
    for (const auto &[phrase, mark] : words)
        EXPECT_EQ(MermaidER::crowsFootOfWords(phrase), mark) << phrase.toStdString();
}

TEST(MermaidER, Relationships)
{
    // Two dots or "optionally to" make a dashed line, two dashes or "to" a solid one. The ends in
    // the last two lines are no cardinalities, so those lines add no edge.
    const MermaidGraph graph = erBody(u"CUSTOMER ||--o{ ORDER : places\nORDER ||..|{ LINE-ITEM : contains\n"
                                      u"CUSTOMER Only One TO zero or more ORDER : places\n"
                                      u"CAR one or zero optionally to 1+ DRIVER\n"
                                      u"\"Big Shop\" }|--|| \"Small Shop\" : \"owns\"\n"
                                      u"A <>--<> B\nA ||--x B"_qs);
    ASSERT_EQ(edgeList(graph), (QStringList{u"CUSTOMER>ORDER"_qs, u"ORDER>LINE-ITEM"_qs, u"CUSTOMER>ORDER"_qs,
                                            u"CAR>DRIVER"_qs, u"Big Shop>Small Shop"_qs}));
    const MermaidGraph::Edge &places = graph.edges[0];
    EXPECT_FALSE(places.dashed);
    // Both ends are flagged because each carries a cardinality; startMark and endMark say which
    // one.
    EXPECT_TRUE(places.arrowAtStart && places.arrowAtEnd);
    EXPECT_EQ(places.startMark, EndMark::crowsFoot(false, false));
    EXPECT_EQ(places.endMark, EndMark::crowsFoot(true, true));
    EXPECT_EQ(places.label, u"places"_qs);
    EXPECT_FALSE(places.startLabel || places.endLabel);
    EXPECT_TRUE(graph.edges[1].dashed);
    EXPECT_EQ(graph.edges[1].endMark, EndMark::crowsFoot(true, false));
    EXPECT_FALSE(graph.edges[2].dashed);
    EXPECT_EQ(graph.edges[2].endMark, EndMark::crowsFoot(true, true));
    EXPECT_TRUE(graph.edges[3].dashed);
    EXPECT_EQ(graph.edges[3].startMark, EndMark::crowsFoot(false, true));
    EXPECT_FALSE(graph.edges[3].label);
    EXPECT_EQ(graph.edges[4].label, u"owns"_qs);
    EXPECT_EQ(graph.node(u"Big Shop"_qs)->label, u"Big Shop"_qs);
    EXPECT_FALSE(graph.node(u"A"_qs)); // no relationship and not a single entity
    EXPECT_TRUE(graph.groups.isEmpty());
}

TEST(MermaidER, AliasesLabelEntities)
{
    // The alias sets the label and the table title while the id stays p. The second line names p
    // without an alias, joins the same node and leaves "Person" in place.
    const MermaidGraph graph = erBody(u"p[Person] ||--o{ c[\"Car\"] : drives\np ||--|| LICENCE\n"_qs);
    EXPECT_EQ(nodeIds(graph), (QStringList{u"p"_qs, u"c"_qs, u"LICENCE"_qs}));
    EXPECT_EQ(graph.nodes[0].label, u"Person"_qs);
    EXPECT_EQ(graph.nodes[1].label, u"Car"_qs);
    EXPECT_EQ(graph.nodes[0].table->title, u"Person"_qs);
}

TEST(MermaidER, AttributeTables)
{
    // The lower-case pk is not accepted as a key, and its whole row is dropped, which leaves
    // CUSTOMER two rows.
    const MermaidGraph graph = erBody(u"CUSTOMER {\n  string name PK \"the name\"\n  int age\n"
                                      u"  string id pk\n}\nORDER {\n  string id PK,FK\n  list~int~ items\n}\n"
                                      u"PLAIN {\n  int a\n  int b\n}\nCUSTOMER ||--o{ LONELY : has"_qs);
    const MermaidTable customer = *graph.node(u"CUSTOMER"_qs)->table;
    EXPECT_EQ(customer.title, u"CUSTOMER"_qs);
    EXPECT_FALSE(customer.annotation);
    EXPECT_FALSE(customer.keepsEmptySections);
    ASSERT_EQ(customer.sections.size(), 1);
    // Cells are type, name, key and comment. Rows are filled up to a common width: age has no key
    // or comment but gets two blank cells because name has both.
    EXPECT_EQ(customer.sections[0], (MermaidTable::Section{{u"string"_qs, u"name"_qs, u"PK"_qs, u"the name"_qs},
                                                           {u"int"_qs, u"age"_qs, u""_qs, u""_qs}}));
    // The type and comment columns are secondary, the key column is not. ORDER has no comments, so
    // its rows stop at three cells and just column 0 is secondary.
    EXPECT_EQ(customer.secondaryColumns, (QSet<int>{0, 3}));

    const MermaidTable order = *graph.node(u"ORDER"_qs)->table;
    EXPECT_EQ(order.sections[0], (MermaidTable::Section{{u"string"_qs, u"id"_qs, u"PK, FK"_qs},
                                                        {u"list<int>"_qs, u"items"_qs, u""_qs}}));
    EXPECT_EQ(order.secondaryColumns, QSet<int>{0});

    const MermaidTable plain = *graph.node(u"PLAIN"_qs)->table;
    EXPECT_EQ(plain.sections[0], (MermaidTable::Section{{u"int"_qs, u"a"_qs}, {u"int"_qs, u"b"_qs}}));
    EXPECT_EQ(plain.secondaryColumns, QSet<int>{0});

    WithFixedMetrics fixed;
    // An entity known from a relationship alone still gets a table, with a title and no rows.
    const MermaidTable lonely = *graph.node(u"LONELY"_qs)->table;
    EXPECT_TRUE(lonely.visibleSections().isEmpty());
    EXPECT_EQ(lonely.size(MermaidStyle::print()), QSizeF(90, 25)); // the title band alone
}

TEST(MermaidER, EntityLimit)
{
    const QString many = repeated(u"E{i}"_qs, int(MermaidER::maxEntities));
    // With the table of entities full, REFUSED gets no node, and its attribute block must still be
    // consumed so that its lines are not taken for entities. E1 to E2 joins known entities and
    // stays; E1 to NEW would need another one and is dropped.
    const MermaidGraph graph = erBody(many + u"\nREFUSED {\n  string name\n}\nE1 ||--|| E2\nE1 ||--|| NEW"_qs);
    EXPECT_EQ(graph.nodes.size(), MermaidER::maxEntities);
    EXPECT_FALSE(graph.node(u"REFUSED"_qs));
    EXPECT_FALSE(graph.node(u"name"_qs));
    EXPECT_EQ(edgeList(graph), QStringList{u"E1>E2"_qs});

    // Surplus relationships are cut off and the rest is kept, unlike a flowchart, which is refused
    // as a whole when it has too many edges.
    EXPECT_EQ(erBody(repeated(u"A ||--|| B"_qs, int(MermaidER::maxRelationships) + 3)).edges.size(),
              MermaidER::maxRelationships);
    EXPECT_FALSE(entities(u""_qs));
    EXPECT_FALSE(entities(u"title x\nstyle A fill:red"_qs));
}
