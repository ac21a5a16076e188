/*
 * Checks which HTML containers and anchors inside Markdown are recognised and what is read out of
 * them. Snippets are parsed with VarneMarkdown::parse, and the resulting nodes go to the
 * MarkdownRenderer helpers, which answer with an empty optional when a tag is not in an accepted
 * form. An opening tag is judged from a single block, whereas pairing it with its closing tag
 * needs the whole list of sibling nodes.
 */
#include "MarkdownReading/MarkdownRenderer.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include <gtest/gtest.h>

using namespace MarkdownRenderer;

namespace {

// value(0) yields a default-constructed node when the parse gives no blocks, so an empty snippet
// fails an expectation instead of reading out of range.
MarkdownNode firstBlock(const QString &markdown)
{
    return VarneMarkdown::parse(markdown).children.value(0);
}

TEST(HTMLContainers, DetailsOpenings)
{
    struct Case {
        const char *html;
        bool recognised;
        bool open;
        std::optional<double> indent;
        const char *summary;
    };
    // Tag and attribute names match in any case. An indent above 80 is cut to 80 (120px gives 80)
    // and 12.5px stays as it is. A second style declaration drops the indent but keeps the
    // container, while text after </summary> rejects the whole opening.
    const Case cases[] = {
        {"<details open><summary>Read <b>more</b> <a href=\"https://x.org\">here</a></summary>", true, true, {},
         "Read more here"},
        {"<DETAILS OPEN=\"open\">\n<summary>S</summary>", true, true, {}, "S"},
        {"<details style=\"padding-left: 120px\"><summary>S</summary>", true, false, 80.0, "S"},
        {"<details style='padding-left:12.5px;'><summary>S</summary>", true, false, 12.5, "S"},
        {"<details style=\"padding-left: 12px; color: red\"><summary>S</summary>", true, false, {}, "S"},
        {"<details opened><summary>S</summary>", true, false, {}, "S"},
        {"<details><summary>S</summary> and more", false, false, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.html);
        const auto opening = detailsOpening(firstBlock(QString::fromUtf8(c.html)));
        ASSERT_EQ(opening.has_value(), c.recognised);
        if (!opening)
            continue;
        EXPECT_EQ(opening->openByDefault, c.open);
        EXPECT_EQ(opening->indent, c.indent);
        EXPECT_EQ(opening->summary.text(), QString::fromUtf8(c.summary));
    }
    // Bold and links of the summary become marks; a relative target does not become a link.
    const auto opening = detailsOpening(firstBlock(u"<details><summary><strong>B</strong> <a href='x.md'>r</a> "
                                                   u"<a href=\"#t\">t</a></summary>"_qs));
    ASSERT_TRUE(opening);
    // The five runs are B, a space, r, a space and t. The relative link r stays a run of its own
    // although it has no link, so t sits at index 4.
    const auto &runs = opening->summary.runs();
    ASSERT_EQ(runs.size(), 5);
    EXPECT_TRUE(runs[0].attributes.font);
    EXPECT_FALSE(runs[2].attributes.link);
    EXPECT_EQ(runs[4].attributes.link, QUrl(u"#t"_qs));
}

TEST(HTMLContainers, IndentedDivOpenings)
{
    const struct {
        const char *html;
        std::optional<double> points;
    } cases[] = {
        {"<div style=\"padding-left: 24px\">", 24.0},
        {"<div style='padding-left:200px;'>", 80.0},
        {"<div style=\"padding-left: 24px\" class=\"x\">", {}},
        {"<div style=\"margin-left: 24px\">", {}},
        {"<div style=\"padding-left: 24px\">text", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(indentedDivOpening(firstBlock(QString::fromUtf8(c.html))), c.points);
    }
}

TEST(HTMLContainers, MatchingCloseCountsNesting)
{
    // Blank lines end each HTML block, so the nodes are 0 outer opening, 1 inner opening, 2 x, 3
    // </details>, 4 </DETAILS>, 5 y. Starting at 0, the inner pair has to be skipped to reach 4.
    const QList<MarkdownNode> nodes = VarneMarkdown::parse(
        u"<details><summary>a</summary>\n\n<details><summary>b</summary>\n\nx\n\n</details>\n\n</DETAILS>\n\ny\n"_qs)
                                          .children;
    EXPECT_EQ(matchingClose(HTMLContainer::details, 0, nodes), 4);
    EXPECT_EQ(matchingClose(HTMLContainer::details, 1, nodes), 3);
    EXPECT_EQ(matchingClose(HTMLContainer::indentedDiv, 0, nodes), std::nullopt);
}

TEST(HTMLContainers, StandaloneAnchors)
{
    struct Case {
        const char *markdown;
        std::optional<QList<AnchorTarget>> anchors;
    };
    // The flag in AnchorTarget is true for a name attribute and false for an id. A block counts
    // only if it holds nothing but empty anchors: a following word, an entity in the value or an
    // extra attribute gives nullopt.
    const Case cases[] = {
        {"<a id=\"one\"></a> <a name='two'></a>", QList<AnchorTarget>{{u"one"_qs, false}, {u"two"_qs, true}}},
        {"<a id=bare></a>\n", QList<AnchorTarget>{{u"bare"_qs, false}}},
        {"<a id=\"one\"></a> word", std::nullopt},
        {"<a id=\"a&amp;b\"></a>", std::nullopt},
        {"<a id=\"one\" class=\"x\"></a>", std::nullopt},
        {"plain", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.markdown);
        const QString text = QString::fromUtf8(c.markdown);
        EXPECT_EQ(standaloneAnchors(firstBlock(text), text), c.anchors);
    }
}

TEST(HTMLContainers, InlineAnchorsAndOpeningTags)
{
    const MarkdownNode paragraph = firstBlock(u"a <a id=\"x\"></a> b <a name=\"y\"></a> c <a id=\"z\">d</a>"_qs);
    // The z anchor encloses text, so it is left out of the list.
    EXPECT_EQ(inlineAnchors(paragraph), (QList<AnchorTarget>{{u"x"_qs, false}, {u"y"_qs, true}}));
    EXPECT_EQ(openingAnchorTarget(u"  <A NAME='n'>\n"_qs), (AnchorTarget{u"n"_qs, true}));
    EXPECT_EQ(openingAnchorTarget(u"<a id=\"n\" class=\"c\">"_qs), std::nullopt);
    EXPECT_EQ(openingAnchorTarget(u"<a id=\"\">"_qs), std::nullopt);
}

} // namespace
