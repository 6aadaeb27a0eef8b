#pragma once
// A plane: the points p with normal . p = distance. The 3D view hits it with
// pick rays, each given as an origin and a direction.
#include <cfloat>

#include "gePoint.h"

class gePlane {
public:
    geVector3 normal;        // unset (x = DBL_MAX) until the plane is defined
    double distance = 0.0;

    constexpr gePlane() = default;
    constexpr gePlane(const geVector3& n, double d) : normal(n), distance(d) {}
    // The plane with normal n through p.
    constexpr gePlane(const geVector3& n, const gePoint3& p) : normal(n), distance(n.Dot(p)) {}
    // The plane through three points, with the unit normal (c - a) x (b - a):
    // it points towards the side from which a, b, c run clockwise. Collinear
    // (or coincident) points leave the normal unset and the distance 0.
    gePlane(const gePoint3& a, const gePoint3& b, const gePoint3& c);

    constexpr bool IsInvalid() const { return normal.IsInvalid(); }

    // The parameter t at which origin + t*direction meets the plane; false (and
    // t = 0) when the ray runs parallel to it.
    bool RayParameter(const gePoint3& origin, const geVector3& direction, double& t) const;
    // Where the ray meets the plane; false when it runs parallel, or when the
    // plane lies behind the origin and allowBehind is not set. out is written
    // only on success.
    bool IntersectRay(const gePoint3& origin, const geVector3& direction, gePoint3& out,
                      bool allowBehind) const;
};
