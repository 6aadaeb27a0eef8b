/*
 * Keeps three default tolerances in one process-wide record, in inches, and converts to or from
 * millimetres only at the call. The record is filled from the profile by the first call that gets
 * or sets a default; after that the getters read memory, and only a saving set or a reset writes
 * the profile. Values pass through Clamp before they are kept.
 */
#include "mcDefaultTolerance.h"

#include <algorithm>
#include <cmath>

#include "utProfile.h"

namespace {

constexpr const char* kSection = "Toolpaths";
constexpr const char* kKeys[3] = {"DefaultInchTolerance3d", "DefaultInchTolerance2d", "DefaultInchToleranceTapercut"};
constexpr double kGeneralDefault = 0.0003937007874;  // 0.01 mm in inches
constexpr double kMinTolerance = 0.00004;             // inches
constexpr double kMaxTolerance = 0.02;                // inches
constexpr double kMMToInch = 0.03937007874;
constexpr double kInchToMM = 25.4;

struct Defaults {
    double values[3] = {0.0, 0.0, 0.0};  // inches
    bool loaded = false;
};

Defaults& State() {
    static Defaults defaults;
    return defaults;
}

// NaN clamps to the lower limit, so a stored value is always usable.
double Clamp(double inches) {
    if (!(inches >= kMinTolerance)) return kMinTolerance;
    return std::min(inches, kMaxTolerance);
}

bool IsStoredKind(int kind) { return kind >= 0 && kind < 3; }

void EnsureLoaded() {
    Defaults& d = State();
    if (d.loaded) return;
    for (int k = 0; k < 3; ++k) d.values[k] = Clamp(ProfileGetDouble(kSection, kKeys[k], d.values[k]));
    d.loaded = true;
}

}  // namespace

double GetMinTolerance(bool inMM) { return inMM ? kMinTolerance * kInchToMM : kMinTolerance; }

double GetDefaultTolerance(bool inMM, int kind) {
    EnsureLoaded();
    const double inches = IsStoredKind(kind) ? State().values[kind] : kGeneralDefault;
    return inMM ? inches * kInchToMM : inches;
}

bool SetDefaultTolerance(double value, bool inMM, bool save, int kind) {
    if (!IsStoredKind(kind)) return false;
    // Loaded first, so that a later first read cannot overwrite what is set here.
    EnsureLoaded();
    const double inches = inMM ? value * kMMToInch : value;
    // With 1 mm the value becomes 0.03937 in, 0.02 in is stored and the answer is false. NaN
    // stores 0.00004 in and also answers false, since NaN equals nothing.
    const double clamped = Clamp(inches);
    State().values[kind] = clamped;
    if (save) ProfileWriteDouble(kSection, kKeys[kind], clamped);
    return clamped == inches;  // exact: unchanged by clamping means within the limits
}

void ResetDefaultTolerances() {
    Defaults& d = State();
    for (int k = 0; k < 3; ++k) {
        d.values[k] = Clamp(kGeneralDefault);
        ProfileWriteDouble(kSection, kKeys[k], d.values[k]);
    }
    // The record now counts as loaded, so the next getter does not read the profile again.
    d.loaded = true;
}

bool DiffersFromDefaultTolerance(double value, bool inMM) {
    const double inches = inMM ? value * kMMToInch : value;
    // The band is 0.000003937 in to either side: 0.01005 mm is no difference, 0.0102 mm is one.
    return std::fabs(inches - kGeneralDefault) > 0.01 * kGeneralDefault;
}

void ForgetDefaultTolerances() { State() = Defaults(); }
