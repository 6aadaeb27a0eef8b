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

class geBox3;
class gePoint2;
class gePoint3;

// A vertex or normal of a triangle batch, as meshes store them.
using q3dFloat3 = std::array<float, 3>;

// The sizes of an axis arrow with its letter (`DrawXArrowWithLetter`), in world
// units or as fractions of `scale`, in the order the view takes them.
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
// Back to the start-up values: animation on, quality 0 (tests).
void ResetSimulationSettings();

// The one 3D view of the process (null while it does not exist). The view sets
// itself when made and clears itself when destroyed. Inline so that every library
// shares the one holder without a definition of its own.
inline q3dGraphicsView*& q3dViewHolder() {
    static q3dGraphicsView* view = nullptr;
    return view;
}
inline q3dGraphicsView* q3dGetView() { return q3dViewHolder(); }
inline void q3dSetView(q3dGraphicsView* view) { q3dViewHolder() = view; }
