#pragma once
// The quick engrave dialog without its window: engraves the selected vectors
// with one tool, as an outline (a profile on the vectors, passes from the tool's
// stepdown) or a fill (the pocket calculation in engraving mode: offset or
// raster passes, a raster optionally cross-hatched, optional nose-cone passes).
// The dialog (forms/toolpath/uiQuickEngraveDialog.h) adds the machine-file
// saver; Calculate and the stored form are here, so recalculation runs alone.
//
//     uiQuickEngraveModel m;                    // default name (496), no tool
//     m.LoadLastUsedValues();                   // section "uiQuickEngraveDialog", "QuickEngrave.default"
//     m.record.CutDepth = 1.5;  m.doOutline = true;
//     m.Calculate(previews);                    // binds the model to the new toolpath
//
// Binding: the record's Id is the toolpath the dialog made last (nil: none). A
// successful Calculate binds it, so the next one replaces that toolpath; a
// failed one unbinds it and leaves the toolpath in the list (the profile and
// pocket calculations keep an edited toolpath when they fail).
//
// Stored parameters: the pocket record's "_pkpd" keys, "EditingDialog"
// "uiQuickEngraveDialog" (over the calculation's own; its "ToolpathType"
// stays), "DoOutline", the filter's keys, and "_SimulationMinZ" for a
// diamond-drag tool or nose-cone passes.
//
// Units: the job's (IsAppInMM). User-interface thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mcPocketParameterData.h"
#include "mcToolpathPosData.h"
#include "uiToolpathFormModel.h"
#include "vcGeometryFilter.h"

class mcTool;
class mcToolpath;
class vdProgress;

class uiQuickEngraveModel : public uiToolpathFormModel {
public:
    static constexpr const char* kSection = "uiQuickEngraveDialog";
    static constexpr const char* kEditingDialog = "uiQuickEngraveDialog";
    static constexpr const char* kDefaultToolFile = "QuickEngrave.default";
    static constexpr std::int32_t kDefaultToolVersion = 1;
    static constexpr std::int32_t kDefaultToolCount = 1;
    static constexpr unsigned kNamePattern = 496;
    static constexpr int kMaxNoseConePasses = 100;

    // Default name, the engraving record's starting values, no tool.
    uiQuickEngraveModel();
    ~uiQuickEngraveModel() override;

    mcPocketParameterData record;  // its Id: the bound toolpath
    mcToolpathPosData posData;
    vcGeometryFilter filter;
    bool doOutline = true;
    std::unique_ptr<mcTool> tool;

    // ---- uiToolpathFormModel -------------------------------------------------------------
    const mcTool* GetTool(double* cutDepth) const override;
    vcGeometryFilter& Filter() override { return filter; }
    const utUuid& EditedToolpathId() const override { return record.Id; }
    void SetEditedToolpathId(const utUuid& id) override { record.Id = id; }
    mcToolpath* CreateToolpath(bool interactive, bool previews) override;
    void LoadLastUsedValues() override;
    void SaveLastUsedValues() override;
    bool LoadFromToolpath(mcToolpath& toolpath) override;

    // The Calculate button: the tool checked (its messages, no stepover test),
    // the last-used values written, the calculation run interactively. Returns
    // the new toolpath (the model bound to it) or null (the model unbound).
    // Without 2D previews the simulation model is made when missing and the
    // 3D view shown.
    mcToolpath* Calculate(bool previews);
    // The nose-cone spin: a step of 0 or less adds a pass, a positive one takes
    // one away; held to 1..100.
    void StepNoseConePasses(int delta);

    // ---- the kind's static operations --------------------------------------------------------
    static mcToolpath* CreateToolpath(bool interactive, bool doOutline, const mcPocketParameterData& record,
                                      const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                      const mcTool* tool, vdProgress* progress, bool previews);
    static void SaveToolpathParameters(bool doOutline, mcPocketParameterData record, const vcGeometryFilter& filter,
                                       mcToolpath& toolpath);
    // The depth below the surface the simulation must reach (diamond drag: the
    // profile's height at half the line width, else 0.1 mm / 0.004 in; nose-cone
    // passes: their depth); false when the simulation needs none.
    static bool SimulationDepth(const mcTool& tool, const mcPocketParameterData& record, double& depth);
    static bool ReadTemplate(mcToolpath* toolpath, bool& doOutline, mcPocketParameterData& record,
                             vcGeometryFilter& filter, std::unique_ptr<mcTool>& tool);
};

// The dialog's entries for re-editing and recalculation ("uiQuickEngraveDialog").
void RegisterQuickEngraveEditingDialog(std::function<bool(mcToolpath&)> edit);

// What the dialog shows after every change; control ids as the dialog's.
struct uiQuickEngraveView {
    int picture = 450;            // 450 outline; 449 raster, 448 cross-hatched; 452 offset
    bool fillEnabled = false;     // 1502, 1131, 1086, 1454, 1455
    bool rasterEnabled = false;   // 1456, 1457, 1458, 2011
    bool noseConeEnabled = false; // 1493, 1491, 1190, 1492, 1494, 1495
    std::string toolName;         // 1498 (string 258 without a tool)
    bool toolNameEnabled = false;
    bool editToolEnabled = false; // 1497
    bool calculateEnabled = false;
    std::string unitsText;        // 1184, 1086, 1190
    std::string safeZText;        // 1058
    std::string homeText;         // 1054
};
uiQuickEngraveView QuickEngraveRefresh(const uiQuickEngraveModel& model);
