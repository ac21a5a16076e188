/*
 * Checks how inline Markdown becomes an AttributedString: its plain text, where its runs begin and
 * end, and the font, link, colour and intent of each. Tests feed short snippets through inlineText
 * and compare the runs, then cover the helpers that flatten whole blocks, table cells and block
 * summaries to text. Link results depend on a switch that admits relative targets, and highlight
 * results on a colour kept in UserDefaults, which the highlight test sets and clears itself.
 */
#include "MarkdownReading/MarkdownRenderer.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Themes/OrvelTheme.h"

#include "Platform/UserDefaults.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace MarkdownRenderer;

namespace {

// The inline text of a one-paragraph document.
AttributedString line(const QString &markdown, bool relative = false)
{
    return inlineText(markdown, relative);
}

// Cuts the text at each run's location and length, so one list comparison checks both the wording
// and the run boundaries.
QStringList runTexts(const AttributedString &text)
{
    QStringList out;
    for (const auto &run : text.runs())
        out << text.text().sliced(run.location, run.length);
    return out;
}

TEST(InlineText, StrongWordIsItsOwnRunWithTheSemiboldReadingFont)
{
    const AttributedString text = line(u"one **two** three"_qs);
    ASSERT_EQ(runTexts(text), QStringList({u"one "_qs, u"two"_qs, u" three"_qs}));
    // Unmarked text carries no attributes at all, not even the body font, so whatever draws it has
    // to supply that font.
    EXPECT_TRUE(text.runs()[0].attributes.isEmpty());
    EXPECT_TRUE(text.runs()[2].attributes.isEmpty());
    const ReadingAttributes &strong = text.runs()[1].attributes;
    ASSERT_TRUE(strong.font);
    EXPECT_EQ(strong.font->weight(), QFont::DemiBold);
    EXPECT_EQ(strong.font->pointSizeF(), OrvelTheme::readingBodyFont().pointSizeF());
    EXPECT_EQ(strong.intent, ReadingAttributes::Intents(ReadingAttributes::stronglyEmphasized));

    // Held by value because the AttributedString is a temporary that is gone after this statement;
    // a reference into its runs could dangle.
    const ReadingAttributes both = line(u"***x***"_qs).runs().first().attributes;
    EXPECT_TRUE(both.font->italic());
    EXPECT_EQ(both.intent, ReadingAttributes::emphasized | ReadingAttributes::stronglyEmphasized);
}

TEST(InlineText, LinkTargetsByKindAndSwitch)
{
    struct Case {
        const char *markdown;
        bool relative;
        const char *link; // nullptr: accent text without a link
    };
    // The switch matters only for targets such as notes/b.md; fragments, https and mailto link
    // with it off. A target that is no valid URL loses its link even with it on.
    const Case cases[] = {
        {"[a](notes/b.md)", true, "notes/b.md"},
        {"[a](notes/b.md)", false, nullptr},
        {"[a](#part)", false, "#part"},
        {"[a](https://example.org/x)", false, "https://example.org/x"},
        {"[a](mailto:me@example.org)", false, "mailto:me@example.org"},
        {"[a](<http://exa mple.org>)", true, nullptr}, // no valid URL
    };
    const Color accent = OrvelTheme::baseVarneAccent();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.markdown);
        const AttributedString text = line(QString::fromUtf8(c.markdown), c.relative);
        ASSERT_EQ(text.runs().size(), 1);
        const ReadingAttributes &a = text.runs().first().attributes;
        // Holds for refused links too: the accent colour marks the text as a link even where there
        // is nothing to follow.
        EXPECT_EQ(a.foreground, accent);
        if (c.link)
            EXPECT_EQ(a.link, QUrl(QString::fromUtf8(c.link)));
        else
            EXPECT_FALSE(a.link);
    }
}

TEST(InlineText, CodeSpanInsideALinkKeepsTheLinkOnly)
{
    const AttributedString text = line(u"**[see `x` now](#a)**"_qs);
    ASSERT_EQ(runTexts(text), QStringList({u"see "_qs, u"x"_qs, u" now"_qs}));
    // Inside a strong link the code run keeps the link but drops the strong intent and the accent
    // colour, while the text before it stays semibold.
    const ReadingAttributes &code = text.runs()[1].attributes;
    EXPECT_EQ(code.intent, ReadingAttributes::Intents(ReadingAttributes::code));
    EXPECT_TRUE(TestSupport::isMonospaced(*code.font));
    EXPECT_EQ(code.link, QUrl(u"#a"_qs));
    EXPECT_FALSE(code.foreground);
    EXPECT_EQ(text.runs()[0].attributes.font->weight(), QFont::DemiBold);
}

TEST(InlineText, InlineHTMLTags)
{
    struct Case {
        const char *markdown;
        const char *text;
        QList<bool> underlined; // per run
    };
    // An unclosed <u> underlines to the end of the text, and <br> in its different spellings
    // becomes a newline. An empty anchor vanishes, but one with content stays as literal text,
    // like the unsupported <span>.
    const Case cases[] = {
        {"a <u>b c</u> d", "a b c d", {false, true, false}},
        {"a <U>b c", "a b c", {false, true}},
        {"a<br>b<BR/>c<br />d", "a\nb\nc\nd", {false}},
        {"x <span>y</span>", "x <span>y</span>", {false}},
        {"x <a id=\"p\"></a>y", "x y", {false}},
        {"x <a id=\"p\">y</a>", "x <a id=\"p\">y</a>", {false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.markdown);
        const AttributedString text = line(QString::fromUtf8(c.markdown));
        EXPECT_EQ(text.text(), QString::fromUtf8(c.text));
        // The list has one entry per run, so its length also checks the run count: text broken by
        // <br> must still come out as a single run.
        QList<bool> underlined;
        for (const auto &run : text.runs())
            underlined << run.attributes.underline;
        EXPECT_EQ(underlined, c.underlined);
    }
}

TEST(InlineText, HighlightsTakeTheirColourOrTheChosenOne)
{
    // This default is shared by the whole process. The checks below are EXPECT rather than ASSERT,
    // so a failing one still lets the last line clear the colour for later tests.
    UserDefaults::standard().setValue(HighlightColour::defaultsKey, u"blue"_qs);
    const AttributedString marked = line(u"==🟢 go=="_qs);
    // The circle emoji selects the colour and is removed, but the space after it stays in the
    // text.
    EXPECT_EQ(marked.text(), u" go"_qs);
    EXPECT_EQ(marked.runs().first().attributes.background, highlightFill(HighlightColour::green));

    const AttributedString plain = line(u"==go=="_qs);
    EXPECT_EQ(plain.runs().first().attributes.background, highlightFill(HighlightColour::blue));

    const Color theme = highlightFill(HighlightColour::theme);
    EXPECT_EQ(theme.light(), [] {
        QColor c = OrvelTheme::baseVarneAccent().light();
        c.setAlphaF(0.22f);
        return c;
    }());
    const auto wash = HighlightColour(HighlightColour::green).wash(true);
    // QColor stores channels as 16-bit integers, so blueF() may differ slightly from the wash
    // value; the tolerance absorbs that rounding.
    EXPECT_NEAR(highlightFill(HighlightColour::green).dark().blueF(), wash->blue, 1e-3);
    UserDefaults::standard().setValue(HighlightColour::defaultsKey, QVariant());
}

TEST(InlineText, NoteAndTagLinks)
{
    const AttributedString wiki = line(u"[[My Note|shown]]"_qs);
    EXPECT_EQ(wiki.text(), u"shown"_qs);
    // Compared fully encoded so that escapes are visible: the space becomes %20, and the link
    // holds the note name, not the shown alias.
    EXPECT_EQ(wiki.runs().first().attributes.link->toString(QUrl::FullyEncoded), u"varne://note/My%20Note"_qs);

    const AttributedString tag = line(u"#ideas/día"_qs);
    EXPECT_EQ(tag.text(), u"#ideas/día"_qs);
    // The link drops the # and keeps the slash as a path separator, while í is written as its
    // UTF-8 bytes %C3%AD.
    EXPECT_EQ(tag.runs().first().attributes.link->toString(QUrl::FullyEncoded), u"varne://tag/ideas/d%C3%ADa"_qs);

    // A struck link is drawn in the accent colour.
    EXPECT_EQ(line(u"~~[[a]]~~"_qs).runs().first().attributes.foreground, OrvelTheme::baseVarneAccent());
}

TEST(InlineText, BlockTextFlattensBlocks)
{
    const MarkdownNode root = VarneMarkdown::parse(u"Intro\n\n- a\n- b\n\nAfter\n\n```\ncode\n```\n"_qs);
    // The list is set off by a blank line before it but by a single newline after it, and the code
    // block's final newline is dropped.
    EXPECT_EQ(blockText(root.children, false).text(), u"Intro\n\n• a\n• b\nAfter\ncode"_qs);
    // Text that is not a single paragraph goes through the same flattening.
    EXPECT_EQ(inlineText(u"# H\n\ntext"_qs).text(), u"H\ntext"_qs);
}

TEST(InlineText, TableCellsUnescapePipesOnly)
{
    // Only \| is undone here; \* keeps its backslash, so the star is still escaped when the cell
    // is parsed as Markdown.
    EXPECT_EQ(unescapingPipes(u"a \\| b \\* c"_qs), u"a | b \\* c"_qs);
    EXPECT_EQ(tableCell(u"a \\| [b](c.md)"_qs, true).text(), u"a | b"_qs);
    EXPECT_TRUE(containsLink(tableCell(u"a \\| [b](c.md)"_qs, true)));
    // The second argument is the relative link switch: c.md is a relative target, so with false
    // the cell contains no link.
    EXPECT_FALSE(containsLink(tableCell(u"a \\| [b](c.md)"_qs, false)));
}

TEST(InlineText, SummaryOfBlocks)
{
    const QList<Block> blocks = {
        Block::heading(1, AttributedString(u"H"_qs)),
        Block::table({}),
        Block::divider(),
        Block::quote({Block::paragraph(AttributedString(u"q"_qs))}),
        Block::details({AttributedString(), {Block::paragraph(AttributedString(u"in"_qs))}, false}),
        Block::details({AttributedString(u"s"_qs), {Block::paragraph(AttributedString(u"in"_qs))}, false}),
        Block::codeBlock(u"c"_qs, QString()),
    };
    // The table and the divider add neither text nor an empty line. The first details has an empty
    // summary and gives just "in", the second gives "s" and then "in".
    EXPECT_EQ(summary(blocks).text(), u"H\nq\nin\ns\nin\nc"_qs);
}

} // namespace
