#pragma once

#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidGraph.h"
#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidStyle.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The layered layout of flowcharts, state, class and entity-relationship diagrams, and the final
// fitting every laid-out scene shares. Pure functions: the same graph and font size always give
// the same scene.
namespace MermaidLayout {

// Rank-spanning edges are cut into one-rank pieces through dummy items; a graph that needs more
// than this many gets no scene.
inline constexpr qsizetype maxDummies = 100'000;

// The scene of the graph: nodes sized from their labels (or tables), ranked by longest path after
// cycles are broken, ordered by eight barycentre sweeps, placed by packing, grouped (a group box
// holds its members and inner groups and keeps clear of everything else), with the edges
// routed along their dummy chains and a 16-point margin around everything. None only when the
// graph is over MermaidGraph's limits or needs more than maxDummies dummies. Only style.fontSize
// is read.
std::optional<MermaidScene> scene(const MermaidGraph &graph, const MermaidStyle &style);

// The box size of a plain node (a dot, or a shape around its label) in the regular font.
QSizeF nodeSize(const MermaidGraph::Node &node, const MermaidFont &font);

// Centres as close to the desired ones as neighbours allow, keeping every neighbour pair at
// least half their extents plus `gap` apart and never changing their order: the mean of a left-
// and a right-packed placement, packed from the left once more.
QList<double> pack(const QList<double> &desired, const QList<double> &extents, double gap);

// Where the straight line from the frame's centre toward `toward` leaves the node's outline
// (an ellipse for dots and circles, a rhombus for diamonds, the frame otherwise).
QPointF clip(const QRectF &frame, MermaidScene::Shape shape, bool isDot, QPointF toward);

// Moves the content so that it keeps a 16-point margin at the top and left (never moving it
// up or left, and never moving wedges) and grows the size to the content plus 16 on the right
// and bottom; the size never shrinks. Line labels and free labels count with their measured
// text in `font` (bold labels in its semibold face). A scene without content is unchanged.
MermaidScene fitted(MermaidScene scene, const MermaidFont &font);

} // namespace MermaidLayout
