#pragma once
// The text entry tool ("vcTxtEntryTool"): the select tool while the text
// creation form is open. A click on empty space with nothing selected hands
// the point to the form (simple mode places the text there); in automatic
// layout mode the tool draws the form's text box in light grey behind the
// objects. It never shows rotation handles.
//
//     doc.SetActiveTool("vcTxtEntryTool");          // the form does this when it opens
//     view.OnLButtonDown(kLeftButton, p);  view.OnLButtonUp(0, p);   // form.OnViewClick(p)
//
// The tool finds the form as the view shell's current drawing form and checks
// its class first; without it the tool is a plain single-pick select tool.
// User-interface thread only.
#include "vcSelectTool.h"

class uiTextAutoLayoutFormModel;

class vcTxtEntryTool : public vcSelectTool {
public:
    static constexpr int kCursorId = 346;
    static constexpr std::uint32_t kBoxColour = 0xC8C8C8;  // RGB(200, 200, 200)

    vcTxtEntryTool(std::string name, CorvaneCadDoc* document);

    bool Activate(vcCadView* view) override;
    void Deactivate(vcCadView* view) override;
    void OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnLButtonDblClk(vcCadView*, unsigned, const vcPixel&, const gePoint2&) override {}
    void RedrawFeedback(vcCadView* view, bool beforeObjects) override;
    bool CanSelectObject(vcCadObject*) override { return true; }
    bool UpdateTransformPermissions(unsigned mask) override;

    // The text creation form when it is the current drawing form, else null.
    static uiTextAutoLayoutFormModel* Form();

private:
    // The press found other objects selected: the click only changes the
    // selection and places nothing.
    bool pressedOnForeignSelection_ = false;
};
