#pragma once
#include "Platform/TextRange.h"

#include <QFont>
#include <optional>

class AttributeStore;

// The vertical extent of a caret drawn over a range of styled text.
namespace CaretMetrics {

struct Line
{
    double ascender; // above the baseline
    double height;   // ascender plus the deepest descent
    friend bool operator==(const Line &, const Line &) = default;
};

// The largest ascender and lowest descender of the fonts over `range` (runs without a font
// attribute count as `fallback`); none for an empty range or one outside the text.
std::optional<Line> line(const AttributeStore &storage, TextRange range, const QFont &fallback);

}
