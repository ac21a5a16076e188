#pragma once

#include <QHash>
#include <QList>

#include <cmath>
#include <functional>
#include <future>
#include <optional>
#include <stop_token>
#include <tuple>
#include <utility>
#include <vector>

// The numeric half of the force layout, shared by every identifier type; compiled once, without
// fused multiply-add, so that the same input gives the same coordinates on every machine.
namespace ForceLayoutMath {

struct Motion {
    double x = 0, y = 0;
    double vx = 0, vy = 0;
    bool pinned = false;
    double radius = 0;
    double orbit = 0;
    bool operator==(const Motion &) const = default;
};

struct Spring {
    int a = 0;
    int b = 0;
    double length = 0;
    double strength = 1;
    bool operator==(const Spring &) const = default;
};

struct Parameters {
    double alpha = 1;
    double alphaTarget = 0;
    double alphaMin = 0.002;
    double alphaDecay = 0.020502271193923338;
    double velocityDecay = 0.42;
    double charge = -900;
    double anchorStrength = 0.12;
    double boundsHalfWidth = 0;
    double boundsHalfHeight = 0;
    double orbitAspect = 1;
    double orbitStrength = 0.08;
    bool operator==(const Parameters &) const = default;
};

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point &) const = default;
};

// Where body `index` starts: its seed, else 60 units out from its placement neighbour, else the
// origin for the anchor, else a point of the golden-angle spiral.
Point startPosition(qsizetype index, const std::optional<Point> &seed, const std::optional<Point> &neighbour,
                    bool isAnchor);
// One step of the simulation; `isAnchor` holds one flag per body.
void tick(Parameters &parameters, std::vector<Motion> &bodies, const std::vector<Spring> &springs,
          const std::vector<char> &isAnchor);

} // namespace ForceLayoutMath

// A small deterministic force simulation for drawing link graphs: springs hold linked nodes at a
// rest distance, all nodes repel and are pushed apart when they overlap, the anchor is held at
// the centre, nodes may settle on rings, and the cloud may be kept inside a rectangle. The
// pairwise pass is quadratic: hosts settle large graphs off the main thread (settleInBackground).
template<class Id>
class ForceLayout
{
public:
    struct Body : ForceLayoutMath::Motion {
        Id id;
        bool operator==(const Body &) const = default;
    };
    using Spring = ForceLayoutMath::Spring;
    using Point = ForceLayoutMath::Point;
    struct Link {
        Id a;
        Id b;
        double length = 0;
    };

    ForceLayout(const QList<Id> &ids, const std::function<double(const Id &)> &radius, const QList<Link> &links,
                const std::optional<Id> &anchor = std::nullopt, const QHash<Id, Point> &seed = {},
                const std::function<double(const Id &)> &orbit = [](const Id &) { return 0.0; })
    {
        for (qsizetype i = 0; i < ids.size(); ++i)
            m_lookup.insert(ids[i], int(i));
        QHash<Id, Id> neighbour;
        for (const Link &link : links) {
            if (!seed.contains(link.a) && seed.contains(link.b))
                neighbour.insert(link.a, link.b);
            else if (!seed.contains(link.b) && seed.contains(link.a))
                neighbour.insert(link.b, link.a);
        }
        m_ids.reserve(ids.size());
        m_motion.reserve(size_t(ids.size()));
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const Id &id = ids[i];
            std::optional<Point> own;
            if (const auto found = seed.constFind(id); found != seed.cend())
                own = *found;
            std::optional<Point> near;
            if (const auto found = neighbour.constFind(id); found != neighbour.cend())
                near = seed.value(*found);
            const Point start = ForceLayoutMath::startPosition(i, own, near, anchor && *anchor == id);
            ForceLayoutMath::Motion body;
            body.x = start.x;
            body.y = start.y;
            body.radius = radius(id);
            body.orbit = orbit(id);
            m_ids.append(id);
            m_motion.push_back(body);
        }
        std::vector<int> degree(m_motion.size(), 0);
        std::vector<std::tuple<int, int, double>> kept;
        for (const Link &link : links) {
            const auto a = m_lookup.constFind(link.a);
            const auto b = m_lookup.constFind(link.b);
            if (a == m_lookup.cend() || b == m_lookup.cend() || *a == *b)
                continue;
            kept.emplace_back(*a, *b, link.length);
            ++degree[size_t(*a)];
            ++degree[size_t(*b)];
        }
        for (const auto &[a, b, length] : kept)
            m_springs.push_back({a, b, length, 1.0 / std::max(1, std::min(degree[size_t(a)], degree[size_t(b)]))});
        m_anchor = anchor;
    }

    void tick()
    {
        std::vector<char> flags(m_motion.size(), 0);
        if (m_anchor) {
            for (qsizetype i = 0; i < m_ids.size(); ++i)
                flags[size_t(i)] = m_ids[i] == *m_anchor;
        }
        ForceLayoutMath::tick(m_parameters, m_motion, m_springs, flags);
    }
    // Ticks until settled or `limit` ticks were made; answers the number of ticks made. A stop
    // request ends it between two ticks.
    int settle(int limit = 400, std::stop_token stop = {})
    {
        int ticks = 0;
        while (ticks < limit && !isSettled() && !stop.stop_requested()) {
            tick();
            ++ticks;
        }
        return ticks;
    }
    bool isSettled() const { return m_parameters.alpha < m_parameters.alphaMin && m_parameters.alphaTarget == 0; }
    void reheat(double value = 0.5) { m_parameters.alpha = std::max(m_parameters.alpha, value); }

    void pin(const Id &id, Point at)
    {
        if (const auto found = m_lookup.constFind(id); found != m_lookup.cend()) {
            ForceLayoutMath::Motion &body = m_motion[size_t(*found)];
            body.pinned = true;
            body.x = at.x;
            body.y = at.y;
            body.vx = body.vy = 0;
        }
    }
    void release(const Id &id)
    {
        if (const auto found = m_lookup.constFind(id); found != m_lookup.cend())
            m_motion[size_t(*found)].pinned = false;
    }
    std::optional<Point> position(const Id &id) const
    {
        const auto found = m_lookup.constFind(id);
        if (found == m_lookup.cend())
            return std::nullopt;
        const ForceLayoutMath::Motion &body = m_motion[size_t(*found)];
        return Point{body.x, body.y};
    }
    QHash<Id, Point> positions() const
    {
        QHash<Id, Point> all;
        for (auto it = m_lookup.cbegin(); it != m_lookup.cend(); ++it)
            all.insert(it.key(), Point{m_motion[size_t(it.value())].x, m_motion[size_t(it.value())].y});
        return all;
    }
    QList<Body> bodies() const
    {
        QList<Body> all;
        all.reserve(m_ids.size());
        for (qsizetype i = 0; i < m_ids.size(); ++i) {
            Body body;
            static_cast<ForceLayoutMath::Motion &>(body) = m_motion[size_t(i)];
            body.id = m_ids[i];
            all.append(body);
        }
        return all;
    }
    const std::vector<Spring> &springs() const { return m_springs; }

    const std::optional<Id> &anchor() const { return m_anchor; }
    void setAnchor(const std::optional<Id> &anchor) { m_anchor = anchor; }
    double alpha() const { return m_parameters.alpha; }
    void setAlpha(double value) { m_parameters.alpha = value; }
    double alphaTarget() const { return m_parameters.alphaTarget; }
    void setAlphaTarget(double value) { m_parameters.alphaTarget = value; }
    double alphaMin() const { return m_parameters.alphaMin; }
    double alphaDecay() const { return m_parameters.alphaDecay; }
    double velocityDecay() const { return m_parameters.velocityDecay; }
    double charge() const { return m_parameters.charge; }
    void setCharge(double value) { m_parameters.charge = value; }
    double anchorStrength() const { return m_parameters.anchorStrength; }
    void setAnchorStrength(double value) { m_parameters.anchorStrength = value; }
    double boundsHalfWidth() const { return m_parameters.boundsHalfWidth; }
    void setBoundsHalfWidth(double value) { m_parameters.boundsHalfWidth = value; }
    double boundsHalfHeight() const { return m_parameters.boundsHalfHeight; }
    void setBoundsHalfHeight(double value) { m_parameters.boundsHalfHeight = value; }
    double orbitAspect() const { return m_parameters.orbitAspect; }
    void setOrbitAspect(double value) { m_parameters.orbitAspect = value; }
    double orbitStrength() const { return m_parameters.orbitStrength; }
    void setOrbitStrength(double value) { m_parameters.orbitStrength = value; }

    bool operator==(const ForceLayout &) const = default;

private:
    QList<Id> m_ids;
    std::vector<ForceLayoutMath::Motion> m_motion;
    QHash<Id, int> m_lookup;
    std::vector<Spring> m_springs;
    std::optional<Id> m_anchor;
    ForceLayoutMath::Parameters m_parameters;
};

// Settles a copy of the layout on a thread of its own, so that a host's main thread never waits
// for the quadratic passes; a stop request ends it between two ticks.
template<class Id>
std::future<ForceLayout<Id>> settleInBackground(ForceLayout<Id> layout, int limit = 400, std::stop_token stop = {})
{
    return std::async(std::launch::async, [layout = std::move(layout), limit, stop]() mutable {
        layout.settle(limit, stop);
        return layout;
    });
}
