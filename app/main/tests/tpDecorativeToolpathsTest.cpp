// The decorative toolpaths in the running program, offscreen, as a person makes
// them: a vector drawn, the command from the Toolpaths menu, depths typed into
// the form by id, Calculate, and Save Toolpaths through the shipped RS-274
// definition, which LinuxCNC's interpreter reads to the end.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "ToolpathSaveForm.h"
#include "mcPostProcessorScanner.h"
#include "mcToolpathSaver.h"
#include "mcToolpathManager.h"
#include "tpFormControls.h"
#include "tpRunningProgram.h"
#include "tpTestSupport.h"
#include "uiBevelCarveForm.h"
#include "uiFlutingForm.h"
#include "uiTextureForm.h"
#include "utRandomValue.h"
#include "utDataFolders.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"
#include "../../../forms/toolpath/core/tests/uiDrillFormTestSupport.h"
#include "tpTestRun.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include <stdlib.h>

namespace unity_tpDecorativeToolpathsTest {

namespace fs = std::filesystem;

namespace {

using tpRunningProgram::Doc;
using tpFormControls::Click;
using tpFormControls::Control;
using tpFormControls::Type;

class DecorativeToolpaths : public ::testing::Test {
protected:
    // One data folder for the suite. The savers' shared list of machine
    // definitions (with their paths) is process-wide: it is forgotten before and
    // after each test, so that no test writes through another's folder.
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/tp-deco-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }
    void SetUp() override {
        ASSERT_TRUE(tpRunningProgram::UseDataFolder(folder, {"RS274_mm.pp"}));
        fs::remove(folder / "job.ngc");
        program = std::make_unique<tpRunningProgram::Program>();
        ASSERT_TRUE(program->Ready());
        ToolpathSaveForm::SetFileDialogHook([](const mcSaveFileRequest& r) {
            return (folder / ("job." + r.defaultExtension)).string();
        });
    }
    void TearDown() override {
        program.reset();
        ToolpathSaveForm::SetFileDialogHook(nullptr);
        ResetSaverShared();
        ResetToolpathManager();
        ::unsetenv("XDG_DATA_HOME");
        SetProgramVersion(GetProgramVersion());
    }
    QWidget* ToolpathForm() const { return program->frame->ToolpathToolbox()->GetCurrentForm(); }
    void AddSelected(std::unique_ptr<vdContour> contour) {
        auto* object = new vcCadContour(std::move(contour));
        ASSERT_TRUE(Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(object, true));
        Doc()->GetSelection()->Add(object, true, false);
    }
    // Save Toolpaths through RS274_mm.pp; the interpreter's lowest feed Z.
    double SaveAndInterpret() {
        program->Run(32902);
        Click(ToolpathForm(), 1063);
        const fs::path ngc = folder / "job.ngc";
        EXPECT_TRUE(fs::exists(ngc)) << ::testing::PrintToString(program->boxes);
        const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc.string());
        EXPECT_EQ(run.exitCode, 0) << run.out;
        double lowest = 1e9;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find("STRAIGHT_FEED(");
            double x, y, z;
            if (at != std::string::npos && std::sscanf(line.c_str() + at + 14, "%lf , %lf , %lf", &x, &y, &z) == 3)
                lowest = std::min(lowest, z);
        }
        return lowest;
    }

    static inline fs::path folder;
    std::unique_ptr<tpRunningProgram::Program> program;
};

}  // namespace

TEST_F(DecorativeToolpaths, AFluteAlongADrawnLineReachesItsDepthInTheMachineFile) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    auto line = std::make_unique<vdContour>(0.001);
    line->AppendLine(gePoint2{20, 40}, gePoint2{120, 40});
    AddSelected(std::move(line));

    ASSERT_TRUE(program->Run(uiFlutingForm::kCommand));  // the Toolpaths menu comes first
    auto* form = qobject_cast<uiFlutingForm*>(ToolpathForm());
    ASSERT_NE(form, nullptr);
    form->FlutingModel().tool = uiDrillFormTestSupport::Cutter(6, 3);
    form->OnSelectionChanged();
    Type(form, 1182, "0");
    Type(form, 1183, "4.5");
    Click(form, 1848);  // ramp at the start
    Click(form, 1854);  // by ratio
    Type(form, 1855, "30");
    Click(form, 1);
    ASSERT_EQ(GetToolpathManager().GetCount(), 1) << ::testing::PrintToString(program->boxes);

    EXPECT_NEAR(SaveAndInterpret(), -4.5, 1e-3);
}

TEST_F(DecorativeToolpaths, ABevelRoundARectangleCutsItsConeToTheTypedDepth) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    AddSelected(uiDrillFormTestSupport::Polygon({{20, 20}, {80, 20}, {80, 60}, {20, 60}}));

    ASSERT_TRUE(program->Run(uiBevelCarveForm::kCommand));
    auto* form = qobject_cast<uiBevelCarveForm*>(ToolpathForm());
    ASSERT_NE(form, nullptr);
    form->BevelModel().tool = uiDrillFormTestSupport::VBit(90);
    form->BevelModel().tool->Data.Stepdown = 2;
    form->OnSelectionChanged();
    // The minimum depth: the bevels of a 40 mm wide rectangle meet 20 mm down.
    Click(form, 1845);
    EXPECT_EQ(Control<QLineEdit>(form, 1183)->text().toDouble(), 20.0);
    Type(form, 1183, "5");
    Click(form, 1);  // 704 asks about the shallow cut; the program answers Yes
    ASSERT_EQ(GetToolpathManager().GetCount(), 1) << ::testing::PrintToString(program->boxes);

    EXPECT_NEAR(SaveAndInterpret(), -5, 1e-3);
}

TEST_F(DecorativeToolpaths, ATextureInsideARectangleScoopsNoDeeperThanItsDepth) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    utSeedRandom(1);
    AddSelected(uiDrillFormTestSupport::Polygon({{20, 20}, {80, 20}, {80, 60}, {20, 60}}));

    ASSERT_TRUE(program->Run(uiTextureForm::kCommand));
    auto* form = qobject_cast<uiTextureForm*>(ToolpathForm());
    ASSERT_NE(form, nullptr);
    form->TextureModel().tool = uiDrillFormTestSupport::Cutter(6, 3);
    form->OnSelectionChanged();
    Type(form, 1205, "1.5");
    Type(form, 1204, "8");
    Type(form, 1131, "4");
    Click(form, 1);
    ASSERT_EQ(GetToolpathManager().GetCount(), 1) << ::testing::PrintToString(program->boxes);

    const double lowest = SaveAndInterpret();
    EXPECT_LT(lowest, -0.1);
    EXPECT_GE(lowest, -1.5 - 1e-3);
}

}  // namespace unity_tpDecorativeToolpathsTest
