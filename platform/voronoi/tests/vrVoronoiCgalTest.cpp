// The engine's diagram against CGAL's segment Delaunay graph, an independent
// computation of the same Voronoi diagram, on random polygons with holes.
#include "vrVoronoiEngine.h"
#include "vrTestPolygons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#if __has_include(<CGAL/Segment_Delaunay_graph_2.h>)
#define TP_HAVE_CGAL 1
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Segment_Delaunay_graph_2.h>
#include <CGAL/Segment_Delaunay_graph_filtered_traits_2.h>
#endif

namespace unity_vrVoronoiCgalTest {

namespace {

using namespace vrtest;

struct Vertex {
    double x, y, r;
};

// Vertices closer than this (world units) are one: a vertex of more than three
// sites comes out of either construction as several.
constexpr double kSamePlace = 1e-9;

bool Near(const std::vector<Vertex>& list, double x, double y) {
    return std::any_of(list.begin(), list.end(), [&](const Vertex& w) { return std::hypot(w.x - x, w.y - y) < kSamePlace; });
}

// Nodes of the material side with a positive clearance, in world units, one per
// place.
std::vector<Vertex> EngineVertices(std::vector<Ring>& rings) {
    vrVoronoiEngine e;
    EXPECT_TRUE(ComputeRings(e, rings));
    e.RootClearances();
    e.InitializeEdgeData(false, true, false, 0.0);
    std::vector<char> seen(e.Nodes().size(), 0);
    std::vector<Vertex> out;
    for (int k : e.EdgeList()) {
        for (int n : {e.Edges()[k].n1, e.Edges()[k].n2}) {
            if (seen[n]++) continue;
            const vrNode& node = e.Nodes()[n];
            if (node.r == 0.0) continue;
            const double x = e.WorldX(node.x), y = e.WorldY(node.y);
            if (!Near(out, x, y)) out.push_back({x, y, node.r / e.scale_factor});
        }
    }
    return out;
}

// Every vertex of `a` has one in `b` at the same place with the same clearance.
void ExpectCovered(const std::vector<Vertex>& a, const std::vector<Vertex>& b, const char* what) {
    for (const Vertex& v : a) {
        const auto it = std::find_if(b.begin(), b.end(), [&](const Vertex& w) {
            return std::hypot(v.x - w.x, v.y - w.y) < 1e-6 && std::fabs(v.r - w.r) < 1e-6;
        });
        EXPECT_NE(it, b.end()) << what << " (" << v.x << ", " << v.y << ") r " << v.r;
    }
}

}  // namespace

TEST(VoronoiEngineOracleTest, ClearancesAreTheDistanceToTheNearestSegment) {
    // Independent of any library: each node of the material side is as far from
    // the input as its clearance says, and lies in the material.
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::vector<Ring> rings = PolygonWithHoles(rng);
        const std::vector<Vertex> ours = EngineVertices(rings);
        ASSERT_GT(ours.size(), 50u);
        for (const Vertex& v : ours) {
            EXPECT_NEAR(v.r, DistanceToRings(rings, v.x, v.y), 1e-9);
            EXPECT_TRUE(InMaterial(rings, v.x, v.y));
        }
    }
}

#ifdef TP_HAVE_CGAL
namespace {

// The engine's nodes of the material side against the vertices of CGAL's
// diagram of the same (rounded) rings that lie in the material, off the input:
// each has one of the other's at its place with its clearance, and with
// `sameCount` they are as many. Input full of near-degenerate vertices (points
// rounded to the grid about a circle's centre, or facing each other across a
// square) gives clusters of vertices within a few grid units, which the two
// constructions split differently, so that their counts say nothing there.
void ExpectCgalVertices(std::vector<Ring> rings, std::size_t atLeast, bool sameCount) {
    // Filtered traits: exact predicates where the input is degenerate (runs of
    // collinear points), no intersecting input.
    using K = CGAL::Simple_cartesian<double>;
    using Traits = CGAL::Segment_Delaunay_graph_filtered_traits_without_intersections_2<K, CGAL::Field_with_sqrt_tag>;
    using Sdg = CGAL::Segment_Delaunay_graph_2<Traits>;
    const std::vector<Vertex> ours = EngineVertices(rings);

    Sdg sdg;
    for (const Ring& r : rings) {
        for (std::size_t i = 0; i < r.size(); ++i) {
            const XY& p = r[i];
            const XY& q = r[(i + 1) % r.size()];
            sdg.insert(K::Point_2(p.x, p.y), K::Point_2(q.x, q.y));
        }
    }
    ASSERT_TRUE(sdg.is_valid());
    std::vector<Vertex> theirs;
    for (auto f = sdg.finite_faces_begin(); f != sdg.finite_faces_end(); ++f) {
        const K::Point_2 c = sdg.primal(f);
        const double x = CGAL::to_double(c.x()), y = CGAL::to_double(c.y());
        if (!InMaterial(rings, x, y)) continue;
        const double r = DistanceToRings(rings, x, y);
        if (r < 1e-9) continue;  // a vertex on the input
        if (!Near(theirs, x, y)) theirs.push_back({x, y, r});
    }
    ASSERT_GT(theirs.size(), atLeast);
    if (sameCount) {
        EXPECT_EQ(ours.size(), theirs.size());
    }
    ExpectCovered(ours, theirs, "engine node missing in CGAL's diagram");
    ExpectCovered(theirs, ours, "CGAL vertex missing in the engine's diagram");
}

}  // namespace

TEST(VoronoiEngineOracleTest, MaterialSideMatchesCgalSegmentDelaunayGraph) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        ExpectCgalVertices(PolygonWithHoles(rng), 50, true);
    }
}

// Runs of collinear points beside a circle: squares (the builder, given each
// point and piece, ordered the nearly tied events at the square's centre wrongly;
// given each side as one segment, the pieces and points put back, the diagram is
// CGAL's) and stars whose slanted edges run through lattice points.
TEST(VoronoiEngineOracleTest, CollinearRunsBesideACircleMatchCgalSegmentDelaunayGraph) {
    for (int perSide : {36, 40}) {
        SCOPED_TRACE(perSide);
        ExpectCgalVertices({SquareWithCollinearPoints(perSide), Circle(0.75, 0.75, 0.2, 150)}, 100, false);
    }
    std::mt19937 rng(20261217);
    for (int corners : {7, 12, 19}) {
        SCOPED_TRACE(corners);
        ExpectCgalVertices({LatticeStarWithRuns(rng, corners), Circle(150, 20, 30, 90)}, 50, false);
    }
}
#endif

}  // namespace unity_vrVoronoiCgalTest
