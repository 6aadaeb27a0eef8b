#pragma once
// A group of component nodes: its children combine their heights as one
// component, and the tree's root (cmModelTree) is a group too.
//
//     auto group = std::make_unique<cmGroupNode>("Leaves");
//     std::unique_ptr<cmObjectNode> leaf = MakeInstance();
//     if (!group->AddChild(leaf, true)) { /* refused: leaf is still ours */ }
//     float h = group->GetHeightAtPoint(p, below, &colour, false, false, cell);
//
// Ownership: a group owns its children (deleting a group deletes everything below
// it); a child keeps a plain pointer to its group. The insert operations take the
// node as `std::unique_ptr<cmObjectNode>&`: on success the pointer is moved from;
// when the node is refused (none, already has a parent, broken) it stays with the
// caller; an insert next to an unknown sibling still appends the node at the end
// (moved from) but answers false. A detached node is handed back to the caller
// and keeps its parent link until it is given another home (SetParent(nullptr)
// before AddChild).
//
// Heights: the children's points are the group's local coordinates; children
// combine from no data in list order, then the group's scales, effects, colour
// and combine mode apply (GetLocalHeight). The root, during a render pass with an
// owner map, instead starts from the height below and records in each cell the
// position of the last top-level component that changed it (cmOwnerMap).
//
// Stored form, after the node's property block: i32 version 3, i32 child count,
// each child as an object reference of class cmObjectNode, u8 0 (a retired
// texture flag, read from version 2 on; set in a version 2 file it means colour
// mode 2). Child references must form a tree: see ReadParentReference for the one
// place the stored form shares a node between two lists. A damaged list throws
// arException "cmGroupNode::Serialize - damaged tree"; an unknown version
// "cmGroupNode::Serialize - wrong version".
//
// Threads: between BeginRender and EndRender groups are only read, from any
// number of threads; everything else belongs to the user-interface thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cmObjectNode.h"

class arArchive;
class cmMeshModel;
class cmModelTree;
class q3dTextureImage;
class utProgressBar;

// The per-cell owner map of a render pass of the root group (the model manager's
// colour-setter map lends its cells): bits 0-13 of cell column + row * columns
// receive the 0-based position of the last top-level component that changed the
// cell's height, or cmNoOwner. Not owned: the caller keeps the cells alive for
// the pass. Cells outside columns x rows are never written.
struct cmOwnerMap {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::uint16_t* cells = nullptr;
};

// The owner value of a cell that no top-level component changed. Positions from
// this value on cannot be told apart in 14 bits and record it too.
inline constexpr std::uint16_t cmNoOwner = 0x3FFF;

// The box of the four corners of `box` through `m`; invalid for an invalid box.
inline geBox2 cmTransformBox(const geMatrix3& m, const geBox2& box)
{
    geBox2 out;
    if (box.IsInvalid()) return out;
    for (const gePoint2& corner : {box.BLC(), box.BRC(), box.TRC(), box.TLC()}) out.Merge(m * corner);
    return out;
}

class cmGroupNode : public cmObjectNode {
    AR_DECLARE_SERIAL(cmGroupNode)

public:
    using ChildList = std::vector<std::unique_ptr<cmObjectNode>>;

    // Combine mode 0 (add).
    cmGroupNode();
    explicit cmGroupNode(const std::string& name);
    // Deletes every child, last first.
    ~cmGroupNode() override;

    void Serialize(arArchive& ar) override;

    // --- Node protocol ------------------------------------------------------------

    // A new group with this group's properties and a clone of every child that
    // clones (children that are broken or answer no clone are left out).
    std::unique_ptr<cmObjectNode> Clone() const override;
    // Own size plus the children's.
    std::size_t GetMemorySize() const override;
    // The base rule; a mode 2 that stands is passed to every child. True when the
    // requested mode stands.
    bool SetColourMode(std::int32_t mode) override;
    // At least one child and every child can / has / shows one (shows: mode 2 too).
    bool CanHaveTexture() const override;
    bool IsTextureShown() const override;
    bool HasTexture() const override;
    // Into every child; false at the first child that fails.
    bool LoadTexture(const std::string& file, const std::string& name) override;
    // From every child; colour mode 2 becomes 0.
    void RemoveTexture() override;
    // The first child's; empty without children.
    std::string GetTextureFile() const override;
    std::string GetTextureName() const override;
    // localBox = union of the world boxes of the children whose master is not
    // missing (each recomputes its own); worldBox = localBox's corners through
    // toWorld; box receives worldBox.
    void CalculateBoundingBox(geBox2& box) override;
    // Passed to every child.
    void BeginRender() override;
    void EndRender() override;
    float GetLocalHeight(const gePoint2& local, float below, std::uint32_t* colour, bool includeHidden,
                         bool markedOnly, const cmCellIndex& cell) const override;
    // The group's mark and every child's.
    void SetRenderMark(bool mark) override;

    // --- Children -----------------------------------------------------------------

    // False (node left with the caller) for none, a node with a parent or a broken
    // node; else the group becomes its parent and it goes to the tail or the head.
    bool AddChild(std::unique_ptr<cmObjectNode>& node, bool atTail);
    // The same checks; a nil sibling id puts the node at the head; an id that is
    // not a child appends the node at the tail (taken) and answers false.
    bool InsertChildAfter(std::unique_ptr<cmObjectNode>& node, const utUuid& siblingId);
    bool InsertChildBefore(std::unique_ptr<cmObjectNode>& node, const utUuid& siblingId);
    // The child with that id, or inside child groups when descending (depth
    // first, list order); null when none.
    cmObjectNode* FindChild(const utUuid& id, bool descend) const;
    // Takes the first node with that id out of its group's list (searching child
    // groups when descending), then deletes every node below this group that uses
    // it as master. The node keeps its parent link. Null when none.
    std::unique_ptr<cmObjectNode> DetachChild(const utUuid& id, bool descend);
    // Deletes every child for which UsesMaster(masterId) (descending into the
    // other child groups when asked); the number deleted.
    std::int32_t DeleteInstancesOf(const utUuid& masterId, bool descend);
    // Deletes every child, last first.
    void DeleteAllChildren();
    // False, changing nothing, unless ids names every child exactly once; then
    // the children take that order.
    bool ReorderChildren(const std::vector<utUuid>& ids);
    // The selected children in list order; descending, also the selected nodes
    // inside every child group (appended).
    void GetSelectedChildren(std::vector<cmObjectNode*>& list, bool descend) const;
    void GetSelectedChildIds(std::vector<utUuid>& list, bool descend) const;
    // count + the selected children; descending, each selected child group adds
    // the selected nodes inside it (recursively).
    void CountSelected(std::int32_t& count, bool descend) const;
    // out = the id of the child before the child with that id (nil for the
    // first); false when the id is not a child.
    bool GetPreviousSiblingId(const utUuid& id, utUuid& out) const;
    // For every instance anywhere below the group: ReleaseMaster (no purge),
    // AddMasterReference, or its master id set to nil (undo states keep such
    // copies without holding masters).
    void ReleaseMasterReferences(cmModelTree& tree);
    void AddMasterReferences(cmModelTree& tree);
    void ClearMasterIds();
    // Re-links every node below the group whose parent link is not the group that
    // holds it; true when every link was right already.
    bool RelinkDescendants();

    std::size_t GetChildCount() const { return children_.size(); }
    cmObjectNode* GetChild(std::size_t index) const { return children_[index].get(); }
    const ChildList& GetChildren() const { return children_; }

    // --- Root ---------------------------------------------------------------------

    // The tree of a root group; null for every other group.
    cmModelTree* GetTree() const { return tree_; }
    void SetTree(cmModelTree* tree) { tree_ = tree; }
    // The render pass of the root (cmModelTree::RenderTree): every cell of the
    // field inside the group's box gets the group's GetHeightAtPoint over its
    // current height (with an owner map; without one the children start from no
    // data), texels below and reported colours through the texture, owners into
    // the map. Each row visits only the children whose boxes cross it. True for
    // nothing to draw (hidden, or marked only and unmarked with a parent, or no
    // children); false for an empty field or box, a root box that is invalid or
    // misses the field, or a cancelled progress. The caller brackets it with
    // BeginRender/EndRender. Rows run on utParallelRows; a texture with fewer
    // pixels than the field has cells gets its colours back after the rows.
    bool RenderIntoModel(cmMeshModel& field, q3dTextureImage* texture, cmOwnerMap* ownerMap, bool markedOnly,
                         utProgressBar* progress);

    // --- Reading ------------------------------------------------------------------

    // Reads item 7 of a node's archive form: the parent group (not owned by the
    // node) or null. Only the root group is written outside the archive's object
    // table, so the first top-level node to write its parent writes a complete
    // second copy of the root, which lists that node by back-reference and holds
    // the later top-level nodes until the root's own list takes them over. Such a
    // copy belongs to the cmGroupReadScope of the archive and dies with it; a
    // parent read as a new object without a scope is a damaged tree.
    static cmGroupNode* ReadParentReference(arArchive& ar);

private:
    friend class cmGroupReadScope;
    using Iterator = ChildList::iterator;

    bool CanAccept(const std::unique_ptr<cmObjectNode>& node) const;
    void Place(std::unique_ptr<cmObjectNode>& node, Iterator at);
    bool InsertBeside(std::unique_ptr<cmObjectNode>& node, const utUuid& siblingId, bool after);
    Iterator FindChildIterator(const utUuid& id);
    template <class Visit>
    void ForEachInstance(Visit&& visit);
    // A child that takes part in the root's render pass, with its position in the
    // list and its box (tested here before the node is asked, the same test its
    // GetHeightAtPoint makes).
    struct PassChild {
        const cmObjectNode* node;
        std::size_t position;
        geBox2 box;
    };
    float CombineChildren(const gePoint2& local, float start, std::uint32_t& colour, bool includeHidden,
                          bool markedOnly, const cmCellIndex& cell) const;
    float CombinePassChildren(const gePoint2& local, float start, std::uint32_t& colour, bool markedOnly,
                              const cmCellIndex& cell, const std::vector<PassChild>& children, bool recordOwner) const;
    float FinishHeight(const gePoint2& local, float h, float below, std::uint32_t childColour,
                       std::uint32_t* colourOut) const;
    void CollectPassChildren(bool markedOnly);
    void ReadChildren(arArchive& ar, std::int32_t count);

    ChildList children_;
    cmModelTree* tree_ = nullptr;         // set only in a tree's root
    cmOwnerMap* ownerMap_ = nullptr;      // set only during the root's render pass
    std::vector<PassChild> passChildren_; // likewise
};

// The bookkeeping of one archive read of groups: the second root copies the
// stored form contains (ReadParentReference), which nodes each group's list has
// taken, and how deep the lists nest. A reader that calls a group's Serialize
// directly (the tree for its root) names that group so that its list may take
// the nodes the copy holds. On destruction every node below the groups read is
// linked to the group that holds it and the copies are deleted, also when the
// read failed half-way. One scope per archive; nested scopes of other archives
// are allowed. User-interface thread (the state is per thread).
class cmGroupReadScope {
public:
    cmGroupReadScope(arArchive& ar, cmGroupNode* directRoot);
    ~cmGroupReadScope();
    cmGroupReadScope(const cmGroupReadScope&) = delete;
    cmGroupReadScope& operator=(const cmGroupReadScope&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};
