#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "apxApproximator.h"
#include "apxCurve.h"
#include "apxElem.h"
#include "apxEngine.h"
#include "apxEllipse.h"
#include "apxRun.h"
#include "apxSpline.h"
#include "apxTestCurves.h"
#include "tpTestSupport.h"

namespace unity_apxRunTest {

namespace {

using apx::ApxElem;
using apx::BreakPoint;
using apx::Curve;
using apx::Vec2;
using apx::testing::BandRun;
using apx::testing::MakeCurve;

std::vector<Vec2> Circle(int n, double r, std::mt19937* rng = nullptr, double noise = 0.0) {
    std::uniform_real_distribution<double> jitter(-noise, noise);
    std::vector<Vec2> out;
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * i / n;
        const double rr = r + (rng ? jitter(*rng) : 0.0);
        out.push_back({0.5 + rr * std::cos(t), 0.5 + rr * std::sin(t)});
    }
    return out;
}

double SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 d = b - a;
    const double l2 = apx::Norm2(d);
    const double t = l2 > 0 ? std::clamp(apx::Dot(p - a, d) / l2, 0.0, 1.0) : 0.0;
    return apx::Dist(p, a + t * d);
}

// The larger of the two directed distances between two polylines, measured from
// the vertices of each to the edges of the other (both are densely sampled).
double Hausdorff(const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
    const auto directed = [](const std::vector<Vec2>& from, const std::vector<Vec2>& to) {
        double worst = 0.0;
        for (Vec2 p : from) {
            double best = 1e300;
            for (std::size_t i = 0; i + 1 < to.size(); ++i) best = std::min(best, SegmentDistance(p, to[i], to[i + 1]));
            worst = std::max(worst, best);
        }
        return worst;
    };
    return std::max(directed(a, b), directed(b, a));
}

std::vector<Vec2> Samples(const apx::ElementList& chain) {
    std::vector<Vec2> out{chain.First()->value->P0()};
    for (const auto& e : chain) e->AppendSamples(out, 16);
    return out;
}

std::unique_ptr<apx::AObject> Prepared(std::vector<std::unique_ptr<Curve>> curves, double dl, double dr, int kind) {
    auto a = std::make_unique<apx::AObject>();
    a->curves = std::move(curves);
    a->CleanCurves();
    a->ComputeTangents();
    a->SetTolerances(dl, dr);
    a->m_dl = dl;
    a->m_dr = dr;
    a->elementKind = kind;
    return a;
}

TEST(ApxRun, RunsEveryCurveStageByStage) {
    std::vector<std::unique_ptr<Curve>> curves;
    curves.push_back(MakeCurve(true, Circle(200, 0.2)));
    curves.push_back(MakeCurve(false, {{0.05, 0.05}, {0.9, 0.06}, {0.95, 0.9}}));
    auto a = Prepared(std::move(curves), 0.005, -0.005, apx::kBiarc);
    ASSERT_TRUE(apx::RunCurves(*a));
    for (auto& c : a->curves) {
        ASSERT_TRUE(c->result);
        const ApxElem* prev = nullptr;
        for (const auto& e : *c->result) {
            if (prev) {
                EXPECT_EQ(e->P0(), prev->P1());
            }
            prev = e.get();
        }
    }
    EXPECT_LE(a->curves[0]->result->Size(), 8u);  // a circle is a few arcs

    // Too narrow a band, and joint mode with an open curve, fail.
    std::vector<std::unique_ptr<Curve>> one;
    one.push_back(MakeCurve(true, Circle(50, 0.2)));
    auto narrow = Prepared(std::move(one), 1e-10, -1e-11, apx::kBiarc);
    EXPECT_FALSE(apx::RunCurves(*narrow));
    std::vector<std::unique_ptr<Curve>> two;
    two.push_back(MakeCurve(false, Circle(50, 0.2)));
    auto joint = Prepared(std::move(two), 0.01, -0.01, apx::kBiarc);
    joint->jointMode = true;
    EXPECT_FALSE(apx::RunCurves(*joint));
}

// A horizontal run into a quarter circle that leaves it at a right angle.
struct Corner {
    BandRun run;
    Curve* curve = nullptr;
    std::vector<BreakPoint> bps;
    std::size_t corner = 0;  // the last break point at the corner vertex
};

void MakeCorner(Corner& k, double turnDeg) {
    std::vector<Vec2> pts;
    for (int i = 0; i <= 20; ++i) pts.push_back({0.1 + 0.4 * i / 20, 0.5});
    if (turnDeg == 90.0) {
        for (int i = 1; i <= 20; ++i) {
            const double t = std::numbers::pi - 0.5 * std::numbers::pi * i / 20;
            pts.push_back({0.7 + 0.2 * std::cos(t), 0.5 + 0.2 * std::sin(t)});
        }
    } else {
        const double t = turnDeg * std::numbers::pi / 180.0;
        for (int i = 1; i <= 20; ++i) pts.push_back({0.5 + 0.02 * i * std::cos(t), 0.5 + 0.02 * i * std::sin(t)});
    }
    k.run.object.curves.push_back(MakeCurve(false, pts));
    apx::testing::RunBand(k.run, 0.01, -0.01);
    ASSERT_TRUE(k.run.resolved);
    k.curve = k.run.object.curves[0].get();
    for (const BreakPoint& b : *k.curve->m_anodes) k.bps.push_back(b);
    for (std::size_t i = 0; i < k.bps.size(); ++i)
        if (apx::Dist(k.bps[i].vertex->pos, {0.5, 0.5}) < 1e-12) k.corner = i;
    ASSERT_GT(k.corner, 0u);
}

TEST(ApxTransitions, SegmentMeetingAnArcAtARightAngleGetsABlend) {
    // The corner's break point gives no single elliptic arc to the end of this quarter
    // circle; the bi-ellipse's first part takes the blend.
    for (int kind : {apx::kBiarc, apx::kSpline, apx::kBiEllipse, apx::kSegment}) {
        SCOPED_TRACE(kind);
        Corner k;
        MakeCorner(k, 90.0);
        Curve& c = *k.curve;
        c.elementKind = kind;
        c.result = std::make_unique<apx::ElementList>();
        c.result->Append(std::make_unique<apx::ApxSeg>(k.bps.front(), k.bps[k.corner]));
        if (kind == apx::kSpline)
            c.result->Append(std::make_unique<apx::ApxSpline>(k.bps[k.corner], k.bps.back(), 0.0, 1e-4));
        else if (kind == apx::kBiEllipse)
            c.result->Append(std::make_unique<apx::ApxBiEll>(k.bps[k.corner], k.bps.back(), 0.0));
        else
            c.result->Append(std::make_unique<apx::ApxBiarc>(k.bps[k.corner], k.bps.back(), 0.0));
        apx::InsertTransitions(c, true);
        if (kind == apx::kSegment) {
            EXPECT_EQ(c.result->Size(), 2u);
            continue;
        }
        ASSERT_EQ(c.result->Size(), 3u);
        const ApxElem& seg = *c.result->First()->value;
        const ApxElem& blend = *c.result->Next(c.result->First())->value;
        const ApxElem& arc = *c.result->Last()->value;
        EXPECT_EQ(seg.P1(), blend.P0());
        EXPECT_EQ(blend.P1(), arc.P0());
        EXPECT_LT(apx::Dist(seg.P1(), {0.5, 0.5}), apx::Dist(k.bps[k.corner].pos, {0.5, 0.5}) + 0.2);
        // The blend leaves the shortened segment along it.
        Vec2 t;
        if (kind == apx::kSpline) {
            t = static_cast<const apx::ApxSpline&>(blend).ctrl1 - blend.P0();
        } else if (kind == apx::kBiEllipse) {
            ASSERT_EQ(blend.kind, apx::kEllipse);  // blended into the neighbour's first part
            t = static_cast<const apx::ApxEll&>(blend).TangentAt(blend.P0());
        } else {
            const auto& b = static_cast<const apx::ApxBiarc&>(blend);
            t = apx::Unit(apx::Perp(b.P0() - b.centre1));
        }
        t = apx::Unit(t);
        EXPECT_LT(std::fabs(apx::Cross(t, seg.P1() - seg.P0())), 1e-9 * apx::Dist(seg.P0(), seg.P1()));
    }
}

TEST(ApxTransitions, NearlyStraightJointsAreLeftAlone) {
    for (double turn : {3.0, 0.0}) {
        SCOPED_TRACE(turn);
        Corner k;
        MakeCorner(k, turn);
        Curve& c = *k.curve;
        c.elementKind = apx::kBiarc;
        c.result = std::make_unique<apx::ElementList>();
        c.result->Append(std::make_unique<apx::ApxSeg>(k.bps.front(), k.bps[k.corner]));
        c.result->Append(std::make_unique<apx::ApxSeg>(k.bps[k.corner], k.bps.back()));
        apx::InsertTransitions(c, true);
        EXPECT_EQ(c.result->Size(), 2u);
    }
}

TEST(JoinSpline, NeighbourKeepsItsShapeFromTheBlendOn) {
    using apx::testing::Bp;
    const apx::ApxSeg line(Bp({0, 0}, {1, 0}), Bp({1, 0}, {1, 0}));
    const apx::ApxSpline n(Bp({1, 0}, {0, 1}), Bp({1.5, 0.8}, {1, 0}), 0.3, 1e-4);
    const auto at = [](Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p1, double u) {
        const double v = 1 - u;
        return (v * v * v) * p0 + (3 * v * v * u) * c1 + (3 * v * u * u) * c2 + (u * u * u) * p1;
    };
    Vec2 c1, c2;
    const double x = 0.25;
    auto j = apx::JoinSpline(line, n, x, true, c1, c2, 1e-4);
    ASSERT_TRUE(j);
    // The blend starts on the line, along it, and ends on the neighbour's cubic.
    const double lL = 1.0, lN = apx::Dist(n.P0(), n.P1()), fN = x * std::min(1.0, lL / lN);
    EXPECT_NEAR(j->P0().y, 0.0, 1e-15);
    EXPECT_NEAR(j->P0().x, 1.0 - x * std::min(1.0, lN / lL), 1e-15);
    const Vec2 s = at(n.P0(), n.ctrl1, n.ctrl2, n.P1(), fN);
    EXPECT_NEAR(apx::Dist(j->P1(), s), 0.0, 1e-12);
    // The rest of the neighbour, restarted there with the new control points, is the same curve.
    for (double u : {0.2, 0.5, 0.9}) {
        const Vec2 a = at(s, c1, c2, n.P1(), u), b = at(n.P0(), n.ctrl1, n.ctrl2, n.P1(), fN + (1 - fN) * u);
        EXPECT_NEAR(apx::Dist(a, b), 0.0, 1e-12);
    }
    // A neighbour of another kind gets no spline blend.
    const apx::ApxBiarc arc({1.5, 0}, Bp({1, 0}, {0, 1}), Bp({1.5, 0.5}, {1, 0}), false);
    EXPECT_FALSE(apx::JoinSpline(line, arc, x, true, c1, c2, 1e-4));
}

// A lead-in, a zigzag of equal short edges, a lead-out.
std::vector<Vec2> NoisyRun(int teeth, double h, double a) {
    std::vector<Vec2> pts{{0.0, 0.5}};
    for (int i = 0; i <= teeth; ++i) pts.push_back({0.3 + i * h, 0.5 + (i % 2 ? a : -a)});
    pts.push_back({0.9, 0.5});
    return pts;
}

TEST(ApxPreSmooth, NoiseLength) {
    const double h = 0.004, a = 0.004, edge = std::hypot(h, 2 * a);
    struct Case {
        const char* name;
        std::vector<Vec2> pts;
        double noise;
    };
    const Case cases[] = {
        {"eight sharp zigzag vertices", NoisyRun(8, h, a), edge},
        {"four are too few", NoisyRun(4, h, a), 0.0},
        {"isolated sharp corner", {{0.1, 0.1}, {0.5, 0.1}, {0.5, 0.11}, {0.9, 0.11}}, 0.0},
        {"two vertices", {{0.1, 0.1}, {0.5, 0.1}}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto curve = MakeCurve(false, c.pts);
        curve->SetTolerances(0.05, -0.05);
        EXPECT_NEAR(apx::NoiseLength(*curve), c.noise, 1e-12);
    }
}

TEST(ApxPreSmooth, SegmentPassWorksInTheNarrowedBandAndLeavesTheRest) {
    std::vector<std::unique_ptr<Curve>> curves;
    curves.push_back(MakeCurve(false, NoisyRun(8, 0.004, 0.004)));
    curves.push_back(MakeCurve(false, {{0.1, 0.9}, {0.9, 0.9}}));
    auto a = Prepared(std::move(curves), 0.05, -0.05, apx::kBiarc);
    Curve& noisy = *a->curves[0];
    const double c = apx::NoiseLength(noisy);
    ASSERT_GT(c, 0.0);
    noisy.presmoothMark = true;
    noisy.SetTolerances(c, -c);
    std::deque<std::pair<double, double>> queue{{0.05, -0.05}};
    auto fresh = apx::ReApproximate(*a, queue);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(queue.empty());
    ASSERT_EQ(fresh->curves.size(), 2u);
    EXPECT_NEAR(fresh->curves[0]->m_dl, 0.05 - c, 1e-15);
    EXPECT_NEAR(fresh->curves[0]->m_dr, -0.05 + c, 1e-15);
    EXPECT_LT(fresh->curves[0]->VertexCount(), 8);  // the zigzag became a few segments
    EXPECT_EQ(fresh->curves[1]->m_dl, 0.05);       // the clean curve is copied as it was
    EXPECT_EQ(fresh->curves[1]->VertexCount(), 2);
}

TEST(ApxPreSmooth, AveragedCurveKeepsItsEndsAndGivesUpTheBandItMoved) {
    const double tol = 0.05, a = 0.004;
    auto run = MakeCurve(false, NoisyRun(8, 0.004, a));
    run->SetTolerances(tol, -tol);
    auto averaged = apx::AveragedCurve(*run);
    ASSERT_TRUE(averaged);
    EXPECT_EQ(averaged->First()->pos, run->First()->pos);
    EXPECT_EQ(averaged->Last()->pos, run->Last()->pos);
    // The teeth, a either side of the line they sit on, are gone: the band shrinks
    // alike on both sides by at least a and at most two thirds of a side.
    const double moved = tol - averaged->m_dl;
    EXPECT_EQ(averaged->m_dr, -averaged->m_dl);
    EXPECT_GT(moved, a * 0.99);
    EXPECT_LE(moved, tol * 2 / 3);

    // Any average pulls the tip of a noisy hairpin back by more than the band
    // allows: refused, so the segment pass takes the curve instead.
    std::vector<Vec2> hairpin;
    for (int i = 0; i <= 200; ++i) hairpin.push_back({0.4 + 0.001 * i, 0.5 + (i % 2 ? 0.002 : -0.002)});
    for (int i = 200; i >= 0; --i) hairpin.push_back({0.4 + 0.001 * i, 0.502 + (i % 2 ? 0.002 : -0.002)});
    auto pin = MakeCurve(false, hairpin);
    pin->SetTolerances(0.01, -0.01);
    ASSERT_GT(apx::NoiseLength(*pin), 0.0);
    EXPECT_FALSE(apx::AveragedCurve(*pin));
}

TEST(ApxPreSmooth, CleanCurvesAndPixelStaircasesAreLeftAsTheyAre) {
    // A dense clean circle, a small one that turns fast, and a diagonal pixel
    // staircase in a band of one step either way.
    std::vector<Vec2> stairs;
    for (int i = 0; i < 200; ++i) {
        stairs.push_back({0.1 + 0.004 * i, 0.1 + 0.004 * i});
        stairs.push_back({0.1 + 0.004 * (i + 1), 0.1 + 0.004 * i});
    }
    struct Case {
        const char* name;
        bool closed;
        std::vector<Vec2> pts;
        double tol;
    };
    const Case cases[] = {
        {"dense circle", true, Circle(20000, 0.45), 0.0001},
        {"small circle", true, Circle(40, 0.006), 0.01},
        {"staircase", false, stairs, 0.004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Curve>> curves;
        curves.push_back(MakeCurve(c.closed, c.pts));
        auto a = Prepared(std::move(curves), c.tol, -c.tol, apx::kBiarc);
        const std::vector<Vec2> before = a->curves[0]->Positions();
        const apx::AObject* object = a.get();
        ASSERT_TRUE(apx::PreSmooth(a, 5));
        EXPECT_EQ(a.get(), object);
        EXPECT_EQ(a->curves[0]->m_dl, c.tol);
        const std::vector<Vec2> after = a->curves[0]->Positions();
        ASSERT_EQ(after.size(), before.size());
        EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin()));
    }
}

TEST(ApxPreSmooth, NoisyCircleFitsWithFewerElements) {
    const double tol = 0.01;
    const int n = 1200;  // spacing about tol/6
    std::mt19937 rng(5);
    const std::vector<Vec2> noisy = Circle(n, 0.3, &rng, 0.3 * tol);
    std::vector<std::unique_ptr<Curve>> raw;
    raw.push_back(MakeCurve(true, noisy));
    auto r = Prepared(std::move(raw), tol, -tol, apx::kBiarc);
    ASSERT_TRUE(apx::RunCurves(*r));
    const std::size_t rawCount = r->curves[0]->result->Size();

    std::vector<std::unique_ptr<Curve>> curves;
    curves.push_back(MakeCurve(true, noisy));
    auto a = Prepared(std::move(curves), tol, -tol, apx::kBiarc);
    ASSERT_GT(apx::NoiseLength(*a->curves[0]), 0.0);
    ASSERT_TRUE(apx::PreSmooth(a, 5));
    a->m_dl = tol;
    a->m_dr = -tol;
    ASSERT_TRUE(apx::RunCurves(*a));
    const apx::ElementList& chain = *a->curves[0]->result;
    EXPECT_LT(2 * chain.Size(), rawCount) << rawCount << " elements without pre-smoothing";
    std::vector<Vec2> ring = noisy;
    ring.push_back(noisy.front());
    EXPECT_LE(Hausdorff(Samples(chain), ring), tol + 1e-9);
}


// The pieces of a run as text for the oracle, one a line: L x0 y0 x1 y1, A x0 y0 x1
// y1 cx cy ccw, B x0 y0 c1x c1y c2x c2y x1 y1.
class PieceWriter : public apx::OutputHandler {
public:
    explicit PieceWriter(std::ostream& out) : out_(out) {}
    void BeginCurve(int pieceCount, double, double) override { pieces += pieceCount; }
    void AddLine(double x0, double y0, double x1, double y1) override {
        out_ << "L " << x0 << ' ' << y0 << ' ' << x1 << ' ' << y1 << '\n';
    }
    void AddArc(double x0, double y0, double x1, double y1, double cx, double cy, bool ccw) override {
        out_ << "A " << x0 << ' ' << y0 << ' ' << x1 << ' ' << y1 << ' ' << cx << ' ' << cy << ' ' << ccw << '\n';
    }
    void AddBezier(double x0, double y0, double c1x, double c1y, double c2x, double c2y, double x1,
                   double y1) override {
        out_ << "B " << x0 << ' ' << y0 << ' ' << c1x << ' ' << c1y << ' ' << c2x << ' ' << c2y << ' ' << x1 << ' '
             << y1 << '\n';
    }
    int pieces = 0;

private:
    std::ostream& out_;
};

// The pieces of one run of the engine over one closed polyline; -1 when it fails.
int FitClosed(const std::vector<Vec2>& pts, int kind, double tol, std::ostream& out) {
    apx::Engine engine;
    engine.SetParameters(kind, tol, -tol, false, true, false);
    engine.BeginCurve(true);
    for (Vec2 p : pts) engine.AddPoint(p.x, p.y);
    PieceWriter writer(out);
    return engine.Approximate(writer) ? writer.pieces : -1;
}

// Per input (CASE tol, its points after IN, then after each FIT the pieces of one
// fit), samples the pieces on their own terms (arcs about their centres, Béziers
// in Bernstein form, both far finer than the tolerance) and prints, per fit, how
// much of it lies outside the input widened by the tolerance and how much of the
// input outside the fit widened by it: both 0 put their Hausdorff distance within
// the tolerance. Shapely's round buffer of 8 segments a quarter lies inside the
// true one by 1 - cos(pi / 32) of its radius, so it is widened by 0.5 %.
constexpr const char* kNoisyFitOracle = R"(
import math, sys
from shapely.geometry import LineString
def arc(v):
    (x0, y0, x1, y1, cx, cy, ccw) = v
    r = math.hypot(x0 - cx, y0 - cy)
    a0, a1 = math.atan2(y0 - cy, x0 - cx), math.atan2(y1 - cy, x1 - cx)
    sweep = (a1 - a0) % (2 * math.pi) if ccw else -((a0 - a1) % (2 * math.pi))
    n = max(8, int(abs(sweep) / 0.002) + 1)
    return [(cx + r * math.cos(a0 + sweep * i / n), cy + r * math.sin(a0 + sweep * i / n)) for i in range(n + 1)]
cases, part = [], None
for text in sys.stdin:
    w = text.split()
    if not w:
        continue
    if w[0] == 'CASE':
        cases.append({'tol': float(w[1]), 'IN': [], 'FITS': []}); part = None; continue
    if w[0] == 'IN':
        part = cases[-1]['IN']; continue
    if w[0] == 'FIT':
        part = []; cases[-1]['FITS'].append(part); continue
    v = [float(x) for x in w[1:]]
    pts = {'P': lambda: [tuple(v)], 'L': lambda: [(v[0], v[1]), (v[2], v[3])], 'A': lambda: arc(v),
           'B': lambda: bezier((v[0], v[1]), (v[2], v[3]), (v[4], v[5]), (v[6], v[7]), 400)}[w[0]]()
    part.extend(pts if not part or w[0] == 'P' else pts[1:])
for c in cases:
    ring, tol = c['IN'] + c['IN'][:1], c['tol'] * 1.005
    src = LineString(ring)
    # The band of the input in pieces: one buffer of a dense noisy ring takes shapely
    # seconds, pieces of it a fraction.
    band = [LineString(ring[i:i + 201]).buffer(tol, 8) for i in range(0, len(ring) - 1, 200)]
    for pts in c['FITS']:
        outside = LineString(pts)
        for b in band:
            outside = outside.difference(b)
        print(outside.length, src.difference(LineString(pts).buffer(tol, 8)).length)
)";

TEST(ApxPreSmooth, NoisyCirclesTakeAtMostThreeTimesTheCleanPiecesAndStayWithinTheBandOfTheirInput) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    const double tol = 0.01;
    struct Row {
        double radius;
        int points;
        double noise;   // uniform and radial, either way, in band sides
    };
    // Samples a sixth, a fifteenth and a third of the band width apart.
    const Row rows[] = {{0.3, 1200, 0.3}, {0.3, 5000, 0.3}, {50.0, 100000, 0.3}, {50.0, 100000, 0.1}};
    std::ostringstream oracle;
    oracle.precision(17);
    std::vector<std::string> names;
    std::map<std::tuple<double, int, int>, int> cleanCounts;
    for (const Row& row : rows) {
        std::mt19937 rng(5);
        const std::vector<Vec2> clean = Circle(row.points, row.radius);
        const std::vector<Vec2> noisy = Circle(row.points, row.radius, &rng, row.noise * tol);
        oracle << "CASE " << tol << "\nIN\n";
        for (Vec2 p : noisy) oracle << "P " << p.x << ' ' << p.y << '\n';
        for (int kind : {apx::kBiarc, apx::kSpline}) {
            const std::string name = "radius " + std::to_string(row.radius) + ", " + std::to_string(row.points) +
                                     " points, noise " + std::to_string(row.noise) + ", kind " + std::to_string(kind);
            SCOPED_TRACE(name);
            std::ostringstream ignored;
            // Rows of the same circle share its clean fit.
            int& cleanPieces = cleanCounts[{row.radius, row.points, kind}];
            if (cleanPieces == 0) cleanPieces = FitClosed(clean, kind, tol, ignored);
            ASSERT_GT(cleanPieces, 0);
            std::ostringstream fit;
            fit.precision(17);
            const int noisyPieces = FitClosed(noisy, kind, tol, fit);
            ASSERT_GT(noisyPieces, 0);
            EXPECT_LE(noisyPieces, 3 * cleanPieces) << cleanPieces << " pieces for the clean circle";
            // Thousands of pieces would keep shapely busy for minutes; the count has failed already.
            if (noisyPieces > 3 * cleanPieces) continue;
            names.push_back(name);
            oracle << "FIT\n" << fit.str();
        }
    }
    const auto result = tp::testing::RunPython(std::string(apx::testing::kPyBezier) + kNoisyFitOracle, oracle.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream lines(result.out);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        double fitOutside = -1, inputOutside = -1;
        ASSERT_TRUE(lines >> fitOutside >> inputOutside);
        EXPECT_EQ(fitOutside, 0.0);
        EXPECT_EQ(inputOutside, 0.0);
    }
}

}  // namespace

}  // namespace unity_apxRunTest
