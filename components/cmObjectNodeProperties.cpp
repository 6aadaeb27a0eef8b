/*
 * Holds a node's properties, combines heights, applies the fade and tilt effects, and turns the
 * block into a binary record and back. Effect points arrive in outer coordinates, are taken
 * through toLocal_ and kept in local ones, and each effect is cached as a plane whose z at a local
 * point is the fade factor or the added height. The planes depend on the points, the amounts and
 * the transform, so they are not stored in the record but rebuilt after a read, once both matrices
 * are in place. Reading gathers and checks the values in temporaries first, so a refused record
 * leaves the block as it was.
 */
#include "cmObjectNodeProperties.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "cmMeshModel.h"
#include "gePlane.h"
#include "tfPrimitives.h"
#include "tfResult.h"
#include "utParameterList.h"

namespace {

// Points closer than this (in the coordinates they are given in) make no direction.
constexpr double kCoincidentPoints = 0.00001;
// The step UpdateXYScale measures the transform's scale along: a unit diagonal.
constexpr double kUnitDiagonal = 0.7071;
// Written as the first word of a record. ReadRecord refuses a greater number, so a change to the
// field order or widths needs a new number and a branch in the reader.
constexpr std::uint16_t kRecordVersion = 1;

double ToRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }

bool IsFiniteMatrix(const geMatrix3& m)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(m[i][j])) return false;
    return true;
}

// Invalid (the DBL_MAX marker) or coinciding points make no effect direction; a
// non-finite coordinate is refused the same way.
bool UsableEffectPoints(const gePoint2& start, const gePoint2& end)
{
    if (start.IsInvalid() || end.IsInvalid()) return false;
    if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) || !std::isfinite(end.y))
        return false;
    // The tolerance matters because the plane makers divide by the distance between the points.
    return !start.IsCoincident(end, kCoincidentPoints);
}

// The height of a non-vertical plane above a plan point; false for a vertical one.
bool PlaneHeightAt(const gePlane& plane, const gePoint2& p, double& z)
{
    // The plane holds the points where normal . p = distance, so solving for z divides by
    // normal.z. When this answers false z is not written, and ApplyEffects skips that effect.
    if (plane.normal.z == 0.0) return false;   // exact: a vertical plane meets no vertical line once
    z = (plane.distance - plane.normal.x * p.x - plane.normal.y * p.y) / plane.normal.z;
    return true;
}

// The plane through `origin` (z = height there) rising by `gradient` per unit
// along the unit direction d and level across it.
std::unique_ptr<gePlane> SlopedPlane(const gePoint2& origin, double height, double dx, double dy, double gradient)
{
    // z = height + gradient * ((p - origin) . d): normal (-g dx, -g dy, 1), scaled to unit length.
    const double nx = -gradient * dx, ny = -gradient * dy, nz = 1.0;
    // Example: gradient 1 along (1, 0) gives (-1, 0, 1) with length 1.414, so the normal is
    // (-0.707, 0, 0.707). PlaneHeightAt then answers height + 3 three units along d, as the
    // scaling cancels in its division.
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    const geVector3 normal(nx / length, ny / length, nz / length);
    return std::make_unique<gePlane>(normal, gePoint3(origin.x, origin.y, height));
}

// A deep copy, so that two blocks never share a plane; a missing plane stays missing.
std::unique_ptr<gePlane> CopyPlane(const std::unique_ptr<gePlane>& plane)
{
    return plane ? std::make_unique<gePlane>(*plane) : nullptr;
}

// The invalid marker is DBL_MAX, which is finite, so an effect that never got its points passes
// while NaN and infinity do not.
bool ValidPointOrMarker(const gePoint2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool ValidBox(const geBox2& b)
{
    return std::isfinite(b.MinX) && std::isfinite(b.MinY) && std::isfinite(b.MaxX) && std::isfinite(b.MaxY);
}

}  // namespace

// A new block gets a fresh id and takes its text as the name, so it has a name before SetName is
// called. The height range starts as unknown.
cmObjectNodeProperties::cmObjectNodeProperties() : minZ_(cmNoDataHeight), maxZ_(cmNoDataHeight)
{
    CreateUuid(id_);
    name_ = UuidToText(id_);
}

// Defined here, where gePlane and utParameterList are complete types, as the unique_ptr members
// need for deleting what they own.
cmObjectNodeProperties::~cmObjectNodeProperties() = default;

// --- Combining and effects -------------------------------------------------------------

float cmObjectNodeProperties::CombineHeight(float below, float c, std::int32_t mode, float scale, float offset,
                                            std::uint32_t colour, std::uint32_t* colourOut)
{
    // A node without data at this point changes neither the height nor the colour below it.
    if (!cmHasData(c)) return below;
    // Example for all modes: c = 3, scale = 2 and offset = 1 give r = 7. Over below = 10, mode 0
    // answers 17, mode 1 answers 3, mode 2 keeps 10, mode 3 answers 7 and mode 4 answers 70.
    const float r = c * scale + offset;
    const bool belowHasData = cmHasData(below);
    float result = below;
    bool taken = false;
    switch (mode) {
    case 0:
        result = belowHasData ? below + r : r;
        taken = true;
        break;
    case 1:
        // Over no data the subtraction starts from zero, so the node appears as its own negative,
        // -7 in the example.
        result = belowHasData ? below - r : -r;
        taken = true;
        break;
    case 2:
        // The higher one wins. On a tie below is kept, and with it the colour already reported;
        // mode 3 treats a tie the same way.
        taken = !belowHasData || below < r;
        if (taken) result = r;
        break;
    case 3:
        taken = !belowHasData || below > r;
        if (taken) result = r;
        break;
    case 4:
        // Multiply scales what lies below and never shows a colour of its own.
        return belowHasData ? below * r : cmNoDataHeight;
    default:
        return below;
    }
    // The colour changes only where this node's height was used and it has a colour. Otherwise the
    // caller's value stays, which carries the colour from below upwards.
    if (taken && colour != cmNoColour && colourOut) *colourOut = colour;
    return result;
}

// Changes height and offset in place, before they are combined. localPoint must be in the node's
// own coordinates, as the planes are. An effect works only when it is both enabled and has a
// plane.
void cmObjectNodeProperties::ApplyEffects(float& height, float& offset, const gePoint2& localPoint) const
{
    if (!cmHasData(height)) return;
    double z = 0.0;
    if (fadeEnabled_ && fadePlane_ && PlaneHeightAt(*fadePlane_, localPoint, z)) {
        // The plane runs on without end, so the clamp keeps the factor at 1 before the start point
        // and stops it at 0. With amount 0.5 over 10 units the factor is 0.5 at the end point and
        // goes on falling to 0 at 20 units.
        const float f = static_cast<float>(std::clamp(z, 0.0, 1.0));
        height *= f;
        // The offset fades along with the height, or a fully faded node would still add its base
        // height. A height of 8 and an offset of 2 become 4 and 1 at factor 0.5.
        offset *= f;
    }
    // Tilt comes after fade, so the height it adds is not faded.
    if (tiltEnabled_ && tiltPlane_ && PlaneHeightAt(*tiltPlane_, localPoint, z)) height += static_cast<float>(z);
}

// The plane has height 0 at start and rises towards end. The points are local and must be
// distinct, since their distance is a divisor; SetTilt checks this first. effectScale turns a
// slope per outer unit into one per local unit: 45 degrees with scale 2 rises 2 per local unit.
std::unique_ptr<gePlane> cmObjectNodeProperties::MakeTiltPlane(const gePoint2& start, const gePoint2& end,
                                                               double angle, double effectScale)
{
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double length = std::hypot(dx, dy);
    return SlopedPlane(start, 0.0, dx / length, dy / length, effectScale * std::tan(ToRadians(angle)));
}

// The points are local and must be distinct, as for the tilt plane. The length divides twice, once
// for the unit direction and once to spread the amount: amount 1 over 10 units falls by 0.1 per
// unit from a factor of 1 at start.
std::unique_ptr<gePlane> cmObjectNodeProperties::MakeFadePlane(const gePoint2& start, const gePoint2& end,
                                                               double amount)
{
    // The factor falls by `amount` over the whole start -> end distance.
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double length = std::hypot(dx, dy);
    return SlopedPlane(start, 1.0, dx / length, dy / length, -amount / length);
}

// --- Property interface ------------------------------------------------------------------

void cmObjectNodeProperties::SetName(const std::string& name) { name_ = name; }
void cmObjectNodeProperties::SetId(const utUuid& id) { id_ = id; }
// The value is stored unchecked; CombineHeight answers below unchanged for a mode it does not
// know.
void cmObjectNodeProperties::SetCombineMode(std::int32_t mode) { combineMode_ = mode; }

// Takes the offset in outer units and stores it divided by the node's scale: 10 with xyScale_ 2 is
// kept as 5. The division uses the scale of this moment, so xyScale_ must be up to date before the
// call.
void cmObjectNodeProperties::SetBaseHeight(float offset)
{
    baseHeight_ = xyScale_ != 0.0f ? offset / xyScale_ : offset;   // exact: a zero scale cannot divide
}

void cmObjectNodeProperties::SetVisible(bool visible) { visible_ = visible; }
// Enabling alone is not enough: without valid points there is no plane and the effect counts as
// absent.
bool cmObjectNodeProperties::HasTilt() const { return tiltEnabled_ && tiltPlane_; }
void cmObjectNodeProperties::SetTiltEnabled(bool enabled) { tiltEnabled_ = enabled; }

// start and end are outer points and angle is in degrees. A refused call changes nothing, as every
// test comes before the first assignment. The enabled flag is left alone, so an effect can be set
// up while it is switched off.
bool cmObjectNodeProperties::SetTilt(const gePoint2& start, const gePoint2& end, double angle)
{
    if (!UsableEffectPoints(start, end) || !std::isfinite(angle)) return false;
    const gePoint2 localStart = toLocal_ * start, localEnd = toLocal_ * end;
    // Checked again because distinct outer points can fall together locally. In a node scaled up
    // by 1000, points 0.001 apart end up 0.000001 apart, under the tolerance.
    if (!UsableEffectPoints(localStart, localEnd)) return false;
    const double scale = GetEffectScale(start, end);
    // The clamp keeps the tangent in MakeTiltPlane bounded, and the plane is built from the
    // clamped angle, so the stored angle and the plane agree.
    tiltAngle_ = std::clamp(angle, -kMaxTiltAngle, kMaxTiltAngle);
    tiltStart_ = localStart;
    tiltEnd_ = localEnd;
    tiltPlane_ = MakeTiltPlane(localStart, localEnd, tiltAngle_, scale);
    return true;
}

bool cmObjectNodeProperties::HasFade() const { return fadeEnabled_ && fadePlane_; }
void cmObjectNodeProperties::SetFadeEnabled(bool enabled) { fadeEnabled_ = enabled; }

// Follows SetTilt but needs no effect scale: the amount is spread over the whole distance, so only
// the local length counts. The amount is limited to 0..1, and NaN is refused beforehand because a
// clamp would let it through.
bool cmObjectNodeProperties::SetFade(const gePoint2& start, const gePoint2& end, double amount)
{
    if (!UsableEffectPoints(start, end) || !std::isfinite(amount)) return false;
    const gePoint2 localStart = toLocal_ * start, localEnd = toLocal_ * end;
    if (!UsableEffectPoints(localStart, localEnd)) return false;
    fadeAmount_ = std::clamp(amount, 0.0, 1.0);
    fadeStart_ = localStart;
    fadeEnd_ = localEnd;
    fadePlane_ = MakeFadePlane(localStart, localEnd, fadeAmount_);
    return true;
}

void cmObjectNodeProperties::SetRenderMark(bool mark) { renderMark_ = mark; }

// Answers how many outer units one local unit covers for a uniform scale: with toWorld_ scaling by
// 2, toLocal_ shrinks a unit step to 0.5 and the answer is 2. Points that give no direction answer
// 1, which leaves the slope as it is.
double cmObjectNodeProperties::GetEffectScale(const gePoint2& start, const gePoint2& end) const
{
    if (!UsableEffectPoints(start, end)) return 1.0;
    const gePoint2 a = toLocal_ * start, b = toLocal_ * end;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length == 0.0) return 1.0;   // exact: no direction to measure along
    const gePoint2 u = toLocal_ * gePoint2(dx / length, dy / length);
    // Subtracting the image of the origin removes the translation, so only the step's length is
    // measured.
    const gePoint2 o = toLocal_ * gePoint2(0.0, 0.0);
    const double step = std::hypot(u.x - o.x, u.y - o.y);
    return step != 0.0 ? 1.0 / step : 1.0;   // exact: a collapsed transform has no scale
}

// Must run after toWorld_ changes, as xyScale_ is a cached value. The diagonal blends both axes:
// scales 3 and 4 give 0.7071 * 5, about 3.54.
void cmObjectNodeProperties::UpdateXYScale()
{
    const gePoint2 a = toWorld_ * gePoint2(kUnitDiagonal, kUnitDiagonal);
    const gePoint2 o = toWorld_ * gePoint2(0.0, 0.0);
    const double scale = std::hypot(a.x - o.x, a.y - o.y);
    // A zero or non-finite result keeps the previous scale, so SetBaseHeight does not divide by
    // it.
    if (scale != 0.0 && std::isfinite(scale)) xyScale_ = static_cast<float>(scale);   // exact: keep on collapse
}

// --- Copies and resets ---------------------------------------------------------------------

void cmObjectNodeProperties::CopyProperties(const cmObjectNodeProperties& source, std::uint32_t flags)
{
    if (&source == this) return;
    if (flags & cmCopyId) id_ = source.id_;
    if (flags & cmCopyName) name_ = source.name_;
    if (flags & cmCopyCombineMode) combineMode_ = source.combineMode_;
    if (flags & cmCopyColour) {
        colourMode_ = source.colourMode_;
        colour_ = source.colour_;
    }
    // The base height is stored divided by xyScale_, so the two travel together. The transform has
    // its own flag; copying only one of the two groups leaves xyScale_ describing another matrix.
    if (flags & cmCopyScales) {
        heightScale_ = source.heightScale_;
        baseHeight_ = source.baseHeight_;
        xyScale_ = source.xyScale_;
    }
    // The points and the plane are local, so they hold the same place on the node's shape under
    // another transform. The slope inside the plane was scaled for the source's transform.
    if (flags & cmCopyTilt) {
        tiltEnabled_ = source.tiltEnabled_;
        tiltAngle_ = source.tiltAngle_;
        tiltStart_ = source.tiltStart_;
        tiltEnd_ = source.tiltEnd_;
        tiltPlane_ = CopyPlane(source.tiltPlane_);
    }
    if (flags & cmCopyFade) {
        fadeEnabled_ = source.fadeEnabled_;
        fadeAmount_ = source.fadeAmount_;
        fadeStart_ = source.fadeStart_;
        fadeEnd_ = source.fadeEnd_;
        fadePlane_ = CopyPlane(source.fadePlane_);
    }
    if (flags & cmCopyParameters)
        parameters_ = source.parameters_ ? std::make_unique<utParameterList>(*source.parameters_) : nullptr;
    if (flags & cmCopyGeometry) {
        toWorld_ = source.toWorld_;
        toLocal_ = source.toLocal_;
        localBox_ = source.localBox_;
        worldBox_ = source.worldBox_;
    }
    // Only the plain pointer and its id are copied; the group itself is not told and gains no
    // child here.
    if (flags & cmCopyParent) {
        parent_ = source.parent_;
        parentId_ = source.parentId_;
    }
}

void cmObjectNodeProperties::CopyPropertiesTo(cmObjectNodeProperties& target, std::uint32_t flags) const
{
    target.CopyProperties(*this, flags);
}

// Both matrices are reset together because each must stay the inverse of the other. The boxes
// become invalid rather than empty at the origin, which would be a real place.
void cmObjectNodeProperties::ResetGeometry()
{
    toWorld_ = IdentityMatrix2D();
    toLocal_ = IdentityMatrix2D();
    localBox_.SetInvalid();
    worldBox_.SetInvalid();
}

// The effects go with the geometry since their points and planes are local to it. The flags are
// cleared too, so HasTilt and HasFade answer false until an effect is set again.
void cmObjectNodeProperties::ResetTransforms()
{
    ResetGeometry();
    tiltEnabled_ = false;
    tiltAngle_ = 0.0;
    tiltStart_.SetInvalid();
    tiltEnd_.SetInvalid();
    tiltPlane_.reset();
    fadeEnabled_ = false;
    fadeAmount_ = 0.5;
    fadeStart_.SetInvalid();
    fadeEnd_.SetInvalid();
    fadePlane_.reset();
}

bool cmObjectNodeProperties::HasAssociatedPreview() const { return !IsNilUuid(previewId_); }

// --- Rebuilding the planes after a read --------------------------------------------------

void cmObjectNodeProperties::RebuildEffectPlanes(bool oldTiltAngles)
{
    RebuildTiltPlane(oldTiltAngles);
    RebuildFadePlane();
}

// Needs toWorld_ and toLocal_ in place: it takes the local points outwards so that SetTilt can
// take them back in and build the plane. With a zero angle no plane is built, as a level plane at
// height 0 adds nothing.
void cmObjectNodeProperties::RebuildTiltPlane(bool oldTiltAngle)
{
    if (!tiltEnabled_ || tiltStart_.IsInvalid() || tiltEnd_.IsInvalid() || tiltAngle_ == 0.0) return;
    const gePoint2 start = toWorld_ * tiltStart_, end = toWorld_ * tiltEnd_;
    double angle = tiltAngle_;
    if (oldTiltAngle) {
        // Older files stored the angle in local units; the plane now rises per outer unit.
        const double s = GetEffectScale(start, end);
        // Dividing by the scale here cancels the multiplication in SetTilt, so an old node keeps
        // its shape. With s = 2, a stored 45 degrees becomes 26.57, whose tangent 0.5 times 2
        // gives the old slope of 1.
        angle = std::atan(std::tan(ToRadians(angle)) / s) * 180.0 / std::numbers::pi;
    }
    SetTilt(start, end, angle);
}

// An amount of 0 would give the factor 1 everywhere, so no plane is needed.
void cmObjectNodeProperties::RebuildFadePlane()
{
    if (!fadeEnabled_ || fadeStart_.IsInvalid() || fadeEnd_.IsInvalid() || fadeAmount_ == 0.0) return;
    SetFade(toWorld_ * fadeStart_, toWorld_ * fadeEnd_, fadeAmount_);
}

// --- Tagged-record form --------------------------------------------------------------------

namespace {

// Row by row: m[1][2] lands in v[5]. MatrixFrom relies on the same order.
std::array<double, 9> MatrixValues(const geMatrix3& m)
{
    std::array<double, 9> v{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v[static_cast<std::size_t>(i * 3 + j)] = m[i][j];
    return v;
}

geMatrix3 MatrixFrom(const std::array<double, 9>& v)
{
    geMatrix3 m;
    for (int i = 0; i < 3; ++i) m[i].Set(v[static_cast<std::size_t>(i * 3)], v[static_cast<std::size_t>(i * 3 + 1)],
                                         v[static_cast<std::size_t>(i * 3 + 2)]);
    return m;
}

bool WritePoint(tfStreamIO* stream, const gePoint2& p) { return tfWriteDouble(stream, p.x) && tfWriteDouble(stream, p.y); }
bool ReadPoint(tfStreamIO* stream, gePoint2& p) { return tfReadDouble(stream, p.x) && tfReadDouble(stream, p.y); }

// The bits are copied unchanged into a dword, so a float comes back from ReadFloat exactly as it
// was.
bool WriteFloat(tfStreamIO* stream, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return tfWriteDword(stream, bits);
}

bool ReadFloat(tfStreamIO* stream, float& value)
{
    std::uint32_t bits = 0;
    if (!tfReadDword(stream, bits)) return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool WriteBox(tfStreamIO* stream, const geBox2& b) { return tfWriteBox2(stream, {b.MinX, b.MinY, b.MaxX, b.MaxY}); }

bool ReadBox(tfStreamIO* stream, geBox2& b)
{
    std::array<double, 4> v{};
    if (!tfReadBox2(stream, v)) return false;
    b.MinX = v[0];
    b.MinY = v[1];
    b.MaxX = v[2];
    b.MaxY = v[3];
    return true;
}

// Fixed part of the record: everything but the name and the parameter list.
constexpr std::uint32_t kRecordFixedSize = 2 + 16 + 6 + 1 + 3 * 4 + 6 + 4 + (1 + 8) + 2 * 16 + (1 + 8) + 2 * 16 +
                                           2 * 72 + 2 * 32 + 16 + 16 + 1;

}  // namespace

// Must agree with WriteRecord. The fixed part lists the widths in the order written there and
// comes to 370 bytes; a new field has to be added in both places. The parameter list counts only
// when it has entries, the same test WriteRecord uses.
std::uint32_t cmObjectNodeProperties::GetRecordSize() const
{
    std::uint32_t size = kRecordFixedSize + tfStringSize(name_);
    if (parameters_ && parameters_->GetCount() > 0) size += parameters_->GetRecordSize();
    return size;
}

// The && chain fixes the field order and stops at the first failed write, which may leave part of
// a record in the stream. The planes and the height range are left out, since they can be worked
// out again.
int cmObjectNodeProperties::WriteRecord(tfStreamIO* stream) const
{
    if (!stream) return tfResultNoStream;
    // An empty list is written as no list, so it reads back as a null pointer. The flag byte tells
    // the reader whether a list follows.
    const bool hasParameters = parameters_ && parameters_->GetCount() > 0;
    const bool ok = tfWriteWord(stream, kRecordVersion) && tfWriteGuid(stream, id_) && tfWriteString(stream, name_) &&
                    tfWriteSizedInt(stream, combineMode_) && tfWriteByte(stream, visible_ ? 1 : 0) &&
                    WriteFloat(stream, heightScale_) && WriteFloat(stream, baseHeight_) &&
                    WriteFloat(stream, xyScale_) && tfWriteSizedInt(stream, colourMode_) &&
                    tfWriteDword(stream, colour_) && tfWriteByte(stream, tiltEnabled_ ? 1 : 0) &&
                    tfWriteDouble(stream, tiltAngle_) && WritePoint(stream, tiltStart_) &&
                    WritePoint(stream, tiltEnd_) && tfWriteByte(stream, fadeEnabled_ ? 1 : 0) &&
                    tfWriteDouble(stream, fadeAmount_) && WritePoint(stream, fadeStart_) &&
                    WritePoint(stream, fadeEnd_) && tfWriteMatrix3(stream, MatrixValues(toWorld_)) &&
                    tfWriteMatrix3(stream, MatrixValues(toLocal_)) && WriteBox(stream, localBox_) &&
                    WriteBox(stream, worldBox_) && tfWriteGuid(stream, parentId_) && tfWriteGuid(stream, previewId_) &&
                    tfWriteByte(stream, hasParameters ? 1 : 0);
    if (!ok) return tfResultWriteFailed;
    if (hasParameters && parameters_->WriteRecord(stream) != tfResultOK) return tfResultWriteFailed;
    return tfResultOK;
}

namespace {

// The record's values before they are accepted into a block.
struct RecordFields {
    utUuid id;
    std::string name;
    std::int32_t combineMode = 0;
    std::uint8_t visible = 0;
    float heightScale = 0, baseHeight = 0, xyScale = 0;
    std::int32_t colourMode = 0;
    std::uint32_t colour = 0;
    std::uint8_t tiltEnabled = 0;
    double tiltAngle = 0;
    gePoint2 tiltStart, tiltEnd;
    std::uint8_t fadeEnabled = 0;
    double fadeAmount = 0;
    gePoint2 fadeStart, fadeEnd;
    std::array<double, 9> toWorld{}, toLocal{};
    geBox2 localBox, worldBox;
    utUuid parentId, previewId;
    std::uint8_t hasParameters = 0;

    // Reads in exactly the order of WriteRecord, after the version word that ReadRecord has
    // already taken. A failure part way leaves some fields filled, which does no harm because they
    // are temporaries.
    bool Read(tfStreamIO* stream)
    {
        return tfReadGuid(stream, id) && tfReadString(stream, name) && tfReadSizedInt(stream, combineMode) &&
               tfReadByte(stream, visible) && ReadFloat(stream, heightScale) && ReadFloat(stream, baseHeight) &&
               ReadFloat(stream, xyScale) && tfReadSizedInt(stream, colourMode) && tfReadDword(stream, colour) &&
               tfReadByte(stream, tiltEnabled) && tfReadDouble(stream, tiltAngle) && ReadPoint(stream, tiltStart) &&
               ReadPoint(stream, tiltEnd) && tfReadByte(stream, fadeEnabled) && tfReadDouble(stream, fadeAmount) &&
               ReadPoint(stream, fadeStart) && ReadPoint(stream, fadeEnd) && tfReadMatrix3(stream, toWorld) &&
               tfReadMatrix3(stream, toLocal) && ReadBox(stream, localBox) && ReadBox(stream, worldBox) &&
               tfReadGuid(stream, parentId) && tfReadGuid(stream, previewId) && tfReadByte(stream, hasParameters);
    }
};

}  // namespace

// Static checks on values that are not yet in the block. Every number must be finite, or NaN would
// spread through later heights and boxes.
bool cmObjectNodeProperties::ValidStoredValues(float heightScale, float baseHeight, float xyScale, double tiltAngle,
                                               double fadeAmount, const geMatrix3& toWorld, const geMatrix3& toLocal,
                                               const geBox2& localBox, const geBox2& worldBox)
{
    if (!std::isfinite(heightScale) || !std::isfinite(baseHeight) || !std::isfinite(xyScale)) return false;
    if (!std::isfinite(tiltAngle) || !std::isfinite(fadeAmount)) return false;
    if (!IsFiniteMatrix(toWorld) || !IsFiniteMatrix(toLocal)) return false;
    if (!ValidBox(localBox) || !ValidBox(worldBox)) return false;
    geMatrix3 inverse;
    // The inverse is tested as well, because a nearly singular matrix can have finite entries and
    // still overflow when inverted.
    return toWorld.Inverse(inverse) && IsFiniteMatrix(inverse);
}

bool cmObjectNodeProperties::ValidStoredPoints(const gePoint2& a, const gePoint2& b, const gePoint2& c,
                                               const gePoint2& d)
{
    return ValidPointOrMarker(a) && ValidPointOrMarker(b) && ValidPointOrMarker(c) && ValidPointOrMarker(d);
}

// Replaces the whole stored state or, on any error code, none of it. The stream has still moved on
// after a failure, so the caller cannot simply read again from the same place.
int cmObjectNodeProperties::ReadRecord(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    std::uint16_t version = 0;
    if (!tfReadWord(stream, version)) return tfResultReadFailed;
    if (version > kRecordVersion) return tfResultVersionTooNew;
    RecordFields f;
    if (!f.Read(stream)) return tfResultReadFailed;
    const geMatrix3 toWorld = MatrixFrom(f.toWorld), toLocal = MatrixFrom(f.toLocal);
    if (!ValidStoredValues(f.heightScale, f.baseHeight, f.xyScale, f.tiltAngle, f.fadeAmount, toWorld, toLocal,
                           f.localBox, f.worldBox) ||
        !ValidStoredPoints(f.tiltStart, f.tiltEnd, f.fadeStart, f.fadeEnd))
        return tfResultReadFailed;
    std::unique_ptr<utParameterList> parameters;
    if (f.hasParameters) {
        try {
            parameters = std::make_unique<utParameterList>();
        } catch (const std::bad_alloc&) {
            return tfResultOutOfMemory;
        }
        // The list is read into a temporary before any member changes, as this is the last step
        // that can refuse the record.
        if (const int r = parameters->ReadRecord(stream); r != tfResultOK) return r;
    }

    id_ = f.id;
    name_ = std::move(f.name);
    combineMode_ = f.combineMode;
    visible_ = f.visible != 0;
    heightScale_ = f.heightScale;
    baseHeight_ = f.baseHeight;
    xyScale_ = f.xyScale;
    colourMode_ = f.colourMode;
    colour_ = f.colour;
    tiltEnabled_ = f.tiltEnabled != 0;
    tiltAngle_ = f.tiltAngle;
    tiltStart_ = f.tiltStart;
    tiltEnd_ = f.tiltEnd;
    // The old planes must go first: the rebuild returns early for a disabled or zero effect and
    // would otherwise leave the previous node's plane behind.
    tiltPlane_.reset();
    fadeEnabled_ = f.fadeEnabled != 0;
    fadeAmount_ = f.fadeAmount;
    fadeStart_ = f.fadeStart;
    fadeEnd_ = f.fadeEnd;
    fadePlane_.reset();
    toWorld_ = toWorld;
    toLocal_ = toLocal;
    localBox_ = f.localBox;
    worldBox_ = f.worldBox;
    // Only the parent's id is restored; parent_ keeps its value.
    parentId_ = f.parentId;
    previewId_ = f.previewId;
    parameters_ = std::move(parameters);
    // The old range belonged to the previous contents, so it becomes unknown until it is measured
    // again.
    minZ_ = maxZ_ = cmNoDataHeight;
    // Comes last because it reads the points, flags and both matrices set above. False, because
    // this record form already holds the angle per outer unit.
    RebuildEffectPlanes(false);
    return tfResultOK;
}
