#include "vdBezierSpan.h"

#include <gtest/gtest.h>

#include "tpByteWriter.h"
#include "vdSpanTestArchive.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "arArchive.h"
#include "geFunctions.h"
#include "geMatrix.h"
#include "geTestPrinters.h"
#include "vdSnapPoint.h"

namespace unity_vdBezierSpanTest {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The curve straight from its Bernstein polynomial, independent of de Casteljau.
gePoint2 Bernstein(const vdBezierRecord& r, double t) {
    const double s = 1.0 - t;
    const double b0 = s * s * s, b1 = 3 * t * s * s, b2 = 3 * t * t * s, b3 = t * t * t;
    return {b0 * r[0].x + b1 * r[1].x + b2 * r[2].x + b3 * r[3].x,
            b0 * r[0].y + b1 * r[1].y + b2 * r[2].y + b3 * r[3].y};
}

double Dist(const gePoint2& a, const gePoint2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

double DistToSegment(const gePoint2& p, const gePoint2& a, const gePoint2& b) {
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double vv = vx * vx + vy * vy;
    double t = vv > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / vv : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return Dist(p, {a.x + t * vx, a.y + t * vy});
}

double DistToPolyline(const gePoint2& p, const std::vector<gePoint2>& poly) {
    double best = DBL_MAX;
    for (size_t i = 0; i + 1 < poly.size(); ++i) best = std::min(best, DistToSegment(p, poly[i], poly[i + 1]));
    return best;
}

struct Sampled {
    std::vector<gePoint2> pts;
    double halfGap = 0;  // no point of the curve is farther than this from a sample
};

Sampled Sample(const vdBezierRecord& r, int n) {
    Sampled s;
    for (int i = 0; i <= n; ++i) s.pts.push_back(Bernstein(r, double(i) / n));
    for (int i = 0; i < n; ++i) s.halfGap = std::max(s.halfGap, 0.5 * Dist(s.pts[i], s.pts[i + 1]));
    return s;
}

struct WalkPoint {
    gePoint3 p;
    int position;
    int kind;
};

std::vector<WalkPoint> Walk(const vdSpan& span, double tol, bool* result = nullptr) {
    std::vector<WalkPoint> out;
    const bool ok = span.ForEachPoint(
        [&](const gePoint3& p, int pos, const vdSpan& s, int kind) {
            EXPECT_EQ(&s, &span);
            out.push_back({p, pos, kind});
            return true;
        },
        false, tol);
    if (result) *result = ok;
    return out;
}

vdBezierSpan Make(const vdBezierRecord& r, double z0 = 0, double z1 = 0) {
    return vdBezierSpan({r[0].x, r[0].y, z0}, {r[3].x, r[3].y, z1}, r[1], r[2]);
}

struct NamedCurve {
    const char* name;
    vdBezierRecord r;
};

// Shapes that stress flattening and the nearest point differently: inflexion,
// self-intersection, cusp, a closed loop, handles doubling back along the chord
// (all control points collinear), an uneven large curve and a near-circle.
const NamedCurve kCurves[] = {
    {"s-curve", {{{0, 0}, {1, 2}, {2, -2}, {3, 0}}}},
    {"loop", {{{0, 0}, {3, 3}, {-1, 3}, {2, 0}}}},
    {"cusp", {{{0, 0}, {2, 2}, {0, 2}, {2, 0}}}},
    {"closed", {{{0, 0}, {4, 3}, {-4, 3}, {0, 0}}}},
    {"collinear-overshoot", {{{0, 0}, {5, 0}, {-4, 0}, {1, 0}}}},
    {"large", {{{0, 0}, {100, 300}, {400, -200}, {500, 50}}}},
    {"quarter-circle", {{{10, 0}, {10, 5.5228475}, {5.5228475, 10}, {0, 10}}}},
};

using tp::testing::Bytes;

using tp::testing::ByteWriter;
using tp::testing::LoadOneSpan;
using tp::testing::LoadSpanError;
using tp::testing::StoreSpans;

// A vdBezierSpan record: the span part (version 2, kind 6), then the Bézier part.
Bytes BezierRecordBytes(std::int32_t version, gePoint3 s, gePoint3 e, gePoint2 c1, gePoint2 c2) {
    ByteWriter w;
    w.newClass("vdBezierSpan").i32(2).i32(6).pt(s.x, s.y, s.z).pt(e.x, e.y, e.z);
    w.i32(version).f64(c1.x).f64(c1.y).f64(c2.x).f64(c2.y);
    return w.b;
}


}  // namespace

// ---- handles ----------------------------------------------------------------------------

TEST(BezierSpanTest, ControlPointRepair) {
    const gePoint3 s{0, 0, 0}, e{10, 0, 0}, dot{1, 1, 0};
    struct Case {
        const char* what;
        gePoint3 start, end;
        gePoint2 c1, c2;     // as given
        gePoint2 w1, w2;     // as kept
    };
    const Case cases[] = {
        {"handle on its end", s, e, {0, 0}, {10, 0}, {0.1, 0}, {9.9, 0}},
        {"infinite handle", s, e, {2, 2}, {kInf, 1}, {2, 2}, {7, 0}},
        {"NaN handle", s, e, {kNaN, 1}, {5, 5}, {3, 0}, {5, 5}},
        {"unset handles", s, e, {DBL_MAX, 3}, {4, DBL_MAX}, {0.1, 0}, {9.9, 0}},
        {"within 1e-10 of the end", s, e, {1e-11, 0}, {10, -1e-11}, {0.1, 0}, {9.9, 0}},
        {"just beyond 1e-10", s, e, {1e-9, 0}, {10, 2e-10}, {1e-9, 0}, {10, 2e-10}},
        {"zero length keeps handles on the ends", dot, dot, {1, 1}, {1, 1}, {1, 1}, {1, 1}},
        {"zero length, non-finite", dot, dot, {kNaN, 0}, {0, -kInf}, {1, 1}, {1, 1}},
        {"zero length, unset", dot, dot, {DBL_MAX, 0}, {2, DBL_MAX}, {1, 1}, {1, 1}},
        {"zero length, handles away", dot, dot, {3, 4}, {-3, 4}, {3, 4}, {-3, 4}},
    };
    for (const Case& c : cases) {
        vdBezierSpan b(c.start, c.end, c.c1, c.c2);
        EXPECT_EQ(b.ControlPoint1(), c.w1) << c.what;
        EXPECT_EQ(b.ControlPoint2(), c.w2) << c.what;
        EXPECT_TRUE(b.IsBezierType());
    }

    vdBezierSpan b(s, e, {3, 3}, {7, 3});
    ASSERT_TRUE(b.MoveControlPoint(0, {0, 0}));
    EXPECT_EQ(b.ControlPoint1(), (gePoint2{0.1, 0}));
    ASSERT_TRUE(b.MoveControlPoint(1, {kNaN, kNaN}));
    EXPECT_EQ(b.ControlPoint2(), (gePoint2{7, 0}));
    EXPECT_FALSE(b.MoveControlPoint(2, {5, 5}));
    EXPECT_FALSE(b.MoveControlPoint(-1, {5, 5}));
    EXPECT_EQ(b.ControlPoint1(), (gePoint2{0.1, 0}));
}

TEST(BezierSpanTest, ControlPointsAndTangents) {
    vdBezierSpan b({0, 0, 0}, {10, 0, 0}, {3, 4}, {10, -2});
    EXPECT_EQ(b.NumberOfControlPoints(), 2);
    EXPECT_EQ(b.GetControlPointPosition(0), (gePoint2{3, 4}));
    EXPECT_EQ(b.GetControlPointPosition(1), (gePoint2{10, -2}));
    EXPECT_EQ(b.GetControlPointPosition(5), (gePoint2{10, -2}));
    EXPECT_TRUE(b.IsControlPointOffCurve(0));
    EXPECT_TRUE(b.IsControlPointOffCurve(7));
    EXPECT_EQ(b.StartVector(false), (geVector2{3, 4}));
    EXPECT_NEAR(b.StartVector(true).x, 0.6, 1e-15);
    EXPECT_NEAR(b.StartVector(true).y, 0.8, 1e-15);
    EXPECT_EQ(b.EndVector(false), (geVector2{0, 2}));
    EXPECT_EQ(b.EndVector(true), (geVector2{0, 1}));

    // No direction at all: the fallback (1, 0), normalised or not.
    vdBezierSpan dot({1, 1, 0}, {1, 1, 0}, {1, 1}, {1, 1});
    EXPECT_EQ(dot.StartVector(false), (geVector2{1, 0}));
    EXPECT_EQ(dot.EndVector(true), (geVector2{1, 0}));

    // A handle far out still gives a unit tangent.
    vdBezierSpan huge({0, 0, 0}, {1, 0, 0}, {1e300, 1e300}, {0.5, 1});
    const geVector2 v = huge.StartVector(true);
    EXPECT_NEAR(v.x, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(v.y, std::sqrt(0.5), 1e-15);
}

// ---- evaluation, split, transforms --------------------------------------------------------

TEST(BezierSpanTest, PointAtParameterFollowsTheBernsteinForm) {
    for (const NamedCurve& c : kCurves) {
        const vdBezierSpan b = Make(c.r);
        for (double t : {0.0, 0.1, 0.25, 1.0 / 3, 0.5, 0.77, 1.0}) {
            const gePoint2 p = b.PointAtParameter(t, 0.1), q = Bernstein(c.r, t);
            EXPECT_NEAR(p.x, q.x, 1e-12 * 500) << c.name << " t=" << t;
            EXPECT_NEAR(p.y, q.y, 1e-12 * 500) << c.name << " t=" << t;
        }
        EXPECT_EQ(b.PointAtParameter(-1, 0), c.r[0]) << c.name;
        EXPECT_EQ(b.PointAtParameter(2, 0), c.r[3]) << c.name;
    }
    vdBezierSpan b = Make(kCurves[0].r);
    vdSnapPoint snap;
    EXPECT_EQ(b.NumberOfSnapPoints(), 1);
    b.GetSnapPoint(3, 0.1, snap);
    EXPECT_EQ(snap.kind, 2);
    EXPECT_EQ(snap.point, b.PointAtParameter(0.5, 0));
}

TEST(BezierSpanTest, SplitHalvesReproduceTheCurve) {
    for (const NamedCurve& c : kCurves) {
        const vdBezierSpan b = Make(c.r, 1.0, 3.0);
        for (double t : {0.1, 0.5, 0.73}) {
            if (c.r[1] == gePoint2{2, 2} && t == 0.5) continue;  // the cusp, below
            std::unique_ptr<vdSpan> first, second;
            ASSERT_TRUE(b.SplitAtParameter(t, first, second)) << c.name;
            ASSERT_TRUE(first && second);
            EXPECT_TRUE(first->IsBezierType());
            EXPECT_TRUE(second->IsKindOf(vdBezierSpan::classInfo));
            EXPECT_EQ(first->StartPoint3D(), b.StartPoint3D()) << c.name;
            EXPECT_EQ(second->EndPoint3D(), b.EndPoint3D()) << c.name;
            EXPECT_EQ(first->EndPoint3D(), second->StartPoint3D()) << c.name;
            EXPECT_DOUBLE_EQ(first->EndPoint3D().z, 1.0 + 2.0 * t);
            for (double s = 0; s <= 1.0; s += 0.125) {
                const gePoint2 l = first->PointAtParameter(s, 0), wantL = Bernstein(c.r, s * t);
                const gePoint2 r = second->PointAtParameter(s, 0), wantR = Bernstein(c.r, t + s * (1 - t));
                EXPECT_LT(Dist(l, wantL), 1e-12 * 500) << c.name << " t=" << t << " s=" << s;
                EXPECT_LT(Dist(r, wantR), 1e-12 * 500) << c.name << " t=" << t << " s=" << s;
            }
        }
    }

    // Split at its cusp, each half would have a handle on the joint: like any
    // new span, the halves move it to 1 % of their chord to keep a tangent there.
    std::unique_ptr<vdSpan> first, second;
    ASSERT_TRUE(Make(kCurves[2].r).SplitAtParameter(0.5, first, second));
    EXPECT_EQ(first->EndPoint2D(), (gePoint2{1, 1.5}));
    EXPECT_EQ(first->GetControlPointPosition(1), (gePoint2{0.99, 1.485}));
    EXPECT_EQ(second->GetControlPointPosition(0), (gePoint2{1.01, 1.485}));

    const vdBezierSpan b = Make(kCurves[0].r, 1.0, 3.0);
    ASSERT_TRUE(b.SplitAtParameter(0, first, second));
    EXPECT_EQ(first, nullptr);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetControlPointPosition(0), b.ControlPoint1());
    ASSERT_TRUE(b.SplitAtParameter(1.5, first, second));
    EXPECT_EQ(second, nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->EndPoint3D(), b.EndPoint3D());
    // A NaN parameter names no point of the curve.
    EXPECT_FALSE(b.SplitAtParameter(kNaN, first, second));
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
}

TEST(BezierSpanTest, CloneReverseAndTransforms) {
    vdBezierSpan b({0, 0, 1}, {4, 1, 2}, {1, 3}, {3, -2});
    auto copy = b.Clone();
    ASSERT_TRUE(copy && copy->IsKindOf(vdBezierSpan::classInfo));
    EXPECT_EQ(copy->Type(), +vdSpanType::Bezier);
    EXPECT_EQ(copy->EndPoint3D(), b.EndPoint3D());
    EXPECT_EQ(copy->GetControlPointPosition(1), b.ControlPoint2());

    vdBezierSpan r = b;
    ASSERT_TRUE(r.Reverse());
    EXPECT_EQ(r.StartPoint3D(), b.EndPoint3D());
    for (double t : {0.0, 0.3, 0.5, 0.9})
        EXPECT_LT(Dist(r.PointAtParameter(t, 0), b.PointAtParameter(1 - t, 0)), 1e-14);
    ASSERT_TRUE(r.Reverse());
    EXPECT_EQ(r.StartPoint3D(), b.StartPoint3D());
    EXPECT_EQ(r.EndPoint3D(), b.EndPoint3D());
    EXPECT_EQ(r.ControlPoint1(), b.ControlPoint1());
    EXPECT_EQ(r.ControlPoint2(), b.ControlPoint2());

    // A shear is no similarity; the curve of the mapped points is the mapped curve.
    const geMatrix3 shear{{1, 0.5, 2}, {0.2, 1, -1}, {0, 0, 1}};
    vdBezierSpan m = b;
    ASSERT_TRUE(m.Transform(shear));
    EXPECT_EQ(m.StartPoint3D().z, 1.0);
    EXPECT_EQ(m.EndPoint3D().z, 2.0);
    for (double t : {0.0, 0.2, 0.5, 0.8, 1.0}) {
        const gePoint2 want = shear * b.PointAtParameter(t, 0);
        EXPECT_LT(Dist(m.PointAtParameter(t, 0), want), 1e-14) << t;
    }

    vdBezierSpan m3 = b;
    ASSERT_TRUE(m3.Transform3D(geMatrix4::Translation({1, 2, 3})));
    EXPECT_EQ(m3.StartPoint3D(), (gePoint3{1, 2, 4}));
    EXPECT_EQ(m3.ControlPoint1(), b.ControlPoint1());  // only the ends move
}

// ---- flattening -----------------------------------------------------------------------------

// Both ways, piece by piece: each stretch of the curve between two polygon
// points stays within tol of its segment, and each segment within tol of its
// stretch. The stretches come from a dense sampling at 2^14 steps, which holds
// every parameter ten halvings can reach.
TEST(BezierSpanTest, FlatteningStaysWithinToleranceOfTheCurve) {
    constexpr int n = 1 << 14;
    std::vector<NamedCurve> curves(std::begin(kCurves), std::end(kCurves));
    // Handles at heights 2 and 1: a test that weighs the first handle against
    // the second instead of the chord takes this for flat at tol 1.1, though
    // the curve rises 1.15 above its chord.
    curves.push_back({"lopsided", {{{0, 0}, {3, 2}, {7, 1}, {10, 0}}}});
    for (const NamedCurve& c : curves) {
        const vdBezierSpan b = Make(c.r, 2.0, 5.0);
        const Sampled dense = Sample(c.r, n);
        // How far the dense polyline itself may stray from the curve: |B''| / 8 / n^2.
        double second = 0;
        for (int i = 0; i < 2; ++i)
            second = std::max(second, std::hypot(c.r[i].x - 2 * c.r[i + 1].x + c.r[i + 2].x,
                                                 c.r[i].y - 2 * c.r[i + 1].y + c.r[i + 2].y));
        const double sag = 6 * second / 8 / (double(n) * n);
        for (double tol : {1.1, 0.1, 0.01, 0.002}) {
            bool ok = false;
            const std::vector<WalkPoint> walk = Walk(b, tol, &ok);
            ASSERT_TRUE(ok);
            ASSERT_GE(walk.size(), 2u);
            ASSERT_LE(walk.size(), 1025u);
            EXPECT_EQ(walk.front().p, b.StartPoint3D()) << c.name;
            EXPECT_EQ(walk.front().position, 0);
            EXPECT_EQ(walk.back().p, b.EndPoint3D()) << c.name;
            std::vector<gePoint2> poly;
            std::vector<int> at;  // dense index of each polygon point
            for (size_t i = 0; i < walk.size(); ++i) {
                const WalkPoint& w = walk[i];
                EXPECT_EQ(w.kind, 1);
                if (i > 0) {
                    EXPECT_EQ(w.position, i + 1 == walk.size() ? 2 : 1) << c.name << " point " << i;
                    EXPECT_EQ(w.p.z, 5.0);
                }
                poly.push_back(w.p.XY());
                int j = at.empty() ? 0 : at.back() + 1;
                while (j <= n && Dist(dense.pts[j], poly.back()) > 1e-9) ++j;
                ASSERT_LE(j, n) << c.name << " point " << i << " is not on the curve";
                at.push_back(j);
            }
            double out = 0, back = 0;
            for (size_t i = 0; i + 1 < poly.size(); ++i) {
                const std::vector<gePoint2> stretch(dense.pts.begin() + at[i], dense.pts.begin() + at[i + 1] + 1);
                for (const gePoint2& q : stretch) out = std::max(out, DistToSegment(q, poly[i], poly[i + 1]));
                for (int k = 0; k <= 32; ++k)
                    back = std::max(back, DistToPolyline(ParameterPoint(poly[i], poly[i + 1], k / 32.0), stretch));
            }
            EXPECT_LE(out, tol * (1 + 1e-9)) << c.name << " tol " << tol << " (" << walk.size() << " points)";
            EXPECT_LE(back, tol * (1 + 1e-9) + sag) << c.name << " tol " << tol;
        }
    }
}

TEST(BezierSpanTest, FlatteningEdgeCases) {
    // Handles on the chord at a third and two thirds: flat at the first test.
    for (double tol : {1e-9, 0.5, 100.0}) {
        const std::vector<WalkPoint> walk = Walk(Make({{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}), tol);
        ASSERT_EQ(walk.size(), 2u) << tol;
        EXPECT_EQ(walk[1].position, 2);
    }
    // Everything within tol of the start: start and end only.
    const vdBezierSpan tiny({0, 0, 0}, {0.01, 0, 1}, {0.005, 0.005}, {0.01, 0.002});
    const std::vector<WalkPoint> small = Walk(tiny, 0.1);
    ASSERT_EQ(small.size(), 2u);
    EXPECT_EQ(small[1].p, tiny.EndPoint3D());

    // No tolerance: nothing is walked, and the length falls back to 0.01.
    const vdBezierSpan s = Make(kCurves[0].r);
    bool ok = true;
    EXPECT_TRUE(Walk(s, 0, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Walk(s, -1, &ok).empty());
    EXPECT_TRUE(Walk(s, kNaN, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(s.GetLength(0), s.GetLength(0.01));

    // The callback's refusal stops the walk at once.
    int calls = 0;
    EXPECT_FALSE(s.ForEachPoint([&](const gePoint3&, int, const vdSpan&, int) { return ++calls < 3; }, false, 0.001));
    EXPECT_EQ(calls, 3);

    // This curve passes exactly through its end at t = 0.5: only the real end
    // is reported as the last point.
    const std::vector<WalkPoint> through = Walk(Make({{{-6, 0}, {1, 4}, {1, -4}, {0, 0}}}), 0.05);
    const auto lasts =
        std::count_if(through.begin(), through.end(), [](const WalkPoint& w) { return w.position == 2; });
    EXPECT_EQ(lasts, 1);
    EXPECT_EQ(through.back().position, 2);
    EXPECT_TRUE(std::any_of(through.begin(), through.end() - 1,
                            [](const WalkPoint& w) { return w.p.x == 0 && w.p.y == 0; }));
}

TEST(BezierSpanTest, Lengths) {
    EXPECT_DOUBLE_EQ(Make({{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}).GetLength(0.01), 3.0);
    // A quarter circle of radius 10 drawn as a cubic.
    const double quarter = Make(kCurves[6].r).GetLength(0.0005);
    EXPECT_NEAR(quarter, 10 * std::numbers::pi / 2, 0.005);
    EXPECT_LE(quarter, 10 * std::numbers::pi / 2 + 0.003);
}

// Points and handles a damaged file may carry: flattening, length and the nearest
// point still finish, with no more than 1 + 1024 points.
TEST(BezierSpanTest, NonFiniteAndHugeInputTerminate) {
    const vdBezierSpan cases[] = {
        vdBezierSpan({kNaN, 0, 0}, {1, 0, 0}, {0.3, 1}, {0.6, 1}),
        vdBezierSpan({0, 0, 0}, {kNaN, kNaN, 0}, {0.3, 1}, {0.6, 1}),
        vdBezierSpan({0, 0, 0}, {1, 0, 0}, {1e308, -1e308}, {-1e308, 1e308}),
        vdBezierSpan({0, 0, 0}, {1, 0, 0}, {-DBL_MAX, -DBL_MAX}, {-DBL_MAX, DBL_MAX}),
        vdBezierSpan({-1e308, 0, 0}, {1e308, 0, 0}, {0, 1e308}, {0, -1e308}),
    };
    for (const vdBezierSpan& b : cases) {
        bool ok = false;
        const std::vector<WalkPoint> walk = Walk(b, 0.01, &ok);
        EXPECT_TRUE(ok);
        EXPECT_GE(walk.size(), 2u);
        EXPECT_LE(walk.size(), 1025u);
        EXPECT_EQ(walk.front().position, 0);
        EXPECT_EQ(walk.back().position, 2);
        (void)b.GetLength(0.01);
        double t = -1;
        (void)b.ClosestDistSq({0.5, 0.5}, &t, nullptr, 0);
        EXPECT_FALSE(t > 1.0 || t < 0.0);
    }

    // The same read from an archive: the NaN handle is repaired on reading, the
    // NaN end stays and the walk still ends.
    auto read = LoadOneSpan(BezierRecordBytes(1, {0, 0, 0}, {kNaN, 1, 0}, {kNaN, 0}, {1e308, 1e308}));
    ASSERT_TRUE(read);
    EXPECT_LE(Walk(*read, 1e-6).size(), 1025u);
}

// ---- nearest point ----------------------------------------------------------------------------

TEST(BezierSpanTest, ClosestPointIsNoFartherThanDenseSampling) {
    for (const NamedCurve& c : kCurves) {
        const vdBezierSpan b = Make(c.r);
        const Sampled dense = Sample(c.r, 20000);
        double minX = DBL_MAX, maxX = -DBL_MAX, minY = DBL_MAX, maxY = -DBL_MAX;
        for (const gePoint2& q : c.r) {
            minX = std::min(minX, q.x); maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y); maxY = std::max(maxY, q.y);
        }
        const double spanX = maxX - minX, spanY = std::max(maxY - minY, 1.0);
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) {
                const gePoint2 p{minX - 0.25 * spanX + 1.5 * spanX * i / 8,
                                 minY - 0.25 * spanY + 1.5 * spanY * j / 8};
                double t = -1;
                gePoint2 q;
                const double d2 = b.ClosestDistSq(p, &t, &q, 0.1);
                double sampled = DBL_MAX;
                for (const gePoint2& s : dense.pts) sampled = std::min(sampled, Dist(p, s));
                const double d = std::sqrt(d2);
                EXPECT_LE(d, sampled + 1e-9 * (1 + spanX)) << c.name << " p=(" << p.x << ", " << p.y << ")";
                EXPECT_GE(d, sampled - dense.halfGap) << c.name;
                ASSERT_GE(t, 0.0);
                ASSERT_LE(t, 1.0);
                EXPECT_EQ(q, b.PointAtParameter(t, 0));
                EXPECT_DOUBLE_EQ(d2, DistBetweenPointsSq(p, q));
            }
    }
}

TEST(BezierSpanTest, ClosestPointAtTheEnds) {
    const vdBezierSpan b({0, 0, 0}, {10, 0, 0}, {3, 4}, {8, 3});
    // Beyond the end along its tangent.
    const gePoint2 beyond = b.EndPoint2D() + 2.0 * b.EndVector(true);
    double t = -1;
    gePoint2 q;
    EXPECT_NEAR(b.ClosestDistSq(beyond, &t, &q, 0), 4.0, 1e-12);
    EXPECT_EQ(t, 1.0);
    EXPECT_EQ(q, b.EndPoint2D());
    // Behind the start, and without outputs.
    EXPECT_NEAR(b.ClosestDistSq(b.StartPoint2D() - 3.0 * b.StartVector(true), &t, nullptr, 0), 9.0, 1e-12);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(b.ClosestDistSq({5, -1}, nullptr, nullptr, 0), b.ClosestDistSq({5, -1}, &t, &q, 0));
    // A span collapsed to a point: its point, at t = 0.
    const vdBezierSpan dot({2, 2, 0}, {2, 2, 0}, {2, 2}, {2, 2});
    EXPECT_EQ(dot.ClosestDistSq({5, 6}, &t, &q, 0), 25.0);
    EXPECT_EQ(t, 0.0);
}

// ---- archive -------------------------------------------------------------------------------------

TEST(BezierSpanArchiveTest, GoldenBytesAndRoundTrip) {
    const vdBezierSpan b({1, 2, 3}, {4, 5, 6}, {1.5, 7}, {3, -1});
    const Bytes want = BezierRecordBytes(1, {1, 2, 3}, {4, 5, 6}, {1.5, 7}, {3, -1});
    Bytes out;
    {
        arArchive ar(out);
        ar.WriteObject(&b);
    }
    EXPECT_EQ(out, want);

    auto read = LoadOneSpan(want);
    ASSERT_TRUE(read && read->IsKindOf(vdBezierSpan::classInfo));
    EXPECT_TRUE(read->IsBezierType());
    EXPECT_EQ(read->StartPoint3D(), (gePoint3{1, 2, 3}));
    EXPECT_EQ(read->EndPoint3D(), (gePoint3{4, 5, 6}));
    EXPECT_EQ(read->GetControlPointPosition(0), (gePoint2{1.5, 7}));
    EXPECT_EQ(read->GetControlPointPosition(1), (gePoint2{3, -1}));
}

TEST(BezierSpanArchiveTest, VersionsAndRepairOnReading) {
    for (int v : {0, 2, -1})
        EXPECT_EQ(LoadSpanError(BezierRecordBytes(v, {0, 0, 0}, {1, 0, 0}, {0.3, 1}, {0.6, 1})),
                  "vdBezierSpan::Serialize - wrong version")
            << v;

    // Unset handles come back at 1 % of the chord, non-finite ones at 30 %.
    auto unset = LoadOneSpan(BezierRecordBytes(1, {0, 0, 0}, {10, 20, 0}, {DBL_MAX, DBL_MAX}, {DBL_MAX, DBL_MAX}));
    ASSERT_TRUE(unset);
    EXPECT_EQ(unset->GetControlPointPosition(0), (gePoint2{0.1, 0.2}));
    EXPECT_EQ(unset->GetControlPointPosition(1), (gePoint2{9.9, 19.8}));
    auto nonFinite = LoadOneSpan(BezierRecordBytes(1, {0, 0, 0}, {10, 20, 0}, {kNaN, 0}, {0, kInf}));
    ASSERT_TRUE(nonFinite);
    EXPECT_EQ(nonFinite->GetControlPointPosition(0), (gePoint2{3, 6}));
    EXPECT_EQ(nonFinite->GetControlPointPosition(1), (gePoint2{7, 14}));

    // A record cut short is an error, not a crash.
    Bytes cut = BezierRecordBytes(1, {0, 0, 0}, {1, 0, 0}, {0.3, 1}, {0.6, 1});
    cut.resize(cut.size() - 3);
    EXPECT_NE(LoadSpanError(cut), "no error");
}

}  // namespace unity_vdBezierSpanTest
