#pragma once
// The 2D design view as values: client size, the world box it shows, zoom, pan
// and scroll bars, the paint order, the drawing calls design objects and tools
// use, and the routing of mouse and key input to the document's current tool.
// The Qt widget (view2d/vcQtCadView) only forwards its events here and shows
// the raster this paints; tests drive it through vcRecordingWindow.
//
//     vcRecordingWindow window;  vcDesignView view(&window);
//     view.SetDocument(&doc);  view.OnSize(320, 200, true);       // first size: fits the material
//     std::vector<uint32_t> px(320 * 200);  vcPixelRaster r(px.data(), 320, 200, 320);
//     view.Paint(r, {0, 0, 320, 200});
//
// Units: world in the job's units (y up), client pixels (y down); the mapping
// is vcCadView's (origin at the bottom-left pixel, `scale` pixels per unit),
// with scaled offsets clamped to ±2^30 before they become pixels. Mouse flags:
// 0x1 left, 0x2 right, 0x4 Shift, 0x8 Ctrl, 0x10 middle button. Keys are
// virtual-key codes.
//
// Failure: every operation does nothing without a document (painting draws
// nothing), zooms and scrolls do nothing for an invalid, empty or non-finite
// box, a client size of 0 or a zero step; Pan refuses invalid or coincident
// points. User-interface thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geBox.h"
#include "vcCadView.h"
#include "vcRasterTarget.h"

class CorvaneCadDoc;
class vcCadTool;
class vcViewWindow;

// An off-screen rendering: width x height pixels, top row first, each a
// vcRasterColour value (the layout of a 32-bit RGB image). The caller owns it.
struct vcBitmap {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// The pixels under a label or marker, kept to be put back.
struct vcBackgroundSlot {
    vcPixelRect rect;
    std::vector<std::uint32_t> pixels;
};

class vcDesignView : public vcCadView {
public:
    // Mouse and key flags of the input handlers.
    static constexpr unsigned kLeftButton = 0x1, kRightButton = 0x2, kShift = 0x4, kControl = 0x8,
                              kMiddleButton = 0x10;
    // Scroll codes.
    enum ScrollCode { kLineUp = 0, kLineDown, kPageUp, kPageDown, kThumbPosition, kThumbTrack, kTop, kBottom,
                      kEndScroll };
    // Colours (0x00BBGGRR).
    static constexpr std::uint32_t kOutsideColour = 0xDCDCDC;  // RGB(220, 220, 220)
    static constexpr std::uint32_t kAxisColour = 0xC8C8C8;     // RGB(200, 200, 200)
    static constexpr std::uint32_t kShadowColour = 0x808080;
    static constexpr std::uint32_t kMaterialColour = 0xFFFFFF;
    static constexpr std::uint32_t kDefaultSelectionColour = 0xFF00FF;  // RGB(255, 0, 255)
    // ZoomAt keeps the scale inside these (pixels per unit); ZoomToBox too.
    static constexpr double kMinScale = 1e-5, kMaxScale = 1e5;
    // A label shows at most this many lines.
    static constexpr int kMaxLabelLines = 20;

    // The window is not owned and outlives the view.
    explicit vcDesignView(vcViewWindow* window);
    ~vcDesignView() override;

    // Attaches the view to the document (detaching it from the one before);
    // null detaches.
    void SetDocument(CorvaneCadDoc* document);
    // The attached document while it is the open one; null after it closed.
    CorvaneCadDoc* GetCadDocument() const { return Doc(); }
    vcDesignDocument* GetDocument() const override;

    vcViewWindow* GetWindow() const { return window_; }
    // The surface outside painting (the window's own pixels); null: none.
    void SetWindowTarget(vcRasterTarget* target) { windowTarget_ = target; }
    vcRasterTarget* GetDrawingTarget() const { return offscreen_ ? offscreen_ : windowTarget_; }

    // ---- size and mapping ----------------------------------------------------------------
    void SetClientSize(int width, int height);
    int GetClientWidth() const { return clientWidth_; }
    int GetClientHeight() const { return clientHeight_; }
    // Invalid until the first accepted resize.
    const geBox2& GetViewBox() const { return viewBox_; }
    void SetOrigin(const gePoint2& origin);
    void SetScale(double scale);
    // A size message; `accept` is false for the transient sizes of a frame being
    // laid out (the window decides). The first accepted size fits the material.
    void OnSize(int width, int height, bool accept);
    double GetPickDistance() const { return GetPickSize() / GetScale(); }

    // ---- zoom, pan and scroll ------------------------------------------------------------
    void ZoomToBox(const geBox2& box, double margin, bool redraw);
    void ZoomToBox(const geBox2& box, double margin) override { ZoomToBox(box, margin, true); }
    // The material box, or the box of all sheets when asked and objects lie on
    // sheets other than the first.
    void ZoomToFit(bool allSheets, double margin);
    void ZoomToAll(double margin) override { ZoomToFit(true, margin); }
    void ZoomAt(int x, int y, int steps);
    bool Pan(const gePoint2& from, const gePoint2& to);
    void UpdateScrollBars();
    // The world box the scroll bars range over (before widening); invalid: none.
    geBox2 GetScrollRange() const;
    // The step of a scroll code over the range [lo, hi] with the visible
    // minimum and size; `position` and `page` in scroll units.
    static double ComputeScrollStep(int code, double lo, double hi, double visibleMin, double visibleSize,
                                    unsigned position, int page);
    void OnScroll(bool vertical, int code, unsigned position);
    int GetScrollPage(bool vertical) const { return vertical ? scrollPageV_ : scrollPageH_; }

    // ---- repaints ------------------------------------------------------------------------
    void InvalidateBox(const geBox2& box, int margin) override;
    void Invalidate(bool erase) override;
    // Paints the whole view into the raster, limited to `clip`, in the paint
    // order (background, material outline, axes, then the document).
    void Paint(vcRasterTarget& raster, const vcPixelRect& clip);

    // ---- drawing -------------------------------------------------------------------------
    void SetDrawColour(std::uint32_t colour, bool dotted, bool force) override;
    // Segments with a non-finite end are left out; the others are drawn.
    void DrawPolyline(const gePoint2* points, int count, bool xorMode) override;
    void DrawScreenPolyline(const vcPixel* points, int count, bool xorMode);
    void DrawXorRectangle(const vcPixel& corner1, const vcPixel& corner2, bool dotted, std::uint32_t colour);
    void DrawMarker(const gePoint2& point, int halfSize, std::uint32_t outline, bool xorMode, bool filled,
                    std::uint32_t fill) override;
    // anchor 0..5 as below, anything else: (x, y) is the top-left. 0: bottom-left,
    // 1: bottom-centre, 2: bottom-right, 3: centre, 4: top-right, 5: top-centre.
    // Empty text: false, nothing drawn. At most kMaxLabelLines lines; empty lines dropped.
    bool DrawLabel(const std::string& text, int x, int y, vcPixelRect* outRect, vcBackgroundSlot* slot,
                   bool transparent, int anchor, std::uint32_t colour);
    vcPixelRect DrawLabel(const std::string& text, int x, int y, std::uint32_t colour) override;
    void DrawPixelPolyline(const vcPixel* pixels, int count, std::uint32_t colour) override;
    void FillCircle(const vcPixel& centre, int radius, std::uint32_t colour) override;
    void FillPolygon(const vcPixel* pixels, int count, std::uint32_t colour) override;
    // Stretched into the client rectangle; the transparent index is left out.
    void DrawImage(const imImage& image, const vcPixelRect& rect) override;
    void SaveBackground(const vcPixelRect& rect, vcBackgroundSlot& slot);
    void RestoreBackground(const vcBackgroundSlot& slot);

    // ---- state ---------------------------------------------------------------------------
    bool showBackground = true;
    bool showMaterialOutline = false;
    bool showOriginAxes = true;
    // Paint draws only the objects whose draw box meets the painted rectangle;
    // off, every object is drawn (the same pixels, more work).
    bool paintCulling = true;
    void ResetSelectionStyle();
    bool IsPanning() const { return panning_; }
    bool IsZoomDragging() const { return zoomDragging_; }

    // ---- input ---------------------------------------------------------------------------
    void OnLButtonDown(unsigned flags, const vcPixel& p);
    void OnLButtonUp(unsigned flags, const vcPixel& p);
    void OnLButtonDblClk(unsigned flags, const vcPixel& p);
    void OnRButtonDown(unsigned flags, const vcPixel& p);
    void OnRButtonUp(unsigned flags, const vcPixel& p);
    void OnMButtonDown(unsigned flags, const vcPixel& p);
    void OnMButtonUp(unsigned flags, const vcPixel& p);
    void OnMouseMove(unsigned flags, const vcPixel& p);
    // `buttons` are the mouse-button flags held; the point is in client pixels.
    void OnWheel(unsigned buttons, int delta, const vcPixel& p);
    void OnKeyDown(unsigned key, unsigned repeat, unsigned flags);
    // A press or release over the rulers (p left of or above the client area).
    void OnRulerHit(const vcPixel& p, bool leftDown);
    // Called for a ruler press while the select or node-editing tool is current;
    // the selection tools fill it (vertical: from the left ruler).
    using GuideFromRulerHook =
        std::function<void(vcDesignView& view, vcCadTool& tool, const vcPixel& p, const gePoint2& w, bool vertical)>;
    static void SetGuideFromRulerHook(GuideFromRulerHook hook);

    // ---- off-screen renderings -------------------------------------------------------------
    // Paints the view into the whole raster with the box zoomed to fit (margin
    // 0.05) on white, without background and axes, the material outlined when
    // asked; the view's zoom, size and switches are as before afterwards.
    // False without a document or for a non-finite or empty box.
    bool RenderImage(vcRasterTarget& raster, const geBox2& box, bool outline);
    // The material at `size` pixels on its longer side, for the document file;
    // null for a size of 9 or less, without a document, or for a material side
    // of 0.0001 or less; null with a message when its pixels cannot be had.
    std::unique_ptr<imImage> CreatePreviewImage(int size) override;
    // A printout's picture, exactly width x height: the view's box (what it
    // shows) unless useMaterial or nothing is shown, else the material, fitted
    // with a 0.05 margin on white, the material outlined when asked. Null for a
    // side of 9 or less or above kMaxImageSide, without a document, for a box
    // that is not finite or empty, or when the pixels cannot be allocated. The
    // view's zoom, size and switches are as before afterwards.
    std::unique_ptr<vcBitmap> CreatePrintImage(int width, int height, bool outline, bool useMaterial);
    // Off-screen images are refused beyond this many pixels on a side.
    static constexpr int kMaxImageSide = 16384;
    // The preview image's size for a material box (0 x 0 when none is made).
    static vcPixelSize PreviewSize(const geBox2& material, int size);
    // The box a printout shows: what the view shows when it shows anything,
    // else the material.
    geBox2 PrintBox() const;

    // ---- commands ------------------------------------------------------------------------
    // 33047 and 32800, 33048, 33049, 33050, 33076; false for other ids.
    bool OnCommand(int id);
    void OnZoomToFit();
    void OnZoomToMachineBed();
    void OnSelectOrClear();
    void OnNodeEditTool();
    void OnToggleNodeEdit();

protected:
    // The surface off-screen renderings paint into, over the caller's pixels
    // (stride = width). The headless raster draws no text; the Qt view gives
    // one that draws labels in its label font.
    virtual std::unique_ptr<vcRasterTarget> CreateOffscreenRaster(std::uint32_t* bits, int width, int height);

private:
    // RenderImage into a new bitmap of the size; null when it cannot be made,
    // with `noMemoryMessage` shown (when given) if its pixels cannot be had.
    std::unique_ptr<vcBitmap> RenderBitmap(int width, int height, const geBox2& box, bool outline,
                                           const char* noMemoryMessage);
    CorvaneCadDoc* Doc() const;
    vcCadTool* CurrentTool() const;
    void MappingChanged();
    void UpdateScrollBar(bool vertical, double lo, double hi, double visLo, double visHi);
    void PaintBackground(vcRasterTarget& raster);
    bool PaintMaterial(vcRasterTarget& raster, const vcPixelRect& rect, std::uint32_t bedColour, bool shadow);
    void PaintAxes(vcRasterTarget& raster, const vcPixelRect& clip);
    // The world box of a client rectangle; invalid when empty or not finite.
    geBox2 ClipWorldBox(const vcPixelRect& clip) const;
    void PaintBoxOutline(vcRasterTarget& raster, const geBox2& box);
    vcLineMode PenMode(bool xorMode) const;

    vcViewWindow* window_;
    CorvaneCadDoc* document_ = nullptr;
    vcRasterTarget* windowTarget_ = nullptr;
    vcRasterTarget* offscreen_ = nullptr;
    int clientWidth_ = 0, clientHeight_ = 0;
    geBox2 viewBox_;
    int scrollPageH_ = 1, scrollPageV_ = 1;
    bool panning_ = false, panByRightButton_ = false, zoomDragging_ = false, cornerPressed_ = false;
    gePoint2 panAnchor_;
    vcPixel zoomDragLast_;
};
