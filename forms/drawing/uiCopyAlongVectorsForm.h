#pragma once
// The copy along vectors form of the drawing toolbox (command 33144): copy the
// first selected object (1527) or a circle (1528) of diameter 1016; space the
// copies by distance (1486, 1014, even spacing 1525) or by count (1487, 1015/1523);
// align them with the path (1000); put them on a new layer (1526); copy 1 and
// close 2. It owns its headless model (view2d/core vcCopyAlongVectorsFormModel.h)
// and binds controls to it by id.
//
//     auto form = std::make_unique<uiPasteAlongVectors>();   // values from the profile
//     form->OnInitDialog();                                  // units and control states
//
// While a run goes on the form is busy: its window is disabled and close does
// nothing. User-interface thread only.
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "vcCopyAlongVectorsFormModel.h"

class uiPasteAlongVectors : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    uiPasteAlongVectors();
    ~uiPasteAlongVectors() override;
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    vcCopyAlongVectorsFormModel& Model() const { return *model_; }

private:
    bool UpdateControlStates();
    void OnSpin(int qtStep);
    void ApplyPasteAlongVectors();
    std::unique_ptr<vcCopyAlongVectorsFormModel> model_;
};

// Command 33144, and the model's new-layer rule (the layer window's default
// names and its creation step). Called by uiRegisterCopyForms.
void uiRegisterCopyAlongVectorsForm();
