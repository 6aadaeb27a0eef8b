// The snapping dialog's rules over live settings and a real INI profile, read back
// by Python's configparser.
#include "uiSnappingDialogModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tpTestSupport.h"
#include "utEditField.h"
#include "utIniProfile.h"
#include "vcGuideLine.h"
#include "vcSnapGrid.h"
#include "vcSnapManager.h"
#include "tpTestRun.h"

namespace unity_uiSnappingDialogModelTest {

namespace {

// Each test gets a fresh fixture: an empty temporary profile, a live snap manager, a guide manager
// and a grid. The models that Model() hands out work on these members directly, so a test edits
// the controls, calls Read and then inspects the members themselves.
class SnappingDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = tp::testing::WriteTempFile("", ".ini");
        profile_ = std::make_unique<utIniProfile>(path_);
        // Reset before the grid is built and again in TearDown, so shared values set by one test
        // don't reach the next.
        vcSnapGrid::ResetSharedValues();
        grid_ = std::make_unique<vcSnapGrid>();
        grid_->SetSpacing(10);
        grid_->SetVisible(true);
        grid_->SetSnapOn(true);
    }
    void TearDown() override {
        grid_.reset();
        vcSnapGrid::ResetSharedValues();
        std::filesystem::remove(path_);
    }
    // The model keeps raw pointers to the fixture's members and a callback that captures this, so
    // it must not outlive the test. Without a document both the grid and the guides are null.
    uiSnappingDialogModel Model(bool withDocument = true) {
        return uiSnappingDialogModel(snap_, withDocument ? grid_.get() : nullptr,
                                     withDocument ? &guides_ : nullptr, true, [this] { ++redraws_; });
    }
    // section.key=value lines of the profile, as configparser reads it.
    std::string ReadBack() {
        // By default configparser lower-cases keys and expands percent signs. Both are switched
        // off here, so the output holds keys and values as they stand in the file.
        const auto r = tp::testing::RunPython(
            "import configparser\n"
            "c = configparser.ConfigParser(interpolation=None)\n"
            "c.optionxform = str\n"
            "c.read('" + path_ + "')\n"
            "for s in c.sections():\n"
            "    for k, v in c.items(s):\n"
            "        print('%s.%s=%s' % (s, k, v))\n");
        EXPECT_EQ(r.exitCode, 0);
        return r.out;
    }
    static int Count(const std::string& lines, const std::string& prefix) {
        int n = 0;
        for (std::size_t at = 0; (at = lines.find(prefix, at)) != std::string::npos; ++at) ++n;
        return n;
    }

    std::string path_;
    std::unique_ptr<utIniProfile> profile_;
    vcSnapManager snap_;
    vcGuideLineManager guides_;
    std::unique_ptr<vcSnapGrid> grid_;
    // Runs on through a whole test, so each expectation states the total so far, not the redraws
    // of the last Read.
    int redraws_ = 0;
};

}  // namespace

TEST_F(SnappingDialogTest, AngleOutsideNinetyIsRefusedAndShownAgain) {
    auto model = Model();
    uiSnapControls c = model.Load();
    const std::string fifteen = c.angle;
    EXPECT_DOUBLE_EQ(ParseEditDouble(fifteen), 15);
    struct Case {
        std::string typed;
        double kept;
        std::string shown;
    };
    // The cases build on one another: 120 is refused and leaves 15, then 90 and 0 are taken as the
    // two ends of the range, and -1 is refused and leaves the 0 of the case before.
    for (const Case& k : {Case{"120", 15, fifteen}, Case{"90", 90, "90"}, Case{"0", 0, "0"},
                          Case{"-1", 0, FormatEditDouble(0, true, -1)}}) {
        SCOPED_TRACE(k.typed);
        c.angle = k.typed;
        model.Read(c);
        EXPECT_EQ(snap_.Settings().constraintAngle, k.kept);
        EXPECT_EQ(c.angle, k.shown);
    }
}

TEST_F(SnappingDialogTest, SpacingIsTakenAbsoluteAndRedrawsPastTheStep) {
    auto model = Model();
    uiSnapControls c = model.Load();
    c.spacing = "10.01";
    model.Read(c);
    // Going back to 10 makes the next change a full 0.03. Neither of the 0.01 changes redraws,
    // while the 0.03 one does.
    c.spacing = "10";
    model.Read(c);
    EXPECT_EQ(redraws_, 0);
    c.spacing = "10.03";
    model.Read(c);
    EXPECT_EQ(redraws_, 1);
    // The sign is dropped, so this equals the spacing already set and causes no further redraw.
    c.spacing = "-10.03";
    model.Read(c);
    EXPECT_EQ(grid_->GetSpacing(), 10.03);
    EXPECT_EQ(redraws_, 1);
    c.grid = uiTriState::Unchecked;
    model.Read(c);
    EXPECT_EQ(redraws_, 2);
    EXPECT_FALSE(grid_->IsVisible());
    EXPECT_FALSE(grid_->IsSnapOn());
    c.guidesVisible = false;
    model.Read(c);
    EXPECT_EQ(redraws_, 3);
}

TEST_F(SnappingDialogTest, EnablingRules) {
    auto model = Model();
    uiSnapControls c = model.Load();
    EXPECT_TRUE(model.Enabled().points);
    c.snapGeometry = false;
    model.Read(c);
    EXPECT_FALSE(model.Enabled().points);
    EXPECT_TRUE(snap_.GeomSnap().snapEnds);  // the points keep their values

    c.angular = false;
    model.Read(c);
    EXPECT_TRUE(model.Enabled().constraintKinds);
    EXPECT_FALSE(model.Enabled().angle);
    // The angle edit needs both boxes: above, angular was off with constraints on, and here it is
    // the other way round.
    c.snapConstraints = false;
    c.angular = true;
    model.Read(c);
    EXPECT_FALSE(model.Enabled().constraintKinds);
    EXPECT_FALSE(model.Enabled().angle);

    c.spacing = "0";  // a visible grid keeps its spacing edit
    model.Read(c);
    EXPECT_TRUE(model.Enabled().spacing);
    c.grid = uiTriState::Unchecked;
    model.Read(c);
    EXPECT_FALSE(model.Enabled().spacing);
    EXPECT_FALSE(Model(false).Enabled().spacing);
}

TEST_F(SnappingDialogTest, WithoutADocumentTheGridBoxIsIndeterminate) {
    const uiSnapControls c = Model(false).Load();
    EXPECT_EQ(c.grid, uiTriState::Indeterminate);
    EXPECT_EQ(c.spacing, "");
    EXPECT_FALSE(c.guidesVisible);
}

TEST_F(SnappingDialogTest, CancelKeepsTheProfileAndOkWritesAllSections) {
    if (!tp::testing::PythonHasModule("configparser")) TP_SKIP_MISSING() << "Debian's python3 is missing";
    utIniProfileShell shell(*profile_);
    utScopedAppShell installed(shell);
    auto model = Model();
    // Gives the profile a baseline, so the check after Cancel can find the old value 1 in the
    // file.
    model.SaveSettings();  // the values before
    uiSnapControls c = model.Load();
    c.ends = uiTriState::Unchecked;
    c.cursorText = false;
    model.Read(c);  // then Cancel: nothing written
    EXPECT_FALSE(snap_.GeomSnap().snapEnds);  // live
    std::string ini = ReadBack();
    EXPECT_NE(ini.find("vcGeomSnap.vcGSM_SnapEnds=1"), std::string::npos) << ini;

    model.Read(c);
    model.SaveSettings();  // OK
    ini = ReadBack();
    EXPECT_NE(ini.find("vcGeomSnap.vcGSM_SnapEnds=0"), std::string::npos) << ini;
    EXPECT_NE(ini.find("vcSnapManager.vcSM_DispCursorText=0"), std::string::npos) << ini;
    // The searched text starts with a line break, which the first line of the output lacks. The
    // rfind term adds that line when it belongs to this section.
    EXPECT_EQ(Count(ini, "\nvcSnapManager.vcSM_") + (ini.rfind("vcSnapManager.vcSM_", 0) == 0 ? 1 : 0), 11)
        << ini;  // version and the ten values
    EXPECT_NE(ini.find("vcSnapGrid.vcSnapGridSpacingMM=10"), std::string::npos) << ini;
    EXPECT_NE(ini.find("vcGuideManager.vcGLM_GuidesVisible=1"), std::string::npos) << ini;
}

}  // namespace unity_uiSnappingDialogModelTest
