#include "vdSourceSpanIndex.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "geBox.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdSpan.h"

namespace {

using Pos = vdContour::Position;

constexpr double kMatch = vdSourceSpanIndex::kMatchTolerance;
// A run that stops part-way through a source span is cut at the end of the line
// that leaves it when that end lies this close (in tolerances squared) to the span.
constexpr double kCutReachSq = 10.0;

double DistanceSq(const gePoint2& a, const gePoint2& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// A source span found for a line of the rebuilt contour, with its polygon points
// in the direction the line runs (reversed when the line starts at the span's end).
struct Match {
    const vdSpan* span = nullptr;
    bool isStart = true;
    std::vector<gePoint3> polygon;
};

// The first indexed end, in index order, at which `line` starts and from which
// the line runs along the first segment of that span's polygon at tol.
bool FindMatch(const vdSourceSpanIndex& index, const vdSpan& line, double tol, Match& out) {
    std::size_t first = 0, last = 0;
    index.FindCandidates(line.StartPoint2D(), first, last);
    const std::vector<vdSourceSpanIndex::Entry>& entries = index.Entries();
    for (std::size_t i = first; i < last; ++i) {
        const vdSourceSpanIndex::Entry& e = entries[i];
        const gePoint3& end = e.isStart ? e.span->StartPoint3D() : e.span->EndPoint3D();
        if (!line.StartPoint3D().IsCoincident(end, kMatch)) continue;
        std::vector<gePoint3> polygon;
        if (e.span->Polygonize3D(polygon, tol, true) < 2) continue;
        if (!e.isStart) std::reverse(polygon.begin(), polygon.end());
        if (!line.EndPoint3D().IsCoincident(polygon[1], kMatch)) continue;
        out.span = e.span;
        out.isStart = e.isStart;
        out.polygon = std::move(polygon);
        return true;
    }
    return false;
}

// A copy of the source span running the way the rebuilt contour does.
std::unique_ptr<vdSpan> OrientedCopy(const Match& m) {
    std::unique_ptr<vdSpan> copy = m.span->Clone();
    if (copy && !m.isStart && !copy->Reverse()) return nullptr;
    return copy;
}

// Puts `span` in place of the spans at `run` (deleted). False when it cannot be
// linked (it is deleted then).
bool ReplaceRun(vdContour& r, const std::vector<Pos>& run, std::unique_ptr<vdSpan> span) {
    if (!r.InsertBefore(run.front(), span.get())) return false;
    span.release();
    for (Pos p : run) r.RemoveAt(p);
    return true;
}

// One pass from the first span to the last. False when a copy of a source span
// failed; the contour is then to be given up.
bool RestorePass(const vdSourceSpanIndex& index, vdContour& r, double tol) {
    // A run may carry on from the last span to the first only where they meet.
    const bool wrap = r.IsClosed();
    Pos pos = r.GetHeadPosition();
    while (pos) {
        const vdSpan* line = r.GetAt(pos);
        Match m;
        if (!line->IsLineType() || !FindMatch(index, *line, tol, m)) {
            pos = vdSpanList::Next(pos);
            continue;
        }
        const std::size_t segments = m.polygon.size() - 1;

        if (segments == 1) {
            // The polygon is this very line: a source line is what is there
            // already; a flat arc or Bézier comes back in the line's place.
            Pos next = vdSpanList::Next(pos);
            if (!m.span->IsLineType()) {
                std::unique_ptr<vdSpan> copy = OrientedCopy(m);
                if (!copy) return false;
                copy->SetStartPoint2D(line->StartPoint2D());
                copy->SetEndPoint2D(line->EndPoint2D());
                if (!ReplaceRun(r, {pos}, std::move(copy))) return false;
            }
            pos = next;
            continue;
        }

        // The spans from the line onwards that end on the successive polygon points.
        const std::size_t total = static_cast<std::size_t>(r.Count());
        std::vector<Pos> run;
        bool wrapped = false, runWrapped = false;
        Pos p = pos;
        while (p && run.size() < segments && run.size() < total) {
            if (!r.GetAt(p)->EndPoint3D().IsCoincident(m.polygon[run.size() + 1], kMatch)) break;
            run.push_back(p);
            runWrapped = runWrapped || wrapped;
            p = vdSpanList::Next(p);
            if (!p && wrap) {
                p = r.GetHeadPosition();
                wrapped = true;
            }
        }
        if (run.empty()) {
            pos = vdSpanList::Next(pos);
            continue;
        }
        // The span that leaves the polygon; none at the end of an open contour or
        // when the run went all the way round.
        const Pos follower = run.size() < total ? p : nullptr;

        std::unique_ptr<vdSpan> copy = OrientedCopy(m);
        if (!copy) return false;
        copy->SetStartPoint2D(line->StartPoint2D());
        if (run.size() == segments) {
            copy->SetEndPoint2D(r.GetAt(run.back())->EndPoint2D());
        } else {
            // Only part of the source span is covered: keep the part up to where
            // the contour leaves it.
            gePoint2 target = r.GetAt(run.back())->EndPoint2D();
            bool absorbFollower = false;
            double t = 0.0;
            if (follower) {
                const vdSpan* f = r.GetAt(follower);
                const double dSq = copy->ClosestDistSq(f->EndPoint2D(), &t, nullptr, tol);
                // The leaving line ends on the curve (the contour was cut there):
                // the curve takes its place too. Only lines of the rebuilt polygon
                // are given up for it.
                if (f->IsLineType() && dSq < kCutReachSq * tol * tol) {
                    target = f->EndPoint2D();
                    absorbFollower = true;
                } else {
                    target = f->StartPoint2D();
                }
            }
            if (!absorbFollower) copy->ClosestDistSq(target, &t, nullptr, tol);
            std::unique_ptr<vdSpan> kept, rest;
            if (!copy->SplitAtParameter(t, kept, rest) || !kept) {
                pos = vdSpanList::Next(pos);
                continue;
            }
            kept->SetEndPoint2D(target);
            copy = std::move(kept);
            if (absorbFollower) {
                run.push_back(follower);
                runWrapped = runWrapped || wrapped;
            }
        }
        // Past the end of the contour the pass is over.
        const Pos next = runWrapped ? nullptr : vdSpanList::Next(run.back());
        if (!ReplaceRun(r, run, std::move(copy))) return false;
        pos = next;
    }
    return true;
}

}  // namespace

vdSourceSpanIndex::vdSourceSpanIndex(const vdContourGroup* sources) : sources_(sources) { Build(); }

vdSourceSpanIndex::vdSourceSpanIndex(std::unique_ptr<vdContourGroup> sources)
    : owned_(std::move(sources)), sources_(owned_.get()) {
    Build();
}

vdSourceSpanIndex::~vdSourceSpanIndex() = default;

void vdSourceSpanIndex::Build() {
    if (!sources_ || sources_->IsEmpty()) return;
    const geBox2 box = sources_->BoundingBox2D();
    if (box.IsInvalid()) return;
    // Outside the drawing beyond its top right corner: ends far apart in the
    // drawing are far apart in distance from here too.
    reference_ = gePoint2{2.0 * box.MaxX - box.MinX, 2.0 * box.MaxY - box.MinY};

    std::vector<Entry> entries;
    for (auto cpos = sources_->GetHeadPosition(); cpos;) {
        const vdContour* c = vdContourGroup::GetNext(cpos);
        if (!c) continue;
        for (Pos spos = c->GetHeadPosition(); spos;) {
            const vdSpan* s = c->GetNext(spos);
            for (bool isStart : {true, false}) {
                const gePoint2 p = isStart ? s->StartPoint2D() : s->EndPoint2D();
                const double dSq = DistanceSq(p, reference_);
                // An unset end cannot be matched, and would spoil the order.
                if (p.IsInvalid() || !std::isfinite(dSq)) continue;
                entries.push_back({isStart, dSq, s});
            }
        }
    }
    // Stable: ends at the same distance stay in group order, so lookups try them
    // in the same order on every run.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.distanceSq < b.distanceSq; });
    entries_ = std::move(entries);
}

void vdSourceSpanIndex::FindCandidates(const gePoint2& p, std::size_t& first, std::size_t& last) const {
    first = last = 0;
    if (entries_.empty() || p.IsInvalid()) return;
    const double d = std::sqrt(DistanceSq(p, reference_));
    if (!std::isfinite(d)) return;
    // The window is taken on the distance, not its square: two ends within the
    // matching tolerance of each other can differ in squared distance by far
    // more than the tolerance when the drawing is large.
    const double window = 2.0 * kMatch;
    const double lo = d - window;
    const double loSq = lo > 0.0 ? lo * lo : 0.0;
    const double hiSq = (d + window) * (d + window);
    auto below = [](const Entry& e, double v) { return e.distanceSq < v; };
    auto above = [](double v, const Entry& e) { return v < e.distanceSq; };
    first = static_cast<std::size_t>(std::lower_bound(entries_.begin(), entries_.end(), loSq, below) -
                                     entries_.begin());
    last = static_cast<std::size_t>(std::upper_bound(entries_.begin() + static_cast<std::ptrdiff_t>(first),
                                                     entries_.end(), hiSq, above) -
                                    entries_.begin());
}

std::unique_ptr<vdContour> vdSourceSpanIndex::RestoreSourceSpans(const vdContour* contour, double tol) const {
    if (entries_.empty() || !contour || contour->IsEmpty() || !(tol > 0.0)) return nullptr;
    try {
        std::unique_ptr<vdContour> r = contour->Clone();
        if (!r) return nullptr;
        bool ok = RestorePass(*this, *r, tol);
        // The same from the other end: a run that starts part-way along a source
        // span and reaches its end is found from that end.
        if (ok) ok = r->Reverse() && RestorePass(*this, *r, tol) && r->Reverse();
        if (!ok) r->DeleteAllSpans();
        r->InvalidateBoundingBox();
        if (r->IsEmpty()) return nullptr;
        return r;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
