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
#include "mcToolpathManager.h"
#include "tpFormControls.h"
#include "tpRunningProgram.h"
#include "tpTestSupport.h"
#include "uiFlutingForm.h"
#include "utDataFolders.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"
#include "../../../forms/toolpath/core/tests/uiDrillFormTestSupport.h"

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
using tpFormControls::Type;

class DecorativeToolpaths : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tp-deco-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        SetProgramVersion(GetProgramVersion());
        fs::create_directories(GetPostProcessorFolder());
        fs::copy_file(fs::path(TP_DATA_DIR) / "PostP" / "RS274_mm.pp", fs::path(GetPostProcessorFolder()) / "RS274_mm.pp");
        ASSERT_TRUE(GetPostProcessorScanner().Start());
        program = std::make_unique<tpRunningProgram::Program>();
        ASSERT_TRUE(program->Ready());
        ToolpathSaveForm::SetFileDialogHook([this](const mcSaveFileRequest& r) {
            return (folder / ("job." + r.defaultExtension)).string();
        });
    }
    void TearDown() override {
        program.reset();
        ToolpathSaveForm::SetFileDialogHook(nullptr);
        ResetToolpathManager();
        ::unsetenv("XDG_DATA_HOME");
        SetProgramVersion(GetProgramVersion());
        fs::remove_all(folder);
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

    fs::path folder;
    std::unique_ptr<tpRunningProgram::Program> program;
};

}  // namespace

TEST_F(DecorativeToolpaths, AFluteAlongADrawnLineReachesItsDepthInTheMachineFile) {
    if (!tp::testing::HasGcodeInterpreter()) GTEST_SKIP() << "oracle missing: rs274 (package linuxcnc-uspace)";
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

}  // namespace unity_tpDecorativeToolpathsTest
