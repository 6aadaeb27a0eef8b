/*
 * Fits closed curves lying so close together that their tolerance bands overlap, and checks the
 * result by sampling it. Input goes through free functions that keep state between calls, so a run
 * sets parameters, begins a curve, adds its points, approximates and then resets. Sampler receives
 * the fitted pieces and turns them into polylines. The first test sends input and samples as text
 * to one Python process, which measures distances and crossings; the second compares samples
 * between thread counts and needs no Python.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "apxEngine.h"
#include "apxJointRoute.h"
#include "tpTestSupport.h"

namespace unity_apxJointFitTest {

namespace {

using apx::Vec2;

constexpr double kPi = std::numbers::pi;

// Samples every delivered piece into one polyline per curve (arcs every degree,
// Béziers at 32 points).
struct Sampler : apx::OutputHandler {
    // BeginCurve opens a polyline with the start point, so the piece callbacks append just what
    // follows it. They write to curves.back() and so need a BeginCurve before them.
    std::vector<std::vector<Vec2>> curves;
    int pieces = 0;
    void BeginCurve(int, double x, double y) override { curves.push_back({{x, y}}); }
    void AddLine(double, double, double x1, double y1) override {
        ++pieces;
        curves.back().push_back({x1, y1});
    }
    void AddArc(double x0, double y0, double x1, double y1, double cx, double cy, bool ccw) override {
        ++pieces;
        const double r = std::hypot(x0 - cx, y0 - cy);
        // atan2 yields angles within one turn, so the end angle is shifted by full turns until it
        // lies past the start in the arc's direction. Counter-clockwise from 170 to -169.5
        // degrees, a1 becomes 190.5 and the sweep 20.5. Equal angles give a full circle, not an
        // empty arc.
        double a0 = std::atan2(y0 - cy, x0 - cx), a1 = std::atan2(y1 - cy, x1 - cx);
        if (ccw)
            while (a1 <= a0) a1 += 2 * kPi;
        else
            while (a1 >= a0) a1 -= 2 * kPi;
        // A sweep of 20.5 degrees gives n = 22, so steps stay below one degree; n is at least 2.
        const int n = 2 + static_cast<int>(std::fabs(a1 - a0) * 180.0 / kPi);
        for (int i = 1; i < n; ++i) {
            const double a = a0 + (a1 - a0) * i / n;
            curves.back().push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        // The given end point is stored instead of one computed from the radius, so rounding
        // leaves no gap before the next piece.
        curves.back().push_back({x1, y1});
    }
    void AddBezier(double x0, double y0, double c1x, double c1y, double c2x, double c2y, double x1,
                   double y1) override {
        ++pieces;
        for (int i = 1; i <= 32; ++i) {
            const double u = i / 32.0, v = 1 - u;
            curves.back().push_back({v * v * v * x0 + 3 * v * v * u * c1x + 3 * v * u * u * c2x + u * u * u * x1,
                                     v * v * v * y0 + 3 * v * v * u * c1y + 3 * v * u * u * c2y + u * u * u * y1});
        }
    }
};

// Gives n vertices without repeating the first at the end; phase turns the starting vertex along
// the ellipse.
std::vector<Vec2> Ellipse(Vec2 c, double a, double b, int n, double phase, bool ccw) {
    std::vector<Vec2> out;
    for (int i = 0; i < n; ++i) {
        const double u = phase + (ccw ? 1 : -1) * 2 * kPi * i / n;
        out.push_back({c.x + a * std::cos(u), c.y + b * std::sin(u)});
    }
    return out;
}

// A letter D: a stem and a half circle of radius r about the origin, inset by `inset`
// (its counter when inset > 0); counter-clockwise, or clockwise for a counter.
std::vector<Vec2> LetterD(double r, double inset, int n, bool ccw) {
    std::vector<Vec2> out;
    const double rr = r - inset;
    // Starting the bowl at -pi/2 + a puts its first point at x = rr * sin(a) = inset, right on the
    // stem's line. The min keeps asin within its domain.
    const double a = std::asin(std::min(1.0, inset / rr));
    for (int i = 0; i <= n; ++i) {  // the bowl, from bottom to top
        const double u = -kPi / 2 + a + (kPi - 2 * a) * i / n;
        out.push_back({rr * std::cos(u), rr * std::sin(u)});
    }
    const double top = out.back().y;
    // Both corners already belong to the bowl, so the stem adds just the points between them: n =
    // 100 gives 101 + 24 = 125 vertices.
    for (int i = 1; i < n / 4; ++i) out.push_back({inset, top - 2 * top * i / (n / 4)});  // the stem, downwards
    if (!ccw) std::reverse(out.begin(), out.end());
    return out;
}

// For each case: the largest distance of an output sample from the input, the
// largest distance of an input vertex from the output (brute force), and whether
// any two fitted curves meet (shapely).
const char* const kOracle = R"(
import sys
import numpy as np
from shapely.geometry import LineString

def far(points, polylines):
    # largest distance of a point from the nearest segment of the polylines
    p = np.array(points)
    best = np.full(len(p), np.inf)
    for q in polylines:
        a, b = q[:-1], q[1:]
        d = b - a
        l2 = np.maximum((d * d).sum(1), 1e-300)
        for lo in range(0, len(p), 512):
            pp = p[lo:lo + 512, None, :]
            u = np.clip(((pp - a) * d).sum(2) / l2, 0, 1)
            x = a + u[..., None] * d
            best[lo:lo + 512] = np.minimum(best[lo:lo + 512], np.sqrt(((pp - x) ** 2).sum(2)).min(1))
    return best.max()

cases = []
for line in sys.stdin:
    w = line.split()
    if not w: continue
    if w[0] == 'case': cases.append({'src': [], 'out': []}); continue
    v = np.array(list(map(float, w[1:]))).reshape(-1, 2)
    cases[-1][w[0]].append(v)
for c in cases:
    src = [np.vstack([s, s[:1]]) for s in c['src']]
    out = [LineString(o) for o in c['out']]
    cross = any(out[i].intersects(out[j]) for i in range(len(out)) for j in range(i + 1, len(out)))
    print('%.12g %.12g %d' % (far(np.vstack(c['out']), src), far(np.vstack(c['src']), c['out']), 1 if cross else 0))
)";

struct JointCase {
    const char* name;
    std::vector<std::vector<Vec2>> curves;
    double t;
};

TEST(JointFit, NeighbouringCurvesStayInTheirBandsAndNeverCross) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("shapely");
    // A band reaches 0.05 to either side, so two neighbours need 0.1, while the gaps here are
    // 0.075 and 0.06.
    const double t = 0.05;
    std::vector<JointCase> cases;
    // Two nested rings 1.5 t apart: fitted alone, each would reach across the gap.
    cases.push_back({"rings", {Ellipse({0, 0}, 3, 3, 120, 0, true), Ellipse({0, 0}, 3 + 1.5 * t, 3 + 1.5 * t, 121, 0.1, false)}, t});
    // Two ellipses side by side, 1.2 t apart at their nearest.
    cases.push_back({"ellipses", {Ellipse({0, 0}, 2, 1, 100, 0, true), Ellipse({4 + 1.2 * t, 0}, 2, 1.3, 111, 0.3, true)}, t});
    // A letter with its counter 1.5 t inside.
    cases.push_back({"letter", {LetterD(3, 0, 100, true), LetterD(3, 1.5 * t, 100, false)}, t});
    std::ostringstream in;
    // 17 significant digits carry a double through text unchanged.
    in.precision(17);
    int runs = 0;
    for (const JointCase& c : cases) {
        for (int kind : {1, 2, 4}) {
            SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(kind));
            ApxSetParameters(kind, c.t, -c.t, true, true, true);
            for (const auto& pts : c.curves) {
                ApxBeginCurve(true);
                for (Vec2 p : pts) ApxAddPoint(p.x, p.y);
            }
            Sampler s;
            const bool ok = ApxApproximate(s);
            // Resets before the assertions, because a failing ASSERT leaves the test at once and
            // would skip it.
            ApxReset();
            ASSERT_TRUE(ok);
            ASSERT_EQ(s.curves.size(), c.curves.size());
            // The smallest case has 211 input segments, so passing them through one by one would
            // fail here.
            EXPECT_LT(s.pieces, 150);
            in << "case\n";
            // The closing point is left out of the src lines, as the script appends it; out lines
            // are used as sampled.
            for (const auto& pts : c.curves) {
                in << "src";
                for (Vec2 p : pts) in << ' ' << p.x << ' ' << p.y;
                in << '\n';
            }
            for (const auto& pts : s.curves) {
                in << "out";
                for (Vec2 p : pts) in << ' ' << p.x << ' ' << p.y;
                in << '\n';
            }
            ++runs;
        }
    }
    const auto py = tp::testing::RunPython(kOracle, in.str());
    ASSERT_EQ(py.exitCode, 0) << py.out;
    std::istringstream res(py.out);
    for (int i = 0; i < runs; ++i) {
        double far = 0, miss = 0;
        int cross = 1;
        ASSERT_TRUE(res >> far >> miss >> cross) << py.out;
        // Runs count kinds within cases: run 4 is the ellipses with kind 2.
        SCOPED_TRACE("run " + std::to_string(i));
        EXPECT_LE(far, 1.01 * t);
        // Catches output that leaves part of the input uncovered: half a ring would still pass the
        // check on far.
        EXPECT_LE(miss, 2 * t);
        // Touching counts as crossing too, but a curve is not tested against itself.
        EXPECT_EQ(cross, 0);
    }
}

// Far-apart groups of curves run as clusters, shared out over worker threads:
// the delivered curves are the same, bit for bit and in order, on any thread
// count.
TEST(JointFit, ClustersFitAlikeOnAnyThreadCount) {
    const double t = 0.05;
    std::vector<std::vector<Vec2>> curves;
    for (int k = 0; k < 6; ++k) {
        // Places six letters on a grid of three columns and two rows; k = 4 lands at (10, 10).
        // Letters are 3 wide and 6 high, leaving gaps of 7 and 4.
        const Vec2 at{10.0 * (k % 3), 10.0 * (k / 3)};
        for (auto pts : {LetterD(3, 0, 80 + k, true), LetterD(3, 1.5 * t, 90 + k, false)}) {
            for (Vec2& p : pts) p = p + at;
            curves.push_back(pts);
        }
    }
    const auto fit = [&](const std::vector<std::vector<Vec2>>& input, int threads) {
        apx::SetJointThreadCount(threads);
        ApxSetParameters(2, t, -t, true, true, true);
        for (const auto& pts : input) {
            ApxBeginCurve(true);
            for (Vec2 p : pts) ApxAddPoint(p.x, p.y);
        }
        Sampler s;
        // ASSERT_TRUE cannot be used in a lambda that returns a value; with EXPECT_TRUE the resets
        // below also run after a failure.
        EXPECT_TRUE(ApxApproximate(s));
        ApxReset();
        // The thread count outlives this call, so it is set back to 0 for whatever runs next.
        apx::SetJointThreadCount(0);
        return s.curves;
    };
    const auto one = fit(curves, 1);
    ASSERT_EQ(one.size(), curves.size());
    for (int threads : {2, 5}) {
        const auto many = fit(curves, threads);
        ASSERT_EQ(many.size(), one.size());
        for (std::size_t c = 0; c < one.size(); ++c) {
            // Stops on unequal lengths, which would let the loop below read past the shorter
            // polyline.
            ASSERT_EQ(many[c].size(), one[c].size()) << threads << " " << c;
            for (std::size_t i = 0; i < one[c].size(); ++i) {
                // Compares with ==, without tolerance, so a difference in the last bit fails.
                EXPECT_EQ(many[c][i].x, one[c][i].x);
                EXPECT_EQ(many[c][i].y, one[c][i].y);
            }
        }
    }
}

}  // namespace

}  // namespace unity_apxJointFitTest
