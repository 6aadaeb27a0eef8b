// Welding many overlapping vectors: the document's weld of 2,000 overlapping
// circles 10 mm across (CombineSelection kind 0: conversion to polygons, the
// union, arcs put back, the objects replaced with undo) beside one union of the
// same display points called straight on the polygon clipper in the same run:
// one polygon per circle, united as the weld unites its objects (each read
// even-odd on its own, overlaps between them filled), not all circles in one
// even-odd polygon, which would cut a hole wherever two overlap.
// The weld should stay within about twice the plain union; a weld that unites
// one object at a time grows with the square of their number instead.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "CorvaneCadDoc.h"
#include "gpcHeap.h"
#include "tpClipPolygon.h"
#include "umUndoRedoState.h"
#include "vcCadContour.h"
#include "../design/tests/vcRecordingView.h"
#include "vdContour.h"

namespace {

constexpr int kColumns = 50, kRows = 40;  // 2,000 circles
constexpr double kRadius = 5.0, kPitch = 7.0;
// The combinations' polygon tolerance in a millimetre job (10 x 0.001 mm).
constexpr double kDisplayTolerance = 0.01;

// The tests' recording view (paste and weld only invalidate it), handing its
// undo states to the document.
class SilentView : public vcRecordingView {
public:
    vcDesignDocument* GetDocument() const override { return document; }
    vcDesignDocument* document = nullptr;
};

std::unique_ptr<vdContour> Circle(double cx, double cy) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendArc(gePoint2{cx + kRadius, cy}, gePoint2{cx - kRadius, cy}, 1.0);
    c->AppendArc(gePoint2{cx - kRadius, cy}, gePoint2{cx + kRadius, cy}, 1.0);
    return c;
}

template <class Fn>
void ForEachCircle(Fn fn) {
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) fn(c * kPitch, r * kPitch);
}

void BM_DocumentWeld(benchmark::State& state) {
    CorvaneCadDoc doc;
    doc.OnNewDocument();
    SilentView view;
    view.document = &doc;
    doc.AttachView(&view);
    vcCadLayer* layer = doc.GetCadLayerManager().GetActiveLayer();
    for (auto _ : state) {
        state.PauseTiming();
        doc.ClearSelection();
        layer->DeleteAllObjects();
        doc.GetUndoManager()->ClearUndoHistory();
        ForEachCircle([&](double x, double y) {
            auto* object = new vcCadContour(Circle(x, y));
            layer->AddObject(object, true);
            doc.GetSelection()->Add(object, true, true);
        });
        doc.GetSelection()->GroupSelectionFinished();
        state.ResumeTiming();
        benchmark::DoNotOptimize(doc.CombineSelection(0));
    }
    doc.ClearSelection();
}
BENCHMARK(BM_DocumentWeld)->Unit(benchmark::kMillisecond);

void BM_ClipperUnionOfTheSamePoints(benchmark::State& state) {
    std::vector<std::vector<tpClipVertex>> rings;
    ForEachCircle([&](double x, double y) {
        vcCadContour object(Circle(x, y));
        std::vector<gePoint2> points;
        const int n = object.GetDisplayPoints(points, kDisplayTolerance);
        std::vector<tpClipVertex> ring;
        for (int i = 0; i < n; ++i) ring.push_back({points[static_cast<std::size_t>(i)].x, points[static_cast<std::size_t>(i)].y});
        rings.push_back(std::move(ring));
    });
    for (auto _ : state) {
        gpcHeap heap(1000000, 0, 40, 1000);
        std::vector<tpClipPolygon> circles(rings.size());
        std::vector<const tpClipPolygon*> operands;
        for (std::size_t i = 0; i < rings.size(); ++i) {
            tpClipAddContour(circles[i], rings[i].data(), static_cast<int>(rings[i].size()), false);
            operands.push_back(&circles[i]);
        }
        tpClipPolygon result;
        tpClipUniteEach(operands.data(), static_cast<int>(operands.size()), result);
        benchmark::DoNotOptimize(result.numContours);
        tpClipFreePolygon(result);
        for (tpClipPolygon& c : circles) tpClipFreePolygon(c);
    }
}
BENCHMARK(BM_ClipperUnionOfTheSamePoints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
