// Band boundaries: the left and right edges of a curve's tolerance band as lists of
// sites, built from the tolerance parts once their overlaps are resolved.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "apxCurve.h"
#include "apxTPart.h"

namespace apx {
namespace {

// Gaps below this (squared 1e-24) are closed by moving an end point, not bridged.
constexpr double kGap = 1e-12;
constexpr double kGapSq = 1e-24;
// Upper bound on the chords of one polygonised arc; real arcs need a handful, so
// this only stops NaN or zero tolerances from asking for unbounded work.
constexpr double kMaxChords = 100000;

enum class Side { Left, Right };
enum class Edge { Far, Near };

TTrapez* TrapezOn(CurveVertex* v, Side side) { return side == Side::Left ? v->left.get() : v->right.get(); }

BoundarySite MakeSegment(CurveVertex* v, Vec2 a, Vec2 b) {
    BoundarySite s;
    s.vertex = v;
    s.start = a;
    s.end = b;
    s.kind = SiteKind::Segment;
    return s;
}

// Walks one side's parts and appends the sites of their far or near edge.
class EdgeBuilder {
public:
    EdgeBuilder(Boundary& list, Side side, Edge edge) : list_(list), side_(side), edge_(edge) {}

    void Vertex(CurveVertex* v) {
        const int away = side_ == Side::Left ? kTurnRight : kTurnLeft;
        if (v->turn == away && v->part) AddArc(v);
        if (TTrapez* t = TrapezOn(v, side_)) AddTrapez(v, *t);
    }

    // A closed boundary's seam: a tiny gap is closed by moving a segment's end, a
    // larger one bridged; two arcs meeting there are left as they are.
    void CloseSeam(CurveVertex* lastVertex) {
        if (list_.Empty()) return;
        BoundarySite& first = list_.First()->value;
        BoundarySite& last = list_.Last()->value;
        if (first.kind != SiteKind::Segment && last.kind != SiteKind::Segment) return;
        if (last.end == first.start) return;
        if (Dist2(last.end, first.start) < kGapSq) {
            if (first.kind == SiteKind::Segment)
                first.start = last.end;
            else
                last.end = first.start;
        } else {
            list_.Append(MakeSegment(lastVertex, last.end, first.start));
        }
    }

private:
    void Append(BoundarySite&& s) {
        p_ = s.end;
        hasP_ = true;
        list_.Append(std::move(s));
    }

    void AddArc(CurveVertex* v) {
        BoundarySite arc;
        arc.vertex = v;
        arc.kind = SiteKind::Arc;
        arc.centre = v->pos;
        if (v->part->type == kDisc) {
            const auto& d = static_cast<const TDisc&>(*v->part);
            arc.start = d.A;
            arc.end = d.B;
            arc.ccw = d.ccw;
        } else {
            const auto& r = static_cast<const TRing&>(*v->part);
            arc.start = edge_ == Edge::Far ? r.outerA : r.innerA;
            arc.end = edge_ == Edge::Far ? r.outerB : r.innerB;
            arc.ccw = r.ccw;
        }
        if (hasP_ && !(p_ == arc.start)) {
            if (!(Dist2(p_, arc.start) < kGapSq)) {
                Append(MakeSegment(v, p_, arc.start));
            } else if (pending_) {
                list_.Last()->value.end = arc.start;
                p_ = arc.start;
            }
        }
        Append(std::move(arc));
        pending_ = false;
    }

    // The segment a0-a1 continuing from p.
    void AddSide(CurveVertex* v, Vec2 a0, Vec2 a1) {
        if (!hasP_ || p_ == a0) {
            Append(MakeSegment(v, a0, a1));
        } else if (!(Dist(a0, p_) < kGap)) {
            Append(MakeSegment(v, p_, a0));
            Append(MakeSegment(v, a0, a1));
        } else {
            Append(MakeSegment(v, p_, a1));  // the tiny gap absorbed
        }
    }

    void AddTrapez(CurveVertex* v, const TTrapez& t) {
        if (edge_ == Edge::Near) {
            AddSide(v, t.P0, t.P1);
        } else if (!t.IsTriangle()) {
            AddSide(v, t.Q0, t.Q1);
        } else if (hasP_ && Dist2(t.Q0, p_) > kGapSq) {
            Append(MakeSegment(v, p_, t.Q0));  // the far edge of a triangle is its apex
        }
        pending_ = true;
    }

    Boundary& list_;
    Side side_;
    Edge edge_;
    Vec2 p_;
    bool hasP_ = false;
    bool pending_ = false;
};

void BuildEdge(Curve& c, Boundary& list, Side side, Edge edge) {
    EdgeBuilder b(list, side, edge);
    CurveVertex* v = c.First();
    for (int i = 0; i < c.VertexCount(); ++i, v = v->next) b.Vertex(v);
    if (c.IsClosed()) b.CloseSeam(c.Last());
    if (list.Empty() && c.First()) {
        // A side whose parts produced nothing: one point at the first corner.
        CurveVertex* f = c.First();
        const TTrapez* t = TrapezOn(f, side);
        BoundarySite s;
        s.vertex = f;
        s.kind = SiteKind::Point;
        s.start = s.end = t ? t->Q0 : f->pos;
        list.Append(std::move(s));
    }
}

void BuildCentreLine(Curve& c, Boundary& list) {
    CurveVertex* v = c.First();
    for (int i = 0; i < c.VertexCount(); ++i, v = v->next) {
        CurveVertex* w = Successor(v);
        if (w->marker != kOrdinaryVertex || w == v) break;
        list.Append(MakeSegment(v, v->pos, w->pos));
    }
}

double AngleOf(Vec2 d) {
    double a = std::atan2(d.y, d.x);
    if (a < 0.0) a += 2.0 * std::numbers::pi;
    return a;
}

}  // namespace

void Curve::LinkTrapezoidCorners() {
    CurveVertex* r = head_.next;
    for (int i = 0; i < count_; ++i, r = r->next) {
        CurveVertex* s = Predecessor(r);
        CurveVertex* n = Successor(r);
        if (s->marker != kOrdinaryVertex) s = nullptr;
        if (n->marker != kOrdinaryVertex) n = nullptr;
        for (Side side : {Side::Left, Side::Right}) {
            TTrapez* t = TrapezOn(r, side);
            if (!t || !t->IsTriangle()) continue;
            const Vec2 apex = t->Q0;
            const int inner = side == Side::Left ? kTurnLeft : kTurnRight;
            const int outer = side == Side::Left ? kTurnRight : kTurnLeft;
            if (r->turn == kTurnStraight || r->turn == inner) {
                if (s && TrapezOn(s, side)) TrapezOn(s, side)->ClipTo(apex, 1);
            } else if (r->turn == outer && r->part) {
                r->part->ClipTo(apex, 1);
            }
            if (!n) continue;
            if (n->turn == kTurnStraight || n->turn == inner) {
                if (TrapezOn(n, side)) TrapezOn(n, side)->ClipTo(apex, 0);
            } else if (n->turn == outer && n->part) {
                n->part->ClipTo(apex, 0);
            }
        }
    }
}

void Curve::BuildBoundaries() {
    FreeBoundaries();
    if (count_ == 0) return;
    if (m_dl > 0.0)
        BuildEdge(*this, leftBoundary, Side::Left, Edge::Far);
    else if (m_dl < 0.0)
        BuildEdge(*this, leftBoundary, Side::Right, Edge::Near);
    else
        BuildCentreLine(*this, leftBoundary);
    if (m_dr > 0.0)
        BuildEdge(*this, rightBoundary, Side::Left, Edge::Near);
    else if (m_dr < 0.0)
        BuildEdge(*this, rightBoundary, Side::Right, Edge::Far);
    else
        BuildCentreLine(*this, rightBoundary);
}

void Curve::FreeBoundaries() {
    leftBoundary.Clear();
    rightBoundary.Clear();
}

void PolygoniseArcSite(BoundarySite& site, double t, bool outside) {
    site.kind = SiteKind::Polyline;
    site.points.clear();
    if (Dist2(site.start, site.end) < kGapSq) return;
    const double twoPi = 2.0 * std::numbers::pi;
    const double radius = Dist(site.start, site.centre);
    double a0 = AngleOf(site.start - site.centre);
    double a1 = AngleOf(site.end - site.centre);
    if (site.ccw && a0 > a1) a1 += twoPi;
    if (!site.ccw && a0 < a1) a0 += twoPi;
    const double sweep = std::fabs(a1 - a0);
    double c;
    if (outside) {
        c = radius / (radius + t);
    } else {
        if (t > radius) return;
        c = (radius - t) / radius;
    }
    // The largest half-step whose chord (or tangent polygon) stays within t of the arc.
    const double h = std::acos(c);
    double chords = std::ceil(sweep / (2.0 * h));
    if (!(chords >= 1.0)) chords = 1.0;
    chords = std::min(chords, kMaxChords);
    const int k = static_cast<int>(chords);
    const double step = (site.ccw ? 1.0 : -1.0) * sweep / k;
    const auto at = [&](double angle, double r) { return site.centre + r * Vec2{std::cos(angle), std::sin(angle)}; };
    if (outside) {
        const double r = radius / std::cos(step / 2.0);
        for (int i = 0; i < k; ++i) site.points.push_back(at(a0 + (i + 0.5) * step, r));
    } else {
        for (int i = 1; i < k; ++i) site.points.push_back(at(a0 + i * step, radius));
    }
}

void Curve::PolygoniseBoundaries() {
    const double t = 0.01 * (m_dl - m_dr);
    for (BoundarySite& s : leftBoundary)
        if (s.kind == SiteKind::Arc) PolygoniseArcSite(s, t, m_dl < 0.0);
    for (BoundarySite& s : rightBoundary)
        if (s.kind == SiteKind::Arc) PolygoniseArcSite(s, t, m_dr > 0.0);
}

}  // namespace apx
