#pragma once
// The drilling form without its window: one hole at the centre of gravity of
// every selected closed vector, drilled to a fixed depth in one plunge or in
// equal pecks. The Qt form (forms/toolpath/uiDrillForm) binds its controls to
// this model; re-editing, recalculation, templates and scripts use it alone.
//
//     uiDrillFormModel m;                       // default name, no tool
//     m.LoadLastUsedValues();                   // section "uiDrillForm", "Drilling.default"
//     m.params.CutDepth = 10;  m.params.DoPeckDrill = true;
//     RunCalculate(m, inputs, host);            // uiToolpathFormModel.h
//
// Lengths are the job's units. Depths are taken as their absolute values; the
// holes' bottom is StartDepth + CutDepth below the material surface (through the
// job's material block, whatever its Z origin), the pecks are the tool's stepdown.
//
// Stored parameters: the record's "_dpd" keys (version 3), the sequencing keys,
// "EditingDialog" "uiDrillForm", "ToolpathType" "Drill" and the filter's "_vcgf"
// keys. Older toolpaths' flat keys ("StartDepth", "CutDepth", "PeckDrill",
// "RetractGap", "InMM") are read and converted to the job's units. A list with a
// value that is not a usable length, or with a layer count that the list's layer
// names do not back, is refused (ReadToolpathParameters answers false).
//
// User-interface thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gePoint.h"
#include "mcOperationParameterData.h"
#include "mcSequencingData.h"
#include "mcToolpathPosData.h"
#include "uiToolpathFormModel.h"
#include "vcGeometryFilter.h"

class mcTool;
class mcToolpath;
class vdContourGroup;
class veEntityGroup;

class uiDrillFormModel : public uiToolpathFormModel {
public:
    static constexpr const char* kSection = "uiDrillForm";
    static constexpr const char* kEditingDialog = "uiDrillForm";
    static constexpr const char* kToolpathType = "Drill";
    static constexpr const char* kDefaultToolFile = "Drilling.default";
    static constexpr std::int32_t kDefaultToolVersion = 1;
    static constexpr std::int32_t kDefaultToolCount = 1;
    static constexpr unsigned kNamePattern = 356;
    static constexpr double kDefaultCutDepth = 1.0;
    // Without pecking every hole is one plunge: a peck longer than any hole.
    static constexpr double kNoPeckStep = 99999.9;
    // A hole deeper than the material by more than this (job units) asks first.
    static constexpr double kDepthWarningSlack = 0.00099;

    // Sequencing {0, 2, 6} (replaced by the form's list on the first exchange),
    // the job's validated position data, the default name, no tool.
    uiDrillFormModel();
    ~uiDrillFormModel() override;

    mcDrillParameterData params;
    utUuid toolpathId{};  // the edited toolpath; nil for a new one
    mcSequencingData sequencing;
    mcToolpathPosData posData;
    vcGeometryFilter filter;
    std::unique_ptr<mcTool> tool;

    // The sequencing list from UseSelectionOrder: {10} (keep the selected order)
    // or {10, 0, 2, 6} (the shortest of the kept and the grid orders, the kept one
    // winning a tie). The form calls it whenever its values are taken.
    void RebuildSequencing();
    // A value typed into a length field, refused (false, nothing changed) when it
    // is not a usable length in the job's units; depths keep their absolute value.
    bool SetStartDepth(double value);
    bool SetCutDepth(double value);
    bool SetRetractGap(double value);

    // ---- uiToolpathFormModel -------------------------------------------------------------
    const mcTool* GetTool(double* cutDepth) const override;
    vcGeometryFilter& Filter() override { return filter; }
    const utUuid& EditedToolpathId() const override { return toolpathId; }
    void SetEditedToolpathId(const utUuid& id) override { toolpathId = id; }
    mcToolpath* CreateToolpath(bool interactive, bool previews) override;
    void LoadLastUsedValues() override;
    void SaveLastUsedValues() override;
    // ReadTemplate into this model (the position data stays the job's copy).
    bool LoadFromToolpath(mcToolpath& toolpath) override;

    // ---- the kind's static operations ------------------------------------------------------
    // The whole calculation from the selection: 102 (interactive) without one; the
    // document's own messages for vectors it cannot use; the toolpath registered
    // (uiToolpathFormModel.h's RegisterFormToolpath) and returned, or null with 285
    // when interactive. A failure never deletes the edited toolpath.
    static mcToolpath* CreateToolpath(bool interactive, const mcDrillParameterData& params, const utUuid& toolpathId,
                                      const mcSequencingData& sequencing, const mcToolpathPosData& posData,
                                      const vcGeometryFilter& filter, const mcTool* tool, bool previews);
    // The toolpath of the contours' holes, owned by the caller, or null: 435 when
    // no contour has a centre (whatever `interactive`), 127 (OK/Cancel) when it
    // would cut deeper than the material and the answer is not OK.
    static std::unique_ptr<mcToolpath> BuildDrillingToolpath(vdContourGroup* contours, const veEntityGroup* selection,
                                                             bool exact, const mcDrillParameterData& params,
                                                             const utUuid& toolpathId,
                                                             const mcSequencingData& sequencing,
                                                             const mcToolpathPosData& posData,
                                                             const vcGeometryFilter& filter, const mcTool* tool,
                                                             bool previews);
    // The 2D preview: a marker per hole as wide as the tool at the hole's depth
    // below `referenceZ` (at most the full width), kind 2, keyed by the toolpath.
    static bool MakeDrillingPreview(const std::vector<gePoint3>& holes, const mcToolpath* toolpath,
                                    double referenceZ, const mcTool* tool);
    static void SaveToolpathParameters(const char* kind, mcToolpath& toolpath, mcDrillParameterData& params,
                                       const mcSequencingData& sequencing, const vcGeometryFilter& filter);
    // False, records unchanged, for a list refused as the header says.
    static bool ReadToolpathParameters(mcToolpath& toolpath, mcDrillParameterData& params,
                                       mcSequencingData& sequencing, vcGeometryFilter& filter);
    // Name (trimmed), UUID, a clone of the toolpath's tool, the parameters, then the
    // toolpath's vectors selected. False without a tool or with refused parameters.
    static bool ReadTemplate(mcToolpath* toolpath, mcDrillParameterData& params, utUuid& toolpathId,
                             mcSequencingData& sequencing, vcGeometryFilter& filter, std::unique_ptr<mcTool>& tool);
};

// What the drilling form shows after every change (its refresh rules), control
// ids as the form's: 1188 the tool's name (string 258 and disabled without one),
// 1178 edit tool, the peck controls (1242, 1186, 1243, 1086, 1245, 1244) with
// PeckDrill, 1245 the stepdown and units (" " without a tool), 1 Calculate with a
// tool, 1001 never visible, 1085/1184/1086 the units (strings 125/126), 1058 the
// safe Z with units, 1054 the home position.
struct uiDrillFormView {
    std::string toolName;
    bool toolNameEnabled = false;
    bool selectToolEnabled = true;
    bool editToolEnabled = false;
    bool peckControlsEnabled = false;
    std::string peckStepText;
    bool calculateEnabled = false;
    bool projectVisible = false;
    std::string unitsText;
    std::string safeZText;
    std::string homeText;
};
uiDrillFormView DrillFormRefresh(const uiDrillFormModel& model);

// The drilling form's entries for re-editing and recalculation: load and
// calculate on a fresh model each time; `edit` opens the Qt form (null headless).
void RegisterDrillFormEditingDialog(std::function<bool(mcToolpath&)> edit);
