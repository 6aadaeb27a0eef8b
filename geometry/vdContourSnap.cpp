// The contour's snap-point cache: the places the design view's snapping pulls the
// cursor to, rebuilt on the first query after the contour changed.
//
// Layout of the points: entry 0 is the centre of gravity (kind 4); then, span by
// span, the span's start node (kind 1) followed by the span's own snap points
// (midpoint, kind 2; an arc's centre, kind 3); an open contour ends with a node
// at its end. A single-point contour has only entry 0.
#include "vdContour.h"

#include <new>

bool vdContourSnapCache::BuildSnapPoints() {
    valid_ = false;
    const vdContour& c = *owner_;
    const bool singlePoint = c.IsSinglePoint();

    std::size_t size = 1;
    if (!singlePoint) {
        size += static_cast<std::size_t>(c.Count());
        for (vdContour::Position pos = c.GetHeadPosition(); pos;) {
            const int n = c.GetNext(pos)->NumberOfSnapPoints();
            if (n > 0) size += static_cast<std::size_t>(n);
        }
        if (c.IsOpen()) ++size;
    }
    try {
        points_.clear();
        points_.resize(size);  // new entries: kind 0, invalid point
    } catch (const std::bad_alloc&) {
        points_.clear();
        return false;
    }

    points_[0].kind = 4;
    points_[0].point = c.CentreOfGravity();
    if (!singlePoint) {
        // Curved spans place their midpoints on a coarser polygon than the
        // contour's own: a snap target needs no more precision than that.
        const double tol = 10.0 * c.Tolerance();
        std::size_t i = 1;
        for (vdContour::Position pos = c.GetHeadPosition(); pos;) {
            const vdSpan* s = c.GetNext(pos);
            points_[i].kind = 1;
            points_[i].point = s->StartPoint2D();
            ++i;
            const int n = s->NumberOfSnapPoints();
            for (int k = 0; k < n; ++k) s->GetSnapPoint(k, tol, points_[i++]);
        }
        if (c.IsOpen()) {
            points_[i].kind = 1;
            points_[i].point = c.EndPoint2D();
        }
    }
    valid_ = true;
    return true;
}

const vdSnapPoint* vdContourSnapCache::FindSnapPoint(const gePoint2& p, double d, bool nodes, bool midpoints,
                                                     bool centres, bool centroidFirst) {
    if (!valid_ && !BuildSnapPoints()) return nullptr;
    if (points_.empty()) return nullptr;

    const double dSq = d * d;
    auto distSq = [&p](const gePoint2& q) {
        const double dx = q.x - p.x, dy = q.y - p.y;
        return dx * dx + dy * dy;
    };
    // The centroid is offered only on request, and then before anything else.
    if (centroidFirst && distSq(points_[0].point) < dSq) return &points_[0];

    const vdSnapPoint* best = nullptr;
    double bestSq = dSq;
    for (std::size_t i = 1; i < points_.size(); ++i) {
        const vdSnapPoint& e = points_[i];
        if ((e.kind == 1 && !nodes) || (e.kind == 2 && !midpoints) || (e.kind == 3 && !centres)) continue;
        // Strictly nearer: an entry exactly at d is out of reach, and of two
        // equally near entries the earlier one stays.
        const double dd = distSq(e.point);
        if (dd < bestSq) {
            bestSq = dd;
            best = &e;
        }
    }
    return best;
}
