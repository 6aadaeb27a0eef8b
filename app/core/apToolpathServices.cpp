#include "apToolpathServices.h"

#include "utProfile.h"

#include <algorithm>
#include <cmath>

namespace {

const apToolpathServices* installed = nullptr;

constexpr double kMmPerInch = 25.4;
const char* const kSection = "Toolpaths";
const char* const kKeys[3] = {"DefaultInchTolerance3d", "DefaultInchTolerance2d", "DefaultInchToleranceTapercut"};

struct BuiltinTolerances {
    bool loaded = false;
    double inches[3] = {kGeneralInchTolerance, kGeneralInchTolerance, kGeneralInchTolerance};
};
BuiltinTolerances builtin;

double Limit(double inches) {
    // A hand-edited NaN would pass std::clamp unchanged and then fail every toolpath.
    if (!std::isfinite(inches)) return kGeneralInchTolerance;
    return std::clamp(inches, kMinInchTolerance, kMaxInchTolerance);
}

bool ValidKind(int kind) { return kind >= 0 && kind <= 2; }

void LoadBuiltin() {
    if (builtin.loaded) return;
    for (int k = 0; k < 3; ++k) builtin.inches[k] = Limit(ProfileGetDouble(kSection, kKeys[k], builtin.inches[k]));
    builtin.loaded = true;
}

}  // namespace

void apSetToolpathServices(const apToolpathServices* services) { installed = services; }

apMaterialSize GetAppMaterialSize() {
    if (installed && installed->getMaterialSize) return installed->getMaterialSize();
    return {};
}

int GetRotaryWrapMode() { return installed && installed->getRotaryWrapMode ? installed->getRotaryWrapMode() : 0; }

float GetWrapCircumference() {
    return installed && installed->getWrapCircumference ? installed->getWrapCircumference() : 0.0f;
}

double GetDefaultTolerance(bool inMM, int kind) {
    if (installed && installed->getDefaultTolerance) return installed->getDefaultTolerance(inMM, kind);
    LoadBuiltin();
    const double inches = ValidKind(kind) ? builtin.inches[kind] : kGeneralInchTolerance;
    return inMM ? inches * kMmPerInch : inches;
}

void SetDefaultTolerance(double value, bool inMM, bool save, int kind) {
    if (installed && installed->setDefaultTolerance) return installed->setDefaultTolerance(value, inMM, save, kind);
    if (!ValidKind(kind)) return;
    LoadBuiltin();
    builtin.inches[kind] = Limit(inMM ? value / kMmPerInch : value);
    if (save) ProfileWriteDouble(kSection, kKeys[kind], builtin.inches[kind]);
}

void ResetDefaultTolerances() {
    if (installed && installed->resetDefaultTolerances) return installed->resetDefaultTolerances();
    for (int k = 0; k < 3; ++k) {
        builtin.inches[k] = Limit(kGeneralInchTolerance);
        ProfileWriteDouble(kSection, kKeys[k], builtin.inches[k]);
    }
    builtin.loaded = true;
}

void apResetBuiltinTolerancesForTests() { builtin = BuiltinTolerances(); }
