// Painting the design view: 100,000 spans (lines, arcs and Béziers in 10,000
// ten-span outlines) into a 1600 x 1000 view, fitted to all, zoomed 20x into a
// corner, and panned 10 pixels at a time (the view scrolls its pixels and
// repaints the rectangles it invalidates, as the window would). Beside it, in
// the same run, one QPainterPath through the same display points drawn by
// QPainter with a cosmetic one-pixel pen, without antialiasing and with the
// same transform, into an equal QImage. Targets: fit-all within 1.5x the
// painter's frame time, the zoomed frame within 0.3x the painter's zoomed
// frame, and a pan step within 0.25x the painter's fit-all frame (the zoom the
// pan runs at).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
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

// Keeps the rectangles the view asks to repaint, as the Qt window's dirty
// region does; nothing else is needed here.
class DirtyWindow : public vcViewWindow {
public:
    std::vector<vcPixelRect> dirty;
    void InvalidateRect(const vcPixelRect& r, bool) override { dirty.push_back(r); }
    void InvalidateAll(bool) override { dirty.assign(1, vcPixelRect{0, 0, kWidth, kHeight}); }
    void ScrollContents(int, int) override {}
    void UpdateNow() override {}
    void SetScrollBar(bool, int, int) override {}
    void SetCapture(bool) override {}
    bool HasCapture() const override { return false; }
    bool IsShiftDown() const override { return false; }
    vcPixel CursorPosition() const override { return {-1, -1}; }
};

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
    DirtyWindow window;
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
    // 20 times the fitted scale, on a piece of the material near its
    // bottom-left corner (inside it, where the spans are as dense as anywhere).
    void ZoomCorner() {
        view.ZoomToFit(false, 0.05);
        const geBox2 b = view.GetViewBox();
        const double w = (b.MaxX - b.MinX) / 20, h = (b.MaxY - b.MinY) / 20;
        view.ZoomToBox(geBox2({w, h}, {2 * w, 2 * h}), 0.0, false);
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// Black pixels (the spans' colour in both pictures): shows that a frame drew
// what it should, counted once outside the timing.
double Inked(const std::uint32_t* pixels) {
    return static_cast<double>(
        std::count_if(pixels, pixels + kWidth * kHeight, [](std::uint32_t p) { return (p | 0xFF000000u) == 0xFF000000u; }));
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
    state.counters["inked"] = Inked(reinterpret_cast<const std::uint32_t*>(image.constBits()));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ViewFitAll(benchmark::State& state) {
    Scene& s = TheScene();
    s.view.ZoomToFit(false, 0.05);
    for (auto _ : state) s.PaintAll();
    state.counters["inked"] = Inked(s.pixels.data());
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
    state.counters["inked"] = Inked(s.pixels.data());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ViewZoomedCorner)->Unit(benchmark::kMillisecond);

void BM_PainterZoomedCorner(benchmark::State& state) {
    Scene& s = TheScene();
    s.ZoomCorner();
    PainterFrame(state, s);
}
BENCHMARK(BM_PainterZoomedCorner)->Unit(benchmark::kMillisecond);

// One 10-pixel pan: the pixels move, and the rectangles the view invalidates
// (the uncovered strip and the thin one along the other edge) are painted.
void BM_ViewPanStep(benchmark::State& state) {
    Scene& s = TheScene();
    s.view.ZoomToFit(false, 0.05);
    s.PaintAll();
    const double d = 10.0 / s.view.GetScale();
    int direction = 1;
    for (auto _ : state) {
        const gePoint2 from = s.view.ScreenToWorld({800, 500});
        s.window.dirty.clear();
        s.view.Pan(from, {from.x + direction * d, from.y});
        direction = -direction;
        for (const vcPixelRect& r : s.window.dirty) s.view.Paint(s.raster, r);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ViewPanStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
