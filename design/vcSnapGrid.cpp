/*
 * Keeps one process-wide set of grid values behind every vcSnapGrid object. Construction fills it
 * from a units default and then the profile, and reading an archive later replaces it for all
 * grids. Snapping rounds each coordinate separately and accepts the result only near the original
 * point.
 */
#include "vcSnapGrid.h"

#include <algorithm>
#include <cmath>

#include "arArchive.h"
#include "utAppShell.h"
#include "utProfile.h"
#include "vcSnapManager.h"

AR_IMPLEMENT_SERIAL(vcSnapGrid, arObject, 1)

namespace {

constexpr const char* kSection = "vcSnapGrid";
// Spacing of a fresh grid, per unit of the job.
constexpr double kDefaultSpacingMM = 5.0;
constexpr double kDefaultSpacingInches = 0.25;

struct SharedGrid {
    bool visible = false;
    bool snap = false;
    double spacing = 0.0;
};
SharedGrid g_grid;

// Infinity would pass the comparison alone, hence the separate finite test.
double KeptSpacing(double spacing) { return std::isfinite(spacing) && spacing > 0.0 ? spacing : 0.0; }

const char* SpacingEntry() { return IsAppInMM() ? "vcSnapGridSpacingMM" : "vcSnapGridSpacingInches"; }

}  // namespace

vcSnapGrid::vcSnapGrid() { LoadSettings(); }

void vcSnapGrid::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << g_grid.visible << g_grid.snap << g_grid.spacing;
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version != kVersion) throw arException("vcSnapGrid::Serialize - wrong version");
    // Read into locals first, so an exception partway leaves the shared values as they were.
    bool visible = false, snap = false;
    double spacing = 0.0;
    ar >> visible >> snap >> spacing;
    g_grid.visible = visible;
    g_grid.snap = snap;
    g_grid.spacing = KeptSpacing(spacing);
}

bool vcSnapGrid::IsVisible() const { return g_grid.visible; }
void vcSnapGrid::SetVisible(bool visible) { g_grid.visible = visible; }
bool vcSnapGrid::IsSnapOn() const { return g_grid.snap; }
void vcSnapGrid::SetSnapOn(bool snap) { g_grid.snap = snap; }
double vcSnapGrid::GetSpacing() const { return g_grid.spacing; }
void vcSnapGrid::SetSpacing(double spacing) { g_grid.spacing = KeptSpacing(spacing); }

bool vcSnapGrid::IsSnapping() const { return g_grid.snap && g_grid.spacing > 0.0; }

double vcSnapGrid::RoundToGrid(double value, double factor) const {
    // A factor can only coarsen the grid: with spacing 5, factor 2 steps by 10 and factor 0.5
    // still by 5.
    const double g = g_grid.spacing * std::max(factor, 1.0);
    if (g == 0.0) return value;  // exact: a switched-off grid
    return vcRoundToStep(value, g);
}

bool vcSnapGrid::Snap(const gePoint2& p, double tol, gePoint2& out) const {
    if (!IsSnapping()) return false;
    // With spacing 5, (12.4, 7.6) rounds to (10, 10), about 3.4 away: a tolerance of 4 snaps,
    // while 2 fails and leaves out untouched.
    const gePoint2 q{RoundToGrid(p.x, 1.0), RoundToGrid(p.y, 1.0)};
    if (!q.IsCoincident(p, tol)) return false;
    out = q;
    return true;
}

void vcSnapGrid::LoadSettings() {
    // Must come before the reads below, which pass the current values as fallbacks: a millimetre
    // job with spacing 0 and no stored entry ends up with 5.
    if (g_grid.spacing == 0.0) g_grid.spacing = IsAppInMM() ? kDefaultSpacingMM : kDefaultSpacingInches;
    ProfileGetInt(kSection, "vcSnapGridVersion", 1);
    g_grid.visible = ProfileGetBool(kSection, "vcSnapGridVisible", g_grid.visible);
    g_grid.snap = ProfileGetBool(kSection, "vcSnapGridDoSnap", g_grid.snap);
    g_grid.spacing = KeptSpacing(ProfileGetDouble(kSection, SpacingEntry(), g_grid.spacing));
}

void vcSnapGrid::SaveSettings() {
    ProfileWriteInt(kSection, "vcSnapGridVersion", 1);
    ProfileWriteBool(kSection, "vcSnapGridVisible", g_grid.visible);
    ProfileWriteBool(kSection, "vcSnapGridDoSnap", g_grid.snap);
    ProfileWriteDouble(kSection, SpacingEntry(), g_grid.spacing);
}

void vcSnapGrid::ResetSharedValues() { g_grid = SharedGrid{}; }
