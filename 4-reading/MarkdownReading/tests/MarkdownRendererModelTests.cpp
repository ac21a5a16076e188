/*
 * Checks how Markdown source is turned into the reading model: image sizes, embeds, callouts, PDF
 * pages and tables. Small parsers such as splitSize, splitEmbed, quoteRun and pdfPage are called
 * directly on strings, and the picture cases then run whole snippets through blocks and compare
 * the text that describe gives for the result. A recurring rule is that malformed input is not an
 * error: a bad size stays in the text, an unusable page number is dropped and an unknown callout
 * word falls back to a note.
 */
#include "ReadingTestSupport.h"

#include "MarkdownReading/MarkdownRenderer.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include <gtest/gtest.h>

using namespace MarkdownRenderer;

namespace {

TEST(ReadingModel, SplitSize)
{
    struct Case {
        const char *text;
        const char *head;
        std::optional<double> width;
        std::optional<double> height;
    };
    // Only the part after the last pipe is tried as a size, so a|b|300 gives a|b and 300. Sizes
    // are positive whole numbers, with spaces, a plus sign and a capital X allowed. Anything else,
    // such as 0, 3.5 or 300x, leaves the text whole, pipe included.
    const Case cases[] = {
        {"a.png|300", "a.png", 300, {}},
        {"a.png|300x200", "a.png", 300, 200},
        {"a.png| 300 X 200 ", "a.png", 300, 200},
        {"a.png|+300x200", "a.png", 300, 200},
        {"a|b|300", "a|b", 300, {}},
        {"a.png|0", "a.png|0", {}, {}},
        {"a.png|-5", "a.png|-5", {}, {}},
        {"a.png|300x", "a.png|300x", {}, {}},
        {"a.png|x200", "a.png|x200", {}, {}},
        {"a.png|300x200x100", "a.png|300x200x100", {}, {}},
        {"a.png|big", "a.png|big", {}, {}},
        {"a.png|", "a.png|", {}, {}},
        {"a.png|3.5", "a.png|3.5", {}, {}},
        {"a.png", "a.png", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto [head, size] = splitSize(QString::fromUtf8(c.text));
        EXPECT_EQ(head, QString::fromUtf8(c.head));
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST(ReadingModel, SplitEmbed)
{
    // The fields are target, label and size. Without a caption the label repeats the target, also
    // when the part after the pipe was used up as a size.
    EXPECT_EQ(splitEmbed(u"a.png"_qs), (SplitEmbed{u"a.png"_qs, u"a.png"_qs, {}}));
    EXPECT_EQ(splitEmbed(u"a.png|Caption"_qs), (SplitEmbed{u"a.png"_qs, u"Caption"_qs, {}}));
    EXPECT_EQ(splitEmbed(u"a.png|300"_qs), (SplitEmbed{u"a.png"_qs, u"a.png"_qs, {300.0, {}}}));
}

TEST(ReadingModel, QuoteRuns)
{
    // The callout word matches in any case, and the header line is taken out of lines, leaving
    // only the body. The minus after the bracket means closed by default, a plus means open.
    const QuoteRun warning = quoteRun({u"> [!WARNING]- Careful"_qs, u"> body"_qs});
    ASSERT_TRUE(warning.callout);
    EXPECT_EQ(warning.callout->kind, CalloutKind::warning);
    EXPECT_EQ(warning.callout->title, u"Careful"_qs);
    EXPECT_EQ(warning.callout->openByDefault, false);
    EXPECT_EQ(warning.lines, QStringList{u"body"_qs});

    const QuoteRun tldr = quoteRun({u">> [!tldr]+"_qs});
    // Both quote markers are stripped. With no title given, the typed word is capitalised, so the
    // heading is Tldr although the kind is abstract.
    EXPECT_EQ(tldr.callout, (QuoteRun::Header{CalloutKind::abstract, u"Tldr"_qs, true}));
    EXPECT_TRUE(tldr.lines.isEmpty());

    EXPECT_EQ(quoteRun({u"> [!mystery] Hm"_qs}).callout, (QuoteRun::Header{CalloutKind::note, u"Hm"_qs, {}}));
    // A hyphen in the word means this is no callout header at all, so the line stays as quoted
    // text; the unknown but plain word above becomes a note instead.
    EXPECT_EQ(quoteRun({u"> [!my-kind] x"_qs, u">plain"_qs}), (QuoteRun{{}, {u"[!my-kind] x"_qs, u"plain"_qs}}));
    EXPECT_EQ(quoteRun({}), QuoteRun());
}

TEST(ReadingModel, CalloutKinds)
{
    EXPECT_EQ(CalloutKind::allCases().size(), 15);
    EXPECT_EQ(CalloutKind::allCases().last().rawValue(), u"quote"_qs);
    // fromRaw needs the exact raw value, whereas named ignores case and knows aliases such as FAQ.
    // Neither falls back to note for an unknown word; that happens in quoteRun.
    EXPECT_EQ(CalloutKind::fromRaw(u"Note"), std::nullopt);
    EXPECT_EQ(CalloutKind::named(u"Note"), CalloutKind::note);
    EXPECT_EQ(CalloutKind::named(u"FAQ"), CalloutKind::question);
    EXPECT_EQ(CalloutKind::named(u"custom"), std::nullopt);
    EXPECT_EQ(CalloutKind(CalloutKind::danger).hex(), u"#D83A2D"_qs);
    EXPECT_EQ(CalloutKind(CalloutKind::note).darkHex(), u"#889DBA"_qs);
    EXPECT_EQ(CalloutKind(CalloutKind::bug).symbol(), u"ant.fill"_qs);
    const Color fill = CalloutKind(CalloutKind::tip).fill();
    // rgb() leaves the alpha out, so this compares the colour alone; the opacity is checked on the
    // dark variant below.
    EXPECT_EQ(fill.light().rgb(), QColor(0x177232).rgb());
    EXPECT_NEAR(fill.dark().alphaF(), 0.12, 0.01);
    EXPECT_EQ((Callout{CalloutKind::todo, QString(), {}, {}}).heading(), u"Todo"_qs);
    EXPECT_EQ((Callout{CalloutKind::todo, u"Mine"_qs, {}, {}}).heading(), u"Mine"_qs);
}

TEST(ReadingModel, PicturesEmbedsAndPDFPages)
{
    struct Case {
        const char *markdown;
        const char *block;
    };
    // A dash stands for an absent width, height or page. Pages are written from 1 but stored from
    // 0, so page=3 gives 2 and page=0 gives none. A picture followed by a word is flattened to its
    // alt text, and a fragment on an image embed turns it into a transclusion.
    const Case cases[] = {
        {"![alt](p.png) ", "image p.png alt \"alt\" -x-"},
        {"![alt|320](p.png)", "image p.png alt \"alt\" 320x-"},
        {"![alt|320x200](p.png)", "image p.png alt \"alt\" 320x200"},
        {"![alt|0](p.png)", "image p.png alt \"alt|0\" -x-"},
        {"![alt](p.png) word", "paragraph: alt word"},
        {"![[doc.PDF#page=3]]", "pdf doc.PDF page 2"},
        {"![[doc.pdf#page=0]]", "pdf doc.pdf page -"},
        {"![[doc.pdf#page=x]]", "pdf doc.pdf page -"},
        {"![[photo.png|300]]", "image photo.png alt \"photo.png\" 300x-"},
        {"![[photo.png|A caption]]", "image photo.png alt \"A caption\" -x-"},
        {"![[photo.png#part]]", "transclusion photo.png #part"},
        {"![[Some note]]", "transclusion Some note #"},
        {"[[Some note]]", "paragraph: Some note"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.markdown);
        EXPECT_EQ(describe(blocks(QString::fromUtf8(c.markdown))), c.block);
    }
    // Surrounding spaces and letter case are ignored, and 12 becomes the zero-based 11.
    EXPECT_EQ(pdfPage(u" PAGE=12 "_qs), 11);
    EXPECT_EQ(pdfPage(u"page="_qs), std::nullopt);
    EXPECT_EQ(pdfPage(u"page=-2"_qs), std::nullopt);
}

TEST(ReadingModel, TablesKeepCellMarkdown)
{
    const QString source = u"| a | *b* |   |\n|:--|--:|:-:|\n| 1 \\| x | [l](u) |\n| short |\n"_qs;
    const MarkdownNode node = VarneMarkdown::parse(source).children.first();
    // The source goes in along with the node, and cells come back as written: *b* keeps its stars
    // and 1 \| x its backslash. Unescaping is left to tableCell.
    const auto t = table(node, source);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->header, QStringList({u"a"_qs, u"*b*"_qs, QString()}));
    EXPECT_EQ(t->alignments, (QList<MarkdownTable::Alignment>{MarkdownTable::Alignment::left,
                                                                MarkdownTable::Alignment::right,
                                                                MarkdownTable::Alignment::centre}));
    // The row with a single cell still counts as a row. Stopping here on a mismatch protects the
    // index into rows below.
    ASSERT_EQ(t->rows.size(), 2);
    EXPECT_EQ(t->rows[0].mid(0, 2), QStringList({u"1 \\| x"_qs, u"[l](u)"_qs}));
}

} // namespace
