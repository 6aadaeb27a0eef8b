#pragma once
// The geometry selector without its window: the rules of the dialog that edits a
// form's vcGeometryFilter in place and re-selects, live, what passes it; the
// select-vectors button of the toolpath forms around it; and the document's
// select-by-filter command.
//
//     uiGeometrySelectorModel m(filter, true);   // the form's filter, not owned
//     m.SetLayerChecked(2, true);                // false: a hidden layer's box stays
//     uiSelectorResult r = m.Update();           // selects, says what to show
//
// The Qt dialog (forms/toolpath/uiGeometrySelectorDialog) binds its controls to
// the filter's fields, forwards clicks, list checks and the edit timer here, and
// shows the enabled states and texts that Update answers. Every change edits the
// filter at once: Cancel keeps them.
//
// Lengths in the job's units. User-interface thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CorvaneCadDoc;
class mcTool;
class vcCadLayer;
class vcGeometryFilter;
class veEntityGroup;

// One row of the layer list: its icon (1 visible, 2 hidden, plus 2 when locked:
// icons 414, 415, 418, 419 of the image list 414, 414, 415, 418, 419).
struct uiSelectorLayerRow {
    std::string name;
    vcCadLayer* layer = nullptr;
    int image = 1;
    bool checked = false;
};

// What the dialog shows after an update; control ids as the dialog's.
struct uiSelectorResult {
    bool active = false;           // the filter can pick something
    std::string text;              // 1958: string 806, or 807 with selected, closed, open
    int selected = 0, closed = 0, open = 0;
    bool selectOpenEnabled = false;    // 1945
    bool shapeEnabled = false;         // 1963, 1964
    bool circleOptionsEnabled = false; // 1947, 1949
    bool toolDiameterEnabled = false;  // 1948
    bool diameterEnabled = false;      // 1950-1955
    bool layersEnabled = false;        // 1943, 1961, 1962
    bool layerListEnabled = false;     // 1190
    bool useFilterEnabled = false;     // 1000
};

class uiGeometrySelectorModel {
public:
    // The edit timer's interval: re-selecting waits until typing pauses this long.
    static constexpr int kEditTimerMs = 750;

    uiGeometrySelectorModel(vcGeometryFilter& filter, bool showUseFilterOption);

    vcGeometryFilter& Filter() { return filter_; }
    bool ShowsUseFilterOption() const { return showUseFilterOption_; }
    bool useFilter = false;  // 1000: the form sets it before and reads it after

    // The document's layers but the system ones, in order (none without a document).
    void FillLayers();
    const std::vector<uiSelectorLayerRow>& Layers() const { return layers_; }
    // A check of row `row`; false, nothing changed, for a hidden layer or a bad
    // row. Checking adds the name once, clearing removes it.
    bool SetLayerChecked(int row, bool checked);
    // Values typed into the diameter or tolerance edit, taken as absolute values;
    // a value that is not a usable length is refused (false).
    bool SetCircleDiameter(double value);
    bool SetCircleTolerance(double value);

    // Re-selects what passes the filter (clears the selection when it is not
    // active), redraws and answers what the dialog shows.
    uiSelectorResult Update();

private:
    vcGeometryFilter& filter_;
    bool showUseFilterOption_;
    std::vector<uiSelectorLayerRow> layers_;
};

// The remembered screen rectangle of the dialog (process-wide, not stored);
// empty at start. Tests reset it.
struct uiSelectorRect {
    int x = 0, y = 0, width = 0, height = 0;
};
uiSelectorRect& GeometrySelectorRect();

// Runs the selector modally on the filter: true for OK. The Qt library fills it;
// headless (null) the selector answers Cancel without showing anything.
using uiSelectorRunner = std::function<bool(uiGeometrySelectorModel& model)>;
void SetGeometrySelectorRunner(uiSelectorRunner runner);
bool RunGeometrySelector(uiGeometrySelectorModel& model);

// The tool diameter the filter matches circles against: twice the tool's radius
// at the cut depth, twice the full radius when the profile does not reach that
// high; 0 without a tool.
double SelectorToolDiameter(const mcTool* tool, double cutDepth);

// The select-vectors button of a toolpath form: sets the filter's tool diameter
// (open vectors allowed), runs the selector unless Ctrl is held (FormIsSelecting
// raised meanwhile), then selects what passes: with something, FilterUsed becomes
// the selector's use-filter option (kept when Ctrl skipped it); with nothing,
// FilterUsed is cleared. Answers the status text id, 809 with FilterUsed, else
// 808; 0 (nothing done) without a document.
unsigned SelectVectorsWithFilter(vcGeometryFilter& filter, const mcTool* tool, double cutDepth, bool ctrlHeld);

// The selection watch of a form: ignored while FormIsSelecting; otherwise a hand
// change clears FilterUsed. The status text id to show then (808), or 0 when
// nothing changes.
unsigned FormSelectionChanged(vcGeometryFilter& filter);

// 808 or 809 by FilterUsed.
unsigned SelectionStatusTextId(const vcGeometryFilter& filter);

// Select by filter (command 33362, apSetGeometrySelectorHook): the selector on a
// fresh filter without the use-filter option; on OK, the group of what passes
// (the command adds it to the selection); null on Cancel.
std::unique_ptr<veEntityGroup> RunSelectByFilter(CorvaneCadDoc& doc);
