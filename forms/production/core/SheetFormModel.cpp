/*
 * Runs a material setup form on three blocks: the job's own, initial_ as it was at construction,
 * and working_, which the controls edit. OnInitDialog comes first, because it fills the controls,
 * measures the design and records the opening settings that ApplySettings compares against.
 * UpdatePreview copies working_ into the job block and moves the design by a transform remembered
 * in applied_. OnOK keeps the result, while OnCancel goes through RestoreOriginal, which inverts
 * applied_ and puts initial_ back.
 */
#include "SheetFormModel.h"

#include <algorithm>
#include <cmath>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "dcDocumentShell.h"
#include "mcRotaryWrap.h"
#include "mcToolpathManager.h"
#include "mcToolpathPosData.h"
#include "uiJobSetupHost.h"
#include "utProfile.h"
#include "utWorkingFlag.h"

namespace {

// Counts rather than flags: if two models overlap, destroying one leaves the open queries true for
// the other.
int gOpenForms = 0;
int gNewDocumentForms = 0;

constexpr const char* kNewFileSection = "NewFileMaterialBlock";
constexpr const char* kFormSection = "uiSheetForm";
constexpr const char* kPlateOrCylinder = "PlateOrCylinder";
// An origin point closer than this to (0, 0) in both axes is no offset.
constexpr double kOffsetShown = 0.0001;
// How far from identity an applied transform may be and still count as none.
constexpr double kIdentityTolerance = 0.00001;
constexpr double kZoomMargin = 0.1;

}  // namespace

// The values in these three presets are positional and follow the field order of SheetFormOptions,
// so a field inserted there must be inserted here too.
SheetFormOptions SheetFormOptions::ForJobSetupCommand() {
    return {false, kZoomToExtentsCommand, true, true, true, true, false};
}

SheetFormOptions SheetFormOptions::ForNewDocument() {
    return {true, kZoomToExtentsCommand, true, true, false, false, true};
}

SheetFormOptions SheetFormOptions::ForFileWithoutMaterial(bool imported) {
    return {false, kZoomToExtentsCommand, false, true, false, imported, false};
}

SheetFormModel::SheetFormModel(mcMaterialBlock* jobBlock, const SheetFormOptions& options)
    : jobBlock_(jobBlock), options_(options) {
    // With a null job block both copies stay default-constructed, and UpdatePreview, ApplySettings
    // and OnOK check the pointer before writing through it.
    if (jobBlock_) initial_ = working_ = *jobBlock_;
    ReadIndices();
    controls.designOptionsEnabled = options_.designOptions;
    ++gOpenForms;
    if (options_.newDocument) {
        ++gNewDocumentForms;
        uiGetJobSetupHost().SetStartupPanelPainting(false);
    }
}

SheetFormModel::~SheetFormModel() {
    --gOpenForms;
    if (options_.newDocument) {
        --gNewDocumentForms;
        uiGetJobSetupHost().SetStartupPanelPainting(true);
    } else {
        uiGetJobSetupHost().FocusDesignView();
    }
}

bool SheetFormModel::IsJobSetupFormOpen() { return gOpenForms > 0; }
bool SheetFormModel::IsNewDocumentSetupOpen() { return gNewDocumentForms > 0; }

// The finite test is there for infinity, which would pass the comparison with 0; NaN fails both.
bool SheetFormModel::IsUsableSize(double value) { return std::isfinite(value) && value > 0.0; }

void SheetFormModel::ReadIndices() {
    controls.unitsIndex = working_.InMM ? 1 : 0;
    // Any stored Z origin other than top reads as bottom, and an XY origin outside the known range
    // is clamped, so the indices always name an existing choice.
    controls.zZeroIndex = working_.ZOrigin == mcMBZOrigin::Z_TOP ? 0 : 1;
    controls.xyOriginIndex = std::clamp<int>(working_.XYOrigin, mcMBXYOrigin::BLC, mcMBXYOrigin::CENTRE);
}

void SheetFormModel::Reload() {
    ReadIndices();
    controls.thickness = working_.GetThickness();
    controls.width = working_.GetWidth();
    controls.height = working_.GetHeight();
    // From here until the user types, Store takes width and height from the working block and not
    // from the controls.
    controls.widthTyped = controls.heightTyped = false;
    const gePoint2 origin = working_.IsDefined() ? working_.GetXYOrigin() : gePoint2(0.0, 0.0);
    // Only ever ticks the offset box: an origin of (0, 2) ticks it, while (0.00005, 0) leaves it
    // as it was.
    if (std::fabs(origin.x) > kOffsetShown || std::fabs(origin.y) > kOffsetShown) controls.useOffset = true;
    controls.offsetX = origin.x;
    controls.offsetY = origin.y;
}

// Moves the controls into working_ as one unit. If any value is refused, Setup is skipped
// altogether, so a typed width of 0 also holds back a new thickness, unit or origin.
void SheetFormModel::Store() {
    const double width = controls.widthTyped ? controls.width : working_.GetWidth();
    const double height = controls.heightTyped ? controls.height : working_.GetHeight();
    const gePoint2 origin(controls.offsetX, controls.offsetY);
    const std::int32_t zOrigin = controls.zZeroIndex == 0 ? mcMBZOrigin::Z_TOP : mcMBZOrigin::Z_BOTTOM;
    // Setup refuses sizes of 0 or less and NaN; infinity and a non-finite origin
    // are refused here, and the block keeps its last good state.
    if (IsUsableSize(width) && IsUsableSize(height) && IsUsableSize(controls.thickness) && std::isfinite(origin.x) &&
        std::isfinite(origin.y)) {
        working_.Setup(controls.unitsIndex == 1, width, height, controls.thickness, controls.xyOriginIndex, origin,
                       zOrigin);
    }
}

bool SheetFormModel::OnSelectionChanged() {
    if (inSelectionChanged_) return controls.okEnabled;
    inSelectionChanged_ = true;
    controls.designOptionsEnabled = options_.designOptions;
    // Clearing the offset box zeroes both offsets, so the next Store puts the origin back at (0,
    // 0).
    if (!controls.useOffset) controls.offsetX = controls.offsetY = 0.0;
    controls.offsetEnabled = controls.useOffset;
    controls.okEnabled = IsUsableSize(controls.width) && IsUsableSize(controls.height);
    inSelectionChanged_ = false;
    return controls.okEnabled;
}

int SheetFormModel::OnUnitsClicked(bool inches) {
    const int index = inches ? 0 : 1;
    if (controls.unitsIndex == index) return 0;
    // Read before Store, which already passes the new unit to Setup.
    const bool oldInMM = working_.InMM;
    controls.unitsIndex = index;
    Store();
    int delay = 0;
    if (options_.scaleOnUnitChange && options_.unitsChangeable) {
        // Store has labelled the old numbers with the new unit. The first call puts the old label
        // back without converting and the second converts: 10 inches, briefly 10 mm, is 10 inches
        // again and then 254 mm. In the other branch 10 inches simply becomes 10 mm.
        working_.SetUnits(oldInMM, false);
        working_.SetUnits(!inches, true);
        delay = kPreviewAfterUnitsMs;
    } else {
        working_.SetUnits(!inches, false);  // a refused store must not keep the old unit
    }
    Reload();
    return delay;
}

// Changes the controls only; working_ follows at the next Store.
void SheetFormModel::OnDefaultPosition() {
    controls.zZeroIndex = 0;
    controls.xyOriginIndex = mcMBXYOrigin::CENTRE;
    OnSelectionChanged();
}

SheetSettings SheetFormModel::Gather() {
    Store();
    SheetSettings s;
    s.valid = true;
    // Follows the same typed-or-block rule as Store, so a size the user never typed is compared at
    // the block's own value.
    s.width = controls.widthTyped ? controls.width : working_.GetWidth();
    s.height = controls.heightTyped ? controls.height : working_.GetHeight();
    s.zZeroOnTop = controls.zZeroIndex == 0;
    s.thickness = controls.thickness;
    s.xyOriginKind = controls.xyOriginIndex;
    s.useOffset = controls.useOffset;
    s.offsetX = controls.offsetX;
    s.offsetY = controls.offsetY;
    s.centreDesign = controls.centreDesign;
    s.inMM = controls.unitsIndex == 1;
    s.scaleDesign = controls.scaleDesign;
    return s;
}

geMatrix3 SheetFormModel::ComputeDesignTransform() {
    Store();
    SheetTransformOptions o;
    o.scaleUnits = options_.scaleOnUnitChange && options_.unitsChangeable;
    o.scaleDesign = controls.scaleDesign;
    o.centreDesign = controls.centreDesign;
    // The leading :: is needed, as the member of the same name would otherwise hide the free
    // function. The transform runs from initial_ to working_ on bounds taken at opening, so it
    // applies to the untouched design and not to one already moved.
    return ::ComputeDesignTransform(initial_, working_, o, designBounds_);
}

// Replaces the previous transform instead of adding to it, keeping applied_ equal to what the
// objects currently carry. If a shift of 10 is in place and 15 is now wanted, the objects move by
// -10 and then by 15, ending at 15 and not 25.
void SheetFormModel::ApplyDesignTransform() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    CompositeUpdateGuard guard = SuspendCompositeModelUpdates(doc->GetModelManager(), true, true);
    // Undone whenever it is not exactly identity: a transform within the identity
    // tolerance that was applied must still be taken back, or Cancel would not
    // bring the design back to where it started.
    bool undone = false;
    geMatrix3 inverse;
    if (!(applied_ == IdentityMatrix2D()) && applied_.Inverse(inverse)) {
        doc->TransformAllObjects(inverse);
        undone = true;
    }
    // Reset before the new transform is judged, so that a refused one leaves applied_ saying that
    // nothing is applied.
    applied_ = IdentityMatrix2D();
    const geMatrix3 t = ComputeDesignTransform();
    // A transform that is not finite or collapses the design could never be
    // undone: the design stays where it is.
    if (IsUsableDesignTransform(t) && !t.IsIdentity(kIdentityTolerance)) {
        applied_ = t;
        doc->TransformAllObjects(t);
        undone = true;
    }
    // The flag is also set by a new transform, so it really means that objects moved; one refresh
    // covers both moves.
    if (undone) doc->Refresh2DView(true);
}

void SheetFormModel::OnDesignCheckbox() {
    if (applying_) return;
    utWorkingFlag guard(&applying_);
    ApplyDesignTransform();
}

// An unusable width or height leaves block, design and view alone. Otherwise the block is written
// first, so the zoom at the end works with the new material.
void SheetFormModel::UpdatePreview() {
    if (!IsUsableSize(controls.width) || !IsUsableSize(controls.height)) return;
    Store();
    if (jobBlock_) *jobBlock_ = working_;
    ApplyDesignTransform();
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) doc->ZoomToMaterial(kZoomMargin);
}

void SheetFormModel::RestoreOriginal() {
    if (applying_ || !jobBlock_) return;
    utWorkingFlag guard(&applying_);
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    geMatrix3 inverse;
    if (doc && !(applied_ == IdentityMatrix2D()) && applied_.Inverse(inverse)) {
        CompositeUpdateGuard composite = SuspendCompositeModelUpdates(doc->GetModelManager(), true, true);
        doc->TransformAllObjects(inverse);
        doc->Refresh2DView(true);
    }
    // Resetting this keeps a second call from moving the design back twice. The block is restored
    // even when no document is open.
    applied_ = IdentityMatrix2D();
    *jobBlock_ = initial_;
}

SheetFormModel::Applied SheetFormModel::ApplySettings() {
    Applied result;
    if (applying_ || !jobBlock_) return result;
    utWorkingFlag guard(&applying_);
    const SheetSettings now = Gather();
    const bool placementChanged = SheetSettings::PlacementDiffers(opening_, now);
    const bool zChanged = SheetSettings::ZDiffers(opening_, now);
    // Tells whether the top surface changed its Z. With zero at the bottom, going from 18 to 20
    // thick lifts it from 18 to 20; with zero on top it stays at 0 whatever the thickness.
    const bool surfaceMoved = now.zZeroOnTop != opening_.zZeroOnTop ||
                              (!opening_.zZeroOnTop && now.thickness != opening_.thickness);
    *jobBlock_ = working_;
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    bool simulationDeleted = false;
    if (doc) {
        if (!options_.noModifiedMark) doc->SetModifiedFlag(true);
        // The old simulation goes here, but the new one is started further down, after the
        // toolpath check, and only if there was one to delete.
        if ((placementChanged || zChanged) && doc->HasSimulation()) {
            doc->DeleteSimulation();
            simulationDeleted = true;
        }
        doc->ClearWrapAxis();
    }
    if (placementChanged || surfaceMoved) GetToolpathManager().WarnToolpathsBelowMaterial(true);
    if (doc && simulationDeleted) GetDocumentShell().SimulateToolpath(*doc);
    GetDocumentShell().UpdateSelectionInfo();
    ProfileWriteInt(kFormSection, kPlateOrCylinder, 0);
    if (doc) doc->SetInt(kPlateOrCylinder, 0);
    // Compared exactly against the opening values, so a unit change that turns 10 into 254 counts
    // as a size change.
    result.sizeChanged = now.width != opening_.width || now.height != opening_.height;
    result.originChanged = SheetSettings::OriginDiffers(opening_, now);
    return result;
}

bool SheetFormModel::OnOK(bool previewPending) {
    if (applying_ || !jobBlock_) return false;
    // Must precede ApplySettings, which updates the block but does not move the design.
    if (previewPending) UpdatePreview();
    const Applied applied = ApplySettings();
    // The host closes the form (and this model with it) once the event loop runs
    // again, so the steps after the close still have their model.
    uiJobSetupHost& host = uiGetJobSetupHost();
    // New-document mode returns from this branch, so pendingCommand is posted only in the other
    // modes.
    if (options_.newDocument) {
        jobBlock_->SaveParameters(kNewFileSection);
        host.CloseJobSetupForm(true);
        host.SetPaneLayout(0);
        host.PostCommand(kRestoreWindowLayoutCommand);
        LoadJobToolpathPosDefaults();
        return true;
    }
    ReapplyRotaryWrapMode(*jobBlock_);
    GetToolpathManager().InvalidateAllBounds();
    if (applied.sizeChanged || applied.originChanged) GetToolpathManager().DeletePanelManager();
    dcDocumentShell& shell = GetDocumentShell();
    if (shell.IsPreviewPanelOpen()) shell.ShowSimulationRelief();
    host.CloseJobSetupForm(false);
    if (options_.pendingCommand != 0) host.PostCommand(options_.pendingCommand);
    return true;
}

void SheetFormModel::OnCancel() {
    // Comes before the block is invalidated below, because restoring overwrites the whole block
    // and would undo that.
    RestoreOriginal();
    uiJobSetupHost& host = uiGetJobSetupHost();
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (options_.newDocument) {
        if (jobBlock_) jobBlock_->Box.SetInvalid();
        if (doc) {
            doc->SetModifiedFlag(false);
            doc->SetLayoutFlag(false);
        }
        host.CloseJobSetupForm(true);
        host.SetPaneLayout(1);
        host.PostCommand(kCloseFileCommand);
        return;
    }
    if (doc) doc->ZoomToMaterial(kZoomMargin);
    host.CloseJobSetupForm(false);
}

bool SheetFormModel::OnInitDialog() {
    Reload();
    // A block without material starts at the first corner with no offset; the refresh that follows
    // then zeroes the offset fields.
    if (!working_.IsDefined()) {
        controls.xyOriginIndex = mcMBXYOrigin::BLC;
        controls.useOffset = false;
    }
    OnSelectionChanged();
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (doc) {
        doc->ClearSelection();
        // Measured before any preview has moved the design, as ComputeDesignTransform expects.
        designBounds_ = doc->GetObjectsBounds();
    }
    // Taken last, so the adjustments above belong to the opening state and ApplySettings does not
    // see them as the user's changes.
    opening_ = Gather();
    return doc != nullptr;
}
