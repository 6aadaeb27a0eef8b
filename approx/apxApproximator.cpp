#include "apxApproximator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

#include "apxTPart.h"

namespace apx {

ApproximatorBase::ApproximatorBase(Curve& curve, int candidates)
    : anodes_(curve.m_anodes.get()),
      dl_(curve.m_dl),
      dr_(curve.m_dr),
      left_(&curve.leftBoundary),
      right_(&curve.rightBoundary),
      closed_(curve.IsClosed()),
      head_(curve.Head()),
      candidates_(std::max(1, candidates % 2 == 0 ? candidates + 1 : candidates)),
      splineFlatness_(SplineFlatnessOf(curve)) {}

ApproximatorBase::ApproximatorBase(Curve& curve, int candidates, Vec2 leftLimit, Vec2 rightLimit)
    : ApproximatorBase(curve, candidates) {
    leftLimit_ = leftLimit;
    rightLimit_ = rightLimit;
    hasLimits_ = true;
}

double ApproximatorBase::Shape(int i, int n) {
    if (n <= 1) return 0.0;
    return i % 2 ? static_cast<double>(i + 1) / (n - 1) : -static_cast<double>(i) / (n - 1);
}

bool ApproximatorBase::SinglePoint(const Boundary& b) const {
    return !b.Empty() && b.First()->value.kind == SiteKind::Point;
}

std::vector<const BreakPoint*> ApproximatorBase::WorkingVector() {
    std::vector<const BreakPoint*> v;
    if (!anodes_) return v;
    v.reserve(anodes_->Size() + 1);
    for (const BreakPoint& b : *anodes_) v.push_back(&b);
    if (closed_ && !v.empty()) {
        closing_ = *v.front();
        closing_.left = left_->Head();
        closing_.right = right_->Head();
        v.push_back(&closing_);
    }
    return v;
}

namespace {

BoundarySite SegmentSite(Vec2 a, Vec2 b) {
    BoundarySite s;
    s.start = a;
    s.end = b;
    s.kind = SiteKind::Segment;
    return s;
}

// A band test walks a stretch of sites one by one up to this many, then goes by the
// site index. For a biarc, building the index and walking its boxes cost more than
// walking a few hundred sites (its site walk is cheap), so it walks further, and a fit
// over kTreeEdges edges of the curve or more goes by the index at once.
constexpr std::size_t kDirectSites = 48;
constexpr std::size_t kBiarcDirectSites = 192;
constexpr std::size_t kTreeEdges = 128;
// A two-sided check over fewer edges walks them; a curve with this many break points
// is indexed on the first fit that spans kIndexAfter of them.
constexpr std::size_t kIndexedWalk = 64;
constexpr std::size_t kIndexedCurve = 256;
constexpr std::size_t kIndexAfter = 32;
// A remembered failing edge this close to the start of a walk is met by the walk.
constexpr std::size_t kProbeAfter = 2;

// A box holding every point of a site (1e-12 wider for rounding) and, as its reach,
// how far the segment predicate lets it meet beyond that: an end of another segment
// within 1e-12 / (the site's length) of its line. Arc sites are boxed as their
// whole circle; the arc predicates meet only on the curves themselves.
Box SiteBox(const BoundarySite& site) {
    Box b;
    const auto reach = [](double l2) {
        return l2 > 0.0 ? 2e-12 / std::sqrt(l2) + 1e-12 : std::numeric_limits<double>::infinity();
    };
    switch (site.kind) {
    case SiteKind::Arc: {
        const double r = Dist(site.centre, site.start);
        b.Add(site.centre);
        b.Inflate(r * (1.0 + 1e-9));
        break;
    }
    case SiteKind::Polyline: {
        double shortest = std::numeric_limits<double>::infinity();
        Vec2 from = site.start;
        b.Add(from);
        for (Vec2 p : site.points) {
            shortest = std::min(shortest, Dist2(from, p));
            b.Add(p);
            from = p;
        }
        shortest = std::min(shortest, Dist2(from, site.end));
        b.Add(site.end);
        b.reach = reach(shortest);
        break;
    }
    default:
        b.Add(site.start);
        b.Add(site.end);
        b.reach = reach(Dist2(site.start, site.end));
        break;
    }
    b.Inflate(1e-12);
    return b;
}

// The stretch of one boundary around an element, widened by up to three sites on
// each side (the head is skipped, a widening stops where it would meet the other
// end); true when the element meets any site of it.
// miss, when given: a site of the list to try first when it lies in the stretch.
// long: the stretch is likely long enough that the site index pays at once.
// mayMeet: the element's MayMeet.
template <class Crosses, class MayMeet>
bool CrossesStretch(const ApxElem& e, const Boundary& list, BoundaryPlace from, BoundaryPlace to,
                    ApproximatorBase::SiteIndex& index, const BoundarySite* miss, bool longStretch,
                    std::size_t directSites, Crosses&& crosses, MayMeet&& mayMeet) {
    if (list.Empty() || list.First()->value.kind == SiteKind::Point || !from || !to) return false;
    BoundaryPlace b = from, t = to;
    for (int i = 0; i < 3; ++i) {
        BoundaryPlace p = list.Prev(b);
        if (list.IsHead(p)) p = list.Prev(p);
        if (p == t || p == b) break;
        b = p;
    }
    for (int i = 0; i < 3; ++i) {
        BoundaryPlace p = list.Next(t);
        if (list.IsHead(p)) p = list.Next(p);
        if (p == b || p == t) break;
        t = p;
    }
    if (miss) {
        // The stretch holds the sites from b's place up to t's, over the head when t
        // comes first (the head counts as the place past the last site).
        const std::size_t n = list.Size();
        const std::size_t ib = list.IsHead(b) ? n : static_cast<std::size_t>(b->value.index);
        const std::size_t it = list.IsHead(t) ? n : static_cast<std::size_t>(t->value.index);
        const std::size_t at = static_cast<std::size_t>(miss->index);
        const bool inside = ib < it ? at >= ib && at < it : ib > it && (at >= ib || at < it);
        if (inside && crosses(*miss)) return true;
    }
    // The sites from b up to t in list order, over the head when t comes first. A
    // short stretch is walked site by site; a long one, once the list is indexed
    // (on the first long stretch of a search), is tested only where the tree lets
    // the element come near its sites.
    const auto viaTree = [&](BoundaryPlace at) {
        const std::size_t n = index.sites.size();
        const std::size_t ib = list.IsHead(at) ? n : static_cast<std::size_t>(at->value.index);
        const std::size_t it = list.IsHead(t) ? n : static_cast<std::size_t>(t->value.index);
        const auto any = [&](std::size_t lo, std::size_t hi) {
            // A spline's test of a leaf's sites first looks for the pieces near the
            // leaf's box, which is all that MayMeet would find out: leaves go
            // straight to it.
            const bool spline = e.kind == kSpline;
            return index.tree.ForEachLeafIn(
                lo, hi, [&](const Box& box) { return (spline && index.tree.IsLeafBox(box)) || mayMeet(box); },
                [&](std::size_t first, std::size_t end) {
                    // A spline tests a leaf's sites together (one walk of its own tree).
                    if (e.kind == kSpline)
                        return static_cast<const ApxSpline&>(e).CrossesSites(
                            &index.sites[first], end - first, index.tree.Leaf(first / BoxTree::kLeaf));
                    for (std::size_t i = first; i < end; ++i)
                        if (crosses(*index.sites[i])) return true;
                    return false;
                });
        };
        if (ib < it) return any(ib, it);
        return any(ib, n) || any(0, it);
    };
    if (longStretch && index.Indexable(list)) return viaTree(b);
    // Every place is on the ring, so the walk reaches t within one round.
    std::size_t left = list.Size() + 1, walked = 0;
    for (BoundaryPlace n = b; n != t && left > 0; n = list.Next(n), --left) {
        if (walked == directSites && index.Indexable(list)) return viaTree(n);
        if (list.IsHead(n)) continue;
        ++walked;
        if (crosses(n->value)) return true;
    }
    return false;
}

}  // namespace

bool ApproximatorBase::SiteIndex::Indexable(const Boundary& of) {
    if (list == &of) return true;
    if (pending != &of) return false;
    Boundary& sitesOf = *pending;
    pending = nullptr;
    list = &sitesOf;
    sites.clear();
    sites.reserve(sitesOf.Size());
    int i = 0;
    for (BoundarySite& site : sitesOf) {
        site.index = i++;
        sites.push_back(&site);
    }
    tree.Build(sites.size(), [&](std::size_t k, Box& box) { box.Add(SiteBox(*sites[k])); });
    return true;
}

void ApproximatorBase::IndexBoundaries() {
    leftIndex_ = SiteIndex{};
    rightIndex_ = SiteIndex{};
    leftIndex_.pending = left_;
    rightIndex_.pending = right_;
}

void ApproximatorBase::StartSearch() {
    IndexBoundaries();
    work_ = WorkingVector();
    curveIndex_ = CurveIndex{};
    curveIndex_.allowed = work_.size() >= kIndexedCurve;
    fitFrom_ = fitTo_ = work_.size();
    fitKnown_ = false;
    edgeMiss_ = EdgeMiss{};
    siteMiss_[0] = siteMiss_[1] = nullptr;
    sitesNumbered_[0] = sitesNumbered_[1] = false;
    // The vertices' places from the first vertex on; break points follow the curve,
    // so their vertices come in list order (several may share one), and a closed
    // curve's last entry is its first again. Places after one not found stay unknown.
    constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    workAt_.assign(work_.size(), kUnknown);
    vertexCount_ = 0;
    std::size_t k = 0;
    for (const CurveVertex* v = head_->next; v && v != head_ && vertexCount_ <= (1u << 30); v = v->next) {
        while (k < work_.size() && work_[k]->vertex == v) {
            if (!(closed_ && k + 1 == work_.size() && k > 0 && v == work_[0]->vertex)) workAt_[k] = vertexCount_;
            ++k;
        }
        ++vertexCount_;
    }
    if (closed_ && work_.size() > 1 && work_.back()->vertex == work_[0]->vertex) workAt_.back() = workAt_[0];
}

void ApproximatorBase::FitBetween(std::size_t from, std::size_t to) {
    fitFrom_ = from;
    fitTo_ = to;
    fitKnown_ = false;
    if (from >= work_.size() || to >= work_.size() || !work_[from]->vertex || !work_[to]->vertex) return;
    const std::size_t n = vertexCount_, a = workAt_[from], b = workAt_[to];
    if (a >= n || b >= n) return;
    fitKnown_ = true;
    fitEdgeFrom_ = a;
    if (a == b) fitEdgeCount_ = 0;
    else if (closed_) fitEdgeCount_ = b > a ? b - a : b + n - a;
    else fitEdgeCount_ = b > a ? b - a : n - 1 - a;
}

namespace {

// The distance from p to the segment ab.
double SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 d = b - a;
    const double l2 = Norm2(d);
    const double f = l2 > 0.0 ? std::clamp(Dot(p - a, d) / l2, 0.0, 1.0) : 0.0;
    return Dist(p, a + f * d);
}

}  // namespace

void ApproximatorBase::BuildCurveIndex() const {
    CurveIndex& ci = curveIndex_;
    ci.built = true;
    std::vector<const CurveVertex*> vertices;
    for (const CurveVertex* v = head_->next; v && v != head_; v = v->next) {
        if (vertices.size() > (1u << 30)) return;
        vertices.push_back(v);
        ci.points.push_back(v->pos);
    }
    const std::size_t n = vertices.size();
    if (n < 2) return;
    // Break points follow the curve, so their vertices come in list order (several may
    // share one); a closed curve's last entry is its first again.
    ci.at.resize(work_.size());
    std::size_t j = 0;
    for (std::size_t k = 0; k < work_.size(); ++k) {
        const CurveVertex* v = work_[k]->vertex;
        if (closed_ && k + 1 == work_.size() && k > 0 && v == work_[0]->vertex) {
            ci.at[k] = ci.at[0];
            continue;
        }
        while (j < n && vertices[j] != v) ++j;
        if (j == n) return;
        ci.at[k] = j;
    }
    ci.edges = closed_ ? n : n - 1;
    const auto point = [&](std::size_t i) { return ci.points[i % n]; };
    std::vector<CurveIndex::Chord> level((ci.edges + CurveIndex::kRun - 1) / CurveIndex::kRun);
    for (std::size_t c = 0; c < level.size(); ++c) {
        const std::size_t first = c * CurveIndex::kRun, end = std::min(first + CurveIndex::kRun, ci.edges);
        CurveIndex::Chord& chord = level[c];
        chord.a = point(first);
        chord.b = point(end);
        for (std::size_t i = first + 1; i < end; ++i)
            chord.eps = std::max(chord.eps, SegmentDistance(point(i), chord.a, chord.b));
    }
    ci.levels.push_back(std::move(level));
    // A chord above holds each chord below within the larger distance of its ends
    // plus its eps (the distance to a segment is convex).
    while (ci.levels.back().size() > CurveIndex::kFan) {
        const std::vector<CurveIndex::Chord>& below = ci.levels.back();
        std::vector<CurveIndex::Chord> up((below.size() + CurveIndex::kFan - 1) / CurveIndex::kFan);
        for (std::size_t c = 0; c < up.size(); ++c) {
            const std::size_t first = c * CurveIndex::kFan, end = std::min(first + CurveIndex::kFan, below.size());
            CurveIndex::Chord& chord = up[c];
            chord.a = below[first].a;
            chord.b = below[end - 1].b;
            for (std::size_t i = first; i < end; ++i) {
                const CurveIndex::Chord& x = below[i];
                chord.eps = std::max(chord.eps, std::max(SegmentDistance(x.a, chord.a, chord.b),
                                                         SegmentDistance(x.b, chord.a, chord.b)) + x.eps);
            }
        }
        ci.levels.push_back(std::move(up));
    }
    ci.usable = true;
}

bool ApproximatorBase::IndexedRange(const BreakPoint& s, const BreakPoint& t, std::size_t& from,
                                    std::size_t& count) const {
    CurveIndex& ci = curveIndex_;
    if (!ci.allowed || fitFrom_ >= work_.size() || fitTo_ >= work_.size() || work_[fitFrom_] != &s ||
        work_[fitTo_] != &t)
        return false;
    if (!ci.built) {
        // Built for the first fit over many break points, not for short curves.
        if (fitTo_ < fitFrom_ + kIndexAfter) return false;
        BuildCurveIndex();
    }
    if (!ci.usable) return false;
    const std::size_t n = ci.points.size();
    const std::size_t to = ci.at[fitTo_];
    from = ci.at[fitFrom_];
    // The edges the walk would test: from s's vertex up to t's, over the seam of a
    // closed curve, and to the end of an open one when t's vertex lies behind.
    if (from == to) count = 0;
    else if (closed_) count = (to + n - from) % n;
    else count = to > from ? to - from : ci.edges - from;
    return count >= kIndexedWalk && ci.levels.size() <= 64;
}

template <class Walk>
bool ApproximatorBase::IndexedInside(Walk& walk, std::size_t from, std::size_t count) const {
    const CurveIndex& ci = curveIndex_;
    const std::size_t n = ci.points.size();
    std::size_t span[64];
    span[0] = CurveIndex::kRun;
    for (std::size_t l = 1; l < ci.levels.size(); ++l) span[l] = span[l - 1] * CurveIndex::kFan;
    const auto point = [&](std::size_t i) { return ci.points[i % n]; };
    // Whether the edges [lo, hi) stay in the band: a chord that clears the band's
    // edges settles its run at once, the others are looked into down to the edges.
    const auto clear = [&](std::size_t lo, std::size_t hi) {
        struct Node {
            std::size_t level, index;
        };
        Node stack[64 * CurveIndex::kFan];
        std::size_t top = 0;
        const std::size_t topLevel = ci.levels.size() - 1;
        for (std::size_t c = ci.levels[topLevel].size(); c-- > 0;) stack[top++] = {topLevel, c};
        while (top > 0) {
            const Node node = stack[--top];
            const std::size_t first = node.index * span[node.level];
            const std::size_t end = std::min(first + span[node.level], ci.edges);
            if (end <= lo || first >= hi) continue;
            const CurveIndex::Chord& chord = ci.levels[node.level][node.index];
            if (walk.Clears(chord.a, chord.b, chord.eps)) continue;
            if (node.level == 0) {
                for (std::size_t i = std::max(first, lo), e = std::min(end, hi); i < e; ++i)
                    if (!walk.Edge(point(i), point(i + 1))) {
                        edgeMiss_ = {true, i % n, point(i), point(i + 1)};
                        return false;
                    }
                continue;
            }
            const std::vector<CurveIndex::Chord>& below = ci.levels[node.level - 1];
            const std::size_t c0 = node.index * CurveIndex::kFan;
            for (std::size_t c = std::min(below.size(), c0 + CurveIndex::kFan); c-- > c0;)
                stack[top++] = {node.level - 1, c};
        }
        return true;
    };
    if (from + count > ci.edges) return clear(from, ci.edges) && clear(0, from + count - ci.edges);
    return clear(from, from + count);
}


bool ApproximatorBase::CrossesBand(const ApxElem& e, const BreakPoint& s, const BreakPoint& t, bool checkCorners) const {
    if (checkCorners) {
        if (hasLimits_) {
            const Vec2 m = 0.5 * (t.pos + lookAhead_);
            const Vec2 d = lookAhead_ - t.pos;
            const auto reference = [&](const Boundary& list, BoundaryPlace place, Vec2 limit) {
                if (list.Empty()) return limit;
                if (!place || list.IsHead(place)) place = list.Last();
                const BoundarySite& site = place->value;
                return Dot(site.start, d) > Dot(site.end, d) ? site.start : site.end;
            };
            if (e.CrossesSite(SegmentSite(m, reference(*left_, t.left, leftLimit_)))) return true;
            if (e.CrossesSite(SegmentSite(m, reference(*right_, t.right, rightLimit_)))) return true;
        } else {
            const auto corner = [&](const BreakPoint& b, bool allowed) {
                if (!allowed || !b.vertex) return false;
                const TTrapez* z = b.vertex->turn == kTurnLeft ? b.vertex->left.get()
                                   : b.vertex->turn == kTurnRight ? b.vertex->right.get()
                                                                  : nullptr;
                if (!z) return false;
                const Vec2 q = z->Q0;
                return e.CrossesSite(SegmentSite(b.pos + 0.01 * (q - b.pos), q));
            };
            if (corner(s, !SinglePoint(*left_))) return true;
            if (corner(t, !SinglePoint(*right_))) return true;
        }
    }
    if (e.kind == kBiarc) {
        BiarcSiteWalk walk(static_cast<const ApxBiarc&>(e));
        // Within the search's fits, the last site each side failed on is tried first
        // and a new failure remembered (site places are numbered for the search).
        const bool inFit = InFit(s, t);
        const bool longFit = inFit && fitEdgeCount_ >= kTreeEdges;
        const auto crossesOn = [&](int side) {
            return [&walk, inFit, side, this](const BoundarySite& site) {
                if (!walk.Crosses(site)) return false;
                if (inFit) {
                    // Sites are numbered by their place in the list (as the site index
                    // numbers them) when the first is remembered.
                    if (!sitesNumbered_[side]) {
                        int i = 0;
                        for (BoundarySite& b : *(side == 0 ? left_ : right_)) b.index = i++;
                        sitesNumbered_[side] = true;
                    }
                    siteMiss_[side] = &site;
                }
                return true;
            };
        };
        const auto mayMeet = [&walk](const Box& box) { return walk.MayMeet(box); };
        return CrossesStretch(e, *left_, s.left, t.left, leftIndex_, inFit ? siteMiss_[0] : nullptr, longFit,
                              kBiarcDirectSites, crossesOn(0), mayMeet) ||
               CrossesStretch(e, *right_, s.right, t.right, rightIndex_, inFit ? siteMiss_[1] : nullptr, longFit,
                              kBiarcDirectSites, crossesOn(1), mayMeet);
    }
    if (e.kind == kSpline) {
        // Candidates between the same places mostly meet the same site: it lies in
        // both stretches, so it is tried first.
        const BoundaryPlace places[4] = {s.left, t.left, s.right, t.right};
        const bool same = std::equal(places, places + 4, metPlaces_);
        if (same && metSite_ && e.CrossesSite(*metSite_)) return true;
        const auto crosses = [&](const BoundarySite& site) {
            if (!e.CrossesSite(site)) return false;
            std::copy(places, places + 4, metPlaces_);
            metSite_ = &site;
            return true;
        };
        const auto mayMeet = [&e](const Box& box) { return e.MayMeet(box); };
        return CrossesStretch(e, *left_, s.left, t.left, leftIndex_, nullptr, false, kDirectSites, crosses, mayMeet) ||
               CrossesStretch(e, *right_, s.right, t.right, rightIndex_, nullptr, false, kDirectSites, crosses,
                              mayMeet);
    }
    const auto crosses = [&e](const BoundarySite& site) { return e.CrossesSite(site); };
    const auto mayMeet = [&e](const Box& box) { return e.MayMeet(box); };
    return CrossesStretch(e, *left_, s.left, t.left, leftIndex_, nullptr, false, kDirectSites, crosses, mayMeet) ||
           CrossesStretch(e, *right_, s.right, t.right, rightIndex_, nullptr, false, kDirectSites, crosses, mayMeet);
}

template <class InBand>
bool ApproximatorBase::WalkCurve(const BreakPoint& s, const BreakPoint& t, InBand&& inBand) const {
    CurveVertex* v = s.vertex;
    if (!v || v == t.vertex) return true;
    // Bounded by one round of the curve (plus the seam), whatever the vertices hold.
    for (std::size_t steps = 0;; ++steps) {
        CurveVertex* w = v->next;
        if (w == head_) {
            // An open curve ends here. A closed one goes on over its seam: the closing
            // edge is tested for the element that spans it.
            if (!closed_) return true;
            w = head_->next;
            if (w == head_) return true;
        }
        if (!inBand(v->pos, w->pos)) return false;
        if (w == t.vertex || w == s.vertex) return true;
        v = w;
        if (steps > (1u << 30)) return true;
    }
}

namespace {

// A spline's two-sided check in the form the curve index walks.
struct SplineBandWalk {
    const ApxSpline& e;
    bool Clears(Vec2 a, Vec2 b, double eps) const { return e.RunInBand(a, b, eps); }
    bool Edge(Vec2 p, Vec2 q) const { return e.RunInBand(p, q, 0.0) || e.SegmentInBand(p, q); }
};

}  // namespace

bool ApproximatorBase::CurveInsideElement(const ApxElem& e, const BreakPoint& s, const BreakPoint& t) const {
    std::size_t from = 0, count = 0;
    if (e.kind == kSpline && curveIndex_.allowed && IndexedRange(s, t, from, count)) {
        SplineBandWalk walk{static_cast<const ApxSpline&>(e)};
        return IndexedInside(walk, from, count);
    }
    if (e.kind == kSpline) {
        // The next candidates mostly leave their bands at the edge where the last
        // one left its band: when the walk holds an edge with those ends (found by
        // following the vertices, far cheaper than testing them), it is tested first.
        if (failFrom_ && s.vertex) {
            bool held = failFrom_ == s.vertex && failTo_ == t.vertex;
            if (!held)
                WalkCurve(s, t, [&](Vec2 p, Vec2 q) {
                    held = p == failP_ && q == failQ_;
                    return !held;
                });
            if (held && !e.SegmentInBand(failP_, failQ_)) return false;
        }
        return WalkCurve(s, t, [&](Vec2 p, Vec2 q) {
            if (e.SegmentInBand(p, q)) return true;
            failFrom_ = s.vertex, failTo_ = t.vertex, failP_ = p, failQ_ = q;
            return false;
        });
    }
    if (e.kind != kBiarc) return WalkCurve(s, t, [&](Vec2 p, Vec2 q) { return e.SegmentInBand(p, q); });
    BiarcBandWalk walk(static_cast<const ApxBiarc&>(e));
    const bool inFit = InFit(s, t);
    const std::size_t edgeFrom = fitEdgeFrom_, edgeCount = fitEdgeCount_;
    if (inFit && edgeMiss_.have) {
        // The edge the last candidate failed on, when this check covers it and the
        // walk would not come to it within its first few edges anyway.
        const std::size_t at = edgeMiss_.at;
        const std::size_t ahead = at >= edgeFrom ? at - edgeFrom : closed_ ? at + vertexCount_ - edgeFrom : edgeCount;
        if (ahead >= kProbeAfter && ahead < edgeCount && !walk.Edge(edgeMiss_.p, edgeMiss_.q)) return false;
    }
    if (curveIndex_.allowed && IndexedRange(s, t, from, count)) return IndexedInside(walk, from, count);
    if (!inFit) return WalkCurve(s, t, [&walk](Vec2 p, Vec2 q) { return walk.Edge(p, q); });
    // WalkCurve's walk, counting places so that a failing edge is remembered.
    CurveVertex* v = s.vertex;
    if (!v || v == t.vertex) return true;
    for (std::size_t at = edgeFrom;; ++at) {
        CurveVertex* w = v->next;
        if (w == head_) {
            if (!closed_) return true;
            w = head_->next;
            if (w == head_) return true;
        }
        if (!walk.Edge(v->pos, w->pos)) {
            edgeMiss_ = {true, at < vertexCount_ ? at : at - vertexCount_, v->pos, w->pos};
            return false;
        }
        if (w == t.vertex || w == s.vertex) return true;
        v = w;
        if (at > edgeFrom + (1u << 30)) return true;
    }
}

template <class T>
std::unique_ptr<ApxElem> Approximator<T>::FitElement(const BreakPoint& s, const BreakPoint& t, bool twoSided,
                                                     bool allowRelaxed) {
    ++fitCalls;
    constexpr bool kIsSegment = std::is_same_v<T, ApxSeg>;
    const int n = kIsSegment ? 1 : candidates_;
    // Whether a candidate may be relaxed, and whether a segment is turned away, depend
    // on the two break points alone: the same for every shape.
    bool relaxed = allowRelaxed && (s.left == left_->Head() || s.right == right_->Head());
    bool reject = false;
    if (SinglePoint(*left_)) {
        if (kIsSegment && Orientation(s.pos, t.pos, left_->First()->value.start, kOrientEps) != 1) reject = true;
        relaxed = true;
    }
    if (SinglePoint(*right_)) {
        if (kIsSegment && Orientation(s.pos, t.pos, right_->First()->value.start, kOrientEps) != -1) reject = true;
        relaxed = true;
    }
    if (hasLimits_) {
        if (kIsSegment) {
            if (left_->Empty() && Orientation(s.pos, t.pos, leftLimit_, kOrientEps) != 1) reject = true;
            if (right_->Empty() && Orientation(s.pos, t.pos, rightLimit_, kOrientEps) != -1) reject = true;
        }
        relaxed = true;
    }
    if (reject) return nullptr;
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<T> e = Candidate(s, t, Shape(i, n));
        if (twoSided) e->SetBand(-dr_, -dl_);
        // Both tests must pass, so their order changes nothing but the cost: a shape
        // that leaves the band nearly always leaves the polyline's band as well, and
        // that test fails sooner.
        if (e->IsValid(relaxed) && (!twoSided || CurveInsideElement(*e, s, t)) && !CrossesBand(*e, s, t, true))
            return e;
        spare_ = std::move(e);
    }
    return nullptr;
}

template <class T>
std::unique_ptr<T> Approximator<T>::Candidate(const BreakPoint& s, const BreakPoint& t, double shape) {
    const auto build = [&](void* at) {
        if constexpr (std::is_same_v<T, ApxSpline>)
            return new (at) T(s, t, shape, splineFlatness_);
        else
            return new (at) T(s, t, shape);
    };
    if (!spare_) {
        if constexpr (std::is_same_v<T, ApxSpline>)
            return std::make_unique<T>(s, t, shape, splineFlatness_);
        else
            return std::make_unique<T>(s, t, shape);
    }
    // Most candidates fail: the next one is built in the storage of the last that did
    // (made as above, by the global operator new: elements are not pooled), instead
    // of a fresh allocation each.
    T* at = spare_.release();
    at->~T();
    try {
        return std::unique_ptr<T>(build(at));
    } catch (...) {
        ::operator delete(at);  // a bi-ellipse allocates its parts
        throw;
    }
}

template <class T>
std::unique_ptr<ElementList> Approximator<T>::Search(bool twoSided, bool bisect) {
    auto out = std::make_unique<ElementList>();
    StartSearch();
    const std::vector<const BreakPoint*>& v = work_;
    if (v.size() < 2) return out;
    const std::size_t last = v.size() - 1;
    std::size_t index = 0;
    while (index < last) {
        const BreakPoint& start = *v[index];
        std::size_t lo = index + 1, step = 1, reach = index;
        bool capped = false;
        std::unique_ptr<ApxElem> best;
        for (;;) {
            SetLookAhead(v[(lo + 1) % last]->pos);
            FitBetween(index, lo);
            auto fit = FitElement(start, *v[lo], twoSided, true);
            if (fit) {
                best = std::move(fit);
                reach = lo;
                step *= 2;
                const std::size_t hi = index + step;
                if (capped) break;
                capped = hi >= last;
                lo = std::min(hi, last);
                continue;
            }
            std::size_t hi = index + step / 2;
            if (bisect) {
                while (hi + 1 < lo) {
                    const std::size_t mid = (lo + hi) / 2;
                    SetLookAhead(v[(mid + 1) % last]->pos);
                    FitBetween(index, mid);
                    if (auto w = FitElement(start, *v[mid], twoSided, false)) {
                        best = std::move(w);
                        hi = mid;
                        reach = mid;
                    } else {
                        lo = mid;
                    }
                }
            }
            break;
        }
        if (best) {
            out->Append(std::move(best));
            index = reach;
        } else {
            out->Append(std::make_unique<ApxSeg>(*v[index], *v[index + 1]));
            ++plainSegments;
            ++index;
        }
    }
    return out;
}

template <class T>
std::unique_ptr<ElementList> Approximator<T>::BuildChainBisecting(bool twoSided) {
    return Search(twoSided, true);
}

template <class T>
std::unique_ptr<ElementList> Approximator<T>::BuildChainDoubling(bool twoSided) {
    return Search(twoSided, false);
}

template <class T>
std::unique_ptr<ElementList> Approximator<T>::BuildChainGreedy(bool twoSided) {
    auto out = std::make_unique<ElementList>();
    StartSearch();
    const std::vector<const BreakPoint*>& v = work_;
    if (v.size() < 2) return out;
    const std::size_t last = v.size() - 1;
    std::size_t index = 0;
    while (index < last) {
        std::unique_ptr<ApxElem> best;
        std::size_t reach = index;
        for (std::size_t j = index + 1; j <= last; ++j) {
            SetLookAhead(v[(j + 1) % last]->pos);
            FitBetween(index, j);
            auto fit = FitElement(*v[index], *v[j], twoSided, true);
            if (!fit) break;
            best = std::move(fit);
            reach = j;
        }
        if (best) {
            out->Append(std::move(best));
            index = reach;
        } else {
            out->Append(std::make_unique<ApxSeg>(*v[index], *v[index + 1]));
            ++plainSegments;
            ++index;
        }
    }
    return out;
}

template class Approximator<ApxSeg>;
template class Approximator<ApxBiarc>;
template class Approximator<ApxSpline>;
template class Approximator<ApxEll>;
template class Approximator<ApxBiEll>;

namespace {

template <class T>
std::unique_ptr<ElementList> RunSearch(Curve& curve, int mode, bool twoSided, int candidates, bool jointMode) {
    std::unique_ptr<Approximator<T>> a =
        jointMode ? std::make_unique<Approximator<T>>(curve, candidates, curve.leftLimit, curve.rightLimit)
                  : std::make_unique<Approximator<T>>(curve, candidates);
    if (mode == 0) return a->BuildChainGreedy(twoSided);
    if (mode == 1) return a->BuildChainDoubling(twoSided);
    return a->BuildChainBisecting(twoSided);
}

}  // namespace

bool ApproximateCurve(Curve& curve, int mode, bool twoSided, int kind, int candidates, bool jointMode) {
    if (!curve.m_anodes) return false;
    switch (kind) {
    case kSegment: curve.result = RunSearch<ApxSeg>(curve, mode, twoSided, candidates, jointMode); break;
    case kBiarc: curve.result = RunSearch<ApxBiarc>(curve, mode, twoSided, candidates, jointMode); break;
    case kSpline: curve.result = RunSearch<ApxSpline>(curve, mode, twoSided, candidates, jointMode); break;
    case kEllipse: curve.result = RunSearch<ApxEll>(curve, mode, twoSided, candidates, jointMode); break;
    case kBiEllipse: curve.result = RunSearch<ApxBiEll>(curve, mode, twoSided, candidates, jointMode); break;
    default: return curve.result != nullptr;
    }
    return curve.result != nullptr;
}

}  // namespace apx
