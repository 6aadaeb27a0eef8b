#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "apxCurve.h"
#include "apxTPart.h"
#include "apxTestCurves.h"
#include "tpTestSupport.h"

namespace unity_apxBoundaryTest {

namespace {

using apx::BoundarySite;
using apx::BreakPoint;
using apx::Curve;
using apx::CurveVertex;
using apx::SiteKind;
using apx::Vec2;
using apx::testing::BandRun;
using apx::testing::MakeCurve;

constexpr double kPi = std::numbers::pi;

std::vector<BreakPoint> Points(const Curve& c) {
    std::vector<BreakPoint> out;
    if (c.m_anodes)
        for (const BreakPoint& b : *c.m_anodes) out.push_back(b);
    return out;
}

// Runs the band stages on one curve; the curve is the run's only one.
Curve& RunOne(BandRun& run, bool closed, const std::vector<Vec2>& pts, double dl, double dr, bool keepFirst = false,
           bool keepLast = false) {
    run.object.curves.push_back(MakeCurve(closed, pts));
    run.object.SetEndFlags(keepFirst, keepLast);
    apx::testing::RunBand(run, dl, dr);
    EXPECT_TRUE(run.partsBuilt && run.resolved);
    return *run.object.curves.front();
}

// Points along a boundary: the ends of every site and points along its arcs.
std::vector<Vec2> Samples(const apx::Boundary& b) {
    std::vector<Vec2> out;
    for (const BoundarySite& s : b) {
        if (s.kind != SiteKind::Arc) {
            for (int i = 0; i <= 2; ++i) out.push_back(s.start + (i / 2.0) * (s.end - s.start));
            continue;
        }
        const double r = apx::Dist(s.centre, s.start);
        double a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
        double a1 = std::atan2(s.end.y - s.centre.y, s.end.x - s.centre.x);
        if (s.ccw && a1 < a0) a1 += 2 * kPi;
        if (!s.ccw && a1 > a0) a1 -= 2 * kPi;
        for (int i = 0; i <= 4; ++i) out.push_back(s.centre + r * Vec2{std::cos(a0 + (a1 - a0) * i / 4), std::sin(a0 + (a1 - a0) * i / 4)});
    }
    return out;
}

// Per case: min and max signed distance (left positive) from the curve of the
// break points, of the left boundary and of the right boundary. Open curves get
// unsigned distances (their side is ambiguous near a vertex).
constexpr const char* kSideOracle = R"(
import os; os.environ["OPENBLAS_NUM_THREADS"] = "1"
import sys, numpy as np
tok = sys.stdin.read().split(); pos = 0
def nxt():
    global pos; pos += 1; return tok[pos - 1]
def block():
    n = int(nxt()); return np.array([[float(nxt()), float(nxt())] for _ in range(n)]).reshape(n, 2)
while pos < len(tok):
    closed = int(nxt()); c = block()
    a = c; b = np.roll(c, -1, axis=0) if closed else c[1:]
    if not closed: a = c[:-1]
    def signed(p):
        d = b - a; w = p[:, None, :] - a[None, :, :]
        t = np.clip((w * d).sum(-1) / (d * d).sum(-1), 0.0, 1.0)
        dist = np.hypot(*(w - t[..., None] * d).transpose(2, 0, 1)).min(axis=1)
        if not closed: return dist
        # even-odd ray casting: inside (left of an anticlockwise curve) is positive
        y0, y1 = a[:, 1][None, :], b[:, 1][None, :]
        px, py = p[:, 0][:, None], p[:, 1][:, None]
        cross = ((y0 > py) != (y1 > py)) & (px < a[:, 0][None, :] + (py - y0) * (b[:, 0] - a[:, 0])[None, :] / (y1 - y0 + 1e-300))
        return np.where(cross.sum(axis=1) % 2 == 1, dist, -dist)
    out = []
    for _ in range(3):
        s = signed(block()); out += [s.min(), s.max()]
    print(*['%.17g' % v for v in out])
)";

void WriteBlock(std::ostream& os, const std::vector<Vec2>& pts) {
    os << pts.size();
    for (Vec2 p : pts) os << ' ' << p.x << ' ' << p.y;
    os << '\n';
}

TEST(ApxBoundary, BreakPointsLieInTheBandAndTheLeftBoundaryLeftOfTheRight) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    std::mt19937 rng(5);
    struct Case {
        std::string name;
        bool closed;
        std::vector<Vec2> pts;
        double dl, dr;
    };
    std::vector<Case> cases;
    for (int s = 0; s < 2; ++s) {
        const auto f = apx::testing::FourierCurve(rng, 120, 3, 0.06);
        const auto star = apx::testing::StarPolygon(rng, 5 + s, 0.2, 0.4, 4);
        for (const auto& [dl, dr] : std::vector<std::pair<double, double>>{{0.015, -0.015}, {0.015, 0}, {0.03, 0.015}, {-0.015, -0.03}, {0.02, -0.005}}) {
            cases.push_back({"fourier", true, f, dl, dr});
            cases.push_back({"star", true, star, dl, dr});
        }
    }
    cases.push_back({"zigzag", false, apx::testing::Zigzag(6, 0.2), 0.015, -0.015});
    cases.push_back({"zigzag one-sided", false, apx::testing::Zigzag(6, 0.2), 0.03, 0.015});

    std::ostringstream in;
    in.precision(17);
    std::vector<const Case*> ran;
    for (const Case& k : cases) {
        BandRun run;
        run.object.curves.push_back(MakeCurve(k.closed, k.pts));
        apx::testing::RunBand(run, k.dl, k.dr);
        if (!run.partsBuilt || !run.resolved) continue;
        Curve& c = *run.object.curves.front();
        // Boundaries are continuous, across the seam of a closed curve too.
        for (const apx::Boundary* b : {&c.leftBoundary, &c.rightBoundary}) {
            ASSERT_FALSE(b->Empty());
            for (auto* n = b->First(); !b->IsHead(n->next); n = n->next)
                EXPECT_LT(apx::Dist(n->value.end, n->next->value.start), 1e-11) << k.name;
        }
        // Break points walk forwards along both boundaries.
        std::map<const void*, int> order[2];
        int i = 0;
        for (auto* n = c.leftBoundary.First();; n = n->next, ++i) {
            order[0][n] = i;
            if (c.leftBoundary.IsHead(n)) break;
        }
        i = 0;
        for (auto* n = c.rightBoundary.First();; n = n->next, ++i) {
            order[1][n] = i;
            if (c.rightBoundary.IsHead(n)) break;
        }
        int lastL = 0, lastR = 0;
        std::vector<Vec2> bps;
        for (const BreakPoint& b : Points(c)) {
            ASSERT_TRUE(order[0].count(b.left) && order[1].count(b.right));
            EXPECT_GE(order[0][b.left], lastL);
            EXPECT_GE(order[1][b.right], lastR);
            lastL = order[0][b.left];
            lastR = order[1][b.right];
            bps.push_back(b.pos);
        }
        in << (k.closed ? 1 : 0) << '\n';
        WriteBlock(in, c.Positions());
        WriteBlock(in, bps);
        WriteBlock(in, Samples(c.leftBoundary));
        WriteBlock(in, Samples(c.rightBoundary));
        ran.push_back(&k);
    }
    EXPECT_GE(ran.size(), cases.size() * 3 / 4);
    const auto result = tp::testing::RunPython(kSideOracle, in.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream out(result.out);
    constexpr double eps = 1e-9;
    for (const Case* k : ran) {
        SCOPED_TRACE(k->name + " " + std::to_string(k->dl) + " " + std::to_string(k->dr));
        double v[6];
        for (double& x : v) ASSERT_TRUE(out >> x);
        if (!k->closed) {
            const double reach = std::max(std::fabs(k->dl), std::fabs(k->dr)) + eps;
            for (double x : v) EXPECT_LE(x, reach);
            continue;
        }
        // Break points inside the band.
        EXPECT_GE(v[0], k->dr - eps);
        EXPECT_LE(v[1], k->dl + eps);
        // The left boundary between the band's middle side and its left edge, the
        // right one between its right edge and the middle: left of each other.
        // A near edge of a one-sided band is never pulled in, so round a tight inner
        // turn it passes slightly within the near offset of the neighbouring edges
        // (as every offset curve does there); it gets a small slack of its own.
        const double nearEps = 1e-3 * (k->dl - k->dr);
        const double leftLow = k->dl > 0 ? std::max(k->dr, 0.0) : k->dl;
        const double rightHigh = k->dr < 0 ? std::min(k->dl, 0.0) : k->dr;
        EXPECT_GE(v[2], leftLow - eps);
        EXPECT_LE(v[3], k->dl + (k->dl < 0 ? nearEps : eps));
        EXPECT_GE(v[4], k->dr - (k->dr > 0 ? nearEps : eps));
        EXPECT_LE(v[5], rightHigh + eps);
    }
}

const std::vector<Vec2> kStraight{{0.0, 0.5}, {0.25, 0.5}, {0.5, 0.5}, {0.75, 0.5}, {1.0, 0.5}};

TEST(ApxBoundary, BreakPointOffsetsOnAStraightStretch) {
    struct Case {
        const char* name;
        double dl, dr, offset;
    };
    const Case cases[] = {
        {"a symmetric band puts them on the vertices", 0.05, -0.05, 0.0},
        {"(1, -0.5) puts them 0.25 to the left", 1.0, -0.5, 0.25},
        {"a band on the left only centres them in it", 0.3, 0.1, 0.2},
        {"a band on the right only likewise", -0.1, -0.3, -0.2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BandRun run;
        Curve& c = RunOne(run, false, kStraight, k.dl, k.dr);
        const auto bps = Points(c);
        ASSERT_EQ(bps.size(), kStraight.size());
        for (std::size_t i = 0; i < bps.size(); ++i) {
            EXPECT_NEAR(bps[i].offset, k.offset, 1e-12);
            EXPECT_NEAR(bps[i].pos.x, kStraight[i].x, 1e-12);
            EXPECT_NEAR(bps[i].pos.y, kStraight[i].y + k.offset, 1e-12);
        }
        // Symmetric: exactly the input points.
        if (k.offset == 0.0) {
            EXPECT_EQ(bps[2].pos, kStraight[2]);
        }
    }
}

TEST(ApxBoundary, KeepFirstAndLastPutTheEndsOnTheEndVertices) {
    BandRun run;
    Curve& c = RunOne(run, false, kStraight, 0.1, -0.05, true, true);
    const auto bps = Points(c);
    ASSERT_EQ(bps.size(), kStraight.size());
    EXPECT_EQ(bps.front().pos, kStraight.front());
    EXPECT_EQ(bps.back().pos, kStraight.back());
    EXPECT_EQ(bps.front().offset, 0.0);
    EXPECT_NEAR(bps[2].offset, 0.025, 1e-12);
    // The last break point's places are the ends of both boundaries.
    EXPECT_TRUE(c.leftBoundary.IsHead(bps.back().left));
    EXPECT_TRUE(c.rightBoundary.IsHead(bps.back().right));
    EXPECT_EQ(bps.front().left, c.leftBoundary.First());
}

TEST(ApxBoundary, ALeftTurnWithTheBandOnItsOuterSideGetsThreePointsRoundTheCorner) {
    const std::vector<Vec2> ell{{0.1, 0.1}, {0.5, 0.1}, {0.5, 0.5}};
    BandRun run;
    Curve& c = RunOne(run, false, ell, 0.1, -0.3);
    const auto bps = Points(c);
    ASSERT_EQ(bps.size(), 5u);
    CurveVertex* corner = c.First()->next;
    ASSERT_EQ(corner->turn, apx::kTurnLeft);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(bps[i].vertex, corner);
        EXPECT_NEAR(bps[i].offset, -0.1, 1e-12);
        EXPECT_NEAR(apx::Dist(bps[i].pos, corner->pos), 0.1, 1e-12);
    }
    // The middle one on the normal of the bisecting tangent, on the outer side.
    const Vec2 d = bps[2].pos - corner->pos;
    EXPECT_NEAR(apx::Dot(d, corner->tangent), 0.0, 1e-12);
    EXPECT_LT(apx::Cross(corner->tangent, d), 0.0);
    EXPECT_NEAR(bps[1].pos.y, 0.0, 1e-12);  // first along the incoming edge's normal
    EXPECT_NEAR(bps[3].pos.x, 0.6, 1e-12);  // last along the outgoing one's
    // Past the corner's arc on the right boundary for the last two, not the first.
    ASSERT_NE(bps[2].right, bps[1].right);
    EXPECT_EQ(bps[2].right, bps[3].right);
    bool arcBefore = false;
    for (auto* n = c.rightBoundary.First(); n != bps[2].right; n = n->next) arcBefore |= n->value.kind == SiteKind::Arc;
    EXPECT_TRUE(arcBefore);
}

void SetOffset(BreakPoint& b, double z) {
    b.offset = z;
    b.pos = b.vertex->pos + z * apx::Perp(b.vertex->tangent);
}

TEST(ApxBoundary, SmoothingLimitsNeighbouringOffsets) {
    {
        SCOPED_TRACE("an isolated 0.8 between 0.1s comes down to 0.1 + a");
        BandRun run;
        Curve& c = RunOne(run, false, kStraight, 1.0, -1.0);
        const double a = 0.2;
        const double offsets[] = {0.1, 0.1, 0.8, 0.1, 0.1};
        int i = 0;
        for (BreakPoint& b : *c.m_anodes) SetOffset(b, offsets[i++]);
        c.SmoothBreakPointOffsets();
        const auto bps = Points(c);
        EXPECT_NEAR(bps[2].offset, 0.1 + a, 1e-12);
        EXPECT_NEAR(bps[2].pos.y, 0.5 + 0.1 + a, 1e-12);
        EXPECT_NEAR(bps[1].offset, 0.1, 1e-15);
        EXPECT_NEAR(bps[3].offset, 0.1, 1e-15);
    }
    {
        SCOPED_TRACE("a break point on its vertex never moves");
        BandRun run;
        Curve& c = RunOne(run, false, kStraight, 1.0, -1.0);
        const double offsets[] = {0.9, 0.0, 0.9, 0.9, 0.9};
        int i = 0;
        for (BreakPoint& b : *c.m_anodes) SetOffset(b, offsets[i++]);
        c.SmoothBreakPointOffsets();
        const auto bps = Points(c);
        EXPECT_EQ(bps[1].offset, 0.0);
        EXPECT_EQ(bps[1].pos, kStraight[1]);
        EXPECT_NEAR(bps[2].offset, 0.2, 1e-12);  // limited against the point on its vertex
    }
    {
        SCOPED_TRACE("a group pulled to 0 collapses onto its vertex");
        const std::vector<Vec2> bend{{0.1, 0.5}, {0.5, 0.5}, {0.7, 0.3}, {0.9, 0.3}};
        BandRun run;
        Curve& c = RunOne(run, false, bend, 0.06, -0.02);
        ASSERT_EQ(c.m_anodes->Size(), 6u);  // three at the right turn
        SetOffset(c.m_anodes->First()->value, -0.05);
        c.SmoothBreakPointOffsets();
        const auto bps = Points(c);
        ASSERT_EQ(bps.size(), 4u);
        EXPECT_EQ(bps[1].vertex, c.First()->next);
        EXPECT_EQ(bps[1].offset, 0.0);
        EXPECT_EQ(bps[1].pos, bend[1]);
    }
}

TEST(ApxBoundary, SmoothingJoinsTheEndsOfAClosedCurveAcrossTheSeam) {
    BandRun run;
    Curve& c = RunOne(run, true, {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}}, 0.05, -0.05);
    ASSERT_EQ(c.m_anodes->Size(), 4u);  // symmetric: one on each corner
    // Each step along the list is within a = 0.01; only the seam, last to first, is not.
    const double offsets[] = {0.01, 0.02, 0.03, 0.04};
    int i = 0;
    for (BreakPoint& b : *c.m_anodes) SetOffset(b, offsets[i++]);
    c.SmoothBreakPointOffsets();
    const auto bps = Points(c);
    EXPECT_NEAR(bps[3].offset, 0.01 + 0.01, 1e-12);  // the larger end comes down to the other's plus a
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(bps[k].offset, offsets[k], 1e-15);
}

TEST(ApxBoundary, BoundarySitesFollowTheBand) {
    {
        SCOPED_TRACE("no left offset: the left boundary is the polyline");
        BandRun run;
        Curve& c = RunOne(run, true, {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}}, 0.0, -0.05);
        ASSERT_EQ(c.leftBoundary.Size(), 4u);
        CurveVertex* v = c.First();
        for (const BoundarySite& s : c.leftBoundary) {
            EXPECT_EQ(s.kind, SiteKind::Segment);
            EXPECT_EQ(s.vertex, v);
            EXPECT_EQ(s.start, v->pos);
            EXPECT_EQ(s.end, apx::Successor(v)->pos);
            v = v->next;
        }
        // The right side: four edges with an arc round each corner, closed at the seam.
        int arcs = 0;
        for (const BoundarySite& s : c.rightBoundary) arcs += s.kind == SiteKind::Arc;
        EXPECT_EQ(arcs, 4);
        EXPECT_EQ(c.rightBoundary.Last()->value.end, c.rightBoundary.First()->value.start);
    }
    {
        SCOPED_TRACE("a far side that collapses to one apex everywhere is a single point");
        const double h = std::sqrt(0.75);
        BandRun run;
        Curve& c = RunOne(run, true, {{0.0, 0.0}, {1.0, 0.0}, {0.5, h}}, 0.5, -0.01);
        ASSERT_EQ(c.leftBoundary.Size(), 1u);
        const BoundarySite& s = c.leftBoundary.First()->value;
        EXPECT_EQ(s.kind, SiteKind::Point);
        EXPECT_NEAR(s.start.x, 0.5, 1e-12);
        EXPECT_NEAR(s.start.y, h / 3, 1e-12);  // the incentre, where the far corners meet
    }
}

// A polygonised arc keeps within t of the true arc: inscribed chords inside, a
// circumscribed polyline outside.
constexpr const char* kChordOracle = R"(
import os; os.environ["OPENBLAS_NUM_THREADS"] = "1"
import sys, numpy as np
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    cx, cy, r = v[0:3]
    p = np.array(v[3:]).reshape(-1, 2)
    t = np.linspace(0.0, 1.0, 1001)[:, None, None]
    q = p[:-1][None] + t * (p[1:] - p[:-1])[None]
    d = np.hypot(q[..., 0] - cx, q[..., 1] - cy)
    print('%.17g %.17g' % ((r - d).max(), (d - r).max()))
)";

TEST(ApxBoundary, PolygonisedArcsStayWithinTheirTolerance) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    std::ostringstream in;
    in.precision(17);
    for (bool outside : {false, true}) {
        SCOPED_TRACE(outside ? "outside" : "inside");
        BoundarySite s;
        s.kind = SiteKind::Arc;
        s.centre = {0.0, 0.0};
        s.start = {1.0, 0.0};
        s.end = {0.0, 1.0};
        s.ccw = true;
        apx::PolygoniseArcSite(s, 0.01, outside);
        EXPECT_EQ(s.kind, SiteKind::Polyline);
        EXPECT_EQ(s.points.size(), outside ? 6u : 5u);  // 6 chords either way
        in << "0 0 1 " << s.start.x << ' ' << s.start.y;
        for (Vec2 p : s.points) in << ' ' << p.x << ' ' << p.y;
        in << ' ' << s.end.x << ' ' << s.end.y << '\n';
    }
    const auto result = tp::testing::RunPython(kChordOracle, in.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream out(result.out);
    for (bool outside : {false, true}) {
        SCOPED_TRACE(outside ? "outside" : "inside");
        double inward = -1, outward = -1;
        ASSERT_TRUE(out >> inward >> outward);
        // Inscribed chords stay inside the circle, the circumscribed polyline outside.
        EXPECT_LE(outside ? inward : outward, 1e-12);
        EXPECT_LE(outside ? outward : inward, 0.01 + 1e-12);
    }
    // A clockwise arc keeps its orientation; a tolerance beyond the radius leaves the
    // inside polyline without interior points.
    BoundarySite cw;
    cw.kind = SiteKind::Arc;
    cw.centre = {0, 0};
    cw.start = {0, 1};
    cw.end = {1, 0};
    cw.ccw = false;
    apx::PolygoniseArcSite(cw, 0.01, false);
    ASSERT_EQ(cw.points.size(), 5u);
    EXPECT_GT(cw.points.front().y, cw.points.back().y);
    BoundarySite tiny = cw;
    tiny.kind = SiteKind::Arc;
    apx::PolygoniseArcSite(tiny, 2.0, false);
    EXPECT_TRUE(tiny.points.empty());
}

TEST(ApxBoundary, PolygonisingKeepsTheBreakPointPlaces) {
    BandRun run;
    Curve& c = RunOne(run, true, {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}}, 0.05, -0.05);
    std::vector<const void*> before;
    for (const BreakPoint& b : *c.m_anodes) before.push_back(b.right);
    const std::size_t sites = c.rightBoundary.Size();
    c.PolygoniseBoundaries();
    EXPECT_EQ(c.rightBoundary.Size(), sites);
    int polylines = 0;
    for (const BoundarySite& s : c.rightBoundary) polylines += s.kind == SiteKind::Polyline;
    EXPECT_EQ(polylines, 4);
    std::size_t i = 0;
    for (const BreakPoint& b : *c.m_anodes) EXPECT_EQ(static_cast<const void*>(b.right), before[i++]);
}

}  // namespace

}  // namespace unity_apxBoundaryTest
