/*
 * Checks both directions of the Markdown conversion: Markdown to the HTML put on the clipboard,
 * and HTML or RTF back to Markdown. The HTML cases are table rows that run through one
 * parameterized test by way of fromHTML(), while the RTF cases go through RTFReader first and have
 * the resulting text and attributes converted. The copy tests and the end of the last test share
 * the application's clipboard, so each writes its own content before reading, and a
 * QGuiApplication has to exist.
 */
#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/RichText/MarkdownRichText.h"
#include "VarneEditorKit/RichText/RTFReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

// One row of the tables below: the input and the exact Markdown it must give, compared as a whole
// string, so a stray blank line or trailing space fails. The suites are instantiated without a
// name generator, so gtest numbers the tests and `name` shows up only in the printed parameter.
struct HtmlCase {
    const char *name;
    QString html;
    QString markdown;
};

// gtest finds this by argument-dependent lookup, so it must stay in the same namespace as
// HtmlCase. Without it a failure would print the raw bytes of the struct instead of the case's
// name.
void PrintTo(const HtmlCase &c, std::ostream *os)
{
    *os << c.name;
}

// A missing result becomes a visible marker, so it can't pass for an empty one: the row
// "onlyMarkup" expects an empty string and would fail if the conversion returned nothing.
QString fromHTML(const QString &html)
{
    return MarkdownRichText::markdownFromHTML(html).value_or(QStringLiteral("<absent>"));
}

// Runs the two steps of the RTF path by hand, reading into text plus attributes and then writing
// Markdown from them. Input the reader refuses gives the same marker as in fromHTML().
QString fromRTF(const QByteArray &rtf)
{
    const std::optional<RTFReader::Document> document = RTFReader::read(rtf);
    if (!document)
        return QStringLiteral("<absent>");
    return MarkdownRichText::markdownFromAttributed(document->text, document->attributes);
}

} // namespace

// ---- Copy ----------------------------------------------------------------------------------

TEST(MarkdownRichText, CopyWritesHTMLAndTheMarkdownAsGiven)
{
    // The front matter is there to tell the two formats apart: its title must be missing from the
    // HTML, yet the plain text must still carry the whole block.
    const QString markdown = QStringLiteral("---\ntitle: Secret plan\n---\n# Heading\n\nSome **bold** text.\n");
    QClipboard *clipboard = QGuiApplication::clipboard();
    MarkdownRichText::copy(markdown);

    const QMimeData *data = clipboard->mimeData();
    ASSERT_TRUE(data);
    // The lists are compared element by element, so this fixes the order, HTML before plain text,
    // and also fails if a further format is added.
    EXPECT_EQ(data->formats(), (QStringList{"text/html", "text/plain"}));
    const QString html = data->html();
    // The prefix is the meta tag with 22 characters followed by the opening div with 5, which
    // makes 27. The next check spells the same prefix out, so a change to it has to be made in
    // both places.
    EXPECT_EQ(MarkdownRichText::htmlPrefix.size(), 27);
    EXPECT_TRUE(html.startsWith(QStringLiteral("<meta charset=\"utf-8\"><div>"))) << html.toStdString();
    EXPECT_TRUE(html.endsWith(QStringLiteral("</div>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>Heading</h1>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<strong>bold</strong>")));
    EXPECT_FALSE(html.contains(QStringLiteral("Secret plan")));
    EXPECT_EQ(data->text(), markdown);
}

TEST(MarkdownRichText, EmptyCopyStillReplacesTheClipboard)
{
    // Puts known content in place first; if copying an empty string were skipped, "old" would
    // still be there and the checks below would fail.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    MarkdownRichText::copy(QString());
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->html(), QStringLiteral("<meta charset=\"utf-8\"><div></div>"));
    // An empty text/plain entry must still be present. The comparison with an empty string alone
    // would also hold if the format were missing.
    EXPECT_TRUE(data->hasText());
    EXPECT_EQ(data->text(), QString());
}

TEST(MarkdownRichText, CopiedHTMLIsThePlainRendering)
{
    // The three pictures differ only in their kind of address: relative, absolute path and https.
    // The lines after them hold syntax beyond plain Markdown (wiki link, tag, highlight, callout)
    // and a raw script element.
    const QString html = MarkdownRichText::clipboardHTML(QStringLiteral(
        "![local](images/pic.png) ![file](/Users/me/pic.png) ![web](https://example.org/p.png)\n\n"
        "A [[wiki link]], a #tag and ==marked== text.\n\n"
        "> [!note] Careful\n> body\n\n"
        "<script>alert(1)</script>\n"));
    // For the relative and the absolute path the address has to vanish while the alternative text
    // stays, so the HTML gives away no local file names.
    EXPECT_FALSE(html.contains(QStringLiteral("images/pic.png")));
    EXPECT_FALSE(html.contains(QStringLiteral("/Users/me")));
    EXPECT_TRUE(html.contains(QStringLiteral("local")));
    EXPECT_TRUE(html.contains(QStringLiteral("file")));
    // The expected string stops before the end of the tag, which leaves open what follows the alt
    // attribute.
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"https://example.org/p.png\" alt=\"web\"")))
        << html.toStdString();
    // Syntax of the editor's own dialect comes out as the characters typed, not as links or
    // highlights; the callout below likewise becomes an ordinary quote with its marker left as
    // text.
    EXPECT_TRUE(html.contains(QStringLiteral("[[wiki link]]")));
    EXPECT_TRUE(html.contains(QStringLiteral("#tag")));
    EXPECT_TRUE(html.contains(QStringLiteral("==marked==")));
    EXPECT_TRUE(html.contains(QStringLiteral("<blockquote>")));
    EXPECT_TRUE(html.contains(QStringLiteral("[!note] Careful")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));

    // A click on a copied link sends no beacon and opens no data: page.
    const QString links = MarkdownRichText::clipboardHTML(QStringLiteral(
        "[open](data:image/svg+xml,<svg/onload=alert(1)>) <a href=\"https://x.example/\" ping=\"https://y.example/\" "
        "attributionsrc=\"https://y.example/\">go</a>\n"));
    EXPECT_FALSE(links.contains(QStringLiteral("data:"))) << links.toStdString();
    EXPECT_FALSE(links.contains(QStringLiteral("y.example"))) << links.toStdString();
    // Matching the complete tag shows that href is the one attribute left on the link and that its
    // text is unchanged.
    EXPECT_TRUE(links.contains(QStringLiteral("<a href=\"https://x.example/\">go</a>"))) << links.toStdString();
}

// ---- HTML to Markdown ----------------------------------------------------------------------

class HTMLToMarkdown : public testing::TestWithParam<HtmlCase> {};

// Runs once for each row of the three tables instantiated from this fixture. A new case needs only
// a new row.
TEST_P(HTMLToMarkdown, Converts)
{
    EXPECT_EQ(fromHTML(GetParam().html), GetParam().markdown) << GetParam().html.toStdString();
}

// Some rows pin down arithmetic. A list starting at 9223372036854775807, the largest signed 64-bit
// value, repeats that number for its second item instead of overflowing. In "raggedTable" the
// longest row has three cells, so the two-cell header gains an empty third. In "preWithBackticks"
// the content holds a run of three backticks, so the fence takes four; "codeSpan" needs two around
// a single one. "styleWithSpaceDoesNotMatch" records that a declaration with a space after the
// colon is not recognised as bold.
INSTANTIATE_TEST_SUITE_P(MarkdownRichText, HTMLToMarkdown, testing::Values(
    HtmlCase{"paragraphs", "<p>One</p>\n<p>Two</p>", "One\n\nTwo"},
    HtmlCase{"heading", "<h2>Title</h2>", "## Title"},
    HtmlCase{"headingInQuote", "<blockquote><h2>Title</h2></blockquote>", "> ## Title"},
    HtmlCase{"quotedParagraphs", "<blockquote><p>a</p><p>b</p></blockquote>", "> a\n\n> b"},
    HtmlCase{"orderedStart", "<ol start=\"3\"><li>a</li><li>b</li></ol>", "3. a\n4. b"},
    HtmlCase{"orderedBadStart", "<ol start=\"x3\"><li>a</li><li>b</li></ol>", "1. a\n2. b"},
    HtmlCase{"orderedNegativeStart", "<ol start=\"-1\"><li>a</li><li>b</li></ol>", "-1. a\n0. b"},
    HtmlCase{"orderedLargestStart", "<ol start=\"9223372036854775807\"><li>a</li><li>b</li></ol>",
             "9223372036854775807. a\n9223372036854775807. b"},
    HtmlCase{"nestedList", "<ul><li>a<ul><li>b</li></ul></li></ul>", "- a\n  - b"},
    HtmlCase{"itemParagraphsRunTogether", "<ul><li><p>One</p><p>Two</p></li></ul>", "- OneTwo"},
    HtmlCase{"listAfterParagraph", "<p>Intro</p><ul><li>x</li></ul><p>Outro</p>", "Intro\n\n- x\n\nOutro"},
    HtmlCase{"raggedTable",
             "<table><tr><th>a</th><th>b</th></tr><tr><td>1</td><td>2|x</td><td>3</td></tr></table>",
             "| a | b |  |\n| --- | --- | --- |\n| 1 | 2\\|x | 3 |"},
    HtmlCase{"tableSections",
             "<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>one<br>two</td></tr></tbody></table>",
             "| h |\n| --- |\n| one two |"},
    HtmlCase{"tableWithoutRows", "<p>A</p><table><caption>c</caption></table><p>B</p>", "A\n\nB"},
    HtmlCase{"normalWeightBold", "<b style=\"font-weight:normal;\"><span>plain</span></b>", "plain"},
    HtmlCase{"styledSpan", "<p><span style=\"font-weight:700;font-style:italic\">both</span></p>", "***both***"},
    HtmlCase{"styleWithSpaceDoesNotMatch", "<p><span style=\"font-weight: 700\">x</span></p>", "x"},
    HtmlCase{"strongOuterSpaces", "<p>a<strong> bold </strong>b</p>", "a **bold** b"},
    HtmlCase{"emphasisAndStrike", "<p><em>i</em> <cite>c</cite> <del>d</del> <s>s</s></p>", "*i* *c* ~~d~~ ~~s~~"},
    HtmlCase{"emptyEmphasis", "<p>a<em> </em>b</p>", "a b"},
    HtmlCase{"link", "<p><a href=\"https://example.org/a?b=1\">  Example </a></p>", "[Example](https://example.org/a?b=1)"},
    HtmlCase{"javascriptLink", "<p><a href=\"JavaScript:alert(1)\">click</a></p>", "click"},
    HtmlCase{"blankLabel", "<p><a href=\"https://example.org\"> </a></p>", "<https://example.org>"},
    HtmlCase{"linkWithoutHref", "<p><a name=\"x\">anchor</a></p>", "anchor"},
    HtmlCase{"relativePicture", "<p><img src=\"pic.png\" alt=\"Alt text\"></p>", "Alt text"},
    HtmlCase{"webPicture", "<p><img src=\"http://example.org/p.png\" alt=\"Alt\"></p>", "![Alt](http://example.org/p.png)"},
    HtmlCase{"codeSpan", "<p><code>a`b</code> and <kbd>*k*</kbd></p>", "``a`b`` and `*k*`"},
    HtmlCase{"preWithBackticks", "<pre>\n```\ncode\n```\n</pre>", "````\n```\ncode\n```\n````"},
    HtmlCase{"pre", "<p>x</p><pre><code>  let a = 1\n</code></pre>", "x\n\n```\n  let a = 1\n```"},
    HtmlCase{"escapes", "<p>*a* _b_ `c` [d] # e \\ &lt;f&gt; !</p>", "\\*a\\* \\_b\\_ \\`c\\` \\[d\\] # e \\\\ &lt;f> !"},
    HtmlCase{"hashAtParagraphStart", "<p># not a heading</p>", "\\# not a heading"},
    HtmlCase{"scriptAndStyle", "<style>p{color:red}</style><p>a<script>alert(1)</script>b</p><script>x()</script>", "ab"},
    HtmlCase{"lineBreak", "<p>one<br>two</p>", "one  \ntwo"},
    HtmlCase{"rule", "<p>a</p><hr><p>b</p>", "a\n\n---\n\nb"},
    HtmlCase{"divs", "<div>x</div><div><div>y</div></div>", "x\n\ny"},
    HtmlCase{"inlineContainers", "<span>x</span> <font>y</font>", "x y"},
    HtmlCase{"whitespaceCollapses", "<p>a \n\t b&nbsp;&nbsp;c</p>", "a b c"},
    HtmlCase{"onlyMarkup", "<div><span> </span></div>", ""},
    HtmlCase{"fragmentWithoutBody", "plain <b>text</b>", "plain **text**"},
    HtmlCase{"bodyOnly", "<html><head><title>T</title><meta charset=\"utf-8\"></head><body><p>x</p></body></html>", "x"},
    HtmlCase{"charsetClaimIgnored", "<meta charset=\"windows-1252\"><p>café – ok</p>", "café – ok"},
    HtmlCase{"googleDocs",
             "<meta charset=\"utf-8\"><b style=\"font-weight:normal;\" id=\"docs-internal-guid-1\">"
             "<p dir=\"ltr\"><span style=\"font-weight:700;\">Bold</span><span> and </span>"
             "<span style=\"font-style:italic;\">italic</span></p></b>",
             "**Bold** and *italic*"}
));

// Addresses keep their links only for web, mail and relative addresses, and are written so they
// cannot end the link early or add Markdown of their own.
INSTANTIATE_TEST_SUITE_P(MarkdownRichTextLinks, HTMLToMarkdown, testing::Values(
    HtmlCase{"spacedJavascript", "<a href=\"  javascript:alert(1)\">x</a>", "x"},
    HtmlCase{"javascriptWithBreak", "<a href=\"java&#10;script:alert(1)\">x</a>", "x"},
    HtmlCase{"javascriptWithControl", "<a href=\"&#1;javascript:alert(1)\">x</a>", "x"},
    HtmlCase{"data", "<a href=\"data:text/html,hi\">x</a>", "x"},
    HtmlCase{"vbscript", "<a href=\"VBScript:msgbox\">x</a>", "x"},
    HtmlCase{"file", "<a href=\"file:///etc/passwd\">x</a>", "x"},
    HtmlCase{"internal", "<a href=\"varne://note/a\">x</a>", "x"},
    HtmlCase{"blankHref", "<a href=\" \">x</a>", "x"},
    HtmlCase{"closingParenthesis", "<a href=\"http://a.org/x)![p](javascript:y)\">x</a>",
             "[x](http://a.org/x\\)![p]\\(javascript:y\\))"},
    HtmlCase{"angleBrackets", "<a href=\"http://a.org/&lt;b&gt;\">x</a>", "[x](http://a.org/\\<b\\>)"},
    HtmlCase{"trailingBackslash", "<a href=\"http://a.org/\\\">x</a>", "[x](http://a.org/\\\\)"},
    HtmlCase{"spaceInside", "<a href=\"/docs/page a.html\">x</a>", "[x](/docs/page%20a.html)"},
    HtmlCase{"breakInside", "<a href=\"http://a.org/a&#10;b\">x</a>", "[x](http://a.org/ab)"},
    HtmlCase{"fragment", "<a href=\"#top\">Top</a>", "[Top](#top)"},
    HtmlCase{"mailAutolink", "<a href=\"mailto:a@b.org\"></a>", "<mailto:a@b.org>"},
    HtmlCase{"relativeBlankLabel", "<a href=\"img src=x onerror=alert(1)\"></a>",
             "[img src=x onerror=alert(1)](img%20src=x%20onerror=alert\\(1\\))"},
    HtmlCase{"pictureAddress", "<img src=\"http://a.org/p.png) x\" alt=\"p\">", "![p](http://a.org/p.png\\)%20x)"},
    HtmlCase{"pictureFakeScheme", "<img src=\"httpx:evil\" alt=\"p\">", "p"},
    // A link's text cannot end it early: brackets and backslashes in it are escaped.
    HtmlCase{"bracketInLabel", "<a href=\"http://a.org\">x]y</a>", "[x\\]y](http://a.org)"},
    HtmlCase{"backslashEndsLabel", "<a href=\"http://a.org\">a\\</a>", "[a\\\\](http://a.org)"},
    HtmlCase{"backslashBeforeBracket", "<a href=\"http://a.org\"><b>a\\]b</b></a>", "[**a\\\\\\]b**](http://a.org)"},
    HtmlCase{"backslashOutsideLinks", "<p>a\\b</p>", "a\\\\b"},
    HtmlCase{"blankLabelBackslash", "<a href=\"http://a.org/\\\"></a>", "[http://a.org/\\\\](http://a.org/\\\\)"}
));

// Pasted text reads back as the text that was shown: what would be Markdown where it lands is
// escaped there, and only there.
INSTANTIATE_TEST_SUITE_P(MarkdownRichTextShownText, HTMLToMarkdown, testing::Values(
    HtmlCase{"altAsLink", "<img src=\"pic.png\" alt=\"[click](javascript:alert(1))\">", "\\[click\\](javascript:alert(1))"},
    HtmlCase{"altAsHTML", "<img src=\"pic.png\" alt=\"<img src=x onerror=alert(1)>\">", "&lt;img src=x onerror=alert(1)>"},
    HtmlCase{"webPictureAlt", "<img src=\"https://a.org/p.png\" alt=\"a]b\">", "![a\\]b](https://a.org/p.png)"},
    HtmlCase{"addressBeforeTag", "<p>see https://a.org/x&lt;b&gt; and www.a.org\\&lt;i&gt;</p>",
             "see https://a.org/x&lt;b> and www.a.org\\\\&lt;i>"},
    HtmlCase{"nestedLinks", "<a href=\"https://a.org/1\">a <span><a href=\"https://a.org/2\">b</a></span></a>",
             "[a b](https://a.org/1)"},
    HtmlCase{"shownTags", "<p>&lt;b&gt;bold&lt;/b&gt; a &lt; b &lt;!-- c --&gt;</p>", "&lt;b>bold&lt;/b> a < b &lt;!-- c -->"},
    HtmlCase{"shownReferences", "<p>&amp;amp; &amp;#35; Tom &amp; Jerry</p>", "\\&amp; \\&#35; Tom & Jerry"},
    HtmlCase{"headingLike", "<p># heading?</p><p>###### six</p>", "\\# heading?\n\n\\###### six"},
    HtmlCase{"listLike", "<p>1. list?</p><p>2) x</p><p>- a</p><p>+ b</p><p>2024 was</p>", "1\\. list?\n\n2\\) x\n\n\\- a\n\n\\+ b\n\n2024 was"},
    HtmlCase{"blockLike", "<p>&gt; quote</p><p>---</p><p>===</p><p>: term</p>", "\\> quote\n\n\\---\n\n\\=\\==\n\n\\: term"},
    HtmlCase{"dialect", "<p>a ==b== $5 ~s~ c|d, x ^anchor</p>", "a \\==b\\== \\$5 \\~s\\~ c\\|d, x \\^anchor"},
    HtmlCase{"afterLineBreak", "<p>a<br># b<br><span>1</span>. c</p>", "a  \n\\# b  \n1\\. c"},
    HtmlCase{"itemStart", "<ul><li># x</li><li>&gt; y</li></ul><ol><li>3. z</li></ol>", "- \\# x\n- \\> y\n\n1. 3\\. z"},
    HtmlCase{"quoteStart", "<blockquote><p>- x</p></blockquote>", "> \\- x"},
    HtmlCase{"headingText", "<h2>C# and #</h2><h3>- not a list</h3>", "## C# and \\#\n\n### - not a list"},
    HtmlCase{"fences", "<pre>```\n~~~\n````x</pre>", "`````\n```\n~~~\n````x\n`````"},
    HtmlCase{"codeSpans", "<p><code>a``b</code> <code>`</code> <code> a </code> <code>  </code> <code>a\nb</code></p>",
             "```a``b``` `` ` `` `  a  ` `  ` `a b`"},
    HtmlCase{"codeSideBySide", "<p><code>a</code><span><code>b</code></span> x<code>&lt;b&gt;</code></p>", "`a` `b` x `<b>`"},
    HtmlCase{"breakInHeading", "<h2>a<br>b</h2>", "## a b"},
    // A break opening a link's text: written as a line feed it ended the heading, and the code
    // after it read as raw HTML.
    HtmlCase{"breakOpensLinkInHeading", "<h2><a href=\"https://a.org/x)\"><br>y</a><a href=\"https://a.org/x)\"><code>x &lt;b&gt;</code></a></h2>",
             "## [ y](https://a.org/x\\))[`x <b>`](https://a.org/x\\))"},
    HtmlCase{"codePipeInTable", "<table><tr><td><code>a|b</code> c|d</td></tr></table>", "| `a\\|b` c\\|d |\n| --- |"}
));

TEST(MarkdownRichText, HostileHTMLIsBounded)
{
    // Nesting far beyond the bound neither crashes nor recurses without end.
    QString deep;
    // Each round opens two elements and closes neither, so the text at the end sits about 40000
    // levels down.
    for (int i = 0; i < 20000; ++i)
        deep += QStringLiteral("<div><span>");
    deep += QStringLiteral("deep");
    // The shallow paragraph comes first so that the result has a known beginning whatever becomes
    // of the text beyond the bound.
    const std::optional<QString> nested = MarkdownRichText::markdownFromHTML(QStringLiteral("<p>top</p>") + deep);
    ASSERT_TRUE(nested);
    // Only the start is checked; whether "deep" itself survives is deliberately left open by this
    // test.
    EXPECT_TRUE(nested->startsWith(QStringLiteral("top")));

    // External entities and network addresses are never loaded.
    const std::optional<QString> entity = MarkdownRichText::markdownFromHTML(QStringLiteral(
        "<!DOCTYPE html [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><p>a&x;b</p>"));
    ASSERT_TRUE(entity);
    // The reference stays as the characters "&x;" with its ampersand escaped, which shows that
    // nothing was put in its place. Comparing only the end allows for text left over from the
    // declaration in front of it.
    EXPECT_TRUE(entity->endsWith(QStringLiteral("a\\&x;b"))) << entity->toStdString();
}

// ---- Attributed text and RTF ---------------------------------------------------------------

TEST(MarkdownRichText, AttributedRuns)
{
    // The closing brace ends the bold, so " text" is plain again. The final \par reads as one line
    // feed, and the Markdown has two for it.
    EXPECT_EQ(fromRTF("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 plain {\\b bold} text\\par}"),
              QStringLiteral("plain **bold** text\n\n"));
    EXPECT_EQ(fromRTF("{\\rtf1 {\\i italic} and {\\b\\i both}}"), QStringLiteral("*italic* and ***both***"));
    // A bold run across a paragraph break keeps no markers.
    EXPECT_EQ(fromRTF("{\\rtf1 {\\b one\\par two}}"), QStringLiteral("one\n\ntwo"));
    // The spaces between two styled words are written once, outside the markers.
    EXPECT_EQ(fromRTF("{\\rtf1 {\\b one }   {\\i  two}}"), QStringLiteral("**one**     *two*"));
    // Paragraphs one line break apart become one blank line apart; a run of six line feeds becomes four.
    EXPECT_EQ(fromRTF("{\\rtf1 a\\par b\\par\\par c}"), QStringLiteral("a\n\nb\n\nc"));
    // Three breaks give four line feeds, whereas two breaks in the case above give two, the same
    // as a single one. The count therefore doesn't grow by a fixed step with each \par.
    EXPECT_EQ(fromRTF("{\\rtf1 a\\par\\par\\par b}"), QStringLiteral("a\n\n\n\nb"));
    EXPECT_EQ(fromRTF("{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/a\"}}"
                      "{\\fldrslt{\\ul example}}} now}"),
              QStringLiteral("see [example](https://example.org/a) now"));
    // The refused address takes the whole link with it, but the field's visible result is kept as
    // ordinary text.
    EXPECT_EQ(fromRTF("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"javascript:alert(1)\"}{\\fldrslt click}}}"),
              QStringLiteral("click"));
    // The bold markers go inside the brackets, around the label. The parenthesis in the address
    // gets a backslash, so the link ends at the last parenthesis and not before "x".
    EXPECT_EQ(fromRTF("{\\rtf1 {\\b {\\field{\\*\\fldinst HYPERLINK \"http://a.org/)x\"}{\\fldrslt go}}}}"),
              QStringLiteral("[**go**](http://a.org/\\)x)"));
    // Nothing is escaped on this path but what could end a link's text early.
    EXPECT_EQ(fromRTF("{\\rtf1 a*b_c]\\\\}"), QStringLiteral("a*b_c]\\"));
    // Inside a link the same characters are treated differently from the line above: both brackets
    // get a backslash, and the one backslash that the RTF encodes is doubled, so it can't escape
    // the closing bracket.
    EXPECT_EQ(fromRTF("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://a.org\"}{\\fldrslt x]y [z\\\\}}}"),
              QStringLiteral("[x\\]y \\[z\\\\](http://a.org)"));
    // The underscore stays as it is even within a link's text; only the bracket after it is
    // escaped.
    EXPECT_EQ(fromRTF("{\\rtf1 {\\b {\\field{\\*\\fldinst HYPERLINK \"http://a.org\"}{\\fldrslt a_]}}}}"),
              QStringLiteral("[**a_\\]**](http://a.org)"));
}

// Fixes the order in which formats are tried and the difference between no result and an empty
// one. The three refusals expect std::nullopt, and the paragraph without text expects an empty
// string.
TEST(MarkdownRichText, ChoosesHTMLThenRTF)
{
    // The RTF holds a bold word and the HTML an italic one, so the markers in the result tell
    // which of the two was read.
    const QByteArray rtf = "{\\rtf1 {\\b word}}";
    QMimeData both;
    both.setHtml(QStringLiteral("<p><i>html</i></p>"));
    both.setData(QStringLiteral("text/rtf"), rtf);
    EXPECT_EQ(MarkdownRichText::markdown(&both), QStringLiteral("*html*"));

    // Empty HTML counts as none: RTF is read, under any of its three types.
    for (const QString &type : {QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
                                QStringLiteral("text/richtext")}) {
        QMimeData data;
        data.setHtml(QString());
        data.setData(type, rtf);
        // The type is printed on failure because the three rounds share the same bytes and the
        // same expected text.
        EXPECT_EQ(MarkdownRichText::markdown(&data), QStringLiteral("**word**")) << type.toStdString();
    }

    // HTML that gives no document gives no result, even beside RTF.
    QMimeData broken;
    // A single space is not empty, so the HTML is chosen and the RTF beside it is not tried,
    // unlike in the loop above.
    broken.setHtml(QStringLiteral(" "));
    broken.setData(QStringLiteral("text/rtf"), rtf);
    EXPECT_EQ(MarkdownRichText::markdown(&broken), std::nullopt);

    QMimeData plain;
    plain.setText(QStringLiteral("just text"));
    // Plain text alone is not converted, and the caller can tell this from Markdown that happens
    // to be empty.
    EXPECT_EQ(MarkdownRichText::markdown(&plain), std::nullopt);
    QMimeData notRTF;
    // The format name alone is not enough: the bytes lack the RTF opening, so RTFReader refuses
    // them.
    notRTF.setData(QStringLiteral("text/rtf"), "plain bytes");
    EXPECT_EQ(MarkdownRichText::markdown(&notRTF), std::nullopt);

    // HTML that holds no text gives an empty result, not none.
    QMimeData empty;
    empty.setHtml(QStringLiteral("<p></p>"));
    // A std::nullopt never equals a QString, so this passes only if a value is present and empty.
    EXPECT_EQ(MarkdownRichText::markdown(&empty), QString());

    // Through the clipboard.
    auto *data = new QMimeData;
    // Allocated on the heap because setMimeData() hands the object to the clipboard, which deletes
    // it. The objects above live on the stack and are passed to markdown() directly.
    data->setHtml(QStringLiteral("<h1>Clip</h1>"));
    QGuiApplication::clipboard()->setMimeData(data);
    // Without an argument the data comes from the clipboard, so the content has to be set first.
    EXPECT_EQ(MarkdownRichText::markdown(), QStringLiteral("# Clip"));
}
