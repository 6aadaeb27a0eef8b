// The nesting tree of one large outline and many small islands
// (tp::bench::IslandsInALargeCircle): a circle of 60,000 points with 100 or
// 1,000 diamonds far from its outline (placement 0), with a vertex on it (1),
// or 0.01 inside it touching nothing (2). An island near the outline is judged
// by up to 256 probes along it, each against the outline's edges at its
// height; one far from it by its start point. Counter: the edges read per
// build (vdContourSampleEdgeWork). Beside it, the search for crossing
// outlines over the same drawing, alone or in the middle of a sheet 100 times
// its size (its edges then crowd a few cells of the sheet's grid). Counter: the
// edge pairs compared (vdCrossingPairWork).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "tpBenchShapes.h"
#include "vdContourGroup.h"
#include "vdContourTree.h"
#include "vdCrossingRegion.h"

namespace {

using tp::bench::IslandPlacement;

void BM_NestIslandsInALargeOutline(benchmark::State& state) {
    const auto placement = static_cast<IslandPlacement>(state.range(0));
    auto group = tp::bench::IslandsInALargeCircle(placement, static_cast<int>(state.range(1)));
    std::uint64_t work = 0;
    for (auto _ : state) {
        const std::uint64_t before = vdContourSampleEdgeWork();
        vdContourTree tree(group.get(), false, true, true, tp::bench::kDrawingTol, nullptr);
        work = vdContourSampleEdgeWork() - before;
        if (tree.BuildFailed()) {
            state.SkipWithError("the tree failed");
            break;
        }
        benchmark::DoNotOptimize(tree.Root());
    }
    state.counters["edge_work"] = static_cast<double>(work);
}
BENCHMARK(BM_NestIslandsInALargeOutline)
    ->ArgNames({"placement", "islands"})
    ->ArgsProduct({{static_cast<int>(IslandPlacement::Far), static_cast<int>(IslandPlacement::OnOutline),
                    static_cast<int>(IslandPlacement::JustInside)},
                   {100, 1000}})
    ->Unit(benchmark::kMillisecond);

void BM_CrossingSearchIslandsInALargeOutline(benchmark::State& state) {
    const auto placement = static_cast<IslandPlacement>(state.range(0));
    auto group = tp::bench::IslandsInALargeCircle(placement, 1000);
    if (state.range(1) != 0)
        group->AddTail(tp::bench::RingOf({{-100000, -100000}, {100000, -100000}, {100000, 100000}, {-100000, 100000}}));
    std::uint64_t work = 0;
    for (auto _ : state) {
        const std::uint64_t before = vdCrossingPairWork();
        benchmark::DoNotOptimize(ClosedContoursCross(*group, tp::bench::kDrawingTol));
        work = vdCrossingPairWork() - before;
    }
    state.counters["pair_work"] = static_cast<double>(work);
}
BENCHMARK(BM_CrossingSearchIslandsInALargeOutline)
    ->ArgNames({"placement", "in_sheet"})
    ->ArgsProduct({{static_cast<int>(IslandPlacement::Far), static_cast<int>(IslandPlacement::OnOutline)}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
