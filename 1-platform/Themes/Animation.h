#pragma once
#include <QEasingCurve>
#include <Qt>

// An animation curve with its timing, in seconds. Timing curves are the platform's cubic
// Béziers (ease-in 0.42 0 1 1, ease-out 0 0 0.58 1, ease-in-out 0.42 0 0.58 1); a spring becomes a
// damped-spring easing curve that runs until the motion settles.
struct Animation
{
    enum class Curve { linear, easeIn, easeOut, easeInOut, spring };

    Curve curve = Curve::easeInOut;
    double duration = 0.35; // seconds; for a spring, derived from response and damping
    double response = 0;
    double dampingFraction = 0;
    double blendDuration = 0;

    static Animation linear(double duration);
    static Animation easeIn(double duration);
    static Animation easeOut(double duration);
    static Animation easeInOut(double duration);
    static Animation spring(double response, double dampingFraction, double blendDuration = 0);

    QEasingCurve easingCurve() const;
    int durationMilliseconds() const;
    // For a spring: its position (0 at rest before, 1 at the target) `seconds` after the start.
    double springValue(double seconds) const;

    friend bool operator==(const Animation &, const Animation &) = default;
};

// How a view comes and goes.
struct Transition
{
    enum class Kind { identity, opacity, scale, slide, move };
    Kind kind = Kind::opacity;
    Qt::Edge edge = Qt::TopEdge; // for `move`

    static Transition identity() { return {Kind::identity}; }
    static Transition opacity() { return {Kind::opacity}; }
    static Transition scale() { return {Kind::scale}; }
    static Transition slide() { return {Kind::slide}; }
    static Transition move(Qt::Edge edge) { return {Kind::move, edge}; }

    friend bool operator==(const Transition &, const Transition &) = default;
};
