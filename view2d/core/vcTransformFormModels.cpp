#include "vcTransformFormModels.h"

#include <cmath>
#include <memory>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "dcDocumentShell.h"
#include "umVectorUndoRedoState.h"
#include "utMessageBox.h"
#include "vcCadToolpathOutline.h"
#include "vcMirrorSelection.h"
#include "vcSelectTool.h"

namespace {

// The move form's destructor ends transform mode only while the select tool is
// still the active one: a form that replaces it may have made its own tool active.
constexpr const char* kSelectToolName = "vcSelectTool";
constexpr int kTransformMode = 1, kPlainMode = 0;

// A transformed selection must stay this close to the origin (job units): far
// beyond any sheet or machine, and well inside the range where a double still
// resolves the 0.001 the geometry works to. A stray field (1e300) is refused.
constexpr double kMaxTransformedCoordinate = 1e9;

// One re-entrancy counter per form class, shared by its instances.
template <class Form>
int& FormReentryCount() {
    static int count = 0;
    return count;
}

bool ValidAnchor(int anchor) { return anchor >= 0 && anchor <= 4; }

bool StaysInRange(const geBox2& box, const geMatrix3& m) {
    for (const gePoint2& corner : {gePoint2{box.MinX, box.MinY}, gePoint2{box.MaxX, box.MaxY}}) {
        const gePoint2 p = m * corner;
        if (!(std::fabs(p.x) <= kMaxTransformedCoordinate && std::fabs(p.y) <= kMaxTransformedCoordinate)) return false;
    }
    return true;
}

}  // namespace

vcTransformValues& vcTransformFormValues() {
    static vcTransformValues values;
    return values;
}

void vcResetTransformFormValues() { vcTransformFormValues() = vcTransformValues{}; }

gePoint2 vcTransformAnchorPoint(const geBox2& box, int anchor) {
    switch (anchor) {
        case 0: return {box.MinX, box.MaxY};
        case 1: return {box.MaxX, box.MaxY};
        case 2: return {box.MinX, box.MinY};
        case 3: return {box.MaxX, box.MinY};
        case 4: return {(box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2};
        default: return {0, 0};
    }
}

// ---- shared ----------------------------------------------------------------------------------

vcTransformFormModel::vcTransformFormModel(std::string toolName, int selectMode)
    : vcDrawingFormModel(std::move(toolName), std::string()) {
    OpenWithSelectTool(selectMode);
}

vcTransformFormModel::~vcTransformFormModel() = default;

bool vcTransformFormModel::ControlsEnabled() const {
    const vcSelectionList* sel = GetSelection();
    return !sel || !sel->IsEmpty();
}

void vcTransformFormModel::SelectionChanged() {
    int& count = ReentryCount();
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (count > 0 || !doc) return;
    ++count;
    if (doc->IsSelectToolActive(-1) && !doc->GetSelection()->IsEmpty()) doc->ActivateSelectTool(kTransformMode, false);
    Refresh();
    --count;
}

geBox2 vcTransformFormModel::SelectionBox() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return geBox2();
    return doc->GetSelection()->GetBoundingBox();
}

void vcTransformFormModel::RecordAndApply(int undoId, const geMatrix3& matrix) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    vcSelectionList& sel = *doc->GetSelection();
    doc->AddUndoState(std::make_unique<umVectorTransformState>(undoId, &sel, matrix));
    {
        CompositeUpdateGuard guard(doc->GetModelManager(), true, true);
        sel.Transform(matrix);
    }
    doc->Refresh2DView(true);
    Refresh();
    GetDocumentShell().UpdateSelectionInfo();
}

// ---- move ------------------------------------------------------------------------------------

MoveFormModel::MoveFormModel() : vcTransformFormModel(kSelectToolName, kTransformMode) {}
MoveFormModel::~MoveFormModel() = default;

int& MoveFormModel::ReentryCount() const { return FormReentryCount<MoveFormModel>(); }

void MoveFormModel::Init() { Refresh(); }

void MoveFormModel::Refresh() {
    NotifyControlStates();
    UpdateFromSelection();
}

void MoveFormModel::UpdateFromSelection() {
    const geBox2 box = SelectionBox();
    haveBox = !box.IsInvalid();
    if (haveBox) {
        const vcTransformValues& v = vcTransformFormValues();
        const gePoint2 a = v.moveAbsolute ? vcTransformAnchorPoint(box, v.moveAnchor) : gePoint2{0, 0};
        x = a.x;
        y = a.y;
    }
    NotifyValuesChanged();
    NotifyControlStates();
}

void MoveFormModel::ChooseAnchor(int anchor) {
    if (ValidAnchor(anchor)) vcTransformFormValues().moveAnchor = anchor;
    UpdateFromSelection();
}

void MoveFormModel::ChooseAbsolute(bool absolute) {
    vcTransformFormValues().moveAbsolute = absolute;
    Refresh();
}

void MoveFormModel::ApplyMove() {
    if (!fieldsComplete || !std::isfinite(x) || !std::isfinite(y)) {
        Refuse();
        return;
    }
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc || doc->GetSelection()->IsEmpty()) return;
    const geBox2 box = SelectionBox();
    if (box.IsInvalid()) return;
    const vcTransformValues& v = vcTransformFormValues();
    const gePoint2 a = vcTransformAnchorPoint(box, v.moveAnchor);
    const double dx = v.moveAbsolute ? x - a.x : x, dy = v.moveAbsolute ? y - a.y : y;
    if (std::fabs(dx) < kMoveRotateThreshold && std::fabs(dy) < kMoveRotateThreshold) return;
    const geMatrix3 matrix = TranslationMatrix2D(geVector2(dx, dy));
    if (!StaysInRange(box, matrix)) {
        Refuse();
        return;
    }
    RecordAndApply(kMoveUndoId, matrix);
}

// ---- size ------------------------------------------------------------------------------------

SizeFormModel::SizeFormModel() : vcTransformFormModel(std::string(), kTransformMode) {}
SizeFormModel::~SizeFormModel() = default;

int& SizeFormModel::ReentryCount() const { return FormReentryCount<SizeFormModel>(); }

void SizeFormModel::Init() { Refresh(); }

void SizeFormModel::Refresh() {
    NotifyControlStates();
    UpdateFromSelection();
}

void SizeFormModel::UpdateFromSelection() {
    const geBox2 box = SelectionBox();
    haveBox = !box.IsInvalid();
    if (!haveBox) {
        applyEnabled = false;
    } else {
        oldWidth = box.MaxX - box.MinX;
        oldHeight = box.MaxY - box.MinY;
        // Width first, then height: the second handler decides widthEditedLast.
        WidthChanged(oldWidth);
        HeightChanged(oldHeight);
        applyEnabled = true;
    }
    NotifyValuesChanged();
    NotifyControlStates();
}

void SizeFormModel::WidthChanged(double value) { DimensionChanged(true, value); }
void SizeFormModel::HeightChanged(double value) { DimensionChanged(false, value); }

void SizeFormModel::DimensionChanged(bool isWidth, double value) {
    (isWidth ? width : height) = value;
    const double ownOld = isWidth ? oldWidth : oldHeight, otherOld = isWidth ? oldHeight : oldWidth;
    if (updating || otherOld == 0.0) return;  // exact: a flat box
    if (value > 0.0) {
        applyEnabled = true;
        widthEditedLast = isWidth;
        if (vcTransformFormValues().sizeKeepProportions) UpdateOtherDimension();
    } else if (ownOld != 0.0) {
        applyEnabled = false;
    }
    NotifyControlStates();
}

void SizeFormModel::KeepProportionsClicked(bool checked) {
    vcTransformFormValues().sizeKeepProportions = checked;
    if (checked) UpdateOtherDimension();
}

void SizeFormModel::UpdateOtherDimension() {
    updating = true;
    // Never divided by a zero old dimension: the other field stays as it is.
    if (widthEditedLast) {
        if (oldWidth != 0.0) height = width * oldHeight / oldWidth;
    } else if (oldHeight != 0.0) {
        width = height * oldWidth / oldHeight;
    }
    applyEnabled = true;
    NotifyValuesChanged();
    updating = false;
}

void SizeFormModel::ApplySize() {
    if (!fieldsComplete || !std::isfinite(width) || !std::isfinite(height)) {
        Refuse();
        return;
    }
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc || doc->GetSelection()->IsEmpty()) return;
    const double W = width, H = height;
    if (std::fabs(W - oldWidth) < kSizeThreshold && std::fabs(H - oldHeight) < kSizeThreshold) return;
    double sx = 1.0, sy = 1.0;
    if (vcTransformFormValues().sizeKeepProportions) {
        if (widthEditedLast && W > 0 && oldWidth > 0) sx = W / oldWidth;
        else if (H > 0 && oldHeight > 0) sx = H / oldHeight;
        else if (W > 0 && oldWidth > 0) sx = W / oldWidth;
        else return;
        sy = sx;
    } else {
        if (W > 0 && oldWidth > 0) sx = W / oldWidth;
        if (H > 0 && oldHeight > 0) sy = H / oldHeight;
    }
    // A tiny old dimension can make the quotient overflow.
    if (!vcIsPositiveValue(sx) || !vcIsPositiveValue(sy)) {
        Refuse();
        return;
    }
    const geBox2 box = SelectionBox();
    if (box.IsInvalid()) return;
    const gePoint2 centre = vcTransformAnchorPoint(box, vcTransformFormValues().sizeAnchor);
    const geMatrix3 matrix = ScalingMatrix2D(centre, geVector2(sx, sy));
    if (!StaysInRange(box, matrix)) {
        Refuse();
        return;
    }
    RecordAndApply(kSizeUndoId, matrix);
}

// ---- rotate ----------------------------------------------------------------------------------

RotateFormModel::RotateFormModel() : vcTransformFormModel(std::string(), kTransformMode) { pivot.SetInvalid(); }
RotateFormModel::~RotateFormModel() = default;

int& RotateFormModel::ReentryCount() const { return FormReentryCount<RotateFormModel>(); }

void RotateFormModel::Init() {
    NotifyControlStates();
    angle = 0.0;
    NotifyValuesChanged();
}

void RotateFormModel::Refresh() { NotifyControlStates(); }

void RotateFormModel::SelectionChanged() {
    pivot.SetInvalid();
    vcTransformFormModel::SelectionChanged();
}

void RotateFormModel::ChooseAnchor(int anchor) {
    if (ValidAnchor(anchor)) vcTransformFormValues().rotateAnchor = anchor;
    pivot.SetInvalid();
}

void RotateFormModel::ApplyRotate() {
    if (!fieldsComplete || !std::isfinite(angle)) {
        Refuse();
        return;
    }
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    if (doc->Deselect(static_cast<int>(vcTransformBit::kRotate)) > 0) {
        ShowMessageBoxId(kCannotRotateMessageId, kCannotRotateMessageFlags);
        doc->Refresh2DView(true);
    }
    if (doc->GetSelection()->IsEmpty()) return;
    const geBox2 box = SelectionBox();
    if (box.IsInvalid() || std::fabs(angle) < kMoveRotateThreshold) return;
    if (pivot.IsInvalid()) pivot = vcTransformAnchorPoint(box, vcTransformFormValues().rotateAnchor);
    RecordAndApply(kRotateFormUndoId, RotationMatrix2D(pivot, angle));
}

// ---- mirror ----------------------------------------------------------------------------------

MirrorFormModel::MirrorFormModel() : vcTransformFormModel(std::string(), kPlainMode) {}
MirrorFormModel::~MirrorFormModel() = default;

int& MirrorFormModel::ReentryCount() const { return FormReentryCount<MirrorFormModel>(); }

void MirrorFormModel::Refresh() { NotifyControlStates(); }

bool MirrorFormModel::CopyEnabled() const {
    const vcSelectionList* sel = GetSelection();
    if (sel && sel->HasObjectsOfClass(vcCadToolpathOutline::classInfo, false)) return false;
    return ControlsEnabled();
}

bool MirrorFormModel::Mirror(int direction) {
    const bool done = MirrorSelection(direction, GetSelection(), copy, false);
    NotifyControlStates();
    return done;
}
