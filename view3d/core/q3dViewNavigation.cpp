/*
 * Turns mouse and wheel events into changes on the camera and answers each with flags for the
 * caller to act on. A press stores the pixel that Move later measures from; Move picks one action
 * from the held buttons, changes the turn, pan or zoom, and carries that reference pixel forward.
 * While the view holds the mouse, the changed model view is then applied, and a pan may also shift
 * the rotation centre. The two button flags decide which release lets the mouse go, and
 * zoomedOrPanned_ tells LeftUp whether the drag made the saved image stale.
 */
#include "q3dViewNavigation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "q3dCamera.h"

namespace {

constexpr double kDragZoomFraction = 0.1;
constexpr int kDragZoomDeadPixels = 5;
constexpr double kWheelFraction = 0.2, kWheelCtrlFraction = 0.4;
// The window centre becomes the rotation centre when it lies this close to the
// scene's box, as a fraction of the box's largest side.
constexpr double kRecentreTolerance = 0.01;

constexpr int kToolbarCommands[5] = {32800, 32977, 32978, 33045, 33046};

}  // namespace

q3dDragAction q3dMoveAction(bool left, bool right, bool middle, bool ctrl) {
    // Pan is tested first because its button sets overlap the others: left with Ctrl would
    // otherwise turn.
    if (middle || (left && right) || ((left || right) && ctrl)) return q3dDragAction::Pan;
    if (left) return q3dDragAction::Turn;
    if (right) return q3dDragAction::Zoom;
    return q3dDragAction::None;
}

int q3dDragZoomStep(int dy, int height) {
    if (height < 1) return 0;
    // The cast truncates to whole tenths of the height. At height 40 a drag of 4 pixels already
    // gives 1; at height 600 one of 6 gives 0 and passes by the pixel test instead.
    const int e = static_cast<int>(std::fabs(static_cast<double>(dy) / height) * 10.0);
    if (e == 0 && std::abs(dy) <= kDragZoomDeadPixels) return 0;
    return dy > 0 ? -1 : 1;
}

double q3dWheelZoomFraction(bool ctrl) { return ctrl ? kWheelCtrlFraction : kWheelFraction; }

int q3dHitTestViewToolbar(int x, int y, int width) {
    const int left = width - kViewToolbarRightGap - kViewToolbarWidth;
    // These bounds keep the index below within 0 to 4. At width 800 the bar starts at 670, so x =
    // 700 gives 30 / 25 = 1, the second button.
    if (x < left || x >= left + kViewToolbarWidth || y < kViewToolbarTop || y >= kViewToolbarTop + kViewToolbarHeight)
        return 0;
    return kToolbarCommands[(x - left) / kViewToolbarButton];
}

q3dNavigationResult q3dViewNavigation::LeftDown(int x, int y) {
    q3dNavigationResult r;
    if ((r.command = q3dHitTestViewToolbar(x, y, camera_.Width())) != 0) return r;
    camera_.Trackball().MouseDown(x, y);
    r.capture = true;
    lastX_ = x;
    lastY_ = y;
    leftDragging_ = true;
    camera_.ApplyModelView();
    return r;
}

q3dNavigationResult q3dViewNavigation::LeftUp() {
    q3dNavigationResult r;
    camera_.Trackball().MouseUp();
    leftDragging_ = false;
    // With the right button still down the capture stays, and RightUp gives it back.
    r.release = !rightDown_;
    camera_.ApplyModelView();
    r.repaint = true;
    r.imageStale = zoomedOrPanned_;
    zoomedOrPanned_ = rightDown_;
    return r;
}

q3dNavigationResult q3dViewNavigation::RightDown(int x, int y) {
    lastX_ = x;
    lastY_ = y;
    rightDown_ = true;
    q3dNavigationResult r;
    r.capture = true;
    return r;
}

q3dNavigationResult q3dViewNavigation::RightUp(int x, int y) {
    lastX_ = x;
    lastY_ = y;
    rightDown_ = false;
    q3dNavigationResult r;
    // The left drag still needs the mouse. As rightDown_ is now false, LeftUp will release it.
    if (leftDragging_) return r;
    r.release = r.imageStale = r.repaint = true;
    zoomedOrPanned_ = false;
    return r;
}

q3dNavigationResult q3dViewNavigation::Move(int x, int y, bool left, bool right, bool middle, bool ctrl,
                                            bool hasCapture) {
    q3dNavigationResult r;
    const q3dDragAction action = q3dMoveAction(left, right, middle, ctrl);
    bool acted = false;
    switch (action) {
    case q3dDragAction::Turn:
        camera_.Trackball().MouseMove(x, y);
        lastX_ = x;
        lastY_ = y;
        acted = true;
        break;
    case q3dDragAction::Pan:
        // Pan is a fraction of the window: 80 pixels across a width of 800 add 0.1. The y term is
        // subtracted because pixels count downwards.
        camera_.SetPan(camera_.PanX() + static_cast<double>(x - lastX_) / camera_.Width(),
                       camera_.PanY() - static_cast<double>(y - lastY_) / camera_.Height());
        camera_.Trackball().ResetReference(x, y);
        lastX_ = x;
        lastY_ = y;
        acted = true;
        break;
    case q3dDragAction::Zoom:
        // The reference pixel moves only when a step is taken, so small movements add up until
        // they pass the threshold.
        if (const int step = q3dDragZoomStep(y - lastY_, camera_.Height()); step != 0) {
            camera_.ZoomBy(step, kDragZoomFraction);
            lastX_ = x;
            lastY_ = y;
            zoomedOrPanned_ = true;
            acted = true;
        }
        break;
    case q3dDragAction::None: break;
    }
    if (!hasCapture || !acted) {
        r.hitTest = true;
        return r;
    }
    camera_.ApplyModelView();
    zoomedOrPanned_ = true;
    r.imageStale = r.repaint = true;
    if (action == q3dDragAction::Pan) RecentreAfterPan();
    return r;
}

q3dNavigationResult q3dViewNavigation::Wheel(int delta, bool ctrl) {
    camera_.ZoomBy(delta, q3dWheelZoomFraction(ctrl));
    camera_.ApplyModelView();
    q3dNavigationResult r;
    r.imageStale = r.repaint = true;
    return r;
}

void q3dViewNavigation::RecentreAfterPan() {
    if (sceneBox_.IsInvalid()) return;
    gePoint3 c;
    if (!camera_.UnprojectWindowPoint(camera_.Width() / 2, camera_.Height() / 2, 0.0, c)) return;
    // A NaN would slip through the range test below, since each of its comparisons would be false.
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return;
    const geBox3& b = sceneBox_;
    const double side = std::max({b.MaxX - b.MinX, b.MaxY - b.MinY, b.MaxZ - b.MinZ});
    const double tol = side * kRecentreTolerance;
    if (c.x < b.MinX - tol || c.x > b.MaxX + tol || c.y < b.MinY - tol || c.y > b.MaxY + tol || c.z < b.MinZ - tol ||
        c.z > b.MaxZ + tol)
        return;
    camera_.SetRotationCentre(c);
    // The new centre is the point already in the middle of the window, so the old offset must go
    // or it would be applied on top.
    camera_.SetPan(0.0, 0.0);
    camera_.ApplyModelView();
}
