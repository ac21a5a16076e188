/*
 * Tests how text is cut into lines and paragraphs. A table of small cases fixes the rules, and
 * random texts are then compared with a slow reading that goes one unit at a time. Line and
 * paragraph ranges take in their terminator, while contentsEnd and the contents ranges leave it
 * out. Splitting on line feeds is a separate rule under which no other terminator counts.
 */
#include "Platform/TextLines.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <iterator>

using namespace TextLines;

namespace {

// `range` is the input and may lie outside the text. `contentsEnd` is where the last line touched
// stops before its terminator, or the end of the text if it has none.
struct LineCase {
    const char16_t *text;
    TextRange range;
    TextRange line;
    qsizetype contentsEnd;
    TextRange paragraph;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase. CR and LF are escaped to keep a failing case on one line.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.text).replace(u"\r"_qs, u"\\r"_qs).replace(u"\n"_qs, u"\\n"_qs).toStdString()
        << " at " << testing::PrintToString(c.range);
}

class LineRanges : public testing::TestWithParam<LineCase> {};

} // namespace

TEST_P(LineRanges, MatchFoundation)
{
    const LineCase &c = GetParam();
    const QStringView text(c.text);
    EXPECT_EQ(lineRange(text, c.range), c.line);
    EXPECT_EQ(lineBounds(text, c.range).contentsEnd, c.contentsEnd);
    EXPECT_EQ(paragraphRange(text, c.range), c.paragraph);
    // The overloads that take a bare offset must agree with an empty range at that offset.
    if (c.range.length == 0) {
        EXPECT_EQ(lineRange(text, c.range.location), c.line);
        EXPECT_EQ(paragraphRange(text, c.range.location), c.paragraph);
    }
}

// In ab\ncd\nef the range {1, 3} covers offsets 1 to 3 and so touches two lines: the result is {0,
// 6}, with contents ending at 5. In a\r\r\nb the first CR ends a line alone and the second pairs
// with the LF, so offset 2 gives {2, 2}.
INSTANTIATE_TEST_SUITE_P(
    TextLines, LineRanges,
    testing::Values(
        // A location between CR and LF belongs to the CR's line.
        LineCase{u"a\r\nb", {2, 0}, {0, 3}, 1, {0, 3}},
        LineCase{u"a\r\nb", {1, 0}, {0, 3}, 1, {0, 3}},
        LineCase{u"a\r\nb", {3, 0}, {3, 1}, 4, {3, 1}},
        LineCase{u"a\r\n", {3, 0}, {3, 0}, 3, {3, 0}},
        // U+2028 ends a line but not a paragraph.
        LineCase{u"x\u2028y", {2, 0}, {2, 1}, 3, {0, 3}},
        LineCase{u"x\u2028y", {0, 0}, {0, 2}, 1, {0, 3}},
        // U+0085 and U+2029 end lines and paragraphs.
        LineCase{u"a\u0085b", {2, 0}, {2, 1}, 3, {2, 1}},
        LineCase{u"a\u2029b", {2, 0}, {2, 1}, 3, {2, 1}},
        // An empty range after a final terminator is the empty last line.
        LineCase{u"a\n", {2, 0}, {2, 0}, 2, {2, 0}},
        LineCase{u"a\n", {1, 0}, {0, 2}, 1, {0, 2}},
        LineCase{u"", {0, 0}, {0, 0}, 0, {0, 0}},
        LineCase{u"abc", {1, 0}, {0, 3}, 3, {0, 3}},
        LineCase{u"abc", {3, 0}, {0, 3}, 3, {0, 3}},
        LineCase{u"a\rb", {1, 0}, {0, 2}, 1, {0, 2}},
        LineCase{u"a\n\nb", {2, 0}, {2, 1}, 2, {2, 1}},
        LineCase{u"a\r\r\nb", {2, 0}, {2, 2}, 2, {2, 2}},
        // Ranges cover every line they touch; a range ending on a terminator
        // stops at that line.
        LineCase{u"ab\ncd\nef", {1, 3}, {0, 6}, 5, {0, 6}},
        LineCase{u"ab\ncd\nef", {0, 3}, {0, 3}, 2, {0, 3}},
        LineCase{u"ab\r\ncd", {0, 4}, {0, 4}, 2, {0, 4}},
        LineCase{u"ab\r\ncd", {0, 3}, {0, 4}, 2, {0, 4}},
        LineCase{u"ab\ncd\u2028ef", {4, 3}, {3, 5}, 8, {3, 5}},
        // Out-of-range input is clamped.
        LineCase{u"ab", {9, 0}, {0, 2}, 2, {0, 2}},
        LineCase{u"ab\ncd", {-1, 2}, {0, 3}, 2, {0, 3}}));

TEST(TextLines, LineBoundsGiveStartEndAndContentsEnd)
{
    // The fields are start, end and contentsEnd: the first line runs from 0 to 4 and its contents
    // stop at 2, before the CR.
    EXPECT_EQ(lineBounds(u"ab\r\ncd", TextRange{1, 0}), (LineBounds{0, 4, 2}));
    // Without a terminator, end and contentsEnd are the same.
    EXPECT_EQ(lineBounds(u"ab\r\ncd", TextRange{4, 2}), (LineBounds{4, 6, 6}));
    // U+2028 counts as contents of the paragraph, which runs on to the LF at 3.
    EXPECT_EQ(paragraphBounds(u"a\u2028b\nc", TextRange{2, 0}), (LineBounds{0, 4, 3}));
    EXPECT_EQ(lineContentsRange(u"ab\r\ncd", TextRange{1, 0}), (TextRange{0, 2}));
    EXPECT_EQ(paragraphContentsRange(u"a\u2028b\nc", TextRange{0, 0}), (TextRange{0, 3}));
}

TEST(TextLines, Terminators)
{
    for (char16_t c : {u'\n', u'\r', u'\u0085', u'\u2028', u'\u2029'})
        EXPECT_TRUE(isLineTerminator(c)) << int(c);
    for (char16_t c : {u'\n', u'\r', u'\u0085', u'\u2029'})
        EXPECT_TRUE(isParagraphTerminator(c)) << int(c);
    EXPECT_FALSE(isParagraphTerminator(u'\u2028'));
    for (char16_t c : {u'\v', u'\f', u' ', u'a', u'\0', u'\u2027'})
        EXPECT_FALSE(isLineTerminator(c)) << int(c);
}

TEST(TextLines, SplitOnLineFeedKeepsCarriageReturns)
{
    // The CR stays with its piece, and an LF at the end leaves an empty last piece.
    EXPECT_EQ(splitOnLineFeedKeepingCR(u"a\r\nb\n"), (QList<QStringView>{u"a\r", u"b", u""}));
    EXPECT_EQ(splitOnLineFeedKeepingCR(u"a\rb\u2028c"), (QList<QStringView>{u"a\rb\u2028c"}));
    // Empty text gives one empty piece, not an empty list: n line feeds give n + 1 pieces.
    EXPECT_EQ(splitOnLineFeedKeepingCR(u""), (QList<QStringView>{u""}));
    EXPECT_EQ(splitOnLineFeedKeepingCR(u"\n\n"), (QList<QStringView>{u"", u"", u""}));
    // The ranges leave out the LF at 2, so the second starts at 3. The last is empty and sits at
    // the end of the text.
    EXPECT_EQ(lineFeedLineRanges(u"a\r\nb\n"), (QList<TextRange>{{0, 2}, {3, 1}, {5, 0}}));
    EXPECT_EQ(lineFeedLineRanges(u""), (QList<TextRange>{{0, 0}}));
}

// Lines long enough to be read several units at a time, with terminators and their near
// neighbours (U+000B, U+000C, U+0084, U+2027, U+202A) at every place: the bounds are those of a
// unit-by-unit reading.
TEST(TextLines, LongLinesAreBoundedAsUnitByUnit)
{
    const char16_t units[] = {u'a', u'a', u'a', u'a', u' ', u'\n', u'\r', u'\u0085', u'\u2028', u'\u2029',
                              u'\v', u'\f', u'\u0084', u'\u2027', u'\u202A', u'\u00E9', u'\0'};
    const auto separates = [](char16_t c, bool lines) {
        return c == u'\n' || c == u'\r' || c == u'\u0085' || c == u'\u2029' || (lines && c == u'\u2028');
    };
    // Bounds of the line at an empty range's location, read a unit at a time.
    const auto reference = [&](QStringView text, qsizetype at, bool lines) {
        LineBounds b;
        qsizetype i = at - 1;
        // On the LF of a CR LF pair, the CR just before belongs to the same line. Without this
        // step the backward scan would stop on it at once.
        if (at < text.size() && text[at] == u'\n' && i >= 0 && text[i] == u'\r')
            --i;
        while (i >= 0 && !separates(text[i].unicode(), lines))
            --i;
        b.start = at > 0 ? i + 1 : 0;
        qsizetype e = at;
        while (e < text.size() && !separates(text[e].unicode(), lines))
            ++e;
        b.contentsEnd = e;
        // A CR LF pair is one terminator of two units. At the end of the text there is none to
        // add.
        b.end = e >= text.size() ? e : e + ((text[e] == u'\r' && e + 1 < text.size() && text[e + 1] == u'\n') ? 2 : 1);
        // On the LF of a pair the forward scan stopped too late, at the LF itself. In a\r\nb with
        // at = 2 this sets contentsEnd to 1, before the CR, and end to 3.
        if (at < text.size() && text[at] == u'\n' && at > 0 && text[at - 1] == u'\r')
            b.contentsEnd = at - 1, b.end = at + 1;
        return b;
    };
    TestSupport::SeededRandom random{11};
    for (int round = 0; round < 300; ++round) {
        QString text;
        const std::uint32_t length = random.below(90);
        // Varies the mix by round: at 1 every unit is drawn from `units`, while at 40 long runs of
        // a are left between the others.
        const std::uint32_t rare = 1 + random.below(40); // one unit in `rare` is not a letter
        for (std::uint32_t i = 0; i < length; ++i)
            text.append(QChar(random.below(rare) == 0 ? units[random.below(std::size(units))] : u'a'));
        // Includes text.size(), the position after the last unit, where a final terminator leaves
        // an empty line.
        for (qsizetype at = 0; at <= text.size(); ++at) {
            for (const bool lines : {true, false}) {
                const LineBounds b = lines ? lineBounds(text, at) : paragraphBounds(text, at);
                ASSERT_EQ(b, reference(text, at, lines)) << round << " at " << at << (lines ? " line" : " paragraph");
            }
        }
    }
}
