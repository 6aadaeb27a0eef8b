#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "apxEllipse.h"
#include "apxEngine.h"
#include "tpTestSupport.h"

namespace unity_apxEllipseTest {

namespace {

using apx::ApxBiEll;
using apx::ApxEll;
using apx::BreakPoint;
using apx::Vec2;

BreakPoint Bp(Vec2 p, Vec2 t) {
    BreakPoint b;
    b.pos = p;
    b.tangent = apx::Unit(t);
    return b;
}

// The ellipse passes through p (implicit equation 1) and its gradient there is
// perpendicular to the tangent t; TangentAt gives t itself, direction included.
void ExpectTangentAt(const ApxEll& e, Vec2 p, Vec2 t) {
    const double a = e.axisLen1 / 2.0, b = e.axisLen2 / 2.0;
    const Vec2 d = p - e.centre;
    const double xi = apx::Dot(d, e.axis), eta = apx::Cross(e.axis, d);
    EXPECT_NEAR(xi * xi / (a * a) + eta * eta / (b * b), 1.0, 1e-9);
    const Vec2 grad = (xi / (a * a)) * e.axis + (eta / (b * b)) * apx::Perp(e.axis);
    EXPECT_NEAR(apx::Dot(apx::Unit(grad), apx::Unit(t)), 0.0, 1e-9);
    const Vec2 tt = e.TangentAt(p);
    EXPECT_NEAR(tt.x, apx::Unit(t).x, 1e-9);
    EXPECT_NEAR(tt.y, apx::Unit(t).y, 1e-9);
}

struct Case {
    const char* name;
    Vec2 p0, t0, p1, t1;
};

const Case kArcs[] = {
    {"quarter turn left", {0, 0}, {1, 0}, {1, 1}, {0, 1}},
    {"quarter turn right", {0, 0}, {1, 0}, {1, -1}, {0, -1}},
    {"shallow asymmetric", {0.1, 0.2}, {1, 0.3}, {0.9, 0.4}, {1, -0.5}},
    {"wide turn", {0, 0}, {1, 1}, {2, 0}, {1, -1.5}},
    {"parallel, chord oblique", {0, 0}, {1, 0}, {0.5, 0.8}, {-1, 0}},
    {"half ellipse", {0, 0}, {0, 1}, {1, 0}, {0, -1}},
    // Tangents within 2 degrees of parallel but turning the same way: a flat arc, not
    // the ends of a diameter.
    {"flat turn of 1.5 degrees", {1, 0}, {0, 1}, {0.99965732497555726, 0.026176948307873149},
     {-0.026176948307873149, 0.99965732497555726}},
};

TEST(ApxEllipse, ArcMeetsBothEndsAndTangents) {
    for (const Case& c : kArcs)
        for (double x : {-1.0, -0.4, 0.0, 0.5, 1.0}) {
            SCOPED_TRACE(std::string(c.name) + " x " + std::to_string(x));
            ApxEll e(Bp(c.p0, c.t0), Bp(c.p1, c.t1), x);
            ASSERT_TRUE(e.IsValid(false));
            EXPECT_FALSE(e.straight);
            ExpectTangentAt(e, c.p0, c.t0);
            ExpectTangentAt(e, c.p1, c.t1);
            // The samples run from P0 to P1 on the same ellipse.
            std::vector<Vec2> s{c.p0};
            e.AppendSamples(s, 16);
            EXPECT_EQ(s.back(), c.p1);
            EXPECT_LT(apx::Dist(s[1], c.p0), apx::Dist(c.p0, c.p1));
        }
}

// An arc of a circle, with the circle's own tangents at both ends, is that circle at
// x = 0 for every sweep: the band of a circular outline is met by one arc per span
// it allows, however little that span turns.
TEST(ApxEllipse, ArcOfACircleIsTheCircle) {
    const double r = 0.3;
    for (double degrees : {0.2, 1.5, 3.9, 10.0, 90.0, 170.0}) {
        SCOPED_TRACE(degrees);
        const double sweep = degrees * 3.141592653589793 / 180.0;
        const Vec2 c{0.5, 0.4};
        const auto on = [&](double t) { return c + r * Vec2{std::cos(t), std::sin(t)}; };
        for (bool ccw : {true, false}) {
            const double t0 = 0.7, t1 = ccw ? t0 + sweep : t0 - sweep;
            const double turn = ccw ? 1.0 : -1.0;
            ApxEll e(Bp(on(t0), turn * Vec2{-std::sin(t0), std::cos(t0)}),
                     Bp(on(t1), turn * Vec2{-std::sin(t1), std::cos(t1)}), 0.0);
            ASSERT_TRUE(e.IsValid(false));
            EXPECT_EQ(e.ccw, ccw);
            std::vector<Vec2> s;
            e.AppendSamples(s, 32);
            for (Vec2 p : s) EXPECT_NEAR(apx::Dist(p, c), r, 1e-9 * r);
        }
    }
}

TEST(ApxEllipse, HalfEllipseStretchesAlongTheTangents) {
    for (double x : {-1.0, 0.0, 1.0}) {
        ApxEll e(Bp({0, 0}, {0, 1}), Bp({2, 0}, {0, -1}), x);
        ASSERT_TRUE(e.IsValid(false));
        EXPECT_EQ(e.centre, (Vec2{1, 0}));
        EXPECT_NEAR(std::fabs(e.axis.y), 1.0, 1e-15);
        EXPECT_DOUBLE_EQ(e.axisLen1, 2.0 * (1.0 + 0.9 * x));
        EXPECT_DOUBLE_EQ(e.axisLen2, 2.0);
        EXPECT_FALSE(e.ccw);
    }
}

TEST(ApxEllipse, StraightAndInvalidConfigurations) {
    // Forward along the chord: the segment, tested by offset chords.
    ApxEll fwd(Bp({0, 0}, {1, 0}), Bp({1, 0}, {1, 0}), 0.0);
    EXPECT_TRUE(fwd.IsValid(false));
    EXPECT_TRUE(fwd.straight);
    fwd.SetBand(0.1, -0.1);
    EXPECT_TRUE(fwd.SegmentInBand({0.2, 0.05}, {0.8, -0.05}));
    EXPECT_FALSE(fwd.SegmentInBand({0.2, 0.05}, {0.8, 0.2}));

    // No convex arc (an S-shape, or one tangent along the chord), heading forward at
    // both ends and within 10 degrees of the chord: straight too, and the band decides.
    const double small = std::tan(1.0 * 3.141592653589793 / 180.0);
    const double nine = std::tan(9.0 * 3.141592653589793 / 180.0);
    const Case nearlyStraight[] = {
        {"flat S-shape", {0, 0}, {1, small}, {1, 0}, {1, small}},
        {"one along the chord", {0, 0}, {1, 0}, {1, 0}, {1, -small}},
        {"S-shape of 9 degrees", {0, 0}, {1, nine}, {2, 0}, {1, nine}},
        {"one tangent along the chord, the other at 9 degrees", {0, 0}, {1, 0}, {2, 0}, {1, nine}},
    };
    for (const Case& c : nearlyStraight) {
        SCOPED_TRACE(c.name);
        ApxEll e(Bp(c.p0, c.t0), Bp(c.p1, c.t1), 0.0);
        EXPECT_TRUE(e.IsValid(false));
        EXPECT_TRUE(e.straight);
    }

    const Case invalid[] = {
        {"backward along the chord", {0, 0}, {-1, 0}, {1, 0}, {-1, 0}},
        {"flat S-shape backward", {0, 0}, {-1, small}, {1, 0}, {-1, small}},
        {"same side, arriving backward", {0, 0}, {1, 1}, {2, 0}, {-1, 1}},
        // A straight element there would turn 45 degrees at its ends.
        {"same side (S-shape)", {0, 0}, {1, 1}, {2, 0}, {1, 1}},
        {"one tangent along the chord", {0, 0}, {1, 0}, {2, 0}, {1, 1}},
        {"one tangent along the chord, arriving across it", {0, 0}, {1, 0}, {2, 0}, {0, 1}},
        // The normal at P0 runs parallel to the line from the tangents' meeting
        // point O = (1, 0) through the chord midpoint M = (1, 0.5): no centre.
        {"normal parallel to OM", {0, 0}, {1, 0}, {2, 1}, {1, 1}},
        {"coincident ends", {0, 0}, {1, 0}, {0, 0}, {0, 1}},
    };
    for (const Case& c : invalid) {
        SCOPED_TRACE(c.name);
        ApxEll e(Bp(c.p0, c.t0), Bp(c.p1, c.t1), 0.0);
        EXPECT_FALSE(e.IsValid(false));
        EXPECT_FALSE(e.IsValid(true));
    }
}

TEST(ApxEllipse, BandLimitPassesAsFirstPointButNotAsSecond) {
    ApxEll e(Bp({0, 0}, {0, 1}), Bp({2, 0}, {0, -1}), 0.0);  // the upper half circle of radius 1, clockwise
    ASSERT_TRUE(e.IsValid(false));
    const Vec2 onLimit{1.0, 1.2}, inside{1.3, 0.9};
    e.SetBand(0.5, -0.5);
    // About 0.2: outside the circle lies left of the clockwise travel.
    e.upper = apx::EllipseArcSignedDistance(onLimit, e.Geometry());
    EXPECT_TRUE(e.SegmentInBand(onLimit, inside));
    EXPECT_FALSE(e.SegmentInBand(inside, onLimit));
    EXPECT_FALSE(e.SegmentInBand({1.0, 1.5}, inside));
}

TEST(ApxBiEllipse, FormsByTangentConfiguration) {
    // Opposite sides: one arc.
    ApxBiEll one(Bp({0, 0}, {1, 0}), Bp({1, 1}, {0, 1}), 0.0);
    ASSERT_TRUE(one.IsValid(false));
    EXPECT_TRUE(one.first && !one.second);
    // Both along the chord: straight.
    ApxBiEll str(Bp({0, 0}, {1, 0}), Bp({1, 0}, {1, 0}), 0.0);
    EXPECT_TRUE(str.straight);
    EXPECT_TRUE(str.IsValid(false));
    // Within 2 degrees of the chord at both ends but off it: still curved, as every
    // span of a smooth outline is at a tight tolerance (taken as straight, no span of
    // an ellipse fitted beyond the band's width). One arc for a turn, two for an S.
    const double small = std::tan(1.0 * 3.141592653589793 / 180.0);
    ApxBiEll flat(Bp({0, 0}, {1, small}), Bp({1, 0}, {1, -small}), 0.0);
    ASSERT_TRUE(flat.IsValid(false));
    ASSERT_TRUE(!flat.straight && flat.first && !flat.second);
    ExpectTangentAt(*flat.first, {1, 0}, {1, -small});
    ApxBiEll flatS(Bp({0, 0}, {1, small}), Bp({1, 0}, {1, small}), 0.0);
    ASSERT_TRUE(flatS.IsValid(false));
    EXPECT_TRUE(!flatS.straight && flatS.first && flatS.second);
    // Same side and S-shape: two arcs meeting with a common tangent.
    const Case twoArcs[] = {
        {"S-shape", {0, 0}, {1, 1}, {2, 0}, {1, 1}},
        {"one along the chord", {0, 0}, {1, 0}, {2, 0}, {1, 1}},
    };
    for (const Case& c : twoArcs) {
        SCOPED_TRACE(c.name);
        ApxBiEll b(Bp(c.p0, c.t0), Bp(c.p1, c.t1), 0.3);
        ASSERT_TRUE(b.first && b.second);
        ASSERT_TRUE(b.IsValid(false));
        ExpectTangentAt(*b.first, c.p0, c.t0);
        ExpectTangentAt(*b.second, c.p1, c.t1);
        const Vec2 m = b.first->P1();
        EXPECT_EQ(b.second->P0(), m);
        ExpectTangentAt(*b.first, m, b.first->end.tangent);
        ExpectTangentAt(*b.second, m, b.first->end.tangent);
    }
}

// The two-sided test of an S-shaped bi-ellipse holds each point to the arc along
// whose stretch it lies. Held to both, a point of the second arc just past the
// junction on the far side of the first arc's chord (outside that arc's end zone)
// was measured to the first arc's end and failed, however close to the second arc.
TEST(ApxBiEllipse, BandHoldsEachPointToItsOwnArc) {
    const double small = std::tan(1.0 * 3.141592653589793 / 180.0);
    ApxBiEll s(Bp({0, 0}, {1, small}), Bp({1, 0}, {1, small}), 0.0);
    ASSERT_TRUE(s.IsValid(false) && s.first && s.second);
    const double band = 1e-3;
    std::vector<Vec2> along{s.P0()};
    s.AppendSamples(along, 16);
    for (double off : {0.0, 0.5 * band, -0.5 * band}) {
        SCOPED_TRACE(off);
        s.SetBand(band, -band);
        // Input along the whole S, shifted sideways: every edge stays in the band.
        const Vec2 n{0.0, 1.0};
        for (std::size_t i = 0; i + 1 < along.size(); ++i)
            EXPECT_TRUE(s.SegmentInBand(along[i] + off * n, along[i + 1] + off * n)) << i;
    }
    // Two band widths off near either arc's middle: out.
    for (const ApxEll* part : {s.first.get(), s.second.get()}) {
        std::vector<Vec2> mid{part->P0()};
        part->AppendSamples(mid, 2);
        const Vec2 m = mid[1], n = apx::Perp(part->TangentAt(m));
        for (double off : {2.0 * band, -2.0 * band}) {
            s.SetBand(band, -band);
            EXPECT_FALSE(s.SegmentInBand(m - 0.01 * part->TangentAt(m) + off * n, m + off * n));
        }
    }
}

TEST(ApxEllipse, JoinsBlendALineIntoTheNeighbour) {
    // A line along x followed by an arc turning left.
    apx::ApxSeg line(Bp({-1, 0}, {1, 0}), Bp({0, 0}, {1, 0}));
    ApxEll arc(Bp({0, 0}, {1, 1}), Bp({2, 3}, {0, 1}), 0.0);
    ASSERT_TRUE(arc.IsValid(false));
    auto j = apx::JoinEll(line, arc, 0.3, true);
    ASSERT_TRUE(j);
    const auto& e = static_cast<const ApxEll&>(*j);
    ASSERT_TRUE(e.IsValid(false));
    EXPECT_NEAR(e.P0().x, -0.3, 1e-12);
    EXPECT_NEAR(e.P0().y, 0.0, 1e-12);
    ExpectTangentAt(e, e.P0(), {1, 0});
    ExpectTangentAt(e, e.P1(), arc.TangentAt(e.P1()));
    ExpectTangentAt(arc, e.P1(), e.end.tangent);
    // Two lines: the line-line blend; only with the neighbour after the line.
    apx::ApxSeg next(Bp({0, 0}, {0, 1}), Bp({0, 1}, {0, 1}));
    EXPECT_TRUE(apx::JoinEll(line, next, 0.3, true));
    EXPECT_FALSE(apx::JoinEll(line, next, 0.3, false));
    EXPECT_TRUE(apx::JoinBiEll(line, next, 0.3, true));
}

// Counts the pieces of a run and follows them with points, as reported: arcs with
// chords that stray from them by at most 2 % of the tolerance.
struct Follower : apx::OutputHandler {
    explicit Follower(double tolerance) : tolerance_(tolerance) {}
    int pieces = 0;
    std::vector<Vec2> points;

    void BeginCurve(int, double x, double y) override { points.push_back({x, y}); }
    void AddLine(double, double, double x1, double y1) override {
        ++pieces;
        points.push_back({x1, y1});
    }
    void AddArc(double x0, double y0, double x1, double y1, double cx, double cy, bool ccw) override {
        const double r = std::hypot(x0 - cx, y0 - cy);
        AddEllipticArc(x0, y0, x1, y1, cx, cy, ccw, 1.0, 0.0, r, r);
    }
    void AddEllipticArc(double x0, double y0, double x1, double y1, double cx, double cy, bool ccw, double ax,
                        double ay, double a, double b) override {
        ++pieces;
        const Vec2 c{cx, cy}, u{ax, ay}, v = apx::Perp(u);
        const auto angle = [&](Vec2 p) { return std::atan2(apx::Dot(p - c, v) / b, apx::Dot(p - c, u) / a); };
        const double t0 = angle({x0, y0});
        double sweep = angle({x1, y1}) - t0;
        if (!(a > 0.0) || !(b > 0.0) || !std::isfinite(t0) || !std::isfinite(sweep)) {
            ADD_FAILURE() << "an elliptic arc without axes";
            points.push_back({x1, y1});
            return;
        }
        while (ccw && sweep <= 0.0) sweep += 2.0 * std::numbers::pi;
        while (!ccw && sweep >= 0.0) sweep -= 2.0 * std::numbers::pi;
        // Halved until the middle of each step lies within 2 % of the tolerance of its
        // chord: a flat ellipse, curved sharply only at the ends of its long axis,
        // took millions of even steps.
        const auto at = [&](double t) { return c + (a * std::cos(t)) * u + (b * std::sin(t)) * v; };
        Follow(at, t0, t0 + sweep, {x0, y0}, 0);
        points.push_back({x1, y1});
    }

private:
    template <class At>
    void Follow(const At& at, double ta, double tb, Vec2 pa, int depth) {
        const double tm = 0.5 * (ta + tb);
        const Vec2 pm = at(tm), pb = at(tb);
        const double off = std::fabs(apx::Cross(apx::Unit(pb - pa), pm - pa));
        if (depth > 24 || (std::fabs(tb - ta) <= 0.25 && !(off > 0.02 * tolerance_))) return;
        Follow(at, ta, tm, pa, depth + 1);
        points.push_back(pm);
        Follow(at, tm, tb, pm, depth + 1);
    }

    double tolerance_;
};

// Per case a line of input points and a line of output points, each point "x,y";
// prints the Hausdorff distance between the closed input outline and the followed
// output (from the points of each to the other's lines: the input's points are dense
// on the outline, the output's on the pieces).
constexpr const char* kHausdorffOracle = R"(
import sys
from shapely.geometry import LineString
rows = [[tuple(map(float, p.split(','))) for p in row.split()] for row in sys.stdin.read().splitlines()]
for inp, out in zip(rows[0::2], rows[1::2]):
    a, b = LineString(inp + [inp[0]]), LineString(out)
    print(a.hausdorff_distance(b))
)";

// Elliptic arcs can do whatever biarcs do on a convex outline, with fewer pieces: on
// ellipses and circles at tight tolerances both elliptic kinds need no more pieces
// than the biarc kind, and stay within the tolerance. Before, flat spans (turning
// less than 2 degrees, which is all a tight band allows between break points) were
// squashed onto their chords, near-circles lost their distance test, and the
// bi-ellipse took such spans as straight: the elliptic kinds gave about as many
// pieces as plain lines (262 for the ellipse, 240 arcs for the circle).
TEST(ApxEllipse, EllipticKindsNeedNoMorePiecesThanBiarcs) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    struct Case {
        const char* name;
        double a, b, turn;
        int n;
        double tolerance, noise;
        bool halfDisc = false;  // the upper half of the circle, closed by its diameter
    };
    // Noisy circles have S-shaped spans between neighbouring break points, which a
    // single elliptic arc cannot take, and convex spans with one tangent within 2
    // degrees of the chord; the half disc has corners whose spans are convex with one
    // tangent near the chord.
    const Case cases[] = {
        {"ellipse 100 x 50", 100, 50, 0.0, 360, 0.01, 0.0},
        {"circle of radius 50", 50, 50, 0.0, 3600, 0.01, 0.0},
        {"turned ellipse, tighter", 100, 50, 0.3, 2000, 0.001, 0.0},
        {"near circle", 20, 19, 0.0, 500, 0.0005, 0.0},
        {"noisy ellipse", 100, 50, 0.2, 720, 0.05, 0.01},
        {"noisy circle, wide band", 50, 50, 0.0, 2000, 0.5, 0.02},
        {"noisy circle", 50, 50, 0.0, 2000, 0.05, 0.02},
        {"noisy circle, band narrower than the noise", 50, 50, 0.0, 2000, 0.005, 0.02},
        {"half disc", 50, 50, 0.0, 1000, 0.1, 0.0, true},
        {"half disc, tighter", 50, 50, 0.0, 1000, 0.01, 0.0, true},
    };
    std::ostringstream in;
    in.precision(17);
    std::vector<std::string> names;
    std::vector<double> tolerances;
    for (const Case& c : cases) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> noise(-c.noise, c.noise);
        std::vector<Vec2> outline;
        const int arcPoints = c.halfDisc ? c.n / 2 + 1 : c.n;
        for (int i = 0; i < arcPoints; ++i) {
            const double t = (c.halfDisc ? std::numbers::pi / (arcPoints - 1) : 2.0 * std::numbers::pi / c.n) * i;
            const double x = c.a * std::cos(t), y = c.b * std::sin(t);
            outline.push_back({x * std::cos(c.turn) - y * std::sin(c.turn) + noise(rng),
                               x * std::sin(c.turn) + y * std::cos(c.turn) + noise(rng)});
        }
        // The diameter of a half circle, spaced as its arc.
        const int across = c.halfDisc ? static_cast<int>(std::lround((arcPoints - 1) * 2.0 / std::numbers::pi)) : 0;
        for (int i = 1; i < across; ++i) outline.push_back({-c.a + 2.0 * c.a * i / across, 0.0});
        const auto run = [&](int kind) {
            apx::ResetProcessEngine();
            ApxSetParameters(kind, c.tolerance, -c.tolerance, true, true, false);
            ApxBeginCurve(true);
            for (Vec2 p : outline) ApxAddPoint(p.x, p.y);
            Follower f(c.tolerance);
            EXPECT_TRUE(ApxApproximate(f));
            return f;
        };
        const int biarcs = run(apx::kBiarc).pieces;
        for (int kind : {apx::kEllipse, apx::kBiEllipse}) {
            const std::string name = std::string(c.name) + " kind " + std::to_string(kind);
            SCOPED_TRACE(name);
            const Follower f = run(kind);
            EXPECT_LE(f.pieces, biarcs);
            names.push_back(name + ": " + std::to_string(f.pieces) + " pieces, biarcs " + std::to_string(biarcs));
            tolerances.push_back(c.tolerance);
            const auto row = [&in](const std::vector<Vec2>& pts) {
                for (Vec2 p : pts) in << p.x << ',' << p.y << ' ';
                in << '\n';
            };
            row(outline);
            row(f.points);
        }
    }
    apx::ResetProcessEngine();
    const auto result = tp::testing::RunPython(kHausdorffOracle, in.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream out(result.out);
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        double h = -1;
        ASSERT_TRUE(out >> h);
        // An elliptic arc is tested at the input points only and may bow a little
        // between them.
        EXPECT_LE(h, 1.02 * tolerances[i]) << names[i];
    }
}

}  // namespace

}  // namespace unity_apxEllipseTest
