// The 3D view widget on a real OpenGL context (under xvfb-run, Mesa's llvmpipe):
// drawn box corners at libGLU's pixels, the model display switch, the mouse
// and wheel through Qt events, and saved pictures read back by PIL. Offscreen,
// the program makes no 3D view.
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPageSize>
#include <QPrinter>
#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "apAppDefaults.h"
#include "apStartupHooks.h"
#include "cmModelManagerHooks.h"
#include "apCommandRoutes.h"
#include "q3dDrawable.h"
#include "rlfDrawableRelief.h"
#include "q3dPreviewView.h"
#include "q3dViewCommands.h"
#include "q3dViewWidget.h"
#include "tpTestSupport.h"
#include "uiViewFrames.h"
#include "utRecordingShell.h"
#include "tpTestRun.h"

namespace unity_q3dViewWidgetTest {

// Checks the 3D view against independent answers: gluProject for pixel positions, PIL for saved
// pictures, pdftoppm for printed pages and a headless rendering for the relief. Most screen tests
// share a scene with a unit box and a 320 by 240 view, which they drive by direct calls, commands
// or Qt events. Saves and print captures are only requested; grabbing a frame carries them out, so
// results are read after the grab. The screen tests skip unless TP_SCREENSHOTS is set and OpenGL
// works. The scene list, the print options and the print dialogs are shared by the whole program,
// so tests put back what they change.
constexpr std::uint32_t kBoxColour = 0x0000FF;  // red

class BoxDrawable : public q3dDrawable {
public:
    explicit BoxDrawable(const geBox3& b) : edges_(b) {}
    bool Draw(q3dGraphicsView* view) override {
        view->SetDrawColour(kBoxColour);
        view->DrawBoxEdges(edges_);
        return true;
    }
    void CalculateBoundingBox() override { box = edges_; }
    const arClass& GetRuntimeClass() const override { return q3dDrawable::classInfo; }

private:
    geBox3 edges_;
};

// The environment variable is looked at first, so an ordinary run never probes OpenGL. Tests ask
// this before they build a Scene, because that shows a real OpenGL widget.
bool CanDraw() {
    if (!std::getenv("TP_SCREENSHOTS")) return false;
#if defined(__SANITIZE_ADDRESS__)
    return false;  // Mesa keeps blocks the leak check finds after unloading
#endif
    return uiProbeOpenGL();
}

// Member order matters: the shell is installed before the view is built, and the view is destroyed
// before the box and the shell. The scene list gets only the address of the box, so the box has to
// live as long as it is listed.
struct Scene {
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    BoxDrawable box{geBox3(gePoint3(0, 0, 0), gePoint3(1, 1, 1))};
    q3dViewWidget view;
    Scene() {
        DrawableListAdd(SceneList(), &box, false, false);
        view.resize(320, 240);
        view.show();
        // Lets Qt deliver the show and resize events, so the first grab already has the 320 by 240
        // size.
        QCoreApplication::processEvents();
    }
    // Runs before any member is destroyed, so the list is emptied while the box still exists.
    ~Scene() { ResetSceneList(); }
    // Renders a fresh frame and reads it back, rather than returning what was last on screen.
    // Tests therefore also call it just to make a pending save or capture happen.
    QImage Frame() { return view.grabFramebuffer(); }
};

// A pixel of the box's colour within one pixel of (x, y), y from the top.
bool LineNear(const QImage& image, int x, int y) {
    // The one pixel margin absorbs rounding differences between gluProject and the line
    // rasteriser.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // Clamping keeps the search inside the picture: at x = 319 in a 320 pixel wide image
            // the columns read are 318, 319 and 319 again.
            const QColor c = image.pixelColor(std::clamp(x + dx, 0, image.width() - 1),
                                              std::clamp(y + dy, 0, image.height() - 1));
            // Thresholds instead of an exact match let a red slightly blended with the background
            // still count as the line.
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
        }
    return false;
}

// Projects the eight corners of the unit box with GLU, using the camera's own matrices, and looks
// for a red pixel at each place. The image must have been grabbed with the camera as it is now, or
// the two will disagree.
void ExpectCornersAtGluPixels(q3dViewWidget& view, const QImage& image) {
    const q3dCamera& c = view.Camera();
    GLdouble mv[16], proj[16];
    GLint vp[4];
    // gluProject wants GLdouble matrices and a GLint viewport, so the camera's values are copied
    // into arrays of those types.
    for (int i = 0; i < 16; ++i) mv[i] = c.ModelView()[i], proj[i] = c.Projection()[i];
    for (int i = 0; i < 4; ++i) vp[i] = c.Viewport()[i];
    for (int k = 0; k < 8; ++k) {
        GLdouble wx, wy, wz;
        // The three low bits of k choose the corner: k = 5 is binary 101 and gives x = 1, y = 0, z
        // = 1.
        ASSERT_EQ(gluProject(k & 1, (k >> 1) & 1, (k >> 2) & 1, mv, proj, vp, &wx, &wy, &wz), GL_TRUE);
        // OpenGL counts window rows from the bottom and QImage from the top. With a height of 240,
        // wy = 200.4 becomes 240 - 1 - 200 = 39.
        const int x = static_cast<int>(std::floor(wx)), y = c.Height() - 1 - static_cast<int>(std::floor(wy));
        // The toolbar is painted over the scene, so a corner beneath it can't be seen and is left
        // out.
        if (q3dHitTestViewToolbar(x, y, c.Width()) != 0) continue;  // under the toolbar
        EXPECT_TRUE(LineNear(image, x, y)) << "corner " << k << " at " << x << ',' << y;
    }
}

TEST(q3dViewRegistration, OffscreenTheProgramMakesNo3dView) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) TP_SKIP_BY_DESIGN() << "offscreen only";
    uiRegister3dView();
    // The registration has installed a factory, yet offscreen it makes nothing, so callers must
    // cope with a null view. The startup hook checked below is registered all the same.
    EXPECT_EQ(uiMake3dView(nullptr), nullptr);
    EXPECT_EQ(q3dGetView(), nullptr);
    EXPECT_TRUE(apHasStartupHook(apStartupStep::SimulationTextures));
    // The registration changed program-wide hooks; clearing them keeps this test from affecting
    // the next.
    uiSet3dViewFactory(nullptr);
    apResetStartupHooks();
    cmSetMaterialListHooks(nullptr);
}

TEST(Screenshot, View3dBoxEdgesSitAtGluPixelsInTopAndIsoViews) {
    if (!CanDraw()) TP_SKIP_MISSING() << "needs xvfb-run and an OpenGL context";
    Scene s;
    const QString folder = QStringLiteral(TP_ARTIFACT_DIR);
    QDir().mkpath(folder);
    // Iso comes last, so the toolbar click after the loop has a real change of orientation to
    // make.
    for (const q3dStandardView v : {q3dStandardView::Top, q3dStandardView::Iso}) {
        SCOPED_TRACE(static_cast<int>(v));
        s.view.SetStandardView(v);
        const QImage image = s.Frame();
        image.save(folder + QString("/view3d-box-%1.png").arg(static_cast<int>(v)));
        ExpectCornersAtGluPixels(s.view, image);
    }
    // The third toolbar button gives the top view again.
    QTest::mouseClick(&s.view, Qt::LeftButton, {}, QPoint(320 - 130 + 60, 15));
    // A unit quaternion with w = 1 is no rotation at all. The iso orientation left by the loop
    // would have a smaller w.
    EXPECT_FLOAT_EQ(s.view.Camera().Trackball().GetOrientation().w, 1.0f);
}

TEST(Screenshot, View3dModelDisplayOffIsWhiteAndOrthographic) {
    if (!CanDraw()) TP_SKIP_MISSING() << "needs xvfb-run and an OpenGL context";
    Scene s;
    EXPECT_FALSE(s.view.Camera().IsOrthographic());
    s.view.ToggleModelDisplay(true);
    EXPECT_TRUE(s.view.Camera().IsOrthographic());
    const QImage image = s.Frame();
    // One sample near the top and one near the bottom: a vertical gradient could match white at
    // one end but not at both.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(2, image.height() - 3), QColor(255, 255, 255));
    // The box has to land on GLU's pixels under the orthographic matrices too, not only in
    // perspective.
    ExpectCornersAtGluPixels(s.view, image);
}

TEST(Screenshot, View3dWheelAndRightDragZoom) {
    if (!CanDraw()) TP_SKIP_MISSING() << "needs xvfb-run and an OpenGL context";
    Scene s;
    // One wheel notch is 120. Without Ctrl it changes the width by 0.2 of itself, with Ctrl by
    // 0.4; turning forward narrows the view, which zooms in.
    const struct {
        int delta;
        Qt::KeyboardModifiers keys;
        double factor;
    } wheel[] = {{120, {}, 0.8}, {-120, {}, 1.2}, {120, Qt::ControlModifier, 0.6}, {-120, Qt::ControlModifier, 1.4}};
    for (const auto& w : wheel) {
        // Read again for each row because the zooms build on each other: after all four the width
        // is 0.8 * 1.2 * 0.6 * 1.4 = 0.8064 of the first.
        const double before = s.view.Camera().OrthoWidth();
        QWheelEvent e(QPointF(100, 100), s.view.mapToGlobal(QPointF(100, 100)), {}, QPoint(0, w.delta), Qt::NoButton,
                      w.keys, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&s.view, &e);
        EXPECT_NEAR(s.view.Camera().OrthoWidth() / before, w.factor, 1e-9);
    }
    const double before = s.view.Camera().OrthoWidth();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), s.view.mapToGlobal(QPointF(100, 100)),
                      Qt::RightButton, Qt::RightButton, {});
    QCoreApplication::sendEvent(&s.view, &press);
    // As in a real drag, the move event names no button of its own but reports the right one as
    // held.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 106), s.view.mapToGlobal(QPointF(100, 106)), Qt::NoButton,
                     Qt::RightButton, {});
    QCoreApplication::sendEvent(&s.view, &move);
    // The pointer went from y = 100 to y = 106, and those six pixels down widen the view by a
    // tenth.
    EXPECT_NEAR(s.view.Camera().OrthoWidth() / before, 1.1, 1e-9);
    // Ends the drag, so the view isn't left with a button down when the scene is destroyed.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 106), s.view.mapToGlobal(QPointF(100, 106)),
                        Qt::RightButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&s.view, &release);
}

TEST(Screenshot, View3dSavedPicturesReadBackInPil) {
    if (!CanDraw()) TP_SKIP_MISSING() << "needs xvfb-run and an OpenGL context";
    TP_REQUIRE_PYTHON_MODULE("PIL");
    Scene s;
    // A folder of this run's own: two runs at once must not clear each other's pictures.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    // The upper case extension in b.JPG checks that the type is found whatever the case of the
    // letters.
    const struct {
        const char* name;
        q3dImageType type;
        const char* format;
    } files[] = {{"a.bmp", q3dImageType::Bmp, "BMP"},
                 {"b.JPG", q3dImageType::Jpeg, "JPEG"},
                 {"c.png", q3dImageType::Png, "PNG"},
                 {"d.gif", q3dImageType::Gif, "GIF"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = folder + "/" + f.name;
        EXPECT_EQ(q3dImageTypeFromPath(path), f.type);
        // Only notes the path and type; the file is written while the next frame is grabbed, so
        // the error text is read after that.
        s.view.RequestSave(path, f.type);
        s.Frame();
        EXPECT_EQ(s.view.LastSaveError(), "");
        // Format, size, colour count and, for the PNG, background pixels wholly transparent.
        const tp::testing::ProcessResult r = tp::testing::RunPython(
            "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1] if len(sys.argv) > 1 else input())\n"
            "print(im.format, im.size[0], im.size[1], len(im.convert('RGB').getcolors(1 << 24)))\n"
            "if im.format == 'PNG':\n"
            "    a = im.convert('RGBA'); px = a.load()\n"
            "    print(px[1, 1][3])\n",
            path + "\n");
        // Stops here if Python failed, since the fields parsed below would then be meaningless.
        ASSERT_EQ(r.exitCode, 0) << r.out;
        std::istringstream out(r.out);
        std::string format;
        int w = 0, h = 0, colours = 0;
        // The script's first line has four fields, such as "PNG 320 240" and a colour count. For a
        // PNG a second line follows with the alpha of pixel (1, 1), and the stream skips the line
        // break between them.
        out >> format >> w >> h >> colours;
        EXPECT_EQ(format, f.format);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        // A GIF palette holds at most 256 colours, so the saved picture must have been reduced to
        // fit.
        if (f.type == q3dImageType::Gif) {
            EXPECT_LE(colours, 256);
        }
        if (f.type == q3dImageType::Png) {
            int cornerAlpha = -1;
            out >> cornerAlpha;
            // A gradient background is saved as opaque pixels; without one the background is left
            // out and the corner's alpha is 0.
            EXPECT_EQ(cornerAlpha, s.view.HasGradient() ? 255 : 0);
        }
    }
    // Removing the folder makes the next save fail for certain, as its parent directories no
    // longer exist.
    std::filesystem::remove_all(folder);
    // A save that cannot be written says so, with the path.
    const std::string missing = folder + "/gone/e.png";
    s.view.RequestSave(missing, q3dImageType::Png);
    s.Frame();
    EXPECT_NE(s.view.LastSaveError().find(missing), std::string::npos);
    // Exactly one message in the whole test, so the four good saves raised none and the failed one
    // was reported once.
    ASSERT_EQ(s.shell.MessageTexts().size(), 1u);
    EXPECT_NE(s.shell.MessageTexts()[0].find(missing), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(Screenshot, View3dPrintsCentredWithItsAspectAndWhiteWithoutTheOption) {
    if (!CanDraw()) TP_SKIP_MISSING() << "needs xvfb-run and an OpenGL context";
    if (std::system("pdftoppm -v >/dev/null 2>&1") != 0)
        TP_SKIP_MISSING() << "oracle missing: pdftoppm (poppler-utils)";
    Scene s;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    for (const bool shaded : {false, true}) {
        SCOPED_TRACE(shaded ? "shaded background" : "white background");
        // A program-wide option, set before the capture is requested and switched off again after
        // the loop.
        SetPrintShadedBackground(shaded);
        int asked = 0;
        QObject::connect(&s.view, &q3dViewWidget::CommandRequested, [&](int id) { asked = id; });
        s.view.RequestPrintCapture(2);
        s.Frame();
        // Grabbing the frame takes the capture and then asks for command 33611, the signal that it
        // is ready to print.
        EXPECT_EQ(asked, 33611);
        const std::string pdf = folder + (shaded ? "/shaded.pdf" : "/white.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        // With the full page in use, positions are measured from the paper's edges, so printer
        // margins can't shift the centre checked below.
        printer.setFullPage(true);
        ASSERT_TRUE(s.view.PrintCapture(printer));
        const std::string png = folder + "/page";
        // At 20 dots per inch an A4 page is about 165 by 234 pixels, small enough to scan pixel by
        // pixel; a tolerance of 3 pixels is then about 4 mm.
        ASSERT_EQ(std::system(("pdftoppm -r 20 -png -singlefile '" + pdf + "' '" + png + "'").c_str()), 0);
        const QImage page(QString::fromStdString(png + ".png"));
        ASSERT_FALSE(page.isNull());
        // The bounds of what is not white on the page.
        int left = page.width(), right = -1, top = page.height(), bottom = -1;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixelColor(x, y).lightness() < 245) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        // The bounds start inside out, with right at -1, so a blank page leaves right negative and
        // stops here.
        ASSERT_GE(right, 0);
        // Centred either way (the drawn box sits in the middle of the view).
        EXPECT_NEAR((left + right) / 2.0, page.width() / 2.0, 3.0);
        EXPECT_NEAR((top + bottom) / 2.0, page.height() / 2.0, 3.0);
        if (shaded) {
            // The whole picture shows: page-wide, 4 : 3.
            EXPECT_NEAR(right - left + 1, page.width(), 2);
            // A picture 165 pixels wide should be about 124 high, as 165 / 124 is close to 320 /
            // 240.
            EXPECT_NEAR(static_cast<double>(right - left + 1) / (bottom - top + 1), 320.0 / 240.0, 0.05);
        } else {
            // Only the box's lines: the background printed white.
            EXPECT_LT(right - left + 1, page.width() * 0.9);
        }
    }
    SetPrintShadedBackground(false);
    std::filesystem::remove_all(folder);
}

TEST(q3dPreviewView, OnePageWithThePageButtonsOff) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // A plain red picture takes the place of a captured frame, so this test needs no OpenGL and
    // runs on any platform.
    QImage frame(320, 240, QImage::Format_RGB888);
    frame.fill(Qt::red);
    q3dPreviewView preview(&printer, frame);
    preview.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(preview.PageCount(), 1);
    int pageButtons = 0;
    for (QAction* a : preview.findChildren<QAction*>()) {
        const QString text = a->text().toLower();
        // The buttons are found by their text, so both words are needed: "page" alone would also
        // match actions such as the page setup.
        if (!text.contains("page") || !(text.contains("next") || text.contains("previous"))) continue;
        ++pageButtons;
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    }
    // Without this count the loop would pass even if it had recognised no button at all.
    EXPECT_EQ(pageButtons, 2);
    preview.close();
}

// The page's bounds of what is not white, rendered by pdftoppm.
QRect InkOnPdfPage(const std::string& pdf) {
    const std::string png = pdf + "-page";
    // A failed conversion gives a null rectangle, as does a blank page; the caller's isEmpty check
    // catches both.
    if (std::system(("pdftoppm -r 20 -png -singlefile '" + pdf + "' '" + png + "'").c_str()) != 0) return {};
    const QImage page(QString::fromStdString(png + ".png"));
    QRect ink;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixelColor(x, y).lightness() < 245) ink |= QRect(x, y, 1, 1);
    // Relative to the centre, ink in the middle of the page gives about (0, 0) whatever the paper
    // size.
    return ink.translated(-page.width() / 2, -page.height() / 2);  // from the page's centre
}

TEST(Screenshot, View3dPrintAndPreviewCommandsRunThroughTheCapture) {
    if (!CanDraw()) TP_SKIP_MISSING() << "needs xvfb-run and an OpenGL context";
    if (std::system("pdftoppm -v >/dev/null 2>&1") != 0)
        TP_SKIP_MISSING() << "oracle missing: pdftoppm (poppler-utils)";
    Scene s;
    apCommandRoutes routes;
    q3dRegisterViewCommands(routes, [] { return true; });
    // Queued, so the command the view asks for while painting runs only once control is back in
    // the event loop. That is why each Frame below is followed by processEvents.
    QObject::connect(&s.view, &q3dViewWidget::CommandRequested, &s.view,
                     [&routes](int id) { routes.Execute(id); }, Qt::QueuedConnection);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string pdf = dir.filePath("print.pdf").toStdString();
    int previewPages = -1;
    q3dPrintDialogs dialogs;
    // Takes the place of the print dialog: it sends the printer's output to a PDF file and returns
    // true, as if the user had accepted.
    dialogs.print = [&pdf](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    // The page count is taken inside the callback, while the preview is sure to exist.
    dialogs.preview = [&previewPages](q3dPreviewView& preview) {
        preview.show();
        QCoreApplication::processEvents();
        previewPages = preview.PageCount();
    };
    q3dSetPrintDialogs(dialogs);

    // The command itself prints nothing yet: it requests a capture, the frame takes it, and the
    // queued command then prints it.
    ASSERT_TRUE(routes.Execute(57607));
    s.Frame();
    QCoreApplication::processEvents();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const QRect ink = InkOnPdfPage(pdf);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x(), 0, 3);  // the box, centred on the page
    EXPECT_NEAR(ink.center().y(), 0, 3);
    // A null picture shows that the capture isn't kept after printing, so an old frame can't be
    // printed by a later command.
    EXPECT_TRUE(s.view.TakeCapture().isNull());  // freed once printed

    ASSERT_TRUE(routes.Execute(57609));
    s.Frame();
    QCoreApplication::processEvents();
    EXPECT_EQ(previewPages, 1);
    EXPECT_TRUE(s.shell.Messages().empty());
    // The callbacks hold references to pdf and previewPages, so they must be replaced before those
    // locals go out of scope.
    q3dSetPrintDialogs({});
    q3dResetPrinter();
    std::filesystem::remove(pdf + "-page.png");
}

// Markers, a moved grey path and a filled arrow, drawn inside the unit box.
class OverlayDrawable : public q3dDrawable {
public:
    bool Draw(q3dGraphicsView* view) override {
        view->SetDrawColour(kBoxColour);
        view->DrawMarkers({gePoint3(0.5, 0.5, 0)}, 4, 0);
        // The path is drawn shifted by the vector, and the rectangle it covers on screen is
        // written to pathRect.
        view->DrawPathWithBounds(path, 0, geVector3(0.25, 0.25, 0.5), &pathRect, false);
        view->DrawXArrowWithLetter({0, -0.3, 0}, {0.5, 0.1, 0.2, 0.1, 0.05, 0.05, 0.05, 0.1}, 0x00C800, true);
        return true;
    }
    // Reaches down to y = -0.5 because the arrow lies along y = -0.3, below the unit box.
    void CalculateBoundingBox() override { box = geBox3(gePoint3(0, -0.5, 0), gePoint3(1, 1, 1)); }
    const arClass& GetRuntimeClass() const override { return q3dDrawable::classInfo; }
    std::vector<gePoint3> path{{0, 0, 0}, {0.5, 0, 0}, {0.5, 0.5, 0}};
    // Filled in by Draw, so it means nothing until a frame has been drawn.
    q3dPixelRect pathRect;
};

// gluProject's pixel of a world point, y from the top.
QPoint GluPixel(const q3dCamera& c, const gePoint3& p) {
    GLdouble mv[16], proj[16];
    GLint vp[4];
    for (int i = 0; i < 16; ++i) mv[i] = c.ModelView()[i], proj[i] = c.Projection()[i];
    for (int i = 0; i < 4; ++i) vp[i] = c.Viewport()[i];
    GLdouble wx = 0, wy = 0, wz = 0;
    gluProject(p.x, p.y, p.z, mv, proj, vp, &wx, &wy, &wz);
    // Flips the row as the corner check does, from OpenGL's bottom origin to QImage's top origin.
    return {static_cast<int>(std::floor(wx)), c.Height() - 1 - static_cast<int>(std::floor(wy))};
}

TEST(Screenshot, View3dMarkersPathBoundsAndArrowsLandAtGluPixels) {
    if (!CanDraw()) TP_SKIP_MISSING() << "needs xvfb-run and an OpenGL context";
    Scene s;
    OverlayDrawable overlay;
    DrawableListAdd(SceneList(), &overlay, false, false);
    s.view.SetStandardView(q3dStandardView::Top);
    const QImage image = s.Frame();
    image.save(QStringLiteral(TP_ARTIFACT_DIR) + "/view3d-overlay.png");
    const q3dCamera& c = s.view.Camera();
    const auto isRed = [&image](QPoint p) {
        const QColor k = image.pixelColor(p);
        return k.red() > 200 && k.green() < 60 && k.blue() < 60;
    };
    // The plus sign: four pixels out along each stroke, nothing beyond.
    const QPoint m = GluPixel(c, {0.5, 0.5, 0});
    for (const QPoint d : {QPoint(4, 0), QPoint(-4, 0), QPoint(0, 4), QPoint(0, -4), QPoint(0, 0)})
        EXPECT_TRUE(isRed(m + d)) << d.x() << ',' << d.y();
    // Pixel (3, 3) lies on a diagonal: red there would mean a cross or a filled square instead of
    // a plus sign.
    for (const QPoint d : {QPoint(6, 0), QPoint(0, 6), QPoint(3, 3)}) EXPECT_FALSE(isRed(m + d)) << d.x() << ',' << d.y();
    // The path's rectangle covers the moved points' pixels, and it is grey.
    QRect expected;
    // Applies the same shift as Draw to each point and joins the single pixels into one rectangle.
    for (const gePoint3& p : overlay.path) expected |= QRect(GluPixel(c, {p.x + 0.25, p.y + 0.25, p.z + 0.5}), QSize(1, 1));
    const q3dPixelRect r = overlay.pathRect;
    EXPECT_NEAR(r.left, expected.left(), 1);
    EXPECT_NEAR(r.top, expected.top(), 1);
    // QRect::right() is the last pixel inside, while the view's rectangle ends one past it:
    // columns 10 to 19 give 19 here and 20 there. The bottom works the same way.
    EXPECT_NEAR(r.right, expected.right() + 1, 1);
    EXPECT_NEAR(r.bottom, expected.bottom() + 1, 1);
    bool grey = false;
    // The middle of the path's first segment, which after the shift runs from (0.25, 0.25, 0.5) to
    // (0.75, 0.25, 0.5).
    const QPoint mid = GluPixel(c, {0.5, 0.25, 0.5});
    // The segment is horizontal in the top view, so rounding can only move it up or down; three
    // rows are enough to find it.
    for (int dy = -1; dy <= 1; ++dy) grey = grey || image.pixelColor(mid + QPoint(0, dy)) == QColor(102, 102, 102);
    EXPECT_TRUE(grey);
    // The filled arrow's shaft in its own colour.
    EXPECT_EQ(image.pixelColor(GluPixel(c, {0.2, -0.3, 0})), QColor(0, 200, 0));
}

// A headless view on the widget's camera: the relief renders into its own buffer
// exactly as it would into the widget's, without OpenGL.
class CameraTwin : public q3dGraphicsView {
public:
    // The camera is copied, so the twin keeps the viewpoint of this moment. Colours, light and
    // projection are asked of the widget at each call, so the widget must outlive the twin.
    explicit CameraTwin(const q3dViewWidget& widget) : camera_(widget.Camera()), widget_(widget) {}
    void Redraw(bool) override {}
    void DrawBackground() override {}
    bool IsReady() const override { return true; }
    // Colour and line calls do nothing, so vector drawing leaves no trace in the buffer.
    void SetDrawColour(std::uint32_t) override {}
    bool DrawPolyline2D(const std::vector<gePoint2>&, double, int) override { return true; }
    int GetViewWidth() const override { return camera_.Width(); }
    int GetViewHeight() const override { return camera_.Height(); }
    q3dImageBuffer* GetImageBuffer() override {
        // The sizes go in first because the pixel array is sized from them. The buffer belongs to
        // the twin and stays readable through Pixel after the rendering.
        buffer.width = camera_.Width(), buffer.height = camera_.Height();
        buffer.pixels.resize(static_cast<std::size_t>(buffer.RowBytes()) * buffer.height);
        return &buffer;
    }
    gePoint3 PixelToWorld(int x, int y) const override { return camera_.PixelToWorld(x, y); }
    q3dProjection GetProjection() const override { return widget_.GetProjection(); }
    geVector3 GetViewDirection() const override { return camera_.ViewDirection(); }
    gePoint3 TransformToEye(const gePoint3& p) const override { return widget_.TransformToEye(p); }
    bool IsLightFollowingView() const override { return widget_.IsLightFollowingView(); }
    std::uint32_t GetBackgroundTopColour() const override { return widget_.GetBackgroundTopColour(); }
    std::uint32_t GetBackgroundBottomColour() const override { return widget_.GetBackgroundBottomColour(); }
    std::uint32_t GetInlayColour() const override { return widget_.GetInlayColour(); }
    bool IsInlayFillMode() const override { return widget_.IsInlayFillMode(); }
    bool GetWindowBoundsOfBox(const geBox3& box, q3dPixelRect& rect, bool clip) const override {
        return widget_.GetWindowBoundsOfBox(box, rect, clip);
    }
    // Red, green, blue of pixel (x, y), y from the top.
    QColor Pixel(int x, int y) const {
        // Rows are stored from the bottom up with four bytes to a pixel: in a buffer 240 high, y =
        // 0 reads row 239.
        const std::uint8_t* p = &buffer.pixels[static_cast<std::size_t>(buffer.height - 1 - y) * buffer.RowBytes() + x * 4];
        return QColor(p[0], p[1], p[2]);
    }
    q3dImageBuffer buffer;

private:
    q3dCamera camera_;
    const q3dViewWidget& widget_;
};

TEST(Screenshot, View3dReliefEqualsTheHeadlessRenderingWhereNoVectorIsDrawn) {
    if (!CanDraw()) TP_SKIP_MISSING() << "needs xvfb-run and an OpenGL context";
    Scene s;  // its unit box stands on the relief as the vector drawing
    // A dome on a 120 x 90 cell block, 60 x 45 units, beside and under the box.
    rlfDrawableRelief relief(120, 90, 60.0f, 45.0f);
    relief.SetOrigin(-20.0f, -20.0f, 0.0f);
    for (int c = 0; c < 120; ++c)
        for (int r = 0; r < 90; ++r) {
            const double dx = (c - 60) / 60.0, dy = (r - 45) / 45.0;
            // The dome is 8 high in the middle and falls to 0 at the block's edges: at c = 90, r =
            // 45, dx is 0.5 and the height 8 * 0.75 = 6. The max keeps the corners flat instead of
            // negative.
            relief.SetHeight(c, r, static_cast<float>(8.0 * std::max(0.0, 1.0 - dx * dx - dy * dy)));
        }
    relief.OnHeightsChanged(false);
    relief.SetLimits(10.0f, 12.0f);
    DrawableListAdd(SceneList(), &relief, false, false);
    const bool origin = DrawOriginIn3dView();
    // The origin would be drawn in the widget but not in the twin, and would count as a
    // difference. The setting is shared, so its old value is put back at the end.
    SetDrawOriginIn3dView(false);
    for (const q3dStandardView v : {q3dStandardView::Iso, q3dStandardView::Top}) {
        SCOPED_TRACE(static_cast<int>(v));
        s.view.SetStandardView(v);
        const QImage frame = s.Frame();
        frame.save(QStringLiteral(TP_ARTIFACT_DIR) + QString("/view3d-relief-%1.png").arg(static_cast<int>(v)));
        // Made anew for each view, and after the frame, because it copies the camera the frame was
        // drawn with.
        CameraTwin twin(s.view);
        ASSERT_TRUE(relief.RenderView(&twin));
        int compared = 0, differing = 0, reliefPixels = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                // Toolbar pixels and those within one pixel of a red line exist only in the
                // widget's picture, so they are left out.
                if (q3dHitTestViewToolbar(x, y, frame.width()) != 0 || LineNear(frame, x, y)) continue;
                ++compared;
                const QColor ours = frame.pixelColor(x, y), headless = twin.Pixel(x, y);
                differing += ours.rgb() != headless.rgb();
                // A pixel counts as relief when it differs from both the top pixel of its column
                // and the left pixel of its row, which normally show background.
                reliefPixels += headless.rgb() != twin.Pixel(x, 0).rgb() && headless.rgb() != twin.Pixel(0, y).rgb();
            }
        // Of 76800 pixels more than 61440 must be compared and more than 7680 must show relief;
        // otherwise equal backgrounds alone could pass the test.
        EXPECT_GT(compared, frame.width() * frame.height() * 8 / 10);
        EXPECT_GT(reliefPixels, frame.width() * frame.height() / 10);
        EXPECT_EQ(differing, 0);
    }
    SetDrawOriginIn3dView(origin);
}

}  // namespace unity_q3dViewWidgetTest
