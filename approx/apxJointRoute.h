#pragma once
// Joint mode: all curves of a run take their tolerance bands from one Voronoi
// diagram, so that the bands of neighbouring curves are cut back where the curves
// come closer than the bands allow, and no two fitted curves cross.
//
// The route owns its Voronoi engine (never the process-wide one, so a fit never
// wipes a diagram held elsewhere) and works in three stages:
//   FeedCurves          the diagram of all curves' polylines;
//   BuildBandEdges      both edges of every curve's band as pieces (offsets at m_dl
//                       and m_dr, cut back along the diagram);
//   ComputeBandDiagram  the diagram of the band pieces (runs of offset pieces
//                       joined where that only narrows the band, by at most the
//                       chord deviation), each curve's start edge between its
//                       two band edges, and its medial axis.
// Per curve it uses: jointValue (its 1-based number in the object the route was
// given: a cluster of RunJointCurves), voronoiRef[0] (its last input
// segment), voronoiRef[1] (the start edge of its axis), voronoiFlag[0] (whether the
// start edge's left site lies on side 1), leftLimit/rightLimit.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "apxCurve.h"
#include "vroniwrapper/vwAdapter.h"
#include "vrVoronoiEngine.h"

namespace apx {

class JointRoute {
public:
    explicit JointRoute(AObject& object);
    ~JointRoute();
    JointRoute(const JointRoute&) = delete;
    JointRoute& operator=(const JointRoute&) = delete;
    // The three stages; false when any fails (a failed index check or engine
    // failure included: nothing is thrown).
    bool Run();

    bool FeedCurves();
    bool BuildBandEdges();
    // False when there is no band or no diagram of it.
    bool ComputeBandDiagram();

    vrVoronoiEngine& Engine() { return engine_; }
    vw::BandLists& Lists() { return lists_; }
    // Tests: a hook run between the stages, e.g. to plant a bad index.
    void (*testHook)(JointRoute&) = nullptr;

private:
    void AssignStartEdges();
    AObject& object_;
    // Taken from the thread's spare engines and given back afterwards, so that
    // runs of one contour after another reuse the memory of their diagrams (and
    // of their band lists).
    std::unique_ptr<vrVoronoiEngine> owned_;
    vrVoronoiEngine& engine_;
    vw::BandLists lists_;
};

// The curve a band-diagram edge belongs to, from its left site's references (a, b)
// and its right site's (c, e): the one both share, -1 for none.
int SharedCurve(int a, int b, int c, int e);

// The joint-mode run of all curves: the band diagram, each curve's axis and
// boundaries, the chains with the limit points as fixed references, transitions.
// False when the band is narrower than 4e-6, a curve is open, or any step fails.
//
// Curves lying far enough apart that no band can reach from one to the other
// (boxes grown by twice the wider offset do not touch) never meet in either
// diagram, so each such cluster runs the route on its own, small diagrams, and
// the clusters share out over worker threads. Every cluster is fitted alike
// whichever thread runs it, so the result does not depend on the thread count.
bool RunJointCurves(AObject& object);

// The clusters of RunJointCurves: curve indices, each cluster in the object's
// order, clusters in the order of their first curve.
std::vector<std::vector<int>> JointClusters(AObject& object);

// Worker threads for joint runs (calling thread included); 0 = one per processor
// the process may run on (its affinity mask; the start value).
void SetJointThreadCount(int count);
int JointThreadCount();

// Threads RunShared uses for `tasks` tasks: JointThreadCount(), at most one per
// task, at least one; one on a thread that is running a task of RunShared.
int SharedWorkerCount(std::size_t tasks);

// Runs task(i, worker) for every i in `order` (the order tasks are taken in: the
// largest first) on the calling thread (worker 0) and workers 1 to
// SharedWorkerCount(order.size()) - 1; a worker runs one task at a time. Called
// from inside a task it runs every task on that thread (as worker 0), so nested
// runs neither wait on each other nor start more threads than asked for. The
// workers are threads kept for the life of the process, parked between calls (a
// run of many short steps would otherwise start threads for each); a caller that
// finds them busy with another caller's tasks starts threads of its own. Nothing
// escapes a worker: once all tasks are done, the exception of the lowest index
// that threw is thrown again here, as a loop over the indices would have thrown it.
void RunShared(const std::vector<std::size_t>& order, const std::function<void(std::size_t, int)>& task);

// For benchmarks: the CPU seconds all threads spent computing the curve
// diagrams ([0]) and the band diagrams ([1]) of joint runs since the last reset,
// and the segments fed to them.
struct JointDiagramStats {
    double seconds[2] = {0.0, 0.0};
    long long segments[2] = {0, 0};
};
JointDiagramStats JointDiagramTotals();
void ResetJointDiagramTotals();

}  // namespace apx
