// Saving and loading a design document of 1,000 contours of 100 lines and arcs
// (100,000 spans) and ten toolpaths, against moving the same streams through
// the compound file alone. Budgets: LoadDocument at most 4x the raw read,
// SaveToFile at most 3x the raw write (the archives' own work is the rest).
// Compare the ratios of one run: absolute times vary with the machine's load.
//
// LoadDocument opens the file into a job that holds an empty document, as the
// first open after starting does: freeing a drawing that was open before is
// the cost of closing that one (ReplaceDocument shows the two together). glibc
// merges the small chunks a close freed at the next large request, which would
// be inside the timed load: the untimed close merges them itself (mallopt
// consolidates before it sets anything; 128 bytes is the default it sets
// again). Memory stays mapped, as in a program that has run a while; a heap
// handed back to the system (malloc_trim) makes the load fault in every page.
//
// Toolpaths and tools, third round: the toolpath stream was read
// twice (apart, to check its moves, then again into the job) and each of the
// ten tools tabulated its profile again (about 20,000 samples). Read once now,
// and tools of one profile share one tabulation: the timed load went from
// about 71.9 to 62.6 M instructions (callgrind), the toolpaths' part from 9.8
// to 0.6 M; 8.5-9.3x the raw read before, 7.1-8.9x after (a loaded machine).
//
// The drawing, third round: a plain line or arc tagged with a class read
// before is made from its fields in place (no class lookup, index-map entry or
// virtual reads; anything else takes the general path), the loading archive
// keeps map entries only for what may still be referred to, and the pool's
// common paths need no stack frame. The drawing's part went from about 45 to
// 20.6 M instructions, the timed load (with the tools' round) from 70.5 to
// 36.8 M; 3.5-4.8x the raw read against 5.2-7.1x for main in the same runs
// (load average 20-37). Left: the pool's first touch of recycled blocks (17 %
// of the time), the span reader (15 %, mostly waiting on the stream), the
// digests' CRC (11 %) and the storage's own read (22 %: copy and zero-fill,
// the raw read's work too).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CorvaneCadDoc.h"
#include "arArchive.h"
#include "mcToolKinds.h"
#include "mcMaterialBlock.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "mcToolpathPosData.h"
#include "stCompoundFile.h"
#include "tpBenchTools.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vdContour.h"

namespace {

constexpr int kContours = 1000;
constexpr int kSpansEach = 100;
constexpr int kToolpaths = 10;

using Streams = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

std::string Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/dcDocumentFileBenchXXXXXX";
        return std::string(::mkdtemp(pattern) ? pattern : "/tmp");
    }();
    return folder;
}

// A closed contour of alternating lines and quarter-bulge arcs around a circle.
std::unique_ptr<vdContour> Contour(int index) {
    auto c = std::make_unique<vdContour>(0.001);
    const double cx = (index % 40) * 30.0, cy = (index / 40) * 30.0, r = 12.0;
    auto at = [&](int k) {
        const double a = 2 * M_PI * k / kSpansEach;
        return gePoint3(cx + r * std::cos(a), cy + r * std::sin(a), 0);
    };
    for (int k = 0; k < kSpansEach; ++k) {
        if (k % 2 == 0)
            c->AddLine(at(k), at(k + 1));
        else
            c->AddArc(at(k), at(k + 1), 0.05, 0.0);
    }
    return c;
}

struct Fixture {
    Fixture() {
        GetAppMaterialBlock().Setup(true, 1200, 800, 20, 0, gePoint2(0, 0), 0);
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        emptyPath = Folder() + "/empty.ktp";
        doc->SaveToFile(emptyPath);
        vcCadLayer* layer = doc->GetCadLayerManager().GetActiveLayer();
        for (int i = 0; i < kContours; ++i) layer->AddObject(new vcCadContour(Contour(i)), false);
        for (int t = 0; t < kToolpaths; ++t) {
            GetToolpathManager().AppendToolpath(std::make_unique<mcToolpath>(
                "Profile " + std::to_string(t + 1), std::make_unique<mcEndMillTool>(tp::bench::ToolData(6, 2)),
                mcToolpathPosData(), nullptr));
        }
        path = Folder() + "/bench.ktp";
        doc->SaveToFile(path);
        Collect(path);
    }
    ~Fixture() {
        doc.reset();
        std::system(("rm -rf '" + Folder() + "'").c_str());
    }

    void Collect(const std::string& file) {
        std::string error;
        std::unique_ptr<stCompoundFile> f = stCompoundFile::Open(file, error);
        std::unique_ptr<stStorage> root = f->Root();
        for (const stEntry& e : root->Entries()) {
            std::unique_ptr<stStorage> s = root->OpenStorage(e.name, error);
            for (const stEntry& inner : s->Entries()) {
                streams.emplace_back(e.name + "/" + inner.name, std::vector<std::uint8_t>());
                s->ReadStream(inner.name, streams.back().second, error);
            }
        }
    }

    std::unique_ptr<CorvaneCadDoc> doc;
    std::string path;
    std::string emptyPath;
    Streams streams;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_LoadDocument(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        ResetToolpathManager();
        f.doc->LoadDocument(f.emptyPath);  // the previous repetition's drawing goes here, untimed
        ::mallopt(M_MXFAST, 128);
        state.ResumeTiming();
        benchmark::DoNotOptimize(f.doc->LoadDocument(f.path));
    }
    // A digest that failed would have left the drawing out and the time short.
    if (f.doc->GetCadLayerManager().GetObjectCount() != kContours || GetToolpathManager().GetCount() != kToolpaths)
        state.SkipWithError("the document did not load whole");
}
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMillisecond);

// The same file opened over itself: the open drawing and toolpaths are freed
// inside the timed load.
void BM_ReplaceDocument(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        ResetToolpathManager();
        benchmark::DoNotOptimize(f.doc->LoadDocument(f.path));
    }
}
BENCHMARK(BM_ReplaceDocument)->Unit(benchmark::kMillisecond);

void BM_ReadStreamsRaw(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        std::string error;
        std::unique_ptr<stCompoundFile> file = stCompoundFile::Open(f.path, error);
        std::unique_ptr<stStorage> root = file->Root();
        std::vector<std::uint8_t> bytes;
        for (const stEntry& e : root->Entries()) {
            std::unique_ptr<stStorage> s = root->OpenStorage(e.name, error);
            for (const stEntry& inner : s->Entries()) s->ReadStream(inner.name, bytes, error);
        }
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ReadStreamsRaw)->Unit(benchmark::kMillisecond);

// Where LoadDocument's time goes: the layers' own reader over the same stream.
void BM_ReadCadDataOnly(benchmark::State& state) {
    Fixture& f = Shared();
    const std::vector<std::uint8_t>* cad = nullptr;
    for (const auto& [name, bytes] : f.streams)
        if (name == "VectorData/2dDataV2") cad = &bytes;
    for (auto _ : state) {
        vcCadLayerManager layers;
        arArchive ar{std::span<const std::uint8_t>(*cad)};
        std::int32_t version = 0;
        ar >> version;
        layers.Serialize(ar);
        benchmark::DoNotOptimize(layers.GetCount());
    }
}
BENCHMARK(BM_ReadCadDataOnly)->Unit(benchmark::kMillisecond);

void BM_SaveToFile(benchmark::State& state) {
    Fixture& f = Shared();
    const std::string target = Folder() + "/save.ktp";
    for (auto _ : state) benchmark::DoNotOptimize(f.doc->SaveToFile(target));
}
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond);

void BM_WriteStreamsRaw(benchmark::State& state) {
    Fixture& f = Shared();
    const std::string target = Folder() + "/raw.ktp";
    for (auto _ : state) {
        std::string error;
        std::unique_ptr<stCompoundFile> file = stCompoundFile::Create(target, true, error);
        {
            std::unique_ptr<stStorage> root = file->Root();
            std::map<std::string, std::unique_ptr<stStorage>> storages;
            for (const auto& [name, bytes] : f.streams) {
                const std::string storage = name.substr(0, name.find('/'));
                if (!storages.count(storage)) storages[storage] = root->CreateStorage(storage, error);
                storages[storage]->WriteStream(name.substr(name.find('/') + 1), bytes, error);
            }
        }
        benchmark::DoNotOptimize(file->Commit(error));
    }
}
BENCHMARK(BM_WriteStreamsRaw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
