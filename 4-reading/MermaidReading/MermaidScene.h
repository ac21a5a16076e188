#pragma once

#include "MermaidReading/MermaidStyle.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

// A laid-out diagram: boxes, lines, labels and pie wedges at absolute positions in points, origin
// at the top left, y growing downward, with the picture's size. Colours are not part of it: a
// MermaidStyle supplies them when the scene is drawn (MermaidScene.cpp) or written as SVG
// (MermaidSVG.cpp). Each list is drawn in its own order within its layer.
struct MermaidScene {
    enum class Shape { rectangle, rounded, stadium, circle, diamond, hexagon, cylinder, subroutine };

    struct Box {
        QRectF frame;
        Shape shape = Shape::rectangle;
        QString label;               // lines separated by "\n"; empty means no text
        bool isGroup = false;        // cluster: behind the lines, faint fill, dashed outline, title
        std::optional<int> fillIndex; // solid series colour, no outline
        bool isDot = false;          // a solid ink ellipse; no outline, no label
        std::optional<int> tint;     // series colour tinting a plain box or a band
        bool band = false;           // background band: behind the lines, filled, title
        bool strong = false;         // heavier outline of a plain box
        QList<double> dividers;      // y positions of rules across a plain box
        bool labelBold = false;      // a plain box's label in the semibold face
    };

    struct Line {
        // The decoration at a line end. For crowsFoot the two flags are the entity-relationship
        // cardinality at that end (many, zero); the other kinds ignore them.
        struct EndMark {
            enum class Kind { crowsFoot, arrow, cross, circle, open, triangle, diamond, diamondFilled };
            Kind kind = Kind::arrow;
            bool many = false;
            bool zero = false;

            constexpr EndMark(Kind k = Kind::arrow) : kind(k) {}
            static constexpr EndMark crowsFoot(bool many, bool zero)
            {
                EndMark mark(Kind::crowsFoot);
                mark.many = many;
                mark.zero = zero;
                return mark;
            }
            friend constexpr bool operator==(const EndMark &a, const EndMark &b)
            {
                return a.kind == b.kind
                    && (a.kind != Kind::crowsFoot || (a.many == b.many && a.zero == b.zero));
            }
        };

        QList<QPointF> points;          // fewer than two draws nothing
        bool dashed = false;            // 4 on, 3 off
        bool thick = false;
        bool arrowAtEnd = true;
        bool arrowAtStart = false;
        EndMark endMark;
        std::optional<QString> label;   // centred on the midpoint over a page-coloured plate
        std::optional<EndMark> startMark; // none: the start uses endMark
        std::optional<int> colourIndex; // none: ink at reduced opacity
        bool smooth = true;             // interior corners rounded with radius 10
        bool faint = false;
        bool onTop = false;             // drawn after all boxes
    };

    struct Label {
        // As the platform's text alignments: centre centres each line on origin.x, right ends it
        // there, any other starts it there.
        enum class Alignment { left, centre, right, justified, natural };

        QString text;                   // lines separated by "\n"
        QPointF origin;                 // y: top of the first line
        bool bold = false;
        Alignment alignment = Alignment::centre;
        bool secondary = false;
        bool small = false;             // regular face at max(font size - 2, 9); bold ignored
        bool inverse = false;           // page colour; wins over secondary
    };

    struct Wedge {
        QPointF centre;
        double radius = 0;
        double start = 0;               // radians; the sweep runs to `end` with increasing angle,
        double end = 0;                 // clockwise on the page since y points down
        int fillIndex = 0;
    };

    // A bitmap of the scene: `size` in points, `bitmap` holding scale times as many pixels, with
    // that density and device pixel ratio. A null bitmap means it could not be made.
    struct Picture {
        QSizeF size;
        QImage bitmap;
    };

    QSizeF size;
    QList<Box> boxes;
    QList<Line> lines;
    QList<Label> labels;
    QList<Wedge> wedges;

    MermaidScene() = default;
    explicit MermaidScene(QSizeF size) : size(size) {}

    // The point halfway along a polyline's length; (0, 0) for none, the point itself for one.
    static QPointF midpoint(const QList<QPointF> &points);

    // Paints the scene at scene coordinates (y down) in six layers: wedges, groups and bands,
    // lines under the boxes, the other boxes, lines on top, labels. No background is painted.
    // The painter's state is restored afterwards.
    void draw(QPainter &painter, const MermaidStyle &style) const;
    // A transparent bitmap of ceil(size x scale) pixels (at least 1 x 1), or a null bitmap when
    // the size is not finite or the bitmap would exceed maxPicturePixels.
    Picture image(const MermaidStyle &style, double scale) const;
    // The picture for a screen that shows it `shownWidth` points wide (0: at the scene's width;
    // never wider than that) at `pixelRatio` device pixels per point: image() at shownScale().
    Picture shownImage(const MermaidStyle &style, double shownWidth, double pixelRatio) const;
    // No more pixels than are shown, and no more than maxShownPixels: pixelRatio, times the
    // shown width over the scene's width when that is less, lowered to the pixel bound.
    static double shownScale(QSizeF size, double shownWidth, double pixelRatio);
    // The PNG bytes of image(), with its pixel density recorded; none when it cannot be made.
    std::optional<QByteArray> png(const MermaidStyle &style, double scale) const;
    // The whole diagram as one standalone SVG element.
    QString svg(const MermaidStyle &style) const;

    static QPainterPath path(Shape shape, const QRectF &rect);
    // A polyline with its interior corners rounded (radius 10).
    static QPainterPath smoothPath(const QList<QPointF> &points);

    // Diagram text is untrusted: no picture is larger than this.
    static constexpr double maxPicturePixels = 40'000'000;
    // Pictures for the screen (block pictures, the reading view) hold at most this many.
    static constexpr double maxShownPixels = 8'000'000;
};
