#pragma once
// The base of every design-view tool that works with a press, a drag and a
// release: the snapped press point, the drag box (Shift centred, Ctrl square)
// and the tell between a click (larger box side within the pick distance) and
// a drag. Derived tools build their shape in FinishDrag and say which clicked
// objects their form can edit in IsEditableShape.
//
//     class vcMyTool : public vcDrawTool {
//         void FinishDrag(vcCadView*, unsigned, int, int, const gePoint2&) override;   // build from DragBox()
//     };
//
// Right release and Esc cancel: the drawing form is closed and the document
// hands the view to the select tool (by name). World units are the job's; the
// pick distance is 4 pixels at the current zoom. User-interface thread only.
#include "geBox.h"
#include "vcCadTool.h"
#include "vcRubberBox.h"
#include "vcToolServices.h"

class vcCadObject;
class vcDesignView;

class vcDrawTool : public vcCadTool {
public:
    // cursorId: the draw cursor's resource id (0: none).
    vcDrawTool(std::string name, CorvaneCadDoc* document, int cursorId);

    bool Activate(vcCadView* view) override;
    void Deactivate(vcCadView* view) override;
    void RedrawFeedback(vcCadView* view, bool beforeObjects) override;
    void OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnRButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnKeyDown(vcCadView* view, unsigned key, unsigned repeat, unsigned keyFlags, const vcPixel& cursor,
                   const gePoint2& world) override;
    void EraseFeedback(vcCadView* view) override;

    // A drag ended (or, with finishOnClick, a click): build and add the shape.
    virtual void FinishDrag(vcCadView* view, unsigned flags, int screenX, int screenY, const gePoint2& point);
    // A clicked object the tool's form can edit.
    virtual bool IsEditableShape(vcCadObject* object);

    // The box the drag yields; false while it yields none.
    bool GetDragBox(geBox2& box) const { return box_.GetBox(box); }
    const gePoint2& GetCurrentPoint() const { return currentPoint_; }
    // The box's larger side exceeds the pick distance (world units; pixel
    // rounding of exactly the pick distance still counts as within).
    static bool IsDragBeyondPick(const geBox2& box, double pick);

protected:
    // Closes the drawing form and goes back to the select tool.
    void Cancel(vcCadView* view);
    // The drag ends (release or cancel) while the mouse is captured: takes the
    // drag's feedback off the view (the drag box when it is shown).
    virtual void EraseDragFeedback(vcDesignView& view);
    // The point snapped as on a press (the cursor shown); the raw point when nothing snaps.
    gePoint2 SnapForPress(vcDesignView& view, unsigned flags, const gePoint2& world);
    // The click that is no drag, after the base's selection step (the shape tools
    // hand it to their form). `point` is the current point.
    virtual void OnClick(vcCadView* view, const gePoint2& point) { (void)view, (void)point; }
    // Adds a shape built by FinishDrag: active layer shown, added, undo, selected.
    void AddShape(vcDesignView& view, std::unique_ptr<vcCadObject> shape, int undoId);

    vcToolFeedback feedback_;
    vcPixel pressScreen_{};
    gePoint2 pressPoint_;    // invalid until the first press
    gePoint2 currentPoint_;  // the last move's snapped point
    vcRubberBox box_;
    int cursorId_;
    bool showDragBox_ = true;
    bool centreOnStart_ = false;
    bool equalSides_ = false;
    bool finishOnClick_ = false;
};
