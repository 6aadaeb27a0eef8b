/*
 * Cleans a table of integer segments in place, so that those left meet only at end points. Each
 * round drops zero-length segments, sorts the live segments and lone points into a uniform grid,
 * tests the pairs that share a cell, and collects (segment, point) cuts in a list. Only when the
 * search is over are the cuts applied, so segment indices stay fixed while pairs are tested. The
 * pieces are examined by the next round, and cleaning ends at the first round that collects no
 * cuts.
 */
#include "vrSegmentCleaner.h"

#include "vrVoronoiEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using i64 = std::int64_t;

// A round that splits anything must be followed by one that finds nothing, so success needs at
// most seven splitting rounds and a quiet eighth.
constexpr int kMaxRounds = 8;

struct IPt {
    i64 x, y;
    bool operator==(const IPt& o) const { return x == o.x && y == o.y; }
};

// Exact: engine coordinates stay within about 2^28, so every product fits.
inline i64 Orient(const IPt& a, const IPt& b, const IPt& c) {
    // Positive when c lies left of the direction a to b, zero when collinear: a=(0,0), b=(4,0),
    // c=(0,3) gives 4*3 - 0*0 = 12.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

inline int Sign(i64 v) { return (v > 0) - (v < 0); }

// p strictly between a and b, given that the three are collinear.
inline bool StrictlyInside(const IPt& a, const IPt& b, const IPt& p) {
    const i64 dx = b.x - a.x, dy = b.y - a.y;
    // Projects p on the segment without dividing. For a=(0,0), b=(4,0), p=(3,0), t is 12 and lies
    // between 0 and 16; the ends give exactly 0 and 16 and so do not count as inside.
    const i64 t = (p.x - a.x) * dx + (p.y - a.y) * dy;
    return t > 0 && t < dx * dx + dy * dy;
}

class Cleaner {
public:
    explicit Cleaner(vrVoronoiTables& t) : t_(t) {}

    // One round: finds the problems and mends them. False when there were none.
    bool Round() {
        splits_.clear();
        newPoints_.clear();
        // Must precede the search: the tests take a segment's direction from its ends, which a
        // zero-length one lacks. Its point still takes part, as a lone point if no live segment
        // uses it.
        DropZeroLength();
        Detect();
        // Dropping a segment makes no new contact; only split pieces need a look.
        if (splits_.empty()) return false;
        ApplySplits();
        return true;
    }

private:
    IPt Pt(int i) const { return IPt{t_.ix[i], t_.iy[i]}; }

    void DropZeroLength() {
        for (vrSegment& s : t_.segments) {
            if (!s.dropped && Pt(s.i1) == Pt(s.i2)) s.dropped = true;
        }
    }

    void Detect() {
        const int np = static_cast<int>(t_.points.size());
        const int ns = static_cast<int>(t_.segments.size());
        used_.assign(np, 0);
        std::vector<char>& used = used_;
        items_.clear();
        items_.reserve(static_cast<std::size_t>(ns + np));
        for (int s = 0; s < ns; ++s) {
            if (t_.segments[s].dropped) continue;
            used[t_.segments[s].i1] = used[t_.segments[s].i2] = 1;
            items_.push_back(s);
        }
        // Segments fill the front of the list, so a position below this count tells the pair loop
        // that it holds a segment.
        const int segItems = static_cast<int>(items_.size());
        for (int p = 2; p < np; ++p) {
            // The offset keeps points negative and apart from segment 0: point 2 is stored as -3,
            // and -1 - (-3) gives 2 back.
            if (!used[p]) items_.push_back(-1 - p);  // a lone point
        }
        if (items_.size() < 2) return;

        i64 minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
        for (int p = 2; p < np; ++p) {
            minX = std::min<i64>(minX, t_.ix[p]);
            maxX = std::max<i64>(maxX, t_.ix[p]);
            minY = std::min<i64>(minY, t_.iy[p]);
            maxY = std::max<i64>(maxY, t_.iy[p]);
        }
        // About as many cells as items, for a square extent. With 100 items over a span of 1000, g
        // is 10 and cells are 100 wide. The cap of 1024 a side keeps the cell count near a million
        // at most, which fits the 32-bit cell numbers.
        const i64 g = std::clamp<i64>(static_cast<i64>(std::ceil(std::sqrt(static_cast<double>(items_.size())))), 1, 1024);
        const i64 span = std::max(maxX - minX, maxY - minY) + 1;
        const i64 cs = std::max<i64>(1, (span + g - 1) / g);
        const i64 cols = (maxX - minX) / cs + 1, rows = (maxY - minY) / cs + 1;
        const std::size_t cellCount = static_cast<std::size_t>(cols * rows);

        // (cell, item) entries, then bucketed by cell. Most segments are short
        // against a cell and enter one or two cells (with the slack row).
        entries_.clear();
        entries_.reserve(3 * items_.size());
        for (int k = 0; k < static_cast<int>(items_.size()); ++k) {
            const int item = items_[k];
            if (item < 0) {
                const IPt p = Pt(-1 - item);
                entries_.emplace_back(static_cast<std::uint32_t>(((p.y - minY) / cs) * cols + (p.x - minX) / cs), k);
                continue;
            }
            const vrSegment& s = t_.segments[item];
            IPt a = Pt(s.i1), b = Pt(s.i2);
            // Swaps local copies only, so that columns run left to right; the stored direction of
            // the segment is untouched.
            if (a.x > b.x) std::swap(a, b);
            const i64 c0 = (a.x - minX) / cs, c1 = (b.x - minX) / cs;
            for (i64 c = c0; c <= c1; ++c) {
                double ya, yb;
                if (a.x == b.x) {
                    ya = static_cast<double>(a.y);
                    yb = static_cast<double>(b.y);
                } else {
                    // Clips the segment to this column to find the rows it needs there. With cells
                    // of 10 from the origin, (5,0)-(25,20) spans x 10 to 19 in column 1, so y runs
                    // 5 to 14 and, with the slack, rows 0 to 1 are entered.
                    const i64 xa = std::max(a.x, minX + c * cs), xb = std::min(b.x, minX + (c + 1) * cs - 1);
                    const double slope = static_cast<double>(b.y - a.y) / static_cast<double>(b.x - a.x);
                    ya = static_cast<double>(a.y) + slope * static_cast<double>(xa - a.x);
                    yb = static_cast<double>(a.y) + slope * static_cast<double>(xb - a.x);
                }
                // One unit of slack either way: a neighbour cell too many costs a test,
                // one too few would miss a touch.
                const i64 lo = std::max<i64>(0, (static_cast<i64>(std::floor(std::min(ya, yb))) - 1 - minY) / cs);
                // Clamped because the slack can reach past the last row, and such an entry would
                // number a cell outside the grid.
                const i64 hi = std::min<i64>(rows - 1, (static_cast<i64>(std::ceil(std::max(ya, yb))) + 1 - minY) / cs);
                for (i64 r = lo; r <= hi; ++r) entries_.emplace_back(static_cast<std::uint32_t>(r * cols + c), k);
            }
        }

        // Counting sort: counts go in one slot late, so the running sum turns them into bucket
        // starts. Cells holding 2, 0 and 1 entries give 0, 2, 2, 3, and cell c owns the range from
        // start_[c] up to start_[c + 1].
        start_.assign(cellCount + 1, 0);
        for (const auto& e : entries_) ++start_[e.first + 1];
        for (std::size_t c = 0; c < cellCount; ++c) start_[c + 1] += start_[c];
        bucket_.resize(entries_.size());
        fill_.assign(start_.begin(), start_.end() - 1);
        for (const auto& e : entries_) bucket_[fill_[e.first]++] = e.second;

        for (std::size_t c = 0; c < cellCount; ++c) {
            const std::uint32_t b = start_[c], e = start_[c + 1];
            for (std::uint32_t i = b; i < e; ++i) {
                // A pair sharing several cells is tested in each of them, so cuts can repeat;
                // SplitOne skips the repeats. Buckets keep item order, so a pair has the same
                // order each time and its crossing rounds to the same point.
                for (std::uint32_t j = i + 1; j < e; ++j) {
                    const int ki = bucket_[i], kj = bucket_[j];
                    const bool si = ki < segItems, sj = kj < segItems;
                    if (si && sj) {
                        TestSegments(items_[ki], items_[kj]);
                    } else if (si) {
                        TestPoint(-1 - items_[kj], items_[ki]);
                    } else if (sj) {
                        TestPoint(-1 - items_[ki], items_[kj]);
                    }
                }
            }
        }
    }

    void TestPoint(int p, int s) {
        const vrSegment& seg = t_.segments[s];
        // Duplicates are dropped while the search is running, so a segment still in the buckets
        // may already be gone.
        if (seg.dropped) return;
        const IPt a = Pt(seg.i1), b = Pt(seg.i2), q = Pt(p);
        if (Orient(a, b, q) == 0 && StrictlyInside(a, b, q)) splits_.emplace_back(s, p);
    }

    void TestSegments(int sa, int sb) {
        const vrSegment& A = t_.segments[sa];
        const vrSegment& B = t_.segments[sb];
        if (A.dropped || B.dropped) return;
        const IPt a1 = Pt(A.i1), a2 = Pt(A.i2), b1 = Pt(B.i1), b2 = Pt(B.i2);
        // Strict comparisons, so boxes that merely touch go on to the exact tests.
        if (std::max(a1.x, a2.x) < std::min(b1.x, b2.x) || std::max(b1.x, b2.x) < std::min(a1.x, a2.x) ||
            std::max(a1.y, a2.y) < std::min(b1.y, b2.y) || std::max(b1.y, b2.y) < std::min(a1.y, a2.y))
            return;
        if ((a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1)) {
            // The lower index survives. Cuts already collected for the dropped one are ignored by
            // ApplySplits.
            t_.segments[std::max(sa, sb)].dropped = true;
            return;
        }
        // Each sign tells on which side of one segment's line an end of the other lies; zero means
        // on the line.
        const int o1 = Sign(Orient(a1, a2, b1)), o2 = Sign(Orient(a1, a2, b2));
        const int o3 = Sign(Orient(b1, b2, a1)), o4 = Sign(Orient(b1, b2, a2));
        if (o1 == 0 && o2 == 0) {
            // Collinear: split each at the other's ends inside it; repeated pieces
            // are dropped in the next round.
            if (StrictlyInside(a1, a2, b1)) splits_.emplace_back(sa, B.i1);
            if (StrictlyInside(a1, a2, b2)) splits_.emplace_back(sa, B.i2);
            if (StrictlyInside(b1, b2, a1)) splits_.emplace_back(sb, A.i1);
            if (StrictlyInside(b1, b2, a2)) splits_.emplace_back(sb, A.i2);
            return;
        }
        if (o1 * o2 < 0 && o3 * o4 < 0) {
            // A proper crossing: both split at the rounded crossing point.
            const double d3 = static_cast<double>(Orient(b1, b2, a1));
            const double d4 = static_cast<double>(Orient(b1, b2, a2));
            // Fraction of the way from a1 to a2. The two values have opposite signs here, so the
            // divisor cannot be zero: -50 and 50 give -50 / -100 = 0.5.
            const double t = d3 / (d3 - d4);
            const IPt q{static_cast<i64>(std::nearbyint(static_cast<double>(a1.x) + t * static_cast<double>(a2.x - a1.x))),
                        static_cast<i64>(std::nearbyint(static_cast<double>(a1.y) + t * static_cast<double>(a2.y - a1.y)))};
            int idx;
            // When rounding lands on an existing end, that point is reused and only the other
            // segment is cut there. The four ends differ in a proper crossing, so at least one
            // segment is always cut.
            if (q == a1) idx = A.i1;
            else if (q == a2) idx = A.i2;
            else if (q == b1) idx = B.i1;
            else if (q == b2) idx = B.i2;
            else idx = CrossingPoint(q, A);
            if (!(q == a1) && !(q == a2)) splits_.emplace_back(sa, idx);
            if (!(q == b1) && !(q == b2)) splits_.emplace_back(sb, idx);
            return;
        }
        // One end resting on the other segment cuts it there. A shared end point fails
        // StrictlyInside and needs no cut.
        if (o1 == 0 && StrictlyInside(a1, a2, b1)) splits_.emplace_back(sa, B.i1);
        if (o2 == 0 && StrictlyInside(a1, a2, b2)) splits_.emplace_back(sa, B.i2);
        if (o3 == 0 && StrictlyInside(b1, b2, a1)) splits_.emplace_back(sb, A.i1);
        if (o4 == 0 && StrictlyInside(b1, b2, a2)) splits_.emplace_back(sb, A.i2);
    }

    int CrossingPoint(const IPt& q, const vrSegment& from) {
        // Going through unsigned 32-bit values keeps a negative y from spilling its sign bits into
        // the half that holds x.
        const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(q.x)) << 32) |
                                  static_cast<std::uint32_t>(q.y);
        auto it = newPoints_.find(key);
        if (it != newPoints_.end()) return it->second;
        vrPoint p;
        p.x = static_cast<double>(q.x);
        p.y = static_cast<double>(q.y);
        // Crossings that round to the same point in a round share one entry, which keeps the data
        // of the first segment that made it.
        p.data = from.data;
        // The point table and both coordinate arrays must grow together, since one index serves
        // all three.
        t_.points.push_back(p);
        t_.ix.push_back(static_cast<std::int32_t>(q.x));
        t_.iy.push_back(static_cast<std::int32_t>(q.y));
        const int idx = static_cast<int>(t_.points.size()) - 1;
        newPoints_.emplace(key, idx);
        return idx;
    }

    void ApplySplits() {
        // Brings the cuts of each segment together, so that it is split once with all of them.
        std::sort(splits_.begin(), splits_.end());
        std::size_t k = 0;
        while (k < splits_.size()) {
            const int s = splits_[k].first;
            std::size_t end = k;
            while (end < splits_.size() && splits_[end].first == s) ++end;
            if (!t_.segments[s].dropped) SplitOne(s, k, end);
            k = end;
        }
    }

    void SplitOne(int s, std::size_t from, std::size_t to) {
        // A copy, because the loop below overwrites this entry's end and its push_back may move
        // the table.
        const vrSegment seg = t_.segments[s];
        const IPt a = Pt(seg.i1), b = Pt(seg.i2);
        const i64 dx = b.x - a.x, dy = b.y - a.y;
        std::vector<std::pair<i64, int>> cuts;
        for (std::size_t k = from; k < to; ++k) {
            const int p = splits_[k].second;
            const IPt q = Pt(p);
            if (q == a || q == b) continue;
            // The projection on the segment's direction orders the cuts from i1 to i2, even for a
            // rounded crossing point slightly off the line.
            cuts.emplace_back((q.x - a.x) * dx + (q.y - a.y) * dy, p);
        }
        std::sort(cuts.begin(), cuts.end());
        int prev = seg.i1;
        bool first = true;
        // The extra last pass closes the chain at the old end. Cuts p and q turn the segment into
        // i1-p at its own index, then p-q and q-i2 at the end of the table.
        for (std::size_t k = 0; k <= cuts.size(); ++k) {
            const int next = k < cuts.size() ? cuts[k].second : seg.i2;
            if (k < cuts.size() && k > 0 && Pt(cuts[k].second) == Pt(cuts[k - 1].second)) continue;
            if (first) {
                t_.segments[s].i2 = next;
                first = false;
            } else {
                // Copying the whole segment carries its other fields over to the piece.
                vrSegment piece = seg;
                piece.i1 = prev;
                piece.i2 = next;
                t_.segments.push_back(piece);
            }
            prev = next;
        }
    }

    vrVoronoiTables& t_;
    std::vector<int> items_;  // segment index, or -1 - point index for a lone point
    std::vector<std::pair<std::uint32_t, int>> entries_;
    // The grid buffers are members so that later rounds can reuse their memory.
    std::vector<std::uint32_t> start_;
    std::vector<int> bucket_;
    std::vector<std::uint32_t> fill_;  // next free slot of each cell's bucket
    std::vector<char> used_;           // points that end a segment
    std::vector<std::pair<int, int>> splits_;  // (segment, point)
    std::unordered_map<std::uint64_t, int> newPoints_;
};

}  // namespace

// Succeeds as soon as a round has nothing to split, leaving the problem text untouched. On failure
// the tables are not restored: they keep the drops, splits and added points of all the rounds.
bool vrCleanSegments(vrVoronoiTables& t, std::string& problem) {
    Cleaner cleaner(t);
    for (int round = 0; round < kMaxRounds; ++round) {
        if (!cleaner.Round()) return true;
    }
    problem = "crossing or overlapping segments could not be separated";
    return false;
}
