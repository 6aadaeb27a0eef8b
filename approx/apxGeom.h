#pragma once
// Points and vectors of the curve approximation: pairs of doubles, nothing more.
//
// Everything in namespace apx works in normalised units (the input mapped into
// the unit square), so the library's fixed absolute thresholds (1e-12 on
// orientations, 1e-20 on squared lengths, 1e-10 on tangency) mean the same for
// drawings of any size. Pure value code; any thread.
#include <cmath>

namespace apx {

struct Vec2 {
    double x = 0.0;
    double y = 0.0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
inline Vec2 operator*(double s, Vec2 a) { return {s * a.x, s * a.y}; }
inline Vec2 operator*(Vec2 a, double s) { return {s * a.x, s * a.y}; }
// Exact comparison, meant: used where positions are copied, never computed.
inline bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }

inline double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline double Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
// A quarter turn counter-clockwise: the left normal of a direction.
inline Vec2 Perp(Vec2 v) { return {-v.y, v.x}; }
inline double Norm2(Vec2 v) { return v.x * v.x + v.y * v.y; }
inline double Length(Vec2 v) { return std::sqrt(Norm2(v)); }
inline double Dist(Vec2 a, Vec2 b) { return Length(b - a); }
inline double Dist2(Vec2 a, Vec2 b) { return Norm2(b - a); }

// The unit vector along v; a zero vector stays zero.
inline Vec2 Unit(Vec2 v) {
    const double l = Length(v);
    return l > 0.0 ? Vec2{v.x / l, v.y / l} : v;
}

// Normalises v in place (divides by its length); a zero vector is left as it is.
inline void Normalise(Vec2& v) { v = Unit(v); }

// The cosine of the angle between two vectors: their dot product over the
// product of their lengths.
inline double CosAngle(Vec2 a, Vec2 b) { return Dot(a, b) / (Length(a) * Length(b)); }

}  // namespace apx
