#pragma once
#include <QColor>
#include <optional>

// WCAG 2.0 contrast over platform colours. A colour with no sRGB form (an invalid QColor here)
// has no luminance.
namespace Legibility {

inline constexpr double minContrast = 4.5;
QColor darkInk();  // grey 0.03
QColor lightInk(); // white

std::optional<double> relativeLuminance(const QColor &color);
// From 1 to 21; absent when either colour has no luminance.
std::optional<double> contrastRatio(const QColor &a, const QColor &b);
// True when the ratio reaches minContrast, and when it cannot be computed.
bool isLegible(const QColor &color, const QColor &background);
// The dark or the light ink, whichever contrasts more (the dark one on a tie).
QColor automaticInk(const QColor &background);
// The nearest variant of `color` of the same hue that reads on `background`: first walking its
// brightness away from the background, then giving up saturation; else the automatic ink.
QColor legibleVariant(const QColor &color, const QColor &background);

}
