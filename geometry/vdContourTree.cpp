// The nesting tree: samples, building, orientation, walks and the operations on
// the built tree; and the linker that carries identities to generated contours.
#include "vdContourTree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "geFunctions.h"
#include "mcSequencingData.h"
#include "mcToolpathOrder.h"
#include "utMessageBox.h"
#include "utProgressBar.h"
#include "vdContour.h"
#include "vdContourCarriage.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"

namespace {

using Node = vdContourTreeNode;

constexpr char kNestingMessage[] = "Maximum level of vector nesting exceeded - check vectors for overlaps";
// A sample at a tolerance this close to the one asked for serves as well.
constexpr double kSampleToleranceMatch = 0.001;
// Spacing of the samples of the overlap tests, as a fraction of the larger side
// of the contour's box: dense enough that crossing outlines are seen to cross.
constexpr double kOverlapSpacingFraction = 0.05;
// A long edge is never divided into more pieces than this, whatever spacing a
// caller asks for.
constexpr double kMaxEdgeDivisions = 1 << 20;
// A sample whose even-odd area exceeds its signed area by more than this share of
// its box crosses itself (rounding alone comes nowhere near it).
constexpr double kSelfCrossingAreaShare = 1e-9;
// The pairs of edges the even-odd measure of one sample may compare: some tenths
// of a second, beyond anything drawn by hand.
constexpr std::size_t kEvenOddPairBudget = std::size_t{1} << 26;

double OverlapSpacing(const vdContour& c) {
    const geBox2& b = c.BoundingBox2D();
    if (b.IsInvalid()) return 0.0;
    return kOverlapSpacingFraction * std::max(b.MaxX - b.MinX, b.MaxY - b.MinY);
}

// The point halfway along an open contour: a carriage from the start moved by
// half the contour's length.
gePoint2 HalfwayPoint(const vdContour& c) {
    vdContourCarriage carriage(0, 0.0);
    carriage.MoveForward(&c, 0.5 * c.Length());
    return carriage.Position(&c);
}

// A contour near another's outline is judged at this many points spread evenly
// along its length: fine enough that most of its length decides, and a bound on
// the work for a contour of many points.
constexpr int kMaxTouchProbes = 256;

// Whether the sample `outer` holds the closed contour of `inner`, decided by the
// contour as a whole, so that the answer is the same whichever point it starts
// at. Where outer's outline comes nowhere near inner's box, inner lies wholly on
// one side of it and its start point tells which. Otherwise most of inner's
// length decides: points spread evenly along it are counted inside or outside,
// those within outer's sampling tolerance of the outline not at all. So a
// contour touching the outline, or poking through it by a hair (a vertex
// snapped just past an edge), is held by what it mostly lies in. Only a contour
// lying wholly along the outline is judged by its start point's even-odd test,
// as a crossing-free drawing cannot say more.
bool Encloses(const vdContourSample& outer, vdContourTreeNode& inner, const gePoint2& start, double tol) {
    using Side = vdContourSample::Side;
    const double onTol = outer.tolerance;
    const vdContourSample* own = inner.GetSample(tol, 0.0);
    if (!own || own->Count() < 2 || !outer.OutlineNearBox(own->box, onTol)) return outer.ContainsPoint(start);
    const std::vector<gePoint2>& pts = own->points;
    std::vector<double> along(pts.size(), 0.0);
    for (std::size_t i = 1; i < pts.size(); ++i)
        along[i] = along[i - 1] + std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
    const double length = along.back();
    int inside = 0, outside = 0;
    std::size_t e = 1;
    for (int k = 0; k < kMaxTouchProbes && length > 0.0; ++k) {
        const double s = length * (k + 0.5) / kMaxTouchProbes;
        while (e + 1 < pts.size() && along[e] < s) ++e;
        const double span = along[e] - along[e - 1];
        const double f = span > 0.0 ? (s - along[e - 1]) / span : 0.0;
        const gePoint2 q{pts[e - 1].x + (pts[e].x - pts[e - 1].x) * f, pts[e - 1].y + (pts[e].y - pts[e - 1].y) * f};
        const Side side = outer.SideOf(q, onTol);
        if (side == Side::Inside) ++inside;
        else if (side == Side::Outside) ++outside;
        // The probes left cannot turn a lead larger than their number.
        const int left = kMaxTouchProbes - 1 - k;
        if (std::abs(inside - outside) > left) break;
    }
    if (inside != outside) return inside > outside;
    return outer.ContainsPoint(start);
}

// The point a closed contour's containers are looked up at: the middle of its
// sample's box, which lies in the box of anything holding most of the contour
// (its start point may poke out of it); the start point without a sample.
gePoint2 LookupPoint(vdContourTreeNode& node, double tol) {
    const vdContourSample* s = node.GetSample(tol, 0.0);
    if (!s || s->box.IsInvalid()) return node.contour->StartPoint2D();
    return {0.5 * (s->box.MinX + s->box.MaxX), 0.5 * (s->box.MinY + s->box.MaxY)};
}

bool StrictlyOverlap(const geBox2& a, const geBox2& b) {
    return a.MinX < b.MaxX && b.MinX < a.MaxX && a.MinY < b.MaxY && b.MinY < a.MaxY;
}

// Boxes in a uniform grid, answering which boxes strictly contain a point, in
// ascending order of their index. The containment search asks every contour for
// its container among all larger ones; the grid keeps that from comparing every
// pair. Boxes that would cover many cells (and any with non-finite bounds) go to
// a list that every query reads, so no box is ever missed.
class BoxGrid {
public:
    explicit BoxGrid(const std::vector<geBox2>& boxes) : boxes_(boxes) {
        int finite = 0;
        for (const geBox2& b : boxes_) {
            if (b.IsInvalid() || !Finite(b)) continue;
            extent_.Merge(b);
            ++finite;
        }
        if (finite == 0) {
            for (int i = 0; i < static_cast<int>(boxes_.size()); ++i)
                if (!boxes_[i].IsInvalid()) large_.push_back(i);
            return;
        }
        side_ = std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(finite)))), 1, 512);
        cellW_ = (extent_.MaxX - extent_.MinX) / side_;
        cellH_ = (extent_.MaxY - extent_.MinY) / side_;
        cells_.resize(static_cast<std::size_t>(side_) * static_cast<std::size_t>(side_));
        for (int i = 0; i < static_cast<int>(boxes_.size()); ++i) {
            const geBox2& b = boxes_[i];
            if (b.IsInvalid()) continue;
            if (!Finite(b)) {
                large_.push_back(i);
                continue;
            }
            const int x0 = Cell(b.MinX, extent_.MinX, cellW_), x1 = Cell(b.MaxX, extent_.MinX, cellW_);
            const int y0 = Cell(b.MinY, extent_.MinY, cellH_), y1 = Cell(b.MaxY, extent_.MinY, cellH_);
            if ((x1 - x0 + 1) * (y1 - y0 + 1) > kLargeCells) {
                large_.push_back(i);
                continue;
            }
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) cells_[static_cast<std::size_t>(y * side_ + x)].push_back(i);
        }
    }

    // Calls f(i) for each box i > after that strictly contains p, in ascending i,
    // until f answers true.
    template <class F>
    void Query(const gePoint2& p, int after, F f) const {
        static const std::vector<int> kNone;
        const std::vector<int>* cell = &kNone;
        if (!cells_.empty() && extent_.IsInside(p, 0.0)) {
            const int x = Cell(p.x, extent_.MinX, cellW_), y = Cell(p.y, extent_.MinY, cellH_);
            cell = &cells_[static_cast<std::size_t>(y * side_ + x)];
        }
        auto a = std::upper_bound(cell->begin(), cell->end(), after);
        auto b = std::upper_bound(large_.begin(), large_.end(), after);
        while (a != cell->end() || b != large_.end()) {
            int i;
            if (b == large_.end() || (a != cell->end() && *a < *b)) i = *a++;
            else i = *b++;
            if (boxes_[i].IsInside(p, 0.0) && f(i)) return;
        }
    }

private:
    static constexpr int kLargeCells = 64;

    static bool Finite(const geBox2& b) {
        return std::isfinite(b.MinX) && std::isfinite(b.MinY) && std::isfinite(b.MaxX) && std::isfinite(b.MaxY);
    }
    // Monotonic in v, so a box strictly around a point covers the point's cell.
    int Cell(double v, double origin, double width) const {
        if (!(width > 0.0)) return 0;
        const double c = (v - origin) / width;
        if (!(c >= 0.0)) return 0;
        if (c >= side_) return side_ - 1;
        return static_cast<int>(c);
    }

    const std::vector<geBox2>& boxes_;
    geBox2 extent_;
    int side_ = 0;
    double cellW_ = 0.0, cellH_ = 0.0;
    std::vector<std::vector<int>> cells_;
    std::vector<int> large_;
};

// The area a closed sample encloses by the even-odd rule, its polygon crossing
// itself or not: in each horizontal slab between vertex heights, cut again where
// two of its edges cross, the edges keep their order, so the width inside is
// linear in the height and its middle value times the slab's height is exact.
// For a polygon that does not cross itself it is the absolute signed area. NaN
// once the edges compared in slabs pass kEvenOddPairBudget (a comb of thousands
// of teeth side by side), so that the work stays bounded.
double EvenOddArea(const std::vector<gePoint2>& pts) {
    struct Span {
        gePoint2 a, b;  // a below b
        double XAt(double y) const { return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y); }
    };
    std::vector<Span> spans;
    std::vector<double> heights;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        gePoint2 a = pts[i - 1], b = pts[i];
        heights.push_back(a.y);
        if (a.y == b.y) continue;  // no width to any slab
        if (a.y > b.y) std::swap(a, b);
        spans.push_back({a, b});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& l, const Span& r) { return l.a.y < r.a.y; });
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());

    double area = 0.0;
    std::vector<const Span*> active;
    std::vector<double> cuts, xs;
    std::size_t next = 0, pairs = 0;
    for (std::size_t h = 0; h + 1 < heights.size(); ++h) {
        const double y0 = heights[h], y1 = heights[h + 1];
        active.erase(std::remove_if(active.begin(), active.end(), [y0](const Span* e) { return e->b.y <= y0; }),
                     active.end());
        for (; next < spans.size() && spans[next].a.y <= y0; ++next)
            if (spans[next].b.y > y0) active.push_back(&spans[next]);
        if (active.size() < 2) continue;
        pairs += active.size() * active.size();
        if (pairs > kEvenOddPairBudget) return std::numeric_limits<double>::quiet_NaN();
        cuts.assign({y0, y1});
        for (std::size_t i = 0; i < active.size(); ++i)
            for (std::size_t j = i + 1; j < active.size(); ++j) {
                const double d0 = active[i]->XAt(y0) - active[j]->XAt(y0);
                const double d1 = active[i]->XAt(y1) - active[j]->XAt(y1);
                if ((d0 < 0.0 && d1 > 0.0) || (d0 > 0.0 && d1 < 0.0)) cuts.push_back(y0 + (y1 - y0) * d0 / (d0 - d1));
            }
        std::sort(cuts.begin(), cuts.end());
        for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
            const double mid = 0.5 * (cuts[c] + cuts[c + 1]);
            xs.clear();
            for (const Span* e : active) xs.push_back(e->XAt(mid));
            std::sort(xs.begin(), xs.end());
            double width = 0.0;
            for (std::size_t k = 0; k + 1 < xs.size(); k += 2) width += xs[k + 1] - xs[k];
            area += width * (cuts[c + 1] - cuts[c]);
        }
    }
    return area;
}

double SignedArea(const std::vector<gePoint2>& pts) {
    double twice = 0.0;
    for (std::size_t i = 1; i < pts.size(); ++i) twice += pts[i - 1].x * pts[i].y - pts[i].x * pts[i - 1].y;
    return 0.5 * twice;
}

}  // namespace

// ---- samples ----------------------------------------------------------------------------------------

namespace {

// A sample of fewer edges than this is always walked whole: its index would
// cost more than it saves.
constexpr std::size_t kIndexMinEdges = 32;
// The queries a sample answers by walking every edge before it is indexed, so
// that one asked once or twice (most contours of a drawing) never pays for an
// index, and one asked often pays for it about once.
constexpr int kUnindexedQueries = 2;
// On average an edge is listed in at most this many slabs (besides the one or
// two its ends fall in): where tall edges would each be listed in very many,
// the slabs are made fewer and taller.
constexpr double kExtraEntriesPerEdge = 4.0;
// The near tests' box filter is widened by this share of the largest
// coordinate: the exact distance test rounds by a few units in the last place
// of the coordinates, so the filter never drops an edge that test would accept.
constexpr double kFilterSlackShare = 1e-9;

thread_local std::uint64_t tEdgeWork = 0;

}  // namespace

std::uint64_t vdContourSampleEdgeWork() { return tEdgeWork; }

// The edges of a sample in horizontal slabs of equal height, edge i (from
// point i - 1 to point i) listed in every slab its y range touches. A ray
// towards +x from p can only cross edges listed in p's slab, and an edge within
// tol of p is listed in a slab within tol of p's height. The slab of a height is
// monotonic in it, which is all the lookups rely on to miss no edge.
//
// A slab lists the edges that rise or fall first, then the level ones sorted
// by their left end: a level edge never crosses a horizontal ray, and the near
// tests read only the level edges about their x, so a long run of collinear
// points (the side of an imported sheet) costs a probe beside it little.
class vdContourSampleEdges {
public:
    // Null when a point is not finite: the walk answers for such a sample.
    static std::unique_ptr<vdContourSampleEdges> Make(const std::vector<gePoint2>& pts, const geBox2& box);

    // Toggles `inside` for each edge the ray towards +x from p crosses.
    void ToggleCrossings(const gePoint2& p, bool& inside) const {
        const int s = Slab(p.y);
        const std::size_t end = rising_[s];
        tEdgeWork += end - first_[s];
        for (std::size_t k = first_[s]; k < end; ++k)
            ToggleRayCrossing(p, pts_[entries_[k] - 1], pts_[entries_[k]], inside);
    }
    // Whether f(edge) answers true for an edge that may reach into the band
    // between the heights yA and yB (in either order) and between xLo and xHi:
    // every edge listed in its slabs but the level ones lying wholly left or
    // right of xLo..xHi. An edge may come once per slab it is in.
    template <class F>
    bool Any(double yA, double yB, double xLo, double xHi, F f) const {
        const int s1 = Slab(std::max(yA, yB));
        std::uint64_t read = 0;
        bool found = false;
        for (int s = Slab(std::min(yA, yB)); s <= s1 && !found; ++s) {
            std::size_t k = first_[s], end = rising_[s];
            for (; k < end && !found; ++k, ++read) found = f(entries_[k]);
            if (found || end == first_[s + 1]) continue;
            // Level edges with a left end from xLo - (the longest one) to xHi.
            const double from = xLo - levelLength_[s] - slack_;
            const auto left = [this](int e, double x) { return LeftX(e) < x; };
            const auto begin = entries_.begin();
            k = static_cast<std::size_t>(std::lower_bound(begin + end, begin + first_[s + 1], from, left) - begin);
            for (end = first_[s + 1]; k < end && LeftX(entries_[k]) <= xHi && !found; ++k, ++read)
                found = f(entries_[k]);
        }
        tEdgeWork += read;
        return found;
    }
    double Slack() const { return slack_; }

private:
    int Slab(double y) const {
        const double c = (y - minY_) * perHeight_;
        if (!(c >= 0.0)) return 0;
        if (c >= slabs_) return slabs_ - 1;
        return static_cast<int>(c);
    }
    double LeftX(int edge) const { return std::min(pts_[edge - 1].x, pts_[edge].x); }

    const gePoint2* pts_ = nullptr;  // the sample's points
    double minY_ = 0.0, perHeight_ = 0.0;
    int slabs_ = 1;
    double slack_ = 0.0;
    // Slab s lists entries_[first_[s]] up to entries_[first_[s + 1]], the
    // rising and falling edges before rising_[s], then the level ones.
    std::vector<std::size_t> first_, rising_;
    std::vector<int> entries_;
    std::vector<double> levelLength_;  // the longest level edge of each slab
};

std::unique_ptr<vdContourSampleEdges> vdContourSampleEdges::Make(const std::vector<gePoint2>& pts,
                                                                 const geBox2& box) {
    double sumHeight = 0.0, largest = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y)) return nullptr;
        largest = std::max({largest, std::fabs(pts[i].x), std::fabs(pts[i].y)});
        if (i > 0) sumHeight += std::fabs(pts[i].y - pts[i - 1].y);
    }
    auto index = std::make_unique<vdContourSampleEdges>();
    const std::size_t edges = pts.size() - 1;
    const double height = box.MaxY - box.MinY;
    index->pts_ = pts.data();
    index->minY_ = box.MinY;
    index->slack_ = kFilterSlackShare * (1.0 + largest);
    if (height > 0.0) {
        // About one slab per edge; an edge of height h is listed in about
        // h / (height / slabs) more slabs than one, so the extra entries come to
        // slabs * sumHeight / height.
        double slabs = static_cast<double>(edges);
        if (sumHeight > 0.0)
            slabs = std::min(slabs, kExtraEntriesPerEdge * static_cast<double>(edges) * height / sumHeight);
        constexpr double kMostSlabs = std::numeric_limits<int>::max() - 1;
        index->slabs_ = static_cast<int>(std::clamp(slabs, 1.0, kMostSlabs));
        index->perHeight_ = index->slabs_ / height;
    }
    const std::size_t slabs = static_cast<std::size_t>(index->slabs_);
    // Counted per slab (rising and falling edges in first_[s + 1], level ones in
    // rising_[s]), then laid out in one block and filled in.
    std::vector<std::size_t>& first = index->first_;
    std::vector<std::size_t>& rising = index->rising_;
    first.assign(slabs + 1, 0);
    rising.assign(slabs, 0);
    for (std::size_t i = 1; i <= edges; ++i) {
        const auto [lo, hi] = std::minmax(pts[i - 1].y, pts[i].y);
        const int s0 = index->Slab(lo);
        if (lo == hi) ++rising[static_cast<std::size_t>(s0)];  // exactly level: crosses no ray
        else
            for (int s = s0, s1 = index->Slab(hi); s <= s1; ++s) ++first[static_cast<std::size_t>(s) + 1];
    }
    std::vector<std::size_t> fillLevel(slabs);
    for (std::size_t s = 0; s < slabs; ++s) {
        const std::size_t level = rising[s];
        rising[s] = first[s] + first[s + 1];
        first[s + 1] = rising[s] + level;
        fillLevel[s] = rising[s];
    }
    index->entries_.resize(first.back());
    std::vector<std::size_t> fillRising(first.begin(), first.end() - 1);
    for (std::size_t i = 1; i <= edges; ++i) {
        const auto [lo, hi] = std::minmax(pts[i - 1].y, pts[i].y);
        const int s0 = index->Slab(lo);
        if (lo == hi) index->entries_[fillLevel[static_cast<std::size_t>(s0)]++] = static_cast<int>(i);
        else
            for (int s = s0, s1 = index->Slab(hi); s <= s1; ++s)
                index->entries_[fillRising[static_cast<std::size_t>(s)]++] = static_cast<int>(i);
    }
    index->levelLength_.assign(slabs, 0.0);
    for (std::size_t s = 0; s < slabs; ++s) {
        const auto from = index->entries_.begin() + static_cast<std::ptrdiff_t>(index->rising_[s]);
        const auto to = index->entries_.begin() + static_cast<std::ptrdiff_t>(index->first_[s + 1]);
        if (from == to) continue;
        std::sort(from, to, [&](int a, int b) { return index->LeftX(a) < index->LeftX(b); });
        for (auto e = from; e != to; ++e)
            index->levelLength_[s] = std::max(index->levelLength_[s], std::fabs(pts[*e].x - pts[*e - 1].x));
    }
    tEdgeWork += index->entries_.size();
    return index;
}

namespace {

// Stands for "not indexable" (a point not finite): such a sample is walked.
const vdContourSampleEdges kNotIndexable;
const vdContourSampleEdges* const kWalkOnly = &kNotIndexable;

}  // namespace

vdContourSample::vdContourSample() = default;

vdContourSample::~vdContourSample() {
    const vdContourSampleEdges* e = edges_.load(std::memory_order_acquire);
    if (e != kWalkOnly) delete e;
}

const vdContourSampleEdges* vdContourSample::Edges() const {
    const vdContourSampleEdges* e = edges_.load(std::memory_order_acquire);
    if (e) return e == kWalkOnly ? nullptr : e;
    if (points.size() <= kIndexMinEdges) return nullptr;
    if (unindexedQueries_.fetch_add(1, std::memory_order_relaxed) < kUnindexedQueries) return nullptr;
    std::unique_ptr<vdContourSampleEdges> made = vdContourSampleEdges::Make(points, box);
    const vdContourSampleEdges* mine = made ? made.get() : kWalkOnly;
    // Two threads may make one each: the first stored serves, the other goes.
    const vdContourSampleEdges* expected = nullptr;
    if (edges_.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) {
        made.release();
        return mine == kWalkOnly ? nullptr : mine;
    }
    return expected == kWalkOnly ? nullptr : expected;
}

bool vdContourSample::ContainsPoint(const gePoint2& p) const {
    if (p.IsInvalid() || points.size() < 2 || !box.IsInside(p, 0.0)) return false;
    bool inside = false;
    if (const vdContourSampleEdges* edges = Edges()) {
        edges->ToggleCrossings(p, inside);
        return inside;
    }
    tEdgeWork += points.size() - 1;
    for (std::size_t i = 1; i < points.size(); ++i) ToggleRayCrossing(p, points[i - 1], points[i], inside);
    return inside;
}

vdContourSample::Side vdContourSample::SideOf(const gePoint2& p, double tol) const {
    if (p.IsInvalid() || points.size() < 2 || !box.IsInside(p, tol)) return Side::Outside;
    const double tolSq = tol * tol;
    bool inside = false;
    if (const vdContourSampleEdges* edges = Edges()) {
        // Any edge within tol first, as the walk would find one wherever it lies.
        const double reach = std::fabs(tol) + edges->Slack();
        const bool on = edges->Any(p.y - reach, p.y + reach, p.x - reach, p.x + reach, [&](int e) {
            const gePoint2 &a = points[e - 1], &b = points[e];
            if (p.x < std::min(a.x, b.x) - reach || p.x > std::max(a.x, b.x) + reach ||
                p.y < std::min(a.y, b.y) - reach || p.y > std::max(a.y, b.y) + reach)
                return false;
            return PointOntoLineVector(p, a, b, false).LengthSq() <= tolSq;
        });
        if (on) return Side::OnOutline;
        edges->ToggleCrossings(p, inside);
        return inside ? Side::Inside : Side::Outside;
    }
    std::size_t i = 1;
    for (; i < points.size(); ++i) {
        if (PointOntoLineVector(p, points[i - 1], points[i], false).LengthSq() <= tolSq) break;
        ToggleRayCrossing(p, points[i - 1], points[i], inside);
    }
    tEdgeWork += std::min(i, points.size() - 1);
    if (i < points.size()) return Side::OnOutline;
    return inside ? Side::Inside : Side::Outside;
}

bool vdContourSample::OutlineNearBox(const geBox2& area, double tol) const {
    const double minX = area.MinX - tol, maxX = area.MaxX + tol, minY = area.MinY - tol, maxY = area.MaxY + tol;
    auto near = [&](std::size_t i) {
        const gePoint2 &a = points[i - 1], &b = points[i];
        return std::max(a.x, b.x) >= minX && std::min(a.x, b.x) <= maxX && std::max(a.y, b.y) >= minY &&
               std::min(a.y, b.y) <= maxY;
    };
    if (points.size() < 2) return false;
    // The slabs from minY to maxY hold every edge whose y range reaches into
    // that band, and also (the band upside down) every edge that spans it; the
    // level edges read are those whose left end is left of maxX and whose right
    // end may be right of minX: every edge the test accepts, the area upside
    // down or not.
    if (const vdContourSampleEdges* edges = Edges())
        return edges->Any(minY, maxY, minX, maxX, [&](int e) { return near(static_cast<std::size_t>(e)); });
    std::size_t i = 1;
    while (i < points.size() && !near(i)) ++i;
    tEdgeWork += std::min(i, points.size() - 1);
    return i < points.size();
}

bool vdContourSample::Crosses(const vdContourSample& other) const {
    if (points.size() <= 2 || other.points.size() <= 2) return false;
    // No point strictly inside the other's box: all of them are outside it.
    if (!StrictlyOverlap(box, other.box)) return false;
    const bool first = other.ContainsPoint(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i)
        if (other.ContainsPoint(points[i]) != first) return true;
    return false;
}

std::unique_ptr<vdContourSample> SampleContourPoints(const vdContour* contour, double tol, double maxSpacing) {
    auto sample = std::make_unique<vdContourSample>();
    if (!contour) return sample;
    if (!(tol > 0.0)) tol = contour->Tolerance();
    sample->tolerance = tol;
    const bool spaced = maxSpacing > 0.0 && std::isfinite(maxSpacing);
    sample->maxSpacingSq = spaced ? maxSpacing * maxSpacing : 0.0;
    if (!(tol > 0.0)) return sample;

    std::vector<gePoint2>& pts = sample->points;
    auto add = [&](const gePoint3& p3, int position) {
        const gePoint2 p{p3.x, p3.y};
        // A span starts where the previous one ended: keep only the very first start.
        if (position == 0 && !pts.empty()) return true;
        if (spaced && !pts.empty()) {
            const gePoint2 q = pts.back();
            const double d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
            if (d > maxSpacing) {
                const double extra = std::min(std::floor(d / maxSpacing), kMaxEdgeDivisions);
                const int pieces = static_cast<int>(extra) + 1;
                for (int m = 1; m < pieces; ++m) {
                    const double f = static_cast<double>(m) / pieces;
                    pts.emplace_back(q.x + (p.x - q.x) * f, q.y + (p.y - q.y) * f);
                }
            }
        }
        pts.push_back(p);
        return true;
    };
    if (!contour->ForEachPolygonPoint(
            [](const gePoint3& p, int position, const vdSpan&, int, void* ctx) {
                return (*static_cast<decltype(add)*>(ctx))(p, position);
            },
            &add, false, tol)) {
        pts.clear();
    }
    for (const gePoint2& p : pts) sample->box.Merge(p);
    return sample;
}

bool ContoursTouch(const vdContour* a, const vdContour* b, double tol) {
    const std::unique_ptr<vdContourSample> sa = SampleContourPoints(a, tol, 0.0);
    const std::unique_ptr<vdContourSample> sb = SampleContourPoints(b, tol, 0.0);
    if (sa->IsEmpty() || sb->IsEmpty()) return false;
    const double onTol = std::max(sa->tolerance, sb->tolerance);
    if (!sa->box.Intersects(sb->box, true, onTol)) return false;
    auto touches = [onTol](const vdContourSample& points, const vdContourSample& outline) {
        for (const gePoint2& p : points.points)
            if (outline.SideOf(p, onTol) == vdContourSample::Side::OnOutline) return true;
        return false;
    };
    return touches(*sa, *sb) || touches(*sb, *sa);
}

// ---- nodes --------------------------------------------------------------------------------------------

vdContourTreeNode::~vdContourTreeNode() = default;

void vdContourTreeNode::AddChild(vdContourTreeNode* child) {
    child->parent = this;
    child->nextSibling = nullptr;
    if (!firstChild) {
        firstChild = child;
        return;
    }
    Node* last = firstChild;
    while (last->nextSibling) last = last->nextSibling;
    last->nextSibling = child;
}

bool vdContourTreeNode::RemoveChild(vdContourTreeNode* child) {
    for (Node** link = &firstChild; *link; link = &(*link)->nextSibling) {
        if (*link != child) continue;
        *link = child->nextSibling;
        child->nextSibling = nullptr;
        child->parent = nullptr;
        return true;
    }
    return false;
}

int vdContourTreeNode::ChildCount() const {
    int n = 0;
    for (const Node* c = firstChild; c; c = c->nextSibling) ++n;
    return n;
}

void vdContourTreeNode::ComputeHeights() {
    // Post-order without recursion: a node's height is settled once all its
    // children's are.
    struct Frame {
        Node* node;
        Node* next;
    };
    std::vector<Frame> stack{{this, firstChild}};
    height = 0;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next) {
            Node* c = f.next;
            f.next = c->nextSibling;
            c->height = 0;
            stack.push_back({c, c->firstChild});
            continue;
        }
        Node* done = f.node;
        stack.pop_back();
        if (!stack.empty()) {
            Node* p = stack.back().node;
            p->height = std::max(p->height, done->height + 1);
        }
    }
}

const vdContourSample* vdContourTreeNode::GetSample(double tol, double maxSpacing) {
    if (!contour) return nullptr;
    // Compared with the tolerance actually used, so that asking with 0 (the
    // contour's own) reuses the sample instead of making it afresh every time.
    const double effective = tol > 0.0 ? tol : contour->Tolerance();
    if (sample && std::fabs(sample->tolerance - effective) < kSampleToleranceMatch) return sample.get();
    sample = SampleContourPoints(contour, effective, maxSpacing);
    if (sample->IsEmpty()) sample.reset();
    return sample.get();
}

// ---- visitor -------------------------------------------------------------------------------------------

bool vdContourTreeVisitor::VisitNode(vdContourTreeNode*, int) { return true; }

bool vdContourTreeVisitor::VisitNodeAfter(vdContourTreeNode*, int) { return true; }

// ---- building ------------------------------------------------------------------------------------------

vdContourTree::vdContourTree(vdContourGroup* group, bool ownsGroup, bool orient, bool orientToo, double tolerance,
                             utProgressBar* progress)
    : group_(group), tolerance_(tolerance) {
    if (ownsGroup) ownedGroup_.reset(group);
    vdContourTreeOptions options;
    options.orient = orient;
    options.keepOrientation = !orientToo;
    Build(options, progress);
}

vdContourTree::vdContourTree(vdContourGroup* group, bool ownsGroup, const vdContourTreeOptions& options,
                             double tolerance, utProgressBar* progress)
    : group_(group), tolerance_(tolerance) {
    if (ownsGroup) ownedGroup_.reset(group);
    Build(options, progress);
}

vdContourTree::~vdContourTree() = default;

void vdContourTree::Build(const vdContourTreeOptions& options, utProgressBar* progress) {
    if (!group_ || group_->IsEmpty()) {
        buildFailed_ = true;
        return;
    }
    root_ = std::make_unique<Node>();
    nodeCount_ = group_->Count();
    nodes_ = std::make_unique<Node[]>(static_cast<std::size_t>(nodeCount_));
    int i = 0;
    for (vdContourGroup::Position pos = group_->GetHeadPosition(); pos;) nodes_[i++].contour = group_->GetNext(pos);

    const bool nested = Nest(options, progress);
    if (nested && options.resolveOverlaps && root_->firstChild && root_->firstChild->nextSibling) ResolveOverlaps();
    for (int k = 0; k < nodeCount_; ++k) nodes_[k].FreeSample();
    if (!nested) {
        buildFailed_ = true;
        return;
    }
    if (options.orient && !options.keepOrientation && root_->firstChild) Orient();
}

// Each contour's parent is the first contour, in order of area from the smallest,
// among those not smaller than it, whose sample contains its test point: the
// smallest closed contour around it. Equal areas are taken in group order, so the
// tree is the same on every run. The area of a contour crossing itself is what
// it encloses (RaiseSelfCrossingAreas).
bool vdContourTree::Nest(const vdContourTreeOptions& options, utProgressBar* progress) {
    const int n = nodeCount_;
    std::vector<double> area(static_cast<std::size_t>(n));
    std::vector<bool> closed(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const vdContour* c = nodes_[k].contour;
        closed[k] = c->IsClosed();
        const double a = closed[k] ? c->Area() : 0.0;
        area[k] = std::isnan(a) ? std::numeric_limits<double>::infinity() : a;
    }
    std::vector<int> order(static_cast<std::size_t>(n));
    const auto sortByArea = [&] {
        for (int k = 0; k < n; ++k) order[k] = k;
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return area[a] < area[b] || (area[a] == area[b] && a < b); });
    };
    sortByArea();

    // The sample boxes, by position in that order, grown by the sampling tolerance
    // so that a contour touching the outline from inside is still offered; none
    // for open contours.
    std::vector<geBox2> boxes(static_cast<std::size_t>(n));
    const auto boxByPosition = [&] {
        for (int k = 0; k < n; ++k) {
            boxes[k] = geBox2();
            if (!closed[order[k]]) continue;
            if (const vdContourSample* s = nodes_[order[k]].GetSample(tolerance_, 0.0)) {
                boxes[k] = s->box;
                boxes[k].Expand(s->tolerance);
            }
        }
    };
    boxByPosition();
    if (!options.simpleContours && RaiseSelfCrossingAreas(options, order, boxes, area)) {
        sortByArea();
        boxByPosition();
    }
    const BoxGrid grid(boxes);

    for (int k = 0; k < n; ++k) {
        if (progress && !progress->Step()) return false;
        Node& node = nodes_[order[k]];
        Node* parent = nullptr;
        if (closed[order[k]] || options.nestOpenContours) {
            const bool isClosed = closed[order[k]];
            const gePoint2 p = isClosed ? node.contour->StartPoint2D() : HalfwayPoint(*node.contour);
            grid.Query(isClosed ? LookupPoint(node, tolerance_) : p, k, [&](int j) {
                Node& candidate = nodes_[order[j]];
                if (!candidate.sample) return false;
                const bool holds = isClosed ? Encloses(*candidate.sample, node, p, tolerance_)
                                            : candidate.sample->ContainsPoint(p);
                if (!holds) return false;
                parent = &candidate;
                return true;
            });
        }
        (parent ? parent : root_.get())->AddChild(&node);
    }
    return true;
}

// A contour crossing itself may enclose more than its signed area says: the
// lobes of a figure eight, or of a chain of them, run opposite ways and their
// areas cancel. Offered only to contours no larger than that, it would hold
// nothing it encloses by the even-odd rule its sample's containment test uses.
// Only a contour whose box holds the test point of one ordered after it can be
// understated to any effect, so only those are measured by the even-odd rule,
// and raised to it where their sample crosses itself. True when an area was
// raised (the order is then to be made afresh).
bool vdContourTree::RaiseSelfCrossingAreas(const vdContourTreeOptions& options, const std::vector<int>& order,
                                           const std::vector<geBox2>& boxes, std::vector<double>& area) {
    const int n = nodeCount_;
    // The boxes in reverse order, so that the grid offers those ordered before.
    std::vector<geBox2> reversed(boxes.rbegin(), boxes.rend());
    const BoxGrid before(reversed);
    std::vector<bool> doubt(static_cast<std::size_t>(n), false);
    bool any = false;
    for (int k = 1; k < n; ++k) {
        Node& node = nodes_[order[k]];
        const bool isClosed = node.contour->IsClosed();
        if (!isClosed && !options.nestOpenContours) continue;
        const gePoint2 p = isClosed ? LookupPoint(node, tolerance_) : HalfwayPoint(*node.contour);
        before.Query(p, n - 1 - k, [&](int r) {
            doubt[static_cast<std::size_t>(n - 1 - r)] = any = true;
            return false;
        });
    }
    if (!any) return false;
    bool raised = false;
    for (int k = 0; k < n; ++k) {
        if (!doubt[static_cast<std::size_t>(k)]) continue;
        const vdContourSample* s = nodes_[order[k]].sample.get();
        if (!s || s->Count() < 4) continue;
        const double enclosed = EvenOddArea(s->points);
        const double signedArea = std::fabs(SignedArea(s->points));
        const double boxArea = (s->box.MaxX - s->box.MinX) * (s->box.MaxY - s->box.MinY);
        double& a = area[static_cast<std::size_t>(order[k])];
        if (!(enclosed - signedArea > kSelfCrossingAreaShare * boxArea) || !(enclosed > a)) continue;
        a = enclosed;
        raised = true;
    }
    return raised;
}

// An outermost contour that crosses a larger outermost one goes under it: the
// islands of a boundary drawn sticking out of it still belong to it.
void vdContourTree::ResolveOverlaps() {
    std::vector<Node*> outer;
    for (Node* c = root_->firstChild; c; c = c->nextSibling) outer.push_back(c);
    auto areaOf = [](const Node* node) {
        const double a = node->contour->IsClosed() ? node->contour->Area() : 0.0;
        return std::isnan(a) ? std::numeric_limits<double>::infinity() : a;
    };
    // The list is in order of area already (nodes are placed smallest first); the
    // stable sort only makes that explicit.
    std::stable_sort(outer.begin(), outer.end(), [&](Node* a, Node* b) { return areaOf(a) < areaOf(b); });
    std::vector<const vdContourSample*> samples(outer.size(), nullptr);
    for (std::size_t k = 0; k < outer.size(); ++k) {
        outer[k]->FreeSample();
        if (outer[k]->contour->IsClosed())
            samples[k] = outer[k]->GetSample(tolerance_, OverlapSpacing(*outer[k]->contour));
    }
    for (std::size_t g = 0; g + 1 < outer.size(); ++g) {
        if (!samples[g]) continue;
        for (std::size_t v = g + 1; v < outer.size() && outer[g]->parent == root_.get(); ++v) {
            if (!samples[v] || !samples[g]->Crosses(*samples[v])) continue;
            root_->RemoveChild(outer[g]);
            outer[v]->AddChild(outer[g]);
        }
    }
}

// Outermost contours anticlockwise, their children clockwise, and so on down.
void vdContourTree::Orient() {
    std::vector<std::pair<Node*, int>> stack;
    for (Node* c = root_->firstChild; c; c = c->nextSibling) stack.emplace_back(c, 1);
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (vdContour* c = node->contour) {
            const bool wantClockwise = depth % 2 == 0;
            if (c->IsClockwise() != wantClockwise) c->Reverse();
        }
        for (Node* c = node->firstChild; c; c = c->nextSibling) stack.emplace_back(c, depth + 1);
    }
}

// ---- walks ---------------------------------------------------------------------------------------------------

bool vdContourTree::Walk(vdContourTreeVisitor& visitor, bool childrenFirst) {
    if (!visitor.Begin()) return false;
    if (root_) {
        Node* const root = root_.get();
        if (childrenFirst) {
            // Depth first: VisitNode on the way down, VisitNodeAfter on the way back
            // up, then on to the next sibling. Links are read as late as the
            // visitor's calls allow, so a visitor may reorder what it has not reached.
            std::vector<std::pair<Node*, int>> stack;
            Node* cur = root;
            int depth = 0;
            for (;;) {
                if (cur) {
                    if (!visitor.VisitNode(cur, depth)) return false;
                    stack.emplace_back(cur, depth);
                    cur = cur->firstChild;
                    ++depth;
                    continue;
                }
                if (stack.empty()) break;
                auto [node, d] = stack.back();
                stack.pop_back();
                if (!visitor.VisitNodeAfter(node, d)) return false;
                cur = node == root ? nullptr : node->nextSibling;
                depth = d;
            }
        } else {
            // Each node's two calls at once; then its later siblings with their
            // subtrees; then its own children.
            struct Task {
                Node* node;
                int depth;
                bool children;  // false: walk from node on; true: walk node's children
            };
            std::vector<Task> stack{{root, 0, false}};
            while (!stack.empty()) {
                const Task t = stack.back();
                stack.pop_back();
                if (t.children) {
                    if (t.node->firstChild) stack.push_back({t.node->firstChild, t.depth + 1, false});
                    continue;
                }
                if (!visitor.VisitNode(t.node, t.depth) || !visitor.VisitNodeAfter(t.node, t.depth)) return false;
                stack.push_back({t.node, t.depth, true});
                if (t.node != root && t.node->nextSibling) stack.push_back({t.node->nextSibling, t.depth, false});
            }
        }
    }
    return visitor.End();
}

bool vdContourTree::Begin() { return ownedGroup_ && group_->IsEmpty(); }

bool vdContourTree::VisitNodeAfter(vdContourTreeNode* node, int) {
    if (!ownedGroup_) return false;
    if (node->contour) group_->AddTail(node->contour);
    return true;
}

// ---- operations on the tree ------------------------------------------------------------------------------

bool vdContourTree::SortChildrenByHeight(bool descending) {
    if (!root_) return false;
    if (descending) root_->ComputeHeights();
    std::vector<Node*> stack{root_.get()};
    std::vector<Node*> children;
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        children.clear();
        for (Node* c = node->firstChild; c; c = c->nextSibling) children.push_back(c);
        if (children.size() > 1) {
            std::stable_sort(children.begin(), children.end(), [descending](const Node* a, const Node* b) {
                return descending ? a->height > b->height : a->height < b->height;
            });
            node->firstChild = children.front();
            for (std::size_t k = 0; k + 1 < children.size(); ++k) children[k]->nextSibling = children[k + 1];
            children.back()->nextSibling = nullptr;
        }
        for (Node* c : children) stack.push_back(c);
    }
    return true;
}

int vdContourTree::CountOuterContours() const { return root_ ? root_->ChildCount() : 0; }

bool vdContourTree::IsOuterContour(const vdContour* contour) const {
    if (!root_ || !contour) return false;
    for (const Node* c = root_->firstChild; c; c = c->nextSibling)
        if (c->contour == contour) return true;
    return false;
}

std::unique_ptr<vdContourGroupList> vdContourTree::BuildGroupList() {
    if (!root_) return nullptr;
    auto groups = std::make_unique<vdContourGroupList>(true);
    // Post-order: the groups inside a node's descendants, then its own, then its
    // later siblings'. The depth limit is checked as each node is entered.
    struct Frame {
        Node* node;
        int depth;
        Node* next;  // the next child to enter
    };
    std::vector<Frame> stack{{root_.get(), 0, root_->firstChild}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next) {
            Node* c = f.next;
            f.next = c->nextSibling;
            const int depth = f.depth + 1;
            if (depth > kMaxNestingLevel) {
                ShowMessageBox(kNestingMessage, utMB_OK);
                return nullptr;
            }
            stack.push_back({c, depth, c->firstChild});
            continue;
        }
        const Frame done = f;
        stack.pop_back();
        if (done.depth % 2 == 0) continue;
        auto g = std::make_unique<vdContourGroup>(false);
        g->AddTail(done.node->contour);
        for (Node* c = done.node->firstChild; c; c = c->nextSibling) g->AddTail(c->contour);
        if (!g->IsEmpty()) groups->AddTail(std::move(g));
    }
    if (groups->IsEmpty()) return nullptr;
    return groups;
}

namespace {

mcTPO_Point FloatPoint(const gePoint3& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), 0.0f};
}

// Relinks the node's children in the given order (as many as it has).
bool Relink(vdContourTreeNode* node, const mcTPO_SegmentArray& order) {
    if (static_cast<int>(order.size()) != node->ChildCount()) return false;
    vdContourTreeNode** link = &node->firstChild;
    for (mcTPO_Segment* s : order) {
        vdContourTreeNode* child = static_cast<mcTPO_SegmentContourTreeNode*>(s)->node;
        *link = child;
        link = &child->nextSibling;
    }
    *link = nullptr;
    return true;
}

}  // namespace

bool vdContourTree::OptimiseSiblingOrder(const mcSequencingData& sequencing, const gePoint3& start) {
    if (!root_) return false;
    // Keeping the order (no options, or option 10) falls back to the group's order.
    const bool fallback =
        sequencing.GetSequenceTypeCount() == 0 || sequencing.HasSequenceType(mcSequenceType::KeepOrder);
    std::unordered_map<const vdContour*, int> positionInGroup;
    if (fallback && group_) {
        int i = 0;
        for (vdContourGroup::Position pos = group_->GetHeadPosition(); pos; ++i)
            positionInGroup.emplace(vdContourGroup::GetNext(pos), i);
    }
    std::vector<std::pair<Node*, mcTPO_Point>> stack{{root_.get(), FloatPoint(start)}};
    std::vector<mcTPO_SegmentContourTreeNode> segments;
    mcTPO_SegmentArray array;
    while (!stack.empty()) {
        const auto [node, from] = stack.back();
        stack.pop_back();
        if (node->firstChild && node->firstChild->nextSibling) {
            segments.clear();
            for (Node* c = node->firstChild; c; c = c->nextSibling) {
                mcTPO_SegmentContourTreeNode& s = segments.emplace_back(c);
                if (!c->contour) continue;
                s.Start = FloatPoint(c->contour->StartPoint3D());
                s.End = FloatPoint(c->contour->EndPoint3D());
                s.Box = c->contour->BoundingBox2D();
                if (fallback) {
                    const auto it = positionInGroup.find(c->contour);
                    s.sourceIndex = it == positionInGroup.end() ? -1 : it->second;
                }
            }
            if (fallback)
                std::stable_sort(segments.begin(), segments.end(),
                                 [](const auto& a, const auto& b) { return a.sourceIndex < b.sourceIndex; });
            array.clear();
            for (auto& s : segments) array.push_back(&s);
            mcTPO_OptimiseResult result;
            std::unique_ptr<mcTPO_SegmentArray> ordered;
            if (OptimiseToolpathOrder(result, &array, sequencing, from)) ordered = result.GetOrderedSegments();
            if (ordered) Relink(node, *ordered);
            else if (fallback) Relink(node, array);
        }
        mcTPO_Point childFrom = from;
        if (node->contour) {
            const gePoint3& p = node->contour->StartPoint3D();
            childFrom.X = static_cast<float>(p.x);
            childFrom.Y = static_cast<float>(p.y);
        }
        for (Node* c = node->firstChild; c; c = c->nextSibling) stack.emplace_back(c, childFrom);
    }
    return true;
}

bool vdContourTree::BuildJoinedGroups(vdContourGroupList& list) {
    if (!root_) return false;
    std::unique_ptr<vdContourGroup> open;
    auto joinable = [](const Node* n) { return n->contour && n->contour->CanJoinToParent(); };
    std::vector<Node*> stack{root_.get()};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        if (node->contour) {
            if (!open) {
                open = std::make_unique<vdContourGroup>(false);
                open->AddTail(node->contour);
            } else if (node->contour->CanJoinToParent()) {
                open->AddHead(node->contour);
            }
        }
        // The chain goes on through the first joinable child, brought to the front.
        Node* next = nullptr;
        for (Node* c = node->firstChild; c; c = c->nextSibling) {
            if (!joinable(c)) continue;
            if (!next) next = c;
            else c->contour->SetCanJoinToParent(false);
        }
        if (next && next != node->firstChild) {
            node->RemoveChild(next);
            next->parent = node;
            next->nextSibling = node->firstChild;
            node->firstChild = next;
        }
        if (open && !next) {
            if (!open->IsEmpty()) list.AddTail(std::move(open));
            open.reset();
        }
        if (node != root_.get() && node->nextSibling) stack.push_back(node->nextSibling);
        if (node->firstChild) stack.push_back(node->firstChild);
    }
    if (open && !open->IsEmpty()) list.AddTail(std::move(open));
    return true;
}

std::unique_ptr<vdContourGroup> vdContourTree::CloneOuterContours() const {
    if (!root_) return nullptr;
    auto out = std::make_unique<vdContourGroup>(true);
    for (const Node* c = root_->firstChild; c; c = c->nextSibling) {
        if (!c->contour) continue;
        std::unique_ptr<vdContour> copy = c->contour->Clone();
        if (!copy) return nullptr;
        out->AddTail(std::move(copy));
    }
    if (out->IsEmpty()) return nullptr;
    return out;
}

bool vdContourTree::KeepOuterContoursOnly() {
    if (!root_ || !root_->firstChild) return false;
    std::unordered_set<const vdContour*> keep;
    std::vector<Node*> stack;
    for (Node* r = root_->firstChild; r; r = r->nextSibling) {
        keep.insert(r->contour);
        for (Node* c = r->firstChild; c; c = c->nextSibling) stack.push_back(c);
        r->firstChild = nullptr;
    }
    // The cut nodes' contours are about to go: let no node point at them.
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        for (Node* c = node->firstChild; c; c = c->nextSibling) stack.push_back(c);
        node->contour = nullptr;
        node->parent = node->nextSibling = node->firstChild = nullptr;
        node->FreeSample();
    }
    const bool owns = group_->OwnsContours();
    for (vdContourGroup::Position pos = group_->GetHeadPosition(); pos;) {
        const vdContourGroup::Position here = pos;
        const vdContour* c = vdContourGroup::GetNext(pos);
        if (keep.count(c)) continue;
        vdContour* removed = group_->DetachAt(here);
        if (owns) delete removed;
    }
    return true;
}

bool vdContourTree::BoxOverlappingOuterContours() {
    if (!root_) return true;
    for (Node* r = root_->firstChild; r; r = r->nextSibling) {
        if (!r->firstChild || !r->contour) continue;
        const vdContourSample* outer = r->GetSample(tolerance_, OverlapSpacing(*r->contour));
        geBox2 box = r->contour->BoundingBox2D();
        bool crossed = false;
        for (Node* c = r->firstChild; c; c = c->nextSibling) {
            if (!c->contour) continue;
            const vdContourSample* inner = c->GetSample(tolerance_, OverlapSpacing(*c->contour));
            if (outer && inner && outer->Crosses(*inner)) {
                box.Merge(c->contour->BoundingBox2D());
                crossed = true;
            }
        }
        if (!crossed) continue;
        vdContour& c = *r->contour;
        c.DeleteAllSpans();
        c.AppendPoint(box.MinX, box.MinY);
        c.LineTo(gePoint2{box.MaxX, box.MinY});
        c.LineTo(gePoint2{box.MaxX, box.MaxY});
        c.LineTo(gePoint2{box.MinX, box.MaxY});
        c.LineTo(gePoint2{box.MinX, box.MinY});
        r->FreeSample();
    }
    return true;
}

bool vdContourTree::MergeIntoContour(vdContourTreeNode* node, vdContour* into, double linkDistance, bool anySpan) {
    if (!into || into->IsEmpty() || !node->contour) return false;
    for (Node* c = node->firstChild; c;) {
        Node* next = c->nextSibling;
        MergeIntoContour(c, node->contour, linkDistance, anySpan);
        c = next;
    }
    // LinkInContour consumes the node's contour; the group's list still names it
    // until LinkNestedRings refills the list.
    if (!into->LinkInContour(node->contour, linkDistance, anySpan)) return false;
    node->contour = nullptr;
    node->FreeSample();
    if (node->parent) node->parent->RemoveChild(node);
    return true;
}

// Each outermost ring's subtree is processed bottom-up: a ring without children
// left that turns the way its parent turns is taken into the parent's contour. The
// outermost ring itself is given the opposite direction as its "parent's", so it
// is never merged. A ring that keeps a child turning the other way stays apart.
bool vdContourTree::LinkNestedRings(double linkDistance, bool anySpan) {
    if (!ownedGroup_ || !root_) return false;
    struct Frame {
        Node* node;
        bool parentClockwise;
        bool clockwise;
        Node* next;  // the next child to process
    };
    std::vector<Frame> stack;
    std::vector<Node*> outer;
    for (Node* r = root_->firstChild; r; r = r->nextSibling) outer.push_back(r);
    for (Node* r : outer) {
        const bool cw = r->contour && r->contour->IsClockwise();
        stack.push_back({r, !cw, cw, r->firstChild});
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next) {
                Node* c = f.next;
                f.next = c->nextSibling;  // read before c may leave the list
                const bool ccw = c->contour && c->contour->IsClockwise();
                stack.push_back({c, f.clockwise, ccw, c->firstChild});
                continue;
            }
            const Frame done = f;
            stack.pop_back();
            if (!done.node->firstChild && done.node->contour && done.clockwise == done.parentClockwise &&
                done.node->parent)
                MergeIntoContour(done.node, done.node->parent->contour, linkDistance, anySpan);
        }
    }
    group_->RemoveAll();
    Walk(*this, true);
    return true;
}

std::unique_ptr<vdContourGroup> vdContourTree::DetachGroup() {
    if (!ownedGroup_) return nullptr;
    root_.reset();
    nodes_.reset();
    nodeCount_ = 0;
    group_ = nullptr;
    return std::move(ownedGroup_);
}

// ---- linker ---------------------------------------------------------------------------------------------------------

bool vdContourTreeLinker::VisitNode(vdContourTreeNode* node, int depth) {
    if (depth == 0 || !node->contour || node->contour->Id() != linkId) return true;
    auto firstSourceChild = [this](const Node* parent) -> vdContour* {
        for (const Node* c = parent->firstChild; c; c = c->nextSibling)
            if (c->contour && c->contour->Id() != linkId) return c->contour;
        return nullptr;
    };
    vdContour* source = nullptr;
    if (node->contour->IsClockwise() != clockwiseUp) {
        source = firstSourceChild(node);
    } else if (const Node* parent = node->parent) {
        if (parent->contour && parent->contour->Id() != linkId) source = parent->contour;
        else source = firstSourceChild(parent);
    }
    if (!source) {
        missedSource = true;
        return true;
    }
    node->contour->SetUuid(source->Uuid());
    node->contour->SetIndex(source->Index());
    if (restartAtSource) node->contour->ReorderStartPoint(source->StartPoint2D());
    ++linkedCount;
    return true;
}
