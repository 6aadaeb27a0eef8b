#pragma once
// Brute-force geometry for the joint-route tests.
#include <algorithm>

#include "apxGeom.h"

namespace apx::testing {

// Distance of p from the segment a-b.
inline double PointSegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 d = b - a;
    const double l2 = Norm2(d);
    const double t = l2 > 0 ? std::clamp(Dot(p - a, d) / l2, 0.0, 1.0) : 0.0;
    return Dist(p, a + t * d);
}

}  // namespace apx::testing
