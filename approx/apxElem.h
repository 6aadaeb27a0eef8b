#pragma once
// The elements of an approximating chain: one candidate piece from one break point
// to a later one, and the join builders that blend a line element into its
// neighbour.
//
// An element copies its two break points whole; their boundary places delimit the
// stretch of band the approximator tests it against (apxApproximator.h). The
// protocol, in the order the approximator uses it:
//
//     ApxBiarc e(start, end, x);           // x in [-1, 1] shapes the junction
//     e.IsValid(relaxed);                  // constructed (a segment: heads into the band)
//     e.CrossesSite(site);                 // meets a boundary site
//     e.SetBand(upper, lower); e.SegmentInBand(p, q);   // the two-sided check
//
// Construction never throws for geometric reasons: an element that cannot be
// formed (coincident ends, tangents that are zero or not finite, radii that are not
// finite) reports false from IsValid. Units are normalised (apxGeom.h).
// Immutable after construction except for what SetBand prepares. Single-threaded.
#include <memory>
#include <vector>

#include "apxBoxTree.h"
#include "apxCurve.h"
#include "apxGeom.h"
#include "apxPredicates.h"

namespace apx {

enum ElementKind : int { kSegment = 1, kBiarc = 2, kEllipse = 3, kSpline = 4, kBiEllipse = 5 };

class ApxElem {
public:
    ApxElem(const BreakPoint& s, const BreakPoint& e, int k) : start(s), end(e), kind(k) {}
    virtual ~ApxElem() = default;
    ApxElem(const ApxElem&) = delete;
    ApxElem& operator=(const ApxElem&) = delete;

    virtual bool IsValid(bool relaxed) const = 0;
    virtual bool CrossesSite(const BoundarySite& site) const = 0;
    // False only when no site lying inside the box can meet the element, with the
    // sites' reach in segment tests given as box.reach; a cheap filter before
    // CrossesSite.
    virtual bool MayMeet(const Box&) const { return true; }
    // Signed offsets from the element, positive to its left, upper > lower.
    virtual void SetBand(double upper, double lower);
    // The input segment pq stays between the offsets given to SetBand.
    virtual bool SegmentInBand(Vec2 p, Vec2 q) const;
    // Points along the element from start to end, about `perPiece` per arc or
    // straight piece; for drawing and tests.
    virtual void AppendSamples(std::vector<Vec2>& out, int perPiece) const = 0;

    Vec2 P0() const { return start.pos; }
    Vec2 P1() const { return end.pos; }

    BreakPoint start;
    BreakPoint end;
    int kind;
};

class ApxSeg : public ApxElem {
public:
    ApxSeg(const BreakPoint& s, const BreakPoint& e) : ApxElem(s, e, kSegment) {}
    // Accepts and ignores a shape parameter, so that every kind builds alike.
    ApxSeg(const BreakPoint& s, const BreakPoint& e, double) : ApxSeg(s, e) {}

    bool IsValid(bool relaxed) const override;
    bool CrossesSite(const BoundarySite& site) const override;
    bool MayMeet(const Box& box) const override;
    void SetBand(double upper, double lower) override;
    bool SegmentInBand(Vec2 p, Vec2 q) const override;
    void AppendSamples(std::vector<Vec2>& out, int perPiece) const override;

    Vec2 upStart, upEnd, loStart, loEnd;
};

enum BiarcForm : int {
    kBiarcInvalid = -1,
    kBiarcStraight = 0,
    kBiarcParallel = 1,
    kBiarcSingleArc = 5,
    kBiarcChordTangent = 6,
};

class ApxBiarc : public ApxElem {
public:
    // Two arcs P0 -> J -> P1 tangent to both break points' tangents; x moves the
    // junction tangent of the general forms by up to 30 %.
    ApxBiarc(const BreakPoint& s, const BreakPoint& e, double x);
    // A single arc about `centre` (form 5); the end is taken to lie on the circle.
    ApxBiarc(Vec2 centre, const BreakPoint& s, const BreakPoint& e, bool ccw);

    bool IsValid(bool) const override { return form != kBiarcInvalid; }
    bool CrossesSite(const BoundarySite& site) const override;
    bool MayMeet(const Box& box) const override;
    void SetBand(double upper, double lower) override;
    bool SegmentInBand(Vec2 p, Vec2 q) const override;
    void AppendSamples(std::vector<Vec2>& out, int perPiece) const override;

    // Arc 1 (P0 -> J, or P0 -> P1 for a single arc) and arc 2 (J -> P1).
    Arc Arc1() const { return {centre1, P0(), form == kBiarcSingleArc ? P1() : junction, ccw1}; }
    Arc Arc2() const { return {centre2, junction, P1(), ccw2}; }
    bool TwoArcs() const { return form > kBiarcStraight && form != kBiarcSingleArc; }

    Vec2 centre1, centre2, junction;
    bool ccw1 = false, ccw2 = false;
    int form = kBiarcInvalid;
    double radius1 = 0.0, radius2 = 0.0;
    Vec2 up0, up1, upJ, lo0, lo1, loJ;
    bool upOk1 = false, loOk1 = false, upOk2 = false, loOk2 = false;

private:
    void Construct(double x);
};

// SegmentInBand of a biarc along a polyline, edge after edge, with the same
// answers: a point's squared distances to the two centres are worked out once for
// the two edges that meet there, and an edge's nearest approach to a centre once for
// both offsets about it. Most edges of a curve that a candidate is tested on lie
// plainly between the offsets, and settling them this way costs a fraction of four
// separate segment-arc tests. Reads the element's band (SetBand first); the element
// must outlive the walk.
class BiarcBandWalk {
public:
    explicit BiarcBandWalk(const ApxBiarc& e);
    // Whether the edge pq stays in the band; cheapest when p is the previous q.
    bool Edge(Vec2 p, Vec2 q);
    // True only when every segment within eps of the segment ab stays in the band, by
    // a margin that covers the rounding of the tests Edge makes (false when unsure).
    bool Clears(Vec2 a, Vec2 b, double eps) const;

private:
    // Filled as needed (a walk is built per candidate, so nothing is cleared ahead).
    struct Offset {
        const Vec2* a;  // the offset arc's ends, in the element
        const Vec2* b;
        double inside, outside;  // squared radius less, and more, the quick tests' margin
    };
    struct Centre {
        Vec2 c;
        bool ccw;
        int count;
        Offset offsets[2];
        double d0, d1;  // squared distances of the edge's ends
    };
    void AddCentre(Vec2 c, bool ccw);
    void AddOffset(const Vec2& a, const Vec2& b, bool ok);

    const ApxBiarc& e_;
    Centre centres_[2];
    int centreCount_ = 0;
    bool arcs_ = false;  // the quick path applies (the band is made of offset arcs)
    bool havePrev_ = false;
    Vec2 prev_;
};

// CrossesSite of a biarc over the sites of a boundary in order, with the same
// answers: where a segment site starts at the end of the one before, that point's
// squared distances to the two centres carry over, and the segment-arc predicate's
// quick tests run on them before the predicate is called; an arc site goes to the
// arc-arc predicate only when ArcPlainlyMissesArc cannot settle it. The element must
// outlive the walk.
class BiarcSiteWalk {
public:
    explicit BiarcSiteWalk(const ApxBiarc& e);
    bool Crosses(const BoundarySite& site);
    // The element's MayMeet, with ArcMayMeet's values of each arc worked out once.
    bool MayMeet(const Box& box);

private:
    struct Circle {
        Arc arc;
        double r2;               // squared radius
        double inside, outside;  // squared radius less, and more, the quick tests' margin
        double d0, d1;           // squared distances of the site's ends
        double boxInside, boxOutside;  // ArcMayMeet's limits on a box's distances
        bool sector;                   // ArcMayMeet tests the sector's rays
    };

    const ApxBiarc& e_;
    Circle circles_[2];
    int count_ = 0;  // 0: the element's own test decides every site
    bool boxLimits_ = false;  // the circles' box limits are set
    bool havePrev_ = false;
    Vec2 prev_;
};

struct Fillet {
    Vec2 lineTangent;  // where the fillet leaves the line
    Vec2 arcTangent;   // where it meets the arc
    Vec2 centre;
    bool ccw = false;
};

// The circle of radius rho tangent to the line from s towards e and to the arc;
// false when there is none (or the line already runs smoothly into the arc).
bool FilletArc(Vec2 s, Vec2 e, const Arc& arc, double rho, Fillet& out);

// Replaces the corner between the line element `line` and its neighbour by a
// biarc; atEnd: the neighbour follows the line. Null when no blend exists.
std::unique_ptr<ApxElem> JoinBiarc(const ApxElem& line, const ApxElem& neighbour, double x, bool atEnd);

// The ends of a blend between two straight elements, the corner at the line's end:
// each pulled back from the corner by x times the shorter chord, along its chord.
void StraightJoinEnds(const ApxElem& line, const ApxElem& neighbour, double x, BreakPoint& s, BreakPoint& e);

// Whether a site inside the box may meet the segment ab: false when the box, widened
// by its reach, misses the segment's box or lies wholly on one side of its line,
// beyond the predicates' tolerance.
bool SegmentMayMeet(Vec2 a, Vec2 b, const Box& box);
// Whether a site inside the box may meet the arc: false when the box lies wholly
// inside or wholly outside its circle, or (for a sweep below a half turn) wholly
// beyond one of the rays bounding its sector, by a margin.
bool ArcMayMeet(const Arc& arc, const Box& box);

// Whether an element's chord counts as straight for the joins and transitions: a
// segment or a straight biarc.
bool IsStraightElement(const ApxElem& e);

}  // namespace apx
