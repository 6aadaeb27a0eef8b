// Walking a script's referring object list while its members die: each step of
// the walk hands one member's object back to the script from its owning list
// and lets go of it, so the collector deletes members all through the walk. A
// death costs the list its own nodes, not a walk of them: the time should grow
// with the members (BigO about N), as the same walk with no deaths does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "CorvaneScriptInterface.h"
#include "luaScriptEngine.h"
#include "utRecordingShell.h"

namespace {

void Walk(benchmark::State &state, const char *step) {
  const std::string n = std::to_string(state.range(0));
  const std::string setup = "local n = " + n + R"(
        Own, Ref = CadObjectList(true), CadObjectList(false)
        local c = CreateCircle(0, 0, 5, 0.01, 0)
        for i = 1, n do Own:AddTail(CreateCadContour(c)) end
        local pos = Own:GetHeadPosition()
        while pos do local o; o, pos = Own:GetNext(pos); Ref:AddTail(o) end)";
  // A third of the walk: the deaths come from the owning list's tail.
  const std::string walk = "local n, seen, pos = " + n +
                           R"(, 0, Ref:GetHeadPosition()
        while pos and seen < n / 3 do local o; o, pos = Ref:GetNext(pos); seen = seen + 1; )" +
                           step + " end";
  utRecordingShell shell;
  utScopedAppShell installed(shell);
  CorvaneScriptInterface scriptInterface;
  for (auto _ : state) {
    state.PauseTiming();
    luaScriptEngine engine;
    engine.OpenScriptEngine(lbProfile::Full);
    engine.BindScriptInterface(&scriptInterface);
    engine.GetState()->SetInstructionLimit(0);
    const bool ready =
        engine.RunScriptCommand(setup.c_str(), false) == kScriptSucceeded;
    state.ResumeTiming();
    if (!ready ||
        engine.RunScriptCommand(walk.c_str(), false) != kScriptSucceeded) {
      const std::vector<std::string> shown = shell.MessageTexts();
      state.SkipWithError(shown.empty() ? "the walk failed"
                                        : shown.back().c_str());
      return;
    }
    state.PauseTiming();
    engine.CloseScriptEngine();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

void ReferringWalkWhileMembersDie(benchmark::State &state) {
  Walk(state, "Own:RemoveTail()");
}
void ReferringWalkWithoutDeaths(benchmark::State &state) { Walk(state, ""); }

BENCHMARK(ReferringWalkWhileMembersDie)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReferringWalkWithoutDeaths)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
