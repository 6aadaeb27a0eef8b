/*
 * Checks what the tool kinds derive and answer in memory. Tests build tools from Data(inMM,
 * diameter), sometimes alter a field first, and compare the results with figures worked out from
 * the geometry. A constructed tool holds a profile polyline, a height table and a radius table
 * sampled from it, and a cache of outlines for drawing; some queries read the tables and so have
 * limits, others use closed formulas. Offsets and clones are new tools, so tests check both what
 * carries over and what is converted. The last test covers the one thing tools share, the tables
 * of equal profiles.
 */
#include "mcToolKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "arArchive.h"
#include "mcToolTestSupport.h"
#include "rsStringTable.h"
#include "utCurveInterpolator.h"
#include "vdBulgePolyline.h"
#include "vdContour.h"

#include <numbers>

namespace unity_mcToolKindsTest {

using mctest::Data;

namespace {

// One tool of every kind, 6 mm across.
std::vector<std::unique_ptr<mcTool>> EveryKind(bool inMM = true, double diameter = 6) {
    // Sizes below are fractions of the diameter, so the same shapes come out in inches too. With
    // 6, the radiused tips are 1, the engraving flat is 2 across and the form profile runs (0, 0),
    // (3, 1.5), (3, 12).
    const mcToolData d = Data(inMM, diameter);
    std::vector<std::unique_ptr<mcTool>> tools;
    tools.push_back(std::make_unique<mcBallNoseTool>(d));
    tools.push_back(std::make_unique<mcEndMillTool>(d));
    tools.push_back(std::make_unique<mcRadiusedEndMillTool>(diameter / 6, d));
    tools.push_back(std::make_unique<mcVBitTool>(60.0, d));
    tools.push_back(std::make_unique<mcEngravingTool>(90.0, diameter / 3, d));
    tools.push_back(std::make_unique<mcRadiusedEngravingTool>(60.0, diameter / 6, d));
    tools.push_back(std::make_unique<mcDrillTool>(d, 118.0));
    auto form = BulgePolylineFromPoints({{0, 0}, {diameter / 2, diameter / 4}, {diameter / 2, 2 * diameter}});
    // form is destroyed when this function returns, while the tests go on reading the tool's
    // profile, so the tool must not depend on the polyline it is handed.
    tools.push_back(std::make_unique<mcFormTool>(form.get(), d));
    tools.push_back(std::make_unique<mcDiamondDragTool>(0.2, 90.0, d));
    return tools;
}

}  // namespace

TEST(mcToolKindsTest, EveryKindHasItsProfileNameAndRadius) {
    for (const auto& t : EveryKind()) {
        SCOPED_TRACE(t->GetRuntimeClass().name);
        EXPECT_TRUE(t->HasProfile());
        EXPECT_TRUE(t->HasCurves());
        EXPECT_NEAR(t->Radius, 3.0f, 1e-5);
        EXPECT_GT(t->ProfileHeight, 0.0f);
        ASSERT_NE(t->Data.GetName(), nullptr);
        EXPECT_EQ(std::string(t->Data.GetName()).find("<"), std::string::npos) << t->Data.GetName();
        EXPECT_FALSE(t->GetDefaultName().empty());
    }
}

TEST(mcToolKindsTest, DefaultNamesTakeTheirArgumentsInOrder) {
    const mcToolData mm = Data(true, 6);
    const mcToolData in = Data(false, 0.25);
    EXPECT_EQ(mcBallNoseTool(mm).GetDefaultName(), rsFormatString(264, "6", "mm"));
    // The ball nose passes its inch unit with a leading space and the end mill without one, so the
    // two kinds cannot share one unit text.
    EXPECT_EQ(mcBallNoseTool(in).GetDefaultName(), rsFormatString(264, "0.25", " inches"));
    EXPECT_EQ(mcEndMillTool(in).GetDefaultName(), rsFormatString(145, "0.25", "inches"));
    EXPECT_EQ(mcVBitTool(60, mm).GetDefaultName(), rsFormatString(146, "60", "6", "mm"));
    EXPECT_EQ(mcEngravingTool(90, 1, mm).GetDefaultName(), rsFormatString(265, "90", "1.0", "6", "mm"));
    // The tip value is the radius in GetDefaultName and the diameter in the stored name.
    mcRadiusedEndMillTool rem(0.5, mm);
    EXPECT_EQ(rem.GetDefaultName(), rsFormatString(411, "0.5", "6", "mm"));
    EXPECT_STREQ(rem.Data.GetName(), rsFormatString(411, "1.0", "6", "mm").c_str());
    mcRadiusedEngravingTool ren(30.5, 0.25, mm);
    EXPECT_EQ(ren.GetDefaultName(), rsFormatString(407, "30.5", "0.25", "6", "mm"));
    EXPECT_STREQ(ren.Data.GetName(), rsFormatString(407, "30.5", "0.5", "6", "mm").c_str());
    mcDiamondDragTool drag(0.2, 90, mm);
    EXPECT_EQ(drag.GetDefaultName(), rsFormatString(367, "90", "0.2", "mm"));
    // The stored name uses string 146, the V-bit's, with angle and diameter; the line width 0.2
    // appears in GetDefaultName alone.
    EXPECT_STREQ(drag.Data.GetName(), rsFormatString(146, "90", "6", "mm").c_str());
    // A name given with the data is kept.
    mcToolData named = mm;
    named.SetName("Mine");
    EXPECT_STREQ(mcDrillTool(named, 90).Data.GetName(), "Mine");
}

TEST(mcToolKindsTest, BaseQueriesFollowTheProfile) {
    mcBallNoseTool ball(Data(true, 6));
    // Just beyond the radius the table has no answer; the profile height is the full height.
    EXPECT_EQ(ball.GetHeightAtRadius(3.001f, true), kMcNoData);
    EXPECT_EQ(ball.GetProfileHeight(3.001f, true), ball.ProfileHeight);
    EXPECT_NEAR(ball.GetHeightAtRadius(0.0f, true), 0.0f, 1e-6);
    EXPECT_NEAR(ball.GetRadiusAtHeight(3.0f, true), 3.0f, 1e-3);
    // Above the profile the two calls differ: the table lookup answers kMcNoData, the profile
    // query falls back to the full radius. Test for the marker before calculating with a lookup
    // result.
    EXPECT_EQ(ball.GetRadiusAtHeight(ball.ProfileHeight + 1, true), kMcNoData);
    EXPECT_EQ(ball.GetProfileRadius(ball.ProfileHeight + 1, true), ball.Radius);
    // In inches, by the single-precision 25.4.
    EXPECT_EQ(ball.GetRadius(false), 3.0f / 25.4f);
    EXPECT_NEAR(ball.GetHeightAtRadius(3.0f / 25.4f, false), 3.0f / 25.4f, 1e-4);

    mcToolData d = Data(true, 6);
    // Zero and negative clear stepovers count as unset and give 1.5, which is also this data's
    // ordinary stepover; a positive value such as 2 is returned as given.
    d.ClearStepover = 0;
    EXPECT_EQ(mcEndMillTool(d).GetClearStepover(true), 1.5);
    d.ClearStepover = -1;
    EXPECT_EQ(mcEndMillTool(d).GetClearStepover(true), 1.5);
    d.ClearStepover = 2;
    EXPECT_EQ(mcEndMillTool(d).GetClearStepover(true), 2);
}

TEST(mcToolKindsTest, PassDepthTables) {
    mcEndMillTool mill(Data(true, 6));
    // A stepdown of zero or less gives one pass. 10 / 3 gives 3, so the remainder of 1 adds no
    // pass. Pass i lies at (i + 1) times the stepdown: index 4 at 2 gives 10.
    EXPECT_EQ(mill.GetNumberOfPasses(0, 10), 1);
    EXPECT_EQ(mill.GetNumberOfPasses(-1, 10), 1);
    EXPECT_EQ(mill.GetNumberOfPasses(3, 10), 3);
    EXPECT_EQ(mill.GetNumberOfPasses(3, 9), 3);
    EXPECT_EQ(mill.GetPassDepth(0, 2), 2);
    EXPECT_EQ(mill.GetPassDepth(4, 2), 10);

    // Every V-bit angle: pass i at x sqrt(i + 1), so each removes the first
    // pass's cross-section. The recurrence that divided by tan(angle / 2) at
    // every step gave this only at 90 degrees.
    for (double angle : {30.0, 60.0, 90.0, 120.0, 150.0}) {
        SCOPED_TRACE(angle);
        mcVBitTool v(angle, Data(true, 6));
        EXPECT_EQ(v.GetPassDepth(0, 2), 2);
        EXPECT_EQ(v.GetPassDepth(-3, 2), 2);
        EXPECT_NEAR(v.GetPassDepth(1, 2), 2.0 * std::sqrt(2.0), 1e-6);
        EXPECT_NEAR(v.GetPassDepth(3, 1), 2.0, 1e-6);
        EXPECT_NEAR(v.GetPassDepth(8, 1), 3.0, 1e-6);
        // The count covers passes that stay short of the depth. Stepdown 2 to depth 2 leaves none,
        // as the first pass already lies at 2. Stepdown 1 to depth 2 gives 1, 1.414 and 1.732; the
        // fourth would land on 2. Depth 1000 would take nearly a million passes, so the count
        // stops at 100.
        EXPECT_EQ(v.GetNumberOfPasses(2, 2), 0);
        EXPECT_EQ(v.GetNumberOfPasses(1, 2), 3);
        EXPECT_EQ(v.GetNumberOfPasses(1, 1000), 100);
    }
    mcDiamondDragTool drag(0.1, 60, Data(true, 6));
    EXPECT_NEAR(drag.GetPassDepth(3, 1), 2.0, 1e-6);
}

TEST(mcToolKindsTest, ConstructorsLimitTheirArguments) {
    EXPECT_EQ(mcRadiusedEndMillTool(5, Data(true, 6)).TipRadius, 3.0f);
    // Angles out of range do not go to one common bound: 200 comes out as 100, but 400 as 90. A
    // plain clamp would fail one of these two lines.
    EXPECT_EQ(mcRadiusedEngravingTool(200, 0.5, Data(true, 6)).Angle, 100);
    EXPECT_EQ(mcRadiusedEngravingTool(400, 0.5, Data(true, 6)).Angle, 90);
    EXPECT_EQ(mcRadiusedEngravingTool(60, 9, Data(true, 6)).TipRadius, 3.0f);

    mcToolData d = Data(true, 6);
    // The given 5000 must give way to the derived rate, 300 * 3.123 = 936.9. Point angles of 180
    // and below zero become 0, a flat end, so vertex 1 lies at height 0.
    d.FeedRate = 5000;
    for (double angle : {180.0, -5.0}) {
        mcDrillTool flat(d, angle);
        EXPECT_EQ(flat.PointAngle, 0);
        EXPECT_EQ(flat.GetProfile()->VertexPoint(1), gePoint2(3, 0));
        EXPECT_EQ(flat.Data.FeedRate, 300 * 3.123);
    }
    mcDrillTool pointed(d, 90);
    EXPECT_EQ(pointed.PointAngle, 90);
    EXPECT_NEAR(pointed.GetProfile()->VertexPoint(1).y, 3.0, 1e-12);  // c / tan(45)

    mcEndMillTool mill(Data(true, 1));
    const vdBulgePolyline* p = mill.GetProfile();
    // Stops the test unless there are three segments, since the reads below go up to vertex 3. The
    // outline starts on the side at (0.5, 0) and not on the axis, which is why radius 0.25 has no
    // entry in the table.
    ASSERT_EQ(p->SegmentCount(), 3);
    EXPECT_EQ(p->VertexPoint(0), gePoint2(0.5, 0));
    EXPECT_EQ(p->VertexPoint(1), gePoint2(0.5, 25));
    EXPECT_EQ(p->VertexPoint(2), gePoint2(0.5, 8));
    EXPECT_EQ(p->VertexPoint(3), gePoint2(0, 8));
    EXPECT_EQ(mill.GetFlatRadius(true), 0.5);
    // The table has nothing between the axis and the side: no such marker may
    // become the tool's height, and the flat answers 0.
    EXPECT_EQ(mill.ProfileHeight, 8.0f);
    EXPECT_EQ(mill.GetProfileHeight(0.25f, true), 0.0);

    mcDiamondDragTool drag(0.2, 90, Data(true, 6));
    EXPECT_EQ(drag.Type, 9);
    EXPECT_NEAR(drag.Data.Stepdown, 0.99 * 3.0, 1e-4);
}

TEST(mcToolKindsTest, ClosedFormQueries) {
    mcVBitTool v(90, Data(true, 6));
    EXPECT_NEAR(v.GetProfileHeight(10, true), 10, 1e-5);  // no limit at the radius
    EXPECT_NEAR(v.GetProfileRadius(2, true), 2, 1e-5);
    EXPECT_NEAR(v.GetFullWidthDepth(true), 3, 1e-5);
    EXPECT_NEAR(v.GetFullWidthDepth(false), 3 / 25.4, 1e-6);
    EXPECT_EQ(v.GetToolAngle(), 90);

    mcEngravingTool e(90, 2, Data(true, 6));
    // The flat is 2 across, so radii up to 1 answer height 0. Outside it the flat radius comes off
    // first: (2.5 - 1) / tan(45) = 1.5. The inverse adds it back, so height 1 gives radius 2, and
    // full width is reached at 3 - 1 = 2.
    EXPECT_EQ(e.GetProfileHeight(0.5f, true), 0);
    EXPECT_NEAR(e.GetProfileHeight(2.5f, true), 1.5, 1e-5);
    EXPECT_EQ(e.GetProfileRadius(0, true), 1);
    EXPECT_NEAR(e.GetProfileRadius(1, true), 2, 1e-6);
    EXPECT_NEAR(e.GetFullWidthDepth(true), 2, 1e-5);
    EXPECT_TRUE(e.IsFlatBottomed());
    EXPECT_FALSE(mcEngravingTool(90, 0, Data(true, 6)).IsFlatBottomed());
    EXPECT_NEAR(e.GetFlatRadius(false), 1 / 25.4, 1e-7);

    mcRadiusedEngravingTool r(90, 1, Data(true, 6));
    // Half of the 90 degree angle. The tip's arc, centred at height 1, meets the cone at radius
    // cos(45) = 0.7071 and height 1 - sin(45) = 0.2929; full width is then at (3 - 0.7071) +
    // 0.2929 = 2.5858.
    const double h = std::numbers::pi / 4;
    EXPECT_NEAR(r.TangentRadius, std::cos(h), 1e-6);
    EXPECT_NEAR(r.TangentHeight, 1 - std::sin(h), 1e-6);
    EXPECT_NEAR(r.GetFullWidthDepth(true), (3 - std::cos(h)) + (1 - std::sin(h)), 1e-5);
    EXPECT_EQ(r.GetFlatRadius(true), 0);
    EXPECT_EQ(mcRadiusedEndMillTool(1, Data(true, 6)).GetFlatRadius(true), 0);
    EXPECT_NEAR(GetTaperMargin(10), 10 * std::tan(2 * std::numbers::pi / 180), 1e-12);
}

TEST(mcToolKindsTest, OffsetTools) {
    mcBallNoseTool ball(Data(true, 6));
    EXPECT_EQ(ball.CreateOffsetTool(-0.1, true), nullptr);
    auto same = ball.CreateOffsetTool(0, true);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->Data.ToolDia, 6);
    EXPECT_EQ(same->Id, ball.Id);

    // Holds a factory because the kinds differ in type and constructor arguments; std::function
    // gives the lambdas one type and converts their results to base pointers.
    struct Case {
        std::function<std::unique_ptr<mcTool>()> make;
        double radius;
    };
    const Case grow[] = {
        {[] { return std::make_unique<mcBallNoseTool>(Data(true, 6)); }, 4},
        {[] { return std::make_unique<mcEndMillTool>(Data(true, 6)); }, 4},
        {[] { return std::make_unique<mcRadiusedEndMillTool>(1, Data(true, 6)); }, 4},
        {[] { return std::make_unique<mcEngravingTool>(90, 0, Data(true, 6)); }, 4},
        {[] { return std::make_unique<mcRadiusedEngravingTool>(90, 1, Data(true, 6)); }, 4},
        {[] { return std::make_unique<mcDrillTool>(Data(true, 6), 118); }, 4},
    };
    for (const Case& c : grow) {
        auto tool = c.make();
        SCOPED_TRACE(tool->GetRuntimeClass().name);
        auto offset = tool->CreateOffsetTool(1, true);
        ASSERT_NE(offset, nullptr);
        EXPECT_EQ(offset->Data.ToolDia, 8);
        EXPECT_NEAR(offset->Radius, c.radius, 1e-5);
        EXPECT_TRUE(offset->HasCurves());
        // EXPECT_EQ on C strings compares addresses, so both tools must report the very same name
        // storage, which is stricter than EXPECT_STREQ.
        EXPECT_EQ(offset->GetRuntimeClass().name, tool->GetRuntimeClass().name);
    }
    auto engraving = mcEngravingTool(90, 0, Data(true, 6)).CreateOffsetTool(1, true);
    // Moving a 90 degree slope outward by 1 shifts it sideways by sqrt(2), while the tip drops by
    // 1 and takes 1 of that away: sqrt(2) - 1 = 0.4142. A sharp tool thus gains a flat. The cast
    // relies on the loop above, which checks that the class is kept.
    EXPECT_NEAR(static_cast<mcEngravingTool&>(*engraving).FlatRadius, 0.41421356, 1e-6);
    auto tipped = mcRadiusedEndMillTool(1, Data(true, 6)).CreateOffsetTool(1, true);
    EXPECT_EQ(static_cast<mcRadiusedEndMillTool&>(*tipped).TipRadius, 2);

    // These three kinds answer null even for a positive offset, so callers must test the result
    // whatever they pass.
    EXPECT_EQ(mcVBitTool(90, Data(true, 6)).CreateOffsetTool(1, true), nullptr);
    EXPECT_EQ(mcDiamondDragTool(0.1, 90, Data(true, 6)).CreateOffsetTool(1, true), nullptr);
    auto form = BulgePolylineFromPoints({{0, 0}, {3, 3}});
    EXPECT_EQ(mcFormTool(form.get(), Data(true, 6)).CreateOffsetTool(1, true), nullptr);
}

TEST(mcToolKindsTest, ClonesKeepTheIdAndConvertUnits) {
    for (const auto& t : EveryKind()) {
        SCOPED_TRACE(t->GetRuntimeClass().name);
        // Lengths are divided by 25.4, while the Id, the feed rate and the angle come across
        // unchanged. GetProfileHeight is asked at the same physical radius on both sides, 1 mm and
        // 1 / 25.4 inch.
        auto inches = t->Clone(false);
        ASSERT_NE(inches, nullptr);
        EXPECT_EQ(inches->Id, t->Id);
        EXPECT_STREQ(inches->GetRuntimeClass().name, t->GetRuntimeClass().name);
        EXPECT_FALSE(inches->Data.InMM);
        EXPECT_NEAR(inches->Data.ToolDia, 6 / 25.4, 1e-9);
        EXPECT_NEAR(inches->Data.Stepdown, t->Data.Stepdown / 25.4, 1e-9);
        EXPECT_NEAR(inches->Radius, t->Radius / 25.4, 1e-6);
        EXPECT_NEAR(inches->ProfileHeight, t->ProfileHeight / 25.4, 1e-6);
        EXPECT_EQ(inches->Data.FeedRate, t->Data.FeedRate);
        EXPECT_NEAR(inches->GetProfileHeight(1 / 25.4f, false), t->GetProfileHeight(1, true) / 25.4, 1e-5);
        EXPECT_NEAR(inches->GetProfile()->VertexPoint(1).x, t->GetProfile()->VertexPoint(1).x / 25.4, 1e-9);
        EXPECT_EQ(inches->GetToolAngle(), t->GetToolAngle());
        EXPECT_TRUE(t->IsEqual(t->Clone(true).get()));
        EXPECT_FALSE(inches->GetCache().wireframes[0].empty());
    }
    mcDiamondDragTool drag(0.254, 90, Data(true, 6));
    EXPECT_NEAR(static_cast<mcDiamondDragTool&>(*drag.Clone(false)).LineWidth, 0.01, 1e-7);
    mcRadiusedEngravingTool ren(90, 1, Data(true, 6));
    auto renInches = ren.Clone(false);
    const auto& r = static_cast<mcRadiusedEngravingTool&>(*renInches);
    EXPECT_NEAR(r.TipRadius, 1 / 25.4, 1e-7);
    // A squared length scales by 25.4 twice; converting it like a plain length would put it out of
    // step with TangentRadius.
    EXPECT_NEAR(r.TangentRadiusSquared, r.TangentRadius * r.TangentRadius, 1e-12);
    EXPECT_EQ(mcTool().Clone(true), nullptr);
}

TEST(mcToolKindsTest, ComparisonLimits) {
    mcToolData d = Data(true, 6);
    mcEndMillTool a(d);
    // Diameters have practically no tolerance: a difference of 1e-12 already makes two tools
    // differ, so rounding in a calculated diameter can matter.
    d.ToolDia = 6 + 1e-12;
    mcEndMillTool b(d);
    EXPECT_FALSE(a.IsSameTool(&b));
    EXPECT_FALSE(a.IsEqual(&b));

    d.ToolDia = 6;
    // Stepovers do have slack: 0.0009 apart counts as the same and 0.0011 does not, so the limit
    // lies between the two.
    d.Stepover = 1.5 + 0.0009;
    mcEndMillTool near(d);
    EXPECT_TRUE(a.HasSameStepover(&near));
    d.Stepover = 1.5 + 0.0011;
    mcEndMillTool far(d);
    EXPECT_FALSE(a.HasSameStepover(&far));
    EXPECT_FALSE(a.HasSameStepover(nullptr));
    EXPECT_FALSE(a.HasSameStepover(&a) && !a.HasProfile());
    EXPECT_TRUE(a.HasSameFeedRate(&near));
    d.SpindleSpeed = 1;
    EXPECT_FALSE(a.HasSameFeedRate(std::make_unique<mcEndMillTool>(d).get()));

    // Kind-of: a V-bit finds an equal diamond drag tool equal, not the reverse.
    mcVBitTool v(90, Data(true, 6));
    mcDiamondDragTool drag(0.1, 90, Data(true, 6));
    EXPECT_TRUE(v.IsEqual(&drag));
    EXPECT_FALSE(drag.IsEqual(&v));
    EXPECT_FALSE(v.IsEqual(std::make_unique<mcVBitTool>(60, Data(true, 6)).get()));
    EXPECT_FALSE(v.IsEqual(&a));
    EXPECT_FALSE(mcTool().IsEqual(&a));

    mcEngravingTool e(90, 1, Data(true, 6));
    auto eInches = e.Clone(false);
    EXPECT_FALSE(e.IsEqual(eInches.get()));  // the units differ
    EXPECT_TRUE(e.IsEqual(e.Clone(true).get()));
    EXPECT_FALSE(e.IsEqual(std::make_unique<mcEngravingTool>(90, 1.5, Data(true, 6)).get()));
    EXPECT_FALSE(mcDrillTool(Data(true, 6), 90).IsEqual(std::make_unique<mcDrillTool>(Data(true, 6), 118).get()));

    auto p1 = BulgePolylineFromPoints({{0, 0}, {3, 3}});
    auto p2 = BulgePolylineFromPoints({{0, 0}, {3, 3.00005}});
    auto p3 = BulgePolylineFromPoints({{0, 0}, {3, 3.001}});
    mcFormTool f1(p1.get(), Data(true, 6)), f2(p2.get(), Data(true, 6)), f3(p3.get(), Data(true, 6));
    EXPECT_TRUE(f1.IsEqual(&f2));
    EXPECT_FALSE(f1.IsEqual(&f3));
}

TEST(mcToolKindsTest, FormToolsFromContoursAndBeziers) {
    vdContour closed;
    closed.AddLine({0, 0, 0}, {3, 0, 0});
    closed.AddLine({3, 0, 0}, {3, 3, 0});
    closed.AddLine({3, 3, 0}, {0, 0, 0});
    // A closed outline and a null contour both give a tool without a profile, not an exception.
    // The cast picks the contour constructor, as a bare nullptr would fit the polyline one as
    // well.
    EXPECT_FALSE(mcFormTool(&closed, Data(true, 6)).HasProfile());
    EXPECT_FALSE(mcFormTool(static_cast<const vdContour*>(nullptr), Data(true, 6)).HasProfile());

    vdContour open;
    open.AddLine({0, 0, 0}, {3, 1, 0});
    open.AddLine({3, 1, 0}, {3, 6, 0});
    mcFormTool fromContour(&open, Data(true, 6));
    ASSERT_TRUE(fromContour.HasCurves());
    EXPECT_NEAR(fromContour.GetHeightAtRadius(1.5f, true), 0.5, 1e-3);

    // A Bézier profile becomes a few lines and arcs within the flattening
    // tolerance, not the hundreds of lines that flattening it would take.
    auto curved = NewBulgePolyline(1, 0, 0, 0);
    curved->SetVertexPoint(0, {0, 0});
    curved->SetBezier(0, {1, 0}, {3, 1});
    curved->SetEnd(1, false);
    curved->SetVertexPoint(1, {3, 3});
    mcFormTool bezier(curved.get(), Data(true, 6));
    ASSERT_TRUE(bezier.HasCurves());
    const vdBulgePolyline& profile = *bezier.GetProfile();
    EXPECT_FALSE(profile.ContainsBeziers());
    int arcs = 0;
    for (int i = 0; i < profile.SegmentCount(); ++i) arcs += profile.VertexKind(i) == vdBulgePolyline::kArc;
    EXPECT_GT(arcs, 0);
    const auto flattened = curved->CreatePolygonizedCopy(true, McFlatteningTolerance(true));
    ASSERT_TRUE(flattened);
    EXPECT_LT(profile.SegmentCount() * 4, flattened->SegmentCount());
    EXPECT_EQ(profile.VertexPoint(profile.SegmentCount()), (gePoint2{3, 3}));
    EXPECT_NEAR(bezier.Radius, 3.0f, 1e-5);
    EXPECT_NEAR(bezier.ProfileHeight, 3.0f, 0.1);  // the steep end lies between two samples
}

TEST(mcToolKindsTest, WireframesCycleAndConvert) {
    mcBallNoseTool ball(Data(true, 6));
    mcToolCutCache& c = ball.GetCache();
    ASSERT_FALSE(c.wireframes[0].empty());
    // The outline starts with the profile at 0 degrees: the tip first.
    EXPECT_EQ(c.wireframes[0].front(), gePoint3(0, 0, 0));
    // Takes point 1 because point 0 is the tip on the axis, where no direction can be measured.
    const gePoint3 firstAt30 = c.wireframes[1][1];
    EXPECT_NEAR(std::atan2(firstAt30.y, firstAt30.x), std::numbers::pi / 6, 1e-9);
    const std::size_t size = c.wireframes[0].size();
    // The second argument asks to move on after the call. The first call returns outline 0, the
    // next outline 1, and the third is back at 0, so two outlines take turns.
    const auto& w0 = c.GetWireframe(true, true);
    EXPECT_EQ(&w0, &c.wireframes[0]);
    EXPECT_EQ(&c.GetWireframe(true, true), &c.wireframes[1]);
    EXPECT_EQ(&c.GetWireframe(true, false), &c.wireframes[0]);
    // Saved before the next call, because GetWireframe converts the cached outline in place.
    // References taken earlier, such as w0, see inches afterwards.
    const double x = c.wireframes[0][5].x;
    const auto& inches = c.GetWireframe(false, false);
    EXPECT_EQ(inches.size(), size);
    EXPECT_NEAR(inches[5].x, x / 25.4, 1e-9);
    EXPECT_FALSE(c.wireframeInMM[0]);
}

// Tools made from one profile (as every toolpath of a job that uses one tool
// carries a copy of it) share their tables: they must be what tabulating the
// profile alone gives, and nothing one tool does may change another's.
TEST(mcToolKindsTest, ToolsOfOneProfileShareTablesThatNoToolChanges) {
    // Compares exactly, without a tolerance. Count() comes first, so that && keeps std::equal from
    // running when the tables differ in length; the range covers the three entries stored beyond
    // Count().
    auto same = [](const utCurveInterpolator& a, const utCurveInterpolator& b) {
        return a.Count() == b.Count() && a.Step() == b.Step() && a.Extent() == b.Extent() &&
               std::equal(a.Table(), a.Table() + a.Count() + 3, b.Table());
    };
    for (bool inMM : {true, false}) {
        SCOPED_TRACE(inMM);
        auto a = std::make_unique<mcBallNoseTool>(Data(inMM, inMM ? 6 : 0.25));
        mcBallNoseTool b(a->Data);
        ASSERT_NE(a->GetProfile()->Uuid(), b.GetProfile()->Uuid());  // each keeps its own profile
        EXPECT_EQ(a->GetHeightCurve(), b.GetHeightCurve());
        const utCurveInterpolator height(b.GetProfile(), 0, McSamplingStep(inMM), true);
        const utCurveInterpolator radius(b.GetProfile(), 1, McSamplingStep(inMM), false);
        EXPECT_TRUE(same(*b.GetHeightCurve(), height));
        EXPECT_TRUE(same(*b.GetRadiusCurve(), radius));
        float lo = 0, hi = 0;
        radius.GetRange(lo, hi);
        EXPECT_EQ(b.Radius, hi);
        const std::vector<gePoint3> outline = b.GetCache().wireframes[1];

        // A copy in the other units scales its own tables; a's outline drawn in
        // the other units is scaled in a's cache only.
        const std::unique_ptr<mcTool> other = a->Clone(!inMM);
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other->GetHeightCurve(), a->GetHeightCurve());
        EXPECT_NEAR(other->GetHeightCurve()->Extent(), height.Extent() * (inMM ? 1 / 25.4 : 25.4), 1e-5);
        // Two calls, as each advances by one: together they convert both of a's outlines. c is
        // built afterwards from a's data, so a conversion that leaked into anything shared would
        // show up in c.
        a->GetCache().GetWireframe(!inMM, true);
        a->GetCache().GetWireframe(!inMM, true);
        mcBallNoseTool c(a->Data);
        EXPECT_TRUE(same(*c.GetHeightCurve(), height));
        EXPECT_TRUE(same(*c.GetRadiusCurve(), radius));
        EXPECT_EQ(c.GetCache().wireframes[1], outline);

        // The tables outlive the tool that made them while others use them.
        a.reset();
        EXPECT_TRUE(same(*b.GetHeightCurve(), height));
    }
}

}  // namespace unity_mcToolKindsTest
