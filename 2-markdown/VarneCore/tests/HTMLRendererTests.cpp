#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "VarneCore/Markdown/HTMLNamedReferences.h"

#include "VarneCore/Markdown/CalloutPalette.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "QStringPrinting.h"
#include "RawHTMLFilterCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Qt::StringLiterals;
using Type = MarkdownNode::Type;

namespace {

QString render(const QString &markdown, const MarkdownHTMLRenderer &renderer = MarkdownHTMLRenderer(false, false, false))
{
    return renderer.render(VarneMarkdown::parse(markdown));
}

MarkdownNode node(MarkdownNode::Kind kind, MarkdownNode::Children children = {}, QString literal = {})
{
    return MarkdownNode(std::move(kind), std::move(literal), TextRange{0, 0}, std::move(children));
}

MarkdownNode text(const QString &literal) { return node(Type::text, {}, literal); }

MarkdownNode document(MarkdownNode::Children children) { return node(Type::document, std::move(children)); }

} // namespace

TEST(HTMLRenderer, BlocksAndInlines)
{
    struct Case {
        QString markdown;
        QString html;
    };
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
    for (const Case &c : cases)
        EXPECT_EQ(render(c.markdown), c.html) << c.markdown.toStdString();
}

TEST(HTMLRenderer, HeadingLevelOffsetIsClamped)
{
    MarkdownHTMLRenderer renderer(false, false, false);
    renderer.headingLevelOffset = 2;
    EXPECT_EQ(render(u"##### five"_s, renderer), u"<h6>five</h6>\n"_s);
    EXPECT_EQ(render(u"## two"_s, renderer), u"<h4>two</h4>\n"_s);
    renderer.headingLevelOffset = -3;
    EXPECT_EQ(render(u"# one"_s, renderer), u"<h1>one</h1>\n"_s);
}

TEST(HTMLRenderer, Tables)
{
    const QString markdown = u"| a | b | c |\n| --- | :-: | --: |\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n"_s;
    EXPECT_EQ(render(markdown),
              u"<table>\n<thead>\n<tr>\n<th>a</th>\n<th align=\"center\">b</th>\n<th align=\"right\">c</th>\n</tr>\n</thead>\n"
              "<tbody>\n<tr>\n<td>1</td>\n<td align=\"center\">2</td>\n<td align=\"right\">3</td>\n</tr>\n"
              "<tr>\n<td>4</td>\n<td align=\"center\">5</td>\n<td align=\"right\">6</td>\n</tr>\n</tbody>\n</table>\n"_s);
    EXPECT_EQ(render(u"| a |\n| - |\n"_s), u"<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>\n"_s);

    // A cell beyond the alignment list has no align attribute.
    using Align = MarkdownNode::TableAlignment;
    const MarkdownNode row = node(MarkdownNode::Kind::makeTableRow(false),
                                  {node(Type::tableCell, {text(u"x"_s)}), node(Type::tableCell, {text(u"y"_s)})});
    const MarkdownNode table = node(MarkdownNode::Kind::makeTable(2, {Align::left}), {row});
    EXPECT_EQ(MarkdownHTMLRenderer(false, false, false).render(document({table})),
              u"<table>\n<tbody>\n<tr>\n<td align=\"left\">x</td>\n<td>y</td>\n</tr>\n</tbody>\n</table>\n"_s);
}

TEST(HTMLRenderer, CodeColouring)
{
    const QString markdown = u"```Swift\nlet s = \"<a>\" // note\n```\n"_s;
    EXPECT_EQ(render(markdown, MarkdownHTMLRenderer(false, true, false)),
              u"<pre><code class=\"language-Swift\"><span class=\"tok-keyword\">let</span> s = "
              "<span class=\"tok-string\">&quot;&lt;a&gt;&quot;</span> <span class=\"tok-comment\">// note</span>\n"
              "</code></pre>\n"_s);
    // Unknown languages and query blocks stay plain.
    EXPECT_EQ(render(u"```klingon\nlet x\n```\n"_s, MarkdownHTMLRenderer(false, true, false)),
              u"<pre><code class=\"language-klingon\">let x\n</code></pre>\n"_s);
    EXPECT_EQ(MarkdownHTMLRenderer::highlighted(u"1 + x", u"python"),
              u"<span class=\"tok-number\">1</span> + x"_s);
    EXPECT_EQ(MarkdownHTMLRenderer::highlighted(u"a<b", u"nope"), u"a&lt;b"_s);
}

TEST(HTMLRenderer, Highlights)
{
    EXPECT_EQ(render(u"==🔴 text=="_s), u"<p><mark class=\"hl-red\"> text</mark></p>\n"_s);
    EXPECT_EQ(render(u"==plain=="_s), u"<p><mark>plain</mark></p>\n"_s);
    EXPECT_EQ(render(u"==⚫ dark=="_s), u"<p><mark>⚫ dark</mark></p>\n"_s);
}

TEST(HTMLRenderer, NestedStrong)
{
    const MarkdownNode inner = node(Type::strong, {text(u"b"_s)});
    const MarkdownNode direct = document({node(Type::paragraph, {node(Type::strong, {text(u"a"_s), inner})})});
    EXPECT_EQ(MarkdownHTMLRenderer(false, false, true).render(direct), u"<p><strong>ab</strong></p>\n"_s);
    EXPECT_EQ(MarkdownHTMLRenderer(false, false, false).render(direct),
              u"<p><strong>a<strong>b</strong></strong></p>\n"_s);
    const MarkdownNode throughEmphasis =
        document({node(Type::paragraph, {node(Type::strong, {node(Type::emphasis, {inner})})})});
    EXPECT_EQ(MarkdownHTMLRenderer(false, false, true).render(throughEmphasis),
              u"<p><strong><em><strong>b</strong></em></strong></p>\n"_s);
}

TEST(HTMLRenderer, LinksAndPictures)
{
    EXPECT_EQ(render(u"[x](<a b&c'd> \"T\\\"\")"_s), u"<p><a href=\"a%20b&amp;c&#x27;d\" title=\"T&quot;\">x</a></p>\n"_s);
    EXPECT_EQ(render(u"[x](https://e.org/é?q=1%20)"_s), u"<p><a href=\"https://e.org/%C3%A9?q=1%20\">x</a></p>\n"_s);
    EXPECT_EQ(MarkdownHTMLRenderer::escapeHref(u"😀\\\""), u"%F0%9F%98%80%5C%22"_s);
    EXPECT_EQ(render(u"![alt *x*](p.png \"t\")"_s), u"<p><img src=\"p.png\" alt=\"alt x\" title=\"t\" /></p>\n"_s);

    MarkdownHTMLRenderer hooked(false, false, false);
    QStringList asked;
    hooked.imagePolicy = [&](const QString &url, const QString &alt) {
        asked << url + u'|' + alt;
        if (url == u"skip.png")
            return MarkdownHTMLRenderer::ImageOutput::altTextOnly();
        return MarkdownHTMLRenderer::ImageOutput::makeSource(u"data:image/png;base64,AA=="_s, 10.9, std::nullopt);
    };
    EXPECT_EQ(render(u"![a](p.png \"t\") ![b<](skip.png)"_s, hooked),
              u"<p><img src=\"data:image/png;base64,AA==\" alt=\"a\" width=\"10\" /> <em>b&lt;</em></p>\n"_s);
    EXPECT_EQ(asked, (QStringList{u"p.png|a"_s, u"skip.png|b<"_s}));

    // A size that cannot be written as a whole number is left out.
    hooked.imagePolicy = [](const QString &, const QString &) {
        return MarkdownHTMLRenderer::ImageOutput::makeSource(u"p.png"_s, std::nan(""), 1e300);
    };
    EXPECT_EQ(render(u"![a](p.png)"_s, hooked), u"<p><img src=\"p.png\" alt=\"a\" /></p>\n"_s);
}

TEST(HTMLRenderer, Wikilinks)
{
    MarkdownHTMLRenderer renderer(false, false, false);
    EXPECT_EQ(render(u"![[pic.PNG|Shown]]"_s, renderer), u"<p><img src=\"pic.PNG\" alt=\"Shown\" /></p>\n"_s);
    EXPECT_EQ(render(u"![[doc.pdf]]"_s, renderer), u"<p><span class=\"wikilink\">doc.pdf</span></p>\n"_s);

    std::optional<QString> seenHeading = u"unset"_s;
    renderer.wikilinkHref = [&](const QString &target, const std::optional<QString> &heading) -> std::optional<QString> {
        seenHeading = heading;
        if (target == u"None")
            return std::nullopt;
        if (target == u"Bad")
            return u"javascript:alert(1)"_s;
        return u"varne://note/"_s + target;
    };
    EXPECT_EQ(render(u"[[My Page#Part|See]]"_s, renderer),
              u"<p><a class=\"wikilink\" href=\"varne://note/My%20Page\">See</a></p>\n"_s);
    EXPECT_EQ(seenHeading, u"Part"_s);
    EXPECT_EQ(render(u"[[Page]]"_s, renderer), u"<p><a class=\"wikilink\" href=\"varne://note/Page\">Page</a></p>\n"_s);
    EXPECT_EQ(seenHeading, std::nullopt);
    EXPECT_EQ(render(u"[[None]]"_s, renderer), u"<p><span class=\"wikilink\">None</span></p>\n"_s);
    EXPECT_EQ(render(u"[[Bad]]"_s, renderer), u"<p><span class=\"wikilink\">Bad</span></p>\n"_s);
}

TEST(HTMLRenderer, Callouts)
{
    const QString markdown = u"> [!warning] Careful \"x\"\n> body\n"_s;
    EXPECT_EQ(render(markdown),
              u"<div class=\"callout warning\">\n<span class=\"callout-title\">Careful &quot;x&quot;</span>\n"
              "<p>body</p>\n</div>\n"_s);

    MarkdownHTMLRenderer light(false, false, false);
    CalloutPalette::tint(light, false);
    EXPECT_EQ(render(markdown, light),
              u"<div class=\"callout warning\" style=\"border-left-color:#865A00;background:#865A001F\">\n"
              "<span class=\"callout-title\" style=\"color:#865A00\">Careful &quot;x&quot;</span>\n<p>body</p>\n</div>\n"_s);

    MarkdownHTMLRenderer system(false, false, false);
    CalloutPalette::tint(system, std::nullopt);
    EXPECT_EQ(render(u"> [!attention] Look\n> x\n"_s, system),
              u"<div class=\"callout attention\" style=\"border-left-color:#865A00;background:#865A001F;"
              "--callout-dark:#D29922\">\n<span class=\"callout-title\" style=\"color:#865A00;--callout-dark:#D29922\">"
              "Look</span>\n<p>x</p>\n</div>\n"_s);
    // A kind without a tint gets no style attribute at all.
    EXPECT_EQ(render(u"> [!aside] Hm\n> x\n"_s, system),
              u"<div class=\"callout aside\">\n<span class=\"callout-title\">Hm</span>\n<p>x</p>\n</div>\n"_s);
}

TEST(HTMLRenderer, EscapeHTML)
{
    EXPECT_EQ(MarkdownHTMLRenderer::escapeHTML(u"plain 'text'"), u"plain 'text'"_s);
    EXPECT_EQ(MarkdownHTMLRenderer::escapeHTML(u"<a href=\"x\">&</a>"), u"&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"_s);
}

namespace {

// Raw HTML as the filter writes it again; each result also tokenises as what was kept.
struct FilterCase {
    QString html;
    QString filtered;
};

} // namespace

TEST(HTMLRenderer, FilterUnsafeTags)
{
    const QList<FilterCase> cases = {
        {u"no tags"_s, u"no tags"_s},
        {u"<script>x</script>"_s, u"&lt;script>x&lt;/script>"_s},
        {u"</SCRIPT >"_s, u"&lt;/SCRIPT >"_s},
        {u"<iframe src=x>"_s, u"&lt;iframe src=x>"_s},
        {u"<scripts>"_s, u"<scripts>"_s},
        {u"<iframex>"_s, u"<iframex>"_s},
        {u"< script>"_s, u"< script>"_s},
        {u"<b>bold</b>"_s, u"<b>bold</b>"_s},
        {u"a < b"_s, u"a < b"_s},
        {u"<style"_s, u"&lt;style"_s},
        // Event handlers and style expressions go; the rest is written again from its parts.
        {u"<img src=x onerror=alert(1)>"_s, u"<img src=\"x\">"_s},
        {u"<a href='y' ONCLICK = \"a()\" title=\"on\">"_s, u"<a href=\"y\" title=\"on\">"_s},
        {u"<div/onmouseover='x'>"_s, u"<div>"_s},
        {u"<p style=\"width: Expression(alert(1))\" class=c>"_s, u"<p class=\"c\">"_s},
        {u"<p style=\"color: red\">"_s, u"<p style=\"color: red\">"_s},
        {u"<img alt=\"a > onerror=x\">"_s, u"<img alt=\"a &gt; onerror=x\">"_s},
        // A tag left open at the end of a fragment would take in the markup after it.
        {u"<div title='x"_s, u"&lt;div title='x"_s},
        {u"<div\nclass=x"_s, u"&lt;div\nclass=x"_s},
        {u"<!-- c -->"_s, u"<!-- c -->"_s},
        // After a tag that never closes, the tags further on are still read where they stand.
        {u"<a title='x <b onclick=y>z</b> <i>"_s, u"&lt;a title='x <b>z</b> <i>"_s},
        {u"<a b=\"<i c='>' d>"_s, u"&lt;a b=\"<i c=\"&gt;\" d=\"\">"_s},
        {u"<a b=\"<i c='>' d"_s, u"&lt;a b=\"&lt;i c='>' d"_s},
        // "<!", "<?" and "</" without a letter end at the first ">" in a browser: whatever
        // follows is markup there, so it is read as markup here, and they are shown as text.
        {u"<!<a b=\"><script>x</script><img src=x onerror=y><style>b{}</style>\">"_s,
         u"&lt;!&lt;a b=&quot;&gt;&lt;script>x&lt;/script><img src=\"x\">&lt;style>b{}&lt;/style>\">"_s},
        {u"<?a b=\"><style>\">"_s, u"&lt;?a b=&quot;&gt;&lt;style>\">"_s},
        {u"</ a='><script>'>"_s, u"&lt;/ a='&gt;&lt;script>'>"_s},
        {u"</>x"_s, u"&lt;/&gt;x"_s},
        {u"<!x"_s, u"&lt;!x"_s},
        {u"a </"_s, u"a &lt;/"_s},
        // A comment ends where a browser ends it; one left open is shown.
        {u"<!-- <a title=\"--><script>\"> -->"_s, u"<!-- <a title=\"-->&lt;script>\"> -->"_s},
        {u"<!--><script>"_s, u"<!-->&lt;script>"_s},
        {u"<!---><script>"_s, u"<!--->&lt;script>"_s},
        {u"<!-- a --!><script>"_s, u"<!-- a --!>&lt;script>"_s},
        {u"<!-- open <b>"_s, u"&lt;!-- open <b>"_s},
        // Addresses outside the allow-list go, as a browser would decode them.
        {u"<a href=\"javascript:alert(1)\">x</a>"_s, u"<a>x</a>"_s},
        {u"<a HREF=' JaVaScRiPt:x' title=t>"_s, u"<a title=\"t\">"_s},
        {u"<img src=&#106;avascript:x>"_s, u"<img>"_s},
        {u"<a href=\"java&Tab;script&colon;x\">"_s, u"<a>"_s},
        {u"<a href=\"jav&#x09;ascript:x\">"_s, u"<a>"_s},
        {u"<a href=\"java&unknown;script:x\">"_s, u"<a>"_s},
        {u"<svg><a xlink:href=\"data:text/html,x\">"_s, u"<svg><a>"_s},
        {u"<button formaction=vbscript:x>"_s, u"<button>"_s},
        {u"<a href=\"https://a.example/?x=1&amp;y=2\" src=\"pic.png\">"_s,
         u"<a href=\"https://a.example/?x=1&amp;y=2\" src=\"pic.png\">"_s},
        {u"<img src=\"data:image/png;base64,AA\">"_s, u"<img src=\"data:image/png;base64,AA\">"_s},
        // Elements that navigate or load on their own never pass; their content does.
        {u"<meta http-equiv=\"refresh\" content=\"0;url=https://x.example\">"_s, u""_s},
        {u"<base href=/><LINK rel=stylesheet href=s.css><embed src=a.swf>"_s, u""_s},
        {u"<form action=https://x.example><input></form>"_s, u"<input>"_s},
        {u"<object data=x>fallback</object>"_s, u"fallback"_s},
        {u"a<<form/>b c>"_s, u"a&lt;b c>"_s},
        {u"<noscript><p title=\"</noscript><img src=x onerror=y>\"></noscript>"_s,
         u"<p title=\"&lt;/noscript&gt;&lt;img src=x onerror=y&gt;\">"_s},
        // A dropped attribute with no blank before the next one used to join the text on its two
        // sides into a new name; kept tags are written again from their parts.
        {u"<div><img src=x o onx=\"1\"nerror=\"alert(1)\"></div>"_s,
         u"<div><img src=\"x\" o=\"\" nerror=\"alert(1)\"></div>"_s},
        {u"<scr onx=\"1\"ipt>alert(1)</scr onx=\"1\"ipt>"_s, u"<scr ipt=\"\">alert(1)</scr>"_s},
        {u"<me onx=\"1\"ta http-equiv=\"refresh\" content=\"0;url=https://x.example\">"_s,
         u"<me ta=\"\" http-equiv=\"refresh\" content=\"0;url=https://x.example\">"_s},
        {u"<ifr onx=\"1\"ame srcdoc=\"&lt;script&gt;alert(1)&lt;/script&gt;\">"_s,
         u"<ifr ame=\"\" srcdoc=\"&lt;script&gt;alert(1)&lt;/script&gt;\">"_s},
        {u"<ba onx=1 se href=/>"_s, u"<ba se=\"\" href=\"/\">"_s},
        {u"<a href=java onx=\"1\"script:alert(1)>x</a>"_s, u"<a href=\"java\" script:alert(1)=\"\">x</a>"_s},
        // A browser keeps the first of repeated attributes.
        {u"<a title=1 TITLE=2 href=#a href=javascript:x>"_s, u"<a title=\"1\" href=\"#a\">"_s},
        {u"<a href=javascript:x href=#a>"_s, u"<a>"_s},
        // Values keep their references; quotes and angle brackets become references.
        {u"<p title='say \"hi\" <b>' class=a&amp;b>"_s, u"<p title=\"say &quot;hi&quot; &lt;b&gt;\" class=\"a&amp;b\">"_s},
        {u"<br/><img src=x.png/><svg><path d=M0 /></svg>"_s, u"<br/><img src=\"x.png/\"><svg><path d=\"M0\"/></svg>"_s},
        {u"</div class=x onclick=y>"_s, u"</div>"_s},
        // What a browser would fetch by itself stays on this machine.
        {u"<img src=http://x.example/p.png alt=a>"_s, u"<img alt=\"a\">"_s},
        {u"<img src=\"//x.example/p.png\"><img src=\"\\\\x.example/p.png\"><video poster=https://x.example/p>"_s,
         u"<img><img><video>"_s},
        {u"<img src=p.png srcset=\"p2.png 2x, https://x.example/p.png 3x\">"_s, u"<img src=\"p.png\">"_s},
        {u"<img srcset=\"p2.png 2x,p3.png 3x\">"_s, u"<img srcset=\"p2.png 2x,p3.png 3x\">"_s},
        {u"<p style=\"background:url(http://x.example/p.png)\">"_s, u"<p>"_s},
        {u"<p style=\"background:URL( 'https://x.example/p.png' )\">"_s, u"<p>"_s},
        {u"<p style=\"background:u\\72l(//x.example/p.png)\">"_s, u"<p>"_s},
        {u"<p style=\"background:url&lpar;//x.example/p.png)\">"_s, u"<p>"_s},
        {u"<p style=\"background-image:image-set('p.png' 1x)\">"_s, u"<p>"_s},
        {u"<p style=\"color:red;background:url(p.png)\">"_s, u"<p style=\"color:red;background:url(p.png)\">"_s},
        {u"<svg><image href=https://x.example/p.png /><use xlink:href=\"https://x.example/s.svg#a\"/></svg>"_s,
         u"<svg><image/><use/></svg>"_s},
        {u"<svg><rect fill=\"url(#g)\" filter=\"url(https://x.example/f.svg#f)\"/></svg>"_s,
         u"<svg><rect fill=\"url(#g)\"/></svg>"_s},
        {u"<img src=\"&sol;&sol;x.example/p.png\">"_s, u"<img>"_s},
        // Links still go where they go.
        {u"<a href=https://x.example/>x</a>"_s, u"<a href=\"https://x.example/\">x</a>"_s},
        {u"<img src=pictures/p.png><img src=\"data:image/png;base64,AA\">"_s,
         u"<img src=\"pictures/p.png\"><img src=\"data:image/png;base64,AA\">"_s},
        // An animation that writes an address follows the rule for addresses.
        {u"<svg><a><animate attributeName=\"href\" values=\"javascript:alert(1)\"/><text>x</text></a></svg>"_s,
         u"<svg><a><animate attributename=\"href\"/><text>x</text></a></svg>"_s},
        {u"<svg><a><set attributeName=\"xlink:href\" to=\"jav&#x61;script:alert(1)\"/></a></svg>"_s,
         u"<svg><a><set attributename=\"xlink:href\"/></a></svg>"_s},
        {u"<svg><image><set attributeName=href to=https://x.example/p.png /></image></svg>"_s,
         u"<svg><image><set attributename=\"href\"/></image></svg>"_s},
        {u"<svg><animate attributeName=\"h&#114;ef\" from=#a to=\"data:text/html,x\" by=#b/></svg>"_s,
         u"<svg><animate attributename=\"h&#114;ef\" from=\"#a\" by=\"#b/\"></svg>"_s},
        {u"<svg><a><animate attributeName=href values=\"#a;#b\"/></a></svg>"_s,
         u"<svg><a><animate attributename=\"href\" values=\"#a;#b\"/></a></svg>"_s},
        {u"<svg><animate attributeName=fill values=\"red;blue\"/></svg>"_s,
         u"<svg><animate attributename=\"fill\" values=\"red;blue\"/></svg>"_s},
        // A click sends nothing anywhere, and a link never leads to a data: page.
        {u"<a href=https://x.example/ ping=https://y.example/ attributionsrc=https://y.example/>x</a>"_s,
         u"<a href=\"https://x.example/\">x</a>"_s},
        {u"<a href=\"data:image/svg+xml,&lt;svg onload=alert(1)&gt;\">x</a><area href=data:image/png,x>"_s,
         u"<a>x</a><area>"_s},
        {u"<svg><a xlink:href=\"data:image/svg+xml,x\"><animate attributeName=href to=\"data:image/png,x\"/></a></svg>"_s,
         u"<svg><a><animate attributename=\"href\"/></a></svg>"_s},
        {u"<form><button formaction=data:image/png,x>"_s, u"<button>"_s},
        // Every animation element, and a form's address, which sends what it holds.
        {u"<svg><a><animateTransform attributeName=\"href\" values=\"javascript:alert(1)\"/></a></svg>"_s,
         u"<svg><a><animatetransform attributename=\"href\"/></a></svg>"_s},
        {u"<svg><a><animateMotion attributeName=xlink:href to=\"javascript:x\" from=#a/></a></svg>"_s,
         u"<svg><a><animatemotion attributename=\"xlink:href\" from=\"#a/\"></a></svg>"_s},
        {u"<button formaction=\"https://x.example/take\">b</button><input formaction=//x.example action=\"https://x\">"_s,
         u"<button>b</button><input>"_s},
        {u"<button formaction=\"send.html\">b</button>"_s, u"<button formaction=\"send.html\">b</button>"_s},
        {u"<applet codebase=\"https://x.example/\" code=\"A.class\">fallback</applet>"_s, u"fallback"_s},
        // Nothing is laid over the page out of its flow.
        {u"<div style=\"position:fixed;top:0;left:0;width:100%\">over</div>"_s, u"<div>over</div>"_s},
        {u"<div style=\"color:red; POSITION : Sticky !important\">x</div>"_s, u"<div>x</div>"_s},
        {u"<div style=\"position:-webkit-sticky\">x</div><p style=\"posit\\69on:fixed\">y</p>"_s,
         u"<div>x</div><p>y</p>"_s},
        {u"<div style=\"position:/**/fixed\">x</div><div style=\"--p:fixed;position:var(--p)\">y</div>"_s,
         u"<div>x</div><div>y</div>"_s},
        {u"<div style=\"position&colon;fixed\">x</div>"_s, u"<div>x</div>"_s},
        {u"<div style=\"background-position: center; position: relative\">x</div>"_s,
         u"<div style=\"background-position: center; position: relative\">x</div>"_s},
        {u"<svg><image href=\"data:image/png;base64,AA\"/></svg>"_s,
         u"<svg><image href=\"data:image/png;base64,AA\"/></svg>"_s},
        // Out of the flow, moved off its place, or shown on top: over the page all the same.
        {u"<div style=\"position:absolute;top:0;left:0;width:100%;height:100%;z-index:99999\">x</div>"_s,
         u"<div>x</div>"_s},
        {u"<div style=\"position:relative;top:-100vh;height:100vh\">x</div><p style=\"transform:scale(40)\">y</p>"_s,
         u"<div>x</div><p>y</p>"_s},
        {u"<div style=\"inset-block-start:0\">x</div><p style=\"to/**/p:0\">y</p>"_s, u"<div>x</div><p>y</p>"_s},
        {u"<div popover id=o>x</div><button popovertarget=o popovertargetaction=show>b</button>"_s,
         u"<div id=\"o\">x</div><button>b</button>"_s},
        {u"<button commandfor=d command=show-modal>b</button><dialog id=d open>x</dialog>"_s,
         u"<button>b</button><dialog id=\"d\">x</dialog>"_s},
        {u"<svg overflow=visible style=\"overflow:visible\" width=1><rect/></svg><svg style=\"overflow:hidden\"/>"_s,
         u"<svg width=\"1\"><rect/></svg><svg style=\"overflow:hidden\"/>"_s},
    };
    for (const FilterCase &c : cases) {
        EXPECT_EQ(MarkdownHTMLRenderer::filterUnsafeTags(c.html), c.filtered) << c.html.toStdString();
        EXPECT_EQ(RawHTMLFilterCheck::problems(c.html), QStringList()) << c.html.toStdString();
    }

    // Every "<a" opens a tag whose quoted value runs on over the next ones and never closes;
    // each used to be read to the end of the fragment.
    const QString open = u"<a href=\""_s;
    const QString filtered = MarkdownHTMLRenderer::filterUnsafeTags(u"<p>"_s + open.repeated(20000));
    EXPECT_TRUE(filtered == u"<p>"_s + (u"&lt;"_s + open.sliced(1)).repeated(20000));

    // Through the whole road: no script runs from the page.
    const QString html = render(u"<div><img src=x o onx=\"1\"nerror=\"alert(1)\"></div>\n"_s, MarkdownHTMLRenderer(true, false, false));
    EXPECT_FALSE(html.contains(u"onerror"_s)) << html.toStdString();
}

TEST(HTMLRenderer, FilteredHTMLTokenisesAsKeptAndStaysAsItIs)
{
    // Random fragments of the fuzzer's snippets (tools/fuzz-readers runs far more of them).
    std::mt19937_64 random(71);
    const QStringList &snippets = RawHTMLFilterCheck::snippets();
    for (int round = 0; round < 4000; ++round) {
        QString input;
        for (int i = std::uniform_int_distribution<int>(1, 30)(random); i > 0; --i)
            input += snippets[std::uniform_int_distribution<qsizetype>(0, snippets.size() - 1)(random)];
        const QStringList problems = RawHTMLFilterCheck::problems(input);
        ASSERT_TRUE(problems.isEmpty()) << input.toStdString() << "\n" << problems.join(u"; "_s).toStdString();
    }
}

TEST(HTMLRenderer, FilteredRawHTMLInPages)
{
    // The whole road: an HTML block reaches the page with the hidden markup shown as text.
    const QString markdown = u"<div>\n<!<a b=\"><script>alert(1)</script><style>body{display:none}</style>\">\n</div>\n"_s;
    const QString html = render(markdown, MarkdownHTMLRenderer(true, false, false));
    EXPECT_FALSE(html.contains(u"<script"_s)) << html.toStdString();
    EXPECT_FALSE(html.contains(u"<style"_s)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"&lt;!&lt;a b=&quot;&gt;"_s)) << html.toStdString();
}

TEST(HTMLRenderer, RawHTMLFilteringIsOptional)
{
    const QString markdown = u"<script>x</script>\n\ntext <b onclick=\"x\">b</b>"_s;
    EXPECT_EQ(render(markdown), u"<script>x</script>\n<p>text <b onclick=\"x\">b</b></p>\n"_s);
    EXPECT_EQ(render(markdown, MarkdownHTMLRenderer(true, false, false)),
              u"&lt;script>x&lt;/script>\n<p>text <b>b</b></p>\n"_s);
}

TEST(HTMLRenderer, OnlySafeAddressesAreWritten)
{
    struct Case {
        QString markdown;
        QString html;
    };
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

    MarkdownHTMLRenderer hooked(false, false, false);
    hooked.imagePolicy = [](const QString &, const QString &) {
        return MarkdownHTMLRenderer::ImageOutput::makeSource(u"javascript:x"_s);
    };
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
    EXPECT_FALSE(MarkdownHTMLRenderer::looksLikeImage(u".png"));
    EXPECT_FALSE(MarkdownHTMLRenderer::looksLikeImage(u"png"));
}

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
    EXPECT_EQ(MarkdownHTMLRenderer::securityPolicy({u"https://a.example"_qs, u"https://a.example"_qs, u"x y"_qs}),
              u"default-src 'none'; style-src 'unsafe-inline'; img-src data: https://a.example; form-action 'none'; "
              u"base-uri 'none'"_qs);
}

// A style or paint value is read after every character reference HTML knows is decoded, named,
// decimal or hexadecimal: a backslash so written is a CSS escape, which could spell any property
// or address, and the value goes.
TEST(HTMLRenderer, StyleAndPaintValuesWithEscapesWrittenAsReferencesAreDropped)
{
    const QString references[] = {u"&bsol;"_s, u"&#92;"_s, u"&#x5c;"_s, u"&#X5C;"_s, u"&#0092;"_s};
    for (const QString &backslash : references) {
        const QString cases[][2] = {
            {u"<div style=\"p"_s + backslash + u"6fsition:fixed;top:0;width:100%;height:100%\">x</div>"_s,
             u"<div>x</div>"_s},
            {u"<div style=\"background:u"_s + backslash + u"72l(http://x.example/p)\">x</div>"_s, u"<div>x</div>"_s},
            {u"<svg><rect fill=\"u"_s + backslash + u"72l(http://x.example/p)\"/></svg>"_s, u"<svg><rect/></svg>"_s},
            {u"<svg><rect stroke=\"url"_s + backslash + u"28http://x.example/p)\"/></svg>"_s, u"<svg><rect/></svg>"_s},
            {u"<svg><path marker-end=\""_s + backslash + u"75rl(//x.example/m)\" cursor=\"a"_s + backslash
                 + u"\"/></svg>"_s,
             u"<svg><path/></svg>"_s},
        };
        for (const auto &c : cases) {
            EXPECT_EQ(MarkdownHTMLRenderer::filterUnsafeTags(c[0]), c[1]) << c[0].toStdString();
            EXPECT_EQ(RawHTMLFilterCheck::problems(c[0]), QStringList()) << c[0].toStdString();
        }
    }
    // A bracket written as a reference opens url( as a browser reads it.
    for (const QString &paren : {u"&lpar;"_s, u"&#40;"_s, u"&#x28;"_s}) {
        const QString html = u"<div style=\"background:url"_s + paren + u"http://x.example/p)\">x</div>"_s
            + u"<svg><rect fill=\"url"_s + paren + u"//x.example/p)\" filter=\"url"_s + paren + u"#f)\"/></svg>"_s;
        EXPECT_EQ(MarkdownHTMLRenderer::filterUnsafeTags(html),
                  u"<div>x</div><svg><rect filter=\"url"_s + paren + u"#f)\"/></svg>"_s)
            << html.toStdString();
    }
    // Names a browser decodes without their ";", and those it leaves as text in a value.
    EXPECT_EQ(MarkdownHTMLRenderer::filterUnsafeTags(u"<a href=\"javascript&colon;x\">a</a><a href=\"a?x=1&copy=2\">b</a>"_s),
              u"<a>a</a><a href=\"a?x=1&copy=2\">b</a>"_s);
    EXPECT_EQ(HTMLNamedReferences::decodedAttributeValue(u"&copy;&copy &copyx &notin; &notit; &#x1F600; &#150;&#0;"_s),
              u"\u00A9\u00A9 &copyx \u2209 &notit; \U0001F600 \u2013\uFFFD"_s);
    EXPECT_EQ(HTMLNamedReferences::decodedAttributeValue(u"&CounterClockwiseContourIntegral;&NotNestedGreaterGreater;"_s),
              u"\u2233\u2AA2\u0338"_s);
    EXPECT_EQ(HTMLNamedReferences::table().size(), 2231u);
}
