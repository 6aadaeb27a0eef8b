// Scripts reach a design object's parameters through its second base, and lose
// the object when it is deleted.
#include <gtest/gtest.h>

#include "CorvaneScriptInterface.h"
#include "lbBind.h"
#include "luaScriptEngine.h"
#include "luaScriptModule.h"
#include "utRecordingShell.h"
#include "vcCadObject.h"

namespace unity_vcCadObjectScriptTest {

namespace {
vcCadObject* currentObject = nullptr;

const luaScriptModule objectModule(u"vcCadObjectTestModule", [](lua_State* L) {
    lbClass<vcCadObject, arObject, luaParameterList>(L, "TestCadObject");
    lbFunction(L, "GetObject", [] { return currentObject; });
    return true;
});
}  // namespace

TEST(vcCadObjectScript, ScriptsShareTheListAndLoseADeletedObject) {
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    ASSERT_TRUE(engine.OpenScriptEngine(lbProfile::Restricted));
    ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));

    auto object = std::make_unique<vcCadObject>();
    currentObject = object.get();
    EXPECT_EQ(engine.RunScriptCommand("kept = GetObject(); kept:SetDouble('Depth', 2.5)", false), kScriptSucceeded);
    EXPECT_EQ(object->GetDoubleParameter("Depth", 0.0, false), 2.5);

    object.reset();
    currentObject = nullptr;
    EXPECT_NE(engine.RunScriptCommand("return kept:GetDouble('Depth', 0, false)", false), kScriptSucceeded);
}

}  // namespace unity_vcCadObjectScriptTest
