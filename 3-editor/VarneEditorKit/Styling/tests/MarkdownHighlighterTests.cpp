/*
 * Runs Markdown snippets through the highlighter and compares the attributes it leaves on the
 * characters with expected text. The helper styled parses a snippet, applies the styling to a new
 * store of the same length and returns both, so a test can read the store directly, print its runs
 * with dump or ask which characters stay visible. Most tests begin from standardOptions and change
 * the few settings they are about. Markers are not removed from the text but get a hidden
 * attribute, so offsets, counted in UTF-16 units, stay those of the source.
 */
#include "AttributeDump.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"
#include "VarneEditorKit/Attributes/TableRowGeometry.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Themes/PlatformFonts.h"

#include "Platform/FontPoints.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

using namespace MarkdownHighlighter;
namespace Key = TextAttributeKey;

namespace {

const QColor accent(0, 122, 255);
// The three tiers differ from one another and from the accent, since dump tells colours apart by
// value and prints a name for each.
const Tiers tiers{QColor(10, 10, 10, 128), QColor(20, 20, 20, 66), QColor(30, 30, 30, 26)};

// Replaces the alpha instead of multiplying it: the quaternary tier at 0.18 has alpha 0.18,
// whatever its own 26 of 255 was.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

Options standardOptions()
{
    Options options;
    options.renderMarkdown = true;
    options.linkAttributesAreSafe = true;
    options.accent = accent;
    options.tiers = tiers;
    options.bodyFont = FontPoints::make(QStringLiteral("DejaVu Sans"), 15);
    options.followsBodyFamily = true;
    // A destination that strict parsing rejects, or that has no scheme, yields no URL. The link to
    // "::" in the emphasis test relies on this to get a coloured label without a link.
    options.link = [](const QString &destination) -> std::optional<QUrl> {
        const QUrl url(destination, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty())
            return std::nullopt;
        return url;
    };
    return options;
}

struct Styled {
    QString text;
    AttributeStore store;

    // Prints one line for each run of characters with equal attributes; characters without
    // attributes leave a gap in the offsets. An empty key list prints every key, while a list of
    // keys narrows both the output and the places where runs split.
    QString dump(const QStringList &keys = {}) const
    {
        AttributeDump::Options options;
        options.onlyKeys = keys;
        // Colours listed here print by name, others as rgba values. The two fills and the wash are
        // derived the same way as the highlighter's, so a changed alpha there shows up as a bare
        // rgba value in the golden text.
        options.colourNames = {{accent, QStringLiteral("accent")},
                               {tiers.secondary, QStringLiteral("secondary")},
                               {tiers.tertiary, QStringLiteral("tertiary")},
                               {tiers.quaternary, QStringLiteral("quaternary")},
                               {withAlpha(tiers.quaternary, 0.18), QStringLiteral("blockFill")},
                               {withAlpha(tiers.quaternary, 0.25), QStringLiteral("spanFill")},
                               {withAlpha(accent, highlightWashAlpha), QStringLiteral("accentWash")}};
        return AttributeDump::dump(store, text, options);
    }
    QString visible() const { return AttributeDump::visibleText(store, text); }
    bool anyHidden() const
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (store.has(Key::varneHiddenMarker, i))
                return true;
        }
        return false;
    }
};

// The tree can be passed in to test shapes the parser might not produce; its ranges must then be
// offsets into this same text. Without one the text is parsed here.
Styled styled(const QString &text, const Options &options = standardOptions(),
              std::optional<MarkdownNode> tree = std::nullopt)
{
    Styled result{text, AttributeStore(text.size())};
    apply(tree ? *tree : VarneMarkdown::parse(text), result.store, text, options);
    return result;
}

// Narrows a dump to fonts, colours, paragraph styles and the marks for hidden text and empty
// blocks, so heading tests don't depend on other keys.
const QStringList looks = {AttributeKey::font, AttributeKey::foregroundColor, AttributeKey::paragraphStyle,
                           Key::varneHiddenMarker, Key::varneEmptyBlockAnchor, Key::varneEmptyBlockPlaceholder};

using AttributeDump::golden;

} // namespace

TEST(MarkdownHighlighter, HeadingSizesFollowTheBodySize)
{
    // With a body of 15 the sizes are 26, 21, 18 and 15. The spacing list has three entries, 18,
    // 14 and 10, so level 4 shares the 10 of level 3. The space after the hashes is hidden with
    // them but keeps the text colour.
    const Styled s = styled(QStringLiteral("# One\n## Two\n### Three\n#### Four\n"));
    EXPECT_EQ(s.dump(looks).toStdString(), golden(R"~(
[0,1) "#" NSColor=tertiary; NSFont=DejaVu Sans 26pt bold; NSParagraphStyle={lineSpacing 3, before 18, after 6}; varneHiddenMarker=true
[1,2) " " NSFont=DejaVu Sans 26pt bold; NSParagraphStyle={lineSpacing 3, before 18, after 6}; varneHiddenMarker=true
[2,5) "One" NSFont=DejaVu Sans 26pt bold; NSParagraphStyle={lineSpacing 3, before 18, after 6}
[6,8) "##" NSColor=tertiary; NSFont=DejaVu Sans 21pt bold; NSParagraphStyle={lineSpacing 3, before 14, after 6}; varneHiddenMarker=true
[8,9) " " NSFont=DejaVu Sans 21pt bold; NSParagraphStyle={lineSpacing 3, before 14, after 6}; varneHiddenMarker=true
[9,12) "Two" NSFont=DejaVu Sans 21pt bold; NSParagraphStyle={lineSpacing 3, before 14, after 6}
[13,16) "###" NSColor=tertiary; NSFont=DejaVu Sans 18pt bold; NSParagraphStyle={lineSpacing 3, before 10, after 6}; varneHiddenMarker=true
[16,17) " " NSFont=DejaVu Sans 18pt bold; NSParagraphStyle={lineSpacing 3, before 10, after 6}; varneHiddenMarker=true
[17,22) "Three" NSFont=DejaVu Sans 18pt bold; NSParagraphStyle={lineSpacing 3, before 10, after 6}
[23,27) "####" NSColor=tertiary; NSFont=DejaVu Sans 15pt bold; NSParagraphStyle={lineSpacing 3, before 10, after 6}; varneHiddenMarker=true
[27,28) " " NSFont=DejaVu Sans 15pt bold; NSParagraphStyle={lineSpacing 3, before 10, after 6}; varneHiddenMarker=true
[28,32) "Four" NSFont=DejaVu Sans 15pt bold; NSParagraphStyle={lineSpacing 3, before 10, after 6}
)~"));
}

TEST(MarkdownHighlighter, HeadingStyleListsWhenNotFollowingTheBody)
{
    // Turning followsBodyFamily off makes the sizes come from the style's lists instead of from
    // scaling the body font. Level 5 would scale to 15 here, so the 16 expected below proves that
    // the list was read.
    Options options = standardOptions();
    options.followsBodyFamily = false;
    options.heading = HeadingStyle::proportional(16, {34, 28, 20}, 3, 6);
    const Styled s = styled(QStringLiteral("##### Five\n"), options);
    EXPECT_EQ(s.dump({AttributeKey::paragraphStyle}).toStdString(), golden(R"~(
[0,10) "##### Five" NSParagraphStyle={lineSpacing 3, before 20, after 6}
)~"));
    EXPECT_EQ(FontPoints::points(*s.store.font(6)), 16);
}

TEST(MarkdownHighlighter, EmptyHeadingHidesItsLineAndShowsAHint)
{
    // The line has nothing but its marker, so all of it is hidden. The last hidden character, the
    // space at 2, becomes the anchor and carries the hint with the heading's level.
    EXPECT_EQ(styled(QStringLiteral("## \nText")).dump(looks).toStdString(), golden(R"~(
[0,2) "##" NSColor=tertiary; NSFont=DejaVu Sans 21pt bold; NSParagraphStyle={lineSpacing 3, before 14, after 6}; varneHiddenMarker=true
[2,3) " " NSFont=DejaVu Sans 21pt bold; NSParagraphStyle={lineSpacing 3, before 14, after 6}; varneEmptyBlockAnchor=true; varneEmptyBlockPlaceholder="Heading 2"; varneHiddenMarker=true
)~"));
    // Hashes alone are a heading too, but a marker never hides its whole node.
    EXPECT_EQ(styled(QStringLiteral("##\n")).dump(looks).toStdString(), golden(R"~(
[0,2) "##" NSColor=tertiary; NSFont=DejaVu Sans 21pt bold; NSParagraphStyle={lineSpacing 3, before 14, after 6}
)~"));
}

TEST(MarkdownHighlighter, SetextHeadingWaitsWhileTheCaretIsOnItsUnderline)
{
    const QString text = QStringLiteral("Title\n---\n\nmore");
    Options options = standardOptions();
    std::optional<TextRange> deferred;
    // The callback only records a range, so the variable has to be reset before the second run;
    // otherwise the first run's value would still be there and look like a new deferral.
    options.onSetextDeferral = [&](TextRange range) { deferred = range; };

    // Offset 8 lies inside the underline, which starts at 6. The reported range is 6 to 10, three
    // dashes and their line break, and the title gets no heading look yet.
    options.caret = 8;
    const Styled waiting = styled(text, options);
    EXPECT_EQ(deferred, (TextRange{6, 4}));
    EXPECT_EQ(waiting.dump(looks).toStdString(), "");

    deferred.reset();
    options.caret = 2;
    const Styled shown = styled(text, options);
    EXPECT_FALSE(deferred);
    // Once the caret is in the title, the heading look ends with the title's own line break. The
    // underline goes back to the body font and an empty paragraph style, so the hidden line gets
    // no heading size or spacing of its own.
    EXPECT_EQ(shown.dump(looks).toStdString(), golden(R"~(
[0,6) "Title⏎" NSFont=DejaVu Sans 21pt bold; NSParagraphStyle={lineSpacing 3, before 14, after 6}
[6,8) "--" NSFont=DejaVu Sans 15pt; NSParagraphStyle={}; varneHiddenMarker=true
[8,9) "-" NSFont=DejaVu Sans 15pt; NSParagraphStyle={}; varneEmptyBlockAnchor=true; varneHiddenMarker=true
)~"));
}

TEST(MarkdownHighlighter, WikiLinksShowTheirDisplayText)
{
    const struct {
        const char16_t *text;
        const char16_t *visible;
    } cases[] = {
        {u"[[t|shown]]", u"shown"},
        {u"[[Page#Head]]", u"Page"},
        {u"![[emb]]", u"emb"},
        {u"[[a b]]", u"a b"},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(styled(text).visible(), QString::fromUtf16(c.visible)) << text.toStdString();
    }
    // The link covers the target and the separator as well as the shown text, though the first two
    // are hidden. The brackets take the colour but no link.
    EXPECT_EQ(styled(QStringLiteral("[[t|shown]]")).dump().toStdString(), golden(R"~(
[0,2) "[[" NSColor=accent; varneHiddenMarker=true
[2,4) "t|" NSColor=accent; NSLink="varne://note/t"; varneHiddenMarker=true
[4,9) "shown" NSColor=accent; NSLink="varne://note/t"
[9,11) "]]" NSColor=accent; varneHiddenMarker=true
)~"));
    // The target becomes part of a URL, so its space has to be encoded as %20.
    EXPECT_EQ(styled(QStringLiteral("[[a b]]")).store.attribute(AttributeKey::link, 2).toUrl().toString(QUrl::FullyEncoded),
              QStringLiteral("varne://note/a%20b"));
}

TEST(MarkdownHighlighter, LinkAttributeHoldsTheAddressTextThatParsesBackToTheSameUrl)
{
    const Options options = standardOptions();
    // The addresses cover a plain one, one already percent-encoded, one with letters outside ASCII
    // in host, path and query, one without a host and a local file with an encoded space.
    for (const QString &destination :
         {QStringLiteral("https://example.org/a"), QStringLiteral("https://example.org/p%C3%A4th?q=1&r=%2F#frag"),
          QStringLiteral("https://ex\u00e4mple.org/\u00e4?x=\u00fc"), QStringLiteral("mailto:someone@example.org"),
          QStringLiteral("file:///tmp/a%20b.md")}) {
        SCOPED_TRACE(destination.toStdString());
        const std::optional<QUrl> made = options.link(destination);
        ASSERT_TRUE(made);
        // Offset 1 is the label x, just after the opening bracket; the brackets and the address
        // carry no link.
        const QVariant value = styled(QStringLiteral("[x](") + destination + u')').store.attribute(AttributeKey::link, 1);
        // The attribute holds a string, not a QUrl. Its text must be the fully encoded form, and
        // parsing it strictly must give back the URL the callback made, so nothing is lost by
        // storing text.
        ASSERT_EQ(value.metaType(), QMetaType::fromType<QString>());
        EXPECT_EQ(QUrl(value.toString(), QUrl::StrictMode), *made);
        EXPECT_EQ(value.toString(), made->toString(QUrl::FullyEncoded));
    }
}

TEST(MarkdownHighlighter, WikiLinkLooksByResolutionAndMarks)
{
    const struct {
        bool resolved;
        bool marks;
        bool solid;
        const char *expected;
    } cases[] = {
        {true, true, false, "NSColor=accent; NSUnderline=257; NSUnderlineColor=accent"},
        {true, true, true, "NSColor=accent; NSUnderline=3; NSUnderlineColor=accent"},
        {true, false, false, "NSColor=accent"},
        {false, true, false, "NSColor=accent; NSUnderline=1; NSUnderlineColor=accent; varne.wavyUnderline=true"},
        {false, false, false, "NSColor=secondary; NSUnderline=257"},
    };
    for (const auto &c : cases) {
        Options options = standardOptions();
        // With this off, the wiki link gets colours and underlines but no link attribute, which is
        // why none appears in the expected strings.
        options.linkAttributesAreSafe = false;
        // Marks and resolution combine: a resolved link without marks has colour alone, an
        // unresolved one with marks gets the wavy flag, and an unresolved one without marks turns
        // secondary. The solid setting changes the underline of a resolved link from 257 to 3.
        options.wikiIsResolved = [&](const QString &target) { return target == u"x" && c.resolved; };
        options.wikiLinkMarks = c.marks;
        options.solidLinkMarks = c.solid;
        const Styled s = styled(QStringLiteral("[[x]]"), options);
        AttributeDump::Options dump;
        // The hidden marker sits on the brackets alone and would split the run at 2 and 3. Leaving
        // it out lets the five characters print as one run, which also proves that the brackets
        // and the name look the same.
        dump.ignoredKeys = {Key::varneHiddenMarker};
        dump.showText = false;
        dump.colourNames = {{accent, QStringLiteral("accent")}, {tiers.secondary, QStringLiteral("secondary")}};
        EXPECT_EQ(AttributeDump::dump(s.store, s.text, dump).toStdString(),
                  "[0,5) " + std::string(c.expected) + "\n");
    }

    // Here link attributes stay on and the other callback, wikilinkResolves, reports the note as
    // missing. The underline then lies on the name at offset 2 and not on the brackets.
    Options options = standardOptions();
    options.wikilinkResolves = [](const QString &) { return false; };
    const Styled missing = styled(QStringLiteral("[[x]]"), options);
    EXPECT_EQ(missing.store.attribute(AttributeKey::underlineStyle, 2).toInt(), 257);
    EXPECT_FALSE(missing.store.has(AttributeKey::underlineStyle, 0));
}

TEST(MarkdownHighlighter, CodeSpanKeepsTheBackticksOfOneCharacter)
{
    // A span with one character between its backticks keeps them visible, and its three characters
    // form a single run. With two characters the backticks are hidden, but they keep the code font
    // and the fill.
    const Styled s = styled(QStringLiteral("`a` and `ab`"));
    EXPECT_EQ(s.visible(), QStringLiteral("`a` and ab"));
    EXPECT_EQ(s.dump().toStdString(), golden(R"~(
[0,3) "`a`" NSFont=monospace 13pt; varneInlineBackground=spanFill
[8,9) "`" NSFont=monospace 13pt; varneHiddenMarker=true; varneInlineBackground=spanFill
[9,11) "ab" NSFont=monospace 13pt; varneInlineBackground=spanFill
[11,12) "`" NSFont=monospace 13pt; varneHiddenMarker=true; varneInlineBackground=spanFill
)~"));
}

TEST(MarkdownHighlighter, LinksTagsAndEmphasis)
{
    // The delimiters of strikethrough, italic and bold carry the same look as the text between
    // them and are hidden on top of that. The brackets and address of a link are hidden without
    // taking its colour.
    const Styled s = styled(QStringLiteral("[l](http://x) [bad](::) #tag ~~s~~ *e* **b**"));
    EXPECT_EQ(s.visible(), QStringLiteral("l bad #tag s e b"));
    // The raw string needs its own delimiter: the hidden link tail contains a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    EXPECT_EQ(s.dump().toStdString(), golden(R"~(
[0,1) "[" varneHiddenMarker=true
[1,2) "l" NSColor=accent; NSLink="http://x"
[2,13) "](http://x)" varneHiddenMarker=true
[14,15) "[" varneHiddenMarker=true
[15,18) "bad" NSColor=accent
[18,23) "](::)" varneHiddenMarker=true
[24,28) "#tag" NSColor=accent; NSLink="varne://tag/tag"
[29,31) "~~" NSColor=secondary; NSStrikethrough=1; varneHiddenMarker=true
[31,32) "s" NSColor=secondary; NSStrikethrough=1
[32,34) "~~" NSColor=secondary; NSStrikethrough=1; varneHiddenMarker=true
[35,36) "*" NSFont=DejaVu Sans 15pt italic; varneHiddenMarker=true
[36,37) "e" NSFont=DejaVu Sans 15pt italic
[37,38) "*" NSFont=DejaVu Sans 15pt italic; varneHiddenMarker=true
[39,41) "**" NSFont=DejaVu Sans 15pt bold; varneHiddenMarker=true
[41,42) "b" NSFont=DejaVu Sans 15pt bold
[42,44) "**" NSFont=DejaVu Sans 15pt bold; varneHiddenMarker=true
)~"));
}

TEST(MarkdownHighlighter, UnderlineTagsUnderlineTheRunsBetweenThem)
{
    // The tags are hidden and not underlined themselves, unlike the emphasis delimiters, which
    // share the look of their text.
    const Styled s = styled(QStringLiteral("a <u>b</u> c"));
    EXPECT_EQ(s.visible(), QStringLiteral("a b c"));
    EXPECT_EQ(s.dump().toStdString(), golden(R"~(
[2,5) "<u>" varneHiddenMarker=true
[5,6) "b" NSUnderline=1
[6,10) "</u>" varneHiddenMarker=true
)~"));
}

TEST(MarkdownHighlighter, ColourMarkedHighlightTakesItsWashAndHidesTheEmoji)
{
    // The emoji takes two UTF-16 units, so with the two equals signs the hidden run is 0 to 4. The
    // space after it belongs to the text and stays visible.
    const Styled red = styled(QStringLiteral("==🔴 hot=="));
    EXPECT_EQ(red.visible(), QStringLiteral(" hot"));
    EXPECT_EQ(red.dump().toStdString(), golden(R"~(
[0,4) "==🔴" varneHiddenMarker=true; varneInlineBackground=rgba(233,49,71,0.22)
[4,8) " hot" varneInlineBackground=rgba(233,49,71,0.22)
[8,10) "==" varneHiddenMarker=true; varneInlineBackground=rgba(233,49,71,0.22)
)~"));

    // Another emoji is no mark: the chosen colour's wash, nothing more hidden.
    Options blue = standardOptions();
    // Offset 2 is the first half of the emoji, right after the opening marker. It has the wash of
    // the chosen colour and is not hidden.
    blue.highlightColour = HighlightColour::blue;
    const Styled other = styled(QStringLiteral("==😀 x=="), blue);
    EXPECT_EQ(other.visible(), QStringLiteral("😀 x"));
    EXPECT_EQ(other.store.color(Key::varneInlineBackground, 2), highlightWash(HighlightColour::blue)->light());

    // The theme colour has no wash of its own: the accent's.
    Options theme = standardOptions();
    // highlightWash has no value for the theme colour, so the wash is the accent with its alpha
    // set to 0.22.
    theme.highlightColour = HighlightColour::theme;
    EXPECT_EQ(styled(QStringLiteral("==x=="), theme).store.color(Key::varneInlineBackground, 2),
              withAlpha(accent, 0.22));
}

TEST(MarkdownHighlighter, HighlightWashHasALightAndADarkColour)
{
    const std::optional<Color> red = highlightWash(HighlightColour::red);
    ASSERT_TRUE(red);
    // The comparison is exact, so the expected colour is built from fractions: 0.22 of 255 is
    // 56.1, an alpha that whole 8-bit values cannot give.
    EXPECT_EQ(red->light(), QColor::fromRgbF(233 / 255.0f, 49 / 255.0f, 71 / 255.0f, 0.22f));
    EXPECT_EQ(red->dark(), QColor::fromRgbF(251 / 255.0f, 70 / 255.0f, 76 / 255.0f, 0.3f));
    EXPECT_FALSE(highlightWash(HighlightColour::theme));
}

TEST(MarkdownHighlighter, NamedLooksOfHighlights)
{
    Options options = standardOptions();
    // The callback decides whether a name counts. With an answer, the suffix is hidden and the
    // look's colour is used twice: at full strength for the underline and at alpha 0.22 for the
    // wash. Without one, the suffix stays in view as text.
    options.namedHighlight = [](const QString &name) -> std::optional<NamedHighlightLook> {
        if (name == u"warn")
            return NamedHighlightLook{QColor(200, 0, 0), 1};
        return std::nullopt;
    };
    const Styled named = styled(QStringLiteral("==x=={.warn}"), options);
    EXPECT_EQ(named.visible(), QStringLiteral("x"));
    EXPECT_EQ(named.dump().toStdString(), golden(R"~(
[0,2) "==" NSUnderline=1; NSUnderlineColor=rgba(200,0,0,1); varneHiddenMarker=true; varneInlineBackground=rgba(200,0,0,0.22)
[2,3) "x" NSUnderline=1; NSUnderlineColor=rgba(200,0,0,1); varneInlineBackground=rgba(200,0,0,0.22)
[3,5) "==" NSUnderline=1; NSUnderlineColor=rgba(200,0,0,1); varneHiddenMarker=true; varneInlineBackground=rgba(200,0,0,0.22)
[5,12) "{.warn}" varneHiddenMarker=true
)~"));
    // A name no look answers stays visible.
    EXPECT_EQ(styled(QStringLiteral("==x=={.other}"), options).visible(), QStringLiteral("x{.other}"));

    Options text = standardOptions();
    // This look answers to whatever name it is asked for. It replaces font, spacing and colour,
    // and the dump below shows no highlight wash beside it.
    text.namedTextStyle = [](const QString &) -> std::optional<NamedTextStyleLook> {
        return NamedTextStyleLook{FontPoints::make(QStringLiteral("DejaVu Serif"), 20), 0.5, QColor(1, 2, 3)};
    };
    // The bold inside must build on the named font: its run is DejaVu Serif 20pt bold, not the
    // body font in bold. The named look therefore has to be in place before the nested emphasis
    // derives its font.
    const Styled styledText = styled(QStringLiteral("==a **b**=={.title}"), text);
    EXPECT_EQ(styledText.visible(), QStringLiteral("a b"));
    EXPECT_EQ(styledText.dump().toStdString(), golden(R"~(
[0,2) "==" NSColor=rgba(1,2,3,1); NSFont=DejaVu Serif 20pt; NSKern=0.5; varneHiddenMarker=true
[2,4) "a " NSColor=rgba(1,2,3,1); NSFont=DejaVu Serif 20pt; NSKern=0.5
[4,6) "**" NSColor=rgba(1,2,3,1); NSFont=DejaVu Serif 20pt bold; NSKern=0.5; varneHiddenMarker=true
[6,7) "b" NSColor=rgba(1,2,3,1); NSFont=DejaVu Serif 20pt bold; NSKern=0.5
[7,9) "**" NSColor=rgba(1,2,3,1); NSFont=DejaVu Serif 20pt bold; NSKern=0.5; varneHiddenMarker=true
[9,11) "==" NSColor=rgba(1,2,3,1); NSFont=DejaVu Serif 20pt; NSKern=0.5; varneHiddenMarker=true
[11,19) "{.title}" varneHiddenMarker=true
)~"));
}

TEST(MarkdownHighlighter, BlockAnchorsAfterTextAreHiddenButNotInCode)
{
    // After text, the hidden run starts at 4 and takes in the space before the anchor, so no stray
    // blank is left at the line's end. An anchor alone on its line is dimmed, indent included, but
    // stays visible. Neither the fenced nor the indented code gets a mark.
    const Styled s = styled(QStringLiteral("para ^anchor\n\n  ^alone\n\n```\nlet x ^no\n```\n\n    code ^no\n"));
    EXPECT_EQ(s.dump({AttributeKey::foregroundColor, Key::varneHiddenMarker}).toStdString(), golden(R"~(
[4,12) " ^anchor" NSColor=tertiary; varneHiddenMarker=true
[14,22) "  ^alone" NSColor=tertiary
)~"));
}

TEST(MarkdownHighlighter, BlocksQuotesCalloutsTasksAndRules)
{
    // The quote and callout keep their markers visible, in the tertiary colour. The callout's kind
    // lies on its whole block, while the accent and the semibold font stop after the fold sign.
    const Styled s = styled(QStringLiteral("> quote\n> more\n\n> [!note]+ Title\n> body\n\n- [x] done\n1. [ ] no\n\n***\n\nTerm\n: desc\n"));
    // The task key is present on open tasks too, with the value false, so code that looks for
    // finished tasks must read the value and not just test for the key. A finished task's text is
    // also set in the secondary colour. The rule hides its three characters and puts the anchor
    // and the line to draw on the last one.
    EXPECT_EQ(s.dump().toStdString(), golden(R"~(
[0,2) "> " NSColor=tertiary; varneQuoteBlock=true
[2,8) "quote⏎" NSColor=secondary; varneQuoteBlock=true
[8,10) "> " NSColor=tertiary; varneQuoteBlock=true
[10,14) "more" NSColor=secondary; varneQuoteBlock=true
[16,18) "> " NSColor=tertiary; varneCalloutKind="note"
[18,26) "[!note]+" NSColor=accent; NSFont=Sans Serif 15pt semibold; varneCalloutKind="note"
[26,33) " Title⏎" NSColor=secondary; varneCalloutKind="note"
[33,35) "> " NSColor=tertiary; varneCalloutKind="note"
[35,39) "body" NSColor=secondary; varneCalloutKind="note"
[41,43) "- " NSColor=secondary; varneTaskChecked=true
[43,46) "[x]" NSColor=accent; NSFont=monospace 13pt medium; varneTaskChecked=true
[46,51) " done" NSColor=secondary; varneTaskChecked=true
[52,62) "1. [ ] no⏎" varneTaskChecked=false
[63,65) "**" varneHiddenMarker=true
[65,66) "*" varneEmptyBlockAnchor=true; varneHiddenMarker=true; varneThematicRule=tertiary
[68,72) "Term" NSFont=DejaVu Sans 15pt bold
[73,74) ":" NSColor=tertiary; varneDefinitionDescription=true
[74,79) " desc" varneDefinitionDescription=true
)~"));
}

TEST(MarkdownHighlighter, CalloutWithoutClosingBracketGetsNoMarkerFont)
{
    const QString text = QStringLiteral("> [!note\n> x");
    // The tree is built by hand, so the node says callout although its text has no closing
    // bracket. The marker's end cannot be found, and the first line then gets the plain secondary
    // colour instead of the accent and semibold font.
    const MarkdownNode tree(MarkdownNode::Type::document, {}, {0, 12},
                            {MarkdownNode(MarkdownNode::Kind::makeCallout(QStringLiteral("note"), {}, std::nullopt), {},
                                          {0, 12})});
    const Styled s = styled(text, standardOptions(), tree);
    EXPECT_EQ(s.dump().toStdString(), golden(R"~(
[0,2) "> " NSColor=tertiary; varneCalloutKind="note"
[2,9) "[!note⏎" NSColor=secondary; varneCalloutKind="note"
[9,11) "> " NSColor=tertiary; varneCalloutKind="note"
[11,12) "x" NSColor=secondary; varneCalloutKind="note"
)~"));
}

TEST(MarkdownHighlighter, CodeBlocksAreMonospacedWithTokenColours)
{
    // The fences belong to the block's font and fill, but the line break after the closing fence
    // does not. An unknown language is no error: its block comes out as one run without token
    // colours.
    const Styled s = styled(QStringLiteral("```swift\nlet x = 1 // c\n```\n\n```nosuchlanguage\nlet x = 1\n```\n"));
    EXPECT_EQ(s.dump().toStdString(), golden(R"~(
[0,9) "```swift⏎" NSFont=monospace 13pt; varneBlockBackground=blockFill
[9,12) "let" NSColor=rgba(175,82,222,1); NSFont=monospace 13pt; varneBlockBackground=blockFill
[12,17) " x = " NSFont=monospace 13pt; varneBlockBackground=blockFill
[17,18) "1" NSColor=rgba(255,149,0,1); NSFont=monospace 13pt; varneBlockBackground=blockFill
[18,19) " " NSFont=monospace 13pt; varneBlockBackground=blockFill
[19,23) "// c" NSColor=secondary; NSFont=monospace 13pt; varneBlockBackground=blockFill
[23,27) "⏎```" NSFont=monospace 13pt; varneBlockBackground=blockFill
[29,60) "```nosuchlanguage⏎let x = 1⏎```" NSFont=monospace 13pt; varneBlockBackground=blockFill
)~"));
}

TEST(MarkdownHighlighter, CodeAndTablesAreSetAsTyped)
{
    const QString text = QStringLiteral("```\ncode\n```\n\n| a |\n|---|\n\nprose\n");
    Styled s{text, AttributeStore(text.size())};
    ParagraphStyle justified;
    // The store already has a paragraph style before the highlighter runs. Code and tables must
    // drop the justification and the hyphenation, which would shift characters out of their
    // columns, but keep the indent of 5.
    justified.alignment = ParagraphStyle::Alignment::justified;
    justified.hyphenationFactor = 1;
    justified.headIndent = 5;
    s.store.addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(justified), {0, text.size()});
    apply(VarneMarkdown::parse(text), s.store, text, standardOptions());
    ParagraphStyle typed;
    typed.headIndent = 5;
    // The offsets checked are the opening fence, the code, the line break after the closing fence
    // at 12, the table's first bar at 14 and its delimiter row at 21. The paragraph style reaches
    // that line break although the code font ends before it.
    const qsizetype table = text.indexOf(u'|');
    for (qsizetype i : {qsizetype(0), qsizetype(5), text.indexOf(u"```", 4) + 3, table, table + 7})
        EXPECT_EQ(s.store.paragraphStyle(i), typed) << i;
    // Prose after the blocks keeps the style it had, so the change must not spread past the table.
    EXPECT_EQ(s.store.paragraphStyle(text.indexOf(u"prose")), justified);
}

TEST(MarkdownHighlighter, TablesBecomeGridsOnlyWithAWidthLimit)
{
    const QString text = QStringLiteral("| a | b |\n|---|---|\n| c | d |\n");
    // Without a width limit the table stays as typed, with its bars visible, in the monospaced
    // font that keeps the columns aligned.
    const Styled plain = styled(text);
    EXPECT_FALSE(plain.anyHidden());
    EXPECT_EQ(plain.store.font(2), PlatformFonts::monospacedSystemFont(13));

    Options options = standardOptions();
    options.tableWidthLimit = 600;
    const Styled grid = styled(text, options);
    // Bars, padding and the dashes of the delimiter row are hidden but the line breaks stay, which
    // leaves an empty line between the header and the row below.
    EXPECT_EQ(grid.visible(), QStringLiteral("ab\n\ncd\n"));
    const auto row = grid.store.value<TableRowGeometry>(Key::varneTableRow, 0);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isFirst && row->isHeader);
    EXPECT_EQ(row->colour, tiers.quaternary);
    // Offset 18 is the last bar of the delimiter row, which runs from 10 to 18. That hidden row
    // carries the rule under the header.
    EXPECT_EQ(grid.store.color(Key::varneTableHeaderRule, 18), tiers.secondary);
    EXPECT_EQ(grid.store.font(2)->weight(), QFont::Bold);
}

TEST(MarkdownHighlighter, BreakBackslashesAreHidden)
{
    const struct {
        const char16_t *text;
        const char16_t *visible;
    } cases[] = {
        {u"line\\\nnext", u"line\nnext"},     // a hard break inside the paragraph
        {u"abc\\\n\nx", u"abc\\\n\nx"},       // at the end of a paragraph's last line: text
        {u"abc\\\n", u"abc\\\n"},             // ... also before the end of the text
        {u"abc\\\nx", u"abc\nx"},             // one ending and more text: a hard break again
        {u"abc\\\\\n\nx", u"abc\\\\\n\nx"},   // an escaped backslash
        {u"\\\n\nx", u"\\\n\nx"},             // a backslash alone on its line
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(styled(text).visible(), QString::fromUtf16(c.visible)) << text.toStdString();
    }
    // A break backslash the caret stands right after is still being typed: shown until it moves on.
    Options typing = standardOptions();
    // The first backslash is at 4, so a caret at 5 stands right after it and keeps it visible,
    // while a caret at 4 does not. The second backslash is hidden both times, because the caret is
    // not next to it.
    for (const qsizetype caret : {5, 4}) {
        typing.caret = caret;
        const QString text = QStringLiteral("line\\\nnext\nlast\\\nend");
        const QString visible = caret == 5 ? QStringLiteral("line\\\nnext\nlast\nend") : QStringLiteral("line\nnext\nlast\nend");
        EXPECT_EQ(styled(text, typing).visible(), visible) << caret;
    }
}

TEST(MarkdownHighlighter, WithoutRenderingNothingIsHiddenButBlocksAreStyled)
{
    Options options = standardOptions();
    // With rendering off, nothing may be hidden even though a width limit is set, so the table
    // gets no grid. Headings, quotes and code blocks still get their fonts and marks.
    options.renderMarkdown = false;
    options.tableWidthLimit = 600;
    const QString text = QStringLiteral(
        "# Head\n\n## \n\nTitle\n---\n\n> quote **b** `c` ==🔴 x== [[t|s]] [l](http://x)\n\n"
        "para ^anchor\nline\\\nnext\n\n***\n\n| a | b |\n|---|---|\n\n```\ncode\n```\n");
    const Styled s = styled(text, options);
    EXPECT_FALSE(s.anyHidden());
    EXPECT_EQ(FontPoints::points(*s.store.font(2)), 26);
    EXPECT_EQ(FontPoints::points(*s.store.font(text.indexOf(u"Title"))), 21);
    EXPECT_TRUE(s.store.has(Key::varneQuoteBlock, text.indexOf(u"quote")));
    EXPECT_TRUE(s.store.has(Key::varneBlockBackground, text.indexOf(u"code")));
    EXPECT_FALSE(s.store.has(Key::varneTableRow, text.indexOf(u"| a")));
    // The offset is the space after the hashes of the empty heading. The hint stands in for a
    // hidden line, so it must be missing while the line itself is visible.
    EXPECT_FALSE(s.store.has(Key::varneEmptyBlockPlaceholder, text.indexOf(u"## ") + 2));
}

// A keystroke restyles the blocks around it inside a long text: styling a stretch reads the lines
// it covers and not the text after them. The text here runs on into pages that cannot be read,
// so a search that went on past the stretch would stop the test.
TEST(MarkdownHighlighter, StylingAStretchReadsNothingFarPastIt)
{
    const QString stretch = QStringLiteral(
        "> [!note] A callout\n> body\n\n- item ^anchor\n\nPlain words without marks\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n");
    const long page = sysconf(_SC_PAGESIZE);
    // Rounds down to whole pages and adds two, which leaves more than one page of slack after the
    // stretch. With 4096-byte pages and a stretch of a few hundred bytes, 8192 bytes are readable;
    // a search that runs over by less than the slack goes unnoticed.
    const qsizetype readable = (qsizetype(stretch.size() * sizeof(QChar)) / page + 2) * page;
    const qsizetype guarded = 4 * page;
    void *memory = mmap(nullptr, std::size_t(readable + guarded), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto *characters = static_cast<QChar *>(memory);
    const qsizetype readableCharacters = readable / qsizetype(sizeof(QChar));
    // Line breaks fill the slack, so a search for the end of a line or a block finds it at once,
    // without reaching the guarded pages.
    std::fill(characters, characters + readableCharacters, QChar(u'\n'));
    std::copy(stretch.cbegin(), stretch.cend(), characters);
    // The protection comes after the characters are written and starts on a page boundary, as
    // mprotect requires; readable is a multiple of the page size for that reason.
    ASSERT_EQ(mprotect(static_cast<char *>(memory) + readable, std::size_t(guarded), PROT_NONE), 0);
    {
        // fromRawData does not copy, so the string points straight into the mapping and its length
        // includes the unreadable pages. Anything that copies or scans the whole string would
        // touch them. The inner block ends the string's life before the memory is unmapped.
        const QString text = QString::fromRawData(characters, (readable + guarded) / qsizetype(sizeof(QChar)));
        AttributeStore store(text.size());
        // Only the stretch is parsed, because the parser would have to read the whole text. The
        // tree's offsets still fit, since the stretch starts at 0 in both.
        apply(VarneMarkdown::parse(stretch), store, text, standardOptions());
        // Styled as the stretch alone is.
        const Styled alone = styled(stretch);
        for (qsizetype i = 0; i < stretch.size(); ++i)
            ASSERT_EQ(store.attributes(i), alone.store.attributes(i)) << i;
    }
    munmap(memory, std::size_t(readable + guarded));
}
