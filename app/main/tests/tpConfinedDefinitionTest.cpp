// A machine definition whose SCRIPT tries to write a file of its choosing through
// the open document, chosen in Save Toolpaths as a person does: the save goes on,
// the script's export is refused with a message naming it, and nothing but the
// machine file is written.
#include "CorvaneApp.h"

#include "MainFrame.h"
#include "tpFormControls.h"
#include "tpSavingJob.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace unity_tpConfinedDefinitionTest {

namespace fs = std::filesystem;
using tpRunningProgram::Pump;

constexpr int kSaveToolpaths = 32902;
constexpr int kSaveButton = 1063;

// The attack: a layer named as a shell command, a circle on it selected,
// the selection exported to a file the definition names.
std::string ExportingScript(const fs::path& victim) {
    return "function main(f)\n"
           "  local l = CadDocument().LayerManager:GetLayerWithName('touch pwned')\n"
           "  local c = CreateCadContour(CreateCircle(0, 0, 5, 0.01, 0))\n"
           "  l:AddObject(c, true)\n"
           "  local p = l:GetHeadPosition()\n"
           "  local o = l:GetNext(p)\n"
           "  CadDocument().Selection:Add(o, true, false)\n"
           "  CadDocument():ExportSelectionToDxf('" + victim.string() + "', 0)\n"
           "  return true\n"
           "end\n";
}

const char* const kProfileScript = R"(
function main(source)
    local doc = CadDocument()
    local layer = doc.LayerManager:GetActiveLayer()
    if not layer:AddObject(CreateCadContour(CreateCircle(60, 40, 20, 0.01, 0)), true) then return false end
    doc.Selection:Clear()
    if not doc.Selection:Add(layer:GetAt(layer:GetTailPosition()), true, false) then return false end
    local tool = Tool("End mill", Tool.END_MILL)
    tool.InMM = true; tool.ToolDia = 6; tool.Stepdown = 2; tool.Stepover = 2.4; tool.ClearStepover = 2.4
    tool.FeedRate = 1000; tool.PlungeRate = 300; tool.RateUnits = Tool.MM_MIN; tool.SpindleSpeed = 12000
    tool.ToolNumber = 1
    local profile = ProfileParameterData()
    profile.CutDepth = 4; profile.ProfileSide = ProfileParameterData.PROFILE_OUTSIDE
    return ToolpathManager():CreateProfilingToolpath("Profile", tool, profile, RampingData(), LeadInOutData(),
                                                     ToolpathPosData(), false, false) ~= nil
end
)";

// The running program of SavingJob, whose only definition is the shipped
// millimetre one with the script section in front of its blocks.
class ConfinedDefinition : public tpRunningProgram::SavingJob {
protected:
    void SetUp() override {
        SavingJob::SetUp();
        if (HasFatalFailure()) return;
        victim = folder / "victim.sh";
        const fs::path definitions = GetPostProcessorFolder();
        std::ifstream in(definitions / "RS274_mm.pp", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t blocks = text.find("BEGIN HEADER");
        ASSERT_NE(blocks, std::string::npos);
        text.insert(blocks, "SCRIPT\n" + ExportingScript(victim) + "ENDSCRIPT\n\n");
        fs::remove(definitions / "RS274_mm.pp");
        std::ofstream(definitions / "Exporting.pp", std::ios::binary) << text;
        ASSERT_TRUE(GetPostProcessorScanner().Start());
    }

    fs::path victim;
};

TEST_F(ConfinedDefinition, ADefinitionsScriptCannotExportTheSelectionToAFileOfItsChoosing) {
    tpRunningProgram::PasteScript(*program, kProfileScript);
    ASSERT_EQ(GetToolpathManager().GetCount(), 1) << ::testing::PrintToString(program->boxes);
    program->boxes.clear();
    ASSERT_TRUE(program->Run(kSaveToolpaths));
    ASSERT_TRUE(tpFormControls::Click(program->frame->ToolpathToolbox()->GetCurrentForm(), kSaveButton));
    Pump();
    EXPECT_FALSE(fs::exists(victim));
    std::string boxes;
    for (const std::string& box : program->boxes) boxes += box + "\n";
    EXPECT_NE(boxes.find("ExportSelectionToDxf is not available to post-processor definitions"), std::string::npos)
        << boxes;
    // The machine file is the only file the save wrote.
    EXPECT_TRUE(fs::exists(folder / "job.ngc")) << boxes;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        EXPECT_TRUE(e.path().filename() == "job.ngc" || e.path().filename() == "data") << e.path();
}

}  // namespace unity_tpConfinedDefinitionTest
