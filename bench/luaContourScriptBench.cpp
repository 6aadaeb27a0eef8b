// Walking a contour from a script: a GetNext loop over 100,000 spans against an
// ipairs loop over a Lua table of as many values, in the same state and run.
// Positions are checked in constant time (the list's removal stamp), so the
// loop should stay within a small factor (3x) of the plain table walk.
#include <benchmark/benchmark.h>

#include "CorvaneScriptInterface.h"
#include "luaScriptEngine.h"
#include "utAppShell.h"

namespace {

constexpr int kSpans = 100000;

const char* const kSetup = R"(
    Bench = Contour(0.01)
    Bench:AppendPoint(0, 0)
    for i = 1, 100000 do Bench:LineTo(i, (i % 2)) end
    Values = {}
    for i = 1, 100000 do Values[i] = Bench end
)";

void Run(benchmark::State& state, const char* loop) {
    utAppShell shell;
    utScopedAppShell installed(shell);
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    engine.OpenScriptEngine();
    engine.BindScriptInterface(&scriptInterface);
    engine.GetState()->SetInstructionLimit(0);
    if (engine.RunScriptCommand(kSetup, false) != kScriptSucceeded) {
        state.SkipWithError("setup failed");
        return;
    }
    for (auto _ : state) {
        if (engine.RunScriptCommand(loop, false) != kScriptSucceeded) state.SkipWithError("loop failed");
    }
    state.SetItemsProcessed(state.iterations() * kSpans);
}

void ContourGetNextLoop(benchmark::State& state) {
    Run(state, R"(
        local n, pos = 0, Bench:GetHeadPosition()
        while pos do local s; s, pos = Bench:GetNext(pos); n = n + 1 end
        assert(n == 100000))");
}

void TableIpairsLoop(benchmark::State& state) {
    Run(state, R"(
        local n = 0
        for _, v in ipairs(Values) do n = n + 1 end
        assert(n == 100000))");
}

BENCHMARK(ContourGetNextLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(TableIpairsLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
