// The model manager's composite update: ten instances of 500 x 500 masters,
// rotated, scaled and in every combine mode, over a 200 x 100 material on a
// 2000 x 1000 grid (2M cells), against a flat loop written here that clears the
// grid and does the tree render's arithmetic per cell (inverse placement, the
// master's GetHeightAt, the mode table, the owner) on one thread. The ratios to
// watch, taken in one run: UpdateComposite/1 at most 1.6x FlatComposite, and
// HighlightSelection at most 0.05x UpdateComposite at the same thread count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "CorvaneModelManager.h"
#include "cmInstanceNode.h"
#include "cmModelNode.h"
#include "geMatrix.h"
#include "mcMaterialBlock.h"
#include "q3dDrawable.h"
#include "rlfDrawableRelief.h"
#include "utParallelRows.h"
#include "vcDesignDocument.h"
#include "vcSelectionList.h"
#include "cmBenchComponents.h"

namespace {

using namespace tpbench;

constexpr std::int32_t kGridCells = 2000000;   // 2000 x 1000 over 200 x 100
constexpr int kComponents = kInstances;

class BenchDocument : public vcDesignDocument {
public:
    vcSelectionList* GetSelection() override { return &selection; }
    vcSelectionList selection;
};

// A current document, the material and a manager holding the ten components,
// its composite made once.
struct Job {
    BenchDocument document;
    CorvaneModelManager manager;
    std::vector<utUuid> masters;

    Job()
    {
        vcDesignDocument::SetCurrent(&document);
        GetAppMaterialBlock().Setup(true, 200, 100, 10, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
        manager.CreateWorkingModel(kGridCells, false, false);
        AddScene(manager, masters);
        manager.UpdateCompositeModel(false, false);
    }
    ~Job()
    {
        ResetSceneList();
        vcDesignDocument::ResetCurrent();
    }
};

void UpdateComposite(benchmark::State& state)
{
    const utScopedParallelThreads threads(static_cast<std::int32_t>(state.range(0)));
    Job job;
    for (auto _ : state) benchmark::DoNotOptimize(job.manager.UpdateCompositeModel(false, false));
    state.SetItemsProcessed(state.iterations() * kGridCells);
}
BENCHMARK(UpdateComposite)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void HighlightSelection(benchmark::State& state)
{
    const utScopedParallelThreads threads(static_cast<std::int32_t>(state.range(0)));
    Job job;
    job.manager.GetRoot().GetChild(3)->SetSelected(true);
    for (auto _ : state) benchmark::DoNotOptimize(job.manager.ApplySelectionHighlight(false));
    state.SetItemsProcessed(state.iterations() * kGridCells);
}
BENCHMARK(HighlightSelection)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The composite's cells by hand: clear, then per cell and component the inverse
// placement, the master's height, the component's scale, the mode table and the
// owner of the last change.
void FlatComposite(benchmark::State& state)
{
    Job job;
    rlfDrawableRelief& field = *job.manager.GetCompositeModel();
    const std::int32_t columns = field.GetColumns(), rows = field.GetRows();
    const double cell = field.GetCellX();
    std::vector<std::uint16_t> owners(std::size_t(columns) * rows);
    const cmMeshModel* reliefs[2] = {
        static_cast<const cmModelNode*>(job.manager.FindMaster(job.masters[0]))->GetRelief(),
        static_cast<const cmModelNode*>(job.manager.FindMaster(job.masters[1]))->GetRelief(),
    };
    geMatrix3 inverse[kComponents];
    float scale[kComponents];
    for (int k = 0; k < kComponents; ++k) {
        Place(kPlacements[k]).Inverse(inverse[k]);
        scale[k] = static_cast<float>(kPlacements[k].scale);
    }
    for (auto _ : state) {
        float* heights = field.GetHeights();
        std::fill_n(heights, std::size_t(columns) * rows, cmNoDataHeight);
        for (std::int32_t row = 0; row < rows; ++row) {
            for (std::int32_t column = 0; column < columns; ++column) {
                const gePoint2 p((column + 0.5) * cell, (row + 0.5) * cell);
                const std::size_t at = std::size_t(row) * columns + column;
                std::uint16_t owner = cmNoOwner;
                const float h = CombineCell(p, heights[at], reliefs, inverse, scale, owner);
                heights[at] = h;
                owners[at] = owner;
            }
        }
        benchmark::DoNotOptimize(heights);
        benchmark::DoNotOptimize(owners.data());
    }
    state.SetItemsProcessed(state.iterations() * kGridCells);
}
BENCHMARK(FlatComposite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
