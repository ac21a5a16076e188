#pragma once
#include "Themes/OrvelTheme.h"

#include <QColor>

// The complete set of colours one page theme draws a writing window with. The set is closed:
// the ten static palettes below are the only ones, each built once on first read.
struct OrvelWritingPalette
{
    QColor window;      // around the page
    QColor page;        // behind the text
    QColor ink;         // body text
    QColor secondary;   // secondary text; strongest marker tier
    QColor tertiary;    // second marker tier
    QColor wash;        // faintest text; third marker tier
    QColor divider;     // hairlines and rules
    QColor accent;
    QColor focusDim;    // text that focus mode dims
    QColor accentLight;
    QColor onAccent;    // text and symbols on an accent fill
    bool prefersDarkAppearance = false;

    // The application's palettes.
    static OrvelWritingPalette paper();
    static OrvelWritingPalette white();
    static OrvelWritingPalette grey();
    // The black theme's palette ("ink"; named apart from the `ink` colour field).
    static OrvelWritingPalette inkPalette();
    // The shared module's further palettes.
    static OrvelWritingPalette dunmoPaper();
    static OrvelWritingPalette dunmoWhite();
    static OrvelWritingPalette dunmoGrey();
    static OrvelWritingPalette dunmoInk();
    static OrvelWritingPalette dunmoContrastPaper();
    static OrvelWritingPalette dunmoContrastInk();

    // The palette as the colour tokens' global override.
    OrvelTheme::PaletteOverride override() const;

    friend bool operator==(const OrvelWritingPalette &, const OrvelWritingPalette &) = default;

private:
    OrvelWritingPalette() = default;
    friend struct PaletteTable;
};
