// The inlay boundary against Shapely's buffers: out by r, in by 2r, out by
// r + allowance must give the same area, shape by shape, and nothing where the
// whole shape is narrower than the tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../geometry/tests/geTestShapes.h"
#include "../../tools/tests/mcTestJob.h"
#include "mcInlayBoundary.h"
#include "tpShapelyCases.h"
#include "tpTestSupport.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdOffsetCreator.h"
#include "vdProgress.h"
#include "vdSpan.h"
#include "vdVoronoiDiagram.h"
#include "vrVoronoiEngine.h"

namespace unity_mcInlayBoundaryTest {

namespace {

using tp::testing::MakeRing;

// Prints, per case, the area of the symmetric difference of ours and Shapely's,
// the area of Shapely's and how far apart their edges lie at worst (Hausdorff).
// Input: "case name r a", then "src" and "out" rings.
const std::string kOracle = std::string(tp::testing::kPythonReadCases) + R"(
for c in cases:
    r, a = c['values']
    want = region(c['src']).buffer(r, 256).buffer(-2 * r, 256).buffer(r + a, 256)
    got = region(c['out'])
    print(c['name'], got.symmetric_difference(want).area, want.area, got.boundary.hausdorff_distance(want.boundary))
)";

// How far apart the edges of ours and Shapely's may lie (mm): our arcs are
// written as 64 chords each, within a micron of them.
constexpr double kEdgesApart = 0.002;

void WriteRings(std::ostringstream& os, const char* tag, const vdContourGroup& g) {
    for (auto pos = g.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        os << tag;
        for (auto sp = c->GetHeadPosition(); sp;) {
            const vdSpan* s = c->GetNext(sp);
            const int n = s->IsArcType() ? 64 : 1;
            for (int i = 0; i < n; ++i) {
                const gePoint2 p = s->PointAtParameter(static_cast<double>(i) / n, 1e-5);
                os << ' ' << p.x << ' ' << p.y;
            }
        }
        os << '\n';
    }
}

// A 40 x 20 block with a slot 2 wide cut 8 deep into its top and a strip 1 wide
// standing 6 out of its right side: with r = 1.5 the slot closes and the strip goes.
std::vector<gePoint2> SlottedBlock(double x) {
    return {{x, 0},       {x + 40, 0},  {x + 40, 8},  {x + 46, 8},       {x + 46, 9},
            {x + 40, 9},  {x + 40, 20}, {x + 21, 20}, {x + 21, 12},      {x + 19, 12},
            {x + 19, 20}, {x, 20}};
}

class InlayBoundaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        vrResetVoronoiEngineForTests();
        vdProgress::ResetProcessState();
    }
    void TearDown() override {
        vrResetVoronoiEngineForTests();
        vdProgress::ResetProcessState();
    }
    mcTestJob job;
};

TEST_F(InlayBoundaryTest, NarrowFeaturesGoAndTheAllowanceIsAddedAsShapelyBuffers) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    // Teeth narrower than the tool between 20-degree notches, and a letter
    // whose notches and strokes are too: arcs of the offsets meeting lines and
    // each other along their tangents. The slotted blocks' arcs of little
    // sagitta, where the slot's mouth closes, once came out as their chords.
    const std::vector<gePoint2> comb = tp::testing::MakeComb(0, 6, 5, 20, 1.5, 20);
    const std::vector<gePoint2> m = tp::testing::MakeSharpM(0);
    struct Case {
        const char* name;
        double r, allowance;
        int outlines;                         // outer boundaries drawn
        const std::vector<gePoint2>* shape;  // null: the slotted blocks
    } cases[] = {
        {"one-block", 1.5, 0.2, 1, nullptr},      {"two-blocks-with-a-hole", 1.5, 0.0, 2, nullptr},
        {"wide-tool", 2.5, 0.5, 1, nullptr},      {"comb-0", 3.175 / 2, 0.0, 1, &comb},
        {"comb-0.05", 3.175 / 2, 0.05, 1, &comb}, {"M-0.2", 3.175 / 2, 0.2, 1, &m},
    };
    std::ostringstream input;
    input.precision(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<vdContour>> rings;
        for (int i = 0; i < c.outlines; ++i) rings.push_back(MakeRing(c.shape ? *c.shape : SlottedBlock(60.0 * i)));
        if (c.outlines > 1) rings.push_back(tp::testing::MakeCircle(70, 6, 3, true));
        auto group = tp::testing::MakeGroup(std::move(rings));
        bool flag = true;
        auto result = PrepareInlayBoundary(group.get(), c.r, c.allowance, &flag, nullptr, true);
        ASSERT_TRUE(result);
        EXPECT_FALSE(flag);
        double lo = 0, hi = 0;
        ASSERT_TRUE(result->GetZRange(lo, hi));
        EXPECT_EQ(lo, 0.0);
        EXPECT_EQ(hi, 0.0);
        input << "case " << c.name << ' ' << c.r << ' ' << c.allowance << '\n';
        WriteRings(input, "src", *group);
        WriteRings(input, "out", *result);
    }
    const auto run = tp::testing::RunPython(kOracle, input.str());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::istringstream out(run.out);
    int rows = 0;
    std::string name;
    for (double diff = 0, area = 0, apart = 1; out >> name >> diff >> area >> apart; ++rows) {
        SCOPED_TRACE(name);
        EXPECT_GT(area, 0.0);
        // Arcs sampled finely on both sides: what differs is a rim of a few microns.
        EXPECT_LT(diff, 1e-3 * area);
        EXPECT_LT(apart, kEdgesApart);
    }
    EXPECT_EQ(rows, static_cast<int>(std::size(cases))) << run.out;
}

// Prints, per case, how far (mm) the tool's disc at the worst point of the
// pocket rings reaches past the inlay boundary drawn by Shapely (the outline
// out by r, in by 2r, out by r + allowance): 0 when it reaches nowhere past
// it by more than half the tolerance. Input: "case name r allowance tol",
// then "src" and "ring" point lists.
const std::string kRingOracle = std::string(tp::testing::kPythonReadCases) + R"(
from shapely.prepared import prep
for c in cases:
    r, a, tol = c['values']
    inlay = region(c['src']).buffer(r, 256).buffer(-2 * r, 256).buffer(r + a, 256)
    # Centres at least r - tol / 2 inside need no closer look.
    safe = prep(inlay.buffer(-(r - tol / 2), 256))
    edge = inlay.boundary
    worst = 0.0
    for ring in c['ring']:
        for q in ring:
            point = Point(q)
            if safe.contains(point):
                continue
            d = edge.distance(point)
            worst = max(worst, r - (d if inlay.contains(point) else -d))
    print(c['name'], worst)
)";

// The rings' points, every `step` along their lines and within `tol` of their
// arcs, as one "ring" line each.
void WriteRingPoints(std::ostringstream& os, const vdContourGroup& rings, double step, double tol) {
    for (auto pos = rings.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        std::vector<gePoint2> points;
        c->Polygonize(points, tol);
        os << "ring";
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const gePoint2 a = points[i], b = points[i + 1];
            const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / step)));
            for (int k = 0; k < n; ++k)
                os << ' ' << a.x + (b.x - a.x) * k / n << ' ' << a.y + (b.y - a.y) * k / n;
        }
        if (!points.empty()) os << ' ' << points.back().x << ' ' << points.back().y;
        os << '\n';
    }
}

// The pocket's offset rings inside `boundary` (diagrammed on a copy) for a
// tool of radius r, as the pocket calculation steps them at `tol`; null when
// the diagram fails.
std::unique_ptr<vdContourGroup> PocketRings(const vdContourGroup& boundary, double r, double stepover, double tol) {
    const std::unique_ptr<vdContourGroup> copy = boundary.Clone();
    vdVoronoiDiagram diagram;
    diagram.ComputeVoronoiDiagramForContours(copy.get(), true, true, false, nullptr);
    if (diagram.failed) return nullptr;
    vdOffsetCreator creator(true, tol);
    return creator.CreateOffsets(r, stepover, 0.0, 0, r, false, true, diagram);
}

// Sharp notches and tips give inlay boundaries of arcs that run into lines and
// into each other along their tangents, where the offsets of the two only
// touch, and arcs of the tool's radius whose offset by it is their centre
// alone. The pocket rings inside, as the pocket calculation steps them at its
// tolerance, keep the tool's radius from the boundary within that tolerance,
// measured on our boundary and on Shapely's (notch fillets were cut 15-26 µm
// into, a tip narrowed at allowance 0 by 0.16 mm, and a piece whose ends
// rounding swapped once went the long way round, a full circle about a
// boundary point, half of it outside).
TEST_F(InlayBoundaryTest, PocketRingsInsideSharpNotchedBoundariesKeepTheToolsRadiusFromThem) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    constexpr double kR = 3.175 / 2, kStepover = 1.2;
    // The pocket's default tolerance (0.00004 in).
    constexpr double kTol = 0.001016;
    const std::vector<gePoint2> star = {{70, 10}, {75, 22}, {88, 22}, {78, 30}, {82, 43},
                                        {70, 35}, {58, 43}, {62, 30}, {52, 22}, {65, 22}};
    const std::vector<gePoint2> regular = tp::testing::MakeRegularStar({50, 50}, 5, 20, 8);
    // Teeth narrower than the tool between 20-degree notches.
    const std::vector<gePoint2> comb = tp::testing::MakeComb(0, 6, 5, 20, 1.5, 20);
    const std::vector<gePoint2> m = tp::testing::MakeSharpM(0);
    const struct {
        const char* name;
        const std::vector<gePoint2>* shape;
        double allowance;
    } cases[] = {{"star-0", &star, 0.0},          {"star-0.1", &star, 0.1},        {"star-0.18", &star, 0.18},
                 {"regular-0", &regular, 0.0},    {"regular-0.12", &regular, 0.12}, {"regular-0.14", &regular, 0.14},
                 {"comb-0", &comb, 0.0},          {"comb-0.05", &comb, 0.05},       {"comb-0.2", &comb, 0.2},
                 {"M-0", &m, 0.0},                {"M-0.05", &m, 0.05},             {"M-0.2", &m, 0.2}};
    std::ostringstream input;
    input.precision(12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto group = tp::testing::MakeGroup(MakeRing(*c.shape));
        auto boundary = PrepareInlayBoundary(group.get(), kR, c.allowance, nullptr, nullptr, true);
        ASSERT_TRUE(boundary);
        ASSERT_EQ(boundary->Count(), 1);
        auto rings = PocketRings(*boundary, kR, kStepover, kTol);
        ASSERT_TRUE(rings);
        EXPECT_GE(rings->Count(), 2);
        const vdContour& edge = *boundary->GetHead();
        // The first ring lies at the tool's radius, the others further in.
        int ring = 0;
        for (auto pos = rings->GetHeadPosition(); pos; ++ring) {
            const vdContour* r = vdContourGroup::GetNext(pos);
            // Signed: negative outside the boundary.
            double nearest = 1e9;
            std::vector<gePoint2> points;
            r->Polygonize(points, 1e-4);
            for (const gePoint2& q : points) {
                double best = 1e18;
                for (auto sp = edge.GetHeadPosition(); sp;)
                    best = std::min(best, edge.GetNext(sp)->ClosestDistSq(q, nullptr, nullptr, 1e-6));
                nearest = std::min(nearest, edge.IsPointInside(q, 0.0) ? std::sqrt(best) : -std::sqrt(best));
            }
            EXPECT_GT(nearest, kR - kTol) << "ring " << ring;
        }
        input << "case " << c.name << ' ' << kR << ' ' << c.allowance << ' ' << kTol << '\n';
        WriteRings(input, "src", *group);
        WriteRingPoints(input, *rings, 0.05, 1e-4);
    }
    const auto run = tp::testing::RunPython(kRingOracle, input.str());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::istringstream out(run.out);
    int rows = 0;
    std::string name;
    for (double past = 1; out >> name >> past; ++rows) {
        SCOPED_TRACE(name);
        EXPECT_LT(past, kTol);
    }
    EXPECT_EQ(rows, static_cast<int>(std::size(cases))) << run.out;
}

// Random stars, tools and allowances, against Shapely: the boundary's edges
// and the pocket rings' reach past them. The stars kept are those whose rings
// once reached 0.12-0.19 mm past the boundary, or whose boundary lay 50 µm off.
TEST_F(InlayBoundaryTest, RandomStarsGiveShapelysBoundaryAndPocketRingsInsideIt) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    constexpr double kTol = 0.001016;
    constexpr double kRadii[] = {0.8, 1.5875, 3.0};
    constexpr double kAllowances[] = {0.0, 0.05, 0.2, 0.1};
    constexpr int kKept[] = {2, 11, 14, 17, 21, 23};
    std::mt19937 rng(7);
    std::ostringstream edges, reach;
    edges.precision(12);
    reach.precision(12);
    for (int k = 0, kept = 0; k <= kKept[std::size(kKept) - 1]; ++k) {
        const std::vector<gePoint2> star = tp::testing::MakeRandomStar(rng, {50, 50}, 5 + k % 9, 8 + k % 5, 25);
        if (k != kKept[kept]) continue;
        ++kept;
        const std::string name = "star" + std::to_string(k);
        SCOPED_TRACE(name);
        const double r = kRadii[k % 3], allowance = kAllowances[k % 4];
        auto group = tp::testing::MakeGroup(MakeRing(star));
        auto boundary = PrepareInlayBoundary(group.get(), r, allowance, nullptr, nullptr, true);
        ASSERT_TRUE(boundary);
        auto rings = PocketRings(*boundary, r, 0.4 * r, kTol);
        ASSERT_TRUE(rings);
        edges << "case " << name << ' ' << r << ' ' << allowance << '\n';
        WriteRings(edges, "src", *group);
        WriteRings(edges, "out", *boundary);
        reach << "case " << name << ' ' << r << ' ' << allowance << ' ' << kTol << '\n';
        WriteRings(reach, "src", *group);
        WriteRingPoints(reach, *rings, 0.05, 1e-4);
    }
    const auto apart = tp::testing::RunPython(kOracle, edges.str());
    const auto past = tp::testing::RunPython(kRingOracle, reach.str());
    ASSERT_EQ(apart.exitCode, 0) << apart.out;
    ASSERT_EQ(past.exitCode, 0) << past.out;
    std::istringstream a(apart.out), p(past.out);
    int rows = 0;
    std::string name, again;
    for (double diff = 0, area = 0, edgesApart = 1, reached = 1;
         a >> name >> diff >> area >> edgesApart && p >> again >> reached; ++rows) {
        SCOPED_TRACE(name);
        EXPECT_LT(edgesApart, kEdgesApart);
        EXPECT_LT(reached, kTol);
    }
    EXPECT_EQ(rows, static_cast<int>(std::size(kKept))) << apart.out << past.out;
}

TEST_F(InlayBoundaryTest, NothingLeftAndBadValuesGiveNull) {
    auto strip = tp::testing::MakeGroup(MakeRing(tp::testing::MakeRect(0, 0, 30, 2)));  // narrower than 2r
    EXPECT_FALSE(PrepareInlayBoundary(strip.get(), 1.5, 0.1, nullptr, nullptr, true));
    auto block = tp::testing::MakeGroup(MakeRing(SlottedBlock(0)));
    for (double r : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(r);
        EXPECT_FALSE(PrepareInlayBoundary(block.get(), r, 0.1, nullptr, nullptr, true));
    }
    EXPECT_FALSE(PrepareInlayBoundary(block.get(), 1.5, -0.1, nullptr, nullptr, true));
    EXPECT_FALSE(PrepareInlayBoundary(block.get(), 1.5, std::nan(""), nullptr, nullptr, true));
    EXPECT_FALSE(PrepareInlayBoundary(nullptr, 1.5, 0.1, nullptr, nullptr, true));
    vdContourGroup empty(true);
    EXPECT_FALSE(OffsetInlayGroup(empty, 1.5, 0.1, nullptr, nullptr));
}

}  // namespace

}  // namespace unity_mcInlayBoundaryTest
