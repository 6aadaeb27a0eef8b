#pragma once
// Changing a contour as a whole without changing its topology: the 2-D affine
// transform with its rule for arcs, conversion of single spans between line, arc
// and Bézier form, smoothing of the joints between Bézier spans, and the Z
// operations.
//
// Spans transform themselves; what is decided here is when an arc can stay an
// arc. An arc maps onto an arc only under a similarity (rotation, uniform scale,
// translation, mirror); any other matrix (non-uniform scale, shear) turns every
// arc into the Bézier that follows it before the points move. A mirror reverses
// the sense of rotation, so arcs keep their end points and negate their bulges.
//
// Failure is a false or null result; an in-place operation that fails part-way
// keeps what it had already done (spans converted before the failure stay
// converted).
#include <memory>

class geMatrix3;
class vdArcSpan;
class vdBezierSpan;
class vdContour;
class vdSpan;

// The cubic Bézier with the arc's ends that passes through the arc's midpoint and
// leaves and reaches its ends along the arc's tangents. A (nearly) flat arc gives
// handles at 0.3 and 0.6 of its chord. Null when it cannot be allocated.
std::unique_ptr<vdBezierSpan> ArcSpanToBezier(const vdArcSpan& arc);

// Transforms the contour in place by m; arcs stay arcs under a similarity (their
// bulges negated when m mirrors) and become Béziers otherwise. False when a span
// refuses (earlier spans stay transformed) or m is unset (DBL_MAX) or not finite.
bool Transform(vdContour& contour, const geMatrix3& m);
// Replaces every arc-kind span by its Bézier; false at the first failure.
bool ConvertArcsToBeziers(vdContour& contour);
// Multiplies every arc-kind span's bulge by -1; the end points stay.
void NegateArcBulges(vdContour& contour);

// Replaces the span by a Bézier and returns the new span (owned by the contour);
// null when the span is absent, already a Bézier, or a lone Point. An arc gives
// ArcSpanToBezier; any other span a straight Bézier with handles at 0.3 and 0.7.
vdSpan* ConvertSpanToBezier(vdContour& contour, vdSpan* span);
// Replaces the span by a NormalLine between its ends; false when the span is
// absent, already a NormalLine, or a lone Point.
bool ConvertSpanToLine(vdContour& contour, vdSpan* span);
// Replaces the span by an arc; false when the span is absent, already of an arc
// kind, or a lone Point. A Bézier gives the arc through its ends and its point at
// parameter 0.5, any other span the half circle (bulge 1) over its chord.
bool ConvertSpanToArc(vdContour& contour, vdSpan* span);

// Makes the handles at every joint between two Béziers (the last and first of a
// closed contour included) collinear, so the curve runs on without a kink. On an
// open contour that starts with a Bézier, its first handle is then set to mirror
// its second. Nothing for fewer than two spans.
void SmoothBezierJoints(vdContour& contour);
// Turns the handles of two Béziers at their shared node (b follows a) onto the
// bisector of the directions of their chords. False when either span is not a
// Bézier or either chord is shorter than 1e-11.
bool SmoothBezierPair(vdContour& contour, vdSpan* a, vdSpan* b);

// The Z operations rewrite every node's height in list order (each span's start
// becomes the previous span's new end, so the chain also closes up in plan). A
// closed contour is closed up again at its ends afterwards, which gives the
// result; otherwise the result is whether the contour has spans. The plan caches
// (area, box, centre) stay as they are.
bool SetZHeight(vdContour& contour, double z);
bool OffsetInZ(vdContour& contour, double dz);
void ScaleZ(vdContour& contour, double factor);
