// A script engine opened, bound to the whole script interface (every module of
// the program's libraries) and closed, against a bare Lua state opened with the
// standard libraries and closed, in the same run. Template recalculation opens
// one engine per toolpath, so binding must stay cheap: at most 20 times the bare
// state. The ratio is reported as the counter "x_bare" of the bound case.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <string>

#include "CorvaneScriptInterface.h"
#include "luaScriptEngine.h"
#include "luaScriptModule.h"
#include "utRecordingShell.h"

namespace {

double bareSeconds = 0;  // the bare case's time per state, measured first

void BareState(benchmark::State& state) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        benchmark::DoNotOptimize(L);
        lua_close(L);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    bareSeconds = took.count() / static_cast<double>(state.iterations());
}

void EveryModuleBound(benchmark::State& state) {
    utRecordingShell shell;  // a failed bind says so without a window
    utScopedAppShell installed(shell);
    CorvaneScriptInterface scriptInterface;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        luaScriptEngine engine;
        if (!engine.OpenScriptEngine() || !engine.BindScriptInterface(&scriptInterface)) {
            state.SkipWithError("the engine could not be opened and bound");
            break;
        }
        engine.CloseScriptEngine();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double perState = took.count() / static_cast<double>(state.iterations());
    if (bareSeconds > 0) state.counters["x_bare"] = perState / bareSeconds;
    const std::u16string order = ScriptModuleOrder();
    state.SetLabel(std::to_string(std::count(order.begin(), order.end(), u',') + 1) + " modules");
}

}  // namespace

BENCHMARK(BareState);
BENCHMARK(EveryModuleBound);

BENCHMARK_MAIN();
