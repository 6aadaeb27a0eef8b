/*
 * Creates circles, rectangles, ellipses, polygons and stars from form fields and reworks a
 * selected shape of the same kind. Each constructor loads the fields from the profile; the drawing
 * tool or the selection then overwrites them, and the create call checks them and either adds a
 * new shape or goes to ApplyToSelected. An edit builds a fresh shape and passes it with the old
 * one to ReplaceShape, reusing measured sizes that the fields match within CompareTolerance. The
 * selected object is looked up again on each call, so no model keeps a pointer to it between
 * calls.
 */
#include "vcShapeFormModels.h"

#include <algorithm>
#include <cmath>

#include "CorvaneCadDoc.h"
#include "dcDocumentShell.h"
#include "vcCadContour.h"

namespace {

// The half side of a square inscribed in a circle, as a fraction of the circle's radius.
constexpr double kHalfSqrt2 = 0.7071067811865476;

// Both tests are needed: the invalid marker can be a finite number (the text form compares with
// DBL_MAX), so isfinite alone would let it through.
bool ValidPoint(const gePoint2& p) { return !p.IsInvalid() && std::isfinite(p.x) && std::isfinite(p.y); }
// Zero passes, because a radius of 0 is an accepted stored value for a circle or a corner; NaN and
// infinity do not.
bool NonNegative(double v) { return std::isfinite(v) && v >= 0.0; }

double Diagonal(const geBox2& b) { return std::hypot(b.XLength(), b.YLength()); }

}  // namespace

// ---- circle ----------------------------------------------------------------------------------

bool& CCircleFormModel::UseDiameter() {
    // A function-local static, so the choice outlives the form and serves as the profile default
    // when the next one opens.
    static bool useDiameter = false;
    return useDiameter;
}

CCircleFormModel::CCircleFormModel() : vcDrawingFormModel("vcDrawCircleTool", "uiCircleForm") {
    UseDiameter() = ReadInt("UseDiameter", UseDiameter() ? 1 : 0, 0, 1) != 0;
    centreX = ReadDouble("CentreXPos", centreX);
    centreY = ReadDouble("CentreYPos", centreY);
    radius = ReadDouble("Radius", radius, NonNegative);
    OpenWithSelectTool(1);
}

CCircleFormModel::~CCircleFormModel() = default;

// Takes the radius as half the diagonal, not half the width, so the box must be the square
// inscribed in the circle, such as GetSelectedCircleBox returns. A box with corners (0,0) and
// (6,8) has diagonal 10 and gives radius 5 about (3,4).
void CCircleFormModel::SetFromBox(const geBox2& box) {
    if (box.IsInvalid()) return;
    radius = Diagonal(box) * 0.5;
    const gePoint2 c = box.Centre();
    if (ValidPoint(c)) centreX = c.x, centreY = c.y;
    NotifyValuesChanged();
}

void CCircleFormModel::SetCentre(const gePoint2& p) {
    if (!ValidPoint(p)) return;
    centreX = p.x;
    centreY = p.y;
    NotifyValuesChanged();
}

// Converts the circle's bounding box into the inscribed square, because SetFromBox and
// ApplyToSelected both measure the radius along the diagonal. On false, out is left as it was.
bool CCircleFormModel::GetSelectedCircleBox(geBox2& out) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    vcCadObject* o = doc ? SingleSelected(*doc) : nullptr;
    if (!o || !IsCircleObject(o)) return false;
    const geBox2 box = o->GetBoundingBox();
    if (box.IsInvalid()) return false;
    const gePoint2 c = box.Centre();
    // A circle 20 wide gives h = 10 * 0.7071 = 7.071; the square is then 14.142 wide, its diagonal
    // 20 and half of that the radius 10 again.
    const double h = box.XLength() / 2 * kHalfSqrt2;
    out = geBox2({c.x - h, c.y - h}, {c.x + h, c.y + h});
    return true;
}

bool CCircleFormModel::SelectionIsEditable() {
    geBox2 box;
    return GetSelectedCircleBox(box);
}

// The fields change only when a circle is selected; with any other selection they stay, but the
// controls are still refreshed.
void CCircleFormModel::SelectionChanged() {
    geBox2 box;
    if (GetSelectedCircleBox(box)) SetFromBox(box);
    NotifyControlStates();
}

// Incomplete or non-finite fields and a radius of 0 or less are refused before the document is
// touched. A selected circle takes precedence over creating, and selectNew then has no effect.
void CCircleFormModel::CreateShape(bool selectNew) {
    if (!fieldsComplete || !std::isfinite(radius) || !std::isfinite(centreX) || !std::isfinite(centreY) ||
        radius <= 0) {
        Refuse();
        return;
    }
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    geBox2 box;
    if (GetSelectedCircleBox(box)) {
        ApplyToSelected(box);
        return;
    }
    std::unique_ptr<vcCadContour> circle = CreateCircleContour(2 * radius, {centreX, centreY});
    if (!circle) return;
    // The profile is written only after the new circle is in the document, so values that led to
    // no shape do not become the next defaults.
    if (!AddNewShape(*doc, std::move(circle), kCircleUndoId, selectNew)) return;
    WriteInt("UseDiameter", UseDiameter() ? 1 : 0);
    WriteDouble("CentreXPos", centreX);
    WriteDouble("CentreYPos", centreY);
    WriteDouble("Radius", radius);
}

void CCircleFormModel::ApplyToSelected(const geBox2& box) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    // The object is fetched before the selection is cleared, since SingleSelected could not find
    // it afterwards.
    vcCadObject* old = doc && !box.IsInvalid() ? SingleSelected(*doc) : nullptr;
    if (!old) return;
    doc->GetSelection()->Clear();
    // The box is the inscribed square, so half its diagonal is the present radius.
    const double t = CompareTolerance(), r0 = Diagonal(box) * 0.5;
    const bool radiusChanged = std::fabs(radius - r0) > t;
    const bool centreChanged = CentreDiffers(box, t, {centreX, centreY});
    if (!radiusChanged && !centreChanged) return;
    // A value that differs by no more than the tolerance is taken from the old circle, not from
    // the field, so moving a circle does not also change its radius by a rounding error.
    const double r = radiusChanged ? radius : r0;
    const gePoint2 c = centreChanged ? gePoint2{centreX, centreY} : box.Centre();
    std::unique_ptr<vcCadContour> circle = CreateCircleContour(2 * r, c);
    if (circle) ReplaceShape(*doc, old, std::move(circle));
}

// ---- rectangle and ellipse ------------------------------------------------------------------

RectangleEllipseFormModel::RectangleEllipseFormModel(bool rectangle)
    : vcDrawingFormModel(rectangle ? "vcDrawRectangleTool" : "vcDrawEllipseTool",
                         rectangle ? "CreateRectangle" : "CreateEllipse"),
      isRectangle(rectangle),
      cornerRadius(InMM() ? 10.0 : 0.25) {
    // The anchor index is limited to the known anchors, because AnchorPoint and
    // LowerLeftFromAnchor are later called with it unchecked. The corner type is not stored, so a
    // new form starts with square corners while the radius is remembered.
    anchorIndex = ReadInt("AnchorIndex", anchorIndex, 0, kAnchorCount - 1);
    anchorX = ReadDouble("AnchorXPos", anchorX);
    anchorY = ReadDouble("AnchorYPos", anchorY);
    width = ReadDouble("Width", width, vcIsPositiveValue);
    height = ReadDouble("Height", height, vcIsPositiveValue);
    cornerRadius = ReadDouble("CornerRadius", cornerRadius, NonNegative);
    OpenWithSelectTool(1);
}

RectangleEllipseFormModel::~RectangleEllipseFormModel() = default;

// Packs corner type and radius into one signed number, the form in which CreateRectanglePolyline
// receives it and SetFromBox takes it apart. A radius of 3 gives 0 for type 0, 3 for type 1 and -3
// for type 2.
double RectangleEllipseFormModel::GetCornerSettings() const {
    if (!isRectangle) return 0.0;
    const double r = std::fabs(cornerRadius);
    return cornerType == 0 ? 0.0 : cornerType == 1 ? r : -r;
}

// Reads the anchor off the box at the current anchorIndex, so that index has to be set before the
// call, as ChooseAnchor does.
void RectangleEllipseFormModel::SetFromBox(const geBox2& box, double signedRadius) {
    if (box.IsInvalid()) return;
    width = box.XLength();
    height = box.YLength();
    const gePoint2 a = AnchorPoint(box, anchorIndex);
    if (ValidPoint(a)) anchorX = a.x, anchorY = a.y;
    if (signedRadius != 0.0) {
        cornerRadius = std::fabs(signedRadius);
        cornerType = signedRadius > 0 ? 1 : 2;
    } else {
        // Only the type is reset; cornerRadius keeps its last number, ready for when the user
        // turns rounding on again.
        cornerType = 0;
    }
    NotifyValuesChanged();
}

void RectangleEllipseFormModel::SetAnchor(const gePoint2& p) {
    if (!ValidPoint(p)) return;
    anchorX = p.x;
    anchorY = p.y;
    NotifyValuesChanged();
}

// The output is zeroed first, so an ellipse or a rejected object reports a radius of 0 and callers
// need not tell the modes apart.
bool RectangleEllipseFormModel::AcceptsShape(const vcCadObject* object, double* signedRadius) const {
    if (signedRadius) *signedRadius = 0.0;
    const vdContour* c = object ? object->GetContour() : nullptr;
    if (!c || c->IsEmpty()) return false;
    return isRectangle ? IsRectangleContour(*c, signedRadius) : IsEllipseContour(*c);
}

// signedRadius may already be written when the result is false, so use the outputs only after
// true.
bool RectangleEllipseFormModel::GetSelectedShapeBox(geBox2& box, double& signedRadius) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    vcCadObject* o = doc ? SingleSelected(*doc) : nullptr;
    if (!o || !AcceptsShape(o, &signedRadius)) return false;
    box = o->GetBoundingBox();
    return !box.IsInvalid();
}

bool RectangleEllipseFormModel::SelectionIsEditable() {
    geBox2 box;
    double r = 0;
    return GetSelectedShapeBox(box, r);
}

void RectangleEllipseFormModel::SelectionChanged() {
    geBox2 box;
    double r = 0;
    if (GetSelectedShapeBox(box, r)) SetFromBox(box, r);
    NotifyControlStates();
}

// With a matching shape selected the whole form is read again, which moves the anchor fields to
// the new point and drops size edits not yet applied. With none, only the index changes and the
// typed coordinates now belong to the new anchor.
void RectangleEllipseFormModel::ChooseAnchor(int index) {
    if (index < 0 || index >= kAnchorCount) return;
    anchorIndex = index;
    geBox2 box;
    double r = 0;
    if (GetSelectedShapeBox(box, r)) SetFromBox(box, r);
}

// The builders take a lower left corner, so the anchor fields are converted using the size about
// to be built. Changing the width therefore leaves the anchor point where it is and moves the
// other sides.
std::unique_ptr<vcCadObject> RectangleEllipseFormModel::Build(double w, double h) const {
    const gePoint2 ll = LowerLeftFromAnchor(anchorIndex, {anchorX, anchorY}, w, h);
    if (isRectangle) return CreateRectanglePolyline(w, h, ll, GetCornerSettings());
    return CreateEllipseContour(w, h, ll);
}

// Either edits the selected shape or adds a new one; the profile is stored only on the second
// path, once the shape has been added.
void RectangleEllipseFormModel::OnCreate() {
    if (!fieldsComplete || !vcIsPositiveValue(width) || !vcIsPositiveValue(height)) return;
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    geBox2 box;
    double r = 0;
    if (GetSelectedShapeBox(box, r)) {
        ApplyToSelected(box, r);
        return;
    }
    std::unique_ptr<vcCadObject> shape = Build(width, height);
    if (!shape || !AddNewShape(*doc, std::move(shape), isRectangle ? kRectangleUndoId : kEllipseUndoId, false))
        return;
    WriteInt("AnchorIndex", anchorIndex);
    WriteDouble("AnchorXPos", anchorX);
    WriteDouble("AnchorYPos", anchorY);
    WriteDouble("Width", width);
    WriteDouble("Height", height);
    WriteDouble("CornerRadius", cornerRadius);
}

void RectangleEllipseFormModel::ApplyToSelected(const geBox2& box, double oldSignedRadius) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    vcCadObject* old = doc && !box.IsInvalid() ? SingleSelected(*doc) : nullptr;
    if (!old) return;
    doc->GetSelection()->Clear();
    const double t = CompareTolerance();
    const bool wChanged = std::fabs(width - box.XLength()) > t, hChanged = std::fabs(height - box.YLength()) > t;
    // Compares the anchor fields with the same anchor point of the old box, so a move is noticed
    // even when the size is unchanged.
    const bool anchorChanged = AnchorDiffers(box, t, anchorIndex, {anchorX, anchorY});
    double w;
    // Chooses the width and also decides whether there is anything to do. The corner test works on
    // signed values, so going from rounded 2 to inverted 2 counts as a change: -2 against 2
    // differs by 4.
    if (wChanged) w = width;
    else if (hChanged || anchorChanged || std::fabs(GetCornerSettings() - oldSignedRadius) > t) w = box.XLength();
    else return;
    const double h = hChanged ? height : box.YLength();
    std::unique_ptr<vcCadObject> shape = Build(w, h);
    if (shape) ReplaceShape(*doc, old, std::move(shape));
}

// ---- polygon and star ------------------------------------------------------------------------

vcRegularShapeFormModel::vcRegularShapeFormModel(std::string tool, std::string section, const char* countKey,
                                                 int undoId)
    : vcDrawingFormModel(std::move(tool), std::move(section)), countKey_(countKey), undoId_(undoId) {}

// Called from the derived constructors, after the count key has been set. Each present field value
// is the fallback for an entry that is missing or out of range.
void vcRegularShapeFormModel::ReadProfile() {
    radius = ReadDouble("Radius", radius, vcIsPositiveValue);
    centreX = ReadDouble("CentreXPos", centreX);
    centreY = ReadDouble("CentreYPos", centreY);
    count = ReadInt(countKey_, count, 3, kMaxShapeCount);
}

void vcRegularShapeFormModel::WriteProfile() const {
    WriteDouble("Radius", radius);
    WriteDouble("CentreXPos", centreX);
    WriteDouble("CentreYPos", centreY);
    WriteInt(countKey_, count);
}

bool vcRegularShapeFormModel::ValuesValid() const {
    return vcIsPositiveValue(radius) && count >= 3 && count <= kMaxShapeCount;
}

// All three values are checked before any is stored, so a bad drag position cannot leave the new
// centre with the old radius.
void vcRegularShapeFormModel::SetCentreAndRadius(double x, double y, double r) {
    if (!std::isfinite(x) || !std::isfinite(y) || !vcIsPositiveValue(r)) return;
    radius = r;
    centreX = x;
    centreY = y;
    NotifyValuesChanged();
}

// Places a shape of the form's size at the given point. The centre fields, the profile and any
// selected shape are left alone, unlike in OnCreate.
void vcRegularShapeFormModel::CreateAt(const gePoint2& point, bool select) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    if (!ValuesValid()) {
        Refuse();
        return;
    }
    std::unique_ptr<vcCadContour> shape = Build(point, radius, InnerRadius(radius), count);
    if (shape) AddNewShape(*doc, std::move(shape), undoId_, select);
}

void vcRegularShapeFormModel::StepCount(int delta) {
    // The direction is inverted: with 5 sides, delta -1 gives 6 and delta 1 gives 4.
    const int next = delta <= 0 ? count + 1 : count - 1;
    if (next < 3 || next > kMaxShapeCount) return;
    count = next;
    NotifyValuesChanged();
}

bool vcRegularShapeFormModel::SelectionIsEditable() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    vcCadObject* o = doc ? SingleSelected(*doc) : nullptr;
    return o && Test(o, nullptr, nullptr, nullptr, nullptr);
}

void vcRegularShapeFormModel::SelectionChanged() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    vcCadObject* o = doc ? SingleSelected(*doc) : nullptr;
    gePoint2 c;
    double r = 0, ri = 0;
    int n = 0;
    // One call measures all the values, and they are copied only if the object passes, so a
    // foreign object leaves the fields as they were.
    if (o && Test(o, &c, &r, &ri, &n)) {
        centreX = c.x;
        centreY = c.y;
        radius = r;
        count = n;
        // Lets the star turn the measured inner radius into its percentage; the polygon keeps the
        // empty base version.
        TakeInner(r, ri);
        NotifyValuesChanged();
    }
    NotifyControlStates();
}

void vcRegularShapeFormModel::OnCreate() {
    if (!fieldsComplete) {
        Refuse();
        return;
    }
    // A count beyond the cap is refused before anything is written or built.
    if (count > kMaxShapeCount) {
        Refuse();
        return;
    }
    // Counts that are too small are raised to 3, while those above the cap were refused, so an
    // entry of 1 creates a triangle or a three-pointed star.
    if (count < 3) count = 3;
    // A virtual call, so the star stores its percentage too. It comes before the document lookup,
    // so the values are kept even with no document open.
    WriteProfile();
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    if (vcCadObject* o = SingleSelected(*doc); o && Test(o, nullptr, nullptr, nullptr, nullptr)) {
        ApplyToSelected(o);
        return;
    }
    if (!ValuesValid()) return;
    std::unique_ptr<vcCadContour> shape = Build({centreX, centreY}, radius, InnerRadius(radius), count);
    if (shape) AddNewShape(*doc, std::move(shape), undoId_, false);
}

// Measures the old shape again and rebuilds it only if radius, inner radius, centre or count
// differ. The selection is cleared after that comparison, so an apply that changes nothing leaves
// the shape selected.
void vcRegularShapeFormModel::ApplyToSelected(vcCadObject* old) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    gePoint2 C;
    double R = 0, Ri = 0;
    int N = 0;
    if (!doc || !ValuesValid() || !Test(old, &C, &R, &Ri, &N)) return;
    const double t = CompareTolerance(), newInner = InnerRadius(radius);
    const bool sizeChanged = std::fabs(radius - R) > t || std::fabs(newInner - Ri) > t;
    const bool sameCentre = C.IsCoincident({centreX, centreY}, t);
    if (!sizeChanged && sameCentre && count == N) return;
    doc->GetSelection()->Clear();
    // Both radii are taken from the same source, so their ratio holds. For a star with radii 10
    // and 4 and a field of 50 percent, the inner radius 5 differs by 1, and both values then come
    // from the fields.
    const double r = sizeChanged ? radius : R, ri = sizeChanged ? newInner : Ri;
    std::unique_ptr<vcCadContour> shape = Build(sameCentre ? C : gePoint2{centreX, centreY}, r, ri, count);
    if (shape) ReplaceShape(*doc, old, std::move(shape));
}

PolygonFormModel::PolygonFormModel()
    : vcRegularShapeFormModel("vcDrawPolygonTool", "uiPolygonForm", "NumSides", kPolygonUndoId) {
    ReadProfile();
    OpenWithSelectTool(1);
}

PolygonFormModel::~PolygonFormModel() = default;

bool PolygonFormModel::Test(const vcCadObject* o, gePoint2* c, double* r, double* ri, int* n) const {
    if (!IsPolygonObject(o, c, r, n)) return false;
    // A polygon reports its outer radius as the inner one too. The base InnerRadius also returns
    // the outer radius, so the inner comparison in ApplyToSelected finds no extra change.
    if (ri && r) *ri = *r;
    return true;
}

std::unique_ptr<vcCadContour> PolygonFormModel::Build(const gePoint2& c, double r, double, int n) const {
    return CreatePolygonObject(c, r, n);
}

StarFormModel::StarFormModel() : vcRegularShapeFormModel("vcDrawStarTool", "uiStarForm", "NumPoints", kStarUndoId) {
    ReadProfile();
    innerRadiusPercent =
        ReadDouble("InnerRadiusPercentD", innerRadiusPercent, [](double v) { return v >= 1.0 && v <= 99.0; });
    OpenWithSelectTool(1);
}

StarFormModel::~StarFormModel() = default;

void StarFormModel::WriteProfile() const {
    vcRegularShapeFormModel::WriteProfile();
    WriteDouble("InnerRadiusPercentD", innerRadiusPercent);
}

bool StarFormModel::Test(const vcCadObject* o, gePoint2* c, double* r, double* ri, int* n) const {
    return IsStarObject(o, c, r, ri, n);
}

std::unique_ptr<vcCadContour> StarFormModel::Build(const gePoint2& c, double r, double ri, int n) const {
    return CreateStarObject(c, r, ri, n);
}

bool StarFormModel::ValuesValid() const {
    return vcRegularShapeFormModel::ValuesValid() && innerRadiusPercent >= 1.0 && innerRadiusPercent <= 99.0;
}

void StarFormModel::TakeInner(double outer, double inner) {
    // An inner radius not smaller than the outer one becomes 99, which also avoids dividing 0 by
    // 0. Otherwise radii 10 and 4 give 40, held within the range ValuesValid accepts.
    innerRadiusPercent = outer <= inner ? 99.0 : std::clamp(inner / outer * 100.0, 1.0, 99.0);
}

void StarFormModel::StepPercent(int delta) {
    // Rounds to a whole percent before stepping: 49.6 becomes 50, then 51 for delta -1 or 49 for
    // delta 1. Steps to 0 or 100 are ignored.
    int p = static_cast<int>(std::clamp(innerRadiusPercent, 0.0, 100.0) + 0.5);
    p = delta <= 0 ? p + 1 : p - 1;
    if (p <= 0 || p >= 100) return;
    innerRadiusPercent = p;
    NotifyValuesChanged();
}
