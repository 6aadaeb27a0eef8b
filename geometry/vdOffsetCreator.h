#pragma once
// Offsets and carving paths made from the Voronoi diagram of a contour group.
//
// The creator walks the diagram (vdVoronoiDiagram::WalkVoronoiPaths) and turns
// each edge traversal into pieces of contours; a vdContourRejoiner joins the
// pieces into contours once per pass. Two modes:
//
//   1  offsets at a distance u (with an optional clamp h < u for pocketing with
//      a reduced stepover) and, on request, the medial-axis path where the
//      region is narrower than the clamp. An offset piece runs along one site:
//      a straight line beside a segment, an arc about a point (a convex
//      corner), or an arc concentric with an input arc, so that offsets of arcs
//      come out as true arcs.
//   2  the band paths of V-groove carving: for the stretch of every medial-axis
//      edge whose clearance lies inside [bandMin, bandMax], the offset at u of
//      the site beside it, connected to the medial axis by temporary corner
//      lines (TempLine2 out, TempLine3 back).
//
// The walk keeps the site it follows on its right: where the clearance climbs
// through u the walk has just met the offset, and the offset then runs beside
// that site until the walk comes down through u again. That point is held as
// the pending offset point until the next edge that comes down.
//
// Units: everything taken from the engine is in engine units (see
// vdVoronoiDiagram.h); the contours made are in model units. `tolerance` is in
// model units.
//
// Every driver joins the pieces with the rejoiner (within `tolerance`), closes
// nearly closed contours, merges runs of arcs that lie on one circle (a circle's
// offset arrives in one piece per diagram cell it crosses) and simplifies the
// spans. Offsets drop rings that are nowhere as wide as the tolerance (no point
// inside lies half the tolerance from their boundary): where a region is just
// twice the offset wide, the chords that stand for its arcs leave slivers of it
// in and out of reach. A ring with hair-thin tails but a wider core stays.
//
// The frame of outward offsets: an outward offset runs inside a rectangle laid
// round the drawing, and the rectangle's own offset rings are not wanted.
// SetFrameBox names the box beyond which every input site belongs to the frame;
// pieces that follow the frame's sites are then dropped, and a piece chain that
// joins a frame piece to a drawing piece (the offsets have grown out to the
// frame's) sets FrameReached: CreateOffsets then ends its passes before that one.
//
// A creator serves one driver call at a time, on the stack of its caller, with
// one live diagram. It reads the engine of the diagram it is given, so creators
// of diagrams with engines of their own may run on several threads at once.
#include <memory>
#include <vector>

#include "geBox.h"
#include "gePoint.h"
#include "vdVoronoiVisitor.h"

class vdContour;
class vdContourGroup;
class vdContourRejoiner;
class vdToolProfile;
class vrVoronoiEngine;

class vdOffsetCreator : public vdVisitor {
public:
    // The kinds of offset piece.
    enum : int {
        kSegmentPiece = 0,    // a line beside a segment
        kPointPiece = 2,      // an arc about a point
        kArcInsidePiece = 6,  // concentric with an input arc, inside its circle
        kArcOutsidePiece = 7  // concentric with an input arc, outside its circle
    };

    vdOffsetCreator(bool inMM, double tolerance);
    ~vdOffsetCreator() override;
    vdOffsetCreator(const vdOffsetCreator&) = delete;
    vdOffsetCreator& operator=(const vdOffsetCreator&) = delete;

    // ---- drivers (model units in, a new owning group or null out) ------------------
    // The offset at `distance`, with the medial paths of narrower regions when
    // asked (heights: minus the clearance), the heights mapped through the tool's
    // profile when a tool is given. Closed contours first, then open ones, then
    // single points.
    std::unique_ptr<vdContourGroup> CreateToolOffsets(double distance, bool medialPaths, vdVoronoiDiagram& diagram,
                                                      const vdToolProfile* tool);
    // Offsets at first, first + stepover, ... (at most `passes`; until a pass gives
    // nothing when passes <= 0), at height -depth. With a reduced stepover d below
    // 0.99 x stepover the later passes (and the first with clampFirstPass) are
    // clamped to u - (0.99 x stepover - d). Null for a stepover <= 0 with more
    // than one pass.
    std::unique_ptr<vdContourGroup> CreateOffsets(double first, double stepover, double depth, int passes,
                                                  double reducedStepover, bool clampFirstPass, bool clampLaterPasses,
                                                  vdVoronoiDiagram& diagram);
    // The V-groove band paths: offsets at `distance` of the stretches of the
    // medial axis whose clearance lies in [bandMin, bandMax], at height -depth.
    std::unique_ptr<vdContourGroup> CreateTapercutPaths(double distance, double bandMin, double bandMax, double depth,
                                                        vdVoronoiDiagram& diagram);
    // One offset at `distance`, kept only beside the stretches of the medial axis
    // whose clearance lies in [min(clamp, distance), limit], at height -depth: the
    // corners and channels that a clearance tool whose centre keeps `limit` from
    // the boundary cannot reach. The kept pieces are band paths (as
    // CreateTapercutPaths), so their connectors to the medial axis stay inside
    // the area at least `distance` from the boundary. Null when nothing lies in
    // the band, for limit <= the clamp and for values that are not finite.
    std::unique_ptr<vdContourGroup> CreateSingleOffset(double distance, double clamp, double limit, double depth,
                                                       vdVoronoiDiagram& diagram);

    // The medial axis of the region whose clearance lies in [lowest, highest],
    // as paths at height -depth, with no offset: where the floor passes of a
    // flat bottom end at `lowest` and another tool's reach begins at `highest`,
    // the corners and channels between (the bisector of a corner, whose two
    // rings lie further apart than their stepover). Null when nothing lies in
    // the band, for highest <= lowest and for values that are not finite.
    std::unique_ptr<vdContourGroup> CreateMedialBand(double lowest, double highest, double depth,
                                                     vdVoronoiDiagram& diagram);

    // ---- the frame of outward offsets -------------------------------------------------
    // Input sites wholly outside `box` (model units) are the frame's. An invalid
    // box switches the frame off.
    void SetFrameBox(const geBox2& box) { frameBox = box; }
    // A piece chain met both the frame's sites and the drawing's during the last walk.
    bool FrameReached() const { return frameReached; }

    // ---- the walk ------------------------------------------------------------------------
    bool Begin(bool classified, vdVoronoiDiagram& diagram) override;
    bool BeginPath(vdVoronoiDiagram& diagram) override;
    bool Edge(int edge, bool reversed, bool visited, vdVoronoiDiagram& diagram) override;
    bool EndPath(vdVoronoiDiagram& diagram) override;
    bool End(vdVoronoiDiagram& diagram) override;

    // ---- state ---------------------------------------------------------------------------
    bool failed = false;
    bool inMM = true;
    double offsetDistance = 0.0;  // u, engine units
    double clampDistance = 0.0;   // h, engine units
    bool medialPaths = false;
    bool newPath = true;
    double tolerance = 0.0;       // model units
    int pathCount = 0;
    double deepestClearance = 0.0;  // engine units
    gePoint3 deepestPoint;          // model units, z = the clearance
    int mode = 0;                   // 1 offsets, 2 band paths, else every call answers false
    std::unique_ptr<vdContour> currentContour;
    std::unique_ptr<vdContourRejoiner> rejoiner;
    int nextContourId = 0;
    double depth = 0.0;             // engine units
    const vdToolProfile* tool = nullptr;
    bool pendingOffset = false;
    int pendingSite = -1;           // point or segment index; the arc index for arc kinds
    int pendingKind = 0;
    gePoint2 pendingPoint;          // engine units
    int pendingBeside = -1;         // the arc of the site across the edge where the offset began, else -1
    double bandMin = 0.0, bandMax = 0.0;  // engine units
    gePoint2 lastPoint, previousPoint;    // engine units, invalid when none
    geBox2 frameBox;                // model units; invalid: no frame
    bool frameReached = false;
    // CreateOffsets: how many contours each pass gave, in the result's order.
    std::vector<int> passCounts;

private:
    // What a chain of pieces followed: bit 0 the frame's sites, bit 1 the drawing's.
    enum : int { kFrameSites = 1, kDrawingSites = 2 };

    bool EdgeOffsets(int edge, bool reversed, vdVoronoiDiagram& diagram);
    bool EdgeBand(int edge, bool reversed, vdVoronoiDiagram& diagram);
    bool EmitEdgePath(int edge, bool reversed, double c0, double c1, bool emit);
    bool EmitMedialPath(int edge, bool reversed, int type, double from, double to);
    // The distance (engine units) of p from a point or segment site.
    double SiteDistance(int kind, int site, const gePoint2& p) const;
    // How much deeper (positive) or shallower (negative) than the tool's depth at
    // the true clearance the chord from (p0, c0) to (p1, c1) of the edge runs, at
    // its worst sample: model units, the larger of the error in the cut's radius
    // and in its depth (through the tool's profile when there is one).
    double ChordDepthError(int edge, const gePoint2& p0, double c0, const gePoint2& p1, double c1) const;
    bool EmitOffsetPiece(const gePoint2& start, const gePoint2& end, int site, int kind, double z, bool useDepth);
    bool ConnectBandPath(const gePoint2& p, const gePoint2& q);
    // Appends a line or an arc (bulge 0: a line) in model units to the current
    // contour, first handing the contour over when the piece does not continue it.
    bool AppendPiece(const gePoint3& start, const gePoint3& end, double bulge, int attribute);
    bool AddToRejoiner(std::unique_ptr<vdContour> contour, int sites);
    bool HandOverCurrent();
    void BeginContour();
    void ResetDeepest();

    // Engine geometry.
    int EdgeType(int edge) const;
    gePoint2 PointOnEdge(int edge, int type, double clearance) const;
    // Where the offset at the current distance crosses the edge: p (the point at
    // that clearance from the edge's sites) moved onto the true offsets of the
    // input arcs among the sites (see OffsetCrossing in the .cpp).
    gePoint2 OffsetCrossing(int edge, const gePoint2& p) const;
    // The kind and the site of the offset piece beside the walking side's site at p.
    void PieceKindAt(int edge, bool reversed, const gePoint2& p, int& kind, int& site) const;
    // The input arc that the site across the edge from the walking side belongs
    // to, or -1.
    int OtherSiteArc(int edge, bool reversed) const;
    // arc1 when both arcs lie on one circle, else -1.
    int CommonCircle(int arc1, int arc2) const;
    // Whether the input point is where the input arc begins or ends.
    bool IsArcEnd(int arc, int point) const;
    bool IsFramePoint(int point) const;
    bool IsFrameSite(int siteKind, int site) const;
    bool IsFramePiece(int kind, int site) const;
    gePoint3 ToModel(const gePoint2& p, double z) const;
    std::unique_ptr<vdContourGroup> JoinPieces(bool withPoints);
    bool Walk(vdVoronoiDiagram& diagram);

    const vrVoronoiEngine* engine_ = nullptr;
    vdVoronoiDiagram* diagram_ = nullptr;  // the diagram being walked
    int currentSites_ = 0;      // what the current contour's pieces followed
    bool pathEmitted_ = false;  // the current path appended something
    bool medialOnly_ = false;   // CreateMedialBand: the offset pieces are left out
};
