// Cutting toolpaths into the simulated material: the groove a ball nose leaves,
// the per-kind rules of the simulation consumer, and the progress monitor's
// pacing, tool outline and Cancel under a fake clock.
#include "mcSimulationPostProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "../../geometry/tests/q3dRecordingView.h"
#include "../../tools/tests/mcToolTestSupport.h"
#include "arArchive.h"
#include "mcCompositeToolpath.h"
#include "mcToolpathManager.h"
#include "mcToolpathProgressMonitor.h"
#include "mcToolpathTestSupport.h"
#include "tpArchiveBytes.h"
#include "utAppShell.h"
#include "utParallelRows.h"

namespace unity_mcSimulationTest {

using namespace mctest;

namespace {

std::int32_t g_now = 0;
std::int32_t FakeClock() { return g_now; }

class SimulationTest : public ::testing::Test {
protected:
    SimulationTest() {
        g_now = 0;
        mcToolpathProgressMonitor::SetClockForTests(&FakeClock);
        SetAnimateSimulation(false);
    }
    ~SimulationTest() override {
        mcToolpathProgressMonitor::SetClockForTests(nullptr);
        ResetSimulationSettings();
        SetTimingOutput(false);
        SetIncrementalRedraw(false);
    }

    // A 20 x 10 mm flat block at height 0 in cells of 0.1 mm.
    std::unique_ptr<cmMeshModel> grid = FlatGrid(201, 101, 0.1f, 0.0f);
    mcToolpath tp{"t", std::make_unique<mcBallNoseTool>(Data(true, 6)), mcToolpathPosData(), nullptr};
    ToolpathOutputInfo info;
    mcTestJob job;

    float At(double x, double y) const {
        return grid->GetHeight(static_cast<std::int32_t>(std::lround(x / 0.1)),
                               static_cast<std::int32_t>(std::lround(y / 0.1)));
    }
    std::unique_ptr<mcSimulationPostProcessor> Start(q3dGraphicsView* view = nullptr) {
        auto sim = std::make_unique<mcSimulationPostProcessor>(&tp, grid.get(), view, nullptr, 0, nullptr, true);
        EXPECT_FALSE(sim->IsFailed());
        InitToolpathOutputInfo(info);
        EXPECT_TRUE(FillToolpathOutputInfo(info, &tp));
        EXPECT_TRUE(sim->Begin(&info, &tp, nullptr));
        return sim;
    }
};

namespace K = mcOutputMoveKind;

TEST_F(SimulationTest, BallNoseFeedLeavesTheSphericalGroove) {
    auto sim = Start();
    EXPECT_FLOAT_EQ(sim->GetTopZ(), 0.0f);
    for (const auto& m : {Move(K::StartPosition, 0, 0, 20), Move(K::Rapid, 5, 5, 20), Move(K::Plunge, 5, 5, -1),
                          Move(K::Feed, 15, 5, -1), Move(K::Retract, 15, 5, 5)})
        ASSERT_TRUE(sim->OutputMove(m, false)) << m.Kind;
    // Only the feed counts: the rapid is above the top, the plunge vertical, the
    // retract follows a feed.
    EXPECT_DOUBLE_EQ(sim->GetCutLength(), 10.0);
    ASSERT_TRUE(sim->End());
    // Across the groove the ball (radius 3, tip at -1) leaves R - sqrt(R^2 - d^2)
    // above the tip, up to the top it meets at d = sqrt(5).
    for (int i = -30; i <= 30; ++i) {
        const double d = i * 0.1;
        const double expected = std::min(0.0, std::fabs(d) < 3 ? -1 + 3 - std::sqrt(9 - d * d) : 0.0);
        EXPECT_NEAR(At(10, 5 + d), expected, 0.02) << d;
    }
    // The groove's round ends: at the feed's start and end the ball's tip is the lowest.
    EXPECT_NEAR(At(5, 5), -1, 0.02);
    EXPECT_NEAR(At(15, 5), -1, 0.02);
    EXPECT_NEAR(At(3.5, 5), -1 + 3 - std::sqrt(9 - 2.25), 0.02);
    EXPECT_EQ(At(19, 5), 0.0f);
    EXPECT_EQ(At(10, 9), 0.0f);
}

TEST_F(SimulationTest, MoveKindRules) {
    struct Case {
        const char* what;
        std::vector<mcToolpathMove> before;
        mcToolpathMove move;
        bool answer;
        double addedLength;   // to the cut length by `move`
        bool cuts;            // lowers some cell
    };
    const std::vector<Case> cases = {
        {"rapid above the top", {Move(K::Rapid, 5, 5, 3)}, Move(K::Rapid, 15, 5, 3), true, 0, false},
        {"rapid dipping below the top", {Move(K::Rapid, 5, 5, 3)}, Move(K::Rapid, 15, 5, -1), true, std::hypot(10, 4), true},
        {"vertical plunge", {Move(K::Rapid, 5, 5, 3)}, Move(K::Plunge, 5, 5, -1), true, 0, false},
        {"slanted plunge", {Move(K::Rapid, 5, 5, 3)}, Move(K::Plunge, 9, 5, -1), true, std::hypot(4, 4), true},
        {"retract after a feed", {Move(K::Rapid, 5, 5, 3), Move(K::Plunge, 5, 5, -1), Move(K::Feed, 9, 5, -1)},
         Move(K::Retract, 12, 5, 3), true, 0, false},
        {"retract after a plunge", {Move(K::Rapid, 5, 5, 3), Move(K::Plunge, 5, 5, -1)}, Move(K::Retract, 9, 5, 3), true,
         std::hypot(4, 4), true},
        {"clockwise arc", {}, Move(K::ClockwiseArc, 5, 5, -1), false, 0, false},
        {"counter-clockwise arc", {}, Move(K::CounterClockwiseArc, 5, 5, -1), false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid->FillAndInvalidate(0.0f);
        auto sim = Start();
        for (const auto& m : c.before) ASSERT_TRUE(sim->OutputMove(m, false));
        float lowBefore = 0, hi = 0;
        sim->CutPending();
        grid->GetHeightRange(lowBefore, hi);
        const double length = sim->GetCutLength();
        EXPECT_EQ(sim->OutputMove(c.move, false), c.answer);
        EXPECT_NEAR(sim->GetCutLength() - length, c.addedLength, 1e-5);
        sim->CutPending();  // moves held for cutting on several threads
        float low = 0;
        grid->InvalidateHeightRange();
        grid->GetHeightRange(low, hi);
        EXPECT_EQ(low < lowBefore - 0.01f, c.cuts) << low << " " << lowBefore;
        sim->End();
    }
}

// Without animation the moves are cut in bands of rows on several threads: every
// cell ends as one thread leaves it, for level, sloping and crossing moves, with
// the moves held back until End (or CutPending) and none lost at a cancel-free end.
TEST_F(SimulationTest, SeveralThreadsCutEveryCellAsOneThreadDoes) {
    std::vector<mcToolpathMove> moves = {Move(K::StartPosition, 0, 0, 20), Move(K::Rapid, 1, 1, 3),
                                         Move(K::Plunge, 1, 1, -0.5)};
    for (int i = 0; i < 120; ++i) {
        const double x = 1 + 18.0 * (i % 12) / 11.0, y = 1 + 8.0 * (i % 7) / 6.0;
        moves.push_back(Move(K::Feed, x, y, -0.5 - 1.5 * std::fabs(std::sin(i * 0.7))));
    }
    moves.push_back(Move(K::Feed, 19, 9, -1));   // level and long: swept
    moves.push_back(Move(K::Feed, 1, 9, -1));
    moves.push_back(Move(K::Retract, 1, 9, 5));
    auto cut = [&](std::int32_t threads) {
        const utScopedParallelThreads scoped(threads);
        grid->FillAndInvalidate(0.0f);
        auto sim = Start();
        for (const auto& m : moves) EXPECT_TRUE(sim->OutputMove(m, false));
        EXPECT_TRUE(sim->End());
        return std::vector<float>(grid->GetHeights(), grid->GetHeights() + 201 * 101);
    };
    const std::vector<float> one = cut(1);
    EXPECT_LT(*std::min_element(one.begin(), one.end()), -1.5f);
    for (const std::int32_t threads : {2, 3, 4}) EXPECT_EQ(cut(threads), one) << threads << " threads";
}

TEST_F(SimulationTest, FirstFeedAfterAPlungeCutsItsStart) {
    // A plunge at (5, 5) cuts nothing; the feed after it cuts at its start, so the
    // ball's tip reaches -1 at (5, 5).
    auto sim = Start();
    for (const auto& m : {Move(K::Rapid, 5, 5, 3), Move(K::Plunge, 5, 5, -1)}) ASSERT_TRUE(sim->OutputMove(m, false));
    sim->CutPending();
    EXPECT_EQ(At(5, 5), 0.0f);
    ASSERT_TRUE(sim->OutputMove(Move(K::Feed, 5.05, 5, -1), false));
    sim->CutPending();
    EXPECT_NEAR(At(5, 5), -1, 0.02);
    sim->End();
}

TEST_F(SimulationTest, TimingMessageOnlyWithTheSwitchOn) {
    for (bool on : {false, true}) {
        job.shell.ClearRecords();
        SetTimingOutput(on);
        auto sim = Start();
        ASSERT_TRUE(sim->End());
        EXPECT_EQ(sim->GetTool(), nullptr);
        EXPECT_EQ(sim->GetMonitor(), nullptr);
        const auto messages = job.shell.Messages();
        ASSERT_EQ(messages.size(), on ? 1u : 0u);
        if (on) {
            EXPECT_EQ(messages[0].text.rfind(" Time taken = ", 0), 0u);
            EXPECT_EQ(messages[0].type, 0x80u);
        }
    }
}

TEST_F(SimulationTest, GridWithoutDataRefusesWithoutCutting) {
    grid->FillAndInvalidate(cmNoDataHeight);
    mcSimulationPostProcessor sim(&tp, grid.get(), nullptr, nullptr, 0, nullptr, true);
    InitToolpathOutputInfo(info);
    ASSERT_TRUE(FillToolpathOutputInfo(info, &tp));
    EXPECT_FALSE(sim.Begin(&info, &tp, nullptr));
    mcSimulationPostProcessor noGrid(&tp, nullptr, nullptr, nullptr, 0, nullptr, true);
    EXPECT_FALSE(noGrid.Begin(&info, &tp, nullptr));
}

TEST_F(SimulationTest, ToolpathWithoutToolFails) {
    mcToolpath bare;
    mcSimulationPostProcessor sim(&bare, grid.get(), nullptr, nullptr, 0, nullptr, true);
    EXPECT_TRUE(sim.IsFailed());
    EXPECT_EQ(GetAppWorkingCount(), 0);
}

// ---- whole runs through Simulate -----------------------------------------------------

// A shell whose progress bars run `onPump` whenever they pump window messages, as
// the real event loop would run a command the user clicked meanwhile.
class PumpingShell : public utRecordingShell {
public:
    std::function<void()> onPump;
    std::unique_ptr<utStatusProgress> CreateStatusProgress(const std::string& caption, int withCancel, int sweep,
                                                           int stepMilliseconds) override {
        struct Bar : utStatusProgress {
            std::unique_ptr<utStatusProgress> inner;
            PumpingShell* shell;
            void SetPercent(int p) override { inner->SetPercent(p); }
            void Step() override { inner->Step(); }
            void PumpMessages() override {
                inner->PumpMessages();
                if (shell->onPump) shell->onPump();
            }
            bool IsCancelled() const override { return inner->IsCancelled(); }
        };
        auto bar = std::make_unique<Bar>();
        bar->inner = utRecordingShell::CreateStatusProgress(caption, withCancel, sweep, stepMilliseconds);
        bar->shell = this;
        return bar;
    }
};

class RunTest : public SimulationTest {
protected:
    RunTest() {
        grid = FlatGrid(201, 201, 0.5f, 0.0f);
        auto t = std::make_unique<mcToolpath>("arc", std::make_unique<mcBallNoseTool>(Data(true, 6)),
                                              mcToolpathPosData(), nullptr);
        t->SetMoveData(ArcStream(*t));
        toolpath = t.get();
        manager.AppendToolpath(std::move(t));
        SetSimulationTarget({grid.get(), nullptr, nullptr, true});
    }
    ~RunTest() override { SetSimulationTarget({}); }

    PumpingShell shell;
    utScopedAppShell installed{shell};
    mcToolpathManager manager;
    mcToolpath* toolpath = nullptr;
};

TEST_F(RunTest, SimulateWithoutConsumerCutsIntoTheTarget) {
    ASSERT_TRUE(toolpath->Simulate(nullptr, nullptr));
    EXPECT_NEAR(grid->GetHeightAt(80, 50), -2, 0.05);   // the section's entry
    EXPECT_NEAR(grid->GetHeightAt(40, 70), -2, 0.05);   // the feed away after the arc
    EXPECT_EQ(grid->GetHeightAt(10, 10), 0.0f);
    EXPECT_EQ(GetAppWorkingCount(), 0);
    SetSimulationTarget({});
    EXPECT_FALSE(toolpath->Simulate(nullptr, nullptr));
}

TEST_F(RunTest, CommandsPumpedDuringARunAreRefused) {
    int pumps = 0;
    shell.onPump = [&] {
        ++pumps;
        EXPECT_GT(GetAppWorkingCount(), 0);
        EXPECT_FALSE(toolpath->Simulate(nullptr, nullptr));
        EXPECT_FALSE(manager.DeleteToolpath(toolpath->GetId()));
    };
    ASSERT_TRUE(toolpath->Simulate(nullptr, nullptr));
    EXPECT_GT(pumps, 0);
    EXPECT_EQ(shell.ProgressBars().size(), 1u);   // no second run started
    shell.onPump = nullptr;
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_FALSE(IsToolpathInSimulation(toolpath));
    EXPECT_TRUE(manager.DeleteToolpath(toolpath->GetId()));
}

TEST_F(RunTest, CancelStopsTheWalkAndReleasesEverything) {
    shell.cancelAfterPumps = 3;
    EXPECT_FALSE(toolpath->Simulate(nullptr, nullptr));
    const auto bars = shell.ProgressBars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].pumps, 3);
    EXPECT_TRUE(bars[0].destroyed);
    EXPECT_LT(bars[0].percents.back(), 100);
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_EQ(grid->GetHeightAt(40, 70), 0.0f);   // the last feed was never cut
}

// ---- what a run walks stays listed -----------------------------------------------------

// Every way the manager removes or replaces toolpaths, run from inside a run of one
// of them, as a command clicked meanwhile would: the simulated toolpath stays (no
// use after free under the sanitizer), the loop ends, the answer says so, and the
// other toolpaths are dealt with as asked.
TEST_F(RunTest, ManagerKeepsTheSimulatedToolpathWhateverIsPumped) {
    utUuid group;
    CreateUuid(group);
    toolpath->SetGroupId(group);
    const utUuid id = toolpath->GetId();
    auto Grouped = [&](const char* name) {
        auto t = std::make_unique<mcToolpath>(name, EndMill(), mcToolpathPosData(), nullptr);
        t->SetGroupId(group);
        return t;
    };
    // A saved list holding a toolpath with the simulated one's Id.
    mcToolpathManager saved;
    auto twin = Grouped("twin");
    twin->SetId(id);
    saved.AppendToolpath(std::move(twin));
    const Bytes list = tp::testing::StoreBytes([&](arArchive& ar) { saved.Serialize(ar); });

    struct Case {
        const char* what;
        std::function<bool()> op;
        bool answer;
        std::vector<std::string> namesAfter;
    };
    const std::vector<Case> cases = {
        {"delete all", [&] { return manager.DeleteAllToolpaths(); }, false, {"arc"}},
        {"delete the group", [&] { return manager.DeleteGroupMembers(group, nullptr, false); }, false, {"arc"}},
        {"delete the group but the other",
         [&] { return manager.DeleteGroupMembers(group, manager.GetToolpath(1), true); }, false, {"arc", "other"}},
        {"replace by Id",
         [&] {
             auto again = Grouped("recalculated");
             again->SetId(id);
             return manager.AddToolpath(std::move(again), false);
         },
         false, {"arc", "other"}},
        {"replace the group", [&] { return manager.AddToolpath(Grouped("new member"), true); }, false, {"arc", "other"}},
        {"read a list over it",
         [&] {
             arArchive in{std::span<const std::uint8_t>(list)};
             manager.Serialize(in);
             return true;
         },
         true, {"arc", "other", "twin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (manager.GetCount() > 1) ASSERT_TRUE(manager.DeleteToolpathAt(1));
        manager.AppendToolpath(Grouped("other"));
        int pumps = 0;
        bool answer = !c.answer;
        shell.onPump = [&] {
            if (pumps++ == 0) answer = c.op();
        };
        ASSERT_TRUE(toolpath->Simulate(nullptr, nullptr));
        shell.onPump = nullptr;
        EXPECT_GT(pumps, 0);
        EXPECT_EQ(answer, c.answer);
        std::vector<std::string> names;
        for (int i = 0; i < manager.GetCount(); ++i) names.push_back(manager.GetToolpath(i)->GetName());
        EXPECT_EQ(names, c.namesAfter);
        EXPECT_EQ(manager.FindToolpath(id), toolpath);
        EXPECT_TRUE(manager.CheckNumbers());
    }
    // Once the run is over nothing holds it.
    EXPECT_TRUE(manager.DeleteAllToolpaths());
    EXPECT_EQ(manager.GetCount(), 0);
}

TEST_F(RunTest, ProcessWideManagerIsNotResetUnderARun) {
    auto t = std::make_unique<mcToolpath>("listed", std::make_unique<mcBallNoseTool>(Data(true, 6)),
                                          mcToolpathPosData(), nullptr);
    t->SetMoveData(ArcStream(*t));
    mcToolpath* listed = t.get();
    ASSERT_TRUE(GetToolpathManager().AppendToolpath(std::move(t)));
    bool reset = true;
    shell.onPump = [&] { reset = reset && ResetToolpathManager(); };
    ASSERT_TRUE(listed->Simulate(nullptr, nullptr));
    shell.onPump = nullptr;
    EXPECT_FALSE(reset);
    EXPECT_EQ(GetToolpathManager().GetToolpath(0), listed);
    EXPECT_TRUE(ResetToolpathManager());
}

// Two children with their own ball noses, the second one's path moved 40 mm down;
// the composite's own tool (a 6 mm end mill) is not what cuts.
class CompositeRunTest : public RunTest {
protected:
    CompositeRunTest() {
        auto c = std::make_unique<mcCompositeToolpath>("job", EndMill(), mcToolpathPosData(), nullptr);
        for (double diameter : {6.0, 20.0}) {
            auto child = std::make_unique<mcToolpath>("child", std::make_unique<mcBallNoseTool>(Data(true, diameter)),
                                                      mcToolpathPosData(), nullptr);
            child->SetMoveData(ArcStream(*child));
            if (diameter > 6) {
                const double down[9] = {1, 0, 0, 0, 1, -40, 0, 0, 1};
                child->Transform(down);
            }
            EXPECT_TRUE(c->AddToolpath(std::move(child)));
        }
        composite = c.get();
        manager.AppendToolpath(std::move(c));
    }
    mcCompositeToolpath* composite = nullptr;
};

TEST_F(CompositeRunTest, WithoutConsumerEachChildCutsWithItsOwnTool) {
    ASSERT_TRUE(composite->Simulate(nullptr, nullptr));
    // Across the first feed (y = 50 and 10, x 70 to 80, tip at -2) a ball of radius
    // R leaves the top untouched from sqrt(R^2 - (R - 2)^2) on: 2.83 mm for the
    // 6 mm ball, 6 mm for the 20 mm one.
    EXPECT_LT(grid->GetHeightAt(75, 50 + 2.5), -0.01);
    EXPECT_EQ(grid->GetHeightAt(75, 50 + 3.5), 0.0f);
    EXPECT_LT(grid->GetHeightAt(75, 10 + 5.5), -0.01);
    EXPECT_NEAR(grid->GetHeightAt(75, 10), -2, 0.05);
    EXPECT_EQ(shell.ProgressBars().size(), 2u);   // one run per child
    EXPECT_EQ(GetAppWorkingCount(), 0);
}

TEST_F(CompositeRunTest, ManagerKeepsACompositeWhileAChildIsSimulated) {
    int pumps = 0;
    shell.onPump = [&] {
        ++pumps;
        EXPECT_FALSE(manager.DeleteToolpath(composite->GetId()));
        EXPECT_FALSE(manager.DeleteAllToolpaths());
    };
    ASSERT_TRUE(composite->Simulate(nullptr, nullptr));
    shell.onPump = nullptr;
    EXPECT_GT(pumps, 0);
    EXPECT_EQ(manager.GetToolpath(0), composite);
    EXPECT_TRUE(manager.DeleteToolpath(composite->GetId()));
}

// ---- the progress monitor ------------------------------------------------------------

class RecordingDisplay : public mcSimulationDisplay {
public:
    void PrepareDisplay(q3dGraphicsView&) override { ++prepared; }
    void RedrawBox(q3dGraphicsView&, const geBox3& box) override { boxes.push_back(box); }
    int prepared = 0;
    std::vector<geBox3> boxes;
};

class MonitorTest : public SimulationTest {
protected:
    q3dRecordingView view;
    RecordingDisplay display;
    mcBallNoseTool tool{Data(true, 6)};
    std::unique_ptr<mcToolpathProgressMonitor> Make(std::int32_t interval, double total = 100) {
        return std::make_unique<mcToolpathProgressMonitor>(&tool, grid.get(), 2.0f, &view, interval, true, "t", total,
                                                           0, nullptr, &display, true);
    }
};

TEST_F(MonitorTest, RedrawsTheChangedBoxOncePerInterval) {
    auto mon = Make(100);
    EXPECT_TRUE(view.IsLiveUpdate());
    EXPECT_EQ(GetAppWorkingCount(), 1);
    view.toolRect = {10, 10, 20, 20};
    mon->CutAt({5, 5, -1}, 1.5);   // t 0: due at once
    EXPECT_EQ(display.prepared, 1);
    ASSERT_EQ(display.boxes.size(), 1u);
    EXPECT_EQ(display.boxes[0].Min(), gePoint3(3.5, 3.5, -1));
    EXPECT_EQ(display.boxes[0].Max(), gePoint3(6.5, 6.5, 2));
    EXPECT_EQ(view.Count("ToolOutline"), 1);

    g_now = 20;   // before the next refresh and the next tool drawing (25)
    mon->CutAlong({6, 5, -1}, {8, 5, -1}, 1.0);
    EXPECT_EQ(display.boxes.size(), 1u);
    mon->CutAt({9, 5, -1}, 1.0);
    EXPECT_EQ(view.Count("ToolOutline"), 1);

    g_now = 25;   // a quarter interval: the outline moves, its old pixels restored widened by one
    mon->CutAt({9, 6, -1}, 1.0);
    EXPECT_EQ(view.Count("ToolOutline"), 2);
    ASSERT_EQ(view.savedPixels.size(), 1u);
    EXPECT_EQ(view.savedPixels[0], (q3dPixelRect{9, 9, 21, 21}));
    EXPECT_EQ(display.boxes.size(), 1u);

    g_now = 100;  // the box gathered since the last redraw
    mon->CutAt({10, 5, -1}, 1.0);
    ASSERT_EQ(display.boxes.size(), 2u);
    EXPECT_EQ(display.boxes[1].Min(), gePoint3(5, 4, -1));
    EXPECT_EQ(display.boxes[1].Max(), gePoint3(11, 7, 2));
    EXPECT_EQ(display.prepared, 1);

    // Flush erases the outline by restoring pixels.
    const auto saved = view.savedPixels.size();
    mon->Flush();
    EXPECT_EQ(view.savedPixels.size(), saved + 1);
    EXPECT_FALSE(mon->HasToolRect());
    mon.reset();
    EXPECT_FALSE(view.IsLiveUpdate());
    EXPECT_EQ(GetAppWorkingCount(), 0);
}

TEST_F(MonitorTest, NoIntervalDoesNoDisplayWork) {
    auto mon = Make(0);
    mon->CutAt({5, 5, -1}, 1.5);
    mon->CutAlong({5, 5, -1}, {8, 5, -1}, 1.5);
    mon->Flush();
    EXPECT_TRUE(display.boxes.empty());
    EXPECT_EQ(view.Count("ToolOutline"), 0);
    EXPECT_EQ(view.Count("Present"), 0);
    EXPECT_TRUE(mon->SetProgress(50));
    EXPECT_EQ(job.shell.ProgressBars().at(0).percents.back(), 50);
}

TEST_F(MonitorTest, ProgressPumpsOnlyOnANewPercentAndTotalZeroIsOne) {
    auto mon = Make(0, 0);
    EXPECT_TRUE(mon->SetProgress(0.25));
    EXPECT_TRUE(mon->SetProgress(0.251));
    EXPECT_TRUE(mon->SetProgress(0.5));
    const auto bars = job.shell.ProgressBars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].percents, (std::vector<int>{25, 50}));
    EXPECT_EQ(bars[0].pumps, 2);
}

TEST_F(MonitorTest, PacingFromNow) {
    auto mon = Make(0);
    g_now = 500;
    mon->SetRefreshInterval(100);
    mon->CutAt({5, 5, -1}, 1.0);
    EXPECT_EQ(display.boxes.size(), 1u);
    EXPECT_EQ(view.Count("ToolOutline"), 1);
}

}  // namespace

}  // namespace unity_mcSimulationTest
