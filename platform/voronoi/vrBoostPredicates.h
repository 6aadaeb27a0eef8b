#pragma once
// Boost.Polygon's Voronoi predicates with a faster circle event for polygons.
//
// Boost computes each circle event (a Voronoi vertex with its radius) first in
// floating point with a running error estimate, and again in multiprecision
// integers when the estimate exceeds 64 units of rounding. For a point and two
// segments its floating-point formula runs through the crossing of the two
// segments' lines, and for polygon input (every vertex a point site, every edge
// a segment site) the estimate almost always fails: nearly every such event was
// computed twice, the second time in 2048-bit arithmetic, which took most of the
// time of a polygon's diagram.
//
// The commonest such event in polygons has its point at an end of one of the two
// segments (a vertex and a further edge). Its circle touches that segment's line
// at the point, so its centre lies on the normal there: c = P + tau n, and the
// bisector Boost's formula takes (the one along the sum of the two segments'
// directions, as the sites run on the beach line) is where the signed distances
// from both lines add up to zero, which gives
//     tau = -d_B(P) / (1 + cos(angle between the segments)),
// with d_B(P) the other line's signed distance of P. Computed from exact integer
// products, that is within about 20 units of rounding of the exact event; it is
// taken when that error stays within Boost's 64 units relative to every
// coordinate handed back (the centre's x and y and the circle's rightmost x),
// and Boost's own computation runs otherwise (parallel segments, coordinates
// near zero). A point at the end of both segments (the vertex they share) gives
// the circle of radius 0 at it, exactly. Two points and a segment that one of
// them ends have a closed form as well (PointsWithSegmentEnd).
//
// Three segments: the centre where the three lines' signed distances agree is
// the solution of three linear equations, solved in coordinates relative to the
// first segment's start (Boost's formula works with products of absolute
// coordinates, whose rounding is large against the events of a small drawing on
// a wide grid), with Boost's own error-tracking numbers; taken when the tracked
// error of every coordinate handed back stays within Boost's 64 units.
//
// A point and two segments in general position, and three segments in general,
// have formulas of their own that lose digits to cancellation; they run in long
// double with the same error tracking (PointAndTwoSegments, ThreeSegments).
//
// Three segments two of which share an end (consecutive edges, above all the
// chords of one arc, whose circles Boost's formula cannot tell apart in floating
// point) are solved about that end with half angles (ThreeSegmentsWithSharedEnd).
//
// The results agree with Boost's exact ones to a few units of rounding (tested
// against the unmodified builder on polygons).
//
// The events that still need Boost's exact arithmetic get it with the same
// numbers in faster integers (vrWideInt.h), bit for bit as Boost computes them.
#include <boost/polygon/voronoi.hpp>

#include "vrSweepBuilder.h"
#include "vrWideInt.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vr_detail {

namespace bpd = boost::polygon::detail;

using CoordinateTraits = vrWideTraits;
using BoostPredicates = bpd::voronoi_predicates<CoordinateTraits>;

using RobustValue = bpd::robust_fpt<double>;
__extension__ typedef __int128 Int128;

// Rounding units allowed for the fast event's offset from its point: the count of
// its roundings (about 18) with room to spare, against Boost's 64 in all.
inline constexpr double kFastEventUnits = 32.0;
inline constexpr double kBoostUnits = 63.0;  // 64, less one for the final sum

// The same tracked numbers in long double (64-bit mantissas on x86), for the
// events whose formulas lose more digits than double can spare; their units of
// rounding are this share of double's.
using RobustLong = bpd::robust_fpt<long double>;
inline constexpr long double kLongUnits =
    std::numeric_limits<long double>::epsilon() / std::numeric_limits<double>::epsilon();

// An exact integer as the nearest T. Through a 64-bit integer when it fits
// (most products of coordinate differences do): one instruction, where the
// 128-bit conversion is a library call, and the same correctly rounded value.
template <typename T = double>
inline T Real(Int128 v) {
    const std::int64_t narrow = static_cast<std::int64_t>(v);
    return narrow == v ? static_cast<T>(narrow) : static_cast<T>(v);
}

// An exact integer as a tracked value: one rounding.
template <typename T = double>
inline bpd::robust_fpt<T> Tracked(Int128 v) {
    return bpd::robust_fpt<T>(Real<T>(v), 1.0);
}

// The events' tracked numbers (Boost's robust_fpt) are small objects whose
// operators the compiler leaves as calls, in long double (x87) each a round trip
// through memory: the event functions take them inline. The same operations in
// the same order, so the same results.
#define VR_FLAT __attribute__((flatten))

template <typename Site, typename Circle>
class FastCircleFormation : public BoostPredicates::lazy_circle_formation_functor<Site, Circle> {
    using Base = BoostPredicates::lazy_circle_formation_functor<Site, Circle>;

public:
    void pss(const Site& site1, const Site& site2, const Site& site3, int pointIndex, Circle& event) {
        if (!PointAtSegmentEnd(site1, site2, site3, event) &&
            !PointAndTwoSegments(site1, site2, site3, pointIndex, event))
            Base::pss(site1, site2, site3, pointIndex, event);
    }

    void pps(const Site& site1, const Site& site2, const Site& site3, int segmentIndex, Circle& event) {
        if (!PointsWithSegmentEnd(site1, site2, site3, event)) Base::pps(site1, site2, site3, segmentIndex, event);
    }

    // Two points, one of them at an end of the segment (a vertex, its edge and a
    // further vertex): the circle touches the segment's line at that end, so
    // with d the segment's direction and e the way to the other point,
    //     c = end + |e|^2 perp(d) / (2 cross(d, e)),   r = |e|^2 |d| / (2 |cross(d, e)|),
    // from exact integer products in a few roundings, with their error tracked.
    // False (event untouched) when it is not such an event or the error bound
    // fails.
    VR_FLAT static bool PointsWithSegmentEnd(const Site& site1, const Site& site2, const Site& site3, Circle& event) {
        using i64 = std::int64_t;
        using i128 = Int128;
        const i64 q0x = site3.x0(), q0y = site3.y0(), q1x = site3.x1(), q1y = site3.y1();
        const i64 p1x = site1.x0(), p1y = site1.y0(), p2x = site2.x0(), p2y = site2.y0();
        const bool on1 = (p1x == q0x && p1y == q0y) || (p1x == q1x && p1y == q1y);
        const bool on2 = (p2x == q0x && p2y == q0y) || (p2x == q1x && p2y == q1y);
        if (on1 == on2) return false;
        const i64 ax = on1 ? p1x : p2x, ay = on1 ? p1y : p2y;
        const i64 ex = (on1 ? p2x : p1x) - ax, ey = (on1 ? p2y : p1y) - ay;
        const i64 dx = q1x - q0x, dy = q1y - q0y;
        const i128 cross = static_cast<i128>(dx) * ey - static_cast<i128>(dy) * ex;
        if (cross == 0) return false;
        const i128 e2 = static_cast<i128>(ex) * ex + static_cast<i128>(ey) * ey;
        // Tracked rather than held to a fixed count of roundings: the circles
        // out to the frame have offsets larger than the centre's coordinates, and
        // only the actual error (a few units) lets them through.
        const RobustValue twice = Tracked(cross) * RobustValue(2.0);
        const RobustValue ox = Tracked(e2 * -dy) / twice, oy = Tracked(e2 * dx) / twice;
        const RobustValue len = Tracked(static_cast<i128>(dx) * dx + static_cast<i128>(dy) * dy).sqrt();
        RobustValue r = Tracked(e2) * len / twice;
        if (r.fpv() < 0) r = -r;
        return AcceptTracked(ax, ay, ox, oy, r, event);
    }

    // Takes the event P + (ox, oy) of radius r when kFastEventUnits of rounding
    // in the offset stay within Boost's bound relative to every coordinate.
    static bool Accept(std::int64_t px, std::int64_t py, double ox, double oy, double r, Circle& event) {
        const double cx = static_cast<double>(px) + ox, cy = static_cast<double>(py) + oy, lowerX = cx + r;
        if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(lowerX)) return false;
        const double k = kFastEventUnits / kBoostUnits;
        if (!(std::fabs(cx) > k * std::fabs(ox)) || !(std::fabs(cy) > k * std::fabs(oy)) ||
            !(std::fabs(lowerX) > k * (std::fabs(ox) + r)))
            return false;
        event = Circle(cx, cy, lowerX);
        return true;
    }

    void sss(const Site& site1, const Site& site2, const Site& site3, Circle& event) {
        if (!ThreeSegmentsWithSharedEnd(site1, site2, site3, event) && !ThreeSegments(site1, site2, site3, event))
            Base::sss(site1, site2, site3, event);
    }

    // Half of the angle from direction j to direction i: its cosine (never
    // negative) and sine, from exact integer products; false for parallel ones.
    struct HalfAngle {
        RobustValue cos, sin;
    };
    static bool HalfAngleOf(std::int64_t ix, std::int64_t iy, std::int64_t jx, std::int64_t jy, const RobustValue& li,
                            const RobustValue& lj, HalfAngle& h) {
        const Int128 cross = static_cast<Int128>(jx) * iy - static_cast<Int128>(jy) * ix;
        if (cross == 0) return false;
        const Int128 dot = static_cast<Int128>(jx) * ix + static_cast<Int128>(jy) * iy;
        const RobustValue lens = li * lj, c = Tracked(cross), d = Tracked(dot);
        // 1 + cos and 1 - cos, each written without cancellation.
        const RobustValue onePlus = dot >= 0 ? (lens + d) / lens : c * c / (lens * (lens - d));
        const RobustValue oneMinus = dot <= 0 ? (lens - d) / lens : c * c / (lens * (lens + d));
        h.cos = (onePlus * RobustValue(0.5)).sqrt();
        h.sin = (oneMinus * RobustValue(0.5)).sqrt();
        if (cross < 0) h.sin = -h.sin;
        return true;
    }

    // Three segments two of which (a and b) share an end V: the same equations
    // with V as the origin, where k_a = k_b = 0, so the centre lies on the
    // bisector y = lambda (n_a + n_b). The third equation gives lambda = k_c / D
    // with D = 1 + cos(ab) - cos(ca) - cos(cb), which for consecutive chords of
    // an arc is nearly 0 and, written so, loses most of its digits (which is
    // why Boost's own formula goes to its exact arithmetic for them); as a
    // product of half angles, D = 4 cos(ab / 2) sin(cb / 2) sin(ca / 2), it
    // keeps them. The radius is -lambda (1 + cos(ab)).
    VR_FLAT static bool ThreeSegmentsWithSharedEnd(const Site& site1, const Site& site2, const Site& site3, Circle& event) {
        using i64 = std::int64_t;
        const Site* sites[3] = {&site1, &site2, &site3};
        auto sharedEnd = [&](int i, int j, i64& vx, i64& vy) {
            const Site& p = *sites[i];
            const Site& q = *sites[j];
            for (int e = 0; e < 2; ++e) {
                vx = e == 0 ? p.x0() : p.x1();
                vy = e == 0 ? p.y0() : p.y1();
                if ((vx == q.x0() && vy == q.y0()) || (vx == q.x1() && vy == q.y1())) return true;
            }
            return false;
        };
        int a, b, c;
        i64 vx = 0, vy = 0;
        if (sharedEnd(0, 1, vx, vy)) {
            a = 0, b = 1, c = 2;
        } else if (sharedEnd(1, 2, vx, vy)) {
            a = 1, b = 2, c = 0;
        } else if (sharedEnd(2, 0, vx, vy)) {
            a = 2, b = 0, c = 1;
        } else {
            return false;
        }
        i64 dx[3], dy[3];
        RobustValue len[3];
        for (int i = 0; i < 3; ++i) {
            dx[i] = static_cast<i64>(sites[i]->x1()) - sites[i]->x0();
            dy[i] = static_cast<i64>(sites[i]->y1()) - sites[i]->y0();
            len[i] = Tracked(static_cast<Int128>(dx[i]) * dx[i] + static_cast<Int128>(dy[i]) * dy[i]).sqrt();
        }
        HalfAngle cb, ca;
        if (!HalfAngleOf(dx[c], dy[c], dx[b], dy[b], len[c], len[b], cb) ||
            !HalfAngleOf(dx[c], dy[c], dx[a], dy[a], len[c], len[a], ca))
            return false;
        // cos((angle cb - angle ca) / 2) = cos(ab / 2).
        const RobustValue cosAB = cb.cos * ca.cos + cb.sin * ca.sin;
        const RobustValue kc = Tracked(static_cast<Int128>(dx[c]) * (vy - sites[c]->y0()) -
                                       static_cast<Int128>(dy[c]) * (vx - sites[c]->x0())) /
                               len[c];
        const RobustValue sines = cb.sin * ca.sin;
        const RobustValue lambda = kc / (cosAB * sines * RobustValue(4.0));
        const RobustValue nx = RobustValue(-static_cast<double>(dy[a])) / len[a] +
                               RobustValue(-static_cast<double>(dy[b])) / len[b];
        const RobustValue ny =
            RobustValue(static_cast<double>(dx[a])) / len[a] + RobustValue(static_cast<double>(dx[b])) / len[b];
        const RobustValue r = -(kc * cosAB / (sines * RobustValue(2.0)));
        return AcceptTracked(vx, vy, lambda * nx, lambda * ny, r, event);
    }

    // Takes the event origin + y of radius r when every coordinate handed back
    // keeps within Boost's bound.
    template <typename T>
    static bool AcceptTracked(std::int64_t ox, std::int64_t oy, const bpd::robust_fpt<T>& yx,
                              const bpd::robust_fpt<T>& yy, const bpd::robust_fpt<T>& r, Circle& event) {
        using Value = bpd::robust_fpt<T>;
        const Value cx = Value(static_cast<T>(ox)) + yx;
        const Value cy = Value(static_cast<T>(oy)) + yy;
        return AcceptSums(cx, cy, cx + r, r, event);
    }

    // Takes the event (cx, cy) with its rightmost x when each keeps within
    // Boost's bound (long double values: their error in double's units, and one
    // rounding to double) and the radius is positive.
    template <typename T>
    static bool AcceptSums(const bpd::robust_fpt<T>& cx, const bpd::robust_fpt<T>& cy,
                           const bpd::robust_fpt<T>& lowerX, const bpd::robust_fpt<T>& r, Circle& event) {
        if (!(r.fpv() > 0)) return false;
        const bool wide = sizeof(T) > sizeof(double);
        const T limit = wide ? static_cast<T>((kBoostUnits - 1.0) / kLongUnits) : static_cast<T>(kBoostUnits + 1.0);
        for (const bpd::robust_fpt<T>* v : {&cx, &cy, &lowerX}) {
            if (!std::isfinite(static_cast<double>(v->fpv())) || !(v->ulp() <= limit)) return false;
        }
        event = Circle(static_cast<double>(cx.fpv()), static_cast<double>(cy.fpv()), static_cast<double>(lowerX.fpv()));
        return true;
    }

    // The event of three segments: n_i . y + k_i + r = 0 for the unit left
    // normals n_i, the lines' signed distances k_i of the origin (the first
    // segment's start) and y the centre relative to it, as Boost's formula
    // solves it (its radius is minus the common signed distance). False (event
    // untouched) when the tracked error is too large.
    VR_FLAT static bool ThreeSegments(const Site& site1, const Site& site2, const Site& site3, Circle& event) {
        using i64 = std::int64_t;
        using Value = RobustLong;
        const i64 ox = site1.x0(), oy = site1.y0();
        const Site* sites[3] = {&site1, &site2, &site3};
        i64 dx[3], dy[3];
        Value nx[3], ny[3], k[3], len[3];
        for (int i = 0; i < 3; ++i) {
            const Site& s = *sites[i];
            dx[i] = static_cast<i64>(s.x1()) - s.x0();
            dy[i] = static_cast<i64>(s.y1()) - s.y0();
            len[i] = Tracked<long double>(static_cast<Int128>(dx[i]) * dx[i] + static_cast<Int128>(dy[i]) * dy[i]).sqrt();
            nx[i] = Value(-static_cast<long double>(dy[i])) / len[i];
            ny[i] = Value(static_cast<long double>(dx[i])) / len[i];
            k[i] = Tracked<long double>(static_cast<Int128>(dx[i]) * (oy - s.y0()) -
                                        static_cast<Int128>(dy[i]) * (ox - s.x0())) /
                   len[i];
        }
        auto crossOf = [&](int i, int j) {
            return Tracked<long double>(static_cast<Int128>(dx[i]) * dy[j] - static_cast<Int128>(dy[i]) * dx[j]) /
                   (len[i] * len[j]);
        };
        const Value c12 = crossOf(0, 1), c23 = crossOf(1, 2), c31 = crossOf(2, 0);
        const Value det = c12 + c23 + c31;
        // The numerators as their positive and negative parts, taken only against
        // the coordinates they end in.
        using Dif = bpd::robust_dif<Value>;
        Dif yx, yy, r;
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3, l = (i + 2) % 3;
            yx -= k[i] * ny[j];
            yx += k[i] * ny[l];
            yy += k[i] * nx[j];
            yy -= k[i] * nx[l];
        }
        r -= k[0] * c23;
        r -= k[1] * c31;
        r -= k[2] * c12;
        yx /= det;
        yy /= det;
        r /= det;
        const Value radius = r.dif();
        Dif cx = yx, cy = yy;
        cx += Value(static_cast<long double>(ox));
        cy += Value(static_cast<long double>(oy));
        Dif lowerX = cx;
        lowerX += radius;
        return AcceptSums(cx.dif(), cy.dif(), lowerX.dif(), radius, event);
    }

    // A point and two segments in general position. With alpha and beta the
    // point's signed distances from the two lines (opposite signs, or no such
    // circle), theta the angle between the directions as Boost reads them, the
    // centre lies on the bisector through the foot F of P, F + s t (t the unit
    // bisector direction, F at distance |alpha + beta| / (2 cos(theta / 2)) from
    // P), where C s = delta g +- sqrt(-alpha beta), C = cos^2(theta / 2),
    // g = sin(theta / 2), delta = (alpha - beta) / 2: the larger root for the
    // point's index 2 (as Boost's formula takes it), the smaller otherwise; the
    // root whose terms cancel comes from the other through their product,
    // (alpha (1 - c) + beta (1 + c)) (alpha (1 + c) + beta (1 - c)) / 4 with
    // c = cos(theta / 2). In long double, relative to the point.
    VR_FLAT static bool PointAndTwoSegments(const Site& site1, const Site& site2, const Site& site3, int pointIndex,
                                    Circle& event) {
        using i64 = std::int64_t;
        using Value = RobustLong;
        using L = long double;
        const i64 px = site1.x0(), py = site1.y0();
        const i64 a0x = site2.x1(), a0y = site2.y1();
        const i64 d1x = static_cast<i64>(site2.x0()) - a0x, d1y = static_cast<i64>(site2.y0()) - a0y;
        const i64 b0x = site3.x0(), b0y = site3.y0();
        const i64 d2x = static_cast<i64>(site3.x1()) - b0x, d2y = static_cast<i64>(site3.y1()) - b0y;
        const Int128 cross = static_cast<Int128>(d1x) * d2y - static_cast<Int128>(d1y) * d2x;
        if (cross == 0) return false;
        const Int128 crossA = static_cast<Int128>(d1x) * (py - a0y) - static_cast<Int128>(d1y) * (px - a0x);
        const Int128 crossB = static_cast<Int128>(d2x) * (py - b0y) - static_cast<Int128>(d2y) * (px - b0x);
        if ((crossA > 0 && crossB > 0) || (crossA < 0 && crossB < 0)) return false;
        const Int128 dot = static_cast<Int128>(d1x) * d2x + static_cast<Int128>(d1y) * d2y;
        const Value len1 = Tracked<L>(static_cast<Int128>(d1x) * d1x + static_cast<Int128>(d1y) * d1y).sqrt();
        const Value len2 = Tracked<L>(static_cast<Int128>(d2x) * d2x + static_cast<Int128>(d2y) * d2y).sqrt();
        const Value lens = len1 * len2, cr = Tracked<L>(cross), dt = Tracked<L>(dot);
        const Value onePlusCos = dot >= 0 ? lens + dt : (cr * cr) / (lens - dt);  // times len1 len2
        const Value C = onePlusCos / (lens * Value(2.0L));
        const Value c = C.sqrt();
        const Value w = c * Value(2.0L);  // |u1 + u2|
        const Value g = (cr / lens) / w;
        const Value alpha = Tracked<L>(crossA) / len1, beta = Tracked<L>(crossB) / len2;
        const Value delta = (alpha - beta) * Value(0.5L);
        const Value b = delta * g;
        const Value product = -(alpha * beta);
        const Value root = product.fpv() > 0 ? product.sqrt() : Value(0.0L);
        const bool larger = pointIndex == 2;
        Value sigma;
        if (larger == (b.fpv() >= 0)) {
            sigma = larger ? b + root : b - root;
        } else {
            const Value other = larger ? b - root : b + root;
            if (other.fpv() == 0) return false;
            const Value oneMinusC = g * g / (Value(1.0L) + c), onePlusC = Value(1.0L) + c;
            sigma = (alpha * oneMinusC + beta * onePlusC) * (alpha * onePlusC + beta * oneMinusC) * Value(0.25L) / other;
        }
        const Value s = sigma / C;
        const Value wx = Value(static_cast<L>(d1x)) / len1 + Value(static_cast<L>(d2x)) / len2;
        const Value wy = Value(static_cast<L>(d1y)) / len1 + Value(static_cast<L>(d2y)) / len2;
        // The centre is P + (alpha + beta) perp(w) / |w|^2 + s w / |w|, and the
        // radius the distance from line A, delta + s g. The sums are kept as
        // their positive and negative parts (alpha + beta is 0 where P lies as
        // far from both lines) and taken only against the coordinates they end
        // in, where nothing cancels.
        using Dif = bpd::robust_dif<Value>;
        const Value w2 = w * w;
        Dif yx, yy, r;
        yx += alpha;
        yx += beta;
        yy = yx;
        yx *= wy / w2;
        yy *= -(wx / w2);
        yx += s * wx / w;
        yy += s * wy / w;
        r += delta;
        r += s * g;
        Value radius = r.dif();
        if (radius.fpv() < 0) radius = -radius;
        Dif cx = yx, cy = yy;
        cx += Value(static_cast<L>(px));
        cy += Value(static_cast<L>(py));
        Dif lowerX = cx;
        lowerX += radius;
        return AcceptSums(cx.dif(), cy.dif(), lowerX.dif(), radius, event);
    }

    // The event of a point at an end of exactly one of the two segments; false
    // (event untouched) when it is not such an event or the error bound fails.
    static bool PointAtSegmentEnd(const Site& site1, const Site& site2, const Site& site3, Circle& event) {
        using i64 = std::int64_t;
        using i128 = Int128;
        const i64 px = site1.x0(), py = site1.y0();
        // As Boost's formula reads them: the first segment runs from its point1 to
        // point0, the second from point0 to point1.
        const i64 a0x = site2.x1(), a0y = site2.y1(), a1x = site2.x0(), a1y = site2.y0();
        const i64 b0x = site3.x0(), b0y = site3.y0(), b1x = site3.x1(), b1y = site3.y1();
        const bool onA = (px == a0x && py == a0y) || (px == a1x && py == a1y);
        const bool onB = (px == b0x && py == b0y) || (px == b1x && py == b1y);
        if (!onA && !onB) return false;
        const i64 d1x = a1x - a0x, d1y = a1y - a0y, d2x = b1x - b0x, d2y = b1y - b0y;
        const i128 cross = static_cast<i128>(d1x) * d2y - static_cast<i128>(d1y) * d2x;
        if (cross == 0) return false;
        if (onA && onB) {
            // The vertex the two segments share: only the circle of radius 0 at
            // it touches both lines there.
            const double x = static_cast<double>(px), y = static_cast<double>(py);
            event = Circle(x, y, x);
            return true;
        }
        const double dot = Real(static_cast<i128>(d1x) * d2x + static_cast<i128>(d1y) * d2y);
        const double len1 = std::sqrt(Real(static_cast<i128>(d1x) * d1x + static_cast<i128>(d1y) * d1y));
        const double len2 = std::sqrt(Real(static_cast<i128>(d2x) * d2x + static_cast<i128>(d2y) * d2y));
        const double lens = len1 * len2;
        // (1 + cos) len1 len2, written without cancellation for obtuse angles.
        const double crossF = Real(cross);
        const double onePlusCos = dot >= 0.0 ? lens + dot : crossF * crossF / (lens - dot);
        // The other segment's line: its signed distance of P (left normal), and
        // the unit left normal of the line P lies on.
        const i64 qx = onA ? b0x : a0x, qy = onA ? b0y : a0y;
        const i64 ex = onA ? d2x : d1x, ey = onA ? d2y : d1y;
        const double otherLen = onA ? len2 : len1;
        const double side =
            Real(static_cast<i128>(ex) * (py - qy) - static_cast<i128>(ey) * (px - qx)) / otherLen;
        const double ownLen = onA ? len1 : len2;
        const double nx = -static_cast<double>(onA ? d1y : d2y) / ownLen;
        const double ny = static_cast<double>(onA ? d1x : d2x) / ownLen;
        const double tau = -side * lens / onePlusCos;
        return Accept(px, py, tau * nx, tau * ny, std::fabs(tau), event);
    }
};

// The predicates with the faster circle events; everything else is Boost's.
struct FastPredicates : BoostPredicates {
    template <typename Site, typename Circle>
    class circle_formation_predicate
        : public BoostPredicates::circle_formation_predicate<Site, Circle,
                                                             BoostPredicates::circle_existence_predicate<Site>,
                                                             FastCircleFormation<Site, Circle>> {};
};

}  // namespace vr_detail

// The builder the engine uses: Boost's sweep (on pooled nodes, vrSweepBuilder.h)
// with the faster circle events.
using vrBoostBuilder =
    boost::polygon::vr_pooled_voronoi_builder<std::int32_t, vr_detail::CoordinateTraits, vr_detail::FastPredicates>;
