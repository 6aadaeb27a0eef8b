#pragma once
// The V-carving form in the toolpath toolbox (template 250, caption 117, icon
// 250): a thin window over uiTapercutFormModel (forms/toolpath/core), controls by
// id. Command 32894 opens it (styled as a toolbox panel unless Ctrl is held);
// re-editing a carving or its clearance toolpath opens it on the pair.
//
//     auto form = std::make_unique<uiTapercutForm>(true);   // a new toolpath pair
//     uiShowInToolpathToolbox(std::move(form), 250, 117, 250);   then OnInitDialog
//
// User-interface thread only.
#include "uiMachiningTemplateDialog.h"
#include "uiTapercutFormModel.h"

class QButtonGroup;

class uiTapercutForm : public uiMachiningTemplateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 250;
    static constexpr int kCaptionId = 117;
    static constexpr int kIconId = 250;
    static constexpr int kCommand = 32894;

    explicit uiTapercutForm(bool inTaskPanel, QWidget* parent = nullptr);
    ~uiTapercutForm() override;

    uiToolpathFormModel& Model() override { return model_; }
    uiTapercutFormModel& TapercutModel() { return model_; }

    // A new form reads the last-used values and default tools first; the group
    // gets its UUID; then the controls.
    bool OnInitDialog() override;
    // The refresh: the base's status text, then the form's rules; whether
    // Calculate may run.
    bool OnSelectionChanged() override;
    // 1188: the carving tool's name, 1189: the clearance tool's.
    QString GetToolName(int controlId) override;
    // save: controls into the model; otherwise the model into the controls.
    void DoDataExchange(bool save);
    void SetUnitLabels();

    void OnCalculate();
    void OnFlatBottom();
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
    // The tool dialog in select or edit mode over `tool`; a chosen copy replaces it.
    void RunToolDialog(std::unique_ptr<mcTool>& tool, const std::vector<int>& kinds, bool edit);

    uiTapercutFormModel model_;
    QButtonGroup* strategy_ = nullptr;
    QButtonGroup* direction_ = nullptr;
};

// Command 32894 and the form's editing hook; called once at start-up.
void uiRegisterTapercutForm();
