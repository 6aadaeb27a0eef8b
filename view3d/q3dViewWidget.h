#pragma once
// The program's 3D view: an OpenGL widget (compatibility context, fixed-function
// drawing) that is the process's q3dGraphicsView. It draws the scene list, keeps
// the camera (q3dCamera.h) and answers the mouse through q3dViewNavigation; its
// headless rules live in view3d/core.
//
//     uiRegister3dView();                 // at start-up: uiMake3dView makes these
//     QWidget* view = uiMake3dView(frame);   // null without an OpenGL context
//
// A paint runs the frame's steps: the saved image of the last frame when it is
// still valid (so a relief is not traced again), the scene list, the origin
// axes, a pending picture save or print capture, the view toolbar. Never made
// under the offscreen platform (no usable OpenGL widget there).
// User-interface thread only.
#include <QImage>
#include <QPrinter>
#include <QOpenGLWidget>

#include <memory>
#include <string>
#include <vector>

#include "q3dCamera.h"
#include "q3dFramePacer.h"
#include "q3dGraphicsView.h"
#include "q3dPictureRules.h"
#include "q3dViewNavigation.h"

// What a mouse callback receives beside the point: a scale of 1 and, for the
// wheel, the signed delta.
struct q3dViewEvent {
    float scale = 1.0f;
    int wheelDelta = 0;
};
// True consumes the event.
using q3dViewEventCB = bool (*)(q3dGraphicsView* view, unsigned flags, int x, int y, const q3dViewEvent& event,
                                void* user);
using q3dViewKeyEventCB = bool (*)(q3dGraphicsView* view, unsigned key, unsigned repeat, unsigned flags, void* user);

class q3dViewWidget : public QOpenGLWidget, public q3dGraphicsView {
    Q_OBJECT
public:
    enum class Callbacks : int { LeftDown, LeftUp, Move, Wheel, LeftDoubleClick, RightDoubleClick, Count };

    explicit q3dViewWidget(QWidget* parent = nullptr);
    ~q3dViewWidget() override;

    // ---- the scene's drawing toolkit ----
    void Redraw(bool erase) override;
    void DrawBackground() override;
    bool IsReady() const override { return ready_; }
    void SetDrawColour(std::uint32_t colour) override;
    bool DrawPolyline2D(const std::vector<gePoint2>& points, double z, int count) override;
    void DrawPolyline(const std::vector<gePoint3>& points, int count) override;
    void DrawBox(const geBox3& box) override { DrawBoxEdges(box); }
    void DrawBoxEdges(const geBox3& box) override;
    void DrawSavedPixels(const q3dPixelRect& rect) override;
    // Live frames (drawn outside a paint) reach the screen at most once per
    // kPresentIntervalMs of the monitor clock.
    void PresentFrame(const q3dPixelRect& drawn) override;
    // Live frames put on the screen so far (tests count them).
    int PresentedFrames() const { return presented_; }
    void SetDepthTest(bool on) override;
    int GetViewWidth() const override { return camera_.Width(); }
    int GetViewHeight() const override { return camera_.Height(); }
    void SetLiveUpdate(bool on) override;
    void ActivateView() override;
    void SetFrameTitle(const std::string& title) override;
    void ApplyRotaryWrapMode(int mode) override;
    void ApplyBackgroundSettings() override;
    int OnMouseWheel(int flags, int delta, int screenX, int screenY) override;
    bool IsSoftwareRenderer() const override { return software_; }
    q3dImageBuffer* GetImageBuffer() override;
    gePoint3 PixelToWorld(int x, int y) const override { return camera_.PixelToWorld(x, y); }
    q3dProjection GetProjection() const override;
    geVector3 GetViewDirection() const override { return camera_.ViewDirection(); }
    gePoint3 TransformToEye(const gePoint3& p) const override;
    bool IsLightFollowingView() const override { return lightFollows_; }
    std::uint32_t GetBackgroundTopColour() const override;
    std::uint32_t GetBackgroundBottomColour() const override;
    std::uint32_t GetInlayColour() const override { return GetSimulationInlayColour(); }
    bool IsInlayFillMode() const override { return GetSimulationFillMode() == 1; }
    bool IsDragging() const override { return nav_.IsDragging(); }
    bool IsModelDisplayOn() const override { return modelDisplay_; }
    bool GetWindowBoundsOfBox(const geBox3& box, q3dPixelRect& rect, bool clip) const override;
    void PushMatrix(const std::array<double, 16>& columns) override;
    void PopMatrix() override;
    void BeginTriangles(bool wireframe, std::uint32_t colour) override;
    void DrawTriangle(const q3dFloat3& normal, const q3dFloat3& v0, const q3dFloat3& v1, const q3dFloat3& v2) override;
    void EndTriangles() override;
    void DrawXArrowWithLetter(const gePoint3& origin, const q3dArrowShape& shape, std::uint32_t colour,
                              bool filled) override;
    void DrawYArrowWithLetter(const gePoint3& origin, const q3dArrowShape& shape, std::uint32_t colour,
                              bool filled) override;
    void DrawMarkers(const std::vector<gePoint3>& points, int halfSize, int count) override;
    void DrawPathWithBounds(const std::vector<gePoint3>& points, int count, const geVector3& offset,
                            q3dPixelRect* bounds, bool frontBuffer) override;

    // ---- camera and commands ----
    // Runs one of the view's own commands (camera, display switches); false for
    // any other id. The view toolbar's buttons come here.
    bool OnCommand(int id);
    // The check mark of a display command (false for commands without one).
    bool IsCommandChecked(int id) const;
    void ZoomToExtents();
    void SetStandardView(q3dStandardView view);
    // Command 32869: off shows white, orthographic, fitted twice.
    void ToggleModelDisplay(bool zoom);
    // Command 32870.
    void ToggleGradientBackground();
    void ToggleLightFollowsView();
    bool HasGradient() const { return top_ != bottom_; }
    q3dCamera& Camera() { return camera_; }
    const q3dCamera& Camera() const { return camera_; }

    // ---- pictures and print ----
    // Asks the next frame to be written to `path` as `type`.
    void RequestSave(const std::string& path, q3dImageType type);
    bool IsSavePending() const { return savePending_; }
    q3dImageType PendingSaveType() const { return saveType_; }
    // The path of the last save that failed, with the reason (empty after a
    // success); a failure is also shown as message 229 with the path and reason.
    const std::string& LastSaveError() const { return saveError_; }
    // Asks the next frame to be captured for printing (mode 2) or preview (1).
    void RequestPrintCapture(int mode);
    // The capture the next frame makes: 0 none, 1 preview, 2 print.
    int PendingPrintMode() const { return printMode_; }
    // The captured frame (null image when none); taking it clears it.
    QImage TakeCapture();
    // Draws the captured frame on the printer's page, fitted keeping its aspect
    // and centred, then frees it and has the view draw again. False, printing
    // nothing, without a capture or when it does not fit the page.
    bool PrintCapture(QPrinter& printer);
    // The end of a print or preview (also a cancelled one): frees any capture and
    // has the view draw again.
    void EndPrinting();

    // ---- callbacks ----
    // Appends unless the same callback and user data are listed (then false).
    bool AddCallback(Callbacks list, q3dViewEventCB callback, void* user);
    bool AddLeftDoubleClickCallback(q3dViewEventCB callback, void* user) {
        return AddCallback(Callbacks::LeftDoubleClick, callback, user);
    }
    bool AddRightDoubleClickCallback(q3dViewEventCB callback, void* user) {
        return AddCallback(Callbacks::RightDoubleClick, callback, user);
    }
    bool AddKeyCallback(q3dViewKeyEventCB callback, void* user);
    bool AddDoubleClickHandler(bool rightButton, q3dClickHandler handler, void* user) override;
    void RemoveDoubleClickHandlers(void* user) override;

    // The process-wide projection choice (perspective at start-up).
    static void SetOrthographicDefault(bool on);
    static bool OrthographicDefault();

signals:
    // A view toolbar button or a print capture asks for a command.
    void CommandRequested(int command);

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct EventRecord {
        q3dViewEventCB callback;
        void* user;
    };
    struct KeyRecord {
        q3dViewKeyEventCB callback;
        void* user;
    };

    bool OfferTo(Callbacks list, unsigned flags, int x, int y, const q3dViewEvent& event);
    void Apply(const q3dNavigationResult& result);
    void LoadCamera();
    void DrawSavedImage();
    void SaveImageToBuffer();
    void DrawAxes();
    void DrawAxisArrow(int axis, const gePoint3& origin, const q3dArrowShape& shape, std::uint32_t colour,
                       bool filled);
    // Loads a projection of window pixels (x from the left, y from the bottom);
    // the caller pops both matrices with EndWindowPixels.
    void BeginWindowPixels();
    void EndWindowPixels();
    void DrawViewToolbar();
    void SaveFrameImage();
    void ReportSaveFailure(const std::string& reason);
    QImage CaptureFrame();
    geBox3 SceneBox() const;

    q3dCamera camera_;
    q3dViewNavigation nav_{camera_};
    bool ready_ = false;
    bool sized_ = false;
    bool modelDisplay_ = true;
    bool orthographicAtStart_ = false;
    bool lightFollows_ = false;
    bool fourthSwitch_ = true;  // the toolpath drawing's fourth switch: kept, read by nothing yet
    bool software_ = false;
    std::uint32_t colour_ = 0;
    std::uint32_t top_ = 0xFFFFFF, bottom_ = 0xFFFFFF;
    std::unique_ptr<q3dImageBuffer> image_;
    bool imageValid_ = false;
    // Set while a live frame is being put on the screen: the paint keeps what
    // the frame buffer holds instead of drawing the scene again.
    bool presentOnly_ = false;
    q3dFramePacer pacer_;
    int presented_ = 0;
    std::vector<std::uint8_t> scratch_;
    QImage toolbar_;
    int printMode_ = 0;
    QImage capture_;
    bool savePending_ = false;
    std::string savePath_;
    q3dImageType saveType_ = q3dImageType::None;
    std::string saveError_;
    std::vector<EventRecord> callbacks_[static_cast<int>(Callbacks::Count)];
    std::vector<KeyRecord> keyCallbacks_;
    struct ClickRecord {
        q3dClickHandler handler;
        void* user;
    };
    std::vector<ClickRecord> clickHandlers_[2];  // left, right
};

// Fills the 3D view factory (uiSet3dViewFactory) and the material list's start-up
// hooks. Called once at start-up.
void uiRegister3dView();
