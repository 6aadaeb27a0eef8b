// Ramp settings: storage, and the decision of how one entry is ramped.
#include "mcRampingData.h"

#include <cmath>
#include <numbers>

#include "mcMoveStream.h"
#include "mcRecordLimits.h"
#include "mcRecordUnits.h"
#include "utAppShell.h"
#include "utParameterList.h"
#include "utProfile.h"
#include "vdContour.h"
#include "vdSpan.h"

namespace {

// Stores the ramp settings in two places, a toolpath's parameter list and a profile section, and
// turns them into a plan for one entry into a pass. Lengths are written as they stand beside a
// flag for the job's units; both loaders read into a copy, convert the lengths, test them, and
// only then replace the object. ComputeRamp combines the settings with a contour and a descent;
// when it returns false, RampIntoPass drops the tool without a ramp. Its plan gives length, shape
// and number of pairs, while the ramp writers do the moving.
constexpr char kVersionKey[] = "_mcrdVersion";

// Parameter keys and profile entries share their order.
struct Names {
    const char* version;
    const char* inMM;
    const char* doRamping;
    const char* type;
    const char* constraint;
    const char* distance;
    const char* angle;
    const char* maxDistance;
    const char* onLeadIn;
};
// Filled by position, and every field has the same type, so swapping two strings or reordering the
// fields compiles but stores values under the wrong key.
constexpr Names kKeys{kVersionKey, "_mcrdInMM", "_mcrdDoRamping", "_mcrdRampingType",
                      "_mcrdRampingConstraint", "_mcrdRampingDistance", "_mcrdRampingAngle",
                      "_mcrdRampingAngleMaxDistance", "_mcrdRampOnLeadIn"};
constexpr Names kEntries{"rampingVersion", "rampingInMM", "rampingDoRamping", "rampingRampingType",
                         "rampingRampingConstraint", "rampingRampingDistance", "rampingRampingAngle",
                         "rampingRampingAngleMaxDistance", "rampingRampOnLeadIn"};

// One millimetre in the job's units, so the thresholds in ComputeRamp mean the same size in either
// system.
double UnitLength() { return IsAppInMM() ? 1.0 : 0.03937007874; }

}  // namespace

mcRampingData::mcRampingData()
    : RampDistance(IsAppInMM() ? 100.0 : 4.0), RampMaxAngleDist(IsAppInMM() ? 100.0 : 4.0) {}

// Copies field by field, so a new setting must be added here too; DoFluting and NewerVersion keep
// the target's own values.
void mcRampingData::CopyFrom(const mcRampingData& other) {
    DoRamping = other.DoRamping;
    RampType = other.RampType;
    RampConstraint = other.RampConstraint;
    RampDistance = other.RampDistance;
    RampAngle = other.RampAngle;
    RampMaxAngleDist = other.RampMaxAngleDist;
    RampOnLeadIn = other.RampOnLeadIn;
}

// The version key doubles as the marker that a list holds ramp settings at all.
bool mcRampingData::HasParameters(const utParameterList* list) {
    return list && list->ParameterExists(kVersionKey, UTP_INT);
}

bool mcRampingData::SaveParameters(utParameterList* list) const {
    if (!list) return false;
    list->SetInt(kKeys.version, kVersion);
    list->SetBool(kKeys.inMM, IsAppInMM());
    list->SetBool(kKeys.doRamping, DoRamping);
    list->SetInt(kKeys.type, RampType);
    list->SetInt(kKeys.constraint, RampConstraint);
    list->SetDouble(kKeys.distance, RampDistance);
    list->SetDouble(kKeys.angle, RampAngle);
    list->SetDouble(kKeys.maxDistance, RampMaxAngleDist);
    list->SetBool(kKeys.onLeadIn, RampOnLeadIn);
    return true;
}

bool mcRampingData::LoadParameters(utParameterList* list) {
    if (!HasParameters(list)) return false;
    // Starting from the current values keeps fields that have no key, such as DoFluting, when the
    // copy is assigned back.
    mcRampingData read(*this);
    // A newer version is only noted; the keys known here are still read.
    read.NewerVersion = list->GetInt(kKeys.version, kVersion) > kVersion;
    const bool jobInMM = IsAppInMM();
    const bool storedInMM = list->GetBool(kKeys.inMM, jobInMM, true);
    read.DoRamping = list->GetBool(kKeys.doRamping, DoRamping, true);
    read.RampType = list->GetInt(kKeys.type, RampType, true);
    read.RampConstraint = list->GetInt(kKeys.constraint, RampConstraint, true);
    read.RampDistance = list->GetDouble(kKeys.distance, RampDistance, true);
    read.RampAngle = list->GetDouble(kKeys.angle, RampAngle, true);
    read.RampMaxAngleDist = list->GetDouble(kKeys.maxDistance, RampMaxAngleDist, true);
    read.RampOnLeadIn = list->GetBool(kKeys.onLeadIn, RampOnLeadIn, true);
    // Must come before IsUsable, which judges lengths against limits in the job's units.
    read.ConvertLengths(StoredLengthFactor(storedInMM, jobInMM));
    if (!read.IsUsable()) return false;
    *this = read;
    return true;
}

void mcRampingData::SaveToProfile(const std::string& section) const {
    if (section.empty()) return;
    ProfileWriteInt(section, kEntries.version, kVersion);
    ProfileWriteBool(section, kEntries.inMM, IsAppInMM());
    ProfileWriteBool(section, kEntries.doRamping, DoRamping);
    ProfileWriteInt(section, kEntries.type, RampType);
    ProfileWriteInt(section, kEntries.constraint, RampConstraint);
    ProfileWriteDouble(section, kEntries.distance, RampDistance);
    ProfileWriteDouble(section, kEntries.angle, RampAngle);
    ProfileWriteDouble(section, kEntries.maxDistance, RampMaxAngleDist);
    ProfileWriteBool(section, kEntries.onLeadIn, RampOnLeadIn);
}

void mcRampingData::LoadFromProfile(const std::string& section) {
    if (section.empty()) return;
    const bool jobInMM = IsAppInMM();
    const bool storedInMM = ProfileGetBool(section, kEntries.inMM, jobInMM);
    mcRampingData read(*this);
    read.DoRamping = ProfileGetBool(section, kEntries.doRamping, DoRamping);
    read.RampType = ProfileGetInt(section, kEntries.type, RampType);
    read.RampConstraint = ProfileGetInt(section, kEntries.constraint, RampConstraint);
    read.RampDistance = ProfileGetDouble(section, kEntries.distance, RampDistance);
    read.RampAngle = ProfileGetDouble(section, kEntries.angle, RampAngle);
    read.RampMaxAngleDist = ProfileGetDouble(section, kEntries.maxDistance, RampMaxAngleDist);
    read.RampOnLeadIn = ProfileGetBool(section, kEntries.onLeadIn, RampOnLeadIn);
    read.ConvertLengths(StoredLengthFactor(storedInMM, jobInMM));
    if (read.IsUsable()) *this = read;
}

bool mcRampingData::IsUsable() const {
    const bool inMM = IsAppInMM();
    return IsRecordLength(RampDistance, inMM) && IsRecordNumber(RampAngle) && IsRecordLength(RampMaxAngleDist, inMM);
}

void mcRampingData::ConvertLengths(double factor) {
    RampDistance *= factor;
    RampMaxAngleDist *= factor;
}

bool mcRampingData::IsFullLengthRamp() const {
    if (!DoRamping) return false;
    // WriteContinuousRamp asks this as well, and on a closed contour replaces the planned length
    // with the polygon length, so the ramp is measured along the same chords it walks.
    return RampType == RAMP_SPIRAL ||
           (RampType == RAMP_LINEAR && RampConstraint == CONSTRAIN_DISTANCE && RampDistance <= 0.0);
}

bool mcRampingData::ComputeRamp(const vdContour& contour, double descent, double tolerance, bool fluting,
                                mcRampPlan& plan) {
    plan = mcRampPlan{};
    if (!DoRamping) return false;
    const double L = contour.Length();
    const vdSpan* first = contour.GetFirstSpan();
    const bool open = contour.IsOpen() || (first && first->IsLeadInType());
    const double u = UnitLength();
    if (!std::isfinite(L) || !std::isfinite(descent) || L < u || descent < 0.01 * u) return false;
    // An infinite distance would otherwise be cut to the contour length below and pass as a
    // full-length ramp.
    if (!std::isfinite(RampDistance) || !std::isfinite(RampMaxAngleDist)) return false;

    if (RampOnLeadIn) {
        const double leadIn = contour.GetLeadInLength(tolerance);
        if (leadIn > 0.0) {
            if (RampType == RAMP_ZIG_ZAG) {
                // The legs turn just short of the lead-in's end: a lead-in of 20 gives legs of 19.
                // The tool finishes back at the start, so SkipLeadIn stays false and the pass
                // still cuts the lead-in.
                plan.Length = 0.95 * leadIn;
                plan.ZigZag = true;
                plan.Pairs = 1;
            } else {
                // A continuous ramp ends where the lead-in does, already at depth, so the pass
                // must not walk the lead-in again.
                plan.Length = leadIn;
                plan.SkipLeadIn = true;
            }
            return true;
        }
    }

    // A stored angle outside the usable range is put right in the record itself.
    if (RampConstraint == CONSTRAIN_ANGLE && !(RampAngle >= 0.0 && RampAngle <= 89.0)) RampAngle = 45.0;
    const double t = std::tan(RampAngle * std::numbers::pi / 180.0);

    // An open path, or one with a lead-in, cannot be continued round to its start, so other ramp
    // types become zig-zag there unless fluting.
    if (RampType == RAMP_ZIG_ZAG || (!fluting && open)) {
        plan.ZigZag = true;
        plan.Pairs = 1;
        if (RampType == RAMP_SPIRAL) {
            plan.Length = L;
        } else if (RampConstraint == CONSTRAIN_DISTANCE) {
            plan.Length = RampDistance > 0.0 ? RampDistance : L;
        } else {
            // One pair shares the descent between two legs: 10 deep at 45 degrees needs legs of 5.
            const double halfLeg = 0.5 * descent / t;
            const double m = RampMaxAngleDist;
            if (!(m > 0.0) || halfLeg <= m) {
                plan.Length = halfLeg;
            } else {
                plan.Length = m;
                // With legs capped at m, a pair descends 2tm. For a descent of 10 at 45 degrees
                // and m = 2 that is 4, giving two whole pairs with 2 left over.
                const double perPair = 2.0 * t * m;
                const double whole = std::floor(descent / perPair);
                if (whole >= 1.0) {
                    double pairs = whole;
                    // A remainder above a tenth of a pair earns another pair: 2 exceeds 0.4, so
                    // three are made. A smaller one is spread over the whole pairs, making the
                    // legs slightly steeper than the angle.
                    if (0.1 * perPair < descent - whole * perPair) pairs += 1.0;
                    plan.Pairs = static_cast<std::int32_t>(std::min<double>(pairs, kMaxZigZagPairs));
                }
            }
        }
    } else if (IsFullLengthRamp()) {
        plan.Length = L;
    } else if (RampConstraint == CONSTRAIN_DISTANCE) {
        plan.Length = RampDistance;
    } else {
        // A descent of 5 at 20 degrees takes a length of about 13.7.
        plan.Length = descent / t;
    }
    // Also catches an angle of zero, where dividing by a zero tangent gives an infinite length.
    // NaN fails this comparison and is rejected below.
    if (plan.Length > L) plan.Length = L;
    // Legs shorter than the output can tell apart, or lengths from a damaged
    // file, are no ramp at all.
    if (!std::isfinite(plan.Length) || plan.Length <= 0.0 ||
        (plan.ZigZag && plan.Length < GetStreamTolerance())) {
        // Clears the half-filled plan, so a refusal leaves the caller only default values.
        plan = mcRampPlan{};
        return false;
    }
    return true;
}
