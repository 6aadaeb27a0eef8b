/*
 * Makes several design objects behave as one. Changes are passed on to the members, while queries
 * fold the members' answers into one: first match, all agreeing, nearest, or largest. Nested
 * groups mostly recurse through the same virtual calls. The cached box is derived from the
 * members, so adding, taking or transforming them invalidates it and UpdateCachedBounds rebuilds
 * it. Objects enter through AddObject and leave through TakeFirst as unique_ptr; in between the
 * group's list holds raw pointers that the destructor deletes.
 */
#include "vcCadObjectGroup.h"

#include "vcCadLayer.h"

#include <new>

#include "arArchive.h"
#include "vcCadContour.h"
#include "vcCadView.h"
#include "vcHitTest.h"

AR_IMPLEMENT_SERIAL(vcCadObjectGroup, vcCadObject, 1)

vcCadObjectGroup::~vcCadObjectGroup() {
    while (vcCadObject* o = members_.RemoveHead()) delete o;
}

void vcCadObjectGroup::Serialize(arArchive& ar) {
    vcCadObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << static_cast<std::uint32_t>(GetCount());
        ForEachMember([&ar](vcCadObject* o) { ar.WriteObject(o); });
        return;
    }
    std::uint32_t version;
    ar >> version;
    if (version != kVersion) throw arException("vcCadObjectGroup::Serialize - wrong version");
    std::uint32_t count;
    ar >> count;
    ar.CheckCount(count, 2, "vcCadObjectGroup members");
    // A null read is skipped, so the group can end up with fewer members than count.
    for (std::uint32_t i = 0; i < count; ++i)
        if (std::unique_ptr<vcCadObject> o = ar.ReadObjectAs<vcCadObject>()) AddObject(o);
    // AddObject has already invalidated the box for each member; this covers a count of 0.
    InvalidateBounds();
}

void vcCadObjectGroup::CreateNewId() {
    vcCadObject::CreateNewId();
    ForEachMember([](vcCadObject* o) { o->CreateNewId(); });
}

// Deep copy, all or nothing: one member whose Clone gives null, as the base class version does,
// makes the whole result null, and the partial copy is deleted along with the members it already
// took. Running out of memory is reported the same way.
std::unique_ptr<vcCadObject> vcCadObjectGroup::Clone() const {
    try {
        auto copy = std::make_unique<vcCadObjectGroup>();
        copy->CopyAttributes(this);
        for (Position p = GetHeadPosition(); p;) {
            std::unique_ptr<vcCadObject> member = GetNext(p)->Clone();
            if (!member) return nullptr;
            copy->AddObject(member);
        }
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void vcCadObjectGroup::Transform(const geMatrix3& matrix) {
    ForEachMember([&matrix](vcCadObject* o) { o->Transform(matrix); });
    // The base Transform is not called, so the group counts its own edit here.
    IncrementModificationCount();
    InvalidateBounds();
}

void vcCadObjectGroup::DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) {
    if (!view) return;
    view->SetDrawColour(colour, false, false);
    ForEachMember([&](vcCadObject* o) {
        // Members of a directly nested group are drawn from here because the pen is already set. A
        // group one level deeper goes through its own DrawTransformed, which sets the same colour
        // again.
        if (auto* inner = dynamic_cast<vcCadObjectGroup*>(o))
            inner->ForEachMember([&](vcCadObject* m) { m->DrawTransformed(view, matrix, colour); });
        else
            o->DrawTransformed(view, matrix, colour);
    });
}

void vcCadObjectGroup::Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) {
    if (!view) return;
    // A null group marks the outermost one, which alone picks the pen. It passes itself down as
    // the enclosing group, so nested groups arrive with a non-null argument and leave the pen as
    // it is.
    if (!group) {
        // Groups are never drawn dotted, selected or not.
        ApplyDrawColour(view, layer);
        view->SetDrawColour(view->GetDrawColour(), false, false);
    }
    vcCadObjectGroup* enclosing = group ? group : this;
    ForEachMember([&](vcCadObject* o) { o->Draw(view, layer, enclosing); });
}

bool vcCadObjectGroup::HitTest(vcHitTestRequest& request) {
    for (Position p = GetHeadPosition(); p;) {
        if (!GetNext(p)->HitTest(request)) continue;
        // Each level overwrites the object on the way back, so with nested groups the outermost
        // one is reported, not the member that was struck.
        if (request.hit) request.hit->SetObject(this);
        return true;
    }
    return false;
}

bool vcCadObjectGroup::IsInSelectionBox(const geBox2& box, bool crossing, vcCadView* view) {
    // A crossing box needs one member to pass, so a box lying in a gap between members does not
    // select the group. For the other mode the base class decides.
    if (!crossing) return vcCadObject::IsInSelectionBox(box, crossing, view);
    for (Position p = GetHeadPosition(); p;)
        if (GetNext(p)->IsInSelectionBox(box, true, view)) return true;
    return false;
}

bool vcCadObjectGroup::AddContourCopy(vdContourGroup* group, double tolerance, bool* exact) {
    bool any = false;
    // The call stands left of || so that it runs for each member; the other way round, copying
    // would stop after the first success.
    ForEachMember([&](vcCadObject* o) { any = o->AddContourCopy(group, tolerance, exact) || any; });
    return any;
}

// Depth-first search below the group. The group's own id is not compared, which is why the loop
// tests a member's id before descending into it.
vcCadObject* vcCadObjectGroup::FindObjectWithId(const utUuid& id) {
    for (Position p = GetHeadPosition(); p;) {
        vcCadObject* o = GetNext(p);
        if (o->GetId() == id) return o;
        if (vcCadObject* inner = o->FindObjectWithId(id)) return inner;
    }
    return nullptr;
}

void vcCadObjectGroup::SetSheetIndex(std::int32_t sheet) {
    vcCadObject::SetSheetIndex(sheet);
    ForEachMember([sheet](vcCadObject* o) { o->SetSheetIndex(sheet); });
}

// Answers from the members, not from the group's own flag: one member without it gives false, and
// an empty group gives true.
bool vcCadObjectGroup::IsCopyExact() const {
    for (Position p = GetHeadPosition(); p;)
        if (!GetNext(p)->IsCopyExact()) return false;
    return true;
}

void vcCadObjectGroup::SetCopyExact(bool exact) {
    vcCadObject::SetCopyExact(exact);
    ForEachMember([exact](vcCadObject* o) { o->SetCopyExact(exact); });
}

bool vcCadObjectGroup::IsEditMarked() const {
    for (Position p = GetHeadPosition(); p;)
        if (!GetNext(p)->IsEditMarked()) return false;
    return true;
}

// The members must be written too, since IsEditMarked reads the mark from them.
void vcCadObjectGroup::SetEditMarked(bool marked) {
    vcCadObject::SetEditMarked(marked);
    ForEachMember([marked](vcCadObject* o) { o->SetEditMarked(marked); });
}

std::optional<vdSnapPoint> vcCadObjectGroup::FindSnapPoint(const gePoint2& cursor, double tolerance,
                                                           const vcSnapOptions& options) {
    // An empty group, or one holding another kind of object, offers no snap point. Between equally
    // near candidates the earlier member's wins.
    if (!ContainsOnlyContours()) return std::nullopt;
    vcNearestSnapPoint nearest(cursor);
    ForEachMember([&](vcCadObject* o) { nearest.Offer(o->FindSnapPoint(cursor, tolerance, options)); });
    if (const vdSnapPoint* best = nearest.Best()) return *best;
    return std::nullopt;
}

vcDrawReach vcCadObjectGroup::GetDrawReach() {
    vcDrawReach reach;
    ForEachMember([&reach](vcCadObject* o) { reach.Merge(o->GetDrawReach()); });
    return reach;
}

void vcCadObjectGroup::UpdateCachedBounds() {
    // Without this reset the old extent would stay merged in and the box could never shrink.
    CachedBounds().SetInvalid();
    ForEachMember([this](vcCadObject* o) { CachedBounds().Merge(o->GetBoundingBox()); });
}

bool vcCadObjectGroup::AddObject(std::unique_ptr<vcCadObject>& object) {
    if (!object) return false;
    // From here on the caller's pointer is null and the group is the owner.
    members_.AddTail(object.release());
    InvalidateBounds();
    return true;
}

std::unique_ptr<vcCadObject> vcCadObjectGroup::TakeFirst() {
    InvalidateBounds();
    return std::unique_ptr<vcCadObject>(members_.RemoveHead());
}

bool vcCadObjectGroup::ContainsOnlyContours() const {
    if (members_.IsEmpty()) return false;
    for (Position p = GetHeadPosition(); p;) {
        const vcCadObject* o = GetNext(p);
        if (o->IsKindOf(vcCadContour::classInfo)) continue;
        const auto* inner = dynamic_cast<const vcCadObjectGroup*>(o);
        // An empty nested group also ends up here, so it makes the outer group fail as well.
        if (!inner || !inner->ContainsOnlyContours()) return false;
    }
    return true;
}

void vcCadObjectGroup::CollectMemberIds(std::vector<utUuid>& ids, bool recursive) const {
    ForEachMember([&](vcCadObject* o) {
        // For a group holding A and a group G of B and C, recursive gives A, B, C without G's own
        // id; otherwise the result is A, G.
        const auto* inner = recursive ? dynamic_cast<const vcCadObjectGroup*>(o) : nullptr;
        if (inner)
            inner->CollectMemberIds(ids, true);
        else
            ids.push_back(o->GetId());
    });
}

int vcCadObjectGroup::CountTabs() const {
    int n = 0;
    ForEachMember([&n](vcCadObject* o) {
        if (const auto* c = dynamic_cast<const vcCadContour*>(o)) n += c->CountTabs();
        else if (const auto* g = dynamic_cast<const vcCadObjectGroup*>(o)) n += g->CountTabs();
    });
    return n;
}

bool vcCadObjectGroup::CreateTabsEvenly(double spacing, int minimumCount, int maximumCount, bool firstAtStart) {
    bool ok = true;
    ForEachMember([&](vcCadObject* o) {
        // The call comes before && so that a failure does not keep later contours from getting
        // their tabs. Other kinds of member are passed over and do not affect the result.
        if (auto* c = dynamic_cast<vcCadContour*>(o))
            ok = c->CreateTabsEvenly(spacing, minimumCount, maximumCount, firstAtStart) && ok;
        else if (auto* g = dynamic_cast<vcCadObjectGroup*>(o))
            ok = g->CreateTabsEvenly(spacing, minimumCount, maximumCount, firstAtStart) && ok;
    });
    return ok;
}

bool vcCadObjectGroup::UngroupToLayer(vcCadLayer* layer, bool recursive, bool toOwnLayers, vcCadObjectList* list) {
    if (!layer) return false;
    layer->NotifyChanged();
    while (std::unique_ptr<vcCadObject> member = TakeFirst()) {
        vcCadLayer* target = layer;
        if (toOwnLayers && layer->GetOwner()) {
            if (vcCadLayer* own = layer->GetOwner()->GetLayerWithId(member->GetLayerId())) {
                target = own;
                own->NotifyChanged();
            }
        }
        if (auto* inner = dynamic_cast<vcCadObjectGroup*>(member.get()); inner && recursive) {
            // Passes the original layer, not target, so each inner member looks up its own layer
            // and falls back to the same one as the outer members.
            if (!inner->UngroupToLayer(layer, recursive, toOwnLayers, list)) return false;
            continue;  // the emptied inner group is deleted here
        }
        // Ownership goes to the target layer; raw stays usable for the referring list below.
        vcCadObject* raw = member.release();
        target->AddObject(raw, true);
        // An owning list would hold the object a second time.
        if (list && !list->OwnsObjects()) list->AddTail(raw);
    }
    return true;
}
