// Contour measures and queries: the polygon walk, length, signed area and
// orientation, centroid, boxes, the inside test, corners, nearest points.
//
// Every curved measure is taken on the spans' polygon points at a tolerance
// (normally the contour's own), never analytically. These run over contours of
// many thousands of spans inside the offset and toolpath loops, so each measure
// is one walk over the points with a small accumulator and no allocation.
#include "vdContour.h"

#include <cmath>
#include <numbers>
#include <type_traits>
#include <typeinfo>

#include "geFunctions.h"
#include "vdBezierSpan.h"
#include "vdPolygonBox.h"

namespace {

// Squared 9999999.9: the starting "best" of the closest-point search, so a span
// farther than that is never reported.
constexpr double kFarAwaySq = 99999998000000.02;

// Walks the polygon points of every span at tol (arcs polygonised), handing each
// to f(point, position). The same rules as vdContour::ForEachPolygonPoint, but the
// accumulator is called directly instead of through a context pointer.
template <class F>
bool WalkPolygon(const vdContour& c, double tol, F& f) {
    if (tol <= 0.0 || c.IsEmpty() || c.IsSinglePoint()) return false;
    try {
        for (vdContour::Position pos = c.GetHeadPosition(); pos;) {
            const vdSpan* span = c.GetNext(pos);
            const bool goOn = span->ForEachPoint(
                [&f](const gePoint3& p, int position, const vdSpan&, int) { return f(p, position); }, false,
                tol);
            if (!goOn) return false;
        }
    } catch (...) {
        // A span that throws counts as a refusal; the caller keeps what it gathered.
        return false;
    }
    return true;
}

// Accumulates a polygon's area and first moments edge by edge (shoelace):
// c = q x p per edge q-p, twice the area is the sum of c, and 6 A times the
// centroid the sum of c (q + p). Coordinates are taken relative to an origin on
// the polygon (the contour's first point): the sums are those of absolute
// coordinates, but far from the origin the absolute terms are large and cancel,
// losing most of the digits of a small shape.
struct MomentSums {
    double ox = 0.0, oy = 0.0;         // origin
    double qx = 0.0, qy = 0.0;         // previous point, relative
    double a2 = 0.0;                   // twice the signed area
    double sx = 0.0, sy = 0.0;         // 6 A times the centroid, relative

    void Edge(double px, double py) {
        const double c = qx * py - qy * px;
        a2 += c;
        sx += c * (qx + px);
        sy += c * (qy + py);
    }
};

}  // namespace

// ---- enumeration -------------------------------------------------------------------

bool vdContour::ForEachPolygonPoint(vdPolygonPointFn fn, void* context, bool keepArcs, double tol) const {
    if (tol <= 0.0 || IsEmpty() || IsSinglePoint()) return false;
    try {
        for (Position pos = GetHeadPosition(); pos;) {
            if (!GetNext(pos)->ForEachPolygonPoint(fn, context, keepArcs, tol)) return false;
        }
    } catch (...) {
        return false;
    }
    return true;
}

int vdContour::Polygonize(std::vector<gePoint2>& out, double tol) const {
    // The first point is the first span's start; after that only the points past
    // each span's start, since a span starts where the previous one ended.
    std::size_t n = 0;
    auto add = [&out, &n](const gePoint3& p, int position) {
        if (position != 0 || n == 0) {
            if (n < out.size())
                out[n] = gePoint2{p.x, p.y};
            else
                out.emplace_back(p.x, p.y);
            ++n;
        }
        return true;
    };
    if (!WalkPolygon(*this, tol, add)) return 0;
    return static_cast<int>(n);
}

// ---- measures ------------------------------------------------------------------------

double vdContour::Length() const {
    // The length of the polyline Polygonize would give, without building it.
    double length = 0.0;
    gePoint2 last;
    bool started = false;
    auto add = [&](const gePoint3& p, int position) {
        if (!started) {
            last = gePoint2{p.x, p.y};
            started = true;
        } else if (position != 0) {
            const double dx = p.x - last.x, dy = p.y - last.y;
            length += std::sqrt(dx * dx + dy * dy);
            last = gePoint2{p.x, p.y};
        }
        return true;
    };
    if (!WalkPolygon(*this, tolerance_, add)) return 0.0;
    return length;
}

double vdContour::SignedArea() const {
    if (areaValid_) return area_;
    if (IsEmpty() || IsSinglePoint()) return 0.0;
    area_ = ComputeSignedArea();
    areaValid_ = true;
    return area_;
}

double vdContour::ComputeSignedArea() const {
    if (IsEmpty() || IsSinglePoint()) return 0.0;

    const gePoint3& first = StartPoint3D();
    MomentSums m;
    m.ox = first.x;
    m.oy = first.y;
    // Span starts take part as well: on a continuous chain a start repeats the
    // previous end and adds nothing, while a chain read from a file with a gap
    // between two spans is measured as if the gap were a straight edge.
    auto add = [&m](const gePoint3& p, int) {
        const double px = p.x - m.ox, py = p.y - m.oy;
        m.a2 += m.qx * py - m.qy * px;
        m.qx = px;
        m.qy = py;
        return true;
    };
    // A refusing span leaves what was gathered so far; that is still cached.
    WalkPolygon(*this, tolerance_, add);
    // An open contour is measured as closed by a straight line from its end back
    // to its start. That edge ends at the origin, so its term (and that of the
    // tiny gap a closed contour may leave) is zero and needs no adding.
    return 0.5 * m.a2;
}

double vdContour::Area() const { return std::fabs(SignedArea()); }

bool vdContour::IsClockwise() const { return SignedArea() < 0.0; }

bool vdContour::IsAntiClockwise() const { return SignedArea() >= 0.0; }

gePoint2 vdContour::CentreOfGravity() const {
    if (centre_.IsInvalid()) centre_ = ComputeCentroid();
    return centre_;
}

gePoint2 vdContour::ComputeCentroid() const {
    if (IsEmpty()) return gePoint2{};
    if (Count() == 1) {
        const vdSpan* s = GetFirstSpan();
        return gePoint2{(s->StartPoint3D().x + s->EndPoint3D().x) * 0.5,
                        (s->StartPoint3D().y + s->EndPoint3D().y) * 0.5};
    }
    const gePoint3& first = StartPoint3D();
    MomentSums m;
    m.ox = first.x;
    m.oy = first.y;
    auto add = [&m](const gePoint3& p, int) {  // span starts too: see SignedArea
        const double px = p.x - m.ox, py = p.y - m.oy;
        m.Edge(px, py);
        m.qx = px;
        m.qy = py;
        return true;
    };
    WalkPolygon(*this, tolerance_, add);
    // As for the area, the closing edge of an open contour ends at the origin and
    // adds nothing. A shape of zero area has no centroid: the result stays
    // invalid (and so is not cached).
    if (m.a2 == 0.0) return gePoint2{};
    return gePoint2{m.ox + m.sx / (3.0 * m.a2), m.oy + m.sy / (3.0 * m.a2)};
}

const geBox2& vdContour::BoundingBox2D() const {
    if (!box_.IsInvalid() || IsEmpty()) return box_;
    const gePoint3& first = StartPoint3D();
    if (IsSinglePoint()) {
        box_.Merge(first.x, first.y);
        return box_;
    }
    geBox2 box;
    box.Merge(first.x, first.y);
    MergePolygonBox(*this, tolerance_, box);
    box_ = box;
    return box_;
}

namespace {
// The exact class, by the address of its type record (one record per class,
// emitted beside its first virtual function): cheaper than a cast that searches
// the bases or a comparison of type names. A derived class, or a second record
// of the same class, only takes the plain walk.
const vdBezierSpan* AsBezier(const vdSpan& span) {
    return &typeid(span) == &typeid(vdBezierSpan) ? static_cast<const vdBezierSpan*>(&span) : nullptr;
}
bool IsPlainLine(const vdSpan& span) { return &typeid(span) == &typeid(vdLineSpan); }

// Lines and Béziers give their end among their points and never refuse a
// tolerance above 0. On a contour of nothing else every end goes into the box
// first, so that more Bézier pieces lie inside it by the time they are reached.
bool MergeLineAndBezierEnds(const vdContour& contour, double tol, geBox2& box) {
    if (!(tol > 0.0)) return false;
    for (vdContour::Position pos = contour.GetHeadPosition(); pos;) {
        const vdSpan& span = *contour.GetNext(pos);
        if (!IsPlainLine(span) && !AsBezier(span)) return false;
    }
    for (vdContour::Position pos = contour.GetHeadPosition(); pos;) box.Merge(contour.GetNext(pos)->EndPoint2D());
    return true;
}
}  // namespace

bool MergePolygonBox(const vdContour& contour, double tol, geBox2& box) {
    // The refusals of the polygon walk, so that the box holds what Polygonize
    // would have gathered before it gave up.
    if (tol <= 0.0 || contour.IsEmpty() || contour.IsSinglePoint()) return false;
    box.Merge(contour.StartPoint2D());
    const bool endsMerged = MergeLineAndBezierEnds(contour, tol, box);
    auto add = [&box](const gePoint3& p, int position, const vdSpan&, int) {
        if (position != 0) box.Merge(p.x, p.y);
        return true;
    };
    try {
        for (vdContour::Position pos = contour.GetHeadPosition(); pos;) {
            const vdSpan& span = *contour.GetNext(pos);
            if (endsMerged && IsPlainLine(span)) continue;  // its two points are in already
            const vdBezierSpan* bezier = AsBezier(span);
            if (!(bezier ? bezier->MergePolygonPoints(box, tol) : span.ForEachPoint(add, false, tol))) return false;
        }
    } catch (...) {
        return false;  // a span that throws refuses, as in the walk
    }
    return true;
}

geBox3 vdContour::BoundingBox3D() const {
    geBox3 box;
    const geBox2& b = BoundingBox2D();
    double minZ = 0.0, maxZ = 0.0;
    if (b.IsInvalid() || !GetZRange(minZ, maxZ)) return box;
    box.MinX = b.MinX;
    box.MinY = b.MinY;
    box.MinZ = minZ;
    box.MaxX = b.MaxX;
    box.MaxY = b.MaxY;
    box.MaxZ = maxZ;
    return box;
}

bool vdContour::GetZRange(double& minZ, double& maxZ) const {
    if (IsEmpty()) return false;
    minZ = maxZ = StartPoint3D().z;
    // Arcs and Béziers are taken at their ends only: they are flat between them.
    for (Position pos = GetHeadPosition(); pos;) {
        const double z = GetNext(pos)->EndPoint3D().z;
        if (z < minZ) minZ = z;
        if (z > maxZ) maxZ = z;
    }
    return true;
}

double vdContour::GetLeadInLength(double tol) const {
    if (tol <= 0.0) tol = tolerance_;
    double length = 0.0;
    for (Position pos = GetHeadPosition(); pos;) {
        const vdSpan* s = GetNext(pos);
        if (!s->IsLeadInType()) break;
        length += s->GetLength(tol);
    }
    return length;
}

// ---- classification ---------------------------------------------------------------------

bool vdContour::ContainsArcs() const {
    for (Position pos = GetHeadPosition(); pos;)
        if (GetNext(pos)->IsArcType()) return true;
    return false;
}

bool vdContour::ContainsBeziers() const {
    // By kind (the attribute's low byte), so a marked Bézier span still counts.
    for (Position pos = GetHeadPosition(); pos;)
        if (GetNext(pos)->IsBezierType()) return true;
    return false;
}

vdContour::Position vdContour::FindCorner(Position from, double angleDegrees, double minLength) const {
    if (angleDegrees <= 0.0 || IsEmpty()) return nullptr;
    const double limit = angleDegrees * std::numbers::pi / 180.0;
    const double minLengthSq = minLength * minLength;

    // The joint in front of r (between q and r) is a corner when it turns by more
    // than the limit, and, with a minimum length, both spans are long enough.
    auto isCorner = [&](const vdSpan* q, const vdSpan* r) {
        const double angle = AngleCCWBetween(q->EndVector(true), r->StartVector(true));
        if (!(std::fabs(std::numbers::pi - angle) > limit)) return false;
        if (minLength <= 0.0) return true;
        return DistBetweenPointsSq(q->StartPoint3D(), q->EndPoint3D()) > minLengthSq &&
               DistBetweenPointsSq(r->StartPoint3D(), r->EndPoint3D()) > minLengthSq;
    };

    Position pos = from ? from : GetHeadPosition();
    // At the head only a closed contour has a joint: the one from its last span.
    if (pos == GetHeadPosition()) {
        if (IsClosed() && Count() > 1 && isCorner(GetLastSpan(), GetAt(pos))) return pos;
        pos = vdSpanList::Next(pos);
    }
    for (; pos; pos = vdSpanList::Next(pos)) {
        if (isCorner(GetAt(vdSpanList::Prev(pos)), GetAt(pos))) return pos;
    }
    return nullptr;
}

bool vdContour::HasCorner(double angleDegrees, double minLength) const {
    if (angleDegrees <= 0.0) return false;
    return FindCorner(nullptr, angleDegrees, minLength) != nullptr;
}

bool vdContour::GetNeighbours(Position pos, vdSpan** prev, vdSpan** next) const {
    vdSpan* before = nullptr;
    vdSpan* after = nullptr;
    if (pos) {
        const bool closed = IsClosed();
        Position p = vdSpanList::Prev(pos);
        if (!p && closed) p = GetTailPosition();
        if (p) before = GetAt(p);
        Position n = vdSpanList::Next(pos);
        if (!n && closed) n = GetHeadPosition();
        if (n) after = GetAt(n);
    }
    if (prev) *prev = before;
    if (next) *next = after;
    return before && after && before != after;
}

gePoint2 vdContour::LowestPoint() const {
    if (IsEmpty()) return gePoint2{};
    // Lower means smaller y, then smaller x.
    auto lower = [](const gePoint3& a, const gePoint3& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); };
    const gePoint3& start = StartPoint3D();
    if (!IsClosed()) {
        const gePoint3& end = EndPoint3D();
        return lower(start, end) ? start.XY() : end.XY();
    }
    const gePoint3* best = &start;
    for (Position pos = GetHeadPosition(); pos;) {
        const gePoint3& e = GetNext(pos)->EndPoint3D();
        if (lower(e, *best)) best = &e;
    }
    return best->XY();
}

// ---- point queries ----------------------------------------------------------------------

void ToggleRayCrossing(const gePoint2& p, const gePoint2& q, const gePoint2& r, bool& inside) {
    // Half-open in y, so a ray through a vertex counts the two edges meeting there
    // once between them; a horizontal edge never crosses (and never divides by 0).
    if ((p.y >= r.y && q.y > p.y) || (p.y >= q.y && p.y < r.y)) {
        if (r.x + (q.x - r.x) * (p.y - r.y) / (q.y - r.y) > p.x) inside = !inside;
    }
}

bool vdContour::IsPointInside(const gePoint2& p, double tol) const {
    if (IsSinglePoint()) return false;
    if (!BoundingBox2D().IsInside(p, 0.0)) return false;
    if (tol <= 0.0) tol = tolerance_;
    bool inside = false;
    gePoint2 q = StartPoint2D();
    auto edge = [&](const gePoint3& pt, int) {  // span starts too: see SignedArea
        const gePoint2 r{pt.x, pt.y};
        ToggleRayCrossing(p, q, r, inside);
        q = r;
        return true;
    };
    WalkPolygon(*this, tol, edge);
    return inside;
}

gePoint2 vdContour::FindClosestPoint(const gePoint2& p, int* spanIndex, double* param, double tol) const {
    if (p.IsInvalid() || IsEmpty()) return gePoint2{};
    if (tol <= 0.0) tol = tolerance_;
    double best = kFarAwaySq;
    int bestIndex = -1;
    double bestParam = 0.0;
    gePoint2 bestPoint;
    int index = 0;
    for (Position pos = GetHeadPosition(); pos; ++index) {
        double t = 0.0;
        gePoint2 c;
        const double d = GetNext(pos)->ClosestDistSq(p, &t, &c, tol);
        if (d < best) {
            best = d;
            bestIndex = index;
            bestParam = t;
            bestPoint = c;
        }
    }
    if (spanIndex) *spanIndex = bestIndex;
    if (param) *param = bestParam;
    return bestPoint;
}

gePoint2 vdContour::FindClosestPointInRange(const gePoint2& p, double range, bool fromHead, int* spanIndex,
                                            double* param, double tol) const {
    if (p.IsInvalid() || IsEmpty()) return gePoint2{};
    if (tol <= 0.0) tol = tolerance_;
    const double rangeSq = range * range;
    Position pos = fromHead ? GetHeadPosition() : GetTailPosition();
    int index = fromHead ? 0 : Count() - 1;
    while (pos) {
        const vdSpan* s = fromHead ? GetNext(pos) : GetPrev(pos);
        double t = 0.0;
        gePoint2 c;
        if (s->ClosestDistSq(p, &t, &c, tol) <= rangeSq) {
            if (spanIndex) *spanIndex = index;
            if (param) *param = t;
            return c;
        }
        index += fromHead ? 1 : -1;
    }
    if (spanIndex) *spanIndex = -1;
    if (param) *param = 0.0;
    return gePoint2{};
}
