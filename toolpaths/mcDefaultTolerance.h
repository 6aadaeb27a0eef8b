#pragma once
// The process-wide default calculation tolerances that toolpath parameter
// records start from.
//
// Three kinds, kept in inches in profile section "Toolpaths": 0 3D
// ("DefaultInchTolerance3d"), 1 2D ("DefaultInchTolerance2d") and 2 V-groove
// carving ("DefaultInchToleranceTapercut"). Any other kind is the general default,
// 0.01 mm (0.0003937007874 in). Every stored value is clamped to 0.00004 ... 0.02 in.
// The stored values are read from the profile on first use.
//
//     double tol = GetDefaultTolerance(IsAppInMM(), mcDefaultToleranceKind::Tolerance3d);
//
// User-interface thread only.
#include <cstdint>

namespace mcDefaultToleranceKind {
inline constexpr int Tolerance3d = 0;
inline constexpr int Tolerance2d = 1;
inline constexpr int ToleranceTapercut = 2;
}  // namespace mcDefaultToleranceKind

// The default of the kind, in millimetres when `inMM`, else in inches.
double GetDefaultTolerance(bool inMM, int kind);
// The finest tolerance any default may take (0.00004 in), in millimetres when
// `inMM`, else in inches.
double GetMinTolerance(bool inMM);
// Stores the value (millimetres when `inMM`) clamped to the limits, for kinds 0
// to 2, and with `save` writes it to the profile. Answers whether the value was
// already within the limits; any other kind stores nothing and answers false.
bool SetDefaultTolerance(double value, bool inMM, bool save, int kind);
// All three back to the general default, written to the profile.
void ResetDefaultTolerances();
// The value differs from the general default by more than 1 % of it.
bool DiffersFromDefaultTolerance(double value, bool inMM);

// Forgets the values and the loaded flag, as at start-up (tests).
void ForgetDefaultTolerances();
