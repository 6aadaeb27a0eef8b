/*
 * Checks the program's options and default tolerances against a real profile file in a temporary
 * folder. The fixture can throw away all state held in memory while the file stays, so a value
 * that a getter still returns after Restart and LoadAppDefaults must have come from the file. What
 * was written is checked separately by letting Python parse the same file, which keeps the
 * program's own reader out of the proof.
 */
#include "apAppDefaults.h"
#include "apTestSupport.h"
#include "mcDefaultTolerance.h"
#include "mcMaterialBlock.h"
#include "tpTestSupport.h"
#include "utIniProfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

namespace unity_apAppDefaultsTest {

namespace {

// A fresh profile file under a temporary XDG_CONFIG_HOME; Restart() is the next run
// of the program (a new profile object and a cold option cache).
class AppDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = GetProfileFilePath("Tapercut Pro", 6);
        Restart();
    }
    // Released in the reverse of the order Restart builds them, since each object was made from
    // the next. The option cache, the tolerances and the material block are not fixture members,
    // so they are reset here or the next test would inherit them.
    void TearDown() override {
        installed_.reset();
        shell_.reset();
        profile_.reset();
        ResetAppDefaultsCacheForTests();
        ForgetDefaultTolerances();
        ResetAppMaterialBlock();
    }
    void Restart() {
        installed_.reset();
        shell_.reset();
        profile_ = std::make_unique<utIniProfile>(path_);
        shell_ = std::make_unique<Shell>(*profile_);
        installed_ = std::make_unique<utScopedAppShell>(*shell_);
        ResetAppDefaultsCacheForTests();
        ForgetDefaultTolerances();
        ResetAppMaterialBlock();
    }
    // section.key=value lines of the file, as Python's configparser reads it.
    std::string ReadBack() {
        // Interpolation is off so that a '%' in a value is read as plain text, and optionxform is
        // replaced because configparser would otherwise turn the keys to lower case and the
        // comparisons in Has would fail.
        const auto r = tp::testing::RunPython(
            "import configparser, sys\n"
            "c = configparser.ConfigParser(interpolation=None)\n"
            "c.optionxform = str\n"
            "c.read(sys.argv[1] if len(sys.argv) > 1 else '" + path_ + "')\n"
            "for s in c.sections():\n"
            "    for k, v in c.items(s):\n"
            "        print('%s.%s=%s' % (s, k, v))\n");
        EXPECT_EQ(r.exitCode, 0);
        return r.out;
    }
    // Matches whole lines: the added newline covers the first line, and the one after the text
    // stops a timeout of 60 from being found in a line that ends in 600.
    static bool Has(const std::string& lines, const std::string& line) {
        return ("\n" + lines).find("\n" + line + "\n") != std::string::npos;
    }

    struct Shell : utIniProfileShell {
        using utIniProfileShell::utIniProfileShell;
    };
    // folder_ has to be declared before xdg_, whose initialiser reads its path.
    apTempFolder folder_{"tp-appdefaults"};
    apScopedEnv xdg_{"XDG_CONFIG_HOME", folder_.Path().string()};
    std::string path_;
    std::unique_ptr<utIniProfile> profile_;
    std::unique_ptr<Shell> shell_;
    std::unique_ptr<utScopedAppShell> installed_;
};

}  // namespace

TEST_F(AppDefaultsTest, FreshProfileGivesDefaultsAndWritesTheFourBackgroundKeys) {
    TP_REQUIRE_PYTHON_MODULE("configparser");
    LoadAppDefaults();
    EXPECT_TRUE(GetRecalcFeedratesWhenChangeUnits());
    EXPECT_FALSE(GetWindowPreserveTabLayout());
    EXPECT_FALSE(GetWindowPreserveDialogLayout());
    EXPECT_FALSE(GetWindowPreserveViewLayout());
    EXPECT_TRUE(GetWindowShowSplashScreen());
    EXPECT_TRUE(GetSwapTo3dWhenCalcToolpath());
    EXPECT_TRUE(GetCreate2dToolpathPreviews());
    EXPECT_EQ(Get2dToolpathPreviewSolidColour(), 0x00FFC8C8u);
    EXPECT_FALSE(GetToolpathOpsVisibleWithPreview());
    EXPECT_EQ(GetToolpathGeometryFixingTimeout(), 60);
    EXPECT_TRUE(Get3dViewUseShadedBackground());
    EXPECT_EQ(Get3dViewTopShadedBackgroundColour(), 0x00FFB4B4u);
    EXPECT_EQ(Get3dViewBottomShadedBackgroundColour(), 0x00FFE2E2u);
    EXPECT_FALSE(Get3dViewDrawOrigin());
    EXPECT_FALSE(GetPrintShadedBackground());

    const std::string file = ReadBack();
    EXPECT_TRUE(Has(file, "AppDefaults.3dViewUseShadedBackground=1")) << file;
    // Colours are stored as decimal numbers: 0x00FFB4B4 appears in the file as 16757940.
    EXPECT_TRUE(Has(file, "AppDefaults.3dViewTopShadedBackgroundColour=" + std::to_string(0x00FFB4B4))) << file;
    EXPECT_TRUE(Has(file, "AppDefaults.3dViewBottomShadedBackgroundColour=" + std::to_string(0x00FFE2E2))) << file;
    EXPECT_TRUE(Has(file, "AppDefaults.3dViewDrawOrigin=0")) << file;
    // The splash option was read above, so this also shows that answering with a default does not
    // store it.
    EXPECT_EQ(file.find("WindowShowSplashScreen"), std::string::npos);  // only those four
}

TEST_F(AppDefaultsTest, TimeoutIsLimitedAsTheSetterStoresIt) {
    TP_REQUIRE_PYTHON_MODULE("configparser");
    LoadAppDefaults();
    // The limits are not symmetrical: 10 is raised to the lower limit 15, but 601 falls back to
    // the default 60 and not to the upper limit 600.
    for (const auto& [given, stored] : {std::pair{10, 15}, {15, 15}, {600, 600}, {601, 60}}) {
        SCOPED_TRACE(given);
        SetToolpathGeometryFixingTimeout(given);
        EXPECT_EQ(GetToolpathGeometryFixingTimeout(), stored);
        EXPECT_TRUE(Has(ReadBack(), "AppDefaults.ToolpathGeometryFixingTimeout=" + std::to_string(stored)));
    }
    SetToolpathGeometryFixingTimeout(42);
    Restart();
    LoadAppDefaults();
    EXPECT_EQ(GetToolpathGeometryFixingTimeout(), 42);  // kept for the next start

    // A hand-edited 0 would otherwise fail every toolpath at once.
    profile_->WriteProfileInt("AppDefaults", "ToolpathGeometryFixingTimeout", 0);
    EXPECT_EQ(GetToolpathGeometryFixingTimeout(), 42);  // the cache answers
    // With the cache cold the edited 0 is read at last, and loading raises it to 15 just as the
    // setter would.
    Restart();
    LoadAppDefaults();
    EXPECT_EQ(GetToolpathGeometryFixingTimeout(), 15);
}

TEST_F(AppDefaultsTest, PrintShadingAndTemporarySwitchesAreNotKept) {
    LoadAppDefaults();
    SetPrintShadedBackground(true);
    Set3dViewTopShadedBackgroundColour(0x00112233);
    Restart();
    LoadAppDefaults();
    EXPECT_FALSE(GetPrintShadedBackground());
    EXPECT_EQ(Get3dViewTopShadedBackgroundColour(), 0x00112233u);

    // With background drawing off, the bottom colour getter answers with the top colour, so both
    // ends match. The 0x00FFE2E2 that returns afterwards shows that the option itself was not
    // overwritten.
    Set3dViewBackgroundDrawing(false);  // the 3D view goes flat
    EXPECT_EQ(Get3dViewBottomShadedBackgroundColour(), 0x00112233u);
    EXPECT_FALSE(Get3dViewUseShadedBackground());
    Set3dViewBackgroundDrawing(true);
    EXPECT_EQ(Get3dViewBottomShadedBackgroundColour(), 0x00FFE2E2u);

    // The forced switch and the stored option are separate values; only the first changes here.
    SetDrawOriginIn3dView(true);  // the position form forces the origin on
    EXPECT_TRUE(DrawOriginIn3dView());
    EXPECT_FALSE(Get3dViewDrawOrigin());
}

TEST_F(AppDefaultsTest, ResetKeepsPrintShadingAndDoesNotWriteFeedrateOption) {
    TP_REQUIRE_PYTHON_MODULE("configparser");
    LoadAppDefaults();
    SetPrintShadedBackground(true);
    SetWindowShowSplashScreen(false);
    SetAppDefaultTolerance2d(0.5);
    ResetAppDefaults();
    EXPECT_TRUE(GetPrintShadedBackground());
    EXPECT_TRUE(GetWindowShowSplashScreen());
    EXPECT_NEAR(GetAppDefaultTolerance2d(), 0.01, 1e-9);
    const std::string file = ReadBack();
    EXPECT_EQ(file.find("RecalcFeedratesWhenChangeUnits"), std::string::npos);
    EXPECT_TRUE(Has(file, "AppDefaults.WindowShowSplashScreen=1"));
    // The default of 0.01 mm is stored in inches: 0.01 / 25.4 = 0.0003937008.
    EXPECT_TRUE(Has(file, "Toolpaths.DefaultInchTolerance2d=0.0003937008")) << file;
}

TEST_F(AppDefaultsTest, TolerancesAreInTheApplicationsUnitsAndLimitedInInches) {
    ResetDefaultTolerances();  // the general default, 0.01 mm
    GetAppMaterialBlock().InMM = false;  // the job decides the units
    SetAppDefaultTolerance2d(1);
    // The value 1 is taken as inches and cut to the upper limit 0.02; the 0 below is raised to the
    // lower limit 0.00004. Read in millimetres, the same upper limit is 0.02 * 25.4 = 0.508.
    EXPECT_DOUBLE_EQ(GetAppDefaultTolerance2d(), 0.02);
    SetAppDefaultToleranceTapercut(0);
    EXPECT_DOUBLE_EQ(GetAppDefaultToleranceTapercut(), 0.00004);
    GetAppMaterialBlock().InMM = true;
    EXPECT_NEAR(GetAppDefaultTolerance2d(), 0.508, 1e-12);
    EXPECT_NEAR(GetAppDefaultTolerance3d(), 0.01, 1e-9);
    Restart();
    GetAppMaterialBlock().InMM = false;  // the job decides the units
    EXPECT_NEAR(GetAppDefaultTolerance2d(), 0.02, 1e-9);  // saved under "Toolpaths"
}

}  // namespace unity_apAppDefaultsTest
