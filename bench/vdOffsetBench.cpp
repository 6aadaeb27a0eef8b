// Offsetting against Clipper's ClipperOffset on the same polygons, in the same run.
//
// Each iteration offsets a drawing once with ours (Offset: clone, frame, nesting,
// Voronoi diagram, walk, rejoining, orientation) and once with Clipper (round
// joins at the same tolerance, ArcTolerance, on the same polygons; arcs go to
// Clipper as chords at half the working tolerance, ours see them as chords up to
// the working tolerance but make true arcs). The reported time is ours; the
// counters give both in milliseconds and their ratio, ours / Clipper, which should
// stay at or below 1, and on one thread also the ratio of the two runs' processor
// times (cpu_ratio), which a loaded machine disturbs less. Both run once untimed
// first. `segments` counts the polygon edges Clipper gets.
//
// Drawings: a page of text-like glyphs (rings of arcs, bars with round ends, an
// "L", a "C"; about 1,000 glyphs), and a drawing of 100,000 segments (ragged
// star-shaped outlines with holes, as traced artwork gives). Operations: one
// offset inwards, one outwards, and pocket passes inwards at a stepover until
// nothing is left. Each runs with one thread (threads:1) and with all the
// machine's threads (threads:0), since offsets split a drawing into clusters that
// are offset on a pool of threads.
//
// BM_TextPageParts takes one diagram of the whole text page apart: how many
// sites the arcs become (chords per arc at the working tolerance, as offsets at
// 0.3 make them) and how the time divides between building the diagram and
// walking it.
//
// Figures (ratio ours / Clipper, medians of three runs alternating with the
// previous build; 8 hardware threads shared with other work, load average 5 to
// 11 during the text page, 3 to 7 during the drawing; Release):
//                              before            after
//   text page inwards          6.36 / 1.93       1.11 / 0.37    (1 thread / all)
//   text page outwards         8.46 / 2.33       1.20 / 0.40
//   text page pocket passes    1.37 / 0.40       0.43 / 0.12
//   100k drawing inwards       2.10 / 0.65       0.44 / 0.13    (one run each)
//   100k drawing outwards      1.81 / 1.65       0.84 / 0.70
//   100k drawing pockets       0.13 / 0.047      0.049 / 0.017
//   text page diagram alone    761 ms            104 ms         (48,004 -> 36,004 sites)
// Where the time of a text page offset went before: about 90 % building the
// diagrams, nearly all of it Boost's exact arithmetic redoing circle events;
// after (inwards, one thread): Boost's builder about 70 % (its exact arithmetic
// for the events left about 17 %, our own circle events about 12 %), the nesting
// trees (clusters and orientation) about 17 %, the walk and joining about 10 %,
// feeding the chords about 8 %, converting the diagram about 4 %.
//
// A second round kept every result bit for bit (the digest counter, a hash of
// every span of the result, is unchanged on every line) and took the one-thread
// processor-time ratio (cpu_ratio; medians of three, alternating with the
// previous build pinned to one core, load average 16 to 26) of the text page
// from 1.29-1.39 to 0.95-1.01 inwards and from 1.54-1.66 to 1.21-1.23 outwards;
// all threads (same load, so only roughly) 0.54-0.56 to 0.39-0.52 and
// 0.67-0.69 to 0.51-0.53. What did it, in instructions of an outward offset
// (callgrind): Boost's exact circle events in 64-bit limbs instead of 32-bit
// chunks (vrWideInt.h: 210 M to 100 M of 1,750 M), the builder's beach line and
// circle events on pooled nodes (vrSweepBuilder.h: about 530,000 heap nodes a
// page fewer), one arc tangent per arc walk, a spare engine per thread,
// outward rings oriented per cluster on the workers (a serial nesting tree of
// the whole page less), and a sliver test that measures a ring's polygon only
// when its spans' true length leaves the answer open. Where it goes now (outward, one thread, of about
// 1,430 M): the sweep about 53 % (the beach line's searches about 15 %, the
// faster circle events about 17 %, Boost's exact ones about 7 %), polygon walks
// of arcs for areas, boxes, lengths and nesting samples about 14 % (a tangent per
// point), the walk and the offset pieces about 16 %, the nesting trees about
// 6 %, converting the diagram about 5 %, cleaning the input about 3 %.
//
// A third round (digests unchanged on every line) took the serial nesting tree
// of inward offsets apart: the page splits into sets of meeting boxes, each
// set's tree runs on the offset threads and orients its contours, and the
// clusters' diagrams no longer nest them again (samples once instead of twice).
// Under a load that moved Clipper's own time by 30 % between runs the figures
// stayed within their noise: one thread inwards 0.90-1.00 before, 0.94-1.00
// after; outwards 0.90-1.24 and 1.14-1.24 (target 1.0 still missed on most
// runs); all threads inwards 0.27-0.40 and 0.19-0.46, outwards 0.32-0.41 and
// 0.29-0.42. The sweep and Clipper's share dominate a profile (inwards, one
// thread: the Voronoi library about 60 % of ours, geometry 15 %, allocation 10 %).
//
// A fourth round made the sweep cheaper, every digest unchanged: beach-line
// nodes go where the sweep puts them without the map re-checking its hint
// (two distance comparisons per node), the fast circle events take the
// tracked-error operators inline (in long double each was a call), exact
// 128-bit products that fit 64 bits convert without a library call, and the
// exact events' wide products and extended exponents lost their zero fills and
// frexp/ldexp calls. Outwards, one thread, cpu_ratio (two sets of six runs
// alternating with the previous build, load average 20 to 30): 1.11-1.44
// (median 1.32) and 1.20-1.26 (1.24) before, 0.95-1.15 (1.10) and 0.95-1.04
// (1.02) after. Instructions of one outward offset (callgrind): ours 640 M to
// 582 M (Clipper 317 M), the sweep 374 M to 318 M. Where ours go now: the
// sweep 55 % (circle events 28 %: our fast ones 9 %, Boost's floating-point and
// exact ones 11 %; beach-line searches 5 %), converting the diagram 8 %,
// cleaning the input 4 %, the rest of the engine 3 %, geometry 32 % (the walk
// and offset pieces 16 %).
//
// A fifth round, in the offset pipeline (digests unchanged on every line, to the
// last digit; measured before the sweep's fourth round was merged) moved what ran
// serially around the clusters onto the offset threads, which are now the row
// loop's kept workers rather than threads started per offset: the copy of the
// group (with its exact closing and chord tolerance), the boxes that split it and
// each cluster's finishing (its input freed, its rings turned and flattened). At
// threads:0 the serial part is now the split (1-4 ms) and the join (0.3 ms);
// before, the copy and split took 3-7 ms, freeing 2.5-5.6 ms and flattening 1-2 ms
// on the calling thread. Arc walks keep the last walk's parameters per thread (no
// tangents when the next arc has the same bulge and chord count), SimplifySpans
// tells a negligible arc by its chord, the sliver test keeps a ring whose area
// bounded from below by its spans' closed form already passes without walking
// it, and single outward rings are oriented without a tree: an outward offset
// 640 M to 608 M instructions. Pinned to 8 of 15 cores (load average 12 to 23),
// alternating with the previous build over two sessions: all threads inwards
// 0.42-0.56 to 0.31-0.43, outwards 0.48-0.74 to 0.34-0.48, pocket passes
// 0.18-0.29 to 0.11-0.19; one thread (cpu_ratio, 3 cores) outwards 1.06-1.39 to
// 0.97-1.26, inwards 0.82-0.96 and 0.82-1.02 (within the noise). Where an
// outward offset goes now (one thread, 608 M): the diagram 83 % (the sweep 68 %,
// conversion 6 %, edge data 4 %, cleaning 3 %), the walk and its pieces 12 %,
// nesting trees 4 %; polygon walks of arcs (boxes, areas, samples, feeding) are
// about 8 % within these. Both rounds together (same runs, against the build
// before both, load average 9 to 15): an outward offset 640 M to 551 M
// instructions (Clipper 314 M); one thread outwards 1.08-1.29 to 0.83-0.94,
// inwards 0.81-0.99 to 0.66-0.70; all threads inwards 0.41-0.48 to 0.30-0.41,
// outwards 0.43-0.57 to 0.33-0.42, pocket passes 0.14-0.19 to 0.12-0.13. The
// all-threads target of 0.33 is reached on the quietest runs only: the workers'
// processor time adds up to one thread's (no contention), so the parallel part
// is bound by the processors the other work on the machine leaves it.
//
// A sixth round, in the engine (digests unchanged on every line; measured
// before the fifth was merged), trimmed its own passes: the diagram conversion
// reads one record per cell, and the segment cleaner reserves its tables and
// keeps its counts. Instructions of one outward
// offset: ours 582.6 M to 580.3 M (cleaning 21.0 M to 18.7 M; conversion 34.9 M
// unchanged; a single walk around each node for the edges' neighbours cost more
// and was dropped). cpu_ratio against the previous engine in the same binary,
// two sets of five or six runs alternating (load average 5 to 20): 0.96-1.22
// (medians 1.05, 1.11) before, 0.97-1.14 (1.08, 1.09) after: within the noise.
// With the fifth round merged (five runs alternating, load average 8 to 11):
// 0.80-1.02 (median 0.99) with the previous engine, 0.82-1.00 (0.89) with this
// one; an outward offset 546 M instructions (Clipper 317 M). Where ours go now:
// the diagram 72 %, of it the sweep 58 % (circle events about 30 %, within them
// Boost's floating-point and exact ones 12 %, the exact ones alone 10 %, about
// 19,000 instructions each; beach-line insertion 6 %), the conversion 6 %,
// Boost's own finishing pass of its diagram 2 %, cleaning 3 %, the rest of the
// engine 3 %; geometry 28 %.
//
// A seventh round took back what the search for crossing contours had cost
// every offset (digests unchanged on every line): it ran over the whole page on
// the calling thread before the clusters were shared out. Now the contours
// split into sets of meeting boxes on the offset threads, and coarse polygons
// (arcs at equal angles within 50 times the nesting tolerance) clear a set
// without the search where no two contours come near and a contour comes near
// itself only over a stretch turning too little to meet itself; the text page
// never reaches the search. Medians of three repetitions, the build before the
// search, today's build (before the search also judged vertices and contours
// crossing themselves) and this one with that merged, run in turn, five rounds
// over two runs, load average 3 to 57 (other builds on the machine): one thread
// inwards 0.76-0.91 before the search, 0.92-1.19 with it, 0.79-0.97 now;
// outwards 0.96-1.23, 1.15-1.31 and 1.05-1.13 (1.0 missed by the build before
// the search too); all threads inwards 0.14-0.33, 0.31-0.43 and 0.15-0.25;
// outwards 0.15-0.30, 0.33-0.54 and 0.17-0.23; pocket passes 0.045-0.075,
// 0.080-0.125 and 0.052-0.079.
#include <benchmark/benchmark.h>

#include <polyclipping/clipper.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "tpBenchShapes.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourTree.h"
#include "vdOffset.h"
#include "vdOffsetCreator.h"
#include "vdVoronoiDiagram.h"
#include "vrVoronoiEngine.h"

namespace {

using tp::bench::Clock;
using tp::bench::RingOf;
using tp::bench::Seconds;
using tp::bench::StarPoints;
using tp::bench::TextPage;

// The drawings are made at 0.001 mm (kDrawingTol); offsets then work at 0.05 mm.
constexpr double kOffsetTol = 0.05;
// Clipper's integer grid: 0.1 micrometre.
constexpr double kClipperScale = 1e4;

// Star-shaped outlines on a 10 mm grid, each with a star-shaped hole: about
// `segments` segments, none crossing.
std::unique_ptr<vdContourGroup> Drawing(int segments) {
    std::mt19937 rng(12345);
    const int outer = 30, inner = 10;
    const int stars = std::max(1, segments / (outer + inner));
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(stars))));
    auto g = std::make_unique<vdContourGroup>(true);
    auto star = [&](double cx, double cy, int n, double r0, double r1, bool clockwise) {
        return RingOf(StarPoints(rng, cx, cy, n, r0, r1, clockwise));
    };
    for (int s = 0; s < stars; ++s) {
        const double cx = 10.0 * (s % side), cy = 10.0 * (s / side);
        g->AddTail(star(cx, cy, outer, 3.0, 4.6, false));
        g->AddTail(star(cx, cy, inner, 0.6, 1.4, true));
    }
    return g;
}

// The same polygons for Clipper: arcs as the chords our diagram makes of them (at
// half the offsets' tolerance).
ClipperLib::Paths ToClipper(const vdContourGroup& g) {
    ClipperLib::Paths out;
    std::vector<gePoint2> pts;
    for (auto pos = g.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        pts.clear();
        const int n = c->Polygonize(pts, 0.5 * kOffsetTol);
        ClipperLib::Path path;
        for (int i = 0; i < n; ++i) {
            path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(pts[i].x * kClipperScale)),
                              static_cast<ClipperLib::cInt>(std::llround(pts[i].y * kClipperScale)));
        }
        out.push_back(std::move(path));
    }
    return out;
}

int SegmentCount(const vdContourGroup& g) {
    std::vector<gePoint2> pts;
    int n = 0;
    for (auto pos = g.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        pts.clear();
        n += c->Polygonize(pts, 0.5 * kOffsetTol) - 1;
    }
    return n;
}

// A hash of every bit of an offset's result (span kinds, end points, bulges, in
// order), so that a change meant to be only faster shows when it changes any
// result; reported modulo a prime below 2^31 so that the counter holds it exactly.
double Digest(const vdContourGroup& g) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    for (auto pos = g.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        const int spans = c->Count();
        mix(&spans, sizeof spans);
        for (auto sp = c->GetHeadPosition(); sp;) {
            const vdSpan* s = c->GetNext(sp);
            const int type = s->Type();
            const double bulge = s->IsArcType() ? static_cast<const vdArcSpan*>(s)->Bulge() : 0.0;
            const gePoint3 a = s->StartPoint3D(), b = s->EndPoint3D();
            const double v[7] = {a.x, a.y, a.z, b.x, b.y, b.z, bulge};
            mix(&type, sizeof type);
            mix(v, sizeof v);
        }
    }
    return static_cast<double>(h % 2147483647ull);
}

enum Operation { kInwards = 0, kOutwards = 1, kPocket = 2 };

struct Job {
    double distance;  // signed, model units
    double stepover;  // pockets only
};

// Clipper: one offset, or the pocket passes, each from the original polygons.
std::size_t ClipperRun(const ClipperLib::Paths& paths, Operation op, const Job& job) {
    ClipperLib::ClipperOffset co;
    co.ArcTolerance = kOffsetTol * kClipperScale;
    co.AddPaths(paths, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    std::size_t rings = 0;
    ClipperLib::Paths solution;
    if (op != kPocket) {
        co.Execute(solution, job.distance * kClipperScale);
        return solution.size();
    }
    for (int pass = 0;; ++pass) {
        solution.clear();
        co.Execute(solution, (job.distance - pass * job.stepover) * kClipperScale);
        if (solution.empty()) break;
        rings += solution.size();
    }
    return rings;
}

// The calling thread's processor time in seconds: under a loaded machine it
// changes far less than the wall clock, so the one-thread lines also report the
// ratio of processor times.
double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

void RunOffset(benchmark::State& state, const vdContourGroup& drawing, Operation op, const Job& job) {
    const ClipperLib::Paths paths = ToClipper(drawing);
    SetOffsetThreadCount(static_cast<int>(state.range(1)));
    auto ours = [&] {
        return op == kPocket ? Offset(drawing, job.distance, job.stepover, 0, true)
                             : Offset(drawing, job.distance, 0.0, 1, true);
    };
    // One untimed run of each first: the first run of either pays for memory
    // the allocator has not yet got from the system.
    ours();
    ClipperRun(paths, op, job);
    double oursTotal = 0.0, clipperTotal = 0.0, oursCpu = 0.0, clipperCpu = 0.0;
    std::size_t ourRings = 0, theirs = 0;
    double digest = 0.0;
    for (auto _ : state) {
        auto start = Clock::now();
        double cpu = ThreadSeconds();
        std::unique_ptr<vdContourGroup> out = ours();
        const double t = Seconds(start, Clock::now());
        oursCpu += ThreadSeconds() - cpu;
        if (!out) {
            state.SkipWithError("the offset failed");
            return;
        }
        ourRings = static_cast<std::size_t>(out->Count());
        digest = Digest(*out);
        start = Clock::now();
        cpu = ThreadSeconds();
        theirs = ClipperRun(paths, op, job);
        clipperTotal += Seconds(start, Clock::now());
        clipperCpu += ThreadSeconds() - cpu;
        oursTotal += t;
        state.SetIterationTime(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["segments"] = SegmentCount(drawing);
    state.counters["ours_ms"] = 1000.0 * oursTotal / n;
    state.counters["clipper_ms"] = 1000.0 * clipperTotal / n;
    state.counters["ratio"] = oursTotal / clipperTotal;
    if (OffsetThreadCount() == 1) state.counters["cpu_ratio"] = oursCpu / clipperCpu;
    state.counters["rings"] = static_cast<double>(ourRings);
    state.counters["digest"] = digest;
    state.counters["clipper_rings"] = static_cast<double>(theirs);
    state.counters["threads"] = OffsetThreadCount();
    state.counters["clusters"] = CountOffsetClusters(drawing, job.distance, op == kPocket ? job.stepover : 0.0, false);
    SetOffsetThreadCount(0);
}

void BM_TextPage(benchmark::State& state) {
    static const std::unique_ptr<vdContourGroup> page = TextPage();
    const auto op = static_cast<Operation>(state.range(0));
    const Job jobs[] = {{-0.3, 0.0}, {0.5, 0.0}, {-0.15, 0.15}};
    RunOffset(state, *page, op, jobs[op]);
}
BENCHMARK(BM_TextPage)
    ->ArgNames({"op", "threads"})
    ->ArgsProduct({{kInwards, kOutwards, kPocket}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Drawing100k(benchmark::State& state) {
    static const std::unique_ptr<vdContourGroup> drawing = Drawing(100000);
    const auto op = static_cast<Operation>(state.range(0));
    const Job jobs[] = {{-0.5, 0.0}, {1.0, 0.0}, {-0.3, 0.3}};
    RunOffset(state, *drawing, op, jobs[op]);
}
BENCHMARK(BM_Drawing100k)
    ->ArgNames({"op", "threads"})
    ->ArgsProduct({{kInwards, kOutwards, kPocket}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_TextPageParts(benchmark::State& state) {
    static const std::unique_ptr<vdContourGroup> page = TextPage();
    double build = 0.0, walk = 0.0, nest = 0.0;
    for (auto _ : state) {
        std::unique_ptr<vdContourGroup> clone = page->Clone();
        // As an offset at 0.3 feeds it: arcs as chords at the working tolerance.
        clone->SetTolerance(kOffsetTol);
        {
            // The nesting tree the diagram orients its input with, alone.
            const auto start = Clock::now();
            vdContourTree tree(clone.get(), false, true, true, vdVoronoiDiagram::NestingTolerance(true), nullptr);
            nest += Seconds(start, Clock::now());
        }
        vdVoronoiDiagram diagram;
        diagram.UseOwnEngine(nullptr, false);
        auto start = Clock::now();
        diagram.ComputeVoronoiDiagramForContours(clone.get(), true, true, false, nullptr);
        const double b = Seconds(start, Clock::now());
        if (diagram.failed) {
            state.SkipWithError("the diagram failed");
            return;
        }
        start = Clock::now();
        vdOffsetCreator creator(true, kOffsetTol);
        std::unique_ptr<vdContourGroup> out = creator.CreateToolOffsets(0.3, false, diagram, nullptr);
        const double w = Seconds(start, Clock::now());
        build += b;
        walk += w;
        state.SetIterationTime(b + w);
        const vrVoronoiEngine& e = diagram.Engine();
        int chords = 0;
        for (const vrSegment& sg : e.Segments()) chords += sg.arc >= 0 && !sg.dropped ? 1 : 0;
        state.counters["arcs"] = static_cast<double>(e.Arcs().size());
        state.counters["chords_per_arc"] = e.Arcs().empty() ? 0.0 : static_cast<double>(chords) / e.Arcs().size();
        state.counters["sites"] = static_cast<double>(e.Points().size() + e.Segments().size());
        state.counters["edges"] = static_cast<double>(e.Edges().size());
        diagram.DestroyVoronoiDiagram();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["build_ms"] = 1000.0 * build / n;
    state.counters["walk_ms"] = 1000.0 * walk / n;
    state.counters["nest_ms"] = 1000.0 * nest / n;
}
BENCHMARK(BM_TextPageParts)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
