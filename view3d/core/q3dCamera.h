#pragma once
// The 3D view's camera as plain math: how the projection and the model-view are
// fitted to the scene, zoomed, turned and panned, and the screen basis that turns
// window pixels into world points. The OpenGL widget loads the matrices this
// class computes; nothing here calls the graphics library, so the same numbers
// can be checked without a display.
//
//     q3dCamera camera;
//     camera.SetWindowSize(1280, 720);
//     camera.FitProjectionToBox(sceneBox);                  // the ortho or perspective fit
//     glLoadMatrixd(camera.Projection().data());          // then the model-view alike
//
// Matrices are 4 x 4 doubles read column by column (the graphics library's
// order). Window pixels count y from the top unless a call says otherwise;
// the viewport and the projected window coordinates count y from the bottom,
// as the graphics library does. Lengths are world units (the job's).
//
// Failure: the fits return false and change nothing for a window below 1 x 1
// pixel or an empty box; ZoomBy returns false and changes nothing when the step
// would take the window beyond 1e-6 .. 1e7 times the scene's diagonal (the
// camera would otherwise never come back from 0 or infinity).
// User-interface thread only.
#include <array>

#include "geBox.h"
#include "gePoint.h"
#include "q3dBallController.h"

using q3dMatrix4 = std::array<double, 16>;

// Column-major helpers in the graphics library's conventions.
namespace q3dMatrix {
q3dMatrix4 Identity();
q3dMatrix4 Multiply(const q3dMatrix4& a, const q3dMatrix4& b);  // a x b
q3dMatrix4 Translation(double x, double y, double z);
q3dMatrix4 Scaling(double s);
q3dMatrix4 Ortho(double left, double right, double bottom, double top, double nearZ, double farZ);
q3dMatrix4 Frustum(double left, double right, double bottom, double top, double nearZ, double farZ);
q3dMatrix4 FromFloats(const std::array<float, 16>& m);
// False for a singular matrix (the result is then unchanged).
bool Invert(const q3dMatrix4& m, q3dMatrix4& inverse);
// m x (x, y, z, 1) divided by w; false when w is 0.
bool TransformPoint(const q3dMatrix4& m, const gePoint3& p, gePoint3& out);
}  // namespace q3dMatrix

// A window rectangle in pixels, y from the top, right and bottom exclusive.
struct q3dWindowRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The five standard views of the view's commands (their command ids).
enum class q3dStandardView : int { Top = 32978, Front = 33046, Side = 33045, Iso = 32977 };
// The orientation of a standard view, as the angle-axis rotations multiply.
bcUnitQuaternion q3dStandardViewOrientation(q3dStandardView view);

class q3dCamera {
public:
    // The trackball starts with radius 0.8 and the identity orientation.
    q3dCamera();

    // The window in pixels: false (nothing changes) below 1 x 1. Sets the
    // viewport and tells the trackball.
    bool SetWindowSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The projection in use: the orthographic byte of the view.
    void SetOrthographic(bool on) { orthographic_ = on; }
    bool IsOrthographic() const { return orthographic_; }
    // The field angle in degrees for the perspective fit. Values outside 1 .. 88
    // (or not finite) are limited to that range: 0 or less would divide by zero.
    void SetFieldAngle(double degrees);
    double FieldAngle() const { return fieldAngle_; }

    // The scene's bounds with an empty box replaced by +-50 on every axis.
    static geBox3 SceneBoxOrDefault(const geBox3& box);
    // Clears the pan offsets and fits the (defaulted) box.
    bool ZoomToExtents(const geBox3& sceneBox);
    // The orthographic or perspective fit, as the orthographic byte says.
    bool FitProjectionToBox(const geBox3& box);
    // The perspective fit; false when orthographic or the box is empty.
    bool SetPerspectiveProjection(const geBox3& box);
    // Reloads the model-view after turning or panning.
    void ApplyModelView();
    // Only the sign of the step counts: negative zooms out (the window grows by
    // 1 + fraction), otherwise in (1 - fraction).
    bool ZoomBy(double step, double fraction);
    void UpdateScreenBasis();

    // The orientation of a standard view; clears the pan and fits the box.
    void SetStandardView(q3dStandardView view, const geBox3& sceneBox);

    // Window pixel (x from the left, y from the top) of a world point.
    bool ProjectToWindow(const gePoint3& p, int& x, int& y) const;
    // The world point under a pixel (y from the top) at height z (orthographic)
    // or on the near plane (perspective). False when the matrices are singular.
    bool UnprojectWindowPoint(double x, double y, double z, gePoint3& out) const;
    // The world point of pixel (x, y), y from the top, on the plane the screen
    // basis spans.
    gePoint3 PixelToWorld(int x, int y) const;
    // The eight corners' pixels; with clip, false when the rectangle lies wholly
    // outside the window, else clamped to it.
    bool GetWindowBoundsOfBox(const geBox3& box, q3dWindowRect& rect, bool clip) const;

    // Panning in fractions of the window.
    double PanX() const { return panX_; }
    double PanY() const { return panY_; }
    void SetPan(double x, double y) { panX_ = x; panY_ = y; }
    gePoint3 RotationCentre() const { return centre_; }
    void SetRotationCentre(const gePoint3& centre) { centre_ = centre; }

    double OrthoWidth() const { return w_; }
    double OrthoHeight() const { return h_; }
    double NearDistance() const { return near_; }
    double FarDistance() const { return far_; }
    double EyeDistance() const { return eye_; }
    double ModelScale() const { return scale_; }
    // The reference size s of the last perspective fit.
    double ReferenceSize() const { return referenceSize_; }

    const q3dMatrix4& Projection() const { return projection_; }
    const q3dMatrix4& ModelView() const { return modelView_; }
    // x, y, width, height as the graphics library's viewport.
    const std::array<int, 4>& Viewport() const { return viewport_; }
    const q3dMatrix4& WorldToWindow() const { return worldToWindow_; }
    const q3dMatrix4& WindowToWorld() const { return windowToWorld_; }
    // A point of eye space (the viewer at the origin looking along -z) in world
    // coordinates: the origin gives the eye, where perspective rays start.
    gePoint3 EyeToWorld(const gePoint3& eye) const;
    // The unit direction from the viewer into the scene along the window's axis.
    const geVector3& ViewDirection() const { return viewDirection_; }
    bool HasScreenBasis() const { return basisValid_; }
    const gePoint3& BottomLeft() const { return bottomLeft_; }
    const geVector3& PixelX() const { return pixelX_; }
    const geVector3& PixelY() const { return pixelY_; }

    CBallController& Trackball() { return ball_; }
    const CBallController& Trackball() const { return ball_; }
    // The rotation loaded into the model-view (the trackball's at the last load).
    const std::array<float, 16>& LoadedRotation() const { return rotation_; }

private:
    bool FitOrthographic(const geBox3& box);
    void NarrowToWindowOfBox(const geBox3& box);
    q3dMatrix4 RotationMatrix();
    // Light 0 goes with the model-view in the widget: it is loaded there.

    int width_ = 0, height_ = 0;
    bool orthographic_ = true;
    double fieldAngle_ = 30.0;
    double panX_ = 0.0, panY_ = 0.0;
    double w_ = 100.0, h_ = 100.0;
    double near_ = 1.0, far_ = 1000.0, eye_ = 500.0;
    double scale_ = 1.0;
    double referenceSize_ = 0.0;
    double diagonal_ = 0.0;  // of the last fitted box, for the zoom limits
    gePoint3 centre_{0.0, 0.0, 0.0};
    CBallController ball_;
    std::array<float, 16> rotation_{};
    q3dMatrix4 projection_{};
    q3dMatrix4 modelView_{};
    std::array<int, 4> viewport_{0, 0, 0, 0};
    q3dMatrix4 worldToWindow_{};
    q3dMatrix4 windowToWorld_{};
    q3dMatrix4 eyeToWorld_ = q3dMatrix::Identity();
    geVector3 viewDirection_{0.0, 0.0, 1.0};
    bool basisValid_ = false;
    gePoint3 bottomLeft_{0.0, 0.0, 0.0};
    geVector3 pixelX_{1.0, 0.0, 0.0};
    geVector3 pixelY_{0.0, 1.0, 0.0};
};
