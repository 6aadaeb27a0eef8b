#pragma once
// The shape drawing tools: rectangle, ellipse, circle, polygon and star. A drag
// sizes the shape (the form's fields follow it) and the release adds it as one
// undo step; a click hands the point to the form, which places a shape of its
// current size there (the rectangle tool passes nothing). Each tool talks to
// its form only after checking the current drawing form's class.
//
//     vcRegisterShapeTools();   // before the document makes its tool list
//     doc.SetActiveTool("vcDrawCircleTool");
//
// The ellipse, circle, polygon and star tools centre the box on the press
// point and preview the shape in XOR instead of drawing the drag box.
// User-interface thread only.
#include <memory>

#include "vcDrawTool.h"

class CCircleFormModel;
class PolygonFormModel;
class RectangleEllipseFormModel;
class StarFormModel;

// Preview colour of the centred tools, as the drag box's.
inline constexpr std::uint32_t kShapePreviewColour = 0x147878;  // RGB(120, 120, 20)

class vcDrawRectangleTool : public vcDrawTool {
public:
    static constexpr int kCursorId = 319;
    vcDrawRectangleTool(std::string name, CorvaneCadDoc* document);
    void OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void FinishDrag(vcCadView* view, unsigned flags, int screenX, int screenY, const gePoint2& point) override;
    bool IsEditableShape(vcCadObject* object) override;

private:
    static RectangleEllipseFormModel* Form();
};

class vcDrawEllipseTool : public vcDrawTool {
public:
    static constexpr int kCursorId = 320;
    vcDrawEllipseTool(std::string name, CorvaneCadDoc* document, int cursorId = kCursorId);
    void OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void FinishDrag(vcCadView* view, unsigned flags, int screenX, int screenY, const gePoint2& point) override;
    bool IsEditableShape(vcCadObject* object) override;
    // Also redraws the preview while dragging: a repaint during the drag would
    // otherwise wipe it, and the next move's erasing drawing would leave it
    // behind inverted.
    void RedrawFeedback(vcCadView* view, bool beforeObjects) override;

protected:
    // Takes the preview off at the end of the drag, whether or not a shape is
    // then added (a click, a cancel or a missing form add none).
    void EraseDragFeedback(vcDesignView& view) override;
    // The shape a release with this box would add; null when none (or no form).
    virtual std::unique_ptr<vcCadObject> BuildFromBox(const geBox2& box);
    virtual bool PreviewFor(const geBox2& box) const;
    virtual void UpdateForm(vcDesignView& view, const geBox2& box);
    void OnClick(vcCadView* view, const gePoint2& point) override;
    virtual int UndoId() const;
    // The ellipse adds nothing unless a RectangleEllipseForm is current.
    virtual bool FormReady() const;

private:
    void DrawPreview(vcDesignView& view, bool hasBox, const geBox2& box);
};

// The circle, polygon and star tools: a box long in one direction already
// previews (the shape is sized by the box's half-diagonal), and their forms are
// always ready to take a shape.
class vcDrawCentredShapeTool : public vcDrawEllipseTool {
protected:
    vcDrawCentredShapeTool(std::string name, CorvaneCadDoc* document, int cursorId, int undoId);
    bool PreviewFor(const geBox2& box) const override;
    int UndoId() const override { return undoId_; }
    bool FormReady() const override { return true; }

private:
    int undoId_;
};

class vcDrawCircleTool : public vcDrawCentredShapeTool {
public:
    static constexpr int kCursorId = 321;
    vcDrawCircleTool(std::string name, CorvaneCadDoc* document);
    bool IsEditableShape(vcCadObject* object) override;

protected:
    std::unique_ptr<vcCadObject> BuildFromBox(const geBox2& box) override;
    void UpdateForm(vcDesignView& view, const geBox2& box) override;
    void OnClick(vcCadView* view, const gePoint2& point) override;
};

// The polygon and star tools, whose forms (Form) take the drag as a centre and
// a radius and a click as the centre of a shape of the form's size.
template <class Form>
class vcDrawRadialShapeTool : public vcDrawCentredShapeTool {
protected:
    using vcDrawCentredShapeTool::vcDrawCentredShapeTool;
    void UpdateForm(vcDesignView& view, const geBox2& box) override;
    void OnClick(vcCadView* view, const gePoint2& point) override;
};
// Both made in vcDrawShapeTools.cpp.
extern template class vcDrawRadialShapeTool<PolygonFormModel>;
extern template class vcDrawRadialShapeTool<StarFormModel>;

class vcDrawPolygonTool : public vcDrawRadialShapeTool<PolygonFormModel> {
public:
    static constexpr int kCursorId = 477;
    vcDrawPolygonTool(std::string name, CorvaneCadDoc* document);
    bool IsEditableShape(vcCadObject* object) override;

protected:
    std::unique_ptr<vcCadObject> BuildFromBox(const geBox2& box) override;
};

class vcDrawStarTool : public vcDrawRadialShapeTool<StarFormModel> {
public:
    static constexpr int kCursorId = 478;
    vcDrawStarTool(std::string name, CorvaneCadDoc* document);
    bool IsEditableShape(vcCadObject* object) override;

protected:
    std::unique_ptr<vcCadObject> BuildFromBox(const geBox2& box) override;
};

// Registers the five tools by their class names.
void vcRegisterShapeTools();
