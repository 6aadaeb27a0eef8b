#pragma once
// The wrap text dialog (template 426) of the drawing toolbox: lays one
// selected one-line text along one selected vector. It owns its headless
// model (view2d/core vcWrapTextModel.h), which decides what Apply does and
// which controls are usable; the dialog binds its controls by id to it.
//
//     auto dialog = std::make_unique<uiWrapTextDialog>();
//     dialog->OnInitDialog();          // units label, slider ranges, states
//
// Every control change reads the controls into the model and refreshes the
// enabled states; the model's selection changes reload the scale slider.
// uiRegisterWrapTextDialog() registers it with the document command 33134.
// User-interface thread only.
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "vcWrapTextModel.h"

class uiWrapTextDialog : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 426;
    uiWrapTextDialog();
    ~uiWrapTextDialog() override;
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    // Reads the controls, then enables them by the model (the Part's UpdateControlStates).
    void UpdateControlStates();
    vcWrapTextModel& Model() const { return *model_; }

private:
    void Build();
    void ShowStates();
    std::unique_ptr<vcWrapTextModel> model_;
    bool loading_ = false;  // set while the model's values are written into the controls
};

void uiRegisterWrapTextDialog();
