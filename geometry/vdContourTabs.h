#pragma once
// Holding tabs on toolpath contours.
//
// A tab is a stretch of a toolpath over which the cutter is raised by the tab's
// thickness so that a thin bridge of material keeps the part in the sheet. On a
// contour a tab is a run of vdTabLineSpan spans (kind TabLine), each carrying a
// thickness and the fraction of it by which its start and end are raised.
//
// CreateTab turns the stretch of a contour around a chosen point into tab lines
// (arcs and curves are polygonised at the contour's tolerance); AddZMovesToTabs
// then gives every run of tab lines its height profile: vertical moves up and
// down at the ends of the run, or a ramp rising to the full thickness at the
// middle of the run and falling back.
//
// None of these restore what they changed when a later step fails: spans
// converted before the failure stay converted.
#include "gePoint.h"

class vdContour;
class vdSpan;

// Makes a tab of the given length centred on the contour point nearest p. The
// tab is shortened to 0.9 of the contour's length when longer. False when the
// contour is empty, p is invalid, length or thickness is not positive, the
// nearest point lies farther than maxDistance from p, or the tab runs past an
// end of an open contour. `ramp` is not used here: callers pass the flag they
// later give to AddZMovesToTabs.
bool CreateTab(vdContour& contour, const gePoint2& p, double length, double thickness, bool ramp,
               double maxDistance);

// Turns the part of span between the parameters t1 < t2 into tab lines, cutting
// the span there (the parts outside stay as they were). A piece of less than
// 0.001 units that is also under 1% of the span is left alone (true).
bool ConvertSpanRangeToTab(vdContour& contour, vdSpan* span, double t1, double t2, double thickness);

// Turns a whole span into tab lines: a tab line stays, a line is replaced by one
// tab line, anything else by tab lines along its polygon at the contour's
// tolerance, at the span's start height. False for a null span, a span not in
// the contour or a span that gives no polygon.
bool ConvertSpanToTab(vdContour& contour, vdSpan* span, double thickness);

// Gives every run of tab lines its height profile: without ramp, a vertical tab
// line up before the run and one down after it, the run raised by its first
// span's thickness; with ramp, heights that follow TabRampFraction along the run
// (the span across the middle is cut there). Tab lines all along an open
// contour make one run; all round a closed one they are raised by the full
// thickness, ramp or not, having no end to rise from. True at once when the
// contour is empty; false when a run cannot be shaped.
bool AddZMovesToTabs(vdContour& contour, bool ramp);

// The ramp profile of a tab over its run, x in [0, 1]: 2x up to the middle, then
// back down to 0 at the end; 0 outside [0, 1].
double TabRampFraction(double x);
