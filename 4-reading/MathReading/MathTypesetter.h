#pragma once

#include "MathReading/MathBox.h"
#include "MathReading/MathFont.h"
#include "MathReading/MathReader.h"

#include <QColor>
#include <QImage>
#include <QStringView>

#include <expected>

// The LaTeX math typesetter: a formula in Latin Modern Math to a picture with its ascent and
// descent, or an error. Every call is independent; safe from any thread.
namespace MathTypesetter {

inline constexpr qint64 maximumPixels = 40'000'000;

struct Request {
    double fontSize = 17;     // points
    QColor colour = Qt::black;
    bool display = false;     // display style; text style otherwise
    double pixelRatio = 2;    // pixels per point of the picture
};

struct Picture {
    QImage image;       // transparent ground; its device pixel ratio is the request's
    double width = 0;   // points, raised to a whole point
    double height = 0;  // points, raised to a whole point
    double ascent = 0;  // baseline to the top of the formula
    double descent = 0; // baseline to the bottom of the formula
};

// The laid-out formula, for measuring (and for tests that check the font's rules).
std::expected<MathBox, MathError> layout(QStringView latex, const Request &request,
                                         const MathFont *font = nullptr);
std::expected<Picture, MathError> typeset(QStringView latex, const Request &request,
                                          const MathFont *font = nullptr);

} // namespace MathTypesetter
