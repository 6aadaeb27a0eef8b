#pragma once
// The document's selection and the monitors that watch it.
//
//     vcSelectionList& sel = *doc.GetSelection();
//     for (vcCadObject* o : picked) sel.Add(o, true, true);   // batched
//     sel.GroupSelectionFinished();                            // one change
//
// The selection refers to objects that layers own and never deletes them.
// Membership is kept apart from the objects' selected bit (ClearKeepingFlags
// lets the two differ): Add answers false for an object already in this or
// another selection, so an object is never listed twice. An object destroyed
// while selected leaves its selection from its destructor.
//
// Monitors are told synchronously, newest attached first, from inside the
// changing call; they must not attach or detach monitors of the same selection
// while being called. User-interface thread only.
#include <cstdint>

#include "geBox.h"
#include "vcCadObjectList.h"
#include "veDesignServices.h"

class vcSelectionList;
class vcCadObject;
struct vcHitTestRequest;

class vcSelectionMonitor {
public:
    vcSelectionMonitor() = default;
    vcSelectionMonitor(const vcSelectionMonitor&) = delete;
    vcSelectionMonitor& operator=(const vcSelectionMonitor&) = delete;
    // Detaches.
    virtual ~vcSelectionMonitor();

    // False vetoes selecting the object.
    virtual bool CanSelect(vcCadObject* object);
    virtual void ObjectAdded(vcCadObject* object);
    virtual void ObjectRemoved(vcCadObject* object);
    virtual void SelectionChanged();
    virtual void SelectionTransformed();
    virtual void SelectionCleared();
    virtual void SelectionEdited();

    // False for null or when that selection already holds this monitor.
    bool Attach(vcSelectionList* selection);
    void Detach();
    vcSelectionList* GetSelection() const { return selection_; }

private:
    friend class vcSelectionList;
    vcSelectionList* selection_ = nullptr;
};

class vcSelectionList : public vcCadObjectList, public veSelectionList {
public:
    vcSelectionList();
    vcSelectionList(const vcSelectionList&) = delete;
    vcSelectionList& operator=(const vcSelectionList&) = delete;
    // Clears (monitors hear it), detaches every monitor, deletes no object.
    ~vcSelectionList() override;

    // False when a monitor refuses or the object is already a member.
    bool Add(vcCadObject* object, bool atTail, bool batch);
    // Clears the object's selected bit in any case; false when not a member.
    bool Remove(vcCadObject* object, bool batch);
    void Clear();
    // Empties the list without touching the objects' selected bits.
    void ClearKeepingFlags();
    void GroupSelectionFinished();
    void NotifySelectionEdited();
    bool CanSelect(vcCadObject* object);
    const geBox2& GetBoundingBox();
    // Forgets the cached box (after the selected objects were edited in place).
    void DropCachedBox() { bounds_.SetInvalid(); }
    bool HitTest(vcHitTestRequest& request);
    int RemoveObjectsOfClass(const arClass& cls);
    int RemoveOnLayer(const utUuid& layerId);
    int CountNotTransformable(int kind) const;
    int RemoveNotTransformable(int kind);
    bool AddMonitor(vcSelectionMonitor* monitor);
    bool RemoveMonitor(vcSelectionMonitor* monitor);

    std::uint32_t GetChangeCounter() const { return changeCounter_; }
    bool IsMember(const vcCadObject* object) const;

    // ---- list operations ----------------------------------------------------
    bool AddHead(vcCadObject* object) override { return Add(object, false, false); }
    bool AddTail(vcCadObject* object) override { return Add(object, true, false); }
    bool InsertAfter(Position, vcCadObject*) override { return false; }
    bool InsertBefore(Position, vcCadObject*) override { return false; }
    bool AddTailList(vcCadObjectList* other, bool removeFromOther) override;
    void Transform(const geMatrix3& matrix) override;
    vcCadObject* RemoveHead() override;
    vcCadObject* RemoveTail() override;
    void RemoveAt(Position position) override;

    // ---- veSelectionList ------------------------------------------------------
    void ForEachObject(const std::function<void(veDesignObject&)>& fn) const override;
    bool Add(veDesignObject* object, bool atTail, bool batch) override;
    bool Remove(veDesignObject* object, bool batch) override;

private:
    friend class vcCadObject;
    // Called by a selected object's destructor.
    void ObjectDestroyed(vcCadObject* object);
    // Unlinks a member and tells the monitors; the caller finishes the change.
    void Unlink(Position position);
    template <class Pred>
    int RemoveWhere(Pred pred);
    template <class Fn>
    void ForEachMonitor(Fn fn);
    void FinishChange();

    geBox2 bounds_;
    vdPtrList<vcSelectionMonitor> monitors_;
    std::uint32_t changeCounter_ = 0;
};
