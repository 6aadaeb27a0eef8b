#pragma once
// The 3D roughing form without its window, and what the 3D finishing form
// shares with it. Roughing clears the material above the document's composite
// 3D model, leaving an allowance on it: Z-level roughing (three strategies,
// three profile orders) or raster roughing along X or Y, inside the selected
// closed vectors or the whole material area. No command opens the form; its
// toolpaths are rebuilt by recalculation and templates (interactive false):
//
//     uiRoughMachineFormModel m;
//     m.LoadFromToolpath(toolpath);              // record, tool, filter, vectors
//     m.CreateToolpath(false, true);             // rebuilt in the toolpath's place
//
// Building: the tolerance is the default 3D one, a fifth of it for a block under
// 75 mm (3 in) in both width and height; the allowance left is at least twice
// the tolerance; the lowest Z is the higher of the model's base and the block's
// bottom. The relief machining manager (reliefmachining/) builds the moves.
//
// Failure (null, nothing changed): no document or model manager, a selection
// with no closed vector, a missing or blank composite model, values that are
// not usable numbers, or a builder that makes nothing.
//
// Stored parameters: the roughing record's "_pkpd" keys, "EditingDialog"
// "uiRoughMachineForm", "ToolpathType" "RoughMachine" and the filter's keys.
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
class utProgressBar;
class vdContourGroup;
class veEntityGroup;

// ---- shared by the 3D forms ---------------------------------------------------------------

// The boundary of a 3D toolpath: the selection's closed vectors (duplicates
// dropped), or with no selection the block's 2D box as one closed rectangle; Z 0.
// Null when the selection gives no closed vector. `selection` receives the
// selection's entity group (empty without one).
std::unique_ptr<vdContourGroup> ReliefFormBoundary(bool interactive, std::unique_ptr<veEntityGroup>& selection);
// The boundary offset once by `allowance` (outwards for a positive one); an offset
// that gives nothing leaves it as it was.
void OffsetReliefBoundary(std::unique_ptr<vdContourGroup>& boundary, double allowance);
// The 3D tolerance the roughing uses for a block of that width and height.
double RoughingTolerance(double tolerance, double blockWidth, double blockHeight, bool inMM);

// The record as the form's controls leave it: an angle of 45 or less 0, else
// 90; a negative roughing allowance 0; a strategy other than 1 or 2 0; a
// profile other than 0 or 2 1.
void NormaliseRoughingRecord(mcRoughMachineData& record);

class uiRoughMachineFormModel : public uiToolpathFormModel {
public:
    static constexpr const char* kSection = "uiRoughMachineForm";
    static constexpr const char* kEditingDialog = "uiRoughMachineForm";
    static constexpr const char* kToolpathType = "RoughMachine";
    static constexpr const char* kDefaultToolFile = "RoughMachine.default";
    static constexpr unsigned kNamePattern = 574;
    // The relief machining kind and hint of a roughing build.
    static constexpr std::int32_t kMachiningKind = 6;

    uiRoughMachineFormModel();
    ~uiRoughMachineFormModel() override;

    mcRoughMachineData record;  // its Id: the edited toolpath
    mcToolpathPosData posData;
    vcGeometryFilter filter;
    std::unique_ptr<mcTool> tool;

    const mcTool* GetTool(double* cutDepth) const override;
    vcGeometryFilter& Filter() override { return filter; }
    const utUuid& EditedToolpathId() const override { return record.Id; }
    void SetEditedToolpathId(const utUuid& id) override { record.Id = id; }
    mcToolpath* CreateToolpath(bool interactive, bool previews) override;
    // The registry values and default tool of a new form (the form writes none).
    void LoadLastUsedValues() override;
    void SaveLastUsedValues() override {}
    bool LoadFromToolpath(mcToolpath& toolpath) override;

    static mcToolpath* CreateToolpath(bool interactive, const mcRoughMachineData& record,
                                      const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                      const mcTool* tool, utProgressBar* progress);
    static void SaveToolpathParameters(mcRoughMachineData record, const vcGeometryFilter& filter, mcToolpath& toolpath);
    static bool ReadTemplate(mcToolpath* toolpath, mcRoughMachineData& record, vcGeometryFilter& filter,
                             std::unique_ptr<mcTool>& tool);
};

// The form's entries for re-editing and recalculation ("uiRoughMachineForm").
void RegisterRoughMachineEditingDialog(std::function<bool(mcToolpath&)> edit);
