#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "apxApproximator.h"
#include "apxCurve.h"
#include "apxElem.h"
#include "apxEllipse.h"
#include "apxRun.h"
#include "apxSpline.h"
#include "apxTestCurves.h"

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

TEST(ApxPreSmooth, NarrowedBandThenTheRest) {
    std::vector<std::unique_ptr<Curve>> curves;
    curves.push_back(MakeCurve(false, NoisyRun(8, 0.004, 0.004)));
    curves.push_back(MakeCurve(false, {{0.1, 0.9}, {0.9, 0.9}}));
    auto a = Prepared(std::move(curves), 0.05, -0.05, apx::kBiarc);
    const double c = apx::NoiseLength(*a->curves[0]);
    ASSERT_GT(c, 0.0);
    const apx::AObject* before = a.get();
    ASSERT_TRUE(apx::PreSmooth(a, 1));
    EXPECT_NE(a.get(), before);
    ASSERT_EQ(a->curves.size(), 2u);
    EXPECT_NEAR(a->curves[0]->m_dl, 0.05 - c, 1e-15);
    EXPECT_NEAR(a->curves[0]->m_dr, -0.05 + c, 1e-15);
    EXPECT_LT(a->curves[0]->VertexCount(), 8);  // the zigzag became a few segments
    EXPECT_EQ(a->curves[1]->m_dl, 0.05);       // the clean curve is copied as it was
    EXPECT_EQ(a->curves[1]->VertexCount(), 2);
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

}  // namespace
