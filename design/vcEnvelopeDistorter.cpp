/*
 * Bends a selection of contours or the face of a 3D component by an editable closed contour, the
 * envelope. Four corner indices split the envelope's spans into four sides, and a mapping built
 * from contour and corners carries the unit square into it. Any change to the contour or corners
 * has to pass through RebuildMapping, and then the distortable must be mapped again before its
 * drawn positions agree. Contour distorters can take their first envelope from one or two guide
 * curves; component distorters take it from the node they show and keep the node's associated
 * preview id in step with their own.
 */
#include "vcEnvelopeDistorter.h"

#include <new>
#include <vector>

#include "arArchive.h"
#include "utAppShell.h"
#include "vcCadModelPreview.h"
#include "vcCadObjectList.h"
#include "vcCadView.h"
#include "vcComponentHost.h"
#include "vcDistortableObject.h"
#include "vcSelectionList.h"
#include "vdArcFittedCopy.h"
#include "vdContourGroup.h"
#include "vdEnvelopeDistorter.h"
#include "vdOffset.h"

AR_IMPLEMENT_SERIAL(vcEnvelopeDistorter, vcCadContour, 1)
AR_IMPLEMENT_SERIAL(vcContourEnvelopeDistorter, vcEnvelopeDistorter, 1)
AR_IMPLEMENT_SERIAL(vcComponentEnvelopeDistorter, vcEnvelopeDistorter, 1)

namespace {

// Share of the display tolerance the envelope is flattened at, as contours are.
constexpr double kDrawToleranceFactor = 0.25;
// A guide's offset is fitted with lines and arcs this many units tolerances
// wide when the guide has Béziers (their offsets come back as many short pieces).
constexpr double kGuideFitFactor = 50.0;
// Samples per grid line: u or v = 0, 0.1, ... 1.
constexpr int kGridPoints = 11;

// Strictly ascending indices give each of the four sides at least one span; the last side runs
// from c[3] to the end of the contour. With 4 spans {0, 1, 2, 3} fits, while {0, 1, 1, 3} has an
// empty side and {0, 1, 2, 4} runs past the end.
bool CornersFit(const vdContour& contour, const vcCorners& c) {
    return c[0] >= 0 && c[0] < c[1] && c[1] < c[2] && c[2] < c[3] && c[3] < contour.Count();
}

// Orientation of c against the line a-b: +1 left, -1 right, 0 on it.
int Side(const gePoint2& a, const gePoint2& b, const gePoint2& c) {
    const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return cross > 0.0 ? 1 : (cross < 0.0 ? -1 : 0);
}

// Proper crossing of the segments a-b and c-d (touching does not count).
bool SegmentsCross(const gePoint2& a, const gePoint2& b, const gePoint2& c, const gePoint2& d) {
    // A product is negative only when the two ends lie strictly on opposite sides; an end on the
    // line makes it 0, which is why touching fails the test.
    return Side(a, b, c) * Side(a, b, d) < 0 && Side(c, d, a) * Side(c, d, b) < 0;
}

// The rectangle of the box from (minX, minY) anticlockwise round.
std::unique_ptr<vdContour> BoxRectangle(const geBox2& box) {
    auto c = std::make_unique<vdContour>(GetUnitsTolerance());
    c->AppendLine(gePoint2{box.MinX, box.MinY}, gePoint2{box.MaxX, box.MinY});
    c->LineTo(gePoint2{box.MaxX, box.MaxY});
    c->LineTo(gePoint2{box.MinX, box.MaxY});
    c->LineTo(gePoint2{box.MinX, box.MinY});
    return c;
}

// The first contour of guide 1's offset by -offset, as an open vector.
std::unique_ptr<vdContour> OffsetGuide(const vdContour& guide, double offset) {
    vdContourGroup source(false);
    source.AddTail(const_cast<vdContour*>(&guide));  // a view: never changed, only unlinked
    std::unique_ptr<vdContourGroup> result = OffsetWithOpenVectors(source, -offset, 0.0, 1, true);
    source.RemoveAll();
    // A closed or single-point offset has no two ends to join to the guide, so it counts as no
    // result.
    if (!result || result->IsEmpty()) return nullptr;
    const vdContour* first = result->GetHead();
    if (first->IsClosed() || first->IsSinglePoint()) return nullptr;
    if (guide.ContainsBeziers()) {
        const double tol = kGuideFitFactor * GetUnitsTolerance();
        std::unique_ptr<vdContourGroup> fitted =
            CreateArcFittedCopy(*result, 0, tol, tol, true, false, false, true, 0.0, 0.0);
        // A failed fit is not an error: the unfitted offset is used instead. Replacing result
        // destroys the group that first was taken from, so first must not be used from here on.
        if (fitted && !fitted->IsEmpty()) result = std::move(fitted);
    }
    // RemoveHead unlinks the contour from the group, and the caller becomes its owner.
    return std::unique_ptr<vdContour>(result->RemoveHead());
}

// The subclasses' trailer: their version, which a reader takes only as it is.
void SerializeExactVersion(arArchive& ar, std::uint32_t version, const char* error) {
    if (ar.IsStoring()) {
        ar << version;
        return;
    }
    // Unlike the base class, which accepts lower versions, this refuses every number but the
    // current one, 0 included.
    std::uint32_t stored;
    ar >> stored;
    if (stored != version) throw arException(error);
}

}  // namespace

// ---- vcEnvelopeDistorter ----------------------------------------------------------------

vcEnvelopeDistorter::vcEnvelopeDistorter() = default;
vcEnvelopeDistorter::~vcEnvelopeDistorter() = default;

// Reading must follow the order of writing: the contour, version, grid flag, distortable, four
// corners, mapping.
void vcEnvelopeDistorter::Serialize(arArchive& ar) {
    vcCadContour::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << showGrid_;
        ar.WriteObject(distortable_.get());
        for (const std::int32_t c : corners_) ar << c;
        ar.WriteObject(mapping_.get());
        return;
    }
    std::uint32_t version;
    ar >> version;
    if (version > kVersion) throw arException("vcEnvelopeDistorter::Serialize - wrong version");
    ar >> showGrid_;
    distortable_ = ar.ReadObjectAs<vcDistortableObject>();
    // From here distortable_ may already hold a component face tied to a node. If a later read
    // throws, the face is detached first, so that destroying this half-read object does not take
    // the node out of the tree.
    try {
        for (int& c : corners_) {
            std::int32_t v;
            ar >> v;
            c = v;
        }
        mapping_ = ar.ReadObjectAs<vdEnvelopeDistorter>();
    } catch (const arException&) {
        DetachFace();
        throw;
    }
    // The owner is this object whatever the stored reference resolved to.
    if (vcDistortableComponentPreview* wrapper = ComponentWrapper()) wrapper->SetOwner(this);
}

void vcEnvelopeDistorter::DetachFace() {
    if (vcDistortableComponentPreview* wrapper = ComponentWrapper()) wrapper->Detach();
}

// Null both when nothing is held and when contours are held, so callers need a single test.
vcDistortableComponentPreview* vcEnvelopeDistorter::ComponentWrapper() const {
    return dynamic_cast<vcDistortableComponentPreview*>(distortable_.get());
}

// The argument is taken by value, so a refused distortable is destroyed on return. Callers that
// need it back use AdoptDistortable.
bool vcEnvelopeDistorter::SetDistortable(std::unique_ptr<vcDistortableObject> distortable, const geBox2* box,
                                         const vdEnvelopeDistorter* templateMapping) {
    return AdoptDistortable(distortable, box, templateMapping);
}

// On success the distortable is moved out of the caller's pointer; on failure it is handed back
// there, so the caller can still detach a face. The previous distortion is dropped first in either
// case.
bool vcEnvelopeDistorter::AdoptDistortable(std::unique_ptr<vcDistortableObject>& distortable, const geBox2* box,
                                           const vdEnvelopeDistorter* templateMapping) {
    ClearDistortion();
    if (!distortable || distortable->IsEmpty()) return false;
    distortable_ = std::move(distortable);
    auto fail = [&] {
        distortable = std::move(distortable_);
        ClearDistortion();
        return false;
    };

    geBox2 working = box ? *box : geBox2{};
    if (working.IsInvalid()) distortable_->GetSourceBounds(working);
    // One flat side is allowed: a box 10 wide and 0 high passes, a point does not. The negated
    // comparison also turns away NaN lengths.
    if (working.IsInvalid() || !(working.XLength() >= kMinExtent || working.YLength() >= kMinExtent)) return fail();

    vcCorners corners{};
    const vdContour* shape = nullptr;
    if (templateMapping) shape = templateMapping->GetEnvelope(corners[0], corners[1], corners[2], corners[3]);
    try {
        // The envelope comes from the template if that has one, otherwise from the contour already
        // held with its present corners_, and only when there is none from the box's rectangle.
        if (shape) {
            std::unique_ptr<vdContour> copy = shape->Clone();
            if (!copy) return fail();
            ContourSlot() = std::move(copy);
            corners_ = corners;
        } else if (IsEmpty()) {
            std::unique_ptr<vdContour> rectangle = BoxRectangle(working);
            // Corners 0 to 3 need four spans, so a rectangle that came out with any other number
            // is refused.
            if (rectangle->Count() != 4) return fail();
            ContourSlot() = std::move(rectangle);
            corners_ = {0, 1, 2, 3};
        }
        // The contour was written straight into its slot, so the bounds kept for the old one must
        // be dropped.
        InvalidateBounds();
        mapping_ = std::make_unique<vdEnvelopeDistorter>();
    } catch (const std::bad_alloc&) {
        return fail();
    }
    if (!RebuildMapping()) return fail();
    distortable_->ApplyMapping(mapping_.get());
    return true;
}

// Brings mapping_ in line with the contour and corners_ but does not move the distortable;
// ApplyDistortion does both. When the corners do not fit, the envelope is cleared so that no
// outdated one stays in use.
bool vcEnvelopeDistorter::RebuildMapping() {
    if (!mapping_) return false;
    const vdContour* contour = GetContour();
    if (!contour || !CornersFit(*contour, corners_)) {
        mapping_->SetEnvelope(nullptr, 0, 1, 2, 3);  // leaves it without an envelope
        return false;
    }
    return mapping_->SetEnvelope(contour, corners_[0], corners_[1], corners_[2], corners_[3]);
}

// If the mapping cannot be rebuilt, the distortable is not mapped and keeps its last positions.
bool vcEnvelopeDistorter::ApplyDistortion() {
    if (!mapping_ || !RebuildMapping()) return false;
    return distortable_ && distortable_->ApplyMapping(mapping_.get());
}

bool vcEnvelopeDistorter::SetEnvelope(const vdContour* contour, const vcCorners& corners) {
    if (!contour || contour->Count() < 4 || !mapping_) return false;
    // The copy is made before the slot is overwritten, so the contour passed in may be the very
    // one held here. The checks before it leave the object unchanged when they fail.
    std::unique_ptr<vdContour> copy = contour->Clone();
    if (!copy) return false;
    ContourSlot() = std::move(copy);
    corners_ = corners;
    InvalidateBounds();
    return ApplyDistortion();
}

// Answers from the mapping, not from the contour being edited, so it reflects the last
// RebuildMapping.
const vdContour* vcEnvelopeDistorter::GetEnvelope(vcCorners& corners) const {
    if (!mapping_) return nullptr;
    return mapping_->GetEnvelope(corners[0], corners[1], corners[2], corners[3]);
}

// The contour and corners_ stay, which lets AdoptDistortable put a new distortable into the same
// envelope.
void vcEnvelopeDistorter::ClearDistortion() {
    mapping_.reset();
    distortable_.reset();
}

void vcEnvelopeDistorter::DrawMappingGrid(vcCadView* view, vcHandleList* handles, std::uint32_t colour) {
    if (!view || !handles || !GetContour()) return;
    const vdContour* edited = handles->GetEditedContour();
    if (!edited || !CornersFit(*edited, corners_)) return;
    // A temporary mapping is built from the handles' edited contour, so the grid follows an edit
    // in progress while mapping_ stays as it was.
    const vdEnvelopeDistorter grid(edited, corners_[0], corners_[1], corners_[2], corners_[3], kResolution);
    if (!grid.HasEnvelope()) return;
    view->SetDrawColour(colour, false, false);
    gePoint2 points[kGridPoints];
    // Dividing by one more than the number of lines leaves out u or v = 0 and 1, where the
    // envelope itself runs; 3 lines would lie at 0.25, 0.5 and 0.75.
    const double step = 1.0 / (kGridLines + 1);
    for (int across = 0; across < 2; ++across)
        for (int line = 1; line <= kGridLines; ++line) {
            for (int k = 0; k < kGridPoints; ++k) {
                const double fixed = line * step, along = k * step;
                if (across == 0)
                    grid.MapXY(points[k], fixed, along);  // constant u
                else
                    grid.MapXY(points[k], along, fixed);  // constant v
            }
            view->DrawPolyline(points, kGridPoints, true);
        }
}

std::unique_ptr<vcCadObject> vcEnvelopeDistorter::Clone() const {
    std::unique_ptr<vcCadContour> made = CreateEmpty();
    auto* copy = static_cast<vcEnvelopeDistorter*>(made.get());
    if (!CopyFrom(copy)) return nullptr;
    try {
        if (distortable_) {
            // A distortable that cannot be copied fails the whole clone, because a distorter
            // without its geometry would draw nothing.
            copy->distortable_ = distortable_->Clone();
            if (!copy->distortable_) return nullptr;
        }
        if (mapping_) copy->mapping_ = mapping_->Clone();
        // An empty mapping stands in when the mapping gives no copy, since SetEnvelope refuses to
        // work without a mapping object.
        if (mapping_ && !copy->mapping_) copy->mapping_ = std::make_unique<vdEnvelopeDistorter>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    copy->corners_ = corners_;
    copy->closedCopies_ = closedCopies_;
    copy->showGrid_ = showGrid_;
    // The wrapper's own clone comes without an owner, so it must be told that it now belongs to
    // the copy.
    if (vcDistortableComponentPreview* wrapper = copy->ComponentWrapper()) wrapper->SetOwner(copy);
    return made;
}

// Contour, mapped geometry and mapping move by the same matrix, so they still agree and no new
// mapping pass is needed.
void vcEnvelopeDistorter::Transform(const geMatrix3& matrix) {
    vcCadContour::Transform(matrix);
    if (distortable_) distortable_->Transform(matrix);
    if (mapping_) mapping_->Transform(matrix);
}

void vcEnvelopeDistorter::DrawEnvelope(vcCadView* view) {
    view->SetDrawColour(kEnvelopeColour, false, false);
    const int n = GetDisplayPoints(view->GetPointArray(), view->GetDisplayTolerance() * kDrawToleranceFactor);
    if (n >= 2) view->DrawPointArray(n, false);
}

void vcEnvelopeDistorter::DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) {
    if (!view) return;
    if (IsSelected() && nodeEditing_) vcCadContour::DrawTransformed(view, matrix, colour);
    if (distortable_) distortable_->DrawTransformed(view, matrix, colour);
}

void vcEnvelopeDistorter::Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) {
    if (!view) return;
    // Inside a group the group's pen must survive the grey envelope.
    const std::uint32_t colour = view->GetDrawColour();
    const bool dotted = view->IsDrawDotted();
    if (IsSelected() && nodeEditing_ && GetContour()) {
        DrawEnvelope(view);
        if (group) view->SetDrawColour(colour, dotted, false);
    }
    // For a group member skipColour is true and the geometry is drawn in the pen found here; that
    // is why the pen is put back above only when there is a group.
    if (distortable_) distortable_->Draw(view, layer, this, group != nullptr);
}

bool vcEnvelopeDistorter::HitTest(vcHitTestRequest& request) {
    if (!distortable_) return false;
    // The envelope can be hit only while selected, and it goes before the distorted geometry.
    if (IsSelected() && vcCadContour::HitTest(request)) return true;
    return distortable_->HitTest(request, this);
}

bool vcEnvelopeDistorter::IsInSelectionBox(const geBox2& box, bool crossing, vcCadView* view) {
    if (IsSelected() && GetContour() && vcCadContour::IsInSelectionBox(box, crossing, view)) return true;
    return distortable_ && distortable_->IsInSelectionBox(box, crossing, view);
}

// The tolerance goes unused because the polygons were flattened when the distortable was built.
// The exact flag is only ever cleared, never set, so one flag can be passed through several
// objects.
bool vcEnvelopeDistorter::AddContourCopy(vdContourGroup* group, double, bool* exact) {
    if (!group || !distortable_) return false;
    if (exact && !closedCopies_) *exact = false;
    return distortable_->AddContourCopy(group);
}

bool vcEnvelopeDistorter::BeginNodeEdit() {
    nodeEditing_ = true;
    return true;
}

void vcEnvelopeDistorter::EndNodeEdit() { nodeEditing_ = false; }

void vcEnvelopeDistorter::DrawNodeEdit(vcCadView* view, vcHandleList* handles, std::uint32_t colour) {
    vcCadContour::DrawNodeEdit(view, handles, colour);
    if (showGrid_) DrawMappingGrid(view, handles, colour);
}

bool vcEnvelopeDistorter::ApplyHandleEdits(vcHandleList* handles) {
    const bool applied = vcCadContour::ApplyHandleEdits(handles);
    // Runs after the base has written the handles back to the contour, and regardless of its
    // result, so the geometry matches whatever contour is now held.
    ApplyDistortion();
    return applied;
}

// Must run while the contour still has its old spans, as the index refers to those. Splitting span
// 1 with corners {0, 1, 2, 3} gives {0, 1, 3, 4}: corners after the span move up by one, the one
// at its start stays. A parameter at or beyond an end moves no corner.
bool vcEnvelopeDistorter::BeforeInsertNode(vdSpan* span, double parameter) {
    if (!(parameter > 0.0 && parameter < 1.0)) return true;
    const vdContour* contour = GetContour();
    const int index = contour && span ? contour->IndexOfSpan(span) : -1;
    if (index < 0) return false;
    for (int& c : corners_)
        if (c > index) ++c;
    return true;
}

// Refreshes only the mapping; the distortable keeps its positions until ApplyDistortion runs.
void vcEnvelopeDistorter::AfterNodeEdit() { RebuildMapping(); }

// Refuses the contour's start node, a corner node, and any deletion that would leave fewer than
// four spans. With 5 spans and corners {0, 1, 3, 4}, deleting the node after span 1 gives node 2,
// which is no corner, and the corners become {0, 1, 2, 3}. All corners are checked before one is
// changed, so a refusal leaves them intact.
bool vcEnvelopeDistorter::BeforeDeleteNode(vdSpan* span, vdSpan* following) {
    const vdContour* contour = GetContour();
    if (!span || !following || !contour || following == contour->GetFirstSpan() || contour->Count() <= 4)
        return false;
    const int index = contour->IndexOfSpan(span);
    if (index < 0) return false;
    const int node = index + 1;  // the span that starts at the node
    for (const int c : corners_)
        if (c == node) return false;
    for (int& c : corners_)
        if (c > node) --c;
    return true;
}

// A conversion can change the shape of a side, so this and the two conversions below map the
// geometry again afterwards.
vdSpan* vcEnvelopeDistorter::ConvertSpanToBezier(vdSpan* span) {
    vdSpan* converted = vcCadContour::ConvertSpanToBezier(span);
    ApplyDistortion();
    return converted;
}

bool vcEnvelopeDistorter::ConvertSpanToLine(vdSpan* span) {
    const bool converted = vcCadContour::ConvertSpanToLine(span);
    ApplyDistortion();
    return converted;
}

bool vcEnvelopeDistorter::ConvertSpanToArc(vdSpan* span) {
    const bool converted = vcCadContour::ConvertSpanToArc(span);
    ApplyDistortion();
    return converted;
}

// ---- vcContourEnvelopeDistorter -----------------------------------------------------------

vcContourEnvelopeDistorter::vcContourEnvelopeDistorter(const vcCadObjectList& objects, double tolerance,
                                                       int guideCount) {
    if (objects.IsEmpty() || !(tolerance > 0.0)) return;
    std::vector<vcCadObject*> list;
    objects.ForEach([&list](vcCadObject* o) { list.push_back(o); });

    // Guides come off the end of the list while others remain to be distorted.
    const vdContour* guide1 = nullptr;
    const vdContour* guide2 = nullptr;
    // The last object is guide 1 unless a second guide is taken; then the earlier of the two
    // becomes guide 1. From A, B, C, D with guideCount 2, C is guide 1, D is guide 2, and A and B
    // are distorted. From only C and D, D is the sole guide, as C must remain to be distorted.
    if (guideCount > 0 && list.size() > 1 && IsDistortableContour(list.back())) {
        const vdContour* a = list.back()->GetContour();
        list.pop_back();
        guide1 = a;
        if (list.size() >= 2 && guideCount > 1 && IsDistortableContour(list.back())) {
            const vdContour* b = list.back()->GetContour();
            list.pop_back();
            if (b) {
                guide1 = b;
                guide2 = a;
            }
        }
    }

    vcCadObjectList rest(false);
    for (vcCadObject* o : list) rest.AddTail(o);
    bool exact = true;
    geBox2 box;
    auto distortable = std::make_unique<vcDistortableContours>(rest, tolerance, &exact, &box);
    if (distortable->IsEmpty()) return;
    SetClosedCopies(exact);
    // Installs the source box's rectangle as the envelope. It stays in force if there is no guide
    // or if building the guide envelope fails below.
    if (!SetDistortable(std::move(distortable), &box, nullptr) || !guide1) return;

    geBox2 bounds;
    if (!GetDistortable()->GetBounds(bounds)) return;
    vcCorners corners{};
    // The height of the geometry is the distance at which a missing second guide is offset: a
    // selection 40 high gets sides 40 apart. A height of 0 yields no envelope.
    std::unique_ptr<vdContour> envelope = BuildEnvelopeFromGuideCurves(guide1, guide2, bounds.YLength(), corners);
    if (envelope) SetEnvelope(envelope.get(), corners);
}

void vcContourEnvelopeDistorter::Serialize(arArchive& ar) {
    vcEnvelopeDistorter::Serialize(ar);
    SerializeExactVersion(ar, kVersion, "vcContourEnvelopeDistorter::Serialize - wrong version");
}

// ---- vcComponentEnvelopeDistorter -----------------------------------------------------------

vcComponentEnvelopeDistorter::vcComponentEnvelopeDistorter() {
    SetShowGrid(true);
    SetAttributeFlag(kDrawWhenHidden, false);
}

vcComponentEnvelopeDistorter::vcComponentEnvelopeDistorter(const utUuid& node) : vcComponentEnvelopeDistorter() {
    vcComponentHost* host = vcComponentHostOfCurrentDocument();
    // This and the later early returns leave a distorter without a face, for which drawing does
    // nothing.
    if (!host || IsNilUuid(node) || !host->FindNode(node)) return;
    auto preview = std::make_unique<vcCadModelPreview>(node);
    preview->SetShowOutline(false);
    // Held as a base pointer because AdoptDistortable takes a reference to exactly that type. The
    // raw face pointer below stays valid after the move, since only ownership changes hands.
    std::unique_ptr<vcDistortableObject> wrapper =
        std::make_unique<vcDistortableComponentPreview>(std::move(preview), nullptr);
    if (wrapper->IsEmpty()) return;
    auto* face = static_cast<vcDistortableComponentPreview*>(wrapper.get());
    // The node's present envelope serves as the template, so the face starts with the shape the
    // node already has; without one the rectangle of its source box is used.
    const std::unique_ptr<vdEnvelopeDistorter> own = host->GetNodeEnvelope(node);
    if (!AdoptDistortable(wrapper, nullptr, own.get())) {
        // The face never showed the node: dropping it must leave the node alone.
        if (wrapper) face->Detach();
        return;
    }
    // The node is pointed at this object only once the face has been adopted, so a failed
    // construction does not change the association.
    face->SetOwner(this);
    host->SetAssociatedPreviewId(node, GetId());
}

void vcComponentEnvelopeDistorter::Serialize(arArchive& ar) {
    vcEnvelopeDistorter::Serialize(ar);
    // By now the base part has read the face, so a refused trailer must detach it before the
    // object is destroyed.
    try {
        SerializeExactVersion(ar, kVersion, "vcComponentEnvelopeDistorter::Serialize - wrong version");
    } catch (const arException&) {
        DetachFace();
        throw;
    }
}

vcComponentPreview* vcComponentEnvelopeDistorter::GetComponentPreview() const { return ComponentWrapper(); }

vcCadModelPreview* vcComponentEnvelopeDistorter::GetModelPreview() const {
    vcDistortableComponentPreview* wrapper = ComponentWrapper();
    return wrapper ? wrapper->GetModelPreview() : nullptr;
}

// The node refers to this object by UUID, so a new id has to be passed on to the host as well.
void vcComponentEnvelopeDistorter::SetId(const utUuid& id) {
    vcEnvelopeDistorter::SetId(id);
    vcDistortableComponentPreview* wrapper = ComponentWrapper();
    if (wrapper && wrapper->HasNode())
        vcComponentHostOfCurrentDocument()->SetAssociatedPreviewId(wrapper->GetNodeId(), id);
}

void vcComponentEnvelopeDistorter::CreateNewId() {
    // The base goes first: the wrapper then registers its owner's UUID with the node, and that
    // must already be the new one.
    vcEnvelopeDistorter::CreateNewId();
    if (vcDistortableComponentPreview* wrapper = ComponentWrapper()) wrapper->CreateNewId();
}

// The preview carries a selected flag of its own, which is copied from this object before each
// drawing.
void vcComponentEnvelopeDistorter::SyncPreviewSelection() {
    if (vcCadModelPreview* preview = GetModelPreview()) preview->SetFlag(kSelected, IsSelected());
}

void vcComponentEnvelopeDistorter::DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) {
    if (!ComponentWrapper()) return;
    SyncPreviewSelection();
    vcEnvelopeDistorter::DrawTransformed(view, matrix, colour);
}

void vcComponentEnvelopeDistorter::Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) {
    if (!ComponentWrapper()) return;
    SyncPreviewSelection();
    vcEnvelopeDistorter::Draw(view, layer, group);
}

void vcComponentEnvelopeDistorter::PrepareDrawCache(vcCadView* view) {
    if (vcCadModelPreview* preview = GetModelPreview()) preview->PrepareDrawCache(view);
}

void vcComponentEnvelopeDistorter::ReleaseDrawCache(vcCadView* view) {
    if (vcCadModelPreview* preview = GetModelPreview()) preview->ReleaseDrawCache(view);
}

// ---- guide curves --------------------------------------------------------------------------

bool GuideCurvesRunOpposite(const vdContour& guide1, const vdContour& guide2) {
    // Guides (0,0) to (10,0) and (0,5) to (10,5) run the same way: the lines joining start to
    // start and end to end are parallel. Turn the second round and those lines cross.
    return SegmentsCross(guide1.StartPoint2D(), guide2.StartPoint2D(), guide1.EndPoint2D(), guide2.EndPoint2D());
}

std::unique_ptr<vdContour> BuildEnvelopeFromGuideCurves(const vdContour* guide1, const vdContour* guide2,
                                                        double offset, vcCorners& corners) {
    if (!guide1 || guide1->IsEmpty() || !(offset > 0.0)) return nullptr;
    try {
        const int n = guide1->Count();
        std::unique_ptr<vdContour> second;
        if (guide2)
            second = guide2->Clone();
        else
            second = OffsetGuide(*guide1, offset);
        if (!second || second->IsEmpty()) return nullptr;
        // The span count is read now because second is moved away when it is appended.
        const int m = second->Count();
        // The second guide must start next to the first one's end, or the connecting lines would
        // cross each other.
        if (!GuideCurvesRunOpposite(*guide1, *second)) second->Reverse();

        std::unique_ptr<vdContour> envelope = guide1->Clone();
        if (!envelope || !envelope->LineTo(second->StartPoint2D())) return nullptr;
        if (!envelope->AppendContour(std::move(second))) return nullptr;
        if (!envelope->LineTo(guide1->StartPoint2D())) return nullptr;
        // The sides are guide 1, a joining line, the second guide and the closing line. With n = 3
        // and m = 2 they start at spans 0, 3, 4 and 6 of 7. The corners are written only on
        // success.
        corners = {0, n, n + 1, n + 1 + m};
        return envelope;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- queries --------------------------------------------------------------------------------

bool IsComponentPreview(const vcCadObject* object) {
    return dynamic_cast<const vcCadModelPreview*>(object) || dynamic_cast<const vcComponentEnvelopeDistorter*>(object);
}

// May return null even where IsComponentPreview says true: a component distorter that holds no
// face has no preview to give.
vcComponentPreview* AsComponentPreview(vcCadObject* object) {
    if (auto* preview = dynamic_cast<vcCadModelPreview*>(object)) return preview;
    if (auto* face = dynamic_cast<vcComponentEnvelopeDistorter*>(object)) return face->GetComponentPreview();
    return nullptr;
}

bool ListHasComponentPreview(const vcCadObjectList* list) {
    if (!list) return false;
    for (vcCadObjectList::Position p = list->GetHeadPosition(); p;)
        if (::IsComponentPreview(vcCadObjectList::GetNext(p))) return true;
    return false;
}

int DeselectComponentPreviews(vcSelectionList* selection) {
    if (!selection) return 0;
    std::vector<vcCadObject*> previews;
    // The previews are collected first because removing them inside ForEach would change the list
    // being walked.
    selection->ForEach([&previews](vcCadObject* o) {
        if (::IsComponentPreview(o)) previews.push_back(o);
    });
    for (vcCadObject* o : previews) selection->Remove(o, true);
    // Sent once after the last removal, and not at all when nothing was removed.
    if (!previews.empty()) selection->GroupSelectionFinished();
    return static_cast<int>(previews.size());
}

bool IsDistortableContour(const vcCadObject* object) {
    const auto* contour = dynamic_cast<const vcCadContour*>(object);
    // An envelope distorter is itself a vcCadContour, but its contour is the envelope, so it is
    // ruled out as a guide.
    if (!contour || dynamic_cast<const vcEnvelopeDistorter*>(object)) return false;
    const vdContour* c = contour->GetContour();
    return c && !c->IsEmpty() && !c->IsClosed() && !c->IsSinglePoint();
}

bool IsNodeHandle(std::int32_t kind) {
    // The range includes both ends and relies on the node kinds being numbered without other kinds
    // between them.
    return kind >= static_cast<std::int32_t>(vcContourHandleKind::kFirstNode) &&
           kind <= static_cast<std::int32_t>(vcContourHandleKind::kLastNode);
}
