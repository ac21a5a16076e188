/*
 * Converts design points to and from Qt point sizes through one factor, so 16 design points are
 * stored as 12 Qt points and read back as 16.
 */
#include "FontPoints.h"

namespace FontPoints {
QFont sized(QFont font, double points)
{
    font.setPointSizeF(points * qtPointsPerPoint);
    return font;
}

QFont make(const QString &family, double points, QFont::Weight weight, bool italic)
{
    QFont font(family);
    font.setWeight(weight);
    font.setItalic(italic);
    return sized(font, points);
}

double points(const QFont &font)
{
    if (font.pointSizeF() > 0)
        return font.pointSizeF() / qtPointsPerPoint;
    return font.pixelSize(); // a pixel-sized font: pixels are points
}
}
