#pragma once
// Clean-up of offset contours.
//
// Offsetting, and the toolpath code that consumes its result, leave artefacts on
// a contour: pairs of temporary corner lines (TempLine3 out to a square corner's
// tip, TempLine2 back) where a square corner was built, spikes that go out and
// straight back, spans of almost no length, arcs too flat to matter, and runs of
// spans lying exactly at height 0. These operations repair one contour in place;
// the group operations apply them to every member and drop the members they
// empty or report unusable.
//
// Coincidence tests use the contour's own tolerance unless a tolerance is
// passed. Where a walk over a closed contour reaches the last span and pairs it
// with the first, it takes the span that is first in the list at that moment. An
// open contour is never wrapped: its last and first spans do not meet.
#include <memory>

#include "gePoint.h"

class vdContour;
class vdSpan;
class vdArcSpan;

// The attribute bit that marks a corner arc made by ResolveSquareCornerLines
// while the clean-up runs (above the kind byte). None is left when it returns.
constexpr int kCornerArcMark = 256;

// ---- the operations -------------------------------------------------------------

// The whole corner-line clean-up: spikes removed, spans next to short corner
// lines trimmed, each TempLine3/TempLine2 corner pair replaced by an arc through
// the corner (a pair that returns to its own start is removed), neighbouring
// corner arcs intersected with each other, and the corner arcs cut at their
// middles. False when the contour ends up empty or made only of corner lines,
// so that the caller drops it.
bool ResolveSquareCornerLines(vdContour& contour, double tol);

// One pass: removes spans of almost no length (their neighbours meet at the
// removed span's midpoint) and turns arcs of less than the contour's tolerance of
// sagitta into lines (or into the corner of the neighbouring lines when those
// meet near the arc).
void SimplifySpans(vdContour& contour);
// The same with arcs of less than sagittaTol of sagitta flattened, whatever the
// contour's tolerance.
void SimplifySpans(vdContour& contour, double sagittaTol);

// Removes spans whose three-dimensional chord is shorter than minLength, joining
// their neighbours, in passes until a pass removes nothing or a single span is
// left. Returns how many were removed. A lone Point is left alone.
int RemoveShortSpans(vdContour& contour, double minLength);

// Closed contours: restarts the contour at its lowest height and removes every
// loop of spans lying at height 0 (a run of flat spans that returns to its own
// start). A contour that starts flat at 0 from there is emptied. False for an
// empty or open contour, or when it cannot be restarted.
bool RemoveFlatLoops(vdContour& contour);

// Moves every run of spans lying at height 0 up to height z > 0, with vertical
// lines into and out of the run. A closed contour is first restarted at its
// lowest height, and emptied when it then starts flat at 0. False for an empty
// contour, z <= 0, a closed contour that cannot be restarted, or a line that
// cannot be made.
bool LowerFlatRuns(vdContour& contour, double z);

// True for four spans of which fewer than two are arcs (kinds 0, 11, 12, 13) or
// normal lines, and for one span whose chord is shorter than the tolerance.
bool IsDegenerateOffset(const vdContour& contour);

// Both ends of the span lie within eps of height 0.
bool IsSpanFlatAtZero(const vdSpan& span, double eps);

// Every span is a TempLine2 or a TempLine3 (true for an empty contour).
bool ConsistsOfCornerLines(const vdContour& contour);

// ---- the steps of ResolveSquareCornerLines ------------------------------------------

// Removes every TempLine3 span followed by a TempLine2 span that ends where the
// TempLine3 starts (a spike): the span after the pair then starts where the
// spike began. False when the contour is empty, made only of corner lines, or
// left with fewer than three spans none of which ends farther than tol from the
// last spike's tip (it is then emptied).
bool RemoveSpikePairs(vdContour& contour, double tol);

// After each TempLine2 shorter than 0.999 tol, trims the following spans to the
// circle of radius tol about its start (spans wholly inside are removed) and lets
// the TempLine2 end where the trimmed span now starts. Returns how many such
// short TempLine2 spans there are.
int TrimAfterShortCornerLines(vdContour& contour, double tol);

// The mirror image: before each TempLine3 shorter than 0.999 tol, trims the
// preceding spans to the circle of radius tol about its end.
int TrimBeforeShortCornerLines(vdContour& contour, double tol);

// Trims the start of span to the circle about centre of radius r (distances in
// three dimensions). False when the span starts outside the circle or never
// crosses it. True with no remainder when the span lies wholly inside (or crosses
// the circle within tolerance x 0.01 of its end); otherwise the remainder runs
// from the crossing nearest the span's end to its end: a line of the span's
// kind, or an arc about the span's centre in its direction.
bool TrimSpanStartToCircle(const vdSpan& span, const gePoint3& centre, double r, double tolerance,
                           std::unique_ptr<vdSpan>& remainder);
// The mirror image: trims the end of span, keeping the part from its start to the
// crossing nearest its start.
bool TrimSpanEndToCircle(const vdSpan& span, const gePoint3& centre, double r, double tolerance,
                         std::unique_ptr<vdSpan>& remainder);

// The arc that rounds the corner made by the lines a (out to the tip) and b
// (back): through a's start, b's end and a point on the tip's side of their
// chord, the mean of the two lines' lengths less the tip's distance from the
// chord's midpoint away from that midpoint (for a square corner: the arc tangent
// to both lines). Null when a's start and b's end coincide in plan within
// tolerance.
std::unique_ptr<vdArcSpan> JoinByCornerArc(const vdSpan& a, const vdSpan& b, double tolerance);

// Closed contours: where two marked corner arcs follow each other, they are
// removed when they form a loop, else both are cut back to the crossing of their
// circles nearest the middle of the pair.
void IntersectAdjacentCornerArcs(vdContour& contour);

// Closed contours: a marked corner arc whose circle meets that of a later marked
// arc is cut between the two crossings (as is the later arc), the cut bridged by a
// straight line.
void IntersectCornerArcs(vdContour& contour);

// Replaces each marked corner arc by its two halves (unmarked), and clears the
// mark from every span.
void SplitCornerArcs(vdContour& contour);
