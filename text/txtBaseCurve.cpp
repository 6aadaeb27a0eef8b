/*
 * Keeps a curve as a contour together with a polyline and its segment lengths, and steps along
 * that polyline by distance. Construction and loading go through Rebuild, which derives the
 * polyline from the contour; Transform maps both and measures the lengths again. The walker
 * borrows the curve and tracks a segment, the distance within it and the total distance, which
 * must agree with each other. It has to be started again after the curve changes, because its
 * position refers to the old lengths.
 */
#include "txtBaseCurve.h"

#include <algorithm>
#include <cmath>

#include "arArchive.h"
#include "geMatrix.h"
#include "vdContour.h"
#include "txtSupport.h"
#include "vdContourTransform.h"

AR_IMPLEMENT_SERIAL(txtBaseCurve, arObject, 1)

namespace {
// Tolerance of a straight base line's contour.
constexpr double kLineTolerance = 0.001;
// The polyline follows the contour at this multiple of its own tolerance.
constexpr double kChordFactor = 10.0;
// Finest chord tolerance: a contour read with a tiny or broken tolerance must
// not ask for millions of points.
constexpr double kMinChord = 1e-6;
// Segments shorter than this are lengthened to kMinSegmentLength.
constexpr double kZeroSegment = 1e-16;
// Squared length below which a segment's normal is taken as (0, 1).
constexpr double kTinySegmentSq = 1e-15;
// A wrapped walk needs a curve at least this long (drawing units).
constexpr double kMinWrapLength = 1e-6;
}  // namespace

txtBaseCurve::txtBaseCurve() = default;

txtBaseCurve::txtBaseCurve(const gePoint2& start, const gePoint2& end)
    : contour_(std::make_unique<vdContour>(-1, kLineTolerance)) {
    // A refused line drops the contour, so Rebuild finds nothing and the curve reports itself
    // unusable.
    if (!contour_->AppendLine(start, end)) contour_.reset();
    Rebuild();
}

txtBaseCurve::txtBaseCurve(const vdContour* contour) {
    // Cloning leaves the caller's contour with the caller; later transforms of this curve do not
    // touch it.
    if (contour && !contour->IsEmpty()) contour_ = contour->Clone();
    Rebuild();
}

txtBaseCurve::~txtBaseCurve() = default;

void txtBaseCurve::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion;
        ar.WriteObject(contour_.get());
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version != kVersion) throw arException("txtBaseCurve::Serialize - wrong version");
    contour_ = ar.ReadObjectAs<vdContour>();
    Rebuild();
}

bool txtBaseCurve::Rebuild() {
    if (!contour_ || contour_->IsEmpty()) return false;
    points_.clear();
    segmentLengths_.clear();
    length_ = 0.0;
    double chord = kChordFactor * contour_->Tolerance();
    // The negated test also replaces a NaN tolerance. A straight line's tolerance of 0.001 gives a
    // chord tolerance of 0.01.
    if (!(chord >= kMinChord)) chord = kMinChord;
    const int n = contour_->Polygonize(points_, chord);
    // Polygonize's result sets the number of points kept, with a negative one taken as none. A
    // single point cannot form a segment, so it is dropped below.
    points_.resize(static_cast<std::size_t>(std::max(n, 0)));
    if (points_.size() < 2) {
        points_.clear();
        return false;
    }
    ComputeLengths();
    return true;
}

// Keeps one length fewer than there are points: entry i belongs to the segment from point i to
// point i + 1. No entry is zero, which GetPoint needs for its division.
void txtBaseCurve::ComputeLengths() {
    segmentLengths_.clear();
    length_ = 0.0;
    for (std::size_t i = 1; i < points_.size(); ++i) {
        double d = std::hypot(points_[i].x - points_[i - 1].x, points_[i].y - points_[i - 1].y);
        if (!(d >= kZeroSegment)) d = kMinSegmentLength;  // also a NaN from a degenerate map
        segmentLengths_.push_back(d);
        length_ += d;
    }
}

gePoint2 txtBaseCurve::GetStartPoint() const { return points_.empty() ? gePoint2{} : points_.front(); }
gePoint2 txtBaseCurve::GetEndPoint() const { return points_.empty() ? gePoint2{} : points_.back(); }

// Halfway by distance along the polyline, which on a bent curve differs from the middle of the
// straight line between its ends.
gePoint2 txtBaseCurve::GetMidPoint() const {
    txtCurveWalker w;
    w.Start(this, 0.0, txtCurveWalker::kMiddle);
    return w.GetPoint();
}

void txtBaseCurve::Transform(const geMatrix3& matrix) {
    if (!txtSupport::IsFiniteMatrix(matrix)) return;
    // The leading :: is needed because the member of the same name hides the free function.
    if (contour_) ::Transform(*contour_, matrix);
    for (gePoint2& p : points_) p = matrix * p;
    // Scaling changes distances, so the lengths are measured again; the number of segments stays
    // the same.
    if (points_.size() >= 2) ComputeLengths();
}

// ---- walker -----------------------------------------------------------------------

void txtCurveWalker::Start(const txtBaseCurve* curve, double offset, int mode) {
    curve_ = curve;
    offset_ = offset;
    MoveTo(0.0, mode);
}

bool txtCurveWalker::HasSegments() const { return curve_ && curve_->GetSegmentCount() > 0; }

void txtCurveWalker::PlaceAtStart() {
    segment_ = 0;
    distance_ = 0.0;
    segmentDistance_ = 0.0;
}

// Stands at the far end of the last segment rather than past it, so segment_ remains a valid
// index.
void txtCurveWalker::PlaceAtEnd() {
    if (!HasSegments()) return PlaceAtStart();
    segment_ = curve_->GetSegmentCount() - 1;
    distance_ = curve_->GetLength();
    segmentDistance_ = curve_->GetSegmentLengths()[static_cast<std::size_t>(segment_)];
}

bool txtCurveWalker::MoveTo(double shift, int mode) {
    switch (mode) {
    case kStart:
        PlaceAtStart();
        break;
    case kEnd:
        PlaceAtEnd();
        break;
    case kMiddle:
        PlaceAtStart();
        if (curve_) Advance(curve_->GetLength() / 2, false);
        break;
    default:
        return false;
    }
    // The result is ignored, so a shift that runs off the curve stops at its end and still counts
    // as success. On a curve of length 100, kMiddle with shift 70 ends at 100.
    Advance(shift, false);
    return true;
}

bool txtCurveWalker::Advance(double step, bool wrap) {
    if (step == 0.0) return true;  // exact: no move asked
    if (!std::isfinite(step) || !HasSegments()) return false;
    const double length = curve_->GetLength();
    if (!(length > 0.0)) return false;
    double d = distance_ + step;
    // Landing exactly on the length stays at the end, even with wrapping on.
    if (d >= 0.0 && d <= length) return WalkTo(d, step > 0.0);
    if (!wrap) {
        // The walker does move here, to the end it ran into, although the step is reported as
        // failed.
        if (d > length)
            PlaceAtEnd();
        else
            PlaceAtStart();
        return false;
    }
    if (length < kMinWrapLength) return false;
    // One reduction, whatever the step: a huge step must not loop round the curve.
    d = std::fmod(d, length);
    // fmod keeps the sign of its input. On a length of 100, going from 10 by -130 gives -120, then
    // -20, and finally 80.
    if (d < 0.0) d += length;
    d = std::clamp(d, 0.0, length);
    PlaceAtStart();
    WalkTo(d, true);
    return true;
}

bool txtCurveWalker::WalkTo(double d, bool forward) {
    const std::vector<double>& lengths = curve_->GetSegmentLengths();
    const int last = static_cast<int>(lengths.size()) - 1;
    double segmentStart = distance_ - segmentDistance_;
    if (forward) {
        // A distance exactly on a joint stays in the segment the walk came from. With two segments
        // of 10, reaching 10 forwards stops in segment 0, and backwards from 15 in segment 1; the
        // point is the same but the normal may differ.
        while (segment_ < last && d > segmentStart + lengths[static_cast<std::size_t>(segment_)]) {
            segmentStart += lengths[static_cast<std::size_t>(segment_)];
            ++segment_;
        }
        const double reached = segmentStart + lengths[static_cast<std::size_t>(segment_)];
        if (d > reached) {  // rounding ran past the last segment
            PlaceAtEnd();
            return d == reached;
        }
    } else {
        while (segment_ > 0 && d < segmentStart) {
            --segment_;
            segmentStart -= lengths[static_cast<std::size_t>(segment_)];
        }
        // Removes the rounding left by repeated subtraction, since the first segment starts at
        // exactly 0.
        if (segment_ == 0) segmentStart = 0.0;
    }
    segmentDistance_ = std::max(0.0, d - segmentStart);
    distance_ = d;
    return true;
}

gePoint2 txtCurveWalker::GetPoint() const {
    if (!HasSegments()) return {};
    const std::vector<gePoint2>& points = curve_->GetPoints();
    const gePoint2& a = points[static_cast<std::size_t>(segment_)];
    const gePoint2& b = points[static_cast<std::size_t>(segment_) + 1];
    const double length = curve_->GetSegmentLengths()[static_cast<std::size_t>(segment_)];
    // The clamp keeps the point between a and b despite rounding. From (0, 0) to (10, 0) with
    // distance 4 and offset 5, the result is (4, 5).
    const double f = std::clamp(segmentDistance_ / length, 0.0, 1.0);
    gePoint2 p{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
    if (offset_ != 0.0) {
        const geVector2 n = GetNormal();
        p.x += offset_ * n.x;
        p.y += offset_ * n.y;
    }
    return p;
}

geVector2 txtCurveWalker::GetNormal() const {
    if (!HasSegments()) return {0.0, 1.0};
    const std::vector<gePoint2>& points = curve_->GetPoints();
    const gePoint2& a = points[static_cast<std::size_t>(segment_)];
    const gePoint2& b = points[static_cast<std::size_t>(segment_) + 1];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double sq = dx * dx + dy * dy;
    if (!(sq >= kTinySegmentSq)) return {0.0, 1.0};
    const double len = std::sqrt(sq);
    // A quarter turn to the left of the direction of travel: (3, 4) gives (-0.8, 0.6). The normal
    // is constant within a segment and changes abruptly at a joint.
    return {-dy / len, dx / len};
}
