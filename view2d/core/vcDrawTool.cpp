/*
 * Runs the press, drag and release cycle that the shape tools build on. A press captures the
 * mouse, stores the snapped point and starts the box; moves update the box while the capture
 * lasts; the release takes the feedback off, ends the capture and decides between a drag and a
 * click. A drag goes to FinishDrag, while a click first settles the selection and then goes to
 * OnClick. The captured flag in feedback_ links the handlers: without it a release does nothing
 * and a move only shows the position and the label.
 */
#include "vcDrawTool.h"

#include <algorithm>

#include "CorvaneCadDoc.h"
#include "dcDocumentShell.h"
#include "umVectorUndoRedoState.h"
#include "vcCadLayer.h"
#include "vcDesignView.h"
#include "vcDrawingFormModel.h"
#include "vcHitTest.h"
#include "vcViewShell.h"

namespace {

constexpr unsigned kEscape = 0x1B;
// The drag box is in world units, mapped from pixels: a box exactly the pick
// distance wide comes out a few ulps larger or smaller. Relative slack so that
// it counts as the click it is.
constexpr double kPickRounding = 1e-9;

vcDesignView* AsDesignView(vcCadView* view) { return dynamic_cast<vcDesignView*>(view); }

}  // namespace

vcDrawTool::vcDrawTool(std::string name, CorvaneCadDoc* document, int cursorId)
    : vcCadTool(std::move(name), document), cursorId_(cursorId) {}

bool vcDrawTool::Activate(vcCadView*) { return true; }

void vcDrawTool::Deactivate(vcCadView* view) { EraseFeedback(view); }

void vcDrawTool::EraseFeedback(vcCadView* view) {
    if (vcDesignView* v = AsDesignView(view)) vcEraseCursorLabel(*v, feedback_);
}

// The label comes off in both passes, but the box is drawn only in the pass after the objects, so
// that they do not cover it.
void vcDrawTool::RedrawFeedback(vcCadView* view, bool beforeObjects) {
    vcDesignView* v = AsDesignView(view);
    if (!v) return;
    vcEraseCursorLabel(*v, feedback_);
    if (!beforeObjects && feedback_.mouseCaptured && showDragBox_) box_.Draw(*v);
}

gePoint2 vcDrawTool::SnapForPress(vcDesignView& view, unsigned flags, const gePoint2& world) {
    gePoint2 snapped;
    int cursor = 0;
    gePoint2 none;
    // An invalid point tells the snapping that there is no earlier point to refer to.
    none.SetInvalid();
    if (vcSnapPoint(view, *this, feedback_, (flags & vcDesignView::kShift) != 0, world, snapped, cursor, none)) {
        vcGetViewShell().SetCursor(cursor);
        return snapped;
    }
    // Restores the tool's own cursor once nothing snaps any more; with an id of 0 the cursor is
    // left as it is.
    if (cursorId_ != 0) vcGetViewShell().SetCursor(cursorId_);
    return world;
}

void vcDrawTool::OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    vcDesignView* v = AsDesignView(view);
    if (!v) return;
    // A field that does not parse would shape the click's object as 0: the
    // press starts nothing until the form's values are accepted.
    if (vcDrawingFormModel* form = vcGetViewShell().GetCurrentDrawingForm(); form && !form->AcceptValues()) return;
    // Capture starts only after the form has accepted its values. After a refused press the flag
    // stays unset, so the release that follows is ignored.
    vcBeginCapture(*v, feedback_);
    pressPoint_ = SnapForPress(*v, flags, world);
    pressScreen_ = client;
    // Set here as well as in moves, so that a click without any movement still has a point for
    // OnClick.
    currentPoint_ = pressPoint_;
    box_.Begin(client, pressPoint_);
}

void vcDrawTool::OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    vcDesignView* v = AsDesignView(view);
    if (!v) return;
    vcEraseCursorLabel(*v, feedback_);
    vcShowPositionInStatusBar(world);
    if (!GetDocument()) return;
    const gePoint2 p = SnapForPress(*v, flags, world);
    vcShowPositionInStatusBar(p);
    // The flags add to the tool's fixed settings and cannot undo them: Shift makes no difference
    // to a tool that always centres.
    const bool centre = centreOnStart_ || (flags & vcDesignView::kShift);
    const bool square = equalSides_ || (flags & vcDesignView::kControl);
    // The button is tested besides the capture, so a move reported without the button down leaves
    // the box unchanged.
    if (feedback_.mouseCaptured && (flags & vcDesignView::kLeftButton))
        box_.Update(*v, client, p, centre, square, showDragBox_);
    currentPoint_ = p;
    if (!feedback_.mouseCaptured) vcShowCursorLabel(*v, feedback_, client, currentPoint_);
}

void vcDrawTool::OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    vcDesignView* v = AsDesignView(view);
    if (!v || !feedback_.mouseCaptured) return;
    // The press point, not the place of the release, is used for the hit test and for FinishDrag.
    // It is copied because pressPoint_ is made invalid before FinishDrag runs on a drag.
    const gePoint2 release = pressPoint_.IsInvalid() ? SnapForPress(*v, flags, world) : pressPoint_;
    // Must come before the capture ends, as EraseDragFeedback is meant to run while the mouse is
    // captured.
    EraseDragFeedback(*v);
    vcEndCapture(*v, feedback_);
    geBox2 box;
    const bool hasBox = box_.GetBox(box);
    const double pick = v->GetPickDistance();
    CorvaneCadDoc* doc = GetDocument();
    // Without a document there is nothing to hit or select, so even a click goes straight to
    // FinishDrag; AddShape copes with the missing document.
    if ((hasBox && IsDragBeyondPick(box, pick)) || !doc) {
        pressPoint_.SetInvalid();
        FinishDrag(view, flags, client.x, client.y, release);
        return;
    }
    vcHitTestRequest request(release, pick, vcHitMode::kNodes | vcHitMode::kSpans);
    vcCadObject* hit = doc->GetCadLayerManager().HitTestEditableLayers(request) && request.hit
                           ? request.hit->GetObject()
                           : nullptr;
    vcSelectionList* selection = doc->GetSelection();
    // An editable shape under the click becomes the whole selection. Failing that, the click
    // builds a shape if finishOnClick_ is set, or else just clears the selection.
    if (hit && IsEditableShape(hit)) {
        if (!selection->IsEmpty()) selection->Clear();
        selection->Add(hit, true, false);
        doc->Refresh2DView(true);
    } else if (finishOnClick_) {
        FinishDrag(view, flags, client.x, client.y, release);
    } else {
        if (!selection->IsEmpty()) selection->Clear();
        doc->Refresh2DView(true);
    }
    pressPoint_.SetInvalid();
    // Follows all three outcomes above, including the one that selected an existing shape. The
    // point is that of the last move, which can differ from the press point by a little.
    if (!currentPoint_.IsInvalid()) OnClick(view, currentPoint_);
}

bool vcDrawTool::IsDragBeyondPick(const geBox2& box, double pick) {
    // With a pick distance of 0.5 the limit is 0.5000000005: a side of 0.5 plus rounding is a
    // click, 0.51 is a drag.
    return box.MaxLength() > pick * (1 + kPickRounding);
}

void vcDrawTool::Cancel(vcCadView* view) {
    if (vcDesignView* v = AsDesignView(view)) {
        // Only while captured: an XOR preview erased when no drag is running would be drawn
        // instead.
        if (feedback_.mouseCaptured) EraseDragFeedback(*v);
        vcEndCapture(*v, feedback_);
    }
    vcViewShell& shell = vcGetViewShell();
    if (shell.GetCurrentDrawingForm()) shell.CloseDrawingForm();
    if (CorvaneCadDoc* doc = GetDocument()) doc->ActivateSelectTool(0, false);
}

// Passes the same flag as the updates did, so a box that was never shown is not drawn while being
// removed.
void vcDrawTool::EraseDragFeedback(vcDesignView& view) { box_.End(view, showDragBox_); }

void vcDrawTool::OnRButtonUp(vcCadView* view, unsigned, const vcPixel&, const gePoint2&) { Cancel(view); }

void vcDrawTool::OnKeyDown(vcCadView* view, unsigned key, unsigned, unsigned, const vcPixel&, const gePoint2&) {
    if (key == kEscape) Cancel(view);
}

void vcDrawTool::FinishDrag(vcCadView*, unsigned, int, int, const gePoint2&) {}

bool vcDrawTool::IsEditableShape(vcCadObject*) { return false; }

// A null shape, a missing document or no active layer ends here without a change. A hidden layer
// is shown first, so the new object can be seen.
void vcDrawTool::AddShape(vcDesignView& view, std::unique_ptr<vcCadObject> shape, int undoId) {
    CorvaneCadDoc* doc = GetDocument();
    vcCadLayer* layer = doc && shape ? doc->GetCadLayerManager().GetActiveLayer() : nullptr;
    if (!layer) return;
    if (!layer->IsVisible()) {
        layer->SetVisible(true);
        layer->NotifyChanged();
    }
    vcCadObject* raw = shape.get();
    // On false the unique_ptr still owns the shape and destroys it on return; on true the layer
    // has it, and the pointer must let go or the object would be deleted twice.
    if (!layer->AddObject(raw, true)) return;
    shape.release();
    view.AddUndoState(std::make_unique<umVectorCreateState>(undoId, raw));
    view.Invalidate(true);
    // Clearing first leaves the new shape as the sole selection; the selection display is updated
    // last so that it reads the final state.
    doc->GetSelection()->Clear();
    doc->GetSelection()->Add(raw, true, false);
    GetDocumentShell().UpdateSelectionInfo();
}
