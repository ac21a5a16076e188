// No fused multiply-add: contracted and separate roundings give different coordinates.
#pragma GCC optimize("fp-contract=off")

#include "VarneNotes/Links/ForceLayout.h"

#include <algorithm>
#include <cmath>

namespace ForceLayoutMath {

// The sources are tried in order: seed, neighbour, anchor, spiral. Nothing here is random, so
// equal input gives equal starts.
Point startPosition(qsizetype index, const std::optional<Point> &seed, const std::optional<Point> &neighbour,
                    bool isAnchor)
{
    if (seed)
        return *seed;
    if (neighbour) {
        // The angle points from the origin through the neighbour, and the index fans siblings out
        // around it in seven steps from -1.05 to 1.05 radians, so new nodes start on the outer
        // side.
        const double theta = std::atan2(neighbour->y, neighbour->x) + double((index % 7) - 3) * 0.35;
        return {neighbour->x + 60 * std::cos(theta), neighbour->y + 60 * std::sin(theta)};
    }
    if (isAnchor)
        return {0, 0};
    // The added 0.5 keeps index 0 off the origin, at a radius of about 28, where the anchor may
    // start.
    const double r = 40 * std::sqrt(double(index) + 0.5);
    const double theta = double(index) * 2.399963229728653;
    return {r * std::cos(theta), r * std::sin(theta)};
}

// Each force pass only changes velocities; positions move in the last loop, so the pair and centre
// passes see the same coordinates whatever the body order.
void tick(Parameters &p, std::vector<Motion> &bodies, const std::vector<Spring> &springs,
          const std::vector<char> &isAnchor)
{
    // Cooling comes before the empty check, so that a layout without bodies still settles.
    p.alpha += (p.alphaTarget - p.alpha) * p.alphaDecay;
    if (bodies.empty())
        return;
    const double alpha = p.alpha;

    for (const Spring &spring : springs) {
        Motion &a = bodies[size_t(spring.a)];
        Motion &b = bodies[size_t(spring.b)];
        // Springs measure the ends where their velocities would take them, including changes from
        // earlier springs, so the spring order affects the result.
        double dx = (b.x + b.vx) - (a.x + a.vx);
        double dy = (b.y + b.vy) - (a.y + a.vy);
        if (dx == 0 && dy == 0)
            dx = dy = 0.01;
        const double l = std::sqrt(dx * dx + dy * dy);
        // With l = 150, length 100, strength 1 and alpha 1, k is 1/3 and each end gains 25 towards
        // the other.
        const double k = (l - spring.length) / l * alpha * spring.strength;
        b.vx -= dx * k * 0.5;
        b.vy -= dy * k * 0.5;
        a.vx += dx * k * 0.5;
        a.vy += dy * k * 0.5;
    }

    const size_t n = bodies.size();
    for (size_t i = 0; i < n; ++i) {
        Motion &bi = bodies[i];
        for (size_t j = i + 1; j < n; ++j) {
            Motion &bj = bodies[j];
            double dx = bj.x - bi.x;
            double dy = bj.y - bi.y;
            if (dx == 0 && dy == 0) {
                // Bodies on the same spot have no direction to part in, so one is derived from
                // their indices, which keeps the run repeatable.
                dx = double(j - i) * 0.37;
                dy = double(i + j) * 0.21;
            }
            // The floor of 36 treats anything closer than 6 units as 6 apart, which bounds the
            // repulsion and keeps the divisions below from reaching zero. A negative charge
            // repels.
            const double d2 = std::max(dx * dx + dy * dy, 36.0);
            const double w = p.charge * alpha / d2;
            bi.vx += dx * w;
            bi.vy += dy * w;
            bj.vx -= dx * w;
            bj.vy -= dy * w;
            const double s = bi.radius + bj.radius;
            const double d = std::sqrt(d2);
            if (s > d) {
                // Overlap is not scaled by alpha, so it still separates bodies once the layout has
                // cooled.
                const double c = (s - d) / d * 0.7;
                bi.vx -= dx * c;
                bi.vy -= dy * c;
                bj.vx += dx * c;
                bj.vy += dy * c;
            }
        }
    }

    const double W = p.boundsHalfWidth;
    const double H = p.boundsHalfHeight;
    const bool bounded = W > 0 && H > 0;
    // The pull is stronger along the shorter side, so the cloud takes on the rectangle's shape: W
    // = 400 and H = 200 give shapeX 1 and shapeY 2.
    const double shapeX = bounded ? std::min(std::max(H / W, 1.0), 2.5) : 1.0;
    const double shapeY = bounded ? std::min(std::max(W / H, 1.0), 2.5) : 1.0;
    for (size_t i = 0; i < n; ++i) {
        Motion &body = bodies[i];
        if (body.orbit == 0) {
            const bool anchor = isAnchor[i];
            const double c = (anchor ? 2.5 : 0.3) * p.anchorStrength * alpha;
            body.vx -= body.x * c * (anchor ? 1.0 : shapeX);
            body.vy -= body.y * c * (anchor ? 1.0 : shapeY);
        } else if (body.orbit > 0) {
            // Dividing x by the aspect turns the ring into an ellipse. A negative orbit takes
            // neither branch and gets no central pull.
            const double ex = body.x / p.orbitAspect;
            const double r = std::max(1.0, std::sqrt(ex * ex + body.y * body.y));
            const double k = (r - body.orbit) / r * p.orbitStrength * alpha;
            body.vx -= body.x * k;
            body.vy -= body.y * k;
        }
    }

    if (bounded) {
        for (Motion &body : bodies) {
            if (body.pinned)
                continue;
            const double limitX = std::max(0.0, W - body.radius / 2);
            const double limitY = std::max(0.0, H);
            const double nx = body.x + body.vx;
            const double ny = body.y + body.vy;
            // The border is soft: a fifth of the predicted overshoot is taken off the velocity, so
            // 10 units beyond the limit cost 2.
            if (std::abs(nx) > limitX)
                body.vx -= 0.2 * (nx - std::copysign(limitX, nx));
            if (std::abs(ny) > limitY)
                body.vy -= 0.2 * (ny - std::copysign(limitY, ny));
        }
    }

    const double keep = 1 - p.velocityDecay;
    for (Motion &body : bodies) {
        if (body.pinned) {
            // The forces above also reached pinned bodies, so their velocity is cleared here and
            // none carries over into the next tick.
            body.vx = body.vy = 0;
            continue;
        }
        body.vx *= keep;
        body.vy *= keep;
        body.x += body.vx;
        body.y += body.vy;
    }
}

} // namespace ForceLayoutMath
