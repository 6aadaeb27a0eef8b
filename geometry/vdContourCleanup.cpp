// Clean-up of offset contours: corner lines, spikes, short spans, flat arcs and
// runs at height 0.
//
// The walks hold list positions across their edits: a position stays valid while
// its node is linked, so each walk takes the position it continues at before it
// unlinks anything.
#include "vdContourCleanup.h"

#include <cmath>
#include <new>
#include <typeinfo>
#include <utility>

#include "geFunctions.h"
#include "geIntersect.h"
#include "vdArcSpan.h"
#include "vdContour.h"

namespace {

using Position = vdContour::Position;

// A corner line shorter than this fraction of the trim radius is short.
constexpr double kShortCornerFraction = 0.999;
// RemoveShortSpans at the end of the corner clean-up.
constexpr double kShortSpanAfterCorners = 0.00001;
// SimplifySpans: spans shorter than this are removed.
constexpr double kNegligibleLength = 1e-10;
// SimplifySpans: arcs flatter than this bulge may become lines.
constexpr double kFlatBulge = 0.4;
// A corner arc's apex counts as on the midpoint of the chord within this.
constexpr double kApexOnChord = 1e-7;
// Heights below this in magnitude count as 0 for the flat-run operations.
constexpr double kFlatZ = 1e-13;

template <class T, class... Args>
std::unique_ptr<T> MakeSpan(Args&&... args) {
    return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

bool IsMarkedArc(const vdSpan* s) { return s && (s->Attribute() & kCornerArcMark) && s->IsArcType(); }

vdArcSpan* MarkedArc(vdSpan* s) { return IsMarkedArc(s) ? dynamic_cast<vdArcSpan*>(s) : nullptr; }

void DeleteAt(vdContour& c, Position pos) { c.RemoveAt(pos); }

// Puts `span` in pos's node and deletes the span that was there.
void ReplaceAt(vdContour& c, Position pos, std::unique_ptr<vdSpan> span) {
    vdSpan* old = c.GetAt(pos);
    c.SetSpanAt(pos, span.release());
    delete old;
}

// Inserts the spans after pos in the order given. False (with the spans not yet
// linked deleted) when a node cannot be made.
bool InsertAfterInOrder(vdContour& c, Position pos, std::unique_ptr<vdSpan>* spans, int count) {
    // Each goes in directly after pos, so they are linked last first.
    for (int i = count - 1; i >= 0; --i) {
        if (!spans[i]) continue;
        if (!c.InsertAfter(pos, spans[i].get())) return false;
        spans[i].release();
    }
    return true;
}

// The crossings of the segment a-b with the sphere about centre (the circle, for
// a segment in its plane): 0, 1 or 2, in x1 then x2.
int SegmentCircleCrossings(const gePoint3& a, const gePoint3& b, const gePoint3& centre, double r, gePoint3& x1,
                           gePoint3& x2) {
    gePoint3 p[2];
    const int n = IntersectLineCircle3D(a, b, centre, r, p[0], p[1]);
    const geVector3 d = b - a;
    const double dd = d.LengthSq();
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const double t = d.Dot(p[i] - a) / dd;
        if (!(t >= 0.0 && t <= 1.0)) continue;
        (count == 0 ? x1 : x2) = p[i];
        ++count;
    }
    return count;
}

// The crossings of a line or arc span with the circle; the arc's centre is
// written for an arc. -1 for a span of another kind.
int SpanCircleCrossings(const vdSpan& span, const gePoint3& centre, double r, gePoint3& x1, gePoint3& x2,
                        const vdArcSpan*& arc, gePoint3& arcCentre) {
    arc = dynamic_cast<const vdArcSpan*>(&span);
    if (arc) return IntersectCircleArc(*arc, centre, r, x1, x2, arcCentre);
    if (span.IsLineType()) return SegmentCircleCrossings(span.StartPoint3D(), span.EndPoint3D(), centre, r, x1, x2);
    return -1;
}

// A piece of span from a to b: a line of its kind or an arc about its centre in
// its direction, with the span's attribute.
std::unique_ptr<vdSpan> PieceOf(const vdSpan& span, const vdArcSpan* arc, const gePoint3& arcCentre,
                                const gePoint3& a, const gePoint3& b) {
    std::unique_ptr<vdSpan> piece;
    if (arc)
        piece = MakeSpan<vdArcSpan>(a, b, arcCentre, arc->IsAntiClockwise());
    else
        piece = MakeSpan<vdLineSpan>(a, b);
    if (piece) piece->SetAttribute(span.Attribute());
    return piece;
}

// ---- spike and corner pairs ------------------------------------------------------------

// Removes the spike A (out) and B (back): the span after B starts where A
// started. Returns where the walk goes on: the span after B, or null when the
// walk is over (everything gone, or B was the last span).
Position RemoveSpikePair(vdContour& c, Position a, Position b, bool closed) {
    Position n = vdSpanList::Next(b);
    const bool wrapped = !n && closed;
    if (wrapped) n = c.GetHeadPosition();
    if (n == a || n == b) {
        c.DeleteAllSpans();
        return nullptr;
    }
    if (n) c.GetAt(n)->SetStartPoint3D(c.GetAt(a)->StartPoint3D());
    DeleteAt(c, a);
    DeleteAt(c, b);
    // A closed contour reduced to one span has collapsed to the spike's base.
    if (closed && c.Count() == 1) {
        const Position head = c.GetHeadPosition();
        if (auto point = MakeSpan<vdSpan>(c.GetAt(head)->StartPoint3D())) ReplaceAt(c, head, std::move(point));
    }
    c.InvalidateBoundingBox();
    return wrapped ? nullptr : n;
}

// Replaces the corner pair A, B by a marked corner arc in B's node. Where no arc
// can be made (the pair returns to its start in plan), the pair is removed and
// the span after it starts where A started. Returns where the walk goes on.
Position ReplaceCornerPairByArc(vdContour& c, Position a, Position b, bool closed) {
    const vdSpan* spanA = c.GetAt(a);
    std::unique_ptr<vdArcSpan> arc = JoinByCornerArc(*spanA, *c.GetAt(b), c.Tolerance());
    if (arc) {
        arc->SetAttribute(arc->Attribute() | kCornerArcMark);
        DeleteAt(c, a);
        ReplaceAt(c, b, std::move(arc));
        return b;
    }
    Position n = vdSpanList::Next(b);
    const bool wrapped = !n && closed;
    if (wrapped) n = c.GetHeadPosition();
    // The chain must stay unbroken: the span after the pair takes up where the
    // span before it ends, which is A's start.
    if (n && n != a && n != b) c.GetAt(n)->SetStartPoint3D(spanA->StartPoint3D());
    DeleteAt(c, a);
    DeleteAt(c, b);
    return (wrapped || n == a || n == b) ? nullptr : n;
}

// Step 4 of ResolveSquareCornerLines: every TempLine3 followed by a TempLine2 is
// removed as a spike or replaced by a corner arc. Returns the arcs made.
int ReplaceCornerPairs(vdContour& c) {
    const bool closed = c.IsClosed();
    const double tol = c.Tolerance();
    int replaced = 0;
    for (Position pos = c.GetHeadPosition(); pos;) {
        Position b = vdSpanList::Next(pos);
        const bool last = !b;
        if (!c.GetAt(pos)->IsType(vdSpanType::TempLine3)) {
            pos = b;
            continue;
        }
        if (last) {
            if (!closed) break;
            b = c.GetHeadPosition();
            if (b == pos) break;
        }
        if (!c.GetAt(b)->IsType(vdSpanType::TempLine2)) {
            pos = last ? nullptr : b;
            continue;
        }
        if (c.GetAt(pos)->StartPoint3D().IsCoincident(c.GetAt(b)->EndPoint3D(), tol)) {
            pos = RemoveSpikePair(c, pos, b, closed);
        } else {
            pos = ReplaceCornerPairByArc(c, pos, b, closed);
            ++replaced;
        }
        if (last) break;
    }
    c.InvalidateBoundingBox();
    return replaced;
}

// ---- trimming next to short corner lines -----------------------------------------------

// TrimAfterShortCornerLines (forwards) and TrimBeforeShortCornerLines (backwards).
int TrimNextToShortCornerLines(vdContour& c, double tol, bool backwards) {
    const vdSpanType starter = backwards ? vdSpanType::TempLine3 : vdSpanType::TempLine2;
    const vdSpanType stopper = backwards ? vdSpanType::TempLine2 : vdSpanType::TempLine3;
    const bool closed = c.IsClosed();
    const double ctol = c.Tolerance();
    auto first = [&] { return backwards ? c.GetTailPosition() : c.GetHeadPosition(); };
    auto step = [&](Position pos) { return backwards ? vdSpanList::Prev(pos) : vdSpanList::Next(pos); };

    int count = 0;
    vdSpan* t = nullptr;  // the short corner line of the trim state
    gePoint3 centre;
    bool secondPass = false;
    for (Position pos = first();;) {
        if (!pos) {
            // With the state still set at the end, a closed contour goes on from
            // the other end once more: the spans there follow the corner line.
            if (!t || !closed || secondPass) break;
            secondPass = true;
            pos = first();
            if (!pos) break;
        }
        vdSpan* s = c.GetAt(pos);
        // All the way round: everything else was swallowed by the circle.
        if (s == t) break;
        const Position next = step(pos);
        if (s->IsType(starter)) {
            if (s->ChordLength() < kShortCornerFraction * tol) {
                t = s;
                centre = backwards ? s->EndPoint3D() : s->StartPoint3D();
                if (!secondPass) ++count;
            }
        } else if (s->IsType(stopper)) {
            t = nullptr;
        } else if (t) {
            std::unique_ptr<vdSpan> rest;
            const bool trimmed = backwards ? TrimSpanEndToCircle(*s, centre, tol, ctol, rest)
                                           : TrimSpanStartToCircle(*s, centre, tol, ctol, rest);
            if (!trimmed) {
                t = nullptr;
            } else if (!rest) {
                if (backwards) t->SetStartPoint3D(s->StartPoint3D()); else t->SetEndPoint3D(s->EndPoint3D());
                DeleteAt(c, pos);
            } else {
                if (backwards) t->SetStartPoint3D(rest->EndPoint3D()); else t->SetEndPoint3D(rest->StartPoint3D());
                ReplaceAt(c, pos, std::move(rest));
                t = nullptr;
            }
        }
        if (secondPass && !t) break;
        pos = next;
    }
    c.InvalidateBoundingBox();
    return count;
}

// ---- cutting corner arcs --------------------------------------------------------------------

// Cuts the arc at pos between x1 and x2, bridging the cut with a straight line:
// the pieces go in after the arc, which the caller then removes. False (nothing
// inserted) unless both points lie within the arc's sweep and apart.
bool CutArcBetweenPoints(vdContour& c, Position pos, gePoint3 x1, gePoint3 x2) {
    const auto* arc = dynamic_cast<const vdArcSpan*>(c.GetAt(pos));
    if (!arc) return false;
    const double tol = c.Tolerance();
    if (x1.IsCoincident(x2, tol)) return false;
    gePoint3 centre;
    arc->RadiusAndCentre(centre);
    if (!arc->IsPointWithinSweep(x1.XY(), centre.XY()) || !arc->IsPointWithinSweep(x2.XY(), centre.XY()))
        return false;
    const gePoint3 s = arc->StartPoint3D(), e = arc->EndPoint3D();
    if (DistBetweenPointsSq(x2, s) < DistBetweenPointsSq(x1, s)) std::swap(x1, x2);

    std::unique_ptr<vdSpan> pieces[3];
    gePoint3 from = s;
    if (!s.IsCoincident(x1, tol)) {
        pieces[0] = MakeSpan<vdArcSpan>(s, x1, centre, arc->IsAntiClockwise());
        from = x1;
    }
    const bool toEnd = x2.IsCoincident(e, tol);
    pieces[1] = MakeSpan<vdLineSpan>(from, toEnd ? e : x2);
    if (!toEnd) pieces[2] = MakeSpan<vdArcSpan>(x2, e, centre, arc->IsAntiClockwise());
    if ((!s.IsCoincident(x1, tol) && !pieces[0]) || !pieces[1] || (!toEnd && !pieces[2])) return false;
    return InsertAfterInOrder(c, pos, pieces, 3);
}

}  // namespace

// ---- predicates ----------------------------------------------------------------------------

bool IsSpanFlatAtZero(const vdSpan& span, double eps) {
    return std::fabs(span.StartPoint3D().z) < eps && std::fabs(span.EndPoint3D().z) < eps;
}

bool ConsistsOfCornerLines(const vdContour& c) {
    for (Position pos = c.GetHeadPosition(); pos;) {
        const vdSpan* s = c.GetNext(pos);
        if (!s->IsType(vdSpanType::TempLine2) && !s->IsType(vdSpanType::TempLine3)) return false;
    }
    return true;
}

bool IsDegenerateOffset(const vdContour& c) {
    const int n = c.Count();
    if (n == 1) return c.GetFirstSpan()->ChordLength() < c.Tolerance();
    if (n != 4) return false;
    int solid = 0;
    for (Position pos = c.GetHeadPosition(); pos;) {
        const int k = c.GetNext(pos)->Type();
        if (k == +vdSpanType::Arc || k == +vdSpanType::NormalLine || k == +vdSpanType::LeadInArc ||
            k == +vdSpanType::LeadOutArc || k == +vdSpanType::OvercutArc)
            ++solid;
    }
    return solid < 2;
}

// ---- the steps of ResolveSquareCornerLines ------------------------------------------------------

bool RemoveSpikePairs(vdContour& c, double tol) {
    if (c.IsEmpty() || ConsistsOfCornerLines(c)) return false;
    const bool closed = c.IsClosed();
    const double ctol = c.Tolerance();
    int removed = 0;
    gePoint3 tip;
    for (Position pos = c.GetHeadPosition(); pos;) {
        const vdSpan* a = c.GetAt(pos);
        Position b = vdSpanList::Next(pos);
        const bool last = !b;
        if (!a->IsType(vdSpanType::TempLine3)) {
            pos = b;
            continue;
        }
        tip = a->EndPoint3D();
        if (last) {
            if (!closed) break;
            b = c.GetHeadPosition();
            if (b == pos) break;
        }
        const vdSpan* back = c.GetAt(b);
        if (back->IsType(vdSpanType::TempLine2) && back->EndPoint3D().IsCoincident(a->StartPoint3D(), ctol)) {
            ++removed;
            pos = RemoveSpikePair(c, pos, b, closed);
        } else {
            pos = b;
        }
        if (last) break;
    }
    if (removed == 0) return true;
    c.InvalidateBoundingBox();
    if (c.Count() >= 3) return true;
    // Two spans or fewer are left: they are worth keeping only when they reach
    // out from the last spike's tip.
    for (Position pos = c.GetHeadPosition(); pos;)
        if (DistBetweenPointsSq(c.GetNext(pos)->EndPoint3D(), tip) > tol * tol) return true;
    c.DeleteAllSpans();
    return false;
}

int TrimAfterShortCornerLines(vdContour& c, double tol) { return TrimNextToShortCornerLines(c, tol, false); }

int TrimBeforeShortCornerLines(vdContour& c, double tol) { return TrimNextToShortCornerLines(c, tol, true); }

bool TrimSpanStartToCircle(const vdSpan& span, const gePoint3& centre, double r, double tolerance,
                           std::unique_ptr<vdSpan>& remainder) {
    remainder.reset();
    const double r2 = r * r;
    const gePoint3& s = span.StartPoint3D();
    const gePoint3& e = span.EndPoint3D();
    if (DistBetweenPointsSq(s, centre) > r2) return false;
    if (DistBetweenPointsSq(e, centre) < r2) return true;
    gePoint3 x1, x2, arcCentre;
    const vdArcSpan* arc = nullptr;
    const int n = SpanCircleCrossings(span, centre, r, x1, x2, arc, arcCentre);
    if (n <= 0) return false;
    if (n == 2 && DistBetweenPointsSq(x2, e) < DistBetweenPointsSq(x1, e)) x1 = x2;
    if (x1.IsCoincident(e, tolerance * 0.01)) return true;
    remainder = PieceOf(span, arc, arcCentre, x1, e);
    return remainder != nullptr;
}

bool TrimSpanEndToCircle(const vdSpan& span, const gePoint3& centre, double r, double tolerance,
                         std::unique_ptr<vdSpan>& remainder) {
    remainder.reset();
    const double r2 = r * r;
    const gePoint3& s = span.StartPoint3D();
    const gePoint3& e = span.EndPoint3D();
    if (DistBetweenPointsSq(e, centre) > r2) return false;
    if (DistBetweenPointsSq(s, centre) < r2) return true;
    gePoint3 x1, x2, arcCentre;
    const vdArcSpan* arc = nullptr;
    const int n = SpanCircleCrossings(span, centre, r, x1, x2, arc, arcCentre);
    if (n <= 0) return false;
    if (n == 2 && DistBetweenPointsSq(x2, s) < DistBetweenPointsSq(x1, s)) x1 = x2;
    if (x1.IsCoincident(s, tolerance * 0.01)) return true;
    remainder = PieceOf(span, arc, arcCentre, s, x1);
    return remainder != nullptr;
}

std::unique_ptr<vdArcSpan> JoinByCornerArc(const vdSpan& a, const vdSpan& b, double tolerance) {
    const gePoint3& s = a.StartPoint3D();
    const gePoint3& e = b.EndPoint3D();
    if (s.XY().IsCoincident(e.XY(), tolerance)) return nullptr;
    const double meanChord = 0.5 * (a.ChordLength() + b.ChordLength());
    const gePoint2 m = MidPoint(s.XY(), e.XY());
    const gePoint2 tip = a.EndPoint2D();
    geVector2 normal = (e.XY() - s.XY()).NormalTo();  // right-hand
    normal.Normalize();
    // The apex stands off the chord's midpoint by the mean chord less the tip's
    // own distance from it; for a square corner that is the arc tangent to both
    // lines at their outer ends. It lies on the tip's side: left of the chord
    // for a corner turning right, right of it for one turning left (a tip on
    // the chord's midpoint counts as left).
    const double d = m.IsCoincident(tip, kApexOnChord) ? meanChord : meanChord - (m - tip).Length();
    const double side = SideOfPointOnLine(tip, s.XY(), e.XY()) == -1 ? -1.0 : 1.0;
    return MakeSpan<vdArcSpan>(s, e, m - side * d * normal);
}

void IntersectAdjacentCornerArcs(vdContour& c) {
    if (!c.IsClosed() || c.Count() < 2) return;
    const double tol = c.Tolerance();
    Position prev = c.GetTailPosition();
    Position cur = c.GetHeadPosition();
    while (cur && prev != cur) {
        vdArcSpan* p = MarkedArc(c.GetAt(prev));
        vdArcSpan* q = MarkedArc(c.GetAt(cur));
        if (p && q) {
            if (p->StartPoint3D().IsCoincident(q->EndPoint3D(), tol)) {
                // The pair is a loop: it goes, and the span after it starts
                // where the pair started.
                Position n = vdSpanList::Next(cur);
                const bool wrapped = !n;
                if (wrapped) n = c.GetHeadPosition();
                const bool others = n != prev && n != cur;
                if (others) c.GetAt(n)->SetStartPoint3D(p->StartPoint3D());
                DeleteAt(c, prev);
                DeleteAt(c, cur);
                if (!others || wrapped) break;
                prev = n;
                cur = vdSpanList::Next(n);
                continue;
            }
            gePoint3 cp, cq;
            const double rp = p->RadiusAndCentre(cp);
            const double rq = q->RadiusAndCentre(cq);
            double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
            if (rp > 0.0 && rq > 0.0 && IntersectCircles(cp.x, cp.y, rp, cq.x, cq.y, rq, ax, ay, bx, by)) {
                const double z = q->EndPoint3D().z;
                const gePoint2 mid = MidPoint(p->StartPoint2D(), q->EndPoint2D());
                gePoint3 x{ax, ay, z};
                // The second crossing wins only when strictly nearer: ties keep the first.
                if (DistBetweenPointsSq(gePoint2{bx, by}, mid) < DistBetweenPointsSq(gePoint2{ax, ay}, mid))
                    x = gePoint3{bx, by, z};
                auto newP = MakeSpan<vdArcSpan>(p->StartPoint3D(), x, cp, p->IsAntiClockwise());
                auto newQ = MakeSpan<vdArcSpan>(x, q->EndPoint3D(), cq, q->IsAntiClockwise());
                if (newP && newQ) {
                    ReplaceAt(c, prev, std::move(newP));
                    ReplaceAt(c, cur, std::move(newQ));
                }
            }
        }
        prev = cur;
        cur = vdSpanList::Next(cur);
    }
    c.InvalidateBoundingBox();
}

void IntersectCornerArcs(vdContour& c) {
    if (!c.IsClosed()) return;
    for (Position posA = c.GetHeadPosition(); posA;) {
        const vdArcSpan* a = MarkedArc(c.GetAt(posA));
        if (!a) {
            posA = vdSpanList::Next(posA);
            continue;
        }
        gePoint3 ca;
        const double ra = a->RadiusAndCentre(ca);
        Position next = nullptr;
        bool tried = false;
        for (Position posB = vdSpanList::Next(posA); posB && !tried; posB = vdSpanList::Next(posB)) {
            const vdArcSpan* b = MarkedArc(c.GetAt(posB));
            if (!b) continue;
            gePoint3 cb;
            const double rb = b->RadiusAndCentre(cb);
            double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
            if (!(ra > 0.0 && rb > 0.0) || !IntersectCircles(ca.x, ca.y, ra, cb.x, cb.y, rb, ax, ay, bx, by))
                continue;
            tried = true;
            const double z = a->EndPoint3D().z;
            const gePoint3 x1{ax, ay, z}, x2{bx, by, z};
            const bool cutA = CutArcBetweenPoints(c, posA, x1, x2);
            // The first piece of A, which stays while B is cut.
            const Position firstPiece = cutA ? vdSpanList::Next(posA) : nullptr;
            if (cutA) DeleteAt(c, posA);
            if (CutArcBetweenPoints(c, posB, x1, x2)) DeleteAt(c, posB);
            next = cutA ? firstPiece : vdSpanList::Next(posA);
            break;
        }
        posA = tried ? next : vdSpanList::Next(posA);
    }
    c.InvalidateBoundingBox();
}

void SplitCornerArcs(vdContour& c) {
    for (Position pos = c.GetHeadPosition(); pos;) {
        const Position next = vdSpanList::Next(pos);
        vdSpan* s = c.GetAt(pos);
        if (const vdArcSpan* arc = MarkedArc(s)) {
            gePoint3 centre;
            const double r = arc->RadiusAndCentre(centre);
            if (r > 0.0 && std::isfinite(r)) {
                const gePoint3 mid = arc->ArcMidPoint();
                auto first = MakeSpan<vdArcSpan>(arc->StartPoint3D(), mid, centre, arc->IsAntiClockwise());
                std::unique_ptr<vdSpan> second =
                    MakeSpan<vdArcSpan>(mid, arc->EndPoint3D(), centre, arc->IsAntiClockwise());
                if (first && second && c.InsertAfter(pos, second.get())) {
                    second.release();
                    ReplaceAt(c, pos, std::move(first));
                    pos = next;
                    continue;
                }
            }
        }
        // A flat corner arc has no centre to split about: it stays, unmarked.
        s->SetAttribute(s->Attribute() & ~kCornerArcMark);
        pos = next;
    }
    c.InvalidateBoundingBox();
}

// ---- the operations -------------------------------------------------------------------------------

bool ResolveSquareCornerLines(vdContour& c, double tol) {
    if (!RemoveSpikePairs(c, tol)) return false;
    TrimAfterShortCornerLines(c, tol);
    TrimBeforeShortCornerLines(c, tol);
    if (c.IsEmpty() || ConsistsOfCornerLines(c)) return false;
    if (ReplaceCornerPairs(c) > 1) {
        IntersectAdjacentCornerArcs(c);
        IntersectCornerArcs(c);
    }
    SplitCornerArcs(c);
    c.InvalidateBoundingBox();
    RemoveShortSpans(c, kShortSpanAfterCorners);
    return !c.IsEmpty();
}

int RemoveShortSpans(vdContour& c, double minLength) {
    if (c.IsEmpty() || c.IsSinglePoint()) return 0;
    const bool closed = c.IsClosed();
    int removed = 0;
    for (bool again = true; again && c.Count() > 1;) {
        again = false;
        for (Position pos = c.GetHeadPosition(); pos;) {
            const Position next = vdSpanList::Next(pos);
            const vdSpan* s = c.GetAt(pos);
            if (!(s->ChordLength() < minLength)) {
                pos = next;
                continue;
            }
            Position p = vdSpanList::Prev(pos);
            if (!p && closed) p = c.GetTailPosition();
            if (p == pos) p = nullptr;
            Position n = next;
            if (!n && closed) n = c.GetHeadPosition();
            if (n == pos) n = nullptr;
            const gePoint3 start = s->StartPoint3D(), end = s->EndPoint3D();
            DeleteAt(c, pos);
            ++removed;
            again = true;
            if (p && n) {
                vdSpan* ps = c.GetAt(p);
                vdSpan* ns = c.GetAt(n);
                gePoint3 m = MidPoint(start, end);
                const bool pArc = ps->IsArcType(), nArc = ns->IsArcType();
                if (pArc != nArc) m.z = (pArc ? ps : ns)->EndPoint3D().z;
                ps->SetEndPoint3D(m);
                ns->SetStartPoint3D(m);
            } else if (p) {
                c.GetAt(p)->SetEndPoint3D(end);
            } else if (n) {
                c.GetAt(n)->SetStartPoint3D(start);
            }
            pos = next;
        }
    }
    c.InvalidateBoundingBox();
    return removed;
}

namespace {

// vdSpan::GetLength's tolerance when it is given none above 0.
constexpr double kDefaultLengthTol = 0.01;

// Whether a span's length at tol (its polygon's) is below kNegligibleLength. A
// plain arc's polygon runs from its start to its end, so it is never shorter than
// the chord between them (rounding aside): an arc whose chord is twice the bound
// is decided without its walk, unless the walk would refuse and so make the
// length 0.
bool IsNegligibleSpan(const vdSpan& s, double tol) {
    if (typeid(s) == typeid(vdArcSpan)) {
        const gePoint2 a = s.StartPoint2D(), b = s.EndPoint2D();
        if (std::hypot(b.x - a.x, b.y - a.y) >= 2.0 * kNegligibleLength &&
            static_cast<const vdArcSpan&>(s).WalksChordsAt(tol > 0.0 ? tol : kDefaultLengthTol))
            return false;
    }
    return s.GetLength(tol) < kNegligibleLength;
}

}  // namespace

void SimplifySpans(vdContour& c) { SimplifySpans(c, c.Tolerance()); }

void SimplifySpans(vdContour& c, double sagittaTol) {
    const double tol = c.Tolerance();
    for (Position pos = c.GetHeadPosition(); pos;) {
        const Position next = vdSpanList::Next(pos);
        vdSpan* s = c.GetAt(pos);
        vdSpan* prev = nullptr;
        vdSpan* after = nullptr;
        const bool twoNeighbours = c.GetNeighbours(pos, &prev, &after);
        if (twoNeighbours && IsNegligibleSpan(*s, tol)) {
            const gePoint3 m = MidPoint(s->StartPoint3D(), s->EndPoint3D());
            prev->SetEndPoint3D(m);
            after->SetStartPoint3D(m);
            DeleteAt(c, pos);
            pos = next;
            continue;
        }
        const auto* arc = s->IsArcType() ? dynamic_cast<const vdArcSpan*>(s) : nullptr;
        if (arc && std::fabs(arc->Bulge()) < kFlatBulge &&
            std::fabs(arc->ChordLength() * arc->Bulge() / 2.0) < sagittaTol) {
            if (twoNeighbours && prev->IsLineType() && after->IsLineType()) {
                // Between two lines a flat arc may be a rounded-off corner: when
                // the lines meet near the arc, they are taken to their corner.
                gePoint2 x;
                IntersectLineSegments(x, prev->StartPoint2D(), prev->EndPoint2D(), after->EndPoint2D(),
                                      after->StartPoint2D(), true);
                if (!x.IsInvalid() && x.IsCoincident(arc->ArcMidPoint().XY(), sagittaTol)) {
                    prev->SetEndPoint2D(x);
                    after->SetStartPoint2D(x);
                    DeleteAt(c, pos);
                    pos = next;
                    continue;
                }
            }
            if (auto line = MakeSpan<vdLineSpan>(arc->StartPoint3D(), arc->EndPoint3D()))
                ReplaceAt(c, pos, std::move(line));
        }
        pos = next;
    }
    c.InvalidateBoundingBox();
}

bool RemoveFlatLoops(vdContour& c) {
    if (c.IsEmpty() || c.IsOpen()) return false;
    if (!c.SetStartAtLowestZ()) return false;
    if (IsSpanFlatAtZero(*c.GetFirstSpan(), kFlatZ)) {
        c.DeleteAllSpans();
        return true;
    }
    const double tol = c.Tolerance() * 0.1;
    Position runFirst = nullptr, runLast = nullptr;
    for (Position pos = c.GetHeadPosition(); pos;) {
        const Position next = vdSpanList::Next(pos);
        if (IsSpanFlatAtZero(*c.GetAt(pos), kFlatZ)) {
            if (!runFirst) runFirst = pos;
            runLast = pos;
        } else {
            if (runFirst && c.GetAt(runFirst)->StartPoint3D().IsCoincident(c.GetAt(runLast)->EndPoint3D(), tol))
                c.DeleteSpanRange(runFirst, runLast);
            runFirst = runLast = nullptr;
        }
        pos = next;
    }
    c.InvalidateBoundingBox();
    return true;
}

bool LowerFlatRuns(vdContour& c, double z) {
    if (c.IsEmpty() || !(z > 0.0)) return false;
    const bool closed = c.IsClosed();
    if (closed) {
        if (!c.SetStartAtLowestZ()) return false;
        if (IsSpanFlatAtZero(*c.GetFirstSpan(), kFlatZ)) {
            c.DeleteAllSpans();
            return true;
        }
    }
    auto lift = [z](gePoint3 p) {
        p.z = z;
        return p;
    };
    bool ok = true;
    Position runLast = nullptr;
    for (Position pos = c.GetHeadPosition(); pos && ok;) {
        const Position next = vdSpanList::Next(pos);
        vdSpan* s = c.GetAt(pos);
        if (IsSpanFlatAtZero(*s, kFlatZ)) {
            if (!runLast) {
                auto up = MakeSpan<vdLineSpan>(s->StartPoint3D(), lift(s->StartPoint3D()));
                ok = up && c.InsertBefore(pos, up.get());
                if (ok) up.release();
            }
            s->SetStartPoint3D(lift(s->StartPoint3D()));
            s->SetEndPoint3D(lift(s->EndPoint3D()));
            runLast = pos;
        } else if (runLast) {
            auto down = MakeSpan<vdLineSpan>(c.GetAt(runLast)->EndPoint3D(), s->StartPoint3D());
            ok = down && c.InsertBefore(pos, down.get());
            if (ok) down.release();
            runLast = nullptr;
        }
        pos = next;
    }
    // On a closed contour a run that reaches the last span is followed by the
    // first: it needs its way down too, or the chain would break at the joint.
    if (ok && runLast && closed) {
        auto down = MakeSpan<vdLineSpan>(c.GetAt(runLast)->EndPoint3D(), c.StartPoint3D());
        ok = down && c.InsertAfter(runLast, down.get());
        if (ok) down.release();
    }
    c.InvalidateBoundingBox();
    return ok;
}
