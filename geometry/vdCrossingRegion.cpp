// Crossing closed contours found through a grid of their polygon edges, and the
// region they bound rebuilt level by level with the clipper.
#include "vdCrossingRegion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <unordered_set>
#include <utility>
#include <vector>

#include "geBox.h"
#include "gpcClipRegion.h"
#include "gpcHeap.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourTree.h"

namespace {

// Curves are sampled at this share of the nesting tolerance, fine enough that
// a curve sagging across an edge by half the nesting tolerance still has a
// vertex past it; arcs at the nesting tolerance, their chords judged by the
// true arc (below).
constexpr double kCurveShareOfNestTol = 0.1;
// A point this close to a line (a share of the nesting tolerance) is on it: a
// vertex snapped onto an edge touches whatever rounding put it a hair off.
constexpr double kOnShareOfNestTol = 1e-6;
// The grid's side is at most this many cells.
constexpr int kMaxGridSide = 1024;

constexpr std::size_t kClipHeapInitial = 1 << 16;
constexpr int kClipHeapBlock = 256, kClipHeapBlocksPerChunk = 64;

struct Edge {
    gePoint2 a, b;
    int contour;        // the contour's position in the group
    gePoint2 centre;    // of the arc the edge is a chord of
    double radius = 0;  // 0: not a chord of an arc
};

// The edges of one closed contour: [begin, end) in the list, in the
// contour's order, the last one ending where the first begins. Vertex k is
// the start of edge k.
struct Range {
    int begin = 0, end = 0;
};

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// -1, 0 or 1: c right of, on or left of the edge's line. On: within eps of
// it, or, for a chord of an arc, between the chord and the arc, since a vertex
// snapped onto the arc lies there and only touches it.
int SideOfEdge(const Edge& e, const gePoint2& c, double eps) {
    const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
    const double cross = Cross(dx, dy, c.x - e.a.x, c.y - e.a.y);
    if (cross * cross <= eps * eps * (dx * dx + dy * dy)) return 0;
    const int side = cross > 0.0 ? 1 : -1;
    if (e.radius > 0.0) {
        const double centreCross = Cross(dx, dy, e.centre.x - e.a.x, e.centre.y - e.a.y);
        const bool awayFromCentre = (centreCross > 0.0) != (cross > 0.0);
        const double ex = c.x - e.centre.x, ey = c.y - e.centre.y, reach = e.radius + eps;
        if (awayFromCentre && ex * ex + ey * ey <= reach * reach) return 0;
    }
    return side;
}

std::uint64_t PairKey(int a, int b) {
    if (a > b) std::swap(a, b);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

// Appends the polygon edges of a closed contour, span by span, closing the
// ring where the last span ends off its start. Points within eps of the last
// are left out: an edge shorter than that has no direction to judge a side by.
// False for a span that gives no polygon or a point that is not a finite number.
bool AddEdges(const vdContour& c, int position, double nestTol, double eps, std::vector<Edge>& edges) {
    struct Walk {
        std::vector<Edge>* edges = nullptr;
        int contour = 0;
        double eps = 0;
        bool started = false;
        gePoint2 first, last;
        gePoint2 centre;
        double radius = 0;
        bool finite = true;
    } walk;
    walk.edges = &edges;
    walk.contour = position;
    walk.eps = eps;
    auto add = [](const gePoint3& p3, int pos, const vdSpan&, int, void* ctx) {
        Walk& w = *static_cast<Walk*>(ctx);
        const gePoint2 p{p3.x, p3.y};
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            w.finite = false;
            return false;
        }
        if (pos == 0 && w.started) return true;
        if (!w.started) {
            w.first = w.last = p;
            w.started = true;
            return true;
        }
        const double dx = p.x - w.last.x, dy = p.y - w.last.y;
        if (dx * dx + dy * dy <= w.eps * w.eps) return true;
        w.edges->push_back({w.last, p, w.contour, w.centre, w.radius});
        w.last = p;
        return true;
    };
    for (vdContour::Position pos = c.GetHeadPosition(); pos;) {
        const vdSpan* span = c.GetNext(pos);
        walk.radius = 0.0;
        double tol = kCurveShareOfNestTol * nestTol;
        if (const auto* arc = dynamic_cast<const vdArcSpan*>(span)) {
            gePoint3 centre;
            const double r = std::fabs(arc->Bulge()) >= 1e-8 ? arc->RadiusAndCentre(centre) : 0.0;
            if (r > 0.0 && std::isfinite(r)) {
                walk.centre = gePoint2{centre.x, centre.y};
                walk.radius = r;
                tol = nestTol;
            }
        }
        if (!span->ForEachPolygonPoint(add, &walk, false, tol)) return false;
    }
    if (walk.finite && walk.started && std::hypot(walk.first.x - walk.last.x, walk.first.y - walk.last.y) > eps)
        edges.push_back({walk.last, walk.first, position, walk.centre, 0.0});
    return walk.finite;
}

// Where a vertex of one contour lies on a contour: at its vertex `out` (after
// its edge `in`), or inside its edge in == out, at `at`.
struct Place {
    int in = 0, out = 0;
    gePoint2 at;
};

// Which way a point lies from a contour's path through a place, as the path
// runs: left or right of it (the sides of the two edges meeting at a vertex
// taken together), or along its edge leaving or reaching the place.
enum class Way { Unknown, Left, Right, AlongOut, AlongIn };

// A point this share of an arc's radius away, on its circle, runs along the
// arc; farther ones may lie on the circle's other side.
constexpr double kAlongArcShareOfRadius = 0.25;

// The crossings among the closed contours' edges, decided where the contours
// meet: two edges crossing inside both, or a vertex of one contour lying on
// another (or on itself elsewhere), where the first crosses when its edges
// there lie on either side of the other's path, or, running along the other,
// leave it on the side opposite the one they came from.
class CrossingSearch {
public:
    // capGap: the most a chord of an arc lies off its arc.
    CrossingSearch(const std::vector<Edge>& edges, const std::vector<Range>& ranges, double eps, double capGap)
        : edges_(edges), ranges_(ranges), eps_(eps), capGap_(capGap) {}

    // Compares two edges of the same cell; records their contours (a contour
    // with itself for one crossing itself) once each.
    void Compare(int p, int q, std::unordered_set<std::uint64_t>& seen, std::vector<std::pair<int, int>>& pairs) {
        const Edge& ep = edges_[p];
        const Edge& eq = edges_[q];
        // Edges whose boxes are apart do not meet (a chord's box grown by the
        // gap to its arc, where a vertex lying on the arc is on the chord).
        const double m = eps_ + (ep.radius > 0.0 || eq.radius > 0.0 ? capGap_ : 0.0);
        if (std::max(ep.a.x, ep.b.x) + m < std::min(eq.a.x, eq.b.x) ||
            std::max(eq.a.x, eq.b.x) + m < std::min(ep.a.x, ep.b.x) ||
            std::max(ep.a.y, ep.b.y) + m < std::min(eq.a.y, eq.b.y) ||
            std::max(eq.a.y, eq.b.y) + m < std::min(ep.a.y, ep.b.y))
            return;
        if (ep.contour == eq.contour && (Next(p) == q || Next(q) == p)) return;
        // Edges wholly on one side of the other's line do not meet: most pairs
        // end here, at the cost of the plain crossing test.
        const int pa = SideOfEdge(eq, ep.a, eps_), pb = SideOfEdge(eq, ep.b, eps_);
        if (pa != 0 && pa == pb) return;
        const int qa = SideOfEdge(ep, eq.a, eps_), qb = SideOfEdge(ep, eq.b, eps_);
        if (qa != 0 && qa == qb) return;
        const std::uint64_t key = PairKey(ep.contour, eq.contour);
        if (seen.count(key)) return;
        const bool proper = pa != 0 && pb != 0 && qa != 0 && qb != 0;
        if (proper || (qa == 0 && VertexCrosses(q, p)) || (qb == 0 && VertexCrosses(Next(q), p)) ||
            (pa == 0 && VertexCrosses(p, q)) || (pb == 0 && VertexCrosses(Next(p), q))) {
            seen.insert(key);
            pairs.emplace_back(ep.contour, eq.contour);
        }
    }

private:
    int Next(int e) const {
        const Range& r = ranges_[static_cast<std::size_t>(edges_[e].contour)];
        return e + 1 < r.end ? e + 1 : r.begin;
    }
    int Prev(int e) const {
        const Range& r = ranges_[static_cast<std::size_t>(edges_[e].contour)];
        return e > r.begin ? e - 1 : r.end - 1;
    }
    int EdgeCount(int e) const {
        const Range& r = ranges_[static_cast<std::size_t>(edges_[e].contour)];
        return r.end - r.begin;
    }

    // The place on edge p where vertex v lies, if it does: within eps of p's
    // line (or between a chord and its arc) and of its extent.
    bool PlaceOn(int v, int p, Place& place) const {
        const Edge& e = edges_[p];
        const gePoint2 c = edges_[v].a;
        if (SideOfEdge(e, c, eps_) != 0) return false;
        const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y, len = std::hypot(dx, dy);
        const double t = (dx * (c.x - e.a.x) + dy * (c.y - e.a.y)) / len;
        if (t < -eps_ || t > len + eps_) return false;
        if (std::hypot(c.x - e.a.x, c.y - e.a.y) <= eps_) place = {Prev(p), p, e.a};
        else if (std::hypot(c.x - e.b.x, c.y - e.b.y) <= eps_) place = {p, Next(p), e.b};
        else place = {p, p, c};
        return true;
    }

    // The direction the path runs along edge e at the point: the edge's, or
    // for a chord of an arc the arc's there.
    void Direction(const Edge& e, const gePoint2& at, double& dx, double& dy) const {
        dx = e.b.x - e.a.x;
        dy = e.b.y - e.a.y;
        if (e.radius > 0.0) {
            double tx = -(at.y - e.centre.y), ty = at.x - e.centre.x;
            if (tx * dx + ty * dy < 0.0) tx = -tx, ty = -ty;
            if (tx != 0.0 || ty != 0.0) dx = tx, dy = ty;
        }
    }

    // Whether w lies along the ray from `at` in direction (dx, dy) on edge e:
    // on its line, or on its arc's circle a little way on.
    bool Along(const Edge& e, const gePoint2& at, double dx, double dy, const gePoint2& w) const {
        const double wx = w.x - at.x, wy = w.y - at.y;
        if (wx * dx + wy * dy <= 0.0) return false;
        if (e.radius > 0.0 && std::hypot(wx, wy) <= kAlongArcShareOfRadius * e.radius &&
            std::fabs(std::hypot(w.x - e.centre.x, w.y - e.centre.y) - e.radius) <= eps_)
            return true;
        return std::fabs(Cross(dx, dy, wx, wy)) <= eps_ * std::hypot(dx, dy);
    }

    Way WayFrom(const Place& pl, const gePoint2& w) const {
        const Edge& in = edges_[pl.in];
        const Edge& out = edges_[pl.out];
        double ox, oy, ix, iy;
        Direction(out, pl.at, ox, oy);
        Direction(in, pl.at, ix, iy);
        if (Along(out, pl.at, ox, oy, w)) return Way::AlongOut;
        if (Along(in, pl.at, -ix, -iy, w)) return Way::AlongIn;
        const double wx = w.x - pl.at.x, wy = w.y - pl.at.y;
        const auto sideOf = [&](double dx, double dy) {
            const double c = Cross(dx, dy, wx, wy);
            return std::fabs(c) <= eps_ * std::hypot(dx, dy) ? 0 : (c > 0.0 ? 1 : -1);
        };
        const int sOut = sideOf(ox, oy), sIn = sideOf(ix, iy);
        const double turn = Cross(ix, iy, ox, oy) / (std::hypot(ix, iy) * std::hypot(ox, oy));
        bool left;
        if (std::fabs(turn) <= 1e-12) {
            if (ix * ox + iy * oy < 0.0) return Way::Unknown;  // a spike: no sides
            if (sOut == 0) return Way::Unknown;
            left = sOut > 0;
        } else if (turn > 0.0) {
            left = sIn >= 0 && sOut >= 0;  // the wedge inside the turn
        } else {
            left = sIn >= 0 || sOut >= 0;  // all but the wedge inside the turn
        }
        return left ? Way::Left : Way::Right;
    }

    // The side of the path at `place` the other contour's run leaves to, the
    // run starting there along edge x (forwards or back) and along the path's
    // edge y (forwards or back): the two walked together until they part.
    Way WayLeft(Place place, int x, bool xForward, int y, bool yForward) const {
        gePoint2 cur = place.at;
        const int most = EdgeCount(x) + EdgeCount(y) + 2;
        for (int step = 0; step < most; ++step) {
            const gePoint2 xf = xForward ? edges_[x].b : edges_[x].a;
            const gePoint2 yf = yForward ? edges_[y].b : edges_[y].a;
            const bool xTurns = std::hypot(xf.x - cur.x, xf.y - cur.y) <= std::hypot(yf.x - cur.x, yf.y - cur.y) ||
                                std::hypot(xf.x - yf.x, xf.y - yf.y) <= eps_;
            const bool yTurns = std::hypot(yf.x - cur.x, yf.y - cur.y) <= std::hypot(xf.x - cur.x, xf.y - cur.y) ||
                                std::hypot(xf.x - yf.x, xf.y - yf.y) <= eps_;
            if (xTurns) x = xForward ? Next(x) : Prev(x);
            if (yTurns) {
                const int from = y;
                y = yForward ? Next(y) : Prev(y);
                place = yForward ? Place{from, y, yf} : Place{y, from, yf};
                cur = yf;
            } else {
                place = {y, y, xf};
                cur = xf;
            }
            const Way w = WayFrom(place, xForward ? edges_[x].b : edges_[x].a);
            if (w != (yForward ? Way::AlongOut : Way::AlongIn)) return w;
        }
        return Way::Unknown;
    }

    // Whether the contour of vertex v crosses the contour of edge p at v, when
    // v lies on p.
    bool VertexCrosses(int v, int p) const {
        if (edges_[v].contour == edges_[p].contour && (v == p || v == Next(p))) return false;
        Place place;
        if (!PlaceOn(v, p, place)) return false;
        const int before = Prev(v);
        const Way wIn = WayFrom(place, edges_[before].a), wOut = WayFrom(place, edges_[v].b);
        const auto sided = [](Way w) { return w == Way::Left || w == Way::Right; };
        if (sided(wIn) && sided(wOut)) return wIn != wOut;
        if (sided(wIn) == sided(wOut)) return false;  // along both ways (or no sides)
        // One edge runs along the path: where the run ends decides.
        const Way along = sided(wIn) ? wOut : wIn;
        if (along != Way::AlongOut && along != Way::AlongIn) return false;
        const bool xForward = sided(wIn);
        const bool yForward = along == Way::AlongOut;
        const Way left = WayLeft(place, xForward ? v : before, xForward, yForward ? place.out : place.in, yForward);
        return sided(left) && left != (sided(wIn) ? wIn : wOut);
    }

    const std::vector<Edge>& edges_;
    const std::vector<Range>& ranges_;
    double eps_;
    double capGap_;
};

// A cell of more edges than this is split into a grid of its own, so that
// edges crowded into a few cells of the drawing's grid (a finely sampled
// island in a large sheet) are not all compared with each other.
constexpr std::size_t kMostEdgesPerCell = 32;
// Cells are split at most this many times over.
constexpr int kMostSplits = 8;

thread_local std::uint64_t tPairWork = 0;

// The crossing pairs among `ids` (edges reaching into `area`), added to `pairs`
// once each. The edges go into the cells of a uniform grid over the area that
// their lines pass through, so only edges sharing a cell are compared; a cell
// holding many, fewer than the area does, is searched the same way in turn.
// Every point of an edge in the area lies in a cell the edge is listed in
// (cells widened by `margin`), so two edges that cross there share a cell.
void FindCrossingPairs(CrossingSearch& search, const std::vector<Edge>& edges, const std::vector<int>& ids,
                       const geBox2& area, double margin, int splits, std::unordered_set<std::uint64_t>& seen,
                       std::vector<std::pair<int, int>>& pairs) {
    if (ids.size() <= kMostEdgesPerCell || splits > kMostSplits) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            tPairWork += ids.size() - i - 1;
            for (std::size_t j = i + 1; j < ids.size(); ++j) search.Compare(ids[i], ids[j], seen, pairs);
        }
        return;
    }
    const int side =
        std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(ids.size())))), 2, kMaxGridSide);
    const double w = std::max(area.MaxX - area.MinX, 1e-300) / side;
    const double h = std::max(area.MaxY - area.MinY, 1e-300) / side;
    // Monotonic in v; a value that is not a number (an extent too large to
    // take a difference of) goes to the first cell.
    auto cellOf = [side](double v, double origin, double width) {
        const double c = (v - origin) / width;
        if (!(c >= 0.0)) return 0;
        if (c >= side) return side - 1;
        return static_cast<int>(c);
    };
    std::vector<std::vector<int>> cells(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (const int e : ids) {
        const Edge& g = edges[e];
        const double x0 = std::min(g.a.x, g.b.x), x1 = std::max(g.a.x, g.b.x);
        const int cx0 = cellOf(x0 - margin, area.MinX, w), cx1 = cellOf(x1 + margin, area.MinX, w);
        for (int cx = cx0; cx <= cx1; ++cx) {
            // The edge's y range over this column.
            const double xa = std::max(x0, area.MinX + cx * w), xb = std::min(x1, area.MinX + (cx + 1) * w);
            double ya = std::min(g.a.y, g.b.y), yb = std::max(g.a.y, g.b.y);
            if (g.b.x != g.a.x) {
                const double ta = (xa - g.a.x) / (g.b.x - g.a.x), tb = (xb - g.a.x) / (g.b.x - g.a.x);
                const double y1 = g.a.y + (g.b.y - g.a.y) * std::clamp(ta, 0.0, 1.0);
                const double y2 = g.a.y + (g.b.y - g.a.y) * std::clamp(tb, 0.0, 1.0);
                ya = std::min(y1, y2);
                yb = std::max(y1, y2);
            }
            const int cy0 = cellOf(ya - margin, area.MinY, h), cy1 = cellOf(yb + margin, area.MinY, h);
            for (int cy = cy0; cy <= cy1; ++cy) cells[static_cast<std::size_t>(cy) * side + cx].push_back(e);
        }
    }
    for (int cy = 0; cy < side; ++cy) {
        for (int cx = 0; cx < side; ++cx) {
            std::vector<int>& cell = cells[static_cast<std::size_t>(cy) * side + cx];
            // A cell holding every edge of the area (they all pass through one
            // place) is not split again: splitting could not part them.
            const int next = cell.size() < ids.size() ? splits + 1 : kMostSplits + 1;
            const geBox2 box(gePoint2{area.MinX + cx * w, area.MinY + cy * h},
                             gePoint2{area.MinX + (cx + 1) * w, area.MinY + (cy + 1) * h});
            FindCrossingPairs(search, edges, cell, box, margin, next, seen, pairs);
            std::vector<int>().swap(cell);
        }
    }
}

// The pairs of closed contours (positions in the group) whose edges cross:
// clean input costs about one pass over the edges.
std::vector<std::pair<int, int>> CrossingPairs(const vdContourGroup& group, double nestTol) {
    const double eps = kOnShareOfNestTol * nestTol;
    std::vector<Edge> edges;
    std::vector<Range> ranges(static_cast<std::size_t>(group.Count()));
    int position = 0;
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos; ++position) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        if (!c || !c->IsClosed() || c->IsEmpty() || c->IsSinglePoint()) continue;
        const int begin = static_cast<int>(edges.size());
        if (!AddEdges(*c, position, nestTol, eps, edges)) return {};
        ranges[static_cast<std::size_t>(position)] = {begin, static_cast<int>(edges.size())};
    }
    geBox2 extent;
    for (const Edge& e : edges) {
        extent.Merge(e.a);
        extent.Merge(e.b);
    }
    if (edges.size() < 2 || extent.IsInvalid()) return {};

    // Cells are widened by a hair so that an edge ending on a cell side is in both.
    const double margin = 1e-9 * std::max({extent.MaxX - extent.MinX, extent.MaxY - extent.MinY, 1.0});
    std::vector<int> ids(edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e) ids[e] = static_cast<int>(e);
    std::unordered_set<std::uint64_t> seen;
    std::vector<std::pair<int, int>> pairs;
    CrossingSearch search(edges, ranges, eps, nestTol);
    FindCrossingPairs(search, edges, ids, extent, margin, 0, seen, pairs);
    return pairs;
}

using Node = vdContourTreeNode;

int DepthOf(const Node* n) {
    int d = 0;
    for (; n && n->contour; n = n->parent) ++d;
    return d;
}

bool HasAncestorIn(const Node* n, const std::unordered_set<const Node*>& set) {
    for (const Node* p = n->parent; p && p->contour; p = p->parent)
        if (set.count(p)) return true;
    return false;
}

// The region of the nodes `tops` (siblings) and everything nested in them, the
// levels under them taken away and added back in turn.
std::unique_ptr<vdContourGroup> RegionOf(const std::vector<Node*>& tops, double tol) {
    std::vector<Node*> level = tops;
    std::unique_ptr<vdContourGroup> region;
    for (int d = 0; !level.empty(); ++d) {
        std::vector<vdContour*> contours;
        std::vector<Node*> next;
        for (Node* n : level) {
            if (n->contour->IsClosed()) contours.push_back(n->contour);
            for (Node* c = n->firstChild; c; c = c->nextSibling) next.push_back(c);
        }
        level = std::move(next);
        if (contours.empty()) continue;  // a level of open contours only
        // A union that fails gives no region at all, never one with its holes
        // or islands quietly left out.
        std::unique_ptr<vdContourGroup> united = UniteContours(contours, tol);
        if (!united) return nullptr;
        if (!region) region = std::move(united);
        else if (std::unique_ptr<vdContourGroup> r = ClipContourGroups(region.get(), united.get(), d % 2 == 1 ? 1 : 0, tol))
            region = std::move(r);
        else
            return nullptr;  // the holes cover it all, or the clipping failed
    }
    return region;
}

}  // namespace

std::uint64_t vdCrossingPairWork() { return tPairWork; }

bool ClosedContoursCross(const vdContourGroup& group, double nestTol) {
    return nestTol > 0.0 && !CrossingPairs(group, nestTol).empty();
}

std::unique_ptr<vdContourGroup> SimpleRegionWhereCrossing(const vdContourGroup& group, double nestTol,
                                                          bool* crossing) {
    if (crossing) *crossing = false;
    if (!(nestTol > 0.0) || group.IsEmpty()) return nullptr;
    const std::vector<std::pair<int, int>> pairs = CrossingPairs(group, nestTol);
    if (pairs.empty()) return nullptr;
    if (crossing) *crossing = true;
    // The tree only reads the group: no orienting, nothing moved.
    vdContourTree tree(const_cast<vdContourGroup*>(&group), false, vdContourTreeOptions{}, nestTol, nullptr);
    if (tree.BuildFailed()) return nullptr;

    // For each crossing pair, the nodes whose subtrees are rebuilt: the outer of
    // the two where one lies in the other; else the two siblings under their
    // nearest common container that lead to them.
    std::unordered_set<const Node*> marked;
    for (const auto& [i, j] : pairs) {
        Node* a = tree.NodeAt(i);
        Node* b = tree.NodeAt(j);
        if (!a || !b) return nullptr;
        int da = DepthOf(a), db = DepthOf(b);
        while (da > db) a = a->parent, --da;
        while (db > da) b = b->parent, --db;
        if (a == b) {
            marked.insert(a);
            continue;
        }
        while (a->parent != b->parent) a = a->parent, b = b->parent;
        marked.insert(a);
        marked.insert(b);
    }
    // Sets of marked siblings, each without a marked container, by their parent.
    std::vector<std::pair<const Node*, std::vector<Node*>>> sets;
    std::unordered_set<const Node*> rebuilt;  // every node of a set's subtrees
    for (int k = 0; k < tree.NodeCount(); ++k) {
        Node* n = tree.NodeAt(k);
        if (!marked.count(n) || HasAncestorIn(n, marked)) continue;
        auto it = std::find_if(sets.begin(), sets.end(), [n](const auto& s) { return s.first == n->parent; });
        if (it == sets.end()) {
            sets.emplace_back(n->parent, std::vector<Node*>{});
            it = sets.end() - 1;
        }
        it->second.push_back(n);
        std::vector<Node*> stack{n};
        while (!stack.empty()) {
            Node* m = stack.back();
            stack.pop_back();
            if (m->contour->IsClosed()) rebuilt.insert(m);
            for (Node* c = m->firstChild; c; c = c->nextSibling) stack.push_back(c);
        }
    }

    std::vector<std::unique_ptr<vdContourGroup>> outlines(sets.size());
    gpcHeap heap(kClipHeapInitial, 0, kClipHeapBlock, kClipHeapBlocksPerChunk);
    try {
        for (std::size_t s = 0; s < sets.size(); ++s) {
            outlines[s] = RegionOf(sets[s].second, nestTol);
            if (!outlines[s]) return nullptr;
            const vdContour& first = *sets[s].second.front()->contour;
            for (vdContourGroup::Position pos = outlines[s]->GetHeadPosition(); pos;) {
                vdContour* c = vdContourGroup::GetNext(pos);
                c->SetId(first.Id());
                c->SetUuid(first.Uuid());
                c->SetIndex(first.Index());
            }
        }
    } catch (const std::exception&) {  // the clipper's texts, or storage run out
        return nullptr;
    }

    auto out = std::make_unique<vdContourGroup>(true);
    std::vector<bool> placed(sets.size(), false);
    for (int k = 0; k < tree.NodeCount(); ++k) {
        Node* n = tree.NodeAt(k);
        if (!rebuilt.count(n)) {
            std::unique_ptr<vdContour> copy = n->contour->Clone();
            if (!copy) return nullptr;
            out->AddTail(std::move(copy));
            continue;
        }
        // The set whose subtree holds n.
        const Node* top = n;
        while (!marked.count(top) || HasAncestorIn(top, marked)) top = top->parent;
        for (std::size_t s = 0; s < sets.size(); ++s) {
            if (placed[s] || std::find(sets[s].second.begin(), sets[s].second.end(), top) == sets[s].second.end())
                continue;
            out->AppendGroup(std::move(outlines[s]));
            placed[s] = true;
        }
    }
    return out;
}
