#pragma once
// The ordered list of design objects: a layer's objects (owning), the selection
// (referring, vcSelectionList), undo snapshots and command scratch lists.
//
//     vcCadObjectList layerObjects(true);          // owns and deletes
//     layerObjects.AdoptTail(std::make_unique<vcCadContour>(...));
//     vcCadObjectList picked(layerObjects);        // refers, never deletes
//
// Ownership: an owning list deletes its objects when destroyed; a referring list
// never deletes. Raw AddHead/AddTail on an owning list hand the object over;
// prefer AdoptTail and TakeHead/TakeAt, which say so in the type. An object
// moves between owning containers only by being unlinked first; AddTailList
// refuses to copy owned objects into another owning list and to strip objects
// from an owning list into a referring one (either would free twice or leak).
//
// Positions stay valid while other nodes come and go; a null position is "none".
//
// Stored form, version 1: u32 1, u8 owns, u32 count, then each object. A list
// read back owns its objects whatever was stored; other versions throw
// "vcCadObjectList::Serialize - wrong version".
#include <cstdint>
#include <memory>

#include "arObject.h"
#include "geMatrix.h"
#include "utUuid.h"
#include "vcCadObject.h"  // complete: the node list can delete items
#include "vdPtrList.h"

class vcCadObjectList : public arObject {
    AR_DECLARE_SERIAL(vcCadObjectList)
public:
    using Position = vdPtrList<vcCadObject>::Position;
    static constexpr std::uint32_t kVersion = 1;

    // A list made by name while reading owns its objects.
    vcCadObjectList() : vcCadObjectList(true) {}
    explicit vcCadObjectList(bool owns) : owns_(owns) {}
    // Refers to the same objects as other, in order, without owning them.
    vcCadObjectList(const vcCadObjectList& other);
    vcCadObjectList& operator=(const vcCadObjectList&) = delete;
    ~vcCadObjectList() override;

    void Serialize(arArchive& ar) override;

    bool OwnsObjects() const { return owns_; }

    // ---- virtual list operations ---------------------------------------------
    virtual bool AddHead(vcCadObject* object);
    virtual bool AddTail(vcCadObject* object);
    // Null position: at the tail / at the head.
    virtual bool InsertAfter(Position position, vcCadObject* object);
    virtual bool InsertBefore(Position position, vcCadObject* object);
    // Appends every object of other in order, unlinking each from other first
    // with removeFromOther. False for null and for the ownership mixes above.
    virtual bool AddTailList(vcCadObjectList* other, bool removeFromOther);
    // True when every object accepts the kind (an empty list does).
    virtual bool CanTransform(int kind) const;
    virtual void Transform(const geMatrix3& matrix);
    // Unlink and return the object (never deleted here); null when empty.
    virtual vcCadObject* RemoveHead();
    virtual vcCadObject* RemoveTail();
    virtual void RemoveAt(Position position);

    // ---- ownership in the type (owning lists) ----------------------------------
    // Appends and takes ownership; false (object kept by the caller) on a
    // referring list or for null.
    bool AdoptTail(std::unique_ptr<vcCadObject>& object);
    bool AdoptTail(std::unique_ptr<vcCadObject>&& object) { return AdoptTail(object); }
    // Unlinks and hands ownership over; null on a referring list or when empty.
    std::unique_ptr<vcCadObject> TakeHead();
    std::unique_ptr<vcCadObject> TakeAt(Position position);
    // Deletes (owning) or forgets (referring) every object.
    void RemoveAll();

    // ---- walking ---------------------------------------------------------------
    int GetCount() const { return objects_.GetCount(); }
    bool IsEmpty() const { return objects_.IsEmpty(); }
    Position GetHeadPosition() const { return objects_.GetHeadPosition(); }
    Position GetTailPosition() const { return objects_.GetTailPosition(); }
    vcCadObject* GetHead() const { return objects_.GetHead(); }
    vcCadObject* GetTail() const { return objects_.GetTail(); }
    static vcCadObject* GetNext(Position& position) { return vdPtrList<vcCadObject>::GetNext(position); }
    static vcCadObject* GetPrev(Position& position) { return vdPtrList<vcCadObject>::GetPrev(position); }
    static vcCadObject* GetAt(Position position) { return vdPtrList<vcCadObject>::GetAt(position); }
    Position Find(const vcCadObject* object) const { return objects_.Find(object); }
    // The node list itself, for checking positions handed to scripts.
    const vdPtrList<vcCadObject>& Nodes() const { return objects_; }

    template <class Fn>
    void ForEach(Fn fn) const {
        for (Position p = GetHeadPosition(); p;) fn(GetNext(p));
    }

    void CreateNewIds();
    // False for an empty list; with all, true only when every object is of the
    // class (or derived); without, when any is.
    bool HasObjectsOfClass(const arClass& cls, bool all) const;
    // The first object's layer id (nil for an empty list); true only when every
    // object has it.
    bool GetCommonLayerId(utUuid& id) const;

protected:
    vdPtrList<vcCadObject>& Objects() { return objects_; }

private:
    void Changed() const;

    vdPtrList<vcCadObject> objects_;
    bool owns_;
};
