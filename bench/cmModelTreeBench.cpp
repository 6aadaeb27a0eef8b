// The component tree's render pass: ten instances of 500 x 500 masters, rotated,
// scaled and in every combine mode, into a 2000 x 1000 field with an owner map,
// against a flat loop written here that does the same arithmetic per cell (the
// inverse placement, the master's GetHeightAt, the mode table) on one thread
// without virtual calls. The ratio of the two in one run is the figure to watch:
// at most 1.5 on one thread, at most 0.35 on four (taskset -c 2-5).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "cmGroupNode.h"
#include "cmInstanceNode.h"
#include "cmMeshModel.h"
#include "cmModelNode.h"
#include "cmModelTree.h"
#include "geMatrix.h"
#include "utParallelRows.h"
#include "cmBenchComponents.h"

namespace {

using namespace tpbench;

constexpr std::int32_t kFieldColumns = 2000, kFieldRows = 1000;
constexpr float kFieldCell = 0.1f;    // 200 x 100 units

struct Scene {
    cmModelTree tree;
    std::vector<utUuid> masters;
    cmMeshModel field{kFieldColumns, kFieldRows, kFieldColumns * kFieldCell, kFieldRows * kFieldCell};
    std::vector<std::uint16_t> owners = std::vector<std::uint16_t>(std::size_t{kFieldColumns} * kFieldRows);

    Scene()
    {
        AddScene(tree, masters);
    }
};

void RenderTree(benchmark::State& state)
{
    const utScopedParallelThreads threads(static_cast<std::int32_t>(state.range(0)));
    Scene scene;
    cmOwnerMap map{kFieldColumns, kFieldRows, scene.owners.data()};
    for (auto _ : state) {
        state.PauseTiming();   // a fresh field every time, not timed
        scene.field.FillAndInvalidate(0.5f);
        state.ResumeTiming();
        benchmark::DoNotOptimize(scene.tree.RenderTree(&scene.field, nullptr, &map, false, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * kFieldColumns * kFieldRows);
}
BENCHMARK(RenderTree)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same heights by hand: per cell and instance the inverse placement, the
// master's own height (highest onto no data, scale 1, base 0), the instance's
// scale and the mode table.
void FlatReference(benchmark::State& state)
{
    Scene scene;
    const cmMeshModel* reliefs[2] = {
        static_cast<const cmModelNode*>(scene.tree.FindMaster(scene.masters[0]))->GetRelief(),
        static_cast<const cmModelNode*>(scene.tree.FindMaster(scene.masters[1]))->GetRelief(),
    };
    geMatrix3 inverse[kInstances];
    float xyScale[kInstances];
    for (int k = 0; k < kInstances; ++k) {
        Place(kPlacements[k]).Inverse(inverse[k]);
        xyScale[k] = static_cast<float>(kPlacements[k].scale);
    }
    for (auto _ : state) {
        state.PauseTiming();
        scene.field.FillAndInvalidate(0.5f);
        state.ResumeTiming();
        float* heights = scene.field.GetHeights();
        for (std::int32_t row = 0; row < kFieldRows; ++row) {
            for (std::int32_t column = 0; column < kFieldColumns; ++column) {
                const gePoint2 p(column * static_cast<double>(kFieldCell), row * static_cast<double>(kFieldCell));
                std::uint16_t owner = cmNoOwner;
                const float h =
                    CombineCell(p, heights[std::size_t(row) * kFieldColumns + column], reliefs, inverse, xyScale, owner);
                heights[std::size_t(row) * kFieldColumns + column] = h;
                scene.owners[std::size_t(row) * kFieldColumns + column] = owner;
            }
        }
        benchmark::DoNotOptimize(heights);
    }
    state.SetItemsProcessed(state.iterations() * kFieldColumns * kFieldRows);
}
BENCHMARK(FlatReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
