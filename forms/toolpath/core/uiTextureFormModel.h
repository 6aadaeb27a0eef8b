#pragma once
// The texture form without its window: rows of short random strokes over the
// material (or inside the selected closed vectors), or the selected vectors
// themselves in pattern mode, each cut as a scoop by a contour-group toolpath;
// and the form's settings saved to and loaded from vector texture files. The Qt
// form (forms/toolpath/uiTextureForm) binds its controls to this model;
// re-editing, recalculation, templates and scripts use it alone.
//
//     uiTextureFormModel m;                     // default name, no tool
//     m.LoadLastUsedValues();                   // section "uiTextureForm", "Texture.default"
//     m.record.Depth.SetValue(2);
//     RunCalculate(m, inputs, host);            // the sliders set the ratios first
//     m.SaveTextureFile(path);                  // 338, 151, 336 as the case may be
//
// Stored parameters: the record's "_tpd" keys, "EditingDialog" "TextureForm" and
// the filter's keys; no "ToolpathType". Older toolpaths' flat keys ("Depth",
// "Length", "Stepover", "Stepalong", "Angle", "StartDepth" and the four
// "...SliderVal") are read too. Lengths are the job's units. A failed Calculate
// shows only its own messages (no 285) and changes nothing.
// User-interface thread only.
#include <functional>
#include <memory>
#include <string>

#include "mcOperationParameterData.h"
#include "mcToolpathPosData.h"
#include "uiToolpathFormModel.h"
#include "vcGeometryFilter.h"

class mcTool;
class mcToolpath;
class utProgressBar;
class vdContourGroup;
class veEntityGroup;

class uiTextureFormModel : public uiToolpathFormModel {
public:
    static constexpr const char* kSection = "uiTextureForm";
    static constexpr const char* kEditingDialog = "TextureForm";
    static constexpr const char* kDefaultToolFile = "Texture.default";
    static constexpr std::int32_t kDefaultToolVersion = 1;
    static constexpr std::int32_t kDefaultToolCount = 1;
    static constexpr unsigned kNamePattern = 332;
    static constexpr unsigned kProgressText = 339;
    // Overlaps above this are no texture: the strokes would never move on.
    static constexpr double kMaxOverlap = 0.99;

    uiTextureFormModel();
    ~uiTextureFormModel() override;

    mcTextureParameterData record;
    utUuid toolpathId{};
    mcToolpathPosData posData;
    vcGeometryFilter filter;
    std::unique_ptr<mcTool> tool;
    std::string lastTexturePath;  // the file last saved or loaded, for this form's life

    // Length and Stepover above 0 and a tool: what Calculate and saving need.
    bool InputsUsable() const;

    // ---- uiToolpathFormModel -------------------------------------------------------------
    const mcTool* GetTool(double* depth) const override;  // the Depth value
    vcGeometryFilter& Filter() override { return filter; }
    const utUuid& EditedToolpathId() const override { return toolpathId; }
    void SetEditedToolpathId(const utUuid& id) override { toolpathId = id; }
    // Refuses (silently) unusable inputs; then the sliders set the ratios.
    bool CheckValues() override;
    // With a progress bar (string 339) when interactive.
    mcToolpath* CreateToolpath(bool interactive, bool previews) override;
    void LoadLastUsedValues() override;
    void SaveLastUsedValues() override;
    bool LoadFromToolpath(mcToolpath& toolpath) override;

    // ---- texture files -------------------------------------------------------------------
    // 338 for unusable inputs, 151 when the file cannot be made, 336 when it cannot
    // be written (the file that was there stays as it was). Nothing without a tool.
    bool SaveTextureFile(const std::string& path);
    // 151 when it cannot be opened, else the reader's message for a refused file;
    // Length, Depth and Stepover scaled from the file's tool radius to this
    // form's. The model is unchanged on every failure. Nothing without a tool.
    bool LoadTextureFile(const std::string& path);
    // Where the file dialogs start: the last file, else the vector-textures
    // folder and string 334.
    std::string TextureDialogStart() const;

    // ---- the kind's static operations ------------------------------------------------------
    // Registered with the toolpath manager and returned, or null.
    static mcToolpath* CreateToolpath(bool showMessages, const mcTextureParameterData& record,
                                      const utUuid& toolpathId, const mcToolpathPosData& posData,
                                      const vcGeometryFilter& filter, const mcTool* tool, utProgressBar* progress);
    // The stroke lines: the selected vectors (pattern mode) or rows clipped to
    // the boundary; `sourceVectors` gets the selection they came from (none for
    // the material rectangle). Null when there are none.
    static std::unique_ptr<vdContourGroup> CreateStrokeLines(bool showMessages, const mcTextureParameterData& record,
                                                             std::unique_ptr<veEntityGroup>& sourceVectors,
                                                             utProgressBar* progress);
    static void SaveToolpathParameters(mcToolpath& toolpath, mcTextureParameterData& record,
                                       const vcGeometryFilter& filter);
    static bool ReadToolpathParameters(mcToolpath& toolpath, mcTextureParameterData& record,
                                       vcGeometryFilter& filter);
    static bool ReadTemplate(mcToolpath* toolpath, mcTextureParameterData& record, utUuid& toolpathId,
                             vcGeometryFilter& filter, std::unique_ptr<mcTool>& tool);
};

// Whether the typed values let Calculate and saving run (1204, 1205 and 1131
// above 0, 1208 at most 99).
bool TextureInputsValid(double length, double depth, double stepover, double overlapPercent);

// The label beside a slider (1206 length, 1207 depth, 1209 stepover, 1210
// overlap) at position p for the value in its edit, in the job's units.
std::string TextureSliderLabel(int slider, int position, double editValue, bool inMM);

void RegisterTextureFormEditingDialog(std::function<bool(mcToolpath&)> edit);
