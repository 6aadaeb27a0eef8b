// Arc spans: derived geometry, polygonising, split and closest point, control
// point, archive form and the bulge helpers.
#include "vdArcSpan.h"

#include <gtest/gtest.h>

#include "tpByteWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arArchive.h"
#include "geFunctions.h"
#include "geMatrix.h"
#include "geTestPrinters.h"
#include "tpTestSupport.h"
#include "vdSnapPoint.h"

namespace unity_vdArcSpanTest {

namespace {

constexpr double kPi = std::numbers::pi;

void ExpectNear(const gePoint2& a, const gePoint2& b, double tol = 1e-12) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

struct Walked {
    gePoint3 p;
    int position;
    int kind;
};

std::vector<Walked> Walk(const vdSpan& s, bool keepArcs, double tol, bool* result = nullptr) {
    std::vector<Walked> out;
    const bool ok = s.ForEachPoint(
        [&](const gePoint3& p, int pos, const vdSpan&, int kind) {
            out.push_back({p, pos, kind});
            return true;
        },
        keepArcs, tol);
    if (result) *result = ok;
    return out;
}

// The half circle from (1, 0) to (-1, 0) over the top.
vdArcSpan HalfCircle(double bulge = 1.0) { return vdArcSpan({1, 0, 0}, {-1, 0, 0}, bulge); }

}  // namespace

// Centre, radius, sweep, midpoint, tangents, closest points and the polygon of
// random arcs, against the bulge functions of ezdxf.
TEST(ArcSpanTest, GeometryAgreesWithEzdxfOverRandomBulges) {
    TP_REQUIRE_PYTHON_MODULE("ezdxf");
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(-100, 100), bulge(-1, 1);
    struct Case {
        vdArcSpan arc;
        std::vector<gePoint2> queries;
    };
    std::vector<Case> cases;
    std::ostringstream in;
    in.precision(17);
    for (int n = 0; n < 60; ++n) {
        double b = n == 0 ? 1.0 : n == 1 ? -1.0 : bulge(rng);
        if (std::fabs(b) < 0.01) b = 0.01;
        Case c{vdArcSpan({coord(rng), coord(rng), 0}, {coord(rng), coord(rng), 0}, b), {}};
        in << c.arc.StartPoint3D().x << ' ' << c.arc.StartPoint3D().y << ' ' << c.arc.EndPoint3D().x << ' '
           << c.arc.EndPoint3D().y << ' ' << b;
        for (int q = 0; q < 8; ++q) {
            c.queries.push_back({coord(rng) * 1.5, coord(rng) * 1.5});
            in << ' ' << c.queries.back().x << ' ' << c.queries.back().y;
        }
        in << '\n';
        cases.push_back(std::move(c));
    }
    // Per arc: centre, radius, sweep, midpoint, unit directions of travel at both
    // ends, then the squared distance of each query point from the arc.
    const auto r = tp::testing::RunPython(
        "import sys, math\n"
        "from ezdxf.math import bulge_to_arc\n"
        "for line in sys.stdin:\n"
        "    v = [float(x) for x in line.split()]\n"
        "    sx, sy, ex, ey, b = v[:5]\n"
        "    c, a0, a1, r = bulge_to_arc((sx, sy), (ex, ey), b)\n"
        "    sweep = (a1 - a0) % (2 * math.pi)\n"
        "    mid = a0 + sweep / 2\n"
        "    g = 1 if b > 0 else -1\n"
        "    aS = math.atan2(sy - c.y, sx - c.x)\n"
        "    aE = math.atan2(ey - c.y, ex - c.x)\n"
        "    out = [c.x, c.y, r, sweep, c.x + r * math.cos(mid), c.y + r * math.sin(mid),\n"
        "           -g * math.sin(aS), g * math.cos(aS), -g * math.sin(aE), g * math.cos(aE)]\n"
        "    for i in range(5, len(v), 2):\n"
        "        px, py = v[i], v[i + 1]\n"
        "        if (math.atan2(py - c.y, px - c.x) - a0) % (2 * math.pi) <= sweep:\n"
        "            out.append((math.hypot(px - c.x, py - c.y) - r) ** 2)\n"
        "        else:\n"
        "            out.append(min((px - sx) ** 2 + (py - sy) ** 2, (px - ex) ** 2 + (py - ey) ** 2))\n"
        "    print(' '.join(repr(float(x)) for x in out))\n",
        in.str());
    ASSERT_EQ(r.exitCode, 0);
    std::istringstream out(r.out);
    for (const Case& c : cases) {
        const vdArcSpan& arc = c.arc;
        SCOPED_TRACE(testing::Message() << "bulge " << arc.Bulge());
        double cx, cy, radius, sweep, mx, my, tsx, tsy, tex, tey;
        ASSERT_TRUE(out >> cx >> cy >> radius >> sweep >> mx >> my >> tsx >> tsy >> tex >> tey);
        const double tol = 1e-9 * (1 + radius);

        double ourRadius = 0;
        gePoint3 centre;
        EXPECT_NEAR(arc.CalculateArcAngleInRadians(&ourRadius, &centre), sweep, 1e-9);
        EXPECT_NEAR(ourRadius, radius, tol);
        EXPECT_NEAR(std::fabs(arc.SignedRadius()), radius, tol);
        EXPECT_EQ(arc.SignedRadius() > 0, arc.Bulge() > 0);
        ExpectNear(centre.XY(), {cx, cy}, tol);
        ExpectNear(arc.ArcMidPoint().XY(), {mx, my}, tol);
        ExpectNear(arc.PointAtParameter(0.5, 0), {mx, my}, tol);
        ExpectNear(gePoint2(arc.StartVector(true)), {tsx, tsy}, 1e-9);
        ExpectNear(gePoint2(arc.EndVector(true)), {tex, tey}, 1e-9);

        // The helpers lead back to the bulge.
        const gePoint2 s = arc.StartPoint2D(), e = arc.EndPoint2D();
        EXPECT_NEAR(ArcBulgeFromMidPoint(s, e, {mx, my}), arc.Bulge(), 1e-9);
        EXPECT_NEAR(ArcBulgeFromRadiusAndCentre(s, e, arc.Bulge() > 0 ? radius : -radius, {cx, cy}), arc.Bulge(),
                    1e-9);
        EXPECT_NEAR(BulgeFromChordAndRadius(s, e, arc.SignedRadius()), arc.Bulge(), 1e-9);
        EXPECT_NEAR(std::sqrt(arc.SquaredHeight()), std::fabs(ArcHeightFromChordAndBulge(s, e, arc.Bulge())), tol);

        // Closest points: the distance the oracle gives, at a parameter whose point
        // is the closest point.
        for (const gePoint2& q : c.queries) {
            double expected;
            ASSERT_TRUE(out >> expected);
            double t = -1;
            gePoint2 closest;
            EXPECT_NEAR(arc.ClosestDistSq(q, &t, &closest, 0.01), expected, 1e-8 * (1 + expected + radius * radius));
            ExpectNear(arc.PointAtParameter(t, 0.01), closest, tol);
        }

        // Polygon: as many equal steps of the angle as a chord of sagitta tol (or of 9
        // degrees) spans in the oracle's sweep; every point on the circle, each
        // turned further along the arc; the length just under the arc's.
        const double chordTol = 1e-3;
        const double step = std::min(2 * std::acos((radius - chordTol) / radius), kPi / 20);
        std::vector<gePoint2> pts;
        arc.Polygonize(pts, chordTol, true);
        EXPECT_EQ(pts.size(), std::max<size_t>(2, static_cast<size_t>(std::ceil(sweep / step)) + 1));
        double length = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            EXPECT_NEAR(std::hypot(pts[i].x - cx, pts[i].y - cy), radius, tol);
            if (i == 0) continue;
            const geVector2 u = pts[i - 1] - gePoint2{cx, cy}, w = pts[i] - gePoint2{cx, cy};
            EXPECT_EQ(u.x * w.y - u.y * w.x > 0, arc.Bulge() > 0);
            length += (pts[i] - pts[i - 1]).Length();
        }
        EXPECT_NEAR(arc.GetLength(chordTol), length, tol);
        EXPECT_LE(length, radius * sweep + tol);
        EXPECT_GE(length, radius * sweep - 2 * sweep * chordTol);
    }
}

// The chords of an arc walked at tol: the largest sagitta over sweeps from a few
// degrees to a half circle, both ways round, and a major arc stored by SetBulge.
// Equal steps of the rational parameter crowd the points towards the ends and
// give the middle chords up to 1.6 times the tolerance.
TEST(ArcSpanTest, PolygonChordsKeepTheirSagittaWithinTheTolerance) {
    const gePoint2 centre{3, -2};
    for (double radius : {0.5, 10.0, 400.0}) {
        for (double tol : {1e-4, 0.01, 0.03}) {
            for (int degrees = 5; degrees <= 360; degrees += 5) {
                SCOPED_TRACE("radius " + std::to_string(radius) + " tol " + std::to_string(tol) + " sweep " +
                             std::to_string(degrees));
                const double sweep = (degrees == 360 ? 359.0 : degrees) * kPi / 180;
                for (double turn : {1.0, -1.0}) {
                    const double a0 = 0.3, a1 = a0 + turn * sweep;
                    const gePoint3 s{centre.x + radius * std::cos(a0), centre.y + radius * std::sin(a0), 0};
                    const gePoint3 e{centre.x + radius * std::cos(a1), centre.y + radius * std::sin(a1), 0};
                    vdArcSpan arc(s, e, 0.0);
                    arc.SetBulge(turn * std::tan(sweep / 4));  // beyond 1 for a major arc
                    std::vector<gePoint2> pts;
                    ASSERT_GT(arc.Polygonize(pts, tol, true), 1);
                    double worst = 0;
                    for (std::size_t i = 1; i < pts.size(); ++i) {
                        const gePoint2 mid = MidPoint(pts[i - 1], pts[i]);
                        worst = std::max(worst, radius - std::hypot(mid.x - centre.x, mid.y - centre.y));
                    }
                    EXPECT_LE(worst, tol * (1 + 1e-9) + 1e-12);
                }
            }
        }
    }
}

// A walk keeps its points' parameters for the next arc of the same bulge and
// count: a walk started from inside another's callback (here an arc of another
// bulge and the same count) must not change the points the outer walk still has
// to give. Every point lies at its equal share of its own arc's sweep.
TEST(ArcSpanTest, WalkInsideAnotherWalkKeepsBothArcsPoints) {
    struct Arc {
        double radius, sweep;
        vdArcSpan span;
    };
    auto make = [](double radius, double degrees) {
        const double sweep = degrees * kPi / 180;
        const gePoint3 s{radius, 0, 0}, e{radius * std::cos(sweep), radius * std::sin(sweep), 0};
        return Arc{radius, sweep, vdArcSpan(s, e, std::tan(sweep / 4))};
    };
    const Arc outer = make(10.0, 90.0), inner = make(22.0, 60.0);
    constexpr double tol = 0.01;
    std::vector<gePoint2> plainOuter, plainInner;
    ASSERT_GT(outer.span.Polygonize(plainOuter, tol, true), 2);
    ASSERT_EQ(inner.span.Polygonize(plainInner, tol, true), static_cast<int>(plainOuter.size()));
    ASSERT_NE(outer.span.Bulge(), inner.span.Bulge());

    std::vector<gePoint2> outerPts, innerPts;
    auto collect = [&](std::vector<gePoint2>& into) {
        return [&into](const gePoint3& p, int, const vdSpan&, int) {
            into.push_back(p.XY());
            return true;
        };
    };
    ASSERT_TRUE(outer.span.ForEachPoint(
        [&](const gePoint3& p, int position, const vdSpan&, int) {
            outerPts.push_back(p.XY());
            if (position == 1 && innerPts.empty()) {
                EXPECT_TRUE(inner.span.ForEachPoint(collect(innerPts), false, tol));
            }
            return true;
        },
        false, tol));
    for (const auto& [arc, pts] : {std::pair{&outer, &outerPts}, std::pair{&inner, &innerPts}}) {
        ASSERT_EQ(pts->size(), plainOuter.size());
        const double n = static_cast<double>(pts->size() - 1);
        for (std::size_t k = 0; k < pts->size(); ++k) {
            const double a = arc->sweep * static_cast<double>(k) / n;
            EXPECT_NEAR((*pts)[k].x, arc->radius * std::cos(a), 1e-9 * arc->radius) << k;
            EXPECT_NEAR((*pts)[k].y, arc->radius * std::sin(a), 1e-9 * arc->radius) << k;
        }
    }
    // And the walk after them gives the plain walk's points again.
    std::vector<gePoint2> again;
    ASSERT_TRUE(outer.span.ForEachPoint(collect(again), false, tol));
    EXPECT_EQ(again, outerPts);
}

// Flattened onto a side: chords when the centre lies there, else tangents that
// never enter the circle and stand at most tol outside it, starting and ending
// along the arc's own tangents.
TEST(ArcSpanTest, PolygonBesideTheArcStaysOnTheAskedSide) {
    const double radius = 3.0, tol = 0.03;
    struct Case {
        const char* name;
        double bulge;
        vdArcSide side;
        bool outside;
    } cases[] = {
        {"anticlockwise, left: the centre's side", 0.7, vdArcSide::Left, false},
        {"anticlockwise, right", 0.7, vdArcSide::Right, true},
        {"clockwise, right: the centre's side", -0.7, vdArcSide::Right, false},
        {"clockwise, left", -0.7, vdArcSide::Left, true},
        {"clockwise, centre", -0.7, vdArcSide::Centre, false},
        {"a sliver of arc, outside", 0.004, vdArcSide::Right, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double sweep = 4 * std::atan(std::fabs(c.bulge));
        const gePoint3 s{radius, 0, 0};
        const gePoint3 e{radius * std::cos(sweep), (c.bulge > 0 ? 1 : -1) * radius * std::sin(sweep), 0};
        const vdArcSpan arc(s, e, c.bulge);
        std::vector<gePoint2> pts{{99, 99}};  // appended to, not replaced
        ASSERT_TRUE(arc.PolygonizeBeside(pts, tol, c.side));
        ASSERT_GE(pts.size(), 3u);
        EXPECT_EQ(pts[1], s.XY());
        EXPECT_EQ(pts.back(), e.XY());
        double nearest = 1e9, farthest = 0;
        for (std::size_t i = 2; i < pts.size(); ++i) {
            vdLineSpan chord(gePoint3{pts[i - 1], 0}, gePoint3{pts[i], 0});
            nearest = std::min(nearest, std::sqrt(chord.ClosestDistSq({0, 0}, nullptr, nullptr, 1e-9)));
            farthest = std::max(farthest, std::hypot(pts[i].x, pts[i].y));
        }
        if (c.outside) {
            EXPECT_GE(nearest, radius - 1e-9);
            EXPECT_LE(farthest, radius + tol + 1e-9);
            // The first leg runs along the tangent at the start.
            const geVector2 leg = pts[2] - pts[1], tangent = arc.StartVector(true);
            EXPECT_NEAR(leg.x * tangent.y - leg.y * tangent.x, 0, 1e-9);
        } else {
            std::vector<gePoint2> chords;
            arc.Polygonize(chords, tol, true);
            EXPECT_EQ(std::vector<gePoint2>(pts.begin() + 1, pts.end()), chords);
        }
    }
    std::vector<gePoint2> pts;
    EXPECT_FALSE(HalfCircle().PolygonizeBeside(pts, 0.0, vdArcSide::Right));
    EXPECT_TRUE(pts.empty());
}

TEST(ArcSpanTest, HalfCircleAndBulgeStorage) {
    vdArcSpan arc = HalfCircle();
    gePoint3 c;
    EXPECT_EQ(arc.ArcMidPoint(), (gePoint3{0, 1, 0}));
    EXPECT_EQ(arc.RadiusAndCentre(c), 1.0);
    EXPECT_EQ(c, (gePoint3{0, 0, 0}));
    EXPECT_DOUBLE_EQ(arc.CalculateArcAngleInRadians(), kPi);
    EXPECT_TRUE(arc.IsAntiClockwise());
    EXPECT_FALSE(arc.IsClockwise());
    ExpectNear(arc.PointAtParameter(0.25, 0), {0.8, 0.6});
    EXPECT_EQ(arc.GetControlPointPosition(0), (gePoint2{0, 1}));
    ASSERT_TRUE(arc.Reverse());
    EXPECT_EQ(arc.Bulge(), -1.0);
    EXPECT_EQ(arc.ArcMidPoint(), (gePoint3{0, 1, 0}));
    EXPECT_EQ(arc.StartPoint3D(), (gePoint3{-1, 0, 0}));

    // Constructors clamp, SetBulge does not; the copy keeps what is stored.
    EXPECT_EQ(vdArcSpan({0, 0, 0}, {1, 0, 0}, 2.0).Bulge(), 1.0);
    EXPECT_EQ(vdArcSpan({0, 0, 0}, {1, 0, 0}, -7.0, vdSpanType::LeadInArc).Bulge(), -1.0);
    arc.SetBulge(2.0);
    EXPECT_EQ(arc.Bulge(), 2.0);
    auto copy = arc.Clone();
    EXPECT_EQ(static_cast<vdArcSpan*>(copy.get())->Bulge(), 2.0);

    // A flat arc: radius 0, centre on the chord, sweep pi, clockwise.
    vdArcSpan flat({0, 0, 3}, {4, 0, 5}, 0.0);
    double radius = -1;
    EXPECT_DOUBLE_EQ(flat.CalculateArcAngleInRadians(&radius, &c), kPi);
    EXPECT_EQ(radius, 0.0);
    EXPECT_EQ(c, (gePoint3{2, 0, 3}));
    EXPECT_TRUE(flat.IsClockwise());
    EXPECT_EQ(flat.StartVector(true), (geVector2{1, 0}));

    // Tangents: the direction of travel, unnormalised as long as the radius.
    vdArcSpan quarter({2, 0, 0}, {0, 2, 0}, std::tan(kPi / 8));
    ExpectNear(gePoint2(quarter.StartVector(false)), {0, 2});
    ExpectNear(gePoint2(quarter.EndVector(true)), {-1, 0});

    // Snap points: the midpoint, then the centre.
    vdSnapPoint snap;
    quarter.GetSnapPoint(0, 0.1, snap);
    EXPECT_EQ(snap.kind, 2);
    ExpectNear(snap.point, {std::sqrt(2.0), std::sqrt(2.0)});
    quarter.GetSnapPoint(1, 0.1, snap);
    EXPECT_EQ(snap.kind, 3);
    ExpectNear(snap.point, {0, 0});
    EXPECT_EQ(quarter.NumberOfSnapPoints(), 2);
}

// Ends that coincide leave no circle: the tangent is the line's fallback rather
// than the zero radius vector, which would not normalise.
TEST(ArcSpanTest, CoincidentEndsGiveAFiniteTangent) {
    vdArcSpan dot({1, 1, 0}, {1, 1, 0}, 0.5);
    const geVector2 v = dot.StartVector(true);
    EXPECT_EQ(v, (geVector2{1, 0}));
    EXPECT_EQ(dot.EndVector(true), (geVector2{1, 0}));
    gePoint3 c;
    EXPECT_EQ(dot.RadiusAndCentre(c), 0.0);
    EXPECT_EQ(Walk(dot, false, 0.01).size(), 2u);
}

TEST(ArcSpanTest, PolygonPointCountFollowsTolerance) {
    // Radius 10: the step 2*acos(0.999) is below 9 degrees, so n = ceil(pi / step) = 36.
    vdArcSpan arc({10, 0, 2}, {-10, 0, 5}, 1.0);
    const auto pts = Walk(arc, false, 0.01);
    ASSERT_EQ(pts.size(), 37u);
    EXPECT_EQ(pts.front().p, (gePoint3{10, 0, 2}));
    EXPECT_EQ(pts.back().p, (gePoint3{-10, 0, 2}));  // every point lies at the start's height
    EXPECT_EQ(pts.front().position, 0);
    EXPECT_EQ(pts.back().position, 2);
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        EXPECT_EQ(pts[i].position, 1);
        EXPECT_EQ(pts[i].kind, 1);
        EXPECT_EQ(pts[i].p.z, 2.0);
        // Equal steps of the angle (5 degrees).
        ExpectNear(pts[i].p.XY(), {10 * std::cos(i * kPi / 36), 10 * std::sin(i * kPi / 36)}, 1e-12);
    }
    // A large tolerance allows 9-degree chords and no more: 20 of them.
    EXPECT_EQ(Walk(arc, false, 5.0).size(), 21u);

    // Tolerance above the radius: the chord alone.
    EXPECT_EQ(Walk(arc, false, 10.5).size(), 2u);
    // Tolerance 0: nothing is called and the walk fails; the length then measures at 0.01.
    bool ok = true;
    EXPECT_TRUE(Walk(arc, false, 0, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(arc.GetLength(0), arc.GetLength(0.01));

    // keepArcs: the two ends, as stored, with the arc's own kind.
    vdArcSpan lead({0, 0, 1}, {1, 1, 4}, 0.3, vdSpanType::LeadInArc);
    const auto ends = Walk(lead, true, 0.001);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].kind, 11);
    EXPECT_EQ(ends[1].kind, 11);
    EXPECT_EQ(ends[1].p, (gePoint3{1, 1, 4}));

    // A callback answering false ends the walk with false.
    int calls = 0;
    EXPECT_FALSE(arc.ForEachPoint([&](const gePoint3&, int, const vdSpan&, int) { return ++calls < 3; }, false,
                                  0.01));
    EXPECT_EQ(calls, 3);
}

// Tolerances far below what doubles resolve at the arc's radius, or a bulge
// that is not a number, end in a bounded walk.
TEST(ArcSpanTest, DegenerateTolerancesAndBulgesWalkBoundedly) {
    // A half circle needs about (pi / 4) sqrt(2 r / tol) chords: r = 1e16 at 1e-3
    // would be 3e9, and is refused before any point is passed; r = 1e6 (some
    // 35,000 chords) is walked.
    size_t count = 0;
    auto counter = [&](const gePoint3&, int, const vdSpan&, int) { return ++count > 0; };
    vdArcSpan huge({1e16, 0, 0}, {-1e16, 0, 0}, 1.0);
    EXPECT_FALSE(huge.ForEachPoint(counter, false, 1e-3));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(huge.ForEachPoint(counter, true, 1e-3));  // kept as an arc: only its ends
    EXPECT_EQ(count, 2u);
    count = 0;
    vdArcSpan large({1e6, 0, 0}, {-1e6, 0, 0}, 1.0);
    EXPECT_TRUE(large.ForEachPoint(counter, false, 1e-3));
    EXPECT_GT(count, 30000u);
    EXPECT_LE(count, static_cast<size_t>(vdMaxChordsPerSpan) + 1);

    vdArcSpan bad({0, 0, 0}, {1, 0, 0}, 0.5);
    bad.SetBulge(std::nan(""));
    EXPECT_EQ(Walk(bad, false, 0.01).size(), 2u);
}

TEST(ArcSpanTest, SplitKeepsCircleAndKind) {
    vdArcSpan arc({5, 0, 1}, {-5, 0, 9}, 0.8, vdSpanType::OvercutArc);
    gePoint3 centre;
    const double radius = arc.RadiusAndCentre(centre);
    const double sweep = arc.CalculateArcAngleInRadians();
    std::unique_ptr<vdSpan> a, b;
    for (double t : {0.1, 0.5, 0.77}) {
        ASSERT_TRUE(arc.SplitAtParameter(t, a, b));
        auto* fa = static_cast<vdArcSpan*>(a.get());
        auto* fb = static_cast<vdArcSpan*>(b.get());
        EXPECT_EQ(fa->Type(), 13);
        EXPECT_EQ(fb->Type(), 13);
        EXPECT_EQ(fa->EndPoint3D(), (gePoint3{arc.PointAtParameter(t, 0), 1}));
        EXPECT_EQ(fb->StartPoint3D(), fa->EndPoint3D());
        EXPECT_EQ(fb->EndPoint3D(), arc.EndPoint3D());
        gePoint3 ca, cb;
        EXPECT_NEAR(fa->RadiusAndCentre(ca), radius, 1e-9);
        EXPECT_NEAR(fb->RadiusAndCentre(cb), radius, 1e-9);
        ExpectNear(ca.XY(), centre.XY(), 1e-9);
        ExpectNear(cb.XY(), centre.XY(), 1e-9);
        EXPECT_NEAR(fa->CalculateArcAngleInRadians() + fb->CalculateArcAngleInRadians(), sweep, 1e-9);
    }
    ASSERT_TRUE(arc.SplitAtParameter(0, a, b));
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(static_cast<vdArcSpan*>(b.get())->Bulge(), 0.8);
    ASSERT_TRUE(arc.SplitAtParameter(1.5, a, b));
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a->Type(), 13);
}

TEST(ArcSpanTest, ClosestPointCases) {
    const vdArcSpan arc = HalfCircle();
    struct Case {
        gePoint2 p;
        double dist2, param;
        gePoint2 closest;
    };
    const Case cases[] = {
        // The exact centre lies on both radii: outside the sector, and the tie
        // between the ends goes to the end.
        {{0, 0}, 1.0, 1.0, {-1, 0}},
        // Near enough the centre that no direction forms: the midpoint.
        {{5e-8, 5e-8}, 1.0, 0.5, {0, 1}},
        {{0, 3}, 4.0, 0.5, {0, 1}},
        {{3, -1}, 5.0, 0.0, {1, 0}},    // below the chord: the nearer end
        {{-2, -0.5}, 1.25, 1.0, {-1, 0}},
        {{1.2, 1.6}, 1.0, 1.0 / 3.0, {0.6, 0.8}},  // 53.1 degrees: t = 1/3, not 0.295
    };
    for (const Case& c : cases) {
        double t = -1;
        gePoint2 q;
        EXPECT_NEAR(arc.ClosestDistSq(c.p, &t, &q, 0.01), c.dist2, 1e-12) << c.p.x << "," << c.p.y;
        EXPECT_NEAR(t, c.param, 1e-12);
        ExpectNear(q, c.closest);
    }
    EXPECT_NEAR(arc.ClosestDistSq({0, 3}, nullptr, nullptr, 0), 4.0, 1e-12);

    // A nearly flat arc answers as its chord.
    vdArcSpan flat({0, 0, 0}, {2, 0, 0}, 1e-6);
    double t = -1;
    EXPECT_NEAR(flat.ClosestDistSq({0.5, 1}, &t, nullptr, 0), 1.0, 1e-12);
    EXPECT_EQ(t, 0.25);

    // A bulge set beyond 1 (a major arc, radius 1.25 about (0, 0.75)) is measured
    // on its whole sweep, not only between the half-planes of its two radii.
    vdArcSpan major({1, 0, 0}, {-1, 0, 0}, 1.0);
    major.SetBulge(2.0);
    gePoint2 q;
    EXPECT_NEAR(major.ClosestDistSq({2, 0.75}, &t, &q, 0), 0.5625, 1e-12);
    ExpectNear(q, {1.25, 0.75});
    ExpectNear(major.PointAtParameter(t, 0), q, 1e-12);
}

TEST(ArcSpanTest, ControlPointAndConstructors) {
    vdArcSpan arc = HalfCircle(0.5);
    // Through a point on the chord's right: the arc through it.
    EXPECT_TRUE(arc.MoveControlPoint(0, {0, 0.25}));
    EXPECT_NEAR(arc.Bulge(), 0.25, 1e-12);
    EXPECT_TRUE(arc.MoveControlPoint(0, {0.6, -0.8}));   // on the unit circle, left: the lower half circle
    EXPECT_NEAR(arc.Bulge(), -1.0, 1e-12);
    EXPECT_TRUE(arc.MoveControlPoint(0, {0.3, 5}));      // far outside: a half circle on its side
    EXPECT_EQ(arc.Bulge(), 1.0);
    EXPECT_TRUE(arc.MoveControlPoint(0, {0.3, -5}));
    EXPECT_EQ(arc.Bulge(), -1.0);
    EXPECT_TRUE(arc.MoveControlPoint(0, {0.3, 0}));      // on the chord: flat
    EXPECT_EQ(arc.Bulge(), 0.0);
    EXPECT_FALSE(arc.MoveControlPoint(1, {0, 1}));
    EXPECT_EQ(arc.Bulge(), 0.0);
    EXPECT_TRUE(arc.GetControlPointPosition(1).IsInvalid());
    EXPECT_EQ(arc.NumberOfControlPoints(), 1);

    EXPECT_NEAR(vdArcSpan({1, 0, 0}, {-1, 0, 0}, gePoint2{0.28, 0.96}).Bulge(), 1.0, 1e-12);
    EXPECT_NEAR(vdArcSpan({1, 0, 0}, {-1, 0, 0}, gePoint2{0, -0.5}, vdSpanType::LeadOutArc).Bulge(), -0.5, 1e-12);

    // From a centre: on the chord's midpoint the flag chooses; off it the minor
    // arc on the far side, whatever the flag.
    struct Case {
        gePoint3 centre;
        bool ccw;
        double bulge;
    };
    const Case cases[] = {
        {{0, 0, 0}, true, 1.0},      {{0, 0, 0}, false, -1.0},  {{0, -0.75, 0}, true, 0.5},
        {{0, -0.75, 0}, false, 0.5}, {{0, 0.75, 0}, true, -0.5}, {{0, 0.75, 7}, false, -0.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(vdArcSpan({1, 0, 0}, {-1, 0, 0}, c.centre, c.ccw).Bulge(), c.bulge, 1e-12)
            << c.centre.y << " " << c.ccw;
}

TEST(ArcSpanTest, TransformKeepsBulgeEvenWhenMirroring) {
    vdArcSpan arc({1, 0, 4}, {-1, 0, 6}, 0.5);
    ASSERT_TRUE(arc.Transform(ScalingMatrix2D(geVector2{-1, 1})));
    EXPECT_EQ(arc.Bulge(), 0.5);
    EXPECT_EQ(arc.StartPoint3D(), (gePoint3{-1, 0, 4}));
    EXPECT_EQ(arc.EndPoint3D(), (gePoint3{1, 0, 6}));
}

TEST(ArcSpanTest, ArchiveRecord) {
    using tp::testing::ByteWriter;
    auto record = [](std::int32_t arcVersion, double bulge) {
        ByteWriter w;
        w.newClass("vdArcSpan").i32(2).i32(11).pt(1, 2, 3).pt(4, 5, 6).i32(arcVersion).f64(bulge);
        return w.b;
    };

    vdArcSpan arc({1, 2, 3}, {4, 5, 6}, -0.375, vdSpanType::LeadInArc);
    std::vector<std::uint8_t> stored;
    {
        arArchive ar(stored);
        ar.WriteObject(&arc);
    }
    EXPECT_EQ(stored, record(1, -0.375));

    // Read back as it is stored, a bulge beyond 1 included.
    const auto big = record(1, 3.0);
    arArchive in{std::span<const std::uint8_t>(big)};
    auto s = ReadSpan(in);
    ASSERT_TRUE(s && s->IsKindOf(vdArcSpan::classInfo));
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(s->Type(), 11);
    EXPECT_EQ(s->EndPoint3D(), (gePoint3{4, 5, 6}));
    EXPECT_EQ(static_cast<vdArcSpan*>(s.get())->Bulge(), 3.0);

    // Dynamic creation starts undefined and flat.
    vdArcSpan fresh;
    EXPECT_EQ(fresh.Type(), 255);
    EXPECT_EQ(fresh.Bulge(), 0.0);

    for (std::int32_t v : {0, 2}) {
        const auto bytes = record(v, 0.5);
        arArchive ar{std::span<const std::uint8_t>(bytes)};
        try {
            ReadSpan(ar);
            ADD_FAILURE() << "version " << v << " was read";
        } catch (const arException& e) {
            EXPECT_STREQ(e.what(), "vdArcSpan::Serialize - wrong version");
        }
    }
}

TEST(ArcSpanTest, BulgeHelpers) {
    const gePoint2 s{1, 0}, e{-1, 0};
    EXPECT_DOUBLE_EQ(BulgeFromChordAndRadius(s, e, 1), 1.0);
    EXPECT_DOUBLE_EQ(BulgeFromChordAndRadius(s, e, -1.25), -0.5);
    EXPECT_TRUE(std::isnan(BulgeFromChordAndRadius(s, e, 0.5)));  // chord longer than the diameter
    EXPECT_DOUBLE_EQ(BulgeFromChordAndHeight(s, e, 1), 1.0);
    EXPECT_DOUBLE_EQ(BulgeFromChordAndHeight(s, e, -0.5), -0.5);
    EXPECT_DOUBLE_EQ(RadiusFromChordAndBulge(s, e, 0.5), 1.25);
    EXPECT_DOUBLE_EQ(RadiusFromChordAndBulge(s, e, -1), -1.0);
    EXPECT_EQ(RadiusFromChordAndBulge(s, e, 0), 0.0);
    EXPECT_DOUBLE_EQ(ArcHeightFromChordAndBulge(s, e, -0.5), -0.5);
    EXPECT_EQ(ArcHeightFromChordAndBulge(s, e, 0), 0.0);
    EXPECT_EQ(ArcBulgeFromMidPoint(s, s, {0, 1}), 0.0);
    EXPECT_EQ(ArcBulgeFromMidPoint(s, e, {0, 3}), 1.0);  // clamped

    // A major arc (bulge 2): radius 1.25 about (0, 0.75), midpoint (0, 2).
    gePoint3 c;
    EXPECT_DOUBLE_EQ(ArcRadiusAndCentreFromBulge({1, 0, 4}, {-1, 0, 0}, 2.0, &c), 1.25);
    EXPECT_EQ(c, (gePoint3{0, 0.75, 4}));
    EXPECT_EQ(ArcMidPointFromBulge({1, 0, 4}, {-1, 0, 0}, 2.0), (gePoint3{0, 2, 4}));
    EXPECT_TRUE(ArcMidPointFromBulge({1, 0, 4}, {1, 0, 4}, 0.5).IsInvalid());
    ExpectNear(ArcMidPointFromCentre(s, e, 1.25, {0, 0.75}), {0, 2});
    ExpectNear(ArcMidPointFromCentre(s, e, -1.25, {0, 0.75}), {0, -0.5});
    EXPECT_NEAR(ArcBulgeFromRadiusAndCentreUnclamped(s, e, 1.25, {0, 0.75}), 2.0, 1e-12);
    EXPECT_EQ(ArcBulgeFromRadiusAndCentre(s, e, 1.25, {0, 0.75}), 1.0);
    EXPECT_NEAR(ArcBulgeFromRadiusAndCentre(s, e, -1.25, {0, 0.75}), -0.5, 1e-12);
    // Centre on the chord's midpoint: a half circle by the radius's sign; no radius: flat.
    EXPECT_TRUE(ArcMidPointFromCentre(s, e, 1, {0, 5e-7}).IsInvalid());
    EXPECT_EQ(ArcBulgeFromRadiusAndCentre(s, e, 1, {0, 0}), 1.0);
    EXPECT_EQ(ArcBulgeFromRadiusAndCentreUnclamped(s, e, -1, {0, 0}), -1.0);
    EXPECT_EQ(ArcBulgeFromRadiusAndCentre(s, e, 1e-25, {0, 3}), 0.0);
}

TEST(ArcSpanTest, SweepTestFollowsDirection) {
    const vdArcSpan ccw({1, 0, 0}, {0, 1, 0}, std::tan(kPi / 8));
    const vdArcSpan cw({0, 1, 0}, {1, 0, 0}, -std::tan(kPi / 8));
    for (const vdArcSpan* a : {&ccw, &cw}) {
        EXPECT_TRUE(a->IsPointWithinSweep({1, 1}, {0, 0}));
        EXPECT_FALSE(a->IsPointWithinSweep({-1, 1}, {0, 0}));
        EXPECT_FALSE(a->IsPointWithinSweep({1, -1}, {0, 0}));
    }
    vdArcSpan notArc({1, 0, 0}, {0, 1, 0}, 0.4);
    notArc.SetType(vdSpanType::NormalLine);
    EXPECT_FALSE(notArc.IsPointWithinSweep({1, 1}, {0, 0}));
}

}  // namespace unity_vdArcSpanTest
