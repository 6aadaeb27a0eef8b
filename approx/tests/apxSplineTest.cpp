#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>

#include "apxSpline.h"
#include "apxTestCurves.h"
#include "tpTestSupport.h"

namespace unity_apxSplineTest {

namespace {

using apx::ApxSpline;
using apx::BreakPoint;
using apx::Vec2;

using apx::testing::Bp;

// The cubic's point at t.
Vec2 At(const ApxSpline& s, double t) {
    const double u = 1.0 - t;
    return (u * u * u) * s.P0() + (3 * u * u * t) * s.ctrl1 + (3 * u * t * t) * s.ctrl2 + (t * t * t) * s.P1();
}

TEST(ApxSpline, ControlPointsFollowTheShape) {
    struct Case {
        double x, along1, along2;  // control distances from their ends, in chords
    };
    for (const Case& c : {Case{0.0, 1.0 / 3, 1.0 / 3}, Case{1.0, 1.9 / 3, 0.1 / 3}, Case{-1.0, 0.1 / 3, 1.9 / 3}}) {
        SCOPED_TRACE(c.x);
        const ApxSpline s(Bp({0, 0}, {1, 0}), Bp({2, 0}, {0, 1}), c.x, 1e-3);
        EXPECT_NEAR(s.ctrl1.x, 2 * c.along1, 1e-15);
        EXPECT_NEAR(s.ctrl2.y, -2 * c.along2, 1e-15);
    }
    EXPECT_NEAR(1.9 / 3, 0.63, 0.005);
}

TEST(ApxSpline, DegenerateInputEndsTheFlattening) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ApxSpline same(Bp({0.3, 0.3}, {1, 0}), Bp({0.3, 0.3}, {0, 1}), 0.0, 1e-3);
    EXPECT_FALSE(same.IsValid(false));
    EXPECT_TRUE(same.Polyline().empty());
    // Without pieces only its end point counts (not a cubic through unset controls).
    same.SetBand(0.01, -0.01);
    EXPECT_FALSE(same.SegmentInBand({0.1, 0.1}, {0.1, 0.1}));
    EXPECT_TRUE(same.SegmentInBand({0.305, 0.3}, {0.305, 0.3}));
    // Already within the flatness of its chord: just the ends.
    const ApxSpline straight(Bp({0, 0}, {1, 0}), Bp({1, 0}, {1, 0}), 0.0, 1e-3);
    EXPECT_EQ(straight.Polyline().size(), 2u);
    // Not-finite control points stop at once; a zero flatness stops at the depth bound.
    const ApxSpline bad(Bp({0, 0}, {nan, 0}), Bp({1, 0}, {1, 0}), 0.0, 1e-3);
    EXPECT_EQ(bad.Polyline().size(), 2u);
    const ApxSpline fine(Bp({0, 0}, {0, 1}), Bp({1, 0}, {0, -1}), 0.0, 0.0);
    EXPECT_EQ(fine.Polyline().size(), (1u << 20) + 1);
}

TEST(ApxSpline, SignedDistanceSides) {
    // A left-turning cubic: a point ahead of the start, right of its tangent line.
    const ApxSpline s(Bp({0, 0}, {1, 0}), Bp({1, 1}, {0, 1}), 0.0, 1e-4);
    EXPECT_LT(s.SignedDistance({-0.1, -0.05}), 0.0);
    EXPECT_GT(s.SignedDistance({0.5, 0.3}), 0.0);
    EXPECT_LT(s.SignedDistance({0.9, 0.1}), 0.0);
    // Just behind the start of a straight cubic: the start tangent's side decides.
    const ApxSpline straight(Bp({0, 0}, {1, 0}), Bp({1, 0}, {1, 0}), 0.0, 1e-4);
    ASSERT_EQ(straight.Polyline().size(), 2u);
    EXPECT_NEAR(straight.SignedDistance({-1e-9, 0.05}), 0.05, 1e-12);
    EXPECT_NEAR(straight.SignedDistance({-1e-9, -0.05}), -0.05, 1e-12);
    // A point beyond the end normals on the concave side passes untested.
    ApxSpline band(Bp({0, 0}, {1, 0}), Bp({1, 1}, {0, 1}), 0.0, 1e-4);
    band.SetBand(0.01, -0.01);
    EXPECT_TRUE(band.SegmentInBand({-0.5, 2.0}, {-0.5, 2.0}));
    EXPECT_FALSE(band.SegmentInBand({0.5, 0.3}, {0.5, 0.3}));
}

// Per case: the flatness, the four control points and the polyline. Prints the
// largest distance from 10^4 points of the cubic to the polyline and from the
// polyline's points to the cubic (as 2*10^4 fine chords).
constexpr const char* kFlatOracle = R"(
import sys
import numpy as np
tok = sys.stdin.read().split(); pos = 0
def nxt():
    global pos; pos += 1; return float(tok[pos - 1])
def seg_dist(p, a, b):
    d = b - a; l2 = (d * d).sum(1)
    t = np.clip(((p[:, None, :] - a[None]) * d[None]).sum(2) / np.where(l2 > 0, l2, 1)[None], 0, 1)
    q = a[None] + t[..., None] * d[None]
    return np.sqrt(((p[:, None, :] - q) ** 2).sum(2)).min(1)
def cubic(c, n):
    t = np.linspace(0, 1, n)[:, None]; s = 1 - t
    return s**3 * c[0] + 3 * s * s * t * c[1] + 3 * s * t * t * c[2] + t**3 * c[3]
while pos < len(tok):
    tol = nxt()
    c = np.array([[nxt(), nxt()] for _ in range(4)])
    poly = np.array([[nxt(), nxt()] for _ in range(int(nxt()))])
    there = seg_dist(cubic(c, 10000), poly[:-1], poly[1:]).max()
    dense = cubic(c, 20000)
    back = seg_dist(poly, dense[:-1], dense[1:]).max()
    print(there / tol, back / tol)
)";

TEST(ApxSpline, FlatteningKeepsWithinTheFlatnessBothWays) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    std::mt19937 rng(125);
    std::uniform_real_distribution<double> unit(0.0, 1.0), angle(-std::numbers::pi, std::numbers::pi), shape(-1, 1);
    std::ostringstream in;
    in.precision(17);
    const int cases = 6;
    for (int i = 0; i < cases; ++i) {
        const double tol = i % 2 ? 1e-3 : 3e-4;
        const double a0 = angle(rng), a1 = angle(rng);
        const ApxSpline s(Bp({unit(rng), unit(rng)}, {std::cos(a0), std::sin(a0)}),
                          Bp({unit(rng), unit(rng)}, {std::cos(a1), std::sin(a1)}), shape(rng), tol);
        in << tol << '\n';
        for (Vec2 p : {s.P0(), s.ctrl1, s.ctrl2, s.P1()}) in << p.x << ' ' << p.y << '\n';
        in << s.Polyline().size() << '\n';
        for (Vec2 p : s.Polyline()) in << p.x << ' ' << p.y << '\n';
    }
    const auto result = tp::testing::RunPython(kFlatOracle, in.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream out(result.out);
    for (int i = 0; i < cases; ++i) {
        double there = -1, back = -1;
        ASSERT_TRUE(out >> there >> back);
        EXPECT_LE(there, 1.0 + 1e-6) << i;
        EXPECT_LE(back, 1.0 + 1e-6) << i;
    }
}

// The band check of a point is decided from the cubic's split halves until the
// polyline exists; it must give the answer the polyline gives, for points far
// off, inside and just either side of both offsets, in symmetric and lopsided bands.
TEST(ApxSpline, BandCheckBeforeFlatteningMatchesTheFlattenedOne) {
    struct Case {
        Vec2 p0, t0, p1, t1;
        double x, flatness, upper, lower;
    };
    const Vec2 diag{std::sqrt(0.5), std::sqrt(0.5)};
    const Case cases[] = {
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}, 0.0, 4e-4, 0.02, -0.02},           // quarter turn
        {{0.1, 0.2}, {1, 0}, {0.9, 0.2}, {1, 0}, 0.0, 4e-5, 2e-3, -2e-3},   // straight
        {{0, 0}, diag, {1, 0}, {diag.x, -diag.y}, 1.0, 2e-4, 0.01, -0.01},   // lopsided bulge
        {{0, 0}, {0, 1}, {0.5, 0}, {0, -1}, -1.0, 1e-4, 0.004, -0.012},      // hairpin, lopsided band
        {{0.2, 0.8}, {1, 0}, {0.6, 0.1}, {-1, 0}, 0.5, 1e-4, 0.01, -0.003},  // S-bend backwards
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0), around(-3.0, 3.0);
    int decided = 0;
    for (const Case& c : cases) {
        ApxSpline lazy(Bp(c.p0, c.t0), Bp(c.p1, c.t1), c.x, c.flatness);
        ApxSpline flat(Bp(c.p0, c.t0), Bp(c.p1, c.t1), c.x, c.flatness);
        lazy.SetBand(c.upper, c.lower);
        flat.SetBand(c.upper, c.lower);
        ASSERT_GT(flat.Polyline().size(), 1u);
        const double width = c.upper - c.lower;
        // Points along the cubic, offset across both offsets and beyond, in curve
        // order as the two-sided check visits them; then points scattered widely.
        std::vector<Vec2> points;
        for (int i = 0; i <= 400; ++i) {
            const double t = i / 400.0, u = 1.0 - t;
            const Vec2 at = At(lazy, t);
            const Vec2 d = (3 * u * u) * (lazy.ctrl1 - lazy.P0()) + (6 * u * t) * (lazy.ctrl2 - lazy.ctrl1) +
                           (3 * t * t) * (lazy.P1() - lazy.ctrl2);
            const Vec2 n = apx::Unit(apx::Perp(d));
            for (double off : {c.upper, c.lower})
                for (double f : {0.999, 1.001}) points.push_back(at + (off * f) * n);
            points.push_back(at + (around(rng) * width) * n);
        }
        for (int i = 0; i < 400; ++i) points.push_back({around(rng), around(rng)});
        for (Vec2 p : points) {
            const bool want = flat.SegmentInBand(p, p);
            EXPECT_EQ(lazy.SegmentInBand(p, p), want) << p.x << ' ' << p.y;
            // A fresh element decides each point from nothing split yet.
            ApxSpline fresh(Bp(c.p0, c.t0), Bp(c.p1, c.t1), c.x, c.flatness);
            fresh.SetBand(c.upper, c.lower);
            EXPECT_EQ(fresh.SegmentInBand(p, p), want) << p.x << ' ' << p.y;
            decided += want;
        }
        // Flattened after the checks: the very polyline of an element flattened at once.
        EXPECT_EQ(lazy.Polyline().size(), flat.Polyline().size());
        for (std::size_t i = 0; i < std::min(lazy.Polyline().size(), flat.Polyline().size()); ++i) {
            EXPECT_EQ(lazy.Polyline()[i].x, flat.Polyline()[i].x);
            EXPECT_EQ(lazy.Polyline()[i].y, flat.Polyline()[i].y);
        }
    }
    EXPECT_GT(decided, 1000);  // both answers occur
}

// Sites tested together (as the band test hands over a leaf of its site tree)
// meet the element exactly when one of them alone does: segments, arcs (the box
// holds their whole circle, as the site tree boxes them) and polylines.
TEST(ApxSpline, SitesTestedTogetherMatchOneByOne) {
    const ApxSpline s(Bp({0, 0}, {1, 0}), Bp({1, 1}, {0, 1}), 0.3, 1e-4);
    std::mt19937 rng(11);
    std::normal_distribution<double> offset(0.0, 0.05), jitter(0.0, 0.01);
    std::uniform_real_distribution<double> along(0.0, 1.0), turn(-3.0, 3.0);
    int hits = 0;
    for (int group = 0; group < 400; ++group) {
        std::vector<apx::BoundarySite> sites(8);
        apx::Box box;
        double shortest = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < sites.size(); ++i) {
            apx::BoundarySite& site = sites[i];
            // Short sites near the cubic, most clear of it, some across it.
            const Vec2 at = At(s, along(rng));
            site.start = {at.x + offset(rng), at.y + offset(rng)};
            const int kind = (group / 100 + static_cast<int>(i)) % 4;
            if (kind == 2) {
                site.kind = apx::SiteKind::Arc;
                site.centre = {site.start.x + jitter(rng), site.start.y + jitter(rng)};
                const double r = apx::Dist(site.centre, site.start), a = turn(rng);
                const Vec2 u = apx::Unit(site.start - site.centre);
                site.end = site.centre + r * Vec2{u.x * std::cos(a) - u.y * std::sin(a), u.x * std::sin(a) + u.y * std::cos(a)};
                site.ccw = a > 0;
                apx::Box circle;
                circle.Add(site.centre);
                circle.Inflate(r * (1.0 + 1e-9));
                box.Add(circle);
                continue;
            }
            site.kind = kind == 3 ? apx::SiteKind::Polyline : apx::SiteKind::Segment;
            Vec2 from = site.start;
            box.Add(from);
            for (int k = 0; k < (kind == 3 ? 3 : 0); ++k) {
                const Vec2 p{from.x + jitter(rng), from.y + jitter(rng)};
                site.points.push_back(p);
                shortest = std::min(shortest, apx::Dist2(from, p));
                box.Add(p);
                from = p;
            }
            site.end = {from.x + jitter(rng), from.y + jitter(rng)};
            box.Add(site.end);
            shortest = std::min(shortest, apx::Dist2(from, site.end));
        }
        box.reach = 2e-12 / std::sqrt(shortest) + 1e-12;
        box.Inflate(1e-12);
        std::vector<const apx::BoundarySite*> ptrs;
        bool any = false;
        for (const apx::BoundarySite& site : sites) {
            ptrs.push_back(&site);
            any = any || s.CrossesSite(site);
        }
        EXPECT_EQ(s.CrossesSites(ptrs.data(), ptrs.size(), box), any) << group;
        hits += any;
    }
    EXPECT_GT(hits, 40);
    EXPECT_LT(hits, 360);
}

// A run of edges that the quick bound lets pass holds only points that pass one by
// one, wherever they lie within its eps of the chord; and the bound does pass runs
// near the cubic.
TEST(ApxSpline, RunInBandPassesOnlyPassingPoints) {
    ApxSpline s(Bp({0, 0}, {1, 0}), Bp({1, 1}, {0, 1}), -0.4, 1e-4);
    s.SetBand(0.02, -0.015);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> along(0.0, 1.0), side(-0.015, 0.015), unit(-1.0, 1.0);
    std::uniform_real_distribution<double> length(0.0, 0.06), eps(0.0, 0.006);
    int passed = 0;
    for (int i = 0; i < 400; ++i) {
        const Vec2 at = At(s, along(rng));
        const Vec2 a{at.x + side(rng), at.y + side(rng)};
        const Vec2 b{a.x + length(rng) * unit(rng), a.y + length(rng) * unit(rng)};
        const double e = i % 4 == 0 ? 0.0 : eps(rng);
        if (!s.RunInBand(a, b, e)) continue;
        ++passed;
        for (int k = 0; k <= 8; ++k) {
            const Vec2 on = a + (k / 8.0) * (b - a);
            // Points at eps from the chord, every way round.
            for (int w = 0; w < 8; ++w) {
                const double angle = w * std::numbers::pi / 4;
                const Vec2 p = on + (e * 0.999) * Vec2{std::cos(angle), std::sin(angle)};
                ApxSpline fresh(Bp({0, 0}, {1, 0}), Bp({1, 1}, {0, 1}), -0.4, 1e-4);
                fresh.SetBand(0.02, -0.015);
                EXPECT_TRUE(fresh.SegmentInBand(p, p)) << i << ' ' << k << ' ' << w;
            }
        }
    }
    EXPECT_GT(passed, 40) << passed;
    EXPECT_LT(passed, 360);
}

}  // namespace

}  // namespace unity_apxSplineTest
