#pragma once
// The circular-arc span of a contour.
//
// An arc stores nothing but its two end points and a bulge; centre, radius,
// sweep, tangents and midpoint are derived on demand. The bulge is tan(theta/4)
// with theta the signed included angle: positive runs counter-clockwise from
// start to end and lies to the right of the chord start->end, negative runs
// clockwise and lies to the left, 0 is flat. The constructors keep it in
// [-1, 1], so an arc is at most a half circle; SetBulge and the archive store
// what they are given.
//
// The arc's parameter t (0 at the start, 1 at the end) is the rational form
//   P(t) = S + (a*d + f*(d.y, -d.x)) / e,   d = E - S, f = 2t(1 - t)b,
//   a = t(1 - b^2(1 - 2t)), e = 1 + b^2(1 - 2t)^2,
// which is exact on the circle but not proportional to arc length (on a half
// circle t = 0.25 lies at about 36.9 degrees). P(0.5) is the arc's midpoint.
//
// Geometry is planar: the derived points carry the start's z.
#include <cstdint>
#include <vector>

#include "vdSpan.h"

// The most chords any one span is cut into. A circle of radius R at tolerance e
// takes about pi sqrt(R / 2e) chords: this allows R = 2 km at 1 micron, and keeps
// any one span's polygon to a few megabytes.
inline constexpr int vdMaxChordsPerSpan = 100000;

// The side of an arc, as travelled from start to end, that its polygon must not
// leave: a tool-centre path whose arcs border material that must remain is
// flattened onto its waste side. Centre: the chords of ForEachPolygonPoint,
// between the arc and its centre, whichever side that is.
enum class vdArcSide : std::int32_t { Centre = 0, Left = 1, Right = 2 };

class vdArcSpan : public vdSpan {
    AR_DECLARE_SERIAL(vdArcSpan)
public:
    // Dynamic creation: bulge 0, kind Undefined until the archive is read.
    vdArcSpan() = default;
    // Every constructor clamps a given bulge into [-1, 1].
    vdArcSpan(const gePoint3& start, const gePoint3& end, double bulge,
              vdSpanType kind = vdSpanType::Arc);
    // The arc of at most a half circle through pointOnArc (MoveControlPoint(0, p)).
    vdArcSpan(const gePoint3& start, const gePoint3& end, const gePoint2& pointOnArc,
              vdSpanType kind = vdSpanType::Arc);
    // The minor arc about centre, on the chord's side away from it. Only a centre
    // on the chord's midpoint (within 1e-9) leaves a choice, and counterClockwise
    // makes it: +1 or -1, a half circle.
    vdArcSpan(const gePoint3& start, const gePoint3& end, const gePoint3& centre, bool counterClockwise,
              vdSpanType kind = vdSpanType::Arc);

    double Bulge() const { return bulge_; }
    // Stores the value as it is, without clamping.
    void SetBulge(double bulge) { bulge_ = bulge; }
    bool IsAntiClockwise() const { return bulge_ > 0.0; }
    // A zero bulge counts as clockwise.
    bool IsClockwise() const { return !(bulge_ > 0.0); }

    // The point halfway along the arc, at the start's z.
    gePoint3 ArcMidPoint() const;
    // The radius (0 for a flat arc or coincident ends) and the centre (the chord's
    // midpoint when the radius is 0), at the start's z.
    double RadiusAndCentre(gePoint3& centre) const;
    // The sweep in [0, 2*pi); pi when the radius is 0. Writes radius and centre
    // when given.
    double CalculateArcAngleInRadians(double* radius = nullptr, gePoint3* centre = nullptr) const;
    // Whether the chords of ForEachPolygonPoint at tol (arcs not kept) are walked,
    // rather than refused (a tolerance of 0 or below, or too many chords).
    bool WalksChordsAt(double tol) const;
    // The radius signed like the bulge (positive counter-clockwise).
    double SignedRadius() const;
    // The squared height of the arc over its chord, (bulge * half chord)^2.
    double SquaredHeight() const;
    // The point at parameter t, at the start's z; the ends outside [0, 1].
    gePoint3 PointAtParameter3D(double t) const;
    // Whether point lies within the angular sweep about centre; false for a span
    // whose kind is not an arc kind.
    bool IsPointWithinSweep(const gePoint2& point, const gePoint2& centre) const;

    // ---- the span protocol ----------------------------------------------------
    void Serialize(arArchive& ar) override;
    std::unique_ptr<vdSpan> Clone() const override;
    // Each half is made through the midpoint of its part of the arc and has the
    // span's kind.
    bool SplitAtParameter(double t, std::unique_ptr<vdSpan>& first,
                          std::unique_ptr<vdSpan>& second) const override;
    // Equal steps of the angle, as many as keep every chord's sagitta within tol
    // and none wider than 9 degrees. With keepArcs only the two ends,
    // passed with the arc's own kind. False, before any point is passed, when the
    // arc would need more than vdMaxChordsPerSpan chords (a radius absurd against
    // the tolerance, as a damaged file may give).
    bool ForEachPolygonPoint(vdPolygonPointFn fn, void* context, bool keepArcs, double tol) const override;
    // Appends the arc's polygon at tol, its first point (the start) included, kept
    // on `side` of the arc: the chords of ForEachPolygonPoint when the centre lies
    // on that side, otherwise a polygon of tangents outside the arc whose corners
    // stand at most tol off it (the first and last legs run along the tangents at
    // the ends). False, with `out` as it was, where ForEachPolygonPoint fails.
    bool PolygonizeBeside(std::vector<gePoint2>& out, double tol, vdArcSide side) const;
    // Swaps the ends and negates the bulge.
    bool Reverse() override;
    // Transform (inherited) maps the ends and keeps the bulge: a mirror needs the
    // caller to negate it (the contour does).
    double ClosestDistSq(const gePoint2& p, double* param, gePoint2* closest, double tol) const override;
    gePoint2 PointAtParameter(double t, double tol) const override;
    int NumberOfControlPoints() const override { return 1; }
    // The arc's midpoint for index 0.
    gePoint2 GetControlPointPosition(int index) const override;
    // Index 0: bends the arc through p, keeping the ends (a half circle on p's
    // side when no smaller arc reaches it, flat when p is on the chord).
    bool MoveControlPoint(int index, const gePoint2& p) override;
    // The direction of travel at each end.
    geVector2 StartVector(bool normalise) const override;
    geVector2 EndVector(bool normalise) const override;
    int NumberOfSnapPoints() const override { return 2; }
    // 0: the midpoint (kind 2); 1: the centre (kind 3).
    void GetSnapPoint(int index, double tol, vdSnapPoint& out) const override;

private:
    // P(t) in x and y, without the special cases at the ends.
    gePoint2 RationalPoint(double t) const;
    // The chord count of the walk at tol (1 for a single chord), or 0 when more
    // than vdMaxChordsPerSpan would be needed.
    double ChordSteps(double tol, double sweep, double radius) const;
    // The point a fraction `share` of the sweep from the start, in x and y.
    gePoint2 PointAtSweepShare(double share) const;
    // The parameter of a point q on the arc's circle about centre, in [0, 1].
    double ParameterOfPointOnArc(const gePoint2& q, const gePoint2& centre) const;
    geVector2 EndTangent(const gePoint3& endPoint, bool normalise) const;

    double bulge_ = 0.0;
};

// ---- bulge helpers (in x and y unless marked) -----------------------------------------

// 2 * (d.y*w.x - d.x*w.y) / (d . d) with d = end - start, w = mid - start,
// clamped to [-1, 1]; 0 when the ends coincide exactly. Exact for the true midpoint.
double ArcBulgeFromMidPoint(const gePoint2& start, const gePoint2& end, const gePoint2& mid);
// The bulge of the arc from start to end about centre, counter-clockwise for a
// positive radius, clamped to [-1, 1]. 0 when |radius| < 1e-24; +1 or -1 by the
// radius's sign when the centre is on the chord's midpoint.
double ArcBulgeFromRadiusAndCentre(const gePoint2& start, const gePoint2& end, double radius,
                                   const gePoint2& centre);
// As ArcBulgeFromRadiusAndCentre, but a major arc keeps its bulge beyond 1.
double ArcBulgeFromRadiusAndCentreUnclamped(const gePoint2& start, const gePoint2& end, double radius,
                                            const gePoint2& centre);
// The point halfway along the arc from start to end about centre (counter-clockwise
// for a positive radius); invalid when the chord's midpoint lies within 1e-6 of
// the centre.
gePoint2 ArcMidPointFromCentre(const gePoint2& start, const gePoint2& end, double radius,
                               const gePoint2& centre);
// 3-D: the arc's midpoint at the start's z; invalid when the ends coincide within 1e-9.
gePoint3 ArcMidPointFromBulge(const gePoint3& start, const gePoint3& end, double bulge);
// The radius (unsigned) and, when asked, the centre at the start's z. Works for
// any bulge, major arcs included.
double ArcRadiusAndCentreFromBulge(const gePoint3& start, const gePoint3& end, double bulge,
                                   gePoint3* centre = nullptr);
// tan(asin(c / 2r) / 2), c the chord length; not a number when c > 2|r|.
double BulgeFromChordAndRadius(const gePoint2& p1, const gePoint2& p2, double r);
// The bulge of the arc of that (signed) height over the chord.
double BulgeFromChordAndHeight(const gePoint2& p1, const gePoint2& p2, double height);
// c / (2 sin(2 atan(bulge))), signed like the bulge; 0 for a zero bulge.
double RadiusFromChordAndBulge(const gePoint2& p1, const gePoint2& p2, double bulge);
// The signed height of the arc over its chord (of the minor arc for |bulge| > 1).
double ArcHeightFromChordAndBulge(const gePoint2& p1, const gePoint2& p2, double bulge);
