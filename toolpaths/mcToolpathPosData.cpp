#include "mcToolpathPosData.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "arArchive.h"
#include "mcMaterialBlock.h"
#include "mcRecordLimits.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utProfile.h"

AR_IMPLEMENT_SERIAL(mcToolpathPosData, arObject, 1)

namespace {

constexpr std::int32_t kArchiveVersion = 2;
constexpr std::int32_t kRecordVersion = 1;
constexpr unsigned kSafeGapResetText = 159;
constexpr unsigned kHomeRaisedText = 149;
constexpr unsigned kMessageType = 0x80;  // a message with an OK button

// The safe gap a job falls back to when its own is not above 0.
double FallbackSafeGap() { return IsAppInMM() ? 5.0 : 0.2; }

// A safe gap the machine can use: above 0 and within the record limits (a NaN
// gap would put every rapid at Z0).
bool IsUsableSafeGap(double gap, bool inMM) { return gap > 0.0 && IsRecordLength(gap, inMM); }

// The repairs Validate and the job's validation share: a home X, Y or A that
// is no number goes back to 0, a start gap that is none becomes the safe gap.
void RepairNonNumbers(mcToolpathPosData& p) {
    if (!IsRecordLength(p.StartZGap, p.InMM)) p.StartZGap = p.SafeZGap;
    if (!IsRecordLength(p.HomeX, p.InMM)) p.HomeX = 0.0f;
    if (!IsRecordLength(p.HomeY, p.InMM)) p.HomeY = 0.0f;
    if (!IsRecordNumber(p.HomeA)) p.HomeA = 0.0f;
}

}  // namespace

mcToolpathPosData::mcToolpathPosData() {
    InMM = IsAppInMM();
    if (!InMM) {
        SafeZGap = 0.2;
        StartZGap = 0.2;
        HomeZ = 0.8f;
    }
}

double mcToolpathPosData::GetSafeZ() const { return GetAppMaterialBlock().GetZAboveSurface(SafeZGap); }

double mcToolpathPosData::GetStartZ(double depth) const {
    return GetAppMaterialBlock().GetZAboveSurface(std::fabs(depth) + StartZGap);
}

void mcToolpathPosData::SetUnits(bool inMM) {
    if (inMM == InMM) return;
    InMM = inMM;
    const float k = inMM ? 25.4f : 0.03937007874f;
    SafeZGap *= k;
    StartZGap *= k;
    HomeX *= k;
    HomeY *= k;
    HomeZ *= k;
}

bool mcToolpathPosData::IsUsable() const {
    return IsRecordLength(SafeZGap, InMM) && IsRecordLength(StartZGap, InMM) && IsRecordLength(HomeX, InMM) &&
           IsRecordLength(HomeY, InMM) && IsRecordLength(HomeZ, InMM) && IsRecordNumber(HomeA);
}

bool mcToolpathPosData::SetSafeZGap(double gap) {
    if (!IsRecordLength(gap, InMM)) return false;
    SafeZGap = std::fabs(gap);
    if (StartZGap > SafeZGap) StartZGap = SafeZGap;
    return true;
}

void mcToolpathPosData::UseDefaultSafeZGap() {
    SafeZGap = FallbackSafeGap();
    if (StartZGap > SafeZGap) StartZGap = SafeZGap;
}

bool mcToolpathPosData::SetStartZGap(double gap) {
    if (!IsRecordLength(gap, InMM)) return false;
    StartZGap = std::min(std::fabs(gap), SafeZGap);
    return true;
}

bool mcToolpathPosData::SetHomePosition(double x, double y, double z) {
    if (!IsRecordLength(x, InMM) || !IsRecordLength(y, InMM) || !IsRecordLength(z, InMM)) return false;
    HomeX = static_cast<float>(x);
    HomeY = static_cast<float>(y);
    HomeZ = static_cast<float>(z);
    return true;
}

void mcToolpathPosData::Validate() {
    if (!IsUsableSafeGap(SafeZGap, InMM)) UseDefaultSafeZGap();
    RepairNonNumbers(*this);
    const double safeHeight = GetAppMaterialBlock().GetSurfaceZ() + SafeZGap;
    if (!(HomeZ >= safeHeight) || !IsRecordLength(HomeZ, InMM)) HomeZ = static_cast<float>(safeHeight);
}

bool mcToolpathPosData::IsEqual(const mcToolpathPosData& other, double tol) const {
    if (InMM != other.InMM) return false;
    if (std::fabs(SafeZGap - other.SafeZGap) > tol || std::fabs(StartZGap - other.StartZGap) > tol) return false;
    if (std::fabs(HomeA - other.HomeA) > 0.001) return false;
    const double dx = HomeX - other.HomeX, dy = HomeY - other.HomeY, dz = HomeZ - other.HomeZ;
    return dx * dx + dy * dy + dz * dz <= tol * tol;
}

void mcToolpathPosData::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        // Written as it is, such a record could never be read back: the save
        // fails instead (the file on disk stays as it was).
        if (!IsUsable()) throw arException("mcToolpathPosData::Serialize - value out of range");
        ar << kArchiveVersion << InMM << SafeZGap << StartZGap << HomeX << HomeY << HomeZ << HomeA;
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version > kArchiveVersion) throw arException("mcToolpathPosData::Serialize - wrong version");
    mcToolpathPosData read(*this);
    ar >> read.InMM >> read.SafeZGap >> read.StartZGap >> read.HomeX >> read.HomeY >> read.HomeZ;
    if (version >= 2) ar >> read.HomeA;
    if (!read.IsUsable()) throw arException("mcToolpathPosData::Serialize - wrong version");
    read.SetUnits(IsAppInMM());
    *this = read;
}

void mcToolpathPosData::SaveParameters(const std::string& section) const {
    ProfileWriteBool(section, "InMM", InMM);
    ProfileWriteDouble(section, "SafeZGap", SafeZGap);
    ProfileWriteDouble(section, "StartZGap", StartZGap);
    ProfileWriteDouble(section, "HomeX", HomeX);
    ProfileWriteDouble(section, "HomeY", HomeY);
    ProfileWriteDouble(section, "HomeZ", HomeZ);
    ProfileWriteDouble(section, "HomeA", HomeA);
}

void mcToolpathPosData::LoadParameters(const std::string& section) {
    mcToolpathPosData read(*this);
    read.InMM = ProfileGetBool(section, "InMM", InMM);
    read.SafeZGap = ProfileGetDouble(section, "SafeZGap", SafeZGap);
    read.StartZGap = ProfileGetDouble(section, "StartZGap", StartZGap);
    read.HomeX = static_cast<float>(ProfileGetDouble(section, "HomeX", HomeX));
    read.HomeY = static_cast<float>(ProfileGetDouble(section, "HomeY", HomeY));
    read.HomeZ = static_cast<float>(ProfileGetDouble(section, "HomeZ", HomeZ));
    read.HomeA = static_cast<float>(ProfileGetDouble(section, "HomeA", HomeA));
    // All or nothing: a kept field would be in the record's units, not the section's.
    if (read.IsUsable()) *this = read;
    SetUnits(IsAppInMM());
}

// ---- the job's position data --------------------------------------------------

namespace {
std::unique_ptr<mcToolpathPosData> gJobPosData;
constexpr const char* kMaterialSection = "Material";
}  // namespace

void EnsureJobToolpathPosData() {
    if (!gJobPosData) gJobPosData = std::make_unique<mcToolpathPosData>();
}

mcToolpathPosData& JobToolpathPosData() {
    EnsureJobToolpathPosData();
    return *gJobPosData;
}

void FreeJobToolpathPosData() { gJobPosData.reset(); }

void ResetJobToolpathPosData() { JobToolpathPosData() = mcToolpathPosData(); }

void LoadJobToolpathPosDefaults() { JobToolpathPosData().LoadParameters(kMaterialSection); }

double GetMaterialThickness() { return GetAppMaterialBlock().GetThickness(); }

bool IsMaterialDefined() { return GetMaterialThickness() > 0.0; }

bool IsZZeroOnMaterialSurface() { return GetAppMaterialBlock().ZOrigin == mcMBZOrigin::Z_TOP; }

void GetJobToolpathPosData(mcToolpathPosData& out) {
    out.Copy(JobToolpathPosData());
    out.SetUnits(IsAppInMM());
}

void ValidateJobToolpathPosData() {
    mcToolpathPosData& pos = JobToolpathPosData();
    if (!IsUsableSafeGap(pos.SafeZGap, pos.InMM)) {
        ShowMessageBoxId(kSafeGapResetText, kMessageType);
        pos.UseDefaultSafeZGap();
    }
    RepairNonNumbers(pos);
    // From the surface for every kind: with Z zero in the middle of the block the
    // surface stands at T/2, and a gap counted from 0 parks the tool inside it.
    const double safeHeight = GetAppMaterialBlock().GetSurfaceZ() + pos.SafeZGap;
    if (!(pos.HomeZ >= safeHeight) || !IsRecordLength(pos.HomeZ, pos.InMM)) {
        ShowMessageBoxId(kHomeRaisedText, kMessageType);
        pos.HomeZ = static_cast<float>(safeHeight);
    }
}

void SerializeJobToolpathPosData(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kRecordVersion << std::int32_t{0} << 0.0;
        JobToolpathPosData().Serialize(ar);
        return;
    }
    std::int32_t version = 0, unused = 0;
    double unusedValue = 0.0;
    ar >> version;
    if (version != kRecordVersion) throw arException("ToolpathPosForm::Serialize - wrong version");
    ar >> unused >> unusedValue;
    mcToolpathPosData read(JobToolpathPosData());
    read.Serialize(ar);
    JobToolpathPosData() = read;
}
