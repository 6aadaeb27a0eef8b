/*
 * Runs vdProgress against a recording shell, so that a test can read back which bars were shown,
 * what reached them and when they were destroyed. The objects under test share process-wide state:
 * the active count, the shared bar, the suppression flag, the Voronoi hook and the application's
 * working count. The fixture resets that state around the tests, and inner scopes make destructors
 * run before the final expectations. A test simulates the user's Cancel by setting
 * cancelAfterPumps, which makes the bar report Cancel once its messages have been pumped that many
 * times.
 */
#include "utAppShell.h"
#include "utRecordingShell.h"
#include "vdProgress.h"

#include <gtest/gtest.h>

namespace unity_vdProgressTest {

namespace {

class ProgressTest : public ::testing::Test {
protected:
    // Runs after the members are constructed, so the recording shell is already installed during
    // these resets. TearDown likewise runs before the members are destroyed.
    void SetUp() override {
        ResetAppWorkingCount();
        vdProgress::ResetProcessState();
    }
    void TearDown() override {
        vdProgress::ResetProcessState();
        ResetAppWorkingCount();
    }
    int WorkingEvents(const char* name) const {
        int n = 0;
        // The comparison adds 0 or 1, so only events whose whole text equals name are counted.
        for (const std::string& e : shell.Events()) n += e == name;
        return n;
    }

    utRecordingShell shell;
    // Must stay declared after shell: it is built from that object and, being destroyed first,
    // never outlives it.
    utScopedAppShell installed{shell};
};

// A geometry calculation that steps through its items and unwinds on Cancel.
bool StepThrough(int items, utProgressBar& progress, int& done) {
    // done counts completed steps only. If the fifth Step returns false, the loop leaves before
    // the increment and done stays 4.
    for (done = 0; done < items; ++done) {
        if (!progress.Step()) return false;
    }
    return true;
}

}  // namespace

TEST_F(ProgressTest, ShowsOneBarAndKeepsTheApplicationBusyForItsLife) {
    {
        vdProgress progress("Offsetting");
        EXPECT_EQ(vdProgress::GetActiveCount(), 1);
        EXPECT_EQ(GetAppWorkingCount(), 1);
        auto bars = shell.ProgressBars();
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(bars[0].caption, "Offsetting");
        // The flags are widened to int so that one comparison covers all three fields and a
        // failure prints them together.
        EXPECT_EQ((std::vector<int>{bars[0].withCancel, bars[0].sweep, bars[0].stepMilliseconds}),
                  (std::vector<int>{1, 1, 2000}));

        EXPECT_TRUE(progress.SetPercent(40));
        // A percentage above the range still counts as a report, but the bar receives 100.
        EXPECT_TRUE(progress.SetPercent(150));
        EXPECT_TRUE(progress.Step());
        EXPECT_FALSE(progress.IsCancelled());
        // False here does not mean Cancel. The call also adds no pump: the three counted below
        // come from two SetPercent calls and one Step.
        EXPECT_FALSE(progress.SetText("text", true));
        // Read again because the earlier list was taken before any report was made.
        bars = shell.ProgressBars();
        EXPECT_EQ(bars[0].percents, (std::vector<int>{40, 100}));
        EXPECT_EQ(bars[0].steps, 1);
        EXPECT_EQ(bars[0].pumps, 3);  // every report pumps the messages
    }
    EXPECT_TRUE(shell.ProgressBars()[0].destroyed);
    EXPECT_EQ(vdProgress::GetSharedBar(), nullptr);
    EXPECT_EQ(vdProgress::GetActiveCount(), 0);
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_EQ(WorkingEvents("OnWorkingStarted"), 1);
    EXPECT_EQ(WorkingEvents("OnWorkingEnded"), 1);
}

TEST_F(ProgressTest, CancelThroughTheBarStopsTheCalculationAtItsNextReport) {
    shell.cancelAfterPumps = 5;
    vdProgress progress("Pocketing");
    int done = -1;
    EXPECT_FALSE(StepThrough(1000, progress, done));
    EXPECT_EQ(done, 4);  // the fifth step saw the Cancel
    EXPECT_TRUE(progress.IsCancelled());
    // Cancel is lasting: a later report of another kind is refused too.
    EXPECT_FALSE(progress.SetPercent(50));
}

TEST_F(ProgressTest, SuppressedBarShowsNothingAndAlwaysGoesOn) {
    shell.cancelAfterPumps = 0;  // a bar would report Cancel at once
    {
        // Declared before progress, so suppression is still in force when progress is destroyed.
        vdSuppressProgressBar suppress;
        vdProgress progress("Nested");
        EXPECT_TRUE(progress.SetPercent(10));
        EXPECT_TRUE(progress.Step());
        EXPECT_FALSE(progress.IsCancelled());
        EXPECT_EQ(GetAppWorkingCount(), 1);  // still busy
        EXPECT_EQ(vdProgress::GetActiveCount(), 1);
        EXPECT_EQ(vdGetVoronoiProgressHook().report, nullptr);
    }
    EXPECT_FALSE(vdProgress::IsBarSuppressed());
    EXPECT_TRUE(shell.ProgressBars().empty());
    EXPECT_EQ(vdProgress::GetActiveCount(), 0);
    EXPECT_EQ(GetAppWorkingCount(), 0);
}

TEST_F(ProgressTest, EndProgressTakesTheBarDownButTheObjectCountsUntilDestroyed) {
    // A single pump would be enough to Cancel, so the true results after EndProgress show that
    // those reports no longer reach the bar.
    shell.cancelAfterPumps = 1;
    {
        vdProgress progress("Carving");
        progress.EndProgress();
        EXPECT_TRUE(shell.ProgressBars()[0].destroyed);
        // EndProgress itself releases the working count. Neither the second call below nor the
        // destructor may lower it again, or it would fall below zero.
        EXPECT_EQ(GetAppWorkingCount(), 0);
        EXPECT_EQ(vdGetVoronoiProgressHook().report, nullptr);
        EXPECT_EQ(vdProgress::GetActiveCount(), 1);
        EXPECT_TRUE(progress.SetPercent(20));  // no effect, and no Cancel either
        EXPECT_TRUE(progress.Step());
        EXPECT_FALSE(progress.IsCancelled());
        progress.EndProgress();
    }
    EXPECT_EQ(vdProgress::GetActiveCount(), 0);
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_TRUE(shell.Messages().empty());  // in particular no negative working count
    EXPECT_TRUE(shell.ProgressBars()[0].percents.empty());
}

TEST_F(ProgressTest, NestedCalculationLeavesTheOuterBarAndHookInPlace) {
    vdProgress outer("Outer");
    // Kept only to compare identity later, to tell the outer bar from a replacement.
    uiProgressBar* const outerBar = vdProgress::GetSharedBar();
    {
        vdSuppressProgressBar suppress;
        vdProgress inner("Inner");
        EXPECT_EQ(vdProgress::GetActiveCount(), 2);
        EXPECT_EQ(GetAppWorkingCount(), 2);
    }
    // Ending the nested object took neither the outer bar nor its hook away.
    EXPECT_EQ(vdProgress::GetSharedBar(), outerBar);
    EXPECT_FALSE(shell.ProgressBars()[0].destroyed);
    EXPECT_NE(vdGetVoronoiProgressHook().report, nullptr);
    EXPECT_EQ(GetAppWorkingCount(), 1);

    {
        vdProgress second("Second");  // not suppressed: shown in place of the outer bar
        EXPECT_NE(vdProgress::GetSharedBar(), outerBar);
        EXPECT_TRUE(second.SetPercent(30));
    }
    // Destroying the second object puts the outer bar back as the shared one, so the 60 below goes
    // to it.
    EXPECT_EQ(vdProgress::GetSharedBar(), outerBar);
    EXPECT_TRUE(outer.SetPercent(60));
    const auto bars = shell.ProgressBars();
    // The suppressed inner object left no record, so index 0 is the outer bar and index 1 the
    // second.
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].percents, std::vector<int>{60});
    EXPECT_EQ(bars[1].percents, std::vector<int>{30});
    EXPECT_FALSE(bars[0].destroyed);
    EXPECT_TRUE(bars[1].destroyed);
}

TEST_F(ProgressTest, SuppressedNestedObjectSeesTheCancelOfTheBarOnScreen) {
    shell.cancelAfterPumps = 1;
    vdProgress outer("Outer");
    vdSuppressProgressBar suppress;
    vdProgress inner("Inner");
    // This step does not pump the bar, otherwise the threshold of one would already be reached and
    // the next check would fail.
    EXPECT_TRUE(inner.Step());  // suppressed reports always go on
    EXPECT_FALSE(inner.IsCancelled());
    vdProgress::GetSharedBar()->PumpMessages();  // the user presses Cancel
    EXPECT_TRUE(outer.Step());                    // reports go on while the bar is suppressed...
    EXPECT_TRUE(inner.IsCancelled());             // ...but the Cancel is visible
}

TEST_F(ProgressTest, VoronoiEngineReportsEveryThreeHundredUnitsThroughTheBar) {
    EXPECT_TRUE(vdVoronoiProgressTick());  // no bar: the engine just goes on
    shell.cancelAfterPumps = 2;
    vdProgress progress("Voronoi");
    const vdVoronoiProgressHook& hook = vdGetVoronoiProgressHook();
    EXPECT_EQ(hook.period, 300);
    // Counting starts from zero with the new object, although a tick was made before it existed.
    EXPECT_EQ(hook.counter, 0);
    int units = 0;
    while (units < 10000 && vdVoronoiProgressTick()) ++units;
    // Ticks 300 and 600 each make one report, and the second pump meets the threshold of 2. Tick
    // 600 returns false, so units is not incremented for it.
    EXPECT_EQ(units, 599);  // the second report, at unit 600, carried the Cancel
    EXPECT_EQ(shell.ProgressBars()[0].steps, 2);
    // The Cancel met by the engine also stops the object's own reports.
    EXPECT_FALSE(progress.Step());
}

}  // namespace unity_vdProgressTest
