#pragma once
// A placed copy of a master model: the instance holds no heights of its own but
// names its master by id in the tree's master list (cmModelTree::FindMaster) and
// transforms, scales and recolours what the master answers.
//
//     std::unique_ptr<cmObjectNode> copy = std::make_unique<cmInstanceNode>(masterId, &tree);
//     tree.AddNode(copy, true);             // the tree holds one more reference
//     copy.reset();                         // (on success copy is empty already)
//
// Master references: the constructor given a tree adds one, a clone adds one,
// and an instance that dies while it has a parent and a master id releases one
// through its owning tree (purging masters left without references). Reading
// touches no counts: cmModelTree::ValidateMasters recounts after a document.
//
// Heights: only during a render pass (between BeginRender and EndRender, which
// look the master up once) does an instance answer its master's heights; outside
// a pass it answers the height below unchanged. The master combines onto no data
// with its own mode and scales; the instance then scales by xyScale, applies its
// effects, colour and combine mode.
//
// Stored form, after the node's property block: i32 version 5, the master id (16
// bytes), f32 1.0 (a retired scale; version 3 takes it as xyScale), u8 0 (a
// retired texture flag; set in versions 3 and 4 it means colour mode 2).
// Versions 2 to 5 are read; others throw "cmInstanceNode::Serialize - wrong
// version", a version 3 scale that is not a positive finite number "cmInstanceNode::
// Serialize - damaged node".
//
// Threads: the const height queries run on many threads during a pass; the rest
// on the user-interface thread.
#include <memory>

#include "cmObjectNode.h"

class cmInstanceNode : public cmObjectNode {
    AR_DECLARE_SERIAL(cmInstanceNode)

public:
    // No master (what reading an archive starts from).
    cmInstanceNode();
    // An instance of masterId with a new id of its own. With a tree and a master
    // id: one master reference is added and the properties are copied (CopyFrom)
    // from `source`, or without one from the master found by id. Without a tree
    // nothing is copied.
    cmInstanceNode(const utUuid& masterId, cmModelTree* tree, const cmObjectNode* source = nullptr);
    // With a parent and a master id: the owning tree releases the master (purge).
    ~cmInstanceNode() override;

    void Serialize(arArchive& ar) override;

    // --- Node protocol ------------------------------------------------------------

    // The master id is nil.
    bool IsMasterMissing() const override;
    bool UsesMaster(const utUuid& id) const override;
    // A new instance of the same master copied from this one, with a reference
    // added in the owning tree.
    std::unique_ptr<cmObjectNode> Clone() const override;
    std::size_t GetMemorySize() const override;
    // The base rule, then (unless the master is missing) the master takes the
    // resulting mode: false when it is not found. True when the requested mode
    // stands.
    bool SetColourMode(std::int32_t mode) override;
    // The master's answers (false / empty when it is missing or not found).
    bool CanHaveTexture() const override;
    bool IsTextureShown() const override;   // colour mode 2 as well
    bool HasTexture() const override;
    bool LoadTexture(const std::string& file, const std::string& name) override;
    // From the master; colour mode 2 becomes 0.
    void RemoveTexture() override;
    std::string GetTextureFile() const override;
    std::string GetTextureName() const override;
    // Empty boxes when the master is missing or not found; else the master
    // recomputes its boxes, localBox = the master's, worldBox = its corners
    // through toWorld; box receives worldBox.
    void CalculateBoundingBox(geBox2& box) override;
    // Looks the master up and caches it for the pass; EndRender drops it.
    void BeginRender() override;
    void EndRender() override;
    float GetLocalHeight(const gePoint2& local, float below, std::uint32_t* colour, bool includeHidden,
                         bool markedOnly, const cmCellIndex& cell) const override;

    // --- Master -------------------------------------------------------------------

    const utUuid& GetMasterId() const { return masterId_; }
    // Changes no reference count.
    void SetMasterId(const utUuid& id) { masterId_ = id; }
    // Nil master id: deleting the instance then leaves the master alone.
    void ClearMasterIds();
    // None for a nil id; the cached master during a pass; else the master found
    // through the owning tree.
    const cmObjectNode* GetMaster() const;
    // Looks the master up through the owning tree and caches it for the pass
    // (what BeginRender does); the cache holds none when it is not found.
    void ResolveMaster() { cachedMaster_ = FindMasterInTree(); }

private:
    cmObjectNode* FindMasterInTree() const;

    utUuid masterId_;
    const cmObjectNode* cachedMaster_ = nullptr;   // only between BeginRender and EndRender
};
