#pragma once

#include "MermaidReading/MermaidScene.h"

#include <QList>
#include <QPointF>

// One drawable piece of a line-end mark, in points. The raster drawing and the SVG writer paint
// the same pieces, so a line end looks alike on screen, in PNG and in SVG.
struct MermaidMark {
    enum class Kind {
        stroke, // open polyline stroked in the line's colour
        fill,   // closed polygon filled with the line's colour
        hollow, // closed polygon filled with the page colour, outlined in the line's colour
        ring,   // circle filled with the page colour, outlined in the line's colour
    };

    Kind kind = Kind::stroke;
    QList<QPointF> points; // stroke, fill, hollow
    QPointF centre;        // ring
    double radius = 0;     // ring

    // The pieces of `mark` at `tip` for a line arriving from the direction of `from`, in drawing
    // order; none when the two points coincide (no direction).
    static QList<MermaidMark> pieces(MermaidScene::Line::EndMark mark, QPointF tip, QPointF from);

    friend bool operator==(const MermaidMark &, const MermaidMark &) = default;
};
