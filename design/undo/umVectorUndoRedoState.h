#pragma once
// Undo states of design objects: created, deleted, modified, transformed,
// grouped, ungrouped and moved to another layer.
//
//     doc.AddUndoState(std::make_unique<umVectorDeleteState>(345, selection));  // before deleting
//     doc.AddUndoState(std::make_unique<umVectorCreateState>(322, added));      // after adding
//
// A state names its objects by UUID and keeps whole copies as memory snapshots
// (umObjectSnapshot.h) where it needs them; every Undo and Redo finds the
// objects by UUID in the document's layers, and copies come back with the same
// UUIDs, so older states still find them. Each object's layer and index are
// recorded when the state is built (from the current document) and whenever the
// state takes it out, and restoring puts it back there, so drawing order and the
// saved bytes return exactly.
//
// Before a step changes anything it finds the objects, copies them and reads and
// checks the replacement; a step that fails changes nothing and answers false.
//
// Counted memory: 32 + 16 per id + the lengths of both snapshots (a transform
// adds 144 for its two matrices). User-interface thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "geMatrix.h"
#include "umObjectSnapshot.h"
#include "umUndoRedoState.h"

class vcCadLayer;
class vcCadObject;
class vcCadObjectGroup;
class vcCadObjectList;
class veEntityGroup;

class umVectorUndoRedoState : public umUndoRedoState {
public:
    static constexpr std::int32_t kBytesPerId = 16;

    umVectorUndoRedoState(std::int32_t kind, const vcCadObject* object);
    umVectorUndoRedoState(std::int32_t kind, const vcCadObjectList* list);
    umVectorUndoRedoState(std::int32_t kind, const veEntityGroup* group);
    ~umVectorUndoRedoState() override;

    std::int32_t GetMemorySize() const override;

    const std::vector<utUuid>& GetIds() const { return ids_; }
    // The held snapshots (empty: none); open for inspection and fault injection.
    umMemoryFile& GetSnapshotA() { return a_; }
    umMemoryFile& GetSnapshotB() { return b_; }

protected:
    // Replaces the objects named by out with replacement (null: only takes
    // them out). The objects found must number from minFound to maxFound; their
    // copy goes to keep (null: no copy is kept). Changes nothing and answers
    // false when anything is missing, out of count or cannot be copied.
    bool Exchange(vcDesignDocument* document, const std::vector<utUuid>& out, int minFound, int maxFound,
                  umMemoryFile* keep, std::unique_ptr<vcCadObjectList> replacement);
    // Restores the snapshot's objects at their recorded places and discards the
    // snapshot; false without change when it is missing or unreadable.
    bool RestoreSnapshot(vcDesignDocument* document, umMemoryFile& snapshot);
    void RecordPlacesInCurrentDocument();

    std::vector<utUuid> ids_;
    umMemoryFile a_;
    umMemoryFile b_;
    umPlaceMap places_;
    // Length of the last snapshot read back: the next copy of the same objects
    // is about as long.
    std::size_t sizeHint_ = 0;
};

// Built after the objects were added.
class umVectorCreateState : public umVectorUndoRedoState {
public:
    using umVectorUndoRedoState::umVectorUndoRedoState;
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;
};

// Built before the objects are removed: copies them at once.
class umVectorDeleteState : public umVectorUndoRedoState {
public:
    umVectorDeleteState(std::int32_t kind, const vcCadObject* object);
    umVectorDeleteState(std::int32_t kind, const vcCadObjectList* list);
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;
};

// Built before the edit: copies the objects as they were.
class umVectorModifyState : public umVectorUndoRedoState {
public:
    umVectorModifyState(std::int32_t kind, const vcCadObject* object);
    umVectorModifyState(std::int32_t kind, const vcCadObjectList* list);
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;
};

// Undone by the inverse matrix, redone by the matrix; no copies. A matrix
// without an inverse cannot be undone that way: the state then copies the
// objects when built (build it before transforming) and its undo restores them.
class umVectorTransformState : public umVectorUndoRedoState {
public:
    static constexpr std::int32_t kMatrixBytes = 144;

    umVectorTransformState(std::int32_t kind, const vcCadObject* object, const geMatrix3& matrix);
    umVectorTransformState(std::int32_t kind, const vcCadObjectList* list, const geMatrix3& matrix);
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;
    std::int32_t GetMemorySize() const override;
    bool IsInvertible() const { return invertible_; }

private:
    void Prepare(const vcCadObjectList& objects);

    geMatrix3 inverse_;
    geMatrix3 forward_;
    bool invertible_ = false;
};

// ids: the members; built before grouping, copying the members.
class umVectorGroupState : public umVectorUndoRedoState {
public:
    umVectorGroupState(std::int32_t kind, const utUuid& groupId, const vcCadObjectList* members);
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;
    const utUuid& GetGroupId() const { return groupId_; }

private:
    utUuid groupId_;
};

// ids: the group; built before the group is dissolved, copying it. A group of
// one member can be undone too.
class umVectorUnGroupState : public umVectorUndoRedoState {
public:
    umVectorUnGroupState(std::int32_t kind, const vcCadObjectGroup* group, bool recursive);
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;

private:
    bool recursive_;
};

// Built before the move: from one source layer, or (without one) from the
// layer each object lies on then. Undo and redo check every layer and object
// before moving anything.
class umVectorLayerMoveState : public umVectorUndoRedoState {
public:
    umVectorLayerMoveState(std::int32_t kind, const vcCadObjectList* list, const vcCadLayer* from,
                           const vcCadLayer* to);
    umVectorLayerMoveState(std::int32_t kind, const vcCadObjectList* list, const vcCadLayer* to);
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;

private:
    bool Move(vcDesignDocument* document, bool undo);

    bool singleSource_;
    utUuid source_;
    utUuid target_;
    std::vector<utUuid> formerLayers_;
    // Where the objects stood on the target layer when last taken off it.
    umPlaceMap targetPlaces_;
};
