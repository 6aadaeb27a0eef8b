#pragma once
// The curve a text block lays its lines along, and the walker that steps along it.
//
// txtBaseCurve keeps the curve twice: the owned vdContour (what is saved and
// transformed) and a polyline of it with the length of each segment (what the
// layout walks). The polyline is derived: rebuilt from the contour after reading
// and on construction, and transformed together with it.
//
//     txtBaseCurve curve({0, 0}, {3000, 0});
//     txtCurveWalker w;  w.Start(&curve, 5.0, txtCurveWalker::kMiddle);
//     w.GetPoint();   // (1500, 5)
//
// Units are the document's drawing units. A base curve whose contour is
// missing, empty or gives fewer than two polyline points is kept but not usable
// (IsUsable); the text block checks before laying text on it.
//
// Stored form, version 1: i32 1, the contour as a vdContour object or null.
// Any other version throws "txtBaseCurve::Serialize - wrong version".
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "arObject.h"
#include "gePoint.h"

class geMatrix3;
class vdContour;

class txtBaseCurve : public arObject {
    AR_DECLARE_SERIAL(txtBaseCurve)
public:
    static constexpr std::int32_t kVersion = 1;
    // Shortest segment kept: coincident points still give a walkable segment.
    static constexpr double kMinSegmentLength = 1e-10;

    txtBaseCurve();
    // A straight curve: one line (contour id -1, tolerance 0.001).
    txtBaseCurve(const gePoint2& start, const gePoint2& end);
    // A copy of the contour when it is given and not empty; otherwise no contour.
    explicit txtBaseCurve(const vdContour* contour);
    txtBaseCurve(const txtBaseCurve&) = delete;
    txtBaseCurve& operator=(const txtBaseCurve&) = delete;
    ~txtBaseCurve() override;

    void Serialize(arArchive& ar) override;

    // Rebuilds the polyline from the contour at ten times its tolerance; false
    // without a contour, for an empty one or fewer than two points.
    bool Rebuild();
    bool IsUsable() const { return contour_ && points_.size() >= 2; }

    const vdContour* GetContour() const { return contour_.get(); }
    const std::vector<gePoint2>& GetPoints() const { return points_; }
    const std::vector<double>& GetSegmentLengths() const { return segmentLengths_; }
    int GetSegmentCount() const { return static_cast<int>(segmentLengths_.size()); }
    double GetLength() const { return length_; }

    // First, last and halfway polyline points; invalid when not usable.
    gePoint2 GetStartPoint() const;
    gePoint2 GetEndPoint() const;
    gePoint2 GetMidPoint() const;

    // Maps the contour and every polyline point; the polyline is not rebuilt.
    void Transform(const geMatrix3& matrix);

private:
    void ComputeLengths();

    std::unique_ptr<vdContour> contour_;
    std::vector<gePoint2> points_;
    std::vector<double> segmentLengths_;
    double length_ = 0.0;
};

// Stands at a distance along a base curve's polyline and a perpendicular offset
// from it (along the left-hand normal). A plain value made on the stack by each
// walk; borrows the curve.
class txtCurveWalker {
public:
    enum Mode : int { kStart = 0, kEnd = 1, kMiddle = 2 };

    void Start(const txtBaseCurve* curve, double offset, int mode);
    // Puts the walker at the start, end or middle, then advances it by shift
    // without wrapping; false only for an unknown mode (nothing changes).
    bool MoveTo(double shift, int mode);
    // Steps along the curve. Without wrapping it stops at the end it ran into and
    // fails; with wrapping the distance is reduced modulo the length. A step that
    // is not finite fails without moving.
    bool Advance(double step, bool wrap);

    // The point on the current segment plus offset times its normal; invalid
    // when the curve has no segment.
    gePoint2 GetPoint() const;
    // The left-hand normal of the current segment; (0, 1) for a segment shorter
    // than 1e-15 squared, or without a segment.
    geVector2 GetNormal() const;

    double GetDistance() const { return distance_; }
    double GetOffset() const { return offset_; }
    int GetSegment() const { return segment_; }

private:
    void PlaceAtStart();
    void PlaceAtEnd();
    // Walks from the current segment to distance d in [0, length].
    bool WalkTo(double d, bool forward);
    bool HasSegments() const;

    const txtBaseCurve* curve_ = nullptr;
    double offset_ = 0.0;
    double distance_ = 0.0;
    std::int32_t segment_ = 0;
    double segmentDistance_ = 0.0;
};
