/*
 * Lays a graph out in layers and turns it into a drawable scene. `scene` sizes the nodes, turns
 * round links that close cycles, ranks the nodes, fills long links with dummy items, orders each
 * layer, and then assigns coordinates on a rank axis and a cross axis. Only after that are these
 * mapped to x and y. One index space serves items, layers, neighbour lists and routing tables,
 * with nodes first, so a node's index is valid in all of them. Edge routing gets the finished
 * positions, and `fitted` then adjusts the scene to what was added.
 */
#include "MermaidReading/MermaidLayout.h"

#include "MermaidReading/MermaidEdgeRouting.h"
#include "MermaidReading/MermaidText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace MermaidLayout {

namespace {

constexpr double margin = 16;

// Starts inside out, with infinite limits, so that the first point sets all four. If nothing is
// added, minX stays infinite, which callers test before using the numbers.
struct Bounds {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    void add(QPointF p)
    {
        minX = std::min(minX, p.x());
        minY = std::min(minY, p.y());
        maxX = std::max(maxX, p.x());
        maxY = std::max(maxY, p.y());
    }
    void add(const QRectF &r)
    {
        add(r.topLeft());
        add(r.bottomRight());
    }
};

// One node or one dummy. Items 0 to n - 1 are the graph's nodes in node order; dummies follow in
// the order they are made.
struct Item {
    QSizeF size;
    bool isNode = false;
    // Layer number, counted from 0 along the direction of the oriented links.
    int rank = 0;
    // Index within the item's layer; valid only while `renumber` follows each reordering.
    qsizetype order = 0;
    // Centre along the rank axis, before up and left are turned over.
    double rankCoordinate = 0;
    double crossCoordinate = 0;
};

// An edge between two different, known nodes. `from` and `to` keep the direction as written, while
// the oriented pair follows `reversed` and gives the acyclic direction that ranking and chains
// rely on. `edge` is the index in the graph's edge list.
struct Link {
    qsizetype from = 0;
    qsizetype to = 0;
    qsizetype edge = 0;
    bool reversed = false;

    qsizetype orientedFrom() const { return reversed ? to : from; }
    qsizetype orientedTo() const { return reversed ? from : to; }
};

// Marks every link that closes a cycle, by one depth-first pass: roots in node order, links in
// link order. An explicit stack keeps long chains off the call stack.
void breakCycles(qsizetype nodeCount, std::vector<Link> &links)
{
    std::vector<std::vector<qsizetype>> outgoing(static_cast<size_t>(nodeCount));
    for (size_t l = 0; l < links.size(); ++l)
        outgoing[size_t(links[l].from)].push_back(qsizetype(l));
    // `onPath` marks nodes still on the stack, the ancestors of the current one; `finished` nodes
    // have had their links followed to the end.
    enum : char { unvisited, onPath, finished };
    std::vector<char> state(static_cast<size_t>(nodeCount), unvisited);
    struct Visit {
        qsizetype node;
        size_t next;
    };
    std::vector<Visit> stack;
    for (qsizetype root = 0; root < nodeCount; ++root) {
        if (state[size_t(root)] != unvisited)
            continue;
        state[size_t(root)] = onPath;
        stack.push_back({root, 0});
        while (!stack.empty()) {
            // Copied, because a push below may move the stack's storage.
            const qsizetype node = stack.back().node;
            const std::vector<qsizetype> &out = outgoing[size_t(node)];
            if (stack.back().next == out.size()) {
                state[size_t(node)] = finished;
                stack.pop_back();
                continue;
            }
            const qsizetype l = out[stack.back().next++];
            const qsizetype target = links[size_t(l)].to;
            if (state[size_t(target)] == unvisited) {
                state[size_t(target)] = onPath;
                stack.push_back({target, 0});
            } else if (state[size_t(target)] == onPath) {
                // The target is an ancestor, so this link closes a cycle. In A to B, B to C, C to
                // A, only the last is reversed and then counts as A to C. A link to a finished
                // node closes none and is left as it is.
                links[size_t(l)].reversed = true;
            }
        }
    }
}

// Longest-path ranks over the oriented links: sources are rank 0.
void assignRanks(std::vector<Item> &items, const std::vector<Link> &links)
{
    // An item is queued once its last incoming link has been handled, so its rank is final before
    // it is passed on. This needs links without cycles: items on a cycle would never be queued.
    std::vector<std::vector<qsizetype>> outgoing(items.size());
    std::vector<qsizetype> incoming(items.size(), 0);
    for (size_t l = 0; l < links.size(); ++l) {
        outgoing[size_t(links[l].orientedFrom())].push_back(qsizetype(l));
        ++incoming[size_t(links[l].orientedTo())];
    }
    std::vector<qsizetype> queue;
    queue.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (incoming[i] == 0)
            queue.push_back(qsizetype(i));
    }
    // Runs by index because the queue grows inside the loop.
    for (size_t k = 0; k < queue.size(); ++k) {
        const qsizetype item = queue[k];
        for (const qsizetype l : outgoing[size_t(item)]) {
            const qsizetype target = links[size_t(l)].orientedTo();
            // With A to B, B to C and A to C, C is offered 1 from A and 2 from B and ends at rank
            // 2, below both.
            items[size_t(target)].rank = std::max(items[size_t(target)].rank, items[size_t(item)].rank + 1);
            if (--incoming[size_t(target)] == 0)
                queue.push_back(target);
        }
    }
}

// Averages the neighbours' cross coordinates, or their places in the layer when `cross` is false.
// The list must not be empty: 0 / 0 would give NaN, which has no place in a sort.
double meanOf(const std::vector<qsizetype> &neighbours, const std::vector<Item> &items, bool cross)
{
    double sum = 0;
    for (const qsizetype n : neighbours)
        sum += cross ? items[size_t(n)].crossCoordinate : double(items[size_t(n)].order);
    return sum / double(neighbours.size());
}

void renumber(std::vector<qsizetype> &layer, std::vector<Item> &items)
{
    for (size_t k = 0; k < layer.size(); ++k)
        items[size_t(layer[k])].order = qsizetype(k);
}

} // namespace

// Adds room around the measured label, depending on the shape, with a minimum for most shapes. A
// dot has a fixed size and its label is not measured.
QSizeF nodeSize(const MermaidGraph::Node &node, const MermaidFont &font)
{
    if (node.isDot)
        return {14, 14};
    const QSizeF text = MermaidText::size(node.label, font);
    const double w = text.width();
    const double h = text.height();
    switch (node.shape) {
    case MermaidScene::Shape::stadium:
        return {std::max(60.0, w + h + 20), h + 16};
    case MermaidScene::Shape::circle: {
        const double side = std::max(w, h) + 24;
        return {side, side};
    }
    case MermaidScene::Shape::diamond: {
        // A label of 40 by 20 gives a width of 88 and a height of max(54.56, 48) = 54.56.
        const double width = std::max(56.0, w + h + 28);
        return {width, std::max(0.62 * width, h + 28)};
    }
    case MermaidScene::Shape::hexagon:
        return {std::max(70.0, w + h + 34), h + 18};
    case MermaidScene::Shape::rectangle:
    case MermaidScene::Shape::rounded:
    case MermaidScene::Shape::cylinder:
    case MermaidScene::Shape::subroutine:
        // Shapes without a rule of their own share the size after the switch.
        break;
    }
    return {std::max(56.0, w + 26), std::max(36.0, h + 18)};
}

// Moves centres apart until neighbours of the given extents have at least `gap` between them,
// keeping their order. One pass pushes only to the right, one only to the left, and their mean
// spreads the shift to both sides. With centres 0 and 0, extents 20 and gap 10, the passes give 0,
// 30 and -30, 0, so the result is -15, 15. `extents` needs an entry for each centre.
QList<double> pack(const QList<double> &desired, const QList<double> &extents, double gap)
{
    const qsizetype n = desired.size();
    if (n < 2)
        return desired;
    const auto distance = [&](qsizetype i) { return extents[i] / 2 + gap + extents[i + 1] / 2; };
    const auto packLeft = [&](QList<double> &values) {
        for (qsizetype i = 0; i + 1 < n; ++i)
            values[i + 1] = std::max(values[i + 1], values[i] + distance(i));
    };
    QList<double> left = desired;
    packLeft(left);
    QList<double> right = desired;
    for (qsizetype i = n - 2; i >= 0; --i)
        right[i] = std::min(right[i], right[i + 1] - distance(i));
    QList<double> result(n);
    for (qsizetype i = 0; i < n; ++i)
        result[i] = (left[i] + right[i]) / 2;
    // The mean of two spaced rows is itself spaced, so this can only correct rounding.
    packLeft(result);
    return result;
}

// Gives no scene when the graph exceeds its limits or its long links need more than `maxDummies`
// dummies.
std::optional<MermaidScene> scene(const MermaidGraph &graph, const MermaidStyle &style)
{
    if (!graph.isWithinLimits())
        return std::nullopt;
    const MermaidFont regular = MermaidFont::regular(style.fontSize);
    const MermaidFont semibold = MermaidFont::bold(style.fontSize);
    // `horizontal` chooses which axis the ranks follow and `mirrored` flips that axis: right is
    // only horizontal, up is only mirrored, left is both.
    const bool horizontal =
        graph.direction == MermaidGraph::Direction::right || graph.direction == MermaidGraph::Direction::left;
    const bool mirrored =
        graph.direction == MermaidGraph::Direction::up || graph.direction == MermaidGraph::Direction::left;
    const qsizetype nodeCount = graph.nodes.size();

    // Node sizes.
    std::vector<Item> items(static_cast<size_t>(nodeCount));
    for (qsizetype i = 0; i < nodeCount; ++i) {
        const MermaidGraph::Node &node = graph.nodes[i];
        // A table measures itself here and later draws itself into a frame of exactly this size.
        items[size_t(i)].size = node.table ? node.table->size(style) : nodeSize(node, regular);
        items[size_t(i)].isNode = true;
    }

    // Links; self-loops are only drawn.
    MermaidEdgeRouting::Tables tables;
    tables.horizontal = horizontal;
    for (qsizetype i = 0; i < nodeCount; ++i)
        tables.nodeLookup.insert(graph.nodes[i].id, i);
    std::vector<Link> links;
    for (qsizetype e = 0; e < graph.edges.size(); ++e) {
        const auto from = tables.nodeLookup.constFind(graph.edges[e].from);
        const auto to = tables.nodeLookup.constFind(graph.edges[e].to);
        if (from == tables.nodeLookup.constEnd() || to == tables.nodeLookup.constEnd())
            continue;
        // Ranking would demand that such a node lie below itself, so the edge never becomes a
        // link.
        if (*from == *to)
            tables.selfLoops.append(e);
        else
            links.push_back({*from, *to, e, false});
    }

    // Must come before ranking, which cannot finish items on a cycle.
    breakCycles(nodeCount, links);
    assignRanks(items, links);

    // Dummy chains: every segment spans one rank. Long spans are what an untrusted text can
    // multiply, so they are counted before any is made.
    qsizetype dummyCount = 0;
    // A link from rank 0 to rank 3 needs two dummies. Oriented links always lead to a higher rank,
    // so no term is negative.
    for (const Link &link : links)
        dummyCount += items[size_t(link.orientedTo())].rank - items[size_t(link.orientedFrom())].rank - 1;
    if (dummyCount > maxDummies)
        return std::nullopt;
    const size_t itemCount = size_t(nodeCount + dummyCount);
    items.reserve(itemCount);
    // Sized for the dummies as well, before they exist, so `segment` can index them as soon as
    // they are made.
    std::vector<std::vector<qsizetype>> successors(itemCount);
    std::vector<std::vector<qsizetype>> predecessors(itemCount);
    const auto segment = [&](qsizetype from, qsizetype to) {
        successors[size_t(from)].push_back(to);
        predecessors[size_t(to)].push_back(from);
    };
    // One slot per edge. Self-loops and edges with an unknown end keep an empty chain.
    tables.chains.resize(graph.edges.size());
    for (const Link &link : links) {
        // The chain always runs from lower to higher rank; this set records the edges for which
        // that is against the written direction.
        if (link.reversed)
            tables.reversed.insert(link.edge);
        const qsizetype from = link.orientedFrom();
        const qsizetype to = link.orientedTo();
        QList<qsizetype> chain{from};
        const int fromRank = items[size_t(from)].rank;
        const int span = items[size_t(to)].rank - fromRank;
        // From rank 1 to rank 4 the span is 3, and dummies are made at ranks 2 and 3.
        for (int i = 1; i < span; ++i) {
            const qsizetype dummy = qsizetype(items.size());
            Item item;
            item.size = {6, 6};
            item.rank = fromRank + i;
            items.push_back(item);
            segment(chain.last(), dummy);
            chain.append(dummy);
        }
        segment(chain.last(), to);
        chain.append(to);
        tables.chains[link.edge] = chain;
    }

    // Layers.
    int highestRank = 0;
    for (const Item &item : items)
        highestRank = std::max(highestRank, item.rank);
    // At least one layer, which is empty when the graph has no nodes.
    const int layerCount = highestRank + 1;
    std::vector<std::vector<qsizetype>> layers(static_cast<size_t>(layerCount));
    // Layers start in item order, nodes before dummies; the sweeps below begin from this.
    for (size_t i = 0; i < items.size(); ++i)
        layers[size_t(items[i].rank)].push_back(qsizetype(i));
    for (std::vector<qsizetype> &layer : layers)
        renumber(layer, items);

    // Ordering: eight barycentre sweeps, down on even and up on odd ones; ties keep their order.
    std::vector<double> keys(items.size(), 0);
    for (int sweep = 0; sweep < 8; ++sweep) {
        const bool down = sweep % 2 == 0;
        const auto &neighbours = down ? predecessors : successors;
        for (int step = 0; step < layerCount - 1; ++step) {
            // With three layers, a down sweep visits 1 then 2, and an up sweep 1 then 0. The layer
            // it starts from stays fixed as the reference.
            std::vector<qsizetype> &layer = layers[size_t(down ? step + 1 : layerCount - 2 - step)];
            for (const qsizetype item : layer) {
                const std::vector<qsizetype> &near = neighbours[size_t(item)];
                // An item without neighbours on that side uses its present place as its key, so it
                // competes with the others' means.
                keys[size_t(item)] = near.empty() ? double(items[size_t(item)].order) : meanOf(near, items, false);
            }
            std::stable_sort(layer.begin(), layer.end(),
                             [&](qsizetype a, qsizetype b) { return keys[size_t(a)] < keys[size_t(b)]; });
            // The next layer's means read these places, so they must be current before the sweep
            // moves on.
            renumber(layer, items);
        }
    }

    // Rank axis: layer by layer, each as thick as its thickest item.
    const auto rankExtent = [&](const Item &item) { return horizontal ? item.size.width() : item.size.height(); };
    const auto crossExtent = [&](const Item &item) { return horizontal ? item.size.height() : item.size.width(); };
    double rankGap = horizontal ? 56 : 46;
    const bool anyLabel = std::any_of(graph.edges.cbegin(), graph.edges.cend(), [](const MermaidGraph::Edge &edge) {
        return edge.label && !edge.label->isEmpty();
    });
    // One labelled edge widens the gap between all layers, not just where it runs.
    if (anyLabel)
        rankGap += horizontal ? 40 : MermaidText::lineHeight(regular) + 6;
    double cursor = 0;
    for (const std::vector<qsizetype> &layer : layers) {
        double thickness = 0;
        for (const qsizetype item : layer)
            thickness = std::max(thickness, rankExtent(items[size_t(item)]));
        for (const qsizetype item : layer)
            items[size_t(item)].rankCoordinate = cursor + thickness / 2;
        // Layers 40 and 60 thick with a gap of 46 get centres 20 and 116. The cursor ends at 192,
        // one gap too far, which `total` takes off again.
        cursor += thickness + rankGap;
    }

    // Cross axis: side by side, then six packing passes toward the neighbours.
    const double nodeGap = horizontal ? 22 : 28;
    for (const std::vector<qsizetype> &layer : layers) {
        double u = 0;
        for (const qsizetype item : layer) {
            const double extent = crossExtent(items[size_t(item)]);
            // Extents 40 and 60 with a gap of 28 give centres 20 and 98.
            items[size_t(item)].crossCoordinate = u + extent / 2;
            u += extent + nodeGap;
        }
    }
    for (int pass = 0; pass < 6; ++pass) {
        const bool down = pass % 2 == 0;
        const auto &primary = down ? predecessors : successors;
        // Unlike the ordering sweeps, these passes include the first layer. Each layer sees the
        // coordinates just given to the one before it.
        for (int step = 0; step < layerCount; ++step) {
            const std::vector<qsizetype> &layer = layers[size_t(down ? step : layerCount - 1 - step)];
            if (layer.empty())
                continue;
            QList<double> desired;
            QList<double> extents;
            desired.reserve(qsizetype(layer.size()));
            extents.reserve(qsizetype(layer.size()));
            for (const qsizetype item : layer) {
                const std::vector<qsizetype> &near = primary[size_t(item)];
                const std::vector<qsizetype> &before = predecessors[size_t(item)];
                const std::vector<qsizetype> &after = successors[size_t(item)];
                double centre = items[size_t(item)].crossCoordinate;
                if (!near.empty()) {
                    centre = meanOf(near, items, true);
                } else if (!before.empty() || !after.empty()) {
                    // One of the two lists is `near` and therefore empty, so this is the mean of
                    // the opposite side. An item without any neighbours asks to stay where it is.
                    double sum = 0;
                    for (const qsizetype n : before)
                        sum += items[size_t(n)].crossCoordinate;
                    for (const qsizetype n : after)
                        sum += items[size_t(n)].crossCoordinate;
                    centre = sum / double(before.size() + after.size());
                }
                desired.append(centre);
                extents.append(crossExtent(items[size_t(item)]));
            }
            const QList<double> packed = pack(desired, extents, nodeGap);
            for (size_t k = 0; k < layer.size(); ++k)
                items[size_t(layer[k])].crossCoordinate = packed[qsizetype(k)];
        }
    }
    // Packing can push items below zero; this moves the lowest edge back to 0.
    if (!items.empty()) {
        double lead = std::numeric_limits<double>::infinity();
        for (const Item &item : items)
            lead = std::min(lead, item.crossCoordinate - crossExtent(item) / 2);
        for (Item &item : items)
            item.crossCoordinate -= lead;
    }

    // Direction: up and left turn the rank axis over.
    const double total = std::max(cursor - rankGap, 0.0);
    QList<QPointF> positions;
    positions.reserve(qsizetype(items.size()));
    for (const Item &item : items) {
        // With a total of 146, centres 20 and 116 become 126 and 30.
        const double along = mirrored ? total - item.rankCoordinate : item.rankCoordinate;
        positions.append(horizontal ? QPointF(along, item.crossCoordinate) : QPointF(item.crossCoordinate, along));
    }

    // Node frames and group boxes.
    QList<QRectF> frames;
    frames.reserve(nodeCount);
    for (qsizetype i = 0; i < nodeCount; ++i) {
        const QSizeF size = items[size_t(i)].size;
        // Positions are centres, frames start at the top left.
        frames.append(QRectF(positions[i] - QPointF(size.width() / 2, size.height() / 2), size));
    }
    const double titleBand = MermaidText::lineHeight(semibold) + 4;
    QList<std::optional<QRectF>> groupBoxes;
    groupBoxes.reserve(graph.groups.size());
    for (const MermaidGraph::Group &group : graph.groups) {
        Bounds joined;
        for (const QString &member : group.members) {
            const auto found = tables.nodeLookup.constFind(member);
            if (found != tables.nodeLookup.constEnd())
                joined.add(frames[*found]);
        }
        if (!std::isfinite(joined.minX)) {
            // An empty entry keeps this list parallel to the graph's groups when none of the
            // members is found.
            groupBoxes.append(std::nullopt);
            continue;
        }
        // Leaves 14 at the sides, 12 above and below, and the title band on top. Members spanning
        // 100 by 50 from the origin, with a band of 20, give a box at (-14, -32) of 128 by 94.
        QRectF box(joined.minX - 14, joined.minY - 12 - titleBand, joined.maxX - joined.minX + 28,
                   joined.maxY - joined.minY + 24 + titleBand);
        // A long title extends the box to the right only.
        box.setWidth(std::max(box.width(), MermaidText::size(group.title, semibold).width() + 20));
        groupBoxes.append(box);
    }

    // Scene frame: everything moves so that the content starts 16 points in.
    Bounds bounds;
    for (const QRectF &frame : frames)
        bounds.add(frame);
    for (const auto &box : groupBoxes) {
        if (box)
            bounds.add(*box);
    }
    // Dummies count by their centre, so that long links stay within the frame.
    for (size_t i = size_t(nodeCount); i < items.size(); ++i)
        bounds.add(positions[qsizetype(i)]);
    if (!std::isfinite(bounds.minX))
        bounds = Bounds{0, 0, 0, 0};
    const QPointF shift(margin - bounds.minX, margin - bounds.minY);
    MermaidScene result(QSizeF(std::ceil(bounds.maxX - bounds.minX + 2 * margin),
                               std::ceil(bounds.maxY - bounds.minY + 2 * margin)));

    // Groups enter the list ahead of the nodes, so painting it in order puts them underneath.
    for (qsizetype g = 0; g < graph.groups.size(); ++g) {
        if (!groupBoxes[g])
            continue;
        MermaidScene::Box box;
        box.frame = groupBoxes[g]->translated(shift);
        box.shape = MermaidScene::Shape::rounded;
        box.label = graph.groups[g].title;
        box.isGroup = true;
        result.boxes.append(box);
    }
    for (QRectF &frame : frames)
        frame.translate(shift);
    for (qsizetype i = 0; i < nodeCount; ++i) {
        const MermaidGraph::Node &node = graph.nodes[i];
        if (node.table) {
            node.table->draw(frames[i], style, result);
            continue;
        }
        MermaidScene::Box box;
        box.frame = frames[i];
        box.shape = node.shape;
        box.label = node.label;
        box.isDot = node.isDot;
        result.boxes.append(box);
    }

    // Frames and positions must have the same shift before routing, which receives both.
    for (QPointF &position : positions)
        position += shift;
    tables.frames = std::move(frames);
    tables.positions = std::move(positions);
    MermaidEdgeRouting::route(graph, tables, style.fontSize, result);
    // Whatever routing added was not part of the bounds above, so the scene is measured again.
    return fitted(std::move(result), regular);
}

MermaidScene fitted(MermaidScene scene, const MermaidFont &font)
{
    Bounds bounds;
    for (const MermaidScene::Box &box : scene.boxes)
        bounds.add(box.frame.normalized());
    for (const MermaidScene::Line &line : scene.lines) {
        for (const QPointF &p : line.points)
            bounds.add(p);
        if (line.label && !line.label->isEmpty()) {
            const QSizeF size = MermaidText::size(*line.label, font);
            const QPointF m = MermaidScene::midpoint(line.points);
            // Line labels are centred on the line's midpoint, with 4 spare at each side and 1
            // above and below.
            bounds.add(QRectF(m.x() - size.width() / 2 - 4, m.y() - size.height() / 2 - 1, size.width() + 8,
                              size.height() + 2));
        }
    }
    for (const MermaidScene::Label &label : scene.labels) {
        const MermaidFont labelFont{font.pointSize, label.bold};
        const QSizeF size = MermaidText::size(label.text, labelFont);
        double x = label.origin.x() - size.width() / 2;
        if (label.alignment == MermaidScene::Label::Alignment::left)
            x = label.origin.x();
        else if (label.alignment == MermaidScene::Label::Alignment::right)
            x = label.origin.x() - size.width();
        bounds.add(QRectF(x, label.origin.y(), size.width(), size.height()));
    }
    if (!std::isfinite(bounds.minX))
        return scene;

    // Content starting at 5 moves by 11; content starting at 30 stays put.
    const QPointF shift(std::max(margin - bounds.minX, 0.0), std::max(margin - bounds.minY, 0.0));
    if (shift.x() > 0 || shift.y() > 0) {
        for (MermaidScene::Box &box : scene.boxes) {
            box.frame.translate(shift);
            // Dividers are stored as heights only, so they take just the vertical part.
            for (double &y : box.dividers)
                y += shift.y();
        }
        for (MermaidScene::Line &line : scene.lines) {
            for (QPointF &p : line.points)
                p += shift;
        }
        for (MermaidScene::Label &label : scene.labels)
            label.origin += shift;
    }
    // The bounds are still those from before the move, hence the added shift. With width 100 and
    // content from 6 to 120, the shift is 10 and the new width max(110, 146) = 146.
    scene.size = {std::max(scene.size.width() + shift.x(), std::ceil(bounds.maxX + shift.x() + margin)),
                  std::max(scene.size.height() + shift.y(), std::ceil(bounds.maxY + shift.y() + margin))};
    return scene;
}

} // namespace MermaidLayout
