/*
 * Keeps one arc as two ends and a bulge, and derives from them the radius, height and arc-point
 * fields. A point from the tool moves an end or sets the bulge; a typed shape value is first
 * turned into a bulge, and RecomputeFields then rebuilds the fields from it. OnCreate replaces an
 * impossible radius or height by a half circle, changes the selected arc or adds a new one, and
 * stores the values in the profile. The preview keeps two flags, one for stale points and one for
 * a line now on the screen.
 */
#include "vcDrawingFormModelArc.h"

#include <cmath>

#include "CorvaneCadDoc.h"
#include "dcDocumentShell.h"
#include "rsStringTable.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "vcArcTool.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vdArcSpan.h"

namespace {

// A radius or height beyond the half chord by more than this is reported.
constexpr double kArcCheckSlack = 0.001;
// Ends this close count as one point: no arc point, no preview.
constexpr double kSameEnds = 1e-9, kSamePreviewEnds = 1e-21;
// The preview is flattened at a tenth of the pick distance.
constexpr double kPreviewPickFraction = 0.1;
constexpr unsigned kMessageIconInformation = 128;

gePoint2 XY(const gePoint3& p) { return {p.x, p.y}; }

// Limits the arc to a half circle either way: 1.4 becomes 1 and -3 becomes -1, while NaN or
// infinity becomes 0, a straight line.
double ClampBulge(double b) {
    if (!std::isfinite(b)) return 0.0;
    return b < -1 ? -1.0 : b > 1 ? 1.0 : b;
}

bool InRange(double b) { return b >= -1 && b <= 1; }  // false for NaN

bool IsArcKind(const vdSpan& s) {
    const int k = s.Type();
    return k == 0 || k == 11 || k == 12 || k == 13;
}

}  // namespace

// The fields are computed before OpenWithSelectTool starts watching the selection, because a
// selected arc replaces both the values and the fields.
uiArcFormModel::uiArcFormModel() : vcDrawingFormModel("vcArcTool", "uiArcForm") {
    startPoint.x = ReadDouble("StartXPos", 0.0);
    startPoint.y = ReadDouble("StartYPos", 0.0);
    endPoint.x = ReadDouble("EndXPos", 0.0);
    endPoint.y = ReadDouble("EndYPos", 0.0);
    // Out of range is clamped, not dropped: the stored arc keeps its direction.
    const std::string stored = GetProfileString(GetSection(), "Bulge", std::string());
    // Text that is not a number gives 0 through strtod, and a stored 2.5 gives 1.
    bulge = stored.empty() ? 0.0 : ClampBulge(std::strtod(stored.c_str(), nullptr));
    inputMode = ReadInt("Mode", kHeight, kRadius, kArcPoint);
    RecomputeFields();
    OpenWithSelectTool(1);
}

uiArcFormModel::~uiArcFormModel() = default;

// Uses x and y only. For a chord from (0, 0) to (10, 0) and a bulge of 0.5, the radius is 6.25 in
// size, the square root below is 3.75 and the height is 6.25 - 3.75 = 2.5. The arc point is (5,
// -2.5): a positive bulge lies to the right of the way from start to end.
void uiArcFormModel::RecomputeFields() {
    const gePoint2 s = XY(startPoint), e = XY(endPoint);
    const double c = std::hypot(e.x - s.x, e.y - s.y);
    double r = RadiusFromChordAndBulge(s, e, bulge);
    if (!std::isfinite(r)) r = 0;
    radiusField = -r;
    double h = 0;
    if (r != 0) {
        // For a half circle r equals c / 2, and rounding can push this just below zero; the test
        // in the next statement keeps the square root from giving NaN.
        const double under = r * r - c * c / 4;
        h = (std::fabs(r) - std::sqrt(under > 0 ? under : 0.0)) * (r > 0 ? 1 : -1);
    }
    heightField = -h;
    const gePoint2 m{(s.x + e.x) / 2, (s.y + e.y) / 2};
    const gePoint2 v{m.x - s.x, m.y - s.y};
    const gePoint2 p{m.x + bulge * v.y, m.y - bulge * v.x};
    // Coincident ends or an overflowed point fall back to the middle of the chord.
    arcPointField = s.IsCoincident(e, kSameEnds) || !std::isfinite(p.x) || !std::isfinite(p.y) ? m : p;
}

// Takes the bulge from the one field that inputMode selects, undoing the sign change of the shown
// radius and height.
void uiArcFormModel::ReadBulgeFromFields() {
    const gePoint2 s = XY(startPoint), e = XY(endPoint);
    if (inputMode == kHeight) bulge = BulgeFromChordAndHeight(s, e, -heightField);
    else if (inputMode == kRadius) bulge = BulgeFromChordAndRadius(s, e, -radiusField);
    else bulge = ArcBulgeFromMidPoint(s, e, arcPointField);
    bulge = ClampBulge(bulge);
    previewDirty_ = true;
}

// The bulge must be read before the fields are rebuilt: RecomputeFields overwrites the radius or
// height that is meant to stay fixed while the end moves. The z of the end is left alone.
void uiArcFormModel::MoveEnd(gePoint3& end, const gePoint2& p) {
    if (p.IsInvalid()) return;
    end.x = p.x;
    end.y = p.y;
    ReadBulgeFromFields();
    RecomputeFields();
    NotifyValuesChanged();
}

void uiArcFormModel::SetStartPoint(const gePoint2& p) { MoveEnd(startPoint, p); }

void uiArcFormModel::SetEndPoint(const gePoint2& p) { MoveEnd(endPoint, p); }

// Sets the bulge from the point whatever the input mode is, and clamps it where EditArcPoint would
// refuse the value.
void uiArcFormModel::SetBulgeFromPoint(const gePoint2& p) {
    if (p.IsInvalid()) return;
    bulge = ClampBulge(ArcBulgeFromMidPoint(XY(startPoint), XY(endPoint), p));
    RecomputeFields();
    previewDirty_ = true;
    NotifyValuesChanged();
}

// Unlike MoveEnd, a typed coordinate keeps the bulge, so the arc grows with its chord: at a bulge
// of 1, moving the end from (10, 0) to (20, 0) takes the radius from 5 to 10.
void uiArcFormModel::EditCoordinate(int which, double value) {
    if (!std::isfinite(value)) return;
    double* target[4] = {&startPoint.x, &startPoint.y, &endPoint.x, &endPoint.y};
    if (which < 0 || which > 3) return;
    *target[which] = value;
    const gePoint2 keep = arcPointField;
    RecomputeFields();
    arcPointField = keep;  // only the radius and height follow
    previewDirty_ = true;
}

// A radius that gives no bulge in range leaves the model as it was. Otherwise the typed value is
// put back after RecomputeFields, so that rounding does not change what the user entered.
void uiArcFormModel::EditRadius(double shown) {
    const double b = BulgeFromChordAndRadius(XY(startPoint), XY(endPoint), -shown);
    if (!InRange(b)) return;
    bulge = b;
    RecomputeFields();
    radiusField = shown;
    previewDirty_ = true;
}

void uiArcFormModel::EditHeight(double shown) {
    const double b = BulgeFromChordAndHeight(XY(startPoint), XY(endPoint), -shown);
    if (!InRange(b)) return;
    bulge = b;
    RecomputeFields();
    heightField = shown;
    previewDirty_ = true;
}

void uiArcFormModel::EditArcPoint(const gePoint2& point) {
    const double b = ArcBulgeFromMidPoint(XY(startPoint), XY(endPoint), point);
    if (!InRange(b)) return;
    bulge = b;
    RecomputeFields();
    arcPointField = point;
    previewDirty_ = true;
}

// The result points into the selected object's own contour, so writing to it changes the document.
vdArcSpan* uiArcFormModel::GetSelectedEditableArcSpan() const {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    vcCadObject* o = doc ? SingleSelected(*doc) : nullptr;
    vdContour* c = o ? o->GetContour() : nullptr;
    vdSpan* first = c && !c->IsEmpty() ? c->GetFirstSpan() : nullptr;
    return first && IsArcKind(*first) ? dynamic_cast<vdArcSpan*>(first) : nullptr;
}

// The control states are reported even when no arc is selected, because the create caption depends
// on the selection.
void uiArcFormModel::SelectionChanged() {
    if (const vdArcSpan* span = GetSelectedEditableArcSpan()) {
        startPoint = span->StartPoint3D();
        endPoint = span->EndPoint3D();
        bulge = ClampBulge(span->Bulge());
        RecomputeFields();
        NotifyValuesChanged();
    }
    NotifyControlStates();
}

// ---- preview -------------------------------------------------------------------------------

void uiArcFormModel::RebuildPreview(vcCadView* view) {
    previewPoints_.clear();
    // An editable selection leaves the list empty, so no preview is drawn while an existing arc is
    // being edited.
    if (GetSelectedEditableArcSpan() || startPoint.IsInvalid() || endPoint.IsInvalid() || !view) return;
    if (XY(startPoint).IsCoincident(XY(endPoint), kSamePreviewEnds)) return;
    const vdArcSpan span(startPoint, endPoint, bulge);
    // The tolerance shrinks as the scale grows: a pick size of 5 at a scale of 10 gives 0.05
    // drawing units.
    const double tol = view->GetPickSize() / view->GetScale() * kPreviewPickFraction;
    span.ForEachPolygonPoint(
        [](const gePoint3& p, int, const vdSpan&, int, void* ctx) {
            static_cast<std::vector<gePoint2>*>(ctx)->push_back({p.x, p.y});
            return true;
        },
        &previewPoints_, false, tol);
}

// Drawing the same points a second time removes them, so the old line must be erased before the
// points are rebuilt. After a change, call this with erase true first and then with erase false.
void uiArcFormModel::UpdatePreview(vcCadView* view, bool erase) {
    if (!view) return;
    auto draw = [&] {
        view->SetDrawColour(kArcPreviewColour, false, false);
        view->DrawPolyline(previewPoints_.data(), static_cast<int>(previewPoints_.size()), true);
    };
    if (previewDrawn_ && erase) {
        draw();
        previewDrawn_ = false;
    }
    if (previewDirty_) {
        RebuildPreview(view);
        previewDirty_ = false;
    }
    if (!erase && !previewPoints_.empty() && !previewDrawn_) {
        draw();
        previewDrawn_ = true;
    }
}

// ---- creating --------------------------------------------------------------------------------

void uiArcFormModel::CreateArc(bool select) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc || !doc->GetCadLayerManager().GetActiveLayer()) return;
    // Ownership passes from the contour to the vector and on to AddNewShape; a refused arc returns
    // before the document is touched.
    auto contour = std::make_unique<vdContour>(-1, GetUnitsTolerance());
    if (!contour->AppendArc(startPoint, endPoint, bulge)) return;
    AddNewShape(*doc, std::make_unique<vcCadContour>(std::move(contour)), kArcUndoId, select);
}

void uiArcFormModel::ResetToolStep() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (auto* tool = doc && doc->IsToolActive("vcArcTool") ? dynamic_cast<vcArcTool*>(doc->GetActiveTool()) : nullptr)
        tool->ResetStep();
}

// Changes the selected object itself, not a copy. The span pointer is used after RemoveObject, so
// that call must leave the object alive.
void uiArcFormModel::EditSelectedInPlace() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    vcCadObject* object = doc ? SingleSelected(*doc) : nullptr;
    vdArcSpan* span = GetSelectedEditableArcSpan();
    if (!object || !span) return;
    vcCadLayerManager& layers = doc->GetCadLayerManager();
    vcCadLayer* layer = layers.GetLayerWithId(object->GetLayerId());
    if (!layer) layer = layers.GetActiveLayer();
    if (!layer) return;
    if (!layer->IsVisible()) {
        layer->SetVisible(true);
        layer->NotifyChanged();
    }
    doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kReplaceShapeUndoId, true));
    // The delete state is made while the object still has its old ends, the create state once it
    // has the new ones. The closing batch state is added even when AddObject refuses, so the batch
    // never stays open.
    doc->AddUndoState(std::make_unique<umVectorDeleteState>(kReplaceShapeUndoId, object));
    layers.RemoveObject(object);
    span->SetStartPoint3D(startPoint);
    span->SetEndPoint3D(endPoint);
    span->SetBulge(bulge);
    // Both the contour and the object have bounds that still describe the old arc.
    object->GetContour()->InvalidateBoundingBox();
    object->InvalidateBounds();
    if (layer->AddObject(object, true))
        doc->AddUndoState(std::make_unique<umVectorCreateState>(kReplaceShapeUndoId, object));
    doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kReplaceShapeUndoId, false));
    GetDocumentShell().UpdateSelectionInfo();
    doc->Refresh2DView(true);
}

void uiArcFormModel::OnCreate() {
    const gePoint2 s = XY(startPoint), e = XY(endPoint);
    const double c = std::hypot(e.x - s.x, e.y - s.y);
    if (inputMode == kRadius) {
        const double r = radiusField;
        // With a chord of 10 and a radius of 4, 10 - 8 exceeds the slack, so the message shows 4
        // and 5 and the bulge becomes -1. A shortfall within the slack is corrected without a
        // message. Creation goes on in both cases.
        if (c - std::fabs(2 * r) > kArcCheckSlack)
            ShowMessageBox(rsFormatString(kArcRadiusTooSmallText, std::fabs(r), c / 2), kMessageIconInformation);
        if (c > std::fabs(2 * r)) bulge = r < 0 ? 1.0 : -1.0;
    } else if (inputMode == kHeight) {
        const double h = heightField;
        if (std::fabs(2 * h) - c > kArcCheckSlack)
            ShowMessageBox(rsFormatString(kArcHeightTooLargeText, std::fabs(h), c / 2), kMessageIconInformation);
        if (c < std::fabs(2 * h)) bulge = h < 0 ? 1.0 : -1.0;
    }
    ResetToolStep();
    if (GetSelectedEditableArcSpan()) EditSelectedInPlace();
    else CreateArc(true);
    // Brings the fields in line with a bulge that the checks above may have changed.
    RecomputeFields();
    WriteProfile();
    NotifyValuesChanged();
}

// The keys must match those that the constructor reads.
void uiArcFormModel::WriteProfile() const {
    WriteDouble("StartXPos", startPoint.x);
    WriteDouble("StartYPos", startPoint.y);
    WriteDouble("EndXPos", endPoint.x);
    WriteDouble("EndYPos", endPoint.y);
    WriteDouble("Bulge", bulge);
    WriteInt("Mode", inputMode);
}
