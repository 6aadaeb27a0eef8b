// Lead geometry: straight and circular leads, overcut, and the trims and drops of
// leads that would cut into the part.
#include "mcLeads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "../../tools/tests/mcTestJob.h"
#include "tpTestSupport.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace unity_mcLeadsTest {

namespace {

// The test framework builds a new fixture for each test, so no job is carried from one test to the
// next.
class LeadsTest : public ::testing::Test {
protected:
    mcTestJob job;
};

// A clockwise closed polygon through the points, back to the first.
std::unique_ptr<vdContour> Polygon(const std::vector<gePoint2>& pts) {
    auto c = std::make_unique<vdContour>(0.001);
    // At least two points are needed, since pts[1] is read without a check. The direction isn't
    // checked either: callers must list the points clockwise.
    c->AppendLine(pts[0], pts[1]);
    for (size_t i = 2; i < pts.size(); ++i) c->LineTo(pts[i]);
    // The closing side makes n points give n spans. A square started halfway along a side
    // therefore has 5, and the span counts expected below rely on that.
    c->LineTo(pts[0]);
    return c;
}

// Clockwise square of side 40 started halfway up its left side at (0, 20).
std::unique_ptr<vdContour> MidSquare() { return Polygon({{0, 20}, {0, 40}, {40, 40}, {40, 0}, {0, 0}}); }

// Sets only the lead-in switch, type and length. Angle, radius, overcut and lead-out keep their
// defaults unless a test changes them, and the island test counts on the default angle giving a
// lead square to the side.
mcLeadInOutData Leads(mcLeadType type, double length) {
    mcLeadInOutData d;
    d.DoLeadIn = true;
    d.LeadType = type;
    d.LeadLength = length;
    return d;
}

struct Led {
    std::unique_ptr<vdContourGroup> group;
    // Starts as true, so a test that expects false also shows that ApplyLeads wrote the flag.
    bool skipped = true;
    // Gives the first contour of the result and dereferences the group unchecked, so tests assert
    // the group first.
    const vdContour& Contour() const { return *group->GetHead(); }
};

Led Apply(const mcLeadInOutData& d, std::vector<std::unique_ptr<vdContour>> contours, bool leftSide) {
    vdContourGroup g(true);
    // The order is kept: the contour that gets the lead goes first and islands follow it.
    // Ownership moves into g, which is gone when Apply returns, while the tests go on reading the
    // returned group.
    for (auto& c : contours) g.AddTail(std::move(c));
    Led r;
    r.group = ApplyLeads(d, &g, leftSide, r.skipped);
    return r;
}

Led Apply(const mcLeadInOutData& d, std::unique_ptr<vdContour> c, bool leftSide) {
    std::vector<std::unique_ptr<vdContour>> v;
    // A braced list would have to copy its elements, which unique_ptr forbids, so the contour is
    // moved in.
    v.push_back(std::move(c));
    return Apply(d, std::move(v), leftSide);
}

void ExpectNear(const gePoint2& p, double x, double y, double eps = 1e-6) {
    EXPECT_NEAR(p.x, x, eps);
    EXPECT_NEAR(p.y, y, eps);
}

TEST_F(LeadsTest, LinearLeadInEndsAtStartOnTheRequestedSide) {
    // The angle is measured from the line running back from the start. Travel begins upwards, so
    // at 45 degrees on the left a lead of 10 starts 7.071 to the left of and 7.071 below (0, 20),
    // at (-7.071, 12.929).
    struct Case { bool corner; double angle; bool left; gePoint2 from; } cases[] = {
        {false, 90, false, {10, 20}},   // right of travel: inside the clockwise square
        {false, 90, true, {-10, 20}},   // left: outside
        {true, 0, true, {0, -10}},      // along the first side, behind the start
        {false, 45, true, {-7.0710678, 12.9289322}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        auto shape = c.corner ? Polygon({{0, 0}, {0, 40}, {40, 40}, {40, 0}}) : MidSquare();
        auto d = Leads(LINEAR_LEAD, 10);
        d.LinearLeadAngle = c.angle;
        Led r = Apply(d, std::move(shape), c.left);
        ASSERT_TRUE(r.group);
        EXPECT_FALSE(r.skipped);
        const vdSpan* lead = r.Contour().GetFirstSpan();
        EXPECT_TRUE(lead->IsType(vdSpanType::LeadInLine));
        ExpectNear(lead->StartPoint2D(), c.from.x, c.from.y);
        ExpectNear(lead->EndPoint2D(), 0, c.corner ? 0 : 20);
        // One span more than the bare shape: the lead-in is added, and lead-out is not switched on
        // here.
        EXPECT_EQ(r.Contour().Count(), (c.corner ? 4 : 5) + 1);
    }
    // Laid along the tangent, the lead is beside neither side: the side test
    // counts it as outside, so with the inside requested it is dropped.
    auto d = Leads(LINEAR_LEAD, 10);
    d.LinearLeadAngle = 0;
    Led r = Apply(d, Polygon({{0, 0}, {0, 40}, {40, 40}, {40, 0}}), false);
    ASSERT_TRUE(r.group);
    // Dropping a lead is no failure: the group still comes back with the contour's own four sides,
    // and only the flag tells.
    EXPECT_TRUE(r.skipped);
    EXPECT_EQ(r.Contour().Count(), 4);
}

TEST_F(LeadsTest, CircularLeadIsCappedAtAQuarterCircleAndTangent) {
    // The asked length of 100 is far beyond a quarter circle of radius 10, which is 15.71 long, so
    // the cap decides. The arc's centre is (-10, 20), and a quarter turn back from (0, 20) puts
    // its start at (-10, 10).
    auto d = Leads(CIRCULAR_LEAD, 100);
    d.CirularLeadRadius = 10;
    Led r = Apply(d, MidSquare(), true);
    ASSERT_TRUE(r.group);
    const vdSpan* lead = r.Contour().GetFirstSpan();
    ASSERT_TRUE(lead->IsType(vdSpanType::LeadInArc));
    EXPECT_NEAR(lead->GetLength(1e-4), 10 * M_PI / 2, 1e-2);
    ExpectNear(lead->StartPoint2D(), -10, 10);
    ExpectNear(lead->EndPoint2D(), 0, 20);
    // The arc must arrive pointing straight up, the way the contour sets off, so that the tool
    // doesn't change direction at the join.
    const geVector2 t = lead->EndVector(true);
    ExpectNear({t.x, t.y}, 0, 1);
}

TEST_F(LeadsTest, OvercutRunsOnPastTheStartAndLeadOutFollowsIt) {
    // The square is 160 round. An overcut of 30 uses the 20 left on the first side and then 10 of
    // the top, ending at (10, 40). One of 500 is held to a single further lap and ends back at the
    // start.
    struct Case { double overcut; double extra; gePoint2 end; } cases[] = {
        {5, 5, {0, 25}}, {30, 30, {10, 40}}, {500, 160, {0, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overcut);
        auto d = Leads(LINEAR_LEAD, 10);
        d.OvercutDistance = c.overcut;
        d.DoLeadOut = true;
        Led r = Apply(d, MidSquare(), true);
        ASSERT_TRUE(r.group);
        const vdContour& led = r.Contour();
        // Lead-in, one lap, overcut and lead-out: an overcut of 5 gives 10 + 160 + 5 + 10 = 185.
        EXPECT_NEAR(led.Length(), 10 + 160 + c.extra + 10, 1e-6);
        const vdSpan* out = led.GetLastSpan();
        EXPECT_TRUE(out->IsType(vdSpanType::LeadOutLine));
        ExpectNear(out->StartPoint2D(), c.end.x, c.end.y);
    }
}

TEST_F(LeadsTest, NoLeadsWithoutTheMasterSwitchOrOnOpenContours) {
    mcLeadInOutData d = Leads(LINEAR_LEAD, 10);
    d.DoLeadIn = false;
    d.DoLeadOut = true;
    d.OvercutDistance = 5;
    Led r = Apply(d, MidSquare(), false);
    ASSERT_TRUE(r.group);
    // With lead-in off, the lead-out and the overcut set above do nothing either: the length is
    // still one plain lap.
    EXPECT_NEAR(r.Contour().Length(), 160, 1e-9);

    auto open = std::make_unique<vdContour>(0.001);
    open->AppendLine(gePoint2{0, 0}, gePoint2{10, 0});
    Led o = Apply(Leads(LINEAR_LEAD, 10), std::move(open), false);
    ASSERT_TRUE(o.group);
    EXPECT_EQ(o.Contour().Count(), 1);
    // A null group gives a null result. The flag is passed only because the call needs one.
    EXPECT_FALSE(ApplyLeads(d, nullptr, false, r.skipped));
}

// Lead-in from (10, 20) to the start (0, 20) inside the square, with an island.
TEST_F(LeadsTest, LeadIntoAnIslandIsCutBackAtTheCrossing) {
    // The parameter counts from the contour outwards, so 0.3 of a lead of 10 is x = 3. The wide
    // island's edge is at 4, but the lead goes back to the last clear sample, not to the edge.
    struct Case { double islandLeft, islandRight, keptX; } cases[] = {
        {4, 30, 3},        // samples 4..9 inside: cut back to parameter 0.3
        {5.6, 6.0, 5.6},   // narrower than the sample spacing: cut at the exact crossing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.islandLeft);
        std::vector<std::unique_ptr<vdContour>> v;
        v.push_back(MidSquare());
        v.push_back(Polygon({{c.islandLeft, 15}, {c.islandLeft, 25}, {c.islandRight, 25}, {c.islandRight, 15}}));
        Led r = Apply(Leads(LINEAR_LEAD, 10), std::move(v), false);
        ASSERT_TRUE(r.group);
        // The flag is set for a shortened lead as well as for a dropped one, so the first span's
        // type is needed to tell them apart.
        EXPECT_TRUE(r.skipped);
        const vdSpan* lead = r.Contour().GetFirstSpan();
        ASSERT_TRUE(lead->IsType(vdSpanType::LeadInLine));
        ExpectNear(lead->StartPoint2D(), c.keptX, 20, 1e-3);
        ExpectNear(lead->EndPoint2D(), 0, 20);
    }
}

TEST_F(LeadsTest, LeadOnTheWrongSideIsDropped) {
    // At the 45 degree start corner the right of travel lies outside the clockwise triangle.
    Led r = Apply(Leads(LINEAR_LEAD, 10), Polygon({{0, 0}, {0, 20}, {20, 20}}), false);
    ASSERT_TRUE(r.group);
    // Square to the first side, the lead would start at (10, 0), while the triangle holds only
    // points whose y is at least their x.
    EXPECT_TRUE(r.skipped);
    EXPECT_EQ(r.Contour().Count(), 3);
}

TEST_F(LeadsTest, TangentCircularLeadOnACircleDependsOnTheRadii) {
    for (double radius : {10.0, 30.0}) {
        SCOPED_TRACE(radius);
        auto circle = std::make_unique<vdContour>(0.001);
        // Two half circles between points 40 apart make a circle of radius 20, the limit the
        // lead's radius is compared with below.
        circle->AppendArc(gePoint2{20, 0}, gePoint2{-20, 0}, 1.0);
        circle->ArcTo(gePoint2{20, 0}, 1.0);
        // A length of 10 is less than a quarter circle at either radius (15.7 and 47.1), so the
        // cap plays no part and only the radius decides.
        auto d = Leads(CIRCULAR_LEAD, 10);
        d.CirularLeadRadius = radius;
        Led r = Apply(d, std::move(circle), true);  // left of anticlockwise travel: inside
        ASSERT_TRUE(r.group);
        const bool kept = r.Contour().GetFirstSpan()->IsType(vdSpanType::LeadInArc);
        EXPECT_EQ(kept, radius < 20);   // a lead wider than the arc would gouge it
        EXPECT_EQ(r.skipped, !kept);
    }
}

TEST_F(LeadsTest, UnusableLengthsSwitchTheirFeatureOff) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { mcLeadType type; double length, radius, overcut; } cases[] = {
        {LINEAR_LEAD, inf, 10, 0}, {LINEAR_LEAD, -5, 10, 0}, {CIRCULAR_LEAD, 10, inf, 0},
        {CIRCULAR_LEAD, 10, -1, 0}, {LINEAR_LEAD, 0, 10, inf}, {LINEAR_LEAD, nan, 10, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        auto d = Leads(c.type, c.length);
        d.CirularLeadRadius = c.radius;
        // An infinite overcut is ignored altogether, unlike the finite 500 in the overcut test,
        // which is cut down to one lap.
        d.OvercutDistance = c.overcut;
        Led r = Apply(d, MidSquare(), true);
        ASSERT_TRUE(r.group);
        const vdContour& led = r.Contour();
        EXPECT_EQ(led.Count(), 5);
        EXPECT_NEAR(led.Length(), 160, 1e-9);
    }
}

// Writes the point count and then the x y pairs, the layout that points() in the script reads
// back. The number of digits is set by the caller on the stream.
void WritePolyline(std::ostream& os, const std::vector<gePoint2>& pts) {
    os << pts.size();
    for (const gePoint2& p : pts) os << ' ' << p.x << ' ' << p.y;
    os << '\n';
}

// Random lead-ins into a square with narrow and wide islands: an independent
// geometry library confirms that every kept lead stays inside the part, enters
// no island and ends at the contour's start.
TEST_F(LeadsTest, KeptLeadsCrossNoIslandByAnIndependentOracle) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    // The fixed seed repeats the same cases from run to run. Adding, removing or reordering a draw
    // changes every case after it, and with them the counts checked at the end.
    std::mt19937 rng(18);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::ostringstream in;
    // 17 digits carry a double through text unchanged, so rounding can't use up the script's 1e-6
    // tolerances.
    in.precision(17);
    int kept = 0;
    int trimmed = 0;
    for (int n = 0; n < 40; ++n) {
        std::vector<std::unique_ptr<vdContour>> v;
        v.push_back(Polygon({{0, 50}, {0, 100}, {100, 100}, {100, 0}, {0, 0}}));
        const int islands = 1 + n % 3;
        for (int k = 0; k < islands; ++k) {
            // Islands begin at least 2 from the left side, so none covers the start at (0, 50).
            // Widths from 0.05 to 2.05 give both slivers and wider blocks.
            const double x = 2 + 30 * u(rng), y = 35 + 14 * u(rng), w = 0.05 + 2 * u(rng), h = 2 + 20 * u(rng);
            v.push_back(Polygon({{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}));
        }
        auto d = Leads(n % 2 ? CIRCULAR_LEAD : LINEAR_LEAD, 5 + 40 * u(rng));
        d.LinearLeadAngle = 10 + 80 * u(rng);
        d.CirularLeadRadius = 5 + 20 * u(rng);
        std::vector<std::vector<gePoint2>> polys;
        // The outlines are sampled now because the contours are moved into Apply just below.
        for (const auto& c : v) {
            polys.emplace_back();
            c->Polygonize(polys.back(), 0.001);
        }
        Led r = Apply(d, std::move(v), false);
        ASSERT_TRUE(r.group);
        const vdSpan* first = r.Contour().GetFirstSpan();
        // A dropped lead leaves nothing to check, so the case isn't sent to the script.
        if (!first->IsLeadInType()) continue;
        ++kept;
        // The lead is known to be present here, so a set flag means that it was shortened.
        trimmed += r.skipped;
        std::vector<gePoint2> lead;
        first->Polygonize(lead, 0.001, true);
        in << polys.size() << '\n';
        // The lead goes first, then the part, then its islands. The count written before them
        // leaves the lead out, and the script relies on this order.
        WritePolyline(in, lead);
        for (const auto& p : polys) WritePolyline(in, p);
    }
    // If nearly all leads were dropped, the script would have little to check and would pass for
    // nothing. These two bounds make sure that enough leads were kept and enough were shortened.
    ASSERT_GT(kept, 10);
    EXPECT_GT(trimmed, 3);
    // Overlaps are measured by length, so a lead that merely touches an island's edge, as one cut
    // at the exact crossing does, is accepted.
    const char* program = R"(
import sys
from shapely.geometry import LineString, Point, Polygon
tok = sys.stdin.read().split()
pos = 0
def take():
    global pos
    pos += 1
    return float(tok[pos - 1])
def points():
    n = int(take())
    return [(take(), take()) for _ in range(n)]
bad = 0
case = 0
while pos < len(tok):
    count = int(take())
    lead = LineString(points())
    polys = [Polygon(points()) for _ in range(count)]
    part, islands = polys[0], polys[1:]
    if lead.difference(part.buffer(1e-6)).length > 1e-6: bad += 1; print("outside", case)
    for isl in islands:
        if lead.intersection(isl).length > 1e-6: bad += 1; print("island", case)
    if Point(lead.coords[-1]).distance(Point(0, 50)) > 1e-6: bad += 1; print("end", case)
    case += 1
print("bad", bad)
)";
    const auto res = tp::testing::RunPython(program, in.str());
    ASSERT_EQ(res.exitCode, 0) << res.out;
    // The script exits with 0 even when it counts bad leads, so the exit code shows only that it
    // ran. The verdict is in its last line.
    EXPECT_NE(res.out.find("bad 0"), std::string::npos) << res.out;
}

}  // namespace

}  // namespace unity_mcLeadsTest
