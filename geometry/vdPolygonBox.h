#pragma once
// The box of a contour's polygon points at a tolerance, measured without
// building the points: what merging every point of Polygonize(tol) gives.
//
//     geBox2 box;
//     if (MergePolygonBox(contour, 0.01, box)) ...   // box holds the polygon's box
//
// Bézier pieces whose control points lie inside the box gathered so far are not
// flattened (vdBezierSpan::MergePolygonPoints), so on outlines whose curves run
// between their extreme points the box costs little more than the span ends.
// The contour's own BoundingBox2D is this at its tolerance.
//
// Failure: false where Polygonize fails (an empty or single-point contour, a
// tolerance not above 0, a span that refuses or throws); the box then holds
// the points merged before the failure.
class geBox2;
class vdContour;

// Merges the first point and every later polygon point at tol into box.
bool MergePolygonBox(const vdContour& contour, double tol, geBox2& box);
