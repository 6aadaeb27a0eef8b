// Derived contours: toleranced, polygonised, leading-length, clamped and
// tool-profile copies, the circle factory, and the in-place rewrites (square
// offset corners, flattening, joining flat runs).
#include "vdContourDerived.h"

#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "geFunctions.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContour.h"
#include "vdToolProfile.h"

namespace {

using Position = vdContour::Position;

// A run turns too far for one line when the sum of the unit directions of its
// way so far and its next step is shorter than this squared (about 42.3 degrees).
constexpr double kRunTurnLimitSq = 3.48;
// Legs shorter than 1e-4 (squared: this) have no direction worth testing.
constexpr double kRunMinLegSq = 1e-8;
// A run whose ends are this close draws nothing.
constexpr double kRunDegenerate = 1e-10;
constexpr double kMinCircleRadius = 1e-11;
constexpr double kMaxCircleRadius = 99999999.0;
// tan(22.5 degrees): the bulge of a quarter circle.
constexpr double kQuarterBulge = 0.41421356237309515;
// A piece of a leading length shorter than this is not worth a span.
constexpr double kMinLeadingPiece = 0.001;
// The tolerance a span measures its length at when given none.
constexpr double kSpanLengthDefaultTol = 0.01;
// A wrapped leading length walks at most this many extra laps: far beyond any
// ramp, and a bound on what an absurd length can make the copy hold.
constexpr int kMaxLeadingLaps = 10000;
// A polygon segment is cut into at most this many parts.
constexpr double kMaxSegmentParts = 1e6;
// 3 degrees: how far from straight on a neighbour line may point at a corner.
constexpr double kStraightAheadTol = 0.05235987755982989;
constexpr double kFlatRunTol = 1e-8;
// A height this small is a line's narrow end, where a flat-bottomed tool cuts flat.
constexpr double kProfileZeroHeight = 1e-6;
// A mapped line is halved at most four times (16 lines).
constexpr int kMaxMappedDepth = 5;

template <class T, class... Args>
std::unique_ptr<T> MakeSpan(Args&&... args) {
    return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

// The factories report running out of memory as a null result.
template <class F>
std::unique_ptr<vdContour> NullOnBadAlloc(F&& make) {
    try {
        return make();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const vdArcSpan* AsArcKind(const vdSpan* s) {
    return s && s->IsArcType() ? dynamic_cast<const vdArcSpan*>(s) : nullptr;
}
const vdBezierSpan* AsBezier(const vdSpan* s) {
    return s && s->IsBezierType() ? dynamic_cast<const vdBezierSpan*>(s) : nullptr;
}

double SegmentDistSq(const gePoint3& a, const gePoint3& b, const gePoint3& p) {
    return DistBetweenPointsSq(ClosestPointOnSegment3D(a, b, p), p);
}

// The span's polygon at tol with heights running evenly along it (by plan
// length) from the start's height to the end's, so that pieces of a span that
// climbs still meet their neighbours. Spans report their inner polygon points
// at one height; the span's own ends are the heights that matter.
std::vector<gePoint3> PolygonWithRunningHeights(const vdSpan& span, double tol) {
    std::vector<gePoint2> plan;
    span.Polygonize(plan, tol, true);
    std::vector<gePoint3> out;
    if (plan.size() < 2) return out;
    std::vector<double> along(plan.size(), 0.0);
    for (std::size_t i = 1; i < plan.size(); ++i)
        along[i] = along[i - 1] + std::sqrt(DistBetweenPointsSq(plan[i - 1], plan[i]));
    const double z0 = span.StartPoint3D().z, z1 = span.EndPoint3D().z;
    const double total = along.back();
    out.reserve(plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const double f = total > 0.0 ? along[i] / total : 0.0;
        out.push_back({plan[i], i + 1 == plan.size() ? z1 : z0 + (z1 - z0) * f});
    }
    return out;
}

// ---- toleranced copy ----------------------------------------------------------------------

// A run of spans that one line from `start` may stand for, grown span by span.
struct LineRun {
    Position first;
    Position last;
    gePoint3 start;  // the first span's start
    gePoint3 end;    // the last span's end
};

// Whether every node of the span (its end; for a Bézier also its handles, which
// hold the curve between them) lies within the tolerance of the segment a-b.
bool SpanWithinSegment(const vdSpan& s, const gePoint3& a, const gePoint3& b, double tolSq) {
    if (SegmentDistSq(a, b, s.EndPoint3D()) > tolSq) return false;
    if (const vdBezierSpan* bez = AsBezier(&s)) {
        const gePoint2 a2 = a.XY(), b2 = b.XY();
        if (PointOntoLineVector(bez->ControlPoint1(), a2, b2, false).LengthSq() > tolSq) return false;
        if (PointOntoLineVector(bez->ControlPoint2(), a2, b2, false).LengthSq() > tolSq) return false;
    }
    return true;
}

// Whether the run can take in the span at `next` (which follows its last span)
// and still be stood for by one line. The spans of the run have passed the same
// test for every earlier end, so only the turn onto `next` and the nodes against
// the new, longer segment are left to check.
bool CanReplaceRunByLine(const vdContour& contour, const LineRun& run, Position next, double tolSq) {
    if (!next) return false;
    const vdSpan* r = contour.GetAt(next);
    if (contour.GetAt(run.first)->IsArcType() || r->IsArcType()) return false;
    const gePoint3& s = run.start;
    const gePoint3& e = run.end;
    const gePoint3& h = r->EndPoint3D();
    const geVector3 way = e - s, step = h - e;
    if (way.LengthSq() > kRunMinLegSq && step.LengthSq() > kRunMinLegSq) {
        geVector3 t = way, u = step;
        t.Normalize();
        u.Normalize();
        if ((t + u).LengthSq() < kRunTurnLimitSq) return false;
    }
    for (Position pos = run.first;;) {
        const Position here = pos;
        if (!SpanWithinSegment(*contour.GetNext(pos), s, h, tolSq)) return false;
        if (here == next) return true;
    }
}

// A run of one span goes over as itself (arc, Bézier or line with its kind); a
// longer run as one NormalLine, or as nothing when it ends where it starts.
bool AppendRunAsSpan(vdContour& copy, const vdContour& source, const LineRun& run, bool final) {
    const vdSpan* first = source.GetAt(run.first);
    if (run.first == run.last) {
        if (const vdArcSpan* arc = AsArcKind(first))
            return copy.AppendArc(arc->StartPoint3D(), arc->EndPoint3D(), arc->Bulge(), arc->Type());
        // A Bézier that bends too far to join a run is kept as the curve it is.
        if (const vdBezierSpan* bez = AsBezier(first))
            return copy.AppendBezier(bez->StartPoint3D(), bez->EndPoint3D(), bez->ControlPoint1(),
                                     bez->ControlPoint2());
        return copy.AppendLine(first->StartPoint3D(), first->EndPoint3D(), first->Type());
    }
    if (run.start.IsCoincident(run.end, kRunDegenerate)) {
        if (final && copy.IsEmpty()) return copy.AppendPoint(run.start);
        return true;
    }
    return copy.AppendLine(run.start, run.end, +vdSpanType::NormalLine);
}

// ---- leading length ------------------------------------------------------------------------

// Appends a span as its clone (line kinds) or as NormalLines through its polygon
// at tol. Unlike AppendSpanAsLines, which lays the lines at z = 0, the lines keep
// the span's heights: a leading length is cut from a path at depth (a ramp),
// and lines at 0 would also drag the previous end's height up to meet them.
bool AppendWholeSpan(vdContour& copy, const vdSpan& span, double tol) {
    if (span.IsLineType()) {
        std::unique_ptr<vdSpan> clone = span.Clone();
        return clone && copy.AppendSpan(clone);
    }
    const std::vector<gePoint3> points = PolygonWithRunningHeights(span, tol > 0.0 ? tol : copy.Tolerance());
    if (points.empty()) return false;
    if (copy.IsEmpty() && !copy.AppendPoint(points.front())) return false;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (!copy.LineTo(points[i], +vdSpanType::NormalLine)) return false;
    return true;
}

// The parameter of the point `needed` along the span (of measured length `length`).
// A line's parameter is proportional to its length; an arc's or a Bézier's is
// not, so the point is found on the span's polygon and its parameter looked up.
double ParameterAtLength(const vdSpan& span, double needed, double length, double tol) {
    const double fraction = needed / length;
    if (span.IsLineType()) return fraction;
    std::vector<gePoint2> plan;
    // Walked at the tolerance the span measured its length at.
    span.Polygonize(plan, tol > 0.0 ? tol : kSpanLengthDefaultTol, true);
    double along = 0.0;
    for (std::size_t i = 1; i < plan.size(); ++i) {
        const double piece = std::sqrt(DistBetweenPointsSq(plan[i - 1], plan[i]));
        if (along + piece >= needed && piece > 0.0) {
            const gePoint2 p = ParameterPoint(plan[i - 1], plan[i], (needed - along) / piece);
            double t = fraction;
            span.ClosestDistSq(p, &t, nullptr, tol);
            return t;
        }
        along += piece;
    }
    return fraction;
}

// ---- tool profile -----------------------------------------------------------------------------

class ProfileCopier {
public:
    ProfileCopier(vdContour& copy, const vdToolProfile& tool, bool unitsFlag, double tolSq)
        : copy_(copy), tool_(tool), unitsFlag_(unitsFlag), tolSq_(tolSq), flat_(tool.GetFlatRadius(unitsFlag)) {}

    // The depth for a signed cut radius.
    double Map(double h) const {
        if (h == 0.0 || std::isnan(h)) return h;
        const double depth = tool_.GetProfileHeight(static_cast<float>(std::fabs(h)), unitsFlag_);
        return h < 0.0 ? -depth : depth;
    }

    bool Line(gePoint3 s, gePoint3 e, int kind) {
        const double a = s.z, b = e.z;
        const bool narrowA = std::fabs(a) < kProfileZeroHeight, narrowB = std::fabs(b) < kProfileZeroHeight;
        if ((!narrowA && !narrowB) || !(flat_ > 0.0)) {
            s.z = Map(a);
            e.z = Map(b);
            return MappedLine(s, e, a, b, kind, 1);
        }
        // One end is at (nearly) no width: the flat bottom cuts at depth 0 up to
        // where the width reaches the flat's radius. The width there carries the
        // sign of the far end's height, as every other height on the line does.
        if (narrowA) {
            if (flat_ >= std::fabs(b)) {
                s.z = 0.0;
                e.z = 0.0;
                return copy_.AppendLine(s, e, +vdSpanType::NormalLine);
            }
            gePoint3 o = ParameterPoint(s, e, flat_ / std::fabs(b));
            o.z = 0.0;
            if (!copy_.AppendLine(s, o, +vdSpanType::NormalLine)) return false;
            e.z = Map(b);
            return MappedLine(o, e, std::copysign(flat_, b), b, kind, 1);
        }
        if (flat_ >= std::fabs(a)) {
            // The whole line is narrower than the flat (the mirror of the case above).
            s.z = 0.0;
            e.z = 0.0;
            return copy_.AppendLine(s, e, +vdSpanType::NormalLine);
        }
        gePoint3 q = ParameterPoint(s, e, 1.0 - flat_ / std::fabs(a));
        q.z = 0.0;
        s.z = Map(a);
        if (!MappedLine(s, q, a, std::copysign(flat_, a), kind, 1)) return false;
        return copy_.AppendLine(q, e, +vdSpanType::NormalLine);
    }

private:
    // The line from a to b whose heights map widths wa to wb: halved while the
    // mapped depth at its middle lies off the straight line by more than the
    // tolerance.
    bool MappedLine(const gePoint3& a, const gePoint3& b, double wa, double wb, int kind, int depth) {
        const double wm = (wa + wb) / 2.0;
        gePoint3 q = MidPoint(a, b);
        q.z = Map(wm);
        if (depth < kMaxMappedDepth && SegmentDistSq(a, b, q) > tolSq_)
            return MappedLine(a, q, wa, wm, kind, depth + 1) && MappedLine(q, b, wm, wb, kind, depth + 1);
        return copy_.AppendLine(a, b, kind);
    }

    vdContour& copy_;
    const vdToolProfile& tool_;
    bool unitsFlag_;
    double tolSq_;
    double flat_;
};

// Whether every node of the run from p up to (not including) x lies within tol
// of the segment from p's start to x's start.
bool IsRunWithinSegment(const vdContour& contour, Position p, Position x, double tol) {
    const gePoint3 a = contour.GetAt(p)->StartPoint3D();
    const gePoint3 b = contour.GetAt(x)->StartPoint3D();
    const double tolSq = tol * tol;
    for (Position pos = p; pos != x;)
        if (SegmentDistSq(a, b, contour.GetNext(pos)->EndPoint3D()) > tolSq) return false;
    return true;
}

}  // namespace

// ---- copies ---------------------------------------------------------------------------------

std::unique_ptr<vdContour> CreateTolerancedCopy(const vdContour& contour, double tol) {
    if (!(tol > 0.0) || contour.IsEmpty()) return nullptr;
    if (contour.Count() == 1) return NullOnBadAlloc([&] { return contour.Clone(); });
    return NullOnBadAlloc([&]() -> std::unique_ptr<vdContour> {
        auto copy = std::make_unique<vdContour>(contour.Id(), contour.Tolerance());
        copy->SetCanJoinToParent(contour.CanJoinToParent());
        copy->SetUuid(contour.Uuid());
        copy->SetForceOpen(contour.ForceOpen());
        const double tolSq = tol * tol;
        // Runs grow greedily from the head; the span that cannot join starts the next.
        for (Position first = contour.GetHeadPosition(); first;) {
            const vdSpan* f = contour.GetAt(first);
            LineRun run{first, first, f->StartPoint3D(), f->EndPoint3D()};
            Position next = vdSpanList::Next(first);
            while (CanReplaceRunByLine(contour, run, next, tolSq)) {
                run.last = next;
                run.end = contour.GetAt(next)->EndPoint3D();
                next = vdSpanList::Next(next);
            }
            if (!AppendRunAsSpan(*copy, contour, run, next == nullptr)) return nullptr;
            first = next;
        }
        return copy;
    });
}

std::unique_ptr<vdContour> CreatePolygonizedCopy(const vdContour& contour, double tol, double maxSegmentLength) {
    if (tol <= 0.0) tol = contour.Tolerance();
    return NullOnBadAlloc([&]() -> std::unique_ptr<vdContour> {
        std::vector<gePoint2> points;
        const int n = contour.Polygonize(points, tol);
        if (n <= 0) return nullptr;
        auto copy = std::make_unique<vdContour>(contour.Tolerance());
        if (!copy->AppendPoint(points[0])) return nullptr;
        for (int i = 1; i < n; ++i) {
            const gePoint2& from = points[i - 1];
            const gePoint2& to = points[i];
            if (maxSegmentLength > 0.0) {
                const double length = std::sqrt(DistBetweenPointsSq(from, to));
                if (length > maxSegmentLength) {
                    const double cuts = std::floor(length / maxSegmentLength);
                    // A length far beyond the segment's would ask for more lines
                    // than memory holds: refused rather than attempted.
                    if (!(cuts < kMaxSegmentParts)) return nullptr;
                    const int parts = static_cast<int>(cuts) + 1;
                    for (int k = 1; k < parts; ++k)
                        if (!copy->LineTo(ParameterPoint(from, to, static_cast<double>(k) / parts))) return nullptr;
                }
            }
            if (!copy->LineTo(to)) return nullptr;
        }
        return copy;
    });
}

std::unique_ptr<vdContour> CreateCircle(double cx, double cy, double radius, double tolerance, double z) {
    const double r = std::fabs(radius);
    if (!(r >= kMinCircleRadius && r <= kMaxCircleRadius)) return nullptr;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(z)) return nullptr;
    return NullOnBadAlloc([&]() -> std::unique_ptr<vdContour> {
        auto circle = std::make_unique<vdContour>(0, tolerance);
        const gePoint3 top{cx, cy + r, z}, left{cx - r, cy, z}, bottom{cx, cy - r, z}, right{cx + r, cy, z};
        const bool anticlockwise = radius > 0.0;
        const gePoint3 ring[5] = {top, anticlockwise ? left : right, bottom, anticlockwise ? right : left, top};
        const double bulge = anticlockwise ? kQuarterBulge : -kQuarterBulge;
        for (int i = 0; i < 4; ++i)
            if (!circle->AppendArc(ring[i], ring[i + 1], bulge, +vdSpanType::Arc)) return nullptr;
        return circle;
    });
}

std::unique_ptr<vdContour> CopyLeadingLength(const vdContour& contour, double length, double tol, bool wrap) {
    if (contour.IsEmpty() || contour.IsSinglePoint() || !(length > 0.0)) return nullptr;
    return NullOnBadAlloc([&]() -> std::unique_ptr<vdContour> {
        auto copy = std::make_unique<vdContour>(-1, contour.Tolerance());
        const bool cycle = wrap && contour.IsClosed();
        double reached = 0.0;
        double lap = 0.0;  // the length walked in the current lap
        int laps = 0;
        for (Position pos = contour.GetHeadPosition();;) {
            if (!pos) {
                // A closed contour of no length would be walked round for ever.
                if (!cycle || !(lap > 0.0)) break;
                if (++laps > kMaxLeadingLaps) return nullptr;
                lap = 0.0;
                pos = contour.GetHeadPosition();
            }
            const vdSpan* span = contour.GetNext(pos);
            const double spanLength = span->GetLength(tol);
            lap += spanLength;
            if (!(reached + spanLength > length)) {
                if (!AppendWholeSpan(*copy, *span, tol)) return nullptr;
                reached += spanLength;
                continue;
            }
            // The span where the length is reached: only its leading part goes over.
            const double needed = length - reached;
            if (needed < kMinLeadingPiece) break;
            std::unique_ptr<vdSpan> part, rest;
            const double t = ParameterAtLength(*span, needed, spanLength, tol);
            if (!span->SplitAtParameter(t, part, rest) || !part) return nullptr;
            if (part->IsLineType()) {
                if (!copy->AppendSpan(part)) return nullptr;
            } else if (!AppendWholeSpan(*copy, *part, tol)) {
                return nullptr;
            }
            break;
        }
        if (copy->IsEmpty()) return nullptr;
        return copy;
    });
}

std::unique_ptr<vdContour> CreateZClampedCopy(const vdContour& contour, double floorZ, double tol) {
    auto copy = NullOnBadAlloc([&]() -> std::unique_ptr<vdContour> {
        auto clamped = std::make_unique<vdContour>(contour.Id(), contour.Tolerance());
        bool raised = false;
        for (Position pos = contour.GetHeadPosition(); pos;) {
            std::unique_ptr<vdSpan> span = contour.GetNext(pos)->Clone();
            if (!span) return nullptr;
            gePoint3 s = span->StartPoint3D(), e = span->EndPoint3D();
            if (s.z < floorZ) {
                s.z = floorZ;
                span->SetStartPoint3D(s);
                raised = true;
            }
            if (e.z < floorZ) {
                e.z = floorZ;
                span->SetEndPoint3D(e);
                raised = true;
            }
            // The spans are a chain already: linked as they are, like a clone's.
            const bool linked = clamped->IsEmpty() ? clamped->AppendSpan(span.get())
                                                   : clamped->InsertAfter(clamped->GetTailPosition(), span.get());
            if (!linked) return nullptr;
            span.release();
        }
        if (raised && tol > 0.0) MergeFlatRuns(*clamped, floorZ, tol);
        return clamped;
    });
    return copy;
}

std::unique_ptr<vdContour> CreateToolProfileCopy(const vdContour& contour, const vdToolProfile* tool,
                                                 bool unitsFlag) {
    if (!tool || contour.IsEmpty()) return nullptr;
    return NullOnBadAlloc([&]() -> std::unique_ptr<vdContour> {
        auto copy = std::make_unique<vdContour>(contour.Id(), contour.Tolerance());
        const double tol = contour.Tolerance();
        ProfileCopier copier(*copy, *tool, unitsFlag, tol * tol);
        for (Position pos = contour.GetHeadPosition(); pos;) {
            const vdSpan* span = contour.GetNext(pos);
            gePoint3 s = span->StartPoint3D(), e = span->EndPoint3D();
            bool done = false;
            if (const vdArcSpan* arc = AsArcKind(span)) {
                // An arc is planar: it is cut at the depth of its start.
                s.z = e.z = copier.Map(s.z);
                done = copy->AppendArc(s, e, arc->Bulge(), +vdSpanType::Arc);
            } else if (span->IsType(vdSpanType::Point)) {
                s.z = copier.Map(s.z);
                done = copy->AppendPoint(s);
            } else if (AsBezier(span)) {
                // A curve goes over through its polygon, each piece mapped as a line,
                // so that its shape in plan is kept.
                const std::vector<gePoint3> points = PolygonWithRunningHeights(*span, tol);
                done = points.size() >= 2;
                for (std::size_t i = 1; done && i < points.size(); ++i)
                    done = copier.Line(points[i - 1], points[i], +vdSpanType::NormalLine);
            } else {
                done = copier.Line(s, e, span->Type());
            }
            if (!done) return nullptr;
        }
        if (copy->IsEmpty()) return nullptr;
        if (contour.IsClosed()) copy->CloseIfNearlyClosed(0.0);
        return copy;
    });
}

// ---- rewriting in place --------------------------------------------------------------------

bool MakeOffsetsSquare(vdContour& contour, double radius, bool convex, double maxExtension) {
    if (contour.IsEmpty()) return false;
    if (contour.SignedArea() < 0.0) return true;
    if (radius == 0.0 || !(maxExtension > 0.0)) return false;
    const double pi = std::acos(-1.0);
    bool replaced = false;
    for (Position pos = contour.GetHeadPosition(); pos;) {
        const Position here = pos;
        const vdArcSpan* arc = AsArcKind(contour.GetNext(pos));
        if (!arc) continue;
        const double bulge = arc->Bulge();
        if (!((bulge > 0.0 && convex) || (bulge <= 0.0 && !convex))) continue;
        double r = 0.0;
        gePoint3 centre;
        const double sweep = arc->CalculateArcAngleInRadians(&r, &centre);
        if (!(std::fabs(r - radius) < contour.Tolerance())) continue;
        const double g = std::cos(sweep / 2.0);
        if (g == 0.0) continue;
        const double d = std::fabs(r / g);
        if (!(d < maxExtension + r)) continue;
        // The corner is where the tangents at the arc's ends meet: on the line
        // from the centre through the arc's middle, d from the centre.
        geVector3 towards = (arc->StartPoint3D() - centre) + (arc->EndPoint3D() - centre);
        const double towardsLength = towards.Length();
        if (!(towardsLength > 0.0)) continue;
        const gePoint3 corner = centre + (d / towardsLength) * towards;

        vdSpan* prev = nullptr;
        vdSpan* next = nullptr;
        const bool straight =
            contour.GetNeighbours(here, &prev, &next) && prev->IsLineType() && next->IsLineType() &&
            std::fabs(AngleCCWBetween(corner.XY() - prev->EndPoint2D(), prev->EndVector(true)) - pi) <=
                kStraightAheadTol &&
            std::fabs(AngleCCWBetween(next->StartPoint2D() - corner.XY(), next->StartVector(true)) - pi) <=
                kStraightAheadTol;
        if (straight) {
            // The lines beside the arc run on to the corner: extended, the arc goes.
            prev->SetEndPoint3D(corner);
            next->SetStartPoint3D(corner);
            contour.RemoveAt(here);  // deleted with the returned owner
        } else {
            auto in = MakeSpan<vdLineSpan>(arc->StartPoint3D(), corner);
            auto out = MakeSpan<vdLineSpan>(corner, arc->EndPoint3D());
            if (!in || !out) return false;
            if (!contour.InsertAfter(here, out.get())) return false;
            out.release();
            contour.SetSpanAt(here, in.release());
            delete arc;
        }
        replaced = true;
    }
    if (!replaced) return false;
    contour.InvalidateBoundingBox();
    return true;
}

bool SmashSpanToLines(vdContour& contour, vdSpanList::Position pos, double tol) {
    if (!pos) return false;
    const vdSpan* span = contour.GetAt(pos);
    if (span->IsType(vdSpanType::NormalLine)) return true;
    if (tol <= 0.0) tol = contour.Tolerance();
    std::vector<std::unique_ptr<vdSpan>> lines;
    try {
        const std::vector<gePoint3> points = PolygonWithRunningHeights(*span, tol);
        if (points.size() < 2) return false;
        lines.reserve(points.size() - 1);
        for (std::size_t i = 1; i < points.size(); ++i) {
            lines.push_back(MakeSpan<vdLineSpan>(points[i - 1], points[i]));
            if (!lines.back()) return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (auto& line : lines) {
        if (!contour.InsertBefore(pos, line.get())) return false;
        line.release();
    }
    contour.RemoveAt(pos);  // the span is deleted with the returned owner
    contour.InvalidateBoundingBox();
    return true;
}

bool Smash(vdContour& contour, double tol, bool keepArcs) {
    if (tol <= 0.0) tol = contour.Tolerance();
    for (Position pos = contour.GetHeadPosition(); pos;) {
        const Position here = pos;
        const vdSpan* span = contour.GetNext(pos);
        if (span->IsBezierType() || (!keepArcs && span->IsArcType()))
            if (!SmashSpanToLines(contour, here, tol)) return false;
    }
    contour.InvalidateBoundingBox();
    return true;
}

bool MergeFlatRuns(vdContour& contour, double z, double tol) {
    // Only straight spans join a run: moving a curve's end would change the
    // curve, and its ends alone do not say whether it stays near the line.
    auto flat = [&](const vdSpan* s) {
        return s->IsLineType() && std::fabs(s->StartPoint3D().z - z) <= kFlatRunTol &&
               std::fabs(s->EndPoint3D().z - z) <= kFlatRunTol;
    };
    for (Position pos = contour.GetHeadPosition(); pos;) {
        const Position p = pos;
        if (!flat(contour.GetAt(p))) {
            pos = vdSpanList::Next(p);
            continue;
        }
        int count = 1;
        Position x = vdSpanList::Next(p);
        while (x && flat(contour.GetAt(x))) {
            x = vdSpanList::Next(x);
            ++count;
        }
        if (!x) break;  // a run that reaches the end stays as it is
        if (count > 1 && IsRunWithinSegment(contour, p, x, tol)) contour.RemoveSpansBetween(p, x);
        pos = vdSpanList::Next(x);
    }
    contour.InvalidateBoundingBox();
    return true;
}
