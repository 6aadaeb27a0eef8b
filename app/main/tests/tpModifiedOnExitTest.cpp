// Nothing is lost on exit: in the running program a calculated toolpath marks
// the new job modified, so Exit and Close ask before anything goes; a Save As
// that is cancelled keeps the program, the job and its toolpath; a saved job
// reopens unmodified and exits without a question.
#include "CorvaneApp.h"

#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "mcToolpathManager.h"
#include "tpFormControls.h"
#include "tpRunningProgram.h"
#include "uiDocumentWindows.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"
#include "vdContour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <stdlib.h>

namespace unity_tpModifiedOnExitTest {

namespace fs = std::filesystem;

namespace {

using tpFormControls::Click;
using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

class ModifiedOnExit : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tp-modified-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        program = std::make_unique<tpRunningProgram::Program>();
        ASSERT_TRUE(program->Ready());
        frame = program->frame.get();
        uiSetSavePathChooser([this](const std::string&) { return savePath; });
    }
    void TearDown() override {
        program.reset();
        uiSetSavePathChooser(nullptr);
        ResetToolpathManager();
        fs::remove_all(folder);
    }
    // The save questions answered so far (offscreen, a 3D view that cannot be
    // made says so in boxes of its own).
    long Questions() const {
        return std::count_if(program->boxes.begin(), program->boxes.end(),
                             [](const std::string& text) { return text.rfind("Save changes to ", 0) == 0; });
    }

    // A 60 x 30 rectangle on the active layer, selected, as a drawing leaves it.
    void DrawRectangle() {
        auto c = std::make_unique<vdContour>(0.001);
        c->AddLine(gePoint3(10, 10, 0), gePoint3(70, 10, 0));
        c->AddLine(gePoint3(70, 10, 0), gePoint3(70, 40, 0));
        c->AddLine(gePoint3(70, 40, 0), gePoint3(10, 40, 0));
        c->AddLine(gePoint3(10, 40, 0), gePoint3(10, 10, 0));
        auto* object = new vcCadContour(std::move(c));
        ASSERT_TRUE(Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(object, true));
        Doc()->GetSelection()->Clear();
        Doc()->GetSelection()->Add(object, true, false);
    }

    // The profile form on the selection, calculated and closed.
    void CalculateProfile() {
        uiProfileMachineForm* profile = tpFormControls::OpenProfileForm(*program);
        ASSERT_NE(profile, nullptr);
        Click(profile, 1004);
        Click(profile, 1);
        ASSERT_EQ(GetToolpathManager().GetCount(), 1) << ::testing::PrintToString(program->boxes);
    }

    fs::path folder;
    std::string savePath;  // what Save As answers; empty cancels it
    std::unique_ptr<tpRunningProgram::Program> program;
    MainFrame* frame = nullptr;
};

}  // namespace

TEST_F(ModifiedOnExit, ACalculatedToolpathIsAskedForOnExitAndCloseAndKeptUntilSaved) {
    // The new job's set-up is where the job starts: no change to save.
    EXPECT_FALSE(Doc()->IsModified());
    DrawRectangle();
    Doc()->SetModifiedFlag(false);  // as if the drawing had just been saved
    CalculateProfile();
    EXPECT_TRUE(Doc()->IsModified());

    // Exit asks; the box is answered Yes and Save As is cancelled: nothing goes.
    const std::string question = "Save changes to " + Doc()->GetTitle() + "?";
    ASSERT_EQ(Questions(), 0);
    program->Run(57665);
    ASSERT_EQ(Questions(), 1) << ::testing::PrintToString(program->boxes);
    EXPECT_EQ(program->boxes.back(), question);
    EXPECT_TRUE(frame->isVisible());
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(GetToolpathManager().GetCount(), 1);
    EXPECT_TRUE(Doc()->IsModified());

    // Close asks the same; Yes with a file name saves and closes the job.
    savePath = (folder / "job.crv").string();
    program->Run(57602);
    ASSERT_EQ(Questions(), 2) << ::testing::PrintToString(program->boxes);
    EXPECT_EQ(program->boxes.back(), question);
    EXPECT_EQ(Doc(), nullptr);
    ASSERT_TRUE(fs::exists(savePath));

    // The saved job reopens with its toolpath, unmodified: Exit asks nothing.
    ASSERT_TRUE(CorvaneApp::Get()->OpenDocumentFile(savePath));
    Pump();
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(GetToolpathManager().GetCount(), 1);
    EXPECT_FALSE(Doc()->IsModified());
    program->Run(57665);
    EXPECT_EQ(Questions(), 2) << ::testing::PrintToString(program->boxes);
    EXPECT_EQ(Doc(), nullptr);
    EXPECT_FALSE(frame->isVisible());
}

}  // namespace unity_tpModifiedOnExitTest
