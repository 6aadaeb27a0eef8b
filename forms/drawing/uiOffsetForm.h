#pragma once
// The offset form of the drawing toolbox (command 32867): distance 1014, the
// direction radios 1013 (outwards) and 1012 (inwards), sharp corners 1000, the
// units label 1061, offset 1 and close 2. It owns its headless model
// (view2d/core vcOffsetFormModel.h) and only binds controls to it by id.
//
//     auto form = std::make_unique<COffsetForm>();   // values from the profile
//     form->OnInitDialog();                          // select tool, fields filled
//
// User-interface thread only.
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "vcOffsetFormModel.h"

class COffsetForm : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    COffsetForm();
    ~COffsetForm() override;
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    COffsetFormModel& Model() const { return *model_; }

private:
    void ApplyOffset();
    std::unique_ptr<COffsetFormModel> model_;
};

// The offset (32867) and join (32994) forms with their document commands.
void uiRegisterOffsetAndJoinForms();
