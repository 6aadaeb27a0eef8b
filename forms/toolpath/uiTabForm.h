#pragma once
// The holding-tabs form in the toolpath toolbox (template 275, caption 347,
// icon 275): a thin window over uiTabFormModel (forms/toolpath/core). Opened
// on its own (command 33063) or from the profile form's edit-tabs button,
// whose state it holds until Close hands it to a new profile form.
//
//     ShowTabForm(std::make_unique<uiTabForm>(nullptr));   // shows it, then OnInitDialog
//
// While it lives the design view's tab tool is the active tool; when that tool
// is deactivated from elsewhere, OnTabToolDeactivated closes the form as Close
// does. User-interface thread only.
#include <memory>

#include "uiTabFormModel.h"
#include "utTaskPanelDlg.h"

class uiToolpathDialogData;

class uiTabForm : public utTaskPanelDlg {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 275;
    static constexpr int kCaptionId = 347;
    static constexpr int kIconId = 275;

    explicit uiTabForm(std::unique_ptr<uiToolpathDialogData> data, QWidget* parent = nullptr);
    ~uiTabForm() override;

    uiTabFormModel& Model() { return model_; }
    bool OnInitDialog() override;
    bool OnSelectionChanged() override;
    void DoDataExchange(bool save);

    void OnAddTabs();
    void OnRemoveTabs();
    // Close (2): back to the profile form when opened from one, else the toolbox reset.
    void OnCancel();
    void OnTabToolDeactivated() { OnCancel(); }

private:
    void Build();
    void Spin(int id, int delta);

    uiTabFormModel model_;
};

bool ShowTabForm(std::unique_ptr<uiTabForm> form);
