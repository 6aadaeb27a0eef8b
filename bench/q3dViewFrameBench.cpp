// Frames of the 3D view at 1280 x 720: a 2000 x 1000 cell relief and a toolpath of
// 20,000 moves, drawn three ways, beside a plain OpenGL draw of the same height
// field (4M lit triangles with normals from one vertex buffer, one
// glDrawElements) in the same context and run. Frames per second are printed as
// the "fps" counter. Compare each case with the reference of the same run:
//   FullFrameAfterTurn   the camera turned, relief traced again      <= 1.5x
//   SavedImageRepaint    the camera unchanged: saved image + vectors <= 0.25x
//   DraggingFrame        a turn in progress: 2 x 2 pixel blocks      <= 0.6x
//   AnimationStep        a simulation step changed 40 x 40 cells:
//                        only their box traced and presented         <= 0.05x FullFrameAfterTurn
// Needs an OpenGL context: run under xvfb-run (Mesa's llvmpipe); without one
// every case is skipped.
//
//   xvfb-run -a build-bench/bench/tp_bench_q3dViewFrameBench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geBox.h"
#include "q3dDrawable.h"
#include "q3dViewWidget.h"
#include "rlfDrawableRelief.h"
#include "uiViewFrames.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kColumns = 2000, kRows = 1000;
constexpr float kSizeX = 200.0f, kSizeY = 100.0f;
constexpr int kMoves = 20000;

float HeightAt(int column, int row) {
    return static_cast<float>(4.0 + 2.0 * std::sin(column * 0.013) * std::cos(row * 0.021));
}

// The toolpath as its drawer hands it over: one line strip through the moves,
// zig-zagging over the relief just above it.
class ToolpathStandIn : public q3dDrawable {
public:
    ToolpathStandIn() {
        for (int i = 0; i <= kMoves; ++i) {
            const int pass = i / 100, step = i % 100;
            const double x = (pass % 2 == 0 ? step : 99 - step) * kSizeX / 99.0;
            points_.emplace_back(x, pass * kSizeY / (kMoves / 100), 6.5);
        }
    }
    bool Draw(q3dGraphicsView* view) override {
        view->SetDrawColour(0x00FF00);
        view->DrawPolyline(points_, 0);
        return true;
    }
    void CalculateBoundingBox() override { box = geBox3(gePoint3(0, 0, 0), gePoint3(kSizeX, kSizeY, 7)); }
    const arClass& GetRuntimeClass() const override { return q3dDrawable::classInfo; }

private:
    std::vector<gePoint3> points_;
};

class BenchView : public q3dViewWidget {
public:
    // One frame, finished: paintGL into the widget's frame buffer, then glFinish
    // so the time includes what the GPU (llvmpipe: the CPU) still had queued.
    void Frame() {
        makeCurrent();
        paintGL();
        glFinish();
    }
    using q3dViewWidget::mouseMoveEvent;
    using q3dViewWidget::mousePressEvent;
};

struct Fixture {
    std::unique_ptr<rlfDrawableRelief> relief;
    ToolpathStandIn toolpath;
    std::unique_ptr<BenchView> view;
    bool ok = false;

    Fixture() {
        if (!uiProbeOpenGL()) return;
        relief = std::make_unique<rlfDrawableRelief>(kColumns, kRows, kSizeX, kSizeY);
        for (int row = 0; row < kRows; ++row)
            for (int c = 0; c < kColumns; ++c) relief->SetHeight(c, row, HeightAt(c, row));
        relief->OnHeightsChanged(false);
        relief->SetLimits(7.0f, 6.0f);
        DrawableListAdd(SceneList(), relief.get(), false, false);
        DrawableListAdd(SceneList(), &toolpath, false, false);
        view = std::make_unique<BenchView>();
        view->resize(kWidth, kHeight);
        view->show();
        QCoreApplication::processEvents();
        view->SetStandardView(q3dStandardView::Iso);
        ok = view->context() && view->Camera().Width() == kWidth;
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

bool Ready(benchmark::State& state) {
    if (TheFixture().ok) return true;
    state.SkipWithError("no OpenGL context: run under xvfb-run");
    return false;
}

void Fps(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void FullFrameAfterTurn(benchmark::State& state) {
    if (!Ready(state)) return;
    BenchView& view = *TheFixture().view;
    CBallController& ball = view.Camera().Trackball();
    const bcUnitQuaternion start = ball.GetOrientation();
    int i = 0;
    for (auto _ : state) {
        // A small turn each frame, as a finished drag leaves it: the saved image
        // is stale and the relief is traced again.
        bcUnitQuaternion turned = bcUnitQuaternion::FromAngleAxis(0.002f * static_cast<float>(++i % 50),
                                                                  bcVector{0.0f, 0.0f, 1.0f});
        turned.Multiply(start);
        ball.SetOrientation(turned);
        view.Camera().ApplyModelView();
        view.Redraw(true);
        view.Frame();
    }
    ball.SetOrientation(start);
    view.Camera().ApplyModelView();
    Fps(state);
}

void SavedImageRepaint(benchmark::State& state) {
    if (!Ready(state)) return;
    BenchView& view = *TheFixture().view;
    view.Redraw(true);
    view.Frame();  // traced once; every frame after copies it back
    for (auto _ : state) view.Frame();
    Fps(state);
}

void DraggingFrame(benchmark::State& state) {
    if (!Ready(state)) return;
    BenchView& view = *TheFixture().view;
    const QPointF start(kWidth / 2.0, kHeight / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, start, view.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
    view.mousePressEvent(&press);
    int i = 0;
    for (auto _ : state) {
        const QPointF at(start.x() + (++i % 40), start.y());
        QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        view.mouseMoveEvent(&move);
        view.Frame();
    }
    // 1 when the frames were drawn as a drag (2 x 2 blocks), as meant.
    state.counters["dragging"] = view.IsDragging() ? 1 : 0;
    QMouseEvent release(QEvent::MouseButtonRelease, start, view.mapToGlobal(start), Qt::LeftButton, Qt::NoButton,
                        {});
    QCoreApplication::sendEvent(&view, &release);
    Fps(state);
}

// What the simulation panel does after each cut while it animates: the cells a
// cut changed (here 40 x 40, moving across the relief) are traced again into
// the saved image and only their box is presented.
void AnimationStep(benchmark::State& state) {
    if (!Ready(state)) return;
    BenchView& view = *TheFixture().view;
    rlfDrawableRelief& relief = *TheFixture().relief;
    view.Redraw(true);
    view.Frame();  // the saved image the steps draw into
    constexpr int kCells = 40;
    const double cellX = kSizeX / kColumns, cellY = kSizeY / kRows;
    int step = 0;
    view.makeCurrent();
    for (auto _ : state) {
        const int c0 = (step * kCells) % (kColumns - kCells), r0 = kRows / 2 - kCells / 2;
        const float cut = (step++ % 2 == 0) ? -0.5f : 0.5f;
        for (int r = r0; r < r0 + kCells; ++r)
            for (int c = c0; c < c0 + kCells; ++c) relief.SetHeight(c, r, relief.GetHeight(c, r) + cut);
        const geBox3 box(gePoint3(c0 * cellX, r0 * cellY, 0), gePoint3((c0 + kCells) * cellX, (r0 + kCells) * cellY, 7));
        q3dPixelRect drawn{};
        if (relief.RenderBox(box, &view, &drawn)) {
            view.DrawSavedPixels(drawn);
            view.PresentFrame(drawn);
        }
        glFinish();
    }
    Fps(state);
}

// The reference: the height field as one indexed triangle list with per-vertex
// normals in buffer objects, drawn lit with the view's camera.
void VboHeightField(benchmark::State& state) {
    if (!Ready(state)) return;
    BenchView& view = *TheFixture().view;
    view.makeCurrent();
    QOpenGLFunctions* gl = view.context()->functions();
    const float dx = kSizeX / kColumns, dy = kSizeY / kRows;
    std::vector<float> vertices;  // x, y, z, nx, ny, nz
    vertices.reserve(static_cast<std::size_t>(kColumns) * kRows * 6);
    for (int row = 0; row < kRows; ++row)
        for (int c = 0; c < kColumns; ++c) {
            const float hx = HeightAt(std::min(c + 1, kColumns - 1), row) - HeightAt(std::max(c - 1, 0), row);
            const float hy = HeightAt(c, std::min(row + 1, kRows - 1)) - HeightAt(c, std::max(row - 1, 0));
            const float nx = -hx / (2 * dx), ny = -hy / (2 * dy), len = std::sqrt(nx * nx + ny * ny + 1);
            vertices.insert(vertices.end(), {(c + 0.5f) * dx, (row + 0.5f) * dy, HeightAt(c, row), nx / len,
                                             ny / len, 1 / len});
        }
    std::vector<GLuint> indices;
    indices.reserve(static_cast<std::size_t>(kColumns - 1) * (kRows - 1) * 6);
    for (int row = 0; row + 1 < kRows; ++row)
        for (int c = 0; c + 1 < kColumns; ++c) {
            const GLuint a = row * kColumns + c, b = a + 1, d = a + kColumns, e = d + 1;
            indices.insert(indices.end(), {a, b, e, a, e, d});
        }
    GLuint buffers[2];
    gl->glGenBuffers(2, buffers);
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                     GL_STATIC_DRAW);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                     indices.data(), GL_STATIC_DRAW);
    const q3dCamera& camera = view.Camera();
    for (auto _ : state) {
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.8f, 0.8f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(camera.Projection().data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(camera.ModelView().data());
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_COLOR_MATERIAL);
        glColor3ub(255, 204, 0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), nullptr);
        glNormalPointer(GL_FLOAT, 6 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisable(GL_COLOR_MATERIAL);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glFinish();
    }
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl->glDeleteBuffers(2, buffers);
    state.SetLabel("4M triangles, one glDrawElements");
    Fps(state);
}

BENCHMARK(VboHeightField)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FullFrameAfterTurn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SavedImageRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DraggingFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AnimationStep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TheFixture().view.reset();
    ResetSceneList();
    return 0;
}
