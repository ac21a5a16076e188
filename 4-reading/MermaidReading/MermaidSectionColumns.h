#pragma once

#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidStatements.h"
#include "MermaidReading/MermaidStyle.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What journeys and timelines share: statements under a "title" and "section"s, drawn as equal
// columns left to right below the title, with a band over each run of columns in one section.
namespace MermaidSectionColumns {

// Each statement after the keyword line in order: a "title" one sets `title`, a "section" one
// opens a section, every other goes to `statement`.
void read(const QStringList &lines, std::optional<QString> &title, QStringList &sections,
          const std::function<void(const MermaidStatements::Statement &)> &statement);

// The section a column read now falls in: the last one opened; none before the first.
std::optional<qsizetype> current(const QStringList &sections);

// Column texts wrapped to one width, with their sizes and the widest and tallest of them.
struct Wrapped {
    QStringList texts;
    QList<QSizeF> sizes;
    double widest = 0;
    double tallest = 0;
};
Wrapped wrapped(const QStringList &texts, const MermaidFont &font, double width);

// A scene being drawn: its faces, and the title (when it has text) at the top left.
struct Page {
    MermaidFont regular;
    MermaidFont semibold;
    double lineH = 0;
    MermaidScene scene;
    double y = 16; // where the columns start: below the title

    Page(const MermaidStyle &style, const std::optional<QString> &title);

    // A band at `y` over each run of neighbouring columns in one section (`columnSections`, a
    // column's section; `x`, a column's left), then `y` moved below the bands and `gap`. Nothing
    // without sections.
    void addSectionBands(const QStringList &sections, const QList<std::optional<qsizetype>> &columnSections,
                         const std::function<double(qsizetype)> &x, double columnWidth, double gap);

    // The scene sized to its contents.
    MermaidScene fitted() &&;
};

} // namespace MermaidSectionColumns
