// Move streams: building a large drilling stream in its two passes, validating
// it as a file reader does, and walking it through the output walk.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "mcDrillingToolpath.h"
#include "mcToolKinds.h"
#include "mcToolpathOutput.h"

namespace {

// Makes side x side holes, 5 apart in x and y, all at Z -12; a side of 100 gives 10,000 holes.
std::vector<gePoint3> Grid(int side) {
    std::vector<gePoint3> holes;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) holes.emplace_back(i * 5.0, j * 5.0, -12.0);
    return holes;
}

std::unique_ptr<mcTool> Drill() {
    mcToolData d;
    d.InMM = true;
    d.ToolDia = 3;
    return std::make_unique<mcEndMillTool>(d);
}

// Answers true to each callback that returns a result and only adds up Z, so little beyond the
// walk itself is timed.
class NullConsumer : public mcToolpathOutput {
public:
    bool Begin(ToolpathOutputInfo*, mcToolpath*, utParameterList*) override { return true; }
    void NextToolpath(ToolpathOutputInfo*) override {}
    bool OutputMove(const mcToolpathMove& m, bool) override {
        sum += m.Z;
        return true;
    }
    bool End() override { return true; }
    double sum = 0;
};

void BM_BuildPeckDrilling(benchmark::State& state) {
    const std::vector<gePoint3> holes = Grid(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The holes are made once before the loop, but the drill and the toolpath are built and
        // destroyed inside it, so both count in the time.
        mcDrillingToolpath tp("Drill", Drill(), holes, mcToolpathPosData(), 0.0, 2.0, 1.0, nullptr);
        benchmark::DoNotOptimize(tp.GetMoveDataSize());
    }
    // Counts holes, not toolpaths: sides 10 and 100 give 100 and 10,000 per iteration, which makes
    // their rates comparable.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(holes.size()));
}
BENCHMARK(BM_BuildPeckDrilling)->Arg(10)->Arg(100);

void BM_ValidateAndWalk(benchmark::State& state) {
    // Built before the loop, so building stays out of the time.
    mcDrillingToolpath tp("Drill", Drill(), Grid(static_cast<int>(state.range(0))), mcToolpathPosData(), 0.0, 2.0, 1.0,
                          nullptr);
    NullConsumer out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ValidateMoveStream(tp.GetMoveData(), tp.GetMoveDataSize()));
        tp.Output(&out, 0, nullptr, 0);
    }
    // The stream's size counts once per iteration, so the byte rate covers validating and walking
    // together.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(tp.GetMoveDataSize()));
}
BENCHMARK(BM_ValidateAndWalk)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
