#pragma once
// The profile form in the toolpath toolbox (templates 276/563, captions
// 348/688/698/689, icons 276/578/579 by mode): a thin window over
// uiProfileMachineFormModel (forms/toolpath/core), controls by id, with its
// option pages (uiProfileOptionPages.h), the pass depth dialog and the way out
// to the tabs form and back.
//
//     auto form = std::make_unique<uiProfileMachineForm>(nullptr, PROFILE_NORMAL, true);
//     ShowProfileForm(std::move(form));         // shows it, then OnInitDialog
//
// User-interface thread only.
#include <functional>
#include <memory>

#include "uiMachiningTemplateDialog.h"
#include "uiProfileMachineFormModel.h"
#include "uiToolpathDialogData.h"

class uiProfileAdvancedTabs;

class uiProfileMachineForm : public uiMachiningTemplateDialog {
    Q_OBJECT
public:
    // `data` (may be null): the state the tabs form hands back; the form restores
    // it in OnInitDialog and then deletes it.
    uiProfileMachineForm(std::unique_ptr<uiToolpathDialogData> data, int mode, bool inTaskPanel,
                         QWidget* parent = nullptr);
    ~uiProfileMachineForm() override;

    uiToolpathFormModel& Model() override { return model_; }
    uiProfileMachineFormModel& ProfileModel() { return model_; }
    int GetDialogTemplateId() const { return static_cast<int>(uiProfileMachineFormModel::DialogTemplateId(model_.Mode())); }
    int GetCaptionId() const { return static_cast<int>(uiProfileMachineFormModel::CaptionId(model_.Mode())); }
    int GetIconId() const { return static_cast<int>(uiProfileMachineFormModel::IconId(model_.Mode())); }

    bool OnInitDialog() override;
    bool OnSelectionChanged() override;
    void SetTaskPanelItem(QWidget* item) override;
    QString GetToolName(int controlId) override;
    void DoDataExchange(bool save);
    // The form's and every page's refresh.
    void RefreshAll();
    uiProfileAdvancedTabs* Pages() const { return pages_; }
    // The side-and-direction picture lit now (293-298).
    int LitPicture() const { return litPicture_; }

    void OnCalculate();
    void OnClose();
    void OnSelectTool();
    void OnEditTool();
    void OnEditPasses();
    // 1235: the state into dialog data, the tabs form shown in this form's place.
    void OnEditTabs();

private:
    void Build();
    void ReplaceTool(std::unique_ptr<mcTool> tool);

    uiProfileMachineFormModel model_;
    std::unique_ptr<uiToolpathDialogData> dialogData_;
    uiProfileAdvancedTabs* pages_ = nullptr;
    int litPicture_ = 0;
};

// Shows a profile form in the toolpath toolbox with its mode's ids, then sets it up.
bool ShowProfileForm(std::unique_ptr<uiProfileMachineForm> form);
// How the pass depth dialog runs (tests answer it); the default runs it modally.
void SetPassDepthDialogRunner(std::function<int(class uiPassDepthDialog&)> run);
// Commands 32896 (profile form) and 33063 (tabs form) at the MainFrame level,
// and the profile toolpaths' re-edit entry. uiRegisterToolpathForms calls it.
void uiRegisterProfileForms();
