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

namespace {

constexpr std::int32_t kMasterCells = 500;
constexpr float kMasterCell = 0.1f;   // 50 x 50 units
constexpr std::int32_t kFieldColumns = 2000, kFieldRows = 1000;
constexpr float kFieldCell = 0.1f;    // 200 x 100 units
constexpr int kInstances = 10;

struct Placement {
    int master;
    std::int32_t mode;
    double angle, scale, x, y;
};

const Placement kPlacements[kInstances] = {
    {0, 2, 0, 1.0, 30, 30},   {1, 0, 25, 0.8, 60, 50},   {0, 1, 50, 1.2, 90, 40},  {1, 3, 75, 0.9, 120, 60},
    {0, 4, 100, 0.7, 150, 45}, {1, 2, 125, 1.1, 175, 55}, {0, 0, 150, 1.3, 40, 70}, {1, 1, 175, 0.6, 100, 20},
    {0, 3, 200, 1.0, 140, 80}, {1, 4, 225, 0.8, 70, 85},
};

std::unique_ptr<cmMeshModel> Relief(int which)
{
    auto m = std::make_unique<cmMeshModel>(kMasterCells, kMasterCells, kMasterCells * kMasterCell,
                                           kMasterCells * kMasterCell);
    for (std::int32_t r = 0; r < kMasterCells; ++r)
        for (std::int32_t c = 0; c < kMasterCells; ++c)
            m->SetHeight(c, r, static_cast<float>(1.5 + std::sin(c * (0.03 + 0.01 * which)) * std::cos(r * 0.05)));
    m->SetOrigin(-kMasterCells * kMasterCell / 2, -kMasterCells * kMasterCell / 2, 0.0f);
    return m;
}

geMatrix3 Place(const Placement& p)
{
    return TranslationMatrix2D(geVector2(p.x, p.y)) * RotationMatrix2D(gePoint2(0, 0), p.angle) *
           ScalingMatrix2D(geVector2(p.scale, p.scale));
}

struct Scene {
    cmModelTree tree;
    std::vector<utUuid> masters;
    cmMeshModel field{kFieldColumns, kFieldRows, kFieldColumns * kFieldCell, kFieldRows * kFieldCell};
    std::vector<std::uint16_t> owners = std::vector<std::uint16_t>(std::size_t{kFieldColumns} * kFieldRows);

    Scene()
    {
        for (int i = 0; i < 2; ++i) {
            std::unique_ptr<cmObjectNode> master = std::make_unique<cmModelNode>(Relief(i), 2, "master");
            geBox2 box;
            master->CalculateBoundingBox(box);
            masters.push_back(master->GetId());
            tree.AddMaster(master);
        }
        for (const Placement& p : kPlacements) {
            auto instance = std::make_unique<cmInstanceNode>(masters[static_cast<std::size_t>(p.master)], &tree);
            instance->SetTransform(Place(p), false);
            instance->SetCombineMode(p.mode);
            std::unique_ptr<cmObjectNode> node = std::move(instance);
            tree.AddNode(node, true);
        }
        tree.RecalculateBounds();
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
float Combine(float below, float r, std::int32_t mode)
{
    const bool none = !cmHasData(below);
    switch (mode) {
    case 0: return none ? r : below + r;
    case 1: return none ? -r : below - r;
    case 2: return none || below < r ? r : below;
    case 3: return none || below > r ? r : below;
    case 4: return none ? cmNoDataHeight : below * r;
    default: return below;
    }
}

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
                float h = heights[std::size_t(row) * kFieldColumns + column];
                std::uint16_t owner = cmNoOwner;
                for (int k = 0; k < kInstances; ++k) {
                    const gePoint2 local = inverse[k] * p;
                    const float c = reliefs[kPlacements[k].master]->GetHeightAt(local.x, local.y);
                    if (!cmHasData(c)) continue;
                    const float next = Combine(h, c * xyScale[k], kPlacements[k].mode);
                    if (next != h) owner = static_cast<std::uint16_t>(k);
                    h = next;
                }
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
