#pragma once
// How the 3D view answers the mouse and the wheel, and its toolbar's hit test,
// as plain rules over the camera (q3dCamera.h): the widget offers each event to
// its callback lists first and hands what none consumed to q3dViewNavigation,
// then does what the answer asks (capture, release, repaint, post a command).
//
//     q3dNavigationResult r = navigation.LeftDown(x, y);
//     if (r.command) PostCommand(r.command); else if (r.capture) grabMouse();
//
// Pixels count y from the top of the window. User-interface thread only.
#include "geBox.h"

class q3dCamera;

// What a mouse move does with the buttons held.
enum class q3dDragAction : int { None = 0, Turn = 1, Zoom = 2, Pan = 3 };
// Left alone turns; right alone zooms; left with right, either with Ctrl, or the
// middle button with anything pans.
q3dDragAction q3dMoveAction(bool left, bool right, bool middle, bool ctrl);
// A right drag of dy pixels (down positive) in a window `height` high: -1 zooms
// out, +1 in, 0 waits until the drag passed 5 pixels or a tenth of the height.
int q3dDragZoomStep(int dy, int height);
// The wheel's zoom fraction: 0.2, or 0.4 with Ctrl.
double q3dWheelZoomFraction(bool ctrl);

// The view toolbar: five 25 x 20 buttons, right edge 5 pixels from the window's
// right, top 7 pixels down.
constexpr int kViewToolbarWidth = 125, kViewToolbarHeight = 20, kViewToolbarButton = 25;
constexpr int kViewToolbarRightGap = 5, kViewToolbarTop = 7;
// The command of the button under (x, y) in a window `width` wide; 0 for none.
int q3dHitTestViewToolbar(int x, int y, int width);

struct q3dNavigationResult {
    int command = 0;          // a toolbar button's command, to post to the main window
    bool capture = false;     // take the mouse
    bool release = false;     // let it go
    bool repaint = false;     // draw again
    bool imageStale = false;  // the saved image no longer matches the camera
    bool hitTest = false;     // report the 3D point under the cursor instead
};

class q3dViewNavigation {
public:
    explicit q3dViewNavigation(q3dCamera& camera) : camera_(camera) {}

    // The scene's bounds, for moving the rotation centre after a pan.
    void SetSceneBox(const geBox3& box) { sceneBox_ = box; }

    q3dNavigationResult LeftDown(int x, int y);
    q3dNavigationResult LeftUp();
    q3dNavigationResult RightDown(int x, int y);
    q3dNavigationResult RightUp(int x, int y);
    // hasCapture: the view holds the mouse.
    q3dNavigationResult Move(int x, int y, bool left, bool right, bool middle, bool ctrl, bool hasCapture);
    // A positive delta zooms in.
    q3dNavigationResult Wheel(int delta, bool ctrl);

    bool IsLeftDragging() const { return leftDragging_; }
    bool IsRightDown() const { return rightDown_; }
    // Left dragging or the right button held: the relief draws coarser then.
    bool IsDragging() const { return leftDragging_ || rightDown_; }

private:
    void RecentreAfterPan();

    q3dCamera& camera_;
    geBox3 sceneBox_;
    int lastX_ = 0, lastY_ = 0;
    bool leftDragging_ = false;
    bool rightDown_ = false;
    bool zoomedOrPanned_ = false;
};
