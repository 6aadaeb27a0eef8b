/*
 * Keeps a curve as a doubly linked ring of heap vertices around a sentinel head, whose marker
 * decides whether neighbour lookups wrap or stop. Cleaning classifies turns and removes vertices
 * where the direction is undefined or doubles back. Tangents and the mean segment length are taken
 * from what remains, so cleaning comes before them, and both before the band code that reads turns
 * and tangents. The object-level methods apply these steps to a set of curves.
 */
#include "apxCurve.h"

#include <cmath>

#include "apxElem.h"
#include "apxPredicates.h"
#include "apxTPart.h"

namespace apx {
namespace {

// Edges shorter than this have no direction.
constexpr double kDegenerateEdge = 1e-12;

bool Removable(int turn) { return turn == kTurnDegenerate || turn == kTurnReversal; }

}  // namespace

CurveVertex::CurveVertex() = default;
CurveVertex::~CurveVertex() = default;

// On a closed curve the head is skipped, so the last vertex leads to the first; on an open one the
// head itself comes back, and callers test its marker before treating it as a vertex.
CurveVertex* Successor(CurveVertex* v) {
    if (v->marker == kOpenHead) return v;
    CurveVertex* n = v->next;
    if (n->marker == kClosedHead) n = n->next;
    return n;
}

CurveVertex* Predecessor(CurveVertex* v) {
    if (v->marker == kOpenHead) return v;
    CurveVertex* p = v->prev;
    if (p->marker == kClosedHead) p = p->prev;
    return p;
}

// Works on unit edge vectors, so the angle counts and not the lengths. With a=(0,0) and b=(1,0),
// c=(1,1) gives a sine of 1, a left turn; c=(0,0) gives 0, and the dot product of -1 makes it a
// reversal.
int TurnTypeOf(Vec2 a, Vec2 b, Vec2 c) {
    const double l1 = Dist(a, b), l2 = Dist(b, c);
    if (l1 < kDegenerateEdge || l2 < kDegenerateEdge) return kTurnDegenerate;
    const Vec2 u = (1.0 / l1) * (b - a), w = (1.0 / l2) * (c - b);
    const double s = Cross(u, w);
    if (std::fabs(s) < kSin2Deg) return Dot(u, w) > 0.0 ? kTurnStraight : kTurnReversal;
    return s > 0.0 ? kTurnLeft : kTurnRight;
}

Curve::Curve(bool closed) : closed_(closed) {
    head_.marker = closed ? kClosedHead : kOpenHead;
    head_.prev = head_.next = &head_;
}

Curve::~Curve() {
    // Break points hold places in the boundaries, and both point at vertices, so what refers to
    // others goes first.
    FreeBreakPoints();
    FreeBoundaries();
    RemoveAllVertices();
}

void Curve::AppendVertex(double x, double y) {
    auto* v = new CurveVertex;
    v->pos = {x, y};
    v->prev = head_.prev;
    v->next = &head_;
    head_.prev->next = v;
    head_.prev = v;
    ++count_;
}

void Curve::CopyFrom(const Curve& other) {
    RemoveAllVertices();
    closed_ = other.closed_;
    head_.marker = closed_ ? kClosedHead : kOpenHead;
    // Only positions are copied; turns and tangents have to be computed again.
    for (const CurveVertex* v = other.head_.next; v != &other.head_; v = v->next) AppendVertex(v->pos.x, v->pos.y);
    m_dl = other.m_dl;
    m_dr = other.m_dr;
    meanSegmentLength = other.meanSegmentLength;
}

void Curve::SetTolerances(double dl, double dr) {
    m_dl = dl;
    m_dr = dr;
}

void Curve::SetSplineFlatness() {
    splineFlatness = 0.02 * (m_dl - m_dr);
    // The band gives up the flatness on both sides: 1 and -1 become 0.96 and -0.96. Each further
    // call narrows it again unless SetTolerances has reset the bounds.
    if (elementKind == 4) {
        m_dl -= splineFlatness;
        m_dr += splineFlatness;
    }
}

std::vector<Vec2> Curve::Positions() const {
    std::vector<Vec2> out;
    out.reserve(static_cast<std::size_t>(count_));
    for (const CurveVertex* v = head_.next; v != &head_; v = v->next) out.push_back(v->pos);
    return out;
}

void Curve::Unlink(CurveVertex* v) {
    v->prev->next = v->next;
    v->next->prev = v->prev;
    delete v;
    --count_;
}

void Curve::RemoveAllVertices() {
    CurveVertex* v = head_.next;
    while (v != &head_) {
        CurveVertex* following = v->next;
        delete v;
        v = following;
    }
    head_.prev = head_.next = &head_;
    count_ = 0;
}

void Curve::Clean() {
    if (closed_)
        CleanClosed();
    else
        CleanOpen();
}

// Each removal steps back one vertex so that the changed neighbourhood is classified
// again; the walk is a loop, never a recursion, and every pass either advances or
// removes a vertex, so it ends after at most three steps per vertex.
void Curve::CleanClosed() {
    if (count_ < 3) {
        RemoveAllVertices();
        return;
    }
    CurveVertex* r = head_.prev;  // the last vertex: the reference of the walk
    CurveVertex* s = r;
    CurveVertex* q = head_.next;
    while (q != &head_) {
        q->turn = TurnTypeOf(s->pos, q->pos, Successor(q)->pos);
        if (!Removable(q->turn)) {
            s = q;
            q = q->next;
            continue;
        }
        if (q == r) r = nullptr;  // the reference is gone; s can never be it again
        Unlink(q);
        if (count_ < 3) {
            RemoveAllVertices();
            return;
        }
        // With s at the reference, the removed vertex was the first one, so the walk resumes at
        // the new first vertex; stepping back would carry it across the seam to the last.
        if (s == r) {
            q = Successor(s);
        } else {
            q = s;
            s = Predecessor(s);
        }
    }
}

void Curve::CleanOpen() {
    if (count_ < 2) {
        RemoveAllVertices();
        return;
    }
    CurveVertex* first = head_.next;
    CurveVertex* last = head_.prev;
    // The end points are never removed, so r stays between them and r->next is a vertex, not the
    // head.
    first->turn = kTurnStraight;
    last->turn = kTurnStraight;
    CurveVertex* s = first;
    CurveVertex* r = first->next;
    while (r != last) {
        r->turn = TurnTypeOf(s->pos, r->pos, r->next->pos);
        if (!Removable(r->turn)) {
            s = r;
            r = r->next;
            continue;
        }
        Unlink(r);
        if (s == first) {
            r = s->next;
        } else {
            r = s;
            s = s->prev;
        }
    }
}

// With two points, the negated comparison also counts a NaN distance as too short.
bool Curve::IsTooShort() const {
    if (closed_) return count_ < 3;
    if (count_ < 2) return true;
    // Two coincident ends have no direction, so no tangent and no band.
    return count_ == 2 && !(Dist(head_.next->pos, head_.prev->pos) >= kDegenerateEdge);
}

void Curve::ComputeTangents() {
    if (count_ == 0) return;
    double total = 0.0;
    int segments = 0;
    for (CurveVertex* v = head_.next; v != &head_; v = v->next) {
        CurveVertex* a = Predecessor(v);
        CurveVertex* c = Successor(v);
        // The missing neighbour at an open end is the head, and a lone closed vertex is its own
        // neighbour. Both are left out, so an open end takes the direction of its single edge.
        const bool hasPrev = a->marker == kOrdinaryVertex && a != v;
        const bool hasNext = c->marker == kOrdinaryVertex && c != v;
        Vec2 t;
        if (hasPrev) t = t + Unit(v->pos - a->pos);
        if (hasNext) {
            t = t + Unit(c->pos - v->pos);
            total += Dist(v->pos, c->pos);
            ++segments;
        }
        Normalise(t);
        v->tangent = t;
    }
    meanSegmentLength = segments ? total / segments : 0.0;
}

void AObject::CleanCurves() {
    std::vector<std::unique_ptr<Curve>> kept;
    kept.reserve(curves.size());
    for (auto& c : curves) {
        c->Clean();
        if (!c->IsTooShort()) kept.push_back(std::move(c));
    }
    // Rejected curves are destroyed here; the kept ones retain their order and addresses.
    curves = std::move(kept);
}

void AObject::ComputeTangents() {
    for (auto& c : curves) c->ComputeTangents();
}

void AObject::SetTolerances(double dl, double dr) {
    m_dl = dl;
    m_dr = dr;
    for (auto& c : curves) c->SetTolerances(dl, dr);
}

void AObject::SetEndFlags(bool keepFirst, bool keepLast) {
    for (auto& c : curves) {
        c->keepFirstPoint = keepFirst;
        c->keepLastPoint = keepLast;
    }
}

}  // namespace apx
