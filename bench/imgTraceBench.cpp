// Bitmap tracing against libpotrace on the same page.
//
// The page: 5000 x 6600 pixels (20 pixels a millimetre over 250 x 330 mm) holding
// the glyph page of tpBenchShapes.h (1000 letter shapes with holes) and below it a
// grid of discs and rings, filled by RasteriseContours.
//
//   BM_TraceAndFit   every region of the mask traced and fitted with the defaults
//                    (corner limit 1, pixel tolerance 0.2, every stage);
//   BM_WalkOnly      the boundary walk alone (TraceBoundaries);
//   BM_Potrace       libpotrace's potrace_trace on the same bits (turdsize 0,
//                    alphamax 1, opttolerance 0.2, turn policy white).
// BM_Compare runs all three in each iteration and reports fit_ratio (trace and fit /
// potrace, aimed at 2 or less) and walk_ratio (walk / potrace, aimed at 0.5 or
// less) from times taken in the same run, so the shared machine's noise cancels.
#include <benchmark/benchmark.h>

#include <potracelib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geBox.h"
#include "imgBoundaryTracer.h"
#include "imgIndexedImage.h"
#include "imgRasterise.h"
#include "imgTraceFit.h"
#include "tpBenchShapes.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace {

using tp::bench::Clock;
using tp::bench::Seconds;

constexpr int kWidth = 5000;
constexpr int kHeight = 6600;
constexpr double kPixelsPerMm = 20.0;

struct Page {
    int stride = 0;
    std::vector<std::uint8_t> bits;  // 1-bit rows, most significant bit first
};

bool Bit(const Page& p, int x, int y);

// The one-pixel outline leaves pixels that touch the fill only at a corner. Our
// walk never outlines a lone pixel while potrace (turdsize 0) traces each one, so
// they are cleared for a like-for-like page.
void ClearSpecks(Page& p) {
    auto ink = [&](int x, int y) { return x >= 0 && y >= 0 && x < kWidth && y < kHeight && Bit(p, x, y); };
    std::vector<std::pair<int, int>> specks;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (ink(x, y) && !ink(x - 1, y) && !ink(x + 1, y) && !ink(x, y - 1) && !ink(x, y + 1))
                specks.emplace_back(x, y);
    for (auto [x, y] : specks)
        p.bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.stride) + static_cast<std::size_t>(x / 8)] &=
            static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
}

const Page& ThePage() {
    static const Page page = [] {
        auto group = tp::bench::TextPage();
        for (int row = 0; row < 10; ++row)
            for (int col = 0; col < 20; ++col) {
                const double cx = 8.0 + 12.0 * col, cy = 212.0 + 12.0 * row;
                std::vector<gePoint2> outer, inner;
                for (int i = 0; i < 90; ++i) {
                    const double a = 2 * 3.14159265358979 * i / 90;
                    outer.push_back({cx + 5.0 * std::cos(a), cy + 5.0 * std::sin(a)});
                    inner.push_back({cx + 2.5 * std::cos(a), cy + 2.5 * std::sin(a)});
                }
                group->AddTail(tp::bench::RingOf(outer));
                if ((row + col) % 2) group->AddTail(tp::bench::RingOf(inner));
            }
        Page p;
        p.stride = (kWidth + 15) / 16 * 2;
        p.bits.assign(static_cast<std::size_t>(p.stride) * kHeight, 0);
        imgBitmapDesc d{kWidth, kHeight, p.stride, 1, 1, p.bits.data(), p.bits.size()};
        geBox2 box;
        box.Merge(0, 0);
        box.Merge(kWidth / kPixelsPerMm, kHeight / kPixelsPerMm);
        if (!RasteriseContours(&d, box, *group)) p.bits.clear();
        ClearSpecks(p);
        return p;
    }();
    return page;
}

bool Bit(const Page& p, int x, int y) {
    return p.bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.stride) + static_cast<std::size_t>(x / 8)] &
           (0x80 >> (x % 8));
}

std::unique_ptr<imgIndexedImage> MakeImage(const Page& p) {
    auto image = std::make_unique<imgIndexedImage>(kWidth, kHeight, nullptr, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) image->Row(y)[x] = Bit(p, x, y) ? 1 : 0;
    return image;
}

struct PotraceBits {
    std::vector<potrace_word> words;
    potrace_bitmap_t bitmap{};
};

PotraceBits MakePotraceBits(const Page& p) {
    constexpr int kWordBits = static_cast<int>(sizeof(potrace_word) * CHAR_BIT);
    PotraceBits b;
    const int dy = (kWidth + kWordBits - 1) / kWordBits;
    b.words.assign(static_cast<std::size_t>(dy) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (Bit(p, x, y))
                b.words[static_cast<std::size_t>(y) * dy + static_cast<std::size_t>(x / kWordBits)] |=
                    potrace_word{1} << (kWordBits - 1 - x % kWordBits);
    b.bitmap.w = kWidth;
    b.bitmap.h = kHeight;
    b.bitmap.dy = dy;
    b.bitmap.map = b.words.data();
    return b;
}

// Trace and fit; returns the span count.
int TraceAndFit(imgIndexedImage& image) {
    auto list = ImgBoundaryTracer(&image, false, false).TraceBoundaries(1, 0.0, nullptr);
    int spans = 0;
    if (!list) return 0;
    const imgTraceOptions options;
    for (const auto& b : *list)
        if (auto c = TraceBoundaryToContour(*b, options)) spans += c->Count();
    return spans;
}

std::size_t WalkOnly(imgIndexedImage& image) {
    auto list = ImgBoundaryTracer(&image, false, false).TraceBoundaries(1, 0.0, nullptr);
    return list ? list->size() : 0;
}

int g_paths = 0;
int Potrace(const potrace_bitmap_t& bm) {
    potrace_param_t* param = potrace_param_default();
    param->turdsize = 0;
    param->alphamax = 1.0;
    param->opttolerance = 0.2;
    param->turnpolicy = POTRACE_TURNPOLICY_WHITE;
    potrace_state_t* st = potrace_trace(param, &bm);
    int segments = 0;
    if (st && st->status == POTRACE_STATUS_OK)
        for (potrace_path_t* p = st->plist; p; p = p->next) { segments += p->curve.n; ++g_paths; }
    potrace_state_free(st);
    potrace_param_free(param);
    return segments;
}

void BM_TraceAndFit(benchmark::State& state) {
    auto image = MakeImage(ThePage());
    int spans = 0;
    for (auto _ : state) benchmark::DoNotOptimize(spans = TraceAndFit(*image));
    state.counters["spans"] = spans;
}

void BM_WalkOnly(benchmark::State& state) {
    auto image = MakeImage(ThePage());
    std::size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(n = WalkOnly(*image));
    state.counters["outlines"] = static_cast<double>(n);
}

void BM_Potrace(benchmark::State& state) {
    PotraceBits b = MakePotraceBits(ThePage());
    int segments = 0;
    for (auto _ : state) benchmark::DoNotOptimize(segments = Potrace(b.bitmap));
    state.counters["segments"] = segments;
    state.counters["paths"] = g_paths / static_cast<double>(state.iterations());
}

void BM_Compare(benchmark::State& state) {
    auto image = MakeImage(ThePage());
    PotraceBits b = MakePotraceBits(ThePage());
    double fit = 0, walk = 0, pot = 0;
    int spans = 0, segments = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        spans = TraceAndFit(*image);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(WalkOnly(*image));
        const auto t2 = Clock::now();
        segments = Potrace(b.bitmap);
        const auto t3 = Clock::now();
        fit += Seconds(t0, t1);
        walk += Seconds(t1, t2);
        pot += Seconds(t2, t3);
    }
    state.counters["fit_ratio"] = fit / pot;
    state.counters["walk_ratio"] = walk / pot;
    state.counters["span_ratio"] = static_cast<double>(spans) / std::max(segments, 1);
}

}  // namespace

BENCHMARK(BM_TraceAndFit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WalkOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Potrace)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Compare)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
