// The builder with the faster circle events against Boost's own builder (whose
// events are exact where its floating point is unsure) on polygons of the kinds
// the engine meets: chorded rings (letters made of arcs), ragged stars with
// holes, and both at positions near and far from the grid's origin.
#include "vrBoostPredicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace unity_vrBoostPredicatesTest {

namespace {

namespace bp = boost::polygon;

using Point = std::pair<std::int32_t, std::int32_t>;
using Ring = std::vector<Point>;

// A ring of n points about (cx, cy) at radii in [r0, r1], jittered in angle.
Ring MakeRing(std::mt19937& rng, double cx, double cy, int n, double r0, double r1, double jitter) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Ring ring;
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * std::numbers::pi * (k + jitter * unit(rng)) / n;
        const double r = r0 + (r1 - r0) * unit(rng);
        ring.emplace_back(static_cast<std::int32_t>(std::lround(cx + r * std::cos(a))),
                          static_cast<std::int32_t>(std::lround(cy + r * std::sin(a))));
    }
    return ring;
}

struct Vertex {
    double x, y;
    bool operator<(const Vertex& o) const { return x < o.x || (x == o.x && y < o.y); }
};

template <typename Builder>
void InsertRings(Builder& builder, const std::vector<Ring>& rings) {
    for (const Ring& ring : rings)
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const Point& a = ring[k];
            const Point& b = ring[(k + 1) % ring.size()];
            builder.insert_segment(a.first, a.second, b.first, b.second);
        }
}

template <typename Builder>
std::vector<Vertex> Vertices(const std::vector<Ring>& rings, const std::vector<Point>& points, std::size_t& edges) {
    Builder builder;
    for (const Point& p : points) builder.insert_point(p.first, p.second);
    InsertRings(builder, rings);
    bp::voronoi_diagram<double> diagram;
    builder.construct(&diagram);
    edges = diagram.edges().size();
    std::vector<Vertex> out;
    for (const auto& v : diagram.vertices()) out.push_back({v.x(), v.y()});
    std::sort(out.begin(), out.end());
    return out;
}

// Both diagrams have the same vertices (each within a few units of rounding of
// one of the other's) and the same number of edges.
void ExpectSameDiagram(const std::vector<Ring>& rings, const std::vector<Point>& points = {}) {
    std::size_t fastEdges = 0, boostEdges = 0;
    const std::vector<Vertex> fast = Vertices<vrBoostBuilder>(rings, points, fastEdges);
    const std::vector<Vertex> exact = Vertices<bp::voronoi_builder<std::int32_t>>(rings, points, boostEdges);
    ASSERT_EQ(fast.size(), exact.size());
    EXPECT_EQ(fastEdges, boostEdges);
    int unmatched = 0;
    for (const Vertex& v : fast) {
        // Sorted by x: look through the exact ones whose x is near.
        const double tol = 1e-12 * (std::fabs(v.x) + std::fabs(v.y)) + 1e-6;
        auto it = std::lower_bound(exact.begin(), exact.end(), Vertex{v.x - tol, -HUGE_VAL});
        bool found = false;
        for (; it != exact.end() && it->x <= v.x + tol && !found; ++it)
            found = std::fabs(it->y - v.y) <= tol;
        if (!found && ++unmatched <= 5) ADD_FAILURE() << "vertex (" << v.x << ", " << v.y << ") not in Boost's diagram";
    }
    EXPECT_EQ(unmatched, 0);
}

TEST(VoronoiBoostPredicatesTest, FastCircleEventsGiveBoostsDiagram) {
    std::mt19937 rng(20261217);
    struct Case {
        int scaleBits;  // the grid: a ring of radius 1 spans 2^scaleBits units
        double origin;  // where the drawing sits, in ring radii
        int chords;     // points per ring
        double jitter;  // 0: evenly spaced (chords of one circle)
    };
    for (const Case& k : {Case{24, 0.0, 24, 0.0}, Case{27, -1.5, 24, 0.0}, Case{22, 3.0, 40, 0.3},
                          Case{20, 0.5, 7, 0.6}, Case{26, -0.2, 60, 0.1}}) {
        SCOPED_TRACE(k.scaleBits);
        const double s = std::ldexp(1.0, k.scaleBits);
        std::vector<Ring> rings;
        for (int g = 0; g < 12; ++g) {
            // A letter O: two rings of chords; and a ragged star with a hole.
            const double cx = (k.origin + 2.6 * (g % 4)) * s, cy = (k.origin + 2.6 * (g / 4)) * s;
            if (g % 2 == 0) {
                rings.push_back(MakeRing(rng, cx, cy, k.chords, s, s, k.jitter));
                Ring hole = MakeRing(rng, cx, cy, k.chords, 0.64 * s, 0.64 * s, k.jitter);
                std::reverse(hole.begin(), hole.end());
                rings.push_back(hole);
            } else {
                rings.push_back(MakeRing(rng, cx, cy, k.chords, 0.7 * s, 1.2 * s, 0.5));
                Ring hole = MakeRing(rng, cx, cy, std::max(3, k.chords / 3), 0.2 * s, 0.4 * s, 0.5);
                std::reverse(hole.begin(), hole.end());
                rings.push_back(hole);
            }
        }
        ExpectSameDiagram(rings);
    }
}

// The engine's layout: the drawing in the middle of a frame of four far points
// with the origin at its corner. The circles between the drawing and the frame
// have centres nearer the origin than their offsets from the drawing are long.
TEST(VoronoiBoostPredicatesTest, FramedDrawingGivesBoostsDiagram) {
    std::mt19937 rng(17);
    const double s = std::ldexp(1.0, 26), f = 3.0 * 4.0 * s;  // the frame's half side
    std::vector<Ring> rings;
    for (int g = 0; g < 4; ++g) {
        const double cx = f + 2.6 * s * (g % 2 - 0.5), cy = f + 2.6 * s * (g / 2 - 0.5);
        rings.push_back(MakeRing(rng, cx, cy, 30, 0.8 * s, 1.2 * s, 0.5));
        Ring hole = MakeRing(rng, cx, cy, 12, 0.3 * s, 0.5 * s, 0.5);
        std::reverse(hole.begin(), hole.end());
        rings.push_back(hole);
    }
    const auto at = [](double v) { return static_cast<std::int32_t>(v); };
    ExpectSameDiagram(rings, {{0, 0}, {at(2 * f), 0}, {0, at(2 * f)}, {at(2 * f), at(2 * f)}});
}

// The wide integers against Boost's own: sums, differences and products of
// random numbers of 1 to 12 chunks with both signs (and exact cancellations)
// are handed over as the same doubles and exponents.
TEST(VoronoiBoostPredicatesTest, WideIntegersHandOverBoostsNumbers) {
    using Wide = vr_detail::vrWideInt;
    using Ext = bp::detail::extended_int<64>;
    std::mt19937_64 rng(424242);
    const auto same = [](const Wide& w, const Ext& e) {
        const auto a = w.p(), b = e.p();
        return a.first == b.first && a.second == b.second && w.d() == e.d() &&  // exact: the same roundings
               bp::detail::is_neg(e) == vr_detail::is_neg(w) && bp::detail::is_zero(e) == vr_detail::is_zero(w);
    };
    // A random number as the sum of products of 64-bit values, built alike in both.
    const auto make = [&](Wide& w, Ext& e) {
        const int terms = 1 + static_cast<int>(rng() % 4);
        w = Wide(0);
        e = Ext(0);
        for (int t = 0; t < terms; ++t) {
            Wide pw(1);
            Ext pe(1);
            const int factors = 1 + static_cast<int>(rng() % 3);
            for (int f = 0; f < factors; ++f) {
                const auto v = static_cast<long long>(rng() >> (rng() % 40));
                pw = pw * Wide(v);
                pe = pe * Ext(static_cast<bp::detail::int64>(v));
            }
            if (rng() % 2) {
                w = w - pw;
                e = e - pe;
            } else {
                w = w + pw;
                e = e + pe;
            }
        }
    };
    int mismatches = 0;
    for (int k = 0; k < 2000; ++k) {
        Wide a, b;
        Ext ea, eb;
        make(a, ea);
        make(b, eb);
        for (const auto& [w, e] : {std::pair{a + b, ea + eb}, std::pair{a - b, ea - eb}, std::pair{a * b, ea * eb},
                                   std::pair{a - a, ea - ea}, std::pair{-a * b * b, -ea * eb * eb}})
            if (!same(w, e) && ++mismatches <= 5) ADD_FAILURE() << "case " << k;
    }
    EXPECT_EQ(mismatches, 0);
}

// Every vertex (in the builder's order, bit for bit), and every half-edge with
// its cell's site, its vertices and its neighbours, as indices.
template <typename Builder>
std::vector<double> Structure(const std::vector<Ring>& rings, const std::vector<Point>& points = {}) {
    Builder builder;
    for (const Point& p : points) builder.insert_point(p.first, p.second);
    InsertRings(builder, rings);
    bp::voronoi_diagram<double> diagram;
    builder.construct(&diagram);
    std::vector<double> out;
    for (const auto& v : diagram.vertices()) out.insert(out.end(), {v.x(), v.y()});
    const auto* e0 = diagram.edges().data();
    const auto* v0 = diagram.vertices().data();
    const auto* c0 = diagram.cells().data();
    const auto index = [](const auto* p, const auto* base) { return p ? static_cast<double>(p - base) : -1.0; };
    for (const auto& e : diagram.edges()) {
        out.insert(out.end(), {index(e.cell(), c0), static_cast<double>(e.cell()->source_index()),
                               static_cast<double>(e.cell()->source_category()), index(e.vertex0(), v0),
                               index(e.twin(), e0), index(e.next(), e0), index(e.prev(), e0),
                               static_cast<double>(e.is_primary())});
    }
    return out;
}

// The extended-exponent numbers against Boost's: every operation on random
// values (with both signs, zeros, exponents far apart and near the ends of
// double's range) gives the same mantissa and exponent, seen through d() of
// values scaled back into range.
TEST(VoronoiBoostPredicatesTest, ExtendedExponentsMatchBoostsBitForBit) {
    using Ext = vr_detail::vrExtFpt;
    using Boost = bp::detail::extended_exponent_fpt<double>;
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const auto pick = [&](double& v, int& e) {
        const int kind = static_cast<int>(rng() % 8);
        v = kind == 0 ? 0.0 : kind == 1 ? std::ldexp(unit(rng), -1060) : unit(rng) * std::ldexp(1.0, static_cast<int>(rng() % 80));
        e = static_cast<int>(rng() % 4000) - 2000;
        if (kind == 2) e = static_cast<int>(rng() % 60) - 30;
    };
    // Both read at a common offset, so that d() shows every bit of the mantissa.
    const auto same = [](const Ext& a, const Boost& b) {
        const double x = (a * Ext(1.0, 0)).d(), y = b.d();
        if (x != y && !(std::isnan(x) && std::isnan(y))) return false;
        for (int shift : {-1074, -1022, -600, 0, 600, 1023}) {
            const double xs = (a * Ext(1.0, shift)).d(), ys = (b * Boost(1.0, shift)).d();
            if (xs != ys && !(std::isnan(xs) && std::isnan(ys))) return false;
        }
        return true;
    };
    int mismatches = 0;
    for (int k = 0; k < 20000; ++k) {
        double va, vb;
        int ea, eb;
        pick(va, ea);
        pick(vb, eb);
        const Ext a(va, ea), b(vb, eb);
        const Boost ba(va, ea), bb(vb, eb);
        bool ok = same(a, ba) && same(a + b, ba + bb) && same(a - b, ba - bb) && same(a * b, ba * bb) &&
                  same(-a, -ba) && (vb == 0.0 || same(a / b, ba / bb));
        if (va > 0) ok = ok && same(a.sqrt(), ba.sqrt());
        if (!ok && ++mismatches <= 5) ADD_FAILURE() << "case " << k << ": " << va << " 2^" << ea << ", " << vb << " 2^" << eb;
    }
    EXPECT_EQ(mismatches, 0);
}

// With Boost's own predicates, the pooled builder and the wide integers give
// Boost's diagram bit for bit (every exact event the same double, every edge
// in the same place), on the chorded rings whose events need the exact
// arithmetic most.
TEST(VoronoiBoostPredicatesTest, PooledBuilderWithWideIntegersGivesBoostsDiagramExactly) {
    std::mt19937 rng(99);
    std::vector<Ring> rings;
    const double s = std::ldexp(1.0, 25), f = 8.0 * s;
    for (int g = 0; g < 6; ++g) {
        const double cx = f + 2.6 * s * (g % 3), cy = f + 2.6 * s * (g / 3);
        rings.push_back(MakeRing(rng, cx, cy, 32, s, s, g % 2 ? 0.0 : 0.4));
        Ring hole = MakeRing(rng, cx, cy, 20, 0.6 * s, 0.6 * s, 0.0);
        std::reverse(hole.begin(), hole.end());
        rings.push_back(hole);
        // A bar: two long parallel sides.
        rings.push_back({{static_cast<std::int32_t>(cx - s), static_cast<std::int32_t>(cy + 1.1 * s)},
                         {static_cast<std::int32_t>(cx + s), static_cast<std::int32_t>(cy + 1.1 * s)},
                         {static_cast<std::int32_t>(cx + s), static_cast<std::int32_t>(cy + 1.3 * s)},
                         {static_cast<std::int32_t>(cx - s), static_cast<std::int32_t>(cy + 1.3 * s)}});
    }
    using WideBuilder = bp::vr_pooled_voronoi_builder<std::int32_t, vr_detail::vrWideTraits>;
    std::size_t wideEdges = 0, boostEdges = 0;
    const std::vector<Vertex> wide = Vertices<WideBuilder>(rings, {}, wideEdges);
    const std::vector<Vertex> exact = Vertices<bp::voronoi_builder<std::int32_t>>(rings, {}, boostEdges);
    EXPECT_EQ(wideEdges, boostEdges);
    ASSERT_EQ(wide.size(), exact.size());
    int differ = 0;
    for (std::size_t k = 0; k < wide.size(); ++k) differ += wide[k].x != exact[k].x || wide[k].y != exact[k].y;  // exact
    EXPECT_EQ(differ, 0);
    EXPECT_TRUE(Structure<WideBuilder>(rings) == Structure<bp::voronoi_builder<std::int32_t>>(rings));
}

// The sweep inserts beach-line nodes where it knows they go rather than where a
// search would put them; on degenerate input (many sites on one circle or one
// line, touching squares) a wrong position would show as a different diagram.
TEST(VoronoiBoostPredicatesTest, DegenerateInputGivesBoostsDiagramExactly) {
    using WideBuilder = bp::vr_pooled_voronoi_builder<std::int32_t, vr_detail::vrWideTraits>;
    struct Case {
        const char* what;
        std::vector<Ring> rings;
        std::vector<Point> points;
    };
    std::vector<Case> cases(4);
    cases[0].what = "a square lattice of points";
    for (int i = 0; i < 14; ++i)
        for (int j = 0; j < 14; ++j) cases[0].points.emplace_back(1000 * i, 1000 * j);
    cases[1].what = "points on one line and on its parallel";
    for (int i = 0; i < 60; ++i) {
        cases[1].points.emplace_back(37 * i, 5 * i);
        cases[1].points.emplace_back(37 * i + 11, 5 * i + 400);
    }
    cases[2].what = "equal squares in a grid, corners touching their neighbours' corners";
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            if ((i + j) % 2 == 0) {
                const std::int32_t x = 1000 * i, y = 1000 * j;
                cases[2].rings.push_back({{x, y}, {x + 1000, y}, {x + 1000, y + 1000}, {x, y + 1000}});
            }
    cases[3].what = "nested squares and the lattice points between them";
    for (int k = 1; k <= 8; ++k) {
        const std::int32_t r = 500 * k;
        cases[3].rings.push_back({{-r, -r}, {r, -r}, {r, r}, {-r, r}});
        cases[3].points.emplace_back(r + 250, 0);
        cases[3].points.emplace_back(0, -r - 250);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Structure<WideBuilder>(c.rings, c.points) ==
                    Structure<bp::voronoi_builder<std::int32_t>>(c.rings, c.points));
    }
}

}  // namespace

}  // namespace unity_vrBoostPredicatesTest
