#pragma once

#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QSizeF>

#include <utility>

class QPainter;

// Strokes a diagram's path. Qt's antialiasing rasterizer takes a fill in bands of a few hundred
// cells, walks the whole outline again for every band, and finds each cell's place by walking
// its row: one outline of n cells costs about n squared, and a long slanting line (a fan of
// parallel edges across a wide picture) took seconds. Such a stroke's outline is cut at
// whole-pixel columns (or rows) into strips, each filled on its own: every pixel gets its
// coverage from the same outline, once.
namespace MermaidStroke {

void stroke(QPainter &painter, const QPainterPath &path, const QPen &pen);

// About how many cells of a raster fill the path's edges touch, across (width) and down (height),
// in device pixels: what decides whether its stroke is cut, and which way.
QSizeF cellsAlong(const QPainterPath &devicePath);

// A filled outline as closed contours of lines and cubic curves.
struct Outline {
    struct Segment {
        QPointF end;
        bool curve = false;
        QPointF first;  // a curve's control points
        QPointF second;

        static Segment line(QPointF end) { return {end, false, {}, {}}; }
        static Segment cubic(QPointF first, QPointF second, QPointF end) { return {end, true, first, second}; }
    };
    struct Contour {
        QPointF start;
        QList<Segment> segments; // the last ends at the start
    };
    QList<Contour> contours;

    static Outline from(const QPainterPath &path);
    QPainterPath path() const; // winding fill
    Outline transposed() const; // x and y swapped

    // Whole multiples of `step` from `from` to `to` that no curve spans: where strips may meet.
    QList<double> cuts(double step, double from, double to) const;
    // The outline clipped to each strip between consecutive edges (ascending x); within a strip
    // every point winds as in the whole outline.
    QList<Outline> strips(const QList<double> &edges) const;
};

} // namespace MermaidStroke
