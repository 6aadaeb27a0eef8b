#pragma once
// The bevel carving form in the toolpath toolbox (template 564, caption 703,
// icon 564): a thin window over uiBevelCarveFormModel (forms/toolpath/core),
// controls by id. Command 33241 opens it; re-editing a bevel toolpath opens it
// on that one. Only V-bits can be chosen.
//
//     auto form = std::make_unique<uiBevelCarveForm>(true);
//     uiShowToolpathForm(std::move(form), 564, 703, 564);   then OnInitDialog
//
// User-interface thread only.
#include "uiBevelCarveFormModel.h"
#include "uiMachiningTemplateDialog.h"

class QButtonGroup;

class uiBevelCarveForm : public uiMachiningTemplateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 564;
    static constexpr int kCaptionId = 703;
    static constexpr int kIconId = 564;
    static constexpr int kCommand = 33241;

    explicit uiBevelCarveForm(bool inTaskPanel, QWidget* parent = nullptr);
    ~uiBevelCarveForm() override;

    uiToolpathFormModel& Model() override { return model_; }
    uiBevelCarveFormModel& BevelModel() { return model_; }

    bool OnInitDialog() override;
    bool OnSelectionChanged() override;
    QString GetToolName(int controlId) override;
    void DoDataExchange(bool save);

    void OnCalculate();
    // 1845: the depth where the bevels meet into 1183 (only a depth above 0).
    void OnCalculateMinimumDepth();

private:
    void Build();
    void RunToolDialog(bool edit);

    uiBevelCarveFormModel model_;
    QButtonGroup* direction_ = nullptr;
};

// Command 33241 and the form's editing hook; called once at start-up.
void uiRegisterBevelCarveForm();
