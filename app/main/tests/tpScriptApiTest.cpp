// The script interface checked name by name against a manifest written by hand
// (testing/scriptapi/manifest.lua) with every module of the program bound: each
// name with its kind, constants with their values, read-only properties refusing
// writes, and nothing bound beyond the manifest.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "CorvaneScriptInterface.h"
#include "lbBind.h"
#include "luaScriptCheck.h"
#include "luaScriptEngine.h"
#include "luaScriptModule.h"
#include "mcToolpathManager.h"
#include "utRecordingShell.h"

namespace unity_tpScriptApiTest {

namespace {

std::string ReadScriptApiFile(const char* name) {
    std::ifstream in(std::string(TP_DATA_DIR) + "/../testing/scriptapi/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ScriptApi, EveryNameOfTheManifestIsBoundAsItSaysAndNothingElse) {
    const std::string manifest = ReadScriptApiFile("manifest.lua"), check = ReadScriptApiFile("check.lua");
    ASSERT_FALSE(manifest.empty() || check.empty()) << "testing/scriptapi is missing";
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    EXPECT_EQ(RunScriptCheck("manifest = (function()\n" + manifest + "\nend)()\n" + check, shell), "");
}

// The program binds the interface's 29 modules, from the document's down to the
// bevel carving record's, and no other.
TEST(ScriptApi, TheProgramBindsItsModulesInTheirOrderAndNothingElse) {
    EXPECT_EQ(ScriptModuleOrder(),
              u"luaCorvaneCadDoc,luaVectorSelection,luaTapercutParameterData,luaUUID,luaToolpathPosData,"
              u"luaToolpathManager,luaToolDatabase,luaTool,luaTabFormData,luaSpan,luaRegistry,luaRampingData,"
              u"luaProfileParameterData,luaPostProcessor,luaPocketParameterData,luaParameterList,luaMaterialBlock,"
              u"luaLeadInOutData,luaHTML_Dialog,luaGeometry,luaExternalToolpath,luaDrillParameterData,luaDirRead,"
              u"luaContourGroup,luaContour,luaCadObject,luaCadLayerManager,luaCadLayer,luaBevelCarveParameterData");
}

// Every member bound in a state with the program's whole interface, as a
// definition's engine and a gadget's see it: the full profile refuses none; the
// restricted one refuses exactly what the definitions' list leaves out (and
// those it allows only on the script's own values or the post-processor
// parameters, only there), and keeps every name bound. Among the refused, what
// the issue found changing the open document; among the allowed, what a
// definition reads.
TEST(ScriptApi, RestrictedEnginesRefuseEveryMemberOffTheDefinitionsListAndFullOnesNone) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    CorvaneScriptInterface fullInterface, restrictedInterface;
    luaScriptEngine full, restricted;
    ASSERT_TRUE(full.OpenScriptEngine(lbProfile::Full) && full.BindScriptInterface(&fullInterface));
    ASSERT_TRUE(restricted.OpenScriptEngine(lbProfile::Restricted) &&
                restricted.BindScriptInterface(&restrictedInterface));
    std::vector<lbBoundMember> members, restrictedMembers;
    ASSERT_TRUE(lbProtect(full.GetLuaState(), [&](lua_State* L) { members = lbBoundMembers(L); }));
    ASSERT_TRUE(lbProtect(restricted.GetLuaState(), [&](lua_State* L) { restrictedMembers = lbBoundMembers(L); }));
    EXPECT_EQ(restrictedMembers, members);
    ASSERT_GT(members.size(), 500u);
    std::map<std::string, lbRefusal> restrictedRefusals;
    for (const lbBoundMember& m : members) {
        const std::string name = m.className + ":" + m.name + "#" + std::to_string(static_cast<int>(m.kind));
        SCOPED_TRACE(name);
        lbRefusal inFull = lbRefusal::Always, inRestricted = lbRefusal::None;
        ASSERT_TRUE(lbProtect(full.GetLuaState(), [&](lua_State* L) { inFull = lbRefusalOf(L, m); }));
        ASSERT_TRUE(lbProtect(restricted.GetLuaState(), [&](lua_State* L) { inRestricted = lbRefusalOf(L, m); }));
        EXPECT_EQ(inFull, lbRefusal::None);
        EXPECT_EQ(inRestricted, DefinitionRefusalOf(m));
        restrictedRefusals[m.className + ":" + m.name + (m.kind == lbMemberKind::Setter ? "=" : "")] = inRestricted;
    }
    auto refusalOf = [&](const std::string& member) {
        const auto it = restrictedRefusals.find(member);
        return it == restrictedRefusals.end() ? std::string("unbound") : std::to_string(static_cast<int>(it->second));
    };
    const std::string always = std::to_string(static_cast<int>(lbRefusal::Always));
    const std::string ownOnly = std::to_string(static_cast<int>(lbRefusal::UnlessAllowed));
    const std::string allowed = std::to_string(static_cast<int>(lbRefusal::None));
    for (const char* member :
         {"CadLayer:AddObject", "CadLayer:RemoveAt", "CadLayer:RemoveObject", "CadLayer:Name=", "CadLayer:Visible=",
          "CadLayerManager:AddLayer", "CadLayerManager:RemoveLayer", "CadLayerManager:SetActiveLayer",
          "CadLayerManager:GetLayerWithName", "SelectionList:Clear", "SelectionList:Add", "CadObjectList:Transform",
          "CadDocument:SetXY_Origin", "CadDocument:SetWrappedModel", "CadDocument:ClearWrappedModel",
          "CadDocument:CreateVerticalGuide", "CadDocument:SetGuidesVisible", "CadDocument:ExportSelectionToDxf",
          "ToolpathManager:", "ToolpathManager:CreateProfilingToolpath", "ToolpathManager:AddExternalToolpath",
          "DirectoryReader:", "HTML_Dialog:", "ToolDatabase:SelectTool", "Registry:SetInt", ":SaveCurrentDocument"}) {
        SCOPED_TRACE(member);
        EXPECT_EQ(refusalOf(member), always);
    }
    for (const char* member : {"CadObject:Transform", "CadObject:SetLayer", "CadObject:IsVisible=",
                               "ParameterList:SetDouble", "ParameterList:DeleteParameter", "Contour:Transform",
                               "ContourGroup:AddTail", "utParameterList:SetString", "CadObjectList:AddTail"}) {
        SCOPED_TRACE(member);
        EXPECT_EQ(refusalOf(member), ownOnly);
    }
    for (const char* member :
         {"PostProcessor:OutputLine", "PostProcessor:GetNumericVariable", ":MessageBox", "CadDocument:",
          "CadDocument:LayerManager", "CadDocument:DocumentParameters", "CadDocument:PostProcessorParameters",
          "CadLayerManager:FindLayerWithName", "CadLayer:GetNext", "CadObject:GetContour", "Contour:GetFirstSpan",
          "Tool:ToolDia", "MaterialBlock:Thickness", "utParameterList:GetDouble", ":CreateCircle",
          "ContourGroup:Clone", "Contour:CreatePolygonizedCopy"}) {
        SCOPED_TRACE(member);
        EXPECT_EQ(refusalOf(member), allowed);
    }
}

// A refused constructor with arguments that would work, in a definition's
// engine: the refusal names the class, and no toolpath is made.
TEST(ScriptApi, ADefinitionMakesNoToolpath) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    const int toolpaths = GetToolpathManager().GetCount();
    const char* const make = "ToolpathManager():CreateDrillingToolpath('D', Tool('T', Tool.END_MILL), "
                             "DrillParameterData(), ToolpathPosData())";
    EXPECT_NE(RunScriptCheck(make, shell, lbProfile::Restricted)
                  .find("ToolpathManager is not available to post-processor definitions"),
              std::string::npos);
    EXPECT_EQ(GetToolpathManager().GetCount(), toolpaths);
}

}  // namespace

}  // namespace unity_tpScriptApiTest
