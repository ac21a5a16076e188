// The note web graph: ranking by reach and degree, limits with hidden counts, two rings, group
// filter and counts, link and shared edges, degrees and captions.
#include "QStringPrinting.h"
#include "VaultTestHelpers.h"

#include "VarneNotes/Links/NoteWebGraph.h"

#include <gtest/gtest.h>

namespace {

using VaultTest::note;

// Writes each node as id@ring in graph order, so one comparison checks membership, ranking and
// ring together.
QStringList nodeIDs(const NoteWebGraph &graph)
{
    QStringList ids;
    for (const auto &node : graph.nodes)
        ids.append(node.id + u'@' + QString::number(node.ring));
    return ids;
}

// Indexes exactly the notes passed in, so a changed list never meets a stale index.
std::optional<NoteWebGraph> build(const QList<VarneNote> &notes, const QString &centre, NoteWebGraph::Options options = {})
{
    return NoteWebGraph::build(centre, notes, NoteIndex(notes), options);
}

// Repeats one link, as ranking and edge weights depend on how often a note links to another.
QString links(const QString &target, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += u"[["_qs + target + u"]] "_qs;
    return text;
}

} // namespace

TEST(NoteWebGraph, MissingAndLonelyCentres)
{
    const QList<VarneNote> notes{note(u"C.md"_qs), note(u"Other.md"_qs)};
    // An unknown centre gives no graph at all, while a known one without links gives a graph that
    // holds only the centre.
    EXPECT_FALSE(build(notes, u"Nope.md"_qs));
    const auto lone = build(notes, u"C.md"_qs);
    ASSERT_TRUE(lone);
    // Empty means no neighbours; the centre is still among the nodes, as the next check shows.
    EXPECT_TRUE(lone->isEmpty());
    EXPECT_EQ(nodeIDs(*lone), QStringList{u"C.md@0"_qs});
    EXPECT_TRUE(lone->edges.isEmpty());
    EXPECT_TRUE(lone->groups.isEmpty());
    EXPECT_EQ(lone->hiddenCount, 0);
}

TEST(NoteWebGraph, RanksByReachThenDegreeThenTitle)
{
    // C also links to itself and to a title that no note has, and neither may produce a node. Fan
    // and Report.pdf have no link to or from C and stay out as well. C names b before a, so the
    // order of those two must come from their titles.
    const QList<VarneNote> notes{
        note(u"C.md"_qs, u"[[Mutual]] "_qs + links(u"Heavy"_qs, 99) + links(u"Thrice"_qs, 3) + u"[[C]] [[Nowhere]] [[b]] [[a]] [[Deg]]"_qs),
        note(u"Mutual.md"_qs, u"[[C]]"_qs), note(u"Heavy.md"_qs), note(u"Thrice.md"_qs),
        note(u"Back.md"_qs, links(u"C"_qs, 3)), note(u"a.md"_qs), note(u"b.md"_qs), note(u"Deg.md"_qs),
        note(u"Fan.md"_qs, u"[[Deg]]"_qs), note(u"Report.pdf"_qs)};
    // The score is a thousand per link plus the degree, with 100000 on top when both notes link to
    // each other. That bonus is what lifts Mutual over Heavy's 99 links.
    const auto g = build(notes, u"C.md"_qs);
    // Mutual 100000 + 2000; Heavy 99000 + 99; Thrice 3000 + 3; Deg 1000 + 2; Back 1000; a, b 1000 + 1.
    EXPECT_EQ(nodeIDs(*g), (QStringList{u"C.md@0"_qs, u"Mutual.md@1"_qs, u"Heavy.md@1"_qs, u"Thrice.md@1"_qs,
                                        u"Deg.md@1"_qs, u"a.md@1"_qs, u"b.md@1"_qs, u"Back.md@1"_qs}));
    // Degree counts links pointing at a note: C links to Mutual once, and Mutual's own link out
    // adds nothing.
    EXPECT_EQ(g->node(u"Mutual.md"_qs)->degree, 1);
    const NoteWebGraph::Edge mutual = g->edges[0];
    // The two 1s are the links in either direction, and the 0 is the shared count, which belongs
    // to the other kind of edge.
    EXPECT_EQ(mutual, (NoteWebGraph::Edge{u"C.md"_qs, u"Mutual.md"_qs, NoteWebGraph::EdgeKind::link, 1, 1, 0}));
    EXPECT_EQ(g->edges[1].aLinksB, 99);
    // A file keeps its extension in a link, a note drops its .md.
    EXPECT_EQ(NoteWebGraph::linkTitle(notes.last()), u"Report.pdf"_qs);
    EXPECT_EQ(NoteWebGraph::linkTitle(notes[0]), u"C"_qs);
}

TEST(NoteWebGraph, LimitsRingsAndHiddenCounts)
{
    // Ring 1 is N1 to N5. Ring 2 is Far1 to Far5, reached from one N apiece, and Shared, reached
    // from all five.
    QList<VarneNote> notes{note(u"C.md"_qs, u"[[N1]] [[N2]] [[N3]] [[N4]] [[N5]]"_qs)};
    for (int i = 1; i <= 5; ++i)
        notes.append(note(u"N"_qs + QString::number(i) + u".md"_qs, u"[[Far"_qs + QString::number(i) + u"]] [[Shared]]"_qs));
    for (int i = 1; i <= 5; ++i)
        notes.append(note(u"Far"_qs + QString::number(i) + u".md"_qs));
    notes.append(note(u"Shared.md"_qs));

    // The limit includes the centre, so 3 leaves room for two neighbours, and a limit below 1
    // still shows the centre. Depth is held to one or two rings: 0 acts like 1, and 5 gives the
    // same as 2. In the last row eight places hold C, five Ns, Shared and Far1, which leaves Far2
    // to Far5 as the 4 hidden.
    const struct {
        int depth;
        int limit;
        QStringList nodes;
        int hidden;
    } cases[] = {
        {1, 3, {u"C.md@0"_qs, u"N1.md@1"_qs, u"N2.md@1"_qs}, 3},
        {2, 3, {u"C.md@0"_qs, u"N1.md@1"_qs, u"N2.md@1"_qs}, 3 + 3}, // Far1, Far2, Shared ranked, none shown
        {5, 3, {u"C.md@0"_qs, u"N1.md@1"_qs, u"N2.md@1"_qs}, 6},
        {1, 1, {u"C.md@0"_qs}, 5},
        {1, -4, {u"C.md@0"_qs}, 5},
        {0, 30, {u"C.md@0"_qs, u"N1.md@1"_qs, u"N2.md@1"_qs, u"N3.md@1"_qs, u"N4.md@1"_qs, u"N5.md@1"_qs}, 0},
        // Shared is reached from all five ring-1 nodes: 5000 beats Far1's 1000.
        {2, 8, {u"C.md@0"_qs, u"N1.md@1"_qs, u"N2.md@1"_qs, u"N3.md@1"_qs, u"N4.md@1"_qs, u"N5.md@1"_qs, u"Shared.md@2"_qs, u"Far1.md@2"_qs}, 4},
    };
    for (const auto &c : cases) {
        // The options are, in order: depth, shared edges on or off, the least number of shared
        // notes, the group filter and the limit.
        const auto g = build(notes, u"C.md"_qs, {c.depth, false, 2, std::nullopt, c.limit});
        EXPECT_EQ(nodeIDs(*g), c.nodes) << c.depth << ' ' << c.limit;
        EXPECT_EQ(g->hiddenCount, c.hidden) << c.depth << ' ' << c.limit;
    }

    // A neighbour hidden by the group filter never comes back in ring 2, though N1 links to it:
    // it is counted once in its group.
    notes[5] = note(u"Other/N5.md"_qs, u"[[Far5]]"_qs);
    // N1 now reaches N5 by a second path, through ring 1, which could bring the filtered note back
    // as a ring-2 node.
    notes[1] = note(u"N1.md"_qs, u"[[N5]] [[Far1]]"_qs);
    const auto g = build(notes, u"C.md"_qs, {2, false, 2, QSet<QString>{u""_qs}, 30});
    EXPECT_FALSE(g->node(u"Other/N5.md"_qs));
    EXPECT_TRUE(g->node(u"Far1.md"_qs));
    // The filtered group is still listed with its count, though its note is not drawn.
    EXPECT_EQ(g->groups.last(), (NoteWebGraph::Group{u"Other"_qs, 1}));
}

TEST(NoteWebGraph, GroupFilterAndCounts)
{
    const QList<VarneNote> notes{note(u"C.md"_qs, u"[[P1]] [[P2]] [[A1]] [[Top]]"_qs), note(u"Projects/P1.md"_qs),
                                 note(u"Projects/P2.md"_qs), note(u"Archive/A1.md"_qs), note(u"Top.md"_qs)};
    const auto all = build(notes, u"C.md"_qs);
    // Larger groups come first, and equal counts are ordered by name.
    EXPECT_EQ(all->groups, (QList<NoteWebGraph::Group>{{u"Projects"_qs, 2}, {u""_qs, 1}, {u"Archive"_qs, 1}}));
    const auto projects = build(notes, u"C.md"_qs, {1, false, 2, QSet<QString>{u"Projects"_qs}});
    EXPECT_EQ(nodeIDs(*projects), (QStringList{u"C.md@0"_qs, u"Projects/P1.md@1"_qs, u"Projects/P2.md@1"_qs}));
    // Groups are counted before the filter applies, so choosing one does not change the list to
    // choose from.
    EXPECT_EQ(projects->groups, all->groups);
    // Notes left out by the filter are not counted as hidden; that number is for those cut by the
    // limit.
    EXPECT_EQ(projects->hiddenCount, 0);
    // An empty set lets no group through, whereas std::nullopt means no filter at all.
    const auto none = build(notes, u"C.md"_qs, {1, false, 2, QSet<QString>{}});
    EXPECT_TRUE(none->isEmpty());
    EXPECT_EQ(none->hiddenCount, 0);
}

TEST(NoteWebGraph, SharedEdgesNeverBesideLinkEdges)
{
    const QList<VarneNote> notes{note(u"C.md"_qs, u"[[A]] [[B]] [[L]]"_qs), note(u"A.md"_qs), note(u"B.md"_qs),
                                 note(u"L.md"_qs, u"[[A]]"_qs), note(u"X.md"_qs, u"[[A]] [[B]] [[L]]"_qs),
                                 note(u"Y.md"_qs, u"[[A]] [[L]]"_qs)};
    // Shared edges are switched on here, and only the minimum varies between the calls.
    const auto edgesOf = [&](int minimum) {
        QStringList ids;
        const auto graph = build(notes, u"C.md"_qs, {1, true, minimum, std::nullopt});
        // The separator inside an edge id is a control character, so it becomes a bar to make the
        // lists readable.
        for (const auto &edge : graph->edges)
            ids.append(edge.id().replace(QChar(0x1F), u'|') + u'=' + QString::number(edge.weight()));
        return ids;
    };
    // C links to A, B and L; L links to A. A–B share C and X; A–L are linked though they share X and Y.
    // Ranked A (degree 4), L (3), B (2).
    const QStringList base{u"C.md|A.md|l=1"_qs, u"C.md|L.md|l=1"_qs, u"C.md|B.md|l=1"_qs, u"A.md|L.md|l=1"_qs};
    // Shared edges follow the link edges, and their ends stand in rank order, so L comes before B.
    const QStringList shared{u"A.md|B.md|s=2"_qs, u"L.md|B.md|s=2"_qs};
    EXPECT_EQ(edgesOf(2), base + shared);
    EXPECT_EQ(edgesOf(0), base + shared);
    // A and L are linked together by C, X and Y, which would reach a minimum of three, but their
    // link edge rules out a shared one. The other two pairs share only two notes and drop out.
    EXPECT_EQ(edgesOf(3), base);
}

TEST(NoteWebGraph, Captions)
{
    using E = NoteWebGraph::Edge;
    const auto title = [](const QString &id) { return id == u"a"_qs ? u"Plans"_qs : u"Budget"_qs; };
    // An edge holds its two ends, its kind, the links from a to b, those from b to a, and the
    // shared count. The caption adds a total only above one link, so 1 + 1 in opposite directions
    // reads as 2 links.
    const struct {
        E edge;
        QString caption;
    } cases[] = {
        {{u"a"_qs, u"b"_qs, NoteWebGraph::EdgeKind::shared, 0, 0, 1}, u"Linked together in 1 note"_qs},
        {{u"a"_qs, u"b"_qs, NoteWebGraph::EdgeKind::shared, 0, 0, 3}, u"Linked together in 3 notes"_qs},
        {{u"a"_qs, u"b"_qs, NoteWebGraph::EdgeKind::link, 1, 0, 0}, u"Plans links to Budget"_qs},
        {{u"a"_qs, u"b"_qs, NoteWebGraph::EdgeKind::link, 0, 1, 0}, u"Budget links to Plans"_qs},
        {{u"a"_qs, u"b"_qs, NoteWebGraph::EdgeKind::link, 3, 0, 0}, u"Plans links to Budget \u00B7 3 links"_qs},
        {{u"a"_qs, u"b"_qs, NoteWebGraph::EdgeKind::link, 1, 1, 0}, u"Plans and Budget link to each other \u00B7 2 links"_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.edge.caption(title), c.caption);
    // With only the ends given, the kind defaults to link, which is the l at the end of the id.
    EXPECT_EQ((E{u"Plans.md"_qs, u"Budget.md"_qs}.id()), u"Plans.md\u001FBudget.md\u001Fl"_qs);
}

TEST(NoteWebGraph, PairsOfIdsHoldingTheSeparatorStayApart)
{
    // Joined with U+001F, the pair (x.md, f/y.md␟w.md) reads like (x.md␟f/y.md, w.md).
    const QString s(QChar(0x1F));
    const QString b = u"f/y.md"_qs + s + u"w.md"_qs;
    const QString c = u"x.md"_qs + s + u"f/y.md"_qs;
    // The first link in x.md leads to b and [[y]] to c. Three notes link to both c and w.md, which
    // is enough for a shared edge. R.md gives c a higher degree than w.md, so that pair is ordered
    // c first and would join into the same text as x.md with b.
    const QList<VarneNote> notes{note(u"x.md"_qs, u"[[y.md"_qs + s + u"w]] [[y]] [[w]]"_qs), note(b), note(c), note(u"w.md"_qs),
                                 note(u"P.md"_qs, u"[[y]] [[w]]"_qs), note(u"Q.md"_qs, u"[[y]] [[w]]"_qs),
                                 note(u"R.md"_qs, u"[[y]]"_qs)};
    const auto g = build(notes, u"x.md"_qs, {1, true, 2, std::nullopt});
    QStringList pairs;
    for (const auto &edge : g->edges)
        pairs.append(edge.a + u" + "_qs + edge.b + (edge.kind == NoteWebGraph::EdgeKind::link ? u" link"_qs : u" shared"_qs));
    EXPECT_TRUE(pairs.contains(u"x.md + "_qs + b + u" link"_qs)) << pairs.join(u", "_qs).toStdString();
    // If pairs were told apart by their joined text, this one would look already linked and its
    // shared edge would be missing.
    EXPECT_TRUE(pairs.contains(c + u" + w.md shared"_qs)) << pairs.join(u", "_qs).toStdString();
}
