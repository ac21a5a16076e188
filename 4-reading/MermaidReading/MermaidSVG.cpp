/*
 * Serialises a finished scene as one SVG document. MermaidScene::svg creates a single Writer,
 * which turns the style's ink, secondary and page colours into hex once and appends each element
 * to its string out. The drawing methods build attribute lists and leave the formatting of
 * coordinates, colours, paths and text to the free functions above them. SVG paints in document
 * order, so the order of the calls in svg decides what covers what. Text is placed line by line
 * from the measurer's metrics, because plain SVG text ignores line breaks.
 */
#include "MermaidReading/MermaidSVG.h"

#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidMark.h"
#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidText.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace MermaidSVG {

namespace {

// The largest double has 309 digits before the point in fixed notation, and the buffer holds those
// with a sign and a few decimals. A failed conversion gives 0, which is still a valid attribute
// value.
QString fixed(double value, int decimals)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return QStringLiteral("0");
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// The code points XML 1.0 permits. Surrogates lie in the gap between D7FF and E000, so one tested
// on its own is refused.
bool allowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

// Alpha is not part of the result; callers that need it write a separate opacity attribute. Red 1,
// green 0.5 and blue 0 become 255, 128 and 0, hence #FF8000. Components out of range are clamped,
// and a NaN or infinite one counts as 0.
QString hex(const MermaidColour &colour)
{
    const auto component = [](double value) {
        const double scaled = std::round(value * 255);
        return std::isfinite(scaled) ? int(std::clamp(scaled, 0.0, 255.0)) : 0;
    };
    const int rgb = component(colour.red) * 65536 + component(colour.green) * 256 + component(colour.blue);
    return u'#' + QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
}

// At most one decimal, and none when it would be zero: 12.34 gives 12.3 and 12.96 gives 13. Small
// negatives such as -0.04 round to minus zero, which the comparison with 0 catches, so "-0" is not
// written. NaN and infinity also become 0.
QString number(double value)
{
    const double rounded = std::round(value * 10) / 10;
    if (!std::isfinite(rounded) || rounded == 0)
        return QStringLiteral("0");
    return fixed(rounded, rounded == std::trunc(rounded) ? 0 : 1);
}

// With smooth set, each inner corner is cut short and bridged by an arc of radius 10. The points
// (0,0), (50,0), (50,50) give "M0,0 L40,0 A10,10 0 0 1 50,10 L50,50"; without smooth the corner
// stays as "L50,0". A single point yields only the move.
QString pathData(const QList<QPointF> &points, bool smooth)
{
    if (points.isEmpty())
        return {};
    const auto pair = [](QPointF p) { return number(p.x()) + u',' + number(p.y()); };
    QString data = u'M' + pair(points.first());
    if (smooth && points.size() >= 3) {
        for (qsizetype i = 1; i + 1 < points.size(); ++i) {
            const QPointF b = points[i - 1];
            const QPointF p = points[i];
            const QPointF n = points[i + 1];
            const double inLength = std::hypot(p.x() - b.x(), p.y() - b.y());
            const double outLength = std::hypot(n.x() - p.x(), n.y() - p.y());
            // Repeated points have no direction to divide out, so such a corner falls through to a
            // plain line.
            if (inLength > 0 && outLength > 0) {
                const QPointF u = (p - b) / inLength;
                const QPointF v = (n - p) / outLength;
                // The angle between the incoming and outgoing directions, 0 for straight on.
                // Rounding can push the dot product of two unit vectors just past 1, where acos
                // returns NaN, hence the clamp.
                const double turn = std::acos(std::clamp(u.x() * v.x() + u.y() * v.y(), -1.0, 1.0));
                // A nearly straight corner needs no arc, and for a near reversal the tangent below
                // would grow without bound; the upper limit is pi less 0.001.
                if (turn > 0.001 && turn < 3.1405926535897932) {
                    // The distance from the corner to where a circle of radius 10 touches both
                    // segments. For a right angle it is 10 x tan(45 degrees) = 10.
                    const double t = 10 * std::tan(turn / 2);
                    // The sign of the cross product tells the side of the turn. With y downwards a
                    // positive one is clockwise, which is sweep flag 1.
                    const bool sweep = u.x() * v.y() > u.y() * v.x();
                    data += u" L"_qs + pair(p - u * t) + u" A10,10 0 0 "_qs + (sweep ? u'1' : u'0') + u' '
                        + pair(p + v * t);
                    continue;
                }
            }
            data += u" L"_qs + pair(p);
        }
    } else {
        for (qsizetype i = 1; i + 1 < points.size(); ++i)
            data += u" L"_qs + pair(points[i]);
    }
    // The loops stop before the last point, as it has no outgoing segment and so no corner to
    // round.
    if (points.size() >= 2)
        data += u" L"_qs + pair(points.last());
    return data;
}

// Besides replacing the markup characters, this drops what XML forbids: control characters other
// than tab, line feed and carriage return, and surrogates without a partner. A proper surrogate
// pair is copied whole before the test, since each half alone would be refused.
QString escaped(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            result += c;
            result += text[++i];
            continue;
        }
        switch (c.unicode()) {
        case u'&': result += u"&amp;"; break;
        case u'<': result += u"&lt;"; break;
        case u'>': result += u"&gt;"; break;
        case u'"': result += u"&quot;"; break;
        default:
            if (allowedInXml(c.unicode()))
                result += c;
        }
    }
    return result;
}

} // namespace MermaidSVG

namespace {

using MermaidSVG::hex;
using MermaidSVG::number;
using Attributes = QList<std::pair<QString, QString>>;

// Keeps a reference to the style, which must therefore outlive the writer. The three colours are
// converted once, as nearly every element uses one of them.
class Writer
{
public:
    explicit Writer(const MermaidStyle &style)
        : style(style), ink(hex(style.ink)), secondary(hex(style.secondary)), page(hex(style.page))
    {
    }

    void element(QStringView name, const Attributes &attributes)
    {
        out += u'<';
        out += name;
        appendAttributes(attributes);
        out += u"/>\n";
    }

    // One text element per line; baseline i at top + i x line height + ascender + 1.
    void text(const QString &text, const MermaidFont &font, double top, const Attributes &before,
              const Attributes &after)
    {
        const MermaidFontMetrics metrics = MermaidMeasurer::current().metrics(font);
        const double lineHeight = metrics.lineHeight();
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            out += u"<text";
            appendAttributes(before);
            // An empty line still writes its element and takes up its step. With top 16, line
            // height 18 and ascender 14 the baselines fall at 31, 49 and so on.
            appendAttributes({{u"y"_qs, number(top + double(i) * lineHeight + metrics.ascender + 1)}});
            appendAttributes(after);
            out += u'>' + MermaidSVG::escaped(lines[i]) + u"</text>\n"_qs;
        }
    }

    // Draws only the outline, with whatever paint the caller gives, so box() can call it twice for
    // one frame. The bars of a subroutine are not drawn here but by box().
    void shape(const MermaidScene::Box &box, const Attributes &paint)
    {
        const QRectF &f = box.frame;
        const double w = f.width();
        const double h = f.height();
        const Attributes rect{{u"x"_qs, number(f.left())}, {u"y"_qs, number(f.top())},
                              {u"width"_qs, number(w)}, {u"height"_qs, number(h)}};
        using Shape = MermaidScene::Shape;
        switch (box.shape) {
        case Shape::rectangle:
        case Shape::subroutine:
            element(u"rect", rect + paint);
            break;
        case Shape::rounded:
            // The corner radius is 6 but no more than half of either side: a box 8 high gets 4.
            element(u"rect", rect + Attributes{{u"rx"_qs, number(std::min({6.0, w / 2, h / 2}))}} + paint);
            break;
        case Shape::stadium:
            element(u"rect", rect + Attributes{{u"rx"_qs, number(std::min(w, h) / 2)}} + paint);
            break;
        case Shape::cylinder:
            element(u"rect", rect + Attributes{{u"rx"_qs, number(std::min(10.0, w / 2))}, {u"ry"_qs, u"5"_qs}}
                        + paint);
            break;
        case Shape::circle:
            element(u"ellipse", Attributes{{u"cx"_qs, number(f.center().x())}, {u"cy"_qs, number(f.center().y())},
                                           {u"rx"_qs, number(w / 2)}, {u"ry"_qs, number(h / 2)}}
                                    + paint);
            break;
        case Shape::diamond: {
            const QPointF c = f.center();
            element(u"polygon", Attributes{{u"points"_qs, points({{c.x(), f.top()}, {f.right(), c.y()},
                                                                 {c.x(), f.bottom()}, {f.left(), c.y()}})}}
                                    + paint);
            break;
        }
        case Shape::hexagon: {
            // The slanted ends take a quarter of the width, but no more than half the height,
            // which keeps their slope at 45 degrees or steeper: 100 by 40 gives 20, 60 by 40 gives
            // 15.
            const double k = std::min(w / 4, h / 2);
            const double midY = f.center().y();
            element(u"polygon",
                    Attributes{{u"points"_qs, points({{f.left() + k, f.top()}, {f.right() - k, f.top()},
                                                      {f.right(), midY}, {f.right() - k, f.bottom()},
                                                      {f.left() + k, f.bottom()}, {f.left(), midY}})}}
                        + paint);
            break;
        }
        }
    }

    // The path runs from the centre to the rim, along the arc and back. The outline in the page
    // colour shows as a thin gap between neighbouring wedges.
    void wedge(const MermaidScene::Wedge &wedge)
    {
        const double cx = wedge.centre.x();
        const double cy = wedge.centre.y();
        const double r = wedge.radius;
        const auto at = [&](double angle) {
            return number(cx + r * std::cos(angle)) + u',' + number(cy + r * std::sin(angle));
        };
        const QString radii = number(r) + u',' + number(r);
        const double sweep = wedge.end - wedge.start;
        QString d = u'M' + number(cx) + u',' + number(cy) + u" L"_qs + at(wedge.start);
        // The angles come from sums and divisions, so a single slice may fall a rounding error
        // short of a full turn; the small tolerance still counts it as whole.
        if (sweep >= 2 * std::numbers::pi * (1 - 1e-9)) {
            // A whole disc: an arc whose ends meet draws nothing in SVG, so go round in two halves.
            d += u" A"_qs + radii + u" 0 0 1 "_qs + at(wedge.start + std::numbers::pi);
            d += u" A"_qs + radii + u" 0 0 1 "_qs + at(wedge.end);
        } else {
            // Two arcs of this radius join the same ends clockwise, and the large-arc flag picks
            // one. A slice of 75% sweeps 270 degrees and needs 1; with 0 it would be drawn as a
            // different, shorter arc.
            d += u" A"_qs + radii + u" 0 "_qs + (sweep > std::numbers::pi ? u'1' : u'0') + u" 1 "_qs + at(wedge.end);
        }
        d += u" Z";
        element(u"path", {{u"d"_qs, d},
                          {u"fill"_qs, hex(MermaidStyle::seriesColour(wedge.fillIndex))},
                          {u"stroke"_qs, page},
                          {u"stroke-width"_qs, u"1.5"_qs}});
    }

    // Both kinds are backgrounds and stay almost transparent. A band has no border and may take a
    // series colour, while a group has a dashed border in ink. The label goes in the top left
    // corner, not the middle, which is left for the contents.
    void groupOrBand(const MermaidScene::Box &box)
    {
        if (box.band) {
            shape(box, {{u"fill"_qs, box.tint ? hex(MermaidStyle::seriesColour(*box.tint)) : ink},
                        {u"fill-opacity"_qs, box.tint ? u"0.08"_qs : u"0.035"_qs},
                        {u"stroke"_qs, u"none"_qs}});
        } else {
            shape(box, {{u"fill"_qs, ink},
                        {u"fill-opacity"_qs, u"0.025"_qs},
                        {u"stroke"_qs, ink},
                        {u"stroke-opacity"_qs, u"0.3"_qs},
                        {u"stroke-width"_qs, u"1"_qs},
                        {u"stroke-dasharray"_qs, u"4 3"_qs}});
        }
        if (box.label.isEmpty())
            return;
        text(box.label, MermaidFont::bold(style.fontSize), box.frame.top() + 5,
             {{u"x"_qs, number(box.frame.left() + 8)}},
             {{u"text-anchor"_qs, u"start"_qs}, {u"fill"_qs, secondary}, {u"font-weight"_qs, u"600"_qs}});
    }

    // The box is drawn in layers: page backing, translucent fill with border, bars or dividers,
    // then the label. A dot ends early, so its label, if it has one, is not written.
    void box(const MermaidScene::Box &box)
    {
        const QRectF &f = box.frame;
        if (box.isDot) {
            element(u"ellipse", {{u"cx"_qs, number(f.center().x())},
                                 {u"cy"_qs, number(f.center().y())},
                                 {u"rx"_qs, number(f.width() / 2)},
                                 {u"ry"_qs, number(f.height() / 2)},
                                 {u"fill"_qs, ink}});
            return;
        }
        if (box.fillIndex) {
            // A solid series colour covers what lies beneath by itself, so it needs no page
            // backing. This branch also skips border, bars and dividers.
            shape(box, {{u"fill"_qs, hex(MermaidStyle::seriesColour(*box.fillIndex))}, {u"stroke"_qs, u"none"_qs}});
        } else {
            const QString colour = box.tint ? hex(MermaidStyle::seriesColour(*box.tint)) : ink;
            const QString fillOpacity = box.tint ? u"0.22"_qs : u"0.05"_qs;
            const QString strokeOpacity = box.tint ? u"1"_qs : u"0.55"_qs;
            // An opaque backing in the page colour. The fill that follows has an opacity of 0.05
            // or 0.22, and lines drawn earlier would show through it.
            shape(box, {{u"fill"_qs, page}, {u"stroke"_qs, u"none"_qs}});
            shape(box, {{u"fill"_qs, colour},
                        {u"fill-opacity"_qs, fillOpacity},
                        {u"stroke"_qs, colour},
                        {u"stroke-opacity"_qs, strokeOpacity},
                        {u"stroke-width"_qs, box.strong ? u"2.2"_qs : u"1.2"_qs}});
            if (box.shape == MermaidScene::Shape::subroutine) {
                for (const double x : {f.left() + 7, f.right() - 7}) {
                    element(u"line", {{u"x1"_qs, number(x)},
                                      {u"y1"_qs, number(f.top())},
                                      {u"x2"_qs, number(x)},
                                      {u"y2"_qs, number(f.bottom())},
                                      {u"stroke"_qs, colour},
                                      {u"stroke-opacity"_qs, strokeOpacity},
                                      {u"stroke-width"_qs, u"1.2"_qs}});
                }
            }
            // Dividers are heights in the scene, not offsets from the top of the box.
            for (const double y : box.dividers) {
                element(u"line", {{u"x1"_qs, number(f.left())},
                                  {u"y1"_qs, number(y)},
                                  {u"x2"_qs, number(f.right())},
                                  {u"y2"_qs, number(y)},
                                  {u"stroke"_qs, colour},
                                  {u"stroke-opacity"_qs, strokeOpacity},
                                  {u"stroke-width"_qs, u"1"_qs}});
            }
        }
        if (box.label.isEmpty())
            return;
        const MermaidFont font{style.fontSize, box.labelBold};
        const double height = MermaidText::size(box.label, font).height();
        Attributes after{{u"text-anchor"_qs, u"middle"_qs}, {u"fill"_qs, ink}};
        if (box.labelBold)
            after.append({u"font-weight"_qs, u"600"_qs});
        // Subtracting half the measured height from the centre gives the top of the text block, so
        // a label of several lines is centred as a whole.
        text(box.label, font, f.center().y() - height / 2, {{u"x"_qs, number(f.center().x())}}, after);
    }

    // Draws the path, then its end marks, then the label, so that marks and label cover the
    // stroke.
    void line(const MermaidScene::Line &line)
    {
        // The marks below read the neighbour of each end point, which needs two points.
        if (line.points.size() < 2)
            return;
        const MermaidColour colour = line.colourIndex ? MermaidStyle::seriesColour(*line.colourIndex)
                                                      : style.ink.withAlpha(line.faint ? 0.3 : 0.7);
        const QString c = hex(colour);
        const QString a = fixedOpacity(colour.alpha);
        const Attributes stroke{{u"stroke"_qs, c}, {u"stroke-opacity"_qs, a}};
        // The first match wins: a thick line is 2.4 wide even when it has a series colour or is
        // faint.
        const QString width = line.thick ? u"2.4"_qs : line.colourIndex ? u"2"_qs : line.faint ? u"1"_qs : u"1.2"_qs;
        Attributes path{{u"d"_qs, MermaidSVG::pathData(line.points, line.smooth)}, {u"fill"_qs, u"none"_qs}};
        path += stroke;
        path.append({u"stroke-width"_qs, width});
        if (line.dashed)
            path.append({u"stroke-dasharray"_qs, u"4 3"_qs});
        element(u"path", path);

        const qsizetype last = line.points.size() - 1;
        // The mark sits on the last point and takes its direction from the one before. Marks
        // receive colour and opacity only, so they stay solid on a dashed line.
        if (line.arrowAtEnd)
            marks(MermaidMark::pieces(line.endMark, line.points[last], line.points[last - 1]), c, a, stroke);
        // At the start the direction runs the other way, from the second point to the first.
        // Without a start mark of its own the line repeats its end mark.
        if (line.arrowAtStart)
            marks(MermaidMark::pieces(line.startMark.value_or(line.endMark), line.points[0], line.points[1]), c,
                  a, stroke);

        if (!line.label || line.label->isEmpty())
            return;
        const QPointF m = MermaidScene::midpoint(line.points);
        const MermaidFont font = MermaidFont::regular(style.fontSize);
        const QSizeF size = MermaidText::size(*line.label, font);
        // A patch in the page colour interrupts the line behind the words, 4 wider on each side
        // and 1 taller above and below. Text of 40 by 16 centred on (100,50) gets a patch at
        // (76,41) of 48 by 18.
        element(u"rect", {{u"x"_qs, number(m.x() - size.width() / 2 - 4)},
                          {u"y"_qs, number(m.y() - size.height() / 2 - 1)},
                          {u"width"_qs, number(size.width() + 8)},
                          {u"height"_qs, number(size.height() + 2)},
                          {u"fill"_qs, page}});
        text(*line.label, font, m.y() - size.height() / 2, {{u"x"_qs, number(m.x())}},
             {{u"text-anchor"_qs, u"middle"_qs}, {u"fill"_qs, secondary}});
    }

    // The origin's y is the top of the text, but its x is the left edge, the middle or the right
    // edge according to the alignment. When both flags are set, inverse wins over secondary.
    void label(const MermaidScene::Label &label)
    {
        using Alignment = MermaidScene::Label::Alignment;
        const QString anchor = label.alignment == Alignment::left    ? u"start"_qs
                             : label.alignment == Alignment::right ? u"end"_qs
                                                                   : u"middle"_qs;
        const QString colour = label.inverse ? page : label.secondary ? secondary : ink;
        // Small text is 2 below the style's size but not under 9: 14 gives 12, and 10 gives 9.
        const MermaidFont font = label.small ? MermaidFont::regular(std::max(style.fontSize - 2, 9.0))
                                             : MermaidFont{style.fontSize, label.bold};
        Attributes after{{u"text-anchor"_qs, anchor}, {u"fill"_qs, colour}};
        if (label.bold)
            after.append({u"font-weight"_qs, u"600"_qs});
        // Other text inherits its size from the svg element, so only small labels state one.
        if (label.small)
            after.append({u"font-size"_qs, number(font.pointSize)});
        text(label.text, font, label.origin.y(), {{u"x"_qs, number(label.origin.x())}}, after);
    }

    QString out;

private:
    // Opacities keep two decimals because number() has just one and would turn 0.25 into 0.3.
    static QString fixedOpacity(double alpha)
    {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, alpha, std::chars_format::fixed, 2);
        return result.ec == std::errc() ? QString::fromLatin1(buffer, result.ptr - buffer) : u"1.00"_qs;
    }

    static QString points(const QList<QPointF> &list)
    {
        QString result;
        for (const QPointF &p : list) {
            if (!result.isEmpty())
                result += u' ';
            result += number(p.x()) + u',' + number(p.y());
        }
        return result;
    }

    // A mark may consist of several pieces, painted in list order. Hollow shapes and rings are
    // filled with the page colour rather than left empty, so the line drawn before them does not
    // run through their inside.
    void marks(const QList<MermaidMark> &pieces, const QString &c, const QString &a, const Attributes &stroke)
    {
        for (const MermaidMark &piece : pieces) {
            switch (piece.kind) {
            case MermaidMark::Kind::stroke:
                element(u"polyline", Attributes{{u"points"_qs, points(piece.points)}, {u"fill"_qs, u"none"_qs}}
                                         + stroke + Attributes{{u"stroke-width"_qs, u"1.2"_qs}});
                break;
            case MermaidMark::Kind::fill:
                element(u"polygon", {{u"points"_qs, points(piece.points)},
                                     {u"fill"_qs, c},
                                     {u"fill-opacity"_qs, a},
                                     {u"stroke"_qs, u"none"_qs}});
                break;
            case MermaidMark::Kind::hollow:
                element(u"polygon", Attributes{{u"points"_qs, points(piece.points)}, {u"fill"_qs, page}} + stroke
                                        + Attributes{{u"stroke-width"_qs, u"1.2"_qs}});
                break;
            case MermaidMark::Kind::ring:
                element(u"circle", Attributes{{u"cx"_qs, number(piece.centre.x())},
                                              {u"cy"_qs, number(piece.centre.y())},
                                              {u"r"_qs, number(piece.radius)},
                                              {u"fill"_qs, page}}
                                       + stroke + Attributes{{u"stroke-width"_qs, u"1.2"_qs}});
                break;
            }
        }
    }

    // Values go out as they stand, without escaping. The callers pass numbers, colours, path data
    // and fixed keywords, none of which hold a quote or an ampersand; diagram text goes through
    // escaped() as element content instead.
    void appendAttributes(const Attributes &attributes)
    {
        for (const auto &[name, value] : attributes)
            out += u' ' + name + u"=\""_qs + value + u'"';
    }

    const MermaidStyle &style;
    const QString ink;
    const QString secondary;
    const QString page;
};

} // namespace

QString MermaidScene::svg(const MermaidStyle &style) const
{
    Writer writer(style);
    // The viewBox matches the stated width and height, so one unit is one pixel at full size. The
    // style lets a narrower container shrink the picture in proportion.
    writer.out += u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "_qs + number(size.width()) + u' '
        + number(size.height()) + u"\" width=\""_qs + number(size.width()) + u"\" height=\""_qs + number(size.height())
        + u"\" font-family=\"-apple-system, BlinkMacSystemFont, 'Helvetica Neue', sans-serif\" font-size=\""_qs
        + number(style.fontSize) + u"\" style=\"max-width:100%;height:auto\">\n"_qs;
    for (const Wedge &wedge : wedges)
        writer.wedge(wedge);
    // Groups and bands go before the lines and the ordinary boxes, which would otherwise be tinted
    // by them.
    for (const Box &box : boxes) {
        if (box.isGroup || box.band)
            writer.groupOrBand(box);
    }
    // Most connections belong under the boxes, whose page backing then hides the part of a line
    // that runs inside.
    for (const Line &line : lines) {
        if (!line.onTop)
            writer.line(line);
    }
    for (const Box &box : boxes) {
        if (!box.isGroup && !box.band)
            writer.box(box);
    }
    // Lines marked onTop wait until the boxes are done, or the backing would cover them.
    for (const Line &line : lines) {
        if (line.onTop)
            writer.line(line);
    }
    // Free labels come last, so nothing is painted over them.
    for (const Label &label : labels)
        writer.label(label);
    writer.out += u"</svg>";
    return writer.out;
}
