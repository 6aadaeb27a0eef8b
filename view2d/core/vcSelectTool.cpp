/*
 * Turns left-button presses, moves and releases in a design view into picking, box selection,
 * guide line dragging, or moving, scaling and rotating the selection. A press decides which of
 * these it is and stores the handle, its point and the selection's box; each captured move derives
 * a fresh transform from those press values, and the release applies the last one or falls back to
 * a pick or box selection. Transform mode gates the handles: hit testing, painting and dragging
 * ask one cached permission set, tied to the selection's change counter. Work on the view goes
 * through a check that the tool's document is the open one.
 */
#include "vcSelectTool.h"

#include "vcSelectToolHooks.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility>
#include <vector>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "apCommandChecks.h"
#include "dcDocumentShell.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadObject.h"
#include "vcCadToolpathPreview.h"
#include "vcDesignView.h"
#include "vcGuideLine.h"
#include "vcHitTest.h"
#include "vcObjectBoxIndex.h"
#include "vcSelectionList.h"
#include "vcViewShell.h"
#include "vcViewWindow.h"

namespace {

constexpr unsigned kAltKey = 0x12;
// Handles: hollow squares of this half-width, rotation handles filled ones of that.
constexpr int kHandleHalfSize = 3;
// Smaller than the hollow squares, so the two kinds of handle differ by size as well as by fill.
constexpr int kRotateHalfSize = 2;
constexpr std::uint32_t kBlack = 0x000000;
// A zero cursor offset of a proportional corner drag becomes this (world
// units), so that the drag still has a direction to keep.
constexpr double kZeroOffset = 0.001;
constexpr double kShiftAngleStep = 15.0;  // degrees

// The static lives inside the function, so it is built on first use; a hook set during another
// file's static initialisation still finds a constructed object.
vcKeyStateHook& KeyHook() {
    static vcKeyStateHook hook;
    return hook;
}

// Compares addresses before anything is read through the pointer: a tool bound to a document other
// than the open one gets null here, and callers treat that as having nothing to work on.
CorvaneCadDoc* OpenDoc(const vcCadTool& tool) {
    auto* doc = tool.GetDocument();
    return doc && doc == CorvaneCadDoc::GetOpen() ? doc : nullptr;
}

// Rejects NaN and infinity as well as the class's own invalid state, because one such coordinate
// would spread through the whole transform matrix.
bool Finite(const gePoint2& p) { return !p.IsInvalid() && std::isfinite(p.x) && std::isfinite(p.y); }

gePoint2 Centre(const geBox2& b) { return {(b.MinX + b.MaxX) / 2, (b.MinY + b.MaxY) / 2}; }

// These three range tests rely on the handle constants of a group being consecutive, with the
// named ones first and last. A new constant placed inside a range joins that group.
bool IsCorner(int kind) { return kind >= vcHandleKind::kCornerMinMin && kind <= vcHandleKind::kCornerMinMax; }
bool IsEdge(int kind) { return kind >= vcHandleKind::kEdgeLeft && kind <= vcHandleKind::kEdgeBottom; }
bool IsRotate(int kind) { return kind >= vcHandleKind::kRotateMinMin && kind <= vcHandleKind::kRotateMinMax; }

// The point of a box handle (corners, edge middles, centre; rotation handles
// stand `r` world units outside the corners).
gePoint2 HandlePoint(const geBox2& b, int kind, double r) {
    const gePoint2 c = Centre(b);
    switch (kind) {
        case vcHandleKind::kCornerMinMin: return {b.MinX, b.MinY};
        case vcHandleKind::kCornerMaxMin: return {b.MaxX, b.MinY};
        case vcHandleKind::kCornerMaxMax: return {b.MaxX, b.MaxY};
        case vcHandleKind::kCornerMinMax: return {b.MinX, b.MaxY};
        case vcHandleKind::kEdgeLeft: return {b.MinX, c.y};
        case vcHandleKind::kEdgeRight: return {b.MaxX, c.y};
        case vcHandleKind::kEdgeTop: return {c.x, b.MaxY};
        case vcHandleKind::kEdgeBottom: return {c.x, b.MinY};
        case vcHandleKind::kRotateMinMin: return {b.MinX - r, b.MinY - r};
        case vcHandleKind::kRotateMaxMin: return {b.MaxX + r, b.MinY - r};
        case vcHandleKind::kRotateMaxMax: return {b.MaxX + r, b.MaxY + r};
        case vcHandleKind::kRotateMinMax: return {b.MinX - r, b.MaxY + r};
        default: return c;
    }
}

// The fixed point of a scale: the opposite corner or side.
gePoint2 ScaleAnchor(const geBox2& b, int kind) {
    const gePoint2 c = Centre(b);
    switch (kind) {
        case vcHandleKind::kCornerMinMin: return {b.MaxX, b.MaxY};
        case vcHandleKind::kCornerMaxMin: return {b.MinX, b.MaxY};
        case vcHandleKind::kCornerMaxMax: return {b.MinX, b.MinY};
        case vcHandleKind::kCornerMinMax: return {b.MaxX, b.MinY};
        case vcHandleKind::kEdgeLeft: return {b.MaxX, c.y};
        case vcHandleKind::kEdgeRight: return {b.MinX, c.y};
        case vcHandleKind::kEdgeTop: return {c.x, b.MinY};
        case vcHandleKind::kEdgeBottom: return {c.x, b.MaxY};
        default: return c;
    }
}

// The corner opposite a rotation handle (the centre of an Alt rotation).
gePoint2 RotateOpposite(const geBox2& b, int kind) {
    switch (kind) {
        case vcHandleKind::kRotateMinMin: return {b.MaxX, b.MaxY};
        case vcHandleKind::kRotateMaxMin: return {b.MinX, b.MaxY};
        case vcHandleKind::kRotateMaxMax: return {b.MinX, b.MinY};
        default: return {b.MaxX, b.MinY};
    }
}

// Copies the pointers out first, so that fn runs outside the selection's own iteration and does
// not depend on the list staying unchanged meanwhile. The objects themselves must live until the
// loop ends.
template <class Fn>
void ForEachSelected(vcSelectionList& sel, Fn fn) {
    std::vector<vcCadObject*> objects;
    objects.reserve(static_cast<std::size_t>(sel.GetCount()));
    sel.ForEach([&](vcCadObject* o) { objects.push_back(o); });
    for (vcCadObject* o : objects) fn(o);
}

}  // namespace

void vcSetKeyStateHook(vcKeyStateHook hook) { KeyHook() = std::move(hook); }
// With no hook set the answer is false for each key, which leaves the Alt variants of rotating and
// scaling switched off.
bool vcIsKeyDown(unsigned virtualKey) { return KeyHook() && KeyHook()(virtualKey); }

// ---- construction ----------------------------------------------------------------------------

vcSelectTool::vcSelectTool(std::string name, CorvaneCadDoc* document)
    : vcSelectTool(std::move(name), document, vcSelectToolFlags{}) {}

// The handle point and press box start invalid rather than zero, since zero is a usable
// coordinate; ComputeTransform answers with the identity as long as either is invalid.
vcSelectTool::vcSelectTool(std::string name, CorvaneCadDoc* document, const vcSelectToolFlags& flags)
    : vcCadTool(std::move(name), document), flags_(flags) {
    feedback_.snapEnabled = flags.snapping;
    handlePoint_.SetInvalid();
    pressBox_.SetInvalid();
}

vcSelectTool::~vcSelectTool() = default;

// Converts the view's pick size to world units, so the catch radius looks the same at each zoom: a
// pick size of 8 at scale 4 gives 2 units. Without a view or with a scale of zero the result is 0,
// and the strict comparison in HitTestHandles then matches no handle.
double vcSelectTool::PickTolerance(const vcCadView* view) {
    return view && view->GetScale() > 0.0 ? view->GetPickSize() / view->GetScale() : 0.0;
}

// A non-null result also promises that OpenDoc is non-null. The mouse handlers count on this and
// use the document without testing it again right after this call.
vcDesignView* vcSelectTool::DesignView(vcCadView* view) const {
    auto* v = dynamic_cast<vcDesignView*>(view);
    return v && OpenDoc(*this) ? v : nullptr;
}

// Ends the drag bookkeeping only: transform mode, selection and permissions stay. The flattened
// points must go too, because they are keyed by raw object pointers that may not outlive the drag.
void vcSelectTool::ClearDragState() {
    activeHandle_ = vcHandleKind::kNone;
    handlePoint_.SetInvalid();
    pressBox_.SetInvalid();
    dragging_ = false;
    transform_ = IdentityMatrix2D();
    savedView_ = {};
    viewSaved_ = false;
    flattened_.clear();
}

// A sticky mode survives this, so a press on empty space then drops the drag state but leaves the
// handles available.
void vcSelectTool::LeaveTransformMode() {
    ClearDragState();
    if (!sticky_) transformMode_ = false;
}

void vcSelectTool::RefreshAfterChange(vcCadView* view) {
    if (view) view->Invalidate(true);
    GetDocumentShell().UpdateSelectionInfo();
}

// ---- the protocol ----------------------------------------------------------------------------

bool vcSelectTool::Activate(vcCadView* view) {
    if (view) {
        view->SetSelectionColour(static_cast<std::int32_t>(vcDesignView::kDefaultSelectionColour));
        view->SetSelectionDotted(true);
    }
    vcGetViewShell().SetCursor(transformMode_ ? vcSelectCursor::kTransformMode : vcSelectCursor::kArrow);
    return true;
}

// The guide drag is cancelled first, while the view can still be used to take it back. The repaint
// in transform mode removes the handles, which would otherwise stay on screen after the tool is
// gone.
void vcSelectTool::Deactivate(vcCadView* view) {
    if (vcDesignView* v = DesignView(view); v && guides_.IsActive()) guides_.Cancel(*v);
    EraseFeedback(view);
    if (transformMode_ && view) view->Invalidate(true);
}

// An undo or redo can change or replace the objects behind the cached points. With the cache
// empty, DrawSelectionTransformed lets each object draw itself instead of showing an outdated
// outline.
void vcSelectTool::OnUndoRedo(bool) { flattened_.clear(); }

void vcSelectTool::EraseFeedback(vcCadView* view) {
    if (vcDesignView* v = DesignView(view)) vcEraseCursorLabel(*v, feedback_);
}

void vcSelectTool::ShowCursorLabel(vcCadView* view, const vcPixel& cursor, const gePoint2& world) {
    if (vcDesignView* v = DesignView(view)) vcShowCursorLabel(*v, feedback_, cursor, world);
}

// The false stands where ComputeTransform passes the Shift state, so a snap asked for from outside
// ignores the key. Without a design view on the open document the answer is false.
bool vcSelectTool::SnapPoint(vcCadView* view, const gePoint2& cursor, gePoint2& snapped, int& cursorHandle,
                             const gePoint2& reference) {
    vcDesignView* v = DesignView(view);
    return v && vcSnapPoint(*v, *this, feedback_, false, cursor, snapped, cursorHandle, reference);
}

bool vcSelectTool::GetSelectMode(unsigned char& mode) const {
    mode = transformMode_ ? 1 : 0;
    return true;
}

void vcSelectTool::SetSelectMode(unsigned char mode, unsigned char second) { SetTransformMode(mode != 0, second != 0); }

// Where the flags forbid transforms the mode is forced off whatever was asked for, and sticky_
// keeps its former value.
void vcSelectTool::SetTransformMode(bool on, bool sticky) {
    if (flags_.transformsAllowed) {
        transformMode_ = on;
        sticky_ = sticky;
    } else {
        transformMode_ = false;
    }
}

// An empty selection answers false even for `all`, where a plain "every object matches" test would
// be true for want of a counterexample.
bool vcSelectTool::HasSelectedObjectsOfClass(vcCadView*, const arClass& cls, bool all) const {
    CorvaneCadDoc* doc = OpenDoc(*this);
    if (!doc || doc->GetSelection()->IsEmpty()) return false;
    bool any = false, every = true;
    doc->GetSelection()->ForEach([&](vcCadObject* o) {
        const bool is = o->IsKindOf(cls);
        any = any || is;
        every = every && is;
    });
    return all ? every : any;
}

// ---- the four the family overrides -----------------------------------------------------------

bool vcSelectTool::CanSelectObject(vcCadObject*) { return true; }

// World y grows upwards (the top edge is MaxY), so the min-min and max-max corners lie on the
// diagonal from lower left to upper right and share the NESW cursor; the other two take NWSE.
// Kinds without a case of their own keep the cursor of the current mode.
void vcSelectTool::SetHandleCursor(vcCadView*, int kind) {
    using namespace vcHandleKind;
    int cursor = transformMode_ ? vcSelectCursor::kTransformMode : vcSelectCursor::kArrow;
    switch (kind) {
        case kObject:
        case kCentre: cursor = vcSelectCursor::kSizeAll; break;
        case kCornerMinMin:
        case kCornerMaxMax: cursor = vcSelectCursor::kSizeNESW; break;
        case kCornerMaxMin:
        case kCornerMinMax: cursor = vcSelectCursor::kSizeNWSE; break;
        case kEdgeLeft:
        case kEdgeRight:
        case kVerticalGuide: cursor = vcSelectCursor::kSizeWE; break;
        case kEdgeTop:
        case kEdgeBottom:
        case kHorizontalGuide: cursor = vcSelectCursor::kSizeNS; break;
        default:
            if (IsRotate(kind)) cursor = vcSelectCursor::kRotate;
            break;
    }
    vcGetViewShell().SetCursor(cursor);
}

int vcSelectTool::HitTestHandles(vcCadView* view, const gePoint2& world, double tolerance, vcCadLayerManager*,
                                 vcSelectionList* selection, gePoint2* handlePoint) {
    using namespace vcHandleKind;
    // The result is a handle kind, or kNone. The handle point is written only when a handle or a
    // selected object is hit, not for a guide line, so a caller that reads it must set it invalid
    // beforehand, as OnLButtonDown does.
    CorvaneCadDoc* doc = OpenDoc(*this);
    if (!doc || !Finite(world)) return kNone;
    // Guide lines answer only outside transform mode and handles only inside it, so the two never
    // compete for the same spot.
    if (!transformMode_) {
        const vcGuideLine* guide = doc->FindGuideLineAt(view, world);
        if (!guide) return kNone;
        if (guide->GetKind() == vcGuideKind::Horizontal) return kHorizontalGuide;
        if (guide->GetKind() == vcGuideKind::Vertical) return kVerticalGuide;
        return kNone;
    }
    if (!selection || selection->IsEmpty()) return kNone;
    const geBox2 box = selection->GetBoundingBox();
    if (box.IsInvalid()) return kNone;
    const double tolSq = tolerance * tolerance;
    // Dividing by the scale keeps the rotation handles at a constant distance on screen.
    // DrawHandles uses the same formula; if one changes without the other, the handles are caught
    // away from where they are drawn.
    const double r = view && view->GetScale() > 0.0 ? kRotateHandleOffset / view->GetScale() : 0.0;
    struct Group {
        unsigned bit;
        int kinds[4];
        int count;
    };
    // The order is the priority. On a box so small that handles overlap within the tolerance, the
    // first match wins: corners, then the centre, then edges, then rotation.
    static constexpr Group kOrder[] = {
        {vcTransformBit::kScaleCorners, {kCornerMinMin, kCornerMaxMin, kCornerMaxMax, kCornerMinMax}, 4},
        {vcTransformBit::kMove, {kCentre, 0, 0, 0}, 1},
        {vcTransformBit::kScaleEdges, {kEdgeBottom, kEdgeTop, kEdgeLeft, kEdgeRight}, 4},
        {vcTransformBit::kRotate, {kRotateMinMin, kRotateMaxMax, kRotateMaxMin, kRotateMinMax}, 4},
    };
    for (const Group& g : kOrder) {
        // A group the selection may not use is skipped entirely, so its invisible handles cannot
        // hide one of a later group.
        if (!UpdateTransformPermissions(g.bit)) continue;
        for (int i = 0; i < g.count; ++i) {
            const gePoint2 p = HandlePoint(box, g.kinds[i], r);
            const double dx = p.x - world.x, dy = p.y - world.y;
            // Compares squared distances, which saves the root. The test is strict: with a
            // tolerance of 3, an offset of (2, 2) gives 8 < 9 and hits, while (3, 0) gives 9 and
            // misses.
            if (dx * dx + dy * dy < tolSq) {
                if (handlePoint) *handlePoint = p;
                return g.kinds[i];
            }
        }
    }
    // Tried last, so a handle lying on an object's outline wins over the object. The outline then
    // acts as a move handle, with the point that was hit as its origin.
    if (UpdateTransformPermissions(vcTransformBit::kMove)) {
        vcHitTestRequest request(world, tolerance, vcHitMode::kSpans);
        if (selection->HitTest(request) && request.hit) {
            if (handlePoint) *handlePoint = request.hit->GetHitPoint();
            return kObject;
        }
    }
    return kNone;
}

// True only if each bit in the mask is allowed for the whole selection; one object that refuses a
// transform withdraws it for all. A mask of 0 gives false, although it would pass the bit
// comparison.
bool vcSelectTool::UpdateTransformPermissions(unsigned mask) {
    CorvaneCadDoc* doc = OpenDoc(*this);
    if (!transformMode_ || !flags_.transformsAllowed || !doc) return false;
    vcSelectionList& sel = *doc->GetSelection();
    if (sel.IsEmpty()) return false;
    // The counting visits the selection once per bit, and this method is called several times per
    // mouse move and repaint. The results are therefore kept until the selection's change counter
    // moves on.
    if (!permissionsValid_ || sel.GetChangeCounter() != permissionKey_) {
        permissions_ = 0;
        for (unsigned bit : {vcTransformBit::kMove, vcTransformBit::kRotate, vcTransformBit::kOther,
                             vcTransformBit::kScaleCorners, vcTransformBit::kScaleEdges})
            if (sel.CountNotTransformable(static_cast<int>(bit)) == 0) permissions_ |= bit;
        permissionKey_ = sel.GetChangeCounter();
        permissionsValid_ = true;
    }
    return mask != 0 && (permissions_ & mask) == mask;
}

// ---- painting --------------------------------------------------------------------------------

void vcSelectTool::RedrawFeedback(vcCadView* view, bool beforeObjects) {
    // Besides painting, this is where transform mode ends when the selection has become empty by
    // some other route, such as a deletion; a sticky mode stays on.
    vcDesignView* v = DesignView(view);
    CorvaneCadDoc* doc = OpenDoc(*this);
    if (!v || !doc) return;
    if (feedback_.mouseCaptured && !beforeObjects && !flags_.singlePick && flags_.boxSelection && box_.HasCurrent())
        box_.Draw(*v);
    if (doc->GetSelection()->IsEmpty()) {
        if (!sticky_) transformMode_ = false;
        dragging_ = false;
        return;
    }
    // Handles disappear while one is being dragged: they belong to the box at the press, and the
    // dragged outline no longer matches it.
    if (transformMode_ && activeHandle_ == vcHandleKind::kNone && !beforeObjects) DrawHandles(*v);
}

void vcSelectTool::DrawHandles(vcDesignView& view) {
    using namespace vcHandleKind;
    // The document is used unchecked, since RedrawFeedback has already tested it. Outside
    // transform mode UpdateTransformPermissions refuses each group, so nothing would be drawn.
    CorvaneCadDoc* doc = OpenDoc(*this);
    const geBox2 box = doc->GetSelection()->GetBoundingBox();
    if (box.IsInvalid()) return;
    const double r = view.GetScale() > 0.0 ? kRotateHandleOffset / view.GetScale() : 0.0;
    auto hollow = [&](int kind) { view.DrawMarker(HandlePoint(box, kind, r), kHandleHalfSize, kBlack, false, false, 0); };
    if (UpdateTransformPermissions(vcTransformBit::kScaleCorners))
        for (int k : {kCornerMinMin, kCornerMaxMin, kCornerMaxMax, kCornerMinMax}) hollow(k);
    if (UpdateTransformPermissions(vcTransformBit::kScaleEdges))
        for (int k : {kEdgeLeft, kEdgeRight, kEdgeTop, kEdgeBottom}) hollow(k);
    if (UpdateTransformPermissions(vcTransformBit::kMove)) hollow(kCentre);
    if (UpdateTransformPermissions(vcTransformBit::kRotate))
        for (int k : {kRotateMinMin, kRotateMaxMin, kRotateMaxMax, kRotateMinMax})
            view.DrawMarker(HandlePoint(box, k, r), kRotateHalfSize, kRotateOutline, false, true, kBlack);
}

// ---- press -----------------------------------------------------------------------------------

void vcSelectTool::OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    vcDesignView* v = DesignView(view);
    if (!v || GetAppWorkingCount() > 0) return;
    // A click on a panel of the shown tiling window picks the panel and
    // starts nothing else: uncaptured, the release and moves do nothing.
    const vcSelectToolHooks& hooks = vcGetSelectToolHooks();
    if (hooks.tilingClick && std::isfinite(world.x) && std::isfinite(world.y) && hooks.tilingClick(view, world)) return;
    CorvaneCadDoc* doc = OpenDoc(*this);
    vcBeginCapture(*v, feedback_);
    // Kept for the release: CommitDrag measures the distance for a copy from the pixel, and Pick
    // tests at the world point, so a small slip of the mouse during a click does not change what
    // is picked.
    pressPixel_ = client;
    pressWorld_ = world;
    vcSelectionList& sel = *doc->GetSelection();
    gePoint2 hp;
    hp.SetInvalid();
    // In transform mode a handle takes the press before guide lines and box selection get their
    // turn. The transform starts as the identity, and dragging_ stays false until the first move,
    // which is how the release tells a click from a drag.
    const int kind = HitTestHandles(view, world, PickTolerance(view), &doc->GetCadLayerManager(), &sel, &hp);
    if (transformMode_ && !sel.IsEmpty() && kind != vcHandleKind::kNone && kind != vcHandleKind::kVerticalGuide &&
        kind != vcHandleKind::kHorizontalGuide) {
        activeHandle_ = kind;
        handlePoint_ = hp;
        pressBox_ = sel.GetBoundingBox();
        dragging_ = false;
        transform_ = IdentityMatrix2D();
        // The repaint hides the handles now that activeHandle_ is set. A press on the object
        // itself may turn out to be a plain click, so the handles stay for the moment.
        if (kind != vcHandleKind::kObject) v->Invalidate(true);
        return;
    }
    bool keep = false;
    // Shift with an editable object under the cursor adds or removes that object on release, so
    // transform mode is kept for the changed selection. Other presses that missed the handles
    // leave the mode unless it is sticky.
    if (transformMode_ && !sel.IsEmpty() && (flags & vcDesignView::kShift)) {
        vcHitTestRequest request(world, PickTolerance(view), vcHitMode::kSpans);
        keep = doc->GetCadLayerManager().HitTestEditableLayers(request) && request.hit;
    }
    if (!keep) LeaveTransformMode();
    if (vcGuideLine* guide = doc->FindGuideLineAt(view, world)) {
        // A locked guide line cannot be dragged. It only sets the cursor, and the press goes on to
        // start a selection box as if the guide were not there.
        if (!guide->IsLocked()) {
            guides_.BeginMove(*guide, world, client, *v);
            return;
        }
        SetHandleCursor(view, guide->GetKind() == vcGuideKind::Vertical ? vcHandleKind::kVerticalGuide
                                                                         : vcHandleKind::kHorizontalGuide);
    }
    if (!flags_.singlePick && flags_.boxSelection) box_.Begin(client, world);
}

// ---- moves -----------------------------------------------------------------------------------

bool vcSelectTool::ContinueGuideDrag(vcDesignView& view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    // Serves a guide pulled out of the ruler, which begins without mouse capture. The first move
    // with the left button held takes the capture, and later moves go through the captured branch
    // of OnMouseMove. A move without the button means the release went unseen, so the guide is
    // cancelled.
    if (!guides_.IsActive()) return false;
    if (flags & vcDesignView::kLeftButton) {
        vcBeginCapture(view, feedback_);
        guides_.Drag(world, client, flags, view);
        return true;
    }
    guides_.Cancel(view);
    return false;
}

void vcSelectTool::OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    vcDesignView* v = DesignView(view);
    if (!v) return;
    CorvaneCadDoc* doc = OpenDoc(*this);
    vcShowPositionInStatusBar(world);
    // Without capture there is no drag of the tool's own, so a move only continues a ruler guide
    // or updates the cursor for whatever lies below it.
    if (!feedback_.mouseCaptured) {
        if (ContinueGuideDrag(*v, flags, client, world)) return;
        SetHandleCursor(view, HitTestHandles(view, world, PickTolerance(view), &doc->GetCadLayerManager(),
                                             doc->GetSelection(), nullptr));
        return;
    }
    if (guides_.IsActive()) {
        guides_.Drag(world, client, flags, *v);
    } else if (activeHandle_ != vcHandleKind::kNone) {
        DragHandle(*v, flags, world);
    } else if (!flags_.singlePick && flags_.boxSelection) {
        box_.Update(*v, client, world, false, false, true);
    }
}

// Runs once per mouse move. The first call prepares the objects' draw caches and the flattened
// points, then saves the view before a dragged outline has been drawn. Later calls restore that
// picture and draw the selection at the new transform, so no frame leaves traces in the next.
void vcSelectTool::DragHandle(vcDesignView& view, unsigned flags, const gePoint2& world) {
    CorvaneCadDoc* doc = OpenDoc(*this);
    vcSelectionList& sel = *doc->GetSelection();
    if (!dragging_) {
        ForEachSelected(sel, [&](vcCadObject* o) { o->PrepareDrawCache(&view); });
        FlattenForDrag(view);
    } else if (viewSaved_) {
        view.RestoreBackground(savedView_);
    } else {
        DrawSelectionTransformed(view, transform_);
    }
    // Computed from the press values and the current cursor, not added to the previous transform,
    // so rounding errors do not pile up over a long drag.
    transform_ = ComputeTransform(view, flags, world);
    if (!viewSaved_) {
        view.SaveBackground({0, 0, view.GetClientWidth(), view.GetClientHeight()}, savedView_);
        viewSaved_ = true;
    } else {
        DrawSelectionTransformed(view, transform_);
    }
    dragging_ = true;
}

void vcSelectTool::FlattenForDrag(vcDesignView& view) {
    flattened_.clear();
    // Flattening curves is most of a frame's work; the drag only moves the
    // points, so a plain contour (its exact class: subclasses draw their own
    // way) is flattened once, at the tolerance its transformed drawing uses.
    constexpr double kFineToleranceDivisor = 10.0;
    const double tolerance = view.GetDisplayTolerance() / kFineToleranceDivisor;
    const bool tabs = vcContourDisplay::AreTabsShown();
    OpenDoc(*this)->GetSelection()->ForEach([&](vcCadObject* o) {
        auto* contour = typeid(*o) == typeid(vcCadContour) ? static_cast<vcCadContour*>(o) : nullptr;
        // While tabs are shown, a contour that has some is left out of the map and draws itself,
        // because a bare polyline would lose the tabs.
        if (!contour || (tabs && contour->CountTabs() > 0)) return;
        std::vector<gePoint2>& points = flattened_[o];
        // The count returned may be negative; it is clamped to 0 before the conversion, where -1
        // would become a huge size. The entry then stays in the map with no points, and
        // DrawSelectionTransformed skips it.
        points.resize(static_cast<std::size_t>(std::max(contour->GetDisplayPoints(points, tolerance), 0)));
    });
}

// Objects found in flattened_ only have their points multiplied by the transform; the others draw
// themselves through DrawTransformed, which is slower but keeps their own look.
void vcSelectTool::DrawSelectionTransformed(vcDesignView& view, const geMatrix3& transform) {
    OpenDoc(*this)->GetSelection()->ForEach([&](vcCadObject* o) {
        const auto flat = flattened_.find(o);
        if (flat == flattened_.end()) {
            o->DrawTransformed(&view, transform, kDragColour);
            return;
        }
        const std::vector<gePoint2>& points = flat->second;
        if (points.size() < 2) return;
        // One buffer serves all objects and frames, so its memory is reused once it has grown to
        // the longest contour. Its content is valid only until the next object.
        scratch_.resize(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) scratch_[i] = transform * points[i];
        view.SetDrawColour(kDragColour, false, false);
        view.DrawPolyline(scratch_.data(), static_cast<int>(scratch_.size()), true);
    });
}

// The move runs from the handle point, not from the press point, so the grabbed handle lands
// exactly under the cursor. Shift keeps the larger component: (3, -5) becomes (0, -5).
geVector2 vcSelectTool::MoveTranslation(const DragInput& in) {
    geVector2 t(in.cursor.x - in.handlePoint.x, in.cursor.y - in.handlePoint.y);
    if (in.shift) {
        // Ties keep the y component: the move is vertical.
        if (std::fabs(t.x) <= std::fabs(t.y))
            t.x = 0.0;
        else
            t.y = 0.0;
    }
    return t;
}

geMatrix3 vcSelectTool::RotateTransform(const DragInput& in, double* angleOut) {
    // The angle is the one between two directions seen from the centre: from there to the handle,
    // and from there to the cursor. With the handle at 45 degrees and the cursor at 90, the
    // selection turns by 45. Alt swaps the box centre for the opposite corner.
    const gePoint2 centre = in.alt ? RotateOpposite(in.box, in.handle) : Centre(in.box);
    const double ax = in.handlePoint.x - centre.x, ay = in.handlePoint.y - centre.y;
    const double bx = in.cursor.x - centre.x, by = in.cursor.y - centre.y;
    double angle = 0.0;
    // A direction of zero length (the cursor or the handle on the centre) has
    // no angle: the rotation is none rather than atan2's arbitrary answer.
    if ((ax != 0.0 || ay != 0.0) && (bx != 0.0 || by != 0.0)) {  // exact: only a true zero is undefined
        // Each atan2 lies within half a turn either way, so the difference is brought into 0 to
        // 360 by one step at most: -90 becomes 270. A NaN fails both loop tests and reaches the
        // check below, which turns it into 0.
        angle = (std::atan2(by, bx) - std::atan2(ay, ax)) * 180.0 / M_PI;
        while (angle < 0.0) angle += 360.0;
        while (angle >= 360.0) angle -= 360.0;
        if (!std::isfinite(angle)) angle = 0.0;
    }
    // Rounds to the nearest step of 15 degrees, with an exact half going down: 22.5 gives 15 and
    // 23 gives 30. Near a full turn the result can be 360 itself, as 359 leaves 14 over 345 and
    // moves up; as a rotation that equals 0.
    if (in.shift) {
        double n = std::floor(angle / kShiftAngleStep);
        if (angle - kShiftAngleStep * n > kShiftAngleStep / 2) n += 1.0;
        angle = n * kShiftAngleStep;
    }
    if (angleOut) *angleOut = angle;
    return RotationMatrix2D(centre, angle);
}

geMatrix3 vcSelectTool::ScaleTransform(const DragInput& in) {
    // Shift scales about the centre, so both sides move; otherwise the opposite corner or side
    // stays fixed. hx and hy are the handle's offsets from that point, and the factors are the
    // target's offsets divided by them.
    const gePoint2 anchor = in.shift ? Centre(in.box) : ScaleAnchor(in.box, in.handle);
    const double hx = in.handlePoint.x - anchor.x, hy = in.handlePoint.y - anchor.y;
    gePoint2 target = in.cursor;
    // A corner keeps the proportions unless Alt is held. The offset that is smaller in size leads
    // and the other follows by the aspect: a handle offset of (10, 5) has aspect 2, so a cursor
    // offset of (20, 6) becomes (12, 6), a factor of 1.2 on both axes. copysign keeps the cursor's
    // side, so dragging past the anchor mirrors the selection.
    if (IsCorner(in.handle) && !in.alt) {
        const bool both = hx != 0.0 && hy != 0.0;  // exact: a flat box keeps its free axis
        const double aspect = both ? std::fabs(hx / hy) : 1.0;
        double dx = in.cursor.x - anchor.x, dy = in.cursor.y - anchor.y;
        if (dx == 0.0) dx = kZeroOffset;
        if (dy == 0.0) dy = kZeroOffset;
        if (both) {
            if (std::fabs(dx) < std::fabs(dy))
                dy = std::copysign(std::fabs(dx) / aspect, dy);
            else
                dx = std::copysign(std::fabs(dy) * aspect, dx);
        }
        target = {anchor.x + dx, anchor.y + dy};
    }
    // A zero offset means the handle has no say on that axis, as with the side handles or a flat
    // box. The factor is then 1 instead of a division by zero.
    const double sx = hx != 0.0 ? (target.x - anchor.x) / hx : 1.0;
    const double sy = hy != 0.0 ? (target.y - anchor.y) / hy : 1.0;
    if (!std::isfinite(sx) || !std::isfinite(sy)) return IdentityMatrix2D();
    return ScalingMatrix2D(anchor, geVector2(sx, sy));
}

// Picks the transform by the kind of the active handle and also sets undoTextId_, which CommitDrag
// later uses to label the undo step.
geMatrix3 vcSelectTool::ComputeTransform(vcDesignView& view, unsigned flags, const gePoint2& world) {
    DragInput in;
    in.handle = activeHandle_;
    in.handlePoint = handlePoint_;
    in.box = pressBox_;
    in.cursor = world;
    in.shift = (flags & vcDesignView::kShift) != 0;
    in.alt = vcIsKeyDown(kAltKey);
    // With unusable input the drag shows the selection unmoved rather than sending NaN into the
    // drawing and, on release, into the objects.
    if (!Finite(in.handlePoint) || !Finite(in.cursor) || in.box.IsInvalid()) return IdentityMatrix2D();
    if (IsRotate(in.handle)) {
        undoTextId_ = vcSelectUndoText::kRotate;
        return RotateTransform(in);
    }
    if (IsCorner(in.handle) || IsEdge(in.handle)) {
        undoTextId_ = vcSelectUndoText::kScale;
        return ScaleTransform(in);
    }
    undoTextId_ = vcSelectUndoText::kMove;
    bool snapped = false;
    if (flags_.snapping) {
        // The snap is tried for the cursor, then for the box centre and its four corners, each
        // shifted by the move so far. This lets an edge of the selection snap even when it was
        // grabbed elsewhere.
        const geVector2 t(world.x - handlePoint_.x, world.y - handlePoint_.y);
        const gePoint2 c = Centre(pressBox_);
        const gePoint2 refs[] = {world,
                                 {c.x + t.x, c.y + t.y},
                                 {pressBox_.MinX + t.x, pressBox_.MinY + t.y},
                                 {pressBox_.MinX + t.x, pressBox_.MaxY + t.y},
                                 {pressBox_.MaxX + t.x, pressBox_.MaxY + t.y},
                                 {pressBox_.MaxX + t.x, pressBox_.MinY + t.y}};
        for (const gePoint2& p : refs) {
            gePoint2 out;
            int cursor = 0;
            if (vcSnapPoint(view, *this, feedback_, in.shift, p, out, cursor, p)) {
                // The first reference that snaps wins, and its correction is carried over to the
                // cursor. If a corner at (20.3, 8) snaps to (20, 8), a cursor at (10.2, 4) becomes
                // (9.9, 4), and the translation built from it puts the corner on the snap point.
                in.cursor = {world.x + (out.x - p.x), world.y + (out.y - p.y)};
                vcGetViewShell().SetCursor(cursor);
                snapped = true;
                break;
            }
        }
        if (!snapped) vcGetViewShell().SetCursor(vcSelectCursor::kTransformMode);
    }
    // Shift has already been given to the snap. Limiting the move to one axis afterwards would
    // pull the selection off the point just found.
    if (snapped) in.shift = false;
    return TranslationMatrix2D(MoveTranslation(in));
}

// ---- release ---------------------------------------------------------------------------------

void vcSelectTool::OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) {
    vcDesignView* v = DesignView(view);
    // A release without capture belongs to a press this tool did not take, such as a click on a
    // tiling panel.
    if (!v || !feedback_.mouseCaptured) return;
    if (guides_.IsActive()) {
        // Asked before End closes the guide drag. A guide that did not move falls through, so the
        // same press still counts as a click and can pick an object below the guide.
        const bool moved = guides_.HasMoved(client);
        guides_.End(world, client, *v);
        if (moved) {
            vcEndCapture(*v, feedback_);
            return;
        }
    }
    const bool useBox = !flags_.singlePick && flags_.boxSelection;
    if (useBox && box_.HasCurrent()) box_.End(*v, true);
    // The box and its direction are read before the rubber box is reset. The reset and the end of
    // the capture come ahead of the early return below, so an abandoned click leaves neither
    // behind.
    geBox2 dragBox;
    const bool hasBox = useBox && box_.GetBox(dragBox);
    const bool leftward = box_.IsLeftward();
    box_ = vcRubberBox();
    vcEndCapture(*v, feedback_);
    CorvaneCadDoc* doc = OpenDoc(*this);
    if (!doc || apIsJobSetupOpen()) {
        ClearDragState();
        return;
    }
    vcSelectionList& sel = *doc->GetSelection();
    // A press on a handle never picks. With a drag it is committed; a plain click on the selected
    // object instead leaves a transform mode that is not sticky, the counterpart of the click that
    // entered it.
    if (activeHandle_ != vcHandleKind::kNone) {
        if (dragging_) {
            CommitDrag(*v, flags, client);
        } else if (activeHandle_ == vcHandleKind::kObject && transformMode_ && !sticky_) {
            transformMode_ = false;
        }
        ClearDragState();
        RefreshAfterChange(view);
        return;
    }
    // A box no longer than the pick tolerance on its larger side is taken for a shaky click and
    // goes to Pick instead.
    const bool boxCounts = hasBox && !dragBox.IsInvalid() && dragBox.MaxLength() > PickTolerance(view);
    const bool shift = !flags_.singlePick && (flags & vcDesignView::kShift) != 0;
    // Without Shift, an existing selection is going to be replaced or cleared, or its mode may
    // change, so the repaint is due even if the steps below report no change.
    bool redraw = !sel.IsEmpty() && (flags_.singlePick || !shift);
    if (boxCounts) {
        if (BoxSelect(*v, dragBox, leftward, shift)) redraw = true;
    } else if (!flags_.shiftOnlyPick || shift) {
        bool hitSelected = false, hitAny = false, changed = false;
        Pick(*v, flags, hitSelected, hitAny, changed);
        if (changed) redraw = true;
        if (!hitAny) {
            if (sel.IsEmpty()) {
                // nothing was selected: only transform mode may end
            } else if (!shift && flags_.clearOnEmptyClick) {
                doc->ClearSelection();
                redraw = true;
            } else {
                return;
            }
        } else if (hitSelected && !shift) {
            // A plain click on an object that is already selected switches the handles on and
            // leaves the selection as it is.
            if (!transformMode_) {
                if (flags_.transformsAllowed) transformMode_ = true;
            } else if (!sticky_) {
                transformMode_ = false;
            }
            RefreshAfterChange(view);
            return;
        }
    }
    // There is nothing left to transform, so the mode ends unless it is sticky. redraw is set
    // before the flag is cleared, because afterwards it could not be seen that handles had been
    // showing.
    if (sel.IsEmpty()) {
        if (transformMode_ && !sticky_) redraw = true;
        if (!sticky_) transformMode_ = false;
    }
    if (redraw) RefreshAfterChange(view);
}

// Applies transform_ as the last move left it, so the objects land where the outline was shown.
// Draw caches are released first, on the same selection that DragHandle prepared them for; a paste
// further down may change the selection.
void vcSelectTool::CommitDrag(vcDesignView& view, unsigned flags, const vcPixel& client) {
    CorvaneCadDoc* doc = OpenDoc(*this);
    vcSelectionList& sel = *doc->GetSelection();
    ForEachSelected(sel, [&](vcCadObject* o) { o->ReleaseDrawCache(&view); });
    flattened_.clear();
    savedView_ = {};
    viewSaved_ = false;
    // Control is read at the release, not at the press. The distance must exceed kCopyPixels on at
    // least one axis, so a Control-click with a slight slip does not leave a copy almost on top of
    // the original.
    const bool copy = (flags & vcDesignView::kControl) &&
                      (std::abs(client.x - pressPixel_.x) > kCopyPixels || std::abs(client.y - pressPixel_.y) > kCopyPixels);
    if (!copy) {
        // The undo state is recorded before the objects change, and holds the same transform that
        // is then applied.
        view.AddUndoState(std::make_unique<umVectorTransformState>(undoTextId_, &sel, transform_));
        CompositeUpdateGuard guard(doc->GetModelManager(), true, true);
        sel.Transform(transform_);
        return;
    }
    // Copy first: a failed copy or paste records nothing, so the undo list
    // never gains an empty step.
    CompositeUpdateGuard guard(doc->GetModelManager(), true, true);
    if (!doc->CopySelectionToClipboard()) return;
    // The two markers, true to open and false to close, bracket the paste and the transform, so
    // that the copy is one step in the undo list. Each path after the opening marker must add the
    // closing one.
    doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(undoTextId_, true));
    if (doc->DoEditPaste(true, true) && !sel.IsEmpty()) {
        view.AddUndoState(std::make_unique<umVectorTransformState>(undoTextId_, &sel, transform_));
        sel.Transform(transform_);
        doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(undoTextId_, false));
        return;
    }
    // A failed paste left nothing between the markers: the manager drops the
    // empty batch.
    doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(undoTextId_, false));
}

// Tests at the press point. The outputs tell the release what happened: hitAny for an object
// found, hitSelected for a plain click on a selected one, changed when the selection differs.
void vcSelectTool::Pick(vcDesignView& view, unsigned flags, bool& hitSelected, bool& hitAny, bool& changed) {
    CorvaneCadDoc* doc = OpenDoc(*this);
    vcSelectionList& sel = *doc->GetSelection();
    const bool shift = !flags_.singlePick && (flags & vcDesignView::kShift) != 0;
    hitSelected = hitAny = changed = false;
    vcHitTestRequest request(pressWorld_, PickTolerance(&view), vcHitMode::kNodes | vcHitMode::kSpans);
    if (!doc->GetCadLayerManager().HitTestEditableLayers(request) || !request.hit) return;
    vcCadObject* object = request.hit->GetObject();
    if (!object) return;
    hitAny = true;
    const bool selectable = CanSelectObject(object);
    // Shift on a selected object takes it out. Without Shift the selection is left alone here, and
    // OnLButtonUp switches transform mode instead.
    if (selectable && sel.IsMember(object)) {
        if (shift) {
            changed = sel.Remove(object, false);
        } else {
            hitSelected = true;
        }
        return;
    }
    // The clearing happens before selectable is looked at, so a plain click on an object the tool
    // may not select still empties the selection.
    if (!shift && !sel.IsEmpty()) {
        doc->ClearSelection();
        changed = true;
    }
    if (selectable && sel.Add(object, true, false)) changed = true;
}

// Without Shift the box replaces the selection; with Shift it toggles, so objects inside it that
// were selected drop out and the others come in. The crossing mode comes from a box dragged
// leftward and is passed on to each object's own test.
bool vcSelectTool::BoxSelect(vcDesignView& view, const geBox2& box, bool crossing, bool shift) {
    CorvaneCadDoc* doc = OpenDoc(*this);
    vcSelectionList& sel = *doc->GetSelection();
    vcCadLayerManager& layers = doc->GetCadLayerManager();
    bool changed = false;
    if (!shift && !sel.IsEmpty()) {
        doc->ClearSelection();
        changed = true;
    }
    const std::uint32_t sheet = layers.GetActiveSheet();
    // The index supplies candidates by their boxes only. This applies the rules on layer, sheet
    // and preview objects first and leaves the object's own geometry test until after them.
    auto consider = [&](vcCadLayer* layer, vcCadObject* o) {
        if (!layer->IsVisible() || layer->IsLocked() || layer->IsSystemLayer()) return;
        if (static_cast<std::uint32_t>(o->GetSheetIndex()) != sheet) return;
        if (dynamic_cast<vcCadToolpathPreview*>(o)) return;
        if (!o->IsInSelectionBox(box, crossing, &view)) return;
        if (!sel.IsMember(o)) {
            if (sel.Add(o, true, true)) changed = true;
        } else if (shift) {
            if (sel.Remove(o, true)) changed = true;
        }
    };
    // The box tree hands the candidates from the last layer to the first; the
    // selection keeps the layers' list order, so the runs are walked backwards.
    if (!boxIndex_ || boxIndexOwner_ != &layers) {
        boxIndex_ = std::make_unique<vcObjectBoxIndex>(&layers);
        boxIndexOwner_ = &layers;
    }
    std::vector<const vcObjectBoxIndex::Entry*> found;
    boxIndex_->Query(box, found);
    std::size_t end = found.size();
    // Finds each run of entries from one layer, starting at the back, and walks the run itself
    // forwards. Candidates from layers C, C, B, A, A are taken as the A pair, then B, then the C
    // pair, with the order inside each pair kept.
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && found[begin - 1]->layer == found[end - 1]->layer) --begin;
        for (std::size_t k = begin; k < end; ++k) consider(found[k]->layer, found[k]->object);
        end = begin;
    }
    // Closes the group of additions and removals once, after the loop, instead of once per object;
    // it also runs when the box merely cleared the old selection.
    if (changed) sel.GroupSelectionFinished();
    return changed;
}

// ---- the rest of the protocol ------------------------------------------------------------------

void vcSelectTool::OnRButtonUp(vcCadView*, unsigned, const vcPixel&, const gePoint2&) {}

// Starts the guide without taking the mouse capture; ContinueGuideDrag does that on the first move
// over the view. A guide drag already under way is left undisturbed.
void vcSelectTool::BeginGuideFromRuler(vcDesignView& view, const vcPixel& pixel, const gePoint2& world, bool vertical) {
    if (guides_.IsActive() || !OpenDoc(*this)) return;
    pressPixel_ = pixel;
    pressWorld_ = world;
    guides_.BeginFromRuler(world, pixel, view, vertical);
}

// Must run before a tool is requested by this name or a guide is pulled from the ruler. The
// factory builds the tool with default flags. The ruler hook acts on this class and those derived
// from it; with another tool active, the pull does nothing.
void vcRegisterSelectTool() {
    RegisterCadTool("vcSelectTool", [](const std::string& name, CorvaneCadDoc* doc) {
        return std::make_unique<vcSelectTool>(name, doc);
    });
    vcDesignView::SetGuideFromRulerHook(
        [](vcDesignView& view, vcCadTool& tool, const vcPixel& p, const gePoint2& w, bool vertical) {
            if (auto* select = dynamic_cast<vcSelectTool*>(&tool)) select->BeginGuideFromRuler(view, p, w, vertical);
        });
}
