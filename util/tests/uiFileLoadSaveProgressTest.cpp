#include "uiFileLoadSaveProgress.h"

#include <gtest/gtest.h>

#include "utAppShell.h"
#include "utRecordingShell.h"

namespace unity_uiFileLoadSaveProgressTest {

TEST(FileProgressTest, OneSweepingBarWhileSavingSteppedByTheWriters) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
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
}

}  // namespace unity_uiFileLoadSaveProgressTest
