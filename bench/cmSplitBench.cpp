// The side test of a split along one open vector: the mask of a 2000 x 1000
// working copy against a 2,000-span wandering polyline across it, against a
// reference written here that looks at every span for every cell and applies the
// same side rule (cmOpenContourSide). The ratio of the two in one run is the
// figure to watch: at most 0.05 on one thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "cmCellMask.h"
#include "utParallelRows.h"
#include "vdContour.h"

namespace {

constexpr std::int32_t kColumns = 2000;
constexpr std::int32_t kRows = 1000;
constexpr int kSpans = 2000;
// The working copy's cells: 0.1 units, so the grid is 200 x 100 units.
constexpr double kCell = 0.1;

// A polyline left to right across the grid that wanders up and down, so the
// nearest span changes often along every row.
std::unique_ptr<vdContour> Wander() {
    auto c = std::make_unique<vdContour>(0.001);
    const double width = kColumns * kCell, height = kRows * kCell;
    auto point = [&](int i) {
        const double x = -1.0 + (width + 2.0) * i / kSpans;
        const double y = height * (0.5 + 0.3 * std::sin(i * 0.05) + 0.1 * std::sin(i * 0.71));
        return gePoint2{x, y};
    };
    c->AppendLine(point(0), point(1));
    for (int i = 2; i <= kSpans; ++i) c->LineTo(point(i));
    return c;
}

const cmCellGrid kGrid{kColumns, kRows, kCell / 2, kCell / 2, kCell, kCell};

void SideMask(benchmark::State& state) {
    const std::unique_ptr<vdContour> contour = Wander();
    const utScopedParallelThreads threads(static_cast<std::int32_t>(state.range(0)));
    cmCellMask mask;
    mask.Create(kColumns, kRows);
    for (auto _ : state) {
        const bool built = BuildOpenContourSideMask(*contour, kGrid, mask);
        benchmark::DoNotOptimize(built);
        benchmark::DoNotOptimize(mask.Bits().data());
    }
}
BENCHMARK(SideMask)->Arg(1)->Unit(benchmark::kMillisecond);

// Every span for every cell; the first of equally near spans wins, as in the tree.
void SideMaskEverySpan(benchmark::State& state) {
    const std::unique_ptr<vdContour> contour = Wander();
    cmOpenContourSide side;
    side.Build(*contour, 0.01);
    cmCellMask mask;
    mask.Create(kColumns, kRows);
    for (auto _ : state) {
        for (std::int32_t r = 0; r < kRows; ++r)
            for (std::int32_t c = 0; c < kColumns; ++c) {
                const gePoint2 p = kGrid.Centre(c, r);
                double t = 0.0;
                const int best = side.NearestSpanByWalk(p, t);
                if (best >= 0 && side.IsLeft(best, t, p)) mask.Set(c, r);
            }
        benchmark::DoNotOptimize(mask.Bits().data());
    }
}
BENCHMARK(SideMaskEverySpan)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
