// Lead settings: defaults, parameter lists and the profile.
#include "mcLeadInOutData.h"

#include "mcRecordLimits.h"
#include "mcRecordUnits.h"
#include "utAppShell.h"
#include "utParameterList.h"
#include "utProfile.h"

namespace {

// This key also marks that a list holds lead settings at all: HasParameters looks for it alone,
// and LoadParameters gives up without it.
constexpr char kVersionKey[] = "_mcldVersion";
constexpr char kInMMKey[] = "_mcldInMM";
constexpr char kEntryVersion[] = "leadsVersion";
constexpr char kEntryInMM[] = "leadsInMM";
// Lists and the profile name the values alike.
constexpr char kDoLeadIn[] = "_mcldDoRamping";
constexpr char kDoLeadOut[] = "_mcldDoLeadOut";
constexpr char kLeadType[] = "_mcldLeadType";
constexpr char kLeadLength[] = "_mcldLeadLength";
constexpr char kLinearAngle[] = "_mcldLinearAngle";
constexpr char kCircularRadius[] = "_mcldCircularRadius";
constexpr char kOvercut[] = "_mcldOvercutDistance";

}  // namespace

// The units are asked for once, here. An object that lives on through a change of the job's units
// keeps its numbers as they are.
mcLeadInOutData::mcLeadInOutData()
    : LeadLength(IsAppInMM() ? 25.0 : 1.0), CirularLeadRadius(IsAppInMM() ? 50.0 : 2.0) {}

// The limits follow the units at the moment of the call, so stored lengths must be converted
// before this test. LeadType is not part of it; MakeLeadSpan builds no lead for a type it does not
// know.
bool mcLeadInOutData::IsUsable() const {
    const bool inMM = IsAppInMM();
    return IsRecordLength(LeadLength, inMM) && IsRecordNumber(LinearLeadAngle) &&
           IsRecordLength(CirularLeadRadius, inMM) && IsRecordLength(OvercutDistance, inMM);
}

bool mcLeadInOutData::HasParameters(const utParameterList* list) {
    return list && list->ParameterExists(kVersionKey, UTP_INT);
}

bool mcLeadInOutData::SaveParameters(utParameterList* list) const {
    if (!list) return false;
    list->SetInt(kVersionKey, kVersion);
    // The lengths go in as they stand, so this flag is what lets a later load in the other units
    // convert them.
    list->SetBool(kInMMKey, IsAppInMM());
    list->SetBool(kDoLeadIn, DoLeadIn);
    list->SetBool(kDoLeadOut, DoLeadOut);
    list->SetInt(kLeadType, LeadType);
    list->SetDouble(kLeadLength, LeadLength);
    list->SetDouble(kLinearAngle, LinearLeadAngle);
    list->SetDouble(kCircularRadius, CirularLeadRadius);
    list->SetDouble(kOvercut, OvercutDistance);
    return true;
}

bool mcLeadInOutData::LoadParameters(utParameterList* list) {
    if (!HasParameters(list)) return false;
    // The values go into a copy, so a failed check at the end leaves this object, NewerVersion
    // included, as it was.
    mcLeadInOutData read(*this);
    // A list of a later version is still read; the flag only records the fact.
    read.NewerVersion = list->GetInt(kVersionKey, kVersion) > kVersion;
    const bool jobInMM = IsAppInMM();
    // A list without the flag counts as stored in the job's own units.
    const bool storedInMM = list->GetBool(kInMMKey, jobInMM, true);
    read.DoLeadIn = list->GetBool(kDoLeadIn, DoLeadIn, true);
    read.DoLeadOut = list->GetBool(kDoLeadOut, DoLeadOut, true);
    read.LeadType = list->GetInt(kLeadType, LeadType, true);
    read.LeadLength = list->GetDouble(kLeadLength, LeadLength, true);
    read.LinearLeadAngle = list->GetDouble(kLinearAngle, LinearLeadAngle, true);
    read.CirularLeadRadius = list->GetDouble(kCircularRadius, CirularLeadRadius, true);
    read.OvercutDistance = list->GetDouble(kOvercut, OvercutDistance, true);
    // Converting comes before IsUsable, whose limits are in the job's units. A lead length of 1
    // stored in inches becomes 25.4 in a millimetre job and is judged as that.
    read.ConvertLengths(StoredLengthFactor(storedInMM, jobInMM));
    if (!read.IsUsable()) return false;
    *this = read;
    return true;
}

void mcLeadInOutData::SaveToProfile(const std::string& section) const {
    if (section.empty()) return;
    ProfileWriteInt(section, kEntryVersion, kVersion);
    ProfileWriteBool(section, kEntryInMM, IsAppInMM());
    ProfileWriteBool(section, kDoLeadIn, DoLeadIn);
    ProfileWriteBool(section, kDoLeadOut, DoLeadOut);
    ProfileWriteInt(section, kLeadType, LeadType);
    ProfileWriteDouble(section, kLeadLength, LeadLength);
    ProfileWriteDouble(section, kLinearAngle, LinearLeadAngle);
    ProfileWriteDouble(section, kCircularRadius, CirularLeadRadius);
    ProfileWriteDouble(section, kOvercut, OvercutDistance);
}

void mcLeadInOutData::LoadFromProfile(const std::string& section) {
    if (section.empty()) return;
    const bool jobInMM = IsAppInMM();
    const bool storedInMM = ProfileGetBool(section, kEntryInMM, jobInMM);
    mcLeadInOutData read(*this);
    // Each entry falls back to the current value, and unlike LoadParameters no version entry is
    // needed.
    read.DoLeadIn = ProfileGetBool(section, kDoLeadIn, DoLeadIn);
    read.DoLeadOut = ProfileGetBool(section, kDoLeadOut, DoLeadOut);
    read.LeadType = ProfileGetInt(section, kLeadType, LeadType);
    read.LeadLength = ProfileGetDouble(section, kLeadLength, LeadLength);
    read.LinearLeadAngle = ProfileGetDouble(section, kLinearAngle, LinearLeadAngle);
    read.CirularLeadRadius = ProfileGetDouble(section, kCircularRadius, CirularLeadRadius);
    read.OvercutDistance = ProfileGetDouble(section, kOvercut, OvercutDistance);
    read.ConvertLengths(StoredLengthFactor(storedInMM, jobInMM));
    // It is all or nothing: one unusable number also rejects the switches and the lead type read
    // with it.
    if (read.IsUsable()) *this = read;
}

// This scales in place, so a second call would scale again. Both loaders call it once, on their
// copy and not on the live object.
void mcLeadInOutData::ConvertLengths(double factor) {
    LeadLength *= factor;
    CirularLeadRadius *= factor;
    OvercutDistance *= factor;
}
