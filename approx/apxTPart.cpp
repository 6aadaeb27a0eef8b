#include "apxTPart.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "apxPredicates.h"

namespace apx {
namespace {

// Parts shrink by this factor towards the curve.
constexpr double kShrink = 0.8;
// Slack on radii and corner distances: a clip closer than this changes nothing.
constexpr double kRadiusSlack = 1e-10;
// Shrinks allowed for one pair before the pass gives up.
constexpr int kMaxShrinks = 150;
// More cells per axis would not fit the (column, row) key; far beyond any real grid.
constexpr double kMaxCellsPerAxis = 1 << 30;
// Cells a bound spans beyond the grid's own edge.
constexpr double kCellSlack = 1e-12;

Vec2 OnRadius(Vec2 centre, Vec2 point, double radius) { return centre + radius * Unit(point - centre); }

// The corner of a band part at vertex x for an edge with unit left normal e: on
// the edge normal on the outer side of a turn (or when straight), on the vertex's
// bisecting normal on the inner side, where the offset line meets it.
Vec2 OffsetCorner(const CurveVertex& x, Vec2 e, double d) {
    const bool inner = d > 0.0 ? x.turn == kTurnLeft : x.turn == kTurnRight;
    if (!inner) return x.pos + d * e;
    const Vec2 n = Perp(x.tangent);
    return x.pos + (d / Dot(e, n)) * n;
}

// Points whose bound encloses the arc from a to b about v: the tangent lines at the
// ends, with the quarter-turn point in between when the sweep exceeds a quarter turn.
void AddArcEnclosure(TPartBound& b, Vec2 v, Vec2 a, Vec2 e, bool ccw) {
    const Vec2 t = ccw ? Perp(a - v) : -Perp(a - v);
    const Vec2 m = v + t;
    Vec2 x;
    if (Orientation(v, m, e, kOrientEps) == (ccw ? 1 : -1)) {
        b.AddPoint(a + t);
        b.AddPoint(m);
        if (IntersectLines(m, v - a, e, Perp(e - v), x)) b.AddPoint(x);
    } else if (IntersectLines(a, t, e, Perp(e - v), x)) {
        b.AddPoint(x);
    }
}

bool IsPolygon(const TPart& p) { return p.type == kTriangle || p.type == kTrapez; }

struct Seg {
    Vec2 a, b;
};

// The boundary edges of a triangle or trapezoid in boundary order.
int Edges(const TTrapez& t, Seg out[4]) {
    if (t.IsTriangle()) {
        out[0] = {t.P0, t.P1};
        out[1] = {t.P1, t.Q0};
        out[2] = {t.Q0, t.P0};
        return 3;
    }
    out[0] = {t.P0, t.P1};
    out[1] = {t.P1, t.Q1};
    out[2] = {t.Q1, t.Q0};
    out[3] = {t.Q0, t.P0};
    return 4;
}

// The straight edges of a disc (its radii) or ring (its radial edges).
int Radials(const TPart& p, Seg out[2]) {
    if (p.type == kDisc) {
        const auto& d = static_cast<const TDisc&>(p);
        out[0] = {d.Centre(), d.A};
        out[1] = {d.Centre(), d.B};
    } else {
        const auto& r = static_cast<const TRing&>(p);
        out[0] = {r.innerA, r.outerA};
        out[1] = {r.innerB, r.outerB};
    }
    return 2;
}

int Arcs(const TPart& p, Arc out[2]) {
    if (p.type == kDisc) {
        out[0] = static_cast<const TDisc&>(p).Edge();
        return 1;
    }
    const auto& r = static_cast<const TRing&>(p);
    out[0] = r.Inner();
    out[1] = r.Outer();
    return 2;
}

// A point on an edge counts as inside.
bool InPolygon(const TTrapez& t, Vec2 x) {
    const int outside = t.IsLeft() ? -1 : 1;
    Seg e[4];
    const int n = Edges(t, e);
    for (int i = 0; i < n; ++i)
        if (Orientation(e[i].a, e[i].b, x, kOrientEps) == outside) return false;
    return true;
}

bool InDisc(const TDisc& d, Vec2 x) {
    return Dist2(d.Centre(), x) < Dist2(d.Centre(), d.A) && InArcSector(x, d.Edge(), true);
}

bool InRing(const TRing& r, Vec2 x) {
    const Vec2 v = r.Centre();
    const double dx = Dist(v, x);
    return Dist(v, r.outerA) > dx - kRadiusSlack && Dist(v, r.innerA) < dx + kRadiusSlack &&
           InArcSector(x, r.Inner(), true);
}

bool InRound(const TPart& p, Vec2 x) {
    return p.type == kDisc ? InDisc(static_cast<const TDisc&>(p), x) : InRing(static_cast<const TRing&>(p), x);
}

// The characteristic point of a disc (A) or ring (innerA).
Vec2 RoundPoint(const TPart& p) {
    return p.type == kDisc ? static_cast<const TDisc&>(p).A : static_cast<const TRing&>(p).innerA;
}

bool AnySegmentPair(const Seg* a, int na, const Seg* b, int nb) {
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j)
            if (SegmentsIntersect(a[i].a, a[i].b, b[j].a, b[j].b)) return true;
    return false;
}

bool AnySegmentArc(const Seg* s, int ns, const Arc* arcs, int na) {
    for (int i = 0; i < ns; ++i)
        for (int j = 0; j < na; ++j)
            if (SegmentArcIntersect(s[i].a, s[i].b, arcs[j])) return true;
    return false;
}

}  // namespace

// ---- building -------------------------------------------------------------------------

TDisc::TDisc(CurveVertex* v, Vec2 nIn, Vec2 nOut, double r)
    : TPart(kDisc, v), A(v->pos + r * nIn), B(v->pos + r * nOut), ccw(r < 0.0) {}

TRing::TRing(CurveVertex* v, Vec2 nIn, Vec2 nOut, double dl, double dr) : TPart(kRing, v), ccw(dl < 0.0) {
    const double ri = dl > 0.0 ? dr : dl;  // nearer to the curve
    const double ro = dl > 0.0 ? dl : dr;
    innerA = v->pos + ri * nIn;
    innerB = v->pos + ri * nOut;
    outerA = v->pos + ro * nIn;
    outerB = v->pos + ro * nOut;
}

std::unique_ptr<TTrapez> TTrapez::OneOffset(CurveVertex* v, double d, bool& valid) {
    auto t = std::make_unique<TTrapez>(v);
    const CurveVertex* w = Successor(v);
    const Vec2 e = Unit(Perp(w->pos - v->pos));
    t->P0 = v->pos;
    t->P1 = w->pos;
    t->Q0 = OffsetCorner(*v, e, d);
    t->Q1 = OffsetCorner(*w, e, d);
    valid = t->Validate(d);
    return t;
}

std::unique_ptr<TTrapez> TTrapez::TwoOffset(CurveVertex* v, double dl, double dr, bool& valid) {
    auto t = std::make_unique<TTrapez>(v);
    const CurveVertex* w = Successor(v);
    const Vec2 e = Unit(Perp(w->pos - v->pos));
    const double dn = dl > 0.0 ? dr : dl;
    const double df = dl > 0.0 ? dl : dr;
    t->P0 = OffsetCorner(*v, e, dn);
    t->Q0 = OffsetCorner(*v, e, df);
    t->P1 = OffsetCorner(*w, e, dn);
    t->Q1 = OffsetCorner(*w, e, df);
    valid = t->Validate(dl);
    return t;
}

bool TTrapez::Validate(double d) {
    if (d == 0.0) return true;  // exact: only a part with no offset is never inverted
    const int o0 = Orientation(P0, Q0, Q1, kOrientEps);
    const int o1 = Orientation(P1, Q1, Q0, kOrientEps);
    const bool inverted = d > 0.0 ? (o0 == 1 || o1 == -1) : (o0 == -1 || o1 == 1);
    if (!inverted) return true;
    Vec2 apex;
    // Parallel side lines have no apex: the part is invalid and keeps its corners.
    if (!IntersectLines(P0, Q0 - P0, P1, Q1 - P1, apex)) return false;
    type = kTriangle;
    Q0 = apex;
    return Dist(Centre(), P0) <= Dist(Centre(), apex) - kRadiusSlack;
}

bool Curve::BuildTParts() {
    // Swapped, equal or NaN offsets: no band. Reported, never asserted, so that a bad
    // drawing fails the run instead of the program.
    if (!(m_dr < m_dl)) return false;
    bool ok = true;
    const bool contains = m_dl >= 0.0 && m_dr <= 0.0;
    CurveVertex* v = head_.next;
    for (int i = 0; i < count_; ++i, v = v->next) {
        v->part.reset();
        v->left.reset();
        v->right.reset();
        if (!closed_ && v == head_.prev) break;  // an open curve's last vertex has no parts
        const CurveVertex* u = Predecessor(v);
        const CurveVertex* w = Successor(v);
        const auto nIn = [&] { return Unit(Perp(v->pos - u->pos)); };
        const auto nOut = [&] { return Unit(Perp(w->pos - v->pos)); };
        bool valid = true;
        if (contains) {
            if (v->turn == kTurnLeft && m_dr < 0.0)
                v->part = std::make_unique<TDisc>(v, nIn(), nOut(), m_dr);
            else if (v->turn == kTurnRight && m_dl > 0.0)
                v->part = std::make_unique<TDisc>(v, nIn(), nOut(), m_dl);
            if (m_dl != 0.0) v->left = TTrapez::OneOffset(v, m_dl, valid);
            if (m_dr != 0.0) v->right = TTrapez::OneOffset(v, m_dr, valid);
            continue;  // one-offset validity is not a failure
        }
        if ((v->turn == kTurnLeft && m_dl < 0.0) || (v->turn == kTurnRight && m_dl > 0.0))
            v->part = std::make_unique<TRing>(v, nIn(), nOut(), m_dl, m_dr);
        if (m_dl > 0.0)
            v->left = TTrapez::TwoOffset(v, m_dl, m_dr, valid);
        else
            v->right = TTrapez::TwoOffset(v, m_dl, m_dr, valid);
        ok = ok && valid;
    }
    return ok;
}

void Curve::FreeTParts() {
    for (CurveVertex* v = head_.next; v != &head_; v = v->next) {
        v->part.reset();
        v->left.reset();
        v->right.reset();
    }
}

// ---- part operations --------------------------------------------------------------------

bool TDisc::Shrink() {
    const Vec2 v = Centre();
    A = v + kShrink * (A - v);
    B = v + kShrink * (B - v);
    return true;
}

void TDisc::ClipTo(Vec2 x, int /*end*/) {
    const Vec2 v = Centre();
    const double a = Dist(v, x);
    if (!(a <= Dist(v, A) - kRadiusSlack)) return;
    A = OnRadius(v, A, a);
    B = OnRadius(v, B, a);
}

double TDisc::SquaredWidth(int, int) const { return Dist2(Centre(), A); }
double TDisc::SquaredSide(int end) const { return SquaredWidth(end, 0); }

bool TRing::Shrink() {
    const Vec2 v = Centre();
    outerA = v + kShrink * (outerA - v);
    outerB = v + kShrink * (outerB - v);
    return Dist(v, outerA) - kRadiusSlack > Dist(v, innerA);
}

void TRing::ClipTo(Vec2 x, int /*end*/) {
    const Vec2 v = Centre();
    const double a = Dist(v, x);
    if (!(a <= Dist(v, outerA))) return;
    outerA = OnRadius(v, outerA, a);
    outerB = OnRadius(v, outerB, a);
}

double TRing::SquaredWidth(int, int) const { return Dist2(innerA, outerA); }
double TRing::SquaredSide(int end) const { return SquaredWidth(end, 0); }

bool TTrapez::Shrink() {
    if (IsTriangle()) {
        const Vec2 apex = Q0;
        Q0 = P0 + kShrink * (apex - P0);
        Q1 = P1 + kShrink * (apex - P1);
        type = kTrapez;
    } else if (clipped) {
        const Vec2 n = Perp(P1 - P0);
        const double h0 = std::fabs(Dot(n, Q0 - P0));
        const double h1 = std::fabs(Dot(n, Q1 - P1));
        if (h0 >= h1) {
            Q0 = P0 + kShrink * (Q0 - P0);
            if (h1 >= kShrink * h0) clipped = false;
        } else {
            Q1 = P1 + kShrink * (Q1 - P1);
            if (h0 >= kShrink * h1) clipped = false;
        }
    } else {
        Q0 = P0 + kShrink * (Q0 - P0);
        Q1 = P1 + kShrink * (Q1 - P1);
    }
    return Dist(Centre(), Q0) - kRadiusSlack > Dist(Centre(), P0);
}

void TTrapez::ClipTo(Vec2 x, int end) {
    if (IsTriangle()) {
        if (end == 0) {
            if (!(Dist(P0, x) <= Dist(P0, Q0) - kRadiusSlack)) return;
            Q1 = Q0;
            Q0 = x;
            clipped = true;
        } else if (end == 1) {
            if (!(Dist(P1, x) <= Dist(P1, Q0) - kRadiusSlack)) return;
            Q1 = x;
            clipped = true;
        }
        type = kTrapez;
        return;
    }
    if (end != 0) {
        if (!(Dist(P1, x) <= Dist(P1, Q1) - kRadiusSlack)) return;
        Q1 = x;
    } else {
        if (!(Dist(P0, x) <= Dist(P0, Q0) - kRadiusSlack)) return;
        Q0 = x;
    }
    clipped = true;
}

double TTrapez::SquaredWidth(int end, int mode) const {
    if (mode == 1) return SquaredSide(end);
    const Vec2 n = Unit(Perp(P1 - P0));
    const double h0 = Dot(n, Q0 - P0);
    if (IsTriangle()) return h0 * h0;
    const double h1 = Dot(n, Q1 - P1);
    return std::max(end == 1 ? 0.0 : h0 * h0, end == 0 ? 0.0 : h1 * h1);
}

double TTrapez::SquaredSide(int end) const { return end != 0 ? Dist2(Q1, P1) : Dist2(Q0, P0); }

// ---- bounds -------------------------------------------------------------------------------

TPartBound::TPartBound() { Reset(); }

TPartBound::TPartBound(TPart* p) : part(p), vertex(p->vertex), next(Successor(p->vertex)) {
    if (p->type == kTrapez || p->type == kTriangle)
        side = static_cast<TTrapez*>(p)->IsLeft() ? 1 : -1;
    else
        side = p->vertex->turn == kTurnRight ? 1 : -1;
    dirty = true;
    Update();
}

void TPartBound::Reset() {
    std::fill(std::begin(m), std::end(m), DBL_MAX);
    dirty = true;
    finite = true;
}

bool TPartBound::IsEmpty() const { return m[0] == DBL_MAX; }

bool TPartBound::IsFinite() const {
    return finite && std::all_of(std::begin(m), std::end(m), [](double v) { return std::isfinite(v); });
}

void TPartBound::AddPoint(Vec2 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) finite = false;  // std::min would drop a NaN
    const double v[8] = {p.x, -p.x, p.y, -p.y, p.x + p.y, -(p.x + p.y), p.x - p.y, -(p.x - p.y)};
    for (int i = 0; i < 8; ++i) m[i] = std::min(m[i], v[i]);
}

void TPartBound::Update() {
    if (!dirty || !part) return;
    Reset();
    dirty = false;
    switch (part->type) {
    case kTrapez:
    case kTriangle: {
        const auto* t = static_cast<const TTrapez*>(part);
        AddPoint(t->P0);
        AddPoint(t->P1);
        AddPoint(t->Q0);
        if (!t->IsTriangle()) AddPoint(t->Q1);
        break;
    }
    case kDisc: {
        const auto* d = static_cast<const TDisc*>(part);
        AddPoint(d->Centre());
        AddPoint(d->A);
        AddPoint(d->B);
        AddArcEnclosure(*this, d->Centre(), d->A, d->B, d->ccw);
        break;
    }
    case kRing: {
        const auto* r = static_cast<const TRing*>(part);
        AddPoint(r->innerA);
        AddPoint(r->innerB);
        AddPoint(r->outerA);
        AddPoint(r->outerB);
        AddArcEnclosure(*this, r->Centre(), r->outerA, r->outerB, r->ccw);
        break;
    }
    default:
        break;
    }
}

bool TPartBound::Overlaps(const TPartBound& o) const {
    for (int axis = 0; axis < 4; ++axis) {
        const double lo = m[2 * axis], hi = -m[2 * axis + 1];
        const double olo = o.m[2 * axis], ohi = -o.m[2 * axis + 1];
        if (hi < olo || ohi < lo) return false;
    }
    return true;
}

void TPartBound::Merge(const TPartBound& o) {
    for (int i = 0; i < 8; ++i) m[i] = std::min(m[i], o.m[i]);
}

// ---- grid ---------------------------------------------------------------------------------

namespace {

int CellCount(double v) {
    if (!(v >= 1.0)) return 1;  // also NaN
    if (v > kMaxCellsPerAxis) return static_cast<int>(kMaxCellsPerAxis);
    return static_cast<int>(std::trunc(v));
}

double GridFactor(std::size_t n) {
    if (n < 3000) return 0.008;
    if (n < 10000) return 0.0015;
    if (n < 30000) return 0.001;
    if (n < 100000) return 0.0008;
    return 0.0004;
}

}  // namespace

TPartGrid::TPartGrid(std::size_t vertexCount, double meanEdge, double meanWidth, const TPartBound& extent) {
    const double w = extent.MaxX() - extent.MinX();
    const double h = extent.MaxY() - extent.MinY();
    const double s = std::sqrt(static_cast<double>(vertexCount));
    double e = std::sqrt(w / h), f;
    if (!(e == e)) {
        e = f = 1.0;  // NaN: an empty or degenerate extent
    } else if (e < 0.1) {
        e = 0.1;
        f = 10.0;
    } else if (e > 10.0) {
        e = 10.0;
        f = 0.1;
    } else {
        f = 1.0 / e;
    }
    const double m = GridFactor(vertexCount) * (w + h) / (meanEdge + meanWidth);
    nx_ = CellCount(e * m * s);
    ny_ = CellCount(f * m * s);
    x0_ = extent.MinX();
    y0_ = extent.MinY();
    cw_ = w / nx_;
    ch_ = h / ny_;
}

void TPartGrid::Reserve(std::size_t bounds) { slots_.reserve(bounds); }

void TPartGrid::Insert(TPartBound* bound) {
    // The range is taken when the cells are made, on the grid they are made on.
    slots_.push_back({bound, Range{}, 0});
    made_ = false;
}

std::int32_t TPartGrid::Index(double v, double origin, double size, int count, double slack) const {
    const double t = (v + slack - origin) / size;
    std::int32_t i = 0;
    if (t >= count - 1)
        i = count - 1;
    else if (t > 0.0)
        i = static_cast<std::int32_t>(std::trunc(t));
    if (i > 0 && v < i * size + origin)
        --i;
    else if (i < count - 1 && v > (i + 1) * size + origin)
        ++i;
    return i;
}

TPartGrid::Range TPartGrid::RangeOf(const TPartBound& b) const {
    return {Index(b.MinX(), x0_, cw_, nx_, -kCellSlack), Index(b.MaxX(), x0_, cw_, nx_, kCellSlack),
            Index(b.MinY(), y0_, ch_, ny_, -kCellSlack), Index(b.MaxY(), y0_, ch_, ny_, kCellSlack)};
}

void TPartGrid::MakeCells() {
    if (made_) return;
    const double w = cw_ * nx_, h = ch_ * ny_;
    const std::size_t budget = kCellBudgetPerBound * slots_.size() + 4096;
    // Each bound's range on this grid, counting the references as they come: once over
    // the budget the grid is halved and the ranges taken again from the first, so only
    // the grid kept needs every range (a 1 x 1 grid holds one reference per bound).
    const auto rangesWithin = [&](std::size_t& total) {
        total = 0;
        for (Slot& s : slots_) {
            s.range = RangeOf(*s.bound);
            const Range& r = s.range;
            if (r.c1 >= r.c0 && r.r1 >= r.r0)
                total += static_cast<std::size_t>(r.c1 - r.c0 + 1) * static_cast<std::size_t>(r.r1 - r.r0 + 1);
            if (total > budget) return false;
        }
        return true;
    };
    std::size_t total = 0;
    while (!rangesWithin(total) && (nx_ > 1 || ny_ > 1)) {
        nx_ = std::max(1, nx_ / 2);
        ny_ = std::max(1, ny_ / 2);
        cw_ = w / nx_;
        ch_ = h / ny_;
    }

    // Bucket the references by cell id (column-major, so id order is key order),
    // keeping insertion order within a cell: by one counting pass over all cells
    // when the grid is not much larger than the references, else by sorting.
    items_.assign(total, 0);
    cells_.clear();
    const std::uint64_t cellCount = static_cast<std::uint64_t>(nx_) * static_cast<std::uint64_t>(ny_);
    if (cellCount <= 4 * static_cast<std::uint64_t>(total) + 65536 && total < UINT32_MAX) {
        std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> start(cellCount + 1, 0);
        for (const Slot& s : slots_) {
            const Range& r = s.range;
            for (std::int32_t c = r.c0; c <= r.c1; ++c)
                for (std::int32_t row = r.r0; row <= r.r1; ++row) ++start[CellId(c, row) + 1];
        }
        for (std::uint64_t id = 0; id < cellCount; ++id) {
            if (start[id + 1] != 0)
                cells_.push_back({static_cast<std::uint32_t>(id / ny_), static_cast<std::uint32_t>(id % ny_), start[id]});
            start[id + 1] += start[id];
        }
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            const Range& r = slots_[i].range;
            for (std::int32_t c = r.c0; c <= r.c1; ++c)
                for (std::int32_t row = r.r0; row <= r.r1; ++row)
                    items_[start[CellId(c, row)]++] = static_cast<std::uint32_t>(i);
        }
    } else {
        struct Ref {
            std::uint64_t id;
            std::uint32_t slot;
        };
        std::vector<Ref, HugePageAllocator<Ref>> refs;
        refs.reserve(total);
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            const Range& r = slots_[i].range;
            for (std::int32_t c = r.c0; c <= r.c1; ++c)
                for (std::int32_t row = r.r0; row <= r.r1; ++row)
                    refs.push_back({CellId(c, row), static_cast<std::uint32_t>(i)});
        }
        // Into (id, slot) order: the references come in slot order, so a stable sort by
        // id alone (least significant digit first, 11 bits a pass) gives it.
        std::vector<Ref, HugePageAllocator<Ref>> sorted(refs.size());
        constexpr int kDigit = 11;
        constexpr std::size_t kBuckets = std::size_t{1} << kDigit;
        std::vector<std::size_t> place(kBuckets);
        for (int shift = 0; shift < 64 && (cellCount - 1) >> shift != 0; shift += kDigit) {
            std::fill(place.begin(), place.end(), std::size_t{0});
            for (const Ref& r : refs) ++place[(r.id >> shift) & (kBuckets - 1)];
            std::size_t at = 0;
            for (std::size_t& p : place) {
                const std::size_t n = p;
                p = at;
                at += n;
            }
            for (const Ref& r : refs) sorted[place[(r.id >> shift) & (kBuckets - 1)]++] = r;
            refs.swap(sorted);
        }
        for (std::size_t i = 0; i < refs.size(); ++i) {
            if (i == 0 || refs[i].id != refs[i - 1].id)
                cells_.push_back({static_cast<std::uint32_t>(refs[i].id / static_cast<std::uint64_t>(ny_)),
                                  static_cast<std::uint32_t>(refs[i].id % static_cast<std::uint64_t>(ny_)), i});
            items_[i] = refs[i].slot;
        }
    }
    cells_.push_back({0, 0, total});
    made_ = true;
}

GridStats TPartGrid::Stats() {
    MakeCells();
    GridStats s;
    s.bounds = slots_.size();
    s.references = items_.size();
    s.cells = cells_.size() - 1;
    s.columns = nx_;
    s.rows = ny_;
    return s;
}

bool TPartGrid::MetUnchanged(const Slot& a, const Slot& b, std::uint32_t column, std::uint32_t row) const {
    // The shared cells form the intersection of both ranges; the one met before
    // (column, row) is the cell below it, or the top of the column before.
    const auto c0 = static_cast<std::uint32_t>(std::max(a.range.c0, b.range.c0));
    const auto r0 = static_cast<std::uint32_t>(std::max(a.range.r0, b.range.r0));
    const auto r1 = static_cast<std::uint32_t>(std::min(a.range.r1, b.range.r1));
    if (row > r0) return a.shrunkIn <= CellId(column, row - 1) && b.shrunkIn <= CellId(column, row - 1);
    if (column > c0) return a.shrunkIn <= CellId(column - 1, r1) && b.shrunkIn <= CellId(column - 1, r1);
    return false;  // the first shared cell
}

void TPartGrid::Load(Hot& h, const TPartBound& b) {
    h.vertex = b.vertex;
    h.next = b.next;
    h.side = b.side;
    for (int axis = 0; axis < 4; ++axis) {
        h.lo[axis] = b.m[2 * axis];
        h.hi[axis] = -b.m[2 * axis + 1];
    }
}

bool TPartGrid::ResolveAll(bool sameSideOnly, bool everyMeeting) {
    MakeCells();
    // TPartBound::Overlaps on the copies.
    const auto overlaps = [](const Hot& p, const Hot& q) {
        for (int axis = 0; axis < 4; ++axis)
            if (p.hi[axis] < q.lo[axis] || q.hi[axis] < p.lo[axis]) return false;
        return true;
    };
    for (std::size_t k = 0; k + 1 < cells_.size(); ++k) {
        const Cell& cell = cells_[k];
        const std::size_t begin = cell.begin, end = cells_[k + 1].begin;
        const std::uint64_t id = CellId(cell.column, cell.row);
        hot_.resize(end - begin);
        for (std::size_t i = begin; i < end; ++i) Load(hot_[i - begin], *slots_[items_[i]].bound);
        // The bounds of the cells ahead lie anywhere along the curves, and so do their
        // slots: fetched while this cell's pairs are met (the slots two cells ahead,
        // the bounds one ahead, whose slots came the cell before), they are at hand.
        if (k + 3 < cells_.size())
            for (std::size_t i = cells_[k + 2].begin, next = cells_[k + 3].begin; i < next; ++i)
                __builtin_prefetch(&slots_[items_[i]]);
        if (k + 2 < cells_.size())
            for (std::size_t i = end, next = cells_[k + 2].begin; i < next; ++i) {
                const char* b = reinterpret_cast<const char*>(slots_[items_[i]].bound);
                __builtin_prefetch(b);
                __builtin_prefetch(b + sizeof(TPartBound) - 1);
            }
        for (std::size_t i = begin; i < end; ++i) {
            Hot& hp = hot_[i - begin];
            for (std::size_t j = i + 1; j < end; ++j) {
                Hot& hq = hot_[j - begin];
                // ResolvePair leaves the parts of one vertex or of neighbours as they are.
                // (The tests are pure: the first axis of the overlap test, which turns
                // most pairs away, comes first.)
                if (hp.hi[0] < hq.lo[0] || hq.hi[0] < hp.lo[0]) continue;
                if (hp.vertex == hq.vertex || hp.next == hq.vertex || hq.next == hp.vertex) continue;
                if (sameSideOnly && hp.side != hq.side) continue;
                if (!overlaps(hp, hq)) continue;
                Slot& a = slots_[items_[i]];
                Slot& b = slots_[items_[j]];
                if (!everyMeeting && MetUnchanged(a, b, cell.column, cell.row)) continue;
                TPartBound& p = *a.bound;
                TPartBound& q = *b.bound;
                if (!ResolvePair(p, q)) return false;
                if (p.dirty) {
                    a.shrunkIn = id + 1;
                    p.Update();
                    Load(hp, p);
                }
                if (q.dirty) {
                    b.shrunkIn = id + 1;
                    q.Update();
                    Load(hq, q);
                }
            }
        }
    }
    return true;
}

// ---- pair tests -------------------------------------------------------------------------

bool TPartsContain(const TPart& p, const TPart& q) {
    const bool pp = IsPolygon(p), qp = IsPolygon(q);
    if (pp && qp) {
        const auto& a = static_cast<const TTrapez&>(p);
        const auto& b = static_cast<const TTrapez&>(q);
        return InPolygon(b, a.Q0) || InPolygon(a, b.Q0);
    }
    if (pp || qp) {
        const auto& poly = static_cast<const TTrapez&>(pp ? p : q);
        const TPart& round = pp ? q : p;
        return InRound(round, poly.Q0) || InPolygon(poly, RoundPoint(round));
    }
    if (p.type != q.type) return false;  // a band never holds both a disc and a ring
    return InRound(q, RoundPoint(p)) || InRound(p, RoundPoint(q));
}

bool TPartsCross(const TPart& p, const TPart& q) {
    const bool pp = IsPolygon(p), qp = IsPolygon(q);
    if (pp && qp) {
        Seg a[4], b[4];
        const int na = Edges(static_cast<const TTrapez&>(p), a);
        const int nb = Edges(static_cast<const TTrapez&>(q), b);
        return AnySegmentPair(a, na, b, nb);
    }
    if (pp || qp) {
        Seg edges[4], radials[2];
        Arc arcs[2];
        const TPart& round = pp ? q : p;
        const int ne = Edges(static_cast<const TTrapez&>(pp ? p : q), edges);
        const int nr = Radials(round, radials);
        const int na = Arcs(round, arcs);
        return AnySegmentPair(radials, nr, edges, ne) || AnySegmentArc(edges, ne, arcs, na);
    }
    if (p.type != q.type) return false;
    Seg rp[2], rq[2];
    Arc ap[2], aq[2];
    const int nrp = Radials(p, rp), nrq = Radials(q, rq);
    const int nap = Arcs(p, ap), naq = Arcs(q, aq);
    if (AnySegmentPair(rp, nrp, rq, nrq)) return true;
    for (int i = 0; i < nap; ++i)
        for (int j = 0; j < naq; ++j)
            if (ArcsIntersect(ap[i], aq[j])) return true;
    return AnySegmentArc(rp, nrp, aq, naq) || AnySegmentArc(rq, nrq, ap, nap);
}

// ---- resolution ---------------------------------------------------------------------------

namespace {

// Shrinks the part with the larger width (q on a tie); false when it cannot shrink.
bool ShrinkWider(TPartBound& p, TPartBound& q) {
    TPartBound& victim = p.part->SquaredWidth(2, 0) > q.part->SquaredWidth(2, 0) ? p : q;
    victim.dirty = true;
    return victim.part->Shrink();
}

// Two same-side trapezoids two vertices apart on the inner side of two turns: their
// far sides are pulled apart until each far corner lies outside the other's far line.
bool ResolveInnerPair(TPartBound& pb, TPartBound& qb, int s) {
    const auto& p = static_cast<const TTrapez&>(*pb.part);
    const auto& q = static_cast<const TTrapez&>(*qb.part);
    if (Orientation(q.Q0, q.Q1, p.Q0, kOrientEps) != s) return true;
    for (int i = 0; i < kMaxShrinks; ++i) {
        if (Orientation(p.Q0, p.Q1, q.Q1, kOrientEps) != s) return true;
        if (!ShrinkWider(pb, qb)) return false;
        if (Orientation(q.Q0, q.Q1, p.Q0, kOrientEps) != s) return true;
    }
    return false;
}

}  // namespace

bool ResolvePair(TPartBound& pb, TPartBound& qb) {
    CurveVertex* vp = pb.part->vertex;
    CurveVertex* vq = qb.part->vertex;
    // The bounds hold each part's vertex and its successor (the vertices do not
    // change while parts shrink), so the vertices, spread over memory, are read only
    // when a trapezoid pair needs them.
    if (vp == vq || pb.next == vq || qb.next == vp) return true;  // neighbours may touch

    if (pb.part->type == kTrapez && qb.part->type == kTrapez) {
        const bool forward = Successor(Successor(vp)) == vq;
        if (forward || Successor(Successor(vq)) == vp) {
            const auto* tp = static_cast<const TTrapez*>(pb.part);
            const auto* tq = static_cast<const TTrapez*>(qb.part);
            if (tp->IsLeft() != tq->IsLeft()) return true;
            TPartBound& first = forward ? pb : qb;
            TPartBound& second = forward ? qb : pb;
            const bool left = tp->IsLeft();
            const int turn = left ? kTurnLeft : kTurnRight;
            const CurveVertex* m = Successor(first.part->vertex);
            if (m->turn == turn && second.part->vertex->turn == turn)
                return ResolveInnerPair(first, second, left ? -1 : 1);
        }
    }

    int shrinks = 0;
    while (TPartsContain(*pb.part, *qb.part)) {
        if (++shrinks > kMaxShrinks || !ShrinkWider(pb, qb)) return false;
    }
    while (TPartsCross(*pb.part, *qb.part)) {
        if (++shrinks > kMaxShrinks || !ShrinkWider(pb, qb)) return false;
    }
    return true;
}

// ---- the pass over all curves ---------------------------------------------------------

bool ResolveBandOverlaps(AObject& object, bool everyMeeting, GridStats& stats) {
    std::size_t parts = 0, vertices = 0;
    double edgeSum = 0.0, widthSum = 0.0;
    for (auto& c : object.curves) {
        for (CurveVertex* v = c->Head()->next; v != c->Head(); v = v->next)
            parts += (v->part ? 1 : 0) + (v->left ? 1 : 0) + (v->right ? 1 : 0);
        const auto n = static_cast<std::size_t>(c->VertexCount());
        vertices += n;
        double width = c->m_dl - c->m_dr;
        if (c->m_dl >= 0.0 && c->m_dr <= 0.0) width /= 2.0;
        edgeSum += c->meanSegmentLength * static_cast<double>(n);
        widthSum += width * static_cast<double>(n);
    }
    stats = {};
    if (vertices == 0) return true;

    std::vector<TPartBound, HugePageAllocator<TPartBound>> bounds;
    bounds.reserve(parts);  // the grid keeps pointers into it
    TPartBound extent;
    for (auto& c : object.curves) {
        for (CurveVertex* v = c->Head()->next; v != c->Head(); v = v->next) {
            for (TPart* p : {v->part.get(), static_cast<TPart*>(v->left.get()), static_cast<TPart*>(v->right.get())}) {
                if (!p) continue;
                bounds.emplace_back(p);
                if (!bounds.back().IsFinite()) return false;
                extent.Merge(bounds.back());
            }
        }
    }
    const double n = static_cast<double>(vertices);
    TPartGrid grid(vertices, edgeSum / n, widthSum / n, extent);
    grid.Reserve(bounds.size());
    for (TPartBound& b : bounds) grid.Insert(&b);
    const bool ok = grid.ResolveAll(object.curves.size() == 1 && object.curves.front()->IsClosed(), everyMeeting);
    stats = grid.Stats();
    return ok;
}

bool AObject::ResolveBandOverlaps() { return apx::ResolveBandOverlaps(*this, false, gridStats_); }

}  // namespace apx
