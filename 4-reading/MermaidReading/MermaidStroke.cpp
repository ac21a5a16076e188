#include "MermaidReading/MermaidStroke.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace {

using MermaidStroke::Outline;

// Below this many cells a stroke's outline takes the rasterizer few passes: drawn as it always was.
constexpr double maximumCells = 2048;
// Pixels per strip: a strip of a slanting line holds few cells per row, and few rows.
constexpr double stripWidth = 64;

// The part of the outline on one side of the vertical line x = `at` (Sutherland and Hodgman):
// what lies beyond is replaced by its shadow on the line, which leaves the winding of every
// point on this side as it was. Curves lie wholly on one side (the cuts avoid them), so they
// are kept as they are and the painter flattens them as it would have.
Outline::Contour clippedAt(const Outline::Contour &contour, double at, bool keepRight)
{
    const auto inside = [&](QPointF p) { return keepRight ? p.x() >= at : p.x() <= at; };
    const auto shadow = [&](QPointF p) { return QPointF(at, p.y()); };
    Outline::Contour out;
    QPointF current = contour.start;
    bool currentInside = inside(current);
    out.start = currentInside ? current : shadow(current);
    out.segments.reserve(contour.segments.size() + 4);
    for (const Outline::Segment &segment : contour.segments) {
        const bool nextInside = inside(segment.end);
        if (segment.curve) {
            out.segments.append(nextInside ? segment : Outline::Segment::line(shadow(segment.end)));
        } else {
            if (nextInside != currentInside) {
                const double t = (at - current.x()) / (segment.end.x() - current.x());
                out.segments.append(Outline::Segment::line(QPointF(at, current.y() + t * (segment.end.y() - current.y()))));
            }
            out.segments.append(Outline::Segment::line(nextInside ? segment.end : shadow(segment.end)));
        }
        current = segment.end;
        currentInside = nextInside;
    }
    return out;
}

std::pair<double, double> extentOf(const Outline::Contour &contour)
{
    double low = contour.start.x();
    double high = low;
    const auto take = [&](QPointF p) {
        low = std::min(low, p.x());
        high = std::max(high, p.x());
    };
    for (const Outline::Segment &segment : contour.segments) {
        take(segment.end);
        if (segment.curve) {
            take(segment.first);
            take(segment.second);
        }
    }
    return {low, high};
}

} // namespace

namespace MermaidStroke {

Outline Outline::from(const QPainterPath &path)
{
    Outline outline;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isMoveTo() || outline.contours.isEmpty()) {
            outline.contours.append({QPointF(element), {}});
        } else if (element.isCurveTo() && i + 2 < path.elementCount()) {
            outline.contours.last().segments.append(
                Segment::cubic(QPointF(element), QPointF(path.elementAt(i + 1)), QPointF(path.elementAt(i + 2))));
            i += 2;
        } else {
            outline.contours.last().segments.append(Segment::line(QPointF(element)));
        }
    }
    // Every contour ends where it began, as a fill closes it.
    for (Contour &contour : outline.contours) {
        const QPointF last = contour.segments.isEmpty() ? contour.start : contour.segments.last().end;
        if (last != contour.start)
            contour.segments.append(Segment::line(contour.start));
    }
    return outline;
}

QPainterPath Outline::path() const
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const Contour &contour : contours) {
        path.moveTo(contour.start);
        for (const Segment &segment : contour.segments) {
            if (segment.curve)
                path.cubicTo(segment.first, segment.second, segment.end);
            else
                path.lineTo(segment.end);
        }
    }
    return path;
}

Outline Outline::transposed() const
{
    const auto swap = [](QPointF p) { return QPointF(p.y(), p.x()); };
    Outline result = *this;
    for (Contour &contour : result.contours) {
        contour.start = swap(contour.start);
        for (Segment &segment : contour.segments) {
            segment.end = swap(segment.end);
            segment.first = swap(segment.first);
            segment.second = swap(segment.second);
        }
    }
    return result;
}

QList<Outline> Outline::strips(const QList<double> &edges) const
{
    QList<Outline> result(std::max<qsizetype>(edges.size() - 1, 0));
    for (const Contour &contour : contours) {
        // Only the strips the contour reaches: one wholly beside a strip winds round none of it.
        const auto [low, high] = extentOf(contour);
        qsizetype s = std::max<qsizetype>(std::upper_bound(edges.begin(), edges.end(), low) - edges.begin() - 1, 0);
        for (; s < result.size() && edges[s] <= high; ++s)
            result[s].contours.append(clippedAt(clippedAt(contour, edges[s], true), edges[s + 1], false));
    }
    return result;
}

QList<double> Outline::cuts(double step, double from, double to) const
{
    // The x ranges that curves take up, where no cut may fall.
    QList<std::pair<double, double>> curves;
    for (const Contour &contour : contours) {
        QPointF current = contour.start;
        for (const Segment &segment : contour.segments) {
            if (segment.curve) {
                const auto [low, high] = std::minmax({current.x(), segment.first.x(), segment.second.x(), segment.end.x()});
                curves.append({low, high});
            }
            current = segment.end;
        }
    }
    std::sort(curves.begin(), curves.end());
    QList<double> result;
    qsizetype c = 0;
    for (double at = std::floor(from / step) * step + step; at < to; at += step) {
        while (c < curves.size() && curves[c].second < at - 1)
            ++c;
        bool blocked = false;
        for (qsizetype k = c; k < curves.size() && curves[k].first <= at + 1 && !blocked; ++k)
            blocked = curves[k].second >= at - 1;
        if (!blocked)
            result.append(at);
    }
    return result;
}

QSizeF cellsAlong(const QPainterPath &path)
{
    QSizeF cells;
    for (int i = 1; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isMoveTo())
            continue;
        const QPainterPath::Element previous = path.elementAt(i - 1);
        // A level edge touches one cell; any other one cell a row and, in each row, every cell
        // it crosses.
        if (element.y != previous.y) {
            cells.rwidth() += std::abs(element.x - previous.x);
            cells.rheight() += std::abs(element.y - previous.y);
        }
    }
    return cells;
}

void stroke(QPainter &painter, const QPainterPath &path, const QPen &pen)
{
    // Only the raster engine fills in bands, and only a scale keeps strips on whole pixels.
    const QTransform device = painter.transform();
    const bool raster = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
    if (!raster || device.type() > QTransform::TxScale || device.m11() != device.m22() || device.m11() <= 0
        || pen.widthF() <= 0) {
        painter.strokePath(path, pen);
        return;
    }
    // Differences along the path scale with the picture: counted on the path as given, most
    // strokes take the plain road without a copy of their path.
    const QSizeF cells = cellsAlong(path) * device.m11();
    if (cells.width() + cells.height() <= maximumCells) {
        painter.strokePath(path, pen);
        return;
    }
    const QPainterPath devicePath = device.map(path);
    // The outline the painter would fill, made where its pixels are: the pen scaled with the
    // picture (dashes are measured in pen widths, so they scale with it). Cut across the longer
    // way: a line that runs mostly down is cut into bands of rows, as columns of its transpose.
    QPainterPathStroker stroker(pen);
    stroker.setWidth(pen.widthF() * device.m11());
    const bool across = cells.width() >= cells.height();
    Outline outline = Outline::from(stroker.createStroke(devicePath));
    if (!across)
        outline = outline.transposed();
    const QPaintDevice *target = painter.device();
    const QRectF bounds = outline.path().controlPointRect();
    const double from = std::max(bounds.left(), 0.0);
    const double to = std::min(bounds.right(), !target ? 0.0 : across ? target->width() : target->height());
    QList<double> edges = outline.cuts(stripWidth, from, to);
    // The outer edges lie beyond the whole outline, so no curve crosses them either.
    edges.prepend(std::floor(bounds.left()) - 1);
    edges.append(std::ceil(bounds.right()) + 1);

    painter.save();
    painter.resetTransform();
    for (const Outline &piece : outline.strips(edges)) {
        if (!piece.contours.isEmpty())
            painter.fillPath(across ? piece.path() : piece.transposed().path(), pen.brush());
    }
    painter.restore();
}

} // namespace MermaidStroke
