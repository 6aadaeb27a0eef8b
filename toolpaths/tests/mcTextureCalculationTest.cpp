// The texture geometry: the sliders' ratios (one table), stroke lines clipped
// to a boundary against Shapely's own intersections, the scoops' depth bounds
// and the strokes too short to cut.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "../../geometry/tests/geTestShapes.h"
#include "mcOperationParameterData.h"
#include "mcTextureCalculation.h"
#include "tpTestSupport.h"
#include "utRandomValue.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdSpan.h"
#include "vrRandomStrokes.h"

namespace unity_mcTextureCalculationTest {

namespace {

constexpr double kTol = 0.001;

// The last line returns to the first point and closes the contour. The first two points are read
// without a check, so at least two must be given.
std::unique_ptr<vdContour> Polygon(const std::vector<gePoint2>& points) {
    auto c = std::make_unique<vdContour>(kTol);
    c->AppendLine(points[0], points[1]);
    for (std::size_t i = 2; i < points.size(); ++i) c->LineTo(points[i]);
    c->LineTo(points[0]);
    return c;
}

// The sliders are applied because the later tests rely on the ratios they give, such as the least
// depth ratio of 0.52.
mcTextureParameterData Record() {
    mcTextureParameterData r;  // 10, 4, 3 mm
    ApplyTextureSliders(r);
    return r;
}

}  // namespace

TEST(TextureCalculationTest, SlidersSetTheRatiosOfLengthDepthScatterAndOverlap) {
    // The table fits 1 - 0.95p/100 for length and depth, p/200 for scatter and 1 - p/100 for
    // overlap, cut off after two decimals. For p = 33 the first gives 0.6865, expected as 0.68,
    // and the second 0.165, expected as 0.16, so rounding up would fail.
    const struct {
        int p;
        double lengthMin, scatterMax, overlapMin;
    } cases[] = {{50, 0.52, 0.25, 0.50}, {100, 0.05, 0.50, 0.00}, {0, 1.00, 0.00, 1.00}, {33, 0.68, 0.16, 0.67}};
    for (const auto& c : cases) {
        mcTextureParameterData r;
        r.LengthSlider = r.DepthSlider = r.StepoverSlider = r.OverlapSlider = c.p;
        ApplyTextureSliders(r);
        SCOPED_TRACE(c.p);
        EXPECT_NEAR(r.Length.GetMinRatio(), c.lengthMin, 1e-12);
        EXPECT_NEAR(r.Depth.GetMinRatio(), c.lengthMin, 1e-12);
        EXPECT_EQ(r.Length.GetMaxRatio(), 1.0);
        EXPECT_EQ(r.Stepover.GetMinRatio(), 0.0);
        EXPECT_NEAR(r.Stepover.GetMaxRatio(), c.scatterMax, 1e-12);
        EXPECT_NEAR(r.Overlap.GetMinRatio(), c.overlapMin, 1e-12);
        EXPECT_EQ(r.Angle.GetMinRatio(), 1.0);  // no slider: untouched
    }
}

TEST(TextureCalculationTest, ClippedStrokesAreTheIntersectionsShapelyFinds) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    // A fixed seed gives the same strokes on each run, so a failure can be repeated.
    utSeedRandom(7);
    mcTextureParameterData r = Record();
    r.Angle.SetValue(30);
    // The strokes fill a box larger than the boundary, which runs from 10 to 90 and from 10 to 70,
    // so parts of them have to be cut away at its outer edge as well as at the hole.
    vrRandomStrokes rows(geBox2({0, 0}, {100, 80}), r.Length, r.Stepover, r.Overlap, r.Angle);
    std::unique_ptr<vdContourGroup> strokes = rows.TakeResult();
    ASSERT_NE(strokes, nullptr);
    // A frame with a hole and a notch: even-odd holes and reflex corners.
    vdContourGroup boundary;
    // These coordinates are repeated in the Python script below; change both together.
    const std::vector<gePoint2> outer = {{10, 10}, {90, 10}, {90, 70}, {50, 40}, {10, 70}};
    const std::vector<gePoint2> hole = {{30, 20}, {60, 20}, {60, 30}, {30, 30}};
    boundary.AddTail(Polygon(outer));
    boundary.AddTail(Polygon(hole));
    mcStrokeClipOutcome outcome;
    // The start value of -1 is no valid share, so the check for 100 also proves that the progress
    // callback was called.
    int lastShare = -1;
    const std::unique_ptr<vdContourGroup> inside = ClipStrokesToBoundary(
        *strokes, boundary, kTol, [&](int share) { lastShare = share; return true; }, outcome);
    ASSERT_EQ(outcome, mcStrokeClipOutcome::Clipped);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(lastShare, 100);

    std::ostringstream in;
    // Twelve digits keep the rounding of the text far below the 1e-6 that the comparison allows;
    // the stream's default of six would not.
    in.precision(12);
    for (auto pos = strokes->GetHeadPosition(); pos;) {
        const vdContour* s = vdContourGroup::GetNext(pos);
        in << "S " << s->StartPoint2D().x << " " << s->StartPoint2D().y << " " << s->EndPoint2D().x << " "
           << s->EndPoint2D().y << "\n";
    }
    for (auto pos = inside->GetHeadPosition(); pos;) {
        const vdContour* s = vdContourGroup::GetNext(pos);
        in << "P " << s->StartPoint2D().x << " " << s->StartPoint2D().y << " " << s->EndPoint2D().x << " "
           << s->EndPoint2D().y << "\n";
    }
    // S lines are whole strokes and P lines the clipped pieces. The script adds up the length of
    // the strokes inside the region, the length of the pieces, and the length of the pieces
    // outside the region grown by 1e-6. Equal totals alone could hide a piece in the wrong place,
    // which the third sum catches.
    const tp::testing::ProcessResult oracle = tp::testing::RunPython(R"(
import sys
from shapely.geometry import Polygon, LineString
region = Polygon([(10,10),(90,10),(90,70),(50,40),(10,70)], [[(30,20),(60,20),(60,30),(30,30)]])
want = got = 0.0
outside = 0.0
for line in sys.stdin:
    k, *v = line.split()
    x0, y0, x1, y1 = map(float, v)
    seg = LineString([(x0, y0), (x1, y1)])
    if k == 'S':
        want += seg.intersection(region).length
    else:
        got += seg.length
        outside += seg.difference(region.buffer(1e-6)).length
print('%.9f %.9f %.9f' % (want, got, outside))
)", in.str());
    ASSERT_EQ(oracle.exitCode, 0) << oracle.out;
    std::istringstream out(oracle.out);
    double want = 0, got = 0, outside = 1;
    out >> want >> got >> outside;
    // Without this lower bound two empty results would agree at zero and pass. It also fails when
    // the script printed nothing, since want then stays 0.
    EXPECT_GT(want, 1000.0);
    EXPECT_NEAR(got, want, want * 1e-9 + 1e-6);
    EXPECT_LT(outside, 1e-6);

    // Cancelling frees everything and gives nothing.
    EXPECT_EQ(ClipStrokesToBoundary(*strokes, boundary, kTol, [](int) { return false; }, outcome), nullptr);
    EXPECT_EQ(outcome, mcStrokeClipOutcome::Cancelled);
    // An open line encloses nothing, which is reported as NoRegion and not as an empty result.
    // This call also passes an empty callback, so progress is optional.
    vdContourGroup open;
    auto line = std::make_unique<vdContour>(kTol);
    line->AppendLine(gePoint2{0, 0}, gePoint2{5, 5});
    open.AddTail(std::move(line));
    EXPECT_EQ(ClipStrokesToBoundary(*strokes, open, kTol, {}, outcome), nullptr);
    EXPECT_EQ(outcome, mcStrokeClipOutcome::NoRegion);
}

// The deepest point is Depth times length / Length times a drawn ratio from 0.52 to 1, capped at
// Depth. A 2.5 mm stroke lies between 0.52 and 1 mm deep; at 20 mm even the least draw gives 4.16,
// so the cap of 4 holds.
TEST(TextureCalculationTest, StrokesAreShallowerWhenShorterAndNeverDeeperThanTheDepth) {
    utSeedRandom(3);
    mcTextureParameterData r = Record();  // Length 10, Depth 4
    for (double length : {2.5, 5.0, 10.0, 20.0}) {
        for (int i = 0; i < 20; ++i) {
            const std::unique_ptr<vdContour> s = MakeStroke({0, 0}, {length, 0}, r, kTol);
            ASSERT_NE(s, nullptr);
            double lowest = 0, startZ = 1, endZ = 1;
            startZ = s->StartPoint3D().z;
            endZ = s->EndPoint3D().z;
            // Depth is read at the ends of the spans, which can miss the true bottom of the scoop
            // slightly; the lower bound below therefore has 0.01 of slack.
            for (auto pos = s->GetHeadPosition(); pos;) lowest = std::min(lowest, s->GetNext(pos)->EndPoint3D().z);
            EXPECT_LE(-lowest, std::min(4.0 * length / 10.0, 4.0) + 1e-12) << length;
            EXPECT_GE(-lowest, std::min(4.0 * 0.52 * length / 10.0, 4.0) - 0.01) << length;
            EXPECT_EQ(startZ, 0.0);
            EXPECT_NEAR(endZ, 0.0, 1e-12);
            EXPECT_NEAR(s->EndPoint3D().x, length, 1e-9);
        }
    }
    EXPECT_EQ(MakeStroke({0, 0}, {0.009, 0}, r, kTol), nullptr);  // under 10 tolerances
    EXPECT_NE(MakeStroke({0, 0}, {0.011, 0}, r, kTol), nullptr);
    // Length is what the stroke is measured against for its depth, so a Length of zero must give
    // no stroke.
    r.Length.SetValue(0);
    EXPECT_EQ(MakeStroke({0, 0}, {5, 0}, r, kTol), nullptr);
}

TEST(TextureCalculationTest, PatternVectorsPlungeFollowOrScoop) {
    utSeedRandom(5);
    mcTextureParameterData r = Record();
    r.Depth.Set(2, 1, 1);  // every draw 2 mm
    auto dot = std::make_unique<vdContour>(kTol);
    dot->AppendLine(gePoint2{5, 5}, gePoint2{5.04, 5});  // under 50 tolerances: a point
    const std::unique_ptr<vdContour> plunge = MakePatternStroke(*dot, r, kTol);
    ASSERT_NE(plunge, nullptr);
    EXPECT_TRUE(plunge->IsSinglePoint());
    EXPECT_EQ(plunge->StartPoint3D().z, -2.0);

    // A closed contour is followed at one depth: lowest and highest Z are both -2, with no ramp at
    // its start.
    const std::unique_ptr<vdContour> ring = MakePatternStroke(*Polygon({{0, 0}, {10, 0}, {10, 10}}), r, kTol);
    ASSERT_NE(ring, nullptr);
    double minZ = 0, maxZ = 0;
    ASSERT_TRUE(ring->GetZRange(minZ, maxZ));
    EXPECT_EQ(minZ, -2.0);
    EXPECT_EQ(maxZ, -2.0);

    // An open vector becomes a scoop, starting and ending at the surface and reaching the drawn
    // depth in between.
    auto open = std::make_unique<vdContour>(kTol);
    open->AppendLine(gePoint2{0, 0}, gePoint2{40, 0});
    const std::unique_ptr<vdContour> scoop = MakePatternStroke(*open, r, kTol);
    ASSERT_NE(scoop, nullptr);
    ASSERT_TRUE(scoop->GetZRange(minZ, maxZ));
    EXPECT_NEAR(minZ, -2.0, 0.05);
    EXPECT_EQ(scoop->StartPoint3D().z, 0.0);
    EXPECT_EQ(scoop->EndPoint3D().z, 0.0);
    EXPECT_NEAR(scoop->EndPoint3D().x, 40.0, 1e-9);
}

}  // namespace unity_mcTextureCalculationTest
