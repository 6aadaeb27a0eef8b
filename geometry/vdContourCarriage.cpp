#include "vdContourCarriage.h"

#include <algorithm>
#include <cmath>

#include "arArchive.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContour.h"

AR_IMPLEMENT_SERIAL(vdContourCarriage, arObject, 1)

namespace {

using ListPos = vdContour::Position;

// A move that runs past the end of an open contour by less than this many
// tolerances still counts as reaching the end.
constexpr double kOvershootTolerances = 10.0;

bool IsValidPlace(int spanIndex, double spanParameter) {
    return spanIndex >= 0 && spanParameter >= 0.0 && spanParameter <= 1.0;
}

// The length the walk uses for a span. A length that is not a positive finite
// number (a degenerate span, or one read from a damaged file) counts as 0: the
// walk steps over such a span instead of dividing by its length.
double WalkLength(const vdSpan* span, double tol) {
    const double length = span->GetLength(tol);
    return (length > 0.0 && std::isfinite(length)) ? length : 0.0;
}

// The walk measures distance along a span, but the carriage holds the span's own
// parameter, the one PointAtParameter and the closest-point search use. On a
// line the two are the same; on an arc the parameter is the rational one, which
// runs faster than the length near the middle of the arc. These convert between
// the span's parameter and the fraction of its length, in closed form: the point
// at parameter t lies at the angle theta/2 + 2 atan(b (2t - 1)) from the start,
// theta = 4 atan(b) the arc's signed sweep.
const vdArcSpan* CurvedArc(const vdSpan* span) {
    const auto* arc = span->IsArcType() ? dynamic_cast<const vdArcSpan*>(span) : nullptr;
    if (!arc || !(std::fabs(arc->Bulge()) > 1e-12) || !std::isfinite(arc->Bulge())) return nullptr;
    return arc;
}

// On a Bézier the parameter crowds towards the end with the shorter handle; the
// length along the curve is measured and inverted numerically.
const vdBezierSpan* AsBezier(const vdSpan* span) {
    return dynamic_cast<const vdBezierSpan*>(span);
}

double LengthFractionOfParameter(const vdSpan* span, double t) {
    if (const vdBezierSpan* bezier = AsBezier(span)) {
        const vdBezierRecord r = bezier->Record();
        const double total = BezierLengthTo(r, 1.0);
        return total > 0.0 && std::isfinite(total) ? std::clamp(BezierLengthTo(r, t) / total, 0.0, 1.0) : t;
    }
    const vdArcSpan* arc = CurvedArc(span);
    if (!arc) return t;
    const double b = arc->Bulge();
    const double sweep = 4.0 * std::atan(b);
    return std::clamp(0.5 + 2.0 * std::atan(2.0 * b * (t - 0.5)) / sweep, 0.0, 1.0);
}

double ParameterOfLengthFraction(const vdSpan* span, double f) {
    if (const vdBezierSpan* bezier = AsBezier(span)) return BezierParameterAtLengthFraction(bezier->Record(), f);
    const vdArcSpan* arc = CurvedArc(span);
    if (!arc) return f;
    const double b = arc->Bulge();
    const double sweep = 4.0 * std::atan(b);
    return std::clamp(0.5 + std::tan(sweep * (2.0 * f - 1.0) / 4.0) / (2.0 * b), 0.0, 1.0);
}

ListPos PositionOfIndex(const vdContour& c, int index) {
    ListPos pos = c.GetHeadPosition();
    for (int i = 0; pos && i < index; ++i) pos = vdSpanList::Next(pos);
    return pos;
}

}  // namespace

vdContourCarriage::vdContourCarriage(int spanIndex, double spanParameter) {
    if (IsValidPlace(spanIndex, spanParameter)) {
        spanIndex_ = spanIndex;
        spanParameter_ = spanParameter;
    }
}

vdContourCarriage::vdContourCarriage(const vdContour* contour, const gePoint2& p) {
    if (contour && !contour->IsEmpty()) UpdatePosition(contour, p);
}

gePoint2 vdContourCarriage::Position(const vdContour* contour) const {
    if (!contour || contour->IsEmpty() || IsInvalid()) return gePoint2{};
    const vdSpan* span = contour->GetSpanAt(spanIndex_);
    if (!span) return gePoint2{};
    return span->PointAtParameter(spanParameter_, contour->Tolerance());
}

gePoint2 vdContourCarriage::UpdatePosition(const vdContour* contour, const gePoint2& p) {
    if (!contour || contour->IsEmpty() || p.IsInvalid()) return gePoint2{};
    int index = -1;
    double t = 0.0;
    const gePoint2 q = contour->FindClosestPoint(p, &index, &t, 0.0);
    // No span answered (a lone Point has no closest point): nothing to move to.
    if (q.IsInvalid() || !IsValidPlace(index, t)) return gePoint2{};
    spanIndex_ = index;
    spanParameter_ = t;
    return q;
}

bool vdContourCarriage::Move(const vdContour* contour, double distance) {
    if (!contour || contour->IsEmpty() || IsInvalid() || !std::isfinite(distance)) return false;
    if (distance == 0.0) return true;
    return distance > 0.0 ? MoveForward(contour, distance) : MoveBackward(contour, -distance);
}

bool vdContourCarriage::MoveForward(const vdContour* contour, double d) { return MoveAlong(contour, d, true); }

bool vdContourCarriage::MoveBackward(const vdContour* contour, double d) { return MoveAlong(contour, d, false); }

bool vdContourCarriage::MoveAlong(const vdContour* contour, double d, bool forward) {
    if (!contour || contour->IsEmpty() || IsInvalid() || !(d >= 0.0) || !std::isfinite(d)) return false;
    if (d == 0.0) return true;
    const vdContour& c = *contour;
    ListPos pos = PositionOfIndex(c, spanIndex_);
    if (!pos) return false;

    const int n = c.Count();
    const bool closed = c.IsClosed();
    const double tol = c.Tolerance();
    // The next span in the direction of travel, wrapping round a closed contour.
    auto step = [&] {
        pos = forward ? vdSpanList::Next(pos) : vdSpanList::Prev(pos);
        if (!pos && closed) pos = forward ? c.GetHeadPosition() : c.GetTailPosition();
    };
    int index = spanIndex_;
    const vdSpan* span = c.GetAt(pos);
    step();

    // `at` is the carriage's place along the span, in length from its start;
    // `room` what is left of the span in the direction of travel.
    double length = WalkLength(span, tol);
    double at = LengthFractionOfParameter(span, spanParameter_) * length;
    double room = forward ? length - at : at;
    int steps = 0;
    while (d > room) {
        if (!pos) {  // past the end of an open contour: stop there
            spanIndex_ = forward ? n - 1 : 0;
            spanParameter_ = forward ? 1.0 : 0.0;
            return d - room < kOvershootTolerances * tol;
        }
        span = c.GetAt(pos);
        step();
        index = forward ? (index + 1 < n ? index + 1 : 0) : (index > 0 ? index - 1 : n - 1);
        if (++steps > 2 * n) return false;
        d -= room;
        length = WalkLength(span, tol);
        at = forward ? 0.0 : length;
        room = length;
    }
    // The loop leaves only with 0 < d <= room, so the length here is positive;
    // the clamp keeps rounding from stepping outside the span.
    spanIndex_ = index;
    spanParameter_ = ParameterOfLengthFraction(span, std::clamp((forward ? at + d : at - d) / length, 0.0, 1.0));
    return true;
}

void vdContourCarriage::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << std::int32_t(1) << spanIndex_ << spanParameter_;
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version > 1) throw arException("vdContourCarriage::Serialize - wrong version");
    std::int32_t index = -1;
    double t = 0.0;
    ar >> index >> t;
    // A place outside the invariant (a parameter outside [0, 1] or not a number)
    // would reach PointAtParameter and the moves unchecked: such a carriage is
    // read as unset.
    if (IsValidPlace(index, t)) {
        spanIndex_ = index;
        spanParameter_ = t;
    } else {
        spanIndex_ = -1;
        spanParameter_ = 0.0;
    }
}
