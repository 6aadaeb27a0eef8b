/*
 * Turns design objects into a clipping polygon and back, and works out the geometry of align and
 * join. ConvertObjectsToPolygon walks a list and lets AddObjectToPolygon recurse through groups
 * down to contours, flattening each to display points; ConvertPolygonToObjects goes the other way
 * and can put original spans back through an index. The two hooks at the top are process-wide
 * state, read at each call.
 */
#include "dcVectorEditing.h"

#include <new>

#include "arArchive.h"
#include "tpClipPolygon.h"
#include "utMessageBox.h"
#include "vcCadContour.h"
#include "vcCadObjectGroup.h"
#include "vcCadObjectList.h"
#include "vdContourGroup.h"
#include "vdSourceSpanIndex.h"

namespace {

constexpr unsigned kOutOfMemory = 101;

unsigned NoKeysHeld() { return 0; }
dcKeyStateFn keyStateHook = &NoKeysHeld;
dcGroupMemberFault groupMemberFault = nullptr;

}  // namespace

void SetKeyStateHook(dcKeyStateFn hook) { keyStateHook = hook ? hook : &NoKeysHeld; }

unsigned GetHeldKeys() { return keyStateHook(); }

void SetGroupMemberFaultHook(dcGroupMemberFault hook) { groupMemberFault = hook; }

bool GroupMayTake(const vcCadObject* member) { return member && (!groupMemberFault || groupMemberFault(member)); }

bool AlignOffset(int kind, const geBox2& r, const geBox2& s, gePoint2& offset) {
    // Half the size difference plus the difference of the minima brings the centres together: r
    // from 0 to 100 and s from 10 to 30 give (100 - 20) / 2 + 0 - 10 = 30, so s lands on 40 to 60.
    const auto centreX = [&] { return (r.XLength() - s.XLength()) / 2.0 + r.MinX - s.MinX; };
    const auto centreY = [&] { return (r.YLength() - s.YLength()) / 2.0 + r.MinY - s.MinY; };
    switch (kind) {
        case 3: offset = {centreX(), centreY()}; return true;
        case 4: offset = {r.MinX - s.MinX, 0.0}; return true;
        case 5: offset = {r.MaxX - s.MaxX, 0.0}; return true;
        case 6: offset = {0.0, r.MaxY - s.MaxY}; return true;
        case 7: offset = {0.0, r.MinY - s.MinY}; return true;
        case 12: offset = {centreX(), 0.0}; return true;
        case 13: offset = {0.0, centreY()}; return true;
        default: return false;
    }
}

// Has to name the same kinds as the switch in AlignOffset; a kind added to one must be added to
// the other.
bool IsAlignKind(int kind) { return (kind >= 3 && kind <= 7) || kind == 12 || kind == 13; }

dcJoinEnds ChooseJoinEnds(const gePoint2& a, const gePoint2& b, const gePoint2& c, const gePoint2& d) {
    const auto sq = [](const gePoint2& p, const gePoint2& q) {
        const double dx = p.x - q.x, dy = p.y - q.y;
        return dx * dx + dy * dy;
    };
    const double m = sq(a, d), o = sq(a, c), t = sq(b, c), u = sq(b, d);
    // Squared distances rank the pairs without a root. With o = m = 4 and t = u = 9 this first
    // test already holds, so the order of the tests is what settles ties.
    if (o <= m && o <= t && o <= u) return {true, true};
    if (m <= o && m <= t && m <= u) return {true, false};
    if (t <= o && t <= m && t <= u) return {false, true};
    return {false, false};
}

gpcPolygonPtr ConvertObjectsToPolygon(double tolerance, const vcCadObjectList* list) {
    if (!list || list->IsEmpty()) return nullptr;
    gpcPolygonPtr polygon;
    try {
        polygon = NewGpcPolygon();
    } catch (const arException&) {
        return nullptr;  // no clipping pool in force
    }
    std::vector<gePoint2> points;
    for (auto p = list->GetHeadPosition(); p;) {
        // One object that cannot be added fails the whole conversion, so callers get no partial
        // polygon.
        if (!AddObjectToPolygon(vcCadObjectList::GetNext(p), polygon.get(), points, tolerance)) return nullptr;
    }
    return polygon;
}

bool AddObjectToPolygon(vcCadObject* object, tpClipPolygon* polygon, std::vector<gePoint2>& points,
                        double tolerance) {
    if (!object || !polygon) return false;
    if (auto* group = dynamic_cast<vcCadObjectGroup*>(object)) {
        for (auto p = group->GetHeadPosition(); p;) {
            // The first member that fails ends the walk, while an empty group adds nothing and
            // still counts as converted.
            if (!AddObjectToPolygon(vcCadObjectGroup::GetNext(p), polygon, points, tolerance)) return false;
        }
        return true;
    }
    const auto* contour = dynamic_cast<const vcCadContour*>(object);
    if (!contour) return false;
    points.clear();
    const int count = contour->GetDisplayPoints(points, tolerance);
    try {
        std::vector<tpClipVertex> vertices(static_cast<std::size_t>(count > 0 ? count : 0));
        for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i] = {points[i].x, points[i].y};
        // A false answer, an archive exception and a failed allocation all end at the message
        // below, whereas an unsupported object has already returned without one.
        if (tpClipAddContour(*polygon, vertices.data(), count, false)) return true;
    } catch (const arException&) {
    } catch (const std::bad_alloc&) {
    }
    ShowMessageBoxId(kOutOfMemory);
    return false;
}

bool ConvertPolygonToObjects(const tpClipPolygon* polygon, vcCadObjectList* list, double t,
                             const vdSourceSpanIndex* index, double arcTolerance) {
    if (!list) return false;
    std::unique_ptr<vdContourGroup> straight = GpcToContourGroup(polygon, t);
    if (!straight) return false;
    while (straight->Count() > 0) {
        std::unique_ptr<vdContour> contour(straight->RemoveHead());
        if (index) {
            if (std::unique_ptr<vdContour> restored = index->RestoreSourceSpans(contour.get(), arcTolerance)) {
                contour = std::move(restored);
            }
        }
        list->AdoptTail(std::make_unique<vcCadContour>(std::move(contour)));
    }
    // Looks at the whole list, so objects it held before the call count too.
    return !list->IsEmpty();
}
