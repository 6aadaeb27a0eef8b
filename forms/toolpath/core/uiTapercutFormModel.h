#pragma once
// The V-carving form without its window: a tapered bit follows the middle of the
// selected shapes, deeper where they are wider; with a flat bottom the carving
// stops at the flat depth and a clearance tool clears the floor in a second
// toolpath. The two toolpaths form one toolpath group; re-editing either opens
// the pair. The Qt form (forms/toolpath/uiTapercutForm) binds its controls to
// this model; re-editing, recalculation, templates and scripts use it alone.
//
//     uiTapercutFormModel m;                    // default name, no tools, a new group
//     m.LoadLastUsedValues(true);               // section "uiTapercutForm", "Tapercut.default"
//     m.record.DoFlatBottom = true;  m.record.FlatDepth = 2;
//     RunCalculate(m, inputs, host);            // uiToolpathFormModel.h
//
// The calculation (toolpaths/mcTapercutCalculation.h) builds the composites; this
// model gathers the selection (text blocks line set by line set, other vectors
// through their nesting tree), says why nothing was cleared (270/272), asks
// before keeping a carving deeper than the material (127), names, colours and
// tags both toolpaths and registers them: the clearance toolpath first with
// keep-group (an earlier pair goes), then the carving toolpath after it, which
// takes the edited toolpath's UUID.
//
// The clearance tool is handed on only while the flat bottom is on: a tool that
// cuts nothing must not change how the carving is planned.
//
// Stored parameters on both toolpaths: the record's "_tcpd" keys, the clearance
// record's "_pkpd" keys, the sequencing and filter keys, "EditingDialog"
// "TapercutFlatToolpathDialog", "ToolpathType" ("TapercutToolpath" or
// "AreaClearToolpath") and "InMM". Older toolpaths hold flat keys instead
// ("StartDepth", "FlatDepth", "Tolerance", "DoFlatBottom", "UseAreaClearTool",
// "InMM"); their lengths are converted to the job's units, and the clearance
// record (which they do not hold) is converted with them.
//
// Units: the job's (IsAppInMM). User-interface thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mcOperationParameterData.h"
#include "mcPocketParameterData.h"
#include "mcSequencingData.h"
#include "mcToolpathPosData.h"
#include "uiToolpathFormModel.h"
#include "vcGeometryFilter.h"

class mcTool;
class mcToolpath;
class utParameterList;
class vdContourGroup;
class vdContourGroupList;
class vdProgress;

class uiTapercutFormModel : public uiToolpathFormModel {
public:
    static constexpr const char* kSection = "uiTapercutForm";
    static constexpr const char* kEditingDialog = "TapercutFlatToolpathDialog";
    static constexpr const char* kCarvingType = "TapercutToolpath";
    static constexpr const char* kClearanceType = "AreaClearToolpath";
    static constexpr const char* kDefaultToolFile = "Tapercut.default";
    static constexpr std::int32_t kDefaultToolVersion = 1;
    static constexpr std::int32_t kDefaultToolCount = 2;
    static constexpr unsigned kNamePattern = 122;
    static constexpr unsigned kClearanceSuffix = 263;
    static constexpr double kDefaultFlatDepth = 1.0;

    // Sequencing for "all", the job's validated position data, the default name,
    // no tools, a nil group (EnsureGroupId makes one).
    uiTapercutFormModel();
    ~uiTapercutFormModel() override;

    mcTapercutParameterData record;
    mcPocketParameterData clearance;  // the clearance toolpath's settings and both colour pairs
    utUuid toolpathId{};              // the edited carving toolpath; nil for a new one
    utUuid groupId{};                 // ties the carving toolpath to its clearance toolpath
    mcSequencingData sequencing;
    mcToolpathPosData posData;
    vcGeometryFilter filter;
    std::unique_ptr<mcTool> carvingTool;
    std::unique_ptr<mcTool> clearanceTool;

    void EnsureGroupId();
    // {10} with UseSelectionOrder, else {10, 0, 2, 6}.
    void RebuildSequencing();
    // 0 climb, 1 conventional; anything else is clamped.
    void SetCutDirection(int direction);
    // Whether the clearance tool takes part: flat bottom and UseAreaClearTool on.
    bool ClearanceInUse() const { return record.DoFlatBottom && record.UseAreaClearTool; }
    // Calculate's hand-over (the form's values into the clearance record): the
    // allowance from the clearance tool, the depths, tolerance and name from the
    // carving record, PreserveArcs off for two tools. Returns the clearance tool
    // to hand on, null unless it is in use.
    const mcTool* PrepareClearance();

    // ---- uiToolpathFormModel -------------------------------------------------------------
    // The carving tool; `cutDepth` receives FlatDepth with the flat bottom, else 0.
    const mcTool* GetTool(double* cutDepth) const override;
    vcGeometryFilter& Filter() override { return filter; }
    const utUuid& EditedToolpathId() const override { return toolpathId; }
    void SetEditedToolpathId(const utUuid& id) override { toolpathId = id; }
    // 262 for a flat depth of 0 or less, the tool check of the clearance tool when
    // it is in use (silently false without one), 276 as a warning when the
    // clearance tool's angle is wider than the carving tool's.
    bool CheckValues() override;
    mcToolpath* CreateToolpath(bool interactive, bool previews) override;
    void LoadLastUsedValues() override { LoadLastUsedValues(true); }
    void LoadLastUsedValues(bool readTools);
    void SaveLastUsedValues() override;
    // The registry values, then ReadTemplate into this model.
    bool LoadFromToolpath(mcToolpath& toolpath) override;

    // ---- the kind's static operations ------------------------------------------------------
    // The whole calculation from the selection (see the opening comment): 102
    // without a selection and 285 for a failure (interactive only; not after a
    // cancel); null then, and nothing registered. Returns the carving toolpath.
    // `suffixId` names the clearance toolpath (0: string 263).
    static mcToolpath* CreateToolpath(bool interactive, const mcTapercutParameterData& record,
                                      const mcPocketParameterData& clearance, const utUuid& toolpathId,
                                      const utUuid& groupId, const mcSequencingData& sequencing,
                                      const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                      const mcTool* carvingTool, const mcTool* clearanceTool, vdProgress* progress,
                                      bool previews, unsigned suffixId);
    static void SaveToolpathParameters(const char* type, mcTapercutParameterData record,
                                       mcPocketParameterData clearance, const mcSequencingData& sequencing,
                                       const vcGeometryFilter& filter, mcToolpath& toolpath);
    // A group member's parameters into the records (see the opening comment).
    // False, records unchanged, for values that are not usable lengths.
    static bool LoadTapercutParameters(mcToolpath& toolpath, mcTapercutParameterData& record,
                                       mcPocketParameterData& clearance, mcSequencingData& sequencing,
                                       vcGeometryFilter& filter);
    // Fills the records and both tools from the toolpath's group (1 or 2 members,
    // "TapercutToolpath" and "AreaClearToolpath", each with a tool), strips the
    // clearance suffix from the name, then selects the toolpath's vectors. False,
    // tools reset, otherwise.
    static bool ReadTemplate(mcToolpath* toolpath, mcTapercutParameterData& record, mcPocketParameterData& clearance,
                             utUuid& toolpathId, utUuid& groupId, mcSequencingData& sequencing,
                             vcGeometryFilter& filter, std::unique_ptr<mcTool>& carvingTool,
                             std::unique_ptr<mcTool>& clearanceTool);
};

// "Tapercut.default" bytes: version 1, count 2, the carving tool then the
// clearance tool; the clearance tool is written null when it is the carving tool
// itself, and a second object stored as a reference to the first reads as none.
// Throws arException (the framework's texts) for anything else, including a
// reference to an object other than the first tool.
std::vector<std::uint8_t> TapercutDefaultToolBytes(const mcTool* carving, const mcTool* clearance);
void ParseTapercutDefaultTools(std::span<const std::uint8_t> bytes, std::unique_ptr<mcTool>& carving,
                               std::unique_ptr<mcTool>& clearance);

// The text blocks of the selection, one group per line set as the blocks
// deliver them; null unless every selected object is a text block, when a block
// fails or when none gave contours.
std::unique_ptr<vdContourGroupList> GetTextBlockGroups();

// Registers one toolpath of the pair (see the opening comment); a projection onto
// the document's 3D model replaces it when the record asks. The preview, when
// given, becomes the toolpath's 2D preview (width 0: the contours' Z hold the
// half-widths). Returns the registered toolpath or null.
mcToolpath* FinishTapercutToolpath(std::unique_ptr<mcToolpath> toolpath, const mcTapercutParameterData& record,
                                   const utUuid& toolpathId, bool replaceById, bool keepGroup,
                                   std::unique_ptr<vdContourGroup> preview, double previewWidth);

// What the form shows after every change (its refresh rules), control ids as the
// form's. Images: 276/277 (flat bottom on/off) and the strategy image.
struct uiTapercutFormView {
    bool flatControlsEnabled = false;   // 1186, 1183, 1184, 1000
    std::string carvingName;            // 1188
    bool carvingNameEnabled = false;
    bool editCarvingEnabled = false;    // 1178
    std::string clearanceName;          // 1189
    bool clearanceNameEnabled = false;
    bool selectClearanceEnabled = false;  // 1179
    bool editClearanceEnabled = false;    // 1180
    bool strategyEnabled = false;         // 1192, 1454, 1455 and the groups below
    bool directionEnabled = false;        // 1196, 1194, 1195
    bool rasterAngleEnabled = false;      // 1456, 1457, 1458
    bool rampEnabled = false;             // 1464, 1005, 1191
    int flatImage = 277;
    int strategyImage = 292;
    bool calculateEnabled = false;
    std::string unitsText;  // 1085, 1184, 1191
    std::string safeZText;  // 1058
    std::string homeText;   // 1054
};
uiTapercutFormView TapercutFormRefresh(const uiTapercutFormModel& model);

// The form's entries for re-editing and recalculation ("TapercutFlatToolpathDialog"):
// load and calculate on a fresh model each time; `edit` opens the Qt form.
void RegisterTapercutFormEditingDialog(std::function<bool(mcToolpath&)> edit);
