#pragma once
// The model of the curve fit form: replaces or supplements the selected vectors
// with copies fitted with arcs, Bézier curves or straight lines that stay
// within a band around them (CreateArcFittedCopy, approx/vdArcFittedCopy.h).
// The form leaves the select tool active (transform mode off) and does not
// watch the selection.
//
//     uiCurveFitFormModel m;                          // four values from "CurveFit"
//     uiCurveFitFormModel::SetToleranceField(-0.1);   // kept as 0.1 (job units)
//     m.ApplyCurveFit();                              // one undo step (595)
//
// Values are process-wide. The tolerance, the corner settings and the replace
// choice come back from the profile with each form; the fit kind, the band's
// side and the two option boxes keep their values for the run only. Every fit
// that got as far as the fitting writes all eight entries.
//
// The band around each source reaches `plus` to one side and `minus` to the
// other (which side is positive is the fitting operation's business): side 0
// both t, side 1 only plus, side 2 only minus. A tolerance that is 0 or not
// finite, a corner angle that is not finite, or no open document beeps
// (3000 Hz, 250 ms); nothing usable selected shows message 102, a fit that
// gives nothing message 597 (the drawing then stays as it was).
// User-interface thread only.
#include "vcDrawingFormModel.h"

inline constexpr int kCurveFitUndoId = 595;
inline constexpr unsigned kCurveFitNothingSelectedMsg = 102, kCurveFitFailedMsg = 597;
inline constexpr int kCurveFitBeepHz = 3000, kCurveFitBeepMs = 250;

// The form's values, shared by every curve fit form of the run.
struct uiCurveFitValues {
    int curveFitMode = 0;       // 0 arcs, 1 Bézier curves, 2 straight lines
    int toleranceSide = 0;      // 0 both sides, 1 plus side only, 2 minus side only
    double tolerance = 0.01;    // job units, never negative
    bool preserveCorners = true;
    double sharpCornerAngle = 60.0;  // degrees, never negative
    bool replaceSelection = false;
    bool useFillets = false;
    bool useDV = false;
};

class uiCurveFitFormModel : public vcDrawingFormModel {
public:
    // Reads "Tolerance", "PreserveCorners", "SharpCornerAngle" and
    // "ReplaceSelection", each with the run's value as fallback; a stored number
    // that is negative or not finite keeps the fallback.
    uiCurveFitFormModel();
    ~uiCurveFitFormModel() override;

    static uiCurveFitValues& Values();
    // Back to the start values, for tests.
    static void ResetProcessValues();

    // The fields' values: their absolute values are kept.
    static void SetToleranceField(double typed);
    static void SetAngleField(double typed);
    // The band (plus, minus) for the values' side and tolerance.
    static void GetBand(double& plus, double& minus);
    // The corner angle handed to the fitting: 0 (no corner kept) unless corners
    // are preserved.
    static double CornerAngle();

    // The select tool active in the open document, transform mode off.
    void OnInitDialog();
    // True when fitted vectors were added.
    bool ApplyCurveFit();

    // vcSelectionMonitor: never attached, so never asked.
    bool CanSelect(vcCadObject*) override { return true; }

private:
    void WriteProfile() const;
};
