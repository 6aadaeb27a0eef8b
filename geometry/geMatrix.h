#pragma once
// Matrices: geMatrix3, the 2-D homogeneous transform of drawings and scripts,
// and geMatrix4 with its rows geVector4, the 4 x 4 matrix of the 3D view.
//
// Both are row-major and compose by the ordinary product, so A * B applies B
// first. A default-constructed matrix has every element DBL_MAX; it is not the
// identity (IdentityMatrix2D(), geMatrix4::Identity()).
#include <cfloat>
#include <cmath>

#include "gePoint.h"

// ---- geMatrix3 ------------------------------------------------------------------

// Three rows, each a gePoint3 whose x, y, z are columns 0, 1, 2. A plan point
// (x, y) maps to (M[0][0]x + M[0][1]y + M[0][2], M[1][0]x + M[1][1]y + M[1][2]);
// every matrix the program builds has (0, 0, 1) as its third row.
class geMatrix3 {
public:
    constexpr geMatrix3() = default;
    constexpr geMatrix3(const gePoint3& r0, const gePoint3& r1, const gePoint3& r2)
        : m_rows{r0, r1, r2} {}

    // Row i (0..2), unchecked; M[i][j] is the element in row i, column j.
    constexpr gePoint3& operator[](int i) { return m_rows[i]; }
    constexpr const gePoint3& operator[](int i) const { return m_rows[i]; }

    // Every diagonal element within tol of 1 and every other within tol of 0,
    // both inclusive.
    bool IsIdentity(double tol) const {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (std::fabs(m_rows[i][j] - (i == j ? 1.0 : 0.0)) > tol) return false;
        return true;
    }

    // Gauss-Jordan elimination with partial pivoting. On success result holds
    // the inverse (result may be this matrix). A singular matrix (an exact zero
    // pivot) shows "Geometry Error", returns false and leaves result untouched.
    bool Inverse(geMatrix3& result) const;

    constexpr bool operator==(const geMatrix3&) const = default;

private:
    gePoint3 m_rows[3];
};

constexpr geMatrix3 operator+(const geMatrix3& a, const geMatrix3& b) {
    geMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][j] + b[i][j];
    return r;
}
constexpr geMatrix3 operator-(const geMatrix3& a, const geMatrix3& b) {
    geMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][j] - b[i][j];
    return r;
}
// The ordinary product: (A*B)[i][j] = sum over k of A[i][k]*B[k][j].
constexpr geMatrix3 operator*(const geMatrix3& a, const geMatrix3& b) {
    geMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

// The affine map of a plan point; the third row takes no part.
constexpr gePoint2 operator*(const geMatrix3& m, const gePoint2& p) {
    return {m[0].x * p.x + m[0].y * p.y + m[0].z, m[1].x * p.x + m[1].y * p.y + m[1].z};
}

// Each row applied to (x, y, 1): the point's own z takes no part, and the
// result's z is the third row's value (1 for the matrices the program builds).
constexpr gePoint3 operator*(const geMatrix3& m, const gePoint3& p) {
    return {m[0].x * p.x + m[0].y * p.y + m[0].z, m[1].x * p.x + m[1].y * p.y + m[1].z,
            m[2].x * p.x + m[2].y * p.y + m[2].z};
}

// The projective map of (x, y, 1), divided by its w. Note that this treats the
// vector like a point: a translation in the matrix moves it. To turn a
// displacement, apply the matrix to both of its ends instead.
constexpr geVector2 operator*(const geMatrix3& m, const geVector2& v) {
    const double w = m[2].x * v.x + m[2].y * v.y + m[2].z;
    return {(m[0].x * v.x + m[0].y * v.y + m[0].z) / w, (m[1].x * v.x + m[1].y * v.y + m[1].z) / w};
}

// ---- 2-D transforms ---------------------------------------------------------------

constexpr geMatrix3 IdentityMatrix2D() {
    return {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
}
constexpr geMatrix3 TranslationMatrix2D(const geVector2& v) {
    return {{1.0, 0.0, v.x}, {0.0, 1.0, v.y}, {0.0, 0.0, 1.0}};
}
// Rotation about centre; a positive angle (degrees) turns counter-clockwise.
geMatrix3 RotationMatrix2D(const gePoint2& centre, double angleDegrees);
// Scaling by s.x, s.y about the origin.
constexpr geMatrix3 ScalingMatrix2D(const geVector2& s) {
    return {{s.x, 0.0, 0.0}, {0.0, s.y, 0.0}, {0.0, 0.0, 1.0}};
}
// Scaling about centre: translate centre to the origin, scale, translate back.
constexpr geMatrix3 ScalingMatrix2D(const gePoint2& centre, const geVector2& s) {
    const geVector2 c(centre);
    return TranslationMatrix2D(c) * ScalingMatrix2D(s) * TranslationMatrix2D(-c);
}

// ---- geVector4 --------------------------------------------------------------------

// Four doubles: a row of a geMatrix4 or a homogeneous point.
class geVector4 {
public:
    constexpr geVector4() = default;
    constexpr geVector4(double a, double b, double c, double d) : m_v{a, b, c, d} {}
    // The homogeneous point (x, y, z, 1).
    explicit constexpr geVector4(const gePoint3& p) : m_v{p.x, p.y, p.z, 1.0} {}

    constexpr void Set(double a, double b, double c, double d) {
        m_v[0] = a; m_v[1] = b; m_v[2] = c; m_v[3] = d;
    }

    // Element i (0..3), unchecked.
    constexpr double& operator[](int i) { return m_v[i]; }
    constexpr double operator[](int i) const { return m_v[i]; }

    constexpr geVector4& operator-=(const geVector4& o) {
        for (int i = 0; i < 4; ++i) m_v[i] -= o.m_v[i];
        return *this;
    }
    // Multiplies by the reciprocal of d.
    constexpr geVector4& operator/=(double d) {
        const double r = 1.0 / d;
        for (double& e : m_v) e *= r;
        return *this;
    }

    constexpr bool operator==(const geVector4&) const = default;

private:
    // Unset like every other value type until assigned.
    double m_v[4] = {DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX};
};

constexpr geVector4 operator/(const geVector4& v, double d) {
    geVector4 r = v;
    return r /= d;
}
constexpr geVector4 operator*(double d, const geVector4& v) { return {d * v[0], d * v[1], d * v[2], d * v[3]}; }

constexpr void swap(geVector4& a, geVector4& b) {
    const geVector4 t = a;
    a = b;
    b = t;
}

// ---- geMatrix4 --------------------------------------------------------------------

class geMatrix4 {
public:
    constexpr geMatrix4() = default;
    constexpr geMatrix4(const geVector4& r0, const geVector4& r1, const geVector4& r2, const geVector4& r3)
        : m_rows{r0, r1, r2, r3} {}
    // Sixteen values, in column order when columnOrder is set (the OpenGL layout:
    // element (i, j) is values[4*j + i]), else in row order.
    geMatrix4(const double (&values)[16], bool columnOrder);
    geMatrix4(const float (&values)[16], bool columnOrder);

    static constexpr geMatrix4 Identity() {
        return {{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}};
    }
    // Last column (v.x, v.y, v.z, 1).
    static constexpr geMatrix4 Translation(const geVector3& v) {
        return {{1.0, 0.0, 0.0, v.x}, {0.0, 1.0, 0.0, v.y}, {0.0, 0.0, 1.0, v.z}, {0.0, 0.0, 0.0, 1.0}};
    }
    // Diagonal (v.x, v.y, v.z, 1).
    static constexpr geMatrix4 Scaling(const geVector3& v) {
        return {{v.x, 0.0, 0.0, 0.0}, {0.0, v.y, 0.0, 0.0}, {0.0, 0.0, v.z, 0.0}, {0.0, 0.0, 0.0, 1.0}};
    }

    // Row i (0..3), unchecked.
    constexpr geVector4& operator[](int i) { return m_rows[i]; }
    constexpr const geVector4& operator[](int i) const { return m_rows[i]; }

    // The matrix times (x, y, z, 1), first three components as they are.
    constexpr gePoint3 TransformPoint(const gePoint3& p) const {
        return {Row(0, p), Row(1, p), Row(2, p)};
    }
    // The matrix times (x, y, z, 1), first three components divided by the fourth.
    constexpr gePoint3 ProjectPoint(const gePoint3& p) const {
        const double w = Row(3, p);
        return {Row(0, p) / w, Row(1, p) / w, Row(2, p) / w};
    }

    // Writes the matrix column by column (the OpenGL layout).
    void TransposeInto(double (&out)[16]) const;

    // As geMatrix3::Inverse, on four rows.
    bool Inverse(geMatrix4& result) const;

    constexpr bool operator==(const geMatrix4&) const = default;

private:
    constexpr double Row(int i, const gePoint3& p) const {
        const geVector4& r = m_rows[i];
        return r[0] * p.x + r[1] * p.y + r[2] * p.z + r[3];
    }

    geVector4 m_rows[4];
};

constexpr geMatrix4 operator*(const geMatrix4& a, const geMatrix4& b) {
    geMatrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    return r;
}
// The vector taken as a column.
constexpr geVector4 operator*(const geMatrix4& m, const geVector4& v) {
    geVector4 r;
    for (int i = 0; i < 4; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] + m[i][3] * v[3];
    return r;
}
