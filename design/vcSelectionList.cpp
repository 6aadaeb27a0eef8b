/*
 * Keeps a non-owning list of selected objects, using each object's selection_ back pointer as the
 * record of membership, and reports changes to attached monitors. Adding asks the monitors for
 * consent, links the object, sets its back pointer and selected bit, then announces it. Removals
 * go through Unlink, except clearing, which empties the list in bulk. After batched adds or
 * removals the caller ends the run with GroupSelectionFinished, so the change counter and
 * SelectionChanged move once. The bounding box is cached and marked invalid when members change or
 * are transformed.
 */
#include "vcSelectionList.h"

#include "vcCadObject.h"
#include "vcHitTest.h"

// ---- vcSelectionMonitor -------------------------------------------------------

vcSelectionMonitor::~vcSelectionMonitor() { Detach(); }

// The defaults accept every object and ignore every notice, so a monitor overrides only what it
// needs.
bool vcSelectionMonitor::CanSelect(vcCadObject*) { return true; }
void vcSelectionMonitor::ObjectAdded(vcCadObject*) {}
void vcSelectionMonitor::ObjectRemoved(vcCadObject*) {}
void vcSelectionMonitor::SelectionChanged() {}
void vcSelectionMonitor::SelectionTransformed() {}
void vcSelectionMonitor::SelectionCleared() {}
void vcSelectionMonitor::SelectionEdited() {}

bool vcSelectionMonitor::Attach(vcSelectionList* selection) {
    // A refusal, for a null list or one that already holds this monitor, leaves selection_ as it
    // was.
    if (!selection || !selection->AddMonitor(this)) return false;
    selection_ = selection;
    return true;
}

// Does nothing once the list is gone, because the list's destructor nulls selection_; monitor and
// list may therefore die in either order.
void vcSelectionMonitor::Detach() {
    if (selection_) selection_->RemoveMonitor(this);
    selection_ = nullptr;
}

// ---- vcSelectionList ------------------------------------------------------------

vcSelectionList::vcSelectionList() : vcCadObjectList(false) {}

vcSelectionList::~vcSelectionList() {
    // Clearing comes first, while monitors are still attached, so they hear of it before their
    // pointers are nulled.
    Clear();
    while (vcSelectionMonitor* m = monitors_.RemoveHead()) m->selection_ = nullptr;
}

template <class Fn>
void vcSelectionList::ForEachMonitor(Fn fn) {
    // GetNext moves p on before fn runs, so the walk does not need the current node after the
    // callback.
    for (auto p = monitors_.GetHeadPosition(); p;) fn(*vdPtrList<vcSelectionMonitor>::GetNext(p));
}

void vcSelectionList::FinishChange() {
    ++changeCounter_;
    ForEachMonitor([](vcSelectionMonitor& m) { m.SelectionChanged(); });
}

bool vcSelectionList::IsMember(const vcCadObject* object) const { return object && object->selection_ == this; }

bool vcSelectionList::CanSelect(vcCadObject* object) {
    // The first refusal decides; with no monitors everything can be selected.
    for (auto p = monitors_.GetHeadPosition(); p;)
        if (!vdPtrList<vcSelectionMonitor>::GetNext(p)->CanSelect(object)) return false;
    return true;
}

bool vcSelectionList::Add(vcCadObject* object, bool atTail, bool batch) {
    // Membership, not the selected bit, decides: the bit may be set without
    // membership after ClearKeepingFlags, and an object must never be listed twice.
    if (!object || object->selection_) return false;
    if (!CanSelect(object)) return false;
    if (atTail)
        Objects().AddTail(object);
    else
        Objects().AddHead(object);
    // Set before the monitors are told, so IsMember already holds inside ObjectAdded.
    object->selection_ = this;
    object->SetSelected(true);
    bounds_.SetInvalid();
    ForEachMonitor([object](vcSelectionMonitor& m) { m.ObjectAdded(object); });
    if (!batch) GroupSelectionFinished();
    return true;
}

bool vcSelectionList::Remove(vcCadObject* object, bool batch) {
    if (!object) return false;
    // Cleared ahead of the membership test, so an object left flagged by ClearKeepingFlags is
    // still deselected although the result is false.
    object->SetSelected(false);
    if (!IsMember(object)) return false;
    Unlink(Find(object));
    if (!batch) GroupSelectionFinished();
    return true;
}

// Needs a valid position. The selected bit and FinishChange are left to the caller, which lets
// RemoveWhere unlink many objects under one SelectionChanged.
void vcSelectionList::Unlink(Position position) {
    vcCadObject* object = GetAt(position);
    Objects().RemoveAt(position);
    object->selection_ = nullptr;
    bounds_.SetInvalid();
    ForEachMonitor([object](vcSelectionMonitor& m) { m.ObjectRemoved(object); });
}

void vcSelectionList::Clear() {
    // The bits must go while the list can still be walked; the next call empties it.
    ForEach([](vcCadObject* o) { o->SetSelected(false); });
    ClearKeepingFlags();
}

void vcSelectionList::ClearKeepingFlags() {
    while (vcCadObject* o = Objects().RemoveHead()) o->selection_ = nullptr;
    bounds_.SetInvalid();
    // Monitors get one SelectionCleared here, not an ObjectRemoved per object, so a monitor that
    // tracks members must handle both.
    ForEachMonitor([](vcSelectionMonitor& m) { m.SelectionCleared(); });
    FinishChange();
}

void vcSelectionList::GroupSelectionFinished() { FinishChange(); }

void vcSelectionList::NotifySelectionEdited() {
    ForEachMonitor([](vcSelectionMonitor& m) { m.SelectionEdited(); });
}

const geBox2& vcSelectionList::GetBoundingBox() {
    // An empty list leaves the box invalid, so callers must be ready for that.
    if (bounds_.IsInvalid()) ForEach([this](vcCadObject* o) { bounds_.Merge(o->GetBoundingBox()); });
    return bounds_;
}

bool vcSelectionList::HitTest(vcHitTestRequest& request) {
    // Walks from the head and stops at the first visible object that reports a hit, so list order
    // settles overlaps, not distance.
    for (Position p = GetHeadPosition(); p;) {
        vcCadObject* o = GetNext(p);
        if (o->TestFlag(vcCadObject::kVisible) && o->HitTest(request)) return true;
    }
    return false;
}

template <class Pred>
int vcSelectionList::RemoveWhere(Pred pred) {
    int removed = 0;
    for (Position p = GetHeadPosition(); p;) {
        // Unlink removes this node, so p has to be past it already. Removing 3 of 5 objects sends
        // three ObjectRemoved and one SelectionChanged; removing none sends nothing.
        const Position here = p;
        vcCadObject* o = GetNext(p);
        if (!pred(o)) continue;
        o->SetSelected(false);
        Unlink(here);
        ++removed;
    }
    if (removed > 0) GroupSelectionFinished();
    return removed;
}

int vcSelectionList::RemoveObjectsOfClass(const arClass& cls) {
    return RemoveWhere([&cls](vcCadObject* o) { return o->IsKindOf(cls); });
}

int vcSelectionList::RemoveOnLayer(const utUuid& layerId) {
    return RemoveWhere([&layerId](vcCadObject* o) { return o->GetLayerId() == layerId; });
}

// Counts what RemoveNotTransformable would drop for the same kind, without changing the selection.
int vcSelectionList::CountNotTransformable(int kind) const {
    int n = 0;
    ForEach([&n, kind](vcCadObject* o) { n += o->CanTransform(kind) ? 0 : 1; });
    return n;
}

int vcSelectionList::RemoveNotTransformable(int kind) {
    return RemoveWhere([kind](vcCadObject* o) { return !o->CanTransform(kind); });
}

bool vcSelectionList::AddMonitor(vcSelectionMonitor* monitor) {
    if (!monitor || monitors_.Find(monitor)) return false;
    // The newest monitor goes to the head, so it is asked and notified first.
    monitors_.AddHead(monitor);
    return true;
}

bool vcSelectionList::RemoveMonitor(vcSelectionMonitor* monitor) {
    const auto p = monitor ? monitors_.Find(monitor) : nullptr;
    if (!p) return false;
    monitors_.RemoveAt(p);
    monitor->selection_ = nullptr;
    return true;
}

// Gives false, with nothing changed, for null, for this list itself or for a move out of an owning
// list. Otherwise it reports one SelectionChanged at the end, even if no object was accepted.
bool vcSelectionList::AddTailList(vcCadObjectList* other, bool removeFromOther) {
    if (!other || other == this) return false;
    auto accept = [this](vcCadObject* o) {
        if (o->selection_ || !CanSelect(o)) return;
        Objects().AddTail(o);
        o->selection_ = this;
        o->SetSelected(true);
        ForEachMonitor([o](vcSelectionMonitor& m) { m.ObjectAdded(o); });
    };
    if (removeFromOther) {
        // An owning list's objects are not given up to a list that never deletes.
        if (other->OwnsObjects()) return false;
        while (vcCadObject* o = other->RemoveHead()) accept(o);
    } else {
        other->ForEach(accept);
    }
    bounds_.SetInvalid();
    FinishChange();
    return true;
}

void vcSelectionList::Transform(const geMatrix3& matrix) {
    bounds_.SetInvalid();
    ForEach([&matrix](vcCadObject* o) { o->Transform(matrix); });
    // Membership is unchanged, so the change counter stays put and SelectionChanged is not sent.
    ForEachMonitor([](vcSelectionMonitor& m) { m.SelectionTransformed(); });
}

vcCadObject* vcSelectionList::RemoveHead() {
    if (IsEmpty()) return nullptr;
    vcCadObject* o = GetHead();
    o->SetSelected(false);
    Unlink(GetHeadPosition());
    FinishChange();
    return o;
}

vcCadObject* vcSelectionList::RemoveTail() {
    if (IsEmpty()) return nullptr;
    vcCadObject* o = GetTail();
    o->SetSelected(false);
    Unlink(GetTailPosition());
    FinishChange();
    return o;
}

void vcSelectionList::RemoveAt(Position position) {
    if (!position) return;
    GetAt(position)->SetSelected(false);
    Unlink(position);
    FinishChange();
}

void vcSelectionList::ObjectDestroyed(vcCadObject* object) {
    // Unlike RemoveAt, this leaves the selected bit alone, and it finishes the change even if the
    // object was not listed.
    if (Position p = Find(object)) Unlink(p);
    object->selection_ = nullptr;
    FinishChange();
}

void vcSelectionList::ForEachObject(const std::function<void(veDesignObject&)>& fn) const {
    ForEach([&fn](vcCadObject* o) { fn(*o); });
}

bool vcSelectionList::Add(veDesignObject* object, bool atTail, bool batch) {
    // An object of another type casts to null, which the other overload answers with false.
    return Add(dynamic_cast<vcCadObject*>(object), atTail, batch);
}

bool vcSelectionList::Remove(veDesignObject* object, bool batch) {
    return Remove(dynamic_cast<vcCadObject*>(object), batch);
}
