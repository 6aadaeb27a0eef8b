// How long a runaway script takes to end at the default limits: a bare loop, a
// loop that catches its own stop with pcall, and a pattern that backtracks
// without end. Each should end within seconds with "Script stopped" (or the
// pattern's error); the benchmark fails loudly when one ends otherwise.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "lbRun.h"
#include "lbState.h"

namespace {

void RunUntilStopped(benchmark::State& bench, const char* code, const char* expected) {
    for (auto _ : bench) {
        std::unique_ptr<lbState> state = lbState::Open(lbProfile::Restricted);
        if (!state) {
            bench.SkipWithError("no Lua state");
            return;
        }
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

}  // namespace

BENCHMARK(BM_BareLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopCatchingItsStop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BacktrackingPattern)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
