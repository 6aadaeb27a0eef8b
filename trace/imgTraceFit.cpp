#include "imgTraceFit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "gePoint.h"
#include "imgBoundaryTracer.h"
#include "utProfile.h"
#include "vdContour.h"
#include "vdSpan.h"

namespace {

// ---- settings ---------------------------------------------------------------------------

constexpr const char* kSection = "TraceBitmap";
constexpr double kDefaultCornerLimit = 1.0;
constexpr double kDefaultPixelTolerance = 0.2;
constexpr double kCornerLimitMin = 0.1, kCornerLimitMax = 5.0;
constexpr double kPixelToleranceMin = 0.01, kPixelToleranceMax = 3.0;

double g_cornerLimit = kDefaultCornerLimit;
double g_pixelTolerance = kDefaultPixelTolerance;

// A value clamped into [lo, hi]; NaN gives `fallback`.
double Clamped(double v, double lo, double hi, double fallback) {
    if (std::isnan(v)) return fallback;
    return std::clamp(v, lo, hi);
}

// ---- small geometry -------------------------------------------------------------------------

struct IPt {
    std::int64_t x;
    std::int64_t y;
};

using DPt = gePoint2;

int Sign(double v) { return (v > 0) - (v < 0); }
int Sign(std::int64_t v) { return (v > 0) - (v < 0); }

// a mod n for any a, n > 0.
int Mod(int a, int n) { return a >= n ? a % n : a >= 0 ? a : n - 1 - (-1 - a) % n; }
std::int64_t FloorDiv(std::int64_t a, std::int64_t n) { return a >= 0 ? a / n : -1 - (-1 - a) / n; }
// b lies in the cyclic interval [a, c).
bool Cyclic(int a, int b, int c) { return a <= c ? (a <= b && b < c) : (a <= b || b < c); }
std::int64_t XProd(IPt a, IPt b) { return a.x * b.y - a.y * b.x; }

DPt Interval(double t, DPt a, DPt b) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }
// Twice the signed area of the triangle p0 p1 p2.
double DPara(DPt p0, DPt p1, DPt p2) {
    return (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
}
// The cross product of (p1 - p0) and (p3 - p2).
double CProd(DPt p0, DPt p1, DPt p2, DPt p3) {
    return (p1.x - p0.x) * (p3.y - p2.y) - (p3.x - p2.x) * (p1.y - p0.y);
}
double IProd(DPt p0, DPt p1, DPt p2) { return (p1.x - p0.x) * (p2.x - p0.x) + (p1.y - p0.y) * (p2.y - p0.y); }
double IProd1(DPt p0, DPt p1, DPt p2, DPt p3) {
    return (p1.x - p0.x) * (p3.x - p2.x) + (p1.y - p0.y) * (p3.y - p2.y);
}
double DDist(DPt p, DPt q) { return std::hypot(p.x - q.x, p.y - q.y); }
// The denominator of the smoothing ratio: the chord p0 p2 measured in the
// max-norm direction orthogonal to it.
double DDenom(DPt p0, DPt p2) {
    const double rx = -Sign(p2.y - p0.y);
    const double ry = Sign(p2.x - p0.x);
    return ry * (p2.x - p0.x) - rx * (p2.y - p0.y);
}
DPt Bezier(double t, DPt p0, DPt p1, DPt p2, DPt p3) {
    const double s = 1 - t;
    const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// The parameter in [0, 1] where the Bézier's tangent is parallel to q0 q1, or -1.
double Tangent(DPt p0, DPt p1, DPt p2, DPt p3, DPt q0, DPt q1) {
    // (1-t)^2 A + 2(1-t)t B + t^2 C = 0
    const double A = CProd(p0, p1, q0, q1);
    const double B = CProd(p1, p2, q0, q1);
    const double C = CProd(p2, p3, q0, q1);
    const double a = A - 2 * B + C, b = -2 * A + 2 * B, c = A;
    const double d = b * b - 4 * a * c;
    if (a == 0 || !(d >= 0)) return -1.0;  // exact: a degenerate quadratic has no tangency here
    const double s = std::sqrt(d);
    const double r1 = (-b + s) / (2 * a), r2 = (-b - s) / (2 * a);
    if (r1 >= 0 && r1 <= 1) return r1;
    if (r2 >= 0 && r2 <= 1) return r2;
    return -1.0;
}

using Quad = double[3][3];

double QuadForm(const Quad& q, DPt w) {
    const double v[3] = {w.x, w.y, 1.0};
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) sum += v[i] * q[i][j] * v[j];
    return sum;
}

// ---- the path -----------------------------------------------------------------------------

enum class Tag { Corner = 1, Curve = 2 };

struct CurveElem {
    Tag tag = Tag::Corner;
    DPt c[3];       // controls c0, c1 and the end point c2
    DPt vertex;
    double alpha = 0.0;
    double alpha0 = 0.0;  // before clamping
    double beta = 0.5;
};

struct Sums {
    std::int64_t x = 0, y = 0, x2 = 0, xy = 0, y2 = 0;
};

struct TracePath {
    std::vector<IPt> pt;
    bool inner = false;  // '-': an inner outline
    std::vector<Sums> sums;
    std::vector<int> lon;
    std::vector<int> po;  // the optimal polygon: indices into pt
    std::vector<CurveElem> curve;
    std::vector<CurveElem> ocurve;
    int N() const { return static_cast<int>(pt.size()); }
};

// Prefix sums of x, y, x^2, xy, y^2 relative to the first point. Outlines are at
// most 2(w+1)(h+1) <= 2^29 points within 2^28 pixels, so the squares stay far from
// 64-bit overflow.
void CalcSums(TracePath& p) {
    const int n = p.N();
    p.sums.assign(static_cast<std::size_t>(n) + 1, Sums{});
    const IPt o = p.pt[0];
    for (int i = 0; i < n; ++i) {
        const std::int64_t x = p.pt[i].x - o.x, y = p.pt[i].y - o.y;
        const Sums& s = p.sums[i];
        p.sums[i + 1] = {s.x + x, s.y + y, s.x2 + x * x, s.xy + x * y, s.y2 + y * y};
    }
}

// Potrace's longest straight subpaths: lon[i] is the furthest point such that
// every point in between lies within the half-pixel corridor of a line.
void CalcLon(TracePath& p) {
    const int n = p.N();
    const auto& pt = p.pt;
    std::vector<int> pivk(static_cast<std::size_t>(n)), nc(static_cast<std::size_t>(n));
    p.lon.assign(static_cast<std::size_t>(n), 0);

    // nc[i]: the next point after i not on a common horizontal or vertical line.
    int k = 0;
    for (int i = n - 1; i >= 0; --i) {
        if (pt[i].x != pt[k].x && pt[i].y != pt[k].y) k = i + 1;
        nc[i] = k;
    }

    for (int i = n - 1; i >= 0; --i) {
        int ct[4] = {0, 0, 0, 0};
        // A unit step (dx, dy) has the direction (3 + 3 dx + dy) / 2:
        // 0 towards -x, 1 towards -y, 2 towards +y, 3 towards +x.
        const IPt& nextPt = pt[Mod(i + 1, n)];
        ct[(3 + 3 * Sign(nextPt.x - pt[i].x) + Sign(nextPt.y - pt[i].y)) / 2]++;
        IPt constraint[2] = {{0, 0}, {0, 0}};
        k = nc[i];
        int k1 = i;
        bool found = false;
        for (;;) {
            ct[(3 + 3 * Sign(pt[k].x - pt[k1].x) + Sign(pt[k].y - pt[k1].y)) / 2]++;
            // Once all four directions have occurred the path cannot be straight.
            if (ct[0] && ct[1] && ct[2] && ct[3]) {
                pivk[i] = k1;
                found = true;
                break;
            }
            const IPt cur{pt[k].x - pt[i].x, pt[k].y - pt[i].y};
            if (XProd(constraint[0], cur) < 0 || XProd(constraint[1], cur) > 0) break;
            if (std::llabs(cur.x) > 1 || std::llabs(cur.y) > 1) {
                IPt off{cur.x + ((cur.y >= 0 && (cur.y > 0 || cur.x < 0)) ? 1 : -1),
                        cur.y + ((cur.x <= 0 && (cur.x < 0 || cur.y < 0)) ? 1 : -1)};
                if (XProd(constraint[0], off) >= 0) constraint[0] = off;
                off = {cur.x + ((cur.y <= 0 && (cur.y < 0 || cur.x < 0)) ? 1 : -1),
                       cur.y + ((cur.x >= 0 && (cur.x > 0 || cur.y < 0)) ? 1 : -1)};
                if (XProd(constraint[1], off) <= 0) constraint[1] = off;
            }
            k1 = k;
            k = nc[k1];
            if (!Cyclic(k, i, k1)) break;
        }
        if (found) continue;
        // k1 was the last corner within the constraint, k the first outside: find
        // the last point of k1 .. k that still satisfies it.
        const IPt dk{Sign(pt[k].x - pt[k1].x), Sign(pt[k].y - pt[k1].y)};
        const IPt cur{pt[k1].x - pt[i].x, pt[k1].y - pt[i].y};
        const std::int64_t a = XProd(constraint[0], cur), b = XProd(constraint[0], dk);
        const std::int64_t c = XProd(constraint[1], cur), d = XProd(constraint[1], dk);
        std::int64_t j = INT32_MAX;
        if (b < 0) j = FloorDiv(a, -b);
        if (d > 0) j = std::min(j, FloorDiv(-c, d));
        pivk[i] = Mod(static_cast<int>((k1 + j) % n), n);
    }

    int j = pivk[n - 1];
    p.lon[n - 1] = j;
    for (int i = n - 2; i >= 0; --i) {
        if (Cyclic(i + 1, pivk[i], j)) j = pivk[i];
        p.lon[i] = j;
    }
    for (int i = n - 1; Cyclic(Mod(i + 1, n), j, p.lon[i]); --i) p.lon[i] = j;
}

// Potrace's penalty of the segment i..j (0 <= i < j <= n + i): its length times
// the root-mean-square distance of the covered points from it.
double Penalty3(const TracePath& p, int i, int j) {
    const int n = p.N();
    const auto& s = p.sums;
    Sums acc;
    double k = 0;
    if (j >= n) {
        j -= n;
        const Sums& e = s[j + 1];
        const Sums& b = s[i];
        const Sums& t = s[n];
        acc = {e.x - b.x + t.x, e.y - b.y + t.y, e.x2 - b.x2 + t.x2, e.xy - b.xy + t.xy, e.y2 - b.y2 + t.y2};
        k = j + 1 - i + n;
    } else {
        const Sums& e = s[j + 1];
        const Sums& b = s[i];
        acc = {e.x - b.x, e.y - b.y, e.x2 - b.x2, e.xy - b.xy, e.y2 - b.y2};
        k = j + 1 - i;
    }
    const double x = static_cast<double>(acc.x), y = static_cast<double>(acc.y);
    const double x2 = static_cast<double>(acc.x2), xy = static_cast<double>(acc.xy), y2 = static_cast<double>(acc.y2);
    const IPt& pi = p.pt[i];
    const IPt& pj = p.pt[j];
    const double px = (pi.x + pj.x) / 2.0 - p.pt[0].x;
    const double py = (pi.y + pj.y) / 2.0 - p.pt[0].y;
    const double ey = static_cast<double>(pj.x - pi.x);
    const double ex = -static_cast<double>(pj.y - pi.y);
    const double a = (x2 - 2 * x * px) / k + px * px;
    const double b = (xy - x * py - y * px) / k + px * py;
    const double c = (y2 - 2 * y * py) / k + py * py;
    const double sq = ex * ex * a + 2 * ex * ey * b + ey * ey * c;
    return std::sqrt(std::max(sq, 0.0));
}

// The polygon with the fewest segments, then the least total penalty; on equal
// totals the candidate with the larger start index wins.
void BestPolygon(TracePath& p) {
    const int n = p.N();
    const auto un = static_cast<std::size_t>(n);
    std::vector<double> pen(un + 1);
    std::vector<int> prev(un + 1), clip0(un), clip1(un + 1), seg0(un + 1), seg1(un + 1);

    for (int i = 0; i < n; ++i) {
        int c = Mod(p.lon[Mod(i - 1, n)] - 1, n);
        if (c == i) c = Mod(i + 1, n);
        clip0[i] = c < i ? n : c;
    }
    int j = 1;
    for (int i = 0; i < n; ++i)
        while (j <= clip0[i]) clip1[j++] = i;

    int i = 0;
    for (j = 0; i < n; ++j) {
        seg0[j] = i;
        i = clip0[i];
    }
    seg0[j] = n;
    const int m = j;
    i = n;
    for (j = m; j > 0; --j) {
        seg1[j] = i;
        i = clip1[i];
    }
    seg1[0] = 0;

    pen[0] = 0;
    for (j = 1; j <= m; ++j)
        for (i = seg1[j]; i <= seg0[j]; ++i) {
            double best = -1;
            for (int k = seg0[j - 1]; k >= clip1[i]; --k) {
                const double thispen = Penalty3(p, k, i) + pen[k];
                if (best < 0 || thispen < best) {
                    prev[i] = k;
                    best = thispen;
                }
            }
            pen[i] = best;
        }
    p.po.assign(static_cast<std::size_t>(m), 0);
    for (i = n, j = m - 1; i > 0; --j) {
        i = prev[i];
        p.po[j] = i;
    }
}

// The centre and direction of the best-fit line of the points i..j (any i < j).
void PointSlope(const TracePath& p, int i, int j, DPt& ctr, DPt& dir) {
    const int n = p.N();
    int r = 0;
    while (j >= n) { j -= n; ++r; }
    while (i >= n) { i -= n; --r; }
    while (j < 0) { j += n; --r; }
    while (i < 0) { i += n; ++r; }
    const Sums& e = p.sums[j + 1];
    const Sums& b = p.sums[i];
    const Sums& t = p.sums[n];
    const double x = static_cast<double>(e.x - b.x + r * t.x);
    const double y = static_cast<double>(e.y - b.y + r * t.y);
    const double x2 = static_cast<double>(e.x2 - b.x2 + r * t.x2);
    const double xy = static_cast<double>(e.xy - b.xy + r * t.xy);
    const double y2 = static_cast<double>(e.y2 - b.y2 + r * t.y2);
    const double k = j + 1 - i + static_cast<double>(r) * n;
    ctr = {x / k, y / k};
    double a = (x2 - x * x / k) / k;
    double bb = (xy - x * y / k) / k;
    double c = (y2 - y * y / k) / k;
    const double lambda2 = (a + c + std::sqrt((a - c) * (a - c) + 4 * bb * bb)) / 2;  // larger eigenvalue
    a -= lambda2;
    c -= lambda2;
    double l = 0;
    if (std::fabs(a) >= std::fabs(c)) {
        l = std::sqrt(a * a + bb * bb);
        if (l != 0) dir = {-bb / l, a / l};
    } else {
        l = std::sqrt(c * c + bb * bb);
        if (l != 0) dir = {-c / l, bb / l};
    }
    if (l == 0) dir = {0, 0};  // the two eigenvalues coincide (a 2 x 2 block of points)
}

// Solves q[0][0] x + q[0][1] y = -q[0][2], q[1][0] x + q[1][1] y = -q[1][2] by
// elimination with partial pivoting; false when singular.
bool Solve2(const Quad& q, DPt& w) {
    double a[2][3] = {{q[0][0], q[0][1], -q[0][2]}, {q[1][0], q[1][1], -q[1][2]}};
    if (std::fabs(a[1][0]) > std::fabs(a[0][0]))
        for (int c = 0; c < 3; ++c) std::swap(a[0][c], a[1][c]);
    if (a[0][0] == 0.0) return false;  // exact: the whole first column is zero
    const double f = a[1][0] / a[0][0];
    const double d = a[1][1] - f * a[0][1];
    if (d == 0.0) return false;  // exact: parallel lines
    w.y = (a[1][2] - f * a[0][2]) / d;
    w.x = (a[0][2] - a[0][1] * w.y) / a[0][0];
    return true;
}

DPt AdjustVertex(const Quad& qPrev, const Quad& qNext, DPt s) {
    Quad Q;
    for (int l = 0; l < 3; ++l)
        for (int k = 0; k < 3; ++k) Q[l][k] = qPrev[l][k] + qNext[l][k];
    DPt w{0, 0};
    // Each added constraint is orthogonal to what Q holds, so two always suffice;
    // the bound only guards against values that are not numbers.
    int tries = 0;
    while (!Solve2(Q, w)) {
        if (++tries > 2) return s;
        // Parallel lines: add an orthogonal constraint through the vertex.
        double v[3];
        if (Q[0][0] > Q[1][1]) {
            v[0] = -Q[0][1];
            v[1] = Q[0][0];
        } else if (Q[1][1] != 0.0) {
            v[0] = -Q[1][1];
            v[1] = Q[1][0];
        } else {
            v[0] = 1;
            v[1] = 0;
        }
        const double d = v[0] * v[0] + v[1] * v[1];
        v[2] = -v[1] * s.y - v[0] * s.x;
        for (int l = 0; l < 3; ++l)
            for (int k = 0; k < 3; ++k) Q[l][k] += v[l] * v[k] / d;
    }
    if (std::fabs(w.x - s.x) <= 0.5 && std::fabs(w.y - s.y) <= 0.5) return w;

    // The minimum lies outside the vertex's unit square: search its edges and corners.
    double best = QuadForm(Q, s);
    DPt bestPt = s;
    if (Q[0][0] != 0.0)
        for (int z = 0; z < 2; ++z) {
            DPt c{0, s.y - 0.5 + z};
            c.x = -(Q[0][1] * c.y + Q[0][2]) / Q[0][0];
            const double cand = QuadForm(Q, c);
            if (std::fabs(c.x - s.x) <= 0.5 && cand < best) { best = cand; bestPt = c; }
        }
    if (Q[1][1] != 0.0)
        for (int z = 0; z < 2; ++z) {
            DPt c{s.x - 0.5 + z, 0};
            c.y = -(Q[1][0] * c.x + Q[1][2]) / Q[1][1];
            const double cand = QuadForm(Q, c);
            if (std::fabs(c.y - s.y) <= 0.5 && cand < best) { best = cand; bestPt = c; }
        }
    for (int l = 0; l < 2; ++l)
        for (int k = 0; k < 2; ++k) {
            const DPt c{s.x - 0.5 + l, s.y - 0.5 + k};
            const double cand = QuadForm(Q, c);
            if (cand < best) { best = cand; bestPt = c; }
        }
    return bestPt;
}

void AdjustVertices(TracePath& p, bool adjust) {
    const int m = static_cast<int>(p.po.size());
    const int n = p.N();
    const IPt o = p.pt[0];
    p.curve.assign(static_cast<std::size_t>(m), CurveElem{});
    if (!adjust) {
        for (int i = 0; i < m; ++i)
            p.curve[i].vertex = {static_cast<double>(p.pt[p.po[i]].x), static_cast<double>(p.pt[p.po[i]].y)};
        return;
    }
    struct Form {
        Quad q;
    };
    std::vector<Form> forms(static_cast<std::size_t>(m));
    auto Q = [&](int i) -> Quad& { return forms[static_cast<std::size_t>(i)].q; };
    for (int i = 0; i < m; ++i) {
        int j = p.po[Mod(i + 1, m)];
        j = Mod(j - p.po[i], n) + p.po[i];
        DPt ctr{0, 0}, dir{0, 0};
        PointSlope(p, p.po[i], j, ctr, dir);
        const double d = dir.x * dir.x + dir.y * dir.y;
        Quad& qi = Q(i);
        if (d == 0.0) {  // exact: no direction, no constraint
            for (auto& row : qi)
                for (double& v : row) v = 0;
        } else {
            const double v[3] = {dir.y, -dir.x, dir.x * ctr.y - dir.y * ctr.x};
            for (int l = 0; l < 3; ++l)
                for (int k = 0; k < 3; ++k) qi[l][k] = v[l] * v[k] / d;
        }
    }
    for (int i = 0; i < m; ++i) {
        const DPt s{static_cast<double>(p.pt[p.po[i]].x - o.x), static_cast<double>(p.pt[p.po[i]].y - o.y)};
        const DPt w = AdjustVertex(Q(Mod(i - 1, m)), Q(i), s);
        p.curve[i].vertex = {w.x + static_cast<double>(o.x), w.y + static_cast<double>(o.y)};
    }
}

// Smoothing: each vertex j, with neighbours i and k, becomes a corner or a curve
// from the midpoint of i j to the midpoint of j k.
void Smooth(std::vector<CurveElem>& curve, double alphaMax) {
    // A smoothed vertex whose curve bulges further than this from it is a corner.
    constexpr double kMaxBulge = 3.0;  // pixels
    const int m = static_cast<int>(curve.size());
    for (int i = 0; i < m; ++i) {
        const int j = Mod(i + 1, m), k = Mod(i + 2, m);
        const DPt vi = curve[i].vertex, vj = curve[j].vertex, vk = curve[k].vertex;
        const DPt p4 = Interval(0.5, vk, vj);
        const double denom = DDenom(vi, vk);
        double alpha = 4.0 / 3.0;
        if (denom != 0.0) {  // exact: Potrace's test
            const double dd = std::fabs(DPara(vi, vj, vk) / denom);
            alpha = (dd > 1 ? (1 - 1.0 / dd) : 0) / 0.75;
        }
        CurveElem& e = curve[j];
        e.alpha0 = alpha;
        if (alpha > alphaMax) {
            e.tag = Tag::Corner;
            e.c[1] = vj;
            e.c[2] = p4;
        } else {
            alpha = std::clamp(alpha, 0.55, 1.0);
            e.tag = Tag::Curve;
            e.c[0] = Interval(0.5 + 0.5 * alpha, vi, vj);
            e.c[1] = Interval(0.5 + 0.5 * alpha, vk, vj);
            e.c[2] = p4;
            if (DDist(Bezier(0.5, vi, e.c[0], e.c[1], e.c[2]), vj) > kMaxBulge) {
                e.tag = Tag::Corner;
                e.c[1] = vj;
            }
        }
        e.alpha = alpha;
        e.beta = 0.5;
    }
}

void AllCorners(std::vector<CurveElem>& curve) {
    const int m = static_cast<int>(curve.size());
    for (int j = 0; j < m; ++j) {
        CurveElem& e = curve[j];
        e.tag = Tag::Corner;
        e.c[1] = e.c[2] = e.vertex;
        e.alpha = e.alpha0 = 4.0 / 3.0;
    }
}

struct Opti {
    double pen = 0;
    DPt c[2];
    double t = 0, s = 0, alpha = 0;
};

// Cosine of 179 degrees: a join that turns further is refused.
constexpr double kCos179 = -0.999847695156;

// Whether the curve elements i+1 .. j can be one Bézier; fills res. True: refused.
bool OptiPenalty(const std::vector<CurveElem>& cv, int i, int j, Opti& res, double tol,
                 const std::vector<int>& convc, const std::vector<double>& areac) {
    const int m = static_cast<int>(cv.size());
    if (i == j) return true;
    const int i1 = Mod(i + 1, m);
    int k1 = Mod(i + 1, m);
    const int conv = convc[k1];
    if (conv == 0) return true;
    const double d = DDist(cv[i].vertex, cv[i1].vertex);
    for (int k = k1; k != j; k = k1) {
        k1 = Mod(k + 1, m);
        const int k2 = Mod(k + 2, m);
        if (convc[k1] != conv) return true;
        if (Sign(CProd(cv[i].vertex, cv[i1].vertex, cv[k1].vertex, cv[k2].vertex)) != conv) return true;
        if (IProd1(cv[i].vertex, cv[i1].vertex, cv[k1].vertex, cv[k2].vertex) <
            d * DDist(cv[k1].vertex, cv[k2].vertex) * kCos179)
            return true;
    }

    const DPt p0 = cv[Mod(i, m)].c[2];
    DPt p1 = cv[Mod(i + 1, m)].vertex;
    DPt p2 = cv[Mod(j, m)].vertex;
    const DPt p3 = cv[Mod(j, m)].c[2];

    double area = areac[j] - areac[i];
    area -= DPara(cv[0].vertex, cv[i].c[2], cv[j].c[2]) / 2;
    if (i >= j) area += areac[m];

    const double A1 = DPara(p0, p1, p2), A2 = DPara(p0, p1, p3), A3 = DPara(p0, p2, p3);
    const double A4 = A1 + A3 - A2;
    if (A2 == A1) return true;  // exact: Potrace's guard
    const double t = A3 / (A3 - A4);
    const double s = A2 / (A2 - A1);
    const double A = A2 * t / 2.0;
    if (A == 0.0) return true;
    const double R = area / A;
    // The alpha of the joined curve from the area it must enclose: area rule
    // R = 0.3 alpha (4 - alpha).
    const double disc = 4 - R / 0.3;
    if (!(disc >= 0)) return true;
    const double alpha = 2 - std::sqrt(disc);
    res.c[0] = Interval(t * alpha, p0, p1);
    res.c[1] = Interval(s * alpha, p3, p2);
    res.alpha = alpha;
    res.t = t;
    res.s = s;
    p1 = res.c[0];
    p2 = res.c[1];
    res.pen = 0;

    // Tangency with the polygon's edges.
    for (int k = Mod(i + 1, m); k != j; k = k1) {
        k1 = Mod(k + 1, m);
        const double tt = Tangent(p0, p1, p2, p3, cv[k].vertex, cv[k1].vertex);
        if (tt < -0.5) return true;
        const DPt pt = Bezier(tt, p0, p1, p2, p3);
        const double dd = DDist(cv[k].vertex, cv[k1].vertex);
        if (dd == 0.0) return true;
        const double d1 = DPara(cv[k].vertex, cv[k1].vertex, pt) / dd;
        if (std::fabs(d1) > tol) return true;
        if (IProd(cv[k].vertex, cv[k1].vertex, pt) < 0 || IProd(cv[k1].vertex, cv[k].vertex, pt) < 0) return true;
        res.pen += d1 * d1;
    }
    // Corners: the joined curve must not fall short of the elements' own curves.
    for (int k = i; k != j; k = k1) {
        k1 = Mod(k + 1, m);
        const double tt = Tangent(p0, p1, p2, p3, cv[k].c[2], cv[k1].c[2]);
        if (tt < -0.5) return true;
        const DPt pt = Bezier(tt, p0, p1, p2, p3);
        const double dd = DDist(cv[k].c[2], cv[k1].c[2]);
        if (dd == 0.0) return true;
        double d1 = DPara(cv[k].c[2], cv[k1].c[2], pt) / dd;
        double d2 = DPara(cv[k].c[2], cv[k1].c[2], cv[k1].vertex) / dd;
        d2 *= 0.75 * cv[k1].alpha;
        if (d2 < 0) {
            d1 = -d1;
            d2 = -d2;
        }
        if (d1 < d2 - tol) return true;
        if (d1 < d2) res.pen += (d1 - d2) * (d1 - d2);
    }
    return false;
}

void OptiCurve(TracePath& p, double tol) {
    const std::vector<CurveElem>& cv = p.curve;
    const int m = static_cast<int>(cv.size());
    const auto um = static_cast<std::size_t>(m);
    std::vector<int> pt(um + 1), len(um + 1), convc(um);
    std::vector<double> pen(um + 1), areac(um + 1);
    std::vector<Opti> opt(um + 1);

    for (int i = 0; i < m; ++i)
        convc[i] = cv[i].tag == Tag::Curve ? Sign(DPara(cv[Mod(i - 1, m)].vertex, cv[i].vertex, cv[Mod(i + 1, m)].vertex))
                                           : 0;
    double area = 0.0;
    areac[0] = 0.0;
    const DPt p0 = cv[0].vertex;
    for (int i = 0; i < m; ++i) {
        const int i1 = Mod(i + 1, m);
        if (cv[i1].tag == Tag::Curve) {
            const double alpha = cv[i1].alpha;
            area += 0.3 * alpha * (4 - alpha) * DPara(cv[i].c[2], cv[i1].vertex, cv[i1].c[2]) / 2;
            area += DPara(p0, cv[i].c[2], cv[i1].c[2]) / 2;
        }
        areac[i + 1] = area;
    }

    pt[0] = -1;
    pen[0] = 0;
    len[0] = 0;
    Opti o;
    for (int j = 1; j <= m; ++j) {
        pt[j] = j - 1;
        pen[j] = pen[j - 1];
        len[j] = len[j - 1] + 1;
        for (int i = j - 2; i >= 0; --i) {
            if (OptiPenalty(cv, i, Mod(j, m), o, tol, convc, areac)) break;
            if (len[j] > len[i] + 1 || (len[j] == len[i] + 1 && pen[j] > pen[i] + o.pen)) {
                pt[j] = i;
                pen[j] = pen[i] + o.pen;
                len[j] = len[i] + 1;
                opt[j] = o;
            }
        }
    }
    const int om = len[m];
    p.ocurve.assign(static_cast<std::size_t>(om), CurveElem{});
    std::vector<double> s(static_cast<std::size_t>(om)), t(static_cast<std::size_t>(om));
    int j = m;
    for (int i = om - 1; i >= 0; --i) {
        CurveElem& e = p.ocurve[i];
        if (pt[j] == j - 1) {
            e = cv[Mod(j, m)];
            s[i] = t[i] = 1.0;
        } else {
            e.tag = Tag::Curve;
            e.c[0] = opt[j].c[0];
            e.c[1] = opt[j].c[1];
            e.c[2] = cv[Mod(j, m)].c[2];
            e.vertex = Interval(opt[j].s, cv[Mod(j, m)].c[2], cv[Mod(j, m)].vertex);
            e.alpha = e.alpha0 = opt[j].alpha;
            s[i] = opt[j].s;
            t[i] = opt[j].t;
        }
        j = pt[j];
    }
    for (int i = 0; i < om; ++i) p.ocurve[i].beta = s[i] / (s[i] + t[Mod(i + 1, om)]);
}

// ---- building the contour -------------------------------------------------------------------

bool AppendElements(vdContour& c, const std::vector<CurveElem>& curve, bool dropRepeatedCorner) {
    if (!c.AppendPoint(curve.back().c[2])) return false;
    for (const CurveElem& e : curve) {
        if (e.tag == Tag::Curve) {
            if (!c.BezierTo(e.c[2], e.c[0], e.c[1])) return false;
            continue;
        }
        if (!c.LineTo(e.c[1])) return false;
        // Exact: a corner made without smoothing has c2 at c1.
        if (dropRepeatedCorner && e.c[2].x == e.c[1].x && e.c[2].y == e.c[1].y) continue;
        if (!c.LineTo(e.c[2])) return false;
    }
    return true;
}

std::unique_ptr<vdContour> BuildTracedContour(const TracePath& p) {
    auto c = std::make_unique<vdContour>(-1, 0.0);
    bool ok = false;
    if (p.ocurve.size() > 2) {
        ok = AppendElements(*c, p.ocurve, false);
    } else if (p.curve.size() > 2) {
        ok = AppendElements(*c, p.curve, true);
    } else {
        ok = c->AppendPoint(static_cast<double>(p.pt[0].x), static_cast<double>(p.pt[0].y));
        for (std::size_t i = 1; ok && i < p.pt.size(); ++i)
            ok = c->LineTo(gePoint2{static_cast<double>(p.pt[i].x), static_cast<double>(p.pt[i].y)});
    }
    if (!ok) return nullptr;
    if (!c->IsClosed() && !c->LineTo(c->StartPoint2D())) return nullptr;
    return c;
}

bool IsUnitStepChain(const std::vector<IPt>& pt) {
    for (std::size_t i = 0; i < pt.size(); ++i) {
        const IPt& q = pt[(i + 1) % pt.size()];
        if (std::llabs(q.x - pt[i].x) + std::llabs(q.y - pt[i].y) != 1) return false;
    }
    return true;
}

bool IsNearlyStraightPair(const vdSpan* a, const vdSpan* b) {
    // Merge when the unit directions' sum is longer than sqrt(3.9) (a turn under
    // about 18.2 degrees) and the shared point lies within 0.4 (0.16 squared) of
    // the line from the first start to the second end.
    constexpr double kMinDirectionSumSq = 3.9;
    constexpr double kMaxOffsetSq = 0.16;
    if (!a->IsType(vdSpanType::NormalLine) || !b->IsType(vdSpanType::NormalLine)) return false;
    const gePoint2 s = a->StartPoint2D(), m = a->EndPoint2D(), e = b->EndPoint2D();
    const double la = DDist(s, m), lb = DDist(m, e);
    if (la == 0.0 || lb == 0.0) return false;
    const double ux = (m.x - s.x) / la + (e.x - m.x) / lb;
    const double uy = (m.y - s.y) / la + (e.y - m.y) / lb;
    if (ux * ux + uy * uy <= kMinDirectionSumSq) return false;
    // Squared distance from m to the segment s e.
    const double dx = e.x - s.x, dy = e.y - s.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((m.x - s.x) * dx + (m.y - s.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ox = s.x + t * dx - m.x, oy = s.y + t * dy - m.y;
    return ox * ox + oy * oy < kMaxOffsetSq;
}

}  // namespace

// ---- public ---------------------------------------------------------------------------------

imgTraceOptions imgTraceOptions::FromSettings() {
    imgTraceOptions o;
    o.cornerLimit = g_cornerLimit;
    o.pixelTolerance = g_pixelTolerance;
    return o;
}

void SetTraceCornerLimit(double limit) {
    g_cornerLimit = Clamped(limit, kCornerLimitMin, kCornerLimitMax, g_cornerLimit);
}
void SetTracePixelTolerance(double tolerance) {
    g_pixelTolerance = Clamped(tolerance, kPixelToleranceMin, kPixelToleranceMax, g_pixelTolerance);
}
double GetTraceCornerLimit() { return g_cornerLimit; }
double GetTracePixelTolerance() { return g_pixelTolerance; }

void LoadTraceBitmapSettings() {
    SetTraceCornerLimit(ProfileGetDouble(kSection, "CornerLimit", g_cornerLimit));
    SetTracePixelTolerance(ProfileGetDouble(kSection, "PixelTolerance", g_pixelTolerance));
}

void SaveTraceBitmapSettings() {
    ProfileWriteDouble(kSection, "CornerLimit", g_cornerLimit);
    ProfileWriteDouble(kSection, "PixelTolerance", g_pixelTolerance);
}

void ResetTraceBitmapSettings() {
    g_cornerLimit = kDefaultCornerLimit;
    g_pixelTolerance = kDefaultPixelTolerance;
}

int MergeNearlyStraightSpans(vdContour& contour) {
    int merged = 0;
    const bool closed = contour.IsClosed();
    bool headFromMerge = false;
    vdContour::Position pos = contour.GetHeadPosition();
    while (pos) {
        vdSpan* a = contour.GetAt(pos);
        vdContour::Position nextPos = pos;
        contour.GetNext(nextPos);
        const bool wrap = !nextPos;
        if (wrap) {
            // The closing pair (last, first), unless the first came from a merge.
            if (!closed || contour.Count() < 3 || headFromMerge) break;
            nextPos = contour.GetHeadPosition();
        }
        vdSpan* b = contour.GetAt(nextPos);
        if (IsNearlyStraightPair(a, b) && contour.MergeAdjacentSpans(a, b)) {
            ++merged;
            if (wrap) break;
            if (pos == contour.GetHeadPosition()) headFromMerge = true;
            contour.GetNext(pos);  // the merged span sits at pos; the next pair starts after it
        } else {
            if (wrap) break;
            pos = nextPos;
        }
    }
    return merged;
}

std::unique_ptr<vdContour> TraceBoundaryToContour(const imgBoundary& boundary) {
    return TraceBoundaryToContour(boundary, imgTraceOptions::FromSettings());
}

std::unique_ptr<vdContour> TraceBoundaryToContour(const imgTraceSettings& settings, const imgBoundary& boundary,
                                                  bool adjustVertices, bool smooth, bool optimiseCurves,
                                                  bool mergeStraightSpans) {
    imgTraceOptions o;
    o.cornerLimit = settings.cornerLimit;
    o.pixelTolerance = settings.pixelTolerance;
    o.adjustVertices = adjustVertices;
    o.smooth = smooth;
    o.optimiseCurves = optimiseCurves;
    o.mergeStraightSpans = mergeStraightSpans;
    return TraceBoundaryToContour(boundary, o);
}

std::unique_ptr<vdContour> TraceBoundaryToContour(const imgBoundary& boundary, const imgTraceOptions& options) {
    if (boundary.points.size() < 3) return nullptr;
    const double alphaMax = Clamped(options.cornerLimit, kCornerLimitMin, kCornerLimitMax, kDefaultCornerLimit);
    const double tol = Clamped(options.pixelTolerance, kPixelToleranceMin, kPixelToleranceMax, kDefaultPixelTolerance);
    try {
        TracePath p;
        p.inner = boundary.inner != 0;
        p.pt.reserve(boundary.points.size());
        for (const imgBoundaryPoint& b : boundary.points) p.pt.push_back({b.x, b.y});
        if (IsUnitStepChain(p.pt) && p.pt.size() >= 4) {
            CalcSums(p);
            CalcLon(p);
            BestPolygon(p);
            AdjustVertices(p, options.adjustVertices);
            if (p.inner) std::reverse(p.curve.begin(), p.curve.end());
            if (options.smooth)
                Smooth(p.curve, alphaMax);
            else
                AllCorners(p.curve);
            if (options.optimiseCurves && options.smooth && p.curve.size() > 2) OptiCurve(p, tol);
        }
        std::unique_ptr<vdContour> c = BuildTracedContour(p);
        if (c && options.mergeStraightSpans) MergeNearlyStraightSpans(*c);
        return c;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
