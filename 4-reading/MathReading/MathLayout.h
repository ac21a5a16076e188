#pragma once

#include "MathReading/MathAtom.h"
#include "MathReading/MathBox.h"
#include "MathReading/MathFont.h"
#include "MathReading/MathReader.h"

#include <expected>
#include <limits>

// Sets a math list into a box by TeX's rules for math, with every dimension from the font's MATH
// table.
namespace MathLayout {

struct Options {
    double fontSize = 17;  // points
    QRgb colour = 0xff000000;
    bool display = false;
    // A formula wider or taller than this (points) is refused as soon as a part of it is.
    double maximumExtent = std::numeric_limits<double>::infinity();
};

std::expected<MathBox, MathError> layout(const MathList &list, const MathFont &font, const Options &options);

} // namespace MathLayout
