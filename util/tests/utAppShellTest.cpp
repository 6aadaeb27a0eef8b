/*
 * Checks the free functions for units, profile settings, working count, status panes, progress
 * bars and commands, all of which forward to whichever shell is installed. Most tests put the
 * recording shell in place with a scoped installer, call the free functions, then compare what the
 * shell logged. The installer is a local declared first, so the shell goes back when the test body
 * ends. Working count, units source and switches live outside the shell, so they outlast that
 * scope and have to be reset by hand.
 */
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utRecordingShell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace unity_utAppShellTest {

namespace {

// The recording shell is new for each test but is not installed here, so a test can also run
// against the headless one.
class AppShellTest : public ::testing::Test {
protected:
    // A count left above zero by another test would stop the next SetAppWorking(true) from
    // reporting a start.
    void SetUp() override { ResetAppWorkingCount(); }
    void TearDown() override { ResetAppWorkingCount(); }
    utRecordingShell shell;
};

}  // namespace

TEST_F(AppShellTest, HeadlessShellAnswersWithoutAnyWindow) {
    // Null selects the headless shell, which answers a yes/no/cancel question with yes instead of
    // waiting for a user.
    SetAppShell(nullptr);
    EXPECT_TRUE(IsAppInMM());
    EXPECT_EQ(GetProductName(), "Tapercut Pro");
    EXPECT_EQ(GetAppUnitsText(), "mm");
    EXPECT_EQ(GetToolpathGeometryFixingTimeout(), 60);
    EXPECT_EQ(ShowMessageBox("headless", utMB_YESNOCANCEL), utIDYES);
    uiProgressBar bar("Calculating", 1, 1, 2000);
    bar.SetPercent(50);
    bar.PumpMessages();
    EXPECT_FALSE(bar.IsCancelled());
}

TEST_F(AppShellTest, InstalledShellIsUsedUntilItsScopeEnds) {
    {
        utScopedAppShell installed(shell);
        shell.inMM = false;
        shell.productName = "Other Name";
        EXPECT_FALSE(IsAppInMM());
        EXPECT_EQ(GetAppUnitsText(), "inches");
        EXPECT_EQ(GetProductName(), "Other Name");
        HideSplashScreen();
        EXPECT_EQ(shell.Events(), std::vector<std::string>{"HideSplashScreen"});
    }
    // The cast gives both pointers the same type, so this compares identity. Units also return to
    // mm, although shell.inMM is still false.
    EXPECT_NE(&GetAppShell(), static_cast<utAppShell*>(&shell));
    EXPECT_TRUE(IsAppInMM());
}

TEST_F(AppShellTest, ProfileKeepsIntsAndStringsCaseInsensitively) {
    utScopedAppShell installed(shell);
    // Nothing is stored yet, so the caller's default comes back unchanged, negative values
    // included.
    EXPECT_EQ(GetProfileInt("Forms", "Width", -123245), -123245);
    EXPECT_EQ(GetProfileString("Forms", "Name", "dummy string to check"), "dummy string to check");
    WriteProfileInt("Forms", "Width", 640);
    // The accented letter is two bytes in UTF-8, and both must survive the round trip.
    WriteProfileString("Forms", "Name", "caf\xC3\xA9");
    EXPECT_EQ(GetProfileInt("FORMS", "width", 0), 640);
    EXPECT_EQ(GetProfileString("forms", "NAME"), "caf\xC3\xA9");
    EXPECT_EQ(GetProfileString("Forms", "Width"), "640");  // an int reads back as its text
    EXPECT_EQ(GetProfileInt("Forms", "Name", 7), 7);         // text that is no int gives the default

    WriteProfileInt("appdefaults", "toolpathgeometryfixingtimeout", 15);
    EXPECT_EQ(GetToolpathGeometryFixingTimeout(), 15);
}

TEST_F(AppShellTest, WorkingCountTellsTheShellAtZeroOnly) {
    utScopedAppShell installed(shell);
    // The count runs 1, 2, 1, 0, and the shell hears only of leaving zero and returning to it.
    SetAppWorking(true);
    SetAppWorking(true);
    EXPECT_EQ(GetAppWorkingCount(), 2);
    SetAppWorking(false);
    SetAppWorking(false);
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_EQ(shell.Events(), (std::vector<std::string>{"OnWorkingStarted", "OnWorkingEnded"}));
    EXPECT_TRUE(shell.Messages().empty());
}

TEST_F(AppShellTest, WorkingCountNeverGoesNegative) {
    utScopedAppShell installed(shell);
    // An end without a start leaves the count at 0 and reports an error instead of OnWorkingEnded.
    // The splash screen is hidden before the message box appears.
    SetAppWorking(false);
    EXPECT_EQ(GetAppWorkingCount(), 0);
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages()[0].text, "Internal Error: Working count went negative");
    EXPECT_EQ(shell.Events(), (std::vector<std::string>{"HideSplashScreen", "MessageBox"}));
    // Counting starts afresh from 0.
    SetAppWorking(true);
    EXPECT_EQ(GetAppWorkingCount(), 1);
    SetAppWorking(false);
    EXPECT_EQ(shell.Events().back(), "OnWorkingEnded");
}

TEST_F(AppShellTest, CursorPositionGoesToPaneTwo) {
    utScopedAppShell installed(shell);
    // Coordinates have four decimals padded to eight characters, so 1.5 gains two leading spaces.
    // Eight is a minimum: 123456.5 takes eleven and is not cut. A true last argument drops Z but
    // keeps the space after Y, and a false first argument blanks pane two.
    ShowCursorPosition(true, 1.5, -20.125, 3, false);
    ShowCursorPosition(true, 123456.5, 0, 3, true);
    ShowCursorPosition(false, 1, 2, 3, false);
    const std::vector<std::pair<int, std::string>> expected = {
        {1, " "}, {2, "X:  1.5000 Y:-20.1250 Z:  3.0000"},
        {1, " "}, {2, "X:123456.5000 Y:  0.0000 "},
        {1, " "}, {2, " "}};
    EXPECT_EQ(shell.PaneTexts(), expected);
}

TEST_F(AppShellTest, ProgressBarReachesTheShellAndReportsCancel) {
    utScopedAppShell installed(shell);
    // The first pump leaves the bar running and the second cancels it.
    shell.cancelAfterPumps = 2;
    {
        // The inner scope ends the bar's life before its record is read, so destroyed can be true.
        uiProgressBar bar("Voronoi", 1, 1, 2000);
        bar.SetPercent(10);
        bar.Step();
        bar.PumpMessages();
        EXPECT_FALSE(bar.IsCancelled());
        bar.PumpMessages();
        EXPECT_TRUE(bar.IsCancelled());
    }
    const auto bars = shell.ProgressBars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].caption, "Voronoi");
    EXPECT_EQ(bars[0].stepMilliseconds, 2000);
    EXPECT_EQ(bars[0].percents, std::vector<int>{10});
    EXPECT_EQ(bars[0].steps, 1);
    EXPECT_TRUE(bars[0].destroyed);
}

TEST_F(AppShellTest, ProgramFolderHoldsThisTestProgram) {
    const std::string folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    // The closing slash lets callers append a file name directly.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(folder + "tp_util_tests"));
}

namespace {
// UnitsFromJob takes no arguments, so the test steers its answer through this variable.
bool unitsSourceAnswer = false;
bool UnitsFromJob() { return unitsSourceAnswer; }
}  // namespace

// A registered units source outranks the shell, so the job's block is the one
// place that decides units once it exists.
TEST_F(AppShellTest, UnitsSourceDecidesUnitsAndTolerance) {
    utScopedAppShell installed(shell);
    shell.inMM = true;
    EXPECT_DOUBLE_EQ(GetUnitsTolerance(), 0.001);
    SetAppUnitsSource(&UnitsFromJob);
    // The shell still says mm here, so an answer of inches can only come from the source. The inch
    // tolerance is close to 0.001 / 25.4, about 0.0000394.
    unitsSourceAnswer = false;
    EXPECT_FALSE(IsAppInMM());
    EXPECT_DOUBLE_EQ(GetUnitsTolerance(), 0.00004);
    EXPECT_EQ(GetAppUnitsText(), "inches");
    unitsSourceAnswer = true;
    EXPECT_TRUE(IsAppInMM());
    // The source must be cleared before the test ends, or it would go on overriding the shell in
    // later tests.
    SetAppUnitsSource(nullptr);
    shell.inMM = false;
    EXPECT_FALSE(IsAppInMM());
}

TEST_F(AppShellTest, CommandsAndDocumentCallsAreRecordedInOrder) {
    utScopedAppShell installed(shell);
    PostCommand(utCMD_SHOW_3D_VIEW);
    PostCommand(utCMD_UPDATE_DOC_TITLE);
    SetCadDocModified();
    PostCommand(utCMD_SHOW_DESIGN_VIEW);
    ResetToolpathToolbox();
    StepGlobalProgress();
    // Events hold only the kind of call, so the command ids are checked in their own list, in
    // posting order.
    EXPECT_EQ(shell.PostedCommands(), (std::vector<int>{32917, 32922, 32918}));
    EXPECT_EQ(shell.Events(), (std::vector<std::string>{"PostCommand", "PostCommand", "SetCadDocModified",
                                                        "PostCommand", "ResetToolpathToolbox",
                                                        "StepGlobalProgress"}));
}

TEST_F(AppShellTest, MachiningOptionsAndSwitches) {
    utScopedAppShell installed(shell);
    // Switches are shared by the whole program, so the defaults below hold only after a reset.
    ResetAppSwitches();
    EXPECT_EQ(Get2dToolpathPreviewSolidColour(), 0x00FFC8C8u);
    EXPECT_TRUE(RecalcFeedratesWhenChangeUnits());
    WriteProfileInt("AppDefaults", "RecalcFeedratesWhenChangeUnits", 0);
    WriteProfileInt("AppDefaults", "2dToolpathPreviewSolidColour", 0x123456);
    EXPECT_FALSE(RecalcFeedratesWhenChangeUnits());
    EXPECT_EQ(Get2dToolpathPreviewSolidColour(), 0x123456u);

    // The origin switch is the cached option: a session change is not saved.
    LoadDrawOriginIn3dView();
    EXPECT_FALSE(DrawOriginIn3dView());
    // Writing the profile leaves the cached switch alone until the next load.
    WriteProfileInt("AppDefaults", "3dViewDrawOrigin", 1);
    EXPECT_FALSE(DrawOriginIn3dView());
    LoadDrawOriginIn3dView();
    EXPECT_TRUE(DrawOriginIn3dView());
    SetDrawOriginIn3dView(false);
    // The session value is now false while the stored one is still 1.
    EXPECT_EQ(GetProfileInt("AppDefaults", "3dViewDrawOrigin", 0), 1);

    EXPECT_FALSE(IsIncrementalRedrawOn());
    EXPECT_FALSE(IsTimingOutputOn());
    SetIncrementalRedraw(true);
    SetTimingOutput(true);
    EXPECT_TRUE(IsIncrementalRedrawOn() && IsTimingOutputOn());
    ResetAppSwitches();
    EXPECT_FALSE(IsIncrementalRedrawOn() || IsTimingOutputOn() || DrawOriginIn3dView());
}

}  // namespace unity_utAppShellTest
