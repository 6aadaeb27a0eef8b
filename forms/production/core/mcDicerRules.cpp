/*
 * Turns the panel size, tile mode and overlap a user enters into a diced panel layout, and paints
 * that layout over the design. Settings come from the profile on construction; Apply passes them
 * through DicerLayoutFor, stores them and hands the result to the panel manager held by the
 * toolpath manager. That panel manager is the shared state: the click handlers change it, Reload
 * copies its values back into the settings and check flags, and Redraw refreshes the views. The
 * overlay is drawn in two calls, first beneath the design and then above it.
 */
#include "mcDicerRules.h"

#include <algorithm>
#include <cmath>

#include "mcMaterialBlock.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "utFormat.h"
#include "utProfile.h"
#include "vcCadView.h"

namespace {

constexpr unsigned kPanelNameText = 801;
constexpr unsigned kOriginNotLowerLeftText = 839;

bool Usable(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

// The present members are the fallbacks, so a key missing from the profile leaves its value as it
// was. With the zero defaults of a fresh object, DicerLayoutFor refuses until a size is entered.
void mcDicerSettings::Load() {
    width = ProfileGetDouble(kDicerSection, "PanelWidth", width);
    height = ProfileGetDouble(kDicerSection, "PanelHeight", height);
    overlap = ProfileGetDouble(kDicerSection, "PanelOverlap", overlap);
    mode = ProfileGetInt(kDicerSection, "DoPanelTileMode", mode);
}

void mcDicerSettings::Save() const {
    ProfileWriteDouble(kDicerSection, "PanelWidth", width);
    ProfileWriteDouble(kDicerSection, "PanelHeight", height);
    ProfileWriteDouble(kDicerSection, "PanelOverlap", overlap);
    ProfileWriteInt(kDicerSection, "DoPanelTileMode", mode);
}

// Mode 1 takes the height from the block and mode 2 the width. Settings of 600 by 400 over a 1200
// by 800 block give 600 by 400 in mode 0, 600 by 800 in mode 1 and 1200 by 400 in mode 2. On
// failure the borders in out are the defaults.
bool DicerLayoutFor(const mcDicerSettings& settings, double blockWidth, double blockHeight, mcDicerLayout& out) {
    out = mcDicerLayout{};
    out.width = settings.mode == 2 ? blockWidth : settings.width;
    out.height = settings.mode == 1 ? blockHeight : settings.height;
    if (!Usable(out.width) || !Usable(out.height)) return false;
    // The overlap's sign means nothing to the user: -10 overlaps by 10.
    const double o = std::fabs(settings.overlap);
    if (settings.overlap != 0 && std::isfinite(o)) {
        out.borders.OverlapX = out.borders.OverlapY = o;
        out.borders.OverlapXOn = out.borders.OverlapYOn = true;
        if (settings.mode == 0) out.borders.Left = out.borders.Bottom = o;   // flags stay clear
    }
    return true;
}

mcDicerControls DicerControls(const mcDicedPanelManager* layout, int mode) {
    mcDicerControls c;
    c.image = mode == 1 ? 666 : mode == 2 ? 667 : 665;
    c.tiling = layout && layout->IsEnabled();
    c.allPanels = !layout || layout->GetShowInPlace();
    const bool on = c.tiling;
    for (int id : {1004, 1003, 2007, 2010, 1936, 1071, 1940, 1930, 1931, 1932, 1941, 1934}) c.enabled[id] = on;
    // The two sets follow what DicerLayoutFor reads: this one is live where settings.width counts,
    // the next where settings.height does. Without a layout both are off and id 1000 stays usable,
    // as that box makes the first layout.
    for (int id : {1926, 1928, 1069}) c.enabled[id] = on && (mode == 0 || mode == 1);
    for (int id : {1927, 1929, 1070}) c.enabled[id] = on && (mode == 0 || mode == 2);
    c.enabled[1000] = true;
    return c;
}

unsigned DicerCommandRefusal(int xyOriginKind) { return xyOriginKind != 0 ? kOriginNotLowerLeftText : 0; }

// ---- the model ------------------------------------------------------------------------------

mcDicedPanelManager* mcDicerModel::Layout(bool create) { return GetToolpathManager().GetDicedPanelManager(create); }

void mcDicerModel::Reload() {
    const mcDicedPanelManager* layout = Layout();
    if (layout) {
        layout->GetTileSettings(settings.width, settings.height, settings.mode);
        // Apply gives both directions the same overlap, so the mean of 10 and 10 is 10 again,
        // without the sign a user may have typed.
        settings.overlap = (layout->GetBorders().OverlapX + layout->GetBorders().OverlapY) / 2.0;
    }
    tilingChecked = layout && layout->IsEnabled();
    allPanelsChecked = !layout || layout->GetShowInPlace();
}

bool mcDicerModel::Apply() {
    fault_.clear();
    const mcMaterialBlock& block = GetAppMaterialBlock();
    mcDicerLayout layout;
    if (!DicerLayoutFor(settings, block.GetWidth(), block.GetHeight(), layout)) {
        fault_ = "The panel width and height must be numbers above 0.";
        return false;
    }
    // An overlap as large as a panel would put the whole job in every panel.
    const double across = std::min(layout.width, layout.height);
    // The limit is the shorter side, so a 600 by 400 panel refuses an overlap of 400 and accepts
    // 399.
    if (layout.borders.OverlapX >= across) {
        fault_ = utFormatC("The overlap (%g) must be less than the panel's width and height (%g).",
                           layout.borders.OverlapX, across);
        return false;
    }
    // Both size checks come before this, so a refused size reaches neither the profile nor a new
    // layout.
    settings.Save();
    mcDicedPanelManager* m = Layout(true);
    const bool ok = m && m->CalculatePanels(layout.width, layout.height, settings.mode, layout.borders);
    if (!ok && m) fault_ = m->GetSetupFault();
    Redraw();
    return ok;
}

void mcDicerModel::OnTileClicked() {
    if (mcDicedPanelManager* m = Layout()) {
        m->SetEnabled(!m->IsEnabled());
        Reload();
        Redraw();
        return;
    }
    mcDicedPanelManager* m = Layout(true);
    if (m) m->SetEnabled(true);
    Apply();
    // Read back from the manager because Apply can fail after tiling was switched on.
    tilingChecked = m && m->IsEnabled();
}

void mcDicerModel::OnAllPanelsClicked() {
    if (mcDicedPanelManager* m = Layout(true)) m->SetPreviewAllPanels(!m->GetShowInPlace());
    Reload();
    Redraw();
}

void mcDicerModel::OnResetClicked() {
    GetToolpathManager().DiscardTilingManager();
    Reload();
    Redraw();
}

void mcDicerModel::OnPanelSelected(int index) {
    if (mcDicedPanelManager* m = Layout()) m->SelectPanel(index);
    Redraw();
}

bool mcDicerModel::SelectPanelAt(const gePoint2& point, bool windowVisible) {
    mcDicedPanelManager* m = Layout();
    if (!m || !windowVisible) return false;
    const int index = m->FindPanelAt(point);
    if (index < 0) return false;
    OnPanelSelected(index);
    return true;
}

void mcDicerModel::OnClose(bool ctrlHeld) {
    if (ctrlHeld) return;
    // Tiling is switched off but the layout is not discarded, so OnTileClicked can switch the same
    // layout on again.
    if (mcDicedPanelManager* m = Layout()) m->SetEnabled(false);
    tilingChecked = false;
    Redraw();
}

std::vector<std::string> mcDicerModel::PanelNames() const {
    std::vector<std::string> names;
    if (const mcDicedPanelManager* m = Layout())
        for (int i = 0; i < m->GetPanelCount(); ++i) names.push_back(rsFormatString(kPanelNameText, i + 1));
    return names;
}

// ---- the overlay -----------------------------------------------------------------------------

namespace {

void FillBox(vcCadView& view, const geBox2& box, std::uint32_t colour) {
    const gePoint2 corners[4] = {box.BLC(), box.BRC(), box.TRC(), box.TLC()};
    vcPixel pixels[4];
    for (int i = 0; i < 4; ++i) pixels[i] = view.WorldToScreen(corners[i]);
    view.FillPolygon(pixels, 4, colour);
}

void DrawPanelBackground(const mcDicedPanelManager& layout, vcCadView& view) {
    const mcDicedPanel* p = layout.GetPanel(layout.GetCurrentPanel());
    if (!p) return;
    // Exact: the clip box is the panel's own unless a border widened it.
    const bool widened = p->ClipRect.MaxX - p->ClipRect.MinX != p->Rect.MaxX - p->Rect.MinX ||
                         p->ClipRect.MaxY - p->ClipRect.MinY != p->Rect.MaxY - p->Rect.MinY;
    // The wider box goes first; the panel painted over it leaves the overlap visible as a rim.
    if (widened) FillBox(view, p->ClipRect, mcDicerColour::Overlap);
    FillBox(view, p->Rect, mcDicerColour::Panel);
}

void DrawPanelNames(const mcDicedPanelManager& layout, vcCadView& view, const mcDicerTextMeasure& measure) {
    for (int i = 0; i < layout.GetPanelCount(); ++i) {
        const mcDicedPanel& p = *layout.GetPanel(i);
        const vcPixel a = view.WorldToScreen(p.Rect.BLC()), b = view.WorldToScreen(p.Rect.TRC());
        const int panelWidth = std::abs(b.x - a.x), panelHeight = std::abs(b.y - a.y);
        const auto [w, h] = measure ? measure(p.Name) : std::pair<int, int>{0, 0};
        // A name as wide or as tall as its panel is left out. Without a measure the size counts as
        // 0 by 0, so the label starts at the centre.
        if (w >= panelWidth || h >= panelHeight) continue;
        const vcPixel centre = view.WorldToScreen(
            gePoint2((p.Rect.MinX + p.Rect.MaxX) / 2.0, (p.Rect.MinY + p.Rect.MaxY) / 2.0));
        view.DrawLabel(p.Name, centre.x - w / 2, centre.y - h / 2,
                       i == layout.GetCurrentPanel() ? mcDicerColour::SelectedName : mcDicerColour::Name);
    }
}

void DrawPanelBorders(const mcDicedPanelManager& layout, vcCadView& view) {
    // Kept and put back at the end, so later drawing does not inherit the split colour.
    const std::uint32_t previous = view.GetDrawColour();
    view.SetDrawColour(mcDicerColour::Split, false, false);
    geBox2 all;
    // Panel boxes without their overlap set the extent, so split lines end at the outer panel
    // edges.
    for (int i = 0; i < layout.GetPanelCount(); ++i) all.Merge(layout.GetPanel(i)->Rect);
    for (int i = 0; i < layout.GetSplitXCount(); ++i) {
        const gePoint2 line[2] = {{layout.GetPanelBoundaryX(i), all.MinY}, {layout.GetPanelBoundaryX(i), all.MaxY}};
        view.DrawPolyline(line, 2, false);
    }
    for (int i = 0; i < layout.GetSplitYCount(); ++i) {
        const gePoint2 line[2] = {{all.MinX, layout.GetPanelBoundaryY(i)}, {all.MaxX, layout.GetPanelBoundaryY(i)}};
        view.DrawPolyline(line, 2, false);
    }
    view.SetDrawColour(previous, false, false);
}

}  // namespace

void DrawDicerOverlay(const mcDicedPanelManager& layout, vcCadView& view, bool before,
                      const mcDicerTextMeasure& measure) {
    if (!layout.IsEnabled() || layout.GetPanelCount() == 0) return;
    if (before) {
        DrawPanelBackground(layout, view);
        return;
    }
    DrawPanelNames(layout, view, measure);
    DrawPanelBorders(layout, view);
}
