// The selection tool's two hot paths.
//
// Box selection: 100,000 small squares on three layers, a box dragged over
// about 1 % of them through the design view's routing, against the linear walk
// of every layer asking every object IsInSelectionBox and adding it to the
// selection. Target: the tool within 0.05x the walk in the same run.
//
// A handle-drag frame: 2,000 selected ten-span contours in a 1600 x 1000 view,
// one mouse move of a corner handle (the saved view image restored and every
// object drawn transformed), against one QPainterPath through the same display
// points drawn by QPainter with a cosmetic one-pixel pen into an equal QImage.
// Target: within 1.5x the painter's frame.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <random>
#include <vector>

#include "CorvaneCadDoc.h"
#include "mcMaterialBlock.h"
#include "tpBenchShapes.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcDesignView.h"
#include "vcSelectTool.h"
#include "vcSelectionList.h"
#include "vcViewWindow.h"
#include "vdContour.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1000;
constexpr int kBoxObjects = 100000, kDragObjects = 2000, kSpansEach = 10;
// Only the box scene uses this field; the drag scene passes its own, 1000.
constexpr double kField = 3000.0;  // world units across

std::unique_ptr<vdContour> Square(double x, double y, double s) {
    return tp::bench::RingOf({{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}});
}

// Chains ten spans, each starting where the last ended, with lines at even i and Béziers at odd i.
// Each end lies within 8 units of its start on either axis, so an outline stays small beside the
// field. Starting points fall in the lower half of the field, as y is halved.
std::unique_ptr<vdContour> Outline(std::mt19937& rng, double field) {
    std::uniform_real_distribution<double> at(0.0, field), step(-8.0, 8.0);
    auto c = std::make_unique<vdContour>(0.001);
    gePoint2 p{at(rng), at(rng) / 2};
    for (int i = 0; i < kSpansEach; ++i) {
        const gePoint2 q{p.x + step(rng), p.y + step(rng)};
        if (i % 2 == 0) c->AppendLine(p, q);
        else c->AppendBezier(p, q, gePoint2{p.x + step(rng), p.y + step(rng)}, gePoint2{q.x + step(rng), q.y + step(rng)});
        p = q;
    }
    return c;
}

// A document and a view over its pixels, the select tool current.
struct Scene {
    // Held by pointer so that the constructor can register the tool and set the material box
    // before the document is made.
    std::unique_ptr<CorvaneCadDoc> doc;
    vcRecordingWindow window;
    // Takes the address of window, which must therefore be declared before it and outlive it.
    vcDesignView view{&window};
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(static_cast<std::size_t>(kWidth) * kHeight);
    // Points into the storage of pixels, so that vector must stay declared first and must not be
    // resized.
    vcPixelRaster raster{pixels.data(), kWidth, kHeight, kWidth};

    explicit Scene(double field) {
        vcRegisterSelectTool();
        GetAppMaterialBlock().Box = geBox3(gePoint3(0, 0, 0), gePoint3(field, field, 10));
        doc = std::make_unique<CorvaneCadDoc>();
        view.SetDocument(doc.get());
        view.SetWindowTarget(&raster);
        // The view needs its size before the derived scenes zoom it or convert between pixels and
        // world units.
        view.OnSize(kWidth, kHeight, true);
    }
    // Lets go of the document while both are still alive; the members, the view among them, are
    // destroyed only after this body.
    ~Scene() { view.SetDocument(nullptr); }
};

struct BoxScene : Scene {
    std::vector<vcCadLayer*> layers;
    geBox2 box;
    BoxScene() : Scene(kField) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> pos(0.0, kField), side(0.5, 6.0);
        vcCadLayerManager& m = doc->GetCadLayerManager();
        // The document's active layer serves as the first of the three, so only two are added.
        layers.push_back(m.GetActiveLayer());
        for (const char* name : {"b", "c"}) {
            layers.push_back(new vcCadLayer(name));
            m.AddLayer(layers.back(), -1);
        }
        for (int i = 0; i < kBoxObjects; ++i)
            layers[static_cast<std::size_t>(i) % layers.size()]->AddObject(
                new vcCadContour(Square(pos(rng), pos(rng), side(rng))), true);
        view.ZoomToBox(geBox2({1000, 1000}, {1300, 1300}), 0.0, false);
        // The same two pixels as the drag in BM_BoxSelectTool; change them together, or the two
        // benchmarks select from different areas. Screen y grows downwards, so (200, 800) gives
        // the lower left world corner and (1400, 200) the upper right.
        box = geBox2(view.ScreenToWorld({200, 800}), view.ScreenToWorld({1400, 200}));
    }
};

BoxScene& TheBoxScene() {
    static BoxScene scene;
    return scene;
}

// Sends a whole press, move and release through the view in each pass. The selection is cleared
// first, inside the timing as in the linear walk, so each pass starts from none selected.
void BM_BoxSelectTool(benchmark::State& state) {
    BoxScene& s = TheBoxScene();
    std::size_t selected = 0;
    for (auto _ : state) {
        s.doc->ClearSelection();
        s.view.OnLButtonDown(vcDesignView::kLeftButton, {200, 800});
        s.view.OnMouseMove(vcDesignView::kLeftButton, {1400, 200});
        s.view.OnLButtonUp(0, {1400, 200});
        // Kept from the last pass for the counter, which should agree with the linear walk's.
        selected = static_cast<std::size_t>(s.doc->GetSelection()->GetCount());
    }
    state.counters["selected"] = static_cast<double>(selected);
}
BENCHMARK(BM_BoxSelectTool)->Unit(benchmark::kMillisecond);

void BM_BoxSelectLinearWalk(benchmark::State& state) {
    BoxScene& s = TheBoxScene();
    std::size_t selected = 0;
    for (auto _ : state) {
        s.doc->ClearSelection();
        vcSelectionList& sel = *s.doc->GetSelection();
        vcCadLayerManager& m = s.doc->GetCadLayerManager();
        for (int l = 0; l < m.GetCount(); ++l) {
            vcCadLayer* layer = m.GetLayerAt(l);
            // Leaves out hidden, locked and system layers before any of their objects is asked.
            if (!layer->IsVisible() || layer->IsLocked() || layer->IsSystemLayer()) continue;
            layer->GetObjects().ForEach([&](vcCadObject* o) {
                if (o->IsInSelectionBox(s.box, false, &s.view)) sel.Add(o, true, true);
            });
        }
        // Called once after all the additions, not for each object; its cost belongs to the timed
        // pass.
        sel.GroupSelectionFinished();
        selected = static_cast<std::size_t>(sel.GetCount());
    }
    state.counters["selected"] = static_cast<double>(selected);
}
BENCHMARK(BM_BoxSelectLinearWalk)->Unit(benchmark::kMillisecond);

// The constructor leaves the scene in the middle of a drag: the button is pressed on the corner
// handle and not released, so the benchmark has only to send moves. Both drag benchmarks share
// this one scene.
struct DragScene : Scene {
    QPainterPath path;
    vcPixel corner;
    DragScene() : Scene(1000.0) {
        std::mt19937 rng(42);
        vcCadLayer* layer = doc->GetCadLayerManager().GetActiveLayer();
        std::vector<gePoint2> points;
        for (int i = 0; i < kDragObjects; ++i) {
            auto* object = new vcCadContour(Outline(rng, 1000.0));
            // The tolerance contours are drawn at while they are dragged.
            const int n = object->GetDisplayPoints(points, view.GetDisplayTolerance() / 10.0);
            for (int k = 0; k < n; ++k) {
                const QPointF q(points[static_cast<std::size_t>(k)].x, points[static_cast<std::size_t>(k)].y);
                // Each object opens a new subpath, so no line joins one outline to the next.
                if (k == 0) path.moveTo(q); else path.lineTo(q);
            }
            layer->AddObject(object, true);
            doc->GetSelection()->Add(object, true, true);
        }
        // Closes the group of additions before the tool is activated and the bounding box is read.
        doc->GetSelection()->GroupSelectionFinished();
        doc->ActivateSelectTool(1, true);
        const geBox2 b = doc->GetSelection()->GetBoundingBox();
        // The box's largest x and y give its upper right corner on the screen, where the handle is
        // pressed.
        corner = view.WorldToScreen({b.MaxX, b.MaxY});
        view.OnLButtonDown(vcDesignView::kLeftButton, corner);
        // Moves 5 pixels left and 5 down, towards the inside of the box: from (1200, 100) to
        // (1195, 105). Done here, the saving of the image stays out of the timed frames.
        view.OnMouseMove(vcDesignView::kLeftButton, {corner.x - 5, corner.y + 5});  // saves the view image
    }
};

DragScene& TheDragScene() {
    static DragScene scene;
    return scene;
}

void BM_HandleDragFrame(benchmark::State& state) {
    DragScene& s = TheDragScene();
    int k = 0;
    for (auto _ : state) {
        ++k;
        // k & 7 runs through 0 to 7, so the offset goes from 10 to 17 pixels and starts again.
        // With the corner at (1200, 100), k = 1 gives (1189, 111) and k = 8 gives (1190, 110).
        // Successive moves differ, so no frame repeats the position before it.
        s.view.OnMouseMove(vcDesignView::kLeftButton, {s.corner.x - 10 - (k & 7), s.corner.y + 10 + (k & 7)});
    }
    // kIsRate divides the iteration count by the elapsed time, which gives frames per second.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HandleDragFrame)->Unit(benchmark::kMillisecond);

void BM_PainterPathFrame(benchmark::State& state) {
    DragScene& s = TheDragScene();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // Filled once, outside the timing; each pass draws the same path over the same pixels.
    image.fill(Qt::white);
    const double scale = s.view.GetScale();
    const gePoint2 o = s.view.GetOrigin();
    // Maps world to pixels with y turned over and the path shrunk by one per cent about the world
    // origin. With scale 1 and origin (0, 0), the world point (100, 100) lands at x = 99 and y =
    // 999 - 99 = 900.
    const QTransform transform(scale * 0.99, 0, 0, -scale * 0.99, -o.x * scale, (kHeight - 1) + o.y * scale);
    for (auto _ : state) {
        // Made afresh in each pass, so that setting the painter up and ending it count towards the
        // frame.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(QColor(20, 120, 120), 0);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setTransform(transform);
        painter.drawPath(s.path);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PainterPathFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
