#pragma once
// Free functions on points, vectors and lines, shared by the span and contour
// code and by scripts (which know them by these names).
#include "gePoint.h"

// ---- distances, mid and parameter points -----------------------------------------

constexpr double DistBetweenPointsSq(const gePoint2& a, const gePoint2& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}
constexpr double DistBetweenPointsSq(const gePoint3& a, const gePoint3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

constexpr gePoint2 MidPoint(const gePoint2& a, const gePoint2& b) {
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
}
constexpr gePoint3 MidPoint(const gePoint3& a, const gePoint3& b) {
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}

// a + t*(b - a); t is not clamped, so it also extrapolates.
constexpr gePoint2 ParameterPoint(const gePoint2& a, const gePoint2& b, double t) {
    return a + t * (b - a);
}
constexpr gePoint3 ParameterPoint(const gePoint3& a, const gePoint3& b, double t) {
    return a + t * (b - a);
}

constexpr double DotProduct(const geVector3& u, const geVector3& v) { return u.Dot(v); }
constexpr geVector3 CrossProduct(const geVector3& u, const geVector3& v) { return u.Cross(v); }

// ---- sides of a directed line ---------------------------------------------------

// +1 when p lies left of the directed line a->b, -1 right of it, 0 when the
// cross product (b - a) x (p - a) is below 1e-14 in magnitude. The threshold is
// absolute, not scaled by the line's length.
constexpr int SideOfPointOnLine(const gePoint2& p, const gePoint2& a, const gePoint2& b) {
    const double c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if ((c < 0.0 ? -c : c) < 1e-14) return 0;
    return c > 0.0 ? 1 : -1;
}
constexpr bool PointIsLeftOfLine(const gePoint2& p, const gePoint2& a, const gePoint2& b) {
    return SideOfPointOnLine(p, a, b) == 1;
}
constexpr bool PointIsRightOfLine(const gePoint2& p, const gePoint2& a, const gePoint2& b) {
    return SideOfPointOnLine(p, a, b) == -1;
}

// ---- projections ----------------------------------------------------------------

// The parameter of p's projection on the segment a-b, clamped to [0, 1]; 0 for a
// segment of zero length.
constexpr double ClosestParameterOnLine(const gePoint2& p, const gePoint2& a, const gePoint2& b) {
    const geVector2 v = b - a;
    const double c = v.Dot(p - a);
    if (c <= 0.0) return 0.0;
    const double vv = v.LengthSq();
    if (c >= vv) return 1.0;
    return c / vv;
}

// The vector from p to its foot point on a-b, a + t*(b - a). t is clamped to the
// segment unless unbounded (an unbounded line of zero length gives t = 0) and is
// written to *param when param is given.
constexpr geVector2 PointOntoLineVector(const gePoint2& p, const gePoint2& a, const gePoint2& b,
                                        bool unbounded, double* param = nullptr) {
    double t = 0.0;
    if (unbounded) {
        const geVector2 v = b - a;
        const double vv = v.LengthSq();
        if (vv != 0.0) t = v.Dot(p - a) / vv;
    } else {
        t = ClosestParameterOnLine(p, a, b);
    }
    if (param) *param = t;
    return (a + t * (b - a)) - p;
}

// The closest point to p on the segment a-b in space; a for a segment of zero length.
constexpr gePoint3 ClosestPointOnSegment3D(const gePoint3& a, const gePoint3& b, const gePoint3& p) {
    const geVector3 d = b - a;
    const double c = d.Dot(p - a);
    if (c <= 0.0) return a;
    const double dd = d.LengthSq();
    if (dd <= c) return b;
    return a + (c / dd) * d;
}

// The same with the point first, as the machining code calls it.
constexpr gePoint3 ClosestPointOnSegment3(const gePoint3& p, const gePoint3& a, const gePoint3& b) {
    return ClosestPointOnSegment3D(a, b, p);
}

// The foot point of p on the unbounded line through a and b; an invalid point
// (all DBL_MAX) when a and b are the same point.
constexpr gePoint3 ClosestPointOnLine3D(const gePoint3& a, const gePoint3& b, const gePoint3& p) {
    const geVector3 d = b - a;
    const double dd = d.LengthSq();
    if (dd == 0.0) return gePoint3();
    return a + (d.Dot(p - a) / dd) * d;
}

// ---- angles ---------------------------------------------------------------------

// The counter-clockwise angle in radians, in [0, 2*pi), from -u to v: for a
// corner entered along u and left along v, the angle at the corner from the way
// back to the way on (pi for going straight on). 0 when u x v and u . v are both
// exactly 0, as for a zero vector.
double AngleCCWBetween(const geVector2& u, const geVector2& v);

// ---- clipping -------------------------------------------------------------------

// One axis of the Liang-Barsky clip of the line p + t*d against the slab
// lo <= coordinate <= hi, narrowing [tIn, tOut]. Returns
//   0  the slab narrows nothing (or the line runs parallel inside it),
//   1  the line misses the slab within [tIn, tOut]: the clip has failed,
//   2  tIn and/or tOut were narrowed to the slab.
// A direction component below 1e-14 in magnitude counts as parallel.
int ClipLineToSlab(double p, double d, double lo, double hi, double& tIn, double& tOut);
