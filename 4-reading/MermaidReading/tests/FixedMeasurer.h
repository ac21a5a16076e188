#pragma once

#include "MermaidReading/MermaidFont.h"

#include <QStringView>

// Metrics that make layout numbers easy to check by hand: every character is 0.6 of the point
// size wide (0.65 in the semibold face), the ascender 0.8 and the descender -0.2 of it. At 13
// points a line is ceil(13) + 2 = 15 high and a character 7.8 wide.
class FixedMeasurer final : public MermaidMeasurer
{
public:
    MermaidFontMetrics metrics(const MermaidFont &font) const override
    {
        return {0.8 * font.pointSize, -0.2 * font.pointSize, 0};
    }
    double width(QStringView line, const MermaidFont &font) const override
    {
        return double(line.size()) * (font.semibold ? 0.65 : 0.6) * font.pointSize;
    }
};

// Installs the fixed metrics for the scope of a test.
struct WithFixedMetrics {
    FixedMeasurer measurer;
    MermaidMeasurer::Scope scope{measurer};
};
