#include "apxPredicates.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "apxSolvers.h"

namespace apx {
namespace {

// Matrix entries and right sides within this are zero.
constexpr double kSolveEps = 1e-12;
// Squared distances within this of the squared radius: a line touches the circle.
constexpr double kTangentSq = 1e-10;
// Squared half-chords and squared centre distances within this are zero.
constexpr double kTinySq = 1e-20;
// Slack on the ellipse's implicit value when deciding inside on the bulge side.
constexpr double kEllipseInside = 1.0000000001;
// Below this share of the larger squared semi-axis, a^2 - b^2 leaves the distance
// quartic too ill-conditioned to trust (its feet were off by 1e-10 of the size at
// 0.2 %, by a third of the size at 1e-9 %): such an ellipse takes its feet by angle.
constexpr double kNearCircle = 1e-2;
// Newton steps on the angle of a foot; it converges in a handful from the seeds used.
constexpr int kFootSteps = 40;
constexpr double kHalfPi = 1.5707963267948966;

bool Within(double v, double eps) { return std::fabs(v) <= eps; }

// A point in the frame of an ellipse: along its first axis and across it.
Vec2 ToFrame(Vec2 x, Vec2 centre, Vec2 axis) {
    const Vec2 d = x - centre;
    return {Dot(d, axis), Cross(axis, d)};
}

Vec2 DirToFrame(Vec2 v, Vec2 axis) { return {Dot(v, axis), Cross(axis, v)}; }

bool StrictlyBetween(double v, double lo, double hi) { return (v - lo) * (v - hi) < 0.0; }

}  // namespace

SolveStatus Solve2x2(const double m[4], const double rhs[2], Vec2& x) {
    double sol[2] = {0.0, 0.0};
    const auto at = [&](int row, int col) { return m[2 * row + col]; };
    int pc = 0;
    if (Within(at(0, 0), kSolveEps) && Within(at(1, 0), kSolveEps)) {
        if (Within(at(0, 1), kSolveEps) && Within(at(1, 1), kSolveEps)) {
            x = {0.0, 0.0};
            return Within(rhs[0], kSolveEps) && Within(rhs[1], kSolveEps) ? SolveStatus::Many : SolveStatus::None;
        }
        pc = 1;
    }
    const int oc = 1 - pc;
    const int pr = std::fabs(at(1, pc)) > std::fabs(at(0, pc)) ? 1 : 0;
    const int orow = 1 - pr;
    const double factor = at(orow, pc) / at(pr, pc);
    const double rest = at(orow, oc) - factor * at(pr, oc);
    const double restRhs = rhs[orow] - factor * rhs[pr];
    SolveStatus status;
    if (std::fabs(rest) > kSolveEps) {
        sol[oc] = restRhs / rest;
        status = SolveStatus::One;
    } else if (Within(restRhs, kSolveEps)) {
        sol[oc] = 0.0;
        status = SolveStatus::Many;
    } else {
        return SolveStatus::None;
    }
    sol[pc] = (rhs[pr] - at(pr, oc) * sol[oc]) / at(pr, pc);
    x = {sol[0], sol[1]};
    return status;
}

bool IntersectLines(Vec2 p, Vec2 d1, Vec2 q, Vec2 d2, Vec2& point) {
    const double m[4] = {d1.x, -d2.x, d1.y, -d2.y};
    const double rhs[2] = {q.x - p.x, q.y - p.y};
    Vec2 ts;
    if (Solve2x2(m, rhs, ts) != SolveStatus::One) return false;
    point = p + ts.x * d1;
    return true;
}

bool CocircularArcsOverlap(const Arc& a1, const Arc& a2) {
    return InArcSector(a2.a, a1, false) || InArcSector(a2.b, a1, false) || InArcSector(a1.a, a2, false) ||
           InArcSector(a1.b, a2, false);
}

bool NearlyAlong(Vec2 p, Vec2 q, Vec2 r, bool leftSide) {
    const double l = Dist(p, q);
    if (l <= kOrientEps) return true;
    const Vec2 u = (1.0 / l) * (q - p);
    const Vec2 w = (1.0 / l) * (r - p);
    const double f = Cross(u, w);
    return std::fabs(f) < kSin2Deg && Dot(u, w) > 0.0 && (leftSide ? f >= 0.0 : f <= 0.0);
}

int LineArcIntersections(Vec2 p, Vec2 d, const Arc& arc, double lambda[2], Vec2 points[2]) {
    const double l0 = Dot(d, arc.c - p);
    const Vec2 f = p + l0 * d;
    const double r2 = Dist2(arc.a, arc.c);
    const double q2 = Dist2(arc.c, f);
    if (r2 + kTangentSq < q2) return 0;
    if (q2 < r2 - kTangentSq) {
        const double h = std::sqrt(r2 - q2);
        int n = 0;
        const double cand[2] = {l0 - h, l0 + h};
        for (double l : cand) {
            const Vec2 x = p + l * d;
            if (InArcSector(x, arc, false)) {
                lambda[n] = l;
                points[n] = x;
                ++n;
            }
        }
        return n;
    }
    if (!InArcSector(f, arc, false)) return 0;
    lambda[0] = l0;
    points[0] = f;
    return 1;
}

bool ArcsIntersect(const Arc& a1, const Arc& a2) {
    const double d2 = Dist2(a1.c, a2.c);
    const double r1 = Dist2(a1.a, a1.c);
    const double r2 = Dist2(a2.a, a2.c);
    if (d2 < kTinySq) return std::fabs(r1 - r2) < kTinySq && CocircularArcsOverlap(a1, a2);
    const double e = (d2 + r1 - r2) / 2.0;
    const double h2 = r1 - e * e / d2;
    if (!(h2 > kTinySq)) return false;
    const double dl = std::sqrt(d2);
    const Vec2 u = (1.0 / dl) * (a2.c - a1.c);
    const Vec2 m = a1.c + (e / dl) * u;
    const Vec2 off = std::sqrt(h2) * Perp(u);
    for (Vec2 x : {m + off, m - off})
        if (InArcSector(x, a1, false) && InArcSector(x, a2, false)) return true;
    return false;
}

bool ArcPlainlyMissesArc(const Arc& arc, double r2, const Arc& site) {
    const Vec2 s = site.c, a = site.a - s, b = site.b - s;
    const double rs2 = Norm2(a);
    // ArcsIntersect places the crossings of the circles with a rounding error of
    // about 1e-16 max(d2, r2) / rs off the site's circle, which moves the squared
    // distance to the centre by about 2 r that much: within these radii (r below 10,
    // rs above 1e-5) that stays a hundredfold under the margin below. The sector
    // test's tolerance of 1e-12 on twice an area lets points up to about
    // 1e-12 / rs2 radians beyond either end of the site pass.
    if (!(r2 <= 100.0) || !(rs2 >= 1e-10)) return false;  // NaN too
    const double turn = site.ccw ? 1.0 : -1.0;
    // Swept below a half turn, plainly for the sector test too (its orientation of
    // the ends is beyond its tolerance): the sector is where both rays agree.
    if (!(turn * Cross(a, b) > std::max(1e-6 * rs2, 2e-12))) return false;
    const Vec2 v = arc.c - s;  // from the site's centre towards the circle's
    const double d2 = Norm2(v);
    if (!(d2 > 1e-12)) return false;  // nearly concentric: the predicate's own case
    // Whether a direction from the site's centre may lie in its sector, with a
    // tolerance of 1e-6 rs d on the cross products (generously: a wrong yes only
    // widens the range below); compared squared, so without a root.
    const double tol2 = 1e-12 * rs2 * d2;
    const auto mayHold = [&](Vec2 dir) {
        const double ca = turn * Cross(a, dir), cb = turn * Cross(b, dir);
        return (ca >= 0.0 || ca * ca <= tol2) && (cb <= 0.0 || cb * cb <= tol2);
    };
    // The squared distances of the site's points to the circle's centre: at its ends,
    // or the circle's nearest (farthest) point, (d -+ rs)^2, where the sector holds
    // it. Along the circle they change by at most 2 rs d per radian, which covers the
    // ends' slivers.
    const double rsd = std::sqrt(rs2 * d2);
    const double da = Dist2(arc.c, site.a), db = Dist2(arc.c, site.b);
    const double sliver = 2.0 * rsd * (4e-12 / rs2);
    const double lo = (mayHold(v) ? d2 + rs2 - 2.0 * rsd : std::min(da, db)) - sliver;
    const double hi = (mayHold(-v) ? d2 + rs2 + 2.0 * rsd : std::max(da, db)) + sliver;
    // The relative part as the quick tests of the segment-arc predicate (tenfold); the
    // absolute part covers the rounding of d2 + rs2 in the unit square.
    const double margin = 1e-8 * r2 + 1e-13;
    return hi < r2 - margin || lo > r2 + margin;
}

bool SegmentCrossesEllipseArc(Vec2 p, Vec2 q, const EllipticArc& arc) {
    const double a = arc.l1 / 2.0, b = arc.l2 / 2.0;
    const double a2 = a * a, b2 = b * b;
    const Vec2 pf = ToFrame(p, arc.c, arc.axis);
    const Vec2 qf = ToFrame(q, arc.c, arc.axis);
    const auto inside = [&](Vec2 f) { return f.x * f.x / a2 + f.y * f.y / b2 < 1.0; };
    const bool pin = inside(pf), qin = inside(qf);
    if (pin && qin) return false;
    if (pin != qin) {
        // The ellipse is convex: the segment leaves it once, towards the outside end.
        const Vec2 in = pin ? p : q, out = pin ? q : p;
        return InArcSector(out, Arc{in, arc.a, arc.b, arc.ccw}, false);
    }
    const Arc frameArc{{0.0, 0.0}, ToFrame(arc.a, arc.c, arc.axis), ToFrame(arc.b, arc.c, arc.axis), arc.ccw};
    const double x0 = pf.x, y0 = pf.y, x1 = qf.x, y1 = qf.y;
    // The segment's line: w*x + k*y = m.
    const double w = y0 - y1, k = x1 - x0, m = x1 * y0 - x0 * y1;
    Vec2 hits[2];
    int n = 0;
    if (std::fabs(w) <= kOrientEps) {
        const double xx = a2 * (1.0 - y0 * y0 / b2);
        if (xx >= 0.0) {
            const double s = std::sqrt(xx);
            for (double x : {s, -s})
                if (StrictlyBetween(x, x0, x1)) hits[n++] = {x, y0};
        }
    } else if (std::fabs(k) > kOrientEps) {
        double roots[2];
        const int nr = SolveQuadratic(b2 * k * k + a2 * w * w, -2.0 * a2 * w * m, a2 * m * m - a2 * b2 * k * k, roots);
        if (nr < 0) return true;
        for (int i = 0; i < nr; ++i) {
            const Vec2 h{roots[i], (m - w * roots[i]) / k};
            if (ProjectsOnSegment(pf, qf, h)) hits[n++] = h;
        }
    } else {
        const double yy = b2 * (1.0 - x0 * x0 / a2);
        if (yy >= 0.0) {
            const double s = std::sqrt(yy);
            for (double y : {s, -s})
                if (StrictlyBetween(y, y0, y1)) hits[n++] = {x0, y};
        }
    }
    for (int i = 0; i < n; ++i)
        if (InArcSector(hits[i], frameArc, false)) return true;
    return false;
}

namespace {

// Gives `consider` the feet of the normals from xf to the ellipse of semi-axes a
// and b (frame coordinates), found by angle: a point at angle phi is (a cos phi,
// b sin phi). The distance quartic's leading coefficient (a^2 - b^2)^2 vanishes on a
// near-circle and its roots lose every digit, so that the nearest foot was missed and
// an end of the arc taken instead; along the angle nothing degenerates. Newton steps
// start from the ray through xf and from the four vertices (where the only other
// feet lie, for xf near the centre). Every point given lies on the ellipse, so one
// that has not settled is still a fair bound on the distance.
template <class Consider>
void NearCircleFeet(double a, double b, Vec2 xf, Consider&& consider) {
    const double ab = a * a - b * b, xi = xf.x, eta = xf.y;
    for (double phi : {std::atan2(a * eta, b * xi), 0.0, kHalfPi, 2.0 * kHalfPi, 3.0 * kHalfPi}) {
        for (int it = 0; it < kFootSteps; ++it) {
            const double sn = std::sin(phi), cs = std::cos(phi);
            // Half the squared distance to the point, differentiated once and twice.
            const double g = -ab * sn * cs + a * xi * sn - b * eta * cs;
            const double dg = -ab * (cs * cs - sn * sn) + a * xi * cs + b * eta * sn;
            if (!(dg > 0.0)) break;  // not near a minimum: leave the point as it is
            const double step = std::clamp(g / dg, -0.5, 0.5);
            phi -= step;
            if (std::fabs(step) < 1e-15) break;
        }
        consider(Vec2{a * std::cos(phi), b * std::sin(phi)});
    }
}

// The distance from xf to the nearest point found on the arc, with the side of xf:
// positive on the left of the arc's direction of travel.
double SignedEllipseDistance(double best, Vec2 xf, Vec2 af, Vec2 bf, const EllipticArc& arc) {
    const double a = arc.l1 / 2.0, b = arc.l2 / 2.0;
    const double xi = xf.x, eta = xf.y;
    const int bulge = arc.ccw ? -1 : 1;
    const int s = Orientation(af, bf, xf, kOrientEps);
    const double rho = xi * xi / (a * a) + eta * eta / (b * b);
    const Vec2 ta = DirToFrame(arc.ta, arc.axis), tb = DirToFrame(arc.tb, arc.axis);
    const int sideA = Orientation(af, af + ta, xf, kOrientEps);
    const int sideB = Orientation(bf, bf + tb, xf, kOrientEps);
    bool positive;
    if (arc.ccw)
        positive = s == bulge ? rho < kEllipseInside : (sideA != -1 && sideB != -1);
    else
        positive = s == bulge ? rho >= kEllipseInside : (sideA == 1 || sideB == 1);
    return positive ? best : -best;
}

}  // namespace

double EllipseArcSignedDistance(Vec2 x, const EllipticArc& arc) {
    const double a = arc.l1 / 2.0, b = arc.l2 / 2.0;
    const double a2 = a * a, b2 = b * b, b4 = b2 * b2, b6 = b4 * b2, ab = a2 - b2;
    const Vec2 xf = ToFrame(x, arc.c, arc.axis);
    const Vec2 af = ToFrame(arc.a, arc.c, arc.axis);
    const Vec2 bf = ToFrame(arc.b, arc.c, arc.axis);
    const double xi = xf.x, eta = xf.y;
    const int bulge = arc.ccw ? -1 : 1;  // the side of the chord the arc bulges to

    double best = std::min(Dist(xf, af), Dist(xf, bf));
    const auto consider = [&](Vec2 foot) {
        if (std::isfinite(foot.x) && Orientation(af, bf, foot, kOrientEps) != -bulge) best = std::min(best, Dist(xf, foot));
    };
    if (std::fabs(ab) < kNearCircle * std::max(a2, b2)) {
        NearCircleFeet(a, b, xf, consider);
        return SignedEllipseDistance(best, xf, af, bf, arc);
    }
    // Feet of the normals from x to the full ellipse: their ordinates solve this quartic.
    double ys[4];
    const int n = SolveQuartic(ab * ab, 2.0 * b2 * eta * ab,
                               2.0 * a2 * b4 - a2 * a2 * b2 - b6 + a2 * b2 * xi * xi + b4 * eta * eta,
                               -2.0 * b4 * eta * ab, -b6 * eta * eta, ys);
    for (int i = 0; i < n; ++i) {
        const double y = ys[i];
        const double den = b2 * eta + ab * y;
        if (den != 0.0) {  // exact: only an exact zero cannot be divided by
            consider({a2 * xi * y / den, y});
            continue;
        }
        // The normal condition leaves x free here (a point on an axis of the ellipse,
        // whose foot on that axis has y = 0): both points of the ellipse at this
        // ordinate are feet. Skipping them would miss the nearest point of the arc.
        const double xx = a2 * (1.0 - y * y / b2);
        if (xx >= 0.0) {
            consider({std::sqrt(xx), y});
            consider({-std::sqrt(xx), y});
        }
    }
    return SignedEllipseDistance(best, xf, af, bf, arc);
}

}  // namespace apx
