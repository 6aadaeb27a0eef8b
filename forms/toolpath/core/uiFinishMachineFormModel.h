#pragma once
// The 3D finishing form without its window: an area-clearance pattern (offset
// or raster passes) inside the selected closed vectors or the material area,
// dropped onto the document's composite 3D model with the tool's shape, so the
// tool follows the model's surface. Its record is the pocket record, of which it
// uses a few fields; arcs are never kept (the drop cutter samples the moves). No
// command opens the form; recalculation and templates rebuild its toolpaths:
//
//     uiFinishMachineFormModel m;
//     m.LoadFromToolpath(toolpath);
//     m.CreateToolpath(false, false);
//
// Failure: a missing or blank composite model shows message 669 (also when not
// interactive) and builds nothing; a selection without closed vectors, a
// failed nesting tree or Voronoi diagram, or values that are not usable numbers
// give null silently.
//
// Stored parameters: the pocket record's "_pkpd" keys, "EditingDialog"
// "uiFinishMachineForm", "ToolpathType" "FinishMachine" and the filter's keys.
//
// Units: the job's (IsAppInMM). User-interface thread only.
#include <functional>
#include <memory>

#include "mcPocketParameterData.h"
#include "mcToolpathPosData.h"
#include "uiToolpathFormModel.h"
#include "vcGeometryFilter.h"

class mcTool;
class mcToolpath;
class utProgressBar;

class uiFinishMachineFormModel : public uiToolpathFormModel {
public:
    static constexpr const char* kSection = "uiFinishMachineForm";
    static constexpr const char* kEditingDialog = "uiFinishMachineForm";
    static constexpr const char* kToolpathType = "FinishMachine";
    static constexpr const char* kDefaultToolFile = "FinishMachine.default";
    static constexpr unsigned kNamePattern = 573;
    static constexpr unsigned kNoModelId = 669;

    uiFinishMachineFormModel();
    ~uiFinishMachineFormModel() override;

    mcPocketParameterData record;  // its Id: the edited toolpath
    mcToolpathPosData posData;
    vcGeometryFilter filter;
    std::unique_ptr<mcTool> tool;

    const mcTool* GetTool(double* cutDepth) const override;
    vcGeometryFilter& Filter() override { return filter; }
    const utUuid& EditedToolpathId() const override { return record.Id; }
    void SetEditedToolpathId(const utUuid& id) override { record.Id = id; }
    mcToolpath* CreateToolpath(bool interactive, bool previews) override;
    void LoadLastUsedValues() override;
    void SaveLastUsedValues() override {}
    bool LoadFromToolpath(mcToolpath& toolpath) override;

    static mcToolpath* CreateToolpath(bool interactive, const mcPocketParameterData& record,
                                      const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                      const mcTool* tool, utProgressBar* progress, bool previews);
    static void SaveToolpathParameters(mcPocketParameterData record, const vcGeometryFilter& filter,
                                       mcToolpath& toolpath);
    static bool ReadTemplate(mcToolpath* toolpath, mcPocketParameterData& record, vcGeometryFilter& filter,
                             std::unique_ptr<mcTool>& tool);
};

void RegisterFinishMachineEditingDialog(std::function<bool(mcToolpath&)> edit);

// The picture the finishing form shows (291/292 offset, 439 raster without a
// profile pass, 440-443 raster with one) and whether the cut direction applies.
int FinishFormPicture(const mcPocketParameterData& record);
bool FinishFormDirectionEnabled(const mcPocketParameterData& record);
