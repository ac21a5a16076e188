#include "VarneCore/Markdown/RawHTMLFilter.h"
#include "VarneCore/Markdown/HTMLNamedReferences.h"

#include "QStringPrinting.h"
#include "RawHTMLFilterCheck.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

namespace {

// Raw HTML as the filter writes it again; each result also tokenises as what was kept.
struct FilterCase {
    QString html;
    QString filtered;
};

} // namespace

TEST(RawHTMLFilter, KeepsWhatIsSafeWrittenFromItsParts)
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
        EXPECT_EQ(RawHTMLFilter::filtered(c.html), c.filtered) << c.html.toStdString();
        EXPECT_EQ(RawHTMLFilterCheck::problems(c.html), QStringList()) << c.html.toStdString();
    }

    // Every "<a" opens a tag whose quoted value runs on over the next ones and never closes;
    // each used to be read to the end of the fragment.
    const QString open = u"<a href=\""_s;
    const QString filtered = RawHTMLFilter::filtered(u"<p>"_s + open.repeated(20000));
    EXPECT_TRUE(filtered == u"<p>"_s + (u"&lt;"_s + open.sliced(1)).repeated(20000));
}

TEST(RawHTMLFilter, FilteredHTMLTokenisesAsKeptAndStaysAsItIs)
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

// A style or paint value is read after every character reference HTML knows is decoded, named,
// decimal or hexadecimal: a backslash so written is a CSS escape, which could spell any property
// or address, and the value goes.
TEST(RawHTMLFilter, StyleAndPaintValuesWithEscapesWrittenAsReferencesAreDropped)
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
            EXPECT_EQ(RawHTMLFilter::filtered(c[0]), c[1]) << c[0].toStdString();
            EXPECT_EQ(RawHTMLFilterCheck::problems(c[0]), QStringList()) << c[0].toStdString();
        }
    }
    // A bracket written as a reference opens url( as a browser reads it.
    for (const QString &paren : {u"&lpar;"_s, u"&#40;"_s, u"&#x28;"_s}) {
        const QString html = u"<div style=\"background:url"_s + paren + u"http://x.example/p)\">x</div>"_s
            + u"<svg><rect fill=\"url"_s + paren + u"//x.example/p)\" filter=\"url"_s + paren + u"#f)\"/></svg>"_s;
        EXPECT_EQ(RawHTMLFilter::filtered(html),
                  u"<div>x</div><svg><rect filter=\"url"_s + paren + u"#f)\"/></svg>"_s)
            << html.toStdString();
    }
    // Names a browser decodes without their ";", and those it leaves as text in a value.
    EXPECT_EQ(RawHTMLFilter::filtered(u"<a href=\"javascript&colon;x\">a</a><a href=\"a?x=1&copy=2\">b</a>"_s),
              u"<a>a</a><a href=\"a?x=1&copy=2\">b</a>"_s);
    EXPECT_EQ(HTMLNamedReferences::decodedAttributeValue(u"&copy;&copy &copyx &notin; &notit; &#x1F600; &#150;&#0;"_s),
              u"\u00A9\u00A9 &copyx \u2209 &notit; \U0001F600 \u2013\uFFFD"_s);
    EXPECT_EQ(HTMLNamedReferences::decodedAttributeValue(u"&CounterClockwiseContourIntegral;&NotNestedGreaterGreater;"_s),
              u"\u2233\u2AA2\u0338"_s);
    EXPECT_EQ(HTMLNamedReferences::table().size(), 2231u);
}
