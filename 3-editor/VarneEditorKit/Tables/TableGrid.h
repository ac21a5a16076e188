#pragma once

#include "Platform/TextRange.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

class AttributeStore;

// A pipe table shown as an aligned grid through attributes only: the pipes and the blanks around
// cells are hidden, one hidden character in each gap carries the width that brings the next cell
// to its column, the delimiter row shrinks to a one-point rule, and every row carries the
// geometry the layout draws the frame and dividers from.
namespace TableGrid {

inline constexpr double inset = 8;
inline constexpr double columnGap = 18;
inline constexpr double minimumColumnWidth = 24;
inline constexpr double measuringSlack = 2;
inline constexpr double rowSpacing = 4;
inline constexpr double ruleRow = 1;
inline constexpr double widthLimitFloor = 120;

// One source line of a table.
struct Row {
    TextRange line;           // without its line ending
    QList<qsizetype> pipes;   // separating pipes: not escaped, not inside a code span
    QList<TextRange> cells;   // trimmed of spaces and tabs; an empty cell is empty at its trimmed start
    bool hasLeadingPipe = false;
    bool hasTrailingPipe = false;

    bool operator==(const Row &) const = default;
};

// The width of a text set in a font, in points.
using TextMeasurer = std::function<double(const QString &text, const QFont &font)>;
double measure(const QString &text, const QFont &font);

Row row(TextRange line, QStringView source);

// A cell's text as the writer sees it: link, wiki-link, emphasis, code, underline and escape
// markup removed.
QString visibleText(const QString &text);

// Lays out the table over `range` (its source range). Answers false, writing nothing, for fewer
// than two lines, fewer than one column, a header or body row with more cells than columns, or a
// table wider than a width limit above the floor. `measurer` defaults to measure().
bool apply(TextRange range, int columns, AttributeStore &storage, const QString &source, const QFont &bodyFont,
           const QColor &rule, const QColor &lines, std::optional<double> widthLimit,
           const TextMeasurer &measurer = {});

// Fits a grid that apply laid over `range` to its cells as they are drawn, once their inline
// styling (bold, italic, code, hidden marks) is in: each cell is measured by its characters that
// are not hidden, each run in the font stored on it, and the pads and dividers move to match.
void fit(TextRange range, int columns, AttributeStore &storage, const QString &source, const QFont &bodyFont,
         const QColor &lines, const TextMeasurer &measurer = {});

} // namespace TableGrid
