#pragma once
// Covering one curve with a chain of elements of one kind.
//
// The approximator reads a curve's break points and band boundaries and returns a
// list of elements, each from one break point to a later one, that stay inside the
// band (and, with the two-sided check, keep the curve's own polyline inside the
// element's band). From each break point it reaches as far as any candidate shape
// can, then starts the next element there. Where no candidate reaches even the next
// break point a plain segment is used without checks, so every curve with two or
// more break points gets a complete chain.
//
//     Approximator<ApxBiarc> a(*curve, 5);
//     std::unique_ptr<ElementList> chain = a.BuildChainBisecting(true);
//
// The searches walk a vector of the break points (by address), never recurse, and
// cost about 2 log2(k) fits for an element spanning k break points (fitCalls counts
// them).
// Lives for one search of one curve. Single-threaded.
#include <cstddef>
#include <memory>
#include <vector>

#include "apxCurve.h"
#include "apxElem.h"
#include "apxEllipse.h"
#include "apxSpline.h"

namespace apx {

class ApproximatorBase {
public:
    // Without limit points.
    ApproximatorBase(Curve& curve, int candidates);
    // With the fixed reference points of joint mode.
    ApproximatorBase(Curve& curve, int candidates, Vec2 leftLimit, Vec2 rightLimit);
    virtual ~ApproximatorBase() = default;
    ApproximatorBase(const ApproximatorBase&) = delete;
    ApproximatorBase& operator=(const ApproximatorBase&) = delete;

    virtual std::unique_ptr<ElementList> BuildChainGreedy(bool twoSided) = 0;
    virtual std::unique_ptr<ElementList> BuildChainDoubling(bool twoSided) = 0;
    virtual std::unique_ptr<ElementList> BuildChainBisecting(bool twoSided) = 0;
    // True when the element leaves the band between the two break points.
    virtual bool CrossesBand(const ApxElem& e, const BreakPoint& s, const BreakPoint& t, bool checkCorners) const;
    // True when the polyline between the two break points stays in the element's band.
    virtual bool CurveInsideElement(const ApxElem& e, const BreakPoint& s, const BreakPoint& t) const;

    int Candidates() const { return candidates_; }
    // The shape parameter of candidate i: 0, then alternately either side, growing.
    static double Shape(int i, int n);

    void SetLookAhead(Vec2 p) { lookAhead_ = p; }

    std::size_t fitCalls = 0;       // FitElement calls of the searches
    std::size_t plainSegments = 0;  // unchecked segments where no candidate fitted

    // A boundary's sites in list order with a box tree over them, so that a band test
    // over a long stretch visits only the sites near the element. The searches allow
    // it; it is built on the first long stretch (without it sites are walked one by
    // one).
    struct SiteIndex {
        const Boundary* list = nullptr;      // the list indexed
        Boundary* pending = nullptr;         // a list that may be indexed when needed
        std::vector<const BoundarySite*> sites;
        BoxTree tree;
        // Whether the list is indexed, indexing it now if allowed.
        bool Indexable(const Boundary& of);
    };

    // The curve's vertex positions in order, with a tree of chords over runs of its
    // edges: each chord holds, within eps, every edge of its run. A long two-sided
    // check then skips the runs that lie plainly clear of the element's band edges.
    // Built on the first long check of a search (without it edges are walked one by
    // one).
    struct CurveIndex {
        struct Chord {
            Vec2 a, b;
            double eps = 0.0;
        };
        static constexpr std::size_t kRun = 16;  // edges under a chord of the lowest level
        static constexpr std::size_t kFan = 8;   // chords under one of the level above
        bool allowed = false;
        bool built = false;
        bool usable = false;
        std::vector<Vec2> points;      // vertex positions from the first vertex on
        std::vector<std::size_t> at;   // per working-vector entry, its vertex's place in points
        std::size_t edges = 0;         // closed: as many as points, the last one over the seam
        std::vector<std::vector<Chord>> levels;
    };

protected:
    // Allows the band tests of this search to index both boundaries.
    void IndexBoundaries();
    // Starts a search: indexes nothing yet, but allows both boundaries and the curve
    // to be indexed when a test needs it, and fills work_.
    void StartSearch();
    // The break points in curve order, by address (the list is not copied); a closed
    // curve ends at closing_, the first break point again at the boundaries' heads.
    std::vector<const BreakPoint*> WorkingVector();
    // Names the working-vector entries that the next fit runs between, so that its
    // two-sided check can find them in the curve index.
    void FitBetween(std::size_t from, std::size_t to);
    bool SinglePoint(const Boundary& b) const;
    // The curve's edges from s's vertex to t's, each given to inBand(p, q) until one
    // fails; true when none does.
    template <class InBand>
    bool WalkCurve(const BreakPoint& s, const BreakPoint& t, InBand&& inBand) const;
    // Whether the two-sided check between s and t is long enough to go by the curve
    // index (indexing the curve if allowed): then the edges it covers, count of them
    // from the edge at from on (past the last edge of a closed curve: its first).
    bool IndexedRange(const BreakPoint& s, const BreakPoint& t, std::size_t& from, std::size_t& count) const;
    // The two-sided check over those edges by the curve index: walk.Clears(a, b, eps)
    // settles a chord's run, walk.Edge(p, q) one edge (a biarc's or a spline's walk).
    template <class Walk>
    bool IndexedInside(Walk& walk, std::size_t from, std::size_t count) const;
    void BuildCurveIndex() const;
    // Whether s and t are the running fit's ends and their vertices' places known;
    // then fitEdges_ holds the edges its two-sided check covers.
    bool InFit(const BreakPoint& s, const BreakPoint& t) const {
        return fitKnown_ && work_[fitFrom_] == &s && work_[fitTo_] == &t;
    }

    // The last check of this search that failed: an edge of the curve by its place
    // and ends, a site of each boundary. Candidates in a row mostly fail at the same
    // spot, so a biarc's checks try it first when it lies in their stretch: a failure
    // there is the answer the full check would give, and saves walking up to it.
    struct EdgeMiss {
        bool have = false;
        std::size_t at = 0;
        Vec2 p, q;
    };
    mutable EdgeMiss edgeMiss_;
    mutable const BoundarySite* siteMiss_[2] = {nullptr, nullptr};  // left, right
    mutable bool sitesNumbered_[2] = {false, false};
    std::vector<std::size_t> workAt_;  // per working-vector entry, its vertex's place; npos unknown
    std::size_t vertexCount_ = 0;
    // The running fit's edges, by their first vertex's place (as IndexedRange counts
    // them), when fitKnown_.
    bool fitKnown_ = false;
    std::size_t fitEdgeFrom_ = 0, fitEdgeCount_ = 0;

    BreakPointList* anodes_;
    double dl_, dr_;
    Boundary* left_;
    Boundary* right_;
    bool closed_;
    CurveVertex* head_;
    int candidates_;
    Vec2 lookAhead_;
    Vec2 leftLimit_, rightLimit_;
    bool hasLimits_ = false;
    double splineFlatness_;  // the curve's, for spline elements
    mutable SiteIndex leftIndex_, rightIndex_;
    mutable CurveIndex curveIndex_;
    BreakPoint closing_;
    std::vector<const BreakPoint*> work_;  // the working vector of the running search
    std::size_t fitFrom_ = 0, fitTo_ = 0;
    // A spline's last failures, tried first by the next candidates: the edge that
    // left its band (its walk's end vertices, and its ends), and the site it met
    // (with the boundary places of that fit).
    mutable const CurveVertex* failFrom_ = nullptr;
    mutable const CurveVertex* failTo_ = nullptr;
    mutable Vec2 failP_, failQ_;
    mutable BoundaryPlace metPlaces_[4] = {};
    mutable const BoundarySite* metSite_ = nullptr;
};

template <class T>
class Approximator : public ApproximatorBase {
public:
    using ApproximatorBase::ApproximatorBase;

    std::unique_ptr<ElementList> BuildChainGreedy(bool twoSided) override;
    std::unique_ptr<ElementList> BuildChainDoubling(bool twoSided) override;
    std::unique_ptr<ElementList> BuildChainBisecting(bool twoSided) override;
    // The first candidate shape that fits between the two break points, or null.
    std::unique_ptr<ApxElem> FitElement(const BreakPoint& s, const BreakPoint& t, bool twoSided, bool allowRelaxed);

private:
    std::unique_ptr<ElementList> Search(bool twoSided, bool bisect);
    // A candidate of the given shape between s and t, in the spare's storage if any.
    std::unique_ptr<T> Candidate(const BreakPoint& s, const BreakPoint& t, double shape);

    std::unique_ptr<T> spare_;  // the last candidate that failed
};

extern template class Approximator<ApxSeg>;
extern template class Approximator<ApxBiarc>;
extern template class Approximator<ApxSpline>;
extern template class Approximator<ApxEll>;
extern template class Approximator<ApxBiEll>;

// Approximates the curve with elements of the given kind and stores the chain as
// its result. mode 0 greedy, 1 doubling, anything else bisecting. False when the
// curve has no break points or the kind has no elements here.
bool ApproximateCurve(Curve& curve, int mode, bool twoSided, int kind, int candidates, bool jointMode);

}  // namespace apx
