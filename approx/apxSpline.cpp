#include "apxSpline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace apx {

namespace {

constexpr int kMaxDepth = 20;

bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

Vec2 Mid(Vec2 a, Vec2 b) { return 0.5 * (a + b); }

bool InSector(Vec2 x, Vec2 c, Vec2 a, Vec2 b, bool ccw) { return InArcSector(x, {c, a, b, ccw}, false); }

}  // namespace

ApxSpline::ApxSpline(const BreakPoint& s, const BreakPoint& e, double x, double flatness)
    : ApxElem(s, e, kSpline), tol_(flatness), tol2_(flatness * flatness) {
    if (P0() == P1()) {
        valid = false;
        return;
    }
    const double c = Dist(P0(), P1()) / 3.0;
    ctrl1 = P0() + (c * (1.0 + 0.9 * x)) * start.tangent;
    ctrl2 = P1() - (c * (1.0 - 0.9 * x)) * end.tangent;
    Flatten();
}

void ApxSpline::Flatten() {
    if (!polyline.empty()) return;
    polyline.push_back(P0());
    struct Piece {
        Vec2 p1, p2, p3, p4;
        int depth;
    };
    // Depth first, each split leaving one half waiting: at most kMaxDepth + 1 wait.
    Piece stack[kMaxDepth + 2];
    std::size_t top = 0;
    stack[top++] = {P0(), ctrl1, ctrl2, P1(), 0};
    polyline.reserve(32);
    while (top > 0) {
        const Piece k = stack[--top];
        const Vec2 f = k.p4 - k.p1;
        const double f2 = Norm2(f);
        bool flat = std::fabs(k.p1.x) < 1e-8 && std::fabs(k.p1.y) < 1e-8 && std::fabs(k.p2.x) < 1e-8 &&
                    std::fabs(k.p2.y) < 1e-8 && std::fabs(k.p3.x) < 1e-8 && std::fabs(k.p3.y) < 1e-8 &&
                    std::fabs(k.p4.x) < 1e-8 && std::fabs(k.p4.y) < 1e-8;
        if (!flat && f2 > 0.0) {
            const double c2 = Cross(f, k.p2 - k.p1), c3 = Cross(f, k.p3 - k.p1);
            flat = c2 * c2 / f2 < tol2_ && c3 * c3 / f2 < tol2_ &&
                   (Orientation(k.p1, k.p1 + Perp(f), k.p2, kOrientEps) != 1 || Dist2(k.p1, k.p2) < tol2_) &&
                   (Orientation(k.p4, k.p4 + Perp(f), k.p3, kOrientEps) != -1 || Dist2(k.p3, k.p4) < tol2_);
        }
        // The depth bound, four coincident points and non-finite points end a branch
        // at once: splitting them again would never become flat.
        const bool coincident = k.p1 == k.p2 && k.p2 == k.p3 && k.p3 == k.p4;
        const bool finite = Finite(k.p1) && Finite(k.p2) && Finite(k.p3) && Finite(k.p4);
        if (flat || coincident || !finite || k.depth >= kMaxDepth) {
            polyline.push_back(k.p4);
            continue;
        }
        const Vec2 a = Mid(k.p1, k.p2), b = Mid(k.p2, k.p3), c = Mid(k.p3, k.p4);
        const Vec2 ab = Mid(a, b), bc = Mid(b, c), m = Mid(ab, bc);
        stack[top++] = {m, bc, c, k.p4, k.depth + 1};
        stack[top++] = {k.p1, a, ab, m, k.depth + 1};
    }
    BuildTree();
}

void ApxSpline::SetControlPoints(Vec2 c1, Vec2 c2) {
    ctrl1 = c1;
    ctrl2 = c2;
    cached_ = false;
    normalsKnown_ = false;
    hintLeaf_ = 0;
    polyline.clear();
    tree_.Clear();
    reach_.clear();
    if (valid) Flatten();
}

namespace {

// The predicates let two segments meet when an end of one lies within 1e-12 / (the
// other's length) of the other's line, and the projection test of SignedDistance
// accepts a point up to 1e-12 / (the piece's length) past either end of a piece.
// Boxes are widened by these reaches (twice over, and by 1e-12 for rounding), so
// that a box test only ever rules out what the exact tests would rule out too.
constexpr double kReach = 1e-6;

double Reach(Vec2 a, Vec2 b) {
    const double l2 = Norm2(b - a);
    return l2 > 0.0 ? 2e-12 / std::sqrt(l2) + 1e-12 : std::numeric_limits<double>::infinity();
}

}  // namespace

void ApxSpline::BuildTree() {
    const std::size_t pieces = polyline.size() < 2 ? 0 : polyline.size() - 1;
    reach_.resize(pieces);
    tree_.Build(pieces, [&](std::size_t i, Box& box) {
        const Vec2 a = polyline[i], b = polyline[i + 1];
        const double m = reach_[i] = Reach(a, b);
        box.Add(Vec2{std::min(a.x, b.x) - m, std::min(a.y, b.y) - m});
        box.Add(Vec2{std::max(a.x, b.x) + m, std::max(a.y, b.y) + m});
    });
}

bool ApxSpline::PolylineMeetsSegment(Vec2 a, Vec2 b) const {
    // A site of zero length reaches without bound (and NaN coordinates fail every
    // comparison): those are tested piece by piece.
    Box q;
    q.Add(a);
    q.Add(b);
    q.Inflate(Reach(a, b));
    const bool filter = q.Usable() && std::isfinite(q.minX) && std::isfinite(q.maxX);
    const auto meets = [&](std::size_t first, std::size_t end) {
        for (std::size_t k = first; k < end; ++k) {
            const Vec2 p = polyline[k], r = polyline[k + 1];
            const double m = reach_[k];
            if (filter && (std::min(p.x, r.x) - m > q.maxX || std::max(p.x, r.x) + m < q.minX ||
                           std::min(p.y, r.y) - m > q.maxY || std::max(p.y, r.y) + m < q.minY))
                continue;
            if (SegmentsIntersect(p, r, a, b)) return true;
        }
        return false;
    };
    if (!filter) return meets(0, tree_.Items());
    return tree_.ForEachLeaf([&](const Box& box) { return box.Overlaps(q); }, meets);
}

bool ApxSpline::CrossesSite(const BoundarySite& site) const {
    if (polyline.size() < 2) return false;
    switch (site.kind) {
    case SiteKind::Segment: return PolylineMeetsSegment(site.start, site.end);
    case SiteKind::Arc: {
        const Arc arc{site.centre, site.start, site.end, site.ccw};
        // A piece meets the arc only where it comes within rounding of its circle.
        const double r = Dist(site.centre, site.start);
        Box q;
        q.Add(site.centre);
        q.Inflate(r * (1.0 + 1e-9) + kReach);
        const bool filter = q.Usable() && std::isfinite(q.minX) && std::isfinite(q.maxX);
        const auto meets = [&](std::size_t first, std::size_t end) {
            for (std::size_t k = first; k < end; ++k) {
                const Vec2 p = polyline[k], t = polyline[k + 1];
                if (filter && (std::min(p.x, t.x) > q.maxX || std::max(p.x, t.x) < q.minX ||
                               std::min(p.y, t.y) > q.maxY || std::max(p.y, t.y) < q.minY))
                    continue;
                if (SegmentArcIntersect(p, t, arc)) return true;
            }
            return false;
        };
        if (!filter) return meets(0, tree_.Items());
        return tree_.ForEachLeaf([&](const Box& box) { return box.Overlaps(q); }, meets);
    }
    case SiteKind::Polyline: {
        Vec2 from = site.start;
        const auto piece = [&](Vec2 to) {
            const bool hit = PolylineMeetsSegment(from, to);
            from = to;
            return hit;
        };
        for (Vec2 p : site.points)
            if (piece(p)) return true;
        return piece(site.end);
    }
    default: return false;
    }
}

bool ApxSpline::MayMeet(const Box& box) const {
    if (polyline.size() < 2) return false;
    if (!box.Usable() || !std::isfinite(box.minX) || !std::isfinite(box.maxX)) return true;
    Box q = box;
    q.Inflate(kReach + box.reach);
    if (!std::isfinite(q.minX) || !std::isfinite(q.maxX)) return true;
    return tree_.ForEachLeaf([&](const Box& b) { return b.Overlaps(q); },
                             [](std::size_t, std::size_t) { return true; });
}

void ApxSpline::SetBand(double up, double lo) {
    upper = up;
    lower = lo;
    if (valid) Flatten();
}

void ApxSpline::NearestOnPiece(std::size_t i, Vec2 x, double& delta, bool& left) const {
    const Vec2 a = polyline[i], b = polyline[i + 1];
    const Vec2 f = Perp(b - a);
    const double l2 = Norm2(b - a);
    if (l2 > 0.0 && Orientation(a, a + f, x, kOrientEps) != 1 && Orientation(b, b + f, x, kOrientEps) != -1) {
        const double c = Cross(b - a, x - b);
        const double d = c * c / l2;
        if (d < delta) {
            delta = d;
            left = Orientation(a, b, x, kOrientEps) == 1;
        }
    }
    if (i + 2 < polyline.size()) {
        const Vec2 c = polyline[i + 2];
        const double w = Dist2(x, b);
        if (w < delta) {
            const int t = Orientation(a, b, c, kOrientEps);
            if (t == -1) {
                if (InSector(x, b, b + Perp(b - a), b + Perp(c - b), false)) {
                    delta = w;
                    left = true;
                }
            } else if (t == 0) {
                delta = w;
                left = Orientation(a, b, x, kOrientEps) == 1;
            } else if (InSector(x, b, b - Perp(b - a), b - Perp(c - b), true)) {
                delta = w;
                left = false;
            }
        }
    }
}

double ApxSpline::SignedDistance(Vec2 x) const {
    // The nearest candidate over all pieces in order, the first of equals winning.
    // A bound from the pieces near x (and the two end points, which always count)
    // rules out every leaf whose box lies further away: none of its candidates
    // could be the nearest, so skipping it leaves the same winner.
    double bound = std::min(Dist2(x, P0()), Dist2(x, P1()));
    bool unused = false;
    const bool prune = tree_.Usable() && tree_.Items() > BoxTree::kLeaf && std::isfinite(x.x) && std::isfinite(x.y);
    if (prune) {
        const std::size_t near = tree_.NearLeaf(x) * BoxTree::kLeaf;
        for (std::size_t i = near; i < std::min(tree_.Items(), near + BoxTree::kLeaf); ++i)
            NearestOnPiece(i, x, bound, unused);
    }
    // Rounding of the candidates' own arithmetic, far inside these margins.
    const double limit = bound * (1.0 + 1e-6) + 1e-28;
    double delta = std::numeric_limits<double>::max();
    bool left = false;
    const auto scan = [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            const double before = delta;
            NearestOnPiece(i, x, delta, left);
            if (delta != before) hintLeaf_ = i / BoxTree::kLeaf;
        }
        return false;
    };
    if (prune)
        tree_.ForEachLeaf([&](const Box& box) { return !(box.Dist2(x) > limit); }, scan);
    else
        scan(0, tree_.Items());
    // Nearest to an end point: the side of that end's tangent line decides, both
    // ways. Clearing the flag only would leave a point just behind the start on
    // the left with whatever sign was found before (negative when nothing was),
    // and the input's own first vertex often lies there.
    const auto endPoint = [&](Vec2 p, Vec2 t) {
        const double w = Dist2(x, p);
        if (w < delta) {
            delta = w;
            left = Orientation(p, p + t, x, kOrientEps) != -1;
        }
    };
    endPoint(P0(), start.tangent);
    endPoint(P1(), end.tangent);
    const double d = std::sqrt(delta);
    return left ? d : -d;
}

bool ApxSpline::PointPasses(Vec2 x) const {
    if (cached_ && x == cachedPoint_) return true;
    const Vec2 p0 = P0(), p1 = P1();
    if (!normalsKnown_) {
        normalsMeet_ = IntersectLines(p0, Perp(start.tangent), p1, Perp(end.tangent), normalsPoint_);
        turnsLeft_ = Orientation(p0, p0 + start.tangent, p1, kOrientEps) == 1;
        normalsKnown_ = true;
    }
    const Vec2 o = normalsPoint_;
    const bool meet = normalsMeet_;
    // On the concave side beyond both end normals: inside without a distance.
    if (turnsLeft_) {
        if (Orientation(p0, p1, x, kOrientEps) == 1 && meet && InSector(x, o, p0, p1, false)) return true;
    } else if (Orientation(p0, p1, x, kOrientEps) == -1 && meet && InSector(x, o, p0, p1, true)) {
        return true;
    }
    // Nearer to some candidate than either offset: whichever candidate is nearest,
    // the distance lies inside, on either side. The input's points follow the
    // polyline, so the pieces near the last point tried are checked.
    if (std::isfinite(x.x) && std::isfinite(x.y) && tree_.Items() > 0) {
        const double margin = std::min(upper - 1e-10, -(lower + 1e-10));
        const std::size_t leaves = (tree_.Items() + BoxTree::kLeaf - 1) / BoxTree::kLeaf;
        double bound = std::min(Dist2(x, P0()), Dist2(x, P1()));
        bool unused = false;
        for (std::size_t leaf = std::min(hintLeaf_, leaves - 1); leaf < std::min(leaves, hintLeaf_ + 2); ++leaf) {
            for (std::size_t i = leaf * BoxTree::kLeaf; i < std::min(tree_.Items(), (leaf + 1) * BoxTree::kLeaf); ++i)
                NearestOnPiece(i, x, bound, unused);
            if (margin > 0.0 && std::sqrt(bound) < margin) {
                hintLeaf_ = leaf;
                cachedPoint_ = x;
                cached_ = true;
                return true;
            }
        }
    }
    const double d = SignedDistance(x);
    cachedPoint_ = x;
    cached_ = true;
    return lower + 1e-10 < d && d < upper - 1e-10;
}

bool ApxSpline::SegmentInBand(Vec2 p, Vec2 q) const { return PointPasses(p) && PointPasses(q); }

double SplineFlatnessOf(const Curve& curve) {
    return curve.splineFlatness > 0.0 ? curve.splineFlatness : 0.02 * (curve.m_dl - curve.m_dr);
}

std::unique_ptr<ApxElem> JoinSpline(const ApxElem& line, const ApxElem& neighbour, double x, bool atEnd, Vec2& c1,
                                    Vec2& c2, double flatness) {
    const Vec2 dL = line.P1() - line.P0();
    const Vec2 uL = Unit(dL);
    if (IsStraightElement(neighbour)) {
        if (!atEnd) return nullptr;
        BreakPoint s, e;
        StraightJoinEnds(line, neighbour, x, s, e);
        return std::make_unique<ApxSpline>(s, e, 0.0, flatness);
    }
    if (neighbour.kind != kSpline) return nullptr;
    const auto& n = static_cast<const ApxSpline&>(neighbour);
    const double lL = Length(dL), lN = Dist(n.P0(), n.P1());
    if (!(lL > 0.0) || !(lN > 0.0)) return nullptr;
    const double fL = x * std::min(1.0, lN / lL), fN = x * std::min(1.0, lL / lN);
    // De Casteljau at t: the halves (P0, a1, a2, s) and (s, b2, d2, P1).
    const double t = atEnd ? fN : 1.0 - fN;
    const auto lerp = [t](Vec2 a, Vec2 b) { return a + t * (b - a); };
    const Vec2 a1 = lerp(n.P0(), n.ctrl1), m = lerp(n.ctrl1, n.ctrl2), d2 = lerp(n.ctrl2, n.P1());
    const Vec2 a2 = lerp(a1, m), b2 = lerp(m, d2), sp = lerp(a2, b2);
    const Vec2 ts = Unit(b2 - a2);
    if (atEnd) {
        BreakPoint s = line.start, e = neighbour.end;
        s.pos = line.P1() - fL * dL;
        s.tangent = uL;
        e.pos = sp;
        e.tangent = ts;
        c1 = b2;
        c2 = d2;
        return std::make_unique<ApxSpline>(s, e, 0.0, flatness);
    }
    BreakPoint s = neighbour.start, e = line.end;
    s.pos = sp;
    s.tangent = ts;
    e.pos = line.P0() + fL * dL;
    e.tangent = uL;
    c1 = a1;
    c2 = a2;
    return std::make_unique<ApxSpline>(s, e, 0.0, flatness);
}

void ApxSpline::AppendSamples(std::vector<Vec2>& out, int perPiece) const {
    const int n = 4 * perPiece;
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, s = 1.0 - t;
        out.push_back(i == n ? P1()
                             : (s * s * s) * P0() + (3 * s * s * t) * ctrl1 + (3 * s * t * t) * ctrl2 + (t * t * t) * P1());
    }
}

}  // namespace apx
