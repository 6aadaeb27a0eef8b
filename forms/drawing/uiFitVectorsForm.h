#pragma once
// The bitmap tracing form (template 347) of the drawing toolbox: mode radios,
// the colours/threshold slider, the colour swatches and check boxes, the
// highlight picker, the corner and area sliders, "replace previous" and Trace.
// Its headless model (view2d/core vcTraceFormModel.h) holds every value and
// state; the form binds its controls by id to it and owns the settle timer.
//
//     auto form = std::make_unique<uiFitVectorsForm>();
//     form->OnInitDialog();
//
// The settle timer is a restartable single-shot QTimer (1 s unless a test
// sets another interval): every selection change restarts it, and it tells
// the model once the selection has been still that long. Tests hand in a fake
// model. uiRegisterFitVectorsForm() registers the form with the document
// command 33126. User-interface thread only.
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "vcTraceFormModel.h"

class QTimer;

class uiFitVectorsForm : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 347;
    static constexpr int kSettleMilliseconds = 1000;

    // Null: the real model.
    explicit uiFitVectorsForm(std::unique_ptr<vcTraceFormModel> model = nullptr);
    ~uiFitVectorsForm() override;
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    vcTraceFormModel& Model() const { return *model_; }
    QTimer& SettleTimer() const { return *settle_; }
    void SetSettleInterval(int milliseconds);

private:
    void Build();
    void BuildColourGroup();
    void ShowStates();
    void SetSliderRanges();
    void OnSettled();
    // Reads the check boxes and the picker, then the model's states (OnOptionChanged).
    void OnOptionChanged();
    void PickHighlight();

    std::unique_ptr<vcTraceFormModel> model_;
    QTimer* settle_ = nullptr;
    bool loading_ = false;  // set while the model's values are written into the controls
};

void uiRegisterFitVectorsForm();
