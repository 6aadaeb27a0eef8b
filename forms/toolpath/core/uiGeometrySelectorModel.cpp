// The geometry selector's rules, the forms' select-vectors button and the
// select-by-filter command.
#include "uiGeometrySelectorModel.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "CorvaneCadDoc.h"
#include "mcRecordLimits.h"
#include "mcTool.h"
#include "rsStringTable.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"
#include "vcCadLayer.h"
#include "vcGeometryFilter.h"
#include "veEntityGroup.h"

namespace {

// The profile lookups answer this for a height above the cutter's profile.
constexpr float kNoProfile = 9999999.0f;

// The function-local static is built on first use, so the runner can be set from another file's
// start-up code whatever the initialisation order. It is empty until then.
uiSelectorRunner& Runner() {
    static uiSelectorRunner runner;
    return runner;
}

// Whether anything can be picked at all: closed vectors, open ones where they
// are allowed, or circles.
bool CanSelectAnything(const vcGeometryFilter& f) {
    return f.selectClosed || (f.selectOpen && f.allowOpen) || f.selectCircles;
}

// Reads nothing but the filter. The states build on one another: the tool diameter needs the
// circle options, which need both closed vectors and circles, while the typed diameter needs only
// circles that are not all matched.
uiSelectorResult EnabledStates(const vcGeometryFilter& f) {
    uiSelectorResult r;
    r.selectOpenEnabled = f.allowOpen;
    r.shapeEnabled = f.selectClosed;
    r.circleOptionsEnabled = f.selectClosed && f.selectCircles;
    r.toolDiameterEnabled = r.circleOptionsEnabled && f.allowToolDiameter;
    r.diameterEnabled = f.selectCircles && !f.matchAllCircles;
    r.layersEnabled = CanSelectAnything(f);
    r.layerListEnabled = r.layersEnabled && f.onlyOnLayers;
    return r;
}

bool SetAbsoluteLength(double& field, double value) {
    // The check comes before the assignment, so a refused value leaves the field as it was.
    if (!IsRecordLength(value, IsAppInMM())) return false;
    field = std::fabs(value);
    return true;
}

}  // namespace

uiGeometrySelectorModel::uiGeometrySelectorModel(vcGeometryFilter& filter, bool showUseFilterOption)
    : filter_(filter), showUseFilterOption_(showUseFilterOption) {}

void uiGeometrySelectorModel::FillLayers() {
    layers_.clear();
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    vcCadLayerManager& manager = doc->GetCadLayerManager();
    for (int i = 0; i < manager.GetCount(); ++i) {
        vcCadLayer* layer = manager.GetLayerAt(i);
        // Skipped layers get no row, so a row number is not the layer's index in the manager.
        if (!layer || layer->IsSystemLayer()) continue;
        uiSelectorLayerRow row;
        row.name = layer->GetName();
        row.layer = layer;
        // Visible gives 1, hidden 2, visible and locked 3, hidden and locked 4.
        row.image = (layer->IsVisible() ? 1 : 2) + (layer->IsLocked() ? 2 : 0);
        row.checked = filter_.LayerPasses(layer);
        layers_.push_back(std::move(row));
    }
}

bool uiGeometrySelectorModel::SetLayerChecked(int row, bool checked) {
    if (row < 0 || static_cast<std::size_t>(row) >= layers_.size()) return false;
    uiSelectorLayerRow& r = layers_[static_cast<std::size_t>(row)];
    if (!r.layer || !r.layer->IsVisible()) return false;
    std::vector<std::string>& names = filter_.layerNames;
    // Adding and removing both compare through LayerNamesEqual, so a name the filter already holds
    // in an equal form is not added twice, and clearing takes out every equal form.
    const auto same = [&](const std::string& n) { return LayerNamesEqual(n, r.name); };
    if (checked) {
        if (std::none_of(names.begin(), names.end(), same)) names.push_back(r.name);
    } else {
        names.erase(std::remove_if(names.begin(), names.end(), same), names.end());
    }
    r.checked = checked;
    return true;
}

bool uiGeometrySelectorModel::SetCircleDiameter(double value) { return SetAbsoluteLength(filter_.circleDiameter, value); }
bool uiGeometrySelectorModel::SetCircleTolerance(double value) { return SetAbsoluteLength(filter_.circleTolerance, value); }

uiSelectorResult uiGeometrySelectorModel::Update() {
    uiSelectorResult r = EnabledStates(filter_);
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    r.active = filter_.IsActive();
    // With nothing to pick, the old selection is dropped, the counts stay 0 and the use-filter box
    // stays disabled.
    if (!r.active) {
        if (doc) {
            doc->ClearSelection();
            doc->Refresh2DView(true);
        }
        r.text = rsGetString(806);
        return r;
    }
    r.useFilterEnabled = true;
    if (doc) {
        // Cleared before the group is built, so the old selection goes even when nothing passes
        // and no group comes back.
        doc->ClearSelection();
        const std::unique_ptr<veEntityGroup> group =
            filter_.CreateEntityGroup(&doc->GetCadLayerManager(), r.open, r.closed);
        if (group) {
            doc->SelectEntityGroup(group.get());
            r.selected = group->GetCount();
        }
        doc->Refresh2DView(true);
    }
    r.text = rsFormatString(807, r.selected, r.closed, r.open);
    return r;
}

uiSelectorRect& GeometrySelectorRect() {
    static uiSelectorRect rect;
    return rect;
}

void SetGeometrySelectorRunner(uiSelectorRunner runner) { Runner() = std::move(runner); }

bool RunGeometrySelector(uiGeometrySelectorModel& model) { return Runner() ? Runner()(model) : false; }

double SelectorToolDiameter(const mcTool* tool, double cutDepth) {
    if (!tool) return 0.0;
    const bool inMM = IsAppInMM();
    const float r = tool->GetRadiusAtHeight(static_cast<float>(cutDepth), inMM);
    // A looked-up radius of 3 gives 6; the marker value gives twice the full radius instead of a
    // huge diameter.
    return 2.0 * (r == kNoProfile ? tool->GetRadius(inMM) : r);  // exact: the lookup's marker value
}

unsigned SelectVectorsWithFilter(vcGeometryFilter& filter, const mcTool* tool, double cutDepth, bool ctrlHeld) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return 0;
    // Must be set before the selector runs, because the dialog's updates already select through
    // this filter.
    filter.SetToolDiameter(SelectorToolDiameter(tool, cutDepth));
    filter.allowOpen = true;
    bool useFilter = filter.filterUsed;
    if (!ctrlHeld) {
        // Raised while the dialog re-selects, so that FormSelectionChanged ignores those changes
        // and leaves filterUsed alone.
        uiScopedFormSelecting selecting;
        uiGeometrySelectorModel model(filter, true);
        model.useFilter = filter.filterUsed;
        // The answer is not used: the filter was edited in place, so OK and Cancel both go on to
        // select with it.
        RunGeometrySelector(model);
        useFilter = model.useFilter;
    }
    int open = 0, closed = 0;
    const std::unique_ptr<veEntityGroup> group = filter.CreateEntityGroup(&doc->GetCadLayerManager(), open, closed);
    if (group) {
        // A second guard is needed here, since the first ended with its block and was never raised
        // when Ctrl skipped the dialog.
        uiScopedFormSelecting selecting;
        doc->SelectEntityGroup(group.get());
        filter.filterUsed = useFilter;
    } else {
        filter.filterUsed = false;
    }
    return SelectionStatusTextId(filter);
}

unsigned FormSelectionChanged(vcGeometryFilter& filter) {
    if (FormIsSelecting()) return 0;
    // Read before it is cleared: the first hand change after a filtered selection answers 808,
    // further ones answer 0.
    const bool wasUsed = filter.filterUsed;
    filter.filterUsed = false;
    return wasUsed ? 808 : 0;
}

unsigned SelectionStatusTextId(const vcGeometryFilter& filter) { return filter.filterUsed ? 809 : 808; }

std::unique_ptr<veEntityGroup> RunSelectByFilter(CorvaneCadDoc& doc) {
    // Declared before the model, which keeps a reference to it and edits it in place.
    vcGeometryFilter filter;
    uiGeometrySelectorModel model(filter, false);
    if (!RunGeometrySelector(model)) return nullptr;
    int open = 0, closed = 0;
    return filter.CreateEntityGroup(&doc.GetCadLayerManager(), open, closed);
}
