#include "mcToolpathPosData.h"

#include <cmath>

#include "arArchive.h"
#include "mcMaterialBlock.h"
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

void mcToolpathPosData::Validate() {
    if (SafeZGap <= 0.0) {
        SafeZGap = FallbackSafeGap();
        if (StartZGap > SafeZGap) StartZGap = SafeZGap;
    }
    const double safeHeight = GetAppMaterialBlock().GetSurfaceZ() + SafeZGap;
    if (HomeZ < safeHeight) HomeZ = static_cast<float>(safeHeight);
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
        ar << kArchiveVersion << InMM << SafeZGap << StartZGap << HomeX << HomeY << HomeZ << HomeA;
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version > kArchiveVersion) throw arException("mcToolpathPosData::Serialize - wrong version");
    mcToolpathPosData read(*this);
    ar >> read.InMM >> read.SafeZGap >> read.StartZGap >> read.HomeX >> read.HomeY >> read.HomeZ;
    if (version >= 2) ar >> read.HomeA;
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
    InMM = ProfileGetBool(section, "InMM", InMM);
    SafeZGap = ProfileGetDouble(section, "SafeZGap", SafeZGap);
    StartZGap = ProfileGetDouble(section, "StartZGap", StartZGap);
    HomeX = static_cast<float>(ProfileGetDouble(section, "HomeX", HomeX));
    HomeY = static_cast<float>(ProfileGetDouble(section, "HomeY", HomeY));
    HomeZ = static_cast<float>(ProfileGetDouble(section, "HomeZ", HomeZ));
    HomeA = static_cast<float>(ProfileGetDouble(section, "HomeA", HomeA));
    SetUnits(IsAppInMM());
}

// ---- the job's position data --------------------------------------------------

mcToolpathPosData& JobToolpathPosData() {
    static mcToolpathPosData data;
    return data;
}

void ResetJobToolpathPosData() { JobToolpathPosData() = mcToolpathPosData(); }

void GetJobToolpathPosData(mcToolpathPosData& out) {
    out.Copy(JobToolpathPosData());
    out.SetUnits(IsAppInMM());
}

void ValidateJobToolpathPosData() {
    mcToolpathPosData& pos = JobToolpathPosData();
    if (pos.SafeZGap <= 0.0) {
        ShowMessageBoxId(kSafeGapResetText, kMessageType);
        pos.SafeZGap = FallbackSafeGap();
        if (pos.StartZGap > pos.SafeZGap) pos.StartZGap = pos.SafeZGap;
    }
    const mcMaterialBlock& block = GetAppMaterialBlock();
    double safeHeight = pos.SafeZGap;
    if (block.ZOrigin == mcMBZOrigin::Z_BOTTOM && block.IsDefined()) safeHeight += block.GetThickness();
    if (pos.HomeZ < safeHeight) {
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
