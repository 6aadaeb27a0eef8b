/*
 * Edits the nodes of one selected object through a list of handles. The list exists while the
 * selection holds a single object that can edit nodes; with nothing selected, presses go to the
 * base selection tool, and what it picks becomes the edited object. Dragging moves handles only,
 * and the object changes in RecordAndApply once its undo state is taken. Edits that add, remove or
 * convert nodes end in AfterStructuralEdit, which builds a new list. A dropped list waits in
 * retired_ until a later event, so a handle whose own call caused the change is not destroyed
 * while it runs.
 */
#include "vcHandleEditTool.h"
#include "vcTrimTool.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "CorvaneCadDoc.h"
#include "dcDocumentShell.h"
#include "txtBlock.h"
#include "umComponentStates.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "vcBitmapSelectTool.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadObjectGroup.h"
#include "vcDesignView.h"
#include "vcEnvelopeDistorter.h"
#include "vcGuideLine.h"
#include "vcHitTest.h"
#include "vcNestTool.h"
#include "vcSelectionQueries.h"
#include "vcToolpathTabTool.h"
#include "vcViewShell.h"

namespace {
constexpr unsigned kAltKey = 0x12;
// Message box flags of a Yes/No question, and the Yes answer.
constexpr unsigned kYesNoQuestion = 132;
constexpr int kYes = 6;

// Kept inside a function so that it is constructed on first use, whatever the order of static
// initialization. It is empty until vcSetNodePositionDialog fills it, and EditNodePosition answers
// false until then.
vcNodePositionDialog& NodeDialog() {
    static vcNodePositionDialog dialog;
    return dialog;
}

// Relies on the four arrow codes being consecutive, with left the lowest and down the highest, as
// the platform's key codes are.
bool IsArrow(unsigned key) { return key >= vcNodeKey::kLeft && key <= vcNodeKey::kDown; }

// The items of the node and curve menus, by resource.
struct MenuEntry {
    // 0 stands for a separator, which TrackMenu turns into an empty item.
    int command;
    const char* text;
};
std::vector<MenuEntry> MenuEntries(int menu) {
    using namespace vcNodeCommand;
    // The group starts with its own separator, so it can be appended to a menu as it is.
    const MenuEntry close[] = {{0, ""}, {kCloseLine, "Close with Line"}, {kCloseBezier, "Close with Curve"},
                               {kCloseMeet, "Close by Joining Ends"}};
    const MenuEntry leave = {kLeaveNodeEditing, "Leave Node Editing"};
    std::vector<MenuEntry> e;
    switch (menu) {
    case vcNodeMenu::kNode:
        e = {{kCutAtNode, "Cut Vector at Node"}, {kDeleteNode, "Delete Node"}, {kToggleSmooth, "Smooth Node"},
             {kMakeStart, "Make Start Point"}, {kNodeProperties, "Node Properties..."}};
        e.insert(e.end(), std::begin(close), std::end(close));
        break;
    case vcNodeMenu::kDistorterNode:
        e = {{kDeleteNode, "Delete Node"}, {kToggleSmooth, "Smooth Node"}, {kNodeProperties, "Node Properties..."}};
        break;
    case vcNodeMenu::kCurve:
        e = {{kToLine, "Convert to Line"}, {kToArc, "Convert to Arc"}, {kToBezier, "Convert to Curve"},
             {kInsertNode, "Insert Node"}, {kCutAtPoint, "Cut Vector Here"}, {kDeleteSpan, "Delete Span"}};
        e.insert(e.end(), std::begin(close), std::end(close));
        break;
    // An unknown menu id ends up here too and gets the entries that neither cut, delete nor close
    // the vector.
    default:  // the reduced curve menu
        e = {{kToLine, "Convert to Line"}, {kToArc, "Convert to Arc"}, {kToBezier, "Convert to Curve"},
             {kInsertNode, "Insert Node"}};
        break;
    }
    e.push_back({0, ""});
    e.push_back(leave);
    return e;
}
}  // namespace

void vcSetNodePositionDialog(vcNodePositionDialog dialog) { NodeDialog() = std::move(dialog); }

CorvaneCadDoc* vcOpenDocumentOf(const vcCadTool& tool) {
    CorvaneCadDoc* doc = tool.GetDocument();
    // The tool's pointer is only compared here, not followed, so a tool that outlives its document
    // gets null. Callers have to test the result.
    return doc && doc == CorvaneCadDoc::GetOpen() ? doc : nullptr;
}

bool vcAskYesNo(unsigned textId) { return ShowMessageBoxId(textId, kYesNoQuestion) == kYes; }

vcHandleEditTool::vcHandleEditTool(std::string name, CorvaneCadDoc* document)
    : vcSelectTool(std::move(name), document, [] {
          // The flags come from a lambda because the base class needs them before this
          // constructor's body runs.
          vcSelectToolFlags f;
          f.singlePick = true;
          f.transformsAllowed = false;
          return f;
      }()) {
    // Marks that no handle is pressed. DragOffset subtracts this point, so its result has a
    // meaning only after a press on a handle.
    pressHandlePoint_ = {DBL_MAX, DBL_MAX};
}

// Activate attached the tool to the selection, which must not call back into a destroyed tool.
vcHandleEditTool::~vcHandleEditTool() { Detach(); }

// ---- state -----------------------------------------------------------------------------------

void vcHandleEditTool::ClearPress() {
    pressHandlePoint_ = {DBL_MAX, DBL_MAX};
    pressedHandle_ = nullptr;
    boxDrag_ = moved_ = selectedByPress_ = false;
}

void vcHandleEditTool::RetireList() {
    // pressedHandle_ points into the list, so it is cleared before the list is given up.
    ClearPress();
    currentHandle_ = -1;
    // The test keeps an empty list_ from overwriting retired_. AfterStructuralEdit retires the
    // list and RebuildHandles then retires again; without the test the second call would destroy
    // the list just set aside.
    if (list_) retired_ = std::move(list_);
}

vcCadObject* vcHandleEditTool::EditedObject() const {
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (!list_ || !doc) return nullptr;
    // Found again by id: the object may have gone since the list was made.
    vcCadObject* object = doc->GetCadLayerManager().FindObjectDeep(editedId_);
    // The address has to match as well: an object put back under the same id is not the one the
    // handles were made from.
    return object == list_->GetObject() ? object : nullptr;
}

// Compares addresses without following the list's object pointer, so it can be asked before that
// object is touched. Callers use it as the condition for applying an edit.
bool vcHandleEditTool::SelectedIsEdited() const {
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    return doc && list_ && doc->GetSelection()->GetCount() == 1 && doc->GetSelection()->GetHead() == list_->GetObject();
}

void vcHandleEditTool::RebuildHandles(vcCadView* view) {
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (!doc) return;
    vcSelectionList& sel = *doc->GetSelection();
    // An empty selection leaves an old list in place; RedrawFeedback or the caller retires it.
    if (sel.IsEmpty()) return;
    if (sel.GetCount() == 1) {
        RetireList();
        vcCadObject* object = sel.GetHead();
        if (object->CanEditNodes()) {
            // Node editing begins on the object before its handles are made, and the id is kept so
            // that EditedObject can find the object again later.
            object->BeginNodeEdit();
            list_ = object->CreateHandleList();
            editedId_ = object->GetId();
        } else {
            // An object without editable nodes is deselected, as is a selection of several objects
            // below, so the tool does not stay on something it cannot edit.
            doc->ClearSelection();
        }
    } else {
        doc->ClearSelection();
    }
    if (view) view->Invalidate(true);
}

// ---- the protocol ------------------------------------------------------------------------------

bool vcHandleEditTool::Activate(vcCadView* view) {
    retired_.reset();
    if (view) {
        view->SetSelectionColour(vcCadView::kNoSelectionColour);
        view->SetSelectionDotted(false);
    }
    // Attached before the rebuild, so a ClearSelection made by RebuildHandles already reaches this
    // tool.
    if (CorvaneCadDoc* doc = vcOpenDocumentOf(*this)) Attach(doc->GetSelection());
    RebuildHandles(view);
    return true;
}

void vcHandleEditTool::Deactivate(vcCadView* view) {
    if (list_) {
        // The object is told only while it is still the one selected; otherwise the list's pointer
        // may refer to something that has gone.
        if (SelectedIsEdited()) list_->GetObject()->EndNodeEdit();
        RetireList();
        if (view) view->Invalidate(true);
    }
    // Detached before the base class runs, so a selection change made there no longer calls back
    // into this tool.
    Detach();
    vcSelectTool::Deactivate(view);
}

void vcHandleEditTool::RedrawFeedback(vcCadView* view, bool beforeObjects) {
    vcSelectTool::RedrawFeedback(view, beforeObjects);
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (!doc) return;
    // Catches a list left over after the selection became empty. The object is looked up by id
    // because it may have been deleted along with its selection.
    if (doc->GetSelection()->IsEmpty() && list_) {
        if (vcCadObject* object = EditedObject()) object->EndNodeEdit();
        RetireList();
    }
    // Handles are drawn in the second pass, on top of the objects.
    if (!beforeObjects && list_) list_->Draw(view, moved_);
}

void vcHandleEditTool::OnUndoRedo(bool) {
    // The step may have changed or replaced the object, so its handles are made anew instead of
    // being reused.
    RetireList();
    // The open document's view: a view remembered from an earlier event may be gone.
    if (CorvaneCadDoc* doc = vcOpenDocumentOf(*this)) RebuildHandles(doc->GetCadView());
}

// These two can run in the middle of the tool's own methods, so list_ may be null after a call
// that changes the selection. OnRButtonDown tests it again for this reason.
void vcHandleEditTool::SelectionChanged() { RetireList(); }
void vcHandleEditTool::SelectionCleared() { RetireList(); }

// Objects without nodes may be picked too, because OnLButtonUp offers to convert a text or to
// ungroup a group.
bool vcHandleEditTool::CanSelectObject(vcCadObject*) { return true; }

void vcHandleEditTool::SetHandleCursor(vcCadView*, int handleKind) {
    int cursor = vcHandleEditCursor::kDefault;
    if (handleKind == kOutlineKind) cursor = vcHandleEditCursor::kOverOutline;
    if (handleKind == kHandleKind) cursor = vcHandleEditCursor::kOverHandle;
    if (handleKind == vcHandleKind::kVerticalGuide) cursor = vcSelectCursor::kSizeWE;
    if (handleKind == vcHandleKind::kHorizontalGuide) cursor = vcSelectCursor::kSizeNS;
    vcGetViewShell().SetCursor(cursor);
}

// ---- press -----------------------------------------------------------------------------------

void vcHandleEditTool::OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    retired_.reset();
    auto* v = dynamic_cast<vcDesignView*>(view);
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (!v || !doc) return;
    ClearPress();
    GetDocumentShell().UpdateSelectionInfo();
    if (doc->GetSelection()->IsEmpty()) {
        vcSelectTool::OnLButtonDown(view, flags, client, world);
        return;
    }
    if (!list_) return;
    vcBeginCapture(*v, feedback_);
    pressPixel_ = client;
    pressWorld_ = world;
    const int index = list_->FindHandleNear(world, PickTolerance(view));
    if (index >= 0) {
        vcHandle* h = list_->GetAt(index);
        const bool shift = (flags & vcDesignView::kShift) != 0;
        // Shift on a selected handle takes it out of the selection. No drag can follow, so the
        // capture is ended at once.
        if (shift && h->IsSelected()) {
            h->SetSelected(false, list_.get(), false);
            vcEndCapture(*v, feedback_);
            v->InvalidateBox(list_->GetBox(), kHandleMargin);
            if (currentHandle_ == index) {
                currentHandle_ = -1;
                // The current handle passes to the next selected one, wrapping round: with 5
                // handles and index 3 the order is 4, 0, 1, 2. If none is selected it stays -1.
                for (int step = 1; step < list_->GetCount(); ++step) {
                    const int next = (index + step) % list_->GetCount();
                    if (list_->GetAt(next)->IsSelected()) {
                        currentHandle_ = next;
                        break;
                    }
                }
            }
            return;
        }
        if (shift) {
            h->SetSelected(true, list_.get(), false);
            if (currentHandle_ < 0) currentHandle_ = index;
        } else if (!h->IsSelected()) {
            // A plain press on an unselected handle makes it the only selected one, and
            // selectedByPress_ has CommitDrag deselect it after the drag. A press on a handle that
            // is already selected changes nothing, so a group can be dragged as a whole.
            list_->DeselectAll();
            h->SetSelected(true, list_.get(), true);
            selectedByPress_ = true;
            currentHandle_ = index;
        }
        // The drag is measured from the handle's own position, not from the cursor, so the handle
        // lands exactly on a snapped point even when it was grabbed off centre.
        pressHandlePoint_ = h->GetPosition();
        pressedHandle_ = h;
        // The box from before the drag is kept so that CommitDrag can also repaint the place the
        // handles have left.
        redrawArea_ = list_->GetBox();
        v->InvalidateBox(redrawArea_, kHandleMargin);
        return;
    }
    if (vcGuideLine* guide = doc->FindGuideLineAt(view, world)) {
        if (!guide->IsLocked()) {
            guides_.BeginMove(*guide, world, client, *v);
            return;
        }
        // A locked guide does not move; the press goes on to start a selection box.
        SetHandleCursor(view, vcHandleKind::kNone);
    }
    boxDrag_ = true;
    dragBox_.Begin(client, world);
}

// ---- moves -----------------------------------------------------------------------------------

geVector2 vcHandleEditTool::DragOffset(vcDesignView& view, const gePoint2& world, bool snapCursor) {
    gePoint2 cursor = world;
    gePoint2 reference;
    reference.SetInvalid();
    // When a single control point is dragged, the node it belongs to is the reference for
    // snapping. Otherwise the reference stays invalid, which means there is none.
    if (list_->CountSelected() == 1) {
        auto* contourList = dynamic_cast<vcContourHandleList*>(list_.get());
        auto* control = dynamic_cast<vcContourHandle*>(pressedHandle_);
        if (contourList && control && control->IsControlPoint())
            if (const vcContourHandle* node = contourList->NodeOf(control)) reference = node->GetPosition();
    }
    gePoint2 snapped;
    int cursorId = vcHandleEditCursor::kOverHandle;
    if (vcSnapPoint(view, *this, feedback_, vcIsKeyDown(0x10), world, snapped, cursorId, reference)) {
        cursor = snapped;
    } else {
        cursorId = vcHandleEditCursor::kOverHandle;
    }
    if (snapCursor) vcGetViewShell().SetCursor(cursorId);
    geVector2 offset{cursor.x - pressHandlePoint_.x, cursor.y - pressHandlePoint_.y};
    if (vcIsKeyDown(kAltKey)) {
        // Alt keeps the larger component: (3, -8) becomes (0, -8). With equal sizes x is kept.
        if (std::abs(offset.x) < std::abs(offset.y)) offset.x = 0.0;
        else offset.y = 0.0;
    }
    return offset;
}

void vcHandleEditTool::OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    retired_.reset();
    auto* v = dynamic_cast<vcDesignView*>(view);
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (!v || !doc) return;
    vcShowPositionInStatusBar(world);
    vcSelectionList& sel = *doc->GetSelection();
    if (sel.GetCount() >= 2 || (feedback_.mouseCaptured && !list_ && !guides_.IsActive() && !sel.IsEmpty())) {
        // The box is read before the selection is cleared, as an empty selection could no longer
        // say which area to repaint.
        const geBox2 area = sel.GetBoundingBox();
        doc->ClearSelection();
        v->InvalidateBox(area, kSelectionMargin);
        ClearPress();
        vcEndCapture(*v, feedback_);
        return;
    }
    // Without capture the mouse only hovers, and the cursor shows the first match: a handle, then
    // the outline, then whatever the base tool finds.
    if (!feedback_.mouseCaptured) {
        if (ContinueGuideDrag(*v, flags, client, world)) return;
        int kind = vcHandleKind::kNone;
        if (list_ && list_->FindHandleNear(world, PickTolerance(view)) >= 0) {
            kind = kHandleKind;
        } else {
            vcHitTestRequest request(world, PickTolerance(view), vcHitMode::kSpans);
            if (!sel.IsEmpty() && sel.HitTest(request) && request.hit)
                kind = kOutlineKind;
            else
                kind = vcSelectTool::HitTestHandles(view, world, PickTolerance(view), &doc->GetCadLayerManager(), &sel,
                                                    nullptr);
        }
        SetHandleCursor(view, kind);
        return;
    }
    if (guides_.IsActive()) {
        guides_.Drag(world, client, flags, *v);
        return;
    }
    if (!list_) return;
    if (!pressedHandle_) {
        if (boxDrag_) dragBox_.Update(*v, client, world, false, false, true);
        return;
    }
    vcCadObject* object = list_->GetObject();
    // This pass goes over the shape drawn by the last move, so it must run before the handles get
    // their new positions. Before the first move there is no such shape.
    if (moved_) {
        object->DrawNodeEdit(view, list_.get(), kShapeColour);
        list_->Draw(view, true);
    }
    const geVector2 offset = DragOffset(*v, world, true);
    // The offset is the whole distance since the press, not the step since the last move, so
    // OffsetSelected has to count from the last committed positions.
    list_->OffsetSelected(offset.x, offset.y);
    object->DrawNodeEdit(view, list_.get(), kShapeColour);
    list_->Draw(view, true);
    moved_ = true;
}

// ---- release ---------------------------------------------------------------------------------

void vcHandleEditTool::RecordAndApply(int text) {
    vcCadObject* object = list_->GetObject();
    // The undo state is made while the object still has its old shape; only the handles have moved
    // so far. CommitPositions then makes the new positions the base for the next offset.
    AddUndoState(MakeEditState(text, object));
    object->ApplyHandleEdits(list_.get());
    list_->CommitPositions();
    object->SetEditMarked(false);
}

// The caller has to make sure that the list exists and its object is the one selected, because
// nothing is tested here. The repaint area joins the boxes from before and after the edit, so
// neither the old nor the new shape is left half drawn.
void vcHandleEditTool::CommitDrag(vcDesignView& view) {
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    vcSelectionList& sel = *doc->GetSelection();
    vcCadObject* object = list_->GetObject();
    geBox2 area = redrawArea_;
    area.Merge(object->GetBoundingBox());
    RecordAndApply(vcNodeUndo::kMoveHandles);
    // The boxes cached by the selection and its objects date from before the edit, so they are
    // dropped before the selection info and the repaint area read them.
    sel.DropCachedBox();
    sel.ForEach([](vcCadObject* o) { o->InvalidateBounds(); });
    GetDocumentShell().UpdateSelectionInfo();
    if (selectedByPress_) list_->DeselectAll();
    ClearPress();
    area.Merge(object->GetBoundingBox());
    area.Merge(list_->GetBox());
    view.InvalidateBox(area, kHandleMargin);
    sel.NotifySelectionEdited();
}

// Handles a click that hit no handle. A click on nothing ends the editing, one on another object
// moves the editing there, and one on the edited object builds its handles again.
void vcHandleEditTool::ClickPick(vcDesignView& view, const gePoint2& world) {
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    vcSelectionList& sel = *doc->GetSelection();
    vcHitTestRequest request(world, PickTolerance(&view), vcHitMode::kNodes | vcHitMode::kSpans);
    vcCadObject* object = nullptr;
    if (doc->GetCadLayerManager().HitTestEditableLayers(request) && request.hit) object = request.hit->GetObject();
    if (!object) {
        if (!sel.IsEmpty()) doc->ClearSelection();
        RetireList();
        view.Invalidate(true);
        return;
    }
    if (!sel.IsMember(object)) {
        doc->ClearSelection();
        sel.Add(object, true, false);
    }
    RebuildHandles(&view);
}

void vcHandleEditTool::OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    retired_.reset();
    auto* v = dynamic_cast<vcDesignView*>(view);
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (!v || !doc) return;
    if (guides_.IsActive()) {
        guides_.End(world, client, *v);
        vcEndCapture(*v, feedback_);
        return;
    }
    vcSelectionList& sel = *doc->GetSelection();
    // The press went to the base tool, so its release does too. If that selects one object with
    // editable nodes, editing starts; a text or a group brings up a question first.
    if (sel.IsEmpty()) {
        vcSelectTool::OnLButtonUp(view, flags, client, world);
        if (sel.IsEmpty()) return;
        vcCadObject* object = sel.GetHead();
        if (sel.GetCount() == 1 && object->CanEditNodes()) {
            RebuildHandles(view);
            return;
        }
        if (object->IsKindOf(txtBlock::classInfo)) {
            if (vcAskYesNo(vcHandleEditText::kConvertText)) {
                ClearPress();
                doc->ConvertSelectedTextToCurves(view);
            }
        } else if (dynamic_cast<vcCadObjectGroup*>(object)) {
            if (vcAskYesNo(vcHandleEditText::kUngroup))
                doc->UngroupSelection(view, false, false);
        }
        // Also reached after a conversion or ungrouping, so the results are not selected and
        // another click is needed to edit one of them.
        doc->ClearSelection();
        return;
    }
    // A press that took a handle out of the selection has already ended the capture, so its
    // release stops here.
    if (!feedback_.mouseCaptured) return;
    vcEndCapture(*v, feedback_);
    if (!list_) return;
    if (!pressedHandle_) {
        geBox2 box;
        // The box is read before dragBox_ is ended and reset below.
        const bool hasBox = boxDrag_ && dragBox_.GetBox(box);
        if (boxDrag_ && dragBox_.HasCurrent()) dragBox_.End(*v, true);
        dragBox_ = vcRubberBox();
        // A box no larger than the pick tolerance counts as a click and goes to ClickPick.
        if (hasBox && !box.IsInvalid() && box.MaxLength() > PickTolerance(view)) {
            list_->SelectInBox(box, (flags & vcDesignView::kShift) != 0);
            vcHandle* current = list_->GetAt(currentHandle_);
            // The current handle must be a selected one or -1. The box may have deselected it, and
            // then the first selected handle takes its place.
            if (!current || !current->IsSelected()) {
                currentHandle_ = -1;
                for (int i = 0; i < list_->GetCount(); ++i)
                    if (list_->GetAt(i)->IsSelected()) {
                        currentHandle_ = i;
                        break;
                    }
            }
            ClearPress();
            v->Invalidate(true);
            return;
        }
        ClearPress();
        ClickPick(*v, world);
        return;
    }
    const geVector2 offset = DragOffset(*v, world, false);
    // A drag this short is a click on the handle. Putting the positions back keeps a small tremble
    // of the mouse from changing the object and leaving an undo step.
    if (std::hypot(offset.x, offset.y) <= PickTolerance(view)) {
        list_->RevertPositions();
        ClearPress();
        v->InvalidateBox(list_->GetBox(), kHandleMargin);
        return;
    }
    // The selection may have changed during the drag, and then the edit is not applied to an
    // object that is no longer selected.
    if (!SelectedIsEdited()) {
        ClearPress();
        return;
    }
    list_->OffsetSelected(offset.x, offset.y);
    CommitDrag(*v);
}

// ---- right button ----------------------------------------------------------------------------

void vcHandleEditTool::AfterStructuralEdit(vcCadView* view) {
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (!doc) return;
    // Retired here and not left to RebuildHandles, which returns early on an empty selection and
    // would keep handles that no longer match the nodes.
    RetireList();
    vcSelectionList& sel = *doc->GetSelection();
    sel.DropCachedBox();
    sel.ForEach([](vcCadObject* o) { o->InvalidateBounds(); });
    GetDocumentShell().UpdateSelectionInfo();
    RebuildHandles(view);
}

void vcHandleEditTool::OnRButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    retired_.reset();
    ClearPress();
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (!doc || !view) return;
    vcSelectionList& sel = *doc->GetSelection();
    // The change of tool is posted, not made here, because this tool's own method is still
    // running.
    if (sel.IsEmpty()) {
        ::PostCommand(kSelectToolCommand);
        return;
    }
    if (!list_ || !SelectedIsEdited()) return;
    const int index = list_->FindHandleNear(world, PickTolerance(view));
    bool changed = false;
    if (index >= 0) {
        changed = list_->GetAt(index)->OnRightClick(*this, list_.get(), view, flags, client, world);
        // The action behind the click may have changed the selection, so the list and its object
        // are tested again before use.
        if (changed && list_ && SelectedIsEdited()) {
            vcCadObject* object = list_->GetObject();
            object->InvalidateBounds();
            // An envelope distorter takes over the changed handles here, before
            // AfterStructuralEdit discards them with the list.
            if (dynamic_cast<vcEnvelopeDistorter*>(object)) {
                object->ApplyHandleEdits(list_.get());
                list_->CommitPositions();
            }
        }
    } else {
        vcHitTestRequest request(world, PickTolerance(view), vcHitMode::kSpans);
        if (sel.HitTest(request) && request.hit) {
            // The cast gives null when the hit is of another kind, and OnCurveRightClick is then
            // called with null.
            changed = list_->OnCurveRightClick(*this, dynamic_cast<vcCadContourHitInfo*>(request.hit.get()), view,
                                               flags, client, world);
        } else {
            doc->ClearSelection();
            view->Invalidate(true);
            return;
        }
    }
    if (changed) AfterStructuralEdit(view);
}

// The press has already done the work. This empty override and the next keep the base tool's
// handling out of node editing.
void vcHandleEditTool::OnRButtonUp(vcCadView*, unsigned, const vcPixel&, const gePoint2&) {}

void vcHandleEditTool::OnLButtonDblClk(vcCadView*, unsigned, const vcPixel&, const gePoint2&) {}

// ---- keys ------------------------------------------------------------------------------------

bool vcHandleEditTool::OnKeyWithList(vcDesignView& view, unsigned key, unsigned keyFlags) {
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (IsArrow(key)) {
        if (list_->CountSelected() == 0) return true;  // nothing moves: no step
        const gePoint2 step = vcGetNudgeVector(key, view, (keyFlags & vcNodeFlag::kShift) != 0,
                                               (keyFlags & vcNodeFlag::kCtrl) != 0);
        list_->OffsetSelected(step.x, step.y);
        RecordAndApply(vcNodeUndo::kNudge);
        view.Invalidate(true);
        return true;
    }
    if (key == vcNodeKey::kDelete) {
        // Delete removes the whole selected object; L and D remove the selected nodes.
        doc->DeleteSelection();
        ClearPress();
        return true;
    }
    if (key == 'X' || key == 'Y') {
        vcHandle* current = list_->GetAt(currentHandle_);
        if (current && current->IsSelected()) {
            const bool x = key == 'X';
            // The current handle sets the line and the others move to it. With the current one at
            // x = 10 and another at 4, X moves the second to 10.
            const double value = x ? current->GetPosition().x : current->GetPosition().y;
            // Handles already in line leave no undo step.
            bool differs = false;
            for (int i = 0; i < list_->GetCount(); ++i) {
                const vcHandle* h = list_->GetAt(i);
                if (h->IsSelected() && (x ? h->GetPosition().x : h->GetPosition().y) != value) differs = true;
            }
            if (list_->CountSelected() > 1 && differs) {
                list_->AlignSelected(x, value);
                RecordAndApply(x ? vcNodeUndo::kAlignX : vcNodeUndo::kAlignY);
                view.Invalidate(true);
            }
            ClearPress();
        } else {
            currentHandle_ = -1;
        }
        return false;
    }
    auto* contourObject = dynamic_cast<vcCadContour*>(list_->GetObject());
    const bool several = list_->CountSelected() > 1;
    if ((key == 'L' || key == 'D') && several && contourObject && contourObject->CanDeleteSelectedNodes()) {
        // The step is made before the nodes change, and Finish is then told whether they did.
        vcNodeEditStep step(*this, list_->GetObject(), vcNodeUndo::kDeleteNodes);
        step.Finish(list_->DeleteSelectedNodes());
        AfterStructuralEdit(&view);
        return true;
    }
    if (key == 'S' && several) {
        vcNodeEditStep step(*this, list_->GetObject(), vcNodeUndo::kSmooth);
        if (!step.Finish(list_->SmoothSelectedNodes())) return false;
        AfterStructuralEdit(&view);
        return true;
    }
    return false;
}

void vcHandleEditTool::OnKeyDown(vcCadView* view, unsigned key, unsigned repeat, unsigned keyFlags,
                                 const vcPixel& cursor, const gePoint2& world) {
    retired_.reset();
    auto* v = dynamic_cast<vcDesignView*>(view);
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (!v || !doc) return;
    vcSelectionList& sel = *doc->GetSelection();
    if (sel.IsEmpty()) {
        if (key == vcNodeKey::kEscape)
            ::PostCommand(kSelectToolCommand);
        else
            vcSelectTool::OnKeyDown(view, key, repeat, keyFlags, cursor, world);
        return;
    }
    if (key == vcNodeKey::kEscape && list_) {
        // Looked up before the selection is cleared, because clearing it can retire the list that
        // EditedObject needs.
        vcCadObject* object = EditedObject();
        doc->ClearSelection();
        ClearPress();
        if (object) object->EndNodeEdit();
        RetireList();
        v->Invalidate(true);
        return;
    }
    // Keys for the whole list are not handled in the middle of a drag, where the handles have
    // moved but are not yet committed.
    if (!feedback_.mouseCaptured && list_ && list_->GetCount() > 0) {
        if (!SelectedIsEdited()) {
            ClearPress();
            return;
        }
        if (OnKeyWithList(*v, key, keyFlags)) return;
    }
    ClearPress();
    // The remaining keys act on what lies under the cursor, so it must be inside the window: for a
    // width of 800, x runs from 0 to 799.
    if (!list_ || world.IsInvalid() || cursor.x < 0 || cursor.y < 0 || cursor.x >= v->GetClientWidth() ||
        cursor.y >= v->GetClientHeight())
        return;
    bool changed = false;
    const int index = list_->FindHandleNear(world, PickTolerance(view));
    if (index >= 0) {
        changed = list_->GetAt(index)->OnKey(*this, list_.get(), view, key, keyFlags);
    } else {
        vcHitTestRequest request(world, PickTolerance(view), vcHitMode::kSpans);
        if (sel.HitTest(request) && request.hit)
            changed = list_->OnCurveKey(*this, dynamic_cast<vcCadContourHitInfo*>(request.hit.get()), view, key,
                                        keyFlags);
    }
    if (changed) AfterStructuralEdit(view);
}

// ---- what the handles ask ----------------------------------------------------------------------

bool vcHandleEditTool::AddUndoState(std::unique_ptr<umUndoRedoState> state) {
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    // The state is handed over. Without an open document it is destroyed and the answer is false.
    return doc && doc->AddUndoState(std::move(state));
}

std::unique_ptr<umUndoRedoState> vcHandleEditTool::MakeEditState(int text, const vcCadObject* object) {
    // An envelope distorter of this class needs its own kind of undo state; other objects get the
    // host's general one.
    if (const auto* distorter = dynamic_cast<const vcComponentEnvelopeDistorter*>(object))
        return std::make_unique<umModelEnvelopeEditState>(text, distorter);
    return vcNodeEditHost::MakeEditState(text, object);
}

vcCadLayerManager* vcHandleEditTool::GetLayers() {
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    return doc ? &doc->GetCadLayerManager() : nullptr;
}

int vcHandleEditTool::TrackMenu(int menu, const std::vector<vcMenuItemLook>& looks, const vcPixel& at) {
    vcMenuModel model;
    for (const MenuEntry& e : MenuEntries(menu)) {
        if (!e.command) {
            model.items.emplace_back();
            continue;
        }
        vcMenuItem item(e.command, e.text);
        // A command that is not in looks keeps the item's default state; if it is listed twice,
        // the last entry wins.
        for (const vcMenuItemLook& look : looks)
            if (look.command == e.command) {
                item.enabled = !look.greyed;
                item.checked = look.checked;
            }
        model.items.push_back(item);
    }
    return vcGetViewShell().TrackPopupMenu(model, at);
}

bool vcHandleEditTool::EditNodePosition(gePoint2& position) {
    if (!NodeDialog()) return false;
    double x = position.x, y = position.y;
    // The dialog works on copies, so position is unchanged when it is cancelled.
    if (!NodeDialog()(x, y)) return false;
    position = {x, y};
    return true;
}

// The leading :: picks the free function; without it the method would call itself without end. The
// same holds in SelectionIsSingleOpenContour.
void vcHandleEditTool::PostCommand(int command) { ::PostCommand(command); }

bool vcHandleEditTool::SelectionIsSingleOpenContour() {
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    return doc && ::SelectionIsSingleOpenContour(doc->GetSelection());
}

void vcHandleEditTool::CloseSelectedContour(int joinKind) {
    if (CorvaneCadDoc* doc = vcOpenDocumentOf(*this)) doc->CloseSelectedVector(joinKind);
}

// ---- registration ------------------------------------------------------------------------------

void vcRegisterHandleTools() {
    // No tool is made here: each lambda makes one when it is called with a name and a document.
    RegisterCadTool("vcHandleEditTool", [](const std::string& name, CorvaneCadDoc* doc) {
        return std::make_unique<vcHandleEditTool>(name, doc);
    });
    RegisterCadTool("vcToolpathTabTool", [](const std::string& name, CorvaneCadDoc* doc) {
        return std::make_unique<vcToolpathTabTool>(name, doc);
    });
    RegisterCadTool("vcNestTool", [](const std::string& name, CorvaneCadDoc* doc) {
        return std::make_unique<vcNestTool>(name, doc);
    });
    RegisterCadTool("vcBitmapSelectTool", [](const std::string& name, CorvaneCadDoc* doc) {
        return std::make_unique<vcBitmapSelectTool>(name, doc);
    });
    vcRegisterEditingTools();
}
