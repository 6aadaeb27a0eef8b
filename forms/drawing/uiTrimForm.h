#pragma once
// The trim form of the drawing toolbox (template 607, caption 727): whether
// the trim tool joins the vectors it trimmed when it is put away. It owns its
// headless model (view2d/core vcTrimTool.h); closing writes "AutoJoinVectors".
//
//     auto form = std::make_unique<uiTrimForm>();     // "vcTrimTool" active
//     form->OnInitDialog();                           // check box from the setting
//
// Opened by command 33252. uiRegisterEditingForms() registers the fillet and
// trim forms with their commands. User-interface thread only.
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "vcTrimTool.h"

class uiTrimForm : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 607, kCaption = 727, kCommand = 33252;
    static constexpr int kAutoJoin = 1000, kAutoJoinCaption = 1900, kClose = 2;

    uiTrimForm();
    ~uiTrimForm() override;
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    vcTrimFormModel& Model() const { return *model_; }

private:
    std::unique_ptr<vcTrimFormModel> model_;
};

// Registers the fillet (33161) and trim (33252) forms.
void uiRegisterEditingForms();
