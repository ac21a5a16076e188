#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <iosfwd>
#include <optional>

// One GitHub-style pipe table as text. Cell texts keep their Markdown (escaped
// pipes included), so reading and writing a table changes only spacing and the
// delimiter row.
struct MarkdownTable {
    // Not MarkdownNode::TableAlignment: this one is the table model's own.
    enum class Alignment : quint8 { none, left, centre, right };

    QStringList header;             // trimmed cells
    QList<Alignment> alignments;    // one per column
    QList<QStringList> rows;        // body rows, each header.size() cells

    qsizetype columnCount() const { return header.size(); }

    // Header line, delimiter line, body lines; none when the second line is no delimiter row.
    static std::optional<MarkdownTable> parse(const QStringList &lines);
    static QStringList splitCells(QStringView line);
    static bool isDelimiterRow(QStringView line);
    static bool isTableRow(QStringView line);
    static QString withoutCarriageReturn(QStringView line);
    // Columns a cell text takes: 2 for a wide (CJK, emoji) character, 1 otherwise.
    static qsizetype displayWidth(QStringView text);

    // Aligned lines padded to each column's widest cell (at least 3).
    QStringList rendered() const;

    void insertRow(qsizetype index);
    void deleteRow(qsizetype index);
    void moveRow(qsizetype from, qsizetype to);
    void insertColumn(qsizetype index);
    void deleteColumn(qsizetype index);
    void moveColumn(qsizetype from, qsizetype to);
    void setAlignment(Alignment alignment, qsizetype column);

    bool operator==(const MarkdownTable &) const = default;
};

namespace MarkdownTableBlock {

// Half-open range of line indexes.
struct LineRange {
    qsizetype lowerBound = 0; // first line
    qsizetype upperBound = 0; // one past the last line
    bool operator==(const LineRange &) const = default;
};

// The lines of the table that holds `line`, or none (also inside fenced code).
std::optional<LineRange> range(qsizetype line, const QStringList &lines);

void PrintTo(const LineRange &range, std::ostream *os);

} // namespace MarkdownTableBlock

void PrintTo(MarkdownTable::Alignment alignment, std::ostream *os);
void PrintTo(const MarkdownTable &table, std::ostream *os);
