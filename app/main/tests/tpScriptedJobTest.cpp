// A job made by a script pasted into the running program (Edit > Paste, then
// Yes): the script draws a circle on the active layer, selects it and profiles
// it through the toolpath manager; the object and the toolpath show in their
// lists as ones made by hand do, Save Toolpaths writes the toolpath through the
// shipped RS274 definition, and LinuxCNC's interpreter reads the file.
#include "CorvaneApp.h"

#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "mcToolpath.h"
#include "tpFormControls.h"
#include "tpSavingJob.h"
#include "tpTestSupport.h"
#include "uiCommandRouter.h"
#include "uiDocumentWindows.h"
#include "utProfile.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"
#include "tpTestRun.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

namespace unity_tpScriptedJobTest {

namespace fs = std::filesystem;
using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

constexpr int kSaveToolpaths = 32902;
constexpr int kSaveButton = 1063;

using ScriptedJob = tpRunningProgram::SavingJob;

const char* const kProfileScript = R"(
function main(source)
    local r = Registry("ScriptedJobTest")
    local doc = CadDocument()
    local layer = doc.LayerManager:GetActiveLayer()
    local circle = CreateCadContour(CreateCircle(60, 40, 20, 0.01, 0))
    if not layer:AddObject(circle, true) then return false end
    local drawn = layer:GetAt(layer:GetTailPosition())
    doc.Selection:Clear()
    if not doc.Selection:Add(drawn, true, false) then return false end
    local tool = Tool("Scripted end mill", Tool.END_MILL)
    tool.InMM = true; tool.ToolDia = 6; tool.Stepdown = 2; tool.Stepover = 2.4; tool.ClearStepover = 2.4
    tool.FeedRate = 1000; tool.PlungeRate = 300; tool.RateUnits = Tool.MM_MIN; tool.SpindleSpeed = 12000
    tool.ToolNumber = 1
    local profile = ProfileParameterData()
    profile.CutDepth = 4; profile.ProfileSide = ProfileParameterData.PROFILE_OUTSIDE
    local id = ToolpathManager():CreateProfilingToolpath("Scripted profile", tool, profile, RampingData(),
                                                         LeadInOutData(), ToolpathPosData(), true, true)
    if id == nil then return false end
    r:SetString("Id", id:AsString())
    r:SetString("ObjectId", drawn.Id)
    return true
end
)";

TEST_F(ScriptedJob, APastedScriptDrawsSelectsAndProfilesAndTheFileIsReadByRs274) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    const int before = Doc()->GetCadLayerManager().GetActiveLayer()->GetCount();
    tpRunningProgram::PasteScript(*program, kProfileScript);
    for (const std::string& box : program->boxes)
        EXPECT_EQ(box.find("Error"), std::string::npos) << "no script error: " << box;

    // The circle is on the active layer and selected, as one drawn by hand.
    vcCadLayer* layer = Doc()->GetCadLayerManager().GetActiveLayer();
    ASSERT_EQ(layer->GetCount(), before + 1);
    vcCadObject* drawn = layer->GetObjects().GetAt(layer->GetObjects().GetTailPosition());
    EXPECT_EQ(UuidToText(drawn->GetId()), ProfileGetString("ScriptedJobTest", "ObjectId", ""));
    EXPECT_TRUE(Doc()->GetSelection()->IsMember(drawn));
    EXPECT_NEAR(drawn->GetBoundingBox().XLength(), 40, 1e-6);

    // The toolpath is in the manager under the id the script was given.
    ASSERT_EQ(GetToolpathManager().GetCount(), 1) << ::testing::PrintToString(program->boxes);
    const mcToolpath* toolpath = GetToolpathManager().GetToolpath(0);
    EXPECT_EQ(toolpath->GetName(), "Scripted profile");
    EXPECT_EQ(UuidToText(toolpath->GetId()), ProfileGetString("ScriptedJobTest", "Id", ""));
    // ... and in the toolpaths pane's list, by name.
    auto* list = program->frame->ToolpathListForm()->findChild<QTreeWidget*>("1190");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_NE(list->topLevelItem(0)->text(0).toStdString().find("Scripted profile"), std::string::npos)
        << list->topLevelItem(0)->text(0).toStdString();

    if (std::getenv("TP_SCREENSHOTS")) {
        Pump(20);
        fs::create_directories(TP_ARTIFACT_DIR);
        EXPECT_TRUE(program->frame->grab().save(
            QString::fromStdString((fs::path(TP_ARTIFACT_DIR) / "scripted-profile.png").string()), "PNG"));
    }

    // Save Toolpaths writes it through the millimetre definition; rs274 reads it,
    // and the cut at full depth runs 3 mm outside the circle (radius 23).
    ASSERT_TRUE(program->Run(kSaveToolpaths));
    ASSERT_TRUE(tpFormControls::Click(program->frame->ToolpathToolbox()->GetCurrentForm(), kSaveButton));
    const fs::path ngc = folder / "job.ngc";
    ASSERT_TRUE(fs::exists(ngc)) << ::testing::PrintToString(program->boxes);
    const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc.string());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    double deepest = 0, farthest = 0, nearest = 1e9;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        for (const char* kind : {"STRAIGHT_FEED(", "ARC_FEED("}) {
            const std::size_t at = line.find(kind);
            if (at == std::string::npos) continue;
            std::istringstream fields(line.substr(at + std::strlen(kind)));
            double v[6] = {};
            char comma;
            const int count = std::string(kind) == "ARC_FEED(" ? 6 : 3;
            for (int i = 0; i < count; ++i) fields >> v[i] >> comma;
            const double z = count == 6 ? v[5] : v[2];
            deepest = std::min(deepest, z);
            if (z > -3.999) continue;
            const double r = std::hypot(v[0] - 60, v[1] - 40);
            farthest = std::max(farthest, r);
            nearest = std::min(nearest, r);
        }
    }
    EXPECT_NEAR(deepest, -4, 1e-3);
    EXPECT_NEAR(nearest, 23, 0.02);
    EXPECT_NEAR(farthest, 23, 0.02);
}

}  // namespace unity_tpScriptedJobTest
