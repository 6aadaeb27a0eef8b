/*
 * Holds what an envelope distorter bends: either contours flattened to points, or the preview of a
 * 3D component. Each contour point keeps its place (u, v) in the unit square of the source box
 * beside its mapped position (x, y); Build fills the first once, ApplyMapping recomputes the
 * second, and drawing, bounds, hit tests and contour copies read only the second. The component
 * variant stores no geometry: it passes the envelope to the component host, which rebuilds the
 * node, and then has its image rendered again. The base class does nothing or answers false, apart
 * from storing a version that both variants write and read ahead of their own.
 */
#include "vcDistortableObject.h"

#include <new>

#include "arArchive.h"
#include "utAppShell.h"
#include "vcCadContour.h"
#include "vcCadModelPreview.h"
#include "vcCadObjectList.h"
#include "vcCadView.h"
#include "vcComponentHost.h"
#include "vcHitTest.h"
#include "vdContour.h"
#include "vdContourDerived.h"
#include "vdContourGroup.h"
#include "vdContourTransform.h"
#include "vdEnvelopeDistorter.h"

AR_IMPLEMENT_SERIAL(vcDistortableObject, arObject, 1)
AR_IMPLEMENT_SERIAL(vcDistortedContour, arObject, 1)
AR_IMPLEMENT_SERIAL(vcDistortableContours, vcDistortableObject, 1)
AR_IMPLEMENT_SERIAL(vcDistortableComponentPreview, vcDistortableObject, 1)

namespace {

// Left squared so that it compares directly with the request's toleranceSq.
double DistSq(const gePoint2& a, const gePoint2& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The point of segment a-b nearest to p.
gePoint2 ClosestOnSegment(const gePoint2& a, const gePoint2& b, const gePoint2& p) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double lengthSq = dx * dx + dy * dy;
    if (lengthSq == 0.0) return a;  // exact: a segment of no length is its start
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSq;
    // Clamping keeps the answer on the segment. With a = (0, 0), b = (10, 0) and p = (14, 3), t is
    // 140 / 100 = 1.4, becomes 1, and the result is the end (10, 0).
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return {a.x + t * dx, a.y + t * dy};
}

// A node hit record (kind 1) at the point, naming the owner when it is a contour
// object (envelope distorters are).
std::unique_ptr<vCursorHitInfo> OwnerHit(int kind, vcCadObject* owner, const gePoint2& point,
                                         const gePoint2& cursor) {
    auto* contour = dynamic_cast<vcCadContour*>(owner);
    auto hit = std::make_unique<vcCadContourHitInfo>(kind, contour, point, cursor, 0.0, nullptr);
    // Set apart from the constructor because the cast above gives null for an owner that is not a
    // vcCadContour.
    hit->SetObject(owner);
    return hit;
}

// GetNodeId returns a reference, so the answer for a missing preview needs an object that outlives
// the call.
const utUuid kNilUuid{};

}  // namespace

// ---- vcDistortableObject ------------------------------------------------------------

void vcDistortableObject::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion;
        return;
    }
    std::uint32_t version;
    ar >> version;
    if (version > kVersion) throw arException("vcDistortableObject::Serialize - wrong version");
}

bool vcDistortableObject::GetBounds(geBox2&) { return false; }
void vcDistortableObject::Transform(const geMatrix3&) {}
bool vcDistortableObject::ApplyMapping(const vdEnvelopeDistorter*) { return false; }
void vcDistortableObject::DrawTransformed(vcCadView*, const geMatrix3&, std::uint32_t) {}
void vcDistortableObject::Draw(vcCadView*, vcCadLayer*, vcCadObject*, bool) {}
bool vcDistortableObject::AddContourCopy(vdContourGroup*) { return false; }
bool vcDistortableObject::HitTest(vcHitTestRequest&, vcCadObject*) { return false; }
bool vcDistortableObject::IsInSelectionBox(const geBox2&, bool, vcCadView*) { return false; }

// ---- vcDistortedContour ------------------------------------------------------------------

vcDistortedContour::vcDistortedContour(const vdContour& polygon) {
    // An empty polygon leaves no records, which Build takes as a failure.
    if (polygon.IsEmpty()) return;
    // One point more than there are spans: the start, then the end of each span. Spans contribute
    // their ends only, so curves must be flattened before they get here.
    records_.reserve(static_cast<std::size_t>(polygon.Count()) + 1);
    auto add = [this](const gePoint2& p) {
        // Mapped position and source position start out equal, so until the first ApplyMapping the
        // contour lies in the unit square and not where the source objects were.
        const float u = static_cast<float>(p.x), v = static_cast<float>(p.y);
        records_.push_back({u, v, u, v});
    };
    add(polygon.StartPoint2D());
    for (vdContour::Position p = polygon.GetHeadPosition(); p;) add(polygon.GetNext(p)->EndPoint2D());
}

void vcDistortedContour::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << static_cast<std::int32_t>(records_.size());
        for (const Record& r : records_) ar << r.u << r.v << r.x << r.y;
        return;
    }
    std::uint32_t version;
    ar >> version;
    if (version > kVersion) throw arException("vcDistortedContour::Serialize - wrong version");
    std::int32_t count;
    ar >> count;
    // A negative count reads as a huge one and is refused with the others.
    ar.CheckCount(static_cast<std::uint32_t>(count), kRecordBytes, "vcDistortedContour records");
    // Reading goes into a local vector that replaces the records only at the end, so an archive
    // that throws halfway leaves the contour as it was.
    std::vector<Record> records;
    try {
        records.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        throw arException("vcDistortedContour::Serialize - insufficient memory");
    }
    for (Record& r : records) ar >> r.u >> r.v >> r.x >> r.y;
    records_ = std::move(records);
}

// Moves the mapped positions only. The (u, v) pair stays, and the next ApplyMapping overwrites x
// and y from it, so a lasting move has to be part of the mapping too.
void vcDistortedContour::Transform(const geMatrix3& matrix) {
    for (Record& r : records_) {
        const gePoint2 p = matrix * gePoint2{r.x, r.y};
        r.x = static_cast<float>(p.x);
        r.y = static_cast<float>(p.y);
    }
}

std::vector<gePoint2> vcDistortedContour::MappedPoints() const {
    std::vector<gePoint2> points;
    points.reserve(records_.size());
    for (const Record& r : records_) points.push_back({r.x, r.y});
    return points;
}

// ---- vcDistortableContours -------------------------------------------------------------

vcDistortableContours::vcDistortableContours(const vcCadObjectList& objects, double tolerance, bool* exact,
                                             geBox2* box) {
    // Written as a negated comparison so that a NaN tolerance is refused as well. Every early
    // return leaves the object without contours and the caller's box untouched.
    if (objects.IsEmpty() || !(tolerance > 0.0)) return;
    vdContourGroup group(true);
    objects.ForEach([&](vcCadObject* o) { o->AddContourCopy(&group, tolerance, exact); });
    if (group.IsEmpty()) return;
    const geBox2 own = group.BoundingBox2D();
    // One side of sufficient length is enough: a straight horizontal line has no height and still
    // passes, while a single point is refused.
    if (own.IsInvalid() || !(own.XLength() >= kMinExtent || own.YLength() >= kMinExtent)) return;
    // Filled before Build runs, so a filled box alone does not tell the caller that contours
    // exist.
    if (box) *box = own;
    if (!Build(group, own, tolerance)) contours_.clear();
}

vcDistortableContours::~vcDistortableContours() = default;

void vcDistortableContours::Serialize(arArchive& ar) {
    vcDistortableObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << static_cast<std::uint32_t>(contours_.size());
        for (const auto& c : contours_) ar.WriteObject(c.get());
        return;
    }
    std::uint32_t version;
    ar >> version;
    if (version > kVersion) throw arException("vcDistortableContours::Serialize - wrong version");
    std::uint32_t count;
    ar >> count;
    ar.CheckCount(count, 2, "vcDistortableContours contours");  // a null tag at least
    // Collected locally and swapped in after the last read. Null entries are dropped, so the list
    // can end up shorter than the stored count.
    std::vector<std::unique_ptr<vcDistortedContour>> contours;
    contours.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        if (auto c = ar.ReadObjectAs<vcDistortedContour>()) contours.push_back(std::move(c));
    contours_ = std::move(contours);
}

// Turns each contour of the group into points in the unit square of the box. The result is all or
// nothing: one contour that cannot be converted fails the call, and contours_ keeps its former
// content until the final move.
bool vcDistortableContours::Build(const vdContourGroup& group, const geBox2& box, double tolerance) {
    if (group.IsEmpty() || box.IsInvalid()) return false;
    const double width = box.XLength(), height = box.YLength();
    if (!(width >= kMinExtent || height >= kMinExtent)) return false;
    // A flat box keeps its zero side: scaling it by 1 leaves every u (or v) at 0.
    const geVector2 scale{width > 0.0 ? 1.0 / width : 1.0, height > 0.0 ? 1.0 / height : 1.0};
    // The right-hand factor acts first: shift the box corner to the origin, then scale. For a box
    // from (10, 20) to (30, 60) the point (15, 30) becomes (5, 10) and then, divided by 20 and 40,
    // (0.25, 0.25).
    const geMatrix3 normalise = ScalingMatrix2D(scale) * TranslationMatrix2D(geVector2{-box.MinX, -box.MinY});
    std::vector<std::unique_ptr<vcDistortedContour>> built;
    try {
        for (vdContourGroup::Position p = group.GetHeadPosition(); p;) {
            const vdContour* contour = vdContourGroup::GetNext(p);
            // Flattened before normalising, because the tolerance is in the units of the source;
            // in the unit square the same number would mean a different accuracy for each box.
            std::unique_ptr<vdContour> polygon =
                CreatePolygonizedCopy(*contour, tolerance, kMaxSegmentFactor * tolerance);
            if (!polygon) return false;
            // The global function; without the leading colons the member Transform would hide it.
            if (!::Transform(*polygon, normalise)) return false;
            auto distorted = std::make_unique<vcDistortedContour>(*polygon);
            if (distorted->Count() == 0) return false;
            built.push_back(std::move(distorted));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    contours_ = std::move(built);
    return true;
}

// A deep copy, mapped positions included, so the clone shows the current distorted shape without
// another ApplyMapping. Null when memory runs out.
std::unique_ptr<vcDistortableObject> vcDistortableContours::Clone() const {
    try {
        auto copy = std::make_unique<vcDistortableContours>();
        for (const auto& c : contours_) copy->contours_.push_back(std::make_unique<vcDistortedContour>(*c));
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The box of the distorted shape, not of the source. Without any points it stays invalid and the
// answer is false.
bool vcDistortableContours::GetBounds(geBox2& box) {
    box.SetInvalid();
    for (const auto& c : contours_)
        for (const auto& r : c->Records()) box.Merge(r.x, r.y);
    return !box.IsInvalid();
}

void vcDistortableContours::Transform(const geMatrix3& matrix) {
    for (const auto& c : contours_) c->Transform(matrix);
}

// Starts from the stored (u, v) each time and never from the last x and y, so repeated calls, as
// while a handle is dragged, do not add up distortions or rounding. It also replaces whatever
// Transform did to the positions.
bool vcDistortableContours::ApplyMapping(const vdEnvelopeDistorter* mapping) {
    if (!mapping) return false;
    gePoint2 p;
    for (const auto& c : contours_)
        for (auto& r : c->Records()) {
            mapping->MapXY(p, r.u, r.v);
            r.x = static_cast<float>(p.x);
            r.y = static_cast<float>(p.y);
        }
    return true;
}

// Draws the shape as the matrix would place it, leaving the records unchanged. The polylines go
// out in xor mode, so the same call repeated can take the picture off again.
void vcDistortableContours::DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) {
    if (!view) return;
    view->SetDrawColour(colour, false, false);
    for (const auto& c : contours_) {
        std::vector<gePoint2> points = c->MappedPoints();
        for (gePoint2& p : points) p = matrix * p;
        // DrawPolyline needs at least two points, so a contour of one point draws nothing.
        if (points.size() >= 2) view->DrawPolyline(points.data(), static_cast<int>(points.size()), true);
    }
}

void vcDistortableContours::Draw(vcCadView* view, vcCadLayer* layer, vcCadObject* owner, bool skipColour) {
    if (!view) return;
    // With skipColour set, or without an owner, the lines come out in whatever pen the view has at
    // the moment.
    if (!skipColour && owner) owner->ApplyDrawColour(view, layer);
    for (const auto& c : contours_) {
        const std::vector<gePoint2> points = c->MappedPoints();
        if (points.size() >= 2) view->DrawPolyline(points.data(), static_cast<int>(points.size()), false);
    }
}

// Appends the distorted shape to the group as straight spans, one contour for each stored one.
// True means only that there was a group to fill; an object without contours adds nothing and
// still succeeds.
bool vcDistortableContours::AddContourCopy(vdContourGroup* group) {
    if (!group) return false;
    for (const auto& c : contours_) {
        const std::vector<gePoint2> points = c->MappedPoints();
        if (points.empty()) continue;
        auto contour = std::make_unique<vdContour>(GetUnitsTolerance());
        if (points.size() == 1) {
            contour->AppendPoint(points[0]);
        } else {
            // The first two points create the contour's first span; each LineTo then continues
            // from the end reached so far. With four points that is one AppendLine and two LineTo
            // calls, three spans.
            contour->AppendLine(points[0], points[1]);
            for (std::size_t i = 2; i < points.size(); ++i) contour->LineTo(points[i]);
        }
        group->AddTail(std::move(contour));
    }
    return true;
}

// Nodes are tried before spans, since a cursor near a node is usually within tolerance of the
// adjoining segment too and the node would otherwise never be reported. The first match in stored
// order wins, not the nearest, and a distance equal to the tolerance is a miss.
bool vcDistortableContours::HitTest(vcHitTestRequest& request, vcCadObject* owner) {
    const gePoint2& cursor = request.cursor;
    if (request.mode & vcHitMode::kNodes) {
        for (const auto& c : contours_)
            for (const auto& r : c->Records()) {
                const gePoint2 p{r.x, r.y};
                if (DistSq(p, cursor) < request.toleranceSq) {
                    request.SetHit(OwnerHit(vcCadContourHitInfo::kNodeHit, owner, p, cursor));
                    return true;
                }
            }
    }
    if (request.mode & vcHitMode::kSpans) {
        for (const auto& c : contours_) {
            const std::vector<gePoint2> points = c->MappedPoints();
            // Starts at 1 because each segment needs its predecessor; a contour of one point has
            // no segment to hit.
            for (std::size_t i = 1; i < points.size(); ++i) {
                const gePoint2 closest = ClosestOnSegment(points[i - 1], points[i], cursor);
                if (DistSq(closest, cursor) < request.toleranceSq) {
                    request.SetHit(OwnerHit(vcCadContourHitInfo::kSpanHit, owner, closest, cursor));
                    return true;
                }
            }
        }
    }
    return false;
}

// Judges by the recorded points: crossing needs one of them inside or on the box, otherwise all of
// them must be.
bool vcDistortableContours::IsInSelectionBox(const geBox2& box, bool crossing, vcCadView*) {
    bool tested = false;
    for (const auto& c : contours_)
        for (const auto& r : c->Records()) {
            const bool inside = box.IsInsideOrOn(gePoint2{r.x, r.y}, 0.0);
            if (crossing && inside) return true;
            if (!crossing && !inside) return false;
            tested = true;
        }
    // Reached without crossing only when no point lay outside; tested then keeps an object without
    // points from counting as enclosed.
    return !crossing && tested;
}

// ---- vcDistortableComponentPreview ---------------------------------------------------------

vcDistortableComponentPreview::vcDistortableComponentPreview() = default;

// Keeps the preview only when the host knows a valid source box for its node, since the envelope
// maps that box. Otherwise the preview is destroyed on return, preview_ stays null and the
// caller's box is not written.
vcDistortableComponentPreview::vcDistortableComponentPreview(std::unique_ptr<vcCadModelPreview> preview,
                                                             geBox2* box) {
    if (!preview) return;
    vcComponentHost* host = vcComponentHostOfCurrentDocument();
    const geBox2 source = host && preview->HasNode() ? host->GetNodeSourceBox(preview->GetNodeId()) : geBox2{};
    if (source.IsInvalid()) {
        preview->ClearNodeId();  // the node stays in the tree
        return;
    }
    preview_ = std::move(preview);
    if (box) *box = source;
}

vcDistortableComponentPreview::~vcDistortableComponentPreview() = default;

// Cuts the link to the node ahead of the preview's destruction, so that deleting the face does not
// take the component out of the tree.
void vcDistortableComponentPreview::Detach() {
    if (preview_) preview_->ClearNodeId();
}

void vcDistortableComponentPreview::Serialize(arArchive& ar) {
    vcDistortableObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion;
        ar.WriteObject(preview_.get());
        // The owner goes out as an object too, after the preview; reading must keep this order.
        ar.WriteObject(owner_);
        return;
    }
    std::uint32_t version;
    ar >> version;
    if (version > kVersion) throw arException("vcDistortableComponentPreview::Serialize - wrong version");
    preview_ = ar.ReadObjectAs<vcCadModelPreview>();
    bool isNew = false;
    // While the owner is being read it is already known to the archive, so what comes back here
    // should be a reference to it; isNew reports the other case.
    arObject* owner = ar.ReadObjectOrReference(&vcCadObject::classInfo, isNew);
    if (isNew) {
        // The owner holds this face; an owner stored inside it would be owned by
        // nobody.
        std::unique_ptr<arObject> stray(owner);
        Detach();  // this face goes with the failed read; its node stays
        throw arException("vcDistortableComponentPreview::Serialize - wrong version");
    }
    // A plain back pointer: the owner owns this face, so it is never deleted from here.
    owner_ = static_cast<vcCadObject*>(owner);
}

std::unique_ptr<vcDistortableObject> vcDistortableComponentPreview::Clone() const {
    if (!preview_) return nullptr;
    // A model preview has no copy of its own: its stored form is the copy (the
    // image, the node id and the object's fields), under a new object UUID.
    try {
        std::vector<std::uint8_t> bytes;
        {
            // The writer lives in its own scope and is finished before the bytes are read back.
            arArchive out(bytes);
            out.WriteObject(preview_.get());
        }
        arArchive in{std::span<const std::uint8_t>(bytes)};
        std::unique_ptr<vcCadModelPreview> copy = in.ReadObjectAs<vcCadModelPreview>();
        if (!copy) return nullptr;
        copy->vcCadObject::CreateNewId();  // not the node's associated preview
        auto wrapper = std::make_unique<vcDistortableComponentPreview>();
        wrapper->preview_ = std::move(copy);
        return wrapper;
    } catch (const arException&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool vcDistortableComponentPreview::GetBounds(geBox2& box) {
    if (!preview_) return false;
    return preview_->GetBounds(box);
}

void vcDistortableComponentPreview::Transform(const geMatrix3& matrix) {
    if (preview_) preview_->Transform(matrix);
}

// Distorts the node itself rather than anything held here. False, with nothing changed, when there
// is no preview, envelope, node or source box, or when the host refuses the envelope.
bool vcDistortableComponentPreview::ApplyMapping(const vdEnvelopeDistorter* mapping) {
    if (!preview_ || !mapping || !mapping->HasEnvelope() || !preview_->HasNode()) return false;
    vcComponentHost* host = vcComponentHostOfCurrentDocument();
    const utUuid& node = preview_->GetNodeId();
    // The host is used without a null test, relying on the HasNode check above; that check has to
    // stay ahead of this line.
    if (host->GetNodeSourceBox(node).IsInvalid()) return false;
    if (!host->SetNodeEnvelope(node, *mapping)) return false;
    // The order matters: the host has rebuilt the node's heights by now, so the new image and then
    // the composite relief show the distorted form.
    preview_->UpdateImage();
    host->UpdateCompositeModel();
    return true;
}

void vcDistortableComponentPreview::DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) {
    if (preview_) preview_->DrawTransformed(view, matrix, colour);
}

// The owner and the colour flag are ignored: the preview draws as an object of its own.
void vcDistortableComponentPreview::Draw(vcCadView* view, vcCadLayer* layer, vcCadObject*, bool) {
    if (preview_) preview_->Draw(view, layer, nullptr);
}

bool vcDistortableComponentPreview::HitTest(vcHitTestRequest& request, vcCadObject* owner) {
    if (!preview_ || !preview_->HitTest(request)) return false;
    if (request.hit) {
        // Taken by value, because SetHit replaces the record the point comes from. The new record
        // names the owner instead of the inner preview, so that a click selects the distorter, and
        // it is a node hit whatever kind the preview reported.
        const gePoint2 point = request.hit->GetHitPoint();
        request.SetHit(OwnerHit(vcCadContourHitInfo::kNodeHit, owner, point, request.cursor));
    }
    return true;
}

bool vcDistortableComponentPreview::IsInSelectionBox(const geBox2& box, bool crossing, vcCadView* view) {
    return preview_ && preview_->IsInSelectionBox(box, crossing, view);
}

// Gives the box the envelope's unit square stands for, not the box of the distorted result, which
// is GetBounds. On failure the box is left invalid.
bool vcDistortableComponentPreview::GetSourceBounds(geBox2& box) {
    box.SetInvalid();
    if (!preview_ || !preview_->HasNode()) return false;
    box = vcComponentHostOfCurrentDocument()->GetNodeSourceBox(preview_->GetNodeId());
    return !box.IsInvalid();
}

const utUuid& vcDistortableComponentPreview::GetNodeId() const { return preview_ ? preview_->GetNodeId() : kNilUuid; }

void vcDistortableComponentPreview::ClearNodeId() {
    if (preview_) preview_->ClearNodeId();
}

void vcDistortableComponentPreview::SetNodeId(const utUuid& node) {
    if (preview_) preview_->SetNodeId(node);
}

void vcDistortableComponentPreview::CreateNewId() {
    if (!preview_) return;
    // The preview's own call records the preview as the node's associated object. The design
    // object that really shows the node is the owner, so the association is set again afterwards
    // with the owner's id; swapping the two steps would leave the inner preview recorded.
    preview_->CreateNewId();
    if (owner_ && preview_->HasNode())
        vcComponentHostOfCurrentDocument()->SetAssociatedPreviewId(preview_->GetNodeId(), owner_->GetId());
}

// Like the calls below it, answers false without a preview, which callers see the same way as a
// missing node.
bool vcDistortableComponentPreview::DuplicateNode() { return preview_ && preview_->DuplicateNode(); }
bool vcDistortableComponentPreview::HasNode() { return preview_ && preview_->HasNode(); }
bool vcDistortableComponentPreview::UpdateImage() { return preview_ && preview_->UpdateImage(); }

void vcDistortableComponentPreview::ReleaseImage() {
    if (preview_) preview_->ReleaseImage();
}
