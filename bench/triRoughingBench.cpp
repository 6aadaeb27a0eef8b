// Z-level raster roughing of a 1000 x 1000 relief (20 levels) against the sum of
// its stages run alone on the same data: the ball offset of the allowance, the
// thresholding and tracing of every level's islands, their growth by the tool's
// radius, the clipper's differences from the boundary brought in as far, and
// the raster passes. The ratio Roughing / Stages shows what the builder adds
// round its stages (aim: at most 1.3).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "cmMeshModel.h"
#include "gpcClipRegion.h"
#include "gpcHeap.h"
#include "mcCompositeToolpath.h"
#include "mcContourGroupToolpath.h"
#include "mcMaterialBlock.h"
#include "mcToolData.h"
#include "mcToolKinds.h"
#include "triReliefBuilders.h"
#include "tpBenchTools.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdOffset.h"

namespace {

constexpr int kCells = 1000;
constexpr double kCell = 0.1;                 // 100 x 100 mm
constexpr double kThickness = 21.0, kStepdown = 1.0;   // levels -1 .. -20
constexpr double kAllowance = 0.5;

struct Fixture {
    Fixture() {
        GetAppMaterialBlock().Setup(true, kCells * kCell, kCells * kCell, kThickness, mcMBXYOrigin::BLC,
                                    gePoint2(0, 0), mcMBZOrigin::Z_TOP);
        relief = std::make_unique<cmMeshModel>(kCells, kCells, static_cast<float>(kCells * kCell),
                                               static_cast<float>(kCells * kCell));
        relief->SetOrigin(0, 0, static_cast<float>(-kThickness));
        // Two domes and a ripple: islands that merge and split from level to level.
        for (int r = 0; r < kCells; ++r)
            for (int c = 0; c < kCells; ++c) {
                const double x = (c + 0.5) * kCell, y = (r + 0.5) * kCell;
                auto dome = [&](double cx, double cy, double radius) {
                    const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                    return d2 < radius * radius ? std::sqrt(radius * radius - d2) : 0.0;
                };
                const double h = std::max(dome(35, 40, 25), dome(70, 65, 22)) + 1.5 * std::sin(x * 0.3) * std::cos(y * 0.2);
                relief->SetHeight(c, r, static_cast<float>(std::max(0.0, std::min(h, kThickness - 1.5))));
            }
        mcToolData data = tp::bench::ToolData(6.0, kStepdown);
        data.Stepover = 2.4;
        tool = std::make_unique<mcBallNoseTool>(data);
        auto square = std::make_unique<vdContour>(-1, 0.01);
        square->AppendPoint(0.0, 0.0);
        square->LineTo(100.0, 0.0);
        square->LineTo(100.0, 100.0);
        square->LineTo(0.0, 100.0);
        square->LineTo(0.0, 0.0);
        boundary = std::make_unique<vdContourGroup>(true);
        boundary->AddTail(std::move(square));

        job.tool = tool.get();
        job.stepover = data.Stepover;
        job.stepdown = data.Stepdown;
        job.radius = 3.0;
        job.allowance = kAllowance;
        job.clearanceHeight = 5.0;
        job.tolerance = 0.01;
        job.box = geBox3();
        job.box.MinX = job.box.MinY = 0;
        job.box.MaxX = job.box.MaxY = 100;
        job.box.MinZ = -kThickness;
        job.box.MaxZ = 0;
        job.name = "Roughing";
    }

    std::unique_ptr<cmMeshModel> relief;
    std::unique_ptr<mcTool> tool;
    std::unique_ptr<vdContourGroup> boundary;
    triMachiningJob job;
};

Fixture& Data() {
    static Fixture f;
    return f;
}

void Roughing(benchmark::State& state) {
    Fixture& f = Data();
    for (auto _ : state) {
        std::unique_ptr<mcCompositeToolpath> tp = ZLevelRoughing(*f.relief, f.boundary.get(), f.job);
        if (!tp) state.SkipWithError("no roughing");
        benchmark::DoNotOptimize(tp.get());
        state.counters["levels"] = tp ? static_cast<double>(tp->GetChildCount()) : 0.0;
    }
}
BENCHMARK(Roughing)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same work, stage by stage, without the builder round it.
void Stages(benchmark::State& state) {
    Fixture& f = Data();
    for (auto _ : state) {
        std::unique_ptr<cmMeshModel> offset = f.relief->CreateBallOffset(kAllowance, nullptr);
        const double keep = f.job.radius + IslandSamplingMargin(*offset) + 1e-7;
        const std::unique_ptr<vdContourGroup> centre = Offset(*f.boundary, -keep, 0.0, 1, true);
        int levels = 0;
        for (int k = 1; k <= CountRoughingLevels(0.0, -kThickness + 0.001, kStepdown); ++k) {
            const double w = -k * kStepdown;
            std::unique_ptr<vdContourGroup> islands = BoundaryAtLevel(*offset, w);
            std::unique_ptr<vdContourGroup> area;
            if (islands) {
                islands = Offset(*islands, keep, 0.0, 1, true);
                gpcHeap heap(1000000, 0, 40, 1000);
                area = ClipContourGroups(centre.get(), islands.get(), 1, 0.01);
            } else {
                area = centre->Clone();
            }
            if (!area || area->IsEmpty()) break;
            benchmark::DoNotOptimize(RasterLevel(*area, w, 0.0, f.job));
            ++levels;
        }
        state.counters["levels"] = levels;
    }
}
BENCHMARK(Stages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
