/*
 * Puts the base script names into a Lua state, then runs the registered modules, whose result
 * becomes the binding's own.
 */
#include "CorvaneScriptInterface.h"

#include "arObject.h"
#include "lbBind.h"
#include "luaScriptModule.h"
#include "utMessageBox.h"
#include "utUuid.h"

namespace {

void ShowScriptMessage(const char* text) {
    if (text && *text) ShowMessageBox(text, kScriptMessageType);
}

}  // namespace

bool CorvaneScriptInterface::Bind(lua_State* L) {
    if (!L) return false;
    lbFunction(L, "MessageBox", &ShowScriptMessage);
    lbFunction(L, "DisplayMessageBox", &ShowScriptMessage);
    // IsSerializable answers 1 or 0, not a boolean, so a script must compare it: Lua takes 0 as
    // true.
    lbClass<arObject>(L, "Object")
        .Method("IsSerializable", [](const arObject& o) { return o.GetRuntimeClass().schema != 0xFFFF ? 1 : 0; })
        .Property("ClassName", [](const arObject& o) -> const char* { return o.GetRuntimeClass().name; });
    lbRegisterPosition(L);
    lbClass<utUuid>(L, "UUID");
    return InitScriptModules(L);
}
