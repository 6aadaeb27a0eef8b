/*
 * Keeps an ordered list of design objects that either owns them or merely refers to them, as owns_
 * says. That flag decides whether RemoveAll deletes the objects, whether a change of membership
 * bumps the design change stamp, and whether the unique_ptr methods AdoptTail, TakeHead and TakeAt
 * work at all. The add and remove methods call Changed before touching the list.
 */
#include "vcCadObjectList.h"

#include "arArchive.h"
#include "vcCadObject.h"
#include "vcObjectBoxIndex.h"

AR_IMPLEMENT_SERIAL(vcCadObjectList, arObject, 1)

vcCadObjectList::vcCadObjectList(const vcCadObjectList& other) : arObject(), owns_(false) {
    // The copy shares the objects and never owns them, so copying an owning list does not create a
    // second owner.
    other.ForEach([this](vcCadObject* o) { objects_.AddTail(o); });
}

vcCadObjectList::~vcCadObjectList() { RemoveAll(); }

void vcCadObjectList::RemoveAll() {
    Changed();
    if (!owns_) {
        objects_.ReleaseAll();
        return;
    }
    // One at a time: a dying object may leave a selection that walks lists.
    while (vcCadObject* o = objects_.RemoveHead()) delete o;
}

void vcCadObjectList::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << owns_ << static_cast<std::uint32_t>(GetCount());
        ForEach([&ar](vcCadObject* o) { ar.WriteObject(o); });
        return;
    }
    std::uint32_t version;
    ar >> version;
    if (version != kVersion) throw arException("vcCadObjectList::Serialize - wrong version");
    bool storedOwns;
    // Read only to move the archive past the stored flag.
    ar >> storedOwns;
    // Must precede the loop: AdoptTail refuses on a referring list, and each object read would
    // then be deleted at the end of its pass.
    owns_ = true;  // whatever was stored: the objects read belong to this list
    std::uint32_t count;
    ar >> count;
    ar.CheckCount(count, 2, "vcCadObjectList objects");
    for (std::uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<vcCadObject> o = ar.ReadObjectAs<vcCadObject>();
        if (o) AdoptTail(o);
    }
}

bool vcCadObjectList::AddHead(vcCadObject* object) {
    Changed();
    objects_.AddHead(object);
    return true;
}

bool vcCadObjectList::AddTail(vcCadObject* object) {
    Changed();
    objects_.AddTail(object);
    return true;
}

bool vcCadObjectList::InsertAfter(Position position, vcCadObject* object) {
    Changed();
    objects_.InsertAfter(position, object);
    return true;
}

bool vcCadObjectList::InsertBefore(Position position, vcCadObject* object) {
    Changed();
    objects_.InsertBefore(position, object);
    return true;
}

bool vcCadObjectList::AddTailList(vcCadObjectList* other, bool removeFromOther) {
    if (!other || other == this) return false;
    // An owning source allows two cases: moving into an owning list, or copying pointers into a
    // referring one. Moving into a referring list would leave the objects without an owner, and
    // copying into an owning list would give them two.
    if (other->owns_ && owns_ != removeFromOther) return false;
    if (!removeFromOther) {
        other->ForEach([this](vcCadObject* o) { AddTail(o); });
        return true;
    }
    // Through the other list's own unlinking, so a selection deselects as it goes.
    while (vcCadObject* o = other->RemoveHead()) AddTail(o);
    return true;
}

bool vcCadObjectList::CanTransform(int kind) const {
    for (Position p = GetHeadPosition(); p;)
        if (!GetNext(p)->CanTransform(kind)) return false;
    return true;
}

void vcCadObjectList::Transform(const geMatrix3& matrix) {
    ForEach([&matrix](vcCadObject* o) { o->Transform(matrix); });
}

// Only unlinks: an object taken from an owning list this way is the caller's to delete or hand on.
// TakeHead wraps it for that case.
vcCadObject* vcCadObjectList::RemoveHead() {
    Changed();
    return objects_.RemoveHead();
}
vcCadObject* vcCadObjectList::RemoveTail() {
    Changed();
    return objects_.RemoveTail();
}

void vcCadObjectList::RemoveAt(Position position) {
    Changed();
    if (position) objects_.RemoveAt(position);
}

void vcCadObjectList::Changed() const {
    // Owning lists are the design's layers and groups: box indexes over them go stale.
    if (owns_) vcBumpDesignChangeStamp();
}

bool vcCadObjectList::AdoptTail(std::unique_ptr<vcCadObject>& object) {
    if (!owns_ || !object) return false;
    // The caller's pointer is released only after the add succeeded, so on false the object still
    // belongs to the caller.
    if (!AddTail(object.get())) return false;
    object.release();
    return true;
}

std::unique_ptr<vcCadObject> vcCadObjectList::TakeHead() {
    // A referring list gives null, because the returned unique_ptr would delete an object that
    // someone else owns.
    if (!owns_ || IsEmpty()) return nullptr;
    return std::unique_ptr<vcCadObject>(RemoveHead());
}

std::unique_ptr<vcCadObject> vcCadObjectList::TakeAt(Position position) {
    if (!owns_ || !position) return nullptr;
    // Fetched before unlinking, since the position no longer leads to the object afterwards.
    vcCadObject* o = GetAt(position);
    RemoveAt(position);
    return std::unique_ptr<vcCadObject>(o);
}

void vcCadObjectList::CreateNewIds() {
    ForEach([](vcCadObject* o) { o->CreateNewId(); });
}

bool vcCadObjectList::HasObjectsOfClass(const arClass& cls, bool all) const {
    if (IsEmpty()) return false;
    for (Position p = GetHeadPosition(); p;) {
        const bool is = GetNext(p)->IsKindOf(cls);
        if (all && !is) return false;
        if (!all && is) return true;
    }
    // Reaching the end means that all objects matched when all is set, or that none did when it is
    // not, so the answer equals the flag. An empty list was already answered with false.
    return all;
}

bool vcCadObjectList::GetCommonLayerId(utUuid& id) const {
    CreateNilUuid(id);
    if (IsEmpty()) return false;
    // On a mixed list id keeps the first object's layer although the result is false, so callers
    // must test the result; only an empty list leaves it nil for certain.
    id = GetHead()->GetLayerId();
    for (Position p = GetHeadPosition(); p;)
        if (!(GetNext(p)->GetLayerId() == id)) return false;
    return true;
}
