#pragma once
// The bevel carving form without its window: a V-bit bevels the edges of every
// selected closed vector, region by region (an outer vector with its holes),
// with clearing passes first when the depth needs more than one stepdown. The
// Qt form (forms/toolpath/uiBevelCarveForm) binds its controls to this model;
// re-editing, recalculation, templates and scripts use it alone.
//
//     uiBevelCarveFormModel m;                  // default name, no tool
//     m.LoadLastUsedValues();                   // section "uiBevelCarveForm", "BevelCarving.default"
//     m.params.CutDepth = m.CalculateMinimumBevelDepth(m.tool.get(), true);
//     RunCalculate(m, inputs, host);            // uiToolpathFormModel.h
//
// Stored parameters: the record's "_bcpd" keys, the sequencing keys,
// "EditingDialog" "uiBevelCarveForm", "ToolpathType" "BevelCarving" and the
// filter's keys. Lengths are the job's units. User-interface thread only.
#include <functional>
#include <memory>
#include <string>

#include "mcOperationParameterData.h"
#include "mcSequencingData.h"
#include "mcToolpathPosData.h"
#include "uiToolpathFormModel.h"
#include "vcGeometryFilter.h"

class mcCompositeToolpath;
class mcTool;
class mcToolpath;
class vdContourGroup;
class veEntityGroup;

class uiBevelCarveFormModel : public uiToolpathFormModel {
public:
    static constexpr const char* kSection = "uiBevelCarveForm";
    static constexpr const char* kEditingDialog = "uiBevelCarveForm";
    static constexpr const char* kToolpathType = "BevelCarving";
    static constexpr const char* kDefaultToolFile = "BevelCarving.default";
    static constexpr std::int32_t kDefaultToolVersion = 1;
    static constexpr std::int32_t kDefaultToolCount = 1;
    static constexpr unsigned kNamePattern = 702;
    static constexpr unsigned kShallowQuestion = 704;
    static constexpr double kDefaultCutDepth = 1.0;
    // How far short of the depth where the bevels meet a cut may stop unasked.
    static constexpr double kShallowMarginMM = 0.05;
    static constexpr double kShallowMarginInch = 0.001968503937;

    uiBevelCarveFormModel();
    ~uiBevelCarveFormModel() override;

    mcBevelCarveParameterData params;
    utUuid toolpathId{};
    mcSequencingData sequencing;
    mcToolpathPosData posData;
    vcGeometryFilter filter;
    std::unique_ptr<mcTool> tool;  // a V-bit

    void RebuildSequencing();
    bool SetStartDepth(double value);
    bool SetCutDepth(double value);

    // ---- uiToolpathFormModel -------------------------------------------------------------
    const mcTool* GetTool(double* cutDepth) const override;
    vcGeometryFilter& Filter() override { return filter; }
    const utUuid& EditedToolpathId() const override { return toolpathId; }
    void SetEditedToolpathId(const utUuid& id) override { toolpathId = id; }
    // The cut deeper than the material asks first (127, OK/Cancel).
    bool CheckValues() override;
    mcToolpath* CreateToolpath(bool interactive, bool previews) override;
    void LoadLastUsedValues() override;
    void SaveLastUsedValues() override;
    bool LoadFromToolpath(mcToolpath& toolpath) override;

    // ---- the kind's static operations ------------------------------------------------------
    // The depth at which the V-bit is as wide as the selection's widest place (its
    // profile height at the largest clearance of the closed vectors' diagram), in
    // the job's units; 0 without tool, document or usable vectors (102 for an
    // empty selection, whatever `showMessages`).
    static double CalculateMinimumBevelDepth(const mcTool* tool, bool showMessages);
    // From the selection: 102 (interactive) without one; the toolpath registered
    // and returned, or null with 285 when interactive. A failure never deletes
    // the edited toolpath nor its preview.
    static mcToolpath* CreateToolpath(bool interactive, const mcBevelCarveParameterData& params,
                                      const utUuid& toolpathId, const mcSequencingData& sequencing,
                                      const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                      const mcTool* tool, bool previews);
    // The composite of the regions' passes, owned by the caller, or null: no
    // diagram, no nesting, no pass count, or 704 answered No (interactive,
    // `cancelled` set).
    static std::unique_ptr<mcCompositeToolpath> BuildBevelToolpath(
        vdContourGroup* contours, const veEntityGroup* selection, bool selectionFlag,
        const mcBevelCarveParameterData& params, const mcSequencingData& sequencing,
        const mcToolpathPosData& posData, const vcGeometryFilter& filter, const mcTool* tool, bool interactive,
        bool* cancelled);
    // The 2D preview: the tool's offsets out to 1.1 x the largest clearance, kind
    // 1, keyed by the toolpath. False when nothing could be made.
    static bool MakeBevelPreview(vdContourGroup* contours, const mcToolpath* toolpath, const mcTool* tool);
    static void SaveToolpathParameters(const char* kind, mcToolpath& toolpath, mcBevelCarveParameterData& params,
                                       const mcSequencingData& sequencing, const vcGeometryFilter& filter);
    static bool ReadToolpathParameters(mcToolpath& toolpath, mcBevelCarveParameterData& params,
                                       mcSequencingData& sequencing, vcGeometryFilter& filter);
    static bool ReadTemplate(mcToolpath* toolpath, mcBevelCarveParameterData& params, utUuid& toolpathId,
                             mcSequencingData& sequencing, vcGeometryFilter& filter, std::unique_ptr<mcTool>& tool);
};

// What the bevel form shows after every change, control ids as the form's.
struct uiBevelCarveFormView {
    std::string toolName;        // 1188 (string 258 without a tool)
    bool toolNameEnabled = false;
    bool editToolEnabled = false;   // 1178
    bool calculateEnabled = false;  // 1 and 1845: with a tool
    std::string unitsText;          // 1085, 1184
    std::string safeZText;          // 1058
    std::string homeText;           // 1054
};
uiBevelCarveFormView BevelCarveFormRefresh(const uiBevelCarveFormModel& model);

void RegisterBevelCarveFormEditingDialog(std::function<bool(mcToolpath&)> edit);
