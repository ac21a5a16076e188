#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <iosfwd>
#include <optional>

// Moves one list item of a document held as lines (split at "\n", a line may end in "\r") a
// level deeper or shallower, adapting its marker to the level it lands on. Indentation widths are
// counted in characters: a tab counts one, it is not widened to a tab stop.
namespace ListIndentation {

struct Marker {
    QString indent; // the spaces and tabs before the marker
    QString text;   // the marker with the spaces or tabs after it: "- ", "12. ", "3)  "

    bool operator==(const Marker &) const = default;
};

enum class BackspaceOutcome {
    outdent,      // right after the marker of an indented item: move it one level out
    removeMarker, // right after the marker of an item at the margin: take the marker away
};

std::optional<Marker> marker(QStringView line);
std::optional<QString> markerRemoved(QStringView line);

// The lines with that line's item one level deeper; none when it has no item above it to hang
// under, or already sits at or beyond that item's content column.
std::optional<QList<QString>> indented(const QList<QString> &lines, qsizetype line);
// The lines with that line's item one level shallower; none when it is not an indented item.
std::optional<QList<QString>> outdented(const QList<QString> &lines, qsizetype line);

std::optional<BackspaceOutcome> backspace(const QList<QString> &lines, qsizetype line, qsizetype column);

// The marker of the nearest item above the line (not above `earliestLine`) indented no deeper
// than it; none for an index outside the lines.
std::optional<Marker> parent(qsizetype index, const QList<QString> &lines, qsizetype earliestLine = 0);

// The marker text a line takes when it moves under `parent`.
QString adopted(const QString &marker, const std::optional<Marker> &parent);

void PrintTo(const Marker &marker, std::ostream *os);

} // namespace ListIndentation
