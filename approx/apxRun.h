#pragma once
// The stages of one approximation run over all curves, the transitions that blend
// line elements into their neighbours, and the pre-smoothing of noisy curves.
//
//     PreSmooth(object, 5);          // optional: may replace the object
//     RunCurves(*object);            // bands, boundaries, break points, chains, transitions
//
// Curves are processed stage by stage across all curves (all bands first, then
// all boundaries, all break points, all chains), so the overlap pass sees every
// band at once. Failures are false results (or a null object); nothing throws
// except allocation. Walks are iterative throughout.
//
// Threads: RunCurves takes each per-curve step over all curves on the shared
// workers of apxJointRoute.h (the overlap pass, which needs every curve, runs on
// the calling thread); the result is the same whatever the thread count. A run of
// under a thousand points, or one started inside a worker, stays on its thread.
// The rest is single-threaded.
#include <deque>
#include <memory>
#include <utility>

#include "apxCurve.h"
#include "apxElem.h"

namespace apx {

// The run of the curves: tolerance bands, overlap resolution, boundaries, break
// points, chains, then (with transitions on) the transitions. False when the band
// is too narrow, a band cannot be built or resolved, or a curve gets no chain.
// Joint mode takes its bands from the Voronoi route instead (RunJointCurves).
bool RunCurves(AObject& object);

// Where a segment meets a neighbour at a corner of 4 degrees or more, trims it
// and inserts a short element of the curve's kind that stays in the band.
void InsertTransitions(Curve& curve, bool twoSided);
// The blending element between the segment and its neighbour, or null; on success
// the two elements' break points at the corner are moved onto its ends.
std::unique_ptr<ApxElem> MakeTransition(Curve& curve, ApxElem& segment, ApxElem& neighbour, bool segmentFirst,
                                        bool twoSided);

// 0 when the curve is not noisy, else the length scale of its noise: the mean
// length of the segments after the sharp vertices of its shortest-scaled zigzag.
double NoiseLength(Curve& curve);
// Up to `passes` passes replacing noisy curves by segment chains in a narrower
// band; may replace `object`. False when a re-approximation fails.
bool PreSmooth(std::unique_ptr<AObject>& object, int passes);
// The curves of `old`, the marked ones replaced by their segment chains in the
// narrowed band; `queue` holds each marked curve's band before narrowing.
std::unique_ptr<AObject> ReApproximate(AObject& old, std::deque<std::pair<double, double>>& queue);
// A curve through the start of each element (and the end of the last for an open
// chain); closed when asked and it has more than two vertices.
std::unique_ptr<Curve> CurveFromChain(const ElementList& chain, bool closed);

}  // namespace apx
