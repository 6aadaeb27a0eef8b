/*
 * Offers selection of one object at a time, with transforms and snapping off, on top of the
 * general select tool. On activation a selection of several objects is cleared, while a single
 * selected bitmap gets its highlight palette updated and the view repainted. Leaving the tool
 * repaints as well.
 */
#include "vcBitmapSelectTool.h"

#include "CorvaneCadDoc.h"
#include "vcCadBitmap.h"
#include "vcHandleEditTool.h"
#include "vcSelectionList.h"

vcBitmapSelectTool::vcBitmapSelectTool(std::string name, CorvaneCadDoc* document)
    : vcSelectTool(std::move(name), document, [] {
          vcSelectToolFlags f;
          f.singlePick = true;
          f.transformsAllowed = false;
          f.snapping = false;
          return f;
      }()) {}

bool vcBitmapSelectTool::Activate(vcCadView* view) {
    vcSelectTool::Activate(view);
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (!doc) return true;
    vcSelectionList& sel = *doc->GetSelection();
    if (sel.GetCount() != 1) {
        if (!sel.IsEmpty()) doc->ClearSelection();
        return true;
    }
    auto* bitmap = dynamic_cast<vcCadBitmap*>(sel.GetHead());
    // The cast gives null for other kinds of object, which stay selected untouched.
    if (bitmap && bitmap->IsSelected()) {
        bitmap->UpdateHighlightPalette(view);
        if (view) view->Invalidate(true);
    }
    return true;
}

void vcBitmapSelectTool::Deactivate(vcCadView* view) {
    vcSelectTool::Deactivate(view);
    if (view) view->Invalidate(true);
}

// Left empty so that the base tool's double-click handling does not run.
void vcBitmapSelectTool::OnLButtonDblClk(vcCadView*, unsigned, const vcPixel&, const gePoint2&) {}
