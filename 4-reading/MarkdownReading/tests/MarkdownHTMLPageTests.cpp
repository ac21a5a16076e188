/*
 * Checks that a whole page keeps a hostile title and its policy in their places in both layouts,
 * and that the body takes its diagrams, pictures and formulas from the caller's functions.
 */
#include "MarkdownReading/MarkdownHTMLPage.h"

#include <gtest/gtest.h>

namespace {

TEST(MarkdownHTMLPage, TitleAndPolicyCannotLeaveTheirPlaceInEitherLayout)
{
    for (const auto layout : {MarkdownHTMLPage::Layout::lines, MarkdownHTMLPage::Layout::compact}) {
        const QString page = MarkdownHTMLPage::html({.title = u"</title><script>x&y</script>"_qs,
                                                     .stylesheet = u"p {}"_qs,
                                                     .body = u"<p>Body</p>"_qs,
                                                     .pictureOrigins = {u"https://example.org"_qs},
                                                     .layout = layout});
        EXPECT_TRUE(page.startsWith(u"<!DOCTYPE html>\n"));
        EXPECT_TRUE(page.contains(u"<title>&lt;/title&gt;&lt;script&gt;x&amp;y&lt;/script&gt;</title>"))
            << page.toStdString();
        // The escaped title still contains the word script, but no opening bracket before it, so
        // this finds real tags alone.
        EXPECT_FALSE(page.contains(u"<script"));
        EXPECT_EQ(page.count(u"<title>"), 1);
        EXPECT_TRUE(page.contains(u"img-src data: https://example.org;")) << page.toStdString();
        EXPECT_TRUE(page.contains(u"p {}"));
        const qsizetype article = page.indexOf(u"<article>");
        EXPECT_GT(article, page.indexOf(u"</head>"));
        // The opening article tag is nine characters long, so the body starts after exactly one
        // more character, in the compact layout as well.
        EXPECT_EQ(page.indexOf(u"<p>Body</p>"), article + 10);
        EXPECT_TRUE(page.endsWith(layout == MarkdownHTMLPage::Layout::lines ? u"</article>\n</body>\n</html>"
                                                                           : u"</article></body></html>"));
    }
}

TEST(MarkdownHTMLPage, BodyDrawsDiagramsAndFormulasTheRoadAsks)
{
    MarkdownHTMLPage::Body body;
    body.diagram = [](const QString &source) -> std::optional<QString> {
        // Answering none leaves the fence to the ordinary rendering, so the second diagram is
        // expected below as a code block with its language class.
        if (source.contains(u"skip"))
            return std::nullopt;
        return u"<figure>"_qs + source.trimmed() + u"</figure>"_qs;
    };
    body.picture = [](const QString &address, const QString &alt) {
        // Joining the address and the alternative text into one source lets a single check show
        // how both arrived: p.png and x $b$ give p.png#x $b$, whose space is then written as %20.
        return MarkdownHTMLRenderer::ImageOutput::makeSource(address + u"#"_qs + alt);
    };
    body.formula = [](const ProtectedMath::Entry &entry) -> std::optional<QString> {
        return u"<math>"_qs + entry.span.latex + u"</math>"_qs;
    };
    const QString html = MarkdownHTMLPage::body(
        u"# T\n\n```mermaid\ngraph\n```\n\n```mermaid\nskip\n```\n\nSee $a_1$ ![x $b$](p.png)\n"_qs, body);
    EXPECT_TRUE(html.contains(u"<figure>graph</figure>")) << html.toStdString();
    EXPECT_TRUE(html.contains(u"<code class=\"language-mermaid\">skip"));
    EXPECT_TRUE(html.contains(u"<math>a_1</math>"));
    // The picture's address and text come as written, the formula in its text given back.
    EXPECT_TRUE(html.contains(u"src=\"p.png#x%20$b$\"")) << html.toStdString();
    EXPECT_FALSE(html.contains(u"MERMAIDDIAGRAM"));
}

} // namespace
