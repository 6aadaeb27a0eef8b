// The document's stored rotary settings and its two material drawables.
//
// Document parameters: "WrapAxis" (int 1: X wraps, 2: Y wraps, anything else: no
// stored setting), "WrapDiameter" (double, in the units "WrapInMM" names; 0 or
// less, or not a number: taken from the material), "WrapInMM", "WrapZOnSurface",
// "WrapUserCanChangeParameters" (bools).
#include <cmath>
#include <numbers>

#include "CorvaneCadDoc.h"
#include "mcDrawableMaterialBlock.h"
#include "mcMaterialBlock.h"
#include "mcRotaryWrap.h"
#include "utAppShell.h"

namespace {
// These names are the keys the values are stored under; after a rename, settings saved under the
// old key would no longer be found.
constexpr const char* kWrapAxis = "WrapAxis";
constexpr const char* kWrapDiameter = "WrapDiameter";
constexpr const char* kWrapInMM = "WrapInMM";
constexpr const char* kWrapZOnSurface = "WrapZOnSurface";
constexpr const char* kWrapUserCanChange = "WrapUserCanChangeParameters";
constexpr double kMillimetresPerInch = 25.4;
constexpr double kInchesPerMillimetre = 0.03937007874;
}  // namespace

bool GetDrawOriginIn3dView() { return DrawOriginIn3dView(); }

namespace {
// One flag for the whole process, shared by all documents. It starts as true in each run, and
// setting it does not redraw anything.
bool gShowCompositePreviewIn2dView = true;
}  // namespace

bool GetShowCompositePreviewIn2dView() { return gShowCompositePreviewIn2dView; }
void SetShowCompositePreviewIn2dView(bool on) { gShowCompositePreviewIn2dView = on; }

void SetDrawOriginIn3dView(bool on, bool redraw) {
    // An unchanged flag returns early, so the scene is redrawn only when the setting really
    // changes and the caller asked for it.
    if (DrawOriginIn3dView() == on) return;
    SetDrawOriginIn3dView(on);
    if (redraw) DrawableListRedrawView(SceneList());
}

// A wrap that is switched on is enough by itself; otherwise the stored axis decides, and a
// parameter of another type than int counts as not stored.
bool CorvaneCadDoc::IsRotaryJob() {
    if (IsRotaryWrapOn()) return true;
    if (!ParameterExists(kWrapAxis, UTP_INT)) return false;
    const std::int32_t axis = GetInt(kWrapAxis, 0);
    return axis == 1 || axis == 2;
}

void CorvaneCadDoc::SetRotaryWrap(double diameter, bool zOnSurface, bool wrapX, bool userCanChange) {
    // Written as a negated comparison so that not-a-number fails it too; infinity is caught by the
    // second test. An unusable diameter removes the stored axis instead of being saved.
    if (!(diameter > 0.0) || !std::isfinite(diameter)) {
        ClearWrapAxis();
        return;
    }
    SetInt(kWrapAxis, wrapX ? 1 : 2);
    SetDouble(kWrapDiameter, diameter);
    // The unit is saved beside the diameter, so GetRotaryWrapParameters can convert the value if
    // the application's unit has changed since.
    SetBool(kWrapInMM, IsAppInMM());
    SetBool(kWrapZOnSurface, zOnSurface);
    SetBool(kWrapUserCanChange, userCanChange);
}

void CorvaneCadDoc::ClearWrapAxis() {
    // Only the axis is reset; the diameter and the flags stay stored. A document that never had
    // the parameter does not gain one.
    if (ParameterExists(kWrapAxis, UTP_INT)) SetInt(kWrapAxis, 0);
}

// A stored axis takes precedence, then the wrapped block. Without either, the stored values and
// their defaults are used. When it returns false, no output has been written.
bool CorvaneCadDoc::GetRotaryWrapParameters(double* diameter, bool* zOnSurface, bool* wrapX, bool* userCanChange) {
    if (!diameter || !zOnSurface || !wrapX || !userCanChange || !IsRotaryJob()) return false;
    // The axis is read again because IsRotaryJob is also true for a wrap that is merely switched
    // on, with no axis stored.
    const std::int32_t axis = ParameterExists(kWrapAxis, UTP_INT) ? GetInt(kWrapAxis, 0) : 0;
    const bool stored = axis == 1 || axis == 2;
    const mcMaterialBlock& block = GetAppMaterialBlock();
    if (stored || !wrappedBlock_) {
        double d = GetDouble(kWrapDiameter, 0.0, true);
        *zOnSurface = GetBool(kWrapZOnSurface, true, true);
        *wrapX = axis == 1;
        *userCanChange = GetBool(kWrapUserCanChange, true, true);
        const bool inMM = IsAppInMM();
        // A diameter of 4 stored in inches becomes 101.6 in a metric session. This comes before
        // the fallback below, whose value is taken from the material and must not be converted.
        if (GetBool(kWrapInMM, inMM, true) != inMM) d *= inMM ? kMillimetresPerInch : kInchesPerMillimetre;
        // The cylinder's circumference is the length of the wrapped plan axis: X
        // when X wraps, Y when Y wraps. A stored value that is not a number takes
        // it from the material as well.
        if (!(d > 0.0) || !std::isfinite(d)) {
            // Circumference divided by pi: a wrapped length of 314.159 gives a diameter of about
            // 100.
            d = (axis == 2 ? block.GetHeight() : block.GetWidth()) / std::numbers::pi;
        }
        *diameter = d;
    } else {
        // Before the block is wrapped, its thickness serves as the radius, so a thickness of 50
        // gives a diameter of 100, and the direction comes from the wrap state.
        if (wrappedBlock_->IsWrapped) {
            *diameter = wrappedBlock_->GetDiameter();
            *wrapX = wrappedBlock_->WrapKind == 1;
        } else {
            *diameter = 2.0 * block.GetThickness();
            *wrapX = GetRotaryWrapState().WrapMode == 1;
        }
        *zOnSurface = false;
        *userCanChange = true;
    }
    return true;
}

// Brings the flat and wrapped blocks into line with the wrap state. Visibility is changed without
// redrawing, so the caller refreshes the view, as RotaryWrappingSwitchedOff does.
void CorvaneCadDoc::UpdateRotaryWrapDisplay() {
    if (IsRotaryWrapOn()) {
        // Remembered before the flat block is hidden, because the wrapped one is shown only in its
        // place; material the user had hidden stays hidden.
        const bool flatWasVisible = flatBlock_ && flatBlock_->IsVisible();
        if (flatWasVisible) flatBlock_->SetVisible(false, false);
        const std::int32_t mode = GetRotaryWrapState().WrapMode;
        if (wrappedBlock_ && (!wrappedBlock_->IsWrapped || wrappedBlock_->WrapKind != mode)) {
            wrappedBlock_->SetWrapKind(mode);
            wrappedBlock_->InvalidateBoundingBox();
            double diameter = 0.0;
            // These starting values matter if the call below returns false: userCanChange stays
            // true and 0.0 is passed on as the diameter.
            bool zOnSurface = false, wrapX = false, userCanChange = true;
            GetRotaryWrapParameters(&diameter, &zOnSurface, &wrapX, &userCanChange);
            SetRotaryWrapMode(mode, GetAppMaterialBlock(), userCanChange ? 0.0 : diameter);
        }
        if (flatWasVisible && wrappedBlock_ && !wrappedBlock_->IsVisible()) wrappedBlock_->SetVisible(true, false);
    } else if (wrappedBlock_ && wrappedBlock_->IsVisible()) {
        wrappedBlock_->SetVisible(false, false);
        if (flatBlock_) flatBlock_->SetVisible(true, false);
    }
    // Runs whether the wrap is on or off, and even when neither block changed.
    GetToolpathManager().InvalidateAllBounds();
}

// The drawable that suits the job comes first, the other second. Either can be null, so callers
// test both blocks beforehand.
std::pair<q3dDrawable*, q3dDrawable*> CorvaneCadDoc::MaterialDrawablesInUse() {
    if (IsRotaryJob()) return {wrappedBlock_.get(), flatBlock_.get()};
    return {flatBlock_.get(), wrappedBlock_.get()};
}

bool CorvaneCadDoc::IsMaterialBlockShown() {
    if (!flatBlock_ || !wrappedBlock_) return false;
    return MaterialDrawablesInUse().first->IsVisible();
}

void CorvaneCadDoc::UpdateMaterialBlockDrawables(bool visible, bool redraw) {
    if (!flatBlock_ || !wrappedBlock_) return;
    const auto [inUse, other] = MaterialDrawablesInUse();
    // The other block is hidden whatever is asked for, so that flat and wrapped material are not
    // shown together.
    other->SetVisible(false, false);
    if (inUse->IsVisible() != visible) inUse->SetVisible(visible, redraw);
}

void CorvaneCadDoc::OnToggleMaterialBlock() {
    if (!flatBlock_ || !wrappedBlock_) return;
    const auto [inUse, other] = MaterialDrawablesInUse();
    inUse->SetVisible(!inUse->IsVisible(), true);
    other->SetVisible(false, true);
}

void CorvaneCadDoc::OnUpdateToggleMaterialBlock(bool has3dView, bool& enabled, bool& checked) {
    enabled = flatBlock_ && wrappedBlock_ && has3dView;
    // Tested only when enabled, so the item is never checked while it is unavailable.
    checked = enabled && IsMaterialBlockShown();
}
