/*
 * Shapes the curve that a text block's first line follows, either a circular arc or a straight
 * segment, and turns handle drags into changes of that shape. Apex, centre, signed radius and
 * inside flag are kept in block space; Rebuild makes a polyline from them and gives it to the
 * owning block. DragHandle checks its input, maps the point into block space and passes it to one
 * drag method, which rebuilds the curve or transforms the existing one. Apex, centre and the
 * block's curve must change together, because the next drag reads them again. An invalid point
 * stands for "no handle" or "nothing changed".
 */
#include "txtArcText.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "arArchive.h"
#include "geIntersect.h"
#include "geMatrix.h"
#include "txtBaseCurve.h"
#include "txtBlock.h"
#include "txtLine.h"
#include "txtSupport.h"
#include "vdContour.h"

AR_IMPLEMENT_SERIAL(txtArcText, arObject, 1)

namespace {
constexpr double kPi = std::numbers::pi;
// The arc covers at most this share of its circle.
constexpr double kMaxSpan = 0.999;
// Circumference of the tightest circle, in first-line lengths.
constexpr double kMinCircumference = 1.001;
// Chord tolerance of the arc polyline, in first-line heights.
constexpr double kChordShare = 0.001;
// Longest angle one chord may span (a twentieth of pi).
constexpr double kMaxChordAngle = 0.15707963267948966;
// Farthest a bend handle is projected from the arc's origin (drawing units).
constexpr double kMaxProjection = 9999.9;
// Squared distance below which a straight line's ends give direction (1, 0).
constexpr double kTinyChordSq = 1e-6;
// Rotation: smallest turn made (degrees), nearest point to the centre that
// still gives a direction, and the constrained step (degrees).
constexpr double kMinTurn = 1e-6;
constexpr double kMinRotateDistance = 0.00001;
constexpr double kConstrainStep = 15.0;
// Radius drags: a point this close to the centre changes nothing.
constexpr double kMinRadiusDistance = 1e-6;
// Move drags: the constraint needs the point this far from the anchor.
constexpr double kMinAnchorDistance = 1e-9;

// The negated test also catches NaN, and the finite check catches overflow, so callers get their
// fallback instead of a division by zero. For example, (3, 4) has length 5 and gives (0.6, 0.8).
geVector2 UnitOr(const geVector2& v, const geVector2& fallback) {
    const double len = std::hypot(v.x, v.y);
    if (!(len > 0.0) || !std::isfinite(len)) return fallback;
    return {v.x / len, v.y / len};
}

gePoint2 Plus(const gePoint2& p, const geVector2& v, double k) { return {p.x + k * v.x, p.y + k * v.y}; }
geVector2 Diff(const gePoint2& a, const gePoint2& b) { return {a.x - b.x, a.y - b.y}; }
}  // namespace

// Also fails when the base curve is missing or unusable, since ChordMidpoint then returns an
// invalid point. A new arc is straight, so apex and centre start at the same place. While failed_
// is set, Rebuild and DragHandle refuse to work.
txtArcText::txtArcText(txtBlock* block) : owner_(block) {
    if (!block || block->GetLineCount() == 0 || !block->GetBaseCurve()) {
        failed_ = true;
        return;
    }
    apex_ = centre_ = ChordMidpoint();
    if (apex_.IsInvalid()) failed_ = true;
}

// Copies the shape only: the block gets no new curve until Rebuild runs. The height cache starts
// unset, so the copy measures the first line of its own block.
txtArcText::txtArcText(txtBlock* block, const txtArcText& other)
    : owner_(block),
      radius_(other.radius_),
      centre_(other.centre_),
      apex_(other.apex_),
      reserved_(other.reserved_),
      inside_(other.inside_) {}

void txtArcText::Serialize(arArchive& ar) {
    constexpr const char* kWhere = "txtArcText::Serialize";
    if (ar.IsStoring()) {
        // The reads below must follow this order field for field; changing it changes the stored
        // form and needs a new version number.
        ar << kVersion << radius_ << reserved_ << inside_ << centre_.x << centre_.y << apex_.x << apex_.y;
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version != kVersion) throw arException("txtArcText::Serialize - wrong version");
    radius_ = txtSupport::ReadValue(ar, kWhere);
    reserved_ = txtSupport::ReadValue(ar, kWhere);
    ar >> inside_;
    // Each initialiser finishes before the next one starts, which fixes the order of the reads.
    // The points are assigned only once all four numbers have been read.
    const double cx = txtSupport::ReadValue(ar, kWhere), cy = txtSupport::ReadValue(ar, kWhere);
    const double ax = txtSupport::ReadValue(ar, kWhere), ay = txtSupport::ReadValue(ar, kWhere);
    centre_ = {cx, cy};
    apex_ = {ax, ay};
    // A height measured before loading may belong to another line. The owner is not stored either,
    // so SetOwner has to supply it before the arc can be rebuilt.
    cachedHeight_ = -1.0;
}

// ---- derived values ----------------------------------------------------------------------

const txtLine* txtArcText::FirstLine() const { return owner_ ? owner_->GetLine(0) : nullptr; }

// A negative cache means "not measured yet". Without a line the result is 0 and is not cached, so
// a line added later is still measured. After the first line's height changes, RefreshHeight must
// be called or the old value stays in use.
double txtArcText::GetHeight() const {
    if (cachedHeight_ < 0.0) {
        const txtLine* line = FirstLine();
        if (!line) return 0.0;
        cachedHeight_ = line->GetHeight();
    }
    return cachedHeight_;
}

// An empty line has no length of its own, so its height stands in. This keeps the minimum radius
// and the straight segment from shrinking to nothing.
double txtArcText::LineLength() const {
    const txtLine* line = FirstLine();
    const double length = line ? line->GetLength() : 0.0;
    return length > 0.0 ? length : GetHeight();
}

double txtArcText::GetMinimumRadius() const { return LineLength() * kMinCircumference / (2 * kPi); }

double txtArcText::GetFirstLineDrop() const { return inside_ ? GetHeight() : 0.0; }

gePoint2 txtArcText::LineStart() const {
    const txtLine* line = FirstLine();
    if (!line) return {};
    txtPlacement at = owner_->PlacementOf(line);
    // Clearing the transform in this local placement gives the point in block space, where apex
    // and centre are kept. LineEnd does the same.
    at.transform = nullptr;
    return line->GetStartPoint(at);
}

gePoint2 txtArcText::LineEnd() const {
    const txtLine* line = FirstLine();
    if (!line) return {};
    txtPlacement at = owner_->PlacementOf(line);
    at.transform = nullptr;
    return line->GetEndPoint(at);
}

// Points from the curve towards the side the text occupies. On a bend this is the direction from
// centre to apex. On a straight line from (0, 0) to (10, 0) it is (0, 1), or (0, -1) when inside,
// because the text then hangs below the curve.
geVector2 txtArcText::Up() const {
    if (IsBent()) return UnitOr(Diff(apex_, centre_), {0.0, 1.0});
    const geVector2 d = Diff(LineEnd(), LineStart());
    const geVector2 normal = UnitOr({-d.y, d.x}, {0.0, 1.0});
    return inside_ ? geVector2{-normal.x, -normal.y} : normal;
}

// On a bend each line end has its own outward direction, unlike Up, which holds at the apex only.
// A point on the centre falls back to Up.
geVector2 txtArcText::Radial(const gePoint2& p) const {
    if (!IsBent()) return Up();
    return UnitOr(Diff(p, centre_), Up());
}

// Reads the block's current curve, so the result changes as soon as Rebuild or Move has run.
// Callers that need the old midpoint must take it first.
gePoint2 txtArcText::ChordMidpoint() const {
    const txtBaseCurve* curve = owner_ ? owner_->GetBaseCurve() : nullptr;
    if (!curve || !curve->IsUsable()) return {};
    const gePoint2 a = curve->GetStartPoint(), b = curve->GetEndPoint();
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// ---- handles -------------------------------------------------------------------------------

gePoint2 txtArcText::HandleInBlock(int kind) const {
    // An invalid result means the handle is not offered in the present state. DragHandle relies on
    // this to refuse a drag, also for an unknown kind.
    if (failed_ || !FirstLine() || apex_.IsInvalid()) return {};
    const double h = GetHeight();
    switch (kind) {
    case kBend:
        if (inside_) return {};
        return Plus(apex_, Up(), h);
    case kApex:
        // An arc bent upwards offers kBend but not kApex, and an inside one the reverse. A
        // straight line that is not inside offers both, kApex on the curve and kBend one height
        // above it.
        if (radius_ > 0.0 && !inside_) return {};
        return IsBent() || inside_ ? Plus(apex_, Up(), h) : apex_;
    case kStartTop:
    case kEndTop: {
        if (!IsBent()) return {};
        const gePoint2 p = kind == kStartTop ? LineStart() : LineEnd();
        // The line's ends lie on its outer edge when inside, so the top handle is the end itself
        // and the base handle is one height nearer the centre. Otherwise the top handle is one
        // height farther out.
        return inside_ ? p : Plus(p, Radial(p), h);
    }
    case kStartBase:
    case kEndBase: {
        if (!IsBent()) return {};
        const gePoint2 p = kind == kStartBase ? LineStart() : LineEnd();
        return inside_ ? Plus(p, Radial(p), -h) : p;
    }
    case kMove: {
        if (radius_ < 0.0) return {};
        geVector2 dir;
        if (IsBent()) {
            dir = UnitOr(Diff(apex_, centre_), {0.0, 1.0});
        } else {
            const geVector2 d = Diff(LineEnd(), LineStart());
            dir = UnitOr({-d.y, d.x}, {0.0, 1.0});
        }
        return Plus(apex_, dir, h / 2);
    }
    default:
        return {};
    }
}

// The only step from block space to document space for handles. Invalid points pass through
// unchanged, so "not offered" survives the mapping.
gePoint2 txtArcText::ToDocument(const gePoint2& p) const {
    if (p.IsInvalid() || !owner_ || !owner_->HasTransform()) return p;
    return owner_->GetTransform() * p;
}

gePoint2 txtArcText::GetHandle(int kind) const { return ToDocument(HandleInBlock(kind)); }

bool txtArcText::HitHandle(const gePoint2& point, double tolerance, int& kind, gePoint2& position) const {
    if (point.IsInvalid() || failed_ || !owner_) return false;
    const double tolSq = tolerance * tolerance;
    auto tryHandle = [&](int k) {
        const gePoint2 h = GetHandle(k);
        if (h.IsInvalid()) return false;
        const double dx = h.x - point.x, dy = h.y - point.y;
        // Written as a negated comparison so that a NaN distance counts as a miss.
        if (!(dx * dx + dy * dy <= tolSq)) return false;
        kind = k;
        position = h;
        return true;
    };
    // The shaping handles respond only while the block has a single line. They are tried before
    // the move handle, so they win where both are within tolerance; kind and position are written
    // only on a hit.
    if (owner_->GetLineCount() == 1)
        for (int k = kBend; k <= kEndBase; ++k)
            if (tryHandle(k)) return true;
    return tryHandle(kMove);
}

geBox2 txtArcText::GetHandleBounds() const {
    geBox2 box;
    // The move handle is left out of the bounds, and handles not offered at present add nothing.
    for (int k = kBend; k <= kEndBase; ++k) {
        const gePoint2 h = GetHandle(k);
        if (!h.IsInvalid()) box.Merge(h);
    }
    return box;
}

// ---- rebuilding ------------------------------------------------------------------------------

bool txtArcText::Rebuild() {
    if (failed_ || !FirstLine() || apex_.IsInvalid() || centre_.IsInvalid()) return false;
    const double length = LineLength();
    const double h = GetHeight();
    double fraction = 0.0, chords = 0.0, t = kChordShare * h;
    if (IsBent()) {
        const double minimum = GetMinimumRadius();
        if (std::fabs(radius_) < minimum) radius_ = std::copysign(minimum, radius_);
        const double r = std::fabs(radius_);  // a negative radius is laid out by its magnitude
        fraction = length / (2 * kPi * r);
        // The negated test also catches NaN, so the share of the circle stays below a full turn.
        if (!(fraction < 1.0)) fraction = kMaxSpan;
        // Half angle of a chord that stays within t of the arc.
        const double a = std::acos(std::clamp((r - t) / r, -1.0, 1.0));
        // With height 100, radius 1000 and length 1000, t is 0.1 and a is about 0.01414. The arc
        // spans 1 radian, so 1 / 0.02828 = 35.4 rounds up to 36 chords. A height of 0 makes the
        // angle 0 and the count infinite, which the cap on the next lines brings down to
        // kMaxChords.
        chords = 2 * kPi * fraction / std::min(2 * a, kMaxChordAngle);
        if (!(chords >= 0.0)) chords = 0.0;
        chords = std::ceil(std::min(chords, static_cast<double>(kMaxChords)));
    }
    if (chords > 1.0) {
        const double r = std::fabs(radius_);
        const double theta0 = std::atan2(apex_.y - centre_.y, apex_.x - centre_.x);
        // The count is at least 2 here, so k is at least 1 and the step is finite. Using 2 * k
        // chords puts a vertex exactly at the apex angle and keeps both halves equal; an odd count
        // of 5 becomes 4.
        const int k = static_cast<int>(chords) / 2;
        const double s = kPi * fraction;
        // An inside arc runs counter-clockwise and the other clockwise. With the apex below or
        // above the centre respectively, both then run from left to right.
        const double step = inside_ ? s / k : -s / k;
        double theta = inside_ ? theta0 - s : theta0 + s;
        auto contour = std::make_unique<vdContour>(-1, t);
        gePoint2 previous{centre_.x + r * std::cos(theta), centre_.y + r * std::sin(theta)};
        for (int i = 1; i <= 2 * k; ++i) {
            // Computed from the start angle each time rather than summed up, so rounding does not
            // build up over many chords.
            theta = (inside_ ? theta0 - s : theta0 + s) + i * step;
            const gePoint2 p{centre_.x + r * std::cos(theta), centre_.y + r * std::sin(theta)};
            if (!(i == 1 ? contour->AppendLine(previous, p) : contour->LineTo(p))) return false;
            previous = p;
        }
        // The base curve clones the contour, so the local one can be released on return.
        auto curve = std::make_unique<txtBaseCurve>(contour.get());
        if (!curve->IsUsable()) return false;
        owner_->SetBaseCurve(std::move(curve));
        return true;
    }
    // Also reached by a bend so flat that one chord is enough. The direction comes from the line
    // as currently placed, so a turned line keeps its angle when straightened.
    const geVector2 d = Diff(LineEnd(), LineStart());
    const geVector2 dir = d.x * d.x + d.y * d.y < kTinyChordSq ? geVector2{1.0, 0.0} : UnitOr(d, {1.0, 0.0});
    auto curve = std::make_unique<txtBaseCurve>(Plus(apex_, dir, -length / 2), Plus(apex_, dir, length / 2));
    if (!curve->IsUsable()) return false;
    owner_->SetBaseCurve(std::move(curve));
    return true;
}

// ---- dragging -----------------------------------------------------------------------------------

void txtArcText::Move(const geVector2& v) {
    apex_ = Plus(apex_, v, 1.0);
    centre_ = Plus(centre_, v, 1.0);
    owner_->TransformBaseCurve(TranslationMatrix2D(v));
}

// The bend handles sit one height beyond the apex, so subtracting the height turns a handle
// position into an apex position. With origin (0, 0), up (0, 1), height 10 and point (7, 25), the
// result is (0, 15); sideways movement is ignored.
gePoint2 txtArcText::ProjectAlongUp(const gePoint2& point, const geVector2& up) const {
    const gePoint2 origin = IsBent() ? centre_ : apex_;
    const double along = (point.x - origin.x) * up.x + (point.y - origin.y) * up.y;
    const double t = std::clamp(along, -kMaxProjection, kMaxProjection);
    return Plus(origin, up, t - GetHeight());
}

void txtArcText::BendThrough(const gePoint2& chordStart, const gePoint2& chordEnd, gePoint2 q, const geVector2& up) {
    const gePoint2 mid = ChordMidpoint();
    // In a half circle the line length equals pi * r, and the apex stands r above the chord. A
    // line of length 314.16 therefore allows a rise of about 100.
    const double limit = LineLength() / kPi;  // at most a half circle
    if (std::hypot(q.x - mid.x, q.y - mid.y) > limit) q = Plus(mid, up, limit);
    apex_ = q;
    gePoint2 centre;
    const double r = CircleFromThreePoints(chordStart, q, chordEnd, centre);
    if (r > 0.0) {
        centre_ = centre;
        radius_ = std::max(r, GetMinimumRadius());
    } else {
        centre_ = apex_;
        radius_ = 0.0;
    }
    Rebuild();
}

// Brings `now` back onto the line through a and b by moving the whole arc.
static geVector2 BackOntoLine(const gePoint2& a, const gePoint2& b, const gePoint2& now) {
    // Coincident a and b give a zero direction, so the shift then brings `now` to a. Otherwise
    // only the distance across the line is removed: with a (0, 0), b (10, 0) and now (2, 3) the
    // shift is (0, -3).
    const geVector2 u = UnitOr(Diff(b, a), {0.0, 0.0});
    const double along = (now.x - a.x) * u.x + (now.y - a.y) * u.y;
    return {a.x + along * u.x - now.x, a.y + along * u.y - now.y};
}

void txtArcText::Straighten(const gePoint2& apex) {
    radius_ = 0.0;
    apex_ = centre_ = apex;
    Rebuild();
}

void txtArcText::TurnInside() {
    // Up has to be read before the flag changes, because it flips on a straight line. Raising the
    // curve by one height matches the drop of one height that inside text gets, so the text keeps
    // its place.
    const geVector2 up = Up();
    inside_ = true;
    Move({up.x * GetHeight(), up.y * GetHeight()});
}

bool txtArcText::DragBendUp(const gePoint2& point) {
    if (inside_) return false;
    const geVector2 up = Up();
    const gePoint2 q = ProjectAlongUp(point, up);
    // Both ends must be taken before BendThrough replaces the curve; they define the line that the
    // text's start is brought back to afterwards.
    const gePoint2 start = LineStart(), end = LineEnd();
    // A point that is not above the text line leaves no upward bend, so the line becomes straight
    // about the current chord midpoint.
    if (!txtSupport::IsLeftOf(start, end, q)) {
        Straighten(ChordMidpoint());
        return true;
    }
    BendThrough(start, end, q, up);
    const gePoint2 now = LineStart();
    if (!now.IsInvalid()) Move(BackOntoLine(start, end, now));
    return true;
}

bool txtArcText::DragBendDown(const gePoint2& point) {
    // An arc bent upwards has to be straightened with kBend before it can bend the other way.
    if (IsBent() && !inside_) return false;
    gePoint2 target = point;
    if (!inside_) {
        const gePoint2 before = HandleInBlock(kApex);
        TurnInside();
        const gePoint2 after = HandleInBlock(kApex);
        // Carries the cursor along with any shift of the handle caused by turning inside, so the
        // drag continues from the same relative position.
        target = {point.x + after.x - before.x, point.y + after.y - before.y};
    }
    const geVector2 up = Up();
    const gePoint2 q = ProjectAlongUp(target, up);
    const txtBaseCurve* curve = owner_->GetBaseCurve();
    const gePoint2 first = curve->GetStartPoint(), last = curve->GetEndPoint();
    if (txtSupport::IsLeftOf(last, first, q)) {  // right of first -> last: below the chord
        BendThrough(first, last, q, up);
        const gePoint2 now = owner_->GetBaseCurve()->GetStartPoint();
        if (!now.IsInvalid()) Move(BackOntoLine(first, last, now));
        return true;
    }
    const gePoint2 mid = ChordMidpoint();
    // The curve returns to the text's lower edge: up points downwards here, so adding one height
    // undoes the shift made by TurnInside.
    inside_ = false;
    Straighten(Plus(mid, up, GetHeight()));
    return true;
}

bool txtArcText::DragRotate(int kind, const gePoint2& point, bool constrain) {
    if (!IsBent()) return false;
    if (std::hypot(point.x - centre_.x, point.y - centre_.y) < kMinRotateDistance) return false;
    const gePoint2 handle = HandleInBlock(kind);
    const double from = std::atan2(handle.y - centre_.y, handle.x - centre_.x);
    const double to = std::atan2(point.y - centre_.y, point.x - centre_.x);
    // Brings the turn into -180 to 180 degrees. Going from 170 to -170 gives a raw -340, which
    // becomes 20.
    double angle = std::remainder((to - from) * 180.0 / kPi, 360.0);
    if (constrain) {
        const double current = std::atan2(apex_.y - centre_.y, apex_.x - centre_.x) * 180.0 / kPi;
        // Snaps the apex's final direction, not the size of the turn. An apex at 90 degrees with a
        // turn of 20 aims for 110, snaps to 105 and so turns by 15.
        angle = std::round((current + angle) / kConstrainStep) * kConstrainStep - current;
    }
    if (!(std::fabs(angle) >= kMinTurn)) return false;
    const geMatrix3 turn = RotationMatrix2D(centre_, angle);
    // Turning about the centre leaves centre and radius as they are, so only the apex and the
    // existing curve are rotated.
    apex_ = turn * apex_;
    owner_->TransformBaseCurve(turn);
    return true;
}

// The centre stays fixed while the apex slides along its own direction to the new radius. The sign
// of radius_ is kept, and the minimum radius holds however close the point comes.
bool txtArcText::DragRadius(const gePoint2& point) {
    if (!IsBent()) return false;
    const double d = std::hypot(point.x - centre_.x, point.y - centre_.y);
    if (!(d >= kMinRadiusDistance)) return false;
    const double r = std::max(d, GetMinimumRadius());
    radius_ = std::copysign(r, radius_);
    apex_ = Plus(centre_, UnitOr(Diff(apex_, centre_), {0.0, 1.0}), r);
    Rebuild();
    return true;
}

gePoint2 txtArcText::DragHandle(int kind, const gePoint2& point, bool constrain, const gePoint2& anchor) {
    if (failed_ || !owner_ || !FirstLine() || point.IsInvalid() || !owner_->GetBaseCurve()) return {};
    if (!txtSupport::IsSane(point.x) || !txtSupport::IsSane(point.y)) return {};
    if (HandleInBlock(kind).IsInvalid()) return {};
    // Without a usable inverse no document point maps back into the block.
    if (owner_->HasTransform() && !owner_->HasInverse()) return {};
    const auto toBlock = [&](const gePoint2& p) {
        return owner_->HasTransform() ? owner_->GetInverseTransform() * p : p;
    };
    bool changed = false;
    switch (kind) {
    case kBend:
        changed = DragBendUp(toBlock(point));
        break;
    case kApex:
        changed = DragBendDown(toBlock(point));
        break;
    case kStartTop:
    case kEndTop:
        changed = DragRotate(kind, toBlock(point), constrain);
        break;
    case kStartBase:
    case kEndBase:
        changed = DragRadius(toBlock(point));
        break;
    case kMove: {
        const gePoint2 handle = GetHandle(kMove);
        geVector2 v = Diff(point, handle);
        // The axis is chosen in document space, so the constraint follows the document's axes even
        // in a rotated block. With anchor (0, 0) and point (30, 10), only the horizontal part of
        // the move remains.
        if (constrain && !anchor.IsInvalid() && std::hypot(point.x - anchor.x, point.y - anchor.y) > kMinAnchorDistance) {
            if (std::fabs(point.x - anchor.x) > std::fabs(point.y - anchor.y))
                v.y = 0.0;
            else
                v.x = 0.0;
        }
        const gePoint2 target = toBlock(Plus(handle, v, 1.0));
        const gePoint2 from = HandleInBlock(kMove);
        // Both points are already in block space, so their difference is a pure shift without the
        // transform's translation.
        Move(Diff(target, from));
        changed = true;
        break;
    }
    default:
        break;
    }
    if (!changed) return {};
    // Must follow the change of curve, and the handle is read again because limits or snapping may
    // have kept it away from the cursor.
    owner_->UpdateCachedBounds();
    return GetHandle(kind);
}
