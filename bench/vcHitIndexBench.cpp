// Hit tests at 1,000 points over 100,000 objects on three layers: through the
// object box index (HitTestEditableLayers), through GEOS's STRtree over the same
// boxes followed by the same exact test in the same walk order, and the linear
// walk of every layer. Counter hits checks the three find the same number.
#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcHitTest.h"
#include "vdContour.h"

namespace {

// A pass runs kPoints hit tests, so a reported time covers 1,000 queries and not one. kTol and
// kSize are world units.
constexpr int kObjects = 100000, kPoints = 1000;
constexpr double kTol = 0.05, kSize = 3000.0;

// The seed is fixed, so the three benchmarks meet the same boxes and points. walk holds plain
// pointers into manager's layers, so the layers must not change once it is filled.
struct Scene {
    vcCadLayerManager manager;
    std::vector<gePoint2> points;
    std::vector<std::pair<vcCadObject*, vcCadLayer*>> walk;  // layers from the top, list order

    Scene() {
        std::mt19937 rng(7);
        // A square starts inside the field but may reach past it: with x = 2999 and s = 6 its
        // right edge lies at 3005.
        std::uniform_real_distribution<double> pos(0.0, kSize), side(0.5, 6.0);
        std::vector<vcCadLayer*> layers;
        for (const char* name : {"a", "b", "c"}) {
            layers.push_back(new vcCadLayer(name));
            manager.AddLayer(layers.back(), -1);
        }
        for (int i = 0; i < kObjects; ++i) {
            const double x = pos(rng), y = pos(rng), s = side(rng);
            auto c = std::make_unique<vdContour>(0.001);
            c->AppendLine(gePoint2{x, y}, gePoint2{x + s, y});
            c->LineTo(x + s, y + s);
            c->LineTo(x, y + s);
            c->LineTo(x, y);
            // Objects are dealt to the layers in turn, so the first gets 33,334 and the other two
            // 33,333 each.
            layers[static_cast<std::size_t>(i) % layers.size()]->AddObject(new vcCadContour(std::move(c)), false);
        }
        for (int i = 0; i < kPoints; ++i) points.push_back(gePoint2{pos(rng), pos(rng)});
        // Counting down must match the layer order in BM_LinearWalk, because BM_GeosStrTree takes
        // positions in walk as its order of search.
        for (int l = manager.GetCount() - 1; l >= 0; --l) {
            vcCadLayer* layer = manager.GetLayerAt(l);
            layer->GetObjects().ForEach([&](vcCadObject* o) { walk.emplace_back(o, layer); });
        }
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// Runs hit(request) at every point and counts the hits.
template <class Hit>
void CountHits(benchmark::State& state, Hit hit) {
    const Scene& scene = TheScene();  // built outside the timing
    // The request is made on the heap and dereferenced because hit takes a non-const reference, to
    // which a temporary would not bind.
    hit(*std::make_unique<vcHitTestRequest>(scene.points[0], kTol, 0));  // and the index with it
    int hits = 0;
    for (auto _ : state) {
        // Reset in each pass, so the counter shows the hits of one pass whatever the iteration
        // count.
        hits = 0;
        for (const gePoint2& p : scene.points) {
            vcHitTestRequest r(p, kTol, vcHitMode::kNodes | vcHitMode::kSpans);
            hits += hit(r);
        }
    }
    state.counters["hits"] = hits;
}

void BM_BoxIndex(benchmark::State& state) {
    CountHits(state, [](vcHitTestRequest& r) { return TheScene().manager.HitTestEditableLayers(r); });
}
BENCHMARK(BM_BoxIndex)->Unit(benchmark::kMillisecond);

void BM_GeosStrTree(benchmark::State& state) {
    Scene& s = TheScene();
    GEOSContextHandle_t h = GEOS_init_r();
    // The tree is packed at its first query, so every insert has to come before the loop.
    GEOSSTRtree* tree = GEOSSTRtree_create_r(h, 16);
    std::vector<GEOSGeometry*> boxes;
    for (std::size_t i = 0; i < s.walk.size(); ++i) {
        const geBox2& b = s.walk[i].first->GetBoundingBox();
        boxes.push_back(GEOSGeom_createRectangle_r(h, b.MinX, b.MinY, b.MaxX, b.MaxY));
        // The item is the position in walk cast to a pointer, not an address. Position 0 becomes a
        // null pointer, which is fine because it is only cast back.
        GEOSSTRtree_insert_r(h, tree, boxes.back(), reinterpret_cast<void*>(i));
    }
    int hits = 0;
    std::vector<std::size_t> found;
    for (auto _ : state) {
        hits = 0;
        for (const gePoint2& p : s.points) {
            // A square of side 2 * kTol round the point: (10, 20) asks for 9.95 to 10.05 by 19.95
            // to 20.05.
            GEOSGeometry* q = GEOSGeom_createRectangle_r(h, p.x - kTol, p.y - kTol, p.x + kTol, p.y + kTol);
            found.clear();
            GEOSSTRtree_query_r(
                h, tree, q,
                [](void* item, void* out) {
                    static_cast<std::vector<std::size_t>*>(out)->push_back(reinterpret_cast<std::size_t>(item));
                },
                &found);
            GEOSGeom_destroy_r(h, q);
            // The tree reports items in its own order. Sorting the positions restores the walk
            // order and puts each layer's candidates side by side, which the run search below
            // relies on.
            std::sort(found.begin(), found.end());
            vcHitTestRequest r(p, kTol, vcHitMode::kNodes | vcHitMode::kSpans);
            // Each layer's run from its end, as the layer's own walk goes.
            for (std::size_t b = 0; b < found.size();) {
                // Candidates [b, e) share a layer. If found is {5, 9, 40000} and only the first
                // two share one, the first run is [0, 2) and tests 9, then 5; the next is [2, 3).
                std::size_t e = b + 1;
                while (e < found.size() && s.walk[found[e]].second == s.walk[found[b]].second) ++e;
                bool hit = false;
                // k is compared before it is decremented, so it runs from e - 1 down to b and the
                // unsigned count also stops correctly when b is 0.
                for (std::size_t k = e; k-- > b && !hit;) hit = s.walk[found[k]].first->HitTest(r);
                if (hit) {
                    ++hits;
                    // A point counts once, and layers further down are not asked, as in the linear
                    // walk.
                    break;
                }
                b = e;
            }
        }
    }
    state.counters["hits"] = hits;
    // The tree and the boxes are destroyed through the context h, so the context is finished last.
    GEOSSTRtree_destroy_r(h, tree);
    for (GEOSGeometry* g : boxes) GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosStrTree)->Unit(benchmark::kMillisecond);

// Asks the layers from the top and stops at the first that reports a hit, with no box lookup
// before it.
void BM_LinearWalk(benchmark::State& state) {
    CountHits(state, [](vcHitTestRequest& r) {
        vcCadLayerManager& m = TheScene().manager;
        bool hit = false;
        for (int l = m.GetCount() - 1; l >= 0 && !hit; --l) hit = m.GetLayerAt(l)->HitTestObjects(r);
        return hit;
    });
}
BENCHMARK(BM_LinearWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
