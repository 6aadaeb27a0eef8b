// V-groove carving: the level plan as a table over the pass schedule, and the
// calculation on rectangles and letters (depths, diagrams per group, the flat
// bottom and its clearance tool, damaged records).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "../../geometry/tests/geTestShapes.h"
#include "mcCompositeToolpath.h"
#include "mcContourGroupToolpath.h"
#include "mcMoveStream.h"
#include "mcOperationParameterData.h"
#include "mcPocketTestState.h"
#include "mcTapercutCalculation.h"
#include "mcTapercutLevelPlanner.h"
#include "mcTapercutTestInputs.h"
#include "mcTool.h"
#include "mcToolKinds.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"
#include "vdProgress.h"
#include "vdVoronoiDiagram.h"
#include "vrVoronoiEngine.h"

namespace unity_mcTapercutCalculationTest {

using tp::testing::MakeRect;
using tp::testing::MakeRing;

namespace {

using mctest::TapercutToolData;

// Begin and End bracket each test, so the shared pocket state, including the diagram the planner
// test reads, is set up afresh every time. The tests set tools and record fields, run the
// calculation through Carve or on a job of their own, and judge the result by its cutting points.
class TapercutCalculationTest : public ::testing::Test, protected mctest::PocketState {
protected:
    void SetUp() override { Begin(); }
    void TearDown() override { End(); }

    // One group per ring, each its own outer boundary.
    mcTapercutResult Carve(const std::vector<std::vector<gePoint2>>& rings, const mcTool& vbit,
                           const mcTool* clear = nullptr) {
        // Drops the shapes of an earlier call, so a test can carve several times. The record and
        // clearance settings must survive this, because tests fill them in before calling Carve.
        in.Clear();
        for (const auto& ring : rings) {
            std::vector<std::unique_ptr<vdContour>> one;
            one.push_back(MakeRing(ring));
            in.AddGroup(std::move(one));
        }
        // A null clear means that no clearance tool is offered to the job.
        mcTapercutJob job = in.Job(*this, vbit, clear);
        job.previews = true;
        return CalculateTapercutToolpath(job);
    }

    mctest::TapercutInputs in;
    // This and the next member are references into the inputs above, so a test's changes reach the
    // job directly. They have to be declared after the object they refer to.
    mcTapercutParameterData& record = in.record;
    mcPocketParameterData& clearance = in.clearance;
};

// Every feed and plunge end of every child.
std::vector<mcMovePoint> CutPoints(const mcCompositeToolpath& tp) {
    // Other kinds of move are left out, so heights above the work between cuts don't enter the
    // depth checks or the point by point comparison.
    std::vector<mcMovePoint> out;
    for (std::size_t i = 0; i < tp.GetChildCount(); ++i) {
        const mcToolpath* child = tp.GetChild(i);
        ForEachMoveRecord(child->GetMoveData(), child->GetMoveDataSize(), {false, false}, [&](mcMoveRecord r) {
            if (r.Kind() == mcMoveKind::Feed || r.Kind() == mcMoveKind::Plunge) out.push_back(r.End());
            return true;
        });
    }
    return out;
}

double LowestZ(const mcCompositeToolpath& tp) {
    // Starting from infinity means a toolpath without cutting moves returns infinity, which fails
    // the depth checks instead of passing as depth 0.
    double z = std::numeric_limits<double>::infinity();
    for (const mcMovePoint& p : CutPoints(tp)) z = std::min<double>(z, p.Z);
    return z;
}

// ---- the level plan ----------------------------------------------------------------------

TEST_F(TapercutCalculationTest, LevelsAreTheProfilePassesOfTheSchedule) {
    // The centre line of a 40 by 20 rectangle is 10 from the long sides, so a 90 degree bit
    // reaches 10 deep there. This bounds the offsets in the table.
    auto rect = tp::testing::MakeGroup(MakeRing(MakeRect(0, 0, 40, 20)));  // widest clearance 10
    ASSERT_FALSE(Compute(*rect).failed);
    // The second tool value is the stepdown: 3.3 splits the depth of 10 into four levels, while 20
    // covers it in one.
    const mcVBitTool v90(90, TapercutToolData(40, 3.3, 1)), v90deep(90, TapercutToolData(40, 20, 1));
    const mcEndMillTool mill(TapercutToolData(6, 3, 2));
    // Holds what GetLevel hands back for one level, used both for the expected rows and for the
    // values read from the planner.
    struct Row {
        double height, offset, stepover, remainder, spare;
        int passes;
        bool last;
    };
    struct Case {
        const char* name;
        const mcTool* vbit;
        const mcTool* clear;
        double flatDepth;
        std::vector<Row> levels;
    } cases[] = {
        // Depths 3.3, 6.6, 9.9 and the rest to 10; a 90 degree bit's radius is its depth.
        {"flat depth 10, stepdown 3.3", &v90, nullptr, 10,
         {{3.3, 3.3, 1, 0, 0, 8, false}, {6.6, 6.6, 1, 0, 0, 5, false}, {9.9, 9.9, 1, 0, 0, 2, false},
          {10, 10, 1, 0, 0, 2, true}}},
        // No flat bottom: down to where the bit is as wide as the shape.
        {"no flat bottom", &v90deep, nullptr, 0, {{10, 10, 1, 0, 0, 2, true}}},
        // A 3 mm end mill clears beyond 2 + 3 from the boundary at the flat depth 2.
        {"flat depth 2 with an end mill", &v90deep, &mill, 2, {{2, 2, 1, 5, 2, 0, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TapercutLevelPlanner planner;
        ASSERT_TRUE(planner.Init(&diagram, c.flatDepth, c.vbit, c.clear));
        // Has to stop the test on a mismatch, since the loop below uses the planner's level index
        // to look up the expected row.
        ASSERT_EQ(planner.GetLevelCount(), static_cast<int>(c.levels.size()));
        for (int i = 0; i < planner.GetLevelCount(); ++i) {
            SCOPED_TRACE(i);
            Row got{};
            ASSERT_TRUE(planner.GetLevel(i, got.height, got.offset, got.stepover, got.passes, got.remainder,
                                         got.spare, got.last));
            const Row& want = c.levels[static_cast<std::size_t>(i)];
            EXPECT_NEAR(got.height, want.height, 1e-4);
            EXPECT_NEAR(got.offset, want.offset, 1e-3);
            EXPECT_NEAR(got.stepover, want.stepover, 1e-6);
            EXPECT_EQ(got.passes, want.passes);
            EXPECT_NEAR(got.remainder, want.remainder, 1e-3);
            EXPECT_NEAR(got.spare, want.spare, 1e-6);
            EXPECT_EQ(got.last, want.last);
        }
        double h, o, s, r, sp;
        int n;
        bool last;
        // Indexes one below the first level and one past the last are refused through the return
        // value.
        EXPECT_FALSE(planner.GetLevel(-1, h, o, s, n, r, sp, last));
        EXPECT_FALSE(planner.GetLevel(planner.GetLevelCount(), h, o, s, n, r, sp, last));
    }
    // Four inputs are refused in turn: no bit, a depth that is NaN, a negative depth and no
    // diagram. A planner that has had no successful Init reports no levels.
    TapercutLevelPlanner planner;
    EXPECT_FALSE(planner.Init(&diagram, 2, nullptr, nullptr));
    EXPECT_FALSE(planner.Init(&diagram, std::nan(""), &v90, nullptr));
    EXPECT_FALSE(planner.Init(&diagram, -1, &v90, nullptr));
    EXPECT_FALSE(planner.Init(nullptr, 2, &v90, nullptr));
    EXPECT_EQ(planner.GetLevelCount(), 0);
}

// ---- the calculation ------------------------------------------------------------------------

TEST_F(TapercutCalculationTest, RectangleIsCarvedToHalfItsWidthOverTheHalfAngle) {
    // The angle is the full angle of the bit, so the depth is half the width over the tangent of
    // half the angle. For the 10 wide rectangle that is 5 / tan 45 = 5 at 90 degrees and 5 / tan
    // 30 = 8.66 at 60.
    struct Case {
        double angle;
        double lowest;
    } cases[] = {{90, -5.0}, {60, -5.0 / std::tan(std::numbers::pi / 6)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // The bit is 40 wide with a stepdown of 50, so neither its width nor its passes limit the
        // depth here; only the shape and the angle do.
        const mcVBitTool vbit(c.angle, TapercutToolData(40, 50, 0.5));
        mcTapercutResult r = Carve({MakeRect(0, 0, 30, 10)}, vbit);
        ASSERT_EQ(r.outcome, mcTapercutOutcome::Built);
        ASSERT_TRUE(r.carving);
        // No clearance tool was passed, so the result must report it as neither made nor asked
        // for.
        EXPECT_FALSE(r.clearance);
        EXPECT_FALSE(r.clearanceAsked);
        EXPECT_NEAR(LowestZ(*r.carving), c.lowest, 0.02);
        ASSERT_TRUE(r.carvingPreview);
        EXPECT_FALSE(r.carvingPreview->IsEmpty());
    }
}

// An island in a hole poking 0.02 mm out of it, and the same island touching the
// hole's edge: where outlines cross, the carving is of their clipped region,
// whose islands are still carved, as deep as the island drawn touching.
TEST_F(TapercutCalculationTest, AnIslandPokingOutOfItsHoleIsCarvedAsTheIslandTouchingIt) {
    const mcVBitTool vbit(90, TapercutToolData(40, 50, 0.5));
    double lowest[2] = {0, 0};
    for (int poke = 0; poke < 2; ++poke) {
        SCOPED_TRACE(poke);
        // The three rings form one group: outer boundary, hole and island. Carve would put each
        // ring in a group of its own, so the job is built by hand.
        in.Clear();
        std::vector<std::unique_ptr<vdContour>> shape;
        shape.push_back(MakeRing(MakeRect(0, 0, 60, 60)));
        shape.push_back(MakeRing(MakeRect(10, 10, 50, 50)));
        // The lowest corner lies exactly on the hole's edge at y = 10 in the first round and
        // crosses it to 9.98 in the second.
        shape.push_back(MakeRing({{30, poke ? 9.98 : 10.0}, {40, 30}, {30, 46}, {20, 30}}));
        in.AddGroup(std::move(shape));
        mcTapercutResult r = CalculateTapercutToolpath(in.Job(*this, vbit, nullptr));
        ASSERT_EQ(r.outcome, mcTapercutOutcome::Built);
        lowest[poke] = LowestZ(*r.carving);
    }
    // The island's inner radius is its area over half its perimeter, 360 / 41.2 = 8.7, and a 90
    // degree bit goes as deep as that distance. A limit of -8 therefore fails if only the ring
    // around the hole, 10 wide, is carved.
    EXPECT_LT(lowest[0], -8.0);  // the island's middle, 8.7 from its edges; the ring is 5 deep
    EXPECT_NEAR(lowest[1], lowest[0], 0.02);
}

// Each separate shape brings its own diagram and its own child toolpath, so both counts follow the
// number of groups.
TEST_F(TapercutCalculationTest, TwoShapesUseTwoDiagramsAndOneShapeOne) {
    const mcVBitTool vbit(90, TapercutToolData(20, 50, 0.5));
    mcTapercutResult one = Carve({MakeRect(0, 0, 30, 10)}, vbit);
    ASSERT_EQ(one.outcome, mcTapercutOutcome::Built);
    EXPECT_EQ(one.diagramCount, 1);
    EXPECT_EQ(one.carving->GetChildCount(), 1u);
    mcTapercutResult two = Carve({MakeRect(0, 0, 30, 10), MakeRect(40, 0, 60, 6)}, vbit);
    ASSERT_EQ(two.outcome, mcTapercutOutcome::Built);
    EXPECT_EQ(two.diagramCount, 2);
    EXPECT_EQ(two.carving->GetChildCount(), 2u);
    // The second rectangle is 6 wide and so only 3 deep; the lowest point still belongs to the
    // first, 10 wide and 5 deep.
    EXPECT_NEAR(LowestZ(*two.carving), -5.0, 0.02);
}

TEST_F(TapercutCalculationTest, ClearanceToolIsWithheldWhileTheFlatBottomIsOff) {
    // Several levels with side passes wider than the end mill's radius, which the
    // clearance tool would clamp.
    const mcVBitTool vbit(90, TapercutToolData(40, 2, 4));
    const mcEndMillTool mill(TapercutToolData(6, 3, 2));
    // With this off, the tool switch, the flat depth of 3 and the end mill passed to the second
    // Carve must all have no effect.
    record.DoFlatBottom = false;
    record.UseAreaClearTool = true;
    record.FlatDepth = 3;
    mcTapercutResult alone = Carve({MakeRect(0, 0, 40, 20)}, vbit);
    mcTapercutResult withTool = Carve({MakeRect(0, 0, 40, 20)}, vbit, &mill);
    ASSERT_EQ(alone.outcome, mcTapercutOutcome::Built);
    ASSERT_EQ(withTool.outcome, mcTapercutOutcome::Built);
    EXPECT_FALSE(withTool.clearance);
    EXPECT_FALSE(withTool.clearanceAsked);
    // The coordinates are compared exactly, not within a tolerance, because both runs must follow
    // the same calculation. The size check comes first since the loop indexes both lists by the
    // length of one.
    const auto a = CutPoints(*alone.carving), b = CutPoints(*withTool.carving);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].X, b[i].X);
        EXPECT_EQ(a[i].Y, b[i].Y);
        EXPECT_EQ(a[i].Z, b[i].Z);
    }
}

TEST_F(TapercutCalculationTest, FlatBottomWithAnEndMillMakesBothToolpaths) {
    const mcVBitTool vbit(90, TapercutToolData(20, 50, 0.5));
    const mcEndMillTool mill(TapercutToolData(6, 3, 2));
    record.DoFlatBottom = true;
    record.UseAreaClearTool = true;
    // Without a flat bottom this 20 wide rectangle would be carved 10 deep. The flat depth stops
    // both toolpaths at 2, the bit along the walls and the end mill on the floor.
    record.FlatDepth = 2;
    mcTapercutResult r = Carve({MakeRect(0, 0, 40, 20)}, vbit, &mill);
    ASSERT_EQ(r.outcome, mcTapercutOutcome::Built);
    ASSERT_TRUE(r.carving);
    ASSERT_TRUE(r.clearance);
    EXPECT_EQ(r.clearance->GetName(), "V-Carve (clearance)");
    EXPECT_NEAR(r.clearancePreviewWidth, 6.0, 1e-6);  // an end mill is its full width at any depth
    EXPECT_NEAR(LowestZ(*r.carving), -2.0, 1e-3);
    EXPECT_NEAR(LowestZ(*r.clearance), -2.0, 1e-3);
    EXPECT_EQ(r.carving->GetCalcFlag(), 0);

    // The contour gathering's flag is kept with both toolpaths.
    mcTapercutJob j = in.Job(*this, vbit, &mill);
    j.selectionFlag = true;
    const mcTapercutResult flagged = CalculateTapercutToolpath(j);
    ASSERT_TRUE(flagged.carving && flagged.clearance);
    EXPECT_EQ(flagged.carving->GetCalcFlag(), 1);
    EXPECT_EQ(flagged.clearance->GetCalcFlag(), 1);
}

// When the shape runs out of width before the flat depth is reached, there is no floor to clear.
// The outcome is still Built, and clearanceAsked being true with no clearance toolpath lets a
// caller tell this from a job that never wanted one.
TEST_F(TapercutCalculationTest, FlatDepthBelowTheCarvingGivesTheCarvingAlone) {
    const mcVBitTool vbit(90, TapercutToolData(20, 50, 0.5));
    const mcEndMillTool mill(TapercutToolData(6, 3, 2));
    record.DoFlatBottom = true;
    record.UseAreaClearTool = true;
    record.FlatDepth = 8;  // the 10 mm wide rectangle is carved 5 deep
    mcTapercutResult r = Carve({MakeRect(0, 0, 30, 10)}, vbit, &mill);
    ASSERT_EQ(r.outcome, mcTapercutOutcome::Built);
    ASSERT_TRUE(r.carving);
    EXPECT_TRUE(r.clearanceAsked);
    EXPECT_FALSE(r.clearance);
    EXPECT_FALSE(r.clearancePreview);
    EXPECT_NEAR(LowestZ(*r.carving), -5.0, 0.02);
}

TEST_F(TapercutCalculationTest, DamagedRecordsAndMissingInputBuildNothing) {
    const mcVBitTool vbit(90, TapercutToolData(20, 50, 0.5));
    // Each row damages one value and leaves the others usable, so a failure points at that value.
    // The clearance tolerance is checked too, even though these runs pass no clearance tool.
    struct Case {
        const char* name;
        double flatDepth, tolerance, startDepth, clearanceTolerance;
    } cases[] = {
        {"flat depth NaN", std::nan(""), 0.01, 0, 0.01},
        {"tolerance infinite", 0, INFINITY, 0, 0.01},
        {"tolerance 0", 0, 0, 0, 0.01},
        {"start depth NaN", 0, 0.01, std::nan(""), 0.01},
        {"clearance tolerance NaN", 0, 0.01, 0, std::nan("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.FlatDepth = c.flatDepth;
        record.Tolerance = c.tolerance;
        record.StartDepth = c.startDepth;
        clearance.Tolerance = c.clearanceTolerance;
        mcTapercutResult r = Carve({MakeRect(0, 0, 30, 10)}, vbit);
        EXPECT_EQ(r.outcome, mcTapercutOutcome::Failed);
        EXPECT_FALSE(r.carving);
        EXPECT_FALSE(r.clearance);
    }
    // The last row left the flat and start depths at 0. With both tolerances usable again, the
    // failures below can come only from the tool data.
    record.Tolerance = 0.01;
    clearance.Tolerance = 0.01;
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        mcToolData d = TapercutToolData(20, 50, 0.5);
        // The V-bit is damaged in its clearance stepover and the end mill in its stepdown. Either
        // one must fail the whole job, including the case where the bit itself is sound.
        d.ClearStepover = bad;
        const mcVBitTool damaged(90, d);
        EXPECT_EQ(Carve({MakeRect(0, 0, 30, 10)}, damaged).outcome, mcTapercutOutcome::Failed);
        d = TapercutToolData(6, 3, 2);
        d.Stepdown = bad;
        const mcEndMillTool mill(d);
        EXPECT_EQ(Carve({MakeRect(0, 0, 30, 10)}, vbit, &mill).outcome, mcTapercutOutcome::Failed);
    }
    // A job with nothing filled in is reported as Nothing, which is distinct from the Failed given
    // for damaged values.
    mcTapercutJob empty;
    EXPECT_EQ(CalculateTapercutToolpath(empty).outcome, mcTapercutOutcome::Nothing);
}

// A cancelled run must hand back no toolpath or preview at all, whether the stop comes with a
// single shape or with several.
TEST_F(TapercutCalculationTest, CancelBuildsNothing) {
    const mcVBitTool vbit(90, TapercutToolData(20, 2, 0.5));
    const mcEndMillTool mill(TapercutToolData(6, 3, 2));
    record.DoFlatBottom = true;
    record.FlatDepth = 2;
    for (int shapes : {1, 2}) {  // one diagram with the progress, then one per group
        SCOPED_TRACE(shapes);
        // Set before the calculation starts, so that the shell answers with a cancel once the
        // progress bar pumps it.
        job.shell.cancelAfterPumps = 1;
        vdProgress bar("carving");
        vdVoronoiProgressHook& hook = vdGetVoronoiProgressHook();
        // The hook is expected to be in place once the progress bar exists; without it the
        // calculation would have no way to notice the cancel.
        ASSERT_TRUE(hook.report);
        hook.counter = hook.period - 1;  // the next piece handed over reports
        std::vector<std::vector<gePoint2>> rings = {MakeRect(0, 0, 40, 20)};
        // Goes into a group of its own below, which leads to the calculation with one diagram per
        // group.
        if (shapes == 2) rings.push_back(MakeRect(50, 0, 90, 20));
        in.Clear();
        for (const auto& ring : rings) {
            std::vector<std::unique_ptr<vdContour>> one;
            one.push_back(MakeRing(ring));
            in.AddGroup(std::move(one));
        }
        mcTapercutJob j = in.Job(*this, vbit, &mill);
        // The job is assembled here and not through Carve, which has no way to pass a progress
        // bar.
        j.progress = &bar;
        j.previews = true;
        const mcTapercutResult r = CalculateTapercutToolpath(j);
        EXPECT_EQ(r.outcome, mcTapercutOutcome::Cancelled);
        EXPECT_FALSE(r.carving);
        EXPECT_FALSE(r.clearance);
        EXPECT_FALSE(r.carvingPreview);
        // The shell, the engine and the progress state all outlive one round, so they are reset
        // before the next shape count. The checks above are EXPECTs, which let the round go on to
        // this point even when one fails.
        job.shell.cancelAfterPumps = -1;
        vrResetVoronoiEngineForTests();
        vdProgress::ResetProcessState();
    }
}

}  // namespace

}  // namespace unity_mcTapercutCalculationTest
