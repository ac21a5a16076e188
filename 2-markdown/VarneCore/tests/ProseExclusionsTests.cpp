/*
 * Checks which parts of a Markdown text are kept from prose checking. Front matter at the top is
 * found first by itself, and is compared with the typing rules in SmartPunctuation and
 * ParagraphEditing, which must agree on where it opens. The remaining tests call ranges, which
 * returns two lists: places excluded outright, and places excluded from sentence length. The
 * coverage helper looks up a piece of the text and tells how much of it the ranges contain, so
 * most tests need no offsets.
 */
#include "VarneCore/Editing/ProseExclusions.h"
#include "VarneCore/Editing/ParagraphEditing.h"
#include "VarneCore/Editing/SmartPunctuation.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

namespace {

using ProseExclusions::Options;

// Ranges may overlap or come in any order, so they are all candidates and no binary search is
// possible.
bool covered(const QList<TextRange> &ranges, qsizetype position)
{
    return std::any_of(ranges.cbegin(), ranges.cend(), [&](TextRange r) { return r.contains(position); });
}

// Whether every unit of `part` (found in text) is excluded, or none of it.
enum class Coverage { all, none, partly };
// Looks at the first occurrence of the part, so the part has to be distinctive: a word that also
// appears earlier would be measured at the wrong place. Units are tested one by one, which lets
// several adjoining ranges together cover a part.
Coverage coverage(const QList<TextRange> &ranges, const QString &text, const QString &part)
{
    const qsizetype at = text.indexOf(part);
    EXPECT_GE(at, 0) << part.toStdString();
    qsizetype inside = 0;
    for (qsizetype i = at; i < at + part.size(); ++i)
        inside += covered(ranges, i) ? 1 : 0;
    return inside == part.size() ? Coverage::all : inside == 0 ? Coverage::none : Coverage::partly;
}

TEST(ProseExclusions, FindsFrontMatterAtTheTop)
{
    // The range includes the closing line's ending when there is one: "dashes" is 4 + 9 + 4 = 17,
    // and "shortest", with no final ending, is 7. Blanks after the delimiters are allowed and
    // counted, giving 6 + 5 + 6 = 17. Dots may close dashes but not plus signs, and a byte-order
    // mark before the opener prevents a match.
    const struct {
        const char *name;
        QString text;
        std::optional<TextRange> range;
    } cases[] = {
        {"dashes", "---\ntitle: A\n---\nBody", TextRange{0, 17}},
        {"dots close", "---\ntitle: A\n...\nBody", TextRange{0, 17}},
        {"plus", "+++\ntitle = 1\n+++\n", TextRange{0, 18}},
        {"plus not closed by dots", "+++\ntitle = 1\n...\n", std::nullopt},
        {"shortest", "---\n---", TextRange{0, 7}},
        {"too short", "---\n--", std::nullopt},
        {"four dashes", "----\na: b\n---\n", std::nullopt},
        {"indented", "  ---\na: b\n---\n", std::nullopt},
        {"trailing blanks pass", "---  \na: b\n--- \t\nx", TextRange{0, 17}},
        {"opener with text", "---x\na: b\n---\n", std::nullopt},
        {"byte-order mark", u"\uFEFF---\na: b\n---\n"_qs, std::nullopt},
        {"CRLF", "---\r\na: b\r\n---\r\nBody", TextRange{0, 16}},
        {"not closed", "---\na: b\nc: d\n", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProseExclusions::frontmatterRange(c.text), c.range);
    }
}

// The typing rules ask the same opening: an indented "---" opens no front matter anywhere, and
// "+++" opens one everywhere, closed or still being typed.
TEST(ProseExclusions, EveryRoadOpensFrontMatterByOneRule)
{
    // The offsets lie in the value or the body: in the first text the body starts at 4 + 7 + 4 =
    // 15, so 6 is inside and 17 outside. An opener without its closer keeps the rest of the text
    // inside.
    const struct {
        QString text;
        qsizetype at;
        bool inside;
    } cases[] = {
        {"---\na: \"b\"\n---\nBody", 6, true},
        {"---\na: \"b\"\n---\nBody", 17, false},
        {"+++\na = \"b\"\n+++\nBody", 6, true},
        {"+++\na = \"b\"\n+++\nBody", 17, false},
        {"+++\na = \"b\"\n...\nc", 17, true},      // "..." closes only "---"
        {"  ---\na: \"b\"\n---\nBody", 8, false}, // a rule, then a setext heading
        {"+++\na = \"b", 10, true},                  // being typed
        {"  ---\na: \"b", 10, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SmartPunctuation::isInFrontmatter(c.text, c.at), c.inside);
        // The two functions take their arguments in opposite order.
        EXPECT_EQ(ParagraphEditing::isInFrontMatter(c.at, c.text), c.inside);
        // An unclosed block has no range here although the typing rules treat it as front matter,
        // so the comparison is made only when a range exists.
        if (const auto range = ProseExclusions::frontmatterRange(c.text)) {
            EXPECT_EQ(range->contains(c.at), c.inside);
        }
    }
}

TEST(ProseExclusions, FrontMatterCloserMustStartWithinTheScanLimit)
{
    // The closer starts at 65,005 and its line ends at 65,009. Together with the second text,
    // whose closer starts at 70,000, this brackets the limit without fixing its exact value.
    QString early = "---\n" + QString(65'000, u'a') + "\n---\nBody";
    EXPECT_EQ(ProseExclusions::frontmatterRange(early), (TextRange{0, 65'009}));
    QString late = "---\n" + QString(69'995, u'a') + "\n---\nBody"; // closer at 70,000
    EXPECT_EQ(ProseExclusions::frontmatterRange(late), std::nullopt);
}

TEST(ProseExclusions, SkipsCodeMarkupAndAddresses)
{
    const QString text = "---\na: b\n---\n"
                         "Some `inline code` words.\n\n"
                         "See [text](dest) and <https://auto.example> and [mail](mailto:mail).\n\n"
                         "A ![picture](p.png) and [[Page]] with #tag and a note[^1].\n\n"
                         "Visit ssh://files.example/a(b) or www.example.com, not WWW.EXAMPLE.COM.\n\n"
                         "```\nfenced\n```\n\n"
                         "<div>html</div>\n\n"
                         "[^1]: The note.\n";
    const auto result = ProseExclusions::ranges(text, Options{false});
    const auto &excluded = result.excluded;
    // The front matter comes first in the list and takes 4 + 5 + 4 = 13 units.
    EXPECT_EQ(excluded.first(), (TextRange{0, 13}));
    EXPECT_EQ(coverage(excluded, text, "inline code"), Coverage::all);
    EXPECT_EQ(coverage(excluded, text, "Some"), Coverage::none);
    EXPECT_EQ(coverage(excluded, text, "words."), Coverage::none);
    // Only the destination part of a link whose text is prose.
    EXPECT_EQ(coverage(excluded, text, "[text"), Coverage::none);
    // The closing bracket belongs to the excluded part, so the words and the opening bracket
    // remain.
    EXPECT_EQ(coverage(excluded, text, "](dest)"), Coverage::all);
    EXPECT_EQ(coverage(excluded, text, "<https://auto.example>"), Coverage::all);
    // The link's text repeats its address apart from the scheme, so the whole link is excluded and
    // not just the destination.
    EXPECT_EQ(coverage(excluded, text, "[mail](mailto:mail)"), Coverage::all);
    EXPECT_EQ(coverage(excluded, text, "![picture](p.png)"), Coverage::all);
    EXPECT_EQ(coverage(excluded, text, "[[Page]]"), Coverage::all);
    EXPECT_EQ(coverage(excluded, text, "#tag"), Coverage::all);
    // The full stop lies outside the footnote reference, which is why the result is neither all
    // nor none.
    EXPECT_EQ(coverage(excluded, text, "[^1]."), Coverage::partly);
    // A bare address ends before the parenthesis, so "(b)" counts as prose again.
    EXPECT_EQ(coverage(excluded, text, "ssh://files.example/a"), Coverage::all);
    EXPECT_EQ(coverage(excluded, text, "(b) or"), Coverage::none);
    EXPECT_EQ(coverage(excluded, text, "www.example.com"), Coverage::all);
    // The www prefix is matched in lower case alone.
    EXPECT_EQ(coverage(excluded, text, "WWW.EXAMPLE.COM"), Coverage::none);
    EXPECT_EQ(coverage(excluded, text, "fenced"), Coverage::all);
    EXPECT_EQ(coverage(excluded, text, "<div>html</div>"), Coverage::all);
    // A footnote's definition is excluded together with its text, unlike an ordinary paragraph.
    EXPECT_EQ(coverage(excluded, text, "The note."), Coverage::all);
}

// HTML blocks of every kind, a link reference definition's line; not a paragraph shaped alike.
TEST(ProseExclusions, SkipsHtmlBlocksAndDefinitionsByTheirOwnLines)
{
    const QString text = "Befor\n\n<!-- commnt wrng -->\nAftr one.\n\n<pre>\nprre\n</pre>\nAftr two.\n\n"
                         "<?php phhp ?>\n\n[refff]: http://x.org \"Titel\"\n> - [quoted]: /local\n\n"
                         "[not]: a definition but prose\n\n[refff] and [quoted].\n";
    const auto excluded = ProseExclusions::ranges(text, Options{false}).excluded;
    // The last definition sits in a list inside a quote and is still recognised, even though
    // quotes themselves are kept under this option.
    for (const char *skipped : {"<!-- commnt wrng -->", "<pre>\nprre\n</pre>", "<?php phhp ?>",
                                "[refff]: http://x.org \"Titel\"", "[quoted]: /local"})
        EXPECT_EQ(coverage(excluded, text, skipped), Coverage::all) << skipped;
    // A definition can't have several loose words after its colon, so the "[not]" line stays
    // prose. The paragraphs after the HTML blocks show that a block ends at its own closing line.
    for (const char *prose : {"Befor", "Aftr one.", "Aftr two.", "[not]: a definition but prose"})
        EXPECT_EQ(coverage(excluded, text, prose), Coverage::none) << prose;
}

TEST(ProseExclusions, LinkWithProseExcludesOnlyItsDestination)
{
    const auto result = ProseExclusions::ranges("[text](dest)", Options{false});
    // "[text" takes 0 to 4, so the range starts at the closing bracket and runs 7 units to the
    // end.
    EXPECT_EQ(result.excluded, (QList<TextRange>{{5, 7}}));
}

TEST(ProseExclusions, BlockQuotesAndCalloutsFollowTheOption)
{
    const QString text = "> quoted words\n\n> [!note] Title\n> called out\n\nplain\n";
    const auto kept = ProseExclusions::ranges(text, Options{false});
    EXPECT_EQ(coverage(kept.excluded, text, "quoted words"), Coverage::none);
    EXPECT_EQ(coverage(kept.excluded, text, "called out"), Coverage::none);
    // The flag excludes quotes and callouts alike; the plain paragraph after them shows that the
    // range stops with the quote.
    const auto skipped = ProseExclusions::ranges(text, Options{true});
    EXPECT_EQ(coverage(skipped.excluded, text, "quoted words"), Coverage::all);
    EXPECT_EQ(coverage(skipped.excluded, text, "called out"), Coverage::all);
    EXPECT_EQ(coverage(skipped.excluded, text, "plain"), Coverage::none);
}

TEST(ProseExclusions, HeadingsAndTableRowsAreNotSentences)
{
    const QString text = "# A heading\n\n| a | b |\n|---|---|\n| c | d |\n\nProse.\n";
    const auto result = ProseExclusions::ranges(text, Options{false});
    // Headings and cells still get checked as prose. They appear only in the second list, since
    // they aren't sentences whose length means anything.
    EXPECT_TRUE(result.excluded.isEmpty());
    // One heading and two rows of cells make three; the divider adds no fourth.
    EXPECT_EQ(result.sentenceLengthExcluded.size(), 3);
    EXPECT_EQ(coverage(result.sentenceLengthExcluded, text, "A heading"), Coverage::all);
    EXPECT_EQ(coverage(result.sentenceLengthExcluded, text, "| c | d |"), Coverage::all);
    EXPECT_EQ(coverage(result.sentenceLengthExcluded, text, "Prose."), Coverage::none);
}

TEST(ProseExclusions, ExtraRangesComeLastUnchanged)
{
    const QString text = "A `b` c";
    // The extras repeat one range and also overlap the code span at {2, 3}, so merging, sorting or
    // removing duplicates would show.
    const QList<TextRange> extra{{0, 1}, {0, 1}, {2, 3}};
    const auto result = ProseExclusions::ranges(text, Options{false}, extra);
    // Must be an ASSERT, because last(3) requires at least three elements.
    ASSERT_GE(result.excluded.size(), 3);
    EXPECT_EQ(result.excluded.last(3), extra);
    // The code span's own range plus the three extras.
    EXPECT_EQ(result.excluded.size(), 4);
}

} // namespace
