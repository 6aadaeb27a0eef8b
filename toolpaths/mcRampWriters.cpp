#include "mcRampWriters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "mcRampingData.h"
#include "mcToolpath.h"
#include "vdArcSpan.h"
#include "vdContour.h"

namespace {

// Points closer than this are one point of the walk.
constexpr double kSamePointTol = 1e-5;
// A restart this many stream tolerances away still gets a joining move.
constexpr double kRestartJoinFactor = 20.0;

float F(double v) { return static_cast<float>(v); }

double PlanDistance(double ax, double ay, double bx, double by) { return std::hypot(bx - ax, by - ay); }

bool IsArcKind(int kind) { return kind == 0 || kind == 11 || kind == 12 || kind == 13; }

// Leads run through the waste by construction and keep their own chords.
vdArcSide SideOfSpan(const mcPassWalk& w, const vdSpan& span) {
    return span.IsLeadInType() || span.IsLeadOutType() ? vdArcSide::Centre : w.WasteSide;
}

// An arc kept whole: a header and its chords, or false when it is better written
// as a line (flat, within the chord tolerance, too few points). `failed` when it
// cannot be flattened.
bool EmitWholeArc(mcPassWalk& w, const gePoint3& p, const vdSpan& span, bool& failed) {
    failed = false;
    const auto& arc = static_cast<const vdArcSpan&>(span);
    const double z = std::min(w.TopZ, p.z + w.PassZ);
    const mcMovePoint start{w.Current.X, w.Current.Y, F(z), 0.0f};
    mcArcSpanPlan plan = PlanArcSpan(arc, start, w.ChordTolerance, SideOfSpan(w, span));
    if (plan.Failed) {
        failed = true;
        return false;
    }
    if (plan.AsFeed) return false;
    // The header starts on its arc: a tool left elsewhere (a restart that could
    // not be joined exactly) first feeds to the arc's start.
    const gePoint2 s = arc.StartPoint2D();
    const mcMovePoint arcStart{F(s.x), F(s.y), F(z), 0.0f};
    if (!IsSameStreamPointXY(w.Current, arcStart, GetStreamTolerance())) w.Line(mcMoveKind::Feed, arcStart);
    const mcMovePoint end{F(p.x), F(p.y), F(z), 0.0f};
    w.Offset += WriteArcMove(w.Sink, w.Current, end, plan.Arc, w.Offset);
    mcMovePoint prev = w.Current;
    for (std::size_t i = 1; i < plan.Points.size(); ++i) {
        const mcMovePoint next = ChordPoint(plan.Points[i], arcStart);
        w.Offset += WriteLineMove(w.Sink, mcMoveKind::Feed, prev, next, w.Offset);
        prev = next;
    }
    w.Current = prev;
    return true;
}

// Polygon length of the contour at tol: the sum of the distances between its
// successive polygon points.
double PolygonLength(const vdContour& contour, double tol) {
    std::vector<gePoint2> points;
    contour.Polygonize(points, tol);
    double length = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += PlanDistance(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    return length;
}

// A line point of the walk at pass Z (ramped, raised over tabs). False once the
// ramp length is used up.
bool EmitLinePoint(mcPassWalk& w, const gePoint3& p, const vdSpan& span) {
    std::int32_t move = mcMoveKind::Feed;
    double x = p.x, y = p.y;
    double dz = 0.0;
    bool lastPoint = false;
    if (w.RampMode) {
        move = mcMoveKind::Plunge;
        double fx = w.Current.X, fy = w.Current.Y;
        if (w.Collect) {
            const gePoint3 from = w.RampPath ? w.RampPath->EndPoint3D() : w.CollectStart;
            fx = from.x;
            fy = from.y;
        }
        const double s = PlanDistance(fx, fy, x, y);
        double used = s;
        if (w.RampLength + 1e-7 < w.RampTravelled + s) {
            const double rest = w.RampLength - w.RampTravelled;
            const double tol = GetStreamTolerance();
            if (rest < tol) return false;
            if (rest < s - tol) {
                x = fx + rest / s * (x - fx);
                y = fy + rest / s * (y - fy);
                used = rest;
            }
            lastPoint = true;
        }
        w.RampTravelled += used;
        const double f = w.RampLength > 0.0 ? std::min(1.0, w.RampTravelled / w.RampLength) : 1.0;
        dz = (1.0 - f) * w.RampDrop;
        if (w.Collect) {
            const gePoint3 q{x, y, w.BottomZ + dz + p.z};
            if (!w.RampPath) {
                w.RampPath = std::make_unique<vdContour>(w.WalkTolerance);
                if (!w.RampPath->AppendLine(w.CollectStart, q)) return false;
            } else if (!w.RampPath->LineTo(q)) {
                return false;
            }
            return !lastPoint;
        }
    }

    const bool tab = span.IsType(vdSpanType::TabLine);
    double add = w.RampMode ? dz : p.z;
    if (tab) add = w.HeightAboveBottom + dz < p.z ? p.z - w.HeightAboveBottom : (w.RampMode ? dz : 0.0);
    const mcMovePoint next{F(x), F(y), F(std::min(w.TopZ, add + w.PassZ)), 0.0f};
    // Down the side of a tab is a plunge.
    if (tab && next.Z < w.Current.Z && IsSameStreamPointXY(next, w.Current, GetStreamTolerance()))
        move = mcMoveKind::Plunge;
    if (!IsSameStreamPoint(next, w.Current, kSamePointTol)) w.Line(move, next);
    return !lastPoint;
}

}  // namespace

bool IsSameStreamPoint(const mcMovePoint& a, const mcMovePoint& b, double tol) {
    if (std::fabs(a.A - b.A) > 0.001f) return false;
    const float dx = a.X - b.X, dy = a.Y - b.Y, dz = a.Z - b.Z;
    const float t = static_cast<float>(tol);
    return dx * dx + dy * dy + dz * dz < t * t;
}

bool IsSameStreamPointXY(const mcMovePoint& a, const mcMovePoint& b, double tol) {
    if (std::fabs(a.A - b.A) > 0.001f) return false;
    const float dx = a.X - b.X, dy = a.Y - b.Y;
    const float t = static_cast<float>(tol);
    return dx * dx + dy * dy < t * t;
}

void mcPassWalk::Line(std::int32_t kind, const mcMovePoint& to) {
    Offset += WriteLineMove(Sink, kind, Current, to, Offset);
    Current = to;
}

void mcPassWalk::MoveTo(const mcMovePoint& target) { Offset = Toolpath.WriteMoveTo(Sink, Current, target, Offset); }

void mcPassWalk::ResetRamp() {
    RampMode = false;
    RampLength = RampTravelled = RampDrop = 0.0;
    Collect = false;
    BesideSpan = nullptr;
}

bool EmitProfilePoint(const gePoint3& p, int position, const vdSpan& span, int kind, void* context) {
    mcPassWalk& w = *static_cast<mcPassWalk*>(context);
    // The span's own kind rather than the walk's: a lead-in arc walked as chords
    // arrives as kind 1 and must be left out all the same.
    if (w.SkipLeadIn && span.IsLeadInType()) return true;

    if (IsArcKind(kind)) {
        if (position == 0) return true;
        bool failed = false;
        if (EmitWholeArc(w, p, span, failed)) return true;
        if (failed) return false;
        // Otherwise the arc's end is an ordinary line point.
    } else if (position == 0) {
        w.BesideSpan = nullptr;
        if (w.RampMode && w.Collect && !w.RampPath)
            w.CollectStart = gePoint3{p.x, p.y, p.z + w.BottomZ};
        return true;
    }

    // An arc walked as chords that bends away from the waste: its points are
    // replaced by a polygon outside it, written when its first point after the
    // start arrives; the walk's own chords of it are then passed over.
    if (position != 0 && w.BesideSpan == &span) {
        if (position == 2) w.BesideSpan = nullptr;
        return true;
    }
    const vdArcSide side = SideOfSpan(w, span);
    const auto* arc = side != vdArcSide::Centre ? dynamic_cast<const vdArcSpan*>(&span) : nullptr;
    if (arc != nullptr && !IsArcKind(kind) && (side == vdArcSide::Left) != (arc->Bulge() > 0.0)) {
        w.ArcPoints.clear();
        if (!arc->PolygonizeBeside(w.ArcPoints, w.WalkTolerance, side)) return false;
        if (position != 2) w.BesideSpan = &span;
        for (std::size_t i = 1; i < w.ArcPoints.size(); ++i)
            if (!EmitLinePoint(w, {w.ArcPoints[i].x, w.ArcPoints[i].y, p.z}, span)) return false;
        return true;
    }
    return EmitLinePoint(w, p, span);
}

void RampIntoPass(vdContour& contour, mcPassWalk& walk, double targetZ, double stepDown, bool exactRestart,
                  bool fluting) {
    walk.SkipLeadIn = false;
    const double descent = walk.Current.Z - targetZ;
    if (!(descent > 0.0)) return;
    mcRampPlan plan;
    if (!walk.Ramp || !walk.Ramp->ComputeRamp(contour, descent, walk.WalkTolerance, fluting, plan)) {
        walk.MoveTo({walk.Current.X, walk.Current.Y, F(targetZ), 0.0f});
        return;
    }
    if (plan.ZigZag) {
        WriteZigZagRamp(contour, walk, targetZ, plan.Length, plan.Pairs);
    } else {
        WriteContinuousRamp(contour, walk, exactRestart, targetZ, plan.Length, stepDown);
    }
    walk.SkipLeadIn = plan.SkipLeadIn;
}

void WriteContinuousRamp(vdContour& contour, mcPassWalk& walk, bool exactRestart, double targetZ, double length,
                         double drop) {
    (void)targetZ;  // the walk writes at PassZ + what is left of the drop
    const vdSpan* first = contour.GetFirstSpan();
    if (!first) return;
    const bool closed = contour.IsClosed();
    const bool restartable = closed && !first->IsLeadInType();
    if (walk.Ramp && walk.Ramp->IsFullLengthRamp() && closed) length = PolygonLength(contour, walk.WalkTolerance);
    if (!(length > 0.0) || !std::isfinite(drop)) return;

    walk.RampMode = true;
    walk.RampLength = length;
    walk.RampDrop = drop;
    walk.RampTravelled = 0.0;
    walk.Collect = false;
    contour.ForEachPolygonPoint(EmitProfilePoint, &walk, false, walk.WalkTolerance);
    walk.ResetRamp();

    if (!restartable) return;
    int index = -1;
    double t = 0.0;
    contour.FindClosestPoint({walk.Current.X, walk.Current.Y}, &index, &t, walk.WalkTolerance);
    if (index < 0) return;
    if (!exactRestart) t = t < 0.5 ? 0.0 : 1.0;
    contour.ReorderStartPoint(index, t);
    const gePoint3& s = contour.StartPoint3D();
    const double d = PlanDistance(walk.Current.X, walk.Current.Y, s.x, s.y);
    const double tol = GetStreamTolerance();
    if (d > tol && d < kRestartJoinFactor * tol)
        walk.Line(mcMoveKind::Plunge, {F(s.x), F(s.y), walk.Current.Z, walk.Current.A});
}

void WriteZigZagRamp(const vdContour& contour, mcPassWalk& walk, double targetZ, double length, int pairs) {
    const double descent = walk.Current.Z - targetZ;
    if (!(descent > 0.0) || !(length > 0.0)) return;

    walk.RampMode = true;
    walk.Collect = true;
    walk.RampLength = length;
    walk.RampDrop = 0.0;
    walk.RampTravelled = 0.0;
    walk.RampPath.reset();
    contour.ForEachPolygonPoint(EmitProfilePoint, &walk, false, walk.WalkTolerance);
    std::unique_ptr<vdContour> path = std::move(walk.RampPath);
    walk.ResetRamp();
    if (!path || path->IsEmpty()) {
        const gePoint3& s = contour.StartPoint3D();
        walk.MoveTo({F(s.x), F(s.y), F(targetZ), 0.0f});
        return;
    }
    if (pairs < 1) return;

    std::vector<gePoint3> points{path->StartPoint3D()};
    for (vdContour::Position pos = path->GetHeadPosition(); pos;) points.push_back(path->GetNext(pos)->EndPoint3D());
    const double tol = GetStreamTolerance();
    WriteZigZagLegs(points, walk.Current.Z, descent, length, pairs, [&](const gePoint3& q, double z) {
        const mcMovePoint next{F(q.x), F(q.y), F(z), 0.0f};
        if (!IsSameStreamPoint(next, walk.Current, tol)) walk.Line(mcMoveKind::Plunge, next);
    });
}

void WriteZigZagLegs(const std::vector<gePoint3>& points, double startZ, double descent, double length, int pairs,
                     const std::function<void(const gePoint3&, double)>& emit) {
    if (pairs < 1 || points.size() < 2) return;
    const double d = descent / (2.0 * pairs);
    const std::size_t n = points.size();
    auto leg = [&](double top, bool forward) {
        double s = 0.0;
        for (std::size_t k = 1; k < n; ++k) {
            const gePoint3& from = points[forward ? k - 1 : n - k];
            const gePoint3& q = points[forward ? k : n - 1 - k];
            s += PlanDistance(from.x, from.y, q.x, q.y);
            const double share = length > 0.0 ? std::min(1.0, s / length) : 1.0;
            emit(q, std::max(top - d * share, q.z));
        }
    };
    double e = startZ;
    for (int pair = 0; pair < pairs; ++pair) {
        leg(e, true);
        leg(e - d, false);
        e -= 2.0 * d;
    }
}
