#pragma once

#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidStyle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

// Mind maps: an outline of indented lines drawn as a two-sided horizontal tree, the root in the
// middle, each first-level branch in one series colour, parents joined to children by elbows.
namespace MermaidMindmap {

struct Node {
    QString text; // cleaned
    MermaidScene::Shape shape = MermaidScene::Shape::rounded;
    QList<int> children;       // in reading order
    std::optional<int> parent; // none only for the root

    friend bool operator==(const Node &, const Node &) = default;
};

inline constexpr qsizetype maxNodes = 1000;
inline constexpr int maxDepth = 60; // levels below the root

// The outline of the normalised lines (keyword line first), node 0 the root; none when empty.
std::optional<QList<Node>> parse(const QStringList &lines);

// A node's text and shape from its trimmed line: "id((text))" is a circle, "id))text((" a
// stadium, "id{{text}}" and "id)text(" hexagons, "id(text)" rounded, "id[text]" a rectangle,
// anything else rounded with the whole text.
std::pair<QString, MermaidScene::Shape> label(QStringView text);

// The scene, or none when the outline has no node. Only style.fontSize is read.
std::optional<MermaidScene> scene(const QStringList &lines, const MermaidStyle &style);

} // namespace MermaidMindmap
