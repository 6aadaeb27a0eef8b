#include "cmObjectNode.h"

#include "arArchive.h"
#include "cmGroupNode.h"
#include "cmMeshModel.h"
#include "cmModelTree.h"
#include "cmPaletteImage.h"
#include "utParameterList.h"

AR_IMPLEMENT_SERIAL(cmObjectNode, arObject, 1)

cmObjectNode::cmObjectNode() : luaParameterList(&parameters_) {}
cmObjectNode::~cmObjectNode() = default;

void cmObjectNode::Serialize(arArchive&) {}

bool cmObjectNode::IsBroken() const { return false; }
bool cmObjectNode::IsMasterMissing() const { return false; }
float cmObjectNode::GetHeightAtPoint(const gePoint2&, float below, std::uint32_t*, bool, bool,
                                     const cmCellIndex&) const
{
    return below;
}
float cmObjectNode::GetLocalHeight(const gePoint2&, float below, std::uint32_t*, bool, bool,
                                   const cmCellIndex&) const
{
    return below;
}
const geBox2& cmObjectNode::GetBoundingBox()
{
    CalculateBoundingBox(worldBox_);
    return worldBox_;
}
void cmObjectNode::CalculateBoundingBox(geBox2&) {}
bool cmObjectNode::TransformRelative(const geMatrix3& m, bool notify) { return SetTransform(m * toWorld_, notify); }
bool cmObjectNode::SetTransform(const geMatrix3&, bool) { return false; }
void cmObjectNode::SetParent(cmGroupNode* group)
{
    parent_ = group;
    if (group) parentId_ = group->GetId(); else CreateNilUuid(parentId_);
}
bool cmObjectNode::UsesMaster(const utUuid&) const { return false; }
std::unique_ptr<cmObjectNode> cmObjectNode::Clone() const { return nullptr; }
void cmObjectNode::CopyFrom(const cmObjectNode&) {}
std::size_t cmObjectNode::GetMemorySize() const { return sizeof(*this); }
bool cmObjectNode::SetColourMode(std::int32_t) { return false; }
bool cmObjectNode::CanHaveTexture() const { return false; }
bool cmObjectNode::IsTextureShown() const { return false; }
bool cmObjectNode::HasTexture() const { return false; }
bool cmObjectNode::LoadTexture(const std::string&, const std::string&) { return false; }
void cmObjectNode::RemoveTexture() {}
std::string cmObjectNode::GetTextureFile() const { return {}; }
std::string cmObjectNode::GetTextureName() const { return {}; }
void cmObjectNode::BeginRender() {}
void cmObjectNode::EndRender() {}
bool cmObjectNode::GetRealWorldBounds(geBox2&, geMatrix3&) const { return false; }

void cmObjectNode::SetName(const std::string& name) { cmObjectNodeProperties::SetName(name); }
void cmObjectNode::SetId(const utUuid& id) { cmObjectNodeProperties::SetId(id); }
void cmObjectNode::SetCombineMode(std::int32_t mode) { cmObjectNodeProperties::SetCombineMode(mode); }
void cmObjectNode::SetBaseHeight(float offset) { cmObjectNodeProperties::SetBaseHeight(offset); }
void cmObjectNode::SetVisible(bool visible) { cmObjectNodeProperties::SetVisible(visible); }
void cmObjectNode::SetTiltEnabled(bool enabled) { cmObjectNodeProperties::SetTiltEnabled(enabled); }
bool cmObjectNode::SetTilt(const gePoint2& start, const gePoint2& end, double angle)
{
    return cmObjectNodeProperties::SetTilt(start, end, angle);
}
void cmObjectNode::SetFadeEnabled(bool enabled) { cmObjectNodeProperties::SetFadeEnabled(enabled); }
bool cmObjectNode::SetFade(const gePoint2& start, const gePoint2& end, double amount)
{
    return cmObjectNodeProperties::SetFade(start, end, amount);
}

void cmObjectNode::SetSelected(bool selected) { selected_ = selected; }
cmObjectNode* cmObjectNode::GetTopLevelNode() { return nullptr; }
bool cmObjectNode::IsInsideGroup() const { return false; }
cmModelTree* cmObjectNode::FindOwningTree(const char*, bool* damaged) const
{
    if (damaged) *damaged = false;
    return nullptr;
}
void cmObjectNode::RecomputeZRange() {}
void cmObjectNode::GetHeightRangeAboveBase(float& minHeight, float& maxHeight) const
{
    minHeight = minZ_;
    maxHeight = maxZ_;
}
std::unique_ptr<cmPaletteImage> cmObjectNode::CreatePreviewImage(std::int32_t, geBox2&, std::int32_t)
{
    return nullptr;
}
std::unique_ptr<cmPaletteImage> cmObjectNode::RenderPreviewImage(std::int32_t pixelLimit, geBox2& box,
                                                                std::int32_t mode)
{
    return CreatePreviewImage(pixelLimit, box, mode);
}
void cmObjectNode::NotifyChanged() const {}
