// Contour transforms, span conversion, Bézier joint smoothing and the Z
// operations.
#include "vdContourTransform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <utility>

#include "geFunctions.h"
#include "geMatrix.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContour.h"

namespace {

using Position = vdContour::Position;

// A bulge below this is a flat arc: its Bézier is laid along the chord.
constexpr double kFlatBulge = 1e-6;
// Tolerance of the arc's midpoint query (the arc is exact; kept for the protocol).
constexpr double kArcMidTolerance = 1e-6;
// Tolerance of a Bézier's point query when it is turned into an arc.
constexpr double kBezierMidTolerance = 0.0001;
// The probe triangle of the similarity test: equilateral with side 100.
constexpr double kProbeSide = 100.0;
constexpr double kProbeHeight = 86.60254037844386;
// Two squared side lengths of the mapped probe that differ by more than this
// fraction of the largest mean the matrix is not a similarity. At the probe's
// own size (squared sides 1e4) that is a difference of 1e-9; being relative, it
// keeps a large rotation-and-scale from being taken for a shear because of
// rounding in the squares.
constexpr double kSimilarityRelTol = 1e-13;
// Chords shorter than this leave a joint without a direction to smooth along.
constexpr double kMinSmoothChord = 1e-11;
// A sum of unit directions shorter than this means the chords turn straight back.
constexpr double kMinBisector = 1e-14;
// An offset of the first span's handle below this leaves it as it is.
constexpr double kMinMirrorOffset = 1e-14;

template <class T, class... Args>
std::unique_ptr<T> MakeSpan(Args&&... args) {
    return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

vdArcSpan* AsArcKind(vdSpan* s) {
    return s && s->IsArcType() ? dynamic_cast<vdArcSpan*>(s) : nullptr;
}

vdBezierSpan* AsBezier(vdSpan* s) {
    return s && s->IsBezierType() ? dynamic_cast<vdBezierSpan*>(s) : nullptr;
}

bool IsPointSpan(const vdSpan* s) { return s->IsType(vdSpanType::Point); }

// Puts newSpan in old's place at pos and deletes old.
void ReplaceAt(vdContour& contour, Position pos, std::unique_ptr<vdSpan> newSpan) {
    vdSpan* old = contour.GetAt(pos);
    contour.SetSpanAt(pos, newSpan.release());  // invalidates
    delete old;
}

// Rewrites every node's height through newZ (old height -> new height); see the
// Z operations in the header.
template <class F>
bool RewriteHeights(vdContour& contour, F newZ) {
    const bool closed = contour.IsClosed();
    const vdSpan* first = contour.GetFirstSpan();
    if (!first) return false;
    gePoint3 previousEnd = first->StartPoint3D();
    previousEnd.z = newZ(previousEnd.z);
    for (Position pos = contour.GetHeadPosition(); pos;) {
        vdSpan* s = contour.GetNext(pos);
        gePoint3 end = s->EndPoint3D();
        end.z = newZ(end.z);
        s->SetStartPoint3D(previousEnd);
        s->SetEndPoint3D(end);
        previousEnd = end;
    }
    // A lone Point counts as closed but has no ends to join: it is simply done.
    if (closed && contour.Count() >= 2) return contour.CloseIfNearlyClosed(0.0);
    return true;
}

}  // namespace

// ---- arcs and Béziers ----------------------------------------------------------------

// The handles lie on the end tangents (the arc's own StartVector and the negated
// EndVector, whose length is the radius) at the distance k that puts the Bézier's
// point at 1/2, (s + 3 c1 + 3 c2 + e) / 8, on the arc's midpoint. k is solved on
// the coordinate across the chord, where the sum of the tangents is largest.
std::unique_ptr<vdBezierSpan> ArcSpanToBezier(const vdArcSpan& arc) {
    const gePoint2 s = arc.StartPoint2D();
    const gePoint2 e = arc.EndPoint2D();
    const gePoint2 mid = arc.PointAtParameter(0.5, kArcMidTolerance);
    gePoint2 control1, control2;
    bool straight = std::fabs(arc.Bulge()) < kFlatBulge;
    if (!straight) {
        const geVector2 t1 = arc.StartVector(false);
        const geVector2 t2 = -arc.EndVector(false);
        const double k = std::fabs(s.y - e.y) > std::fabs(s.x - e.x)
                             ? (8.0 * mid.x - 4.0 * s.x - 4.0 * e.x) / (3.0 * t1.x + 3.0 * t2.x)
                             : (8.0 * mid.y - 4.0 * s.y - 4.0 * e.y) / (3.0 * t1.y + 3.0 * t2.y);
        if (std::isfinite(k)) {
            control1 = s + k * t1;
            control2 = e + k * t2;
        } else {
            // Coinciding ends give no tangent frame: nothing but the chord is left.
            straight = true;
        }
    }
    if (straight) {
        const geVector2 d = e - s;
        control1 = s + 0.3 * d;
        control2 = s + 0.6 * d;
    }
    return MakeSpan<vdBezierSpan>(arc.StartPoint3D(), arc.EndPoint3D(), control1, control2);
}

bool ConvertArcsToBeziers(vdContour& contour) {
    // Replacing keeps the list node, so the walk goes on from the same position.
    for (Position pos = contour.GetHeadPosition(); pos; pos = vdSpanList::Next(pos)) {
        const vdArcSpan* arc = AsArcKind(contour.GetAt(pos));
        if (!arc) continue;
        std::unique_ptr<vdBezierSpan> bezier = ArcSpanToBezier(*arc);
        if (!bezier) return false;
        ReplaceAt(contour, pos, std::move(bezier));
    }
    return true;
}

void NegateArcBulges(vdContour& contour) {
    bool changed = false;
    for (Position pos = contour.GetHeadPosition(); pos;) {
        if (vdArcSpan* arc = AsArcKind(contour.GetNext(pos))) {
            arc->SetBulge(-arc->Bulge());
            changed = true;
        }
    }
    if (changed) contour.InvalidateBoundingBox();
}

bool Transform(vdContour& contour, const geMatrix3& m) {
    // An unset (DBL_MAX) or non-finite matrix would scatter the points to
    // infinity; it is refused before anything moves.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(m[i][j]) || m[i][j] == DBL_MAX) return false;

    const gePoint2 p[3] = {m * gePoint2{0.0, 0.0}, m * gePoint2{kProbeSide, 0.0},
                           m * gePoint2{kProbeSide / 2.0, kProbeHeight}};
    for (const gePoint2& q : p)
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) return false;
    const double sides[3] = {DistBetweenPointsSq(p[0], p[1]), DistBetweenPointsSq(p[1], p[2]),
                             DistBetweenPointsSq(p[2], p[0])};
    const double limit = kSimilarityRelTol * std::max({sides[0], sides[1], sides[2]});
    const bool similarity = !(std::fabs(sides[0] - sides[1]) > limit || std::fabs(sides[1] - sides[2]) > limit ||
                              std::fabs(sides[2] - sides[0]) > limit);
    if (!similarity) {
        // The image of a circle is an ellipse: arcs must become curves that
        // transform with their control points. A refused conversion leaves that
        // arc to be mapped by its ends.
        ConvertArcsToBeziers(contour);
    } else {
        // The probe's signed area (the shoelace form of the contour's own area)
        // is negative when m reverses the sense of rotation.
        double area = 0.0;
        for (int i = 0; i < 3; ++i) {
            const gePoint2& q = p[i];
            const gePoint2& r = p[(i + 1) % 3];
            area += (r.y + q.y) * (q.x - r.x) / 2.0;
        }
        if (area < 0.0) NegateArcBulges(contour);
    }

    bool done = true;
    for (Position pos = contour.GetHeadPosition(); pos && done;) done = contour.GetNext(pos)->Transform(m);
    // Also after a refusal: the spans before it have moved.
    contour.InvalidateBoundingBox();
    return done;
}

// ---- single span conversion --------------------------------------------------------------

vdSpan* ConvertSpanToBezier(vdContour& contour, vdSpan* span) {
    const Position pos = contour.GetSpanPosition(span);
    // A lone Point is a position, not a path: it has no chord to lay a curve on.
    if (!pos || span->IsBezierType() || IsPointSpan(span)) return nullptr;
    std::unique_ptr<vdBezierSpan> bezier;
    if (const vdArcSpan* arc = AsArcKind(span)) {
        bezier = ArcSpanToBezier(*arc);
    } else {
        const gePoint2 s = span->StartPoint2D();
        const geVector2 d = span->EndPoint2D() - s;
        bezier = MakeSpan<vdBezierSpan>(span->StartPoint3D(), span->EndPoint3D(), s + 0.3 * d, s + 0.7 * d);
    }
    if (!bezier) return nullptr;
    vdSpan* made = bezier.get();
    ReplaceAt(contour, pos, std::move(bezier));
    return made;
}

bool ConvertSpanToLine(vdContour& contour, vdSpan* span) {
    const Position pos = contour.GetSpanPosition(span);
    if (!pos || span->IsType(vdSpanType::NormalLine) || IsPointSpan(span)) return false;
    auto line = MakeSpan<vdLineSpan>(span->StartPoint3D(), span->EndPoint3D());
    if (!line) return false;
    ReplaceAt(contour, pos, std::move(line));
    return true;
}

bool ConvertSpanToArc(vdContour& contour, vdSpan* span) {
    const Position pos = contour.GetSpanPosition(span);
    if (!pos || span->IsArcType() || IsPointSpan(span)) return false;
    std::unique_ptr<vdArcSpan> arc;
    if (span->IsBezierType())
        arc = MakeSpan<vdArcSpan>(span->StartPoint3D(), span->EndPoint3D(),
                                  span->PointAtParameter(0.5, kBezierMidTolerance));
    else
        arc = MakeSpan<vdArcSpan>(span->StartPoint3D(), span->EndPoint3D(), 1.0);
    if (!arc) return false;
    ReplaceAt(contour, pos, std::move(arc));
    return true;
}

// ---- Bézier joints ----------------------------------------------------------------------

bool SmoothBezierPair(vdContour& contour, vdSpan* a, vdSpan* b) {
    vdBezierSpan* first = AsBezier(a);
    vdBezierSpan* second = AsBezier(b);
    if (!first || !second) return false;
    const gePoint2 node = second->StartPoint2D();
    geVector2 u = node - first->StartPoint2D();
    geVector2 w = second->EndPoint2D() - node;
    const double lu = u.Length(), lw = w.Length();
    if (lu < kMinSmoothChord || lw < kMinSmoothChord) return false;
    u /= lu;
    w /= lw;
    // The common tangent bisects the two chord directions; chords that turn
    // straight back have no bisector and take the perpendicular of the second.
    geVector2 t = u + w;
    const double lt = t.Length();
    if (lt < kMinBisector) t = w.NormalTo();
    else t /= lt;
    first->MoveControlPoint(1, node - t * (0.333 * lu));
    second->MoveControlPoint(0, node + t * (0.333 * lw));
    contour.InvalidateBoundingBox();
    return true;
}

void SmoothBezierJoints(vdContour& contour) {
    if (contour.Count() < 2) return;
    for (Position pos = contour.GetHeadPosition(); pos;) {
        vdSpan* a = contour.GetNext(pos);
        if (!pos) break;
        vdSpan* b = contour.GetAt(pos);
        if (AsBezier(a) && AsBezier(b)) SmoothBezierPair(contour, a, b);
    }
    const bool closed = contour.IsClosed();
    if (closed) {
        vdSpan* last = contour.GetLastSpan();
        vdSpan* first = contour.GetFirstSpan();
        if (AsBezier(last) && AsBezier(first)) SmoothBezierPair(contour, last, first);
    } else if (vdBezierSpan* head = AsBezier(contour.GetFirstSpan())) {
        // The open start has no neighbour to follow: its first handle is set to
        // sit off the chord as the second does, so the curve leaves its start the
        // way it reaches the first joint.
        const gePoint2 s = head->StartPoint2D();
        const geVector2 v = head->EndPoint2D() - s;
        const geVector2 d = head->ControlPoint2() - (s + 0.66666 * v);
        if (d.Length() < kMinMirrorOffset) return;
        head->MoveControlPoint(0, s + 0.333333 * v + d);
    }
    contour.InvalidateBoundingBox();
}

// ---- Z operations -----------------------------------------------------------------------

bool SetZHeight(vdContour& contour, double z) {
    return RewriteHeights(contour, [z](double) { return z; });
}

bool OffsetInZ(vdContour& contour, double dz) {
    return RewriteHeights(contour, [dz](double old) { return old + dz; });
}

void ScaleZ(vdContour& contour, double factor) {
    RewriteHeights(contour, [factor](double old) { return old * factor; });
}
