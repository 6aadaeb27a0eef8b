// Relief height field: the ball offset (rows shared among threads) and the
// compressed write data of a document-sized grid.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "cmMeshModel.h"
#include "utParallelRows.h"

namespace {

std::unique_ptr<cmMeshModel> Relief(std::int32_t size)
{
    auto m = std::make_unique<cmMeshModel>(size, size, 100.0f, 100.0f);
    for (std::int32_t r = 0; r < size; ++r)
        for (std::int32_t c = 0; c < size; ++c)
            m->SetHeight(c, r, static_cast<float>(2.0 + std::sin(c * 0.05) * std::cos(r * 0.07)));
    return m;
}

// The items are grid cells, but the work per cell still grows with the size, because the fixed
// radius covers more of the smaller cells.
void BallOffset(benchmark::State& state)
{
    const auto model = Relief(static_cast<std::int32_t>(state.range(0)));
    const double radius = 3.0;  // a 6 mm ball nose
    for (auto _ : state) benchmark::DoNotOptimize(model->CreateBallOffset(radius, nullptr));
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BallOffset)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

// The ball offset on one thread, and its plain reference: the (2n + 1)^2 cells of
// the ball's square with a square root per cell, as anyone would first write it.
// Aim: BallOffsetOneThread at most 0.6 x BallOffsetReference.
void BallOffsetOneThread(benchmark::State& state)
{
    const auto model = Relief(static_cast<std::int32_t>(state.range(0)));
    // This setting outlives the function, unlike a scoped guard, so the call after the loop has to
    // undo it or later benchmarks would inherit the single thread.
    utSetParallelThreadCount(1);
    for (auto _ : state) benchmark::DoNotOptimize(model->CreateBallOffset(3.0, nullptr));
    utSetParallelThreadCount(0);
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BallOffsetOneThread)->Arg(500)->Unit(benchmark::kMillisecond);

std::vector<float> BruteForceBallOffset(const cmMeshModel& model, double radius)
{
    const std::int32_t columns = model.GetColumns(), rows = model.GetRows();
    const double cell = model.GetAverageCellSize();
    // Half-width of the square in cells: radius 3 over 0.2 gives 15, so 31 x 31 candidates. The
    // minimum of 1 keeps a ring of neighbours even for a radius under half a cell.
    const auto n = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(radius / cell)));
    const float* heights = model.GetHeights();
    std::vector<float> out(static_cast<std::size_t>(columns) * rows, cmNoDataHeight);
    for (std::int32_t row = 0; row < rows; ++row)
        for (std::int32_t column = 0; column < columns; ++column) {
            float best = cmNoDataHeight;
            // Tracks whether a height was taken, so the first one wins whatever value marks no
            // data; a cell with no data in reach keeps that marker.
            bool found = false;
            for (std::int32_t i = -n; i <= n; ++i)
                for (std::int32_t j = -n; j <= n; ++j) {
                    const std::int32_t c = column + j, r = row + i;
                    if (c < 0 || r < 0 || c >= columns || r >= rows) continue;
                    // Squared height of the sphere above this offset: at j = 3, i = 4 and cell 0.2
                    // it is 9 - 0.36 - 0.64 = 8, adding about 2.83. Negative means outside the
                    // ball, and must be skipped before the square root.
                    const double h2 = radius * radius - (j * cell) * (j * cell) - (i * cell) * (i * cell);
                    if (h2 < 0.0) continue;
                    const float h = heights[static_cast<std::size_t>(r) * columns + c];
                    if (!cmHasData(h)) continue;
                    const float z = h + static_cast<float>(std::sqrt(h2));
                    if (!found || z > best) best = z;
                    found = true;
                }
            out[static_cast<std::size_t>(row) * columns + column] = best;
        }
    return out;
}

// Must keep the radius and size of BallOffsetOneThread, or the ratio between them means nothing.
void BallOffsetReference(benchmark::State& state)
{
    const auto model = Relief(static_cast<std::int32_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(BruteForceBallOffset(*model, 3.0));
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BallOffsetReference)->Arg(500)->Unit(benchmark::kMillisecond);

void WriteData(benchmark::State& state)
{
    const auto model = Relief(static_cast<std::int32_t>(state.range(0)));
    for (auto _ : state) {
        // Declared inside the loop so each pass starts from an empty result.
        cmMeshModel::WriteData data;
        benchmark::DoNotOptimize(model->GetWriteData(data));
        state.counters["ratio"] = static_cast<double>(data.rawSize) / static_cast<double>(data.bytes.size());
    }
    // Counts the uncompressed heights at 4 bytes each, 4,000,000 per pass at size 1000, not the
    // compressed output.
    state.SetBytesProcessed(state.iterations() * 4 * state.range(0) * state.range(0));
}
BENCHMARK(WriteData)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
