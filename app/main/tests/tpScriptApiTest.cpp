// The script interface checked name by name against a manifest written by hand
// (testing/scriptapi/manifest.lua) with every module of the program bound: each
// name with its kind, constants with their values, read-only properties refusing
// writes, and nothing bound beyond the manifest.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "luaScriptCheck.h"
#include "luaScriptModule.h"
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

}  // namespace

}  // namespace unity_tpScriptApiTest
