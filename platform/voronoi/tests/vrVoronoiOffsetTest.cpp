// Offset curves read off the diagram, against shapely's buffer of the same
// polygons (an independent construction) and against brute-force distances.
#include "tpTestSupport.h"
#include "vrTestPolygons.h"
#include "vrVoronoiEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace unity_vrVoronoiOffsetTest {

namespace {

using namespace vrtest;

void Load(vrVoronoiEngine& e, std::vector<Ring>& rings) { ASSERT_TRUE(ComputeRings(e, rings)); }

// A curve rebuilt in world units: lines beside segments, clockwise arcs about
// points, the arcs sampled every `step` radians.
Ring Rebuild(const vrVoronoiEngine& e, const vrOffsetCurve& curve, double step) {
    Ring out;
    const std::size_t n = curve.size();
    for (std::size_t i = 0; i < n; ++i) {
        const vrOffsetElement& a = curve[i];
        const vrOffsetElement& b = curve[(i + 1) % n];
        out.push_back({e.WorldX(a.x), e.WorldY(a.y)});
        if (a.kind != vrPNT) continue;
        const vrPoint& c = e.Points()[a.site];
        const double a0 = std::atan2(a.y - c.y, a.x - c.x);
        double sweep = a0 - std::atan2(b.y - c.y, b.x - c.x);  // clockwise
        while (sweep <= 0.0) sweep += 2.0 * std::numbers::pi;
        if (n > 1 && sweep > 2.0 * std::numbers::pi - 1e-12) sweep = 0.0;
        const double r = std::hypot(a.x - c.x, a.y - c.y);
        const int steps = static_cast<int>(std::ceil(sweep / step));
        for (int k = 1; k < steps; ++k) {
            const double t = a0 - sweep * k / steps;
            out.push_back({e.WorldX(c.x + r * std::cos(t)), e.WorldY(c.y + r * std::sin(t))});
        }
    }
    return out;
}

double SignedArea(const Ring& r) {
    double a = 0.0;
    for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) a += r[j].x * r[i].y - r[i].x * r[j].y;
    return 0.5 * a;
}

void WriteRings(std::ostringstream& s, const std::vector<Ring>& rings) {
    s << rings.size() << "\n";
    for (const Ring& r : rings) {
        s << r.size() << "\n";
        for (const XY& p : r) s << p.x << " " << p.y << "\n";
    }
}

// For each case (signed distance, tolerance, input rings, our rings) compares
// ours with the boundary of the input's buffer(distance): prints the buffer's
// exterior and interior counts, and 1 when each boundary lies within the
// tolerance of the other (0 otherwise). Anticlockwise input rings bound
// material, clockwise ones holes.
constexpr const char* kOracle = R"(
import sys
from shapely.geometry import Polygon, MultiLineString, MultiPoint
from shapely.ops import unary_union
from shapely.prepared import prep
data = sys.stdin.read().split()
pos = 0
def take():
    global pos
    pos += 1
    return data[pos - 1]
def rings():
    out = []
    for _ in range(int(take())):
        n = int(take())
        out.append([(float(take()), float(take())) for _ in range(n)])
    return out
def within(points, lines, tol):
    return prep(lines.buffer(tol, resolution=4)).contains(MultiPoint(points))
def material(inp):
    polys = [Polygon(r) for r in inp]
    solid = unary_union([p for p in polys if p.exterior.is_ccw])
    return solid.difference(unary_union([p for p in polys if not p.exterior.is_ccw]))
while pos < len(data):
    d = float(take())
    tol = float(take())
    inp = rings()
    ours = rings()
    poly = material(inp).buffer(d, resolution=64)
    polys = list(poly.geoms) if poly.geom_type == 'MultiPolygon' else ([poly] if not poly.is_empty else [])
    theirs = []
    for p in polys:
        theirs.append(list(p.exterior.coords))
        theirs.extend(list(r.coords) for r in p.interiors)
    ext = len(polys)
    close = len(ours) == len(theirs)
    if ours and theirs:
        a = MultiLineString([r + [r[0]] for r in ours])
        b = MultiLineString(theirs)
        close = within([q for r in ours for q in r], b, tol) and within([q for r in theirs for q in r], a, tol)
    print(ext, len(theirs) - ext, 1 if close else 0)
)";

struct OffsetCase {
    std::string name;
    bool left;
    int rings, positive;
};

// The engine's offsets of `rings` at world distance d: checks every element
// lies at d from the input and on no frame site, and writes the case for the
// oracle.
void Collect(vrVoronoiEngine& e, const std::vector<Ring>& rings, double d, bool left, double extent,
             const std::string& name, std::vector<OffsetCase>& cases, std::ostringstream& in) {
    SCOPED_TRACE(name);
    std::vector<Ring> ours;
    int positive = 0;
    for (const vrOffsetCurve& curve : e.ComputeOffsets(d * e.scale_factor, left)) {
        ASSERT_FALSE(curve.empty());
        for (const vrOffsetElement& el : curve) {
            ASSERT_TRUE(el.kind == vrPNT || el.kind == vrSEG);
            if (el.kind == vrPNT) {
                EXPECT_FALSE(e.IsFramePoint(el.site));
            }
            EXPECT_FALSE(e.IsFrameEdge(el.edge));
            EXPECT_NEAR(DistanceToRings(rings, e.WorldX(el.x), e.WorldY(el.y)), d, 1e-9 * extent);
        }
        ours.push_back(Rebuild(e, curve, 0.01));
        positive += SignedArea(ours.back()) > 0.0;
    }
    cases.push_back({name, left, static_cast<int>(ours.size()), positive});
    // GEOS's buffer puts some join vertices up to about 3e-4 d off the true
    // offset (ours lie on it, as the distances above show).
    in << (left ? -d : d) << " " << 1e-7 * extent + 5e-4 * d << "\n";
    WriteRings(in, rings);
    WriteRings(in, ours);
}

// Ring counts, directions and boundaries against shapely's buffers.
void CheckWithShapely(const std::vector<OffsetCase>& cases, const std::string& input) {
    const auto r = tp::testing::RunPython(kOracle, input);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream out(r.out);
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        int exteriors = -1, interiors = -1, close = 0;
        out >> exteriors >> interiors >> close;
        EXPECT_EQ(c.rings, exteriors + interiors);
        // Left offsets run with the input (exteriors anticlockwise), right ones
        // against it.
        EXPECT_EQ(c.positive, c.left ? exteriors : interiors);
        EXPECT_EQ(close, 1);
    }
}

}  // namespace

TEST(VoronoiOffsetTest, CurvesMatchShapelyBuffersAndLieAtTheDistance) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    std::vector<OffsetCase> cases;
    std::ostringstream in;
    in.precision(17);
    const double extent = 200.0;
    for (unsigned seed = 1; seed <= 2; ++seed) {
        std::mt19937 rng(seed);
        std::vector<Ring> rings = PolygonWithHoles(rng);
        vrVoronoiEngine e;
        Load(e, rings);
        for (double d : {0.5, 3.0, 7.0}) {
            for (bool left : {true, false}) {
                Collect(e, rings, d, left, extent,
                        "seed " + std::to_string(seed) + " d " + std::to_string(d) + (left ? " left" : " right"), cases,
                        in);
            }
        }
    }
    CheckWithShapely(cases, in.str());
}

namespace {

// The count of node and site pairs where the node does not lie at its clearance
// from a site of one of its edges (distances to the segments themselves, not
// their lines): 0 for a sound diagram.
int NodesOffTheirSites(vrVoronoiEngine& e) {
    e.RootClearances();
    const auto distance = [&](int site, int kind, double x, double y) {
        if (kind == vrPNT) return std::hypot(x - e.Points()[site].x, y - e.Points()[site].y);
        const vrSegment& s = e.Segments()[site];
        const vrPoint& a = e.Points()[s.i1];
        const vrPoint& b = e.Points()[s.i2];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::hypot(x - a.x - t * dx, y - a.y - t * dy);
    };
    int off = 0;
    for (const vrEdge& ed : e.Edges()) {
        if (ed.del || ed.n1 < 0 || ed.n2 < 0) continue;
        for (int n : {ed.n1, ed.n2}) {
            const vrNode& node = e.Nodes()[n];
            for (auto [site, kind] : {std::pair{ed.lft, ed.ltype}, std::pair{ed.rgt, ed.rtype}})
                off += std::fabs(distance(site, kind, node.x, node.y) - node.r) > 1e-6 * e.kEngineExtent;
        }
    }
    return off;
}

// A quadrilateral with corners within `box` of the square (x0, y0)-(x1, y1),
// anticlockwise: an exact rectangle when `box` is 0, slanted sides otherwise.
Ring JitteredQuadWithCollinearPoints(std::mt19937& rng, double x0, double y0, double x1, double y1, double box,
                                     int perSide) {
    std::uniform_real_distribution<double> jitter(-box, box);
    const double corners[4][2] = {{x0 + jitter(rng), y0 + jitter(rng)},
                                  {x1 + jitter(rng), y0 + jitter(rng)},
                                  {x1 + jitter(rng), y1 + jitter(rng)},
                                  {x0 + jitter(rng), y1 + jitter(rng)}};
    return QuadWithCollinearPoints(corners, perSide);
}

// Offsets at 0.01 on both sides of each input, against shapely.
void CheckOffsetsAtOneHundredth(const std::vector<std::pair<std::string, std::vector<Ring>>>& inputs) {
    std::vector<OffsetCase> cases;
    std::ostringstream in;
    in.precision(17);
    for (auto [name, rings] : inputs) {
        vrVoronoiEngine e;
        Load(e, rings);
        for (bool left : {true, false}) Collect(e, rings, 0.01, left, 1.0, name + (left ? " left" : " right"), cases, in);
    }
    CheckWithShapely(cases, in.str());
}

}  // namespace

// A point between two collinear segments has a cell of no area: the offset
// passes it as a straight line beside the segments, also where the points lie
// the distance apart (40 a side), and the curve round the input goes on.
TEST(VoronoiOffsetTest, PointsBetweenCollinearSegmentsLeaveTheCurveWhole) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    CheckOffsetsAtOneHundredth({{"36 a side", {SquareWithCollinearPoints(36)}},
                                {"40 a side", {SquareWithCollinearPoints(40)}}});
}

// The same squares beside a circle. Given every point and piece, Boost.Polygon
// (1.74) built a wrong diagram of this input: at the square's centre the circle
// events of all four sides, of the right side's middle point and of the top
// side's nearest point (one grid unit from symmetric after rounding) differ by
// about 1e-9 units at a radius of 1e8, below the double precision in which it
// orders them; taken in the wrong order, they left vertices off their sites and
// cells reaching across the square's sides, and the offsets lost the square's
// curve (36 a side) or bent round its points (40 a side). Dropping or re-forming
// the wrong events does not mend it (they are a symptom); the engine gives
// the builder each side as one segment and puts the points back afterwards.
TEST(VoronoiOffsetTest, SquareWithCollinearPointsBesideACircle) {
    for (int perSide : {36, 40}) {
        SCOPED_TRACE(perSide);
        std::vector<Ring> rings{SquareWithCollinearPoints(perSide), Circle(0.75, 0.75, 0.2, 150)};
        vrVoronoiEngine e;
        Load(e, rings);
        EXPECT_EQ(NodesOffTheirSites(e), 0);
    }
    TP_REQUIRE_PYTHON_MODULE("shapely");
    CheckOffsetsAtOneHundredth({{"36 a side and a circle", {SquareWithCollinearPoints(36), Circle(0.75, 0.75, 0.2, 150)}},
                                {"40 a side and a circle", {SquareWithCollinearPoints(40), Circle(0.75, 0.75, 0.2, 150)}}});
}

// Random quadrilaterals with runs of collinear points beside a circle or a
// second such quadrilateral, `box` the corners' jitter (0: axis-aligned sides,
// exactly collinear; else slanted, collinear within the grid's rounding): every
// node lies at its clearance from the sites of its edges.
void CheckCollinearRunsBesideOtherInput(double box, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> perSide(12, 48);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        std::vector<Ring> rings{JitteredQuadWithCollinearPoints(rng, 0.1, 0.1, 0.5, 0.5, box, perSide(rng))};
        if (round % 2 == 0)
            rings.push_back(Circle(0.7 + 0.1 * unit(rng), 0.7 + 0.1 * unit(rng), 0.1 + 0.08 * unit(rng),
                                   60 + static_cast<int>(120 * unit(rng))));
        else
            rings.push_back(JitteredQuadWithCollinearPoints(rng, 0.6, 0.6, 0.9, 0.9, box, perSide(rng)));
        vrVoronoiEngine e;
        Load(e, rings);
        EXPECT_EQ(NodesOffTheirSites(e), 0);
    }
}

TEST(VoronoiOffsetTest, SlantedCollinearRunsBesideOtherInputKeepNodesOnTheirSites) {
    CheckCollinearRunsBesideOtherInput(0.04, 20261217);
}

// Axis-aligned runs: exactly collinear, so every run goes to the builder as one
// segment; two of the rounds (squares beside a circle) met the fault of
// SquareWithCollinearPointsBesideACircle above, and one a square beside another
// (an unbounded edge inside the frame).
TEST(VoronoiOffsetTest, AxisAlignedCollinearRunsBesideOtherInputKeepNodesOnTheirSites) {
    CheckCollinearRunsBesideOtherInput(0.0, 20261217);
}

TEST(VoronoiOffsetTest, SquareOffsetsAndMissingDiagram) {
    vrVoronoiEngine e;
    // Without a diagram the call fails through the hook.
    std::string message;
    e.SetFatalErrorHook([](void* ctx, const char* m) { *static_cast<std::string*>(ctx) = m; }, &message);
    EXPECT_THROW(e.ComputeOffsets(1.0, true), vrVoronoiError);
    EXPECT_EQ(message, "API_ComputeOff: VD not known or not up-to-date!");

    std::vector<Ring> rings{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
    Load(e, rings);
    // Inside: one square of side 6, four elements (one per side), anticlockwise.
    const auto& in = e.ComputeOffsets(2.0 * e.scale_factor, true);
    ASSERT_EQ(in.size(), 1u);
    ASSERT_EQ(in[0].size(), 4u);
    for (const vrOffsetElement& el : in[0]) {
        EXPECT_EQ(el.kind, vrSEG);
        EXPECT_NEAR(std::fabs(e.WorldX(el.x) - 5.0), 3.0, 1e-9);
        EXPECT_NEAR(std::fabs(e.WorldY(el.y) - 5.0), 3.0, 1e-9);
    }
    EXPECT_GT(SignedArea(Rebuild(e, in[0], 1e-3)), 0.0);
    // At the centre's clearance nothing is left; beyond it neither.
    EXPECT_TRUE(e.ComputeOffsets(5.0 * e.scale_factor, true).empty());
    EXPECT_TRUE(e.ComputeOffsets(6.0 * e.scale_factor, true).empty());
    // Outside: sides and corner arcs alternate, clockwise.
    const auto& out = e.ComputeOffsets(1.0 * e.scale_factor, false);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), 8u);
    const Ring ring = Rebuild(e, out[0], 1e-3);
    EXPECT_NEAR(SignedArea(ring), -(100.0 + 40.0 + std::numbers::pi), 1e-3);
    e.FreeOffsets();
    EXPECT_TRUE(e.Offsets().empty());
}

}  // namespace unity_vrVoronoiOffsetTest
