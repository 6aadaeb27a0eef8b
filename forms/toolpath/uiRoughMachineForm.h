#pragma once
// The 3D roughing form in the toolpath toolbox (template 531, caption 575, icon
// 531), opened only by re-editing a roughing toolpath: it shows and edits the
// settings; Calculate does nothing here, since such toolpaths are rebuilt by
// recalculation (uiRoughMachineFormModel.h). This widget binds controls by id.
//
//     auto form = std::make_unique<uiRoughMachineForm>(true);
//     form->RoughModel().LoadFromToolpath(toolpath);
//     uiShowToolpathForm(std::move(form), 531, 575, 531);
//
// User-interface thread only.
#include "uiMachiningTemplateDialog.h"
#include "uiRoughMachineFormModel.h"

class uiRoughMachineForm : public uiMachiningTemplateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 531;
    static constexpr int kCaptionId = 575;
    static constexpr int kIconId = 531;

    explicit uiRoughMachineForm(bool inTaskPanel, QWidget* parent = nullptr);
    ~uiRoughMachineForm() override;

    uiToolpathFormModel& Model() override { return model_; }
    uiRoughMachineFormModel& RoughModel() { return model_; }

    // A new form reads the registry values first; the controls are filled and
    // read straight back, which normalises the record.
    bool OnInitDialog() override;
    bool OnSelectionChanged() override;
    QString GetToolName(int controlId) override;
    void DoDataExchange(bool save);

private:
    void Build();
    void UpdateStrategyControls();
    void RunToolDialog(bool edit);

    uiRoughMachineFormModel model_;
};

// The form's editing hook; called once at start-up.
void uiRegisterRoughMachineForm();
