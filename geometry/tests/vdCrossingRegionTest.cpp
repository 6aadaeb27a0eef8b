#include "vdCrossingRegion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "geTestShapes.h"
#include "tpShapelyCases.h"
#include "tpTestSupport.h"
#include "vdContourGroup.h"

namespace unity_vdCrossingRegionTest {

namespace {

using namespace tp::testing;

constexpr double kNestTol = 0.001;

std::vector<gePoint2> Diamond(gePoint2 c, double half) {
    return {{c.x - half, c.y}, {c.x, c.y - half}, {c.x + half, c.y}, {c.x, c.y + half}};
}

// The point of the circle about (30, 30) of radius 20 at the angle (degrees).
gePoint2 OnCircle(double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    return {30 + 20 * std::cos(a), 30 + 20 * std::sin(a)};
}

// That circle as four quarter arcs, anticlockwise from angle 0.
std::unique_ptr<vdContour> QuarterArcCircle() {
    auto c = std::make_unique<vdContour>(kNestTol);
    const double bulge = std::tan(std::numbers::pi / 8);
    for (int k = 0; k < 4; ++k) c->AppendArc(OnCircle(90.0 * k), OnCircle(90.0 * (k + 1)), bulge);
    return c;
}

// A drawing: an outline (the square 10..50 unless a circle is asked for) and
// islands, or islands alone.
struct Drawing {
    const char* name;
    std::vector<std::vector<gePoint2>> islands;
    bool crosses;
    enum Outline { Square, Circle, None } outline = Square;
};

// The drawing, turned by `degrees` about (30, 30) (its vertices then lie on
// the edges they meet only to rounding), and with `backwards` every contour
// run the other way and the islands put before the outline.
std::unique_ptr<vdContourGroup> Make(const Drawing& d, double degrees = 0, bool backwards = false) {
    const double a = degrees * std::numbers::pi / 180.0;
    const auto turn = [a](std::vector<gePoint2> pts) {
        for (gePoint2& p : pts) {
            const double x = p.x - 30, y = p.y - 30;
            p = {30 + x * std::cos(a) - y * std::sin(a), 30 + x * std::sin(a) + y * std::cos(a)};
        }
        return pts;
    };
    std::vector<std::unique_ptr<vdContour>> contours;
    if (d.outline == Drawing::Square) contours.push_back(MakeRing(turn(MakeRect(10, 10, 50, 50)), kNestTol));
    if (d.outline == Drawing::Circle) contours.push_back(QuarterArcCircle());
    for (const std::vector<gePoint2>& island : d.islands) contours.push_back(MakeRing(turn(island), kNestTol));
    if (backwards) {
        for (auto& c : contours) EXPECT_TRUE(c->Reverse());
        std::reverse(contours.begin(), contours.end());
    }
    return MakeGroup(std::move(contours));
}

// Contours that meet only where a vertex of one lies on the other (on an edge,
// on an arc, on a vertex), or that run along each other: crossing where part of
// one lies on the other's far side, touching where it does not.
const std::vector<Drawing>& MeetingDrawings() {
    static const std::vector<Drawing> drawings = {
        // A vertex on an edge.
        {"two vertices on the bottom edge, the stretch between them below it",
         {{{25, 20}, {30, 10}, {30, 5}, {36, 5}, {36, 10}, {41, 20}}},
         true},
        {"a vertex on the bottom edge, both neighbours inside", {{{25, 20}, {30, 10}, {36, 20}}}, false},
        {"two vertices on a slanted edge, the stretch between them across it",
         {{{30, 30}, {20, 40}, {40, 40}}, {{25, 35}, {20, 30}, {17, 35}, {22, 38}, {26, 38}}},
         true},
        {"two vertices on a slanted edge, the stretch between them on the near side",
         {{{30, 30}, {20, 40}, {40, 40}}, {{25, 35}, {20, 30}, {17, 35}, {22, 38}}},
         false},
        {"a diamond entering a rectangle through its two vertices on the rectangle's side",
         {{{15, 15}, {30, 15}, {30, 45}, {15, 45}}, {{30, 25}, {24, 30}, {30, 35}, {42, 30}}},
         true},
        {"a diamond beside a rectangle, its two vertices on the rectangle's side",
         {{{15, 15}, {30, 15}, {30, 45}, {15, 45}}, {{30, 25}, {36, 30}, {30, 35}, {42, 30}}},
         false},
        // A vertex on a vertex.
        {"a vertex on the outline's corner, one neighbour outside", {{{10, 10}, {20, 15}, {5, 12}}}, true},
        {"a vertex on the outline's corner, both neighbours inside", {{{10, 10}, {20, 15}, {15, 20}}}, false},
        {"a diamond on two corners of a square, half of it inside",
         {{{30, 20}, {40, 20}, {40, 30}, {30, 30}}, {{30, 20}, {35, 25}, {30, 30}, {25, 25}}},
         true},
        {"a triangle on two corners of a square, outside it",
         {{{30, 20}, {40, 20}, {40, 30}, {30, 30}}, {{30, 20}, {30, 30}, {25, 25}}},
         false},
        {"two squares sharing a corner from outside", {{{20, 20}, {30, 20}, {30, 30}, {20, 30}}, {{30, 30}, {40, 30}, {40, 40}, {30, 40}}},
         false},
        // An edge along an edge.
        {"along the bottom edge, then out below it and back",
         {{{20, 20}, {20, 10}, {25, 10}, {25, 5}, {35, 5}, {35, 10}, {40, 10}, {40, 20}}},
         true},
        {"along the bottom edge and back inside", {{{20, 20}, {20, 10}, {40, 10}, {40, 20}}}, false},
        {"along the bottom edge and round the corner up the side", {{{30, 20}, {30, 10}, {10, 10}, {10, 30}, {20, 30}}},
         false},
        {"along the bottom edge to the corner, then out", {{{30, 20}, {30, 10}, {10, 10}, {5, 5}, {5, 20}, {10, 20}}},
         true},
        {"from the corner along the bottom edge, in, and out through the side",
         {{{10, 10}, {20, 10}, {20, 20}, {10, 25}, {5, 15}}},
         true},
        {"along the side in pieces of its own, then out",
         {{{20, 20}, {20, 10}, {22, 10}, {26, 10}, {30, 10}, {30, 5}, {35, 5}, {35, 10}, {40, 10}, {40, 20}}},
         true},
        {"two islands sharing an edge from outside", {{{20, 20}, {30, 20}, {30, 30}, {20, 30}}, {{30, 22}, {40, 22}, {40, 28}, {30, 28}}},
         false},
        {"two islands sharing an edge, one reaching into the other",
         {{{20, 20}, {30, 20}, {30, 30}, {20, 30}}, {{30, 22}, {40, 22}, {40, 28}, {30, 28}, {30, 26}, {28, 25}, {30, 24}}},
         true},
        // A vertex on an arc.
        {"two vertices on the circle, the stretch between them outside",
         {{{30, 28}, OnCircle(250), {OnCircle(250).x, 6}, {OnCircle(290).x, 6}, OnCircle(290)}},
         true,
         Drawing::Circle},
        {"two vertices on the circle, the chord between them inside", {{{30, 20}, OnCircle(250), OnCircle(290)}}, false,
         Drawing::Circle},
        {"a vertex on the circle, both neighbours outside", {{OnCircle(270), {35, 2}, {25, 2}}}, false,
         Drawing::Circle},
        // A contour crossing itself.
        {"a figure eight of two triangles", {{{20, 20}, {40, 40}, {40, 20}, {20, 40}}}, true},
        {"a figure eight through a vertex of its own", {{{20, 20}, {30, 30}, {40, 40}, {40, 20}, {30, 30}, {20, 40}}}, true},
        {"a figure eight alone", {{{20, 20}, {40, 40}, {40, 20}, {20, 40}}}, true, Drawing::None},
        {"two squares joined at a corner, drawn as one contour",
         {{{20, 20}, {30, 20}, {30, 30}, {40, 30}, {40, 40}, {30, 40}, {30, 30}, {20, 30}}},
         false},
        {"a contour with a slit cut into it, out and back along one line",
         {{{20, 20}, {40, 20}, {40, 40}, {30, 40}, {30, 30}, {30, 40}, {20, 40}}},
         false},
        {"a contour whose vertex touches its own edge from inside",
         {{{20, 20}, {40, 20}, {40, 40}, {31, 40}, {31, 21}, {30, 20}, {29, 21}, {29, 40}, {20, 40}}},
         false},
    };
    return drawings;
}

// The drawing's rings as x y pairs, a line each, tagged.
void WriteRings(std::ostringstream& os, const char* tag, const vdContourGroup& group) {
    for (const vdContour* c : GroupMembers(group)) {
        std::vector<gePoint2> pts;
        const int n = c->Polygonize(pts, kNestTol / 4);
        os << tag;
        for (int i = 0; i < n; ++i) os << ' ' << pts[i].x << ' ' << pts[i].y;
        os << '\n';
    }
}

// For every case ("case name outline", then its "src" and "out" rings): the
// area of the symmetric difference of the region rebuilt and Shapely's (the
// outline, when there is one, less the islands, each ring read even-odd as
// make_valid reads it), and Shapely's area and perimeter.
const std::string kRegionOracle = std::string(tp::testing::kPythonReadCases) + R"PY(
from shapely.ops import unary_union
from shapely.validation import make_valid
for c in cases:
    src = [make_valid(Polygon(ring)) for ring in c['src']]
    want = src[0].difference(unary_union(src[1:])) if c['values'][0] else unary_union(src)
    got = region(c['out'])
    print(want.symmetric_difference(got).area, want.area, want.length)
)PY";

}  // namespace

TEST(CrossingRegionTest, ContoursMeetingAtAVertexCrossOnlyWherePartOfOneLiesBeyondTheOther) {
    for (const Drawing& d : MeetingDrawings()) {
        for (const double degrees : {0.0, 30.0}) {
            SCOPED_TRACE(::testing::Message() << d.name << ", turned " << degrees);
            const auto group = Make(d, degrees);
            EXPECT_EQ(ClosedContoursCross(*group, kNestTol), d.crosses);
            EXPECT_EQ(ClosedContoursCross(*Make(d, degrees, true), kNestTol), d.crosses) << "backwards";
            // A touch is left as drawn; a crossing rebuilt, and said to cross, so
            // that a caller can tell a failed rebuild from no crossing.
            bool crossing = !d.crosses;
            EXPECT_EQ(SimpleRegionWhereCrossing(*group, kNestTol, &crossing) != nullptr, d.crosses);
            EXPECT_EQ(crossing, d.crosses);
        }
    }
}

// The rebuilt region of each crossing drawing is Shapely's: the outline less
// its islands, a contour crossing itself read even-odd (the parts it encloses
// an odd number of times).
TEST(CrossingRegionTest, ARegionRebuiltWhereContoursMeetAtAVertexOrCrossThemselvesIsShapelys) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    std::ostringstream input;
    std::vector<const Drawing*> cases;
    for (const Drawing& d : MeetingDrawings()) {
        if (!d.crosses) continue;
        const auto group = Make(d);
        const auto rebuilt = SimpleRegionWhereCrossing(*group, kNestTol);
        ASSERT_NE(rebuilt, nullptr) << d.name;
        cases.push_back(&d);
        input << "case " << cases.size() << ' ' << (d.outline == Drawing::None ? 0 : 1) << '\n';
        WriteRings(input, "src", *group);
        WriteRings(input, "out", *rebuilt);
    }
    const auto result = tp::testing::RunPython(kRegionOracle, input.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream out(result.out);
    for (const Drawing* d : cases) {
        SCOPED_TRACE(d->name);
        double diff = -1, area = 0, length = 0;
        ASSERT_TRUE(out >> diff >> area >> length);
        EXPECT_GT(area, 1.0);
        // Arcs come back as chords within the nesting tolerance.
        EXPECT_LT(diff, kNestTol * length) << "of " << area;
    }
}

TEST(CrossingRegionTest, EdgesCrowdedInOnePlaceOfALargeDrawingAreComparedWithTheirNeighboursOnly) {
    // A finely sampled ring (20,000 edges, radius 10) with 200 small diamonds
    // along its inside, all in the middle of a 10,000 mm sheet: the sheet's
    // size sets the drawing's grid, so the ring and its diamonds fall in one or
    // two of its cells. The crossing is still found, a vertex on a vertex
    // still only touches, and the edges compared stay a few per edge (all of
    // them with all of them would be some 10^8).
    constexpr int kRingEdges = 20000;
    const gePoint2 centre{5000, 5000};
    struct Case {
        const char* name;
        double extra;  // the last diamond's centre beyond the others' (radius 9.9)
        bool crosses;
    };
    for (const Case& c : {Case{"inside", 0.0, false}, Case{"vertex on the ring's vertex", 0.05, false},
                          Case{"poking 0.01 past the ring", 0.06, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<vdContour>> contours;
        contours.push_back(MakeRing(MakeRect(0, 0, 10000, 10000)));
        contours.push_back(MakeRing(MakeRegularStar(centre, kRingEdges / 2, 10, 10)));
        for (int i = 0; i < 199; ++i) {
            const double a = 2 * std::numbers::pi * (i + 0.5) / 200;
            contours.push_back(MakeRing(Diamond({centre.x + 9.9 * std::cos(a), centre.y + 9.9 * std::sin(a)}, 0.05)));
        }
        // Above the centre, where the ring has a vertex at radius 10.
        contours.push_back(MakeRing(Diamond({centre.x, centre.y + 9.9 + c.extra}, 0.05)));
        const auto group = MakeGroup(std::move(contours));

        const std::uint64_t before = vdCrossingPairWork();
        EXPECT_EQ(ClosedContoursCross(*group, kNestTol), c.crosses);
        const std::uint64_t work = vdCrossingPairWork() - before;
        EXPECT_LT(work, 100u * (kRingEdges + 4 + 200 * 4)) << work;
    }
}

}  // namespace unity_vdCrossingRegionTest
