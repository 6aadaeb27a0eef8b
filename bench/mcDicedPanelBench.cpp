// Tiling: 200,000 feeds in 1,000 polylines through the 12 panels of a 4 x 3
// layout, beside Clipper 6.4 clipping the same open polylines to the same
// rectangles (the reference: the panel should cost at most 1.5 times as much).
// Clipper takes one polyline a call: given all of them at once (or one path of
// 200,000 points) it spends minutes on where the random walks cross.
#include <benchmark/benchmark.h>

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <random>
#include <vector>

#include "mcDicedPanel.h"
#include "mcMaterialBlock.h"
#include "mcToolpathOutput.h"

namespace {

constexpr int kFeeds = 200000;
constexpr int kPolylines = 1000;
constexpr double kScale = 1e4;   // Clipper's integer grid: 0.1 micrometre

class NullConsumer : public mcToolpathOutput {
public:
    bool Begin(ToolpathOutputInfo*, mcToolpath*, utParameterList*) override { return true; }
    void NextToolpath(ToolpathOutputInfo*) override {}
    bool OutputMove(const mcToolpathMove& m, bool) override {
        sum += m.X;
        return true;
    }
    bool End() override { return true; }
    double sum = 0;
};

// Random walks of feeds below the surface over a 1200 x 900 block, each entered
// by a rapid and a plunge and left by a retract.
std::vector<std::vector<mcToolpathMove>> Walks() {
    std::mt19937 rng(7122);
    std::uniform_real_distribution<double> step(-20, 20), start(0, 1);
    std::vector<std::vector<mcToolpathMove>> walks(kPolylines);
    for (auto& moves : walks) {
        double x = start(rng) * 1200, y = start(rng) * 900;
        mcToolpathMove m;
        m.Kind = mcOutputMoveKind::Rapid, m.X = x, m.Y = y, m.Z = 10;
        moves.push_back(m);
        m.Kind = mcOutputMoveKind::Plunge, m.Z = -1;
        moves.push_back(m);
        for (int i = 0; i < kFeeds / kPolylines; ++i) {
            x = std::clamp(x + step(rng), 0.0, 1200.0);
            y = std::clamp(y + step(rng), 0.0, 900.0);
            m.Kind = mcOutputMoveKind::Feed, m.X = x, m.Y = y, m.Z = -1 - (i % 3);
            moves.push_back(m);
        }
        m.Kind = mcOutputMoveKind::Retract, m.Z = 10;
        moves.push_back(m);
    }
    return walks;
}

void BM_PanelsClipFeeds(benchmark::State& state) {
    GetAppMaterialBlock().Setup(true, 1200, 900, 20, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    mcDicedPanelManager layout(300, 300, 0, mcDicedBorders());
    const std::vector<std::vector<mcToolpathMove>> walks = Walks();
    ToolpathOutputInfo info;
    InitToolpathOutputInfo(info);
    NullConsumer sink;
    for (auto _ : state) {
        for (int p = 0; p < layout.GetPanelCount(); ++p) {
            mcDicedPanel& panel = *layout.GetPanel(p);
            panel.SetOutput(3, &sink);
            panel.Begin(&info, nullptr, nullptr);
            for (const auto& moves : walks)
                for (const mcToolpathMove& m : moves) panel.OutputMove(m, false);
            panel.End();
            panel.SetOutput(-1, nullptr);
        }
    }
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(state.iterations() * kFeeds * layout.GetPanelCount());
}
BENCHMARK(BM_PanelsClipFeeds)->Unit(benchmark::kMillisecond);

void BM_ClipperClipsTheSamePolyline(benchmark::State& state) {
    ClipperLib::Paths paths;
    for (const auto& moves : Walks()) {
        ClipperLib::Path& path = paths.emplace_back();
        for (const mcToolpathMove& m : moves)
            if (m.Kind != mcOutputMoveKind::Rapid && m.Kind != mcOutputMoveKind::Retract)
                path.emplace_back(static_cast<ClipperLib::cInt>(m.X * kScale),
                                  static_cast<ClipperLib::cInt>(m.Y * kScale));
    }
    std::size_t pieces = 0;
    for (auto _ : state) {
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 3; ++i) {
                const auto c = [](double v) { return static_cast<ClipperLib::cInt>(v * kScale); };
                const ClipperLib::Path rect = {{c(j * 300), c(i * 300)}, {c(j * 300 + 300), c(i * 300)},
                                               {c(j * 300 + 300), c(i * 300 + 300)}, {c(j * 300), c(i * 300 + 300)}};
                // One polyline at a time: in one call Clipper would also work out
                // where the polylines cross each other, which the panels never need.
                for (const ClipperLib::Path& path : paths) {
                    ClipperLib::Clipper clipper;
                    clipper.AddPath(path, ClipperLib::ptSubject, false);
                    clipper.AddPath(rect, ClipperLib::ptClip, true);
                    ClipperLib::PolyTree tree;
                    clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
                    ClipperLib::Paths open;
                    ClipperLib::OpenPathsFromPolyTree(tree, open);
                    pieces += open.size();
                }
            }
    }
    benchmark::DoNotOptimize(pieces);
    state.SetItemsProcessed(state.iterations() * kFeeds * 12);
}
BENCHMARK(BM_ClipperClipsTheSamePolyline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
