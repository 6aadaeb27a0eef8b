#pragma once
// The thin layer between the curve approximator and a Voronoi engine: value types
// that name one site, node or edge of the engine's tables by index, with accessors
// that check the index and convert to world units (world = engine / scale_factor +
// shift); the caller's data the approximator attaches to every site; the feeding of
// a curve's polyline; the band pieces and node lists used while a band is built;
// and small geometric helpers.
//
// Rotational directions around a node: the joint route speaks of a "first" and a
// "second" direction; they are counter-clockwise and clockwise. Walking the axis of
// a band with side 1 on its left, the edges met by turning clockwise from the edge
// walked in lie on the left (side 1) and counter-clockwise ones on the right.
//
// Every accessor checks its index before reading; a failed check throws
// VoronoiCheckError with the condition's text, which the joint route catches and
// turns into a failed run. Nothing is ever read outside the engine's tables.
#include <memory>
#include <stdexcept>
#include <vector>

#include "apxGeom.h"
#include "vrVoronoiEngine.h"

namespace apx::vw {

// The "first" rotational direction: counter-clockwise; the "second": clockwise.
inline constexpr bool kFirstDirection = true;
inline constexpr bool kSecondDirection = false;

class VoronoiCheckError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void ThrowCheck(const char* text);
// Throws VoronoiCheckError(text) unless ok. Inline: the diagram walks check
// every index they read.
inline void Check(bool ok, const char* text) {
    if (!ok) [[unlikely]]
        ThrowCheck(text);
}

class VSite {
public:
    VSite(const vrVoronoiEngine& engine, int idx, int kind) : e_(&engine), m_idx(idx), m_kind(kind) {}
    int Index() const { return m_idx; }
    int Kind() const { return m_kind; }
    // The start (end) point of a segment or arc; a point is its own start and end.
    // An unknown kind gives the point site -1, which every accessor refuses.
    VSite start() const { return EndPoint(true); }
    VSite end() const { return EndPoint(false); }
    // World position of a point site; (0, 0) for any other kind.
    Vec2 Position() const;
    // Reference A of a point or segment: its 1-based curve number, -1 for none.
    int getCurveID() const { return Data().refA; }
    int RefB() const { return Data().refB; }
    // Whether the side byte is non-zero (points and segments; false for arcs).
    bool Side() const {
        if (m_kind == vrARC) return false;
        return (Data().side & 0xff) != 0;
    }
    // The one edge of the site's region the engine records (-1 for an unknown kind).
    int RegionEdge() const;
    bool operator==(const VSite& o) const { return m_idx == o.m_idx && m_kind == o.m_kind; }

private:
    VSite EndPoint(bool first) const;
    const vrSiteData& Data() const {
        if (m_kind == vrPNT) {
            Check(e_->InPntsList(m_idx), "InPntsList(m_idx)");
            return e_->Points()[m_idx].data;
        }
        Check(m_kind == vrSEG, "m_kind == SEG || m_kind == PNT");
        Check(e_->InSegsList(m_idx), "InSegsList(m_idx)");
        return e_->Segments()[m_idx].data;
    }
    const vrVoronoiEngine* e_;
    int m_idx;
    int m_kind;
};

class VNode {
public:
    VNode(const vrVoronoiEngine& engine, int node) : e_(&engine), m_node(node) {}
    int getIdx() const { return m_node; }
    Vec2 Position() const;     // world
    // World (rooted clearances assumed).
    double Clearance() const {
        Check(e_->InNodesList(m_node), "InNodesList(m_node)");
        Check(e_->scale_factor > 0.0, "scale_factor > 0.0");
        return e_->Nodes()[m_node].r / e_->scale_factor;
    }
    // The input point it lies on, -1 for none.
    int InputPoint() const {
        Check(e_->InNodesList(m_node), "InNodesList(m_node)");
        return e_->Nodes()[m_node].pnt;
    }
    // One incident edge.
    int Edge() const {
        Check(e_->InNodesList(m_node), "InNodesList(m_node)");
        return e_->Nodes()[m_node].edge;
    }
    bool operator==(const VNode& o) const { return m_node == o.m_node; }

private:
    const vrVoronoiEngine* e_;
    int m_node;
};

class VEdge {
public:
    VEdge(const vrVoronoiEngine& engine, int edge) : e_(&engine), m_edge(edge) {}
    int Index() const { return m_edge; }
    VNode n1() const { return VNode(*e_, Rec().n1); }
    VNode n2() const { return VNode(*e_, Rec().n2); }
    VNode OtherNode(const VNode& n) const {
        const vrEdge& r = End(n);
        return VNode(*e_, r.n1 == n.getIdx() ? r.n2 : r.n1);
    }
    // Site index -1 (none) is reported as such; build a VSite only after testing it.
    int LeftIndex() const { return Rec().lft; }
    int RightIndex() const { return Rec().rgt; }
    VSite Left() const {
        const vrEdge& r = Rec();
        return VSite(*e_, r.lft, r.ltype);
    }
    VSite Right() const {
        const vrEdge& r = Rec();
        return VSite(*e_, r.rgt, r.rtype);
    }
    // The successor of this edge around its end node n, counter-clockwise when
    // ccw (the first direction), else clockwise.
    VEdge Next(const VNode& n, bool ccw) const {
        const vrEdge& r = End(n);
        const int next = r.n1 == n.getIdx() ? (ccw ? r.s_ccw : r.s_cw) : (ccw ? r.e_ccw : r.e_cw);
        Check(e_->InEdgesList(next), "InEdgesList(m_edge)");
        return VEdge(*e_, next);
    }
    bool Deleted() const { return Rec().del; }
    // Squared world distance between the two nodes.
    double Length2() const;

private:
    const vrEdge& Rec() const {
        Check(e_->InEdgesList(m_edge), "InEdgesList(m_edge)");
        return e_->Edges()[m_edge];
    }
    // The edge's record, after checking that n is one of its nodes.
    const vrEdge& End(const VNode& n) const {
        Check(e_->InNodesList(n.getIdx()), "InNodesList(n.getIdx())");
        const vrEdge& r = Rec();
        Check(r.n1 == n.getIdx() || r.n2 == n.getIdx(),
              "(edges[m_edge].n1 == n.m_node) || (edges[m_edge].n2 == n.m_node)");
        return r;
    }
    const vrVoronoiEngine* e_;
    int m_edge;
};

// ---- band pieces ----
struct BandPiece {
    Vec2 start, end;
    int refA = -1, refB = -1;
    int kind = 0;  // 0 segment, 1 arc
    Vec2 centre;   // arcs
    bool ccw = false;
    bool offset = false;  // a piece of an offset curve (not one along a diagram edge)
};

// The polyline (S, ..., E) that replaces an arc piece when a band is fed: chords
// within deviation t of the arc, on the arc's outside when `outside` (the polygon
// then lies beyond the arc), else inscribed. Degenerate or unsuitable pieces give
// the single segment (S, E).
std::vector<Vec2> ArcPieceChordPoints(const BandPiece& piece, double t, bool outside);
// The same into `out` (its memory reused).
void ArcPieceChordPoints(const BandPiece& piece, double t, bool outside, std::vector<Vec2>& out);

// The point of segment P-Q at distance r from C (the first along P->Q when C is
// off the line); on the line, C + r toward the farther end.
Vec2 PointOfSegmentAtDistance(Vec2 p, Vec2 q, Vec2 c, double r);

// ---- feeding ----
// Predicts the engine's integer grid for an input box, so that a caller can skip
// vertices that would round onto their predecessor (their segment would vanish).
class EngineGrid {
public:
    EngineGrid(Vec2 lo, Vec2 hi);
    bool SameCell(Vec2 a, Vec2 b) const;
    // The side of one grid cell in world units.
    double Cell() const { return 1.0 / scale_; }

private:
    double scale_, sx_, sy_;
};

// Feeds one curve's polyline with the curve number k (1-based): points and
// segments with data (0, k, -1), closing segment when closed. Vertices that round
// onto the last fed one are skipped, and so are vertices of straight runs: those
// within one grid cell of the segment that replaces the run. The fed polyline
// then differs from the input by less than the engine's own rounding, and the
// diagram gets no point sites between collinear segments (whose cells have no
// area, which the offset walk cannot pass) and fewer sites to compute. A closed
// curve starts at a vertex that is kept. Returns the number of segments added.
int FeedPolyline(vrVoronoiEngine& engine, const std::vector<Vec2>& pts, bool closed, int k,
                 const EngineGrid& grid);

// Adds a segment site between two new points with the given data.
void AddSegmentSite(vrVoronoiEngine& engine, Vec2 a, Vec2 b, const vrSiteData& data);
// Adds an arc piece as chords (see ArcPieceChordPoints) with the given data.
void AddArcPieceChords(vrVoronoiEngine& engine, const BandPiece& piece, double t, bool outside,
                       const vrSiteData& data);

// Lists kept while one band is built: pieces, the band points of each side, the
// two node lists with per-node and per-edge marks.
struct BandLists {
    std::vector<BandPiece> pieces;
    int side1Last = -1;  // index of the last piece of side 1, -1 for none
    struct BandPoint {
        Vec2 pos;
        int curve = -1;
    };
    std::vector<BandPoint> points[2];  // [side]
    struct NodeEntry {
        int node = -1;
        int element = -1;
    };
    std::vector<NodeEntry> nodes[2];
    std::vector<unsigned char> nodeMark, edgeMark;
    std::vector<int> edgeCorner;

    void ResetMarks(std::size_t nodeCount, std::size_t edgeCount);
    // Marks node n; appends it (element -1) to list `which` unless it was marked.
    void AddMarkedNode(int which, int n);
    // A segment piece between two node positions with the references of edge e's sites.
    void AddEdgePiece(const vrVoronoiEngine& engine, int e);
};

}  // namespace apx::vw
