/*
 * Checks the colours of callouts, from the word written in the text to the tint in the HTML. A
 * word is first resolved to a kind, the kind has a pair of RGB tints, and one of the pair is
 * formatted as a hex string. The last test installs this lookup as hooks in the renderer's
 * options, reusing one options object so that each call must also undo what the previous one left.
 */
#include "VarneCore/Markdown/CalloutPalette.h"

#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(CalloutPalette, KindsAndAliases)
{
    EXPECT_EQ(CalloutPalette::kinds().size(), 15);
    EXPECT_EQ(CalloutPalette::kinds().first(), u"note"_s);
    EXPECT_EQ(CalloutPalette::kinds().last(), u"quote"_s);
    // Words match in any letter case and aliases resolve to their kind, but blanks are not
    // trimmed: " note" finds nothing.
    EXPECT_EQ(CalloutPalette::kind(u"WARNING"), u"warning"_s);
    EXPECT_EQ(CalloutPalette::kind(u"Tldr"), u"abstract"_s);
    EXPECT_EQ(CalloutPalette::kind(u"Summary"), u"abstract"_s);
    EXPECT_EQ(CalloutPalette::kind(u"QUOTE"), u"quote"_s);
    EXPECT_EQ(CalloutPalette::kind(u"error"), u"danger"_s);
    EXPECT_EQ(CalloutPalette::kind(u"cite"), u"quote"_s);
    EXPECT_FALSE(CalloutPalette::kind(u"aside").has_value());
    EXPECT_FALSE(CalloutPalette::kind(u" note").has_value());
}

TEST(CalloutPalette, Tints)
{
    // Unlike the word lookup, this one is case-sensitive. "Note" gets the same grey pair as
    // "quote", while "note" has its own, so a word has to be resolved to its kind first.
    EXPECT_EQ(CalloutPalette::rgb(u"Note"), (CalloutPalette::Tints{0x72727A, 0x72727A}));
    EXPECT_EQ(CalloutPalette::rgb(u"info"), CalloutPalette::rgb(u"abstract"));
    EXPECT_EQ(CalloutPalette::rgb(u"note"), (CalloutPalette::Tints{0x4D6585, 0x889DBA}));
    EXPECT_EQ(CalloutPalette::rgb(u"caution"), (CalloutPalette::Tints{0xBC202A, 0xF85D56}));
    EXPECT_EQ(CalloutPalette::rgb(u"quote"), (CalloutPalette::Tints{0x72727A, 0x72727A}));
    EXPECT_EQ(CalloutPalette::hex(0x557094), u"#557094"_s);
    // Small values are padded to six digits, and the digits are upper case.
    EXPECT_EQ(CalloutPalette::hex(0), u"#000000"_s);
    EXPECT_EQ(CalloutPalette::hex(0xabcdef), u"#ABCDEF"_s);
    EXPECT_EQ(CalloutPalette::hexForWord(u"attention", true), u"#D29922"_s);
    EXPECT_EQ(CalloutPalette::hexForWord(u"Tip"), u"#177232"_s);
    EXPECT_FALSE(CalloutPalette::hexForWord(u"aside").has_value());
}

TEST(CalloutPalette, StylesheetTexts)
{
    EXPECT_EQ(CalloutPalette::stylesheet(),
              u".callout { border-left: 3px solid; padding: 10px 14px; border-radius: 0 8px 8px 0; margin: 0 0 1rem; }\n"
              ".callout-title { font-weight: 600; display: block; margin-bottom: 0.3rem; }\n"
              ".callout p { margin: 0 0 0.5rem; }\n"
              ".callout p:last-child { margin-bottom: 0; }"_s);
    EXPECT_EQ(CalloutPalette::stylesheet().size(), 257);
    // The rules need !important because they compete with colours set in the element's own style
    // attribute, which would otherwise win over a stylesheet. The [style] selectors limit them to
    // elements that have such an attribute.
    EXPECT_EQ(CalloutPalette::darkRules(),
              u".callout[style] { border-left-color: var(--callout-dark) !important;\n"
              "  background: color-mix(in srgb, var(--callout-dark) 12%, transparent) !important; }\n"
              ".callout-title[style] { color: var(--callout-dark) !important; }"_s);
    EXPECT_EQ(CalloutPalette::darkRules().size(), 218);
}

TEST(CalloutPalette, TintHooks)
{
    MarkdownHTMLRenderer::Options options;
    CalloutPalette::tint(options, true);
    ASSERT_TRUE(options.calloutTint);
    EXPECT_EQ(options.calloutTint(u"warning"_s), u"#D29922"_s);
    EXPECT_FALSE(options.calloutTintDark);

    // Without a fixed choice both hooks are set: the plain one returns the light colour and the
    // other the dark one. Both return no value for an unknown word.
    CalloutPalette::tint(options, std::nullopt);
    ASSERT_TRUE(options.calloutTint && options.calloutTintDark);
    EXPECT_EQ(options.calloutTint(u"warning"_s), u"#865A00"_s);
    EXPECT_EQ(options.calloutTintDark(u"warning"_s), u"#D29922"_s);
    EXPECT_FALSE(options.calloutTint(u"aside"_s).has_value());
    EXPECT_FALSE(options.calloutTintDark(u"aside"_s).has_value());

    // The dark hook is still set from the call above, so this also shows that choosing light
    // clears it.
    CalloutPalette::tint(options, false);
    EXPECT_EQ(options.calloutTint(u"hint"_s), u"#177232"_s);
    EXPECT_FALSE(options.calloutTintDark);
}
