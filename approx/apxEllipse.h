#pragma once
// The elliptic elements: one arc of an ellipse between two break points that meets
// both end tangents (ApxEll), and two such arcs joined at a computed middle break
// point for S-shapes and one-sided tangents (ApxBiEll). Both become the straight
// segment P0P1 when both tangents lie along the chord; an ApxEll also wherever no
// convex arc exists (an S-shape or one tangent along the chord) and both tangents
// head forward, an ApxBiEll when both lie within 2 degrees of the chord and its arcs
// cannot be formed. A part of a bi-ellipse may be straight.
//
//     ApxEll e(start, end, x);     // x in [-1, 1] moves the centre (or stretches a half ellipse)
//     ApxBiEll b(start, end, x);   // one or two ApxEll parts
//
// Curved arcs are tested against the band by signed distance at the input points
// (not by offset curves, which an ellipse does not have in closed form), so a run
// polygonises arc boundary sites before using these kinds. Construction never
// throws; a configuration without an ellipse is invalid. Single-threaded.
#include <memory>
#include <vector>

#include "apxElem.h"

namespace apx {

class ApxEll : public ApxElem {
public:
    ApxEll(const BreakPoint& s, const BreakPoint& e, double x);

    bool IsValid(bool) const override { return valid; }
    bool CrossesSite(const BoundarySite& site) const override;
    void SetBand(double up, double lo) override;
    bool SegmentInBand(Vec2 p, Vec2 q) const override;
    void AppendSamples(std::vector<Vec2>& out, int perPiece) const override;

    // The arc for the ellipse predicates, with the break points' tangents at its ends.
    EllipticArc Geometry() const;
    // The unit direction of travel at a point of the ellipse (straight: the chord).
    Vec2 TangentAt(Vec2 x) const;

    // Where a point lies for the two-sided test (SetBand first): beyond the ends
    // (a curved arc's end zone, or past the ends of the straight form), or within or
    // outside the limits (strict: on a limit is outside).
    enum class Reach { Beyond, Inside, Outside };
    Reach PointReach(Vec2 x, bool strict) const;

    Vec2 centre;
    Vec2 axis{1.0, 0.0};
    double axisLen1 = 0.0, axisLen2 = 0.0;
    bool ccw = false, straight = false, valid = false;
    double upper = 0.0, lower = 0.0;
    Vec2 upStart, upEnd, loStart, loEnd;

private:
    void Construct(double x);
    bool InEndZone(Vec2 x) const;

    mutable Vec2 cachedPoint_;
    mutable bool cached_ = false;
};

class ApxBiEll : public ApxElem {
public:
    ApxBiEll(const BreakPoint& s, const BreakPoint& e, double x);

    bool IsValid(bool relaxed) const override;
    bool CrossesSite(const BoundarySite& site) const override;
    void SetBand(double up, double lo) override;
    bool SegmentInBand(Vec2 p, Vec2 q) const override;
    void AppendSamples(std::vector<Vec2>& out, int perPiece) const override;

    bool straight = false;
    std::unique_ptr<ApxEll> first;   // empty when straight
    std::unique_ptr<ApxEll> second;  // empty when one arc suffices
    bool valid = true;
    Vec2 upStart, upEnd, loStart, loEnd;

private:
    // The two-sided test of two parts keeps its own last point, as an arc does.
    mutable Vec2 cachedPoint_;
    mutable bool cached_ = false;

    // One part when the tangents lie on opposite sides of the chord (s0, s1 their
    // sides), two otherwise; whether the parts are valid.
    bool BuildArcs(double x, int s0, int s1);
};

// Blends a line element into a straight or elliptic neighbour with an elliptic arc;
// atEnd: the neighbour follows the line. Null when no blend exists.
std::unique_ptr<ApxElem> JoinEll(const ApxElem& line, const ApxElem& neighbour, double x, bool atEnd);
// The same for bi-ellipse chains: a straight neighbour gives a bi-ellipse, a curved
// one an elliptic arc blended into its adjoining part.
std::unique_ptr<ApxElem> JoinBiEll(const ApxElem& line, const ApxElem& neighbour, double x, bool atEnd);

}  // namespace apx
