#pragma once
// The envelope distortion dialog of the drawing toolbox (command 33265): the
// mode radios 2000-2002 (box, one guide curve, two guide curves), distort 1
// and close 2 while choosing; once one envelope distorter alone is selected,
// the push-like buttons 1996 (move it with the select tool) and 1995 (edit the
// envelope's nodes) and 1026 (make it permanent). The information text 1673 and
// the pictures 545 (the selection suits the mode) and 544 (it does not) follow
// the selection; the group box 1997 holds the mode radios. It owns its headless
// model (view2d/core vcEnvelopeDistortionModel.h) and only shows its states.
//
//     auto dialog = std::make_unique<uiDistortComponentDialog>();  // select tool, transform mode
//     dialog->OnInitDialog();                                      // radio 2000, states shown
//
// Registered by uiRegisterCurveFitAndDistortionForms (uiCurveFitForm.h).
// User-interface thread only.
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "vcEnvelopeDistortionModel.h"

class QButtonGroup;

class uiDistortComponentDialog : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    static constexpr int kCommand = 33265, kCaption = 769;
    static constexpr int kBoxMode = 2000, kOneGuide = 2001, kTwoGuides = 2002;
    static constexpr int kSelectEnvelope = 1996, kEditNodes = 1995, kFinish = 1026, kInfo = 1673;
    static constexpr int kGroupBox = 1997, kSuitablePicture = 545, kUnsuitablePicture = 544;
    static constexpr int kDistort = 1, kClose = 2;

    uiDistortComponentDialog();
    ~uiDistortComponentDialog() override;
    bool OnInitDialog() override;
    // The pictures say in words whether the selection suits the mode.
    QString GetToolName(int controlId) override;
    uiDistortComponentModel& Model() const { return *model_; }

private:
    // The model's states onto the controls.
    void ShowStates();
    std::unique_ptr<uiDistortComponentModel> model_;
    QButtonGroup* modes_ = nullptr;
};
