// Reordering cut sections: rewriting a 20,000-section stream in the given order
// (option 10, so that the rewrite alone is measured), beside copying the same
// stream section by section (the reference: at most 3 times as long).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "mcMoveStream.h"
#include "mcSequencingData.h"
#include "mcToolKinds.h"
#include "mcToolpath.h"
#include "mcToolpathOrderer.h"

namespace {

constexpr int kSections = 20000;

// The running offset at is handed to each writer, which returns the length of its record; the
// lambda returns the total. Six records per section, plus the start, the last rapid and the end,
// make 120,003.
std::vector<std::uint8_t> Stream() {
    return mcBuildMoveStream([](auto& sink) {
        const mcMovePoint home{0, 0, 20, 0};
        std::size_t at = WritePointMove(sink, mcMoveKind::Start, home, 0);
        mcMovePoint cur = home;
        for (int i = 0; i < kSections; ++i) {
            // Sections stand on a grid 200 to a row, 5 apart: i = 4321 gives column 121 and, by
            // integer division, row 21, so x = 605 and y = 105.
            const float x = static_cast<float>(i % 200) * 5.0f, y = static_cast<float>(i / 200) * 5.0f;
            const mcMovePoint top{x, y, 6, 0}, down{x, y, -2, 0}, along{x + 3, y, -2, 0}, up{x + 3, y, 6, 0};
            // This link from the previous section's end is written before SectionStart, so it
            // belongs to no section.
            at += WriteLineMove(sink, mcMoveKind::Rapid, cur, top, at);
            at += WritePointMove(sink, mcMoveKind::SectionStart, top, at);
            at += WriteLineMove(sink, mcMoveKind::Plunge, top, down, at);
            at += WriteLineMove(sink, mcMoveKind::Feed, down, along, at);
            at += WriteLineMove(sink, mcMoveKind::Retract, along, up, at);
            at += WritePointMove(sink, mcMoveKind::SectionEnd, up, at);
            cur = up;
        }
        at += WriteLineMove(sink, mcMoveKind::Rapid, cur, home, at);
        return at + WritePointMove(sink, mcMoveKind::End, home, at);
    });
}

std::unique_ptr<mcTool> Mill() {
    mcToolData d;
    d.InMM = true;
    d.ToolDia = 3;
    return std::make_unique<mcEndMillTool>(d);
}

void BM_RewriteSections(benchmark::State& state) {
    const std::vector<std::uint8_t> stream = Stream();
    mcSequencingData keep;
    keep.SetSequenceType(10, true);
    mcToolpath tp("Bench", Mill(), mcToolpathPosData(), nullptr);
    for (auto _ : state) {
        // The rewrite works on tp itself, so every pass needs the stream in its first order again;
        // loading it is kept off the clock.
        state.PauseTiming();
        tp.SetMoveData(stream);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReorderToolpathSections(tp, keep));
    }
    state.SetItemsProcessed(state.iterations() * kSections);
}
BENCHMARK(BM_RewriteSections)->Unit(benchmark::kMillisecond);

void BM_CopySectionBySection(benchmark::State& state) {
    const std::vector<std::uint8_t> stream = Stream();
    for (auto _ : state) {
        std::vector<std::uint8_t> copy;
        const std::uint8_t* open = nullptr;
        // The range copied runs from the SectionStart record through the whole SectionEnd record,
        // hence the added span. Linking rapids and the stream's own start and end are left out.
        // The pointer open stays valid because stream is not changed, and resetting it makes an
        // end without a start copy nothing.
        ForEachMoveRecord(stream.data(), stream.size(), {}, [&](mcMoveRecord r) {
            if (r.Kind() == mcMoveKind::SectionStart) open = r.at;
            if (r.Kind() == mcMoveKind::SectionEnd && open) {
                copy.insert(copy.end(), open, r.at + MoveRecordSpan(r));
                open = nullptr;
            }
            return true;
        });
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * kSections);
}
BENCHMARK(BM_CopySectionBySection)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
