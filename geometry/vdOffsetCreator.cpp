#include "vdOffsetCreator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <queue>
#include <typeinfo>
#include <vector>

#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourDerived.h"
#include "vdContourGroup.h"
#include "vdContourRejoiner.h"
#include "vdProgress.h"
#include "vdSpan.h"
#include "vdToolProfile.h"
#include "vdVoronoiDiagram.h"
#include "vrVoronoiEngine.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Offset pieces shorter than this (engine units) add nothing.
constexpr double kPieceDegenerate = 1e-6;
// Medial-path chords shorter than this (engine units) add nothing.
constexpr double kChordDegenerate = 1e-8;
// Node clearances within this share of the offset distance lie on the offset.
constexpr double kOnOffset = 1e-9;
// Node clearances closer than this count as equal for interpolation.
constexpr double kEqualClearance = 1e-21;
// Pieces whose ends meet within this (model units, 3-D) add nothing: a span that
// short would only be a point in the contour.
constexpr double kModelDegenerate = 1e-9;
// A medial path is halved until each chord lies within the tolerance of its
// edge, in plan and in depth. A chord deeper than the true clearance cuts past
// the outline by as much (times the slope of a V-bit wider than 90 degrees), and
// the toleranced copy that follows may move it once more: a chord may lie at
// most this share of the tolerance too deep, and a whole tolerance too shallow.
constexpr double kDeeperShareOfTolerance = 0.25;
// Where a chord is checked against the true clearance (shares of its length).
constexpr double kDepthSamples[] = {0.25, 0.5, 0.75};
// Chords this share of the tolerance long are not halved again: an edge then
// makes at most its length over that many chords, however it bends.
constexpr double kMinChordOfTolerance = 0.5;
// A bound the length limit reaches long before: 2^48 chords of one edge.
constexpr int kMaxHalvingDepth = 48;
// Lowering of flat runs of tool offsets, per unit.
constexpr double kFlatRunDepthMM = 0.5;
constexpr double kFlatRunDepthInch = 0.02;
// The offsets' arcs are exact, and the chord of an arc about a vertex or a
// convex arc lies on the source's side of it: an arc flattened within the whole
// working tolerance would bring the tool up to that much (0.05 mm) nearer the
// part, as where two vertices' offsets meet a short way apart (a narrow window,
// a neck between two islands) and each keeps only a short arc, or where an
// outline turns a few degrees at a vertex (taken to the lines' corner instead,
// it strays as far the other way). Only arcs flatter than this share of the
// tolerance become their chords.
constexpr double kFlatArcShareOfTolerance = 0.01;
// CreateOffsets: a pass leaving more open contours than this is not a ring set.
constexpr int kMaxOpenPerPass = 10;
constexpr int kUnlimitedPasses = 999999;
// An offset piece beside a point or an arc turns at most as far as its site's
// region reaches; one turning past that by this share of the rest of the turn
// is a near-degenerate piece whose ends rounding swapped (it then turns nearly
// a full turn). Half way leaves a wide margin on both sides.
constexpr double kReversedShare = 0.5;
// An input arc's radius is the mean of its ends' distances from its centre, all
// on the engine's integer grid: this close (engine units) to the offset
// distance it counts as equal to it.
constexpr double kCentreRounding = 1.0;

double Clearance(const vrVoronoiEngine& e, int node) {
    const double r = e.Nodes()[node].r;
    return e.HasSquaredClearances() ? std::sqrt(r) : r;
}

gePoint2 NodePoint(const vrVoronoiEngine& e, int node) {
    const vrNode& n = e.Nodes()[node];
    return {n.x, n.y};
}

double Distance(const gePoint2& a, const gePoint2& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The sweep of an input arc (anticlockwise from i1 to i2; a full turn when they
// are one point).
double ArcSweep(const vrVoronoiEngine& e, int arc) {
    const vrArc& a = e.Arcs()[arc];
    if (a.i1 == a.i2) return kTwoPi;
    const vrPoint& s = e.Points()[a.i1];
    const vrPoint& t = e.Points()[a.i2];
    double sweep = std::atan2(t.y - a.cy, t.x - a.cx) - std::atan2(s.y - a.cy, s.x - a.cx);
    while (sweep <= 0.0) sweep += kTwoPi;
    return sweep;
}

// The bulge of the arc from s to e about c, anticlockwise or clockwise; the sweep
// is whatever that direction takes (up to a full turn).
double BulgeAbout(const gePoint2& s, const gePoint2& e, const gePoint2& c, bool anticlockwise) {
    const double a0 = std::atan2(s.y - c.y, s.x - c.x);
    const double a1 = std::atan2(e.y - c.y, e.x - c.x);
    double sweep = anticlockwise ? a1 - a0 : a0 - a1;
    while (sweep < 0.0) sweep += kTwoPi;
    while (sweep >= kTwoPi) sweep -= kTwoPi;
    const double b = std::tan(sweep / 4.0);
    return anticlockwise ? b : -b;
}

// The point u along the way from `from` towards `to`; invalid when they coincide.
gePoint2 MoveTowards(const gePoint2& from, const gePoint2& to, double u) {
    const double d = Distance(from, to);
    if (!(d > 0.0)) return {};
    return {from.x + (to.x - from.x) * u / d, from.y + (to.y - from.y) * u / d};
}

double DistanceToChordSq(const gePoint2& p, const gePoint2& a, const gePoint2& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double ll = dx * dx + dy * dy;
    double t = ll > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / ll : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double qx = a.x + t * dx - p.x, qy = a.y + t * dy - p.y;
    return qx * qx + qy * qy;
}

bool SameCircle(const vdSpan* first, const vdSpan* second, double tol) {
    const auto* a = dynamic_cast<const vdArcSpan*>(first);
    const auto* b = dynamic_cast<const vdArcSpan*>(second);
    if (!a || !b || a->Attribute() != b->Attribute() || (a->Bulge() > 0.0) != (b->Bulge() > 0.0)) return false;
    // Together no more than a half circle, as every arc span is.
    if (std::fabs(std::atan(a->Bulge()) + std::atan(b->Bulge())) > 0.25 * kPi) return false;
    gePoint3 ca, cb;
    const double ra = a->RadiusAndCentre(ca), rb = b->RadiusAndCentre(cb);
    if (ra == 0.0 || rb == 0.0) return false;
    return std::fabs(ra - rb) < tol && ca.XY().IsCoincident(cb.XY(), tol);
}

std::unique_ptr<vdSpan> MergedArc(const vdSpan* first, const vdSpan* second) {
    const double bulge = std::tan(std::atan(static_cast<const vdArcSpan*>(first)->Bulge()) +
                                  std::atan(static_cast<const vdArcSpan*>(second)->Bulge()));
    auto arc = std::make_unique<vdArcSpan>(first->StartPoint3D(), second->EndPoint3D(), bulge);
    arc->SetAttribute(first->Attribute());
    return arc;
}

// Offsets of one circle come in pieces (one per cell of the diagram they cross);
// runs of arcs on one circle, within tol, become single arcs again, so that a
// circle's offset is a circle of few arcs rather than many slivers that would
// later be flattened into lines.
void MergeArcsOnOneCircle(vdContour& c, double tol) {
    if (c.Count() < 2 || !c.ContainsArcs()) return;
    const bool closed = c.IsClosed();
    std::vector<std::unique_ptr<vdSpan>> out;
    while (!c.IsEmpty()) {
        std::unique_ptr<vdSpan> s = c.RemoveHead();
        if (!out.empty() && SameCircle(out.back().get(), s.get(), tol)) {
            out.back() = MergedArc(out.back().get(), s.get());
        } else {
            out.push_back(std::move(s));
        }
    }
    if (closed && out.size() > 2 && SameCircle(out.back().get(), out.front().get(), tol)) {
        out.front() = MergedArc(out.back().get(), out.front().get());
        out.pop_back();
    }
    for (std::unique_ptr<vdSpan>& s : out) c.AppendSpan(s);
}

void MergeArcsOnOneCircle(vdContourGroup& g, double tol) {
    for (vdContourGroup::Position pos = g.GetHeadPosition(); pos;) MergeArcsOnOneCircle(*vdContourGroup::GetNext(pos), tol);
}

// ---- slivers ------------------------------------------------------------------------------

// How finely a ring is flattened to measure its width, as a share of the
// tolerance the width is compared with.
constexpr double kWidthFlattenShare = 0.1;
// Cells of the width search smaller than this share of the clearance sought
// cannot change the answer by more than rounding: the ring is that narrow.
constexpr double kWidthCellShare = 1e-3;
// The width search gives up (and keeps the ring) after this many cells, so that
// no ring costs more than a bounded amount of work.
constexpr int kWidthCellBudget = 20000;

// The distance from p to the ring's boundary, negative outside (even-odd).
double SignedClearance(const std::vector<gePoint2>& ring, const gePoint2& p) {
    bool inside = false;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const gePoint2& a = ring[j];
        const gePoint2& b = ring[i];
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
        const double dx = b.x - a.x, dy = b.y - a.y, ll = dx * dx + dy * dy;
        const double t = ll > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / ll, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
    }
    return inside ? best : -best;
}

// True when some point inside the ring lies at least `clearance` from its
// boundary: a search over square cells, widest first, where a cell of half-side
// h whose centre has clearance d holds no point of clearance above d + h sqrt 2.
bool HasClearance(const std::vector<gePoint2>& ring, double clearance) {
    if (ring.size() < 3) return false;
    geBox2 box;
    for (const gePoint2& p : ring) box.Merge(p);
    const double w = box.MaxX - box.MinX, h = box.MaxY - box.MinY;
    if (!(std::min(w, h) >= 2.0 * clearance)) return false;  // no such circle fits the box
    struct Cell {
        gePoint2 centre;
        double half, d, bound;
        bool operator<(const Cell& o) const { return bound < o.bound; }
    };
    std::priority_queue<Cell> cells;
    int made = 0;
    auto push = [&](const gePoint2& c, double half) {
        const double d = SignedClearance(ring, c);
        cells.push(Cell{c, half, d, d + half * std::numbers::sqrt2});
        ++made;
    };
    const double side = std::min(w, h);
    for (double x = box.MinX; x < box.MaxX && made < kWidthCellBudget; x += side)
        for (double y = box.MinY; y < box.MaxY && made < kWidthCellBudget; y += side)
            push(gePoint2{x + side / 2, y + side / 2}, side / 2);
    while (!cells.empty()) {
        const Cell c = cells.top();
        cells.pop();
        if (c.d >= clearance) return true;
        if (c.bound < clearance) return false;  // the widest cell left cannot reach it
        if (c.half < kWidthCellShare * clearance) return false;
        if (made >= kWidthCellBudget) return true;  // undecided: keep material rather than lose it
        const double q = c.half / 2;
        for (const geVector2 o : {geVector2{-q, -q}, geVector2{q, -q}, geVector2{-q, q}, geVector2{q, q}})
            push(gePoint2{c.centre.x + o.x, c.centre.y + o.y}, q);
    }
    return false;
}

// Whether a closed ring is a sliver: no point of it lies as far as half the
// tolerance from its boundary, so it is nowhere as wide as the tolerance. Where a
// region is as wide as twice the offset, the chords of its arcs leave such
// slivers of it in and out of reach, and text pockets give thousands of rings of
// no area. A ring with hair-thin tails but a wide core is real material.
// At least the length of the contour's polygon in x and y (Length, chords of
// its arcs): the true lengths of its spans and of the gaps between them, one arc
// tangent per arc instead of a walk with one per chord point. An arc of chord c
// and bulge b = tan(theta / 4) has radius c (1 + b^2) / 4|b| and length
// r theta = c (1 + b^2) atan|b| / |b|.
double SpanLengthBound(const vdContour& c) {
    double total = 0.0;
    gePoint2 last = c.StartPoint2D();
    for (vdContour::Position pos = c.GetHeadPosition(); pos;) {
        const vdSpan* span = c.GetNext(pos);
        const gePoint2 a = span->StartPoint3D().XY(), b = span->EndPoint3D().XY();
        const double chord = std::hypot(b.x - a.x, b.y - a.y);
        double length = chord;
        if (span->IsArcType()) {
            const double bulge = std::fabs(static_cast<const vdArcSpan*>(span)->Bulge());
            if (bulge > 0.0) length = chord * (1.0 + bulge * bulge) * std::atan(bulge) / bulge;
        }
        total += std::hypot(a.x - last.x, a.y - last.y) + length;
        last = b;
    }
    return total;
}

// Arcs flatter than this bulge count as their chords in AreaLowerBound, the
// area between them and their chords (under c^2 |b| / 2) left to the margin:
// theta - sin theta would lose its digits to cancellation.
constexpr double kFlatAreaBulge = 1e-3;
// AreaLowerBound's share of the sum of its terms' magnitudes kept as a margin
// for rounding, its own and the walk's (far beyond either).
constexpr double kAreaRoundingShare = 1e-9;

// At most the area of the contour's polygon (Area, chords of its arcs at the
// contour's tolerance), from its spans alone, or -1 where that is not known: the
// shoelace of the spans' ends (gaps included, as the walk measures them), each
// arc's circular segment (r^2 / 2)(theta - sin theta) added on the side its
// bulge turns to, less what the chords may leave out of it (at most the arc's
// length times the tolerance, their sagitta) and a margin for rounding.
double AreaLowerBound(const vdContour& c) {
    const double tol = c.Tolerance();
    if (!(tol > 0.0) || c.IsEmpty() || c.IsSinglePoint()) return -1.0;
    const gePoint2 origin = c.StartPoint2D();
    double a2 = 0.0, magnitude = 0.0, slack = 0.0;
    gePoint2 q{0.0, 0.0};
    auto edgeTo = [&](const gePoint2& p) {
        const double px = p.x - origin.x, py = p.y - origin.y;
        const double term = q.x * py - q.y * px;
        a2 += term;
        magnitude += std::fabs(term);
        q = {px, py};
    };
    for (vdContour::Position pos = c.GetHeadPosition(); pos;) {
        const vdSpan* span = c.GetNext(pos);
        const bool arc = typeid(*span) == typeid(vdArcSpan);
        if (!arc && typeid(*span) != typeid(vdLineSpan)) return -1.0;
        const gePoint2 a = span->StartPoint2D(), b = span->EndPoint2D();
        edgeTo(a);
        edgeTo(b);
        if (!arc) continue;
        const double bulge = static_cast<const vdArcSpan*>(span)->Bulge();
        const double chord = std::hypot(b.x - a.x, b.y - a.y), ab = std::fabs(bulge);
        if (!(ab <= 1.0)) return -1.0;  // a major arc, or not a number
        if (ab < kFlatAreaBulge) {
            slack += 0.5 * chord * chord * ab;
            continue;
        }
        const double theta = 4.0 * std::atan(ab), r = chord * (1.0 + ab * ab) / (4.0 * ab);
        // The walk refuses an arc of more than vdMaxChordsPerSpan chords, which
        // takes a tolerance below about 6e-11 of the radius: far from these.
        if (tol < 1e-9 * r) return -1.0;
        const double segment = 0.5 * r * r * (theta - std::sin(theta));
        a2 += bulge > 0.0 ? 2.0 * segment : -2.0 * segment;
        magnitude += 2.0 * segment;
        slack += r * theta * tol;
    }
    const double area = std::fabs(0.5 * a2) - slack - kAreaRoundingShare * magnitude;
    return std::isfinite(area) ? area : -1.0;
}

bool IsSliver(const vdContour& c, double tol) {
    const double clearance = 0.5 * tol;
    // Every point of a region lies within its largest clearance r of the
    // boundary, so its area is at most r times its perimeter: a ring whose
    // area / perimeter reaches the clearance is wide enough somewhere. Most
    // rings are far wider: when even twice the spans' true length passes (the
    // polygon's own is shorter), the polygon's is not measured, and the answer
    // is the same.
    const double wide = 2.0 * clearance * SpanLengthBound(c);
    // Far wider still: decided before the polygon's area is walked.
    if (AreaLowerBound(c) >= wide) return false;
    const double area = c.Area();
    if (area >= wide) return false;
    if (area >= clearance * c.Length()) return false;
    std::vector<gePoint2> ring;
    c.Polygonize(ring, kWidthFlattenShare * tol);
    return !HasClearance(ring, clearance);
}

// Removes the slivers; true when a closed contour or a single point remains.
bool DropSlivers(vdContourGroup& g, double tol) {
    bool kept = false;
    for (vdContourGroup::Position pos = g.GetHeadPosition(); pos;) {
        const vdContourGroup::Position at = pos;
        vdContour* c = vdContourGroup::GetNext(pos);
        if (c->IsSinglePoint()) {
            kept = true;
            continue;
        }
        if (!c->IsClosed()) continue;
        if (IsSliver(*c, tol)) {
            delete g.DetachAt(at);
            continue;
        }
        kept = true;
    }
    return kept;
}

}  // namespace

vdOffsetCreator::vdOffsetCreator(bool mm, double tol) : inMM(mm), tolerance(tol) {}

vdOffsetCreator::~vdOffsetCreator() = default;

// ---- engine geometry ----------------------------------------------------------------------

int vdOffsetCreator::EdgeType(int edge) const {
    const vrEdge& ed = engine_->Edges()[edge];
    const int segments = (ed.ltype == vrSEG ? 1 : 0) + (ed.rtype == vrSEG ? 1 : 0);
    if (segments == 2) return 0;
    if (segments == 1) {
        // A point and a segment that ends on it: the normal line at that end.
        const int pnt = ed.ltype == vrPNT ? ed.lft : ed.rgt;
        const vrSegment& s = engine_->Segments()[ed.ltype == vrSEG ? ed.lft : ed.rgt];
        return (s.i1 == pnt || s.i2 == pnt) ? 3 : 1;
    }
    return 2;
}

gePoint2 vdOffsetCreator::PointOnEdge(int edge, int type, double clearance) const {
    const vrEdge& ed = engine_->Edges()[edge];
    if (type == 0 || type == 3) {
        // The clearance grows linearly along the bisector of two lines, and along
        // the normal at a segment's end.
        const gePoint2 a = NodePoint(*engine_, ed.n1), b = NodePoint(*engine_, ed.n2);
        const double ra = Clearance(*engine_, ed.n1), rb = Clearance(*engine_, ed.n2);
        if (std::fabs(rb - ra) < kEqualClearance) return {0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
        const double t = std::clamp((clearance - ra) / (rb - ra), 0.0, 1.0);
        return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    }
    gePoint2 p;
    engine_->PointAtClearance(edge, clearance, true, p.x, p.y);
    return p;
}

// The diagram is made of the chords of input arcs, so the point at clearance u on
// an edge beside a chord lies at u from the chord, not from its arc: up to the
// chord's sagitta off the true offset. The offset pieces beside arcs are drawn
// as arcs about the arc's centre, so their ends are put where the true offsets
// of the edge's two sites cross (an arc's: the circle of radius r - u or r + u
// about its centre; a segment's: the parallel at u; a point's: the circle of
// radius u), taking the crossing nearest p. The chords then only decide which
// sites the offset runs beside, and the ends are exact whatever the chords'
// tolerance. Both walks that reach one crossing (one along each site) get the
// same point: it depends on the edge and p alone.
namespace {

// A true offset curve: a circle (centre, radius) or a line n . x = k (n unit).
struct TrueOffset {
    bool circle = false;
    double cx = 0.0, cy = 0.0, r = 0.0;
    double nx = 0.0, ny = 0.0, k = 0.0;
    int arc = -1;  // the input arc it is the offset of, else -1
};

// A crossing of two true offsets, with the sine of the angle the curves meet at
// there (0 where they only touch).
struct Crossing {
    gePoint2 p;
    double sine = 0.0;
};

// The crossings of two curves, appended to xs (at most two). Curves that miss
// each other by less than `touch` (engine units) touch, and meet once at the
// foot of one on the other: offsets that only touch in truth (a line's and its
// tangent arc's) are parted by rounding of the chords' ends, either way. A
// circle of radius 0 (an arc's offset shrunk to its centre) is met at its
// centre by a curve passing within `touch` of it.
void Cross(const TrueOffset& a, const TrueOffset& b, double touch, std::vector<Crossing>& xs) {
    if (a.circle && b.circle) {
        if (a.r == 0.0 || b.r == 0.0) {  // exact: set so by the caller
            const TrueOffset& dot = a.r == 0.0 ? a : b;
            const TrueOffset& other = a.r == 0.0 ? b : a;
            if (std::fabs(std::hypot(dot.cx - other.cx, dot.cy - other.cy) - other.r) <= touch)
                xs.push_back({{dot.cx, dot.cy}, 0.0});
            return;
        }
        const double dx = b.cx - a.cx, dy = b.cy - a.cy, d2 = dx * dx + dy * dy;
        if (!(d2 > 0.0)) return;
        const double d = std::sqrt(d2);
        const double along = (a.r * a.r - b.r * b.r + d2) / (2.0 * d);
        const double h2 = a.r * a.r - along * along;
        const double h = h2 > 0.0 ? std::sqrt(h2) : 0.0;
        if (h2 < -1e-9 * a.r * a.r - 2.0 * a.r * touch) return;
        const double mx = a.cx + along * dx / d, my = a.cy + along * dy / d;
        // The radii to a crossing span the triangle of sides a.r, b.r and d,
        // whose area is d h / 2 = a.r b.r sin / 2.
        const double sine = std::min(1.0, d * h / (a.r * b.r));
        xs.push_back({{mx - h * dy / d, my + h * dx / d}, sine});
        xs.push_back({{mx + h * dy / d, my - h * dx / d}, sine});
        return;
    }
    if (!a.circle && !b.circle) return;
    const TrueOffset& c = a.circle ? a : b;
    const TrueOffset& l = a.circle ? b : a;
    // The foot of the centre on the line, then along the line both ways.
    const double dist = l.nx * c.cx + l.ny * c.cy - l.k;
    const double fx = c.cx - dist * l.nx, fy = c.cy - dist * l.ny;
    if (c.r == 0.0) {  // exact: set so by the caller
        if (std::fabs(dist) <= touch) xs.push_back({{c.cx, c.cy}, 0.0});
        return;
    }
    const double h2 = c.r * c.r - dist * dist;
    if (h2 < -1e-9 * c.r * c.r - 2.0 * c.r * touch) return;
    const double h = h2 > 0.0 ? std::sqrt(h2) : 0.0;
    // The radius to a crossing leans h / r off the line's normal.
    const double sine = std::min(1.0, h / c.r);
    xs.push_back({{fx + h * l.ny, fy - h * l.nx}, sine});
    xs.push_back({{fx - h * l.ny, fy + h * l.nx}, sine});
}

// How far (radians) the chords of an input arc turn off the arc's tangent at
// their ends: half a chord's sweep, 2 asin(sqrt(tol / 2r)) for chords within
// the tolerance (as the engine cuts them). 0 for an arc cut at the engine's own
// tolerance, which is not known here.
double ChordTurn(const vrVoronoiEngine& e, const vrArc& a) {
    const double tol = a.tol * e.scale_factor;  // engine units
    if (!(tol > 0.0) || !(a.r > 0.0)) return 0.0;
    return 2.0 * std::asin(std::sqrt(std::min(1.0, tol / (2.0 * a.r))));
}

}  // namespace

gePoint2 vdOffsetCreator::OffsetCrossing(int edge, const gePoint2& p) const {
    const vrEdge& ed = engine_->Edges()[edge];
    const double u = offsetDistance;
    if (!(u > 0.0) || p.IsInvalid()) return p;
    double sagitta = 0.0;  // the larger chord tolerance of the arcs met, engine units
    double turn = 0.0;     // how far the arcs' chords turn off their tangents, together
    auto arcOffset = [&](int arc, TrueOffset& t) {
        const vrArc& a = engine_->Arcs()[arc];
        const bool inside = std::hypot(p.x - a.cx, p.y - a.cy) < a.r;
        t.circle = true;
        t.cx = a.cx;
        t.cy = a.cy;
        t.r = inside ? a.r - u : a.r + u;
        t.arc = arc;
        sagitta = std::max(sagitta, a.tol * engine_->scale_factor);
        turn += ChordTurn(*engine_, a);
        // An offset inside its arc by the arc's radius, within the grid's
        // rounding (a unit), is the arc's centre: a tip rounded by the tool's
        // radius, offset by that radius, is reached there.
        if (inside && std::fabs(t.r) <= kCentreRounding) t.r = 0.0;
        return t.r >= 0.0;
    };
    auto offsetOf = [&](int kind, int site, TrueOffset& t) {
        if (kind == vrARC) return engine_->InArcsList(site) && arcOffset(site, t);
        if (kind == vrSEG) {
            if (!engine_->InSegsList(site)) return false;
            const vrSegment& s = engine_->Segments()[site];
            if (s.arc >= 0) return engine_->InArcsList(s.arc) && arcOffset(s.arc, t);
            if (s.a == 0.0 && s.b == 0.0) return false;
            const double side = s.a * p.x + s.b * p.y + s.c >= 0.0 ? 1.0 : -1.0;
            t.nx = s.a;
            t.ny = s.b;
            t.k = side * u - s.c;
            return true;
        }
        if (!engine_->InPntsList(site)) return false;
        const vrPoint& q = engine_->Points()[site];
        if (q.arc >= 0) return engine_->InArcsList(q.arc) && arcOffset(q.arc, t);
        t.circle = true;
        t.cx = q.x;
        t.cy = q.y;
        t.r = u;
        return true;
    };
    TrueOffset a, b;
    if (!offsetOf(ed.ltype, ed.lft, a) || !offsetOf(ed.rtype, ed.rgt, b)) return p;
    if (a.arc < 0 && b.arc < 0) return p;  // no arc: p is exact already
    if (a.arc >= 0 && b.arc >= 0 && CommonCircle(a.arc, b.arc) >= 0) {
        // Two arcs of one circle: anywhere on it, straight out from the centre.
        const gePoint2 centre{a.cx, a.cy};
        const gePoint2 q = MoveTowards(centre, p, a.r);
        return q.IsInvalid() ? p : q;
    }
    // Farther than a few sagittas the crossing is another one (or the curves
    // nearly touch and rounding moved it): p stays.
    const double near = 4.0 * sagitta + 1.0;
    std::vector<Crossing> xs;
    Cross(a, b, near, xs);
    // Where the true offsets only touch (an arc and the line or arc it runs
    // into along its tangent, both offset alike), the chords' crossing slides
    // along them: p lies at u from the chords beside the touching point, up to
    // u tan(turn) from it, not within a few sagittas. Curves meeting at a
    // smaller angle than the chords turn are met there, within twice that.
    const double slide = 2.0 * u * std::tan(std::min(turn, 0.25 * kPi));
    const double tangentSine = std::sin(std::min(2.0 * turn, 0.5 * kPi));
    double best = std::numeric_limits<double>::infinity();
    gePoint2 out = p;
    for (const Crossing& x : xs) {
        const double d = Distance(x.p, p);
        const double reach = x.sine <= tangentSine ? near + slide : near;
        if (std::isfinite(d) && d < reach && d < best) {
            best = d;
            out = x.p;
        }
    }
    return out;
}

void vdOffsetCreator::PieceKindAt(int edge, bool reversed, const gePoint2& p, int& kind, int& site) const {
    const vrEdge& ed = engine_->Edges()[edge];
    // The walk keeps the site it follows on its right.
    const int siteKind = reversed ? ed.ltype : ed.rtype;
    site = reversed ? ed.lft : ed.rgt;
    int arc;
    if (siteKind == vrARC) {
        arc = site;
        kind = kPointPiece;
    } else if (siteKind == vrSEG) {
        arc = engine_->Segments()[site].arc;
        kind = kSegmentPiece;
    } else {
        arc = engine_->Points()[site].arc;
        kind = kPointPiece;
    }
    if (arc >= 0 && engine_->InArcsList(arc)) {
        // A chord of an input arc, or a point inside it: the offset is concentric
        // with the arc itself.
        const vrArc& a = engine_->Arcs()[arc];
        kind = std::hypot(p.x - a.cx, p.y - a.cy) < a.r ? kArcInsidePiece : kArcOutsidePiece;
        site = arc;
    }
}

int vdOffsetCreator::OtherSiteArc(int edge, bool reversed) const {
    const vrEdge& ed = engine_->Edges()[edge];
    const int kind = reversed ? ed.rtype : ed.ltype;
    const int site = reversed ? ed.rgt : ed.lft;
    if (kind == vrARC) return site;
    if (kind == vrSEG) return engine_->InSegsList(site) ? engine_->Segments()[site].arc : -1;
    return engine_->InPntsList(site) ? engine_->Points()[site].arc : -1;
}

bool vdOffsetCreator::IsArcEnd(int arc, int point) const {
    if (!engine_->InArcsList(arc)) return false;
    const vrArc& a = engine_->Arcs()[arc];
    return point == a.i1 || point == a.i2;
}

int vdOffsetCreator::CommonCircle(int arc1, int arc2) const {
    if (!engine_->InArcsList(arc1) || !engine_->InArcsList(arc2)) return -1;
    if (arc1 == arc2) return arc1;
    const vrArc& a = engine_->Arcs()[arc1];
    const vrArc& b = engine_->Arcs()[arc2];
    const double eps = 1e-9 * std::max(a.r, b.r) + 1.0;  // engine units: a unit is the input's grid
    if (std::fabs(a.r - b.r) > eps || std::hypot(a.cx - b.cx, a.cy - b.cy) > eps) return -1;
    return arc1;
}

bool vdOffsetCreator::IsFramePoint(int point) const {
    if (frameBox.IsInvalid() || !engine_->InPntsList(point)) return false;
    const vrPoint& p = engine_->Points()[point];
    const double x = engine_->WorldX(p.x), y = engine_->WorldY(p.y);
    return x < frameBox.MinX || x > frameBox.MaxX || y < frameBox.MinY || y > frameBox.MaxY;
}

bool vdOffsetCreator::IsFrameSite(int siteKind, int site) const {
    if (frameBox.IsInvalid()) return false;
    if (siteKind == vrSEG) return engine_->InSegsList(site) && IsFramePoint(engine_->Segments()[site].i1);
    if (siteKind == vrARC) return engine_->InArcsList(site) && IsFramePoint(engine_->Arcs()[site].i1);
    return IsFramePoint(site);
}

bool vdOffsetCreator::IsFramePiece(int kind, int site) const {
    if (frameBox.IsInvalid()) return false;
    switch (kind) {
    case kSegmentPiece: return IsFrameSite(vrSEG, site);
    case kPointPiece: return IsFrameSite(vrPNT, site);
    default: return IsFrameSite(vrARC, site);
    }
}

gePoint3 vdOffsetCreator::ToModel(const gePoint2& p, double z) const {
    return {engine_->WorldX(p.x), engine_->WorldY(p.y), z / engine_->scale_factor};
}

// ---- contours and the rejoiner ------------------------------------------------------------

void vdOffsetCreator::BeginContour() {
    currentContour = std::make_unique<vdContour>(nextContourId++, tolerance);
    currentSites_ = 0;
}

void vdOffsetCreator::ResetDeepest() {
    deepestClearance = 0.0;
    deepestPoint = gePoint3{};
}

bool vdOffsetCreator::AddToRejoiner(std::unique_ptr<vdContour> contour, int sites) {
    if (!contour || contour->IsEmpty()) return true;
    // A Cancel on the progress bar reaches the offsets here, between two pieces.
    vrVoronoiEngine& engine = diagram_->Engine();
    if (!diagram_->ProgressTick()) engine.SetAborted(true);
    if (engine.IsAborted()) return false;
    if (contour->Count() == 1) {
        const vdSpan* s = contour->GetFirstSpan();
        // A lone connector of a band path leads nowhere.
        if (s->IsType(vdSpanType::TempLine2) || s->IsType(vdSpanType::TempLine3)) return true;
    }
    if (!frameBox.IsInvalid() && (sites & kFrameSites)) {
        // The frame's own offset is never wanted; a chain that joins it to the
        // drawing's offsets means the offsets have grown out to the frame.
        if (sites & kDrawingSites) frameReached = true;
        return true;
    }
    if (tool) {
        std::unique_ptr<vdContour> copy = CreateToolProfileCopy(*contour, tool, inMM);
        if (!copy) return true;
        contour = std::move(copy);
    }
    return rejoiner && rejoiner->AddContour(std::move(contour));
}

bool vdOffsetCreator::HandOverCurrent() {
    std::unique_ptr<vdContour> c = std::move(currentContour);
    const int sites = currentSites_;
    BeginContour();
    return AddToRejoiner(std::move(c), sites);
}

bool vdOffsetCreator::AppendPiece(const gePoint3& start, const gePoint3& end, double bulge, int attribute) {
    if (start.IsCoincident(end, kModelDegenerate)) return true;
    if (!currentContour) BeginContour();
    // Pieces join where they meet; anything else starts a contour of its own for
    // the rejoiner, rather than being pulled onto the end of this one.
    if (!currentContour->IsEmpty() && !currentContour->CanContinueAt(start)) {
        if (!HandOverCurrent()) return false;
    }
    // A lone point (where a medial path began) gives way to the piece leaving it.
    if (currentContour->IsSinglePoint()) currentContour->DeleteAllSpans();
    bool ok;
    if (bulge == 0.0 || !std::isfinite(bulge)) {
        ok = currentContour->AppendLine(start, end, bulge == 0.0 ? attribute : +vdSpanType::NormalLine);
    } else {
        ok = currentContour->AppendArc(start, end, bulge, +vdSpanType::Arc);
        // An arc too small to be made stands as its chord.
        if (!ok) ok = currentContour->AppendLine(start, end, +vdSpanType::NormalLine);
    }
    if (ok) pathEmitted_ = true;
    return ok;
}

// ---- offset pieces and medial paths -------------------------------------------------------

bool vdOffsetCreator::EmitOffsetPiece(const gePoint2& start, const gePoint2& end, int site, int kind, double z,
                                      bool useDepth) {
    if (medialOnly_) return true;
    const double zz = useDepth ? -z : 0.0;
    const gePoint3 s = ToModel(start, zz), e = ToModel(end, zz);
    double bulge = 0.0;
    switch (kind) {
    case kSegmentPiece:
        break;
    case kPointPiece:
    case kArcInsidePiece:
    case kArcOutsidePiece: {
        if (Distance(start, end) < kPieceDegenerate) return true;
        gePoint2 centre;
        bool anticlockwise;
        // The most a piece beside this site can turn: a vertex's region is at
        // most a half-plane, an arc's the wedge of its own sweep.
        double siteSweep = kPi;
        if (kind == kPointPiece) {
            if (!engine_->InPntsList(site)) return false;
            centre = {engine_->Points()[site].x, engine_->Points()[site].y};
            anticlockwise = false;
        } else {
            if (!engine_->InArcsList(site)) return false;
            centre = {engine_->Arcs()[site].cx, engine_->Arcs()[site].cy};
            anticlockwise = kind == kArcInsidePiece || offsetDistance == 0.0;
            siteSweep = ArcSweep(*engine_, site);
        }
        bulge = BulgeAbout(start, end, centre, anticlockwise);
        // Ends that nearly meet with the sweep the long way round are the same
        // point seen through rounding: the piece is its chord. Where the site's
        // offset only touches its neighbour's (a line running into an arc along
        // its tangent, a ring grazing a notch's fillet) the crossing that ends
        // the piece moves along the touching curves by about sqrt(2 R e) for a
        // rounding e, far more than e itself, and either way: a piece turning
        // well past what its site allows is such a pair of ends seen reversed.
        const double sweep = 4.0 * std::atan(std::fabs(bulge));
        const bool pastSite = sweep > siteSweep + kReversedShare * (kTwoPi - siteSweep);
        if (std::fabs(bulge) > 1.0 && (pastSite || Distance(start, end) < 1e-6 * Distance(centre, end))) bulge = 0.0;
        break;
    }
    default:
        return false;
    }
    if (!AppendPiece(s, e, bulge, +vdSpanType::NormalLine)) return false;
    currentSites_ |= IsFramePiece(kind, site) ? kFrameSites : kDrawingSites;
    return true;
}

double vdOffsetCreator::SiteDistance(int kind, int site, const gePoint2& p) const {
    if (kind == vrSEG) {
        const vrSegment& s = engine_->Segments()[site];
        const vrPoint& a = engine_->Points()[s.i1];
        const vrPoint& b = engine_->Points()[s.i2];
        return std::sqrt(DistanceToChordSq(p, {a.x, a.y}, {b.x, b.y}));
    }
    const vrPoint& q = engine_->Points()[site];
    return std::hypot(p.x - q.x, p.y - q.y);
}

double vdOffsetCreator::ChordDepthError(int edge, const gePoint2& p0, double c0, const gePoint2& p1,
                                        double c1) const {
    const vrEdge& ed = engine_->Edges()[edge];
    const double s = engine_->scale_factor;
    // Depth as the tool gives it (model units), or the clearance itself.
    auto depthOf = [&](double c) {
        return tool ? tool->GetProfileHeight(static_cast<float>(c / s), inMM) : c / s;
    };
    const double d0 = depthOf(c0), d1 = depthOf(c1);
    double worst = 0.0;  // signed: positive too deep, negative too shallow
    for (double t : kDepthSamples) {
        const gePoint2 q{p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y)};
        const double truth = std::min(SiteDistance(ed.ltype, ed.lft, q), SiteDistance(ed.rtype, ed.rgt, q));
        const double along = c0 + t * (c1 - c0);
        // Both the cut's radius and its depth count: the larger error of the two.
        for (double e : {(along - truth) / s, d0 + t * (d1 - d0) - depthOf(truth)})
            if (std::fabs(e) > std::fabs(worst)) worst = e;
    }
    return worst;
}

bool vdOffsetCreator::EmitMedialPath(int edge, bool reversed, int type, double from, double to) {
    const bool atDepth = clampDistance == offsetDistance;
    const vrEdge& ed = engine_->Edges()[edge];
    const bool frame1 = IsFrameSite(ed.ltype, ed.lft), frame2 = IsFrameSite(ed.rtype, ed.rgt);
    const int sites = (frame1 || frame2 ? kFrameSites : 0) | (!frame1 || !frame2 ? kDrawingSites : 0);

    auto chord = [&](const gePoint2& a, double ca, const gePoint2& b, double cb) {
        if (Distance(a, b) < kChordDegenerate) {
            if (currentContour && currentContour->IsEmpty()) {
                if (!currentContour->StartAt(ToModel(a, atDepth ? -ca : 0.0))) return false;
                pathEmitted_ = true;
                currentSites_ |= sites;
            }
            return true;
        }
        if (!AppendPiece(ToModel(a, atDepth ? -ca : 0.0), ToModel(b, atDepth ? -cb : 0.0), 0.0,
                         +vdSpanType::NormalLine))
            return false;
        currentSites_ |= sites;
        return true;
    };

    gePoint2 a = PointOnEdge(edge, type, from), b = PointOnEdge(edge, type, to);
    if ((type == 0 || type == 3) &&
        std::fabs(Clearance(*engine_, ed.n1) - Clearance(*engine_, ed.n2)) < kEqualClearance) {
        // Between parallel lines the clearance stands still: the path is the
        // whole edge, which no clearance can pick out.
        a = NodePoint(*engine_, reversed ? ed.n2 : ed.n1);
        b = NodePoint(*engine_, reversed ? ed.n1 : ed.n2);
    }
    if (type == 0 || type == 3) {
        // The clearance grows linearly along these: one chord is exact.
        if (type == 0 && Distance(a, b) < kChordDegenerate) return true;
        return chord(a, from, b, to);
    }
    // A parabola, or the bisector of two points: straight in plan, but its
    // clearance (the depth) is not linear along it. Halved until every chord lies
    // within the tolerance of the curve in plan and of the true clearance in depth.
    const double s = engine_->scale_factor;
    const double limitSq = std::pow(s * tolerance, 2);
    const double minChord = kMinChordOfTolerance * s * tolerance;
    const double deeper = kDeeperShareOfTolerance * tolerance, shallower = tolerance;
    struct Piece {
        double c0, c1;
        gePoint2 p0, p1;
        int depth;
    };
    Piece stack[kMaxHalvingDepth + 2];
    int top = 0;
    stack[top++] = {from, to, a, b, 1};
    while (top > 0) {
        const Piece piece = stack[--top];
        bool fits = piece.depth >= kMaxHalvingDepth || Distance(piece.p0, piece.p1) <= minChord;
        gePoint2 pm;
        const double cm = 0.5 * (piece.c0 + piece.c1);
        if (!fits) {
            pm = PointOnEdge(edge, type, cm);
            fits = DistanceToChordSq(pm, piece.p0, piece.p1) <= limitSq;
            if (fits && atDepth) {
                const double e = ChordDepthError(edge, piece.p0, piece.c0, piece.p1, piece.c1);
                fits = e <= deeper && e >= -shallower;
            }
        }
        if (fits) {
            if (!chord(piece.p0, piece.c0, piece.p1, piece.c1)) return false;
            continue;
        }
        // The second half goes on the stack first, so the first is emitted first
        // (the stack holds one piece per depth besides the one taken).
        stack[top++] = {cm, piece.c1, pm, piece.p1, piece.depth + 1};
        stack[top++] = {piece.c0, cm, piece.p0, pm, piece.depth + 1};
    }
    return true;
}

bool vdOffsetCreator::EmitEdgePath(int edge, bool reversed, double c0, double c1, bool emit) {
    const int type = EdgeType(edge);
    const bool atDepth = clampDistance == offsetDistance;
    if (pendingOffset) {
        // The offset that started at the pending point ends where this edge is
        // entered.
        const double at = reversed ? c1 : c0;
        gePoint2 p = PointOnEdge(edge, type, at);
        if (std::fabs(at - offsetDistance) <= kOnOffset * offsetDistance) p = OffsetCrossing(edge, p);
        pendingOffset = false;
        int kind = pendingKind, site = pendingSite;
        if (kind == kPointPiece) {
            // A point between two arcs of one circle (where a circle's quarters
            // meet) stands for that circle: its offset is part of the circle's.
            // Only that point: any other point whose piece runs from one arc of
            // the circle to another (an island's vertex facing the circle) has
            // an offset of its own, which clips the circle's.
            const int other = OtherSiteArc(edge, reversed);
            const int arc = CommonCircle(pendingBeside, other);
            if (arc >= 0 && (IsArcEnd(pendingBeside, site) || IsArcEnd(other, site))) {
                const vrArc& a = engine_->Arcs()[arc];
                kind = std::hypot(pendingPoint.x - a.cx, pendingPoint.y - a.cy) < a.r ? kArcInsidePiece
                                                                                        : kArcOutsidePiece;
                site = arc;
            }
        }
        if (!EmitOffsetPiece(pendingPoint, p, site, kind, depth, atDepth)) return false;
    }
    if (!emit) return true;
    return EmitMedialPath(edge, reversed, type, reversed ? c1 : c0, reversed ? c0 : c1);
}

// ---- the visitor ---------------------------------------------------------------------------

bool vdOffsetCreator::Begin(bool, vdVoronoiDiagram& diagram) {
    engine_ = &diagram.Engine();
    diagram_ = &diagram;
    pathCount = 0;
    frameReached = false;
    pendingOffset = false;
    if (mode == 1) return rejoiner != nullptr;
    if (mode == 2) {
        if (currentContour) return false;
        if (!rejoiner) rejoiner = std::make_unique<vdContourRejoiner>();
        return rejoiner != nullptr;
    }
    return false;
}

bool vdOffsetCreator::BeginPath(vdVoronoiDiagram&) {
    if (mode != 1 && mode != 2) return false;
    ++pathCount;
    ResetDeepest();
    pendingOffset = false;
    pathEmitted_ = false;
    if (mode == 1) {
        BeginContour();
    } else {
        lastPoint.SetInvalid();
        previousPoint.SetInvalid();
    }
    newPath = true;
    return true;
}

bool vdOffsetCreator::Edge(int edge, bool reversed, bool, vdVoronoiDiagram& diagram) {
    if (mode != 1 && mode != 2) return false;
    if (!engine_ || !engine_->InEdgesList(edge)) return false;
    const vrEdge& ed = engine_->Edges()[edge];
    for (int n : {ed.n1, ed.n2}) {
        const double r = Clearance(*engine_, n);
        if (r > deepestClearance) {
            deepestClearance = r;
            deepestPoint = ToModel(NodePoint(*engine_, n), r);
        }
    }
    newPath = false;
    return mode == 1 ? EdgeOffsets(edge, reversed, diagram) : EdgeBand(edge, reversed, diagram);
}

bool vdOffsetCreator::EdgeOffsets(int edge, bool reversed, vdVoronoiDiagram& diagram) {
    const vrEdge& ed = engine_->Edges()[edge];
    const double r0 = Clearance(*engine_, ed.n1), r1 = Clearance(*engine_, ed.n2);
    const double rmax = std::max(r0, r1), rmin = std::min(r0, r1);
    const double u = offsetDistance, h = clampDistance;
    const bool excluded = diagram.IsEdgeExcluded(edge);

    if (!medialPaths && h == u && u > 0.0 && std::fabs(r0 - u) <= kOnOffset * u && std::fabs(r1 - u) <= kOnOffset * u) {
        // Lines exactly 2u apart: the edge between them is the offset itself (a
        // ring of no width), which no clearance can pick a point of.
        const gePoint2 a = NodePoint(*engine_, reversed ? ed.n2 : ed.n1);
        const gePoint2 b = NodePoint(*engine_, reversed ? ed.n1 : ed.n2);
        if (pendingOffset) {
            pendingOffset = false;
            if (!EmitOffsetPiece(pendingPoint, a, pendingSite, pendingKind, depth, true)) return false;
        }
        int kind, site;
        PieceKindAt(edge, reversed, a, kind, site);
        if (!EmitOffsetPiece(a, b, site, kind, depth, true)) return false;
        pendingPoint = b;
        pendingKind = kind;
        pendingSite = site;
        pendingBeside = OtherSiteArc(edge, reversed);
        pendingOffset = true;
        return true;
    }
    // Narrower than the clamp all along: at most the medial path.
    if (h > rmax) return EmitEdgePath(edge, reversed, r0, r1, medialPaths && !excluded);
    // Wholly beyond the offset.
    if (u < rmin) return true;

    const double lo = h != u ? std::max(rmin, h) : rmin;
    const double hi = std::min(rmax, u);
    const bool emit = !excluded && (h != u || medialPaths);
    const double c0 = std::clamp(r0, lo, hi), c1 = std::clamp(r1, lo, hi);
    const double enter = reversed ? r1 : r0, leave = reversed ? r0 : r1;

    if (leave > enter) {
        if (!EmitEdgePath(edge, reversed, c0, c1, emit)) return false;
        if (rmax >= u) {
            // The walk climbs through the offset here: it runs from this point
            // beside the site on the walking side.
            pendingPoint = OffsetCrossing(edge, PointOnEdge(edge, EdgeType(edge), u));
            PieceKindAt(edge, reversed, pendingPoint, pendingKind, pendingSite);
            pendingBeside = OtherSiteArc(edge, reversed);
            pendingOffset = true;
        }
        return true;
    }
    if (!EmitEdgePath(edge, reversed, c0, c1, emit)) return false;
    if (h != u && leave != 0.0 && leave < h && currentContour && !currentContour->IsEmpty()) {
        // Down into a region narrower than the clamp: the clean-up path there is
        // a contour of its own.
        if (!HandOverCurrent()) return false;
    }
    return true;
}

bool vdOffsetCreator::ConnectBandPath(const gePoint2& p, const gePoint2& q) {
    if (!lastPoint.IsInvalid() && Distance(lastPoint, p) < 1e-6) return true;
    const double z = -depth;
    if (!lastPoint.IsInvalid() && currentContour) {
        // Back to the medial axis, and this band contour is done.
        if (!previousPoint.IsInvalid() && Distance(lastPoint, previousPoint) > 1e-6) {
            if (!AppendPiece(ToModel(lastPoint, z), ToModel(previousPoint, z), 0.0, +vdSpanType::TempLine3))
                return false;
        }
        std::unique_ptr<vdContour> c = std::move(currentContour);
        if (!AddToRejoiner(std::move(c), currentSites_)) return false;
    }
    if (!currentContour) BeginContour();
    if (Distance(q, p) > 1e-6) {
        if (!AppendPiece(ToModel(q, z), ToModel(p, z), 0.0, +vdSpanType::TempLine2)) return false;
        currentSites_ |= kDrawingSites;
    }
    lastPoint = q;
    previousPoint = q;
    return true;
}

bool vdOffsetCreator::EdgeBand(int edge, bool reversed, vdVoronoiDiagram& diagram) {
    if (!diagram.IsMedialAxisEdge(edge)) return true;
    const vrEdge& ed = engine_->Edges()[edge];
    const double r0 = Clearance(*engine_, ed.n1), r1 = Clearance(*engine_, ed.n2);
    const double rmax = std::max(r0, r1), rmin = std::min(r0, r1);
    if (bandMax < rmin || rmax < bandMin) return true;

    const int type = EdgeType(edge);
    const double enter = std::clamp(reversed ? r1 : r0, bandMin, bandMax);
    const double leave = std::clamp(reversed ? r0 : r1, bandMin, bandMax);
    gePoint2 q1, q2;
    if (type == 0 && r0 == r1) {
        q1 = NodePoint(*engine_, reversed ? ed.n2 : ed.n1);
        q2 = NodePoint(*engine_, reversed ? ed.n1 : ed.n2);
    } else {
        q1 = PointOnEdge(edge, type, enter);
        q2 = PointOnEdge(edge, type, leave);
    }

    // The band runs at the offset distance from the site on the walking side.
    const int siteKind = reversed ? ed.ltype : ed.rtype;
    const int site = reversed ? ed.lft : ed.rgt;
    const double u = offsetDistance;
    const int arc = siteKind == vrARC ? site
                    : siteKind == vrSEG ? engine_->Segments()[site].arc
                                        : engine_->Points()[site].arc;
    gePoint2 p1, p2, centre;
    bool aboutCentre = false, anticlockwise = false;
    if (arc >= 0 && engine_->InArcsList(arc)) {
        // An input arc: along the ray from its centre.
        const vrArc& a = engine_->Arcs()[arc];
        centre = {a.cx, a.cy};
        const gePoint2 f1 = MoveTowards(centre, q1, a.r), f2 = MoveTowards(centre, q2, a.r);
        if (f1.IsInvalid() || f2.IsInvalid()) return true;
        p1 = MoveTowards(f1, q1, u);
        p2 = MoveTowards(f2, q2, u);
        aboutCentre = true;
        anticlockwise = Distance(centre, q1) < a.r;
    } else if (siteKind == vrPNT) {
        centre = {engine_->Points()[site].x, engine_->Points()[site].y};
        p1 = MoveTowards(centre, q1, u);
        p2 = MoveTowards(centre, q2, u);
        aboutCentre = true;
    } else {
        const vrSegment& s = engine_->Segments()[site];
        const gePoint2 a{engine_->Points()[s.i1].x, engine_->Points()[s.i1].y};
        const gePoint2 b{engine_->Points()[s.i2].x, engine_->Points()[s.i2].y};
        auto foot = [&](const gePoint2& q) {
            const double dx = b.x - a.x, dy = b.y - a.y, ll = dx * dx + dy * dy;
            const double t = ll > 0.0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / ll, 0.0, 1.0) : 0.0;
            return gePoint2{a.x + t * dx, a.y + t * dy};
        };
        p1 = MoveTowards(foot(q1), q1, u);
        p2 = MoveTowards(foot(q2), q2, u);
    }
    // An edge point on its own site has no direction to move in.
    if (p1.IsInvalid() || p2.IsInvalid()) return true;

    if (!ConnectBandPath(p1, q1)) return false;
    const double z = -depth;
    const gePoint3 s = ToModel(p1, z), e = ToModel(p2, z);
    bool ok = true;
    if (aboutCentre) {
        double bulge = BulgeAbout(p1, p2, centre, anticlockwise);
        // Nearly meeting ends the long way round are one point.
        if (std::fabs(bulge) > 10.0 && Distance(p1, p2) < 0.001) bulge = 0.0;
        if (!s.IsCoincident(e, 1e-12)) ok = AppendPiece(s, e, bulge, +vdSpanType::NormalLine);
    } else if (!s.IsCoincident(e, 1e-21)) {
        ok = AppendPiece(s, e, 0.0,
                         diagram.IsEdgeExcluded(edge) ? +vdSpanType::TempLine1 : +vdSpanType::NormalLine);
    }
    if (!ok) return false;
    currentSites_ |= kDrawingSites;
    lastPoint = p2;
    previousPoint = q2;
    return true;
}

bool vdOffsetCreator::EndPath(vdVoronoiDiagram&) {
    if (mode != 1 && mode != 2) return false;
    if (mode == 2) {
        if (!currentContour) {
            ResetDeepest();
            return true;
        }
        if (!lastPoint.IsInvalid() && !previousPoint.IsInvalid() && Distance(lastPoint, previousPoint) > 1e-6) {
            if (!AppendPiece(ToModel(lastPoint, -depth), ToModel(previousPoint, -depth), 0.0,
                             +vdSpanType::TempLine3))
                return false;
        }
    } else if (!pathEmitted_ && medialPaths && deepestClearance > 0.0 &&
               deepestClearance < offsetDistance + 0.001) {
        // A region no wider than the tool: one plunge at its deepest point.
        if (!currentContour) BeginContour();
        gePoint3 p = deepestPoint;
        p.z = -p.z;
        if (currentContour->IsEmpty() && currentContour->AppendPoint(p)) currentSites_ |= kDrawingSites;
    }
    pendingOffset = false;
    std::unique_ptr<vdContour> c = std::move(currentContour);
    ResetDeepest();
    return AddToRejoiner(std::move(c), currentSites_);
}

bool vdOffsetCreator::End(vdVoronoiDiagram&) { return mode == 1 || mode == 2; }

// ---- drivers ---------------------------------------------------------------------------------

bool vdOffsetCreator::Walk(vdVoronoiDiagram& diagram) {
    engine_ = &diagram.Engine();
    diagram_ = &diagram;
    if (diagram.WalkVoronoiPaths(this)) return true;
    failed = true;
    currentContour.reset();
    rejoiner.reset();
    return false;
}

std::unique_ptr<vdContourGroup> vdOffsetCreator::JoinPieces(bool withPoints) {
    if (!rejoiner->Rejoin(tolerance, false, nullptr, true)) {
        failed = true;
        rejoiner.reset();
        return nullptr;
    }
    std::unique_ptr<vdContourGroup> result = rejoiner->DetachResult();
    if (withPoints) {
        if (std::unique_ptr<vdContourGroup> points = rejoiner->DetachPoints()) result->AppendGroup(std::move(points));
    }
    return result;
}

std::unique_ptr<vdContourGroup> vdOffsetCreator::CreateToolOffsets(double distance, bool medial,
                                                                   vdVoronoiDiagram& diagram,
                                                                   const vdToolProfile* toolProfile) {
    if (diagram.failed || !std::isfinite(distance)) return nullptr;
    engine_ = &diagram.Engine();
    diagram_ = &diagram;
    const double s = engine_->scale_factor;
    medialPaths = medial;
    nextContourId = 0;
    offsetDistance = clampDistance = depth = s * distance;
    rejoiner = std::make_unique<vdContourRejoiner>();
    tool = toolProfile;
    mode = 1;
    const bool walked = Walk(diagram);
    tool = nullptr;
    if (!walked) return nullptr;

    std::unique_ptr<vdContourGroup> result = JoinPieces(true);
    rejoiner.reset();
    if (!result) return nullptr;
    result->CloseIfNearlyClosed();
    if (!medialPaths) DropSlivers(*result, tolerance);
    if (distance > 0.0 && medialPaths) result->LowerFlatRuns(inMM ? kFlatRunDepthMM : kFlatRunDepthInch);
    MergeArcsOnOneCircle(*result, tolerance);
    result->SimplifySpans(kFlatArcShareOfTolerance * tolerance);
    if (result->IsEmpty()) return nullptr;
    return result;
}

std::unique_ptr<vdContourGroup> vdOffsetCreator::CreateOffsets(double first, double stepover, double z, int passes,
                                                               double reduced, bool clampFirstPass,
                                                               bool clampLaterPasses, vdVoronoiDiagram& diagram) {
    if (stepover <= 0.0 && passes > 1) return nullptr;
    if (diagram.failed || !std::isfinite(first) || !std::isfinite(stepover) || !std::isfinite(z)) return nullptr;
    engine_ = &diagram.Engine();
    diagram_ = &diagram;
    const double s = engine_->scale_factor;
    medialPaths = false;
    const double m = 0.99 * stepover;
    const bool clampLater = clampLaterPasses && reduced > 0.0 && reduced < m;
    offsetDistance = clampDistance = s * first;
    if (clampFirstPass && clampLater) clampDistance = offsetDistance - s * (m - reduced);
    nextContourId = 0;
    depth = s * z;
    // Without a stepover every pass would repeat the first: one pass is all there is.
    const int maxPasses = stepover <= 0.0 ? 1 : (passes <= 0 ? kUnlimitedPasses : passes);

    rejoiner = std::make_unique<vdContourRejoiner>();
    passCounts.clear();
    auto result = std::make_unique<vdContourGroup>(true);
    for (int pass = 0; pass < maxPasses; ++pass) {
        mode = 1;
        if (!Walk(diagram)) return nullptr;
        if (!rejoiner->Rejoin(tolerance, false, nullptr, true)) {
            failed = true;
            rejoiner.reset();
            return nullptr;
        }
        bool done = frameReached || (rejoiner->ClosedCount() == 0 && rejoiner->PointCount() == 0) ||
                    rejoiner->OpenCount() > kMaxOpenPerPass;
        std::unique_ptr<vdContourGroup> rings = rejoiner->DetachResult();
        std::unique_ptr<vdContourGroup> points = rejoiner->DetachPoints();
        // A clamped pass carries the medial paths of the middle its ring no
        // longer reaches: out along the medial axis and back, a ring of no width
        // that is wanted all the same (the last pass of a rectangle).
        const bool clamped = clampDistance != offsetDistance;
        if (!done && !clamped && !DropSlivers(*rings, tolerance) && (!points || points->IsEmpty())) done = true;
        if (done) break;
        passCounts.push_back(0);
        for (std::unique_ptr<vdContourGroup>* g : {&rings, &points}) {
            if (!*g || (*g)->IsEmpty()) continue;
            passCounts.back() += (*g)->Count();
            if (!medialPaths) (*g)->SetZHeight(-z);
            result->AppendGroup(std::move(*g));
        }
        offsetDistance = clampDistance = s * (first + (pass + 1) * stepover);
        if (clampLater) clampDistance = offsetDistance - s * (m - reduced);
    }
    rejoiner.reset();
    if (result->IsEmpty()) return nullptr;
    result->CloseIfNearlyClosed();
    MergeArcsOnOneCircle(*result, tolerance);
    result->SimplifySpans(kFlatArcShareOfTolerance * tolerance);
    return result;
}

std::unique_ptr<vdContourGroup> vdOffsetCreator::CreateTapercutPaths(double distance, double minimum, double maximum,
                                                                     double z, vdVoronoiDiagram& diagram) {
    if (diagram.failed || !std::isfinite(distance) || !std::isfinite(minimum) || !std::isfinite(maximum))
        return nullptr;
    engine_ = &diagram.Engine();
    diagram_ = &diagram;
    const double s = engine_->scale_factor;
    medialPaths = false;
    offsetDistance = clampDistance = s * distance;
    bandMin = s * minimum;
    bandMax = s * maximum;
    depth = s * z;
    nextContourId = 0;
    rejoiner = std::make_unique<vdContourRejoiner>();
    mode = 2;
    if (!Walk(diagram)) return nullptr;
    std::unique_ptr<vdContourGroup> result = JoinPieces(false);
    rejoiner.reset();
    if (!result || result->IsEmpty()) return nullptr;
    result->CloseIfNearlyClosed();
    MergeArcsOnOneCircle(*result, tolerance);
    result->SimplifySpans(kFlatArcShareOfTolerance * tolerance);
    if (result->IsEmpty()) return nullptr;
    return result;
}

std::unique_ptr<vdContourGroup> vdOffsetCreator::CreateMedialBand(double lowest, double highest, double z,
                                                                  vdVoronoiDiagram& diagram) {
    if (diagram.failed || !std::isfinite(lowest) || !std::isfinite(highest) || !std::isfinite(z) ||
        !(highest > lowest))
        return nullptr;
    engine_ = &diagram.Engine();
    diagram_ = &diagram;
    const double s = engine_->scale_factor;
    // An offset at `highest` clamped to `lowest` walks the medial paths of the
    // band; its own pieces are dropped, and the paths part where they were.
    medialPaths = false;
    offsetDistance = s * highest;
    clampDistance = s * std::max(lowest, 0.0);
    depth = s * z;
    nextContourId = 0;
    rejoiner = std::make_unique<vdContourRejoiner>();
    mode = 1;
    medialOnly_ = true;
    const bool walked = Walk(diagram);
    medialOnly_ = false;
    std::unique_ptr<vdContourGroup> result = walked ? JoinPieces(false) : nullptr;
    rejoiner.reset();
    if (!result || result->IsEmpty()) return nullptr;
    result->SetZHeight(-z);
    result->SimplifySpans();
    return result;
}

std::unique_ptr<vdContourGroup> vdOffsetCreator::CreateSingleOffset(double distance, double clamp, double limit,
                                                                    double z, vdVoronoiDiagram& diagram) {
    if (!std::isfinite(distance) || !std::isfinite(clamp) || !std::isfinite(limit) || !std::isfinite(z))
        return nullptr;
    const double from = std::min(clamp, distance);
    if (!(limit > from)) return nullptr;
    return CreateTapercutPaths(distance, from, limit, z, diagram);
}
