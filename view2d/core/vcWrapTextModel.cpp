/*
 * Lays a selected one-line text along a selected contour, using the values set in the form. Apply
 * first takes back the wrap it made before, if that is still the newest undo step, then reads the
 * selection and wraps afresh, so trying several values leaves one undo step and does not wrap an
 * already wrapped text. lastWrap_ carries the undo id from one Apply to the next, and busy_ keeps
 * selection changes made during Apply from resetting the form.
 */
#include "vcWrapTextModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CorvaneCadDoc.h"
#include "apDocumentCommands.h"
#include "txtBlock.h"
#include "umUndoRedoState.h"
#include "umVectorUndoRedoState.h"
#include "utMessageBox.h"
#include "vcCadContour.h"

namespace {

constexpr const char* kSection = "uiWrapTextDialog";
// The scale at the slider's ends and middle mark.
constexpr double kMinScale = 0.5, kMaxScale = 3.0;

// Shared by all instances, so the choice outlives a closed form until ResetProcessValues.
bool gKeepSize = true;

}  // namespace

vcWrapTextModel::vcWrapTextModel() : vcDrawingFormModel("vcSelectTool", kSection) { OpenWithSelectTool(0); }

vcWrapTextModel::~vcWrapTextModel() = default;

bool& vcWrapTextModel::KeepSize() { return gKeepSize; }

void vcWrapTextModel::ResetProcessValues() { gKeepSize = true; }

double vcWrapTextModel::ScaleFromSlider(int position) {
    const int p = std::clamp(position, 0, kScaleSliderMax);
    // Two straight pieces meet at scale 1: halfway to kScaleSliderOne gives 0.75, halfway from
    // there to kScaleSliderMax gives 2.0.
    if (p <= kScaleSliderOne) return kMinScale + 0.5 * p / kScaleSliderOne;
    return 1.0 + (kMaxScale - 1.0) * (p - kScaleSliderOne) / (kScaleSliderMax - kScaleSliderOne);
}

int vcWrapTextModel::SliderFromScale(double s) {
    if (!std::isfinite(s)) return kScaleSliderOne;
    // The inverse of ScaleFromSlider, truncated: 50 positions a unit below 1,
    // 37.5 above.
    if (s <= 1.0) return std::max(0, static_cast<int>((s - kMinScale) * 50.0));
    // The scale is capped before the cast, because converting a double too large for int is
    // undefined. Scale 2 lands 37 positions above kScaleSliderOne, 37.5 truncated.
    return std::min(kScaleSliderMax, kScaleSliderOne + static_cast<int>((std::min(s, kMaxScale) - 1.0) * 37.5));
}

double vcWrapTextModel::LetterFactor(double s) { return s < 1.0 ? 1.0 - (s + 1.0) * 0.1 : 1.0 + (s - 1.0) * 0.1; }

void vcWrapTextModel::SetScaleSlider(int position) {
    scale = ScaleFromSlider(position);
    NotifyControlStates();
}

std::string vcWrapTextModel::FractionText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%d%%", fraction);
    return text;
}

bool vcWrapTextModel::FindSelection(txtBlock*& text, vcCadContour*& contour) const {
    text = nullptr;
    contour = nullptr;
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    vcSelectionList* selection = doc ? doc->GetSelection() : nullptr;
    if (!selection || selection->GetCount() != 2) return false;
    // The two objects may come in either order. Two texts or two contours leave one pointer null
    // and fail the test below. A pointer can be set even when the result is false, so callers must
    // go by the result.
    for (vcCadObject* o : {selection->GetHead(), selection->GetTail()}) {
        if (auto* t = dynamic_cast<txtBlock*>(o)) text = t;
        else if (auto* c = dynamic_cast<vcCadContour*>(o)) contour = c;
    }
    return text && contour && text->GetLineCount() == 1;
}

bool vcWrapTextModel::SelectionUsable() const {
    txtBlock* text = nullptr;
    vcCadContour* contour = nullptr;
    return FindSelection(text, contour);
}

bool vcWrapTextModel::ValuesUsable() const { return std::isfinite(distance) && std::isfinite(scale) && scale > 0.0; }

bool vcWrapTextModel::ControlsEnabled() const { return ValuesUsable() && SelectionUsable(); }

bool vcWrapTextModel::FractionEnabled() const { return !gKeepSize && SelectionUsable(); }

void vcWrapTextModel::SelectionChanged() {
    // During Apply the undo itself changes the selection, and going on would reset the scale about
    // to be used. Otherwise a new selection forgets the last wrap, so the next Apply leaves it in
    // place.
    if (busy_) return;
    lastWrap_ = utUuid{};
    scale = 1.0;
    NotifyValuesChanged();
    NotifyControlStates();
}

void vcWrapTextModel::UndoLastWrap(CorvaneCadDoc& doc) {
    utUuid newest;
    // If anything else was recorded since the wrap, the newest id differs and nothing is undone;
    // undoing then would take back that later edit and not the wrap.
    const bool replaces = !IsNilUuid(lastWrap_) && doc.GetLastUndoStateId(newest) && newest == lastWrap_;
    lastWrap_ = utUuid{};
    if (replaces) apUndoRedo(doc, false);
}

bool vcWrapTextModel::Apply() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc || !ValuesUsable()) return false;
    bool wrapped = false;
    {
        // The undo's selection changes would reset the scale: this Apply keeps it.
        busy_ = true;
        // This must precede FindSelection: the undo changes the selection, so object pointers
        // fetched earlier could be out of date.
        UndoLastWrap(*doc);
        txtBlock* text = nullptr;
        vcCadContour* contour = nullptr;
        if (FindSelection(text, contour)) {
            // At unchanged size, a text 120 long is refused on a contour 100 long. Any earlier
            // wrap has been taken back by then, so the text stays unwrapped.
            if (gKeepSize && text->GetMaxLineLength() > contour->GetLength())
                ShowMessageBoxId(kWrapTextTooLongMessage);
            else
                wrapped = Wrap(*doc, *text, *contour);
        }
        busy_ = false;
    }
    NotifyValuesChanged();
    NotifyControlStates();
    return wrapped;
}

bool vcWrapTextModel::Wrap(CorvaneCadDoc& doc, txtBlock& text, const vcCadContour& contour) {
    // The two batch states bracket one undo step. The delete state comes before the first change
    // to the text and the create state after the last, so the step spans the text as it was and as
    // it became.
    doc.AddUndoState(std::make_unique<umBatchUndoRedoState>(kWrapTextUndoId, true));
    doc.AddUndoState(std::make_unique<umVectorDeleteState>(kWrapTextUndoId, &text));
    text.SetJustification(justification);
    text.SetAlignToCurve(alignToCurve);
    // Exactly 1 (the slider's middle mark) leaves the lines as they are.
    if (scale != 1.0) text.ScaleLines(scale, scale, 1.0, LetterFactor(scale), false);
    // The field may hold a value outside the permitted range, so it is clamped here; 80 percent is
    // passed on as 0.8.
    const int kept = std::clamp(fraction, kFractionMin, kFractionMax);
    const bool attached = text.AttachToCurve(&contour, !gKeepSize, kept / 100.0, reverse, position, distance);
    text.InvalidateBounds();
    doc.AddUndoState(std::make_unique<umVectorCreateState>(kWrapTextUndoId, &text));
    doc.AddUndoState(std::make_unique<umBatchUndoRedoState>(kWrapTextUndoId, false));
    // The text's extent has changed, so a box cached for the selection no longer fits and has to
    // go before the redraw.
    doc.GetSelection()->DropCachedBox();
    doc.Refresh2DView(true);
    // Read only after the batch is closed, so that the id is that of the finished step. Without an
    // id, nil makes the next Apply undo nothing. The id is kept even when attaching failed, so the
    // next Apply can take back that attempt too.
    if (!doc.GetLastUndoStateId(lastWrap_)) lastWrap_ = utUuid{};
    return attached;
}
