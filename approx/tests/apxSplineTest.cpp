#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>

#include "apxSpline.h"
#include "apxTestCurves.h"
#include "tpTestSupport.h"

namespace {

using apx::ApxSpline;
using apx::BreakPoint;
using apx::Vec2;

using apx::testing::Bp;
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
    const ApxSpline same(Bp({0.3, 0.3}, {1, 0}), Bp({0.3, 0.3}, {0, 1}), 0.0, 1e-3);
    EXPECT_FALSE(same.IsValid(false));
    EXPECT_TRUE(same.Polyline().empty());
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

}  // namespace
