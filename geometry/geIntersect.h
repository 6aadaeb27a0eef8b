#pragma once
// Planar intersection and angle helpers: the angle swept about a centre, the
// circle through three points, and the crossings of segments, lines, circles
// and arcs. They hold no state and work in x and y unless marked 3-D. A missing
// answer is a count of 0, false or the invalid point (DBL_MAX), never an error.
#include "gePoint.h"

class vdArcSpan;

// The counter-clockwise angle from a - c to b - c, in [0, 2*pi); 0 when the
// cross and dot products are both exactly 0 (a or b on the centre).
double CCWAngleAboutCentre(double ax, double ay, double cx, double cy, double bx, double by);
inline double CCWAngleAboutCentre(const gePoint2& a, const gePoint2& c, const gePoint2& b) {
    return CCWAngleAboutCentre(a.x, a.y, c.x, c.y, b.x, b.y);
}

// The radius of the circle through a, b and c, writing its centre; 0 (centre
// untouched) when the three are collinear by an absolute determinant test,
// |det| < 1e-6, which also refuses very small triangles.
double CircleFromThreePoints(const gePoint2& a, const gePoint2& b, const gePoint2& c, gePoint2& centre);

// The crossing of segment p1-p2 with segment p3-p4, or of the two infinite lines
// when infiniteLines. Written to result and returned; invalid for parallel or
// identical lines, for a segment shorter than 1e-8, and (for segments) for a
// crossing outside either segment's box widened by 1e-8.
gePoint2 IntersectLineSegments(gePoint2& result, const gePoint2& p1, const gePoint2& p2, const gePoint2& p3,
                               const gePoint2& p4, bool infiniteLines);

// 3-D: where the infinite line through p1 and p2 meets the sphere (in the plane:
// the circle) about centre. Returns 0, 1 (touching; first only) or 2, the first
// at the larger line parameter. Outputs not found are invalid; p1 == p2 gives 0.
int IntersectLineCircle3D(const gePoint3& p1, const gePoint3& p2, const gePoint3& centre, double radius,
                          gePoint3& first, gePoint3& second);

// The two crossings of two circles; touching circles give two equal points.
// False when the circles miss each other, one lies inside the other, or they are
// concentric.
bool IntersectCircles(double x1, double y1, double r1, double x2, double y2, double r2, double& ax, double& ay,
                      double& bx, double& by);

// Where the circle about centre meets the arc: crossings of the two circles
// that lie within the arc's sweep, at the arc centre's z, filling first then
// second. The arc's centre is written to arcCentre. Returns how many (0 to 2).
int IntersectCircleArc(const vdArcSpan& arc, const gePoint3& centre, double radius, gePoint3& first,
                       gePoint3& second, gePoint3& arcCentre);
