#pragma once
// Axis-aligned boxes and a small box tree over consecutive runs of items (the
// pieces of a flattened curve, the sites of a band boundary), so that a test
// against a long element looks only at the stretch it comes near instead of at
// every item.
//
//     BoxTree t;  t.Build(n, [&](std::size_t i, Box& b) { b.Add(p[i]); b.Add(p[i + 1]); });
//     t.ForEachLeaf([&](const Box& b) { return b.Overlaps(q); },      // descend here?
//                   [&](std::size_t first, std::size_t end) { ... return stop; });
//
// A leaf covers kLeaf consecutive items and every inner node kFan nodes of the level
// below, so a query costs about log8 of the items plus the leaves it reaches.
// Leaves are visited in item order, which keeps order-dependent scans (the first
// of several equal distances wins) exactly as a plain walk would give them.
// Boxes are filters only: callers inflate them by the reach of their predicates'
// tolerances, so a box that misses means the exact test would have missed too.
// Not thread-safe; owned by one element or one search.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "apxGeom.h"

namespace apx {

struct Box {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    // How far beyond the box the items' own tolerances reach in the predicates that
    // grant it (segment against segment); the largest of the items.
    double reach = 0.0;

    void Add(Vec2 p) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    void Add(const Box& b) {
        minX = std::min(minX, b.minX), maxX = std::max(maxX, b.maxX);
        minY = std::min(minY, b.minY), maxY = std::max(maxY, b.maxY);
        reach = std::max(reach, b.reach);
    }
    void Inflate(double m) { minX -= m, minY -= m, maxX += m, maxY += m; }
    // False also when either box holds a NaN, so callers test such items one by one
    // only if they check Finite() first; see Usable().
    bool Overlaps(const Box& b) const {
        return !(b.minX > maxX || b.maxX < minX || b.minY > maxY || b.maxY < minY);
    }
    // Every coordinate a number: a box with a NaN cannot filter anything.
    bool Usable() const { return minX <= maxX && minY <= maxY; }
    // The squared distance from p to the box (0 inside).
    double Dist2(Vec2 p) const {
        const double dx = Largest(minX - p.x, 0.0, p.x - maxX);
        const double dy = Largest(minY - p.y, 0.0, p.y - maxY);
        return dx * dx + dy * dy;
    }
    // std::max of the three, as written out: the list form left the compiler an
    // out-of-line call on the hottest path of the spline searches.
    static double Largest(double a, double b, double c) {
        double r = a;
        if (r < b) r = b;
        if (r < c) r = c;
        return r;
    }
    // The largest squared distance from p to a point of the box (a corner).
    double FarDist2(Vec2 p) const {
        const double dx = std::max(std::fabs(p.x - minX), std::fabs(p.x - maxX));
        const double dy = std::max(std::fabs(p.y - minY), std::fabs(p.y - maxY));
        return dx * dx + dy * dy;
    }
};

class BoxTree {
public:
    static constexpr std::size_t kLeaf = 8;
    static constexpr std::size_t kFan = 8;

    void Clear() {
        levels_.clear();
        items_ = 0;
        usable_ = false;
    }

    // itemBox(i, box) adds item i to the box. Items whose boxes hold a NaN make the
    // whole tree unusable (every query then reports every leaf).
    template <class ItemBox>
    void Build(std::size_t items, ItemBox&& itemBox) {
        Clear();
        items_ = items;
        if (items == 0) return;
        levels_.emplace_back((items + kLeaf - 1) / kLeaf);
        usable_ = true;
        std::vector<Box>& leaves = levels_.back();
        for (std::size_t i = 0; i < items; ++i) itemBox(i, leaves[i / kLeaf]);
        for (const Box& b : leaves) usable_ = usable_ && b.Usable();
        while (levels_.back().size() > 1) {
            const std::vector<Box>& below = levels_.back();
            std::vector<Box> up((below.size() + kFan - 1) / kFan);
            for (std::size_t i = 0; i < below.size(); ++i) up[i / kFan].Add(below[i]);
            levels_.push_back(std::move(up));
        }
    }

    std::size_t Items() const { return items_; }
    bool Usable() const { return usable_; }
    const Box& Root() const { return levels_.back().front(); }
    const Box& Leaf(std::size_t i) const { return levels_.front()[i]; }
    // Whether b is one of this tree's leaf boxes (as a walk hands them to enter).
    bool IsLeafBox(const Box& b) const {
        if (levels_.empty()) return false;
        const auto at = reinterpret_cast<std::uintptr_t>(&b);
        const auto first = reinterpret_cast<std::uintptr_t>(levels_.front().data());
        return at >= first && at < first + levels_.front().size() * sizeof(Box);
    }

    // Visits, in item order, the leaves that `enter` accepts on every level from
    // the root down (all leaves when the tree is unusable); leaf(first, end) gets
    // the leaf's item range and returns true to stop. Returns whether it stopped.
    // enter must answer from the box alone: it may be asked of nodes never walked.
    template <class Enter, class LeafFn>
    bool ForEachLeaf(Enter&& enter, LeafFn&& leaf) const {
        return ForEachLeafIn(0, items_, enter, leaf);
    }

    // The same over the items [lo, hi) only: leaf ranges are clipped to it.
    template <class Enter, class LeafFn>
    bool ForEachLeafIn(std::size_t lo, std::size_t hi, Enter&& enter, LeafFn&& leaf) const {
        hi = std::min(hi, items_);
        if (levels_.empty() || lo >= hi) return false;
        if (!usable_) {
            for (std::size_t i = lo / kLeaf; i * kLeaf < hi; ++i)
                if (leaf(std::max(lo, i * kLeaf), std::min(hi, (i + 1) * kLeaf))) return true;
            return false;
        }
        if (levels_.size() <= 2) {
            // One level of leaves under the root: a plain walk over them.
            if (levels_.size() == 2 && !enter(levels_[1][0])) return false;
            for (std::size_t i = lo / kLeaf; i * kLeaf < hi; ++i)
                if (enter(levels_[0][i]) && leaf(std::max(lo, i * kLeaf), std::min(hi, (i + 1) * kLeaf))) return true;
            return false;
        }
        struct Node {
            std::size_t level, index, span;  // span: items under one node of this level
        };
        // A walk keeps at most kFan - 1 waiting siblings per level.
        Node stack[24 * kFan];
        std::size_t top = 0;
        const std::size_t rootLevel = levels_.size() - 1;
        std::size_t rootSpan = kLeaf;
        for (std::size_t l = 0; l < rootLevel; ++l) rootSpan *= kFan;
        if (!enter(levels_[rootLevel][0])) return false;
        stack[top++] = {rootLevel, 0, rootSpan};
        // A node waits only once it is in range and entered (enter is asked of a
        // node's children together, before any of them is walked).
        while (top > 0) {
            const Node n = stack[--top];
            const std::size_t first = n.index * n.span;
            if (n.level == 0) {
                if (leaf(std::max(lo, first), std::min(hi, first + n.span))) return true;
                continue;
            }
            const std::vector<Box>& below = levels_[n.level - 1];
            const std::size_t span = n.span / kFan;
            const std::size_t c0 = n.index * kFan, c1 = std::min(below.size(), c0 + kFan);
            for (std::size_t c = c1; c-- > c0;)
                if (c * span < hi && (c + 1) * span > lo && enter(below[c])) stack[top++] = {n.level - 1, c, span};
        }
        return false;
    }

    // The leaf whose box lies nearest to p, found by descending to the nearer child
    // on every level (a good guess, not always the nearest leaf).
    std::size_t NearLeaf(Vec2 p) const {
        std::size_t index = 0;
        for (std::size_t level = levels_.size() - 1; level > 0; --level) {
            const std::vector<Box>& below = levels_[level - 1];
            const std::size_t first = index * kFan, end = std::min(below.size(), first + kFan);
            double best = std::numeric_limits<double>::infinity();
            index = first;
            for (std::size_t c = first; c < end; ++c) {
                const double d = below[c].Dist2(p);
                if (d < best) best = d, index = c;
            }
        }
        return index;
    }

private:
    std::vector<std::vector<Box>> levels_;
    std::size_t items_ = 0;
    bool usable_ = false;
};

}  // namespace apx
