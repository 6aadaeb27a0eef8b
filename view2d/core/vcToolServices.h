#pragma once
// What every interactive tool shares on the design view: the cursor label,
// snapping with the tool's own hints and length steps, the arrow-key nudge,
// the position in the status bar and the mouse capture. Tools keep a
// vcToolFeedback and call these from their handlers.
//
//     vcToolFeedback fb;
//     vcEraseCursorLabel(view, fb);  vcShowCursorLabel(view, fb, p, w);   // "X:12.5\nY:3.0"
//     if (vcSnapPoint(view, tool, fb, w, snapped, cursor, reference)) w = snapped;
//     geVector2 step = vcGetNudgeVector(key, view, shift, ctrl);         // 0.4 at scale 10
//
// World units are the job's; steps and distances follow the view's scale.
// User-interface thread only.
#include "gePoint.h"
#include "vcDesignView.h"

class vcCadTool;

struct vcToolFeedback {
    bool snapEnabled = true;
    bool mouseCaptured = false;
    int labelOffsetX = 10, labelOffsetY = 10;  // pixels from the cursor to the label's corner
    vcBackgroundSlot label;
    bool labelShown = false;
};

// Cursor codes of the snapping engine that SnapPoint hands out itself.
inline constexpr int kSnapCursorIntersection = 4;
inline constexpr int kSnapCursorVertical = 10;
inline constexpr int kSnapCursorHorizontal = 11;

// "X:%s\nY:%s" with dimensions, top-left at the cursor plus the offsets, the
// pixels under it saved; nothing when cursor text is off or the point invalid.
void vcShowCursorLabel(vcDesignView& view, vcToolFeedback& feedback, const vcPixel& cursor, const gePoint2& world);
void vcEraseCursorLabel(vcDesignView& view, vcToolFeedback& feedback);
// True with `snapped` and `cursor` set; false when snapping is off for the tool
// or Shift is held (`shiftHeld`) and no hint applies.
bool vcSnapPoint(vcDesignView& view, vcCadTool& tool, const vcToolFeedback& feedback, bool shiftHeld,
                 const gePoint2& point, gePoint2& snapped, int& cursor, const gePoint2& reference);
// Arrow keys: the world length of the pick distance, x5 with Shift, /5 with Ctrl.
gePoint2 vcGetNudgeVector(unsigned key, const vcDesignView& view, bool shiftHeld, bool ctrlHeld);
// Pane 1: "X:%8.4f Y:%8.4f ".
void vcShowPositionInStatusBar(const gePoint2& world);
void vcBeginCapture(vcDesignView& view, vcToolFeedback& feedback);
void vcEndCapture(vcDesignView& view, vcToolFeedback& feedback);
