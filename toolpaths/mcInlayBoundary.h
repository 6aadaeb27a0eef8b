#pragma once
// The boundary an inlay pocket is cut to: the selected shapes without the
// features narrower than the tool can follow, grown by the allowance that lets
// the inlay piece seat.
//
//     bool warned = false;
//     auto boundary = PrepareInlayBoundary(&contours, r, allowance, &warned, progress, inMM);
//     if (!boundary) ... // nothing left to cut: the form says so
//
// Per outer boundary (with its holes): offset out by r, in by 2r, out by r +
// allowance. The first two close gaps and slots narrower than the tool's
// diameter; the last two remove spikes and strips narrower than it; the
// allowance is added on the way out. The result lies at Z 0. The offsets work
// at the finest tolerance a pocket takes (0.001016 mm, 0.00004 in; the result's
// contours carry it), not at the usual 0.05 mm of offsets: the pocket follows
// this boundary within its own tolerance, arcs and all.
//
// r is the pocket tool's radius at the cut depth, the allowance its clearance
// from the shape; both in the job's units. Null when nothing is left, for r not
// above 0, a negative allowance or values that are not finite, and when the
// nesting of the contours fails. `outFlag` (may be null) is set when one of the
// offsets lost a contour, merged two or split one (OffsetKeptEveryContour), so
// that the boundary is not the shape drawn; else false. User-interface thread
// only (the progress bar).
#include <memory>

class vdContourGroup;
class vdProgress;

std::unique_ptr<vdContourGroup> PrepareInlayBoundary(vdContourGroup* contours, double r, double allowance,
                                                     bool* outFlag, vdProgress* progress, bool inMM);

// The three offsets of one outer boundary with its holes.
std::unique_ptr<vdContourGroup> OffsetInlayGroup(const vdContourGroup& group, double r, double allowance,
                                                 bool* outFlag, vdProgress* progress);
