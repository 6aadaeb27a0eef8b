#pragma once
// The cubic Bézier element: a cubic from P0 to P1 that meets both break points'
// tangents, tested through a polyline that flattens it within the run's spline
// flatness (2 % of the band width, held by the curve and handed to each element).
//
//     ApxSpline s(start, end, x, curve.splineFlatness);   // x moves the control points
//     s.Polyline()                                         // P0 ... P1
//
// The flattening splits at most 20 levels deep and stops at once on four
// coincident or non-finite points, so no input makes it recurse without end; it
// keeps an explicit stack, never the call stack.
//
// Most candidates of a search fail the two-sided check within a few of the input's
// points, so the polyline is built only when first needed. Until then the band
// check of a point splits the cubic only where it comes near the point: the
// halves' control boxes bound every chord inside them, which settles most points
// either way; a point they leave open flattens the whole cubic and is tested as
// before. The polyline, and every answer, is the same either way. The element is
// not thread-safe (its queries fill these caches).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "apxBoxTree.h"
#include "apxElem.h"

namespace apx {

class ApxSpline : public ApxElem {
public:
    ApxSpline(const BreakPoint& s, const BreakPoint& e, double x, double flatness);
    ~ApxSpline() override;

    bool IsValid(bool) const override { return valid; }
    bool CrossesSite(const BoundarySite& site) const override;
    // Whether any of n sites meets the element, all of them lying inside the box
    // (their reach in segment tests given as box.reach): CrossesSite of each, with
    // one walk of the pieces' tree for all.
    bool CrossesSites(const BoundarySite* const* sites, std::size_t n, const Box& box) const;
    bool MayMeet(const Box& box) const override;
    void SetBand(double up, double lo) override;
    bool SegmentInBand(Vec2 p, Vec2 q) const override;
    // True when every point within eps of the segment ab passes the band check (each
    // lies nearer to one piece than either offset); false means only that this
    // quick bound could not tell.
    bool RunInBand(Vec2 a, Vec2 b, double eps) const;
    void AppendSamples(std::vector<Vec2>& out, int perPiece) const override;

    // Takes new inner control points (the neighbour of a join keeps its shape); the
    // polyline follows them.
    void SetControlPoints(Vec2 c1, Vec2 c2);
    // The signed distance from x to the flattened cubic, positive on its left.
    double SignedDistance(Vec2 x) const;
    // The flattening, P0 ... P1 (empty for an element that is not valid).
    const std::vector<Vec2>& Polyline() const {
        Flatten();
        return polyline_;
    }

    Vec2 ctrl1, ctrl2;
    bool valid = true;
    double upper = 0.0, lower = 0.0;

private:
    struct Piece {
        Vec2 p1, p2, p3, p4;
        int depth;
    };
    // A piece of the cubic split on demand: its control points' box bounds every
    // chord the flattening draws inside it.
    struct Node {
        Piece piece;
        Box box;
        int child;  // the first of its two halves, or kOpen / kChord
    };
    static constexpr int kOpen = -1;   // not looked at yet
    static constexpr int kChord = -2;  // drawn as one chord

    // Whether the flattening draws the piece as one chord.
    bool Stops(const Piece& k) const;
    // Builds the polyline (and its tree) unless it exists; reuses the split nodes.
    void Flatten() const;
    // Appends the chords of one piece, split depth first.
    void FlattenPiece(const Piece& from) const;
    void BuildTree() const;
    // Decides the band check of x from split nodes alone: 1 inside, 0 outside, -1
    // when only the whole polyline can tell.
    int SplitVerdict(Vec2 x) const;
    // True when a piece of the polyline meets the segment ab; pieces whose leaf box
    // is clear of ab's box by more than the predicates' reach are not tested.
    // pieces: when given, the only pieces (count of them, in order) that may meet ab.
    bool PolylineMeetsSegment(Vec2 a, Vec2 b, const std::uint32_t* pieces = nullptr, std::size_t count = 0) const;
    // The same for an arc site (pieces only those within its circle's box).
    bool ArcMeetsPieces(const BoundarySite& site, const std::uint32_t* pieces = nullptr, std::size_t count = 0) const;
    // The candidates for the nearest point of X that piece i adds, in the order
    // SignedDistance meets them; each replaces (delta, left) when strictly nearer.
    void NearestOnPiece(std::size_t i, Vec2 x, double& delta, bool& left) const;
    bool PointPasses(Vec2 x) const;

    mutable std::vector<Vec2> polyline_;
    mutable bool flattened_ = false;
    mutable std::vector<Node> nodes_;  // the split pieces before the polyline exists
    mutable int hintChord_ = -1;       // the node whose chord passed the last point
    // Leaves of BoxTree::kLeaf pieces; each piece's box is widened by how far past
    // its ends the projection test of SignedDistance may still accept a point.
    mutable BoxTree tree_;
    // Each piece's box, plain and with that widening (the leaves' boxes hold these).
    struct PieceBox {
        double minX, minY, maxX, maxY;
        double wideMinX, wideMinY, wideMaxX, wideMaxY;
    };
    mutable std::vector<PieceBox> boxes_;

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
