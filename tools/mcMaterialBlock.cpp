/*
 * Keeps a rectangular block as a box plus two origin kinds, and turns heights and depths about its
 * surface into absolute Z. The box is the only record of size and position: sizes and the XY
 * origin point are worked out from it on each request. Setup places the box from sizes and kinds,
 * and SetXYOrigin and a scaling SetUnits go through it, while SetThickness and SetZOrigin rewrite
 * only the Z range. Archive and profile reading instead take the corners as stored, without
 * placing them again by the kinds.
 */
#include "mcMaterialBlock.h"

#include <cfloat>
#include <cmath>

#include "arArchive.h"
#include "utAppShell.h"
#include "utProfile.h"

AR_IMPLEMENT_SERIAL(mcMaterialBlock, arObject, 1)

namespace {

// Written to new records and also the highest version Serialize accepts, so a change to the stored
// layout needs a higher number and a branch for the older one.
constexpr std::int32_t kArchiveVersion = 5;
// A rounded reciprocal of 25.4, so converting to inches and back changes a length by about 4 parts
// in 10^12.
constexpr double kMMToInch = 0.03937007874;
constexpr double kInchToMM = 25.4;

struct ZRange {
    double min = 0.0, max = 0.0;
};

// Where the Z range lies for the kind; an unknown kind collapses it onto 0.
ZRange ZRangeFor(std::int32_t zOrigin, double thickness) {
    switch (zOrigin) {
        case mcMBZOrigin::Z_TOP: return {-thickness, 0.0};
        case mcMBZOrigin::Z_CENTRE: return {-thickness / 2.0, thickness / 2.0};
        case mcMBZOrigin::Z_BOTTOM: return {0.0, thickness};
        default: return {};
    }
}

// The origin point's offset from the minimum corner, by kind.
gePoint2 OriginOffset(std::int32_t xyOrigin, double width, double height) {
    switch (xyOrigin) {
        case mcMBXYOrigin::BRC: return {width, 0.0};
        case mcMBXYOrigin::TRC: return {width, height};
        case mcMBXYOrigin::TLC: return {0.0, height};
        case mcMBXYOrigin::CENTRE: return {width / 2.0, height / 2.0};
        default: return {0.0, 0.0};
    }
}

// A coordinate a real block can have: DBL_MAX marks an unset one.
bool IsUsableCoordinate(double v) { return std::isfinite(v) && v != DBL_MAX && v != -DBL_MAX; }

// Reads the flag at the time of the call, so a change to the job block's InMM shows in the next
// answer.
bool JobIsInMM() { return GetAppMaterialBlock().InMM; }

// The job's block decides the job's units from the moment this library loads.
const bool unitsSourceRegistered = (SetAppUnitsSource(&JobIsInMM), true);

}  // namespace

double mcMaterialBlock::GetWidth() const { return IsDefined() ? Box.MaxX - Box.MinX : 0.0; }
double mcMaterialBlock::GetHeight() const { return IsDefined() ? Box.MaxY - Box.MinY : 0.0; }
double mcMaterialBlock::GetThickness() const { return IsDefined() ? Box.MaxZ - Box.MinZ : 0.0; }

// The Z range comes from the ZOrigin member, not from an argument, so the caller must set that
// member first, as Setup does.
void mcMaterialBlock::PlaceBox(double x0, double y0, double width, double height, double thickness) {
    const ZRange z = ZRangeFor(ZOrigin, thickness);
    Box.MinX = x0;
    Box.MinY = y0;
    Box.MinZ = z.min;
    Box.MaxX = x0 + width;
    Box.MaxY = y0 + height;
    Box.MaxZ = z.max;
}

bool mcMaterialBlock::Setup(bool inMM, double width, double height, double thickness, std::int32_t xyOrigin,
                            const gePoint2& originPoint, std::int32_t zOrigin) {
    // The negated tests also turn away NaN, for which a plain "<= 0" would be false.
    if (!(width > 0.0) || !(height > 0.0) || !(thickness > 0.0)) return false;
    InMM = inMM;
    ZOrigin = zOrigin;
    XYOrigin = xyOrigin;
    // A 600 x 400 block with CENTRE at (0, 0) has the offset (300, 200), so its box runs from
    // (-300, -200) to (300, 200).
    const gePoint2 offset = OriginOffset(xyOrigin, width, height);
    PlaceBox(originPoint.x - offset.x, originPoint.y - offset.y, width, height, thickness);
    return true;
}

bool mcMaterialBlock::SetThickness(double thickness) {
    if (!(thickness > 0.0) || !IsDefined()) return false;
    const ZRange z = ZRangeFor(ZOrigin, thickness);
    Box.MinZ = z.min;
    Box.MaxZ = z.max;
    return true;
}

void mcMaterialBlock::SetZOrigin(std::int32_t zOrigin) {
    if (zOrigin == ZOrigin) return;
    ZOrigin = zOrigin;
    // The thickness is a difference of box corners, so it is still the old one after the kind has
    // changed. With an empty box SetThickness refuses and only the kind changes.
    SetThickness(GetThickness());
}

bool mcMaterialBlock::SetXYOrigin(std::int32_t xyOrigin, const gePoint2& originPoint) {
    if (!IsDefined()) return false;
    // The sizes are passed by value before Setup moves the box, so they survive the move. Z is
    // placed again too, from the unchanged kind and thickness.
    return Setup(InMM, GetWidth(), GetHeight(), GetThickness(), xyOrigin, originPoint, ZOrigin);
}

void mcMaterialBlock::SetUnits(bool inMM, bool scale) {
    if (inMM == InMM) return;
    // Without scaling the numbers stay and only their meaning changes: a width of 600 mm becomes
    // 600 inches.
    if (!scale || !IsDefined()) {
        InMM = inMM;
        return;
    }
    // InMM still holds the old units here and picks the factor; Setup changes it at the end.
    const double k = InMM ? kMMToInch : kInchToMM;
    const double width = GetWidth() * k, height = GetHeight() * k, thickness = GetThickness() * k;
    const gePoint2 offset = OriginOffset(XYOrigin, width, height);
    // Converted corner plus converted offset gives the converted origin point, which Setup then
    // takes apart again. A 10 inch width centred on 0 has MinX -5, which becomes -127; adding the
    // offset 127 gives origin 0, and the new box starts at -127.
    const gePoint2 origin(Box.MinX * k + offset.x, Box.MinY * k + offset.y);
    Setup(inMM, width, height, thickness, XYOrigin, origin, ZOrigin);
}

gePoint2 mcMaterialBlock::GetXYOrigin() const {
    if (!IsDefined()) return gePoint2();
    // Reverses the subtraction in Setup: a corner at -300 with a centre offset of 300 gives back
    // 0.
    const gePoint2 offset = OriginOffset(XYOrigin, GetWidth(), GetHeight());
    return {Box.MinX + offset.x, Box.MinY + offset.y};
}

double mcMaterialBlock::GetSurfaceZ() const {
    switch (ZOrigin) {
        case mcMBZOrigin::Z_CENTRE: return GetThickness() / 2.0;
        case mcMBZOrigin::Z_BOTTOM: return GetThickness();
        default: return 0.0;
    }
}

// On a block 18 thick with Z_BOTTOM, height 2 gives 20. An unknown kind gives 0 whatever the
// height.
double mcMaterialBlock::GetZAboveSurface(double height) const {
    switch (ZOrigin) {
        case mcMBZOrigin::Z_TOP: return height;
        case mcMBZOrigin::Z_CENTRE: return height + GetThickness() / 2.0;
        case mcMBZOrigin::Z_BOTTOM: return height + GetThickness();
        default: return 0.0;
    }
}

double mcMaterialBlock::GetZBelowSurface(double depth) const { return GetZAboveSurface(-depth); }

// Undoes GetZBelowSurface for the three known kinds: with Z_BOTTOM and thickness 18, depth 5 is Z
// 13, and Z 13 is depth 5 again.
double mcMaterialBlock::GetDepthBelowSurface(double z) const {
    switch (ZOrigin) {
        case mcMBZOrigin::Z_CENTRE: return GetThickness() / 2.0 - z;
        case mcMBZOrigin::Z_BOTTOM: return GetThickness() - z;
        default: return -z;
    }
}

void mcMaterialBlock::SetBoxFromCorners(const gePoint3& a, const gePoint3& b) {
    // Emptied first, so that one unusable coordinate leaves no material defined rather than the
    // previous box.
    Box.SetInvalid();
    for (const double v : {a.x, a.y, a.z, b.x, b.y, b.z})
        if (!IsUsableCoordinate(v)) return;
    // Merging both corners puts a record with swapped corners right.
    Box.Merge(a);
    Box.Merge(b);
}

void mcMaterialBlock::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        // The surface flag cannot tell the centre from the bottom; the ZOrigin written last
        // carries the exact kind.
        ar << kArchiveVersion << InMM << (ZOrigin == mcMBZOrigin::Z_TOP);
        ar << Box.MinX << Box.MinY << Box.MinZ << Box.MaxX << Box.MaxY << Box.MaxZ;
        ar << XYOrigin << ZOrigin;
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version > kArchiveVersion) throw arException("mcMaterialBlock::Serialize - wrong version");
    bool inMM = false, zOnSurface = false;
    ar >> inMM >> zOnSurface;
    gePoint3 lo, hi;
    ar >> lo.x >> lo.y >> lo.z >> hi.x >> hi.y >> hi.z;
    // Records below version 2 hold no XY origin, so the block keeps the kind it had.
    std::int32_t xyOrigin = XYOrigin;
    // Below version 5 this flag is all there is about Z, so such a record gives top or bottom,
    // never the centre.
    std::int32_t zOrigin = zOnSurface ? mcMBZOrigin::Z_TOP : mcMBZOrigin::Z_BOTTOM;
    if (version == 2 || version == 3) {
        bool inBlc = false;
        ar >> inBlc;
        xyOrigin = inBlc ? mcMBXYOrigin::BLC : mcMBXYOrigin::CENTRE;
    }
    // Version 4 stores the XY kind as a number in place of the flag, but still takes Z from the
    // surface flag.
    if (version >= 4) ar >> xyOrigin;
    if (version >= 5) ar >> zOrigin;
    // Only a record read whole changes the block.
    InMM = inMM;
    XYOrigin = xyOrigin;
    ZOrigin = zOrigin;
    SetBoxFromCorners(lo, hi);
}

void mcMaterialBlock::SaveParameters(const std::string& section) const {
    if (!IsDefined()) return;
    ProfileWriteBool(section, "InMM", InMM);
    ProfileWriteInt(section, "ZOrigin", ZOrigin);
    ProfileWriteInt(section, "XYOrigin", XYOrigin);
    ProfileWriteDouble(section, "MinX", Box.MinX);
    ProfileWriteDouble(section, "MinY", Box.MinY);
    ProfileWriteDouble(section, "MinZ", Box.MinZ);
    ProfileWriteDouble(section, "MaxX", Box.MaxX);
    ProfileWriteDouble(section, "MaxY", Box.MaxY);
    ProfileWriteDouble(section, "MaxZ", Box.MaxZ);
}

void mcMaterialBlock::LoadParameters(const std::string& section) {
    // Must come before the corners, whose defaults depend on the units.
    InMM = ProfileGetBool(section, "InMM", InMM);
    // The newer key wins, the older flag is asked only when it is missing, and with neither the
    // current kind stays.
    if (ProfileHasInt(section, "ZOrigin")) {
        ZOrigin = ProfileGetInt(section, "ZOrigin", ZOrigin);
    } else if (ProfileHasInt(section, "ZOriginOnSurface")) {
        const bool onSurface = ProfileGetBool(section, "ZOriginOnSurface", ZOrigin == mcMBZOrigin::Z_TOP);
        ZOrigin = onSurface ? mcMBZOrigin::Z_TOP : mcMBZOrigin::Z_BOTTOM;
    }
    if (ProfileHasInt(section, "XYOrigin")) {
        XYOrigin = ProfileGetInt(section, "XYOrigin", XYOrigin);
    } else if (ProfileHasInt(section, "XYOriginInBlc")) {
        const bool inBlc = ProfileGetBool(section, "XYOriginInBlc", XYOrigin == mcMBXYOrigin::BLC);
        XYOrigin = inBlc ? mcMBXYOrigin::BLC : mcMBXYOrigin::CENTRE;
    }
    const double defaultSize = InMM ? 250.0 : 10.0;
    // Each missing coordinate gets its own default, so stored and default values can mix. An empty
    // section in millimetres gives a box from (0, 0, 0) to (250, 250, 10).
    const gePoint3 lo(ProfileGetDouble(section, "MinX", 0.0), ProfileGetDouble(section, "MinY", 0.0),
                      ProfileGetDouble(section, "MinZ", 0.0));
    const gePoint3 hi(ProfileGetDouble(section, "MaxX", defaultSize), ProfileGetDouble(section, "MaxY", defaultSize),
                      ProfileGetDouble(section, "MaxZ", InMM ? 10.0 : 0.5));
    SetBoxFromCorners(lo, hi);
}

mcMaterialBlock& GetAppMaterialBlock() {
    // The headless answer before any block existed was millimetres; the job's
    // block starts there too, so the units do not change when this library loads.
    static mcMaterialBlock block = [] {
        mcMaterialBlock b;
        b.InMM = true;
        return b;
    }();
    return block;
}

bool IsMaterialBlockDefined() { return GetAppMaterialBlock().IsDefined(); }

void ResetAppMaterialBlock() {
    mcMaterialBlock& block = GetAppMaterialBlock();
    // Assigns into the same object, so references handed out earlier stay valid. The default block
    // is in inches, hence the flag set afterwards.
    block = mcMaterialBlock();
    block.InMM = true;
}
