/*
 * Measures contrast between colours and finds inks that read on a background. Luminance feeds the
 * contrast ratio, which in turn drives the legibility test, the choice between the two inks and
 * the search for a readable variant. A missing luminance travels up as nullopt, and the legibility
 * test counts it as a pass.
 */
#include "Themes/Legibility.h"

#include <algorithm>
#include <cmath>

namespace Legibility {

QColor darkInk()
{
    static const QColor ink = QColor::fromRgbF(0.03f, 0.03f, 0.03f, 1.0f);
    return ink;
}

QColor lightInk()
{
    static const QColor ink = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f);
    return ink;
}

namespace {
double linearised(double c)
{
    // WCAG 2.0 prints 0.03928 (not sRGB's 0.04045).
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Clamps saturation and brightness so a search step past either end still gives a valid colour;
// hue and alpha must already be in range.
QColor hsb(double hue, double saturation, double brightness, double alpha)
{
    return QColor::fromHsvF(float(hue), float(std::clamp(saturation, 0.0, 1.0)),
                            float(std::clamp(brightness, 0.0, 1.0)), float(alpha));
}
}

std::optional<double> relativeLuminance(const QColor &color)
{
    if (!color.isValid())
        return std::nullopt;
    float r, g, b;
    color.toRgb().getRgbF(&r, &g, &b);
    return 0.2126 * linearised(r) + 0.7152 * linearised(g) + 0.0722 * linearised(b);
}

std::optional<double> contrastRatio(const QColor &a, const QColor &b)
{
    const auto la = relativeLuminance(a);
    const auto lb = relativeLuminance(b);
    if (!la || !lb)
        return std::nullopt;
    // The 0.05 terms keep the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(*la, *lb) + 0.05) / (std::min(*la, *lb) + 0.05);
}

bool isLegible(const QColor &color, const QColor &background)
{
    const auto ratio = contrastRatio(color, background);
    return !ratio || *ratio >= minContrast;
}

QColor automaticInk(const QColor &background)
{
    // Both inks are valid, so once the background has a luminance the two dereferences below hold
    // a value.
    if (!relativeLuminance(background))
        return darkInk();
    const double dark = *contrastRatio(darkInk(), background);
    const double light = *contrastRatio(lightInk(), background);
    return dark >= light ? darkInk() : lightInk();
}

// The given colour itself is not tested, so one that already reads can still come back a step
// lighter or darker; ask isLegible first to keep it.
QColor legibleVariant(const QColor &color, const QColor &background)
{
    if (!color.isValid())
        return automaticInk(background);
    const QColor c = color.toHsv();
    float hueF, saturationF, brightnessF, alphaF;
    c.getHsvF(&hueF, &saturationF, &brightnessF, &alphaF);
    const double hue = hueF < 0 ? 0 : hueF;
    const double saturation = saturationF;
    const double alpha = alphaF;
    // Near-greys have little hue to preserve, so they get an ink straight away.
    if (saturation < 0.15)
        return automaticInk(background);

    const auto backgroundLuminance = relativeLuminance(background);
    const bool lighten = !backgroundLuminance || *backgroundLuminance < 0.5;
    const double step = lighten ? 0.05 : -0.05;
    auto reaches = [&](const QColor &candidate) {
        const auto ratio = contrastRatio(candidate, background);
        return !ratio || *ratio >= minContrast; // no sRGB form: take the candidate at once
    };

    double brightness = brightnessF;
    for (int i = 0; i < 20; ++i) {
        brightness += step;
        const QColor candidate = hsb(hue, saturation, brightness, alpha);
        // Tested before the range check, so the clamped end is tried too: 0.97 steps to 1.02 and
        // is tried as 1.
        if (reaches(candidate))
            return candidate;
        if (brightness <= 0 || brightness >= 1)
            break;
    }

    // Starts again from the original saturation at the brightness limit. This matters when
    // lightening, where paler means brighter; at brightness 0 each candidate is black.
    const double fixedBrightness = lighten ? 1 : 0;
    double running = saturation;
    for (int i = 0; i < 20; ++i) {
        running -= 0.05;
        if (running <= 0)
            break;
        const QColor candidate = hsb(hue, running, fixedBrightness, alpha);
        if (reaches(candidate))
            return candidate;
    }
    // Reached, for instance, on a background of luminance 0.3: even white gives only 1.05 / 0.35 =
    // 3, so no lighter variant can pass and the dark ink is chosen.
    return automaticInk(background);
}

}
