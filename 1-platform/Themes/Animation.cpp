/*
 * Turns an animation description into a Qt easing curve and a length in milliseconds. The spring
 * factory measures how long the motion takes to settle, and that duration later maps Qt's 0 to 1
 * progress back to seconds for springValue. Springs reach Qt through a process-wide table of
 * parameter slots, filled under a mutex; once the table is full, a sampled spline takes over.
 */
#include "Themes/Animation.h"

#include <QPointF>
#include <array>
#include <mutex>
#include <optional>
#include <utility>
#include <cmath>
#include <numbers>

namespace {
// The motion counts as settled once it stays within this fraction of the distance.
constexpr double settleTolerance = 0.001;

// An underdamped spring crosses the target and swings out again, so the scan covers the full 10
// seconds instead of stopping at the first value inside the tolerance. A spring without damping
// never settles and comes out near 10 seconds.
double settlingTime(const Animation &a)
{
    // Scan for the last moment the motion is still outside the tolerance.
    double last = 0;
    for (double t = 0; t <= 10.0; t += 0.001) {
        if (std::abs(1.0 - a.springValue(t)) > settleTolerance)
            last = t;
    }
    // One step past the last sample outside; the floor of 0.01 applies when no sample is outside,
    // as with a response of 0.
    return std::max(last + 0.001, 0.01);
}
}

Animation Animation::linear(double duration)
{
    return {Curve::linear, duration};
}

Animation Animation::easeIn(double duration)
{
    return {Curve::easeIn, duration};
}

Animation Animation::easeOut(double duration)
{
    return {Curve::easeOut, duration};
}

Animation Animation::easeInOut(double duration)
{
    return {Curve::easeInOut, duration};
}

Animation Animation::spring(double response, double dampingFraction, double blendDuration)
{
    Animation a{Curve::spring, 0, response, dampingFraction, blendDuration};
    // Must follow the other fields, because settlingTime samples the spring through them; it does
    // not read the duration.
    a.duration = settlingTime(a);
    return a;
}

double Animation::springValue(double t) const
{
    if (response <= 0)
        return 1;
    // Unit mass with stiffness (2π / response)² and the given fraction of critical damping.
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::max(dampingFraction, 0.0);
    if (zeta < 1) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        const double envelope = std::exp(-zeta * omega * t);
        return 1 - envelope * (std::cos(omegaD * t) + (zeta * omega / omegaD) * std::sin(omegaD * t));
    }
    // Exactly 1 needs its own formula, since omegaD above and r2 - r1 below would be zero
    // divisors. With response 0.5 at 0.5 s, omega * t is 2π and the result is about 0.986.
    if (zeta == 1)
        return 1 - (1 + omega * t) * std::exp(-omega * t);
    // Overdamped: two decaying exponentials, r1 being the slower. Their weights make the position
    // 0 at t = 0.
    const double root = std::sqrt(zeta * zeta - 1);
    const double r1 = -omega * (zeta - root);
    const double r2 = -omega * (zeta + root);
    return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

namespace {
// QEasingCurve takes a spring only as a plain function pointer, so each distinct spring gets a
// slot of its own: a function instantiated per slot that reads the slot's parameters.
struct SpringSlot
{
    double response = 0, dampingFraction = 0, duration = 0;
};
constexpr int slotCount = 16;
std::array<SpringSlot, slotCount> springSlots;
int springSlotsUsed = 0;
std::mutex springSlotsLock;

template<int N>
qreal springEase(qreal progress)
{
    // Read without the lock: a slot is filled before its index is handed out and is not changed
    // afterwards.
    const SpringSlot &slot = springSlots[N];
    // The formula is only within the tolerance of 1 at the end, so the last frame is pinned to the
    // target.
    if (progress >= 1)
        return 1;
    const Animation spring{Animation::Curve::spring, slot.duration, slot.response, slot.dampingFraction};
    return spring.springValue(progress * slot.duration);
}

template<int... I>
constexpr std::array<QEasingCurve::EasingFunction, sizeof...(I)> springFunctions(std::integer_sequence<int, I...>)
{
    return {&springEase<I>...};
}
constexpr auto springEaseFunctions = springFunctions(std::make_integer_sequence<int, slotCount>());

std::optional<int> springSlot(const Animation &a)
{
    std::lock_guard guard(springSlotsLock);
    for (int i = 0; i < springSlotsUsed; ++i) {
        // The duration is not compared, as Animation::spring derives it from these two values.
        if (springSlots[i].response == a.response && springSlots[i].dampingFraction == a.dampingFraction)
            return i;
    }
    // Slots are never released, because curves already handed out keep pointing at their
    // functions. The 17th distinct spring therefore gets none.
    if (springSlotsUsed == slotCount)
        return std::nullopt;
    springSlots[springSlotsUsed] = {a.response, a.dampingFraction, a.duration};
    return springSlotsUsed++;
}
}

QEasingCurve Animation::easingCurve() const
{
    auto bezier = [](QPointF c1, QPointF c2) {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
        return curve;
    };
    switch (curve) {
    case Curve::linear:
        return QEasingCurve(QEasingCurve::Linear);
    case Curve::easeIn:
        return bezier({0.42, 0}, {1, 1});
    case Curve::easeOut:
        return bezier({0, 0}, {0.58, 1});
    case Curve::easeInOut:
        return bezier({0.42, 0}, {0.58, 1});
    case Curve::spring:
        break;
    }
    if (const auto slot = springSlot(*this)) {
        QEasingCurve spring;
        spring.setCustomType(springEaseFunctions[*slot]);
        return spring;
    }
    // Out of slots: the spring sampled into a few cubic segments (Hermite form). Qt 6.4's
    // spline misbehaves past ten segments.
    constexpr int segments = 10;
    QEasingCurve spline(QEasingCurve::BezierSpline);
    auto value = [&](double progress) { return progress >= 1 ? 1.0 : springValue(progress * duration); };
    // Numeric derivative over a small window, one-sided at the ends where the window is cut to
    // 0...1.
    auto slope = [&](double progress) {
        const double lo = std::max(progress - 1e-4, 0.0), hi = std::min(progress + 1e-4, 1.0);
        return (value(hi) - value(lo)) / (hi - lo);
    };
    for (int i = 0; i < segments; ++i) {
        const double x0 = double(i) / segments, x1 = double(i + 1) / segments, dx = x1 - x0;
        const double y0 = value(x0), y1 = value(x1);
        // A cubic Bézier matches the end slopes when its inner points sit a third of the way in
        // along the tangents. With ten segments dx is 0.1, so the first one has them at x = 0.033
        // and 0.067. The last segment ends at (1, 1), where Qt expects a spline to finish.
        spline.addCubicBezierSegment(QPointF(x0 + dx / 3, y0 + slope(x0) * dx / 3),
                                     QPointF(x1 - dx / 3, y1 - slope(x1) * dx / 3), QPointF(x1, y1));
    }
    return spline;
}

int Animation::durationMilliseconds() const
{
    return int(std::lround(duration * 1000));
}
