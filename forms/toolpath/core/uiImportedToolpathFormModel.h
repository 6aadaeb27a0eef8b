#pragma once
// The imported toolpath form without its window: a toolpath no strategy form can
// rebuild (brought in from another kind of file, or made by a script) gets
// another tool, another name, another start depth (all its cutting moves move
// up or down by the change) and the job's position data. The toolpath is
// changed in place; nothing is recalculated.
//
//     uiImportedToolpathFormModel m;             // the job's position data, no tool
//     m.LoadFromToolpath(&toolpath);             // values of the toolpath
//     m.startDepth = 2;  m.startDepthEdited = true;
//     m.Apply();                                 // moves, tool, name, parameters
//
// Stored parameters (written by Apply): "EditingDialog" "uiImportedToolpathForm",
// "ToolpathType" "ImportedToolpath", "StartDepth" (double, the depth the moves
// were shifted to) and "InMM" (the job's units). A "StartDepth" that is no
// finite number reads as 0.
//
// Units: the job's (IsAppInMM). User-interface thread only.
#include <functional>
#include <memory>
#include <string>

#include "mcToolpathPosData.h"
#include "utUuid.h"

class mcTool;
class mcToolpath;

enum class uiImportedApplyResult {
    Refused = 0,    // no tool, an invalid tool (its message shown) or no document
    Cancelled = 1,  // the depth question (127) was not answered OK
    Gone = 2,       // the edited toolpath is no longer in the list
    Applied = 3,
};

class uiImportedToolpathFormModel {
public:
    static constexpr const char* kEditingDialog = "uiImportedToolpathForm";
    static constexpr const char* kKind = "ImportedToolpath";
    // A start depth change this small moves nothing (job units: millimetres, inches).
    static constexpr double kShiftThresholdMM = 0.001;
    static constexpr double kShiftThresholdInch = 0.0001;

    uiImportedToolpathFormModel();
    ~uiImportedToolpathFormModel();

    mcToolpathPosData posData;     // the edited toolpath's own
    mcToolpathPosData jobPosData;  // the job's, validated
    std::string name;
    utUuid toolpathId{};
    double startDepth = 0.0;
    double initialStartDepth = 0.0;
    double cutDepth = 0.0;  // below the start depth
    std::unique_ptr<mcTool> tool;
    bool toolChanged = false, startDepthEdited = false, nameEdited = false, posDataDiffers = false;

    // Fills the model from the toolpath and selects its source vectors. False for
    // null, without an open document (nothing read) or without a tool (the values
    // are read all the same, so the form can open without one).
    bool LoadFromToolpath(mcToolpath* toolpath);
    void ReadImportedParameters(mcToolpath& toolpath);
    void SaveImportedParameters(const char* kind, mcToolpath& toolpath) const;
    // Whether apply (1) is enabled: a change flag set (the tool's only with a tool).
    bool ApplyEnabled() const;
    // The shift of the cutting moves apply makes: initialStartDepth - startDepth,
    // or 0 within the threshold (and for values that are not finite).
    double DepthShift() const;
    // Apply's checks and changes (the form then opens the preview form).
    uiImportedApplyResult Apply();
};

// The form's re-edit entry ("uiImportedToolpathForm"); recalculation refuses
// such toolpaths before it reaches any entry.
void RegisterImportedFormEditingDialog(std::function<bool(mcToolpath&)> edit);
