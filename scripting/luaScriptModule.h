#pragma once
// The registry of script modules: each module registers one group of script
// classes and functions in a Lua state.
//
//     static bool InitMyModule(lua_State* L) { if (!L) return false; lbClass<...>(L, "..."); return true; }
//     static const luaScriptModule myModule(u"luaMyModule", InitMyModule);
//
// Libraries above this one register their modules while they load, as archive
// classes do. Binding a state runs every module in a fixed order whatever the
// order the libraries loaded in: the known modules from luaCorvaneCadDoc down to
// luaBevelCarveParameterData (so a module may rely on the classes of the modules
// before it), then any other module, the latest registered first.
//
// The list is written only while libraries load and read on the user-interface
// thread afterwards.
#include <string>

struct lua_State;

struct luaScriptModule {
    using InitFunction = bool (*)(lua_State* L);

    // Registers the module (a static object of its library).
    luaScriptModule(const std::u16string& name, InitFunction init);
    luaScriptModule(const luaScriptModule&) = delete;
    luaScriptModule& operator=(const luaScriptModule&) = delete;

    std::u16string name;
    InitFunction init;
    luaScriptModule* next;
};

// Same as constructing a luaScriptModule, for modules kept in a static pointer.
luaScriptModule* RegisterScriptModule(const std::u16string& name, luaScriptModule::InitFunction init);

// Runs every module's init function in binding order; false as soon as one
// answers false (the rest are not run).
bool InitScriptModules(lua_State* L);

// The module names in binding order (for tests and diagnostics).
std::u16string ScriptModuleOrder();
