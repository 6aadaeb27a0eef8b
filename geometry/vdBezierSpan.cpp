#include "vdBezierSpan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "arArchive.h"
#include "geBox.h"
#include "geFunctions.h"
#include "geMatrix.h"
#include "geSerialize.h"

AR_IMPLEMENT_SERIAL(vdBezierSpan, vdSpan, 1)

namespace {

// (1-t)a + tb rather than a + t(b-a): exact at both ends and free of the
// overflow of b-a when a file hands us handles near DBL_MAX of opposite signs.
gePoint2 Lerp(const gePoint2& a, const gePoint2& b, double t) {
    const double s = 1.0 - t;
    return {s * a.x + t * b.x, s * a.y + t * b.y};
}

// Squared distance from p to the segment a-b. Inside the segment it is taken
// from the cross product, so points exactly on the chord measure exactly 0.
double DistToSegmentSq(const gePoint2& p, const gePoint2& a, const gePoint2& b) {
    const geVector2 c = b - a, v = p - a;
    const double cc = c.LengthSq(), along = c.Dot(v);
    if (!(cc > 0.0) || along <= 0.0) return v.LengthSq();
    if (along >= cc) return (p - b).LengthSq();
    const double cross = c.x * v.y - c.y * v.x;
    return cross * cross / cc;
}

// Squared tangent lengths below this count as no direction at all.
constexpr double kTinyTangentSq = 1e-19;

geVector2 TangentOrDefault(geVector2 v, bool normalise) {
    if (v.LengthSq() < kTinyTangentSq) v = geVector2{1.0, 0.0};
    if (normalise) {
        // Huge handles would overflow the squared length to infinity and turn
        // the unit vector into zero; hypot scales instead.
        if (std::isfinite(v.LengthSq())) v.Normalize();
        else v /= std::hypot(v.x, v.y);
    }
    return v;
}

// ---- length along the curve ---------------------------------------------------------

// The curve is measured on this many equal parameter pieces, each by five-point
// Gauss-Legendre (exact for polynomials of degree 9 on a piece). |B'| is smooth
// away from a cusp, so the error is at rounding level; at a cusp |B'| has a kink
// and a piece that holds it is still within about 1e-6 of its length.
constexpr int kLengthPieces = 32;
// Bisection steps that find the parameter of a length within one piece: 2^-48
// of a piece is below what a double keeps of a parameter.
constexpr int kLengthBisections = 48;

double SpeedAt(const vdBezierRecord& r, double t) {
    const double s = 1.0 - t;
    const double a = 3.0 * s * s, b = 6.0 * s * t, c = 3.0 * t * t;
    const double dx = a * (r[1].x - r[0].x) + b * (r[2].x - r[1].x) + c * (r[3].x - r[2].x);
    const double dy = a * (r[1].y - r[0].y) + b * (r[2].y - r[1].y) + c * (r[3].y - r[2].y);
    return std::hypot(dx, dy);
}

// The length between parameters t0 <= t1.
double LengthBetween(const vdBezierRecord& r, double t0, double t1) {
    static constexpr double kNodes[5] = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                         0.9061798459386640};
    static constexpr double kWeights[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                           0.2369268850561891, 0.2369268850561891};
    const double half = 0.5 * (t1 - t0), mid = 0.5 * (t0 + t1);
    double sum = 0.0;
    for (int i = 0; i < 5; ++i) sum += kWeights[i] * SpeedAt(r, mid + half * kNodes[i]);
    return half * sum;
}

bool IsFiniteRecord(const vdBezierRecord& r) {
    return std::all_of(r.begin(), r.end(), [](const gePoint2& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// ---- flattening ---------------------------------------------------------------------

// Ten halvings at most: 1024 pieces bound the work for any input, including
// non-finite points that never measure flat.
constexpr int kMaxFlattenDepth = 10;

struct FlattenWalk {
    vdPolygonPointFn fn;
    void* context;
    const vdSpan* span;
    double limit;  // tol squared
    double endZ;
};

// `last` marks the record that ends at the span's end, which alone reports the
// last position, even when the curve passes exactly through its end point before.
bool Flatten(const FlattenWalk& w, const vdBezierRecord& r, int depth, bool last) {
    ++depth;
    if (depth > kMaxFlattenDepth || BezierFlatness(r, w.limit) < w.limit)
        return w.fn(gePoint3(r[3], w.endZ), last ? 2 : 1, *w.span, 1, w.context);
    vdBezierRecord left, right;
    BezierSplit(r, 0.5, left, right);
    if (!Flatten(w, left, depth, false)) return false;
    return Flatten(w, right, depth, last);
}

bool IsInside(const vdBezierRecord& r, const geBox2& box) {
    return std::all_of(r.begin(), r.end(), [&box](const gePoint2& p) {
        return p.x >= box.MinX && p.x <= box.MaxX && p.y >= box.MinY && p.y <= box.MaxY;
    });
}

// Flatten's walk, merging each piece's end into box, and passing over a piece
// that lies inside the box. A halving takes (p + q) / 2 as 0.5 p + 0.5 q, which
// stays between p and q while the halves are exact: coordinates that are 0 or of
// magnitude at least 2^-900 keep every value of ten halvings (thirty halving
// steps) a multiple of 2^-982, far above the subnormals where halving rounds.
// The upper bound keeps every point off DBL_MAX, which a box reads as "empty".
constexpr double kHullSafeLow = 0x1p-900, kHullSafeHigh = 0x1p900;

bool IsHullSafe(const vdBezierRecord& r) {
    auto safe = [](double v) {
        const double a = std::fabs(v);
        return a == 0.0 || (a >= kHullSafeLow && a <= kHullSafeHigh);  // exact: zero needs no bound
    };
    return std::all_of(r.begin(), r.end(), [&safe](const gePoint2& p) { return safe(p.x) && safe(p.y); });
}

void FlattenIntoBox(const vdBezierRecord& r, double limit, int depth, geBox2& box) {
    if (IsInside(r, box)) return;
    ++depth;
    if (depth > kMaxFlattenDepth || BezierFlatness(r, limit) < limit) {
        box.Merge(r[3]);
        return;
    }
    vdBezierRecord left, right;
    BezierSplit(r, 0.5, left, right);
    FlattenIntoBox(left, limit, depth, box);
    FlattenIntoBox(right, limit, depth, box);
}

// ---- nearest point --------------------------------------------------------------------
//
// Schneider's method: the nearest point is at t = 0, t = 1 or a root of
// (B(t) - p) . B'(t), a polynomial of degree five that is written in Bernstein
// form (control points (i/5, w_i)). Its roots in [0, 1] are isolated by halving
// the control polygon while it crosses the axis.

constexpr int kWDegree = 5;
constexpr int kMaxRootDepth = 64;
// Flat enough when the polygon's band meets the axis over less than this.
const double kRootEpsilon = std::ldexp(1.0, -kMaxRootDepth - 1);
// Exact arithmetic visits well under a thousand polygons (at most five roots,
// 64 levels each); the budget only bounds what overflowed values could make of it.
constexpr int kRootNodeBudget = 4096;

struct WPoint {
    double x, y;
};
using WPolygon = std::array<WPoint, kWDegree + 1>;

WPolygon DistanceDerivativeForm(const vdBezierRecord& v, const gePoint2& p) {
    // Products of the Bernstein bases of degrees 3 and 2 in the basis of degree 5:
    // C(3, i) C(2, j) / C(5, i + j), row j, column i.
    static constexpr double z[3][4] = {
        {1.0, 0.6, 0.3, 0.1},
        {0.4, 0.6, 0.6, 0.4},
        {0.1, 0.3, 0.6, 1.0},
    };
    geVector2 c[4], d[3];
    for (int i = 0; i < 4; ++i) c[i] = v[i] - p;
    for (int i = 0; i < 3; ++i) d[i] = 3.0 * (v[i + 1] - v[i]);
    WPolygon w;
    for (int i = 0; i <= kWDegree; ++i) w[i] = {static_cast<double>(i) / kWDegree, 0.0};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) w[i + j].y += d[j].Dot(c[i]) * z[j][i];
    return w;
}

int CrossingCount(const WPolygon& w) {
    auto sign = [](double y) { return y < 0.0 ? -1 : 1; };
    int n = 0, old = sign(w[0].y);
    for (int i = 1; i <= kWDegree; ++i) {
        const int s = sign(w[i].y);
        if (s != old) ++n;
        old = s;
    }
    return n;
}

// True when the band of lines parallel to the first-to-last chord that holds
// every control point crosses the axis over an interval below kRootEpsilon.
bool ControlPolygonFlatEnough(const WPolygon& w) {
    const double a = w[0].y - w[kWDegree].y;
    const double b = w[kWDegree].x - w[0].x;
    const double c = w[0].x * w[kWDegree].y - w[kWDegree].x * w[0].y;
    double above = 0.0, below = 0.0;
    for (int i = 1; i < kWDegree; ++i) {
        const double value = a * w[i].x + b * w[i].y + c;
        above = std::max(above, value);
        below = std::min(below, value);
    }
    // The lines a x + b y + c - offset = 0 meet y = 0 at x = (offset - c) / a.
    const double x1 = (above - c) / a, x2 = (below - c) / a;
    return std::fabs(x1 - x2) < kRootEpsilon;
}

// Where the chord from the first to the last control point crosses the axis.
double ComputeXIntercept(const WPolygon& w) {
    const double dx = w[kWDegree].x - w[0].x, dy = w[kWDegree].y - w[0].y;
    return w[0].x - w[0].y * dx / dy;
}

void SplitHalf(const WPolygon& w, WPolygon& left, WPolygon& right) {
    WPoint tmp[kWDegree + 1][kWDegree + 1];
    for (int j = 0; j <= kWDegree; ++j) tmp[0][j] = w[j];
    for (int i = 1; i <= kWDegree; ++i)
        for (int j = 0; j <= kWDegree - i; ++j)
            tmp[i][j] = {0.5 * tmp[i - 1][j].x + 0.5 * tmp[i - 1][j + 1].x,
                         0.5 * tmp[i - 1][j].y + 0.5 * tmp[i - 1][j + 1].y};
    for (int j = 0; j <= kWDegree; ++j) {
        left[j] = tmp[j][0];
        right[j] = tmp[kWDegree - j][j];
    }
}

// Keeps the best candidate as roots are found: a later candidate wins only when
// strictly nearer, so candidates are weighed in the order t = 0, the roots
// left to right, t = 1.
struct NearestSearch {
    NearestSearch(const vdBezierRecord& c, const gePoint2& point)
        : curve(c), p(point), bestDistSq(DistBetweenPointsSq(c[0], point)) {}

    const vdBezierRecord& curve;
    gePoint2 p;
    double bestT = 0.0;  // t = 0 is the first candidate
    double bestDistSq;
    int budget = kRootNodeBudget;

    void Offer(double t) {
        t = std::clamp(t, 0.0, 1.0);
        const double d = DistBetweenPointsSq(BezierEvaluate(curve, t), p);
        if (d < bestDistSq) {
            bestDistSq = d;
            bestT = t;
        }
    }

    void FindRoots(const WPolygon& w, int depth) {
        if (--budget < 0) return;
        const int crossings = CrossingCount(w);
        if (crossings == 0) return;
        if (depth >= kMaxRootDepth) {
            // Also for several crossings: the interval is down to 2^-64, and
            // halving on would never end when rounding keeps a double root paired.
            Offer(0.5 * (w[0].x + w[kWDegree].x));
            return;
        }
        if (crossings == 1 && ControlPolygonFlatEnough(w)) {
            Offer(ComputeXIntercept(w));
            return;
        }
        WPolygon left, right;
        SplitHalf(w, left, right);
        FindRoots(left, depth + 1);
        FindRoots(right, depth + 1);
    }
};

}  // namespace

double BezierLengthTo(const vdBezierRecord& r, double t) {
    if (!IsFiniteRecord(r) || !(t > 0.0)) return 0.0;
    t = std::min(t, 1.0);
    const double step = 1.0 / kLengthPieces;
    double length = 0.0;
    double at = 0.0;
    for (int k = 1; k <= kLengthPieces && at < t; ++k) {
        const double next = std::min(k * step, t);
        length += LengthBetween(r, at, next);
        at = next;
    }
    return length;
}

double BezierParameterAtLengthFraction(const vdBezierRecord& r, double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);  // NaN stays NaN: refused below
    if (!(fraction > 0.0)) return 0.0;
    if (fraction >= 1.0) return 1.0;
    if (!IsFiniteRecord(r)) return fraction;
    double pieces[kLengthPieces];
    double total = 0.0;
    const double step = 1.0 / kLengthPieces;
    for (int k = 0; k < kLengthPieces; ++k) total += pieces[k] = LengthBetween(r, k * step, (k + 1) * step);
    if (!(total > 0.0) || !std::isfinite(total)) return fraction;
    double left = fraction * total;
    int k = 0;
    while (k + 1 < kLengthPieces && left > pieces[k]) left -= pieces[k++];
    double lo = k * step, hi = (k + 1) * step;
    for (int i = 0; i < kLengthBisections; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (LengthBetween(r, k * step, mid) < left) lo = mid;
        else hi = mid;
    }
    return 0.5 * (lo + hi);
}

// ---- Bézier records ---------------------------------------------------------------------

gePoint2 BezierEvaluate(const vdBezierRecord& r, double t) {
    const gePoint2 a = Lerp(r[0], r[1], t), b = Lerp(r[1], r[2], t), c = Lerp(r[2], r[3], t);
    const gePoint2 ab = Lerp(a, b, t), bc = Lerp(b, c, t);
    return Lerp(ab, bc, t);
}

void BezierSplit(const vdBezierRecord& r, double t, vdBezierRecord& left, vdBezierRecord& right) {
    const gePoint2 a = Lerp(r[0], r[1], t), b = Lerp(r[1], r[2], t), c = Lerp(r[2], r[3], t);
    const gePoint2 ab = Lerp(a, b, t), bc = Lerp(b, c, t);
    const gePoint2 m = Lerp(ab, bc, t);
    left = {r[0], a, ab, m};
    right = {m, bc, c, r[3]};
}

double BezierFlatness(const vdBezierRecord& r, double limit) {
    const double f = std::max(DistToSegmentSq(r[1], r[0], r[3]), DistToSegmentSq(r[2], r[0], r[3]));
    return f < limit ? 0.0 : f;
}

// ---- vdBezierSpan ------------------------------------------------------------------------

vdBezierSpan::vdBezierSpan() { SetType(vdSpanType::Bezier); }

vdBezierSpan::vdBezierSpan(const gePoint3& start, const gePoint3& end, const gePoint2& control1,
                           const gePoint2& control2)
    : vdSpan(start, end, vdSpanType::Bezier), control1_(control1), control2_(control2) {
    RepairControlPoints();
}

vdBezierRecord vdBezierSpan::Record() const { return {StartPoint2D(), control1_, control2_, EndPoint2D()}; }

void vdBezierSpan::RepairControlPoints() {
    constexpr double kCoincident = 1e-10;
    const bool closed = start_.IsCoincident(end_, kCoincident);
    const gePoint2 s = StartPoint2D(), e = EndPoint2D();
    const geVector2 d = e - s;
    auto nonFinite = [](const gePoint2& p) { return !std::isfinite(p.x) || !std::isfinite(p.y); };
    if (nonFinite(control1_)) control1_ = closed ? s : s + 0.3 * d;
    if (nonFinite(control2_)) control2_ = closed ? e : e - 0.3 * d;
    if (closed) {
        // A span of zero length may keep its handles on its ends, but an unset
        // handle would send the whole curve out to DBL_MAX: it collapses too.
        if (control1_.IsInvalid()) control1_ = s;
        if (control2_.IsInvalid()) control2_ = e;
        return;
    }
    if (control1_.IsCoincident(s, kCoincident) || control1_.IsInvalid()) control1_ = s + 0.01 * d;
    if (control2_.IsCoincident(e, kCoincident) || control2_.IsInvalid()) control2_ = e - 0.01 * d;
}

void vdBezierSpan::Serialize(arArchive& ar) {
    vdSpan::Serialize(ar);
    if (ar.IsStoring()) {
        ar << std::int32_t(1);
        SerializePoint2(control1_, ar);
        SerializePoint2(control2_, ar);
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version != 1) throw arException("vdBezierSpan::Serialize - wrong version");
    SerializePoint2(control1_, ar);
    SerializePoint2(control2_, ar);
    RepairControlPoints();
}

std::unique_ptr<vdSpan> vdBezierSpan::Clone() const {
    return std::make_unique<vdBezierSpan>(start_, end_, control1_, control2_);
}

bool vdBezierSpan::SplitAtParameter(double t, std::unique_ptr<vdSpan>& first,
                                    std::unique_ptr<vdSpan>& second) const {
    first.reset();
    second.reset();
    if (std::isnan(t)) return false;
    if (t <= 0.0) {
        second = Clone();
        return second != nullptr;
    }
    if (t >= 1.0) {
        first = Clone();
        return first != nullptr;
    }
    vdBezierRecord left, right;
    BezierSplit(Record(), t, left, right);
    // z takes no part in the curve; the joint gets it as a line would, so the
    // halves still meet their neighbours at the original ends.
    const double zMid = start_.z + t * (end_.z - start_.z);
    first = std::make_unique<vdBezierSpan>(gePoint3(left[0], start_.z), gePoint3(left[3], zMid), left[1],
                                           left[2]);
    second = std::make_unique<vdBezierSpan>(gePoint3(right[0], zMid), gePoint3(right[3], end_.z), right[1],
                                            right[2]);
    return true;
}

bool vdBezierSpan::ForEachPolygonPoint(vdPolygonPointFn fn, void* context, bool, double tol) const {
    if (!(tol > 0.0)) return false;  // also refuses NaN
    if (!fn(start_, 0, *this, 1, context)) return false;
    const gePoint2 s = StartPoint2D();
    if (EndPoint2D().IsCoincident(s, tol) && control1_.IsCoincident(s, tol) && control2_.IsCoincident(s, tol))
        return fn(end_, 2, *this, 1, context);
    const FlattenWalk walk{fn, context, this, tol * tol, end_.z};
    return Flatten(walk, Record(), 0, true);
}

bool vdBezierSpan::MergePolygonPoints(geBox2& box, double tol) const {
    if (!(tol > 0.0)) return false;  // also refuses NaN
    const vdBezierRecord r = Record();
    if (!IsHullSafe(r)) {
        // Every point, as the walk gives them.
        return ForEachPoint(
            [&box](const gePoint3& p, int position, const vdSpan&, int) {
                if (position != 0) box.Merge(p.x, p.y);
                return true;
            },
            false, tol);
    }
    // The end is one of the points whichever way the walk goes; merged first, it
    // lets more pieces be passed over.
    box.Merge(r[3]);
    const gePoint2& s = r[0];
    if (r[3].IsCoincident(s, tol) && control1_.IsCoincident(s, tol) && control2_.IsCoincident(s, tol)) return true;
    FlattenIntoBox(r, tol * tol, 0, box);
    return true;
}

bool vdBezierSpan::Reverse() {
    vdSpan::Reverse();
    std::swap(control1_, control2_);
    return true;
}

bool vdBezierSpan::Transform(const geMatrix3& m) {
    vdSpan::Transform(m);
    control1_ = m * control1_;
    control2_ = m * control2_;
    return true;
}

double vdBezierSpan::ClosestDistSq(const gePoint2& p, double* param, gePoint2* closest, double) const {
    const vdBezierRecord curve = Record();
    NearestSearch search(curve, p);
    search.FindRoots(DistanceDerivativeForm(curve, p), 0);
    search.Offer(1.0);
    if (param) *param = search.bestT;
    if (closest) *closest = BezierEvaluate(curve, search.bestT);
    return search.bestDistSq;
}

gePoint2 vdBezierSpan::PointAtParameter(double t, double) const {
    return BezierEvaluate(Record(), std::clamp(t, 0.0, 1.0));
}

gePoint2 vdBezierSpan::GetControlPointPosition(int index) const { return index == 0 ? control1_ : control2_; }

bool vdBezierSpan::MoveControlPoint(int index, const gePoint2& p) {
    if (index == 0) control1_ = p;
    else if (index == 1) control2_ = p;
    else return false;
    RepairControlPoints();
    return true;
}

geVector2 vdBezierSpan::StartVector(bool normalise) const {
    return TangentOrDefault(control1_ - StartPoint2D(), normalise);
}

geVector2 vdBezierSpan::EndVector(bool normalise) const {
    return TangentOrDefault(EndPoint2D() - control2_, normalise);
}
