#include "geIntersect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vdArcSpan.h"

double CCWAngleAboutCentre(double ax, double ay, double cx, double cy, double bx, double by) {
    const double ux = ax - cx, uy = ay - cy, vx = bx - cx, vy = by - cy;
    const double cross = ux * vy - uy * vx;
    const double dot = ux * vx + uy * vy;
    // atan2(0, 0) is 0 but atan2(0, -0) is pi: an undefined angle is 0.
    if (cross == 0.0 && dot == 0.0) return 0.0;
    double a = std::atan2(cross, dot);
    if (a < 0.0) a += 2.0 * std::numbers::pi;
    return a;
}

double CircleFromThreePoints(const gePoint2& a, const gePoint2& b, const gePoint2& c, gePoint2& centre) {
    const double det = (b.y - c.y) * (a.x - b.x) - (b.x - c.x) * (a.y - b.y);
    if (std::fabs(det) < 1e-6) return 0.0;
    // The perpendicular bisectors of a-b and b-c, solved about b to keep the
    // squares small for points far from the origin.
    const double ax = a.x - b.x, ay = a.y - b.y, cx = c.x - b.x, cy = c.y - b.y;
    const double e1 = 0.5 * (ax * ax + ay * ay);   // (a - b) . X = e1
    const double e2 = -0.5 * (cx * cx + cy * cy);  // (b - c) . X = e2
    const double x = (e1 * (-cy) - e2 * ay) / det;
    const double y = (ax * e2 - (-cx) * e1) / det;
    centre = {b.x + x, b.y + y};
    return std::hypot(a.x - centre.x, a.y - centre.y);
}

gePoint2 IntersectLineSegments(gePoint2& result, const gePoint2& p1, const gePoint2& p2, const gePoint2& p3,
                               const gePoint2& p4, bool infiniteLines) {
    result.SetInvalid();
    if (p1.IsCoincident(p2, 1e-8) || p3.IsCoincident(p4, 1e-8)) return result;

    // Each line as a*x + b*y + c = 0.
    const double a1 = p2.y - p1.y, b1 = p1.x - p2.x, c1 = p2.x * p1.y - p2.y * p1.x;
    const double a2 = p4.y - p3.y, b2 = p3.x - p4.x, c2 = p4.x * p3.y - p4.y * p3.x;
    const double det = a1 * b2 - a2 * b1;
    if (det == 0.0) return result;  // parallel or the same line: no single answer
    const gePoint2 x{(b1 * c2 - b2 * c1) / det, (a2 * c1 - a1 * c2) / det};
    if (infiniteLines) return result = x;

    constexpr double e = 1e-8;
    auto within = [&](const gePoint2& q1, const gePoint2& q2) {
        return std::min(q1.x, q2.x) - e < x.x && x.x < std::max(q1.x, q2.x) + e &&
               std::min(q1.y, q2.y) - e < x.y && x.y < std::max(q1.y, q2.y) + e;
    };
    if (within(p1, p2) && within(p3, p4)) result = x;
    return result;
}

int IntersectLineCircle3D(const gePoint3& p1, const gePoint3& p2, const gePoint3& centre, double radius,
                          gePoint3& first, gePoint3& second) {
    first.SetInvalid();
    second.SetInvalid();
    const geVector3 d = p2 - p1;
    const geVector3 w = p1 - centre;
    const double A = d.LengthSq();
    // A line through one point has no direction: no answer rather than 0/0.
    if (A == 0.0) return 0;
    const double B = 2.0 * d.Dot(w);
    // |p1 - centre|^2 - r^2, the same as c.c + p1.p1 - 2 p1.c - r^2 without its
    // cancellation far from the origin.
    const double C = w.LengthSq() - radius * radius;
    const double disc = B * B - 4.0 * A * C;
    if (disc < 0.0) return 0;
    if (disc == 0.0) {
        first = p1 + (-B / (2.0 * A)) * d;
        return 1;
    }
    const double root = std::sqrt(disc);
    first = p1 + ((-B + root) / (2.0 * A)) * d;
    second = p1 + ((-B - root) / (2.0 * A)) * d;
    return 2;
}

bool IntersectCircles(double x1, double y1, double r1, double x2, double y2, double r2, double& ax, double& ay,
                      double& bx, double& by) {
    const double dx = x2 - x1, dy = y2 - y1;
    const double d = std::hypot(dx, dy);
    if (d > r1 + r2 || d < std::fabs(r1 - r2)) return false;
    // Concentric circles (equal radii) share every point or none: no crossing.
    if (d == 0.0) return false;
    const double a = (r1 * r1 - r2 * r2 + d * d) / (2.0 * d);
    // Touching circles can round r1^2 - a^2 just below zero.
    const double h = std::sqrt(std::max(0.0, r1 * r1 - a * a));
    const double px = x1 + (a / d) * dx, py = y1 + (a / d) * dy;
    ax = px - dy * h / d;
    ay = py + dx * h / d;
    bx = px + dy * h / d;
    by = py - dx * h / d;
    return true;
}

int IntersectCircleArc(const vdArcSpan& arc, const gePoint3& centre, double radius, gePoint3& first,
                       gePoint3& second, gePoint3& arcCentre) {
    first.SetInvalid();
    second.SetInvalid();
    const double arcRadius = arc.RadiusAndCentre(arcCentre);
    double x[2], y[2];
    if (!IntersectCircles(centre.x, centre.y, radius, arcCentre.x, arcCentre.y, arcRadius, x[0], y[0], x[1], y[1]))
        return 0;
    int count = 0;
    for (int i = 0; i < 2; ++i) {
        if (!arc.IsPointWithinSweep({x[i], y[i]}, arcCentre.XY())) continue;
        (count == 0 ? first : second) = gePoint3{x[i], y[i], arcCentre.z};
        ++count;
    }
    return count;
}
