/*
 * Supplies the shared colours and fonts. Most colour tokens first consult one process-wide
 * override and otherwise build a light/dark pair, so a token read again after setPaletteOverride
 * gives the new colour, while a Color fetched earlier stays as it was. The base tokens and a few
 * fixed ones skip the override. Fonts do not depend on it, and most are built once and then copied
 * out.
 */
#include "Themes/OrvelTheme.h"
#include "Themes/OrvelWritingPalette.h"
#include "Themes/PlatformFonts.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace OrvelTheme {

namespace {
// Has no lock of its own, so reads and replacements must stay on one thread.
std::optional<PaletteOverride> installedOverride;

QColor rgb(int r, int g, int b)
{
    return QColor::fromRgb(r, g, b);
}

// Takes the light colour's red, green and blue first, then the dark colour's, 0 to 255 each.
Color pair(int lr, int lg, int lb, int dr, int dg, int db)
{
    return Color(rgb(lr, lg, lb), rgb(dr, dg, db));
}
}

std::optional<PaletteOverride> paletteOverride()
{
    return installedOverride;
}

// Only stores the value; views are not told, so whoever calls this has to trigger the redraw.
void setPaletteOverride(std::optional<PaletteOverride> value)
{
    installedOverride = std::move(value);
}

Color textPrimary()
{
    if (installedOverride)
        return installedOverride->textPrimary;
    return pair(29, 29, 31, 245, 245, 247);
}

Color textSecondary()
{
    if (installedOverride)
        return installedOverride->textSecondary;
    return pair(110, 110, 115, 161, 161, 166);
}

Color windowBg()
{
    if (installedOverride)
        return installedOverride->windowBg;
    return baseWindowBg();
}

// Ignores the override, which keeps the built-in colour reachable while a palette is installed.
Color baseWindowBg()
{
    return pair(245, 245, 247, 30, 30, 30);
}

Color canvasBg()
{
    if (installedOverride)
        return installedOverride->canvasBg;
    return baseCanvasBg();
}

Color baseCanvasBg()
{
    return pair(255, 255, 255, 0, 0, 0);
}

Color varneAccent()
{
    if (installedOverride)
        return installedOverride->accent;
    return baseVarneAccent();
}

Color baseVarneAccent()
{
    return pair(86, 113, 149, 136, 157, 186);
}

Color varneAccentLight()
{
    if (installedOverride)
        return installedOverride->accentLight;
    return pair(123, 147, 179, 165, 181, 203);
}

// Same numbers as baseVarneAccent, and likewise unaffected by the override.
Color orvelAccent()
{
    return pair(86, 113, 149, 136, 157, 186);
}

Color onOrvelAccent()
{
    return pair(255, 255, 255, 14, 21, 32);
}

// An override may leave this colour out; the built-in pair then applies even though the rest of
// the palette is replaced.
Color onAccent()
{
    if (installedOverride && installedOverride->onAccent)
        return *installedOverride->onAccent;
    return pair(255, 255, 255, 30, 30, 30);
}

Color accentBlue()
{
    return pair(0, 122, 255, 10, 132, 255);
}

Color caution()
{
    return pair(138, 90, 59, 198, 139, 94);
}

Color dividerColor()
{
    if (installedOverride)
        return installedOverride->dividerColor;
    return pair(210, 210, 215, 56, 56, 58);
}

// Comes from the paper palette's own canvas colour, whichever override is installed.
Color paperBg()
{
    return OrvelWritingPalette::paper().override().canvasBg;
}

QColor orvelWhite(double white, double alpha)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

QColor orvelSRGB(double red, double green, double blue, double alpha)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

HSBA orvelHSB(const QColor &color)
{
    // An invalid colour reads as opaque black, so callers get usable numbers without a check.
    if (!color.isValid())
        return {0, 0, 0, 1};
    const QColor hsv = color.toHsv();
    float h, s, v, a;
    hsv.getHsvF(&h, &s, &v, &a);
    // An achromatic colour has no hue here (-1); the platform reports 0.
    return {h < 0 ? 0.0 : double(h), double(s), double(v), double(a)};
}

RGBA orvelRGB(const QColor &color)
{
    if (!color.isValid())
        return {0, 0, 0, 1};
    float r, g, b, a;
    color.toRgb().getRgbF(&r, &g, &b, &a);
    return {double(r), double(g), double(b), double(a)};
}

QFont italicised(const QFont &font)
{
    // QFontInfo names the family actually matched, which can differ from the one requested; the
    // styles must be looked up for that one.
    const QString family = QFontInfo(font).family();
    bool hasItalic = false;
    const QStringList styles = QFontDatabase::styles(family);
    for (const QString &style : styles) {
        if (QFontDatabase::italic(family, style)) {
            hasItalic = true;
            break;
        }
    }
    // Setting italic anyway could make Qt slant the upright face artificially.
    if (!hasItalic)
        return font;
    QFont result = font;
    result.setItalic(true);
    return result;
}

namespace {
QFont systemAt(double points, QFont::Weight weight = QFont::Normal)
{
    return PlatformFonts::systemFont(points, weight);
}
}

// The static is built at the first call and later calls return copies of it, so a change of system
// font after that does not show. The other fonts held in a static behave the same.
QFont headerFont()
{
    static const QFont f = systemAt(13, QFont::DemiBold);
    return f;
}

QFont bodyFont()
{
    static const QFont f = systemAt(14);
    return f;
}

QFont dataFont()
{
    static const QFont f = systemAt(12);
    return f;
}

QFont monoFont()
{
    static const QFont f = PlatformFonts::monospacedSystemFont(12);
    return f;
}

QFont readingBodyFont()
{
    static const QFont f = systemAt(15);
    return f;
}

QFont labelFont()
{
    static const QFont f = systemAt(11, QFont::Medium);
    return f;
}

QFont captionFont()
{
    static const QFont f = systemAt(11);
    return f;
}

// Unlike readingBodyFont, asks PlatformFonts again at each call.
QFont readingBodyNSFont()
{
    return systemAt(readingBodyPointSize);
}

}
