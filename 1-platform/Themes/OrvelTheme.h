#pragma once
#include "Themes/Color.h"

#include <QColor>
#include <QFont>
#include <optional>

// The shared design tokens: colours (with the one global palette override), fonts, metrics and
// timings. Motion is in OrvelThemeMotion.h.
namespace OrvelTheme {

struct PaletteOverride
{
    Color windowBg;
    Color canvasBg;
    Color textPrimary;
    Color textSecondary;
    Color dividerColor;
    Color accent;
    Color accentLight;
    std::optional<Color> onAccent; // absent unless given

    PaletteOverride(Color windowBg, Color canvasBg, Color textPrimary, Color textSecondary, Color dividerColor,
                    Color accent, Color accentLight, std::optional<Color> onAccent = std::nullopt)
        : windowBg(windowBg), canvasBg(canvasBg), textPrimary(textPrimary), textSecondary(textSecondary),
          dividerColor(dividerColor), accent(accent), accentLight(accentLight), onAccent(onAccent)
    {
    }
    friend bool operator==(const PaletteOverride &, const PaletteOverride &) = default;
};

// The process-wide override through which a page theme recolours the tokens that consult it.
// Absent at start; read and replaced as a whole, on the main thread.
std::optional<PaletteOverride> paletteOverride();
void setPaletteOverride(std::optional<PaletteOverride> value);

// Colour tokens. Those that name an override field give the installed override's colour in
// every appearance; otherwise (and the others always) a light/dark pair. Built anew on each read.
Color textPrimary();
Color textSecondary();
Color windowBg();
Color baseWindowBg();
Color canvasBg();
Color baseCanvasBg();
Color varneAccent();
Color baseVarneAccent();
Color varneAccentLight();
Color orvelAccent();
Color onOrvelAccent();
Color onAccent();
Color accentBlue();
Color caution();
Color dividerColor();
Color paperBg();

// Platform colour helpers.
QColor orvelWhite(double white, double alpha);                          // a grey
QColor orvelSRGB(double red, double green, double blue, double alpha);  // an sRGB colour, 0...1 each
struct HSBA { double hue, saturation, brightness, alpha; friend bool operator==(const HSBA &, const HSBA &) = default; };
struct RGBA { double red, green, blue, alpha; friend bool operator==(const RGBA &, const RGBA &) = default; };
// The colour's sRGB components; (0, 0, 0, 1) for a colour with no sRGB form (invalid).
HSBA orvelHSB(const QColor &color);
RGBA orvelRGB(const QColor &color);
// The font with the italic trait, or the font unchanged when its family has no italic face.
QFont italicised(const QFont &font);

// Fonts of the system family, each built once.
QFont headerFont();      // 13, semibold
QFont bodyFont();        // 14
QFont dataFont();        // 12, rounded design (the system font here: no rounded system design)
QFont monoFont();        // 12, monospaced
QFont readingBodyFont(); // 15
QFont labelFont();       // 11, medium
QFont captionFont();     // 11

inline constexpr double readingBodyPointSize = 15;
QFont readingBodyNSFont(); // the system font at 15 points, made at each read
inline constexpr double readingBodyLineSpacing = 9;
inline constexpr double labelTracking = 0.5;

// Metrics, in points.
inline constexpr double bodyLineHeight = 1.5; // a multiple of the body size
inline constexpr double bodyMaxWidth = 700;
inline constexpr double containerRadius = 8;
inline constexpr double inputRadius = 4;
inline constexpr double inspectorWidth = 250;
inline constexpr double toolbarHeight = 36;
inline constexpr double toolbarPadding = 12;
inline constexpr double pageMargin = 72;
inline constexpr double liquidGlassOpacity = 0.75;
inline constexpr double liquidGlassBlur = 20;

// Timings, in seconds.
inline constexpr double accordionDuration = 0.15;
inline constexpr double panelDuration = 0.2;
inline constexpr double pressAnimDuration = 0.08;
inline constexpr double vanishingChromeFade = 0.5;

}
