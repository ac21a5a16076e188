#pragma once

#include "MathReading/MathFont.h"
#include "MathReading/MathTypesetter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

// Formulas laid out at 1000 points, so that one font unit of Latin Modern Math (1000 units to the
// em) is one point in text style and the font's MATH constants compare directly.
namespace MathTest {

inline const MathFont &font()
{
    const std::shared_ptr<const MathFont> shared = MathFont::shared();
    if (!shared)
        throw std::runtime_error("the bundled math font is missing");
    return *shared;
}

inline double k(hb_ot_math_constant_t which)
{
    return font().constant(which);
}

constexpr double size = 1000;

inline MathBox layout(const QString &latex, bool display = false)
{
    MathTypesetter::Request request;
    request.fontSize = size;
    request.display = display;
    const auto box = MathTypesetter::layout(latex, request);
    if (!box) {
        ADD_FAILURE() << latex.toStdString() << ": " << box.error().message.toStdString();
        return {};
    }
    return *box;
}

inline std::vector<MathPiece> glyphs(const MathBox &box, const std::function<bool(const MathPiece &)> &pick)
{
    std::vector<MathPiece> found;
    for (const MathPiece &p : box.pieces) {
        if (p.kind == MathPiece::Kind::glyph && pick(p))
            found.push_back(p);
    }
    return found;
}

// The glyph of a character in any of its script forms.
inline bool isCharacter(const MathPiece &p, char32_t c)
{
    return p.glyph == font().glyph(c) || p.glyph == font().glyph(c, 1) || p.glyph == font().glyph(c, 2);
}

inline MathPiece only(const MathBox &box, char32_t c)
{
    const auto found = glyphs(box, [c](const MathPiece &p) { return isCharacter(p, c); });
    EXPECT_EQ(found.size(), 1u) << "U+" << std::hex << uint32_t(c);
    return found.empty() ? MathPiece{} : found.front();
}

inline std::vector<MathPiece> rules(const MathBox &box)
{
    std::vector<MathPiece> found;
    for (const MathPiece &p : box.pieces) {
        if (p.kind == MathPiece::Kind::rule)
            found.push_back(p);
    }
    return found;
}

inline double top(const MathPiece &p) { return p.y + (p.kind == MathPiece::Kind::rule ? p.height : p.inkTop); }
inline double bottom(const MathPiece &p) { return p.kind == MathPiece::Kind::rule ? p.y : p.y - p.inkBottom; }
inline double advance(const MathPiece &p) { return font().advance(p.glyph) * p.pixelSize / 1000; }

} // namespace MathTest
