/*
 * Turns an indented outline into a two-sided tree drawing. Parsing yields a flat node list in
 * which a parent precedes its children, and the layout leans on that order: heights are summed in
 * one backward pass, then side, branch and level are handed down in one forward pass. The root is
 * centred on the origin, its children's subtrees are stacked to its right and left, and each
 * deeper level gets its own column. Only at the end is the whole picture shifted to positive
 * coordinates and given its size.
 */
#include "MermaidReading/MermaidMindmap.h"

#include "MermaidReading/MermaidFlowchart.h"
#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidLayout.h"
#include "MermaidReading/MermaidText.h"
#include "Platform/TextTrim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace MermaidMindmap {

namespace {

using Shape = MermaidScene::Shape;

struct ShapeRow {
    std::u16string_view open;
    std::u16string_view close;
    Shape shape;
};

// Tried from top to bottom, so the two-character delimiters must stay ahead of the single ones:
// with the "(" row first, "((x))" would become a rounded box reading "(x)".
constexpr std::array<ShapeRow, 6> shapes{{
    {u"((", u"))", Shape::circle},
    {u"))", u"((", Shape::stadium},
    {u"{{", u"}}", Shape::hexagon},
    {u"(", u")", Shape::rounded},
    {u")", u"(", Shape::hexagon},
    {u"[", u"]", Shape::rectangle},
}};

constexpr double wrapWidth = 190;
constexpr double siblingGap = 10;
constexpr double columnGap = 40;

enum class Side { right, left };

} // namespace

// Cuts off a class or icon suffix, then takes the first delimiter pair that fits, dropping any id
// before it: "id((Text))" gives "Text" as a circle. Text with no matching pair is kept whole and
// rounded.
std::pair<QString, MermaidScene::Shape> label(QStringView text)
{
    QStringView rest = text;
    if (const qsizetype at = rest.indexOf(u":::"); at >= 0)
        rest = trimmedView(rest.left(at));
    if (const qsizetype at = rest.indexOf(u"::icon("); at >= 0)
        rest = trimmedView(rest.left(at));

    Shape shape = Shape::rounded;
    QStringView inner = rest;
    for (const ShapeRow &row : shapes) {
        const QStringView open(row.open);
        const QStringView close(row.close);
        const qsizetype first = rest.indexOf(open);
        if (first < 0 || !rest.endsWith(close))
            continue;
        const qsizetype innerStart = first + open.size();
        const qsizetype innerEnd = rest.size() - close.size();
        // A space before the opening delimiter means the bracket belongs to the sentence: "see
        // (note)" keeps its full text.
        if (innerStart > innerEnd || rest.left(first).contains(u' '))
            continue;
        shape = row.shape;
        inner = rest.mid(innerStart, innerEnd - innerStart);
        break;
    }

    QString cleaned = MermaidFlowchart::clean(inner);
    // The size test keeps a lone backtick from counting as both the opening and the closing one.
    if (cleaned.size() > 1 && cleaned.startsWith(u'`') && cleaned.endsWith(u'`'))
        cleaned = cleaned.mid(1, cleaned.size() - 2);
    cleaned.remove(u'*');
    return {cleaned, shape};
}

// Builds the tree from leading spaces alone; the first line is never read as a node. Once maxNodes
// is reached, further lines are dropped and the nodes so far are still returned. None only when no
// line yields a node.
std::optional<QList<Node>> parse(const QStringList &lines)
{
    QList<Node> nodes;
    QList<int> depth;
    QList<std::pair<qsizetype, int>> stack; // (indentation, node)
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const QStringView text = trimmedView(line);
        if (text.isEmpty() || text.startsWith(u"%%") || text.startsWith(u"::icon") || text.startsWith(u":::")
            || nodes.size() >= maxNodes)
            continue;
        qsizetype indentation = 0;
        while (indentation < line.size() && line[indentation] == u' ')
            ++indentation;
        const auto [shown, shape] = label(text);

        // Popping everything indented as far or further leaves the nearest shallower node on top
        // as the parent. With indentations 2, 4, 6, 4, the fourth line pops the 6 and the other 4
        // and lands under the 2.
        while (!stack.isEmpty() && stack.last().first >= indentation)
            stack.removeLast();
        if (nodes.isEmpty()) {
            nodes.append({shown, shape, {}, std::nullopt});
            depth.append(0);
            stack = {{indentation, 0}};
            continue;
        }
        // An empty stack means the line is indented no further than the root or any open branch;
        // it still joins the root, so there is only ever one tree.
        const int parent = stack.isEmpty() ? 0 : stack.last().second;
        // The dropped line is not pushed, so lines nested below it meet the same full-depth parent
        // and are dropped too. This also bounds the recursion and the column index in scene().
        if (depth[parent] >= maxDepth)
            continue;
        const int index = int(nodes.size());
        nodes.append({shown, shape, {}, parent});
        depth.append(depth[parent] + 1);
        nodes[parent].children.append(index);
        stack.append({indentation, index});
    }
    if (nodes.isEmpty())
        return std::nullopt;
    return nodes;
}

std::optional<MermaidScene> scene(const QStringList &lines, const MermaidStyle &style)
{
    const auto parsed = parse(lines);
    if (!parsed)
        return std::nullopt;
    const QList<Node> &nodes = *parsed;
    const qsizetype count = nodes.size();
    const MermaidFont regular = MermaidFont::regular(style.fontSize);
    const MermaidFont semibold = MermaidFont::bold(style.fontSize);

    QList<QString> texts(count);
    QList<QSizeF> sizes(count);
    for (qsizetype n = 0; n < count; ++n) {
        // The root is measured in the semibold face because its box is drawn with a bold label.
        const MermaidFont &font = n == 0 ? semibold : regular;
        texts[n] = MermaidText::wrap(nodes[n].text, font, wrapWidth);
        const QSizeF text = MermaidText::size(texts[n], font);
        const double w = text.width();
        const double h = text.height();
        switch (nodes[n].shape) {
        case Shape::hexagon:
            sizes[n] = {w + h + 30, h + 16};
            break;
        case Shape::circle: {
            const double d = std::max(w, h) + 28;
            sizes[n] = {d, d};
            break;
        }
        case Shape::stadium:
            sizes[n] = {w + h + 22, h + 16};
            break;
        default:
            sizes[n] = {std::max(w + 24, 44.0), std::max(h + 14, 30.0)};
            break;
        }
    }

    // Expects at least one child: an empty list would give minus one gap. Three leaves 30 high
    // give 90 + 2 * 10 = 110.
    const auto childrenHeight = [&](const QList<double> &subtree, const QList<int> &children) {
        double sum = 0;
        for (const int child : children)
            sum += subtree[child];
        return sum + siblingGap * double(children.size() - 1);
    };
    // Subtree heights; children always come after their parent.
    QList<double> subtree(count);
    // Runs backwards so that the children's heights are final before their parent reads them.
    for (qsizetype n = count - 1; n >= 0; --n) {
        subtree[n] = sizes[n].height();
        if (!nodes[n].children.isEmpty())
            subtree[n] = std::max(subtree[n], childrenHeight(subtree, nodes[n].children));
    }

    // The root's children are dealt to the lighter side, ties to the right.
    QList<Side> side(count, Side::right);
    QList<int> branch(count, 0);
    QList<int> level(count, 0);
    QList<int> rightChildren;
    QList<int> leftChildren;
    double rightTotal = 0;
    double leftTotal = 0;
    const QList<int> &top = nodes[0].children;
    for (qsizetype b = 0; b < top.size(); ++b) {
        const int child = top[b];
        // Subtree heights 110, 30, 30 go right, left, left: after the first, right holds 120, and
        // left reaches only 40 and then 80.
        if (leftTotal >= rightTotal) {
            side[child] = Side::right;
            rightChildren.append(child);
            rightTotal += subtree[child] + siblingGap;
        } else {
            side[child] = Side::left;
            leftChildren.append(child);
            leftTotal += subtree[child] + siblingGap;
        }
        branch[child] = int(b);
        level[child] = 1;
    }
    // Runs forwards, since each node copies from a parent that must already be filled in.
    for (qsizetype n = 1; n < count; ++n) {
        const int parent = *nodes[n].parent;
        if (parent == 0)
            continue;
        side[n] = side[parent];
        branch[n] = branch[parent];
        level[n] = level[parent] + 1;
    }
    // Column widths per side and level.
    QList<double> columns[2] = {QList<double>(maxDepth + 2, 0), QList<double>(maxDepth + 2, 0)};
    for (qsizetype n = 1; n < count; ++n) {
        double &width = columns[int(side[n])][level[n]];
        width = std::max(width, sizes[n].width());
    }

    QList<QRectF> frames(count);
    frames[0] = QRectF(-sizes[0].width() / 2, -sizes[0].height() / 2, sizes[0].width(), sizes[0].height());
    // Places a node and its descendants in the band that starts at topY and is subtree[n] high.
    // The column widths must be complete first: with a root 100 wide and a first column of 80,
    // level 2 starts 50 + 40 + 80 + 40 = 210 from the origin.
    const std::function<void(int, double)> place = [&](int n, double topY) {
        double g = sizes[0].width() / 2 + columnGap;
        for (int d = 1; d < level[n]; ++d)
            g += columns[int(side[n])][d] + columnGap;
        const QSizeF size = sizes[n];
        // Boxes line up on the edge facing the root, so on the left side it is their right edges
        // that align.
        const double x = side[n] == Side::right ? g : -g - size.width();
        frames[n] = QRectF(x, topY + subtree[n] / 2 - size.height() / 2, size.width(), size.height());
        const QList<int> &children = nodes[n].children;
        if (children.isEmpty())
            return;
        // Centres the children when the node is taller than they are: a 50-point node with one
        // 30-point child starts it 10 lower.
        double t = topY + (subtree[n] - childrenHeight(subtree, children)) / 2;
        for (const int child : children) {
            place(child, t);
            t += subtree[child] + siblingGap;
        }
    };
    for (const QList<int> *sideChildren : {&rightChildren, &leftChildren}) {
        if (sideChildren->isEmpty())
            continue;
        // Each side is centred on y = 0 by itself, level with the root's centre, however unequal
        // the two sides are.
        double t = -childrenHeight(subtree, *sideChildren) / 2;
        for (const int child : *sideChildren) {
            place(child, t);
            t += subtree[child] + siblingGap;
        }
    }

    MermaidScene result;
    for (qsizetype n = 1; n < count; ++n) {
        const QRectF p = frames[*nodes[n].parent];
        const QRectF c = frames[n];
        const bool right = side[n] == Side::right;
        const QPointF start(right ? p.right() : p.left(), p.center().y());
        const QPointF end(right ? c.left() : c.right(), c.center().y());
        MermaidScene::Line line;
        // Under one point of height difference a straight line will do; otherwise the line bends
        // twice, halfway between the two boxes.
        if (std::abs(start.y() - end.y()) < 1) {
            line.points = {start, end};
        } else {
            const double xm = (start.x() + end.x()) / 2;
            line.points = {start, {xm, start.y()}, {xm, end.y()}, end};
        }
        line.arrowAtEnd = false;
        // The same branch number tints the box below, so a whole branch shares one colour index;
        // the root gets no tint.
        line.colourIndex = branch[n];
        result.lines.append(line);
    }
    for (qsizetype n = 0; n < count; ++n) {
        MermaidScene::Box box;
        box.frame = frames[n];
        box.shape = nodes[n].shape;
        box.label = texts[n];
        if (n == 0)
            box.labelBold = true;
        else
            box.tint = branch[n];
        result.boxes.append(box);
    }

    // Frames alone decide the extent, because every line runs between the edges of two of them.
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    for (const QRectF &frame : frames) {
        minX = std::min(minX, frame.left());
        minY = std::min(minY, frame.top());
    }
    // Boxes and lines must move by the same amount to stay joined. A leftmost edge at -50 gives a
    // shift of 66, which puts it at 16.
    const QPointF shift(16 - minX, 16 - minY);
    for (MermaidScene::Box &box : result.boxes)
        box.frame.translate(shift);
    for (MermaidScene::Line &line : result.lines) {
        for (QPointF &point : line.points)
            point += shift;
    }
    return MermaidLayout::fitted(std::move(result), regular);
}

} // namespace MermaidMindmap
