#pragma once
// The curves of one approximation run, their clean-up, band boundaries and
// break points.
//
// An `apx::Curve` is a polyline in normalised units (see apxGeom.h) held as a
// circular doubly linked list of `apx::CurveVertex` through a head node. The head
// carries marker 1 for a closed curve and 2 for an open one; stepping with
// Successor/Predecessor wraps round a closed curve and ends on the head of an
// open one. The engine drives a curve through these steps, in order:
//
//     Curve c(true);  c.AppendVertex(x, y) ...;        // points in normalised units
//     c.Clean();  (drop it when c.IsTooShort())
//     c.ComputeTangents();  c.SetTolerances(dl, dr);   // dl > dr, signed, left positive
//     c.BuildTParts();  c.LinkTrapezoidCorners();      // apxTPart.h
//     AObject::ResolveBandOverlaps (all curves at once)
//     c.BuildBoundaries();  c.BuildBreakPoints(clamp);  c.SmoothBreakPointOffsets();
//     c.PolygoniseBoundaries();                        // only for elliptic kinds
//     ApproximateCurve(c, ...);  InsertTransitions(c, ...);   // the chain: apxApproximator.h, apxRun.h
//
// Nothing here reads files, but the coordinates come from users' drawings: no walk
// relies on a NaN comparison to stop and nothing recurses once per vertex, so a
// million vertices or a hundred thousand copies of one point are safe. Failures are
// returned as false (BuildTParts, ResolveBandOverlaps); nothing throws except
// allocation. A curve is worked on by one thread at a time: a group run takes its
// per-curve steps on worker threads, each curve on one of them (apxRun.h).
#include <cstddef>
#include <memory>
#include <vector>

#include "apxGeom.h"
#include "apxList.h"
#include "apxPool.h"

namespace apx {

class TPart;
class TTrapez;
class ApxElem;

// How the polyline turns at a vertex.
enum TurnType : int {
    kTurnDegenerate = 0,  // an edge shorter than 1e-12
    kTurnStraight = 1,    // within 2 degrees of straight on
    kTurnReversal = 2,    // within 2 degrees of straight back
    kTurnLeft = 3,
    kTurnRight = 4,
};

enum HeadMarker : unsigned char { kOrdinaryVertex = 0, kClosedHead = 1, kOpenHead = 2 };

struct CurveVertex {
    APX_POOLED
    CurveVertex();
    ~CurveVertex();
    CurveVertex(const CurveVertex&) = delete;
    CurveVertex& operator=(const CurveVertex&) = delete;

    Vec2 pos;
    Vec2 tangent;                     // unit; zero until computed
    int turn = kTurnDegenerate;
    std::unique_ptr<TPart> part;      // the disc or ring at this vertex
    std::unique_ptr<TTrapez> left;    // band part left of the edge that starts here
    std::unique_ptr<TTrapez> right;   // and right of it
    CurveVertex* prev = nullptr;
    CurveVertex* next = nullptr;
    unsigned char marker = kOrdinaryVertex;
};

// The next vertex: wraps round a closed curve; an open curve's last vertex is
// followed by the head, and the head of an open curve by itself.
CurveVertex* Successor(CurveVertex* v);
CurveVertex* Predecessor(CurveVertex* v);

// The turn type of b between a and c.
int TurnTypeOf(Vec2 a, Vec2 b, Vec2 c);

enum class SiteKind : int { Segment = 1, Arc = 2, Polyline = 3, Point = 4 };

// One site of a band boundary: a segment, an arc, a polyline or a point.
struct BoundarySite {
    CurveVertex* vertex = nullptr;  // the vertex whose parts produced it
    Vec2 start;
    Vec2 end;
    SiteKind kind = SiteKind::Segment;
    Vec2 centre;                    // arcs: the vertex position
    bool ccw = false;               // arcs: from start to end counter-clockwise
    std::vector<Vec2> points;       // polylines: interior points, start to end
    int index = -1;                 // its place in the list while a search has it indexed
};

using Boundary = RingList<BoundarySite>;

// Replaces an arc site by a polyline that deviates from the arc by at most t:
// inscribed chords (the interior points on the arc) or, with outside, a
// circumscribed polyline (the points beyond it). Keeps the site's vertex, start and
// end, so places along the boundary stay valid.
void PolygoniseArcSite(BoundarySite& site, double t, bool outside);
using BoundaryPlace = Boundary::Node*;

// A candidate joint of the element chain, inside the band.
struct BreakPoint {
    Vec2 pos;
    Vec2 tangent;                     // unit direction of travel
    BoundaryPlace left = nullptr;     // where along the left boundary it lies (the head: the end)
    BoundaryPlace right = nullptr;
    CurveVertex* vertex = nullptr;
    double offset = 0.0;              // signed distance from the vertex, left positive
    double sideLimit = 0.0;           // near edge's offset for a one-sided band, else 0
};

using BreakPointList = RingList<BreakPoint>;
// An element chain in curve order (apxElem.h); the list owns its elements.
using ElementList = RingList<std::unique_ptr<ApxElem>>;

class Curve {
public:
    explicit Curve(bool closed);
    ~Curve();
    Curve(const Curve&) = delete;
    Curve& operator=(const Curve&) = delete;

    void AppendVertex(double x, double y);
    // Vertex positions, closed flag, tolerances and mean segment length; nothing else.
    void CopyFrom(const Curve& other);
    void SetTolerances(double dl, double dr);
    // spline flatness = 0.02 (m_dl - m_dr); splines (kind 4) also narrow the band by it.
    void SetSplineFlatness();

    bool IsClosed() const { return closed_; }
    int VertexCount() const { return count_; }
    CurveVertex* Head() { return &head_; }
    CurveVertex* First() { return count_ ? head_.next : nullptr; }
    CurveVertex* Last() { return count_ ? head_.prev : nullptr; }
    std::vector<Vec2> Positions() const;

    // Classifies the vertices and removes degenerate and reversing ones. A closed
    // curve left with fewer than 3 vertices, or an open one with fewer than 2,
    // loses all of them.
    void Clean();
    // After Clean: whether the curve is to be dropped (too few vertices, or an open
    // curve whose only two vertices coincide and so have no direction).
    bool IsTooShort() const;
    void ComputeTangents();   // and the mean segment length

    // Tolerance band (apxTPart.cpp). False when the offsets are not dl > dr or a
    // two-offset trapezoid is invalid; the parts are built in any case when dl > dr.
    bool BuildTParts();
    void LinkTrapezoidCorners();
    void FreeTParts();

    // Boundaries (apxBoundary.cpp).
    void BuildBoundaries();
    void PolygoniseBoundaries();
    void FreeBoundaries();

    // Break points (apxBreakPoint.cpp).
    void BuildBreakPoints(bool clamp);
    void SmoothBreakPointOffsets();
    void FreeBreakPoints() { m_anodes.reset(); }

    double m_dl = 0.0;
    double m_dr = 0.0;
    Boundary leftBoundary;
    Boundary rightBoundary;
    std::unique_ptr<BreakPointList> m_anodes;  // none: the curve is not approximated
    std::unique_ptr<ElementList> result;       // the element chain, once approximated
    bool presmoothMark = false;
    double meanSegmentLength = 0.0;
    int elementKind = 0;
    bool keepFirstPoint = false;
    bool keepLastPoint = false;
    bool jointMode = false;
    double splineFlatness = 0.0;
    // Joint-mode data, filled by the Voronoi adapter.
    int voronoiRef[2] = {-1, -1};
    bool voronoiFlag[2] = {false, false};
    int jointValue = 0;
    Vec2 leftLimit;
    Vec2 rightLimit;

private:
    void Unlink(CurveVertex* v);
    void RemoveAllVertices();
    void CleanClosed();
    void CleanOpen();

    CurveVertex head_;
    int count_ = 0;
    bool closed_;
};

// What the last overlap pass's grid made, for tests and benchmarks.
struct GridStats {
    std::size_t bounds = 0;       // bound records inserted
    std::size_t references = 0;   // cell entries (a bound counts once per cell it spans)
    std::size_t cells = 0;        // cells made: those that received a bound
    int columns = 0;
    int rows = 0;
};

// All curves of one run with the run's settings.
class AObject {
public:
    std::vector<std::unique_ptr<Curve>> curves;
    double m_dl = 0.0;
    double m_dr = 0.0;
    int elementKind = 2;
    bool twoSidedCheck = true;
    int searchMode = 2;
    bool smoothOffsets = true;
    bool transitions = true;
    int candidatesPerElement = 5;
    bool jointMode = false;

    // Cleans every curve and drops those that became too short, in order.
    void CleanCurves();
    void ComputeTangents();
    void SetTolerances(double dl, double dr);
    void SetEndFlags(bool keepFirst, bool keepLast);
    // Shrinks the tolerance parts of all curves until no two overlap; false when a
    // pair cannot be shrunk apart, or a part has a coordinate that is not a finite
    // number (no comparison could ever separate it from the others).
    bool ResolveBandOverlaps();
    const GridStats& LastGridStats() const { return gridStats_; }

private:
    GridStats gridStats_;
};

}  // namespace apx
