#pragma once
// The fluting form in the toolpath toolbox (template 565, caption 707, icon
// 565): a thin window over uiFlutingFormModel (forms/toolpath/core), controls by
// id. Command 33243 opens it; re-editing a fluting toolpath opens it on that one.
// While it is open the start of every vector is marked in the 2D view.
//
//     auto form = std::make_unique<uiFlutingForm>(true);
//     uiShowToolpathForm(std::move(form), 565, 707, 565);   then OnInitDialog
//
// User-interface thread only.
#include "uiFlutingFormModel.h"
#include "uiMachiningTemplateDialog.h"

class QButtonGroup;

class uiFlutingForm : public uiMachiningTemplateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 565;
    static constexpr int kCaptionId = 707;
    static constexpr int kIconId = 565;
    static constexpr int kCommand = 33243;

    explicit uiFlutingForm(bool inTaskPanel, QWidget* parent = nullptr);
    ~uiFlutingForm() override;

    uiToolpathFormModel& Model() override { return model_; }
    uiFlutingFormModel& FlutingModel() { return model_; }

    bool OnInitDialog() override;
    bool OnSelectionChanged() override;
    QString GetToolName(int controlId) override;
    void DoDataExchange(bool save);

    void OnCalculate();
    void OnSelectTool();
    void OnEditTool();
    // 1856: qtStep +1 (up) or -1 (down).
    void OnRampRatioSpin(int qtStep);

private:
    void Build();
    void RunToolDialog(bool edit);

    uiFlutingFormModel model_;
    QButtonGroup* fluteType_ = nullptr;
    QButtonGroup* rampType_ = nullptr;
    QButtonGroup* rampMode_ = nullptr;
};

// Command 33243 and the form's editing hook; called once at start-up.
void uiRegisterFlutingForm();
