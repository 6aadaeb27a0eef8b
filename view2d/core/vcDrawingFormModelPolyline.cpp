/*
 * Turns typed values into the next point of a polyline and hands it to the active polyline tool,
 * which owns the chain. The model holds just the typed values, the entry mode and the cursor; it
 * looks the tool up afresh for each operation, so a change of tool simply makes the operations do
 * nothing. TypedPoint serves both AddEnabled and OnAddPoint, which keeps the button's state and
 * its action in agreement.
 */
#include "vcDrawingFormModelPolyline.h"

#include <cmath>
#include <cstdio>

#include "CorvaneCadDoc.h"
#include "utFormat.h"
#include "vcCadContour.h"
#include "vcDrawPolylineTool.h"

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
// The cursor this close to the last point reads as no offset at all.
constexpr double kReadOutZero = 0.0001;

vcCadView* DesignView() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    return doc ? doc->GetCadView() : nullptr;
}

}  // namespace

uiPolylineFormModel::uiPolylineFormModel() : vcDrawingFormModel("vcDrawPolylineTool", std::string()) {
    cursorPoint.SetInvalid();
}

// The chain has to be finished in this destructor: the base destructor then hands the view back to
// the select tool, and ActiveTool would return null.
uiPolylineFormModel::~uiPolylineFormModel() {
    // The window goes with its model: the finish below tells nobody.
    onControlStatesChanged = nullptr;
    onValuesChanged = nullptr;
    // Closing the form keeps what was drawn.
    if (vcDrawPolylineTool* tool = ActiveTool(); tool && tool->ChainHasSegment()) tool->Finish(DesignView(), false);
}

vcDrawPolylineTool* uiPolylineFormModel::ActiveTool() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc || !doc->IsToolActive("vcDrawPolylineTool")) return nullptr;
    return dynamic_cast<vcDrawPolylineTool*>(doc->GetActiveTool());
}

gePoint2 uiPolylineFormModel::LastPoint() const {
    if (vcDrawPolylineTool* tool = ActiveTool()) return tool->LastPoint();
    gePoint2 none;
    none.SetInvalid();
    return none;
}

void uiPolylineFormModel::SetCursorPoint(const gePoint2& point) {
    cursorPoint = point;
    NotifyControlStates();
}

// The rubber segment is erased first, while the tool still has it on the screen; the mode changes
// afterwards.
void uiPolylineFormModel::FocusGroup(int mode) {
    if (vcDrawPolylineTool* tool = ActiveTool()) tool->EraseRubber(DesignView());
    entryMode = mode;
    NotifyValuesChanged();
    NotifyControlStates();
}

// Only an absolute position can start a chain, as the other two modes need a last point. The
// output may already be written when the result is false, so use it only on true.
bool uiPolylineFormModel::TypedPoint(gePoint2& p) const {
    const gePoint2 last = LastPoint();
    const bool hasLast = !last.IsInvalid();
    switch (entryMode) {
        case kAbsolute:
            if (!std::isfinite(absX) || !std::isfinite(absY)) return false;
            p = {absX, absY};
            return !(hasLast && p.IsCoincident(last, CompareTolerance()));
        case kPolar: {
            // The angle tests are negated so that NaN fails them as well.
            if (!hasLast || polarLength == 0 || !std::isfinite(polarLength) || !(polarAngle >= -360) ||
                !(polarAngle <= 360))
                return false;
            // Brings the angle into (-180, 180]: -90 becomes 270 and then -90 again, and 360
            // becomes 0. From (10, 10), an angle of -90 and a length of 5 give (10, 5).
            double a = polarAngle < 0 ? polarAngle + 360 : polarAngle;
            if (a > 180) a -= 360;
            p = {last.x + polarLength * std::cos(a * kDegToRad), last.y + polarLength * std::sin(a * kDegToRad)};
            return true;
        }
        case kRelative:
            if (!hasLast || (relX == 0 && relY == 0) || !std::isfinite(relX) || !std::isfinite(relY)) return false;
            p = {last.x + relX, last.y + relY};
            return true;
        default: return false;
    }
}

// The rubber segment goes even when the typed values are then refused.
void uiPolylineFormModel::OnAddPoint() {
    vcDrawPolylineTool* tool = ActiveTool();
    if (tool) tool->EraseRubber(DesignView());
    gePoint2 p;
    if (!tool || !TypedPoint(p)) return;
    tool->AddPoint(DesignView(), p);
    NotifyControlStates();
}

void uiPolylineFormModel::OnFinish() {
    if (vcDrawPolylineTool* tool = ActiveTool(); tool && tool->ChainHasSegment()) tool->Finish(DesignView(), false);
    NotifyControlStates();
}

void uiPolylineFormModel::OnRemoveLastPoint() {
    if (vcDrawPolylineTool* tool = ActiveTool(); tool && tool->GetChain()) tool->RemoveLastPoint(DesignView());
    NotifyControlStates();
}

bool uiPolylineFormModel::AddEnabled() const {
    gePoint2 p;
    return ActiveTool() && TypedPoint(p);
}

bool uiPolylineFormModel::FinishEnabled() const {
    const vcDrawPolylineTool* tool = ActiveTool();
    return tool && tool->ChainHasSegment();
}

bool uiPolylineFormModel::RemoveEnabled() const {
    const vcDrawPolylineTool* tool = ActiveTool();
    return tool && tool->GetChain() && tool->GetChain()->GetContour() && !tool->GetChain()->GetContour()->IsEmpty();
}

// Entries stay empty as far as their input is missing: all six without a tool or cursor, the last
// four without a last point. With the last point at (0, 0) and the cursor at (3, 4), the distance
// is 5 and the angle reads 53.1.
std::array<std::string, 6> uiPolylineFormModel::ReadOuts() const {
    std::array<std::string, 6> out;
    if (!ActiveTool() || cursorPoint.IsInvalid()) return out;
    out[0] = FormatDimension(cursorPoint.x);
    out[1] = FormatDimension(cursorPoint.y);
    const gePoint2 last = LastPoint();
    if (last.IsInvalid()) return out;
    // Without this, a cursor resting on the last point would show an angle made of rounding noise.
    if (cursorPoint.IsCoincident(last, kReadOutZero)) {
        out[2] = out[3] = out[4] = out[5] = "0.0";
        return out;
    }
    const double dx = cursorPoint.x - last.x, dy = cursorPoint.y - last.y;
    out[4] = FormatDimension(dx);
    out[5] = FormatDimension(dy);
    out[3] = FormatDimension(std::hypot(dx, dy));
    // Anticlockwise from +X, in (-180, 180], one decimal.
    const double angle = std::atan2(dy, dx) / kDegToRad;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", angle);
    out[2] = text;
    return out;
}
