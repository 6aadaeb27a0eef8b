// Plate production against the work it cannot avoid.
//
// 1,000 plates from a template of one rectangle and one text block with two
// variables (a name from the table and a three-digit counter), 20 x 50 plates a
// sheet, on a document of its own:
//
//   BM_Produce     plPlateProduction::Produce (copies, layers, merged texts, undo);
//   BM_TextsOnly   CreateTextFromLayoutSettings of the same 1,000 merged texts.
// BM_Compare runs both in each iteration and reports ratio (produce / texts,
// aimed at 2 or less) from times taken in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CorvaneCadDoc.h"
#include "mcMaterialBlock.h"
#include "plPlateProduction.h"
#include "tpBenchShapes.h"
#include "txtBlock.h"
#include "txtLayoutSettings.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"
#include "vdContour.h"

namespace {

using tp::bench::Clock;
using tp::bench::Seconds;

constexpr int kPlates = 1000;

txtLayoutSettings Settings() {
    txtLayoutSettings s;
    s.fontName = "DejaVu Sans";
    s.anchor = {5, 8};
    s.height = 6;
    return s;
}

std::string Row(int i) { return "Name " + std::to_string(i); }

struct Job {
    std::unique_ptr<CorvaneCadDoc> doc;
    std::unique_ptr<plPlateProduction> production;
};

Job MakeJob() {
    Job job;
    job.doc = std::make_unique<CorvaneCadDoc>();
    job.doc->OnNewDocument();
    GetAppMaterialBlock().Setup(true, 2440, 1220, 10, 0, {0, 0}, 0);
    vcCadLayer* layer = job.doc->GetCadLayerManager().GetActiveLayer();
    auto c = std::make_unique<vdContour>();
    c->AppendLine({0, 0}, {40, 0});
    c->LineTo({40, 20});
    c->LineTo({0, 20});
    c->LineTo({0, 0});
    auto* rect = new vcCadContour(std::move(c));
    layer->AddObject(rect, true);
    txtBlock* text = CreateTextFromLayoutSettings(Settings(), "!!name!! No. !!num!!").release();
    layer->AddObject(text, true);
    job.doc->GetSelection()->Add(rect, true, false);
    job.doc->GetSelection()->Add(text, true, false);
    job.production = std::make_unique<plPlateProduction>(*job.doc);
    plPlateProduction& p = *job.production;
    std::string table;
    for (int i = 0; i < kPlates; ++i) table += Row(i) + "\r\n";
    p.ParseDataText(table);
    for (int i = 0; i < p.VariableCount(); ++i) {
        txtVariable& v = *p.Variable(i);
        plPlateProduction::ChooseSource(v, v.name == "name" ? 2 : 1);
        if (v.name == "num") v.SetWidth(3);
    }
    p.autoCalculate = false;
    p.layout.numPlatesX = 20;
    p.layout.numPlatesY = 50;
    return job;
}

std::size_t Produce(Job& job) {
    job.production->Produce(nullptr);
    return job.doc->GetCadLayerManager().GetCount();
}

std::size_t TextsOnly() {
    std::size_t n = 0;
    char number[8];
    for (int i = 0; i < kPlates; ++i) {
        std::snprintf(number, sizeof number, "%03d", i + 1);
        n += CreateTextFromLayoutSettings(Settings(), Row(i) + " No. " + number) != nullptr;
    }
    return n;
}

void BM_Produce(benchmark::State& state) {
    Job job = MakeJob();
    for (auto _ : state) benchmark::DoNotOptimize(Produce(job));
}
BENCHMARK(BM_Produce)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TextsOnly(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(TextsOnly());
}
BENCHMARK(BM_TextsOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Compare(benchmark::State& state) {
    Job job = MakeJob();
    double produce = 0, texts = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(Produce(job));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(TextsOnly());
        const auto t2 = Clock::now();
        produce += Seconds(t0, t1);
        texts += Seconds(t1, t2);
    }
    state.counters["ratio"] = texts > 0 ? produce / texts : 0;
}
BENCHMARK(BM_Compare)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
