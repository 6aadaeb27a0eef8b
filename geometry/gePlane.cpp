/*
 * Builds a plane from three points and meets rays with it. IntersectRay leaves the parallel test
 * to RayParameter and only judges the sign of t.
 */
#include "gePlane.h"

#include <cmath>

gePlane::gePlane(const gePoint3& a, const gePoint3& b, const gePoint3& c) {
    const geVector3 n = (b - a).Cross(c - a);
    // The squared length is compared, so 1e-14 refuses a cross product no longer than 1e-7.
    if (n.LengthSq() > 1e-14) {
        normal = -n;
        normal.Normalize();
        distance = normal.Dot(a);
    } else {
        normal = geVector3();
        distance = 0.0;
    }
}

bool gePlane::RayParameter(const gePoint3& origin, const geVector3& direction, double& t) const {
    const double k = normal.Dot(direction);
    if (std::fabs(k) < 1e-14) {
        t = 0.0;
        return false;
    }
    // t counts in lengths of direction, which need not be a unit vector.
    t = -(normal.Dot(origin) - distance) / k;
    return true;
}

bool gePlane::IntersectRay(const gePoint3& origin, const geVector3& direction, gePoint3& out,
                           bool allowBehind) const {
    double t;
    if (!RayParameter(origin, direction, t)) return false;
    if (t < 0.0 && !allowBehind) return false;
    out = origin + t * direction;
    return true;
}
