// Previewing a whole job: 20,000 feed moves in three toolpaths (a ball-nose
// profile, an end-mill pocket and a V-bit carve) cut into a 2,000,000-cell
// simulation relief, animation off, fill mode 2, three ways on the same moves:
//  - Job: the preview as the panel runs it (SimulateAllToolpaths: snapshot, the
//    simulation consumer, MarkCutCells and the toolpath colouring);
//  - BareLoop: the tools' swept cutter loop alone (PrepareCutting,
//    CutAlongSegment per move, as mcToolCutBench runs it);
//  - BruteForce: a plain stamp written here, placing each tool every half cell
//    along every move and taking std::sqrt on every cell of its square.
// BM_Job runs on one thread and on four (its argument): the cutting is split
// into bands of rows that threads cut at once, target four threads at most 0.3
// of one thread's wall time with the same grid.
// Targets: Job at most 1.3 x BareLoop and at most 0.1 x BruteForce. Before
// timing, the job's grid is compared with the bare loop's (counter
// max_diff_vs_bare).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "../geometry/tests/q3dRecordingView.h"
#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "cmMeshModel.h"
#include "mcMaterialBlock.h"
#include "mcMoveStream.h"
#include "mcToolKinds.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "q3dDrawable.h"
#include "q3dSimulation.h"
#include "rlfDrawableRelief.h"
#include "utParallelRows.h"

namespace {

constexpr std::int32_t kColumns = 2000, kRows = 1000;
constexpr double kWidth = 200, kHeight = 100, kThickness = 20;
constexpr double kCell = kWidth / kColumns;

struct Segment {
    gePoint3 from, to;
};
enum class Kind { Ball, Flat, VBit };
struct Pass {
    const char* name;
    Kind kind;
    double diameter;
    std::vector<Segment> moves;   // joined end to start
};

mcToolData Data(double diameter) {
    mcToolData d;
    d.InMM = true;
    d.ToolDia = diameter;
    d.Stepdown = 50;
    d.FeedRate = 1000;
    d.PlungeRate = 300;
    d.RateUnits = mcFeedRateUnits::MM_MIN;
    return d;
}
std::unique_ptr<mcTool> MakeTool(const Pass& p) {
    switch (p.kind) {
    case Kind::Ball: return std::make_unique<mcBallNoseTool>(Data(p.diameter));
    case Kind::Flat: return std::make_unique<mcEndMillTool>(Data(p.diameter));
    default: return std::make_unique<mcVBitTool>(90.0, Data(p.diameter));
    }
}

// Joins the points into segments, each coordinate rounded to float as the move
// stream stores it, so that all three cutters see the toolpath's own points.
std::vector<Segment> Chain(const std::vector<gePoint3>& points) {
    auto stored = [](const gePoint3& p) {
        return gePoint3(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    };
    std::vector<Segment> s;
    for (std::size_t i = 1; i < points.size(); ++i) s.push_back({stored(points[i - 1]), stored(points[i])});
    return s;
}

// 4,000 moves: an ellipse of chords round the block at two depths.
Pass Profile() {
    std::vector<gePoint3> p;
    for (int i = 0; i <= 4000; ++i) {
        const double a = 2 * 3.14159265358979 * (i % 2000) / 2000.0, z = i < 2000 ? -1.0 : -2.5;
        p.emplace_back(100 + 90 * std::cos(a), 50 + 42 * std::sin(a), z);
    }
    return {"profile", Kind::Ball, 6, Chain(p)};
}
// 12,000 moves: 24 raster rows 3 mm apart over 60 x 70 mm, each of 500 pieces.
Pass Pocket() {
    std::vector<gePoint3> p;
    for (int row = 0; row < 24; ++row) {
        const double y = 15.05 + 3 * row;
        for (int k = 0; k <= 499; ++k) {
            const double t = row % 2 ? 1 - k / 499.0 : k / 499.0;
            p.emplace_back(70 + 60 * t, y, -3);
        }
    }
    return {"pocket", Kind::Flat, 6, Chain(p)};
}
// 4,000 moves: a zigzag carve whose depth rises and falls, never level.
Pass Carve() {
    std::vector<gePoint3> p;
    for (int i = 0; i <= 4000; ++i) {
        const double t = i / 4000.0;
        p.emplace_back(20 + 160 * t, 50 + 20 * std::sin(t * 40), -0.5 - 1.5 * std::fabs(std::sin(t * 97)));
    }
    return {"carve", Kind::VBit, 12, Chain(p)};
}
std::vector<Pass> Job() { return {Profile(), Pocket(), Carve()}; }

// A toolpath of one section: to the first point, every move a feed, retract.
std::unique_ptr<mcToolpath> MakeToolpath(const Pass& pass, std::uint32_t colour) {
    auto tp = std::make_unique<mcToolpath>(pass.name, MakeTool(pass), mcToolpathPosData(), nullptr);
    const mcToolpath& t = *tp;
    tp->SetMoveData(mcBuildMoveStream([&](auto& sink) {
        auto point = [](const gePoint3& g) {
            return mcMovePoint{static_cast<float>(g.x), static_cast<float>(g.y), static_cast<float>(g.z), 0};
        };
        const mcMovePoint home{0, 0, 40, 0};
        mcMovePoint cur = home;
        std::size_t at = WritePointMove(sink, mcMoveKind::Start, home, 0);
        at = t.WriteMoveTo(sink, cur, point(pass.moves.front().from), at);
        at += WritePointMove(sink, mcMoveKind::SectionStart, cur, at);
        for (const Segment& s : pass.moves) at += WriteLineMove(sink, mcMoveKind::Feed, point(s.from), point(s.to), at);
        cur = point(pass.moves.back().to);
        at = t.WriteRetractToSafeZ(sink, cur, at);
        at += WritePointMove(sink, mcMoveKind::SectionEnd, cur, at);
        return at + WritePointMove(sink, mcMoveKind::End, home, at);
    }));
    tp->SetPreviewColour(colour);
    tp->SetPreviewColourMode(1);
    return tp;
}

// The open document with its simulation relief and the job's toolpaths.
struct Session {
    Session() {
        GetAppMaterialBlock().Setup(true, kWidth, kHeight, kThickness, mcMBXYOrigin::BLC, gePoint2(0, 0),
                                    mcMBZOrigin::Z_TOP);
        SetAnimateSimulation(false);
        SetSimulationFillMode(2);
        SetMaterialIndex(0);
        q3dSetView(&view);
        doc = std::make_unique<CorvaneCadDoc>();
        ok = doc->GetModelManager()->CreateSimulation(kColumns, kRows, kWidth, kHeight, 0, 0, 0) &&
             GetSimulationTexture() != nullptr;
        const std::uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
        int k = 0;
        for (const Pass& p : Job()) ok = GetToolpathManager().AppendToolpath(MakeToolpath(p, colours[k++])) && ok;
    }
    ~Session() {
        doc.reset();
        q3dSetView(nullptr);
        ResetToolpathManager();
        ResetSceneList();
    }
    rlfDrawableRelief& Relief() { return *doc->GetModelManager()->GetSimulationModel(); }

    q3dRecordingView view;   // the view the preview needs; it records only redraws here
    std::unique_ptr<CorvaneCadDoc> doc;
    bool ok = false;
};

std::unique_ptr<cmMeshModel> Block() {
    auto grid = std::make_unique<cmMeshModel>(kColumns, kRows, static_cast<float>(kWidth), static_cast<float>(kHeight));
    grid->FillAndInvalidate(0);
    return grid;
}

void BareLoop(cmMeshModel& grid, const std::vector<Pass>& job) {
    for (const Pass& p : job) {
        std::unique_ptr<mcTool> tool = MakeTool(p);
        tool->PrepareCutting(&grid, nullptr, true, 0);
        bool first = true;
        for (const Segment& s : p.moves) {
            tool->CutAlongSegment(s.from, s.to, first, 0.0f, true, grid);
            first = false;
        }
        tool->FreeCachedGeometry();
    }
}

// The plain stamp: the tool's whole square at every half cell, a square root
// per cell.
void BruteForcePlace(cmMeshModel& grid, const Pass& p, double x, double y, double z) {
    const double radius = p.diameter / 2;
    const auto reach = static_cast<std::int32_t>(std::ceil(radius / kCell));
    const auto cx = static_cast<std::int32_t>(std::floor(x / kCell + 0.5));
    const auto cy = static_cast<std::int32_t>(std::floor(y / kCell + 0.5));
    float* h = grid.GetHeights();
    for (std::int32_t row = std::max(cy - reach, 0); row <= std::min(cy + reach, kRows - 1); ++row) {
        const double dy = row * kCell - y;
        for (std::int32_t col = std::max(cx - reach, 0); col <= std::min(cx + reach, kColumns - 1); ++col) {
            const double dx = col * kCell - x;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > radius) continue;
            double bottom = z;
            if (p.kind == Kind::Ball) bottom += radius - std::sqrt(radius * radius - d * d);
            else if (p.kind == Kind::VBit) bottom += d;   // 90 degrees: slope 1
            float& cell = h[static_cast<std::size_t>(row) * kColumns + static_cast<std::size_t>(col)];
            if (cell > bottom) cell = static_cast<float>(bottom);
        }
    }
}
void BruteForce(cmMeshModel& grid, const std::vector<Pass>& job) {
    for (const Pass& p : job)
        for (const Segment& s : p.moves) {
            const double dx = s.to.x - s.from.x, dy = s.to.y - s.from.y;
            const int n = std::max(1, static_cast<int>(std::ceil(std::sqrt(dx * dx + dy * dy) / (kCell / 2))));
            for (int k = 0; k <= n; ++k) {
                const double t = static_cast<double>(k) / n;
                BruteForcePlace(grid, p, s.from.x + t * dx, s.from.y + t * dy, s.from.z + t * (s.to.z - s.from.z));
            }
        }
}

double LargestDifference(const cmMeshModel& a, const cmMeshModel& b) {
    double worst = 0;
    const std::size_t n = static_cast<std::size_t>(kColumns) * kRows;
    for (std::size_t i = 0; i < n; ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(a.GetHeights()[i]) - b.GetHeights()[i]));
    return worst;
}

void BM_Job(benchmark::State& state) {
    const utScopedParallelThreads threads(static_cast<std::int32_t>(state.range(0)));
    Session session;
    if (!session.ok) {
        state.SkipWithError("no simulation relief or toolpaths");
        return;
    }
    const std::vector<Pass> job = Job();
    std::int64_t marked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetSimulationModel();
        state.ResumeTiming();
        if (!SimulateAllToolpaths()) state.SkipWithError("a toolpath failed to simulate");
        benchmark::DoNotOptimize(GetCutMarks().data());
    }
    marked = std::count_if(GetCutMarks().begin(), GetCutMarks().end(), [](std::uint8_t m) { return m != 0; });
    auto bare = Block();
    BareLoop(*bare, job);
    state.counters["max_diff_vs_bare"] = LargestDifference(session.Relief(), *bare);
    state.counters["marked_cells"] = static_cast<double>(marked);
    state.counters["threads"] = static_cast<double>(utParallelThreadCount());
}

void BM_BareLoop(benchmark::State& state) {
    const std::vector<Pass> job = Job();
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = Block();
        state.ResumeTiming();
        BareLoop(*grid, job);
        benchmark::DoNotOptimize(grid->GetHeights());
    }
}

void BM_BruteForce(benchmark::State& state) {
    const std::vector<Pass> job = Job();
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = Block();
        state.ResumeTiming();
        BruteForce(*grid, job);
        benchmark::DoNotOptimize(grid->GetHeights());
    }
}

}  // namespace

BENCHMARK(BM_Job)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BruteForce)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
