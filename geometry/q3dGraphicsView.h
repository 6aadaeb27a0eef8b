#pragma once
// What drawables and the scene list need of the 3D view.
//
// The view itself (an OpenGL widget of the user interface) derives from this
// class; the headless core sees only these calls, and tests fill them with a
// recorder. A view is used from the user-interface thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gePoint.h"

class geBox3;

// The view's saved image: width x height pixels of four bytes (red, green, blue,
// alpha), row 0 the bottom row of the window (OpenGL order). Window coordinates
// handed to the view count y from the top; buffer row = height - 1 - y.
struct q3dImageBuffer {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * 4 bytes a row
    int RowBytes() const { return width * 4; }
};

// How the view projects: rays run parallel to the view direction, or from the eye.
enum class q3dProjection : int { Orthographic = 0, Perspective = 1 };

// A vertex or normal of a triangle batch, as meshes store them.
using q3dFloat3 = std::array<float, 3>;

// The sizes of an axis arrow with its letter (`DrawXArrowWithLetter`), in world
// units or as fractions of `scale`, in the order the view takes them (how each
// is read: view3d/core/q3dAxisArrow.h).
struct q3dArrowShape {
    double scale = 1.0;
    double length = 0.0;
    double width = 0.0;
    double headSize = 0.0;
    double gap = 0.0;
    double letterWidth = 0.0;
    double letterHeight = 0.0;
    double letterStroke = 0.0;
};

// A rectangle of view pixels, right and bottom exclusive.
struct q3dPixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const q3dPixelRect&) const = default;
};

class q3dGraphicsView;
// A double click in the view at a pixel (y from the top), with the key flags the
// view reports (Shift 4); `user` as registered.
using q3dClickHandler = void (*)(q3dGraphicsView* view, unsigned flags, int x, int y, void* user);

class q3dGraphicsView {
public:
    virtual ~q3dGraphicsView() = default;

    // Marks the view's cached image out of date and has the window repaint.
    virtual void Redraw(bool erase) = 0;
    // Clears the view with its background (a vertical gradient of its two
    // background colours; white when printing or when the user prefers it).
    virtual void DrawBackground() = 0;
    // True once the view's drawing context is set up.
    virtual bool IsReady() const = 0;
    // The colour of the lines drawn next (red in the low byte, then green, blue).
    virtual void SetDrawColour(std::uint32_t colour) = 0;
    // A line strip in the current colour (opaque) through the first `count` points
    // (all of them when count <= 0, never more than the array holds) at height z.
    // Draws nothing for fewer than two points. True.
    virtual bool DrawPolyline2D(const std::vector<gePoint2>& points, double z, int count) = 0;

    // ---- what toolpath drawing and the simulation ask of the view ----------
    // The operations below have do-nothing bodies so that views which draw no
    // toolpaths need not provide them.

    // A line strip in the current colour through the first `count` points (all
    // of them when count < 1, never more than the array holds); fewer than two
    // points draw nothing.
    virtual void DrawPolyline(const std::vector<gePoint3>& points, int count) { (void)points, (void)count; }
    // The twelve edges of the box in the current colour; nothing for an empty box.
    virtual void DrawBox(const geBox3& box) { (void)box; }
    // Draws a tool's outline (points of radius x and height y, as the tool's
    // profile gives them) standing at a 3D point, and answers the pixels it covers
    // (empty when nothing was drawn).
    virtual q3dPixelRect DrawToolOutline(const std::vector<gePoint2>& outline, const gePoint3& at) {
        (void)outline, (void)at;
        return {};
    }
    // Copies that rectangle of the saved image of the last frame back to the screen.
    virtual void DrawSavedPixels(const q3dPixelRect& rect) { (void)rect; }
    // After drawing: the rectangle drawn, then the frame is shown (buffers swapped).
    virtual void PresentFrame(const q3dPixelRect& drawn) { (void)drawn; }
    // Depth testing of what is drawn next, on at start.
    virtual void SetDepthTest(bool on) { (void)on; }
    // The view's size in pixels.
    virtual int GetViewWidth() const { return 0; }
    virtual int GetViewHeight() const { return 0; }
    // Whether the view draws into a back buffer (false: straight to the screen).
    virtual bool IsDoubleBuffered() const { return true; }

    // Clamps the rectangle to 0..width and 0..height of the view.
    void ClampRectToView(q3dPixelRect& rect) const {
        const auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
        const int w = GetViewWidth(), h = GetViewHeight();
        rect.left = clamp(rect.left, w);
        rect.right = clamp(rect.right, w);
        rect.top = clamp(rect.top, h);
        rect.bottom = clamp(rect.bottom, h);
    }

    // Display switches, all on at start, toggled by the view's commands.
    bool ShowRapids() const { return showRapids_; }
    bool ShowPlunges() const { return showPlunges_; }
    bool ShowRetracts() const { return showRetracts_; }
    void SetShowRapids(bool on) { showRapids_ = on; }
    void SetShowPlunges(bool on) { showPlunges_ = on; }
    void SetShowRetracts(bool on) { showRetracts_ = on; }
    // Live update: while on (a simulation is cutting), the view repaints from its
    // saved image plus what changed instead of drawing the whole scene.
    bool IsLiveUpdate() const { return liveUpdate_; }
    virtual void SetLiveUpdate(bool on) { liveUpdate_ = on; }

    // ---- who hears double clicks ----------------------------------------------
    // Registers a handler of the left (or the right) button's double click, after
    // the view's own callbacks; false when this pair is listed already (or the
    // view takes none, as headless views do).
    virtual bool AddDoubleClickHandler(bool rightButton, q3dClickHandler handler, void* user) {
        (void)rightButton, (void)handler, (void)user;
        return false;
    }
    // Drops every handler registered with `user` (a document going away).
    virtual void RemoveDoubleClickHandlers(void* user) { (void)user; }

    // ---- what the application shell asks of the view ------------------------
    // Restores and activates the view's frame window.
    virtual void ActivateView() {}
    // The title of the view's frame (its tab).
    virtual void SetFrameTitle(const std::string& title) { (void)title; }
    // 0 shows the job flat; the rotary modes wrap it.
    virtual void ApplyRotaryWrapMode(int mode) { (void)mode; }
    // Takes the option store's background colours and redraws at once.
    virtual void ApplyBackgroundSettings() {}
    // The wheel at a screen point; the answer is the window procedure's (1 unused).
    virtual int OnMouseWheel(int flags, int delta, int screenX, int screenY) {
        (void)flags, (void)delta, (void)screenX, (void)screenY;
        return 1;
    }
    // The view draws without graphics hardware (the About box tells).
    virtual bool IsSoftwareRenderer() const { return false; }

    // ---- what the ray-cast relief asks of the view ----------------------------
    // Headless defaults: no image buffer (nothing is drawn), an orthographic view
    // straight down, white backgrounds, the plain inlay colour, no drag, the
    // relief display on and no box on the screen. Colours are 0x00BBGGRR.

    // The saved image at the window size, made when missing; null without one.
    virtual q3dImageBuffer* GetImageBuffer() { return nullptr; }
    // The world point under window pixel (x, y), y counted from the top.
    virtual gePoint3 PixelToWorld(int x, int y) const { return {static_cast<double>(x), static_cast<double>(y), 0.0}; }
    virtual q3dProjection GetProjection() const { return q3dProjection::Orthographic; }
    // Unit vector from the viewer into the scene.
    virtual geVector3 GetViewDirection() const { return {0.0, 0.0, -1.0}; }
    // The eye (perspective rays start there): the origin through TransformToEye.
    virtual gePoint3 GetEyePosition() const { return TransformToEye({0.0, 0.0, 0.0}); }
    // A point through the window-to-world matrix.
    virtual gePoint3 TransformToEye(const gePoint3& p) const { return p; }
    // The light-follows-view switch: the relief's light then turns with the view.
    virtual bool IsLightFollowingView() const { return false; }
    virtual std::uint32_t GetBackgroundTopColour() const { return 0xFFFFFF; }
    virtual std::uint32_t GetBackgroundBottomColour() const { return 0xFFFFFF; }
    // The simulation's inlay colour, and whether cut areas take it (fill mode 1).
    virtual std::uint32_t GetInlayColour() const { return 0x7F7F7F; }
    virtual bool IsInlayFillMode() const { return false; }
    // The camera is being dragged (left button) or the right button is held: the
    // relief then draws in 2 x 2 pixel blocks.
    virtual bool IsDragging() const { return false; }
    // The model display switch (command 32869), on at start.
    virtual bool IsModelDisplayOn() const { return true; }
    // The window rectangle of the box's eight corners; with clip, false when it
    // lies wholly outside the window, else clamped to it.
    virtual bool GetWindowBoundsOfBox(const geBox3& box, q3dPixelRect& rect, bool clip) const {
        (void)box, (void)rect, (void)clip;
        return false;
    }
    // x0 and y0 at least 0, x1 at most the width, y1 at most the height - 1: the
    // relief renders columns x0 .. x1 - 1 and rows y0 .. y1.
    void ClampSpanToView(int& x0, int& y0, int& x1, int& y1) const {
        if (x0 < 0) x0 = 0;
        if (y0 < 0) y0 = 0;
        if (x1 > GetViewWidth()) x1 = GetViewWidth();
        if (y1 > GetViewHeight() - 1) y1 = GetViewHeight() - 1;
    }

    // ---- what triangle meshes ask of the view ------------------------------
    // Do-nothing bodies: a headless view draws no meshes.

    // Pushes the model-view matrix and multiplies it by `columns`, 16 values
    // read column by column as the graphics library takes them.
    virtual void PushMatrix(const std::array<double, 16>& columns) { (void)columns; }
    virtual void PopMatrix() {}
    // Starts a batch of triangles. Wireframe: depth test off, both faces drawn
    // as lines. Otherwise lit, depth-tested, filled, both faces with two-sided
    // lighting. Either way colour material on, in `colour` (0x00BBGGRR).
    virtual void BeginTriangles(bool wireframe, std::uint32_t colour) { (void)wireframe, (void)colour; }
    // One triangle of the batch: its face normal, then its three vertices.
    virtual void DrawTriangle(const q3dFloat3& normal, const q3dFloat3& v0, const q3dFloat3& v1,
                              const q3dFloat3& v2) {
        (void)normal, (void)v0, (void)v1, (void)v2;
    }
    // Ends the batch and puts the state back: colour white; two-sided lighting,
    // colour material, depth test and lighting off.
    virtual void EndTriangles() {}
    // A flat arrow along +X (+Y) from `origin` with its letter beyond the tip,
    // filled or as an outline, in `colour` (0x00BBGGRR).
    virtual void DrawXArrowWithLetter(const gePoint3& origin, const q3dArrowShape& shape, std::uint32_t colour,
                                      bool filled) {
        (void)origin, (void)shape, (void)colour, (void)filled;
    }
    virtual void DrawYArrowWithLetter(const gePoint3& origin, const q3dArrowShape& shape, std::uint32_t colour,
                                      bool filled) {
        (void)origin, (void)shape, (void)colour, (void)filled;
    }
    // The twelve edges of the box as one line strip in the current colour; the
    // same drawing as DrawBox, under the name drawables of meshes call.
    virtual void DrawBoxEdges(const geBox3& box) { DrawBox(box); }
    // Plus signs in the current colour, strokes of `halfSize` pixels each way, at
    // the window positions of the points (all when count < 1, never more than
    // the array holds).
    virtual void DrawMarkers(const std::vector<gePoint3>& points, int halfSize, int count) {
        (void)points, (void)halfSize, (void)count;
    }
    // One grey line strip of the points moved by `offset` (all when count < 1;
    // fewer than two draw nothing). With `bounds`, also the window rectangle the
    // moved points cover (right and bottom exclusive; empty when none projects).
    // `frontBuffer` asks for the screen at once rather than the next frame; a
    // view without a front buffer of its own draws into its frame either way.
    virtual void DrawPathWithBounds(const std::vector<gePoint3>& points, int count, const geVector3& offset,
                                    q3dPixelRect* bounds, bool frontBuffer) {
        (void)points, (void)count, (void)offset, (void)frontBuffer;
        if (bounds) *bounds = {};
    }

protected:
    q3dGraphicsView() = default;
    q3dGraphicsView(const q3dGraphicsView&) = default;
    q3dGraphicsView& operator=(const q3dGraphicsView&) = default;

private:
    bool showRapids_ = true;
    bool showPlunges_ = true;
    bool showRetracts_ = true;
    bool liveUpdate_ = false;
};

// The simulation settings of profile section "Shading" that machining reads.
// Process-wide, user-interface thread.
// "AnimateSimulation" (default true): the simulation redraws every 100 ms while it
// cuts. Load reads it with the current value as default; Save writes it.
bool GetAnimateSimulation();
void SetAnimateSimulation(bool on);
void LoadSimulationSettings();
void SaveSimulationSettings();
// "SimulationQuality" 0, 1 or 2 (default 0), which sizes the simulation grid. Set
// clamps, stores and writes it at once; Load reads it, clamped.
int GetSimulationQuality();
void SetSimulationQuality(int quality);
void LoadSimulationQuality();
// Back to the start-up values: animation on, quality 0 and the defaults below (tests).
void ResetSimulationSettings();
// The rest of the simulation display settings (section "Shading"), read by
// LoadSimulationSettings and written by SaveSimulationSettings with the above.
// Colours are 0x00BBGGRR.
// "DefaultMaterialIndex" (2): the entry of the material list (0: plain colour).
int GetMaterialIndex();
void SetMaterialIndex(int index);
// "SimulationFillMode" 0 material, 1 inlay colour, 2 toolpath colours. Missing, it
// comes from the older "UseInlayColour" (true: 1, false: 0) when that is stored.
int GetSimulationFillMode();
void SetSimulationFillMode(int mode);
// "InlayColour", "MaterialColour", "ToolpathColour" (all RGB(255, 204, 0)); the
// toolpath colour 0x020100 means "no colour of its own".
std::uint32_t GetSimulationInlayColour();
void SetSimulationInlayColour(std::uint32_t colour);
std::uint32_t GetMaterialColour();
void SetMaterialColour(std::uint32_t colour);
std::uint32_t GetToolpathColour();
void SetToolpathColour(std::uint32_t colour);
// "DrawTool" (true): the tool is drawn during step-wise runs.
bool GetDrawTool();
void SetDrawTool(bool on);
// The per-move refresh flag (on at start, not in the profile) and the reserved
// value 100 that the document's simulation stream carries beside it.
bool GetAnimateEveryMove();
void SetAnimateEveryMove(bool on);
constexpr int kSimulationReservedValue = 100;

// The one 3D view of the process (null while it does not exist). The view sets
// itself when made and clears itself when destroyed. Inline so that every library
// shares the one holder without a definition of its own.
inline q3dGraphicsView*& q3dViewHolder() {
    static q3dGraphicsView* view = nullptr;
    return view;
}
inline q3dGraphicsView* q3dGetView() { return q3dViewHolder(); }
inline void q3dSetView(q3dGraphicsView* view) { q3dViewHolder() = view; }
