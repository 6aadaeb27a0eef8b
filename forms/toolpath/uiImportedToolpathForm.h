#pragma once
// The imported toolpath form in the toolpath toolbox (template 345, caption 379,
// icon 345): another tool, name, start depth or the job's position data for a
// toolpath no strategy form can rebuild. Opened only by re-editing (a toolpath
// whose form is "uiImportedToolpathForm", or any with Shift and Ctrl held). Its
// rules are uiImportedToolpathFormModel's; this widget binds controls by id.
//
//     auto form = std::make_unique<uiImportedToolpathForm>(true);
//     form->Model().LoadFromToolpath(&toolpath);
//     ShowImportedToolpathForm(std::move(form));
//
// User-interface thread only.
#include <memory>

#include "uiImportedToolpathFormModel.h"
#include "utTaskPanelDlg.h"

class uiImportedToolpathForm : public utTaskPanelDlg {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 345;
    static constexpr int kCaptionId = 379;
    static constexpr int kIconId = 345;
    static constexpr const char* kNoToolpathText = "uiImportedToolpathForm::OnInitDialog - no toolpath selected!";

    explicit uiImportedToolpathForm(bool inTaskPanel, QWidget* parent = nullptr);
    ~uiImportedToolpathForm() override;

    uiImportedToolpathFormModel& Model() { return model_; }

    bool OnInitDialog() override;
    // Tool name and apply's state; whether the form has a tool.
    bool OnSelectionChanged() override;
    void DoDataExchange(bool save);
    void UpdateUnitsLabels();
    void OnEditTool();
    void OnApply();

private:
    void Build();

    uiImportedToolpathFormModel model_;
    bool inTaskPanel_;
    bool loading_ = false;  // the controls are being filled: no edit flags
};

bool ShowImportedToolpathForm(std::unique_ptr<uiImportedToolpathForm> form);
// The form's re-edit hook; called once at start-up.
void uiRegisterImportedToolpathForm();
