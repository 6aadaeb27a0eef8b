// Cutting a tool into the simulated material: a raster of 2,000 moves with a 6 mm
// ball nose into a 1000 x 1000 grid of 0.1 mm cells, the same moves three ways:
//  - Stepped: the tool placed cell by cell along every move (CutAlongSegment with
//    sweeping switched off);
//  - Swept: as the simulation cuts, long level moves swept as one band;
//  - BruteForce: a plain cutter written here, placing the ball cell by cell like
//    Stepped, taking std::sqrt on every cell of the tool's square.
// Before timing, the stepped and swept grids are compared with the brute-force
// grid; a difference beyond the table square root's bound fails the run.
//
// The ball cuts at full depth (tip 4 mm below the top), so every placement
// reaches exactly 30 cells and the three cutters lower the same cells. The rows
// run along the cells' x, so placements fall on cell columns and the swept band
// meets the stepped placements' envelope exactly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "cmMeshModel.h"
#include "mcToolKinds.h"

namespace {

constexpr std::int32_t kCells = 1000;
constexpr float kCell = 0.1f;
constexpr float kTop = 10.0f;
constexpr float kTipZ = 6.0f;
constexpr double kBallDiameter = 6.0;

struct Move {
    gePoint3 from, to;
};

// 1000 rows of 20 mm along x, 0.09 mm apart, joined by their stepover moves.
// The rows lie off the cells' y, so that no cell sits exactly on the rim of the
// ball, where float rounding could decide either way.
std::vector<Move> Raster() {
    std::vector<Move> moves;
    gePoint3 at(20, 5.0123, kTipZ);
    for (int row = 0; row < 1000; ++row) {
        const gePoint3 end(row % 2 ? 20 : 40, at.y, kTipZ);
        moves.push_back({at, end});
        const gePoint3 next(end.x, end.y + 0.09, kTipZ);
        moves.push_back({end, next});
        at = next;
    }
    return moves;
}

std::unique_ptr<cmMeshModel> Material() {
    auto grid = std::make_unique<cmMeshModel>(kCells, kCells, kCells * kCell, kCells * kCell);
    grid->FillAndInvalidate(kTop);
    return grid;
}

std::unique_ptr<mcBallNoseTool> Ball() {
    mcToolData d;
    d.InMM = true;
    d.ToolDia = kBallDiameter;
    return std::make_unique<mcBallNoseTool>(d);
}

void CutWithTool(mcTool& tool, cmMeshModel& grid, const std::vector<Move>& moves, bool swept) {
    tool.PrepareCutting(&grid, nullptr, true, 0);
    if (!swept) tool.GetCache().sweptThreshold = FLT_MAX;
    bool first = true;
    for (const Move& m : moves) {
        tool.CutAlongSegment(m.from, m.to, first, kTop, true, grid);
        first = false;
    }
    tool.FreeCachedGeometry();
}

// The plain cutter: each placement visits the whole square of the ball. Cell
// positions, placements and the rim test use the same float sums as the tool,
// so that both lower the same cells.
void BruteForcePlace(cmMeshModel& grid, float x, float y, float z, float radius) {
    const float cell = kCell;
    const auto reach = static_cast<std::int32_t>(std::ceil(radius / cell));
    const auto cx = static_cast<std::int32_t>(std::floor(x / cell + 0.5f));
    const auto cy = static_cast<std::int32_t>(std::floor(y / cell + 0.5f));
    const float radiusSquared = radius * radius;
    float* h = grid.GetHeights();
    for (std::int32_t row = std::max(cy - reach, 0); row <= std::min(cy + reach, kCells - 1); ++row) {
        const float dy = static_cast<float>(row) * cell - y;
        for (std::int32_t col = std::max(cx - reach, 0); col <= std::min(cx + reach, kCells - 1); ++col) {
            const float dx = static_cast<float>(col) * cell - x;
            const float d2 = dx * dx + dy * dy;
            const float d = std::sqrt(d2);
            if (d2 > radiusSquared) continue;
            const float bottom = z + (radius - std::sqrt(std::max(0.0f, radiusSquared - d * d)));
            float& cellHeight = h[static_cast<std::size_t>(row) * kCells + static_cast<std::size_t>(col)];
            if (cellHeight > bottom) cellHeight = bottom;
        }
    }
}

void BruteForceCut(cmMeshModel& grid, const std::vector<Move>& moves) {
    const auto radius = static_cast<float>(kBallDiameter / 2);
    bool first = true;
    for (const Move& m : moves) {
        const double dx = m.to.x - m.from.x, dy = m.to.y - m.from.y;
        const int n = std::max(1, static_cast<int>(std::sqrt(dx * dx + dy * dy) / kCell + 0.5));
        const double sx = dx / n, sy = dy / n;
        for (int k = first ? 0 : 1; k <= n; ++k) {
            const double x = k == n ? m.to.x : m.from.x + k * sx, y = k == n ? m.to.y : m.from.y + k * sy;
            BruteForcePlace(grid, static_cast<float>(x), static_cast<float>(y), kTipZ, radius);
        }
        first = false;
    }
}

double LargestDifference(const cmMeshModel& a, const cmMeshModel& b) {
    double worst = 0;
    const std::size_t n = static_cast<std::size_t>(kCells) * kCells;
    for (std::size_t i = 0; i < n; ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(a.GetHeights()[i]) - b.GetHeights()[i]));
    return worst;
}

// FastSqrt keeps 15 mantissa bits: on sqrt(R^2 - d^2) <= 3 that is 3 x 2^-15,
// doubled for the float rounding of the sums around it.
constexpr double kAgreement = 2 * 3.0 / 32768.0;

void CheckAgreement(benchmark::State& state, bool swept) {
    const std::vector<Move> moves = Raster();
    auto ours = Material();
    auto ball = Ball();
    CutWithTool(*ball, *ours, moves, swept);
    auto brute = Material();
    BruteForceCut(*brute, moves);
    const double worst = LargestDifference(*ours, *brute);
    state.counters["max_diff_vs_brute"] = worst;
    if (worst > kAgreement) state.SkipWithError("the cut grid differs from the brute-force cutter's");
}

void BM_BallRaster(benchmark::State& state, bool swept) {
    CheckAgreement(state, swept);
    const std::vector<Move> moves = Raster();
    auto ball = Ball();
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = Material();
        state.ResumeTiming();
        CutWithTool(*ball, *grid, moves, swept);
        benchmark::DoNotOptimize(grid->GetHeights());
    }
}

void BM_BallRasterBruteForce(benchmark::State& state) {
    const std::vector<Move> moves = Raster();
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = Material();
        state.ResumeTiming();
        BruteForceCut(*grid, moves);
        benchmark::DoNotOptimize(grid->GetHeights());
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_BallRaster, Stepped, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_BallRaster, Swept, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BallRasterBruteForce)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
