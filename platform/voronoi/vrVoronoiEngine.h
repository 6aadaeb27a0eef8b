#pragma once
// The Voronoi engine: the Voronoi diagram of points, line segments and circular
// arcs, with the clearance of every node, for offsetting, pocketing, V-groove
// carving and the curve approximator.
//
// One engine object holds one input and one diagram; most of the program uses the
// process-wide engine (vrGetVoronoiEngine), one computation at a time, while the
// offsets make engine objects of their own.
// In calling order:
//
//   Reset();                                   // forget input, scale and shift
//   int a = AddPoint(x, y, data);              // world units; indices count from 2
//   int b = AddPoint(...);  AddSegment(a, b);  // or AddArc(a, b, centre, +1 / -1)
//   ComputeVD(true, 1.0, false, 0.0);          // false on failure (after the hooks)
//   RootClearances(); SplitPointEdges();       // make the node table final
//   InitializeEdgeData(false, true, false, 0); // the edge list of the left side
//   ... read Nodes(), Edges(), EdgeList(), Points(), Segments(), Arcs() ...
//   Terminate();                               // free everything
//
// Coordinates in the tables are engine units: world = engine / scale_factor +
// shift, separately in x and y, and a clearance r is r / scale_factor in the
// world. The input is scaled so that its extent spans about 2^29 and rounded to
// integers, placed so that every coordinate is positive (the frame's lower left
// corner is the origin); the diagram of those integer sites is computed exactly
// (Boost.Polygon's sweep line with robust predicates behind the backend
// interface, with faster circle events for polygons: vrBoostPredicates.h), so
// nearly touching input never makes a wrong diagram.
//
// What the engine does with its input:
//   - Arcs are replaced by chords within the arc tolerance. Every chord and every
//     inner chord point keeps the index of its arc (vrSegment::arc, vrPoint::arc),
//     so that offsets can be made as true arcs. Edges that only separate two
//     pieces of one arc do not exist in the true arc's diagram and are left out.
//     An arc that would need more than vrMaxChordsPerArc chords (a radius absurd
//     against its tolerance) fails the computation.
//   - A segment whose ends round to the same point is dropped (vrSegment::dropped).
//     Segments that cross or touch another one's inside after rounding are split
//     there (the pieces are appended; the first piece keeps the original index),
//     and a segment that repeats another is dropped. Input that cannot be made
//     clean that way fails the computation.
//   - A run of segments that continue each other in a straight line (exactly, on
//     the grid) goes to the builder as one segment, and its pieces and inner
//     points are put back into the diagram as the builder gives them for such a
//     point (two edges along its perpendicular, cut at the point): the inner
//     points add nothing to the diagram's shape, but their circle events nearly
//     tie with others, closer than the builder can order them, which left nodes
//     off their sites and lost offsets.
//   - Four frame points around the enlarged bounding box are added: points 0 and 1
//     and the last two points. Edges next to a frame point are frame edges.
//   - Node clearances are taken from the sites of the node's cells, and are
//     exactly 0 for a node on an input point (vrNode::pnt names it). They are held
//     squared until RootClearances.
//   - The output is checked (finite nodes, consistent twins, unbounded edges only
//     between frame points); a diagram that fails the check fails the computation.
//
// Failure: the fatal-error hook is called with the reason and may throw (the
// glue's hook does); when it returns, ComputeVD throws vrVoronoiError itself. The
// tables are emptied first and IsComputed() is false.
//
// Restarts: a backend may ask for the computation to be repeated. Each time, the
// restart count goes up and the restart hook is called; past kMaxRestarts the
// computation fails. The progress callback is asked once per unit of work; its
// false answer (Cancel) sets the restart flag and the count to kAbortRestartCount,
// which ends in the same failure. Boost's builder never asks for a restart;
// tests put a backend in front of it that does.
//
// One thread at a time per engine object, and the process-wide engine is the
// user-interface thread's. Engine objects share nothing: several may compute on
// as many threads at once (the offsets do), each reporting through its own hooks.
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// The most chords one arc is cut into. A circle of radius R at tolerance e takes
// about pi sqrt(R / 2e) chords: this allows R = 2 km at 1 micron; far more would
// only exhaust memory.
inline constexpr int vrMaxChordsPerArc = 100000;
#include <vector>

// Site kinds, the engine's numbering.
enum : int { vrSEG = 0, vrARC = 1, vrPNT = 2 };

// One element of an offset curve: where the curve crosses a diagram edge, and the
// site it runs beside from there to the next element (a line parallel to a
// segment, a clockwise arc about a point). Engine units.
struct vrOffsetElement {
    int site = -1;      // index into the point or segment table
    int kind = 2;       // vrSEG or vrPNT
    double x = 0.0, y = 0.0;
    int edge = -1;      // the diagram edge the element lies on
};
// A closed offset curve: a cyclic list of elements. Its sites lie on its right.
using vrOffsetCurve = std::vector<vrOffsetElement>;

// The caller's data of a point or segment site: a side flag (its low byte) and two
// references (curve numbers for the approximator, -1 for none).
struct vrSiteData {
    std::int32_t side = 0;
    std::int32_t refA = -1;
    std::int32_t refB = -1;
};

struct vrPoint {
    double x = 0.0, y = 0.0;  // engine units
    int edge = -1;            // one edge of the point's region, -1 when it has none
    int arc = -1;             // the arc this is an inner chord point of, else -1
    vrSiteData data;
};

struct vrSegment {
    int i1 = -1, i2 = -1;           // start and end point
    double a = 0.0, b = 0.0, c = 0.0;  // a x + b y + c: the signed distance, positive on the left
    int arc = -1;                   // the arc this chord stands for, else -1
    int edge = -1;                  // one edge of the segment's region
    bool dropped = false;           // not a site of the diagram (too short, or repeats another)
    vrSiteData data;
};

// Arcs are held anticlockwise from i1 to i2 (a clockwise arc is stored with its
// ends swapped). i1 == i2 is a full circle. The chords of a clockwise arc run
// clockwise, in the direction of its contour, because the side tests that list
// the material side of the diagram read a site's direction.
struct vrArc {
    int i1 = -1, i2 = -1;
    bool clockwise = false;
    double cx = 0.0, cy = 0.0, r = 0.0;  // engine units
    double tol = 0.0;                     // chord tolerance (world); 0: the computation's
    int firstSegment = -1, lastSegment = -1;  // its chords, consecutive segment indices
    int edge = -1;
    vrSiteData data;
};

struct vrNode {
    double x = 0.0, y = 0.0;
    double r = 0.0;  // clearance; squared until RootClearances
    int edge = -1;   // one incident edge, -1 when none
    int pnt = -1;    // the input point the node lies on, else -1
};

// An edge runs from n1 to n2; `lft` is the site on its left when walked that way.
// At each end the further edges: the next one counterclockwise (ccw) and clockwise
// (cw) around that node; an edge alone at its node names itself.
struct vrEdge {
    int n1 = -1, n2 = -1;
    int lft = -1, rgt = -1;        // site indices (point or segment table by kind)
    int ltype = vrPNT, rtype = vrPNT;
    int s_ccw = -1, s_cw = -1;     // at n1
    int e_ccw = -1, e_cw = -1;     // at n2
    bool del = false;              // deleted: kept in the table, never listed
};

// Every table of one engine.
struct vrVoronoiTables {
    std::vector<vrPoint> points;
    std::vector<vrSegment> segments;
    std::vector<vrArc> arcs;
    std::vector<vrNode> nodes;
    std::vector<vrEdge> edges;
    std::vector<int> edgeList;      // made by InitializeEdgeData
    std::vector<std::int32_t> ix, iy;  // the points' integer engine coordinates
    // During the build only (else empty): points the builder leaves out, the inner
    // points of runs of collinear segments that it sees as one segment.
    std::vector<char> hiddenPoints;
    int inputPointCount = 0;        // points added by the caller, frame slots included
    int inputSegmentCount = 0;
};

class vrVoronoiError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class vrVoronoiEngine;

// What computes the diagram of the prepared sites: reads the points (but those
// marked in hiddenPoints) and the non-dropped segments (integer coordinates in
// ix, iy) and fills nodes and edges.
class vrVoronoiBackend {
public:
    enum class Result { Done, Restart };
    virtual ~vrVoronoiBackend() = default;
    // Calls engine.Tick() once per unit of work and answers Restart when it
    // answers false. May call engine.Fail().
    virtual Result Build(vrVoronoiEngine& engine, vrVoronoiTables& tables) = 0;
};

// Boost.Polygon's builder with the conversion to the engine's tables.
std::unique_ptr<vrVoronoiBackend> vrCreateBoostBackend();

class vrVoronoiEngine {
public:
    static constexpr int kMaxRestarts = 500;
    static constexpr int kAbortRestartCount = 9999;
    // The extent of the input in engine units, about.
    static constexpr double kEngineExtent = 536870912.0;  // 2^29

    using FatalErrorHook = void (*)(void* context, const char* message);
    using RestartHook = void (*)(void* context);
    // Answers false to abandon the computation.
    using ProgressCallback = bool (*)(void* context);

    vrVoronoiEngine();
    ~vrVoronoiEngine();
    vrVoronoiEngine(const vrVoronoiEngine&) = delete;
    vrVoronoiEngine& operator=(const vrVoronoiEngine&) = delete;

    // ---- input ----------------------------------------------------------------------
    // Forgets the input and the diagram; scale 1, shift 0.
    void Reset();
    // A point site in world units; returns its index (2, 3, ... in order).
    int AddPoint(double x, double y, const vrSiteData& data = {});
    // A segment site between two points; its index, or -1 for a bad point index.
    int AddSegment(int i1, int i2, const vrSiteData& data = {});
    // An arc from i1 to i2 about the centre (world), anticlockwise for orientation
    // +1, clockwise for -1 (stored anticlockwise with its ends swapped). Its chords
    // keep within `tolerance` (world) of it; 0 takes the computation's arc
    // tolerance. Its index, or -1 for a bad point index.
    int AddArc(int i1, int i2, double cx, double cy, int orientation, const vrSiteData& data = {},
               double tolerance = 0.0);
    int InputPointCount() const { return static_cast<int>(inPoints_.size()); }
    // The caller's data of a site after the computation (the approximator copies a
    // segment's data to its end points); ignored for a bad index.
    void SetPointData(int i, const vrSiteData& data);
    void SetSegmentData(int i, const vrSiteData& data);

    // ---- options ---------------------------------------------------------------------
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    bool IsQuiet() const { return quiet_; }
    // The engine's own tolerance (1e-11 by default); kept for callers that set it.
    void SetTolerance(double tol) { tolerance_ = tol; }
    double Tolerance() const { return tolerance_; }
    // The value that stands for "infinitely far" (sqrt(DBL_MAX) / 100 by default).
    void SetLargeValue(double v) { largeValue_ = v; }
    double LargeValue() const { return largeValue_; }
    // Replaces the diagram builder; null puts Boost's back.
    void SetBackend(std::unique_ptr<vrVoronoiBackend> backend);

    // ---- computation ---------------------------------------------------------------
    // Computes the diagram of the input. frameFactor enlarges the frame box (the
    // frame lies frameFactor x the input's extent beyond its box, within what the
    // integer range allows); cleanInput is accepted for callers that ask for input
    // cleaning: crossing and repeated segments are always resolved, since the
    // diagram cannot be built otherwise. arcTolerance (world units) is the chords'
    // largest distance from their arcs; 0 or less means 1e-5 of the extent.
    // Repeats while the backend asks for a restart. True when a diagram exists;
    // failures go through the fatal-error hook and throw (see above).
    bool ComputeVD(bool newInput, double frameFactor, bool cleanInput, double arcTolerance);
    bool IsComputed() const { return computed_; }

    // ---- hooks and restart state -------------------------------------------------
    void SetFatalErrorHook(FatalErrorHook hook, void* context);
    void SetRestartHook(RestartHook hook, void* context);
    void SetProgressCallback(ProgressCallback callback, void* context);
    int RestartCount() const { return restartCount_; }
    void SetRestartCount(int count) { restartCount_ = count; }
    bool RestartRequested() const { return restartFlag_; }
    // Asks for the running computation to be repeated.
    void RequestRestart() { restartFlag_ = true; }
    bool IsAborted() const { return aborted_; }
    void SetAborted(bool aborted) { aborted_ = aborted; }
    // One unit of work: asks the progress callback. False (and the restart flag
    // set, the count at kAbortRestartCount) when it answers stop or the engine was
    // aborted.
    bool Tick();
    // Empties the diagram, calls the fatal-error hook and throws vrVoronoiError.
    [[noreturn]] void Fail(const std::string& message);

    // ---- tables ----------------------------------------------------------------------
    double scale_factor = 1.0;
    double shift_x = 0.0, shift_y = 0.0;
    const vrVoronoiTables& Tables() const { return t_; }
    const std::vector<vrPoint>& Points() const { return t_.points; }
    const std::vector<vrSegment>& Segments() const { return t_.segments; }
    const std::vector<vrArc>& Arcs() const { return t_.arcs; }
    const std::vector<vrNode>& Nodes() const { return t_.nodes; }
    const std::vector<vrEdge>& Edges() const { return t_.edges; }
    const std::vector<int>& EdgeList() const { return t_.edgeList; }
    bool InPntsList(int i) const { return i >= 0 && i < static_cast<int>(t_.points.size()); }
    bool InSegsList(int i) const { return i >= 0 && i < static_cast<int>(t_.segments.size()); }
    bool InArcsList(int i) const { return i >= 0 && i < static_cast<int>(t_.arcs.size()); }
    bool InNodesList(int i) const { return i >= 0 && i < static_cast<int>(t_.nodes.size()); }
    bool InEdgesList(int i) const { return i >= 0 && i < static_cast<int>(t_.edges.size()); }
    // Frame points: the first two and the last two of the point table.
    bool IsFramePoint(int i) const {
        const int n = static_cast<int>(t_.points.size());
        return i == 0 || i == 1 || (n >= 4 && (i == n - 1 || i == n - 2));
    }
    // Whether an edge has a frame point as a site.
    bool IsFrameEdge(int e) const {
        const vrEdge& ed = t_.edges[e];
        return (ed.ltype == vrPNT && IsFramePoint(ed.lft)) || (ed.rtype == vrPNT && IsFramePoint(ed.rgt));
    }
    // The other node of an edge, given one of its nodes.
    int OtherNode(int e, int n) const { return t_.edges[e].n1 == n ? t_.edges[e].n2 : t_.edges[e].n1; }
    // The next edge around node n (an end of e): counterclockwise or clockwise.
    int NextEdgeAt(int e, int n, bool ccw) const {
        const vrEdge& ed = t_.edges[e];
        if (ed.n1 == n) return ccw ? ed.s_ccw : ed.s_cw;
        return ccw ? ed.e_ccw : ed.e_cw;
    }

    // Engine <-> world.
    double WorldX(double x) const { return x / scale_factor + shift_x; }
    double WorldY(double y) const { return y / scale_factor + shift_y; }

    // ---- preparation ---------------------------------------------------------------
    bool HasSquaredClearances() const { return squared_; }
    void RootClearances();
    bool PointEdgesSplit() const { return pointEdgesSplit_; }
    // Splits every edge between two points at their midpoint (a node of clearance
    // half their distance), and every edge between a point and a segment at the
    // vertex of its parabola, where those lie inside the edge: afterwards the
    // clearance runs monotonically along every edge. Needs rooted clearances
    // (roots them first).
    void SplitPointEdges();
    // Lists the non-deleted, non-frame edges: every one with allEdges, otherwise
    // those on the left and/or right of the input (an edge next to a segment lies
    // on the side of the segment it is on; one between points on the side of the
    // sector of the point's segments it lies in; a lone point's edges count on
    // both sides). With clearanceLimit > 0 edges whose nodes both lie farther from
    // the input are left out. Returns the count.
    int InitializeEdgeData(bool allEdges, bool leftSide, bool rightSide, double clearanceLimit);

    // ---- edge geometry (engine units) ----------------------------------------------
    // The point of edge e at clearance r (rooted clearances), between its nodes:
    // on the bisector of two segments, the parabola of a point and a segment, the
    // bisector of two points. When r lies outside the edge's range the nearer node.
    // `nearN1` picks the solution nearer n1 when two exist.
    void PointAtClearance(int e, double r, bool nearN1, double& x, double& y) const;

    // ---- offset curves (engine units) ----------------------------------------------
    // The closed curves at clearance `distance` on the left (or right) side of the
    // input, from the diagram's edges of that side (never frame edges). Every curve
    // keeps its sites on its right: left offsets run with the input, right ones
    // against it. Roots the clearances and splits the point edges first, so that
    // each edge is crossed at most once; a node lying exactly at the distance
    // belongs to the edge that climbs to it. Without a computed diagram fails with
    // "API_ComputeOff: VD not known or not up-to-date!" (see Fail). The curves stay
    // until FreeOffsets, the next call, or a new computation.
    const std::vector<vrOffsetCurve>& ComputeOffsets(double distance, bool left);
    const std::vector<vrOffsetCurve>& Offsets() const { return offsets_; }
    void FreeOffsets();

    // Frees every table and the input; hooks and options stay.
    void Terminate();
    // Readies the engine for a new owner as if it were new (no input, default
    // options, no hooks, Boost's backend), but keeps the memory of its tables and
    // of the backend for the next computation.
    void Recycle();
    // The table elements the engine holds memory for (capacity, not size).
    std::size_t HeldElements() const;

private:
    void BuildChords(double arcTolerance);
    void ScaleInput(double frameFactor);
    void CleanSegments();
    void FillLineEquations();
    void ClearDiagram();
    // Cuts edge e at node m: e keeps n1..m, the new edge (returned) runs m..n2; at
    // m the two name each other.
    int SplitEdge(int e, int m);
    void SplitThroughInputPoints();
    // Runs of collinear segments (vrCollinearRuns.cpp).
    struct CollinearRun {
        int start = -1, end = -1;          // the run's end points
        int firstI1 = -1, firstI2 = -1;    // the first piece's own ends
        std::vector<int> pieces;           // in order from start; the first stands for the run
        std::vector<int> inner;            // inner[k] joins pieces[k] and pieces[k + 1]
    };
    // Hands every run to the builder as its first piece, reaching from end to
    // end, with the other pieces dropped and the inner points hidden. False when
    // there is no run (the tables are untouched).
    bool MergeCollinearRuns();
    // Gives the pieces back their own ends and shows the inner points again.
    void UnmergeCollinearRuns();
    // After the build: puts each run's pieces and inner points into the diagram,
    // then unmerges. False (tables unmerged, diagram unusable) when a run's cell
    // is not as a segment's cell must be.
    bool SplitCollinearRuns();
    bool SplitRun(const CollinearRun& run, const std::vector<int>& runOf, std::vector<std::vector<int>>& cellEdges);
    // Inserts edge g into the ring at `node` just counterclockwise of edge a.
    void InsertIntoRing(int a, int node, int g);
    // Runs the backend until it is done (restarts and cancel as ComputeVD says).
    void RunBackend();
    // Empties nodes and edges and the sites' edge links.
    void ForgetDiagram();
    int SideOfEdge(int e) const;  // +1 left, -1 right, 0 both
    void BuildPointSegmentIndex();  // pointSegStart_, pointSegs_ for SideOfEdge
    double NodeClearance(int n) const {
        const double r = t_.nodes[n].r;
        return squared_ ? std::sqrt(r) : r;
    }

    vrVoronoiTables t_;
    double frameTop_[2] = {0.0, 0.0};  // the far frame corner (the near one is the origin)
    // For each point the segments at it (CSR: 2 s when it starts there, 2 s + 1
    // when it ends there), made by InitializeEdgeData for the side test.
    std::vector<int> pointSegStart_, pointSegs_;
    std::vector<vrOffsetCurve> offsets_;
    // The caller's input, kept in world units so that a new computation starts
    // from it again.
    std::vector<vrPoint> inPoints_;
    std::vector<vrSegment> inSegments_;
    std::vector<vrArc> inArcs_;
    std::vector<CollinearRun> runs_;  // of the running computation

    std::unique_ptr<vrVoronoiBackend> backend_;
    bool customBackend_ = false;  // set by SetBackend: Recycle drops it
    bool computed_ = false;
    bool squared_ = false;
    bool pointEdgesSplit_ = false;
    bool quiet_ = true;
    double tolerance_ = 1e-11;
    double largeValue_;
    int restartCount_ = 0;
    bool restartFlag_ = false;
    bool aborted_ = false;
    FatalErrorHook fatalHook_ = nullptr;
    void* fatalContext_ = nullptr;
    RestartHook restartHook_ = nullptr;
    void* restartContext_ = nullptr;
    ProgressCallback progress_ = nullptr;
    void* progressContext_ = nullptr;
};

// The process-wide engine.
vrVoronoiEngine& vrGetVoronoiEngine();
// Tests: a fresh process-wide engine (input, tables, hooks and options all reset).
void vrResetVoronoiEngineForTests();
