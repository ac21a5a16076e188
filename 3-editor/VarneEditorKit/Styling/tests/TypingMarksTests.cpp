/*
 * Checks the inline marks that a caret holds pending until text is typed, and two static lookups
 * that read plain text around a position. The pending tests run from toggling, through the
 * question whether the marks apply to an insertion, to the wrapped text and its caret offset.
 * Marks and location change together: with no mark left, the location is TextRange::notFound.
 */
#include "VarneEditorKit/Styling/TypingMarks.h"

#include <gtest/gtest.h>

TEST(TypingMarks, ToggleAndWrap)
{
    TypingMarks marks;
    EXPECT_TRUE(marks.isEmpty());
    EXPECT_EQ(marks.location(), TextRange::notFound);

    marks.toggle(InlineMark::bold, 5);
    marks.toggle(InlineMark::italic, 5);
    EXPECT_EQ(marks.marks(), (QList<InlineMark>{InlineMark::bold, InlineMark::italic}));
    EXPECT_TRUE(marks.contains(InlineMark::italic));
    EXPECT_FALSE(marks.contains(InlineMark::code));
    ASSERT_TRUE(marks.applies({5, 0}, u"a"));
    const TypingMarks::Wrapped wrapped = marks.wrapping(u"a");
    // Bold gives two asterisks and italic one, so three open the text. The offset 4 is those three
    // plus the one typed character.
    EXPECT_EQ(wrapped.text, QStringLiteral("***a***"));
    EXPECT_EQ(wrapped.caretOffset, 4); // so the caret ends at 9, before the two closings

    const TypingMarks::Wrapped underlined = [] {
        TypingMarks m;
        m.toggle(InlineMark::underline, 0);
        m.toggle(InlineMark::code, 0);
        return m.wrapping(u"x");
    }();
    // The first mark toggled is the outermost. The offset counts 3 for the opening tag, 1 for the
    // backtick and 1 for x, which makes 5.
    EXPECT_EQ(underlined, (TypingMarks::Wrapped{QStringLiteral("<u>`x`</u>"), 5}));
}

TEST(TypingMarks, PendingState)
{
    TypingMarks marks;
    marks.toggle(InlineMark::bold, 5);
    marks.toggle(InlineMark::bold, 5);
    EXPECT_TRUE(marks.isEmpty());
    EXPECT_EQ(marks.location(), TextRange::notFound);
    EXPECT_EQ(marks, TypingMarks{});

    // A toggle elsewhere forgets the marks pending at the old place.
    marks.toggle(InlineMark::bold, 5);
    marks.toggle(InlineMark::italic, 9);
    EXPECT_EQ(marks.marks(), QList<InlineMark>{InlineMark::italic});
    EXPECT_EQ(marks.location(), 9);

    // Only an empty selection at the marks' location and text that does not start blank.
    EXPECT_FALSE(marks.applies({8, 0}, u"a"));
    EXPECT_FALSE(marks.applies({9, 1}, u"a"));
    EXPECT_FALSE(marks.applies({9, 0}, u""));
    EXPECT_FALSE(marks.applies({9, 0}, u" a"));
    EXPECT_FALSE(marks.applies({9, 0}, u"\t"));
    EXPECT_FALSE(marks.applies({9, 0}, u"\n"));
    EXPECT_FALSE(marks.applies({9, 0}, u"\u00a0"));
    EXPECT_TRUE(marks.applies({9, 0}, u"é "));
    // The location of empty marks equals the one asked for here, so comparing locations is not
    // enough: having no marks must refuse by itself.
    EXPECT_FALSE(TypingMarks{}.applies({TextRange::notFound, 0}, u"a"));

    marks.clear();
    EXPECT_TRUE(marks.isEmpty());
    EXPECT_EQ(marks.location(), TextRange::notFound);
}

TEST(TypingMarks, WordRange)
{
    const QString text = QStringLiteral("say don't stop’d x 𝐀b");
    EXPECT_EQ(TypingMarks::wordRange(6, text), (TextRange{4, 5}));   // inside don't
    EXPECT_EQ(TypingMarks::wordRange(12, text), (TextRange{10, 6})); // stop’d
    EXPECT_EQ(TypingMarks::wordRange(9, text), std::nullopt);        // after the last letter, before a space
    EXPECT_EQ(TypingMarks::wordRange(4, text), std::nullopt);        // at a word's start
    EXPECT_EQ(TypingMarks::wordRange(0, text), std::nullopt);
    EXPECT_EQ(TypingMarks::wordRange(text.size(), text), std::nullopt);
    // A letter outside the BMP stops a word.
    EXPECT_EQ(TypingMarks::wordRange(text.size() - 1, text), std::nullopt);
    EXPECT_EQ(TypingMarks::wordRange(1, u"ab"), (TextRange{0, 2}));
    EXPECT_EQ(TypingMarks::wordRange(2, u"a1b2"), (TextRange{0, 4}));
}

TEST(TypingMarks, EmptyPair)
{
    EXPECT_EQ(TypingMarks::emptyPair(u"****", 2), InlineMark::bold);
    EXPECT_EQ(TypingMarks::emptyPair(u"**", 1), InlineMark::italic);
    EXPECT_EQ(TypingMarks::emptyPair(u"<u></u>", 3), InlineMark::underline);
    EXPECT_EQ(TypingMarks::emptyPair(u"<u></u>", 4), std::nullopt);
    EXPECT_EQ(TypingMarks::emptyPair(u"====", 2), InlineMark::highlight);
    EXPECT_EQ(TypingMarks::emptyPair(u"~~~~", 2), InlineMark::strikethrough);
    EXPECT_EQ(TypingMarks::emptyPair(u"``", 1), InlineMark::code);
    EXPECT_EQ(TypingMarks::emptyPair(u"**a**", 2), std::nullopt);
    // One asterisk on each side is not enough for italic when the run is longer: the caret must be
    // in the middle of the whole pair.
    EXPECT_EQ(TypingMarks::emptyPair(u"****", 1), std::nullopt);
    EXPECT_EQ(TypingMarks::emptyPair(u"", 0), std::nullopt);
}
