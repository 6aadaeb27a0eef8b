#pragma once
// How a toolpath reaches the form that made it, for editing and recalculation.
//
// A toolpath's string parameter "EditingDialog" names its form by one of the
// eleven names below. The forms live above the toolpath model, so each registers
// its entry points here when its library loads; the toolpath manager then edits or
// recalculates by name without knowing the form:
//
//     RegisterEditingDialog("uiDrillForm", {edit, load, calculate});
//     RecalculateWithEditingDialog(name, toolpath, JobToolpathPosData(), progress);
//
// An unknown or unregistered name answers false. User-interface thread only.
#include <array>
#include <functional>
#include <string_view>

class mcToolpath;
class mcToolpathPosData;
class utProgressBar;

struct mcEditingDialogEntry {
    // Opens the form to edit the toolpath; false when it could not.
    std::function<bool(mcToolpath& toolpath)> edit;
    // The form's static loader: reads the kind's records (parameter record,
    // sequencing, leads, ramps, tabs, depths, geometry filter, tools) from the
    // toolpath's parameters into the form's static state.
    std::function<bool(mcToolpath& toolpath)> load;
    // The form's static calculation with the loaded records and the position data;
    // it hands its new toolpath to the toolpath manager. Progress may be null.
    std::function<bool(const mcToolpathPosData& position, utProgressBar* progress)> calculate;
};

// The names a toolpath's "EditingDialog" may hold, by toolpath kind.
const std::array<std::string_view, 11>& EditingDialogNames();
bool IsEditingDialogName(std::string_view name);

// Records the entry of a form; false (nothing recorded) for a name not in the list.
// A second registration replaces the first.
bool RegisterEditingDialog(std::string_view name, mcEditingDialogEntry entry);
// The registered entry, or null.
const mcEditingDialogEntry* FindEditingDialog(std::string_view name);
// Forgets every registration (tests).
void ResetEditingDialogs();

// The form's edit entry; false for an unknown name or a form without one.
bool EditWithEditingDialog(std::string_view name, mcToolpath& toolpath);
// The form's loader, then, when it succeeded, its calculation.
bool RecalculateWithEditingDialog(std::string_view name, mcToolpath& toolpath, const mcToolpathPosData& position,
                                  utProgressBar* progress);
