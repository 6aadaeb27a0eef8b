// Geometry snapping over a large drawing against a flat loop over the same snap
// points held in one array: what walking the layers, the objects' flags and each
// contour's cached points costs beyond the distance tests themselves.
//
// 100,000 small closed contours in 10 layers, 1,000 cursor points, only the
// geometry snap on (no guides, no grid, no reference point).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcDesignDocument.h"
#include "vcSelectionList.h"
#include "vcSnapManager.h"
#include "vdContour.h"

namespace {

constexpr int kContours = 100000;
constexpr int kLayers = 10;
constexpr int kCursors = 1000;
constexpr double kPickDistance = 0.5;  // world units, about 4 pixels at a usual zoom
constexpr double kCell = 3.0;          // contours sit on a grid of this pitch

class BenchDocument : public vcDesignDocument {
public:
    vcSelectionList* GetSelection() override { return &selection; }
    veLayerManager* GetLayerManager() override { return &layers; }
    vcSelectionList selection;
    vcCadLayerManager layers;
};

// A ragged hexagon of about 2 units in its grid cell.
std::unique_ptr<vdContour> Hexagon(std::mt19937& rng, double cx, double cy) {
    std::uniform_real_distribution<double> radius(0.7, 1.1);
    auto c = std::make_unique<vdContour>(0.001);
    gePoint2 first;
    for (int k = 0; k < 6; ++k) {
        const double a = k * M_PI / 3.0, r = radius(rng);
        const gePoint2 p{cx + r * std::cos(a), cy + r * std::sin(a)};
        if (k == 0) {
            first = p;
            c->AppendPoint(p);
        } else {
            c->LineTo(p);
        }
    }
    c->LineTo(first);
    return c;
}

struct Drawing {
    BenchDocument doc;
    std::vector<gePoint2> cursors;
    std::vector<vdSnapPoint> flat;  // every contour's snap points, in drawing order

    Drawing() {
        std::mt19937 rng(7);
        for (int l = 0; l < kLayers; ++l) doc.layers.AddLayer(new vcCadLayer("layer"), -1);
        const int side = static_cast<int>(std::ceil(std::sqrt(double(kContours))));
        std::vector<vcCadContour*> contours;
        for (int i = 0; i < kContours; ++i) {
            auto* o = new vcCadContour(Hexagon(rng, (i % side) * kCell, (i / side) * kCell));
            doc.layers.GetLayerAt(i % kLayers)->AddObject(o, false);
            contours.push_back(o);
        }
        std::uniform_real_distribution<double> at(0.0, side * kCell);
        for (int i = 0; i < kCursors; ++i) cursors.push_back({at(rng), at(rng)});
        // Build every snap cache once, then copy the points out.
        for (vcCadContour* o : contours) {
            vdContourSnapCache* cache = o->GetContour()->GetSnapCache();
            cache->BuildSnapPoints();
            flat.insert(flat.end(), cache->Points().begin(), cache->Points().end());
        }
        vcSnapSettings& s = vcSnapManager::Get().Settings();
        s.snapGeometry = true;
        s.snapConstraints = false;
    }
};

Drawing& TheDrawing() {
    static Drawing d;
    return d;
}

void SnapOverLayers(benchmark::State& state) {
    Drawing& d = TheDrawing();
    vcDesignDocument::SetCurrent(&d.doc);
    int hits = 0;
    for (auto _ : state) {
        for (const gePoint2& p : d.cursors) {
            gePoint2 out;
            hits += vcSnapManager::Get().Snap(p, out, kPickDistance, nullptr) != 0;
            benchmark::DoNotOptimize(out);
        }
    }
    vcDesignDocument::ResetCurrent();
    state.counters["hits"] = hits / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kCursors);
}
BENCHMARK(SnapOverLayers)->Unit(benchmark::kMillisecond);

// The nearest snap point strictly within the pick distance, over one array.
void FlatLoopOverSnapPoints(benchmark::State& state) {
    Drawing& d = TheDrawing();
    const double tolSq = kPickDistance * kPickDistance;
    int hits = 0;
    for (auto _ : state) {
        for (const gePoint2& p : d.cursors) {
            const vdSnapPoint* best = nullptr;
            double bestSq = tolSq;
            for (const vdSnapPoint& s : d.flat) {
                const double dx = s.point.x - p.x, dy = s.point.y - p.y;
                const double dd = dx * dx + dy * dy;
                if (dd < bestSq) {
                    bestSq = dd;
                    best = &s;
                }
            }
            hits += best != nullptr;
            benchmark::DoNotOptimize(best);
        }
    }
    state.counters["hits"] = hits / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kCursors);
}
BENCHMARK(FlatLoopOverSnapPoints)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
