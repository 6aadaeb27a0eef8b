/*
 * Feeds curves and band pieces into a Voronoi engine as points and segments, and reads the
 * engine's tables back in world units. On the way in, FeedPolyline uses an EngineGrid to drop
 * vertices that would add nothing at the engine's resolution, and arc pieces are replaced by
 * chords before they are added. On the way out, site, node and edge accessors check an index, read
 * the record and convert it. BandLists gathers pieces taken from diagram edges and the nodes met.
 * Its marks must be sized with ResetMarks before a node is added.
 */
#include "vroniwrapper/vwAdapter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "apxPredicates.h"

namespace apx::vw {

void ThrowCheck(const char* text) { throw VoronoiCheckError(text); }

namespace {

// The conversion divides by scale_factor, so a zero, negative or NaN scale throws here instead of
// giving infinite or mirrored positions.
Vec2 WorldOf(const vrVoronoiEngine& e, double x, double y) {
    Check(e.scale_factor > 0.0, "scale_factor > 0.0");
    return {e.WorldX(x), e.WorldY(y)};
}

}  // namespace

// ---- VSite ----

VSite VSite::EndPoint(bool first) const {
    if (m_kind == vrSEG) {
        Check(e_->InSegsList(m_idx), "InSegsList(m_idx)");
        const vrSegment& s = e_->Segments()[m_idx];
        return VSite(*e_, first ? s.i1 : s.i2, vrPNT);
    }
    if (m_kind == vrARC) {
        Check(e_->InArcsList(m_idx), "InArcsList(m_idx)");
        const vrArc& a = e_->Arcs()[m_idx];
        return VSite(*e_, first ? a.i1 : a.i2, vrPNT);
    }
    if (m_kind == vrPNT) return *this;
    return VSite(*e_, -1, vrPNT);
}

// The (0, 0) for other kinds can't be told from a real point at the origin, so test Kind() first
// where that matters.
Vec2 VSite::Position() const {
    if (m_kind != vrPNT) return {0.0, 0.0};
    Check(e_->InPntsList(m_idx), "InPntsList(m_idx)");
    const vrPoint& p = e_->Points()[m_idx];
    return WorldOf(*e_, p.x, p.y);
}

int VSite::RegionEdge() const {
    switch (m_kind) {
    case vrPNT: Check(e_->InPntsList(m_idx), "InPntsList(m_idx)"); return e_->Points()[m_idx].edge;
    case vrSEG: Check(e_->InSegsList(m_idx), "InSegsList(m_idx)"); return e_->Segments()[m_idx].edge;
    case vrARC: Check(e_->InArcsList(m_idx), "InArcsList(m_idx)"); return e_->Arcs()[m_idx].edge;
    default: return -1;
    }
}

// ---- VNode ----

Vec2 VNode::Position() const {
    Check(e_->InNodesList(m_node), "InNodesList(m_node)");
    const vrNode& n = e_->Nodes()[m_node];
    return WorldOf(*e_, n.x, n.y);
}

// ---- VEdge ----

double VEdge::Length2() const { return Dist2(n1().Position(), n2().Position()); }

// ---- geometry ----

void ArcPieceChordPoints(const BandPiece& piece, double t, bool outside, std::vector<Vec2>& out) {
    const Vec2 s = piece.start, e = piece.end, c = piece.centre;
    out.assign({s, e});  // the single segment, where no chords replace it
    // Squared distance: ends closer than 1e-12 count as one point, so a full circle also stays a
    // single segment.
    if (Dist2(s, e) < 1e-24) return;
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    const double r = Dist(s, c);
    double a0 = std::atan2(s.y - c.y, s.x - c.x);
    double a1 = std::atan2(e.y - c.y, e.x - c.x);
    if (a0 < 0.0) a0 += kTwoPi;
    if (a1 < 0.0) a1 += kTwoPi;
    if (!piece.ccw) {
        if ((a0 < a1 ? a0 + kTwoPi : a0) - a1 > std::numbers::pi) return;
        if (a0 < a1) a0 += kTwoPi;
    } else if (a0 > a1) {
        // Unwraps the end angle so that it is reached by increasing from a0: from 350 to 10
        // degrees, a1 becomes 370 and the sweep is 20, not 340.
        a1 += kTwoPi;
    }
    double u;
    if (outside) {
        // u is the cosine of half the angle one chord may span. Outside, a corner at distance r +
        // t has its tangent points acos(r / (r + t)) to either side; inside, a chord whose middle
        // lies t within the arc has the half angle acos((r - t) / r).
        u = r / (r + t);
    } else {
        if (t > r) return;
        u = (r - t) / r;
    }
    const double sweep = std::fabs(a1 - a0);
    const double v = sweep / (2.0 * std::acos(u));
    // With t = 0, u is 1 and acos gives 0, so the division yields infinity or NaN, which must not
    // reach the cast to int.
    if (!std::isfinite(v)) return;
    const int n = static_cast<int>(std::ceil(v)) - 1;
    if (n <= 0) return;
    const double step = (piece.ccw ? 1.0 : -1.0) * sweep / n;
    // Keeps S and drops E, which goes back on after the inner points.
    out.resize(1);
    if (outside) {
        // The corners sit at mid-step on a larger circle, so that every side touches the arc, the
        // first at S and the last at E. A quarter circle with n = 2 has corners at 22.5 and 67.5
        // degrees at about 1.082 r.
        const double rr = r / std::cos(step / 2.0);
        for (int i = 0; i < n; ++i) {
            const double a = a0 + step / 2.0 + i * step;
            out.push_back({c.x + rr * std::cos(a), c.y + rr * std::sin(a)});
        }
    } else {
        for (int i = 1; i < n; ++i) {
            const double a = a0 + i * step;
            out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
    }
    out.push_back(e);
}

std::vector<Vec2> ArcPieceChordPoints(const BandPiece& piece, double t, bool outside) {
    std::vector<Vec2> out;
    ArcPieceChordPoints(piece, t, outside, out);
    return out;
}

Vec2 PointOfSegmentAtDistance(Vec2 p, Vec2 q, Vec2 c, double r) {
    if (Orientation(p, q, c, 1e-12) != 0) {
        const Vec2 d = q - p, e = c - p;
        const double dd = Norm2(d), de = Dot(d, e), x = Cross(d, e);
        // Solves |p + t d - c| = r for t. With p (0, 0), q (10, 0), c (5, 3) and r = 5, dd is 100,
        // de 50 and x 30, so root is 40 and t = 0.1, the point (1, 0). When the circle misses the
        // line, the clamp to 0 gives the foot of the perpendicular from c.
        const double root = std::sqrt(std::max(0.0, dd * r * r - x * x));
        double t = (de - root) / dd;
        if (t < 0.0 || t > 1.0) t = (de + root) / dd;
        return p + t * d;
    }
    // The farther end differs from c even when c coincides with one end, so Unit gets a usable
    // direction unless all three points coincide.
    const Vec2 far = Dist2(c, q) > Dist2(c, p) ? q : p;
    return c + r * Unit(far - c);
}

// ---- feeding ----

EngineGrid::EngineGrid(Vec2 lo, Vec2 hi) {
    double extent = std::max(hi.x - lo.x, hi.y - lo.y);
    // A single point or a NaN or infinite box has no usable extent; 1.0 keeps the scale finite.
    // The negated comparison also catches NaN.
    if (!(extent > 1e-200) || !std::isfinite(extent)) extent = 1.0;
    // The largest power of two not above the ratio: a ratio of 1000 gives 512. The scaled box
    // therefore never exceeds kEngineExtent.
    scale_ = std::ldexp(1.0, std::ilogb(vrVoronoiEngine::kEngineExtent / extent));
    sx_ = 0.5 * (lo.x + hi.x);
    sy_ = 0.5 * (lo.y + hi.y);
}

// Compares rounded cells, not distance: scaled coordinates 0.6 and 1.4 share cell 1, while 0.4 and
// 0.6 fall in cells 0 and 1.
bool EngineGrid::SameCell(Vec2 a, Vec2 b) const {
    return std::nearbyint((a.x - sx_) * scale_) == std::nearbyint((b.x - sx_) * scale_) &&
           std::nearbyint((a.y - sy_) * scale_) == std::nearbyint((b.y - sy_) * scale_);
}

namespace {

// Whether the run from a through `inner` to q may be one segment: every inner
// point within `cell` of it and between its ends.
bool StraightRun(Vec2 a, const std::vector<Vec2>& inner, Vec2 q, double cell) {
    const Vec2 d = q - a;
    const double len2 = Norm2(d);
    // A run that returns to its start has no direction, so the turning point of a spike is kept.
    if (!(len2 > 0.0)) return false;
    const double len = std::sqrt(len2);
    for (Vec2 x : inner) {
        const double along = Dot(d, x - a);
        // Cross is the distance from the line times len, hence the bound cell * len, which saves a
        // division. The along tests reject points at or beyond either end, where the line doubles
        // back.
        if (std::fabs(Cross(d, x - a)) > cell * len || !(along > 0.0) || !(along < len2)) return false;
    }
    return true;
}

// The vertices of pts that straight runs keep (the first always).
std::vector<Vec2> StraightRunEnds(const std::vector<Vec2>& pts, bool closed, double cell) {
    constexpr std::size_t kMaxRun = 256;  // bounds the quadratic check
    std::vector<Vec2> out{pts[0]};
    std::vector<Vec2> inner;
    // A closed curve gets one more step, so that its last vertex is tested against a run ending at
    // pts[0]. That step itself adds nothing, as pts[0] is already in out.
    const std::size_t n = pts.size() + (closed ? 1 : 0);
    for (std::size_t i = 1; i < n; ++i) {
        const Vec2 q = pts[i % pts.size()];
        if (i + 1 < n) {
            // pts[i] may be skipped when the run still holds up to its successor.
            const Vec2 next = pts[(i + 1) % pts.size()];
            inner.push_back(q);
            // All skipped points are tested again against each new end, since a slow bend can stay
            // within the cell at each vertex and still drift away over the run.
            if (inner.size() < kMaxRun && StraightRun(out.back(), inner, next, cell)) continue;
            inner.clear();
        }
        if (i < pts.size()) out.push_back(q);
    }
    return out;
}

}  // namespace

int FeedPolyline(vrVoronoiEngine& engine, const std::vector<Vec2>& pts, bool closed, int k,
                 const EngineGrid& grid) {
    if (pts.empty()) return 0;
    // Vertices that round onto the last kept one go first.
    std::vector<Vec2> kept{pts[0]};
    for (std::size_t i = 1; i < pts.size(); ++i) {
        if (grid.SameCell(pts[i], kept.back())) continue;
        // The closing segment must not vanish either.
        if (closed && i + 1 == pts.size() && grid.SameCell(pts[i], pts[0])) continue;
        kept.push_back(pts[i]);
    }
    if (closed && kept.size() > 2) {
        // Start at a corner, so that the first vertex is not one a straight run
        // would have dropped.
        const std::size_t m = kept.size();
        for (std::size_t i = 0; i < m; ++i) {
            // If every vertex passes as straight, the loop ends without rotating and the order
            // stays as given.
            if (StraightRun(kept[(i + m - 1) % m], {kept[i]}, kept[(i + 1) % m], grid.Cell())) continue;
            std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i), kept.end());
            break;
        }
    }
    if (kept.size() > 2) kept = StraightRunEnds(kept, closed, grid.Cell());
    const vrSiteData data{0, k, -1};
    int segments = 0;
    const int first = engine.AddPoint(kept[0].x, kept[0].y, data);
    int prev = first;
    for (std::size_t i = 1; i < kept.size(); ++i) {
        const int p = engine.AddPoint(kept[i].x, kept[i].y, data);
        engine.AddSegment(prev, p, data);
        ++segments;
        prev = p;
    }
    // With a single kept vertex prev equals first: only a point is added and the result is 0, as
    // for an empty input.
    if (closed && prev != first) {
        engine.AddSegment(prev, first, data);
        ++segments;
    }
    return segments;
}

// Both ends are added anew on each call; no earlier point at the same place is looked up here.
void AddSegmentSite(vrVoronoiEngine& engine, Vec2 a, Vec2 b, const vrSiteData& data) {
    const int i = engine.AddPoint(a.x, a.y, data);
    const int j = engine.AddPoint(b.x, b.y, data);
    engine.AddSegment(i, j, data);
}

void AddArcPieceChords(vrVoronoiEngine& engine, const BandPiece& piece, double t, bool outside,
                       const vrSiteData& data) {
    // Holds at least S and E, so pts[0] exists. Neighbouring chords share a point index, which
    // joins them in the engine.
    const std::vector<Vec2> pts = ArcPieceChordPoints(piece, t, outside);
    int prev = engine.AddPoint(pts[0].x, pts[0].y, data);
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const int p = engine.AddPoint(pts[i].x, pts[i].y, data);
        engine.AddSegment(prev, p, data);
        prev = p;
    }
}

// ---- band lists ----

void BandLists::ResetMarks(std::size_t nodeCount, std::size_t edgeCount) {
    // Only the marks are reset; pieces, points, nodes and side1Last keep their contents. The
    // counts must cover the engine's tables, because AddMarkedNode refuses a node beyond them.
    nodeMark.assign(nodeCount, 0);
    edgeMark.assign(edgeCount, 0);
    edgeCorner.assign(edgeCount, -1);
}

void BandLists::AddMarkedNode(int which, int n) {
    Check(n >= 0 && static_cast<std::size_t>(n) < nodeMark.size(), "InNodesList(n.m_node)");
    // Both lists share one mark per node, so a node already in list 0 is not added to list 1.
    if (nodeMark[n]) return;
    nodes[which].push_back({n, -1});
    nodeMark[n] = 1;
}

void BandLists::AddEdgePiece(const vrVoronoiEngine& engine, int e) {
    const VEdge edge(engine, e);
    BandPiece p;
    p.start = edge.n1().Position();
    p.end = edge.n2().Position();
    // The index is tested first because getCurveID throws for site -1. It throws for an arc site
    // too, so the edge must lie between points and segments.
    p.refA = edge.LeftIndex() < 0 ? -1 : edge.Left().getCurveID();
    p.refB = edge.RightIndex() < 0 ? -1 : edge.Right().getCurveID();
    pieces.push_back(p);
}

}  // namespace apx::vw
