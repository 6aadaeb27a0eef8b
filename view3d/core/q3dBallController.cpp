/*
 * Turns mouse drags into a rotation quaternion and the matrix built from it. MouseDown normalises
 * the pixel and keeps it as the previous point; MouseMove lifts the previous and current points
 * onto the ball, multiplies the turn between them into orientation_ and makes the current point
 * the previous one. MouseUp ends the drag and refreshes stored_ and bodyAxes_, which lag behind
 * orientation_ until then. SetWindowSize has to come before a drag, since pixels are scaled by the
 * window's size.
 */
#include "q3dBallController.h"

#include <algorithm>
#include <cmath>

namespace {

// Below this every component of a vector counts as zero (an axis from two
// coincident drag points, say).
constexpr float kZeroComponent = 1e-7f;

std::array<float, 16> Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The rotation matrix with `s` in place of the 2 of the unit form.
std::array<float, 16> Matrix(const bcQuaternion& q, float s) {
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    // Read column by column, this is the transpose of the usual matrix for q, so it turns the
    // opposite way; RotationBetween takes its cross products as current x previous to match.
    return {1 - s * (y * y + z * z), s * (x * y - z * w), s * (x * z + y * w), 0,
            s * (x * y + z * w), 1 - s * (x * x + z * z), s * (y * z - x * w), 0,
            s * (x * z - y * w), s * (y * z + x * w), 1 - s * (x * x + y * y), 0,
            0, 0, 0, 1};
}

}  // namespace

float bcVector::Length() const { return std::sqrt(x * x + y * y + z * z); }

float bcVector::Normalize() {
    const float length = Length();
    if (length > 0.0f) *this = *this * (1.0f / length);
    return length;
}

bcVector bcVector::Normalized() const {
    bcVector v = *this;
    v.Normalize();
    return v;
}

void bcVector::ReplaceWhenZero(const bcVector& other) {
    if (std::fabs(x) < kZeroComponent && std::fabs(y) < kZeroComponent && std::fabs(z) < kZeroComponent) *this = other;
}

void bcQuaternion::Multiply(const bcQuaternion& other) {
    const bcVector v1{x, y, z}, v2{other.x, other.y, other.z};
    // Kept aside because the next line still needs the old w. Nothing is written until both parts
    // are ready, so `other` may be this very quaternion.
    const float nw = w * other.w - v1.Dot(v2);
    const bcVector v = w * v2 + other.w * v1 + v1.Cross(v2);
    w = nw;
    x = v.x;
    y = v.y;
    z = v.z;
}

std::array<float, 16> bcQuaternion::GetRotationMatrix() const {
    const float n = w * w + x * x + y * y + z * z;
    return Matrix(*this, n > 0.0f ? 2.0f / n : 0.0f);
}

bcUnitQuaternion::bcUnitQuaternion(const bcQuaternion& q) : bcQuaternion(q) { Normalize(); }

// The axis must not be zero if the result is to have unit length. A quarter turn about x gives w =
// x = 0.7071.
bcUnitQuaternion bcUnitQuaternion::FromAngleAxis(float angle, const bcVector& axis) {
    const bcVector unit = axis.Normalized();
    const float s = std::sin(angle / 2.0f);
    bcUnitQuaternion q;
    q.w = std::cos(angle / 2.0f);
    q.x = s * unit.x;
    q.y = s * unit.y;
    q.z = s * unit.z;
    return q;
}

void bcUnitQuaternion::Normalize() {
    const float n = std::sqrt(w * w + x * x + y * y + z * z);
    if (!(n > 0.0f)) return;  // the zero quaternion has no direction to keep
    w /= n;
    x /= n;
    y /= n;
    z /= n;
}

// The fixed 2 equals 2 / |q|^2 only at length 1, so the quaternion must be unit for this to be a
// pure rotation.
std::array<float, 16> bcUnitQuaternion::GetRotationMatrix() const { return Matrix(*this, 2.0f); }

// ---- the controller --------------------------------------------------------------

CBallController::CBallController(float radius, const bcUnitQuaternion& orientation)
    : stored_(Identity()),
      orientation_(orientation),
      radius_(std::clamp(std::isfinite(radius) ? radius : 0.6f, 0.1f, 1.0f)),
      cameraAxes_{bcVector{1, 0, 0}, bcVector{0, 1, 0}, bcVector{0, 0, 1}},
      bodyAxes_{bcVector{1, 0, 0}, bcVector{0, 1, 0}, bcVector{0, 0, 1}} {}

// Only the size is kept, so mouse points must be relative to the window's own corner.
void CBallController::SetWindowSize(int left, int top, int right, int bottom) {
    width_ = static_cast<float>(right - left);
    height_ = static_cast<float>(bottom - top);
}

float CBallController::NormalisedX(int x) const {
    // In a window 800 wide, pixel 600 gives (1200 - 800) / 800 = 0.5; an empty window gives the
    // centre.
    return width_ > 0.0f ? (2.0f * static_cast<float>(x) - width_) / width_ : 0.0f;
}

float CBallController::NormalisedY(int y) const {
    return height_ > 0.0f ? (height_ - 2.0f * static_cast<float>(y)) / height_ : 0.0f;
}

void CBallController::MouseDown(int x, int y) {
    previousX_ = NormalisedX(x);
    previousY_ = NormalisedY(y);
    orientationAtDragStart_ = orientation_;
    dragging_ = true;
    arcballAtDragStart_ = arcball_;
}

void CBallController::MouseMove(int x, int y) {
    if (!dragging_) return;
    const float cx = NormalisedX(x), cy = NormalisedY(y);
    const bcVector p = ProjectOnBall(previousX_, previousY_);
    const bcVector q = ProjectOnBall(cx, cy);
    // Multiplying on the right makes the transposed matrix apply this step after the earlier
    // turns, so the drag follows the screen's axes, not the model's.
    orientation_.Multiply(RotationBetween(p, q));
    previousX_ = cx;
    previousY_ = cy;
}

void CBallController::MouseUp() {
    dragging_ = false;
    previousX_ = previousY_ = 0.0f;
    stored_ = orientation_.GetRotationMatrix();
    // The matrix's columns as the graphics library reads them: where the rotation carries the x, y
    // and z axes.
    bodyAxes_ = {bcVector{stored_[0], stored_[1], stored_[2]}, bcVector{stored_[4], stored_[5], stored_[6]},
                 bcVector{stored_[8], stored_[9], stored_[10]}};
}

void CBallController::ResetReference(int x, int y) {
    previousX_ = NormalisedX(x);
    previousY_ = NormalisedY(y);
}

// StoredMatrix and BodyAxis go back to identity rather than to q, and the arcball is switched off,
// so a caller who wants it must set it again.
void CBallController::SetOrientation(const bcUnitQuaternion& q) {
    dragging_ = false;
    previousX_ = previousY_ = 0.0f;
    stored_ = Identity();
    bodyAxes_ = {bcVector{1, 0, 0}, bcVector{0, 1, 0}, bcVector{0, 0, 1}};
    cameraAxes_ = bodyAxes_;
    arcball_ = false;
    drawConstraints_ = false;
    orientation_ = q;
    orientationAtDragStart_ = q;
}

void CBallController::SetColour(unsigned red, unsigned green, unsigned blue) {
    // Only the low byte counts: 255 gives 1.0, 256 wraps to 0.
    colour_ = {static_cast<float>(red & 0xFF) / 255.0f, static_cast<float>(green & 0xFF) / 255.0f,
               static_cast<float>(blue & 0xFF) / 255.0f};
}

bcVector CBallController::ProjectOnBall(float x, float y) const {
    const float r2 = radius_ * radius_;
    const float d2 = x * x + y * y;
    if (arcball_) {
        if (d2 > r2) {
            // Lands 0.05 inside the radius; the constructor's minimum radius of 0.1 keeps k
            // positive.
            const float k = (radius_ - 0.05f) / std::sqrt(d2);
            return {x * k, y * k, 0.0f};
        }
        return {x, y, std::sqrt(r2 - d2)};
    }
    // Hyperbolic sheet: the sphere near the middle, z = r^2 / (2d) beyond the
    // circle of radius r / sqrt(2), where the two meet; finite for any d > 0.
    if (d2 < r2 / 2.0f) return {x, y, std::sqrt(r2 - d2)};
    return {x, y, r2 / (2.0f * std::sqrt(d2))};
}

bcUnitQuaternion CBallController::RotationBetween(const bcVector& previous, const bcVector& current) const {
    if (arcball_) {
        const bcVector v = current.Cross(previous);
        // Dot and cross share the factor |p||q|, which normalising removes. That leaves the cosine
        // and sine of the full angle between the points where a quaternion holds the half angle,
        // so the ball turns by twice that angle.
        return bcUnitQuaternion(bcQuaternion(previous.Dot(current), v.x, v.y, v.z));
    }
    bcVector axis = current.Cross(previous);
    // Coincident points have no axis, and any will do because their angle is zero.
    axis.ReplaceWhenZero(bcVector{1, 0, 0});
    // Half the chord over the radius is the sine of half the angle: radius 0.8 and chord 0.8 give
    // t = 0.5 and a turn of 60 degrees. Points on the sheet can lie more than 2r apart, where asin
    // would give NaN without the clamp.
    const float t = std::clamp((previous - current).Length() / (2.0f * radius_), -1.0f, 1.0f);
    return bcUnitQuaternion::FromAngleAxis(2.0f * std::asin(t), axis);
}
