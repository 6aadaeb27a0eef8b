#include "ToolpathPosFormModel.h"

#include <cmath>

#include "CorvaneCadDoc.h"
#include "dcDocumentShell.h"
#include "mcMaterialBlock.h"
#include "mcRotaryWrap.h"
#include "mcToolpathManager.h"
#include "uiJobSetupHost.h"
#include "utAppShell.h"
#include "utMessageBox.h"

namespace {

constexpr unsigned kMessageType = 0x80;
// OK raises a home Z below the safe height to just above it.
constexpr double kHomeClearance = 0.001;
// A focus change re-applies a thickness only when it moved more than this.
constexpr double kThicknessChange = 0.001;

// A number the calculator edit gave that cannot be a length ("1/0") counts as 0.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

void DeleteSimulationOf(CorvaneCadDoc* doc, bool* deleted = nullptr) {
    if (doc && doc->HasSimulation()) {
        doc->DeleteSimulation();
        if (deleted) *deleted = true;
    }
}

}  // namespace

ToolpathPosFormModel::ToolpathPosFormModel(bool groupBox) : groupBox_(groupBox) {
    ReadBlock();
    openingBlock_ = GetAppMaterialBlock();
    GetJobToolpathPosData(position_);
}

void ToolpathPosFormModel::ReadBlock() {
    zZeroIndex_ = GetAppMaterialBlock().ZOrigin == mcMBZOrigin::Z_TOP ? 0 : 1;
    thickness_ = GetMaterialThickness();
}

std::int32_t ToolpathPosFormModel::ZOriginKind() const {
    return zZeroIndex_ == 0 ? mcMBZOrigin::Z_TOP : mcMBZOrigin::Z_BOTTOM;
}

void ToolpathPosFormModel::OnInitDialog() {
    ReadBlock();
    openingBlock_ = GetAppMaterialBlock();
    GetJobToolpathPosData(position_);
    Reload();
    opening_ = Gather();
    ShowMaterialAndOrigin();
}

void ToolpathPosFormModel::Reload() {
    controls.zZeroIndex = zZeroIndex_;
    controls.thickness = thickness_;
    controls.safeGap = position_.SafeZGap;
    controls.startGap = position_.StartZGap;
    controls.homeX = position_.HomeX;
    controls.homeY = position_.HomeY;
    controls.homeZ = position_.HomeZ;
}

void ToolpathPosFormModel::Store() {
    zZeroIndex_ = controls.zZeroIndex == 0 ? 0 : 1;
    thickness_ = Finite(controls.thickness);
    position_.InMM = GetAppMaterialBlock().InMM;
    // The setters take absolute values, hold the start gap to the safe gap and
    // refuse what is no usable length (the last good value stays).
    position_.SetSafeZGap(Finite(controls.safeGap));
    position_.SetStartZGap(Finite(controls.startGap));
    position_.SetHomePosition(controls.homeX, controls.homeY, controls.homeZ);
}

PosFormSettings ToolpathPosFormModel::Gather() {
    Store();
    PosFormSettings s;
    s.valid = true;
    s.zZeroOnTop = zZeroIndex_ == 0;
    s.thickness = thickness_;
    s.safeZ = position_.GetSafeZ();
    s.homeX = position_.HomeX;
    s.homeY = position_.HomeY;
    s.homeZ = position_.HomeZ;
    return s;
}

void ToolpathPosFormModel::ApplyThickness() {
    mcMaterialBlock& block = GetAppMaterialBlock();
    block.SetThickness(thickness_);
    block.SetZOrigin(ZOriginKind());
    uiGetJobSetupHost().RepaintLeftToolbox();
    DeleteSimulationOf(CorvaneCadDoc::GetOpen());
}

void ToolpathPosFormModel::OnThicknessChanged(double value) {
    if (editing || !(std::isfinite(value) && value > 0.0)) return;
    thickness_ = value;
    editing = true;
    ApplyThickness();
    editing = false;
}

void ToolpathPosFormModel::OnThicknessKillFocus(double value) {
    if (!(std::isfinite(value) && value > 0.0)) return;
    if (std::fabs(value - GetMaterialThickness()) <= kThicknessChange) return;
    thickness_ = value;
    ApplyThickness();
}

void ToolpathPosFormModel::OnZZeroClicked(int index) {
    controls.zZeroIndex = index;
    Store();
    GetAppMaterialBlock().SetZOrigin(ZOriginKind());
    uiGetJobSetupHost().RepaintLeftToolbox();
    DeleteSimulationOf(CorvaneCadDoc::GetOpen());
}

bool ToolpathPosFormModel::OnOK() {
    if (GetAppWorkingCount() > 0) return false;
    EnsureJobToolpathPosData();
    const PosFormSettings now = Gather();
    // Exact comparisons are meant: untouched values are the ones read at opening.
    const bool positionChanged = now.safeZ != opening_.safeZ || now.homeX != opening_.homeX ||
                                 now.homeY != opening_.homeY || now.homeZ != opening_.homeZ;
    const bool zZeroChanged = now.zZeroOnTop != opening_.zZeroOnTop;
    const bool thicknessChanged = now.thickness != opening_.thickness;
    const bool surfaceMoved = zZeroChanged || (!now.zZeroOnTop && thicknessChanged);
    const bool zChanged = zZeroChanged || thicknessChanged;

    if (!(thickness_ > 0.0)) {
        ShowMessageBoxId(kThicknessNotPositiveText, kMessageType);
        return false;
    }
    // Both messages say a value was replaced: the field shows the new one while
    // the message is read. With no safe gap the form stays for another look at
    // it; a raised home Z goes on.
    if (!(position_.SafeZGap > 0.0)) {
        position_.UseDefaultSafeZGap();
        // Store held the typed start gap to the typed 0: it is held to the
        // default gap instead, so Plunge 3 with Safe 0 keeps its 3.
        position_.SetStartZGap(Finite(controls.startGap));
        ShowReplacedValues();
        ShowMessageBoxId(kSafeGapNotPositiveText, kMessageType);
        return false;
    }
    const double safeHeight = position_.SafeZGap + (zZeroIndex_ == 1 ? thickness_ : 0.0);
    if (safeHeight > position_.HomeZ) {
        position_.HomeZ = static_cast<float>(safeHeight + kHomeClearance);
        ShowReplacedValues();
        ShowMessageBoxId(kHomeBelowSafeText, kMessageType);
    }

    JobToolpathPosData() = position_;
    position_.SaveParameters(kMaterialSection);
    mcMaterialBlock& block = GetAppMaterialBlock();
    block.SetThickness(thickness_);
    block.SetZOrigin(ZOriginKind());
    uiJobSetupHost& host = uiGetJobSetupHost();
    host.RepaintLeftToolbox();
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    bool simulationDeleted = false;
    if (zChanged) DeleteSimulationOf(doc, &simulationDeleted);
    RestoreMaterialAndOrigin();

    if (doc) {
        if (simulationDeleted) GetDocumentShell().SimulateToolpath(*doc);
        doc->SetModifiedFlag(true);
    }
    if (surfaceMoved || positionChanged) GetToolpathManager().WarnToolpathsBelowMaterial(true);
    ReapplyRotaryWrapMode(block);
    GetToolpathManager().InvalidateAllBounds();
    host.Redraw3dView();
    // The toolbox goes back to its pages before the pending command shows its form there.
    host.ResetToolpathToolbox();
    if (pendingCommand != 0) host.PostCommand(pendingCommand);
    return true;
}

void ToolpathPosFormModel::ShowReplacedValues() {
    Reload();
    if (showControls) showControls();
}

void ToolpathPosFormModel::OnCancel() {
    if (GetAppWorkingCount() > 0) return;
    const PosFormSettings now = Gather();
    if (now.zZeroOnTop != opening_.zZeroOnTop || now.thickness != opening_.thickness) {
        // The opening Z range as it was: a block that had no thickness could not
        // be given "0" back through SetThickness.
        mcMaterialBlock& block = GetAppMaterialBlock();
        block.ZOrigin = openingBlock_.ZOrigin;
        if (block.IsDefined() && openingBlock_.IsDefined()) {
            block.Box.MinZ = openingBlock_.Box.MinZ;
            block.Box.MaxZ = openingBlock_.Box.MaxZ;
        }
        uiGetJobSetupHost().RepaintLeftToolbox();
    }
    RestoreMaterialAndOrigin();
    uiGetJobSetupHost().ResetToolpathToolbox();
}

void ToolpathPosFormModel::ShowMaterialAndOrigin() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    materialWasShown_ = doc->IsMaterialBlockShown();
    originWasShown_ = GetDrawOriginIn3dView();
    if (!materialWasShown_) doc->UpdateMaterialBlockDrawables(true, false);
    if (!originWasShown_) SetDrawOriginIn3dView(true, false);
    if (!materialWasShown_ || !originWasShown_) uiGetJobSetupHost().Redraw3dView();
}

void ToolpathPosFormModel::RestoreMaterialAndOrigin() {
    if (materialWasShown_ && originWasShown_) return;
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen(); doc && !materialWasShown_) {
        doc->UpdateMaterialBlockDrawables(false, false);
    }
    if (!originWasShown_) SetDrawOriginIn3dView(false, false);
    uiGetJobSetupHost().Redraw3dView();
}
