#pragma once
// Points and vectors in the plane and in space.
//
// Plain value types: public x, y (, z), no virtuals, trivially copyable, copied
// freely. DBL_MAX in a component means "unset": every default constructor fills
// all components with it, and nothing else checks for it unless the operation
// says so (DBL_MAX takes part in arithmetic like any other value).
//
// Points and vectors are kept apart on purpose: point - point is a vector,
// point +/- vector is a point, and only vectors scale, normalise and take dot or
// cross products.
//
// Everything here is inline: these operations sit in the innermost loops of the
// contour, offset and toolpath code.
#include <cfloat>
#include <cmath>

class geVector2;
class geVector3;

// A position in the plane.
class gePoint2 {
public:
    double x = DBL_MAX;
    double y = DBL_MAX;

    constexpr gePoint2() = default;
    constexpr gePoint2(double px, double py) : x(px), y(py) {}
    // The point the vector reaches from the origin.
    explicit constexpr gePoint2(const geVector2& v);

    constexpr void Set(double px, double py) { x = px; y = py; }

    constexpr bool IsInvalid() const { return x == DBL_MAX || y == DBL_MAX; }
    constexpr void SetInvalid() { x = DBL_MAX; y = DBL_MAX; }

    // Strict: tol^2 must exceed the squared distance, so a tolerance of 0 never
    // matches, not even the point itself.
    constexpr bool IsCoincident(const gePoint2& o, double tol) const {
        const double dx = x - o.x, dy = y - o.y;
        return tol * tol > dx * dx + dy * dy;
    }

    constexpr gePoint2& operator+=(const geVector2& v);
    constexpr gePoint2& operator-=(const geVector2& v);

    constexpr bool operator==(const gePoint2&) const = default;
};

// A displacement in the plane.
class geVector2 {
public:
    double x = DBL_MAX;
    double y = DBL_MAX;

    constexpr geVector2() = default;
    constexpr geVector2(double vx, double vy) : x(vx), y(vy) {}
    // The vector from the origin to the point.
    explicit constexpr geVector2(const gePoint2& p) : x(p.x), y(p.y) {}

    constexpr void Set(double vx, double vy) { x = vx; y = vy; }

    constexpr bool IsInvalid() const { return x == DBL_MAX || y == DBL_MAX; }
    constexpr void SetInvalid() { x = DBL_MAX; y = DBL_MAX; }

    constexpr bool IsCoincident(const geVector2& o, double tol) const {
        const double dx = x - o.x, dy = y - o.y;
        return tol * tol > dx * dx + dy * dy;
    }

    constexpr double LengthSq() const { return x * x + y * y; }
    double Length() const { return std::sqrt(LengthSq()); }

    // Divides by the length in place. A zero vector gives non-finite components:
    // callers that can meet one test the length first.
    geVector2& Normalize() { return *this /= Length(); }

    // The vector turned 90 degrees clockwise.
    constexpr geVector2 NormalTo() const { return {y, -x}; }

    constexpr double Dot(const geVector2& o) const { return x * o.x + y * o.y; }
    // (0, 0, x*o.y - y*o.x): the z component is the signed area of the pair.
    constexpr geVector3 Cross(const geVector2& o) const;

    constexpr geVector2 operator-() const { return {-x, -y}; }
    constexpr geVector2& operator+=(const geVector2& o) { x += o.x; y += o.y; return *this; }
    constexpr geVector2& operator-=(const geVector2& o) { x -= o.x; y -= o.y; return *this; }
    constexpr geVector2& operator*=(double d) { x *= d; y *= d; return *this; }
    // Multiplies by the reciprocal (formed once), as every division of a vector here.
    constexpr geVector2& operator/=(double d) { const double r = 1.0 / d; x *= r; y *= r; return *this; }

    constexpr bool operator==(const geVector2&) const = default;
};

// A position in space. Its first two fields are its plan position (XY()).
class gePoint3 {
public:
    double x = DBL_MAX;
    double y = DBL_MAX;
    double z = DBL_MAX;

    constexpr gePoint3() = default;
    constexpr gePoint3(double px, double py, double pz) : x(px), y(py), z(pz) {}
    // The homogeneous form of a plan point (z = 1), as it meets a geMatrix3.
    explicit constexpr gePoint3(const gePoint2& p) : x(p.x), y(p.y), z(1.0) {}
    constexpr gePoint3(const gePoint2& p, double pz) : x(p.x), y(p.y), z(pz) {}
    explicit constexpr gePoint3(const geVector3& v);

    constexpr void Set(double px, double py, double pz) { x = px; y = py; z = pz; }
    constexpr void Set(const gePoint2& p, double pz) { x = p.x; y = p.y; z = pz; }

    // Any unset coordinate makes the point invalid.
    constexpr bool IsInvalid() const { return x == DBL_MAX || y == DBL_MAX || z == DBL_MAX; }
    constexpr void SetInvalid() { x = DBL_MAX; y = DBL_MAX; z = DBL_MAX; }

    constexpr bool IsCoincident(const gePoint3& o, double tol) const {
        const double dx = x - o.x, dy = y - o.y, dz = z - o.z;
        return tol * tol > dx * dx + dy * dy + dz * dz;
    }

    // The plan position.
    constexpr gePoint2 XY() const { return {x, y}; }

    // Component by index (0 x, 1 y, 2 z), unchecked; a matrix row is a gePoint3
    // and this is its column access.
    constexpr double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr gePoint3& operator+=(const geVector3& v);
    constexpr gePoint3& operator-=(const geVector3& v);

    constexpr bool operator==(const gePoint3&) const = default;
};

// A displacement in space. Unlike the points, only x marks it unset.
class geVector3 {
public:
    double x = DBL_MAX;
    double y = DBL_MAX;
    double z = DBL_MAX;

    constexpr geVector3() = default;
    constexpr geVector3(double vx, double vy, double vz) : x(vx), y(vy), z(vz) {}
    explicit constexpr geVector3(const gePoint3& p) : x(p.x), y(p.y), z(p.z) {}

    constexpr void Set(double vx, double vy, double vz) { x = vx; y = vy; z = vz; }

    // x alone carries the unset mark; SetInvalid leaves y and z as they are.
    constexpr bool IsInvalid() const { return x == DBL_MAX; }
    constexpr void SetInvalid() { x = DBL_MAX; }

    constexpr bool IsCoincident(const geVector3& o, double tol) const {
        const double dx = x - o.x, dy = y - o.y, dz = z - o.z;
        return tol * tol > dx * dx + dy * dy + dz * dz;
    }

    constexpr double LengthSq() const { return x * x + y * y + z * z; }
    double Length() const { return std::sqrt(LengthSq()); }
    // Divides by the length in place; a zero vector gives non-finite components.
    geVector3& Normalize() { return *this /= Length(); }

    constexpr double Dot(const geVector3& o) const { return x * o.x + y * o.y + z * o.z; }
    // The point's coordinates taken as a vector.
    constexpr double Dot(const gePoint3& p) const { return x * p.x + y * p.y + z * p.z; }
    constexpr geVector3 Cross(const geVector3& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }

    constexpr double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr geVector3 operator-() const { return {-x, -y, -z}; }
    constexpr geVector3& operator+=(const geVector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr geVector3& operator-=(const geVector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr geVector3& operator*=(double d) { x *= d; y *= d; z *= d; return *this; }
    constexpr geVector3& operator/=(double d) {
        const double r = 1.0 / d;
        x *= r; y *= r; z *= r;
        return *this;
    }

    constexpr bool operator==(const geVector3&) const = default;
};

// ---- members that need both kinds -----------------------------------------

constexpr gePoint2::gePoint2(const geVector2& v) : x(v.x), y(v.y) {}
constexpr gePoint2& gePoint2::operator+=(const geVector2& v) { x += v.x; y += v.y; return *this; }
constexpr gePoint2& gePoint2::operator-=(const geVector2& v) { x -= v.x; y -= v.y; return *this; }
constexpr geVector3 geVector2::Cross(const geVector2& o) const { return {0.0, 0.0, x * o.y - y * o.x}; }

constexpr gePoint3::gePoint3(const geVector3& v) : x(v.x), y(v.y), z(v.z) {}
constexpr gePoint3& gePoint3::operator+=(const geVector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
constexpr gePoint3& gePoint3::operator-=(const geVector3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }

// ---- 2-D operators ------------------------------------------------------------

constexpr gePoint2 operator+(const gePoint2& p, const geVector2& v) { return {p.x + v.x, p.y + v.y}; }
constexpr gePoint2 operator-(const gePoint2& p, const geVector2& v) { return {p.x - v.x, p.y - v.y}; }
constexpr geVector2 operator-(const gePoint2& a, const gePoint2& b) { return {a.x - b.x, a.y - b.y}; }
constexpr geVector2 operator+(const geVector2& a, const geVector2& b) { return {a.x + b.x, a.y + b.y}; }
constexpr geVector2 operator-(const geVector2& a, const geVector2& b) { return {a.x - b.x, a.y - b.y}; }
constexpr geVector2 operator*(const geVector2& v, double d) { return {v.x * d, v.y * d}; }
constexpr geVector2 operator*(double d, const geVector2& v) { return {v.x * d, v.y * d}; }
constexpr geVector2 operator/(const geVector2& v, double d) { const double r = 1.0 / d; return {v.x * r, v.y * r}; }

// ---- 3-D operators ------------------------------------------------------------

constexpr gePoint3 operator+(const gePoint3& p, const geVector3& v) { return {p.x + v.x, p.y + v.y, p.z + v.z}; }
constexpr gePoint3 operator-(const gePoint3& p, const geVector3& v) { return {p.x - v.x, p.y - v.y, p.z - v.z}; }
constexpr geVector3 operator-(const gePoint3& a, const gePoint3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr geVector3 operator+(const geVector3& a, const geVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr geVector3 operator-(const geVector3& a, const geVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr geVector3 operator*(const geVector3& v, double d) { return {v.x * d, v.y * d, v.z * d}; }
constexpr geVector3 operator*(double d, const geVector3& v) { return {v.x * d, v.y * d, v.z * d}; }
constexpr geVector3 operator/(const geVector3& v, double d) {
    const double r = 1.0 / d;
    return {v.x * r, v.y * r, v.z * r};
}

// Exchanges two points (std::swap does the same; this is the name callers use).
constexpr void swap(gePoint3& a, gePoint3& b) {
    const gePoint3 t = a;
    a = b;
    b = t;
}
