/*
 * Moves the design view by dragging or zooming, without editing the drawing. The pan tool takes
 * the window's mouse capture on a press, shifts the view on each move and gives the capture back
 * in End, which the button releases and Esc share. The zoom tool leaves the drag to its base class
 * and only decides, when the drag finishes, between a stepwise zoom and fitting the box.
 */
#include "vcViewTools.h"

#include <algorithm>
#include <cstdlib>

#include "CorvaneCadDoc.h"
#include "vcDesignView.h"
#include "vcArcTool.h"
#include "vcDrawPolylineTool.h"
#include "vcDrawShapeTools.h"
#include "vcViewShell.h"
#include "vcViewWindow.h"

namespace {

constexpr unsigned kEscape = 0x1B;
// A click zooms by two steps: x2.5 in, x0.4 out.
constexpr int kClickZoomSteps = 2;
constexpr double kBoxMargin = 0.05;

vcDesignView* AsDesignView(vcCadView* view) { return dynamic_cast<vcDesignView*>(view); }

void ActivateSelect(vcCadTool& tool) {
    if (auto* doc = dynamic_cast<CorvaneCadDoc*>(tool.GetDocument())) doc->ActivateSelectTool(0, false);
}

}  // namespace

// ---- pan -------------------------------------------------------------------------------------

bool vcPanTool::Activate(vcCadView*) {
    panning_ = false;
    last_.SetInvalid();
    return true;
}

void vcPanTool::OnLButtonDown(vcCadView* view, unsigned, const vcPixel&, const gePoint2& world) {
    vcDesignView* v = AsDesignView(view);
    vcViewWindow* window = v ? v->GetWindow() : nullptr;
    // A window whose mouse is already captured is left alone. captured_ is therefore set only for
    // a capture taken here, and End does not release one that belongs to another gesture.
    if (!window || window->HasCapture()) return;
    window->SetCapture(true);
    captured_ = panning_ = true;
    last_ = world;
}

void vcPanTool::OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    vcDesignView* v = AsDesignView(view);
    if (!v || !captured_ || !(flags & vcDesignView::kLeftButton) || !panning_) return;
    v->Pan(last_, world);
    // The pan has changed the mapping, so the pixel is converted again; world was computed before
    // the pan and is out of date. If the pan carries grabbed point 10 to the pointer at 15, that
    // pixel now reads 10, and storing 15 would throw the next move off by 5.
    last_ = v->ScreenToWorld(client);
}

void vcPanTool::End(vcCadView* view) {
    vcDesignView* v = AsDesignView(view);
    // With no pan under way, End only resets the tool's own state, so the right release and Esc
    // can call it unconditionally.
    if (captured_ && v && v->GetWindow()) v->GetWindow()->SetCapture(false);
    captured_ = panning_ = false;
    last_.SetInvalid();
}

void vcPanTool::OnLButtonUp(vcCadView* view, unsigned, const vcPixel&, const gePoint2&) {
    if (captured_) End(view);
}

void vcPanTool::OnRButtonUp(vcCadView* view, unsigned, const vcPixel&, const gePoint2&) {
    // The capture is released before the select tool takes over, so that tool does not start with
    // the mouse still held.
    End(view);
    ActivateSelect(*this);
}

void vcPanTool::OnKeyDown(vcCadView* view, unsigned key, unsigned, unsigned, const vcPixel&, const gePoint2&) {
    if (key != kEscape) return;
    End(view);
    ActivateSelect(*this);
}

// ---- zoom ------------------------------------------------------------------------------------

vcZoomTool::vcZoomTool(std::string name, CorvaneCadDoc* document)
    : vcDrawTool(std::move(name), document, kCursorId) {
    feedback_.snapEnabled = false;
    finishOnClick_ = true;
}

bool vcZoomTool::Activate(vcCadView*) {
    vcGetViewShell().SetCursor(kCursorId);
    return true;
}

void vcZoomTool::FinishDrag(vcCadView* view, unsigned flags, int screenX, int screenY, const gePoint2&) {
    vcDesignView* v = AsDesignView(view);
    if (!v) return;
    geBox2 box;
    // GetDragBox fills box, so it must be evaluated first. A drag within the pick distance counts
    // as a click, which keeps a slight hand movement from zooming into a tiny box. The Shift step
    // cancels a plain one in scale: 2.5 x 0.4 = 1.
    if (!GetDragBox(box) || !IsDragBeyondPick(box, v->GetPickDistance()))
        v->ZoomAt(screenX, screenY, (flags & vcDesignView::kShift) ? -kClickZoomSteps : kClickZoomSteps);
    else
        v->ZoomToBox(box, kBoxMargin, true);
}

void vcRegisterViewTools() {
    vcRegisterShapeTools();
    vcRegisterPolylineTools();
    vcRegisterArcTool();
    // The factory function captures nothing and makes a new tool on each call, owned by the caller
    // through the returned pointer.
    RegisterCadTool("vcZoomTool", [](const std::string& name, CorvaneCadDoc* doc) {
        return std::make_unique<vcZoomTool>(name, doc);
    });
    RegisterCadTool("vcPanTool", [](const std::string& name, CorvaneCadDoc* doc) {
        return std::make_unique<vcPanTool>(name, doc);
    });
}
