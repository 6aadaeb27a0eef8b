#pragma once
// The cubic Bézier element: a cubic from P0 to P1 that meets both break points'
// tangents, tested through a polyline that flattens it within the run's spline
// flatness (2 % of the band width, held by the curve and handed to each element).
//
//     ApxSpline s(start, end, x, curve.splineFlatness);   // x moves the control points
//     s.polyline                                           // P0 ... P1
//
// The flattening splits at most 20 levels deep and stops at once on four
// coincident or non-finite points, so no input makes it recurse without end; it
// keeps an explicit stack, never the call stack. Single-threaded.
#include <cstddef>
#include <memory>
#include <vector>

#include "apxBoxTree.h"
#include "apxElem.h"

namespace apx {

class ApxSpline : public ApxElem {
public:
    ApxSpline(const BreakPoint& s, const BreakPoint& e, double x, double flatness);

    bool IsValid(bool) const override { return valid; }
    bool CrossesSite(const BoundarySite& site) const override;
    bool MayMeet(const Box& box) const override;
    void SetBand(double up, double lo) override;
    bool SegmentInBand(Vec2 p, Vec2 q) const override;
    void AppendSamples(std::vector<Vec2>& out, int perPiece) const override;

    // Takes new inner control points (the neighbour of a join keeps its shape) and
    // flattens again.
    void SetControlPoints(Vec2 c1, Vec2 c2);
    // The signed distance from x to the flattened cubic, positive on its left.
    double SignedDistance(Vec2 x) const;

    Vec2 ctrl1, ctrl2;
    std::vector<Vec2> polyline;
    bool valid = true;
    double upper = 0.0, lower = 0.0;

private:
    void Flatten();
    void BuildTree();
    // True when a piece of the polyline meets the segment ab; pieces whose leaf box
    // is clear of ab's box by more than the predicates' reach are not tested.
    bool PolylineMeetsSegment(Vec2 a, Vec2 b) const;
    // The candidates for the nearest point of X that piece i adds, in the order
    // SignedDistance meets them; each replaces (delta, left) when strictly nearer.
    void NearestOnPiece(std::size_t i, Vec2 x, double& delta, bool& left) const;
    bool PointPasses(Vec2 x) const;

    // Leaves of BoxTree::kLeaf pieces; each piece's box is widened by how far past
    // its ends the projection test of SignedDistance may still accept a point.
    BoxTree tree_;
    std::vector<double> reach_;  // that widening, per piece

    double tol_;
    double tol2_;
    mutable Vec2 cachedPoint_;
    mutable bool cached_ = false;
    mutable std::size_t hintLeaf_ = 0;
    // Where the normals at the two ends meet, and the turn: fixed per element.
    mutable Vec2 normalsPoint_;
    mutable bool normalsMeet_ = false, turnsLeft_ = false, normalsKnown_ = false;  // the leaf that held the last point's nearest piece
};

// The flatness that spline elements of this curve use: the curve's own, or for a
// curve not prepared by a run (none yet) 2 % of its band width, which a run would
// give it. A zero flatness would split every cubic to the depth bound.
double SplineFlatnessOf(const Curve& curve);

// Blends a line element into a line or spline neighbour with a spline; atEnd:
// the neighbour follows the line. When the neighbour is a spline, c1 and c2
// receive the control points it must take to keep its shape from the blend on.
std::unique_ptr<ApxElem> JoinSpline(const ApxElem& line, const ApxElem& neighbour, double x, bool atEnd, Vec2& c1,
                                    Vec2& c2, double flatness);

}  // namespace apx
