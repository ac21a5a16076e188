#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>

// The grid drawn around one source line of a table (the value of varneTableRow). Positions are
// points from the row's left edge.
struct TableRowGeometry {
    QList<double> dividers; // the vertical lines between columns, one fewer than the columns
    double width = 0;       // the whole table's width
    bool isFirst = false;   // the header row: the table's top edge
    bool isLast = false;    // the last body row, or the header of a table without body rows
    bool isHeader = false;
    QColor colour;          // the table's lines

    TableRowGeometry() = default; // for QVariant only
    TableRowGeometry(QList<double> dividers, double width, bool isFirst, bool isLast, bool isHeader, QColor colour)
        : dividers(std::move(dividers)), width(width), isFirst(isFirst), isLast(isLast), isHeader(isHeader),
          colour(colour)
    {
    }

    bool operator==(const TableRowGeometry &) const = default;
};
Q_DECLARE_METATYPE(TableRowGeometry)
