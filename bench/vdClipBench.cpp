// Region clipping and raster passes on regions of real size, each beside the
// integer engine's own boolean on the same input in the same run:
//  - a sign of text: letters 20 mm high drawn as strokes 2.8 mm wide, with the
//    islands of A, B, D, O, P, R and 8, arcs polygonised at 0.001 mm;
//  - a rippled disc of 100,000 vertices with 40 round holes.
// The "Engine" benchmarks time the integer engine alone on the input converted
// beforehand; the difference to the full operation is the conversion both ways,
// the clean-up and the building of contours.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "gpcClipRegion.h"
#include "gpcHeap.h"
#include "tpClipPolygon.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vrRasterPassBuilder.h"

namespace {

constexpr double kTol = 0.001;

// ---- a small stroke font ------------------------------------------------------------------
// Letters one unit high, made of straight strokes and circular arcs.

struct Stroke {
    bool arc;
    double x0, y0, x1, y1;    // line: from, to; arc: centre, radius in x1
    double a0 = 0, sweep = 0; // arc: start angle and sweep in degrees (360: a full ring)
};

Stroke L(double x0, double y0, double x1, double y1) { return {false, x0, y0, x1, y1}; }
Stroke A(double cx, double cy, double r, double a0, double sweep) { return {true, cx, cy, r, 0, a0, sweep}; }

// Strokes are centre lines that meet or cross, so their widened outlines overlap and can be
// united. In P the arc about (0.3, 0.75) runs from -90 degrees, at (0.3, 0.5), to 90 degrees, at
// (0.3, 1), where the two horizontals meet it. A space or any other character without a case gives
// no strokes.
std::vector<Stroke> Glyph(char c) {
    switch (c) {
        case 'T': return {L(0, 1, 0.6, 1), L(0.3, 1, 0.3, 0)};
        case 'A': return {L(0, 0, 0.3, 1), L(0.3, 1, 0.6, 0), L(0.12, 0.4, 0.48, 0.4)};
        case 'P': return {L(0, 0, 0, 1), L(0, 1, 0.3, 1), A(0.3, 0.75, 0.25, -90, 180), L(0.3, 0.5, 0, 0.5)};
        case 'E': return {L(0, 0, 0, 1), L(0, 1, 0.55, 1), L(0, 0.5, 0.45, 0.5), L(0, 0, 0.55, 0)};
        case 'R':
            return {L(0, 0, 0, 1), L(0, 1, 0.3, 1), A(0.3, 0.75, 0.25, -90, 180), L(0.3, 0.5, 0, 0.5),
                    L(0.25, 0.5, 0.58, 0)};
        case 'C': return {A(0.5, 0.5, 0.5, 45, 270)};
        case 'U': return {L(0, 1, 0, 0.3), A(0.3, 0.3, 0.3, 180, 180), L(0.6, 0.3, 0.6, 1)};
        case 'O': return {A(0.45, 0.5, 0.45, 0, 360)};
        // The lower edge of the upper centre line is at y = 0.51 and the top of the lower one at y
        // = 0.52, so the widened rings overlap at the waist.
        case '8': return {A(0.3, 0.75, 0.24, 0, 360), A(0.3, 0.26, 0.26, 0, 360)};
        case 'B':
            return {L(0, 0, 0, 1), L(0, 1, 0.3, 1), A(0.3, 0.75, 0.25, -90, 180), L(0.3, 0.5, 0, 0.5),
                    L(0.33, 0.5, 0, 0.5), A(0.33, 0.25, 0.25, -90, 180), L(0.33, 0, 0, 0)};
        case 'D': return {L(0, 0, 0, 1), L(0, 1, 0.2, 1), A(0.2, 0.5, 0.5, -90, 180), L(0.2, 0, 0, 0)};
        default: return {};
    }
}

gePoint2 Polar(double cx, double cy, double r, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    return {cx + r * std::cos(a), cy + r * std::sin(a)};
}

// One stroke w wide as a group: a capsule, a thick arc with round ends, or a ring.
std::unique_ptr<vdContourGroup> StrokeOutline(const Stroke& s, double scale, gePoint2 at, double w) {
    auto g = std::make_unique<vdContourGroup>(true);
    auto c = std::make_unique<vdContour>(kTol);
    const double h = w / 2;
    // Scales positions only: w is already in drawing units, so the stroke width does not change
    // with the letter size.
    auto P = [&](gePoint2 p) { return gePoint2{at.x + p.x * scale, at.y + p.y * scale}; };
    if (!s.arc) {
        const gePoint2 a = P({s.x0, s.y0}), b = P({s.x1, s.y1});
        geVector2 d = b - a;
        d.Normalize();
        // n points to the left of the stroke and is half the width long, which needs a and b to
        // differ. The outline runs counter-clockwise: right side, round b, left side back, round
        // a. For a stroke from (0, 0) to (12, 0) with w = 2.8, n is (0, 1.4) and the long edges
        // lie at y = -1.4 and y = 1.4.
        const geVector2 n(-d.y * h, d.x * h);
        c->AppendLine(a - n, b - n);
        c->AppendArc(b - n, b + n, 1.0);
        c->AppendLine(b + n, a + n);
        c->AppendArc(a + n, a - n, 1.0);
        g->AddTail(std::move(c));
        return g;
    }
    const gePoint2 centre = P({s.x0, s.y0});
    const double r = s.x1 * scale;
    // A full circle cannot take the path below: its bulge would be the tangent of 90 degrees. Each
    // edge of the ring is made of two half circles instead. The inner radius r - h must stay
    // positive; the smallest ring here has r = 4.8 against h = 1.4.
    if (s.sweep >= 360) {
        for (double radius : {r + h, r - h}) {
            auto ring = std::make_unique<vdContour>(kTol);
            const gePoint2 p = Polar(centre.x, centre.y, radius, 0), q = Polar(centre.x, centre.y, radius, 180);
            ring->AppendArc(p, q, 1.0);
            ring->AppendArc(q, p, 1.0);
            g->AddTail(std::move(ring));
        }
        return g;
    }
    // The bulge is the tangent of a quarter of the swept angle: 180 degrees gives 1, a half
    // circle, and the 270 degrees of C give about 2.41.
    const double bulge = std::tan(s.sweep * std::numbers::pi / 180.0 / 4.0);
    const double a1 = s.a0 + s.sweep;
    // Outer edge forward, cap at the end angle, inner edge back, cap at the start angle. The inner
    // edge is walked against the sweep, so its bulge is negated; both caps keep 1 and so swell
    // away from the stroke.
    c->AppendArc(Polar(centre.x, centre.y, r + h, s.a0), Polar(centre.x, centre.y, r + h, a1), bulge);
    c->AppendArc(Polar(centre.x, centre.y, r + h, a1), Polar(centre.x, centre.y, r - h, a1), 1.0);
    c->AppendArc(Polar(centre.x, centre.y, r - h, a1), Polar(centre.x, centre.y, r - h, s.a0), -bulge);
    c->AppendArc(Polar(centre.x, centre.y, r - h, s.a0), Polar(centre.x, centre.y, r + h, s.a0), 1.0);
    g->AddTail(std::move(c));
    return g;
}

// Lines of text, letters 20 mm high, as one group of outlines with their islands.
std::unique_ptr<vdContourGroup> MakeSign() {
    gpcHeap heap(1000000, 0, 40, 1000);
    const char* rows[] = {"TAPERCUT PRO 8", "BORDER CUTTER", "ROUTED DECOR 88"};
    const double size = 20.0, w = 2.8;
    auto sign = std::make_unique<vdContourGroup>(true);
    double y = 0;
    for (const char* row : rows) {
        double x = 0;
        for (const char* ch = row; *ch; ++ch, x += 0.85 * size) {
            std::unique_ptr<vdContourGroup> letter;
            for (const Stroke& s : Glyph(*ch)) {
                std::unique_ptr<vdContourGroup> part = StrokeOutline(s, size, {x, y}, w);
                // Kind 0 is the union. Joining stroke by stroke turns the overlapping outlines of
                // a letter into one region, so the crossbar of A closes off an island.
                letter = letter ? ClipContourGroups(letter.get(), part.get(), 0, kTol) : std::move(part);
            }
            // Null for a space, which only moves x on by 17.
            if (letter) sign->AppendGroup(std::move(letter));
        }
        y -= 1.5 * size;
    }
    return sign;
}

// A disc of radius 400 with a rippled rim of 100,000 vertices and 40 round holes.
std::unique_ptr<vdContourGroup> MakeBigRegion() {
    auto g = std::make_unique<vdContourGroup>(true);
    auto rim = std::make_unique<vdContour>(kTol);
    const int n = 100000;
    std::vector<gePoint2> pts;
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * i / n;
        // Whole numbers of ripples bring the radius back to its start after a full turn, so the
        // rim closes without a step. The radius stays between 380 and 420.
        const double r = 400.0 + 15.0 * std::sin(37.0 * t) + 5.0 * std::sin(113.0 * t);
        pts.push_back({r * std::cos(t), r * std::sin(t)});
    }
    for (int i = 0; i < n; ++i) rim->AppendLine(pts[i], pts[(i + 1) % n]);
    g->AddTail(std::move(rim));
    for (int k = 0; k < 40; ++k) {
        // Centres spiral out from 60 to 352.5 with radii from 6 to 18, so the farthest hole
        // reaches 370.5 and stays inside the rim's least radius of 380.
        const gePoint2 c = Polar(0, 0, 60.0 + 7.5 * k, 137.5 * k);
        const double r = 6.0 + (k % 5) * 3.0;
        auto hole = std::make_unique<vdContour>(kTol);
        hole->AppendArc(Polar(c.x, c.y, r, 0), Polar(c.x, c.y, r, 180), 1.0);
        hole->AppendArc(Polar(c.x, c.y, r, 180), Polar(c.x, c.y, r, 0), 1.0);
        g->AddTail(std::move(hole));
    }
    return g;
}

// Turns about the origin first and shifts afterwards. Arcs are polygonised on the way, so the copy
// consists of straight edges only, m points giving m - 1 edges.
std::unique_ptr<vdContourGroup> Moved(const vdContourGroup& g, double dx, double dy, double degrees) {
    auto out = std::make_unique<vdContourGroup>(true);
    const double a = degrees * std::numbers::pi / 180.0, ca = std::cos(a), sa = std::sin(a);
    std::vector<gePoint2> pts;
    for (auto pos = g.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        const int m = c->Polygonize(pts, kTol);
        auto copy = std::make_unique<vdContour>(kTol);
        for (int i = 0; i + 1 < m; ++i) {
            auto f = [&](gePoint2 p) { return gePoint2{p.x * ca - p.y * sa + dx, p.x * sa + p.y * ca + dy}; };
            copy->AppendLine(f(pts[i]), f(pts[i + 1]));
        }
        out->AddTail(std::move(copy));
    }
    return out;
}

int Vertices(const vdContourGroup& g) {
    int n = 0;
    std::vector<gePoint2> pts;
    for (auto pos = g.GetHeadPosition(); pos;) n += vdContourGroup::GetNext(pos)->Polygonize(pts, kTol);
    return n;
}

struct Inputs {
    std::unique_ptr<vdContourGroup> sign = MakeSign();
    std::unique_ptr<vdContourGroup> signMoved = Moved(*sign, 0.7, 0.3, 1.5);
    std::unique_ptr<vdContourGroup> big = MakeBigRegion();
    std::unique_ptr<vdContourGroup> bigMoved = Moved(*big, 3.0, 2.0, 0.4);
};

const Inputs& Get() {
    static const Inputs inputs;
    return inputs;
}

const vdContourGroup& Subject(int which) { return which == 0 ? *Get().sign : *Get().big; }
const vdContourGroup& Clip(int which) { return which == 0 ? *Get().signMoved : *Get().bigMoved; }

// Both tables are indexed by the kind argument and must keep the order of the kinds that
// ClipContourGroups takes, or the label and the engine's run would no longer match the full
// operation.
const char* const kKinds[] = {"union", "difference", "intersection", "xor"};
const int kKitOperation[] = {tpClipUnion, tpClipDifference, tpClipIntersection, tpClipExclusiveOr};

// ---- booleans ------------------------------------------------------------------------------
// Arguments: input (0 sign, 1 big region), kind.

void BM_ClipContourGroups(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0)), kind = static_cast<int>(state.range(1));
    const vdContourGroup& a = Subject(which);
    const vdContourGroup& b = Clip(which);
    int contours = 0;
    for (auto _ : state) {
        // Built and torn down in each iteration, so its cost is part of the full operation's time;
        // BM_EngineBoolean sets its heap up once, before timing. Being declared first, it outlives
        // r.
        gpcHeap heap(1000000, 0, 40, 1000);
        std::unique_ptr<vdContourGroup> r = ClipContourGroups(&a, &b, kind, kTol);
        contours = r ? r->Count() : 0;
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel(std::string(which == 0 ? "sign " : "100k region ") + kKinds[kind]);
    state.counters["inputVertices"] = Vertices(a) + Vertices(b);
    state.counters["contours"] = contours;
}

void BM_EngineBoolean(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0)), kind = static_cast<int>(state.range(1));
    gpcHeap heap(1000000, 0, 40, 1000);
    gpcPolygonPtr a = ContourGroupToGpc(&Subject(which), kTol);
    gpcPolygonPtr b = ContourGroupToGpc(&Clip(which), kTol);
    // One engine serves all iterations, so conversion and set-up stay outside the timing and each
    // iteration is a single Run.
    tpClipBaseline engine(*a, *b);
    std::size_t vertices = 0;
    for (auto _ : state) benchmark::DoNotOptimize(vertices = engine.Run(kKitOperation[kind]));
    state.SetLabel(std::string(which == 0 ? "sign " : "100k region ") + kKinds[kind]);
    state.counters["resultVertices"] = static_cast<double>(vertices);
}

void BooleanArgs(benchmark::internal::Benchmark* b) {
    for (int which : {0, 1})
        for (int kind : {0, 1, 2, 3}) b->Args({which, kind});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ClipContourGroups)->Apply(BooleanArgs);
BENCHMARK(BM_EngineBoolean)->Apply(BooleanArgs);

// ---- raster passes -----------------------------------------------------------------------
// Arguments: input, spacing in hundredths of a millimetre; at 37 degrees.

void BM_RasterPasses(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const double spacing = static_cast<double>(state.range(1)) / 100.0;
    int contours = 0, spans = 0;
    for (auto _ : state) {
        // The builder is made in each iteration, so its construction is timed with the passes.
        vrRasterPassBuilder builder(&Subject(which), false, kTol);
        std::unique_ptr<vdContourGroup> r = builder.CreateRasterPassContours(spacing, 37.0);
        contours = r ? r->Count() : 0;
        spans = 0;
        if (r)
            for (auto pos = r->GetHeadPosition(); pos;) spans += vdContourGroup::GetNext(pos)->Count();
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel(which == 0 ? "sign" : "100k region");
    state.counters["passContours"] = contours;
    state.counters["spans"] = spans;
}

// The engine's two intersections of the region with the strip families that the
// raster passes make. Argument 2: 1 clips in the frame turned so that the strips
// lie along x, as the raster passes do; 0 clips the strips where they lie.
void BM_EngineRasterStrips(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const double spacing = static_cast<double>(state.range(1)) / 100.0;
    const bool turned = state.range(2) != 0;
    const vdContourGroup& region = Subject(which);
    const geBox2 box = region.BoundingBox2D();
    std::vector<std::unique_ptr<vrRasterLineData>> lines;
    // The angle must equal the one in BM_RasterPasses for the two timings to be comparable.
    BuildRasterLines(lines, box, spacing, 37.0);
    gpcHeap heap(1000000, 0, 40, 1000);
    gpcPolygonPtr r = ContourGroupToGpc(&region, kTol);
    // Neighbouring strips share an edge, so they are dealt to two polygons by the line's alternate
    // flag and each polygon is clipped on its own.
    gpcPolygonPtr families[2] = {NewGpcPolygon(), NewGpcPolygon()};
    const gePoint2 c = box.Centre();
    // The first line's half length serves every turned strip, and its direction is used as the
    // cosine and sine of the angle, so it must have length 1. There must be at least one line,
    // since front() on an empty vector is undefined.
    const double f = lines.front()->length / 2, cosB = lines.front()->direction.x, sinB = lines.front()->direction.y;
    if (turned) {
        for (int i = 0; i < r->numContours; ++i)
            for (int j = 0; j < r->contours[i].numVertices; ++j) {
                tpClipVertex& v = r->contours[i].vertices[j];
                const double dx = v.x - c.x, dy = v.y - c.y;
                // Turns the region by minus the angle about the box centre. A point one unit from
                // c along the line direction has dx = cosB and dy = sinB and lands at (c.x + 1,
                // c.y). The offsets are taken beforehand because v is overwritten.
                v = {c.x + dx * cosB + dy * sinB, c.y - dx * sinB + dy * cosB};
            }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const vrRasterLineData& l = *lines[i];
        tpClipVertex strip[4];
        if (turned) {
            // The centre of strip i lies i spacings above c.y - f. With a spacing of 0.5, strip 0
            // covers -0.25 to 0.25 about that height and strip 1 covers 0.25 to 0.75.
            const double y = c.y - f + static_cast<double>(i) * spacing;
            strip[0] = {c.x - f, y - spacing / 2}, strip[1] = {c.x + f, y - spacing / 2};
            strip[2] = {c.x + f, y + spacing / 2}, strip[3] = {c.x - f, y + spacing / 2};
        } else {
            const gePoint2 a0 = l.sideA->StartPoint2D(), a1 = l.sideA->EndPoint2D();
            const gePoint2 b0 = l.sideB->StartPoint2D(), b1 = l.sideB->EndPoint2D();
            // Side B is taken end first so that the four corners go round the strip; b0 before b1
            // would make the outline cross itself.
            strip[0] = {a0.x, a0.y}, strip[1] = {a1.x, a1.y}, strip[2] = {b1.x, b1.y}, strip[3] = {b0.x, b0.y};
        }
        tpClipAddContour(*families[l.alternate ? 1 : 0], strip, 4, false);
    }
    tpClipBaseline first(*r, *families[0]), second(*r, *families[1]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(first.Run(tpClipIntersection));
        benchmark::DoNotOptimize(second.Run(tpClipIntersection));
    }
    state.SetLabel(std::string(which == 0 ? "sign" : "100k region") + (turned ? ", turned" : ", at 37 degrees"));
    state.counters["strips"] = static_cast<double>(lines.size());
}

void RasterArgs(benchmark::internal::Benchmark* b) {
    b->Args({0, 50})->Args({0, 20})->Args({1, 200})->Args({1, 50});
    b->Unit(benchmark::kMillisecond);
}

// Repeats the input and spacing pairs of RasterArgs for both frames; change them together to keep
// the results comparable.
void EngineRasterArgs(benchmark::internal::Benchmark* b) {
    for (int turned : {1, 0})
        b->Args({0, 50, turned})->Args({0, 20, turned})->Args({1, 200, turned})->Args({1, 50, turned});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_RasterPasses)->Apply(RasterArgs);
BENCHMARK(BM_EngineRasterStrips)->Apply(EngineRasterArgs);

}  // namespace

BENCHMARK_MAIN();
