#include "apxElem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace apx {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSin4Deg = 0.06981317007977318;  // 4 degrees, compared with the sine
constexpr double kJunctionSnap = 0.003490658503988659;  // 0.2 degrees

bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A general biarc's angles of the chord and of the turn (and the sine of half the
// turn), for the frame values they come from.
struct EndAngles {
    double sa = 0.0, ca = 0.0, st = 0.0, ct = 0.0;
    double alpha = 0.0, theta = 0.0, sinHalfTheta = 0.0;
    bool valid = false;
};

bool SegmentCrossesSite(Vec2 a, Vec2 b, const BoundarySite& site) {
    switch (site.kind) {
    case SiteKind::Segment: return SegmentsIntersect(a, b, site.start, site.end);
    case SiteKind::Arc: return SegmentArcIntersect(a, b, {site.centre, site.start, site.end, site.ccw});
    default: return false;
    }
}

bool ArcCrossesSite(const Arc& arc, const BoundarySite& site) {
    switch (site.kind) {
    case SiteKind::Segment: return SegmentArcIntersect(site.start, site.end, arc);
    case SiteKind::Arc: return ArcsIntersect(arc, {site.centre, site.start, site.end, site.ccw});
    default: return false;
    }
}

// The offset of one arc by d (positive to the left of travel): its end points
// scaled about the centre; false when the offset radius vanishes.
bool OffsetArc(Vec2 c, double r, bool ccw, double d, Vec2 a, Vec2 b, Vec2& oa, Vec2& ob) {
    const double ro = ccw ? r - d : r + d;
    if (!(ro >= 1e-12) || !(r > 0.0)) return false;
    const double f = ro / r;
    oa = c + f * (a - c);
    ob = c + f * (b - c);
    return true;
}

void SampleArc(const Arc& arc, int n, std::vector<Vec2>& out) {
    const double r = Dist(arc.c, arc.a);
    const double a0 = std::atan2(arc.a.y - arc.c.y, arc.a.x - arc.c.x);
    double sweep = std::atan2(arc.b.y - arc.c.y, arc.b.x - arc.c.x) - a0;
    if (arc.ccw) {
        while (sweep < 0.0) sweep += 2.0 * kPi;
    } else {
        while (sweep > 0.0) sweep -= 2.0 * kPi;
    }
    for (int i = 1; i <= n; ++i) {
        const double t = a0 + sweep * i / n;
        out.push_back(i == n ? arc.b : Vec2{arc.c.x + r * std::cos(t), arc.c.y + r * std::sin(t)});
    }
}

void SampleLine(Vec2 a, Vec2 b, int n, std::vector<Vec2>& out) {
    for (int i = 1; i <= n; ++i) out.push_back(i == n ? b : a + (static_cast<double>(i) / n) * (b - a));
}

}  // namespace

void ApxElem::SetBand(double, double) {}
bool ApxElem::SegmentInBand(Vec2, Vec2) const { return false; }

// ---- segment ----

bool ApxSeg::IsValid(bool relaxed) const {
    if (relaxed) return true;
    if (!start.left || !start.right) return true;
    // A place at the list head (the end) stands for the first site; every real site
    // has its vertex, so a site without one means an empty boundary and no wedge.
    const auto site = [](BoundaryPlace p) { return p->value.vertex ? p : p->next; };
    const BoundaryPlace l = site(start.left), r = site(start.right);
    if (!l->value.vertex || !r->value.vertex) return true;
    return InArcSector(P1(), {P0(), l->value.start, r->value.start, false}, false);
}

bool ApxSeg::CrossesSite(const BoundarySite& site) const { return SegmentCrossesSite(P0(), P1(), site); }

bool ApxSeg::MayMeet(const Box& box) const { return SegmentMayMeet(P0(), P1(), box); }

void ApxSeg::SetBand(double upper, double lower) {
    const Vec2 n = Unit(Perp(P1() - P0()));
    upStart = P0() + upper * n;
    upEnd = P1() + upper * n;
    loStart = P0() + lower * n;
    loEnd = P1() + lower * n;
}

bool ApxSeg::SegmentInBand(Vec2 p, Vec2 q) const {
    return !SegmentsIntersect(p, q, upStart, upEnd) && !SegmentsIntersect(p, q, loStart, loEnd);
}

void ApxSeg::AppendSamples(std::vector<Vec2>& out, int perPiece) const { SampleLine(P0(), P1(), perPiece, out); }

// ---- biarc ----

ApxBiarc::ApxBiarc(const BreakPoint& s, const BreakPoint& e, double x) : ApxElem(s, e, kBiarc) { Construct(x); }

ApxBiarc::ApxBiarc(Vec2 centre, const BreakPoint& s, const BreakPoint& e, bool ccw) : ApxElem(s, e, kBiarc) {
    centre1 = centre;
    ccw1 = ccw;
    radius1 = Dist(P0(), centre);
    form = Finite(centre) && std::isfinite(radius1) ? kBiarcSingleArc : kBiarcInvalid;
}

void ApxBiarc::Construct(double x) {
    form = kBiarcInvalid;
    const Vec2 p0 = P0(), p1 = P1();
    const Vec2 t0 = Unit(start.tangent), t1 = Unit(end.tangent);
    // Tangents that are zero or not finite give no element (and nothing to loop on).
    if (!Finite(p0) || !Finite(p1) || !Finite(t0) || !Finite(t1) || !(Norm2(t0) > 0.5) || !(Norm2(t1) > 0.5)) return;
    const Vec2 n0 = Perp(t0);
    const Vec2 d = p1 - p0;
    const double g = Length(d);
    if (!(g >= 1e-10)) return;
    // Frame of T0 in units of the chord.
    const double ca = Dot(d, t0) / g, sa0 = Dot(d, n0) / g;
    const double st0 = Cross(t0, t1), ct = Dot(t0, t1);
    const auto toWorld = [&](double u, double w) { return p0 + g * (u * t0 + w * n0); };

    if (std::fabs(st0) < 1e-10 && ct > 1e-10) {
        if (std::fabs(sa0) < 1e-10) {
            if (ca > 0.1) form = kBiarcStraight;
            return;
        }
        const double r = 1.0 / (4.0 * sa0);
        centre1 = toWorld(0.0, r);
        centre2 = toWorld(ca, sa0 - r);
        junction = toWorld(ca / 2.0, sa0 / 2.0);
        ccw1 = sa0 > 0.0;
        ccw2 = !ccw1;
        radius1 = radius2 = std::fabs(r) * g;
        form = kBiarcParallel;
        return;
    }
    if (std::fabs(sa0) > 1e-12 && std::fabs(1.0 - ct) > 1e-12 && std::fabs(ca / sa0 - st0 / (1.0 - ct)) < 1e-10) {
        const double r = std::fabs(st0) < 1e-12 ? (sa0 > 0.0 ? 0.5 : -0.5) : ca / st0;
        centre1 = toWorld(0.0, r);
        ccw1 = r > 0.0;
        radius1 = std::fabs(r) * g;
        form = kBiarcSingleArc;
        return;
    }

    // General biarc, worked with the turn to the left and mirrored back.
    const bool mirrored = st0 < 0.0;
    const double sa = mirrored ? -sa0 : sa0, st = std::fabs(st0);
    // The angles depend on the ends only, and a fit builds its candidate shapes on
    // the same two ends in a row: the last ones on this thread are kept.
    thread_local EndAngles last;
    if (!(last.valid && last.sa == sa && last.ca == ca && last.st == st && last.ct == ct)) {
        double alpha = std::atan2(sa, ca);
        if (std::fabs(ca) < 1e-12) alpha = sa > 0.0 ? kPi / 2.0 : -kPi / 2.0;
        if (std::fabs(sa) < 1e-12) alpha = ca > 0.0 ? 0.0 : kPi;
        double theta = std::atan2(st, ct);
        if (std::fabs(ct) < 1e-12) theta = kPi / 2.0;
        if (st < 1e-12) theta = ct > 0.0 ? 0.0 : kPi;
        last = {sa, ca, st, ct, alpha, theta, std::sin(theta / 2.0), true};
    }
    const double alpha = last.alpha, theta = last.theta, sinHalfTheta = last.sinHalfTheta;
    double q;
    int f;
    if (0.75 * theta - kPi < alpha && alpha < theta / 8.0) {
        f = 2;
        q = 2.0 * alpha - theta / 2.0 + 0.3 * x * theta;
    } else if (theta / 8.0 <= alpha && alpha <= 7.0 * theta / 8.0) {
        f = 3;
        q = x < 0.0 ? alpha + 0.3 * x * (theta - alpha) : alpha + 0.3 * x * alpha;
    } else if (7.0 * theta / 8.0 < alpha && alpha < theta / 4.0 + kPi) {
        f = 4;
        q = 2.0 * alpha - theta / 2.0 + 0.3 * x * theta;
    } else {
        f = kBiarcChordTangent;
        q = alpha;
        if (std::fabs(alpha) < kJunctionSnap || std::fabs(alpha - theta) < kJunctionSnap) q = theta / 2.0;
    }
    double r1 = std::sin((q + theta) / 2.0 - alpha) / (2.0 * std::sin(q / 2.0) * sinHalfTheta);
    double r2 = std::sin(alpha - q / 2.0) / (2.0 * sinHalfTheta * std::sin((theta - q) / 2.0));
    if (!std::isfinite(r1) || !std::isfinite(r2)) return;
    if (mirrored) {
        r1 = -r1;
        r2 = -r2;
        q = -q;
    }
    centre1 = toWorld(0.0, r1);
    centre2 = toWorld(ca - r2 * st0, sa0 + r2 * ct);
    junction = toWorld(r1 * std::sin(q), r1 * (1.0 - std::cos(q)));
    ccw1 = r1 > 0.0;
    ccw2 = r2 > 0.0;
    radius1 = std::fabs(r1) * g;
    radius2 = std::fabs(r2) * g;
    form = f;
}

bool ApxBiarc::CrossesSite(const BoundarySite& site) const {
    switch (form) {
    case kBiarcInvalid: return false;
    case kBiarcStraight: return SegmentCrossesSite(P0(), P1(), site);
    case kBiarcSingleArc: return ArcCrossesSite(Arc1(), site);
    default: return ArcCrossesSite(Arc1(), site) || ArcCrossesSite(Arc2(), site);
    }
}

bool ApxBiarc::MayMeet(const Box& box) const {
    switch (form) {
    case kBiarcInvalid: return false;
    case kBiarcStraight: return SegmentMayMeet(P0(), P1(), box);
    case kBiarcSingleArc: return ArcMayMeet(Arc1(), box);
    default: return ArcMayMeet(Arc1(), box) || ArcMayMeet(Arc2(), box);
    }
}

void ApxBiarc::SetBand(double upper, double lower) {
    upOk1 = loOk1 = upOk2 = loOk2 = true;
    if (form == kBiarcInvalid) return;
    if (form == kBiarcStraight) {
        const Vec2 n = Unit(Perp(P1() - P0()));
        up0 = P0() + upper * n;
        up1 = P1() + upper * n;
        lo0 = P0() + lower * n;
        lo1 = P1() + lower * n;
        return;
    }
    if (form == kBiarcSingleArc) {
        upOk1 = OffsetArc(centre1, radius1, ccw1, upper, P0(), P1(), up0, up1);
        loOk1 = OffsetArc(centre1, radius1, ccw1, lower, P0(), P1(), lo0, lo1);
        return;
    }
    upOk1 = OffsetArc(centre1, radius1, ccw1, upper, P0(), junction, up0, upJ);
    loOk1 = OffsetArc(centre1, radius1, ccw1, lower, P0(), junction, lo0, loJ);
    upOk2 = OffsetArc(centre2, radius2, ccw2, upper, junction, P1(), upJ, up1);
    loOk2 = OffsetArc(centre2, radius2, ccw2, lower, junction, P1(), loJ, lo1);
}

bool ApxBiarc::SegmentInBand(Vec2 p, Vec2 q) const {
    switch (form) {
    case kBiarcInvalid: return true;
    case kBiarcStraight: return !SegmentsIntersect(p, q, up0, up1) && !SegmentsIntersect(p, q, lo0, lo1);
    case kBiarcSingleArc:
        return !(upOk1 && SegmentArcIntersect(p, q, {centre1, up0, up1, ccw1})) &&
               !(loOk1 && SegmentArcIntersect(p, q, {centre1, lo0, lo1, ccw1}));
    default:
        return !(upOk1 && SegmentArcIntersect(p, q, {centre1, up0, upJ, ccw1})) &&
               !(upOk2 && SegmentArcIntersect(p, q, {centre2, upJ, up1, ccw2})) &&
               !(loOk1 && SegmentArcIntersect(p, q, {centre1, lo0, loJ, ccw1})) &&
               !(loOk2 && SegmentArcIntersect(p, q, {centre2, loJ, lo1, ccw2}));
    }
}

BiarcBandWalk::BiarcBandWalk(const ApxBiarc& e) : e_(e) {
    if (e.form == kBiarcSingleArc) {
        AddCentre(e.centre1, e.ccw1);
        AddOffset(e.up0, e.up1, e.upOk1);
        AddOffset(e.lo0, e.lo1, e.loOk1);
    } else if (e.TwoArcs()) {
        AddCentre(e.centre1, e.ccw1);
        AddOffset(e.up0, e.upJ, e.upOk1);
        AddOffset(e.lo0, e.loJ, e.loOk1);
        AddCentre(e.centre2, e.ccw2);
        AddOffset(e.upJ, e.up1, e.upOk2);
        AddOffset(e.loJ, e.lo1, e.loOk2);
    }
    arcs_ = centreCount_ > 0;
}

void BiarcBandWalk::AddCentre(Vec2 c, bool ccw) {
    Centre& k = centres_[centreCount_++];
    k.c = c;
    k.ccw = ccw;
    k.count = 0;
}

void BiarcBandWalk::AddOffset(const Vec2& a, const Vec2& b, bool ok) {
    if (!ok) return;
    Centre& k = centres_[centreCount_ - 1];
    Offset& o = k.offsets[k.count++];
    o.a = &a;
    o.b = &b;
    // The segment-arc predicate's own quick tests, on the same values.
    const detail::QuickRadii q = detail::QuickRadiiOf(Dist2(k.c, a));
    o.inside = q.inside;
    o.outside = q.outside;
}

bool BiarcBandWalk::Clears(Vec2 a, Vec2 b, double eps) const {
    if (!arcs_ || !(eps >= 0.0)) return false;
    const Vec2 d = b - a;
    const double l2 = Norm2(d);
    for (int i = 0; i < centreCount_; ++i) {
        const Centre& k = centres_[i];
        // All points within eps of ab lie between these distances from the centre
        // (the distance to a point is convex along a segment).
        const double farthest = std::max(Dist(k.c, a), Dist(k.c, b)) + eps;
        const double f = l2 > 0.0 ? std::clamp(Dot(k.c - a, d) / l2, 0.0, 1.0) : 0.0;
        const double nearest = Dist(k.c, a + f * d) - eps;
        for (int j = 0; j < k.count; ++j) {
            const Offset& o = k.offsets[j];
            // Wholly inside the offset circle or wholly outside it: every edge there
            // passes the quick tests that Edge makes. The relative and absolute slack
            // lies far above the rounding of a squared distance in the unit square and
            // far below the quick tests' margin.
            if (!(farthest < std::sqrt(o.inside) * (1.0 - 1e-12) - 1e-14) &&
                !(nearest > std::sqrt(o.outside) * (1.0 + 1e-12) + 1e-14))
                return false;
        }
    }
    return true;
}

bool BiarcBandWalk::Edge(Vec2 p, Vec2 q) {
    if (!arcs_) return e_.SegmentInBand(p, q);
    const bool continues = havePrev_ && prev_ == p;
    prev_ = q;
    havePrev_ = true;
    const Vec2 d = q - p;
    const double l2 = Norm2(d);
    for (int i = 0; i < centreCount_; ++i) {
        Centre& k = centres_[i];
        k.d0 = continues ? k.d1 : Dist2(k.c, p);
        k.d1 = Dist2(k.c, q);
    }
    for (int i = 0; i < centreCount_; ++i) {
        const Centre& k = centres_[i];
        // Every point of the edge is at least this far (squared) from the centre,
        // since the squared distance along it falls below the chord between its ends
        // by at most a quarter of the squared length.
        const double least = std::min(k.d0, k.d1) - 0.25 * l2;
        bool haveNear = false;
        double near = 0.0;
        for (int j = 0; j < k.count; ++j) {
            const Offset& o = k.offsets[j];
            // Wholly inside the circle (which is convex), or wholly outside it by more
            // than the margin: no crossing, as the predicate would find.
            if (k.d0 < o.inside && k.d1 < o.inside) continue;
            if (least > o.outside) continue;
            if (!haveNear) {
                const double f = l2 > 0.0 ? std::clamp(Dot(k.c - p, d) / l2, 0.0, 1.0) : 0.0;
                near = Dist2(k.c, p + f * d);
                haveNear = true;
            }
            if (near > o.outside) continue;
            if (SegmentArcIntersect(p, q, {k.c, *o.a, *o.b, k.ccw})) return false;
        }
    }
    return true;
}

BiarcSiteWalk::BiarcSiteWalk(const ApxBiarc& e) : e_(e) {
    if (e.form != kBiarcSingleArc && !e.TwoArcs()) return;
    const auto add = [&](const Arc& arc) {
        Circle& k = circles_[count_++];
        k.arc = arc;
        // The segment-arc predicate's own quick tests, on the same values.
        k.r2 = Dist2(arc.c, arc.a);
        const detail::QuickRadii q = detail::QuickRadiiOf(k.r2);
        k.inside = q.inside;
        k.outside = q.outside;
    };
    add(e.Arc1());
    if (e.TwoArcs()) add(e.Arc2());
}

bool BiarcSiteWalk::MayMeet(const Box& box) {
    if (count_ == 0) return e_.MayMeet(box);
    if (!boxLimits_) {
        // Only a walk over the site index asks, so the limits wait for its first box.
        for (int i = 0; i < count_; ++i) {
            Circle& k = circles_[i];
            k.boxInside = k.r2 * (1.0 - 1e-8);
            k.boxOutside = k.r2 * (1.0 + 1e-8) + 1e-24;
            k.sector = Orientation(k.arc.c, k.arc.a, k.arc.b, kOrientEps) == (k.arc.ccw ? 1 : -1);
        }
        boxLimits_ = true;
    }
    // ArcMayMeet for each arc in turn, as the element's MayMeet asks it.
    for (int i = 0; i < count_; ++i) {
        const Circle& k = circles_[i];
        const Vec2 c = k.arc.c;
        if (!std::isfinite(k.r2) || !box.Usable()) return true;
        const double far = box.FarDist2(c), near = box.Dist2(c);
        if (!std::isfinite(far)) return true;
        if (far < k.boxInside || near > k.boxOutside) continue;
        if (!k.sector) return true;
        const int turn = k.arc.ccw ? 1 : -1;
        const Vec2 corners[4] = {{box.minX, box.minY}, {box.maxX, box.minY}, {box.minX, box.maxY}, {box.maxX, box.maxY}};
        const auto beyond = [&](Vec2 end, double side) {
            for (Vec2 x : corners)
                if (!(side * turn * Cross(end - c, x - c) > 4e-12)) return false;
            return true;
        };
        if (!(beyond(k.arc.a, -1.0) || beyond(k.arc.b, 1.0))) return true;
    }
    return false;
}

bool BiarcSiteWalk::Crosses(const BoundarySite& site) {
    if (count_ > 0 && site.kind == SiteKind::Arc) {
        havePrev_ = false;
        // A band's arc sites are short arcs round the curve's corners, most of them
        // plainly inside or outside the element's circles.
        const Arc other{site.centre, site.start, site.end, site.ccw};
        for (int i = 0; i < count_; ++i) {
            const Circle& k = circles_[i];
            if (!ArcPlainlyMissesArc(k.arc, k.r2, other) && ArcsIntersect(k.arc, other)) return true;
        }
        return false;
    }
    if (count_ == 0 || site.kind != SiteKind::Segment) {
        havePrev_ = false;
        return e_.CrossesSite(site);
    }
    const Vec2 p = site.start, q = site.end;
    const bool continues = havePrev_ && prev_ == p;
    prev_ = q;
    havePrev_ = true;
    for (int i = 0; i < count_; ++i) {
        Circle& k = circles_[i];
        k.d0 = continues ? k.d1 : Dist2(k.arc.c, p);
        k.d1 = Dist2(k.arc.c, q);
    }
    const double l2 = Dist2(p, q);
    for (int i = 0; i < count_; ++i) {
        const Circle& k = circles_[i];
        // Wholly inside the circle, or (see BiarcBandWalk::Edge) wholly outside it by
        // more than the margin: the predicate finds no crossing.
        if (k.d0 < k.inside && k.d1 < k.inside) continue;
        if (std::min(k.d0, k.d1) - 0.25 * l2 > k.outside) continue;
        if (SegmentArcIntersect(p, q, k.arc)) return true;
    }
    return false;
}

void ApxBiarc::AppendSamples(std::vector<Vec2>& out, int perPiece) const {
    if (form == kBiarcInvalid || form == kBiarcStraight) return SampleLine(P0(), P1(), perPiece, out);
    SampleArc(Arc1(), perPiece, out);
    if (TwoArcs()) SampleArc(Arc2(), perPiece, out);
}

// ---- filters ----

bool SegmentMayMeet(Vec2 a, Vec2 b, const Box& box) {
    if (!box.Usable() || !std::isfinite(box.minX) || !std::isfinite(box.maxX) || !std::isfinite(box.minY) ||
        !std::isfinite(box.maxY))
        return true;
    const double l2 = Norm2(b - a);
    if (!(l2 > 0.0) || !std::isfinite(l2)) return true;
    // The segment's own reach (an end of a site within 1e-12 / |ab| of its line meets
    // it) and the sites' reach towards it.
    const double reach = 2e-12 / std::sqrt(l2) + 1e-12 + box.reach;
    if (!std::isfinite(reach)) return true;
    if (std::min(a.x, b.x) - reach > box.maxX || std::max(a.x, b.x) + reach < box.minX ||
        std::min(a.y, b.y) - reach > box.maxY || std::max(a.y, b.y) + reach < box.minY)
        return false;
    // Twice the signed areas of the corners against ab; all beyond the orientation
    // tolerance on one side means no site in the box reaches the line.
    const Vec2 d = b - a;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (Vec2 c : {Vec2{box.minX, box.minY}, Vec2{box.maxX, box.minY}, Vec2{box.minX, box.maxY}, Vec2{box.maxX, box.maxY}}) {
        const double v = Cross(d, c - a);
        lo = std::min(lo, v), hi = std::max(hi, v);
    }
    // The sites' reach moves a corner by up to that distance off the line.
    const double slack = 4e-12 + std::sqrt(l2) * box.reach;
    return !(lo > slack || hi < -slack);
}

bool ArcMayMeet(const Arc& arc, const Box& box) {
    const Vec2 c = arc.c;
    const double r2 = Dist2(c, arc.a);
    if (!std::isfinite(r2) || !box.Usable()) return true;
    const double far = box.FarDist2(c), near = box.Dist2(c);
    if (!std::isfinite(far)) return true;
    if (far < r2 * (1.0 - 1e-8) || near > r2 * (1.0 + 1e-8) + 1e-24) return false;
    // Within a sweep below a half turn the sector is where both rays agree; a box
    // wholly on the far side of either ray (beyond the orientation tolerance) is
    // outside it. Larger sweeps are left to the exact test.
    const int turn = arc.ccw ? 1 : -1;
    if (Orientation(c, arc.a, arc.b, kOrientEps) != turn) return true;
    const Vec2 corners[4] = {{box.minX, box.minY}, {box.maxX, box.minY}, {box.minX, box.maxY}, {box.maxX, box.maxY}};
    const auto beyond = [&](Vec2 end, double side) {
        for (Vec2 x : corners)
            if (!(side * turn * Cross(end - c, x - c) > 4e-12)) return false;
        return true;
    };
    return !(beyond(arc.a, -1.0) || beyond(arc.b, 1.0));
}

// ---- fillet and joins ----

bool FilletArc(Vec2 s, Vec2 e, const Arc& arc, double rho, Fillet& out) {
    const double bigR = Dist(arc.a, arc.c);
    if (!(bigR >= 1e-12) || !(rho >= 1e-12)) return false;
    const double len = Dist(s, e);
    const Vec2 u = Unit(e - s);
    Vec2 t = Unit(Perp(arc.a - arc.c));
    if (!arc.ccw) t = -t;
    const double o = Cross(u, t);
    double side, k;
    if (std::fabs(o) < kSin4Deg) {
        if (Dot(u, t) > 0.0) return false;
        side = arc.ccw ? -rho : rho;
        k = rho;
    } else {
        side = o > 0.0 ? rho : -rho;
        const bool concave = (o > 0.0) == arc.ccw;
        k = concave ? -rho : rho;
    }
    if (!(bigR + k > 1e-10)) return false;
    const double f = (bigR + k) / bigR;
    const Arc offset{arc.c, arc.c + f * (arc.a - arc.c), arc.c + f * (arc.b - arc.c), arc.ccw};
    double lambda[2];
    Vec2 pts[2];
    const int n = LineArcIntersections(s + side * Perp(u), u, offset, lambda, pts);
    for (int i = 0; i < n; ++i) {
        if (!(lambda[i] > 1e-10 && lambda[i] < len - 1e-10)) continue;
        const Vec2 lineTp = s + lambda[i] * u;
        const Vec2 arcTp = arc.c + (bigR / (bigR + k)) * (pts[i] - arc.c);
        const bool ccw = side > 0.0;
        if (!InArcSector(arcTp, arc, false)) continue;
        if (NearlyAlong(pts[i], lineTp, arcTp, ccw)) continue;
        if (NearlyAlong(arc.c, arcTp, arc.b, arc.ccw)) continue;
        if (!(Dist2(lineTp, arcTp) > 1e-20) || !(Dist2(arcTp, arc.b) > 1e-20)) continue;
        out = {lineTp, arcTp, pts[i], ccw};
        return true;
    }
    return false;
}

bool IsStraightElement(const ApxElem& e) {
    return e.kind == kSegment || (e.kind == kBiarc && static_cast<const ApxBiarc&>(e).form == kBiarcStraight);
}

void StraightJoinEnds(const ApxElem& line, const ApxElem& neighbour, double x, BreakPoint& s, BreakPoint& e) {
    const Vec2 dL = line.P1() - line.P0(), dN = neighbour.P1() - neighbour.P0();
    const Vec2 uL = Unit(dL), uN = Unit(dN);
    const double c = x * std::min(Length(dL), Length(dN));
    s = line.start;
    e = neighbour.end;
    s.pos = line.P1() - c * uL;
    s.tangent = uL;
    e.pos = neighbour.P0() + c * uN;
    e.tangent = uN;
}

std::unique_ptr<ApxElem> JoinBiarc(const ApxElem& line, const ApxElem& neighbour, double x, bool atEnd) {
    const Vec2 dL = line.P1() - line.P0();
    if (IsStraightElement(neighbour)) {
        if (!atEnd) return nullptr;
        BreakPoint s, e;
        StraightJoinEnds(line, neighbour, x, s, e);
        return std::make_unique<ApxBiarc>(s, e, 0.0);
    }
    if (neighbour.kind != kBiarc) return nullptr;
    const auto& n = static_cast<const ApxBiarc&>(neighbour);
    if (n.form <= kBiarcStraight) return nullptr;
    Fillet f;
    if (atEnd) {
        const Arc arc = n.Arc1();
        if (!FilletArc(line.P0(), line.P1(), arc, x * std::min(Length(dL), n.radius1), f)) return nullptr;
        BreakPoint s = line.start, e = neighbour.end;
        s.pos = f.lineTangent;
        e.pos = f.arcTangent;
        return std::make_unique<ApxBiarc>(f.centre, s, e, f.ccw);
    }
    const bool single = n.form == kBiarcSingleArc;
    const Arc last = single ? n.Arc1() : n.Arc2();
    const Arc back{last.c, last.b, last.a, !last.ccw};
    const double r = single ? n.radius1 : n.radius2;
    if (!FilletArc(line.P1(), line.P0(), back, x * std::min(Length(dL), r), f)) return nullptr;
    BreakPoint s = neighbour.start, e = line.end;
    s.pos = f.arcTangent;
    e.pos = f.lineTangent;
    return std::make_unique<ApxBiarc>(f.centre, s, e, !f.ccw);
}

}  // namespace apx
