/*
 * Tests the vw adapter in two parts. The free functions are tried on small shapes with known
 * answers: arcs turned into chords, and the point of a segment at a given distance from a centre.
 * The fixture tests feed a unit square to a vrVoronoiEngine, compute its diagram, and read it back
 * through VEdge, VNode and VSite, which take the engine and an index. The loops over the diagram
 * skip unsuitable edges, so they count what they did check and fail when the count is too low.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "vroniwrapper/vwAdapter.h"
#include "vwTestGeometry.h"

namespace unity_vwAdapterTest {

namespace {

using apx::Vec2;
using apx::vw::BandPiece;
using apx::vw::VEdge;
using apx::vw::VNode;
using apx::vw::VoronoiCheckError;
using apx::vw::VSite;

constexpr double kPi = std::numbers::pi;

// Degrees run counter-clockwise from the positive x axis. The result carries rounding: at 90
// degrees on the unit circle x is about 6e-17, not 0, so the arc test compares with the computed
// ends and not with literals.
Vec2 Polar(Vec2 c, double r, double deg) {
    return {c.x + r * std::cos(deg * kPi / 180.0), c.y + r * std::sin(deg * kPi / 180.0)};
}

using apx::testing::PointSegmentDistance;

// Arc pieces become chord polylines: the count of segments for the cases that must
// collapse to one, the two-segment outside case, and for longer pieces a polygon
// within t of the arc, on the asked side of it.
TEST(VoronoiAdapter, ArcPiecesBecomeChordsOnTheAskedSideWithinTheDeviation) {
    const Vec2 c{0.0, 0.0};
    struct Case {
        const char* name;
        double a0, a1;  // degrees on the unit circle
        bool ccw;
        double t;
        bool outside;
        int segments;  // -1: many, checked by geometry only
    };
    // The angles fix only the ends; ccw decides the way round. From 0 to 170 clockwise sweeps 190
    // degrees, 300 to 210 counter-clockwise sweeps 270, and 300 to 30 counter-clockwise passes
    // zero and sweeps 90.
    const Case cases[] = {
        {"coincident ends", 10.0, 10.0 + 1e-11, true, 0.01, true, 1},
        {"clockwise over pi", 0.0, 170.0, false, 0.01, true, 1},
        {"inside with t above r", 0.0, 90.0, true, 1.5, false, 1},
        {"v not above 1", 0.0, 10.0, true, 0.1, true, 1},
        {"1 < v <= 2 outside", 0.0, 90.0, true, 0.1, true, 2},
        {"1 < v <= 2 inside", 0.0, 90.0, true, 0.1, false, 1},
        {"clockwise under pi, outside", 170.0, 0.0, false, 0.001, true, -1},
        {"counter-clockwise 270 degrees, inside", 300.0, 210.0, true, 0.001, false, -1},
        {"counter-clockwise across zero, outside", 300.0, 30.0, true, 0.0005, true, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BandPiece p;
        p.kind = 1;
        p.start = Polar(c, 1.0, k.a0);
        p.end = Polar(c, 1.0, k.a1);
        p.centre = c;
        p.ccw = k.ccw;
        const std::vector<Vec2> pts = apx::vw::ArcPieceChordPoints(p, k.t, k.outside);
        // Fatal, because front() and back() on an empty vector are undefined.
        ASSERT_GE(pts.size(), 2u);
        EXPECT_EQ(pts.front(), p.start);
        EXPECT_EQ(pts.back(), p.end);
        if (k.segments > 0) {
            EXPECT_EQ(static_cast<int>(pts.size()) - 1, k.segments);
            continue;
        }
        EXPECT_GT(pts.size(), 10u);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const Vec2 a = pts[i], b = pts[i + 1];
            // Along a chord the distance from the centre is greatest at an end, but the least can
            // fall between the ends, hence the segment distance. Length(a) serves as the distance
            // from c only because c is the origin.
            const double dmin = PointSegmentDistance(c, a, b);
            const double dmax = std::max(apx::Length(a), apx::Length(b));
            if (k.outside) {
                // The radius is 1, so with t = 0.001 an outside polygon must stay between radii 1
                // and 1.004, and an inside one between 0.996 and 1; 1e-12 absorbs rounding.
                EXPECT_GE(dmin, 1.0 - 1e-12) << i;
                EXPECT_LE(dmax, 1.0 + 4 * k.t + 1e-12) << i;
            } else {
                EXPECT_GE(dmin, 1.0 - 4 * k.t - 1e-12) << i;
                EXPECT_LE(dmax, 1.0 + 1e-12) << i;
            }
            // The polygon advances along the arc in the piece's direction.
            EXPECT_EQ(apx::Cross(a - c, b - c) > 0.0, k.ccw) << i;
        }
    }
}

// The tangent at (1, 0) is x = 1 and the one at (0, 1) is y = 1, so they meet at (1, 1). The
// centre is left at its default, and the expected corner holds for a circle around the origin.
TEST(VoronoiAdapter, TwoOutsideChordsMeetAtTheTangentsCorner) {
    BandPiece p;
    p.kind = 1;
    p.start = {1.0, 0.0};
    p.end = {0.0, 1.0};
    p.ccw = true;
    const std::vector<Vec2> pts = apx::vw::ArcPieceChordPoints(p, 0.1, true);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_NEAR(pts[1].x, 1.0, 1e-12);
    EXPECT_NEAR(pts[1].y, 1.0, 1e-12);
}

TEST(VoronoiAdapter, PointOfASegmentAtADistance) {
    struct Case {
        Vec2 p, q, c;
        double r;
        Vec2 expected;
    };
    // Radius 2 cuts the line y = 1 at x = -sqrt(3) and sqrt(3). When the centre lies on the line,
    // the "first from P" rule gives way: in the third case -0.5 comes first, yet 0.5 is expected.
    // In both such cases the answer lies toward the end farther from the centre.
    const Case cases[] = {
        {{-2.0, 1.0}, {2.0, 1.0}, {0.0, 0.0}, 2.0, {-std::sqrt(3.0), 1.0}},   // first crossing from P
        {{0.0, 1.0}, {2.0, 1.0}, {0.0, 0.0}, 2.0, {std::sqrt(3.0), 1.0}},     // the first lies before P
        {{-1.0, 0.0}, {3.0, 0.0}, {0.0, 0.0}, 0.5, {0.5, 0.0}},              // on the line: toward Q
        {{-3.0, 0.0}, {1.0, 0.0}, {0.0, 0.0}, 0.5, {-0.5, 0.0}},             // on the line: toward P
    };
    for (const Case& k : cases) {
        const Vec2 x = apx::vw::PointOfSegmentAtDistance(k.p, k.q, k.c, k.r);
        EXPECT_NEAR(x.x, k.expected.x, 1e-12);
        EXPECT_NEAR(x.y, k.expected.y, 1e-12);
    }
}

// GoogleTest builds a new fixture object for each test, so no test sees another's engine state.
class VoronoiAdapterDiagram : public ::testing::Test {
protected:
    void SetUp() override {
        engine.Reset();
        // A square with a vertex that rounds onto its predecessor.
        square = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1e-13}, {1.0, 1.0}, {0.0, 1.0}};
        const apx::vw::EngineGrid grid({0.0, 0.0}, {1.0, 1.0});
        segments = apx::vw::FeedPolyline(engine, square, true, 7, grid);
        // A fatal failure in SetUp keeps the test body from running on a diagram that was not
        // computed.
        ASSERT_TRUE(engine.ComputeVD(true, 1.0, false, 0.0));
        engine.RootClearances();
        engine.SplitPointEdges();
    }
    vrVoronoiEngine engine;
    std::vector<Vec2> square;
    int segments = 0;
};

TEST_F(VoronoiAdapterDiagram, FeedsTheCurveAndReadsItsSitesInWorldUnits) {
    // Five points closed into a ring would make five sides; the one of length 1e-13 must vanish.
    EXPECT_EQ(segments, 4);
    int checked = 0;
    for (int e = 0; e < static_cast<int>(engine.Edges().size()); ++e) {
        const VEdge edge(engine, e);
        // Only edges with a site on both sides can be asked for Left() and Right() below.
        if (edge.Deleted() || engine.IsFrameEdge(e) || edge.LeftIndex() < 0 || edge.RightIndex() < 0) continue;
        for (const VSite s : {edge.Left(), edge.Right()}) {
            EXPECT_EQ(s.getCurveID(), 7);
            EXPECT_FALSE(s.Side());
            if (s.Kind() == vrSEG) {
                EXPECT_EQ(s.Position(), (Vec2{0.0, 0.0}));
                const Vec2 a = s.start().Position(), b = s.end().Position();
                EXPECT_NEAR(apx::Dist(a, b), 1.0, 1e-8);
            } else {
                const Vec2 p = s.Position();
                // True only when the coordinate is 0 or 1, so the point must be a corner of the
                // square.
                EXPECT_NEAR(std::fabs(p.x - 0.5), 0.5, 1e-8);
                EXPECT_NEAR(std::fabs(p.y - 0.5), 0.5, 1e-8);
            }
        }
        // Nodes inside the square: clearance is the distance to the nearest side.
        for (const VNode n : {edge.n1(), edge.n2()}) {
            const Vec2 p = n.Position();
            if (p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1) continue;
            // At the middle (0.5, 0.5) this is 0.5, and at a corner 0. The formula holds only
            // inside the square, which is why outside nodes are skipped above.
            EXPECT_NEAR(n.Clearance(), std::min({p.x, p.y, 1 - p.x, 1 - p.y}), 1e-8);
            ++checked;
        }
    }
    EXPECT_GT(checked, 4);
}

// The first direction is counter-clockwise: the successor of an edge around a node
// is the next one by increasing angle.
TEST_F(VoronoiAdapterDiagram, FirstDirectionTurnsCounterClockwise) {
    int checked = 0;
    for (int e = 0; e < static_cast<int>(engine.Edges().size()); ++e) {
        const VEdge edge(engine, e);
        if (edge.Deleted()) continue;
        const VNode n = edge.n1();
        const VEdge f = edge.Next(n, apx::vw::kFirstDirection);
        const VEdge g = edge.Next(n, apx::vw::kSecondDirection);
        if (f.Index() == e || f.Index() == g.Index()) continue;  // fewer than three edges
        const Vec2 p = n.Position();
        const auto dir = [&](const VEdge& x) { return x.OtherNode(n).Position() - p; };
        // The direction of a nearly zero-length edge is mostly rounding, so its angle would prove
        // nothing.
        if (apx::Length(dir(edge)) < 1e-6 || apx::Length(dir(f)) < 1e-6 || apx::Length(dir(g)) < 1e-6) continue;
        // f lies counter-clockwise of the edge within less than a full turn, before g.
        const auto angleFrom = [&](Vec2 v) {
            // atan2 gives an angle from -pi to pi, shifted here to lie above 0 and up to 2 pi. An
            // edge a quarter turn clockwise gives -pi/2 and becomes 3 pi/2, so it sorts after one
            // a quarter turn counter-clockwise.
            double a = std::atan2(apx::Cross(dir(edge), v), apx::Dot(dir(edge), v));
            return a <= 0 ? a + 2 * kPi : a;
        };
        EXPECT_LT(angleFrom(dir(f)), angleFrom(dir(g))) << e;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(VoronoiAdapterDiagram, BadIndicesAndForeignNodesAreRefused) {
    // Returns the message of the failed check, so each case pins which check fired and not merely
    // that one did. Other exception types pass through and fail the test.
    const auto text = [](auto&& f) {
        try {
            f();
        } catch (const VoronoiCheckError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const int nodes = static_cast<int>(engine.Nodes().size());
    // The count itself is the first index past the end.
    EXPECT_EQ(text([&] { (void)VNode(engine, nodes).Position(); }), "InNodesList(m_node)");
    EXPECT_EQ(text([&] { (void)VEdge(engine, -1).n1(); }), "InEdgesList(m_edge)");
    EXPECT_EQ(text([&] { (void)VSite(engine, 100000, vrPNT).Position(); }), "InPntsList(m_idx)");
    EXPECT_EQ(text([&] { (void)VSite(engine, -1, vrSEG).start(); }), "InSegsList(m_idx)");
    // Even index 0 is out of range, since the square feeds no arcs.
    EXPECT_EQ(text([&] { (void)VSite(engine, 0, vrARC).end(); }), "InArcsList(m_idx)");
    // An unknown kind does not throw: start() answers with index -1.
    EXPECT_EQ(VSite(engine, 3, 17).start().Index(), -1);
    // A node that is not an end of the edge.
    int e = 0;
    while (engine.Edges()[e].del) ++e;
    const VEdge edge(engine, e);
    // An edge has two ends, so this stops at 2 at the latest.
    int foreign = 0;
    while (foreign == edge.n1().getIdx() || foreign == edge.n2().getIdx()) ++foreign;
    const std::string endText = "(edges[m_edge].n1 == n.m_node) || (edges[m_edge].n2 == n.m_node)";
    EXPECT_EQ(text([&] { (void)edge.OtherNode(VNode(engine, foreign)); }), endText);
    EXPECT_EQ(text([&] { (void)edge.Next(VNode(engine, foreign), true); }), endText);
    // This node is no end of the edge either, so the message shows that the range check comes
    // first.
    EXPECT_EQ(text([&] { (void)edge.Next(VNode(engine, nodes + 5), true); }), "InNodesList(n.getIdx())");
}

}  // namespace

}  // namespace unity_vwAdapterTest
