/*
 * Implements the common part of a contour's spans, the straight line and the line with tabs,
 * together with their archive form. The base class holds an attribute and two 3-D end points and
 * answers most geometric questions with "none", which derived classes replace. Length and polygons
 * are built on one point walk, for which a span supplies its points through ForEachPolygonPoint.
 * Splitting shares SplitAtEnd, which settles parameters at or beyond the ends before a class cuts
 * itself. Serialize methods run base first, each class adding its own version, and ReadSpan reads
 * that same layout directly for plain lines and arcs, so the two must change together.
 */
#include "vdSpan.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "arArchive.h"
#include "geMatrix.h"
#include "geSerialize.h"
#include "lbBind.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdSnapPoint.h"

AR_IMPLEMENT_SERIAL(vdSpan, arObject, 1)
AR_IMPLEMENT_SERIAL(vdLineSpan, vdSpan, 1)
AR_IMPLEMENT_SERIAL(vdTabLineSpan, vdLineSpan, 1)

namespace {
// Default-constructed values stand for "no answer" in the base class's geometric queries.
const gePoint2 kInvalid2;
const geVector2 kInvalidVector2;
}  // namespace

// ---- vdSpan ----------------------------------------------------------------

vdSpan::~vdSpan() { lbForget(this); }

vdSpan::vdSpan(const gePoint3& start, const gePoint3& end, vdSpanType kind)
    : attribute_(+kind), start_(start), end_(end) {}

// A point span is stored with both ends equal.
vdSpan::vdSpan(const gePoint3& point) : attribute_(+vdSpanType::Point), start_(point), end_(point) {}

void vdSpan::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        // PlainFieldsFit compares this version number too: raising it here alone would send every
        // plain span down the general path.
        ar << std::int32_t(2) << std::int32_t(attribute_);
    } else {
        std::int32_t version;
        ar >> version;
        if (version == 1) throw arException("vdSpan::Serialize - unsupported version");
        if (version > 2) throw arException("vdSpan::Serialize - wrong version");
        std::int32_t attribute;
        ar >> attribute;
        attribute_ = attribute;
        // A kind outside the set is damage: nothing would draw or cut it.
        const int kind = Type();
        if (kind > +vdSpanType::LinkOutLine && kind != (+vdSpanType::Undefined & 0xFF))
            throw arException("vdSpan::Serialize - unknown span kind " + std::to_string(kind));
        // Users take a span of an arc kind for a vdArcSpan and one of the Bezier
        // kind for a vdBezierSpan: such a kind on another class is damage that
        // would be read past the object later.
        if ((IsArcType() && !IsKindOf(vdArcSpan::classInfo)) ||
            (IsBezierType() && !IsKindOf(vdBezierSpan::classInfo)))
            throw arException("vdSpan::Serialize - wrong version");
        // Both points in one read: a drawing has hundreds of thousands of spans.
        double xyz[6];
        // Takes 48 bytes as they lie in the archive, so the order must stay that of the two
        // SerializePoint3 calls below: x, y, z of the start, then of the end.
        ar.Read(xyz, sizeof xyz);
        start_ = gePoint3(xyz[0], xyz[1], xyz[2]);
        end_ = gePoint3(xyz[3], xyz[4], xyz[5]);
        return;
    }
    SerializePoint3(start_, ar);
    SerializePoint3(end_, ar);
}

// Only a point can be copied at this level. Any other kind gets null here, so callers have to
// check the result.
std::unique_ptr<vdSpan> vdSpan::Clone() const {
    if (IsType(vdSpanType::Point)) return std::make_unique<vdSpan>(start_);
    return nullptr;
}

bool vdSpan::SplitAtParameter(double, std::unique_ptr<vdSpan>&, std::unique_ptr<vdSpan>&) const {
    return false;
}

bool vdSpan::ForEachPolygonPoint(vdPolygonPointFn, void*, bool, double) const { return false; }

bool vdSpan::Reverse() {
    std::swap(start_, end_);
    return true;
}

// Sums the polygon's pieces in x and y only: a line from (0, 0, 0) to (3, 4, 12) measures 5. A
// tolerance of zero or less becomes 0.01, and a walk that does not finish gives 0 rather than a
// partial length.
double vdSpan::GetLength(double tol) const {
    if (IsType(vdSpanType::Point)) return 0.0;
    if (tol <= 0.0) tol = 0.01;
    struct Walk {
        double length = 0.0;
        gePoint3 last;
        bool first = true;
    } w;
    const bool done = ForEachPoint(
        [&w](const gePoint3& p, int, const vdSpan&, int) {
            // The first point has no predecessor, so it only sets the place to measure from.
            if (!w.first) w.length += std::hypot(p.x - w.last.x, p.y - w.last.y);
            w.first = false;
            w.last = p;
            return true;
        },
        false, tol);
    return done ? w.length : 0.0;
}

bool vdSpan::Transform3D(const geMatrix4& m) {
    start_ = m.TransformPoint(start_);
    end_ = m.TransformPoint(end_);
    return true;
}

// A 2-D matrix moves x and y; both z values stay as they were.
bool vdSpan::Transform(const geMatrix3& m) {
    const gePoint2 s = m * StartPoint2D();
    const gePoint2 e = m * EndPoint2D();
    start_.x = s.x;
    start_.y = s.y;
    end_.x = e.x;
    end_.y = e.y;
    return true;
}

// The largest double loses every comparison for the nearest span, so a span without an answer is
// not picked over one that has a real distance.
double vdSpan::ClosestDistSq(const gePoint2&, double*, gePoint2*, double) const { return DBL_MAX; }

gePoint2 vdSpan::PointAtParameter(double, double) const { return kInvalid2; }

// Keeps z, so a caller can align the end in the plane without flattening the span.
void vdSpan::SetStartPoint2D(const gePoint2& p) {
    start_.x = p.x;
    start_.y = p.y;
}
void vdSpan::SetStartPoint3D(const gePoint3& p) { start_ = p; }
void vdSpan::SetEndPoint2D(const gePoint2& p) {
    end_.x = p.x;
    end_.y = p.y;
}
void vdSpan::SetEndPoint3D(const gePoint3& p) { end_ = p; }

int vdSpan::NumberOfControlPoints() const { return 0; }
gePoint2 vdSpan::GetControlPointPosition(int) const { return kInvalid2; }
bool vdSpan::MoveControlPoint(int, const gePoint2&) { return false; }
bool vdSpan::IsControlPointOffCurve(int) const { return false; }
geVector2 vdSpan::StartVector(bool) const { return kInvalidVector2; }
geVector2 vdSpan::EndVector(bool) const { return kInvalidVector2; }
int vdSpan::NumberOfSnapPoints() const { return 1; }

// The index is ignored because the base offers a single snap point, the one at parameter 0.5.
void vdSpan::GetSnapPoint(int, double tol, vdSnapPoint& out) const {
    out.kind = 2;
    out.point = PointAtParameter(0.5, tol);
}

// Line kinds and arc kinds do not overlap; 5 and 6 belong to neither. PlainFieldsFit repeats the
// arc numbers of IsArcType, so a change to that set has to be made in both places.
bool vdSpan::IsLineType() const {
    const int k = Type();
    return (k >= 1 && k <= 4) || (k >= 7 && k <= 10) || k == 14 || k == 15;
}

bool vdSpan::IsArcType() const {
    const int k = Type();
    return k == 0 || (k >= 11 && k <= 13);
}

// Unlike GetLength this includes z: (0, 0, 0) to (3, 4, 12) gives 13.
double vdSpan::ChordLength() const {
    const double dx = end_.x - start_.x, dy = end_.y - start_.y, dz = end_.z - start_.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Appends to out and returns only the number added. Leaving out the first point, the one at
// position 0, lets the polygons of successive spans be joined without repeating each joint; a line
// then adds just its end.
int vdSpan::Polygonize(std::vector<gePoint2>& out, double tol, bool includeFirst) const {
    const std::size_t before = out.size();
    ForEachPoint(
        [&](const gePoint3& p, int pos, const vdSpan&, int) {
            if (pos != 0 || includeFirst) out.push_back({p.x, p.y});
            return true;
        },
        false, tol);
    return static_cast<int>(out.size() - before);
}

int vdSpan::Polygonize3D(std::vector<gePoint3>& out, double tol, bool includeFirst) const {
    const std::size_t before = out.size();
    ForEachPoint(
        [&](const gePoint3& p, int pos, const vdSpan&, int) {
            if (pos != 0 || includeFirst) out.push_back(p);
            return true;
        },
        false, tol);
    return static_cast<int>(out.size() - before);
}

// Returns true when the split is settled here, with the outcome in result; false means t lies
// strictly between 0 and 1 and the caller must cut. At t <= 0 the whole span becomes second, at t
// >= 1 it becomes first, and the other half stays null even though result is true, so users must
// test the half they want.
bool vdSpan::SplitAtEnd(double t, std::unique_ptr<vdSpan>& first, std::unique_ptr<vdSpan>& second,
                        bool& result) const {
    first.reset();
    second.reset();
    // NaN fails both comparisons below and would otherwise reach the cutting code as if it lay
    // inside the span.
    if (std::isnan(t)) {  // no place to split at
        result = false;
        return true;
    }
    if (t <= 0.0) {
        second = Clone();
        result = second != nullptr;
        return true;
    }
    if (t >= 1.0) {
        first = Clone();
        result = first != nullptr;
        return true;
    }
    return false;
}

gePoint3 vdSpan::LinePoint3D(double t) const {
    return {start_.x + t * (end_.x - start_.x), start_.y + t * (end_.y - start_.y),
            start_.z + t * (end_.z - start_.z)};
}

namespace {

// The archive forms of a plain line and arc after the class tag: vdSpan's
// version 2, the attribute and both points, then the class's own version 1 and
// an arc's bulge.
constexpr std::size_t kSpanFields = 4 + 4 + 6 * 8;
// The span fields take 56 bytes, so a line has 60 after its tag and an arc, with its 8-byte bulge,
// 68.
constexpr std::size_t kLineFields = kSpanFields + 4;
constexpr std::size_t kArcFields = kSpanFields + 4 + 8;
constexpr std::size_t kPrefetchAhead = 6 * 64;  // bytes: about six spans

// Copies the bytes because a field may start at any address in the archive's buffer, where reading
// through a cast pointer would need alignment.
template <class T>
T LoadField(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);  // the archive's values are little-endian, as the host
    return v;
}

// The fields of a plain line or arc as vdSpan::Serialize and the class's own
// reader accept them; anything else is left to them.
bool PlainFieldsFit(const std::uint8_t* p, bool line) {
    // The two versions sit at offsets 0 and 56, on either side of the attribute and the points.
    if (LoadField<std::int32_t>(p) != 2 || LoadField<std::int32_t>(p + kSpanFields) != 1) return false;
    // The kind is the low byte of the attribute; the higher bits do not affect whether the fields
    // are accepted.
    const int kind = LoadField<std::int32_t>(p + 4) & 0xFF;
    if (kind > +vdSpanType::LinkOutLine && kind != (+vdSpanType::Undefined & 0xFF)) return false;
    if (kind == +vdSpanType::Bezier) return false;
    // An arc kind is refused on a line only, matching Serialize, which demands the arc class for
    // arc kinds but lets an arc carry a line kind.
    return !line || !(kind == 0 || (kind >= 11 && kind <= 13));
}

// ReadSpan copies whole points from the archive, which works only while a point is exactly three
// packed doubles.
static_assert(std::is_trivially_copyable_v<gePoint3> && sizeof(gePoint3) == 24);

}  // namespace

// A drawing's spans are nearly all plain lines and arcs, each after the first
// of its class tagged with a reference to that class: they are made from their
// fields in place, skipping the object machinery (lookups, the index map,
// virtual reads), with the same checks and index. Every other span, and every
// one that would be refused, takes the general path, which gives each error its
// own text.
std::unique_ptr<vdSpan> ReadSpan(arArchive& ar) {
    std::size_t tag = 0;
    // The class is compared exactly, so a vdTabLineSpan, whose fields go on after the line's, is
    // left to the general path.
    const arClass* cls = ar.KnownClassAhead(tag);
    const bool line = cls == &vdLineSpan::classInfo;
    if (line || cls == &vdArcSpan::classInfo) {
        const std::size_t size = tag + (line ? kLineFields : kArcFields);
        const std::uint8_t* p = ar.Peek(size);
        // The stream is megabytes long and read once: the spans a few ahead are
        // fetched into the cache meanwhile (a fetch never faults, even past the end).
        if (p) __builtin_prefetch(p + kPrefetchAhead);
        if (p && PlainFieldsFit(p + tag, line)) {
            p += tag;
            std::unique_ptr<vdSpan> s;
            if (line) {
                s = std::make_unique<vdLineSpan>();
            } else {
                auto arc = std::make_unique<vdArcSpan>();
                arc->SetBulge(LoadField<double>(p + kSpanFields + 4));  // as stored, even beyond [-1, 1]
                s = std::move(arc);
            }
            // Offsets follow the stored layout: attribute at 4, start at 8, end 24 bytes later at
            // 32. The whole attribute is kept, not just its kind.
            s->attribute_ = LoadField<std::int32_t>(p + 4);
            std::memcpy(&s->start_, p + 8, sizeof s->start_);
            std::memcpy(&s->end_, p + 32, sizeof s->end_);
            // The stream moves on only now, past tag and fields together. Until here it was merely
            // peeked at, so falling through to ReadObjectAs starts at the object's tag.
            ar.TakeKnownObject(size);
            return s;
        }
    }
    return ar.ReadObjectAs<vdSpan>();
}

// ---- vdLineSpan --------------------------------------------------------------

void vdLineSpan::Serialize(arArchive& ar) {
    vdSpan::Serialize(ar);
    if (ar.IsStoring()) {
        ar << std::int32_t(1);
    } else {
        std::int32_t version;
        ar >> version;
        if (version != 1) throw arException("vdLineSpan::Serialize - wrong version");
    }
}

// Passes the kind on, since several kinds share this class and the copy must still answer Type()
// alike.
std::unique_ptr<vdSpan> vdLineSpan::Clone() const {
    return std::make_unique<vdLineSpan>(start_, end_, static_cast<vdSpanType>(Type()));
}

// Projects p onto the line and clamps to its ends. For (0, 0) to (10, 0) and p = (4, 3), c is 40
// and len2 is 100, giving 0.4. A line of no length has c = 0 and returns before the division.
double vdLineSpan::ClosestParameterToPoint(const gePoint2& p) const {
    const double vx = end_.x - start_.x, vy = end_.y - start_.y;
    const double c = vx * (p.x - start_.x) + vy * (p.y - start_.y);
    if (c <= 0.0) return 0.0;
    const double len2 = vx * vx + vy * vy;
    if (c >= len2) return 1.0;
    return c / len2;
}

gePoint2 vdLineSpan::PointAtParameter(double t, double) const {
    return {start_.x + t * (end_.x - start_.x), start_.y + t * (end_.y - start_.y)};
}

double vdLineSpan::ClosestDistSq(const gePoint2& p, double* param, gePoint2* closest, double tol) const {
    const double t = ClosestParameterToPoint(p);
    const gePoint2 q = PointAtParameter(t, tol);
    if (param) *param = t;
    if (closest) *closest = q;
    const double dx = q.x - p.x, dy = q.y - p.y;
    return dx * dx + dy * dy;
}

geVector2 vdLineSpan::StartVector(bool normalise) const {
    geVector2 v{end_.x - start_.x, end_.y - start_.y};
    // A line too short to have a direction is given the x axis, so normalising never works on a
    // zero vector.
    if (v.x * v.x + v.y * v.y < 1e-19) v = geVector2{1.0, 0.0};
    if (normalise) v.Normalize();
    return v;
}

// Reports the start as position 0 and the end as 2. A false from the callback stops the walk and
// is passed back, which is how a caller learns that it was cut short.
bool vdLineSpan::ForEachPolygonPoint(vdPolygonPointFn fn, void* context, bool, double) const {
    if (!fn(start_, 0, *this, 1, context)) return false;
    return fn(end_, 2, *this, 1, context);
}

bool vdLineSpan::SplitAtParameter(double t, std::unique_ptr<vdSpan>& first,
                                  std::unique_ptr<vdSpan>& second) const {
    bool result = false;
    if (SplitAtEnd(t, first, second, result)) return result;
    // Both halves get the same computed point, z included, so they meet exactly.
    const gePoint3 p = LinePoint3D(t);
    first = std::make_unique<vdLineSpan>(start_, p);
    second = std::make_unique<vdLineSpan>(p, end_);
    return true;
}

// ---- vdTabLineSpan -------------------------------------------------------------

vdTabLineSpan::vdTabLineSpan(const gePoint3& start, const gePoint3& end, double thickness)
    : vdLineSpan(start, end, vdSpanType::TabLine), thickness_(thickness) {}

// The parameters are fractions of the thickness, hence the limit to 0 through 1.
void vdTabLineSpan::Set3dTabParameters(double startZ, double endZ) {
    startZParameter_ = std::clamp(startZ, 0.0, 1.0);
    endZParameter_ = std::clamp(endZ, 0.0, 1.0);
}

// With thickness 3 and a start parameter of 0.5, absolute sets the start's z to 1.5, while
// relative adds 1.5 to it. The relative form therefore accumulates when applied repeatedly.
void vdTabLineSpan::ApplyZParameters(bool absolute) {
    gePoint3 s = start_, e = end_;
    const double zs = startZParameter_ * thickness_, ze = endZParameter_ * thickness_;
    s.z = absolute ? zs : s.z + zs;
    e.z = absolute ? ze : e.z + ze;
    SetStartPoint3D(s);
    SetEndPoint3D(e);
}

void vdTabLineSpan::Serialize(arArchive& ar) {
    vdLineSpan::Serialize(ar);
    if (ar.IsStoring()) {
        ar << std::int32_t(2) << thickness_ << startZParameter_ << endZParameter_;
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version > 2) throw arException("vdTabLineSpan::Serialize - wrong version");
    ar >> thickness_;
    // Version 1 has no z parameters; the object then keeps the values it already had.
    if (version >= 2) ar >> startZParameter_ >> endZParameter_;
}

std::unique_ptr<vdSpan> vdTabLineSpan::Clone() const {
    return std::make_unique<vdTabLineSpan>(start_, end_, thickness_);
}

bool vdTabLineSpan::SplitAtParameter(double t, std::unique_ptr<vdSpan>& first,
                                     std::unique_ptr<vdSpan>& second) const {
    bool result = false;
    if (SplitAtEnd(t, first, second, result)) return result;
    const gePoint3 p = LinePoint3D(t);
    // Interpolates the z parameter at the cut so that the halves agree there: from 0.2 to 0.8 with
    // t = 0.25 it is 0.35, the end of the first half and the start of the second.
    const double zMid = startZParameter_ + t * (endZParameter_ - startZParameter_);
    auto a = std::make_unique<vdTabLineSpan>(start_, p, thickness_);
    auto b = std::make_unique<vdTabLineSpan>(p, end_, thickness_);
    a->Set3dTabParameters(startZParameter_, zMid);
    b->Set3dTabParameters(zMid, endZParameter_);
    first = std::move(a);
    second = std::move(b);
    return true;
}
