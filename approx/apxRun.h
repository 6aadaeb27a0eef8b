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

// A vertex is sharp when its turn over the length of the segment after it exceeds
// sharpTurn over the band width. The segment pass narrows the band by the noise
// length, which the default keeps below a third of the band width (a turn is at
// most pi); averaging (AveragedCurve) measures what it takes off the band itself,
// so it looks for noise with a looser limit, which also finds noise of a tenth of
// the band's side sampled three times to the side. Pixel staircases traced within
// one pixel, quarter turns a pixel apart, stay at 0.79 of it and are fitted as
// they are.
inline constexpr double kSegmentPassSharpTurn = 9.42477796076938;   // 3 pi
inline constexpr double kAveragedSharpTurn = 4.0;
// 0 when the curve is not noisy, else the length scale of its noise: the mean
// length of the segments after the sharp vertices of its shortest-scaled zigzag.
double NoiseLength(Curve& curve, double sharpTurn = kSegmentPassSharpTurn);
// The curve replaced by a window average of itself, its band narrowed by a bound
// of the distance between the two; null when that exceeds two thirds of the
// band's narrower side or the curve is too short to average (apxPreSmooth.cpp).
std::unique_ptr<Curve> AveragedCurve(const Curve& curve);
// Up to `passes` passes over the noisy curves: each is replaced by its average
// where that stays close enough (AveragedCurve), otherwise by a segment chain in a
// narrower band; may replace `object`. False when a re-approximation fails.
bool PreSmooth(std::unique_ptr<AObject>& object, int passes);
// The curves of `old`, the marked ones replaced by their segment chains in the
// narrowed band; `queue` holds each marked curve's band before narrowing.
std::unique_ptr<AObject> ReApproximate(AObject& old, std::deque<std::pair<double, double>>& queue);
// A curve through the start of each element (and the end of the last for an open
// chain); closed when asked and it has more than two vertices.
std::unique_ptr<Curve> CurveFromChain(const ElementList& chain, bool closed);

}  // namespace apx
