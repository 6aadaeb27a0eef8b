/*
 * Turns spans, contours and groups into byte counts by multiplying a number of spans by one fixed
 * charge. For objects that already exist the number comes from their lists. For a flattening that
 * has not run yet, the contour's own point walk is replayed through a PointCount, which counts the
 * points and stores just the last one. The byte limit is first divided into a limit in spans, the
 * walk stops just past that, and SpansToBytes turns the count back into bytes, or into limit + 1.
 */
#include "luaFootprint.h"

#include <algorithm>
#include <cmath>

#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdSpan.h"

namespace {

// The pool hands out blocks in steps of 16 bytes.
constexpr std::size_t PoolBlock(std::size_t bytes) { return (bytes + 15) / 16 * 16; }

// The object and its list node are rounded separately, so a 40-byte object counts as 48. One
// charge for all four kinds lets luaContourBytes multiply without visiting the spans.
constexpr std::size_t kSpanBytes =
    PoolBlock(std::max({sizeof(vdLineSpan), sizeof(vdTabLineSpan), sizeof(vdArcSpan), sizeof(vdBezierSpan)})) +
    PoolBlock(sizeof(vdPtrList<vdSpan>::Node));
constexpr std::size_t kContourBytes = sizeof(vdContour) + PoolBlock(sizeof(vdPtrList<vdContour>::Node));

// Counts the points of a polygon walk at tol as Polygonize keeps them (a span's
// first point only for the first span), with the extra cuts of lines longer than
// maxSegmentLength; stops past `limit` points.
struct PointCount {
    double maxSegmentLength = 0.0;
    std::size_t limit = 0;
    std::size_t points = 0;
    gePoint3 last{};

    bool Add(const gePoint3& p, int position) {
        if (position == 0 && points > 0) return true;
        if (points > 0 && maxSegmentLength > 0.0) {
            const double length = std::hypot(p.x - last.x, p.y - last.y);
            // A length of 10 with a maximum of 3 gives 3 cuts: 3 points are added here and the end
            // point below.
            const double cuts = std::floor(length / maxSegmentLength);
            // The negated comparison also catches NaN and infinity, so the cast below stays in
            // range.
            if (!(cuts <= static_cast<double>(limit))) {
                points = limit + 1;
                return false;
            }
            points += static_cast<std::size_t>(cuts);
        }
        last = p;
        return ++points <= limit;
    }
};

std::size_t CountPoints(const vdContour& contour, double tol, bool keepArcs, double maxSegmentLength,
                        std::size_t limit) {
    PointCount count{maxSegmentLength, limit};
    // Add returning false ends the walk within a span; this test on points keeps the following
    // spans from being started.
    for (vdContour::Position pos = contour.GetHeadPosition(); pos && count.points <= limit;) {
        const vdSpan* span = contour.GetNext(pos);
        span->ForEachPoint([&count](const gePoint3& p, int position, const vdSpan&, int) { return count.Add(p, position); },
                           keepArcs, tol);
    }
    return count.points;
}

std::size_t SpansToBytes(std::size_t spans, std::size_t limit) {
    // Dividing the limit first means the product is formed only when it fits within limit.
    return spans > limit / kSpanBytes ? limit + 1 : spans * kSpanBytes;
}

}  // namespace

std::size_t luaSpanBytes(const vdSpan&) { return kSpanBytes; }

std::size_t luaContourBytes(const vdContour& contour) {
    return kContourBytes + static_cast<std::size_t>(contour.Count()) * kSpanBytes;
}

std::size_t luaGroupBytes(const vdContourGroup& group) {
    std::size_t bytes = sizeof(vdContourGroup);
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) bytes += luaContourBytes(*group.GetNext(pos));
    return bytes;
}

std::size_t luaPolygonizedBytes(const vdContour& contour, double tol, double maxSegmentLength, std::size_t limit) {
    if (tol <= 0.0) tol = contour.Tolerance();
    if (!(tol > 0.0)) return 0;  // CreatePolygonizedCopy makes nothing
    return kContourBytes + SpansToBytes(CountPoints(contour, tol, false, maxSegmentLength, limit / kSpanBytes), limit);
}

std::size_t luaSmashedBytes(const vdContour& contour, double tol, bool keepArcs, std::size_t limit) {
    if (tol <= 0.0) tol = contour.Tolerance();
    // Without a usable tolerance, the charge is that of the contour as it stands.
    if (!(tol > 0.0)) return luaContourBytes(contour);
    return kContourBytes + SpansToBytes(CountPoints(contour, tol, keepArcs, 0.0, limit / kSpanBytes), limit);
}

std::size_t luaSpanLinesBytes(const vdSpan& span, double tol, std::size_t limit) {
    if (!(tol > 0.0)) return 0;
    PointCount count{0.0, limit / kSpanBytes};
    span.ForEachPoint([&count](const gePoint3& p, int position, const vdSpan&, int) { return count.Add(p, position); },
                      false, tol);
    return SpansToBytes(count.points, limit);
}
