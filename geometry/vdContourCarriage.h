#pragma once
// A position on a contour: the index of a span and a parameter along it.
//
// The carriage does not point to its contour. Every operation that needs the
// geometry takes the contour as an argument, so one carriage can be kept beside
// a contour, saved with it and moved along it (tabs, lead-in and lead-out
// placement, start-point searches). It is a plain value and owns nothing.
//
// The parameter is the span's own, the one PointAtParameter and the closest-point
// search use. Moves measure distance along the spans (each span's GetLength at
// the contour's tolerance) and turn it into that parameter: in proportion on a
// line, by the angle swept on an arc (whose parameter is not proportional to
// its length), by the length along the curve on a Bézier. On a closed contour a
// move wraps round the start, for at most twice the span count of span steps; on
// an open contour it stops at the ends, where it is clamped.
#include <cstdint>

#include "arObject.h"
#include "gePoint.h"

class vdContour;

class vdContourCarriage : public arObject {
    AR_DECLARE_SERIAL(vdContourCarriage)
public:
    // Invalid: span index -1, parameter 0.
    vdContourCarriage() = default;
    vdContourCarriage(const vdContourCarriage& other) = default;
    vdContourCarriage& operator=(const vdContourCarriage& other) = default;
    // Takes the values when spanIndex >= 0 and 0 <= spanParameter <= 1, and is
    // invalid otherwise.
    vdContourCarriage(int spanIndex, double spanParameter);
    // At the point of the contour closest to p; invalid when the contour is null
    // or empty or no span answers.
    vdContourCarriage(const vdContour* contour, const gePoint2& p);
    ~vdContourCarriage() override = default;

    bool IsInvalid() const { return spanIndex_ < 0; }
    int SpanIndex() const { return spanIndex_; }
    double SpanParameter() const { return spanParameter_; }

    // The point at the carriage (the span's PointAtParameter at the contour's
    // tolerance); the invalid point when the contour is null or empty, the
    // carriage is invalid or the index names no span.
    gePoint2 Position(const vdContour* contour) const;
    // Moves to the contour point closest to p and returns it. Returns the invalid
    // point and leaves the carriage as it was when the contour is null or empty,
    // p is invalid or no span answers.
    gePoint2 UpdatePosition(const vdContour* contour, const gePoint2& p);

    // Moves by a signed distance along the contour: forwards when positive,
    // backwards when negative, nowhere (successfully) for 0. False when the
    // contour is null or empty, the carriage is invalid or the distance is not a
    // number or infinite.
    bool Move(const vdContour* contour, double distance);
    // Moves by distance >= 0 towards the end. On an open contour a move past the
    // end leaves the carriage clamped at (last span, 1) and succeeds only when it
    // overshot by less than ten times the contour's tolerance. On a closed
    // contour it wraps; a move needing more than twice the span count of span
    // steps fails. A failed move leaves the carriage where it was, apart from
    // the clamping at the end.
    bool MoveForward(const vdContour* contour, double distance);
    // The mirror image of MoveForward, towards the start (clamped at (0, 0)).
    bool MoveBackward(const vdContour* contour, double distance);

    // Version 1: the version, the span index (32-bit) and the parameter (double).
    // A newer version is refused with "vdContourCarriage::Serialize - wrong
    // version"; values read that break the invariant make the carriage invalid.
    void Serialize(arArchive& ar) override;

    bool operator==(const vdContourCarriage& other) const {
        return spanIndex_ == other.spanIndex_ && spanParameter_ == other.spanParameter_;
    }

private:
    // Both moves: d >= 0 along the contour in the given direction.
    bool MoveAlong(const vdContour* contour, double d, bool forward);

    std::int32_t spanIndex_ = -1;
    double spanParameter_ = 0.0;
};
