#pragma once
// The 3D finishing form in the toolpath toolbox (template 530, caption 572, icon
// 530), opened only by re-editing a finishing toolpath: it shows and edits the
// settings; Calculate does nothing here, since such toolpaths are rebuilt by
// recalculation (uiFinishMachineFormModel.h). This widget binds controls by id.
//
// User-interface thread only.
#include "uiFinishMachineFormModel.h"
#include "uiMachiningTemplateDialog.h"

class uiFinishMachineForm : public uiMachiningTemplateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 530;
    static constexpr int kCaptionId = 572;
    static constexpr int kIconId = 530;

    explicit uiFinishMachineForm(bool inTaskPanel, QWidget* parent = nullptr);
    ~uiFinishMachineForm() override;

    uiToolpathFormModel& Model() override { return model_; }
    uiFinishMachineFormModel& FinishModel() { return model_; }

    bool OnInitDialog() override;
    bool OnSelectionChanged() override;
    QString GetToolName(int controlId) override;
    void DoDataExchange(bool save);

private:
    void Build();
    void RunToolDialog(bool edit);

    uiFinishMachineFormModel model_;
};

// The form's editing hook; called once at start-up.
void uiRegisterFinishMachineForm();
