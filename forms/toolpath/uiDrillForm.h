#pragma once
// The drilling form in the toolpath toolbox (template 278, caption 355, icon
// 278): a thin window over uiDrillFormModel (forms/toolpath/core), controls by id.
//
//     auto form = std::make_unique<uiDrillForm>(true);   // a new toolpath
//     uiShowInToolpathToolbox(std::move(form), 278, 355, 278);   then OnInitDialog
//
// User-interface thread only.
#include "uiDrillFormModel.h"
#include "uiMachiningTemplateDialog.h"

class uiDrillForm : public uiMachiningTemplateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 278;
    static constexpr int kCaptionId = 355;
    static constexpr int kIconId = 278;

    explicit uiDrillForm(bool inTaskPanel, QWidget* parent = nullptr);
    ~uiDrillForm() override;

    uiToolpathFormModel& Model() override { return model_; }
    uiDrillFormModel& DrillModel() { return model_; }

    // A new form reads the last-used values first; then the controls.
    bool OnInitDialog() override;
    // The refresh hook: the base's status text, then the form's rules.
    bool OnSelectionChanged() override;
    QString GetToolName(int controlId) override;
    // save: controls into the model (depths absolute, sequencing rebuilt);
    // otherwise the model into the controls.
    void DoDataExchange(bool save);

    void OnCalculate();
    void OnSelectTool();
    void OnEditTool();
    void OnPeckDrillClicked();

private:
    void Build();

    uiDrillFormModel model_;
    bool writing_ = false;
};
