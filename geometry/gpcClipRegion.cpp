/*
 * Turns contour groups into clipper polygons, runs the boolean operation on them and turns the
 * result back into contours. AddClosedContour is the way in for every operand, GpcToContourGroup
 * the way out for every result, and ClipPolygons joins them for a pair of operands. The polygons
 * live on the gpcHeap in force, so that heap must stay in force from the first conversion to the
 * last. gpcClipRegion keeps one converted operand, the clip side, and converts only the subject on
 * each call.
 */
#include "gpcClipRegion.h"

#include <new>
#include <utility>
#include <vector>

#include "geBox.h"
#include "geFunctions.h"
#include "gpcHeap.h"
#include "tpClipPolygon.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace {

// The clipper's operation code for each kind.
int KitOperation(int kind) {
    switch (kind) {
        case 0: return tpClipUnion;
        case 1: return tpClipDifference;
        case 2: return tpClipIntersection;
        case 3: return tpClipExclusiveOr;
        // The public operations test for this -1 before they build polygons, so an unknown kind
        // costs no conversion.
        default: return -1;
    }
}

// Adds the closed contour's polygon points at tol as an outer contour; the points
// buffer is the caller's, reused from contour to contour. False when the clipper
// has no storage for it.
bool AddClosedContour(tpClipPolygon& polygon, const vdContour& contour, double tol,
                      std::vector<gePoint2>& points, std::vector<tpClipVertex>& vertices) {
    int n = contour.Polygonize(points, tol);
    // A contour that yields no points is left out and still counts as success; false is kept for
    // the clipper's refusal.
    if (n == 0) return true;
    // The closing point repeats the first.
    if (n > 1 && points[static_cast<std::size_t>(n) - 1] == points[0]) --n;
    // n no longer counts the repeated closing point: a square polygonised to five points passes
    // four vertices, and the clipper closes the outline itself.
    vertices.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) vertices[static_cast<std::size_t>(i)] = tpClipVertex{points[i].x, points[i].y};
    return tpClipAddContour(polygon, vertices.data(), n, false);
}

// subject <kind> clip converted back at tol; null for an unknown kind, a refused
// operation or an empty result.
std::unique_ptr<vdContourGroup> ClipPolygons(const tpClipPolygon& subject, const tpClipPolygon& clip, int kind,
                                             double tol) {
    const int operation = KitOperation(kind);
    if (operation < 0) return nullptr;
    // This polygon is freed on return, which is fine because GpcToContourGroup copies the
    // coordinates into new contours.
    gpcPolygonPtr result = NewGpcPolygon();
    if (!tpClipPolygons(operation, subject, clip, *result) || result->numContours == 0) return nullptr;
    return GpcToContourGroup(result.get(), tol);
}

}  // namespace

void gpcPolygonDeleter::operator()(tpClipPolygon* polygon) const {
    if (!polygon) return;
    const gpcHeap* heap = gpcHeap::Current();
    // gpcHeap::Free works on the heap in force, so the serial must match: a block from an earlier
    // heap must not be handed to a later one.
    if (!heap || !heap->HasHeap() || heap->Serial() != heapSerial) return;
    // The contours go first, while the record still points to them. The record was made by
    // placement new, so it needs an explicit destructor call before its storage is given back.
    tpClipFreePolygon(*polygon);
    polygon->~tpClipPolygon();
    gpcHeap::Free(polygon);
}

gpcPolygonPtr NewGpcPolygon() {
    void* storage = gpcHeap::Malloc(sizeof(tpClipPolygon));
    // Malloc has thrown by now if there is no heap, so Current() can be dereferenced for the
    // serial.
    return gpcPolygonPtr(new (storage) tpClipPolygon{}, gpcPolygonDeleter{gpcHeap::Current()->Serial()});
}

gpcPolygonPtr ContourGroupToGpc(const vdContourGroup* group, double tolerance) {
    if (!group || group->IsEmpty()) return nullptr;
    gpcPolygonPtr polygon = NewGpcPolygon();
    std::vector<gePoint2> points;
    std::vector<tpClipVertex> vertices;
    for (auto pos = group->GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        if (!c || !c->IsClosed()) continue;
        // Giving up on the first refusal avoids clipping with part of the group; the contours
        // already added are freed with the polygon.
        if (!AddClosedContour(*polygon, *c, tolerance, points, vertices)) return nullptr;
    }
    return polygon;
}

std::unique_ptr<vdContourGroup> GpcToContourGroup(const tpClipPolygon* polygon, double tolerance) {
    if (!polygon || polygon->numContours <= 0) return nullptr;
    auto group = std::make_unique<vdContourGroup>(true);
    for (int i = 0; i < polygon->numContours; ++i) {
        const tpClipContour& kc = polygon->contours[i];
        auto contour = std::make_unique<vdContour>(-1, tolerance);
        for (int j = 0; j < kc.numVertices; ++j) {
            const tpClipVertex& a = kc.vertices[j];
            // The last vertex joins back to the first: with four vertices, j = 3 gives the side
            // from vertex 3 to vertex 0.
            const tpClipVertex& b = kc.vertices[j + 1 < kc.numVertices ? j + 1 : 0];
            if (!contour->AppendLine(gePoint3{a.x, a.y, 0.0}, gePoint3{b.x, b.y, 0.0})) return nullptr;
        }
        group->AddTail(std::move(contour));  // an empty contour is not kept
    }
    if (group->IsEmpty()) return nullptr;
    return group;
}

std::unique_ptr<vdContourGroup> ClipContourGroups(const vdContourGroup* subject, const vdContourGroup* clip,
                                                  int kind, double tolerance) {
    // Written as !(tolerance > 0.0) so that a NaN tolerance is refused too.
    if (!subject || subject->IsEmpty() || !clip || clip->IsEmpty() || !(tolerance > 0.0)) return nullptr;
    if (KitOperation(kind) < 0) return nullptr;
    gpcPolygonPtr s = ContourGroupToGpc(subject, tolerance);
    // Null here means the clipper refused a contour; a group with open contours only goes on as a
    // polygon without contours.
    if (!s) return nullptr;
    gpcPolygonPtr c = ContourGroupToGpc(clip, tolerance);
    if (!c) return nullptr;
    return ClipPolygons(*s, *c, kind, tolerance);
}

std::unique_ptr<vdContourGroup> UniteContours(const std::vector<vdContour*>& contours, double tol) {
    if (contours.empty()) return nullptr;
    std::vector<gpcPolygonPtr> parts;
    std::vector<const tpClipPolygon*> operands;
    for (vdContour* c : contours) {
        // The group only borrows the contour, to give ContourGroupToGpc the form it takes, and is
        // emptied again before it goes out of scope.
        vdContourGroup one(false);
        one.AddTail(c);
        parts.push_back(ContourGroupToGpc(&one, tol));
        one.RemoveAll();
        if (!parts.back()) return nullptr;
        // The raw pointers stay good while parts grows, since moving a gpcPolygonPtr does not move
        // the polygon it holds.
        operands.push_back(parts.back().get());
    }
    gpcPolygonPtr united = NewGpcPolygon();
    if (!tpClipUniteEach(operands.data(), static_cast<int>(operands.size()), *united)) return nullptr;
    return GpcToContourGroup(united.get(), tol);
}

double gpcRoundingUnit(const geBox2& extent) {
    if (extent.IsInvalid()) return 0.0;
    return tpClipRoundingUnit(extent.MinX, extent.MinY, extent.MaxX, extent.MaxY);
}

// ---- gpcClipRegion ---------------------------------------------------------------------

gpcClipRegion::gpcClipRegion(const vdContourGroup* group, double tol) : tolerance(tol) {
    // Testing the heap first makes construction without one leave the region empty, where
    // NewGpcPolygon would throw.
    const gpcHeap* heap = gpcHeap::Current();
    if (!heap || !heap->HasHeap() || !group || group->IsEmpty() || !(tol > 0.0)) return;
    polygon = ContourGroupToGpc(group, tol);
    if (polygon && polygon->numContours == 0) polygon.reset();
}

gpcClipRegion::~gpcClipRegion() = default;

std::unique_ptr<vdContourGroup> gpcClipRegion::Clip(const vdContourGroup* group, int kind) {
    if (!polygon || !group || group->IsEmpty() || KitOperation(kind) < 0) return nullptr;
    // The subject is polygonised at the region's own tolerance, so both operands approximate
    // curves equally closely.
    gpcPolygonPtr subject = ContourGroupToGpc(group, tolerance);
    if (!subject || subject->numContours == 0) return nullptr;
    return ClipPolygons(*subject, *polygon, kind, tolerance);
}

std::unique_ptr<vdContourGroup> gpcClipRegion::ClipContour(const vdContour* contour, int kind) {
    if (!polygon || !contour || !contour->IsClosed() || KitOperation(kind) < 0) return nullptr;
    gpcPolygonPtr subject = NewGpcPolygon();
    std::vector<gePoint2> points;
    std::vector<tpClipVertex> vertices;
    if (!AddClosedContour(*subject, *contour, tolerance, points, vertices) || subject->numContours == 0)
        return nullptr;
    return ClipPolygons(*subject, *polygon, kind, tolerance);
}

std::unique_ptr<vdContourGroup> gpcClipRegion::ClipSegmentToRegion(const gePoint2& start, const gePoint2& end,
                                                                   int kind) {
    if (!polygon || start.IsInvalid() || end.IsInvalid()) return nullptr;
    const double t = tolerance;
    // A held polygon implies a tolerance above 0, so passing this test also guarantees a non-zero
    // length for Normalize below.
    if (!(DistBetweenPointsSq(start, end) > t * t)) return nullptr;

    // A rectangle of half width 5t about the segment: wide enough that the clipper
    // keeps it as an area, narrow enough that its long sides stand for the segment.
    const geVector2 along = end - start;
    geVector2 u = along;
    u.Normalize();
    const geVector2 side = u.NormalTo() * (5.0 * t);
    // The corners run round the rectangle. For start (0, 0), end (10, 0) and t = 0.01, side is (0,
    // -0.05), giving a (0, -0.05), b (10, -0.05), c (10, 0.05) and d (0, 0.05).
    const gePoint2 a = start + side;
    const gePoint2 b = a + along;
    const gePoint2 c = start - side + along;
    const gePoint2 d = start - side;
    vdContour rectangle(-1, t);
    if (!rectangle.AppendLine(a, b) || !rectangle.AppendLine(b, c) || !rectangle.AppendLine(c, d) ||
        !rectangle.AppendLine(d, a))
        return nullptr;

    // ClipContour also turns away an unknown kind, which is why kind is not tested above.
    std::unique_ptr<vdContourGroup> pieces = ClipContour(&rectangle, kind);
    if (!pieces) return nullptr;
    auto result = std::make_unique<vdContourGroup>(true);
    for (auto pos = pieces->GetHeadPosition(); pos;) {
        const vdContour* piece = vdContourGroup::GetNext(pos);
        // The longest side of a piece runs along the segment: its ends give the
        // part of the segment the piece stands for.
        const vdSpan* longest = nullptr;
        // Starting below zero lets even a zero-length span be taken, so longest stays null only
        // for a piece without spans.
        double longestSq = -1.0;
        for (auto sp = piece->GetHeadPosition(); sp;) {
            const vdSpan* s = piece->GetNext(sp);
            const double lenSq = DistBetweenPointsSq(s->StartPoint2D(), s->EndPoint2D());
            if (lenSq > longestSq) {
                longestSq = lenSq;
                longest = s;
            }
        }
        if (!longest) continue;
        // Taking the ends back to parameters on start-end removes the sideways offset of the
        // rectangle's long sides.
        double t0 = ClosestParameterOnLine(longest->StartPoint2D(), start, end);
        double t1 = ClosestParameterOnLine(longest->EndPoint2D(), start, end);
        // Equal parameters mean a side with no extent along the segment, so there is no line to
        // make.
        if (t0 == t1) continue;
        // The outline may run either way round; the swap gives every line the direction from start
        // to end.
        if (t1 < t0) std::swap(t0, t1);
        auto line = std::make_unique<vdContour>(-1, piece->Tolerance());
        if (!line->AppendLine(ParameterPoint(start, end, t0), ParameterPoint(start, end, t1))) return nullptr;
        result->AddTail(std::move(line));
    }
    // Pieces may all have been skipped above, and callers expect null rather than an empty group.
    if (result->IsEmpty()) return nullptr;
    return result;
}
