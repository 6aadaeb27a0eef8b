// Relief height field: the ball offset (rows shared among threads) and the
// compressed write data of a document-sized grid.
#include <benchmark/benchmark.h>

#include <cmath>

#include "cmMeshModel.h"

namespace {

std::unique_ptr<cmMeshModel> Relief(std::int32_t size)
{
    auto m = std::make_unique<cmMeshModel>(size, size, 100.0f, 100.0f);
    for (std::int32_t r = 0; r < size; ++r)
        for (std::int32_t c = 0; c < size; ++c)
            m->SetHeight(c, r, static_cast<float>(2.0 + std::sin(c * 0.05) * std::cos(r * 0.07)));
    return m;
}

void BallOffset(benchmark::State& state)
{
    const auto model = Relief(static_cast<std::int32_t>(state.range(0)));
    const double radius = 3.0;  // a 6 mm ball nose
    for (auto _ : state) benchmark::DoNotOptimize(model->CreateBallOffset(radius, nullptr));
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BallOffset)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

void WriteData(benchmark::State& state)
{
    const auto model = Relief(static_cast<std::int32_t>(state.range(0)));
    for (auto _ : state) {
        cmMeshModel::WriteData data;
        benchmark::DoNotOptimize(model->GetWriteData(data));
        state.counters["ratio"] = static_cast<double>(data.rawSize) / static_cast<double>(data.bytes.size());
    }
    state.SetBytesProcessed(state.iterations() * 4 * state.range(0) * state.range(0));
}
BENCHMARK(WriteData)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
