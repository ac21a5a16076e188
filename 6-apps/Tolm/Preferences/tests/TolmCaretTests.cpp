/*
 * Checks the caret preference against fixed expectations: which colours a theme offers and what it
 * calls them, what they resolve to, and how stored strings become a caret. The first two tests are
 * tables over colour and theme and touch no stored settings. The last one writes to the standard
 * defaults, which the whole process shares, so it clears its keys before and after.
 */
#include "Tolm/Preferences/TolmCaret.h"

#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

using Colour = TolmCaret::Colour;

TEST(TolmCaret, OfferedColoursAndNamesDependOnTheTheme)
{
    // List equality includes order, so these lines fix the menu order too: paper puts red and
    // green ahead of blue, white puts blue first of the three, and black has amber in place of
    // red.
    EXPECT_EQ(Colour::choices(TolmTheme::paper), (QList<Colour>{Colour::accent, Colour::ink, Colour::red, Colour::green, Colour::blue}));
    EXPECT_EQ(Colour::choices(TolmTheme::white), (QList<Colour>{Colour::accent, Colour::ink, Colour::blue, Colour::red, Colour::green}));
    EXPECT_EQ(Colour::choices(TolmTheme::grey), Colour::choices(TolmTheme::white));
    EXPECT_EQ(Colour::choices(TolmTheme::black), (QList<Colour>{Colour::accent, Colour::ink, Colour::amber, Colour::green, Colour::blue}));

    // Names are expected even where a colour is not offered: amber on paper is still Amber, and
    // red on black still Red.
    const struct { Colour colour; const char *paper, *white, *grey, *black; } names[] = {
        {Colour::accent, "Theme", "Theme", "Theme", "Theme"},
        {Colour::ink, "Ink", "Ink", "Ink", "Ink"},
        {Colour::blue, "Ink blue", "Blue", "Blue", "Cyan"},
        {Colour::red, "Terracotta", "Red", "Red", "Red"},
        {Colour::green, "Forest", "Green", "Green", "Phosphor"},
        {Colour::amber, "Amber", "Amber", "Amber", "Amber"},
    };
    for (const auto &n : names) {
        EXPECT_EQ(n.colour.label(TolmTheme::paper), QString::fromUtf8(n.paper));
        EXPECT_EQ(n.colour.label(TolmTheme::white), QString::fromUtf8(n.white));
        EXPECT_EQ(n.colour.label(TolmTheme::grey), QString::fromUtf8(n.grey));
        EXPECT_EQ(n.colour.label(TolmTheme::black), QString::fromUtf8(n.black));
    }
}

TEST(TolmCaret, ResolvedColours)
{
    // A row with literal numbers pins a colour, while a row reading the palette follows the
    // palette if that is changed. The two differ for accent on paper: the chosen accent is a green
    // of its own, but amber, not offered there, falls back to the palette's accent.
    const struct { Colour colour; TolmTheme theme; QColor expected; } cases[] = {
        {Colour::accent, TolmTheme::paper, QColor(46, 107, 58)}, // the forest green, not the palette accent
        {Colour::accent, TolmTheme::white, QColor(10, 122, 224)},
        {Colour::accent, TolmTheme::grey, TolmTheme(TolmTheme::grey).palette().accent},
        {Colour::accent, TolmTheme::black, TolmTheme(TolmTheme::black).palette().accent},
        {Colour::ink, TolmTheme::black, TolmTheme(TolmTheme::black).palette().ink},
        {Colour::blue, TolmTheme::paper, QColor(43, 95, 146)},
        {Colour::blue, TolmTheme::black, QColor(90, 200, 250)},
        {Colour::red, TolmTheme::grey, QColor(208, 47, 54)},
        {Colour::green, TolmTheme::black, QColor(51, 255, 102)},
        {Colour::amber, TolmTheme::black, QColor(255, 176, 0)},
        // Not offered on the theme: the palette's accent.
        {Colour::amber, TolmTheme::paper, TolmTheme(TolmTheme::paper).palette().accent},
        {Colour::red, TolmTheme::black, TolmTheme(TolmTheme::black).palette().accent},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.colour.resolve(c.theme), c.expected) << c.colour.rawValue().toStdString() << " on "
                                                         << c.theme.rawValue().toStdString();
}

TEST(TolmCaret, EachStoredFieldFallsBackOnItsOwn)
{
    UserDefaults &defaults = UserDefaults::standard();
    // Values left behind by earlier code would hide the fallbacks checked next.
    for (const QString &key : {TolmCaret::shapeKey, TolmCaret::colourKey, TolmCaret::weightKey, TolmCaret::blinkKey})
        defaults.remove(key);
    const TolmCaret fallback = TolmCaret::stored(defaults);
    EXPECT_EQ(fallback.shape, EditorCaretStyle::Shape::bar);
    EXPECT_EQ(fallback.colour, Colour::accent);
    EXPECT_EQ(fallback.weight, EditorCaretStyle::Weight::thick);
    EXPECT_EQ(fallback.blink, EditorCaretStyle::Blink::standard);

    // Two good values are mixed with two bad ones: purple is no colour and Thin has the wrong
    // case. Shape and blink must be kept while colour and weight fall back.
    defaults.setValue(TolmCaret::shapeKey, QStringLiteral("block"));
    defaults.setValue(TolmCaret::colourKey, QStringLiteral("purple"));
    defaults.setValue(TolmCaret::weightKey, QStringLiteral("Thin"));
    defaults.setValue(TolmCaret::blinkKey, QStringLiteral("smooth"));
    const TolmCaret caret = TolmCaret::stored(defaults);
    EXPECT_EQ(caret.shape, EditorCaretStyle::Shape::block);
    EXPECT_EQ(caret.colour, Colour::accent);
    EXPECT_EQ(caret.weight, EditorCaretStyle::Weight::thick);
    EXPECT_EQ(caret.blink, EditorCaretStyle::Blink::smooth);
    EXPECT_NE(caret, fallback);
    // Spelling out the fallbacks must give the same caret as the bad strings did.
    EXPECT_EQ(caret, TolmCaret::fromStrings(u"block", u"accent", u"thick", u"smooth"));
    for (const QString &key : {TolmCaret::shapeKey, TolmCaret::colourKey, TolmCaret::weightKey, TolmCaret::blinkKey})
        defaults.remove(key);
}
