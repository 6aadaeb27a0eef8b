/*
 * Tests the splash screen in two halves: DecideSplashScreen, which turns a plain struct of inputs
 * into a decision, and ReadSplashInputs, which fills that struct from the profile, the program
 * folder and its arguments. Because the decision needs nothing but the struct, its cases fit in a
 * table without files or settings.
 */
#include "apSplash.h"

#include <gtest/gtest.h>

#include <fstream>

#include "apAppDefaults.h"
#include "apTestSupport.h"
#include "utAppShell.h"
#include "utRecordingShell.h"

namespace unity_apSplashTest {

TEST(SplashTest, DecisionTable) {
    struct Row {
        const char* name;
        apSplashInputs in;
        bool show, fontInstall;
        int picture;
    };
    // Starts from default inputs and changes just the named fields, so a row shows what sets it
    // apart from the first one.
    auto with = [](auto change) {
        apSplashInputs in;
        change(in);
        return in;
    };
    // The picture follows fontInstall and not show: the last two rows show nothing, yet carry 263.
    // Fonts count as missing from 51 percent, not at 50.
    const Row rows[] = {
        {"defaults", {}, true, false, 260},
        {"setting off", with([](auto& i) { i.showSplashSetting = 0; }), false, false, 260},
        {"option off", with([](auto& i) { i.optionShowSplash = false; }), false, false, 260},
        {"fonts missing beat the option",
         with([](auto& i) { i.optionShowSplash = false; i.missingFontPercent = 51; }), true, true, 263},
        {"half missing is not enough", with([](auto& i) { i.missingFontPercent = 50; }), true, false, 260},
        {"font check skipped", with([](auto& i) { i.skipFontInit = 1; i.missingFontPercent = 90; }), true, false, 260},
        {"NoSplash.txt beats the fonts, which still install",
         with([](auto& i) { i.noSplashFile = true; i.missingFontPercent = 90; }), false, true, 263},
        {"Shift+Ctrl", with([](auto& i) { i.shiftAndCtrlHeld = true; i.missingFontPercent = 90; }), false, true, 263},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const apSplashDecision d = DecideSplashScreen(r.in);
        EXPECT_EQ(d.show, r.show);
        EXPECT_EQ(d.fontInstall, r.fontInstall);
        EXPECT_EQ(d.pictureId, r.picture);
    }
}

TEST(SplashTest, InputsComeFromProfileOptionsAndProgramFolder) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    apTempFolder dir("splash");
    WriteProfileInt("Settings", "ShowSplashScreen", 0);
    apSplashInputs in = ReadSplashInputs(dir.Path().string(), 0, false);
    EXPECT_EQ(in.showSplashSetting, 0);
    EXPECT_FALSE(in.noSplashFile);
    // An empty file is enough, as its presence is what counts.
    std::ofstream(dir.Path() / "NoSplash.txt") << "";
    in = ReadSplashInputs(dir.Path().string(), 70, true);
    EXPECT_TRUE(in.noSplashFile);
    EXPECT_EQ(in.missingFontPercent, 70);
    EXPECT_TRUE(in.shiftAndCtrlHeld);
}

}  // namespace unity_apSplashTest
