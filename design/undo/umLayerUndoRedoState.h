#pragma once
// Undo states of layers, the selection, sheets and toolpaths.
//
//     doc.AddUndoState(std::make_unique<umLayerCreateState>(kind, layer));        // after adding it
//     doc.AddUndoState(std::make_unique<umLayerDeleteState>(kind, layer, layers)); // before removing it
//
// Layer snapshot format: u32 version 1, the vcCadLayer as one archived object,
// i32 position (its 0-based index in the manager's list, -1 for none). A layer
// that still holds objects is never snapshotted: commands move or delete the
// objects first with the vector states.
//
// The sheet state's undo keeps the objects it removes from the other sheets, and
// the toolpath state's undo keeps the toolpath's stored bytes, so that their
// redo brings back what the undo took away.
//
// Counted memory: 32 plus the held snapshots and bytes; an order change 52.
// User-interface thread only.
#include <cstdint>
#include <memory>

#include "umObjectSnapshot.h"
#include "umUndoRedoState.h"

class vcCadLayer;
class vcCadLayerManager;
class vcSelectionList;
class veEntityGroup;
class mcToolpath;

class umLayerUndoRedoState : public umUndoRedoState {
public:
    umLayerUndoRedoState(std::int32_t kind, const vcCadLayer* layer);
    ~umLayerUndoRedoState() override;
    std::int32_t GetMemorySize() const override;

    const utUuid& GetLayerId() const { return layerId_; }
    umMemoryFile& GetSnapshotA() { return a_; }
    umMemoryFile& GetSnapshotB() { return b_; }

    // None for a null layer, one holding objects, or a write that throws.
    static umMemoryFile SnapshotLayer(const vcCadLayer* layer, std::int32_t position);
    // The layer and its position, or null for none, another version or a read
    // that throws.
    static std::unique_ptr<vcCadLayer> LoadLayer(const umMemoryFile& file, std::int32_t& position);

protected:
    // Copies the (empty) layer into keep, then removes and deletes it; false
    // without change when it is missing, holds objects or cannot be copied.
    bool RemoveLayerInto(vcDesignDocument* document, umMemoryFile& keep);
    // Adds the snapshot's layer back at its position and discards the snapshot.
    bool AddLayerFrom(vcDesignDocument* document, umMemoryFile& snapshot);

    utUuid layerId_;
    umMemoryFile a_;
    umMemoryFile b_;
};

// Built after the layer was added.
class umLayerCreateState : public umLayerUndoRedoState {
public:
    using umLayerUndoRedoState::umLayerUndoRedoState;
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;
};

// Built while the (empty) layer is still in the manager: copies it at once.
class umLayerDeleteState : public umLayerUndoRedoState {
public:
    umLayerDeleteState(std::int32_t kind, const vcCadLayer* layer, const vcCadLayerManager* layers);
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;
};

// Records one MoveLayerBackward (towardHead) or MoveLayerForward step.
class umLayerOrderChange : public umUndoRedoState {
public:
    static constexpr std::int32_t kMemorySize = 52;
    // The layer dialog's kinds for a move toward the head and toward the tail.
    static constexpr std::int32_t kKindTowardHead = 821;
    static constexpr std::int32_t kKindTowardTail = 822;

    umLayerOrderChange(std::int32_t kind, const utUuid& layerId, bool towardHead)
        : umUndoRedoState(kind), layerId_(layerId), towardHead_(towardHead) {}
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;
    std::int32_t GetMemorySize() const override { return kMemorySize; }

private:
    bool Step(vcDesignDocument* document, bool towardHead);

    utUuid layerId_;
    bool towardHead_;
};

// Built before the layer's visible flag is changed.
class umLayerVisibilityState : public umUndoRedoState {
public:
    umLayerVisibilityState(std::int32_t kind, const vcCadLayer* layer);
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;

private:
    bool Show(vcDesignDocument* document, bool visible);

    utUuid layerId_;
    bool visibleBefore_ = true;
};

// The selection as it was; undo selects it again, redo does nothing.
class umSelectionState : public umUndoRedoState {
public:
    umSelectionState(std::int32_t kind, const vcSelectionList* selection);
    ~umSelectionState() override;
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;

private:
    std::unique_ptr<veEntityGroup> selection_;
};

// A step that made sheetCount sheets. Undo removes every object on a sheet
// other than the first and keeps them; redo lays the sheets out again over the
// job's material block and puts the objects back where they were.
class umSheetCreateState : public umUndoRedoState {
public:
    umSheetCreateState(std::int32_t kind, std::int32_t sheetCount) : umUndoRedoState(kind), sheetCount_(sheetCount) {}
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;
    std::int32_t GetMemorySize() const override;

private:
    std::int32_t sheetCount_;
    umMemoryFile removed_;
    umPlaceMap places_;
};

// A toolpath the step added to the process-wide toolpath manager. Undo deletes
// it there (succeeding when it is gone already) keeping its stored bytes and
// place; redo puts it back.
class umToolpathCreateState : public umUndoRedoState {
public:
    umToolpathCreateState(std::int32_t kind, const mcToolpath* toolpath);
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;
    std::int32_t GetMemorySize() const override;

private:
    utUuid toolpathId_;
    umMemoryFile bytes_;
    int index_ = -1;
};
