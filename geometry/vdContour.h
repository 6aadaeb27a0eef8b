#pragma once
// A contour: one connected path of the design, an ordered chain of owned spans in
// which each span starts where the previous one ends.
//
// Every design vector, toolpath outline, import, offset and text outline is
// carried as contours. The contour caches its signed area, 2-D box, centroid and
// snap points; every geometric change clears them (InvalidateBoundingBox).
//
// Closed: a lone Point span, or at least two spans, not forced open, whose outer
// ends coincide within tolerance x 0.0001 (a strict test).
//
// Curved measures (length, area, centroid, box, inside test) are taken on the
// polygon points of the spans at the contour's tolerance, never analytically.
// Appending geometry never leaves a gap: when a new piece starts at s and the
// contour ends at e, both move to (s + e) / 2.
#include <cstdint>
#include <memory>
#include <vector>

#include "arObject.h"
#include "geBox.h"
#include "gePoint.h"
#include "utUuid.h"
#include "vdSnapPoint.h"
#include "vdSpan.h"
#include "vdSpanList.h"
#include "vdVoronoiPathBuilder.h"

class tfStreamIO;
class vdContour;

// The snap points of one contour, rebuilt on the first query after a change.
class vdContourSnapCache {
public:
    explicit vdContourSnapCache(const vdContour* owner) : owner_(owner) {}
    bool IsValid() const { return valid_; }
    void Invalidate() { valid_ = false; }
    // Fills the points: the centroid (kind 4), then per span its start node
    // (kind 1) and its own snap points, then the end node of an open contour.
    bool BuildSnapPoints();
    // The entry nearest to p strictly within d among the kinds switched on, or
    // null. Entry 0 (the centroid) is considered only with centroidFirst.
    const vdSnapPoint* FindSnapPoint(const gePoint2& p, double d, bool nodes, bool midpoints,
                                     bool centres, bool centroidFirst);
    const std::vector<vdSnapPoint>& Points() const { return points_; }

private:
    const vdContour* owner_;
    bool valid_ = false;
    std::vector<vdSnapPoint> points_;
};

class vdContour : public arObject, public vdVoronoiPathBuilder {
    AR_DECLARE_SERIAL(vdContour)
public:
    using Position = vdSpanList::Position;

    vdContour();                                // tolerance 1.0
    explicit vdContour(double tolerance);       // Init(tolerance)
    vdContour(int id, double tolerance);        // Init(tolerance), then the id
    vdContour(const vdContour&) = delete;
    vdContour& operator=(const vdContour&) = delete;
    ~vdContour() override;

    // tolerance = tol, or for tol <= 0 the job unit's default (0.001 mm, 0.00004 in);
    // resets id, index, caches, flags and UUID; leaves the spans alone.
    void Init(double tol);

    // ---- model (virtuals of the object base) ----------------------------------
    void Serialize(arArchive& ar) override;
    // A copy with cloned spans; keeps the UUID but not the index. Null when a
    // span cannot be cloned.
    virtual std::unique_ptr<vdContour> Clone() const;
    // Writes the polygon points at tol from index 0 on (growing, never shrinking
    // the array); returns how many, or 0 on failure.
    virtual int Polygonize(std::vector<gePoint2>& out, double tol) const;
    virtual void InvalidateBoundingBox();

    // ---- path builder --------------------------------------------------------
    bool AddLine(const gePoint3& start, const gePoint3& end) override;
    bool AddArc(const gePoint3& start, const gePoint3& end, double bulge, double radius) override;
    bool CanContinueAt(const gePoint3& p) const override;
    bool StartAt(const gePoint3& p) override;

    // ---- accessors -----------------------------------------------------------
    int Count() const { return spans_.GetCount(); }
    bool IsEmpty() const { return spans_.IsEmpty(); }
    vdSpan* GetFirstSpan() const { return spans_.GetHead(); }
    vdSpan* GetLastSpan() const { return spans_.GetTail(); }
    // The first span's start / the last span's end; all DBL_MAX when empty.
    const gePoint3& StartPoint3D() const;
    const gePoint3& EndPoint3D() const;
    gePoint2 StartPoint2D() const { const gePoint3& p = StartPoint3D(); return {p.x, p.y}; }
    gePoint2 EndPoint2D() const { const gePoint3& p = EndPoint3D(); return {p.x, p.y}; }
    double Tolerance() const { return tolerance_; }
    void SetTolerance(double tol) { tolerance_ = tol; }
    int Id() const { return id_; }
    void SetId(int id) { id_ = id; }
    const utUuid& Uuid() const { return uuid_; }
    void SetUuid(const utUuid& u) { uuid_ = u; }
    int Index() const { return index_; }
    void SetIndex(int index) { index_ = index; }
    bool ForceOpen() const { return forceOpen_; }
    void SetForceOpen(bool f) { forceOpen_ = f; }
    bool CanJoinToParent() const { return canJoinToParent_; }
    void SetCanJoinToParent(bool b) { canJoinToParent_ = b; }

    // List walking with positions (null: none).
    const vdSpanList& Spans() const { return spans_; }
    Position GetHeadPosition() const { return spans_.GetHeadPosition(); }
    Position GetTailPosition() const { return spans_.GetTailPosition(); }
    vdSpan* GetNext(Position& pos) const { return vdSpanList::GetNext(pos); }
    vdSpan* GetPrev(Position& pos) const { return vdSpanList::GetPrev(pos); }
    vdSpan* GetAt(Position pos) const { return vdSpanList::GetAt(pos); }
    // As GetNext / GetPrev, wrapping from the tail to the head (head to tail).
    vdSpan* GetNextCyclic(Position& pos) const;
    vdSpan* GetPrevCyclic(Position& pos) const;
    vdSpan* GetSpanAt(int index) const;                 // null when out of range
    int IndexOfSpan(const vdSpan* span) const { return spans_.IndexOf(span); }
    Position GetSpanPosition(const vdSpan* span) const { return spans_.Find(span); }
    // Stores a span pointer at pos (the old one is neither deleted nor returned).
    void SetSpanAt(Position pos, vdSpan* span);
    vdContourSnapCache* GetSnapCache() { return &snapCache_; }

    // ---- tagged-record form ------------------------------------------------------
    std::uint32_t GetRecordSize() const;
    int WriteRecord(tfStreamIO* writer) const;
    int ReadRecord(tfStreamIO* reader);
    static int WriteSpanRecord(const vdSpan* span, tfStreamIO* writer);
    static int ReadSpanRecord(tfStreamIO* reader, std::unique_ptr<vdSpan>* out);

    // ---- building and editing ------------------------------------------------------
    bool CanAppendSpan(const vdSpan* span) const;
    // Takes ownership on success; on refusal the caller keeps the span.
    bool AppendSpan(vdSpan* span);
    bool AppendSpan(std::unique_ptr<vdSpan>& span);  // released on success
    bool CanAppendContour(const vdContour* other) const;
    // Moves the other's spans over, closing any gap at the midpoint; deletes other.
    bool AppendContour(vdContour* other);
    // On refusal the other contour is destroyed with the argument.
    bool AppendContour(std::unique_ptr<vdContour> other) {
        if (!AppendContour(other.get())) return false;
        other.release();  // deleted by the call
        return true;
    }

    bool AppendPoint(const gePoint3& p);
    bool AppendPoint(const gePoint2& p) { return AppendPoint(gePoint3{p.x, p.y, 0.0}); }
    bool AppendPoint(double x, double y) { return AppendPoint(gePoint3{x, y, 0.0}); }
    bool AppendPoint(double x, double y, double z) { return AppendPoint(gePoint3{x, y, z}); }
    bool AppendLine(const gePoint3& start, const gePoint3& end, int attribute = +vdSpanType::NormalLine);
    bool AppendLine(const gePoint2& start, const gePoint2& end, int attribute = +vdSpanType::NormalLine);
    bool AppendArc(const gePoint3& start, const gePoint3& end, double bulge, int attribute = +vdSpanType::Arc);
    bool AppendArc(const gePoint2& start, const gePoint2& end, double bulge, int attribute = +vdSpanType::Arc);
    bool AppendBezier(const gePoint3& start, const gePoint3& end, const gePoint2& control1,
                      const gePoint2& control2);
    bool AppendBezier(const gePoint2& start, const gePoint2& end, const gePoint2& control1,
                      const gePoint2& control2);
    bool AppendSpanAsLines(const vdSpan* span, double tol);

    bool LineTo(const gePoint3& p, int attribute = +vdSpanType::NormalLine);
    bool LineTo(double x, double y, double z) { return LineTo(gePoint3{x, y, z}); }
    bool LineTo(double x, double y);   // keeps the current end's z
    bool LineTo(const gePoint2& p) { return LineTo(gePoint3{p.x, p.y, 0.0}); }
    bool ArcTo(const gePoint3& end, double bulge);
    bool ArcTo(const gePoint2& end, double bulge) { return ArcTo(gePoint3{end.x, end.y, 0.0}, bulge); }
    bool ArcTo(const gePoint2& end, const gePoint2& centre, bool anticlockwise);
    bool BezierTo(const gePoint3& end, const gePoint2& control1, const gePoint2& control2);
    bool BezierTo(const gePoint2& end, const gePoint2& control1, const gePoint2& control2) {
        return BezierTo(gePoint3{end.x, end.y, 0.0}, control1, control2);
    }

    bool InsertBefore(Position pos, vdSpan* span);   // leaves the caches untouched
    bool InsertAfter(Position pos, vdSpan* span);
    std::unique_ptr<vdSpan> RemoveHead();
    std::unique_ptr<vdSpan> RemoveTail();
    std::unique_ptr<vdSpan> RemoveAt(Position pos);
    bool DeleteHead();
    bool DeleteTail();
    void DeleteAllSpans();
    void DeleteSpanRange(Position first, Position last);
    bool DeleteSpanPair(Position a, Position b);
    bool RemoveSpansBetween(Position a, Position b);
    // Stores newSpan in old's place; old is neither deleted nor returned.
    bool ReplaceSpan(vdSpan* oldSpan, vdSpan* newSpan);

    std::unique_ptr<vdContour> SplitAtSpan(vdSpan* span, bool deleteSpan);
    bool SplitLineSpan(Position pos, double t);
    bool SetStartAtParameter(vdSpan* span, double t, bool reorder, vdSpan** first, vdSpan** second);
    bool MergeAdjacentSpans(vdSpan* a, vdSpan* b);
    // Takes other (deleted on success).
    bool ReplaceSpanRange(vdSpan* first, vdSpan* last, vdContour* other);
    // Takes inner (deleted on success).
    bool LinkInContour(vdContour* inner, double linkDistance, bool anySpan);

    bool SetStartSpan(vdSpan* span);
    bool ReorderStartPoint(const gePoint2& p);
    bool ReorderStartPoint(int spanIndex, double t);
    bool ReorderStartNearContour(const vdContour* other);
    bool SetStartAtLowestZ();
    bool Reverse();
    bool CloseIfNearlyClosed(double tol);

    // ---- measures and queries --------------------------------------------------------
    bool ForEachPolygonPoint(vdPolygonPointFn fn, void* context, bool keepArcs, double tol) const;
    double Length() const;
    double SignedArea() const;     // cached; positive = anticlockwise
    double ComputeSignedArea() const;  // measured afresh, the cache untouched
    double Area() const;
    bool IsClockwise() const;
    bool IsAntiClockwise() const;  // zero area counts as anticlockwise
    gePoint2 CentreOfGravity() const;   // cached
    gePoint2 ComputeCentroid() const;   // not cached
    const geBox2& BoundingBox2D() const;  // cached
    geBox3 BoundingBox3D() const;
    bool GetZRange(double& minZ, double& maxZ) const;
    double GetLeadInLength(double tol) const;

    bool IsClosed() const;
    bool IsOpen() const { return !IsClosed(); }
    bool IsSinglePoint() const;
    bool ContainsArcs() const;
    bool ContainsBeziers() const;
    Position FindCorner(Position from, double angleDegrees, double minLength) const;
    bool HasCorner(double angleDegrees, double minLength) const;
    bool GetNeighbours(Position pos, vdSpan** prev, vdSpan** next) const;
    gePoint2 LowestPoint() const;

    bool IsPointInside(const gePoint2& p, double tol) const;
    gePoint2 FindClosestPoint(const gePoint2& p, int* spanIndex, double* param, double tol) const;
    gePoint2 FindClosestPointInRange(const gePoint2& p, double range, bool fromHead, int* spanIndex,
                                     double* param, double tol) const;

private:
    // Moves the last span's end to the midpoint of it and s, and returns that
    // midpoint (s itself on an empty contour): the joining rule.
    gePoint3 JoinAt(const gePoint3& s);

    vdSpanList spans_;
    int id_ = -1;
    double tolerance_ = 1.0;
    // Caches, filled lazily by the const queries.
    mutable bool areaValid_ = false;
    mutable double area_ = 0.0;
    mutable geBox2 box_;
    mutable gePoint2 centre_;
    bool canJoinToParent_ = false;
    bool forceOpen_ = false;
    utUuid uuid_{};
    int index_ = -1;
    mutable vdContourSnapCache snapCache_{this};
};

// One edge step of the crossing-number inside test: toggles `inside` when the
// horizontal ray from p towards +x crosses the edge q-r.
void ToggleRayCrossing(const gePoint2& p, const gePoint2& q, const gePoint2& r, bool& inside);
