#pragma once
// Contours made from a contour, and rewrites of a contour into the forms that
// machining needs: the straight-run (toleranced) copy, the polygonised copy, the
// circle, the copy of a leading length, a copy clamped to a floor, a copy whose
// heights go through a tool's profile, square corners for offsets, curves
// flattened into lines, and flat runs joined into single lines.
//
// The copies belong to the caller and are null on failure (nothing half-built is
// left behind). The in-place rewrites return false on failure and may leave the
// contour partly rewritten: spans changed before the failure stay changed.
#include <memory>

#include "vdSpanList.h"

class vdContour;
class vdToolProfile;

// ---- copies ------------------------------------------------------------------------------

// Every run of spans that one straight line can stand for within tol becomes that
// line; arcs, and Béziers that bend away from the line, end a run and are kept
// as they are. Keeps id, tolerance, uuid, forceOpen and canJoinToParent (the
// index is -1). Null for tol <= 0 or an empty contour; a clone for one span.
std::unique_ptr<vdContour> CreateTolerancedCopy(const vdContour& contour, double tol);
// The contour's polygon at tol (tol <= 0: the contour's tolerance) as NormalLines
// at z = 0, in a new contour with the same tolerance. With maxSegmentLength > 0 a
// segment longer than that is cut into n + 1 equal parts, n being its length
// divided by maxSegmentLength, rounded down. Null when the polygon is empty.
std::unique_ptr<vdContour> CreatePolygonizedCopy(const vdContour& contour, double tol,
                                                 double maxSegmentLength);
// A circle of four quarter arcs at height z starting at the top, anticlockwise
// for a positive radius and clockwise for a negative one; id 0, the tolerance by
// vdContour::Init's rules. Null when |radius| is below 1e-11 or above 99999999.
std::unique_ptr<vdContour> CreateCircle(double cx, double cy, double radius, double tolerance, double z);
// The first `length` of the contour along it (span lengths at tol); curved spans
// go over as lines at their own heights. With wrap a closed contour is walked
// round again as often as needed. Null for length <= 0, an empty or single-Point
// contour, or a failure.
std::unique_ptr<vdContour> CopyLeadingLength(const vdContour& contour, double length, double tol, bool wrap);
// A copy with every node below floorZ raised to it; when something was raised and
// tol > 0, the straight runs at floorZ are joined (MergeFlatRuns).
std::unique_ptr<vdContour> CreateZClampedCopy(const vdContour& contour, double floorZ, double tol);
// A copy whose heights are mapped through the tool's profile: a height h (the
// radius of the cut, signed) becomes sign(h) x the profile height at |h|. Lines
// are split where the mapped depth bends away from them; a tool with a flat
// bottom cuts the part of a line narrower than its flat at depth 0. unitsFlag
// chooses millimetres (true) or inches for the tool's answers. Null for a null
// tool, an empty contour or a failure.
std::unique_ptr<vdContour> CreateToolProfileCopy(const vdContour& contour, const vdToolProfile* tool,
                                                 bool unitsFlag);

// ---- rewriting in place ------------------------------------------------------------------

// Squares the corners that an offset by `radius` rounded with arcs: each such arc
// (anticlockwise ones when convex, clockwise ones otherwise) whose corner point
// lies within maxExtension + radius of its centre is replaced by the two lines
// through that corner, or removed when the lines beside it can simply be extended.
// A clockwise contour is left alone (true). False when the contour is empty,
// radius is 0, maxExtension <= 0, or no arc was replaced.
bool MakeOffsetsSquare(vdContour& contour, double radius, bool convex, double maxExtension);
// Flattens every Bézier, and unless keepArcs every arc, into NormalLines at tol
// (tol <= 0: the contour's tolerance). False at the first span that fails.
bool Smash(vdContour& contour, double tol, bool keepArcs);
// Replaces the span at pos by NormalLines through its polygon points at tol; a
// NormalLine stays as it is. Heights run evenly along the lines from the span's
// start height to its end height. False when the polygon has fewer than two points.
bool SmashSpanToLines(vdContour& contour, vdSpanList::Position pos, double tol);
// Joins each run of line spans lying at height z (within 1e-8), whose nodes all
// lie within tol of the straight line from the run's start to the start of the
// span that ends it, into its first span. A run that reaches the end of the list
// stays as it is. Always true.
bool MergeFlatRuns(vdContour& contour, double z, double tol);
