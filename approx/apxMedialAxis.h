#pragma once
// The medial axis of one curve's tolerance band, read from the band diagram: the
// walk along the diagram edges that separate the band's two edges, filling the
// curve's left boundary (side 1), right boundary (side 0) and break points.
#include "apxCurve.h"
#include "vrVoronoiEngine.h"

namespace apx {

// Walks from the curve's start edge (voronoiRef[1]; voronoiFlag[0]: its left site
// lies on side 1). Without a valid start edge the curve gets no lists; a walk that
// meets a node of no clearance, a missing site or the frame drops the break points
// and keeps the boundaries. Throws vw::VoronoiCheckError on a bad index.
void BuildMedialAxis(Curve& curve, const vrVoronoiEngine& engine);

// Removes break points within 1e-8 of a neighbour and tips of near-reversals
// (turning back within 4 degrees), stepping back after each removal; then gives
// every break point the unit tangent of its two cyclic neighbours.
void CleanAxisBreakPoints(BreakPointList& list);

}  // namespace apx
