// The ray-cast relief: RenderRegion over a 1280 x 720 view of a 2000 x 1000 cell
// relief from above, obliquely and in perspective, on one thread and on four,
// beside a plain ray marcher written here (half-cell steps, nearest cell, the same
// shading). Compare the relief's time with the marcher's of the same run: the
// walk is meant to take at most half the marcher's time on one thread and 0.15 of
// it on four.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "ReliefShadingLight.h"
#include "rlfDrawableRelief.h"
#include "utParallelRows.h"
#include "../components/tests/rlfFakeView.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

std::unique_ptr<rlfDrawableRelief> BenchRelief()
{
    auto r = std::make_unique<rlfDrawableRelief>(2000, 1000, 200.0f, 100.0f);
    for (std::int32_t row = 0; row < 1000; ++row)
        for (std::int32_t c = 0; c < 2000; ++c)
            r->SetHeight(c, row, static_cast<float>(4.0 + 2.0 * std::sin(c * 0.013) * std::cos(row * 0.021)));
    r->SetLimits(7.0f, 6.0f);
    return r;
}

rlfDrawableRelief& Relief()
{
    static const std::unique_ptr<rlfDrawableRelief> relief = BenchRelief();
    return *relief;
}

rlfFakeView MakeView(int camera)
{
    const gePoint3 centre(100, 50, 4);
    switch (camera) {
    case 0: return rlfFakeView(kWidth, kHeight, q3dProjection::Orthographic, centre + geVector3(0, 0, 100), centre, 210);
    case 1: return rlfFakeView(kWidth, kHeight, q3dProjection::Orthographic, centre + geVector3(-80, -120, 90), centre, 230);
    default: return rlfFakeView(kWidth, kHeight, q3dProjection::Perspective, centre + geVector3(60, -140, 110), centre, 1.1);
    }
}

const char* const kCameraNames[] = {"top", "oblique", "perspective"};

void RenderRegion(benchmark::State& state)
{
    rlfDrawableRelief& relief = Relief();
    rlfFakeView view = MakeView(static_cast<int>(state.range(0)));
    utScopedParallelThreads threads(static_cast<std::int32_t>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(relief.RenderRegion(0, 0, kWidth, kHeight, &view, true));
    state.SetLabel(kCameraNames[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The reference: march every pixel's ray from where it enters the box in
// half-cell steps, take the nearest cell, shade as the relief does.
void March(rlfDrawableRelief& relief, rlfFakeView& view)
{
    const geBox3 box = relief.GetBoundingBox();
    const gePoint3 lamp(box.MinX, box.MaxY, box.MaxLength());
    const ReliefShadingLight light(relief.GetBaseColour(), 0.55, 0.6, 7, 0.4, lamp - box.Centre(), 140,
                                   -view.GetViewDirection());
    const double cell = relief.GetCellX(), step = 0.5 * cell;
    const bool perspective = view.GetProjection() == q3dProjection::Perspective;
    q3dImageBuffer& image = *view.GetImageBuffer();
    utParallelRows(kHeight, [&](std::int32_t y, std::int32_t) {
        for (int x = 0; x < kWidth; ++x) {
            const gePoint3 p = view.PixelToWorld(x, y);
            geVector3 d = perspective ? p - view.GetEyePosition() : view.GetViewDirection();
            d.Normalize();
            gePoint3 a, b;
            std::uint32_t colour = 0;
            if (box.ClipLine(p - 10000.0 * d, 20000.0 * d, a, b)) {
                const double length = (b - a).Length();
                for (double t = 0; t <= length; t += step) {
                    const gePoint3 q = a + t * d;
                    const int c = static_cast<int>((q.x - relief.GetOriginX()) / cell);
                    const int r = static_cast<int>((q.y - relief.GetOriginY()) / relief.GetCellY());
                    if (!relief.IsValidCell(c, r)) continue;
                    const float h = relief.GetHeight(c, r);
                    if (h + relief.GetOriginZ() < q.z) continue;
                    geVector3 n(0, 0, 1);
                    relief.GetSurfaceNormal(c, r, n);
                    colour = light.ShadeColour(n, relief.GetBaseColour());
                    break;
                }
            }
            std::uint8_t* px = image.pixels.data() + (static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x) * 4;
            px[0] = static_cast<std::uint8_t>(colour >> 16), px[1] = static_cast<std::uint8_t>(colour >> 8);
            px[2] = static_cast<std::uint8_t>(colour), px[3] = 255;
        }
    }, nullptr, utRowSchedule::Static);
}

void ReferenceMarcher(benchmark::State& state)
{
    rlfDrawableRelief& relief = Relief();
    rlfFakeView view = MakeView(static_cast<int>(state.range(0)));
    utScopedParallelThreads threads(static_cast<std::int32_t>(state.range(1)));
    for (auto _ : state) {
        March(relief, view);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kCameraNames[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void Cases(benchmark::internal::Benchmark* b)
{
    for (int threads : {1, 4})
        for (int camera : {0, 1, 2}) b->Args({camera, threads});
    b->ArgNames({"camera", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(RenderRegion)->Apply(Cases);
BENCHMARK(ReferenceMarcher)->Apply(Cases);

}  // namespace

BENCHMARK_MAIN();
