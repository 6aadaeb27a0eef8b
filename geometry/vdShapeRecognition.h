#pragma once
// Recognising the shapes the drawing forms make, so a selected shape can be
// edited as what it is and filters can pick circles:
//
//     if (IsCircleContour(c)) ...   // four quarter arcs on one centre
//     if (IsEllipseContour(c)) ...  // four axis-aligned cubic quarters
//
// Both tests work within the contour's own tolerance. Thread-safe (read only).
class vdContour;

// The handle length of a cubic quarter ellipse, as a fraction of the full
// axis (half the usual 0.5522847498 of the radius).
inline constexpr double kEllipseHandleFactor = 0.2761423749154;

// A closed contour of exactly four arc spans whose bulges are quarter arcs
// (within 0.001 of ±tan 22.5°), with equal diagonals and equal adjacent sides
// within twice the tolerance.
bool IsCircleContour(const vdContour* contour);
// A closed contour of exactly four Bézier spans forming an axis-aligned
// ellipse: opposite sides equal, opposite start points on one axis line, and
// at every start point opposite handles of the quarter-ellipse length.
bool IsEllipseContour(const vdContour* contour);
