// Pocket calculation from a prepared boundary to a finished contour-group
// toolpath: offset passes (offsetting, sorting, toleranced copy, two-pass move
// stream), raster passes with a profile pass, and two-tool area clearance.
//
// The boundary is a ragged star about 200 mm across with `islands` star-shaped
// islands; its Voronoi diagram is computed once, outside the timing, as the
// pocket form does before it calculates. A 6 mm end mill at a 2.4 mm stepover,
// cut 6 mm deep in passes of 3; the two-tool case finishes with a 90 degree
// V-bit. Counters: the move stream's size in bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "mcContourGroupToolpath.h"
#include "mcMaterialBlock.h"
#include "mcPocketCalculation.h"
#include "mcPocketParameterData.h"
#include "mcSequencingData.h"
#include "mcToolKinds.h"
#include "tpBenchTools.h"
#include "tpBenchShapes.h"
#include "vdContourGroup.h"
#include "vdVoronoiDiagram.h"

namespace {

using tp::bench::RingOf;
using tp::bench::StarPoints;

std::unique_ptr<vdContourGroup> Boundary(int islands) {
    std::mt19937 rng(4242);
    auto g = std::make_unique<vdContourGroup>(true);
    g->AddTail(RingOf(StarPoints(rng, 0, 0, 60, 80, 100)));
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(islands))));
    for (int i = 0; i < islands; ++i) {
        const double x = -50 + 100.0 * (i % side + 0.5) / side, y = -50 + 100.0 * (i / side + 0.5) / side;
        g->AddTail(RingOf(StarPoints(rng, x, y, 9, 2, 40.0 / side, true)));
    }
    return g;
}

std::unique_ptr<mcTool> Tool(bool vbit) {
    mcToolData d = tp::bench::ToolData(vbit ? 30 : 6, 3);
    d.Stepover = vbit ? 1 : 2.4;
    if (vbit) return std::make_unique<mcVBitTool>(90.0, d);
    return std::make_unique<mcEndMillTool>(d);
}

enum Variant : int { kOffset = 0, kRaster = 1, kTwoTools = 2 };

void BM_Pocket(benchmark::State& state) {
    ResetAppMaterialBlock();
    const auto variant = static_cast<Variant>(state.range(0));
    auto boundary = Boundary(static_cast<int>(state.range(1)));
    vdVoronoiDiagram diagram;
    diagram.ComputeVoronoiDiagramForContours(boundary.get(), true, true, false, nullptr);
    if (diagram.failed) {
        state.SkipWithError("the boundary's diagram failed");
        return;
    }
    mcPocketParameterData settings;
    settings.CutDepth = 6;
    settings.Tolerance = 0.01;
    settings.DoRasterClearance = variant == kRaster;
    settings.ProfilePassType = PROFILE_LAST;
    mcRampingData ramp;
    mcSequencingData sequencing;
    mcToolpathPosData pos;
    auto tool = Tool(false), vbit = Tool(true);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto tp = CalculatePocketToolpath(&diagram, tool.get(), variant == kTwoTools ? vbit.get() : nullptr, settings,
                                          ramp, sequencing, pos, nullptr, nullptr);
        if (!tp) {
            state.SkipWithError("no toolpath");
            break;
        }
        bytes = tp->GetMoveDataSize();
        benchmark::DoNotOptimize(tp);
    }
    state.counters["stream_bytes"] = static_cast<double>(bytes);
    diagram.DestroyVoronoiDiagram();
}
BENCHMARK(BM_Pocket)
    ->ArgNames({"variant", "islands"})
    ->Args({kOffset, 4})
    ->Args({kOffset, 25})
    ->Args({kRaster, 25})
    ->Args({kTwoTools, 25})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
