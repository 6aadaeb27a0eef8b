#include "cmObjectNodeProperties.h"

#include "cmMeshModel.h"
#include "gePlane.h"
#include "utParameterList.h"

cmObjectNodeProperties::cmObjectNodeProperties() : minZ_(cmNoDataHeight), maxZ_(cmNoDataHeight)
{
    CreateUuid(id_);
    name_ = UuidToText(id_);
}

cmObjectNodeProperties::~cmObjectNodeProperties() = default;

float cmObjectNodeProperties::CombineHeight(float below, float, std::int32_t, float, float, std::uint32_t,
                                            std::uint32_t*)
{
    return below;
}

void cmObjectNodeProperties::ApplyEffects(float&, float&, const gePoint2&) const {}

void cmObjectNodeProperties::SetName(const std::string& name) { name_ = name; }
void cmObjectNodeProperties::SetId(const utUuid& id) { id_ = id; }
void cmObjectNodeProperties::SetCombineMode(std::int32_t mode) { combineMode_ = mode; }
void cmObjectNodeProperties::SetBaseHeight(float offset) { baseHeight_ = offset; }
void cmObjectNodeProperties::SetVisible(bool visible) { visible_ = visible; }
bool cmObjectNodeProperties::HasTilt() const { return tiltEnabled_ && tiltPlane_; }
void cmObjectNodeProperties::SetTiltEnabled(bool enabled) { tiltEnabled_ = enabled; }
bool cmObjectNodeProperties::SetTilt(const gePoint2&, const gePoint2&, double) { return false; }
bool cmObjectNodeProperties::HasFade() const { return fadeEnabled_ && fadePlane_; }
void cmObjectNodeProperties::SetFadeEnabled(bool enabled) { fadeEnabled_ = enabled; }
bool cmObjectNodeProperties::SetFade(const gePoint2&, const gePoint2&, double) { return false; }
void cmObjectNodeProperties::SetRenderMark(bool mark) { renderMark_ = mark; }

void cmObjectNodeProperties::CopyProperties(const cmObjectNodeProperties&, std::uint32_t) {}
void cmObjectNodeProperties::CopyPropertiesTo(cmObjectNodeProperties&, std::uint32_t) const {}
void cmObjectNodeProperties::ResetGeometry() {}
void cmObjectNodeProperties::ResetTransforms() {}
double cmObjectNodeProperties::GetEffectScale(const gePoint2&, const gePoint2&) const { return 1.0; }
void cmObjectNodeProperties::UpdateXYScale() {}
bool cmObjectNodeProperties::HasAssociatedPreview() const { return !IsNilUuid(previewId_); }

std::uint32_t cmObjectNodeProperties::GetRecordSize() const { return 0; }
int cmObjectNodeProperties::WriteRecord(tfStreamIO*) const { return 3; }
int cmObjectNodeProperties::ReadRecord(tfStreamIO*) { return 3; }

std::unique_ptr<gePlane> cmObjectNodeProperties::MakeTiltPlane(const gePoint2&, const gePoint2&, double, double)
{
    return nullptr;
}
std::unique_ptr<gePlane> cmObjectNodeProperties::MakeFadePlane(const gePoint2&, const gePoint2&, double)
{
    return nullptr;
}
void cmObjectNodeProperties::RebuildEffectPlanes(bool) {}
void cmObjectNodeProperties::RebuildTiltPlane(bool) {}
void cmObjectNodeProperties::RebuildFadePlane() {}
