#pragma once
// What a state made by lbState::Open keeps beside the Lua state (internal to this
// folder). It is the allocator's user data, so any code holding the lua_State
// finds it through lua_getallocf.
#include "lbState.h"

#include <atomic>
#include <vector>

struct lbState::Data {
    lua_State* L = nullptr;
    lbProfile profile = lbProfile::Full;
    std::size_t used = 0;
    std::size_t limit = 0;
    std::uint64_t instructionLimit = 0;
    std::uint64_t instructions = 0;
    std::atomic<bool> stop{false};
    // Registry references: the weak table of script values by object address, and
    // each bound class's record (by lbClassInfo::id; -2 for none yet).
    int identityRef = -2;
    int overloadMetaRef = -2;
    std::vector<int> classRefs;

    // Makes the identity table and the overload-set metatable.
    void CreateTables(lua_State* L);

    static Data* Of(lua_State* L);
    // Every state open now (user-interface thread only, like the states).
    static std::vector<Data*> Live();
};
