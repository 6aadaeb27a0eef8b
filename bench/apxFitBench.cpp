// Arc fitting against GEOS's Douglas-Peucker simplification on the same polylines.
//
// Each iteration fits a drawing three times with ours (CreateArcFittedCopy,
// transitions off) and simplifies the same polylines five times with GEOSSimplify_r
// at the same tolerance; each side counts its median. Both are timed in CPU time, so
// that other work on a shared machine does not tilt the ratio: ours in the CPU time of
// the whole process (per contour the fit runs on worker threads), GEOS's in that of
// its thread; ours also by the clock. One untimed fit first lets the allocator take
// its memory from the system. The reported time is ours in CPU time; the counters give
// both in milliseconds, time_ratio (our CPU / GEOS), clock_ratio (our clock / GEOS)
// and span_ratio (our spans / GEOS's segments); digest is a hash of our result. GEOS gives
// chords only and keeps no tangent continuity, so it is the floor for time; fewer
// spans than it is what arcs and Béziers are for.
//
// Inputs, about 100,000 points each:
//   traced  the text page of tpBenchShapes.h rasterised so that its pixel-edge
//           outlines hold about 100,000 corners, traced into staircase polylines
//           and fitted at +-1 pixel;
//   dense   the same page as line-only polylines of evenly spaced points, fitted at
//           +-0.01 mm;
//   ellipse one 100,000-point ellipse of 200 x 100 mm, fitted at +-0.01 mm.
// Each in group mode (one run of all contours) and per contour, with kind 0 (lines
// and arcs) and kind 1 (Béziers).
//
// Figures for arcs (kind 0), instructions per fit under callgrind at one thread,
// ours / GEOS per simplification: traced 40.6 -> 37.5 (group) and 43.3 -> 37.6 (per
// contour), dense 25.4 -> 24.8 and 27.9 -> 25.8, ellipse 13.9 -> 11.6 (both modes)
// after failing candidates try the last failing edge and site first, biarcs walk
// their sites further before the site index, a radix sort of the overlap grid's
// references and a cheaper pair filter there. In time (loaded machine) the same
// lines read 44-69x, 35-41x and 18-24x GEOS.
//
// BM_JointFit fits the dense page in joint mode (closed contours through Voronoi
// diagrams) beside the plain fit and GEOS in the same run: joint_ratio is joint
// (clock) / plain time, cpu_ratio the same in CPU time, diagram_share the part of
// the joint CPU time spent computing the curve and band diagrams (and each
// diagram's share and segments fed, summed over clusters or contours).
//
// Béziers, issue 101's round (loaded machine; callgrind, one thread, the fit's own
// instructions): traced -10 %, dense -10 %, ellipse -30 %; timed, ellipse 48-50x ->
// 34-35x GEOS, traced and dense 80-100x -> about 5-10 % lower (within the noise of
// the load). Left: the per-point split-node check and the flattening for the
// crossing checks on the short fits of the pages; the leaf site checks on the
// ellipse.
#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "apxJointRoute.h"
#include "apxPool.h"
#include "tpBenchShapes.h"
#include "vdArcFittedCopy.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace {

using Polyline = std::vector<gePoint2>;  // closed ones repeat their first point at the end

constexpr int kTargetPoints = 100000;

constexpr int kOurRuns = 3, kGeosRuns = 5;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A digest of a fit's output (its contours polygonised at a fixed chord tolerance,
// every coordinate's bits folded in), so that a change meant to make the fit faster
// can show it left the result bit for bit as it was. 32 bits, exact in a counter.
double Digest(const vdContourGroup& group) {
    std::uint64_t h = 1469598103934665603ull;
    std::vector<gePoint2> pts;
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) {
        pts.clear();
        vdContourGroup::GetNext(pos)->Polygonize(pts, 1e-3);
        for (const gePoint2& p : pts)
            for (double v : {p.x, p.y}) {
                std::uint64_t bits;
                std::memcpy(&bits, &v, sizeof bits);
                h = (h ^ bits) * 1099511628211ull;
            }
    }
    return static_cast<double>(static_cast<std::uint32_t>(h ^ (h >> 32)));
}

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// ---- inputs -------------------------------------------------------------------------------------------------

// Every contour of the page as a fine polygon (arcs within 1e-5 mm).
std::vector<Polyline> PagePolygons() {
    const auto page = tp::bench::TextPage();
    std::vector<Polyline> out;
    for (vdContourGroup::Position pos = page->GetHeadPosition(); pos;) {
        Polyline p;
        vdContourGroup::GetNext(pos)->Polygonize(p, 1e-5);
        out.push_back(std::move(p));
    }
    return out;
}

double Length(const Polyline& p) {
    double l = 0;
    for (std::size_t i = 1; i < p.size(); ++i) l += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
    return l;
}

// The page with points every `spacing` along each outline, about kTargetPoints in all.
std::vector<Polyline> DensePage() {
    const std::vector<Polyline> fine = PagePolygons();
    double total = 0;
    for (const Polyline& p : fine) total += Length(p);
    const double spacing = total / kTargetPoints;
    std::vector<Polyline> out;
    for (const Polyline& p : fine) {
        Polyline q{p.front()};
        double carried = 0;  // distance walked since the last point kept
        for (std::size_t i = 1; i < p.size(); ++i) {
            const double l = std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
            double at = spacing - carried;
            for (; at < l; at += spacing) {
                const double f = at / l;
                q.push_back({p[i - 1].x + f * (p[i].x - p[i - 1].x), p[i - 1].y + f * (p[i].y - p[i - 1].y)});
            }
            carried = l - (at - spacing);
        }
        q.back() = p.back();  // closes exactly
        if (q.size() > 3) out.push_back(std::move(q));
    }
    return out;
}

// A filled-pixel image of the page: even-odd fill of the fine polygons by rows.
struct Raster {
    int width = 0, height = 0;
    double pixel = 1, x0 = 0, y0 = 0;
    std::vector<unsigned char> on;
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && on[y * width + x]; }
};

Raster Rasterise(const std::vector<Polyline>& polys, double pixel) {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const Polyline& p : polys)
        for (const gePoint2& q : p) {
            minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
        }
    Raster r;
    r.pixel = pixel;
    r.x0 = minX - 2 * pixel;
    r.y0 = minY - 2 * pixel;
    r.width = static_cast<int>((maxX - r.x0) / pixel) + 3;
    r.height = static_cast<int>((maxY - r.y0) / pixel) + 3;
    r.on.assign(static_cast<std::size_t>(r.width) * r.height, 0);
    std::vector<std::vector<double>> rows(r.height);
    for (const Polyline& p : polys)
        for (std::size_t i = 1; i < p.size(); ++i) {
            const gePoint2 a = p[i - 1], b = p[i];
            const double ya = (a.y - r.y0) / pixel - 0.5, yb = (b.y - r.y0) / pixel - 0.5;
            const int lo = static_cast<int>(std::ceil(std::min(ya, yb))), hi = static_cast<int>(std::ceil(std::max(ya, yb)));
            for (int row = lo; row < hi; ++row) {  // half-open: a shared vertex counts once
                const double f = (row - ya) / (yb - ya);
                rows[row].push_back((a.x - r.x0) / pixel - 0.5 + f * (b.x - a.x) / pixel);
            }
        }
    for (int row = 0; row < r.height; ++row) {
        std::vector<double>& xs = rows[row];
        std::sort(xs.begin(), xs.end());
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
            for (int x = static_cast<int>(std::ceil(xs[k])); x < xs[k + 1]; ++x) r.on[row * r.width + x] = 1;
    }
    return r;
}

// Follows the pixel edges between filled and empty pixels into closed staircase
// polylines of their corners, filled pixels on the left. Where two filled pixels
// meet only at a corner the walk turns left, so such pixels stay apart.
std::vector<Polyline> Trace(const Raster& r) {
    // A directed unit edge from lattice point (x, y) in direction d (0 +x, 1 +y, 2 -x, 3 -y).
    const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
    const auto key = [&](int x, int y, int d) { return (static_cast<long>(y) * (r.width + 1) + x) * 4 + d; };
    // Edge (x,y,d) is a boundary edge when the pixel on its left is on and the one on its right off.
    const auto leftPixel = [&](int x, int y, int d) -> std::pair<int, int> {
        switch (d) {
        case 0: return {x, y};
        case 1: return {x - 1, y};
        case 2: return {x - 1, y - 1};
        default: return {x, y - 1};
        }
    };
    const auto rightPixel = [&](int x, int y, int d) -> std::pair<int, int> {
        switch (d) {
        case 0: return {x, y - 1};
        case 1: return {x, y};
        case 2: return {x - 1, y};
        default: return {x - 1, y - 1};
        }
    };
    const auto boundary = [&](int x, int y, int d) {
        const auto [lx, ly] = leftPixel(x, y, d);
        const auto [rx, ry] = rightPixel(x, y, d);
        return r.At(lx, ly) && !r.At(rx, ry);
    };
    std::vector<unsigned char> used(static_cast<std::size_t>(r.width + 1) * (r.height + 1) * 4, 0);
    std::vector<Polyline> out;
    for (int y = 0; y <= r.height; ++y)
        for (int x = 0; x <= r.width; ++x)
            for (int d0 = 0; d0 < 4; ++d0) {
                if (used[key(x, y, d0)] || !boundary(x, y, d0)) continue;
                Polyline loop;
                int cx = x, cy = y, d = d0;
                do {
                    used[key(cx, cy, d)] = 1;
                    cx += dx[d], cy += dy[d];
                    // Left turn first, then straight on, then right.
                    int next = -1;
                    for (int turn : {1, 0, 3})
                        if (boundary(cx, cy, (d + turn) % 4)) {
                            next = (d + turn) % 4;
                            break;
                        }
                    if (next != d) loop.push_back({r.x0 + cx * r.pixel, r.y0 + cy * r.pixel});
                    d = next;
                } while (d >= 0 && !(cx == x && cy == y && d == d0));
                if (loop.size() > 3) {
                    loop.push_back(loop.front());
                    out.push_back(std::move(loop));
                }
            }
    return out;
}

std::size_t CountPoints(const std::vector<Polyline>& polys) {
    std::size_t n = 0;
    for (const Polyline& p : polys) n += p.size();
    return n;
}

// The traced page and its pixel size: the pixel is chosen so that the corners come
// to about kTargetPoints.
std::pair<std::vector<Polyline>, double> TracedPage() {
    const std::vector<Polyline> fine = PagePolygons();
    double pixel = 0.3;
    for (int step = 0; step < 3; ++step) {
        std::vector<Polyline> traced = Trace(Rasterise(fine, pixel));
        const double n = static_cast<double>(CountPoints(traced));
        if (step == 2 || std::fabs(n - kTargetPoints) < 0.05 * kTargetPoints) return {std::move(traced), pixel};
        pixel *= n / kTargetPoints;  // corners go as 1 / pixel
    }
    return {};
}

std::vector<Polyline> Ellipse() {
    Polyline p;
    for (int i = 0; i < kTargetPoints; ++i) {
        const double u = 2 * std::numbers::pi * i / kTargetPoints;
        p.push_back({100 * std::cos(u), 50 * std::sin(u)});
    }
    p.push_back(p.front());
    return {p};
}

struct Input {
    std::vector<Polyline> polylines;
    double tolerance = 0;
};

const Input& GetInput(int which) {
    static std::map<int, Input> cache;
    auto it = cache.find(which);
    if (it != cache.end()) return it->second;
    Input in;
    if (which == 0) {
        auto [traced, pixel] = TracedPage();
        in = {std::move(traced), pixel};
    } else if (which == 1) {
        in = {DensePage(), 0.01};
    } else {
        in = {Ellipse(), 0.01};
    }
    return cache.emplace(which, std::move(in)).first->second;
}

std::unique_ptr<vdContourGroup> GroupOf(const std::vector<Polyline>& polys) {
    auto g = std::make_unique<vdContourGroup>(true);
    for (const Polyline& p : polys) {
        auto c = std::make_unique<vdContour>(tp::bench::kDrawingTol);
        c->AppendPoint(p.front());
        for (std::size_t i = 1; i < p.size(); ++i) c->LineTo(p[i]);
        g->AddTail(std::move(c));
    }
    return g;
}

// ---- GEOS ---------------------------------------------------------------------------------------------------

struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> lines;

    explicit Geos(const std::vector<Polyline>& polys) {
        for (const Polyline& p : polys) {
            GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(p.size()), 2);
            for (std::size_t i = 0; i < p.size(); ++i) GEOSCoordSeq_setXY_r(h, s, static_cast<unsigned>(i), p[i].x, p[i].y);
            lines.push_back(GEOSGeom_createLineString_r(h, s));
        }
    }
    ~Geos() {
        for (GEOSGeometry* g : lines) GEOSGeom_destroy_r(h, g);
        GEOS_finish_r(h);
    }
    Geos(const Geos&) = delete;
    Geos& operator=(const Geos&) = delete;

    // Simplifies every line; returns the segments of the results.
    long Simplify(double tolerance) {
        long segments = 0;
        for (GEOSGeometry* g : lines) {
            GEOSGeometry* s = GEOSSimplify_r(h, g, tolerance);
            if (!s) continue;
            segments += std::max(0, GEOSGetNumCoordinates_r(h, s) - 1);
            GEOSGeom_destroy_r(h, s);
        }
        return segments;
    }
};

// ---- the benchmark ----------------------------------------------------------------------------------------

// args: input (0 traced, 1 dense, 2 ellipse), per contour (0/1), kind (0 arcs, 1 Béziers).
void BM_Fit(benchmark::State& state) {
    const Input& in = GetInput(static_cast<int>(state.range(0)));
    const bool perContour = state.range(1) != 0;
    const int kind = static_cast<int>(state.range(2));
    auto group = GroupOf(in.polylines);
    Geos geos(in.polylines);
    double ours = 0, oursClock = 0, theirs = 0;
    long spans = 0, segments = 0;
    double digest = 0;
    CreateArcFittedCopy(*group, kind, in.tolerance, in.tolerance, false, false, true, perContour, 0, 0);
    for (auto _ : state) {
        // Medians of a few runs each, so that a burst of other work on a shared
        // machine (or the allocator handing memory back between runs) moves neither.
        std::vector<double> ourRuns, ourClock, geosRuns;
        std::unique_ptr<vdContourGroup> fit;
        for (int run = 0; run < kOurRuns; ++run) {
            fit.reset();
            const auto w0 = tp::bench::Clock::now();
            const double t0 = ProcessSeconds();
            fit = CreateArcFittedCopy(*group, kind, in.tolerance, in.tolerance, false, false, true, perContour, 0, 0);
            ourRuns.push_back(ProcessSeconds() - t0);
            ourClock.push_back(tp::bench::Seconds(w0, tp::bench::Clock::now()));
        }
        for (int run = 0; run < kGeosRuns; ++run) {
            const double t0 = ThreadSeconds();
            segments = geos.Simplify(in.tolerance);
            geosRuns.push_back(ThreadSeconds() - t0);
        }
        state.SetIterationTime(Median(ourRuns));
        ours += Median(ourRuns);
        oursClock += Median(ourClock);
        theirs += Median(geosRuns);
        spans = 0;
        for (vdContourGroup::Position pos = fit->GetHeadPosition(); pos;) spans += vdContourGroup::GetNext(pos)->Count();
        digest = Digest(*fit);
        benchmark::DoNotOptimize(fit);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["points"] = static_cast<double>(CountPoints(in.polylines));
    state.counters["ours_ms"] = 1e3 * ours / n;
    state.counters["geos_ms"] = 1e3 * theirs / n;
    state.counters["ours_clock_ms"] = 1e3 * oursClock / n;
    state.counters["time_ratio"] = ours / theirs;
    state.counters["clock_ratio"] = oursClock / theirs;
    state.counters["spans"] = static_cast<double>(spans);
    state.counters["geos_segments"] = static_cast<double>(segments);
    state.counters["span_ratio"] = static_cast<double>(spans) / static_cast<double>(segments);
    state.counters["digest"] = digest;
}

BENCHMARK(BM_Fit)
    ->ArgNames({"input", "per_contour", "kind"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// BM_Fit at a set number of worker threads (the last arg; 0 = one per hardware
// thread): group mode takes each step of its curves over them, per contour its contours.
void BM_FitThreads(benchmark::State& state) {
    apx::SetJointThreadCount(static_cast<int>(state.range(3)));
    BM_Fit(state);
    apx::SetJointThreadCount(0);
}

BENCHMARK(BM_FitThreads)
    ->ArgNames({"input", "per_contour", "kind", "threads"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}, {1, 2, 8}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// args: per contour (0/1), threads (0 = one per hardware thread); the dense page,
// kind 0. The joint fit may run on worker threads, so it is timed both by the
// clock (joint_ms, joint_ratio) and by the CPU time of the whole process
// (joint_cpu_ms, cpu_ratio); so is the plain fit, which per contour runs on the
// same worker threads.
void BM_JointFit(benchmark::State& state) {
    const Input& in = GetInput(1);
    const bool perContour = state.range(0) != 0;
    apx::SetJointThreadCount(static_cast<int>(state.range(1)));
    auto group = GroupOf(in.polylines);
    Geos geos(in.polylines);
    double joint = 0, jointCpu = 0, plain = 0, plainCpu = 0, theirs = 0, curveDiagram = 0, bandDiagram = 0;
    double curveSegments = 0, bandSegments = 0;
    long spans = 0, plainSpans = 0;
    double digest = 0;
    // The plain fit first and after one untimed fit of each: a plain fit timed right
    // after a joint one on the same thread paid for the heap the joint fit left
    // (about 3x its own time).
    CreateArcFittedCopy(*group, 0, in.tolerance, in.tolerance, false, true, true, perContour, 0, 0);
    CreateArcFittedCopy(*group, 0, in.tolerance, in.tolerance, false, false, true, perContour, 0, 0);
    for (auto _ : state) {
        const auto p0 = tp::bench::Clock::now();
        const double pc0 = ProcessSeconds();
        auto plainFit = CreateArcFittedCopy(*group, 0, in.tolerance, in.tolerance, false, false, true, perContour, 0, 0);
        const double pc1 = ProcessSeconds();
        const auto p1 = tp::bench::Clock::now();
        const double t2 = ThreadSeconds();
        geos.Simplify(in.tolerance);
        const double t3 = ThreadSeconds();
        apx::ResetJointDiagramTotals();
        const auto w0 = tp::bench::Clock::now();
        const double c0 = ProcessSeconds();
        auto fit = CreateArcFittedCopy(*group, 0, in.tolerance, in.tolerance, false, true, true, perContour, 0, 0);
        const double c1 = ProcessSeconds();
        const auto w1 = tp::bench::Clock::now();
        const apx::JointDiagramStats st = apx::JointDiagramTotals();
        curveDiagram += st.seconds[0];
        bandDiagram += st.seconds[1];
        curveSegments = static_cast<double>(st.segments[0]);
        bandSegments = static_cast<double>(st.segments[1]);
        state.SetIterationTime(tp::bench::Seconds(w0, w1));
        joint += tp::bench::Seconds(w0, w1);
        jointCpu += c1 - c0;
        plain += tp::bench::Seconds(p0, p1);
        plainCpu += pc1 - pc0;
        theirs += t3 - t2;
        spans = 0;
        plainSpans = 0;
        for (vdContourGroup::Position pos = fit->GetHeadPosition(); pos;) spans += vdContourGroup::GetNext(pos)->Count();
        for (vdContourGroup::Position pos = plainFit->GetHeadPosition(); pos;)
            plainSpans += vdContourGroup::GetNext(pos)->Count();
        digest = Digest(*fit);
    }
    apx::SetJointThreadCount(0);
    const double n = static_cast<double>(state.iterations());
    state.counters["joint_ms"] = 1e3 * joint / n;
    state.counters["joint_cpu_ms"] = 1e3 * jointCpu / n;
    state.counters["plain_ms"] = 1e3 * plain / n;
    state.counters["plain_cpu_ms"] = 1e3 * plainCpu / n;
    state.counters["geos_ms"] = 1e3 * theirs / n;
    state.counters["joint_ratio"] = joint / plain;
    state.counters["cpu_ratio"] = jointCpu / plainCpu;
    state.counters["diagram_share"] = (curveDiagram + bandDiagram) / jointCpu;
    state.counters["curve_diagram_share"] = curveDiagram / jointCpu;
    state.counters["band_diagram_share"] = bandDiagram / jointCpu;
    state.counters["curve_segments"] = curveSegments;
    state.counters["band_segments"] = bandSegments;
    state.counters["spans"] = static_cast<double>(spans);
    state.counters["plain_spans"] = static_cast<double>(plainSpans);
    state.counters["digest"] = digest;
}

BENCHMARK(BM_JointFit)
    ->ArgNames({"per_contour", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The program keeps freed heap memory for its fits from start-up on: so does the bench.
int main(int argc, char** argv) {
    apx::KeepFreedHeapMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
