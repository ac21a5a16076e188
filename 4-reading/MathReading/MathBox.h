#pragma once

#include <QRgb>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

// A laid-out formula: its box (TeX's width, height and depth, in points) and what to draw, each
// piece placed from the box's origin on the baseline, y upwards.
struct MathPiece {
    enum class Kind { glyph, rule };
    Kind kind = Kind::glyph;
    double x = 0, y = 0;
    std::uint32_t glyph = 0;
    double pixelSize = 0;            // glyph: the font size in points
    double width = 0, height = 0;    // rule: its size; glyph: unused
    double inkLeft = 0, inkRight = 0, inkTop = 0, inkBottom = 0; // from (x, y), y upwards
    QRgb colour = 0;
};

struct MathBox {
    double width = 0, height = 0, depth = 0;
    std::vector<MathPiece> pieces;

    // Set when the box is one glyph: what scripts and accents attach by.
    std::uint32_t glyph = 0;
    double italic = 0;
    double accentAttachment = std::numeric_limits<double>::quiet_NaN(); // NaN: the middle of the box
    double scale = 0;              // points per font unit of that glyph

    void append(const MathBox &other, double x, double y)
    {
        // Grown geometrically: a row of many cells appends once per cell.
        const size_t needed = pieces.size() + other.pieces.size();
        if (needed > pieces.capacity())
            pieces.reserve(std::max(needed, pieces.capacity() * 2));
        for (MathPiece piece : other.pieces) {
            piece.x += x;
            piece.y += y;
            pieces.push_back(piece);
        }
    }
    void forgetGlyph()
    {
        glyph = 0;
        italic = 0;
        accentAttachment = std::numeric_limits<double>::quiet_NaN();
    }
};
