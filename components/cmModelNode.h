#pragma once
// A master model of the component tree: a node that owns a relief (its heights in
// local coordinates) and, optionally, a picture texture drawn on it. Masters live
// in the tree's master list and are shown through instances; a model node answers
// heights itself only when asked directly (the instances' render passes).
//
//     auto master = std::make_unique<cmModelNode>(std::move(relief), 2, "Rose");
//     master->CalculateBoundingBox(box);            // localBox = the relief's extent
//     float h = master->GetLocalHeight(p, below, &colour, false, false, cell);
//
// Heights: the relief's height at the point, scaled by heightScale and raised by
// baseHeight (not multiplied by xyScale: a master has no placement of its own),
// combined with the height below by the node's combine mode.
// Failure: a node without relief is empty, has empty boxes and answers the height
// below everywhere; it is stored with a relief of one cell without data, which
// reading drops again. Serialize throws arException with
// "cmModelNode::Serialize - wrong version" or "... - wrong model type".
// Texture: a q3dTextureImage; the texture operations work once that class is part
// of this library (until then a model node never holds one).
// Threads: as cmObjectNode.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cmObjectNode.h"

class cmMeshModel;
class q3dTextureImage;

class cmModelNode : public cmObjectNode {
    AR_DECLARE_SERIAL(cmModelNode)

public:
    // An empty node (what reading an archive starts from).
    cmModelNode();
    // Takes the relief; none marks the node empty.
    cmModelNode(std::unique_ptr<cmMeshModel> relief, std::int32_t combineMode, const std::string& name);
    ~cmModelNode() override;

    void Serialize(arArchive& ar) override;

    // A new master with a copy of the relief (heights included), this node's
    // combine mode and name; null when the copy cannot be made.
    std::unique_ptr<cmModelNode> CopyAsNewMaster() const;

    float GetLocalHeight(const gePoint2& local, float below, std::uint32_t* colour, bool includeHidden,
                         bool markedOnly, const cmCellIndex& cell) const override;
    // localBox = the relief's extent, worldBox = its corners through toWorld, box =
    // worldBox; without relief box is empty and the stored boxes stay.
    void CalculateBoundingBox(geBox2& box) override;
    std::size_t GetMemorySize() const override;

    bool CanHaveTexture() const override;
    bool IsTextureShown() const override;
    bool HasTexture() const override;
    // True at once when the loaded texture came from the same file (names compared
    // without regard to case); otherwise the old texture goes and the new one is
    // fitted to the relief's grid and shown. False when the picture cannot be read.
    bool LoadTexture(const std::string& file, const std::string& name) override;
    // Deletes the texture; colour mode 2 becomes 0.
    void RemoveTexture() override;
    std::string GetTextureFile() const override;
    std::string GetTextureName() const override;

    cmMeshModel* GetRelief() const { return relief_.get(); }
    const q3dTextureImage* GetTexture() const { return texture_.get(); }
    bool GetTextureShown() const { return textureShown_; }
    void SetTextureShown(bool shown) { textureShown_ = shown; }

private:
    void ReadModel(arArchive& ar);

    std::unique_ptr<cmMeshModel> relief_;
    std::unique_ptr<q3dTextureImage> texture_;  // complete in the .cpp, where the node is made and destroyed
    bool textureShown_ = false;
};
