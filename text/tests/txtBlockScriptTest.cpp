// Scripts see a text block as CadTxtBlock and narrow a CadObject to it.
#include <gtest/gtest.h>

#include "CorvaneScriptInterface.h"
#include "lbBind.h"
#include "luaScriptEngine.h"
#include "luaScriptModule.h"
#include "txtBlock.h"
#include "utRecordingShell.h"

namespace unity_txtBlockScriptTest {

namespace {

// GetBlock hands this out, so it has to be set before the script runs.
vcCadObject* current = nullptr;

// A namespace-scope object, so it exists before the test body opens the engine and the script can
// call GetBlock.
const luaScriptModule testModule(u"txtBlockScriptTestModule", [](lua_State* L) {
    // The pointer is read afresh at each call and returned as a plain vcCadObject, which is why
    // the script has to narrow it.
    lbFunction(L, "GetBlock", [] { return current; });
    return true;
});

}  // namespace

TEST(txtBlockScript, ABlockNarrowsToCadTxtBlockAndNothingElse) {
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    ASSERT_TRUE(engine.OpenScriptEngine(lbProfile::Full));
    ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));
    txtBlock block;
    current = &block;
    EXPECT_EQ(engine.RunScriptCommand(R"(
        local o = GetBlock()
        assert(CastCadObjectToTxtBlock(o) == o and CastCadObjectToCadContour(o) == nil)
        assert(CastCadObjectToTxtBlock(CreateCadContour(CreateCircle(0, 0, 1, 0.01, 0))) == nil)
        assert(o:Clone().ClassName == o.ClassName and not o.IsBitmap)
    )", false), kScriptSucceeded) << (shell.MessageTexts().empty() ? "" : shell.MessageTexts().back());
    // The block is a local of this test, so the global is cleared before it can dangle.
    current = nullptr;
}

}  // namespace unity_txtBlockScriptTest
