// Projection onto the model with the tool's shape: ProjectContourGroup of raster
// passes 0.5 mm apart over 300 x 300 mm, onto a 1500 x 1500 relief (0.2 mm
// cells) with a 6 mm ball, against a plain drop cutter written here that visits
// every cell of the ball's square with a std::sqrt per cell, on the same samples
// (every cell size along each pass, as the projection takes them).
//
// The two drop heights are compared before timing; the largest difference is
// shown as the counter "max_dz" (the tool's profile tables against the exact
// sphere). Aim: the projection at most 0.2 x the plain cutter's time. It runs
// on one thread and on four (the argument); four at most 0.3 of one thread's
// time, with the same contours (counter same_as_1_thread, and the digest on
// standard error).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "cmMeshModel.h"
#include "mcDropCutter.h"
#include "mcToolKinds.h"
#include "vdContour.h"
#include "utParallelRows.h"
#include "vdContourGroup.h"
#include "vdSpan.h"

namespace {

constexpr std::int32_t kCells = 1500;
constexpr float kSize = 300.0f;
constexpr double kPassStep = 0.5;
constexpr double kBallDiameter = 6.0;
constexpr float kLift = 50.0f;
constexpr float kFloor = -100.0f;

std::unique_ptr<cmMeshModel> Relief() {
    auto grid = std::make_unique<cmMeshModel>(kCells, kCells, kSize, kSize);
    const double cell = kSize / kCells;
    for (std::int32_t row = 0; row < kCells; ++row)
        for (std::int32_t column = 0; column < kCells; ++column) {
            const double x = (column + 0.5) * cell, y = (row + 0.5) * cell;
            grid->SetHeight(column, row, static_cast<float>(5.0 + 3.0 * std::sin(x / 20.0) * std::cos(y / 25.0)));
        }
    return grid;
}

std::unique_ptr<mcBallNoseTool> Ball() {
    mcToolData d;
    d.InMM = true;
    d.ToolDia = kBallDiameter;
    return std::make_unique<mcBallNoseTool>(d);
}

// Passes along x, inside the relief by the ball's radius.
std::unique_ptr<vdContourGroup> Passes() {
    auto group = std::make_unique<vdContourGroup>(true);
    const double r = kBallDiameter / 2;
    for (double y = r; y <= kSize - r; y += kPassStep) {
        auto pass = std::make_unique<vdContour>(0.001);
        pass->StartAt({r, y, 0});
        pass->LineTo({kSize - r, y, 0});
        group->AddTail(std::move(pass));
    }
    return group;
}

// The samples the projection takes along the passes: every cell size.
std::vector<gePoint2> Samples(const cmMeshModel& grid) {
    std::vector<gePoint2> out;
    const double r = kBallDiameter / 2, cell = grid.GetAverageCellSize();
    const double length = kSize - 2 * r;
    const auto m = static_cast<int>(length / cell);
    for (double y = r; y <= kSize - r; y += kPassStep)
        for (int j = 0; j <= m; ++j) out.emplace_back(r + length * j / m, y);
    return out;
}

// The plain drop cutter: the highest tip at which the ball touches any cell
// centre of its square.
float PlainDropHeight(const cmMeshModel& grid, const gePoint2& p) {
    const double cell = grid.GetCellX(), r = kBallDiameter / 2;
    const auto n = static_cast<std::int32_t>(std::ceil(r / cell));
    const auto c0 = static_cast<std::int32_t>(std::floor(p.x / cell));
    const auto r0 = static_cast<std::int32_t>(std::floor(p.y / cell));
    double best = -1e30;
    for (std::int32_t row = std::max(0, r0 - n); row <= std::min(kCells - 1, r0 + n); ++row)
        for (std::int32_t column = std::max(0, c0 - n); column <= std::min(kCells - 1, c0 + n); ++column) {
            const double dx = (column + 0.5) * cell - p.x, dy = (row + 0.5) * cell - p.y;
            const double d2 = dx * dx + dy * dy;
            if (d2 > r * r) continue;
            best = std::max(best, grid.GetHeight(column, row) - (r - std::sqrt(r * r - d2)));
        }
    return static_cast<float>(best);
}

// The projected passes in one number (span count and every span end, weighted
// by position), equal whatever the thread count.
double Digest(const vdContourGroup& g) {
    double sum = 0;
    long k = 0;
    for (auto pos = g.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        for (auto sp = c->GetHeadPosition(); sp;) {
            const vdSpan* s = c->GetNext(sp);
            const gePoint3& e = s->EndPoint3D();
            sum += static_cast<double>(++k % 101 + 1) * (e.x + 2 * e.y + 3 * e.z);
        }
    }
    return sum + static_cast<double>(k);
}

void BM_ProjectContourGroup(benchmark::State& state) {
    const utScopedParallelThreads threads(static_cast<std::int32_t>(state.range(0)));
    auto grid = Relief();
    auto ball = Ball();
    auto passes = Passes();
    mcDropCutter sampler;
    SetupDropCutter(sampler, ball.get(), grid.get(), true, false, 0.0f, true, nullptr);
    double maxDz = 0;
    for (const gePoint2& p : Samples(*grid))
        maxDz = std::max(maxDz, static_cast<double>(std::fabs(sampler.GetHeight(p, true) - PlainDropHeight(*grid, p))));
    double digest = 0;
    for (auto _ : state) {
        auto projected = sampler.ProjectContourGroup(passes.get(), true, 0.01, kLift, 0.0f, kFloor);
        benchmark::DoNotOptimize(projected.get());
        state.PauseTiming();
        digest = projected ? Digest(*projected) : -1.0;
        state.ResumeTiming();
    }
    static double oneThread = 0;
    if (state.range(0) == 1) oneThread = digest;
    state.counters["max_dz"] = maxDz;
    state.counters["same_as_1_thread"] = digest == oneThread ? 1 : 0;  // exact on purpose
    std::fprintf(stderr, "projection digest %.17g\n", digest);
    ReleaseDropCutter(sampler);
}

void BM_PlainDropCutter(benchmark::State& state) {
    auto grid = Relief();
    const std::vector<gePoint2> samples = Samples(*grid);
    for (auto _ : state) {
        double sum = 0;
        for (const gePoint2& p : samples) sum += PlainDropHeight(*grid, p);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["samples"] = static_cast<double>(samples.size());
}

}  // namespace

BENCHMARK(BM_ProjectContourGroup)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainDropCutter)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
