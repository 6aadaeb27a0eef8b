#include "apxEllipse.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace apx {

namespace {

constexpr double kPi = std::numbers::pi;

bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Calls hit(a, b) for the segment site itself or for each piece of a polyline site;
// arc and point sites are never met (elliptic kinds see polygonised boundaries).
template <class F>
bool AnySitePiece(const BoundarySite& site, F hit) {
    if (site.kind == SiteKind::Segment) return hit(site.start, site.end);
    if (site.kind != SiteKind::Polyline) return false;
    Vec2 from = site.start;
    for (Vec2 p : site.points) {
        if (hit(from, p)) return true;
        from = p;
    }
    return hit(from, site.end);
}

struct Chords {
    Vec2 upStart, upEnd, loStart, loEnd;
};

Chords OffsetChords(Vec2 p0, Vec2 p1, double upper, double lower) {
    const Vec2 n = Unit(Perp(p1 - p0));
    return {p0 + upper * n, p1 + upper * n, p0 + lower * n, p1 + lower * n};
}

bool OutsideChords(Vec2 p, Vec2 q, Vec2 us, Vec2 ue, Vec2 ls, Vec2 le) {
    return !SegmentsIntersect(p, q, us, ue) && !SegmentsIntersect(p, q, ls, le);
}

// Frame coordinates of x in the ellipse's frame.
Vec2 ToFrame(Vec2 x, Vec2 c, Vec2 axis) { return {Dot(x - c, axis), Cross(axis, x - c)}; }

}  // namespace

// ---- elliptic arc ----

ApxEll::ApxEll(const BreakPoint& s, const BreakPoint& e, double x) : ApxElem(s, e, kEllipse) { Construct(x); }

void ApxEll::Construct(double x) {
    valid = false;
    straight = false;
    const Vec2 p0 = P0(), p1 = P1();
    const Vec2 t0 = Unit(start.tangent), t1 = Unit(end.tangent);
    if (!Finite(p0) || !Finite(p1) || !Finite(t0) || !Finite(t1) || !(Norm2(t0) > 0.5) || !(Norm2(t1) > 0.5)) return;
    const Vec2 m = 0.5 * (p0 + p1);
    const double g = Dist(p0, p1);
    if (!(g >= 1e-10)) return;
    const Vec2 u = (1.0 / g) * (p1 - p0);
    const int s0 = Orientation(p0, p0 + u, p0 + t0, kOrientEps);
    const int s1 = Orientation(p0, p0 + u, p1 + t1, kOrientEps);
    if (s0 == s1 || s0 == 0 || s1 == 0) {
        // No convex arc: an S-shape, or one tangent along the chord. Heading forward at
        // both ends, it is the straight segment, and the band decides whether that
        // fits. A noisy outline has S-shaped spans between most neighbouring break
        // points (their tangents swing several degrees either side of the chord), and
        // the search goes past a break point only once a span to it fits: with these
        // spans invalid it never reached the long, convex spans beyond, and fell back
        // to a line per break point. A biarc goes on by taking them as two arcs.
        // Within 10 degrees of the chord, so that the straight element turns by no
        // more than that where it meets its neighbours (noise swings tangents 7-10
        // degrees); beyond, the span stays invalid.
        const double sin10Deg = 0.17364817766693033;
        const bool nearChord = Orientation(p0, p0 + u, p0 + t0, sin10Deg) == 0 &&
                               Orientation(p0, p0 + u, p1 + t1, sin10Deg) == 0;
        if (nearChord && Orientation(p0, p0 + Perp(t0), p1, kOrientEps) == -1 && Dot(p1 - p0, t1) > 0.0) straight = valid = true;
        return;
    }

    Vec2 c, d;
    // Only tangents that nearly reverse are taken as parallel (the ends of one
    // diameter). Tangents that nearly agree belong to a flat arc of small turn: the
    // centre at the chord midpoint would give an ellipse squashed onto the chord, and
    // since every arc a tight band allows turns that little, no arc would fit.
    if (std::fabs(Cross(t0, t1)) < kSin2Deg && Dot(t0, t1) < 0.0) {
        c = m;
        if (std::fabs(Dot(u, t0)) < kSin2Deg) {
            // A half ellipse across the chord, stretched along the tangents by x.
            centre = m;
            axis = t0;
            axisLen1 = g * (1.0 + 0.9 * x);
            axisLen2 = g;
            ccw = Orientation(p0, p0 + t0, p1, kOrientEps) == 1;
            valid = std::isfinite(axisLen1) && axisLen1 > 0.0;
            return;
        }
        d = m + (g / 2.0) * t0;
    } else {
        Vec2 o;
        if (!IntersectLines(p0, t0, p1, t1, o)) return;
        const Vec2 n = Unit(m - o);
        // A normal parallel to the line through O and M has no foot on it: there is
        // no centre to take, so no element.
        Vec2 dd[2];
        if (!IntersectLines(p0, Perp(t0), o, n, dd[0]) || !IntersectLines(p1, Perp(t1), o, n, dd[1])) return;
        for (Vec2& di : dd)
            if (Dot(di - m, n) < 0.0) di = 2.0 * m - di;
        const Vec2 r = 0.5 * (dd[0] + dd[1]);
        c = r + 0.9 * x * (m - r);
        const Vec2 o2 = 2.0 * c - o;
        Vec2 k;
        if (!IntersectLines(o, t0, o2, t1, k)) return;
        d = c + std::sqrt(Dist(o, p0) * Dist(k, p0)) * t0;
    }
    // Conjugate semi-diameters to axes.
    const Vec2 h = p0 - c, k = d - c;
    centre = c;
    if (std::fabs(Dot(h, k)) > 1e-10) {
        const Vec2 e = Perp(h);
        const double d1 = Length(k + e), d2 = Length(k - e);
        axis = Unit((1.0 / d1) * (k + e) + (1.0 / d2) * (k - e));
        axisLen1 = d1 + d2;
        axisLen2 = std::fabs(d2 - d1);
    } else if (Length(k) > Length(h)) {
        axis = Unit(k);
        if (Orientation(c, c + axis, p0, kOrientEps) == -1) axis = -axis;
        axisLen1 = 2.0 * Length(k);
        axisLen2 = 2.0 * Length(h);
    } else {
        axis = Unit(h);
        axisLen1 = 2.0 * Length(h);
        axisLen2 = 2.0 * Length(k);
    }
    ccw = Orientation(p0, p0 + t0, p1, kOrientEps) == 1;
    // A flat or non-finite ellipse would divide by zero in every later test.
    valid = Finite(centre) && Finite(axis) && std::isfinite(axisLen1) && std::isfinite(axisLen2) &&
            axisLen1 > 1e-12 && axisLen2 > 1e-12;
}

EllipticArc ApxEll::Geometry() const {
    return {centre, axis, P0(), P1(), Unit(start.tangent), Unit(end.tangent), axisLen1, axisLen2, ccw};
}

Vec2 ApxEll::TangentAt(Vec2 x) const {
    if (straight || !valid) return Unit(P1() - P0());
    const double a = axisLen1 / 2.0, b = axisLen2 / 2.0;
    const Vec2 f = ToFrame(x, centre, axis);
    // Counter-clockwise along the ellipse is perp of the gradient (xi/a^2, eta/b^2).
    const Vec2 tf = Unit(Perp(Vec2{f.x / (a * a), f.y / (b * b)}));
    const Vec2 t = tf.x * axis + tf.y * Perp(axis);
    return ccw ? t : -t;
}

bool ApxEll::CrossesSite(const BoundarySite& site) const {
    if (!valid) return false;
    if (straight) return AnySitePiece(site, [&](Vec2 a, Vec2 b) { return SegmentsIntersect(P0(), P1(), a, b); });
    const EllipticArc arc = Geometry();
    return AnySitePiece(site, [&](Vec2 a, Vec2 b) { return SegmentCrossesEllipseArc(a, b, arc); });
}

void ApxEll::SetBand(double up, double lo) {
    if (!valid) return;
    cached_ = false;
    upper = up - 1e-10;
    lower = lo + 1e-10;
    if (straight) {
        const Chords ch = OffsetChords(P0(), P1(), up, lo);
        upStart = ch.upStart;
        upEnd = ch.upEnd;
        loStart = ch.loStart;
        loEnd = ch.loEnd;
    }
}

bool ApxEll::InEndZone(Vec2 x) const {
    Vec2 o;
    if (!IntersectLines(P0(), Perp(start.tangent), P1(), Perp(end.tangent), o)) return false;
    if (Orientation(P0(), P1(), x, kOrientEps) != (ccw ? 1 : -1)) return false;
    return InArcSector(x, {o, P0(), P1(), !ccw}, false);
}

ApxEll::Reach ApxEll::PointReach(Vec2 x, bool strict) const {
    double d;
    if (straight) {
        // Beyond the ends is off the segment's own stretch; across it, the offset.
        const Vec2 u = Unit(P1() - P0());
        const double along = Dot(x - P0(), u);
        if (along < 0.0 || along > Dist(P0(), P1())) return Reach::Beyond;
        d = Cross(u, x - P0());
    } else {
        if (InEndZone(x)) return Reach::Beyond;
        d = EllipseArcSignedDistance(x, Geometry());
    }
    const bool in = strict ? lower < d && d < upper : lower <= d && d <= upper;
    return in ? Reach::Inside : Reach::Outside;
}

bool ApxEll::SegmentInBand(Vec2 p, Vec2 q) const {
    if (!valid) return true;
    if (straight) return OutsideChords(p, q, upStart, upEnd, loStart, loEnd);
    if (!(cached_ && p == cachedPoint_) && PointReach(p, false) == Reach::Outside) return false;
    cachedPoint_ = q;
    cached_ = true;
    return PointReach(q, true) != Reach::Outside;
}

void ApxEll::AppendSamples(std::vector<Vec2>& out, int perPiece) const {
    if (straight || !valid) {
        for (int i = 1; i <= perPiece; ++i)
            out.push_back(i == perPiece ? P1() : P0() + (static_cast<double>(i) / perPiece) * (P1() - P0()));
        return;
    }
    const double a = axisLen1 / 2.0, b = axisLen2 / 2.0;
    const auto param = [&](Vec2 x) {
        const Vec2 f = ToFrame(x, centre, axis);
        return std::atan2(f.y / b, f.x / a);
    };
    const double phi0 = param(P0());
    double sweep = param(P1()) - phi0;
    if (ccw) {
        while (sweep < 0.0) sweep += 2.0 * kPi;
    } else {
        while (sweep > 0.0) sweep -= 2.0 * kPi;
    }
    for (int i = 1; i <= perPiece; ++i) {
        const double t = phi0 + sweep * i / perPiece;
        out.push_back(i == perPiece ? P1() : centre + (a * std::cos(t)) * axis + (b * std::sin(t)) * Perp(axis));
    }
}

// ---- bi-ellipse ----

ApxBiEll::ApxBiEll(const BreakPoint& s, const BreakPoint& e, double x) : ApxElem(s, e, kBiEllipse) {
    const Vec2 p0 = P0(), p1 = P1();
    const Vec2 t0 = Unit(s.tangent), t1 = Unit(e.tangent);
    const Vec2 u = Unit(p1 - p0);
    int s0 = Orientation(p0, p0 + u, p0 + t0, kSin2Deg);
    int s1 = Orientation(p0, p0 + u, p1 + t1, kSin2Deg);
    const bool forward = Orientation(p0, p0 + Perp(t0), p1, kOrientEps) == -1;
    if (s0 == 0 && s1 == 0 && forward) {
        // Both tangents within 2 degrees of the chord. Straight, unless they truly lie
        // off it: a span turning that little is what every curved element is at a
        // tight tolerance, and taken as straight it would never fit beyond the band's
        // width. Curved, it keeps the side its tangents give, and stays straight only
        // where no arc can be built.
        s0 = Orientation(p0, p0 + u, p0 + t0, kOrientEps);
        s1 = Orientation(p0, p0 + u, p1 + t1, kOrientEps);
        if ((s0 == 0 && s1 == 0) || !BuildArcs(x, s0, s1)) {
            first.reset();
            second.reset();
            straight = true;
        }
        return;
    }
    if (s0 == 0 || s1 == 0) {
        // One tangent within 2 degrees of the chord but the two on opposite sides of
        // it: a convex span, which one arc takes. Split at the middle point, the two
        // arcs left a band that the one arc kept (on a noisy outline many convex spans
        // have one tangent that close to the chord), and a corner of a half circle
        // closed by its diameter took two elements.
        const int e0 = Orientation(p0, p0 + u, p0 + t0, kOrientEps);
        const int e1 = Orientation(p0, p0 + u, p1 + t1, kOrientEps);
        if (e0 != 0 && e1 != 0 && e0 != e1) {
            s0 = e0;
            s1 = e1;
        }
    }
    BuildArcs(x, s0, s1);
}

bool ApxBiEll::BuildArcs(double x, int s0, int s1) {
    const Vec2 p0 = P0(), p1 = P1();
    const Vec2 t0 = Unit(start.tangent), t1 = Unit(end.tangent);
    const Vec2 u = Unit(p1 - p0);
    if (s0 != 0 && s1 != 0 && s0 != s1) {
        first = std::make_unique<ApxEll>(start, end, x);
        return first->valid;
    }
    const double len = Dist(p0, p1), h = len / 2.0;
    const Vec2 n = Perp(u);
    const double d0 = Dot(n, h * t0), d1 = Dot(n, h * t1);
    BreakPoint mid = start;
    mid.pos = 0.5 * (p0 + p1) + ((d0 - d1) / 2.0) * n;
    mid.offset = 0.0;
    mid.sideLimit = 0.0;
    // The middle tangent: that of a cubic with arms of a third of the chord along the
    // end tangents, at its middle (B'(1/2) is along (P1 - P0) - (L/6)(T0 + T1)). The
    // middle leg of a control polygon with arms of L/2.5 (a fifth of the chord left
    // along it) turned eight times as far from the chord: the S-shapes of a noisy
    // outline, whose tangents swing several degrees, got middle tangents of 30 degrees
    // and more and left any tight band. Where that tangent leaves a part without a
    // convex arc (the middle point lies well off the chord), the mean of the end
    // tangents mirrored about the parts' chords, which each part takes as a convex arc.
    mid.tangent = Unit((p1 - p0) - (len / 6.0) * (t0 + t1));
    first = std::make_unique<ApxEll>(start, mid, x);
    second = std::make_unique<ApxEll>(mid, end, x);
    if (first->valid && !first->straight && second->valid && !second->straight) return true;
    const auto mirror = [](Vec2 t, Vec2 d) { return 2.0 * Dot(t, d) * d - t; };
    mid.tangent = Unit(mirror(t0, Unit(mid.pos - p0)) + mirror(t1, Unit(p1 - mid.pos)));
    first = std::make_unique<ApxEll>(start, mid, x);
    second = std::make_unique<ApxEll>(mid, end, x);
    return first->valid && second->valid;
}

bool ApxBiEll::IsValid(bool relaxed) const {
    if (straight) return valid;
    return first && first->IsValid(relaxed) && (!second || second->IsValid(relaxed));
}

bool ApxBiEll::CrossesSite(const BoundarySite& site) const {
    if (straight) return AnySitePiece(site, [&](Vec2 a, Vec2 b) { return SegmentsIntersect(P0(), P1(), a, b); });
    return (first && first->CrossesSite(site)) || (second && second->CrossesSite(site));
}

void ApxBiEll::SetBand(double up, double lo) {
    if (straight) {
        const Chords ch = OffsetChords(P0(), P1(), up, lo);
        upStart = ch.upStart;
        upEnd = ch.upEnd;
        loStart = ch.loStart;
        loEnd = ch.loEnd;
        return;
    }
    cached_ = false;
    if (first) first->SetBand(up, lo);
    if (second) second->SetBand(up, lo);
}

bool ApxBiEll::SegmentInBand(Vec2 p, Vec2 q) const {
    if (straight) return OutsideChords(p, q, upStart, upEnd, loStart, loEnd);
    if (!first) return true;
    if (!second) return first->SegmentInBand(p, q);
    // Each point is held to the part whose stretch it lies along, and passes untested
    // only beyond the element's own ends. Held to both parts, a point just off the
    // junction on the far side of one part's chord (where that part's end zone does
    // not reach) was measured to that part's end and failed, however close it lay to
    // the other part: a noisy S-shape never fitted.
    const auto passes = [&](Vec2 x, bool strict) {
        const ApxEll::Reach r1 = first->PointReach(x, strict), r2 = second->PointReach(x, strict);
        if (r1 == ApxEll::Reach::Inside || r2 == ApxEll::Reach::Inside) return true;
        return (r1 == ApxEll::Reach::Beyond && Dot(x - P0(), start.tangent) <= 0.0) ||
               (r2 == ApxEll::Reach::Beyond && Dot(x - P1(), end.tangent) >= 0.0);
    };
    if (!(cached_ && p == cachedPoint_) && !passes(p, false)) return false;
    cachedPoint_ = q;
    cached_ = true;
    return passes(q, true);
}

void ApxBiEll::AppendSamples(std::vector<Vec2>& out, int perPiece) const {
    if (straight || !first) {
        for (int i = 1; i <= perPiece; ++i)
            out.push_back(i == perPiece ? P1() : P0() + (static_cast<double>(i) / perPiece) * (P1() - P0()));
        return;
    }
    first->AppendSamples(out, perPiece);
    if (second) second->AppendSamples(out, perPiece);
}

// ---- joins ----

namespace {

bool StraightEll(const ApxElem& e) {
    return e.kind == kSegment || (e.kind == kEllipse && static_cast<const ApxEll&>(e).straight);
}

bool StraightBiEll(const ApxElem& e) {
    return e.kind == kSegment || (e.kind == kBiEllipse && static_cast<const ApxBiEll&>(e).straight);
}

// An elliptic arc from a point on the line to a point on the curved arc n.
std::unique_ptr<ApxElem> JoinCurvedEll(const ApxElem& line, const ApxEll& n, double x, bool atEnd) {
    const double a = n.axisLen1 / 2.0, b = n.axisLen2 / 2.0;
    const auto param = [&](Vec2 p) {
        const Vec2 f = ToFrame(p, n.centre, n.axis);
        const double r = f.x / a;
        double phi = r > 1.0 ? 0.0 : r < -1.0 ? kPi : std::acos(r);
        if (f.y < 0.0) phi = 2.0 * kPi - phi;
        return phi;
    };
    double phiN = param(atEnd ? n.P0() : n.P1());
    double phiF = param(atEnd ? n.P1() : n.P0());
    if (atEnd == n.ccw) {
        if (phiN > phiF) phiF += 2.0 * kPi;
    } else if (phiN < phiF) {
        phiN += 2.0 * kPi;
    }
    const Vec2 chordL = line.P1() - line.P0();
    const double lL = Length(chordL), lN = Dist(n.P0(), n.P1());
    if (!(lL > 0.0) || !(lN > 0.0)) return nullptr;
    const double fL = x * std::min(1.0, lN / lL), fN = x * std::min(1.0, lL / lN);
    const double phi = phiN + fN * (phiF - phiN);
    const Vec2 px = n.axis, py = Perp(n.axis);
    const Vec2 onN = n.centre + (a * std::cos(phi)) * px + (b * std::sin(phi)) * py;
    const Vec2 tf = Unit(Vec2{-a * std::sin(phi), b * std::cos(phi)});
    Vec2 tN = tf.x * px + tf.y * py;
    if (!n.ccw) tN = -tN;
    const Vec2 uL = Unit(chordL);
    if (atEnd) {
        BreakPoint s = line.start, e = n.end;
        s.pos = line.P1() - fL * chordL;
        s.tangent = uL;
        e.pos = onN;
        e.tangent = tN;
        return std::make_unique<ApxEll>(s, e, 0.0);
    }
    BreakPoint s = n.start, e = line.end;
    s.pos = onN;
    s.tangent = tN;
    e.pos = line.P0() + fL * chordL;
    e.tangent = uL;
    return std::make_unique<ApxEll>(s, e, 0.0);
}

// The line-line blend, built as an element of kind T; only with the neighbour after the line.
template <class T>
std::unique_ptr<ApxElem> StraightJoin(const ApxElem& line, const ApxElem& neighbour, double x, bool atEnd) {
    if (!atEnd) return nullptr;
    BreakPoint s, e;
    StraightJoinEnds(line, neighbour, x, s, e);
    return std::make_unique<T>(s, e, 0.0);
}

}  // namespace

std::unique_ptr<ApxElem> JoinEll(const ApxElem& line, const ApxElem& neighbour, double x, bool atEnd) {
    if (StraightEll(neighbour)) return StraightJoin<ApxEll>(line, neighbour, x, atEnd);
    if (neighbour.kind != kEllipse) return nullptr;
    const auto& n = static_cast<const ApxEll&>(neighbour);
    if (!n.valid) return nullptr;
    return JoinCurvedEll(line, n, x, atEnd);
}

std::unique_ptr<ApxElem> JoinBiEll(const ApxElem& line, const ApxElem& neighbour, double x, bool atEnd) {
    if (StraightBiEll(neighbour)) return StraightJoin<ApxBiEll>(line, neighbour, x, atEnd);
    if (neighbour.kind != kBiEllipse) return nullptr;
    const auto& n = static_cast<const ApxBiEll&>(neighbour);
    const ApxEll* part = (atEnd || !n.second) ? n.first.get() : n.second.get();
    if (!part) return nullptr;
    return JoinEll(line, *part, x, atEnd);
}

}  // namespace apx
