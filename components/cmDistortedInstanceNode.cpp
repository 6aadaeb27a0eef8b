#include "cmDistortedInstanceNode.h"

#include "arArchive.h"
#include "cmMeshModel.h"
#include "vdEnvelopeDistorter.h"

AR_IMPLEMENT_SERIAL(cmDistortedInstanceNode, cmInstanceNode, 1)

void cmDistorterDeleter::operator()(vdEnvelopeDistorter* distorter) const { delete distorter; }

cmDistortedInstanceNode::cmDistortedInstanceNode() = default;

cmDistortedInstanceNode::cmDistortedInstanceNode(const cmInstanceNode& source, double cellSize)
    : cmInstanceNode(source.GetMasterId(), source.FindOwningTree(), &source)
{
    (void)cellSize;
}

cmDistortedInstanceNode::~cmDistortedInstanceNode() = default;

void cmDistortedInstanceNode::Serialize(arArchive& ar) { cmInstanceNode::Serialize(ar); }

bool cmDistortedInstanceNode::Setup(const cmObjectNodeProperties&, const utUuid&,
                                    std::unique_ptr<vdEnvelopeDistorter>, double, const geMatrix3&)
{
    return false;
}

bool cmDistortedInstanceNode::Rebuild() { return false; }
bool cmDistortedInstanceNode::SetDistorter(const vdEnvelopeDistorter*) { return false; }
void cmDistortedInstanceNode::ExpandBox(geBox2&, std::int32_t) const {}
bool cmDistortedInstanceNode::IsBroken() const { return !distorter_; }

float cmDistortedInstanceNode::GetHeightAtPoint(const gePoint2&, float below, std::uint32_t*, bool, bool,
                                                const cmCellIndex&) const
{
    return below;
}

bool cmDistortedInstanceNode::TransformRelative(const geMatrix3&, bool) { return false; }
std::unique_ptr<cmObjectNode> cmDistortedInstanceNode::Clone() const { return nullptr; }
void cmDistortedInstanceNode::CalculateBoundingBox(geBox2& box) { box.SetInvalid(); }
bool cmDistortedInstanceNode::GetRealWorldBounds(geBox2&, geMatrix3&) const { return false; }
bool cmDistortedInstanceNode::CreateDistortedField(const geBox2&) { return false; }
bool cmDistortedInstanceNode::RenderDistortedMaster(cmMeshModel&) const { return false; }
