#include "vrVoronoiEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace unity_vrVoronoiEngineTest {

namespace {

struct XY {
    double x, y;
};

// Adds a closed polygon (as given: anticlockwise puts its inside on the left).
std::vector<int> AddRing(vrVoronoiEngine& e, const std::vector<XY>& pts) {
    std::vector<int> idx;
    for (const XY& p : pts) idx.push_back(e.AddPoint(p.x, p.y));
    for (std::size_t i = 0; i < idx.size(); ++i) e.AddSegment(idx[i], idx[(i + 1) % idx.size()]);
    return idx;
}

double Clearance(const vrVoronoiEngine& e, int node) {
    const double r = e.Nodes()[node].r;
    return (e.HasSquaredClearances() ? std::sqrt(r) : r) / e.scale_factor;
}

double MaxListedClearance(const vrVoronoiEngine& e) {
    double best = 0.0;
    for (int k : e.EdgeList()) best = std::max({best, Clearance(e, e.Edges()[k].n1), Clearance(e, e.Edges()[k].n2)});
    return best;
}

// The world distance from (x, y) to the nearest live input segment or point.
double BruteClearance(const vrVoronoiEngine& e, double x, double y) {
    double best = HUGE_VAL;
    for (const vrSegment& s : e.Segments()) {
        if (s.dropped) continue;
        const vrPoint& p = e.Points()[s.i1];
        const vrPoint& q = e.Points()[s.i2];
        const double dx = q.x - p.x, dy = q.y - p.y;
        double t = ((x - p.x) * dx + (y - p.y) * dy) / (dx * dx + dy * dy);
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(x - p.x - t * dx, y - p.y - t * dy));
    }
    return best / e.scale_factor;
}

void Compute(vrVoronoiEngine& e) {
    ASSERT_TRUE(e.ComputeVD(true, 1.0, false, 0.0));
    e.RootClearances();
    e.SplitPointEdges();
    e.InitializeEdgeData(false, true, false, 0.0);
}

// Every further-edge link names an edge at the same node, and going
// counterclockwise around a node visits its edges in increasing angle.
void ExpectConsistentRotation(const vrVoronoiEngine& e) {
    const auto& edges = e.Edges();
    const auto& nodes = e.Nodes();
    auto angleAt = [&](int edge, int node) {
        const int other = e.OtherNode(edge, node);
        return std::atan2(nodes[other].y - nodes[node].y, nodes[other].x - nodes[node].x);
    };
    for (int k = 0; k < static_cast<int>(edges.size()); ++k) {
        const vrEdge& ed = edges[k];
        for (int node : {ed.n1, ed.n2}) {
            for (bool ccw : {true, false}) {
                const int f = e.NextEdgeAt(k, node, ccw);
                ASSERT_TRUE(e.InEdgesList(f)) << "edge " << k;
                EXPECT_TRUE(edges[f].n1 == node || edges[f].n2 == node) << "edge " << k;
                EXPECT_EQ(e.NextEdgeAt(f, node, !ccw), k) << "edge " << k;
            }
            // A full counterclockwise turn around the node passes every angle once.
            int turns = 0;
            double last = angleAt(k, node);
            for (int f = e.NextEdgeAt(k, node, true); f != k; f = e.NextEdgeAt(f, node, true)) {
                const double a = angleAt(f, node);
                if (a < last) ++turns;
                last = a;
                ASSERT_LT(turns, 3);
            }
            if (angleAt(k, node) < last) ++turns;
            EXPECT_LE(turns, 1) << "edge " << k << " node " << node;
        }
    }
}

}  // namespace

TEST(VoronoiEngineTest, RectangleGivesItsMedialAxisWithExactClearances) {
    vrVoronoiEngine e;
    const std::vector<int> corners = AddRing(e, {{0, 0}, {10, 0}, {10, 4}, {0, 4}});
    Compute(e);

    EXPECT_DOUBLE_EQ(MaxListedClearance(e), 2.0);
    // The inside: two corner bisectors at each end and the middle line, every
    // node on the input exactly at clearance 0 and on its point.
    std::set<int> cornersMet;
    int middle = 0;
    for (int k : e.EdgeList()) {
        const vrEdge& ed = e.Edges()[k];
        EXPECT_EQ(ed.ltype, vrSEG);
        EXPECT_EQ(ed.rtype, vrSEG);
        for (int n : {ed.n1, ed.n2}) {
            const vrNode& node = e.Nodes()[n];
            if (node.pnt >= 0) {
                EXPECT_EQ(node.r, 0.0);
                cornersMet.insert(node.pnt);
                EXPECT_DOUBLE_EQ(e.WorldX(node.x), e.WorldX(e.Points()[node.pnt].x));
            }
        }
        if (Clearance(e, ed.n1) == 2.0 && Clearance(e, ed.n2) == 2.0) ++middle;
    }
    EXPECT_EQ(e.EdgeList().size(), 5u);
    EXPECT_EQ(middle, 1);
    EXPECT_EQ(cornersMet, std::set<int>(corners.begin(), corners.end()));
    ExpectConsistentRotation(e);
}

TEST(VoronoiEngineTest, NodesOnInputPointsHaveClearanceExactlyZero) {
    // Straight-through vertices too (their point's region is empty).
    vrVoronoiEngine e;
    AddRing(e, {{0, 0}, {5, 0}, {10, 0}, {10, 4}, {3, 4}, {0, 4}});
    Compute(e);
    std::set<int> onInput;
    for (int n = 0; n < static_cast<int>(e.Nodes().size()); ++n) {
        const vrNode& node = e.Nodes()[n];
        if (node.edge < 0 || Clearance(e, n) > 1e-6) continue;
        EXPECT_EQ(node.r, 0.0) << "node " << n;
        ASSERT_GE(node.pnt, 0) << "node " << n;
        EXPECT_EQ(node.x, e.Points()[node.pnt].x);
        EXPECT_EQ(node.y, e.Points()[node.pnt].y);
        onInput.insert(node.pnt);
    }
    EXPECT_EQ(onInput.size(), 6u);
    EXPECT_DOUBLE_EQ(MaxListedClearance(e), 2.0);
}

TEST(VoronoiEngineTest, SidesFollowTheSegmentsDirection) {
    // A clockwise ring has its inside on the right: the left list is the outside.
    vrVoronoiEngine e;
    AddRing(e, {{0, 0}, {0, 4}, {10, 4}, {10, 0}});
    Compute(e);
    EXPECT_GT(MaxListedClearance(e), 2.0);  // outside, reaching out to the frame's influence
    e.InitializeEdgeData(false, false, true, 0.0);
    EXPECT_DOUBLE_EQ(MaxListedClearance(e), 2.0);
    const std::size_t right = e.EdgeList().size();
    e.InitializeEdgeData(false, true, false, 0.0);
    const std::size_t left = e.EdgeList().size();
    e.InitializeEdgeData(true, false, false, 0.0);
    EXPECT_EQ(e.EdgeList().size(), left + right);
    // A clearance limit leaves out edges wholly beyond it.
    e.InitializeEdgeData(false, false, true, 1.0 * e.scale_factor);
    for (int k : e.EdgeList()) EXPECT_LE(std::min(Clearance(e, e.Edges()[k].n1), Clearance(e, e.Edges()[k].n2)), 1.0);
}

TEST(VoronoiEngineTest, ScalingIsAPowerOfTwoAndRoundTripsTheInput) {
    vrVoronoiEngine e;
    EXPECT_EQ(e.AddPoint(1000.25, -20.5), 2);  // indices start after the two frame points
    EXPECT_EQ(e.AddPoint(1301.75, 180.0), 3);
    e.AddSegment(2, 3);
    ASSERT_TRUE(e.ComputeVD(true, 1.0, false, 0.0));
    int exponent = 0;
    EXPECT_EQ(std::frexp(e.scale_factor, &exponent), 0.5);
    const vrPoint& p = e.Points()[2];
    EXPECT_EQ(e.WorldX(p.x), 1000.25);
    EXPECT_EQ(e.WorldY(p.y), -20.5);
    const double extent = std::max(301.5, 200.5) * e.scale_factor;
    EXPECT_GT(extent, vrVoronoiEngine::kEngineExtent / 2);
    EXPECT_LE(extent, vrVoronoiEngine::kEngineExtent);
    // The frame: two points first, two last, around everything.
    const int n = static_cast<int>(e.Points().size());
    EXPECT_TRUE(e.IsFramePoint(0) && e.IsFramePoint(1) && e.IsFramePoint(n - 1) && e.IsFramePoint(n - 2));
    EXPECT_FALSE(e.IsFramePoint(2));
    EXPECT_LT(e.Points()[0].x, p.x);
    EXPECT_GT(e.Points()[n - 2].y, e.Points()[3].y);
}

TEST(VoronoiEngineTest, CrossingTouchingRepeatedAndTinySegmentsAreMadeClean) {
    struct Case {
        const char* name;
        std::vector<XY> a, b;  // two open polylines
        int segmentsAfter;     // live segments after cleaning
    };
    const std::vector<Case> cases = {
        {"cross", {{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, 4},
        {"T touch", {{0, 0}, {10, 0}}, {{5, 0}, {5, 5}}, 3},
        {"repeat reversed", {{0, 0}, {10, 0}}, {{10, 0}, {0, 0}}, 1},
        {"collinear overlap", {{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}, 3},
        {"tiny", {{0, 0}, {10, 0}, {10, 1e-12}}, {{0, 5}, {10, 5}}, 2},
        {"spike back", {{0, 0}, {10, 0}, {4, 0}}, {{0, 5}, {10, 5}}, 3},
        // Closed squares side by side: sharing a side, 1e-9 apart, touching at a corner.
        {"squares sharing a side", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
         {{10, 2}, {20, 2}, {20, 8}, {10, 8}, {10, 2}}, 9},
        {"squares 1e-9 apart", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
         {{10 + 1e-9, 2}, {20, 2}, {20, 8}, {10 + 1e-9, 8}, {10 + 1e-9, 2}}, 9},
        {"squares at a corner", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
         {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vrVoronoiEngine e;
        for (const auto* line : {&c.a, &c.b}) {
            int prev = -1;
            for (const XY& p : *line) {
                const int i = e.AddPoint(p.x, p.y);
                if (prev >= 0) e.AddSegment(prev, i);
                prev = i;
            }
        }
        ASSERT_NO_THROW(Compute(e));
        ASSERT_TRUE(e.IsComputed());
        const int live = static_cast<int>(
            std::count_if(e.Segments().begin(), e.Segments().end(), [](const vrSegment& s) { return !s.dropped; }));
        EXPECT_EQ(live, c.segmentsAfter);
        // The diagram of the cleaned input is right: every node's clearance is its
        // distance to the nearest segment.
        for (int n = 0; n < static_cast<int>(e.Nodes().size()); ++n) {
            const vrNode& node = e.Nodes()[n];
            if (node.edge < 0 || std::fabs(node.x) > 1e9) continue;
            EXPECT_NEAR(Clearance(e, n), BruteClearance(e, node.x, node.y), 1e-9) << "node " << n;
        }
        ExpectConsistentRotation(e);
    }
}

TEST(VoronoiEngineTest, ArcsBecomeChordsThatRememberTheirArc) {
    // A disc of radius 5: two half arcs, anticlockwise.
    vrVoronoiEngine e;
    const int a = e.AddPoint(5, 0);
    const int b = e.AddPoint(-5, 0);
    EXPECT_EQ(e.AddArc(a, b, 0, 0, +1), 0);
    EXPECT_EQ(e.AddArc(b, a, 0, 0, +1), 1);
    EXPECT_EQ(e.AddArc(99, b, 0, 0, 1), -1);
    ASSERT_TRUE(e.ComputeVD(true, 1.0, false, 0.01));
    e.RootClearances();
    e.InitializeEdgeData(false, true, false, 0.0);

    ASSERT_EQ(e.Arcs().size(), 2u);
    EXPECT_NEAR(e.Arcs()[0].r / e.scale_factor, 5.0, 1e-9);
    for (int k = 0; k < 2; ++k) {
        const vrArc& arc = e.Arcs()[k];
        ASSERT_GE(arc.lastSegment, arc.firstSegment);
        for (int s = arc.firstSegment; s <= arc.lastSegment; ++s) {
            EXPECT_EQ(e.Segments()[s].arc, k);
            // Every chord point lies on the circle; the chords stay within 0.01 of it.
            const vrPoint& p = e.Points()[e.Segments()[s].i2];
            EXPECT_NEAR(std::hypot(e.WorldX(p.x) - e.WorldX(arc.cx), e.WorldY(p.y) - e.WorldY(arc.cy)),
                        arc.r / e.scale_factor, 1e-6);
            const vrPoint& q = e.Points()[e.Segments()[s].i1];
            const double chord = std::hypot(p.x - q.x, p.y - q.y) / e.scale_factor;
            const double sag = arc.r / e.scale_factor - std::sqrt(std::pow(arc.r / e.scale_factor, 2) - chord * chord / 4);
            EXPECT_LE(sag, 0.01 + 1e-9);
        }
    }
    // No edge separates two pieces of one arc: the disc's inside has no spokes
    // from its chord points, only what meets the centre.
    for (const vrEdge& ed : e.Edges()) {
        const int la = ed.ltype == vrSEG ? e.Segments()[ed.lft].arc : e.Points()[ed.lft].arc;
        const int ra = ed.rtype == vrSEG ? e.Segments()[ed.rgt].arc : e.Points()[ed.rgt].arc;
        EXPECT_FALSE(la >= 0 && la == ra);
    }
    EXPECT_NEAR(MaxListedClearance(e), 5.0, 0.011);
    ExpectConsistentRotation(e);

    // A clockwise arc is kept anticlockwise with its ends swapped.
    vrVoronoiEngine f;
    const int c = f.AddPoint(20, 0);
    const int d = f.AddPoint(30, 0);
    EXPECT_EQ(f.AddArc(c, d, 25, 0, -1), 0);
    ASSERT_TRUE(f.ComputeVD(true, 1.0, false, 0.0));
    EXPECT_EQ(f.Arcs()[0].i1, d);
    EXPECT_EQ(f.Arcs()[0].i2, c);
    // Its chords are laid out anticlockwise from d over the top (y > 0) to c,
    // each pointing the way the contour runs: clockwise, from c towards d.
    EXPECT_TRUE(f.Arcs()[0].clockwise);
    const vrSegment& first = f.Segments()[f.Arcs()[0].firstSegment];
    EXPECT_EQ(first.i2, d);
    EXPECT_GT(f.WorldY(f.Points()[first.i1].y), 0.0);
    const vrSegment& last = f.Segments()[f.Arcs()[0].lastSegment];
    EXPECT_EQ(last.i1, c);
}

TEST(VoronoiEngineTest, ArcNeedingTooManyChordsFailsTheComputation) {
    // A half circle of radius 10 at a tolerance of 1e-15 would take some 1e8
    // chords; one of radius 1e19 (a near-flat bulge from a damaged file) at 0.025
    // some 1e10, where a rounded 1 - tol / r once gave no step at all.
    struct Case {
        double radius, tol;
    };
    for (const Case& k : {Case{10.0, 1e-15}, Case{1e19, 0.025}}) {
        SCOPED_TRACE(k.radius);
        vrVoronoiEngine e;
        const int a = e.AddPoint(k.radius, 0);
        const int b = e.AddPoint(-k.radius, 0);
        e.AddSegment(b, a);
        ASSERT_EQ(e.AddArc(a, b, 0, 0, +1, {}, k.tol), 0);
        std::string reason;
        try {
            e.ComputeVD(true, 1.0, false, 0.0);
        } catch (const vrVoronoiError& error) {
            reason = error.what();
        }
        EXPECT_NE(reason.find("chords"), std::string::npos) << reason;
        EXPECT_FALSE(e.IsComputed());
        EXPECT_TRUE(e.Segments().empty());
    }
}

TEST(VoronoiEngineTest, PointEdgesAreSplitWhereTheirClearanceTurns) {
    // Two lone points: their bisector is split at the midpoint.
    {
        vrVoronoiEngine e;
        e.AddPoint(0, 0);
        e.AddPoint(4, 0);
        ASSERT_TRUE(e.ComputeVD(true, 1.0, false, 0.0));
        EXPECT_TRUE(e.HasSquaredClearances());
        e.SplitPointEdges();
        EXPECT_FALSE(e.HasSquaredClearances());
        EXPECT_TRUE(e.PointEdgesSplit());
        bool found = false;
        for (const vrNode& n : e.Nodes()) {
            if (std::fabs(e.WorldX(n.x) - 2.0) < 1e-9 && std::fabs(e.WorldY(n.y)) < 1e-9) {
                found = true;
                EXPECT_DOUBLE_EQ(n.r / e.scale_factor, 2.0);
            }
        }
        EXPECT_TRUE(found);
        ExpectConsistentRotation(e);
    }
    // A point over a segment: the parabola is split at its vertex, so the
    // clearance runs one way along every edge.
    {
        vrVoronoiEngine e;
        const int a = e.AddPoint(-10, 0);
        const int b = e.AddPoint(10, 0);
        e.AddSegment(a, b);
        e.AddPoint(1, 4);
        ASSERT_TRUE(e.ComputeVD(true, 1.0, false, 0.0));
        e.SplitPointEdges();
        bool vertex = false;
        for (const vrNode& n : e.Nodes()) {
            if (std::fabs(e.WorldX(n.x) - 1.0) < 1e-9 && std::fabs(e.WorldY(n.y) - 2.0) < 1e-9) {
                vertex = true;
                EXPECT_DOUBLE_EQ(n.r / e.scale_factor, 2.0);
            }
        }
        EXPECT_TRUE(vertex);
        ExpectConsistentRotation(e);
        // Points at a clearance lie on the edge's curve: as far from both sites.
        for (int k = 0; k < static_cast<int>(e.Edges().size()); ++k) {
            const vrEdge& ed = e.Edges()[k];
            if (e.IsFrameEdge(k) || !((ed.ltype == vrPNT) != (ed.rtype == vrPNT))) continue;
            const double r1 = e.Nodes()[ed.n1].r, r2 = e.Nodes()[ed.n2].r;
            if (std::fabs(r1 - r2) < 1.0 || std::max(r1, r2) > 20 * e.scale_factor) continue;
            double x, y;
            const double r = 0.5 * (r1 + r2);
            e.PointAtClearance(k, r, true, x, y);
            const vrPoint& p = e.Points()[ed.ltype == vrPNT ? ed.lft : ed.rgt];
            const vrSegment& s = e.Segments()[ed.ltype == vrSEG ? ed.lft : ed.rgt];
            EXPECT_NEAR(std::hypot(x - p.x, y - p.y), r, 1e-6 * r);
            EXPECT_NEAR(std::fabs(s.a * x + s.b * y + s.c), r, 1e-6 * r);
        }
    }
}

// The builder sees a run of collinear segments as one segment; its pieces and
// inner points come back as it gives them for such points. A 10 x 4 rectangle
// whose bottom runs through (3, 0) and (7, 0), anticlockwise, and a lone point at
// (3.5, 2.5) inside: the perpendicular at x = 3 leaves the bottom's cell on the
// point's parabola, where |(3, t) - (3.5, 2.5)| = t, at t = 1.3; the one at
// x = 7 on the middle line between the bottom and the top, at t = 2.
TEST(VoronoiEngineTest, CollinearRunsKeepTheirPiecesAndPoints) {
    vrVoronoiEngine e;
    const std::vector<int> ring = AddRing(e, {{0, 0}, {3, 0}, {7, 0}, {10, 0}, {10, 4}, {0, 4}});
    e.AddPoint(3.5, 2.5);
    ASSERT_TRUE(e.ComputeVD(true, 1.0, false, 0.0));
    e.RootClearances();
    ExpectConsistentRotation(e);
    // The pieces keep their ends, and each piece's edges lie over it.
    const double pieceEnds[4] = {0, 3, 7, 10};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const vrSegment& s = e.Segments()[k];
        EXPECT_FALSE(s.dropped);
        EXPECT_EQ(s.i1, ring[k]);
        EXPECT_EQ(s.i2, ring[k + 1]);
        ASSERT_TRUE(e.InEdgesList(s.edge));
        const vrEdge& first = e.Edges()[s.edge];
        EXPECT_TRUE((first.ltype == vrSEG && first.lft == k) || (first.rtype == vrSEG && first.rgt == k));
        for (const vrEdge& ed : e.Edges()) {
            if (!((ed.ltype == vrSEG && ed.lft == k) || (ed.rtype == vrSEG && ed.rgt == k))) continue;
            for (int n : {ed.n1, ed.n2}) {
                EXPECT_GE(e.WorldX(e.Nodes()[n].x), pieceEnds[k] - 1e-9);
                EXPECT_LE(e.WorldX(e.Nodes()[n].x), pieceEnds[k + 1] + 1e-9);
            }
        }
    }
    // Each inner point: a node on it, and up and down its perpendicular two
    // edges, piece before | point and point | piece after, to where it leaves
    // the bottom's cell.
    const double exitInside[2] = {1.3, 2.0};
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        const int point = ring[j + 1];
        ASSERT_TRUE(e.InEdgesList(e.Points()[point].edge));
        int onPoint = -1;
        for (int n = 0; n < static_cast<int>(e.Nodes().size()); ++n) onPoint = e.Nodes()[n].pnt == point ? n : onPoint;
        ASSERT_GE(onPoint, 0);
        EXPECT_EQ(e.Nodes()[onPoint].r, 0.0);
        std::multiset<std::pair<int, int>> sites;  // (piece, side of the run: 1 inside)
        for (const vrEdge& ed : e.Edges()) {
            if (ed.n1 != onPoint && ed.n2 != onPoint) continue;
            const bool before = ed.ltype == vrSEG && ed.rtype == vrPNT;
            ASSERT_TRUE(before || (ed.ltype == vrPNT && ed.rtype == vrSEG));
            EXPECT_EQ(before ? ed.rgt : ed.lft, point);
            const vrNode& far = e.Nodes()[ed.n1 == onPoint ? ed.n2 : ed.n1];
            EXPECT_NEAR(e.WorldX(far.x), pieceEnds[j + 1], 1e-9);
            EXPECT_NEAR(std::fabs(e.WorldY(far.y)), far.r / e.scale_factor, 1e-9);
            if (e.WorldY(far.y) > 0.0) {
                EXPECT_NEAR(e.WorldY(far.y), exitInside[j], 1e-9);
            }
            sites.insert({before ? ed.lft : ed.rgt, e.WorldY(far.y) > 0.0});
        }
        EXPECT_EQ(sites, (std::multiset<std::pair<int, int>>{{j, 0}, {j, 1}, {j + 1, 0}, {j + 1, 1}}));
    }
}

TEST(VoronoiEngineTest, BadInputFailsThroughTheHook) {
    vrVoronoiEngine e;
    std::string seen;
    e.SetFatalErrorHook([](void* ctx, const char* msg) { *static_cast<std::string*>(ctx) = msg; }, &seen);
    const int a = e.AddPoint(0, 0);
    const int b = e.AddPoint(std::nan(""), 1);
    e.AddSegment(a, b);
    EXPECT_THROW(e.ComputeVD(true, 1.0, false, 0.0), vrVoronoiError);
    EXPECT_FALSE(e.IsComputed());
    EXPECT_NE(seen.find("finite"), std::string::npos);
    EXPECT_TRUE(e.Nodes().empty());
}

namespace {

// A builder that asks for restarts before letting Boost build the diagram.
class RestartingBackend : public vrVoronoiBackend {
public:
    explicit RestartingBackend(int restarts) : restarts_(restarts) {}
    Result Build(vrVoronoiEngine& engine, vrVoronoiTables& t) override {
        ++builds;
        if (restarts_-- > 0) {
            engine.RequestRestart();
            return Result::Restart;
        }
        return boost_->Build(engine, t);
    }
    int builds = 0;

private:
    int restarts_;
    std::unique_ptr<vrVoronoiBackend> boost_ = vrCreateBoostBackend();
};

struct HookLog {
    std::vector<int> restartCounts;
    std::string fatal;
    int ticks = 0;
    int stopAfter = -1;
    vrVoronoiEngine* engine = nullptr;
};

void InstallLogHooks(vrVoronoiEngine& e, HookLog& log) {
    log.engine = &e;
    e.SetRestartHook([](void* ctx) {
        auto& l = *static_cast<HookLog*>(ctx);
        l.restartCounts.push_back(l.engine->RestartCount());
    }, &log);
    e.SetFatalErrorHook([](void* ctx, const char* msg) { static_cast<HookLog*>(ctx)->fatal = msg; }, &log);
    e.SetProgressCallback([](void* ctx) {
        auto& l = *static_cast<HookLog*>(ctx);
        ++l.ticks;
        return l.stopAfter < 0 || l.ticks <= l.stopAfter;
    }, &log);
}

}  // namespace

TEST(VoronoiEngineTest, RestartsRepeatTheComputationUpToTheLimit) {
    {
        vrVoronoiEngine e;
        AddRing(e, {{0, 0}, {10, 0}, {10, 4}, {0, 4}});
        auto backend = std::make_unique<RestartingBackend>(3);
        RestartingBackend* raw = backend.get();
        e.SetBackend(std::move(backend));
        HookLog log;
        InstallLogHooks(e, log);
        ASSERT_TRUE(e.ComputeVD(true, 1.0, false, 0.0));
        EXPECT_EQ(raw->builds, 4);
        EXPECT_EQ(log.restartCounts, (std::vector<int>{1, 2, 3}));
        EXPECT_TRUE(log.fatal.empty());
        e.InitializeEdgeData(false, true, false, 0.0);
        EXPECT_DOUBLE_EQ(MaxListedClearance(e), 2.0);
    }
    {
        vrVoronoiEngine e;
        AddRing(e, {{0, 0}, {10, 0}, {10, 4}, {0, 4}});
        e.SetBackend(std::make_unique<RestartingBackend>(1000));
        HookLog log;
        InstallLogHooks(e, log);
        EXPECT_THROW(e.ComputeVD(true, 1.0, false, 0.0), vrVoronoiError);
        EXPECT_EQ(static_cast<int>(log.restartCounts.size()), vrVoronoiEngine::kMaxRestarts);
        EXPECT_NE(log.fatal.find("restarts"), std::string::npos);
        EXPECT_FALSE(e.IsComputed());
    }
}

// A recycled engine (the joint fit keeps spare ones per thread) starts over as a
// new one: nothing of the last owner's input, options, hooks or backend stays.
TEST(VoronoiEngineTest, RecycleStartsOverButTheEngineComputesAgain) {
    vrVoronoiEngine e;
    AddRing(e, {{0, 0}, {40, 0}, {40, 30}, {20, 50}, {0, 30}});
    e.SetBackend(std::make_unique<RestartingBackend>(1000000));  // never done
    HookLog log;
    InstallLogHooks(e, log);
    e.SetTolerance(1e-3);
    e.SetQuiet(false);
    EXPECT_THROW(e.ComputeVD(true, 1.0, false, 0.0), vrVoronoiError);
    log.restartCounts.clear();
    log.fatal.clear();
    log.ticks = 0;

    e.Recycle();
    EXPECT_EQ(e.InputPointCount(), 2);
    EXPECT_FALSE(e.IsComputed());
    EXPECT_EQ(e.RestartCount(), 0);
    EXPECT_DOUBLE_EQ(e.Tolerance(), 1e-11);
    EXPECT_TRUE(e.IsQuiet());
    AddRing(e, {{0, 0}, {10, 0}, {10, 4}, {0, 4}});
    ASSERT_TRUE(e.ComputeVD(true, 1.0, false, 0.0));
    EXPECT_TRUE(log.restartCounts.empty());
    EXPECT_TRUE(log.fatal.empty());
    EXPECT_EQ(log.ticks, 0);
    e.InitializeEdgeData(false, true, false, 0.0);
    EXPECT_DOUBLE_EQ(MaxListedClearance(e), 2.0);
}

TEST(VoronoiEngineTest, ProgressAnsweringStopAbandonsTheComputation) {
    vrVoronoiEngine e;
    AddRing(e, {{0, 0}, {10, 0}, {10, 4}, {0, 4}});
    HookLog log;
    InstallLogHooks(e, log);
    ASSERT_TRUE(e.ComputeVD(true, 1.0, false, 0.0));
    const int unitsOfWork = log.ticks;
    EXPECT_GT(unitsOfWork, 4);  // at least one per site

    log.ticks = 0;
    log.stopAfter = 2;
    EXPECT_THROW(e.ComputeVD(true, 1.0, false, 0.0), vrVoronoiError);
    EXPECT_TRUE(e.IsAborted());
    EXPECT_EQ(e.RestartCount(), vrVoronoiEngine::kAbortRestartCount);
    EXPECT_TRUE(log.restartCounts.empty());  // a cancel is no restart
    EXPECT_FALSE(e.IsComputed());

    // Once aborted, the engine stays aborted until the flag is cleared.
    log.stopAfter = -1;
    EXPECT_THROW(e.ComputeVD(true, 1.0, false, 0.0), vrVoronoiError);
    e.SetAborted(false);
    e.SetRestartCount(0);
    EXPECT_TRUE(e.ComputeVD(true, 1.0, false, 0.0));
}

TEST(VoronoiEngineTest, TheProcessWideEngineCanBeResetForTests) {
    vrVoronoiEngine& e = vrGetVoronoiEngine();
    e.AddPoint(1, 1);
    e.SetTolerance(1e-6);
    vrResetVoronoiEngineForTests();
    EXPECT_EQ(vrGetVoronoiEngine().InputPointCount(), 2);
    EXPECT_EQ(vrGetVoronoiEngine().Tolerance(), 1e-11);
    EXPECT_EQ(vrGetVoronoiEngine().LargeValue(), std::sqrt(DBL_MAX) / 100.0);
}

}  // namespace unity_vrVoronoiEngineTest
