/*
 * Takes three clicks and hands their snapped points to the arc form, which holds the arc and draws
 * its preview. step_ counts the clicks: 0 waits for the start, 1 for the end and 2 for the bulge.
 * Clicks count on button release, and moves between them update the point that is still open. Each
 * handler looks the form up again, since it may have been closed or changed in the meantime.
 */
#include "vcArcTool.h"

#include "CorvaneCadDoc.h"
#include "vcDesignView.h"
#include "vcDrawingFormModelArc.h"
#include "vcViewShell.h"

namespace {

constexpr unsigned kEscape = 0x1B;

vcDesignView* AsDesignView(vcCadView* view) { return dynamic_cast<vcDesignView*>(view); }

}  // namespace

vcArcTool::vcArcTool(std::string name, CorvaneCadDoc* document) : vcDrawTool(std::move(name), document, kCursorId) {
    showDragBox_ = false;
}

// Null when no drawing form is current or it is another kind, so callers have to check it.
uiArcFormModel* vcArcTool::Form() { return dynamic_cast<uiArcFormModel*>(vcGetViewShell().GetCurrentDrawingForm()); }

void vcArcTool::RedrawFeedback(vcCadView* view, bool beforeObjects) {
    if (!view) return;
    vcDrawTool::RedrawFeedback(view, beforeObjects);
    uiArcFormModel* form = Form();
    // The preview belongs on top of the objects, so it is drawn in the second pass only, and not
    // while an existing arc is being edited through the form.
    if (!beforeObjects && form && !form->GetSelectedEditableArcSpan()) form->UpdatePreview(view, false);
}

void vcArcTool::OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    vcDesignView* v = AsDesignView(view);
    // A release whose press this tool did not capture is no click and must not advance the step.
    if (!v || !feedback_.mouseCaptured) return;
    vcDrawTool::OnLButtonUp(view, flags, client, world);
    uiArcFormModel* form = Form();
    if (!form) return;
    // XOR drawing erases by drawing again, so this has to come before the form's points change.
    form->UpdatePreview(view, true);
    const gePoint2 p = SnapForPress(*v, flags, world);
    switch (step_) {
        case 0:
            if (CorvaneCadDoc* doc = GetDocument()) doc->GetSelection()->Clear();
            // All three points start at the click, so no point of an earlier arc shows up in the
            // new preview.
            form->SetStartPoint(p);
            form->SetEndPoint(p);
            form->SetBulgeFromPoint(p);
            form->UpdatePreview(view, false);
            step_ = 1;
            break;
        case 1:
            form->SetEndPoint(p);
            form->SetBulgeFromPoint(p);
            form->UpdatePreview(view, false);
            step_ = 2;
            break;
        default:
            form->SetBulgeFromPoint(p);
            // Uses the points just set; going back to step 0 lets the next click start another
            // arc.
            form->CreateArc(true);
            step_ = 0;
            break;
    }
}

void vcArcTool::OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    vcDesignView* v = AsDesignView(view);
    uiArcFormModel* form = Form();
    if (!v || !GetDocument() || !form) {
        vcDrawTool::OnMouseMove(view, flags, client, world);
        return;
    }
    vcEraseCursorLabel(*v, feedback_);
    const bool editing = form->GetSelectedEditableArcSpan() != nullptr;
    if (!editing) form->UpdatePreview(view, true);
    if (feedback_.mouseCaptured) {
        vcDrawTool::OnMouseMove(view, flags, client, world);
        return;
    }
    const gePoint2 p = SnapForPress(*v, flags, world);
    vcShowPositionInStatusBar(p);
    if (step_ == 1) form->SetEndPoint(p);
    else if (step_ == 2) form->SetBulgeFromPoint(p);
    if (!editing) form->UpdatePreview(view, false);
    vcShowCursorLabel(*v, feedback_, client, p);
}

void vcArcTool::OnRButtonUp(vcCadView* view, unsigned, const vcPixel&, const gePoint2&) {
    step_ = 0;
    Cancel(view);
}

void vcArcTool::OnKeyDown(vcCadView* view, unsigned key, unsigned, unsigned, const vcPixel&, const gePoint2&) {
    if (key != kEscape) return;
    step_ = 0;
    Cancel(view);
}

void vcRegisterArcTool() {
    RegisterCadTool("vcArcTool", [](const std::string& n, CorvaneCadDoc* doc) { return std::make_unique<vcArcTool>(n, doc); });
}
