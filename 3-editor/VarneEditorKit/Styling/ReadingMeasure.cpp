/*
 * Works out the extra spacing between lines of reading text: 10 points × 1.6 less a natural 12
 * gives 4.
 */
#include "VarneEditorKit/Styling/ReadingMeasure.h"

#include "Platform/FontPoints.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace ReadingMeasure {

double naturalLineHeight(const QFont &font)
{
    return QFontMetricsF(font).lineSpacing();
}

double lineSpacing(const QFont &font, double ratio)
{
    return std::max(0.0, std::round(FontPoints::points(font) * ratio - naturalLineHeight(font)));
}

}
