/*
 * Turns the box of a drag, or the point of a click, into a rectangle, ellipse, circle, polygon or
 * star on the active layer. The base class runs the press, move and release and calls back here:
 * moves keep the form's fields in step with the box, FinishDrag builds the object and AddShape
 * stores it. The ellipse class holds the steps shared by the centred tools, which override how a
 * box is built, previewed and sent to the form. Their preview is drawn in XOR, so a drawing has to
 * be matched by a second one with the same box before that box changes. The forms are looked up
 * afresh at each use, as the current form can be missing or of another class.
 */
#include "vcDrawShapeTools.h"

#include <cmath>

#include "CorvaneCadDoc.h"
#include "geMatrix.h"
#include "vcCadContour.h"
#include "vcDesignView.h"
#include "vcShapeFormModels.h"
#include "vcViewShell.h"

namespace {

vcDesignView* AsDesignView(vcCadView* view) { return dynamic_cast<vcDesignView*>(view); }

// Null when no drawing form is current or when it is of another class, since a dynamic_cast of
// null is null; callers test this one result for both cases.
template <class Form>
Form* CurrentForm() {
    return dynamic_cast<Form*>(vcGetViewShell().GetCurrentDrawingForm());
}

// One form class serves rectangles and ellipses, so the class check is not enough: the isRectangle
// flag must match too, or an ellipse drag would write into a rectangle form.
RectangleEllipseFormModel* CurrentRectangleForm(bool rectangle) {
    auto* f = CurrentForm<RectangleEllipseFormModel>();
    return f && f->isRectangle == rectangle ? f : nullptr;
}

// A 6 by 8 box has a diagonal of 10 and gives 5; a flat 10 by 0 box also gives 5, so one side
// alone is enough to size a shape.
double HalfDiagonal(const geBox2& b) { return std::hypot(b.XLength(), b.YLength()) * 0.5; }

// The flags tell whether x and y hold a box at all. Two missing boxes count as the same without
// comparing their contents, and a box that appears or vanishes counts as a change.
bool SameBox(bool a, const geBox2& x, bool b, const geBox2& y) { return a == b && (!a || x == y); }

}  // namespace

// ---- rectangle -------------------------------------------------------------------------------

vcDrawRectangleTool::vcDrawRectangleTool(std::string name, CorvaneCadDoc* document)
    : vcDrawTool(std::move(name), document, kCursorId) {}

RectangleEllipseFormModel* vcDrawRectangleTool::Form() { return CurrentRectangleForm(true); }

// The box is read on both sides of the base call, which is what moves it, so the form is rewritten
// only when the drag changed the box. The form's own corner setting is handed back to it, so
// dragging changes the size and leaves the corners as the user set them.
void vcDrawRectangleTool::OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    geBox2 before, after;
    const bool had = GetDragBox(before);
    vcDrawTool::OnMouseMove(view, flags, client, world);
    const bool has = GetDragBox(after);
    if (!feedback_.mouseCaptured || !has || SameBox(had, before, has, after)) return;
    if (RectangleEllipseFormModel* form = Form()) form->SetFromBox(after, form->GetCornerSettings());
}

// A rectangle is added even without a rectangle form, then with a corner radius of 0; the ellipse
// tool adds nothing in that case. The box is read after the base has ended the drag, so it must
// outlive that.
void vcDrawRectangleTool::FinishDrag(vcCadView* view, unsigned, int, int, const gePoint2&) {
    vcDesignView* v = AsDesignView(view);
    geBox2 box;
    if (!v || !GetDragBox(box)) return;
    RectangleEllipseFormModel* form = Form();
    const double radius = form ? form->GetCornerSettings() : 0.0;
    AddShape(*v, CreateRectanglePolyline(box.XLength(), box.YLength(), box.BLC(), radius), kRectangleUndoId);
}

// Without a rectangle form no object counts as editable, and the base then treats the click as one
// on empty space.
bool vcDrawRectangleTool::IsEditableShape(vcCadObject* object) {
    RectangleEllipseFormModel* form = Form();
    return form && form->AcceptsShape(object, nullptr);
}

// ---- ellipse, and the centred tools' common steps ------------------------------------------------

vcDrawEllipseTool::vcDrawEllipseTool(std::string name, CorvaneCadDoc* document, int cursorId)
    : vcDrawTool(std::move(name), document, cursorId) {
    // Makes the base centre the box on the press point whether or not Shift is held.
    centreOnStart_ = true;
    // Keeps the base from drawing the box outline; the XOR preview takes its place.
    showDragBox_ = false;
}

std::unique_ptr<vcCadObject> vcDrawEllipseTool::BuildFromBox(const geBox2& box) {
    return CreateEllipseContour(box.XLength(), box.YLength(), box.BLC());
}

// An ellipse needs both extents: a 10 by 0 box shows no preview.
bool vcDrawEllipseTool::PreviewFor(const geBox2& box) const { return box.XLength() > 0 && box.YLength() > 0; }

bool vcDrawEllipseTool::FormReady() const { return CurrentRectangleForm(false) != nullptr; }

int vcDrawEllipseTool::UndoId() const { return kEllipseUndoId; }

void vcDrawEllipseTool::UpdateForm(vcDesignView&, const geBox2& box) {
    if (RectangleEllipseFormModel* form = CurrentRectangleForm(false)) form->SetFromBox(box, 0.0);
}

// XOR drawing toggles: the first call shows the shape and a second with the same box removes it. A
// missing box, one too flat to preview or a null shape draws nothing, and does so both times,
// which keeps the pairs even.
void vcDrawEllipseTool::DrawPreview(vcDesignView& view, bool hasBox, const geBox2& box) {
    if (!hasBox || !PreviewFor(box)) return;
    if (std::unique_ptr<vcCadObject> shape = BuildFromBox(box))
        shape->DrawTransformed(&view, IdentityMatrix2D(), kShapePreviewColour);
}

void vcDrawEllipseTool::RedrawFeedback(vcCadView* view, bool beforeObjects) {
    vcDrawTool::RedrawFeedback(view, beforeObjects);
    vcDesignView* v = AsDesignView(view);
    geBox2 box;
    // DrawPreview takes box by reference, so GetDragBox has filled it before the body runs, in
    // whichever order the arguments are evaluated.
    if (v && !beforeObjects && feedback_.mouseCaptured) DrawPreview(*v, GetDragBox(box), box);
}

void vcDrawEllipseTool::EraseDragFeedback(vcDesignView& view) {
    geBox2 box;
    DrawPreview(view, GetDragBox(box), box);
    vcDrawTool::EraseDragFeedback(view);
}

void vcDrawEllipseTool::OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    vcDesignView* v = AsDesignView(view);
    // The same conditions under which the base updates the box. In other moves the box stays put,
    // so the preview on screen still matches it and must not be toggled.
    const bool dragging = v && feedback_.mouseCaptured && (flags & vcDesignView::kLeftButton) && GetDocument();
    if (!dragging) {
        vcDrawTool::OnMouseMove(view, flags, client, world);
        return;
    }
    geBox2 before, after;
    const bool had = GetDragBox(before);
    DrawPreview(*v, had, before);  // XOR: erases the old preview
    // The base call moves the box, so the old preview has to be erased before it and the new one
    // drawn after it; otherwise the erasing drawing would use the wrong box and leave a ghost.
    vcDrawTool::OnMouseMove(view, flags, client, world);
    const bool has = GetDragBox(after);
    DrawPreview(*v, has, after);
    if (has && !SameBox(had, before, has, after)) UpdateForm(*v, after);
}

void vcDrawEllipseTool::FinishDrag(vcCadView* view, unsigned, int, int, const gePoint2&) {
    vcDesignView* v = AsDesignView(view);
    geBox2 box;
    // BuildFromBox may still return null after this test, as for a polygon without its form;
    // AddShape then does nothing.
    if (!v || !GetDragBox(box) || !FormReady()) return;
    AddShape(*v, BuildFromBox(box), UndoId());
}

bool vcDrawEllipseTool::IsEditableShape(vcCadObject* object) {
    RectangleEllipseFormModel* form = CurrentRectangleForm(false);
    return form && form->AcceptsShape(object, nullptr);
}

// The anchor goes in before OnCreate, which takes no point of its own. Without an ellipse form the
// click places nothing.
void vcDrawEllipseTool::OnClick(vcCadView*, const gePoint2& point) {
    if (RectangleEllipseFormModel* form = CurrentRectangleForm(false)) {
        form->SetAnchor(point);
        form->OnCreate();
    }
}

// ---- circle, polygon and star: the box's half-diagonal sizes them -------------------------------

vcDrawCentredShapeTool::vcDrawCentredShapeTool(std::string name, CorvaneCadDoc* document, int cursorId, int undoId)
    : vcDrawEllipseTool(std::move(name), document, cursorId), undoId_(undoId) {}

bool vcDrawCentredShapeTool::PreviewFor(const geBox2& box) const { return box.XLength() > 0 || box.YLength() > 0; }

vcDrawCircleTool::vcDrawCircleTool(std::string name, CorvaneCadDoc* document)
    : vcDrawCentredShapeTool(std::move(name), document, kCursorId, kCircleUndoId) {}

std::unique_ptr<vcCadObject> vcDrawCircleTool::BuildFromBox(const geBox2& box) {
    // Passes twice the half-diagonal: 10 for a 6 by 8 box, where the polygon and star builders get
    // 5.
    return CreateCircleContour(2 * HalfDiagonal(box), box.Centre());
}

void vcDrawCircleTool::UpdateForm(vcDesignView& view, const geBox2& box) {
    // The box is centred on the press point, so a side of two pick distances means the cursor is
    // one pick distance away on that axis. With a pick distance of 0.5 both sides must exceed 1
    // before the form follows; until then its fields keep their values.
    const double twoPicks = 2 * view.GetPickDistance();
    if (box.XLength() <= twoPicks || box.YLength() <= twoPicks) return;
    if (CCircleFormModel* form = CurrentForm<CCircleFormModel>()) form->SetFromBox(box);
}

bool vcDrawCircleTool::IsEditableShape(vcCadObject* object) { return IsCircleObject(object); }

// Runs after the base's click step, so a shape selected there is deselected again before the form
// creates its own at the point.
void vcDrawCircleTool::OnClick(vcCadView*, const gePoint2& point) {
    CCircleFormModel* form = CurrentForm<CCircleFormModel>();
    if (!form || !GetDocument()) return;
    GetDocument()->GetSelection()->Clear();
    form->SetCentre(point);
    form->CreateShape(true);
}

template <class Form>
void vcDrawRadialShapeTool<Form>::UpdateForm(vcDesignView&, const geBox2& box) {
    // The form gets the same centre and half-diagonal that BuildFromBox uses, so its fields
    // describe the previewed shape.
    if (Form* form = CurrentForm<Form>()) form->SetCentreAndRadius(box.Centre().x, box.Centre().y, HalfDiagonal(box));
}

template <class Form>
void vcDrawRadialShapeTool<Form>::OnClick(vcCadView*, const gePoint2& point) {
    Form* form = CurrentForm<Form>();
    if (!form || !GetDocument()) return;
    GetDocument()->GetSelection()->Clear();
    form->CreateAt(point, true);
}

// The member bodies exist only in this source file and the header declares these instances extern,
// so a tool for another form class needs a line in both places.
template class vcDrawRadialShapeTool<PolygonFormModel>;
template class vcDrawRadialShapeTool<StarFormModel>;

vcDrawPolygonTool::vcDrawPolygonTool(std::string name, CorvaneCadDoc* document)
    : vcDrawRadialShapeTool(std::move(name), document, kCursorId, kPolygonUndoId) {}

std::unique_ptr<vcCadObject> vcDrawPolygonTool::BuildFromBox(const geBox2& box) {
    PolygonFormModel* form = CurrentForm<PolygonFormModel>();
    // The side count is read from the form at each build. Without the form the result is null, so
    // there is neither a preview nor an added shape, although FormReady says true for this tool.
    return form ? CreatePolygonObject(box.Centre(), HalfDiagonal(box), form->numSides) : nullptr;
}

bool vcDrawPolygonTool::IsEditableShape(vcCadObject* object) {
    return IsPolygonObject(object, nullptr, nullptr, nullptr);
}

vcDrawStarTool::vcDrawStarTool(std::string name, CorvaneCadDoc* document)
    : vcDrawRadialShapeTool(std::move(name), document, kCursorId, kStarUndoId) {}

std::unique_ptr<vcCadObject> vcDrawStarTool::BuildFromBox(const geBox2& box) {
    StarFormModel* form = CurrentForm<StarFormModel>();
    if (!form) return nullptr;
    const double r = HalfDiagonal(box);
    // The percentage is of the outer radius: a 6 by 8 box gives r = 5, and 40 percent makes the
    // inner radius 2.
    return CreateStarObject(box.Centre(), r, r * form->innerRadiusPercent * 0.01, form->numPoints);
}

bool vcDrawStarTool::IsEditableShape(vcCadObject* object) {
    return IsStarObject(object, nullptr, nullptr, nullptr, nullptr);
}

// ---- registration ----------------------------------------------------------------------------------

namespace {

template <class Tool>
void RegisterTool(const char* name) {
    RegisterCadTool(name, [](const std::string& n, CorvaneCadDoc* doc) { return std::make_unique<Tool>(n, doc); });
}

}  // namespace

void vcRegisterShapeTools() {
    RegisterTool<vcDrawRectangleTool>("vcDrawRectangleTool");
    RegisterTool<vcDrawEllipseTool>("vcDrawEllipseTool");
    RegisterTool<vcDrawCircleTool>("vcDrawCircleTool");
    RegisterTool<vcDrawPolygonTool>("vcDrawPolygonTool");
    RegisterTool<vcDrawStarTool>("vcDrawStarTool");
}
