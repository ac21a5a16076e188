// The force layout: start positions, springs, the first tick's exact values, pinning, cooling
// and settling, rings and the keep-inside rectangle.
#include "QStringPrinting.h"

#include "VarneNotes/Links/ForceLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Layout = ForceLayout<QString>;

// The default ring for the helper below: 0 draws each body towards the centre, while a negative
// value would switch that pull off.
double none(const QString &) { return 0; }

// Gives each body the same radius and passes the rest through. The radius is captured by value, so
// the function handed to the layout does not depend on this call's arguments.
Layout layout(const QStringList &ids, const QList<Layout::Link> &links = {},
              const std::optional<QString> &anchor = std::nullopt, const QHash<QString, Layout::Point> &seed = {},
              double radius = 0, std::function<double(const QString &)> orbit = none)
{
    return Layout(ids, [radius](const QString &) { return radius; }, links, anchor, seed, orbit);
}

} // namespace

TEST(ForceLayout, StartPositions)
{
    // An anchor without a seed starts exactly at the centre; a body that is not the anchor starts
    // off it, for index 0 at 40·√0.5 ≈ 28.28 on the x axis.
    EXPECT_EQ(layout({u"a"_qs}, {}, u"a"_qs).position(u"a"_qs), (Layout::Point{0, 0}));
    const auto lone = layout({u"a"_qs}).position(u"a"_qs);
    EXPECT_DOUBLE_EQ(lone->x, 40 * std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(lone->y, 0);
    // A seeded anchor keeps its seed.
    EXPECT_EQ(layout({u"a"_qs}, {}, u"a"_qs, {{u"a"_qs, {5, 7}}}).position(u"a"_qs), (Layout::Point{5, 7}));

    // Index 3 leaves 3 on division by 7: straight out from the neighbour; index 4 turns by 0.35.
    const QStringList ids{u"n"_qs, u"x"_qs, u"y"_qs, u"c"_qs, u"d"_qs};
    // x and y only fill places, so that c and d get the indices 3 and 4. The links run in opposite
    // directions, c to n and n to d, so a neighbour must be found from either end.
    const Layout placed = layout(ids, {{u"c"_qs, u"n"_qs, 50}, {u"n"_qs, u"d"_qs, 50}}, std::nullopt, {{u"n"_qs, {30, 40}}});
    const auto c = placed.position(u"c"_qs);
    // n lies 50 from the centre in direction (0.6, 0.8), and c goes 60 further the same way, to
    // (66, 88).
    EXPECT_DOUBLE_EQ(c->x, 30 + 60 * 0.6);
    EXPECT_DOUBLE_EQ(c->y, 40 + 60 * 0.8);
    // The turn is (index mod 7 − 3) · 0.35, which gives 0.35 for index 4.
    const double theta = std::atan2(40.0, 30.0) + 0.35;
    EXPECT_DOUBLE_EQ(placed.position(u"d"_qs)->x, 30 + 60 * std::cos(theta));
    EXPECT_DOUBLE_EQ(placed.position(u"d"_qs)->y, 40 + 60 * std::sin(theta));
    // A gone node's seed still places its linked newcomer.
    const Layout gone = layout({u"new"_qs}, {{u"old"_qs, u"new"_qs, 10}}, std::nullopt, {{u"old"_qs, {100, 0}}});
    // Index 0 turns by −3 · 0.35 = −1.05 from the direction of the old node, which is 0, so x is
    // about 129.85.
    EXPECT_NEAR(gone.position(u"new"_qs)->x, 100 + 60 * std::cos(-0.35 * 3), 1e-12);
    // A seed only helps with placing; it does not make a body for an id outside the list.
    EXPECT_FALSE(gone.position(u"old"_qs));
}

TEST(ForceLayout, SpringsSkipSelfAndMissingEndsAndSoftenBetweenHubs)
{
    // Of the five links, the one from a to itself and the one to the absent zz make no spring and
    // add nothing to a degree. The repeated a–b link is kept twice and counts twice, which is how
    // a reaches 2 and b 3.
    const Layout l = layout({u"a"_qs, u"b"_qs, u"c"_qs},
                            {{u"a"_qs, u"a"_qs, 10}, {u"a"_qs, u"zz"_qs, 10}, {u"a"_qs, u"b"_qs, 20}, {u"a"_qs, u"b"_qs, 20},
                             {u"b"_qs, u"c"_qs, 30}});
    ASSERT_EQ(l.springs().size(), 3u);
    // a has degree 2, b 3, c 1: a–b is softened to 1/2, b–c to a leaf stays stiff.
    EXPECT_EQ(l.springs()[0], (Layout::Spring{0, 1, 20, 0.5}));
    // Springs keep the order of the links, so index 2 is b–c. The strength fits one over the
    // smaller degree of the two ends: 1/2 for a–b, 1/1 here.
    EXPECT_EQ(l.springs()[2], (Layout::Spring{1, 2, 30, 1}));
}

TEST(ForceLayout, CoincidentBodiesSeparateByTheirIndices)
{
    // With equal positions there is no direction to push along, so the expected values use fixed
    // offsets instead. Both bodies sit at the centre, where the centre pull adds nothing to the
    // first tick.
    Layout l = layout({u"a"_qs, u"b"_qs}, {}, std::nullopt, {{u"a"_qs, {0, 0}}, {u"b"_qs, {0, 0}}});
    l.tick();
    // Alpha moves towards its target 0 by a fixed share before the forces are applied, so the
    // first tick already works with about 0.9795 and not with 1.
    const double alpha = 1 + (0 - 1) * 0.020502271193923338;
    const double w = -900 * alpha / 36;
    EXPECT_DOUBLE_EQ(l.alpha(), alpha);
    // w is about −24.49, so a moves to roughly (−5.26, −2.98) and b to the mirrored point.
    EXPECT_DOUBLE_EQ(l.position(u"a"_qs)->x, 0.37 * w * 0.58);
    EXPECT_DOUBLE_EQ(l.position(u"a"_qs)->y, 0.21 * w * 0.58);
    EXPECT_DOUBLE_EQ(l.position(u"b"_qs)->x, -0.37 * w * 0.58);
    EXPECT_DOUBLE_EQ(l.position(u"b"_qs)->y, -0.21 * w * 0.58);
}

TEST(ForceLayout, CoolingAndSettling)
{
    // Each tick takes about 2.05% off alpha, which brings it from 1 to about 0.002 in 300 ticks;
    // from 0.5 the same level takes 267. With a target above 0 the layout does not count as
    // settled however far it cools, so it runs to the limit.
    const struct {
        const char *name;
        std::function<void(Layout &)> prepare;
        int limit;
        int ticks;
        bool settled;
    } cases[] = {
        {"from 1", [](Layout &) {}, 400, 300, true},
        {"reheated to 0.5", [](Layout &l) { l.settle(); l.reheat(); }, 400, 267, true},
        {"reheat to 1", [](Layout &l) { l.settle(); l.reheat(1); }, 400, 300, true},
        {"already settled", [](Layout &l) { l.settle(); }, 400, 0, true},
        {"live target", [](Layout &l) { l.setAlphaTarget(0.0001); }, 400, 400, false},
        {"short limit", [](Layout &) {}, 10, 10, false},
    };
    for (const auto &c : cases) {
        // Cooling depends on alpha alone, so an empty layout, whose link then has no ends, needs
        // as many ticks as one with two bodies.
        for (const QStringList &ids : {QStringList{}, QStringList{u"a"_qs, u"b"_qs}}) {
            Layout l = layout(ids, {{u"a"_qs, u"b"_qs, 30}});
            c.prepare(l);
            EXPECT_EQ(l.settle(c.limit), c.ticks) << c.name;
            EXPECT_EQ(l.isSettled(), c.settled) << c.name;
        }
    }
    // Reheating only raises alpha: a layout at 0.7 stays there when asked for 0.2.
    Layout warm = layout({u"a"_qs});
    warm.setAlpha(0.7);
    warm.reheat(0.2);
    EXPECT_EQ(warm.alpha(), 0.7);
    EXPECT_TRUE(layout({}).positions().isEmpty());
}

TEST(ForceLayout, PinnedBodyHoldsWhileOthersFeelIt)
{
    // The spring wants 40 but the pin holds b about 206 from the centre, so a is pulled the whole
    // time. Pinning an id that is not in the layout has no effect.
    Layout l = layout({u"a"_qs, u"b"_qs}, {{u"a"_qs, u"b"_qs, 40}}, u"a"_qs);
    l.pin(u"b"_qs, {200, -50});
    l.pin(u"nobody"_qs, {1, 1});
    for (int i = 0; i < 50; ++i)
        l.tick();
    EXPECT_EQ(l.position(u"b"_qs), (Layout::Point{200, -50}));
    EXPECT_GT(l.position(u"a"_qs)->x, 1); // pulled towards b against the centre
    // Once released, b is moved by the stretched spring in the very next tick.
    l.release(u"b"_qs);
    l.tick();
    EXPECT_NE(l.position(u"b"_qs), (Layout::Point{200, -50}));
}

TEST(ForceLayout, RingsCentrePullAndRectangle)
{
    const QHash<QString, Layout::Point> far{{u"a"_qs, {100, 0}}};
    // A negative ring: no pull at all; ring 0: pulled in; ring 150: pushed out.
    const struct {
        double orbit;
        double x;
    } rings[] = {{-1, 100}, {0, 100 - 100 * 0.3 * 0.12 * (1 - 0.020502271193923338) * 0.58}, {150, 0}};
    for (const auto &c : rings) {
        Layout l = layout({u"a"_qs}, {}, std::nullopt, far, 0, [&](const QString &) { return c.orbit; });
        l.tick();
        if (c.orbit > 0)
            EXPECT_GT(l.position(u"a"_qs)->x, 100);
        else
            EXPECT_DOUBLE_EQ(l.position(u"a"_qs)->x, c.x) << c.orbit;
    }

    // A rectangle needs both halves: 300 by 0 is no rectangle.
    const QStringList ids{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs};
    // Both layouts start from the same positions, so exact equality shows that a half width alone
    // changes nothing.
    Layout open = layout(ids), halfOpen = layout(ids);
    halfOpen.setBoundsHalfWidth(300);
    open.settle();
    halfOpen.settle();
    EXPECT_EQ(open.positions(), halfOpen.positions());

    // A wide, low rectangle flattens the cloud.
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many.append(QString::number(i));
    Layout boxed = layout(many, {}, std::nullopt, {}, 10);
    boxed.setBoundsHalfWidth(400);
    boxed.setBoundsHalfHeight(60);
    boxed.settle();
    double top = 0, side = 0;
    for (const auto &body : boxed.bodies()) {
        top = std::max(top, std::abs(body.y));
        side = std::max(side, std::abs(body.x));
    }
    // The rectangle pushes back and is not a hard edge here: bodies may pass the half height of
    // 60, but must stay under 80.
    EXPECT_LT(top, 80);
    EXPECT_GT(side, 2 * top);
}

TEST(ForceLayout, SettledGraphHasNoOverlapsAndRepeatsExactly)
{
    QStringList ids;
    QList<Layout::Link> links;
    // Node 0 is linked to all the others and each later node to the one before it, which gives 29
    // + 28 = 57 links around one hub.
    for (int i = 0; i < 30; ++i) {
        ids.append(u"n"_qs + QString::number(i));
        if (i > 0)
            links.append({ids[0], ids[i], 80});
        if (i > 1)
            links.append({ids[i - 1], ids[i], 80});
    }
    Layout first = layout(ids, links, ids[0], {}, 12);
    // A copy carries the whole state, so both settle from the same start without touching each
    // other.
    Layout second = first;
    first.settle();
    second.settle();
    EXPECT_EQ(first, second);
    const auto bodies = first.bodies();
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        // Compares each pair once. The least distance is one radius of 12, not the sum of two.
        for (qsizetype j = i + 1; j < bodies.size(); ++j)
            EXPECT_GT(std::hypot(bodies[i].x - bodies[j].x, bodies[i].y - bodies[j].y), 12) << i << ' ' << j;
    }
    EXPECT_EQ(first.position(ids[0])->x, first.bodies()[0].x);

    // Settled on another thread: the same coordinates; a stop request ends it early.
    Layout fresh = layout(ids, links, ids[0], {}, 12);
    // The future hands back the settled layout, which must match the one settled on this thread to
    // the last bit.
    EXPECT_EQ(settleInBackground(fresh).get(), first);
    std::stop_source stop;
    // The stop is requested before the work begins, so no tick runs and the result equals the
    // unsettled start.
    stop.request_stop();
    const Layout stopped = settleInBackground(fresh, 400, stop.get_token()).get();
    EXPECT_EQ(stopped, fresh);
}
