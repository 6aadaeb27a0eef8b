/*
 * Carries the snapping dialog's values between its controls and the live objects that hold them.
 * Load copies the snap manager, the grid and the guides into a plain struct, and Read writes such
 * a struct back at once. Enabled works from the live settings, so it reflects a click only after
 * Read has run. Read also decides whether the view needs a redraw, and SaveSettings is a separate
 * last step that stores whatever is live by then.
 */
#include "uiSnappingDialogModel.h"

#include <cmath>
#include <utility>

#include "utEditField.h"
#include "vcGuideLine.h"
#include "vcSnapGrid.h"
#include "vcSnapManager.h"

namespace {
uiTriState Tri(bool on) { return on ? uiTriState::Checked : uiTriState::Unchecked; }
// An indeterminate box leaves its setting alone.
void Take(uiTriState state, bool& setting) {
    if (state != uiTriState::Indeterminate) setting = state == uiTriState::Checked;
}
}  // namespace

// The model keeps a reference and two bare pointers and deletes none of them, so what they point
// to must outlive it.
uiSnappingDialogModel::uiSnappingDialogModel(vcSnapManager& snap, vcSnapGrid* grid, vcGuideLineManager* guides,
                                             bool metric, std::function<void()> redraw)
    : snap_(snap), grid_(grid), guides_(guides), metric_(metric), redraw_(std::move(redraw)) {}

std::string uiSnappingDialogModel::FormatNumber(double value) const { return FormatEditDouble(value, metric_, -1); }

uiSnapControls uiSnappingDialogModel::Load() const {
    const vcSnapSettings& s = snap_.Settings();
    const vcGeomSnap& g = snap_.GeomSnap();
    uiSnapControls c;
    c.cursorText = s.dispCursorText;
    c.guidesVisible = guides_ && guides_->IsVisible();
    c.snapGeometry = s.snapGeometry;
    c.objCentres = Tri(g.snapObjCentres);
    c.ends = Tri(g.snapEnds);
    c.midPoints = Tri(g.snapMidPoints);
    c.arcCentres = Tri(g.snapArcCentres);
    if (grid_) {
        c.grid = Tri(grid_->IsVisible());
        c.spacing = FormatNumber(grid_->GetSpacing());
    }
    c.snapConstraints = s.snapConstraints;
    c.vertHoriz = s.snapVertHoriz;
    c.angular = s.snapAngular;
    c.angle = FormatNumber(s.constraintAngle);
    c.lengths = s.snapLengths;
    return c;
}

void uiSnappingDialogModel::Read(uiSnapControls& c) {
    vcSnapSettings& s = snap_.Settings();
    vcGeomSnap& g = snap_.GeomSnap();
    s.dispCursorText = c.cursorText;
    s.snapGeometry = c.snapGeometry;
    Take(c.objCentres, g.snapObjCentres);
    Take(c.ends, g.snapEnds);
    Take(c.midPoints, g.snapMidPoints);
    Take(c.arcCentres, g.snapArcCentres);
    s.snapConstraints = c.snapConstraints;
    s.snapVertHoriz = c.vertHoriz;
    s.snapAngular = c.angular;
    s.snapLengths = c.lengths;

    bool changed = false;
    if (guides_ && guides_->IsVisible() != c.guidesVisible) {
        guides_->SetVisible(c.guidesVisible);
        changed = true;
    }
    if (grid_ && c.grid != uiTriState::Indeterminate) {
        const bool on = c.grid == uiTriState::Checked;
        const double before = grid_->GetSpacing();
        // Compared before the setters run, since afterwards both flags would match the box. One
        // box drives both, so a visible grid with snapping off counts as changed even if the box
        // was not touched.
        if (grid_->IsVisible() != on || grid_->IsSnapOn() != on) changed = true;
        grid_->SetVisible(on);
        grid_->SetSnapOn(on);
        grid_->SetSpacing(std::fabs(ParseEditDouble(c.spacing)));
        const double step = metric_ ? kRedrawSpacingMM : kRedrawSpacingInches;
        // The new spacing is stored either way; in metric, 10 to 10.01 skips the redraw and 10 to
        // 10.05 asks for one.
        if (std::fabs(grid_->GetSpacing() - before) > step) changed = true;
    }
    const double angle = ParseEditDouble(c.angle);
    // A NaN fails both comparisons, so it is refused just as 120 is: the setting stays and the
    // text is rewritten from it.
    if (angle >= 0.0 && angle <= kMaxAngle)
        s.constraintAngle = angle;
    else
        c.angle = FormatNumber(s.constraintAngle);
    if (changed && redraw_) redraw_();
}

uiSnapEnabled uiSnappingDialogModel::Enabled() const {
    const vcSnapSettings& s = snap_.Settings();
    uiSnapEnabled e;
    e.points = s.snapGeometry;
    e.spacing = grid_ && (grid_->IsVisible() || (grid_->IsSnapOn() && grid_->GetSpacing() > 0.0));
    e.constraintKinds = s.snapConstraints;
    e.angle = s.snapConstraints && s.snapAngular;
    return e;
}

void uiSnappingDialogModel::SaveSettings() const {
    snap_.GeomSnap().SaveSettings();
    // A static call: the pointer is tested only to know that a grid exists.
    if (grid_) vcSnapGrid::SaveSettings();
    if (guides_) guides_->SaveSettings();
    snap_.SaveSettings();
}
