#pragma once
// The two tools that only move the design view: the pan tool drags the view
// with the left button; the zoom tool zooms in by 2.5 at a click (out by 0.4
// with Shift) and fits a dragged box into the view with a 5 % margin (Shift
// while dragging centres the box on the press point, Ctrl makes it square). Both go
// back to the select tool on a right release or Esc.
//
//     vcRegisterViewTools();          // before the document makes its tool list
//     doc.SetActiveTool("vcZoomTool");
//
// They act only on a vcDesignView; another view leaves them idle. The drag box
// is drawn in XOR, so it is erased by drawing it again. User-interface thread only.
#include "vcCadTool.h"
#include "vcDrawTool.h"

class vcDesignView;

class vcPanTool : public vcCadTool {
public:
    using vcCadTool::vcCadTool;
    bool Activate(vcCadView* view) override;
    void OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnRButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnKeyDown(vcCadView* view, unsigned key, unsigned repeat, unsigned keyFlags, const vcPixel& cursor,
                   const gePoint2& world) override;

private:
    void End(vcCadView* view);
    bool panning_ = false;
    bool captured_ = false;
    gePoint2 last_;
};

// A drawing tool whose drag ends in a view change: no snapping, the dotted box
// shown, and a click reaching FinishDrag too (so it never selects).
class vcZoomTool : public vcDrawTool {
public:
    static constexpr int kCursorId = 325;
    vcZoomTool(std::string name, CorvaneCadDoc* document);
    bool Activate(vcCadView* view) override;
    void FinishDrag(vcCadView* view, unsigned flags, int screenX, int screenY, const gePoint2& point) override;
};

// Registers "vcZoomTool", "vcPanTool" and the drawing tools (shapes, polylines,
// arc) with the tool factory.
void vcRegisterViewTools();
