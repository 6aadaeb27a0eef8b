#pragma once
// What the shell needs of the toolpath model: the application's material block
// (its size, for the calculator's W, H and T) and the three default toolpath
// tolerances (the options dialog edits them).
//
// The toolpath model lives above this library's current dependencies, so the
// application fills this seam at start-up with calls into it:
//
//     apToolpathServices s;  s.getMaterialSize = &MyMaterialSize;  ...
//     apSetToolpathServices(&s);     // not owned; nullptr restores the built-ins
//
// A null entry uses the built-in answer: no material block (all sizes 0), and
// tolerances kept in the profile section "Toolpaths" in inches
// ("DefaultInchTolerance3d", "DefaultInchTolerance2d", "DefaultInchToleranceTapercut"),
// each limited to kMinInchTolerance..kMaxInchTolerance, loaded on first use.
// Tests fill entries with recorders. User-interface thread only.

// The material block's extents in the block's own units; all 0 when the block's
// box is not defined.
struct apMaterialSize {
    double width = 0;      // X extent
    double height = 0;     // Y extent
    double thickness = 0;  // maximum Z minus minimum Z
};

// Tolerance kinds, as the toolpath model numbers them.
enum apToleranceKind : int { apTolerance3d = 0, apTolerance2d = 1, apToleranceTapercut = 2 };

struct apToolpathServices {
    apMaterialSize (*getMaterialSize)() = nullptr;
    double (*getDefaultTolerance)(bool inMM, int kind) = nullptr;
    void (*setDefaultTolerance)(double value, bool inMM, bool save, int kind) = nullptr;
    void (*resetDefaultTolerances)() = nullptr;
    // The global rotary display state: the wrap mode (0 flat) and the wrap
    // circumference. None: flat.
    int (*getRotaryWrapMode)() = nullptr;
    float (*getWrapCircumference)() = nullptr;
};

void apSetToolpathServices(const apToolpathServices* services);

apMaterialSize GetAppMaterialSize();
int GetRotaryWrapMode();
float GetWrapCircumference();

inline constexpr double kMinInchTolerance = 0.00004;
inline constexpr double kMaxInchTolerance = 0.02;
inline constexpr double kGeneralInchTolerance = 0.0003937007874;  // 0.01 mm

// In millimetres when `inMM`, else inches; any other kind answers the general
// default.
double GetDefaultTolerance(bool inMM, int kind);
// `value` in millimetres when `inMM`; converted to inches, limited, and written to
// the profile when `save`.
void SetDefaultTolerance(double value, bool inMM, bool save, int kind);
// All three to the general default, written to the profile.
void ResetDefaultTolerances();
// Forgets the built-in tolerances' loaded values (tests).
void apResetBuiltinTolerancesForTests();
