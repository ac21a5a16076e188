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
// The least room between a group box and whatever lies outside it.
constexpr double groupClearance = 8;
// A group box's padding around its contents, left and right, and top and bottom.
constexpr double groupSide = 14;
constexpr double groupEnd = 12;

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
    int rank = 0;
    qsizetype order = 0;
    double rankCoordinate = 0;
    double crossCoordinate = 0;
};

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
                links[size_t(l)].reversed = true;
            }
        }
    }
}

// Longest-path ranks over the oriented links: sources are rank 0.
void assignRanks(std::vector<Item> &items, const std::vector<Link> &links)
{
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
    for (size_t k = 0; k < queue.size(); ++k) {
        const qsizetype item = queue[k];
        for (const qsizetype l : outgoing[size_t(item)]) {
            const qsizetype target = links[size_t(l)].orientedTo();
            items[size_t(target)].rank = std::max(items[size_t(target)].rank, items[size_t(item)].rank + 1);
            if (--incoming[size_t(target)] == 0)
                queue.push_back(target);
        }
    }
}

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

// Groups nest: every group lies in the one that was open around it. Each item (node or dummy)
// lies in one group or in none; a dummy lies in the innermost group holding both ends of its
// edge, so an edge between two members stays inside their box.
struct GroupTree {
    std::vector<qsizetype> parent; // -1: at the top level
    std::vector<qsizetype> depth;
    std::vector<qsizetype> ofItem; // -1: in no group
    std::vector<char> boxed;       // holds an item, itself or through an inner group
    std::vector<int> firstRank;
    std::vector<int> lastRank;
    bool anyBoxed = false;

    qsizetype common(qsizetype a, qsizetype b) const
    {
        const auto deep = [&](qsizetype g) { return g < 0 ? 0 : depth[size_t(g)]; };
        while (deep(a) > deep(b))
            a = parent[size_t(a)];
        while (deep(b) > deep(a))
            b = parent[size_t(b)];
        while (a != b) {
            a = parent[size_t(a)];
            b = parent[size_t(b)];
        }
        return a;
    }
};

GroupTree groupTree(const MermaidGraph &graph, const QHash<QString, qsizetype> &nodeLookup,
                    const std::vector<Item> &items, const std::vector<Link> &links,
                    const QList<QList<qsizetype>> &chains)
{
    GroupTree tree;
    const size_t count = size_t(graph.groups.size());
    tree.parent.assign(count, -1);
    tree.depth.assign(count, 1);
    tree.ofItem.assign(items.size(), -1);
    tree.boxed.assign(count, 0);
    tree.firstRank.assign(count, std::numeric_limits<int>::max());
    tree.lastRank.assign(count, -1);
    for (size_t g = 0; g < count; ++g) {
        // Only an earlier group can hold this one, which keeps the nesting a tree.
        const std::optional<qsizetype> parent = graph.groups[qsizetype(g)].parent;
        if (parent && *parent >= 0 && size_t(*parent) < g) {
            tree.parent[g] = *parent;
            tree.depth[g] = tree.depth[size_t(*parent)] + 1;
        }
        for (const QString &member : graph.groups[qsizetype(g)].members) {
            const auto found = nodeLookup.constFind(member);
            if (found != nodeLookup.constEnd() && tree.ofItem[size_t(*found)] < 0)
                tree.ofItem[size_t(*found)] = qsizetype(g);
        }
    }
    for (const Link &link : links) {
        const QList<qsizetype> &chain = chains[link.edge];
        const qsizetype shared = tree.common(tree.ofItem[size_t(link.from)], tree.ofItem[size_t(link.to)]);
        for (qsizetype k = 1; k + 1 < chain.size(); ++k)
            tree.ofItem[size_t(chain[k])] = shared;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const qsizetype g = tree.ofItem[i];
        if (g < 0)
            continue;
        tree.boxed[size_t(g)] = 1;
        tree.firstRank[size_t(g)] = std::min(tree.firstRank[size_t(g)], items[i].rank);
        tree.lastRank[size_t(g)] = std::max(tree.lastRank[size_t(g)], items[i].rank);
    }
    // Inner groups come after their outer ones: one backward pass hands everything outward.
    for (size_t g = count; g-- > 0;) {
        const qsizetype p = tree.parent[g];
        if (!tree.boxed[g] || p < 0)
            continue;
        tree.boxed[size_t(p)] = 1;
        tree.firstRank[size_t(p)] = std::min(tree.firstRank[size_t(p)], tree.firstRank[g]);
        tree.lastRank[size_t(p)] = std::max(tree.lastRank[size_t(p)], tree.lastRank[g]);
    }
    tree.anyBoxed = std::any_of(tree.boxed.cbegin(), tree.boxed.cend(), [](char b) { return b != 0; });
    return tree;
}

// What a group box adds around its contents on one axis: `low` before them, `high` after them,
// and the least length of the box along it (the title's room, on the x axis only).
struct Padding {
    double low = 0;
    double high = 0;
};

// Rank coordinates when there are group boxes, layer by layer in the picture's order (from the
// top, or from the left), each layer as thick as its thickest item. The gap before a layer is the
// rank gap, or more where boxes end before it or begin with it: the boxes' padding (nested boxes
// add theirs up) and groupClearance must fit. Along x a box may also reach beyond its last
// layer to give its title room (`titleRoom`, empty when titles lie across the ranks).
void placeRanksAroundGroups(const GroupTree &tree, const std::vector<std::vector<qsizetype>> &layers,
                            const std::vector<double> &thickness, std::vector<Item> &items, double rankGap,
                            Padding pad, const std::vector<double> &titleRoom, bool mirrored)
{
    const int layerCount = int(layers.size());
    const auto inPicture = [&](int rank) { return mirrored ? layerCount - 1 - rank : rank; };
    const size_t groupCount = tree.parent.size();
    std::vector<int> first(groupCount, 0);
    std::vector<int> last(groupCount, 0);
    std::vector<double> opening(groupCount, 0);
    std::vector<double> innerOpening(groupCount, 0);
    std::vector<double> openingAt(size_t(layerCount), 0);
    std::vector<std::vector<size_t>> endingAt(size_t(layerCount), std::vector<size_t>{});
    for (size_t g = groupCount; g-- > 0;) {
        if (!tree.boxed[g])
            continue;
        first[g] = std::min(inPicture(tree.firstRank[g]), inPicture(tree.lastRank[g]));
        last[g] = std::max(inPicture(tree.firstRank[g]), inPicture(tree.lastRank[g]));
    }
    // Inner groups first: a box that begins with its outer one needs room inside it.
    for (size_t g = groupCount; g-- > 0;) {
        if (!tree.boxed[g])
            continue;
        opening[g] = pad.low + innerOpening[g];
        openingAt[size_t(first[g])] = std::max(openingAt[size_t(first[g])], opening[g]);
        if (const qsizetype p = tree.parent[g]; p >= 0 && first[size_t(p)] == first[g])
            innerOpening[size_t(p)] = std::max(innerOpening[size_t(p)], opening[g]);
        endingAt[size_t(last[g])].push_back(g);
    }

    constexpr double infinity = std::numeric_limits<double>::infinity();
    std::vector<double> centre(size_t(layerCount), 0);
    std::vector<double> innerReach(groupCount, -infinity);
    double reach = -infinity; // the farthest any box ending so far may come
    double end = 0;
    for (int p = 0; p < layerCount; ++p) {
        const int rank = inPicture(p);
        double start = 0;
        if (p > 0)
            start = std::max({end + rankGap, end + groupClearance + openingAt[size_t(p)],
                              reach + groupClearance + openingAt[size_t(p)]});
        centre[size_t(p)] = start + thickness[size_t(rank)] / 2;
        for (const qsizetype item : layers[size_t(rank)])
            items[size_t(item)].rankCoordinate = centre[size_t(p)];
        end = start + thickness[size_t(rank)];
        for (const size_t g : endingAt[size_t(p)]) {
            double farthest = std::max(end, innerReach[g]) + pad.high;
            // The box starts at or before the middle of its first layer, less its padding.
            if (!titleRoom.empty())
                farthest = std::max(farthest, centre[size_t(first[g])] - pad.low + titleRoom[g]);
            reach = std::max(reach, farthest);
            if (const qsizetype parent = tree.parent[g]; parent >= 0)
                innerReach[size_t(parent)] = std::max(innerReach[size_t(parent)], farthest);
        }
    }
}

// Moves items across so that every group's contents keep together and its box keeps clear of
// everything outside it. At each level of the nesting (the top, or inside one group) the items
// and the inner groups of every layer stand in one order, taken from their current coordinates
// (a group by the mean of its items, the same in every layer its box spans). Neighbours in that
// order keep apart: items by the node gap as before; a box and its neighbour by the node gap less
// the box's padding, but never less than groupClearance. The coordinates come, as in pack(), from
// the mean of a left- and a right-packed placement, packed from the left once more. An order that
// cannot be kept (there is none when the nesting is a tree) leaves the coordinates as they were.
void keepGroupsApart(const GroupTree &tree, std::vector<Item> &items, const std::vector<double> &extents,
                     Padding pad, const std::vector<double> &leastLength, double nodeGap)
{
    const size_t itemCount = items.size();
    const size_t groupCount = tree.parent.size();
    const auto low = [&](size_t g) { return itemCount + 2 * g; };
    const auto high = [&](size_t g) { return itemCount + 2 * g + 1; };
    const size_t varCount = itemCount + 2 * groupCount;

    // The key of a group, and one of its items from which its title's room is measured.
    std::vector<double> sum(groupCount, 0);
    std::vector<qsizetype> counted(groupCount, 0);
    std::vector<qsizetype> leftmost(groupCount, -1);
    for (size_t i = 0; i < itemCount; ++i) {
        const qsizetype g = tree.ofItem[i];
        if (g < 0)
            continue;
        sum[size_t(g)] += items[i].crossCoordinate;
        ++counted[size_t(g)];
        const qsizetype &best = leftmost[size_t(g)];
        if (best < 0 || items[i].crossCoordinate < items[size_t(best)].crossCoordinate)
            leftmost[size_t(g)] = qsizetype(i);
    }
    for (size_t g = groupCount; g-- > 0;) {
        const qsizetype p = tree.parent[g];
        if (!tree.boxed[g] || p < 0)
            continue;
        sum[size_t(p)] += sum[g];
        counted[size_t(p)] += counted[g];
        const qsizetype mine = leftmost[g];
        qsizetype &theirs = leftmost[size_t(p)];
        if (theirs < 0 || items[size_t(mine)].crossCoordinate < items[size_t(theirs)].crossCoordinate)
            theirs = mine;
    }

    struct Entry {
        qsizetype level; // the group it stands in, -1 for the top
        int rank;
        double key;
        size_t tie;
        bool isGroup;
        size_t index; // item or group
    };
    std::vector<Entry> entries;
    entries.reserve(itemCount);
    for (size_t i = 0; i < itemCount; ++i)
        entries.push_back({tree.ofItem[i], items[i].rank, items[i].crossCoordinate, i, false, i});
    for (size_t g = 0; g < groupCount; ++g) {
        if (!tree.boxed[g])
            continue;
        const double key = sum[g] / double(counted[g]);
        for (int r = tree.firstRank[g]; r <= tree.lastRank[g]; ++r)
            entries.push_back({tree.parent[g], r, key, itemCount + g, true, g});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return std::tie(a.level, a.rank, a.key, a.tie) < std::tie(b.level, b.rank, b.key, b.tie);
    });

    // Constraints "to >= from + distance" between left edges of items and box edges of groups.
    std::vector<std::vector<std::pair<size_t, double>>> out(varCount);
    std::vector<qsizetype> incoming(varCount, 0);
    const auto require = [&](size_t from, size_t to, double distance) {
        out[from].push_back({to, distance});
        ++incoming[to];
    };
    for (size_t k = 0; k + 1 < entries.size(); ++k) {
        const Entry &a = entries[k];
        const Entry &b = entries[k + 1];
        if (a.level != b.level || a.rank != b.rank)
            continue;
        double gap = nodeGap;
        if (a.isGroup || b.isGroup)
            gap = std::max(nodeGap - (a.isGroup ? pad.high : 0) - (b.isGroup ? pad.low : 0), groupClearance);
        const size_t to = b.isGroup ? low(b.index) : b.index;
        if (a.isGroup)
            require(high(a.index), to, gap);
        else
            require(a.index, to, extents[a.index] + gap);
    }
    for (size_t i = 0; i < itemCount; ++i) {
        const qsizetype g = tree.ofItem[i];
        if (g < 0)
            continue;
        require(low(size_t(g)), i, pad.low);
        require(i, high(size_t(g)), extents[i] + pad.high);
    }
    for (size_t g = 0; g < groupCount; ++g) {
        if (!tree.boxed[g])
            continue;
        if (const qsizetype p = tree.parent[g]; p >= 0) {
            require(low(size_t(p)), low(g), pad.low);
            require(high(g), high(size_t(p)), pad.high);
        }
        // The box is at least its title's room long, from its own leading edge, which lies at
        // or before any of its items less the padding.
        if (!leastLength.empty())
            require(size_t(leftmost[g]), high(g), leastLength[g] - pad.low);
    }

    std::vector<size_t> order;
    order.reserve(varCount);
    for (size_t v = 0; v < varCount; ++v) {
        if (incoming[v] == 0)
            order.push_back(v);
    }
    for (size_t k = 0; k < order.size(); ++k) {
        for (const auto &[to, distance] : out[order[k]]) {
            if (--incoming[to] == 0)
                order.push_back(to);
        }
    }
    if (order.size() != varCount)
        return;

    constexpr double infinity = std::numeric_limits<double>::infinity();
    std::vector<double> desired(varCount);
    for (size_t i = 0; i < itemCount; ++i)
        desired[i] = items[i].crossCoordinate - extents[i] / 2;
    const auto packLeft = [&](std::vector<double> values) {
        for (size_t g = 0; g < groupCount; ++g)
            values[low(g)] = values[high(g)] = -infinity;
        for (const size_t v : order) {
            for (const auto &[to, distance] : out[v])
                values[to] = std::max(values[to], values[v] + distance);
        }
        return values;
    };
    std::vector<double> right = desired;
    for (size_t g = 0; g < groupCount; ++g)
        right[low(g)] = right[high(g)] = infinity;
    for (size_t k = order.size(); k-- > 0;) {
        const size_t v = order[k];
        for (const auto &[to, distance] : out[v])
            right[v] = std::min(right[v], right[to] - distance);
    }
    const std::vector<double> left = packLeft(desired);
    std::vector<double> mean(varCount, 0);
    for (size_t i = 0; i < itemCount; ++i)
        mean[i] = (left[i] + right[i]) / 2;
    const std::vector<double> placed = packLeft(mean);
    for (size_t i = 0; i < itemCount; ++i)
        items[i].crossCoordinate = placed[i] + extents[i] / 2;
}

} // namespace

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
        const double width = std::max(56.0, w + h + 28);
        return {width, std::max(0.62 * width, h + 28)};
    }
    case MermaidScene::Shape::hexagon:
        return {std::max(70.0, w + h + 34), h + 18};
    case MermaidScene::Shape::rectangle:
    case MermaidScene::Shape::rounded:
    case MermaidScene::Shape::cylinder:
    case MermaidScene::Shape::subroutine:
        break;
    }
    return {std::max(56.0, w + 26), std::max(36.0, h + 18)};
}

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
    packLeft(result);
    return result;
}

namespace {

// The graph's direction: which axis the ranks run along, and whether they run backwards.
struct Axes {
    bool horizontal = false;
    bool mirrored = false;

    double rankExtent(const Item &item) const { return horizontal ? item.size.width() : item.size.height(); }
    double crossExtent(const Item &item) const { return horizontal ? item.size.height() : item.size.width(); }
};

// An item per node, sized for its label or its table.
std::vector<Item> nodeItems(const MermaidGraph &graph, const MermaidStyle &style, const MermaidFont &regular)
{
    const qsizetype nodeCount = graph.nodes.size();
    std::vector<Item> items(static_cast<size_t>(nodeCount));
    for (qsizetype i = 0; i < nodeCount; ++i) {
        const MermaidGraph::Node &node = graph.nodes[i];
        items[size_t(i)].size = node.table ? node.table->size(style) : nodeSize(node, regular);
        items[size_t(i)].isNode = true;
    }
    return items;
}

// The links between two known nodes, in edge order; self-loops go to `tables` to be drawn only.
std::vector<Link> graphLinks(const MermaidGraph &graph, MermaidEdgeRouting::Tables &tables)
{
    for (qsizetype i = 0; i < graph.nodes.size(); ++i)
        tables.nodeLookup.insert(graph.nodes[i].id, i);
    std::vector<Link> links;
    for (qsizetype e = 0; e < graph.edges.size(); ++e) {
        const auto from = tables.nodeLookup.constFind(graph.edges[e].from);
        const auto to = tables.nodeLookup.constFind(graph.edges[e].to);
        if (from == tables.nodeLookup.constEnd() || to == tables.nodeLookup.constEnd())
            continue;
        if (*from == *to)
            tables.selfLoops.append(e);
        else
            links.push_back({*from, *to, e, false});
    }
    return links;
}

// Each item's neighbours one rank up and one rank down.
struct Neighbours {
    std::vector<std::vector<qsizetype>> successors;
    std::vector<std::vector<qsizetype>> predecessors;
};

// Dummy chains: every segment spans one rank. Long spans are what an untrusted text can
// multiply, so they are counted before any is made; none when there would be over maxDummies.
std::optional<Neighbours> addDummyChains(std::vector<Item> &items, const std::vector<Link> &links,
                                         qsizetype edgeCount, MermaidEdgeRouting::Tables &tables)
{
    qsizetype dummyCount = 0;
    for (const Link &link : links)
        dummyCount += items[size_t(link.orientedTo())].rank - items[size_t(link.orientedFrom())].rank - 1;
    if (dummyCount > maxDummies)
        return std::nullopt;
    const size_t itemCount = items.size() + size_t(dummyCount);
    items.reserve(itemCount);
    Neighbours near{std::vector<std::vector<qsizetype>>(itemCount), std::vector<std::vector<qsizetype>>(itemCount)};
    const auto segment = [&](qsizetype from, qsizetype to) {
        near.successors[size_t(from)].push_back(to);
        near.predecessors[size_t(to)].push_back(from);
    };
    tables.chains.resize(edgeCount);
    for (const Link &link : links) {
        if (link.reversed)
            tables.reversed.insert(link.edge);
        const qsizetype from = link.orientedFrom();
        const qsizetype to = link.orientedTo();
        QList<qsizetype> chain{from};
        const int fromRank = items[size_t(from)].rank;
        const int span = items[size_t(to)].rank - fromRank;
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
    return near;
}

// The items of each rank, ordered by eight barycentre sweeps, down on even and up on odd ones;
// ties keep their order.
std::vector<std::vector<qsizetype>> orderedLayers(std::vector<Item> &items, const Neighbours &near)
{
    int highestRank = 0;
    for (const Item &item : items)
        highestRank = std::max(highestRank, item.rank);
    const int layerCount = highestRank + 1;
    std::vector<std::vector<qsizetype>> layers(static_cast<size_t>(layerCount));
    for (size_t i = 0; i < items.size(); ++i)
        layers[size_t(items[i].rank)].push_back(qsizetype(i));
    for (std::vector<qsizetype> &layer : layers)
        renumber(layer, items);

    std::vector<double> keys(items.size(), 0);
    for (int sweep = 0; sweep < 8; ++sweep) {
        const bool down = sweep % 2 == 0;
        const auto &neighbours = down ? near.predecessors : near.successors;
        for (int step = 0; step < layerCount - 1; ++step) {
            std::vector<qsizetype> &layer = layers[size_t(down ? step + 1 : layerCount - 2 - step)];
            for (const qsizetype item : layer) {
                const std::vector<qsizetype> &adjacent = neighbours[size_t(item)];
                keys[size_t(item)] =
                    adjacent.empty() ? double(items[size_t(item)].order) : meanOf(adjacent, items, false);
            }
            std::stable_sort(layer.begin(), layer.end(),
                             [&](qsizetype a, qsizetype b) { return keys[size_t(a)] < keys[size_t(b)]; });
            renumber(layer, items);
        }
    }
    return layers;
}

// The room between two ranks, more when edges carry labels.
double rankGapOf(const MermaidGraph &graph, bool horizontal, const MermaidFont &regular)
{
    double rankGap = horizontal ? 56 : 46;
    const bool anyLabel = std::any_of(graph.edges.cbegin(), graph.edges.cend(), [](const MermaidGraph::Edge &edge) {
        return edge.label && !edge.label->isEmpty();
    });
    if (anyLabel)
        rankGap += horizontal ? 40 : MermaidText::lineHeight(regular) + 6;
    return rankGap;
}

// Rank axis: layer by layer, each as thick as its thickest item. The length the ranks take
// (nothing around group boxes, which place them in the picture's own order).
double placeRanks(const GroupTree &tree, const std::vector<std::vector<qsizetype>> &layers, std::vector<Item> &items,
                  Axes axes, double rankGap, Padding rankPadding, const std::vector<double> &titleRoom)
{
    const auto thicknessOf = [&](const std::vector<qsizetype> &layer) {
        double thickness = 0;
        for (const qsizetype item : layer)
            thickness = std::max(thickness, axes.rankExtent(items[size_t(item)]));
        return thickness;
    };
    double cursor = 0;
    if (!tree.anyBoxed) {
        for (const std::vector<qsizetype> &layer : layers) {
            const double thickness = thicknessOf(layer);
            for (const qsizetype item : layer)
                items[size_t(item)].rankCoordinate = cursor + thickness / 2;
            cursor += thickness + rankGap;
        }
    } else {
        std::vector<double> thickness;
        for (const std::vector<qsizetype> &layer : layers)
            thickness.push_back(thicknessOf(layer));
        placeRanksAroundGroups(tree, layers, thickness, items, rankGap, rankPadding,
                               axes.horizontal ? titleRoom : std::vector<double>{}, axes.mirrored);
    }
    return std::max(cursor - rankGap, 0.0);
}

// Cross axis: side by side, then six packing passes toward the neighbours; groups kept apart;
// the whole moved to start at zero.
void placeAcross(const GroupTree &tree, const std::vector<std::vector<qsizetype>> &layers, std::vector<Item> &items,
                 const Neighbours &near, Axes axes, Padding crossPadding, const std::vector<double> &titleRoom)
{
    const int layerCount = int(layers.size());
    const double nodeGap = axes.horizontal ? 22 : 28;
    for (const std::vector<qsizetype> &layer : layers) {
        double u = 0;
        for (const qsizetype item : layer) {
            const double extent = axes.crossExtent(items[size_t(item)]);
            items[size_t(item)].crossCoordinate = u + extent / 2;
            u += extent + nodeGap;
        }
    }
    for (int pass = 0; pass < 6; ++pass) {
        const bool down = pass % 2 == 0;
        const auto &primary = down ? near.predecessors : near.successors;
        for (int step = 0; step < layerCount; ++step) {
            const std::vector<qsizetype> &layer = layers[size_t(down ? step : layerCount - 1 - step)];
            if (layer.empty())
                continue;
            QList<double> desired;
            QList<double> extents;
            desired.reserve(qsizetype(layer.size()));
            extents.reserve(qsizetype(layer.size()));
            for (const qsizetype item : layer) {
                const std::vector<qsizetype> &adjacent = primary[size_t(item)];
                const std::vector<qsizetype> &before = near.predecessors[size_t(item)];
                const std::vector<qsizetype> &after = near.successors[size_t(item)];
                double centre = items[size_t(item)].crossCoordinate;
                if (!adjacent.empty()) {
                    centre = meanOf(adjacent, items, true);
                } else if (!before.empty() || !after.empty()) {
                    double sum = 0;
                    for (const qsizetype n : before)
                        sum += items[size_t(n)].crossCoordinate;
                    for (const qsizetype n : after)
                        sum += items[size_t(n)].crossCoordinate;
                    centre = sum / double(before.size() + after.size());
                }
                desired.append(centre);
                extents.append(axes.crossExtent(items[size_t(item)]));
            }
            const QList<double> packed = pack(desired, extents, nodeGap);
            for (size_t k = 0; k < layer.size(); ++k)
                items[size_t(layer[k])].crossCoordinate = packed[qsizetype(k)];
        }
    }
    if (tree.anyBoxed) {
        std::vector<double> extents(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            extents[i] = axes.crossExtent(items[i]);
        keepGroupsApart(tree, items, extents, crossPadding, axes.horizontal ? std::vector<double>{} : titleRoom,
                        nodeGap);
    }
    if (!items.empty()) {
        double lead = std::numeric_limits<double>::infinity();
        for (const Item &item : items)
            lead = std::min(lead, item.crossCoordinate - axes.crossExtent(item) / 2);
        for (Item &item : items)
            item.crossCoordinate -= lead;
    }
}

// Each item's centre in the picture: up and left turn the rank axis over (`total` long).
QList<QPointF> positionsOf(const std::vector<Item> &items, Axes axes, bool anyBoxed, double total)
{
    QList<QPointF> positions;
    positions.reserve(qsizetype(items.size()));
    for (const Item &item : items) {
        // Around groups the ranks were placed in the picture's own order already.
        const double along = axes.mirrored && !anyBoxed ? total - item.rankCoordinate : item.rankCoordinate;
        positions.append(axes.horizontal ? QPointF(along, item.crossCoordinate)
                                         : QPointF(item.crossCoordinate, along));
    }
    return positions;
}

// A box holds its members, the dummies of the edges between them and its inner groups' boxes;
// inner groups come after their outer ones, so one backward pass builds them all. None for a
// group that holds nothing.
QList<std::optional<QRectF>> groupBoxesOf(const GroupTree &tree, const std::vector<Item> &items,
                                          const QList<QPointF> &positions, double titleBand,
                                          const std::vector<double> &titleRoom)
{
    const qsizetype groupCount = qsizetype(tree.parent.size());
    std::vector<Bounds> contents(size_t(groupCount), Bounds{});
    for (size_t i = 0; i < items.size(); ++i) {
        if (const qsizetype g = tree.ofItem[i]; g >= 0)
            contents[size_t(g)].add(QRectF(positions[qsizetype(i)] - QPointF(items[i].size.width() / 2,
                                                                              items[i].size.height() / 2),
                                           items[i].size));
    }
    QList<std::optional<QRectF>> groupBoxes(groupCount);
    for (qsizetype g = groupCount; g-- > 0;) {
        const Bounds &joined = contents[size_t(g)];
        if (!tree.boxed[size_t(g)] || !std::isfinite(joined.minX))
            continue;
        QRectF box(joined.minX - groupSide, joined.minY - groupEnd - titleBand,
                   joined.maxX - joined.minX + 2 * groupSide, joined.maxY - joined.minY + 2 * groupEnd + titleBand);
        box.setWidth(std::max(box.width(), titleRoom[size_t(g)]));
        groupBoxes[g] = box;
        if (const qsizetype p = tree.parent[size_t(g)]; p >= 0)
            contents[size_t(p)].add(box);
    }
    return groupBoxes;
}

// The scene of the placed boxes, everything moved so that the content starts `margin` points in;
// the frames and positions are moved with it.
MermaidScene placedScene(const MermaidGraph &graph, const MermaidStyle &style, QList<QRectF> &frames,
                         const QList<std::optional<QRectF>> &groupBoxes, QList<QPointF> &positions)
{
    const qsizetype nodeCount = graph.nodes.size();
    Bounds bounds;
    for (const QRectF &frame : frames)
        bounds.add(frame);
    for (const auto &box : groupBoxes) {
        if (box)
            bounds.add(*box);
    }
    for (qsizetype i = nodeCount; i < positions.size(); ++i)
        bounds.add(positions[i]);
    if (!std::isfinite(bounds.minX))
        bounds = Bounds{0, 0, 0, 0};
    const QPointF shift(margin - bounds.minX, margin - bounds.minY);
    MermaidScene result(QSizeF(std::ceil(bounds.maxX - bounds.minX + 2 * margin),
                               std::ceil(bounds.maxY - bounds.minY + 2 * margin)));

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
    for (QPointF &position : positions)
        position += shift;
    return result;
}

} // namespace

std::optional<MermaidScene> scene(const MermaidGraph &graph, const MermaidStyle &style)
{
    if (!graph.isWithinLimits())
        return std::nullopt;
    const MermaidFont regular = MermaidFont::regular(style.fontSize);
    const MermaidFont semibold = MermaidFont::bold(style.fontSize);
    const Axes axes{
        graph.direction == MermaidGraph::Direction::right || graph.direction == MermaidGraph::Direction::left,
        graph.direction == MermaidGraph::Direction::up || graph.direction == MermaidGraph::Direction::left};
    const qsizetype nodeCount = graph.nodes.size();

    std::vector<Item> items = nodeItems(graph, style, regular);
    MermaidEdgeRouting::Tables tables;
    tables.horizontal = axes.horizontal;
    std::vector<Link> links = graphLinks(graph, tables);
    breakCycles(nodeCount, links);
    assignRanks(items, links);
    const std::optional<Neighbours> near = addDummyChains(items, links, graph.edges.size(), tables);
    if (!near)
        return std::nullopt;
    const GroupTree tree = groupTree(graph, tables.nodeLookup, items, links, tables.chains);
    const std::vector<std::vector<qsizetype>> layers = orderedLayers(items, *near);

    // Group boxes: what they add around their contents, and their titles' room along x.
    const double titleBand = MermaidText::lineHeight(semibold) + 4;
    const Padding rankPadding =
        axes.horizontal ? Padding{groupSide, groupSide} : Padding{groupEnd + titleBand, groupEnd};
    const Padding crossPadding =
        axes.horizontal ? Padding{groupEnd + titleBand, groupEnd} : Padding{groupSide, groupSide};
    std::vector<double> titleRoom(size_t(graph.groups.size()), 0);
    if (tree.anyBoxed) {
        for (qsizetype g = 0; g < graph.groups.size(); ++g)
            titleRoom[size_t(g)] = MermaidText::size(graph.groups[g].title, semibold).width() + 20;
    }

    const double total =
        placeRanks(tree, layers, items, axes, rankGapOf(graph, axes.horizontal, regular), rankPadding, titleRoom);
    placeAcross(tree, layers, items, *near, axes, crossPadding, titleRoom);
    QList<QPointF> positions = positionsOf(items, axes, tree.anyBoxed, total);

    QList<QRectF> frames;
    frames.reserve(nodeCount);
    for (qsizetype i = 0; i < nodeCount; ++i) {
        const QSizeF size = items[size_t(i)].size;
        frames.append(QRectF(positions[i] - QPointF(size.width() / 2, size.height() / 2), size));
    }
    const QList<std::optional<QRectF>> groupBoxes = groupBoxesOf(tree, items, positions, titleBand, titleRoom);
    MermaidScene result = placedScene(graph, style, frames, groupBoxes, positions);
    tables.frames = std::move(frames);
    tables.positions = std::move(positions);
    MermaidEdgeRouting::route(graph, tables, style.fontSize, result);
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

    const QPointF shift(std::max(margin - bounds.minX, 0.0), std::max(margin - bounds.minY, 0.0));
    if (shift.x() > 0 || shift.y() > 0) {
        for (MermaidScene::Box &box : scene.boxes) {
            box.frame.translate(shift);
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
    scene.size = {std::max(scene.size.width() + shift.x(), std::ceil(bounds.maxX + shift.x() + margin)),
                  std::max(scene.size.height() + shift.y(), std::ceil(bounds.maxY + shift.y() + margin))};
    return scene;
}

} // namespace MermaidLayout
