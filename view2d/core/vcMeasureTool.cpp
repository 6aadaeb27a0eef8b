/*
 * Measures between two clicked points, reads the figures of a clicked contour span, or asks the
 * document for a cross section along two points. Presses go to PlacePoint or PickSpan depending on
 * state_, and the outcome is announced to a linked list of monitors. Feedback is drawn in
 * exclusive-or mode, so drawing the same thing again removes it, and drawn_ tells whether it is on
 * the screen. An erase therefore has to run before the points, the span or state_ change, because
 * it redraws from their current values.
 */
#include "vcMeasureTool.h"

#include <utility>
#include <vector>

#include "CorvaneCadDoc.h"
#include "txtLine.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcDesignView.h"
#include "vcHandleEditTool.h"
#include "vcHitTest.h"
#include "vcViewShell.h"
#include "vdArcSpan.h"

namespace {

constexpr unsigned kEscapeKey = 0x1B;
constexpr std::uint32_t kBlack = 0x000000;
// The cross at an arc's centre reaches this far left/up and right/down, in pixels.
constexpr int kCrossBefore = 3, kCrossAfter = 4;

// Returns a reference to the pointer, so that the constructor, destructor and reset can replace
// the head. As a function static it is ready even for a monitor constructed during static
// initialisation.
vcMeasureToolMonitor*& MonitorHead() {
    static vcMeasureToolMonitor* head = nullptr;
    return head;
}

bool CollectPoint(const gePoint3& p, int, const vdSpan&, int, void* context) {
    static_cast<std::vector<gePoint2>*>(context)->push_back({p.x, p.y});
    return true;
}

}  // namespace

// ---- monitors --------------------------------------------------------------------------------------

vcMeasureToolMonitor::vcMeasureToolMonitor() : next_(MonitorHead()), linked_(true) { MonitorHead() = this; }

vcMeasureToolMonitor::~vcMeasureToolMonitor() {
    if (!linked_) return;
    // Walks the links and not the monitors, so removing the head needs no special case.
    for (vcMeasureToolMonitor** link = &MonitorHead(); *link; link = &(*link)->next_)
        if (*link == this) {
            *link = next_;
            break;
        }
}

// Runs from the newest monitor to the oldest, since the constructor inserts at the head; a monitor
// constructed inside a callback is not called in this pass.
void vcMeasureToolMonitor::NotifyChanged(vcMeasureTool& tool) {
    // The next link is read first: a monitor may close (and destroy) itself.
    for (vcMeasureToolMonitor* m = MonitorHead(); m;) {
        vcMeasureToolMonitor* next = m->next_;
        m->OnMeasureChanged(tool);
        m = next;
    }
}

// The first monitor that returns true ends the pass, so newer monitors take precedence over older
// ones.
bool vcMeasureToolMonitor::NotifyRightButtonUp(vcMeasureTool& tool) {
    for (vcMeasureToolMonitor* m = MonitorHead(); m;) {
        vcMeasureToolMonitor* next = m->next_;
        if (m->OnMeasureRightButtonUp(tool)) return true;
        m = next;
    }
    return false;
}

int vcMeasureToolMonitor::CountForTests() {
    int n = 0;
    for (const vcMeasureToolMonitor* m = MonitorHead(); m; m = m->next_) ++n;
    return n;
}

void vcMeasureToolMonitor::ResetForTests() {
    for (vcMeasureToolMonitor* m = MonitorHead(); m;) {
        vcMeasureToolMonitor* next = m->next_;
        // Each monitor is marked unlinked, not just dropped from the head, so that one destroyed
        // later skips the list walk.
        m->linked_ = false;
        m->next_ = nullptr;
        m = next;
    }
    MonitorHead() = nullptr;
}

// ---- the tool ----------------------------------------------------------------------------------------

vcMeasureTool::vcMeasureTool(std::string name, CorvaneCadDoc* document)
    : vcSelectTool(std::move(name), document, [] {
          // The flags are filled in by a lambda called on the spot because the base class needs
          // them before the constructor body runs.
          vcSelectToolFlags f;
          f.singlePick = true;
          f.transformsAllowed = false;
          f.snapping = true;
          return f;
      }()) {}

vcMeasureTool::~vcMeasureTool() = default;

// Clears data only and leaves the screen alone: a span still drawn must go through EraseSpan
// first, which needs span_.
void vcMeasureTool::ForgetSpan() {
    span_.reset();
    figuresValid_ = false;
    open_ = false;
    area_ = length_ = 0.0;
    spanCount_ = 0;
    arcCentre_.SetInvalid();
}

void vcMeasureTool::Reset() {
    first_.SetInvalid();
    second_.SetInvalid();
    drawn_ = false;
    ForgetSpan();
    // Vector state survives a reset, so clicks go on picking spans; otherwise the next click
    // places a first point.
    if (state_ != kVectorState) state_ = kNoPoint;
}

void vcMeasureTool::SetMode(int mode, vcCadView* view) {
    // Choosing the current mode again returns here, which keeps the measurement in progress.
    if (mode == mode_ || mode < kPointToPoint || mode > kCrossSection) return;
    vcDesignView* v = DesignView(view);
    if (mode == kVector) {
        // Must come before state_ becomes kVectorState, since EraseLine draws nothing in that
        // state.
        if (v) EraseLine(*v);
        drawn_ = false;
        mode_ = mode;
        first_.SetInvalid();
        second_.SetInvalid();
        state_ = kVectorState;
        vcGetViewShell().SetCursor(vcMeasureCursor::kDefault);
        return;
    }
    if (v) EraseSpan(*v);
    drawn_ = false;
    mode_ = mode;
    if (mode == kCrossSection) {
        first_.SetInvalid();
        second_.SetInvalid();
    }
    ForgetSpan();
    state_ = kNoPoint;
    vcGetViewShell().SetCursor(vcMeasureCursor::kPoint);
}

bool vcMeasureTool::Activate(vcCadView*) {
    // Set before Reset, which would otherwise keep a vector state left from an earlier use.
    state_ = kNoPoint;
    mode_ = kPointToPoint;
    Reset();
    vcGetViewShell().SetCursor(vcMeasureCursor::kPoint);
    return true;
}

void vcMeasureTool::Deactivate(vcCadView* view) {
    if (vcDesignView* v = DesignView(view)) {
        // state_ tells which kind of feedback is on the screen; it has to be erased before Reset
        // drops the geometry it is redrawn from.
        if (state_ == kVectorState) EraseSpan(*v);
        else EraseLine(*v);
    }
    Reset();
    vcSelectTool::Deactivate(view);
}

void vcMeasureTool::RedrawFeedback(vcCadView* view, bool beforeObjects) {
    vcSelectTool::RedrawFeedback(view, beforeObjects);
    vcDesignView* v = DesignView(view);
    // A repaint has wiped the exclusive-or drawing: put it back.
    if (!v || beforeObjects || !drawn_) return;
    if (state_ == kVectorState) DrawSpan(*v);
    else DrawLine(*v);
}

// Tries the base tool's snapping first, then the nodes on editable layers within the pick
// tolerance. `snapped` is to be used only when the result is true.
bool vcMeasureTool::Snap(vcDesignView& view, const gePoint2& at, gePoint2& snapped) {
    if (!snap_) return false;
    int cursor = 0;
    if (SnapPoint(&view, at, snapped, cursor, at)) return true;
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (!doc) return false;
    vcHitTestRequest request(at, PickTolerance(&view), vcHitMode::kNodes);
    if (!doc->GetCadLayerManager().HitTestEditableLayers(request) || !request.hit) return false;
    snapped = request.hit->GetHitPoint();
    return true;
}

void vcMeasureTool::OnLButtonDown(vcCadView* view, unsigned, const vcPixel&, const gePoint2& world) {
    vcDesignView* v = DesignView(view);
    if (!v) return;
    vcBeginCapture(*v, feedback_);
    if (state_ == kVectorState) PickSpan(*v, world);
    else PlacePoint(*v, world);
}

void vcMeasureTool::OnLButtonUp(vcCadView* view, unsigned, const vcPixel&, const gePoint2&) {
    if (vcDesignView* v = DesignView(view)) vcEndCapture(*v, feedback_);
}

// Clicks alternate between first and second point. With clicks A, B, C: A waits in kFirstPoint, B
// completes the line and returns to kNoPoint with the line still shown, and C erases A-B and
// becomes the new first point.
void vcMeasureTool::PlacePoint(vcDesignView& view, const gePoint2& world) {
    cursor_ = world;
    gePoint2 snapped;
    const bool hasSnap = Snap(view, world, snapped);
    if (state_ == kFirstPoint) {
        // Takes away the line to the last mouse position, so it has to precede the change of
        // second_.
        EraseLine(view);
        second_ = hasSnap ? snapped : world;
        DrawLine(view);
        // The document reports a missing 3D model itself.
        if (mode_ == kCrossSection)
            if (CorvaneCadDoc* doc = vcOpenDocumentOf(*this)) doc->CreateCrossSection(first_, second_);
        state_ = kNoPoint;
    } else {
        EraseLine(view);
        first_ = hasSnap ? snapped : world;
        // With no second point DrawLine does nothing, so the line first appears on the next mouse
        // move.
        second_.SetInvalid();
        state_ = kFirstPoint;
    }
    vcMeasureToolMonitor::NotifyChanged(*this);
}

void vcMeasureTool::OnMouseMove(vcCadView* view, unsigned, const vcPixel&, const gePoint2& world) {
    vcDesignView* v = DesignView(view);
    if (!v) return;
    vcShowPositionInStatusBar(world);
    cursor_ = world;
    if (state_ == kVectorState) {
        vcGetViewShell().SetCursor(vcMeasureCursor::kVector);
        return;
    }
    gePoint2 snapped;
    const bool hasSnap = Snap(*v, world, snapped);
    if (state_ == kFirstPoint) {
        // Erase, move the end, draw again: the line follows the cursor without a repaint of the
        // view.
        EraseLine(*v);
        second_ = hasSnap ? snapped : world;
        DrawLine(*v);
    }
    vcGetViewShell().SetCursor(hasSnap ? vcMeasureCursor::kPointSnap : vcMeasureCursor::kPoint);
    // Sent on moves before the first point as well, since cursor_ has changed; vector mode has
    // already returned above.
    vcMeasureToolMonitor::NotifyChanged(*this);
}

void vcMeasureTool::OnRButtonUp(vcCadView*, unsigned, const vcPixel&, const gePoint2&) {
    vcMeasureToolMonitor::NotifyRightButtonUp(*this);
}

void vcMeasureTool::OnKeyDown(vcCadView*, unsigned key, unsigned, unsigned, const vcPixel&, const gePoint2&) {
    if (key == kEscapeKey) vcGetViewShell().CloseDrawingForm();
}

void vcMeasureTool::SetHandleCursor(vcCadView*, int handleKind) {
    int cursor = vcMeasureCursor::kDefault;
    if (handleKind == vcHandleKind::kObject) cursor = vcMeasureCursor::kVector;
    // 22 is the value vcHandleEditTool calls kHandleKind.
    if (handleKind == 22) cursor = vcMeasureCursor::kOverHandle;
    vcGetViewShell().SetCursor(cursor);
}

// A click that hits nothing still clears the former figures and notifies, so monitors see the
// empty state.
void vcMeasureTool::PickSpan(vcDesignView& view, const gePoint2& world) {
    EraseSpan(view);
    drawn_ = false;
    ForgetSpan();
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    vcHitTestRequest request(world, PickTolerance(&view), vcHitMode::kSpans);
    const vdContour* contour = nullptr;
    const vdSpan* hit = nullptr;
    // Stays null for a contour object. For text it points to the matrix that places the hit
    // contour, and it is valid only while `request` holds the hit.
    const geMatrix3* placement = nullptr;
    if (doc && doc->GetCadLayerManager().HitTestEditableLayers(request) && request.hit) {
        if (auto* info = dynamic_cast<vcCadContourHitInfo*>(request.hit.get())) {
            if (vcCadContour* object = info->GetContourObject()) {
                contour = object->GetContour();
                if (contour && info->GetPosition()) hit = contour->GetAt(info->GetPosition());
            }
        } else if (auto* text = dynamic_cast<txtCursorHitInfo*>(request.hit.get())) {
            contour = text->contour;
            if (contour) hit = contour->GetSpanAt(text->span);
            placement = &text->placement;
        }
    }
    if (contour && hit) {
        figuresValid_ = true;
        open_ = contour->IsOpen();
        // These figures describe the whole contour, not just the span that was hit.
        area_ = contour->Area();
        length_ = contour->Length();
        spanCount_ = contour->Count();
        // A clone is kept because later erasing and repainting need the span after the hit result
        // is gone.
        span_ = hit->Clone();
        if (span_ && placement) span_->Transform(*placement);
        // Read after Transform, so the centre lies in the same coordinates as the drawn span. For
        // other spans arcCentre_ stays invalid and no cross is drawn.
        if (const auto* arc = dynamic_cast<const vdArcSpan*>(span_.get()); arc && arc->IsArcType()) {
            gePoint3 centre;
            arc->RadiusAndCentre(centre);
            arcCentre_ = {centre.x, centre.y};
        }
        if (span_) DrawSpan(view);
    }
    vcMeasureToolMonitor::NotifyChanged(*this);
}

void vcMeasureTool::DrawLine(vcDesignView& view) {
    if (!IsSet(first_) || !IsSet(second_)) return;
    const gePoint2 points[2] = {first_, second_};
    view.SetDrawColour(kLineColour, false, true);
    view.DrawPolyline(points, 2, true);
    view.SetDrawColour(kBlack, false, true);
    drawn_ = true;
}

void vcMeasureTool::EraseLine(vcDesignView& view) {
    // In vector state drawn_ refers to the span, and drawing the line then would add one instead
    // of removing it.
    if (drawn_ && state_ != kVectorState) DrawLine(view);
    drawn_ = false;
}

void vcMeasureTool::DrawSpan(vcDesignView& view) {
    if (!span_) return;
    std::vector<gePoint2> points;
    // Curves are flattened to a third of the pick tolerance, so the outline follows the view's
    // scale.
    span_->ForEachPolygonPoint(&CollectPoint, &points, false, PickTolerance(&view) / 3.0);
    view.SetDrawColour(kSpanColour, false, true);
    view.DrawPolyline(points.data(), static_cast<int>(points.size()), true);
    if (IsSet(arcCentre_)) {
        const vcPixel c = view.WorldToScreen(arcCentre_);
        // A flat arc can have its centre far outside the window; the cross is then left out. A
        // centre at pixel (100, 50) gives strokes from 97 to 104 across and 47 to 54 down.
        if (c.x >= 0 && c.x <= kCrossPixelLimit && c.y >= 0 && c.y <= kCrossPixelLimit) {
            const vcPixel across[2] = {{c.x - kCrossBefore, c.y}, {c.x + kCrossAfter, c.y}};
            const vcPixel down[2] = {{c.x, c.y - kCrossBefore}, {c.x, c.y + kCrossAfter}};
            view.SetDrawColour(kLineColour, false, true);
            view.DrawScreenPolyline(across, 2, true);
            view.DrawScreenPolyline(down, 2, true);
        }
    }
    view.SetDrawColour(kBlack, false, true);
    drawn_ = true;
}

void vcMeasureTool::EraseSpan(vcDesignView& view) {
    if (drawn_ && span_) DrawSpan(view);
    // DrawSpan has just set the flag to true even though it removed the outline, so it is cleared
    // here.
    drawn_ = false;
}

void vcRegisterMeasureTool() {
    // The factory calls this with the document the new tool is to work on.
    RegisterCadTool("vcMeasureTool", [](const std::string& name, CorvaneCadDoc* doc) {
        return std::make_unique<vcMeasureTool>(name, doc);
    });
}
