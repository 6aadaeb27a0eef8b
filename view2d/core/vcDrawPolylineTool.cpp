/*
 * Builds a polyline from mouse input: a press adds a point, moves stretch a rubber segment from
 * the last point, and a release adds the point reached by dragging. All feedback is XOR drawing,
 * so the chain or rubber end may change only after the old picture is erased with the old values;
 * feedbackShown_ records whether it is on screen. Closing the chain, Space, Escape or the right
 * button hands the chain to the document's active layer with an undo state. The polyline form is
 * told after each change of the chain.
 */
#include "vcDrawPolylineTool.h"

#include <cmath>

#include "CorvaneCadDoc.h"
#include "geMatrix.h"
#include "umVectorUndoRedoState.h"
#include "utFormat.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcDesignView.h"
#include "vcDrawingFormModelPolyline.h"
#include "vcSnapManager.h"
#include "vcViewShell.h"
#include "vcViewWindow.h"
#include "vdContourTransform.h"

namespace {

constexpr unsigned kEscape = 0x1B, kSpace = 0x20;
constexpr int kDrawCursor = 257, kSmoothDrawCursor = 256, kCloseCursor = 327, kSmoothCloseCursor = 328;
// The length label sits this many pixels below and beside the cursor.
constexpr int kLabelOffset = 5;
// DrawLabel defines anchors 0 to 5 and treats any other value as top-left, which is what 6 relies
// on.
constexpr int kAnchorTopRight = 4, kAnchorTopLeft = 6;
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

// Null for a null view or one of another class, so callers test the result before using it.
vcDesignView* AsDesignView(vcCadView* view) { return dynamic_cast<vcDesignView*>(view); }

uiPolylineFormModel* CurrentPolylineForm() {
    return dynamic_cast<uiPolylineFormModel*>(vcGetViewShell().GetCurrentDrawingForm());
}

// Squared distance, to be compared with the squared pick distance; no root is needed.
double Dist2(const gePoint2& a, const gePoint2& b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

}  // namespace

vcDrawPolylineTool::vcDrawPolylineTool(std::string name, CorvaneCadDoc* document, bool smooth)
    : vcCadTool(std::move(name), document), smooth_(smooth) {
    // An invalid rubber end means no rubber segment is drawn; an invalid press point makes a
    // release snap its own position instead.
    rubberEnd_.SetInvalid();
    pressPoint_.SetInvalid();
}

vcDrawPolylineTool::~vcDrawPolylineTool() = default;

// False after the first click, when the contour is a single point: such a chain can be neither
// closed nor stored, and Space ignores it.
bool vcDrawPolylineTool::ChainHasSegment() const {
    const vdContour* c = chain_ ? chain_->GetContour() : nullptr;
    return c && !c->IsEmpty() && !c->IsSinglePoint();
}

// The start of the rubber segment and the reference for snapping. Without a chain the point is
// invalid, which callers that draw from it must check.
gePoint2 vcDrawPolylineTool::LastPoint() const {
    const vdContour* c = chain_ ? chain_->GetContour() : nullptr;
    if (!c || c->IsEmpty()) {
        gePoint2 none;
        none.SetInvalid();
        return none;
    }
    return c->EndPoint2D();
}

// In world units, so it shrinks as the view zooms in. The 0 for other views makes the strict
// "nearer than" tests fail, so nothing closes or merges there.
double vcDrawPolylineTool::PickDistance(vcCadView* view) const {
    const vcDesignView* v = AsDesignView(view);
    return v ? v->GetPickDistance() : 0.0;
}

bool vcDrawPolylineTool::Activate(vcCadView*) {
    chain_.reset();
    rubberEnd_.SetInvalid();
    // The flag goes down together with the chain; left up, it would make the next
    // ShowChainFeedback skip its drawing.
    feedbackShown_ = false;
    return true;
}

void vcDrawPolylineTool::Deactivate(vcCadView* view) {
    if (vcDesignView* v = AsDesignView(view)) vcEraseCursorLabel(*v, feedback_);
}

// ---- feedback ------------------------------------------------------------------------------------

void vcDrawPolylineTool::DrawFeedback(vcCadView* view) {
    if (!view) return;
    if (ChainHasSegment()) chain_->DrawTransformed(view, IdentityMatrix2D(), kPolylineFeedbackColour);
    const gePoint2 last = LastPoint();
    // Before the first move after a click there is no rubber end, and only the chain is drawn.
    if (!rubberEnd_.IsInvalid() && !last.IsInvalid()) {
        view->SetDrawColour(kPolylineFeedbackColour, false, false);
        const gePoint2 rubber[2] = {last, rubberEnd_};
        view->DrawPolyline(rubber, 2, true);
    }
}

void vcDrawPolylineTool::EraseChainFeedback(vcCadView* view) {
    if (!feedbackShown_) return;
    DrawFeedback(view);  // XOR: drawing again removes it
    feedbackShown_ = false;
}

// The flag keeps draw and erase strictly paired: a second XOR drawing would remove the first.
void vcDrawPolylineTool::ShowChainFeedback(vcCadView* view) {
    if (feedbackShown_) return;
    DrawFeedback(view);
    feedbackShown_ = true;
}

// Calls DrawFeedback directly because feedbackShown_ is still true and ShowChainFeedback would
// return at once.
void vcDrawPolylineTool::RedrawFeedback(vcCadView* view, bool beforeObjects) {
    if (vcDesignView* v = AsDesignView(view)) vcEraseCursorLabel(*v, feedback_);
    // The repaint wiped the XOR drawing: draw the state once more.
    if (!beforeObjects && feedbackShown_) DrawFeedback(view);
}

void vcDrawPolylineTool::EraseRubber(vcCadView* view) {
    // Must come before the rubber end is cleared, or the old segment would not be drawn again and
    // would stay on screen.
    EraseChainFeedback(view);
    rubberEnd_.SetInvalid();
}

// ---- snapping ------------------------------------------------------------------------------------

bool vcDrawPolylineTool::ClosesChain(vcCadView* view, const gePoint2& point) const {
    // One segment is enough to close: after A and B, a point near A appends A again.
    if (!ChainHasSegment()) return false;
    const double pick = PickDistance(view);
    return Dist2(point, chain_->GetContour()->StartPoint2D()) < pick * pick;
}

// Closing takes precedence over the snap manager. Callers preset the output to the raw point,
// since for a view of another class it is left untouched.
bool vcDrawPolylineTool::SnapWithClose(vcCadView* view, const gePoint2& point, gePoint2& out, int& cursor,
                                       const gePoint2& reference) {
    if (ClosesChain(view, point)) {
        out = chain_->GetContour()->StartPoint2D();
        cursor = smooth_ ? kSmoothCloseCursor : kCloseCursor;
        return true;
    }
    vcDesignView* v = AsDesignView(view);
    return v && vcSnapPoint(*v, *this, feedback_, false, point, out, cursor, reference);
}

// Puts the cursor level with the chain's first point, not its last. With the first point at (10,
// 20) and a pick distance of 2, a cursor at (50, 21) gives (50, 20).
bool vcDrawPolylineTool::SnapToOwnHorizontal(vcCadView* view, const gePoint2& cursor, gePoint2& out) {
    const vdContour* c = chain_ ? chain_->GetContour() : nullptr;
    if (!c || c->IsEmpty()) return false;
    const gePoint2 first = c->StartPoint2D();
    if (std::fabs(cursor.y - first.y) >= PickDistance(view)) return false;
    out = {cursor.x, first.y};
    return true;
}

// The same for x: with that first point, a cursor at (11, 70) gives (10, 70).
bool vcDrawPolylineTool::SnapToOwnVertical(vcCadView* view, const gePoint2& cursor, gePoint2& out) {
    const vdContour* c = chain_ ? chain_->GetContour() : nullptr;
    if (!c || c->IsEmpty()) return false;
    const gePoint2 first = c->StartPoint2D();
    if (std::fabs(cursor.x - first.x) >= PickDistance(view)) return false;
    out = {first.x, cursor.y};
    return true;
}

// ---- mouse and keys ------------------------------------------------------------------------------

void vcDrawPolylineTool::OnLButtonDown(vcCadView* view, unsigned, const vcPixel& client, const gePoint2& world) {
    vcDesignView* v = AsDesignView(view);
    // A press while the window already holds the capture is ignored, so it adds no point.
    if (!v || (v->GetWindow() && v->GetWindow()->HasCapture())) return;
    vcBeginCapture(*v, feedback_);
    gePoint2 p = world;
    int cursor = 0;
    if (SnapWithClose(view, world, p, cursor, LastPoint())) vcGetViewShell().SetCursor(cursor);
    else vcGetViewShell().SetCursor(smooth_ ? kSmoothDrawCursor : kDrawCursor);
    AddPoint(view, p);
    lastScreen_ = client;
    // Kept for the release: without a move in between, it offers this same point again and
    // AppendPoint drops it as too near the last one.
    pressPoint_ = p;
}

void vcDrawPolylineTool::OnMouseMove(vcCadView* view, unsigned, const vcPixel& client, const gePoint2& world) {
    vcDesignView* v = AsDesignView(view);
    // Repeated events for the same pixel would only erase and redraw the same feedback.
    if (!v || client == lastScreen_) return;
    lastScreen_ = client;
    if (!GetDocument()) return;
    gePoint2 p = world;
    int cursor = 0;
    if (SnapWithClose(view, world, p, cursor, LastPoint())) vcGetViewShell().SetCursor(cursor);
    else vcGetViewShell().SetCursor(smooth_ ? kSmoothDrawCursor : kDrawCursor);
    vcShowPositionInStatusBar(p);
    // The label comes off before the XOR drawing changes and goes back on after it, because the
    // pixels saved under it must match what is on screen when they are restored.
    vcEraseCursorLabel(*v, feedback_);
    if (chain_) {
        EraseChainFeedback(view);
        rubberEnd_ = p;
        ShowChainFeedback(view);
        ShowLengthLabel(view, client, p);
    } else {
        vcShowCursorLabel(*v, feedback_, client, p);
    }
    // Updated on every handled move, so a release adds the snapped point last shown and not the
    // raw cursor position.
    pressPoint_ = p;
    if (uiPolylineFormModel* form = CurrentPolylineForm()) form->SetCursorPoint(p);
}

// "L:%s\nA:%s": the rubber segment's length and direction (one decimal,
// optionally folded into 0..90), beside the cursor on the side it points to.
void vcDrawPolylineTool::ShowLengthLabel(vcCadView* view, const vcPixel& client, const gePoint2& point) {
    vcDesignView* v = AsDesignView(view);
    const vcSnapSettings& settings = vcSnapManager::Get().Settings();
    const gePoint2 last = LastPoint();
    if (!v || !settings.dispCursorText || last.IsInvalid()) return;
    const double dx = point.x - last.x, dy = point.y - last.y;
    const double angle = std::atan2(dy, dx) * kRadToDeg;
    const std::string text = vcPolylineLabelText(dx, dy, settings.disp0_90Angles);
    // Uses the unfolded angle, as folding loses the side. At 135 degrees the label's top-right
    // corner sits 5 pixels left of the cursor; at 45, its top-left corner 5 pixels right; exactly
    // 90 counts as right.
    const bool left = angle > 90 || angle < -90;
    vcPixelRect rect;
    feedback_.labelShown = v->DrawLabel(text, client.x + (left ? -kLabelOffset : kLabelOffset),
                                        client.y + kLabelOffset, &rect, &feedback_.label, true,
                                        left ? kAnchorTopRight : kAnchorTopLeft, 0);
}

// Folding gives the acute angle to the x axis. For (-3, 4) the length is 5 and 126.9 becomes 180 -
// 126.9 = 53.1; for (-3, -4), -126.9 + 180 gives 53.1; for (3, -4), -53.1 only loses its sign.
std::string vcPolylineLabelText(double dx, double dy, bool fold0to90) {
    double shown = std::atan2(dy, dx) * kRadToDeg;  // (-180, 180]
    if (fold0to90) {
        if (shown > 90) shown = 180 - shown;
        else if (shown < -90) shown += 180;
        if (shown < 0) shown = -shown;
    }
    return "L:" + FormatDimension(std::hypot(dx, dy)) + "\nA:" + utFormatC("%.1f", shown);
}

void vcDrawPolylineTool::OnLButtonUp(vcCadView* view, unsigned, const vcPixel& client, const gePoint2& world) {
    vcDesignView* v = AsDesignView(view);
    if (!v) return;
    vcEndCapture(*v, feedback_);
    // The press may have closed and stored the chain; the capture still had to be ended first.
    if (!chain_) return;
    gePoint2 p = pressPoint_;
    if (p.IsInvalid()) {
        int cursor = 0;
        p = world;
        SnapWithClose(view, world, p, cursor, LastPoint());
    }
    AddPoint(view, p);
    lastScreen_ = client;
    pressPoint_.SetInvalid();
}

void vcDrawPolylineTool::OnRButtonUp(vcCadView* view, unsigned, const vcPixel&, const gePoint2&) {
    if (vcDesignView* v = AsDesignView(view)) vcEndCapture(*v, feedback_);
    Finish(view, true);
    // Finish normally switches the tool already; this covers the case where the open document
    // still has no select tool active.
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen(); doc && !doc->IsSelectToolActive(-1))
        doc->ActivateSelectTool(0, false);
}

// Escape does not discard the drawing: like the right button, it stores a chain that has a segment
// and leaves the tool. Space stores it too but keeps the tool, so the next click starts a new
// chain.
void vcDrawPolylineTool::OnKeyDown(vcCadView* view, unsigned key, unsigned, unsigned, const vcPixel&, const gePoint2&) {
    if (key == kEscape) {
        if (vcDesignView* v = AsDesignView(view)) vcEndCapture(*v, feedback_);
        Finish(view, true);
    } else if (key == kSpace && ChainHasSegment()) {
        Finish(view, false);
    }
}

// ---- the chain -------------------------------------------------------------------------------------

void vcDrawPolylineTool::Append(const gePoint2& point) {
    if (!smooth_) {
        chain_->AddPoint(point);
        return;
    }
    chain_->AddBezierPoint(point);
    // A joint needs two curves. Smoothing may reshape earlier curves as well, so the feedback must
    // be off the screen before a point is appended.
    if (chain_->GetContour()->Count() > 1) SmoothBezierJoints(*chain_->GetContour());
}

// The form's Finish and Remove follow the chain at once: waiting for the next
// mouse move left Finish greyed after a click, and the click meant for it lost.
void vcDrawPolylineTool::ChainChanged() {
    if (uiPolylineFormModel* form = CurrentPolylineForm()) form->OnChainChanged();
}

// The form is told last, when AppendPoint may already have closed the chain and cleared it.
void vcDrawPolylineTool::AddPoint(vcCadView* view, const gePoint2& point) {
    AppendPoint(view, point);
    ChainChanged();
}

void vcDrawPolylineTool::AppendPoint(vcCadView* view, const gePoint2& point) {
    // A bad coordinate is refused here, before it can reach the contour.
    if (point.IsInvalid() || !std::isfinite(point.x) || !std::isfinite(point.y)) return;
    if (!chain_) {
        chain_ = std::make_unique<vcCadPolyline>();
        chain_->AddPoint(point);
        rubberEnd_.SetInvalid();
        return;
    }
    const double pick = PickDistance(view);
    // Drops the release that follows a plain click, and double clicks. With a pick distance of 2,
    // a point (1, 1) away has a squared distance of 2, below 4, and is ignored.
    if (Dist2(point, LastPoint()) < pick * pick) return;
    EraseChainFeedback(view);
    if (ClosesChain(view, point)) {
        // Appends the exact start point, not the clicked one, so that both ends coincide. The tool
        // stays active for another chain.
        Append(chain_->GetContour()->StartPoint2D());
        FinishChain(view, false);
        return;
    }
    Append(point);
    // The old rubber end belonged to the segment just fixed; the next move sets a new one.
    rubberEnd_.SetInvalid();
    ShowChainFeedback(view);
}

void vcDrawPolylineTool::SwitchToSelect(bool closeForm) {
    if (closeForm && CurrentPolylineForm()) vcGetViewShell().CloseDrawingForm();
    if (CorvaneCadDoc* doc = GetDocument()) doc->ActivateSelectTool(0, false);
}

void vcDrawPolylineTool::Finish(vcCadView* view, bool switchTool) {
    FinishChain(view, switchTool);
    ChainChanged();
}

void vcDrawPolylineTool::FinishChain(vcCadView* view, bool switchTool) {
    EraseChainFeedback(view);
    // A lone point or no chain at all creates no object and no undo state.
    if (!ChainHasSegment()) {
        chain_.reset();
        rubberEnd_.SetInvalid();
        if (switchTool) SwitchToSelect(true);
        return;
    }
    CorvaneCadDoc* doc = GetDocument();
    vcCadLayer* layer = doc ? doc->GetCadLayerManager().GetActiveLayer() : nullptr;
    if (layer) {
        // A hidden layer is shown, as the new object would otherwise vanish on finishing.
        if (!layer->IsVisible()) {
            layer->SetVisible(true);
            layer->NotifyChanged();
        }
        vcCadPolyline* raw = chain_.get();
        // Ownership passes to the layer only when it accepts the object; then chain_ lets go of
        // it. If refused, chain_ still owns it and the reset below deletes it, as it does without
        // an active layer.
        if (layer->AddObject(raw, true)) {
            chain_.release();
            if (view) view->AddUndoState(std::make_unique<umVectorCreateState>(kPolylineUndoId, raw));
            else doc->AddUndoState(std::make_unique<umVectorCreateState>(kPolylineUndoId, raw));
        }
    }
    chain_.reset();
    rubberEnd_.SetInvalid();
    if (switchTool) {
        // Read before SwitchToSelect, which closes the form. The repaint is then requested before
        // the switch and not a second time after it.
        const bool formShown = CurrentPolylineForm() != nullptr;
        if (formShown && view) view->Invalidate(true);
        SwitchToSelect(true);
        if (formShown) return;
    }
    if (view) view->Invalidate(true);
}

void vcDrawPolylineTool::RemoveLastPoint(vcCadView* view) {
    TakeBackLastPoint(view);
    ChainChanged();
}

void vcDrawPolylineTool::TakeBackLastPoint(vcCadView* view) {
    // Erased while the contour still has the point, because the XOR drawing must match what was
    // shown.
    EraseChainFeedback(view);
    vdContour* c = chain_ ? chain_->GetContour() : nullptr;
    if (!c || c->IsEmpty()) return;
    if (c->IsSinglePoint()) {
        chain_.reset();
        return;
    }
    // With one segment left, the chain is rebuilt as a single start point, the same state as after
    // the first click. The rubber segment returns with the next move.
    if (c->Count() == 1) {
        const gePoint2 first = c->StartPoint2D();
        chain_ = std::make_unique<vcCadPolyline>();
        chain_->AddPoint(first);
        return;
    }
    c->DeleteTail();
    // The contour was edited directly, behind the polyline's back, so its bounds must be marked
    // stale.
    chain_->InvalidateBounds();
    ShowChainFeedback(view);
}

// Both names create the same class; only the smooth flag differs, selecting Bezier curves and
// other cursors.
void vcRegisterPolylineTools() {
    RegisterCadTool("vcDrawPolylineTool", [](const std::string& n, CorvaneCadDoc* doc) {
        return std::make_unique<vcDrawPolylineTool>(n, doc, false);
    });
    RegisterCadTool("vcDrawSmoothPolylineTool", [](const std::string& n, CorvaneCadDoc* doc) {
        return std::make_unique<vcDrawPolylineTool>(n, doc, true);
    });
}
