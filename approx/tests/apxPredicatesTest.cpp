#include "apxPredicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tpTestSupport.h"

namespace unity_apxPredicatesTest {

namespace {

using apx::Arc;
using apx::EllipticArc;
using apx::Vec2;

constexpr double kPi = std::numbers::pi;

Vec2 Polar(Vec2 c, double r, double angle) { return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)}; }

// An arc about c of radius r from angle a0 through the signed sweep sw.
struct ArcShape {
    Vec2 c;
    double r, a0, sw;
    Arc ToArc() const { return {c, Polar(c, r, a0), Polar(c, r, a0 + sw), sw > 0.0}; }
};

std::ostream& operator<<(std::ostream& os, const ArcShape& a) {
    return os << a.c.x << ' ' << a.c.y << ' ' << a.r << ' ' << a.a0 << ' ' << a.sw;
}

// An elliptic arc from parameter t0 through the signed sweep sw; a and b are the
// semi-axes, theta the first axis's direction.
struct EllShape {
    Vec2 c;
    double a, b, theta, t0, sw;
    Vec2 Axis() const { return {std::cos(theta), std::sin(theta)}; }
    Vec2 At(double t) const {
        const Vec2 u = Axis(), v = apx::Perp(u);
        return c + (a * std::cos(t)) * u + (b * std::sin(t)) * v;
    }
    // Unit tangent in the direction of travel.
    Vec2 TangentAt(double t) const {
        const Vec2 u = Axis(), v = apx::Perp(u);
        const Vec2 d = (-a * std::sin(t)) * u + (b * std::cos(t)) * v;
        return apx::Unit(sw > 0.0 ? d : -d);
    }
    EllipticArc ToArc() const {
        EllipticArc e;
        e.c = c;
        e.axis = Axis();
        e.a = At(t0);
        e.b = At(t0 + sw);
        e.ta = TangentAt(t0);
        e.tb = TangentAt(t0 + sw);
        e.l1 = 2.0 * a;
        e.l2 = 2.0 * b;
        e.ccw = sw > 0.0;
        return e;
    }
};

std::ostream& operator<<(std::ostream& os, const EllShape& e) {
    return os << e.c.x << ' ' << e.c.y << ' ' << e.a << ' ' << e.b << ' ' << e.theta << ' ' << e.t0 << ' ' << e.sw;
}

// Arcs are polygonised within 1e-9 of the circle; elliptic arcs are sampled densely.
// A pair that does not intersect but lies within 1e-7 (what buffer(1e-7) would
// catch) is a near-tie, decided by the predicates' own constants: -1. Growing a
// pair that intersects cannot change its answer, so only the others are measured.
constexpr const char* kIntersectOracle = R"(
import os; os.environ["OPENBLAS_NUM_THREADS"] = "1"
import sys, numpy as np
from shapely.geometry import LineString
def arc(cx, cy, r, a0, sw, tol):
    h = np.arccos(max(-1.0, 1.0 - tol / r))
    n = max(2, int(np.ceil(abs(sw) / (2 * h))) + 1)
    t = a0 + sw * np.linspace(0.0, 1.0, n)
    return LineString(np.column_stack([cx + r * np.cos(t), cy + r * np.sin(t)]))
def ell(cx, cy, a, b, th, t0, sw, n):
    t = t0 + sw * np.linspace(0.0, 1.0, n)
    c, s = a * np.cos(t), b * np.sin(t)
    return LineString(np.column_stack([cx + c * np.cos(th) - s * np.sin(th), cy + c * np.sin(th) + s * np.cos(th)]))
def shapes(k, x, fine):
    seg = lambda: LineString([x[0:2], x[2:4]])
    if k == 'ss': return seg(), LineString([x[4:6], x[6:8]])
    if k == 'sa': return seg(), arc(*x[4:9], 1e-9 if fine else 1e-5)
    if k == 'aa': return arc(*x[0:5], 1e-9 if fine else 1e-5), arc(*x[5:10], 1e-9 if fine else 1e-5)
    return seg(), ell(*x[4:11], 50001 if fine else 4001)
for line in sys.stdin:
    f = line.split(); k = f[0]; x = [float(v) for v in f[1:]]
    # The coarse shapes lie within 1e-4 of the true ones: pairs farther apart than
    # that cannot meet, and only the others are decided on the fine shapes.
    cg, ch = shapes(k, x, False)
    if cg.distance(ch) > 2e-4:
        print(0); continue
    g, h = shapes(k, x, True)
    hit = g.intersects(h)
    print(-1 if (not hit and g.distance(h) <= 1e-7) else int(hit))
)";

class ApxPredicatesOracle : public ::testing::Test {
protected:
    void SetUp() override { rng_.seed(2025); }

    Vec2 Pt() { return {Unit(), Unit()}; }
    double Unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }
    double In(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    double Sign() { return Unit() < 0.5 ? -1.0 : 1.0; }
    ArcShape RandomArc() { return {{In(0.2, 0.8), In(0.2, 0.8)}, In(0.05, 0.5), In(0, 2 * kPi), Sign() * In(0.2, 6.0)}; }

    // Each case writes its oracle line and returns our answer.
    template <class MakeCase>
    void CompareWithShapely(int count, MakeCase make) {
        std::ostringstream in;
        std::vector<bool> ours;
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) {
            std::ostringstream line;
            line.precision(17);
            ours.push_back(make(line));
            lines.push_back(line.str());
            in << line.str() << '\n';
        }
        const auto result = tp::testing::RunPython(kIntersectOracle, in.str());
        ASSERT_EQ(result.exitCode, 0) << result.out;
        std::istringstream out(result.out);
        int decided = 0, hits = 0;
        for (int i = 0; i < count; ++i) {
            int want = -2;
            ASSERT_TRUE(out >> want) << "case " << i;
            if (want < 0) continue;  // a near-tie
            ++decided;
            hits += want;
            EXPECT_EQ(ours[i], want == 1) << lines[i];
        }
        EXPECT_GT(decided, count * 9 / 10);
        EXPECT_GT(hits, count / 10);      // both answers are exercised
        EXPECT_LT(hits, decided - count / 10);
    }

    std::mt19937 rng_;
};

TEST_F(ApxPredicatesOracle, SegmentsAgreeWithShapely) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    CompareWithShapely(200, [&](std::ostream& line) {
        const Vec2 a0 = Pt(), a1 = Pt(), b0 = Pt(), b1 = Pt();
        line << "ss " << a0.x << ' ' << a0.y << ' ' << a1.x << ' ' << a1.y << ' ' << b0.x << ' ' << b0.y << ' ' << b1.x << ' ' << b1.y;
        return apx::SegmentsIntersect(a0, a1, b0, b1);
    });
}

TEST_F(ApxPredicatesOracle, SegmentAndArcAgreeWithShapely) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    CompareWithShapely(100, [&](std::ostream& line) {
        const Vec2 s0 = Pt(), s1 = Pt();
        const ArcShape a = RandomArc();
        line << "sa " << s0.x << ' ' << s0.y << ' ' << s1.x << ' ' << s1.y << ' ' << a;
        return apx::SegmentArcIntersect(s0, s1, a.ToArc());
    });
}

TEST_F(ApxPredicatesOracle, ArcsAgreeWithShapely) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    CompareWithShapely(50, [&](std::ostream& line) {
        const ArcShape a = RandomArc(), b = RandomArc();
        line << "aa " << a << ' ' << b;
        return apx::ArcsIntersect(a.ToArc(), b.ToArc());
    });
}

TEST_F(ApxPredicatesOracle, SegmentAndEllipticArcAgreeWithShapely) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    CompareWithShapely(100, [&](std::ostream& line) {
        const Vec2 s0 = Pt(), s1 = Pt();
        const EllShape e{{In(0.2, 0.8), In(0.2, 0.8)}, In(0.1, 0.6), In(0.1, 0.6), In(0, 2 * kPi), In(0, 2 * kPi), Sign() * In(0.1, 3.0)};
        line << "se " << s0.x << ' ' << s0.y << ' ' << s1.x << ' ' << s1.y << ' ' << e;
        return apx::SegmentCrossesEllipseArc(s0, s1, e.ToArc());
    });
}

// The quick arc-site test never calls a meeting a miss: short arcs round a corner
// (as a band's arc sites are) against circles placed so that they pass within a few
// site radii of it, down to grazing its ends and its far point, across the radii the
// test takes on and beyond them; and it settles most of the plain misses.
TEST(ApxPredicates, ArcPlainlyMissesArcOnlyWhereArcsIntersectMisses) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto logIn = [&](double lo, double hi) { return lo * std::pow(hi / lo, unit(rng)); };
    int meets = 0, misses = 0, settled = 0;
    for (int i = 0; i < 200000; ++i) {
        const Vec2 s{unit(rng), unit(rng)};
        const double rs = logIn(1e-6, 0.1);
        const double a0 = 2 * kPi * unit(rng);
        // Mostly corners below a half turn; now and then a sliver or a sweep past one.
        const double sweep = (i % 17 == 0 ? logIn(1e-9, 1e-3) : i % 13 == 0 ? unit(rng) * 2 * kPi : 0.05 + 2.8 * unit(rng)) *
                             (i % 2 ? 1.0 : -1.0);
        const Arc site{s, Polar(s, rs, a0), Polar(s, rs, a0 + sweep), sweep > 0.0};
        // A circle through a point of the site's circle (an end, the middle or
        // anywhere), moved off it by a few site radii down to almost nothing.
        const double at = i % 4 == 0 ? a0 : i % 4 == 1 ? a0 + sweep : i % 4 == 2 ? a0 + sweep / 2 : 2 * kPi * unit(rng);
        const Vec2 on = Polar(s, rs, at);
        const double r = logIn(1e-4, 50.0);
        const double off = (unit(rng) < 0.5 ? -1.0 : 1.0) * rs * logIn(1e-12, 3.0);
        const double dir = 2 * kPi * unit(rng);
        const Vec2 c = Polar(on, r + off, dir);
        const Arc arc{c, Polar(c, r, dir + kPi - 1.0), Polar(c, r, dir + kPi + 1.0), i % 3 != 0};
        const bool hit = apx::ArcsIntersect(arc, site);
        const bool quick = apx::ArcPlainlyMissesArc(arc, apx::Dist2(arc.c, arc.a), site);
        hit ? ++meets : ++misses;
        settled += quick;
        ASSERT_FALSE(quick && hit) << i << " site " << s.x << ' ' << s.y << ' ' << rs << ' ' << a0 << ' ' << sweep
                                   << " circle " << c.x << ' ' << c.y << ' ' << r;
    }
    EXPECT_GT(meets, 10000);
    EXPECT_GT(settled, misses / 3);
}

TEST(ApxPredicates, TouchingAndCollinearCasesFollowTheTolerances) {
    struct Case {
        const char* name;
        Vec2 a0, a1, b0, b1;
        bool hit;
    };
    const Case segs[] = {
        {"collinear overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, true},
        {"collinear disjoint", {0, 0}, {1, 0}, {2, 0}, {3, 0}, false},
        {"touching at an end", {0, 0}, {1, 1}, {1, 1}, {2, 0}, true},
        {"end on the other's interior", {0, 0}, {2, 0}, {1, 0}, {1, 1}, true},
        {"parallel apart", {0, 0}, {1, 0}, {0, 1e-9}, {1, 1e-9}, false},
        {"crossing", {0, 0}, {1, 1}, {0, 1}, {1, 0}, true},
    };
    for (const Case& c : segs) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(apx::SegmentsIntersect(c.a0, c.a1, c.b0, c.b1), c.hit);
        EXPECT_EQ(apx::SegmentsIntersect(c.b1, c.b0, c.a1, c.a0), c.hit);
    }
    // A segment tangent to the circle does not meet the arc.
    const Arc upper{{0, 0}, {1, 0}, {-1, 0}, true};
    EXPECT_FALSE(apx::SegmentArcIntersect({-2, 1}, {2, 1}, upper));
    EXPECT_TRUE(apx::SegmentArcIntersect({-2, 0.5}, {2, 0.5}, upper));
    EXPECT_FALSE(apx::SegmentArcIntersect({-2, -0.5}, {2, -0.5}, upper));
    // Arcs of one circle overlap only when an end of one lies in the other's sweep.
    const Arc q1{{0, 0}, {5, 0}, {0, 5}, true};
    const Arc q3{{0, 0}, {-5, 0}, {0, -5}, true};
    const Arc wide{{0, 0}, {3, 4}, {0, -5}, true};  // exact radius, so the same circle
    EXPECT_FALSE(apx::ArcsIntersect(q1, q3));
    EXPECT_TRUE(apx::ArcsIntersect(q1, wide));
    // A sweep beyond a half turn is the union of the two half-planes.
    const Arc big{{0, 0}, {1, 0}, {0, -1}, true};  // three quarters, counter-clockwise
    EXPECT_TRUE(apx::InArcSector({-1, 0.1}, big, false));
    EXPECT_TRUE(apx::InArcSector({-0.1, -1}, big, false));
    EXPECT_FALSE(apx::InArcSector({1, -0.5}, big, false));
    // Parallel lines have no single point; crossing ones have.
    Vec2 x;
    EXPECT_FALSE(apx::IntersectLines({0, 0}, {1, 0}, {0, 1}, {2, 0}, x));
    ASSERT_TRUE(apx::IntersectLines({0, 0}, {1, 1}, {2, 0}, {0, 1}, x));
    EXPECT_NEAR(x.x, 2.0, 1e-15);
    EXPECT_NEAR(x.y, 2.0, 1e-15);
    // Within about 2 degrees ahead, on the asked side.
    EXPECT_TRUE(apx::NearlyAlong({0, 0}, {1, 0}, {0.5, 0.01}, true));
    EXPECT_FALSE(apx::NearlyAlong({0, 0}, {1, 0}, {0.5, 0.01}, false));
    EXPECT_FALSE(apx::NearlyAlong({0, 0}, {1, 0}, {0.5, 0.1}, true));
    EXPECT_FALSE(apx::NearlyAlong({0, 0}, {1, 0}, {-0.5, 0.0}, true));
}

// For each case: the dense minimum distance (refined around the nearest sample).
constexpr const char* kDistanceOracle = R"(
import os; os.environ["OPENBLAS_NUM_THREADS"] = "1"
import sys, numpy as np
def dist(cx, cy, a, b, th, t, x, y):
    c, s = a * np.cos(t), b * np.sin(t)
    return np.hypot(cx + c * np.cos(th) - s * np.sin(th) - x, cy + c * np.sin(th) + s * np.cos(th) - y)
for line in sys.stdin:
    cx, cy, a, b, th, t0, sw, x, y = [float(v) for v in line.split()]
    t = t0 + sw * np.linspace(0.0, 1.0, 100000)
    d = dist(cx, cy, a, b, th, t, x, y)
    i = int(np.argmin(d))
    tt = np.linspace(t[max(i - 1, 0)], t[min(i + 1, len(t) - 1)], 2001)
    print('%.17g' % min(d.min(), dist(cx, cy, a, b, th, tt, x, y).min()))
)";

struct EllProbe {
    EllShape e;
    Vec2 x;
    int sign;  // 0: a free point, sign not checked
};

// Checks the distance of every probe against the dense oracle, and its sign where given.
void ExpectOracleDistances(const std::vector<EllProbe>& probes, double tolerance) {
    std::ostringstream in;
    in.precision(17);
    for (const EllProbe& p : probes) in << p.e << ' ' << p.x.x << ' ' << p.x.y << '\n';
    const auto result = tp::testing::RunPython(kDistanceOracle, in.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream out(result.out);
    for (const EllProbe& p : probes) {
        double want = -1;
        ASSERT_TRUE(out >> want);
        const double got = apx::EllipseArcSignedDistance(p.x, p.e.ToArc());
        SCOPED_TRACE(::testing::Message() << p.e << " at " << p.x.x << ' ' << p.x.y);
        EXPECT_NEAR(std::fabs(got), want, tolerance);
        if (p.sign != 0) {
            EXPECT_EQ(got > 0 ? 1 : -1, p.sign);
        }
    }
}

TEST(ApxPredicates, EllipseArcDistanceMatchesDenseSamplingAndSignFollowsTheSide) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> unit(0.0, 1.0), semi(0.15, 0.6), angle(0.0, 2 * kPi), sweep(0.3, 3.0);
    std::vector<EllProbe> probes;
    for (int i = 0; i < 120; ++i) {
        EllShape e{{0.5, 0.5}, semi(rng), semi(rng), angle(rng), angle(rng), (unit(rng) < 0.5 ? -1 : 1) * sweep(rng)};
        if (std::fabs(e.a - e.b) < 0.02) e.b += 0.05;
        if (i % 2 == 0) {
            probes.push_back({e, {0.5 + 1.6 * (unit(rng) - 0.5), 0.5 + 1.6 * (unit(rng) - 0.5)}, 0});
        } else {
            // Off an interior foot along the left normal, within the least radius of
            // curvature, so that the foot stays the nearest point and the side is known.
            const double t = e.t0 + e.sw * (0.1 + 0.8 * unit(rng));
            const double rmin = std::min(e.a, e.b) * std::min(e.a, e.b) / std::max(e.a, e.b);
            double delta = (unit(rng) - 0.5) * rmin;
            if (std::fabs(delta) < 1e-3) delta = 1e-3;
            probes.push_back({e, e.At(t) + delta * apx::Perp(e.TangentAt(t)), delta > 0 ? 1 : -1});
        }
    }
    ExpectOracleDistances(probes, 1e-6);
}

// An elliptic element fitted to a circular outline is a circle up to rounding, where
// the distance quartic's leading coefficient (a^2 - b^2)^2 vanishes: its roots were
// lost and the distance taken to an end of the arc instead, so that no arc of a
// circle passed a tight band. Axis ratios from exactly 1 to 1 - 1e-3, points just
// off the arc on both sides, farther off, and near the centre.
TEST(ApxPredicates, EllipseArcDistanceHoldsOnNearCircles) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    std::mt19937 rng(78);
    std::uniform_real_distribution<double> unit(0.0, 1.0), angle(0.0, 2 * kPi), sweep(0.01, 3.0);
    std::vector<EllProbe> probes;
    for (double flat : {0.0, 1e-15, 1e-12, 1e-9, 1e-7, 1e-5, 1e-3})
        for (int i = 0; i < 6; ++i) {
            const double a = 0.3;
            const EllShape e{{0.5, 0.5}, a, a * (1.0 - flat), angle(rng), angle(rng), (i % 2 ? -1 : 1) * sweep(rng)};
            for (double delta : {1e-6, -1e-6, 1e-3, -1e-3, 0.05, -0.05}) {
                const double t = e.t0 + e.sw * (0.05 + 0.9 * unit(rng));
                probes.push_back({e, e.At(t) + delta * apx::Perp(e.TangentAt(t)), delta > 0 ? 1 : -1});
            }
            probes.push_back({e, e.c + 0.01 * Vec2{unit(rng) - 0.5, unit(rng) - 0.5}, 0});
        }
    ExpectOracleDistances(probes, 1e-9);
}

// The point lies on the ellipse's axis, where the foot's abscissa cannot be formed
// from the quartic's ordinate; it must still be found (0.1 away, not an end point).
TEST(ApxPredicates, APointInsideOnTheBulgeSideIsLeftOfTheCounterClockwiseArcOnly) {
    const EllShape ccw{{0, 0}, 2.0, 1.0, 0.0, -0.5, 1.0};  // bulges right of its chord, towards +x
    EllShape cw = ccw;
    cw.t0 = 0.5;
    cw.sw = -1.0;  // the same curve travelled the other way
    const Vec2 inside{1.9, 0.0};
    EXPECT_GT(apx::EllipseArcSignedDistance(inside, ccw.ToArc()), 0.0);
    EXPECT_LT(apx::EllipseArcSignedDistance(inside, cw.ToArc()), 0.0);
    EXPECT_NEAR(std::fabs(apx::EllipseArcSignedDistance(inside, ccw.ToArc())), 0.1, 1e-12);
}

TEST(ApxPredicates, NonFiniteInputGivesAnAnswer) {
    const double nan = std::nan(""), inf = INFINITY;
    const Vec2 bad[] = {{nan, 0}, {inf, 1}, {0, -inf}};
    const EllShape e{{0, 0}, 2.0, 1.0, 0.0, -0.5, 1.0};
    for (Vec2 b : bad) {
        SCOPED_TRACE(testing::Message() << b.x << ", " << b.y);
        const bool crosses = apx::SegmentsIntersect(b, {1, 1}, {0, 1}, {1, 0});
        const bool crossesArc = apx::SegmentArcIntersect(b, {1, 1}, Arc{{0, 0}, {1, 0}, {0, 1}, true});
        const bool arcsCross = apx::ArcsIntersect(Arc{b, {1, 0}, {0, 1}, true}, Arc{{0, 0}, {1, 0}, {0, 1}, true});
        const bool crossesEllipse = apx::SegmentCrossesEllipseArc(b, {1, 1}, e.ToArc());
        // A NaN point lies nowhere, so nothing through it crosses anything; an
        // infinite end leaves the crossings undecided, and any answer will do.
        if (std::isnan(b.x) || std::isnan(b.y)) {
            EXPECT_FALSE(crosses);
            EXPECT_FALSE(crossesArc);
            EXPECT_FALSE(arcsCross);
            EXPECT_FALSE(crossesEllipse);
        }
        // No point that is not finite is given a finite distance a caller could trust.
        EXPECT_FALSE(std::isfinite(apx::EllipseArcSignedDistance(b, e.ToArc())));
    }
}

}  // namespace

}  // namespace unity_apxPredicatesTest
