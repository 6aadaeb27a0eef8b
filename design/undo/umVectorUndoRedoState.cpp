/*
 * Undo states for edits to design objects, each built on ids, recorded places and up to two
 * serialised copies: a_ for the form before the edit, b_ for the form after it. Create, delete,
 * modify, group and ungroup go through Exchange, which swaps live objects for a stored copy, or
 * through RestoreSnapshot, which only puts a copy back. A transform applies a matrix or its
 * inverse to the live objects, and a layer move takes them out and restores them elsewhere. States
 * that copy objects on construction must be built before the edit, since the copy is what Undo
 * brings back.
 */
#include "umVectorUndoRedoState.h"

#include <climits>
#include <unordered_map>
#include <utility>

#include "vcCadLayer.h"
#include "vcCadObjectGroup.h"
#include "vcCadObjectList.h"
#include "vcDesignDocument.h"
#include "veEntityGroup.h"

namespace {
// As maxFound in Exchange: no upper bound on the number of objects found.
constexpr int kAny = INT_MAX;

// A referring list of one object, for the constructors that take one.
std::unique_ptr<vcCadObjectList> ListOf(const vcCadObject* object) {
    auto list = std::make_unique<vcCadObjectList>(false);
    // A null object leaves the list empty, and Snapshot answers that with none.
    if (object) list->AddTail(const_cast<vcCadObject*>(object));
    return list;
}

// The ids keep the list's order; umVectorLayerMoveState pairs them by index with formerLayers_.
std::vector<utUuid> IdsOf(const vcCadObjectList* list) {
    std::vector<utUuid> ids;
    if (list) list->ForEach([&](vcCadObject* o) { ids.push_back(o->GetId()); });
    return ids;
}

// A matrix without an inverse is told apart before geMatrix3::Inverse is
// asked, which would show a message box for what is only a probe here. Only an
// exact zero counts, as in the inversion itself.
bool IsSingular(const geMatrix3& m) {
    // Expansion along the first row. Scaling y to nothing, diag(1, 0, 1), gives 1 * (0 * 1 - 0 *
    // 0) = 0; diag(0.5, 0.5, 1) gives 0.25 and counts as invertible.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return det == 0.0;  // exact on purpose
}
}  // namespace

// ---- umVectorUndoRedoState ---------------------------------------------------------

umVectorUndoRedoState::umVectorUndoRedoState(std::int32_t kind, const vcCadObject* object)
    : umUndoRedoState(kind) {
    if (object) ids_.push_back(object->GetId());
    RecordPlacesInCurrentDocument();
}

umVectorUndoRedoState::umVectorUndoRedoState(std::int32_t kind, const vcCadObjectList* list)
    : umUndoRedoState(kind), ids_(IdsOf(list)) {
    RecordPlacesInCurrentDocument();
}

umVectorUndoRedoState::umVectorUndoRedoState(std::int32_t kind, const veEntityGroup* group)
    : umUndoRedoState(kind) {
    // A group in id mode adds no ids, so a later Exchange on ids_ finds nothing and answers false.
    if (group && !group->IsIdMode())
        for (int i = 0; i < group->GetCount(); ++i) ids_.push_back(group->GetGuidAt(i));
    RecordPlacesInCurrentDocument();
}

umVectorUndoRedoState::~umVectorUndoRedoState() = default;

std::int32_t umVectorUndoRedoState::GetMemorySize() const {
    // The sum follows the copies as steps fill and empty them, so a state's size can change after
    // it was added. With 3 ids and a copy of 1000 bytes it is 32 + 3 * kBytesPerId + 1000.
    return kBaseMemorySize + kBytesPerId * static_cast<std::int32_t>(ids_.size()) +
           static_cast<std::int32_t>(a_.size()) + static_cast<std::int32_t>(b_.size());
}

// The constructors are given no document, so the current one is asked. Without a design there,
// places_ stays empty until Exchange records places, and objects restored without a place go to
// their layer's end.
void umVectorUndoRedoState::RecordPlacesInCurrentDocument() {
    if (vcCadLayerManager* layers = umGetLayers(GetCadDoc())) umObjects::RecordPlaces(*layers, ids_, places_);
}

// Swaps the live objects named by out for replacement, or just removes them when replacement is
// null. The number found must lie in minFound..maxFound and is never allowed to be 0: with
// 1..kAny, two survivors of three ids still go through. keep, when given, receives a copy of what
// was removed, and is written only on success.
bool umVectorUndoRedoState::Exchange(vcDesignDocument* document, const std::vector<utUuid>& out, int minFound,
                                     int maxFound, umMemoryFile* keep,
                                     std::unique_ptr<vcCadObjectList> replacement) {
    vcCadLayerManager* layers = umGetLayers(document);
    if (!layers) return false;
    // These hits hold list positions, so no layer may change before Unlink has used them.
    const std::vector<umObjects::Found> found = umObjects::Locate(*layers, out);
    const int count = static_cast<int>(found.size());
    if (count == 0 || count < minFound || count > maxFound) return false;
    umMemoryFile copy;
    if (keep) {
        // Written while the objects still stand in their layers: an empty result means writing
        // failed, and the step can end here with nothing removed.
        copy = umObjects::Snapshot(umObjects::Refer(found).get(), sizeHint_);
        if (copy.empty()) return false;
    }
    // Everything is checked: from here on the step cannot fail half way.
    umObjects::Delete(umObjects::Unlink(found, &places_));
    if (replacement && !umObjects::Restore(*layers, std::move(replacement), places_)) return false;
    if (keep) *keep = std::move(copy);
    return true;
}

bool umVectorUndoRedoState::RestoreSnapshot(vcDesignDocument* document, umMemoryFile& snapshot) {
    vcCadLayerManager* layers = umGetLayers(document);
    if (!layers || snapshot.empty()) return false;
    std::unique_ptr<vcCadObjectList> objects = umObjects::Load(snapshot);
    if (!objects || objects->IsEmpty()) return false;
    // Kept as the expected length for the next copy Exchange writes, which is of these same
    // objects.
    sizeHint_ = snapshot.size();
    // The objects are already loaded, and the opposite step writes a fresh copy, so the bytes need
    // not be held meanwhile.
    snapshot = {};
    return umObjects::Restore(*layers, std::move(objects), places_);
}

// ---- create, delete, modify -----------------------------------------------------------

bool umVectorCreateState::Undo(vcDesignDocument* document) {
    // b_ is first filled here, from the objects as they are now; until then Redo has nothing to
    // restore and answers false.
    return Exchange(document, ids_, 1, kAny, &b_, nullptr);
}

bool umVectorCreateState::Redo(vcDesignDocument* document) { return RestoreSnapshot(document, b_); }

umVectorDeleteState::umVectorDeleteState(std::int32_t kind, const vcCadObject* object)
    : umVectorUndoRedoState(kind, object) {
    a_ = umObjects::Snapshot(ListOf(object).get());
}

umVectorDeleteState::umVectorDeleteState(std::int32_t kind, const vcCadObjectList* list)
    : umVectorUndoRedoState(kind, list) {
    a_ = umObjects::Snapshot(list);
}

bool umVectorDeleteState::Undo(vcDesignDocument* document) { return RestoreSnapshot(document, a_); }

bool umVectorDeleteState::Redo(vcDesignDocument* document) {
    // Copies the objects again, because Undo emptied a_.
    return Exchange(document, ids_, 1, kAny, &a_, nullptr);
}

umVectorModifyState::umVectorModifyState(std::int32_t kind, const vcCadObject* object)
    : umVectorUndoRedoState(kind, object) {
    a_ = umObjects::Snapshot(ListOf(object).get());
}

umVectorModifyState::umVectorModifyState(std::int32_t kind, const vcCadObjectList* list)
    : umVectorUndoRedoState(kind, list) {
    a_ = umObjects::Snapshot(list);
}

bool umVectorModifyState::Undo(vcDesignDocument* document) {
    std::unique_ptr<vcCadObjectList> before = umObjects::Load(a_);
    // This must be checked before Exchange, which takes a null replacement as a plain removal: a
    // failed load would delete the objects and put nothing back.
    if (!before || before->IsEmpty()) return false;
    // The form after the edit is captured here from the live objects, not at construction. Once
    // the swap succeeds a_ is dropped, so only one of the two copies is held between steps.
    if (!Exchange(document, ids_, 1, kAny, &b_, std::move(before))) return false;
    a_ = {};
    return true;
}

bool umVectorModifyState::Redo(vcDesignDocument* document) {
    std::unique_ptr<vcCadObjectList> after = umObjects::Load(b_);
    if (!after || after->IsEmpty()) return false;
    if (!Exchange(document, ids_, 1, kAny, &a_, std::move(after))) return false;
    b_ = {};
    return true;
}

// ---- transform --------------------------------------------------------------------------

umVectorTransformState::umVectorTransformState(std::int32_t kind, const vcCadObject* object,
                                               const geMatrix3& matrix)
    : umVectorUndoRedoState(kind, object), forward_(matrix) {
    // The temporary list lives until Prepare returns, which is long enough, as Prepare only
    // serialises it.
    Prepare(*ListOf(object));
}

umVectorTransformState::umVectorTransformState(std::int32_t kind, const vcCadObjectList* list,
                                               const geMatrix3& matrix)
    : umVectorUndoRedoState(kind, list), forward_(matrix) {
    if (list) Prepare(*list); else Prepare(vcCadObjectList(false));
}

// With an inverse the matrices alone are enough to undo. Otherwise the objects are copied, since
// the matrix loses information: scaling y by 0 sends both (3, 5) and (3, 8) to (3, 0). That copy
// must therefore be taken before the matrix is applied.
void umVectorTransformState::Prepare(const vcCadObjectList& objects) {
    invertible_ = !IsSingular(forward_) && forward_.Inverse(inverse_);
    if (!invertible_) a_ = umObjects::Snapshot(&objects);
}

std::int32_t umVectorTransformState::GetMemorySize() const {
    return umVectorUndoRedoState::GetMemorySize() + kMatrixBytes;
}

bool umVectorTransformState::Undo(vcDesignDocument* document) {
    if (!invertible_) {
        // The copy stays held: every later undo needs it again.
        std::unique_ptr<vcCadObjectList> before = umObjects::Load(a_);
        if (!before || before->IsEmpty()) return false;
        // Nothing is kept of the transformed objects, because Redo applies forward_ to the
        // restored ones.
        return Exchange(document, ids_, 1, kAny, nullptr, std::move(before));
    }
    vcCadLayerManager* layers = umGetLayers(document);
    // The list only refers to the objects, so Transform changes them in place in their layers. Ids
    // no longer found are skipped; the step fails only when none is left.
    std::unique_ptr<vcCadObjectList> found = layers ? umObjects::Find(*layers, ids_) : nullptr;
    if (!found) return false;
    found->Transform(inverse_);
    return true;
}

bool umVectorTransformState::Redo(vcDesignDocument* document) {
    vcCadLayerManager* layers = umGetLayers(document);
    std::unique_ptr<vcCadObjectList> found = layers ? umObjects::Find(*layers, ids_) : nullptr;
    if (!found) return false;
    found->Transform(forward_);
    return true;
}

// ---- group and ungroup ----------------------------------------------------------------

umVectorGroupState::umVectorGroupState(std::int32_t kind, const utUuid& groupId, const vcCadObjectList* members)
    : umVectorUndoRedoState(kind, members), groupId_(groupId) {
    // ids_ names the members and groupId_ the group. Places are found at the top level of layers
    // only, so the state must be built before the members go into the group.
    a_ = umObjects::Snapshot(members);
}

bool umVectorGroupState::Undo(vcDesignDocument* document) {
    std::unique_ptr<vcCadObjectList> members = umObjects::Load(a_);
    if (!members || members->IsEmpty()) return false;
    // Exactly the one group must be found. The members return to the places recorded at
    // construction, while Unlink records the group's own place for Redo.
    if (!Exchange(document, {groupId_}, 1, 1, &b_, std::move(members))) return false;
    a_ = {};
    return true;
}

bool umVectorGroupState::Redo(vcDesignDocument* document) {
    std::unique_ptr<vcCadObjectList> group = umObjects::Load(b_);
    if (!group || group->GetCount() != 1) return false;
    if (!Exchange(document, ids_, 1, kAny, &a_, std::move(group))) return false;
    b_ = {};
    return true;
}

umVectorUnGroupState::umVectorUnGroupState(std::int32_t kind, const vcCadObjectGroup* group, bool recursive)
    : umVectorUndoRedoState(kind, group), recursive_(recursive) {
    a_ = umObjects::Snapshot(ListOf(group).get());
}

bool umVectorUnGroupState::Undo(vcDesignDocument* document) {
    std::unique_ptr<vcCadObjectList> copy = umObjects::Load(a_);
    if (!copy || copy->GetCount() != 1) return false;
    const auto* group = dynamic_cast<const vcCadObjectGroup*>(copy->GetHead());
    if (!group) return false;
    std::vector<utUuid> members;
    // The ids come from the stored copy, as the group itself is no longer in the design. They are
    // read before Exchange takes the copy over, and recursive_ has to match how deep the
    // ungrouping went, or the ids sought would not be those standing in the layers.
    group->CollectMemberIds(members, recursive_);
    // One member is enough: ungrouping a group of one is a step like any other.
    if (!Exchange(document, members, 1, kAny, &b_, std::move(copy))) return false;
    a_ = {};
    return true;
}

bool umVectorUnGroupState::Redo(vcDesignDocument* document) {
    std::unique_ptr<vcCadObjectList> members = umObjects::Load(b_);
    if (!members || members->IsEmpty()) return false;
    // ids_ holds just the group's id here; the members go back to the places Undo recorded when it
    // unlinked them.
    if (!Exchange(document, ids_, 1, kAny, &a_, std::move(members))) return false;
    b_ = {};
    return true;
}

// ---- layer move -------------------------------------------------------------------------

umVectorLayerMoveState::umVectorLayerMoveState(std::int32_t kind, const vcCadObjectList* list,
                                               const vcCadLayer* from, const vcCadLayer* to)
    : umVectorUndoRedoState(kind, list), singleSource_(true) {
    if (from) source_ = from->GetId();
    if (to) target_ = to->GetId();
}

umVectorLayerMoveState::umVectorLayerMoveState(std::int32_t kind, const vcCadObjectList* list,
                                               const vcCadLayer* to)
    : umVectorUndoRedoState(kind, list), singleSource_(false) {
    if (to) target_ = to->GetId();
    // Entry i belongs to ids_[i], and must be read before the objects are given their new layer.
    if (list) list->ForEach([&](vcCadObject* o) { formerLayers_.push_back(o->GetLayerId()); });
}

bool umVectorLayerMoveState::Undo(vcDesignDocument* document) { return Move(document, true); }
bool umVectorLayerMoveState::Redo(vcDesignDocument* document) { return Move(document, false); }

bool umVectorLayerMoveState::Move(vcDesignDocument* document, bool undo) {
    vcCadLayerManager* layers = umGetLayers(document);
    if (!layers) return false;
    vcCadLayer* target = layers->GetLayerWithId(target_);
    vcCadLayer* source = singleSource_ ? layers->GetLayerWithId(source_) : nullptr;
    if (!target || (singleSource_ && !source)) return false;
    // Take answers null when it finds nothing, and the code below uses its list unchecked.
    if (ids_.empty()) return true;

    // Every layer and every object is checked before the first one moves.
    std::unordered_map<utUuid, vcCadLayer*, umUuidHash> destination;
    umPlaceMap now;
    umObjects::RecordPlaces(*layers, ids_, now);
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        vcCadLayer* other = source;
        if (!singleSource_) {
            if (i >= formerLayers_.size()) return false;
            other = layers->GetLayerWithId(formerLayers_[i]);
            if (!other) return false;
        }
        // For an object moved from A to T, Undo leaves T for A and Redo leaves A for T. One object
        // not standing in the layer it should leave fails the whole step.
        const vcCadLayer* leaving = undo ? target : other;
        const auto at = now.find(ids_[i]);
        if (at == now.end() || !(at->second.layer == leaving->GetId())) return false;
        destination[ids_[i]] = undo ? other : target;
    }

    umPlaceMap left;
    std::unique_ptr<vcCadObjectList> moving = umObjects::Take(*layers, ids_, &left);
    // Restore goes by the layer id each object records, so this has to be set first.
    moving->ForEach([&](vcCadObject* o) { o->SetLayerId(destination[o->GetId()]->GetId()); });
    // Each direction reads one map and refills the other. With an object once at index 2 in A and
    // now at 7 in T, Undo restores it by places_ (A, 2) and stores (T, 7) in targetPlaces_ for the
    // next Redo.
    umPlaceMap& arriving = undo ? places_ : targetPlaces_;
    const bool restored = umObjects::Restore(*layers, std::move(moving), arriving);
    (undo ? targetPlaces_ : places_) = std::move(left);
    return restored;
}
