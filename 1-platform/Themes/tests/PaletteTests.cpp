/*
 * Compares the writing palettes with a table of literal colours, then checks their dark flags, the
 * colours some fields share and the override built from a palette. The table has one row per
 * colour field and one column per palette. Columns are matched to palettes by position alone, so
 * the two functions returning the palettes must keep the order used in the table. Adding a palette
 * means extending the array sizes, those functions and every row together.
 */
#include "Themes/OrvelTheme.h"
#include "Themes/OrvelWritingPalette.h"
#include "ThemesTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {
// One colour field with its expected value in ten palettes: four in the first array and six in the
// second. The array sizes are fixed, but a row with too few colours would still compile and leave
// the rest as {0, 0, 0}, so each row must be filled completely.
struct FieldRow
{
    const char *field;
    // Built from a pointer to a data member: calling it with a palette returns that palette's
    // field, which lets one loop read every field.
    std::function<QColor(const OrvelWritingPalette &)> read;
    std::array<RGB, 4> application; // paper white grey ink
    std::array<RGB, 6> further;      // dunmoPaper dunmoWhite dunmoGrey dunmoInk dunmoContrastPaper dunmoContrastInk
};

const std::vector<FieldRow> &rows()
{
    // Built on the first call and kept for the process. In the "window" row, for example, {239,
    // 232, 216} stands at index 0 and is expected of paper(), while {10, 10, 10} at index 3 is
    // expected of inkPalette().
    static const std::vector<FieldRow> table = {
        {"window", &OrvelWritingPalette::window,
         {{{239, 232, 216}, {244, 244, 244}, {248, 248, 248}, {10, 10, 10}}},
         {{{244, 243, 238}, {244, 243, 238}, {238, 238, 234}, {16, 27, 51}, {244, 243, 238}, {12, 21, 41}}}},
        {"page", &OrvelWritingPalette::page,
         {{{247, 241, 229}, {255, 255, 255}, {248, 248, 248}, {0, 0, 0}}},
         {{{252, 251, 248}, {255, 255, 255}, {238, 238, 234}, {22, 35, 63}, {255, 255, 255}, {16, 27, 51}}}},
        {"ink", &OrvelWritingPalette::ink,
         {{{42, 36, 24}, {20, 20, 20}, {20, 20, 20}, {237, 237, 232}}},
         {{{19, 33, 63}, {19, 33, 63}, {19, 33, 63}, {239, 232, 216}, {10, 20, 48}, {255, 255, 255}}}},
        {"secondary", &OrvelWritingPalette::secondary,
         {{{110, 100, 80}, {110, 110, 110}, {110, 110, 110}, {142, 142, 136}}},
         {{{90, 98, 117}, {90, 98, 117}, {90, 98, 117}, {169, 176, 191}, {62, 70, 88}, {208, 213, 222}}}},
        {"tertiary", &OrvelWritingPalette::tertiary,
         {{{134, 128, 116}, {126, 126, 126}, {123, 123, 123}, {130, 130, 128}}},
         {{{100, 107, 124}, {100, 107, 124}, {100, 107, 124}, {154, 162, 179}, {62, 70, 88}, {208, 213, 222}}}},
        {"wash", &OrvelWritingPalette::wash,
         {{{144, 138, 126}, {138, 138, 138}, {134, 134, 134}, {118, 118, 116}}},
         {{{140, 147, 162}, {140, 147, 162}, {140, 147, 162}, {111, 120, 144}, {90, 98, 117}, {169, 176, 191}}}},
        {"divider", &OrvelWritingPalette::divider,
         {{{226, 217, 196}, {228, 228, 228}, {228, 228, 228}, {25, 25, 25}}},
         {{{217, 213, 203}, {217, 213, 203}, {217, 213, 203}, {44, 58, 87}, {154, 150, 140}, {86, 102, 138}}}},
        {"accent", &OrvelWritingPalette::accent,
         {{{138, 90, 59}, {86, 113, 149}, {86, 113, 149}, {157, 182, 214}}},
         {{{19, 33, 63}, {19, 33, 63}, {19, 33, 63}, {239, 232, 216}, {10, 20, 48}, {255, 255, 255}}}},
        {"focusDim", &OrvelWritingPalette::focusDim,
         {{{177, 171, 159}, {182, 182, 182}, {177, 177, 177}, {78, 78, 76}}},
         {{{180, 184, 194}, {180, 184, 194}, {180, 184, 194}, {74, 86, 117}, {138, 143, 156}, {86, 102, 138}}}},
        {"accentLight", &OrvelWritingPalette::accentLight,
         {{{176, 138, 100}, {126, 147, 176}, {126, 147, 176}, {185, 204, 228}}},
         {{{90, 98, 117}, {90, 98, 117}, {90, 98, 117}, {169, 176, 191}, {62, 70, 88}, {208, 213, 222}}}},
        {"onAccent", &OrvelWritingPalette::onAccent,
         {{{247, 241, 229}, {255, 255, 255}, {255, 255, 255}, {14, 21, 32}}},
         {{{252, 251, 248}, {255, 255, 255}, {238, 238, 234}, {22, 35, 63}, {255, 255, 255}, {12, 21, 41}}}},
    };
    return table;
}

std::array<OrvelWritingPalette, 4> applicationPalettes()
{
    // The order must follow the columns of FieldRow::application; swapping two palettes would
    // compare each with the other's colours.
    return {OrvelWritingPalette::paper(), OrvelWritingPalette::white(), OrvelWritingPalette::grey(),
            OrvelWritingPalette::inkPalette()};
}

std::array<OrvelWritingPalette, 6> furtherPalettes()
{
    // The order must follow the columns of FieldRow::further, and DarkFlagsAndSharedColours relies
    // on the same positions.
    return {OrvelWritingPalette::dunmoPaper(), OrvelWritingPalette::dunmoWhite(), OrvelWritingPalette::dunmoGrey(),
            OrvelWritingPalette::dunmoInk(), OrvelWritingPalette::dunmoContrastPaper(),
            OrvelWritingPalette::dunmoContrastInk()};
}
}

TEST(OrvelWritingPalette, EveryColourOfEveryPalette)
{
    const auto app = applicationPalettes();
    const auto further = furtherPalettes();
    for (const FieldRow &row : rows()) {
        for (size_t i = 0; i < app.size(); ++i) {
            // The index picks both the palette and its expected column, so the number in a failure
            // message is the position in applicationPalettes().
            const QColor c = row.read(app[i]);
            EXPECT_EQ(rgb(c), row.application[i]) << row.field << " of application palette " << i;
            // rgb() drops the alpha channel, so a translucent colour would pass the comparison
            // above; opacity needs its own check.
            EXPECT_EQ(c.alpha(), 255) << row.field;
            // QColor converts to RGB when asked for red, green or blue, so a colour stored as HSV
            // could match the numbers too. Its equality also compares the spec, which is why the
            // stored form matters.
            EXPECT_EQ(c.spec(), QColor::Rgb) << row.field;
        }
        for (size_t i = 0; i < further.size(); ++i)
            EXPECT_EQ(rgb(row.read(further[i])), row.further[i]) << row.field << " of further palette " << i;
    }
}

TEST(OrvelWritingPalette, DarkFlagsAndSharedColours)
{
    const auto app = applicationPalettes();
    const auto further = furtherPalettes();
    // Whole arrays are compared at once, and the extra parentheses keep the macro from splitting
    // its arguments at the commas inside the braces. Index 3, inkPalette(), is the dark one.
    EXPECT_EQ((std::array<bool, 4>{app[0].prefersDarkAppearance, app[1].prefersDarkAppearance,
                                   app[2].prefersDarkAppearance, app[3].prefersDarkAppearance}),
              (std::array<bool, 4>{false, false, false, true}));
    // The dark ones are index 3, dunmoInk(), and index 5, dunmoContrastInk().
    EXPECT_EQ((std::array<bool, 6>{further[0].prefersDarkAppearance, further[1].prefersDarkAppearance,
                                   further[2].prefersDarkAppearance, further[3].prefersDarkAppearance,
                                   further[4].prefersDarkAppearance, further[5].prefersDarkAppearance}),
              (std::array<bool, 6>{false, false, false, true, false, true}));

    // These pairs must stay equal to each other whatever their value, so changing one side alone
    // fails here even if the table is updated to match.
    EXPECT_EQ(OrvelWritingPalette::grey().window, OrvelWritingPalette::grey().page);
    EXPECT_EQ(OrvelWritingPalette::dunmoGrey().window, OrvelWritingPalette::dunmoGrey().page);
    EXPECT_EQ(OrvelWritingPalette::paper().onAccent, OrvelWritingPalette::paper().page);
    EXPECT_EQ(OrvelWritingPalette::white().accent, OrvelWritingPalette::grey().accent);
    EXPECT_EQ(OrvelWritingPalette::white().accentLight, OrvelWritingPalette::grey().accentLight);
    // Reads are copies of one stored value.
    EXPECT_EQ(OrvelWritingPalette::paper(), OrvelWritingPalette::paper());
}

TEST(OrvelWritingPalette, OverrideTakesItsFieldsFromThePalette)
{
    // This palette gives the eight fields compared below eight different colours, so an override
    // that mixed up two of them would fail. In paper(), page and onAccent are equal and such a
    // swap would go unnoticed.
    const OrvelWritingPalette ink = OrvelWritingPalette::inkPalette();
    const OrvelTheme::PaletteOverride o = ink.override();
    EXPECT_EQ(o.windowBg, Color(ink.window));
    EXPECT_EQ(o.canvasBg, Color(ink.page));
    EXPECT_EQ(o.textPrimary, Color(ink.ink));
    EXPECT_EQ(o.textSecondary, Color(ink.secondary));
    EXPECT_EQ(o.dividerColor, Color(ink.divider));
    EXPECT_EQ(o.accent, Color(ink.accent));
    EXPECT_EQ(o.accentLight, Color(ink.accentLight));
    // The override's onAccent is optional; the test stops here if it is empty, because the next
    // line dereferences it.
    ASSERT_TRUE(o.onAccent);
    EXPECT_EQ(*o.onAccent, Color(ink.onAccent));
}
