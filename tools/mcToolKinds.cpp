/*
 * Builds the geometry, default names, copies and stored records of the cutter kinds. Most
 * constructors set the shape fields, give the tool a default name if its data has none, and call
 * BuildProfile, which lists the half outline from the tip up to the axis again and passes it
 * through MakeProfile to SetProfile. Clone makes a tool of the same class and then carries over
 * the fields that class adds; CreateOffsetTool grows such a clone and builds its profile again.
 * Serialize handles the base record first and the kind's own record after it. Fields that a name
 * or profile reads must be set before that name or profile is made.
 */
#include "mcToolKinds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "arArchive.h"
#include "rsStringTable.h"
#include "utCurveInterpolator.h"
#include "utFormat.h"
#include "vdBulgePolyline.h"
#include "vdContour.h"

// The second argument follows the class's declared base, so mcDiamondDragTool names mcVBitTool
// where the others name mcTool.
AR_IMPLEMENT_SERIAL(mcBallNoseTool, mcTool, 1)
AR_IMPLEMENT_SERIAL(mcEndMillTool, mcTool, 1)
AR_IMPLEMENT_SERIAL(mcRadiusedEndMillTool, mcTool, 1)
AR_IMPLEMENT_SERIAL(mcVBitTool, mcTool, 1)
AR_IMPLEMENT_SERIAL(mcEngravingTool, mcTool, 1)
AR_IMPLEMENT_SERIAL(mcRadiusedEngravingTool, mcTool, 1)
AR_IMPLEMENT_SERIAL(mcDrillTool, mcTool, 1)
AR_IMPLEMENT_SERIAL(mcFormTool, mcTool, 1)
AR_IMPLEMENT_SERIAL(mcDiamondDragTool, mcVBitTool, 1)

namespace {

constexpr double kDegrees = std::numbers::pi / 180.0;
// tan(22.5 degrees): the bulge of a quarter arc.
constexpr double kQuarterBulge = 0.41421356237309515;

double TanDegrees(double degrees) { return std::tan(degrees * kDegrees); }
// Height per unit of radius of a cone with this included angle.
float SlopeOf(double angle) { return static_cast<float>(TanDegrees(90.0 - angle / 2)); }

// One vertex of a profile being built: its point and, for an arc to the next
// vertex, the bulge (0 for a line).
struct ProfileVertex {
    // x is the distance from the tool's axis and y the height above the tip. The bulge is the
    // tangent of a quarter of the arc's sweep, so a 90 degree arc has tan(22.5 degrees).
    double x, y, bulge;
};

// An open polyline through the vertices; the last one ends it.
std::unique_ptr<vdBulgePolyline> MakeProfile(const std::vector<ProfileVertex>& v) {
    // A single vertex has no span, so there is no profile to make. Callers hand the null on to
    // SetProfile.
    if (v.size() < 2) return nullptr;
    // n counts spans, not vertices: four vertices give n = 3, and index 3 is the end point.
    const int n = static_cast<int>(v.size()) - 1;
    std::unique_ptr<vdBulgePolyline> p = NewBulgePolyline(n, v[0].x, v[0].y, 0.0);
    if (!p) return nullptr;
    // Vertex i starts span i, so its bulge shapes the stretch to vertex i + 1. The bulge of the
    // last vertex is never read.
    for (int i = 0; i < n; ++i) {
        p->SetVertexPoint(i, {v[static_cast<std::size_t>(i)].x, v[static_cast<std::size_t>(i)].y});
        if (v[static_cast<std::size_t>(i)].bulge != 0) p->SetArc(i, v[static_cast<std::size_t>(i)].bulge);
        else p->SetLine(i);
    }
    // The last vertex starts no span, so it is marked as the end, after the loop has set the spans
    // before it.
    p->SetEnd(n, false);
    p->SetVertexPoint(n, {v.back().x, v.back().y});
    return p;
}

// Reads an own record's version; anything but 1 is refused with the class's text.
void CheckVersion1(arArchive& ar, const char* className) {
    // Reading the version moves the archive on to the fields, so callers run this before they read
    // any of their own.
    std::int32_t version = 0;
    ar >> version;
    if (version != 1) throw arException(std::string(className) + "::Serialize - wrong version");
}

// ---- default names ----

std::string Diameter(const mcTool& t) {
    return FormatDouble(t.Data.ToolDia, 1, t.Data.InMM ? 3 : 4, 0);
}
// The extra space applies to inches alone; the millimetre label comes back as stored whatever the
// flag says.
std::string Units(const mcTool& t, bool spaceBeforeInches = false) {
    if (t.Data.InMM) return rsGetString(kMcTextUnitsMM);
    return (spaceBeforeInches ? " " : "") + rsGetString(kMcTextUnitsInches);
}
std::string AngleText(double angle) { return FormatDouble(angle, 1, 1, 0); }
std::string SmallLength(double value) { return FormatDouble(value, 1, 3, 1); }

// A clone of the same class through CopyFrom; null when that fails.
template <class T>
std::unique_ptr<T> CloneBase(const T& source, bool inMM) {
    // The default constructor of T sets the tool type. Fields that T adds to mcTool are not known
    // here, so each Clone with such fields copies them afterwards.
    auto copy = std::make_unique<T>();
    if (!copy->CopyFrom(source, inMM)) return nullptr;
    return copy;
}

// The offset tool's common part: a clone grown by the offset in the clone's units.
template <class T>
std::unique_ptr<T> GrowClone(const T& source, double offset, bool inMM) {
    // Tools can only grow: a negative offset gives null, which the callers pass on.
    if (offset < 0) return nullptr;
    std::unique_ptr<mcTool> base = source.Clone(inMM);
    if (!base) return nullptr;
    // The cast relies on source.Clone making an object of class T. That holds as long as each
    // class that calls this overrides Clone for itself.
    std::unique_ptr<T> clone(static_cast<T*>(base.release()));
    // An offset of 0 leaves the clone as it is, so callers have no reason to build its profile
    // again.
    if (offset == 0) return clone;
    // The offset applies on both sides of the axis: with an offset of 0.5, a radius of 3 becomes
    // 3.5 and a diameter of 6 becomes 7. The profile still has the old shape until the caller runs
    // BuildProfile.
    clone->Radius += static_cast<float>(offset);
    clone->Data.ToolDia += 2 * offset;
    clone->ProfileHeight += static_cast<float>(offset);
    return clone;
}

}  // namespace

// The constant is 2 degrees in radians; an x of 100 gives about 3.49.
double GetTaperMargin(double x) { return x * std::tan(0.03490658503988659); }


// ---------------------------------------------------------------------------
// Ball nose

mcBallNoseTool::mcBallNoseTool() { Type = static_cast<std::int32_t>(mcToolType::BALL_NOSE); }

mcBallNoseTool::mcBallNoseTool(const mcToolData& data) : mcTool(mcToolType::BALL_NOSE, data) {
    // A name that came with the data is kept. The virtual calls made in this constructor reach
    // this class's own versions, since no derived part exists yet.
    if (!Data.GetName()) SetDefaultName();
    BuildProfile();
}

bool mcBallNoseTool::BuildProfile() {
    const double r = Data.ToolDia / 2;
    // The arc from the tip to (r, r) is a quarter circle centred on the axis at height r. For a
    // diameter of 6 it ends at (3, 3), the side rises to 30, and the top closes in to the axis.
    return SetProfile(MakeProfile({{0, 0, kQuarterBulge}, {r, r, 0}, {r, 10 * r, 0}, {0, 10 * r, 0}}));
}

void mcBallNoseTool::Serialize(arArchive& ar) {
    mcTool::Serialize(ar);
    // The base record must come first both ways. A ball nose has no fields of its own, so its
    // record is a version alone.
    if (ar.IsStoring()) ar << std::int32_t{1};
    else CheckVersion1(ar, "mcBallNoseTool");
}

std::string mcBallNoseTool::GetDefaultName() const {
    return rsFormatString(kMcTextBallNoseName, Diameter(*this), Units(*this, true));
}
void mcBallNoseTool::SetDefaultName() { Data.SetName(GetDefaultName().c_str()); }

std::unique_ptr<mcTool> mcBallNoseTool::Clone(bool inMM) const { return CloneBase(*this, inMM); }

std::unique_ptr<mcTool> mcBallNoseTool::CreateOffsetTool(double offset, bool inMM) const {
    auto clone = GrowClone(*this, offset, inMM);
    // The grown ball is rebuilt from the new diameter. If that fails the clone is dropped, so no
    // tool leaves here with its old profile and a new size.
    if (clone && offset > 0 && !clone->BuildProfile()) return nullptr;
    return clone;
}

bool mcBallNoseTool::IsEqual(const mcTool* other) const {
    // The order matters: null is ruled out before other is used, and the class is checked before
    // the common data is compared.
    return other && other->IsKindOf(classInfo) && IsSameTool(other);
}

// ---------------------------------------------------------------------------
// End mill

mcEndMillTool::mcEndMillTool() { Type = static_cast<std::int32_t>(mcToolType::END_MILL); }

mcEndMillTool::mcEndMillTool(const mcToolData& data) : mcTool(mcToolType::END_MILL, data) {
    if (!Data.GetName()) SetDefaultName();
    BuildProfile();
}

bool mcEndMillTool::BuildProfile() {
    // The outline starts at the rim and not on the axis, which is why GetProfileHeight answers for
    // the flat bottom itself.
    const double r = Data.ToolDia / 2, d = Data.ToolDia;
    // The side runs up to a fixed length first; for a tool longer than that
    // the points simply run up and back down, which the tables absorb.
    const double length = Data.InMM ? 25.0 : 1.0;
    // In millimetres, a diameter of 6 gives a side through 25 up to 48. A diameter of 3 goes up to
    // 25 and back to 24, since 8 x 3 is less than 25.
    return SetProfile(MakeProfile({{r, 0, 0}, {r, length, 0}, {r, 8 * d, 0}, {0, 8 * d, 0}}));
}

void mcEndMillTool::Serialize(arArchive& ar) {
    mcTool::Serialize(ar);
    if (ar.IsStoring()) ar << std::int32_t{1};
    else CheckVersion1(ar, "mcEndMillTool");
}

std::string mcEndMillTool::GetDefaultName() const {
    return rsFormatString(kMcTextEndMillName, Diameter(*this), Units(*this));
}
void mcEndMillTool::SetDefaultName() { Data.SetName(GetDefaultName().c_str()); }

std::unique_ptr<mcTool> mcEndMillTool::Clone(bool inMM) const { return CloneBase(*this, inMM); }

std::unique_ptr<mcTool> mcEndMillTool::CreateOffsetTool(double offset, bool inMM) const {
    auto clone = GrowClone(*this, offset, inMM);
    if (clone && offset > 0 && !clone->BuildProfile()) return nullptr;
    return clone;
}

// The whole bottom is flat, so the flat reaches out to the full radius.
double mcEndMillTool::GetFlatRadius(bool inMM) const { return GetRadius(inMM); }

double mcEndMillTool::GetProfileHeight(float radius, bool inMM) const {
    // The rim itself counts as bottom, because the comparison includes equality. Only radii beyond
    // it go to the base class.
    return radius <= GetRadius(inMM) ? 0.0 : mcTool::GetProfileHeight(radius, inMM);
}

bool mcEndMillTool::IsEqual(const mcTool* other) const {
    return other && other->IsKindOf(classInfo) && IsSameTool(other);
}

// ---------------------------------------------------------------------------
// Radiused end mill

mcRadiusedEndMillTool::mcRadiusedEndMillTool() {
    Type = static_cast<std::int32_t>(mcToolType::RADIUSED_END_MILL);
}

mcRadiusedEndMillTool::mcRadiusedEndMillTool(double tipRadius, const mcToolData& data)
    : mcTool(mcToolType::RADIUSED_END_MILL, data) {
    // A tip radius above half the diameter would put the start of the corner arc, at r - c, on the
    // far side of the axis. It is set before the naming below because the name contains it.
    TipRadius = static_cast<float>(std::min(tipRadius, Data.ToolDia / 2));
    if (!Data.GetName()) SetDefaultName();
    BuildProfile();
}

bool mcRadiusedEndMillTool::BuildProfile() {
    const double r = Data.ToolDia / 2, c = TipRadius;
    std::vector<ProfileVertex> v;
    if (c > 0) {
        // The bottom is flat out to r - c, then a quarter arc climbs to the side. With r = 3 and c
        // = 1 the points are (0, 0), (2, 0) and (3, 1).
        v = {{0, 0, 0}, {r - c, 0, kQuarterBulge}, {r, c, 0}};
    } else {
        // Without a tip radius the bottom meets the side in a sharp corner, and no arc of zero
        // size is made.
        v = {{0, 0, 0}, {r, 0, 0}};
    }
    // The side is 10 radii long measured from where the corner ends: with r = 3 and c = 1 the top
    // is at 31.
    const double top = v.back().y + 10 * r;
    v.push_back({r, top, 0});
    v.push_back({0, top, 0});
    return SetProfile(MakeProfile(v));
}

void mcRadiusedEndMillTool::Serialize(arArchive& ar) {
    mcTool::Serialize(ar);
    if (ar.IsStoring()) {
        ar << std::int32_t{1} << TipRadius;
        return;
    }
    CheckVersion1(ar, "mcRadiusedEndMillTool");
    // BuildProfile reads TipRadius, so the value has to be in place before the profile is looked
    // at again.
    ar >> TipRadius;
    RebuildProfileIfNeeded();
}

std::string mcRadiusedEndMillTool::GetDefaultName() const {
    return rsFormatString(kMcTextRadiusedEndMillName, SmallLength(TipRadius), Diameter(*this), Units(*this));
}
void mcRadiusedEndMillTool::SetDefaultName() {
    Data.SetName(
        rsFormatString(kMcTextRadiusedEndMillName, SmallLength(2.0 * TipRadius), Diameter(*this), Units(*this))
            .c_str());
}

std::unique_ptr<mcTool> mcRadiusedEndMillTool::Clone(bool inMM) const {
    auto copy = CloneBase(*this, inMM);
    // The tip radius is a length, so it is converted to the clone's units.
    if (copy) copy->TipRadius = ToUnits(TipRadius, inMM);
    return copy;
}

std::unique_ptr<mcTool> mcRadiusedEndMillTool::CreateOffsetTool(double offset, bool inMM) const {
    auto clone = GrowClone(*this, offset, inMM);
    if (!clone || offset == 0) return clone;
    // Growing the corner by the same offset keeps its centre where it was, so the flat keeps its
    // width: 3 - 1 = 2 before an offset of 0.5, and 3.5 - 1.5 = 2 after it.
    clone->TipRadius += static_cast<float>(offset);
    if (!clone->BuildProfile()) return nullptr;
    return clone;
}

bool mcRadiusedEndMillTool::IsEqual(const mcTool* other) const {
    // The cast to read TipRadius is valid only because IsKindOf has already held; keep it last.
    return other && other->IsKindOf(classInfo) && IsSameTool(other) &&
           static_cast<const mcRadiusedEndMillTool*>(other)->TipRadius == TipRadius;  // exact, as meant
}

// ---------------------------------------------------------------------------
// V-bit

mcVBitTool::mcVBitTool() { Type = static_cast<std::int32_t>(mcToolType::VBIT); }

mcVBitTool::mcVBitTool(double angle, const mcToolData& data) : mcTool(mcToolType::VBIT, data) {
    Angle = angle;
    // Slope is derived from the angle, so the two must change together. For 60 degrees it is
    // tan(60 degrees), about 1.732.
    Slope = SlopeOf(angle);
    if (!Data.GetName()) SetDefaultName();
    BuildProfile();
}

bool mcVBitTool::BuildProfile() {
    const double r = Data.ToolDia / 2;
    // The shank is no thicker than 6 mm or a quarter inch, and no thicker than the cutter itself.
    const double d = std::min(Data.ToolDia, Data.InMM ? 6.0 : 0.25);  // shank diameter
    const double s = TanDegrees((180.0 - Angle) / 2);
    const double h = s * r;
    // The cone is followed by a straight rim, a step in to the shank, and a shank 3 diameters
    // long. For a 20 mm cutter at 90 degrees the points after the tip are (10, 10), (10, 13), (3,
    // 13), (3, 31) and (0, 31). When the shank is as wide as the cutter, the step has no length.
    return SetProfile(MakeProfile(
        {{0, 0, 0}, {r, h, 0}, {r, h + d / 2, 0}, {d / 2, h + d / 2, 0}, {d / 2, h + d / 2 + 3 * d, 0},
         {0, h + d / 2 + 3 * d, 0}}));
}

// The class name is a parameter so that a derived tool which stores this same record reports a
// wrong version under its own name.
void mcVBitTool::SerializeVBit(arArchive& ar, const char* className) {
    mcTool::Serialize(ar);
    if (ar.IsStoring()) {
        ar << std::int32_t{1} << Angle;
        return;
    }
    CheckVersion1(ar, className);
    ar >> Angle;
    // Slope is not stored. It is worked out from the angle just read, or it would keep the value
    // from before loading.
    Slope = SlopeOf(Angle);
    RebuildProfileIfNeeded();
}

void mcVBitTool::Serialize(arArchive& ar) { SerializeVBit(ar, "mcVBitTool"); }

std::string mcVBitTool::GetDefaultName() const {
    return rsFormatString(kMcTextVBitName, AngleText(Angle), Diameter(*this), Units(*this));
}
void mcVBitTool::SetDefaultName() {
    // The V-bit text is formatted here directly, not through the virtual GetDefaultName, so a
    // derived class that does not override this method is given the V-bit text too.
    Data.SetName(rsFormatString(kMcTextVBitName, AngleText(Angle), Diameter(*this), Units(*this)).c_str());
}

std::unique_ptr<mcTool> mcVBitTool::Clone(bool inMM) const {
    // The angle and the slope have no unit of length, so they are copied unchanged whatever inMM
    // says.
    auto copy = CloneBase(*this, inMM);
    if (copy) {
        copy->Angle = Angle;
        copy->Slope = Slope;
    }
    return copy;
}

// The slope is a plain ratio, so the height comes out in the units of the radius and the unit flag
// is not needed.
double mcVBitTool::GetProfileHeight(float radius, bool) const { return Slope * radius; }
double mcVBitTool::GetProfileRadius(float height, bool) const { return height / Slope; }

double mcVBitTool::GetFullWidthDepth(bool inMM) const {
    // This is the height of the cone at the full radius: a radius of 3 at 60 degrees gives about
    // 5.196.
    return ToUnits(static_cast<float>(TanDegrees((180.0 - Angle) / 2) * Radius), inMM);
}

bool mcVBitTool::IsEqual(const mcTool* other) const {
    return other && other->IsKindOf(classInfo) && IsSameTool(other) &&
           other->GetToolAngle() == GetToolAngle();  // exact, as meant
}

double mcVBitTool::GetPassDepth(std::int32_t index, double passDepth) const {
    // Index 0 is the first pass and has the plain pass depth; negative indexes are treated the
    // same way.
    if (index <= 0) return passDepth;
    // Pass i of a V groove removes the cross-section of the first when its depth
    // is x sqrt(i + 1) (a V's area grows with the square of its depth), whatever
    // the angle.
    return static_cast<float>(passDepth * std::sqrt(static_cast<double>(index) + 1.0));
}

// The result is an index for GetPassDepth. With a pass depth of 2 and a depth of 3 the passes
// reach 2, 2.83 and 3.46, so it is 2. Index 99 reaches 10 times the pass depth, so anything deeper
// gives 100, as does a pass depth of 0 with a positive depth.
std::int32_t mcVBitTool::GetNumberOfPasses(double passDepth, double depth) const {
    constexpr std::int32_t kMaxPasses = 100;
    for (std::int32_t i = 0; i < kMaxPasses; ++i)
        if (GetPassDepth(i, passDepth) >= depth) return i;
    return kMaxPasses;
}

// ---------------------------------------------------------------------------
// Engraving

mcEngravingTool::mcEngravingTool() { Type = static_cast<std::int32_t>(mcToolType::ENGRAVING); }

mcEngravingTool::mcEngravingTool(double angle, double flatDiameter, const mcToolData& data)
    : mcTool(mcToolType::ENGRAVING, data) {
    Angle = angle;
    Slope = SlopeOf(angle);
    // The caller gives the diameter of the flat, while the class keeps its radius.
    FlatRadius = static_cast<float>(flatDiameter / 2);
    if (!Data.GetName()) SetDefaultName();
    BuildProfile();
}

bool mcEngravingTool::BuildProfile() {
    const double r = Data.ToolDia / 2, f = FlatRadius;
    std::vector<ProfileVertex> v = {{0, 0, 0}};
    // Without a flat the cone starts at the tip; a second vertex there would add a span of no
    // length.
    if (f > 0) v.push_back({f, 0, 0});
    // The cone rises only outside the flat. At 90 degrees with r = 3 and f = 1 it is 2 high, and
    // the side then runs 6 radii further, up to 20.
    const double h = TanDegrees((180.0 - Angle) / 2) * (r - f);
    v.push_back({r, h, 0});
    v.push_back({r, h + 6 * r, 0});
    v.push_back({0, h + 6 * r, 0});
    return SetProfile(MakeProfile(v));
}

void mcEngravingTool::Serialize(arArchive& ar) {
    mcTool::Serialize(ar);
    if (ar.IsStoring()) {
        ar << std::int32_t{1} << Angle << FlatRadius;
        return;
    }
    CheckVersion1(ar, "mcEngravingTool");
    // The fields are read in the order they are written. Both must be known before the profile is
    // rebuilt, and the slope is derived again because the record leaves it out.
    ar >> Angle >> FlatRadius;
    Slope = SlopeOf(Angle);
    RebuildProfileIfNeeded();
}

std::string mcEngravingTool::GetDefaultName() const {
    return rsFormatString(kMcTextEngravingName, AngleText(Angle), SmallLength(2.0 * FlatRadius), Diameter(*this),
                          Units(*this));
}
void mcEngravingTool::SetDefaultName() { Data.SetName(GetDefaultName().c_str()); }

std::unique_ptr<mcTool> mcEngravingTool::Clone(bool inMM) const {
    auto copy = CloneBase(*this, inMM);
    if (copy) {
        copy->Angle = Angle;
        copy->Slope = Slope;
        copy->FlatRadius = ToUnits(FlatRadius, inMM);
    }
    return copy;
}

std::unique_ptr<mcTool> mcEngravingTool::CreateOffsetTool(double offset, bool inMM) const {
    auto clone = GrowClone(*this, offset, inMM);
    if (!clone || offset == 0) return clone;
    // The flat grows by the offset of the corner between the flat and the cone.
    clone->FlatRadius += static_cast<float>(offset * TanDegrees((90.0 - Angle / 2) / 2));
    if (!clone->BuildProfile()) return nullptr;
    return clone;
}

double mcEngravingTool::GetProfileHeight(float radius, bool inMM) const {
    const float f = ToUnits(FlatRadius, inMM);
    // The height is 0 across the flat and rises from its edge. At 90 degrees with a flat radius of
    // 1, a radius of 2.5 has a height of 1.5.
    return radius < f ? 0.0 : static_cast<double>(static_cast<float>((radius - f) * Slope));
}

double mcEngravingTool::GetProfileRadius(float height, bool inMM) const {
    const float f = ToUnits(FlatRadius, inMM);
    // Height 0 covers the whole flat, and the answer is its outer edge. Above it this is the
    // inverse of GetProfileHeight: at 90 degrees with a flat radius of 1, a height of 1.5 gives
    // 2.5.
    if (height == 0) return f;
    return static_cast<float>(f + height * TanDegrees(Angle / 2));
}

double mcEngravingTool::GetFlatRadius(bool inMM) const { return ToUnits(FlatRadius, inMM); }

double mcEngravingTool::GetFullWidthDepth(bool inMM) const {
    return ToUnits(static_cast<float>(TanDegrees((180.0 - Angle) / 2) * (Radius - FlatRadius)), inMM);
}

bool mcEngravingTool::IsEqual(const mcTool* other) const {
    if (!other || !other->IsKindOf(classInfo) || !IsSameTool(other) || other->GetToolAngle() != GetToolAngle())
        return false;
    // The flats are compared in the other tool's units: its own value is asked for in them and
    // this tool's is converted to them.
    const bool otherInMM = other->Data.InMM;
    return other->GetFlatRadius(otherInMM) == GetFlatRadius(otherInMM);  // exact, as meant
}

// ---------------------------------------------------------------------------
// Radiused engraving

mcRadiusedEngravingTool::mcRadiusedEngravingTool() {
    Type = static_cast<std::int32_t>(mcToolType::RADIUSED_ENGRAVING);
}

mcRadiusedEngravingTool::mcRadiusedEngravingTool(double angle, double tipRadius, const mcToolData& data)
    : mcTool(mcToolType::RADIUSED_ENGRAVING, data) {
    // Angles beyond a flat cone were entered as the full angle twice over.
    constexpr double kMaxAngle = 179.9;
    Angle = angle;
    // An angle of 200 becomes 100. An angle of 400 becomes 200, is still too large, and ends as
    // 90. The slope is taken only after this.
    if (Angle > kMaxAngle) Angle /= 2;
    if (Angle > kMaxAngle) Angle = 90;
    Slope = SlopeOf(Angle);
    TipRadius = static_cast<float>(std::min(tipRadius, Data.ToolDia / 2));
    if (!Data.GetName()) SetDefaultName();
    BuildProfile();
}

// Besides the profile this sets the tangent fields, which GetFullWidthDepth reads, so it has to
// run after a change of tip radius or angle. Slope must be up to date before the call.
bool mcRadiusedEngravingTool::BuildProfile() {
    const double r = Data.ToolDia / 2, rho = TipRadius;
    std::vector<ProfileVertex> v;
    if (rho > 0) {
        // The cone is tangent to the tip circle (centre (0, rho)) where its
        // normal, at half the angle below the horizontal, meets the circle.
        const double h = Angle / 2 * kDegrees;
        // With a tip radius of 1 at 60 degrees, h is 30 degrees, so the ball meets the cone at
        // height 0.5 and radius 0.866.
        TangentHeight = static_cast<float>(rho * (1 - std::sin(h)));
        TangentRadius = static_cast<float>(rho * std::cos(h));
        TangentRadiusSquared = TangentRadius * TangentRadius;
        // The arc turns from straight down (-90 degrees) to -h.
        const double sweep = std::numbers::pi / 2 - h;
        // For 60 degrees the sweep is 60 degrees and the bulge tan(15 degrees), about 0.268.
        v = {{0, 0, std::tan(sweep / 4)}, {TangentRadius, TangentHeight, 0}};
    } else {
        // A tool constructed without a tip radius still has its tangent fields at 0, so the line
        // below yields a plain cone from the tip.
        v = {{0, 0, 0}};
    }
    // The cone continues from the tangent point. With a tip radius of 1, 60 degrees and r = 3 its
    // top is at 0.5 + 2.134 x 1.732, about 4.196.
    const double coneTop = TangentHeight + (r - TangentRadius) * Slope;
    v.push_back({r, coneTop, 0});
    v.push_back({r, coneTop + 6 * r, 0});
    v.push_back({0, coneTop + 6 * r, 0});
    return SetProfile(MakeProfile(v));
}

void mcRadiusedEngravingTool::Serialize(arArchive& ar) {
    mcTool::Serialize(ar);
    if (ar.IsStoring()) {
        ar << std::int32_t{1} << Angle << TipRadius << Slope << TangentRadius << TangentHeight;
        return;
    }
    CheckVersion1(ar, "mcRadiusedEngravingTool");
    ar >> Angle >> TipRadius >> Slope >> TangentRadius >> TangentHeight;
    // The square is not in the record and has to follow the radius just read.
    TangentRadiusSquared = TangentRadius * TangentRadius;
    RebuildProfileIfNeeded();
}

std::string mcRadiusedEngravingTool::GetDefaultName() const {
    return rsFormatString(kMcTextRadiusedEngravingName, AngleText(Angle), SmallLength(TipRadius), Diameter(*this),
                          Units(*this));
}
void mcRadiusedEngravingTool::SetDefaultName() {
    Data.SetName(rsFormatString(kMcTextRadiusedEngravingName, AngleText(Angle), SmallLength(2.0 * TipRadius),
                                Diameter(*this), Units(*this))
                     .c_str());
}

std::unique_ptr<mcTool> mcRadiusedEngravingTool::Clone(bool inMM) const {
    auto copy = CloneBase(*this, inMM);
    if (copy) {
        copy->Angle = Angle;
        copy->Slope = Slope;
        copy->TipRadius = ToUnits(TipRadius, inMM);
        copy->TangentRadius = ToUnits(TangentRadius, inMM);
        copy->TangentHeight = ToUnits(TangentHeight, inMM);
        // The square is taken from the converted radius. Copying the old square would be wrong
        // after a change of units, since it scales with the square of the length factor.
        copy->TangentRadiusSquared = copy->TangentRadius * copy->TangentRadius;
    }
    return copy;
}

std::unique_ptr<mcTool> mcRadiusedEngravingTool::CreateOffsetTool(double offset, bool inMM) const {
    auto clone = GrowClone(*this, offset, inMM);
    if (!clone || offset == 0) return clone;
    // The ball keeps its centre and grows by the offset. BuildProfile then moves the tangent point
    // to match, while the slope stays as it was.
    clone->TipRadius += static_cast<float>(offset);
    if (!clone->BuildProfile()) return nullptr;
    return clone;
}

double mcRadiusedEngravingTool::GetFullWidthDepth(bool inMM) const {
    // This is the same height as the top of the cone in BuildProfile, taken from the stored
    // tangent point, so it depends on those fields being current.
    return ToUnits((Radius - TangentRadius) * Slope + TangentHeight, inMM);
}

bool mcRadiusedEngravingTool::IsEqual(const mcTool* other) const {
    return other && other->IsKindOf(classInfo) && IsSameTool(other) && other->GetToolAngle() == GetToolAngle() &&
           static_cast<const mcRadiusedEngravingTool*>(other)->TipRadius == TipRadius;  // exact, as meant
}

// ---------------------------------------------------------------------------
// Drill

mcDrillTool::mcDrillTool() { Type = static_cast<std::int32_t>(mcToolType::THROUGH_DRILL); }

mcDrillTool::mcDrillTool(const mcToolData& data, double pointAngle) : mcTool(mcToolType::THROUGH_DRILL, data) {
    // Only the tool's own copy of the data is changed; the caller's feed rate stays as it was.
    Data.FeedRate = Data.PlungeRate * kFeedPerPlunge;
    if (!Data.GetName()) SetDefaultName();
    // A result of 0 means a flat end, which BuildProfile tests for. The name above does not
    // contain the angle, so it can be made first.
    PointAngle = (pointAngle < 0 || pointAngle > 179.9) ? 0.0 : pointAngle;
    BuildProfile();
}

bool mcDrillTool::BuildProfile() {
    const double c = Data.ToolDia / 2;
    // The point's height is the radius over the tangent of half the angle: a diameter of 6 at 118
    // degrees gives 3 / 1.664, about 1.8. For angle 0 the division is skipped and the bottom is
    // flat.
    const double p = PointAngle > 0 ? c / TanDegrees(PointAngle / 2) : 0.0;
    return SetProfile(MakeProfile({{0, 0, 0}, {c, p, 0}, {c, 10 * Data.ToolDia, 0}, {0, 10 * Data.ToolDia, 0}}));
}

void mcDrillTool::Serialize(arArchive& ar) {
    mcTool::Serialize(ar);
    if (ar.IsStoring()) {
        ar << std::int32_t{1} << PointAngle;
        return;
    }
    CheckVersion1(ar, "mcDrillTool");
    ar >> PointAngle;
    // A drill only plunges: its feed follows the plunge rate whatever was stored.
    Data.FeedRate = Data.PlungeRate * kFeedPerPlunge;
}

std::string mcDrillTool::GetDefaultName() const {
    return rsFormatString(kMcTextDrillName, Diameter(*this), Units(*this));
}
void mcDrillTool::SetDefaultName() { Data.SetName(GetDefaultName().c_str()); }

std::unique_ptr<mcTool> mcDrillTool::Clone(bool inMM) const {
    auto copy = CloneBase(*this, inMM);
    // PointAngle is an angle, so it needs no conversion between units.
    if (copy) copy->PointAngle = PointAngle;
    return copy;
}

std::unique_ptr<mcTool> mcDrillTool::CreateOffsetTool(double offset, bool inMM) const {
    auto clone = GrowClone(*this, offset, inMM);
    if (clone && offset > 0 && !clone->BuildProfile()) return nullptr;
    return clone;
}

bool mcDrillTool::IsEqual(const mcTool* other) const {
    return other && other->IsKindOf(classInfo) && IsSameTool(other) &&
           static_cast<const mcDrillTool*>(other)->PointAngle == PointAngle;  // exact, as meant
}

// ---------------------------------------------------------------------------
// Form tool

mcFormTool::mcFormTool() { Type = static_cast<std::int32_t>(mcToolType::FORM_TOOL); }

mcFormTool::mcFormTool(const vdContour* contour, const mcToolData& data) : mcTool(mcToolType::FORM_TOOL, data) {
    if (!Data.GetName()) SetDefaultName();
    // The outline is supplied by the caller and not derived from the cutting data. A closed
    // contour has no two ends to serve as tip and top, so it is not used.
    if (contour && !contour->IsClosed()) SetProfile(BulgePolylineFromContour(contour));
}

mcFormTool::mcFormTool(const vdBulgePolyline* profile, const mcToolData& data)
    : mcTool(mcToolType::FORM_TOOL, data) {
    if (!Data.GetName()) SetDefaultName();
    if (profile) SetProfile(profile);
}

void mcFormTool::Serialize(arArchive& ar) {
    mcTool::Serialize(ar);
    if (ar.IsStoring()) ar << std::int32_t{1};
    else CheckVersion1(ar, "mcFormTool");
}

std::string mcFormTool::GetDefaultName() const {
    return rsFormatString(kMcTextFormToolName, Diameter(*this), Units(*this));
}
void mcFormTool::SetDefaultName() { Data.SetName(GetDefaultName().c_str()); }

std::unique_ptr<mcTool> mcFormTool::Clone(bool inMM) const { return CloneBase(*this, inMM); }

bool mcFormTool::IsEqual(const mcTool* other) const {
    constexpr double kProfileTolerance = 0.0001;
    // A form tool without a profile equals no other, because there is no shape to compare. The
    // outlines get a tolerance where the other kinds compare their fields exactly.
    return other && other->IsKindOf(classInfo) && IsSameTool(other) && GetProfile() &&
           GetProfile()->IsEqual(other->GetProfile(), kProfileTolerance);
}

// ---------------------------------------------------------------------------
// Diamond drag

mcDiamondDragTool::mcDiamondDragTool() { Type = static_cast<std::int32_t>(mcToolType::DIAMOND_DRAG); }

mcDiamondDragTool::mcDiamondDragTool(double lineWidth, double angle, const mcToolData& data)
    : mcVBitTool(angle, data) {
    // The V-bit constructor has already set its own type, so this must come after it. That
    // constructor also made the name and the profile, before LineWidth had its value.
    Type = static_cast<std::int32_t>(mcToolType::DIAMOND_DRAG);
    LineWidth = lineWidth;
    // The slope and the profile exist by now, so the height at the rim can be asked for. The 0.99
    // keeps one step just short of it.
    Data.Stepdown = 0.99 * GetHeightAtRadius(static_cast<float>(data.ToolDia / 2), data.InMM);
}

void mcDiamondDragTool::Serialize(arArchive& ar) {
    // Two versions are stored in a row: the V-bit's, checked against 1, and then this class's own.
    SerializeVBit(ar, "mcDiamondDragTool");
    if (ar.IsStoring()) {
        ar << std::int32_t{2} << LineWidth;
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version < 1 || version > 2) throw arException("mcDiamondDragTool::Serialize - wrong version");
    // A version 1 record holds no line width, so the member keeps the value it had, 0.1 in a newly
    // made tool.
    if (version >= 2) ar >> LineWidth;
}

std::string mcDiamondDragTool::GetDefaultName() const {
    return rsFormatString(kMcTextDiamondDragName, AngleText(Angle),
                          FormatDouble(LineWidth, 1, Data.InMM ? 3 : 4, 0), Units(*this));
}

std::unique_ptr<mcTool> mcDiamondDragTool::Clone(bool inMM) const {
    // This override is needed because the V-bit's Clone would make a plain V-bit and lose the line
    // width.
    auto copy = CloneBase(*this, inMM);
    if (copy) {
        copy->Angle = Angle;
        copy->Slope = Slope;
        // The line width is a double, but the conversion works in float, so a clone's width has
        // float precision.
        copy->LineWidth = ToUnits(static_cast<float>(LineWidth), inMM);
    }
    return copy;
}

bool mcDiamondDragTool::IsEqual(const mcTool* other) const {
    return other && other->IsKindOf(classInfo) && IsSameTool(other) &&
           other->GetToolAngle() == GetToolAngle();  // exact, as meant
}

double mcDiamondDragTool::GetLineWidth(bool inMM) const { return ToUnits(static_cast<float>(LineWidth), inMM); }
