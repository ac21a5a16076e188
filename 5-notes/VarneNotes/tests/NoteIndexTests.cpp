// The note index: resolving link targets with the folder-proximity rule, backlinks and degrees,
// tags and their counts, aliases, unlinked mentions and fuzzy title matching.
#include "QStringPrinting.h"
#include "VaultTestHelpers.h"

#include "VarneNotes/Links/LocalGraph.h"
#include "VarneNotes/Links/NoteWebGraph.h"
#include "VarneNotes/Search/NoteIndex.h"
#include "VarneNotes/Vault/VarneLinkRefactorer.h"

#include <gtest/gtest.h>

namespace {

using VaultTest::note;

} // namespace

// A path-like target is looked up by folder and name, a bare one by title and then alias, and the
// comparisons ignore case.
TEST(NoteIndex, ResolvesTargetsByPathTitleAndAlias)
{
    // With two Plan notes the nearest folder decides. From B/Sub/Note.md the walk upwards meets B
    // first, so B/Plan.md wins; from Y/Note.md the vault root is an ancestor and X is not, so
    // Plan.md wins. When neither is nearer, as from C/Note.md, the smaller path wins even though
    // B/Plan.md comes first in the list. A target with a file extension, such as report.pdf, finds
    // the file and not the note titled Report.
    const struct {
        QStringList ids;
        QString target;
        // The id of the note that holds the link; std::nullopt means there is no folder to measure
        // nearness from.
        std::optional<QString> from;
        QString expected;
    } cases[] = {
        {{u"A/Plan.md"_qs, u"B/Plan.md"_qs}, u"plan"_qs, std::nullopt, u"A/Plan.md"_qs},
        {{u"A/Plan.md"_qs, u"B/Plan.md"_qs}, u"Plan"_qs, u"B/Sub/Note.md"_qs, u"B/Plan.md"_qs},
        {{u"X/Plan.md"_qs, u"Plan.md"_qs}, u"Plan"_qs, u"Y/Note.md"_qs, u"Plan.md"_qs},
        {{u"B/Plan.md"_qs, u"A/Plan.md"_qs}, u"Plan"_qs, u"C/Note.md"_qs, u"A/Plan.md"_qs},
        {{u"Projects/Plan.md"_qs}, u"Projects/Plan"_qs, std::nullopt, u"Projects/Plan.md"_qs},
        {{u"Projects/Plan.md"_qs}, u"projects/PLAN.md"_qs, std::nullopt, u"Projects/Plan.md"_qs},
        // Paths differing only in case: the first note wins.
        {{u"Projects/Plan.md"_qs, u"projects/plan.md"_qs}, u"PROJECTS/PLAN"_qs, std::nullopt, u"Projects/Plan.md"_qs},
        {{u"Docs/Report.pdf"_qs, u"Report.md"_qs}, u"report.pdf"_qs, std::nullopt, u"Docs/Report.pdf"_qs},
    };
    for (const auto &c : cases) {
        QList<VarneNote> notes;
        for (const QString &id : c.ids)
            notes.append(note(id));
        EXPECT_EQ(NoteIndex(notes).noteID(c.target, c.from), c.expected) << c.target.toStdString();
    }

    // Y writes its aliases as a bracketed list with both quote styles and a trailing comma, Z as a
    // bare comma list. Z's alias x collides with the title of X.md, and its foo with Y's Foo,
    // which sets up the precedence checks below.
    const NoteIndex index({note(u"X.md"_qs), note(u"Y.md"_qs, u"---\naliases: [Foo, 'Bar', \"Baz\",]\n---\n"_qs),
                           note(u"Z.md"_qs, u"---\naliases: x, foo\n---\n"_qs), note(u"Report.md"_qs)});
    // Quotes are stripped, the spelling is kept, and the trailing comma adds no empty fourth
    // alias.
    EXPECT_EQ(NoteIndex::aliases(note(u"Y.md"_qs, u"---\naliases: [Foo, 'Bar', \"Baz\",]\n---\n"_qs)),
              (QStringList{u"Foo"_qs, u"Bar"_qs, u"Baz"_qs}));
    EXPECT_EQ(index.noteID(u"X"_qs), u"X.md"_qs); // a title beats an alias
    EXPECT_EQ(index.noteID(u"FOO"_qs), u"Z.md"_qs); // the later note takes the alias
    EXPECT_EQ(index.noteID(u"bar"_qs), u"Y.md"_qs);
    // A target with a folder does not fall back to its last part: X.md exists, but nowhere/x stays
    // unresolved.
    EXPECT_EQ(index.noteID(u"nowhere/x"_qs), std::nullopt);
    // Titles keep the order of the notes passed in; sorted by name, Z would come last.
    EXPECT_EQ(index.titles().last(), u"Report"_qs);
    EXPECT_EQ(NoteIndex::empty().noteID(u"x"_qs), std::nullopt);
    EXPECT_TRUE(NoteIndex::empty().fuzzyMatch(u"x").isEmpty());
}

TEST(NoteIndex, CountsLinksAndTags)
{
    // A.md holds four links, one of them inside a code span, and B.md holds one embed. Plan.md and
    // Sub/Plan.md share a title, so counts kept by title cover both.
    const NoteIndex index({note(u"A.md"_qs, u"[[Plan]] and [[Plan|the plan]] and `[[plan]]`, [[Projects/Plan]]"_qs),
                           note(u"B.md"_qs, u"---\ntags: [Work/Client]\n---\n#work ![[Plan]]"_qs),
                           note(u"Plan.md"_qs), note(u"Sub/Plan.md"_qs)});
    // Two plain links and the code span in A plus the embed in B make 4. [[Projects/Plan]] is not
    // counted here, as the key is the target as written, not its last part.
    EXPECT_EQ(index.linkDegreeByLowercasedTitle().value(u"plan"_qs), 4);
    // A.md links to Plan several times but is listed once.
    EXPECT_EQ(index.backlinkIDs(u"PLAN"_qs), (QStringList{u"A.md"_qs, u"B.md"_qs}));
    EXPECT_EQ(index.backlinkIDs(u"Projects/Plan"_qs), QStringList{u"A.md"_qs});
    // Repeats are kept, so this list is longer than the set of distinct targets.
    EXPECT_EQ(index.outgoingLinks().value(u"A.md"_qs).size(), 4);
    EXPECT_EQ(index.ambiguousTitles(), QSet<QString>{u"plan"_qs});
    EXPECT_EQ(index.allNoteIDs(u"PLAN"_qs), (QStringList{u"Plan.md"_qs, u"Sub/Plan.md"_qs}));
    EXPECT_EQ(index.entries()[3].folder, u"Sub"_qs);
    EXPECT_EQ(index.entries()[2].folder, QString());

    // Front matter tags come before those in the body, in their own spelling.
    EXPECT_EQ(index.tagsByNoteID().value(u"B.md"_qs), (QStringList{u"Work/Client"_qs, u"work"_qs}));
    // B.md carries both Work/Client and work, yet it adds one to work, not two.
    EXPECT_EQ(index.tagCounts().value(u"work"_qs), 1);
    EXPECT_EQ(index.tagCounts().value(u"work/client"_qs), 1);
    // Work, the parent part of Work/Client, and work from the body appear once apiece, and the tie
    // goes to Work. In the next index the lower-case spelling appears three times against one and
    // takes over.
    EXPECT_EQ(index.tagDisplayNames().value(u"work"_qs), u"Work"_qs);

    const NoteIndex more({note(u"B.md"_qs, u"---\ntags: [Work/Client]\n---\n#work"_qs), note(u"C.md"_qs, u"#work"_qs),
                          note(u"D.md"_qs, u"#work"_qs)});
    EXPECT_EQ(more.tagCounts().value(u"work"_qs), 3);
    EXPECT_EQ(more.tagDisplayNames().value(u"work"_qs), u"work"_qs);
}

TEST(NoteIndex, ListsUnlinkedMentions)
{
    // These bodies differ in one point apiece: the note itself, a lower-case mention, a link
    // beside a mention, a link to another name, a mention in code, nothing, and the alias alone.
    const QList<VarneNote> notes{
        note(u"Paris.md"_qs, u"Paris is here"_qs),         note(u"a.md"_qs, u"We went to paris."_qs),
        note(u"b.md"_qs, u"See [[Paris]]. Paris again."_qs), note(u"c.md"_qs, u"Lutetia and Paris, [[City of Light]]"_qs),
        note(u"d.md"_qs, u"`Paris` only in code"_qs),       note(u"e.md"_qs, u"Nothing"_qs),
        note(u"f.md"_qs, u"the city of light"_qs),
    };
    const NoteIndex index(notes);
    // Paris.md is left out as the subject, b.md because it already links there despite its second,
    // plain mention, and d.md because code does not count.
    EXPECT_EQ(index.unlinkedMentionIDs(u"Paris"_qs, {}, notes), (QStringList{u"a.md"_qs, u"c.md"_qs}));
    // With the alias given, c.md's link to City of Light counts as a link to Paris, so c.md drops
    // out, while f.md comes in through its plain mention of the alias.
    EXPECT_EQ(index.unlinkedMentionIDs(u"Paris"_qs, {u"City of Light"_qs}, notes), (QStringList{u"a.md"_qs, u"f.md"_qs}));
    // The letters "ai" occur only inside "again" in b.md, which is no mention.
    EXPECT_TRUE(index.unlinkedMentionIDs(u"AI"_qs, {}, notes).isEmpty());
    EXPECT_TRUE(NoteIndex::links(notes[3], {u"city of light"_qs}));
}

TEST(NoteIndex, MatchesTitlesFuzzily)
{
    const NoteIndex index({note(u"Airplane.md"_qs), note(u"Project Plan.md"_qs), note(u"Planet.md"_qs),
                           note(u"Plan.md"_qs), note(u"note 10.md"_qs), note(u"Note 2.md"_qs)});
    const struct {
        QString title;
        // A hit loses one point per character of the title: planet is 9000 - 6, project plan 8000
        // - 12, airplane 7000 - 8. The start of the title thus beats the start of a word, which
        // beats the middle of one; an exact match gets a flat 10000.
        std::optional<int> score;
    } scores[] = {{u"airplane"_qs, 6992}, {u"project plan"_qs, 7988}, {u"planet"_qs, 8994}, {u"plan"_qs, 10000}};
    for (const auto &c : scores)
        EXPECT_EQ(NoteIndex::matchScore(u"plan", c.title), c.score) << c.title.toStdString();
    // Letters found in order but apart score below zero, under the substring hits above. A letter
    // that is missing gives no score at all, so callers must tell std::nullopt from a low number.
    EXPECT_EQ(NoteIndex::matchScore(u"pp", u"project plan"), -6);
    EXPECT_EQ(NoteIndex::matchScore(u"pz", u"project plan"), std::nullopt);

    EXPECT_EQ(index.fuzzyMatch(u"Plan "), (QStringList{u"Plan"_qs, u"Planet"_qs, u"Project Plan"_qs, u"Airplane"_qs}));
    EXPECT_EQ(index.fuzzyMatch(u"Plan", 2), (QStringList{u"Plan"_qs, u"Planet"_qs}));
    // A blank query matches everything and lists titles in natural order, ignoring case: 2 comes
    // before 10.
    EXPECT_EQ(index.fuzzyMatch(u" \t", 3), (QStringList{u"Airplane"_qs, u"Note 2"_qs, u"note 10"_qs}));
    EXPECT_EQ(index.search(u"plan", 1).value(0).id, u"Plan.md"_qs);
}

TEST(NoteIndex, ComposedAndDecomposedNamesMeet)
{
    // A file name copied from a system that decomposes it, and links typed composed, and the
    // other way round: every road compares them in one form.
    const QString composed = u"Caf\u00E9"_qs;
    // Five code units against four in the composed form, so a plain comparison of the two strings
    // fails.
    const QString decomposed = u"Cafe\u0301"_qs;
    for (const auto &[fileTitle, linkTitle] : {std::pair(decomposed, composed), std::pair(composed, decomposed)}) {
        const QString id = u"Places/"_qs + fileTitle + u".md"_qs;
        const QList<VarneNote> notes{note(id, u"A place."_qs), note(u"Link.md"_qs, u"Met at [["_qs + linkTitle + u"]]."_qs)};
        const NoteIndex index(notes);
        const std::string road = fileTitle == decomposed ? "decomposed file" : "composed file";
        EXPECT_EQ(index.noteID(linkTitle), id) << road;
        EXPECT_EQ(index.noteID(u"places/"_qs + linkTitle), id) << road;
        EXPECT_EQ(index.backlinkIDs(fileTitle), QStringList{u"Link.md"_qs}) << road;
        EXPECT_EQ(index.linkDegreeByLowercasedTitle().value(NoteIndex::titleKey(fileTitle)), 1) << road;
        EXPECT_TRUE(NoteIndex::links(notes[1], {fileTitle})) << road;
        // The result carries the file's own spelling, not the one that was typed.
        EXPECT_EQ(index.fuzzyMatch(linkTitle), QStringList{fileTitle}) << road;

        const auto web = NoteWebGraph::build(id, notes, index);
        // The assertions stop the test here, as the lines below dereference the graph and index
        // its first edge.
        ASSERT_TRUE(web.has_value()) << road;
        ASSERT_EQ(web->edges.size(), 1) << road;
        EXPECT_TRUE(web->edges[0].touches(u"Link.md"_qs)) << road;
        EXPECT_FALSE(LocalGraph::build(notes[0], notes, index).isEmpty()) << road;

        // Renaming must recognise the link in the other form too, and it leaves the label after
        // the bar alone.
        EXPECT_EQ(VarneLinkRefactorer::rewrittenText(u"Met at [["_qs + linkTitle + u"|there]]."_qs, fileTitle, u"Bistro"_qs),
                  u"Met at [[Bistro|there]]."_qs)
            << road;
    }
}
