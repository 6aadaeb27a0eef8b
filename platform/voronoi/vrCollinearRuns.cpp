// Runs of collinear segments: the builder sees each as one segment.
//
// A point where two segments continue each other in a straight line (a point on
// a straight stretch of a polyline, a segment split by the cleaning) has a cell of
// no area: the line through it perpendicular to the segments. It adds nothing to
// the diagram's shape, but its circle events nearly tie with others: at the
// centre of a square whose sides hold many such points, beside other input that
// moves the centre's events apart by a grid unit's rounding, the circles of the
// four sides and of the nearest points agree to about 1e-9 units at a radius of
// 1e8, closer than the double precision in which the builder orders its events.
// Taken in the wrong order they leave vertices off their sites, cells reaching
// across the input, and offsets lost.
//
// So each maximal run goes to the builder as one segment from its first point to
// its last, and afterwards its pieces and inner points are put back as the
// builder gives them when it is right: the perpendicular through each inner
// point, from where it leaves the run's cell on one side to where it leaves it on
// the other, becomes two edges (piece before | point, point | piece after), which
// SplitThroughInputPoints then cuts at the point; every other edge of the run's
// cell goes to the piece its foot lies on. This is sound because a segment's cell
// is star-shaped along the segment's normals: each perpendicular leaves it once
// on each side, and along each side the feet of its boundary run monotonically
// from one end of the segment to the other, so the run's cell is exactly the
// union of its pieces' cells and the inner points' perpendiculars.
#include "vrVoronoiEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using i64 = std::int64_t;

// A node this close (engine units, along the run) to an inner point's
// perpendicular lies on it: the builder's vertices are good to a few units of
// rounding (about 1e-6 engine units at the grid's extent), the input only to
// whole units, so nothing closer is a separate place.
constexpr double kOnPerpendicular = 1e-3;

std::uint64_t GridKey(std::int32_t x, std::int32_t y) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
}

int OtherEnd(const vrSegment& s, int p) { return s.i1 == p ? s.i2 : s.i1; }

bool HasSegmentSite(const vrEdge& ed, int seg) {
    return (ed.ltype == vrSEG && ed.lft == seg) || (ed.rtype == vrSEG && ed.rgt == seg);
}

// Engine positions along a run from its start, and across it (positive on its left).
struct RunAxes {
    double ax, ay, ux, uy;
    RunAxes(const vrPoint& a, const vrPoint& b) : ax(a.x), ay(a.y) {
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        ux = (b.x - a.x) / length;
        uy = (b.y - a.y) / length;
    }
    template <typename P>
    double Along(const P& p) const { return (p.x - ax) * ux + (p.y - ay) * uy; }
    template <typename P>
    double Across(const P& p) const { return (p.y - ay) * ux - (p.x - ax) * uy; }
};

// An edge of a run's cell on one side, with the feet of its nodes along the run.
struct Link {
    int edge;
    double lo, hi;
    int nodeLo, nodeHi;
};

// The cell's boundary on one side (+1 left, -1 right), ordered along the run.
// Edges across the run (at its ends) and edges of no length along it are passed
// over.
void BoundaryOnSide(const vrVoronoiTables& t, const RunAxes& axes, const std::vector<int>& cellEdges, double side,
                    std::vector<Link>& chain) {
    chain.clear();
    for (int e : cellEdges) {
        const vrEdge& ed = t.edges[e];
        const double c1 = axes.Across(t.nodes[ed.n1]), c2 = axes.Across(t.nodes[ed.n2]);
        if ((std::fabs(c1) > std::fabs(c2) ? c1 : c2) * side <= 0.0) continue;
        const double u1 = axes.Along(t.nodes[ed.n1]), u2 = axes.Along(t.nodes[ed.n2]);
        if (std::fabs(u2 - u1) <= kOnPerpendicular) continue;
        chain.push_back(u1 < u2 ? Link{e, u1, u2, ed.n1, ed.n2} : Link{e, u2, u1, ed.n2, ed.n1});
    }
    std::sort(chain.begin(), chain.end(),
              [](const Link& l, const Link& r) { return l.lo != r.lo ? l.lo < r.lo : l.edge < r.edge; });
}

// Where the perpendicular through the inner point m (at u along the run) crosses
// the boundary edge `link` of the run `first` inside it, with its clearance
// (squared, as every clearance until RootClearances). On the parabola of a point
// site p the perpendicular m + t n is as far from p as from the run:
// |m + t n - p| = t, so t = |p - m|^2 / (2 n.(p - m)); beside a segment site the
// edge is the straight bisector of two lines.
vrNode ExitOnEdge(const vrVoronoiTables& t, const RunAxes& axes, const Link& link, int first, const vrPoint& m,
                  double u, double side) {
    const vrEdge& ed = t.edges[link.edge];
    const bool firstLeft = ed.ltype == vrSEG && ed.lft == first;
    const int otherSite = firstLeft ? ed.rgt : ed.lft;
    const int otherKind = firstLeft ? ed.rtype : ed.ltype;
    const double nx = -axes.uy * side, ny = axes.ux * side;
    vrNode node;
    double r = -1.0;
    if (otherKind == vrPNT) {
        const vrPoint& p = t.points[otherSite];
        const double w = (p.x - m.x) * nx + (p.y - m.y) * ny;
        if (w > 0.0) r = ((p.x - m.x) * (p.x - m.x) + (p.y - m.y) * (p.y - m.y)) / (2.0 * w);
    }
    if (r > 0.0) {
        node.x = m.x + r * nx;
        node.y = m.y + r * ny;
    } else {
        const vrNode& p = t.nodes[link.nodeLo];
        const vrNode& q = t.nodes[link.nodeHi];
        const double f = (u - link.lo) / (link.hi - link.lo);
        node.x = p.x + f * (q.x - p.x);
        node.y = p.y + f * (q.y - p.y);
        r = std::fabs(axes.Across(node));
    }
    node.r = r * r;
    node.edge = link.edge;
    return node;
}

// Gives every edge of the run's cell the piece its foot lies on (the run is
// known to the diagram as its first piece), and each piece and inner point its
// first edge, as the builder's conversion does.
void AssignPieces(vrVoronoiTables& t, const RunAxes& axes, const std::vector<int>& pieces,
                  const std::vector<int>& inner, const std::vector<double>& at, const std::vector<int>& cellEdges,
                  const std::vector<int>& beforeEdge, const std::vector<int>& afterEdge) {
    const int first = pieces[0];
    std::vector<int> firstEdge(pieces.size(), -1);
    const auto take = [&](std::size_t k, int e) {
        if (firstEdge[k] < 0 || e < firstEdge[k]) firstEdge[k] = e;
    };
    for (int e : cellEdges) {
        vrEdge& ed = t.edges[e];
        const double mid = 0.5 * (axes.Along(t.nodes[ed.n1]) + axes.Along(t.nodes[ed.n2]));
        const std::size_t k = static_cast<std::size_t>(std::upper_bound(at.begin(), at.end(), mid) - at.begin());
        if (ed.ltype == vrSEG && ed.lft == first) ed.lft = pieces[k];
        if (ed.rtype == vrSEG && ed.rgt == first) ed.rgt = pieces[k];
        take(k, e);
    }
    for (std::size_t j = 0; j < inner.size(); ++j) {
        t.points[inner[j]].edge = beforeEdge[j];
        take(j, beforeEdge[j]);
        take(j + 1, afterEdge[j]);
    }
    for (std::size_t k = 0; k < pieces.size(); ++k) t.segments[pieces[k]].edge = firstEdge[k];
}

// The points where a run goes on: exactly two live straight segments (not
// chords of an arc, whose pieces are one site already) meet there and continue
// each other in one direction, and no other point shares the place (another
// contour touching there would touch the merged segment inside). `segAt` gets
// the two segments at each point (the first two at a point of more).
std::vector<char> InnerPoints(const vrVoronoiTables& t, std::vector<int>& segAt) {
    const int np = static_cast<int>(t.points.size());
    const int ns = static_cast<int>(t.segments.size());
    std::vector<int> degree(np, 0);
    segAt.assign(2 * static_cast<std::size_t>(np), -1);
    for (int s = 0; s < ns; ++s) {
        const vrSegment& sg = t.segments[s];
        if (sg.dropped) continue;
        for (int p : {sg.i1, sg.i2}) {
            if (degree[p] < 2) segAt[2 * p + degree[p]] = s;
            ++degree[p];
        }
    }
    std::vector<char> inner(np, 0);
    std::vector<std::uint64_t> keys;
    for (int p = 2; p < np; ++p) {
        if (degree[p] != 2) continue;
        const vrSegment& s1 = t.segments[segAt[2 * p]];
        const vrSegment& s2 = t.segments[segAt[2 * p + 1]];
        if (s1.arc >= 0 || s2.arc >= 0) continue;
        const int q = OtherEnd(s1, p), r = OtherEnd(s2, p);
        // Exact: the input spans about 2^30 units at most, so the products fit.
        const i64 ax = i64{t.ix[p]} - t.ix[q], ay = i64{t.iy[p]} - t.iy[q];
        const i64 bx = i64{t.ix[r]} - t.ix[p], by = i64{t.iy[r]} - t.iy[p];
        if (ax * by - ay * bx != 0 || ax * bx + ay * by <= 0) continue;
        inner[p] = 1;
        keys.push_back(GridKey(t.ix[p], t.iy[p]));
    }
    if (keys.empty()) return inner;

    std::sort(keys.begin(), keys.end());
    const auto slot = [&](int p) {
        const auto it = std::lower_bound(keys.begin(), keys.end(), GridKey(t.ix[p], t.iy[p]));
        return it != keys.end() && *it == GridKey(t.ix[p], t.iy[p]) ? it - keys.begin() : -1;
    };
    std::vector<int> atPlace(keys.size(), 0);
    for (int p = 2; p < np; ++p) {
        const auto k = slot(p);
        if (k >= 0) ++atPlace[k];
    }
    for (int p = 2; p < np; ++p) {
        if (inner[p] && atPlace[slot(p)] > 1) inner[p] = 0;
    }
    return inner;
}

}  // namespace

bool vrVoronoiEngine::MergeCollinearRuns() {
    runs_.clear();
    t_.hiddenPoints.clear();
    const int np = static_cast<int>(t_.points.size());
    const int ns = static_cast<int>(t_.segments.size());
    std::vector<int> segAt;
    const std::vector<char> inner = InnerPoints(t_, segAt);
    if (std::find(inner.begin(), inner.end(), 1) == inner.end()) return false;

    const auto nextPiece = [&](int s, int p) { return segAt[2 * p] == s ? segAt[2 * p + 1] : segAt[2 * p]; };
    std::vector<char> seen(ns, 0);
    for (int s = 0; s < ns; ++s) {
        const vrSegment& sg = t_.segments[s];
        if (seen[s] || sg.dropped || (!inner[sg.i1] && !inner[sg.i2])) continue;
        // Back to the run's first piece, then forward to its end. A run never
        // closes on itself (its points go one way along a line); the step limit
        // only guards the walk.
        int piece = s, p = sg.i1;
        for (int steps = 0; inner[p] && steps < ns; ++steps) {
            piece = nextPiece(piece, p);
            p = OtherEnd(t_.segments[piece], p);
        }
        if (inner[p]) continue;
        CollinearRun run;
        run.start = p;
        run.pieces.push_back(piece);
        int q = OtherEnd(t_.segments[piece], p);
        for (int steps = 0; inner[q] && steps < ns; ++steps) {
            run.inner.push_back(q);
            piece = nextPiece(piece, q);
            run.pieces.push_back(piece);
            q = OtherEnd(t_.segments[piece], q);
        }
        run.end = q;
        for (int k : run.pieces) seen[k] = 1;
        if (inner[q]) continue;
        runs_.push_back(std::move(run));
    }
    if (runs_.empty()) return false;

    t_.hiddenPoints.assign(np, 0);
    for (CollinearRun& run : runs_) {
        vrSegment& first = t_.segments[run.pieces[0]];
        run.firstI1 = first.i1;
        run.firstI2 = first.i2;
        first.i1 = run.start;
        first.i2 = run.end;
        for (std::size_t k = 1; k < run.pieces.size(); ++k) t_.segments[run.pieces[k]].dropped = true;
        for (int p : run.inner) t_.hiddenPoints[p] = 1;
    }
    return true;
}

void vrVoronoiEngine::UnmergeCollinearRuns() {
    for (const CollinearRun& run : runs_) {
        vrSegment& first = t_.segments[run.pieces[0]];
        first.i1 = run.firstI1;
        first.i2 = run.firstI2;
        for (std::size_t k = 1; k < run.pieces.size(); ++k) t_.segments[run.pieces[k]].dropped = false;
    }
    runs_.clear();
    t_.hiddenPoints.clear();
}

bool vrVoronoiEngine::SplitCollinearRuns() {
    // The edges of each run's cell; an edge between two runs' cells is in both.
    std::vector<int> runOf(t_.segments.size(), -1);
    for (std::size_t r = 0; r < runs_.size(); ++r) runOf[runs_[r].pieces[0]] = static_cast<int>(r);
    std::vector<std::vector<int>> cellEdges(runs_.size());
    for (int e = 0; e < static_cast<int>(t_.edges.size()); ++e) {
        const vrEdge& ed = t_.edges[e];
        if (ed.ltype == vrSEG && runOf[ed.lft] >= 0) cellEdges[runOf[ed.lft]].push_back(e);
        if (ed.rtype == vrSEG && runOf[ed.rgt] >= 0) cellEdges[runOf[ed.rgt]].push_back(e);
    }
    bool ok = true;
    for (const CollinearRun& run : runs_) {
        if (!SplitRun(run, runOf, cellEdges)) {
            ok = false;
            break;
        }
    }
    UnmergeCollinearRuns();
    return ok;
}

bool vrVoronoiEngine::SplitRun(const CollinearRun& run, const std::vector<int>& runOf,
                               std::vector<std::vector<int>>& cellEdges) {
    const int first = run.pieces[0];
    const int runIndex = runOf[first];
    const RunAxes axes(t_.points[run.start], t_.points[run.end]);
    const std::size_t innerCount = run.inner.size();
    std::vector<double> at(innerCount);
    for (std::size_t j = 0; j < innerCount; ++j) at[j] = axes.Along(t_.points[run.inner[j]]);

    // The two edges of each inner point's perpendicular, from its right exit (n1)
    // to its left one (n2): the piece before the point on the left of the first,
    // the piece after it on the right of the second, as the builder makes them.
    std::vector<int> beforeEdge(innerCount), afterEdge(innerCount);
    for (std::size_t j = 0; j < innerCount; ++j) {
        vrEdge before, after;
        before.lft = run.pieces[j];
        before.ltype = vrSEG;
        before.rgt = run.inner[j];
        before.rtype = vrPNT;
        after.lft = run.inner[j];
        after.ltype = vrPNT;
        after.rgt = run.pieces[j + 1];
        after.rtype = vrSEG;
        beforeEdge[j] = static_cast<int>(t_.edges.size());
        t_.edges.push_back(before);
        afterEdge[j] = static_cast<int>(t_.edges.size());
        t_.edges.push_back(after);
    }

    std::vector<Link> chain;
    for (const double side : {-1.0, 1.0}) {
        BoundaryOnSide(t_, axes, cellEdges[runIndex], side, chain);
        std::size_t k = 0;
        for (std::size_t j = 0; j < innerCount; ++j) {
            const double u = at[j];
            while (k < chain.size() && chain[k].hi < u - kOnPerpendicular) ++k;
            if (k == chain.size() || chain[k].lo > u + kOnPerpendicular) return false;
            Link& link = chain[k];
            // Where the perpendicular leaves the cell, and the boundary edges there
            // toward the run's start (lo) and its end (hi), -1 when not known.
            int exit, lo = -1, hi = -1;
            if (std::fabs(u - link.lo) <= kOnPerpendicular) {
                exit = link.nodeLo;
                hi = link.edge;
            } else if (std::fabs(u - link.hi) <= kOnPerpendicular) {
                exit = link.nodeHi;
                lo = link.edge;
            } else {
                t_.nodes.push_back(ExitOnEdge(t_, axes, link, first, t_.points[run.inner[j]], u, side));
                exit = static_cast<int>(t_.nodes.size()) - 1;
                const bool keptIsLo = t_.edges[link.edge].n1 == link.nodeLo;
                const int kept = link.edge;
                const int added = SplitEdge(kept, exit);
                lo = keptIsLo ? kept : added;
                hi = keptIsLo ? added : kept;
                // The new half bounds the same cells as the old edge.
                const vrEdge& ad = t_.edges[added];
                if (ad.ltype == vrSEG && runOf[ad.lft] >= 0) cellEdges[runOf[ad.lft]].push_back(added);
                if (ad.rtype == vrSEG && runOf[ad.rgt] >= 0) cellEdges[runOf[ad.rgt]].push_back(added);
                link = Link{hi, u, link.hi, exit, link.nodeHi};
            }
            // Around the exit the run's cell lies counterclockwise from its
            // boundary edge toward the start to the one toward the end on the left
            // side, the other way round on the right; the two new edges go in
            // between, the one beside the piece before the point next to that
            // piece's boundary.
            const bool left = side > 0.0;
            int anchor;
            if (left) anchor = lo >= 0 ? lo : NextEdgeAt(hi, exit, false);
            else anchor = hi >= 0 ? hi : NextEdgeAt(lo, exit, false);
            if (anchor < 0 || !HasSegmentSite(t_.edges[anchor], first)) return false;
            const int nearAnchor = left ? beforeEdge[j] : afterEdge[j];
            const int farFromAnchor = left ? afterEdge[j] : beforeEdge[j];
            for (int g : {beforeEdge[j], afterEdge[j]}) (left ? t_.edges[g].n2 : t_.edges[g].n1) = exit;
            InsertIntoRing(anchor, exit, nearAnchor);
            InsertIntoRing(nearAnchor, exit, farFromAnchor);
        }
    }
    AssignPieces(t_, axes, run.pieces, run.inner, at, cellEdges[runIndex], beforeEdge, afterEdge);
    return true;
}

void vrVoronoiEngine::InsertIntoRing(int a, int node, int g) {
    const auto link = [&](int e, bool ccw) -> int& {
        vrEdge& ed = t_.edges[e];
        if (ed.n1 == node) return ccw ? ed.s_ccw : ed.s_cw;
        return ccw ? ed.e_ccw : ed.e_cw;
    };
    const int b = NextEdgeAt(a, node, true);
    link(a, true) = g;
    link(g, false) = a;
    link(g, true) = b;
    link(b, false) = g;
}
