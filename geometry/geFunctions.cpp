/*
 * Finds corner angles with atan2, and clips a line one axis per call, tIn and tOut carrying the
 * range between calls.
 */
#include "geFunctions.h"

#include <cmath>
#include <numbers>

double AngleCCWBetween(const geVector2& u, const geVector2& v) {
    const double cross = u.x * v.y - u.y * v.x;
    const double dot = u.Dot(v);
    // atan2(-0, -0) would give pi; an undefined angle is 0.
    if (cross == 0.0 && dot == 0.0) return 0.0;
    double a = std::atan2(-cross, -dot);
    // Going straight on, u = v = (1, 0) gives -pi, lifted here to pi.
    if (a < 0.0) a += 2.0 * std::numbers::pi;
    return a;
}

int ClipLineToSlab(double p, double d, double lo, double hi, double& tIn, double& tOut) {
    if (std::fabs(d) < 1e-14) return (lo <= p && p <= hi) ? 0 : 1;

    double tNear, tFar;
    if (d > 0.0) {
        tNear = (lo - p) / d;
        tFar = (hi - p) / d;
    } else {
        // Moving down meets hi first: p=5, d=-10, slab 0..2 gives 0.3, then 0.5.
        tNear = (hi - p) / d;
        tFar = (lo - p) / d;
    }
    // Tested before narrowing, so a miss changes neither tIn nor tOut.
    if (tIn > tFar || tNear > tOut) return 1;
    if (tIn >= tNear && tOut <= tFar) return 0;
    if (tNear > tIn) tIn = tNear;
    if (tFar < tOut) tOut = tFar;
    return 2;
}
