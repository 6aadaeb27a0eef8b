#include "q3dCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The orthographic window around the box's diagonal, and the depth range.
constexpr double kOrthoMargin = 1.05;
constexpr double kOrthoNear = 1.0;
constexpr double kOrthoFarPerDiagonal = 2.1;
// The perspective fit: near plane at 1.5 / tan(half angle), the box fills 1/1.2
// of the reference size, and the far plane sits three times beyond the eye's
// own reach so a turned scene is never clipped.
constexpr double kPerspectiveHalfSpan = 1.5;
constexpr double kPerspectiveFill = 1.2;
constexpr double kPerspectiveFarFactor = 3.0;
constexpr double kMinBoxLength = 0.01;  // stands in for a flat side of the box
constexpr double kMinFieldAngle = 1.0, kMaxFieldAngle = 88.0;  // degrees
// The zoomed window stays within these multiples of the scene's diagonal.
constexpr double kMinZoomPerDiagonal = 1e-6, kMaxZoomPerDiagonal = 1e7;
// Above this the view runs along the ground plane, which it then never meets.
constexpr double kFlatViewComponent = 0.999;

double Diagonal(const geBox3& box) {
    const double dx = box.MaxX - box.MinX, dy = box.MaxY - box.MinY, dz = box.MaxZ - box.MinZ;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

gePoint3 Centre(const geBox3& box) {
    return {(box.MinX + box.MaxX) / 2.0, (box.MinY + box.MaxY) / 2.0, (box.MinZ + box.MaxZ) / 2.0};
}

std::array<gePoint3, 8> Corners(const geBox3& box) {
    std::array<gePoint3, 8> c;
    for (int i = 0; i < 8; ++i)
        c[i] = {(i & 1) ? box.MaxX : box.MinX, (i & 2) ? box.MaxY : box.MinY, (i & 4) ? box.MaxZ : box.MinZ};
    return c;
}

bool IsFiniteBox(const geBox3& box) {
    return !box.IsInvalid() && std::isfinite(box.MinX) && std::isfinite(box.MinY) && std::isfinite(box.MinZ) &&
           std::isfinite(box.MaxX) && std::isfinite(box.MaxY) && std::isfinite(box.MaxZ);
}

}  // namespace

// ---- matrices ---------------------------------------------------------------------

namespace q3dMatrix {

q3dMatrix4 Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

q3dMatrix4 Multiply(const q3dMatrix4& a, const q3dMatrix4& b) {
    q3dMatrix4 r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[col * 4 + k];
            r[col * 4 + row] = s;
        }
    return r;
}

q3dMatrix4 Translation(double x, double y, double z) {
    q3dMatrix4 m = Identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

q3dMatrix4 Scaling(double s) {
    q3dMatrix4 m = Identity();
    m[0] = m[5] = m[10] = s;
    return m;
}

q3dMatrix4 Ortho(double left, double right, double bottom, double top, double nearZ, double farZ) {
    q3dMatrix4 m = Identity();
    m[0] = 2.0 / (right - left);
    m[5] = 2.0 / (top - bottom);
    m[10] = -2.0 / (farZ - nearZ);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(farZ + nearZ) / (farZ - nearZ);
    return m;
}

q3dMatrix4 Frustum(double left, double right, double bottom, double top, double nearZ, double farZ) {
    q3dMatrix4 m{};
    m[0] = 2.0 * nearZ / (right - left);
    m[5] = 2.0 * nearZ / (top - bottom);
    m[8] = (right + left) / (right - left);
    m[9] = (top + bottom) / (top - bottom);
    m[10] = -(farZ + nearZ) / (farZ - nearZ);
    m[11] = -1.0;
    m[14] = -2.0 * farZ * nearZ / (farZ - nearZ);
    return m;
}

q3dMatrix4 FromFloats(const std::array<float, 16>& m) {
    q3dMatrix4 r{};
    std::copy(m.begin(), m.end(), r.begin());
    return r;
}

bool Invert(const q3dMatrix4& m, q3dMatrix4& inverse) {
    // Gauss-Jordan with partial pivoting on a row-major copy.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[c * 4 + r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (a[pivot][c] == 0.0 || !std::isfinite(a[pivot][c])) return false;
        if (pivot != c)
            for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
        const double p = a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == c || a[r][c] == 0.0) continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) inverse[c * 4 + r] = a[r][c + 4];
    return true;
}

bool TransformPoint(const q3dMatrix4& m, const gePoint3& p, gePoint3& out) {
    const double x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const double y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    const double z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    const double w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (w == 0.0) return false;
    out = {x / w, y / w, z / w};
    return true;
}

}  // namespace q3dMatrix

// ---- standard views ------------------------------------------------------------------

bcUnitQuaternion q3dStandardViewOrientation(q3dStandardView view) {
    // The angles as the view's commands hand them over (radians, float).
    constexpr float kQuarter = 1.5707964f;
    const bcVector xAxis{1, 0, 0}, yAxis{0, 1, 0}, zAxis{0, 0, 1};
    bcUnitQuaternion q;
    switch (view) {
    case q3dStandardView::Top: break;
    case q3dStandardView::Front: q = bcUnitQuaternion::FromAngleAxis(kQuarter, xAxis); break;
    case q3dStandardView::Side:
        q = bcUnitQuaternion::FromAngleAxis(kQuarter, xAxis);
        q.Multiply(bcUnitQuaternion::FromAngleAxis(-kQuarter, yAxis));
        break;
    case q3dStandardView::Iso:
        q = bcUnitQuaternion::FromAngleAxis(-0.2617994f, zAxis);
        q.Multiply(bcUnitQuaternion::FromAngleAxis(0.5934119f, xAxis));
        q.Multiply(bcUnitQuaternion::FromAngleAxis(-0.1745329f, yAxis));
        break;
    }
    return q;
}

// ---- the camera ------------------------------------------------------------------------

q3dCamera::q3dCamera()
    : ball_(0.8f, bcUnitQuaternion()), projection_(q3dMatrix::Identity()), modelView_(q3dMatrix::Identity()) {
    rotation_ = ball_.GetRotationMatrix();
}

bool q3dCamera::SetWindowSize(int width, int height) {
    if (width < 1 || height < 1) return false;
    width_ = width;
    height_ = height;
    viewport_ = {0, 0, width, height};
    ball_.SetWindowSize(0, 0, width, height);
    return true;
}

void q3dCamera::SetFieldAngle(double degrees) {
    fieldAngle_ = std::isfinite(degrees) ? std::clamp(degrees, kMinFieldAngle, kMaxFieldAngle) : 30.0;
}

geBox3 q3dCamera::SceneBoxOrDefault(const geBox3& box) {
    if (!box.IsInvalid()) return box;
    return geBox3(gePoint3(-50.0, -50.0, -50.0), gePoint3(50.0, 50.0, 50.0));
}

bool q3dCamera::ZoomToExtents(const geBox3& sceneBox) {
    panX_ = panY_ = 0.0;
    return FitProjectionToBox(SceneBoxOrDefault(sceneBox));
}

q3dMatrix4 q3dCamera::RotationMatrix() {
    rotation_ = ball_.GetRotationMatrix();
    return q3dMatrix::FromFloats(rotation_);
}

bool q3dCamera::FitProjectionToBox(const geBox3& box) {
    if (width_ < 1 || height_ < 1 || !IsFiniteBox(box)) return false;
    // A point has no size to fit a window to.
    if (!(Diagonal(box) > 0.0)) return false;
    if (!orthographic_) return SetPerspectiveProjection(box);
    return FitOrthographic(box);
}

bool q3dCamera::FitOrthographic(const geBox3& box) {
    const double d = Diagonal(box);
    const double a = static_cast<double>(height_) / width_;
    w_ = h_ = d * kOrthoMargin;
    if (width_ < height_)
        h_ = a * w_;
    else
        w_ = h_ / a;
    if (basisValid_) NarrowToWindowOfBox(box);

    diagonal_ = d;
    scale_ = 1.0;
    centre_ = Centre(box);
    near_ = kOrthoNear;
    far_ = d * kOrthoFarPerDiagonal + 1.0;
    projection_ = q3dMatrix::Ortho(-w_ / 2, w_ / 2, -h_ / 2, h_ / 2, near_, far_);
    eye_ = (near_ + far_) / 2.0;
    modelView_ = q3dMatrix::Multiply(q3dMatrix::Translation(panX_ * w_, panY_ * h_, -eye_), RotationMatrix());
    modelView_ = q3dMatrix::Multiply(modelView_, q3dMatrix::Translation(-centre_.x, -centre_.y, -centre_.z));
    UpdateScreenBasis();
    return true;
}

void q3dCamera::NarrowToWindowOfBox(const geBox3& box) {
    // The box's extent across and up the window under the camera of the last
    // fit, in world units. Measured in eye space rather than between two window
    // corners unprojected to the ground plane: the two agree in the top view, but
    // in a turned view the ground-plane points lie apart by other lengths than
    // the window's and the fit then cut the scene off.
    geBox3 eyeBox;
    for (const gePoint3& c : Corners(box)) {
        gePoint3 e;
        if (!q3dMatrix::TransformPoint(modelView_, c, e)) return;
        eyeBox.Merge(e);
    }
    if (!(scale_ > 0.0)) return;
    const double dx = (eyeBox.MaxX - eyeBox.MinX) / scale_, dy = (eyeBox.MaxY - eyeBox.MinY) / scale_;
    if (!(dx > 0.0 && dy > 0.0)) return;
    const double aspect = static_cast<double>(height_) / width_;
    if (height_ / dy > width_ / dx && dx * kOrthoMargin < w_) {
        w_ = dx * kOrthoMargin;
        h_ = w_ * aspect;
    } else if (dy * kOrthoMargin < h_) {
        h_ = dy * kOrthoMargin;
        w_ = h_ / aspect;
    }
}

bool q3dCamera::SetPerspectiveProjection(const geBox3& box) {
    if (orthographic_ || width_ < 1 || height_ < 1 || !IsFiniteBox(box)) return false;
    centre_ = Centre(box);
    const double theta = fieldAngle_ / 2.0 * std::numbers::pi / 180.0;
    const double r = static_cast<double>(width_) / height_;

    // The box as the new model-view will turn it. The record of the last load
    // would still hold the orientation before a standard view or a drag, and the
    // fit then sized the box as it was seen before the turn.
    geBox3 b;
    const q3dMatrix4 turn = q3dMatrix::FromFloats(ball_.GetRotationMatrix());
    for (gePoint3 c : Corners(box)) {
        q3dMatrix::TransformPoint(turn, c, c);
        b.Merge(c);
    }

    near_ = kPerspectiveHalfSpan / std::tan(theta);
    // The edge of the field, (cos, sin) t, meets the line (near + u, u) where
    // t (cos - sin) = near: y = near tan / (1 - tan) = 1.5 / (1 - tan).
    const double det = std::cos(theta) - std::sin(theta);
    referenceSize_ = det > 0.0 ? 2.0 * near_ * std::tan(theta) / (1.0 - std::tan(theta)) : near_ * 1.1;
    const double s = referenceSize_;
    const double lx = b.MaxX - b.MinX > 0.0 ? b.MaxX - b.MinX : kMinBoxLength;
    const double ly = b.MaxY - b.MinY > 0.0 ? b.MaxY - b.MinY : kMinBoxLength;
    const double lz = b.MaxZ - b.MinZ;
    scale_ = std::min(s / lx, (s / r) / ly) * kPerspectiveFill;
    eye_ = lz * scale_ / 2.0 + near_ + s;
    far_ = eye_ + s;
    const double c = std::tan(theta) * near_;
    projection_ = q3dMatrix::Frustum(-c, c, -c / r, c / r, near_, far_ * kPerspectiveFarFactor);
    w_ = eye_ * std::tan(theta) * 2.0 / scale_;
    h_ = w_ / r;
    diagonal_ = Diagonal(box);

    modelView_ = q3dMatrix::Multiply(q3dMatrix::Translation(w_ * panX_, h_ * panY_, -eye_), q3dMatrix::Scaling(scale_));
    modelView_ = q3dMatrix::Multiply(modelView_, RotationMatrix());
    modelView_ = q3dMatrix::Multiply(modelView_, q3dMatrix::Translation(-centre_.x, -centre_.y, -centre_.z));
    UpdateScreenBasis();
    return true;
}

void q3dCamera::ApplyModelView() {
    modelView_ = q3dMatrix::Translation(w_ * panX_ * scale_, h_ * panY_ * scale_, -eye_);
    modelView_ = q3dMatrix::Multiply(modelView_, RotationMatrix());
    modelView_ = q3dMatrix::Multiply(modelView_, q3dMatrix::Scaling(scale_));
    modelView_ = q3dMatrix::Multiply(modelView_, q3dMatrix::Translation(-centre_.x, -centre_.y, -centre_.z));
    UpdateScreenBasis();
}

bool q3dCamera::ZoomBy(double step, double fraction) {
    if (!std::isfinite(fraction) || std::isnan(step)) return false;
    const double k = step < 0.0 ? 1.0 + fraction : 1.0 - fraction;
    if (!(k > 0.0)) return false;
    if (diagonal_ > 0.0) {
        const double wk = w_ * k;
        if (wk < kMinZoomPerDiagonal * diagonal_ || wk > kMaxZoomPerDiagonal * diagonal_) return false;
    }
    w_ *= k;
    h_ *= k;
    if (orthographic_) {
        projection_ = q3dMatrix::Ortho(-w_ / 2, w_ / 2, -h_ / 2, h_ / 2, near_, far_);
    } else {
        scale_ /= k;
        modelView_ = q3dMatrix::Multiply(q3dMatrix::Translation(w_ * panX_, h_ * panY_, -(near_ + far_) / 2.0),
                                         q3dMatrix::Scaling(scale_));
        modelView_ = q3dMatrix::Multiply(modelView_, RotationMatrix());
        modelView_ = q3dMatrix::Multiply(modelView_, q3dMatrix::Translation(-centre_.x, -centre_.y, -centre_.z));
        panX_ /= k;
        panY_ /= k;
    }
    UpdateScreenBasis();
    return true;
}

void q3dCamera::UpdateScreenBasis() {
    const double hw = width_ / 2.0, hh = height_ / 2.0;
    q3dMatrix4 viewport = q3dMatrix::Identity();
    viewport[0] = hw;
    viewport[5] = hh;
    viewport[10] = 0.5;  // depth 0 .. 1, as the graphics library maps it
    viewport[12] = viewport_[0] + hw;
    viewport[13] = viewport_[1] + hh;
    viewport[14] = 0.5;
    worldToWindow_ = q3dMatrix::Multiply(viewport, q3dMatrix::Multiply(projection_, modelView_));
    if (!q3dMatrix::Invert(worldToWindow_, windowToWorld_)) {
        basisValid_ = false;
        return;
    }
    // The direction from the viewer into the scene: eye space looks along -z, so
    // the world direction is the model-view's inverse applied to that vector. The
    // inverse, rather than the loaded rotation transposed, keeps the ray exact
    // though the float rotation is orthogonal only to float precision.
    if (!q3dMatrix::Invert(modelView_, eyeToWorld_)) {
        basisValid_ = false;
        return;
    }
    const geVector3 v(-eyeToWorld_[8], -eyeToWorld_[9], -eyeToWorld_[10]);
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    viewDirection_ = length > 0.0 ? geVector3(v.x / length, v.y / length, v.z / length) : geVector3(0.0, 0.0, -1.0);

    basisValid_ = true;  // UnprojectWindowPoint below needs the direction only
    gePoint3 corner[4];
    const int xs[4] = {0, width_ - 1, width_ - 1, 0};
    const int ys[4] = {0, 0, height_ - 1, height_ - 1};
    for (int i = 0; i < 4; ++i)
        if (!UnprojectWindowPoint(xs[i], ys[i], 0.0, corner[i])) {
            basisValid_ = false;
            return;
        }
    bottomLeft_ = corner[3];
    pixelX_ = geVector3((corner[2].x - corner[3].x) / width_, (corner[2].y - corner[3].y) / width_,
                        (corner[2].z - corner[3].z) / width_);
    pixelY_ = geVector3((corner[0].x - corner[3].x) / height_, (corner[0].y - corner[3].y) / height_,
                        (corner[0].z - corner[3].z) / height_);
}

void q3dCamera::SetStandardView(q3dStandardView view, const geBox3& sceneBox) {
    ball_.SetOrientation(q3dStandardViewOrientation(view));
    ZoomToExtents(sceneBox);
}

bool q3dCamera::ProjectToWindow(const gePoint3& p, int& x, int& y) const {
    gePoint3 win;
    if (!q3dMatrix::TransformPoint(worldToWindow_, p, win)) return false;
    if (!std::isfinite(win.x) || !std::isfinite(win.y) || std::fabs(win.x) > 1e9 || std::fabs(win.y) > 1e9)
        return false;
    x = static_cast<int>(std::lround(win.x));
    y = height_ - static_cast<int>(std::lround(win.y)) - 1;
    return true;
}

bool q3dCamera::UnprojectWindowPoint(double x, double y, double z, gePoint3& out) const {
    const double glY = viewport_[3] - y;
    gePoint3 nearPoint, farPoint;
    if (!q3dMatrix::TransformPoint(windowToWorld_, gePoint3(x, glY, 0.0), nearPoint) ||
        !q3dMatrix::TransformPoint(windowToWorld_, gePoint3(x, glY, 1.0), farPoint))
        return false;
    const geVector3& d = viewDirection_;
    if (!orthographic_ || std::fabs(d.x) > kFlatViewComponent || std::fabs(d.y) > kFlatViewComponent) {
        out = nearPoint;
        return true;
    }
    if (d.z == 0.0) {  // exact: only a direction wholly in the plane misses it
        out = {(nearPoint.x + farPoint.x) / 2, (nearPoint.y + farPoint.y) / 2, (nearPoint.z + farPoint.z) / 2};
        return true;
    }
    const double t = (z - nearPoint.z) / d.z;
    out = {nearPoint.x + t * d.x, nearPoint.y + t * d.y, z};
    return true;
}

gePoint3 q3dCamera::EyeToWorld(const gePoint3& eye) const {
    gePoint3 world = eye;
    q3dMatrix::TransformPoint(eyeToWorld_, eye, world);
    return world;
}

gePoint3 q3dCamera::PixelToWorld(int x, int y) const {
    const double fy = height_ - 1 - y;
    return {bottomLeft_.x + x * pixelX_.x + fy * pixelY_.x, bottomLeft_.y + x * pixelX_.y + fy * pixelY_.y,
            bottomLeft_.z + x * pixelX_.z + fy * pixelY_.z};
}

bool q3dCamera::GetWindowBoundsOfBox(const geBox3& box, q3dWindowRect& rect, bool clip) const {
    if (!IsFiniteBox(box)) return false;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const gePoint3& c : Corners(box)) {
        int x = 0, y = 0;
        if (!ProjectToWindow(c, x, y)) return false;
        minX = first ? x : std::min(minX, x);
        maxX = first ? x : std::max(maxX, x);
        minY = first ? y : std::min(minY, y);
        maxY = first ? y : std::max(maxY, y);
        first = false;
    }
    rect = {minX, minY, maxX + 1, maxY + 1};
    if (!clip) return true;
    if (rect.right <= 0 || rect.bottom <= 0 || rect.left >= width_ || rect.top >= height_) return false;
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, width_);
    rect.bottom = std::min(rect.bottom, height_);
    return true;
}
