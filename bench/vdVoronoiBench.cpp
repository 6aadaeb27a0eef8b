// The Voronoi engine against Boost.Polygon's own construction on the same input.
//
// Each iteration builds the diagram twice: once with Boost.Polygon alone (a fresh
// builder and diagram fed the engine's integer points and segments, as a program
// using Boost directly would), once through the engine (scaling, arc chords, the
// crossing check, Boost's construction, the node and edge tables with
// clearances, and the output check). The reported time is the engine's; the
// counters give both in milliseconds and their ratio, which should stay at or
// below 1.5; the engine's builder computes most circle events of polygons in
// floating point where Boost's alone redoes them in exact arithmetic
// (vrBoostPredicates.h), so on polygons it is well below 1 (0.2 to 0.4 measured
// on the random segments and the text page). The "prepared" variants add what every caller does next (square
// roots, the split of point edges and the edge list of one side), and the text
// page runs the whole diagram of contours (nesting tree, feeding, engine,
// classification).
#include <benchmark/benchmark.h>

#include <boost/polygon/voronoi.hpp>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "tpBenchShapes.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdVoronoiDiagram.h"
#include "vrVoronoiEngine.h"

namespace {

using tp::bench::Clock;
using tp::bench::Seconds;
using tp::bench::StarPoints;
using tp::bench::TextPage;

// Star-shaped polygons on a grid, one per cell: about `segments` segments that
// never cross, with the ragged detail of scanned or traced artwork.
void FeedStars(vrVoronoiEngine& e, int segments) {
    std::mt19937 rng(12345);
    const int perStar = 40;
    const int stars = std::max(1, segments / perStar);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(stars))));
    e.Reset();
    for (int s = 0; s < stars; ++s) {
        const double cx = 10.0 * (s % side), cy = 10.0 * (s / side);
        std::vector<int> idx;
        for (const gePoint2& p : StarPoints(rng, cx, cy, perStar, 2.0, 4.5)) idx.push_back(e.AddPoint(p.x, p.y));
        for (int k = 0; k < perStar; ++k) e.AddSegment(idx[k], idx[(k + 1) % perStar]);
    }
}

// Boost.Polygon's construction alone, on the engine's integer sites.
double BoostSeconds(const vrVoronoiEngine& e) {
    const vrVoronoiTables& t = e.Tables();
    std::vector<char> used(t.points.size(), 0);
    for (const vrSegment& s : t.segments)
        if (!s.dropped) used[s.i1] = used[s.i2] = 1;
    const auto start = Clock::now();
    boost::polygon::voronoi_builder<std::int32_t> builder;
    for (std::size_t p = 0; p < t.points.size(); ++p)
        if (!used[p]) builder.insert_point(t.ix[p], t.iy[p]);
    for (const vrSegment& s : t.segments)
        if (!s.dropped) builder.insert_segment(t.ix[s.i1], t.iy[s.i1], t.ix[s.i2], t.iy[s.i2]);
    boost::polygon::voronoi_diagram<double> vd;
    builder.construct(&vd);
    benchmark::DoNotOptimize(vd.num_edges());
    return Seconds(start, Clock::now());
}

void Report(benchmark::State& state, double engine, double boost) {
    const double n = static_cast<double>(state.iterations());
    state.counters["engine_ms"] = 1000.0 * engine / n;
    state.counters["boost_ms"] = 1000.0 * boost / n;
    state.counters["ratio"] = engine / boost;
}

void RunEngine(benchmark::State& state, vrVoronoiEngine& e, bool prepare) {
    double engineTotal = 0.0, boostTotal = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        e.ComputeVD(true, 1.0, false, 0.0);
        if (prepare) {
            e.RootClearances();
            e.SplitPointEdges();
            e.InitializeEdgeData(false, true, false, 0.0);
        }
        const double engine = Seconds(start, Clock::now());
        const double boost = BoostSeconds(e);
        engineTotal += engine;
        boostTotal += boost;
        state.SetIterationTime(engine);
    }
    state.counters["segments"] = static_cast<double>(e.Segments().size());
    Report(state, engineTotal, boostTotal);
}

void BM_Segments(benchmark::State& state) {
    vrVoronoiEngine e;
    FeedStars(e, static_cast<int>(state.range(0)));
    RunEngine(state, e, state.range(1) != 0);
}
BENCHMARK(BM_Segments)
    ->ArgNames({"segments", "prepared"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- a page of text -------------------------------------------------------------------------

// The engine alone on the page's sites (arcs kept, chorded at the contours'
// tolerance), against Boost on the same integer sites.
void BM_TextPageEngine(benchmark::State& state) {
    auto page = TextPage();
    vdVoronoiDiagram d;
    d.ComputeVoronoiDiagramForContours(page.get(), true, true, false, nullptr);
    if (d.failed) state.SkipWithError("the page's diagram failed");
    // The engine keeps the page's input: compute again from it.
    d.released = true;  // the engine's data are the benchmark's from here on
    RunEngine(state, vrGetVoronoiEngine(), state.range(0) != 0);
    d.DestroyVoronoiDiagram();
    vrGetVoronoiEngine().Terminate();
}
BENCHMARK(BM_TextPageEngine)->ArgName("prepared")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole diagram of contours: nesting tree, feeding, engine, classification.
void BM_TextPageDiagram(benchmark::State& state) {
    auto page = TextPage();
    double engineTotal = 0.0, boostTotal = 0.0;
    for (auto _ : state) {
        vdVoronoiDiagram d;
        const auto start = Clock::now();
        d.ComputeVoronoiDiagramForContours(page.get(), true, true, false, nullptr);
        const double engine = Seconds(start, Clock::now());
        if (d.failed) state.SkipWithError("the page's diagram failed");
        boostTotal += BoostSeconds(vrGetVoronoiEngine());
        engineTotal += engine;
        state.SetIterationTime(engine);
        state.counters["segments"] = static_cast<double>(vrGetVoronoiEngine().Segments().size());
        d.DestroyVoronoiDiagram();
    }
    Report(state, engineTotal, boostTotal);
}
BENCHMARK(BM_TextPageDiagram)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
