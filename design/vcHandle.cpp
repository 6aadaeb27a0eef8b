/*
 * Turns a contour into draggable handles, writes their moves back, and runs node and span commands
 * with undo. Build makes the handles from the contour and a clone of it; a drag moves positions
 * away from the committed ones, and ApplyTo writes them into the clone for a preview or into the
 * contour itself. Key and menu handlers pass commands to the list, whose operations open a
 * vcNodeEditStep before the edit and close it with Finish. Handles keep span positions, so a true
 * answer tells the caller to rebuild the list.
 */
#include "vcHandle.h"

#include <cmath>
#include <limits>

#include "umVectorUndoRedoState.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcEnvelopeDistorter.h"
#include "vcHitTest.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContourTransform.h"
#include "vdSpanList.h"

AR_IMPLEMENT_SERIAL(vcHandle, arObject, 1)
AR_IMPLEMENT_SERIAL(vcHandleList, arObject, 1)
AR_IMPLEMENT_SERIAL(vcContourHandle, vcHandle, 1)
AR_IMPLEMENT_SERIAL(vcContourHandleList, vcHandleList, 1)

namespace {
// Tangents shorter than this leave a node as it is when it is toggled smooth;
// a direction sum shorter than kToggleMinSum is a cusp (world units).
constexpr double kToggleMinLength = 1e-11;
constexpr double kToggleMinSum = 1e-14;
// The same limits of SmoothSelectedNodes.
constexpr double kSmoothMinLength = 1e-8;
constexpr double kSmoothMinSum = 1e-15;
// A control point this close to its node has no direction to turn about.
constexpr double kMinControlDistance = 1e-12;

double Length(const geVector2& v) { return std::hypot(v.x, v.y); }

// A unit tangent that is never NaN: zero-length or broken spans give (1, 0).
geVector2 SafeUnit(const geVector2& v) {
    const double len = Length(v);
    if (!std::isfinite(len) || len <= 0.0) return {1.0, 0.0};
    return {v.x / len, v.y / len};
}

// Both the type query and the cast have to agree, which is what allows the plain static_cast in
// vcAlignControlPointsAtNode.
bool IsBezier(const vdSpan* s) { return s && s->IsBezierType() && dynamic_cast<const vdBezierSpan*>(s); }
bool IsLineOrBezier(const vdSpan* s) { return s && (s->IsLineType() || IsBezier(s)); }

// A null position gives a null span, so callers can pass on the result of a failed neighbour
// search and test once.
vdSpan* SpanAt(vdContour::Position pos) { return pos ? vdSpanList::GetAt(pos) : nullptr; }
}  // namespace

// ---- undo --------------------------------------------------------------------------------------

std::unique_ptr<umUndoRedoState> vcNodeEditHost::MakeEditState(int text, const vcCadObject* object) {
    // Has to be called while the object still has its old shape: the step's constructor does so
    // before an edit, and ToggleSmooth before each conversion.
    return std::make_unique<umVectorModifyState>(text, object);
}

// The state is taken here, so a step must be constructed before the first change to the object. A
// step that goes away without a successful Finish drops its state and leaves no undo entry. A
// batchText of 0 means that no batch marks are written.
vcNodeEditStep::vcNodeEditStep(vcNodeEditHost& host, const vcCadObject* object, int text, int batchText)
    : host_(host), state_(host.MakeEditState(text, object)), batchText_(batchText) {}

vcNodeEditStep::~vcNodeEditStep() = default;

// Queued instead of handed to the host at once, because the state of the changed object has to
// come first.
void vcNodeEditStep::Created(const vcCadObject* piece, int text) {
    then_.push_back(std::make_unique<umVectorCreateState>(text, piece));
}

void vcNodeEditStep::Then(std::unique_ptr<umUndoRedoState> state) {
    if (state) then_.push_back(std::move(state));
}

// Hands the states over in a fixed order: batch start, the object's earlier state, the queued
// states, batch end. A cut of an open contour thus gives four entries: start, kCut, kCutPart, end.
// An unchanged edit records nothing. The state is moved out, so a second call adds nothing more.
// The answer is the argument, which lets callers return it directly.
bool vcNodeEditStep::Finish(bool changed) {
    if (!changed || !state_) return changed;
    if (batchText_) host_.AddUndoState(std::make_unique<umBatchUndoRedoState>(batchText_, true));
    host_.AddUndoState(std::move(state_));
    for (auto& state : then_) host_.AddUndoState(std::move(state));
    then_.clear();
    if (batchText_) host_.AddUndoState(std::make_unique<umBatchUndoRedoState>(batchText_, false));
    return true;
}

// ---- vcHandle ----------------------------------------------------------------------------------

void vcHandle::Serialize(arArchive&) {}

void vcHandle::Draw(vcCadView* view, bool xorMode) const {
    if (!view) return;
    // In xor mode a selected handle is drawn hollow like an unselected one; the fill appears in
    // normal drawing alone.
    if (selected_ && !xorMode)
        view->DrawMarker(position_, kHalfSize, kHollowColour, xorMode, true, kSelectedFill);
    else
        view->DrawMarker(position_, kHalfSize, kHollowColour, xorMode, false, 0);
}

// Measured from the committed position, not the current one, so successive drag frames do not add
// up: from a committed x of 5, offsets of 1 and then 3 lead to 8, not 9.
void vcHandle::Offset(double dx, double dy, bool, vcHandleList*) { position_ = {committed_.x + dx, committed_.y + dy}; }

void vcHandle::SetSelected(bool selected, vcHandleList*, bool) { selected_ = selected; }

// The plain handle offers no menu and no keys; false means that nothing changed.
bool vcHandle::OnRightClick(vcNodeEditHost&, vcHandleList*, vcCadView*, unsigned, const vcPixel&, const gePoint2&) {
    return false;
}

bool vcHandle::OnKey(vcNodeEditHost&, vcHandleList*, vcCadView*, unsigned, unsigned) { return false; }

// ---- vcHandleList ------------------------------------------------------------------------------

vcHandleList::~vcHandleList() = default;

void vcHandleList::Serialize(arArchive&) {}

vcHandle* vcHandleList::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return handles_[static_cast<std::size_t>(index)].get();
}

int vcHandleList::IndexOf(const vcHandle* handle) const {
    for (int i = 0; i < GetCount(); ++i)
        if (handles_[static_cast<std::size_t>(i)].get() == handle) return i;
    return -1;
}

int vcHandleList::CountSelected() const {
    int n = 0;
    for (const auto& h : handles_) n += h->IsSelected() ? 1 : 0;
    return n;
}

void vcHandleList::DeselectAll() {
    for (const auto& h : handles_) h->SetSelectedFlag(false);
}

// The number selected is settled before anything moves and is passed to each moved handle. A
// contour's control point needs it: moved alone, it may turn its opposite one, moved with others
// it gives up the smooth link.
void vcHandleList::OffsetSelected(double dx, double dy) {
    const bool several = CountSelected() > 1;
    for (const auto& h : handles_)
        if (h->IsSelected()) h->Offset(dx, dy, several, this);
}

// Aligning needs at least two selected handles. The offset is the way from the committed
// coordinate to the value: a committed x of 3 and a value of 10 give dx = 7. The other coordinate
// gets offset 0 and so returns to its committed place.
void vcHandleList::AlignSelected(bool xAxis, double value) {
    if (CountSelected() <= 1) return;
    for (const auto& h : handles_) {
        if (!h->IsSelected()) continue;
        const gePoint2& c = h->GetCommitted();
        h->Offset(xAxis ? value - c.x : 0.0, xAxis ? 0.0 : value - c.y, true, this);
    }
}

void vcHandleList::Draw(vcCadView* view, bool xorMode) const {
    for (const auto& h : handles_) h->Draw(view, xorMode);
}

void vcHandleList::CommitPositions() {
    for (const auto& h : handles_) h->Commit();
}

void vcHandleList::RevertPositions() {
    for (const auto& h : handles_) h->Revert();
}

// Destroys the handles, so neither a caller nor a handle whose own method led here may use them
// afterwards.
void vcHandleList::Clear() {
    object_ = nullptr;
    handles_.clear();
}

bool vcHandleList::OnCurveRightClick(vcNodeEditHost&, vcCadContourHitInfo*, vcCadView*, unsigned, const vcPixel&,
                                     const gePoint2&) {
    return false;
}

bool vcHandleList::OnCurveKey(vcNodeEditHost&, vcCadContourHitInfo*, vcCadView*, unsigned, unsigned) { return false; }

int vcHandleList::FindHandleNear(const gePoint2& point, double tolerance) const {
    int best = -1;
    double bestSq = tolerance * tolerance;
    for (int i = 0; i < GetCount(); ++i) {
        const gePoint2& p = handles_[static_cast<std::size_t>(i)]->GetPosition();
        const double dx = p.x - point.x, dy = p.y - point.y;
        const double dSq = dx * dx + dy * dy;
        // The first test lets in a handle exactly at the tolerance; the second lets a later one
        // win only when strictly nearer. Where two handles coincide, the one earlier in the list
        // is therefore found.
        if (dSq <= bestSq && (best < 0 || dSq < bestSq)) {
            best = i;
            bestSq = dSq;
        }
    }
    return best;
}

// Without toggle the box replaces the selection; with it, handles inside flip and those outside
// stay. An invalid box selects nothing, yet still clears the selection when toggle is off. The
// flags are set directly, so selecting a node this way does not bring in its control points.
void vcHandleList::SelectInBox(const geBox2& box, bool toggle) {
    if (!toggle) DeselectAll();
    for (const auto& h : handles_) {
        const gePoint2& p = h->GetPosition();
        const bool inside = !box.IsInvalid() && p.x >= box.MinX && p.x <= box.MaxX && p.y >= box.MinY && p.y <= box.MaxY;
        if (!inside) continue;
        h->SetSelectedFlag(!(h->IsSelected() && toggle));
    }
}

geBox2 vcHandleList::GetBox() const {
    geBox2 box;
    for (const auto& h : handles_) box.Merge(h->GetPosition());
    return box;
}

// ---- vcContourHandle ---------------------------------------------------------------------------

void vcContourHandle::Draw(vcCadView* view, bool xorMode) const {
    if (!view) return;
    // Nodes are filled, and their colour shows whether they are smooth. A selected node in xor
    // mode drops to the base drawing and comes out hollow, as do control points and arc midpoints
    // that are not selected.
    if (IsNode() && !(selected_ && xorMode)) {
        if (selected_) {
            view->DrawMarker(position_, kHalfSize, kHollowColour, xorMode, true, kSelectedFill);
        } else {
            const std::uint32_t c = smooth_ ? kSmoothColour : kNodeColour;
            view->DrawMarker(position_, kHalfSize, c, xorMode, true, c);
        }
        return;
    }
    vcHandle::Draw(view, xorMode);
}

void vcContourHandle::Offset(double dx, double dy, bool several, vcHandleList* list) {
    // The move comes first, because the turn of the opposite control point below is worked out
    // from the new position_.
    vcHandle::Offset(dx, dy, several, list);
    auto* contourList = dynamic_cast<vcContourHandleList*>(list);
    if (!IsControlPoint() || !contourList) return;
    vcContourHandle* node = contourList->NodeOf(this);
    vcContourHandle* opposite = contourList->OppositeOf(this);
    if (!node || !opposite) return;
    // With several handles moving, or at a corner node, the two control points are independent:
    // both lose their smooth flag and the opposite one stays where it is.
    if (several || !node->IsSmooth()) {
        smooth_ = false;
        opposite->SetSmooth(false);
        return;
    }
    // Keep the node smooth: the opposite control point turns onto the line from
    // this one through the node, at its own distance from the node.
    const gePoint2& n = node->GetPosition();
    const geVector2 away{n.x - position_.x, n.y - position_.y};
    const double awayLength = Length(away);
    const gePoint2& o = opposite->GetPosition();
    // The opposite point's distance from the node is read afresh on each frame; turning keeps it,
    // so a long drag does not change its length.
    const double keep = std::hypot(o.x - n.x, o.y - n.y);
    // Written as a negated comparison so that NaN is refused too. The opposite point then keeps
    // its last position until the dragged one has left the node.
    if (!(awayLength > kMinControlDistance) || !std::isfinite(awayLength)) return;
    // With the node at (0, 0), this point at (3, 4) and the opposite one 2 away, the direction is
    // (-0.6, -0.8) and the opposite point lands on (-1.2, -1.6).
    opposite->SetPosition({n.x + away.x / awayLength * keep, n.y + away.y / awayLength * keep});
}

// The handle's own flag is set without conditions; the list then decides whether neighbouring
// control points join in.
void vcContourHandle::SetSelected(bool selected, vcHandleList* list, bool companions) {
    selected_ = selected;
    if (auto* contourList = dynamic_cast<vcContourHandleList*>(list))
        contourList->OnHandleSelected(this, selected, companions);
}

// ---- vcContourHandleList: building ---------------------------------------------------------------

vcContourHandleList::vcContourHandleList(vcCadContour* object, vdContour* contour)
    : vcHandleList(object), contourObject_(object), contour_(contour) {
    // Build fails for a missing or empty contour and for one that cannot be cloned. The list is
    // then empty, and methods that loop over handles do nothing.
    if (!Build()) handles_.clear();
}

vcContourHandleList::~vcContourHandleList() = default;

// Goes by the base class's object_, which Clear sets to null. The node and span operations test
// this answer first and refuse to work on a cleared list.
vcCadContour* vcContourHandleList::GetContourObject() const { return object_ ? contourObject_ : nullptr; }

bool vcContourHandleList::IsDistorter() const {
    return dynamic_cast<const vcEnvelopeDistorter*>(GetContourObject()) != nullptr;
}

// The order in which handles are added is relied on elsewhere: start node, then arc midpoint or
// control points 1 and 2, then the next span's node. Before, After and NodeOf find relations by
// list neighbourhood alone. An open contour of a line and a Bézier gives five handles: first node,
// node, control 1, control 2, last node.
bool vcContourHandleList::Build() {
    if (!contour_ || contour_->IsEmpty()) return false;
    work_ = contour_->Clone();
    if (!work_) return false;
    closed_ = contour_->IsClosed();
    std::int32_t i = 0;
    vdContour::Position pos = contour_->GetHeadPosition();
    vdContour::Position wpos = work_->GetHeadPosition();
    // Contour and clone are walked in step, so that each handle knows its span in both. ApplyTo
    // later picks one of the two positions.
    for (; pos && wpos; pos = vdSpanList::Next(pos), wpos = vdSpanList::Next(wpos), ++i) {
        const vdSpan* s = vdSpanList::GetAt(pos);
        const auto kind = i == 0 ? vcContourHandle::kFirstNode : vcContourHandle::kNode;
        Add(std::make_unique<vcContourHandle>(s->StartPoint2D(), i, kind, pos, wpos));
        if (const auto* arc = dynamic_cast<const vdArcSpan*>(s); arc && s->IsArcType())
            Add(std::make_unique<vcContourHandle>(arc->ArcMidPoint().XY(), i, vcContourHandle::kArcMidpoint, pos, wpos));
        if (const auto* bez = dynamic_cast<const vdBezierSpan*>(s); bez && s->IsBezierType()) {
            Add(std::make_unique<vcContourHandle>(bez->ControlPoint1(), i, vcContourHandle::kControl1, pos, wpos));
            Add(std::make_unique<vcContourHandle>(bez->ControlPoint2(), i, vcContourHandle::kControl2, pos, wpos));
        }
        // An open contour has one node more than it has spans. The extra one shares index and
        // position with the last span, so its kind has to be tested wherever the index is used.
        if (!closed_ && !vdSpanList::Next(pos))
            Add(std::make_unique<vcContourHandle>(s->EndPoint2D(), i, vcContourHandle::kLastNode, pos, wpos));
    }
    // Comes after the loop because smoothness looks at neighbours, and on a closed contour the
    // first node's neighbour is the last handle.
    ComputeSmoothFlags();
    return true;
}

// The last node carries the position of the span that ends at it, so no step back is needed there.
// On a closed contour the first node wraps to the tail. A closed contour of one span answers null,
// so a node is not paired with the same span on both sides.
vdSpan* vcContourHandleList::SpanBefore(const vcContourHandle* node) const {
    if (!node || !node->IsNode() || !contour_) return nullptr;
    if (node->GetKind() == vcContourHandle::kLastNode) return SpanAt(node->GetSpan());
    vdContour::Position prev = vdSpanList::Prev(node->GetSpan());
    if (!prev && closed_) prev = contour_->GetTailPosition();
    return prev == node->GetSpan() ? nullptr : SpanAt(prev);
}

vdSpan* vcContourHandleList::SpanAfter(const vcContourHandle* node) const {
    if (!node || !node->IsNode() || node->GetKind() == vcContourHandle::kLastNode) return nullptr;
    return SpanAt(node->GetSpan());
}

void vcContourHandleList::ComputeSmoothFlags() {
    // Cleared in a pass of its own: the loop below also flags the control points after a node, and
    // clearing in that loop would wipe those flags again.
    for (int i = 0; i < GetCount(); ++i) {
        vcContourHandle* h = GetHandle(i);
        h->SetSmooth(false);
    }
    for (int i = 0; i < GetCount(); ++i) {
        vcContourHandle* node = GetHandle(i);
        if (!node->IsNode()) continue;
        const vdSpan* before = SpanBefore(node);
        const vdSpan* after = SpanAfter(node);
        // Smooth here means that two different Bézier spans meet. A node next to a line or an arc
        // counts as a corner, even where the tangents agree.
        if (!IsBezier(before) || !IsBezier(after) || before == after) continue;
        const geVector2 in = SafeUnit(before->EndVector(true));
        const geVector2 out = SafeUnit(after->StartVector(true));
        // Squared length of the sum of two unit vectors: 4 when the tangents run the same way, 2
        // at a right angle, 0 when the curve turns straight back. The nearer to 4, the smoother
        // the node.
        const double sumSq = (in.x + out.x) * (in.x + out.x) + (in.y + out.y) * (in.y + out.y);
        if (!(sumSq > kSmoothSumSq)) continue;
        node->SetSmooth(true);
        if (vcContourHandle* b = Before(node); b && b->GetKind() == vcContourHandle::kControl2) b->SetSmooth(true);
        if (vcContourHandle* a = After(node); a && a->GetKind() == vcContourHandle::kControl1) a->SetSmooth(true);
    }
}

// Neighbour in list order, which may be a node, a control point or an arc midpoint. It wraps at
// the ends of a closed contour, provided there is more than one handle.
vcContourHandle* vcContourHandleList::Before(const vcContourHandle* handle) const {
    const int i = IndexOf(handle);
    if (i < 0) return nullptr;
    if (i > 0) return GetHandle(i - 1);
    return closed_ && GetCount() > 1 ? GetHandle(GetCount() - 1) : nullptr;
}

vcContourHandle* vcContourHandleList::After(const vcContourHandle* handle) const {
    const int i = IndexOf(handle);
    if (i < 0) return nullptr;
    if (i + 1 < GetCount()) return GetHandle(i + 1);
    return closed_ && GetCount() > 1 ? GetHandle(0) : nullptr;
}

// Control point 1 stands directly after its node and control point 2 directly before its own. On a
// closed contour the control point 2 at the end of the list wraps round to the first node.
vcContourHandle* vcContourHandleList::NodeOf(const vcContourHandle* control) const {
    if (!control) return nullptr;
    vcContourHandle* node = nullptr;
    if (control->GetKind() == vcContourHandle::kControl1) node = Before(control);
    if (control->GetKind() == vcContourHandle::kControl2) node = After(control);
    return node && node->IsNode() ? node : nullptr;
}

// Steps to the node and once more in the same direction. In the order node, control 1, control 2,
// node, control 1, control 2, the first control 2 and the second control 1 are opposites. If the
// span beyond the node is a line or an arc, there is no opposite and the answer is null.
vcContourHandle* vcContourHandleList::OppositeOf(const vcContourHandle* control) const {
    vcContourHandle* node = NodeOf(control);
    if (!node) return nullptr;
    vcContourHandle* other =
        control->GetKind() == vcContourHandle::kControl1 ? Before(node) : After(node);
    if (!other || other == control) return nullptr;
    const auto want =
        control->GetKind() == vcContourHandle::kControl1 ? vcContourHandle::kControl2 : vcContourHandle::kControl1;
    return other->GetKind() == want ? other : nullptr;
}

void vcContourHandleList::OnHandleSelected(vcContourHandle* handle, bool selected, bool companions) {
    // Works one way: selecting a node can bring in its two control points, while deselecting it
    // leaves them selected.
    if (!handle || !handle->IsNode() || !selected || !companions) return;
    if (vcContourHandle* b = Before(handle); b && b->GetKind() == vcContourHandle::kControl2) b->SetSelectedFlag(true);
    if (vcContourHandle* a = After(handle); a && a->GetKind() == vcContourHandle::kControl1) a->SetSelectedFlag(true);
}

void vcContourHandleList::CommitPositions() {
    vcHandleList::CommitPositions();
    // Moving several handles drops smooth flags even where the curve stays smooth, so they are
    // worked out again from contour_, which must already hold the new positions. After a single
    // move the flags stay, since a node just made a corner has an unchanged curve and would turn
    // smooth again.
    if (CountSelected() > 1) ComputeSmoothFlags();
}

void vcContourHandleList::Clear() {
    vcHandleList::Clear();
    contourObject_ = nullptr;
    contour_ = nullptr;
    work_.reset();
}

// ---- applying handles ----------------------------------------------------------------------------

void vcContourHandleList::ApplyTo(vdContour& contour, bool edited) {
    // With several handles selected, arc midpoints are not applied as edits of their own; the arcs
    // follow their end points.
    const bool several = CountSelected() > 1;
    auto moved = [](const vcHandle* h) {
        const gePoint2& p = h->GetPosition();
        const gePoint2& c = h->GetCommitted();
        return std::hypot(p.x - c.x, p.y - c.y) > kMovedDistance;
    };
    // The working copy takes every node and control point, moved or not, so that a
    // drag back to the start leaves no trace of an earlier frame in it.
    for (int i = 0; i < GetCount(); ++i) {
        vcContourHandle* h = GetHandle(i);
        // The contour itself receives just the handles that moved beyond kMovedDistance, so
        // untouched spans keep their exact coordinates. Midpoints wait for the second loop.
        if (h->IsArcMidpoint() || (edited && !moved(h))) continue;
        // The same handles serve both targets. A position from one contour must not be used in the
        // other, so edited and contour have to match.
        vdContour::Position pos = edited ? h->GetSpan() : h->GetWorkSpan();
        vdSpan* span = SpanAt(pos);
        if (!span) continue;
        const gePoint2& p = h->GetPosition();
        switch (h->GetKind()) {
        case vcContourHandle::kFirstNode:
            span->SetStartPoint2D(p);
            // The seam of a closed contour: the last span ends where the first starts, so its end
            // has to follow or a gap would open.
            if (closed_ && contour.GetLastSpan() != span) contour.GetLastSpan()->SetEndPoint2D(p);
            break;
        case vcContourHandle::kNode:
            span->SetStartPoint2D(p);
            // A node belongs to two spans. Moving the start of one without the end of the one
            // before would break the contour apart.
            if (vdContour::Position prev = vdSpanList::Prev(pos)) vdSpanList::GetAt(prev)->SetEndPoint2D(p);
            break;
        case vcContourHandle::kLastNode: span->SetEndPoint2D(p); break;
        case vcContourHandle::kControl1: span->MoveControlPoint(0, p); break;
        case vcContourHandle::kControl2: span->MoveControlPoint(1, p); break;
        default: break;
        }
    }
    // Arcs come after all end points are in place, because a midpoint set earlier would refer to
    // ends that are about to move.
    for (int i = 0; i < GetCount(); ++i) {
        vcContourHandle* h = GetHandle(i);
        if (!h->IsArcMidpoint()) continue;
        auto* arc = dynamic_cast<vdArcSpan*>(SpanAt(edited ? h->GetSpan() : h->GetWorkSpan()));
        if (!arc) continue;
        if (moved(h) && !several) {
            arc->MoveControlPoint(0, h->GetPosition());
            // The handle takes the midpoint the arc really has now, which need not be the exact
            // place it was dragged to.
            h->SetPosition(arc->ArcMidPoint().XY());
        }
        // Done for arcs whose midpoint was not touched as well, because moving an end node shifts
        // the middle of the arc.
        if (edited) h->Place(arc->ArcMidPoint().XY());
    }
    // The spans were changed directly, so a box cached by the contour would still describe the old
    // shape.
    contour.InvalidateBoundingBox();
}

// Preview of a drag: the clone takes the handle positions and the real contour stays as it is. The
// list keeps ownership of the result. Operations that change the spans drop the clone, and the
// answer is then null until the list is built again.
const vdContour* vcContourHandleList::UpdateWorkingCopy() {
    if (!work_) return nullptr;
    ApplyTo(*work_, false);
    return work_.get();
}

void vcContourHandleList::ApplyToContour() {
    if (!contour_) return;
    // The clone is brought to the same shape, so that a later preview does not start from an
    // earlier drag frame.
    if (work_) ApplyTo(*work_, false);
    ApplyTo(*contour_, true);
}

// ---- drawing -------------------------------------------------------------------------------------

void vcContourHandleList::Draw(vcCadView* view, bool xorMode) const {
    if (!view) return;
    for (int i = 0; i < GetCount(); ++i) {
        const vcContourHandle* h = GetHandle(i);
        const vcContourHandle* other = nullptr;
        if (h->GetKind() == vcContourHandle::kControl1) other = Before(h);
        if (h->GetKind() == vcContourHandle::kControl2) other = After(h);
        // The tangent line runs from the control point to the handle beside it, which is its node,
        // and is drawn first so that the markers lie on top.
        if (other) {
            const gePoint2 line[2] = {other->GetPosition(), h->GetPosition()};
            view->SetDrawColour(vcHandle::kHollowColour, false, false);
            view->DrawPolyline(line, 2, xorMode);
        }
        h->Draw(view, xorMode);
    }
    // Drawn last, over the first handle's usual marker, to show where the contour starts. When
    // that handle is selected, its selection look stays visible instead.
    const vcHandle* first = GetAt(0);
    if (first && !first->IsSelected() && !xorMode)
        view->DrawMarker(first->GetPosition(), vcHandle::kHalfSize, vcHandle::kStartColour, false, true,
                         vcHandle::kStartColour);
}

// ---- several nodes ---------------------------------------------------------------------------------

bool vcContourHandleList::IsNodeSelectedAt(int spanIndex) const {
    // Looks for the node at the start of the given span. The last node of an open contour is left
    // out on purpose: it has the same index as the last span and would be mistaken for that span's
    // start.
    for (int i = 0; i < GetCount(); ++i) {
        const vcContourHandle* h = GetHandle(i);
        if ((h->GetKind() == vcContourHandle::kFirstNode || h->GetKind() == vcContourHandle::kNode) &&
            h->GetIndex() == spanIndex)
            return h->IsSelected();
    }
    return false;
}

bool vcContourHandleList::IsEndSelected(int spanIndex, int spanCount) const {
    // The end of a span is the start node of the next one. For the last span it is node 0 on a
    // closed contour and the separate last node on an open one.
    if (spanIndex + 1 < spanCount) return IsNodeSelectedAt(spanIndex + 1);
    if (closed_) return IsNodeSelectedAt(0);
    for (int i = 0; i < GetCount(); ++i)
        if (GetHandle(i)->GetKind() == vcContourHandle::kLastNode) return GetHandle(i)->IsSelected();
    return false;
}

bool vcContourHandleList::DeleteSelectedNodes() {
    if (!contour_ || contour_->Count() < 2) return false;
    struct Piece {
        std::unique_ptr<vdSpan> span;
        int startNode;  // the original node the piece starts at
    };
    // The new spans are gathered here first and the contour is left alone until the outcome is
    // known, so the early false answers below leave it as it was.
    std::vector<Piece> result;
    const int count = contour_->Count();
    bool changed = false;
    auto lineOf = [](const gePoint3& a, const gePoint3& b) {
        return std::unique_ptr<vdSpan>(new vdLineSpan(a, b));
    };
    int i = 0;
    for (vdContour::Position pos = contour_->GetHeadPosition(); pos; ++i) {
        const vdSpan* s = contour_->GetNext(pos);
        const bool start = IsNodeSelectedAt(i), end = IsEndSelected(i, count);
        // The previous piece ends at this selected node, which disappears by joining both into one
        // line. With straight spans A-B, B-C, C-D and B selected, the result is A-C, C-D. With B
        // and C selected, A-C is formed first and then grows to A-D.
        if (start && !result.empty()) {
            Piece& prev = result.back();
            const bool prevStart = IsNodeSelectedAt(prev.startNode);
            // Merged into one line with the previous piece, unless the span is a
            // curve between two selected nodes that follows an unselected start:
            // that one only straightens.
            if ((prevStart && end) || !(!s->IsLineType() && end)) {
                // The joined piece keeps the startNode of the earlier one, so that the next round
                // still asks about the node where the line really begins.
                prev.span = lineOf(prev.span->StartPoint3D(), s->EndPoint3D());
                changed = true;
                continue;
            }
        }
        // A curve whose two end nodes are both selected, and which was not joined above, keeps its
        // ends and becomes straight.
        if (!s->IsLineType() && start && end) {
            result.push_back({lineOf(s->StartPoint3D(), s->EndPoint3D()), i});
            changed = true;
            continue;
        }
        std::unique_ptr<vdSpan> copy = s->Clone();
        if (!copy) return false;
        result.push_back({std::move(copy), i});
    }
    if (closed_ && result.size() > 2 && IsNodeSelectedAt(result.back().startNode) && IsNodeSelectedAt(0) &&
        IsEndSelected(0, count) && result.front().startNode == 0) {
        // The last piece and the first become one line; the contour then starts
        // where the last piece did.
        auto merged = lineOf(result.back().span->StartPoint3D(), result.front().span->EndPoint3D());
        result.front() = {std::move(merged), result.back().startNode};
        result.pop_back();
        changed = true;
    }
    // Last point at which the contour is still untouched. A closed contour must keep at least two
    // spans; a result below that is refused as a whole.
    if (!changed || result.empty() || (closed_ && result.size() < 2)) return false;
    // Read before the spans are removed and set again afterwards, so that a contour forced open
    // does not come back closed.
    const bool forceOpen = contour_->ForceOpen();
    contour_->DeleteAllSpans();
    for (Piece& p : result) {
        std::unique_ptr<vdSpan> s = std::move(p.span);
        if (!contour_->AppendSpan(s)) return true;  // already changed: the caller rebuilds
    }
    contour_->SetForceOpen(forceOpen);
    contour_->InvalidateBoundingBox();
    // The clone still has the old spans, and the handles refer to spans that are gone; the list
    // has to be built again before it is used for dragging.
    work_.reset();
    return true;
}

// Turns the control points on both sides of a node onto one line through it and keeps their
// distances from it. Needs two spans that meet there, at least one of them a Bézier. False means
// that nothing was moved.
bool vcAlignControlPointsAtNode(vdSpan* before, vdSpan* after, double minLength, double minSum) {
    auto* bin = IsBezier(before) ? static_cast<vdBezierSpan*>(before) : nullptr;
    auto* bout = IsBezier(after) ? static_cast<vdBezierSpan*>(after) : nullptr;
    if (!before || !after || (!bin && !bout)) return false;
    const gePoint2 node = after->StartPoint2D();
    // Both vectors point along the direction of travel: h arrives at the node, m leaves it. A
    // Bézier gives the direction by its control point, any other span by its own tangent.
    geVector2 h = bin ? geVector2{node.x - bin->ControlPoint2().x, node.y - bin->ControlPoint2().y}
                      : before->EndVector(false);
    geVector2 m = bout ? geVector2{bout->ControlPoint1().x - node.x, bout->ControlPoint1().y - node.y}
                       : after->StartVector(false);
    const double hl = Length(h), ml = Length(m);
    // A control point lying on its node has no direction to use. The negated comparisons also
    // refuse NaN.
    if (!(hl >= minLength) || !(ml >= minLength) || !std::isfinite(hl) || !std::isfinite(ml)) return false;
    h = {h.x / hl, h.y / hl};
    m = {m.x / ml, m.y / ml};
    geVector2 d;
    // A neighbour that is no Bézier cannot turn, so its tangent alone sets the direction and the
    // control point on the other side follows it.
    if (!bin) {
        d = h;
    } else if (!bout) {
        d = m;
    } else {
        const geVector2 sum{h.x + m.x, h.y + m.y};
        const double sl = Length(sum);
        // Two Béziers meet halfway. With arrival (1, 0) and departure (0, 1) the sum is (1, 1) and
        // d about (0.707, 0.707). At a cusp the sum is close to zero and cannot be scaled, so m
        // turned by a right angle is used: (0, 1) gives (1, 0).
        d = sl < minSum ? geVector2{m.y, -m.x} : geVector2{sum.x / sl, sum.y / sl};
    }
    if (bin) {
        // Index 1 is the second control point and lies behind the node, hence the minus; index 0
        // below lies ahead of it. In the example above, distances of 3 and 4 put them at about
        // (-2.12, -2.12) and (2.83, 2.83).
        const double dist = std::hypot(bin->ControlPoint2().x - node.x, bin->ControlPoint2().y - node.y);
        bin->MoveControlPoint(1, {node.x - d.x * dist, node.y - d.y * dist});
    }
    if (bout) {
        const double dist = std::hypot(bout->ControlPoint1().x - node.x, bout->ControlPoint1().y - node.y);
        bout->MoveControlPoint(0, {node.x + d.x * dist, node.y + d.y * dist});
    }
    return true;
}

void vcContourHandleList::MakeCorner(vcContourHandle* node) {
    // Only the flags: the curve is unchanged, so the object is too.
    node->SetSmooth(false);
    if (vcContourHandle* b = Before(node); b && b->IsControlPoint()) b->SetSmooth(false);
    if (vcContourHandle* a = After(node); a && a->IsControlPoint()) a->SetSmooth(false);
}

bool vcContourHandleList::SmoothSelectedNodes() {
    if (!contour_ || !contourObject_) return false;
    bool changed = false;
    // The nodes to work on, as span pairs: conversions replace spans, so the
    // handles' references go stale while this runs.
    std::vector<vcContourHandle*> nodes;
    for (int i = 0; i < GetCount(); ++i) {
        vcContourHandle* h = GetHandle(i);
        // The end nodes of an open contour have a span on one side only and drop out here.
        if (h->IsNode() && h->IsSelected() && SpanBefore(h) && SpanAfter(h)) nodes.push_back(h);
    }
    for (vcContourHandle* node : nodes) {
        // Each node toggles on its own, so a mixed selection makes corners of the smooth nodes and
        // smooths the others. If there were only corners to make, the answer is false, because the
        // curve did not change.
        if (node->IsSmooth()) {
            MakeCorner(node);
            continue;
        }
        // Span positions stay valid across ReplaceSpan (the node is kept).
        const vdContour::Position afterPos = node->GetSpan();
        vdContour::Position beforePos = vdSpanList::Prev(afterPos);
        if (!beforePos && closed_) beforePos = contour_->GetTailPosition();
        if (!beforePos || beforePos == afterPos) continue;
        vdSpan* before = SpanAt(beforePos);
        vdSpan* after = SpanAt(afterPos);
        // Nodes beside an arc are left alone here; ToggleSmooth differs in that it accepts an arc
        // and follows its tangent.
        if (!IsLineOrBezier(before) || !IsLineOrBezier(after)) continue;
        if (!IsBezier(before) && contourObject_->ConvertSpanToBezier(before)) changed = true;
        if (!IsBezier(after) && contourObject_->ConvertSpanToBezier(after)) changed = true;
        // Looked up again by position, since before and after may point to spans that a conversion
        // has just replaced.
        if (vcAlignControlPointsAtNode(SpanAt(beforePos), SpanAt(afterPos), kSmoothMinLength, kSmoothMinSum))
            changed = true;
    }
    if (changed) {
        contour_->InvalidateBoundingBox();
        work_.reset();
    }
    return changed;
}

// ---- node operations -------------------------------------------------------------------------------

bool vcContourHandleList::CutAtNode(vcNodeEditHost& host, vcContourHandle* node) {
    vcCadContour* object = GetContourObject();
    if (!object || !node || !node->IsNode() || IsDistorter()) return false;
    vcNodeEditStep step(host, object, vcNodeUndo::kCut, vcNodeUndo::kCut);
    vdSpan* span = SpanAfter(node);
    // A closed contour stays one object: the node becomes its start and it is forced open there,
    // so start and end lie on the same spot. An open one is split below and the second part
    // becomes an object of its own.
    if (closed_) {
        if (!span || !contour_->SetStartSpan(span)) return step.Finish(false);
        contour_->SetForceOpen(true);
        object->InvalidateBounds();
        return step.Finish(true);
    }
    // On an open contour the first and last nodes have nothing to cut off.
    if (!span || span == contour_->GetFirstSpan()) return step.Finish(false);
    vcCadContour* piece = object->BreakAtSpan(span, true, host.GetLayers());
    if (!piece) return step.Finish(false);
    // The new piece is recorded too, so that undoing the batch covers both the shortened object
    // and the part cut off.
    step.Created(piece, vcNodeUndo::kCutPart);
    return step.Finish(true);
}

bool vcContourHandleList::DeleteNode(vcNodeEditHost& host, vcContourHandle* node, int text) {
    vcCadContour* object = GetContourObject();
    if (!object || !node || !node->IsNode()) return false;
    vcNodeEditStep step(host, object, text);
    vdSpan* before = SpanBefore(node);
    vdSpan* after = SpanAfter(node);
    const int count = contour_->Count();
    // A closed contour keeps at least two spans, an open one one.
    if ((closed_ && count <= 2) || count < 2) return step.Finish(false);
    // The object may refuse. It is asked before anything changes, so a refusal leaves no undo
    // entry.
    if (!object->BeforeDeleteNode(before, after)) return step.Finish(false);
    bool changed = false;
    // An inner node joins its two spans into one. At the start of an open contour the head span
    // goes, at its end the tail span, which shortens the contour.
    if (before && after) {
        changed = contour_->MergeAdjacentSpans(before, after);
    } else if (after) {
        changed = contour_->DeleteHead();
    } else if (before) {
        changed = contour_->DeleteTail();
    }
    if (changed) {
        contour_->InvalidateBoundingBox();
        object->InvalidateBounds();
        object->AfterNodeEdit();
    }
    return step.Finish(changed);
}

bool vcContourHandleList::MakeStartAtNode(vcNodeEditHost& host, vcContourHandle* node) {
    vcCadContour* object = GetContourObject();
    if (!object || !node || !node->IsNode() || IsDistorter()) return false;
    // On an open contour the start can move to the other end alone, which is done by reversing it.
    // The first node already is the start, and an inner node would need a cut.
    if (!closed_ && node->GetKind() != vcContourHandle::kLastNode) return false;
    vcNodeEditStep step(host, object, vcNodeUndo::kMakeStart);
    bool changed = false;
    if (closed_) {
        vdSpan* span = SpanAfter(node);
        // Choosing the present start counts as no change, so no empty undo entry is made.
        changed = span && span != contour_->GetFirstSpan() && contour_->SetStartSpan(span);
    } else {
        changed = contour_->Reverse();
    }
    if (changed) object->InvalidateBounds();
    return step.Finish(changed);
}

bool vcContourHandleList::ToggleSmooth(vcNodeEditHost& host, vcContourHandle* node, bool ctrl) {
    vcCadContour* object = GetContourObject();
    if (!object || !node || !node->IsNode()) return false;
    // The false answer spares the caller a rebuild, which would work out the flags from the
    // unchanged curve and make the node smooth again. No undo entry is made either.
    if (node->IsSmooth()) {
        MakeCorner(node);
        return false;
    }
    const vdContour::Position afterPos = node->GetKind() == vcContourHandle::kLastNode ? nullptr : node->GetSpan();
    vdContour::Position beforePos = nullptr;
    if (node->GetKind() == vcContourHandle::kLastNode) {
        beforePos = node->GetSpan();
    } else {
        beforePos = vdSpanList::Prev(afterPos);
        if (!beforePos && closed_) beforePos = contour_->GetTailPosition();
    }
    // The end nodes of an open contour lack one side, and a closed contour of one span has the
    // same span on both; neither can be aligned.
    if (!afterPos || !beforePos || afterPos == beforePos) return false;
    vcNodeEditStep step(host, object, vcNodeUndo::kSmooth, vcNodeUndo::kSmooth);
    bool changed = false;
    // With Ctrl, lines stay lines, and a Bézier on the other side is turned onto the line's
    // direction. Between two lines nothing happens then.
    if (!ctrl) {
        // Line neighbours become Béziers first, each conversion its own state.
        for (vdContour::Position pos : {beforePos, afterPos}) {
            vdSpan* s = SpanAt(pos);
            if (IsBezier(s) || !s->IsLineType()) continue;
            // Taken before the conversion and queued once it has succeeded; after a failure it is
            // simply dropped.
            std::unique_ptr<umUndoRedoState> convert = host.MakeEditState(vcNodeUndo::kToBezier, object);
            if (!object->ConvertSpanToBezier(s)) continue;
            step.Then(std::move(convert));
            changed = true;
        }
    }
    // ReplaceSpan keeps the positions, so they name the converted spans.
    if (vcAlignControlPointsAtNode(SpanAt(beforePos), SpanAt(afterPos), kToggleMinLength, kToggleMinSum))
        changed = true;
    if (changed) {
        // The distorter's result depends on this contour, so it is applied again now that the
        // control points have moved.
        if (auto* d = dynamic_cast<vcEnvelopeDistorter*>(object)) d->ApplyDistortion();
        contour_->InvalidateBoundingBox();
        object->InvalidateBounds();
        work_.reset();
    }
    return step.Finish(changed);
}

bool vcContourHandleList::EditNodeProperties(vcNodeEditHost& host, vcContourHandle* node) {
    vcCadContour* object = GetContourObject();
    if (!object || !node || !node->IsNode()) return false;
    gePoint2 p = node->GetPosition();
    if (!host.EditNodePosition(p) || !std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    if (p.x == node->GetPosition().x && p.y == node->GetPosition().y) return false;  // exact: unchanged entry
    // Constructed after the checks and before SetPosition: a cancelled, non-finite or unchanged
    // entry leaves no trace, and the undo state still holds the old place.
    vcNodeEditStep step(host, object, vcNodeUndo::kNodePosition);
    node->SetPosition(p);
    // The order matters: the object takes the offset between current and committed positions
    // first, and committing then makes the new position the base for the next drag.
    object->ApplyHandleEdits(this);
    CommitPositions();
    return step.Finish(true);
}

// ---- span operations -------------------------------------------------------------------------------

bool vcContourHandleList::ConvertSpan(vcNodeEditHost& host, vdContour::Position span, int command) {
    vcCadContour* object = GetContourObject();
    vdSpan* s = SpanAt(span);
    if (!object || !s) return false;
    // Any command other than the two tested below is treated as a conversion to a line, here for
    // the undo text and further down for the conversion itself.
    int text = vcNodeUndo::kToLine;
    if (command == vcNodeCommand::kToArc) text = vcNodeUndo::kToArc;
    if (command == vcNodeCommand::kToBezier) text = vcNodeUndo::kToBezier;
    vcNodeEditStep step(host, object, text);
    bool changed = false;
    if (command == vcNodeCommand::kToArc) changed = object->ConvertSpanToArc(s);
    else if (command == vcNodeCommand::kToBezier) changed = object->ConvertSpanToBezier(s) != nullptr;
    else changed = object->ConvertSpanToLine(s);
    if (changed) object->InvalidateBounds();
    return step.Finish(changed);
}

// Splits the span at a parameter strictly between 0 and 1 and, with makeStart, lets the contour
// start there. At 0 or 1 there is a node already, so a plain insertion does nothing. A NaN
// parameter fails every comparison and changes nothing.
bool vcContourHandleList::InsertNodeAt(vcNodeEditHost& host, vdContour::Position span, double parameter,
                                       bool makeStart) {
    vcCadContour* object = GetContourObject();
    vdSpan* s = SpanAt(span);
    if (!object || !s || (makeStart && IsDistorter())) return false;
    vcNodeEditStep step(host, object, makeStart ? vcNodeUndo::kMakeStart : vcNodeUndo::kInsertNode);
    bool changed = false;
    if (makeStart && (parameter <= 0.0 || parameter >= 1.0)) {
        // On a node already: only the start moves (closed contours).
        changed = closed_ && contour_->SetStartAtParameter(s, parameter, true, nullptr, nullptr);
    } else if (parameter > 0.0 && parameter < 1.0 && object->BeforeInsertNode(s, parameter)) {
        changed = contour_->SetStartAtParameter(s, parameter, makeStart, nullptr, nullptr);
        object->AfterNodeEdit();
    }
    if (changed) object->InvalidateBounds();
    return step.Finish(changed);
}

// Cuts within a span or at its ends. A closed contour opens at the point and stays one object; an
// open one is split there and the rear part becomes a new object. A parameter outside 0 to 1
// counts as the nearer end.
bool vcContourHandleList::CutAtPoint(vcNodeEditHost& host, vdContour::Position span, double parameter) {
    vcCadContour* object = GetContourObject();
    vdSpan* s = SpanAt(span);
    if (!object || !s || IsDistorter() || !std::isfinite(parameter)) return false;
    vcNodeEditStep step(host, object, vcNodeUndo::kCut, vcNodeUndo::kCut);
    if (closed_) {
        vdSpan* first = nullptr;
        vdSpan* second = nullptr;
        bool ok = false;
        if (parameter > 0.0 && parameter < 1.0) {
            ok = contour_->SetStartAtParameter(s, parameter, true, &first, &second);
        } else {
            // On a node: it becomes the start (no split needed).
            contour_->SetStartAtParameter(s, parameter, true, nullptr, nullptr);
            ok = true;
        }
        if (!ok) return step.Finish(false);
        contour_->SetForceOpen(true);
        // The clone is forced open as well, so that a preview drawn from it does not show the
        // contour closed.
        if (work_) work_->SetForceOpen(true);
        object->InvalidateBounds();
        return step.Finish(true);
    }
    // The span the rear part starts with. At parameter 0.5 it is the second half of the split
    // span, at 0 the span itself, at 1 the span after it, which is null at the end of the contour.
    vdSpan* breakAt = nullptr;
    bool split = false;
    if (parameter > 0.0 && parameter < 1.0) {
        vdSpan* first = nullptr;
        if (!contour_->SetStartAtParameter(s, parameter, false, &first, &breakAt)) return step.Finish(false);
        split = true;
    } else if (parameter <= 0.0) {
        breakAt = s;
    } else {
        vdContour::Position next = vdSpanList::Next(span);
        breakAt = SpanAt(next);
    }
    vcCadContour* piece = nullptr;
    // Nothing lies before the first span, so a break there would cut nothing off.
    if (breakAt && breakAt != contour_->GetFirstSpan())
        piece = object->BreakAtSpan(breakAt, true, host.GetLayers());
    if (piece) step.Created(piece, vcNodeUndo::kCutPart);
    if (split || piece) object->InvalidateBounds();
    // A split counts as a change even without a new piece, since the contour has gained a node by
    // then.
    return step.Finish(split || piece);
}

bool vcContourHandleList::DeleteSpan(vcNodeEditHost& host, vdContour::Position span) {
    vcCadContour* object = GetContourObject();
    vdSpan* s = SpanAt(span);
    if (!object || !s || IsDistorter() || contour_->Count() <= 1) return false;
    vcNodeEditStep step(host, object, vcNodeUndo::kDeleteSpan, vcNodeUndo::kDeleteSpan);
    const int before = contour_->Count();
    vcCadContour* piece = object->BreakAtSpan(s, false, host.GetLayers());
    if (piece) step.Created(piece, vcNodeUndo::kCutPart);
    // Breaking may remove the span without producing a second piece, so a different span count
    // also counts as a change.
    const bool changed = piece || contour_->Count() != before;
    if (changed) object->InvalidateBounds();
    return step.Finish(changed);
}

// ---- keys and menus --------------------------------------------------------------------------------

std::vector<vcMenuItemLook> vcContourHandleList::MenuLooksFor(const vcContourHandle* node, bool distorter,
                                                               vcNodeEditHost& host) const {
    const vcContourHandle* before = Before(node);
    const vcContourHandle* after = After(node);
    // Tells the span types from the neighbouring handles: a node directly beside this one means a
    // line between them, a control point a Bézier. An arc midpoint fits neither, and an end node
    // of an open contour lacks a neighbour, so the smooth item is then unavailable.
    const bool smoothable = before && after &&
                            (before->IsNode() || before->GetKind() == vcContourHandle::kControl2) &&
                            (after->IsNode() || after->GetKind() == vcContourHandle::kControl1);
    std::vector<vcMenuItemLook> looks = {
        {vcNodeCommand::kToggleSmooth, !smoothable, node->IsSmooth()},
        {vcNodeCommand::kMakeStart, !(closed_ || node->GetKind() == vcContourHandle::kLastNode), false},
    };
    if (!distorter) {
        const bool open = host.SelectionIsSingleOpenContour();
        for (int c : {vcNodeCommand::kCloseLine, vcNodeCommand::kCloseBezier, vcNodeCommand::kCloseMeet})
            looks.push_back({c, !open, false});
    }
    return looks;
}

namespace {
// The menu commands both menus share; true when handled (rebuild answered in
// `rebuild`).
bool SharedMenuCommand(vcNodeEditHost& host, vcHandleList* list, int command, bool distorter, bool& rebuild) {
    switch (command) {
    case vcNodeCommand::kCloseLine:
    case vcNodeCommand::kCloseBezier:
    case vcNodeCommand::kCloseMeet:
        // Swallowed for a distorter: the command counts as handled, nothing is closed and no
        // rebuild is asked for.
        if (distorter) return true;
        host.CloseSelectedContour(command == vcNodeCommand::kCloseLine ? 1 : command == vcNodeCommand::kCloseBezier ? 0 : 2);
        // Closing can change the contour the handles refer to, so they are dropped here and the
        // caller is told to rebuild.
        list->Clear();
        rebuild = true;
        return true;
    case vcNodeCommand::kLeaveNodeEditing:
        host.PostCommand(vcNodeCommand::kNodeEditingSwitch);
        return true;
    default: return false;
    }
}

// The pixel menus open at: two pixels off the cursor, clear of its hot spot.
constexpr int kMenuOffset = 2;
}  // namespace

bool vcContourHandle::OnRightClick(vcNodeEditHost& host, vcHandleList* list, vcCadView*, unsigned flags,
                                   const vcPixel& pixel, const gePoint2&) {
    auto* contourList = dynamic_cast<vcContourHandleList*>(list);
    // Control points and arc midpoints have no menu of their own.
    if (!contourList || !IsNode()) return false;
    const bool distorter = dynamic_cast<const vcEnvelopeDistorter*>(contourList->GetContourObject()) != nullptr;
    const int menu = distorter ? vcNodeMenu::kDistorterNode : vcNodeMenu::kNode;
    const std::vector<vcMenuItemLook> looks = contourList->MenuLooksFor(this, distorter, host);
    const int command = host.TrackMenu(menu, looks, {pixel.x + kMenuOffset, pixel.y + kMenuOffset});
    bool rebuild = false;
    // A close command has cleared the list and with it this very handle, so nothing of the object
    // may be touched before returning.
    if (SharedMenuCommand(host, list, command, distorter, rebuild)) return rebuild;
    switch (command) {
    case vcNodeCommand::kCutAtNode: return contourList->CutAtNode(host, this);
    // The undo step is named after the command, as the D key's is.
    case vcNodeCommand::kDeleteNode: return contourList->DeleteNode(host, this, vcNodeUndo::kDeleteNodes);
    case vcNodeCommand::kMakeStart: return contourList->MakeStartAtNode(host, this);
    case vcNodeCommand::kToggleSmooth: return contourList->ToggleSmooth(host, this, (flags & vcNodeFlag::kCtrl) != 0);
    case vcNodeCommand::kNodeProperties: return contourList->EditNodeProperties(host, this);
    default: return false;
    }
}

// Keys act on nodes alone and lead to the same operations as the menu. Distorters need no test
// here, because CutAtNode and MakeStartAtNode refuse them themselves.
bool vcContourHandle::OnKey(vcNodeEditHost& host, vcHandleList* list, vcCadView*, unsigned key, unsigned flags) {
    auto* contourList = dynamic_cast<vcContourHandleList*>(list);
    if (!contourList || !IsNode()) return false;
    switch (key) {
    case 'C': return contourList->CutAtNode(host, this);
    case 'D': return contourList->DeleteNode(host, this, vcNodeUndo::kDeleteNodes);
    case 'P': return contourList->MakeStartAtNode(host, this);
    case 'S': return contourList->ToggleSmooth(host, this, (flags & vcNodeFlag::kCtrl) != 0);
    case 'X': return contourList->EditNodeProperties(host, this);
    default: return false;
    }
}

bool vcContourHandleList::OnCurveKey(vcNodeEditHost& host, vcCadContourHitInfo* hit, vcCadView*, unsigned key,
                                     unsigned) {
    vcCadContour* object = GetContourObject();
    if (!object || !hit || hit->GetContourObject() != object || !hit->GetPosition()) return false;
    // Records whose span is no longer in the contour are not followed.
    if (contour_->IndexOfSpan(vdSpanList::GetAt(hit->GetPosition())) < 0) return false;
    // Position and parameter are copied before the edit, which may replace or split the span that
    // the hit record describes.
    const vdContour::Position span = hit->GetPosition();
    const double t = hit->GetParameter();
    const bool distorter = IsDistorter();
    bool changed = false;
    switch (key) {
    case 'A': changed = ConvertSpan(host, span, vcNodeCommand::kToArc); break;
    case 'B': changed = ConvertSpan(host, span, vcNodeCommand::kToBezier); break;
    case 'L': changed = ConvertSpan(host, span, vcNodeCommand::kToLine); break;
    case 'I': changed = InsertNodeAt(host, span, t, false); break;
    // Start, cut and delete would break up a distorter's envelope and are held back for it;
    // conversions and plain insertion remain open.
    case 'P': changed = !distorter && InsertNodeAt(host, span, t, true); break;
    case 'C': changed = !distorter && CutAtPoint(host, span, t); break;
    case 'D': changed = !distorter && contour_->Count() > 1 && DeleteSpan(host, span); break;
    default: break;
    }
    // The mark is taken off after any key, including one that did nothing.
    object->SetEditMarked(false);
    return changed;
}

bool vcContourHandleList::OnCurveRightClick(vcNodeEditHost& host, vcCadContourHitInfo* hit, vcCadView*, unsigned,
                                            const vcPixel& pixel, const gePoint2&) {
    vcCadContour* object = GetContourObject();
    if (!object || !hit || hit->GetContourObject() != object || !hit->GetPosition()) return false;
    if (contour_->IndexOfSpan(vdSpanList::GetAt(hit->GetPosition())) < 0) return false;
    const vdContour::Position span = hit->GetPosition();
    const vdSpan* s = vdSpanList::GetAt(span);
    // The reduced menu appears when the object offers none of its three node menus.
    const bool reduced = !object->OffersNodeMenu() && !object->OffersNodeMenu2() && !object->OffersNodeMenu3();
    const bool distorter = IsDistorter();
    // The conversion to the type the span already has is shown as unavailable.
    std::vector<vcMenuItemLook> looks = {
        {vcNodeCommand::kToLine, s->IsLineType(), false},
        {vcNodeCommand::kToArc, s->IsArcType(), false},
        {vcNodeCommand::kToBezier, s->IsBezierType(), false},
    };
    if (!distorter) {
        const bool open = host.SelectionIsSingleOpenContour();
        for (int c : {vcNodeCommand::kCloseLine, vcNodeCommand::kCloseBezier, vcNodeCommand::kCloseMeet})
            looks.push_back({c, !open, false});
    }
    const int command = host.TrackMenu(reduced ? vcNodeMenu::kReducedCurve : vcNodeMenu::kCurve, looks,
                                       {pixel.x + kMenuOffset, pixel.y + kMenuOffset});
    bool rebuild = false;
    // After a close command the list is empty and contour_ is null, so the function returns before
    // the cases below could use them.
    if (SharedMenuCommand(host, this, command, distorter, rebuild)) return rebuild;
    switch (command) {
    case vcNodeCommand::kToLine:
    case vcNodeCommand::kToArc:
    case vcNodeCommand::kToBezier: return ConvertSpan(host, span, command);
    case vcNodeCommand::kInsertNode: return InsertNodeAt(host, span, hit->GetParameter(), false);
    case vcNodeCommand::kCutAtPoint: return !distorter && CutAtPoint(host, span, hit->GetParameter());
    case vcNodeCommand::kDeleteSpan: return !distorter && contour_->Count() > 1 && DeleteSpan(host, span);
    default: return false;
    }
}
