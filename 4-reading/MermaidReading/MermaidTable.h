#pragma once

#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidStyle.h"

#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

// The compartment box of a class or an entity: an optional small stereotype line, the bold name,
// then sections of rows of cells, each section under a rule. The layout sizes a node that carries
// one with size() and draws it with draw().
struct MermaidTable {
    using Row = QStringList;
    using Section = QList<Row>;

    QString title;
    std::optional<QString> annotation;
    QList<Section> sections;
    QSet<int> secondaryColumns;   // cells in these column positions are drawn in the secondary colour
    bool keepsEmptySections = false; // an empty section still shows as a thin compartment

    // The sections that are drawn: all of them, or those with rows unless keepsEmptySections.
    QList<Section> visibleSections() const;
    // The box size for the style's font size.
    QSizeF size(const MermaidStyle &style) const;
    // Appends the box's labels and its one box (with a divider at the top of every compartment).
    void draw(const QRectF &rect, const MermaidStyle &style, MermaidScene &scene) const;

    friend bool operator==(const MermaidTable &, const MermaidTable &) = default;

private:
    double headerHeight(const MermaidStyle &style) const;
};
