/*
 * Pins the rules for a ^name anchor at the end of a line: finding anchors, checking a new name,
 * suggesting one and fetching the block of text that an anchor marks. The functions work on plain
 * text and the tests share no state. Checking and suggesting ignore case when they compare with
 * names already in the note, while looking up a block needs the exact case.
 */
#include "VarneCore/Markdown/VarneBlockAnchor.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace VarneBlockAnchor;

TEST(VarneBlockAnchor, Anchors)
{
    // An anchor holds its name, its line counted from zero, and a range of start and length. The
    // range takes in the space before the caret: "Some text" is 9 units long, so it starts at 9
    // and spans 10. Trailing spaces belong to it too, which gives 12 below.
    EXPECT_EQ(anchors(u"Some text ^decision"), (QList<Anchor>{{u"decision"_s, 0, {9, 10}}}));
    EXPECT_EQ(anchors(u"Some text ^decision  \nnext"), (QList<Anchor>{{u"decision"_s, 0, {9, 12}}}));
    // Refused in turn: no text before the caret, a space in the name, no name, no space before the
    // caret, and a dot in the name.
    for (const char16_t *none : {u"^decision", u"text ^a b", u"text ^", u"text^a", u"text ^a.b"})
        EXPECT_TRUE(anchors(none).isEmpty()) << QString::fromUtf16(none).toStdString();
    // With two candidates on a line, the last one counts.
    EXPECT_EQ(anchors(u"text ^a ^b"), (QList<Anchor>{{u"b"_s, 0, {7, 3}}}));
    EXPECT_EQ(anchors(u"a\r\nb\r\nc ^k\r\n"), (QList<Anchor>{{u"k"_s, 2, {7, 3}}}));
    EXPECT_EQ(anchors(u"a\u2028b ^k"), (QList<Anchor>{{u"k"_s, 1, {3, 3}}}));
    EXPECT_EQ(anchors(u"```\ncode ^in-fence\n```"), (QList<Anchor>{{u"in-fence"_s, 1, {8, 10}}}));
    EXPECT_EQ(anchors(u"x\t^日本_1"), (QList<Anchor>{{u"日本_1"_s, 0, {1, 6}}}));
}

TEST(VarneBlockAnchor, Validate)
{
    EXPECT_EQ(validate(u"  ", u""), Refusal::empty());
    EXPECT_EQ(validate(u"my name", u""), Refusal::badCharacters());
    EXPECT_EQ(validate(u"a^b", u""), Refusal::badCharacters());
    // Six characters that are all hex digits count as machine made, even when they spell a word.
    EXPECT_EQ(validate(u"a1b2c3", u""), Refusal::looksMachineMade());
    EXPECT_EQ(validate(u"FACADE", u""), Refusal::looksMachineMade());
    EXPECT_FALSE(validate(u"abcdefg", u"").has_value());
    EXPECT_FALSE(validate(u" décision ", u"").has_value());

    const QString note = u"one\ntwo\nthree\nfour\nfive ^Decision"_s;
    // The line is counted from zero, so the fifth line is 4; the message tested below adds one.
    EXPECT_EQ(validate(u"decision", note), Refusal::alreadyUsed(4));
    EXPECT_FALSE(validate(u"decisions", note).has_value());
}

TEST(VarneBlockAnchor, RefusalTexts)
{
    EXPECT_EQ(Refusal::alreadyUsed(4).errorDescription(),
              u"This note already has a ^reference by that name, on line 5."_s);
    EXPECT_EQ(Refusal::empty().errorDescription(), u"A block reference needs a name."_s);
    EXPECT_EQ(Refusal::badCharacters().errorDescription(), u"Use letters, numbers, hyphens and underscores. No spaces."_s);
    EXPECT_EQ(Refusal::looksMachineMade().errorDescription(),
              u"That reads like a generated id. Give it a name you will recognise in a year, like ^decision or "
              "^the-cost."_s);
}

TEST(VarneBlockAnchor, SuggestedName)
{
    EXPECT_EQ(suggestedName(u"The cost of delay matters ^old", u""), u"the-cost-of"_s);
    // The plain word would be refused as machine made, so it gets a number even in an empty note.
    EXPECT_EQ(suggestedName(u"Facade", u""), u"facade-2"_s);
    EXPECT_EQ(suggestedName(u"!!!", u""), u"note"_s);
    EXPECT_EQ(suggestedName(u"!!!", u"a ^note\nb ^Note-2"), u"note-3"_s);
    EXPECT_EQ(suggestedName(u"Ünïcode, wörds—here!", u""), u"ünïcode-wörds-here"_s);

    const QString longWord = QString(45, u'x');
    EXPECT_EQ(suggestedName(longWord, u""), QString(40, u'x'));
    // The limit of 40 covers the joined name: "ab-" takes 3, leaving 37.
    const QString longSecond = u"ab "_s + QString(45, u'y');
    EXPECT_EQ(suggestedName(longSecond, u""), u"ab-"_s + QString(37, u'y'));

    QString taken;
    for (int i = 1; i <= 100; ++i)
        taken += u"line ^note"_s + (i == 1 ? QString() : u'-' + QString::number(i)) + u'\n';
    // Everything from note to note-100 is taken, and note-100 still comes back: the counting ends
    // there, so a suggestion is not certain to be free.
    EXPECT_EQ(suggestedName(u"", taken), u"note-100"_s);
}

TEST(VarneBlockAnchor, BlockText)
{
    const QString note = u"Intro\n\nFirst line\nsecond line ^k\nafter"_s;
    // The block runs from the line after the last blank line down to the anchor's line, with the
    // anchor cut off; "after" is not part of it.
    EXPECT_EQ(blockText(u"k", note), u"First line\nsecond line"_s);
    EXPECT_FALSE(blockText(u"K", note).has_value());
    EXPECT_EQ(resolve(u" ^k ", note), u"First line\nsecond line"_s);
    EXPECT_FALSE(resolve(u"k", note).has_value());
    EXPECT_EQ(blockText(u"top", u"only line ^top"), u"only line"_s);

    // With CR LF line ends the blank line still ends the block.
    EXPECT_EQ(blockText(u"k", u"Intro\r\n\r\nFirst\r\nsecond ^k\r\n"), u"First\r\nsecond"_s);
}

TEST(VarneBlockAnchor, References)
{
    EXPECT_FALSE(name(u"^").has_value());
    EXPECT_FALSE(name(u"k").has_value());
    EXPECT_EQ(name(u" ^k "), u"k"_s);
    // Only the caret and a non-empty rest are needed here; the characters of the name are not
    // checked.
    EXPECT_EQ(name(u"^a b"), u"a b"_s);
    EXPECT_TRUE(isBlockReference(u"  ^x"));
    EXPECT_FALSE(isBlockReference(u"x^"));
    EXPECT_EQ(stripAnchor(u"a ^one\nb ^two  \nc"), u"a\nb\nc"_s);
    EXPECT_EQ(stripAnchor(u"nothing"), u"nothing"_s);
}
