// Holding tabs: converting stretches of a contour to tab lines and shaping the
// heights of the runs of tab lines.
#include "vdContourTabs.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "geFunctions.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourCarriage.h"

namespace {

using Position = vdContour::Position;

// A tab never covers more of its contour than this fraction of the length.
constexpr double kMaxTabFraction = 0.9;
// A piece shorter than this (in drawing units) and also below kMinPieceFraction
// of its span is not worth a tab line of its own.
constexpr double kMinPieceLength = 0.001;
constexpr double kMinPieceFraction = 0.01;
// A range wider than this takes the whole span.
constexpr double kWholeSpanFraction = 0.99;
// Ranges that start or end this close to a span end are cut only once.
constexpr double kEndParameter = 0.0001;
// A ramped run is cut at its middle when a span reaches from below the first
// to beyond the second of these fractions of the run's length.
constexpr double kRampLow = 0.49;
constexpr double kRampHigh = 0.51;

// A tab's chords of an arc lie within this fraction of the contour's tolerance
// of the arc: a profile's pass is offset far finer than the tolerance its
// contours carry (0.001 against 0.05 mm), and chords at the contour's own would
// cut into the part where the tab rides an outside arc. No arc is cut into
// more than kMaxTabChords of them, however fine that asks for.
constexpr double kTabChordFraction = 1.0 / 64;
constexpr double kMaxTabChords = 4096;

template <class T, class... Args>
std::unique_ptr<T> MakeSpan(Args&&... args) {
    return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

// The parameter of p on part, a piece cut from a span; `linear` (the parameter
// remapped in proportion, exact for a line) when part is not an arc.
double ParameterOnPart(const vdSpan& part, const gePoint2& p, double linear, double tol) {
    if (!part.IsArcType() || p.IsInvalid()) return linear;
    double t = linear;
    part.ClosestDistSq(p, &t, nullptr, tol);
    return t;
}

// The chord tolerance for a tab along span: kTabChordFraction of tol, coarser
// only where that would take more than kMaxTabChords chords.
double TabChordTolerance(const vdSpan& span, double tol) {
    double fine = tol * kTabChordFraction;
    const auto* arc = span.IsArcType() ? dynamic_cast<const vdArcSpan*>(&span) : nullptr;
    if (!arc) return tol;
    const double r = std::fabs(arc->SignedRadius());
    const double sweep = std::fabs(arc->CalculateArcAngleInRadians());
    if (std::isfinite(r) && std::isfinite(sweep) && r > 0.0) {
        // A chord of angle a lies r (1 - cos(a / 2)) from its arc.
        const double coarsest = r * (1.0 - std::cos(0.5 * sweep / kMaxTabChords));
        fine = std::max(fine, coarsest);
    }
    return std::min(fine, tol);
}

bool IsTabKind(const vdSpan* s) { return s && s->IsType(vdSpanType::TabLine); }

Position NextPosition(const vdContour& c, Position pos, bool cyclic) {
    Position next = vdSpanList::Next(pos);
    if (!next && cyclic) next = c.GetHeadPosition();
    return next;
}

// Converts the stretch from (s1, t1) to (s2, t2), s2 lying after s1: the end of
// s1, the spans in between (cyclically on a closed contour) and the start of s2.
bool ConvertSpanSequenceToTab(vdContour& c, vdSpan* s1, double t1, vdSpan* s2, double t2, double thickness) {
    const Position pos1 = c.GetSpanPosition(s1);
    if (!pos1) return false;
    const bool cyclic = c.IsClosed() && !c.IsSinglePoint();
    // Taken before s1 is cut: the pieces of s1 go in between, and the node after
    // them stays where it is whatever happens to s1's own node.
    Position next = NextPosition(c, pos1, cyclic);
    if (!ConvertSpanRangeToTab(c, s1, t1, 1.0, thickness)) return false;
    const int limit = 2 * c.Count();
    for (int steps = 0; next && steps < limit; ++steps) {
        vdSpan* span = c.GetAt(next);
        const Position after = NextPosition(c, next, cyclic);
        if (span == s2) return ConvertSpanRangeToTab(c, s2, 0.0, t2, thickness);
        if (!ConvertSpanRangeToTab(c, span, 0.0, 1.0, thickness)) return false;
        next = after;
    }
    return false;
}

// Cuts a ramped tab line where the run reaches its middle: the first half rises
// to the full thickness, the second falls from it. The second half keeps the
// node (so the caller's walk goes on after it), the first goes in before it.
bool SplitTabAtMiddle(vdContour& c, vdTabLineSpan* tab, Position pos, double f, double g) {
    std::unique_ptr<vdSpan> a, b;
    if (!tab->SplitAtParameter((0.5 - f) / (g - f), a, b) || !a || !b) return false;
    auto* first = dynamic_cast<vdTabLineSpan*>(a.get());
    auto* second = dynamic_cast<vdTabLineSpan*>(b.get());
    if (!first || !second) return false;
    first->Set3dTabParameters(TabRampFraction(f), 1.0);
    first->ApplyZParameters(false);
    second->Set3dTabParameters(1.0, TabRampFraction(g));
    second->ApplyZParameters(false);
    if (!c.InsertBefore(pos, first)) return false;
    a.release();
    c.SetSpanAt(pos, b.release());
    delete tab;
    return true;
}

struct TabRun {
    vdSpan* first;
    vdSpan* last;
    double total;
};

// Gives one run of tab lines its height profile (see AddZMovesToTabs). Every
// span of the run is checked before anything changes.
bool ShapeTabRun(vdContour& c, const TabRun& run, bool ramp) {
    if (!run.first || !run.last || !(run.total > 0.0)) return false;
    auto* first = dynamic_cast<vdTabLineSpan*>(run.first);
    auto* last = dynamic_cast<vdTabLineSpan*>(run.last);
    if (!first || !last || !IsTabKind(first) || !IsTabKind(last)) return false;
    const double thickness = first->Thickness();
    if (!(thickness > 0.0)) return false;

    const bool cyclic = c.IsClosed();
    const Position firstPos = c.GetSpanPosition(first);
    const Position lastPos = c.GetSpanPosition(last);
    if (!firstPos || !lastPos) return false;

    // The run's tab lines in order; a span of the tab kind that is not a tab-line
    // object carries no thickness or fractions to set.
    std::vector<std::pair<Position, vdTabLineSpan*>> tabs;
    for (Position pos = firstPos;;) {
        auto* tab = dynamic_cast<vdTabLineSpan*>(c.GetAt(pos));
        if (!tab || !IsTabKind(tab)) return false;
        tabs.emplace_back(pos, tab);
        if (pos == lastPos) break;
        pos = NextPosition(c, pos, cyclic);
        if (!pos || pos == firstPos) break;
    }

    if (!ramp) {
        const gePoint3 s = first->StartPoint3D();
        const gePoint3 e = last->EndPoint3D();
        auto up = MakeSpan<vdTabLineSpan>(s, gePoint3{s.x, s.y, s.z + thickness}, thickness);
        auto down = MakeSpan<vdTabLineSpan>(gePoint3{e.x, e.y, e.z + thickness}, e, thickness);
        if (!up || !down) return false;
        up->Set3dTabParameters(0.0, 1.0);
        down->Set3dTabParameters(1.0, 0.0);
        if (!c.InsertBefore(firstPos, up.get())) return false;
        up.release();
        if (!c.InsertAfter(lastPos, down.get())) return false;
        down.release();
        for (auto& [pos, tab] : tabs) {
            tab->SetThickness(thickness);
            tab->Set3dTabParameters(1.0, 1.0);
            tab->ApplyZParameters(false);
        }
        c.InvalidateBoundingBox();
        return true;
    }

    const double tol = c.Tolerance();
    double covered = 0.0;
    for (auto& [pos, tab] : tabs) {
        tab->SetThickness(thickness);
        const double d = tab->GetLength(tol);
        const double f = covered / run.total;
        const double g = (covered + d) / run.total;
        if (f < kRampLow && g > kRampHigh) {
            if (!SplitTabAtMiddle(c, tab, pos, f, g)) {
                c.InvalidateBoundingBox();
                return false;
            }
        } else {
            tab->Set3dTabParameters(TabRampFraction(f), TabRampFraction(g));
            tab->ApplyZParameters(false);
        }
        covered += d;
    }
    c.InvalidateBoundingBox();
    return true;
}

// Tabs that together take every span: an open contour is one run from end to
// end; round a closed one the run has no end to rise from or fall to, so the
// whole contour stands at the tab's top, ramped or not. Either way the part is
// held all round, as the tabs drawn on it ask.
bool ShapeWholeContour(vdContour& c, bool closed, bool ramp, double tol) {
    TabRun whole{c.GetFirstSpan(), c.GetLastSpan(), 0.0};
    for (Position pos = c.GetHeadPosition(); pos; pos = vdSpanList::Next(pos)) whole.total += c.GetAt(pos)->GetLength(tol);
    if (!closed) return ShapeTabRun(c, whole, ramp);
    auto* first = dynamic_cast<vdTabLineSpan*>(whole.first);
    if (!first || !(first->Thickness() > 0.0)) return false;
    const double thickness = first->Thickness();
    for (Position pos = c.GetHeadPosition(); pos; pos = vdSpanList::Next(pos)) {
        auto* tab = dynamic_cast<vdTabLineSpan*>(c.GetAt(pos));
        if (!tab) return false;
        tab->SetThickness(thickness);
        tab->Set3dTabParameters(1.0, 1.0);
        tab->ApplyZParameters(false);
    }
    c.InvalidateBoundingBox();
    return true;
}

}  // namespace

double TabRampFraction(double x) {
    if (x < 0.0 || x > 1.0) return 0.0;
    if (x <= 0.5) return 2.0 * x;
    return 1.0 - 2.0 * (x - 0.5);
}

bool ConvertSpanToTab(vdContour& c, vdSpan* span, double thickness) {
    if (!span) return false;
    if (IsTabKind(span)) return true;
    const Position pos = c.GetSpanPosition(span);
    if (!pos) return false;

    if (span->IsLineType()) {
        auto tab = MakeSpan<vdTabLineSpan>(span->StartPoint3D(), span->EndPoint3D(), thickness);
        if (!tab || !c.ReplaceSpan(span, tab.get())) return false;
        tab.release();
        delete span;
        return true;
    }

    std::vector<gePoint2> points;
    span->Polygonize(points, TabChordTolerance(*span, c.Tolerance()), true);
    if (points.size() < 2) return false;
    const double z = span->StartPoint3D().z;
    std::vector<std::unique_ptr<vdTabLineSpan>> tabs;
    tabs.reserve(points.size() - 1);
    for (std::size_t i = 1; i < points.size(); ++i) {
        // The outer ends are the span's own, so the chain stays closed even for a
        // span whose ends lie at different heights.
        const gePoint3 a = i == 1 ? span->StartPoint3D() : gePoint3{points[i - 1], z};
        const gePoint3 b = i + 1 == points.size() ? span->EndPoint3D() : gePoint3{points[i], z};
        auto tab = MakeSpan<vdTabLineSpan>(a, b, thickness);
        if (!tab) return false;
        tabs.push_back(std::move(tab));
    }
    for (auto& tab : tabs) {
        if (!c.InsertBefore(pos, tab.get())) return false;
        tab.release();
    }
    c.RemoveAt(pos);  // the span goes with the returned owner
    return true;
}

bool ConvertSpanRangeToTab(vdContour& c, vdSpan* span, double t1, double t2, double thickness) {
    if (!span) return false;
    const double length = span->GetLength(c.Tolerance());
    const double d = t2 - t1;
    if (length * d < kMinPieceLength && d < kMinPieceFraction) return true;
    if (d > kWholeSpanFraction) return ConvertSpanToTab(c, span, thickness);
    if (!c.GetSpanPosition(span)) return false;

    vdSpan* first = nullptr;
    vdSpan* second = nullptr;
    vdSpan* piece = nullptr;
    if (t1 <= kEndParameter) {
        if (!c.SetStartAtParameter(span, t2, false, &first, &second)) return false;
        piece = first;
    } else if (t2 > 1.0 - kEndParameter) {
        if (!c.SetStartAtParameter(span, t1, false, &first, &second)) return false;
        piece = second;
    } else {
        // The far end is found again on the rest by its point: on an arc the
        // parameter of a part is not a linear remapping of the whole's.
        const gePoint2 end = span->PointAtParameter(t2, c.Tolerance());
        if (!c.SetStartAtParameter(span, t1, false, &first, &second)) return false;
        vdSpan* rest = second;
        if (!c.SetStartAtParameter(rest, ParameterOnPart(*rest, end, (t2 - t1) / (1.0 - t1), c.Tolerance()), false,
                                   &first, &second))
            return false;
        piece = first;
    }
    return ConvertSpanToTab(c, piece, thickness);
}

bool CreateTab(vdContour& c, const gePoint2& p, double length, double thickness, bool /*ramp*/,
               double maxDistance) {
    if (c.IsEmpty() || p.IsInvalid() || !(length > 0.0) || !(thickness > 0.0)) return false;
    const vdContourCarriage centre(&c, p);
    if (centre.IsInvalid()) return false;
    const gePoint2 q = centre.Position(&c);
    if (q.IsInvalid() || DistBetweenPointsSq(q, p) > maxDistance * maxDistance) return false;

    const double half = std::min(length, kMaxTabFraction * c.Length()) / 2.0;
    vdContourCarriage back = centre;
    vdContourCarriage ahead = centre;
    if (!back.Move(&c, -half) || !ahead.Move(&c, half)) return false;
    if (back.IsInvalid() || ahead.IsInvalid()) return false;
    vdSpan* s1 = c.GetSpanAt(back.SpanIndex());
    vdSpan* s2 = c.GetSpanAt(ahead.SpanIndex());
    if (!s1 || !s2) return false;
    const double t1 = back.SpanParameter();
    const double t2 = ahead.SpanParameter();

    if (s1 != s2) return ConvertSpanSequenceToTab(c, s1, t1, s2, t2, thickness);
    if (t1 <= t2 || !c.IsClosed())
        return ConvertSpanRangeToTab(c, s1, std::min(t1, t2), std::max(t1, t2), thickness);

    // Both ends on one span of a closed contour with the start ahead of the end:
    // the tab runs from t1 round the whole contour back to t2 on that span, not
    // between the two parameters. The span is cut at t2 so that the ends lie on
    // two spans and the ordinary walk applies.
    if (!(t2 > 0.0)) {
        Position prev = vdSpanList::Prev(c.GetSpanPosition(s1));
        if (!prev) prev = c.GetTailPosition();
        return ConvertSpanSequenceToTab(c, s1, t1, c.GetAt(prev), 1.0, thickness);
    }
    const gePoint2 start = s1->PointAtParameter(t1, c.Tolerance());
    vdSpan* front = nullptr;
    vdSpan* rest = nullptr;
    if (!c.SetStartAtParameter(s1, t2, false, &front, &rest)) return false;
    const double t1OnRest = ParameterOnPart(*rest, start, (t1 - t2) / (1.0 - t2), c.Tolerance());
    return ConvertSpanSequenceToTab(c, rest, t1OnRest, front, 1.0, thickness);
}

bool AddZMovesToTabs(vdContour& c, bool ramp) {
    if (c.IsEmpty()) return true;
    Position anchor = c.GetHeadPosition();
    while (anchor && IsTabKind(c.GetAt(anchor))) anchor = vdSpanList::Next(anchor);
    const bool closed = c.IsClosed();
    const double tol = c.Tolerance();
    if (!anchor) return ShapeWholeContour(c, closed, ramp, tol);
    // The runs are gathered first and shaped afterwards: shaping inserts spans
    // around a run and cuts spans inside it, but leaves the others alone.
    std::vector<TabRun> runs;
    TabRun current{nullptr, nullptr, 0.0};
    auto visit = [&](vdSpan* span) {
        if (IsTabKind(span)) {
            if (!current.first) current = TabRun{span, span, 0.0};
            current.last = span;
            current.total += span->GetLength(tol);
        } else if (current.first) {
            runs.push_back(current);
            current = TabRun{nullptr, nullptr, 0.0};
        }
    };
    if (closed) {
        // From just after the first other span round to it: a run that crosses
        // the joint between the last span and the first is taken whole.
        Position pos = vdSpanList::Next(anchor);
        if (!pos) pos = c.GetHeadPosition();
        for (int visited = 0; visited <= c.Count(); ++visited) {
            visit(c.GetAt(pos));
            if (pos == anchor) break;
            pos = vdSpanList::Next(pos);
            if (!pos) pos = c.GetHeadPosition();
        }
    } else {
        // An open contour is walked from its first span to its last, so a run
        // at either end is shaped like any other.
        for (Position pos = c.GetHeadPosition(); pos; pos = vdSpanList::Next(pos)) visit(c.GetAt(pos));
    }
    if (current.first) runs.push_back(current);

    for (const TabRun& run : runs)
        if (!ShapeTabRun(c, run, ramp)) return false;
    return true;
}
