// Chained Lin-Kernighan for open paths with fixed ends: candidate lists, the
// array tour with reversible orientation, the moves, the kicks.
#include "tpPathTsp.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <new>
#include <utility>

namespace {

// Levels of a Lin-Kernighan move: alternatives tried at the first levels, then
// one (the best by its one-step gain) down to kMaxDepth reversals.
constexpr int kMaxDepth = 50;
constexpr int kBreadth[] = {5, 3};
constexpr int kMaxBreadth = 5;
// Kicks by default, per point: enough for the search to settle on uniform points;
// but, since a kick's reversals cost up to the number of points, no more than
// kKickBudget / n of them beyond the minimum of (n + 1) / 10, so that large orders
// stay within seconds.
constexpr int kDefaultKicksPerPoint = 2;
constexpr long long kKickBudget = 200'000'000;
// The farthest apart, in positions along the path, that a kick's cuts may lie.
constexpr int kMaxKickSpan = 1000;
// Steps of the random walk that picks the points of a kick: they stay close, so
// a kick is a local change the search can repair or improve cheaply.
constexpr int kKickWalk = 8;
// A move must gain more than this fraction of the points' extent: rounding noise
// never counts as an improvement, so the search always ends. (Comparisons are
// written so that a NaN never counts as a gain either.)
constexpr double kGainFraction = 1e-12;

// A small generator of our own: the same numbers on every library and machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform enough in 0 .. n - 1 for n far below 2^32.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_;
};

// ---- candidate neighbours -------------------------------------------------------------------------

// A k-d tree over the points, for the nearest points of each quadrant.
class KdTree {
public:
    explicit KdTree(const std::vector<tpPathPoint>& pts) : pts_(pts), index_(pts.size()) {
        for (std::size_t i = 0; i < index_.size(); ++i) index_[i] = static_cast<int>(i);
        nodes_.reserve(2 * pts.size() / kLeaf + 2);
        Build(0, static_cast<int>(index_.size()));
    }

    // The k nearest points to point p (p excluded) whose offset from p lies in
    // `region` (0 .. 3: the half-open quadrants counter-clockwise from +x; 4: any),
    // nearest first, appended to out.
    void Nearest(int p, int region, int k, std::vector<int>& out) const {
        heap_.clear();
        Search(0, p, region, k);
        std::sort_heap(heap_.begin(), heap_.end());
        for (const auto& e : heap_) out.push_back(e.second);
    }

private:
    static constexpr int kLeaf = 8;
    struct Node {
        int lo, hi;            // range of index_
        int left = -1, right = -1;
        double minX, minY, maxX, maxY;
    };

    int Build(int lo, int hi) {
        Node n{lo, hi, -1, -1, 0, 0, 0, 0};
        n.minX = n.minY = std::numeric_limits<double>::infinity();
        n.maxX = n.maxY = -n.minX;
        for (int i = lo; i < hi; ++i) {
            const tpPathPoint& q = pts_[index_[i]];
            n.minX = std::min(n.minX, q.x), n.maxX = std::max(n.maxX, q.x);
            n.minY = std::min(n.minY, q.y), n.maxY = std::max(n.maxY, q.y);
        }
        const int id = static_cast<int>(nodes_.size());
        nodes_.push_back(n);
        if (hi - lo > kLeaf) {
            const bool byX = n.maxX - n.minX >= n.maxY - n.minY;
            const int mid = (lo + hi) / 2;
            std::nth_element(index_.begin() + lo, index_.begin() + mid, index_.begin() + hi, [&](int a, int b) {
                return byX ? pts_[a].x < pts_[b].x : pts_[a].y < pts_[b].y;
            });
            const int left = Build(lo, mid);
            const int right = Build(mid, hi);
            nodes_[id].left = left;
            nodes_[id].right = right;
        }
        return id;
    }

    static bool InRegion(double dx, double dy, int region) {
        switch (region) {
            case 0: return dx > 0 && dy >= 0;
            case 1: return dx <= 0 && dy > 0;
            case 2: return dx < 0 && dy <= 0;
            case 3: return dx >= 0 && dy < 0;
            default: return true;
        }
    }
    // Whether the box can hold an offset in the region (a cheap outer test).
    static bool BoxMeetsRegion(const Node& n, const tpPathPoint& p, int region) {
        switch (region) {
            case 0: return n.maxX > p.x && n.maxY >= p.y;
            case 1: return n.minX <= p.x && n.maxY > p.y;
            case 2: return n.minX < p.x && n.minY <= p.y;
            case 3: return n.maxX >= p.x && n.minY < p.y;
            default: return true;
        }
    }
    static double BoxDistSq(const Node& n, const tpPathPoint& p) {
        const double dx = p.x < n.minX ? n.minX - p.x : (p.x > n.maxX ? p.x - n.maxX : 0.0);
        const double dy = p.y < n.minY ? n.minY - p.y : (p.y > n.maxY ? p.y - n.maxY : 0.0);
        return dx * dx + dy * dy;
    }

    void Search(int id, int p, int region, int k) const {
        const Node& n = nodes_[id];
        const tpPathPoint& c = pts_[p];
        if (!BoxMeetsRegion(n, c, region)) return;
        if (static_cast<int>(heap_.size()) == k && BoxDistSq(n, c) >= heap_.front().first) return;
        if (n.left < 0) {
            for (int i = n.lo; i < n.hi; ++i) {
                const int q = index_[i];
                if (q == p) continue;
                const double dx = pts_[q].x - c.x, dy = pts_[q].y - c.y;
                if (!InRegion(dx, dy, region)) continue;
                const std::pair<double, int> e{dx * dx + dy * dy, q};
                if (static_cast<int>(heap_.size()) < k) {
                    heap_.push_back(e);
                    std::push_heap(heap_.begin(), heap_.end());
                } else if (e < heap_.front()) {
                    std::pop_heap(heap_.begin(), heap_.end());
                    heap_.back() = e;
                    std::push_heap(heap_.begin(), heap_.end());
                }
            }
            return;
        }
        // The nearer child first, so the farther one is more often pruned.
        int a = n.left, b = n.right;
        if (BoxDistSq(nodes_[b], c) < BoxDistSq(nodes_[a], c)) std::swap(a, b);
        Search(a, p, region, k);
        Search(b, p, region, k);
    }

    const std::vector<tpPathPoint>& pts_;
    std::vector<int> index_;
    std::vector<Node> nodes_;
    mutable std::vector<std::pair<double, int>> heap_;
};

// Each point's candidates, nearest first, in one flat table.
struct Candidates {
    std::vector<int> start;  // point i's candidates are list[start[i] .. start[i + 1])
    std::vector<int> list;
};

Candidates BuildCandidates(const std::vector<tpPathPoint>& pts, const tpPathOptions& o) {
    const int n = static_cast<int>(pts.size());
    const KdTree tree(pts);
    Candidates c;
    c.start.reserve(static_cast<std::size_t>(n) + 1);
    std::vector<int> mine;
    for (int i = 0; i < n; ++i) {
        mine.clear();
        for (int q = 0; q < 4; ++q) tree.Nearest(i, q, std::max(o.quadrantNeighbours, 0), mine);
        tree.Nearest(i, 4, std::max(o.nearestNeighbours, 0), mine);
        auto dist = [&](int j) {
            const double dx = pts[j].x - pts[i].x, dy = pts[j].y - pts[i].y;
            return dx * dx + dy * dy;
        };
        std::sort(mine.begin(), mine.end(), [&](int a, int b) { return dist(a) < dist(b) || (dist(a) == dist(b) && a < b); });
        mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
        c.start.push_back(static_cast<int>(c.list.size()));
        c.list.insert(c.list.end(), mine.begin(), mine.end());
    }
    c.start.push_back(static_cast<int>(c.list.size()));
    return c;
}

// ---- the initial path -----------------------------------------------------------------------------

// Position along a Hilbert curve over a 2^16 grid.
std::uint64_t HilbertIndex(std::uint32_t x, std::uint32_t y) {
    std::uint64_t d = 0;
    for (std::uint32_t s = 1u << 15; s > 0; s >>= 1) {
        const std::uint32_t rx = (x & s) ? 1 : 0;
        const std::uint32_t ry = (y & s) ? 1 : 0;
        d += static_cast<std::uint64_t>(s) * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = s - 1 - x;
                y = s - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

std::vector<int> InitialPath(const std::vector<tpPathPoint>& pts) {
    const int n = static_cast<int>(pts.size());
    double minX = pts[0].x, maxX = minX, minY = pts[0].y, maxY = minY;
    for (const tpPathPoint& p : pts) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    const double side = std::max(maxX - minX, maxY - minY);
    const double scale = side > 0.0 ? 65535.0 / side : 0.0;
    std::vector<std::pair<std::uint64_t, int>> keyed;
    keyed.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i + 1 < n; ++i) {
        const auto gx = static_cast<std::uint32_t>((pts[i].x - minX) * scale);
        const auto gy = static_cast<std::uint32_t>((pts[i].y - minY) * scale);
        keyed.emplace_back(HilbertIndex(gx, gy), i);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> path{0};
    for (const auto& k : keyed) path.push_back(k.second);
    path.push_back(n - 1);
    return path;
}

// ---- the search -----------------------------------------------------------------------------------

class Solver {
public:
    Solver(const std::vector<tpPathPoint>& pts, const tpPathOptions& o)
        : pts_(pts), n_(static_cast<int>(pts.size())), cand_(BuildCandidates(pts, o)), random_(o.seed) {
        double minX = pts[0].x, maxX = minX, minY = pts[0].y, maxY = minY;
        for (const tpPathPoint& p : pts) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        eps_ = std::max(kGainFraction * std::hypot(maxX - minX, maxY - minY), std::numeric_limits<double>::min());
        const std::vector<int> path = InitialPath(pts);
        tour_ = path;
        pos_.resize(static_cast<std::size_t>(n_));
        for (int i = 0; i < n_; ++i) pos_[tour_[i]] = i;
        queued_.assign(static_cast<std::size_t>(n_), false);
        const int minKicks = (n_ + 1) / 10;
        const long long byBudget = std::min<long long>(static_cast<long long>(kDefaultKicksPerPoint) * n_, kKickBudget / n_);
        kicks_ = o.kicks >= 0 ? std::max(o.kicks, minKicks) : std::max<int>(minKicks, static_cast<int>(byBudget));
    }

    std::vector<int> Run() {
        for (int i = 0; i < n_; ++i) Enqueue(tour_[i]);
        LocalSearch();
        log_.clear();
        if (n_ >= 8) {
            for (int k = 0; k < kicks_; ++k) {
                double delta = 0.0;
                if (!Kick(delta)) continue;
                delta += LocalSearch();
                if (!(delta < -eps_)) UndoTo(0);  // kept only when shorter
                log_.clear();
            }
        }
        return Path();
    }

private:
    double D(int a, int b) const {
        const double dx = pts_[a].x - pts_[b].x, dy = pts_[a].y - pts_[b].y;
        return std::sqrt(dx * dx + dy * dy);
    }
    // The closing edge of the tour: end to start, never broken.
    bool Fixed(int a, int b) const { return (a == 0 && b == n_ - 1) || (a == n_ - 1 && b == 0); }

    // ---- the tour: an array read forwards or backwards ----
    int Next(int a) const {
        int p = pos_[a] + (reversed_ ? -1 : 1);
        if (p < 0) p += n_;
        else if (p >= n_) p -= n_;
        return tour_[p];
    }
    int Prev(int a) const {
        int p = pos_[a] + (reversed_ ? 1 : -1);
        if (p < 0) p += n_;
        else if (p >= n_) p -= n_;
        return tour_[p];
    }
    int Succ(int a, bool forward) const { return forward ? Next(a) : Prev(a); }
    // Steps from a forwards to b.
    int Steps(int a, int b) const {
        int d = reversed_ ? pos_[a] - pos_[b] : pos_[b] - pos_[a];
        return d < 0 ? d + n_ : d;
    }

    // Reverses the run from a forwards to b. The shorter side of the array is
    // turned round; turning the other side instead reverses the reading direction.
    void Flip(int a, int b) {
        log_.emplace_back(a, b);
        int i = reversed_ ? pos_[b] : pos_[a];
        int j = reversed_ ? pos_[a] : pos_[b];
        int len = j - i;
        if (len < 0) len += n_;
        ++len;
        if (2 * len > n_) {
            i = j + 1 == n_ ? 0 : j + 1;
            j = (reversed_ ? pos_[b] : pos_[a]) - 1;
            if (j < 0) j += n_;
            len = n_ - len;
            reversed_ = !reversed_;
        }
        for (int k = 0; k < len / 2; ++k) {
            std::swap(tour_[i], tour_[j]);
            pos_[tour_[i]] = i;
            pos_[tour_[j]] = j;
            if (++i == n_) i = 0;
            if (--j < 0) j = n_ - 1;
        }
    }
    // Undoes the logged reversals down to `mark` entries.
    void UndoTo(std::size_t mark) {
        while (log_.size() > mark) {
            const auto [a, b] = log_.back();
            log_.pop_back();
            Flip(b, a);
            log_.pop_back();
        }
    }

    void Enqueue(int a) {
        if (queued_[a]) return;
        queued_[a] = true;
        queue_.push_back(a);
    }
    void EnqueueAround(int a) {
        Enqueue(a);
        Enqueue(Next(a));
        Enqueue(Prev(a));
    }

    // Improves from the queued points until none improves; answers the change of
    // length (negative or zero).
    double LocalSearch() {
        double total = 0.0;
        while (!queue_.empty()) {
            const int t1 = queue_.front();
            queue_.pop_front();
            queued_[t1] = false;
            const double gain = Improve(t1);
            if (gain > 0.0) {
                total -= gain;
                Enqueue(t1);
            }
        }
        return total;
    }

    double Improve(int t1) {
        for (bool forward : {true, false}) {
            const double g = LinKernighanMove(t1, forward);
            if (g > 0.0) return g;
        }
        return OrOptMove(t1);
    }

    // ---- Lin-Kernighan moves ----

    // Breaks (t1, t2) with t2 the successor of t1 in direction `forward`, then
    // repeatedly joins the free end t2 to a candidate t3 and breaks (t3, t4), t4 the
    // predecessor of t3, by reversing t2 .. t4; the tour closes with (t1, t4) after
    // every step. Keeps the best closed tour found when it is shorter.
    double LinKernighanMove(int t1, bool forward) {
        const int t2 = Succ(t1, forward);
        if (Fixed(t1, t2)) return 0.0;
        const std::size_t mark = log_.size();
        best_ = 0.0;
        bestMark_ = mark;
        removed_.assign(1, {t1, t2});
        added_.clear();
        Step(0, D(t1, t2), t1, t2, forward);
        if (!(best_ > eps_)) {
            UndoTo(mark);
            return 0.0;
        }
        UndoTo(bestMark_);
        for (std::size_t k = mark; k < log_.size(); ++k) {
            EnqueueAround(log_[k].first);
            EnqueueAround(log_[k].second);
        }
        EnqueueAround(t1);
        if (log_.size() > mark && !keepLog_) log_.clear();
        return best_;
    }

    static bool Has(const std::vector<std::pair<int, int>>& edges, int a, int b) {
        for (const auto& e : edges)
            if ((e.first == a && e.second == b) || (e.first == b && e.second == a)) return true;
        return false;
    }

    // True once an improvement has been recorded (the caller keeps it).
    bool Step(int level, double g, int t1, int t2, bool forward) {
        struct Choice {
            double score;
            int t3, t4;
        };
        Choice choices[kMaxBreadth] = {};
        int count = 0;
        const int breadth = level < 2 ? kBreadth[level] : 1;
        for (int k = cand_.start[t2]; k < cand_.start[t2 + 1]; ++k) {
            const int t3 = cand_.list[k];
            const double g1 = g - D(t2, t3);
            if (!(g1 > eps_)) break;  // candidates are nearest first: the rest gain less
            if (t3 == t1 || t3 == Succ(t2, forward)) continue;
            const int t4 = Succ(t3, !forward);
            if (Fixed(t3, t4) || Has(added_, t3, t4) || Has(removed_, t2, t3)) continue;
            const Choice c{g1 + D(t3, t4), t3, t4};
            // Keep the `breadth` best by score, best first (earlier ones first on ties).
            if (count < breadth) choices[count++] = c;
            else if (c.score > choices[count - 1].score) choices[count - 1] = c;
            else continue;
            for (int m = count - 1; m > 0 && choices[m - 1].score < choices[m].score; --m)
                std::swap(choices[m], choices[m - 1]);
        }
        for (int c = 0; c < count; ++c) {
            const auto [score, t3, t4] = choices[c];
            if (forward) Flip(t2, t4);
            else Flip(t4, t2);
            added_.emplace_back(t2, t3);
            removed_.emplace_back(t3, t4);
            const double closed = score - D(t4, t1);
            if (closed > best_) {
                best_ = closed;
                bestMark_ = log_.size();
            }
            if (level + 1 < kMaxDepth && Step(level + 1, score, t1, t4, forward)) return true;
            if (best_ > eps_) return true;
            added_.pop_back();
            removed_.pop_back();
            UndoTo(log_.size() - 1);
        }
        return false;
    }

    // ---- Or-opt moves ----

    // Moves the run of 1 to 3 points that starts at c (forwards) between two
    // neighbouring points x, y near its ends, either way round.
    double OrOptMove(int c) {
        for (int len = 1; len <= 3 && len + 3 <= n_; ++len) {
            int e = c;
            for (int k = 1; k < len; ++k) e = Next(e);
            const int p = Prev(c), q = Next(e);
            if (Fixed(p, c) || Fixed(e, q)) continue;
            const double removeGain = D(p, c) + D(e, q) - D(p, q);
            if (!(removeGain > eps_)) continue;
            for (int end : {c, e}) {
                for (int k = cand_.start[end]; k < cand_.start[end + 1]; ++k) {
                    const int x = cand_.list[k];
                    if (D(end, x) >= removeGain) break;
                    if (Steps(c, x) < len) continue;  // inside the run
                    for (int y : {Next(x), Prev(x)}) {
                        if (Steps(c, y) < len || Fixed(x, y)) continue;
                        if ((x == p && y == q) || (x == q && y == p)) continue;
                        const double keep = D(x, c) + D(e, y), turn = D(x, e) + D(c, y);
                        const double gain = removeGain + D(x, y) - std::min(keep, turn);
                        if (!(gain > eps_)) continue;
                        MoveRun(c, e, x, y, turn < keep);
                        for (int a : {p, q, c, e, x, y}) EnqueueAround(a);
                        if (!keepLog_) log_.clear();
                        return gain;
                    }
                }
            }
        }
        return 0.0;
    }

    // Run c .. e goes between x and y (neighbours outside it); `turned` puts e next
    // to x. The tour reads c..e q..x y..p; reversing c..x then x..q gives
    // q..x e..c y..p.
    void MoveRun(int c, int e, int x, int y, bool turned) {
        // Name them so that y follows x going forwards; `turned` was said of the
        // names as given.
        const bool swapped = Next(x) != y;
        if (swapped) std::swap(x, y);
        const bool eNextToX = turned != swapped;
        const int q = Next(e);
        Flip(c, x);
        Flip(x, q);
        // Now x e..c y; turn the run round when c should follow x.
        if (!eNextToX) Flip(e, c);
    }

    // ---- kicks ----

    // Whether the path from the start reads the tour forwards.
    bool PathForwards() const { return Next(n_ - 1) == 0; }
    // Index of a point along the path from the start.
    int PathIndex(int a) const { return PathForwards() ? Steps(0, a) : Steps(a, 0); }
    // Reverses the path's run from a to b (a before b along the path).
    void PathFlip(int a, int b) {
        if (PathForwards()) Flip(a, b);
        else Flip(b, a);
    }
    // The point at an index along the path.
    int PathNode(int index) const {
        const int step = PathForwards() != reversed_ ? index : -index;
        int p = (pos_[0] + step) % n_;
        if (p < 0) p += n_;
        return tour_[p];
    }

    // Double bridge: the path A B C D becomes A C B D, cutting after three points
    // found by a short random walk over the candidates. delta: the length added.
    bool Kick(double& delta) {
        int cut[3];
        int v = random_.Below(n_);
        int found = 0;
        for (int tries = 0; tries < 4 * kKickWalk && found < 3; ++tries) {
            for (int s = 0; s < 1 + random_.Below(kKickWalk); ++s) {
                const int lo = cand_.start[v], hi = cand_.start[v + 1];
                if (hi > lo) v = cand_.list[lo + random_.Below(hi - lo)];
            }
            int idx = PathIndex(v);
            if (idx == n_ - 1) --idx;
            bool dup = false;
            for (int m = 0; m < found; ++m) dup = dup || cut[m] == idx;
            if (!dup) cut[found++] = idx;
        }
        if (found < 3) return false;
        std::sort(cut, cut + 3);
        // Points close in the plane can lie far apart along the path; reversing
        // such long runs costs more than the kick is likely to gain.
        if (cut[2] - cut[0] > kMaxKickSpan) return false;
        keepLog_ = true;
        const int a1 = PathNode(cut[0]), b1 = PathNode(cut[0] + 1);
        const int b2 = PathNode(cut[1]), c1 = PathNode(cut[1] + 1);
        const int c2 = PathNode(cut[2]), d1 = PathNode(cut[2] + 1);
        delta = D(a1, c1) + D(c2, b1) + D(b2, d1) - D(a1, b1) - D(b2, c1) - D(c2, d1);
        PathFlip(b1, c2);  // A c2..c1 b2..b1 D
        PathFlip(c2, c1);  // A c1..c2 b2..b1 D
        PathFlip(b2, b1);  // A c1..c2 b1..b2 D
        for (int a : {a1, b1, b2, c1, c2, d1}) EnqueueAround(a);
        return true;
    }

    std::vector<int> Path() const {
        std::vector<int> out{0};
        const bool forwards = PathForwards();
        for (int a = 0; static_cast<int>(out.size()) < n_;) {
            a = forwards ? Next(a) : Prev(a);
            out.push_back(a);
        }
        return out;
    }

    const std::vector<tpPathPoint>& pts_;
    const int n_;
    const Candidates cand_;
    Random random_;
    double eps_ = 0.0;
    int kicks_ = 0;
    std::vector<int> tour_, pos_;
    bool reversed_ = false;
    std::vector<std::pair<int, int>> log_;  // reversals since the last kept state
    std::deque<int> queue_;
    std::vector<bool> queued_;
    bool keepLog_ = false;  // inside a kick: the reversals stay logged so it can be undone
    // The move being built.
    double best_ = 0.0;
    std::size_t bestMark_ = 0;
    std::vector<std::pair<int, int>> added_, removed_;
};

}  // namespace

bool tpSolvePath(const std::vector<tpPathPoint>& points, const tpPathOptions& options, std::vector<int>& order,
                 std::string* reason) {
    order.clear();
    for (const tpPathPoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            if (reason) *reason = "a point is not a finite number";
            return false;
        }
    }
    const int n = static_cast<int>(points.size());
    if (n <= 3) {
        for (int i = 0; i < n; ++i) order.push_back(i);
        return true;
    }
    try {
        // Scaled into [-1, 1]: no distance can overflow or vanish, whatever the
        // units, and a uniform scale keeps the shortest path the shortest.
        double extent = 0.0;
        for (const tpPathPoint& p : points) extent = std::max({extent, std::fabs(p.x), std::fabs(p.y)});
        std::vector<tpPathPoint> scaled = points;
        if (extent > 0.0)
            for (tpPathPoint& p : scaled) p = {p.x / extent, p.y / extent};
        Solver solver(scaled, options);
        order = solver.Run();
    } catch (const std::bad_alloc&) {
        order.clear();
        if (reason) *reason = "out of memory";
        return false;
    }
    return true;
}

double tpPathLength(const std::vector<tpPathPoint>& points, const std::vector<int>& order) {
    double len = 0.0;
    for (std::size_t k = 1; k < order.size(); ++k) {
        const tpPathPoint& a = points[order[k - 1]];
        const tpPathPoint& b = points[order[k]];
        len += std::hypot(a.x - b.x, a.y - b.y);
    }
    return len;
}
