#pragma once
// The span: one piece of a contour (line, arc, cubic Bézier or a single point).
//
// vdSpan fixes the protocol every kind answers (clone, split, walk the polygon
// points at a tolerance, reverse, measure, transform, closest point, control
// points, tangents, snap points, archive), so contours, offsetting, toolpaths and
// the script interface work without knowing the kind. Operations a kind does not
// support answer with the base behaviour: an invalid (DBL_MAX) point or vector,
// DBL_MAX as a distance, false, 0 or null.
//
// Parameters run from 0 at the start to 1 at the end. `tol` is a chord tolerance
// in drawing units; kinds that need no approximation ignore it. Geometry is
// planar: z is carried through but parameters, lengths and closest points work
// in x and y.
#include <memory>
#include <type_traits>
#include <vector>

#include "arObject.h"
#include "gePoint.h"
#include "utSmallPool.h"

class geMatrix3;
class geMatrix4;
struct vdSnapPoint;

// The span kind, kept in the low 8 bits of a span's attribute.
enum class vdSpanType : int {
    Undefined = -1,
    Arc = 0,
    NormalLine = 1,
    TempLine1 = 2,     // V-groove band line from an excluded corner edge
    TempLine2 = 3,     // connectors of V-groove band paths
    TempLine3 = 4,
    Point = 5,         // a plain vdSpan of this kind is a single point
    Bezier = 6,
    TabLine = 7,
    LeadInLine = 8,
    LeadOutLine = 9,
    OvercutLine = 10,
    LeadInArc = 11,
    LeadOutArc = 12,
    OvercutArc = 13,
    LinkInLine = 14,   // link from a contour to an inner contour taken into it
    LinkOutLine = 15,  // link from the inner contour back
};
constexpr int operator+(vdSpanType t) { return static_cast<int>(t); }

class vdSpan;

// Called once per polygon point: the point, its position (0 first, 1 between,
// 2 last), the span, a kind code (1 for a point that ends a straight piece; an
// arc walked with keepArcs passes its own kind) and the caller's context.
// Returning false stops the walk.
using vdPolygonPointFn = bool (*)(const gePoint3& p, int position, const vdSpan& span, int kind,
                                  void* context);

class vdSpan : public arObject {
    AR_DECLARE_SERIAL(vdSpan)
public:
    vdSpan() = default;
    vdSpan(const gePoint3& start, const gePoint3& end, vdSpanType kind);
    explicit vdSpan(const gePoint3& point);  // a single point (kind Point)
    // Kills any script value of the span (a script may hold one borrowed).
    ~vdSpan() override;
    // Spans come and go by the hundred thousand (loading, offsetting): no malloc each.
    UT_SMALL_POOL_OPERATORS

    // ---- the protocol --------------------------------------------------------
    void Serialize(arArchive& ar) override;
    // A copy; the base copies only a Point span, and is null otherwise.
    virtual std::unique_ptr<vdSpan> Clone() const;
    // Splits at t into two new spans (either may be null at the ends).
    virtual bool SplitAtParameter(double t, std::unique_ptr<vdSpan>& first,
                                  std::unique_ptr<vdSpan>& second) const;
    virtual bool ForEachPolygonPoint(vdPolygonPointFn fn, void* context, bool keepArcs, double tol) const;
    virtual bool Reverse();
    // Planar length of the polygonisation at tol (a tol <= 0 means 0.01); 0 for a Point.
    virtual double GetLength(double tol) const;
    virtual bool Transform3D(const geMatrix4& m);
    virtual bool Transform(const geMatrix3& m);
    // Squared distance from p to the span; param and closest may be null.
    virtual double ClosestDistSq(const gePoint2& p, double* param, gePoint2* closest, double tol) const;
    virtual gePoint2 PointAtParameter(double t, double tol) const;
    virtual void SetStartPoint2D(const gePoint2& p);
    virtual void SetStartPoint3D(const gePoint3& p);
    virtual void SetEndPoint2D(const gePoint2& p);
    virtual void SetEndPoint3D(const gePoint3& p);
    virtual int NumberOfControlPoints() const;
    virtual gePoint2 GetControlPointPosition(int index) const;
    virtual bool MoveControlPoint(int index, const gePoint2& p);
    virtual bool IsControlPointOffCurve(int index) const;
    virtual geVector2 StartVector(bool normalise) const;
    virtual geVector2 EndVector(bool normalise) const;
    virtual int NumberOfSnapPoints() const;
    virtual void GetSnapPoint(int index, double tol, vdSnapPoint& out) const;

    // ---- kind ----------------------------------------------------------------
    int Attribute() const { return attribute_; }
    void SetAttribute(int attribute) { attribute_ = attribute; }
    // The low 8 bits of the attribute: an Undefined span reports 255.
    int Type() const { return attribute_ & 0xFF; }
    void SetType(vdSpanType t) { attribute_ = (attribute_ & ~0xFF) | (+t & 0xFF); }
    bool IsType(vdSpanType t) const { return Type() == (+t & 0xFF); }
    bool IsLineType() const;
    bool IsArcType() const;
    bool IsBezierType() const { return Type() == +vdSpanType::Bezier; }
    bool IsLeadInType() const { const int k = Type(); return k == 8 || k == 11; }
    bool IsLeadOutType() const { const int k = Type(); return k == 9 || k == 12; }
    bool IsOvercutType() const { const int k = Type(); return k == 10 || k == 13; }

    // ---- end points ------------------------------------------------------------
    const gePoint3& StartPoint3D() const { return start_; }
    const gePoint3& EndPoint3D() const { return end_; }
    gePoint2 StartPoint2D() const { return {start_.x, start_.y}; }
    gePoint2 EndPoint2D() const { return {end_.x, end_.y}; }
    // Distance from start to end in 3-D (z included), unlike GetLength.
    double ChordLength() const;

    // Appends the polygon points at tol, leaving out the first unless
    // includeFirst; returns how many were appended.
    int Polygonize(std::vector<gePoint2>& out, double tol, bool includeFirst) const;
    int Polygonize3D(std::vector<gePoint3>& out, double tol, bool includeFirst) const;

    // Walks the polygon points with any callable taking (point, position, span, kind).
    template <class F>
    bool ForEachPoint(F&& f, bool keepArcs, double tol) const {
        return ForEachPolygonPoint(
            [](const gePoint3& p, int pos, const vdSpan& s, int kind, void* ctx) {
                return (*static_cast<std::remove_reference_t<F>*>(ctx))(p, pos, s, kind);
            },
            const_cast<void*>(static_cast<const void*>(std::addressof(f))), keepArcs, tol);
    }

protected:
    vdSpan(const vdSpan&) = default;
    vdSpan& operator=(const vdSpan&) = default;

    // The split cases at the ends: for t <= 0 the whole span (a clone) goes to
    // second, for t >= 1 to first. Returns false when t lies inside, with both
    // outputs cleared; otherwise `result` is the split's result (false for a NaN t).
    bool SplitAtEnd(double t, std::unique_ptr<vdSpan>& first, std::unique_ptr<vdSpan>& second,
                    bool& result) const;
    // start + t (end - start) on all three coordinates.
    gePoint3 LinePoint3D(double t) const;

    int attribute_ = -1;
    gePoint3 start_;
    gePoint3 end_;

    friend std::unique_ptr<vdSpan> ReadSpan(arArchive& ar);  // makes plain spans from their fields
};

// Reads a span of any class derived from vdSpan; null for the null tag.
std::unique_ptr<vdSpan> ReadSpan(arArchive& ar);

class vdLineSpan : public vdSpan {
    AR_DECLARE_SERIAL(vdLineSpan)
public:
    vdLineSpan() = default;
    vdLineSpan(const gePoint3& start, const gePoint3& end, vdSpanType kind = vdSpanType::NormalLine)
        : vdSpan(start, end, kind) {}

    // Projection parameter of p on start-end in x and y, clamped to [0, 1].
    double ClosestParameterToPoint(const gePoint2& p) const;

    void Serialize(arArchive& ar) override;
    std::unique_ptr<vdSpan> Clone() const override;
    bool SplitAtParameter(double t, std::unique_ptr<vdSpan>& first,
                          std::unique_ptr<vdSpan>& second) const override;
    bool ForEachPolygonPoint(vdPolygonPointFn fn, void* context, bool keepArcs, double tol) const override;
    double ClosestDistSq(const gePoint2& p, double* param, gePoint2* closest, double tol) const override;
    gePoint2 PointAtParameter(double t, double tol) const override;
    // end - start in x and y; (1, 0) when shorter than about 3e-10.
    geVector2 StartVector(bool normalise) const override;
    geVector2 EndVector(bool normalise) const override { return StartVector(normalise); }
};

// A line that carries the data of a holding tab: its height and the fraction of
// it at each end (a ramped tab has different fractions).
class vdTabLineSpan : public vdLineSpan {
    AR_DECLARE_SERIAL(vdTabLineSpan)
public:
    vdTabLineSpan() = default;
    vdTabLineSpan(const gePoint3& start, const gePoint3& end, double thickness);

    double Thickness() const { return thickness_; }
    void SetThickness(double t) { thickness_ = t; }
    double StartZParameter() const { return startZParameter_; }
    double EndZParameter() const { return endZParameter_; }
    bool Is3D() const { return startZParameter_ != endZParameter_; }
    // Stores both fractions clamped to [0, 1].
    void Set3dTabParameters(double startZ, double endZ);
    // Sets (absolute) or raises the ends' z by fraction x thickness.
    void ApplyZParameters(bool absolute);

    void Serialize(arArchive& ar) override;
    // The copy keeps ends and thickness; its Z fractions are back at 1.
    std::unique_ptr<vdSpan> Clone() const override;
    bool SplitAtParameter(double t, std::unique_ptr<vdSpan>& first,
                          std::unique_ptr<vdSpan>& second) const override;

private:
    double thickness_ = 0.0;
    double startZParameter_ = 1.0;
    double endZParameter_ = 1.0;
};
