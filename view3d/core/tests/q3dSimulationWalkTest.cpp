// The step-wise preview: a run cut tick by tick from a timer, paused and
// continued on the same cursor, both steps, stop, and the ways a walk ends,
// against a one-shot simulation of the same toolpath into a second grid.
#include "q3dSimulationWalk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../geometry/tests/q3dRecordingView.h"
#include "../../../tools/tests/mcToolTestSupport.h"
#include "../../../toolpaths/tests/mcToolpathTestSupport.h"
#include "mcDicedPanel.h"
#include "mcSimulationPostProcessor.h"
#include "mcToolpathManager.h"
#include "mcToolpathProgressMonitor.h"
#include "q3dSimulation.h"
#include "utAppShell.h"
#include "vcAppMonitor.h"

namespace unity_q3dSimulationWalkTest {

using namespace mctest;

namespace {

// Every reading of the monitor clock moves it on by 10 ms, so a tick cuts two
// chunks: a run takes many ticks.
std::int32_t g_now = 0;
// The sum is stored before it is returned, so with g_now reset to 0 the first reading gives 10 and
// the second 20. Time passes only when the clock is read, which makes the number of chunks in a
// tick independent of the machine's speed.
std::int32_t SteppingClock() { return g_now += 10; }

// Stands in for the panel that drives the walk. Beeps are kept as text in call order, so a test
// can compare the whole list at once. The relief pointer is borrowed from the fixture, which owns
// the grid.
class FakeHost : public q3dSimulationWalkHost {
public:
    q3dRecordingView view;
    cmMeshModel* relief = nullptr;
    bool hasView = true;
    std::vector<std::string> calls;

    q3dGraphicsView* Get3dView() override { return hasView ? &view : nullptr; }
    cmMeshModel* GetSimulationRelief() override { return relief; }
    mcSimulationDisplay* GetSimulationDisplay() override { return nullptr; }
    bool GetDrawTool() const override { return false; }
    void Beep(int frequency, int milliseconds) override {
        calls.push_back("Beep(" + std::to_string(frequency) + "," + std::to_string(milliseconds) + ")");
    }
    void WalkStateChanged() override { ++stateChanges; }
    int stateChanges = 0;
};

// Holds no timer: it only notes whether ticks are wanted. The tests call TickSimulationWalk
// themselves and so decide exactly what happens between two ticks.
class FakeTicker : public q3dSimulationTicker {
public:
    bool active = false;
    void StartTicks() override { active = true; }
    void StopTicks() override { active = false; }
};

class WalkTest : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so grid already exists when its pointer goes
    // to the host. The clock, host and ticker are process-wide settings; each one installed here
    // has to be taken back in the destructor.
    WalkTest() {
        g_now = 0;
        mcToolpathProgressMonitor::SetClockForTests(&SteppingClock);
        SetAnimateSimulation(false);
        host.relief = grid.get();
        SetSimulationWalkHost(&host);
        SetSimulationWalkTicker(&ticker);
        toolpath = AddArcToolpath("arc");
    }
    // The walk is reset first, while the host, the ticker and the toolpath it may still use are
    // all there. Only then are the pointers withdrawn and the toolpaths dropped. The members
    // themselves go after this body.
    ~WalkTest() override {
        ResetSimulationWalkForTests();
        SetSimulationWalkHost(nullptr);
        SetSimulationWalkTicker(nullptr);
        ResetToolpathManager();
        mcToolpathProgressMonitor::SetClockForTests(nullptr);
        ResetSimulationSettings();
    }

    // The manager takes ownership, so the raw pointer is read before the move; afterwards t is
    // null. The returned pointer is good only as long as the manager keeps the toolpath.
    static mcToolpath* AddArcToolpath(const std::string& name) {
        auto t = std::make_unique<mcToolpath>(name, std::make_unique<mcBallNoseTool>(Data(true, 6)),
                                              mcToolpathPosData(), nullptr);
        t->SetMoveData(ArcStream(*t));
        mcToolpath* listed = t.get();
        GetToolpathManager().AppendToolpath(std::move(t));
        return listed;
    }

    // The toolpath cut at once into a fresh grid: what a whole walk must leave.
    std::unique_ptr<cmMeshModel> OneShot() {
        // Same size and spacing as the fixture's grid, so cells can be compared one to one. The
        // target borrows this grid and is cleared before the grid is handed to the caller, who may
        // destroy it at any time.
        auto expected = FlatGrid(201, 201, 0.5f, 0.0f);
        SetSimulationTarget({expected.get(), nullptr, nullptr, false});
        EXPECT_TRUE(toolpath->Simulate(nullptr, nullptr));
        SetSimulationTarget({});
        return expected;
    }
    void ExpectSameCut(const cmMeshModel& expected) {
        // Differences are counted and checked once: 201 x 201 is 40401 cells, and a check on each
        // could flood the output. Heights must match exactly, because cutting in ticks may not
        // change the result at all.
        int differing = 0;
        for (std::int32_t r = 0; r < 201; ++r)
            for (std::int32_t c = 0; c < 201; ++c) differing += grid->GetHeight(c, r) != expected.GetHeight(c, r);
        EXPECT_EQ(differing, 0);
    }
    bool Cut() const {
        float lo = 0, hi = 0;
        // Drops any stored range first, so that the minimum read next comes from the cells as they
        // are now. The grid starts flat at 0; a lowest point under -0.01 counts as cut.
        grid->InvalidateHeightRange();
        grid->GetHeightRange(lo, hi);
        return lo < -0.01f;
    }
    // Returns 0 when nothing is running, which includes a paused walk. The limit keeps a walk that
    // never ends from hanging the test program.
    int TicksToEnd() {
        int ticks = 0;
        while (IsSimulationRunning() && ticks < 100000) {
            TickSimulationWalk();
            ++ticks;
        }
        return ticks;
    }

    // Declaration order matters: job is made first and destroyed last, so it outlives the grid,
    // host and ticker below it.
    mcTestJob job;
    std::unique_ptr<cmMeshModel> grid = FlatGrid(201, 201, 0.5f, 0.0f);
    FakeHost host;
    FakeTicker ticker;
    mcToolpath* toolpath = nullptr;
};

TEST_F(WalkTest, RunPausedAndRunAgainContinuesTheSameCursorToTheOneShotResult) {
    RunSimulationWalk();
    ASSERT_TRUE(IsSimulationRunning());
    SimulationWalk* walk = GetSimulationWalk();
    ASSERT_NE(walk, nullptr);
    EXPECT_TRUE(ticker.active);
    // Running: commands refuse, the walked toolpath stays.
    EXPECT_GT(GetAppWorkingCount(), 0);

    TickSimulationWalk();
    const std::int32_t afterOneTick = walk->GetCursor().RecordCount;
    EXPECT_GT(afterOneTick, 1);
    PauseSimulationWalk();
    EXPECT_TRUE(IsSimulationRunning());   // acts at the next tick
    TickSimulationWalk();
    EXPECT_FALSE(IsSimulationRunning());
    EXPECT_FALSE(ticker.active);
    EXPECT_EQ(walk->GetCursor().RecordCount, afterOneTick);   // the pausing tick cut nothing
    // Paused: the program is usable again, yet the walked toolpath cannot go.
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_TRUE(IsToolpathInSimulation(toolpath));
    EXPECT_FALSE(GetToolpathManager().DeleteToolpath(toolpath->GetId()));

    RunSimulationWalk();
    // The same object as before the pause: running again must resume the walk, not start another
    // from the beginning.
    EXPECT_EQ(GetSimulationWalk(), walk);
    TickSimulationWalk();
    EXPECT_GT(walk->GetCursor().RecordCount, afterOneTick);
    EXPECT_GT(TicksToEnd(), 0);
    EXPECT_EQ(GetSimulationWalk(), nullptr);
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_FALSE(IsToolpathInSimulation(toolpath));
    // The one-shot grid is a temporary that lives to the end of this statement, long enough for
    // the comparison.
    ExpectSameCut(*OneShot());
}

TEST_F(WalkTest, TicksPumpNoMessagesAndOfferNoCancel) {
    // A pumped message inside a chunk would re-enter the panel's handlers: the
    // walk's monitor neither pumps nor keeps a progress bar.
    RunSimulationWalk();
    TicksToEnd();
    for (const auto& bar : job.shell.ProgressBars()) EXPECT_EQ(bar.pumps, 0);
    EXPECT_EQ(GetAppWorkingCount(), 0);
}

TEST_F(WalkTest, StepsAdvanceAMoveOrASectionAndTheLastStepFinishes) {
    StepSimulationWalk();
    SimulationWalk* walk = GetSimulationWalk();
    ASSERT_NE(walk, nullptr);
    const std::int32_t oneMove = walk->GetCursor().RecordCount;
    // A step does its work within the call and leaves the walk paused, so neither the stepping
    // state nor the working count may remain set.
    EXPECT_FALSE(IsSimulationStepping());
    EXPECT_EQ(GetAppWorkingCount(), 0);
    StepSimulationWalk();
    const std::int32_t twoMoves = walk->GetCursor().RecordCount;
    EXPECT_GT(twoMoves, oneMove);
    EXPECT_FALSE(IsSimulationFinished());
    // The toolpath's one cut section runs on to its end: the last step finishes.
    StepSimulationWalkToRapid();
    EXPECT_EQ(GetSimulationWalk(), nullptr);
    EXPECT_TRUE(IsSimulationFinished());
    EXPECT_FALSE(IsToolpathInSimulation(toolpath));
    ExpectSameCut(*OneShot());
}

TEST_F(WalkTest, StopFinishesAPausedWalkButNotARunningOne) {
    StepSimulationWalk();
    RunSimulationWalk();
    EXPECT_TRUE(StopSimulationWalk());     // running: nothing happens
    EXPECT_NE(GetSimulationWalk(), nullptr);
    // A pause acts only at the next tick, so the tick below is needed before Stop finds a paused
    // walk.
    PauseSimulationWalk();
    TickSimulationWalk();
    EXPECT_TRUE(StopSimulationWalk());
    EXPECT_EQ(GetSimulationWalk(), nullptr);
    // A stopped walk is gone but does not count as finished; only one that reached its end does.
    EXPECT_FALSE(IsSimulationFinished());
    EXPECT_FALSE(StopSimulationWalk());    // Close would close the panel now
    EXPECT_TRUE(GetToolpathManager().DeleteToolpath(toolpath->GetId()));
}

TEST_F(WalkTest, ChangingTheCurrentToolpathEndsTheRun) {
    AddArcToolpath("second");
    GetToolpathManager().SetCurrentToolpath(0, false);
    RunSimulationWalk();
    TickSimulationWalk();
    // Index 0 is the fixture's arc and 1 the toolpath added above. The checks wait for one more
    // tick, so they hold whether the walk ends at the change or at that tick.
    GetToolpathManager().SetCurrentToolpath(1, false);
    TickSimulationWalk();
    EXPECT_FALSE(IsSimulationRunning());
    EXPECT_EQ(GetSimulationWalk(), nullptr);
    EXPECT_FALSE(ticker.active);
    EXPECT_EQ(GetAppWorkingCount(), 0);
}

TEST_F(WalkTest, WithoutA3dViewABeepAndNothingCut) {
    host.hasView = false;
    RunSimulationWalk();
    EXPECT_FALSE(IsSimulationRunning());
    StepSimulationWalk();
    EXPECT_EQ(GetSimulationWalk(), nullptr);
    // One beep from the run and one from the step, each 3000 for the frequency and 500
    // milliseconds long.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Beep(3000,500)", "Beep(3000,500)"}));
    EXPECT_FALSE(Cut());
    EXPECT_EQ(GetAppWorkingCount(), 0);
}

TEST_F(WalkTest, DestroyingTheDocumentEndsAPausedWalk) {
    StepSimulationWalk();
    ASSERT_NE(GetSimulationWalk(), nullptr);
    // No tick follows, since a paused walk gets none: it has to end within the notification
    // itself.
    vcAppMonitor::NotifyAll(vcAppMonitor::kDocumentDestroying, nullptr, std::string());
    EXPECT_EQ(GetSimulationWalk(), nullptr);
    EXPECT_FALSE(IsToolpathInSimulation(toolpath));
}

// Tiling: two panels side by side over the 100 x 100 block, the second
// selected. The arc's entry (80, 50) lies in it, the feed away ends at (40, 70)
// in the first.
class TiledWalkTest : public WalkTest {
protected:
    // The base constructor has already listed the toolpath. Panels 50 wide and 100 high on this
    // block give 100 / 50 = 2 across and 100 / 100 = 1 up, so panel 1 covers the half with x above
    // 50.
    TiledWalkTest() {
        job.Block().Setup(true, 100, 100, 10, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
        tiling = GetToolpathManager().GetDicedPanelManager(true);
        tiling->SetupTiling(50, 100, 0, mcDicedBorders());
        tiling->SetEnabled(true);
        tiling->SelectPanel(1);
    }
    float At(double x, double y) const { return grid->GetHeightAt(x, y); }
    // An ASSERT that fails here leaves only this helper, not the calling test. At the end no panel
    // may keep a Downstream pointer, as what it pointed to may be gone with the walk.
    void RunToEnd() {
        RunSimulationWalk();
        ASSERT_TRUE(IsSimulationRunning());
        ASSERT_TRUE(GetSimulationWalk()->IsTiled());
        TicksToEnd();
        EXPECT_EQ(GetSimulationWalk(), nullptr);
        for (int i = 0; i < tiling->GetPanelCount(); ++i) EXPECT_EQ(tiling->GetPanel(i)->Downstream, nullptr);
    }
    mcDicedPanelManager* tiling = nullptr;
};

TEST_F(TiledWalkTest, InPlaceOnlyThePanelsPartIsCut) {
    ASSERT_EQ(tiling->GetPanelCount(), 2);
    tiling->SetShowInPlace(true);
    RunToEnd();
    EXPECT_NEAR(At(80, 50), -2, 0.05);
    EXPECT_EQ(At(40, 70), 0.0f);   // in the first panel
}

TEST_F(TiledWalkTest, NotInPlaceTheMovesLandAtThePanelOrigin) {
    tiling->SetShowInPlace(false);
    RunToEnd();
    // With the panel starting at (50, 0), the entry at (80, 50) is cut at (30, 50), and the
    // original place stays at exactly 0.
    const gePoint2 offset = tiling->GetPanel(1)->Rect.Min();
    EXPECT_NEAR(At(80 - offset.x, 50 - offset.y), -2, 0.05);
    EXPECT_EQ(At(80, 50), 0.0f);
}

TEST_F(TiledWalkTest, SimulatingAtOncePassesThroughThePanelToo) {
    tiling->SetShowInPlace(false);
    // This takes no walk and no ticks, yet the moves must be shifted in the same way and the panel
    // unlinked again afterwards.
    ASSERT_TRUE(GetToolpathManager().SimulateToolpathAt(0, grid.get(), &host.view, false));
    const gePoint2 offset = tiling->GetPanel(1)->Rect.Min();
    EXPECT_NEAR(At(80 - offset.x, 50 - offset.y), -2, 0.05);
    EXPECT_EQ(At(80, 50), 0.0f);
    EXPECT_EQ(tiling->GetPanel(1)->Downstream, nullptr);
}

TEST_F(TiledWalkTest, ChangingTheTilingEndsAPausedWalk) {
    StepSimulationWalk();
    ASSERT_NE(GetSimulationWalk(), nullptr);
    tiling->SelectPanel(0);
    EXPECT_EQ(GetSimulationWalk(), nullptr);
    // A new walk is started so that the second change is tested on its own. Both changes must end
    // the walk at once, without a tick.
    StepSimulationWalk();
    ASSERT_NE(GetSimulationWalk(), nullptr);
    tiling->SetupTiling(25, 100, 0, mcDicedBorders());   // the panels are made anew
    EXPECT_EQ(GetSimulationWalk(), nullptr);
    EXPECT_FALSE(IsToolpathInSimulation(toolpath));
}

}  // namespace

}  // namespace unity_q3dSimulationWalkTest
