#pragma once
// The pocket form without its window: clears the inside of the selected closed
// vectors to a cut depth with offset or raster passes, with one tool or with a
// larger clearance tool whose leftovers the pocket tool finishes (the two-tool
// pocket runs through the V-carving calculation with a flat bottom at the cut
// depth). In inlay mode the boundary first loses the features narrower than
// the tool (toolpaths/mcInlayBoundary.h) and grows by |Allowance|.
//
//     uiPocketMachineFormModel m(POCKET_NORMAL);   // default name, no tools
//     m.LoadLastUsedValues(true);                  // section "uiPocketMachineForm", "PocketMachine.default"
//     m.record.CutDepth = 3;
//     RunCalculate(m, inputs, host);               // uiToolpathFormModel.h
//
// Ownership: CreateToolpath owns the selection's entity group and contours and
// frees them on every path; the single- and two-tool calculations borrow them.
//
// Failure: a failed interactive calculation shows its reason and 285 and keeps
// the edited toolpath (or pair) and its preview as they were (the framework's
// rule); non-interactive calls are silent apart from the V-carving
// calculation's own messages of a two-tool pocket.
//
// Stored parameters: the record's "_pkpd" keys, the sequencing and filter keys,
// "EditingDialog" "uiPocketMachineForm", "ToolpathType" ("Pocket" or
// "AreaClearToolpath") and "_2dToolpathTolerance"; no "InMM".
//
// Units: the job's (IsAppInMM). User-interface thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mcPocketParameterData.h"
#include "mcSequencingData.h"
#include "mcToolpathPosData.h"
#include "uiToolpathFormModel.h"
#include "vcGeometryFilter.h"

class mcTool;
class mcToolpath;
class vdContourGroup;
class vdProgress;
class veEntityGroup;

class uiPocketMachineFormModel : public uiToolpathFormModel {
public:
    static constexpr const char* kSection = "uiPocketMachineForm";
    static constexpr const char* kEditingDialog = "uiPocketMachineForm";
    static constexpr const char* kPocketType = "Pocket";
    static constexpr const char* kClearanceType = "AreaClearToolpath";
    static constexpr const char* kDefaultToolFile = "PocketMachine.default";
    static constexpr std::int32_t kDefaultToolVersion = 2;
    static constexpr std::int32_t kDefaultToolCount = 2;
    static constexpr unsigned kNamePattern = 353;
    static constexpr unsigned kInlayNamePattern = 692;
    static constexpr unsigned kClearanceSuffix = 693;
    static constexpr double kDefaultCutDepth = 1.0;
    // The clearing tool's stepover share the raster passes keep from the wall.
    static constexpr double kRasterAllowanceShare = 0.2;

    // `mode` POCKET_NORMAL or POCKET_INLAY (anything else is normal).
    explicit uiPocketMachineFormModel(std::int32_t mode = POCKET_NORMAL);
    ~uiPocketMachineFormModel() override;

    mcPocketParameterData record;
    utUuid toolpathId{};  // the edited (pocket) toolpath; nil for a new one
    utUuid groupId{};     // ties a two-tool pair together
    mcSequencingData sequencing;
    mcToolpathPosData posData;
    vcGeometryFilter filter;
    std::unique_ptr<mcTool> pocketTool;
    std::unique_ptr<mcTool> clearanceTool;

    bool InlayMode() const { return record.PocketMode == POCKET_INLAY; }
    void EnsureGroupId();
    // {10} with UseSelectionOrder, else {10, 0, 2, 6}.
    void RebuildSequencing();
    // 0 climb, 1 conventional; anything else is clamped.
    void SetCutDirection(int direction);
    // Calculate's hand-over: RasterAllowance from the clearing tool's stepover,
    // PreserveArcs off for two tools. Returns the clearance tool to hand on
    // (null unless UseAreaClearTool is on).
    const mcTool* PrepareCalculate();

    // ---- uiToolpathFormModel -------------------------------------------------------------
    const mcTool* GetTool(double* cutDepth) const override;
    vcGeometryFilter& Filter() override { return filter; }
    const utUuid& EditedToolpathId() const override { return toolpathId; }
    void SetEditedToolpathId(const utUuid& id) override { toolpathId = id; }
    // The clearance tool's check when it is in use (silently false without one);
    // 276 as a warning when its angle is wider than the pocket tool's.
    bool CheckValues() override;
    mcToolpath* CreateToolpath(bool interactive, bool previews) override;
    void LoadLastUsedValues() override { LoadLastUsedValues(true); }
    void LoadLastUsedValues(bool readTools);
    void SaveLastUsedValues() override;
    bool LoadFromToolpath(mcToolpath& toolpath) override;

    // ---- the kind's static operations ------------------------------------------------------
    // The whole calculation from the selection (see the opening comment). Returns
    // the (pocket) toolpath, registered, or null.
    static mcToolpath* CreateToolpath(bool interactive, const mcPocketParameterData& record, const utUuid& toolpathId,
                                      const utUuid& groupId, const mcSequencingData& sequencing,
                                      const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                      const mcTool* pocketTool, const mcTool* clearanceTool, vdProgress* progress,
                                      bool previews);
    static void SaveToolpathParameters(const char* type, mcPocketParameterData record,
                                       const mcSequencingData& sequencing, const vcGeometryFilter& filter,
                                       mcToolpath& toolpath);
    // One toolpath's parameters into the record; false, record unchanged, for
    // stored values that are not usable numbers.
    static bool LoadPocketParameters(mcToolpath& toolpath, mcPocketParameterData& record,
                                     mcSequencingData& sequencing, vcGeometryFilter& filter);
    // Fills the record and both tools from the toolpath (and its group's other
    // member), strips the clearance suffix from the name and selects the
    // toolpath's vectors. False, tools reset, otherwise.
    static bool ReadTemplate(mcToolpath* toolpath, mcPocketParameterData& record, utUuid& toolpathId,
                             utUuid& groupId, mcSequencingData& sequencing, vcGeometryFilter& filter,
                             std::unique_ptr<mcTool>& pocketTool, std::unique_ptr<mcTool>& clearanceTool);
};

// The single-tool and two-tool halves of the calculation. Both borrow the
// contours and the entity group; neither reports a failure beyond its own
// questions (127), the caller does.
mcToolpath* CalculateSingleToolPocket(bool interactive, vdContourGroup* contours, const veEntityGroup* selection,
                                      bool selectionFlag, const mcTool* tool, const mcPocketParameterData& record,
                                      const utUuid& toolpathId, const utUuid& groupId,
                                      const mcSequencingData& sequencing, const mcToolpathPosData& posData,
                                      const vcGeometryFilter& filter, vdProgress* progress, bool previews);
mcToolpath* CalculateTwoToolPocket(bool interactive, vdContourGroup* contours, const veEntityGroup* selection,
                                   bool selectionFlag, const mcTool* tool, const mcTool* clearanceTool,
                                   const mcPocketParameterData& record, const utUuid& toolpathId,
                                   const utUuid& groupId, const mcSequencingData& sequencing,
                                   const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                   vdProgress* progress, bool previews);

// "PocketMachine.default" bytes: version 2, count 2, the pocket tool, the
// clearance tool (either null). Reading: a version above 2 gives no tools;
// version 1 gives the pocket tool only, whatever its count. Throws arException
// (the framework's texts) for a damaged file.
std::vector<std::uint8_t> PocketDefaultToolBytes(const mcTool* pocket, const mcTool* clearance);
void ParsePocketDefaultTools(std::span<const std::uint8_t> bytes, std::unique_ptr<mcTool>& pocket,
                             std::unique_ptr<mcTool>& clearance);

// The form's entries for re-editing and recalculation ("uiPocketMachineForm").
void RegisterPocketFormEditingDialog(std::function<bool(mcToolpath&)> edit);

// What the form shows after every change (its refresh rules), control ids as the
// form's. Check box 1001 is always enabled and 1000 always hidden.
struct uiPocketFormView {
    std::string pocketName;               // 1188
    bool pocketNameEnabled = false;
    bool editPocketEnabled = false;       // 1178
    std::string clearanceName;            // 1191
    bool clearanceNameEnabled = false;
    bool selectClearanceEnabled = false;  // 1179
    bool editClearanceEnabled = false;    // 1180
    bool directionEnabled = false;        // 1196, 1194, 1195
    bool rasterEnabled = false;           // 1456, 1457, 1458, 1461, 1459
    bool rampEnabled = false;             // 1464, 1005, 1190
    int strategyImage = 292;              // 291/292, 439, 442/443
    bool calculateEnabled = false;
    std::string unitsText;  // 1085, 1184, 1189, 1190
    std::string safeZText;  // 1058
    std::string homeText;   // 1054
};
uiPocketFormView PocketFormRefresh(const uiPocketMachineFormModel& model);
// The texts of list 1459 (ProfilePassType 0, 1, 2).
std::vector<std::string> PocketProfilePassTexts();
