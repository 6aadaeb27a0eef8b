#pragma once
// The fluting form without its window: every selected vector (open ones too)
// becomes a flute that ramps into the material along it, cut by a contour-group
// toolpath in one or more scaled passes. The Qt form (forms/toolpath/
// uiFlutingForm) binds its controls to this model; re-editing, recalculation,
// templates and scripts use it alone.
//
//     uiFlutingFormModel m;                     // default name, no tool
//     m.LoadLastUsedValues();                   // section "uiFlutingForm", "Fluting.default"
//     m.params.CutDepth = 5;  m.params.FluteType = 1;  m.params.RampRatio = 0.25;
//     RunCalculate(m, inputs, host);            // uiToolpathFormModel.h
//
// Unlike the other forms a new fluting form never takes the UUID of what it
// made: every Calculate of a form that stays open adds a further toolpath, and
// only a form opened on a toolpath replaces it.
//
// Stored parameters: the record's "_mcfpd" keys, the sequencing keys,
// "EditingDialog" "uiFlutingForm", "ToolpathType" "Fluting" and the filter's keys.
// Lengths are the job's units. User-interface thread only.
#include <functional>
#include <memory>
#include <string>

#include "mcOperationParameterData.h"
#include "mcSequencingData.h"
#include "mcToolpathPosData.h"
#include "uiToolpathFormModel.h"
#include "vcGeometryFilter.h"

class mcTool;
class mcToolpath;
class vdContourGroup;
class veEntityGroup;

class uiFlutingFormModel : public uiToolpathFormModel {
public:
    static constexpr const char* kSection = "uiFlutingForm";
    static constexpr const char* kEditingDialog = "uiFlutingForm";
    static constexpr const char* kToolpathType = "Fluting";
    static constexpr const char* kDefaultToolFile = "Fluting.default";
    static constexpr std::int32_t kDefaultToolVersion = 1;
    static constexpr std::int32_t kDefaultToolCount = 1;
    static constexpr unsigned kNamePattern = 705;
    static constexpr unsigned kRampRatioMessage = 706;
    static constexpr double kDefaultCutDepth = 1.0;

    uiFlutingFormModel();
    ~uiFlutingFormModel() override;

    mcFlutingParameterData params;
    utUuid toolpathId{};  // the edited toolpath; nil for a new one (and after Calculate)
    mcSequencingData sequencing;
    mcToolpathPosData posData;
    vcGeometryFilter filter;
    std::unique_ptr<mcTool> tool;

    // {10} with UseSelectionOrder, else {10, 0, 2, 6}.
    void RebuildSequencing();
    // Typed values, refused (false, nothing changed) when not usable in the job's
    // units; depths keep their absolute value.
    bool SetStartDepth(double value);
    bool SetCutDepth(double value);
    bool SetRampLength(double value);

    // ---- uiToolpathFormModel -------------------------------------------------------------
    const mcTool* GetTool(double* cutDepth) const override;
    vcGeometryFilter& Filter() override { return filter; }
    const utUuid& EditedToolpathId() const override { return toolpathId; }
    // Ignored: a fluting form keeps adding toolpaths (see above).
    void SetEditedToolpathId(const utUuid&) override {}
    // A ramped flute measured by ratio needs a ratio above 0 and at most 1 (706).
    bool CheckValues() override;
    mcToolpath* CreateToolpath(bool interactive, bool previews) override;
    void LoadLastUsedValues() override;
    void SaveLastUsedValues() override;
    bool LoadFromToolpath(mcToolpath& toolpath) override;

    // ---- the kind's static operations ------------------------------------------------------
    // From the selection: 102 (interactive) without one; the toolpath registered
    // and returned, or null with 285 when interactive (the edited toolpath stays).
    static mcToolpath* CreateToolpath(bool interactive, const mcFlutingParameterData& params,
                                      const utUuid& toolpathId, const mcSequencingData& sequencing,
                                      const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                      const mcTool* tool, bool previews);
    // The flutes of the contours as a contour-group toolpath, owned by the
    // caller, or null: no flute, a stepdown that gives no pass count, or 127
    // answered with Cancel (interactive, `cancelled` set). With `preview` one
    // full pass of every flute goes into it.
    static std::unique_ptr<mcToolpath> BuildFlutingToolpath(vdContourGroup* contours, const veEntityGroup* selection,
                                                            const mcFlutingParameterData& params,
                                                            const mcSequencingData& sequencing,
                                                            const mcToolpathPosData& posData,
                                                            const vcGeometryFilter& filter, const mcTool* tool,
                                                            vdContourGroup* preview, bool interactive,
                                                            bool* cancelled);
    static void SaveToolpathParameters(const char* kind, mcToolpath& toolpath, mcFlutingParameterData& params,
                                       const mcSequencingData& sequencing, const vcGeometryFilter& filter);
    static bool ReadToolpathParameters(mcToolpath& toolpath, mcFlutingParameterData& params,
                                       mcSequencingData& sequencing, vcGeometryFilter& filter);
    static bool ReadTemplate(mcToolpath* toolpath, mcFlutingParameterData& params, utUuid& toolpathId,
                             mcSequencingData& sequencing, vcGeometryFilter& filter, std::unique_ptr<mcTool>& tool);
};

// What the fluting form shows after every change, control ids as the form's.
struct uiFlutingFormView {
    std::string toolName;        // 1188 (string 258 without a tool)
    bool toolNameEnabled = false;
    bool editToolEnabled = false;   // 1178
    bool rampModeEnabled = false;   // 1853, 1854: a ramped flute type
    bool rampLengthEnabled = false; // 1851, 1852: ramped, by length
    bool rampRatioEnabled = false;  // 1855, 1857, 1856: ramped, by ratio
    bool calculateEnabled = false;  // 1: with a tool
    std::string unitsText;          // 1085, 1184, 1852
    std::string safeZText;          // 1058
    std::string homeText;           // 1054
};
uiFlutingFormView FlutingFormRefresh(const uiFlutingFormModel& model);

// The ramp-ratio spin (1856): a change of 0 or less adds 1, a positive one
// takes 1 away; a result outside 1..100 leaves the value (false).
bool StepRampRatioPercent(int& percent, int delta);

void RegisterFlutingFormEditingDialog(std::function<bool(mcToolpath&)> edit);
