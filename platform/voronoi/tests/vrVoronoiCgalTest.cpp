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
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Segment_Delaunay_graph_2.h>
#include <CGAL/Segment_Delaunay_graph_traits_2.h>
#endif

namespace {

using namespace vrtest;

struct Vertex {
    double x, y, r;
};

// Nodes of the material side with a positive clearance, in world units.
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
            out.push_back({e.WorldX(node.x), e.WorldY(node.y), node.r / e.scale_factor});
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
TEST(VoronoiEngineOracleTest, MaterialSideMatchesCgalSegmentDelaunayGraph) {
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Sdg = CGAL::Segment_Delaunay_graph_2<CGAL::Segment_Delaunay_graph_traits_2<K>>;
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::vector<Ring> rings = PolygonWithHoles(rng);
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
            const bool repeated = std::any_of(theirs.begin(), theirs.end(), [&](const Vertex& w) {
                return std::hypot(w.x - x, w.y - y) < 1e-9;
            });
            if (!repeated) theirs.push_back({x, y, r});
        }
        ASSERT_GT(theirs.size(), 50u);
        EXPECT_EQ(ours.size(), theirs.size());
        ExpectCovered(ours, theirs, "engine node missing in CGAL's diagram");
        ExpectCovered(theirs, ours, "CGAL vertex missing in the engine's diagram");
    }
}
#endif
