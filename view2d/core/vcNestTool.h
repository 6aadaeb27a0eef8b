#pragma once
// The nest tool: the select tool (box selection, no transforms, no snapping)
// used while parts are prepared for nesting. After the objects are painted,
// every selected object whose integer parameter "nestNumCopies" is above 1
// shows that count ("%d") at the centre of its box, in RGB(0, 100, 0), while
// the first sheet is the active one. The labels are painted with every repaint.
//
//     doc.SetActiveTool("vcNestTool");
//     object->GetIntParameter("nestNumCopies", 1, true);   // 3: "3" at its centre
//
// User-interface thread only.
#include "vcSelectTool.h"

class vcNestTool : public vcSelectTool {
public:
    static constexpr std::uint32_t kLabelColour = 0x006400;  // RGB(0, 100, 0)
    // DrawLabel's anchor: the label's centre at the point.
    static constexpr int kCentreAnchor = 3;

    vcNestTool(std::string name, CorvaneCadDoc* document);
    void RedrawFeedback(vcCadView* view, bool beforeObjects) override;
};
