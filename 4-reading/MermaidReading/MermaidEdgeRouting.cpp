/*
 * Turns laid-out edges into scene lines in three passes. The first counts the edges between each
 * pair of nodes and finds the spacing their labels need; the second builds a line from an edge's
 * chain, fans it out, cuts its ends at the node outlines and adds the end labels; the third draws
 * self-loops. The clip function at the end, which belongs to the layout namespace, does the
 * cutting.
 */
#include "MermaidReading/MermaidEdgeRouting.h"

#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidLayout.h"
#include "MermaidReading/MermaidText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace MermaidEdgeRouting {

namespace {

using PairKey = std::pair<QString, QString>;

// A → B and B → A share one key.
PairKey pairKey(const QString &a, const QString &b)
{
    return a <= b ? PairKey{a, b} : PairKey{b, a};
}

// The least gap between neighbouring parallel edges; a label can widen it.
constexpr double defaultSpacing = 30;

// Places a label 24 units along the line from p0 towards p1, then off to one side by half its own
// size plus a small gap. For a line running right the origin is 24 across and 2 below p0.
MermaidScene::Label endLabel(const QString &text, QPointF p0, QPointF p1, const MermaidFont &font)
{
    const QPointF d = p1 - p0;
    // The floor avoids a division by zero when both points coincide.
    const double length = std::max(std::hypot(d.x(), d.y()), 0.001);
    const QPointF u = d / length;
    const QSizeF size = MermaidText::size(text, font);
    const double w = size.width();
    const double h = size.height();
    MermaidScene::Label label;
    label.text = text;
    label.origin = {p0.x() + 24 * u.x() - u.y() * (w / 2 + 6), p0.y() + 24 * u.y() + u.x() * (h / 2 + 2) - h / 2};
    label.secondary = true;
    label.small = true;
    return label;
}

} // namespace

void route(const MermaidGraph &graph, const Tables &tables, double fontSize, MermaidScene &scene)
{
    const MermaidFont regular = MermaidFont::regular(fontSize);
    const MermaidFont small = MermaidFont::regular(std::max(fontSize - 2, 9.0));
    const QList<MermaidGraph::Edge> &edges = graph.edges;

    // Parallel edges between the same two nodes, and the room their labels need.
    QHash<PairKey, qsizetype> counts;
    // The widest need in a group sets the gap for all its edges.
    QHash<PairKey, double> spacings;
    QList<qsizetype> parallelIndex(edges.size(), 0);
    for (qsizetype e = 0; e < edges.size(); ++e) {
        const MermaidGraph::Edge &edge = edges[e];
        if (edge.invisible || edge.from == edge.to)
            continue;
        const PairKey key = pairKey(edge.from, edge.to);
        qsizetype &count = counts[key];
        // The index is taken before the count grows, so the first edge of a pair gets 0.
        parallelIndex[e] = count++;
        double candidate = defaultSpacing;
        if (edge.label && !edge.label->isEmpty()) {
            const QSizeF size = MermaidText::size(*edge.label, regular);
            // Edges fan out across the flow: vertically in a horizontal layout, where label height
            // matters, otherwise sideways, where width does.
            candidate = (tables.horizontal ? size.height() : size.width()) + 14;
        }
        spacings[key] = std::max(spacings.value(key, defaultSpacing), candidate);
    }

    for (qsizetype e = 0; e < edges.size(); ++e) {
        const MermaidGraph::Edge &edge = edges[e];
        if (edge.invisible)
            continue;
        const auto from = tables.nodeLookup.constFind(edge.from);
        const auto to = tables.nodeLookup.constFind(edge.to);
        if (from == tables.nodeLookup.constEnd() || to == tables.nodeLookup.constEnd() || *from == *to)
            continue;
        QList<qsizetype> chain = tables.chains.value(e);
        if (chain.size() < 2)
            continue;
        // After this the points run from edge.from to edge.to, so start and end marks and labels
        // land on the right nodes.
        if (tables.reversed.contains(e))
            std::reverse(chain.begin(), chain.end());
        QList<QPointF> points;
        points.reserve(chain.size() + 1);
        for (const qsizetype item : chain)
            points.append(tables.positions[item]);

        const PairKey key = pairKey(edge.from, edge.to);
        if (const qsizetype count = counts.value(key); count >= 2) {
            // Centres the fan on the original path: three edges at spacing 30 get offsets -30, 0
            // and 30, two get -15 and 15.
            const double offset = (double(parallelIndex[e]) - double(count - 1) / 2) * spacings.value(key);
            // A direct edge has no inner point to shift, so it gets a midpoint; the end points
            // stay put.
            if (points.size() == 2)
                points.insert(1, (points[0] + points[1]) / 2);
            for (qsizetype i = 1; i + 1 < points.size(); ++i) {
                if (tables.horizontal)
                    points[i].ry() += offset;
                else
                    points[i].rx() += offset;
            }
        }

        const MermaidGraph::Node &start = graph.nodes[*from];
        const MermaidGraph::Node &end = graph.nodes[*to];
        // Clipping follows the fan, so each end is cut in the direction of its shifted neighbour.
        // Node indexes serve both the graph's nodes and the frames.
        points.first() = MermaidLayout::clip(tables.frames[*from], start.shape, start.isDot, points[1]);
        points.last() = MermaidLayout::clip(tables.frames[*to], end.shape, end.isDot, points[points.size() - 2]);

        MermaidScene::Line line;
        line.points = points;
        line.dashed = edge.dashed;
        line.thick = edge.thick;
        line.arrowAtEnd = edge.arrowAtEnd;
        line.arrowAtStart = edge.arrowAtStart;
        line.endMark = edge.endMark;
        line.startMark = edge.startMark;
        line.label = edge.label;
        scene.lines.append(line);

        // The points are already clipped here, so the label's distance is measured from the
        // outline, not the node's centre.
        if (edge.startLabel && !edge.startLabel->isEmpty())
            scene.labels.append(endLabel(*edge.startLabel, points[0], points[1], small));
        if (edge.endLabel && !edge.endLabel->isEmpty())
            scene.labels.append(endLabel(*edge.endLabel, points.last(), points[points.size() - 2], small));
    }

    for (const qsizetype e : tables.selfLoops) {
        const MermaidGraph::Edge &edge = edges[e];
        if (edge.invisible)
            continue;
        const QRectF r = tables.frames[tables.nodeLookup.value(edge.from)];
        const double midY = r.center().y();
        MermaidScene::Line line;
        // Leaves the right side 6 above the middle, swings out by 22 and returns 6 below it.
        line.points = {{r.right(), midY - 6}, {r.right() + 22, midY - 14}, {r.right() + 22, midY + 14},
                       {r.right(), midY + 6}};
        line.dashed = edge.dashed;
        line.thick = edge.thick;
        line.label = edge.label;
        scene.lines.append(line);
        // Keeps 46 units right of the node, 24 of them beyond the loop.
        scene.size.setWidth(std::max(scene.size.width(), r.right() + 30 + 16));
    }
}

} // namespace MermaidEdgeRouting

namespace MermaidLayout {

// Follows the ray from the frame's centre to the given point and returns where it crosses the
// outline, as centre plus t times the direction.
QPointF clip(const QRectF &frame, MermaidScene::Shape shape, bool isDot, QPointF toward)
{
    const QPointF c = frame.center();
    const QPointF d = toward - c;
    const double rx = frame.width() / 2;
    const double ry = frame.height() / 2;
    // Without a direction there is no crossing, and the divisions below would be by zero.
    if (d.x() == 0 && d.y() == 0)
        return c;
    double t = 0;
    if (isDot || shape == MermaidScene::Shape::circle) {
        t = 1 / std::sqrt(d.x() * d.x() / (rx * rx) + d.y() * d.y() / (ry * ry));
    } else if (shape == MermaidScene::Shape::diamond) {
        // On a diamond the two distances, as shares of the half sizes, add up to 1. With half
        // sizes 50 and 20 and direction (100, 20), t is 1 / (1 + 2).
        t = 1 / (std::abs(d.y()) / ry + std::abs(d.x()) / rx);
    } else {
        // The nearer side wins: the same numbers give min(0.5, 1), so the ray leaves at (50, 10)
        // from the centre. Since one component is nonzero, t ends up finite.
        t = std::numeric_limits<double>::infinity();
        if (d.x() != 0)
            t = std::min(t, rx / std::abs(d.x()));
        if (d.y() != 0)
            t = std::min(t, ry / std::abs(d.y()));
    }
    return c + t * d;
}

} // namespace MermaidLayout
