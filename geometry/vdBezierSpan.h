#pragma once
// The cubic Bézier span: imported curves, text outlines, freely drawn curves,
// and what an arc becomes under a transform that is not a similarity.
//
// B(t) = (1-t)^3 P0 + 3t(1-t)^2 P1 + 3t^2(1-t) P2 + t^3 P3 with P0 the start, P1
// and P2 the two control points (handles) and P3 the end, in x and y. The ends'
// z is carried along but takes no part in the curve.
//
// The handles are kept usable: a missing (DBL_MAX) or non-finite handle, or one
// sitting on its own end point, is moved onto the chord, so the end tangents of
// a span of non-zero length are always defined. The constructor, MoveControlPoint
// and reading from an archive all apply that repair.
#include <array>

#include "vdSpan.h"

class geBox2;

// The four points P0, P1, P2, P3 of a cubic Bézier in the plane.
using vdBezierRecord = std::array<gePoint2, 4>;

// B(t) by de Casteljau's construction; t is not clamped.
gePoint2 BezierEvaluate(const vdBezierRecord& r, double t);
// De Casteljau's construction at t: left runs from P0 to B(t), right from B(t)
// to P3, together tracing the same curve.
void BezierSplit(const vdBezierRecord& r, double t, vdBezierRecord& left, vdBezierRecord& right);
// How far the record is from its chord: the larger squared distance of the two
// control points from the chord segment P0-P3. The curve lies in the hull of its
// control points, so it keeps within the square root of this of the chord.
// Returns 0 when the measure is below `limit` (flat), else the measure itself
// (NaN for non-finite points, which therefore never count as flat).
double BezierFlatness(const vdBezierRecord& r, double limit);

// The length of the curve from its start to parameter t (clamped to [0, 1]), by
// Gauss-Legendre quadrature of |B'(t)|: exact to rounding on smooth curves,
// within about 1e-6 of the length near a cusp. 0 for non-finite points.
double BezierLengthTo(const vdBezierRecord& r, double t);
// The parameter at which the length from the start is `fraction` (clamped to
// [0, 1]) of the whole curve's: the inverse of BezierLengthTo. The parameter is
// not proportional to the length (handles of unequal length crowd it towards one
// end), so moves along a curve by a distance need this. A curve of no length or
// with non-finite points gives the fraction itself.
double BezierParameterAtLengthFraction(const vdBezierRecord& r, double fraction);

class vdBezierSpan : public vdSpan {
    AR_DECLARE_SERIAL(vdBezierSpan)
public:
    // Dynamic creation: kind Bezier, handles unset until the archive is read.
    vdBezierSpan();
    vdBezierSpan(const gePoint3& start, const gePoint3& end, const gePoint2& control1,
                 const gePoint2& control2);

    const gePoint2& ControlPoint1() const { return control1_; }
    const gePoint2& ControlPoint2() const { return control2_; }
    // The plan points P0..P3.
    vdBezierRecord Record() const;

    void Serialize(arArchive& ar) override;
    std::unique_ptr<vdSpan> Clone() const override;
    // The halves of de Casteljau's construction. The outer ends keep their z and
    // the new joint takes the z interpolated at t. NaN refuses (false, both null).
    bool SplitAtParameter(double t, std::unique_ptr<vdSpan>& first,
                          std::unique_ptr<vdSpan>& second) const override;
    // Adaptive subdivision until every piece is within tol of its chord, at most
    // ten halvings deep (1024 pieces), whatever the points hold. keepArcs has no
    // effect.
    bool ForEachPolygonPoint(vdPolygonPointFn fn, void* context, bool keepArcs, double tol) const override;
    // Merges into box the points past the start that ForEachPolygonPoint gives at
    // tol (the end among them), without reporting each: a piece whose control
    // points lie inside the box already is not flattened, since its points stay
    // within their hull and cannot widen it. The box comes out as merging every
    // point would leave it (a zero may keep the other sign). False, the box
    // untouched, where ForEachPolygonPoint refuses.
    bool MergePolygonPoints(geBox2& box, double tol) const;
    // Swaps the ends and the handles: the same curve run backwards.
    bool Reverse() override;
    // The ends as for every span, the handles through the same affine map.
    bool Transform(const geMatrix3& m) override;
    // The exact nearest point of the curve (tol is ignored).
    double ClosestDistSq(const gePoint2& p, double* param, gePoint2* closest, double tol) const override;
    // B(t) with t clamped to [0, 1] (tol is ignored).
    gePoint2 PointAtParameter(double t, double tol) const override;
    int NumberOfControlPoints() const override { return 2; }
    // Handle 1 for index 0, handle 2 for any other index.
    gePoint2 GetControlPointPosition(int index) const override;
    // Index 0 or 1 moves that handle (then repairs); any other index is refused.
    bool MoveControlPoint(int index, const gePoint2& p) override;
    bool IsControlPointOffCurve(int) const override { return true; }
    // Handle 1 - start and end - handle 2; (1, 0) when shorter than about 3e-10.
    geVector2 StartVector(bool normalise) const override;
    geVector2 EndVector(bool normalise) const override;

private:
    void RepairControlPoints();

    gePoint2 control1_;
    gePoint2 control2_;
};
