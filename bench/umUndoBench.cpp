// Deleting 100,000 contours with its undo state, then undoing and redoing the
// step, against writing and reading the same objects through the archive: the
// undo path should cost at most about twice the plain archive round trip (it
// copies the objects twice, reads them once, and finds them by UUID).
#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <vector>

#include "arArchive.h"
#include "umUndoRedoState.h"
#include "umVectorUndoRedoState.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcDesignDocument.h"
#include "vcSelectionList.h"
#include "vdContour.h"

namespace {

constexpr int kContours = 100000;

class BenchDocument : public vcDesignDocument {
public:
    BenchDocument() {
        SetCurrent(this);
        for (int l = 0; l < 4; ++l) layers.AddLayer(new vcCadLayer("layer"), -1);
        for (int i = 0; i < kContours; ++i) {
            auto c = std::make_unique<vdContour>(0.001);
            const double x = (i % 1000) * 2.0, y = (i / 1000) * 2.0;
            c->AppendLine(gePoint2{x, y}, gePoint2{x + 1, y});
            c->LineTo(x + 1, y + 1);
            c->LineTo(x, y + 1);
            c->LineTo(x, y);
            layers.GetLayerAt(i % 4)->AddObject(new vcCadContour(std::move(c)), false);
        }
    }
    ~BenchDocument() override {
        undo.ClearUndoHistory();
        ResetCurrent();
    }
    vcSelectionList* GetSelection() override { return &selection; }
    veLayerManager* GetLayerManager() override { return &layers; }
    umUndoRedoManager* GetUndoManager() override { return &undo; }

    // Every object of every layer, referred to.
    vcCadObjectList All() const {
        vcCadObjectList all(false);
        for (int l = 0; l < layers.GetCount(); ++l) all.AddTailList(const_cast<vcCadObjectList*>(&layers.GetLayerAt(l)->GetObjects()), false);
        return all;
    }

    vcSelectionList selection;
    vcCadLayerManager layers;
    umUndoRedoManager undo;
};

void DeleteUndoRedo(benchmark::State& state) {
    BenchDocument doc;
    for (auto _ : state) {
        {
            vcCadObjectList all = doc.All();
            doc.undo.AddUndoState(std::make_unique<umVectorDeleteState>(345, &all));
        }
        for (int l = 0; l < doc.layers.GetCount(); ++l) doc.layers.GetLayerAt(l)->DeleteAllObjects();
        if (!doc.undo.UndoLastState(&doc) || !doc.undo.RedoLastState(&doc)) state.SkipWithError("undo failed");
        state.PauseTiming();
        doc.undo.UndoLastState(&doc);  // the objects back for the next round
        doc.undo.ClearUndoHistory();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kContours);
}

void ArchiveWriteRead(benchmark::State& state) {
    BenchDocument doc;
    for (auto _ : state) {
        vcCadObjectList all = doc.All();
        std::vector<std::uint8_t> bytes;
        {
            arArchive out(bytes);
            out.WriteObject(&all);
        }
        arArchive in{std::span<const std::uint8_t>(bytes)};
        benchmark::DoNotOptimize(in.ReadObjectAs<vcCadObjectList>());
    }
    state.SetItemsProcessed(state.iterations() * kContours);
}

}  // namespace

BENCHMARK(DeleteUndoRedo)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveWriteRead)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
