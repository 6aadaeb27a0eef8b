// Break points: the candidate joints of an element chain, one per vertex (three on
// the outer side of a turn), inside the band, with their places along the two
// boundaries; and the smoothing that limits how far neighbouring offsets differ.
#include <algorithm>
#include <cmath>
#include <limits>

#include "apxCurve.h"
#include "apxTPart.h"

namespace apx {
namespace {

// Offsets below this put the break point on its vertex.
constexpr double kOnVertex = 1e-10;
// Offsets below this are zero when moving break points.
constexpr double kZeroOffset = 1e-12;
constexpr double kNone = std::numeric_limits<double>::infinity();

Vec2 LeftNormal(Vec2 d) { return Perp(d); }

double SideSq(const TPart* p, int end) { return p ? p->SquaredSide(end) : kNone; }

// A place along one boundary that moves forward as the vertices are handled; it
// never steps past the list's head.
class Cursor {
public:
    explicit Cursor(Boundary& list) : list_(list), place_(list.First()) {}
    BoundaryPlace Place() const { return place_; }
    void PastVertex(const CurveVertex* v) {
        while (!list_.IsHead(place_) && place_->value.vertex == v) place_ = list_.Next(place_);
    }
    void PastNextArc() {
        while (!list_.IsHead(place_) && place_->value.kind != SiteKind::Arc) place_ = list_.Next(place_);
        if (!list_.IsHead(place_)) place_ = list_.Next(place_);
    }

private:
    Boundary& list_;
    BoundaryPlace place_;
};

BreakPoint MakePoint(CurveVertex* v, Vec2 pos, Vec2 tangent, double offset, double sideLimit, const Cursor& left,
                     const Cursor& right) {
    BreakPoint b;
    b.pos = pos;
    b.tangent = tangent;
    b.vertex = v;
    b.offset = offset;
    b.sideLimit = sideLimit;
    b.left = left.Place();
    b.right = right.Place();
    return b;
}

double Relative(const BreakPoint& b) { return b.offset - b.sideLimit; }

// The direction of travel at a single joint on vertex t: along the chord from its
// predecessor a to its successor c. On evenly spaced points this is t's tangent (the
// mean of its two edge directions); on a pixel staircase it is not: there the mean
// of a run and a one-pixel step points 45 degrees off the outline at every corner,
// so every element joined there has to swing back into the band and ends after a
// few steps, while the chord follows the run (exactly, on a straight digital line).
// The chord is a sum of the two edges with their lengths as weights, so it never
// points against t's tangent; the band itself keeps t's tangent for its corners.
Vec2 JointDirection(const CurveVertex* a, const CurveVertex* t, const CurveVertex* c) {
    const Vec2 d = c->pos - a->pos;
    if (!(Dot(d, t->tangent) > 0.0)) return t->tangent;
    return Unit(d);
}

}  // namespace

void Curve::BuildBreakPoints(bool clamp) {
    m_anodes.reset();
    if (count_ == 0) return;
    m_anodes = std::make_unique<BreakPointList>();
    BreakPointList& list = *m_anodes;
    Cursor left(leftBoundary), right(rightBoundary);
    const bool contains = m_dl >= 0.0 && m_dr <= 0.0;
    // Where a band on one side is centred between its near offset and its extent.
    const auto middle = [&](double o, double u) { return contains ? (o + u) / 2.0 : (m_dr > 0.0 ? u + o / 2.0 : o + u / 2.0); };

    CurveVertex* t = head_.next;
    int remaining = count_;
    if (!closed_) {
        CurveVertex* f = t;
        const double o = m_dl < 0.0 ? m_dl : (m_dl > 0.0 && f->left ? std::sqrt(f->left->SquaredSide(0)) : 0.0);
        const double u = m_dr > 0.0 ? m_dr : (m_dr < 0.0 && f->right ? -std::sqrt(f->right->SquaredSide(0)) : 0.0);
        const double side = m_dl < 0.0 ? m_dl : (m_dr > 0.0 ? m_dr : 0.0);
        const double v = keepFirstPoint ? 0.0 : middle(o, u);
        list.Append(MakePoint(f, f->pos + v * LeftNormal(f->tangent), f->tangent, v, side, left, right));
        left.PastVertex(f);
        right.PastVertex(f);
        t = t->next;
        remaining -= 2;  // the last vertex is handled after the walk
    }

    for (; remaining > 0; --remaining, t = t->next) {
        CurveVertex* pr = Predecessor(t);
        CurveVertex* nx = Successor(t);
        // The local band: how far the parts reach on each side at this vertex.
        double o = 0.0, u = 0.0, side = 0.0;
        if (m_dl > 0.0) {
            double sq = std::min(SideSq(pr->left.get(), 1), SideSq(t->left.get(), 0));
            if (t->turn == kTurnRight) sq = std::min(sq, SideSq(t->part.get(), 0));
            o = sq < kNone ? std::sqrt(sq) : m_dl - std::max(m_dr, 0.0);
        }
        if (m_dr < 0.0) {
            double sq = std::min(SideSq(pr->right.get(), 1), SideSq(t->right.get(), 0));
            if (t->turn == kTurnLeft) sq = std::min(sq, SideSq(t->part.get(), 0));
            u = sq < kNone ? -std::sqrt(sq) : m_dr - std::min(m_dl, 0.0);
        }
        if (m_dl < 0.0) {
            const double r = t->right ? Dist(t->pos, t->right->P0) : -m_dl;
            o = -r;
            u -= r;
            side = -r;
        }
        if (m_dr > 0.0) {
            const double r = t->left ? Dist(t->pos, t->left->P0) : m_dr;
            u = r;
            o += r;
            side = r;
        }
        if (clamp) {
            u = std::max(u, m_dr);
            o = std::min(o, m_dl);
        }
        const double v = (o + u) / 2.0;

        if (std::fabs(v) < kOnVertex) {
            list.Append(MakePoint(t, t->pos, JointDirection(pr, t, nx), 0.0, 0.0, left, right));
        } else if ((v > 0.0 && t->turn == kTurnRight) || (v < 0.0 && t->turn == kTurnLeft)) {
            // On the outer side of the turn: three points round the corner's arc.
            const Vec2 din = Unit(t->pos - pr->pos), dout = Unit(nx->pos - t->pos);
            list.Append(MakePoint(t, t->pos + v * LeftNormal(din), din, v, side, left, right));
            if (t->turn == kTurnRight || m_dl < 0.0) left.PastNextArc();
            if (t->turn == kTurnLeft || m_dr > 0.0) right.PastNextArc();
            list.Append(MakePoint(t, t->pos + v * LeftNormal(t->tangent), t->tangent, v, side, left, right));
            list.Append(MakePoint(t, t->pos + v * LeftNormal(dout), dout, v, side, left, right));
        } else {
            list.Append(MakePoint(t, t->pos + v * LeftNormal(t->tangent), JointDirection(pr, t, nx), v, side, left, right));
        }
        left.PastVertex(t);
        right.PastVertex(t);
    }

    if (!closed_ && count_ >= 2) {
        CurveVertex* e = head_.prev;
        CurveVertex* p = e->prev;
        double o = 0.0, u = 0.0, side = 0.0;
        if (m_dl > 0.0 && p->left) o = std::sqrt(p->left->SquaredSide(1));
        if (m_dr < 0.0 && p->right) u = -std::sqrt(p->right->SquaredSide(1));
        // A one-sided band: the near offset here is the one measured at the last vertex
        // itself (its distance to the near corner P1 of the last edge's part), the
        // same as the side limit, so the point sits exactly mid-band at the end and
        // its relative offset matches that of the first break point.
        if (m_dl < 0.0) {
            side = p->right ? -Dist(e->pos, p->right->P1) : m_dl;
            o = side;
        }
        if (m_dr > 0.0) {
            side = p->left ? Dist(e->pos, p->left->P1) : m_dr;
            u = side;
        }
        const double v = keepLastPoint ? 0.0 : middle(o, u);
        BreakPoint b;
        b.pos = e->pos + v * LeftNormal(e->tangent);
        b.tangent = e->tangent;
        b.vertex = e;
        b.offset = v;
        b.sideLimit = side;
        b.left = leftBoundary.Head();
        b.right = rightBoundary.Head();
        list.Append(b);
    }
}

namespace {

enum class Dir { Forward, Backward };

class Smoother {
public:
    Smoother(BreakPointList& list, double a) : list_(list), a_(a) {}

    using Node = BreakPointList::Node;

    Node* Neighbour(Node* n, Dir d) const { return d == Dir::Forward ? list_.Next(n) : list_.Prev(n); }
    bool SameVertex(Node* a, Node* b) const { return !list_.IsHead(b) && b->value.vertex == a->value.vertex; }

    static void Place(BreakPoint& b, double z) {
        const Vec2 v = b.vertex->pos;
        b.pos = v + std::fabs(z) * Unit(b.pos - v);
        b.offset = z;
    }

    // Moves x (and the group it opens in direction d) to offset z; returns the node
    // that survives in x's place.
    Node* MoveTo(Node* x, double z, Dir d) {
        if (std::fabs(x->value.offset) < kZeroOffset) return x;  // on its vertex: never moves
        Node* mid = Neighbour(x, d);
        if (SameVertex(x, mid)) {
            Node* third = Neighbour(mid, d);
            const bool hasThird = SameVertex(x, third);
            if (std::fabs(z) >= kZeroOffset) {
                Place(x->value, z);
                Place(mid->value, z);
                if (hasThird) Place(third->value, z);
                return x;
            }
            mid->value.pos = mid->value.vertex->pos;
            mid->value.offset = 0.0;
            list_.Erase(x);
            if (hasThird) list_.Erase(third);
            return mid;
        }
        if (std::fabs(z) >= kZeroOffset) {
            Place(x->value, z);
        } else {
            x->value.pos = x->value.vertex->pos;
            x->value.offset = 0.0;
        }
        return x;
    }

    Node* Limit(Node* xn, Node* yn, Dir d) {
        const BreakPoint& x = xn->value;
        const BreakPoint& y = yn->value;
        if (std::fabs(Relative(x) - Relative(y)) <= a_) return xn;
        double z;
        if (x.offset * y.offset > 0.0) {
            if (x.offset > 0.0) {
                if (!(x.offset > y.offset)) return xn;
                z = x.sideLimit + Relative(y) + a_;
            } else {
                if (!(x.offset < y.offset)) return xn;
                z = x.sideLimit + Relative(y) - a_;
            }
        } else if (x.offset <= 0.0) {
            z = std::min(y.offset - a_, 0.0);
        } else {
            z = std::max(y.offset + a_, 0.0);
        }
        return MoveTo(xn, z, d);
    }

    // The two ends of a closed curve's list are neighbours across the seam.
    void Seam() {
        if (list_.Size() < 2) return;
        Node* f = list_.First();
        Node* l = list_.Last();
        if (f->value.vertex == l->value.vertex) return;
        const double c = f->value.offset, e = l->value.offset;
        if (!(std::fabs(Relative(f->value) - Relative(l->value)) > a_)) return;
        if (c * e <= 0.0) {
            const double d = std::fabs(c - e);
            if (!(d > 0.0)) return;
            MoveTo(f, a_ * c / d, Dir::Forward);
            MoveTo(l, a_ * e / d, Dir::Backward);
        } else if (c > 0.0) {
            if (c > e)
                MoveTo(f, f->value.sideLimit + Relative(l->value) + a_, Dir::Forward);
            else
                MoveTo(l, l->value.sideLimit + Relative(f->value) + a_, Dir::Backward);
        } else {
            if (c < e)
                MoveTo(f, f->value.sideLimit + Relative(l->value) - a_, Dir::Forward);
            else
                MoveTo(l, l->value.sideLimit + Relative(f->value) - a_, Dir::Backward);
        }
    }

    void Pass(Dir d) {
        Node* n = d == Dir::Forward ? list_.First() : list_.Last();
        const CurveVertex* skip = n->value.vertex;
        while (!list_.IsHead(n) && n->value.vertex == skip) n = Neighbour(n, d);
        while (!list_.IsHead(n)) {
            Node* other = Neighbour(n, d == Dir::Forward ? Dir::Backward : Dir::Forward);
            if (!list_.IsHead(other) && other->value.vertex != n->value.vertex) n = Limit(n, other, d);
            n = Neighbour(n, d);
        }
    }

private:
    BreakPointList& list_;
    double a_;
};

}  // namespace

void Curve::SmoothBreakPointOffsets() {
    if (!m_anodes || m_anodes->Empty()) return;
    Smoother s(*m_anodes, (m_dl - m_dr) / 10.0);
    if (closed_) s.Seam();
    s.Pass(Dir::Forward);
    s.Pass(Dir::Backward);
}

}  // namespace apx
