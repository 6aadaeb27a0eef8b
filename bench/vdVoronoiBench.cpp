// The Voronoi engine against Boost.Polygon's own construction on the same input.
//
// Each iteration builds the diagram twice: once with Boost.Polygon alone (a fresh
// builder and diagram fed the engine's integer points and segments, as a program
// using Boost directly would), once through the engine (scaling, arc chords, the
// crossing check, Boost's construction, the node and edge tables with
// clearances, and the output check). The reported time is the engine's; the
// counters give both in milliseconds and their ratio, which should stay at or
// below 1.5. The "prepared" variants add what every caller does next (square
// roots, the split of point edges and the edge list of one side), and the text
// page runs the whole diagram of contours (nesting tree, feeding, engine,
// classification).
#include <benchmark/benchmark.h>

#include <boost/polygon/voronoi.hpp>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdVoronoiDiagram.h"
#include "vrVoronoiEngine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Star-shaped polygons on a grid, one per cell: about `segments` segments that
// never cross, with the ragged detail of scanned or traced artwork.
void FeedStars(vrVoronoiEngine& e, int segments) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int perStar = 40;
    const int stars = std::max(1, segments / perStar);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(stars))));
    e.Reset();
    for (int s = 0; s < stars; ++s) {
        const double cx = 10.0 * (s % side), cy = 10.0 * (s / side);
        std::vector<int> idx;
        for (int k = 0; k < perStar; ++k) {
            const double a = 2.0 * std::numbers::pi * (k + 0.9 * unit(rng)) / perStar;
            const double r = 2.0 + 2.5 * unit(rng);
            idx.push_back(e.AddPoint(cx + r * std::cos(a), cy + r * std::sin(a)));
        }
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

// Glyph-like outlines of about 5 mm: rings of arcs (an "O"), bars with round ends
// (an "I"), a "C" of two arcs and two lines, and an "L" of lines; 40 to a line,
// 25 lines. Holes run clockwise, outlines anticlockwise.
std::unique_ptr<vdContourGroup> TextPage() {
    auto page = std::make_unique<vdContourGroup>(true);
    const double b90 = std::tan(std::numbers::pi / 8.0);
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 40; ++col) {
            const double x = 6.0 * col, y = 8.0 * row;
            switch ((row * 7 + col) % 4) {
            case 0: {  // O
                for (const double r : {2.5, 1.6}) {
                    auto c = std::make_unique<vdContour>(0.001);
                    const double cx = x + 2.5, cy = y + 3.0;
                    const gePoint2 q[5] = {{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}, {cx + r, cy}};
                    for (int i = 0; i < 4; ++i) c->AppendArc(q[i], q[i + 1], b90);
                    if (r < 2.0) c->Reverse();
                    page->AddTail(std::move(c));
                }
                break;
            }
            case 1: {  // I with round ends
                auto c = std::make_unique<vdContour>(0.001);
                c->AppendPoint(gePoint2{x + 2.0, y + 0.5});
                c->ArcTo(gePoint2{x + 3.0, y + 0.5}, 1.0);
                c->LineTo(gePoint2{x + 3.0, y + 5.5});
                c->ArcTo(gePoint2{x + 2.0, y + 5.5}, 1.0);
                c->LineTo(gePoint2{x + 2.0, y + 0.5});
                page->AddTail(std::move(c));
                break;
            }
            case 2: {  // C: outer arc anticlockwise 270 degrees, inner back
                auto c = std::make_unique<vdContour>(0.001);
                const double cx = x + 2.5, cy = y + 3.0;
                const double ro = 2.5, ri = 1.6;
                c->AppendPoint(gePoint2{cx + ro * std::cos(0.785), cy + ro * std::sin(0.785)});
                c->ArcTo(gePoint2{cx - ro, cy}, gePoint2{cx, cy}, true);
                c->ArcTo(gePoint2{cx + ro * std::cos(-0.785), cy + ro * std::sin(-0.785)}, gePoint2{cx, cy}, true);
                c->LineTo(gePoint2{cx + ri * std::cos(-0.785), cy + ri * std::sin(-0.785)});
                c->ArcTo(gePoint2{cx - ri, cy}, gePoint2{cx, cy}, false);
                c->ArcTo(gePoint2{cx + ri * std::cos(0.785), cy + ri * std::sin(0.785)}, gePoint2{cx, cy}, false);
                c->LineTo(gePoint2{cx + ro * std::cos(0.785), cy + ro * std::sin(0.785)});
                page->AddTail(std::move(c));
                break;
            }
            default: {  // L
                auto c = std::make_unique<vdContour>(0.001);
                c->AppendPoint(gePoint2{x + 0.5, y + 0.5});
                c->LineTo(gePoint2{x + 4.5, y + 0.5});
                c->LineTo(gePoint2{x + 4.5, y + 1.4});
                c->LineTo(gePoint2{x + 1.4, y + 1.4});
                c->LineTo(gePoint2{x + 1.4, y + 5.5});
                c->LineTo(gePoint2{x + 0.5, y + 5.5});
                c->LineTo(gePoint2{x + 0.5, y + 0.5});
                page->AddTail(std::move(c));
                break;
            }
            }
        }
    }
    return page;
}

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
