#include "MarkedText.h"

#include "VarneEditorKit/TextView/HiddenMarkCaret.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace HiddenMarkCaret;

namespace {

enum class Op { settled, right, left };

struct CaretCase {
    const char16_t *notation;
    Op op;
    qsizetype from;
    qsizetype expected;
};

qsizetype run(const CaretCase &c)
{
    const MarkedText m = marked(c.notation);
    switch (c.op) {
    case Op::settled:
        return settled(c.from, m.text, m.attributes);
    case Op::right:
        return right(c.from, m.text, m.attributes);
    case Op::left:
        return left(c.from, m.text, m.attributes);
    }
    return -1;
}

} // namespace

TEST(HiddenMarkCaret, CaretTable)
{
    const CaretCase cases[] = {
        // A hidden heading marker at the start of the text: the caret never rests inside or before it,
        // and moving left onto it leaves the caret where it was.
        {u"⟦## ⟧Head", Op::settled, 0, 3},
        {u"⟦## ⟧Head", Op::settled, 1, 3},
        {u"⟦## ⟧Head", Op::settled, 2, 3},
        {u"⟦## ⟧Head", Op::settled, 3, 3},
        {u"⟦## ⟧Head", Op::left, 3, 3},
        // Across lines: from the heading's first letter to the end of the plain line and back.
        {u"abc\n⟦## ⟧Head", Op::left, 7, 3},
        {u"abc\n⟦## ⟧Head", Op::right, 3, 7},
        // Nested quote, list and task markers form one prefix; a callout header belongs to the quote.
        {u"⟦> - [x] ⟧done", Op::settled, 4, 8},
        {u"⟦> [!note] Title⟧\n", Op::settled, 0, 15},
        {u"⟦12. ⟧item", Op::settled, 1, 4},
        // An opening "**" at a line start is no block prefix: the caret may rest before it.
        {u"⟦**⟧bold⟦**⟧", Op::settled, 0, 0},
        {u"⟦**⟧bold⟦**⟧", Op::right, 0, 3},
        {u"⟦**⟧bold⟦**⟧", Op::right, 6, 8},
        {u"⟦**⟧bold⟦**⟧", Op::left, 8, 5},
        {u"⟦**⟧bold⟦**⟧", Op::left, 2, 0},
        // A caret after a line-break backslash settles before it, at a line end or the text's end.
        {u"one⟦\\⟧\ntwo", Op::settled, 4, 3},
        {u"one⟦\\⟧\r\ntwo", Op::settled, 4, 3},
        {u"one⟦\\⟧", Op::settled, 4, 3},
        {u"one⟦\\⟧x", Op::settled, 4, 4},
        {u"one\\\ntwo", Op::settled, 4, 4}, // a visible backslash is text
        // Right over a hidden backslash and its line end lands after it, not before it.
        {u"one⟦\\⟧\ntwo", Op::right, 3, 5},
        // Composed characters are stepped over whole.
        {u"e\u0301⟦**⟧", Op::left, 4, 0},
        {u"👍🏽x", Op::right, 0, 4},
        // Outside the text nothing is hidden.
        {u"plain", Op::settled, 5, 5},
        {u"", Op::right, 0, 0},
        {u"", Op::left, 0, 0},
    };
    for (const CaretCase &c : cases) {
        EXPECT_EQ(run(c), c.expected) << QString::fromUtf16(c.notation).toStdString() << " op " << int(c.op)
                                      << " from " << c.from;
    }
}

TEST(HiddenMarkCaret, LineBreakMarker)
{
    const MarkedText lf = marked(u"one⟦\\⟧\ntwo");
    EXPECT_EQ(pastLineBreak(3, lf.text, lf.attributes), 5);
    EXPECT_EQ(pastLineBreak(2, lf.text, lf.attributes), std::nullopt);
    const MarkedText crlf = marked(u"one⟦\\⟧\r\ntwo");
    EXPECT_EQ(pastLineBreak(3, crlf.text, crlf.attributes), 6);
    const MarkedText cr = marked(u"one⟦\\⟧\rtwo");
    EXPECT_EQ(pastLineBreak(3, cr.text, cr.attributes), 5);
    const MarkedText last = marked(u"one⟦\\⟧");
    EXPECT_EQ(pastLineBreak(3, last.text, last.attributes), std::nullopt);
    const MarkedText visible = marked(u"one\\\ntwo");
    EXPECT_EQ(pastLineBreak(3, visible.text, visible.attributes), std::nullopt);
}

TEST(HiddenMarkCaret, DeletionRanges)
{
    struct Case {
        const char16_t *notation;
        bool backward;
        qsizetype at;
        std::optional<TextRange> expected;
    };
    const Case cases[] = {
        // Backspace after hidden closing marks removes the visible letter before them.
        {u"⟦**⟧bold⟦**⟧", true, 8, TextRange{5, 1}},
        // Right after a hidden block prefix: the prefix up to the caret goes.
        {u"⟦> ⟧Quote", true, 2, TextRange{0, 2}},
        {u"text\n⟦- [ ] ⟧task", true, 11, TextRange{5, 6}},
        // Only hidden characters back to the start: nothing removed, key handled.
        {u"⟦**⟧bold", true, 2, TextRange{2, 0}},
        // No hidden character before the caret: the standard Backspace.
        {u"⟦**⟧bold", true, 4, std::nullopt},
        {u"abc", true, 0, std::nullopt},
        {u"abc", true, 4, std::nullopt},
        // A composed character before the markers goes whole.
        {u"x👍🏽⟦**⟧", true, 7, TextRange{1, 4}},
        // Forward delete before hidden marks removes the visible letter after them; the marks stay.
        {u"⟦**⟧bo⟦**⟧!", false, 4, TextRange{6, 1}},
        // At a line end: the line feed goes with the next line's hidden task prefix.
        {u"a ⟦**⟧b⟦**⟧\n⟦- [ ] ⟧task", false, 5, TextRange{7, 7}},
        // A line feed followed by an ordinary opening "**" goes alone.
        {u"a ⟦**⟧b⟦**⟧\n⟦**⟧c⟦**⟧", false, 5, TextRange{7, 1}},
        // Hidden to the end of the text: nothing to remove, key handled.
        {u"a⟦**⟧", false, 1, TextRange{1, 0}},
        // A visible character after the caret: the standard forward delete.
        {u"ab⟦**⟧", false, 1, std::nullopt},
        {u"ab", false, 2, std::nullopt},
    };
    for (const Case &c : cases) {
        const MarkedText m = marked(c.notation);
        const auto range = c.backward ? backspaceRange(c.at, m.text, m.attributes)
                                      : forwardDeleteRange(c.at, m.text, m.attributes);
        EXPECT_EQ(range, c.expected) << QString::fromUtf16(c.notation).toStdString() << " at " << c.at;
    }
}

TEST(HiddenMarkCaret, EmptyPairs)
{
    EXPECT_EQ(emptyPair(2, u"****"), (EmptyPair{{0, 4}, InlineMark::bold}));
    EXPECT_EQ(emptyPair(1, u"**"), (EmptyPair{{0, 2}, InlineMark::italic}));
    EXPECT_EQ(emptyPair(5, u"a <u></u>"), (EmptyPair{{2, 7}, InlineMark::underline}));
    EXPECT_EQ(emptyPair(2, u"~~~~"), (EmptyPair{{0, 4}, InlineMark::strikethrough}));
    EXPECT_EQ(emptyPair(2, u"===="), (EmptyPair{{0, 4}, InlineMark::highlight}));
    EXPECT_EQ(emptyPair(1, u"``"), (EmptyPair{{0, 2}, InlineMark::code}));
    EXPECT_EQ(emptyPair(2, u"**a**"), std::nullopt);
    EXPECT_EQ(emptyPair(0, u"**"), std::nullopt);
    EXPECT_EQ(emptyPair(9, u"**"), std::nullopt);
}

TEST(HiddenMarkCaret, Overtyping)
{
    const MarkedText m = marked(u"⟦==⟧a⟦==⟧ b");
    EXPECT_TRUE(overtypes(u"=", 3, m.text, m.attributes));
    EXPECT_TRUE(overtypes(u"=", 4, m.text, m.attributes));
    EXPECT_FALSE(overtypes(u"==", 3, m.text, m.attributes)); // two units
    EXPECT_FALSE(overtypes(u"*", 3, m.text, m.attributes));  // another character
    EXPECT_FALSE(overtypes(u"b", 6, m.text, m.attributes));  // a visible character
    EXPECT_FALSE(overtypes(u"=", 7, m.text, m.attributes));  // the end of the text
    // An opening mark is never stepped over: the mark typed before it is the writer's.
    EXPECT_FALSE(overtypes(u"=", 0, m.text, m.attributes));
    const MarkedText bold = marked(u"x ⟦**⟧bold⟦**⟧");
    EXPECT_FALSE(overtypes(u"*", 2, bold.text, bold.attributes));
    EXPECT_TRUE(overtypes(u"*", 8, bold.text, bold.attributes));
    // Nor is a block's hidden prefix.
    const MarkedText heading = marked(u"⟦# ⟧Title");
    EXPECT_FALSE(overtypes(u"#", 0, heading.text, heading.attributes));
    // A backslash closes nothing: typed before a hidden line break, it is text.
    const MarkedText line = marked(u"one⟦\\⟧\ntwo");
    EXPECT_FALSE(overtypes(u"\\", 3, line.text, line.attributes));
    EXPECT_FALSE(overtypes(u"\n", 4, line.text, line.attributes));
    // Nor a blank: a table's hidden gap takes a typed space as text.
    const MarkedText cell = marked(u"| c⟦ | ⟧d |");
    EXPECT_FALSE(overtypes(u" ", 3, cell.text, cell.attributes));
    // Nor is the hidden source of a drawn picture: the writer is typing it.
    MarkedText formula = marked(u"⟦$$\nx^2\n$$⟧");
    formula.attributes.addAttribute(TextAttributeKey::varneBlockImage, QImage(2, 2, QImage::Format_ARGB32), {8, 1});
    EXPECT_FALSE(overtypes(u"^", 4, formula.text, formula.attributes));
    EXPECT_FALSE(overtypes(u"\n", 6, formula.text, formula.attributes));
}

TEST(HiddenMarkCaret, HiddenPresenceOnly)
{
    // Any value counts, false included.
    MarkedText m = marked(u"## Head");
    m.attributes.addAttribute(TextAttributeKey::varneHiddenMarker, false, {0, 3});
    EXPECT_TRUE(isHidden(0, m.text, m.attributes));
    EXPECT_EQ(settled(0, m.text, m.attributes), 3);
    EXPECT_FALSE(isHidden(-1, m.text, m.attributes));
    EXPECT_FALSE(isHidden(7, m.text, m.attributes));
    EXPECT_TRUE(hidesAnything(3, m.text, m.attributes));
    EXPECT_FALSE(hidesAnything(5, m.text, m.attributes));
}

TEST(HiddenMarkCaret, SelectionsHoldWholeMarkers)
{
    struct Case {
        const char16_t *notation;
        TextRange selection;
        TextRange expected;
    };
    const Case cases[] = {
        // Whole lines from a list item's visible start: the item's prefix goes with it, the next
        // line's stays (Shift+Down lands before or after it).
        {u"⟦- ⟧a\n⟦- ⟧b\n⟦- ⟧c", {6, 2}, {4, 4}},
        {u"⟦- ⟧a\n⟦- ⟧b\n⟦- ⟧c", {6, 4}, {4, 4}},
        {u"⟦- ⟧a\n⟦- ⟧b\n⟦- ⟧c", {5, 4}, {4, 4}},
        // A word at an item's start leaves its bullet; joining two lines takes the second prefix.
        {u"⟦- ⟧ab\n⟦- ⟧c", {2, 1}, {2, 1}},
        {u"⟦- ⟧a\n⟦- ⟧b", {3, 3}, {3, 3}},
        {u"⟦- ⟧a\n⟦- ⟧b", {3, 1}, {3, 3}},
        // A bold word selected as it shows takes both its marks; text beside it takes none.
        {u"a ⟦**⟧bold⟦**⟧ c", {4, 4}, {2, 8}},
        {u"a ⟦**⟧bold⟦**⟧ c", {0, 4}, {0, 2}},
        {u"a ⟦**⟧bold⟦**⟧ c", {8, 4}, {10, 2}},
        {u"a ⟦**⟧bold⟦**⟧ c", {3, 3}, {2, 4}},
        // A link's marks and address go with its text; a line-break backslash with its line.
        {u"see ⟦[⟧here⟦](https://x.org)⟧ now", {5, 4}, {4, 21}},
        {u"one⟦\\⟧\ntwo", {0, 3}, {0, 4}},
        // Within a word the count of marks before tells opening from closing.
        {u"a⟦**⟧b⟦**⟧c", {3, 1}, {1, 5}},
        // A bold word at an item's start: its marks go with it, the bullet stays.
        {u"⟦- **⟧bold⟦**⟧ x", {4, 4}, {2, 8}},
        {u"⟦- **⟧bold⟦**⟧ x\n⟦- ⟧y", {4, 11}, {0, 13}},
        {u"⟦- **⟧bold⟦**⟧ x\n⟦- ⟧y", {4, 7}, {2, 9}},
        // A drawn block is taken whole or not at all.
        {u"x\n⟦```mermaid\ngraph\n```⟧\ny", {0, 8}, {0, 22}},
        {u"x\n⟦```mermaid\ngraph\n```⟧\ny", {2, 21}, {2, 21}},
        // An empty selection and one of hidden text only are answered as they are.
        {u"⟦- ⟧a", {1, 0}, {1, 0}},
        {u"plain text", {2, 3}, {2, 3}},
    };
    for (const Case &c : cases) {
        const MarkedText m = marked(c.notation);
        EXPECT_EQ(covering(c.selection, m.text, m.attributes), c.expected)
            << QString::fromUtf16(c.notation).toStdString() << " from " << c.selection.location << "+"
            << c.selection.length;
    }
}

TEST(HiddenMarkCaret, ACaretPassesADrawnPictureInOneStep)
{
    // A picture on lines of its own: the caret goes to the line before or after it.
    MarkedText block = marked(u"x\n⟦```mermaid\ngraph\n```⟧\ny");
    block.attributes.addAttribute(TextAttributeKey::varneBlockImage, QImage(4, 4, QImage::Format_ARGB32), {21, 1});
    EXPECT_EQ(besidePicture(14, true, block.text, block.attributes), 23);
    EXPECT_EQ(besidePicture(14, false, block.text, block.attributes), 1);
    EXPECT_EQ(besidePicture(2, true, block.text, block.attributes), 23);
    EXPECT_EQ(besidePicture(22, false, block.text, block.attributes), 1);
    EXPECT_EQ(besidePicture(23, false, block.text, block.attributes), 23);
    EXPECT_EQ(besidePicture(24, false, block.text, block.attributes), 24);
    EXPECT_EQ(besidePicture(1, true, block.text, block.attributes), 1);
    // At the text's edges there is no line beyond: the picture's own edge.
    MarkedText alone = marked(u"⟦$$x$$⟧");
    alone.attributes.addAttribute(TextAttributeKey::varneBlockImage, QImage(4, 4, QImage::Format_ARGB32), {4, 1});
    EXPECT_EQ(besidePicture(2, true, alone.text, alone.attributes), 5);
    EXPECT_EQ(besidePicture(2, false, alone.text, alone.attributes), 0);
    // Within a line a formula is one step: its start or its end.
    MarkedText inlineMath = marked(u"a ⟦$x^2$⟧ b");
    inlineMath.attributes.addAttribute(TextAttributeKey::varneBlockImage, QImage(4, 4, QImage::Format_ARGB32), {6, 1});
    EXPECT_EQ(besidePicture(4, true, inlineMath.text, inlineMath.attributes), 7);
    EXPECT_EQ(besidePicture(4, false, inlineMath.text, inlineMath.attributes), 2);
    EXPECT_EQ(besidePicture(7, false, inlineMath.text, inlineMath.attributes), 7);
    // Hidden marks without a picture are left to the other rules.
    const MarkedText bold = marked(u"⟦**⟧b⟦**⟧");
    EXPECT_EQ(besidePicture(1, true, bold.text, bold.attributes), 1);
}
