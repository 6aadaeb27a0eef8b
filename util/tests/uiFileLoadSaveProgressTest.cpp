#include "uiFileLoadSaveProgress.h"

#include <gtest/gtest.h>

#include "utAppShell.h"
#include "utRecordingShell.h"

namespace unity_uiFileLoadSaveProgressTest {

TEST(FileProgressTest, OneSweepingBarWhileSavingSteppedByTheWriters) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    // Each step a pacing interval after the last: every one goes through.
    auto now = std::chrono::steady_clock::time_point{};
    SetFileProgressClock([&now] { return now += kFileProgressInterval; });
    StepGlobalProgress();  // no save running: nothing to step
    {
        uiFileLoadSaveProgress progress;
        EXPECT_EQ(uiFileLoadSaveProgress::LiveCount(), 1);
        EXPECT_EQ(GetAppWorkingCount(), 1);
        EXPECT_EQ(progress.PhaseText(1), "Saving toolpaths");
        ShowVectorDataPhase();
        StepGlobalProgress();
        StepGlobalProgress();
        ShowToolpathPhase();
        EXPECT_TRUE(progress.Step());
        EXPECT_FALSE(progress.IsCancelled());
        {
            // A nested save shares the bar.
            uiFileLoadSaveProgress inner;
            EXPECT_EQ(uiFileLoadSaveProgress::LiveCount(), 2);
        }
        StepGlobalProgress();
        const auto bars = shell.ProgressBars();
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(bars[0].caption, "Saving File");
        EXPECT_EQ(bars[0].withCancel, 0);
        EXPECT_EQ(bars[0].sweep, 1);
        EXPECT_EQ(bars[0].stepMilliseconds, 2000);
        EXPECT_EQ(bars[0].steps, 4);
        EXPECT_FALSE(bars[0].destroyed);
    }
    EXPECT_EQ(uiFileLoadSaveProgress::LiveCount(), 0);
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_TRUE(shell.ProgressBars()[0].destroyed);
    StepGlobalProgress();
    EXPECT_EQ(shell.ProgressBars()[0].steps, 4);
    SetFileProgressClock(nullptr);
}

// Writers step for every item; the bar (and the window's repaint) only once an
// interval has gone since the last step that went through, the first at once.
TEST(FileProgressTest, StepsWithinAnIntervalOfTheLastGoNoFurther) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    SetFileProgressClock([&now] { return now; });
    {
        uiFileLoadSaveProgress progress;
        for (int i = 0; i < 1000; ++i) StepGlobalProgress();
        EXPECT_EQ(shell.ProgressBars()[0].steps, 1);
        now += kFileProgressInterval - std::chrono::milliseconds(1);
        StepGlobalProgress();
        EXPECT_EQ(shell.ProgressBars()[0].steps, 1);
        now += std::chrono::milliseconds(1);
        StepGlobalProgress();
        StepGlobalProgress();
        EXPECT_EQ(shell.ProgressBars()[0].steps, 2);
    }
    // A new save's bar steps at once.
    uiFileLoadSaveProgress again;
    StepGlobalProgress();
    EXPECT_EQ(shell.ProgressBars()[1].steps, 1);
    SetFileProgressClock(nullptr);
}

}  // namespace unity_uiFileLoadSaveProgressTest
