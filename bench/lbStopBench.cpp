// How long a runaway script takes to end at the default limits: a bare loop, a
// loop that catches its own stop with pcall, a pattern that backtracks
// without end, and an error handler that loops once a collection's finaliser
// overflowed the C call depth (a definition's 5 s limit on top). Each should
// end within seconds with "Script stopped" (or the pattern's error); the
// benchmark fails loudly when one ends otherwise. Beside them, what an error
// handler's call costs now that it first asks whether hooks run there, and
// tracebacks at hostile levels and of a deep stack (each one C call).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "lbBind.h"
#include "lbRun.h"
#include "lbState.h"

namespace {

// A bound value with a C finaliser, as a definition's Point2D.
struct Dot {
    double x = 0, y = 0;
};

void RunUntilStopped(benchmark::State& bench, const char* code, const char* expected,
                     lbProfile profile = lbProfile::Restricted, bool timed = false) {
    for (auto _ : bench) {
        std::unique_ptr<lbState> state = lbState::Open(profile);
        if (!state || !lbProtect(state->L(), [](lua_State* L) { lbClass<Dot>(L, "Dot").Constructor<>(); })) {
            bench.SkipWithError("no Lua state");
            return;
        }
        if (timed) state->SetTimeLimit(std::chrono::seconds(5));
        const lbRunResult result = lbRunScript(*state, code, "=bench", false, "");
        std::string all;
        for (const std::string& m : result.messages) all += m + "\n";
        if (result.success || all.find(expected) == std::string::npos) {
            std::fprintf(stderr, "lbStopBench: '%s' ended without \"%s\": %s\n", code, expected, all.c_str());
            std::exit(1);
        }
    }
}

void BM_BareLoop(benchmark::State& s) { RunUntilStopped(s, "while true do end", "Script stopped"); }
void BM_LoopCatchingItsStop(benchmark::State& s) {
    RunUntilStopped(s, "while true do pcall(function() while true do end end) end", "Script stopped");
}
void BM_BacktrackingPattern(benchmark::State& s) {
    RunUntilStopped(s, "return string.find(string.rep('a', 16), string.rep('a*', 16) .. 'b')", "pattern too complex");
}

void BM_HandlerAfterAFinalisersOverflow(benchmark::State& s) {
    RunUntilStopped(s,
                    "local T = setmetatable({}, {__index = function(t, k) if k > 0 then return t[k - 1] end "
                    "local keep = {} for i = 1, 50 do keep[i] = Dot() end keep = nil collectgarbage() return 0 end}) "
                    "local function handler(m) if tostring(m):find('stack overflow') then while true do end end "
                    "return m end "
                    "for d = 100, 230 do xpcall(function() return T[d] end, handler) end",
                    "Script stopped", lbProfile::Restricted, true);
}

// Runs `code` once per iteration in one full state; it must succeed.
void RunEach(benchmark::State& bench, const char* code) {
    std::unique_ptr<lbState> state = lbState::Open(lbProfile::Full);
    if (!state) {
        bench.SkipWithError("no Lua state");
        return;
    }
    for (auto _ : bench) {
        const lbRunResult result = lbRunScript(*state, code, "=bench", false, "");
        if (!result.success) {
            std::fprintf(stderr, "lbStopBench: '%s' failed: %s\n", code,
                         result.messages.empty() ? "" : result.messages[0].c_str());
            std::exit(1);
        }
    }
}

void BM_XpcallHandlerCalls(benchmark::State& s) {
    RunEach(s, "local h = function(m) return m end for i = 1, 10000 do xpcall(error, h) end");
}
void BM_TracebackAtLevelBelowZero(benchmark::State& s) { RunEach(s, "debug.traceback('x', -100000)"); }
void BM_TracebackAtLevel2To31(benchmark::State& s) { RunEach(s, "debug.traceback('x', 2^31)"); }
void BM_TracebackOfADeepStack(benchmark::State& s) {
    RunEach(s, "local function f(n) if n == 0 then return debug.traceback('x') end return (f(n - 1)) end f(15000)");
}

}  // namespace

BENCHMARK(BM_BareLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopCatchingItsStop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BacktrackingPattern)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandlerAfterAFinalisersOverflow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XpcallHandlerCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TracebackAtLevelBelowZero)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TracebackAtLevel2To31)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TracebackOfADeepStack)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
