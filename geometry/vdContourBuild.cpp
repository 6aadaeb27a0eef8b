// Building and editing contours: appending spans and geometry, drawing from the
// current end, inserting and deleting, splitting and merging, moving the start
// and reversing.
//
// Failure leaves the contour as it was, with three exceptions that callers know
// about: the joining rule moves the last span's end before the new span is
// linked (only a failed node allocation can stop it after that), Reverse stops at
// the first span that refuses with the earlier ones already reversed, and an arc
// of more than a half circle may keep its first half when the second fails.
// Spans are made before anything is changed, so a failed span allocation leaves
// nothing behind.
#include "vdContour.h"
#include "vdContourTransform.h"

#include <cmath>
#include <new>
#include <utility>

#include "geFunctions.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"

namespace {

using Position = vdContour::Position;

// Start and end closer than this make AppendLine a point or an end move.
constexpr double kLineDegenerate = 1e-10;
// Start and end closer than this give a Bezier nothing to draw.
constexpr double kBezierDegenerate = 1e-21;
// Start and end closer than this leave a flat arc nothing to draw.
constexpr double kArcDegenerate = 1e-9;
// A merged span shorter than twice this keeps no curve handle.
constexpr double kMinHandle = 0.00001;
// Initial limit of the squared-distance searches for the nearest pair of starts.
constexpr double kSearchLimitSq = 99999999999.999;
// Initial limit of ReorderStartPoint's search (squared distance).
constexpr double kReorderLimitSq = 1e16;

// Spans are made without throwing: an allocation failure is reported as a refusal.
template <class T, class... Args>
std::unique_ptr<T> MakeSpan(Args&&... args) {
    return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

// Runs a list insertion, reporting a failed node allocation as false; the span
// then stays with the caller.
template <class F>
bool TryLink(F&& link) {
    try {
        link();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool IsLineKind(int attribute) {
    const int k = attribute & 0xFF;
    return (k >= 1 && k <= 4) || (k >= 7 && k <= 10) || k == 14 || k == 15;
}

bool IsArcKind(int attribute) {
    const int k = attribute & 0xFF;
    return k == 0 || (k >= 11 && k <= 13);
}

// A line span must carry a line kind and an arc span an arc kind: code that meets
// the span by its kind relies on the class behind it. A kind of the other family
// falls back to the plain one; marker bits above the kind are kept.
int LineAttribute(int attribute) {
    return IsLineKind(attribute) ? attribute : (attribute & ~0xFF) | +vdSpanType::NormalLine;
}
int ArcAttribute(int attribute) {
    return IsArcKind(attribute) ? attribute : (attribute & ~0xFF) | +vdSpanType::Arc;
}

bool IsPointSpan(const vdSpan* s) { return s && s->IsType(vdSpanType::Point); }

double DistSqXY(const gePoint3& a, const gePoint3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Takes a lone Point span out of the list, so that drawing from the current end
// can start where it was. Null when the list is not a single Point.
std::unique_ptr<vdSpan> TakeLonePoint(vdSpanList& list) {
    if (list.GetCount() != 1 || !IsPointSpan(list.GetHead())) return nullptr;
    return std::unique_ptr<vdSpan>(list.RemoveHead());
}

// Puts a Point taken by TakeLonePoint back when the drawing added nothing.
void RestoreLonePoint(vdSpanList& list, std::unique_ptr<vdSpan>& point) {
    if (!point || !list.IsEmpty()) return;
    if (TryLink([&] { list.AddTail(point.get()); })) point.release();
}

}  // namespace

// ---- the joining rule ---------------------------------------------------------------

gePoint3 vdContour::JoinAt(const gePoint3& s) {
    vdSpan* last = GetLastSpan();
    if (!last) return s;
    const gePoint3 m = MidPoint(s, last->EndPoint3D());
    last->SetEndPoint3D(m);
    return m;
}

// ---- appending spans ------------------------------------------------------------------

bool vdContour::CanAppendSpan(const vdSpan* span) const {
    // A null span is never linked, not even into an empty contour.
    if (!span) return false;
    if (IsEmpty()) return true;
    if (IsPointSpan(GetFirstSpan()) || IsPointSpan(span)) return false;
    return EndPoint3D().IsCoincident(span->StartPoint3D(), tolerance_);
}

bool vdContour::AppendSpan(vdSpan* span) {
    if (!CanAppendSpan(span)) return false;
    if (!TryLink([&] { spans_.AddTail(span); })) return false;
    InvalidateBoundingBox();
    return true;
}

bool vdContour::AppendSpan(std::unique_ptr<vdSpan>& span) {
    if (!AppendSpan(span.get())) return false;
    span.release();
    return true;
}

bool vdContour::CanAppendContour(const vdContour* other) const {
    if (!other || other->IsEmpty()) return false;
    return CanAppendSpan(other->GetFirstSpan());
}

bool vdContour::AppendContour(vdContour* other) {
    if (!other || other == this || other->IsEmpty()) return false;
    if (!IsEmpty()) {
        // A lone Point holds nothing else: joining it to a path (either way round)
        // would break that, so the caller keeps the other contour.
        if (IsPointSpan(GetFirstSpan()) || IsPointSpan(other->GetFirstSpan())) return false;
        vdSpan* last = GetLastSpan();
        vdSpan* first = other->GetFirstSpan();
        const gePoint3 m = MidPoint(last->EndPoint3D(), first->StartPoint3D());
        last->SetEndPoint3D(m);
        first->SetStartPoint3D(m);
        if (other->id_ < id_) id_ = other->id_;
    }
    spans_.Splice(other->spans_);
    delete other;
    InvalidateBoundingBox();
    return true;
}

// ---- appending points and geometry ------------------------------------------------------

bool vdContour::AppendPoint(const gePoint3& p) {
    if (!IsEmpty()) return false;
    auto point = MakeSpan<vdSpan>(p);
    if (!point || !TryLink([&] { spans_.AddTail(point.get()); })) return false;
    point.release();
    InvalidateBoundingBox();
    return true;
}

bool vdContour::AppendLine(const gePoint3& start, const gePoint3& end, int attribute) {
    // A lone Point gives way to a line that starts on it, and to nothing else.
    const bool replacesPoint = IsPointSpan(GetFirstSpan());
    if (replacesPoint && !GetFirstSpan()->StartPoint3D().IsCoincident(start, tolerance_)) return false;
    const bool startsEmpty = replacesPoint || IsEmpty();

    if (start.IsCoincident(end, kLineDegenerate)) {
        if (!startsEmpty) {
            // Too short to be a span: the path just reaches a little further.
            GetLastSpan()->SetEndPoint3D(end);
            InvalidateBoundingBox();
            return true;
        }
        auto point = MakeSpan<vdSpan>(start);
        if (!point) return false;
        if (replacesPoint) DeleteAllSpans();
        if (!TryLink([&] { spans_.AddTail(point.get()); })) return false;
        point.release();
        InvalidateBoundingBox();
        return true;
    }

    const gePoint3 m = startsEmpty ? start : MidPoint(start, EndPoint3D());
    auto line = MakeSpan<vdLineSpan>(m, end);
    if (!line) return false;
    line->SetAttribute(LineAttribute(attribute));
    if (replacesPoint) DeleteAllSpans(); else JoinAt(start);
    // Linked directly: the join made the ends meet exactly, whatever the tolerance.
    if (!TryLink([&] { spans_.AddTail(line.get()); })) return false;
    line.release();
    InvalidateBoundingBox();
    return true;
}

bool vdContour::AppendLine(const gePoint2& start, const gePoint2& end, int attribute) {
    return AppendLine(gePoint3{start, 0.0}, gePoint3{end, 0.0}, attribute);
}

bool vdContour::AppendArc(const gePoint3& start, const gePoint3& end, double bulge, int attribute) {
    // An arc never replaces a lone point.
    if (IsPointSpan(GetFirstSpan())) return false;
    if (!std::isfinite(bulge)) return false;

    if (std::fabs(bulge) > 1.0) {
        // More than a half circle: two arcs meeting at the point halfway along.
        // Everything is worked out before the contour is touched.
        const gePoint3 h = ArcMidPointFromBulge(start, end, bulge);
        if (h.IsInvalid()) return false;
        gePoint3 centre;
        double r = ArcRadiusAndCentreFromBulge(start, end, bulge, &centre);
        if (r == 0.0) return AppendLine(start, end, +vdSpanType::NormalLine);
        if (bulge < 0.0) r = -r;
        const double b1 = ArcBulgeFromRadiusAndCentre(start.XY(), h.XY(), r, centre.XY());
        const double b2 = ArcBulgeFromRadiusAndCentre(h.XY(), end.XY(), r, centre.XY());
        if (std::fabs(b1) > std::fabs(bulge) || std::fabs(b2) > std::fabs(bulge)) return false;
        // The first half starts at the joined point itself, so the previous end
        // moves once, to the midpoint, and not again by the half's own join.
        const gePoint3 m = JoinAt(start);
        return AppendArc(m, h, b1, attribute) && AppendArc(h, end, b2, attribute);
    }

    // A flat arc between coinciding ends draws nothing.
    if (bulge == 0.0 && start.IsCoincident(end, kArcDegenerate)) return false;

    const gePoint3 m = IsEmpty() ? start : MidPoint(start, EndPoint3D());
    auto arc = MakeSpan<vdArcSpan>(m, end, bulge);
    if (!arc) return false;
    arc->SetAttribute(ArcAttribute(attribute));
    JoinAt(start);
    if (!TryLink([&] { spans_.AddTail(arc.get()); })) return false;
    arc.release();
    InvalidateBoundingBox();
    return true;
}

bool vdContour::AppendArc(const gePoint2& start, const gePoint2& end, double bulge, int attribute) {
    return AppendArc(gePoint3{start, 0.0}, gePoint3{end, 0.0}, bulge, attribute);
}

bool vdContour::AppendBezier(const gePoint3& start, const gePoint3& end, const gePoint2& control1,
                             const gePoint2& control2) {
    if (start.IsCoincident(end, kBezierDegenerate)) return true;
    const bool replacesPoint = IsPointSpan(GetFirstSpan());
    if (replacesPoint && !(Count() == 1 && CanContinueAt(start))) return false;

    const gePoint3 m = (replacesPoint || IsEmpty()) ? start : MidPoint(start, EndPoint3D());
    auto bezier = MakeSpan<vdBezierSpan>(m, end, control1, control2);
    if (!bezier) return false;
    if (replacesPoint) DeleteAllSpans(); else JoinAt(start);
    if (!TryLink([&] { spans_.AddTail(bezier.get()); })) return false;
    bezier.release();
    InvalidateBoundingBox();
    return true;
}

bool vdContour::AppendBezier(const gePoint2& start, const gePoint2& end, const gePoint2& control1,
                             const gePoint2& control2) {
    return AppendBezier(gePoint3{start, 0.0}, gePoint3{end, 0.0}, control1, control2);
}

// The lines reached before a refusal stay appended; past the first point a
// LineTo refuses only when memory runs out.
bool vdContour::AppendSpanAsLines(const vdSpan* span, double tol) {
    if (!span) return false;
    if (tol <= 0.0) tol = tolerance_;
    if (span->IsLineType()) {
        std::unique_ptr<vdSpan> copy = span->Clone();
        return copy && AppendSpan(copy);
    }
    std::vector<gePoint2> points;
    if (span->Polygonize(points, tol, true) == 0) return false;
    if (IsEmpty() && !AppendPoint(points.front())) return false;
    for (size_t i = 1; i < points.size(); ++i)
        if (!LineTo(gePoint3{points[i], 0.0}, +vdSpanType::NormalLine)) return false;
    return true;
}

// ---- drawing from the current end ------------------------------------------------------
// A lone Point is taken out first and its position becomes the start; when the
// drawing adds nothing (refused, or too short to draw) the Point is put back.

bool vdContour::LineTo(const gePoint3& p, int attribute) {
    if (IsEmpty()) return false;
    const gePoint3 from = EndPoint3D();
    std::unique_ptr<vdSpan> point = TakeLonePoint(spans_);
    const bool done = AppendLine(from, p, attribute);
    RestoreLonePoint(spans_, point);
    return done;
}

bool vdContour::LineTo(double x, double y) {
    if (IsEmpty()) return false;
    return LineTo(gePoint3{x, y, EndPoint3D().z});
}

bool vdContour::ArcTo(const gePoint3& end, double bulge) {
    if (IsEmpty()) return false;
    const gePoint3 from = EndPoint3D();
    std::unique_ptr<vdSpan> point = TakeLonePoint(spans_);
    const bool done = AppendArc(from, end, bulge, +vdSpanType::Arc);
    RestoreLonePoint(spans_, point);
    return done;
}

bool vdContour::ArcTo(const gePoint2& end, const gePoint2& centre, bool anticlockwise) {
    if (IsEmpty()) return false;
    const gePoint2 from = EndPoint2D();
    double r = (from - centre).Length();
    if (!anticlockwise) r = -r;
    return ArcTo(end, ArcBulgeFromRadiusAndCentreUnclamped(from, end, r, centre));
}

bool vdContour::BezierTo(const gePoint3& end, const gePoint2& control1, const gePoint2& control2) {
    if (IsEmpty()) return false;
    const gePoint3 from = EndPoint3D();
    std::unique_ptr<vdSpan> point = TakeLonePoint(spans_);
    const bool done = AppendBezier(from, end, control1, control2);
    RestoreLonePoint(spans_, point);
    return done;
}

// ---- inserting, removing, deleting ---------------------------------------------------------

bool vdContour::InsertBefore(Position pos, vdSpan* span) {
    if (!pos || !span) return false;
    return TryLink([&] { spans_.InsertBefore(pos, span); });
}

bool vdContour::InsertAfter(Position pos, vdSpan* span) {
    if (!pos || !span) return false;
    if (!TryLink([&] { spans_.InsertAfter(pos, span); })) return false;
    InvalidateBoundingBox();
    return true;
}

std::unique_ptr<vdSpan> vdContour::RemoveHead() {
    std::unique_ptr<vdSpan> s(spans_.RemoveHead());
    InvalidateBoundingBox();
    return s;
}

std::unique_ptr<vdSpan> vdContour::RemoveTail() {
    std::unique_ptr<vdSpan> s(spans_.RemoveTail());
    InvalidateBoundingBox();
    return s;
}

std::unique_ptr<vdSpan> vdContour::RemoveAt(Position pos) {
    if (!pos) return nullptr;
    std::unique_ptr<vdSpan> s(spans_.RemoveAt(pos));
    InvalidateBoundingBox();
    return s;
}

bool vdContour::DeleteHead() {
    if (IsEmpty()) return false;
    delete spans_.RemoveHead();
    InvalidateBoundingBox();
    return true;
}

bool vdContour::DeleteTail() {
    if (IsEmpty()) return false;
    delete spans_.RemoveTail();
    InvalidateBoundingBox();
    return true;
}

void vdContour::DeleteAllSpans() {
    spans_.DeleteAll();
    InvalidateBoundingBox();
    canJoinToParent_ = false;
}

void vdContour::DeleteSpanRange(Position first, Position last) {
    Position pos = GetHeadPosition();
    while (pos && pos != first) pos = vdSpanList::Next(pos);
    while (pos) {
        const Position next = vdSpanList::Next(pos);
        const bool wasLast = pos == last;
        delete spans_.RemoveAt(pos);
        pos = wasLast ? nullptr : next;
    }
    InvalidateBoundingBox();
}

bool vdContour::DeleteSpanPair(Position a, Position b) {
    if (Count() <= 2 || !a || !b || a == b) return false;
    const bool closed = IsClosed();
    Position p = vdSpanList::Prev(a);
    if (!p && closed) p = GetTailPosition();
    Position n = vdSpanList::Next(b);
    if (!n && closed) n = GetHeadPosition();
    // Decided before the nodes go: p or n may be one of the pair itself.
    const bool rejoin = p && n && p != n && p != a && p != b && n != a && n != b;
    delete spans_.RemoveAt(a);
    delete spans_.RemoveAt(b);
    if (rejoin) {
        vdSpan* ps = GetAt(p);
        vdSpan* ns = GetAt(n);
        const gePoint3 m = MidPoint(ps->EndPoint3D(), ns->StartPoint3D());
        ps->SetEndPoint3D(m);
        ns->SetStartPoint3D(m);
    }
    InvalidateBoundingBox();
    return true;
}

bool vdContour::RemoveSpansBetween(Position a, Position b) {
    if (!a || !b || a == b) return false;
    // Count the spans in between first (cyclically on a closed contour), so that a
    // b that cannot be reached from a changes nothing.
    const bool closed = IsClosed();
    int between = 0;
    for (Position pos = a;;) {
        pos = vdSpanList::Next(pos);
        if (!pos) {
            if (!closed) return false;
            pos = GetHeadPosition();
        }
        if (pos == b) break;
        if (pos == a || ++between >= Count()) return false;
    }
    for (int i = 0; i < between; ++i) {
        Position pos = vdSpanList::Next(a);
        if (!pos) pos = GetHeadPosition();
        delete spans_.RemoveAt(pos);
    }
    GetAt(a)->SetEndPoint3D(GetAt(b)->StartPoint3D());
    InvalidateBoundingBox();
    return true;
}

bool vdContour::ReplaceSpan(vdSpan* oldSpan, vdSpan* newSpan) {
    if (!newSpan) return false;
    const Position pos = GetSpanPosition(oldSpan);
    if (!pos) return false;
    SetSpanAt(pos, newSpan);
    return true;
}

// ---- splitting and merging ----------------------------------------------------------------------

std::unique_ptr<vdContour> vdContour::SplitAtSpan(vdSpan* span, bool deleteSpan) {
    Position pos = GetSpanPosition(span);
    if (!pos) return nullptr;
    auto part = std::make_unique<vdContour>(id_, tolerance_);
    if (deleteSpan) {
        const Position next = vdSpanList::Next(pos);
        delete spans_.RemoveAt(pos);
        pos = next;
    }
    // The spans were already a chain: they move as they are, without a second
    // continuity test that a chain read from a file might fail halfway.
    while (pos) {
        const Position next = vdSpanList::Next(pos);
        part->spans_.AddTail(spans_.RemoveAt(pos));
        pos = next;
    }
    InvalidateBoundingBox();
    if (part->IsEmpty()) return nullptr;
    part->uuid_ = uuid_;
    return part;
}

bool vdContour::SplitLineSpan(Position pos, double t) {
    if (!pos || !(t > 0.0 && t < 1.0)) return false;
    vdSpan* span = GetAt(pos);
    if (!span->IsLineType()) return false;
    const gePoint3 p = ParameterPoint(span->StartPoint3D(), span->EndPoint3D(), t);
    auto tail = MakeSpan<vdLineSpan>(p, span->EndPoint3D());
    if (!tail || !TryLink([&] { spans_.InsertAfter(pos, tail.get()); })) return false;
    tail.release();
    span->SetEndPoint3D(p);
    // Area, box and centre are unchanged; the new node is a new snap point.
    snapCache_.Invalidate();
    return true;
}

bool vdContour::SetStartAtParameter(vdSpan* span, double t, bool reorder, vdSpan** first, vdSpan** second) {
    if (first) *first = nullptr;
    if (second) *second = nullptr;
    if (std::isnan(t)) return false;
    const Position pos = GetSpanPosition(span);
    if (!pos) return false;

    if (t <= 0.0 || t >= 1.0) {
        if (!reorder || !IsClosed()) return false;
        if (t <= 0.0) {
            const bool wasFirst = pos == GetHeadPosition();
            return SetStartSpan(span) && !wasFirst;
        }
        Position next = vdSpanList::Next(pos);
        if (!next) next = GetHeadPosition();
        return SetStartSpan(GetAt(next));
    }

    std::unique_ptr<vdSpan> a, b;
    if (!span->SplitAtParameter(t, a, b) || !a || !b) return false;
    if (!TryLink([&] { spans_.InsertAfter(pos, b.get()); })) return false;
    vdSpanList::SetAt(pos, a.get());
    delete span;
    vdSpan* firstPart = a.release();
    vdSpan* secondPart = b.release();
    if (first) *first = firstPart;
    if (second) *second = secondPart;
    if (reorder && IsClosed()) {
        // The outline is the same; only the nodes (snap points) changed.
        snapCache_.Invalidate();
        return SetStartSpan(secondPart);
    }
    InvalidateBoundingBox();
    return true;
}

bool vdContour::MergeAdjacentSpans(vdSpan* a, vdSpan* b) {
    if (!a || !b || a == b) return false;
    const Position posA = GetSpanPosition(a);
    if (!posA) return false;
    Position posB = vdSpanList::Next(posA);
    if (!posB && IsClosed()) posB = GetHeadPosition();
    if (!posB || posB == posA || GetAt(posB) != b) return false;

    const gePoint3& s = a->StartPoint3D();
    const gePoint3& e = b->EndPoint3D();
    // A pair that returns to its own start is a loop: both go.
    if (s.IsCoincident(e, tolerance_)) return DeleteSpanPair(posA, posB);

    const auto* arcA = dynamic_cast<const vdArcSpan*>(a);
    const auto* arcB = dynamic_cast<const vdArcSpan*>(b);
    const auto* bezA = dynamic_cast<const vdBezierSpan*>(a);
    const auto* bezB = dynamic_cast<const vdBezierSpan*>(b);
    const bool aArc = arcA && a->IsArcType(), bArc = arcB && b->IsArcType();
    const bool aBez = bezA && a->IsBezierType(), bBez = bezB && b->IsBezierType();

    std::unique_ptr<vdSpan> merged;
    bool asLine = false;
    if (aBez && bBez) {
        merged = MakeSpan<vdBezierSpan>(s, e, bezA->ControlPoint1(), bezB->ControlPoint2());
    } else if (aBez && bArc) {
        const auto converted = ArcSpanToBezier(*arcB);
        if (!converted) return false;
        merged = MakeSpan<vdBezierSpan>(s, e, bezA->ControlPoint1(), converted->ControlPoint2());
    } else if (aBez) {
        const double half = b->ChordLength() / 2.0;
        if (half > kMinHandle)
            merged = MakeSpan<vdBezierSpan>(s, e, bezA->ControlPoint1(), e.XY() - half * b->EndVector(true));
        else
            asLine = true;
    } else if (a->IsType(vdSpanType::NormalLine) && bBez) {
        const double half = a->ChordLength() / 2.0;
        if (half > kMinHandle)
            merged = MakeSpan<vdBezierSpan>(s, e, s.XY() + half * a->StartVector(true), bezB->ControlPoint2());
        else
            asLine = true;
    } else if (a->IsType(vdSpanType::NormalLine) && bArc) {
        merged = MakeSpan<vdArcSpan>(s, e, arcB->Bulge());
    } else if (aArc && bBez) {
        const auto converted = ArcSpanToBezier(*arcA);
        if (!converted) return false;
        merged = MakeSpan<vdBezierSpan>(s, e, converted->ControlPoint1(), bezB->ControlPoint2());
    } else if (aArc) {
        merged = MakeSpan<vdArcSpan>(s, e, arcA->Bulge());
    } else {
        asLine = true;
    }
    if (asLine) merged = MakeSpan<vdLineSpan>(s, e);
    if (!merged) return false;

    vdSpanList::SetAt(posA, merged.release());
    spans_.RemoveAt(posB);
    delete a;
    delete b;
    InvalidateBoundingBox();
    return true;
}

bool vdContour::ReplaceSpanRange(vdSpan* first, vdSpan* last, vdContour* other) {
    if (!other || other == this || other->IsEmpty()) return false;
    const Position posFirst = GetSpanPosition(first);
    const Position posLast = GetSpanPosition(last);
    if (!posFirst || !posLast) return false;
    if (!other->StartPoint3D().IsCoincident(first->StartPoint3D(), tolerance_) ||
        !other->EndPoint3D().IsCoincident(last->EndPoint3D(), tolerance_))
        return false;

    const bool closed = IsClosed();
    Position before = vdSpanList::Prev(posFirst);
    if (!before && closed) before = GetTailPosition();
    Position after = vdSpanList::Next(posLast);
    if (!after && closed) after = GetHeadPosition();

    if (after == posLast || after == posFirst || (!before && !after)) {
        // The run is the whole contour.
        DeleteAllSpans();
        return AppendContour(other);
    }

    // The run, from first (cyclically on a closed contour) up to last; when last
    // cannot be reached that way nothing is changed.
    int run = 1;
    for (Position pos = posFirst; pos != posLast; ++run) {
        pos = vdSpanList::Next(pos);
        if (!pos && closed) pos = GetHeadPosition();
        if (!pos || pos == posFirst) return false;
    }
    for (Position pos = posFirst; run-- > 0;) {
        Position next = vdSpanList::Next(pos);
        if (!next) next = GetHeadPosition();
        delete spans_.RemoveAt(pos);
        pos = next;
    }

    if (after) {
        while (!other->IsEmpty()) spans_.InsertBefore(after, other->spans_.RemoveHead());
    } else {
        while (!other->IsEmpty()) spans_.InsertAfter(before, other->spans_.RemoveTail());
    }
    delete other;
    InvalidateBoundingBox();
    return true;
}

bool vdContour::LinkInContour(vdContour* inner, double linkDistance, bool anySpan) {
    if (!inner || inner == this || inner->IsEmpty() || !inner->IsClosed() || IsEmpty()) return false;
    // A lone Point is closed, but neither takes a ring into it nor goes into one.
    if (IsPointSpan(GetFirstSpan()) || IsPointSpan(inner->GetFirstSpan())) return false;

    // The pair of span starts nearest in plan; a pair within linkDistance is
    // near enough and ends the search.
    const double enoughSq = linkDistance > 0.0 ? linkDistance * linkDistance : 0.0;
    double bestSq = kSearchLimitSq;
    Position bestOuter = nullptr, bestInner = nullptr;
    bool found = false;
    for (Position po = GetHeadPosition(); po && !found; po = anySpan ? vdSpanList::Next(po) : nullptr) {
        const gePoint3& so = GetAt(po)->StartPoint3D();
        for (Position pi = inner->GetHeadPosition(); pi; pi = vdSpanList::Next(pi)) {
            const double dSq = DistSqXY(so, GetAt(pi)->StartPoint3D());
            if (dSq < bestSq) {
                bestSq = dSq;
                bestOuter = po;
                bestInner = pi;
            }
            if (dSq < enoughSq) {
                found = true;
                break;
            }
        }
    }
    if (!bestOuter) return false;

    const gePoint3 outerStart = GetAt(bestOuter)->StartPoint3D();
    const gePoint3 innerStart = GetAt(bestInner)->StartPoint3D();
    auto linkIn = MakeSpan<vdLineSpan>(outerStart, innerStart, vdSpanType::LinkInLine);
    auto linkOut = MakeSpan<vdLineSpan>(innerStart, outerStart, vdSpanType::LinkOutLine);
    if (!linkIn || !linkOut) return false;
    if (!inner->SetStartSpan(GetAt(bestInner))) return false;

    spans_.InsertBefore(bestOuter, linkIn.release());
    spans_.SpliceBefore(bestOuter, inner->spans_);
    spans_.InsertBefore(bestOuter, linkOut.release());
    delete inner;
    InvalidateBoundingBox();
    return true;
}

// ---- start point and direction -----------------------------------------------------------------

bool vdContour::SetStartSpan(vdSpan* span) {
    if (!IsClosed()) return false;
    const Position pos = GetSpanPosition(span);
    if (!pos) return false;
    spans_.RotateToHead(pos);
    return true;
}

bool vdContour::ReorderStartPoint(const gePoint2& p) {
    if (!IsClosed()) return false;
    double bestSq = kReorderLimitSq;
    vdSpan* best = nullptr;
    for (Position pos = GetHeadPosition(); pos;) {
        vdSpan* s = GetNext(pos);
        const double dSq = DistBetweenPointsSq(s->StartPoint2D(), p);
        if (dSq < bestSq) {
            bestSq = dSq;
            best = s;
        }
    }
    return best && SetStartSpan(best);
}

bool vdContour::ReorderStartPoint(int spanIndex, double t) {
    vdSpan* span = GetSpanAt(spanIndex);
    if (!span) return false;
    SetStartAtParameter(span, t, true, nullptr, nullptr);
    return true;
}

bool vdContour::ReorderStartNearContour(const vdContour* other) {
    if (!other) return false;
    double bestSq = kSearchLimitSq;
    gePoint2 best;
    for (Position po = other->GetHeadPosition(); po;) {
        const gePoint3& q = other->GetNext(po)->StartPoint3D();
        for (Position pos = GetHeadPosition(); pos;) {
            const double dSq = DistSqXY(GetNext(pos)->StartPoint3D(), q);
            if (dSq < bestSq) {
                bestSq = dSq;
                best = q.XY();
            }
        }
    }
    return !best.IsInvalid() && ReorderStartPoint(best);
}

bool vdContour::SetStartAtLowestZ() {
    if (!IsClosed()) return false;
    vdSpan* lowest = nullptr;
    for (Position pos = GetHeadPosition(); pos;) {
        vdSpan* s = GetNext(pos);
        if (!lowest || s->StartPoint3D().z < lowest->StartPoint3D().z) lowest = s;
    }
    return lowest && SetStartSpan(lowest);
}

bool vdContour::Reverse() {
    if (IsEmpty()) return true;
    for (Position pos = GetHeadPosition(); pos;)
        if (!GetNext(pos)->Reverse()) return false;
    spans_.ReverseOrder();
    // The same outline run the other way: box and centre stand, the area turns.
    area_ = -area_;
    return true;
}

bool vdContour::CloseIfNearlyClosed(double tol) {
    if (Count() < 2) return false;
    if (tol <= 0.0) tol = tolerance_;
    vdSpan* first = GetFirstSpan();
    vdSpan* last = GetLastSpan();
    if (!first->StartPoint3D().IsCoincident(last->EndPoint3D(), tol)) return false;
    const gePoint3 m = MidPoint(first->StartPoint3D(), last->EndPoint3D());
    first->SetStartPoint3D(m);
    last->SetEndPoint3D(m);
    forceOpen_ = false;
    return true;
}
