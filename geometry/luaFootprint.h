#pragma once
// What the contour bindings (luaSpan.cpp, luaContour.cpp, luaContourGroup.cpp)
// count against a restricted state's memory cap (lbBind.h, "Memory"): the
// bytes a span, a contour or a group holds, and what an operation would add
// before it is run, so that a copy or a flattening far past the cap is refused
// before it allocates.
//
//     lbClass<vdContour, ...>(L, "Contour").Footprint<&luaContourBytes>();
//     lbRequireRoom(L, luaPolygonizedBytes(c, tol, 0.0, lbObjectLimit(L)));
//
// Estimates, not measures: a span is charged as the largest span class with its
// list node, as the small-object pool rounds them. User-interface thread, like
// the bindings.
#include <cstddef>

class vdContour;
class vdContourGroup;
class vdSpan;

// One span of any kind in a contour, with its list node.
std::size_t luaSpanBytes(const vdSpan& span);
// A contour and its spans: constant time.
std::size_t luaContourBytes(const vdContour& contour);
// A group, its contours and their spans: linear in the number of contours.
std::size_t luaGroupBytes(const vdContourGroup& group);

// The bytes of the lines that polygonising the contour at tol would give (as
// CreatePolygonizedCopy, a maxSegmentLength > 0 cutting longer lines), or of the
// spans Smash would leave (keepArcs: arcs stay, one span each). The walk stops
// once it passes `limit` bytes and answers a number above it, so that its time
// is bounded by the cap rather than by the request.
std::size_t luaPolygonizedBytes(const vdContour& contour, double tol, double maxSegmentLength, std::size_t limit);
std::size_t luaSmashedBytes(const vdContour& contour, double tol, bool keepArcs, std::size_t limit);
// The lines AppendSpanAsLines would add for the span at tol (> 0).
std::size_t luaSpanLinesBytes(const vdSpan& span, double tol, std::size_t limit);
