/*
 * Shows the open document through a world-to-pixel mapping and turns mouse, wheel, key, scroll bar
 * and ruler input into mapping changes or calls on the document's active tool. World y grows
 * upwards while pixel rows grow downwards, so the mapping needs the client height. viewBox_ holds
 * the world area in view and goes stale with each mapping change until SetClientSize, called
 * directly or through MappingChanged, rebuilds it. Painting lays down background, material outline
 * and axes, then passes the view to the document to draw itself. Off-screen images borrow the same
 * mapping and Paint, then put the view's state back.
 */
#include "vcDesignView.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "CorvaneCadDoc.h"
#include "mcMachineRegistry.h"
#include "mcMaterialBlock.h"
#include "vcEnvelopeDistorter.h"
#include "vcGuideLine.h"
#include "imImage.h"
#include "utMessageBox.h"
#include "vcViewWindow.h"

namespace {

constexpr const char* kHandleEditToolName = "vcHandleEditTool";
constexpr double kFitMargin = 0.05;
// Scroll bars range over 0..1000.
constexpr double kScrollUnits = 1000.0;
// A Shift + right drag zooms once the mouse has moved more than this many rows.
constexpr int kZoomDragPixels = 5;
// A pan scrolls the pixels it has when it moves less than this part of the
// client in each direction; a bigger one repaints everything.
constexpr double kScrollPanFraction = 0.25;

// A function-local static exists from its first use on, whatever the order of static
// initialisation elsewhere. The one hook serves all views.
vcDesignView::GuideFromRulerHook& GuideHook() {
    static vcDesignView::GuideFromRulerHook hook;
    return hook;
}

// Keeps NaN and infinity away from the pixel arithmetic, where converting them to an integer has
// no defined result.
bool Finite(const geBox2& b) {
    return !b.IsInvalid() && std::isfinite(b.MinX) && std::isfinite(b.MinY) && std::isfinite(b.MaxX) &&
           std::isfinite(b.MaxY);
}
bool Finite(const gePoint2& p) { return !p.IsInvalid() && std::isfinite(p.x) && std::isfinite(p.y); }

// The flipped y axis gives a box's lower corner the larger row, so callers can pass two opposite
// corners in either order.
vcPixelRect Normalised(int x1, int y1, int x2, int y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// The material block's XY box; invalid when it is undefined or holds a value
// that is not finite (the document's box would quietly drop such a corner).
geBox2 MaterialBox() {
    const geBox3& b = GetAppMaterialBlock().Box;
    if (!GetAppMaterialBlock().IsDefined() || !std::isfinite(b.MinX) || !std::isfinite(b.MinY) ||
        !std::isfinite(b.MaxX) || !std::isfinite(b.MaxY))
        return geBox2();
    return GetMaterialBox2D();
}

// The machine bed when the machine asks for it to be shown, else invalid.
geBox2 ShownBed() {
    const mcMachineProperties* machine = GetDefaultMachine();
    if (!machine || !machine->UseBedExtent) return geBox2();
    return machine->GetBedRectangle();
}

// Which sides of a box were clipped to the view: they get no black edge or shadow.
struct vcClippedSides {
    bool left = false, right = false, bottom = false, top = false;
};

// The black sides of a box from its bottom-left to its top-right pixel, and
// with `shadow` a grey line right of the right side and below the bottom.
void DrawEdges(vcRasterTarget& raster, vcPixel lb, vcPixel rt, const vcClippedSides& c, bool shadow) {
    // Needs x1 <= x2 and y2 <= y1, rows counting downwards. Each black line runs one pixel beyond
    // its last corner. The shadow lies one pixel further right and down, starts one pixel in from
    // the corner, and is dropped together with the side it belongs to.
    const int x1 = lb.x, y1 = lb.y, x2 = rt.x, y2 = rt.y;
    if (!c.left) raster.Line({x1, y1}, {x1, y2 - 1}, 0, vcLineMode::Solid);
    if (!c.top) raster.Line({x1, y2}, {x2 + 1, y2}, 0, vcLineMode::Solid);
    if (!c.right) raster.Line({x2, y2}, {x2, y1 + 1}, 0, vcLineMode::Solid);
    if (!c.bottom) raster.Line({x1, y1}, {x2 + 1, y1}, 0, vcLineMode::Solid);
    if (shadow) {
        if (!c.right) raster.Line({x2 + 1, y2 + 1}, {x2 + 1, y1 + 2}, vcDesignView::kShadowColour, vcLineMode::Solid);
        if (!c.bottom) raster.Line({x1 + 1, y1 + 1}, {x2 + 2, y1 + 1}, vcDesignView::kShadowColour, vcLineMode::Solid);
    }
}

}  // namespace

vcDesignView::vcDesignView(vcViewWindow* window) : window_(window) {
    // A height of 0 and an empty client stand until the first accepted OnSize, which takes the
    // empty client as its cue to zoom to fit.
    SetMapping({0.0, 0.0}, 10.0, 0);
    ResetSelectionStyle();
}

// Detaches from a document that is still open; one already closed is left alone because
// SetDocument asks Doc() first.
vcDesignView::~vcDesignView() { SetDocument(nullptr); }

void vcDesignView::SetDocument(CorvaneCadDoc* document) {
    // Without this test, setting the same document again would detach and attach the view for
    // nothing.
    if (document_ == document) return;
    if (Doc()) document_->DetachView(this);
    document_ = document;
    if (document_) document_->AttachView(this);
}

CorvaneCadDoc* vcDesignView::Doc() const {
    // A document that closed without detaching the view is not touched.
    return document_ && document_ == CorvaneCadDoc::GetOpen() ? document_ : nullptr;
}

vcDesignDocument* vcDesignView::GetDocument() const { return Doc(); }

// Null without an open document, which is how the input handlers come to ignore events then.
vcCadTool* vcDesignView::CurrentTool() const { return Doc() ? Doc()->GetActiveTool() : nullptr; }

void vcDesignView::ResetSelectionStyle() {
    SetSelectionColour(static_cast<std::int32_t>(kDefaultSelectionColour));
    SetSelectionDotted(true);
}

// ---- size and mapping ------------------------------------------------------------------------

void vcDesignView::SetClientSize(int width, int height) {
    clientWidth_ = width;
    clientHeight_ = height;
    // The height takes part in the y flip, so the mapping is set again even though origin and
    // scale stay as they are.
    SetMapping(GetOrigin(), GetScale(), height);
    const gePoint2& o = GetOrigin();
    viewBox_ = geBox2();
    viewBox_.Merge(o);
    // The origin is the lower-left corner in world units, and pixels divided by scale give the
    // extent: 800 pixels at scale 10 span 80 units.
    viewBox_.Merge(o.x + width / GetScale(), o.y + height / GetScale());
}

void vcDesignView::SetOrigin(const gePoint2& origin) {
    SetMapping(origin, GetScale(), clientHeight_);
    // Called with the unchanged size just to rebuild viewBox_ from the new origin.
    SetClientSize(clientWidth_, clientHeight_);
}

// The scale must be above zero, since SetClientSize divides by it. The limits kMinScale and
// kMaxScale are applied by ZoomToBox and ZoomAt, not here.
void vcDesignView::SetScale(double scale) {
    SetMapping(GetOrigin(), scale, clientHeight_);
    SetClientSize(clientWidth_, clientHeight_);
}

// To be called after SetMapping when the visible area moved. viewBox_ has to be rebuilt first
// because the scroll bars are worked out from it. Repainting is left to the caller.
void vcDesignView::MappingChanged() {
    SetClientSize(clientWidth_, clientHeight_);
    UpdateScrollBars();
}

void vcDesignView::OnSize(int width, int height, bool accept) {
    // Read before SetClientSize overwrites the old size; afterwards the first sizing could no
    // longer be told from a later one.
    const bool fit = GetZoomToFitAtNextResize() || (clientWidth_ == 0 && clientHeight_ == 0);
    // A refused or empty size leaves the pending zoom-to-fit request standing, so the next usable
    // resize still carries it out.
    if (!accept || width <= 0 || height <= 0) return;
    SetClientSize(width, height);
    UpdateScrollBars();
    if (fit) ZoomToFit(false, kFitMargin);
    SetZoomToFitAtNextResize(false);
}

// ---- zoom, pan and scroll --------------------------------------------------------------------

void vcDesignView::ZoomToBox(const geBox2& box, double margin, bool redraw) {
    if (clientWidth_ <= 0 || clientHeight_ <= 0 || !Finite(box) || !std::isfinite(margin)) return;
    double w = box.MaxX - box.MinX, h = box.MaxY - box.MinY;
    if (w == 0) w = h;  // exact: a line zooms to a square about it
    if (h == 0) h = w;
    if (w <= 0 || h <= 0) return;
    const double cw = clientWidth_, ch = clientHeight_;
    double sw = 0, sh = 0;
    // The side with the smaller pixels-per-unit ratio sets the scale. For a 200 x 100 box in an
    // 800 x 600 client, 600/100 = 6 exceeds 800/200 = 4, so the width decides: with margin 0.05,
    // sw = 210 and the scale is about 3.81.
    if (ch / h > cw / w) {
        sw = w * (1 + margin);
        sh = w * (ch / cw) * (1 + margin);
    } else {
        sw = h * (cw / ch) * (1 + margin);
        sh = h * (1 + margin);
    }
    if (!(sw > 0) || !std::isfinite(sw)) return;
    // A box too small or too large for the scale limits is shown at the limit,
    // still about its centre.
    const double scale = std::clamp(cw / sw, kMinScale, kMaxScale);
    // The visible size is worked out again from the clamped scale; using the earlier size would
    // put the box off centre whenever a limit applied.
    sw = cw / scale;
    sh = ch / scale;
    const gePoint2 centre{(box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2};
    SetMapping({centre.x - sw / 2, centre.y - sh / 2}, scale, clientHeight_);
    SetClientSize(clientWidth_, clientHeight_);
    if (redraw) {
        UpdateScrollBars();
        Invalidate(true);
    }
}

// Needs a finite material box even when all sheets are wanted. The sheets' box replaces it only
// when other sheets hold objects and that box is finite.
void vcDesignView::ZoomToFit(bool allSheets, double margin) {
    if (!Doc()) return;
    geBox2 box = MaterialBox();
    if (!Finite(box)) return;
    vcCadLayerManager& layers = Doc()->GetCadLayerManager();
    if (allSheets && layers.HasObjectsOnOtherSheets()) {
        geBox2 sheets;
        layers.GetSheetsBox(sheets);
        if (Finite(sheets)) box = sheets;
    }
    ZoomToBox(box, margin, true);
}

void vcDesignView::ZoomAt(int x, int y, int steps) {
    if (steps == 0) return;
    // The factors for equal steps in and out cancel: 1 and -1 give 1.25 and 0.8, 2 and -2 give 2.5
    // and 0.4.
    const double factor = steps > 0 ? 1.25 * steps : 0.8 / -steps;
    const double oldScale = GetScale();
    const double newScale = std::clamp(oldScale * factor, kMinScale, kMaxScale);
    // Rows counted from the bottom of the client, to match world y.
    const int r = clientHeight_ - y - 1;
    const gePoint2 o = GetOrigin();
    // Keeps the world point under the pixel in place. With origin 0 and scale going from 10 to
    // 12.5, pixel 100 showed x = 10; the new origin is 10 - 8 = 2, and 2 + 100/12.5 is 10 again.
    // This uses the clamped scale, so it holds at the limits too.
    SetMapping({x / oldScale + o.x - x / newScale, r / oldScale + o.y - r / newScale}, newScale, clientHeight_);
    MappingChanged();
    Invalidate(true);
}

// Moves the view so that the world point `from` ends up where `to` was. Returns false, with
// nothing changed, for points that are not finite or a move shorter than one pixel.
bool vcDesignView::Pan(const gePoint2& from, const gePoint2& to) {
    if (!Finite(from) || !Finite(to)) return false;
    const double scale = GetScale();
    const double ddx = from.x - to.x, ddy = from.y - to.y;
    if (ddx * ddx + ddy * ddy < (1 / scale) * (1 / scale)) return false;
    const gePoint2 o = GetOrigin();
    SetMapping({o.x + ddx, o.y + ddy}, scale, clientHeight_);
    MappingChanged();
    // The picture moves against the origin: left when the origin goes right, and down, which is
    // positive in rows, when the origin goes up.
    const double dx = -ddx * scale, dy = ddy * scale;
    // In a client 800 pixels wide, a pan of less than 200 columns can scroll. Both directions must
    // pass, or everything is repainted.
    if (clientWidth_ > 0 && clientHeight_ > 0 && std::fabs(dx) / clientWidth_ < kScrollPanFraction &&
        std::fabs(dy) / clientHeight_ < kScrollPanFraction) {
        const int sx = static_cast<int>(std::lround(dx)), sy = static_cast<int>(std::lround(dy));
        if (windowTarget_) windowTarget_->Scroll(sx, sy);
        if (window_) {
            window_->ScrollContents(sx, sy);
            // Scrolling to the left uncovers a strip at the right edge, and the other way round.
            // Each strip is two pixels wider than the shift, so the picture is also redrawn just
            // across the seam.
            const vcPixelRect vertical = sx < 0 ? vcPixelRect{clientWidth_ + sx - 2, 0, clientWidth_, clientHeight_}
                                                : vcPixelRect{0, 0, sx + 2, clientHeight_};
            const vcPixelRect horizontal = sy < 0 ? vcPixelRect{0, clientHeight_ + sy - 2, clientWidth_, clientHeight_}
                                                  : vcPixelRect{0, 0, clientWidth_, sy + 2};
            window_->InvalidateRect(vertical, false);
            window_->InvalidateRect(horizontal, true);
        }
    } else {
        Invalidate(true);
    }
    // Repaints at once, so that the uncovered strips are filled before a following pan scrolls
    // them along.
    if (window_) window_->UpdateNow();
    return true;
}

// Material and machine bed together. The bed counts here even when the machine does not ask for it
// to be shown, unlike in PaintBackground. The result is invalid when neither is usable.
geBox2 vcDesignView::GetScrollRange() const {
    geBox2 range = MaterialBox();
    if (!Finite(range)) range = geBox2();
    if (const mcMachineProperties* machine = GetDefaultMachine()) {
        const geBox2 bed = machine->GetBedRectangle();
        if (Finite(bed)) range.Merge(bed);
    }
    return range;
}

void vcDesignView::UpdateScrollBars() {
    if (!Doc() || viewBox_.IsInvalid()) return;
    const geBox2 range = GetScrollRange();
    if (!Finite(range)) return;
    const double w = range.MaxX - range.MinX, h = range.MaxY - range.MinY;
    // Each bar covers the range plus its own width or height on both sides, three times the range
    // in all. OnScroll must use the same limits or thumb positions would not match.
    UpdateScrollBar(false, range.MinX - w, range.MaxX + w, viewBox_.MinX, viewBox_.MaxX);
    UpdateScrollBar(true, range.MinY - h, range.MaxY + h, viewBox_.MinY, viewBox_.MaxY);
    if (window_) window_->RulersChanged();
}

void vcDesignView::UpdateScrollBar(bool vertical, double lo, double hi, double visLo, double visHi) {
    // A view wholly outside the limits becomes the range itself, which gives a full-length thumb
    // at position 0. Otherwise just the part inside the limits counts.
    if (visHi < lo || hi < visLo) {
        lo = visLo;
        hi = visHi;
    } else {
        visLo = std::max(visLo, lo);
        visHi = std::min(visHi, hi);
    }
    if (!(hi - lo > 0)) return;
    const int page = std::max(1, static_cast<int>((visHi - visLo) / (hi - lo) * kScrollUnits));
    (vertical ? scrollPageV_ : scrollPageH_) = page;
    // The centre of the visible part as a fraction of the range. For limits -100..200 and 0..150
    // in view, page is 500, f is 175/300 = 0.583 and the position is 583 - 250 = 333.
    double f = ((visLo + visHi) / 2 - lo) / (hi - lo);
    // Bar positions grow downwards while world y grows upwards.
    if (vertical) f = 1 - f;
    const int position = static_cast<int>(f * kScrollUnits - page / 2.0);
    if (window_) window_->SetScrollBar(vertical, page, position);
}

// Returns the signed distance to move the view along an axis whose values grow with the bar's
// position. It changes no state; OnScroll applies the result. Unknown codes give 0, which OnScroll
// takes as no move.
double vcDesignView::ComputeScrollStep(int code, double lo, double hi, double visibleMin, double visibleSize,
                                       unsigned position, int page) {
    const double visibleMax = visibleMin + visibleSize;
    // A step that would pass the limit is cut short to end on it: with 0..100 in view and a limit
    // of -2, a line up is -2 rather than -5.
    auto up = [&](double fraction) {
        const double d = fraction * visibleSize;
        return visibleMin - d < lo ? lo - visibleMin : -d;
    };
    auto down = [&](double fraction) {
        const double d = fraction * visibleSize;
        return visibleMax + d > hi ? hi - visibleMax : d;
    };
    switch (code) {
        case kLineUp: return up(0.05);
        case kLineDown: return down(0.05);
        case kPageUp: return up(0.5);
        case kPageDown: return down(0.5);
        case kThumbPosition:
        case kThumbTrack:
            // The inverse of UpdateScrollBar: position plus half a page is the thumb's centre, and
            // the step brings the view's centre there. With limits -100..200, position 333 and
            // page 500, the centre becomes 74.9, so a view of 0..150 moves by just -0.1.
            return lo + (position + page / 2.0) / kScrollUnits * (hi - lo) - (visibleMin + visibleSize / 2);
        default: return 0.0;
    }
}

void vcDesignView::OnScroll(bool vertical, int code, unsigned position) {
    if (!Doc() || viewBox_.IsInvalid()) return;
    const geBox2 range = GetScrollRange();
    if (!Finite(range)) return;
    double step = 0;
    if (!vertical) {
        const double w = range.MaxX - range.MinX;
        step = ComputeScrollStep(code, range.MinX - w, range.MaxX + w, viewBox_.MinX, viewBox_.MaxX - viewBox_.MinX,
                                 position, scrollPageH_);
    } else {
        // On the mirrored axis y' = 3H - y, so a line-up step goes to larger world y.
        const double h = range.MaxY - range.MinY;
        // Mirroring swaps the ends, so the upper world limit yields the lower one here, and the
        // view's MaxY yields the visible minimum.
        const double lo = 3 * h - (range.MaxY + h), hi = 3 * h - (range.MinY - h);
        step = ComputeScrollStep(code, lo, hi, 3 * h - viewBox_.MaxY, viewBox_.MaxY - viewBox_.MinY, position,
                                 scrollPageV_);
    }
    if (step == 0 || !std::isfinite(step)) return;  // exact: no step, no move
    const gePoint2 o = GetOrigin();
    // The vertical step was measured on the mirrored axis, hence the minus sign.
    SetMapping(vertical ? gePoint2{o.x, o.y - step} : gePoint2{o.x + step, o.y}, GetScale(), clientHeight_);
    MappingChanged();
    Invalidate(true);
}

// ---- repaints --------------------------------------------------------------------------------

void vcDesignView::Invalidate(bool erase) {
    if (window_) window_->InvalidateAll(erase);
}

// Ignores a box that is not finite. `margin` is in pixels and leaves room for what is drawn beyond
// the box itself, such as markers.
void vcDesignView::InvalidateBox(const geBox2& box, int margin) {
    if (!Finite(box) || !window_) return;
    const vcPixel a = WorldToScreen(box.Min()), b = WorldToScreen(box.Max());
    vcPixelRect r = Normalised(a.x, a.y, b.x, b.y);
    r = {std::max(r.left - margin, 0), std::max(r.top - margin, 0), std::min(r.right + margin, clientWidth_ - 1),
         std::min(r.bottom + margin, clientHeight_ - 1)};
    // A box wholly outside the client ends up with its clamped sides crossed and asks for no
    // repaint.
    if (r.left < r.right && r.top < r.bottom) window_->InvalidateRect(r, true);
}

// Draws one clip region from back to front; what comes later covers what came before. The view
// must have its mapping and viewBox_ ready. Without an open document the raster is left untouched.
void vcDesignView::Paint(vcRasterTarget& raster, const vcPixelRect& clip) {
    if (!Doc()) return;
    raster.SetClip(clip);
    // Held only while this painting runs. The raster belongs to the caller and may be gone
    // afterwards, so the pointer has to be cleared before returning.
    offscreen_ = &raster;
    SetDrawColour(GetDrawColour(), IsDrawDotted(), true);
    if (showBackground) PaintBackground(raster);
    if (showMaterialOutline) PaintBoxOutline(raster, MaterialBox());
    if (showOriginAxes) PaintAxes(raster, raster.GetClip());
    // An invalid box stands for no culling; the same value is put back after the document has
    // drawn, so that later drawing is not limited to this clip.
    SetPaintBox(paintCulling ? ClipWorldBox(raster.GetClip()) : geBox2());
    Doc()->DrawDocument(this);
    SetPaintBox(geBox2());
    offscreen_ = nullptr;
    raster.SetClip({0, 0, raster.Width(), raster.Height()});
}

geBox2 vcDesignView::ClipWorldBox(const vcPixelRect& clip) const {
    if (clip.left >= clip.right || clip.top >= clip.bottom) return geBox2();
    // Pixel centres of the first and last columns and rows; the index adds
    // its slack for points that round onto them.
    const gePoint2 a = ScreenToWorld({clip.left, clip.bottom - 1}), b = ScreenToWorld({clip.right - 1, clip.top});
    const geBox2 box(a, b);
    return Finite(box) ? box : geBox2();
}

void vcDesignView::PaintAxes(vcRasterTarget& raster, const vcPixelRect& clip) {
    if (viewBox_.IsInvalid()) return;
    // An axis is drawn only when zero lies within the visible range, and then right across the
    // clip.
    if (viewBox_.MinY <= 0 && 0 <= viewBox_.MaxY) {
        const int y = WorldToScreen({0.0, 0.0}).y;
        raster.Line({clip.left, y}, {clip.right, y}, kAxisColour, vcLineMode::Solid);
    }
    if (viewBox_.MinX <= 0 && 0 <= viewBox_.MaxX) {
        const int x = WorldToScreen({0.0, 0.0}).x;
        raster.Line({x, clip.top}, {x, clip.bottom}, kAxisColour, vcLineMode::Solid);
    }
}

void vcDesignView::PaintBoxOutline(vcRasterTarget& raster, const geBox2& box) {
    if (!Finite(box)) return;
    const vcPixel a = WorldToScreen(box.Min()), b = WorldToScreen(box.Max());
    const vcPixel corners[5] = {a, {b.x, a.y}, b, {a.x, b.y}, a};
    for (int i = 0; i < 4; ++i) raster.Line(corners[i], corners[i + 1], 0, vcLineMode::Solid);
}


// Paints the surroundings, then the inside of the bed or material, then the edges. Each step
// covers pixels the one before has spilled onto, so the order matters.
void vcDesignView::PaintBackground(vcRasterTarget& raster) {
    if (clientWidth_ <= 0 && clientHeight_ <= 0) return;
    const mcMachineProperties* machine = GetDefaultMachine();
    const geBox2 bed = ShownBed();
    // The shown bed is the area; without one, the material itself takes its place.
    const geBox2 area = Finite(bed) ? bed : MaterialBox();
    const std::uint32_t bedColour = machine ? machine->Colour : kOutsideColour;
    const bool shadow = machine ? machine->DrawShadow : true;
    const int cw = clientWidth_, ch = clientHeight_;
    if (!Finite(area) || viewBox_.IsInvalid() || !area.Intersects(viewBox_, true, 0.0)) {
        raster.FillRect({0, 0, cw, ch}, kOutsideColour);
        return;
    }
    vcClippedSides c;
    geBox2 a = area;
    // Cuts the area to the view and notes the cut sides, since the real edge of such a side is out
    // of sight and must not be drawn at the window's border.
    if (a.MinX <= viewBox_.MinX) a.MinX = viewBox_.MinX, c.left = true;
    if (a.MaxX >= viewBox_.MaxX) a.MaxX = viewBox_.MaxX, c.right = true;
    if (a.MinY <= viewBox_.MinY) a.MinY = viewBox_.MinY, c.bottom = true;
    if (a.MaxY >= viewBox_.MaxY) a.MaxY = viewBox_.MaxY, c.top = true;
    const vcPixel lb = WorldToScreen(a.Min()), rt = WorldToScreen(a.Max());
    const int x1 = lb.x, y1 = lb.y, x2 = rt.x, y2 = rt.y;

    // Left, right, top and bottom strips outside the area. They reach up to or slightly over the
    // edge pixels, which the inside fill and the edges then paint over.
    if (x1 > 0) raster.FillRect(Normalised(-1, y1 + 1, x1 + 1, y2 - 1), kOutsideColour);
    if (x2 < cw) raster.FillRect(Normalised(x2 - 1, y1 + 1, cw + 1, y2 - 1), kOutsideColour);
    if (y2 > 0) raster.FillRect(Normalised(-1, -1, cw + 1, y2 + 2), kOutsideColour);
    if (y1 < ch) raster.FillRect(Normalised(-1, y1 - 1, cw + 1, ch + 1), kOutsideColour);

    // One pixel inside the edges, as right and bottom are exclusive: for columns 100 to 300 it
    // covers 101 to 299.
    const vcPixelRect inside = Normalised(x1 + 1, y1, x2, y2 + 1);
    // PaintMaterial returns false without having painted when no material shows here, so the bed
    // colour has to be filled in.
    if (!PaintMaterial(raster, inside, bedColour, shadow)) raster.FillRect(inside, bedColour);

    DrawEdges(raster, {x1, y1}, {x2, y2}, c, shadow);
}

// Fills the rectangle with the bed colour and lays the material over it. When the area is the
// material itself, the rectangle lies one pixel inside it, so all four sides count as clipped and
// the edges are left to PaintBackground.
bool vcDesignView::PaintMaterial(vcRasterTarget& raster, const vcPixelRect& rect, std::uint32_t bedColour,
                                 bool shadow) {
    const geBox2 material = MaterialBox();
    if (!Finite(material) || rect.left >= rect.right || rect.top >= rect.bottom) return false;
    const vcPixel lb = WorldToScreen(material.Min()), rt = WorldToScreen(material.Max());
    int x1 = lb.x, y1 = lb.y, x2 = rt.x, y2 = rt.y;
    // Overlap of the mapped material [x1, x2] x [y2, y1] with the rectangle.
    if (x2 < rect.left || x1 >= rect.right || y1 < rect.top || y2 >= rect.bottom) return false;
    vcClippedSides c;
    if (x1 < rect.left) x1 = rect.left, c.left = true;
    // The rectangle's right and bottom are exclusive, so the last usable column and row are one
    // less.
    if (x2 >= rect.right) x2 = rect.right - 1, c.right = true;
    if (y2 < rect.top) y2 = rect.top, c.top = true;
    if (y1 >= rect.bottom) y1 = rect.bottom - 1, c.bottom = true;
    raster.FillRect(rect, bedColour);
    raster.FillRect({x1, y2, x2 + 1, y1 + 1}, kMaterialColour);
    DrawEdges(raster, {x1, y1}, {x2, y2}, c, shadow);
    return true;
}

// ---- drawing ---------------------------------------------------------------------------------

void vcDesignView::SetDrawColour(std::uint32_t colour, bool dotted, bool force) {
    vcCadView::SetDrawColour(colour, dotted, force);
}

// The dotted state comes from the last SetDrawColour; the caller picks just between XOR and plain
// drawing.
vcLineMode vcDesignView::PenMode(bool xorMode) const {
    if (IsDrawDotted()) return xorMode ? vcLineMode::XorDotted : vcLineMode::Dotted;
    return xorMode ? vcLineMode::Xor : vcLineMode::Solid;
}

// A point that is not finite breaks the line rather than ending it: A, B, NaN, C, D draws A-B and
// C-D.
void vcDesignView::DrawPolyline(const gePoint2* points, int count, bool xorMode) {
    vcRasterTarget* target = GetDrawingTarget();
    if (!target || !points || count < 2) return;
    const vcLineMode mode = PenMode(xorMode);
    const std::uint32_t colour = GetDrawColour();
    // Shared by the segments, so the dot pattern runs on across the joints instead of starting
    // afresh at each point.
    int phase = 0;
    bool lastOk = Finite(points[0]);
    vcPixel last = lastOk ? WorldToScreen(points[0]) : vcPixel{};
    for (int i = 1; i < count; ++i) {
        const bool ok = Finite(points[i]);
        const vcPixel p = ok ? WorldToScreen(points[i]) : vcPixel{};
        if (ok && lastOk) target->Line(last, p, colour, mode, &phase);
        last = p;
        lastOk = ok;
    }
}

void vcDesignView::DrawScreenPolyline(const vcPixel* points, int count, bool xorMode) {
    vcRasterTarget* target = GetDrawingTarget();
    if (!target || !points || count < 2) return;
    const vcLineMode mode = PenMode(xorMode);
    int phase = 0;
    for (int i = 1; i < count; ++i) target->Line(points[i - 1], points[i], GetDrawColour(), mode, &phase);
}

// XOR drawing undoes itself: a second call with the same corners, colour and dotting takes the
// rectangle away again, provided nothing was painted over it in between.
void vcDesignView::DrawXorRectangle(const vcPixel& c1, const vcPixel& c2, bool dotted, std::uint32_t colour) {
    vcRasterTarget* target = GetDrawingTarget();
    if (!target) return;
    const vcPixel corners[5] = {c1, {c2.x, c1.y}, c2, {c1.x, c2.y}, c1};
    int phase = 0;
    for (int i = 0; i < 4; ++i)
        target->Line(corners[i], corners[i + 1], colour, dotted ? vcLineMode::XorDotted : vcLineMode::Xor, &phase);
}

void vcDesignView::DrawMarker(const gePoint2& point, int halfSize, std::uint32_t outline, bool xorMode, bool filled,
                              std::uint32_t fill) {
    // Done before the checks, so the view's current colour changes even when the marker cannot be
    // drawn.
    SetCurrentColour(outline);
    vcRasterTarget* target = GetDrawingTarget();
    if (!target || !Finite(point)) return;
    const vcPixel c = WorldToScreen(point);
    const int h = halfSize;
    if (filled) target->FillRect({c.x - h, c.y - h, c.x + h, c.y + h}, fill);
    const vcPixel corners[5] = {{c.x - h, c.y - h}, {c.x + h, c.y - h}, {c.x + h, c.y + h}, {c.x - h, c.y + h},
                                {c.x - h, c.y - h}};
    for (int i = 0; i < 4; ++i)
        target->Line(corners[i], corners[i + 1], outline, xorMode ? vcLineMode::Xor : vcLineMode::Solid);
}

// Draws up to kMaxLabelLines lines of text placed about (x, y) by `anchor`. Returns false and
// leaves `outRect` and `slot` alone when there is no target or no text besides line breaks.
bool vcDesignView::DrawLabel(const std::string& text, int x, int y, vcPixelRect* outRect, vcBackgroundSlot* slot,
                             bool transparent, int anchor, std::uint32_t colour) {
    vcRasterTarget* target = GetDrawingTarget();
    if (text.empty() || !target) return false;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size() && static_cast<int>(lines.size()) < kMaxLabelLines) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Empty lines are dropped and take no room: "a", two line breaks and "b" make two lines.
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty()) return false;
    int f = 0, g = 0;
    for (const std::string& line : lines) {
        // The widest line sets the label's width and the tallest its line spacing.
        const vcPixelSize s = target->MeasureText(line);  // in the font it is drawn in
        f = std::max(f, s.width);
        g = std::max(g, s.height);
    }
    const int gn = g * static_cast<int>(lines.size());
    int left = x, top = y;
    // Anchors 0 to 2 put the text above the point, starting at it, centred on it or ending at it.
    // 3 centres it both ways, 4 and 5 put it below, ending at or centred on the point. Other
    // values start it at the point and run right and down.
    switch (anchor) {
        case 0: top = y - gn; break;
        case 1: left = x - f / 2, top = y - gn; break;
        case 2: left = x - f, top = y - gn; break;
        case 3: left = x - f / 2, top = y - gn / 2; break;
        case 4: left = x - f; break;
        case 5: left = x - f / 2; break;
        default: break;
    }
    // Two pixels of padding on each side. Two lines of 40 x 10 with anchor 3 at (100, 100) start
    // at (80, 90) and give the rectangle 78..122 by 88..112.
    const vcPixelRect rect{left - 2, top - 2, left + f + 2, top + gn + 2};
    if (outRect) *outRect = rect;
    // Must come before the text is drawn, or the saved pixels would already contain the label.
    if (slot) SaveBackground(rect, *slot);
    for (std::size_t i = 0; i < lines.size(); ++i)
        target->DrawText(rect.left + 2, rect.top + 2 + static_cast<int>(i) * g, lines[i], colour, !transparent,
                         kMaterialColour);
    return true;
}

vcPixelRect vcDesignView::DrawLabel(const std::string& text, int x, int y, std::uint32_t colour) {
    // Stays an empty rectangle at the point when the label is not drawn.
    vcPixelRect rect{x, y, x, y};
    DrawLabel(text, x, y, &rect, nullptr, true, -1, colour);
    return rect;
}

void vcDesignView::DrawPixelPolyline(const vcPixel* pixels, int count, std::uint32_t colour) {
    vcRasterTarget* target = GetDrawingTarget();
    if (!target || !pixels) return;
    for (int i = 1; i < count; ++i) target->Line(pixels[i - 1], pixels[i], colour, vcLineMode::Solid);
}

void vcDesignView::FillCircle(const vcPixel& centre, int radius, std::uint32_t colour) {
    vcRasterTarget* target = GetDrawingTarget();
    if (!target || radius < 0) return;
    const vcPixelRect clip = target->GetClip();
    // Rows outside the clip are skipped, so a huge radius costs no more than the visible rows.
    const int top = std::max(centre.y - radius, clip.top), bottom = std::min(centre.y + radius + 1, clip.bottom);
    for (int y = top; y < bottom; ++y) {
        const double dy = y - centre.y;
        // Half the chord by Pythagoras: radius 5 gives 4 in the row 3 away from the centre.
        // Multiplying as double keeps a large radius from overflowing int. Radius 0 fills one
        // pixel.
        const int half = static_cast<int>(std::sqrt(std::max(0.0, double(radius) * radius - dy * dy)));
        target->FillRect({centre.x - half, y, centre.x + half + 1, y + 1}, colour);
    }
}

void vcDesignView::FillPolygon(const vcPixel* pixels, int count, std::uint32_t colour) {
    if (vcRasterTarget* target = GetDrawingTarget()) target->FillPolygon(pixels, count, colour);
}

void vcDesignView::DrawImage(const imImage& image, const vcPixelRect& rect) {
    vcRasterTarget* target = GetDrawingTarget();
    if (!target) return;
    const int height = image.GetHeight();
    // Only an indexed image can have a transparent index; -1 turns the test off for the others.
    const int transparent = image.IsIndexed() ? image.GetTransparentIndex() : -1;
    target->StretchPixels(rect, image.GetWidth(), height, [&](int x, int y, std::uint32_t& colour) {
        const int row = height - 1 - y;  // the image counts rows from the bottom
        // Returning false marks the pixel as not to be painted.
        if (transparent >= 0 && image.GetIndex(x, row) == transparent) return false;
        const imColour c = image.GetColour(x, row);
        // Red sits in the lowest byte, then green, then blue. CreatePreviewImage takes its pixels
        // apart in the same order.
        colour = c.red | (c.green << 8) | (static_cast<std::uint32_t>(c.blue) << 16);
        return true;
    });
}

// Without a target the slot keeps the rectangle but no pixels. Old pixels are dropped first, so a
// reused slot cannot bring back an earlier picture.
void vcDesignView::SaveBackground(const vcPixelRect& rect, vcBackgroundSlot& slot) {
    slot.rect = rect;
    slot.pixels.clear();
    if (vcRasterTarget* target = GetDrawingTarget()) slot.pixels = target->Save(rect);
}

// The pixels go back to the rectangle recorded with them, so slots should be restored in the
// reverse order of saving when they overlap.
void vcDesignView::RestoreBackground(const vcBackgroundSlot& slot) {
    if (vcRasterTarget* target = GetDrawingTarget()) target->Restore(slot.pixels, slot.rect);
}

// ---- input -----------------------------------------------------------------------------------

void vcDesignView::OnLButtonDown(unsigned flags, const vcPixel& p) {
    // While a pan or zoom drag runs, the tool hears nothing of the left button.
    if (panning_ || zoomDragging_) return;
    if (vcCadTool* tool = CurrentTool()) tool->OnLButtonDown(this, flags, p, ScreenToWorld(p));
}

void vcDesignView::OnLButtonUp(unsigned flags, const vcPixel& p) {
    if (panning_ || zoomDragging_) return;
    if (vcCadTool* tool = CurrentTool()) tool->OnLButtonUp(this, flags, p, ScreenToWorld(p));
}

void vcDesignView::OnLButtonDblClk(unsigned flags, const vcPixel& p) {
    if (panning_) return;
    if (vcCadTool* tool = CurrentTool()) tool->OnLButtonDblClk(this, flags, p, ScreenToWorld(p));
}

void vcDesignView::OnRButtonDown(unsigned flags, const vcPixel& p) {
    if (panning_) return;
    // Shift is tested before Control, so holding both starts a zoom drag. Both kinds of drag
    // capture the mouse so that the release is seen outside the window too.
    if (flags & kShift) {
        if (window_) window_->SetCapture(true);
        zoomDragging_ = true;
        zoomDragLast_ = p;
    } else if (flags & kControl) {
        if (window_) window_->SetCapture(true);
        panning_ = panByRightButton_ = true;
        // Kept as a world point: the drag holds this point of the drawing under the mouse.
        panAnchor_ = ScreenToWorld(p);
    } else if (vcCadTool* tool = CurrentTool()) {
        tool->OnRButtonDown(this, flags, p, ScreenToWorld(p));
    }
}

void vcDesignView::OnRButtonUp(unsigned flags, const vcPixel& p) {
    if (panning_) {
        // A pan begun with the middle button goes on when the right button is released, and the
        // tool is not told of that release.
        if (panByRightButton_) {
            if (window_) window_->SetCapture(false);
            panning_ = panByRightButton_ = false;
            panAnchor_.SetInvalid();
        }
    } else if (zoomDragging_) {
        zoomDragging_ = false;
        if (window_) window_->SetCapture(false);
    } else if (vcCadTool* tool = CurrentTool()) {
        tool->OnRButtonUp(this, flags, p, ScreenToWorld(p));
    }
}

void vcDesignView::OnMButtonDown(unsigned, const vcPixel& p) {
    // An existing capture means some other drag is under way, which a pan must not take over.
    if (!Doc() || (window_ && window_->HasCapture())) return;
    if (window_) window_->SetCapture(true);
    panning_ = true;
    panByRightButton_ = false;
    panAnchor_ = ScreenToWorld(p);
}

void vcDesignView::OnMButtonUp(unsigned, const vcPixel&) {
    // Ends only a pan that the middle button began; one begun with Control and the right button
    // ends in OnRButtonUp.
    if (!panning_ || panByRightButton_ || !Doc()) return;
    if (window_) window_->SetCapture(false);
    panning_ = false;
    panAnchor_.SetInvalid();
}

void vcDesignView::OnMouseMove(unsigned flags, const vcPixel& p) {
    vcCadTool* tool = CurrentTool();
    if (!tool) return;
    if (panning_) {
        Pan(panAnchor_, ScreenToWorld(p));
        // Converted afresh because Pan has just changed the mapping.
        panAnchor_ = ScreenToWorld(p);
    } else if (zoomDragging_) {
        const int dy = p.y - zoomDragLast_.y;
        // zoomDragLast_ stays put on small moves, so a slow drag adds up until it passes five
        // rows. Then it zooms one step about the current mouse position, inwards when the mouse
        // went up.
        if (std::abs(dy) <= kZoomDragPixels) return;
        ZoomAt(p.x, p.y, dy < 0 ? 1 : -1);
        zoomDragLast_ = p;
    } else {
        tool->OnMouseMove(this, flags, p, ScreenToWorld(p));
    }
}

void vcDesignView::OnWheel(unsigned buttons, int delta, const vcPixel& p) {
    if (buttons & (kLeftButton | kRightButton | kMiddleButton)) return;
    // Just the sign of `delta` counts: one step for each message, however far the wheel turned.
    ZoomAt(p.x, p.y, delta >= 0 ? 1 : -1);
}

void vcDesignView::OnKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    vcCadTool* tool = CurrentTool();
    if (!tool) return;
    // Without a window the position lies outside the client, and `w` keeps its default value, as
    // it does when the cursor is elsewhere.
    const vcPixel cursor = window_ ? window_->CursorPosition() : vcPixel{-1, -1};
    gePoint2 w;
    if (cursor.x >= 0 && cursor.x < clientWidth_ && cursor.y >= 0 && cursor.y < clientHeight_)
        w = ScreenToWorld(cursor);
    tool->OnKeyDown(this, key, repeat, flags, cursor, w);
}

// Replaces the hook for all views. An empty function switches guide creation from the rulers off.
void vcDesignView::SetGuideFromRulerHook(GuideFromRulerHook hook) { GuideHook() = std::move(hook); }

// Takes client coordinates, so negative x means the left ruler, negative y the top ruler and both
// the corner. A press on a ruler starts a guide; a press and release in the corner shows or hides
// the guides.
void vcDesignView::OnRulerHit(const vcPixel& p, bool leftDown) {
    auto beginGuide = [&](bool vertical) {
        // Guides can be started only from the select tool in mode 0 or from the handle edit tool.
        if (!Doc() || !(Doc()->IsSelectToolActive(0) || Doc()->IsHandleEditToolActive())) return;
        vcCadTool* tool = CurrentTool();
        if (tool && GuideHook()) GuideHook()(*this, *tool, p, ScreenToWorld(p), vertical);
    };
    if (p.x < 0 && p.y > 0 && leftDown) {
        beginGuide(true);
    } else if (p.x > 0 && p.y < 0 && leftDown) {
        beginGuide(false);
    } else if (p.x < 0 && p.y < 0) {
        if (leftDown) {
            cornerPressed_ = true;
            return;
        }
        vcGuideLineManager* guides = Doc() ? Doc()->GetGuideLineManager() : nullptr;
        // Needs a press in the corner first, and at least one guide; with none, the visible state
        // is left alone.
        if (cornerPressed_ && guides && guides->GetCount() > 0) {
            guides->SetVisible(!guides->IsVisible());
            Invalidate(true);  // painting draws the guides when they show
        }
    }
    // A hit other than a press in the corner forgets the earlier press, so going from the corner
    // to a ruler and back does not switch the guides.
    cornerPressed_ = false;
}

// ---- off-screen renderings -------------------------------------------------------------------

bool vcDesignView::RenderImage(vcRasterTarget& raster, const geBox2& box, bool outline) {
    if (!Doc() || !Finite(box) || raster.Width() <= 0 || raster.Height() <= 0) return false;
    // The state a rendering borrows and gives back.
    const gePoint2 origin = GetOrigin();
    const double scale = GetScale();
    const int width = clientWidth_, height = clientHeight_;
    const bool background = showBackground, materialOutline = showMaterialOutline, axes = showOriginAxes;

    // The size goes first because ZoomToBox fits the box to the client size, which must be the
    // raster's for now. From here to the restoring lines there is no early return; a new one would
    // leave the view with the raster's mapping.
    SetClientSize(raster.Width(), raster.Height());
    ZoomToBox(box, kFitMargin, false);
    showBackground = showOriginAxes = showMaterialOutline = false;
    raster.SetClip({0, 0, raster.Width(), raster.Height()});
    // Takes the place of the background that was just switched off, and the outline is drawn
    // before Paint so that the document lies on top of it.
    raster.FillRect({0, 0, raster.Width(), raster.Height()}, kMaterialColour);
    if (outline) PaintBoxOutline(raster, MaterialBox());
    Paint(raster, {0, 0, raster.Width(), raster.Height()});

    showBackground = background;
    showMaterialOutline = materialOutline;
    showOriginAxes = axes;
    // Origin and scale have to be back before SetClientSize, which keeps the current ones and
    // derives viewBox_ from them.
    SetMapping(origin, scale, height);
    SetClientSize(width, height);
    return true;
}

// The longer side gets `size` pixels and the other its share, rounded. A 200 x 100 box at 256
// gives 256 x 128. The result is 0 x 0 for a size of 9 or less or a box that is too thin or not
// finite.
vcPixelSize vcDesignView::PreviewSize(const geBox2& b, int size) {
    constexpr double kThinnest = 0.0001;  // world units
    if (size <= 9 || !Finite(b)) return {};
    const double w = b.MaxX - b.MinX, h = b.MaxY - b.MinY;
    if (w <= kThinnest || h <= kThinnest) return {};
    // The shorter side can round to 0: 1000 x 0.5 at 256 gives 0.128 + 0.5, cut to 0.
    // CreatePreviewImage checks for that.
    if (h < w) return {size, static_cast<int>(h / w * size + 0.5)};
    return {static_cast<int>(size * w / h + 0.5), size};
}

// The raster draws straight into the caller's pixels, with rows `width` apart, so the buffer must
// outlive it.
std::unique_ptr<vcRasterTarget> vcDesignView::CreateOffscreenRaster(std::uint32_t* bits, int width, int height) {
    return std::make_unique<vcPixelRaster>(bits, width, height, width);
}

std::unique_ptr<vcBitmap> vcDesignView::RenderBitmap(int width, int height, const geBox2& box, bool outline,
                                                     const char* noMemoryMessage) {
    // The limit on the sides also bounds the memory asked for below.
    if (!Doc() || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return nullptr;
    auto bitmap = std::make_unique<vcBitmap>();
    try {
        bitmap->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        // The header promises null for pixels that cannot be had.
        if (noMemoryMessage) ShowMessageBox(noMemoryMessage);
        return nullptr;
    }
    bitmap->width = width;
    bitmap->height = height;
    // Declared after the bitmap, so it is destroyed first when leaving early and does not outlast
    // the pixels it points to.
    std::unique_ptr<vcRasterTarget> raster = CreateOffscreenRaster(bitmap->pixels.data(), width, height);
    if (!raster || !RenderImage(*raster, box, outline)) return nullptr;
    return bitmap;
}

std::unique_ptr<vcBitmap> vcDesignView::CreatePrintImage(int width, int height, bool outline, bool useMaterial) {
    constexpr int kSmallestSide = 9;  // pixels; this and less is refused
    if (width <= kSmallestSide || height <= kSmallestSide) return nullptr;
    // Without `useMaterial` the print shows what the view shows now.
    return RenderBitmap(width, height, useMaterial ? MaterialBox() : PrintBox(), outline, nullptr);
}

std::unique_ptr<imImage> vcDesignView::CreatePreviewImage(int size) {
    const geBox2 material = MaterialBox();
    // The size is capped at 8192 pixels for the longer side; the material's proportions are kept.
    const vcPixelSize s = PreviewSize(material, std::min(size, 8192));
    if (s.width <= 0 || s.height <= 0) return nullptr;
    const std::unique_ptr<vcBitmap> bitmap = RenderBitmap(
        s.width, s.height, material, showMaterialOutline, "vcCadView::CreatePreviewImage - failed to create thumbnail bitmap");
    if (!bitmap) return nullptr;
    std::unique_ptr<imImage> image = imImage::Create(s.width, s.height, imImage::Kind::Rgb);
    if (!image) return nullptr;
    for (int y = 0; y < s.height; ++y) {
        std::uint8_t* row = image->Row(s.height - 1 - y);  // the image counts rows from the bottom
        for (int x = 0; x < s.width; ++x) {
            const std::uint32_t p = bitmap->pixels[static_cast<std::size_t>(y) * s.width + x];
            // Unpacks red, green and blue from the lowest byte upwards into three bytes for each
            // pixel.
            row[3 * x] = p & 0xFF;
            row[3 * x + 1] = (p >> 8) & 0xFF;
            row[3 * x + 2] = (p >> 16) & 0xFF;
        }
    }
    return image;
}

// The visible area when it has a real extent. A view that was not sized yet has none, and the
// material stands in for it.
geBox2 vcDesignView::PrintBox() const {
    if (Finite(viewBox_) && viewBox_.MaxX > viewBox_.MinX && viewBox_.MaxY > viewBox_.MinY) return viewBox_;
    return MaterialBox();
}

// ---- commands --------------------------------------------------------------------------------

bool vcDesignView::OnCommand(int id) {
    switch (id) {
        case 33047:
        case 32800: OnZoomToFit(); return true;
        case 33048: OnZoomToMachineBed(); return true;
        case 33049: OnSelectOrClear(); return true;
        case 33050: OnNodeEditTool(); return true;
        case 33076: OnToggleNodeEdit(); return true;
        default: return false;
    }
}

// Holding Shift limits the fit to the material; otherwise objects on other sheets are taken in
// too.
void vcDesignView::OnZoomToFit() { ZoomToFit(!(window_ && window_->IsShiftDown()), kFitMargin); }

void vcDesignView::OnZoomToMachineBed() {
    // Works from the machine's bed whether or not it is shown. An unusable bed box is turned away
    // by ZoomToBox.
    if (const mcMachineProperties* machine = GetDefaultMachine())
        ZoomToBox(machine->GetBedRectangle(), kFitMargin, true);
}

// The first call brings back the select tool and keeps the selection as far as this method is
// concerned; a call with the tool already active clears it.
void vcDesignView::OnSelectOrClear() {
    if (!Doc()) return;
    if (!Doc()->IsSelectToolActive(-1)) {
        Doc()->ActivateSelectTool(0, false);
        return;
    }
    Doc()->ClearSelection();
    Invalidate(true);
}

void vcDesignView::OnNodeEditTool() {
    if (Doc()) Doc()->SetActiveTool(kHandleEditToolName);
}

// Goes to the handle edit tool, or from there back to the select tool in a mode that depends on
// the selection.
void vcDesignView::OnToggleNodeEdit() {
    if (!Doc()) return;
    if (!Doc()->IsHandleEditToolActive()) {
        Doc()->SetActiveTool(kHandleEditToolName);
        return;
    }
    vcSelectionList* selection = Doc()->GetSelection();
    // The count is tested first, so the head is looked at only when there is exactly one object.
    const bool envelope = selection && selection->GetCount() == 1 &&
                          dynamic_cast<vcEnvelopeDistorter*>(selection->GetHead()) != nullptr;
    // A single selected envelope distorter brings the select tool back in mode 1, other selections
    // in mode 0.
    Doc()->ActivateSelectTool(envelope ? 1 : 0, false);
}
