/*
 * Converts bitmap fade levels to slider percentages and back, and runs the guide dialog on one
 * guide. Control values travel in a uiGuideControls: Load fills it from the model, Read normalises
 * it and stores it, and Move and Copy call Read themselves before acting. The model tracks the
 * edited position, the place where the guide stands and the absolute copy target separately, while
 * copies and spacing live in statics shared by all models.
 */
#include "uiPropertyDialogRules.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "CorvaneCadDoc.h"
#include "utMessageBox.h"
#include "vcGuideLine.h"

// ---- bitmap fade -------------------------------------------------------------------------

int FadePercentFromLevel(int level) {
    // Computed in floating point, as integer division would give 0 for any level below 230. Level
    // 115 gives 50, and level 300 gives 130, which is clamped to 100.
    const double percent = static_cast<double>(level) / kMaxFadeLevel * 100.0;
    return std::clamp(static_cast<int>(percent), 0, 100);
}

int FadeLevelFromPercent(int percent) {
    // Not clamped, so 150 percent would give 345. Truncation both ways loses a little: level 100
    // reads as 43 percent, which turns back into level 98.
    return static_cast<int>(static_cast<double>(percent) / 100.0 * kMaxFadeLevel);
}

// ---- guide dialog ---------------------------------------------------------------------------

int& uiGuideDialogModel::SharedCopies() {
    static int copies = 1;
    return copies;
}

double& uiGuideDialogModel::SharedSpacing() {
    static double spacing = 1.0;
    return spacing;
}

void uiGuideDialogModel::ResetShared() {
    SharedCopies() = 1;
    SharedSpacing() = 1.0;
}

// A guide without a document is dropped, so a non-null guide_ implies a non-null doc_. Move,
// Delete and Copy rely on this when they use doc_ after checking guide_ alone.
uiGuideDialogModel::uiGuideDialogModel(CorvaneCadDoc* doc, vcCadView* view, vcGuideLine* guide)
    : doc_(doc), view_(view), guide_(doc ? guide : nullptr) {
    if (!guide_) return;
    position_ = start_ = copyTarget_ = PositionOf(*guide_);
}

// A guide's position is the one coordinate that moves it sideways: x for a vertical guide, y for a
// horizontal one.
double uiGuideDialogModel::PositionOf(const vcGuideLine& guide) const {
    switch (guide.GetKind()) {
        case vcGuideKind::Vertical: return guide.GetPoint().x;
        case vcGuideKind::Horizontal: return guide.GetPoint().y;
        default: return 0.0;
    }
}

uiGuideControls uiGuideDialogModel::Load() const {
    uiGuideControls c;
    c.position = position_;
    c.locked = guide_ && guide_->IsLocked();
    c.mode = mode_;
    c.value = mode_ == uiGuideCopyMode::Absolute ? copyTarget_ : SharedSpacing();
    c.copies = SharedCopies();
    return c;
}

void uiGuideDialogModel::Read(uiGuideControls& controls) {
    // Calculator edits read unreadable or non-finite text as 0.
    auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    position_ = controls.position = finite(controls.position);
    controls.copies = std::clamp(controls.copies, kMinCopies, kMaxCopies);
    SharedCopies() = controls.copies;
    // Set before the value is stored, because the mode decides whether that value becomes the copy
    // target or the shared spacing.
    mode_ = controls.mode;
    controls.value = finite(controls.value);
    (mode_ == uiGuideCopyMode::Absolute ? copyTarget_ : SharedSpacing()) = controls.value;
}

void uiGuideDialogModel::ChooseMode(uiGuideControls& controls, uiGuideCopyMode mode) {
    controls.mode = mode_ = mode;
    // Overwrites whatever was typed for the old mode; call Read first if that value is to be kept.
    controls.value = mode == uiGuideCopyMode::Absolute ? copyTarget_ : SharedSpacing();
}

void uiGuideDialogModel::Spin(uiGuideControls& controls, bool up) {
    // Counts from the shared number, not from controls.copies, so a typed number that hasn't been
    // read is lost. At 999, up leaves 999.
    controls.copies = std::clamp(SharedCopies() + (up ? 1 : -1), kMinCopies, kMaxCopies);
    SharedCopies() = controls.copies;
}

void uiGuideDialogModel::SetLocked(bool locked) {
    // An unchanged state returns early, so listeners aren't told about nothing.
    if (!guide_ || guide_->IsLocked() == locked) return;
    guide_->SetLocked(locked);
    GuideChanged();
}

void uiGuideDialogModel::GuideChanged() const {
    if (vcGuideLineManager* guides = doc_ ? doc_->GetGuideLineManager() : nullptr) guides->NotifyChanged();
}

bool uiGuideDialogModel::IsMoveEnabled() const { return std::fabs(position_ - start_) > kMoveTolerance; }

void uiGuideDialogModel::Move(uiGuideControls& controls) {
    if (!guide_) return;
    Read(controls);
    gePoint2 p = guide_->GetPoint();
    if (guide_->GetKind() == vcGuideKind::Vertical) p.x = position_;
    if (guide_->GetKind() == vcGuideKind::Horizontal) p.y = position_;
    guide_->SetPoint(p);
    // The guide now stands at the edited position, so IsMoveEnabled turns false until the position
    // changes again.
    start_ = copyTarget_ = position_;
    guide_->SetLocked(controls.locked);
    GuideChanged();
    doc_->Refresh2DView(true);
    controls = Load();
}

bool uiGuideDialogModel::Delete() {
    if (!guide_) return false;
    const bool removed = doc_->RemoveGuideLine(view_, guide_, true);
    // Cleared even if the removal failed, after which Move, Copy and Delete do nothing.
    guide_ = nullptr;
    return removed;
}

unsigned uiGuideDialogModel::Copy(uiGuideControls& controls) {
    if (!guide_) return 0;
    Read(controls);
    const gePoint2 at = guide_->GetPoint();
    const vcGuideKind kind = guide_->GetKind();
    if (mode_ == uiGuideCopyMode::Absolute) {
        // A copy on top of the guide itself is skipped without a message.
        if (std::fabs(copyTarget_ - start_) < kMoveTolerance) return 0;
        gePoint2 p = at;
        if (kind == vcGuideKind::Vertical) p.x = copyTarget_;
        if (kind == vcGuideKind::Horizontal) p.y = copyTarget_;
        auto copy = std::make_unique<vcGuideLine>(p.x, p.y, guide_->GetAngle());
        copy->SetLocked(controls.locked);
        // The dialog carries on with the new guide; the original stays where it was.
        if (vcGuideLine* added = doc_->AddGuideLine(std::move(copy), view_, true)) guide_ = added;
        start_ = position_ = copyTarget_;
        controls = Load();
        return 0;
    }
    const double spacing = SharedSpacing();
    if (spacing == 0.0) {  // exact: only a typed 0 makes no copies
        ShowMessageBoxId(kZeroSpacingMessage, utMB_OK | utMB_ICONWARNING);
        return kZeroSpacingMessage;
    }
    for (int i = 1; i <= SharedCopies(); ++i) {
        // Measured from where the guide stands, not from an edited position: start 10, spacing 5
        // and 3 copies give 15, 20 and 25. A negative spacing runs the other way.
        const double along = start_ + i * spacing;
        gePoint2 p = at;
        (kind == vcGuideKind::Horizontal ? p.y : p.x) = along;
        auto copy = std::make_unique<vcGuideLine>(p.x, p.y, guide_->GetAngle());
        copy->SetLocked(controls.locked);
        doc_->AddGuideLine(std::move(copy), view_, false);
    }
    // One refresh after the loop serves all the copies.
    doc_->Refresh2DView(true);
    return 0;
}
