#pragma once
// The stand-in of a component while it is being edited. The model manager takes
// the component out of the tree, wraps it in an active node and inserts that in
// its place; the active node draws the manager's working copy (the heights being
// sculpted, and optionally an overlay model) with the component's properties, so
// the composite keeps showing the component during the edit.
//
//     std::unique_ptr<cmObjectNode> source = tree.DetachNode(id);
//     auto active = std::make_unique<cmActiveComponentNode>(std::move(source), &tree);
//     ...                                         // edits go into tree.GetWorkingCopy()
//     if (active->HasChanged()) { /* store the edit */ }
//     std::unique_ptr<cmObjectNode> back = active->TakeSourceNode();
//
// Coordinates: the node works in world coordinates. Its transforms are
// identities, its effect planes are rebuilt from the component's in world
// coordinates, and the working copy holds the component as it lies in the world
// (its own scales, base height and effects taken out, put back by this node).
// The base height applied is the effective one the component had, whatever its
// scale, so the node shows the component at the height it stood.
//
// Tree: the working copy, overlay model and overlay mode come from the tree's
// virtuals (cmModelTree::GetWorkingCopy ...) and are used only while the node is a
// top-level node of a tree. Without a working copy the node answers the height
// below everywhere and has an empty box. An overlay whose grid differs from the
// working copy's is left out of the pass.
//
// Ownership: the node owns its source (deleted with it unless taken back with
// TakeSourceNode); the cached models are the tree's, borrowed for one render pass.
// Lifetime: every node counts in a process-wide live count while it exists (a
// document with a live active node is not saved).
// Never stored: Serialize throws arException "cmActiveComponentNode::Serialize -
// should not be serialized!" before it reads or writes a byte.
// Threads: RenderSource runs rows in parallel (utParallelRows); the const height
// queries run on many threads during a pass; everything else on the
// user-interface thread.
#include <cstdint>
#include <memory>
#include <string>

#include "cmObjectNode.h"

class cmMeshModel;
class utProgressBar;

class cmActiveComponentNode : public cmObjectNode {
    AR_DECLARE_SERIAL(cmActiveComponentNode)

public:
    // Every active node has this id, so the tree can find it.
    static const utUuid kActiveNodeId;   // {57EB7366-6B91-4351-ACAC-ACACACACACAC}

    // No source (what creation by class name gives).
    cmActiveComponentNode();
    // Takes the source and, given a tree with a working copy, fills the working
    // copy with the source drawn in world coordinates and remembers its digest.
    cmActiveComponentNode(std::unique_ptr<cmObjectNode> source, cmModelTree* tree);
    // The source still held dies with the node; the live count goes down.
    ~cmActiveComponentNode() override;

    // Always throws (see above).
    void Serialize(arArchive& ar) override;

    // --- Node protocol ------------------------------------------------------------

    // Top-level in a tree with a working copy: the working copy's box; else empty.
    void CalculateBoundingBox(geBox2& box) override;
    // Caches the tree's working copy and overlay for the pass; EndRender drops them.
    void BeginRender() override;
    void EndRender() override;
    float GetLocalHeight(const gePoint2& local, float below, std::uint32_t* colour, bool includeHidden,
                         bool markedOnly, const cmCellIndex& cell) const override;

    // --- Activation -------------------------------------------------------------

    // The source, handed back; the node forgets it.
    std::unique_ptr<cmObjectNode> TakeSourceNode();
    const cmObjectNode* GetSourceNode() const { return sourceNode_.get(); }
    // Modified, or (top-level in a tree with a working copy) the working copy's
    // digest differs from the one taken at activation.
    bool HasChanged();
    // Draws the source, without its base height and effects (switched off through
    // its setters, so its tree hears of it), into every cell of the field at world
    // point (column * cellX + originX, row * cellY + originY); afterwards the
    // source takes back this node's effect switches and effective base height.
    // False without source or field, for a source whose master is missing, a field
    // with an empty box, or a progress that cancelled (the field then holds a
    // partial drawing).
    bool RenderSource(cmObjectNode* source, cmMeshModel* field, utProgressBar* progress = nullptr);

    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    std::int32_t GetSourceCombineMode() const { return sourceCombineMode_; }
    const std::string& GetActivationHash() const { return activationHash_; }
    // Ids the model manager keeps here: the layer of the component's 2D preview,
    // that preview, and the active component's own preview object.
    utUuid previewLayerId, sourcePreviewId, activePreviewId;

    // --- Live count ---------------------------------------------------------------

    static std::int32_t GetLiveCount();
    // Tests only: back to 0 (nodes that still live lower it below 0 when they die).
    static void ResetLiveCount();

private:
    void Initialise();
    // The tree whose root holds this node directly; null otherwise.
    cmModelTree* TopLevelTree() const;
    cmMeshModel* TreeWorkingCopy() const;
    void TakeEffectsIntoWorld(const cmObjectNode& source);

    // Counts this node from construction to destruction, also when a constructor
    // throws half-way (then no destructor of the node runs).
    struct LiveToken {
        LiveToken();
        ~LiveToken();
        LiveToken(const LiveToken&) = delete;
        LiveToken& operator=(const LiveToken&) = delete;
    };

    LiveToken live_;
    std::unique_ptr<cmObjectNode> sourceNode_;
    cmMeshModel* cachedWorkingCopy_ = nullptr;    // not owned, only during a pass
    cmMeshModel* cachedOverlayModel_ = nullptr;   // likewise
    std::int32_t cachedOverlayMode_ = 0;
    std::string activationHash_;
    std::int32_t sourceCombineMode_ = 0;
    bool modified_ = false;
};
