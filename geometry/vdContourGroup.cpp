// The contour group: list handling, measures, per-member operations, removals,
// copies and the archive form.
#include "lbBind.h"
#include "vdContourGroup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "arArchive.h"
#include "vdContour.h"
#include "vdContourCleanup.h"
#include "vdContourDerived.h"
#include "vdContourTransform.h"
#include "vdCrossingRegion.h"

AR_IMPLEMENT_SERIAL(vdContourGroup, arObject, 1)

// ---- list ---------------------------------------------------------------------------------------

vdContourGroup::vdContourGroup() = default;

vdContourGroup::vdContourGroup(bool ownsContours) : ownsContours_(ownsContours) {}

vdContourGroup::~vdContourGroup() {
    lbForget(this);
    if (ownsContours_) list_.DeleteAll();
}

vdContour* vdContourGroup::DetachAt(Position pos) { return pos ? list_.RemoveAt(pos) : nullptr; }

void vdContourGroup::RemoveAll() { list_.ReleaseAll(); }

int vdContourGroup::ClosedCount() const {
    int n = 0;
    for (Node* p = list_.GetHeadPosition(); p; p = p->next) n += p->item->IsClosed() ? 1 : 0;
    return n;
}

int vdContourGroup::OpenCount() const { return list_.GetCount() - ClosedCount(); }

bool vdContourGroup::AddHead(vdContour* contour) {
    if (!contour) return true;
    if (contour->IsEmpty()) {
        // A view must not delete what lives elsewhere; it just does not add it.
        if (ownsContours_) delete contour;
        return true;
    }
    list_.AddHead(contour);
    return true;
}

bool vdContourGroup::AddTail(vdContour* contour) {
    if (!contour) return true;
    if (contour->IsEmpty()) {
        if (ownsContours_) delete contour;
        return true;
    }
    list_.AddTail(contour);
    return true;
}

vdContour* vdContourGroup::RemoveHead() { return DetachAt(list_.GetHeadPosition()); }

vdContour* vdContourGroup::RemoveTail() { return DetachAt(list_.GetTailPosition()); }

bool vdContourGroup::AppendGroup(std::unique_ptr<vdContourGroup> other) {
    if (!other) return false;
    if (other.get() == this) {  // a group cannot consume itself
        other.release();
        return false;
    }
    while (vdContour* c = other->RemoveHead()) {
        if (c->IsEmpty()) {
            if (other->ownsContours_) delete c;
            continue;
        }
        list_.AddTail(c);
    }
    return true;  // `other`, now empty, goes with the argument
}

// ---- measures -------------------------------------------------------------------------------------

geBox2 vdContourGroup::BoundingBox2D() const {
    geBox2 box;
    MergeBoundingBoxes(box);
    return box;
}

void vdContourGroup::MergeBoundingBoxes(geBox2& box) const {
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) box.Merge(n->item->BoundingBox2D());
}

geBox3 vdContourGroup::BoundingBox3D() const {
    geBox3 box;
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) box.Merge(n->item->BoundingBox3D());
    return box;
}

double vdContourGroup::GetLength() const {
    double length = 0.0;
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) length += n->item->Length();
    return length;
}

bool vdContourGroup::ContainsBeziers() const {
    for (Node* n = list_.GetHeadPosition(); n; n = n->next)
        if (n->item->ContainsBeziers()) return true;
    return false;
}

bool vdContourGroup::GetZRange(double& minZ, double& maxZ) const {
    bool any = false;
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) {
        double lo, hi;
        if (n->item->IsEmpty() || !n->item->GetZRange(lo, hi)) continue;
        if (!any) {
            minZ = lo;
            maxZ = hi;
            any = true;
        } else {
            minZ = std::min(minZ, lo);
            maxZ = std::max(maxZ, hi);
        }
    }
    if (!any) minZ = maxZ = 0.0;
    return any;
}

// ---- every member --------------------------------------------------------------------------------

void vdContourGroup::Reverse() {
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) n->item->Reverse();
}

bool vdContourGroup::Transform(const geMatrix3& m) {
    for (Node* n = list_.GetHeadPosition(); n; n = n->next)
        if (!::Transform(*n->item, m)) return false;
    return true;
}

void vdContourGroup::OffsetInZ(double dz) {
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) ::OffsetInZ(*n->item, dz);
}

void vdContourGroup::SetZHeight(double z) {
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) ::SetZHeight(*n->item, z);
}

void vdContourGroup::SimplifySpans() {
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) ::SimplifySpans(*n->item);
}

void vdContourGroup::SimplifySpans(double sagittaTol) {
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) ::SimplifySpans(*n->item, sagittaTol);
}

bool vdContourGroup::Smash(double tol, bool keepArcs) {
    if (!(tol > 0.0)) return false;
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) {
        vdContour& c = *n->item;
        if (c.ContainsBeziers()) ::Smash(c, tol, keepArcs);
        else if (!keepArcs && c.ContainsArcs()) ::Smash(c, tol, false);
    }
    return true;
}

bool vdContourGroup::MakeOffsetsSquare(double radius, bool convex, double maxExtension) {
    for (Node* n = list_.GetHeadPosition(); n; n = n->next)
        if (n->item->ContainsArcs()) ::MakeOffsetsSquare(*n->item, radius, convex, maxExtension);
    return true;
}

void vdContourGroup::SetTolerance(double tol) {
    if (!(tol > 0.0)) return;
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) n->item->SetTolerance(tol);
}

void vdContourGroup::CloseIfNearlyClosed() {
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) n->item->CloseIfNearlyClosed(0.0);
}

void vdContourGroup::NumberContours() {
    int i = 0;
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) n->item->SetIndex(i++);
}

void vdContourGroup::SortContours() {
    if (list_.GetCount() < 2) return;
    std::vector<vdContour*> members;
    members.reserve(static_cast<std::size_t>(list_.GetCount()));
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) members.push_back(n->item);
    // Stable, so that contours with equal indices (-1 for all the unnumbered ones)
    // come out in the order they had, the same on every run and machine.
    std::stable_sort(members.begin(), members.end(),
                     [](const vdContour* a, const vdContour* b) { return a->Index() < b->Index(); });
    std::size_t i = 0;
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) n->item = members[i++];
}

// ---- removals -------------------------------------------------------------------------------------

template <class Pred>
int vdContourGroup::RemoveIf(Pred remove) {
    int removed = 0;
    for (Node* n = list_.GetHeadPosition(); n;) {
        Node* next = n->next;
        if (remove(n->item)) {
            vdContour* c = DetachAt(n);
            if (ownsContours_) delete c;
            ++removed;
        }
        n = next;
    }
    return removed;
}

namespace {

// A closed contour of no area encloses nothing (out and back over itself),
// unless it crosses itself: the loops of a figure eight run opposite ways and
// their areas cancel, yet they enclose what the crossing search rebuilds them as.
bool EnclosesNothing(const vdContour& c) {
    if (c.Area() >= 1e-9) return false;
    vdContourGroup alone(false);
    alone.AddTail(const_cast<vdContour*>(&c));  // only read
    const bool crosses = c.Tolerance() > 0.0 && ClosedContoursCross(alone, c.Tolerance());
    alone.RemoveAll();
    return !crosses;
}

}  // namespace

int vdContourGroup::DeleteOpenVectors() {
    return RemoveIf([](const vdContour* c) { return !c->IsClosed() || EnclosesNothing(*c); });
}

void vdContourGroup::DeleteSinglePoints() {
    RemoveIf([](const vdContour* c) { return c->IsSinglePoint(); });
}

int vdContourGroup::DeleteDegenerateOffsets() {
    return RemoveIf([](const vdContour* c) { return IsDegenerateOffset(*c); });
}

int vdContourGroup::AdjustContours(double distance) {
    return RemoveIf([distance](vdContour* c) { return !RemoveSpikePairs(*c, distance); });
}

void vdContourGroup::ResolveSquareCornerLines(double tol) {
    RemoveIf([tol](vdContour* c) { return !::ResolveSquareCornerLines(*c, tol); });
}

bool vdContourGroup::LowerFlatRuns(double depth) {
    RemoveIf([depth](vdContour* c) {
        if (c->IsEmpty()) return true;
        if (c->IsClosed()) RemoveFlatLoops(*c);
        if (!c->IsEmpty()) ::LowerFlatRuns(*c, depth);
        return c->IsEmpty();
    });
    return true;
}

namespace {

constexpr double kCompareParameters[] = {0.25, 0.5, 0.75};

// Whether two spans trace the same path within tol: the same ends (in 3-D) and
// the same points at a few parameters in between. With `reversed`, b is taken run
// the other way. Three inner points settle lines, arcs and cubic Béziers alike (a
// cubic is fixed by four points of its parameter), so a line and an arc between
// the same ends never pass. Spans whose parametrisations differ (a line against a
// Bézier on it) fail, which keeps both contours: the safe side.
bool SameSpan(const vdSpan& a, const vdSpan& b, bool reversed, double tol) {
    const bool aPoint = a.IsType(vdSpanType::Point), bPoint = b.IsType(vdSpanType::Point);
    if (aPoint || bPoint) return aPoint && bPoint && a.StartPoint3D().IsCoincident(b.StartPoint3D(), tol);
    const gePoint3& bStart = reversed ? b.EndPoint3D() : b.StartPoint3D();
    const gePoint3& bEnd = reversed ? b.StartPoint3D() : b.EndPoint3D();
    if (!a.StartPoint3D().IsCoincident(bStart, tol) || !a.EndPoint3D().IsCoincident(bEnd, tol)) return false;
    for (double t : kCompareParameters) {
        const gePoint2 pa = a.PointAtParameter(t, tol);
        const gePoint2 pb = b.PointAtParameter(reversed ? 1.0 - t : t, tol);
        if (pa.IsInvalid() || pb.IsInvalid() || !pa.IsCoincident(pb, tol)) return false;
    }
    return true;
}

std::vector<const vdSpan*> SpansOf(const vdContour& c) {
    std::vector<const vdSpan*> spans;
    spans.reserve(static_cast<std::size_t>(c.Count()));
    for (vdContour::Position pos = c.GetHeadPosition(); pos;) spans.push_back(c.GetNext(pos));
    return spans;
}

// Whether two contours are the same geometry within tol, span by span, run in
// either direction and, when closed, from any start.
bool SameGeometry(const vdContour& a, const vdContour& b, double tol) {
    if (a.Count() != b.Count() || a.IsEmpty() || a.IsClosed() != b.IsClosed()) return false;
    const std::vector<const vdSpan*> sa = SpansOf(a), sb = SpansOf(b);
    const std::size_t n = sa.size();
    const bool closed = a.IsClosed();
    auto matches = [&](std::size_t k, bool reversed) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = reversed ? (k + n - i) % n : (i + k) % n;
            if (!SameSpan(*sa[i], *sb[j], reversed, tol)) return false;
        }
        return true;
    };
    if (!closed) return matches(0, false) || matches(n - 1, true);
    // Only the rotations that put a span of b on a's first span's start can match.
    const gePoint3& start = sa[0]->StartPoint3D();
    for (std::size_t k = 0; k < n; ++k) {
        if (sb[k]->StartPoint3D().IsCoincident(start, tol) && matches(k, false)) return true;
        if (sb[k]->EndPoint3D().IsCoincident(start, tol) && matches(k, true)) return true;
    }
    return false;
}

}  // namespace

// Candidates are found as cheaply as possible: the records are sorted by the
// distance of each contour's lowest point from a reference point outside the
// group's box, so only contours whose distances differ by less than twice the
// tolerance are compared, about n log n for a spread-out drawing. A candidate must
// share the lowest point, the box corners and the centroid; agreeing on those does
// not make two contours the same, though (a square and a point-symmetric hexagon
// in the same box do), so every candidate is confirmed by comparing the spans'
// geometry before it is removed. Of a duplicate pair the earlier record in sorted
// order stays. Contours without a valid lowest point (empty, or with unset
// coordinates) are never compared and never removed.
int vdContourGroup::DeleteDuplicates(double tol) {
    if (list_.GetCount() < 2) return 0;
    const geBox2 box = BoundingBox2D();
    if (box.IsInvalid()) return 0;
    const gePoint2 ref{2.0 * box.MaxX - box.MinX, 2.0 * box.MaxY - box.MinY};

    struct Record {
        gePoint2 lowest;
        gePoint2 centroid;
        bool centroidDone = false;
        double distance = 0.0;
        Node* node = nullptr;
        int order = 0;
        bool marked = false;
    };
    std::vector<Record> records;
    records.reserve(static_cast<std::size_t>(list_.GetCount()));
    int order = 0;
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) {
        Record r;
        r.lowest = n->item->LowestPoint();
        const double dx = r.lowest.x - ref.x, dy = r.lowest.y - ref.y;
        r.distance = r.lowest.IsInvalid() ? INFINITY : std::sqrt(dx * dx + dy * dy);
        if (!std::isfinite(r.distance)) r.distance = INFINITY;
        r.node = n;
        r.order = order++;
        records.push_back(r);
    }
    // Equal distances are common (a drawing repeated along a line at 45 degrees):
    // the list order decides between them, so the survivor is the same every run.
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return a.distance < b.distance || (a.distance == b.distance && a.order < b.order);
    });

    auto centroidOf = [](Record& r) -> const gePoint2& {
        if (!r.centroidDone) {
            r.centroid = r.node->item->ComputeCentroid();
            r.centroidDone = true;
        }
        return r.centroid;
    };

    const std::size_t n = records.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        Record& ri = records[i];
        if (ri.marked) continue;
        if (!std::isfinite(ri.distance)) break;  // the rest are unset as well
        const vdContour& ci = *ri.node->item;
        for (std::size_t j = i + 1; j < n && records[j].distance <= ri.distance + 2.0 * tol; ++j) {
            Record& rj = records[j];
            if (rj.marked || !ri.lowest.IsCoincident(rj.lowest, tol)) continue;
            const vdContour& cj = *rj.node->item;
            const geBox2& bi = ci.BoundingBox2D();
            const geBox2& bj = cj.BoundingBox2D();
            if (!bi.Min().IsCoincident(bj.Min(), tol) || !bi.Max().IsCoincident(bj.Max(), tol)) continue;
            if (!centroidOf(ri).IsCoincident(centroidOf(rj), 2.0 * tol)) continue;
            if (SameGeometry(ci, cj, tol)) rj.marked = true;
        }
    }

    int removed = 0;
    for (const Record& r : records) {
        if (!r.marked) continue;
        vdContour* c = DetachAt(r.node);
        if (ownsContours_) delete c;
        ++removed;
    }
    return removed;
}

// ---- copies ---------------------------------------------------------------------------------------

std::unique_ptr<vdContourGroup> vdContourGroup::Clone() const {
    auto copy = std::make_unique<vdContourGroup>(true);
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) {
        if (n->item->IsEmpty()) continue;
        std::unique_ptr<vdContour> c = n->item->Clone();
        if (!c) return nullptr;
        copy->AddTail(std::move(c));
    }
    copy->guid_ = guid_;
    return copy;
}

std::unique_ptr<vdContourGroup> vdContourGroup::CreateTolerancedCopy(double tol) const {
    if (!(tol > 0.0) || IsEmpty()) return nullptr;
    auto copy = std::make_unique<vdContourGroup>(true);
    for (Node* n = list_.GetHeadPosition(); n; n = n->next) {
        if (n->item->IsEmpty()) continue;
        std::unique_ptr<vdContour> c = ::CreateTolerancedCopy(*n->item, tol);
        if (!c) return nullptr;
        copy->AddTail(std::move(c));
    }
    if (copy->IsEmpty()) return nullptr;
    return copy;
}

// ---- archive ----------------------------------------------------------------------------------------

void vdContourGroup::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << std::int32_t(3) << std::int32_t(list_.GetCount());
        for (Node* n = list_.GetHeadPosition(); n; n = n->next) ar.WriteObject(n->item);
        ar << groupFlag_;
        ar.Write(guid_.bytes, sizeof guid_.bytes);
        return;
    }
    std::int32_t version, count;
    ar >> version;
    if (version > 3) throw arException("vdContourGroup::Serialize - wrong version");
    ar >> count;
    if (count < 0) throw arException("vdContourGroup::Serialize - bad contour count");
    // Each entry takes at least its two-byte object tag.
    ar.CheckCount(static_cast<std::uint64_t>(count), 2, "contour");
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<vdContour> c = ar.ReadObjectAs<vdContour>();
        // A null entry would be a member that every operation trips over: skip it.
        if (c) list_.AddTail(c.release());
    }
    groupFlag_ = true;
    if (version >= 2) ar >> groupFlag_;
    if (version >= 3) ar.Read(guid_.bytes, sizeof guid_.bytes);
}
