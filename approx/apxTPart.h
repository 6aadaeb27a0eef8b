#pragma once
// The tolerance band of a curve as a chain of simple parts, and the pass that
// shrinks the parts of all curves of a run until no two overlap.
//
// Each turning vertex gets a circular sector (`TDisc`, when the band contains the
// curve) or an annular one (`TRing`, when the band lies wholly on one side); each
// edge gets a quadrilateral (`TTrapez`) on each side the band covers, which
// collapses to a triangle where its far side would invert at a sharp inner corner.
// Parts are changed only in place afterwards, by `Shrink` (the far boundary moves
// 20 % of the way towards the curve) and `ClipTo`.
//
//     curve.BuildTParts();  curve.LinkTrapezoidCorners();   // per curve
//     aobject.ResolveBandOverlaps();                         // all curves: bounds, grid, ResolveAll
//
// Units are normalised (apxGeom.h); orientations use the 1e-12 tolerance of
// apxPredicates.h. Failure is a false result: a two-offset trapezoid whose apex
// falls short of its near corner (BuildTParts), or a pair that cannot be shrunk
// apart within 150 shrinks (ResolvePair, ResolveAll). A curve's parts are built on
// the thread its curve is given to; the overlap pass runs on one thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "apxCurve.h"
#include "apxGeom.h"
#include "apxHugePages.h"
#include "apxPool.h"
#include "apxPredicates.h"

namespace apx {

enum TPartType : int { kDisc = 1, kRing = 2, kTriangle = 3, kTrapez = 4 };

class TPart {
public:
    APX_POOLED
    TPart(int partType, CurveVertex* owner) : type(partType), vertex(owner) {}
    virtual ~TPart() = default;
    TPart(const TPart&) = delete;
    TPart& operator=(const TPart&) = delete;

    // Pulls the far boundary 20 % of the way towards the curve; false once the part
    // has become degenerate.
    virtual bool Shrink() = 0;
    // Pulls the far boundary in to pass through x at the given end (0: at the
    // vertex, otherwise at the next one), when that makes the part smaller.
    virtual void ClipTo(Vec2 x, int end) = 0;
    // The squared depth away from the curve; end 2 gives the larger of both ends.
    virtual double SquaredWidth(int end, int mode) const = 0;
    virtual double SquaredSide(int end) const = 0;

    Vec2 Centre() const { return vertex->pos; }

    int type;
    int reserved = 0;
    CurveVertex* vertex;
};

// The circular sector about a turning vertex v on the outer side of the turn:
// radii vA, vB and the arc A->B (counter-clockwise when ccw).
class TDisc : public TPart {
public:
    TDisc(CurveVertex* v, Vec2 nIn, Vec2 nOut, double r);
    bool Shrink() override;
    void ClipTo(Vec2 x, int end) override;
    double SquaredWidth(int end, int mode) const override;
    double SquaredSide(int end) const override;
    Arc Edge() const { return {Centre(), A, B, ccw}; }

    Vec2 A;
    Vec2 B;
    bool ccw;
};

// The annular sector about a turning vertex when the band lies on one side.
class TRing : public TPart {
public:
    TRing(CurveVertex* v, Vec2 nIn, Vec2 nOut, double dl, double dr);
    bool Shrink() override;
    void ClipTo(Vec2 x, int end) override;
    double SquaredWidth(int end, int mode) const override;
    double SquaredSide(int end) const override;
    Arc Inner() const { return {Centre(), innerA, innerB, ccw}; }
    Arc Outer() const { return {Centre(), outerA, outerB, ccw}; }

    Vec2 innerA;
    Vec2 innerB;
    Vec2 outerA;
    Vec2 outerB;
    bool ccw;
};

// One side of the band along the edge from v to its successor w: near side P0-P1,
// far side Q0-Q1, boundary P0 -> P1 -> Q1 -> Q0. As a triangle only P0, P1 and the
// apex Q0 count.
class TTrapez : public TPart {
public:
    explicit TTrapez(CurveVertex* v) : TPart(kTrapez, v) {}
    // Near side on the curve, far side at the offset d.
    static std::unique_ptr<TTrapez> OneOffset(CurveVertex* v, double d, bool& valid);
    // Near and far sides at the two offsets of a one-sided band.
    static std::unique_ptr<TTrapez> TwoOffset(CurveVertex* v, double dl, double dr, bool& valid);
    // Collapses an inverted far side into a triangle; false when the apex does not
    // lie beyond the near corner at v, or when the side lines are parallel and no
    // apex exists (the part is then left as it was).
    bool Validate(double d);

    bool Shrink() override;
    void ClipTo(Vec2 x, int end) override;
    double SquaredWidth(int end, int mode) const override;
    double SquaredSide(int end) const override;
    bool IsLeft() const { return vertex->left.get() == this; }
    bool IsTriangle() const { return type == kTriangle; }

    Vec2 P0;
    Vec2 P1;
    Vec2 Q0;
    Vec2 Q1;
    bool clipped = false;
};

// The eight-direction bound of one part: minima of x, -x, y, -y, x+y, -(x+y),
// x-y, -(x-y).
class TPartBound {
public:
    TPartBound();                       // empty, no part (an extent to merge into)
    explicit TPartBound(TPart* part);   // computed at once
    void Update();                      // recompute when dirty
    bool Overlaps(const TPartBound& other) const;
    void Merge(const TPartBound& other);
    void Reset();
    void AddPoint(Vec2 p);
    bool IsEmpty() const;
    bool IsFinite() const;
    double MinX() const { return m[0]; }
    double MaxX() const { return -m[1]; }
    double MinY() const { return m[2]; }
    double MaxY() const { return -m[3]; }

    TPart* part = nullptr;
    int side = 0;        // +1 left trapezoid or part at a right turn, -1 otherwise
    bool dirty = true;
    bool finite = true;  // false once a point with a NaN or infinite coordinate was added
    double m[8];
    // The part's vertex and the one after it, kept here so that the overlap pass can
    // tell neighbours apart without reaching for the part and its vertex.
    const CurveVertex* vertex = nullptr;
    const CurveVertex* next = nullptr;
};

// The cells of one overlap pass. The cell geometry follows the vertex count, the
// mean edge length and band width (a uniform grid over the extent of all parts),
// but only cells that receive a bound are listed, so memory follows the number of
// bounds, not the grid's area: a dense grid of the same geometry has millions of
// cells for a 100,000-vertex curve, almost all empty.
// ResolveAll works column by column, row by row, and through each cell's pairs in
// insertion order. A pair sharing several cells is met in each; it is resolved again
// only where that could change something: when one of its parts shrank since the
// pair's previous shared cell (resolving an unchanged pair again changes nothing, so
// the result is the same as resolving it in every cell). Stats() counts the cells made.
// Should a pathological mix of tiny and huge parts make the bounds span more than
// kCellBudgetPerBound cells each on average, columns and rows are halved until they
// do not (the cells then follow each bound's box at that time, before any part has
// shrunk). Every overlapping pair still shares a cell, so the same pairs are
// resolved, only in another order; ordinary drawings never get there.
class TPartGrid {
public:
    TPartGrid(std::size_t vertexCount, double meanEdge, double meanWidth, const TPartBound& extent);
    void Reserve(std::size_t bounds);
    // The cells a bound goes to follow its box at insertion: later shrinks of its
    // part do not move it between cells.
    void Insert(TPartBound* bound);
    // everyMeeting: resolve a pair in every cell it shares, even when nothing changed
    // since its previous one; slower, for checking the pass against.
    bool ResolveAll(bool sameSideOnly, bool everyMeeting = false);

    GridStats Stats();
    int Columns() const { return nx_; }
    int Rows() const { return ny_; }

private:
    struct Range {
        std::int32_t c0, c1, r0, r1;
    };
    struct Slot {
        TPartBound* bound;
        Range range;
        std::uint64_t shrunkIn;  // 1 + the cell id where the part last shrank; 0: never
    };
    struct Cell {
        std::uint32_t column, row;
        std::size_t begin;  // into items_; the cell ends where the next begins
    };
    // What the pair loop reads of a cell's bound, the cell's bounds side by side: a
    // cell of k bounds is met k^2 / 2 times, and reaching each bound through its
    // slot cost two dependent loads a time. lo and hi per axis of the bound's eight
    // directions (hi the negated minimum, as Overlaps compares them).
    struct Hot {
        const CurveVertex* vertex;
        const CurveVertex* next;
        int side;
        double lo[4], hi[4];
    };
    static void Load(Hot& h, const TPartBound& b);
    static constexpr std::size_t kCellBudgetPerBound = 64;

    Range RangeOf(const TPartBound& b) const;
    std::int32_t Index(double v, double origin, double size, int count, double slack) const;
    std::uint64_t CellId(std::uint64_t column, std::uint64_t row) const { return column * static_cast<std::uint64_t>(ny_) + row; }
    // Whether the pair of slots a < b, met in the cell (column, row), was met before
    // in a shared cell with neither part shrunk since: it needs nothing then.
    bool MetUnchanged(const Slot& a, const Slot& b, std::uint32_t column, std::uint32_t row) const;
    void MakeCells();

    double x0_, y0_, cw_, ch_;
    int nx_, ny_;
    template <class T>
    using Array = std::vector<T, HugePageAllocator<T>>;
    Array<Slot> slots_;            // insertion order
    Array<std::uint32_t> items_;   // slot indices, cell by cell, insertion order within a cell
    Array<Cell> cells_;            // the non-empty cells in (column, row) order, and an end mark
    std::vector<Hot> hot_;         // the cell ResolveAll is in
    bool made_ = false;
};

bool TPartsContain(const TPart& p, const TPart& q);
bool TPartsCross(const TPart& p, const TPart& q);
// Shrinks the two parts until they no longer overlap; false when one cannot
// shrink further or after 150 shrinks.
bool ResolvePair(TPartBound& p, TPartBound& q);

// The overlap pass over all curves of a run (AObject::ResolveBandOverlaps), with the
// grid's figures in stats; everyMeeting as for TPartGrid::ResolveAll.
bool ResolveBandOverlaps(AObject& object, bool everyMeeting, GridStats& stats);

}  // namespace apx
