/*
 * Holds the colour values of the ten writing palettes and turns a palette into an override for the
 * theme's colour tokens. Each palette function passes eleven RGB triples and a dark flag to
 * PaletteTable::make, which fills the fields by position. A caller then reads the fields directly,
 * or passes the result of override() to OrvelTheme::setPaletteOverride so that the tokens follow
 * the palette.
 */
#include "Themes/OrvelWritingPalette.h"
#include "Themes/OrvelTheme.h"

// Has to stay at global scope under this name: the palette's friend declaration refers to exactly
// this struct, and only a friend can reach the private default constructor. In an unnamed
// namespace it would be another type and make() would not compile.
struct PaletteTable
{
    using RGB = int[3];
    // A triple with too few numbers still compiles, because the rest of the array is filled with
    // zeros: {10, 10} would give blue 0. A fourth number is a compile error. Alpha is left at Qt's
    // default, fully opaque.
    static QColor srgb(const RGB &c) { return QColor::fromRgb(c[0], c[1], c[2]); }

    static OrvelWritingPalette make(const RGB &window, const RGB &page, const RGB &ink, const RGB &secondary,
                                    const RGB &tertiary, const RGB &wash, const RGB &divider, const RGB &accent,
                                    const RGB &focusDim, const RGB &accentLight, const RGB &onAccent,
                                    bool prefersDark)
    {
        // All eleven colours have the same type, so the compiler cannot notice two swapped
        // arguments. A new field needs a parameter here, an assignment and a triple in every
        // palette.
        OrvelWritingPalette p;
        p.window = srgb(window);
        p.page = srgb(page);
        p.ink = srgb(ink);
        p.secondary = srgb(secondary);
        p.tertiary = srgb(tertiary);
        p.wash = srgb(wash);
        p.divider = srgb(divider);
        p.accent = srgb(accent);
        p.focusDim = srgb(focusDim);
        p.accentLight = srgb(accentLight);
        p.onAccent = srgb(onAccent);
        p.prefersDarkAppearance = prefersDark;
        return p;
    }
};

// Each palette is built once (thread-safe static initialisation) and copied out on every read.
OrvelWritingPalette OrvelWritingPalette::paper()
{
    static const OrvelWritingPalette p = PaletteTable::make(
        {239, 232, 216}, {247, 241, 229}, {42, 36, 24}, {110, 100, 80}, {134, 128, 116}, {144, 138, 126},
        {226, 217, 196}, {138, 90, 59}, {177, 171, 159}, {176, 138, 100}, {247, 241, 229}, false);
    return p;
}

OrvelWritingPalette OrvelWritingPalette::white()
{
    static const OrvelWritingPalette p = PaletteTable::make(
        {244, 244, 244}, {255, 255, 255}, {20, 20, 20}, {110, 110, 110}, {126, 126, 126}, {138, 138, 138},
        {228, 228, 228}, {86, 113, 149}, {182, 182, 182}, {126, 147, 176}, {255, 255, 255}, false);
    return p;
}

OrvelWritingPalette OrvelWritingPalette::grey()
{
    // Window and page are equal here, so the page has no visible edge. The accents are those of
    // white(), while the tertiary, wash and focusDim greys are slightly darker: 123, 134 and 177
    // against 126, 138 and 182.
    static const OrvelWritingPalette p = PaletteTable::make(
        {248, 248, 248}, {248, 248, 248}, {20, 20, 20}, {110, 110, 110}, {123, 123, 123}, {134, 134, 134},
        {228, 228, 228}, {86, 113, 149}, {177, 177, 177}, {126, 147, 176}, {255, 255, 255}, false);
    return p;
}

OrvelWritingPalette OrvelWritingPalette::inkPalette()
{
    static const OrvelWritingPalette p = PaletteTable::make(
        {10, 10, 10}, {0, 0, 0}, {237, 237, 232}, {142, 142, 136}, {130, 130, 128}, {118, 118, 116},
        {25, 25, 25}, {157, 182, 214}, {78, 78, 76}, {185, 204, 228}, {14, 21, 32}, true);
    return p;
}

OrvelWritingPalette OrvelWritingPalette::dunmoPaper()
{
    static const OrvelWritingPalette p = PaletteTable::make(
        {244, 243, 238}, {252, 251, 248}, {19, 33, 63}, {90, 98, 117}, {100, 107, 124}, {140, 147, 162},
        {217, 213, 203}, {19, 33, 63}, {180, 184, 194}, {90, 98, 117}, {252, 251, 248}, false);
    return p;
}

OrvelWritingPalette OrvelWritingPalette::dunmoWhite()
{
    // Differs from dunmoPaper() only in the page and in onAccent, which repeats the page colour.
    static const OrvelWritingPalette p = PaletteTable::make(
        {244, 243, 238}, {255, 255, 255}, {19, 33, 63}, {90, 98, 117}, {100, 107, 124}, {140, 147, 162},
        {217, 213, 203}, {19, 33, 63}, {180, 184, 194}, {90, 98, 117}, {255, 255, 255}, false);
    return p;
}

OrvelWritingPalette OrvelWritingPalette::dunmoGrey()
{
    static const OrvelWritingPalette p = PaletteTable::make(
        {238, 238, 234}, {238, 238, 234}, {19, 33, 63}, {90, 98, 117}, {100, 107, 124}, {140, 147, 162},
        {217, 213, 203}, {19, 33, 63}, {180, 184, 194}, {90, 98, 117}, {238, 238, 234}, false);
    return p;
}

OrvelWritingPalette OrvelWritingPalette::dunmoInk()
{
    static const OrvelWritingPalette p = PaletteTable::make(
        {16, 27, 51}, {22, 35, 63}, {239, 232, 216}, {169, 176, 191}, {154, 162, 179}, {111, 120, 144},
        {44, 58, 87}, {239, 232, 216}, {74, 86, 117}, {169, 176, 191}, {22, 35, 63}, true);
    return p;
}

OrvelWritingPalette OrvelWritingPalette::dunmoContrastPaper()
{
    static const OrvelWritingPalette p = PaletteTable::make(
        {244, 243, 238}, {255, 255, 255}, {10, 20, 48}, {62, 70, 88}, {62, 70, 88}, {90, 98, 117},
        {154, 150, 140}, {10, 20, 48}, {138, 143, 156}, {62, 70, 88}, {255, 255, 255}, false);
    return p;
}

OrvelWritingPalette OrvelWritingPalette::dunmoContrastInk()
{
    // Secondary and tertiary are the same colour, so those two marker tiers look alike, as in
    // dunmoContrastPaper(). Here onAccent repeats the window colour, not the page.
    static const OrvelWritingPalette p = PaletteTable::make(
        {12, 21, 41}, {16, 27, 51}, {255, 255, 255}, {208, 213, 222}, {208, 213, 222}, {169, 176, 191},
        {86, 102, 138}, {255, 255, 255}, {86, 102, 138}, {208, 213, 222}, {12, 21, 41}, true);
    return p;
}

OrvelTheme::PaletteOverride OrvelWritingPalette::override() const
{
    // The arguments go by position. Tertiary, wash, focusDim and the dark flag are not handed on,
    // so code that needs them must read the palette itself.
    return OrvelTheme::PaletteOverride(Color(window), Color(page), Color(ink), Color(secondary), Color(divider),
                                       Color(accent), Color(accentLight), Color(onAccent));
}
