/*
 * Gives the interactive tools their common work on the design view: label, snapping, nudge, status
 * text and capture. What must survive between calls sits in the caller's vcToolFeedback: drawing a
 * label fills the saved-pixel slot that the erase puts back, and the capture flag pairs begin with
 * end. A shown label has to be erased before the next one is drawn into the same slot. Snapping
 * asks the tool for a hint first, then the engine, and merges the two answers.
 */
#include "vcToolServices.h"

#include <cmath>
#include <cstdio>

#include "utAppShell.h"
#include "utFormat.h"
#include "vcCadTool.h"
#include "vcSnapManager.h"
#include "vcViewWindow.h"

namespace {

constexpr unsigned kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
constexpr double kNudgeShiftFactor = 5.0, kNudgeCtrlFactor = 5.0;
// Length snapping rounds to steps chosen from the world length of this many pixels.
constexpr double kLengthBasePixels = 3.0;
constexpr int kPositionPane = 1;
constexpr int kLabelAnchorTopLeft = 6;

bool Valid(const gePoint2& p) { return !p.IsInvalid() && std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

void vcShowCursorLabel(vcDesignView& view, vcToolFeedback& fb, const vcPixel& cursor, const gePoint2& world) {
    if (!vcSnapManager::Get().Settings().dispCursorText || !Valid(world)) return;
    const std::string text = "X:" + FormatDimension(world.x) + "\nY:" + FormatDimension(world.y);
    vcPixelRect rect;
    // The result of DrawLabel decides whether a later erase has anything to restore.
    fb.labelShown = view.DrawLabel(text, cursor.x + fb.labelOffsetX, cursor.y + fb.labelOffsetY, &rect, &fb.label,
                                   true, kLabelAnchorTopLeft, 0);
}

void vcEraseCursorLabel(vcDesignView& view, vcToolFeedback& fb) {
    if (!fb.labelShown) return;
    view.RestoreBackground(fb.label);
    fb.label = {};
    fb.labelShown = false;
}

bool vcSnapPoint(vcDesignView& view, vcCadTool& tool, const vcToolFeedback& fb, bool shiftHeld,
                 const gePoint2& point, gePoint2& snapped, int& cursor, const gePoint2& reference) {
    if (!fb.snapEnabled || shiftHeld) return false;
    const double tol = view.GetPickDistance();
    gePoint2 hint;
    int hintCursor = 0;
    bool hintFixesY = false, hintFixesX = false;
    // The vertical hint is asked for only when the horizontal one fails, so at most one of the two
    // flags is set.
    if (tool.SnapToOwnHorizontal(&view, point, hint)) {
        hintCursor = kSnapCursorHorizontal;
        hintFixesY = true;
    } else if (tool.SnapToOwnVertical(&view, point, hint)) {
        hintCursor = kSnapCursorVertical;
        hintFixesX = true;
    }
    const vcSnapManager& engine = vcSnapManager::Get();
    gePoint2 out;
    int engineCursor = 0;
    const int code = engine.Snap(point, out, tol, &engineCursor, reference);
    // Without an engine hit the tool's hint stands alone, and no length rounding is applied to it.
    if (code == 0) {
        if (!hintFixesX && !hintFixesY) return false;
        snapped = hint;
        cursor = hintCursor;
        return true;
    }
    // Each source fixes one coordinate: a hint at x = 5 and an engine point (7, 3) give (5, 3).
    // Returning here skips the length rounding, which could move the point off that crossing.
    if (hintFixesX && (code == 2 || code == 11)) {
        snapped = {hint.x, out.y};
        cursor = kSnapCursorIntersection;
        return true;
    }
    if (hintFixesY && (code == 1 || code == 10)) {
        snapped = {out.x, hint.y};
        cursor = kSnapCursorIntersection;
        return true;
    }
    cursor = engineCursor;
    if (engine.Settings().snapLengths && Valid(reference)) {
        // At scale 10 the base is 3 / 10 = 0.3 world units; a larger scale makes it smaller.
        const double base = kLengthBasePixels / view.GetScale();
        if (code == 2 || code == 11) {
            out.x = reference.x + RoundLength(out.x - reference.x, base);
        } else if (code == 1 || code == 10) {
            out.y = reference.y + RoundLength(out.y - reference.y, base);
        } else if (code == 12) {
            const double dx = out.x - reference.x, dy = out.y - reference.y, d = std::hypot(dx, dy);
            // Rounds the distance and keeps the direction: an offset (3, 4) has d = 5, and a
            // rounded length of 6 makes it (3.6, 4.8). A point on the reference has no direction
            // and stays as it is, which also avoids dividing by zero.
            if (d > 0) {
                const double r = RoundLength(d, base);
                out = {reference.x + dx / d * r, reference.y + dy / d * r};
            }
        }
    }
    snapped = out;
    return true;
}

gePoint2 vcGetNudgeVector(unsigned key, const vcDesignView& view, bool shiftHeld, bool ctrlHeld) {
    double s = view.GetPickDistance();
    // Shift wins when both keys are held. A pick distance of 0.4 gives steps of 2 with Shift and
    // 0.08 with Ctrl.
    if (shiftHeld) s *= kNudgeShiftFactor;
    else if (ctrlHeld) s /= kNudgeCtrlFactor;
    switch (key) {
        case kLeft: return {-s, 0};
        case kUp: return {0, s};
        case kRight: return {s, 0};
        case kDown: return {0, -s};
        default: return {0, 0};
    }
}

void vcShowPositionInStatusBar(const gePoint2& world) {
    if (!Valid(world)) return;
    char text[96];
    std::snprintf(text, sizeof text, "X:%8.4f Y:%8.4f ", world.x, world.y);
    GetAppShell().SetStatusPaneText(kPositionPane, text);
}

void vcBeginCapture(vcDesignView& view, vcToolFeedback& fb) {
    if (fb.mouseCaptured || !view.GetWindow()) return;
    view.GetWindow()->SetCapture(true);
    fb.mouseCaptured = true;
}

void vcEndCapture(vcDesignView& view, vcToolFeedback& fb) {
    if (!fb.mouseCaptured) return;
    // The flag is cleared even when the window is gone, so a later begin can capture again.
    if (view.GetWindow()) view.GetWindow()->SetCapture(false);
    fb.mouseCaptured = false;
}
