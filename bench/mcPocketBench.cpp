// Pocket calculation from a prepared boundary to a finished contour-group
// toolpath: offset passes (offsetting, sorting, toleranced copy, two-pass move
// stream), raster passes with a profile pass, and two-tool area clearance.
//
// The boundary is a ragged star about 200 mm across with `islands` star-shaped
// islands; its Voronoi diagram is computed once, outside the timing, as the
// pocket form does before it calculates. A 6 mm end mill at a 2.4 mm stepover,
// cut 6 mm deep in passes of 3; the two-tool case finishes with a 90 degree
// V-bit. Counters: the move stream's size in bytes.
//
// The inlay boundary of the same shapes for a 3.175 mm tool at an allowance of
// 0.1, made at its own fine working tolerance (kFine) beside the same three
// offsets at the offsets' usual 0.05 mm (kUsual), which flattened the
// boundary's arcs of less sagitta than that; alone, or with its pocket (3 mm
// deep, stepover 1.2, tolerance 0.001016) as Calculate makes it. Counters:
// the boundary's spans.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "mcContourGroupToolpath.h"
#include "mcInlayBoundary.h"
#include "mcMaterialBlock.h"
#include "mcPocketCalculation.h"
#include "mcPocketParameterData.h"
#include "mcSequencingData.h"
#include "mcToolKinds.h"
#include "tpBenchTools.h"
#include "tpBenchShapes.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdOffset.h"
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

enum Working : int { kFine = 0, kUsual = 1 };

// Out r, in 2r, out r + allowance at OffsetEx's own working tolerance.
std::unique_ptr<vdContourGroup> UsualInlayBoundary(const vdContourGroup& shapes, double r, double allowance) {
    std::unique_ptr<vdContourGroup> g = Offset(shapes, r, 0.0, 1, true);
    if (g) g = Offset(*g, -2.0 * r, 0.0, 1, true);
    if (g) g = Offset(*g, r + allowance, 0.0, 1, true);
    return g;
}

void BM_InlayBoundary(benchmark::State& state) {
    ResetAppMaterialBlock();
    constexpr double kR = 3.175 / 2, kAllowance = 0.1;
    const auto working = static_cast<Working>(state.range(0));
    auto shapes = Boundary(static_cast<int>(state.range(1)));
    const bool pocket = state.range(2) != 0;
    mcPocketParameterData settings;
    settings.CutDepth = 3;
    settings.Tolerance = 0.001016;
    mcRampingData ramp;
    mcSequencingData sequencing;
    mcToolpathPosData pos;
    mcToolData d = tp::bench::ToolData(2 * kR, 3);
    d.Stepover = 1.2;
    const mcEndMillTool tool(d);
    int spans = 0;
    for (auto _ : state) {
        auto boundary = working == kFine ? PrepareInlayBoundary(shapes.get(), kR, kAllowance, nullptr, nullptr, true)
                                         : UsualInlayBoundary(*shapes, kR, kAllowance);
        if (!boundary) {
            state.SkipWithError("no boundary");
            break;
        }
        spans = 0;
        for (auto p = boundary->GetHeadPosition(); p;) spans += vdContourGroup::GetNext(p)->Count();
        if (pocket) {
            vdVoronoiDiagram diagram;
            diagram.ComputeVoronoiDiagramForContours(boundary.get(), true, true, false, nullptr);
            auto tp = diagram.failed ? nullptr
                                     : CalculatePocketToolpath(&diagram, &tool, nullptr, settings, ramp, sequencing,
                                                               pos, nullptr, nullptr);
            diagram.DestroyVoronoiDiagram();
            if (!tp) {
                state.SkipWithError("no pocket");
                break;
            }
            benchmark::DoNotOptimize(tp);
        }
        benchmark::DoNotOptimize(boundary);
    }
    state.counters["spans"] = spans;
}
BENCHMARK(BM_InlayBoundary)
    ->ArgNames({"working", "islands", "pocket"})
    ->Args({kFine, 4, 0})
    ->Args({kUsual, 4, 0})
    ->Args({kFine, 25, 0})
    ->Args({kUsual, 25, 0})
    ->Args({kFine, 25, 1})
    ->Args({kUsual, 25, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
