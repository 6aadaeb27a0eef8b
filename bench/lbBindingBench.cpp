// The binding layer against hand-written lua_CFunctions doing the same work, in
// the same run: a million property reads and a million method calls from a Lua
// loop. The bound forms should cost at most twice the hand-written ones.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "lbBind.h"

namespace {

struct Point {
    double x = 1.5;
    double Scaled(double k) const { return x * k; }
};

// The hand-written equivalents: the object as a full userdata holding a pointer,
// checked by its metatable.
int HandIndex(lua_State* L) {
    auto* p = *static_cast<Point**>(luaL_checkudata(L, 1, "HandPoint"));
    const char* key = lua_tostring(L, 2);
    if (key && key[0] == 'X' && key[1] == '\0') {
        lua_pushnumber(L, p->x);
        return 1;
    }
    lua_getfield(L, lua_upvalueindex(1), key ? key : "");
    return 1;
}

int HandScaled(lua_State* L) {
    auto* p = *static_cast<Point**>(luaL_checkudata(L, 1, "HandPoint"));
    lua_pushnumber(L, p->Scaled(luaL_checknumber(L, 2)));
    return 1;
}

Point point;

std::unique_ptr<lbState> MakeState() {
    auto state = lbState::Open(lbProfile::Restricted);
    lbProtect(state->L(), [](lua_State* L) {
        lbClass<Point>(L, "Point").Property("X", [](const Point& p) { return p.x; }).Method("Scaled", &Point::Scaled);
        lbFunction(L, "GetPoint", [] { return &point; });
        luaL_newmetatable(L, "HandPoint");
        lua_newtable(L);
        lua_pushcfunction(L, HandScaled);
        lua_setfield(L, -2, "Scaled");
        lua_pushcclosure(L, HandIndex, 1);
        lua_setfield(L, -2, "__index");
        *static_cast<Point**>(lua_newuserdata(L, sizeof(Point*))) = &point;
        lua_pushvalue(L, -2);
        lua_setmetatable(L, -2);
        lua_setglobal(L, "handPoint");
        lua_pop(L, 1);
    });
    state->SetInstructionLimit(0);
    return state;
}

void RunLoop(benchmark::State& bench, const char* code) {
    auto state = MakeState();
    for (auto _ : bench) {
        const bool ok = lbProtect(state->L(), [code](lua_State* L) {
            if (luaL_loadstring(L, code) != 0) lua_error(L);
            lua_call(L, 0, 0);
        });
        if (!ok) bench.SkipWithError("script failed");
    }
    bench.SetItemsProcessed(bench.iterations() * 1000000);
}

void BoundPropertyRead(benchmark::State& s) {
    RunLoop(s, "local p, sum = GetPoint(), 0 for i = 1, 1000000 do sum = sum + p.X end");
}
void HandPropertyRead(benchmark::State& s) {
    RunLoop(s, "local p, sum = handPoint, 0 for i = 1, 1000000 do sum = sum + p.X end");
}
void BoundMethodCall(benchmark::State& s) {
    RunLoop(s, "local p, sum = GetPoint(), 0 for i = 1, 1000000 do sum = sum + p:Scaled(2) end");
}
void HandMethodCall(benchmark::State& s) {
    RunLoop(s, "local p, sum = handPoint, 0 for i = 1, 1000000 do sum = sum + p:Scaled(2) end");
}

BENCHMARK(BoundPropertyRead)->Unit(benchmark::kMillisecond);
BENCHMARK(HandPropertyRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BoundMethodCall)->Unit(benchmark::kMillisecond);
BENCHMARK(HandMethodCall)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
