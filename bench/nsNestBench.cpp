// The nesting engine against libnest2d on the same parts, 1220 x 2440 sheets,
// rotations in steps of 90 degrees: (0) 60 random rectangles, (1) 40 L and T
// shapes, (2) 30 letter outlines with holes, (3) 50 random concave polygons.
// libnest2d is fed the parts' convex hulls, the only input its Clipper backend
// nests without overlaps; our engine the true shapes. Counters: sheet
// utilisation (part area over used sheet area, the last sheet by its used
// strip), for our engine that over the utilisation of a plain shelf packer
// (boxes, tallest first, in rows) on the same parts, and over that of the shelf
// packer growing along X as our engine does (columns side by side: a partly
// filled last sheet is measured fairly only against a packer that grows the
// same way), and for libnest2d given the true shapes the number of
// overlapping pairs it leaves.
//
// Copies: n copies of one 20 x 10 mm rectangle (a sign shop's plates or
// letters), where the work per copy must not grow with the copies placed: the
// time should grow about as n log n, not as n squared.
//
// Every set runs at spacing 0 (second argument 0) and with the gap every real
// job has (1): cutter 3 and clearance 0.5, so 6.5 between parts, and a border
// gap of 5. The shelf packer then keeps the same gaps. Set 4 is the first 12
// of the concave polygons, a quick stand-in for set 3 with a gap.
//
//     ./build.sh bench        (or build tp_bench_nsNestBench with -DTP_BUILD_BENCH=ON)
//
// This file is C++17: libnest2d's headers do not compile as C++20.
#include <benchmark/benchmark.h>

#include <libnest2d/libnest2d.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "nsNester.h"

namespace {

constexpr double kSheetW = 1220.0, kSheetH = 2440.0;
constexpr double kUnits = 1000.0;  // libnest2d's integer units per millimetre
constexpr double kPi = 3.14159265358979323846;

struct Shape {
    std::vector<nsRing> rings;  // the first is the outline, the others holes
};

nsRing Rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
nsRing Reversed(nsRing r) {
    std::reverse(r.begin(), r.end());
    return r;
}

std::vector<Shape> Rectangles() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> side(60.0, 420.0);
    std::vector<Shape> v;
    for (int i = 0; i < 60; ++i) v.push_back({{Rect(0, 0, side(rng), side(rng))}});
    return v;
}

std::vector<Shape> LsAndTs() {
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> arm(150.0, 450.0), thick(40.0, 110.0);
    std::vector<Shape> v;
    for (int i = 0; i < 40; ++i) {
        const double a = arm(rng), b = arm(rng), t = thick(rng);
        if (i % 2 == 0)
            v.push_back({{{{0, 0}, {a, 0}, {a, t}, {t, t}, {t, b}, {0, b}}}});
        else
            v.push_back({{{{a / 2 - t / 2, 0}, {a / 2 + t / 2, 0}, {a / 2 + t / 2, b - t}, {a, b - t}, {a, b},
                           {0, b}, {0, b - t}, {a / 2 - t / 2, b - t}}}});
    }
    return v;
}

// Block letters of height h: O, D, P, A and B, with their counters as holes.
std::vector<Shape> Letters() {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> height(160.0, 320.0);
    std::vector<Shape> v;
    for (int i = 0; i < 30; ++i) {
        const double h = height(rng), w = 0.7 * h, s = 0.18 * h;
        switch (i % 5) {
        case 0:
            v.push_back({{Rect(0, 0, w, h), Reversed(Rect(s, s, w - s, h - s))}});
            break;
        case 1:
            v.push_back({{{{0, 0}, {0.7 * w, 0}, {w, 0.3 * h}, {w, 0.7 * h}, {0.7 * w, h}, {0, h}},
                          Reversed({{s, s}, {0.6 * w, s}, {w - s, 0.35 * h}, {w - s, 0.65 * h}, {0.6 * w, h - s},
                                    {s, h - s}})}});
            break;
        case 2:
            v.push_back({{{{0, 0}, {s, 0}, {s, 0.45 * h}, {w, 0.45 * h}, {w, h}, {0, h}},
                          Reversed(Rect(s, 0.45 * h + s, w - s, h - s))}});
            break;
        case 3:
            v.push_back({{{{0, 0}, {w, 0}, {w / 2, h}}, Reversed({{w * 0.3, h * 0.2}, {w * 0.7, h * 0.2}, {w / 2, h * 0.6}})}});
            break;
        default:
            v.push_back({{Rect(0, 0, w, h), Reversed(Rect(s, s, w - s, h / 2 - s / 2)),
                          Reversed(Rect(s, h / 2 + s / 2, w - s, h - s))}});
        }
    }
    return v;
}

// Star-shaped polygons of 5 to 8 points, every other vertex pulled in: concave.
std::vector<Shape> ConcavePolygons() {
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> radius(60.0, 220.0), pull(0.35, 0.8), unit(0.0, 1.0);
    std::uniform_int_distribution<int> points(5, 8);
    std::vector<Shape> v;
    for (int i = 0; i < 50; ++i) {
        const double r = radius(rng), inner = pull(rng);
        const int n = 2 * points(rng);
        nsRing ring;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * kPi * (k + 0.3 * unit(rng)) / n;
            const double rk = (k % 2 ? inner : 1.0) * r * (0.85 + 0.15 * unit(rng));
            ring.push_back({rk * std::cos(a), rk * std::sin(a)});
        }
        v.push_back({{ring}});
    }
    return v;
}

std::vector<Shape> Set(int which) {
    switch (which) {
    case 0: return Rectangles();
    case 1: return LsAndTs();
    case 2: return Letters();
    case 3: return ConcavePolygons();
    default: {
        std::vector<Shape> v = ConcavePolygons();
        v.resize(12);
        return v;
    }
    }
}

// The gaps of a row whose second argument is 1.
struct Gaps {
    double cutter = 0.0, clearance = 0.0, border = 0.0;
};
Gaps GapsOf(long long which) { return which ? Gaps{3.0, 0.5, 5.0} : Gaps{}; }

double RingArea(const nsRing& r) {
    double a = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const nsPoint& p = r[i];
        const nsPoint& q = r[(i + 1) % r.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

double PartArea(const Shape& s) {
    double a = 0;
    for (const nsRing& r : s.rings) a += RingArea(r);
    return std::fabs(a);
}

// Sheets used, the last by the strip its parts take along X or along Y
// (whichever is smaller): the part area over that.
struct Extent {
    int sheet;
    double maxX, maxY;
};
double Utilisation(double partArea, const std::vector<Extent>& placed) {
    int last = 0;
    for (const Extent& e : placed) last = std::max(last, e.sheet);
    double mx = 0, my = 0;
    for (const Extent& e : placed)
        if (e.sheet == last) mx = std::max(mx, e.maxX), my = std::max(my, e.maxY);
    const double used = last * kSheetW * kSheetH + std::min(mx * kSheetH, my * kSheetW);
    return used > 0 ? partArea / used : 0;
}

// ---- a plain shelf packer: the floor any nester should beat -------------------------------

// Every copy's box, its long side along X, tallest first, left to right in rows
// stacked up the sheet; a new sheet when a row no longer fits. Boxes keep the
// gaps: 2 x cutter + clearance apart, border + cutter from the edge. Turned
// (alongX), the same with X and Y swapped: columns up the sheet, side by side
// along X, as our engine's default direction X fills the sheet.
std::vector<Extent> Shelves(const std::vector<nsPartType>& parts, const Gaps& gaps, bool alongX = false) {
    const double sheetW = alongX ? kSheetH : kSheetW, sheetH = alongX ? kSheetW : kSheetH;
    struct Box {
        double w, h;
    };
    std::vector<Box> boxes;
    for (const nsPartType& p : parts) {
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const nsPoint& v : p.rings[0])
            x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
        const double w = std::max(x1 - x0, y1 - y0), h = std::min(x1 - x0, y1 - y0);
        for (int k = 0; k < p.quantity; ++k) boxes.push_back({w, h});
    }
    std::stable_sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.h > b.h; });
    const double space = 2 * gaps.cutter + gaps.clearance, edge = gaps.border + gaps.cutter;
    std::vector<Extent> placed;
    int sheet = 0;
    double x = edge, y = edge, row = 0;
    for (const Box& b : boxes) {
        if (x + b.w > sheetW - edge) x = edge, y += row + space, row = 0;
        if (y + b.h > sheetH - edge) ++sheet, x = edge, y = edge, row = 0;
        if (alongX)
            placed.push_back({sheet, y + b.h, x + b.w});
        else
            placed.push_back({sheet, x + b.w, y + b.h});
        x += b.w + space;
        row = std::max(row, b.h);
    }
    return placed;
}

// ---- ours ---------------------------------------------------------------------------------

void NestOurs(benchmark::State& state, const std::vector<nsPartType>& parts, const Gaps& gaps) {
    double area = 0;
    for (const nsPartType& p : parts) area += p.quantity * PartArea({p.rings});
    nsSheetType sheet;
    sheet.name = "Sheet";
    sheet.quantity = 99;
    sheet.width = kSheetW;
    sheet.height = kSheetH;
    sheet.borderGap = gaps.border;
    nsParameters params;
    params.cutter = gaps.cutter;
    params.clearance = gaps.clearance;
    params.resolution = 0.5;
    params.threads = 4;
    nsNestResult result;
    for (auto _ : state) benchmark::DoNotOptimize(nsNest(parts, {sheet}, params, result));
    std::vector<Extent> placed;
    int number = 0;
    for (const nsSheetLayout& l : result.layouts)
        for (int k = 0; k < l.count; ++k, ++number)
            for (const nsPlacement& p : l.placements) {
                const double c = std::cos(p.angle * kPi / 180), s = std::sin(p.angle * kPi / 180);
                double mx = 0, my = 0;
                for (const nsPoint& v : parts[std::size_t(p.part)].rings[0]) {
                    mx = std::max(mx, c * v.x - s * v.y + p.x);
                    my = std::max(my, s * v.x + c * v.y + p.y);
                }
                placed.push_back({number, mx, my});
            }
    int unplaced = 0;
    for (int u : result.unplaced) unplaced += u;
    const double ours = Utilisation(area, placed);
    state.counters["utilisation"] = ours;
    state.counters["over_shelf"] = ours / Utilisation(area, Shelves(parts, gaps));
    state.counters["over_shelf_along_x"] = ours / Utilisation(area, Shelves(parts, gaps, true));
    state.counters["unplaced"] = unplaced;
}

void Ours(benchmark::State& state) {
    const std::vector<Shape> shapes = Set(int(state.range(0)));
    std::vector<nsPartType> parts;
    for (std::size_t i = 0; i < shapes.size(); ++i)
        parts.push_back({"P" + std::to_string(i), 1, shapes[i].rings, 90.0, false});
    NestOurs(state, parts, GapsOf(state.range(1)));
}

void Copies(benchmark::State& state) {
    NestOurs(state, {{"Plate", int(state.range(0)), {Rect(0, 0, 20, 10)}, 90.0, false}}, GapsOf(state.range(1)));
    state.SetComplexityN(state.range(0));
}

// ---- libnest2d ------------------------------------------------------------------------------

ClipperLib::Path ToPath(const nsRing& ring) {
    ClipperLib::Path p;
    for (const nsPoint& v : ring) p.emplace_back(ClipperLib::cInt(std::llround(v.x * kUnits)),
                                                 ClipperLib::cInt(std::llround(v.y * kUnits)));
    return p;
}

// Andrew's monotone chain, clockwise and closed as libnest2d's Clipper backend wants.
ClipperLib::Path Hull(ClipperLib::Path p) {
    std::sort(p.begin(), p.end(), [](const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) {
        return a.X < b.X || (a.X == b.X && a.Y < b.Y);
    });
    auto cross = [](const ClipperLib::IntPoint& o, const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) {
        return double(a.X - o.X) * double(b.Y - o.Y) - double(a.Y - o.Y) * double(b.X - o.X);
    };
    ClipperLib::Path h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    h.resize(k - 1);
    std::reverse(h.begin(), h.end());
    h.push_back(h.front());
    return h;
}

ClipperLib::Polygon TrueShape(const Shape& s) {
    ClipperLib::Polygon poly;
    poly.Contour = ToPath(s.rings[0]);
    if (ClipperLib::Orientation(poly.Contour)) std::reverse(poly.Contour.begin(), poly.Contour.end());
    poly.Contour.push_back(poly.Contour.front());
    for (std::size_t i = 1; i < s.rings.size(); ++i) {
        ClipperLib::Path hole = ToPath(s.rings[i]);
        if (!ClipperLib::Orientation(hole)) std::reverse(hole.begin(), hole.end());
        hole.push_back(hole.front());
        poly.Holes.push_back(hole);
    }
    return poly;
}

std::vector<libnest2d::Item> Nest2d(const std::vector<Shape>& shapes, bool hulls) {
    std::vector<libnest2d::Item> items;
    for (const Shape& s : shapes) {
        if (hulls)
            items.emplace_back(ClipperLib::Polygon{Hull(ToPath(s.rings[0])), {}});
        else
            items.emplace_back(TrueShape(s));
    }
    libnest2d::NestConfig<libnest2d::NfpPlacer, libnest2d::FirstFitSelection> cfg;
    cfg.placer_config.rotations = {0.0, kPi / 2, kPi, 3 * kPi / 2};
    cfg.placer_config.alignment = libnest2d::NfpPlacer::Config::Alignment::DONT_ALIGN;
    cfg.placer_config.starting_point = libnest2d::NfpPlacer::Config::Alignment::BOTTOM_LEFT;
    cfg.placer_config.parallel = false;  // ours runs on one thread
    const libnest2d::Box bin(ClipperLib::cInt(kSheetW * kUnits), ClipperLib::cInt(kSheetH * kUnits),
                             {ClipperLib::cInt(kSheetW * kUnits / 2), ClipperLib::cInt(kSheetH * kUnits / 2)});
    libnest2d::nest(items, bin, 0, cfg);
    return items;
}

std::vector<Extent> Extents(const std::vector<libnest2d::Item>& items, const std::vector<Shape>& shapes) {
    std::vector<Extent> v;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].binId() < 0) continue;
        // The true outline moved as the hull was: its box on the sheet.
        libnest2d::Item moved(TrueShape(shapes[i]));
        moved.rotation(items[i].rotation());
        moved.translation(items[i].translation());
        const auto box = moved.boundingBox();
        v.push_back({items[i].binId(), double(box.maxCorner().X) / kUnits, double(box.maxCorner().Y) / kUnits});
    }
    return v;
}

int OverlappingPairs(const std::vector<libnest2d::Item>& items) {
    int pairs = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            if (items[i].binId() < 0 || items[i].binId() != items[j].binId()) continue;
            const auto& a = items[i].transformedShape();
            const auto& b = items[j].transformedShape();
            ClipperLib::Clipper c;
            c.AddPath(a.Contour, ClipperLib::ptSubject, true);
            c.AddPaths(a.Holes, ClipperLib::ptSubject, true);
            c.AddPath(b.Contour, ClipperLib::ptClip, true);
            c.AddPaths(b.Holes, ClipperLib::ptClip, true);
            ClipperLib::Paths out;
            c.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
            double area = 0;
            for (const ClipperLib::Path& p : out) area += std::fabs(ClipperLib::Area(p));
            if (area > kUnits * kUnits) ++pairs;  // more than a square millimetre
        }
    return pairs;
}

void Libnest2d(benchmark::State& state) {
    const std::vector<Shape> shapes = Set(int(state.range(0)));
    double area = 0;
    for (const Shape& s : shapes) area += PartArea(s);
    std::vector<libnest2d::Item> items;
    for (auto _ : state) items = Nest2d(shapes, true);
    state.counters["utilisation"] = Utilisation(area, Extents(items, shapes));
    state.counters["overlaps_true_shapes"] = OverlappingPairs(Nest2d(shapes, false));  // after the timed loop
}

}  // namespace

BENCHMARK(Ours)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(Copies)->Args({250, 0})->Args({500, 0})->Args({1000, 0})->Args({2000, 0})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();
BENCHMARK(Copies)->Args({250, 1})->Args({500, 1})->Args({1000, 1})->Args({2000, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();
BENCHMARK(Libnest2d)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
