#pragma once
// The bitmap selection tool: the select tool picking one object at a time,
// without transforms or snapping, used to select and work on a placed bitmap.
// Activating it keeps a selection of exactly one object (anything else is
// cleared) and refreshes a selected bitmap's selected look.
//
//     doc.SetActiveTool("vcBitmapSelectTool");
//
// User-interface thread only.
#include "vcSelectTool.h"

class vcBitmapSelectTool : public vcSelectTool {
public:
    vcBitmapSelectTool(std::string name, CorvaneCadDoc* document);
    bool Activate(vcCadView* view) override;
    void Deactivate(vcCadView* view) override;
    void OnLButtonDblClk(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
};
