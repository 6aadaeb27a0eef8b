/*
 * Steps that reverse or repeat changes to layers, the selection, sheets and toolpaths. States keep
 * ids rather than pointers and look the target up again on each step, because an undo may have
 * deleted it and a redo built a new one. Where a step destroys something, the order is fixed: copy
 * first, remove second, and store the copy in the state last. The opposite step loads the copy,
 * hands the result to its manager and then drops the copy. A step that returns false therefore
 * mostly leaves the state able to run again.
 */
#include "umLayerUndoRedoState.h"

#include <vector>

#include "arArchive.h"
#include "mcMaterialBlock.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "vcCadLayer.h"
#include "vcDesignDocument.h"
#include "vcSelectionList.h"
#include "veEntityGroup.h"

// ---- umLayerUndoRedoState -----------------------------------------------------------

umLayerUndoRedoState::umLayerUndoRedoState(std::int32_t kind, const vcCadLayer* layer) : umUndoRedoState(kind) {
    // With a null layer the id stays default-constructed, and later steps depend on the manager's
    // lookup by that id.
    if (layer) layerId_ = layer->GetId();
}

umLayerUndoRedoState::~umLayerUndoRedoState() = default;

std::int32_t umLayerUndoRedoState::GetMemorySize() const {
    return kBaseMemorySize + static_cast<std::int32_t>(a_.size()) + static_cast<std::int32_t>(b_.size());
}

umMemoryFile umLayerUndoRedoState::SnapshotLayer(const vcCadLayer* layer, std::int32_t position) {
    // An empty file stands for "no copy"; callers test for it, since no exception gets this far
    // for a failed archive write.
    if (!layer || layer->GetCount() > 0) return {};
    return umWriteSnapshot([&](arArchive& ar) {
        ar.WriteObject(layer);
        // The position follows the layer object; LoadLayer must read the two in this same order.
        ar << position;
    });
}

std::unique_ptr<vcCadLayer> umLayerUndoRedoState::LoadLayer(const umMemoryFile& file, std::int32_t& position) {
    std::unique_ptr<vcCadLayer> layer;
    std::int32_t read = -1;
    const bool ok = umReadSnapshot(file, [&](arArchive& ar) {
        layer = ar.ReadObjectAs<vcCadLayer>();
        ar >> read;
    });
    // The layer may have been read although the position after it failed; the unique_ptr then
    // frees it here, and the caller's position keeps its old value.
    if (!ok || !layer) return nullptr;
    position = read;
    return layer;
}

bool umLayerUndoRedoState::RemoveLayerInto(vcDesignDocument* document, umMemoryFile& keep) {
    vcCadLayerManager* layers = umGetLayers(document);
    vcCadLayer* layer = layers ? layers->GetLayerWithId(layerId_) : nullptr;
    if (!layer || layer->GetCount() > 0) return false;
    // The index has to be read while the layer is still in the manager, so the copy comes before
    // RemoveLayer.
    umMemoryFile copy = SnapshotLayer(layer, layers->IndexOfLayer(layerId_));
    if (copy.empty()) return false;
    delete layers->RemoveLayer(layer);
    // Stored only now, so a failed step does not overwrite what keep held before.
    keep = std::move(copy);
    return true;
}

bool umLayerUndoRedoState::AddLayerFrom(vcDesignDocument* document, umMemoryFile& snapshot) {
    vcCadLayerManager* layers = umGetLayers(document);
    if (!layers) return false;
    std::int32_t position = -1;
    std::unique_ptr<vcCadLayer> layer = LoadLayer(snapshot, position);
    // The unique_ptr keeps the layer until the manager has accepted it. If AddLayer refuses, the
    // layer is freed here and the snapshot stays for another try.
    if (!layer || !layers->AddLayer(layer.get(), position)) return false;
    layer.release();
    // The layer is live again, so the copy is dropped; the next RemoveLayerInto writes a fresh one
    // with the position of that moment.
    snapshot = {};
    return true;
}

// Creation needs no copy up front: b_ is filled by the undo and emptied by the redo, so a redo
// without a prior undo finds nothing to load and returns false.
bool umLayerCreateState::Undo(vcDesignDocument* document) { return RemoveLayerInto(document, b_); }
bool umLayerCreateState::Redo(vcDesignDocument* document) { return AddLayerFrom(document, b_); }

umLayerDeleteState::umLayerDeleteState(std::int32_t kind, const vcCadLayer* layer, const vcCadLayerManager* layers)
    : umLayerUndoRedoState(kind, layer) {
    // A layer that still holds objects leaves a_ empty, and Undo then returns false.
    if (layer && layers) a_ = SnapshotLayer(layer, layers->IndexOfLayer(layer->GetId()));
}

bool umLayerDeleteState::Undo(vcDesignDocument* document) { return AddLayerFrom(document, a_); }
bool umLayerDeleteState::Redo(vcDesignDocument* document) { return RemoveLayerInto(document, a_); }

// ---- order and visibility ----------------------------------------------------------------

bool umLayerOrderChange::Step(vcDesignDocument* document, bool towardHead) {
    vcCadLayerManager* layers = umGetLayers(document);
    vcCadLayer* layer = layers ? layers->GetLayerWithId(layerId_) : nullptr;
    if (!layer) return false;
    // One step each way: with towardHead_ true, Redo calls MoveLayerBackward and Undo calls
    // MoveLayerForward. The manager's own answer is passed on as the result.
    return towardHead ? layers->MoveLayerBackward(layer) : layers->MoveLayerForward(layer);
}

bool umLayerOrderChange::Undo(vcDesignDocument* document) { return Step(document, !towardHead_); }
bool umLayerOrderChange::Redo(vcDesignDocument* document) { return Step(document, towardHead_); }

umLayerVisibilityState::umLayerVisibilityState(std::int32_t kind, const vcCadLayer* layer) : umUndoRedoState(kind) {
    if (!layer) return;
    layerId_ = layer->GetId();
    visibleBefore_ = layer->IsVisible();
}

bool umLayerVisibilityState::Show(vcDesignDocument* document, bool visible) {
    vcCadLayerManager* layers = umGetLayers(document);
    vcCadLayer* layer = layers ? layers->GetLayerWithId(layerId_) : nullptr;
    if (!layer) return false;
    layer->SetVisible(visible);
    layer->NotifyChanged();
    return true;
}

bool umLayerVisibilityState::Undo(vcDesignDocument* document) { return Show(document, visibleBefore_); }
// Only the old flag is stored, so the redo is its opposite: a layer visible before is hidden by
// Redo. This holds only for steps that really toggled the flag.
bool umLayerVisibilityState::Redo(vcDesignDocument* document) { return Show(document, !visibleBefore_); }

// ---- selection ------------------------------------------------------------------------------

umSelectionState::umSelectionState(std::int32_t kind, const vcSelectionList* selection) : umUndoRedoState(kind) {
    if (selection) selection_ = std::make_unique<veEntityGroup>(selection, false);
}

umSelectionState::~umSelectionState() = default;

bool umSelectionState::Undo(vcDesignDocument* document) {
    // An empty or missing recorded selection leaves the present selection as it is instead of
    // clearing it.
    if (document && selection_ && selection_->GetCount() > 0) {
        document->ClearSelection();
        selection_->SetSelected(document, true);
    }
    return true;
}

bool umSelectionState::Redo(vcDesignDocument*) { return true; }

// ---- sheets -------------------------------------------------------------------------------------

std::int32_t umSheetCreateState::GetMemorySize() const {
    return kBaseMemorySize + static_cast<std::int32_t>(removed_.size());
}

bool umSheetCreateState::Undo(vcDesignDocument* document) {
    vcCadLayerManager* layers = umGetLayers(document);
    if (!layers) return true;
    // Copy what goes before anything goes: a copy that cannot be made fails the
    // step with the objects still in place.
    std::vector<utUuid> ids;
    vcCadObjectList onOtherSheets(false);
    for (int l = 0; l < layers->GetCount(); ++l)
        layers->GetLayerAt(l)->GetObjects().ForEach([&](vcCadObject* o) {
            // Objects on sheet 0 stay; the ids and the list collect the rest in the same walk.
            if (o->GetSheetIndex() == 0) return;
            ids.push_back(o->GetId());
            onOtherSheets.AddTail(o);
        });
    umMemoryFile copy = umObjects::Snapshot(&onOtherSheets);
    // Snapshot also returns an empty file for an empty list, so an empty copy means failure only
    // when there were objects to copy.
    if (!ids.empty() && copy.empty()) return false;
    umPlaceMap places;
    // Places are indexes in the full layer lists, so they must be recorded before the removal
    // shifts them.
    umObjects::RecordPlaces(*layers, ids, places);
    onOtherSheets.RemoveAll();
    auto removed = std::make_unique<vcCadObjectList>(true);
    layers->RemoveObjectsOnOtherSheets(removed.get());
    // Goes through umObjects::Delete rather than simply dropping the list, so that component faces
    // are detached before their objects are destroyed.
    umObjects::Delete(std::move(removed));
    removed_ = std::move(copy);
    places_ = std::move(places);
    return true;
}

bool umSheetCreateState::Redo(vcDesignDocument* document) {
    vcCadLayerManager* layers = umGetLayers(document);
    if (!layers) return false;
    std::unique_ptr<vcCadObjectList> objects;
    // Loaded before the sheets are touched: an unreadable copy fails the redo with the layout
    // unchanged. An empty removed_ just means there is nothing to bring back.
    if (!removed_.empty()) {
        objects = umObjects::Load(removed_);
        if (!objects) return false;
    }
    const geBox3& block = GetAppMaterialBlock().Box;
    geBox2 box;
    // Only the block's X and Y extents matter for sheets; without a valid block the box is passed
    // on as default-constructed.
    if (!block.IsInvalid()) {
        box.MinX = block.MinX;
        box.MinY = block.MinY;
        box.MaxX = block.MaxX;
        box.MaxY = block.MaxY;
    }
    layers->SetupSheets(static_cast<std::uint32_t>(sheetCount_), box, false);
    removed_ = {};
    // Comes after SetupSheets, so the objects return to a document that already has its sheets.
    // Restore refuses an empty list, hence the test.
    if (objects && !objects->IsEmpty()) return umObjects::Restore(*layers, std::move(objects), places_);
    return true;
}

// ---- toolpaths ----------------------------------------------------------------------------------

umToolpathCreateState::umToolpathCreateState(std::int32_t kind, const mcToolpath* toolpath) : umUndoRedoState(kind) {
    if (toolpath) toolpathId_ = toolpath->GetId();
}

std::int32_t umToolpathCreateState::GetMemorySize() const {
    return kBaseMemorySize + static_cast<std::int32_t>(bytes_.size());
}

bool umToolpathCreateState::Undo(vcDesignDocument*) {
    mcToolpathManager& manager = GetToolpathManager();
    const mcToolpath* toolpath = manager.FindToolpath(toolpathId_);
    if (!toolpath) return true;  // the user deleted it already
    // Kept in the list rather than lost when it cannot be copied.
    umMemoryFile bytes = umWriteSnapshot([toolpath](arArchive& ar) { ar.WriteObject(toolpath); });
    if (bytes.empty()) return false;
    // Read before the deletion, after which the id is no longer in the manager.
    index_ = manager.GetToolpathIndex(toolpathId_);
    manager.DeleteToolpath(toolpathId_);
    bytes_ = std::move(bytes);
    return true;
}

bool umToolpathCreateState::Redo(vcDesignDocument*) {
    if (bytes_.empty()) return true;  // undo found nothing to remove
    std::unique_ptr<mcToolpath> toolpath;
    if (!umReadSnapshot(bytes_, [&toolpath](arArchive& ar) { toolpath = ar.ReadObjectAs<mcToolpath>(); }))
        return false;
    if (!toolpath) return false;
    // Back after the toolpath that stood before it; the manager inserts only
    // after an index, so a former first toolpath goes in last and walks up.
    mcToolpathManager& manager = GetToolpathManager();
    // A toolpath that stood at index 3 goes in after index 2. Index 0 has no predecessor and
    // passes -1.
    const bool ok = manager.InsertToolpath(std::move(toolpath), index_ > 0 ? index_ - 1 : -1);
    // The loop moves whichever toolpath is current, so it relies on the insertion having made the
    // new one current. It ends at index 0 or when a move is refused.
    if (ok && index_ == 0)
        while (manager.GetCurrentIndex() > 0 && manager.MoveCurrentUp()) {
        }
    if (!ok) return false;
    // Cleared only after success; empty bytes also make a second Redo without an Undo do nothing.
    bytes_ = {};
    return true;
}
