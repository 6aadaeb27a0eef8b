#pragma once
// The arc tool: three clicks, start point, end point and a point that sets how
// far the arc bulges, fed to the arc form (uiArcFormModel), which previews the
// arc in grey XOR and creates it on the third click. It acts only while the arc
// form is the current drawing form.
//
//     vcRegisterArcTool();
//     doc.SetActiveTool("vcArcTool");   // with the arc form shown
//
// Esc or a right release reset the step and go back to the select tool.
// User-interface thread only.
#include "vcDrawTool.h"

class uiArcFormModel;

class vcArcTool : public vcDrawTool {
public:
    static constexpr int kCursorId = 2078;
    vcArcTool(std::string name, CorvaneCadDoc* document);

    void RedrawFeedback(vcCadView* view, bool beforeObjects) override;
    void OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnRButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnKeyDown(vcCadView* view, unsigned key, unsigned repeat, unsigned keyFlags, const vcPixel& cursor,
                   const gePoint2& world) override;

    // Back to the first click (the form's create and close buttons).
    void ResetStep() { step_ = 0; }
    int GetStep() const { return step_; }

private:
    static uiArcFormModel* Form();
    int step_ = 0;
};

void vcRegisterArcTool();
