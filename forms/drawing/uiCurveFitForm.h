#pragma once
// The curve fit form of the drawing toolbox (command 33221): the fit kind
// radios 1724-1726 (arcs, Béziers, lines), the band's side radios 1729-1731
// (both, plus, minus), the tolerance 1727 with its units label 1061, keep
// corners 1802 with the corner angle 1005 (captions 1153 and 1562, live only
// while corners are kept), replace the selection 1803, the options 1000
// (fillets) and 1728, fit 1 and close 2. It owns its headless model
// (view2d/core vcCurveFitFormModel.h) and only binds controls to it by id.
//
//     auto form = std::make_unique<uiCurveFitForm>();   // four values from the profile
//     form->OnInitDialog();                             // select tool, fields filled
//
// uiRegisterCurveFitAndDistortionForms() registers this form and the envelope
// distortion dialog with their commands. User-interface thread only.
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "vcCurveFitFormModel.h"

class QButtonGroup;

class uiCurveFitForm : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    static constexpr int kCommand = 33221, kCaption = 596;
    static constexpr int kArcs = 1724, kBeziers = 1725, kLines = 1726;
    static constexpr int kBothSides = 1729, kPlusSide = 1730, kMinusSide = 1731;
    static constexpr int kTolerance = 1727, kUnits = 1061, kPreserveCorners = 1802, kAngle = 1005;
    static constexpr int kAngleCaption = 1153, kAngleUnits = 1562, kReplace = 1803, kFillets = 1000, kDV = 1728;
    static constexpr int kFit = 1, kClose = 2;

    uiCurveFitForm();
    ~uiCurveFitForm() override;
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    // 1153, 1005 and 1562 live exactly while corners are kept.
    bool UpdateControlStates();
    uiCurveFitFormModel& Model() const { return *model_; }

private:
    void ApplyCurveFit();
    std::unique_ptr<uiCurveFitFormModel> model_;
    QButtonGroup* modes_ = nullptr;
    QButtonGroup* sides_ = nullptr;
};

// The curve fit form (33221) and the envelope distortion dialog (33265).
void uiRegisterCurveFitAndDistortionForms();
