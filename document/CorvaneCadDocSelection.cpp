// Selection commands, the selected vectors as contours and back, deleting the
// selection and holding tabs on it.
#include <algorithm>
#include <cmath>

#include "CorvaneCadDoc.h"
#include "dcDocumentShell.h"
#include "rsStringTable.h"
#include "txtBlock.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utWorkingFlag.h"
#include "vcCadBitmap.h"
#include "vcCadContour.h"
#include "vcCadObjectGroup.h"
#include "vdContourGroup.h"
#include "veEntityGroup.h"

namespace {

// Message and undo ids.
constexpr unsigned kOutOfMemory = 101, kNothingUsable = 102, kNoOpenVectors = 223, kNoDuplicates = 4004;
constexpr unsigned kRemovedDuplicates = 815, kRemovedOpenFromText = 816, kRemovedBothFromText = 817;
constexpr unsigned kRemovedOpen = 818, kRemovedBoth = 819;
constexpr unsigned kTabsMissed = 346, kConvertTextForTabs = 362;
constexpr unsigned kOkCancelStyle = 129, kYesNoStyle = 132, kNoticeStyle = 128;
constexpr int kCreateVectors = 293, kRemoveVectors = 326, kDeleteVectors = 345;
// The margin, in pixels, around what a deletion repaints.
constexpr int kDeleteRepaintMargin = 10;
// A closed contour of two spans enclosing less than this (square design units)
// is a line drawn there and back: it cuts as an open vector.
constexpr double kDegenerateArea = 1e-6;
// The scratch copy that asks whether one object makes several contours is
// coarser: only the count and openness matter.
constexpr double kScratchToleranceFactor = 10.0;

// True when the object's class, or one of its bases, has that name: for classes
// that live above this library or come with later work (previews, outlines).
bool IsKindOfNamed(const vcCadObject* object, const char* name) {
    // Starts at the object's own class and climbs to the root. Names are compared by content, and
    // a name that no class in the chain bears simply gives false, so asking about a class that is
    // not loaded does no harm.
    for (const arClass* c = &object->GetRuntimeClass(); c; c = c->base) {
        if (std::string_view(c->name) == name) return true;
    }
    return false;
}

bool IsGroup(const vcCadObject* object) { return object->IsKindOf(vcCadObjectGroup::classInfo); }
bool IsToolpathOutline(const vcCadObject* object) { return IsKindOfNamed(object, "vcCadToolpathOutline"); }
bool IsToolpathPreview(const vcCadObject* object) { return IsKindOfNamed(object, "vcCadToolpathPreview"); }

// Running out of memory becomes a message and a null result here, so callers must test for null
// but need not show anything themselves.
std::unique_ptr<vdContourGroup> NewContourGroup() {
    try {
        return std::make_unique<vdContourGroup>(true);
    } catch (const std::bad_alloc&) {
        ShowMessageBoxId(kOutOfMemory);
        return nullptr;
    }
}

}  // namespace

// The same distance in either unit: 0.01 mm divided by 25.4 is about 0.0003937 inch. A change to
// one value needs the matching change to the other.
double CorvaneCadDoc::CopyTolerance() { return IsAppInMM() ? 0.01 : 0.00039370078740000005; }

// Five times the copy tolerance, 0.05 mm or about 0.0019685 inch, so that small differences
// arising from copying do not keep two equal vectors apart.
double CorvaneCadDoc::DuplicateTolerance() { return IsAppInMM() ? 0.05 : 0.001968503937; }

// Accepts null, which lets callers pass the active layer straight in. A hidden or locked layer
// counts as unusable even if objects on it are still selected.
bool CorvaneCadDoc::UsableLayer(const vcCadLayer* layer) const {
    return layer && layer->IsVisible() && !layer->IsLocked();
}

bool CorvaneCadDoc::OnActiveSheet(const vcCadObject* object) {
    return object->GetSheetIndex() == static_cast<std::int32_t>(layers_.GetActiveSheet());
}

// ---- vectors out -------------------------------------------------------------------------

std::unique_ptr<vdContourGroup> CorvaneCadDoc::GetVisibleContourGroup(bool* exact, bool report) {
    // An empty selection returns without a message and leaves exact untouched; report speaks only
    // when there was a selection but it gave no contours.
    if (selection_.IsEmpty()) return nullptr;
    if (exact) *exact = true;
    std::unique_ptr<vdContourGroup> group = NewContourGroup();
    if (!group) return nullptr;
    const double tolerance = CopyTolerance();
    bool allExact = true;
    for (int i = 0; i < layers_.GetCount(); ++i) {
        const vcCadLayer* layer = layers_.GetLayerAt(i);
        if (!UsableLayer(layer)) continue;
        layer->GetObjects().ForEach([&](vcCadObject* object) {
            // Goes by the flag on the object, not by the selection list, so the copies come in
            // layer order and selected objects on hidden or locked layers add nothing. One
            // exactness flag is shared by all the copies, so exact speaks for the whole group.
            if (object->TestFlag(vcCadObject::kSelected)) object->AddContourCopy(group.get(), tolerance, &allExact);
        });
    }
    if (exact) *exact = allExact;
    if (group->Count() > 0) return group;
    if (report) ShowMessageBoxId(kNothingUsable);
    return nullptr;
}

std::unique_ptr<vdContourGroup> CorvaneCadDoc::GetSelectedContourGroup(const veEntityGroup* entities, bool* exact,
                                                                       bool ask, bool dropOpen,
                                                                       bool dropDuplicates) {
    if (!entities || entities->GetCount() == 0) return nullptr;
    if (exact) *exact = true;
    std::unique_ptr<vdContourGroup> group = NewContourGroup();
    if (!group) return nullptr;
    bool allExact = true;
    entities->AddContourCopies(this, group.get(), CopyTolerance(), &allExact);
    if (exact) *exact = allExact;
    if (group->Count() == 0) {
        if (ask) ShowMessageBoxId(kNothingUsable);
        return nullptr;
    }
    // Open vectors go first, so the second count covers only what is left. Of 10 contours with 3
    // open, 3 are reported as open and duplicates are looked for among the other 7, even if two of
    // the open ones were equal.
    const int open = dropOpen ? group->DeleteOpenVectors() : 0;
    const int duplicates = dropDuplicates ? group->DeleteDuplicates(DuplicateTolerance()) : 0;
    const bool dropped = open > 0 || duplicates > 0;
    // The question comes up only when ask is set and something was dropped; without ask the
    // removal is silent. The count is tested again at the end because dropping may have emptied
    // the group, and then even an OK gives null.
    if ((!ask || !dropped || ConfirmRemovedVectors(open, duplicates, group->Count())) && group->Count() > 0) {
        return group;
    }
    return nullptr;
}

// Serves only to choose the wording of the question. It looks at the document's current selection,
// not at the entity group whose contours were counted.
bool CorvaneCadDoc::SelectionMakesSeveralContoursWithOpen() {
    const double tolerance = CopyTolerance() * kScratchToleranceFactor;
    for (int i = 0; i < layers_.GetCount(); ++i) {
        const vcCadLayer* layer = layers_.GetLayerAt(i);
        if (!UsableLayer(layer)) continue;
        bool found = false;
        layer->GetObjects().ForEach([&](vcCadObject* object) {
            // The walk runs on to the end of the layer, so once an answer is found the remaining
            // objects are passed over here without being copied.
            if (found || !object->TestFlag(vcCadObject::kSelected)) return;
            vdContourGroup scratch(true);
            bool scratchExact = true;
            object->AddContourCopy(&scratch, tolerance, &scratchExact);
            found = scratch.Count() > 1 && scratch.OpenCount() > 0;
        });
        if (found) return true;
    }
    return false;
}

bool CorvaneCadDoc::ConfirmRemovedVectors(int open, int duplicates, int kept) {
    if (open <= 0 && duplicates <= 0) return true;
    std::string text;
    if (open > 0) {
        // Worked out only when open vectors were removed, since the text for duplicates alone has
        // a single form.
        const bool fromOneObject = SelectionMakesSeveralContoursWithOpen();
        if (duplicates > 0) {
            // The numbers must match the places in the text: open, duplicates, kept. The texts for
            // one kind take that count and then kept.
            text = rsFormatString(fromOneObject ? kRemovedBothFromText : kRemovedBoth, open, duplicates, kept);
        } else {
            text = rsFormatString(fromOneObject ? kRemovedOpenFromText : kRemovedOpen, open, kept);
        }
    } else {
        text = rsFormatString(kRemovedDuplicates, duplicates, kept);
    }
    // Anything but OK counts as a refusal, and the caller then drops the whole group.
    return ShowMessageBox(text, kOkCancelStyle) == utIDOK;
}

// ---- vectors in --------------------------------------------------------------------------

vcCadObject* CorvaneCadDoc::AddContoursAsObjects(std::unique_ptr<vdContourGroup> contours, bool group, bool record,
                                                 int undoKind, bool outline, vcCadObjectList* receiver,
                                                 int sheet) {
    // The contours belong to this method from the call on and are gone afterwards, whatever the
    // result. Null means that nothing was added: no contours, no active layer, no outline class,
    // or a refusal by the layer.
    if (!contours || contours->Count() == 0) return nullptr;
    // A negative sheet means the active one, and an index past the end falls back to the first:
    // with 3 sheets, 5 becomes 0.
    if (sheet < 0) sheet = static_cast<int>(layers_.GetActiveSheet());
    if (sheet >= static_cast<int>(layers_.GetSheetCount())) sheet = 0;
    if (undoKind == 0) undoKind = kCreateVectors;
    vcCadLayer* layer = layers_.GetActiveLayer();
    if (!layer) return nullptr;
    if (!layer->IsVisible()) {
        layer->SetVisible(true);
        layer->NotifyChanged();
    }
    const bool single = !group && !outline;
    // Ownership depends on the mode. Single objects belong to the layer as soon as it accepts
    // them, so the list merely points at them for the undo state; members of a group have no other
    // owner until the group takes them, and the list deletes them on an early return.
    vcCadObjectList made(!single);  // owns the objects until a group takes them
    while (contours->Count() > 0) {
        auto object = std::make_unique<vcCadContour>(std::unique_ptr<vdContour>(contours->RemoveHead()));
        vcCadObject* raw = object.get();
        if (single) {
            raw->SetSheetIndex(sheet);
            if (!layer->AddObject(object.get(), false)) continue;  // refused: deleted here
            // Released only after the layer has accepted the object; doing so earlier would leak a
            // refused one.
            object.release();
            made.AddTail(raw);
            if (receiver) receiver->AddTail(raw);
        } else {
            std::unique_ptr<vcCadObject> member = std::move(object);
            made.AdoptTail(member);
        }
    }
    contours.reset();
    if (made.IsEmpty()) return nullptr;
    if (single) {
        // One undo state covers all the objects made, so a single undo takes back the whole call.
        // Only the first object is returned: for three contours, a caller that wants all three
        // must pass a receiver.
        if (record) undo_.AddUndoState(std::make_unique<umVectorCreateState>(undoKind, &made));
        return made.GetHead();
    }
    std::unique_ptr<vcCadObjectGroup> holder;
    if (outline) {
        // Toolpath outlines come with the toolpath previews; without their class
        // there is nothing to make.
        const arClass* cls = arClassRegistry::Find("vcCadToolpathOutline");
        std::unique_ptr<arObject> created = cls ? cls->CreateObject() : nullptr;
        if (auto* g = dynamic_cast<vcCadObjectGroup*>(created.get())) {
            // The cast has succeeded, so ownership moves from the general pointer to the holder.
            // When the cast fails, the created object stays with its first owner and is deleted
            // there.
            created.release();
            holder.reset(g);
        }
        if (!holder) return nullptr;
    } else {
        holder = std::make_unique<vcCadObjectGroup>();
    }
    while (std::unique_ptr<vcCadObject> member = made.TakeHead()) holder->AddObject(member);
    // In this mode the sheet is set on the group alone; the members were not given one above.
    holder->SetSheetIndex(sheet);
    vcCadObjectGroup* result = holder.get();
    if (!layer->AddObject(result, false)) return nullptr;  // refused: the holder deletes it
    holder.release();
    // Recorded after the layer has taken the group, so a refused group leaves no undo state
    // pointing at a deleted object.
    if (record) undo_.AddUndoState(std::make_unique<umVectorCreateState>(undoKind, result));
    if (receiver) receiver->AddTail(result);
    return result;
}

// ---- deleting ------------------------------------------------------------------------------

void CorvaneCadDoc::DeleteSelection() {
    vcCadView* view = GetCadView();
    if (selection_.IsEmpty() || !view) return;
    utWorkingFlag working;
    // Opens a batch that the matching state with false closes after the loop, so that both must
    // stay on the same path: a return between them would leave the batch open. The delete state is
    // added before the loop because it reads the selection while the objects are still there.
    AddUndoState(std::make_unique<umBatchUndoRedoState>(kDeleteVectors, true));
    if (!selection_.IsEmpty()) AddUndoState(std::make_unique<umVectorDeleteState>(kDeleteVectors, &selection_));
    geBox2 box;
    // Ends only because each pass shortens the selection: deleting an object takes it out, and an
    // object that no layer gives up is removed by hand. The box is read first, since the object
    // may be gone afterwards.
    while (vcCadObject* object = selection_.GetHead()) {
        box.Merge(object->GetBoundingBox());
        if (layers_.RemoveObject(object)) {
            delete object;  // leaves the selection as it goes
        } else {
            selection_.Remove(object, false);  // not on a layer of ours: not ours to delete
        }
    }
    AddUndoState(std::make_unique<umBatchUndoRedoState>(kDeleteVectors, false));
    if (!box.IsInvalid()) {
        // Merging two points outside the corners widens the box on all sides. With a pick distance
        // of 3 units, grow is 6, and a box of 0..100 becomes -6..106.
        const double grow = 2.0 * PickDistance(view);
        box.Merge(gePoint2(box.MinX - grow, box.MinY - grow));
        box.Merge(gePoint2(box.MaxX + grow, box.MaxY + grow));
        view->InvalidateBox(box, kDeleteRepaintMargin);
    }
    GetDocumentShell().UpdateSelectionInfo();
}

geBox2 CorvaneCadDoc::RemoveSelectedObjects() {
    geBox2 box;
    if (selection_.IsEmpty() || !GetCadView()) return box;
    AddUndoState(std::make_unique<umVectorDeleteState>(kRemoveVectors, &selection_));
    // Read before the loop, which empties the selection. The caller gets the area to repaint;
    // unlike DeleteSelection, this method neither repaints nor updates the selection info.
    box = selection_.GetBoundingBox();
    while (vcCadObject* object = selection_.GetHead()) {
        if (layers_.RemoveObject(object)) {
            delete object;
        } else {
            selection_.Remove(object, false);
        }
    }
    return box;
}

// ---- selecting -----------------------------------------------------------------------------

void CorvaneCadDoc::SelectAllOnSheet(bool texts, bool groups, bool outlines) {
    selection_.Clear();
    for (int i = 0; i < layers_.GetCount(); ++i) {
        const vcCadLayer* layer = layers_.GetLayerAt(i);
        if (!UsableLayer(layer)) continue;
        layer->GetObjects().ForEach([&](vcCadObject* object) {
            // These are left out whatever the flags say: objects of other sheets, bitmaps and
            // toolpath previews.
            if (!OnActiveSheet(object) || object->IsBitmap() || IsToolpathPreview(object)) return;
            if (!texts && object->IsKindOf(txtBlock::classInfo)) return;
            if (!outlines && IsToolpathOutline(object)) return;
            // A toolpath outline is itself a group, so it is exempted here; otherwise outlines
            // without groups could not be asked for.
            if (!groups && IsGroup(object) && !IsToolpathOutline(object)) return;
            selection_.Add(object, true, true);
        });
    }
    // Called once after the loop, as in SelectAllOnActiveLayer: both add objects with true as the
    // last argument. The methods that pass false there do not call it.
    selection_.GroupSelectionFinished();
    Refresh2DView(true);
}

void CorvaneCadDoc::SelectOpenVectors() {
    selection_.Clear();
    int selected = 0;
    for (int i = 0; i < layers_.GetCount(); ++i) {
        const vcCadLayer* layer = layers_.GetLayerAt(i);
        if (!UsableLayer(layer)) continue;
        layer->GetObjects().ForEach([&](vcCadObject* object) {
            // Only plain contour objects are considered; open vectors inside a group or a text are
            // not looked for.
            auto* contourObject = dynamic_cast<vcCadContour*>(object);
            const vdContour* contour = contourObject ? contourObject->GetContour() : nullptr;
            if (!contour || !OnActiveSheet(object)) return;
            // A line from (0, 0) to (10, 0) and back has two spans and area 0, so it is selected.
            // A circle of radius 5 made of two arcs also has two spans, but encloses about 78.5
            // and stays closed.
            const bool degenerate = contour->Count() == 2 && std::fabs(contour->Area()) < kDegenerateArea;
            if ((contour->IsOpen() || degenerate) && selection_.Add(object, true, false)) ++selected;
        });
    }
    if (selected == 0) {
        ShowMessageBoxId(kNoOpenVectors);
        return;
    }
    Refresh2DView(true);
    GetDocumentShell().UpdateSelectionInfo();
}

void CorvaneCadDoc::SelectDuplicateVectors() {
    // Texts, groups and outlines are left out so that each selected object stands by itself: the
    // copies are traced back by id to whole objects, which are then kept or dropped.
    SelectAllOnSheet(false, false, false);
    std::unique_ptr<vdContourGroup> copies = GetVisibleContourGroup(nullptr, true);
    if (!copies || copies->Count() == 0) {
        ClearSelection();
        Refresh2DView(true);
        return;
    }
    const int before = copies->Count();
    copies->DeleteDuplicates(DuplicateTolerance());
    if (copies->Count() == before) {
        ShowMessageBoxId(kNoDuplicates);
        ClearSelection();
        Refresh2DView(true);
        return;
    }
    // The copies left are the originals: their objects leave the selection, and
    // what stays selected is exactly the duplicates.
    layers_.BuildSortedObjectIndex();
    for (auto p = copies->GetHeadPosition(); p;) {
        const vdContour* copy = vdContourGroup::GetNext(p);
        // Clears only the flag on the object; the selection list still holds it until it is
        // emptied below. With A, B and C selected and B equal to A, the copies left may be A and
        // C, and then B alone keeps its flag.
        if (vcCadObject* object = layers_.FindInSortedObjectIndex(copy->Uuid())) object->SetSelected(false);
    }
    layers_.FreeSortedObjectIndex();
    // The flags must survive this step, because the loop below refills the list from them. It
    // needs no layer or sheet test: only objects selected at the start can still bear the flag.
    selection_.ClearKeepingFlags();
    for (int i = 0; i < layers_.GetCount(); ++i) {
        layers_.GetLayerAt(i)->GetObjects().ForEach([&](vcCadObject* object) {
            if (object->TestFlag(vcCadObject::kSelected)) selection_.Add(object, true, false);
        });
    }
    Refresh2DView(true);
    GetDocumentShell().UpdateSelectionInfo();
}

void CorvaneCadDoc::SelectAllOnActiveLayer(bool shiftHeld) {
    // With shift held the active layer's objects join what is already selected, which is why each
    // one is tested for membership before it is added.
    if (!shiftHeld) selection_.Clear();
    vcCadLayer* layer = layers_.GetActiveLayer();
    // With a hidden, locked or missing active layer nothing is added, but the closing steps still
    // run, so a selection cleared above is also shown as cleared.
    if (UsableLayer(layer)) {
        layer->GetObjects().ForEach([&](vcCadObject* object) {
            if (!OnActiveSheet(object) || object->IsBitmap() || IsToolpathOutline(object)) return;
            if (!selection_.IsMember(object)) selection_.Add(object, true, true);
        });
    }
    selection_.GroupSelectionFinished();
    Refresh2DView(true);
    GetDocumentShell().UpdateSelectionInfo();
}

vcCadLayer* CorvaneCadDoc::GetEntityGroupLayer(const veEntityGroup* group, bool firstOnly) {
    if (!group || group->GetCount() == 0) return nullptr;
    // The first entity settles the layer. With firstOnly that is the answer; otherwise the others
    // must be found on the same layer, and one that is not makes the result null, as does a first
    // entity that no longer exists.
    const vcCadObject* first = layers_.FindObject(group->GetGuidAt(0));
    vcCadLayer* layer = first ? layers_.GetLayerWithId(first->GetLayerId()) : nullptr;
    if (!layer || firstOnly) return layer;
    for (int i = 1; i < group->GetCount(); ++i) {
        if (!layer->Find(group->GetGuidAt(i))) return nullptr;
    }
    return layer;
}

// ---- holding tabs ----------------------------------------------------------------------------

bool CorvaneCadDoc::AddTabsToSelection(double spacing, int minimumCount, int maximumCount, bool firstAtStart) {
    SetModifiedFlag(true);
    if (selection_.IsEmpty()) {
        ShowMessageBoxId(kNothingUsable);
        return false;
    }
    // A spacing from a form or script that is not a number would make no tabs
    // or unbounded ones.
    if (!std::isfinite(spacing)) return false;
    bool hasText = false;
    selection_.ForEach([&](vcCadObject* object) { hasText = hasText || object->IsKindOf(txtBlock::classInfo); });
    if (hasText && ShowMessageBoxId(kConvertTextForTabs, kYesNoStyle) == utIDYES && !GetCadView()) return false;
    int made = 0, missed = 0;
    selection_.ForEach([&](vcCadObject* object) {
        if (auto* contour = dynamic_cast<vcCadContour*>(object)) {
            if (contour->CreateTabsEvenly(spacing, minimumCount, maximumCount, firstAtStart)) ++made;
        } else if (auto* g = dynamic_cast<vcCadObjectGroup*>(object)) {
            if (!g->CreateTabsEvenly(spacing, minimumCount, maximumCount, firstAtStart)) ++missed;
        } else {
            ++missed;
        }
    });
    if (missed > 0) ShowMessageBox(rsFormatString(kTabsMissed, missed), kNoticeStyle);
    Refresh2DView(true);
    return made > 0;
}

bool CorvaneCadDoc::SelectionHasTabs() {
    bool found = false;
    selection_.ForEach([&](vcCadObject* object) {
        // The walk cannot be left early, so after the first hit the rest is skipped here; without
        // this a later object with no tabs would set the answer back to false.
        if (found) return;
        if (auto* contour = dynamic_cast<vcCadContour*>(object)) {
            found = contour->CountTabs() > 0;
        } else if (auto* g = dynamic_cast<vcCadObjectGroup*>(object)) {
            found = g->CountTabs() > 0;
        }
    });
    return found;
}

bool CorvaneCadDoc::CreateTabsFromContours(vdContourGroup* group, double a, double tabLength, double tabThickness,
                                           int tabKind, std::vector<UnplacedTab>* unplaced) {
    if (!group || group->Count() == 0) return false;
    // Not-a-number compares false with everything, so the sign tests alone let it through.
    if (!std::isfinite(a) || !std::isfinite(tabLength) || !std::isfinite(tabThickness)) return false;
    // Length and thickness must be positive, while a only has to be finite and may be zero or
    // negative.
    if (tabLength <= 0.0 || tabThickness <= 0.0) return false;
    // One vector's offset may come in several contours (an inside offset cut in
    // two by a narrow neck): its tabs are placed over all of them together, so
    // that a tab is missed only when none of them can take it.
    std::vector<std::pair<vcCadContour*, std::vector<vdContour*>>> sources;
    bool allNamed = true;
    for (auto p = group->GetHeadPosition(); p;) {
        vdContour* contour = vdContourGroup::GetNext(p);
        if (IsNilUuid(contour->Uuid())) {
            // A contour without an id cannot be traced to a vector. It turns the result false but
            // does not stop the others from getting their tabs; a contour whose id leads to no
            // contour object is skipped without changing the result.
            allNamed = false;
            continue;
        }
        auto* object = dynamic_cast<vcCadContour*>(layers_.FindObjectDeep(contour->Uuid()));
        if (!object) continue;
        auto known = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.first == object; });
        // The iterator is taken from insert because growing the vector may invalidate the old one.
        // Two contours from vector A and one from B end up as A with two targets and B with one,
        // in the order the vectors first appear.
        if (known == sources.end()) known = sources.insert(sources.end(), {object, {}});
        known->second.push_back(contour);
    }
    for (const auto& [object, targets] : sources) {
        std::vector<int> missed;
        object->AddTabsToContours(targets, a, tabLength, tabThickness, tabKind != 0, &missed);
        if (!unplaced) continue;
        const vdContour* drawn = object->GetContour();
        // The missed numbers index the object's own tabs, so each position is worked out on the
        // drawn vector and not on the offset. Entries are added to what the list already holds,
        // and the second value is true when the drawn vector is open.
        for (int i : missed) unplaced->push_back({object->GetTab(i)->Position(drawn), !drawn->IsClosed()});
    }
    return allNamed;
}
