/*
 * Undoes and redoes changes to components, which live both as nodes in the model manager's tree
 * and as faces on the document's layers. States find their nodes and faces by id on each call, so
 * what comes back must carry the ids it had before. Deleting and importing keep the detached nodes
 * in a umComponentMover, creating keeps a serialized snapshot, and grouping and ungrouping share
 * Dissolve and Regroup, which swap one snapshot for another. Operations that have to build
 * something anew go through a table of commands that must be set beforehand. Masters are counted
 * by reference, so each path that detaches an instance releases its master, and each path that
 * puts one back adds the reference again.
 */
#include "umComponentStates.h"

#include <algorithm>
#include <limits>
#include <new>
#include <unordered_set>
#include <utility>

#include "CorvaneModelManager.h"
#include "arArchive.h"
#include "cmDistortedInstanceNode.h"
#include "cmGroupNode.h"
#include "cmInstanceNode.h"
#include "cmModelNode.h"
#include "cmObjectNode.h"
#include "cmObjectNodeProperties.h"
#include "vcCadContour.h"
#include "vcCadModelPreview.h"
#include "vcDistortableObject.h"
#include "vcEnvelopeDistorter.h"
#include "vcCadLayer.h"
#include "vcCadObject.h"
#include "vcCadObjectList.h"
#include "vcComponentPreview.h"
#include "vcDesignDocument.h"
#include "vcSelectionList.h"
#include "vdContour.h"

namespace {

// Null until umSetComponentCommands is called, so the code that uses it tests both the table and
// the entry it needs before it changes anything.
const umComponentCommands* commandTable = nullptr;

// After every change of the tree: the faces and the composite show it.
void Refresh(vcDesignDocument* document, CorvaneModelManager& manager) {
    document->Refresh2DView(true);
    manager.UpdateCompositeModel(true, true);
}

// The instances' references to their masters, for a node and everything below it.
void ReleaseMasters(cmModelTree& tree, cmObjectNode& node) {
    // A group passes the call on to its members and an instance handles its own master; for other
    // kinds of node nothing happens. RemoveNodes collects the masters left without references in a
    // separate step afterwards.
    if (auto* group = dynamic_cast<cmGroupNode*>(&node)) group->ReleaseMasterReferences(tree);
    else if (auto* instance = dynamic_cast<cmInstanceNode*>(&node)) tree.ReleaseMasterReference(instance->GetMasterId(), false);
}

// Counterpart of ReleaseMasters: a node that was released on leaving the tree must pass through
// here once on its return, or its master's count stays too low and the master may be taken while
// still in use.
void AddMasterReferences(cmModelTree& tree, cmObjectNode& node) {
    if (auto* group = dynamic_cast<cmGroupNode*>(&node)) group->AddMasterReferences(tree);
    else if (auto* instance = dynamic_cast<cmInstanceNode*>(&node)) tree.AddMasterReference(instance->GetMasterId());
}

// Touches no counts, since it gets no tree. It is meant for nodes whose references were already
// released and that are about to be deleted.
void ClearMasterIds(cmObjectNode& node) {
    if (auto* group = dynamic_cast<cmGroupNode*>(&node)) group->ClearMasterIds();
    else if (auto* instance = dynamic_cast<cmInstanceNode*>(&node)) instance->ClearMasterIds();
}

// The ids that name top-level components, in the tree's order.
std::vector<utUuid> KeepTopLevelIds(const cmModelTree& tree, const std::vector<utUuid>& ids) {
    // The set serves only for lookup; the result's order comes from walking the root's children.
    // Ids of nested or unknown nodes drop out and duplicates collapse: with a tree A, B, C, the
    // ids C, A, A give A, C.
    const std::unordered_set<utUuid, umUuidHash> wanted(ids.begin(), ids.end());
    std::vector<utUuid> kept;
    const cmGroupNode& root = tree.GetRoot();
    for (std::size_t i = 0; i < root.GetChildCount(); ++i)
        if (wanted.count(root.GetChild(i)->GetId())) kept.push_back(root.GetChild(i)->GetId());
    return kept;
}

bool IsTopLevel(const cmModelTree& tree, const utUuid& id) {
    const cmObjectNode* node = tree.FindNode(id);
    // A node without a parent counts as top-level too, not just a direct child of the root.
    return node && (!node->GetParent() || node->GetParent() == &tree.GetRoot());
}

// Deletes a face that left the design: detached first, so that its node stays.
void DropFace(std::unique_ptr<vcCadObject> face) {
    if (!face) return;
    // The face itself is deleted when the parameter goes out of scope at the end of the function,
    // by which time it no longer names a node.
    if (vcComponentPreview* preview = AsComponentPreview(face.get())) preview->ClearNodeId();
}

// Takes one object off its layer (out of the selection first) into an owning list.
std::unique_ptr<vcCadObjectList> UnlinkOne(vcDesignDocument* document, const umObjects::Found& hit,
                                           umPlaceMap* places) {
    // The selection holds plain pointers to objects, so the object leaves it before its owner
    // changes. Callers pass null for places when the face will be made anew instead of being put
    // back.
    if (hit.object->IsSelected())
        if (vcSelectionList* selection = document->GetSelection()) selection->Remove(hit.object, false);
    return umObjects::Unlink({hit}, places);
}

// The faces found, each a component preview, and exactly `count` of them
// (count < 0: any number above 0); empty otherwise.
std::vector<umObjects::Found> LocateFaces(const vcCadLayerManager& layers, const std::vector<utUuid>& ids,
                                          int count) {
    std::vector<umObjects::Found> hits = umObjects::Locate(layers, ids);
    // All or nothing: three ids of which one has no object give two hits, and the caller gets an
    // empty list. Callers therefore need to test only for emptiness, and may use
    // AsComponentPreview on each hit without a null check.
    const bool countOk = count < 0 ? !hits.empty() : static_cast<int>(hits.size()) == count;
    const bool allFaces =
        std::all_of(hits.begin(), hits.end(), [](const umObjects::Found& f) { return IsComponentPreview(f.object); });
    if (!countOk || !allFaces) hits.clear();
    return hits;
}

// The number of objects of a list, and whether each is a component preview.
bool AllComponentPreviews(const vcCadObjectList& list, int& count) {
    // An empty list yields true with a count of 0, so the caller has to check the count as well.
    count = 0;
    bool all = true;
    list.ForEach([&](vcCadObject* o) {
        ++count;
        all = all && IsComponentPreview(o);
    });
    return all;
}

void ReleaseImages(const std::vector<umObjects::Found>& hits) {
    // Relies on hits that came from LocateFaces, since the cast isn't checked. Images are released
    // before a face is written to a snapshot; a path that then fails has to call UpdateImage to
    // bring them back.
    for (const umObjects::Found& f : hits) AsComponentPreview(f.object)->ReleaseImage();
}

void UpdateImages(const vcCadObjectList& list) {
    list.ForEach([](vcCadObject* o) {
        if (vcComponentPreview* preview = AsComponentPreview(o)) preview->UpdateImage();
    });
}

// The model preview a component's distorter face draws through, or null.
vcCadModelPreview* InnerPreview(const vcCadObject* face) {
    // A null face or a wrong type at either step ends in null, so callers test just the final
    // result.
    const auto* distorter = dynamic_cast<const vcEnvelopeDistorter*>(face);
    const auto* wrapper =
        distorter ? dynamic_cast<const vcDistortableComponentPreview*>(distorter->GetDistortable()) : nullptr;
    return wrapper ? wrapper->GetModelPreview() : nullptr;
}

// The component preview of a one-object list.
vcComponentPreview* SingleFace(const vcCadObjectList& list) {
    vcCadObject* only = nullptr;
    int count = 0;
    list.ForEach([&](vcCadObject* o) {
        only = o;
        ++count;
    });
    // The list still owns the object, so the pointer must be used before the list is deleted.
    return count == 1 ? AsComponentPreview(only) : nullptr;
}

}  // namespace

// The pointer is stored, not a copy of the table, so the table must outlive every state that may
// still be undone or redone.
void umSetComponentCommands(const umComponentCommands* table) { commandTable = table; }
const umComponentCommands* umGetComponentCommands() { return commandTable; }

CorvaneModelManager* umGetModelManager(vcDesignDocument* document) {
    // Null for a null document, so a caller that has checked the manager may use the document
    // without a check of its own.
    return document ? CorvaneModelManager::FromComponentHost(document->GetComponentHost()) : nullptr;
}

// ---- umComponentMover ---------------------------------------------------------------------

umComponentMover::umComponentMover(vcDesignDocument* document, const std::vector<cmObjectNode*>& nodes) {
    for (const cmObjectNode* node : nodes)
        if (node) requested_.push_back(node->GetId());
    // Sorting into tree order matters for RestoreNodes, which relies on the nodes having been
    // removed from front to back. Without a manager the ids stay as they were given.
    if (CorvaneModelManager* manager = umGetModelManager(document)) requested_ = KeepTopLevelIds(*manager, requested_);
}

umComponentMover::umComponentMover(vcDesignDocument*, const cmObjectNode* node) {
    // A single id needs no sorting, so neither the document nor the node's level is looked at
    // here.
    if (node) requested_.push_back(node->GetId());
}

umComponentMover::~umComponentMover() {
    // The held instances still name their masters; deleting them must not reach
    // into whatever tree holds a master of that id by then.
    for (const auto& node : removedNodes_) ClearMasterIds(*node);
    removedNodes_.clear();
    releasedMasters_.clear();
}

std::int32_t umComponentMover::GetMemorySize() const {
    // Summed as size_t and capped at the largest 32-bit value, so that the cast can't turn a very
    // large total negative.
    std::size_t size = kBytesPerId * (requested_.size() + removed_.size() + formerPlaces_.size());
    for (const auto& node : removedNodes_) size += node->GetMemorySize();
    for (const auto& master : releasedMasters_) size += master->GetMemorySize();
    return static_cast<std::int32_t>(std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max()));
}

bool umComponentMover::RemoveNodes(vcDesignDocument* document) {
    CorvaneModelManager* manager = umGetModelManager(document);
    // Refuses while anything is still held from an earlier removal, so a second call without a
    // RestoreNodes in between can't mix two sets of nodes.
    if (requested_.empty() || !manager || !removed_.empty() || !removedNodes_.empty() || !releasedMasters_.empty())
        return false;
    for (const utUuid& id : requested_) {
        // An id that is no longer in the tree is skipped without failing the call, so the result
        // is true even if fewer nodes were removed than requested.
        if (!manager->FindNode(id)) continue;
        utUuid before;
        // The place is taken after the earlier nodes have left. With X, A, B and both A and B
        // removed, each records X as the node before it. A nil id means that there was none.
        if (!manager->GetPreviousSiblingId(id, before)) CreateNilUuid(before);
        std::unique_ptr<cmObjectNode> node = manager->DetachNode(id);
        if (!node) continue;
        ReleaseMasters(*manager, *node);
        node->SetParent(nullptr);
        // The three lists grow together: entry i of each belongs to the same node, and
        // RestoreNodes depends on that.
        removed_.push_back(id);
        formerPlaces_.push_back(before);
        removedNodes_.push_back(std::move(node));
    }
    // Where the masters about to be taken stand, so that they go back there.
    const auto& masters = manager->GetMasters();
    // The indexes are read before anything is taken, as taking shifts the rest. The test must pick
    // the same masters in the same order as TakeUnreferencedMasters, because the two lists are
    // later paired by position.
    for (std::size_t i = 0; i < masters.size(); ++i)
        if (masters[i]->GetCount() <= 0 && masters[i]->GetNode()) masterPlaces_.push_back(i);
    // Runs after the loop so that a master shared by several removed instances has lost all their
    // references: with two instances the count goes from 2 to 0, and only then may it be taken.
    manager->TakeUnreferencedMasters(releasedMasters_);
    // The root's stored box must not keep the extent of what left.
    manager->RecalculateBounds();
    return true;
}

bool umComponentMover::RestoreNodes(vcDesignDocument* document) {
    CorvaneModelManager* manager = umGetModelManager(document);
    // Also false when the last RemoveNodes found none of its nodes, since nothing is held then.
    if (requested_.empty() || !manager || removed_.empty() || formerPlaces_.empty() || removedNodes_.empty())
        return false;
    // In ascending order of former index: the masters before each are back already.
    for (std::size_t i = 0; i < releasedMasters_.size(); ++i)
        manager->InsertMaster(releasedMasters_[i], i < masterPlaces_.size() ? masterPlaces_[i]
                                                                  : std::numeric_limits<std::size_t>::max());
    releasedMasters_.clear();  // a master the tree refused (its id is there already) goes
    masterPlaces_.clear();
    // Last removed first: each former place is then in the tree again.
    for (std::size_t i = removedNodes_.size(); i-- > 0;) {
        // For X, A, B with A and B removed, B goes in after X first and A after X next, which
        // gives X, A, B again; the opposite order would give X, B, A.
        std::unique_ptr<cmObjectNode>& node = removedNodes_[i];
        node->SetSelected(false);
        AddMasterReferences(*manager, *node);
        const utUuid& before = formerPlaces_[std::min(i, formerPlaces_.size() - 1)];
        // A nil place was the first at the top level.
        if (IsNilUuid(before) || !manager->FindNode(before)) manager->InsertNode(node, false);
        else manager->InsertNodeAfter(node, before);
    }
    removedNodes_.clear();
    manager->RecalculateBounds();
    removed_.clear();
    formerPlaces_.clear();
    return true;
}

// ---- snapshot -----------------------------------------------------------------------------

umMemoryFile umComponentSnapshot::Write(cmObjectNode* master, cmObjectNode* node, vcCadObject* face) {
    // Read takes the objects in this same order, so a change to one needs the same change to the
    // other. The objects remain the caller's, which is what lets Undo put them back if writing
    // fails.
    return umWriteSnapshot([&](arArchive& ar) {
        ar.WriteObject(master);
        ar.WriteObject(node);
        ar.WriteObject(face);
    });
}

bool umComponentSnapshot::Read(const umMemoryFile& file, Contents& contents) {
    // Reading fills a local first, so the caller's contents stay untouched on failure.
    Contents read;
    const bool ok = umReadSnapshot(file, [&read](arArchive& ar) {
        read.master = ar.ReadObjectAs<cmObjectNode>();
        read.node = ar.ReadObjectAs<cmInstanceNode>();
        read.face = ar.ReadObjectAs<vcCadObject>();
    });
    if (!ok) {
        // The face may have been read before the failure, and it must be detached before it is
        // deleted or it could affect the node it names.
        DropFace(std::move(read.face));
        return false;
    }
    contents = std::move(read);
    return true;
}

// ---- umComponentCreate --------------------------------------------------------------------

umComponentCreate::umComponentCreate(std::int32_t kind, const cmInstanceNode* node, bool workingModel)
    : umUndoRedoState(kind), workingModel_(workingModel ? 1 : 0) {
    if (!node) return;
    nodeId_ = node->GetId();
    masterId_ = node->GetMasterId();
}

bool umComponentCreate::Undo(vcDesignDocument* document) {
    CorvaneModelManager* manager = umGetModelManager(document);
    if (!manager) return false;
    auto* node = dynamic_cast<cmInstanceNode*>(manager->FindNode(nodeId_));
    // Applies only to an instance whose master is a model node; anything else is refused before
    // the first change.
    if (!node || !dynamic_cast<cmModelNode*>(manager->FindMaster(node->GetMasterId()))) return false;
    // The node is marked just for this rendering, which must happen while node and master are
    // still in the tree.
    if (workingModel_) {
        manager->ResetWorkingModel();
        node->SetRenderMark(true);
        manager->RenderWorkingModel();
        node->SetRenderMark(false);
    }
    utUuid before;
    if (!manager->GetPreviousSiblingId(nodeId_, before)) CreateNilUuid(before);
    const utUuid masterId = node->GetMasterId();
    std::unique_ptr<cmObjectNode> owned = manager->DetachNode(nodeId_);
    owned->SetParent(nullptr);
    // The reference is released first and the master taken next, so that the snapshot can hold
    // master, node and face together.
    manager->ReleaseMasterReference(masterId, false);
    std::unique_ptr<cmObjectNode> master = manager->TakeMasterModel(masterId);

    std::unique_ptr<vcCadObjectList> face;
    vcCadLayerManager* layers = umGetLayers(document);
    // The face is optional: without one, or without layers, a null face goes into the snapshot and
    // the undo carries on.
    if (owned->HasAssociatedPreview() && layers) {
        const std::vector<umObjects::Found> hits = LocateFaces(*layers, {owned->GetAssociatedPreviewId()}, 1);
        if (!hits.empty()) {
            face = UnlinkOne(document, hits.front(), &places_);
            // The hits remain valid after unlinking, because the list in face now owns the
            // objects.
            ReleaseImages(hits);
        }
    }
    vcCadObject* faceObject = face ? face->GetHead() : nullptr;
    snapshot_ = umComponentSnapshot::Write(master.get(), owned.get(), faceObject);
    if (snapshot_.empty()) {
        // Nothing to come back from: put everything where it was.
        manager->AddMaster(master);
        manager->AddMasterReference(masterId);
        if (IsNilUuid(before)) manager->InsertNode(owned, false);
        else manager->InsertNodeAfter(owned, before);
        if (face) {
            UpdateImages(*face);
            umObjects::Restore(*layers, std::move(face), places_);
        }
        return false;
    }
    if (face) umObjects::Delete(std::move(face));  // detaches the face first
    formerPlace_ = before;
    // The reference was already released above, so the instance forgets its master before it is
    // deleted and can't reach into the tree a second time.
    static_cast<cmInstanceNode*>(owned.get())->ClearMasterIds();
    owned.reset();
    master.reset();
    manager->RecalculateBounds();
    Refresh(document, *manager);
    return true;
}

bool umComponentCreate::Redo(vcDesignDocument* document) {
    CorvaneModelManager* manager = umGetModelManager(document);
    if (snapshot_.empty() || !manager) return false;
    umComponentSnapshot::Contents read;
    if (!umComponentSnapshot::Read(snapshot_, read)) return false;
    vcCadLayerManager* layers = umGetLayers(document);
    auto* instance = dynamic_cast<cmInstanceNode*>(read.node.get());
    // Refused if master or instance is missing, if the node's id is already in the tree, if a face
    // has no layers to go to, or if the master is present while the instance names another one.
    // The snapshot is cleared only after these checks, so a refused redo still has its data.
    if (!read.master || !instance || manager->FindNode(read.node->GetId()) || (read.face && !layers) ||
        (manager->FindMasterEntry(read.master->GetId()) && instance->GetMasterId() != read.master->GetId())) {
        DropFace(std::move(read.face));
        return false;
    }
    snapshot_.clear();
    // Copied now, because the instance is handed to the tree further down.
    const utUuid masterId = instance->GetMasterId();
    manager->AddMaster(read.master);  // refused when it is there already: the read copy goes
    manager->AddMasterReference(masterId);
    // Where it stood when undone (a merge places its result after its last
    // source); the tree's end when that node has gone meanwhile.
    if (IsNilUuid(formerPlace_)) manager->InsertNode(read.node, false);
    else if (!manager->FindNode(formerPlace_) || !manager->InsertNodeAfter(read.node, formerPlace_))
        manager->InsertNode(read.node, true);
    manager->RecalculateBounds();
    if (read.face) {
        // An owning list: the face is released into it, and Restore then takes the list. The plain
        // pointer is kept so the image can be rebuilt once the face is back on its layer.
        auto list = std::make_unique<vcCadObjectList>(true);
        vcCadObject* face = read.face.release();
        list->AddTail(face);
        umObjects::Restore(*layers, std::move(list), places_);
        if (vcComponentPreview* preview = AsComponentPreview(face)) preview->UpdateImage();
    }
    if (workingModel_) manager->ResetWorkingModel();
    Refresh(document, *manager);
    return true;
}

// A fixed share plus the snapshot, which is filled only while the creation is undone: with 1000
// bytes stored the result is 1072, and after a redo it is 72 again.
std::int32_t umComponentCreate::GetMemorySize() const { return 72 + static_cast<std::int32_t>(snapshot_.size()); }

// ---- umComponentDelete --------------------------------------------------------------------

umComponentDelete::umComponentDelete(std::int32_t kind, vcDesignDocument* document,
                                     const std::vector<cmObjectNode*>& nodes)
    : umUndoRedoState(kind), mover_(std::make_unique<umComponentMover>(document, nodes)) {
    // Constructing the state carries out the deletion, so the nodes must not be used through the
    // caller's pointers afterwards as if they were still in the tree.
    mover_->RemoveNodes(document);
}

umComponentDelete::~umComponentDelete() = default;

bool umComponentDelete::Undo(vcDesignDocument* document) {
    CorvaneModelManager* manager = umGetModelManager(document);
    if (!manager) return false;
    // The views are refreshed even when nothing could be restored, and the result tells the caller
    // which it was.
    const bool restored = mover_->RestoreNodes(document);
    Refresh(document, *manager);
    return restored;
}

bool umComponentDelete::Redo(vcDesignDocument* document) {
    CorvaneModelManager* manager = umGetModelManager(document);
    if (!manager || !mover_->RemoveNodes(document)) return false;
    Refresh(document, *manager);
    return true;
}

std::int32_t umComponentDelete::GetMemorySize() const { return 32 + mover_->GetMemorySize(); }

// ---- umComponentImport --------------------------------------------------------------------

umComponentImport::umComponentImport(std::int32_t kind, vcDesignDocument* document, const cmObjectNode* node,
                                     vcComponentPreview* face)
    : umUndoRedoState(kind), mover_(std::make_unique<umComponentMover>(document, node)) {
    if (node) nodeId_ = node->GetId();
    // The id recorded is that of the preview's underlying object, the one by which Undo finds the
    // face on the layers.
    if (face && face->GetObject()) faceId_ = face->GetObject()->GetId();
}

umComponentImport::~umComponentImport() = default;

bool umComponentImport::Undo(vcDesignDocument* document) {
    CorvaneModelManager* manager = umGetModelManager(document);
    if (!manager || !mover_->RemoveNodes(document)) return false;
    Refresh(document, *manager);
    if (vcCadLayerManager* layers = umGetLayers(document); layers && !IsNilUuid(faceId_)) {
        const std::vector<umObjects::Found> hits = umObjects::Locate(*layers, {faceId_});
        // The face isn't saved, and no place is recorded for it: Redo creates a new one under the
        // same id.
        if (!hits.empty()) umObjects::Delete(UnlinkOne(document, hits.front(), nullptr));
    }
    return true;
}

bool umComponentImport::Redo(vcDesignDocument* document) {
    CorvaneModelManager* manager = umGetModelManager(document);
    const bool makeFace = !IsNilUuid(faceId_);
    // Checked before RestoreNodes gives up what the mover holds, so a missing command leaves the
    // nodes in the mover.
    if (!manager || !mover_->HoldsNodes() || (makeFace && (!commandTable || !commandTable->createComponentPreview)))
        return false;
    const bool restored = mover_->RestoreNodes(document);
    if (cmObjectNode* node = manager->FindNode(nodeId_); node && makeFace) {
        if (!commandTable->createComponentPreview(*manager, *node, document, faceId_)) return false;
    }
    Refresh(document, *manager);
    return restored;
}

std::int32_t umComponentImport::GetMemorySize() const { return 32 + mover_->GetMemorySize(); }

// ---- umComponentGroupState ----------------------------------------------------------------

umComponentGroupState::umComponentGroupState(std::int32_t kind, const utUuid& groupFace, const utUuid& groupNode,
                                             std::unique_ptr<vcCadObjectList> members,
                                             const std::vector<utUuid>& formerOrder, const umPlaceMap* formerPlaces)
    : umComponentGroupingState(kind, members.get()), groupFaceId_(groupFace), groupNodeId_(groupNode),
      formerOrder_(formerOrder) {
    // Entries for the members' former places, which Restore needs when Undo puts their faces back
    // on the layers.
    if (formerPlaces) places_.insert(formerPlaces->begin(), formerPlaces->end());
    if (!members) return;
    members->ForEach([this](vcCadObject* o) {
        if (vcComponentPreview* preview = AsComponentPreview(o)) {
            memberNodeIds_.push_back(preview->GetNodeId());
            preview->ReleaseImage();
        }
    });
    // The member faces are stored while the group exists, and the objects are deleted right after.
    // Undo loads them from a_ and fills b_ with the group's face; Redo does the reverse, so after
    // either succeeds just one of the two snapshots holds data.
    a_ = umObjects::Snapshot(members.get());
    umObjects::Delete(std::move(members));
}

umComponentGroupState::~umComponentGroupState() = default;

bool umComponentGroupState::Undo(vcDesignDocument* document) {
    return Dissolve(document, groupFaceId_, groupNodeId_, b_, a_, 1, formerOrder_);
}

bool umComponentGroupState::Redo(vcDesignDocument* document) {
    // The nil place together with true puts the group where its first member stands. No properties
    // are passed, as the saved ones belong to the ungroup state.
    return Regroup(document, ids_, a_, b_, groupNodeId_, utUuid{}, true, nullptr);
}

// ---- umComponentUnGroupState --------------------------------------------------------------

umComponentUnGroupState::umComponentUnGroupState(std::int32_t kind, std::unique_ptr<vcCadObject> groupFace,
                                                 const vcCadObjectList* childFaces, const cmGroupNode* group,
                                                 const utUuid& formerPlace, const umPlaceMap* formerPlaces,
                                                 const std::vector<std::pair<utUuid, utUuid>>* formerFaces)
    : umComponentGroupingState(kind, groupFace.get()), properties_(std::make_unique<cmObjectNodeProperties>()),
      formerPlace_(formerPlace) {
    if (formerFaces) formerFaces_ = *formerFaces;
    if (formerPlaces) places_.insert(formerPlaces->begin(), formerPlaces->end());
    vcComponentPreview* face = AsComponentPreview(groupFace.get());
    // The face's own record of its node comes first; the group node serves as a fallback when
    // there is no component preview.
    if (face) groupNodeId_ = face->GetNodeId();
    else if (group) groupNodeId_ = group->GetId();
    if (group) {
        groupName_ = group->GetName();
        // Kept because ungrouping destroys the group node: Undo builds a new one and copies these
        // properties onto it.
        group->CopyPropertiesTo(*properties_, umUngroupKeepMask);
        properties_->ResetTransforms();
    }
    if (groupFace) {
        if (face) face->ReleaseImage();
        // A list that doesn't own its object, so taking the snapshot leaves the face to be deleted
        // once, by DropFace below.
        vcCadObjectList one(false);
        one.AddTail(groupFace.get());
        a_ = umObjects::Snapshot(&one);
        DropFace(std::move(groupFace));
    }
    // Undo uses these ids to find the members' faces; they stay valid across a redo because the
    // snapshots bring the same faces back.
    if (childFaces) childFaces->ForEach([this](vcCadObject* o) { childFaceIds_.push_back(o->GetId()); });
}

umComponentUnGroupState::~umComponentUnGroupState() = default;

bool umComponentUnGroupState::Undo(vcDesignDocument* document) {
    // A group is made of at least two members, so with fewer there is nothing to rebuild.
    if (childFaceIds_.size() < 2) return false;
    // The members stand where the group stood: a group that headed the tree has
    // no node before it, and only the first member's place puts it back there.
    const bool atFront = IsNilUuid(formerPlace_);
    if (!Regroup(document, childFaceIds_, b_, a_, groupNodeId_, formerPlace_, atFront, properties_.get()))
        return false;
    // Done once the group stands again, so that each member names the face it had before the
    // ungroup. Members that are no longer in the tree are skipped.
    if (CorvaneModelManager* manager = umGetModelManager(document))
        for (const auto& [node, face] : formerFaces_)
            if (cmObjectNode* member = manager->FindNode(node)) member->SetAssociatedPreviewId(face);
    return true;
}

bool umComponentUnGroupState::Redo(vcDesignDocument* document) {
    if (ids_.empty()) return false;
    // Dissolving adds the members at the tree's end; the ungroup put them where
    // the group stood.
    std::vector<utUuid> order;
    // Worked out before Dissolve, while the group still lists its members. For a root with A, G, B
    // where G holds X and Y, the order becomes A, X, Y, B. If the group isn't found the order
    // stays empty, and Dissolve refuses as well.
    if (CorvaneModelManager* manager = umGetModelManager(document))
        if (const auto* group = dynamic_cast<const cmGroupNode*>(manager->FindNode(groupNodeId_)))
            for (const auto& child : manager->GetRoot().GetChildren()) {
                if (child.get() != group) order.push_back(child->GetId());
                else
                    for (const auto& member : group->GetChildren()) order.push_back(member->GetId());
            }
    // The snapshots swap roles compared with umComponentGroupState: here a_ holds the group's face
    // and b_ the members' faces.
    return Dissolve(document, ids_.front(), groupNodeId_, a_, b_, 2, order);
}

// ---- umComponentGroupingState --------------------------------------------------------------

bool umComponentGroupingState::Dissolve(vcDesignDocument* document, const utUuid& groupFaceId,
                                        const utUuid& groupNodeId, umMemoryFile& keepGroupFace,
                                        umMemoryFile& memberFaces, int minMembers,
                                        const std::vector<utUuid>& formerOrder) {
    // Everything is found, read and counted before anything changes.
    CorvaneModelManager* manager = umGetModelManager(document);
    vcCadLayerManager* layers = umGetLayers(document);
    const umComponentCommands* commands = umGetComponentCommands();
    if (!manager || !layers || !commands || !commands->ungroupComponent) return false;
    const std::vector<umObjects::Found> group = LocateFaces(*layers, {groupFaceId}, 1);
    const auto* groupNode = dynamic_cast<cmGroupNode*>(manager->FindNode(groupNodeId));
    if (group.empty() || !groupNode) return false;
    // The loaded faces belong to this function until Restore takes them, so each exit before that
    // has to delete them.
    std::unique_ptr<vcCadObjectList> members = umObjects::Load(memberFaces);
    int count = 0;
    if (!members || !AllComponentPreviews(*members, count) || count < minMembers) {
        if (members) umObjects::Delete(std::move(members));
        return false;
    }
    const std::string name = groupNode->GetName();  // the node goes with the ungroup
    ReleaseImages(group);
    // Taken while the face is still on its layer, so a failure needs no relinking, just a new
    // image.
    keepGroupFace = umObjects::Snapshot(umObjects::Refer(group).get(), sizeHint_);
    // The order of the two tests matters: without a stored face the group is not dissolved, since
    // Regroup could not bring its face back.
    if (keepGroupFace.empty() || !commands->ungroupComponent(*manager, groupNodeId)) {
        keepGroupFace.clear();
        AsComponentPreview(group.front().object)->UpdateImage();
        umObjects::Delete(std::move(members));
        return false;
    }
    // The face leaves its layer only once the tree has changed. Its place goes into places_, from
    // which Regroup restores it.
    umObjects::Delete(UnlinkOne(document, group.front(), &places_));
    groupName_ = name;
    // From here on the live faces stand for the members, and the stored copy would be out of date.
    memberFaces.clear();
    // The members still name whatever faces they had last (an ungroup's, say):
    // they name the faces given back again.
    members->ForEach([&](vcCadObject* o) {
        if (cmObjectNode* member = manager->FindNode(AsComponentPreview(o)->GetNodeId()))
            member->SetAssociatedPreviewId(AsComponentPreview(o)->GetObject()->GetId());
    });
    UpdateImages(*members);
    const bool restored = umObjects::Restore(*layers, std::move(members), places_);
    if (!formerOrder.empty()) manager->ReorderChildren(formerOrder, utUuid{});
    Refresh(document, *manager);
    return restored;
}

bool umComponentGroupingState::Regroup(vcDesignDocument* document, const std::vector<utUuid>& memberFaceIds,
                                       umMemoryFile& keepMemberFaces, umMemoryFile& groupFaceFile,
                                       const utUuid& groupNodeId, const utUuid& after, bool atFirstMember,
                                       const cmObjectNodeProperties* properties) {
    CorvaneModelManager* manager = umGetModelManager(document);
    vcCadLayerManager* layers = umGetLayers(document);
    const umComponentCommands* commands = umGetComponentCommands();
    if (!manager || !layers || !commands || !commands->groupComponents) return false;
    // Each id must have a face. An empty list of ids gives no hits and is refused on the next
    // check.
    const std::vector<umObjects::Found> faces =
        LocateFaces(*layers, memberFaceIds, static_cast<int>(memberFaceIds.size()));
    // The id must be free, because the new group takes it over below.
    if (faces.empty() || manager->FindNode(groupNodeId)) return false;
    std::vector<utUuid> nodes;
    for (const umObjects::Found& f : faces) {
        nodes.push_back(AsComponentPreview(f.object)->GetNodeId());
        // Grouping works on top-level components here; a member that was moved into another group
        // meanwhile stops the redo before any change.
        if (!IsTopLevel(*manager, nodes.back())) return false;
    }
    std::unique_ptr<vcCadObjectList> group = umObjects::Load(groupFaceFile);
    vcComponentPreview* groupFace = group ? SingleFace(*group) : nullptr;
    if (!groupFace) {
        if (group) umObjects::Delete(std::move(group));
        return false;
    }
    ReleaseImages(faces);
    keepMemberFaces = umObjects::Snapshot(umObjects::Refer(faces).get(), sizeHint_);
    if (keepMemberFaces.empty()) {
        for (const umObjects::Found& f : faces) AsComponentPreview(f.object)->UpdateImage();
        umObjects::Delete(std::move(group));
        return false;
    }
    // Recording the places at this point also serves the failure path below, which puts the same
    // faces back from the snapshot.
    umObjects::Delete(umObjects::Unlink(faces, &places_));
    cmGroupNode* node = commands->groupComponents(*manager, nodes, after, atFirstMember, umGroupNameString);
    if (!node) {
        // Grouping refused leaves the tree as it was: the members' faces go back.
        std::unique_ptr<vcCadObjectList> members = umObjects::Load(keepMemberFaces);
        keepMemberFaces.clear();
        if (members) {
            UpdateImages(*members);
            umObjects::Restore(*layers, std::move(members), places_);
        }
        umObjects::Delete(std::move(group));
        return false;
    }
    if (properties) {
        node->CopyProperties(*properties, umUngroupRestoreMask);
        geBox2 box;
        node->CalculateBoundingBox(box);
    }
    // The command makes the group with an id of its own. It gets the old one back because the next
    // Dissolve and the group's face both look it up by that id.
    node->SetId(groupNodeId);
    if (!groupName_.empty()) node->SetName(groupName_);
    // The members recorded the id the group was made with.
    for (std::size_t i = 0; i < node->GetChildCount(); ++i) node->GetChild(i)->SetParent(node);
    manager->RecalculateBounds();
    groupFaceFile.clear();
    // The face is tied to the node before its image is made and before the list is handed to
    // Restore, after which the pointer is no longer used here.
    groupFace->SetNodeId(groupNodeId);
    groupFace->UpdateImage();
    node->SetAssociatedPreviewId(groupFace->GetObject()->GetId());
    umObjects::Restore(*layers, std::move(group), places_);
    Refresh(document, *manager);
    return true;
}

// ---- umEnvelopeDistortComponent -----------------------------------------------------------

umEnvelopeDistortComponent::umEnvelopeDistortComponent(std::int32_t kind, const cmDistortedInstanceNode* node,
                                                       const vcEnvelopeDistorter* face, const utUuid& source)
    : umUndoRedoState(kind), sourceId_(source) {
    // Just ids are recorded, as Redo distorts the source afresh and needs them to give the results
    // their former identity.
    if (node) nodeId_ = node->GetId();
    if (face) {
        faceId_ = face->GetId();
        layerId_ = face->GetLayerId();
    }
    // Null when the face has no model preview inside; the two inner ids then keep their initial
    // values, and Redo checks them for nil before using them.
    if (const vcCadModelPreview* inner = InnerPreview(face)) {
        innerPreviewId_ = inner->GetId();
        if (const vcCadContour* outline = inner->GetOutline()) innerOutlineId_ = outline->GetId();
    }
}

bool umEnvelopeDistortComponent::Undo(vcDesignDocument* document) {
    CorvaneModelManager* manager = umGetModelManager(document);
    if (!manager || !dynamic_cast<cmDistortedInstanceNode*>(manager->FindNode(nodeId_))) return false;
    // The node was found just above, so the detached pointer is used without a check.
    std::unique_ptr<cmObjectNode> node = manager->DetachNode(nodeId_);
    ReleaseMasters(*manager, *node);
    node->SetParent(nullptr);
    // Layers or a matching face may be missing; the node is removed all the same.
    if (vcCadLayerManager* layers = umGetLayers(document)) {
        const std::vector<umObjects::Found> face = LocateFaces(*layers, {faceId_}, 1);
        if (!face.empty()) {
            std::unique_ptr<vcCadObjectList> taken = UnlinkOne(document, face.front(), nullptr);
            ReleaseImages(face);
            umObjects::Delete(std::move(taken));
        }
    }
    // The cast holds because the node was checked to be a distorted instance before it was
    // detached. Its reference is already released, so it must not name its master while being
    // deleted.
    static_cast<cmInstanceNode*>(node.get())->ClearMasterIds();
    node.reset();
    manager->RecalculateBounds();
    document->ActivateSelectTool(0, false);
    Refresh(document, *manager);
    return true;
}

bool umEnvelopeDistortComponent::Redo(vcDesignDocument* document) {
    // The batch this state belongs to holds the source's deletion too, which
    // redoes itself: distorting here must neither delete the source nor record
    // a new state.
    CorvaneModelManager* manager = umGetModelManager(document);
    if (!manager || !commandTable || !commandTable->distortComponent) return false;
    if (!commandTable->distortComponent(*manager, sourceId_, layerId_, nodeId_, faceId_)) return false;
    const vcCadLayerManager* layers = umGetLayers(document);
    if (vcCadModelPreview* inner = layers ? InnerPreview(layers->FindObject(faceId_)) : nullptr) {
        // The command sets the outer ids itself, while the inner ones are put back here. The
        // qualified call runs vcCadObject's own SetId even if a derived class overrides it.
        if (!IsNilUuid(innerPreviewId_)) inner->vcCadObject::SetId(innerPreviewId_);
        if (vcCadContour* outline = inner->GetOutline(); outline && !IsNilUuid(innerOutlineId_))
            outline->SetId(innerOutlineId_);
    }
    document->ActivateHandleEditTool();
    return true;
}

// ---- umModelEnvelopeEditState -------------------------------------------------------------

umModelEnvelopeEditState::umModelEnvelopeEditState(std::int32_t kind, const vcEnvelopeDistorter* distorter)
    : umUndoRedoState(kind) {
    if (!distorter) return;
    distorterId_ = distorter->GetId();
    vcCorners corners{};
    // A clone is kept because the envelope belongs to the distorter and may change or go. Without
    // an envelope the state stays empty and Swap does nothing.
    if (const vdContour* envelope = distorter->GetEnvelope(corners)) {
        envelope_ = envelope->Clone();
        corners_ = corners;
    }
}

umModelEnvelopeEditState::~umModelEnvelopeEditState() = default;

bool umModelEnvelopeEditState::Undo(vcDesignDocument* document) { return Swap(document); }
bool umModelEnvelopeEditState::Redo(vcDesignDocument* document) { return Swap(document); }

// One routine serves both directions by exchanging the stored envelope with the current one. If
// the state holds E1 and the distorter has E2, Undo sets E1 and keeps E2, and Redo sets E2 and
// keeps E1.
bool umModelEnvelopeEditState::Swap(vcDesignDocument* document) {
    vcCadLayerManager* layers = umGetLayers(document);
    if (!layers || !envelope_) return false;
    const std::vector<umObjects::Found> hits = umObjects::Locate(*layers, {distorterId_});
    auto* distorter = hits.empty() ? nullptr : dynamic_cast<vcComponentEnvelopeDistorter*>(hits.front().object);
    if (!distorter) return false;
    vcCorners corners{};
    const vdContour* current = distorter->GetEnvelope(corners);
    // Cloned before SetEnvelope, which may replace the object that current points to. If no copy
    // can be had the swap is refused, as there would be no way back.
    std::unique_ptr<vdContour> copy = current ? current->Clone() : nullptr;
    if (!copy) return false;
    if (!distorter->SetEnvelope(envelope_.get(), corners_)) {
        distorter->SetEnvelope(copy.get(), corners);  // the envelope it had
        return false;
    }
    // The state takes over the former envelope only after the new one was accepted, so a failed
    // swap leaves the stored one ready for another try.
    envelope_ = std::move(copy);
    corners_ = corners;
    document->Refresh2DView(true);
    return true;
}
