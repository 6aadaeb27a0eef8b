#pragma once
// The tolerant geometric predicates of the curve approximation.
//
// Every geometric decision of the library (which side, does it cross, is it on
// the arc) goes through these functions, so their constants are part of how the
// fitting behaves and must not be "improved" locally:
//   - orientations are three-valued with an absolute tolerance on twice the
//     triangle's area (1e-12 almost everywhere);
//   - touching counts as intersecting;
//   - squared half-chords within 1e-20 count as tangent, so as missing;
//   - squared distances within 1e-10 of the squared radius count as tangent
//     for a line against a circle.
// All values are in normalised units (see apxGeom.h).
//
//     apx::Arc arc{centre, start, end, true};                  // counter-clockwise
//     if (apx::SegmentArcIntersect(s0, s1, arc)) ...
//
// An arc is given by its centre, its start and end (both on the circle; the
// radius is |start - centre|) and its direction. NaN or infinite coordinates give
// some answer and never hang. Pure functions; any thread.
#include <algorithm>
#include <cmath>
#include <utility>

#include "apxGeom.h"

namespace apx {

// The orientation tolerance used almost everywhere.
constexpr double kOrientEps = 1e-12;
// The sine of 2 degrees: turns and near-collinear directions below it count as straight.
constexpr double kSin2Deg = 0.03490658503988659;

struct Arc {
    Vec2 c;             // centre
    Vec2 a;             // start
    Vec2 b;             // end
    bool ccw = true;    // sweeps from a to b counter-clockwise
};

// An arc of an ellipse. The ellipse is centred at `c` with its first axis along the
// unit vector `axis`; `l1` and `l2` are the full lengths of the two axes.
// `ta` and `tb` are the unit tangents at the ends in the arc's direction (only
// EllipseArcSignedDistance reads them).
struct EllipticArc {
    Vec2 c;
    Vec2 axis{1.0, 0.0};
    Vec2 a;
    Vec2 b;
    Vec2 ta;
    Vec2 tb;
    double l1 = 0.0;
    double l2 = 0.0;
    bool ccw = true;
};

enum class SolveStatus { None = 0, One = 1, Many = 2 };

// -1 when c lies right of the directed line ab, +1 when left, 0 within eps
// (absolute, on twice the triangle's area).
inline int Orientation(Vec2 a, Vec2 b, Vec2 c, double eps) {
    // Equals Cross(b - a, c - a).
    const double v = (b.y - a.y) * (b.x - c.x) + (b.y - c.y) * (a.x - b.x);
    if (v < -eps) return -1;
    if (v > eps) return 1;
    return 0;
}

// Solves m * x = rhs (m row-major) by elimination with partial pivoting, 1e-12 on
// zero. With many solutions the free variable is set to 0.
SolveStatus Solve2x2(const double m[4], const double rhs[2], Vec2& x);

// The point where P + t*d1 meets Q + s*d2; true only for exactly one point.
bool IntersectLines(Vec2 p, Vec2 d1, Vec2 q, Vec2 d2, Vec2& point);

// True when r projects onto the closed segment pq (exact).
inline bool ProjectsOnSegment(Vec2 p, Vec2 q, Vec2 r) {
    const Vec2 pq = q - p;
    return Dot(pq, r - p) >= 0.0 && Dot(pq, r - q) <= 0.0;
}

// Closed segments; touching and collinear overlap count as intersecting.
inline bool SegmentsIntersect(Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1) {
    if (Norm2(a1 - a0) > Norm2(b1 - b0)) {
        std::swap(a0, b0);
        std::swap(a1, b1);
    }
    const int u = Orientation(b0, b1, a0, kOrientEps);
    const int v = Orientation(b0, b1, a1, kOrientEps);
    if (u != 0) {
        if (v == u) return false;
        if (v == 0) return ProjectsOnSegment(b0, b1, a1);
    } else {
        if (ProjectsOnSegment(b0, b1, a0)) return true;
        if (v != 0) return false;
        return ProjectsOnSegment(b0, b1, a1);
    }
    const int w = Orientation(a0, a1, b0, kOrientEps);
    const int z = Orientation(a0, a1, b1, kOrientEps);
    if (w == 0) {
        if (ProjectsOnSegment(a0, a1, b0)) return true;
        return z == 0 && (ProjectsOnSegment(a0, a1, b1) || u != 0 || v != 0);
    }
    if (z == w) return false;
    if (z != 0) return true;
    return ProjectsOnSegment(a0, a1, b1);
}

// Whether x lies in the angular sector of the arc seen from its centre, boundary
// rays included. lessThanHalf: the sweep is known to be below a half turn.
inline bool InArcSector(Vec2 x, const Arc& arc, bool lessThanHalf) {
    const Vec2 c = arc.c;
    const int turn = arc.ccw ? 1 : -1;  // the side the sweep turns to
    if (lessThanHalf || Orientation(c, arc.a, arc.b, kOrientEps) == turn) {
        if (Orientation(c, arc.a, x, kOrientEps) == -turn) return false;
        return Orientation(c, arc.b, x, kOrientEps) != turn;
    }
    // A sweep of a half turn or more: the union of the two half-planes.
    if (Orientation(c, arc.a, x, kOrientEps) != -turn) return true;
    return Orientation(c, arc.b, x, kOrientEps) != turn;
}

// Two arcs of the same circle overlap when an end of one lies in the other's sector.
bool CocircularArcsOverlap(const Arc& a1, const Arc& a2);

// R lies just ahead of P towards Q (within about 2 degrees, relative to |Q - P|)
// on the given side; always true when |Q - P| <= 1e-12.
bool NearlyAlong(Vec2 p, Vec2 q, Vec2 r, bool leftSide);

// The line P + lambda*d (d a unit vector) against the arc: 0..2 crossings in
// increasing lambda, with their parameters and points. Tangent within 1e-10 on
// squared distances gives the foot point.
int LineArcIntersections(Vec2 p, Vec2 d, const Arc& arc, double lambda[2], Vec2 points[2]);

namespace detail {
// True when the segment plainly misses the arc's circle: both ends well inside it
// (a disc is convex), or its nearest point well outside. Free of square roots, it
// settles most band sites at once, since they lie a band's width off the element.
// The margin of 1e-9 r^2 is far above the rounding of the exact test below, so it
// never decides a case that test would decide otherwise.
// The squared distances from the centre below and above which those quick tests
// decide, for a circle of squared radius r2. Callers that carry distances from one
// test to the next (the biarc walks) take their bounds from here too.
struct QuickRadii {
    double inside, outside;
};
inline QuickRadii QuickRadiiOf(double r2) {
    const double margin = 1e-9 * r2;
    return {r2 - margin, r2 + margin};
}

inline bool MissesCircle(Vec2 s0, Vec2 s1, const Arc& arc) {
    const QuickRadii q = QuickRadiiOf(Dist2(arc.c, arc.a));
    const double d0 = Dist2(arc.c, s0), d1 = Dist2(arc.c, s1);
    if (d0 < q.inside && d1 < q.inside) return true;
    const Vec2 d = s1 - s0;
    const double l2 = Norm2(d);
    const double f = l2 > 0.0 ? std::clamp(Dot(arc.c - s0, d) / l2, 0.0, 1.0) : 0.0;
    return Dist2(arc.c, s0 + f * d) > q.outside;
}
}  // namespace detail

// The closed segment against the arc; a tangent (squared half-chord within 1e-20)
// does not meet it.
inline bool SegmentArcIntersect(Vec2 s0, Vec2 s1, const Arc& arc) {
    if (detail::MissesCircle(s0, s1, arc)) return false;
    const double t = Dist(s0, s1);
    const Vec2 d = Unit(s1 - s0);
    const double l0 = Dot(d, arc.c - s0);
    const Vec2 f = s0 + l0 * d;
    const double h2 = Dist2(arc.c, arc.a) - Dist2(arc.c, f);
    if (!(h2 > 1e-20)) return false;  // a tangent (squared half-chord within 1e-20) misses
    const double h = std::sqrt(h2);
    if (l0 - h >= 0.0 && l0 - h <= t && InArcSector(f - h * d, arc, false)) return true;
    return l0 + h >= 0.0 && l0 + h <= t && InArcSector(f + h * d, arc, false);
}

bool ArcsIntersect(const Arc& a1, const Arc& a2);

// True only when ArcsIntersect(arc, site) is surely false: every point of `site`,
// and of the sliver the sector test's tolerance adds at its ends, lies plainly
// inside or plainly outside arc's circle (r2: its squared radius, Dist2(arc.c,
// arc.a)). It reads neither arc's sector and makes no intersection, so it settles a
// band's arc sites at a fraction of the predicate's cost. False (unsure) for a site
// swept by a half turn or more or by almost nothing, for nearly concentric circles,
// and outside the radii where the predicate's rounding stays far below the margin.
bool ArcPlainlyMissesArc(const Arc& arc, double r2, const Arc& site);

// Whether the segment PQ crosses the elliptic arc.
bool SegmentCrossesEllipseArc(Vec2 p, Vec2 q, const EllipticArc& arc);

// The distance from x to the elliptic arc, positive on the left of the arc's
// direction of travel and negative on its right.
double EllipseArcSignedDistance(Vec2 x, const EllipticArc& arc);

}  // namespace apx
