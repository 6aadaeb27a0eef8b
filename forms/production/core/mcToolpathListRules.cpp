/*
 * Turns clicks, keys and menu commands on toolpath rows into calls on the toolpath manager, and
 * derives from the manager and the preview layer what the panel's controls should show. Nothing is
 * cached here: visibility and the current index are read on each call, and the cutter-width flag
 * is held by vcCadToolpathPreview. The row handlers confirm that a toolpath is there before
 * changing anything.
 */
#include "mcToolpathListRules.h"

#include "mcTool.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "vcCadLayer.h"
#include "vcCadToolpathPreview.h"

namespace {

// Indexed by command minus 33379, so the order must follow the command ids and the cases of
// RunToolpathListMenuCommand: 33383 gives index 4, Show Only This Toolpath.
constexpr const char* kMenuTexts[] = {"Show All Toolpaths",      "Show This Toolpath",
                                      "Hide This Toolpath",      "Hide All Toolpaths",
                                      "Show Only This Toolpath", "Show All But This Toolpath"};

mcCheckState Check(bool on) { return on ? mcCheckState::Checked : mcCheckState::Unchecked; }

bool HasRow(const mcToolpathManager* manager, int row) { return manager && manager->GetToolpath(row); }

}  // namespace

const char* ToolpathListMenuText(int command) {
    if (command < kToolpathListFirstMenuCommand || command > kToolpathListLastMenuCommand) return "";
    return kMenuTexts[command - kToolpathListFirstMenuCommand];
}

mcPreviewBoxes ToolpathPreviewBoxes(bool hasDocument, const vcCadLayer* previewLayer, bool widthsShown) {
    mcPreviewBoxes boxes;
    boxes.known = hasDocument;
    if (!hasDocument || !previewLayer) return boxes;
    boxes.layer = Check(previewLayer->IsVisible());
    boxes.widths = Check(widthsShown);
    boxes.widthsEnabled = previewLayer->IsVisible();
    return boxes;
}

bool ToggleToolpathPreviewLayer(vcCadLayer* previewLayer) {
    if (!previewLayer) return false;
    previewLayer->SetVisible(!previewLayer->IsVisible());
    previewLayer->NotifyChanged();
    return true;
}

bool ToggleToolpathCutterWidths(const vcCadLayer* previewLayer) {
    vcCadToolpathPreview::SetToolWidthsShown(!vcCadToolpathPreview::AreToolWidthsShown());
    // The flag has flipped even when this answers false; a hidden or missing layer only means no
    // redraw is needed.
    return previewLayer && previewLayer->IsVisible();
}

bool RunToolpathListMenuCommand(mcToolpathManager& manager, int command, int row) {
    if (!manager.GetToolpath(row)) return false;
    switch (command) {
        case 33379: manager.SetToolpathsVisible(true, true, -1); return true;
        case 33380: manager.SetToolpathVisible(row, true, true); return true;
        case 33381: manager.SetToolpathVisible(row, false, true); return true;
        case 33382: manager.SetToolpathsVisible(false, true, -1); return true;
        // The last argument is the row the menu text excepts, -1 for none: for row 2, Show Only
        // This passes false with 2, and Show All But This passes true with 2.
        case 33383: manager.SetToolpathsVisible(false, true, row); return true;
        case 33384: manager.SetToolpathsVisible(true, true, row); return true;
        default: return false;
    }
}

mcMoveButtons ToolpathMoveButtons(const mcToolpathManager* manager) {
    const int count = manager ? manager->GetCount() : 0;
    const int current = manager ? manager->GetCurrentIndex() : -1;
    // With 3 toolpaths and current index 2, up is on and down is off (2 < 2 fails). The count test
    // also keeps down off for a single toolpath with index -1, where -1 < 0 would hold.
    return {count >= 2 && current > 0, count >= 2 && current < count - 1};
}

bool SelectToolpathRow(mcToolpathManager* manager, int row, bool byLeftPress) {
    if (!HasRow(manager, row)) return false;
    manager->SetCurrentToolpath(row, byLeftPress);
    return true;
}

bool CheckToolpathRow(mcToolpathManager* manager, int row, bool checked) {
    // HasRow must come first, because the toolpath is dereferenced to compare its visibility.
    if (!HasRow(manager, row) || checked == manager->GetToolpath(row)->IsVisible()) return false;
    manager->SetToolpathVisible(row, checked, true);
    return true;
}

int ToolpathRowDoubleClicked(mcToolpathManager* manager, int row) {
    if (!HasRow(manager, row)) return 0;
    manager->SetCurrentToolpath(row, false);
    return kEditToolpathCommand;
}

std::string ToolpathRowToolTip(const mcToolpathManager* manager, int row, bool overIcon) {
    const mcToolpath* t = overIcon && manager ? manager->GetToolpath(row) : nullptr;
    const mcTool* tool = t ? t->GetTool() : nullptr;
    return tool ? tool->GetName() : std::string();
}
