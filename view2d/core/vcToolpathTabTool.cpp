/*
 * Lets the user add, remove and slide toolpath tabs on the contours of the current selection. A
 * press on a tab copies the contour's state for undo and starts a drag, moves redraw the tab, and
 * the release deletes it after a click or records its new place. A press elsewhere on a contour
 * leaves the work to the release, which adds or deletes a tab there. Text and distorted contours
 * get a question about conversion to curves instead. The drag fields belong together and are valid
 * only from press to release; events not used here go on to vcSelectTool.
 */
#include "vcToolpathTabTool.h"

#include <cstdlib>
#include <utility>

#include "CorvaneCadDoc.h"
#include "txtBlock.h"
#include "umVectorUndoRedoState.h"
#include "vcHandleEditTool.h"
#include "vcCadContour.h"
#include "vcCadObjectGroup.h"
#include "vcDesignView.h"
#include "vcEnvelopeDistorter.h"
#include "vcHitTest.h"
#include "vcSelectionList.h"
#include "vcViewShell.h"

namespace {
// One hook for the whole program, built on first use; setting another replaces it.
vcTabToolDeactivatedHook& DeactivatedHook() {
    static vcTabToolDeactivatedHook hook;
    return hook;
}

// The selected object under the point and its contour object (a group's member
// when the group was hit); the hit record stays in `request`.
struct TabHit {
    vcCadObject* object = nullptr;
    vcCadContour* contour = nullptr;
};
TabHit HitSelection(CorvaneCadDoc& doc, vcHitTestRequest& request) {
    TabHit hit;
    if (!doc.GetSelection()->HitTest(request) || !request.hit) return hit;
    hit.object = request.hit->GetObject();
    if (auto* info = dynamic_cast<vcCadContourHitInfo*>(request.hit.get())) hit.contour = info->GetContourObject();
    // When the hit record names no contour, the object itself is tried. The contour stays null for
    // objects of other kinds, such as text blocks.
    if (!hit.contour) hit.contour = dynamic_cast<vcCadContour*>(hit.object);
    return hit;
}

// Both are tested because the distorter can be the selected object itself or the contour found
// inside a group.
bool IsDistorted(const TabHit& hit) {
    return dynamic_cast<vcContourEnvelopeDistorter*>(hit.object) ||
           dynamic_cast<vcContourEnvelopeDistorter*>(hit.contour);
}
}  // namespace

void vcSetTabToolDeactivatedHook(vcTabToolDeactivatedHook hook) { DeactivatedHook() = std::move(hook); }

// The lambda is called on the spot, so the flags are set by name before the base constructor
// receives them.
vcToolpathTabTool::vcToolpathTabTool(std::string name, CorvaneCadDoc* document)
    : vcSelectTool(std::move(name), document, [] {
          vcSelectToolFlags f;
          f.transformsAllowed = false;
          f.snapping = false;
          f.clearOnEmptyClick = false;
          f.shiftOnlyPick = true;
          f.boxSelection = false;
          return f;
      }()) {}

vcToolpathTabTool::~vcToolpathTabTool() = default;

// Clears the fields only: a tab still drawn is not erased and the capture is not given up, so the
// release has to do both. An undo state not yet handed over is dropped here without leaving an
// undo step.
void vcToolpathTabTool::ForgetDrag() {
    draggedTab_ = nullptr;
    draggedObject_ = nullptr;
    dragDrawn_ = false;
    pendingState_.reset();
    pressSpan_ = -1;
}

bool vcToolpathTabTool::Activate(vcCadView* view) {
    ForgetDrag();
    vcContourDisplay::ShowTabs(true);
    if (view) view->Invalidate(true);
    return true;
}

// The tab display is switched off even without a view. The hook runs last, when the drag is
// forgotten and the base tool has finished.
void vcToolpathTabTool::Deactivate(vcCadView* view) {
    ForgetDrag();
    vcContourDisplay::ShowTabs(false);
    if (view) view->Invalidate(true);
    vcSelectTool::Deactivate(view);
    if (DeactivatedHook()) DeactivatedHook()();
}

bool vcToolpathTabTool::CanSelectObject(vcCadObject*) { return true; }

void vcToolpathTabTool::SetHandleCursor(vcCadView*, int handleKind) {
    int cursor = vcTabCursor::kOther;
    if (handleKind == vcHandleKind::kObject) cursor = vcTabCursor::kAdd;
    if (handleKind == kTabHandle) cursor = vcTabCursor::kOnTab;
    vcGetViewShell().SetCursor(cursor);
}

// Reports a tab ahead of the object carrying it, since a tab lies on the contour and would
// otherwise never be seen. The handle point is the tab's own position in the first case and the
// hit point in the second. The selection must be hit before tabs are searched.
int vcToolpathTabTool::HitTestHandles(vcCadView*, const gePoint2& world, double tolerance, vcCadLayerManager*,
                                      vcSelectionList* selection, gePoint2* handlePoint) {
    if (!selection) return vcHandleKind::kNone;
    vcHitTestRequest request(world, tolerance, vcHitMode::kSpans);
    if (!selection->HitTest(request) || !request.hit) return vcHandleKind::kNone;
    vcCadObject* object = request.hit->GetObject();
    // The same filter as in the press and release handlers, so the cursor does not offer a tab
    // edit they would refuse.
    if (!object || (selectedOnly_ && !object->IsSelected())) return vcHandleKind::kNone;
    vcCadContour* contour = nullptr;
    if (auto* info = dynamic_cast<vcCadContourHitInfo*>(request.hit.get())) contour = info->GetContourObject();
    if (!contour) contour = dynamic_cast<vcCadContour*>(object);
    if (contour) {
        if (const vcToolpathTab* tab = contour->FindTabNear(world, tolerance)) {
            if (handlePoint) *handlePoint = tab->Position(contour->GetContour());
            return kTabHandle;
        }
    }
    if (handlePoint) *handlePoint = request.hit->GetHitPoint();
    return vcHandleKind::kObject;
}

void vcToolpathTabTool::DrawDragged(vcDesignView& view) {
    if (draggedTab_ && draggedObject_) draggedTab_->Draw(draggedObject_->GetContour(), &view, true, true);
}

void vcToolpathTabTool::SlideTo(vcDesignView& view, const gePoint2& world) {
    // The erase must come before UpdatePosition: drawn afterwards, the tab would appear at its new
    // place and the old image would remain. The first move has nothing to erase.
    if (dragDrawn_) DrawDragged(view);  // exclusive-or: drawn again, it is gone
    draggedTab_->UpdatePosition(draggedObject_->GetContour(), world);
    DrawDragged(view);
    dragDrawn_ = true;
}

void vcToolpathTabTool::OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    ForgetDrag();
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    auto* v = dynamic_cast<vcDesignView*>(view);
    if (!doc || !v) return;
    vcBeginCapture(*v, feedback_);
    pressPixel_ = client;
    pressWorld_ = world;
    vcHitTestRequest request(world, PickTolerance(view), vcHitMode::kSpans);
    const TabHit hit = HitSelection(*doc, request);
    if (hit.object && (!selectedOnly_ || hit.object->IsSelected())) {
        if (IsDistorted(hit)) {
            // Given up before the question opens. The cleared flag also keeps the release that
            // follows from toggling a tab.
            vcEndCapture(*v, feedback_);
            if (vcAskYesNo(vcTabText::kConvertDistorted)) doc->ConvertToCurves();
            return;
        }
        if (hit.contour) {
            if (vcToolpathTab* tab = hit.contour->FindTabNear(world, PickTolerance(view))) {
                draggedTab_ = tab;
                draggedObject_ = hit.contour;
                // Copied now, before the drag moves the tab; recorded at the
                // release when the tab moved or went.
                pendingState_ = std::make_unique<umVectorModifyState>(vcTabText::kEditTabs, hit.contour);
                // UpdatePosition changes the tab itself, so its starting place is kept here for
                // the comparison at the release.
                pressSpan_ = tab->SpanIndex();
                pressParameter_ = tab->SpanParameter();
            }
            // With no tab under the press the drag fields stay empty while the capture stays on,
            // and that combination lets the release toggle a tab.
            return;
        }
        if (hit.object->IsKindOf(txtBlock::classInfo)) {
            vcEndCapture(*v, feedback_);
            if (vcAskYesNo(vcTabText::kConvertText)) doc->ConvertSelectedTextToCurves(view);
            return;
        }
    }
    vcSelectTool::OnLButtonDown(view, flags, client, world);
}

void vcToolpathTabTool::OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    auto* v = dynamic_cast<vcDesignView*>(view);
    if (v && feedback_.mouseCaptured && draggedTab_ && draggedObject_) {
        SlideTo(*v, world);
        return;
    }
    // A move without a captured drag drops leftover drag fields before the base tool sees it.
    ForgetDrag();
    vcSelectTool::OnMouseMove(view, flags, client, world);
}

// Deletes the tab near the cursor, or adds one when there is none. The search uses the cursor
// position, but a new tab goes to the hit point, which lies on the contour. If neither call
// changes anything, the copied state is discarded.
void vcToolpathTabTool::ToggleTabAt(vcDesignView& view, vcCadContour* object, const gePoint2& world,
                                    const gePoint2& onContour) {
    // Copied before the change, recorded only when the tabs did change.
    auto state = std::make_unique<umVectorModifyState>(vcTabText::kEditTabs, object);
    bool changed = false;
    if (const vcToolpathTab* near = object->FindTabNear(world, PickTolerance(&view)))
        changed = object->DeleteTab(near);
    else
        changed = object->AddTabAt(onContour) != nullptr;
    if (changed) view.AddUndoState(std::move(state));
}

void vcToolpathTabTool::OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    auto* v = dynamic_cast<vcDesignView*>(view);
    if (!v) return;
    // Compares only the press and release pixels, each axis on its own and the limit included. A
    // drag that ends back within the limit therefore counts as a click.
    const bool click = std::abs(client.x - pressPixel_.x) <= kClickPixels &&
                       std::abs(client.y - pressPixel_.y) <= kClickPixels;
    if (draggedTab_ && draggedObject_) {
        // Removes the exclusive-or image while the tab is still where it was last drawn.
        if (dragDrawn_) DrawDragged(*v);
        draggedTab_->UpdatePosition(draggedObject_->GetContour(), world);
        // Both values are needed, because a parameter only places the tab within its span: 0.5 on
        // span 2 and 0.5 on span 3 are different places.
        bool changed = draggedTab_->SpanIndex() != pressSpan_ || draggedTab_->SpanParameter() != pressParameter_;
        // A click deletes the tab, whatever small shift the update above made. The tab pointer is
        // not used after this, and ForgetDrag clears it.
        if (click) changed = draggedObject_->DeleteTab(draggedTab_);
        if (changed && pendingState_) v->AddUndoState(std::move(pendingState_));
        ForgetDrag();
        v->Invalidate(true);
        vcEndCapture(*v, feedback_);
        return;
    }
    ForgetDrag();
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    // The capture flag is off after a conversion question, so that release adds no tab. With Shift
    // held the release is left to the base tool alone.
    if (feedback_.mouseCaptured && doc && !(flags & vcDesignView::kShift) && click) {
        // The press kept nothing of its hit, so the selection is tested again at the release
        // point.
        vcHitTestRequest request(world, PickTolerance(view), vcHitMode::kSpans);
        const TabHit hit = HitSelection(*doc, request);
        if (hit.contour && !IsDistorted(hit) && (!selectedOnly_ || hit.object->IsSelected())) {
            ToggleTabAt(*v, hit.contour, world, request.hit->GetHitPoint());
            v->Invalidate(true);
        }
    }
    vcSelectTool::OnLButtonUp(view, flags, client, world);
}

// Left empty so that the base tool's double-click handling does not run while tabs are edited.
void vcToolpathTabTool::OnLButtonDblClk(vcCadView*, unsigned, const vcPixel&, const gePoint2&) {}
