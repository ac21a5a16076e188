// Board card text: block markers, wiki links as note links, inline emphasis, bare addresses,
// titles, previews and reading links back.
#include "QStringPrinting.h"

#include "VarneNotes/Links/CanvasCardMarkdown.h"

#include <gtest/gtest.h>

using namespace CanvasCardMarkdown;

// Checks the text shown for a single line of card Markdown, and whether that line is a heading.
TEST(CanvasCardMarkdown, PlainLines)
{
    // A heading takes one to six "#" followed by a blank or the end of the line, and closing marks
    // stay in the text. "- [x]", "- [X]" and "* [ ]" become check boxes, but "* [X]" and "+ [ ]"
    // are ordinary bullets. After a quote marker is removed, the list marker behind it is left as
    // written. An image without alt text leaves nothing, hence the two spaces after "and".
    const struct {
        QString card;
        QString plain;
        bool heading;
    } cases[] = {
        {u"  ## Title  "_qs, u"Title"_qs, true},
        {u"#"_qs, u""_qs, true},
        {u"### Closing ###"_qs, u"Closing ###"_qs, true},
        {u"####### seven"_qs, u"####### seven"_qs, false},
        {u"#tag"_qs, u"#tag"_qs, false},
        {u"\t- [x] done"_qs, u"\t\u2611 done"_qs, false},
        {u"- [X] done"_qs, u"\u2611 done"_qs, false},
        {u"* [ ] open"_qs, u"\u2610 open"_qs, false},
        {u"* [X] odd"_qs, u"\u2022 [X] odd"_qs, false},
        {u"+ [ ] plus"_qs, u"\u2022 [ ] plus"_qs, false},
        {u"> - quoted"_qs, u"- quoted"_qs, false},
        {u">letter"_qs, u">letter"_qs, false},
        {u"1. first"_qs, u"1. first"_qs, false},
        {u"---"_qs, u"---"_qs, false},
        {u"See [[Plan B#Goals|the plan]] now"_qs, u"See the plan now"_qs, false},
        {u"[[Plan|]]"_qs, u"[[Plan|]]"_qs, false},
        {u"![[Diagram]] and ![](x.png) and ![alt](y.png)"_qs, u"Diagram and  and alt"_qs, false},
        {u"a ==marked== *em* **strong** `code`"_qs, u"a marked em strong code"_qs, false},
        {u"line\r"_qs, u"line"_qs, false},
    };
    for (const auto &c : cases) {
        const QList<Line> ls = lines(c.card);
        // An assertion rather than an expectation, because the lines below index the first
        // element.
        ASSERT_EQ(ls.size(), 1) << c.card.toStdString();
        EXPECT_EQ(ls[0].text.text, c.plain) << c.card.toStdString();
        EXPECT_EQ(ls[0].heading, c.heading) << c.card.toStdString();
    }
    // The line break at the end survives as a line feed, and CR LF becomes a plain LF.
    EXPECT_EQ(plain(u"one\r\ntwo\r\n"_qs), u"one\ntwo\n"_qs);
    EXPECT_EQ(plain(u""_qs), u""_qs);
}

// A run holds a length, its style flags and its link. Runs have no start offset: each begins where
// the one before it ends.
TEST(CanvasCardMarkdown, LinksAndAttributes)
{
    using R = CardAttributedText::Run;
    const CardAttributedText wiki = lines(u"See [[Plan B#Goals|the plan]]"_qs)[0].text;
    // "See " is 4 characters and "the plan" 8. The link carries the note's title alone; the
    // heading and the alias are not in it.
    EXPECT_EQ(wiki.runs, (QList<R>{{4, 0, {}}, {8, 0, u"varne-note:Plan%20B"_qs}}));
    EXPECT_EQ(link(u"varne-note:Plan%20B"_qs), (Link{NoteLink{u"Plan B"_qs}}));
    EXPECT_EQ(link(u"varne-note:%C3%A9t%C3%A9%2E"_qs), (Link{NoteLink{u"été."_qs}}));
    // Letters, accented ones included, are kept as they are, while "-" and "." are
    // percent-encoded. The link must match character for character, so changing the encoding
    // breaks this check.
    EXPECT_EQ(lines(u"[[Café-1.0]]"_qs)[0].text.runs[0].link, u"varne-note:Café%2D1%2E0"_qs);

    const CardAttributedText bare = lines(u"go to https://example.com/a."_qs)[0].text;
    // The full stop after a bare address is not part of the link: 6 characters before it, 21 in
    // the address and 1 after.
    EXPECT_EQ(bare.runs, (QList<R>{{6, 0, {}}, {21, 0, u"https://example.com/a"_qs}, {1, 0, {}}}));
    const CardAttributedText inside = lines(u"[site https://a.org](https://b.org)"_qs)[0].text;
    // An address inside a link's label gets no link of its own. The whole label, 18 characters,
    // points to the outer target.
    EXPECT_EQ(inside.runs, (QList<R>{{18, 0, u"https://b.org"_qs}}));

    // The heading's style is combined with the inline one, so "x" has both flags. The line feed
    // between the lines counts in the plain run: 1 + 5 = 6.
    const CardAttributedText styled = attributed(u"# Head *x*\nplain"_qs);
    EXPECT_EQ(styled.text, u"Head x\nplain"_qs);
    EXPECT_EQ(styled.runs, (QList<R>{{5, CardAttributedText::stronglyEmphasized, {}},
                                     {1, CardAttributedText::stronglyEmphasized | CardAttributedText::emphasized, {}},
                                     {6, 0, {}}}));

    EXPECT_EQ(link(u"https://example.com"_qs), (Link{WebLink{QUrl(u"https://example.com"_qs)}}));
    // Reading a link back accepts note links and web addresses, but not these schemes or a
    // relative path.
    for (const QString &other : {u"mailto:a@b.org"_qs, u"file:///etc/passwd"_qs, u"notes/plan.md"_qs})
        EXPECT_FALSE(link(other)) << other.toStdString();
}

TEST(CanvasCardMarkdown, SplitAndPreview)
{
    // The body keeps its Markdown and loses the blank lines around it, since it is source text and
    // not a preview.
    EXPECT_EQ(split(u"## Trip\n\nPack **bags**\n"_qs), (std::pair{u"Trip"_qs, u"Pack **bags**"_qs}));
    // The title is cleared of "#" even without a blank after it, although such a line does not
    // count as a heading when shown.
    EXPECT_EQ(split(u"###Trip\r\nbody"_qs).first, u"Trip"_qs);
    EXPECT_EQ(split(u""_qs), (std::pair{QString(), QString()}));

    const QString body = u"  Café  \r\n- one\r\ntwo\n\nthree\nfour\nfive"_qs;
    // The first line repeats the title and is dropped, compared without regard to case, accents or
    // outer blanks. The limit of 2 then applies to what remains.
    EXPECT_EQ(preview(u"cafe"_qs, body, 2), u"\u2022 one\ntwo"_qs);
    // A limit of 0 means no limit. Empty lines are left out in both calls.
    EXPECT_EQ(preview(u"Other"_qs, body, 0), u"Café\n\u2022 one\ntwo\nthree\nfour\nfive"_qs);
    // Only the first 2,400 characters are read.
    EXPECT_EQ(preview({}, QString(2399, u'a') + u"\nlost"_qs, 0), QString(2399, u'a'));
}

// Random card texts from the characters that matter: every call ends, the plain text of a line
// never holds a line feed, and the note links read back.
TEST(CanvasCardMarkdown, RandomCards)
{
    const QStringList pieces{u"["_qs, u"]"_qs, u"!"_qs, u"("_qs, u")"_qs, u"|"_qs, u"#"_qs, u"^"_qs, u"="_qs, u"*"_qs,
                             u"_"_qs, u"`"_qs, u"~"_qs, u"\n"_qs, u"\r"_qs, u" "_qs, u"\t"_qs, u"- "_qs, u"> "_qs,
                             u"a"_qs, u"é"_qs, u"https://x.org/"_qs, u"<b>"_qs, u"\\"_qs, u"1. "_qs, u"\u2028"_qs};
    quint32 seed = 7;
    // A linear congruential generator: unsigned arithmetic wraps, and the fixed seed gives the
    // same cards on each run, so a failure can be repeated.
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round) {
        QString card;
        // From 0 to 39 pieces, so the empty card is among them.
        const int length = int(next() % 40);
        for (int i = 0; i < length; ++i)
            card += pieces[int(next() % pieces.size())];
        for (const Line &line : lines(card)) {
            EXPECT_FALSE(line.text.text.contains(u'\n')) << card.toStdString();
            // The runs must add up to the exact length of the text, as their positions rest on
            // their lengths alone.
            qsizetype covered = 0;
            for (const auto &run : line.text.runs) {
                covered += run.length;
                if (run.link.startsWith(noteScheme)) {
                    EXPECT_TRUE(link(run.link)) << card.toStdString();
                }
            }
            EXPECT_EQ(covered, line.text.text.size()) << card.toStdString();
        }
        // The results of these two calls are not compared; the point is that they return for any
        // mix of pieces.
        split(card);
        preview(u"a"_qs, card, 3);
    }
}
