// Profile toolpaths: a sheet of circular parts cut in several passes, with and
// without ramps (with ramps the later passes each walk their own copy of the
// contours), and with circular leads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "mcProfileToolpath.h"
#include "mcToolKinds.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace {

std::unique_ptr<vdContourGroup> Parts(int side) {
    const double b = std::tan(3.14159265358979323846 / 8.0);
    auto g = std::make_unique<vdContourGroup>(true);
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            const double cx = i * 30.0, cy = j * 30.0, r = 10.0;
            auto c = std::make_unique<vdContour>(0.001);
            c->AppendArc(gePoint2{cx + r, cy}, gePoint2{cx, cy + r}, b);
            c->ArcTo(gePoint2{cx - r, cy}, b);
            c->ArcTo(gePoint2{cx, cy - r}, b);
            c->ArcTo(gePoint2{cx + r, cy}, b);
            g->AddTail(std::move(c));
        }
    }
    return g;
}

std::unique_ptr<mcTool> Cutter() {
    mcToolData d;
    d.InMM = true;
    d.ToolDia = 6;
    return std::make_unique<mcEndMillTool>(d);
}

// range(0): parts per side; range(1): 0 plain, 1 linear ramps, 2 ramps and leads.
void BM_ProfileParts(benchmark::State& state) {
    mcProfileToolpathData pass;
    pass.PassDepths = {3, 6, 9, 12};
    mcRampingData ramp;
    ramp.DoRamping = state.range(1) > 0;
    ramp.RampDistance = 20;
    mcLeadInOutData leads;
    leads.DoLeadIn = leads.DoLeadOut = state.range(1) > 1;
    leads.LeadType = CIRCULAR_LEAD;
    leads.LeadLength = 5;
    leads.CirularLeadRadius = 5;
    const int side = static_cast<int>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto group = Parts(side);
        state.ResumeTiming();
        mcProfileToolpath tp("Profile", Cutter(), pass, ramp, leads, mcToolpathPosData(), group.get(), nullptr,
                             false, 0.001, nullptr, false, nullptr);
        bytes = tp.GetMoveDataSize();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
    state.counters["stream bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ProfileParts)->Args({10, 0})->Args({10, 1})->Args({10, 2})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
