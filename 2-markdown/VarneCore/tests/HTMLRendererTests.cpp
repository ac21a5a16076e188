/*
 * Checks the HTML that MarkdownHTMLRenderer writes, for the most part by sending Markdown through
 * the parser and the renderer and comparing the whole output. Where a test needs an exact tree, it
 * builds the nodes by hand and gives them straight to the renderer. Behaviour is chosen through
 * the options passed to the constructor, so several tests set a default renderer beside a
 * configured one, and hooks passed as lambdas decide addresses and pictures. Whole strings are
 * compared, so a changed newline, attribute order or entity fails a test even where a browser
 * would show the same page.
 */
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"

#include "VarneCore/Markdown/CalloutPalette.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
using Type = MarkdownNode::Type;

namespace {

// Runs the parser first, so a failure in a test that uses this may come from the tree as well as
// from the renderer. Without a second argument the options keep their defaults: raw HTML passes
// unfiltered, code is not coloured and nested strong is kept.
QString render(const QString &markdown, const MarkdownHTMLRenderer &renderer = MarkdownHTMLRenderer())
{
    return renderer.render(VarneMarkdown::parse(markdown));
}

// Gives the node the empty range {0, 0}, so trees built here suit only code that does not depend
// on source positions. A bare Type converts to Kind; kinds that carry data, such as tables, come
// from the Kind::make functions.
MarkdownNode node(MarkdownNode::Kind kind, MarkdownNode::Children children = {}, QString literal = {})
{
    return MarkdownNode(std::move(kind), std::move(literal), TextRange{0, 0}, std::move(children));
}

MarkdownNode text(const QString &literal) { return node(Type::text, {}, literal); }

MarkdownNode document(MarkdownNode::Children children) { return node(Type::document, std::move(children)); }

} // namespace

// Several cases differ in one deciding detail. A list starting at 1 has no start attribute while
// one starting at 2 does, and a blank line between items makes the list loose, which wraps the
// item text in paragraphs.
TEST(HTMLRenderer, BlocksAndInlines)
{
    struct Case {
        QString markdown;
        QString html;
    };
    // In text a double quote becomes an entity but an apostrophe stays. Only the first word of a
    // fence's info string names the language, so "swift linenums" gives language-swift, and a
    // fence without one gets no class. Two blanks before a line end make a hard break, where a
    // bare line end stays a newline.
    const QList<Case> cases = {
        {u"# Title\n\nSome *em* and **strong** ~~gone~~ `c<d>`."_s,
         u"<h1>Title</h1>\n<p>Some <em>em</em> and <strong>strong</strong> <del>gone</del> <code>c&lt;d&gt;</code>.</p>\n"_s},
        {u"a\nb  \nc"_s, u"<p>a\nb<br />\nc</p>\n"_s},
        {u"> quoted\n"_s, u"<blockquote>\n<p>quoted</p>\n</blockquote>\n"_s},
        {u"2. a\n3. b\n"_s, u"<ol start=\"2\">\n<li>a</li>\n<li>b</li>\n</ol>\n"_s},
        {u"1. a\n"_s, u"<ol>\n<li>a</li>\n</ol>\n"_s},
        {u"- a\n\n- b\n"_s, u"<ul>\n<li>\n<p>a</p>\n</li>\n<li>\n<p>b</p>\n</li>\n</ul>\n"_s},
        {u"- [ ] todo\n- [x] done\n"_s,
         u"<ul>\n<li><input disabled=\"\" type=\"checkbox\"> todo</li>\n"
         "<li><input checked=\"\" disabled=\"\" type=\"checkbox\"> done</li>\n</ul>\n"_s},
        {u"```swift linenums\nlet x = 1\n```\n"_s,
         u"<pre><code class=\"language-swift\">let x = 1\n</code></pre>\n"_s},
        {u"```\n<x>\n```\n"_s, u"<pre><code>&lt;x&gt;\n</code></pre>\n"_s},
        {u"```varne\nfrom: a\n```\n"_s, u"<pre><code class=\"language-varne\">from: a\n</code></pre>\n"_s},
        {u"***\n"_s, u"<hr />\n"_s},
        {u"a #tag and [[Page|Shown]] and [[Other]]"_s,
         u"<p>a <span class=\"tag\">#tag</span> and <span class=\"wikilink\">Shown</span> and "
         "<span class=\"wikilink\">Other</span></p>\n"_s},
        {u"say \"hi\" & 'bye'"_s, u"<p>say &quot;hi&quot; &amp; 'bye'</p>\n"_s},
        {u"Term\n: Definition"_s, u"<dl>\n<dt>Term</dt>\n<dd>Definition</dd>\n</dl>\n"_s},
        // A reference is a raised number linked to its numbered note, which links back.
        {u"a[^n]\n\n[^n]: note\n"_s,
         u"<p>a<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\">1</a></sup></p>\n"
         "<section class=\"footnotes\">\n<hr />\n<ol>\n<li id=\"fn-1\">\n"
         "<p>note <a href=\"#fnref-1\" class=\"footnote-back\">\u21A9</a></p>\n</li>\n</ol>\n</section>\n"_s},
        {u"<div>\n*raw*\n</div>\n"_s, u"<div>\n*raw*\n</div>\n"_s},
    };
    // The cases share this one check, so the source is printed to tell which of them failed.
    for (const Case &c : cases)
        EXPECT_EQ(render(c.markdown), c.html) << c.markdown.toStdString();
}

// The offset is added to the parsed level and the sum is held between 1 and 6. With 2, level 5
// would be 7 and is written as h6, while level 2 becomes h4; with -3, level 1 would be -2 and is
// written as h1.
TEST(HTMLRenderer, HeadingLevelOffsetIsClamped)
{
    const MarkdownHTMLRenderer down({.headingLevelOffset = 2});
    EXPECT_EQ(render(u"##### five"_s, down), u"<h6>five</h6>\n"_s);
    EXPECT_EQ(render(u"## two"_s, down), u"<h4>two</h4>\n"_s);
    EXPECT_EQ(render(u"# one"_s, MarkdownHTMLRenderer({.headingLevelOffset = -3})), u"<h1>one</h1>\n"_s);
}

TEST(HTMLRenderer, Tables)
{
    // The first column names no side in its delimiter row, so its cells get no align attribute;
    // the other two carry theirs on header and body cells alike.
    const QString markdown = u"| a | b | c |\n| --- | :-: | --: |\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n"_s;
    EXPECT_EQ(render(markdown),
              u"<table>\n<thead>\n<tr>\n<th>a</th>\n<th align=\"center\">b</th>\n<th align=\"right\">c</th>\n</tr>\n</thead>\n"
              "<tbody>\n<tr>\n<td>1</td>\n<td align=\"center\">2</td>\n<td align=\"right\">3</td>\n</tr>\n"
              "<tr>\n<td>4</td>\n<td align=\"center\">5</td>\n<td align=\"right\">6</td>\n</tr>\n</tbody>\n</table>\n"_s);
    // Without body rows the tbody element is left out, not written empty.
    EXPECT_EQ(render(u"| a |\n| - |\n"_s), u"<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>\n"_s);

    // A cell beyond the alignment list has no align attribute.
    using Align = MarkdownNode::TableAlignment;
    // The false makes this a body row, so the output has td cells and no thead.
    const MarkdownNode row = node(MarkdownNode::Kind::makeTableRow(false),
                                  {node(Type::tableCell, {text(u"x"_s)}), node(Type::tableCell, {text(u"y"_s)})});
    // Two columns are declared but only one alignment is given, so the renderer has to check the
    // list's length before it looks up the second cell.
    const MarkdownNode table = node(MarkdownNode::Kind::makeTable(2, {Align::left}), {row});
    EXPECT_EQ(MarkdownHTMLRenderer().render(document({table})),
              u"<table>\n<tbody>\n<tr>\n<td align=\"left\">x</td>\n<td>y</td>\n</tr>\n</tbody>\n</table>\n"_s);
}

// Colouring finds the language whatever its case, but the class keeps the spelling of the source,
// hence language-Swift. Text is escaped inside the spans too: the string literal "<a>" stays one
// tok-string span with its quotes and brackets as entities.
TEST(HTMLRenderer, CodeColouring)
{
    const QString markdown = u"```Swift\nlet s = \"<a>\" // note\n```\n"_s;
    EXPECT_EQ(render(markdown, MarkdownHTMLRenderer({.highlightsCode = true})),
              u"<pre><code class=\"language-Swift\"><span class=\"tok-keyword\">let</span> s = "
              "<span class=\"tok-string\">&quot;&lt;a&gt;&quot;</span> <span class=\"tok-comment\">// note</span>\n"
              "</code></pre>\n"_s);
    // Unknown languages and query blocks stay plain.
    EXPECT_EQ(render(u"```klingon\nlet x\n```\n"_s, MarkdownHTMLRenderer({.highlightsCode = true})),
              u"<pre><code class=\"language-klingon\">let x\n</code></pre>\n"_s);
    // The static call returns only the inner markup, without pre or code around it. For an unknown
    // language it still escapes, so the result can be put into a page as it is.
    EXPECT_EQ(MarkdownHTMLRenderer::highlighted(u"1 + x", u"python"),
              u"<span class=\"tok-number\">1</span> + x"_s);
    EXPECT_EQ(MarkdownHTMLRenderer::highlighted(u"a<b", u"nope"), u"a&lt;b"_s);
}

// A known colour emoji right after the opening marks becomes a class and leaves the text, but the
// blank behind it stays. The black circle is not one of the colours, so it is kept as ordinary
// text.
TEST(HTMLRenderer, Highlights)
{
    EXPECT_EQ(render(u"==🔴 text=="_s), u"<p><mark class=\"hl-red\"> text</mark></p>\n"_s);
    EXPECT_EQ(render(u"==plain=="_s), u"<p><mark>plain</mark></p>\n"_s);
    EXPECT_EQ(render(u"==⚫ dark=="_s), u"<p><mark>⚫ dark</mark></p>\n"_s);
}

// Collapsing looks only at the direct parent. A strong right inside a strong loses its tags,
// giving "ab" in one element; with an emphasis between the two, both are written even when the
// option is on.
TEST(HTMLRenderer, NestedStrong)
{
    const MarkdownNode inner = node(Type::strong, {text(u"b"_s)});
    const MarkdownNode direct = document({node(Type::paragraph, {node(Type::strong, {text(u"a"_s), inner})})});
    EXPECT_EQ(MarkdownHTMLRenderer({.collapsesNestedStrong = true}).render(direct), u"<p><strong>ab</strong></p>\n"_s);
    EXPECT_EQ(MarkdownHTMLRenderer().render(direct),
              u"<p><strong>a<strong>b</strong></strong></p>\n"_s);
    const MarkdownNode throughEmphasis =
        document({node(Type::paragraph, {node(Type::strong, {node(Type::emphasis, {inner})})})});
    EXPECT_EQ(MarkdownHTMLRenderer({.collapsesNestedStrong = true}).render(throughEmphasis),
              u"<p><strong><em><strong>b</strong></em></strong></p>\n"_s);
}

TEST(HTMLRenderer, LinksAndPictures)
{
    // The address is percent-encoded and escaped for the attribute: the blank becomes %20, the
    // ampersand &amp; and the apostrophe &#x27;, although apostrophes in plain text are left
    // alone.
    EXPECT_EQ(render(u"[x](<a b&c'd> \"T\\\"\")"_s), u"<p><a href=\"a%20b&amp;c&#x27;d\" title=\"T&quot;\">x</a></p>\n"_s);
    // An existing %20 is not encoded a second time, which would turn it into %2520. The é is
    // written as its two UTF-8 bytes.
    EXPECT_EQ(render(u"[x](https://e.org/é?q=1%20)"_s), u"<p><a href=\"https://e.org/%C3%A9?q=1%20\">x</a></p>\n"_s);
    // The emoji is a surrogate pair in the QString and has to be encoded as one code point, giving
    // four UTF-8 bytes; encoding the halves apart would not give valid UTF-8.
    EXPECT_EQ(MarkdownHTMLRenderer::escapeHref(u"😀\\\""), u"%F0%9F%98%80%5C%22"_s);
    // An alt attribute holds no markup, so the emphasis is reduced to its text.
    EXPECT_EQ(render(u"![alt *x*](p.png \"t\")"_s), u"<p><img src=\"p.png\" alt=\"alt x\" title=\"t\" /></p>\n"_s);

    // The hook holds this list by reference, so the list has to outlive the renderer.
    QStringList asked;
    const MarkdownHTMLRenderer hooked({.imagePolicy = [&](const QString &url, const QString &alt) {
        asked << url + u'|' + alt;
        if (url == u"skip.png")
            return MarkdownHTMLRenderer::ImageOutput::altTextOnly();
        // The width 10.9 is cut to 10, not rounded to 11, and a missing height writes no
        // attribute. The title from the Markdown does not appear on a picture whose source the
        // hook supplied.
        return MarkdownHTMLRenderer::ImageOutput::makeSource(u"data:image/png;base64,AA=="_s, 10.9, std::nullopt);
    }});
    EXPECT_EQ(render(u"![a](p.png \"t\") ![b<](skip.png)"_s, hooked),
              u"<p><img src=\"data:image/png;base64,AA==\" alt=\"a\" width=\"10\" /> <em>b&lt;</em></p>\n"_s);
    // The hook is asked once for each picture, in document order, and gets the alt text unescaped:
    // "b<" here, which the output above shows as b&lt;.
    EXPECT_EQ(asked, (QStringList{u"p.png|a"_s, u"skip.png|b<"_s}));

    // A size that cannot be written as a whole number is left out.
    const MarkdownHTMLRenderer sized({.imagePolicy = [](const QString &, const QString &) {
        // NaN has no whole value and 1e300 is beyond the range of the integer types. Converting
        // either to an integer is undefined in C++, so the renderer must test the size before it
        // converts.
        return MarkdownHTMLRenderer::ImageOutput::makeSource(u"p.png"_s, std::nan(""), 1e300);
    }});
    EXPECT_EQ(render(u"![a](p.png)"_s, sized), u"<p><img src=\"p.png\" alt=\"a\" /></p>\n"_s);
}

TEST(HTMLRenderer, Wikilinks)
{
    // An embed becomes a picture when its target ends in a picture extension, whatever the case;
    // another target, such as the PDF below, falls back to the ordinary wikilink span.
    EXPECT_EQ(render(u"![[pic.PNG|Shown]]"_s), u"<p><img src=\"pic.PNG\" alt=\"Shown\" /></p>\n"_s);
    EXPECT_EQ(render(u"![[doc.pdf]]"_s), u"<p><span class=\"wikilink\">doc.pdf</span></p>\n"_s);

    // Starts with a value the tests never pass as a heading, so a hook that is not called cannot
    // go unnoticed.
    std::optional<QString> seenHeading = u"unset"_s;
    const MarkdownHTMLRenderer renderer({.wikilinkHref = [&](const QString &target, const std::optional<QString> &heading) -> std::optional<QString> {
        seenHeading = heading;
        if (target == u"None")
            return std::nullopt;
        if (target == u"Bad")
            return u"javascript:alert(1)"_s;
        return u"varne://note/"_s + target;
    }});
    EXPECT_EQ(render(u"[[My Page#Part|See]]"_s, renderer),
              u"<p><a class=\"wikilink\" href=\"varne://note/My%20Page\">See</a></p>\n"_s);
    EXPECT_EQ(seenHeading, u"Part"_s);
    EXPECT_EQ(render(u"[[Page]]"_s, renderer), u"<p><a class=\"wikilink\" href=\"varne://note/Page\">Page</a></p>\n"_s);
    // A link without a # passes no heading at all, not an empty string; the earlier "Part" must be
    // overwritten.
    EXPECT_EQ(seenHeading, std::nullopt);
    // Having no address and having a refused one end the same way, as the span used when no hook
    // is set.
    EXPECT_EQ(render(u"[[None]]"_s, renderer), u"<p><span class=\"wikilink\">None</span></p>\n"_s);
    EXPECT_EQ(render(u"[[Bad]]"_s, renderer), u"<p><span class=\"wikilink\">Bad</span></p>\n"_s);
}

TEST(HTMLRenderer, Callouts)
{
    const QString markdown = u"> [!warning] Careful \"x\"\n> body\n"_s;
    EXPECT_EQ(render(markdown),
              u"<div class=\"callout warning\">\n<span class=\"callout-title\">Careful &quot;x&quot;</span>\n"
              "<p>body</p>\n</div>\n"_s);

    MarkdownHTMLRenderer::Options light;
    // tint fills in the options object it is given, so it has to run before the renderer is built
    // from those options. The background is the border colour with the alpha byte 1F, which is 31
    // of 255 or about 12 percent.
    CalloutPalette::tint(light, false);
    EXPECT_EQ(render(markdown, MarkdownHTMLRenderer(light)),
              u"<div class=\"callout warning\" style=\"border-left-color:#865A00;background:#865A001F\">\n"
              "<span class=\"callout-title\" style=\"color:#865A00\">Careful &quot;x&quot;</span>\n<p>body</p>\n</div>\n"_s);

    MarkdownHTMLRenderer::Options followsSystem;
    // With no fixed appearance the light colour is written as usual and the dark one is added as
    // the custom property --callout-dark, which leaves the choice to the page's stylesheet.
    CalloutPalette::tint(followsSystem, std::nullopt);
    const MarkdownHTMLRenderer system(followsSystem);
    EXPECT_EQ(render(u"> [!attention] Look\n> x\n"_s, system),
              u"<div class=\"callout attention\" style=\"border-left-color:#865A00;background:#865A001F;"
              "--callout-dark:#D29922\">\n<span class=\"callout-title\" style=\"color:#865A00;--callout-dark:#D29922\">"
              "Look</span>\n<p>x</p>\n</div>\n"_s);
    // A kind without a tint gets no style attribute at all.
    EXPECT_EQ(render(u"> [!aside] Hm\n> x\n"_s, system),
              u"<div class=\"callout aside\">\n<span class=\"callout-title\">Hm</span>\n<p>x</p>\n</div>\n"_s);
}

// The ampersand is escaped once and not again inside the entities just written; otherwise "<"
// would end up as &amp;lt;.
TEST(HTMLRenderer, EscapeHTML)
{
    EXPECT_EQ(MarkdownHTMLRenderer::escapeHTML(u"plain 'text'"), u"plain 'text'"_s);
    EXPECT_EQ(MarkdownHTMLRenderer::escapeHTML(u"<a href=\"x\">&</a>"), u"&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"_s);
}

TEST(HTMLRenderer, FilteredRawHTMLInPages)
{
    // No script runs from the page.
    const QString img = render(u"<div><img src=x o onx=\"1\"nerror=\"alert(1)\"></div>\n"_s, MarkdownHTMLRenderer({.filtersRawHTML = true}));
    // Cutting out onx="1" together with the blank before it would join the "o" and "nerror" around
    // it into a new handler name. Removing one attribute must not form another.
    EXPECT_FALSE(img.contains(u"onerror"_s)) << img.toStdString();

    // The whole road: an HTML block reaches the page with the hidden markup shown as text.
    const QString markdown = u"<div>\n<!<a b=\"><script>alert(1)</script><style>body{display:none}</style>\">\n</div>\n"_s;
    // A browser reads "<!" followed by "<a" as a comment that ends at the first ">", the one
    // inside the quotes. The script after it would then be live markup, so the filter may not
    // treat it as part of an attribute value.
    const QString html = render(markdown, MarkdownHTMLRenderer({.filtersRawHTML = true}));
    EXPECT_FALSE(html.contains(u"<script"_s)) << html.toStdString();
    EXPECT_FALSE(html.contains(u"<style"_s)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"&lt;!&lt;a b=&quot;&gt;"_s)) << html.toStdString();
}

// Unfiltered, raw HTML is copied as written. Filtered, a script tag has its "<" escaped and shows
// as text, whereas the b element is kept and loses only its onclick attribute.
TEST(HTMLRenderer, RawHTMLFilteringIsOptional)
{
    const QString markdown = u"<script>x</script>\n\ntext <b onclick=\"x\">b</b>"_s;
    EXPECT_EQ(render(markdown), u"<script>x</script>\n<p>text <b onclick=\"x\">b</b></p>\n"_s);
    EXPECT_EQ(render(markdown, MarkdownHTMLRenderer({.filtersRawHTML = true})),
              u"&lt;script>x&lt;/script>\n<p>text <b>b</b></p>\n"_s);
}

// A refused address costs the element but not its content: a link leaves its text and a picture
// its alt text, with no empty href or src written.
TEST(HTMLRenderer, OnlySafeAddressesAreWritten)
{
    struct Case {
        QString markdown;
        QString html;
    };
    // Schemes are compared without regard to case, and a tab inside one does not hide it, since
    // browsers drop tabs from addresses. "b:c/d" counts as having the scheme b and is refused,
    // while in "./b:c" a slash comes before the colon, so it is a relative path and is kept.
    const QList<Case> cases = {
        {u"[a](javascript:alert(1))"_s, u"<p>a</p>\n"_s},
        {u"[a](JaVaScRiPt:alert(1))"_s, u"<p>a</p>\n"_s},
        {u"[a](<java\tscript:x>)"_s, u"<p>a</p>\n"_s},
        {u"[a](vbscript:x)"_s, u"<p>a</p>\n"_s},
        {u"[a](data:text/html,x)"_s, u"<p>a</p>\n"_s},
        {u"[a](file:///etc/passwd)"_s, u"<p>a</p>\n"_s},
        {u"![pic](javascript:x)"_s, u"<p>pic</p>\n"_s},
        {u"![pic](data:text/html;base64,AA)"_s, u"<p>pic</p>\n"_s},
        {u"![[javascript:x.png|pic]]"_s, u"<p>pic</p>\n"_s},
        {u"[a](https://x.org)"_s, u"<p><a href=\"https://x.org\">a</a></p>\n"_s},
        {u"[a](HTTP://x.org)"_s, u"<p><a href=\"HTTP://x.org\">a</a></p>\n"_s},
        {u"[a](mailto:me@x.org)"_s, u"<p><a href=\"mailto:me@x.org\">a</a></p>\n"_s},
        {u"[a](#part)"_s, u"<p><a href=\"#part\">a</a></p>\n"_s},
        {u"[a](../notes/b.md)"_s, u"<p><a href=\"../notes/b.md\">a</a></p>\n"_s},
        {u"[a](b:c/d)"_s, u"<p>a</p>\n"_s},
        {u"[a](./b:c)"_s, u"<p><a href=\"./b:c\">a</a></p>\n"_s},
        {u"![p](data:image/png;base64,AA)"_s, u"<p><img src=\"data:image/png;base64,AA\" alt=\"p\" /></p>\n"_s},
        // A link never leads to a data: page, a picture's type included (an SVG runs its script).
        {u"[open](data:image/svg+xml,<svg/onload=alert(1)>)"_s, u"<p>open</p>\n"_s},
        {u"[open](<data:image/png;base64,AA>)"_s, u"<p>open</p>\n"_s},
        {u"[![p](data:image/png;base64,AA)](data:image/png;base64,AA)"_s,
         u"<p><img src=\"data:image/png;base64,AA\" alt=\"p\" /></p>\n"_s},
        {u"<data:image/svg+xml,x>"_s, u"<p>data:image/svg+xml,x</p>\n"_s},
        {u"<https://auto.org>"_s, u"<p><a href=\"https://auto.org\">https://auto.org</a></p>\n"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(render(c.markdown), c.html) << c.markdown.toStdString();

    // The hook's answer goes through the same check as an address from the Markdown. Here the alt
    // text is left plain, unlike the em that altTextOnly gives.
    const MarkdownHTMLRenderer hooked({.imagePolicy = [](const QString &, const QString &) {
        return MarkdownHTMLRenderer::ImageOutput::makeSource(u"javascript:x"_s);
    }});
    EXPECT_EQ(render(u"![pic](p.png)"_s, hooked), u"<p>pic</p>\n"_s);
}

TEST(HTMLRenderer, PlainGitHubFlavouredEntry)
{
    EXPECT_EQ(MarkdownHTMLRenderer::html(u"# T\n\n==no== #tag ~~s~~ www.x.org"_s),
              u"<h1>T</h1>\n<p>==no== #tag <del>s</del> <a href=\"http://www.x.org\">www.x.org</a></p>\n"_s);
}

TEST(HTMLRenderer, LooksLikeImage)
{
    EXPECT_TRUE(MarkdownHTMLRenderer::looksLikeImage(u"a/b.SVG"));
    EXPECT_TRUE(MarkdownHTMLRenderer::looksLikeImage(u"x.avif"));
    EXPECT_FALSE(MarkdownHTMLRenderer::looksLikeImage(u"x.tif")); // the renderer's own list, not the file list
    // A name is needed before the dot, so a bare extension does not count as a picture file.
    EXPECT_FALSE(MarkdownHTMLRenderer::looksLikeImage(u".png"));
    EXPECT_FALSE(MarkdownHTMLRenderer::looksLikeImage(u"png"));
}

// An origin is the scheme, host and port alone, in lower case; user name, password, path, query
// and fragment are dropped. In a policy header a semicolon starts a new directive and apostrophes
// enclose keywords, so a host holding either gives no origin.
TEST(HTMLRendererPolicy, PictureOriginsThePolicyMayName)
{
    const struct {
        QString address;
        std::optional<QString> origin;
    } cases[] = {
        {u"https://pics.example.org/a/b.png?x=1#f"_qs, u"https://pics.example.org"_qs},
        {u"http://user:pw@host.example:8080/p.png"_qs, u"http://host.example:8080"_qs},
        {u"HTTPS://Host.Example/p.png"_qs, u"https://host.example"_qs},
        {u"https://a.example;script-src/p.png"_qs, std::nullopt},
        {u"https://a.example'/p.png"_qs, std::nullopt},
        {u"ftp://a.example/p.png"_qs, std::nullopt},
        {u"httpfoo.png"_qs, std::nullopt},
        {u"data:image/png;base64,AAAA"_qs, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkdownHTMLRenderer::pictureOrigin(c.address), c.origin) << c.address.toStdString();
    // The repeated origin is written once, and "x y" is left out because a blank separates sources
    // in a policy and would make two of it. The data: source is there beside the listed origins.
    EXPECT_EQ(MarkdownHTMLRenderer::securityPolicy({u"https://a.example"_qs, u"https://a.example"_qs, u"x y"_qs}),
              u"default-src 'none'; style-src 'unsafe-inline'; img-src data: https://a.example; form-action 'none'; "
              u"base-uri 'none'"_qs);
}

