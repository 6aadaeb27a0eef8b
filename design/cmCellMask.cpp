#include "cmCellMask.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "apxBoxTree.h"
#include "utAppShell.h"
#include "utParallelRows.h"
#include "vdContour.h"
#include "vdContourDerived.h"
#include "vdSpan.h"

namespace {

// Parameters within this of a span's ends count as its ends (a joint, or an end
// of the vector).
constexpr double kEndParameter = 1e-9;
// The vector is polygonised at this many units tolerances.
constexpr double kPolygonFactor = 10.0;
// Box distances are filters: a leaf is entered while its box lies no further than
// the best span so far, give or take this share of it, so that rounding in the
// box's distance never hides a span whose own distance ties or wins.
constexpr double kFilterSlack = 1e-9;

struct Unit {
    double x = 0.0, y = 0.0;
};
Unit Direction(const gePoint2& a, const gePoint2& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    return {dx / length, dy / length};
}

// The nearest span to p by the box tree: of equally near spans the first, as a
// walk over every span gives it. `seed` is a span to start from (the previous
// cell's), or -1.
struct Nearest {
    int span = -1;
    double distanceSq = std::numeric_limits<double>::infinity();
    double t = 0.0;
};
Nearest FindNearest(const cmOpenContourSide& side, const apx::BoxTree& tree, const gePoint2& p, int seed) {
    Nearest best;
    auto offer = [&](int span) {
        double t = 0.0;
        const double d = side.DistanceSq(span, p, t);
        if (d < best.distanceSq || (d == best.distanceSq && span < best.span)) best = {span, d, t};  // exact: ties
    };
    if (seed >= 0) offer(seed);
    const apx::Vec2 q{p.x, p.y};
    tree.ForEachLeaf([&](const apx::Box& box) { return box.Dist2(q) <= best.distanceSq * (1.0 + kFilterSlack); },
                     [&](std::size_t first, std::size_t end) {
                         for (std::size_t i = first; i < end; ++i) offer(static_cast<int>(i));
                         return false;
                     });
    return best;
}

bool Finite(const cmCellGrid& g) {
    return std::isfinite(g.originX) && std::isfinite(g.originY) && std::isfinite(g.cellX) && std::isfinite(g.cellY);
}

}  // namespace

// ---- cmCellMask -------------------------------------------------------------------------

bool cmCellMask::Create(std::int32_t columns, std::int32_t rows) {
    columns_ = rows_ = bytesPerRow_ = 0;
    bits_.clear();
    if (columns < 0 || rows < 0) return false;
    const std::int64_t bytesPerRow = ((static_cast<std::int64_t>(columns) + 7) / 8 + 1) & ~std::int64_t{1};
    if (bytesPerRow * rows > kMaxBytes) return false;
    try {
        bits_.assign(static_cast<std::size_t>(bytesPerRow * rows), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    columns_ = columns;
    rows_ = rows;
    bytesPerRow_ = static_cast<std::int32_t>(bytesPerRow);
    return true;
}

// ---- cmOpenContourSide --------------------------------------------------------------------

bool cmOpenContourSide::Build(const vdContour& contour, double tolerance) {
    nodes_.clear();
    if (contour.IsEmpty() || contour.IsClosed()) return false;
    const std::unique_ptr<vdContour> polygon = CreatePolygonizedCopy(contour, tolerance, 0.0);
    if (!polygon || polygon->IsEmpty()) return false;
    nodes_.push_back(polygon->StartPoint2D());
    for (vdContour::Position p = polygon->GetHeadPosition(); p;) {
        const gePoint2 end = polygon->GetNext(p)->EndPoint2D();
        if (end == nodes_.back()) continue;  // exact: a span of no length has no side
        if (!std::isfinite(end.x) || !std::isfinite(end.y)) return false;
        nodes_.push_back(end);
    }
    if (nodes_.size() < 2 || !std::isfinite(nodes_[0].x) || !std::isfinite(nodes_[0].y)) {
        nodes_.clear();
        return false;
    }
    return true;
}

double cmOpenContourSide::DistanceSq(int span, const gePoint2& p, double& t) const {
    const gePoint2& a = Node(span);
    const gePoint2& b = Node(span + 1);
    const double dx = b.x - a.x, dy = b.y - a.y;
    t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

int cmOpenContourSide::NearestSpanByWalk(const gePoint2& p, double& t) const {
    int best = -1;
    double bestDistanceSq = 0.0;
    for (int i = 0; i < SpanCount(); ++i) {
        double ti = 0.0;
        const double d = DistanceSq(i, p, ti);
        if (best < 0 || d < bestDistanceSq) best = i, bestDistanceSq = d, t = ti;
    }
    return best;
}

bool cmOpenContourSide::IsLeft(int span, double t, const gePoint2& p) const {
    const int last = SpanCount() - 1;
    int joint = -1;  // the node between span joint - 1 and span joint
    if (t <= kEndParameter && span > 0) joint = span;
    if (t >= 1.0 - kEndParameter && span < last) joint = span + 1;
    if (joint < 0) {
        const gePoint2& a = Node(span);
        const gePoint2& b = Node(span + 1);
        return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) > 0.0;
    }
    const Unit in = Direction(Node(joint - 1), Node(joint));
    const Unit out = Direction(Node(joint), Node(joint + 1));
    const double mx = (in.x + out.x) / 2, my = (in.y + out.y) / 2;
    const gePoint2& j = Node(joint);
    const double vx = p.x - j.x, vy = p.y - j.y;
    const double length = std::sqrt(vx * vx + vy * vy);
    if (length == 0.0) return false;  // exact: the joint itself has no direction
    // The right-hand perpendicular of the mean direction is (my, -mx).
    return (vx / length) * my - (vy / length) * mx < 0.0;
}

// ---- the side mask ---------------------------------------------------------------------------

bool BuildOpenContourSideMask(const vdContour& contour, const cmCellGrid& grid, cmCellMask& mask,
                              utProgressBar* progress) {
    if (grid.columns != mask.Columns() || grid.rows != mask.Rows() || !Finite(grid)) return false;
    cmOpenContourSide side;
    if (!side.Build(contour, kPolygonFactor * GetUnitsTolerance())) return false;
    apx::BoxTree tree;
    tree.Build(static_cast<std::size_t>(side.SpanCount()), [&side](std::size_t i, apx::Box& box) {
        const gePoint2& a = side.Node(static_cast<int>(i));
        const gePoint2& b = side.Node(static_cast<int>(i) + 1);
        box.Add(apx::Vec2{a.x, a.y});
        box.Add(apx::Vec2{b.x, b.y});
    });
    return utParallelRows(
        grid.rows,
        [&](std::int32_t row, std::int32_t) {
            std::uint8_t* bits = mask.Row(row);
            std::memset(bits, 0, static_cast<std::size_t>(mask.BytesPerRow()));
            int seed = -1;
            for (std::int32_t column = 0; column < grid.columns; ++column) {
                const gePoint2 p = grid.Centre(column, row);
                const Nearest n = FindNearest(side, tree, p, seed);
                seed = n.span;
                if (n.span >= 0 && side.IsLeft(n.span, n.t, p)) bits[column / 8] |= static_cast<std::uint8_t>(0x80 >> (column % 8));
            }
        },
        progress, utRowSchedule::Dynamic);
}
