#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Markdown/MarkdownTable.h"

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>
#include <iosfwd>
#include <optional>

// Editing rules for the pipe table under the caret: Tab, Shift-Tab and Return between cells,
// re-aligning, and moving the caret's row or column. Every rule answers the whole new text with
// the landing cell's text selected, or none when the caret is not in a table.
//
// Table coordinates: row 0 is the header (the delimiter line counts as the header), body row r
// (from 1) is `rows[r - 1]`; columns count cells from 0.
namespace MarkdownTableEditing {

enum class Move {
    nextCell,     // Tab
    previousCell, // Shift-Tab
    nextRow,      // Return
};

class Reorder
{
public:
    enum Value : quint8 { moveRowUp, moveRowDown, moveColumnLeft, moveColumnRight };

    constexpr Reorder(Value value = moveRowUp) : m_value(value) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    static QList<Reorder> allCases();
    static std::optional<Reorder> fromRaw(QStringView raw);
    QString rawValue() const;

private:
    Value m_value;
};

inline size_t qHash(Reorder reorder, size_t seed = 0) { return ::qHash(int(reorder.value()), seed); }
void PrintTo(Reorder reorder, std::ostream *os);

struct Result {
    QString text;        // the whole new document text
    TextRange selection; // in `text`

    bool operator==(const Result &) const = default;
};
void PrintTo(const Result &result, std::ostream *os);

struct Cell {
    qsizetype row = 0;
    qsizetype column = 0;

    bool operator==(const Cell &) const = default;
};

// Given the table (changed in place) and the caret's row and column.
using Change = std::function<void(MarkdownTable &table, qsizetype row, qsizetype column)>;
// From the caret's cell to the cell to select afterwards.
using Landing = std::function<Cell(Cell caret)>;

std::optional<Result> apply(Move move, const QString &text, TextRange selection);

// Re-aligns the table and selects the caret's cell.
std::optional<Result> format(const QString &text, TextRange selection);

// The moves possible at the caret; an empty set inside a table, none outside one.
std::optional<QSet<Reorder>> availableReorders(const QString &text, TextRange selection);
std::optional<Result> reorder(Reorder reorder, const QString &text, TextRange selection);

// Runs `change` on the caret's table and selects the landing cell (clamped into the changed
// table) in the rewritten text.
std::optional<Result> edit(const QString &text, TextRange selection, const Landing &landing, const Change &change);
// The same, landing on the caret's own cell.
std::optional<Result> edit(const QString &text, TextRange selection, const Change &change);

// The column of a caret `caretOffset` units into one table line.
qsizetype cellIndex(QStringView line, qsizetype caretOffset, qsizetype columnCount);

} // namespace MarkdownTableEditing
