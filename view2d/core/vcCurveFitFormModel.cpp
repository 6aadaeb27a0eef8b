/*
 * Replaces or supplements the selected contours with arc-fitted copies. The settings live in one
 * process-wide record that the form edits through the field setters; the constructor refreshes
 * part of it from the profile. ApplyCurveFit gathers the selected contours, asks GetBand and
 * CornerAngle for the limits, and fits before it touches the document, so a failed fit leaves the
 * drawing and the undo list as they were.
 */
#include "vcCurveFitFormModel.h"

#include <cmath>

#include "CorvaneCadDoc.h"
#include "apCommandChecks.h"
#include "umUndoRedoState.h"
#include "utMessageBox.h"
#include "utProfile.h"
#include "vdArcFittedCopy.h"
#include "vdContourGroup.h"
#include "veEntityGroup.h"

namespace {

constexpr const char* kSection = "CurveFit";
// The notice style of the form's messages.
constexpr unsigned kNoticeStyle = 0x80;

// Rejects NaN and infinity as well as negative values. Zero passes here, though ApplyCurveFit
// later refuses a tolerance of zero.
bool NotNegative(double v) { return std::isfinite(v) && v >= 0.0; }

}  // namespace

uiCurveFitValues& uiCurveFitFormModel::Values() {
    static uiCurveFitValues values;
    return values;
}

void uiCurveFitFormModel::ResetProcessValues() { Values() = uiCurveFitValues{}; }

// Tolerance, corner settings and replacement are read from the profile; the fit mode, tolerance
// side, fillet and DV choices keep what the process-wide record holds.
uiCurveFitFormModel::uiCurveFitFormModel() : vcDrawingFormModel("vcSelectTool", kSection) {
    uiCurveFitValues& v = Values();
    v.tolerance = ReadDouble("Tolerance", v.tolerance, NotNegative);
    v.preserveCorners = ProfileGetBool(kSection, "PreserveCorners", v.preserveCorners);
    v.sharpCornerAngle = ReadDouble("SharpCornerAngle", v.sharpCornerAngle, NotNegative);
    v.replaceSelection = ProfileGetBool(kSection, "ReplaceSelection", v.replaceSelection);
}

uiCurveFitFormModel::~uiCurveFitFormModel() = default;

// The sign is dropped, so a typed -0.5 is stored as 0.5. NaN passes through and is caught in
// ApplyCurveFit.
void uiCurveFitFormModel::SetToleranceField(double typed) { Values().tolerance = std::fabs(typed); }

void uiCurveFitFormModel::SetAngleField(double typed) { Values().sharpCornerAngle = std::fabs(typed); }

// Splits the one tolerance into two limits: 0.1 gives 0.1 and 0.1 for side 0, 0.1 and 0 for side
// 1, 0 and 0.1 for side 2. Another side value gives an empty band.
void uiCurveFitFormModel::GetBand(double& plus, double& minus) {
    const uiCurveFitValues& v = Values();
    const double t = v.tolerance;
    switch (v.toleranceSide) {
        case 0: plus = t, minus = t; break;
        case 1: plus = t, minus = 0.0; break;
        case 2: plus = 0.0, minus = t; break;
        default: plus = 0.0, minus = 0.0; break;
    }
}

// An angle of 0 is what the fitting receives when corners are not to be preserved; the stored
// angle itself is kept.
double uiCurveFitFormModel::CornerAngle() {
    const uiCurveFitValues& v = Values();
    return v.preserveCorners ? v.sharpCornerAngle : 0.0;
}

void uiCurveFitFormModel::OnInitDialog() {
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) doc->ActivateSelectTool(0, false);
}

bool uiCurveFitFormModel::ApplyCurveFit() {
    const uiCurveFitValues& v = Values();
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    // A stray angle from the profile or a script must not reach the fitting.
    if (!(v.tolerance > 0.0) || !std::isfinite(v.tolerance) || !std::isfinite(v.sharpCornerAngle) || !doc) {
        apBeep(kCurveFitBeepHz, kCurveFitBeepMs);
        return false;
    }
    // The document deletes the replaced sources only through its view: without
    // one the fitted copies would land beside sources it could not remove.
    if (v.replaceSelection && !doc->GetCadView()) return false;
    const veEntityGroup entities(doc->GetSelection(), true);
    if (entities.GetCount() == 0) {
        ShowMessageBoxId(kCurveFitNothingSelectedMsg, kNoticeStyle);
        return false;
    }
    // Taken before RemoveSelectedObjects below, since the fit needs the sources while they are
    // still selected.
    std::unique_ptr<vdContourGroup> sources = doc->GetSelectedContourGroup(&entities, nullptr, true, false, true);
    if (!sources || sources->Count() == 0) return false;
    double plus = 0.0, minus = 0.0;
    GetBand(plus, minus);
    std::unique_ptr<vdContourGroup> result = CreateArcFittedCopy(*sources, v.curveFitMode, plus, minus, v.useFillets,
                                                                 v.useDV, false, true, CornerAngle(), 0.0);
    bool added = false;
    if (!result || result->Count() == 0) {
        ShowMessageBoxId(kCurveFitFailedMsg, kNoticeStyle);
    } else {
        // The batch opens only once there is a result, and it spans both removal and adding, so
        // one undo brings the sources back and takes the fitted contours away.
        doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kCurveFitUndoId, true));
        if (v.replaceSelection) doc->RemoveSelectedObjects();
        // Ownership of the result passes to the document here; a null return means nothing was
        // added and makes the method return false.
        added = doc->AddContoursAsObjects(std::move(result), false, true, kCurveFitUndoId, false, nullptr, -1) !=
                nullptr;
        doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kCurveFitUndoId, false));
        doc->Refresh2DView(true);
    }
    // Runs after a failed fit too, but not after the early returns above, so refused values are
    // not stored.
    WriteProfile();
    return added;
}

void uiCurveFitFormModel::WriteProfile() const {
    const uiCurveFitValues& v = Values();
    WriteInt("CurveFitMode", v.curveFitMode);
    WriteInt("ToleranceSide", v.toleranceSide);
    WriteDouble("Tolerance", v.tolerance);
    ProfileWriteBool(kSection, "PreserveCorners", v.preserveCorners);
    WriteDouble("SharpCornerAngle", v.sharpCornerAngle);
    ProfileWriteBool(kSection, "ReplaceSelection", v.replaceSelection);
    ProfileWriteBool(kSection, "UseFillets", v.useFillets);
    ProfileWriteBool(kSection, "UseDV", v.useDV);
}
