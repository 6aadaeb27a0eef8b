#pragma once
// The base of the toolpath strategy forms: a task-panel form that watches the
// document's selection and carries the vector-selection controls (1964, the
// status text 1960 and the select-vectors button 1959) and the two group boxes
// 1986 and 1983. Everything it decides is the headless model's
// (uiToolpathFormModel.h, uiGeometrySelectorModel.h); it shows and forwards.
//
//     class uiDrillForm : public uiMachiningTemplateDialog {
//         uiToolpathFormModel& Model() override { return model_; }
//     };
//
// User-interface thread only.
#include <memory>
#include <vector>

#include "utTaskPanelDlg.h"
#include "vcSelectionList.h"

class QLabel;
class mcPocketParameterData;
class mcTool;
class uiToolpathFormModel;

class uiMachiningTemplateDialog : public utTaskPanelDlg, public vcSelectionMonitor {
    Q_OBJECT
public:
    static constexpr int kSettingsGroupId = 1986;
    static constexpr int kVectorsGroupId = 1983;
    static constexpr int kSelectionCaptionId = 1964;
    static constexpr int kSelectionStatusId = 1960;
    static constexpr int kSelectButtonId = 1959;

    // `inTaskPanel`: style the group boxes as the toolbox's panels.
    explicit uiMachiningTemplateDialog(bool inTaskPanel, QWidget* parent = nullptr);
    ~uiMachiningTemplateDialog() override;

    virtual uiToolpathFormModel& Model() = 0;

    // The task-panel base's set-up, then the group boxes' style when in a panel.
    bool OnInitDialog() override;
    // Sets the status text from the filter's FilterUsed; forms call it first.
    bool OnSelectionChanged() override;
    // Button 1959: the geometry selector (skipped with Ctrl held), then the status.
    void OnSelectVectors();
    bool InTaskPanel() const { return inTaskPanel_; }

    // vcSelectionMonitor: a change the form did not make itself clears FilterUsed.
    void SelectionChanged() override;

protected:
    // Button 2, Close: the shared OnCloseForm, which resets the toolpath toolbox
    // (the toolbox removes and deletes this form). For forms whose Close does
    // nothing more; a form calls it once its button row is built.
    void ConnectCloseForm();
    // The vector-selection group at `top` (form coordinates), the width given.
    void BuildSelectorControls(int top, int width);
    // Calculate through the forms' road (Ctrl from the keyboard, the program's
    // preview and 3D settings). True when the 3D view took over: the preview
    // form has then replaced (and deleted) this form, so nothing of it may be
    // touched afterwards.
    bool CalculateModel();
    // The tool database dialog over `kinds`: a new tool (the current one offered
    // as the start) or, with `edit`, the current one edited. Null when cancelled,
    // when nothing was chosen, or for `edit` without a current tool.
    std::unique_ptr<mcTool> ChooseTool(const mcTool* current, const std::vector<int>& kinds, bool edit);
    // The clearing rows the pocket, V-carving and 3D finishing forms share, between
    // their controls and `record`: the cut direction (radios 1194/1195), offset or
    // raster (1454/1455), the raster angle (1457), ramping (1460) and its distance
    // (1005). Saving keeps a value that is no usable number as it was.
    void ExchangeClearingRows(mcPocketParameterData& record, bool save);

private:
    void SetStatusText(unsigned id);

    bool inTaskPanel_;
    QLabel* status_ = nullptr;
};

// Shows a toolpath form in the toolpath toolbox, then sets it up (its controls
// need the panel's colours). False when the toolbox refused it.
bool uiShowToolpathForm(std::unique_ptr<uiMachiningTemplateDialog> form, int templateId, int captionId, int iconId);
