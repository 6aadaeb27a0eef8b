#pragma once
// The pocket form in the toolpath toolbox (template 277; caption 352 and icon 277,
// or 691 and 577 in inlay mode): a thin window over uiPocketMachineFormModel
// (forms/toolpath/core), controls by id. Command 33029 opens it in normal mode;
// re-editing a pocket or its clearance toolpath opens it on the pair.
//
//     auto form = std::make_unique<uiPocketMachineForm>(POCKET_NORMAL, true);
//     ShowPocketMachineForm(std::move(form));   // toolbox, then OnInitDialog
//
// User-interface thread only.
#include "uiMachiningTemplateDialog.h"
#include "uiPocketMachineFormModel.h"

class QButtonGroup;

class uiPocketMachineForm : public uiMachiningTemplateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 277;
    static constexpr int kCommand = 33029;

    uiPocketMachineForm(std::int32_t mode, bool inTaskPanel, QWidget* parent = nullptr);
    ~uiPocketMachineForm() override;

    uiToolpathFormModel& Model() override { return model_; }
    uiPocketMachineFormModel& PocketModel() { return model_; }
    int GetCaptionId() const { return model_.InlayMode() ? 691 : 352; }
    int GetIconId() const { return model_.InlayMode() ? 577 : 277; }

    // A new form reads the last-used values and default tools first; the group
    // gets its UUID; list 1459 takes its texts keeping its index; then the controls.
    bool OnInitDialog() override;
    bool OnSelectionChanged() override;
    // 1188: the pocket tool's name, 1191: the clearance tool's.
    QString GetToolName(int controlId) override;
    // save: controls into the model; otherwise the model into the controls.
    void DoDataExchange(bool save);
    void SetUnitLabels();

    void OnCalculate();
    void OnUseAreaClearTool();
    void OnClimb();
    void OnConventional();
    void OnControlChanged();
    void OnSelectTool();
    void OnEditTool();
    void OnSelectClearTool();
    void OnEditClearTool();

private:
    void Build();
    void RunToolDialog(std::unique_ptr<mcTool>& tool, const std::vector<int>& kinds, bool edit);

    uiPocketMachineFormModel model_;
    QButtonGroup* strategy_ = nullptr;
    QButtonGroup* direction_ = nullptr;
};

// Shows the form in the toolbox with its mode's caption and icon.
bool ShowPocketMachineForm(std::unique_ptr<uiPocketMachineForm> form);
// Command 33029 and the form's editing hook; called once at start-up.
void uiRegisterPocketMachineForm();
