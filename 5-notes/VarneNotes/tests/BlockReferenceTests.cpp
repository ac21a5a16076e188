// Block references and link navigation.
#include "QStringPrinting.h"

#include "VarneNotes/Links/BlockReferenceCommand.h"
#include "VarneNotes/Links/LinkNavigation.h"

#include <gtest/gtest.h>

using namespace BlockReferenceCommand;

// A block is given as its first and last line, both counted from zero and both included.
TEST(BlockReferenceCommand, FindsBlocksUnderTheCaret)
{
    // Offsets in this text: "one" starts at 0, "two ^keep" at 4, "three" at 14 and "last" at 24.
    // Offset 20 is the empty line, and 21 to 23 belong to the line of blanks. Carets outside the
    // text are clamped, so -5 reads as the start and 999 as the end.
    const QString text = u"one\ntwo ^keep\nthree\n\n \t\nlast"_qs;
    const struct {
        qsizetype caret;
        std::optional<std::pair<qsizetype, qsizetype>> lines;
    } cases[] = {{0, std::pair{0, 2}}, {3, std::pair{0, 2}}, {4, std::pair{0, 2}}, {19, std::pair{0, 2}},
                 {20, std::nullopt}, {22, std::nullopt}, {-5, std::pair{0, 2}}, {999, std::pair{5, 5}}};
    for (const auto &c : cases)
        EXPECT_EQ(blockLines(text, {c.caret, 0}), c.lines) << c.caret;
    // The block's text comes back without its anchor: " ^keep" is gone from the second line.
    EXPECT_EQ(blockText(text, {5, 3}), u"one\ntwo\nthree"_qs);
    EXPECT_EQ(blockText(text, {21, 0}), std::nullopt);
    EXPECT_EQ(anchor(text, {21, 0}), std::nullopt);
    // An anchor anywhere in the block is reused, even when it is not on the last line, and the
    // requested name is then passed over. The result has an empty range and no text to insert, so
    // the document stays as it is.
    for (qsizetype caret : {0, 5, 15}) {
        const auto reused = anchor(text, {caret, 0}, u"ignored"_qs);
        EXPECT_EQ(reused, (Result{u"keep"_qs, {0, 0}, {}, true}));
        EXPECT_FALSE(reused->changesTheDocument());
    }
    // Caret 12 is in "two", while the anchor sits one line above. Its id must end before the
    // carriage return.
    EXPECT_EQ(anchor(u"one ^crlf\r\ntwo\r\n"_qs, {12, 0}), (Result{u"crlf"_qs, {0, 0}, {}, true}));
    // A line holding only a carriage return is the blank line of a CR LF note.
    EXPECT_EQ(blockLines(u"a\r\n\r\nb"_qs, {6, 0}), (std::pair<qsizetype, qsizetype>{2, 2}));
    EXPECT_EQ(blockLines(u"a\r\n\r\nb"_qs, {3, 0}), std::nullopt);
}

// Block borders follow Markdown structure rather than blank lines alone. An anchor placed inside
// front matter, code or HTML would become part of that content.
TEST(BlockReferenceCommand, BlocksAreWhatTheMarkdownReads)
{
    using Lines = std::optional<std::pair<qsizetype, qsizetype>>;
    const struct {
        QString text;
        qsizetype caret;
        Lines lines;
    } cases[] = {
        // The properties are no block; the body's paragraph is one of its own.
        {u"---\ntitle: x\n---\nBody text\n"_qs, 4, std::nullopt},
        {u"---\ntitle: x\n---\nBody text\n"_qs, 14, std::nullopt},
        {u"---\ntitle: x\n---\nBody text\n"_qs, 18, Lines{{3, 3}}},
        {u"---\r\ntitle: x\r\n---\r\nBody\r\n"_qs, 22, Lines{{3, 3}}},
        // Code, raw HTML and rules take no anchor; neither does a list marker alone.
        {u"```\ncode\n```\n"_qs, 5, std::nullopt},
        {u"text\n```\ncode\n```"_qs, 0, Lines{{0, 0}}},
        {u"    indented code\n"_qs, 6, std::nullopt},
        {u"<div>\nraw\n</div>\n"_qs, 7, std::nullopt},
        {u"a\n\n***\n"_qs, 4, std::nullopt},
        // A heading and each list item are blocks of their own.
        {u"# Head\n- one\n- two\n"_qs, 2, Lines{{0, 0}}},
        {u"# Head\n- one\n- two\n"_qs, 15, Lines{{2, 2}}},
        {u"- one\n  still one\n- two"_qs, 8, Lines{{0, 1}}},
        {u"> quoted\n> more\n\nafter"_qs, 12, Lines{{0, 1}}},
        {u"Title\nsecond\n=====\n"_qs, 0, Lines{{0, 1}}},
        {u"Title\n=====\n"_qs, 7, std::nullopt},
        {u"| a |\n| - |\n| 1 |\n"_qs, 14, Lines{{0, 2}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(blockLines(c.text, {c.caret, 0}), c.lines) << c.text.toStdString() << " @" << c.caret;

    // The anchor lands on the block's own last line, never on a fence.
    EXPECT_EQ(anchor(u"---\ntitle: x\n---\nBody text\n"_qs, {18, 0}),
              (Result{u"body-text"_qs, {26, 0}, u" ^body-text"_qs, false}));
    // The list marker is left out of the id but counts in the offset: the item starts at 7 and
    // ends at 17, where the anchor goes.
    EXPECT_EQ(anchor(u"# Plan\n- buy milk\n"_qs, {9, 0}),
              (Result{u"buy-milk"_qs, {17, 0}, u" ^buy-milk"_qs, false}));
    // The second paragraph spans offsets 5 to 7, so 8 is just before its carriage return.
    EXPECT_EQ(anchor(u"a\r\n\r\nb c\r\n"_qs, {5, 0}), (Result{u"b-c"_qs, {8, 0}, u" ^b-c"_qs, false}));
}

// A new anchor is written as a replacement: the range covers the blanks at the end of the block's
// last line, and the text starts with one space. "Ship the new plan" is 17 characters long with
// two spaces after it, hence the range {17, 2}.
TEST(BlockReferenceCommand, NewAnchors)
{
    // Without a name the id comes from the first three words of the block, in lower case and
    // joined by hyphens, and may run over a line break. A block with no words falls back to
    // "note". A derived id that is taken gets a number, as in "note-2", while a requested name
    // that is taken, compared without case, or blank is refused. "abc123" counts as taken even
    // where the text has no such anchor.
    const struct {
        QString text;
        qsizetype caret;
        std::optional<QString> named;
        std::optional<Result> result;
    } cases[] = {
        {u"Ship the new plan  \n\nnext"_qs, 0, std::nullopt, Result{u"ship-the-new"_qs, {17, 2}, u" ^ship-the-new"_qs, false}},
        {u"Ship it  "_qs, 0, std::nullopt, Result{u"ship-it"_qs, {7, 2}, u" ^ship-it"_qs, false}},
        {u"x\n\ny"_qs, 0, u"  mine \t"_qs, Result{u"mine"_qs, {1, 0}, u" ^mine"_qs, false}},
        {u"x\n\ny ^Mine"_qs, 0, u"mINE"_qs, std::nullopt},
        {u"x"_qs, 0, u"abc123"_qs, std::nullopt},
        {u"x"_qs, 0, u"   "_qs, std::nullopt},
        {u"abc123"_qs, 0, std::nullopt, Result{u"abc123-2"_qs, {6, 0}, u" ^abc123-2"_qs, false}},
        {u"--- !!\n\nz ^note"_qs, 0, std::nullopt, Result{u"note-2"_qs, {6, 0}, u" ^note-2"_qs, false}},
        // CR LF: before the line ending, never after its "\r"; a line of a lone "\r" is blank.
        {u"first line \t\r\nsecond\r\n\r\n"_qs, 0, std::nullopt,
         Result{u"first-line-second"_qs, {20, 0}, u" ^first-line-second"_qs, false}},
        {u"first \r\nsecond \t\r\n"_qs, 0, std::nullopt, Result{u"first-second"_qs, {14, 2}, u" ^first-second"_qs, false}},
        {u"Only one  \r\n"_qs, 0, std::nullopt, Result{u"only-one"_qs, {8, 2}, u" ^only-one"_qs, false}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(anchor(c.text, {c.caret, 0}, c.named), c.result) << c.text.toStdString();
}

// The caret in "#^" marks a block id, as opposed to a heading after a plain "#". The third
// argument puts "!" in front to embed the block.
TEST(BlockReferenceCommand, Links)
{
    EXPECT_EQ(link(u"Plan"_qs, u"goals"_qs), u"[[Plan#^goals]]"_qs);
    EXPECT_EQ(link(u"Plan"_qs, u"goals"_qs, true), u"![[Plan#^goals]]"_qs);
    // A title a wiki link cannot carry is not written as one.
    for (const QString &title : {u"A]]B"_qs, u"A|B"_qs, u"C# notes"_qs})
        EXPECT_EQ(link(title, u"x"_qs), std::nullopt) << title.toStdString();
}

// A link is found from its first bracket up to and including the offset just after its last one.
TEST(LinkNavigation, LinkUnderTheCaret)
{
    using LinkNavigation::link;
    const QString text = u"a [[One]][[Two#H]] `![[Three]]` end"_qs;
    // [[One]] covers 2 to 8 and [[Two#H]] 9 to 17. Offset 9 touches both, and the earlier link
    // wins. The link inside the code span is found as well. Positions outside the text find
    // nothing rather than being clamped.
    const struct {
        qsizetype position;
        QString target;
    } cases[] = {{2, u"One"_qs}, {5, u"One"_qs}, {9, u"One"_qs}, {10, u"Two"_qs}, {18, u"Two"_qs},
                 {21, u"Three"_qs}, {0, {}}, {-3, {}}, {999, {}}, {1, {}}};
    for (const auto &c : cases) {
        // No link is turned into an empty string here, to match the empty targets in the table.
        const auto found = link(c.position, text);
        EXPECT_EQ(found ? found->target : QString(), c.target) << c.position;
    }
    // The range takes in the "!" of the embed: it starts at 20, and "![[Three]]" is 10 characters
    // long.
    EXPECT_EQ(LinkNavigation::utf16Range(*link(22, text), text), (TextRange{20, 10}));
    EXPECT_FALSE(link(3, u"no links here"_qs));
}

TEST(LinkNavigation, DestinationsAndSteps)
{
    using namespace LinkNavigation;
    // The first list goes before the second, each id is kept where it first appears, and the note
    // itself is dropped. So b, me, c, b followed by c, a, me leaves b, c, a.
    const QStringList list = destinations(u"me"_qs, {u"b"_qs, u"me"_qs, u"c"_qs, u"b"_qs}, {u"c"_qs, u"a"_qs, u"me"_qs});
    EXPECT_EQ(list, (QStringList{u"b"_qs, u"c"_qs, u"a"_qs}));
    // Steps wrap around at both ends. With no current note, or one that is not in the list,
    // forward starts at the first entry; backward from an unknown one starts at the last.
    const struct {
        Direction direction;
        std::optional<QString> current;
        std::optional<QString> next;
    } cases[] = {{Direction::forward, u"a"_qs, u"b"_qs},        {Direction::backward, u"b"_qs, u"a"_qs},
                 {Direction::forward, u"b"_qs, u"c"_qs},        {Direction::forward, std::nullopt, u"b"_qs},
                 {Direction::backward, u"zzz"_qs, u"a"_qs},     {Direction::forward, u"zzz"_qs, u"b"_qs}};
    for (const auto &c : cases)
        EXPECT_EQ(step(c.direction, c.current, list), c.next);
    // With a single destination the wrap leads back to the same note; with none there is nowhere
    // to go.
    EXPECT_EQ(step(Direction::forward, u"x"_qs, {u"x"_qs}), u"x"_qs);
    EXPECT_EQ(step(Direction::backward, u"x"_qs, {}), std::nullopt);
}
