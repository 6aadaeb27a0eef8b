#pragma once
// The Voronoi diagram of a contour group: the glue between contours and the
// Voronoi engine (platform/voronoi/vrVoronoiEngine.h).
//
// Offsetting, pocketing, V-groove and bevel carving and relief machining all start
// here: the group's spans go to the engine as point, segment and arc sites, the
// diagram is computed under a progress bar with Cancel and a time limit, the
// branches a carving path must not follow are marked, and a vdVisitor walks the
// diagram edge by edge.
//
//     vdVoronoiDiagram diagram;
//     diagram.ComputeVoronoiDiagramForContours(group, inMM, keepArcs, false, progress);
//     if (!diagram.failed) { ... diagram.WalkVoronoiPaths(&visitor) ... }
//     diagram.DestroyVoronoiDiagram();
//
// By default the diagram uses the process-wide engine, so one such diagram is live
// at a time: computing a second one before the first was destroyed replaces the
// engine's data under it. The glue keeps a pointer to the live diagram. Every
// caller calls DestroyVoronoiDiagram once when done (the destructor does it for a
// caller that forgot).
//
// A diagram made with UseOwnEngine has an engine of its own and touches no
// process-wide state while it is computed and walked, so several can be built at
// once on worker threads: it is never the live diagram, its progress asks a
// cancel flag instead of the bar, and its messages are collected (Messages) for
// the calling thread to show (ShowCollectedMessages).
//
// Units: the engine's tables are in engine units. A point maps to model units as
// (x / s + sx, y / s + sy) and a clearance or Z as r / s (EngineToModel), with s
// the engine's scale_factor and (sx, sy) its shift.
//
// The input must be oriented for the walk: the compute call builds the group's
// nesting tree, which turns outer boundaries anticlockwise and holes clockwise
// (the group's contours are changed), and the edge list then holds the edges on
// the left of every segment: the material side.
//
// Messages: string 103 when the nesting tree cannot be built, 212 when the engine
// fails (not after a Cancel), 721 with the restart count on a time-out (then 212);
// all with type flags 0x80. User-interface thread only, except for diagrams with
// an engine of their own (one thread at a time each).
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "gePoint.h"

class utPerfTimer;
class vdContour;
class vdContourGroup;
class vdProgress;
class vdSpan;
class vdVisitor;
class vrVoronoiEngine;

// One byte of flags per engine edge.
class vdVoronoiEdgeFlags {
public:
    enum : std::uint8_t { Listed = 1, Visited = 2, Excluded = 4 };

    explicit vdVoronoiEdgeFlags(int count);
    int Count() const { return count_; }
    // Out-of-range indices are ignored (Test answers false).
    void Set(int edge, std::uint8_t bit);
    void Clear(int edge, std::uint8_t bit);
    bool Test(int edge, std::uint8_t bit) const;
    void ClearVisited();

private:
    int count_ = 0;
    std::unique_ptr<std::uint8_t[]> bytes_;
};

// The state of feeding one contour to the engine.
struct vdVoronoiFeedState {
    bool started = false;
    int lastIndex = -1;          // engine index of the last point fed
    int firstIndex = -1;         // engine index of the contour's first point
    bool closed = false;
    gePoint3 lastPoint;          // invalid (DBL_MAX) when none
    const vdSpan* lastSpan = nullptr;
    const vdContour* contour = nullptr;
    vrVoronoiEngine* engine = nullptr;  // null: the process-wide engine
};

// A message a diagram with its own engine held back: the string's id and, for
// the formatted ones, its argument.
struct vdVoronoiMessage {
    unsigned text = 0;
    int argument = 0;
    bool formatted = false;
};

class vdVoronoiDiagram {
public:
    vdVoronoiDiagram();
    ~vdVoronoiDiagram();
    vdVoronoiDiagram(const vdVoronoiDiagram&) = delete;
    vdVoronoiDiagram& operator=(const vdVoronoiDiagram&) = delete;

    bool failed = false;       // every later query answers with nothing
    bool inMM = true;          // units of the data; chooses the tolerances
    bool classified = false;   // the corner branches were marked
    bool released = false;     // the engine's data were released
    std::unique_ptr<vdVoronoiEdgeFlags> edgeFlags;
    std::unique_ptr<utPerfTimer> timer;

    // Gives this diagram an engine of its own (before computing it). `cancel` (may
    // be null) is asked instead of the progress bar; true abandons the work. With
    // pollBar (the user-interface thread only) the bar is asked too, and its
    // Cancel sets the flag for every diagram that shares it.
    void UseOwnEngine(std::atomic<bool>* cancel, bool pollBar);
    bool HasOwnEngine() const { return ownEngine_ != nullptr; }
    // The engine this diagram's data live in.
    vrVoronoiEngine& Engine() const;
    // One unit of work for the progress bar (or the cancel flag); false: cancelled.
    bool ProgressTick() const;
    // What a diagram with its own engine would have shown, in order.
    const std::vector<vdVoronoiMessage>& Messages() const { return messages_; }
    // Shows the collected messages (calling thread) and forgets them.
    void ShowCollectedMessages();
    // Shows held-back messages (calling thread).
    static void ShowMessages(const std::vector<vdVoronoiMessage>& messages);
    // The bar a computation shows when no other is shown (calling thread), else null.
    static std::unique_ptr<vdProgress> OpenBarUnlessShown();
    // The nesting tolerance of the diagram's input, per unit.
    static double NestingTolerance(bool inMM);

    // Fills this diagram from the group (whose contours get oriented, unless
    // SetInputOriented said they are) and returns it; the caller tests `failed`.
    // `progress` may be null.
    vdVoronoiDiagram& ComputeVoronoiDiagramForContours(vdContourGroup* group, bool inMM, bool keepArcs,
                                                       bool bothSides, vdProgress* progress);
    // The next computations take the group as already oriented (by a nesting tree
    // of the caller's that orients as the diagram's own would) and skip their tree.
    void SetInputOriented(bool oriented) { inputOriented_ = oriented; }
    // Releases the engine's data (unless released) and deletes the timer; always
    // clears the process-wide pointer when it names this diagram.
    void DestroyVoronoiDiagram();
    // The release alone: the engine's data, the edge flags, the restart state.
    void ReleaseVoronoiEngine();

    // The largest clearance in model units over the nodes of the listed edges; 0
    // when failed. The deepest a V-shaped tool can go.
    double VoronoiMaxClearance();
    // Reports the listed edges (excluded ones too) to the visitor as tours that
    // start at the input; false for a null visitor, a failed diagram, or a
    // visitor call that answers false.
    bool WalkVoronoiPaths(vdVisitor* visitor);
    // A corner branch: a carving path must not follow it.
    bool IsEdgeExcluded(int edge) const;
    // False for the normal line at an input vertex (an edge between a point and a
    // segment touching the input); true for every other edge.
    bool IsMedialAxisEdge(int edge) const;
    // Engine units to model units, in place.
    void EngineToModel(gePoint3& p) const;
    void EngineToModel(gePoint2& p) const;

    // The live diagram (set by the compute call, cleared by destroy), or null.
    static vdVoronoiDiagram* LiveDiagram();
    // Whether the live computation lists edges on both sides of the input.
    static bool BothSides();

    // The callback that feeds the polygon points of a contour's spans (context: a
    // vdVoronoiFeedState). Always true.
    static bool FeedSpanToVoronoi(const gePoint3& p, int position, const vdSpan& span, int kind, void* context);

private:
    bool ComputeVoronoiDiagram();
    bool RunVoronoiEngine();
    // Reports a failed computation (not after a cancel) and releases the engine.
    bool EngineFailed();
    bool InitVoronoiEdgeData();
    bool ClassifyVoronoiEdges();
    void ExcludeCornerChain(int edge);
    bool WalkTour(int startNode, int startEdge, vdVisitor& visitor);
    void Message(unsigned text);
    void MessageFormatted(unsigned text, int argument);

    std::unique_ptr<vrVoronoiEngine> ownEngine_;
    std::atomic<bool>* cancel_ = nullptr;
    bool pollBar_ = false;
    bool bothSides_ = false;
    bool inputOriented_ = false;
    // The simple outlines fed instead of crossing contours (the group's own
    // contours stay as they are), kept while the diagram is.
    std::unique_ptr<vdContourGroup> crossingRegion_;
    std::vector<vdVoronoiMessage> messages_;
};
