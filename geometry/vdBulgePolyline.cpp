/*
 * Keeps a polyline of lines, bulge arcs and cubic Béziers as one flat byte block: a header, one
 * record per segment, then a terminator record that says open or closed. Every read and write of a
 * field goes through byte offsets into that block, so saving is a plain copy and loading is a copy
 * followed by checks. A segment runs from its own vertex to the next one, which is why the
 * terminator's point matters. Flattening sends each segment's points to a callback with a role (0
 * start, 1 between, 2 end), and the flattened and fitted copies are first gathered as pieces, then
 * rebuilt as a new record.
 */
#include "vdBulgePolyline.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "arArchive.h"
#include "geIntersect.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContour.h"

static_assert(std::endian::native == std::endian::little,
              "the block is read and written as host values in little-endian order");

namespace {

// Header fields.
constexpr std::size_t kByteSizeAt = 0;
constexpr std::size_t kOneAt = 4;
constexpr std::size_t kUuidAt = 8;
constexpr std::size_t kCountAt = 24;
constexpr std::size_t kZAt = 32;
constexpr std::size_t kCachesAt = 40;    // seven doubles up to offset 96
constexpr std::size_t kCacheCount = 7;

// Vertex fields.
constexpr std::size_t kXAt = 0;
constexpr std::size_t kYAt = 8;
// Offsets 16 to 47 are shared: the vertex kind decides whether they are read as a bulge or as two
// control points. The bulge has offset 16 to itself, so storing an arc's midpoint at 24 and 32
// does not disturb it.
constexpr std::size_t kBulgeAt = 16;     // also control 1 x
constexpr std::size_t kC1YAt = 24;       // also the arc's midpoint x
constexpr std::size_t kC2XAt = 32;       // also the arc's midpoint y
constexpr std::size_t kC2YAt = 40;
constexpr std::size_t kFlagsAt = 48;

// The kind is the low four bits of the flag word. SetKind leaves the bits above as they are, so
// always mask before comparing kinds.
constexpr std::uint32_t kKindMask = 0xF;

// Points closer than this make a closed polyline from a point list.
constexpr double kClosedTolerance = 1e-8;

// Limits of one segment's walk. Each halving of a Bézier quarters its distance
// from the chord, so 16 levels flatten a curve 4^16 (about 4e9) times the
// tolerance; an arc is held to as many pieces. Both limits are reached only by
// sizes that no profile has against its tolerance, or by damaged numbers, and
// keep the walk finite there: without them a Bézier that never measures flat
// would be halved 2^100 times and an arc whose tolerance is lost in its
// radius would be cut into infinitely many pieces.
constexpr int kMaxBezierDepth = 16;
// A double, because the piece count it limits can be infinite before the limit is applied.
constexpr double kMaxArcPieces = 65536.0;
static_assert(vdBulgePolyline::kMaxSegmentPoints == (1 << kMaxBezierDepth) + 1);

// DBL_MAX, the mark of an unset coordinate, is finite and passes this test.
bool Finite(const gePoint2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// What the emitting functions need for one segment: the callback with its user pointer, the vertex
// the segment starts at, and the tolerance. A callback that returns false ends the walk, so each
// function hands that false straight up.
struct Emitter {
    vdBulgeEmitFn fn;
    void* user;
    int vertex;
    double tol;
};

// With wholeArc set, the two points stand for an arc that was not cut up, and the receiver must
// take the bulge from the vertex. A chord that replaces a degenerate arc is sent with false, so it
// counts as a line.
bool EmitLine(const Emitter& e, const gePoint2& p0, const gePoint2& p1, bool wholeArc) {
    return e.fn(p0, 0, e.vertex, wholeArc, e.user) && e.fn(p1, 2, e.vertex, wholeArc, e.user);
}

bool EmitArc(const Emitter& e, const gePoint2& p0, const gePoint2& p1, double bulge) {
    gePoint2 centre;
    const double radius = vdBulgePolyline::ArcCentreAndRadius(p0, p1, bulge, centre);
    if (radius == 0.0) return EmitLine(e, p0, p1, false);
    // A positive bulge runs counterclockwise from p0 to p1 and a negative one clockwise. Swapping
    // the ends for the negative case gives a counterclockwise angle either way.
    const double sweep = bulge > 0.0 ? CCWAngleAboutCentre(p0, centre, p1) : CCWAngleAboutCentre(p1, centre, p0);
    // Half the angle of a chord whose sagitta is half the tolerance,
    // acos(1 - tol / 2R), written as 2 asin(sqrt(tol / 4R)): the same angle, but
    // it does not round to 0 when the tolerance is tiny against the radius, and a
    // tolerance beyond the whole circle (where acos has no value) gives a half turn.
    const double half = 2.0 * std::asin(std::min(1.0, std::sqrt(e.tol / (4.0 * radius))));
    // For a half circle of radius 1 (bulge 1) and a tolerance of 0.01, half is about 0.1 and the
    // sweep 3.1416, so 3.1416 / 0.2 = 15.7 is rounded up to 16 pieces.
    double k = std::ceil(sweep / (2.0 * half));
    // NaN (a radius or sweep that overflowed) and one piece both make a chord.
    if (!(k > 1.0)) return EmitLine(e, p0, p1, false);
    // When the half angle is 0 the count is infinite here, so it has to be limited before the loop
    // divides by it.
    k = std::min(k, kMaxArcPieces);
    if (!e.fn(p0, 0, e.vertex, false, e.user)) return false;
    // The loop stops a tenth of a step before 1, so rounding in i / k cannot add a point almost on
    // top of p1. With 16 pieces the limit is 0.99375: 15/16 is sent, 16/16 is not, and p1 itself
    // then goes out exactly as stored.
    const double last = 1.0 - 0.1 / k;
    for (int i = 1;; ++i) {
        const double t = i / k;
        if (!(t < last)) break;
        if (!e.fn(vdBulgePolyline::ArcPointAtParameter(p0, p1, bulge, t), 1, e.vertex, false, e.user))
            return false;
    }
    return e.fn(p1, 2, e.vertex, false, e.user);
}

// The limit is squared because BezierFlatness measures a squared distance. The emitter is held by
// reference and must outlive the walk.
struct BezierWalk {
    const Emitter& e;
    double limit;  // tol squared
};

// `last` marks the piece that ends at the segment's end: it alone reports the
// last role, even when the curve passes through its end point before.
bool Subdivide(const BezierWalk& w, const vdBezierRecord& r, int depth, bool last) {
    // The whole curve is measured at depth 1, and pieces at depth 17 are sent unmeasured, so at
    // most 2^16 pieces come out.
    ++depth;
    // Each final piece sends only its end, since its start was sent by the piece before it or by
    // EmitBezier. Written this way round, a NaN measure fails the test and the piece is halved
    // until the depth limit stops it.
    if (depth > kMaxBezierDepth || BezierFlatness(r, w.limit) < w.limit)
        return w.e.fn(r[3], last ? 2 : 1, w.e.vertex, false, w.e.user);
    vdBezierRecord left, right;
    BezierSplit(r, 0.5, left, right);
    if (!Subdivide(w, left, depth, false)) return false;
    return Subdivide(w, right, depth, last);
}

bool EmitBezier(const Emitter& e, const vdBezierRecord& r) {
    if (!e.fn(r[0], 0, e.vertex, false, e.user)) return false;
    // A curve whose points all coincide with its start within the tolerance is reported as just
    // its two ends, so the segment still has a start and an end role.
    if (r[1].IsCoincident(r[0], e.tol) && r[2].IsCoincident(r[0], e.tol) && r[3].IsCoincident(r[0], e.tol))
        return e.fn(r[3], 2, e.vertex, false, e.user);
    return Subdivide(BezierWalk{e, e.tol * e.tol}, r, 0, true);
}

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

// ---- raw fields -----------------------------------------------------------------------

double vdBulgePolyline::GetDouble(std::size_t offset) const {
    // Copying the bytes avoids reading a double through a byte pointer, which the language does
    // not allow. The offset is not checked in any of these four accessors, so callers must have
    // validated the vertex first.
    double v;
    std::memcpy(&v, bytes_.data() + offset, sizeof v);
    return v;
}

void vdBulgePolyline::PutDouble(std::size_t offset, double v) {
    std::memcpy(bytes_.data() + offset, &v, sizeof v);
}

std::int32_t vdBulgePolyline::GetInt(std::size_t offset) const {
    std::int32_t v;
    std::memcpy(&v, bytes_.data() + offset, sizeof v);
    return v;
}

void vdBulgePolyline::PutInt(std::size_t offset, std::int32_t v) {
    std::memcpy(bytes_.data() + offset, &v, sizeof v);
}

int vdBulgePolyline::ByteSize() const { return GetInt(kByteSizeAt); }
int vdBulgePolyline::SegmentCount() const { return GetInt(kCountAt); }
double vdBulgePolyline::Z() const { return GetDouble(kZAt); }

utUuid vdBulgePolyline::Uuid() const {
    utUuid u;
    std::memcpy(u.bytes, bytes_.data() + kUuidAt, sizeof u.bytes);
    return u;
}

// DBL_MAX fills the seven doubles from offset 40 up to 96. Make does this for a new record and
// Scale after changing the coordinates.
void vdBulgePolyline::ResetCaches() {
    for (std::size_t i = 0; i < kCacheCount; ++i) PutDouble(kCachesAt + 8 * i, DBL_MAX);
}

// ---- making records -----------------------------------------------------------------------

std::unique_ptr<vdBulgePolyline> vdBulgePolyline::Make(int segments, double z) {
    // The count is checked before a size is worked out from it. Failure, whether a bad count or no
    // memory, is a null result and never an exception for lack of memory.
    if (segments < 0 || segments > kMaxSegments) return nullptr;
    try {
        const std::size_t size = ByteSizeFor(segments);
        std::unique_ptr<vdBulgePolyline> p(new vdBulgePolyline(std::vector<std::uint8_t>(size, 0)));
        p->PutInt(kByteSizeAt, static_cast<std::int32_t>(size));
        p->PutInt(kOneAt, 1);
        utUuid u;
        // Every record built here gets a fresh identifier, and so do the flattened and fitted
        // copies, which are built through Make. Clone copies the block and keeps the old one.
        CreateUuid(u);
        std::memcpy(p->bytes_.data() + kUuidAt, u.bytes, sizeof u.bytes);
        p->PutInt(kCountAt, segments);
        p->PutDouble(kZAt, z);
        p->ResetCaches();
        return p;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Only vertex 0 is filled in. With no segments it is also the terminator, so the record is
// complete as an open polyline of one point, and an x of DBL_MAX leaves the start for
// SetStartPoint to supply. With segments, the caller must still set each vertex and finish with
// SetEnd.
std::unique_ptr<vdBulgePolyline> NewBulgePolyline(int segments, double x, double y, double z) {
    std::unique_ptr<vdBulgePolyline> p = vdBulgePolyline::Make(segments, z);
    if (!p) return nullptr;
    p->SetKind(0, vdBulgePolyline::kOpenEnd);
    p->SetVertexPoint(0, {x, y});
    return p;
}

// n + 1 points give n lines. Four points whose last coincides with the first become three lines
// and a closed terminator at vertex 3, which still stores the last point as given. Fewer than two
// points give null, and testing that first keeps size() - 1 from wrapping round.
std::unique_ptr<vdBulgePolyline> BulgePolylineFromPoints(const std::vector<gePoint2>& points) {
    if (points.size() <= 1 || points.size() - 1 > static_cast<std::size_t>(vdBulgePolyline::kMaxSegments))
        return nullptr;
    const int n = static_cast<int>(points.size()) - 1;
    std::unique_ptr<vdBulgePolyline> p = NewBulgePolyline(n, points[0].x, points[0].y, 0.0);
    if (!p) return nullptr;
    for (int i = 0; i < n; ++i) {
        p->SetVertexPoint(i, points[i]);
        p->SetLine(i);
    }
    // SetEnd resets the terminator's point to unset, so the point has to be written after it. In
    // the other order the last segment would lose its end.
    p->SetEnd(n, points.front().IsCoincident(points.back(), kClosedTolerance));
    p->SetVertexPoint(n, points.back());
    return p;
}

// Each span supplies only its start, because its end is the next vertex; the contour supplies the
// last end. The height is taken from the contour's start alone, since a record holds a single z.
std::unique_ptr<vdBulgePolyline> BulgePolylineFromContour(const vdContour* contour) {
    if (!contour || contour->IsEmpty() || contour->IsSinglePoint()) return nullptr;
    const int n = contour->Count();
    std::unique_ptr<vdBulgePolyline> p = NewBulgePolyline(n, 0.0, 0.0, contour->StartPoint3D().z);
    if (!p) return nullptr;
    int i = 0;
    for (vdContour::Position pos = contour->GetHeadPosition(); pos; ++i) {
        const vdSpan* span = contour->GetNext(pos);
        p->SetVertexPoint(i, span->StartPoint2D());
        // Every arc kind (lead-ins and overcuts too) keeps its curve: a chord in
        // its place would change the shape.
        if (const auto* arc = dynamic_cast<const vdArcSpan*>(span); arc && span->IsArcType())
            p->SetArc(i, arc->Bulge());
        else if (span->IsBezierType())
            p->SetBezier(i, span->GetControlPointPosition(0), span->GetControlPointPosition(1));
        else
            p->SetLine(i);
    }
    p->SetEnd(n, contour->IsClosed());
    p->SetVertexPoint(n, contour->EndPoint2D());
    return p;
}

// Takes a copy of the block only after its size, stated size and segment count agree, then checks
// the contents in the copy. The order matters: the length is tested before any field is read, and
// the exact match with the count ensures that every vertex offset used afterwards lies inside the
// block. The error text is written only on refusal.
std::unique_ptr<vdBulgePolyline> vdBulgePolyline::FromBytes(std::span<const std::uint8_t> bytes,
                                                            std::string* error) {
    const std::size_t present = bytes.size();
    const std::size_t smallest = ByteSizeFor(0);
    if (present < smallest) {
        SetError(error, "Bulge polyline block of " + std::to_string(present) +
                            " bytes is shorter than the smallest record (" + std::to_string(smallest) + " bytes)");
        return nullptr;
    }
    std::int32_t stated, count;
    std::memcpy(&stated, bytes.data() + kByteSizeAt, sizeof stated);
    std::memcpy(&count, bytes.data() + kCountAt, sizeof count);
    if (stated < 0 || static_cast<std::size_t>(stated) != present) {
        SetError(error, "Bulge polyline block states " + std::to_string(stated) + " bytes but holds " +
                            std::to_string(present));
        return nullptr;
    }
    if (count < 0) {
        SetError(error, "Bulge polyline block has a negative segment count (" + std::to_string(count) + ")");
        return nullptr;
    }
    // The upper limit is tested first, so ByteSizeFor never sees an excessive count. The match is
    // exact, so a block with spare bytes at the end is refused as well.
    if (count > kMaxSegments || ByteSizeFor(count) != present) {
        SetError(error, "Bulge polyline block of " + std::to_string(present) + " bytes cannot hold " +
                            std::to_string(count) + " segments");
        return nullptr;
    }
    std::unique_ptr<vdBulgePolyline> p;
    try {
        p.reset(new vdBulgePolyline(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    } catch (const std::bad_alloc&) {
        SetError(error, "Bulge polyline block: out of memory");
        return nullptr;
    }
    if (!std::isfinite(p->Z())) {
        SetError(error, "Bulge polyline block has a height that is not a number");
        return nullptr;
    }
    // The loop includes the terminator, which must have an end kind, while the vertices before it
    // must not. Only the fields that a kind uses are tested: what a line has in its bulge bytes
    // may be anything.
    for (int i = 0; i <= count; ++i) {
        const int kind = p->VertexKind(i);
        const std::string where = "Bulge polyline block: vertex " + std::to_string(i);
        if (i < count && kind > kBezier) {
            SetError(error, where + " has kind " + std::to_string(kind) + ", not a line, arc or Bezier");
            return nullptr;
        }
        if (i == count && kind != kOpenEnd && kind != kClosedEnd) {
            SetError(error, where + " ends the polyline but has kind " + std::to_string(kind));
            return nullptr;
        }
        bool finite = Finite(p->VertexPoint(i));
        if (kind == kArc) finite = finite && std::isfinite(p->Bulge(i));
        if (kind == kBezier) finite = finite && Finite(p->ControlPoint1(i)) && Finite(p->ControlPoint2(i));
        if (!finite) {
            SetError(error, where + " holds a coordinate that is not a finite number");
            return nullptr;
        }
    }
    return p;
}

// Copies the block as it stands, with its identifier and cached values.
std::unique_ptr<vdBulgePolyline> vdBulgePolyline::Clone() const {
    try {
        // The size comes from the segment count; the block is checked to match it
        // whenever it enters from outside.
        std::vector<std::uint8_t> copy(ByteSizeFor(SegmentCount()), 0);
        std::copy_n(bytes_.begin(), std::min(copy.size(), bytes_.size()), copy.begin());
        return std::unique_ptr<vdBulgePolyline>(new vdBulgePolyline(std::move(copy)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- vertices ---------------------------------------------------------------------------------

int vdBulgePolyline::VertexKind(int vertex) const {
    // The -1 for an index out of range equals no kind, so PointCount answers 0 and EmitSegment
    // refuses without range checks of their own.
    return ValidVertex(vertex) ? static_cast<int>(FlagWord(vertex) & kKindMask) : -1;
}

std::uint32_t vdBulgePolyline::FlagWord(int vertex) const {
    if (!ValidVertex(vertex)) return 0;
    std::uint32_t f;
    std::memcpy(&f, bytes_.data() + VertexOffset(vertex) + kFlagsAt, sizeof f);
    return f;
}

// Replaces the low four bits only: a word of 0x35 given kind 2 becomes 0x32. The index is not
// checked before the write, so it must be valid.
void vdBulgePolyline::SetKind(int vertex, int kind) {
    const std::uint32_t f = (FlagWord(vertex) & ~kKindMask) | (static_cast<std::uint32_t>(kind) & kKindMask);
    std::memcpy(bytes_.data() + VertexOffset(vertex) + kFlagsAt, &f, sizeof f);
}

gePoint2 vdBulgePolyline::VertexPoint(int vertex) const {
    if (!ValidVertex(vertex)) return {};
    const std::size_t o = VertexOffset(vertex);
    return {GetDouble(o + kXAt), GetDouble(o + kYAt)};
}

double vdBulgePolyline::Bulge(int vertex) const {
    return ValidVertex(vertex) ? GetDouble(VertexOffset(vertex) + kBulgeAt) : 0.0;
}

gePoint2 vdBulgePolyline::ControlPoint1(int vertex) const {
    if (!ValidVertex(vertex)) return {};
    const std::size_t o = VertexOffset(vertex);
    return {GetDouble(o + kBulgeAt), GetDouble(o + kC1YAt)};
}

gePoint2 vdBulgePolyline::ControlPoint2(int vertex) const {
    if (!ValidVertex(vertex)) return {};
    const std::size_t o = VertexOffset(vertex);
    return {GetDouble(o + kC2XAt), GetDouble(o + kC2YAt)};
}

bool vdBulgePolyline::SetVertexPoint(int vertex, const gePoint2& p) {
    if (!ValidVertex(vertex)) return false;
    const std::size_t o = VertexOffset(vertex);
    PutDouble(o + kXAt, p.x);
    PutDouble(o + kYAt, p.y);
    return true;
}

bool vdBulgePolyline::SetLine(int vertex) {
    if (!ValidVertex(vertex)) return false;
    SetKind(vertex, kLine);
    return true;
}

bool vdBulgePolyline::SetArc(int vertex, double bulge) {
    if (!ValidVertex(vertex)) return false;
    PutDouble(VertexOffset(vertex) + kBulgeAt, bulge);
    SetKind(vertex, kArc);
    return true;
}

bool vdBulgePolyline::SetBezier(int vertex, const gePoint2& control1, const gePoint2& control2) {
    if (!ValidVertex(vertex)) return false;
    const std::size_t o = VertexOffset(vertex);
    PutDouble(o + kBulgeAt, control1.x);
    PutDouble(o + kC1YAt, control1.y);
    PutDouble(o + kC2XAt, control2.x);
    PutDouble(o + kC2YAt, control2.y);
    SetKind(vertex, kBezier);
    return true;
}

// Marks the terminator and unsets its point. Call it before SetVertexPoint on the same vertex.
bool vdBulgePolyline::SetEnd(int vertex, bool closed) {
    if (!ValidVertex(vertex)) return false;
    SetKind(vertex, closed ? kClosedEnd : kOpenEnd);
    SetVertexPoint(vertex, gePoint2{});
    return true;
}

// Clears the whole flag word, unlike SetKind, which keeps the bits above the kind.
bool vdBulgePolyline::ClearFlags(int vertex) {
    if (!ValidVertex(vertex)) return false;
    const std::uint32_t zero = 0;
    std::memcpy(bytes_.data() + VertexOffset(vertex) + kFlagsAt, &zero, sizeof zero);
    return true;
}

// ---- queries and changes --------------------------------------------------------------------------

bool vdBulgePolyline::IsClosed() const { return VertexKind(SegmentCount()) == kClosedEnd; }

bool vdBulgePolyline::ContainsBeziers() const {
    const int n = SegmentCount();
    for (int i = 0; i < n; ++i)
        if (VertexKind(i) == kBezier) return true;
    return false;
}

// Works only on an open record with no segments whose x is still DBL_MAX, so a start that is
// already known is not overwritten.
bool vdBulgePolyline::SetStartPoint(double x, double y) {
    if (SegmentCount() != 0 || VertexKind(0) != kOpenEnd || VertexPoint(0).x != DBL_MAX) return false;
    return SetVertexPoint(0, {x, y});
}

// The points a vertex owns: its own, plus the midpoint of an arc or the two control points of a
// Bézier. A closed end owns none, as its point repeats the start. A line, an arc and a Bézier make
// 6 points when closed and 7 when open.
int vdBulgePolyline::PointCount(int vertex) const {
    switch (VertexKind(vertex)) {
    case kLine:
    case kOpenEnd: return 1;
    case kArc: return 2;
    case kBezier: return 3;
    default: return 0;
    }
}

// Turns a running point number into a vertex and a point within it by taking off each vertex's
// count. For a line, an arc and an open end the counts are 1, 2, 1: index 2 leaves 1 after the
// line, which is sub-index 1 of vertex 1, the arc's midpoint. If the index is out of range, both
// outputs are 0.
bool vdBulgePolyline::PointAt(int index, int& vertex, int& subIndex) const {
    vertex = 0;
    subIndex = 0;
    if (index < 0) return false;
    const int n = SegmentCount();
    for (int i = 0; i <= n; ++i) {
        const int count = PointCount(i);
        if (index < count) {
            vertex = i;
            subIndex = index;
            return true;
        }
        index -= count;
    }
    return false;
}

// Not const, because asking for an arc's midpoint also stores it in the block. The midpoint is
// worked out anew at each call, so it follows changes to the ends or the bulge.
gePoint2 vdBulgePolyline::GetPoint(int vertex, int subIndex) {
    if (!ValidVertex(vertex)) return {};
    if (subIndex == 0) return VertexPoint(vertex);
    switch (VertexKind(vertex)) {
    case kArc: {
        // The terminator has no next point; an arc kind there is damage.
        if (vertex >= SegmentCount()) return VertexPoint(vertex);
        const gePoint2 mid = ArcMidPoint(vertex);
        PutDouble(VertexOffset(vertex) + kC1YAt, mid.x);
        PutDouble(VertexOffset(vertex) + kC2XAt, mid.y);
        return mid;
    }
    case kBezier: return subIndex == 1 ? ControlPoint1(vertex) : ControlPoint2(vertex);
    default: return VertexPoint(vertex);
    }
}

// A bulge is a ratio of lengths and stays the same under scaling. A negative factor turns the
// plane by half a turn rather than mirroring it, so the arc direction holds too. The height is not
// scaled.
void vdBulgePolyline::Scale(double factor) {
    // An unset coordinate means "not known yet" (SetEnd, or a start point still
    // to come): scaling would turn it into infinity and lose that meaning.
    auto scale = [&](std::size_t offset) {
        const double v = GetDouble(offset);
        if (v != DBL_MAX) PutDouble(offset, v * factor);
    };
    const int n = SegmentCount();
    for (int i = 0; i <= n; ++i) {
        const std::size_t o = VertexOffset(i);
        scale(o + kXAt);
        scale(o + kYAt);
        if (VertexKind(i) == kBezier)
            for (std::size_t at : {kBulgeAt, kC1YAt, kC2XAt, kC2YAt}) scale(o + at);
    }
    ResetCaches();
}

// Compares the segments only: the height, the identifier, the flag bits above the kind and the
// open or closed state play no part. Vertex i + 1 is compared as well so that the last segment's
// end, stored in the terminator, is covered. The bulge test is written so that NaN counts as
// different.
bool vdBulgePolyline::IsEqual(const vdBulgePolyline* other, double tol) const {
    if (other == this) return true;
    if (!other || other->SegmentCount() != SegmentCount()) return false;
    const int n = SegmentCount();
    for (int i = 0; i < n; ++i) {
        const int kind = VertexKind(i);
        if (kind != other->VertexKind(i)) return false;
        if (!VertexPoint(i).IsCoincident(other->VertexPoint(i), tol)) return false;
        if (!VertexPoint(i + 1).IsCoincident(other->VertexPoint(i + 1), tol)) return false;
        if (kind == kArc && !(std::fabs(Bulge(i) - other->Bulge(i)) <= tol)) return false;
        if (kind == kBezier && (!ControlPoint1(i).IsCoincident(other->ControlPoint1(i), tol) ||
                                !ControlPoint2(i).IsCoincident(other->ControlPoint2(i), tol)))
            return false;
    }
    return true;
}

// ---- walking the segments ----------------------------------------------------------------------

bool vdBulgePolyline::EmitSegment(int vertex, vdBulgeEmitFn fn, void* user, double tol, bool keepArcs) const {
    // All the numbers a segment uses are checked before its first callback, so a refused segment
    // reports nothing. A false result may mean a refusal or a callback that asked to stop; the two
    // look the same to the caller.
    const Emitter e{fn, user, vertex, tol};
    const gePoint2 p0 = VertexPoint(vertex), p1 = VertexPoint(vertex + 1);
    if (!Finite(p0) || !Finite(p1)) return false;
    switch (VertexKind(vertex)) {
    case kLine: return EmitLine(e, p0, p1, false);
    case kArc: {
        const double b = Bulge(vertex);
        if (!std::isfinite(b)) return false;
        return keepArcs ? EmitLine(e, p0, p1, true) : EmitArc(e, p0, p1, b);
    }
    case kBezier: {
        const vdBezierRecord r{p0, ControlPoint1(vertex), ControlPoint2(vertex), p1};
        if (!Finite(r[1]) || !Finite(r[2])) return false;
        return EmitBezier(e, r);
    }
    default: return false;  // a terminator or an unknown kind is no segment
    }
}

bool vdBulgePolyline::ForEachPoint(vdBulgeEmitFn fn, void* user, double tol, bool keepArcs) const {
    const int n = SegmentCount();
    // Written as a negated comparison so that a NaN tolerance is refused too. If a later segment
    // fails, the points of those before it have already been reported.
    if (!(tol > 0.0) || n <= 0 || !fn) return false;
    for (int i = 0; i < n; ++i)
        if (!EmitSegment(i, fn, user, tol, keepArcs)) return false;
    return true;
}

bool vdBulgePolyline::Polygonize(std::vector<gePoint2>& out, double tol) const {
    // The output is emptied first, and after a failure it may hold the points gathered so far. A
    // closed square of four lines gives 4 points, beginning with vertex 1 and ending with the
    // closing point; the same square left open gives 5.
    out.clear();
    if (!(tol > 0.0)) return false;
    const bool open = !IsClosed();
    try {
        return ForEachPoint(
            [&](const gePoint2& p, int role, int vertex, bool) {
                // Each segment starts where the one before ended: only the very
                // first start of an open polyline is a point of its own.
                if (role != 0 || (open && vertex == 0)) out.push_back(p);
                return true;
            },
            tol, false);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Builds a record from piece ends: each end becomes the next vertex, and the first start comes
// from this polyline. Any piece kind other than an arc is stored as a line.
std::unique_ptr<vdBulgePolyline> vdBulgePolyline::FromPieces(const std::vector<Piece>& pieces) const {
    if (pieces.empty() || pieces.size() > static_cast<std::size_t>(kMaxSegments)) return nullptr;
    const int m = static_cast<int>(pieces.size());
    std::unique_ptr<vdBulgePolyline> copy = Make(m, Z());
    if (!copy) return nullptr;
    for (int j = 0; j < m; ++j) {
        copy->SetVertexPoint(j, j == 0 ? VertexPoint(0) : pieces[j - 1].end);
        if (pieces[j].kind == kArc) copy->SetArc(j, pieces[j].bulge);
        else copy->SetLine(j);
    }
    // The terminator is copied whole, so the open or closed state, the other flag bits and the
    // exact end point carry over. The end of the last piece is therefore not used.
    std::memcpy(copy->bytes_.data() + copy->VertexOffset(m), bytes_.data() + VertexOffset(SegmentCount()),
                kVertexBytes);
    return copy;
}

std::unique_ptr<vdBulgePolyline> vdBulgePolyline::CreatePolygonizedCopy(bool flattenArcs, double tol) const {
    const int n = SegmentCount();
    if (!(tol > 0.0) || n <= 0) return nullptr;
    std::vector<Piece> pieces;
    try {
        const bool ok = ForEachPoint(
            [&](const gePoint2& p, int role, int vertex, bool wholeArc) {
                // Each point after a start closes one piece, so a line followed by a Bézier cut in
                // four gives five lines. An arc kept whole arrives as a single end point and takes
                // its bulge from the source vertex.
                if (role != 0) pieces.push_back({p, wholeArc ? kArc : kLine, wholeArc ? Bulge(vertex) : 0.0});
                return true;
            },
            tol, !flattenArcs);
        if (!ok) return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return FromPieces(pieces);
}

// ---- fitting Béziers ---------------------------------------------------------------------------

namespace {
// One pointer shared by all polylines, with no lock. ApproximateBeziers tests it for null;
// AppendFittedRun calls it without a test, so it must stay installed while an approximation runs.
vdBezierFitFn g_bezierFitter = nullptr;
}  // namespace

void SetBezierFitter(vdBezierFitFn fit) { g_bezierFitter = fit; }
vdBezierFitFn GetBezierFitter() { return g_bezierFitter; }

// Fits the segments first to last - 1, all of them Béziers, as one contour and appends the result
// to pieces. The caller has already checked the run's start point. On failure some pieces may have
// been added, so the caller must drop the list.
bool vdBulgePolyline::AppendFittedRun(int first, int last, double tol, std::vector<Piece>& pieces,
                                      std::string* reason) const {
    vdContour curves(tol);
    bool built = curves.AppendPoint(VertexPoint(first));
    for (int k = first; built && k < last; ++k) {
        const gePoint2 end = VertexPoint(k + 1), c1 = ControlPoint1(k), c2 = ControlPoint2(k);
        if (!Finite(end) || !Finite(c1) || !Finite(c2)) {
            SetError(reason, "a Bézier segment has a number that is not finite");
            return false;
        }
        built = curves.BezierTo(end, c1, c2);
    }
    if (!built) {
        SetError(reason, "the Bézier segments could not be made into a contour");
        return false;
    }
    const std::unique_ptr<vdContour> fitted = g_bezierFitter(curves, tol);
    if (!fitted || fitted->IsEmpty()) {
        SetError(reason, "the Bézier segments could not be fitted with lines and arcs");
        return false;
    }
    // The fitted run must join its neighbours: it may not start or end farther
    // from the run's ends than the tolerance, and the vertices it shares with them
    // are kept exactly (its first start is the previous piece's end, its last end
    // is replaced by the run's end).
    const gePoint2 runEnd = VertexPoint(last);
    if (!fitted->StartPoint2D().IsCoincident(VertexPoint(first), tol) ||
        !fitted->EndPoint2D().IsCoincident(runEnd, tol)) {
        SetError(reason, "the fitted lines and arcs do not join the segments around them");
        return false;
    }
    for (vdContour::Position pos = fitted->GetHeadPosition(); pos;) {
        const vdSpan* span = fitted->GetNext(pos);
        // The position is null once the last span has been taken, and that span ends at the run's
        // stored vertex instead of the fitted end. An arc moved this way keeps its bulge.
        const gePoint2 end = pos ? span->EndPoint2D() : runEnd;
        const auto* arc = dynamic_cast<const vdArcSpan*>(span);
        if (arc && span->IsArcType() && std::isfinite(arc->Bulge()) && Finite(end)) {
            pieces.push_back({end, kArc, arc->Bulge()});
        } else if (span->IsLineType() && Finite(end)) {
            pieces.push_back({end, kLine, 0.0});
        } else {
            SetError(reason, "the fit answered a span that is not a finite line or arc");
            return false;
        }
    }
    return true;
}

// Replaces each unbroken run of Béziers by fitted lines and arcs and passes the other segments
// through unchanged. It is all or nothing: any failure gives null with a reason, and this polyline
// is not altered.
std::unique_ptr<vdBulgePolyline> vdBulgePolyline::ApproximateBeziers(int mode, double tol, std::string* reason) const {
    const int n = SegmentCount();
    if (mode != kApproximateLinesAndArcs) {
        SetError(reason, "unknown approximation mode");
        return nullptr;
    }
    if (!(tol > 0.0) || !std::isfinite(tol) || n <= 0) {
        SetError(reason, n <= 0 ? "the polyline has no segments" : "the tolerance is not a positive number");
        return nullptr;
    }
    if (!g_bezierFitter) {
        SetError(reason, "no Bézier fitter is installed");
        return nullptr;
    }
    // Only vertex 0 needs a test here, because every later vertex is tested as the end of the
    // segment before it.
    if (!Finite(VertexPoint(0))) {
        SetError(reason, "the first point is not finite");
        return nullptr;
    }
    std::vector<Piece> pieces;
    try {
        for (int i = 0; i < n;) {
            const int kind = VertexKind(i);
            const gePoint2 end = VertexPoint(i + 1);
            if (kind == kBezier) {
                // Neighbouring Béziers go to the fitter together. For the kinds line, Bézier,
                // Bézier, arc the run found at i = 1 has last = 3, so it covers segments 1 and 2
                // and the loop resumes at the arc.
                int last = i + 1;
                while (last < n && VertexKind(last) == kBezier) ++last;
                if (!AppendFittedRun(i, last, tol, pieces, reason)) return nullptr;
                i = last;
                continue;
            }
            if ((kind != kLine && kind != kArc) || !Finite(end) || (kind == kArc && !std::isfinite(Bulge(i)))) {
                SetError(reason, "a vertex is not a finite line, arc or Bézier segment");
                return nullptr;
            }
            pieces.push_back({end, kind, kind == kArc ? Bulge(i) : 0.0});
            ++i;
        }
    } catch (const std::bad_alloc&) {
        SetError(reason, "out of memory");
        return nullptr;
    }
    std::unique_ptr<vdBulgePolyline> copy = FromPieces(pieces);
    if (!copy) SetError(reason, "the approximation is too large or memory ran out");
    return copy;
}

// ---- arc formulas --------------------------------------------------------------------------------

gePoint2 vdBulgePolyline::ArcMidPoint(const gePoint2& p0, const gePoint2& p1, double bulge) {
    // The bulge is the arc's height over half its chord, so the midpoint lies that many half
    // chords away from the chord's middle, to the right of the direction of travel when positive.
    // From (0, 0) to (2, 0) with bulge 0.5 the result is (1, -0.5); bulge 1 is a half circle.
    const gePoint2 m{(p0.x + p1.x) * 0.5, (p0.y + p1.y) * 0.5};
    const geVector2 v = m - p0;
    return {m.x + bulge * v.y, m.y - bulge * v.x};
}

double vdBulgePolyline::ArcCentreAndRadius(const gePoint2& p0, const gePoint2& p1, double bulge,
                                           gePoint2& centre) {
    const gePoint2 m{(p0.x + p1.x) * 0.5, (p0.y + p1.y) * 0.5};
    const geVector2 v = m - p0;
    const double a = v.Length(), s = a * bulge;
    // Coincident ends or a zero bulge leave no circle. Radius 0 tells EmitArc to draw the chord,
    // and the divisions below are never reached with a zero.
    if (s == 0.0) {
        centre = m;
        return 0.0;
    }
    // Here a is half the chord and s the signed height. With a = 1 and bulge 0.5, r = (0.25 + 1) /
    // 1 = 1.25 and k = 0.75, so the chord from (0, 0) to (2, 0) has its centre at (1, 0.75). A
    // negative bulge makes r and k negative, which puts the centre on the other side.
    const double r = (s * s + a * a) / (2.0 * s);
    const double k = r / a - bulge;
    centre = {m.x - k * v.y, m.y + k * v.x};
    return std::fabs(r);
}

// A rational form of the arc that needs no centre or trigonometry, and f is at least 1, so a small
// bulge causes no trouble. The parameter is not proportional to the angle: for the half circle
// from (0, 0) to (2, 0), t = 0.25 gives (0.2, -0.6), about 37 degrees along instead of 45. The
// ends and t = 0.5 are answered exactly as stored or as ArcMidPoint gives them.
gePoint2 vdBulgePolyline::ArcPointAtParameter(const gePoint2& p0, const gePoint2& p1, double bulge, double t) {
    if (t <= 0.0) return p0;
    if (t >= 1.0) return p1;
    if (t == 0.5) return ArcMidPoint(p0, p1, bulge);
    const geVector2 d = p1 - p0;
    const double h = 1.0 - 2.0 * t;
    const double b2 = bulge * bulge;
    const double g = bulge * 2.0 * t * (1.0 - t);
    const double e = t * (1.0 - b2 * h);
    const double f = b2 * h * h + 1.0;
    return {p0.x + (g * d.y + e * d.x) / f, p0.y + (e * d.y - g * d.x) / f};
}

gePoint2 vdBulgePolyline::ArcMidPoint(int vertex) const {
    return ArcMidPoint(VertexPoint(vertex), VertexPoint(vertex + 1), Bulge(vertex));
}

double vdBulgePolyline::ArcCentreAndRadius(int vertex, gePoint2& centre) const {
    return ArcCentreAndRadius(VertexPoint(vertex), VertexPoint(vertex + 1), Bulge(vertex), centre);
}

gePoint2 vdBulgePolyline::ArcPointAtParameter(int vertex, double t) const {
    return ArcPointAtParameter(VertexPoint(vertex), VertexPoint(vertex + 1), Bulge(vertex), t);
}

// The inverse of ArcMidPoint. Only the part of mid square to the chord counts: (0, 0), (2, 0) and
// mid (1, -0.5) give 2 * (0 + 1) / 4 = 0.5. Coincident ends give 0.
double BulgeFromMidPoint(const gePoint2& start, const gePoint2& end, const gePoint2& mid) {
    const geVector2 d = end - start, w = mid - start;
    const double dd = d.Dot(d);
    if (dd == 0.0) return 0.0;
    return 2.0 * (d.y * w.x - d.x * w.y) / dd;
}

// ---- in tool files ----------------------------------------------------------------------------------

void WriteBulgePolyline(arArchive& ar, const vdBulgePolyline* polyline) {
    // Length 0 stands for no polyline. It cannot be mistaken for a record, since even one without
    // segments has a header and a terminator.
    if (!polyline) {
        ar << std::int32_t{0};
        return;
    }
    const std::span<const std::uint8_t> bytes = polyline->Bytes();
    ar << static_cast<std::int32_t>(bytes.size());
    ar.Write(bytes.data(), bytes.size());
}

// Reads what WriteBulgePolyline writes: a length, then that many bytes. Null means that none was
// stored; a damaged block throws instead, with the text from FromBytes when its contents are at
// fault.
std::unique_ptr<vdBulgePolyline> ReadBulgePolyline(arArchive& ar) {
    std::int32_t length = 0;
    ar >> length;
    if (length == 0) return nullptr;
    if (length < 0) throw arException("Bulge polyline block has a negative length");
    // Checked before anything is allocated: the length comes from the file.
    if (static_cast<std::uint64_t>(length) > ar.Remaining())
        throw arException("Bulge polyline block of " + std::to_string(length) + " bytes runs past the end (" +
                          std::to_string(ar.Remaining()) + " bytes remain)");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    ar.Read(bytes.data(), bytes.size());
    std::string error;
    std::unique_ptr<vdBulgePolyline> p = vdBulgePolyline::FromBytes(bytes, &error);
    if (!p) throw arException(error);
    return p;
}
