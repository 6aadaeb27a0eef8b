#include "vdArcSpan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <vector>

#include "arArchive.h"
#include "geFunctions.h"
#include "geIntersect.h"
#include "geSerialize.h"
#include "vdSnapPoint.h"

AR_IMPLEMENT_SERIAL(vdArcSpan, vdSpan, 1)

namespace {

constexpr double kPi = std::numbers::pi;
// No chord of a polygonised arc spans more than 9 degrees.
constexpr double kMaxStepAngle = 0.15707963267948966;

double Clamp1(double b) { return std::clamp(b, -1.0, 1.0); }

// The chord's half vector and the quantities every derivation shares.
struct ChordFrame {
    gePoint2 c0;    // chord midpoint
    geVector2 v;    // half chord, c0 - start
    double h;       // |v|
    double s;       // sagitta, bulge * h

    ChordFrame(const gePoint2& start, const gePoint2& end, double bulge)
        : c0(MidPoint(start, end)), v(c0 - start), h(v.Length()), s(bulge * h) {}

    gePoint2 Mid(double bulge) const { return c0 + bulge * v.NormalTo(); }

    // The radius signed like the sagitta, 0 when s is 0; centre written then too.
    double SignedRadius(double bulge, gePoint2& centre) const {
        if (s == 0.0) {
            centre = c0;
            return 0.0;
        }
        const double r = (s * s + h * h) / (2.0 * s);
        centre = c0 + (r / h - bulge) * geVector2{-v.y, v.x};
        return r;
    }
};

}  // namespace

// ---- construction ----------------------------------------------------------------

vdArcSpan::vdArcSpan(const gePoint3& start, const gePoint3& end, double bulge, vdSpanType kind)
    : vdSpan(start, end, kind), bulge_(Clamp1(bulge)) {}

vdArcSpan::vdArcSpan(const gePoint3& start, const gePoint3& end, const gePoint2& pointOnArc, vdSpanType kind)
    : vdSpan(start, end, kind) {
    MoveControlPoint(0, pointOnArc);
}

vdArcSpan::vdArcSpan(const gePoint3& start, const gePoint3& end, const gePoint3& centre, bool counterClockwise,
                     vdSpanType kind)
    : vdSpan(start, end, kind) {
    // Worked in plan, like the rest of the arc: a centre given at another height
    // than the ends still names the same circle.
    const gePoint2 s = start.XY(), e = end.XY(), c = centre.XY();
    const gePoint2 c0 = MidPoint(s, e);
    if (c.IsCoincident(c0, 1e-9)) {
        bulge_ = counterClockwise ? 1.0 : -1.0;
        return;
    }
    const double r = (s - c).Length();
    geVector2 u = c0 - c;
    u.Normalize();
    bulge_ = Clamp1(ArcBulgeFromMidPoint(s, e, c + r * u));
}

// ---- derived geometry ------------------------------------------------------------

gePoint3 vdArcSpan::ArcMidPoint() const {
    const ChordFrame f(StartPoint2D(), EndPoint2D(), bulge_);
    return {f.Mid(bulge_), start_.z};
}

double vdArcSpan::RadiusAndCentre(gePoint3& centre) const {
    const ChordFrame f(StartPoint2D(), EndPoint2D(), bulge_);
    gePoint2 c;
    const double r = f.SignedRadius(bulge_, c);
    centre = {c, start_.z};
    return std::fabs(r);
}

double vdArcSpan::CalculateArcAngleInRadians(double* radius, gePoint3* centre) const {
    gePoint3 c;
    const double r = RadiusAndCentre(c);
    if (radius) *radius = r;
    if (centre) *centre = c;
    if (r == 0.0) return kPi;
    return bulge_ > 0.0 ? CCWAngleAboutCentre(StartPoint2D(), c.XY(), EndPoint2D())
                        : CCWAngleAboutCentre(EndPoint2D(), c.XY(), StartPoint2D());
}

double vdArcSpan::SignedRadius() const { return RadiusFromChordAndBulge(StartPoint2D(), EndPoint2D(), bulge_); }

double vdArcSpan::SquaredHeight() const {
    const ChordFrame f(StartPoint2D(), EndPoint2D(), bulge_);
    return DistBetweenPointsSq(f.Mid(bulge_), f.c0);
}

gePoint2 vdArcSpan::RationalPoint(double t) const {
    const geVector2 d = EndPoint2D() - StartPoint2D();
    const double b2 = bulge_ * bulge_;
    const double u = 1.0 - 2.0 * t;
    const double f = 2.0 * t * (1.0 - t) * bulge_;
    const double a = t * (1.0 - b2 * u);
    const double e = 1.0 + b2 * u * u;
    return StartPoint2D() + (a * d + f * d.NormalTo()) / e;
}

gePoint3 vdArcSpan::PointAtParameter3D(double t) const {
    if (t <= 0.0) return start_;
    if (t >= 1.0) return end_;
    return {RationalPoint(t), start_.z};
}

gePoint2 vdArcSpan::PointAtParameter(double t, double) const {
    if (t <= 0.0) return StartPoint2D();
    if (t >= 1.0) return EndPoint2D();
    if (t == 0.5) return ArcMidPoint().XY();
    return RationalPoint(t);
}

bool vdArcSpan::IsPointWithinSweep(const gePoint2& point, const gePoint2& centre) const {
    if (!IsArcType()) return false;
    const gePoint2 s = StartPoint2D(), e = EndPoint2D();
    if (bulge_ > 0.0) return CCWAngleAboutCentre(s, centre, point) <= CCWAngleAboutCentre(s, centre, e);
    return CCWAngleAboutCentre(point, centre, s) <= CCWAngleAboutCentre(e, centre, s);
}

// ---- the span protocol -----------------------------------------------------------

void vdArcSpan::Serialize(arArchive& ar) {
    vdSpan::Serialize(ar);
    if (ar.IsStoring()) {
        ar << std::int32_t(1) << bulge_;
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version != 1) throw arException("vdArcSpan::Serialize - wrong version");
    ar >> bulge_;
}

std::unique_ptr<vdSpan> vdArcSpan::Clone() const {
    auto copy = std::make_unique<vdArcSpan>(start_, end_, 0.0, static_cast<vdSpanType>(Type()));
    copy->bulge_ = bulge_;  // as stored, even beyond [-1, 1]
    return copy;
}

bool vdArcSpan::SplitAtParameter(double t, std::unique_ptr<vdSpan>& first,
                                 std::unique_ptr<vdSpan>& second) const {
    first.reset();
    second.reset();
    if (t <= 0.0) {
        second = Clone();
        return second != nullptr;
    }
    if (t >= 1.0) {
        first = Clone();
        return first != nullptr;
    }
    constexpr double tol = 0.0001;
    const gePoint2 p = PointAtParameter(t, tol);
    const gePoint2 m1 = PointAtParameter(t / 2.0, tol);
    const gePoint2 m2 = PointAtParameter(t + (1.0 - t) / 2.0, tol);
    const gePoint3 split{p, start_.z};
    const auto kind = static_cast<vdSpanType>(Type());
    first = std::make_unique<vdArcSpan>(start_, split, m1, kind);
    second = std::make_unique<vdArcSpan>(split, end_, m2, kind);
    return true;
}

double vdArcSpan::ChordSteps(double tol, double sweep, double radius) const {
    if (tol > radius) return 1.0;
    // A chord with sagitta tol spans 2 acos(1 - tol / r), written as
    // 4 asin(sqrt(tol / 2r)): the same angle, but it does not round to 0 (and ask
    // for endless chords) when the tolerance is tiny against the radius.
    const double step = std::min(4.0 * std::asin(std::sqrt(tol / (2.0 * radius))), kMaxStepAngle);
    const double n = std::ceil(sweep / step);
    if (n > vdMaxChordsPerSpan) return 0.0;
    return n;  // not a number for a sweep or radius that came out so: one chord
}

namespace {

// The parameter t of the point a fraction `share` of an arc's sweep from its
// start, given the bulge b and atan(b). P(t) lies at the angle
// theta/2 + 2 atan(b (2t - 1)) from the start, theta = 4 atan(b): the angle
// share * theta is reached at t = 1/2 + tan(atan(b) (2 share - 1)) / 2b. Equal
// steps of t would crowd the points towards the ends and stretch the middle
// chords beyond the tolerance (1.6 times it on a half circle).
double SweepShareParameter(double share, double bulge, double atanBulge) {
    if (bulge == 0.0) return share;  // exact: a flat arc has no angle
    return 0.5 + std::tan(atanBulge * (2.0 * share - 1.0)) / (2.0 * bulge);
}

// The parameters of a walk's points (index k of 1 .. count - 1, share k / count
// of the sweep) depend on the bulge and the count alone. Arcs walked one after
// another often share both (the quarters of a circle, fillets of one radius, a
// contour walked again for another measure): the last walk's are kept, per
// thread, and cost no arc tangent when they fit again. A walk started from
// inside another's callback computes its own.
struct WalkParameters {
    double bulge = 0.0;
    int count = 0;  // 0: nothing kept
    bool busy = false;
    std::vector<double> params;

    // Every point of a walk needs the same atan(b): taken once.
    static void Fill(std::vector<double>& params, double bulge, int count) {
        params.resize(static_cast<std::size_t>(count));
        const double n = static_cast<double>(count);
        const double atanBulge = std::atan(bulge);
        for (int k = 1; k < count; ++k)
            params[static_cast<std::size_t>(k)] = SweepShareParameter(static_cast<double>(k) / n, bulge, atanBulge);
    }
    // Exact: the same bits give the same parameters.
    bool Holds(double b, int n) const {
        return count == n && std::bit_cast<std::uint64_t>(bulge) == std::bit_cast<std::uint64_t>(b);
    }
};

WalkParameters& ThreadWalkParameters() {
    thread_local WalkParameters kept;
    return kept;
}

}  // namespace

gePoint2 vdArcSpan::PointAtSweepShare(double share) const {
    return RationalPoint(SweepShareParameter(share, bulge_, std::atan(bulge_)));
}

bool vdArcSpan::WalksChordsAt(double tol) const {
    if (!(tol > 0.0)) return false;
    double r = 0.0;
    const double sweep = CalculateArcAngleInRadians(&r);
    return ChordSteps(tol, sweep, r) != 0.0;  // exact: as the walk tests it
}

bool vdArcSpan::ForEachPolygonPoint(vdPolygonPointFn fn, void* context, bool keepArcs, double tol) const {
    if (!(tol > 0.0)) return false;
    if (keepArcs) {
        if (!fn(start_, 0, *this, Type(), context)) return false;
        return fn(end_, 2, *this, Type(), context);
    }
    // Every point of the walk, the ends included, lies at the start's height.
    const gePoint3 first{StartPoint2D(), start_.z};
    const gePoint3 last{EndPoint2D(), start_.z};

    double r = 0.0;
    const double sweep = CalculateArcAngleInRadians(&r);
    const double n = ChordSteps(tol, sweep, r);
    if (n == 0.0) return false;  // exact: the refusal above
    if (!fn(first, 0, *this, 1, context)) return false;
    if (n >= 2.0) {
        const int count = static_cast<int>(n);
        WalkParameters& kept = ThreadWalkParameters();
        std::vector<double> own;
        const std::vector<double>* params = &kept.params;
        struct Release {
            bool* busy;
            ~Release() {
                if (busy) *busy = false;
            }
        } release{nullptr};
        if (kept.busy) {
            WalkParameters::Fill(own, bulge_, count);
            params = &own;
        } else {
            kept.busy = true;
            release.busy = &kept.busy;
            if (!kept.Holds(bulge_, count)) {
                kept.count = 0;  // until filled, should the allocation throw
                WalkParameters::Fill(kept.params, bulge_, count);
                kept.bulge = bulge_;
                kept.count = count;
            }
        }
        for (int k = 1; k < count; ++k)
            if (!fn({RationalPoint((*params)[static_cast<std::size_t>(k)]), start_.z}, 1, *this, 1, context))
                return false;
    }
    return fn(last, 2, *this, 1, context);
}

bool vdArcSpan::PolygonizeBeside(std::vector<gePoint2>& out, double tol, vdArcSide side) const {
    if (!(tol > 0.0)) return false;
    const bool centreLeft = bulge_ > 0.0;
    const bool outside = (side == vdArcSide::Left && !centreLeft) || (side == vdArcSide::Right && centreLeft);
    gePoint3 c3;
    double r = 0.0;
    const double sweep = CalculateArcAngleInRadians(&r, &c3);
    if (!outside || bulge_ == 0.0 || !(r > 0.0) || !std::isfinite(r) || !std::isfinite(sweep)) {
        // Chords lie between the arc and its centre; a flat or degenerate arc is its chord.
        const std::size_t before = out.size();
        if (Polygonize(out, tol, true) > 0) return true;
        out.resize(before);
        return false;
    }
    // The tangents at two points of the circle alpha apart meet r / cos(alpha / 2)
    // from the centre, on the bisector: a polygon of such tangents never enters
    // the circle and stands r (sec(alpha / 2) - 1) off it at its corners. That is
    // within tol for alpha / 2 <= acos(r / (r + tol)) = atan(sqrt(tol (2r + tol)) / r),
    // the second form exact when tol is tiny against r.
    const double step = std::min(2.0 * std::atan(std::sqrt(tol * (2.0 * r + tol)) / r), kMaxStepAngle);
    const double n = std::max(1.0, std::ceil(sweep / step));
    if (!(n <= vdMaxChordsPerSpan)) return false;
    const int count = static_cast<int>(n);
    const double alpha = sweep / n;
    const double reach = 1.0 / std::cos(0.5 * alpha);
    const gePoint2 centre = c3.XY();
    const geVector2 from = StartPoint2D() - centre;
    const double turn = centreLeft ? 1.0 : -1.0;
    out.reserve(out.size() + static_cast<std::size_t>(count) + 2);
    out.push_back(StartPoint2D());
    for (int k = 0; k < count; ++k) {
        const double a = turn * (k + 0.5) * alpha;
        const double ca = std::cos(a), sa = std::sin(a);
        out.push_back(centre + reach * geVector2{from.x * ca - from.y * sa, from.x * sa + from.y * ca});
    }
    out.push_back(EndPoint2D());
    return true;
}

bool vdArcSpan::Reverse() {
    vdSpan::Reverse();
    bulge_ = -bulge_;
    return true;
}

double vdArcSpan::ParameterOfPointOnArc(const gePoint2& q, const gePoint2& centre) const {
    // The rational parameter places the point at the signed angle
    // phi(t) = theta/2 + 2*atan(b*(2t - 1)) from the start, theta = 4*atan(b);
    // inverted here in closed form rather than searched for, since t is not
    // proportional to the angle and a search by distances to the interval ends
    // can settle on the wrong side.
    const gePoint2 s = StartPoint2D();
    const double phi = bulge_ > 0.0 ? CCWAngleAboutCentre(s, centre, q) : -CCWAngleAboutCentre(q, centre, s);
    const double t = 0.5 + std::tan(0.5 * phi - std::atan(bulge_)) / (2.0 * bulge_);
    if (!(t > 0.0)) return 0.0;
    return std::min(t, 1.0);
}

double vdArcSpan::ClosestDistSq(const gePoint2& p, double* param, gePoint2* closest, double tol) const {
    gePoint3 c3;
    const double r = RadiusAndCentre(c3);
    if (SquaredHeight() < 1e-9 || !(r > 0.0) || !std::isfinite(r) || c3.IsInvalid())
        return vdLineSpan(start_, end_).ClosestDistSq(p, param, closest, tol);

    const gePoint2 c = c3.XY(), s = StartPoint2D(), e = EndPoint2D();
    const int sideS = SideOfPointOnLine(p, c, s), sideE = SideOfPointOnLine(p, c, e);
    bool inSector;
    if (bulge_ >= -1.0 && bulge_ <= 1.0) {
        // At most a half circle: the sector is the wedge between the two radii.
        inSector = bulge_ > 0.0 ? (sideS == 1 && sideE == -1) : (sideS == -1 && sideE == 1);
    } else {
        // A major arc (a bulge set beyond 1): outside only in the wedge it leaves out.
        inSector = bulge_ > 0.0 ? !(sideE == 1 && sideS == -1) : !(sideS == 1 && sideE == -1);
    }

    if (inSector) {
        const double dc = DistBetweenPointsSq(p, c);
        if (dc < 1e-14) {
            if (param) *param = 0.5;
            if (closest) *closest = ArcMidPoint().XY();
            return r * r;
        }
        geVector2 u = p - c;
        u.Normalize();
        const gePoint2 q = c + r * u;
        if (param) *param = ParameterOfPointOnArc(q, c);
        if (closest) *closest = q;
        return DistBetweenPointsSq(p, q);
    }

    const double dS = DistBetweenPointsSq(p, s), dE = DistBetweenPointsSq(p, e);
    if (dE > dS) {
        if (param) *param = 0.0;
        if (closest) *closest = s;
        return dS;
    }
    if (param) *param = 1.0;
    if (closest) *closest = e;
    return dE;
}

gePoint2 vdArcSpan::GetControlPointPosition(int index) const {
    if (index != 0) return {};
    return ArcMidPoint().XY();
}

bool vdArcSpan::MoveControlPoint(int index, const gePoint2& p) {
    if (index != 0) return false;
    const gePoint2 s = StartPoint2D(), e = EndPoint2D();
    const bool right = SideOfPointOnLine(p, s, e) == -1;
    const double k = ChordLength() / 2.0;
    if (DistBetweenPointsSq(p, MidPoint(s, e)) > k * k) {
        // Outside the circle on the chord as diameter: no arc of at most a half
        // circle reaches p, so take the half circle on its side.
        bulge_ = right ? 1.0 : -1.0;
        return true;
    }
    gePoint2 centre;
    const double r = CircleFromThreePoints(s, e, p, centre);
    if (r <= 0.0) {
        bulge_ = 0.0;
        return true;
    }
    bulge_ = Clamp1(ArcBulgeFromRadiusAndCentre(s, e, right ? r : -r, centre));
    return true;
}

geVector2 vdArcSpan::EndTangent(const gePoint3& endPoint, bool normalise) const {
    gePoint3 c;
    if (bulge_ == 0.0 || RadiusAndCentre(c) == 0.0) {
        // Flat, or ends so close that no circle forms: the chord's direction, as
        // a line gives it, rather than the zero radius vector.
        return vdLineSpan(start_, end_).StartVector(normalise);
    }
    geVector2 r = endPoint.XY() - c.XY();
    if (normalise) r.Normalize();
    return bulge_ > 0.0 ? geVector2{-r.y, r.x} : geVector2{r.y, -r.x};
}

geVector2 vdArcSpan::StartVector(bool normalise) const { return EndTangent(start_, normalise); }
geVector2 vdArcSpan::EndVector(bool normalise) const { return EndTangent(end_, normalise); }

void vdArcSpan::GetSnapPoint(int index, double tol, vdSnapPoint& out) const {
    if (index == 0) {
        out.kind = 2;
        out.point = PointAtParameter(0.5, tol);
    } else if (index == 1) {
        gePoint3 c;
        RadiusAndCentre(c);
        out.kind = 3;
        out.point = c.XY();
    }
}

// ---- bulge helpers ---------------------------------------------------------------

double ArcBulgeFromMidPoint(const gePoint2& start, const gePoint2& end, const gePoint2& mid) {
    const geVector2 d = end - start, w = mid - start;
    const double dd = d.LengthSq();
    if (dd == 0.0) return 0.0;
    return Clamp1(2.0 * (d.y * w.x - d.x * w.y) / dd);
}

namespace {

double BulgeFromRadiusAndCentre(const gePoint2& start, const gePoint2& end, double radius, const gePoint2& centre,
                                bool clamp) {
    if (std::fabs(radius) < 1e-24) return 0.0;
    const gePoint2 m = ArcMidPointFromCentre(start, end, radius, centre);
    if (m.IsInvalid()) return radius >= 0.0 ? 1.0 : -1.0;
    const geVector2 d = end - start, w = m - start;
    const double dd = d.LengthSq();
    if (dd == 0.0) return 0.0;
    const double b = 2.0 * (d.y * w.x - d.x * w.y) / dd;
    return clamp ? Clamp1(b) : b;
}

}  // namespace

double ArcBulgeFromRadiusAndCentre(const gePoint2& start, const gePoint2& end, double radius,
                                   const gePoint2& centre) {
    return BulgeFromRadiusAndCentre(start, end, radius, centre, true);
}

double ArcBulgeFromRadiusAndCentreUnclamped(const gePoint2& start, const gePoint2& end, double radius,
                                            const gePoint2& centre) {
    return BulgeFromRadiusAndCentre(start, end, radius, centre, false);
}

gePoint2 ArcMidPointFromCentre(const gePoint2& start, const gePoint2& end, double radius, const gePoint2& centre) {
    const gePoint2 c0 = MidPoint(start, end);
    if (c0.IsCoincident(centre, 1e-6)) return {};
    geVector2 u = c0 - centre;
    u.Normalize();
    u *= std::fabs(radius);
    // AngleCCWBetween measures from the way back: a = (sweep start->end) - pi.
    const double a = AngleCCWBetween(start - centre, end - centre);
    // u points at the minor arc's midpoint; a major arc's lies opposite.
    if (radius > 0.0 ? (2.0 * kPi - a > kPi) : (a > kPi)) u = -u;
    return centre + u;
}

gePoint3 ArcMidPointFromBulge(const gePoint3& start, const gePoint3& end, double bulge) {
    if (start.IsCoincident(end, 1e-9)) return {};
    const ChordFrame f(start.XY(), end.XY(), bulge);
    return {f.Mid(bulge), start.z};
}

double ArcRadiusAndCentreFromBulge(const gePoint3& start, const gePoint3& end, double bulge, gePoint3* centre) {
    const ChordFrame f(start.XY(), end.XY(), bulge);
    gePoint2 c;
    const double r = f.SignedRadius(bulge, c);
    if (centre) *centre = {c, start.z};
    return std::fabs(r);
}

double BulgeFromChordAndRadius(const gePoint2& p1, const gePoint2& p2, double r) {
    const double c = (p2 - p1).Length();
    return std::tan(std::asin(c / (2.0 * r)) / 2.0);
}

double BulgeFromChordAndHeight(const gePoint2& p1, const gePoint2& p2, double height) {
    const double c = (p2 - p1).Length();
    const double r = c * c / (8.0 * height) + height / 2.0;
    return std::tan(std::asin(c / (2.0 * r)) / 2.0);
}

double RadiusFromChordAndBulge(const gePoint2& p1, const gePoint2& p2, double bulge) {
    const double c = (p2 - p1).Length();
    const double r = c / (2.0 * std::sin(2.0 * std::atan(bulge)));
    return std::isfinite(r) ? r : 0.0;
}

double ArcHeightFromChordAndBulge(const gePoint2& p1, const gePoint2& p2, double bulge) {
    const double r = RadiusFromChordAndBulge(p1, p2, bulge);
    if (r == 0.0) return 0.0;
    const double half = (p2 - p1).Length() / 2.0;
    return (std::fabs(r) - std::sqrt(std::max(0.0, r * r - half * half))) * (r / std::fabs(r));
}
