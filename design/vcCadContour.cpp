/*
 * Wraps one vdContour as a drawing object with holding tabs, and builds polylines point by point.
 * Drawing, box selection and node-edit preview all flatten the geometry to points first, while hit
 * testing and snapping work on the contour's own spans and snap points. Changes to the geometry go
 * to the wrapped contour and must be paired with InvalidateBounds, because the object's box, the
 * snap box and the contour's own box are cached separately. Tabs are stored here and located by
 * asking each for its position on the contour. Joining and closing work on clones and return new
 * objects, leaving their sources unchanged.
 */
#include "vcCadContour.h"

#include "vcCadLayer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "arArchive.h"
#include "utAppShell.h"
#include "vcCadObjectGroup.h"
#include "vcHandle.h"
#include "vcCadView.h"
#include "vcHitTest.h"
#include "vdBezierSpan.h"
#include "vdContourTabs.h"
#include "vdContourTransform.h"

AR_IMPLEMENT_SERIAL(vcCadContour, vcCadObject, 1)
AR_IMPLEMENT_SERIAL(vcCadPolyline, vcCadContour, 1)

namespace {
// Program-wide switches, not per contour or per view: drawing reads them through vcContourDisplay,
// so a change shows only at the next redraw.
bool g_tabsShown = false;
bool g_startPointsShown = false;

// Share of the display tolerance for ordinary drawing, and for moved copies and
// crossing tests (finer, since those follow the cursor closely).
constexpr double kDrawToleranceFactor = 0.25;
// This one divides where the factor above multiplies: at a display tolerance of 0.4, Draw flattens
// to 0.1 and moved copies to 0.04.
constexpr double kFineToleranceDivisor = 10.0;
// Bézier joins: handle length as a share of the gap bridged.
constexpr double kJoinHandleShare = 0.3333;
// First-point tolerance of a new polyline: 0.001 mm, or 0.00004 in.
constexpr double kPolylineToleranceMM = 0.001;
// Chosen once, when MakeStart creates the contour; a later change of units does not alter an
// existing polyline.
constexpr double kPolylineToleranceInch = 0.00004;

// Squared, to spare the square root; callers must compare it with a squared limit.
double DistSq(const gePoint2& a, const gePoint2& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

gePoint2 Apply(const geMatrix3& m, const gePoint2& p) {
    const geVector2 v = m * geVector2{p.x, p.y};
    return {v.x, v.y};
}

// Liang-Barsky: does the closed segment a-b meet the closed box?
bool SegmentMeetsBox(const gePoint2& a, const gePoint2& b, const geBox2& box) {
    // t0 and t1 bound the part of the segment still inside the edges tested so far, as fractions
    // of its length. From (0,0) to (10,0) against a box of x 4..6 and y -1..1, the left edge
    // raises t0 to 0.4, the right edge lowers t1 to 0.6, and the segment meets the box.
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.MinX, box.MaxX - a.x, a.y - box.MinY, box.MaxY - a.y};
    for (int i = 0; i < 4; ++i) {
        // Skipping zero also avoids dividing by it below. A segment of no length has four zeros
        // here and becomes a plain point-in-box test.
        if (p[i] == 0.0) {  // exact: parallel to this edge pair
            if (q[i] < 0.0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        // Strictly greater, so a segment that only touches a corner (t0 equal to t1) still counts.
        if (t0 > t1) return false;
    }
    return true;
}

// Bridges the gap between first's end and second's start by the join kind
// (0 line, 1 Bézier, 2 meet at the midpoint); first and second may be one
// contour (closing). False for an unknown kind where a gap needs bridging.
bool BridgeGap(vdContour& first, vdContour& second, int joinKind) {
    // Both ends are copied before anything is changed: when closing, first and second are the same
    // contour, and the bridge added to it would move its end.
    const gePoint3 end = first.EndPoint3D();
    const gePoint3 start = second.StartPoint3D();
    const gePoint2 e{end.x, end.y}, s{start.x, start.y};
    const double gap = std::sqrt(DistSq(e, s));
    // Ends within tolerance need no bridge, so this succeeds for any join kind and adds nothing.
    if (gap <= first.Tolerance()) return true;
    switch (joinKind) {
    case 0:
        return first.LineTo(start);
    case 1: {
        // The handles continue the directions of the neighbouring spans, so the curve leaves the
        // first and enters the second without a kink. The second handle lies behind the start,
        // hence the minus sign.
        const geVector2 outward = first.GetLastSpan()->EndVector(true);
        const geVector2 inward = second.GetFirstSpan()->StartVector(true);
        const double h = kJoinHandleShare * gap;
        const gePoint2 c1{e.x + outward.x * h, e.y + outward.y * h};
        const gePoint2 c2{s.x - inward.x * h, s.y - inward.y * h};
        return first.BezierTo(start, c1, c2);
    }
    case 2: {
        // No span is added here; the two end spans are stretched or shortened to a shared point.
        // Ends at (0,0) and (10,0) both move to (5,0). The spans are edited directly, so the boxes
        // of their contours have to be dropped by hand.
        const gePoint3 mid{(end.x + start.x) / 2, (end.y + start.y) / 2, (end.z + start.z) / 2};
        first.GetLastSpan()->SetEndPoint3D(mid);
        second.GetFirstSpan()->SetStartPoint3D(mid);
        first.InvalidateBoundingBox();
        second.InvalidateBoundingBox();
        return true;
    }
    default:
        return false;
    }
}

// Has to outlive the calls, since GetStartPoint and GetEndPoint return a reference to it for an
// empty contour.
const gePoint3 kOrigin{0.0, 0.0, 0.0};
}  // namespace

namespace vcContourDisplay {
bool AreTabsShown() { return g_tabsShown; }
void ShowTabs(bool shown) { g_tabsShown = shown; }
bool AreStartPointsShown() { return g_startPointsShown; }
void ShowStartPoints(bool shown) { g_startPointsShown = shown; }
void Reset() { g_tabsShown = g_startPointsShown = false; }
}  // namespace vcContourDisplay

vcCadContour::~vcCadContour() { DeleteAllTabs(); }

// Reading must follow the writing order exactly: the base object's fields, version, contour, tab
// count, tabs.
void vcCadContour::Serialize(arArchive& ar) {
    vcCadObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion;
        ar.WriteObject(contour_.get());
        ar << static_cast<std::uint32_t>(tabs_.size());
        for (const auto& tab : tabs_) ar.WriteObject(tab.get());
        return;
    }
    std::uint32_t version;
    ar >> version;
    // Older versions are accepted. Version 1 data has no tab list, so the tabs simply stay empty.
    if (version > kVersion) throw arException("vcCadContour::Serialize - wrong version");
    contour_ = ar.ReadObjectAs<vdContour>();
    tabs_.clear();
    if (version >= 2) {
        std::uint32_t count;
        ar >> count;
        // The count comes from the stored data, so it is checked before it sizes the reserve
        // below.
        ar.CheckCount(count, 2, "vcCadContour tabs");
        tabs_.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            if (auto tab = ar.ReadObjectAs<vcToolpathTab>()) tabs_.push_back(std::move(tab));
    }
    // The contour was replaced, so every box worked out for the previous one is stale.
    InvalidateBounds();
}

// Drops all three cached boxes together. snapBoxOf_ holds only an address, so it is cleared too: a
// new contour could be allocated where the old one was and be taken for it.
void vcCadContour::InvalidateBounds() {
    vcCadObject::InvalidateBounds();
    snapBoxOf_ = nullptr;
    if (contour_) contour_->InvalidateBoundingBox();
}

std::unique_ptr<vcCadObject> vcCadContour::Clone() const {
    std::unique_ptr<vcCadContour> copy = CreateEmpty();
    if (!CopyFrom(copy.get())) return nullptr;
    return copy;
}

// Copies deeply: the target gets its own geometry and its own tabs. On false the target may
// already have been changed in part, so it should be discarded, as Clone does. An object without a
// contour cannot be copied.
bool vcCadContour::CopyFrom(vcCadContour* target) const {
    if (!target || !contour_) return false;
    try {
        target->CopyAttributes(this);
        std::unique_ptr<vdContour> c = contour_->Clone();
        if (!c) return false;
        target->contour_ = std::move(c);
        target->tabs_.clear();
        for (const auto& tab : tabs_) target->tabs_.push_back(std::make_unique<vcToolpathTab>(*tab));
        target->InvalidateBounds();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The leading :: reaches the free function, which this method's name would otherwise hide. The
// tabs are not touched, as their positions are asked for against the contour when needed.
void vcCadContour::Transform(const geMatrix3& matrix) {
    if (!contour_) return;
    ::Transform(*contour_, matrix);
    IncrementModificationCount();
    InvalidateBounds();
}

// Returns the number of points, 0 when there is nothing to draw as a line. In that case the vector
// is left as it was, and Draw passes in the view's reused array, so callers must go by the
// returned count and not by the vector's size.
int vcCadContour::GetDisplayPoints(std::vector<gePoint2>& points, double tol) const {
    if (IsEmpty() || contour_->IsSinglePoint()) return 0;
    return contour_->Polygonize(points, tol);
}

void vcCadContour::DrawTabs(vcCadView* view, bool moved, bool selected) const {
    for (const auto& tab : tabs_) tab->Draw(contour_.get(), view, moved, selected);
}

void vcCadContour::DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) {
    if (!contour_ || !view) return;
    view->SetDrawColour(colour, false, false);
    std::vector<gePoint2> points;
    const int n = GetDisplayPoints(points, view->GetDisplayTolerance() / kFineToleranceDivisor);
    // The matrix is applied to the flattened points only; the contour itself stays where it is
    // while the copy is shown.
    for (int i = 0; i < n; ++i) points[static_cast<std::size_t>(i)] = Apply(matrix, points[static_cast<std::size_t>(i)]);
    if (n >= 2) view->DrawPolyline(points.data(), n, true);
    if (vcContourDisplay::AreTabsShown()) DrawTabs(view, true, IsSelected());
}

void vcCadContour::Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) {
    if (!contour_ || !view) return;
    // Inside a group the caller has already set the pen, and it must not be replaced by this
    // contour's own colour.
    if (!group) ApplyDrawColour(view, layer);
    // Fills the view's own point array, which DrawPointArray then draws, so no vector is allocated
    // for each contour.
    const int n = GetDisplayPoints(view->GetPointArray(), view->GetDisplayTolerance() * kDrawToleranceFactor);
    if (n >= 2) view->DrawPointArray(n, false);

    // Markers change the pen; inside a group the group's pen must survive them.
    const std::uint32_t colour = view->GetDrawColour();
    const bool dotted = view->IsDrawDotted();
    bool penChanged = false;
    if (!tabs_.empty() && vcContourDisplay::AreTabsShown()) {
        // A member of a group shows its tabs by the group's selection, not by its own.
        DrawTabs(view, false, group ? group->IsSelected() : IsSelected());
        penChanged = true;
    }
    if (vcContourDisplay::AreStartPointsShown() && IsSelected() && !IsEmpty()) {
        const gePoint3& s = contour_->StartPoint3D();
        view->DrawMarker({s.x, s.y}, kStartMarkerHalfSize, 0x000000, false, true, kStartMarkerFill);
        penChanged = true;
    }
    if (group && penChanged) view->SetDrawColour(colour, dotted, false);
}

// Nodes are tried before spans, so near a corner the node wins although the span is just as close.
// Within each pass the first match in contour order is taken, not the nearest.
bool vcCadContour::HitTest(vcHitTestRequest& request) {
    if (!contour_) return false;
    const gePoint2& cursor = request.cursor;
    auto hit = [&](int kind, const gePoint2& point, double parameter, vdContour::Position position) {
        request.SetHit(std::make_unique<vcCadContourHitInfo>(kind, this, point, cursor, parameter, position));
        return true;
    };
    if (request.mode & vcHitMode::kNodes) {
        for (vdContour::Position p = contour_->GetHeadPosition(); p;) {
            // GetNext advances p, so the position of the current span must be kept for the hit; p
            // is null once the last span has been fetched.
            const vdContour::Position here = p;
            const vdSpan* span = contour_->GetNext(p);
            const gePoint2 start = span->StartPoint2D();
            if (DistSq(start, cursor) < request.toleranceSq) return hit(vcCadContourHitInfo::kNodeHit, start, 0.0, here);
            const gePoint2 end = span->EndPoint2D();
            // Each span's end is the start of the next, so only the last span's end needs its own
            // test. An open contour of three spans thus offers four nodes: three starts with
            // parameter 0 and one end with parameter 1.
            if (!p && DistSq(end, cursor) < request.toleranceSq)
                return hit(vcCadContourHitInfo::kNodeHit, end, 1.0, here);
        }
    }
    if (request.mode & vcHitMode::kSpans) {
        for (vdContour::Position p = contour_->GetHeadPosition(); p;) {
            const vdContour::Position here = p;
            const vdSpan* span = contour_->GetNext(p);
            double parameter = 0.0;
            gePoint2 closest;
            const double d = span->ClosestDistSq(cursor, &parameter, &closest, request.tolerance / 10.0);
            // The distance is already squared, hence the squared tolerance, while the call above
            // takes the plain one.
            if (d < request.toleranceSq) return hit(vcCadContourHitInfo::kSpanHit, closest, parameter, here);
        }
    }
    return false;
}

// Only crossing selection needs the real shape; otherwise the base class decides.
bool vcCadContour::IsInSelectionBox(const geBox2& box, bool crossing, vcCadView* view) {
    if (!crossing) return vcCadObject::IsInSelectionBox(box, crossing, view);
    const geBox2& own = GetBoundingBox();
    // An object without geometry has an invalid box and leaves here, which is what makes the use
    // of contour_ below valid.
    if (own.IsInvalid() || !box.Intersects(own, true, 0.0)) return false;
    const double t = view ? view->GetDisplayTolerance() : contour_->Tolerance();
    std::vector<gePoint2> points;
    const int n = GetDisplayPoints(points, t / kFineToleranceDivisor);
    // A point inside settles it cheaply. The segment pass after it catches a line that runs right
    // through the box with both ends outside.
    for (int i = 0; i < n; ++i)
        if (box.IsInside(points[static_cast<std::size_t>(i)], 0.0)) return true;
    for (int i = 1; i < n; ++i)
        if (SegmentMeetsBox(points[static_cast<std::size_t>(i - 1)], points[static_cast<std::size_t>(i)], box))
            return true;
    return false;
}

std::optional<vdSnapPoint> vcCadContour::FindSnapPoint(const gePoint2& cursor, double tolerance,
                                                       const vcSnapOptions& options) {
    if (!contour_) return std::nullopt;
    vdContourSnapCache* cache = contour_->GetSnapCache();
    // The box of the cached points turns most contours away without reading
    // their points: over a large drawing, reading every contour's points is
    // what snapping costs. The box is made again whenever the cache was
    // cleared (every geometric change of the contour clears it).
    if (!cache->IsValid() || snapBoxOf_ != contour_.get()) {
        // A contour without snap points leaves snapBoxOf_ unchanged, so no box is recorded for it
        // and the next call tries again.
        if (contour_->IsEmpty() || !cache->BuildSnapPoints()) return std::nullopt;
        snapBox_.SetInvalid();
        for (const vdSnapPoint& q : cache->Points()) snapBox_.Merge(q.point);
        snapBoxOf_ = contour_.get();
    }
    // The box is tested with the snap tolerance added, since a cursor just outside it can still be
    // in reach of a point on its edge.
    if (!snapBox_.IsInsideOrOn(cursor, tolerance) || contour_->IsEmpty()) return std::nullopt;
    const vdSnapPoint* p = cache->FindSnapPoint(cursor, tolerance, options.nodes, options.midpoints, options.centres,
                                                options.centroidFirst);
    // The point is returned as a copy, because p refers into the cache, which the next change to
    // the contour clears.
    if (!p) return std::nullopt;
    return *p;
}

vcDrawReach vcCadContour::GetDrawReach() {
    // The tab glyph stays inside its marker square.
    return {0.0, std::max(vcToolpathTab::kMarkerHalfSize, kStartMarkerHalfSize)};
}

// Stays invalid without geometry; IsInSelectionBox relies on that to turn such objects away.
void vcCadContour::UpdateCachedBounds() {
    CachedBounds().SetInvalid();
    if (contour_ && !contour_->IsEmpty()) CachedBounds() = contour_->BoundingBox2D();
}

// GetSpanPosition finds only spans of this contour, so a span of another one is refused, here and
// in the two conversions below. The bounds are dropped even if the conversion then fails, which
// costs no more than working them out again.
vdSpan* vcCadContour::ConvertSpanToBezier(vdSpan* span) {
    if (!contour_ || !span || !contour_->GetSpanPosition(span)) return nullptr;
    InvalidateBounds();
    return ::ConvertSpanToBezier(*contour_, span);
}

bool vcCadContour::ConvertSpanToLine(vdSpan* span) {
    if (!contour_ || !span || !contour_->GetSpanPosition(span)) return false;
    InvalidateBounds();
    return ::ConvertSpanToLine(*contour_, span);
}

bool vcCadContour::ConvertSpanToArc(vdSpan* span) {
    if (!contour_ || !span || !contour_->GetSpanPosition(span)) return false;
    InvalidateBounds();
    return ::ConvertSpanToArc(*contour_, span);
}

// The reference points into the contour, so copy the value before changing the geometry. The
// origin returned for an empty contour cannot be told from a real point there; check IsEmpty first
// where it matters.
const gePoint3& vcCadContour::GetStartPoint() const { return IsEmpty() ? kOrigin : contour_->StartPoint3D(); }
const gePoint3& vcCadContour::GetEndPoint() const { return IsEmpty() ? kOrigin : contour_->EndPoint3D(); }

void vcCadContour::RemoveLastSpan() {
    if (IsEmpty()) return;
    contour_->DeleteTail();
    InvalidateBounds();
}

bool vcCadContour::CloseIfNearlyClosed(double tolerance) {
    if (!contour_) return false;
    const bool closed = contour_->CloseIfNearlyClosed(tolerance);
    // Dropped whatever the result, as closing can move an end point.
    InvalidateBounds();
    return closed;
}

// Unlike the other edits, this one works out the object's box again at once instead of leaving it
// to the next query.
bool vcCadContour::ReplaceSpanRange(vdSpan* first, vdSpan* last, vdContour* replacement) {
    if (IsEmpty() || !replacement || replacement->IsEmpty() || !first || !last) return false;
    const bool done = contour_->ReplaceSpanRange(first, last, replacement);
    InvalidateBounds();
    UpdateCachedBounds();
    return done;
}

// The result runs from this contour into the other, so the clones are turned first until the ends
// to be joined are this one's end and the other's start. To join start to start, reverse this one
// and keep the other. Both must be open. The new object receives the geometry alone, without
// attributes or tabs.
std::unique_ptr<vcCadContour> vcCadContour::JoinWith(const vcCadContour* other, bool reverseThis, bool keepOther,
                                                     int joinKind) const {
    if (!other || IsEmpty() || other->IsEmpty() || IsClosed() || other->IsClosed()) return nullptr;
    std::unique_ptr<vdContour> first = contour_->Clone();
    std::unique_ptr<vdContour> second = other->contour_->Clone();
    if (!first || !second) return nullptr;
    if (reverseThis) first->Reverse();
    if (!keepOther) second->Reverse();
    if (!BridgeGap(*first, *second, joinKind)) return nullptr;
    if (!first->AppendContour(std::move(second))) return nullptr;
    return std::make_unique<vcCadContour>(std::move(first));
}

std::unique_ptr<vcCadContour> vcCadContour::CloseWithSpan(int joinKind) const {
    if (IsEmpty() || IsClosed()) return nullptr;
    // A single line has no area to close round, and meeting at the midpoint would pull both ends
    // of a lone span onto one point. A single arc or curve can still be closed with a line or a
    // Bézier.
    if (contour_->Count() == 1 && (contour_->GetFirstSpan()->IsLineType() || joinKind == 2)) return nullptr;
    std::unique_ptr<vdContour> closed = contour_->Clone();
    if (!closed || !BridgeGap(*closed, *closed, joinKind)) return nullptr;
    closed->CloseIfNearlyClosed(0.0);
    return std::make_unique<vcCadContour>(std::move(closed));
}

// ---- holding tabs ---------------------------------------------------------------

const vcToolpathTab* vcCadContour::GetTab(int index) const {
    if (index < 0 || index >= CountTabs()) return nullptr;
    return tabs_[static_cast<std::size_t>(index)].get();
}

vcToolpathTab* vcCadContour::FindTabNear(const gePoint2& point, double maxDistance) const {
    // Written as a negated comparison so that a NaN distance is refused as well.
    if (point.IsInvalid() || !(maxDistance > 0.0) || IsEmpty() || tabs_.empty()) return nullptr;
    const double limitSq = maxDistance * maxDistance;
    vcToolpathTab* best = nullptr;
    double bestSq = 0.0;
    for (const auto& tab : tabs_) {
        const gePoint2 p = tab->Position(contour_.get());
        if (p.IsInvalid()) continue;
        const double d = DistSq(p, point);
        // A tab exactly at the limit still counts, and of two equally near tabs the earlier one is
        // kept.
        if (d > limitSq) continue;
        if (!best || d < bestSq) {
            best = tab.get();
            bestSq = d;
        }
    }
    return best;
}

// The tab is stored only if it found a place on the contour. The returned pointer is owned by this
// object; it survives further additions, since the list holds pointers, but not the tab's
// deletion.
vcToolpathTab* vcCadContour::AddTabAt(const gePoint2& point) {
    if (IsEmpty() || point.IsInvalid()) return nullptr;
    auto tab = std::make_unique<vcToolpathTab>(contour_.get(), point);
    if (tab->IsInvalid()) return nullptr;
    tabs_.push_back(std::move(tab));
    return tabs_.back().get();
}

bool vcCadContour::DeleteTab(const vcToolpathTab* tab) {
    const auto it = std::find_if(tabs_.begin(), tabs_.end(), [tab](const auto& t) { return t.get() == tab; });
    if (!tab || it == tabs_.end()) return false;
    tabs_.erase(it);
    return true;
}

// Existing tabs are removed first, even when the call then returns false. True with no tabs is
// possible, when the count comes out below 1.
bool vcCadContour::CreateTabsEvenly(double spacing, int minimumCount, int maximumCount, bool firstAtStart) {
    DeleteAllTabs();
    if (!std::isfinite(spacing) || IsEmpty()) return false;
    const double length = GetLength();
    if (!(length > 0.0)) return false;

    int count;
    // Without a spacing the minimum is used as the exact number, and the maximum is not consulted.
    if (spacing <= 0.0) {
        if (minimumCount < 1) return true;
        count = minimumCount;
    } else {
        // Rounds to the nearest whole number: a length of 100 at spacing 30 gives 3.83, so 3 tabs,
        // which end up 33.3 apart. The limit is compared before the cast, because converting a
        // double too large for an int is undefined.
        const double wanted = length / spacing + 0.5;
        count = wanted >= kMaxEvenTabs ? kMaxEvenTabs : static_cast<int>(wanted);
        if (count < minimumCount) count = minimumCount;
        // Applied after the minimum, so the maximum wins if the two conflict; 0 or less means no
        // maximum.
        if (maximumCount > 0 && maximumCount < count) count = maximumCount;
    }
    // Caps the minimum too, which may have been given larger. The unary plus hands std::min a
    // temporary, as it takes references and would otherwise bind to the constant itself.
    count = std::min(count, +kMaxEvenTabs);
    if (count < 1) return true;

    const double step = length / count;
    vdContourCarriage carriage(0, 0.0);
    // Starting half a step in keeps tabs off the ends of an open contour, whatever firstAtStart
    // says. For length 100 and 4 tabs they stand at 12.5, 37.5, 62.5 and 87.5; closed with
    // firstAtStart, at 0, 25, 50 and 75.
    if (!contour_->IsClosed() || !firstAtStart) carriage.MoveForward(contour_.get(), step / 2);
    for (int i = 0; i < count; ++i) {
        if (carriage.IsInvalid()) return false;
        tabs_.push_back(std::make_unique<vcToolpathTab>(carriage));
        carriage.MoveForward(contour_.get(), step);
    }
    return true;
}

bool vcCadContour::AddTabsToContour(vdContour* target, double a, double tabLength, double tabThickness,
                                    bool tabKind, std::vector<int>* unplaced) const {
    return AddTabsToContours({target}, a, tabLength, tabThickness, tabKind, unplaced);
}

namespace {
// The sharpest corner (radians) whose offset path still takes the corner's tab:
// its path stands a / sin(10 degrees), about 5.8 a, off the corner.
constexpr double kSharpestTabCorner = 20.0 * M_PI / 180.0;
}  // namespace

// True does not mean that every tab was placed: the indices of those that were not are appended to
// unplaced, if given. False means tab sizes not above 0, or no usable path. Having no tabs counts
// as success.
bool vcCadContour::AddTabsToContours(const std::vector<vdContour*>& targets, double a, double tabLength,
                                     double tabThickness, bool tabKind, std::vector<int>* unplaced) const {
    if (tabs_.empty() || !contour_) return true;
    if (!(tabLength > 0.0) || !(tabThickness > 0.0)) return false;
    // An empty path takes no tab; the others still take theirs, and a vector
    // with no path at all names every tab as not placed.
    std::vector<vdContour*> paths;
    for (vdContour* target : targets)
        if (target && !target->IsEmpty()) paths.push_back(target);
    if (paths.empty()) {
        if (unplaced)
            for (int i = 0; i < CountTabs(); ++i) unplaced->push_back(i);
        return false;
    }
    // How far a tab point may lie from a target: the targets are offset from
    // this contour by about a, to either side, so allow a little more than that.
    const double offset = std::fabs(a);
    // An offset of 3 gives a reach of 5.7. A path on the contour itself has no offset to go by, so
    // a tenth of the tab thickness is used.
    const double reach = offset < 1e-6 ? 0.1 * tabThickness : 1.9 * offset;
    for (int i = 0; i < CountTabs(); ++i) {
        const gePoint2 p = tabs_[static_cast<std::size_t>(i)]->Position(contour_.get());
        bool placed = false;
        // CreateTab stands before the || so that it runs for each path, even after one has taken
        // the tab; the other way round, only the first path in reach would get it.
        for (vdContour* target : paths)
            placed = CreateTab(*target, p, tabLength, tabThickness, tabKind, reach) || placed;
        // The offset of a sharp corner stands off it by a / sin(half its angle),
        // beyond the reach at a star's point: the path that passes nearest to the
        // corner is still the one that cuts round it, so the tab goes there. A path
        // farther off than a corner of kSharpestTabCorner would stand is some other
        // path (a neck the tool could not enter left the tab's own stretch uncut):
        // the tab is named as not placed rather than moved there.
        if (!placed && !p.IsInvalid() && offset >= 1e-6) {
            vdContour* nearest = nullptr;
            double best = 0.0;
            for (vdContour* target : paths) {
                const gePoint2 q = vdContourCarriage(target, p).Position(target);
                if (q.IsInvalid()) continue;
                const double d = DistSq(p, q);
                if (!nearest || d < best) nearest = target, best = d;
            }
            // With an offset of 3 this is about 17.3. At a 30 degree corner the path stands 3 /
            // sin(15 degrees), about 11.6, away: beyond the normal 5.7 but within this, so the
            // nearest path takes the tab.
            const double cornerReach = offset / std::sin(0.5 * kSharpestTabCorner);
            if (nearest && best <= cornerReach * cornerReach)
                placed = CreateTab(*nearest, p, tabLength, tabThickness, tabKind, cornerReach);
        }
        if (!placed && unplaced) unplaced->push_back(i);
    }
    for (vdContour* target : paths) AddZMovesToTabs(*target, tabKind);
    return true;
}

// ---- vcCadPolyline -----------------------------------------------------------------

void vcCadPolyline::Serialize(arArchive& ar) {
    vcCadContour::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion;
        return;
    }
    std::uint32_t version;
    ar >> version;
    // Only the exact version is accepted here, unlike the base class's part, which also reads
    // older ones.
    if (version != kVersion) throw arException("vcCadPolyline::Serialize - wrong version");
}

// Prepares for one more point. Taken means the point was stored as the lone first point, so there
// is no span to add yet; Continue means start holds the point the new span must begin at.
vcCadPolyline::Start vcCadPolyline::MakeStart(const gePoint2& point, gePoint3& start) {
    std::unique_ptr<vdContour>& c = ContourSlot();
    InvalidateBounds();
    if (!c || c->IsEmpty()) {
        if (!c) c = std::make_unique<vdContour>(-1, IsAppInMM() ? kPolylineToleranceMM : kPolylineToleranceInch);
        return c->AppendPoint(point) ? Start::Taken : Start::Failed;
    }
    // The new span brings its own start, so the lone point is removed. Until the caller appends
    // that span the contour is empty, which is why a Continue must be followed by an append.
    if (c->IsSinglePoint()) {
        start = c->StartPoint3D();
        c->DeleteHead();
    } else {
        start = c->EndPoint3D();
    }
    return Start::Continue;
}

// The first call, with (0,0), only stores that point; a second with (10,0) makes the line between
// them, and a third goes on from (10,0).
bool vcCadPolyline::AddPoint(const gePoint2& point) {
    gePoint3 start;
    const Start s = MakeStart(point, start);
    if (s != Start::Continue) return s == Start::Taken;
    return GetContour()->AppendLine(start, gePoint3{point.x, point.y, 0.0});
}

bool vcCadPolyline::AddBezierPoint(const gePoint2& point) {
    gePoint3 start;
    const Start s = MakeStart(point, start);
    if (s != Start::Continue) return s == Start::Taken;
    // The handles lie on the straight line between the points, about one and two thirds along, so
    // the new curve looks straight until a handle is moved.
    const double dx = point.x - start.x, dy = point.y - start.y;
    std::unique_ptr<vdSpan> span = std::make_unique<vdBezierSpan>(
        start, gePoint3{point.x, point.y, 0.0}, gePoint2{start.x + dx * 0.333, start.y + dy * 0.333},
        gePoint2{start.x + dx * 0.666, start.y + dy * 0.666});
    return GetContour()->AppendSpan(span);
}

// For the very first point there is no arc yet, and the bulge is ignored.
bool vcCadPolyline::AddArcPoint(const gePoint2& point, double bulge) {
    gePoint3 start;
    const Start s = MakeStart(point, start);
    if (s != Start::Continue) return s == Start::Taken;
    return GetContour()->AppendArc(start, gePoint3{point.x, point.y, 0.0}, bulge);
}

// Returns the piece split off, or null. Null is not only failure: it also comes back when the span
// is the first one and nothing has to be split off.
vcCadContour* vcCadContour::BreakAtSpan(vdSpan* span, bool keepSpan, vcCadLayerManager* layers) {
    if (IsEmpty() || !span) return nullptr;
    // A closed contour is not cut in two; its start is moved to the span, so the splitting branch
    // is meant for open contours.
    if (contour_->IsClosed() && !contour_->SetStartSpan(span)) return nullptr;
    InvalidateBounds();
    if (span != contour_->GetFirstSpan()) {
        vcCadLayer* layer = nullptr;
        if (layers) {
            layer = layers->GetLayerWithId(GetLayerId());
            if (!layer) layer = layers->GetActiveLayer();
        }
        // The layer is settled before the split: afterwards this contour would already have lost
        // the spans, with nowhere to put them.
        if (!layer) return nullptr;
        std::unique_ptr<vdContour> part = contour_->SplitAtSpan(span, !keepSpan);
        if (!part) return nullptr;
        auto piece = std::make_unique<vcCadContour>(std::move(part));
        piece->CopyAttributes(this);
        // Ownership passes to the layer, so the returned pointer is for use only and must not be
        // deleted.
        vcCadContour* raw = piece.release();
        layer->AddObject(raw, true);
        return raw;
    }
    if (!keepSpan) contour_->DeleteHead();
    return nullptr;
}

// ---- node editing -----------------------------------------------------------------------------

std::unique_ptr<vcHandleList> vcCadContour::CreateHandleList() {
    if (!contour_) return nullptr;
    return std::make_unique<vcContourHandleList>(this, contour_.get());
}

// Draws the handle list's working copy, so a drag is shown while the contour keeps its old shape
// until ApplyHandleEdits.
void vcCadContour::DrawNodeEdit(vcCadView* view, vcHandleList* handles, std::uint32_t colour) {
    auto* list = dynamic_cast<vcContourHandleList*>(handles);
    if (!view || !list) return;
    const vdContour* work = list->UpdateWorkingCopy();
    if (!work || work->IsSinglePoint()) return;
    view->SetDrawColour(colour, false, false);
    std::vector<gePoint2> points;
    const int n = work->Polygonize(points, view->GetDisplayTolerance() / kFineToleranceDivisor);
    if (n >= 2) view->DrawPolyline(points.data(), n, true);
}

bool vcCadContour::ApplyHandleEdits(vcHandleList* handles) {
    auto* list = dynamic_cast<vcContourHandleList*>(handles);
    // A list made for a contour that has since been replaced is refused, as its edits belong to
    // other geometry.
    if (!contour_ || !list || list->GetContour() != contour_.get()) return false;
    list->ApplyToContour();
    IncrementModificationCount();
    InvalidateBounds();
    return true;
}
