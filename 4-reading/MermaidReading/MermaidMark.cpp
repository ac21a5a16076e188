/*
 * Turns the mark at a line's end into a few drawable pieces. Everything is measured from the tip
 * in a frame the line itself defines: one unit vector along the line and one across it, so a
 * single set of offsets serves lines at any angle. The small helpers fill in only the fields their
 * kind uses.
 */
#include "MermaidReading/MermaidMark.h"

#include <cmath>

namespace {

MermaidMark strokeMark(QList<QPointF> points)
{
    return {MermaidMark::Kind::stroke, std::move(points), {}, 0};
}
MermaidMark fillMark(QList<QPointF> points)
{
    return {MermaidMark::Kind::fill, std::move(points), {}, 0};
}
MermaidMark hollow(QList<QPointF> points)
{
    return {MermaidMark::Kind::hollow, std::move(points), {}, 0};
}
MermaidMark ring(QPointF centre, double radius)
{
    return {MermaidMark::Kind::ring, {}, centre, radius};
}

} // namespace

QList<MermaidMark> MermaidMark::pieces(MermaidScene::Line::EndMark mark, QPointF tip, QPointF from)
{
    const double dx = tip.x() - from.x();
    const double dy = tip.y() - from.y();
    const double length = std::hypot(dx, dy);
    // The negated comparison also catches a NaN length, so neither zero nor NaN reaches the
    // divisions below.
    if (!(length > 0))
        return {};
    const QPointF u(dx / length, dy / length);
    // A quarter turn of u, so +p and -p offsets mirror across the line: u = (1, 0) gives p = (0,
    // 1).
    const QPointF p(-u.y(), u.x());
    // A bar 12 points long across the line, d points back from the tip.
    const auto bar = [&](double d) { return strokeMark({tip - d * u + 6 * p, tip - d * u - 6 * p}); };
    // Two prongs spreading from 12 points back to 7 either side of the tip.
    const auto foot = [&] { return strokeMark({tip + 7 * p, tip - 12 * u, tip - 7 * p}); };

    using Kind = MermaidScene::Line::EndMark::Kind;
    switch (mark.kind) {
    case Kind::arrow:
        return {fillMark({tip, tip - 7.2 * u + 3.5 * p, tip - 7.2 * u - 3.5 * p})};
    case Kind::open:
        return {strokeMark({tip - 7.2 * u + 3.5 * p, tip, tip - 7.2 * u - 3.5 * p})};
    case Kind::triangle:
        return {hollow({tip, tip - 12 * u + 7 * p, tip - 12 * u - 7 * p})};
    case Kind::diamond:
        return {hollow({tip, tip - 7 * u + 5 * p, tip - 14 * u, tip - 7 * u - 5 * p})};
    case Kind::diamondFilled:
        return {fillMark({tip, tip - 7 * u + 5 * p, tip - 14 * u, tip - 7 * u - 5 * p})};
    case Kind::circle:
        return {ring(tip - 4 * u, 4)};
    case Kind::cross:
        return {strokeMark({tip - 9 * u - 4 * p, tip - u + 4 * p}),
                strokeMark({tip - 9 * u + 4 * p, tip - u - 4 * p})};
    // The second piece sits clear of the first: a ring centred 16 back covers 12 to 20, behind the
    // bar at 6, and one centred 21 back covers 17 to 25, behind the foot that ends at 12.
    case Kind::crowsFoot:
        if (!mark.many && !mark.zero)
            return {bar(6), bar(12)};
        if (!mark.many)
            return {bar(6), ring(tip - 16 * u, 4)};
        if (!mark.zero)
            return {foot(), bar(17)};
        return {foot(), ring(tip - 21 * u, 4)};
    }
    return {};
}
