// Tab placement choices: defaults, parameter lists and profile.
#include "mcTabFormData.h"

#include "mcRecordLimits.h"
#include "utAppShell.h"
#include "utParameterList.h"
#include "utProfile.h"

namespace {

constexpr std::int32_t kVersion = 1;
constexpr double kDefaultDistanceMM = 200.0;
// A round figure of its own, not the metric default converted: 8 in is 203.2 mm.
constexpr double kDefaultDistanceInch = 8.0;
// Rounded reciprocal of 25.4, so a distance converted to inches and back can differ in its last
// digits; don't compare such values exactly.
constexpr double kInchPerMM = 0.03937007874;
constexpr double kMMPerInch = 25.4;

// The key strings are the stored format: renaming one makes lists saved earlier fall back to the
// current values. The profile shares all but the first two.
constexpr char kVersionKey[] = "tabsVersion";
constexpr char kInMMKey[] = "tabsInMM";
constexpr char kAutoType[] = "tabsAutoType";
constexpr char kNumTabs[] = "tabsNumTabs";
constexpr char kMinNumTabs[] = "tabsMinNumTabs";
constexpr char kMaxNumTabs[] = "tabsMaxNumTabs";
constexpr char kTabDistance[] = "tabsTabDistance";
constexpr char kTabAtStart[] = "tabsTabAtStart";

}  // namespace

// The units are read once, here; a later change of units doesn't rescale the distance.
mcTabFormData::mcTabFormData() : TabDistance(IsAppInMM() ? kDefaultDistanceMM : kDefaultDistanceInch) {}

void mcTabFormData::SaveParameters(utParameterList* list) const {
    if (!list) return;
    list->SetInt(kVersionKey, kVersion);
    // Tells LoadParameters how to read the distance, which is written below as it stands.
    list->SetBool(kInMMKey, IsAppInMM());
    list->SetInt(kAutoType, AutoTabTypeIndex);
    list->SetInt(kNumTabs, NumTabs);
    list->SetInt(kMinNumTabs, MinNumTabs);
    list->SetInt(kMaxNumTabs, MaxNumTabs);
    list->SetDouble(kTabDistance, TabDistance);
    list->SetBool(kTabAtStart, TabAtStart);
}

void mcTabFormData::LoadParameters(utParameterList* list) {
    if (!list) return;
    list->GetInt(kVersionKey, kVersion);  // every version so far has these keys
    const bool jobInMM = IsAppInMM();
    // A list without the units key counts as being in the job's units, so nothing is converted.
    const bool storedInMM = list->GetBool(kInMMKey, jobInMM);
    AutoTabTypeIndex = list->GetInt(kAutoType, AutoTabTypeIndex);
    NumTabs = list->GetInt(kNumTabs, NumTabs);
    MinNumTabs = list->GetInt(kMinNumTabs, MinNumTabs);
    MaxNumTabs = list->GetInt(kMaxNumTabs, MaxNumTabs);
    // Held in a local so that a rejected value never reaches the member.
    double distance = list->GetDouble(kTabDistance, TabDistance);
    TabAtStart = list->GetBool(kTabAtStart, TabAtStart);
    // 200 stored in mm becomes about 7.874 in an inch job; 8 stored in inches becomes 203.2 in a
    // metric one.
    if (storedInMM != jobInMM) distance *= storedInMM ? kInchPerMM : kMMPerInch;
    // Checked after the conversion, because the limits are asked for in the job's units.
    if (IsRecordLength(distance, jobInMM)) TabDistance = distance;
}

void mcTabFormData::SaveToProfile(const std::string& section) const {
    if (section.empty()) return;
    ProfileWriteInt(section, kAutoType, AutoTabTypeIndex);
    ProfileWriteInt(section, kNumTabs, NumTabs);
    ProfileWriteInt(section, kMinNumTabs, MinNumTabs);
    ProfileWriteInt(section, kMaxNumTabs, MaxNumTabs);
    ProfileWriteDouble(section, kTabDistance, TabDistance);
    ProfileWriteBool(section, kTabAtStart, TabAtStart);
}

void mcTabFormData::LoadFromProfile(const std::string& section) {
    if (section.empty()) return;
    AutoTabTypeIndex = ProfileGetInt(section, kAutoType, AutoTabTypeIndex);
    NumTabs = ProfileGetInt(section, kNumTabs, NumTabs);
    MinNumTabs = ProfileGetInt(section, kMinNumTabs, MinNumTabs);
    MaxNumTabs = ProfileGetInt(section, kMaxNumTabs, MaxNumTabs);
    // Taken as already in the job's units, since the profile holds no units key; only the length
    // check applies.
    const double distance = ProfileGetDouble(section, kTabDistance, TabDistance);
    if (IsRecordLength(distance, IsAppInMM())) TabDistance = distance;
    TabAtStart = ProfileGetBool(section, kTabAtStart, TabAtStart);
}
