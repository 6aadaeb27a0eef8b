// Walking a contour from a script: a GetNext loop over 100,000 spans against an
// ipairs loop over a Lua table of the same span values, in the same state and run.
// Positions are checked in constant time (the list's removal stamp), so the loop
// should stay within a small factor (3x) of the plain table walk.
//
// Building contours from a script (LineTo, polygonised copies, clones): in a
// full state and in a restricted one, where every span counts against the
// memory cap; the two should differ by little.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CorvaneScriptInterface.h"
#include "lbBind.h"
#include "luaScriptEngine.h"
#include "luaScriptModule.h"
#include "utRecordingShell.h"
#include "vdContour.h"

namespace {

constexpr int kSpans = 100000;

vdContour* benchContour = nullptr;

const luaScriptModule benchModule(u"luaContourScriptBenchModule", [](lua_State* L) {
    lbFunction(L, "BenchContour", [] { return benchContour; });
    return true;
});

const char* const kSetup = R"(
    Bench = BenchContour()
    Values = {}
    local pos = Bench:GetHeadPosition()
    while pos do local s; s, pos = Bench:GetNext(pos); Values[#Values + 1] = s end
)";

// The loops over Bench need the setup; the building loops make their own
// contours, and run in restricted states too, where BenchContour (a function
// of the bench's own) is not allowed to definitions.
void Run(benchmark::State& state, const char* loop, lbProfile profile = lbProfile::Full, bool setup = true) {
    auto contour = std::make_unique<vdContour>(0.01);
    contour->AppendPoint(0.0, 0.0);
    for (int i = 1; i <= kSpans; ++i) contour->LineTo(i, i % 2);
    benchContour = contour.get();
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    engine.OpenScriptEngine(profile);
    engine.BindScriptInterface(&scriptInterface);
    engine.GetState()->SetInstructionLimit(0);
    engine.GetState()->SetTimeLimit(std::chrono::milliseconds(0));
    if (setup && engine.RunScriptCommand(kSetup, false) != kScriptSucceeded) {
        const std::vector<std::string> shown = shell.MessageTexts();
        state.SkipWithError(shown.empty() ? "setup failed" : shown.back().c_str());
        return;
    }
    for (auto _ : state) {
        if (engine.RunScriptCommand(loop, false) != kScriptSucceeded) {
            const std::vector<std::string> shown = shell.MessageTexts();
            state.SkipWithError(shown.empty() ? "loop failed" : shown.back().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSpans);
    engine.CloseScriptEngine();
    benchContour = nullptr;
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
        for _, s in ipairs(Values) do n = n + 1 end
        assert(n == 100000))");
}

// 100,000 spans drawn one by one, then copies and clones of about as many.
const char* const kBuild = R"(
    local c = Contour(0.01); c:AppendPoint(0, 0)
    for i = 1, 100000 do c:LineTo(i, i % 2) end
    local circle = CreateCircle(0, 0, 100, 0.01, 0)
    for i = 1, 10 do local copy = circle:CreatePolygonizedCopy(0.01, 0.1) end
    local g = ContourGroup(true)
    for i = 1, 1000 do g:AddTail(circle:Clone()) end
    for i = 1, 10 do local copy = g:Clone() end)";

void ContourBuildingFull(benchmark::State& state) { Run(state, kBuild, lbProfile::Full, false); }
void ContourBuildingRestricted(benchmark::State& state) { Run(state, kBuild, lbProfile::Restricted, false); }

BENCHMARK(ContourGetNextLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(TableIpairsLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(ContourBuildingFull)->Unit(benchmark::kMillisecond);
BENCHMARK(ContourBuildingRestricted)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
