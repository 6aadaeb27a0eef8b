#include "vdOffset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geTestShapes.h"
#include "tpTestSupport.h"
#include "arArchive.h"
#include "utAppShell.h"
#include "utRecordingShell.h"
#include "utUuid.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourDerived.h"
#include "vdContourGroup.h"
#include "vdCrossingRegion.h"
#include "vdOffsetCreator.h"
#include "vdProgress.h"
#include "vdSpan.h"
#include "vdVoronoiDiagram.h"
#include "vrVoronoiEngine.h"

namespace unity_vdOffsetTest {

namespace {

using tp::testing::MakeGroup;
using tp::testing::MakeRing;
using tp::testing::MakeSquare;

constexpr double kTol = 0.001;
constexpr double kPi = std::numbers::pi;

using Ring = std::vector<gePoint2>;

// A rectangle whose corners are quarter arcs of radius r, anticlockwise.
std::unique_ptr<vdContour> RoundedRect(double x0, double y0, double x1, double y1, double r, double tol) {
    auto c = std::make_unique<vdContour>(tol);
    c->AppendPoint(gePoint2{x0 + r, y0});
    c->LineTo(gePoint2{x1 - r, y0});
    c->ArcTo(gePoint2{x1, y0 + r}, gePoint2{x1 - r, y0 + r}, true);
    c->LineTo(gePoint2{x1, y1 - r});
    c->ArcTo(gePoint2{x1 - r, y1}, gePoint2{x1 - r, y1 - r}, true);
    c->LineTo(gePoint2{x0 + r, y1});
    c->ArcTo(gePoint2{x0, y1 - r}, gePoint2{x0 + r, y1 - r}, true);
    c->LineTo(gePoint2{x0, y0 + r});
    c->ArcTo(gePoint2{x0 + r, y0}, gePoint2{x0 + r, y0 + r}, true);
    return c;
}

std::vector<const vdContour*> Members(const vdContourGroup& g) {
    std::vector<const vdContour*> out;
    for (auto pos = g.GetHeadPosition(); pos;) out.push_back(vdContourGroup::GetNext(pos));
    return out;
}

std::vector<const vdSpan*> Spans(const vdContour& c) {
    std::vector<const vdSpan*> out;
    for (auto pos = c.GetHeadPosition(); pos;) out.push_back(c.GetNext(pos));
    return out;
}

double Dist(const gePoint2& a, const gePoint2& b) { return std::hypot(b.x - a.x, b.y - a.y); }

double DistanceToSegment(const gePoint2& p, const gePoint2& a, const gePoint2& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, ll = dx * dx + dy * dy;
    const double t = ll > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / ll, 0.0, 1.0) : 0.0;
    return Dist(p, {a.x + t * dx, a.y + t * dy});
}

double DistanceToBoundary(const gePoint2& p, const Ring& ring) {
    double best = 1e300;
    for (std::size_t i = 0; i < ring.size(); ++i)
        best = std::min(best, DistanceToSegment(p, ring[i], ring[(i + 1) % ring.size()]));
    return best;
}

// Start, middle and end of every span.
std::vector<gePoint2> SamplePoints(const vdSpan& s) {
    return {s.StartPoint2D(), s.PointAtParameter(0.5, 1e-4), s.EndPoint2D()};
}

class OffsetFixture : public ::testing::Test {
protected:
    explicit OffsetFixture(int threads = 0) : threads_(threads) {}
    void SetUp() override {
        vrResetVoronoiEngineForTests();
        vdProgress::ResetProcessState();
        SetOffsetThreadCount(threads_);
    }
    void TearDown() override {
        diagram.DestroyVoronoiDiagram();
        vrResetVoronoiEngineForTests();
        vdProgress::ResetProcessState();
        SetOffsetThreadCount(0);
    }
    vdVoronoiDiagram& Compute(vdContourGroup* g, bool keepArcs = true) {
        return diagram.ComputeVoronoiDiagramForContours(g, true, keepArcs, false, nullptr);
    }

    utRecordingShell shell;
    utScopedAppShell installed{shell};
    vdVoronoiDiagram diagram;
    int threads_ = 0;
};

// Every offset test runs on one thread and on eight: the results must not depend on it.
class OffsetTest : public OffsetFixture, public ::testing::WithParamInterface<int> {
protected:
    OffsetTest() : OffsetFixture(GetParam()) {}
};

using OffsetClusterTest = OffsetFixture;

}  // namespace

INSTANTIATE_TEST_SUITE_P(Threads, OffsetTest, ::testing::Values(1, 8), ::testing::PrintToStringParamName());

// ---- exact cases --------------------------------------------------------------------------

TEST_P(OffsetTest, SquareOutwardsGivesFourLinesAndFourQuarterArcsWithoutTheFrame) {
    auto g = MakeGroup(MakeSquare(0, 0, 10));
    auto out = Offset(*g, 1.0, 0.0, 1, true);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->Count(), 1);
    const vdContour& c = *out->GetHead();
    EXPECT_TRUE(c.IsClosed());
    EXPECT_TRUE(c.IsAntiClockwise());
    int lines = 0, arcs = 0;
    for (const vdSpan* s : Spans(c)) {
        if (const auto* a = dynamic_cast<const vdArcSpan*>(s)) {
            ++arcs;
            gePoint3 centre;
            EXPECT_NEAR(a->RadiusAndCentre(centre), 1.0, 1e-9);
            EXPECT_NEAR(a->Bulge(), std::tan(kPi / 8.0), 1e-9);  // a quarter turn, anticlockwise
            const bool atCorner = (std::fabs(centre.x) < 1e-9 || std::fabs(centre.x - 10) < 1e-9) &&
                                  (std::fabs(centre.y) < 1e-9 || std::fabs(centre.y - 10) < 1e-9);
            EXPECT_TRUE(atCorner) << centre.x << ", " << centre.y;
        } else {
            ++lines;
            EXPECT_NEAR(s->ChordLength(), 10.0, 1e-9);
        }
    }
    EXPECT_EQ(lines, 4);
    EXPECT_EQ(arcs, 4);
    EXPECT_NEAR(c.BoundingBox2D().MinX, -1.0, 1e-9);
    EXPECT_NEAR(c.BoundingBox2D().MaxY, 11.0, 1e-9);
}

TEST_P(OffsetTest, ContourClosedByItsOwnCoarseToleranceStaysClosed) {
    // Closed within its tolerance of 1 (the test is tolerance x 0.0001), though
    // not under the working tolerance the offset chords its arcs at.
    auto c = std::make_unique<vdContour>(1.0);
    c->AppendPoint(gePoint2{0, 0});
    c->LineTo(gePoint2{10, 0});
    c->LineTo(gePoint2{10, 10});
    c->LineTo(gePoint2{0, 10});
    c->LineTo(gePoint2{0, 1e-5});
    ASSERT_TRUE(c->IsClosed());
    auto g = MakeGroup(std::move(c));
    auto out = Offset(*g, 1.0, 0.0, 1, true);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->Count(), 1);
    const vdContour& ring = *out->GetHead();
    EXPECT_TRUE(ring.IsClosed());
    const double perimeter = 40.0 + 2.0 * kPi;
    EXPECT_NEAR(ring.Area(), 140.0 + kPi, 0.05 * perimeter);
    EXPECT_TRUE(g->GetHead()->IsClosed());  // the source is left as it was
}

TEST_P(OffsetTest, ArcTooLargeToChordFailsInsteadOfExhaustingMemory) {
    // A line closed by an arc of bulge 2.8e17 (as a damaged file may hold): a
    // circle of radius about 1e19, which would take some 1e11 chords at the
    // working tolerance. Offset and diagram refuse it instead.
    for (const bool keepArcs : {true, false}) {
        SCOPED_TRACE(keepArcs);
        auto c = std::make_unique<vdContour>(kTol);
        ASSERT_TRUE(c->AppendLine(gePoint2{0, 0}, gePoint2{143, 0}));
        ASSERT_TRUE(c->AppendArc(gePoint2{143, 0}, gePoint2{0, 0}, 2.8e17));
        auto g = MakeGroup(std::move(c));
        EXPECT_EQ(Offset(*g, -1.0, 0.0, 1, keepArcs), nullptr);
        EXPECT_EQ(Offset(*g, 1.0, 0.0, 1, keepArcs), nullptr);
        EXPECT_TRUE(diagram.ComputeVoronoiDiagramForContours(g.get(), true, keepArcs, false, nullptr).failed);
        diagram.DestroyVoronoiDiagram();
        EXPECT_FALSE(shell.Messages().empty());
    }
    // A lone point beside a sound square has nothing to chord and fails nothing.
    std::vector<std::unique_ptr<vdContour>> v;
    v.push_back(MakeSquare(0, 0, 10));
    v.push_back(std::make_unique<vdContour>(kTol));
    ASSERT_TRUE(v.back()->AppendPoint(gePoint2{20, 5}));
    auto g = MakeGroup(std::move(v));
    EXPECT_FALSE(Compute(g.get()).failed);
}

TEST_P(OffsetTest, ZeroDistanceGivesAnOrientedCopy) {
    // Both given clockwise: the outer boundary comes back anticlockwise, the hole clockwise.
    std::vector<std::unique_ptr<vdContour>> v;
    v.push_back(MakeRing({{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
    v.push_back(MakeRing({{3, 3}, {3, 6}, {6, 6}, {6, 3}}));
    auto g = MakeGroup(std::move(v));
    auto out = Offset(*g, 0.0, 0.0, 1, true);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->Count(), 2);
    EXPECT_TRUE(out->GetHead()->IsAntiClockwise());
    EXPECT_TRUE(out->GetTail()->IsClockwise());
    EXPECT_TRUE(g->GetHead()->IsClockwise());  // the caller's group is untouched
}

TEST_P(OffsetTest, InwardsBeyondHalfTheWidthGivesNothing) {
    auto g = MakeGroup(MakeSquare(0, 0, 10));
    EXPECT_FALSE(Offset(*g, -5.5, 0.0, 1, true));
    EXPECT_FALSE(Offset(*g, -6.0, 1.0, 3, true));
    auto inside = Offset(*g, -4.5, 0.0, 1, true);
    ASSERT_TRUE(inside);
    EXPECT_NEAR(inside->GetHead()->Area(), 1.0, 1e-9);
    EXPECT_FALSE(Offset(vdContourGroup(true), -1.0, 0.0, 1, true));
}

TEST_P(OffsetTest, OffsetsOfArcsStayConcentricArcs) {
    // A circle of four quarter arcs, with a round hole: inwards the outline
    // shrinks and the hole grows, outwards the other way; every span stays an arc
    // about the centre at the offset radius.
    struct Case {
        double distance;
        double outerRadius, holeRadius;
    };
    for (const Case& k : {Case{-1.0, 9.0, 3.0}, Case{1.0, 11.0, 1.0}}) {
        SCOPED_TRACE(k.distance);
        // At a contour tolerance of 0.0001 the offsets work to 0.01; the diagram
        // sees the circles as chords at half that, which may shift the radius by
        // up to the chords' tolerance.
        std::vector<std::unique_ptr<vdContour>> v;
        v.push_back(CreateCircle(0, 0, 10, 0.0001, 0));
        v.push_back(CreateCircle(0, 0, -2, 0.0001, 0));
        auto g = MakeGroup(std::move(v));
        auto out = Offset(*g, k.distance, 0.0, 1, true);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->Count(), 2);
        std::vector<double> radii;
        for (const vdContour* c : Members(*out)) {
            EXPECT_TRUE(c->IsClosed());
            double r = -1.0;
            for (const vdSpan* s : Spans(*c)) {
                const auto* a = dynamic_cast<const vdArcSpan*>(s);
                ASSERT_TRUE(a) << "span of type " << s->Type();
                gePoint3 centre;
                r = a->RadiusAndCentre(centre);
                EXPECT_NEAR(centre.x, 0.0, 0.001);
                EXPECT_NEAR(centre.y, 0.0, 0.001);
            }
            radii.push_back(r);
            // The outline anticlockwise, the hole clockwise.
            EXPECT_EQ(c->IsAntiClockwise(), r > 5.0);
        }
        std::sort(radii.begin(), radii.end());
        EXPECT_NEAR(radii[0], k.holeRadius, 0.005);
        EXPECT_NEAR(radii[1], k.outerRadius, 0.005);
    }
}

TEST_P(OffsetTest, OffsetsBesideArcsLieExactlyAtTheirDistance) {
    // The diagram sees arcs as chords, up to the working tolerance off them; the
    // offsets must not: every span's ends and middle lie at the offset distance
    // from the source, computed here in closed form. A rounded rectangle (arcs
    // meeting lines tangentially) and a half disc (an arc meeting a line at right
    // angles), inwards and outwards.
    struct Case {
        const char* name;
        double distance;
        double tolerance;  // the source's; the diagram's chords follow it
    };
    // Rounded rectangle 20 x 12 about the origin, corner radius 3.
    auto roundedRect = [](const gePoint2& p) {
        const double qx = std::fabs(p.x) - (10.0 - 3.0), qy = std::fabs(p.y) - (6.0 - 3.0);
        const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
        return std::fabs(outside + std::min(std::max(qx, qy), 0.0) - 3.0);
    };
    // Half disc of radius 5 right of the y axis.
    auto halfDisc = [](const gePoint2& p) {
        const double toArc = p.x >= 0.0 ? std::fabs(std::hypot(p.x, p.y) - 5.0)
                                        : std::min(Dist(p, {0.0, 5.0}), Dist(p, {0.0, -5.0}));
        return std::min(toArc, DistanceToSegment(p, {0.0, -5.0}, {0.0, 5.0}));
    };
    // With fine chords and a distance near the corners' radius the diagram's
    // crossing where a line runs into an arc lies far from the true offsets'
    // touching point, not within a few sagittas of it (the corners' offsets
    // were 10 µm off).
    for (const Case& k : {Case{"rounded", -0.7, kTol}, Case{"rounded", 0.9, kTol}, Case{"rounded", -2.5, 0.0001},
                          Case{"half disc", -0.6, kTol}, Case{"half disc", 1.3, kTol}}) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.distance));
        const bool rounded = std::string(k.name) == "rounded";
        std::vector<std::unique_ptr<vdContour>> v;
        if (rounded) {
            v.push_back(RoundedRect(-10.0, -6.0, 10.0, 6.0, 3.0, k.tolerance));
        } else {
            auto c = std::make_unique<vdContour>(k.tolerance);
            c->AppendPoint(gePoint2{0.0, -5.0});
            c->ArcTo(gePoint2{0.0, 5.0}, gePoint2{0.0, 0.0}, true);
            c->LineTo(gePoint2{0.0, -5.0});
            v.push_back(std::move(c));
        }
        auto g = MakeGroup(std::move(v));
        auto out = Offset(*g, k.distance, 0.0, 1, true);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->Count(), 1);
        int arcs = 0;
        for (const vdSpan* s : Spans(*out->GetHead())) {
            arcs += dynamic_cast<const vdArcSpan*>(s) ? 1 : 0;
            for (const gePoint2& p : SamplePoints(*s))
                EXPECT_NEAR(rounded ? roundedRect(p) : halfDisc(p), std::fabs(k.distance), 1e-6) << p.x << " " << p.y;
        }
        EXPECT_GT(arcs, 0);
    }
}

TEST_P(OffsetTest, OpenLineKeepsTheSideAskedFor) {
    // +2 keeps the right of the line's direction (normal (y, -x)), -2 its left;
    // both run from near the line's start to near its end.
    auto line = std::make_unique<vdContour>(kTol);
    line->AppendLine(gePoint2{0, 0}, gePoint2{10, 0});
    auto g = MakeGroup(std::move(line));
    for (double d : {2.0, -2.0}) {
        SCOPED_TRACE(d);
        auto out = OffsetWithOpenVectors(*g, d, 0.0, 1, true);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->Count(), 1);
        const vdContour& c = *out->GetHead();
        EXPECT_TRUE(c.IsOpen());
        EXPECT_NEAR(Dist(c.StartPoint2D(), {0, -d}), 0.0, 1e-9);
        EXPECT_NEAR(Dist(c.EndPoint2D(), {10, -d}), 0.0, 1e-9);
    }

    // A polyline with a bend: the offset on the outside of the bend rounds it.
    auto bent = std::make_unique<vdContour>(kTol);
    bent->AppendPoint(gePoint2{0, 0});
    bent->LineTo(gePoint2{10, 0});
    bent->LineTo(gePoint2{10, 10});
    auto gb = MakeGroup(std::move(bent));
    auto out = OffsetWithOpenVectors(*gb, 1.0, 0.0, 1, true);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->Count(), 1);
    const vdContour& c = *out->GetHead();
    EXPECT_NEAR(Dist(c.StartPoint2D(), {0, -1}), 0.0, 1e-9);
    EXPECT_NEAR(Dist(c.EndPoint2D(), {11, 10}), 0.0, 1e-9);
    EXPECT_TRUE(c.ContainsArcs());
}

TEST_P(OffsetTest, OpenAndClosedVectorsTogether) {
    std::vector<std::unique_ptr<vdContour>> v;
    v.push_back(MakeSquare(20, 0, 10));
    auto line = std::make_unique<vdContour>(kTol);
    line->AppendLine(gePoint2{0, 0}, gePoint2{10, 0});
    v.push_back(std::move(line));
    auto g = MakeGroup(std::move(v));
    auto out = OffsetWithOpenVectors(*g, -1.0, 0.0, 1, true);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->Count(), 2);
    int open = 0, closed = 0;
    for (const vdContour* c : Members(*out)) {
        if (c->IsClosed()) {
            ++closed;
            EXPECT_NEAR(c->Area(), 64.0, 1e-9);
        } else {
            ++open;
            EXPECT_NEAR(Dist(c->StartPoint2D(), {0, 1}), 0.0, 1e-9);
        }
    }
    EXPECT_EQ(open, 1);
    EXPECT_EQ(closed, 1);
}

TEST_P(OffsetTest, AChannelExactlyTwiceTheDistanceWideIsRunAlongItsMiddle) {
    // Two rooms joined by a corridor 2 wide, offset inwards by 1: a tool of
    // radius 1 fits the corridor only on its centre line, so the one ring runs
    // along it and back.
    auto g = MakeGroup(MakeRing({{0, 0}, {10, 0}, {10, 4}, {20, 4}, {20, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 6},
                              {10, 6}, {10, 10}, {0, 10}}));
    auto out = Offset(*g, -1.0, 0.0, 1, true);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->Count(), 1);
    const vdContour& c = *out->GetHead();
    EXPECT_TRUE(c.IsClosed());
    int there = 0, back = 0;
    for (const vdSpan* s : Spans(c)) {
        if (Dist(s->StartPoint2D(), {10, 5}) < 1e-9 && Dist(s->EndPoint2D(), {20, 5}) < 1e-9) ++there;
        if (Dist(s->StartPoint2D(), {20, 5}) < 1e-9 && Dist(s->EndPoint2D(), {10, 5}) < 1e-9) ++back;
    }
    EXPECT_EQ(there, 1);
    EXPECT_EQ(back, 1);
    EXPECT_NEAR(c.Area(), 2 * 64.0 + 4 * (1.0 - kPi / 4.0), 0.05);  // rooms and rounded corridor mouths
}

// ---- repeated offsets and the frame -----------------------------------------------------

TEST_P(OffsetTest, PocketPassesRunUntilNothingIsLeft) {
    auto g = MakeGroup(MakeSquare(0, 0, 10));
    auto rings = Offset(*g, -1.0, 1.0, 0, true);
    ASSERT_TRUE(rings);
    std::vector<double> areas;
    for (const vdContour* c : Members(*rings)) areas.push_back(c->Area());
    std::sort(areas.begin(), areas.end());
    EXPECT_EQ(areas, (std::vector<double>{4.0, 16.0, 36.0, 64.0}));

    auto two = Offset(*g, -1.0, 1.5, 2, true);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->Count(), 2);

    // Without a stepover the creator refuses more than one pass; asked for as
    // many as it takes, it makes the one.
    vdOffsetCreator creator(true, 0.05);
    ASSERT_FALSE(Compute(g.get()).failed);
    EXPECT_FALSE(creator.CreateOffsets(1.0, 0.0, 0.0, 2, 0.0, false, false, diagram));
    auto once = creator.CreateOffsets(1.0, 0.0, 0.5, 0, 0.0, false, false, diagram);
    ASSERT_TRUE(once);
    ASSERT_EQ(once->Count(), 1);
    EXPECT_NEAR(once->GetHead()->StartPoint3D().z, -0.5, 1e-12);
}

TEST_P(OffsetTest, OutwardRingsLeaveOutExactlyTheFramesRings) {
    // Each ring of an outward offset must be a genuine offset: its box is the
    // drawing's grown by its distance. With passes <= 0 the rings go on until they
    // would meet the frame's; with a count, exactly that many.
    struct Case {
        int passes;
        int expectedMin, expectedMax;
    };
    for (const Case& k : {Case{0, 1, 3}, Case{-1, 1, 3}, Case{3, 3, 3}, Case{6, 6, 6}}) {
        SCOPED_TRACE(k.passes);
        std::vector<std::unique_ptr<vdContour>> v;
        v.push_back(MakeSquare(0, 0, 10));
        v.push_back(MakeSquare(14.5, 0, 4));
        auto g = MakeGroup(std::move(v));
        auto rings = Offset(*g, 1.0, 1.0, k.passes, true);
        ASSERT_TRUE(rings);
        std::vector<int> distances;
        for (const vdContour* c : Members(*rings)) {
            EXPECT_TRUE(c->IsClosed());
            EXPECT_TRUE(c->IsAntiClockwise());
            const geBox2& b = c->BoundingBox2D();
            const double d = -b.MinY;  // both squares stand on y = 0
            EXPECT_NEAR(d, std::round(d), 1e-9);
            EXPECT_LE(b.MaxX, 18.5 + d + 1e-9);
            EXPECT_GE(b.MinX, -d - 1e-9);
            EXPECT_LE(b.MaxY, 10.0 + d + 1e-9);
            distances.push_back(static_cast<int>(std::round(d)));
        }
        std::sort(distances.begin(), distances.end());
        distances.erase(std::unique(distances.begin(), distances.end()), distances.end());
        const int count = static_cast<int>(distances.size());
        EXPECT_GE(count, k.expectedMin);
        EXPECT_LE(count, k.expectedMax);
        for (int i = 0; i < count; ++i) EXPECT_EQ(distances[i], i + 1);
    }
}

// ---- the oracle: Shapely's buffer ---------------------------------------------------------

namespace {

Ring Star(std::mt19937& rng, gePoint2 c, int n, double r0, double r1) {
    return tp::testing::MakeRandomStar(rng, c, n, r0, r1);
}

void WriteRing(std::ostringstream& os, const char* tag, const vdContour& c, double tol) {
    std::vector<gePoint2> pts;
    const int n = c.Polygonize(pts, tol);
    os << tag;
    for (int i = 0; i < n; ++i) os << ' ' << pts[i].x << ' ' << pts[i].y;
    os << '\n';
}

// What the oracles share: the input ("tol t", then per case "case d" and its
// "src" and "out" rings as x y pairs) read into `t` and `cases`, and `region`
// (rings combined even-odd) and `solid` (the pieces wider than the tolerance).
const std::string kOracleInput = R"(
import sys
from shapely.geometry import Polygon
from shapely.ops import unary_union
def region(rings):
    g = Polygon()
    for r in rings:
        if len(r) >= 3:
            g = g.symmetric_difference(Polygon(r).buffer(0))
    return g
def solid(g):
    return unary_union([q for q in getattr(g, 'geoms', [g]) if not q.buffer(-t / 2).is_empty])
cases = []
for line in sys.stdin:
    p = line.split()
    if not p:
        continue
    if p[0] == 'tol':
        t = float(p[1])
    elif p[0] == 'case':
        cases.append({'d': float(p[1]), 'src': [], 'out': []})
    else:
        v = list(map(float, p[1:]))
        cases[-1][p[0]].append(list(zip(v[0::2], v[1::2])))
)";

// For every case: the symmetric difference of our region and Shapely's buffer,
// the buffer's perimeter and the Hausdorff distance of the two boundaries (0 when
// it is within twice the tolerance).
const std::string kBufferOracle = kOracleInput + R"(
for c in cases:
    # Slivers narrower than the tolerance may vanish from an offset, or not.
    want = solid(region(c['src']).buffer(c['d'], resolution=128))
    got = solid(region(c['out']))
    # The boundaries lie within 2 t of each other (the exact distance, which is
    # slow to find, only when they do not).
    near = (not got.is_empty and want.boundary.buffer(2 * t).contains(got.boundary) and
            got.boundary.buffer(2 * t).contains(want.boundary))
    h = 0.0 if near else (want.boundary.hausdorff_distance(got.boundary) if not got.is_empty else 1e9)
    print(want.symmetric_difference(got).area, want.length, h)
)";

}  // namespace

TEST_P(OffsetTest, MatchesShapelyBufferOnRandomPolygonsWithHoles) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    // The working tolerance is 100 x the contours' own: 0.01.
    const double contourTol = 0.0001, t = 0.01;
    std::mt19937 rng(20241216);
    std::ostringstream input;
    input.precision(17);
    input << "tol " << t << '\n';
    int cases = 0;
    for (int shape = 0; shape < 7; ++shape) {
        std::vector<std::unique_ptr<vdContour>> v;
        const bool arcs = shape == 4 || shape == 5;
        if (shape == 6) {
            // Ragged outlines with holes on a grid: outwards they merge and the
            // holes close up.
            for (int k = 0; k < 9; ++k) {
                const gePoint2 c{10.0 * (k % 3), 10.0 * (k / 3)};
                v.push_back(MakeRing(Star(rng, c, 30, 3.0, 4.6), contourTol));
                v.push_back(MakeRing(Star(rng, c, 10, 0.6, 1.4), contourTol));
            }
        } else if (arcs) {
            // Rounded outlines with a round hole and a polygonal one.
            v.push_back(RoundedRect(-9, -7, 9, 7, 2.0 + shape - 4, contourTol));
            v.push_back(CreateCircle(-4, 0, 1.5, contourTol, 0));
            v.push_back(MakeRing(Star(rng, {4, 0}, 7, 1.0, 2.0), contourTol));
        } else {
            v.push_back(MakeRing(Star(rng, {0, 0}, 14 + 3 * shape, 6.0, 10.0), contourTol));
            const double a = 2.0 * kPi * shape / 6.0;
            v.push_back(MakeRing(Star(rng, {3 * std::cos(a), 3 * std::sin(a)}, 7, 0.8, 1.5), contourTol));
            v.push_back(MakeRing(Star(rng, {-3 * std::cos(a), -3 * std::sin(a)}, 6, 0.8, 1.5), contourTol));
        }
        auto g = MakeGroup(std::move(v));
        const std::vector<double> distances =
            shape == 6 ? std::vector<double>{-0.3, -0.8, 0.5, 1.0, 2.0} : std::vector<double>{-0.3, -1.2, -2.5, 0.4, 1.7};
        for (double d : distances) {
            auto out = Offset(*g, d, 0.0, 1, true);
            ASSERT_TRUE(out) << "shape " << shape << " distance " << d;
            if (arcs) {
                EXPECT_TRUE(out->GetHead()->ContainsArcs());
            }
            input << "case " << d << '\n';
            for (const vdContour* c : Members(*g)) WriteRing(input, "src", *c, 2e-4);
            for (const vdContour* c : Members(*out)) WriteRing(input, "out", *c, 2e-4);
            ++cases;
        }
    }
    const auto result = tp::testing::RunPython(kBufferOracle, input.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream lines(result.out);
    for (int i = 0; i < cases; ++i) {
        double sym = -1, perimeter = 0, hausdorff = -1;
        ASSERT_TRUE(lines >> sym >> perimeter >> hausdorff) << "case " << i;
        EXPECT_LE(sym, t * perimeter) << "case " << i;
        EXPECT_LE(hausdorff, 2 * t) << "case " << i;
    }
}

namespace {

// For every case: how much nearer than |d| our offset comes to the source region
// anywhere along it, and the Hausdorff distance of our boundary to Shapely's
// buffer's.
const std::string kNearnessOracle = kOracleInput + R"(
for c in cases:
    src = region(c['src'])
    got = region(c['out'])
    want = src.buffer(c['d'], resolution=128)
    print(abs(c['d']) - src.boundary.distance(got.boundary), want.boundary.hausdorff_distance(got.boundary))
)";

// Rings offset once by a distance.
struct RingsCase {
    std::vector<Ring> rings;
    double distance;
};

// The oracles' input (kOracleInput) for the single offset of every case, read
// with tolerance t; *empty counts the cases that gave nothing.
std::string OffsetOracleInput(const std::vector<RingsCase>& cases, double t, int* empty) {
    std::ostringstream input;
    input.precision(17);
    input << "tol " << t << '\n';
    *empty = 0;
    for (const RingsCase& k : cases) {
        std::vector<std::unique_ptr<vdContour>> v;
        for (const Ring& r : k.rings) v.push_back(MakeRing(r));
        auto g = MakeGroup(std::move(v));
        auto out = Offset(*g, k.distance, 0.0, 1, true);
        input << "case " << k.distance << '\n';
        for (const vdContour* c : Members(*g)) WriteRing(input, "src", *c, 2e-4);
        if (out)
            for (const vdContour* c : Members(*out)) WriteRing(input, "out", *c, 2e-4);
        else
            ++*empty;
    }
    return input.str();
}

}  // namespace

// Offsets whose arcs about a vertex are short: where two vertices' offsets meet
// 1-3 mm apart (a narrow window in an outline, a neck between two islands) each
// keeps a few degrees of its circle, and where a polygon turns a little at a
// vertex its arc turns as little. Such arcs, their sagitta under the working
// tolerance (0.05 mm for contours drawn at 0.001), were made their chords, which
// lie on the vertex's side: 0.043 mm into the part for a window 2 mm wide under
// an offset of 3. Drawn at the usual 0.001, judged by Shapely.
TEST_P(OffsetTest, ShortArcsAboutVerticesStayArcs) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    std::vector<RingsCase> cases;
    for (double gap : {1.0, 1.5, 2.0, 3.0})  // a V-shaped window in the bottom edge
        cases.push_back({{{{10, 10}, {30 - gap / 2, 10}, {30, 20}, {30 + gap / 2, 10}, {50, 10}, {50, 50}, {10, 50}}}, 3.0});
    for (double gap : {2.0, 2.5}) {  // two thin diamond islands' tips facing each other
        const double l = 25 - gap / 2, r = 25 + gap / 2;
        cases.push_back({{tp::testing::MakeRect(0, 0, 50, 30),
                          {{l, 15}, {l - 10, 14}, {l - 20, 15}, {l - 10, 16}},
                          {{r, 15}, {r + 10, 16}, {r + 20, 15}, {r + 10, 14}}},
                         -3.0});
    }
    // A polygon of 24 sides turning 15 degrees at each vertex, offset outwards
    // and, as a hole, inwards.
    const Ring polygon = tp::testing::MakeRegularStar({0, 0}, 12, 10, 10);
    cases.push_back({{polygon}, 3.0});
    cases.push_back({{tp::testing::MakeRect(-30, -30, 30, 30), polygon}, -3.0});
    int empty = 0;
    const std::string input = OffsetOracleInput(cases, 0.01, &empty);
    ASSERT_EQ(empty, 0);
    const auto result = tp::testing::RunPython(kNearnessOracle, input);
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream lines(result.out);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        double nearer = 1, hausdorff = 1;
        ASSERT_TRUE(lines >> nearer >> hausdorff);
        // The arcs written as chords within 2e-4, Shapely's circles within 3e-4,
        // and what the offset may still flatten.
        EXPECT_LT(nearer, 0.002);
        EXPECT_LT(hausdorff, 0.002);
    }
}

namespace {

// For every case: Shapely's buffer area, ours, and how many pieces of the buffer
// wider than the tolerance ours leaves out (a piece counts as there when ours
// covers nine tenths of it).
const std::string kPiecesOracle = kOracleInput + R"(
for c in cases:
    want = region(c['src']).buffer(c['d'], resolution=128)
    got = region(c['out'])
    pieces = list(getattr(solid(want), 'geoms', [solid(want)]))
    missing = sum(1 for q in pieces if got.intersection(q).area < 0.9 * q.area)
    print(want.area, got.area, len(pieces), missing)
)";

std::vector<Ring> ReadOutline(const std::string& path) {
    std::vector<Ring> rings(1);
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) {
            if (!rings.back().empty()) rings.emplace_back();
            continue;
        }
        if (line[0] == '#') continue;
        std::istringstream fields(line);
        gePoint2 p;
        if (fields >> p.x >> p.y) rings.back().push_back(p);
    }
    if (rings.back().empty()) rings.pop_back();
    return rings;
}

}  // namespace

TEST_P(OffsetTest, RingsWithThinTailsButAWideCoreAreKept) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    // A T whose arm and bar are barely wider than twice the distance: what is
    // left is a small core where they meet, with hair-thin tails along both; and
    // a serif capital whose middle serif leaves an island of its own.
    const double bar = 0.601, arm = 0.596;
    const Ring tee{{2.5 - bar / 2, 0},   {2.5 + bar / 2, 0}, {2.5 + bar / 2, 2.4}, {5, 2.4},
                   {5, 2.4 + arm},       {0, 2.4 + arm},     {0, 2.4},            {2.5 - bar / 2, 2.4}};
    const std::vector<Ring> glyph = ReadOutline(TP_TEST_DATA_DIR "/serif_f_outline.txt");
    ASSERT_EQ(glyph.size(), 1u);
    const std::vector<RingsCase> cases = {{{tee}, -0.29}, {{tee}, -0.30}, {glyph, -0.30}, {glyph, -0.25}};
    const double t = 0.05;  // the working tolerance in mm
    int empty = 0;
    const auto result = tp::testing::RunPython(kPiecesOracle, OffsetOracleInput(cases, t, &empty));
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream lines(result.out);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        double want = 0, got = 0;
        int pieces = 0, missing = -1;
        ASSERT_TRUE(lines >> want >> got >> pieces >> missing);
        EXPECT_GT(want, 0.0);
        EXPECT_NEAR(got, want, 0.01 * want);
        EXPECT_EQ(missing, 0) << "of " << pieces << " pieces";
    }
}

// ---- band paths (V-groove carving) -------------------------------------------------------

TEST_P(OffsetTest, BandPathsLieAtTheirDistanceInsideTheClearanceBand) {
    // An L (corners, a reflex vertex with arcs about it, long sides) and a thin
    // spike, whose corner edges are excluded: band lines along them are TempLine1.
    const Ring ell{{0, 0}, {12, 0}, {12, 4}, {4, 4}, {4, 10}, {0, 10}};
    const Ring spike{{20, 0}, {40, 1.5}, {20, 3}};
    std::vector<std::unique_ptr<vdContour>> v;
    v.push_back(MakeRing(ell));
    v.push_back(MakeRing(spike));
    auto g = MakeGroup(std::move(v));
    ASSERT_FALSE(Compute(g.get(), false).failed);
    const double u = 0.4, lo = 0.45, hi = 2.5, depth = 0.25;
    vdOffsetCreator creator(true, 0.01);
    auto band = creator.CreateTapercutPaths(u, lo, hi, depth, diagram);
    ASSERT_TRUE(band);
    auto boundary = [&](const gePoint2& p) {
        return std::min(DistanceToBoundary(p, ell), DistanceToBoundary(p, spike));
    };
    int pieces = 0, arcs = 0, outs = 0, backs = 0, excluded = 0;
    for (const vdContour* c : Members(*band)) {
        for (const vdSpan* s : Spans(*c)) {
            EXPECT_NEAR(s->StartPoint3D().z, -depth, 1e-12);
            EXPECT_NEAR(s->EndPoint3D().z, -depth, 1e-12);
            if (s->IsType(vdSpanType::TempLine2)) {
                // Out from the medial axis, inside the band.
                ++outs;
                const double r = boundary(s->StartPoint2D());
                EXPECT_GE(r, lo - 1e-9);
                EXPECT_LE(r, hi + 1e-9);
                EXPECT_NEAR(boundary(s->EndPoint2D()), u, 1e-9);
            } else if (s->IsType(vdSpanType::TempLine3)) {
                ++backs;
                const double r = boundary(s->EndPoint2D());
                EXPECT_GE(r, lo - 1e-9);
                EXPECT_LE(r, hi + 1e-9);
            } else {
                ++pieces;
                if (s->IsArcType()) ++arcs;
                if (s->IsType(vdSpanType::TempLine1)) ++excluded;
                for (const gePoint2& p : SamplePoints(*s)) EXPECT_NEAR(boundary(p), u, 1e-6);
            }
        }
    }
    EXPECT_GT(pieces, 0);
    EXPECT_GT(arcs, 0);  // about the reflex vertex
    EXPECT_GT(outs, 0);
    EXPECT_GT(backs, 0);
    EXPECT_GT(excluded, 0);
}

// ---- medial paths and tool offsets --------------------------------------------------------

TEST_P(OffsetTest, MedialPathsFollowRegionsNarrowerThanTheTool) {
    // A strip 2 wide under a tool of radius 1.5: the path runs along the middle at
    // the depth of the clearance and out into the corners.
    const Ring strip{{0, 0}, {10, 0}, {10, 2}, {0, 2}};
    auto g = MakeGroup(MakeRing(strip));
    auto out = OffsetEx(*g, -1.5, 0.0, 1, true, false, nullptr, true, false, nullptr, nullptr);
    ASSERT_TRUE(out);
    bool middle = false;
    for (const vdContour* c : Members(*out)) {
        for (const vdSpan* s : Spans(*c)) {
            for (const gePoint3& p : {s->StartPoint3D(), s->EndPoint3D()}) {
                const double r = DistanceToBoundary(p.XY(), strip);
                EXPECT_NEAR(p.z, -r, 1e-9);
                EXPECT_LE(r, 1.0 + 1e-9);
            }
            if (std::fabs(s->StartPoint3D().y - 1) < 1e-9 && std::fabs(s->EndPoint3D().y - 1) < 1e-9 &&
                std::fabs(s->StartPoint3D().x - s->EndPoint3D().x) > 7.9)
                middle = true;
        }
    }
    EXPECT_TRUE(middle);

    // Wider than the tool: the offset, at height 0 once the heights are cleared.
    auto wide = MakeGroup(MakeSquare(0, 0, 10));
    auto ring = OffsetEx(*wide, -1.5, 0.0, 1, true, false, nullptr, false, false, nullptr, nullptr);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->Count(), 1);
    EXPECT_NEAR(ring->GetHead()->Area(), 49.0, 1e-9);
    double zmin = 0, zmax = 0;
    ring->GetZRange(zmin, zmax);
    EXPECT_EQ(zmin, 0.0);
    EXPECT_EQ(zmax, 0.0);
}

// ---- linking to sources --------------------------------------------------------------------

TEST_P(OffsetTest, SingleOffsetsCarryTheirSourcesIdentity) {
    for (double d : {-1.0, 1.0}) {
        SCOPED_TRACE(d);
        std::vector<std::unique_ptr<vdContour>> v;
        v.push_back(MakeSquare(0, 0, 10));
        v.push_back(MakeSquare(20, 0, 10));
        v.push_back(MakeSquare(23, 3, 4));  // a hole in the second
        std::vector<utUuid> ids(3);
        int i = 0;
        for (auto& c : v) {
            CreateUuid(ids[i]);
            c->SetUuid(ids[i]);
            c->SetIndex(10 + i);
            ++i;
        }
        auto g = MakeGroup(std::move(v));
        bool unmatched = true;
        auto out = OffsetEx(*g, d, 0.0, 1, true, true, &unmatched, false, false, nullptr, nullptr);
        ASSERT_TRUE(out);
        EXPECT_FALSE(unmatched);
        ASSERT_EQ(out->Count(), 3);
        for (const vdContour* c : Members(*out)) {
            const geBox2& b = c->BoundingBox2D();
            const int expected = b.MaxX < 15 ? 0 : (b.MaxX - b.MinX > 7 ? 1 : 2);
            EXPECT_TRUE(IsEqualUuid(c->Uuid(), ids[expected])) << b.MinX << " " << b.MaxX;
            EXPECT_EQ(c->Index(), 10 + expected);
        }
        // The sources keep their ids.
        for (const vdContour* c : Members(*g)) EXPECT_EQ(c->Id(), -1);
    }

    // One source: every offset takes it, restarted nearest the source's start.
    auto one = MakeGroup(MakeSquare(0, 0, 10));
    utUuid id;
    CreateUuid(id);
    one->GetHead()->SetUuid(id);
    auto out = OffsetEx(*one, -1.0, 0.0, 1, true, true, nullptr, false, false, nullptr, nullptr);
    ASSERT_TRUE(out);
    EXPECT_TRUE(IsEqualUuid(out->GetHead()->Uuid(), id));
    EXPECT_NEAR(Dist(out->GetHead()->StartPoint2D(), {1, 1}), 0.0, 1e-9);
}

// ---- failure ----------------------------------------------------------------------------------

TEST_P(OffsetTest, CancelWhileJoiningFailsCleanly) {
    auto g = MakeGroup(MakeSquare(0, 0, 10));
    ASSERT_FALSE(Compute(g.get()).failed);
    shell.cancelAfterPumps = 1;
    vdProgress bar("offsets");
    vdVoronoiProgressHook& hook = vdGetVoronoiProgressHook();
    ASSERT_TRUE(hook.report);
    hook.counter = hook.period - 1;  // the next piece handed over reports
    vdOffsetCreator creator(true, 0.05);
    EXPECT_FALSE(creator.CreateToolOffsets(1.0, false, diagram, nullptr));
    EXPECT_TRUE(creator.failed);
    EXPECT_TRUE(vrGetVoronoiEngine().IsAborted());
    EXPECT_FALSE(creator.currentContour);
    EXPECT_FALSE(creator.rejoiner);
}

// ---- clusters and threads -------------------------------------------------------------------

namespace {

// A letter: a ring with rounded corners and a square hole, w wide.
void AddLetter(vdContourGroup& g, double x, double y, double w) {
    g.AddTail(RoundedRect(x, y, x + w, y + w, 0.2 * w, kTol));
    auto hole = MakeSquare(x + 0.35 * w, y + 0.35 * w, 0.3 * w);
    hole->Reverse();
    g.AddTail(std::move(hole));
}

std::vector<std::uint8_t> Archived(vdContourGroup& g) {
    std::vector<std::uint8_t> bytes;
    arArchive ar(bytes);
    g.Serialize(ar);
    return bytes;
}

bool HasBox(const vdContourGroup& g, double x0, double y0, double x1, double y1, double eps) {
    for (const vdContour* c : Members(g)) {
        const geBox2& b = c->BoundingBox2D();
        if (std::fabs(b.MinX - x0) < eps && std::fabs(b.MinY - y0) < eps && std::fabs(b.MaxX - x1) < eps &&
            std::fabs(b.MaxY - y1) < eps)
            return true;
    }
    return false;
}

}  // namespace

TEST_F(OffsetClusterTest, OneAndEightThreadsGiveByteIdenticalResults) {
    vdContourGroup page(true);
    for (int i = 0; i < 24; ++i) AddLetter(page, 6.0 * (i % 6), 7.0 * (i / 6) + 0.37 * (i % 5), 4.0 + 0.1 * (i % 3));
    ASSERT_EQ(CountOffsetClusters(page, -0.3, 0.0, false), 24);
    struct Case {
        double distance, stepover;
    };
    for (const Case& k : {Case{-0.3, 0.0}, Case{0.5, 0.0}, Case{-0.2, 0.25}, Case{1.2, 0.0}}) {
        std::vector<std::uint8_t> bytes[2];
        for (int run = 0; run < 2; ++run) {
            SetOffsetThreadCount(run == 0 ? 1 : 8);
            auto out = Offset(page, k.distance, k.stepover, 0, true);
            ASSERT_TRUE(out) << k.distance;
            bytes[run] = Archived(*out);
        }
        EXPECT_EQ(bytes[0], bytes[1]) << k.distance << " " << k.stepover;
    }
}

TEST_F(OffsetClusterTest, LettersFarApartSplitAndCloseOnesStayTogether) {
    SetOffsetThreadCount(8);
    // Two squares 3 apart: separate at 1, one cluster (and one merged ring) at 2.
    vdContourGroup two(true);
    two.AddTail(MakeSquare(0, 0, 10));
    two.AddTail(MakeSquare(13, 0, 10));
    EXPECT_EQ(CountOffsetClusters(two, 1.0, 0.0, false), 2);
    EXPECT_EQ(CountOffsetClusters(two, 2.0, 0.0, false), 1);
    // Rings at a stepover grow into each other: they are never split.
    EXPECT_EQ(CountOffsetClusters(two, 1.0, 1.0, false), 1);

    auto apart = Offset(two, 1.0, 0.0, 1, true);
    ASSERT_TRUE(apart);
    ASSERT_EQ(apart->Count(), 2);
    // Joined in the group's order.
    EXPECT_TRUE(HasBox(*apart, -1, -1, 11, 11, 1e-9));
    EXPECT_NEAR(apart->GetHead()->BoundingBox2D().MinX, -1.0, 1e-9);
    EXPECT_NEAR(apart->GetTail()->BoundingBox2D().MinX, 12.0, 1e-9);

    auto merged = Offset(two, 2.0, 0.0, 1, true);
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->Count(), 1);
    EXPECT_TRUE(HasBox(*merged, -2, -2, 25, 12, 1e-9));
}

TEST_F(OffsetClusterTest, ALetterInsideAFrameKeepsTheFrameWithItsHoleInwards) {
    SetOffsetThreadCount(8);
    vdContourGroup g(true);
    g.AddTail(MakeSquare(0, 0, 100));
    g.AddTail(MakeSquare(10, 10, 80));  // the frame's hole (the tree orients it)
    AddLetter(g, 40, 40, 20);
    EXPECT_EQ(CountOffsetClusters(g, -2.0, 0.0, false), 2);
    auto out = Offset(g, -2.0, 0.0, 1, true);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->Count(), 4);
    EXPECT_TRUE(HasBox(*out, 2, 2, 98, 98, 1e-9));
    EXPECT_TRUE(HasBox(*out, 8, 8, 92, 92, 1e-9));  // the hole grows: it stayed with its frame
    EXPECT_TRUE(HasBox(*out, 42, 42, 58, 58, 1e-9));
    EXPECT_TRUE(HasBox(*out, 45, 45, 55, 55, 1e-9));
}

// Regions whose boxes meet (a small square in the notch of an L, a nest of four
// squares), every contour drawn the wrong way round: the clusters orient them as
// the whole drawing's nesting does, outer boundaries anticlockwise and holes
// clockwise, and the inward offsets follow.
TEST_F(OffsetClusterTest, RegionsInOneAnothersBoxesAreOrientedByTheirNesting) {
    vdContourGroup g(true);
    g.AddTail(MakeRing({{0, 0}, {0, 30}, {10, 30}, {10, 10}, {30, 10}, {30, 0}}));  // the L, clockwise
    g.AddTail(MakeSquare(15, 15, 10));                                                // in its notch
    for (int k = 0; k < 4; ++k) g.AddTail(MakeSquare(50 + 5 * k, 5 * k, 40 - 10 * k));
    // Outer boundaries clockwise, holes (the nest's second and fourth) anticlockwise.
    for (vdContourGroup::Position pos = g.GetHeadPosition(); pos;) {
        vdContour* c = vdContourGroup::GetNext(pos);
        const double x = c->BoundingBox2D().MinX;
        if (c->IsClockwise() == (x == 55 || x == 65)) c->Reverse();
    }
    EXPECT_EQ(CountOffsetClusters(g, -1.0, 0.0, false), 4);
    std::vector<std::uint8_t> bytes[2];
    for (int run = 0; run < 2; ++run) {
        SetOffsetThreadCount(run == 0 ? 1 : 8);
        auto out = Offset(g, -1.0, 0.0, 1, true);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->Count(), 6);
        // Outer boundaries at the nest's odd depths, holes at its even ones.
        for (const vdContour* c : Members(*out)) {
            const double x = c->BoundingBox2D().MinX;
            const bool hole = std::fabs(x - 54) < 1e-9 || std::fabs(x - 64) < 1e-9;
            EXPECT_EQ(c->IsClockwise(), hole) << x;
        }
        EXPECT_TRUE(HasBox(*out, 1, 1, 29, 29, 1e-9));
        EXPECT_TRUE(HasBox(*out, 16, 16, 24, 24, 1e-9));
        EXPECT_TRUE(HasBox(*out, 54, 4, 86, 36, 1e-9));
        bytes[run] = Archived(*out);
    }
    EXPECT_EQ(bytes[0], bytes[1]);
}

// Holds the offset's other lanes until the calling thread, the one that asks the
// progress bar, has stopped taking work: the Cancel then meets work left for them
// whatever the scheduler does, and they must take none of it.
struct LaneGate {
    static inline std::mutex mutex;
    static inline std::condition_variable opened;
    static inline bool open = false;
    static inline int otherLanes = 0;
    static inline utRecordingShell* shell = nullptr;
    static inline int pumpsWhenLaneZeroStopped = -1;

    static void Reset(utRecordingShell& recorder) {
        std::lock_guard lock(mutex);
        open = false;
        otherLanes = 0;
        shell = &recorder;
        pumpsWhenLaneZeroStopped = -1;
    }
    static void Hook(int lane) {
        std::unique_lock lock(mutex);
        if (lane == 0) {
            pumpsWhenLaneZeroStopped = shell->ProgressBars().back().pumps;
            open = true;
            opened.notify_all();
            return;
        }
        ++otherLanes;
        opened.wait(lock, [] { return open; });
    }
};

TEST_F(OffsetClusterTest, CancelDuringAClusteredOffsetGivesNothingAndNoMessage) {
    SetOffsetThreadCount(8);
    vdContourGroup page(true);
    for (int i = 0; i < 400; ++i) AddLetter(page, 6.0 * (i % 20), 6.0 * (i / 20), 4.0);
    LaneGate::Reset(shell);
    SetOffsetLaneHookForTests(&LaneGate::Hook);
    // The first report goes on; the second, a bar's period of work later, cancels.
    shell.cancelAfterPumps = 2;
    vdProgress bar("offsets");
    vdGetVoronoiProgressHook().counter = vdGetVoronoiProgressHook().period - 1;
    const bool made = Offset(page, -0.3, 0.2, 0, true) != nullptr;
    SetOffsetLaneHookForTests(nullptr);
    EXPECT_FALSE(made);
    EXPECT_EQ(LaneGate::otherLanes, 7);
    EXPECT_EQ(LaneGate::pumpsWhenLaneZeroStopped, 2);  // cancelled while the clusters ran
    ASSERT_FALSE(shell.ProgressBars().empty());
    EXPECT_EQ(shell.ProgressBars().back().pumps, 2);  // and the bar asked no more
    EXPECT_TRUE(shell.Messages().empty());
}

// ---- crossing contours ----------------------------------------------------------------------

// Crossing contours are offset as the simple outlines of their region, however
// the search for crossings is shared out (sets of meeting boxes on the offset
// threads, coarse polygons first): the offset of each drawing is that of its
// rebuilt region, inwards and outwards. The drawings cross through edges,
// through vertices only, along arcs and by a hair, between contours and within
// one, beside contours that keep apart.
TEST_P(OffsetTest, CrossingContoursAreOffsetAsTheirRebuiltRegion) {
    constexpr double kNestTol = 0.001;
    const auto onCircle = [](double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        return gePoint2{30 + 20 * std::cos(a), 30 + 20 * std::sin(a)};
    };
    const auto quarterArcCircle = [&] {
        auto c = std::make_unique<vdContour>(kNestTol);
        const double bulge = std::tan(std::numbers::pi / 8);
        for (int k = 0; k < 4; ++k) c->AppendArc(onCircle(90.0 * k), onCircle(90.0 * (k + 1)), bulge);
        return c;
    };
    // Apart from every crossing drawing: a ring of arcs and an L.
    const auto addBystanders = [](std::vector<std::unique_ptr<vdContour>>& v) {
        v.push_back(tp::testing::MakeCircle(70, 30, 4));
        v.push_back(tp::testing::MakeCircle(70, 30, 2.5, true));
        v.push_back(MakeRing({{64, 40}, {72, 40}, {72, 41}, {65, 41}, {65, 48}, {64, 48}}));
    };
    struct Case {
        const char* name;
        std::function<std::vector<std::unique_ptr<vdContour>>()> make;
    };
    const std::vector<Case> cases = {
        {"a figure eight", [] {
             std::vector<std::unique_ptr<vdContour>> v;
             v.push_back(MakeRing({{20, 20}, {40, 40}, {40, 20}, {20, 40}}));
             return v;
         }},
        {"a contour crossing itself with an arc", [] {
             std::vector<std::unique_ptr<vdContour>> v;
             auto c = std::make_unique<vdContour>(tp::testing::kShapeTol);
             c->AppendPoint(gePoint2{20, 20});
             c->LineTo(gePoint2{40, 40});
             c->LineTo(gePoint2{40, 20});
             c->ArcTo(gePoint2{20, 40}, 0.2);
             c->LineTo(gePoint2{20, 20});
             v.push_back(std::move(c));
             return v;
         }},
        {"two islands overlapping by a millimetre", [] {
             std::vector<std::unique_ptr<vdContour>> v;
             v.push_back(MakeSquare(10, 10, 40));
             v.push_back(MakeRing(tp::testing::MakeRect(15, 20, 26, 30)));
             v.push_back(MakeRing(tp::testing::MakeRect(25, 20, 36, 30)));
             return v;
         }},
        {"an island crossing its outline through two vertices on its edge", [] {
             std::vector<std::unique_ptr<vdContour>> v;
             v.push_back(MakeSquare(10, 10, 40));
             v.push_back(MakeRing({{25, 20}, {30, 10}, {30, 5}, {36, 5}, {36, 10}, {41, 20}}));
             return v;
         }},
        {"an island's arc sagging 0.0005 past its outline", [] {
             std::vector<std::unique_ptr<vdContour>> v;
             v.push_back(MakeSquare(10, 10, 40));
             auto c = std::make_unique<vdContour>(tp::testing::kShapeTol);
             c->AppendArc(gePoint2{40, 10.01}, gePoint2{20, 10.01}, -0.00105);
             c->LineTo(gePoint2{20, 20});
             c->LineTo(gePoint2{40, 20});
             c->LineTo(gePoint2{40, 10.01});
             v.push_back(std::move(c));
             return v;
         }},
        {"an island leaving a circle of arcs through two vertices on it", [&] {
             std::vector<std::unique_ptr<vdContour>> v;
             v.push_back(quarterArcCircle());
             const gePoint2 a = onCircle(250), b = onCircle(290);
             v.push_back(MakeRing({{30, 28}, a, {a.x, 6}, {b.x, 6}, b}));
             return v;
         }},
    };
    const auto measure = [](const vdContourGroup* g, int& rings) {
        rings = g ? g->Count() : -1;
        double area = 0.0;
        if (g)
            for (const vdContour* c : tp::testing::GroupMembers(*g)) area += c->SignedArea();
        return area;
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<vdContour>> contours = c.make();
        addBystanders(contours);
        const auto group = MakeGroup(std::move(contours));
        const std::unique_ptr<vdContourGroup> rebuilt = SimpleRegionWhereCrossing(*group, kNestTol);
        ASSERT_NE(rebuilt, nullptr) << c.name;
        for (const double distance : {-0.5, 0.5}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", at " << distance);
            const std::unique_ptr<vdContourGroup> got = Offset(*group, distance, 0.0, 1, true);
            const std::unique_ptr<vdContourGroup> want = Offset(*rebuilt, distance, 0.0, 1, true);
            ASSERT_NE(want, nullptr);
            int gotRings = 0, wantRings = 0;
            const double gotArea = measure(got.get(), gotRings), wantArea = measure(want.get(), wantRings);
            EXPECT_EQ(gotRings, wantRings);
            EXPECT_NEAR(gotArea, wantArea, 1e-6);
        }
    }
    // The bystanders alone cross nowhere, and are offset as drawn.
    std::vector<std::unique_ptr<vdContour>> apart;
    addBystanders(apart);
    EXPECT_EQ(SimpleRegionWhereCrossing(*MakeGroup(std::move(apart)), kNestTol), nullptr);
}

}  // namespace unity_vdOffsetTest
