#include "vcTxtEntryTool.h"

#include <cmath>

#include "CorvaneCadDoc.h"
#include "vcSelectionList.h"
#include "vcTextFormModel.h"
#include "vcViewShell.h"

namespace {

vcSelectToolFlags EntryToolFlags() {
    vcSelectToolFlags f;
    f.singlePick = true;
    f.snapping = false;
    return f;
}

}  // namespace

vcTxtEntryTool::vcTxtEntryTool(std::string name, CorvaneCadDoc* document)
    : vcSelectTool(std::move(name), document, EntryToolFlags()) {}

uiTextAutoLayoutFormModel* vcTxtEntryTool::Form() {
    return uiTextAutoLayoutFormModel::FromDrawingForm(vcGetViewShell().GetCurrentDrawingForm());
}

bool vcTxtEntryTool::Activate(vcCadView*) {
    vcGetViewShell().SetCursor(kCursorId);
    return true;
}

void vcTxtEntryTool::Deactivate(vcCadView* view) {
    CorvaneCadDoc* doc = GetDocument();
    if (view && doc && !doc->GetSelection()->IsEmpty()) view->Invalidate(true);
    // Another tool taking over ends the form that drives this one.
    if (Form()) vcGetViewShell().CloseDrawingForm();
}

void vcTxtEntryTool::OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    uiTextAutoLayoutFormModel* form = Form();
    CorvaneCadDoc* doc = GetDocument();
    pressedOnForeignSelection_ =
        doc && !doc->GetSelection()->IsEmpty() && !(form && !form->IsAutomatic() && form->IsEditedTextSelected());
    vcSelectTool::OnLButtonDown(view, flags, client, world);
}

void vcTxtEntryTool::OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    // The text a click just placed is selected; a click on empty space clears it,
    // which would make the form forget that text and empty its edit. The form
    // keeps both, so the next click moves that text instead of doing nothing.
    uiTextAutoLayoutFormModel* form = Form();
    const bool ownText = form && !form->IsAutomatic() && form->IsEditedTextSelected();
    if (ownText) form->HoldSelectionCallbacks(true);
    vcSelectTool::OnLButtonUp(view, flags, client, world);
    CorvaneCadDoc* doc = GetDocument();
    if (ownText) {
        form->HoldSelectionCallbacks(false);
        // Another object picked: the form hears of it as it would have.
        if (doc && !doc->GetSelection()->IsEmpty()) form->SelectionChanged();
    }
    if (!doc || world.IsInvalid() || !std::isfinite(world.x) || !std::isfinite(world.y)) return;
    if (!doc->GetSelection()->IsEmpty() || pressedOnForeignSelection_) return;
    if (form && form->AcceptValues()) form->OnViewClick(world.x, world.y);
}

void vcTxtEntryTool::RedrawFeedback(vcCadView* view, bool beforeObjects) {
    vcSelectTool::RedrawFeedback(view, beforeObjects);
    CorvaneCadDoc* doc = GetDocument();
    if (!beforeObjects || !view || !doc || doc->GetSelection()->IsEmpty()) return;
    uiTextAutoLayoutFormModel* form = Form();
    if (!form || !form->IsAutomatic() || form->GetTextBox().IsInvalid()) return;
    const geBox2& b = form->GetTextBox();
    const gePoint2 ring[5] = {{b.MinX, b.MinY}, {b.MaxX, b.MinY}, {b.MaxX, b.MaxY}, {b.MinX, b.MaxY}, {b.MinX, b.MinY}};
    view->SetDrawColour(kBoxColour, false, false);
    view->DrawPolyline(ring, 5, false);
}

bool vcTxtEntryTool::UpdateTransformPermissions(unsigned mask) {
    const bool allowed = vcSelectTool::UpdateTransformPermissions(mask);
    if (allowed) permissions_ &= ~vcTransformBit::kRotate;
    return allowed;
}
