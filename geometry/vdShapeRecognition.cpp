/*
 * Tests whether a contour has the geometry of a circle or of an axis-aligned ellipse. Both tests
 * first collect the four spans of a closed contour, then check each span's class and kind while
 * gathering its points. What remains is comparison of distances, done on squares where possible to
 * avoid roots. Nothing is modified, and any failed check ends the test with false.
 */
#include "vdShapeRecognition.h"

#include <array>
#include <cmath>

#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContour.h"

namespace {
constexpr double kQuarterBulge = 0.41421356237309515;  // tan(90° / 4)

double DistSq(const gePoint2& a, const gePoint2& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The four spans of a closed, four-span contour, or false.
bool FourClosedSpans(const vdContour* contour, std::array<const vdSpan*, 4>& spans) {
    // The count must be checked before the walk below, which writes one array slot per span and
    // has room for four.
    if (!contour || contour->IsEmpty() || contour->Count() != 4 || !contour->IsClosed()) return false;
    int i = 0;
    for (auto p = contour->GetHeadPosition(); p;) spans[static_cast<std::size_t>(i++)] = contour->GetNext(p);
    return true;
}

// A smooth joint at p: handles h1 (incoming) and h2 (outgoing) opposite and
// equal, of the quarter-ellipse length for an axis of length s.
bool SmoothJoint(const gePoint2& h1, const gePoint2& h2, const gePoint2& p, double s, double t) {
    // Rejects a zero axis and also NaN, which a plain s <= 0 would let through.
    if (!(s > 0.0)) return false;
    // Opposite, equal handles cancel: offsets (0, -5) and (0, 5) add up to nothing, while a kink
    // or unequal lengths leave a remainder.
    const double sx = (h1.x - p.x) + (h2.x - p.x), sy = (h1.y - p.y) + (h2.y - p.y);
    if (sx * sx + sy * sy > t * t) return false;
    return std::fabs(std::sqrt(DistSq(h2, p)) - kEllipseHandleFactor * s) <= t;
}
}  // namespace

bool IsCircleContour(const vdContour* contour) {
    std::array<const vdSpan*, 4> spans{};
    if (!FourClosedSpans(contour, spans)) return false;
    std::array<gePoint2, 4> p;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto* arc = dynamic_cast<const vdArcSpan*>(spans[i]);
        if (!arc || !arc->IsArcType() || std::fabs(std::fabs(arc->Bulge()) - kQuarterBulge) > 0.001) return false;
        p[i] = arc->StartPoint2D();
    }
    const double w = 2.0 * contour->Tolerance();
    return std::fabs(DistSq(p[2], p[0]) - DistSq(p[3], p[1])) <= w * w &&
           std::fabs(DistSq(p[1], p[0]) - DistSq(p[2], p[1])) <= w * w;
}

bool IsEllipseContour(const vdContour* contour) {
    std::array<const vdSpan*, 4> spans{};
    if (!FourClosedSpans(contour, spans)) return false;
    std::array<gePoint2, 4> p;
    std::array<gePoint2, 8> c;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto* b = dynamic_cast<const vdBezierSpan*>(spans[i]);
        if (!b || !b->IsBezierType()) return false;
        p[i] = b->StartPoint2D();
        // Span i puts its handles at 2i and 2i + 1, so c[7] and c[0] are the two that meet at
        // p[0].
        c[2 * i] = b->ControlPoint1();
        c[2 * i + 1] = b->ControlPoint2();
    }
    const double t = contour->Tolerance();
    if (std::fabs(DistSq(p[1], p[0]) - DistSq(p[3], p[2])) > t * t) return false;
    if (std::fabs(DistSq(p[2], p[1]) - DistSq(p[0], p[3])) > t * t) return false;
    const auto onAxisLine = [t](const gePoint2& a, const gePoint2& b) {
        return std::fabs(a.x - b.x) <= t || std::fabs(a.y - b.y) <= t;
    };
    if (!onAxisLine(p[0], p[2]) || !onAxisLine(p[1], p[3])) return false;
    const double a = std::sqrt(DistSq(p[0], p[2]));
    const double b = std::sqrt(DistSq(p[3], p[1]));
    // The tangent at a start point runs along the other axis, so p[0] and p[2] are measured
    // against b, p[1] and p[3] against a. With b = 100 the handles at p[0] must be about 27.61
    // long.
    return SmoothJoint(c[7], c[0], p[0], b, t) && SmoothJoint(c[1], c[2], p[1], a, t) &&
           SmoothJoint(c[3], c[4], p[2], b, t) && SmoothJoint(c[5], c[6], p[3], a, t);
}
