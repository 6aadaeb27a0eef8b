#pragma once
// What design objects need of the 2D design view: its mapping between world
// units and client pixels, its drawing state and its drawing calls.
//
// The mapping and the drawing state live here, exact, so every view (the Qt
// view, a printer, a test's recording view) maps alike:
//     x = (int)((wx - originX) * scale + 0.5)
//     y = height - (int)((wy - originY) * scale + 0.5) - 1
// The (int) truncates toward zero, so points left of or below the origin round
// towards it; this is what stored screen positions and the objects' label boxes
// were made with. ScreenToWorld is the plain inverse, without rounding.
//
//     vcRecordingView v;  v.SetMapping({0, 0}, 10.0, 480);
//     object.Draw(&v, nullptr, nullptr);
//
// A derived view keeps the base's drawing state up to date: SetDrawColour
// records colour and dotted state before the derived pen is chosen, and
// DrawMarker leaves the outline colour as the current colour. User-interface
// thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geBox.h"
#include "gePoint.h"

class vcDesignDocument;
class imImage;
class umUndoRedoState;

struct vcPixel {
    int x = 0;
    int y = 0;
    bool operator==(const vcPixel&) const = default;
};

// Client rectangle, right and bottom exclusive.
struct vcPixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const vcPixelRect&) const = default;
};

class vcCadView {
public:
    // No selection colour: selected objects keep their own colour.
    static constexpr std::int32_t kNoSelectionColour = -2;

    vcCadView() = default;
    vcCadView(const vcCadView&) = delete;
    vcCadView& operator=(const vcCadView&) = delete;
    virtual ~vcCadView() = default;

    // ---- mapping -------------------------------------------------------------
    // origin: the world point at the bottom-left pixel; scale: pixels per unit;
    // height: the client height in pixels.
    void SetMapping(const gePoint2& origin, double scale, int height);
    const gePoint2& GetOrigin() const { return origin_; }
    double GetScale() const { return scale_; }
    int GetHeight() const { return height_; }
    vcPixel WorldToScreen(const gePoint2& world) const;
    void ScreenToWorld(const vcPixel& pixel, gePoint2& world) const;
    gePoint2 ScreenToWorld(const vcPixel& pixel) const {
        gePoint2 w;
        ScreenToWorld(pixel, w);
        return w;
    }

    // Curve flattening tolerance and pick size, whole pixels.
    int GetCurveTolerance() const { return curveTolerance_; }
    void SetCurveTolerance(int pixels) { curveTolerance_ = pixels; }
    int GetPickSize() const { return pickSize_; }
    void SetPickSize(int pixels) { pickSize_ = pixels; }
    // The curve tolerance in world units (t of the objects' drawing rules).
    double GetDisplayTolerance() const { return scale_ > 0.0 ? curveTolerance_ / scale_ : 0.0; }

    // The reusable point array that objects flatten into before drawing.
    std::vector<gePoint2>& GetPointArray() { return points_; }

    // ---- drawing state -------------------------------------------------------
    std::uint32_t GetDrawColour() const { return drawColour_; }
    bool IsDrawDotted() const { return drawDotted_; }
    std::int32_t GetSelectionColour() const { return selectionColour_; }
    void SetSelectionColour(std::int32_t colour) { selectionColour_ = colour; }
    bool IsSelectionDotted() const { return selectionDotted_; }
    void SetSelectionDotted(bool dotted) { selectionDotted_ = dotted; }

    // ---- drawing -------------------------------------------------------------
    // Chooses a one-pixel pen; a derived view calls the base first. The pen is
    // kept when colour and style are unchanged unless force is set.
    virtual void SetDrawColour(std::uint32_t colour, bool dotted, bool force);
    // A polyline through count >= 2 world points in the current pen.
    virtual void DrawPolyline(const gePoint2* points, int count, bool xorMode) = 0;
    // The same through the point array.
    virtual void DrawPointArray(int count, bool xorMode);
    // A square of twice halfSize pixels around the point, filled first when
    // asked, outlined in outline (which becomes the current colour).
    virtual void DrawMarker(const gePoint2& point, int halfSize, std::uint32_t outline, bool xorMode, bool filled,
                            std::uint32_t fill) = 0;
    // A text label with its top-left corner at the client pixel; returns the
    // rectangle it covers.
    virtual vcPixelRect DrawLabel(const std::string& text, int x, int y, std::uint32_t colour) = 0;
    // A polyline through client pixels (small glyphs that do not scale).
    virtual void DrawPixelPolyline(const vcPixel* pixels, int count, std::uint32_t colour) = 0;
    // Asks for a repaint of the window area covering the world box grown by
    // margin pixels.
    virtual void InvalidateBox(const geBox2& box, int margin);
    virtual vcDesignDocument* GetDocument() const { return nullptr; }
    // An image stretched into the client rectangle; pixels of its transparent
    // index are left out. Nothing in the base (a view that shows no images).
    virtual void DrawImage(const imImage& /*image*/, const vcPixelRect& /*rect*/) {}
    // A disc of radius pixels about the client pixel, brush and pen in colour.
    // Nothing in the base (the design view paints it).
    virtual void FillCircle(const vcPixel& centre, int radius, std::uint32_t colour) {
        (void)centre, (void)radius, (void)colour;
    }
    // A filled polygon through count client pixels, brush and pen in colour.
    virtual void FillPolygon(const vcPixel* pixels, int count, std::uint32_t colour) {
        (void)pixels, (void)count, (void)colour;
    }
    // Hands the state to the document's undo manager, without marking the
    // document modified; false (the state dropped) without a document or manager.
    bool AddUndoState(std::unique_ptr<umUndoRedoState> state);

    // ---- what the application shell asks of the view ---------------------------
    // Restores the view's frame, titles it from the document, makes it the active
    // frame and brings it to the top.
    virtual void ActivateView() {}
    // The wheel at a screen point; the answer is the window procedure's.
    virtual int OnMouseWheel(int flags, int delta, int screenX, int screenY) {
        (void)flags, (void)delta, (void)screenX, (void)screenY;
        return 1;
    }
    // Asks for a repaint of the whole client area, erasing the background first
    // when asked. Nothing in the base (a view without a window).
    virtual void Invalidate(bool erase) { (void)erase; }
    // Zooms so that the world box, grown by margin (a fraction of its size), fills
    // the client area; to every object of the document. Nothing in the base.
    virtual void ZoomToBox(const geBox2& box, double margin) { (void)box, (void)margin; }
    virtual void ZoomToAll(double margin) { (void)margin; }
    // The design as this view draws it, fitted into a square of `size` pixels,
    // for the document file's preview. Null when the view cannot render (the
    // headless base always).
    virtual std::unique_ptr<imImage> CreatePreviewImage(int size);
    // Read and cleared by the next resize, which then zooms to fit with a 0.05 margin.
    void SetZoomToFitAtNextResize(bool on) { zoomToFitAtNextResize_ = on; }
    bool GetZoomToFitAtNextResize() const { return zoomToFitAtNextResize_; }

    // The world box a paint covers, so layers can skip objects whose drawing
    // cannot reach it (see vcCadObject::GetDrawReach). Invalid, the default:
    // every object is drawn.
    const geBox2& GetPaintBox() const { return paintBox_; }
    void SetPaintBox(const geBox2& box) { paintBox_ = box; }

protected:
    // For DrawMarker of derived views.
    void SetCurrentColour(std::uint32_t colour) { drawColour_ = colour; }

private:
    gePoint2 origin_{0.0, 0.0};
    double scale_ = 1.0;
    int height_ = 0;
    int curveTolerance_ = 1;
    int pickSize_ = 4;
    std::vector<gePoint2> points_;
    std::uint32_t drawColour_ = 0;
    bool drawDotted_ = false;
    std::int32_t selectionColour_ = 0x0000FF;
    bool selectionDotted_ = true;
    bool zoomToFitAtNextResize_ = false;
    geBox2 paintBox_;
};
