#include "apxApproximator.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

std::vector<BreakPoint> ApproximatorBase::WorkingVector() const {
    std::vector<BreakPoint> v;
    if (!anodes_) return v;
    v.reserve(anodes_->Size() + 1);
    for (const BreakPoint& b : *anodes_) v.push_back(b);
    if (closed_ && !v.empty()) {
        BreakPoint again = v.front();
        again.left = left_->Head();
        again.right = right_->Head();
        v.push_back(again);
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

constexpr std::size_t kDirectSites = 48;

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
bool CrossesStretch(const ApxElem& e, const Boundary& list, BoundaryPlace from, BoundaryPlace to,
                    ApproximatorBase::SiteIndex& index) {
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
    // The sites from b up to t in list order, over the head when t comes first. A
    // short stretch is walked site by site; a long one, once the list is indexed
    // (on the first long stretch of a search), is tested only where the tree lets
    // the element come near its sites.
    const auto viaTree = [&](BoundaryPlace at) {
        const std::size_t n = index.sites.size();
        const std::size_t ib = list.IsHead(at) ? n : static_cast<std::size_t>(at->value.index);
        const std::size_t it = list.IsHead(t) ? n : static_cast<std::size_t>(t->value.index);
        const auto any = [&](std::size_t lo, std::size_t hi) {
            return index.tree.ForEachLeafIn(
                lo, hi, [&](const Box& box) { return e.MayMeet(box); },
                [&](std::size_t first, std::size_t end) {
                    // A spline tests a leaf's sites together (one walk of its own tree).
                    if (e.kind == kSpline)
                        return static_cast<const ApxSpline&>(e).CrossesSites(
                            &index.sites[first], end - first, index.tree.Leaf(first / BoxTree::kLeaf));
                    for (std::size_t i = first; i < end; ++i)
                        if (e.CrossesSite(*index.sites[i])) return true;
                    return false;
                });
        };
        if (ib < it) return any(ib, it);
        return any(ib, n) || any(0, it);
    };
    // Every place is on the ring, so the walk reaches t within one round.
    std::size_t left = list.Size() + 1, walked = 0;
    for (BoundaryPlace n = b; n != t && left > 0; n = list.Next(n), --left) {
        if (walked == kDirectSites && index.Indexable(list)) return viaTree(n);
        if (list.IsHead(n)) continue;
        ++walked;
        if (e.CrossesSite(n->value)) return true;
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
    return CrossesStretch(e, *left_, s.left, t.left, leftIndex_) ||
           CrossesStretch(e, *right_, s.right, t.right, rightIndex_);
}

bool ApproximatorBase::CurveInsideElement(const ApxElem& e, const BreakPoint& s, const BreakPoint& t) const {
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
        if (!e.SegmentInBand(v->pos, w->pos)) return false;
        if (w == t.vertex || w == s.vertex) return true;
        v = w;
        if (steps > (1u << 30)) return true;
    }
}

template <class T>
std::unique_ptr<ApxElem> Approximator<T>::FitElement(const BreakPoint& s, const BreakPoint& t, bool twoSided,
                                                     bool allowRelaxed) {
    ++fitCalls;
    constexpr bool kIsSegment = std::is_same_v<T, ApxSeg>;
    const int n = kIsSegment ? 1 : candidates_;
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<T> e;
        if constexpr (std::is_same_v<T, ApxSpline>)
            e = std::make_unique<T>(s, t, Shape(i, n), splineFlatness_);
        else
            e = std::make_unique<T>(s, t, Shape(i, n));
        if (twoSided) e->SetBand(-dr_, -dl_);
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
        if (reject) continue;
        // Both tests must pass, so their order changes nothing but the cost: a shape
        // that leaves the band nearly always leaves the polyline's band as well, and
        // that test fails sooner.
        if (e->IsValid(relaxed) && (!twoSided || CurveInsideElement(*e, s, t)) && !CrossesBand(*e, s, t, true))
            return e;
    }
    return nullptr;
}

template <class T>
std::unique_ptr<ElementList> Approximator<T>::Search(bool twoSided, bool bisect) {
    auto out = std::make_unique<ElementList>();
    IndexBoundaries();
    const std::vector<BreakPoint> v = WorkingVector();
    if (v.size() < 2) return out;
    const std::size_t last = v.size() - 1;
    std::size_t index = 0;
    while (index < last) {
        const BreakPoint& start = v[index];
        std::size_t lo = index + 1, step = 1, reach = index;
        bool capped = false;
        std::unique_ptr<ApxElem> best;
        for (;;) {
            SetLookAhead(v[(lo + 1) % last].pos);
            auto fit = FitElement(start, v[lo], twoSided, true);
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
                    SetLookAhead(v[(mid + 1) % last].pos);
                    if (auto w = FitElement(start, v[mid], twoSided, false)) {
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
            out->Append(std::make_unique<ApxSeg>(v[index], v[index + 1]));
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
    IndexBoundaries();
    const std::vector<BreakPoint> v = WorkingVector();
    if (v.size() < 2) return out;
    const std::size_t last = v.size() - 1;
    std::size_t index = 0;
    while (index < last) {
        std::unique_ptr<ApxElem> best;
        std::size_t reach = index;
        for (std::size_t j = index + 1; j <= last; ++j) {
            SetLookAhead(v[(j + 1) % last].pos);
            auto fit = FitElement(v[index], v[j], twoSided, true);
            if (!fit) break;
            best = std::move(fit);
            reach = j;
        }
        if (best) {
            out->Append(std::move(best));
            index = reach;
        } else {
            out->Append(std::make_unique<ApxSeg>(v[index], v[index + 1]));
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
