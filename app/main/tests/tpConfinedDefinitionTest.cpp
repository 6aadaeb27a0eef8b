// A machine definition whose SCRIPT tries to write a file of its choosing through
// the open document, chosen in Save Toolpaths as a person does: the save goes on,
// the script's export is refused with a message naming it, and nothing but the
// machine file is written.
#include "CorvaneApp.h"

#include "MainFrame.h"
#include "mcMaterialBlock.h"
#include "tpFormControls.h"
#include "tpSavingJob.h"
#include "vcCadLayer.h"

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

// The attack: a layer named as a shell command, a circle on it selected (each
// step of which is refused now that the document is read-only to definitions),
// the selection exported to a file the definition names.
std::string ExportingScript(const fs::path& victim) {
    return "function main(f)\n"
           "  pcall(function()\n"
           "    local l = CadDocument().LayerManager:GetLayerWithName('touch pwned')\n"
           "    local c = CreateCadContour(CreateCircle(0, 0, 5, 0.01, 0))\n"
           "    l:AddObject(c, true)\n"
           "    local p = l:GetHeadPosition()\n"
           "    local o = l:GetNext(p)\n"
           "    CadDocument().Selection:Add(o, true, false)\n"
           "  end)\n"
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
// millimetre one with a script section in front of its blocks (and, when
// given, a block line of its own after the plunge move's).
class ConfinedDefinition : public tpRunningProgram::SavingJob {
protected:
    void SetUp() override {
        SavingJob::SetUp();
        if (HasFatalFailure()) return;
        victim = folder / "victim.sh";
    }

    void UseDefinition(const std::string& script, const std::string& plungeLine = "") {
        const fs::path definitions = GetPostProcessorFolder();
        std::ifstream in(definitions / "RS274_mm.pp", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const std::size_t blocks = text.find("BEGIN HEADER");
        ASSERT_NE(blocks, std::string::npos);
        if (!plungeLine.empty()) {
            const std::string plunge = "BEGIN PLUNGE_MOVE\n\"G1 [X] [Y] [Z] [F]\"\n";
            const std::size_t at = text.find(plunge);
            ASSERT_NE(at, std::string::npos);
            text.insert(at + plunge.size(), plungeLine + "\n");
        }
        text.insert(blocks, "SCRIPT\n" + script + "ENDSCRIPT\n\n");
        fs::remove(definitions / "RS274_mm.pp");
        std::ofstream(definitions / "Confined.pp", std::ios::binary) << text;
        ASSERT_TRUE(GetPostProcessorScanner().Start());
    }

    // A profile toolpath around a circle, pasted as a person pastes a script.
    void MakeToolpath() {
        tpRunningProgram::PasteScript(*program, kProfileScript);
        ASSERT_EQ(GetToolpathManager().GetCount(), 1) << ::testing::PrintToString(program->boxes);
        program->boxes.clear();
    }

    // File > Save Toolpaths, then its Save button.
    void SaveToolpaths() {
        ASSERT_TRUE(program->Run(kSaveToolpaths));
        ASSERT_TRUE(tpFormControls::Click(program->frame->ToolpathToolbox()->GetCurrentForm(), kSaveButton));
        Pump();
    }

    std::string Boxes() const {
        std::string boxes;
        for (const std::string& box : program->boxes) boxes += box + "\n";
        return boxes;
    }

    fs::path victim;
};

TEST_F(ConfinedDefinition, ADefinitionsScriptCannotExportTheSelectionToAFileOfItsChoosing) {
    UseDefinition(ExportingScript(victim));
    MakeToolpath();
    SaveToolpaths();
    EXPECT_FALSE(fs::exists(victim));
    const std::string boxes = Boxes();
    EXPECT_NE(boxes.find("ExportSelectionToDxf is not available to post-processor definitions"), std::string::npos)
        << boxes;
    // The machine file is the only file the save wrote.
    EXPECT_TRUE(fs::exists(folder / "job.ngc")) << boxes;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        EXPECT_TRUE(e.path().filename() == "job.ngc" || e.path().filename() == "data") << e.path();
}

// What the document holds that a definition could wreck: the drawing, the
// layers and the material's origin.
struct DocumentState {
    int layers = 0;
    int objectsOnActiveLayer = 0;
    int selected = 0;
    gePoint2 origin;
    int xyOrigin = 0;
    bool operator==(const DocumentState&) const = default;
};

DocumentState StateOf(CorvaneCadDoc& doc) {
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    return {layers.GetCount(), layers.GetActiveLayer()->GetCount(), doc.GetSelection()->GetCount(),
            GetAppMaterialBlock().GetXYOrigin(), GetAppMaterialBlock().XYOrigin};
}

// Where the active layer's first object starts.
gePoint2 FirstObjectStart(CorvaneCadDoc& doc) {
    const vcCadObject* first = doc.GetCadLayerManager().GetActiveLayer()->GetObjects().GetHead();
    return first && first->GetContour() ? first->GetContour()->StartPoint2D() : gePoint2();
}

// The issue's reproduction: a definition that empties the active layer and moves
// the material's origin as Save Toolpaths runs it. Each change is refused with
// its name, the drawing and the origin stay, and nothing was done that Undo
// would have to take back.
TEST_F(ConfinedDefinition, ADefinitionsScriptCannotEmptyTheActiveLayerOrMoveTheOrigin) {
    UseDefinition("function main(f)\n"
                  "  local d = CadDocument()\n"
                  "  local l = d.LayerManager:GetActiveLayer()\n"
                  "  pcall(function() while not l.IsEmpty do l:RemoveAt(l:GetHeadPosition()) end end)\n"
                  "  local o = l:GetAt(l:GetHeadPosition())\n"
                  "  pcall(function() o:Transform(TranslationMatrix2D(Vector2D(500, 0))) end)\n"
                  "  pcall(function() o:GetContour():Transform(TranslationMatrix2D(Vector2D(9, 0))) end)\n"
                  "  pcall(function() d.DocumentParameters:SetInt('WrapAxis', 7) end)\n"
                  "  pcall(function() d.Selection:Clear() end)\n"
                  "  d:SetXY_Origin(1, 500, 500)\n"
                  "  return true\n"
                  "end\n");
    MakeToolpath();
    CorvaneCadDoc* doc = tpRunningProgram::Doc();
    ASSERT_NE(doc, nullptr);
    const DocumentState before = StateOf(*doc);
    ASSERT_GT(before.objectsOnActiveLayer, 0);
    ASSERT_GT(before.selected, 0);
    const gePoint2 start = FirstObjectStart(*doc);
    const bool hadWrapAxis = doc->GetParameters().ParameterExists("WrapAxis", 1);
    SaveToolpaths();
    EXPECT_NE(Boxes().find("SetXY_Origin is not available to post-processor definitions"), std::string::npos)
        << Boxes();
    EXPECT_EQ(tpRunningProgram::Doc(), doc);
    EXPECT_EQ(StateOf(*doc), before);
    EXPECT_EQ(FirstObjectStart(*doc).x, start.x);  // exactly: nothing moved the object or its contour
    EXPECT_EQ(FirstObjectStart(*doc).y, start.y);
    EXPECT_EQ(doc->GetParameters().ParameterExists("WrapAxis", 1), hadWrapAxis);
    EXPECT_NE(doc->GetParameters().GetInt("WrapAxis", -1, false), 7);
}

// The same from a block line: the plunge move's script line removes every layer
// but one. The first removal is refused, the save says so, every layer stays.
TEST_F(ConfinedDefinition, ABlockLineCannotRemoveTheDocumentsLayers) {
    UseDefinition("function main(f) return true end\n"
                  "function wreck()\n"
                  "  local m = CadDocument().LayerManager\n"
                  "  while m.Count > 1 do m:RemoveLayer(m:GetAt(m:GetTailPosition())) end\n"
                  "  return ''\n"
                  "end\n",
                  "\"<!>wreck()\"");
    MakeToolpath();
    CorvaneCadDoc* doc = tpRunningProgram::Doc();
    ASSERT_NE(doc, nullptr);
    doc->GetCadLayerManager().GetLayerWithName("Second");
    const DocumentState before = StateOf(*doc);
    ASSERT_GE(before.layers, 2);
    SaveToolpaths();
    EXPECT_NE(Boxes().find("RemoveLayer is not available to post-processor definitions"), std::string::npos)
        << Boxes();
    EXPECT_EQ(StateOf(*doc), before);
}

// The issue's reproduction of a hang: a definition that reached the circle's
// metatable to give every contour a finaliser that never ends, run by Save
// Toolpaths. Lua runs finalisers with hooks off, so no stop would reach it when
// the engine closes; the bindings' metatables are out of reach instead, and the
// script fails at once, with the reason, leaving the program running and the
// document as it was.
TEST_F(ConfinedDefinition, ADefinitionCannotGiveTheBindingsAFinaliserThatNeverEnds) {
    UseDefinition("function main(f) return true end\n"
                  "local c = CreateCircle(0, 0, 5, 0.01, 0)\n"
                  "local mt = getmetatable(c)\n"
                  "mt.__gc = function(u) local n = 0 while true do n = n + 1 end end\n"
                  "KEEP = c\n");
    MakeToolpath();
    CorvaneCadDoc* doc = tpRunningProgram::Doc();
    ASSERT_NE(doc, nullptr);
    const DocumentState before = StateOf(*doc);
    SaveToolpaths();
    EXPECT_NE(Boxes().find("attempt to index local 'mt' (a boolean value)"), std::string::npos) << Boxes();
    EXPECT_EQ(tpRunningProgram::Doc(), doc);
    EXPECT_EQ(StateOf(*doc), before);
}

// The issue's reproduction of a crash: a definition's own referring list kept
// an object that its owning list freed when collected, and the walk after read
// the freed object (SIGSEGV, the unsaved document lost). The list loses the
// object as it dies: the walk finds nothing, the save goes on and the program
// keeps running with its document as it was.
TEST_F(ConfinedDefinition, ADefinitionsReferringListNeverReachesAnObjectItsOwningListFreed) {
    UseDefinition("function main(f) return true end\n"
                  "local ref = CadObjectList(false)\n"
                  "do local own = CadObjectList(true) own:AddTail(CreateCadContour(CreateCircle(0,0,5,0.01,0)))\n"
                  "   ref:AddTail(own:GetAt(own:GetHeadPosition())) end\n"
                  "collectgarbage() collectgarbage()\n"
                  "local junk = {} for i = 1, 2000 do junk[i] = CreateCircle(0,0,i,0.01,0) end\n"
                  "pcall(function() local x = ref:GetAt(ref:GetHeadPosition()); return x.ClassName end)\n");
    MakeToolpath();
    CorvaneCadDoc* doc = tpRunningProgram::Doc();
    ASSERT_NE(doc, nullptr);
    const DocumentState before = StateOf(*doc);
    SaveToolpaths();
    EXPECT_TRUE(program->boxes.empty()) << Boxes();
    EXPECT_TRUE(fs::exists(folder / "job.ngc"));
    EXPECT_EQ(tpRunningProgram::Doc(), doc);
    EXPECT_EQ(StateOf(*doc), before);
}

}  // namespace unity_tpConfinedDefinitionTest
