// Raster finishing of a hemisphere of radius 15 on a 240 x 240 relief (0.25 mm
// cells, 60 x 60 mm), in one depth, with a 6 mm end mill and a 6 mm ball nose at
// stepover 1.5 and tolerance 0.01, on one thread: the drop-cutter projection of
// the passes and what the builder does round it. The counter "bytes" is the size
// of the finished toolpath's moves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "cmMeshModel.h"
#include "mcContourGroupToolpath.h"
#include "mcMaterialBlock.h"
#include "mcToolData.h"
#include "mcToolKinds.h"
#include "triReliefBuilders.h"
#include "tpBenchTools.h"
#include "utParallelRows.h"

namespace {

constexpr int kCells = 240;
constexpr double kCell = 0.25, kSize = kCells * kCell;
constexpr double kThickness = 20.0, kSphere = 15.0, kCentre = 30.0;

std::unique_ptr<cmMeshModel> Hemisphere() {
    auto relief = std::make_unique<cmMeshModel>(kCells, kCells, static_cast<float>(kSize), static_cast<float>(kSize));
    relief->SetOrigin(0, 0, static_cast<float>(-kThickness));
    for (int r = 0; r < kCells; ++r)
        for (int c = 0; c < kCells; ++c) {
            const double x = (c + 0.5) * kCell - kCentre, y = (r + 0.5) * kCell - kCentre;
            const double d2 = x * x + y * y;
            relief->SetHeight(c, r, static_cast<float>(d2 < kSphere * kSphere ? std::sqrt(kSphere * kSphere - d2) : 0.0));
        }
    relief->OnHeightsChanged(false);
    return relief;
}

template <class Tool>
void Finish(benchmark::State& state) {
    const utScopedParallelThreads threads(1);
    GetAppMaterialBlock().Setup(true, kSize, kSize, kThickness, mcMBXYOrigin::BLC, gePoint2(0, 0),
                                mcMBZOrigin::Z_TOP);
    const std::unique_ptr<cmMeshModel> relief = Hemisphere();
    mcToolData data = tp::bench::ToolData(6.0, 30.0);
    data.Stepover = 1.5;
    const Tool tool(data);
    triMachiningJob job;
    job.tool = &tool;
    job.stepover = data.Stepover;
    job.stepdown = data.Stepdown;
    job.radius = 3.0;
    job.allowance = 0.0;
    job.clearanceHeight = 5.0;
    job.tolerance = 0.01;
    job.box.MinX = job.box.MinY = 0;
    job.box.MaxX = job.box.MaxY = kSize;
    job.box.MinZ = -kThickness;
    job.box.MaxZ = 0;
    job.name = "Finishing";
    double bytes = 0;
    for (auto _ : state) {
        std::unique_ptr<mcContourGroupToolpath> tp = RasterFinish(*relief, nullptr, job);
        if (!tp) state.SkipWithError("no finishing");
        benchmark::DoNotOptimize(tp.get());
        bytes = tp ? static_cast<double>(tp->GetMoveDataSize()) : 0.0;
    }
    state.counters["bytes"] = bytes;
}

void EndMill(benchmark::State& state) { Finish<mcEndMillTool>(state); }
void BallNose(benchmark::State& state) { Finish<mcBallNoseTool>(state); }
BENCHMARK(EndMill)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BallNose)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
