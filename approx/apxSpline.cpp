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

// A search builds and drops thousands of candidates, one after another on each
// thread: their vectors' storage goes back to a few spares per thread and is taken
// again by the next candidate, instead of a malloc and free each time.
template <class T>
class Spares {
public:
    static std::vector<T> Take() {
        std::vector<std::vector<T>>& s = List();
        if (s.empty()) return {};
        std::vector<T> v = std::move(s.back());
        s.pop_back();
        return v;
    }
    // Leaves v empty, its storage kept as a spare or let go.
    static void Give(std::vector<T>& v) {
        std::vector<std::vector<T>>& s = List();
        // Only modest buffers are kept: a finely flattened cubic's is let go.
        if (v.capacity() > 0 && v.capacity() <= kMaxKept && s.size() < kMaxSpares) {
            v.clear();
            s.push_back(std::move(v));
        }
        v = std::vector<T>();
    }

private:
    static constexpr std::size_t kMaxSpares = 4;
    static constexpr std::size_t kMaxKept = 4096;
    static std::vector<std::vector<T>>& List() {
        thread_local std::vector<std::vector<T>> spares;
        return spares;
    }
};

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
}

ApxSpline::~ApxSpline() {
    Spares<Vec2>::Give(polyline_);
    Spares<Node>::Give(nodes_);
    Spares<PieceBox>::Give(boxes_);
}

bool ApxSpline::Stops(const Piece& k) const {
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
    if (flat) return true;
    // The depth bound, four coincident points and non-finite points end a branch
    // at once: splitting them again would never become flat.
    const bool coincident = k.p1 == k.p2 && k.p2 == k.p3 && k.p3 == k.p4;
    const bool finite = Finite(k.p1) && Finite(k.p2) && Finite(k.p3) && Finite(k.p4);
    return coincident || !finite || k.depth >= kMaxDepth;
}

namespace {

// De Casteljau at one half; both halves share the middle point bit for bit.
template <class Piece>
void Halve(const Piece& k, Piece& first, Piece& second) {
    const Vec2 p1 = k.p1, p4 = k.p4;
    const int depth = k.depth + 1;
    const Vec2 a = Mid(p1, k.p2), b = Mid(k.p2, k.p3), c = Mid(k.p3, p4);
    const Vec2 ab = Mid(a, b), bc = Mid(b, c), m = Mid(ab, bc);
    // Field by field: a whole piece assigned from a temporary went through a block
    // copy that cost more than the halving.
    first.p1 = p1, first.p2 = a, first.p3 = ab, first.p4 = m, first.depth = depth;
    second.p1 = m, second.p2 = bc, second.p3 = c, second.p4 = p4, second.depth = depth;
}

}  // namespace

void ApxSpline::FlattenPiece(const Piece& from) const {
    // Depth first, each split leaving one half waiting: at most kMaxDepth + 1 wait.
    Piece stack[kMaxDepth + 2];
    std::size_t top = 0;
    stack[top++] = from;
    while (top > 0) {
        // Read in place: Halve reads the whole piece before it writes its second
        // half over it.
        const Piece& k = stack[--top];
        if (Stops(k)) {
            polyline_.push_back(k.p4);
            continue;
        }
        Halve(k, stack[top + 1], stack[top]);
        top += 2;
    }
}

void ApxSpline::Flatten() const {
    if (flattened_ || !valid) return;
    flattened_ = true;
    if (polyline_.capacity() == 0) polyline_ = Spares<Vec2>::Take();
    polyline_.clear();
    polyline_.reserve(32);
    polyline_.push_back(P0());
    if (nodes_.empty()) {
        FlattenPiece({P0(), ctrl1, ctrl2, P1(), 0});
    } else {
        // The split nodes in curve order; a node never looked at is flattened as a
        // whole, which draws the very chords a flattening from the start would.
        int stack[2 * kMaxDepth + 4];
        std::size_t top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& n = nodes_[static_cast<std::size_t>(stack[--top])];
            if (n.child == kChord)
                polyline_.push_back(n.piece.p4);
            else if (n.child == kOpen)
                FlattenPiece(n.piece);
            else {
                stack[top++] = n.child + 1;
                stack[top++] = n.child;
            }
        }
        Spares<Node>::Give(nodes_);
        hintChord_ = -1;
    }
    BuildTree();
}

void ApxSpline::SetControlPoints(Vec2 c1, Vec2 c2) {
    ctrl1 = c1;
    ctrl2 = c2;
    cached_ = false;
    normalsKnown_ = false;
    hintLeaf_ = 0;
    flattened_ = false;
    polyline_.clear();
    nodes_.clear();
    hintChord_ = -1;
    tree_.Clear();
    boxes_.clear();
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

void ApxSpline::BuildTree() const {
    const std::size_t pieces = polyline_.size() < 2 ? 0 : polyline_.size() - 1;
    if (boxes_.capacity() == 0) boxes_ = Spares<PieceBox>::Take();
    boxes_.resize(pieces);
    tree_.Build(pieces, [&](std::size_t i, Box& box) {
        const Vec2 a = polyline_[i], b = polyline_[i + 1];
        const double m = Reach(a, b);
        PieceBox& k = boxes_[i];
        k.minX = std::min(a.x, b.x), k.minY = std::min(a.y, b.y);
        k.maxX = std::max(a.x, b.x), k.maxY = std::max(a.y, b.y);
        k.wideMinX = k.minX - m, k.wideMinY = k.minY - m, k.wideMaxX = k.maxX + m, k.wideMaxY = k.maxY + m;
        box.Add(Vec2{k.wideMinX, k.wideMinY});
        box.Add(Vec2{k.wideMaxX, k.wideMaxY});
    });
}

namespace {

// Whether the piece's widened box misses q (the very box its leaf's box holds, so
// a piece that q misses lies in no leaf q enters).
template <class PieceBox>
bool PieceMisses(const PieceBox& k, double minX, double minY, double maxX, double maxY) {
    return k.wideMinX > maxX || k.wideMaxX < minX || k.wideMinY > maxY || k.wideMaxY < minY;
}

// Whether a piece passes `meets` (which applies the box filter itself): every
// piece when the query box q cannot filter, else the pieces given, which are the
// only ones that can pass the filter, else those of the leaves q overlaps.
template <class Tree, class Meets>
bool AnyPieceMeets(const Tree& tree, const Box& q, bool filter, const std::uint32_t* pieces, std::size_t count,
                   const Meets& meets) {
    const auto range = [&](std::size_t first, std::size_t end) {
        for (std::size_t k = first; k < end; ++k)
            if (meets(k)) return true;
        return false;
    };
    if (!filter) return range(0, tree.Items());
    if (!pieces) return tree.ForEachLeaf([&](const Box& box) { return box.Overlaps(q); }, range);
    for (std::size_t i = 0; i < count; ++i)
        if (meets(pieces[i])) return true;
    return false;
}

}  // namespace

bool ApxSpline::PolylineMeetsSegment(Vec2 a, Vec2 b, const std::uint32_t* pieces, std::size_t count) const {
    // A site of zero length reaches without bound (and NaN coordinates fail every
    // comparison): those are tested piece by piece.
    Box q;
    q.Add(a);
    q.Add(b);
    q.Inflate(Reach(a, b));
    const bool filter = q.Usable() && std::isfinite(q.minX) && std::isfinite(q.maxX);
    const auto meets = [&](std::size_t k) {
        const Vec2 p = polyline_[k], r = polyline_[k + 1];
        return !(filter && PieceMisses(boxes_[k], q.minX, q.minY, q.maxX, q.maxY)) && SegmentsIntersect(p, r, a, b);
    };
    return AnyPieceMeets(tree_, q, filter, pieces, count, meets);
}

bool ApxSpline::CrossesSites(const BoundarySite* const* sites, std::size_t n, const Box& box) const {
    Flatten();
    if (polyline_.size() < 2) return false;
    // The pieces that the sites' own queries could test: each site's box, widened
    // by its reach, lies inside this one. Collected once for all sites, in order,
    // instead of one walk of the tree per site.
    Box q = box;
    q.Inflate(kReach + box.reach);
    constexpr std::size_t kMaxPieces = 128;
    std::uint32_t pieces[kMaxPieces];
    std::size_t count = 0;
    bool collected = tree_.Usable() && box.Usable() && std::isfinite(q.minX) && std::isfinite(q.maxX) &&
                     std::isfinite(q.minY) && std::isfinite(q.maxY);
    if (collected)
        tree_.ForEachLeaf([&](const Box& b) { return b.Overlaps(q); },
                          [&](std::size_t first, std::size_t end) {
                              for (std::size_t k = first; k < end; ++k) {
                                  if (PieceMisses(boxes_[k], q.minX, q.minY, q.maxX, q.maxY)) continue;
                                  if (count == kMaxPieces) {
                                      collected = false;
                                      return true;
                                  }
                                  pieces[count++] = static_cast<std::uint32_t>(k);
                              }
                              return false;
                          });
    // Segment sites, and the segments of polyline sites, wait for the pass over the
    // pieces below; arc sites are tested one by one.
    constexpr std::size_t kMaxSegments = 48;
    // Plain numbers, so that the array is not filled before use.
    struct Segment {
        double ax, ay, bx, by;
        double length2;
        double minX, minY, maxX, maxY;  // as PolylineMeetsSegment boxes it, once a pair needs it
        bool boxed;
        Vec2 A() const { return {ax, ay}; }
        Vec2 B() const { return {bx, by}; }
    };
    Segment segments[kMaxSegments];
    std::size_t segmentCount = 0;
    // Finite ends a positive length apart give a finite, usable box; a segment
    // without one, or one too many, is tested on its own.
    const auto add = [&](Vec2 a, Vec2 b) {
        const double length2 = Norm2(b - a);
        if (segmentCount < kMaxSegments && Finite(a) && Finite(b) && length2 > 0.0 && std::isfinite(length2)) {
            Segment& g = segments[segmentCount++];
            g.ax = a.x, g.ay = a.y, g.bx = b.x, g.by = b.y, g.length2 = length2, g.boxed = false;
            return false;
        }
        return PolylineMeetsSegment(a, b, pieces, count);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const BoundarySite& site = *sites[i];
        if (!collected) {
            if (CrossesSite(site)) return true;
            continue;
        }
        if (site.kind == SiteKind::Arc) {
            // The pieces that CrossesSite would test all lie among those collected:
            // the leaf's box holds the arc's circle with room to spare.
            if (ArcMeetsPieces(site, pieces, count)) return true;
        } else if (site.kind == SiteKind::Segment) {
            if (add(site.start, site.end)) return true;
        } else if (site.kind == SiteKind::Polyline) {
            Vec2 from = site.start;
            for (Vec2 p : site.points) {
                if (add(from, p)) return true;
                from = p;
            }
            if (add(from, site.end)) return true;
        }
    }
    // Piece by piece. Where the site is the shorter of the two, SegmentsIntersect
    // first finds the side of the piece's line that each site end lies on, and two
    // ends strictly on one side settle the pair as apart: those sides are found here
    // the same way, once per end that consecutive sites share. Any other pair is
    // tested as PolylineMeetsSegment tests it.
    for (std::size_t i = 0; i < count && segmentCount > 0; ++i) {
        const std::size_t k = pieces[i];
        const Vec2 p = polyline_[k], r = polyline_[k + 1];
        const double length2 = Norm2(r - p);
        Vec2 last{};
        int lastSide = 0;
        bool haveLast = false;
        for (std::size_t j = 0; j < segmentCount; ++j) {
            Segment& g = segments[j];
            const Vec2 ga = g.A(), gb = g.B();
            if (length2 > g.length2) {
                const int u = haveLast && ga == last ? lastSide : Orientation(p, r, ga, kOrientEps);
                const int v = Orientation(p, r, gb, kOrientEps);
                last = gb;
                lastSide = v;
                haveLast = true;
                if (u != 0 && u == v) continue;
            } else {
                haveLast = false;
            }
            if (!g.boxed) {
                const double m = Reach(ga, gb);
                g.minX = std::min(ga.x, gb.x) - m, g.maxX = std::max(ga.x, gb.x) + m;
                g.minY = std::min(ga.y, gb.y) - m, g.maxY = std::max(ga.y, gb.y) + m;
                g.boxed = true;
            }
            if (PieceMisses(boxes_[k], g.minX, g.minY, g.maxX, g.maxY)) continue;
            if (SegmentsIntersect(p, r, ga, gb)) return true;
        }
    }
    return false;
}

bool ApxSpline::ArcMeetsPieces(const BoundarySite& site, const std::uint32_t* pieces, std::size_t count) const {
    const Arc arc{site.centre, site.start, site.end, site.ccw};
    // A piece meets the arc only where it comes within rounding of its circle.
    const double r = Dist(site.centre, site.start);
    Box q;
    q.Add(site.centre);
    q.Inflate(r * (1.0 + 1e-9) + kReach);
    const bool filter = q.Usable() && std::isfinite(q.minX) && std::isfinite(q.maxX);
    const auto meets = [&](std::size_t k) {
        const PieceBox& b = boxes_[k];
        if (filter && (b.minX > q.maxX || b.maxX < q.minX || b.minY > q.maxY || b.maxY < q.minY)) return false;
        return SegmentArcIntersect(polyline_[k], polyline_[k + 1], arc);
    };
    return AnyPieceMeets(tree_, q, filter, pieces, count, meets);
}

bool ApxSpline::CrossesSite(const BoundarySite& site) const {
    Flatten();
    if (polyline_.size() < 2) return false;
    switch (site.kind) {
    case SiteKind::Segment: return PolylineMeetsSegment(site.start, site.end);
    case SiteKind::Arc: return ArcMeetsPieces(site);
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
    Flatten();
    if (polyline_.size() < 2) return false;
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
}

void ApxSpline::NearestOnPiece(std::size_t i, Vec2 x, double& delta, bool& left) const {
    const Vec2 a = polyline_[i], b = polyline_[i + 1];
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
    if (i + 2 < polyline_.size()) {
        const Vec2 c = polyline_[i + 2];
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
    Flatten();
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

namespace {

// Split nodes kept per element before the verdicts give up and flatten: bounds
// the work of a point that lies near much of a finely flattened cubic.
constexpr std::size_t kMaxNodes = 2048;

// The squared distance from x to the segment ab.
double SegmentDist2(Vec2 x, Vec2 a, Vec2 b) {
    const Vec2 d = b - a;
    const double l2 = Norm2(d);
    double t = l2 > 0.0 ? Dot(x - a, d) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return Dist2(x, a + t * d);
}

bool Moderate(Vec2 p) { return std::fabs(p.x) < 1e150 && std::fabs(p.y) < 1e150; }

}  // namespace

int ApxSpline::SplitVerdict(Vec2 x) const {
    // The band check passes when some candidate of the nearest-point search lies
    // within the nearer offset (as in PointPasses), and fails when every one lies
    // beyond the farther offset: the chords inside a node lie in its control
    // points' box, so a box further away than that rules out all of them. The
    // margin covers the rounding of the candidates' own arithmetic (about 1e-15 in
    // the unit square) many times over.
    const double near = std::min(upper - 1e-10, -(lower + 1e-10));
    const double far = std::max(upper - 1e-10, -(lower + 1e-10));
    if (!(near > 0.0) || !Moderate(x) || !Moderate(P0()) || !Moderate(P1()) || !Moderate(ctrl1) ||
        !Moderate(ctrl2))
        return -1;
    const double reach = far * (1.0 + 1e-6) + 1e-12, limit = reach * reach;
    const double ends = std::min(Dist2(x, P0()), Dist2(x, P1()));
    if (std::sqrt(ends) < near) return 1;
    bool open = !(ends > limit);
    // A node of the piece it holds, not looked at yet.
    // (The box of its four control points, as Box::Add would grow it from empty.)
    const auto openNode = [](Node& n) {
        const Piece& k = n.piece;
        n.box.minX = std::min(std::min(std::min(k.p1.x, k.p2.x), k.p3.x), k.p4.x);
        n.box.minY = std::min(std::min(std::min(k.p1.y, k.p2.y), k.p3.y), k.p4.y);
        n.box.maxX = std::max(std::max(std::max(k.p1.x, k.p2.x), k.p3.x), k.p4.x);
        n.box.maxY = std::max(std::max(std::max(k.p1.y, k.p2.y), k.p3.y), k.p4.y);
        n.box.reach = 0.0;
        n.child = kOpen;
    };
    // The projection candidate of NearestOnPiece for a chord, computed alike.
    const auto chordPasses = [&](const Node& n) {
        const Vec2 a = n.piece.p1, b = n.piece.p4;
        const Vec2 f = Perp(b - a);
        const double l2 = Norm2(b - a);
        if (!(l2 > 0.0) || Orientation(a, a + f, x, kOrientEps) == 1 || Orientation(b, b + f, x, kOrientEps) == -1)
            return false;
        const double c = Cross(b - a, x - b);
        return std::sqrt(c * c / l2) < near;
    };
    // The input's points follow the cubic: the chord that took the last point
    // often takes this one.
    if (hintChord_ >= 0 && chordPasses(nodes_[static_cast<std::size_t>(hintChord_)])) return 1;
    if (nodes_.empty()) {
        if (nodes_.capacity() == 0) nodes_ = Spares<Node>::Take();
        nodes_.reserve(64);
        nodes_.push_back(Node{{P0(), ctrl1, ctrl2, P1(), 0}, Box{}, kOpen});
        openNode(nodes_.back());
    }
    // Nodes waiting, each with its box's distance: only those within the limit wait.
    struct Waiting {
        std::size_t node;
        double dist2;
    };
    Waiting stack[2 * kMaxDepth + 4];
    std::size_t top = 0;
    if (!(nodes_[0].box.Dist2(x) > limit)) stack[top++] = {0, 0.0};
    while (top > 0) {
        const std::size_t i = stack[--top].node;
        if (nodes_[i].child == kOpen) {
            if (Stops(nodes_[i].piece)) {
                nodes_[i].child = kChord;
            } else {
                if (nodes_.size() + 2 > kMaxNodes) return -1;
                // The halves are made in their nodes, not copied there.
                const std::size_t c0 = nodes_.size();
                nodes_.emplace_back();
                nodes_.emplace_back();
                Halve(nodes_[i].piece, nodes_[c0].piece, nodes_[c0 + 1].piece);
                nodes_[i].child = static_cast<int>(c0);
                openNode(nodes_[c0]);
                openNode(nodes_[c0 + 1]);
            }
        }
        const Node& n = nodes_[i];
        if (n.child == kChord) {
            if (chordPasses(n)) {
                hintChord_ = static_cast<int>(i);
                return 1;
            }
            if (!(SegmentDist2(x, n.piece.p1, n.piece.p4) > limit)) open = true;
            continue;
        }
        // The nearer half first: a pass is found sooner.
        const std::size_t c0 = static_cast<std::size_t>(n.child), c1 = c0 + 1;
        const double d0 = nodes_[c0].box.Dist2(x), d1 = nodes_[c1].box.Dist2(x);
        const Waiting w0{c0, d0}, w1{c1, d1};
        const bool secondNearer = d1 < d0;
        for (const Waiting& w : {secondNearer ? w0 : w1, secondNearer ? w1 : w0})
            if (!(w.dist2 > limit)) stack[top++] = w;
    }
    return open ? -1 : 0;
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
    // An element that is not valid has no pieces: it takes the path below alone.
    if (!flattened_ && valid) {
        const int verdict = SplitVerdict(x);
        if (verdict >= 0) {
            cachedPoint_ = x;
            cached_ = true;
            return verdict == 1;
        }
        Flatten();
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

bool ApxSpline::RunInBand(Vec2 a, Vec2 b, double eps) const {
    // A point within eps of ab lies within eps plus the larger of a's and b's
    // distances from any piece (the distance to a segment is convex along ab). The
    // nearest-point search finds no candidate farther than the point's distance to
    // the polyline, so a point nearer to a piece than either offset passes, as the
    // quick path of PointPasses has it. The slack covers the rounding of these
    // distances many times over.
    const double near = std::min(upper - 1e-10, -(lower + 1e-10));
    if (!valid || !(near > 0.0) || !(eps >= 0.0) || !std::isfinite(eps) || !Finite(a) || !Finite(b)) return false;
    Flatten();
    if (tree_.Items() == 0) return false;
    const double limit = near / (1.0 + 1e-9) - 1e-15 - eps;
    if (!(limit > 0.0)) return false;
    const double limit2 = limit * limit;
    const std::size_t leaves = (tree_.Items() + BoxTree::kLeaf - 1) / BoxTree::kLeaf;
    const auto leafClears = [&](std::size_t leaf) {
        for (std::size_t i = leaf * BoxTree::kLeaf; i < std::min(tree_.Items(), (leaf + 1) * BoxTree::kLeaf); ++i) {
            const Vec2 p = polyline_[i], q = polyline_[i + 1];
            if (SegmentDist2(a, p, q) < limit2 && SegmentDist2(b, p, q) < limit2) {
                hintLeaf_ = leaf;
                return true;
            }
        }
        return false;
    };
    const std::size_t hint = std::min(hintLeaf_, leaves - 1);
    if (leafClears(hint)) return true;
    if (hint + 1 < leaves && leafClears(hint + 1)) return true;
    if (!tree_.Usable() || leaves < 3) return false;
    const std::size_t near_leaf = tree_.NearLeaf(Mid(a, b));
    return near_leaf != hint && near_leaf != hint + 1 && leafClears(near_leaf);
}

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
