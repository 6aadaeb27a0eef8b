/*
 * Answers heights and colours from a relief the node owns, and stores that relief together with an
 * optional texture. GetLocalHeight tests points against localBox_, which CalculateBoundingBox
 * derives from the relief, so the box has to be up to date before heights are asked for.
 * LoadTexture fits the picture to the relief's grid, which lets a grid column and row serve as
 * texel position. Reading collects relief and texture in locals and hands them to the node at the
 * end.
 */
#include "cmModelNode.h"

#include <cmath>

#include "arArchive.h"
#include "cmMeshModel.h"
#include "utDirRead.h"

#include "q3dTextureImage.h"

AR_IMPLEMENT_SERIAL(cmModelNode, cmObjectNode, 1)

namespace {

// From version 2 on, the texture and its shown flag follow the relief; ReadModel skips both for
// lower versions.
constexpr std::int32_t kModelVersion = 2;
constexpr std::int32_t kReliefModelType = 1;
constexpr const char* kWrongVersion = "cmModelNode::Serialize - wrong version";
constexpr const char* kWrongModelType = "cmModelNode::Serialize - wrong model type";
// Bytes a texture pixel holds (24-bit pictures).
constexpr std::size_t kTextureBytesPerPixel = 3;

}  // namespace

cmModelNode::cmModelNode() = default;

cmModelNode::cmModelNode(std::unique_ptr<cmMeshModel> relief, std::int32_t combineMode, const std::string& name)
    : relief_(std::move(relief))
{
    combineMode_ = combineMode;
    name_ = name;
    // Tests the member, because the parameter has been moved from and is null by now.
    isEmpty_ = !relief_;
}

cmModelNode::~cmModelNode() = default;

std::unique_ptr<cmModelNode> cmModelNode::CopyAsNewMaster() const
{
    std::unique_ptr<cmMeshModel> copy;
    if (relief_) {
        copy = relief_->Clone(true);
        // A failed clone must not pass for a node without relief, which yields an empty master.
        if (!copy) return nullptr;
    }
    return std::make_unique<cmModelNode>(std::move(copy), combineMode_, name_);
}

float cmModelNode::GetLocalHeight(const gePoint2& local, float below, std::uint32_t* colour, bool includeHidden,
                                  bool, const cmCellIndex&) const
{
    if (!visible_ && !includeHidden) return below;
    if (!relief_ || localBox_.IsInvalid() || !localBox_.IsInsideOrOn(local, 0.0)) return below;
    const float c = relief_->GetHeightAt(local.x, local.y);
    std::uint32_t own = colour_;
    if (IsTextureShown()) {
        // floor and not a plain cast, which would round towards zero and put a point just left of
        // the origin in column 0. With origin 10 and cell 0.5, x = 11.3 gives 2.6 and so column 2.
        const auto column = static_cast<std::int32_t>(std::floor((local.x - relief_->GetOriginX()) / relief_->GetCellX()));
        const auto row = static_cast<std::int32_t>(std::floor((local.y - relief_->GetOriginY()) / relief_->GetCellY()));
        own = texture_->GetTexelColour(column, row);
    }
    return CombineHeight(below, c, combineMode_, heightScale_, baseHeight_, own, colour);
}

void cmModelNode::CalculateBoundingBox(geBox2& box)
{
    box.SetInvalid();
    if (!relief_) return;
    relief_->GetBoundingBox2D(localBox_);
    worldBox_.SetInvalid();
    // Four corners are merged because toWorld_ may turn the box, and two opposite ones would then
    // not span it.
    if (!localBox_.IsInvalid())
        for (const gePoint2& corner : {localBox_.BLC(), localBox_.BRC(), localBox_.TRC(), localBox_.TLC()})
            worldBox_.Merge(toWorld_ * corner);
    box = worldBox_;
}

std::size_t cmModelNode::GetMemorySize() const
{
    std::size_t size = sizeof(cmModelNode);
    if (relief_) size += relief_->GetMemorySize();
    if (texture_)
        size += static_cast<std::size_t>(texture_->GetImageWidth()) *
                static_cast<std::size_t>(texture_->GetImageHeight()) * kTextureBytesPerPixel;
    return size;
}

bool cmModelNode::CanHaveTexture() const { return true; }
bool cmModelNode::IsTextureShown() const { return textureShown_ && HasTexture(); }

bool cmModelNode::HasTexture() const
{
    return texture_ && texture_->HasImage();
}

bool cmModelNode::LoadTexture(const std::string& file, const std::string& name)
{
    // The shown flag stays as it is in this case.
    if (HasTexture() && utEqualNoCase(texture_->GetPath(), file)) return true;
    // The old texture goes before the new picture is read, so a failed load leaves the node
    // without one.
    RemoveTexture();
    auto texture = std::make_unique<q3dTextureImage>(file, name);
    if (!texture->HasImage()) return false;
    if (relief_) texture->SetTargetSize(relief_->GetColumns(), relief_->GetRows());
    texture_ = std::move(texture);
    textureShown_ = true;
    return true;
}

void cmModelNode::RemoveTexture()
{
    texture_.reset();
    if (colourMode_ == 2) colourMode_ = 0;
}

std::string cmModelNode::GetTextureFile() const
{
    if (texture_) return texture_->GetPath();
    return {};
}

std::string cmModelNode::GetTextureName() const
{
    if (texture_) return texture_->GetDisplayName();
    return {};
}

void cmModelNode::Serialize(arArchive& ar)
{
    cmObjectNode::Serialize(ar);
    if (ar.IsLoading()) {
        ReadModel(ar);
        return;
    }
    // ReadModel reads the bool into a variable it does not use; it has to stay, as it holds its
    // place in the layout.
    ar << kModelVersion << true << kReliefModelType;
    if (relief_) {
        relief_->WriteToArchive(ar);
    } else {
        // The form always holds a relief: an empty node stores one cell without
        // data, which the reader drops again for a node marked empty.
        cmMeshModel none(1, 1, 1.0f, 1.0f);
        none.WriteToArchive(ar);
    }
    ar.WriteObject(texture_.get());
    ar << textureShown_;
}

void cmModelNode::ReadModel(arArchive& ar)
{
    std::int32_t version = 0;
    ar >> version;
    if (version < 0 || version > kModelVersion) throw arException(kWrongVersion);
    bool retired = false;
    std::int32_t modelType = 0;
    ar >> retired >> modelType;
    if (modelType != kReliefModelType) throw arException(kWrongModelType);
    // Read into a local, so an exception below leaves the node's present relief and texture in
    // place.
    auto relief = std::make_unique<cmMeshModel>();
    relief->ReadFromArchive(ar);
    std::unique_ptr<q3dTextureImage> texture;
    bool shown = false;
    if (version >= 2) {
        texture = ar.ReadObjectAs<q3dTextureImage>();
        ar >> shown;
    }
    // Both conditions count: a blank relief in a node not marked empty is a real one and is kept.
    if (isEmpty_ && relief->IsBlank()) relief.reset();
    relief_ = std::move(relief);
    texture_ = std::move(texture);
    textureShown_ = shown;
}
