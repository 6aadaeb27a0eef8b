#pragma once
// The fillet form of the drawing toolbox (template 480, caption 519): the
// fillet radius and the type of corner the fillet tool makes. It owns its
// headless model (view2d/core vcFilletTool.h), which the tool reads as the
// toolbox's current form; closing writes "FilletRadius" and "FilletType".
//
//     auto form = std::make_unique<uiFilletForm>();   // "vcFilletTool" active
//     form->OnInitDialog();                           // field and radios filled
//
// Opened by command 33161 (uiRegisterEditingForms). User-interface thread only.
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "vcFilletTool.h"

class uiFilletForm : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 480, kCaption = 519, kCommand = 33161;
    static constexpr int kRadius = 1008, kUnits = 1061, kClose = 2;
    static constexpr int kTypeRadios[3] = {1883, 1884, 1885};

    uiFilletForm();
    ~uiFilletForm() override;
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    vcFilletFormModel& Model() const { return *model_; }

private:
    std::unique_ptr<vcFilletFormModel> model_;
};
