/*
 * Wrapping joins the lines of each plain paragraph the selection touches and breaks them again at
 * a column, giving back the whole text with the selection moved to match. An empty optional means
 * the text stays as it is, so the tests use it both for blocks that don't qualify and for
 * paragraphs already wrapped.
 */
#include "VarneCore/Editing/MarkdownHardWrap.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

using MarkdownHardWrap::Result;

// Treats spaces and line breaks alike, so equal lists show that no word was lost, split, joined or
// moved, wherever the lines now break.
QStringList wordsOf(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

TEST(MarkdownHardWrap, GivesNothingWhereNothingQualifies)
{
    EXPECT_EQ(MarkdownHardWrap::apply("", TextRange{0, 0}), std::nullopt);
    // The line has 15 characters and would split at 9, but a column this small is turned down. The
    // other tests use 10 and up.
    EXPECT_EQ(MarkdownHardWrap::apply("aaa bbb ccc ddd", TextRange{0, 0}, 9), std::nullopt);
    const QString text = "# A heading that is rather long for the column\n\n"
                         "- a list item that is rather long for the column\n\n"
                         "> a quote that is rather long for the column\n\n"
                         "```\ncode that is rather long for the column\n```\n";
    // Each block is longer than the column of 10, so it is the kind of block that prevents
    // wrapping here, not its length.
    for (const char *inside : {"heading", "list item", "quote", "code that"}) {
        SCOPED_TRACE(inside);
        EXPECT_EQ(MarkdownHardWrap::apply(text, TextRange{text.indexOf(inside), 0}, 10), std::nullopt);
    }
    // Already wrapped as the rule would wrap it.
    EXPECT_EQ(MarkdownHardWrap::apply("aaa bbb\nccc ddd", TextRange{0, 0}, 10), std::nullopt);
}

TEST(MarkdownHardWrap, FillsLinesGreedily)
{
    // At 10, "aaa bbb" takes 7 characters and " ccc" would make 11, so "ccc" starts the next line
    // and "ddd" joins it. Without a column argument the default is wide enough for all 15.
    const QString text = "aaa bbb\nccc\nddd";
    EXPECT_EQ(MarkdownHardWrap::apply(text, TextRange{0, 0}, 10), (Result{"aaa bbb\nccc ddd", {0, 0}}));
    EXPECT_EQ(MarkdownHardWrap::apply(text, TextRange{0, 0}), (Result{"aaa bbb ccc ddd", {0, 0}}));

    // A line of exactly the column stays; one more character moves the last word down.
    EXPECT_EQ(MarkdownHardWrap::apply("aaaa\nbbbbb cc", TextRange{0, 0}, 10), (Result{"aaaa bbbbb\ncc", {0, 0}}));
    // "aaaa bbbbbb" would be 11 characters, one too many.
    EXPECT_EQ(MarkdownHardWrap::apply("aaaa bbbbbb cc", TextRange{0, 0}, 10),
              (Result{"aaaa\nbbbbbb cc", {0, 0}}));
    // A word longer than the column stands alone, unbroken.
    EXPECT_EQ(MarkdownHardWrap::apply("a abcdefghijklmno b", TextRange{0, 0}, 10),
              (Result{"a\nabcdefghijklmno\nb", {0, 0}}));
    // Lengths are grapheme clusters: "x", a space and ten accented letters (20 units) fit 12.
    const QString accented = QString(u"e\u0301"_qs).repeated(10);
    EXPECT_EQ(MarkdownHardWrap::apply("x\n" + accented, TextRange{0, 0}, 12),
              (Result{"x " + accented, {0, 0}}));
}

TEST(MarkdownHardWrap, NeverBreaksProtectedSpans)
{
    // The spans with spaces in them are all longer than the column of 10, so a wrap that broke at
    // any space would cut them.
    const QString text = "Read [the long link text](https://example.com/a) and `code with spaces` then "
                         "![an image here](p.png) and [[Wiki Page|shown name]] and <span class=\"x\">html</span> "
                         "and a note[^1] (see [the notes](x)).\n\n[^1]: n\n";
    const auto result = MarkdownHardWrap::apply(text, TextRange{0, 0}, 10);
    ASSERT_TRUE(result.has_value());
    const QString wrapped = result->text;
    // Text that touches a span sticks to it, as in "note[^1]" and "[the notes](x)).", but "(see"
    // has a space after it and may end a line. The last entry checks that the footnote definition
    // below stays in place.
    for (const char *span : {"[the long link text](https://example.com/a)", "`code with spaces`",
                             "![an image here](p.png)", "[[Wiki Page|shown name]]", "<span class=\"x\">",
                             "note[^1]", "(see", "[the notes](x)).", "\n\n[^1]: n\n"})
        EXPECT_TRUE(wrapped.contains(QString::fromUtf8(span))) << span << "\n" << wrapped.toStdString();
    // The word sequence is kept.
    EXPECT_EQ(wordsOf(wrapped), wordsOf(text));
    // Touching text joins the span's word.
    EXPECT_TRUE(wrapped.contains("\n[the notes](x)).\n") || wrapped.endsWith("\n[the notes](x)).\n\n[^1]: n\n"));
}

TEST(MarkdownHardWrap, KeepsTheWordSequenceOfRandomParagraphs)
{
    // "#tag" has no space after the sign, so it can't turn into a heading when it lands at the
    // start of a line.
    const QStringList vocabulary{"a", "tiny", "word", "`code span`", "[link text](u)", "averyveryverylongword",
                                 "#tag", "**strong**", "e\u0301te\u0301", "x,"};
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    quint32 seed = 7;
    // A linear congruential generator that relies on unsigned 32-bit wraparound. The shift keeps
    // the upper 16 bits, since the low bits of such a generator repeat after short periods.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 50; ++round) {
        QString text;
        const int count = 5 + int(next() % 40);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += next() % 7 == 0 ? u"\n"_qs : u" "_qs;
            text += vocabulary[next() % vocabulary.size()];
        }
        // Gives 10 to 39, never below the smallest column the other tests wrap at.
        const int column = 10 + int(next() % 30);
        SCOPED_TRACE(text.toStdString());
        const auto result = MarkdownHardWrap::apply(text, TextRange{0, 0}, column);
        // No result means nothing to change, so the input itself stands in for the checks below.
        const QString wrapped = result ? result->text : text;
        EXPECT_EQ(wordsOf(wrapped), wordsOf(text));
        // The span has to be present only if the random text held one.
        EXPECT_TRUE(wrapped.contains("`code span`") || !text.contains("`code span`"));
        EXPECT_TRUE(wrapped.contains("[link text](u)") || !text.contains("[link text](u)"));
        // Applying it again changes nothing.
        if (result) {
            EXPECT_EQ(MarkdownHardWrap::apply(wrapped, TextRange{0, 0}, column), std::nullopt);
        }
    }
}

TEST(MarkdownHardWrap, LeavesHardBreaksAndWrapsTheOtherSelectedParagraph)
{
    // Two trailing spaces and a trailing backslash are Markdown's hard breaks. At 80 columns
    // either paragraph would fit on one line, so joining them would lose the break.
    const QString text = "one two  \nthree four\n\nfive six\nseven eight\n\nnine\\\nten eleven";
    const auto result = MarkdownHardWrap::apply(text, TextRange{0, text.size()}, 80);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->text, "one two  \nthree four\n\nfive six seven eight\n\nnine\\\nten eleven");
    EXPECT_EQ(result->selection, (TextRange{0, result->text.size()}));
}

TEST(MarkdownHardWrap, MapsTheSelectionAcrossTwoParagraphs)
{
    const QString text = "aa bb\ncc dd\n\nee ff\ngg hh\n\ntail\nline";
    // From "bb" to "gg".
    const qsizetype start = text.indexOf("bb");
    // The end is exclusive, so adding 2 takes in "gg" itself. The last paragraph lies outside the
    // selection and keeps its line break.
    const qsizetype end = text.indexOf("gg") + 2;
    const auto result = MarkdownHardWrap::apply(text, TextRange{start, end - start}, 80);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->text, "aa bb cc dd\n\nee ff gg hh\n\ntail\nline");
    EXPECT_EQ(result->text.mid(result->selection.location, result->selection.length), "bb cc dd\n\nee ff gg");

}

TEST(MarkdownHardWrap, MapsPositionsInsideAndAfterAShorterParagraph)
{
    const QString text = "aa  bb\n  cc\n\nee ff";
    // From "cc" to the end of "ff": the start keeps its offset, held to the shorter paragraph;
    // the end moves by the paragraph's change in length.
    const auto result = MarkdownHardWrap::apply(text, TextRange{9, 8}, 80);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->text, "aa bb cc\n\nee ff");
    // The first paragraph shrinks from 11 characters to 8. Start 9 lies inside it and is held to
    // 8; end 17 lies after it and moves back by 3 to 14, which leaves a length of 6.
    EXPECT_EQ(result->selection, (TextRange{8, 6}));
}

TEST(MarkdownHardWrap, KeepsCarriageReturnLineFeeds)
{
    // "aaa bbb ccc" is exactly 11 characters, so "ccc" fits only if the carriage return before it
    // isn't counted. The breaks written have to be CRLF like the rest of the text.
    const QString text = "aaa bbb\r\nccc\r\nddd ee\r\n\r\nnext";
    const auto result = MarkdownHardWrap::apply(text, TextRange{1, 0}, 11);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->text, "aaa bbb ccc\r\nddd ee\r\n\r\nnext");
}

} // namespace
