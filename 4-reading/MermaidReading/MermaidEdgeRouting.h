#pragma once

#include "MermaidReading/MermaidGraph.h"
#include "MermaidReading/MermaidScene.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>

// The last stage of the layered layout: every drawable edge becomes one line along its chain of
// items, parallel edges fan apart, ends are cut back to the node outlines, end labels are placed
// and self-loops drawn as a loop on the right of their node.
namespace MermaidEdgeRouting {

// What the layout hands over, in scene coordinates (already shifted).
struct Tables {
    bool horizontal = false;
    QHash<QString, qsizetype> nodeLookup; // node id to node index, the later of two equal ids
    QList<QRectF> frames;                 // per node
    QList<QPointF> positions;             // per item: nodes first, then dummies
    QList<QList<qsizetype>> chains;       // per edge: item indexes from one end to the other
    QSet<qsizetype> reversed;             // edges whose chain runs from `to` to `from`
    QList<qsizetype> selfLoops;           // edge indexes, in edge order
};

// Appends the lines and end labels; self-loops may widen the scene.
void route(const MermaidGraph &graph, const Tables &tables, double fontSize, MermaidScene &scene);

} // namespace MermaidEdgeRouting
