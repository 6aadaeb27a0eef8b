#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "apxJointRoute.h"
#include "vroniwrapper/vwAdapter.h"
#include "vwTestGeometry.h"

namespace unity_apxJointRouteTest {

namespace {

using apx::Vec2;
using apx::testing::PointSegmentDistance;

constexpr double kPi = std::numbers::pi;

std::vector<Vec2> Ring(Vec2 c, double r, int n, bool ccw) {
    std::vector<Vec2> out;
    for (int i = 0; i < n; ++i) {
        const double a = (ccw ? 1 : -1) * 2 * kPi * i / n;
        out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return out;
}

double DistanceToInput(Vec2 p, const std::vector<std::vector<Vec2>>& curves) {
    double d = std::numeric_limits<double>::infinity();
    for (const auto& c : curves)
        for (std::size_t i = 0; i < c.size(); ++i) d = std::min(d, PointSegmentDistance(p, c[i], c[(i + 1) % c.size()]));
    return d;
}

apx::AObject ObjectOf(const std::vector<std::vector<Vec2>>& curves, double t) {
    apx::AObject object;
    object.m_dl = t;
    object.m_dr = -t;
    for (const auto& pts : curves) {
        auto c = std::make_unique<apx::Curve>(true);
        for (Vec2 p : pts) c->AppendVertex(p.x, p.y);
        object.curves.push_back(std::move(c));
    }
    return object;
}

struct Rings {
    apx::AObject object;
    std::vector<std::vector<Vec2>> input;
    Rings(double gap, double t) {
        // The outer ring runs counter-clockwise and the inner one clockwise, so that
        // both have the gap on their left (side 1).
        input = {Ring({0.5, 0.5}, 0.4, 200, true), Ring({0.5, 0.5}, 0.4 - gap, 200, false)};
        object = ObjectOf(input, t);
    }
};

// Between two rings 1.5 t apart the left band edges meet in the middle of the gap:
// every piece of side 1 lies half the gap from both rings; side 0 keeps t.
TEST(JointFit, BandEdgesAreCutBackInTheMiddleOfANarrowGap) {
    const double t = 0.02, gap = 1.5 * t;
    Rings r(gap, t);
    apx::JointRoute route(r.object);
    ASSERT_TRUE(route.FeedCurves());
    ASSERT_TRUE(route.BuildBandEdges());
    const auto& lists = route.Lists();
    ASSERT_GE(lists.side1Last, 0);
    int shared = 0;
    for (std::size_t i = 0; i < lists.pieces.size(); ++i) {
        const auto& p = lists.pieces[i];
        const double want = static_cast<int>(i) <= lists.side1Last ? gap / 2 : t;
        SCOPED_TRACE(i);
        // Chords of the rings are 0.4 (1 - cos(pi / 200)) ~ 4.9e-5 off their circles.
        EXPECT_NEAR(DistanceToInput(p.start, r.input), want, 6e-5);
        EXPECT_NEAR(DistanceToInput(p.end, r.input), want, 6e-5);
        if (p.refA > 0 && p.refB > 0 && p.refA != p.refB) ++shared;
    }
    EXPECT_GT(shared, 50);  // the middle of the gap belongs to both rings

    // Both rings get an axis and break points from the band diagram.
    ASSERT_TRUE(route.ComputeBandDiagram());
    for (const auto& c : r.object.curves) {
        ASSERT_TRUE(c->m_anodes);
        EXPECT_GT(c->m_anodes->Size(), 50u);
        EXPECT_FALSE(c->leftBoundary.Empty());
        EXPECT_FALSE(c->rightBoundary.Empty());
        for (const apx::BreakPoint& b : *c->m_anodes) EXPECT_LT(DistanceToInput(b.pos, r.input), t);
    }
}

// A band edge at 0 is the input itself, piece for piece.
TEST(JointFit, ABandEdgeAtZeroIsTheInputPolyline) {
    Rings r(0.1, 0.02);
    r.object.m_dl = 0.0;
    apx::JointRoute route(r.object);
    ASSERT_TRUE(route.FeedCurves());
    ASSERT_TRUE(route.BuildBandEdges());
    const auto& lists = route.Lists();
    ASSERT_EQ(lists.side1Last + 1, 400);
    for (int i = 0; i <= lists.side1Last; ++i) {
        const auto& p = lists.pieces[i];
        EXPECT_LT(DistanceToInput(p.start, r.input), 1e-8);
        EXPECT_LT(DistanceToInput(p.end, r.input), 1e-8);
        EXPECT_NEAR(apx::Dist(p.start, p.end), 2 * 0.4 * std::sin(kPi / 200), 0.01);
        EXPECT_EQ(p.refA, i < 200 ? 1 : 2);
    }
    EXPECT_GT(lists.pieces.size(), 400u);  // side 0 at -t
}

TEST(JointFit, AnEdgeGoesToTheCurveBothItsSitesShare) {
    struct Case {
        int a, b, c, e, curve;
    };
    const Case cases[] = {
        {1, -1, 1, -1, 1},  // one curve on both sides
        {1, 2, 2, -1, 2},   // the shared second reference
        {1, 2, 3, 1, 1},    // the first reference wins
        {1, -1, 2, -1, -1}, // two different curves
        {-1, -1, -1, -1, -1},
        {2, 3, -1, 3, 3},
    };
    for (const Case& k : cases) EXPECT_EQ(apx::SharedCurve(k.a, k.b, k.c, k.e), k.curve) << k.a << k.b << k.c << k.e;
}

// A curve number out of range in the engine's data: the run fails without
// reading outside any table.
TEST(JointFit, ABadIndexFailsTheRunCleanly) {
    Rings r(0.03, 0.02);
    apx::JointRoute route(r.object);
    route.testHook = [](apx::JointRoute& j) { j.Engine().SetSegmentData(2, {0, 99, -1}); };
    EXPECT_FALSE(route.Run());
    apx::JointRoute again(r.object);
    EXPECT_TRUE(again.Run());
}

// The band diagram gets the offset pieces with runs joined where that only
// narrows the band, by at most the chord deviation t: no site lies farther from
// the input than the band's edge, none more than the chords' 4 t plus t nearer.
// Straight runs of input points are fed as one segment: a square of 160 points
// gives a band of its eight sides and the corner chords, also beside a ring in
// the same diagram (fed point by point, the square's offsets were lost there: the
// walk around a point between two collinear segments, a cell of no area, ran onto
// the other side of the input).
TEST(JointFit, BandRunsAreJoinedOnlyWhereTheBandNarrows) {
    const double d = 0.01, t = 0.01 * 2 * d;
    std::vector<Vec2> square;
    for (int side = 0; side < 4; ++side)
        for (int i = 0; i < 40; ++i) {
            const double u = 0.4 * i / 40;
            const Vec2 at[4] = {{0.1 + u, 0.1}, {0.5, 0.1 + u}, {0.5 - u, 0.5}, {0.1, 0.5 - u}};
            square.push_back(at[side]);
        }
    const std::vector<Vec2> ring = Ring({0.75, 0.75}, 0.2, 150, true);
    struct Case {
        const char* name;
        std::vector<std::vector<Vec2>> curves;
        std::size_t most;  // band diagram segments at most
    };
    // The ring: 150 lines on either side and 150 single chords outside.
    const Case cases[] = {
        {"ring", {ring}, 350},
        {"square", {square}, 8 + 4 * 4},
        {"ring and square", {ring, square}, 350 + 8 + 4 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apx::AObject object = ObjectOf(c.curves, d);
        apx::JointRoute route(object);
        ASSERT_TRUE(route.Run());
        const vrVoronoiEngine& e = route.Engine();
        std::size_t segments = 0;
        for (int i = 0; i < static_cast<int>(e.Segments().size()); ++i) {
            if (e.Segments()[i].dropped) continue;
            ++segments;
            const apx::vw::VSite s(e, i, vrSEG);
            if (s.RefB() != -1) continue;  // a piece along a diagram edge, not of an offset
            const Vec2 a = s.start().Position(), b = s.end().Position();
            for (int k = 0; k <= 4; ++k) {
                const double at = DistanceToInput(a + (k / 4.0) * (b - a), c.curves);
                EXPECT_LE(at, d + 1e-8) << i;  // the engine's grid
                EXPECT_GE(at, d - 5 * t) << i;
            }
        }
        EXPECT_LE(segments, c.most);
        for (const auto& curve : object.curves) EXPECT_TRUE(curve->m_anodes);
    }
}

// Curves run on diagrams of their own only when no band can reach across: boxes
// grown by twice the band's wider offset must not touch.
TEST(JointFit, CurvesFarApartFormClustersOfTheirOwn) {
    const double t = 0.01, r = 0.1;
    struct Case {
        const char* name;
        std::vector<std::vector<Vec2>> curves;
        std::vector<std::vector<int>> clusters;
    };
    const auto ring = [&](double x, double y, double radius) { return Ring({x, y}, radius, 40, true); };
    const Case cases[] = {
        {"nested", {ring(0.5, 0.5, r), ring(0.5, 0.5, r - 1.5 * t)}, {{0, 1}}},
        {"apart", {ring(0.2, 0.5, r), ring(0.2 + 2 * r + 5 * t, 0.5, r)}, {{0}, {1}}},
        {"near", {ring(0.2, 0.5, r), ring(0.2 + 2 * r + 3 * t, 0.5, r)}, {{0, 1}}},
        {"chain", {ring(0.2, 0.2, r), ring(0.8, 0.8, r), ring(0.2 + 2 * r + t, 0.2, r), ring(0.8, 0.2, r)},
         {{0, 2}, {1}, {3}}},
        {"diagonal", {ring(0.2, 0.2, r), ring(0.2 + 2 * r + 2 * t, 0.2 + 2 * r + 2 * t, r)}, {{0, 1}}},
    };
    for (const Case& c : cases) {
        apx::AObject object = ObjectOf(c.curves, t);
        EXPECT_EQ(apx::JointClusters(object), c.clusters) << c.name;
    }
}

// Two curves that cross: the engine splits both at the crossing, every piece
// keeps its own curve's number, and each band is pinched to nothing at the
// crossing point, so neither curve gets break points and the run fails (a fitted
// pair would have to cross as well). Alike for a curve crossing itself.
TEST(JointFit, CrossingCurvesFailTheRunWithoutBreakPoints) {
    const double t = 0.01;
    std::vector<Vec2> eight;
    for (int i = 0; i < 120; ++i) {
        const double u = 2 * kPi * (i + 0.25) / 120;  // no vertex on the crossing
        eight.push_back({0.5 + 0.3 * std::sin(u), 0.5 + 0.2 * std::sin(2 * u)});
    }
    struct Case {
        const char* name;
        std::vector<std::vector<Vec2>> curves;
        int crossings;
    };
    const Case cases[] = {
        {"two rings", {Ring({0.4, 0.5}, 0.2, 100, true), Ring({0.6, 0.5}, 0.2, 111, true)}, 2},
        {"figure eight", {eight}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apx::AObject object = ObjectOf(c.curves, t);
        apx::JointRoute route(object);
        ASSERT_TRUE(route.FeedCurves());
        const vrVoronoiEngine& e = route.Engine();
        std::size_t fed = 0;
        for (const auto& pts : c.curves) fed += pts.size();
        int live = 0;
        for (int i = 0; i < static_cast<int>(e.Segments().size()); ++i) {
            if (e.Segments()[i].dropped) continue;
            ++live;
            const apx::vw::VSite s(e, i, vrSEG);
            const Vec2 a = s.start().Position(), b = s.end().Position();
            // A piece keeps the number of the curve it lies on.
            const auto& pts = c.curves[s.getCurveID() - 1];
            double far = 0;
            for (Vec2 p : {a, b, 0.5 * (a + b)}) {
                double d = 1e300;
                for (std::size_t j = 0; j < pts.size(); ++j)
                    d = std::min(d, PointSegmentDistance(p, pts[j], pts[(j + 1) % pts.size()]));
                far = std::max(far, d);
            }
            EXPECT_LT(far, 1e-8) << i;
        }
        EXPECT_EQ(live, static_cast<int>(fed) + 2 * c.crossings);  // each crossing splits two segments
        ASSERT_TRUE(route.BuildBandEdges());
        ASSERT_TRUE(route.ComputeBandDiagram());
        for (const auto& curve : object.curves) {
            EXPECT_FALSE(curve->m_anodes);
            EXPECT_FALSE(curve->leftBoundary.Empty());
        }
        apx::AObject again = ObjectOf(c.curves, t);
        EXPECT_FALSE(apx::RunJointCurves(again));
    }
}

// Routes on one thread share the memory of their band lists: a route abandoned
// after its band edges (pieces and a band point listed, no band diagram) leaves
// nothing in the lists of the next one.
TEST(JointFit, ARouteStartsWithEmptyListsAfterAnAbandonedOne) {
    // A ring narrower than its band: the inner band edge closes at a band point.
    apx::AObject small = ObjectOf({Ring({0.5, 0.5}, 0.3, 40, true)}, 0.5);
    {
        apx::JointRoute abandoned(small);
        ASSERT_TRUE(abandoned.FeedCurves());
        ASSERT_TRUE(abandoned.BuildBandEdges());
        const auto& l = abandoned.Lists();
        ASSERT_FALSE(l.pieces.empty());
        ASSERT_EQ(l.points[0].size() + l.points[1].size(), 1u);
    }
    Rings r(0.1, 0.02);
    apx::JointRoute next(r.object);
    const auto& l = next.Lists();
    EXPECT_TRUE(l.pieces.empty());
    EXPECT_EQ(l.side1Last, -1);
    for (int k : {0, 1}) {
        EXPECT_TRUE(l.points[k].empty());
        EXPECT_TRUE(l.nodes[k].empty());
    }
    EXPECT_TRUE(l.nodeMark.empty() && l.edgeMark.empty() && l.edgeCorner.empty());
    // And its run is the one a fresh thread makes.
    ASSERT_TRUE(next.Run());
    Rings fresh(0.1, 0.02);
    std::thread([&] { EXPECT_TRUE(apx::JointRoute(fresh.object).Run()); }).join();
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_TRUE(r.object.curves[c]->m_anodes && fresh.object.curves[c]->m_anodes);
        const auto& a = *r.object.curves[c]->m_anodes;
        const auto& b = *fresh.object.curves[c]->m_anodes;
        ASSERT_EQ(a.Size(), b.Size());
        for (auto i = a.First(), j = b.First(); !a.IsHead(i); i = a.Next(i), j = b.Next(j)) {
            EXPECT_EQ(i->value.pos.x, j->value.pos.x);
            EXPECT_EQ(i->value.pos.y, j->value.pos.y);
        }
    }
}

}  // namespace

}  // namespace unity_apxJointRouteTest
