// The local graph: parents, children, related notes and siblings with their caps, counts of the
// rest, reasons and the hub threshold read from the defaults.
#include "QStringPrinting.h"
#include "VaultTestHelpers.h"

#include "Platform/UserDefaults.h"
#include "VarneNotes/Links/LocalGraph.h"

#include <gtest/gtest.h>

namespace {

using VaultTest::note;

QStringList ids(const QList<LocalGraph::Node> &nodes)
{
    QStringList all;
    for (const auto &node : nodes)
        all.append(node.id);
    return all;
}

struct GraphFixture {
    QList<VarneNote> notes;
    UserDefaults defaults{u"local-graph-tests"_qs};

    GraphFixture() { defaults.remove(LocalGraph::hubThresholdKey); }
    LocalGraph build(const QString &active)
    {
        const NoteIndex index(notes);
        for (const VarneNote &n : std::as_const(notes)) {
            if (n.relativePath == active)
                return LocalGraph::build(n, notes, index, defaults);
        }
        return {};
    }
};

// Hubs are notes that three others link to.
void addHub(GraphFixture &f, const QString &name, const QString &body)
{
    f.notes.append(note(name + u".md"_qs, body));
    for (int i = 0; i < 3; ++i)
        f.notes.append(note(u"Fans/"_qs + name + QString::number(i) + u".md"_qs, u"[["_qs + name + u"]]"_qs));
}

} // namespace

TEST(LocalGraph, FourHubsFillParentsAndSpillIntoRelated)
{
    GraphFixture f;
    f.notes.append(note(u"Plan.md"_qs));
    addHub(f, u"H1"_qs, u"[[Plan]] [[Plan]]"_qs);
    addHub(f, u"H2"_qs, u"[[Plan]]"_qs);
    addHub(f, u"H3"_qs, u"[[plan|by alias]]"_qs);
    addHub(f, u"H4"_qs, u"[[Plan#Goals]]"_qs);
    f.notes.append(note(u"Reader.md"_qs, u"see [[Plan]]"_qs));
    const LocalGraph g = f.build(u"Plan.md"_qs);
    EXPECT_EQ(ids(g.parents), (QStringList{u"H1.md"_qs, u"H2.md"_qs, u"H3.md"_qs}));
    EXPECT_EQ(g.parents[0].weight, 2);
    EXPECT_EQ(g.parents[0].reason, LocalGraph::Reason::hubLinksHere);
    EXPECT_TRUE(g.parents[0].isHub);
    EXPECT_EQ(g.parentsMore, 1);
    EXPECT_EQ(ids(g.related), (QStringList{u"H4.md"_qs, u"Reader.md"_qs}));
    EXPECT_EQ(g.related[0].reason, LocalGraph::Reason::linksHere);
    EXPECT_EQ(LocalGraph::caption(g.related[0].reason), u"Links here"_qs);

    // Threshold 0: every backlinker is a hub; a string under the key means 3.
    f.defaults.setValue(LocalGraph::hubThresholdKey, 0);
    const LocalGraph all = f.build(u"Plan.md"_qs);
    EXPECT_EQ(all.parentsMore, 2);
    ASSERT_EQ(all.related.size(), 2); // parents cut by the cap are not taken
    EXPECT_TRUE(all.related[0].isHub);
    f.defaults.setValue(LocalGraph::hubThresholdKey, u"0"_qs);
    EXPECT_EQ(f.build(u"Plan.md"_qs), g);
}

TEST(LocalGraph, ChildrenByLinkCountAndNotOfferedTwice)
{
    GraphFixture f;
    f.notes = {note(u"Plan.md"_qs, u"[[Once]] [[Five]] [[Five]] [[Five]] [[Five]] [[Five|x]] [[Plan]] [[Missing]] [[A]] [[B]]"_qs),
               note(u"Once.md"_qs), note(u"Five.md"_qs), note(u"A.md"_qs, u"[[Plan]]"_qs), note(u"B.md"_qs)};
    const LocalGraph g = f.build(u"Plan.md"_qs);
    EXPECT_EQ(ids(g.children), (QStringList{u"Five.md"_qs, u"A.md"_qs, u"B.md"_qs}));
    EXPECT_EQ(g.children[0].weight, 5);
    EXPECT_EQ(g.childrenMore, 1);
    // Once was cut by the cap and A is a child: neither comes back as related or sibling.
    EXPECT_TRUE(g.related.isEmpty());
    EXPECT_TRUE(g.siblings.isEmpty());
}

TEST(LocalGraph, ANoteLinkingToItselfIsNotItsOwnNeighbour)
{
    // A hub that links to itself once among its fans.
    GraphFixture f;
    addHub(f, u"Hub"_qs, u"[[Hub]] [[Other]]"_qs);
    f.notes.append(note(u"Other.md"_qs));
    const LocalGraph g = f.build(u"Hub.md"_qs);
    for (const auto *nodes : {&g.parents, &g.children, &g.related, &g.siblings})
        EXPECT_FALSE(ids(*nodes).contains(u"Hub.md"_qs));
    EXPECT_EQ(ids(g.children), QStringList{u"Other.md"_qs});
    EXPECT_EQ(ids(g.related).size(), 3);
}

TEST(LocalGraph, FolderNoteAndSiblings)
{
    GraphFixture f;
    f.notes = {note(u"Projects/Plan.md"_qs), note(u"Projects.md"_qs), note(u"Projects/Note 10.md"_qs),
               note(u"Projects/Note 2.md"_qs), note(u"Projects/linker.md"_qs, u"[[Plan]]"_qs),
               note(u"Projects/zeta.md"_qs), note(u"Projects/Sub/deep.md"_qs), note(u"Top.md"_qs)};
    LocalGraph g = f.build(u"Projects/Plan.md"_qs);
    ASSERT_EQ(g.parents.size(), 1);
    EXPECT_EQ(g.parents[0].reason, LocalGraph::Reason::folderNote);
    EXPECT_EQ(g.parents[0].id, u"Projects.md"_qs);
    EXPECT_EQ(ids(g.related), QStringList{u"Projects/linker.md"_qs});
    EXPECT_EQ(ids(g.siblings), (QStringList{u"Projects/Note 2.md"_qs, u"Projects/Note 10.md"_qs, u"Projects/zeta.md"_qs}));
    EXPECT_EQ(g.siblingsMore, 0);

    // The folder note that is also a hub linking here is listed once, as a hub.
    f.notes[1] = note(u"Projects.md"_qs, u"[[Plan]]"_qs);
    for (int i = 0; i < 3; ++i)
        f.notes.append(note(u"F"_qs + QString::number(i) + u".md"_qs, u"[[Projects]]"_qs));
    g = f.build(u"Projects/Plan.md"_qs);
    ASSERT_EQ(g.parents.size(), 1);
    EXPECT_EQ(g.parents[0].reason, LocalGraph::Reason::hubLinksHere);

    // At the top level: no folder note, siblings are the other top-level notes.
    const LocalGraph top = f.build(u"Top.md"_qs);
    EXPECT_TRUE(top.parents.isEmpty());
    EXPECT_EQ(ids(top.siblings), (QStringList{u"F0.md"_qs, u"F1.md"_qs, u"F2.md"_qs}));
    EXPECT_EQ(top.siblingsMore, 1);
}
