// Projection onto the model: sampling at the cell size, lifts around cells
// without data, the floor at the material's bottom, the run simplification, the
// progress thresholds, the projector's runs, and moves that keep the tolerance
// between their points against plain loops over the cells.
#include "mcDropCutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "../../tools/tests/mcToolTestSupport.h"
#include "cmMeshModel.h"
#include "mcContourGroupToolpath.h"
#include "mcToolKinds.h"
#include "mcToolpathTestSupport.h"
#include "utParallelRows.h"
#include "utProgressBar.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace unity_mcDropCutterTest {

using namespace mctest;

namespace {

// Checks that paths are carried onto a height-grid model at the right heights. Most tests share a
// fixture that ties a sampler to a flat grid at height 1; a test then feeds it points, contours or
// toolpath moves and compares the resulting contour with figures worked out by hand. Calls that
// pass false for the tool expect the plain height of the cell under the point, and calls that pass
// true expect the height at which the tool comes to rest. The last test uses no such figures: it
// measures rough-surface passes against brute-force loops. A sampler is set up with tool and grid
// before it projects, and released afterwards.
class RecordingProgress : public utProgressBar {
public:
    std::vector<int> percents;
    // Once set, SetPercent, Step and IsCancelled all answer as cancelled, while SetPercent still
    // records the value it was given, so a test can see both the report and the stop.
    bool cancel = false;
    bool SetPercent(int percent) override {
        percents.push_back(percent);
        return !cancel;
    }
    bool Step() override { return !cancel; }
    bool IsCancelled() override { return cancel; }
    bool SetText(const std::string&, bool) override { return true; }
};

// The contour's points: its start, then each span's end.
std::vector<gePoint3> Points(const vdContour& c) {
    std::vector<gePoint3> out;
    // An empty contour gives an empty list here, before its start point is asked for.
    if (c.IsEmpty()) return out;
    out.push_back(c.StartPoint3D());
    // The loop has no count to test: it ends when GetSpanAt answers null past the last span. A
    // contour of n spans therefore gives n + 1 points.
    for (int i = 0; const vdSpan* s = c.GetSpanAt(i); ++i) out.push_back(s->EndPoint3D());
    return out;
}

// The ASSERT lines return from this helper only, so the calling test goes on after a failure. The
// size is compared first because the loop indexes both lists by the same i. The looser limit on z
// leaves room for heights that pass through float.
void ExpectPoints(const vdContour* c, const std::vector<gePoint3>& expected) {
    ASSERT_NE(c, nullptr);
    const std::vector<gePoint3> got = Points(*c);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].x, expected[i].x, 1e-9);
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-9);
        EXPECT_NEAR(got[i].z, expected[i].z, 1e-6);
    }
}

class DropCutterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Block 10 x 10 x 5, top at 0, bottom at -5; a 10 x 10 grid of 1 mm cells at height 1.
        job.Block().Setup(true, 10, 10, 5, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
        grid = FlatGrid(10, 10, 1.0f, 1.0f);
        SetupDropCutter(sampler, &tool, grid.get(), true, false, 0.0f, true, nullptr);
    }
    // Runs before the fixture's members are destroyed, so the grid and the tool still exist when
    // the sampler lets go of them.
    void TearDown() override { ReleaseDropCutter(sampler); }

    mcTestJob job;
    mcBallNoseTool tool{Data(true, 2)};
    std::unique_ptr<cmMeshModel> grid;
    // Declared after the tool and the grid it is set up with, so it is destroyed before them:
    // members go in reverse order of declaration.
    mcDropCutter sampler;
    // The height used to cross places without data. It is far from the surface at 1, so a lift is
    // easy to tell from a sample in the expected points.
    static constexpr float kLift = 20.0f;
    // Must match the block in SetUp: top at 0 less a thickness of 5.
    static constexpr float kBottom = -5.0f;
};

}  // namespace

TEST_F(DropCutterTest, SegmentsAreSampledAtTheCellSizeWithTheRemainderRounded) {
    // With 1 mm cells the length is rounded to a whole number of steps, but at least one is taken:
    // 2.6 gives 3 steps and 4 points, 2.4 gives 2 steps and 3 points, and 0.4 rounds to 0 yet
    // still gets a sample at its end.
    struct Case {
        double length;
        std::size_t points;  // the start, then one per sample (no simplification at tolerance 0)
    } cases[] = {{2.6, 4}, {2.4, 3}, {0.4, 2}, {3.0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        auto out = sampler.ProjectPoints2d({{0.5, 0.5}, {0.5 + c.length, 0.5}}, false, 0.0, kLift, 0.0f, kBottom);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Points(*out).size(), c.points);
    }
    // A vertical segment: one sample, at its end, with the end's z.
    auto vertical = sampler.ProjectPoints({{2.5, 2.5, 0.0}, {2.5, 2.5, -1.5}}, false, 0.0, kLift, 0.0f, kBottom);
    // The path's own z is added to the surface height: 1 + 0 at the start and 1 - 1.5 = -0.5 at
    // the end.
    ExpectPoints(vertical.get(), {{2.5, 2.5, 1.0}, {2.5, 2.5, -0.5}});
}

TEST_F(DropCutterTest, CellsWithoutDataAreLiftedOverAndAStartOffTheModelLosesItsLevelLift) {
    // Clears x from 4 to 6 in every row, so the path along y = 0.5 cannot avoid the gap.
    for (int row = 0; row < 10; ++row)
        for (int column : {4, 5}) grid->SetHeight(column, row, cmNoDataHeight);
    auto gap = sampler.ProjectPoints2d({{0.5, 0.5}, {9.5, 0.5}}, false, 0.001, kLift, 0.0f, kBottom);
    // Samples fall at 0.5, 1.5 and so on to 9.5. Those at 4.5 and 5.5 find no data, so the path
    // rises at the last good sample, 3.5, crosses at the lift height and comes down at the next
    // good one, 6.5. The level samples between these corners are merged by the tolerance of 0.001.
    ExpectPoints(gap.get(), {{0.5, 0.5, 1}, {3.5, 0.5, 1}, {3.5, 0.5, kLift}, {6.5, 0.5, kLift}, {6.5, 0.5, 1},
                             {9.5, 0.5, 1}});

    // Off the grid's box: no height, a lift at the start, removed from the contour.
    auto off = sampler.ProjectPoints2d({{-2.5, 0.5}, {2.5, 0.5}}, false, 0.001, kLift, 0.0f, kBottom);
    // The samples at -2.5, -1.5 and -0.5 lie off the grid and 0.5 is the first on it, so the
    // contour opens at the lift height right above 0.5 and goes straight down.
    ExpectPoints(off.get(), {{0.5, 0.5, kLift}, {0.5, 0.5, 1}, {2.5, 0.5, 1}});
    // Wholly off the model: nothing.
    EXPECT_EQ(sampler.ProjectPoints2d({{-5, 0.5}, {-1, 0.5}}, false, 0.001, kLift, 0.0f, kBottom), nullptr);
}

TEST_F(DropCutterTest, HeightsBelowTheMaterialBottomAreRaisedToIt) {
    grid->FillAndInvalidate(-12.0f);
    auto out = sampler.ProjectPoints2d({{0.5, 0.5}, {3.5, 0.5}}, false, 0.001, kLift, 0.0f, kBottom);
    ExpectPoints(out.get(), {{0.5, 0.5, kBottom}, {3.5, 0.5, kBottom}});
    // The offset and the grid's z origin are added before the floor.
    grid->SetOrigin(0, 0, 10.0f);
    // The set-up is repeated after the origin has moved, so the test does not depend on whether
    // the sampler reads the origin at set-up or at each sample.
    SetupDropCutter(sampler, &tool, grid.get(), true, false, 0.0f, true, nullptr);
    out = sampler.ProjectPoints2d({{0.5, 0.5}, {3.5, 0.5}}, false, 0.001, kLift, 0.5f, kBottom);
    // -12 + 10 + 0.5 = -1.5 lies above the floor of -5 and stays as it is. Applying the floor
    // first would have given -5 + 10.5 = 5.5.
    ExpectPoints(out.get(), {{0.5, 0.5, -1.5}, {3.5, 0.5, -1.5}});
}

TEST_F(DropCutterTest, PointsThatAreNotFiniteGiveNull) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The first point is good in each call, so a single bad point later on is enough to refuse the
    // whole path. Between them the calls cover x and z, and sampling with and without the tool.
    EXPECT_EQ(sampler.ProjectPoints({{0.5, 0.5, 0}, {nan, 0.5, 0}}, false, 0.001, kLift, 0, kBottom), nullptr);
    EXPECT_EQ(sampler.ProjectPoints({{0.5, 0.5, 0}, {2.5, 0.5, inf}}, false, 0.001, kLift, 0, kBottom), nullptr);
    EXPECT_EQ(sampler.ProjectPoints2d({{0.5, 0.5}, {inf, 0.5}}, true, 0.001, kLift, 0, kBottom), nullptr);
}

TEST_F(DropCutterTest, TheCellOfAFarPointIsFoundInSixtyFourBits) {
    // 65537.5 cells out: 16.16 fixed point in 32 bits wraps this into cell 1.
    grid->SetHeight(1, 0, 7.0f);
    EXPECT_EQ(sampler.GetCellHeight({1.5, 0.5}), 7.0f);
    EXPECT_EQ(sampler.GetCellHeight({65537.5, 0.5}), cmNoDataHeight);
    // With the flag off, a place without data answers minus the grid's z origin, which becomes
    // height 0 once the origin is added back.
    sampler.KeepNoData = false;
    EXPECT_EQ(sampler.GetCellHeight({65537.5, 0.5}), -grid->GetOriginZ());
}

TEST_F(DropCutterTest, TheBallDropsOntoTheSurfaceAndAFailedSetUpGivesNull) {
    // A flat grid at 1: the ball's tip rests on it wherever it fully lies over the grid.
    EXPECT_NEAR(sampler.GetHeight({5.0, 5.0}, true), 1.0, 1e-5);
    auto out = sampler.ProjectPoints2d({{2.5, 5.0}, {7.5, 5.0}}, true, 0.001, kLift, 0.0f, kBottom);
    ExpectPoints(out.get(), {{2.5, 5.0, 1}, {7.5, 5.0, 1}});

    // With a null tool the sampler is left without one, and a projection that asks for the tool
    // gives null; it does not fall back on the plain cell heights.
    mcDropCutter empty;
    SetupDropCutter(empty, nullptr, grid.get(), true, false, 0.0f, true, nullptr);
    EXPECT_EQ(empty.Tool, nullptr);
    EXPECT_EQ(empty.ProjectPoints2d({{2.5, 5.0}, {7.5, 5.0}}, true, 0.001, kLift, 0.0f, kBottom), nullptr);
}

TEST(SimplifyPolyline, MergesRunsWithinToleranceButKeepsTurnsAboveFortyTwoDegrees) {
    // The corner lies 10 sin(t/2) off the chord, which is 3.42 at 40 degrees and 3.83 at 45. Both
    // are under the tolerance of 5, so only the limit on the turn can make the two cases differ.
    const auto turn = [](double degrees) {
        const double t = degrees * 3.14159265358979323846 / 180.0;
        // The corner lies 10 cos(90° - θ/2)... within the tolerance of 5 of the chord for both turns.
        return std::vector<gePoint3>{{0, 0, 0}, {10, 0, 0}, {10 + 10 * std::cos(t), 10 * std::sin(t), 0}};
    };
    struct Case {
        const char* what;
        std::vector<gePoint3> points;
        double tolerance;
        // Both ends are counted, so 2 means the middle point was merged away and 3 that it stayed.
        // At tolerance 0 even an exactly collinear middle point stays.
        std::size_t kept;
    } cases[] = {
        {"collinear", {{0, 0, 0}, {1, 0, 0.0005}, {2, 0, 0}}, 0.001, 2},
        {"off the chord", {{0, 0, 0}, {1, 0, 0.01}, {2, 0, 0}}, 0.001, 3},
        {"turn 40", turn(40), 5.0, 2},
        {"turn 45", turn(45), 5.0, 3},
        {"tolerance 0 copies", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0.0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<gePoint3> out;
        SimplifyPolyline(c.points, c.tolerance, out, nullptr);
        EXPECT_EQ(out.size(), c.kept);
    }
}

TEST(DropCutterProgress, ReportsEachPercentReachedAndStopsOnCancel) {
    mcDropCutter sampler;
    RecordingProgress progress;
    // Neither grid nor tool is set up: progress depends only on the total length and on the
    // distance between the two points of each call.
    sampler.Progress = &progress;
    sampler.SetProgressLength(100.0);
    for (double x : {30.0, 60.0, 90.0}) EXPECT_TRUE(sampler.AdvanceProgress({x - 30, 0}, {x, 0}));
    EXPECT_EQ(progress.percents, (std::vector<int>{30, 60, 90}));
    // The next report is due one percent after the last. With a length of 100, percent and
    // distance are the same number: 90 + 1 = 91.
    EXPECT_DOUBLE_EQ(sampler.ProgressNext, 91.0);
    progress.cancel = true;
    EXPECT_TRUE(sampler.AdvanceProgress({90, 0}, {90.5, 0}));  // below the next threshold: not asked
    // This step runs past 91, so the progress bar is asked again and its refusal is passed on to
    // the caller.
    EXPECT_FALSE(sampler.AdvanceProgress({90.5, 0}, {100, 0}));
    sampler.SetProgressLength(0.0);
    // A length of 0 turns reporting off. The bar would still refuse at this point, so the true
    // answer shows that it was not asked.
    EXPECT_TRUE(sampler.AdvanceProgress({0, 0}, {1000, 0}));
}

TEST_F(DropCutterTest, TheProjectorKeepsTheLastRunWithoutARetract) {
    mcToolpath tp{"t", std::make_unique<mcBallNoseTool>(Data(true, 2)), mcToolpathPosData(), nullptr};
    mcToolpathProjectorPostProcessor projector(&tp, &sampler, false, 0.001, job.Block());
    ToolpathOutputInfo info;
    ASSERT_TRUE(projector.Begin(&info, &tp, nullptr));
    // Two cuts at different depths. The first is closed by its retract; the second stops after its
    // feed and is still open when End is called.
    const std::vector<mcToolpathMove> moves = {
        Move(mcOutputMoveKind::Rapid, 1.5, 1.5, 6), Move(mcOutputMoveKind::Plunge, 1.5, 1.5, -1),
        Move(mcOutputMoveKind::Feed, 4.5, 1.5, -1), Move(mcOutputMoveKind::Retract, 4.5, 1.5, 6),
        Move(mcOutputMoveKind::Rapid, 1.5, 3.5, 6), Move(mcOutputMoveKind::Plunge, 1.5, 3.5, -2),
        Move(mcOutputMoveKind::Feed, 4.5, 3.5, -2)};
    for (const mcToolpathMove& m : moves) EXPECT_TRUE(projector.OutputMove(m, false));
    // An arc is refused, and the open run survives it: the second contour below still has both its
    // points.
    EXPECT_FALSE(projector.OutputMove(Move(mcOutputMoveKind::ClockwiseArc, 0, 0, 0), false));
    // End comes before TakeResult. The false answer does not mean that the result is lost, as both
    // runs are there to be taken afterwards.
    EXPECT_FALSE(projector.End());
    std::unique_ptr<vdContourGroup> result = projector.TakeResult();
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->Count(), 2);
    // Each run lies its depth below the model's surface (height 1).
    ExpectPoints(result->GetHead(), {{1.5, 1.5, 0}, {4.5, 1.5, 0}});
    // The cut's depth is added to the surface: 1 - 2 = -1, just as the first run gives 1 - 1 = 0.
    ExpectPoints(result->GetTail(), {{1.5, 3.5, -1}, {4.5, 3.5, -1}});
}

TEST_F(DropCutterTest, ProjectContourGroupProjectsEachContourAndAToolpathIsTagged) {
    vdContourGroup group(true);
    auto line = std::make_unique<vdContour>(0.001);
    line->StartAt({0.5, 0.5, 0});
    line->LineTo({8.5, 0.5, 0});
    group.AddTail(std::move(line));
    group.AddTail(std::make_unique<vdContour>(0.001));  // empty: gives nothing
    // The group form refuses a tolerance of 0, unlike the point forms, which accept it and keep
    // their samples unmerged. The refused call leaves the group fit for the next one.
    EXPECT_EQ(sampler.ProjectContourGroup(&group, false, 0.0, kLift, 0, kBottom), nullptr);
    auto projected = sampler.ProjectContourGroup(&group, false, 0.01, kLift, 0, kBottom);
    ASSERT_NE(projected, nullptr);
    // The empty contour is left out of the result, so positions in the result need not match
    // positions in the source group.
    EXPECT_EQ(projected->Count(), 1);
    ExpectPoints(projected->GetHead(), {{0.5, 0.5, 1}, {8.5, 0.5, 1}});
}

// On several threads each contour is projected by itself: the same contours, in
// the same order, as on one thread; a cancel still answers null.
TEST(DropCutterThreads, ProjectContourGroupGivesOneThreadsContoursAndStopsOnCancel) {
    auto bumpy = FlatGrid(60, 60, 0.5f, 0.0f);
    // Waves with a step of 1 on about every eleventh cell give each pass many uneven points. On a
    // flat grid the passes would shrink to a few corners and there would be little to compare.
    for (std::int32_t r = 0; r < 60; ++r)
        for (std::int32_t c = 0; c < 60; ++c)
            bumpy->SetHeight(c, r, static_cast<float>(std::sin(c * 0.4) * std::cos(r * 0.3) + ((c * 7 + r) % 11 == 0)));
    mcBallNoseTool ball{Data(true, 3)};
    vdContourGroup group(true);
    // Nine contours outnumber the four threads, so some thread has to take more than one. At k = 8
    // the last pass reaches y = 4 + 24 = 28, still inside the 30 mm grid.
    for (int k = 0; k < 9; ++k) {
        auto pass = std::make_unique<vdContour>(0.001);
        pass->StartAt({1.0, 2.0 + 3.0 * k, 0});
        pass->LineTo({28.0, 2.5 + 3.0 * k, 0});
        pass->LineTo({20.0, 4.0 + 3.0 * k, 0});
        group.AddTail(std::move(pass));
    }
    auto project = [&](std::int32_t threads, utProgressBar* progress) {
        // Needs a name: an unnamed object would be destroyed at the end of this statement, before
        // the projection runs.
        const utScopedParallelThreads scoped(threads);
        mcDropCutter sampler;
        SetupDropCutter(sampler, &ball, bumpy.get(), true, false, 0.0f, true, progress);
        std::vector<std::vector<gePoint3>> out;
        // A null group leaves the list empty, which is how the caller recognises a cancelled run.
        // The points are copied out, so they outlive the group.
        if (auto g = sampler.ProjectContourGroup(&group, true, 0.01, 20.0f, 0.0f, -5.0f))
            for (auto pos = g->GetHeadPosition(); pos;) out.push_back(Points(*vdContourGroup::GetNext(pos)));
        ReleaseDropCutter(sampler);
        return out;
    };
    const auto one = project(1, nullptr);
    // Makes sure the reference run produced something; otherwise two empty results would compare
    // as equal.
    ASSERT_EQ(one.size(), 9u);
    for (const std::int32_t threads : {2, 4}) {
        const auto many = project(threads, nullptr);
        ASSERT_EQ(many.size(), one.size()) << threads;
        for (std::size_t i = 0; i < one.size(); ++i) {
            ASSERT_EQ(many[i].size(), one[i].size()) << threads << " threads, contour " << i;
            for (std::size_t j = 0; j < one[i].size(); ++j) {
                EXPECT_EQ(many[i][j].x, one[i][j].x);  // exact on purpose
                EXPECT_EQ(many[i][j].y, one[i][j].y);
                EXPECT_EQ(many[i][j].z, one[i][j].z);
            }
        }
    }
    RecordingProgress cancelled;
    cancelled.cancel = true;
    EXPECT_TRUE(project(4, &cancelled).empty());
}

TEST_F(DropCutterTest, AToolpathsFeedRunsAndItsMovesBecomeTaggedContourGroupToolpaths) {
    // One cut: plunge at (1.5, 1.5) to -1, feed to (4.5, 1.5), retract, and a second
    // cut at -2 that ends without a retract.
    mcToolpath tp{"cut", std::make_unique<mcBallNoseTool>(Data(true, 2)), mcToolpathPosData(), nullptr};
    ByteWriter w;
    // Each line starts where the one before it ended, from the home point to the End record, so
    // the moves form one unbroken path.
    Point(w, mcMoveKind::Start, kHome);
    Line(w, mcMoveKind::Rapid, kHome, {1.5f, 1.5f, 6, 0});
    Line(w, mcMoveKind::Plunge, {1.5f, 1.5f, 6, 0}, {1.5f, 1.5f, -1, 0});
    Line(w, mcMoveKind::Feed, {1.5f, 1.5f, -1, 0}, {4.5f, 1.5f, -1, 0});
    Line(w, mcMoveKind::Retract, {4.5f, 1.5f, -1, 0}, {4.5f, 1.5f, 6, 0});
    Line(w, mcMoveKind::Rapid, {4.5f, 1.5f, 6, 0}, {1.5f, 3.5f, 6, 0});
    Line(w, mcMoveKind::Plunge, {1.5f, 3.5f, 6, 0}, {1.5f, 3.5f, -2, 0});
    Line(w, mcMoveKind::Feed, {1.5f, 3.5f, -2, 0}, {4.5f, 3.5f, -2, 0});
    Point(w, mcMoveKind::End, {4.5f, 3.5f, -2, 0});
    tp.SetMoveData(w.b);

    auto onSurface = sampler.ProjectToolpathMoves(&tp, 0.01, false, job.Block());
    ASSERT_NE(onSurface, nullptr);
    // The default of 0.0 comes back if the tag is missing, so this also proves that it was set.
    // The second projection uses 0.02 to show that the value follows the call.
    EXPECT_EQ(onSurface->GetDouble("_3dToolpathTolerance", 0.0), 0.01);

    auto projected = ProjectToolpathToModel(sampler, &tp, 0.02, false, job.Block());
    ASSERT_NE(projected, nullptr);
    EXPECT_EQ(projected->GetDouble("_3dToolpathTolerance", 0.0), 0.02);

    // This sampler was never set up, so it has no grid, and both ways of projecting a toolpath
    // answer null.
    mcDropCutter noGrid;
    EXPECT_EQ(ProjectToolpathToModel(noGrid, &tp, 0.02, false, job.Block()), nullptr);
    EXPECT_EQ(noGrid.ProjectToolpathMoves(&tp, 0.02, false, job.Block()), nullptr);
}

TEST(DropCutterMoves, NoPointOfAMoveComesMoreThanTheToleranceIntoACell) {
    // Cells of random heights 1 to 5 (0.25 mm), the heights points at the cells'
    // corners: every move of the projected passes, sampled every 0.01 mm, is
    // checked against the tool's exact profile over every cell within its
    // radius, in plain loops. Over such cells the drop heights of every tool
    // jump where a cell comes into reach, between the samples too.
    mcTestJob job;
    job.Block().Setup(true, 10, 10, 10, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    constexpr std::int32_t kCells = 40;
    constexpr double kCell = 0.25, kTolerance = 0.01;
    auto grid = FlatGrid(kCells, kCells, static_cast<float>(kCell), 0.0f);
    // A fixed seed gives the same heights on every run, so a failure can be repeated. Unsigned
    // arithmetic wraps by definition, which the generator below relies on.
    std::uint32_t seed = 12345;
    for (std::int32_t r = 0; r < kCells; ++r)
        for (std::int32_t c = 0; c < kCells; ++c) {
            seed = seed * 1664525u + 1013904223u;
            // The shift leaves 24 bits, a value below 16777216 that float holds exactly, so the
            // fraction runs from 0 to just under 1.
            grid->SetHeight(c, r, 1.0f + 4.0f * static_cast<float>(seed >> 8) / 16777216.0f);
        }
    grid->OnHeightsChanged(false);
    // Passes along x, and one across the cells' diagonals.
    auto passes = std::make_unique<vdContourGroup>(true);
    const auto addPass = [&](gePoint2 from, gePoint2 to) {
        auto pass = std::make_unique<vdContour>(0.001);
        pass->StartAt({from.x, from.y, 0});
        pass->LineTo({to.x, to.y, 0});
        passes->AddTail(std::move(pass));
    };
    // The spacing of 0.33 is no multiple of the 0.25 mm cells, so the passes meet the cells at
    // varying offsets. The last one lies at 1.1 + 0.33 * 23 = 8.69, inside the 10 mm grid.
    for (int k = 0; k < 24; ++k) addPass({1.0, 1.1 + 0.33 * k}, {9.0, 1.1 + 0.33 * k});
    addPass({1.2, 1.5}, {8.7, 8.1});
    const mcEndMillTool endMill{Data(true, 1.0)};
    const mcBallNoseTool ball{Data(true, 1.0)};
    const mcVBitTool vBit{90.0, Data(true, 3.0)};
    for (const mcTool* tool : std::initializer_list<const mcTool*>{&endMill, &ball, &vBit}) {
        SCOPED_TRACE(tool->GetType() == mcToolType::END_MILL ? "end mill" : tool == &ball ? "ball" : "V-bit");
        const double radius = tool->GetRadius(true);
        // Height of the tool's underside above its tip at distance d from the axis. A ball of
        // radius 0.5, for example, has risen 0.5 - sqrt(0.25 - 0.09) = 0.1 at d = 0.3. The max
        // keeps rounding from putting a negative number under the root.
        const auto profile = [&](double d) {
            if (tool == &ball) return radius - std::sqrt(std::max(0.0, radius * radius - d * d));
            return tool == &endMill ? 0.0 : d;  // the V-bit of 90 degrees rises as it widens
        };
        mcDropCutter sampler;
        SetupDropCutter(sampler, tool, grid.get(), true, false, 0.0f, true, nullptr);
        const std::unique_ptr<vdContourGroup> projected =
            sampler.ProjectContourGroup(passes.get(), true, kTolerance, 20.0f, 0.0f, -10.0f);
        ReleaseDropCutter(sampler);
        ASSERT_TRUE(projected);
        // Starts so low that the last check fails if no cell was ever compared.
        double worst = -1e9;
        gePoint3 at;
        for (auto pos = projected->GetHeadPosition(); pos;) {
            const std::vector<gePoint3> points = Points(*vdContourGroup::GetNext(pos));
            for (std::size_t i = 1; i < points.size(); ++i) {
                const gePoint3 a = points[i - 1], b = points[i];
                // Steps of at most 0.01 mm in plan. A vertical move gives n = 0; t then stays 0,
                // which avoids a division by zero and samples the move's start.
                const auto n = static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / 0.01));
                for (int k = 0; k <= n; ++k) {
                    const double t = n > 0 ? static_cast<double>(k) / n : 0.0;
                    const gePoint3 q{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
                    // First and last cell that can lie in reach, rounded outwards and clamped to
                    // the grid. At 1.1 with a radius of 0.5 they are floor(2.4) = 2 and ceil(6.4)
                    // = 7; the distance test then drops those outside the circle.
                    const auto first = [&](double v) { return std::max(0, static_cast<int>(std::floor(v / kCell))); };
                    const auto last = [&](double v) { return std::min(kCells - 1, static_cast<int>(std::ceil(v / kCell))); };
                    for (std::int32_t r = first(q.y - radius); r <= last(q.y + radius); ++r)
                        for (std::int32_t c = first(q.x - radius); c <= last(q.x + radius); ++c) {
                            // A cell the rim grazes by less than 1e-4 mm is beside the tool.
                            const double d = std::hypot(c * kCell - q.x, r * kCell - q.y) + 1e-4;
                            if (d > radius) continue;
                            // Positive when the cell stands above the tool's underside, which
                            // means a cut into it. A cell at 3, a V-bit with d = 0.5 and its tip
                            // at 2.4 give 3 - 0.5 - 2.4 = 0.1.
                            const double into = grid->GetHeight(c, r) - profile(d) - q.z;
                            if (into > worst) worst = into, at = q;
                        }
                }
            }
        }
        EXPECT_LE(worst, kTolerance + 1e-3) << "at " << at.x << ", " << at.y << ", " << at.z;
        // The lower bound is needed because a path floating high above the model would pass the
        // check before it. At its closest the tool must come within 0.05 mm of a cell.
        EXPECT_GT(worst, -0.05) << "the tool rides on the cells";
    }
}

}  // namespace unity_mcDropCutterTest
