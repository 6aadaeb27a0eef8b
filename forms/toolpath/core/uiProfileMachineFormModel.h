#pragma once
// The profile form without its window: cutting along the selected vectors,
// outside, inside or on them, in passes, with allowance, square or sharpened
// corners, tabs, leads, ramps and a cut order; and the three inlay modes (male,
// stepped male, female) that the inlay form opens. The Qt form
// (forms/toolpath/uiProfileMachineForm) binds its controls and option pages to
// this model; re-editing, recalculation, templates and scripts use it alone.
//
//     uiProfileMachineFormModel m(PROFILE_NORMAL);   // default name, no tool
//     m.InitialiseNewForm();                         // last-used values, ramps/leads/tabs off
//     m.record.CutDepth = 6;  m.RecalculatePasses();
//     RunCalculate(m, inputs, host);                 // uiToolpathFormModel.h
//
// Lengths are the job's units. Depths are taken as absolute values; passes run
// from StartDepth down to StartDepth + CutDepth. Offsets are positive outwards.
//
// Stored parameters: the tab ("tabs"), ramp ("_mcrd"), lead ("_mcld"),
// sequencing, profile ("_ppd", version 6), filter and depth ("_mctdd") keys,
// "EditingDialog" "uiProfileMachineForm", "ToolpathType" (the kind text) and
// "_2dToolpathTolerance". Older toolpaths' flat keys ("StartDepth", "CutDepth",
// ..., "InMM") are read and converted to the job's units.
//
// Bad input: a record or tool with a stepover or stepdown of 0 or a value that
// is not finite (scripts, old documents) never reaches a loop: non-finite
// lengths are refused (null), a stepover of 0 cuts the stepped inlay's width in
// one ring, and rings are capped at kMaxRings.
//
// User-interface thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mcLeadInOutData.h"
#include "mcProfileParameterData.h"
#include "mcRampingData.h"
#include "mcSequencingData.h"
#include "mcTabFormData.h"
#include "mcToolpathDepths.h"
#include "mcToolpathPosData.h"
#include "uiToolpathFormModel.h"
#include "vcGeometryFilter.h"

class mcTool;
class mcToolpath;
class uiToolpathDialogData;
class vdContourGroup;
class veEntityGroup;

// The records a profile calculation reads, borrowed from the form (or a copy).
struct uiProfileRecords {
    const mcProfileParameterData* record = nullptr;
    const mcTabFormData* tabs = nullptr;
    const mcRampingData* ramp = nullptr;
    const mcLeadInOutData* leads = nullptr;
    const mcSequencingData* sequencing = nullptr;
    const mcToolpathPosData* posData = nullptr;
    const vcGeometryFilter* filter = nullptr;
    const mcToolpathDepthData* depths = nullptr;
};

class uiProfileMachineFormModel : public uiToolpathFormModel {
public:
    static constexpr const char* kSection = "uiProfileMachineForm";
    static constexpr const char* kTabSection = "uiTabForm";
    static constexpr const char* kEditingDialog = "uiProfileMachineForm";
    static constexpr const char* kDefaultToolFile = "ProfileMachine.default";
    static constexpr std::int32_t kDefaultToolVersion = 1;
    static constexpr std::int32_t kDefaultToolCount = 1;
    static constexpr double kDefaultCutDepth = 1.0;
    // Stepped inlay rings beyond this are not made: a stray stepover from a file
    // would otherwise ask for millions of offsets.
    static constexpr int kMaxRings = 10000;
    // Two tools whose stepdowns differ by no more than this keep the passes.
    static constexpr double kSameStepdown = 0.001;
    // Squared corners may reach this many times the offset beyond the arc.
    static constexpr double kSquareCornerLimit = 5.0;
    // Name the tabs (their places on the vectors) that no path could take: on an open vector, where a tab too
    // near an end does not fit; on a closed one, where the path passes too far
    // off (a sharp inside corner or a neck the cutter cannot reach into).
    static constexpr unsigned kUnplacedTabsText = 722;
    static constexpr unsigned kUnreachedTabsText = 715;
    static constexpr const char* kInvalidPassText =
        "ERROR: Invalid pass depth calculated for profile toolpath - please contact Corvane";

    // A new form of the mode (0-3): its forced values, sequencing kind 4, the
    // job's validated position data, the mode's default name, no tool.
    explicit uiProfileMachineFormModel(int mode = PROFILE_NORMAL);
    ~uiProfileMachineFormModel() override;

    mcProfileParameterData record;
    utUuid toolpathId{};
    mcTabFormData tabData;
    mcRampingData rampData;
    mcLeadInOutData leadData;
    mcSequencingData sequencing;
    mcToolpathDepthData depthData;
    mcToolpathPosData posData;
    vcGeometryFilter filter;
    std::unique_ptr<mcTool> tool;

    int Mode() const { return record.ProfileMode; }
    // The mode's dialog template, caption, icon and name pattern (0 for a mode out of range).
    static unsigned DialogTemplateId(int mode);
    static unsigned CaptionId(int mode);
    static unsigned IconId(int mode);
    static unsigned NamePatternId(int mode);
    // The tool kinds the tool database offers in the mode, in order.
    static std::vector<int> ToolKinds(int mode);

    // Side outside (modes 1, 2) or inside (mode 3), square corners and corner
    // sharpening off; nothing in mode 0.
    void ApplyModeForcedValues();
    // A new form's start: the tab record from "uiTabForm", ramp, lead and
    // sequencing records and the last-used values from "uiProfileMachineForm";
    // then ramping, lead-in and tabs off, allowance 0, the passes computed.
    void InitialiseNewForm();
    // The passes from CutDepth and the tool's stepdown (one pass without a tool).
    void RecalculatePasses();
    // Replaces the tool; the passes are recomputed unless the stepdowns agree
    // within kSameStepdown (so hand-edited passes stay).
    void ChangeTool(std::unique_ptr<mcTool> newTool);
    // A type 3, 4, 5 or 10 tool with the side not on and a positive cut depth.
    bool IsTaperedTool() const;
    static bool IsTaperedTool(const mcTool* tool, const mcProfileParameterData& record);
    // A tapered tool with CornerSharpen set: the tabs are locked, the allowance off.
    bool CornerSharpeningApplies() const { return IsTaperedTool() && record.CornerSharpen; }

    // ---- the tabs form round trip ----------------------------------------------------------------
    // The form's state for the tabs form; the tool moves into it (the model keeps none).
    std::unique_ptr<uiToolpathDialogData> PackDialogData();
    // The state back from the data: its tool, UUID, name, records and keys (missing
    // keys or keys of another type keep the current values; lengths that are not
    // finite are refused), converted when its "InMM" differs from the job's units.
    void RestoreFromDialogData(uiToolpathDialogData& data);

    // ---- uiToolpathFormModel -------------------------------------------------------------------
    const mcTool* GetTool(double* cutDepth) const override;
    vcGeometryFilter& Filter() override { return filter; }
    const utUuid& EditedToolpathId() const override { return toolpathId; }
    void SetEditedToolpathId(const utUuid& id) override { toolpathId = id; }
    // Mode 2: step depth below the cut (699), above 0 (701), step width above 0
    // (700); other modes clear both. Fills the passes when there are none.
    bool CheckValues() override;
    mcToolpath* CreateToolpath(bool interactive, bool previews) override;
    void LoadLastUsedValues() override;
    void SaveLastUsedValues() override;
    bool LoadFromToolpath(mcToolpath& toolpath) override;

    // ---- the kind's static operations -----------------------------------------------------------
    // The whole calculation from the selection (see the form's Calculate): 102
    // without one, 359 and 127 when interactive, the toolpath registered and
    // returned (a mode-2 composite of the step part and the male inlay, or the
    // step part alone when the second fails), null with 285 when interactive.
    static mcToolpath* CreateToolpath(bool interactive, const uiProfileRecords& records, const utUuid& toolpathId,
                                      const mcTool* tool, bool previews);
    // The toolpath of the contours (numbered, offset, ordered, tabbed) or null.
    // `kind` receives the kind text; `warning` the engine's lead warning;
    // `preview` (may be null) the contours as cut.
    static std::unique_ptr<mcToolpath> BuildProfileToolpath(vdContourGroup* contours,
                                                            const veEntityGroup* selection, bool exact,
                                                            const mcTool* tool, const uiProfileRecords& records,
                                                            bool* warning,
                                                            std::unique_ptr<vdContourGroup>* preview,
                                                            std::string* kind, bool interactive);
    // The number of stepped-inlay rings that cut `width` at `stepover`: width /
    // stepover rounded down, one more when the rest exceeds 0.2 of a stepover, at
    // least 1 (also for a stepover of 0), at most kMaxRings; 0 (refused) for values
    // that are not finite.
    static int InlayRingCount(double width, double stepover);
    static void SaveToolpathParameters(const std::string& kind, mcToolpath& toolpath, const uiProfileRecords& records);
    // False, records unchanged, for a list that cannot be used.
    bool ReadToolpathParameters(mcToolpath& toolpath);
};

// What the form shows after every change (its refresh rules); control ids as the form's.
struct uiProfileFormView {
    unsigned picture = 0;               // 293-298, the one lit
    bool allowanceEnabled = true;       // 1238, 1133
    bool passesEnabled = false;         // 1179
    std::string passCountText;          // 2064
    std::string toolName;               // 1188 (string 258 without a tool)
    bool toolNameEnabled = false;
    bool editToolEnabled = false;       // 1178
    bool calculateEnabled = false;      // 1
    bool sideVisible = true;            // 1001, 1003, 1004
    bool stepControlsVisible = false;   // 1843, 1005, 1844, 1006 (mode 2)
    bool passControlsVisible = true;    // 1179, 2064 (modes 0, 1, 3)
    std::string unitsText;
    std::string safeZText;              // 1058
    std::string homeText;               // 1054
};
uiProfileFormView ProfileFormRefresh(const uiProfileMachineFormModel& model);

// The option pages' rules (tabs, leads, ramping, corners), headless.
struct uiProfilePagesView {
    // tabs page
    bool tabsCheckEnabled = true;  // 1000
    bool tabValuesEnabled = false; // 1186, 1233, 1189, 1234, 1236, 1235, 1328, 1201
    bool showTabs = false;         // the process-wide flag
    // leads page
    bool leadControlsEnabled = false;
    bool leadAngleEnabled = false;
    bool leadRadiusEnabled = false;
    int leadCode = 0;              // 0 none lit, 1-8 as the picture table
    // ramping page
    bool rampControlsEnabled = false;
    bool spiralEnabled = false;    // 1003
    // corners page
    bool squareEnabled = true;     // 1239
    bool sharpenEnabled = false;   // 1240
    unsigned cornerPicture = 337;  // 336-339
};
// The lead picture for a code (0: none).
unsigned LeadPicture(int code);
// Applies the ramping page's rules to the records (both directions of its
// exchange): with lead-in, spiral becomes zig-zag; RampOnLeadIn only with
// lead-in and not spiral.
void ApplyRampRules(mcRampingData& ramp, const mcLeadInOutData& leads);
uiProfilePagesView ProfilePagesRefresh(const uiProfileMachineFormModel& model);

// The profile form's entries for re-editing and recalculation.
void RegisterProfileFormEditingDialog(std::function<bool(mcToolpath&)> edit);
