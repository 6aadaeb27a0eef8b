#pragma once
// The base of every node of the component tree (groups, instances, distorted
// instances, model nodes, the active component): the property block, the virtual
// protocol the tree and the render passes use, how a node answers a height at a
// world point, and its archive form.
//
//     node->SetTransform(ScalingMatrix2D(gePoint2(0, 0), geVector2(2, 2)), true);
//     float h = node->GetHeightAtPoint(p, cmNoDataHeight, &colour, false, false, cell);
//     node->RecomputeZRange();                  // minZ / maxZ from ~100000 samples
//
// Coordinates: a node's local coordinates are those of its own shape; toWorld takes
// them into its parent's coordinates ("world" for the node; parent transforms are
// not applied), GetRealWorldBounds applies the whole chain.
// Tree: the parent group owns the node; the node keeps a plain pointer to it.
// Setters tell the tree the node sits in (found through the parent chain,
// FindOwningTree); outside a tree nothing is told. A parent chain longer than
// kMaxTreeDepth groups (or a loop) is a damaged tree: SetTransform and
// GetRealWorldBounds show their "Internal Tree Error" message through the
// message-box seam, change nothing and answer false; the other walks answer null.
// Reading (Serialize) takes the parent from cmGroupNode::ReadParentReference.
// Failure: SetTransform and TransformRelative refuse a non-finite or singular
// matrix (false, nothing changes). Serialize throws arException with
// "cmObjectNode::Serialize - wrong version" for an unknown version and
// "cmObjectNode::Serialize - damaged node" for non-finite or singular stored
// values.
// Threads: the const height queries may run on many threads at once between
// BeginRender and EndRender; everything else on one thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "arObject.h"
#include "cmObjectNodeProperties.h"
#include "luaParameterList.h"

class cmModelTree;
struct cmPaletteImage;

class cmObjectNode : public arObject, public cmObjectNodeProperties, public luaParameterList {
    AR_DECLARE_SERIAL(cmObjectNode)

public:
    // Greatest number of parent links walked before a chain counts as damaged.
    static constexpr int kMaxTreeDepth = 100;
    // Number of samples RecomputeZRange spreads over the node.
    static constexpr double kZRangeSamples = 100000.0;

    cmObjectNode();
    ~cmObjectNode() override;

    void Serialize(arArchive& ar) override;

    // --- Virtual protocol ---------------------------------------------------------

    virtual bool IsBroken() const;
    virtual bool IsMasterMissing() const;
    // The height at a world point (outer coordinates) over `below`: below unchanged
    // when the node is hidden and hidden nodes are not included, when markedOnly is
    // set and the node is unmarked and has a parent, or outside worldBox; else
    // GetLocalHeight at the local point. `colour` is in/out: on entry the colour
    // below (or cmNoColour), on exit the colour reported; null for none.
    virtual float GetHeightAtPoint(const gePoint2& world, float below, std::uint32_t* colour, bool includeHidden,
                                   bool markedOnly, const cmCellIndex& cell) const;
    // The node's own height at a local point; the base answers below.
    virtual float GetLocalHeight(const gePoint2& local, float below, std::uint32_t* colour, bool includeHidden,
                                 bool markedOnly, const cmCellIndex& cell) const;
    // CalculateBoundingBox into worldBox, which it returns.
    virtual const geBox2& GetBoundingBox();
    // The base leaves the box alone.
    virtual void CalculateBoundingBox(geBox2& box);
    // SetTransform(m * toWorld, notify).
    virtual bool TransformRelative(const geMatrix3& m, bool notify);
    // toWorld = m, toLocal its inverse, xyScale and the tilt angle rescaled, the
    // effect planes rebuilt; with notify the root's bounds are refreshed. False for
    // a non-finite or singular matrix or (with notify) a damaged parent chain: then
    // nothing changes.
    virtual bool SetTransform(const geMatrix3& m, bool notify);
    // Stores the parent (not owned) and its id (nil for none).
    virtual void SetParent(cmGroupNode* group);
    virtual bool UsesMaster(const utUuid& id) const;
    // A deep copy; the base has none (null).
    virtual std::unique_ptr<cmObjectNode> Clone() const;
    // Colour, height scale (when the source's is not 0), effective base height,
    // toWorld (no notify), colour mode, both effects, combine mode and name.
    virtual void CopyFrom(const cmObjectNode& source);
    // The node's own size in bytes; subclasses add what they own.
    virtual std::size_t GetMemorySize() const;
    // 0 and 1 always; 2 only with a texture; 3 only for a group (a refused 2 or 3
    // sets 0 and answers false); other values answer false and change nothing.
    virtual bool SetColourMode(std::int32_t mode);
    virtual bool CanHaveTexture() const;
    virtual bool IsTextureShown() const;
    virtual bool HasTexture() const;
    virtual bool LoadTexture(const std::string& file, const std::string& name);
    virtual void RemoveTexture();
    virtual std::string GetTextureFile() const;
    virtual std::string GetTextureName() const;
    // Brackets a render pass: the node may cache what the const queries read.
    virtual void BeginRender();
    virtual void EndRender();
    // The node's transform composed with every ancestor's; box = localBox through
    // it. False for empty boxes or a damaged parent chain.
    virtual bool GetRealWorldBounds(geBox2& box, geMatrix3& matrix) const;
    // Property setters that also tell the tree.
    void SetName(const std::string& name) override;
    void SetId(const utUuid& id) override;
    void SetCombineMode(std::int32_t mode) override;
    void SetBaseHeight(float offset) override;   // also RecomputeZRange
    void SetVisible(bool visible) override;
    void SetTiltEnabled(bool enabled) override;
    bool SetTilt(const gePoint2& start, const gePoint2& end, double angle) override;
    void SetFadeEnabled(bool enabled) override;
    bool SetFade(const gePoint2& start, const gePoint2& end, double amount) override;

    // --- Tree ---------------------------------------------------------------------

    // Tells the tree only on a change and only with a parent.
    void SetSelected(bool selected);
    bool IsSelected() const { return selected_; }
    // The ancestor just below the root group (the node itself when top-level); null
    // outside a tree or for a damaged chain.
    cmObjectNode* GetTopLevelNode();
    // The parent is not the root group.
    bool IsInsideGroup() const;
    // The root group's tree; null outside a tree. A chain over kMaxTreeDepth links
    // shows `errorText` (when given) and answers null; `damaged` (may be null) says
    // which of the two it was.
    cmModelTree* FindOwningTree(const char* errorText = nullptr, bool* damaged = nullptr) const;

    // --- Sampling -------------------------------------------------------------------

    // minZ and maxZ from about kZRangeSamples samples over the real-world box (a
    // multiply node is sampled as add); unknown when there is nothing to sample.
    void RecomputeZRange();
    // minZ / maxZ less the effective base height; a range wholly above 0 starts at
    // 0, one wholly below ends at 0; unknown ends stay cmNoDataHeight.
    void GetHeightRangeAboveBase(float& minHeight, float& maxHeight) const;
    // The grey preview of the node: about `pixelCount` pixels over its real-world
    // box plus `border` pixels each side; palette 0 is green and transparent, 1..255
    // grey. `box` receives the world box the image covers. Null when there is
    // nothing to show or the count is not positive.
    std::unique_ptr<cmPaletteImage> CreatePreviewImage(std::int32_t pixelCount, geBox2& box, std::int32_t border);
    // The design's name for CreatePreviewImage; `mode` is the border in pixels.
    std::unique_ptr<cmPaletteImage> RenderPreviewImage(std::int32_t pixelLimit, geBox2& box, std::int32_t mode);

protected:
    // The archive reader's steps.
    void ReadArchive(arArchive& ar);
    void ReadEffects(arArchive& ar, std::int32_t version);
    void MovePreviewIdOutOfParameters();
    // Tells the tree that this node changed (no-op outside a tree).
    void NotifyChanged() const;

    bool selected_ = false;
};

// BeginRender now, EndRender on every way out: cached pointers (masters, working
// models) must not outlive a pass that was cancelled or threw.
class cmRenderBracket {
public:
    explicit cmRenderBracket(cmObjectNode& node) : node_(node) { node_.BeginRender(); }
    ~cmRenderBracket() { node_.EndRender(); }
    cmRenderBracket(const cmRenderBracket&) = delete;
    cmRenderBracket& operator=(const cmRenderBracket&) = delete;

private:
    cmObjectNode& node_;
};
