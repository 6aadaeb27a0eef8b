// Painting the design view: 100,000 spans (lines, arcs and Béziers in 10,000
// ten-span outlines) into a 1600 x 1000 view, fitted to all, zoomed 20x into a
// corner, and panned 10 pixels at a time (the view scrolls its pixels and
// repaints the strips). Beside it, in the same run, one QPainterPath through
// the same display points drawn by QPainter with a cosmetic one-pixel pen,
// without antialiasing and with the same transform, into an equal QImage.
// Targets: fit-all within 1.5x the painter's frame time, the zoomed frame
// within 0.3x and a pan step within 0.25x.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <random>
#include <vector>

#include "CorvaneCadDoc.h"
#include "mcMaterialBlock.h"
#include "vcCadContour.h"
#include "vcDesignView.h"
#include "vcViewWindow.h"
#include "vdContour.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1000;
constexpr int kOutlines = 10000, kSpansEach = 10;  // 100,000 spans
constexpr double kField = 2000.0;                  // world units across

std::unique_ptr<vdContour> Outline(std::mt19937& rng) {
    std::uniform_real_distribution<double> at(0.0, kField), step(-8.0, 8.0);
    auto c = std::make_unique<vdContour>(0.001);
    gePoint2 p{at(rng), at(rng) / 2};
    for (int i = 0; i < kSpansEach; ++i) {
        const gePoint2 q{p.x + step(rng), p.y + step(rng)};
        if (i % 3 == 0) c->AppendLine(p, q);
        else if (i % 3 == 1) c->AppendArc(p, q, 0.4);
        else c->AppendBezier(p, q, gePoint2{p.x + step(rng), p.y + step(rng)}, gePoint2{q.x + step(rng), q.y + step(rng)});
        p = q;
    }
    return c;
}

// The document, the view and its pixels, made once.
struct Scene {
    CorvaneCadDoc doc;
    vcRecordingWindow window;
    vcDesignView view{&window};
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(static_cast<std::size_t>(kWidth) * kHeight);
    vcPixelRaster raster{pixels.data(), kWidth, kHeight, kWidth};
    QPainterPath path;

    Scene() {
        GetAppMaterialBlock().Box = geBox3(gePoint3(0, 0, 0), gePoint3(kField, kField / 2, 10));
        std::mt19937 rng(42);
        vcCadLayer* layer = doc.GetCadLayerManager().GetActiveLayer();
        std::vector<gePoint2> points;
        for (int i = 0; i < kOutlines; ++i) {
            auto* object = new vcCadContour(Outline(rng));
            const int n = object->GetDisplayPoints(points, 1.0 / 10.0);
            for (int k = 0; k < n; ++k) {
                const QPointF q(points[static_cast<std::size_t>(k)].x, points[static_cast<std::size_t>(k)].y);
                if (k == 0) path.moveTo(q); else path.lineTo(q);
            }
            layer->AddObject(object, true);
        }
        view.SetDocument(&doc);
        view.SetWindowTarget(&raster);
        view.OnSize(kWidth, kHeight, true);
    }
    ~Scene() { view.SetDocument(nullptr); }
    void PaintAll() { view.Paint(raster, {0, 0, kWidth, kHeight}); }
    void ZoomCorner() {
        view.ZoomToFit(false, 0.05);
        const geBox2& b = view.GetViewBox();
        const double w = (b.MaxX - b.MinX) / 20, h = (b.MaxY - b.MinY) / 20;
        view.ZoomToBox(geBox2({b.MinX + w, b.MinY + h}, {b.MinX + 2 * w, b.MinY + 2 * h}), 0.0, false);
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void PainterFrame(benchmark::State& state, Scene& s) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const double scale = s.view.GetScale();
    const gePoint2 o = s.view.GetOrigin();
    const QTransform transform(scale, 0, 0, -scale, -o.x * scale, (kHeight - 1) + o.y * scale);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(Qt::black, 0);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setTransform(transform);
        painter.drawPath(s.path);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ViewFitAll(benchmark::State& state) {
    Scene& s = TheScene();
    s.view.ZoomToFit(false, 0.05);
    for (auto _ : state) s.PaintAll();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ViewFitAll)->Unit(benchmark::kMillisecond);

void BM_PainterFitAll(benchmark::State& state) {
    Scene& s = TheScene();
    s.view.ZoomToFit(false, 0.05);
    PainterFrame(state, s);
}
BENCHMARK(BM_PainterFitAll)->Unit(benchmark::kMillisecond);

void BM_ViewZoomedCorner(benchmark::State& state) {
    Scene& s = TheScene();
    s.ZoomCorner();
    for (auto _ : state) s.PaintAll();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ViewZoomedCorner)->Unit(benchmark::kMillisecond);

void BM_PainterZoomedCorner(benchmark::State& state) {
    Scene& s = TheScene();
    s.ZoomCorner();
    PainterFrame(state, s);
}
BENCHMARK(BM_PainterZoomedCorner)->Unit(benchmark::kMillisecond);

// One 10-pixel pan: the pixels move, and the two uncovered strips are painted.
void BM_ViewPanStep(benchmark::State& state) {
    Scene& s = TheScene();
    s.view.ZoomToFit(false, 0.05);
    s.PaintAll();
    const double d = 10.0 / s.view.GetScale();
    int direction = 1;
    for (auto _ : state) {
        const gePoint2 from = s.view.ScreenToWorld({800, 500});
        s.view.Pan(from, {from.x + direction * d, from.y});
        direction = -direction;
        s.view.Paint(s.raster, direction > 0 ? vcPixelRect{0, 0, 12, kHeight} : vcPixelRect{kWidth - 12, 0, kWidth, kHeight});
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ViewPanStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
