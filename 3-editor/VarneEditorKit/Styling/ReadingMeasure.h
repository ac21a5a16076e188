#pragma once
#include <QFont>

// Line spacing of reading text.
namespace ReadingMeasure {

inline constexpr double lineHeightRatio = 1.6;

// The line height a fresh text layout gives the font.
double naturalLineHeight(const QFont &font);
// Spacing that brings the natural line height to `ratio` × the point size, to the nearest point
// (halves away from zero), never below 0.
double lineSpacing(const QFont &font, double ratio);

}
