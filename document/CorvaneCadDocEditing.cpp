// The document's editing of the selected vectors (group, ungroup, centre and
// align, join and close, text and distorted objects to curves, split text, the
// boolean combinations) and the clipboard of design objects.
//
// Every operation is one undo step: a batch around its states, closed on every
// way out once it was opened (BatchScope), so a failure never leaves later
// states folding into an open batch.
#include <algorithm>
#include <new>
#include <span>
#include <vector>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "arArchive.h"
#include "dcClipboard.h"
#include "dcDocumentShell.h"
#include "dcVectorEditing.h"
#include "gpcHeap.h"
#include "luaClipboardScript.h"
#include "tpClipPolygon.h"
#include "txtBlock.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "vcCadBitmap.h"
#include "vcCadContour.h"
#include "vcCadModelPreview.h"
#include "vcCadObjectGroup.h"
#include "vcCadToolpathOutline.h"
#include "vcCadToolpathPreview.h"
#include "vcEnvelopeDistorter.h"
#include "vcSelectionQueries.h"
#include "vdArcFittedCopy.h"
#include "vdContourGroup.h"
#include "vdSourceSpanIndex.h"

namespace {

// Messages.
constexpr unsigned kTooFewToCombine = 109, kCombinedNothing = 110, kClipboardRefused = 321;
constexpr unsigned kClipboardBusy = 323, kConvertTextFirst = 383, kBitmapsLeftOut = 426;
constexpr unsigned kPreviewsLeftOut = 540, kToolpathPreviewsLeftOut = 568, kVectorsIgnored = 859;
constexpr unsigned kNoticeStyle = 128, kYesNoStyle = 132;
// The name the model manager gives a group of components.
constexpr unsigned kComponentGroupName = 786;
// Undo kinds (string ids of their descriptions).
constexpr int kUndoGroup = 306, kUndoUngroup = 307, kUndoUngroupAll = 308, kUndoWeld = 310;
constexpr int kUndoSubtract = 311, kUndoIntersect = 312, kUndoExclusiveOr = 313, kUndoAlign = 319;
constexpr int kUndoPaste = 322, kUndoCut = 324, kUndoToCurves = 361, kUndoJoin = 371, kUndoClose = 372;
constexpr int kUndoSplitText = 484;
// Pixels around what an operation repaints.
constexpr int kRepaintMargin = 10;

// The clipboard block's version and the single retry of a busy clipboard.
constexpr std::int32_t kClipboardVersion = 2;
constexpr int kClipboardRetryMs = 500;
// Exactly 1/25.4 and 25.4: inch and millimetre data meet the other units.
constexpr double kMillimetresToInches = 0.03937007874015748, kInchesToMillimetres = 25.4;
// The transform kind a pasted object must accept to be scaled.
constexpr int kScaleTransformKind = 8;

// Text to curves keeps the outlines to a micrometre (or its inch equivalent);
// the polygon operations work ten times coarser, and the arcs of a distorted
// object are fitted fifty times coarser still.
double CurveTolerance() { return IsAppInMM() ? 0.001 : 0.00004; }
// The factor is used in two directions: CombineTolerance() multiplies by it and
// ReplaceSelectionWithPolygon divides by it to get back to the fine tolerance, so both places
// depend on this one value.
constexpr double kCombineToleranceFactor = 10.0;
// Multiplies CurveTolerance() itself, not the combination tolerance: 50 times 0.001 gives a fit of
// 0.05 in millimetres, and 50 times 0.00004 gives 0.002 in inches.
constexpr double kDistorterFitFactor = 50.0;
// The arc fit of distorted outlines: kind 1 (lines and arcs), fitted one contour
// at a time, pieces broken at corners of more than 40 degrees.
constexpr int kArcFitKind = 1;
constexpr double kArcFitCornerAngle = 40.0;

// The clipping pool of the combinations.
constexpr std::size_t kPoolInitialBytes = 1000000;
constexpr int kPoolBlockBytes = 40, kPoolBlocksPerChunk = 1000;

// A batch of undo states that is closed on every way out, through the view
// (no modified flag) or through the document.
class BatchScope {
public:
    // The opening marker is added during construction, so a scope has to be created after the
    // checks that may return without a change and before the first state that belongs to the step.
    BatchScope(CorvaneCadDoc& document, vcCadView* view, int kind) : document_(document), view_(view), kind_(kind) {
        Add(true);
    }
    // The closing marker is added here, which makes the braces around a scope decide what belongs
    // to the step. Code after the closing brace runs with the batch already finished.
    ~BatchScope() { Add(false); }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

private:
    void Add(bool begin) {
        auto marker = std::make_unique<umBatchUndoRedoState>(kind_, begin);
        // The view is fixed at construction, so the opening and closing markers take the same
        // route. A null view means the document's route.
        if (view_) {
            view_->AddUndoState(std::move(marker));
        } else {
            document_.AddUndoState(std::move(marker));
        }
    }
    // Neither the document nor the view is owned, so both must outlive the scope.
    CorvaneCadDoc& document_;
    vcCadView* view_;
    int kind_;
};

// Takes a snapshot of the pointers, so a caller can remove, move or delete objects while it loops
// without disturbing the list it started from. Ownership does not change.
std::vector<vcCadObject*> Members(const vcCadObjectList& list) {
    std::vector<vcCadObject*> out;
    list.ForEach([&out](vcCadObject* o) { out.push_back(o); });
    return out;
}

// Also a snapshot: the test has run on the whole selection before the caller changes anything, so
// a loop over the result may take objects out of the selection. Returns an empty vector when
// nothing matches.
template <class Pred>
std::vector<vcCadObject*> SelectedWhere(const vcCadObjectList& selection, Pred pred) {
    std::vector<vcCadObject*> out;
    selection.ForEach([&](vcCadObject* o) {
        if (pred(o)) out.push_back(o);
    });
    return out;
}

bool IsTextBlock(const vcCadObject* o) { return o->IsKindOf(txtBlock::classInfo); }
bool IsDistorter(const vcCadObject* o) { return o->IsKindOf(vcEnvelopeDistorter::classInfo); }

// Accepts null, and notifies only on a real change from hidden to visible.
void ShowLayer(vcCadLayer* layer) {
    if (layer && !layer->IsVisible()) {
        layer->SetVisible(true);
        layer->NotifyChanged();
    }
}

// Adds to whatever is still selected; a caller that wants only the new objects must clear the
// selection first. The additions pass true as the last argument and are completed by a single
// GroupSelectionFinished(), whereas places that add one object pass false and make no such call.
template <class Range>
void SelectAll(vcSelectionList& selection, const Range& objects) {
    for (vcCadObject* o : objects) selection.Add(o, true, true);
    selection.GroupSelectionFinished();
}

void InvalidateSelection(vcCadView* view, vcSelectionList& selection) {
    if (view) view->InvalidateBox(selection.GetBoundingBox(), kRepaintMargin);
}

// The layer an object lies on and its index there; null layer when none.
struct Place {
    vcCadLayer* layer = nullptr;
    int index = -1;
};
// Searches layer by layer and compares addresses only, so the cost grows with the number of
// objects in the drawing. The index counts from the head: the third object on a layer gives 2.
Place FindPlace(vcCadLayerManager& layers, const vcCadObject* object) {
    for (int i = 0; i < layers.GetCount(); ++i) {
        vcCadLayer* layer = layers.GetLayerAt(i);
        int index = 0;
        // GetNext moves p on before the comparison, while index still belongs to the object just
        // returned; it is raised only at the end of the pass.
        for (auto p = layer->GetObjects().GetHeadPosition(); p; ++index) {
            if (vcCadObjectList::GetNext(p) == object) return {layer, index};
        }
    }
    return {};
}

}  // namespace

// ---- group and ungroup ---------------------------------------------------------------------

bool CorvaneCadDoc::GroupSelection(vcCadView* view) {
    if (!view) return false;
    const int n = selection_.GetCount();
    if (CorvaneModelManager* manager = modelManager_.get()) {
        // A face counts here only if it carries a node id and the manager's root finds that id as
        // a child; other previews are handled as ordinary selected objects further down.
        const auto isTopLevelFace = [manager](vcCadObject* o) {
            vcComponentPreview* face = AsComponentPreview(o);
            return face && !IsNilUuid(face->GetNodeId()) && manager->GetRoot().FindChild(face->GetNodeId(), false);
        };
        const std::vector<vcCadObject*> faces = SelectedWhere(selection_, isTopLevelFace);
        const int c = static_cast<int>(faces.size());
        if (c == 1 && n == 1) return false;
        // Faces win when there are at least two and they are no fewer than the rest. With 5
        // objects and 3 faces, 3 >= 2 holds and the manager groups them; with 5 objects and 2
        // faces, 2 >= 3 fails and the vectors are grouped below, without the faces.
        if (c >= 2 && c >= n - c && manager->CanGroupSelectedComponents()) {
            if (n - c > 0 && n - c < c) ShowMessageBoxId(kVectorsIgnored);
            // The manager groups faces only: the vectors stay where they are.
            for (vcCadObject* o : SelectedWhere(selection_, [&](vcCadObject* x) { return !isTopLevelFace(x); })) {
                selection_.Remove(o, true);
            }
            selection_.GroupSelectionFinished();
            return manager->GroupSelection(kComponentGroupName) != nullptr;
        }
    }
    // Adding the two counts makes both removals run and gives one message for both classes. A
    // logical or would skip the second removal whenever the first had found something.
    if (selection_.RemoveObjectsOfClass(vcCadModelPreview::classInfo) +
            selection_.RemoveObjectsOfClass(vcComponentEnvelopeDistorter::classInfo) > 0) {
        ShowMessageBoxId(kPreviewsLeftOut);
    }
    if (selection_.RemoveObjectsOfClass(vcCadBitmap::classInfo) > 0) ShowMessageBoxId(kBitmapsLeftOut);
    if (selection_.RemoveObjectsOfClass(vcCadToolpathPreview::classInfo) > 0) ShowMessageBoxId(kToolpathPreviewsLeftOut);
    // Counted again because the removals above may have shrunk the selection: one vector selected
    // with two bitmaps arrives here as one object and is not grouped.
    if (selection_.GetCount() < 2) return false;
    vcCadLayer* active = layers_.GetActiveLayer();
    if (!active) return false;

    // Owned here until every member is in, so the early return on failure destroys the group. It
    // must be empty of members by then, which the rollback below sees to.
    auto group = std::make_unique<vcCadObjectGroup>();
    // Built now, while the members still lie on their layers; recorded only once
    // every member moved, so a failed grouping leaves no state behind.
    auto state = std::make_unique<umVectorGroupState>(kUndoGroup, group->GetId(), &selection_);
    struct Moved {
        Place from;
        vcCadObject* object;
    };
    std::vector<Moved> moved;
    for (vcCadObject* object : Members(selection_)) {
        // The place has to be found before the object is taken off, as the layer no longer knows
        // its index afterwards.
        const Place from = FindPlace(layers_, object);
        if (!from.layer) continue;
        // Between leaving its layer and entering the group the object belongs to nobody else, so
        // the unique_ptr holds it.
        std::unique_ptr<vcCadObject> owned(from.layer->RemoveObject(object));
        if (!owned) continue;
        vcCadObject* raw = owned.get();
        // AddObject is tried only if GroupMayTake agrees. After a refusal the rollback takes the
        // object back out of owned, so it relies on a refused AddObject leaving it there.
        const bool added = GroupMayTake(raw) && group->AddObject(owned);
        if (!added) {
            // Every member goes back where it was, the last moved first, so each
            // index means what it meant when the object was taken off.
            from.layer->InsertObjectsAt({{from.index, owned.release()}});
            while (std::unique_ptr<vcCadObject> back = group->TakeFirst()) back.release();
            // Take A and B off a layer holding A, B, C: both are recorded with index 0, as B has
            // moved up by then. Putting B back at 0 and then A at 0 gives A, B, C; the other order
            // would give B, A, C. The group has already let go of its members without deleting
            // them, so the layers become their owners again.
            for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
                it->from.layer->InsertObjectsAt({{it->from.index, it->object}});
            }
            selection_.Clear();
            Refresh2DView(true);
            return false;
        }
        // Only the raw pointer is kept, since the group owns the object from here on.
        moved.push_back({from, raw});
    }
    view->AddUndoState(std::move(state));
    selection_.Clear();
    vcCadObjectGroup* raw = group.release();
    active->AddObject(raw, true);
    selection_.Add(raw, true, false);
    view->InvalidateBox(raw->GetBoundingBox(), kRepaintMargin);
    return true;
}

bool CorvaneCadDoc::UngroupSelection(vcCadView* view, bool recursive, bool toOwnLayers) {
    if (!view) return false;
    vcCadLayer* active = layers_.GetActiveLayer();
    if (!active || selection_.IsEmpty()) return false;
    // Component previews are grouped by the model manager, so they are also ungrouped there. If it
    // declines, only the vector groups in the selection are handled below.
    if (modelManager_ && ListHasComponentPreview(&selection_) && modelManager_->CanUngroupSelectedComponents()) {
        return modelManager_->UngroupSelection();
    }
    const std::vector<vcCadObject*> groups =
        SelectedWhere(selection_, [](vcCadObject* o) { return o->IsKindOf(vcCadObjectGroup::classInfo); });
    if (groups.empty()) return false;
    // Built with false, so the list merely refers to the released members; they belong to their
    // layers and must survive this list.
    vcCadObjectList collected(false);
    {
        BatchScope batch(*this, view, recursive ? kUndoUngroupAll : kUndoUngroup);
        for (vcCadObject* object : groups) {
            auto* group = static_cast<vcCadObjectGroup*>(object);
            // Taken out of the selection first, because the group is deleted below and the
            // selection must not keep a pointer to it.
            selection_.Remove(group, false);
            // Recorded while the group still has its members; UngroupToLayer empties it.
            view->AddUndoState(std::make_unique<umVectorUnGroupState>(kUndoUngroup, group, recursive));
            // With toOwnLayers the active layer is passed on as the target, otherwise the layer
            // the group lies on. If that layer's id finds nothing, the active layer is used
            // instead.
            vcCadLayer* layer = toOwnLayers ? active : layers_.GetLayerWithId(group->GetLayerId());
            if (!layer) layer = active;
            // The order matters: the group leaves its layer only after its members were released,
            // and it is deleted only once the manager has given it up. If either step fails it
            // stays alive.
            if (group->UngroupToLayer(layer, recursive, toOwnLayers, &collected) && layers_.RemoveObject(group)) {
                delete group;
            }
        }
    }
    SelectAll(selection_, Members(collected));
    InvalidateSelection(view, selection_);
    return true;
}

// ---- centre and align ----------------------------------------------------------------------

void CorvaneCadDoc::CentreSelectionOnMaterial(bool inX, bool inY) {
    const geBox2 box = selection_.GetBoundingBox();
    if (box.IsInvalid()) return;
    const geBox2 material = GetMaterialBox2D();
    if (material.IsInvalid()) return;  // no material: nothing to centre on
    // The move is the material's centre minus the selection's centre. With centres at (50, 30) and
    // (20, 10) that is (30, 20); with inY false it becomes (30, 0), so an axis not asked for keeps
    // its position.
    gePoint2 d = material.Centre();
    d.x -= box.Centre().x;
    d.y -= box.Centre().y;
    if (!inX) d.x = 0.0;
    if (!inY) d.y = 0.0;
    const geMatrix3 move = TranslationMatrix2D({d.x, d.y});
    // The state receives the same matrix that is applied below and is recorded before the objects
    // move.
    AddUndoState(std::make_unique<umVectorTransformState>(kUndoAlign, &selection_, move));
    // The guard lives to the end of the function, so the updates stay suspended through the
    // transform and the refresh.
    CompositeUpdateGuard guard = SuspendCompositeModelUpdates(modelManager_.get(), true, true);
    selection_.Transform(move);
    if (IsHandleEditToolActive()) ActivateSelectTool(0, false);
    Refresh2DView(true);
}

void CorvaneCadDoc::AlignSelection(int kind) {
    if (GetAppWorkingCount() > 0) return;
    // Kinds 0 to 2 centre on the material: 0 in both directions, 1 in X only, 2 in Y only. They
    // need just one selected object, while the kinds that follow need a reference and something to
    // move.
    if (kind >= 0 && kind <= 2) {
        CentreSelectionOnMaterial(kind != 2, kind != 1);
        return;
    }
    if (!IsAlignKind(kind)) return;
    if (selection_.GetCount() < 2) return;
    // The object at the tail, the last one selected, stays where it is and the others are aligned
    // to it.
    vcCadObject* reference = selection_.GetTail();
    const geBox2 r = reference->GetBoundingBox();
    geBox2 others;
    selection_.ForEach([&](vcCadObject* o) {
        if (o != reference) others.Merge(o->GetBoundingBox());
    });
    // Checked before the reference is taken out of the selection, so returning here leaves
    // everything as it was.
    if (r.IsInvalid() || others.IsInvalid()) return;

    // Out of the selection while the others move, so the loop does not touch it. Adding it again
    // afterwards completes the selection.
    selection_.Remove(reference, false);
    CompositeUpdateGuard guard = SuspendCompositeModelUpdates(modelManager_.get(), true, true);
    // Read once, so letting go of the key during the loop cannot mix the two ways. With Shift each
    // object is measured by the box around all of them, which gives one common offset and keeps
    // their distances; without it each object gets an offset from its own box.
    const bool together = IsShiftHeld();
    {
        BatchScope batch(*this, nullptr, kUndoAlign);
        for (vcCadObject* object : Members(selection_)) {
            const geBox2 s = together ? others : object->GetBoundingBox();
            if (s.IsInvalid()) continue;
            gePoint2 offset;
            AlignOffset(kind, r, s, offset);
            const geMatrix3 move = TranslationMatrix2D({offset.x, offset.y});
            // One transform state per object, because the offsets may differ; the batch makes them
            // a single step.
            AddUndoState(std::make_unique<umVectorTransformState>(kUndoAlign, object, move));
            object->Transform(move);
        }
    }
    selection_.NotifySelectionEdited();
    selection_.Add(reference, true, false);
    Refresh2DView(true);
}

// ---- join and close ------------------------------------------------------------------------

namespace {

// Replaces the selection by the object made from it, as one batch of the kind.
bool ReplaceSelectionWith(CorvaneCadDoc& doc, std::unique_ptr<vcCadContour> made, const utUuid& layerId,
                          int kind) {
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    // Resolved before RemoveSelectedObjects(), because the id comes from a contour that is itself
    // selected and is removed there.
    vcCadLayer* layer = layers.GetLayerWithId(layerId);
    if (!layer) layer = layers.GetActiveLayer();
    if (!layer) return false;  // the new object goes with `made`
    vcSelectionList& selection = *doc.GetSelection();
    geBox2 box;
    vcCadObject* raw = made.get();
    {
        BatchScope batch(doc, nullptr, kind);
        // Taken before the removal and later merged with the new object's box, so the repaint
        // covers both what vanished and what appeared.
        box = selection.GetBoundingBox();
        doc.RemoveSelectedObjects();
        layer->AddObject(made.release(), true);
        // Recorded once the object lies on its layer and after the removal, so that undoing the
        // batch backwards takes the new object away before the old ones return.
        doc.AddUndoState(std::make_unique<umVectorCreateState>(kind, raw));
    }
    selection.Add(raw, true, false);
    box.Merge(raw->GetBoundingBox());
    if (vcCadView* view = doc.GetCadView()) view->InvalidateBox(box, kRepaintMargin);
    return true;
}

}  // namespace

bool CorvaneCadDoc::JoinSelectedVectors(int mode) {
    if (!GetCadView()) return false;
    // A single selected object cannot be joined to another, so the request becomes closing that
    // contour on itself, with the same mode.
    if (selection_.GetCount() == 1) return CloseSelectedVector(mode);
    // This check is what makes the two casts below valid, and it runs before either contour is
    // read.
    if (!SelectionIsTwoOpenContours(&selection_)) return false;
    const auto* first = static_cast<const vcCadContour*>(selection_.GetHead());
    const auto* second = static_cast<const vcCadContour*>(selection_.GetTail());
    const vdContour* a = first->GetContour();
    const vdContour* b = second->GetContour();
    const dcJoinEnds ends = ChooseJoinEnds(a->StartPoint2D(), a->EndPoint2D(), b->StartPoint2D(), b->EndPoint2D());
    // JoinWith builds a new contour and leaves both originals alone. When it returns null, the
    // selection and the undo list have not been touched.
    std::unique_ptr<vcCadContour> joined = first->JoinWith(second, ends.atFirstStart, ends.atSecondStart, mode);
    if (!joined) return false;
    return ReplaceSelectionWith(*this, std::move(joined), first->GetLayerId(), kUndoJoin);
}

bool CorvaneCadDoc::CloseSelectedVector(int mode) {
    if (!GetCadView() || !SelectionIsSingleOpenContour(&selection_)) return false;
    const auto* contour = static_cast<const vcCadContour*>(selection_.GetHead());
    std::unique_ptr<vcCadContour> closed = contour->CloseWithSpan(mode);
    if (!closed) return false;
    return ReplaceSelectionWith(*this, std::move(closed), contour->GetLayerId(), kUndoClose);
}

// ---- text and distorted objects to curves ------------------------------------------------------

namespace {

// Records the object's deletion, adds its contours to the group, and deletes it.
void TakeOutlinesAndDelete(CorvaneCadDoc& doc, vcCadObject* object, vdContourGroup* group, double tolerance,
                           int kind) {
    // The steps depend on their order: unselect, record the deletion while the object is intact,
    // copy its outlines, and only then delete it. Copying any later would read a destroyed object.
    doc.GetSelection()->Remove(object, false);
    doc.AddUndoState(std::make_unique<umVectorDeleteState>(kind, object));
    bool exact = true;
    object->AddContourCopy(group, tolerance, &exact);
    // Deleted only when the manager has given the object up; otherwise a layer still holds it.
    if (doc.GetCadLayerManager().RemoveObject(object)) delete object;
}

}  // namespace

bool CorvaneCadDoc::ConvertSelectedTextToCurves(vcCadView* view) {
    if (!view || selection_.IsEmpty()) return false;
    // Other selected objects are not converted and stay selected; the new curves are added to them
    // at the end.
    const std::vector<vcCadObject*> texts = SelectedWhere(selection_, IsTextBlock);
    if (texts.empty()) return false;
    auto group = std::make_unique<vdContourGroup>(true);
    vcCadObjectList collected(false);
    {
        BatchScope batch(*this, view, kUndoToCurves);
        const double tolerance = CurveTolerance();
        // The outlines of all the texts are gathered in one group, so AddContoursAsObjects is
        // called once, inside the same batch as the deletions.
        for (vcCadObject* text : texts) TakeOutlinesAndDelete(*this, text, group.get(), tolerance, kUndoToCurves);
        AddContoursAsObjects(std::move(group), false, true, kUndoToCurves, false, &collected, -1);
    }
    SelectAll(selection_, Members(collected));
    InvalidateSelection(view, selection_);
    return true;
}

bool CorvaneCadDoc::ConvertToCurves() {
    const std::vector<vcCadObject*> texts = SelectedWhere(selection_, IsTextBlock);
    const std::vector<vcCadObject*> distorters = SelectedWhere(selection_, IsDistorter);
    if (texts.empty() && distorters.empty()) return false;
    auto group = std::make_unique<vdContourGroup>(true);
    vcCadObjectList collected(false);
    {
        BatchScope batch(*this, nullptr, kUndoToCurves);
        const double tolerance = CurveTolerance();
        for (vcCadObject* text : texts) TakeOutlinesAndDelete(*this, text, group.get(), tolerance, kUndoToCurves);
        const double fit = kDistorterFitFactor * tolerance;
        // Each distorted object gets a group of its own, so the arc fit sees only its outlines.
        // Text outlines went straight into the common group and are not fitted.
        for (vcCadObject* distorter : distorters) {
            auto copy = std::make_unique<vdContourGroup>(true);
            TakeOutlinesAndDelete(*this, distorter, copy.get(), tolerance, kUndoToCurves);
            if (copy->Count() > 0) {
                std::unique_ptr<vdContourGroup> fitted = CreateArcFittedCopy(
                    *copy, kArcFitKind, fit, fit, false, false, false, true, kArcFitCornerAngle, 0.0);
                // The fitted copy replaces the plain one only if it holds contours. The original
                // has already been deleted, so after a failed fit the unfitted outlines are all
                // that is left of it.
                if (fitted && fitted->Count() > 0) copy = std::move(fitted);
            }
            group->AppendGroup(std::move(copy));
        }
        AddContoursAsObjects(std::move(group), false, true, kUndoToCurves, false, &collected, -1);
    }
    if (!collected.IsEmpty()) SelectAll(selection_, Members(collected));
    Refresh2DView(true);
    return true;
}

bool CorvaneCadDoc::SplitSelectedTextIntoLines(vcCadView* view) {
    if (!view || selection_.IsEmpty()) return false;
    const std::vector<vcCadObject*> texts = SelectedWhere(selection_, IsTextBlock);
    if (texts.empty()) return false;
    // Checked before the batch opens: returning from inside it would leave it
    // open and fold every later state into it.
    vcCadLayer* active = layers_.GetActiveLayer();
    if (!active) return false;
    vcCadObjectList collected(false);
    {
        BatchScope batch(*this, view, kUndoSplitText);
        for (vcCadObject* object : texts) {
            auto* text = static_cast<txtBlock*>(object);
            // A text of one line has nothing to split; it is neither recorded nor replaced and
            // stays selected.
            if (text->GetLineCount() <= 1) continue;
            selection_.Remove(text, false);
            view->AddUndoState(std::make_unique<umVectorDeleteState>(kUndoSplitText, text));
            if (std::unique_ptr<vcCadObjectList> lines = text->SplitIntoLines()) {
                while (std::unique_ptr<vcCadObject> line = lines->TakeHead()) {
                    vcCadObject* raw = line.get();
                    // The pointer is released only after the layer has accepted the line; a
                    // refused line is destroyed by its unique_ptr and is not recorded as created.
                    if (active->AddObject(raw, true)) {
                        line.release();
                        collected.AddTail(raw);
                    }
                }
            }
            if (layers_.RemoveObject(text)) delete text;
        }
        // One creation state covers the new lines of all the texts, and none is recorded when no
        // line was added.
        if (!collected.IsEmpty()) undo_.AddUndoState(std::make_unique<umVectorCreateState>(kUndoSplitText, &collected));
    }
    Refresh2DView(true);
    return true;
}

// ---- combinations ----------------------------------------------------------------------------

namespace {

// Gives 0.01 in millimetres and 0.0004 in inches.
double CombineTolerance() { return kCombineToleranceFactor * CurveTolerance(); }

// The new objects of a combination replace the selection (steps shared by weld
// and the other kinds); the clip object survives when keep is given.
bool ReplaceSelectionWithPolygon(CorvaneCadDoc& doc, const tpClipPolygon& result, int kind, double x,
                                 vcCadObject* keep) {
    // Not tested for null here: both callers return early when there is no active layer, and a new
    // caller has to do the same.
    vcCadLayer* layer = doc.GetCadLayerManager().GetActiveLayer();
    vcSelectionList& selection = *doc.GetSelection();
    geBox2 box = selection.GetBoundingBox();
    // The old outlines are collected before the objects are removed, so that the conversion of the
    // result can consult them through the index. Without them the index stays null and the
    // conversion is given a null pointer.
    std::unique_ptr<vdContourGroup> originals = doc.GetVisibleContourGroup(nullptr, false);
    std::unique_ptr<vdSourceSpanIndex> index;
    if (originals) index = std::make_unique<vdSourceSpanIndex>(std::move(originals));
    // RemoveSelectedObjects() deletes what is selected, so unselecting the object is what spares
    // it. It is not selected again afterwards.
    if (keep) selection.Remove(keep, false);
    vcCadObjectList made(true);
    std::vector<vcCadObject*> added;
    {
        BatchScope batch(doc, nullptr, kind);
        doc.RemoveSelectedObjects();
        // With x at 0.01 the first tolerance is 0.001, the fine one of the curves, and the last is
        // the 0.01 the polygon was made with.
        ConvertPolygonToObjects(&result, &made, x / kCombineToleranceFactor, index.get(), x);
        while (std::unique_ptr<vcCadObject> object = made.TakeHead()) {
            // The object is lent to AddObject and released only on success, so one the layer
            // refuses is destroyed and appears in neither the undo state nor the selection.
            if (layer->AddObject(object.get(), true)) added.push_back(object.release());
        }
        if (!added.empty()) {
            vcCadObjectList recorded(false);
            for (vcCadObject* o : added) recorded.AddTail(o);
            doc.AddUndoState(std::make_unique<umVectorCreateState>(kind, &recorded));
        }
        SelectAll(selection, added);
        box.Merge(selection.GetBoundingBox());
        if (vcCadView* view = doc.GetCadView()) view->InvalidateBox(box, kRepaintMargin);
    }
    // The status bar reads the new objects, not the ones they replaced.
    GetDocumentShell().UpdateSelectionInfo();
    return true;
}

gpcPolygonPtr ObjectPolygon(double x, vcCadObject* object) {
    vcCadObjectList one(false);
    one.AddTail(object);
    return ConvertObjectsToPolygon(x, &one);
}

}  // namespace

bool CorvaneCadDoc::CombineSelection(int kind) {
    vcCadView* view = GetCadView();
    if (!view || !layers_.GetActiveLayer()) return false;
    if (selection_.GetCount() < 2) {
        ShowMessageBoxId(kTooFewToCombine);
        return false;
    }
    // Even after a yes the combination does not go ahead: the text becomes curves, the selection
    // is cleared, and the user has to select again.
    if (!SelectedWhere(selection_, IsTextBlock).empty()) {
        if (ShowMessageBoxId(kConvertTextFirst, kYesNoStyle) == utIDYES) {
            ConvertSelectedTextToCurves(view);
            selection_.Clear();
            Refresh2DView(true);
        }
        return false;
    }
    // Declared before the polygons below, so it is destroyed after them.
    gpcHeap heap(kPoolInitialBytes, 0, kPoolBlockBytes, kPoolBlocksPerChunk);
    const double x = CombineTolerance();
    if (kind == 0) return WeldSelection(view, x);

    int operation = 0, undoKind = 0;
    switch (kind) {
        case 1: operation = tpClipDifference, undoKind = kUndoSubtract; break;
        case 2: operation = tpClipIntersection, undoKind = kUndoIntersect; break;
        case 3: operation = tpClipExclusiveOr, undoKind = kUndoExclusiveOr; break;
        default: return false;
    }
    // The last selected object is the clip and all the others together form the subject, so for
    // kind 1 the last one is cut out of the rest.
    vcCadObject* clipObject = selection_.GetTail();
    vcCadObjectList subjects(false);
    selection_.ForEach([&](vcCadObject* o) {
        if (o != clipObject) subjects.AddTail(o);
    });
    gpcPolygonPtr subject = ConvertObjectsToPolygon(x, &subjects);
    if (!subject) return false;
    gpcPolygonPtr clip = ObjectPolygon(x, clipObject);
    if (!clip) return false;
    gpcPolygonPtr result = NewGpcPolygon();
    tpClipPolygons(operation, *subject, *clip, *result);
    // Both operands are given back before the result is converted, as only the result is needed
    // from here on.
    subject.reset();
    clip.reset();
    // Tested before anything is removed, so an empty result costs the user neither the objects nor
    // the selection.
    if (result->numContours == 0) {
        ShowMessageBoxId(kCombinedNothing);
        return false;
    }
    // Only subtraction can keep the cutting object, and only with Shift held; in the other cases
    // it is replaced like the rest.
    vcCadObject* keep = kind == 1 && IsShiftHeld() ? clipObject : nullptr;
    return ReplaceSelectionWithPolygon(*this, *result, undoKind, x, keep);
}

bool CorvaneCadDoc::WeldSelection(vcCadView* view, double tolerance) {
    // One object is enough here, whereas CombineSelection asks for two: a lone object is passed
    // through as its own polygon.
    if (!view || !layers_.GetActiveLayer() || selection_.GetCount() < 1) return false;
    // Written as a negated comparison so that a tolerance that is not a number is refused along
    // with zero and negative ones.
    if (!(tolerance > 0.0)) return false;
    gpcHeap heap(kPoolInitialBytes, 0, kPoolBlockBytes, kPoolBlocksPerChunk);
    // One polygon per object, the last selected first as the union starts there.
    std::vector<gpcPolygonPtr> parts;
    const std::vector<vcCadObject*> objects = Members(selection_);
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        gpcPolygonPtr p = ObjectPolygon(tolerance, *it);
        // One object that gives no polygon stops the whole weld, while the drawing is still
        // unchanged.
        if (!p) return false;
        parts.push_back(std::move(p));
    }
    // All at once: one pass of the clipper over every object, each read even-odd
    // on its own, costs about what one union of their points does; uniting them
    // in pairs ran over the vertices once per level and rounded every level's
    // intersections again. A lone object is taken as it is.
    if (parts.size() > 1) {
        std::vector<const tpClipPolygon*> operands;
        operands.reserve(parts.size());
        // The operands only borrow the polygons, so parts must stay as it is until the union is
        // done; it is cleared right after.
        for (const gpcPolygonPtr& p : parts) operands.push_back(p.get());
        gpcPolygonPtr united = NewGpcPolygon();
        tpClipUniteEach(operands.data(), static_cast<int>(operands.size()), *united);
        parts.clear();
        parts.push_back(std::move(united));
    }
    if (parts.empty() || parts.front()->numContours == 0) {
        ShowMessageBoxId(kCombinedNothing);
        return false;
    }
    return ReplaceSelectionWithPolygon(*this, *parts.front(), kUndoWeld, tolerance, nullptr);
}

// ---- the clipboard -------------------------------------------------------------------------------

bool CorvaneCadDoc::CopySelectionToClipboard() {
    if (selection_.IsEmpty() || !GetCadView()) return false;
    vcCadObjectList list(false);
    selection_.ForEach([&list](vcCadObject* o) {
        // Toolpath outlines are not copied. A selection made only of them leaves the list empty,
        // and the clipboard is not touched.
        if (!o->IsKindOf(vcCadToolpathOutline::classInfo)) list.AddTail(o);
    });
    if (list.IsEmpty()) return false;
    return WriteObjectsToClipboard(&list);
}

bool CorvaneCadDoc::WriteObjectsToClipboard(vcCadObjectList* list) {
    if (!list || list->IsEmpty() || !GetCadView()) return false;
    std::vector<std::uint8_t> bytes;
    try {
        // Always written referring: the objects stay the document's.
        const vcCadObjectList referring(*list);
        arArchive ar(bytes);
        // DoEditPaste reads this header in the same order: the version, a byte that is always 0,
        // and the units, 1 for millimetres and 0 for inches. A change here has to be made there as
        // well, with a new version so that older blocks are refused.
        ar << kClipboardVersion << std::uint8_t{0} << std::uint8_t{IsAppInMM() ? std::uint8_t{1} : std::uint8_t{0}};
        ar.WriteObject(&referring);
    } catch (const std::exception&) {
        return false;
    }
    dcClipboard* clipboard = GetClipboard();
    // Opened only when the bytes are complete, so a failed write neither leaves the clipboard open
    // nor changes what it holds.
    if (!clipboard || !clipboard->Open()) return false;
    const bool taken = clipboard->SetData(kVectorDataFormat, std::move(bytes));
    // Closed before the message is shown, so the clipboard is not held while the user reads it.
    clipboard->Close();
    if (!taken) {
        ShowMessageBoxId(kClipboardRefused, kNoticeStyle);
        return false;
    }
    return true;
}

bool CorvaneCadDoc::CopyObjectToClipboard(vcCadObject* object) {
    if (!object) return false;
    vcCadObjectList list(false);
    list.AddTail(object);
    return WriteObjectsToClipboard(&list);
}

bool CorvaneCadDoc::CutSelectionToClipboard() {
    if (GetAppWorkingCount() > 0 || selection_.IsEmpty() || !GetCadView()) return false;
    // When the copy fails nothing is deleted, and no batch has been opened yet.
    if (!CopySelectionToClipboard()) return false;
    BatchScope batch(*this, nullptr, kUndoCut);
    DeleteSelection();
    return true;
}

bool CorvaneCadDoc::DoEditPaste(bool ownLayers, bool showActiveLayer) {
    dcClipboard* clipboard = GetClipboard();
    // Without vector data the clipboard's text may still be a script to run. The result is false
    // either way, as no objects were pasted.
    if (!clipboard || !clipboard->HasData(kVectorDataFormat)) {
        if (clipboard) {
            const std::string text = clipboard->GetText();
            // The script may close this document: nothing of it is touched after.
            if (IsScriptOnClipboard(text)) RunClipboardScript(text);
        }
        return false;
    }
    vcCadView* view = GetCadView();
    if (!view) return false;
    // From a successful open onwards each way out has to close the clipboard, including the one
    // through the exception handler.
    if (!clipboard->Open()) {
        GetClipboardClock().Wait(kClipboardRetryMs);
        if (!clipboard->Open()) {
            ShowMessageBoxId(kClipboardBusy, kNoticeStyle);
            return false;
        }
    }
    std::vector<std::uint8_t> bytes;
    if (!clipboard->GetData(kVectorDataFormat, bytes)) {
        clipboard->Close();
        return false;
    }
    if (showActiveLayer) ShowLayer(layers_.GetActiveLayer());
    std::unique_ptr<vcCadObjectList> list;
    bool dataInMM = false;
    try {
        arArchive ar{std::span<const std::uint8_t>(bytes)};
        std::int32_t version = 0;
        ar >> version;
        // Thrown into the handler below, so a wrong version ends the same way as a block that
        // cannot be read.
        if (version != kClipboardVersion) throw arException("CorvaneCadDoc::DoEditPaste - wrong version");
        // The reserved byte is not used, but it must be read to reach the units byte behind it.
        std::uint8_t reserved = 0, units = 0;
        ar >> reserved >> units;
        dataInMM = units != 0;
        // Bytes after the list are ignored: other writers pad their blocks.
        list = ar.ReadObjectAs<vcCadObjectList>();
    } catch (const std::exception&) {
        // Foreign, damaged or of another version: nothing is pasted, nothing shown.
        clipboard->Close();
        return false;
    }
    clipboard->Close();
    if (list && !list->IsEmpty()) {
        selection_.Clear();
        // The block carries the ids of the copied objects, which may still be in the drawing, or
        // be there from an earlier paste; new ids keep the copies distinct.
        list->CreateNewIds();
        // A width of 50.8 copied in millimetres becomes 2 in an inch document, and 2 inches become
        // 50.8 the other way. With equal units nothing is scaled.
        if (dataInMM != IsAppInMM()) {
            const double f = dataInMM ? kMillimetresToInches : kInchesToMillimetres;
            const geMatrix3 scale = ScalingMatrix2D(geVector2{f, f});
            list->ForEach([&scale](vcCadObject* o) {
                // Component previews and objects that refuse this kind of transform are still
                // pasted, with their numbers unchanged.
                if (!IsComponentPreview(o) && o->CanTransform(kScaleTransformKind)) o->Transform(scale);
            });
        }
        // The pointers are noted before the list is handed to AddObjects, so the undo state and
        // the selection do not depend on what is left in it.
        const std::vector<vcCadObject*> pasted = Members(*list);
        // The creation is recorded and the objects are selected only if the layers took them; the
        // old selection has been cleared by then in either case.
        if (layers_.AddObjects(list.get(), ownLayers, false)) {
            vcCadObjectList recorded(false);
            for (vcCadObject* o : pasted) recorded.AddTail(o);
            AddUndoState(std::make_unique<umVectorCreateState>(kUndoPaste, &recorded));
            SelectAll(selection_, pasted);
        }
    }
    Refresh2DView(true);
    GetDocumentShell().UpdateSelectionInfo();
    // Reached whenever the block could be read, so an empty list also counts as a paste.
    return true;
}
