/*
 * Draws the scene's drawables with fixed-function OpenGL and turns mouse, wheel and key input into
 * camera moves and commands. A paint copies the saved picture of the scene if it is still valid,
 * otherwise it draws the list afresh and saves the result; clearing imageValid_ is how a change of
 * camera or settings forces that fresh drawing. Picture saves and print captures are only noted
 * when asked for and carried out by the next paint, before the toolbar goes over the frame. Live
 * drawing works between paints in the same frame buffer, and PresentFrame shows that buffer
 * unchanged. Until resizeGL has had a size the camera accepts, a paint does no more than clear the
 * window.
 */
#include "q3dViewWidget.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QWheelEvent>

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "apAppDefaults.h"
#include "CorvaneCadDoc.h"
#include "imImage.h"
#include "mcMaterialBlock.h"
#include "mcRotaryWrap.h"
#include "q3dAxisArrow.h"
#include "q3dDrawable.h"
#include "q3dMaterialList.h"
#include "mcSimulationPostProcessor.h"
#include "mcToolpathProgressMonitor.h"
#include "q3dPreviewView.h"
#include "q3dSimulationWalk.h"
#include "q3dViewCommands.h"
#include "rsStringTable.h"
#include "stAtomicFile.h"
#include "uiCommandRouter.h"
#include "uiViewFrames.h"
#include "utAppShell.h"
#include "utCQuantizer.h"
#include "utMessageBox.h"
#include "utTaskPanelDlg.h"

namespace {

// Shared by the whole process, but a view copies it when constructed, so a later change reaches
// only views made after it.
bool gOrthographic = false;

constexpr int kToolbarPicture = 303;
constexpr unsigned kSaveFailedText = 229;
constexpr std::uint32_t kSceneColour = 0x329696;    // RGB(150, 150, 50)
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr double kAxisLengthPerWindow = 0.04;
// Half a pixel short of the centre keeps rasterised 2D images on whole pixels.
constexpr double kRasterOffset = 0.375;

// Red sits in the low byte, then green, then blue, so 0xC80000 is a blue of 200. The top byte is
// ignored; alpha comes as its own argument.
void GlColour(std::uint32_t c, GLubyte alpha = 255) {
    glColor4ub(static_cast<GLubyte>(c & 0xFF), static_cast<GLubyte>((c >> 8) & 0xFF),
               static_cast<GLubyte>((c >> 16) & 0xFF), alpha);
}

// One primitive of the points, in world coordinates.
template <class Points>
void GlShape(GLenum mode, const Points& points) {
    // Colour and normal are whatever was set last, so the caller sets them first.
    glBegin(mode);
    for (const gePoint3& p : points) glVertex3d(p.x, p.y, p.z);
    glEnd();
}

// Dropping the top byte lets the view compare two colours with == and have only red, green and
// blue count.
std::uint32_t ToRef(apColour c) { return static_cast<std::uint32_t>(c) & 0xFFFFFF; }

// A left drag with control held gives 0x1 | 0x8 = 9; OnMouseWheel reads the same 0x8 bit back.
unsigned KeyFlags(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
    // The framework's key-state bits: left 1, right 2, shift 4, control 8, middle 0x10.
    unsigned f = 0;
    if (b & Qt::LeftButton) f |= 0x1;
    if (b & Qt::RightButton) f |= 0x2;
    if (m & Qt::ShiftModifier) f |= 0x4;
    if (m & Qt::ControlModifier) f |= 0x8;
    if (b & Qt::MiddleButton) f |= 0x10;
    return f;
}

// A GIF of at most 256 colours: the octree quantiser's palette, each pixel
// mapped to its nearest entry, then the 8-bit encoder.
QByteArray EncodeGif(const QImage& frame) {
    // The conversion fixes three bytes a pixel in the order red, green, blue, which the pointer
    // steps below rely on.
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB888);
    std::unique_ptr<imImage> image = imImage::Create(rgb.width(), rgb.height(), imImage::Kind::Rgb);
    if (!image) return {};
    utCQuantizer quantizer(256, 8);
    for (int y = 0; y < rgb.height(); ++y) {
        // Rows of a QImage may be padded, so the start of each is asked for rather than worked out
        // from the width.
        const std::uint8_t* line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const std::uint8_t* p = line + 3 * x;
            quantizer.AddColour(p[0], p[1], p[2], 0);
            image->SetColour(x, rgb.height() - 1 - y, imColour{p[2], p[1], p[0], 0});
        }
    }
    std::array<utRGBQuad, 256> quads{};
    const int count = quantizer.FillPalette(quads);
    // An empty result here or below reaches SaveFrameImage, which reports it as a failed encoding.
    if (count < 1) return {};
    imPalette palette{};
    for (int i = 0; i < count; ++i) palette[i] = {quads[i].blue, quads[i].green, quads[i].red, 0};
    std::unique_ptr<imImage> indexed = imMapToPaletteNearest(*image, palette, count);
    if (!indexed) return {};
    const std::vector<std::uint8_t> gif = imEncodeGif8(*indexed);
    // This constructor copies the bytes, so the local vector may go out of scope.
    return QByteArray(reinterpret_cast<const char*>(gif.data()), static_cast<qsizetype>(gif.size()));
}

// Window pixel (x from the left, y from the top) as widget coordinates scaled
// to the framebuffer.
struct Pixel {
    int x, y;
};

}  // namespace

void q3dViewWidget::SetOrthographicDefault(bool on) { gOrthographic = on; }
bool q3dViewWidget::OrthographicDefault() { return gOrthographic; }

q3dViewWidget::q3dViewWidget(QWidget* parent) : QOpenGLWidget(parent) {
    // Live drawing adds to the frame buffer between paints: it must survive them.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    // glBegin, the matrix stacks and glDrawPixels, used throughout this class, do not exist in a
    // core profile.
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setAlphaBufferSize(8);
    // Has to be set before the widget is first shown, because QOpenGLWidget creates its context
    // from it then.
    setFormat(format);
    // Without tracking Qt reports moves only while a button is down, and the hit test in
    // mouseMoveEvent also needs the others.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Kept apart from the camera's current projection, which ToggleModelDisplay may force to
    // orthographic and must later put back.
    orthographicAtStart_ = gOrthographic;
    camera_.SetOrthographic(gOrthographic);
    camera_.Trackball().SetColour(130, 80, 30);
    camera_.Trackball().SetDrawConstraints(true);
    top_ = ToRef(Get3dViewTopShadedBackgroundColour());
    // Two equal colours are how the view records that the gradient is off; the check mark, the
    // toggle and the PNG save all test for that.
    bottom_ = Get3dViewUseShadedBackground() ? ToRef(Get3dViewBottomShadedBackgroundColour()) : top_;
    const QPixmap picture = uiLoadPicture(kToolbarPicture);
    // glDrawPixels expects the bottom row first and QImage stores the top row first, hence the
    // mirroring. RGBA8888 has the byte order that GL_RGBA with unsigned bytes reads.
    if (!picture.isNull()) toolbar_ = picture.toImage().convertToFormat(QImage::Format_RGBA8888).mirrored();
    q3dSetView(this);
    DrawableListSetView(SceneList(), this);
}

// Each link is undone only if it still names this view, so closing an old view leaves the links of
// a newer one alone.
q3dViewWidget::~q3dViewWidget() {
    // A walk's consumer and the simulation target draw into this view: neither may
    // outlive it (the view closes with its document, before the relief goes).
    if (GetSimulationWalk() && q3dGetView() == this) EndSimulationWalk();
    if (GetSimulationTarget().View == this) {
        // A copy goes back with only View cleared, which keeps the target's other members as they
        // were.
        mcSimulationTarget target = GetSimulationTarget();
        target.View = nullptr;
        SetSimulationTarget(target);
    }
    if (SceneList().View() == this) DrawableListSetView(SceneList(), nullptr);
    if (q3dGetView() == this) q3dSetView(nullptr);
}

// ---- sizing and painting -------------------------------------------------------------

void q3dViewWidget::initializeGL() {
    // glGetString may return null; the name then stays empty and the renderer counts as hardware.
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const QByteArray name = renderer ? QByteArray(renderer).toLower() : QByteArray();
    // These are the names of Mesa's software rasterisers.
    software_ = name.contains("llvmpipe") || name.contains("softpipe") || name.contains("swrast");
    apSetSoftwareRendering(software_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Off is the resting state: BeginTriangles turns the test on for filled triangles and
    // EndTriangles turns it off again.
    glDisable(GL_DEPTH_TEST);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
}

void q3dViewWidget::resizeGL(int width, int height) {
    // The framebuffer may be larger than the widget on a scaled screen.
    const qreal ratio = devicePixelRatioF();
    // Camera, viewport and pixel copies all count framebuffer pixels. At a ratio of 1.5 a widget
    // of 801 x 600 becomes 1201 x 900, the fraction being cut off. ToPixel scales mouse points the
    // same way.
    const int w = static_cast<int>(width * ratio), h = static_cast<int>(height * ratio);
    // The saved picture has the old size and DrawSavedImage would draw it at that size, so it goes
    // before the camera changes.
    image_.reset();
    imageValid_ = false;
    if (!camera_.SetWindowSize(w, h)) return;
    // One byte per window pixel, rounded down to a multiple of four, so it holds a quarter of the
    // window at four bytes a pixel. For 800 x 600 that is 480000 bytes or 120000 pixels;
    // DrawSavedPixels checks against this size.
    scratch_.assign(static_cast<std::size_t>(w) * h / 4 * 4, 0);
    // The view from the top is set only for the first accepted size. Later resizes keep the user's
    // orientation and just fit the scene again.
    if (!sized_) {
        sized_ = true;
        camera_.Trackball().SetOrientation(q3dStandardViewOrientation(q3dStandardView::Top));
        ready_ = true;
    }
    ZoomToExtents();
}

geBox3 q3dViewWidget::SceneBox() const { return DrawableListGetBounds(SceneList(), modelDisplay_); }

void q3dViewWidget::LoadCamera() {
    glViewport(0, 0, camera_.Width(), camera_.Height());
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(camera_.Projection().data());
    glMatrixMode(GL_MODELVIEW);
    // GL transforms a light position by the model-view matrix in force at the call. With the
    // identity loaded the light stays fixed to the eye and does not turn with the scene; the last
    // component 0 makes it a direction, not a point.
    glLoadIdentity();
    const GLfloat light[4] = {1.0f, 1.0f, -100.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glEnable(GL_LIGHT0);
    // Loaded last, since the light above needed the identity; what is drawn from here on is in
    // world coordinates.
    glLoadMatrixd(camera_.ModelView().data());
}

void q3dViewWidget::paintGL() {
    if (presentOnly_) return;  // the live frame is in the buffer already
    // Erase: the clear colour is the top colour (white with the model display off).
    const std::uint32_t clear = modelDisplay_ ? GetBackgroundTopColour() : kWhite;
    glClearColor((clear & 0xFF) / 255.0f, ((clear >> 8) & 0xFF) / 255.0f, ((clear >> 16) & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!ready_) return;  // 1
    bool drawFirst = true;
    // With the model display off the saved picture is neither used here nor taken below. When it
    // is used, the list is still called, but with drawFirst false.
    if (modelDisplay_ && image_ && imageValid_) {  // 2
        DrawSavedImage();
        drawFirst = false;
    }
    LoadCamera();
    // Set again for each frame because colour_ keeps whatever the last drawable chose, and
    // EndTriangles leaves it white.
    colour_ = kSceneColour;  // 4
    GlColour(colour_);
    DrawableListDrawAll(SceneList(), this, drawFirst);  // 5
    // Taken before the axes and the toolbar are drawn, so they never end up in the saved picture
    // and can change without drawing the scene again.
    if (drawFirst && modelDisplay_) SaveImageToBuffer();
    if (DrawOriginIn3dView()) DrawAxes();  // 7
    // After the scene and axes but before the toolbar, so the file shows the first two and not the
    // third.
    if (savePending_) {  // 8
        glFlush();
        SaveFrameImage();
        savePending_ = false;
    }
    // The mode must stay set while the scene is drawn, because the background getters turn white
    // on it, and is cleared here so the next frame has screen colours. Mode 1 asks for command
    // 33612 and mode 2 for 33611; a failed capture sends neither.
    if (printMode_ == 1 || printMode_ == 2) {  // 9
        capture_ = CaptureFrame();
        if (!capture_.isNull()) emit CommandRequested(printMode_ == 1 ? 33612 : 33611);
        printMode_ = 0;
    }
    DrawViewToolbar();  // 10
}

void q3dViewWidget::SaveImageToBuffer() {
    // Kept so that the next frame of an unchanged camera (an animation step, a
    // repaint after a dialog) copies pixels instead of drawing the scene again.
    q3dImageBuffer* buffer = GetImageBuffer();
    // No buffer means a window without a size, and there is nothing to save.
    if (!buffer) return;
    // Rows arrive bottom first, the order in which glDrawPixels puts them back, so the picture is
    // never turned over.
    glReadPixels(0, 0, buffer->width, buffer->height, GL_RGBA, GL_UNSIGNED_BYTE, buffer->pixels.data());
    // Set only after the read, because GetImageBuffer clears the flag when it has to allocate.
    imageValid_ = true;
}

void q3dViewWidget::DrawSavedImage() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per pixel with the origin at the bottom left. The matrices are overwritten without
    // a push, which works because paintGL calls LoadCamera straight afterwards.
    glOrtho(0, camera_.Width(), 0, camera_.Height(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glRasterPos2d(kRasterOffset, kRasterOffset);
    glDrawPixels(image_->width, image_->height, GL_RGBA, GL_UNSIGNED_BYTE, image_->pixels.data());
}

void q3dViewWidget::DrawSavedPixels(const q3dPixelRect& rect) {
    if (!image_) return;
    // This lets the method run outside paintGL, where Qt has not made the context current.
    makeCurrent();
    q3dPixelRect r = rect;
    // The row copy below does no checks of its own: it relies on a rectangle that lies within the
    // window and so within the picture.
    ClampRectToView(r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    glMatrixMode(GL_PROJECTION);
    // Both matrices are saved here and restored at the end, so live drawing carries on with the
    // camera it had.
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, camera_.Width(), 0, camera_.Height(), -1, 1);
    glTranslated(kRasterOffset, kRasterOffset, 0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Only a rectangle that fits the scratch buffer is copied by itself; an empty or larger one
    // has the whole picture drawn instead. In an 800 x 600 window 400 x 300 needs exactly the
    // 480000 bytes there are, and 401 x 300 is too large.
    if (w > 0 && h > 0 && static_cast<std::size_t>(w) * h * 4 <= scratch_.size()) {
        const int rowBytes = image_->RowBytes();
        for (int row = 0; row < h; ++row) {
            const int from = camera_.Height() - r.bottom + row;
            std::memcpy(scratch_.data() + static_cast<std::size_t>(row) * w * 4,
                        image_->pixels.data() + static_cast<std::size_t>(from) * rowBytes + r.left * 4,
                        static_cast<std::size_t>(w) * 4);
        }
        glRasterPos2i(r.left, camera_.Height() - r.bottom);
        glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, scratch_.data());
    } else {
        glRasterPos2i(0, 0);
        glDrawPixels(image_->width, image_->height, GL_RGBA, GL_UNSIGNED_BYTE, image_->pixels.data());
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    imageValid_ = true;
}

void q3dViewWidget::PresentFrame(const q3dPixelRect& drawn) {
    (void)drawn;  // the whole frame goes to the screen: no partial swap here
    glFlush();
    // The widget draws into its frame buffer, which reaches the screen only when
    // the widget paints: a swap of the context's surface shows nothing. So a
    // paint that keeps the buffer puts the live frame up, paced to a steady rate.
    const std::int32_t now = mcToolpathProgressMonitor::Now();
    // A frame that comes too early is not lost: it stays in the buffer and shows with the next one
    // presented.
    if (!pacer_.Due(now) || !isVisible()) return;
    pacer_.Presented(now);
    // repaint() paints before it returns, so the flag covers exactly that one paint. update()
    // would only post it, and the flag would be down again by the time paintGL ran.
    presentOnly_ = true;
    repaint();
    presentOnly_ = false;
    ++presented_;
    // Painting may leave another context current; live drawing goes on in ours.
    if (IsLiveUpdate()) makeCurrent();
}

void q3dViewWidget::SetLiveUpdate(bool on) {
    q3dGraphicsView::SetLiveUpdate(on);
    // Live drawing issues GL calls outside paintGL, so the context has to be made current by hand.
    if (on) makeCurrent();
}

void q3dViewWidget::DrawAxes() {
    // Taken from the size of the window in world units, so the arrows keep their size on the
    // screen at any zoom. A window of 200 x 100 units gives l = 8.
    const double l = kAxisLengthPerWindow * std::max(camera_.OrthoWidth(), camera_.OrthoHeight());
    const double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Red for X, green for Y and blue for Z, each at 200.
    const std::uint32_t colours[3] = {0x0000C8, 0x00C800, 0xC80000};
    for (int a = 0; a < 3; ++a) {
        GlColour(colours[a]);
        for (int s = 0; s < 3; ++s) {
            // Each axis gets two flat half arrows, one towards each of the other axes, so it still
            // shows when one of them is seen edge on.
            if (s == a) continue;
            const double* v = axes[a];
            const double* side = axes[s];
            const auto at = [&](double along, double across) {
                glVertex3d(v[0] * along + side[0] * across, v[1] * along + side[1] * across,
                           v[2] * along + side[2] * across);
            };
            glBegin(GL_LINE_STRIP);
            at(0, 0);
            // With l = 8 the tip is at 8.4, the barb at 6 along and 2.4 across, and the shaft edge
            // runs back 1.2 out to (1.2, 1.2). The half arrow of the other axis in the same plane
            // ends at that point too, so the outlines join.
            at(1.05 * l, 0);
            at(0.75 * l, 0.3 * l);
            at(0.75 * l, 0.15 * l);
            at(0.15 * l, 0.15 * l);
            glEnd();
        }
    }
    GlColour(colour_);
}

void q3dViewWidget::DrawViewToolbar() {
    // The picture is null when it could not be loaded, and the view then goes without a toolbar
    // image.
    if (toolbar_.isNull()) return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, camera_.Width(), 0, camera_.Height(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    // Blending lets the scene show through the see-through pixels of the picture.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const int x = camera_.Width() - kViewToolbarRightGap - toolbar_.width();
    // The raster position is the lower left corner counted from the bottom, so both the top gap
    // and the picture's height come off the window height.
    const int y = camera_.Height() - kViewToolbarTop - toolbar_.height();
    glRasterPos2d(x + kRasterOffset, y + kRasterOffset);
    glDrawPixels(toolbar_.width(), toolbar_.height(), GL_RGBA, GL_UNSIGNED_BYTE, toolbar_.constBits());
    glDisable(GL_BLEND);
}

// ---- the toolkit -------------------------------------------------------------------------

void q3dViewWidget::Redraw(bool erase) {
    (void)erase;
    // Whatever the caller passes for erase, the next paint draws the scene afresh. Qt merges
    // several updates into one paint, so calling this repeatedly is cheap.
    imageValid_ = false;
    update();
}

void q3dViewWidget::DrawBackground() {
    // The gradient from the bottom colour (bottom row) to the top colour.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // With identity matrices the corners at -1 and 1 are the window's corners, whatever the camera
    // is doing.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // With the depth test off GL writes no depth either, so the background cannot hide anything
    // drawn after it.
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    GlColour(modelDisplay_ ? GetBackgroundBottomColour() : kWhite);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    GlColour(modelDisplay_ ? GetBackgroundTopColour() : kWhite);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    GlColour(colour_);
}

void q3dViewWidget::SetDrawColour(std::uint32_t colour) {
    // Remembered because helpers that draw in a colour of their own go back to this one
    // afterwards.
    colour_ = colour;
    GlColour(colour);
}

bool q3dViewWidget::DrawPolyline2D(const std::vector<gePoint2>& points, double z, int count) {
    // A count of 0 or less means all points, and one beyond the end is cut to the size. Fewer than
    // two points draw nothing but still count as success.
    const std::size_t n = count <= 0 ? points.size() : std::min(points.size(), static_cast<std::size_t>(count));
    if (n < 2) return true;
    GlColour(colour_);
    glBegin(GL_LINE_STRIP);
    for (std::size_t i = 0; i < n; ++i) glVertex3d(points[i].x, points[i].y, z);
    glEnd();
    return true;
}

void q3dViewWidget::DrawPolyline(const std::vector<gePoint3>& points, int count) {
    const std::size_t n = count < 1 ? points.size() : std::min(points.size(), static_cast<std::size_t>(count));
    if (n < 2) return;
    GlColour(colour_);
    glBegin(GL_LINE_STRIP);
    for (std::size_t i = 0; i < n; ++i) glVertex3d(points[i].x, points[i].y, points[i].z);
    glEnd();
}

void q3dViewWidget::DrawBoxEdges(const geBox3& box) {
    if (box.IsInvalid()) return;
    // One strip over all twelve edges (some run twice).
    static constexpr int kCorners[16][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1},
                                            {1, 0, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}, {1, 1, 1},
                                            {0, 1, 1}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}};
    // In the table 0 picks the lower and 1 the upper limit of X, Y and Z. Its 16 corners give 15
    // segments for 12 edges, so three are drawn twice.
    std::vector<gePoint3> strip;
    for (const auto& c : kCorners)
        strip.emplace_back(c[0] ? box.MaxX : box.MinX, c[1] ? box.MaxY : box.MinY, c[2] ? box.MaxZ : box.MinZ);
    DrawPolyline(strip, 0);
}

void q3dViewWidget::SetDepthTest(bool on) {
    if (on)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
}

// The view keeps ownership. The pointer holds only until the window size changes, since resizeGL
// frees the buffer. A new buffer is zeroed and marked not valid, so paintGL will not show it
// before it is filled.
q3dImageBuffer* q3dViewWidget::GetImageBuffer() {
    if (camera_.Width() < 1 || camera_.Height() < 1) return nullptr;
    if (!image_ || image_->width != camera_.Width() || image_->height != camera_.Height()) {
        image_ = std::make_unique<q3dImageBuffer>();
        image_->width = camera_.Width();
        image_->height = camera_.Height();
        image_->pixels.assign(static_cast<std::size_t>(image_->RowBytes()) * image_->height, 0);
        imageValid_ = false;
    }
    return image_.get();
}

q3dProjection q3dViewWidget::GetProjection() const {
    return camera_.IsOrthographic() ? q3dProjection::Orthographic : q3dProjection::Perspective;
}

gePoint3 q3dViewWidget::TransformToEye(const gePoint3& p) const {
    // Eye space to world, not window to world: the relief starts its perspective
    // rays at the origin so transformed, which must be the eye itself, and a
    // light that follows the view is placed in eye space.
    return camera_.EyeToWorld(p);
}

std::uint32_t q3dViewWidget::GetBackgroundTopColour() const {
    // The mode is set from RequestPrintCapture until the capturing paint ends, so the printed
    // frame gets a white background unless shaded printing is on.
    if (printMode_ != 0 && !GetPrintShadedBackground()) return kWhite;
    return top_;
}

std::uint32_t q3dViewWidget::GetBackgroundBottomColour() const {
    if (printMode_ != 0 && !GetPrintShadedBackground()) return kWhite;
    return bottom_;
}

bool q3dViewWidget::GetWindowBoundsOfBox(const geBox3& box, q3dPixelRect& rect, bool clip) const {
    q3dWindowRect r;
    // On failure rect is left as the caller had it.
    if (!camera_.GetWindowBoundsOfBox(box, r, clip)) return false;
    rect = {r.left, r.top, r.right, r.bottom};
    return true;
}

void q3dViewWidget::PushMatrix(const std::array<double, 16>& columns) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The sixteen values are in GL's column order. The matrix acts on the points before the camera
    // does, and every call needs its PopMatrix.
    glMultMatrixd(columns.data());
}

void q3dViewWidget::PopMatrix() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void q3dViewWidget::BeginTriangles(bool wireframe, std::uint32_t colour) {
    // With colour material on, the plain GL colour sets the lit material, so no material calls are
    // needed.
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    GlColour(colour);
    if (wireframe) {
        // Without the depth test or lighting every edge shows in the plain colour, those at the
        // back too.
        glDisable(GL_DEPTH_TEST);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    } else {
        glEnable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    }
    // The primitive stays open until EndTriangles. GL allows no state changes or matrix calls in
    // between, so only DrawTriangle should be called there.
    glBegin(GL_TRIANGLES);
}

void q3dViewWidget::DrawTriangle(const q3dFloat3& normal, const q3dFloat3& v0, const q3dFloat3& v1,
                                 const q3dFloat3& v2) {
    // One normal serves all three corners, so each triangle is shaded flat.
    glNormal3fv(normal.data());
    glVertex3fv(v0.data());
    glVertex3fv(v1.data());
    glVertex3fv(v2.data());
}

void q3dViewWidget::EndTriangles() {
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The draw colour becomes white here and the earlier one is not restored; a caller that goes
    // on drawing lines must set its colour again.
    colour_ = kWhite;
    GlColour(kWhite);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glDisable(GL_COLOR_MATERIAL);
    // Turned off whether or not it was on before BeginTriangles, so a caller that wants it must
    // switch it on again.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
}

void q3dViewWidget::DrawXArrowWithLetter(const gePoint3& origin, const q3dArrowShape& shape, std::uint32_t colour,
                                         bool filled) {
    DrawAxisArrow(0, origin, shape, colour, filled);
}

void q3dViewWidget::DrawYArrowWithLetter(const gePoint3& origin, const q3dArrowShape& shape, std::uint32_t colour,
                                         bool filled) {
    DrawAxisArrow(1, origin, shape, colour, filled);
}

void q3dViewWidget::DrawAxisArrow(int axis, const gePoint3& origin, const q3dArrowShape& shape, std::uint32_t colour,
                                  bool filled) {
    const q3dAxisArrow arrow = q3dMakeAxisArrow(static_cast<q3dArrowAxis>(axis), origin, shape);
    if (arrow.IsEmpty()) return;
    GlColour(colour);
    if (filled) {
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        // Matters only if the caller has lighting on; the flat arrow then counts as facing up
        // along Z.
        glNormal3d(0, 0, 1);
        GlShape(GL_QUADS, arrow.shaft);
        GlShape(GL_TRIANGLES, arrow.head);
        glDisable(GL_COLOR_MATERIAL);
    } else {
        GlShape(GL_LINE_LOOP, arrow.outline);
    }
    GlShape(GL_LINE_LOOP, arrow.letter);
    GlColour(colour_);
}

// Until EndWindowPixels one unit is one pixel, with y counted up from the bottom. Both matrix
// stacks are pushed, so the two calls must come in pairs.
void q3dViewWidget::BeginWindowPixels() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, camera_.Width(), 0, camera_.Height(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void q3dViewWidget::EndWindowPixels() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // The model-view matrix is left selected, as PushMatrix and the other drawing helpers leave it
    // too.
    glMatrixMode(GL_MODELVIEW);
}

void q3dViewWidget::DrawMarkers(const std::vector<gePoint3>& points, int halfSize, int count) {
    const std::size_t n = count < 1 ? points.size() : std::min(points.size(), static_cast<std::size_t>(count));
    // A marker is a few pixels: a stray size must not paint the whole window.
    const int half = std::clamp(halfSize, 0, std::max(camera_.Width(), camera_.Height()));
    if (n == 0) return;
    // Asked for so that the caller's setting can be put back at the end; markers themselves always
    // lie on top.
    const bool depth = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    BeginWindowPixels();
    GlColour(colour_);
    glBegin(GL_LINES);
    for (std::size_t i = 0; i < n; ++i) {
        int x = 0, y = 0;
        // A point the camera cannot project gets no marker, and the others are still drawn.
        if (!camera_.ProjectToWindow(points[i], x, y)) continue;
        // Pixel centres, with y counted from the bottom as GL does.
        const double cx = x + 0.5, cy = camera_.Height() - 1 - y + 0.5;
        // GL leaves out the last pixel of a line, hence the extra 1. A half size of 2 covers x - 2
        // to x + 2, five pixels, and a half size of 0 still marks one.
        glVertex2d(cx - half, cy);
        glVertex2d(cx + half + 1, cy);
        glVertex2d(cx, cy - half);
        glVertex2d(cx, cy + half + 1);
    }
    glEnd();
    EndWindowPixels();
    if (depth) glEnable(GL_DEPTH_TEST);
}

void q3dViewWidget::DrawPathWithBounds(const std::vector<gePoint3>& points, int count, const geVector3& offset,
                                       q3dPixelRect* bounds, bool frontBuffer) {
    // The widget draws into its own frame buffer: there is no front buffer to
    // draw past, and the frame shows when it is presented.
    (void)frontBuffer;
    // Reset first, so the caller gets a default rectangle when fewer than two points are given or
    // none can be projected.
    if (bounds) *bounds = {};
    const std::size_t n = count < 1 ? points.size() : std::min(points.size(), static_cast<std::size_t>(count));
    if (n < 2) return;
    // Set directly and not through colour_, so the line below the loop can bring the caller's
    // colour back.
    glColor4d(0.4, 0.4, 0.4, 1.0);
    glBegin(GL_LINE_STRIP);
    for (std::size_t i = 0; i < n; ++i)
        glVertex3d(points[i].x + offset.x, points[i].y + offset.y, points[i].z + offset.z);
    glEnd();
    GlColour(colour_);
    if (!bounds) return;
    bool any = false;
    q3dPixelRect r;
    for (std::size_t i = 0; i < n; ++i) {
        int x = 0, y = 0;
        if (!camera_.ProjectToWindow(gePoint3(points[i].x + offset.x, points[i].y + offset.y, points[i].z + offset.z),
                                     x, y))
            continue;
        // Right and bottom lie one past the last pixel: a single point at (10, 20) gives {10, 20,
        // 11, 21}. DrawSavedPixels takes its width and height from rectangles of this form.
        if (!any) r = {x, y, x + 1, y + 1};
        r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
        any = true;
    }
    if (any) *bounds = r;
}

void q3dViewWidget::ActivateView() {
    // Outside a sub-window of the main area there is no frame to bring forward, and the call does
    // nothing.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        if (QMdiArea* area = frame->mdiArea()) area->setActiveSubWindow(frame);
        frame->showMaximized();
    }
}

void q3dViewWidget::SetFrameTitle(const std::string& title) {
    if (auto* frame = qobject_cast<ChildFrame*>(parentWidget()))
        frame->SetFrameTitle(QString::fromStdString(title));
    else if (auto* other = qobject_cast<QMdiSubWindow*>(parentWidget()))
        other->setWindowTitle(QString::fromStdString(title));
    setWindowTitle(QString::fromStdString(title));
}

void q3dViewWidget::ApplyRotaryWrapMode(int mode) {
    // The display state is the process-wide wrapping state that boxes and the
    // toolpath drawing read; a rotary job's stored diameter sizes the cylinder
    // when the user may not change it, the material block otherwise.
    const mcMaterialBlock& block = GetAppMaterialBlock();
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (doc && doc->IsRotaryJob()) {
        double diameter = 0.0;
        // userCanChange starts true, so the stored diameter is used only if the document says it
        // is fixed. If the document gives no parameters the wrapping state stays as it was.
        bool zOnSurface = false, wrapX = false, userCanChange = true;
        if (doc->GetRotaryWrapParameters(&diameter, &zOnSurface, &wrapX, &userCanChange))
            SetRotaryWrapMode(mode, block, userCanChange ? 0.0 : diameter);
    } else {
        SetRotaryWrapMode(mode, block, 0.0);
    }
    if (doc) doc->UpdateRotaryWrapDisplay();
    // Wrapping changes the space the scene takes up, so the old zoom no longer fits. This also
    // drops the saved picture.
    ZoomToExtents();
}

void q3dViewWidget::ApplyBackgroundSettings() {
    top_ = ToRef(Get3dViewTopShadedBackgroundColour());
    bottom_ = Get3dViewUseShadedBackground() ? ToRef(Get3dViewBottomShadedBackgroundColour()) : top_;
    imageValid_ = false;
    repaint();
}

int q3dViewWidget::OnMouseWheel(int flags, int delta, int screenX, int screenY) {
    (void)screenX, (void)screenY;
    Apply(nav_.Wheel(delta, (flags & 0x8) != 0));
    return 0;
}

// ---- camera and commands ------------------------------------------------------------------

void q3dViewWidget::ZoomToExtents() {
    const geBox3 box = SceneBox();
    // The navigation is told the new box along with the camera, so the two work from the same
    // scene after each fit.
    nav_.SetSceneBox(q3dCamera::SceneBoxOrDefault(box));
    camera_.ZoomToExtents(box);
    Redraw(true);
}

void q3dViewWidget::SetStandardView(q3dStandardView view) {
    camera_.Trackball().SetOrientation(q3dStandardViewOrientation(view));
    ZoomToExtents();
}

void q3dViewWidget::ToggleModelDisplay(bool zoom) {
    modelDisplay_ = !modelDisplay_;
    // Switching the model display off forces an orthographic view; switching it on brings back the
    // projection the view started with.
    camera_.SetOrthographic(modelDisplay_ ? orthographicAtStart_ : true);
    // The fit is left out only if the caller did not ask for it and the view started orthographic,
    // since the projection has then not changed.
    if (zoom || !orthographicAtStart_) {
        ZoomToExtents();
        ZoomToExtents();
    }
    Redraw(true);
}

void q3dViewWidget::ToggleGradientBackground() {
    if (top_ == bottom_) {
        top_ = ToRef(Get3dViewTopShadedBackgroundColour());
        bottom_ = ToRef(Get3dViewBottomShadedBackgroundColour());
        // Written to the application's setting as well, which the constructor reads, so the next
        // view opens with the same choice.
        Set3dViewUseShadedBackground(true);
    } else {
        top_ = bottom_ = ToRef(Get3dViewTopShadedBackgroundColour());
        Set3dViewUseShadedBackground(false);
    }
    Redraw(true);
}

// False means the id is not one of the view's own; Apply then passes it on through
// CommandRequested.
bool q3dViewWidget::OnCommand(int id) {
    switch (id) {
    case 32800:
    case 33047: ZoomToExtents(); return true;
    case 32977:
    case 32978:
    case 33045:
    // The cast works because the q3dStandardView values are the command ids themselves, so neither
    // may be renumbered alone.
    case 33046: SetStandardView(static_cast<q3dStandardView>(id)); return true;
    case 32869: ToggleModelDisplay(true); return true;
    case 32870: ToggleGradientBackground(); return true;
    case 32916:
        SetDrawOriginIn3dView(!DrawOriginIn3dView());
        Redraw(true);
        return true;
    case 32889: ToggleLightFollowsView(); return true;
    case 32906: SetShowRapids(!ShowRapids()); Redraw(true); return true;
    case 32907: SetShowPlunges(!ShowPlunges()); Redraw(true); return true;
    case 32908: SetShowRetracts(!ShowRetracts()); Redraw(true); return true;
    // Like lightFollows_, this is held by the view, while the rapid, plunge and retract switches
    // are read and set through shared functions.
    case 32909: fourthSwitch_ = !fourthSwitch_; Redraw(true); return true;
    case 33256:
        // Back to flat only from a display that is really wrapped.
        if (IsRotaryWrapOn()) ApplyRotaryWrapMode(0);
        return true;
    case 33258:
        // Choosing the mode already in force does nothing, which keeps the user's zoom, as
        // ApplyRotaryWrapMode would fit the scene again.
        if (GetRotaryWrapState().WrapMode != 1) ApplyRotaryWrapMode(1);
        return true;
    case 33257:
        if (GetRotaryWrapState().WrapMode != 2) ApplyRotaryWrapMode(2);
        return true;
    default: return false;
    }
}

// Commands that merely act, such as the zooms and standard views, fall to the default and carry no
// check mark.
bool q3dViewWidget::IsCommandChecked(int id) const {
    switch (id) {
    case 32869: return modelDisplay_;
    case 32870: return top_ != bottom_;
    case 32916: return DrawOriginIn3dView();
    case 32889: return lightFollows_;
    case 32906: return ShowRapids();
    case 32907: return ShowPlunges();
    case 32908: return ShowRetracts();
    case 32909: return fourthSwitch_;
    case 33256: return !IsRotaryWrapOn();
    case 33258: return GetRotaryWrapState().WrapMode == 1;
    case 33257: return GetRotaryWrapState().WrapMode == 2;
    default: return false;
    }
}

void q3dViewWidget::ToggleLightFollowsView() {
    lightFollows_ = !lightFollows_;
    Redraw(true);
}

// ---- mouse and keys ----------------------------------------------------------------------

bool q3dViewWidget::AddCallback(Callbacks list, q3dViewEventCB callback, void* user) {
    // Null and repeated registrations are refused with false. The same function may be added again
    // with another user pointer.
    if (!callback) return false;
    auto& records = callbacks_[static_cast<int>(list)];
    for (const EventRecord& r : records)
        if (r.callback == callback && r.user == user) return false;
    records.push_back({callback, user});
    return true;
}

bool q3dViewWidget::AddKeyCallback(q3dViewKeyEventCB callback, void* user) {
    if (!callback) return false;
    for (const KeyRecord& r : keyCallbacks_)
        if (r.callback == callback && r.user == user) return false;
    keyCallbacks_.push_back({callback, user});
    return true;
}

// Callbacks are asked in the order they were added, and the first to return true takes the event:
// later ones do not see it and the caller leaves the navigation alone.
bool q3dViewWidget::OfferTo(Callbacks list, unsigned flags, int x, int y, const q3dViewEvent& event) {
    // A copy: a callback may add to the list it is called from.
    const std::vector<EventRecord> records = callbacks_[static_cast<int>(list)];
    for (const EventRecord& r : records)
        if (r.callback(this, flags, x, y, event, r.user)) return true;
    return false;
}

void q3dViewWidget::Apply(const q3dNavigationResult& result) {
    // The view tries the command itself first; only ids it does not know go out as a signal.
    if (result.command && !OnCommand(result.command)) emit CommandRequested(result.command);
    if (result.capture) grabMouse();
    if (result.release) releaseMouse();
    // A repaint without this flag just copies the saved picture; a moved camera needs the scene
    // drawn again.
    if (result.imageStale) imageValid_ = false;
    if (result.repaint) update();
}

static Pixel ToPixel(const QWidget* w, const QPointF& p) {
    // At a ratio of 1.5 the widget point (101, 40) becomes the pixel (151, 60), fractions being
    // cut off.
    const qreal ratio = w->devicePixelRatioF();
    return {static_cast<int>(p.x() * ratio), static_cast<int>(p.y() * ratio)};
}

void q3dViewWidget::mousePressEvent(QMouseEvent* event) {
    const Pixel p = ToPixel(this, event->position());
    const unsigned flags = KeyFlags(event->modifiers(), event->buttons());
    if (event->button() == Qt::LeftButton) {
        // A press on the toolbar is never offered to the callbacks, so a tool that takes clicks
        // cannot block its buttons.
        if (q3dHitTestViewToolbar(p.x, p.y, camera_.Width()) == 0 &&
            OfferTo(Callbacks::LeftDown, flags, p.x, p.y, {}))
            return;
        Apply(nav_.LeftDown(p.x, p.y));
    } else if (event->button() == Qt::RightButton) {
        Apply(nav_.RightDown(p.x, p.y));
    } else if (event->button() == Qt::MiddleButton) {
        Apply(nav_.RightDown(p.x, p.y));  // remembers the point; the move pans
    }
}

void q3dViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    const Pixel p = ToPixel(this, event->position());
    // Qt's buttons() no longer holds the button just released, so its bit is missing from the
    // flags here.
    const unsigned flags = KeyFlags(event->modifiers(), event->buttons());
    if (event->button() == Qt::LeftButton) {
        if (OfferTo(Callbacks::LeftUp, flags, p.x, p.y, {})) return;
        // A release can arrive without a drag, for instance when a callback took the press, and
        // must not end one that never began.
        if (nav_.IsLeftDragging()) Apply(nav_.LeftUp());
    } else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        Apply(nav_.RightUp(p.x, p.y));
    }
}

void q3dViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    const Pixel p = ToPixel(this, event->position());
    const unsigned flags = KeyFlags(event->modifiers(), event->buttons());
    const bool left = event->button() == Qt::LeftButton, right = event->button() == Qt::RightButton;
    if (!left && !right) return;
    if (OfferTo(left ? Callbacks::LeftDoubleClick : Callbacks::RightDoubleClick, flags, p.x, p.y, {})) return;
    // A copy: a handler may register or drop handlers (a document closing).
    const std::vector<ClickRecord> handlers = clickHandlers_[right ? 1 : 0];
    // Unlike the callbacks above, these handlers have no say over each other: all are called in
    // turn.
    for (const ClickRecord& r : handlers) r.handler(this, flags, p.x, p.y, r.user);
}

bool q3dViewWidget::AddDoubleClickHandler(bool rightButton, q3dClickHandler handler, void* user) {
    if (!handler) return false;
    std::vector<ClickRecord>& list = clickHandlers_[rightButton ? 1 : 0];
    for (const ClickRecord& r : list)
        if (r.handler == handler && r.user == user) return false;
    list.push_back({handler, user});
    return true;
}

void q3dViewWidget::RemoveDoubleClickHandlers(void* user) {
    // Clears both buttons' lists. An object that registered itself as user must call this before
    // it is destroyed, as the records keep its bare pointer.
    for (auto& list : clickHandlers_) std::erase_if(list, [&](const ClickRecord& r) { return r.user == user; });
}

void q3dViewWidget::mouseMoveEvent(QMouseEvent* event) {
    const Pixel p = ToPixel(this, event->position());
    const Qt::MouseButtons b = event->buttons();
    if (OfferTo(Callbacks::Move, KeyFlags(event->modifiers(), b), p.x, p.y, {})) return;
    // A held button counts as captured as well, because Qt keeps sending moves to the widget where
    // the press began.
    const bool captured = QWidget::mouseGrabber() == this || b != Qt::NoButton;
    const q3dNavigationResult r = nav_.Move(p.x, p.y, b & Qt::LeftButton, b & Qt::RightButton, b & Qt::MiddleButton,
                                            event->modifiers() & Qt::ControlModifier, captured);
    // The navigation has left this move to the scene, so the drawables are tested at that point
    // and the camera stays still.
    if (r.hitTest) {
        DrawableListHitTest(SceneList(), this, p.x, p.y, nullptr);
        return;
    }
    Apply(r);
}

void q3dViewWidget::wheelEvent(QWheelEvent* event) {
    const Pixel p = ToPixel(this, event->position());
    q3dViewEvent e;
    e.wheelDelta = event->angleDelta().y();
    if (OfferTo(Callbacks::Wheel, KeyFlags(event->modifiers(), event->buttons()), p.x, p.y, e)) return;
    // A purely sideways scroll has no vertical part. Callbacks have been offered it by now, but it
    // does not zoom.
    if (e.wheelDelta == 0) return;
    Apply(nav_.Wheel(e.wheelDelta, event->modifiers() & Qt::ControlModifier));
}

void q3dViewWidget::keyPressEvent(QKeyEvent* event) {
    // Copied for the same reason as in OfferTo. Callbacks get Qt's own key and modifier values,
    // with 1 for a first press and 2 for a repeat.
    const std::vector<KeyRecord> records = keyCallbacks_;
    for (const KeyRecord& r : records)
        if (r.callback(this, static_cast<unsigned>(event->key()), event->isAutoRepeat() ? 2u : 1u,
                       static_cast<unsigned>(event->modifiers()), r.user))
            return;
    // A key nobody took goes to Qt's default handling, which lets the parent widget have it.
    QOpenGLWidget::keyPressEvent(event);
}

// ---- pictures and print ---------------------------------------------------------------------

void q3dViewWidget::RequestSave(const std::string& path, q3dImageType type) {
    savePath_ = path;
    saveType_ = type;
    // An empty path or the type None cancels a save that is still waiting. Nothing is written
    // until the next paint.
    savePending_ = !path.empty() && type != q3dImageType::None;
    imageValid_ = false;
    update();
}

void q3dViewWidget::RequestPrintCapture(int mode) {
    // Dropped at once, so TakeCapture cannot hand out the picture of an earlier request.
    capture_ = QImage();
    printMode_ = mode;
    // The saved picture has the screen's background, and the capture may need the white one.
    imageValid_ = false;
    update();
}

QImage q3dViewWidget::TakeCapture() {
    // The picture is given away: a second call returns a null image. QImage shares its pixels, so
    // this copies none of them.
    QImage image = capture_;
    capture_ = QImage();
    return image;
}

bool q3dViewWidget::PrintCapture(QPrinter& printer) {
    const bool printed = q3dDrawImageOnPage(printer, TakeCapture());
    // Runs whether or not the page was drawn, so the view always returns to its screen colours.
    EndPrinting();
    return printed;
}

void q3dViewWidget::EndPrinting() {
    capture_ = QImage();
    imageValid_ = false;  // the capture's frame had print colours: draw again
    update();
}

QImage q3dViewWidget::CaptureFrame() {
    const int w = camera_.Width(), h = camera_.Height();
    if (w < 1 || h < 1) return {};
    QImage image(w, h, QImage::Format_RGB888);
    if (image.isNull()) return {};
    // GL's default alignment of 4 would pad the rows: 101 pixels are 303 bytes but would be
    // written as 304, past the end of the packed buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // QImage may pad its own rows, so they are copied one at a time through scanLine and not as a
    // single block.
    for (int row = 0; row < h; ++row)  // bottom-up to top-down
        std::memcpy(image.scanLine(h - 1 - row), rgb.data() + static_cast<std::size_t>(row) * w * 3,
                    static_cast<std::size_t>(w) * 3);
    return image;
}

void q3dViewWidget::SaveFrameImage() {
    // After the call an empty saveError_ means that the save went through.
    saveError_.clear();
    QImage frame = CaptureFrame();
    if (frame.isNull()) {
        ReportSaveFailure("the frame could not be read");
        return;
    }
    const char* format = "BMP";
    switch (saveType_) {
    case q3dImageType::Jpeg: format = "JPEG"; break;
    case q3dImageType::Png: {
        format = "PNG";
        if (top_ == bottom_ && modelDisplay_) {
            // Without the gradient the background is one colour: make it see-through.
            QImage alpha = frame.convertToFormat(QImage::Format_ARGB32);
            // The view keeps red in the low byte and QRgb keeps blue there, so the colour is
            // rebuilt part by part.
            const QRgb background = qRgb(top_ & 0xFF, (top_ >> 8) & 0xFF, (top_ >> 16) & 0xFF);
            // The test looks at colour alone with the alpha bits masked out. A match keeps its
            // colour and gets alpha 0.
            for (int y = 0; y < alpha.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(alpha.scanLine(y));
                for (int x = 0; x < alpha.width(); ++x)
                    if ((line[x] & 0xFFFFFF) == (background & 0xFFFFFF)) line[x] = background & 0xFFFFFF;
            }
            frame = alpha;
        }
        break;
    }
    default: break;
    }
    QByteArray bytes;
    // Qt reads GIF files but has no writer for them, hence the separate encoder.
    if (saveType_ == q3dImageType::Gif) {
        bytes = EncodeGif(frame);
    } else {
        // Encoding goes to memory first, so a failure there leaves a file already at that path
        // untouched.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A failed encoder may have written part of the picture; clearing it makes the test below
        // catch that.
        if (!frame.save(&buffer, format)) bytes.clear();
    }
    if (bytes.isEmpty()) {
        ReportSaveFailure("the picture could not be encoded");
        return;
    }
    std::string reason;
    if (!stWriteFileAtomically(savePath_, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                               reason))
        ReportSaveFailure(reason);
}

void q3dViewWidget::ReportSaveFailure(const std::string& reason) {
    // A save the user asked for must not fail in silence: the path and why.
    saveError_ = savePath_ + ": " + reason;
    ShowMessageBox(rsFormatString(kSaveFailedText, savePath_, reason));
}

// ---- registration -------------------------------------------------------------------------

void uiRegister3dView() {
    // Only the recipe is stored here; a view is made when the factory is called with its parent,
    // which then owns it as Qt parents do.
    uiSet3dViewFactory([](QWidget* parent) -> QWidget* {
        auto* view = new q3dViewWidget(parent);
        // Posted, not run inside the paint that asks: a print dialog must not
        // open while the frame is being drawn.
        QObject::connect(view, &q3dViewWidget::CommandRequested, view,
                         [](int id) { uiGetCommandRouter().Execute(id); }, Qt::QueuedConnection);
        return view;
    });
    InstallMaterialListHooks();
    q3dRegisterViewCommands(uiGetCommandRouter().Routes());
}
