#pragma once
// Closed contours whose outlines cross, replaced by the simple outlines of the
// region they bound.
//
// The Voronoi diagram takes every segment to have the material on its left,
// which holds only for outlines that do not cross. Where an island's edge
// crosses its outline (a vertex snapped a hair past an edge, a curve sagging
// across it, two islands drawn overlapping), the pieces round each crossing
// disagree about which side is material: the stretch of the outline inside the
// island faces the island's inside as if it were the region, so offsets and
// pockets ran into the island and carvings followed the island's edge out past
// the outline. The clipper's outlines of the same region do not cross.
//
// Crossing is decided where the polygon edges (at the nesting tolerance) of
// closed contours meet: two edges meeting at a point inside both cross; where a
// vertex of one contour lies on another (on an edge, on an arc, on a vertex),
// the contours cross when the vertex's two edges lie on either side of the
// other's path there, and, where an edge runs along the other, when the run
// leaves on the side opposite the one it came from. Only the edges meeting at
// the place, and those of a run, are looked at. A vertex on an edge with both
// neighbours on one side, two outlines sharing a vertex or an edge from outside,
// an island laid along its outline's inside: those only touch, and touching
// outlines are left as drawn.
//
// A contour may cross itself the same ways (a figure eight). It is rebuilt as
// the outlines of the parts it encloses an odd number of times (the even-odd
// rule): that is how the nesting reads contours inside contours, each outline
// crossed turning material to air or back, and unlike the non-zero rule it does
// not depend on which way the loops were drawn, which the user cannot see.
#include <cstdint>
#include <memory>

class vdContourGroup;

// The group with each set of crossing closed contours, and the contours nested
// in them, replaced by the clipper's outlines of the region they bound: for
// contours that cross the contour they lie in, that contour's area less the
// union of its holes plus the union of their islands, and so on down; for
// contours that cross contours beside them (two islands), the union of those
// contours less the union of what they hold, and so on. Straight spans within
// nestTol of the curves (finer than any diagram's chords), each outline with
// the id, identity and index of the first contour it replaces.
// Every other contour is copied as it is, in the group's order (the outlines
// of a set come where its first contour came). Null when no closed contours
// cross, or when the nesting or the clipping fails (the group is then
// best taken as drawn). A contour crossing itself is a set of its own, or
// joins the set of a contour it crosses. User-interface thread only (the
// clipper's heap).
// *crossing (when given) tells the two nulls apart: true when contours cross,
// so that a null is a rebuild that failed, which a caller refuses rather than
// cut the drawing as if it did not cross.
std::unique_ptr<vdContourGroup> SimpleRegionWhereCrossing(const vdContourGroup& group, double nestTol,
                                                          bool* crossing = nullptr);

// Whether two closed contours of the group cross, or one crosses itself, as
// SimpleRegionWhereCrossing decides it. Any thread.
bool ClosedContoursCross(const vdContourGroup& group, double nestTol);

// The pairs of polygon edges this thread has compared to find crossings: the
// work of the search, counted, for tests and benchmarks. Only ever grows; take
// differences.
std::uint64_t vdCrossingPairWork();
