#pragma once
// The snap grid: regularly spaced points the cursor snaps to, shown as small
// marks in the design view.
//
// Every design document owns one vcSnapGrid and stores it, but the three values
// (visible, snapping, spacing) are shared by the whole program: every grid
// object reads and writes the same process-wide values, so opening a document
// brings its grid to every view and to the snapping dialog.
//
//     vcSnapGrid grid;                       // units default, then the profile
//     if (grid.IsSnapping() && grid.Snap(p, tol, out)) ...
//
// Spacing is in document units. Only a finite spacing above 0 is kept; any
// other value, from a file, the profile or a caller, becomes 0, which turns the
// grid off (it neither snaps nor draws): a non-finite spacing would otherwise
// turn rounding into NaN points.
//
// Profile section "vcSnapGrid": "vcSnapGridVersion" (written 1, read and
// ignored), "vcSnapGridVisible", "vcSnapGridDoSnap", and "vcSnapGridSpacingMM"
// or "vcSnapGridSpacingInches" after the job's current units.
//
// Stored form, after the class tag (schema 1): i32 version 1, u8 visible, u8
// snap, f64 spacing. Reading another version throws
// "vcSnapGrid::Serialize - wrong version"; reading sets the shared values.
//
// User-interface thread only; the shared values are not locked.
#include <cstdint>

#include "arObject.h"
#include "gePoint.h"

class vcSnapGrid : public arObject {
    AR_DECLARE_SERIAL(vcSnapGrid)
public:
    static constexpr std::int32_t kVersion = 1;

    // Sets the shared spacing to 5 (millimetres) or 0.25 (inches) when it is 0,
    // then reads the profile (LoadSettings).
    vcSnapGrid();

    void Serialize(arArchive& ar) override;

    // ---- the shared values -----------------------------------------------------
    bool IsVisible() const;
    void SetVisible(bool visible);
    bool IsSnapOn() const;
    void SetSnapOn(bool snap);
    double GetSpacing() const;
    // A spacing that is not finite or not above 0 is stored as 0.
    void SetSpacing(double spacing);

    // True when snapping is on and the spacing is above 0.
    bool IsSnapping() const;
    // value rounded half away from zero to a multiple of spacing × max(factor, 1);
    // unchanged when that is 0.
    double RoundToGrid(double value, double factor) const;
    // The nearest grid point q: true with out = q when snapping is on and q lies
    // strictly within tol of p.
    bool Snap(const gePoint2& p, double tol, gePoint2& out) const;

    // The units default and the profile, into the shared values (the constructor
    // calls it; so does start-up).
    static void LoadSettings();
    static void SaveSettings();
    // Visible off, snap off, spacing 0 (tests).
    static void ResetSharedValues();
};
