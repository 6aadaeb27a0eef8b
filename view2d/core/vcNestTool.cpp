/*
 * Lets the select tool paint its own feedback, then, in the pass after the objects, labels
 * selected objects that stand for several copies. It keeps no state of its own: counts and boxes
 * are read from the objects at each repaint.
 */
#include "vcNestTool.h"

#include <cstdio>

#include "CorvaneCadDoc.h"
#include "vcCadLayer.h"
#include "vcCadObject.h"
#include "vcDesignView.h"
#include "vcSelectionList.h"

namespace {
constexpr const char* kCopiesParameter = "nestNumCopies";
}  // namespace

vcNestTool::vcNestTool(std::string name, CorvaneCadDoc* document)
    : vcSelectTool(std::move(name), document, [] {
          // The flags are built in a lambda because the base constructor needs them before this
          // class has a body to set them in.
          vcSelectToolFlags f;
          f.transformsAllowed = false;
          f.snapping = false;
          return f;
      }()) {}

void vcNestTool::RedrawFeedback(vcCadView* view, bool beforeObjects) {
    vcSelectTool::RedrawFeedback(view, beforeObjects);
    vcDesignView* v = DesignView(view);
    CorvaneCadDoc* doc = GetDocument();
    if (beforeObjects || !v || !doc || doc->GetSelection()->IsEmpty()) return;
    if (doc->GetCadLayerManager().GetActiveSheet() != 0) return;
    doc->GetSelection()->ForEach([&](vcCadObject* object) {
        // Read without adding: looking must not change the object.
        const std::int32_t copies = object->GetIntParameter(kCopiesParameter, 1, false);
        if (copies <= 1) return;
        const geBox2& box = object->GetBoundingBox();
        if (box.IsInvalid()) return;
        char text[16];
        // The largest 32-bit count has ten digits, so it fits the buffer with its terminator.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(copies));
        const vcPixel at = v->WorldToScreen(box.Centre());
        v->DrawLabel(text, at.x, at.y, nullptr, nullptr, true, kCentreAnchor, kLabelColour);
    });
}
