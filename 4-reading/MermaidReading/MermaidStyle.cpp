/*
 * Converts diagram colours for Qt and supplies the shared print style and series palette, both
 * built on first use and returned by reference.
 */
#include "MermaidReading/MermaidStyle.h"

QColor MermaidColour::qColor() const
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

const MermaidStyle &MermaidStyle::print()
{
    static const MermaidStyle style{
        .ink = {0, 0, 0, 1},
        .secondary = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1},
        .page = {1, 1, 1, 1},
        .accent = {0.34, 0.44, 0.58, 1},
        .fontSize = 13,
    };
    return style;
}

const QList<MermaidColour> &MermaidStyle::series()
{
    static const QList<MermaidColour> colours{
        {0.34, 0.44, 0.58, 1}, {0.80, 0.52, 0.25, 1}, {0.36, 0.58, 0.40, 1}, {0.70, 0.36, 0.40, 1},
        {0.55, 0.47, 0.68, 1}, {0.72, 0.64, 0.30, 1}, {0.35, 0.62, 0.64, 1}, {0.55, 0.55, 0.55, 1},
    };
    return colours;
}

MermaidColour MermaidStyle::seriesColour(int index)
{
    // The inner sum lifts negative remainders: -3 % 8 is -3, then 5. The 8 must match the length
    // of series().
    return series().at(((index % 8) + 8) % 8);
}
