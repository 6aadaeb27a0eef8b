#pragma once
// Undo states of 3D components: created, deleted, imported, grouped, ungrouped,
// distorted into an envelope, and an envelope edited.
//
// A component lives twice: as a node of the model manager's tree and as its 2D
// face on a design layer (a model preview, or for a distorted node a component
// envelope distorter); the node records the face's UUID and the face the node's.
// Every state finds both by UUID, keeps them in step, and after changing the tree
// redraws the 2D view and rebuilds the composite.
//
//     undo.AddUndoState(std::make_unique<umComponentCreate>(619, instance, false));  // after adding
//     undo.AddUndoState(std::make_unique<umComponentDelete>(616, &doc, nodes));      // removes them now
//     undo.AddUndoState(std::make_unique<umModelEnvelopeEditState>(769, distorter)); // before the edit
//
// The document's model manager is the one whose component host the document
// hands out (umGetModelManager). Faces go into snapshots without their cached
// images and render them again when read back; a face is detached from its node
// before it is deleted, so deleting a face never touches the tree.
//
// Failure: a step that finds a recorded node or face missing, a snapshot missing
// or unreadable, or counts other than expected answers false and has changed
// nothing (every check is made before the first change); the undo manager then
// clears the history. Redo of a distortion distorts again without a new undo
// state and without deleting the source, and answers true.
//
// Counted memory: 28 per UUID a mover lists plus its nodes' and masters' own
// sizes; the states as written beside each. User-interface thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "umObjectSnapshot.h"
#include "umUndoRedoState.h"
#include "umVectorUndoRedoState.h"
#include "utUuid.h"
#include "vcEnvelopeDistorter.h"  // vcCorners

class CorvaneModelManager;
class cmDistortedInstanceNode;
class cmGroupNode;
class cmInstanceNode;
class cmObjectNode;
class cmObjectNodeProperties;
class vcCadObject;
class vcCadObjectList;
class vcComponentPreview;
class vcDesignDocument;
class vdContour;

// The model manager of the document (the one behind its component host); null
// without a document or a manager.
CorvaneModelManager* umGetModelManager(vcDesignDocument* document);

// ---- what the states need of the component commands -----------------------------------
// Grouping, ungrouping, making a face and distorting are the model manager's
// component commands; the file that builds them fills this table when
// tp_modelmanager loads. A step that needs an unfilled entry answers false before
// it changes anything.
struct umComponentCommands {
    // GroupComponents: groups the top-level components with these ids after the
    // node `after` (nil: none), or with atFirstMember at the first member's place,
    // naming the group with string nameId; the new group in the tree, or null.
    cmGroupNode* (*groupComponents)(CorvaneModelManager& manager, const std::vector<utUuid>& ids,
                                    const utUuid& after, bool atFirstMember, std::int32_t nameId) = nullptr;
    // UngroupComponent: dissolves the group node into its place; false when it is
    // not a group.
    bool (*ungroupComponent)(CorvaneModelManager& manager, const utUuid& group) = nullptr;
    // CreateComponentPreview: the node's new face (given that UUID when not nil) on
    // the active layer; null on failure.
    vcCadObject* (*createComponentPreview)(CorvaneModelManager& manager, cmObjectNode& node,
                                           vcDesignDocument* document, const utUuid& faceId) = nullptr;
    // DistortComponent of the source again, as a redo: the new node and face take
    // the given UUIDs, the face goes on that layer and is selected; no undo state,
    // no guide curves, the source is not deleted.
    bool (*distortComponent)(CorvaneModelManager& manager, const utUuid& source, const utUuid& layer,
                             const utUuid& node, const utUuid& face) = nullptr;
};
// Not owned; null empties the table.
void umSetComponentCommands(const umComponentCommands* commands);
const umComponentCommands* umGetComponentCommands();

// The string id of the part of a group's name that grouping again passes on.
inline constexpr std::int32_t umGroupNameString = 786;
// Property masks: what an ungroup keeps of the group node, and gives back.
inline constexpr std::uint32_t umUngroupKeepMask = 64751;
inline constexpr std::uint32_t umUngroupRestoreMask = 65023;

// Takes components out of the tree and puts them back at their former places.
// Holds the nodes it took and the masters nobody referred to any more after.
class umComponentMover {
public:
    static constexpr std::int32_t kBytesPerId = 28;

    // requested: the nodes' ids reduced to top-level components in tree order.
    umComponentMover(vcDesignDocument* document, const std::vector<cmObjectNode*>& nodes);
    // requested: the node's id.
    umComponentMover(vcDesignDocument* document, const cmObjectNode* node);
    umComponentMover(const umComponentMover&) = delete;
    umComponentMover& operator=(const umComponentMover&) = delete;
    // Clears the master ids of every held instance (at any depth) first, so that
    // deleting the held nodes leaves masters alone, then deletes them and the
    // released masters.
    virtual ~umComponentMover();
    virtual std::int32_t GetMemorySize() const;

    // Detaches every requested node still in the tree, remembering the node
    // before it, releases its master references, then takes the masters left
    // unreferenced, and recomputes the tree's bounds. False when nothing is
    // requested, without a model manager, or when anything is held already.
    bool RemoveNodes(vcDesignDocument* document);
    // Gives the masters back at their former indices, then the nodes, last removed first, each after its
    // former place, deselected, with its master references taken again. False
    // when nothing is requested or held, or without a model manager.
    bool RestoreNodes(vcDesignDocument* document);

    const std::vector<utUuid>& GetRequested() const { return requested_; }
    const std::vector<utUuid>& GetRemoved() const { return removed_; }
    bool HoldsNodes() const { return !removedNodes_.empty(); }

private:
    std::vector<utUuid> requested_;
    std::vector<utUuid> removed_;
    std::vector<utUuid> formerPlaces_;
    std::vector<std::unique_ptr<cmObjectNode>> removedNodes_;
    std::vector<std::unique_ptr<cmObjectNode>> releasedMasters_;
    std::vector<std::size_t> masterPlaces_;  // the released masters' former indices, ascending
};

// Snapshot of one component: u32 1, the master model, the instance node, the face
// (or a null object). Memory file grown in 1024-byte steps.
namespace umComponentSnapshot {
constexpr std::uint32_t kVersion = 1;
// None when writing throws.
umMemoryFile Write(cmObjectNode* master, cmObjectNode* node, vcCadObject* face);
// What a snapshot held; each part may be null.
struct Contents {
    std::unique_ptr<cmObjectNode> master;
    std::unique_ptr<cmObjectNode> node;
    std::unique_ptr<vcCadObject> face;
};
// False (contents empty) for none, another version or a read that throws.
bool Read(const umMemoryFile& file, Contents& contents);
}  // namespace umComponentSnapshot

// Built after the component was added (kinds 619, 785).
class umComponentCreate : public umUndoRedoState {
public:
    umComponentCreate(std::int32_t kind, const cmInstanceNode* node, bool workingModel);
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;
    // 72 + the snapshot's length.
    std::int32_t GetMemorySize() const override;

    const utUuid& GetNodeId() const { return nodeId_; }
    const utUuid& GetMasterId() const { return masterId_; }
    umMemoryFile& GetSnapshot() { return snapshot_; }

private:
    utUuid nodeId_;
    utUuid masterId_;
    std::int32_t workingModel_ = 0;
    umMemoryFile snapshot_;
    umPlaceMap places_;  // where the face stood
    utUuid formerPlace_; // the node before it at undo (nil: it led the tree)
};

// Removes the nodes from the tree when built: the delete command is building it.
class umComponentDelete : public umUndoRedoState {
public:
    umComponentDelete(std::int32_t kind, vcDesignDocument* document, const std::vector<cmObjectNode*>& nodes);
    ~umComponentDelete() override;
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;
    // 32 + the mover's size.
    std::int32_t GetMemorySize() const override;
    const umComponentMover& GetMover() const { return *mover_; }

private:
    std::unique_ptr<umComponentMover> mover_;
};

// Built after the import of one component and (optionally) its face.
class umComponentImport : public umUndoRedoState {
public:
    umComponentImport(std::int32_t kind, vcDesignDocument* document, const cmObjectNode* node,
                      vcComponentPreview* face);
    ~umComponentImport() override;
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;
    // 32 + the mover's size.
    std::int32_t GetMemorySize() const override;

private:
    std::unique_ptr<umComponentMover> mover_;
    utUuid nodeId_;
    utUuid faceId_;
};

// What grouping and ungrouping share: dissolving a group node while its face
// gives way to its members' faces, and grouping the members again.
class umComponentGroupingState : public umVectorUndoRedoState {
protected:
    using umVectorUndoRedoState::umVectorUndoRedoState;
    // The group face (kept as keepGroupFace) and node give way to the member
    // faces read from memberFaces (at least minMembers, all component faces);
    // the top level then takes formerOrder when one is given.
    bool Dissolve(vcDesignDocument* document, const utUuid& groupFaceId, const utUuid& groupNodeId,
                  umMemoryFile& keepGroupFace, umMemoryFile& memberFaces, int minMembers,
                  const std::vector<utUuid>& formerOrder);
    // The member faces (all found, kept as keepMemberFaces) give way to the group
    // face read from groupFaceFile; their top-level nodes are grouped again under
    // groupNodeId, taking properties (when given) through the restore mask.
    bool Regroup(vcDesignDocument* document, const std::vector<utUuid>& memberFaceIds,
                 umMemoryFile& keepMemberFaces, umMemoryFile& groupFaceFile, const utUuid& groupNodeId,
                 const utUuid& after, bool atFirstMember, const cmObjectNodeProperties* properties);

    // The group's name when it was last dissolved (or built, for an ungroup):
    // grouping again names a group from its first member, which need not give
    // back the name the group had.
    std::string groupName_;
};

// Built after grouping: members are the member faces already unlinked from their
// layers; the state copies them (snapshot A) and deletes them. Ids: the member
// faces.
class umComponentGroupState : public umComponentGroupingState {
public:
    // formerPlaces: where the member faces stood before they were unlinked (as
    // umObjects::Take records them); without it undo puts them at their layers' ends.
    umComponentGroupState(std::int32_t kind, const utUuid& groupFace, const utUuid& groupNode,
                          std::unique_ptr<vcCadObjectList> members, const std::vector<utUuid>& formerOrder,
                          const umPlaceMap* formerPlaces = nullptr);
    ~umComponentGroupState() override;
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;

    const utUuid& GetGroupFaceId() const { return groupFaceId_; }
    const utUuid& GetGroupNodeId() const { return groupNodeId_; }
    const std::vector<utUuid>& GetMemberNodeIds() const { return memberNodeIds_; }

private:
    utUuid groupFaceId_;
    utUuid groupNodeId_;
    std::vector<utUuid> memberNodeIds_;
    std::vector<utUuid> formerOrder_;
};

// Built after ungrouping: groupFace is the group's face already unlinked from its
// layer (copied as snapshot A and deleted), childFaces the new faces on the
// layers, group the group node (still alive), formerPlace the node before it at
// the top level. Ids: the group face.
class umComponentUnGroupState : public umComponentGroupingState {
public:
    // formerPlaces: where the group face stood before it was unlinked; without it
    // undo puts it at its layer's end. formerFaces: each member's (node, face)
    // ids while it was grouped, which undo gives back; without it the members
    // keep naming the faces the ungroup made.
    umComponentUnGroupState(std::int32_t kind, std::unique_ptr<vcCadObject> groupFace,
                            const vcCadObjectList* childFaces, const cmGroupNode* group, const utUuid& formerPlace,
                            const umPlaceMap* formerPlaces = nullptr,
                            const std::vector<std::pair<utUuid, utUuid>>* formerFaces = nullptr);
    ~umComponentUnGroupState() override;
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;

    const utUuid& GetGroupNodeId() const { return groupNodeId_; }
    const std::vector<utUuid>& GetChildFaceIds() const { return childFaceIds_; }

private:
    utUuid groupNodeId_;
    std::unique_ptr<cmObjectNodeProperties> properties_;
    std::vector<utUuid> childFaceIds_;
    utUuid formerPlace_;
    std::vector<std::pair<utUuid, utUuid>> formerFaces_;
};

// Built after a component was distorted into a new node with its distorter face.
class umEnvelopeDistortComponent : public umUndoRedoState {
public:
    static constexpr std::int32_t kMemorySize = 96;

    umEnvelopeDistortComponent(std::int32_t kind, const cmDistortedInstanceNode* node,
                               const vcEnvelopeDistorter* face, const utUuid& source);
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;
    std::int32_t GetMemorySize() const override { return kMemorySize; }

private:
    utUuid nodeId_;
    utUuid sourceId_;
    utUuid faceId_;
    utUuid layerId_;
    // The component preview the face draws through, and its outline: a redo
    // makes the face again, and they keep their ids as the face keeps its own.
    utUuid innerPreviewId_;
    utUuid innerOutlineId_;
};

// Built before the envelope of a component's distorter is edited; undo and redo
// both swap the distorter's envelope and corners with the held ones.
class umModelEnvelopeEditState : public umUndoRedoState {
public:
    umModelEnvelopeEditState(std::int32_t kind, const vcEnvelopeDistorter* distorter);
    ~umModelEnvelopeEditState() override;
    bool Undo(vcDesignDocument* document) override;
    bool Redo(vcDesignDocument* document) override;
    std::int32_t GetMemorySize() const override { return kBaseMemorySize; }

private:
    bool Swap(vcDesignDocument* document);

    utUuid distorterId_;
    std::unique_ptr<vdContour> envelope_;
    vcCorners corners_{0, 1, 2, 3};
};
