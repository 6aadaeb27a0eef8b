#pragma once
// The 3D view's virtual trackball: mouse drags become rotations held as a unit
// quaternion, in single precision as the view hands them to the graphics library.
//
//     CBallController ball(0.8f, bcUnitQuaternion());
//     ball.SetWindowSize(0, 0, width, height);
//     ball.MouseDown(x0, y0);  ball.MouseMove(x1, y1);  ball.MouseUp();
//     std::array<float, 16> m = ball.GetRotationMatrix();   // column by column for GL
//
// Window points are pixels with y from the top; the drag works in normalised
// coordinates (-1 .. 1 across the window, y up). Two projections lift a point
// onto the ball: the hyperbolic sheet (default), finite everywhere, and the
// arcball, which pins points outside the ball to its rim. User-interface thread.
#include <array>

struct bcVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    bcVector operator+(const bcVector& o) const { return {x + o.x, y + o.y, z + o.z}; }
    bcVector operator-(const bcVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    bcVector operator-() const { return {-x, -y, -z}; }
    bcVector operator*(float s) const { return {x * s, y * s, z * s}; }
    friend bcVector operator*(float s, const bcVector& v) { return v * s; }
    float Dot(const bcVector& o) const { return x * o.x + y * o.y + z * o.z; }
    bcVector Cross(const bcVector& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float Length() const;
    // Divides by the length (nothing for a zero vector) and answers the length.
    float Normalize();
    bcVector Normalized() const;
    // Takes `other` when every component is below 1e-7 in magnitude.
    void ReplaceWhenZero(const bcVector& other);
};

class bcQuaternion {
public:
    float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;

    bcQuaternion() = default;
    bcQuaternion(float qw, float qx, float qy, float qz) : w(qw), x(qx), y(qy), z(qz) {}
    bcQuaternion(const bcQuaternion&) = default;
    bcQuaternion& operator=(const bcQuaternion&) = default;
    virtual ~bcQuaternion() = default;

    // this = this x other.
    void Multiply(const bcQuaternion& other);
    // Rotation matrix as 16 floats, m0..m15 in the order the graphics library
    // reads column by column. The general form scales every product by
    // 2 / |q|^2 (0 for the zero quaternion), so any non-zero quaternion works.
    virtual std::array<float, 16> GetRotationMatrix() const;
};

class bcUnitQuaternion : public bcQuaternion {
public:
    bcUnitQuaternion() = default;
    // Copied, then normalised.
    explicit bcUnitQuaternion(const bcQuaternion& q);
    bcUnitQuaternion(const bcUnitQuaternion&) = default;
    bcUnitQuaternion& operator=(const bcUnitQuaternion&) = default;

    // Angle in radians about the axis (scaled to unit length here).
    static bcUnitQuaternion FromAngleAxis(float angle, const bcVector& axis);
    void Normalize();
    std::array<float, 16> GetRotationMatrix() const override;
};

class CBallController {
public:
    // The radius is limited to 0.1 .. 1.
    CBallController(float radius, const bcUnitQuaternion& orientation);
    virtual ~CBallController() = default;

    void SetWindowSize(int left, int top, int right, int bottom);
    void MouseDown(int x, int y);
    void MouseMove(int x, int y);
    void MouseUp();
    // Moves the drag's previous point to (x, y) without turning (after a pan).
    void ResetReference(int x, int y);
    // Resets the drag state, the stored matrix, the axes and both bytes, then
    // takes q as the orientation.
    void SetOrientation(const bcUnitQuaternion& q);
    const bcUnitQuaternion& GetOrientation() const { return orientation_; }
    std::array<float, 16> GetRotationMatrix() const { return orientation_.GetRotationMatrix(); }
    // The matrix stored at the end of the last drag (identity at start).
    const std::array<float, 16>& StoredMatrix() const { return stored_; }
    // Bytes 0..255 to the three float channels.
    void SetColour(unsigned red, unsigned green, unsigned blue);
    void SetArcball(bool on) { arcball_ = on; }
    void SetDrawConstraints(bool on) { drawConstraints_ = on; }
    bool IsDragging() const { return dragging_; }
    float Radius() const { return radius_; }
    const bcVector& BodyAxis(int index) const { return bodyAxes_[index]; }

    // Public for tests: the lifted point and the rotation between two lifted points.
    bcVector ProjectOnBall(float x, float y) const;
    bcUnitQuaternion RotationBetween(const bcVector& previous, const bcVector& current) const;

private:
    float NormalisedX(int x) const;
    float NormalisedY(int y) const;

    bool drawConstraints_ = false;
    std::array<float, 16> stored_{};
    std::array<float, 3> colour_{0.0f, 0.5f, 1.0f};
    bool arcball_ = false;
    bool arcballAtDragStart_ = false;
    bcUnitQuaternion orientation_;
    bcUnitQuaternion orientationAtDragStart_;
    float radius_ = 0.6f;
    float width_ = 1.0f, height_ = 1.0f;
    float previousX_ = 0.0f, previousY_ = 0.0f;
    bool dragging_ = false;
    std::array<bcVector, 3> cameraAxes_{};
    std::array<bcVector, 3> bodyAxes_{};
};
