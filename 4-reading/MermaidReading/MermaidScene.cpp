/*
 * Paints a laid-out scene through a QPainter and renders it into bitmaps. draw() walks the scene's
 * lists layer by layer and hands each element to a helper above it, which takes its outline from
 * path(), smoothPath() or polyline() and its colours from the style. image() checks the pixel
 * bounds, makes the bitmap and runs draw() on it through onPoolThread(); shownImage() and png()
 * both go through image(), the first with a scale from shownScale(). Text is placed with the
 * current MermaidMeasurer, so painting has to run under the caller's one.
 */
#include "MermaidReading/MermaidScene.h"

#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidMark.h"
#include "MermaidReading/MermaidPNG.h"
#include "MermaidReading/MermaidStroke.h"
#include "MermaidReading/MermaidText.h"

#include <QPainter>
#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <climits>
#include <functional>
#include <cmath>
#include <numbers>

namespace {

// Turns dots per inch into the dots per metre that QImage records: 72 / 0.0254 rounds to 2835.
constexpr double sceneMetresPerInch = 0.0254;
constexpr double cornerRadius = 10;

using Box = MermaidScene::Box;
using Line = MermaidScene::Line;
using Label = MermaidScene::Label;

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

// The width is in scene units, so it grows with the painter's scale.
QPen pen(const MermaidColour &colour, double width, bool dashed = false)
{
    // Joins as an SVG draws them by default: mitred up to a miter length of 4 widths, bevelled
    // beyond, so a line that turns back leaves no spike.
    QPen result(QBrush(colour.qColor()), width, Qt::SolidLine, Qt::FlatCap, Qt::SvgMiterJoin);
    result.setMiterLimit(4);
    // A zero width would divide by zero in the pattern, so such a pen stays solid. At width 1.2
    // the pattern becomes 3.33 on, 2.5 off.
    if (dashed && width > 0) {
        // Qt measures dashes in pen widths; the pattern is 4 points on, 3 off.
        result.setDashPattern({4 / width, 3 / width});
        result.setDashOffset(0);
    }
    return result;
}

void fill(QPainter &painter, QPainterPath path, const MermaidColour &colour)
{
    // QPainterPath fills odd-even by default, which leaves holes where an outline crosses itself.
    // The path is taken by value so that the caller's keeps its own rule.
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path, colour.qColor());
}

void stroke(QPainter &painter, const QPainterPath &path, const MermaidColour &colour, double width,
            bool dashed = false)
{
    MermaidStroke::stroke(painter, path, pen(colour, width, dashed));
}

QPainterPath polyline(const QList<QPointF> &points, bool closed)
{
    QPainterPath path;
    // first() needs a non-empty list; no points give an empty path, which paints nothing.
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    if (closed)
        path.closeSubpath();
    return path;
}

// Draws text lines from `top`, one line height apart, each placed by xOf(its width). The
// baseline sits one point under the line's top plus the ascender, as in the SVG writer.
void drawText(QPainter &painter, const QString &text, const MermaidFont &font,
              const MermaidColour &colour, double top, const std::function<double(double)> &xOf)
{
    const MermaidMeasurer &measurer = MermaidMeasurer::current();
    const MermaidFontMetrics metrics = measurer.metrics(font);
    const double lineHeight = metrics.lineHeight();
    painter.setFont(font.qFont(painter.device()));
    painter.setPen(QPen(colour.qColor()));
    const QStringList lines = text.split(u'\n');
    // The offset is counted from the line's index, so a skipped empty line still takes its height:
    // in "a\n\nb" the "b" sits two line heights below the "a".
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        // Each line is measured by itself, so a centred or right-aligned text is aligned line by
        // line and not as one block.
        const double x = xOf(measurer.width(lines[i], font));
        painter.drawText(QPointF(x, top + double(i) * lineHeight + metrics.ascender + 1), lines[i]);
    }
}

// Draws the pieces of a line's end mark in list order. Outlines are 1.2 wide and solid, whatever
// the width or dashes of the line they belong to.
void drawMarkPieces(QPainter &painter, const QList<MermaidMark> &pieces, const MermaidColour &colour,
                    const MermaidColour &page)
{
    for (const MermaidMark &piece : pieces) {
        switch (piece.kind) {
        case MermaidMark::Kind::stroke:
            stroke(painter, polyline(piece.points, false), colour, 1.2);
            break;
        case MermaidMark::Kind::fill:
            fill(painter, polyline(piece.points, true), colour);
            break;
        case MermaidMark::Kind::hollow: {
            const QPainterPath path = polyline(piece.points, true);
            // The page-coloured fill hides the line already drawn beneath the mark. It comes
            // before the outline, since it would otherwise cover the outline's inner half.
            fill(painter, path, page);
            stroke(painter, path, colour, 1.2);
            break;
        }
        case MermaidMark::Kind::ring: {
            QPainterPath path;
            path.addEllipse(piece.centre, piece.radius, piece.radius);
            fill(painter, path, page);
            stroke(painter, path, colour, 1.2);
            break;
        }
        }
    }
}

void drawWedge(QPainter &painter, const MermaidScene::Wedge &wedge, const MermaidStyle &style)
{
    QPainterPath path;
    path.moveTo(wedge.centre);
    const QRectF circle(wedge.centre.x() - wedge.radius, wedge.centre.y() - wedge.radius,
                        2 * wedge.radius, 2 * wedge.radius);
    // Qt's angles grow counter-clockwise on the page; the scene's grow clockwise (y down).
    constexpr double degrees = 180 / std::numbers::pi;
    // The arc joins itself to the centre with a straight edge, and closing the path adds the other
    // one. Both angles are negated to turn clockwise: start 0 and end pi/2 give a sweep of -90
    // degrees, from the right of the circle to its bottom.
    path.arcTo(circle, -wedge.start * degrees, -(wedge.end - wedge.start) * degrees);
    path.closeSubpath();
    fill(painter, path, MermaidStyle::seriesColour(wedge.fillIndex));
    // The page-coloured outline reads as a gap between neighbouring slices.
    stroke(painter, path, style.page, 1.5);
}

// The flags are tested in a fixed order: dot, band, series fill, group, plain. A box with several
// of them takes the first look that matches, so a band that is also a group gets no dashed
// outline. Outline weight, bars and dividers belong to the plain case alone.
void drawBox(QPainter &painter, const Box &box, const MermaidStyle &style)
{
    const QRectF &frame = box.frame;
    const QPainterPath outline = MermaidScene::path(box.shape, frame);
    if (box.isDot) {
        QPainterPath dot;
        dot.addEllipse(frame);
        fill(painter, dot, style.ink);
        return;
    }
    if (box.band) {
        fill(painter, outline,
             box.tint ? MermaidStyle::seriesColour(*box.tint).withAlpha(0.08) : style.ink.withAlpha(0.035));
    } else if (box.fillIndex) {
        fill(painter, outline, MermaidStyle::seriesColour(*box.fillIndex));
    } else if (box.isGroup) {
        fill(painter, outline, style.ink.withAlpha(0.025));
        stroke(painter, outline, style.ink.withAlpha(0.3), 1, true);
    } else {
        const MermaidColour tintFill =
            box.tint ? MermaidStyle::seriesColour(*box.tint).withAlpha(0.22) : style.ink.withAlpha(0.05);
        const MermaidColour edge =
            box.tint ? MermaidStyle::seriesColour(*box.tint) : style.ink.withAlpha(0.55);
        // The tint is translucent, and lines under the boxes are painted before plain boxes;
        // without the page colour first they would show through.
        fill(painter, outline, style.page);
        fill(painter, outline, tintFill);
        stroke(painter, outline, edge, box.strong ? 2.2 : 1.2);
        if (box.shape == MermaidScene::Shape::subroutine) {
            QPainterPath bars;
            // The two inner bars stand 7 points in from the sides; path() gives this shape the
            // same outline as a rectangle.
            for (const double x : {frame.left() + 7, frame.right() - 7}) {
                bars.moveTo(x, frame.top());
                bars.lineTo(x, frame.bottom());
            }
            stroke(painter, bars, edge, box.strong ? 2.2 : 1.2);
        }
        if (!box.dividers.isEmpty()) {
            QPainterPath rules;
            // Dividers are scene positions, not offsets into the frame: a rule 30 below a frame
            // top of 100 is stored as 130.
            for (const double y : box.dividers) {
                rules.moveTo(frame.left(), y);
                rules.lineTo(frame.right(), y);
            }
            stroke(painter, rules, edge, 1);
        }
    }

    if (box.label.isEmpty())
        return;
    // Titles of groups and bands start 5 below the top and 8 from the left, in bold whatever
    // labelBold says. Other labels are centred both ways.
    if (box.isGroup || box.band) {
        drawText(painter, box.label, MermaidFont::bold(style.fontSize), style.secondary,
                 frame.top() + 5, [&](double) { return frame.left() + 8; });
    } else {
        const MermaidFont font{style.fontSize, box.labelBold};
        // The height of the whole text centres the block: a text 40 high in a frame centred at y
        // 100 starts at 80.
        const double height = MermaidText::size(box.label, font).height();
        drawText(painter, box.label, font, style.ink, frame.center().y() - height / 2,
                 [&](double width) { return frame.center().x() - width / 2; });
    }
}

void drawLine(QPainter &painter, const Line &line, const MermaidStyle &style)
{
    // The end marks below read the point next to each end, so two points are the least this can
    // work with.
    if (line.points.size() < 2)
        return;
    // A series colour takes precedence over faint, which only lowers the opacity of an ink line.
    const MermaidColour colour = line.colourIndex ? MermaidStyle::seriesColour(*line.colourIndex)
                                                  : style.ink.withAlpha(line.faint ? 0.3 : 0.7);
    // Thick wins with 2.4, then a series colour with 2.0, then faint with 1.0; a plain line is
    // 1.2. A line both thick and faint is therefore 2.4 wide at opacity 0.3.
    const double width = (line.colourIndex || line.thick) ? (line.thick ? 2.4 : 2.0)
                                                          : (line.faint ? 1.0 : 1.2);
    const QPainterPath path = line.smooth ? MermaidScene::smoothPath(line.points)
                                          : polyline(line.points, false);
    stroke(painter, path, colour, width, line.dashed);

    // Marks are given the end point and its neighbour from the unsmoothed points, which fix the
    // direction they face. They follow the stroke so that hollow ones can cover it.
    const qsizetype last = line.points.size() - 1;
    if (line.arrowAtEnd)
        drawMarkPieces(painter, MermaidMark::pieces(line.endMark, line.points[last], line.points[last - 1]),
                       colour, style.page);
    if (line.arrowAtStart)
        drawMarkPieces(painter,
                       MermaidMark::pieces(line.startMark.value_or(line.endMark), line.points[0],
                                           line.points[1]),
                       colour, style.page);

    if (!line.label || line.label->isEmpty())
        return;
    const MermaidFont font = MermaidFont::regular(style.fontSize);
    const QSizeF size = MermaidText::size(*line.label, font);
    // The midpoint is taken on the unsmoothed polyline, so on a rounded corner the label may sit
    // slightly off the curve.
    const QPointF m = MermaidScene::midpoint(line.points);
    // The plate interrupts the line behind the text, so it has to come after the stroke and before
    // the text. It reaches 4 beyond the text at the sides and 1 above and below: a 60 x 15 label
    // gets a 68 x 17 plate.
    painter.fillRect(QRectF(m.x() - size.width() / 2 - 4, m.y() - size.height() / 2 - 1,
                            size.width() + 8, size.height() + 2),
                     style.page.qColor());
    drawText(painter, *line.label, font, style.secondary, m.y() - size.height() / 2,
             [&](double w) { return m.x() - w / 2; });
}

void drawLabel(QPainter &painter, const Label &label, const MermaidStyle &style)
{
    // Small text is 2 points smaller but not below 9: size 14 gives 12, size 10 gives 9.
    const MermaidFont font = label.small ? MermaidFont::regular(std::max(style.fontSize - 2, 9.0))
                                         : MermaidFont{style.fontSize, label.bold};
    const MermaidColour colour = label.inverse ? style.page : label.secondary ? style.secondary : style.ink;
    const double x = label.origin.x();
    drawText(painter, label.text, font, colour, label.origin.y(), [&](double width) {
        // origin.x is the centre, right end or left end of each line; justified and natural fall
        // through to the left-aligned case.
        switch (label.alignment) {
        case Label::Alignment::centre:
            return x - width / 2;
        case Label::Alignment::right:
            return x - width;
        default:
            return x;
        }
    });
}

// Runs work on a thread of Qt's global pool and waits for it. Qt's raster engine hands each long
// run of spans to that pool in slices of 64 unless it paints on one of the pool's own threads; an
// antialiased line across a wide picture is thousands of one-pixel spans, and those hand-offs cost
// many times the filling itself (a 500-edge hub flowchart took seconds per picture on the main
// thread and a fraction of one here). When no pool thread is free the work runs here: waiting for
// one could wait on a job that waits on this thread. The caller's measurer goes along, so text is
// drawn as it was measured.
void onPoolThread(const std::function<void()> &work)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    // Already on a pool thread there is nothing to gain from a hand-off, and waiting for a second
    // pool thread would tie up two.
    if (pool->contains(QThread::currentThread())) {
        work();
        return;
    }
    // Read here, before the hand-off, because the job has to install the caller's measurer on its
    // own thread.
    const MermaidMeasurer &measurer = MermaidMeasurer::current();
    // Starts at zero, so acquire() blocks until the job releases it. The job captures locals by
    // reference, which holds only because this function does not return before then.
    QSemaphore done;
    const bool started = pool->tryStart([&] {
        const MermaidMeasurer::Scope scope(measurer);
        work();
        done.release();
    });
    // A refused job has not run and will not run later, so the work is done exactly once in either
    // branch.
    if (started)
        done.acquire();
    else
        work();
}

} // namespace

// Measures by length, not by number of points. For (0,0), (10,0), (10,30) the total is 40; the
// first segment uses 10 of the 20 wanted, and the remaining 10 are a third of the second, which
// gives (10,10).
QPointF MermaidScene::midpoint(const QList<QPointF> &points)
{
    if (points.isEmpty())
        return {0, 0};
    if (points.size() == 1)
        return points.first();
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        total += length(points[i] - points[i - 1]);
    double remaining = total / 2;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        const double segment = length(b - a);
        // Repeated points make segments of length zero, which must be skipped because the fraction
        // divides by the length.
        if (segment > 0 && segment >= remaining)
            return a + (b - a) * (remaining / segment);
        remaining -= segment;
    }
    // Reached when all points coincide, or when rounding leaves a trace of length over.
    return points.last();
}

// Builds the outline of a shape within the rectangle, for filling and stroking alike.
QPainterPath MermaidScene::path(Shape shape, const QRectF &rect)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const double w = rect.width();
    const double h = rect.height();
    switch (shape) {
    case Shape::rectangle:
    case Shape::subroutine:
        path.addRect(rect);
        break;
    case Shape::rounded: {
        // The radius is 6, or half the shorter side when that is less: a 100 x 8 box gets 4. A
        // negative size is held at 0.
        const double r = std::max(0.0, std::min({w / 2, 6.0, h / 2}));
        path.addRoundedRect(rect, r, r);
        break;
    }
    case Shape::stadium: {
        // Half the shorter side makes the ends full semicircles: 20 for a 100 x 40 box.
        const double r = std::max(0.0, std::min(w, h) / 2);
        path.addRoundedRect(rect, r, r);
        break;
    }
    case Shape::circle:
        // Fills the frame, so it is a true circle only when the frame is square.
        path.addEllipse(rect);
        break;
    case Shape::diamond: {
        const QPointF c = rect.center();
        path.moveTo(c.x(), rect.top());
        path.lineTo(rect.right(), c.y());
        path.lineTo(c.x(), rect.bottom());
        path.lineTo(rect.left(), c.y());
        path.closeSubpath();
        break;
    }
    case Shape::hexagon: {
        // The slanted sides run at 45 degrees until they would take more than a quarter of the
        // width each: 100 x 40 gives 20, 60 x 40 gives 15. At least half the width thus stays
        // flat.
        const double k = std::min(h / 2, w / 4);
        const double midY = rect.center().y();
        path.moveTo(rect.left() + k, rect.top());
        path.lineTo(rect.right() - k, rect.top());
        path.lineTo(rect.right(), midY);
        path.lineTo(rect.right() - k, rect.bottom());
        path.lineTo(rect.left() + k, rect.bottom());
        path.lineTo(rect.left(), midY);
        path.closeSubpath();
        break;
    }
    case Shape::cylinder:
        // The lid is an ellipse 10 high, and the sides start at its middle, 5 below the top. The
        // bottom curve has its control point 5 below the frame and its ends 5 above, so its lowest
        // point just touches the frame's bottom. The body is left open, which keeps a stroke from
        // drawing a line across the lid.
        path.addEllipse(QRectF(rect.left(), rect.top(), w, 10));
        path.moveTo(rect.left(), rect.top() + 5);
        path.lineTo(rect.left(), rect.bottom() - 5);
        path.quadTo(QPointF(rect.center().x(), rect.bottom() + 5), QPointF(rect.right(), rect.bottom() - 5));
        path.lineTo(rect.right(), rect.top() + 5);
        break;
    }
    return path;
}

QPainterPath MermaidScene::smoothPath(const QList<QPointF> &points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    QPointF current = points.first();
    // Only interior points are corners; the first and last points are kept exactly.
    for (qsizetype i = 1; i + 1 < points.size(); ++i) {
        // A tangent arc: the first tangent runs from the current point to the corner, the second
        // from the corner to the next point.
        const QPointF corner = points[i];
        // Measured from where the previous fillet ended, not from the previous point, so current
        // has to be updated in both branches.
        const QPointF in = corner - current;
        const QPointF out = points[i + 1] - corner;
        const double inLength = length(in);
        const double outLength = length(out);
        if (inLength > 0 && outLength > 0) {
            const QPointF u = in / inLength;
            const QPointF v = out / outLength;
            // Rounding can push the dot product of two unit vectors just past 1 or -1, where acos
            // gives NaN. The result is 0 for straight on and pi for a full reversal.
            const double turn = std::acos(std::clamp(u.x() * v.x() + u.y() * v.y(), -1.0, 1.0));
            // A straight run needs no fillet, and near a reversal tan(turn / 2) grows without
            // bound; both keep the plain corner.
            if (turn > 0.001 && turn < std::numbers::pi - 0.001) {
                // Distance from the corner to each tangent point. A right angle gives 10: for
                // (0,0), (50,0), (50,50) the arc runs from (40,0) to (50,10) with handles of about
                // 5.52.
                const double t = cornerRadius * std::tan(turn / 2);
                const QPointF from = corner - u * t;
                const QPointF to = corner + v * t;
                // A circular arc of angle `turn` as one cubic: handles of 4/3 tan(turn/4) r.
                const double handle = 4.0 / 3.0 * std::tan(turn / 4) * cornerRadius;
                path.lineTo(from);
                path.cubicTo(from + u * handle, to - v * handle, to);
                current = to;
                continue;
            }
        }
        // Also taken when a repeated point leaves no direction to turn from or to.
        path.lineTo(corner);
        current = corner;
    }
    path.lineTo(points.last());
    return path;
}

void MermaidScene::draw(QPainter &painter, const MermaidStyle &style) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (const Wedge &wedge : wedges)
        drawWedge(painter, wedge, style);
    // The box list is walked twice with opposite conditions, so each box is painted once: groups
    // and bands here, the rest after the lines.
    for (const Box &box : boxes) {
        if (box.isGroup || box.band)
            drawBox(painter, box, style);
    }
    for (const Line &line : lines) {
        if (!line.onTop)
            drawLine(painter, line, style);
    }
    // Painted over the lines, so a line that runs into a plain box is hidden by the box's
    // page-coloured fill.
    for (const Box &box : boxes) {
        if (!box.isGroup && !box.band)
            drawBox(painter, box, style);
    }
    for (const Line &line : lines) {
        if (line.onTop)
            drawLine(painter, line, style);
    }
    for (const Label &label : labels)
        drawLabel(painter, label, style);
    painter.restore();
}

MermaidScene::Picture MermaidScene::image(const MermaidStyle &style, double scale) const
{
    Picture picture{size, {}};
    // Partial pixels round up so that nothing is cut off: 100.2 x 50 at scale 2 becomes 201 x 100.
    const double width = std::max(1.0, std::ceil(size.width() * scale));
    const double height = std::max(1.0, std::ceil(size.height() * scale));
    // Has to precede the conversions to int, which are undefined for values out of range. As each
    // side is at least 1, the product bound also keeps either side within 40 million.
    if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(scale)
        || width * height > maxPicturePixels)
        return picture;
    QImage bitmap(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return picture;
    // Drawn at 72 dpi, so one point of text is one unit before the picture's scale.
    const auto setDensity = [&](double pixelsPerPoint) {
        // Scale 1 records 2835 dots per metre, scale 2 records 5669. Values that do not fit become
        // 0 before the cast.
        const double perMetre = std::round(72.0 * pixelsPerPoint / sceneMetresPerInch);
        const int dotsPerMetre = perMetre >= 1 && perMetre <= INT_MAX ? int(perMetre) : 0;
        bitmap.setDotsPerMeterX(dotsPerMetre);
        bitmap.setDotsPerMeterY(dotsPerMetre);
    };
    // Set before the painter opens on the bitmap, because drawText() makes its font for that
    // device; enlarging is left to painter.scale().
    setDensity(1);
    // Stays false when no painter could be opened, so the caller gets a null bitmap and not a
    // blank one.
    bool painted = false;
    onPoolThread([&] {
        // A new QImage holds uninitialised pixels, and draw() paints no background.
        bitmap.fill(Qt::transparent);
        QPainter painter(&bitmap);
        if (!painter.isActive())
            return;
        painter.scale(scale, scale);
        draw(painter, style);
        painted = true;
    });
    if (!painted)
        return picture;
    // The bitmap measures the scene's size: scale x 72 pixels per inch.
    setDensity(scale);
    // Set only after painting: QPainter applies an image's device pixel ratio itself, which would
    // scale the scene a second time.
    if (scale > 0)
        bitmap.setDevicePixelRatio(scale);
    picture.bitmap = bitmap;
    return picture;
}

double MermaidScene::shownScale(QSizeF size, double shownWidth, double pixelRatio)
{
    // A ratio that is zero, negative or not finite counts as 1.
    double scale = std::isfinite(pixelRatio) && pixelRatio > 0 ? pixelRatio : 1;
    const double width = size.width();
    const double height = size.height();
    // Only ever shrinks: a 1600-wide scene shown 800 wide at ratio 2 gets scale 1, while one 400
    // wide keeps 2.
    if (std::isfinite(shownWidth) && shownWidth > 0 && width > shownWidth)
        scale *= shownWidth / width;
    // Rounds as image() does, so the bound is tested against the bitmap that will really be made.
    const auto pixels = [&](double s) {
        return std::max(1.0, std::ceil(width * s)) * std::max(1.0, std::ceil(height * s));
    };
    if (width > 0 && height > 0 && pixels(scale) > maxShownPixels) {
        // Pixels grow with the square of the scale. A 4000 x 4000 scene gets 0.7071, which rounds
        // up to 2829 x 2829, just over 8 million; one step of the loop brings it to 2826 x 2826.
        scale = std::sqrt(maxShownPixels / (width * height));
        // Rounding each side up may add a row or a column too many.
        while (pixels(scale) > maxShownPixels)
            scale *= 0.999;
    }
    return scale;
}

MermaidScene::Picture MermaidScene::shownImage(const MermaidStyle &style, double shownWidth, double pixelRatio) const
{
    return image(style, shownScale(size, shownWidth, pixelRatio));
}

std::optional<QByteArray> MermaidScene::png(const MermaidStyle &style, double scale) const
{
    const Picture picture = image(style, scale);
    // The null bitmap is image()'s only sign of failure and becomes an empty optional here.
    if (picture.bitmap.isNull())
        return std::nullopt;
    return MermaidPNG::encoded(picture.bitmap);
}
