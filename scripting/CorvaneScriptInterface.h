#pragma once
// The program's script interface: what BindScriptInterface puts into a state.
//
// Binding registers the global functions MessageBox and DisplayMessageBox, the
// base script classes Object (every serialisable object: IsSerializable(),
// ClassName), POSITION and UUID, and then runs every registered script module
// (luaScriptModule.h). Callers make one on the stack beside the engine.
#include "luaScriptEngine.h"

class CorvaneScriptInterface : public luaApplicationInterface {
public:
    // False for a null state, or when a module fails.
    bool Bind(lua_State* L) override;
};
