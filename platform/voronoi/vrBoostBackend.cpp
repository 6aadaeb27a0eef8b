// The diagram builder over Boost.Polygon's Voronoi sweep line.
//
// Boost computes the diagram of integer points and segments with exact predicates
// and hands back a half-edge structure: each cell (one per distinct site; a
// segment's end points are sites of their own) lists its half-edges
// counterclockwise, so a half-edge has its cell on its left, and rot_next() is the
// next half-edge counterclockwise around its start vertex. We turn that into the
// engine's tables: one node per vertex, one edge per twin pair.
#include "vrVoronoiEngine.h"

#include "vrBoostPredicates.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

namespace bp = boost::polygon;

using Diagram = bp::voronoi_diagram<double>;
using Builder = vrBoostBuilder;

// Vertices farther out than this are not of a diagram of our input (the frame
// lies within 2^31): a failed computation.
constexpr double kVertexLimit = 17179869184.0;  // 2^34
// A vertex this close to one of its point sites lies on it.
constexpr double kOnPointSq = 1e-12;

class BoostBackend final : public vrVoronoiBackend {
public:
    Result Build(vrVoronoiEngine& engine, vrVoronoiTables& t) override;

private:
    bool InsertSites(vrVoronoiEngine& engine, const vrVoronoiTables& t);
    // False when the progress callback asked to stop.
    bool Convert(vrVoronoiEngine& engine, vrVoronoiTables& t);

    // Kept between computations so that their memory is reused.
    Builder builder_;
    Diagram diagram_;
    std::vector<int> siteOf_;        // Boost's input index -> our point or segment
    int pointInputs_ = 0;            // Boost's indices below this are points
    std::vector<char> used_;
    // Per Boost cell: our site's kind and index, and its arc (-1 when none); one
    // record, since every edge reads all three of both its cells.
    struct CellSite {
        int kind, site, arc;
    };
    std::vector<CellSite> cellSites_;
    std::vector<int> edgeOf_;        // twin pair -> our edge, -1 when left out
};

bool BoostBackend::InsertSites(vrVoronoiEngine& engine, const vrVoronoiTables& t) {
    builder_.clear();
    siteOf_.clear();
    const int np = static_cast<int>(t.points.size());
    used_.assign(np, 0);
    for (const vrSegment& s : t.segments) {
        if (!s.dropped) used_[s.i1] = used_[s.i2] = 1;
    }
    // Lone points first (frame included), then segments: a segment brings its end
    // points with it, and a point given twice would only be merged again.
    for (int p = 0; p < np; ++p) {
        if (used_[p] || (!t.hiddenPoints.empty() && t.hiddenPoints[p])) continue;
        builder_.insert_point(t.ix[p], t.iy[p]);
        siteOf_.push_back(p);
        if (!engine.Tick()) return false;
    }
    pointInputs_ = static_cast<int>(siteOf_.size());
    for (int k = 0; k < static_cast<int>(t.segments.size()); ++k) {
        const vrSegment& s = t.segments[k];
        if (s.dropped) continue;
        builder_.insert_segment(t.ix[s.i1], t.iy[s.i1], t.ix[s.i2], t.iy[s.i2]);
        siteOf_.push_back(k);
        if (!engine.Tick()) return false;
    }
    return true;
}

vrVoronoiBackend::Result BoostBackend::Build(vrVoronoiEngine& engine, vrVoronoiTables& t) {
    if (!InsertSites(engine, t)) return Result::Restart;
    diagram_.clear();
    builder_.construct(&diagram_);
    if (!engine.Tick()) return Result::Restart;
    return Convert(engine, t) ? Result::Done : Result::Restart;
}

bool BoostBackend::Convert(vrVoronoiEngine& engine, vrVoronoiTables& t) {
    const auto& cells = diagram_.cells();
    const auto& vertices = diagram_.vertices();
    const auto& edges = diagram_.edges();
    if (edges.size() % 2 != 0) engine.Fail("Voronoi output: unpaired edges");

    // Each cell's site, and the arc it belongs to (an arc's chords and inner chord
    // points are one site of the true diagram).
    const std::size_t nc = cells.size();
    cellSites_.resize(nc);
    for (std::size_t c = 0; c < nc; ++c) {
        const auto& cell = cells[c];
        const std::size_t src = cell.source_index();
        if (src >= siteOf_.size()) engine.Fail("Voronoi output: a cell without a site");
        int kind, site;
        if (static_cast<int>(src) < pointInputs_) {
            kind = vrPNT;
            site = siteOf_[src];
        } else {
            const vrSegment& s = t.segments[siteOf_[src]];
            switch (cell.source_category()) {
            case bp::SOURCE_CATEGORY_SEGMENT_START_POINT: kind = vrPNT; site = s.i1; break;
            case bp::SOURCE_CATEGORY_SEGMENT_END_POINT: kind = vrPNT; site = s.i2; break;
            default: kind = vrSEG; site = siteOf_[src]; break;
            }
        }
        cellSites_[c] = CellSite{kind, site, kind == vrSEG ? t.segments[site].arc : t.points[site].arc};
    }
    const auto cellIndex = [&cells](const Diagram::cell_type* c) { return static_cast<std::size_t>(c - cells.data()); };
    const auto vertexIndex = [&vertices](const Diagram::vertex_type* v) { return static_cast<int>(v - vertices.data()); };
    const auto isFrame = [&](std::size_t c) {
        return cellSites_[c].kind == vrPNT && engine.IsFramePoint(cellSites_[c].site);
    };

    // Which twin pairs become edges.
    const std::size_t pairs = edges.size() / 2;
    edgeOf_.assign(pairs, -1);
    int kept = 0;
    for (std::size_t k = 0; k < pairs; ++k) {
        const auto& h = edges[2 * k];
        const auto& tw = edges[2 * k + 1];
        if (h.twin() != &tw || tw.twin() != &h || !h.cell() || !tw.cell())
            engine.Fail("Voronoi output: inconsistent twin edges");
        const std::size_t lc = cellIndex(h.cell()), rc = cellIndex(tw.cell());
        if (h.is_infinite()) {
            // Only the frame has unbounded edges; anything else is not our diagram.
            if (!isFrame(lc) || !isFrame(rc)) engine.Fail("Voronoi output: an unbounded edge inside the frame");
            continue;
        }
        const int la = cellSites_[lc].arc;
        if (la >= 0 && la == cellSites_[rc].arc) continue;  // inside one arc's region
        edgeOf_[k] = kept++;
    }

    // Nodes, with clearances (squared) from the sites of their cells.
    const std::size_t nv = vertices.size();
    // Room for the nodes and edges that splitting point edges adds (at most one
    // each per edge): untouched capacity costs no memory, a later reallocation
    // would copy the tables.
    t.nodes.reserve(nv + static_cast<std::size_t>(kept));
    t.nodes.resize(nv);
    const std::size_t ringLimit = edges.size() + 1;
    for (std::size_t v = 0; v < nv; ++v) {
        const auto& vx = vertices[v];
        vrNode& node = t.nodes[v];
        node.x = vx.x();
        node.y = vx.y();
        node.edge = -1;
        node.pnt = -1;
        if (!std::isfinite(node.x) || !std::isfinite(node.y) || std::fabs(node.x) > kVertexLimit ||
            std::fabs(node.y) > kVertexLimit)
            engine.Fail("Voronoi output: a node is not finite");
        double best = HUGE_VAL;
        const auto* first = vx.incident_edge();
        if (!first) engine.Fail("Voronoi output: a node without edges");
        const auto* e = first;
        std::size_t steps = 0;
        do {
            const CellSite& cs = cellSites_[cellIndex(e->cell())];
            const int site = cs.site;
            double d2;
            if (cs.kind == vrPNT) {
                const vrPoint& p = t.points[site];
                const double dx = node.x - p.x, dy = node.y - p.y;
                d2 = dx * dx + dy * dy;
                if (d2 < kOnPointSq) {
                    node.pnt = site;
                    node.x = p.x;
                    node.y = p.y;
                    d2 = 0.0;
                }
            } else {
                const vrSegment& s = t.segments[site];
                const double d = s.a * node.x + s.b * node.y + s.c;
                d2 = d * d;
            }
            if (d2 < best) best = d2;
            e = e->rot_next();
            if (!e || e->vertex0() != &vx || ++steps > ringLimit) engine.Fail("Voronoi output: a broken ring of edges");
        } while (e != first);
        node.r = node.pnt >= 0 ? 0.0 : best;
    }

    // Edges: the even half-edge of each kept pair runs n1 -> n2 with its cell on
    // the left. Further edges skip the pairs that were left out.
    const auto nextKept = [&](const Diagram::edge_type* h, bool ccw) {
        const Diagram::edge_type* g = h;
        for (std::size_t steps = 0; steps <= ringLimit; ++steps) {
            g = ccw ? g->rot_next() : g->rot_prev();
            const int idx = edgeOf_[static_cast<std::size_t>(g - edges.data()) / 2];
            if (idx >= 0) return idx;
        }
        return -1;
    };
    t.edges.reserve(2 * static_cast<std::size_t>(kept));
    t.edges.resize(kept);
    for (std::size_t k = 0; k < pairs; ++k) {
        const int j = edgeOf_[k];
        if (j < 0) continue;
        const auto& h = edges[2 * k];
        const auto& tw = edges[2 * k + 1];
        vrEdge& ed = t.edges[j];
        ed.n1 = vertexIndex(h.vertex0());
        ed.n2 = vertexIndex(tw.vertex0());
        const CellSite& lc = cellSites_[cellIndex(h.cell())];
        const CellSite& rc = cellSites_[cellIndex(tw.cell())];
        ed.lft = lc.site;
        ed.ltype = lc.kind;
        ed.rgt = rc.site;
        ed.rtype = rc.kind;
        ed.s_ccw = nextKept(&h, true);
        ed.s_cw = nextKept(&h, false);
        ed.e_ccw = nextKept(&tw, true);
        ed.e_cw = nextKept(&tw, false);
        ed.del = false;
        if (t.nodes[ed.n1].edge < 0) t.nodes[ed.n1].edge = j;
        if (t.nodes[ed.n2].edge < 0) t.nodes[ed.n2].edge = j;
        int& le = ed.ltype == vrSEG ? t.segments[ed.lft].edge : t.points[ed.lft].edge;
        if (le < 0) le = j;
        int& re = ed.rtype == vrSEG ? t.segments[ed.rgt].edge : t.points[ed.rgt].edge;
        if (re < 0) re = j;
        if ((j & 255) == 0 && !engine.Tick()) return false;
    }
    for (vrArc& a : t.arcs) {
        for (int s = a.firstSegment; s >= 0 && s <= a.lastSegment && a.edge < 0; ++s) a.edge = t.segments[s].edge;
    }
    return true;
}

}  // namespace

std::unique_ptr<vrVoronoiBackend> vrCreateBoostBackend() { return std::make_unique<BoostBackend>(); }
