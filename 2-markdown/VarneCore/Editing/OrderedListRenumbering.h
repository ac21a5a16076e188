#pragma once

#include <QChar>
#include <QList>
#include <QString>

#include <optional>

// Renumbers the run of numbered items around an edited line of a document held as lines (split
// at "\n"), but only a run that counted up by one before the edit.
namespace OrderedListRenumbering {

struct Item {
    qsizetype line = 0; // index in the lines
    QString indent;     // spaces and tabs before the number
    qint64 number = 0;
    QChar delimiter;    // "." or ")"
    QString rest;       // after the marker and the blanks that follow it

    bool operator==(const Item &) const = default;
};

// The lines with the run around `line` renumbered from its first number; none when nothing
// changed, when the items other than `editedLine` were not in sequence, or when a number would
// not fit in 64 bits.
std::optional<QList<QString>> renumbered(const QList<QString> &lines, qsizetype line, std::optional<qsizetype> editedLine);

std::optional<Item> item(qsizetype index, const QList<QString> &lines);

// The item's line with `number` as its number.
QString line(const Item &item, qint64 number);

// The numbered items at the line's level, in line order; empty when the line is no numbered item.
QList<Item> run(qsizetype index, const QList<QString> &lines);

} // namespace OrderedListRenumbering
