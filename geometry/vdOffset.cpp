#include "vdOffset.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <unordered_map>
#include <vector>

#include "geFunctions.h"
#include "utAppShell.h"
#include "utParallelRows.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourRejoiner.h"
#include "vdContourTree.h"
#include "vdCrossingRegion.h"
#include "vdOffsetCreator.h"
#include "vdProgress.h"
#include "vdVoronoiDiagram.h"

namespace {

// The working tolerance of offsets, per unit.
constexpr double kOffsetTolMM = 0.05;
constexpr double kOffsetTolInch = 0.001968503937;
// The frame lies this many times the whole offset distance beyond the drawing.
constexpr double kFrameMarginFactor = 3.0;
// The diagram's chords of arcs keep within this share of the working tolerance
// of their arcs where the medial axis itself is wanted, and within the working
// tolerance, or this share of the offset distance when that is less (but not
// below the first share), for offsets alone (see OffsetEx).
constexpr double kArcChordShare = 0.5;
constexpr double kArcChordDistanceShare = 0.25;
// The id of the frame rectangle.
constexpr int kFrameId = -2;
// Ids that tell offsets from sources while they are linked.
constexpr int kLinkOffsetId = 1;
constexpr int kLinkSourceId = 2;
// The string shown when crossing outlines could not be rebuilt: the diagram's
// text for vectors it cannot sort into boundaries and holes, which names
// crossing vectors.
constexpr unsigned kCrossingNotRebuiltText = 103;

// The diagram is released on every way out.
struct ScopedDiagram {
    vdVoronoiDiagram diagram;
    ~ScopedDiagram() { diagram.DestroyVoronoiDiagram(); }
};

void DeleteAt(vdContourGroup& group, vdContourGroup::Position pos) {
    vdContour* c = group.DetachAt(pos);
    if (group.OwnsContours()) delete c;
}

// Simple: no contour of the group crosses itself (vdContourTreeOptions).
void Orient(vdContourGroup& group, double tol, vdProgress* progress, bool simple) {
    if (!progress && group.Count() == 1) {
        // What a tree of one contour does (with no bar to step): it lies
        // outermost, so it runs anticlockwise.
        vdContour* c = group.GetHead();
        if (c->IsClockwise()) c->Reverse();
        return;
    }
    vdContourTreeOptions options;
    options.orient = true;
    options.simpleContours = simple;
    vdContourTree tree(&group, false, options, tol, progress);
}


// The unit right-hand normal of a direction.
geVector2 RightNormal(geVector2 d) {
    const double len = d.Length();
    if (!(len > 0.0)) return {0.0, 0.0};
    d /= len;
    return d.NormalTo();
}

// ---- clusters ------------------------------------------------------------------------------

// What every cluster of one offset is made with.
struct OffsetJob {
    bool inMM;
    double tol;       // the working tolerance
    double firstTol;  // the first contour's own tolerance (the frame's)
    double distance, stepover;
    int passes;
    bool keepArcs, medialPaths, bothSides;
    const vdToolProfile* tool;
};

// Contours whose offsets cannot meet any other's, offset with a diagram of their own.
struct Cluster {
    std::unique_ptr<vdContourGroup> input;
    std::unique_ptr<vdContourGroup> result;
    std::vector<int> passCounts;  // pocket passes: contours per pass
    std::vector<vdVoronoiMessage> messages;
    bool failed = false;
    int weight = 0;  // spans: the share of work it is
    bool oriented = false;  // the input is oriented as its diagram would orient it
};

// Small clusters run together so that a page of letters is not a thousand tasks:
// a batch takes clusters until it holds about a quarter of one thread's share of
// the spans, within these bounds.
constexpr int kMinBatchSpans = 32;
constexpr int kMaxBatchSpans = 2000;
constexpr int kBatchesPerThread = 4;

std::atomic<int> offsetThreads{0};
std::atomic<void (*)(int)> laneHook{nullptr};

int SpanCount(const vdContourGroup& g) {
    int n = 0;
    for (vdContourGroup::Position pos = g.GetHeadPosition(); pos;) n += vdContourGroup::GetNext(pos)->Count();
    return n;
}

int FindRoot(std::vector<int>& parent, int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// The members of each set of `parent`, the sets in the order of their first
// members.
std::vector<std::vector<int>> SetsOf(std::vector<int>& parent) {
    const int count = static_cast<int>(parent.size());
    std::vector<int> setOfRoot(count, -1);
    std::vector<std::vector<int>> sets;
    for (int i = 0; i < count; ++i) {
        const int root = FindRoot(parent, i);
        if (setOfRoot[root] < 0) {
            setOfRoot[root] = static_cast<int>(sets.size());
            sets.emplace_back();
        }
        sets[setOfRoot[root]].push_back(i);
    }
    return sets;
}

// Joins (in `parent`) every two contours whose boxes meet: a sweep along x, every
// box against those still open to its left.
void UniteMeetingBoxes(const std::vector<geBox2>& boxes, std::vector<int>& parent) {
    const int count = static_cast<int>(boxes.size());
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int c) {
        return boxes[a].MinX < boxes[c].MinX || (boxes[a].MinX == boxes[c].MinX && a < c);
    });
    std::vector<int> open;
    for (int i : order) {
        std::erase_if(open, [&](int k) { return boxes[k].MaxX < boxes[i].MinX; });
        for (int k : open) {
            if (boxes[k].MinY <= boxes[i].MaxY && boxes[i].MinY <= boxes[k].MaxY)
                parent[FindRoot(parent, k)] = FindRoot(parent, i);
        }
        open.push_back(i);
    }
}

// Runs lane(k) for k in 0 .. lanes - 1 on the kept workers of the row loop, lane 0
// on the calling thread (the only lane that may ask the progress bar). Lanes
// share out their work among themselves, so it does not matter which thread runs
// which lane, nor that fewer threads than lanes may be had.
template <class Lane>
void RunLanes(int lanes, Lane&& lane) {
    if (lanes <= 1) {
        lane(0);
        return;
    }
    // Static: every thread one band of lanes, the calling thread the first.
    utParallelRows(lanes, [&](std::int32_t row, std::int32_t) { lane(static_cast<int>(row)); }, nullptr,
                   utRowSchedule::Static);
}

// Runs task(i) for i in 0 .. count - 1 on up to OffsetThreadCount() threads, the
// calling thread among them, handing out `chunk` indices at a time; false when a
// task threw (the others then stop).
template <class Task>
bool RunOnOffsetThreads(int count, Task&& task, int chunk = 1) {
    std::atomic<int> next{0};
    std::atomic<bool> threw{false};
    const int chunks = (count + chunk - 1) / chunk;
    RunLanes(std::min(OffsetThreadCount(), chunks), [&](int) {
        for (int first; !threw.load() && (first = next.fetch_add(chunk)) < count;) {
            try {
                for (int i = first, last = std::min(first + chunk, count); i < last; ++i) task(i);
            } catch (...) {
                threw.store(true);
            }
        }
    });
    return !threw.load();
}

// Contours handed out together to the offset threads where each costs little
// (a copy, a box): enough that taking them costs nothing beside the work.
constexpr int kContourChunk = 16;

// Every contour's box, measured on the offset threads (each contour caches its own).
std::vector<geBox2> MeasureBoxes(const std::vector<vdContour*>& contours) {
    std::vector<geBox2> boxes(contours.size());
    RunOnOffsetThreads(static_cast<int>(contours.size()), [&](int i) { boxes[i] = contours[i]->BoundingBox2D(); },
                       kContourChunk);
    return boxes;
}

// The copy of the group an offset works on (as Clone makes it), every contour
// closed exactly and given the diagram's chord tolerance, the contours shared out
// among the offset threads. Closure is judged at a contour's own tolerance: a
// contour closed under its coarse tolerance would open under the finer one, so it
// is closed exactly first. Null when a contour cannot be copied.
std::unique_ptr<vdContourGroup> PreparedClone(const vdContourGroup& group, double chordTol) {
    std::vector<const vdContour*> sources;
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        if (!c->IsEmpty()) sources.push_back(c);
    }
    std::vector<std::unique_ptr<vdContour>> copies(sources.size());
    const bool ran = RunOnOffsetThreads(static_cast<int>(sources.size()), [&](int i) {
        std::unique_ptr<vdContour> c = sources[i]->Clone();
        if (!c) return;
        if (c->IsClosed() && !c->IsSinglePoint()) c->CloseIfNearlyClosed(c->Tolerance());
        if (chordTol > 0.0) c->SetTolerance(chordTol);
        copies[i] = std::move(c);
    }, kContourChunk);
    if (!ran) return nullptr;
    auto clone = std::make_unique<vdContourGroup>(true);
    for (std::unique_ptr<vdContour>& c : copies) {
        if (!c) return nullptr;
        clone->AddTail(std::move(c));
    }
    clone->SetGuid(group.Guid());
    return clone;
}

// ---- crossing contours -------------------------------------------------------------------

// Contours made of lines and arcs are first compared as coarse polygons, their
// arcs' chords within this many times the nesting tolerance of them. The
// crossing search walks the arcs at the nesting tolerance itself, and its
// polygons meet only where they share a point; they lie close to the coarse
// ones, so places where the coarse polygons stay apart need no search (see
// MarkSuspects).
constexpr double kCoarseShareOfNestTol = 50.0;
// A stretch of one contour turning by less than this (all its corners and arcs,
// in absolute value) cannot meet itself: a polygon that returns to a point it
// passed turns by at least a half turn on the way.
constexpr double kMostStretchTurn = 0.75 * 3.14159265358979323846;
// Two pieces that share a vertex meet nowhere else unless they fold back onto
// each other, turning by a half turn: a sharp point of a star is no crossing.
constexpr double kMostCornerTurn = 0.99 * 3.14159265358979323846;
// A coarse edge shorter than this share of the nesting tolerance leaves the
// contour to the search.
constexpr double kShortestShareOfNestTol = 1e-3;
// The work of the coarse comparison of one set (edge pairs looked at) may reach
// this many times its edges, plus this allowance, before the set is left to the
// search.
constexpr long long kCoarseWorkPerEdge = 16;
constexpr long long kCoarseWorkAllowance = 4096;

// One contour's coarse polygon: piece k runs from points[k] to points[k + 1].
struct CoarsePolygon {
    std::vector<gePoint2> points;  // the last repeats the first
    std::vector<double> sweep;     // the turn of the arc piece k (0 for a line)
    std::vector<char> fineVertex;  // points[k] is a vertex of the search's polygon too (a span's end)
    // At a span's end: the direction the contour arrives in and leaves in.
    std::vector<geVector2> inTangent, outTangent;
    // Prefix sums over the pieces taken twice round (see StretchTurn): sweeps,
    // and at each vertex the bound on the turn there.
    std::vector<double> sweepSum, vertexSum;
    int Count() const { return static_cast<int>(sweep.size()); }
};

// An arc piece turns by at most this much, so that its chord keeps within the
// coarse tolerance of it however small the arc, and a few pieces of one arc
// turn too little to meet each other.
constexpr double kMostArcPieceTurn = 0.125 * 3.14159265358979323846;

// Appends the points after the start of a span: a line's end, or an arc's
// points at equal angles, each chord within tol of its piece of the arc (its
// sagitta); the span's end exactly. False for a span that is neither.
bool AddCoarsePoints(const vdSpan& span, double tol, CoarsePolygon& out) {
    const gePoint2 end = span.EndPoint2D();
    double sweep = 0.0;
    int pieces = 1;
    gePoint3 centre;
    double r = 0.0;
    if (span.IsArcType()) {
        const auto* arc = dynamic_cast<const vdArcSpan*>(&span);
        if (!arc) return false;
        sweep = 4.0 * std::atan(arc->Bulge());  // signed: positive anticlockwise
        if (std::fabs(arc->Bulge()) >= 1e-8) {
            r = arc->RadiusAndCentre(centre);
            if (!(r > 0.0) || !std::isfinite(r)) return false;
            double step = kMostArcPieceTurn;
            if (tol < r) step = std::min(step, 2.0 * std::acos(1.0 - tol / r));
            const double n = std::ceil(std::fabs(sweep) / step);
            if (!(n >= 1.0) || n > 1e6) return false;
            pieces = static_cast<int>(n);
        } else if (const gePoint2 s = span.StartPoint2D();
                   std::fabs(arc->Bulge()) * 0.5 * std::hypot(end.x - s.x, end.y - s.y) > tol) {
            return false;  // a flat arc so long that its chord strays: not expected
        }
    } else if (!span.IsLineType()) {
        return false;
    }
    const gePoint2 start = span.StartPoint2D();
    const auto tangentAt = [&](const gePoint2& p) {
        if (r == 0.0) return geVector2{end.x - start.x, end.y - start.y};
        const double turn = sweep > 0.0 ? 1.0 : -1.0;
        return geVector2{-turn * (p.y - centre.y), turn * (p.x - centre.x)};
    };
    out.outTangent.back() = tangentAt(start);
    // Each point the last turned by the piece's angle about the centre (what
    // rounding adds over a walk is far below the nesting tolerance).
    const double cs = std::cos(sweep / pieces), sn = std::sin(sweep / pieces);
    double vx = start.x - centre.x, vy = start.y - centre.y;
    for (int k = 1; k <= pieces; ++k) {
        const double wx = vx * cs - vy * sn, wy = vx * sn + vy * cs;
        vx = wx;
        vy = wy;
        const gePoint2 p = k == pieces ? end : gePoint2{centre.x + vx, centre.y + vy};
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        out.points.push_back(p);
        out.sweep.push_back(std::fabs(sweep) / pieces);
        out.fineVertex.push_back(k == pieces ? 1 : 0);
        out.inTangent.push_back(k == pieces ? tangentAt(end) : geVector2{});
        out.outTangent.emplace_back();
    }
    return true;
}

// The coarse polygon of a contour of lines and arcs at tol. Every point of a
// piece lies within tol of its chord, the search's polygon of the piece within
// the nesting tolerance of the piece (its points lie on the span). False for
// any other span (a curve, whose walk has no such bound), spans that do not
// join, a point that is not finite or a piece too short.
bool MakeCoarsePolygon(const vdContour& c, double tol, double shortest, CoarsePolygon& out) {
    for (vdContour::Position pos = c.GetHeadPosition(); pos;) {
        const vdSpan* span = c.GetNext(pos);
        const gePoint2 start = span->StartPoint2D();
        if (out.points.empty()) {
            out.points.push_back(start);
            out.fineVertex.push_back(1);
            out.inTangent.emplace_back();
            out.outTangent.emplace_back();
        } else if (!(out.points.back() == start)) {
            return false;
        }
        if (span->StartPoint2D() == span->EndPoint2D() && !span->IsArcType()) continue;  // a point span
        if (!AddCoarsePoints(*span, tol, out)) return false;
    }
    if (out.points.size() < 2) return false;
    if (!(out.points.back() == out.points.front())) {
        // The search closes the ring with a straight edge too.
        const geVector2 d{out.points.front().x - out.points.back().x, out.points.front().y - out.points.back().y};
        out.outTangent.back() = d;
        out.points.push_back(out.points.front());
        out.sweep.push_back(0.0);
        out.fineVertex.push_back(1);
        out.inTangent.push_back(d);
        out.outTangent.emplace_back();
    }
    const int n = out.Count();
    if (n < 2 || static_cast<int>(out.points.size()) != n + 1) return false;
    std::vector<double> vertexTurn(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const gePoint2 &a = out.points[k], &b = out.points[k + 1];
        if (std::hypot(b.x - a.x, b.y - a.y) < shortest) return false;
        // Inside an arc the contour has no corner; where spans meet, the
        // corner between the directions the spans meet in.
        if (out.fineVertex[k]) {
            const geVector2 i = out.inTangent[k == 0 ? n : k], o = out.outTangent[k];
            vertexTurn[k] = std::fabs(std::atan2(i.x * o.y - i.y * o.x, i.x * o.x + i.y * o.y));
        }
    }
    out.sweepSum.assign(static_cast<std::size_t>(2 * n + 1), 0.0);
    out.vertexSum.assign(static_cast<std::size_t>(2 * n + 1), 0.0);
    for (int m = 0; m < 2 * n; ++m) {
        out.sweepSum[m + 1] = out.sweepSum[m] + out.sweep[m % n];
        out.vertexSum[m + 1] = out.vertexSum[m] + vertexTurn[m % n];
    }
    return true;
}

// A bound on how far the contour turns over pieces s .. e (0 <= s <= e < s + n
// <= 2n): their arcs and the corners between them.
double StretchTurn(const CoarsePolygon& p, int s, int e) {
    return (p.sweepSum[e + 1] - p.sweepSum[s]) + (p.vertexSum[e + 1] - p.vertexSum[s + 1]);
}

// Whether the search's polygon of the contour can meet itself between pieces i
// and j (i < j) only over a stretch turning by at least kMostStretchTurn. A
// search edge may reach across a coarse vertex inside an arc: the stretch then
// takes the piece beyond too.
bool StretchTurnsLittle(const CoarsePolygon& p, int i, int j) {
    const int n = p.Count();
    auto fits = [&](int a, int b) {  // forward from piece a to piece b, a <= b < a + n
        int s = p.fineVertex[a % n] ? a : a - 1;
        int e = p.fineVertex[(b + 1) % n] ? b : b + 1;
        if (s < 0) s += n, e += n;
        const double most = e - s == 1 ? kMostCornerTurn : kMostStretchTurn;
        return e - s < n - 1 && e < 2 * n && StretchTurn(p, s, e) < most;
    };
    return fits(i, j) || fits(j, i + n);
}

// Whether the segments come within d of each other: they cross, or an end of
// one lies within d of the other.
bool SegmentsNear(const gePoint2& a, const gePoint2& b, const gePoint2& c, const gePoint2& e, double d) {
    auto side = [](const gePoint2& p, const gePoint2& q, const gePoint2& r) {
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    const double s1 = side(a, b, c), s2 = side(a, b, e), s3 = side(c, e, a), s4 = side(c, e, b);
    if (((s1 > 0.0 && s2 < 0.0) || (s1 < 0.0 && s2 > 0.0)) && ((s3 > 0.0 && s4 < 0.0) || (s3 < 0.0 && s4 > 0.0)))
        return true;
    const double d2 = d * d;
    const auto within = [d2](const gePoint2& p, const gePoint2& q, const gePoint2& r) {
        return PointOntoLineVector(p, q, r, false).LengthSq() <= d2;
    };
    return within(c, a, b) || within(e, a, b) || within(a, c, e) || within(b, c, e);
}

// Marks in `suspect` the contours of the set the search must look at: none when
// the coarse polygons show that it would find no crossing in the set (pieces of
// two contours never come near, and pieces of one contour come near only where
// the stretch between them turns too little to meet itself), else those of the
// pieces that came near (a crossing between a contour marked and one not is
// ruled out all the same). The search's polygon of a piece lies within (tol + nestTol) of it, so
// two search polygons can share a point only where pieces come within twice
// that (a margin added for rounding). Every contour is marked when one is not of
// lines and arcs, or when the comparison would cost more than the search.
void MarkSuspects(const std::vector<vdContour*>& set, double nestTol, std::vector<char>& suspect) {
    suspect.assign(set.size(), 1);
    const double coarseTol = kCoarseShareOfNestTol * nestTol;
    const double near = 2.0 * (coarseTol + nestTol) + 2.0 * nestTol;
    std::vector<CoarsePolygon> polygons(set.size());
    struct Piece {
        geBox2 box;
        int contour, k;
    };
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (!MakeCoarsePolygon(*set[i], coarseTol, kShortestShareOfNestTol * nestTol, polygons[i])) return;
        const CoarsePolygon& p = polygons[i];
        for (int k = 0; k < p.Count(); ++k) {
            geBox2 box(p.points[k], p.points[k + 1]);
            box.Expand(0.5 * near);
            pieces.push_back({box, static_cast<int>(i), k});
        }
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        if (a.box.MinX != b.box.MinX) return a.box.MinX < b.box.MinX;
        return a.contour < b.contour || (a.contour == b.contour && a.k < b.k);
    });
    const long long budget = kCoarseWorkPerEdge * static_cast<long long>(pieces.size()) + kCoarseWorkAllowance;
    long long work = 0;
    std::vector<char> marks(set.size(), 0);
    std::vector<int> open;
    for (int q = 0; q < static_cast<int>(pieces.size()); ++q) {
        const Piece& b = pieces[q];
        std::erase_if(open, [&](int o) { return pieces[o].box.MaxX < b.box.MinX; });
        work += static_cast<long long>(open.size()) + 1;
        if (work > budget) return;
        for (const int o : open) {
            const Piece& a = pieces[o];
            if (a.box.MinY > b.box.MaxY || b.box.MinY > a.box.MaxY) continue;
            const CoarsePolygon& pa = polygons[a.contour];
            if (marks[a.contour] && marks[b.contour]) continue;
            if (a.contour == b.contour && StretchTurnsLittle(pa, std::min(a.k, b.k), std::max(a.k, b.k))) continue;
            const CoarsePolygon& pb = polygons[b.contour];
            if (SegmentsNear(pa.points[a.k], pa.points[a.k + 1], pb.points[b.k], pb.points[b.k + 1], near))
                marks[a.contour] = marks[b.contour] = 1;
        }
        open.push_back(q);
    }
    suspect = std::move(marks);
}

}  // namespace

// True when no closed contours of the group cross (two of them, or one with
// itself), as the crossing search decides it, the work shared out among the
// offset threads: contours that cross have meeting boxes (every point of a
// contour's polygon lies in its box), so the group splits into sets of meeting
// boxes; a set whose coarse polygons show it clear needs no search, and of
// each other set only the contours they could not clear are searched. False
// also when a box is not finite, which leaves the answer to the whole group's
// search.
bool NoClosedContoursCross(const vdContourGroup& group, double nestTol) {
    std::vector<vdContour*> contours;
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) {
        vdContour* c = const_cast<vdContour*>(vdContourGroup::GetNext(pos));
        if (c && c->IsClosed() && !c->IsEmpty() && !c->IsSinglePoint()) contours.push_back(c);
    }
    const int count = static_cast<int>(contours.size());
    if (count == 0) return true;
    const std::vector<geBox2> boxes = MeasureBoxes(contours);
    std::vector<geBox2> grown = boxes;
    for (geBox2& b : grown) {
        if (b.IsInvalid() || !std::isfinite(b.MinX) || !std::isfinite(b.MaxX) || !std::isfinite(b.MinY) ||
            !std::isfinite(b.MaxY))
            return false;
        b.Expand(nestTol);
    }
    std::vector<int> parent(count);
    for (int i = 0; i < count; ++i) parent[i] = i;
    UniteMeetingBoxes(grown, parent);
    const std::vector<std::vector<int>> sets = SetsOf(parent);
    std::atomic<bool> crossing{false};
    const bool ran = RunOnOffsetThreads(static_cast<int>(sets.size()), [&](int s) {
        if (crossing.load()) return;
        std::vector<vdContour*> members;
        for (const int i : sets[s]) members.push_back(contours[i]);
        std::vector<char> suspect;
        MarkSuspects(members, nestTol, suspect);
        vdContourGroup part(false);
        int marked = 0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (!suspect[i]) continue;
            part.AddTail(members[i]);
            ++marked;
        }
        if (marked == 0) return;
        if (part.Count() != marked || ClosedContoursCross(part, nestTol)) crossing.store(true);
    });
    return ran && !crossing.load();
}

namespace {

// The regions of an inward offset: an outer boundary with its holes (the islands
// inside are regions of their own). Contours nest only where their boxes meet, so
// the group splits first into sets of meeting boxes, and the nesting tree of each
// set, built on its own, is the whole group's tree restricted to it: the sets'
// trees run on the offset threads. They also orient the contours, outer
// boundaries anticlockwise and holes clockwise, just as each region's diagram
// would (a contour's depth keeps its parity in its region), so *oriented tells
// the diagrams to leave that out. False when a tree failed.
bool UniteRegions(const std::vector<vdContour*>& contours, const OffsetJob& job, std::vector<int>& parent,
                  bool* oriented) {
    const int count = static_cast<int>(contours.size());
    const double nestTol = vdVoronoiDiagram::NestingTolerance(job.inMM);
    std::vector<geBox2> boxes = MeasureBoxes(contours);
    std::vector<int> sets(count);
    bool finite = true;
    for (int i = 0; i < count; ++i) {
        sets[i] = i;
        const geBox2& b = boxes[i];
        if (b.IsInvalid() || !std::isfinite(b.MinX) || !std::isfinite(b.MaxX) || !std::isfinite(b.MinY) ||
            !std::isfinite(b.MaxY))
            finite = false;
        // A sample's points lie on its contour; the margin only makes sure.
        boxes[i].Expand(nestTol);
    }
    if (finite) UniteMeetingBoxes(boxes, sets);
    else
        for (int i = 0; i < count; ++i) sets[i] = 0;  // one set: the whole group's tree
    const std::vector<std::vector<int>> members = SetsOf(sets);
    // Each set's holes with their outer boundaries, as pairs of contour numbers.
    std::vector<std::vector<std::pair<int, int>>> links(members.size());
    std::atomic<bool> failed{false};
    const bool ran = RunOnOffsetThreads(static_cast<int>(members.size()), [&](int s) {
        const std::vector<int>& set = members[s];
        if (set.size() == 1) {
            // A tree of one contour puts it outermost: anticlockwise.
            vdContour* c = contours[set[0]];
            if (c->IsClockwise()) c->Reverse();
            return;
        }
        vdContourGroup group(false);
        for (int i : set) group.AddTail(contours[i]);
        if (group.Count() != static_cast<int>(set.size())) {
            failed.store(true);
            return;
        }
        // The offset's contours were cleared of crossings, or rebuilt where they
        // crossed, before they came here.
        vdContourTreeOptions options;
        options.orient = true;
        options.simpleContours = true;
        vdContourTree tree(&group, false, options, nestTol, nullptr);
        if (tree.BuildFailed()) {
            failed.store(true);
            return;
        }
        struct Nester : vdContourTreeVisitor {
            const vdContourTree* tree;
            const std::vector<int>* set;
            std::vector<std::pair<int, int>>* links;
            int Number(const vdContourTreeNode* node) const {
                return (*set)[static_cast<std::size_t>(node - tree->NodeAt(0))];
            }
            bool VisitNode(vdContourTreeNode* node, int depth) override {
                // A hole (even depth) belongs to the region of its outer boundary.
                if (depth < 2 || depth % 2 != 0 || !node->contour || !node->parent || !node->parent->contour)
                    return true;
                links->emplace_back(Number(node), Number(node->parent));
                return true;
            }
        } nester;
        nester.tree = &tree;
        nester.set = &set;
        nester.links = &links[s];
        if (!tree.Walk(nester, false)) failed.store(true);
    });
    if (!ran || failed.load()) return false;
    for (const auto& set : links)
        for (const auto& [me, up] : set) parent[FindRoot(parent, me)] = FindRoot(parent, up);
    *oriented = true;
    return true;
}

// The cluster of every contour, numbered in the order of first appearance; empty
// when the group must stay whole. Inwards a region is an outer boundary with its
// holes (UniteRegions); outwards at d, contours whose boxes grown by d do not
// touch lie more than 2d apart. *oriented (may be null) tells whether the
// contours were also oriented as the clusters' diagrams orient them.
std::vector<int> ClusterIds(vdContourGroup& group, const OffsetJob& job, bool* oriented) {
    bool orientedHere = false;
    if (!oriented) oriented = &orientedHere;
    *oriented = false;
    const int count = group.Count();
    if (count < 2) return {};
    std::vector<vdContour*> contours;
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) contours.push_back(vdContourGroup::GetNext(pos));
    std::vector<int> parent(count);
    for (int i = 0; i < count; ++i) parent[i] = i;

    if (job.distance < 0.0 && !job.bothSides) {
        for (const vdContour* c : contours)
            if (!c->IsClosed() || c->IsSinglePoint()) return {};
        if (!UniteRegions(contours, job, parent, oriented)) return {};
    } else if (job.distance > 0.0 && job.stepover <= 0.0) {
        // Rings at a stepover grow until they meet: only single offsets split.
        const double grow = std::fabs(job.distance);
        std::vector<geBox2> boxes = MeasureBoxes(contours);
        for (int i = 0; i < count; ++i) {
            if (boxes[i].IsInvalid()) return {};
            boxes[i].Expand(grow);
        }
        UniteMeetingBoxes(boxes, parent);
    } else {
        return {};
    }

    std::vector<int> ids(count, -1), idOfRoot(count, -1);
    int next = 0;
    for (int i = 0; i < count; ++i) {
        const int root = FindRoot(parent, i);
        if (idOfRoot[root] < 0) idOfRoot[root] = next++;
        ids[i] = idOfRoot[root];
    }
    if (next < 2) return {};
    return ids;
}

// The group split into its clusters, each in the group's order, the clusters in
// the order of their first contours. The split depends on the input alone.
std::vector<Cluster> SplitIntoClusters(std::unique_ptr<vdContourGroup> group, const OffsetJob& job) {
    bool oriented = false;
    const std::vector<int> ids = ClusterIds(*group, job, &oriented);
    std::vector<Cluster> clusters;
    if (ids.empty()) {
        clusters.emplace_back();
        clusters.back().input = std::move(group);
    } else {
        clusters.resize(*std::max_element(ids.begin(), ids.end()) + 1);
        for (Cluster& c : clusters) c.input = std::make_unique<vdContourGroup>(true);
        for (int id : ids) clusters[id].input->AddTail(std::unique_ptr<vdContour>(group->RemoveHead()));
    }
    for (Cluster& c : clusters) {
        c.weight = SpanCount(*c.input);
        c.oriented = oriented;
    }
    return clusters;
}

// One cluster's offset with an engine of its own: touches nothing outside the
// cluster but the shared cancel flag (and the bar, with pollBar).
void OffsetCluster(Cluster& cluster, const OffsetJob& job, std::atomic<bool>& cancel, bool pollBar) {
    vdContourGroup& input = *cluster.input;
    const double g = job.distance, b = job.stepover;
    geBox2 frameBox;
    if (g > 0.0) {
        // The material of an outward offset is what lies between the drawing and a
        // frame far enough out that its own offsets never meet the wanted ones.
        geBox2 box;
        input.MergeBoundingBoxes(box);
        if (box.IsInvalid()) return;
        const double margin = kFrameMarginFactor * (g + std::max(b, 0.0) * std::max(job.passes, 1));
        frameBox = box;
        frameBox.Expand(0.5 * margin);
        box.Expand(margin);
        auto frame = std::make_unique<vdContour>(kFrameId, job.firstTol);
        if (!frame->AppendPoint(gePoint2{box.MinX, box.MinY}) || !frame->LineTo(gePoint2{box.MaxX, box.MinY}) ||
            !frame->LineTo(gePoint2{box.MaxX, box.MaxY}) || !frame->LineTo(gePoint2{box.MinX, box.MaxY}) ||
            !frame->LineTo(gePoint2{box.MinX, box.MinY})) {
            cluster.failed = true;
            return;
        }
        input.AddHead(std::move(frame));
    }

    ScopedDiagram scoped;
    vdVoronoiDiagram& diagram = scoped.diagram;
    diagram.UseOwnEngine(&cancel, pollBar);
    diagram.SetInputOriented(cluster.oriented);
    diagram.ComputeVoronoiDiagramForContours(&input, job.inMM, job.keepArcs, job.bothSides, nullptr);
    if (diagram.failed) {
        cluster.failed = true;
        cluster.messages = diagram.Messages();
        return;
    }
    vdOffsetCreator creator(job.inMM, job.tol);
    creator.SetFrameBox(frameBox);
    if (b <= 0.0) {
        cluster.result = creator.CreateToolOffsets(std::fabs(g), job.medialPaths, diagram, job.tool);
        // Outward rings are oriented by their nesting, which never reaches across
        // clusters (rings of two clusters lie in boxes apart): each cluster's
        // alone, on the thread that made them, gives the whole drawing's.
        if (g > 0.0 && !job.bothSides && cluster.result) Orient(*cluster.result, job.tol, nullptr, true);
    } else {
        cluster.result = creator.CreateOffsets(std::fabs(g), b, 0.0, job.passes, 0.0, false, true, diagram);
        cluster.passCounts = std::move(creator.passCounts);
    }
    cluster.failed = creator.failed;
    cluster.messages = diagram.Messages();
}

// What is left of a cluster's offset once it is made, done on the thread that
// made it: its input goes, and (but for offsets of open vectors, whose single
// points the whole result loses first) its rings are turned and flattened as the
// whole result would be, contour by contour.
void FinishCluster(Cluster& cluster, const OffsetJob& job) {
    cluster.input.reset();
    if (!cluster.result || job.bothSides) return;
    if (job.distance > 0.0 && job.stepover > 0.0) cluster.result->Reverse();
    if (!job.medialPaths) cluster.result->SetZHeight(0.0);
}

// Asks the bar on the calling thread; false when the user cancelled.
bool PollBar(std::atomic<bool>& cancel) {
    if (!vdVoronoiProgressTick()) cancel.store(true);
    return !cancel.load();
}

// Runs the clusters: batches of them on a pool of workers and on the calling
// thread, which alone asks the progress bar. A Cancel stops the pool between
// clusters (and the running diagrams at their next unit of work).
void RunClusters(std::vector<Cluster>& clusters, const OffsetJob& job, std::atomic<bool>& cancel) {
    // The batches only share out the work: every cluster is offset alike in any of them.
    const int threadCount = OffsetThreadCount();
    long long total = 0;
    for (const Cluster& c : clusters) total += c.weight;
    const long long batchSpans =
        std::clamp<long long>(total / (kBatchesPerThread * threadCount), kMinBatchSpans, kMaxBatchSpans);
    std::vector<std::pair<std::size_t, std::size_t>> batches;  // [first, last)
    for (std::size_t i = 0; i < clusters.size();) {
        std::size_t j = i;
        long long spans = 0;
        while (j < clusters.size() && (j == i || spans + clusters[j].weight <= batchSpans)) spans += clusters[j++].weight;
        batches.emplace_back(i, j);
        i = j;
    }
    std::atomic<std::size_t> next{0};
    auto runBatches = [&](bool pollBar) {
        for (;;) {
            if (pollBar ? !PollBar(cancel) : cancel.load()) return;
            const std::size_t k = next.fetch_add(1);
            if (k >= batches.size()) return;
            for (std::size_t c = batches[k].first; c < batches[k].second; ++c) {
                if (cancel.load()) return;
                // Nothing may escape a worker (it would end the program): a cluster
                // that throws has failed, whichever thread ran it.
                try {
                    OffsetCluster(clusters[c], job, cancel, pollBar);
                    FinishCluster(clusters[c], job);
                } catch (...) {
                    clusters[c].result.reset();
                    clusters[c].failed = true;
                }
            }
        }
    };
    // Lanes other than the caller's that are running batches.
    std::atomic<int> running{0};
    RunLanes(std::min<int>(threadCount, static_cast<int>(batches.size())), [&](int lane) {
        void (*const hook)(int) = laneHook.load();
        if (lane != 0) {
            if (hook) hook(lane);
            ++running;
            runBatches(false);
            --running;
            return;
        }
        runBatches(true);
        // The workers finish their batches; the bar stays answerable meanwhile.
        while (running.load() > 0) {
            PollBar(cancel);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (hook) hook(0);
    });
}

// Offsets every cluster and joins the results in the clusters' order (pocket
// passes pass by pass). Null when nothing came out, a diagram failed (its
// messages are shown here) or the user cancelled.
std::unique_ptr<vdContourGroup> OffsetClusters(std::vector<Cluster>& clusters, const OffsetJob& job) {
    std::atomic<bool> cancel{false};
    {
        const std::unique_ptr<vdProgress> bar = vdVoronoiDiagram::OpenBarUnlessShown();
        RunClusters(clusters, job, cancel);
    }
    if (cancel.load()) return nullptr;
    for (Cluster& c : clusters) {
        if (!c.failed) continue;
        // The first failure speaks for the offset, as a single diagram's would.
        vdVoronoiDiagram::ShowMessages(c.messages);
        return nullptr;
    }
    auto result = std::make_unique<vdContourGroup>(true);
    bool byPass = job.stepover > 0.0 && clusters.size() > 1;
    std::size_t maxPasses = 0;
    for (Cluster& c : clusters) {
        int sum = 0;
        for (int k : c.passCounts) sum += k;
        if (c.result && sum != c.result->Count()) byPass = false;
        maxPasses = std::max(maxPasses, c.passCounts.size());
    }
    if (byPass) {
        for (std::size_t pass = 0; pass < maxPasses; ++pass) {
            for (Cluster& c : clusters) {
                if (!c.result || pass >= c.passCounts.size()) continue;
                for (int k = 0; k < c.passCounts[pass]; ++k) result->AddTail(std::unique_ptr<vdContour>(c.result->RemoveHead()));
            }
        }
    } else {
        for (Cluster& c : clusters)
            if (c.result) result->AppendGroup(std::move(c.result));
    }
    if (result->IsEmpty()) return nullptr;
    return result;
}

}  // namespace


int OffsetThreadCount() {
    const int set = offsetThreads.load();
    if (set > 0) return set;
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void SetOffsetThreadCount(int count) { offsetThreads.store(std::max(count, 0)); }

void SetOffsetLaneHookForTests(void (*hook)(int lane)) { laneHook.store(hook); }

int CountOffsetClusters(const vdContourGroup& group, double distance, double stepover, bool bothSides) {
    std::unique_ptr<vdContourGroup> clone = group.Clone();
    if (!clone || clone->IsEmpty()) return 0;
    const OffsetJob job{IsAppInMM(), 0.0, 0.0, distance, stepover, 1, true, false, bothSides, nullptr};
    const std::vector<int> ids = ClusterIds(*clone, job, nullptr);
    return ids.empty() ? 1 : *std::max_element(ids.begin(), ids.end()) + 1;
}

std::unique_ptr<vdContourGroup> Offset(const vdContourGroup& group, double distance, double stepover, int passes,
                                       bool keepArcs) {
    return OffsetEx(group, distance, stepover, passes, keepArcs, false, nullptr, false, false, nullptr, nullptr);
}

namespace {

// OffsetEx at the working tolerance t (job units).
std::unique_ptr<vdContourGroup> OffsetWithWorkingTolerance(const vdContourGroup& group, double g, double b, int n,
                                                           bool keepArcs, bool linkToSources, bool* unmatched,
                                                           bool medialPaths, bool bothSides,
                                                           const vdToolProfile* tool, vdProgress* progress,
                                                           double t) {
    if (unmatched) *unmatched = false;
    if (group.IsEmpty() || !std::isfinite(g) || !std::isfinite(b) || !(t > 0.0)) return nullptr;
    const bool inMM = IsAppInMM();
    const double firstTol = group.GetHead() ? group.GetHead()->Tolerance() : 0.0;

    if (g == 0.0) {
        std::unique_ptr<vdContourGroup> clone = group.Clone();
        if (!clone || clone->IsEmpty()) return nullptr;
        Orient(*clone, t, progress, false);
        return clone;
    }

    // The diagram takes arcs as chords at their contour's tolerance, while the
    // offsets of arcs are made as true arcs about the arcs' centres, their ends
    // where the true offsets of neighbouring sites cross: the chords only decide
    // which sites an offset runs beside. That decision is off only where the
    // offset distance lies within a chord's sagitta of a clearance at which the
    // offsets change shape (a region pinching off or vanishing), so sagittas up
    // to the working tolerance are fine: differences below it are what the
    // joining and the sliver test treat as nothing. They are also kept well
    // below the distance, so that the chords' own corners stay small beside the
    // offsets. The medial axis is made of the chords' diagram itself, and keeps
    // the finer chords. Each chord costs the diagram several sites' work.
    const double chordTol =
        medialPaths ? kArcChordShare * t
                    : std::clamp(kArcChordDistanceShare * std::fabs(g), kArcChordShare * t, t);
    std::unique_ptr<vdContourGroup> clone = PreparedClone(group, chordTol);
    if (!clone || clone->IsEmpty()) return nullptr;
    // Crossing outlines are offset as the simple outlines of their region, made
    // here on the calling thread (the clusters' diagrams cannot use the clipper),
    // and only when the search on the offset threads found a crossing.
    const double nestTol = vdVoronoiDiagram::NestingTolerance(inMM);
    // Outlines that cross but could not be rebuilt (the clipper failed) are
    // refused, as the diagram refuses them: offset as drawn they would be cut as
    // if they did not cross. The rebuild's own search tells the two nulls apart.
    if (!NoClosedContoursCross(*clone, nestTol)) {
        bool crossing = false;
        if (std::unique_ptr<vdContourGroup> simple = SimpleRegionWhereCrossing(*clone, nestTol, &crossing)) {
            simple->SetGuid(clone->Guid());
            clone = std::move(simple);
        } else if (crossing) {
            vdVoronoiDiagram::ShowMessages({{kCrossingNotRebuiltText, 0, false}});
            return nullptr;
        }
    }

    const OffsetJob job{inMM, t, firstTol, g, b, n, keepArcs, medialPaths, bothSides, tool};
    std::vector<Cluster> clusters = SplitIntoClusters(std::move(clone), job);
    std::unique_ptr<vdContourGroup> result = OffsetClusters(clusters, job);
    clusters.clear();
    // The walk runs round the drawing's outlines (holes of the framed group)
    // clockwise: turned round, outlines run anticlockwise and holes clockwise. A
    // nesting tree would not do for rings: they nest inside each other and it
    // would turn every second one round. Single outward offsets were oriented
    // cluster by cluster (OffsetCluster); but for offsets of open vectors, the
    // turning and flattening were done there too (FinishCluster).
    if (result && bothSides) {
        result->DeleteSinglePoints();
        if (g > 0.0 && b > 0.0) result->Reverse();
        if (!result->IsEmpty() && !medialPaths) result->SetZHeight(0.0);
    }
    if (!result || result->IsEmpty()) return nullptr;
    if (b > 0.0 || !linkToSources) return result;
    bool missed = false;
    const bool linked = LinkOffsetsToSources(group, *result, g, &missed, progress);
    if (unmatched && missed) *unmatched = true;
    if (!linked) return nullptr;
    return result;
}

}  // namespace

std::unique_ptr<vdContourGroup> OffsetEx(const vdContourGroup& group, double g, double b, int n, bool keepArcs,
                                         bool linkToSources, bool* unmatched, bool medialPaths, bool bothSides,
                                         const vdToolProfile* tool, vdProgress* progress) {
    double t = IsAppInMM() ? kOffsetTolMM : kOffsetTolInch;
    const double firstTol = group.GetHead() ? group.GetHead()->Tolerance() : 0.0;
    if (firstTol > 0.0) t = std::min(t, 100.0 * firstTol);
    return OffsetWithWorkingTolerance(group, g, b, n, keepArcs, linkToSources, unmatched, medialPaths, bothSides, tool,
                                      progress, t);
}

std::unique_ptr<vdContourGroup> OffsetAtTolerance(const vdContourGroup& group, double distance, double tolerance,
                                                  vdProgress* progress) {
    if (!std::isfinite(tolerance) || !(tolerance > 0.0)) return nullptr;
    return OffsetWithWorkingTolerance(group, distance, 0.0, 1, true, false, nullptr, false, false, nullptr, progress,
                                      tolerance);
}

bool LinkOffsetsToSources(const vdContourGroup& sources, vdContourGroup& result, double distance, bool* unmatched,
                          vdProgress* progress) {
    if (distance == 0.0 || result.IsEmpty() || sources.IsEmpty()) {
        if (unmatched) *unmatched = true;
        return false;
    }
    if (sources.Count() == 1) {
        const vdContour* src = sources.GetHead();
        for (vdContourGroup::Position pos = result.GetHeadPosition(); pos;) {
            vdContour* c = vdContourGroup::GetNext(pos);
            c->SetUuid(src->Uuid());
            c->SetIndex(src->Index());
            if (c->IsClosed()) c->ReorderStartPoint(src->StartPoint2D());
        }
        return true;
    }

    // The sources take part as copies (with their index, which a clone does not
    // keep), so that the caller's contours are left as they are.
    std::vector<std::unique_ptr<vdContour>> copies;
    vdContourGroup nest(false);
    for (vdContourGroup::Position pos = result.GetHeadPosition(); pos;) {
        vdContour* c = vdContourGroup::GetNext(pos);
        c->SetId(kLinkOffsetId);
        nest.AddTail(c);
    }
    for (vdContourGroup::Position pos = sources.GetHeadPosition(); pos;) {
        const vdContour* src = vdContourGroup::GetNext(pos);
        std::unique_ptr<vdContour> copy = src->Clone();
        if (!copy) return false;
        copy->SetIndex(src->Index());
        copy->SetId(kLinkSourceId);
        nest.AddTail(copy.get());
        copies.push_back(std::move(copy));
    }
    const double tol = 10.0 * result.GetHead()->Tolerance();
    // Offsets and their sources are linked by where each lies; the offsets are
    // rings that never cross themselves, and the links are found from them, so
    // a source's signed area orders it well enough even where it crosses itself
    // (it was offset as its rebuilt region), and the even-odd measure would cost
    // every outward offset of lettering a walk of each letter.
    vdContourTreeOptions options;
    options.simpleContours = true;
    vdContourTree tree(&nest, false, options, tol, progress);
    if (tree.BuildFailed()) return false;
    vdContourTreeLinker linker(distance > 0.0, kLinkOffsetId, true);
    tree.Walk(linker, true);
    if (unmatched && linker.missedSource) *unmatched = true;
    return true;
}

bool OffsetKeptEveryContour(const vdContourGroup& sources, const vdContourGroup& result, double distance) {
    if (sources.Count() != result.Count() || sources.IsEmpty()) return false;
    // Copies, numbered 0 .. n-1, so that the links name the sources apart.
    std::unique_ptr<vdContourGroup> numbered = sources.Clone(), linked = result.Clone();
    if (!numbered || !linked) return false;
    numbered->NumberContours();
    for (vdContourGroup::Position pos = linked->GetHeadPosition(); pos;) vdContourGroup::GetNext(pos)->SetIndex(-1);
    bool unmatched = false;
    if (!LinkOffsetsToSources(*numbered, *linked, distance, &unmatched, nullptr) || unmatched) return false;
    std::vector<int> uses(static_cast<std::size_t>(numbered->Count()), 0);
    for (vdContourGroup::Position pos = linked->GetHeadPosition(); pos;) {
        const int index = vdContourGroup::GetNext(pos)->Index();
        if (index < 0 || index >= numbered->Count() || ++uses[static_cast<std::size_t>(index)] > 1) return false;
    }
    return true;
}

void TrimOpenOffsets(vdContourGroup& result, double x, bool keepRight, const vdContour& source) {
    if (source.IsClosed() || source.IsEmpty() || x == 0.0 || !result.OwnsContours()) return;
    const double srcTol = source.Tolerance();
    const gePoint2 s = source.StartPoint2D(), e = source.EndPoint2D();
    geVector2 ns = RightNormal(source.GetFirstSpan()->StartVector(true));
    geVector2 ne = RightNormal(source.GetLastSpan()->EndVector(true));
    if (!keepRight) {
        ns = -ns;
        ne = -ne;
    }
    const gePoint2 expectedStart{s.x + x * ns.x, s.y + x * ns.y};
    const gePoint2 expectedEnd{e.x + x * ne.x, e.y + x * ne.y};
    auto dist = [](const gePoint2& a, const gePoint2& b) { return std::hypot(b.x - a.x, b.y - a.y); };
    auto atStart = [&](const gePoint2& p) {
        return dist(p, expectedStart) < 0.5 * std::fabs(x) && std::fabs(dist(p, s) - std::fabs(x)) < srcTol;
    };
    auto atEnd = [&](const gePoint2& p) {
        return dist(p, expectedEnd) < 0.5 * std::fabs(x) && std::fabs(dist(p, e) - std::fabs(x)) < srcTol;
    };
    // An arc about one of the source's ends is an end cap.
    auto isCap = [&](const vdSpan* span) {
        const auto* arc = dynamic_cast<const vdArcSpan*>(span);
        if (!arc) return false;
        gePoint3 centre;
        if (arc->RadiusAndCentre(centre) == 0.0) return false;
        return centre.XY().IsCoincident(s, srcTol) || centre.XY().IsCoincident(e, srcTol);
    };

    std::vector<std::unique_ptr<vdContour>> pieces;
    while (vdContour* head = result.RemoveHead()) {
        std::unique_ptr<vdContour> rest(head);
        const utUuid uuid = head->Uuid();
        const int index = head->Index();
        while (rest) {
            // Every piece keeps the identity the offset was given.
            rest->SetUuid(uuid);
            rest->SetIndex(index);
            vdSpan* cap = nullptr;
            for (vdContour::Position pos = rest->GetHeadPosition(); pos && !cap;) {
                vdSpan* span = rest->GetNext(pos);
                if (isCap(span)) cap = span;
            }
            if (!cap) {
                pieces.push_back(std::move(rest));
                break;
            }
            std::unique_ptr<vdContour> after = rest->SplitAtSpan(cap, true);
            if (!rest->IsEmpty()) pieces.push_back(std::move(rest));
            rest = std::move(after);
        }
    }

    std::vector<std::unique_ptr<vdContour>> kept;
    for (auto& piece : pieces) {
        if (piece->IsEmpty() || piece->IsClosed()) continue;
        const gePoint2 ps = piece->StartPoint2D(), pe = piece->EndPoint2D();
        if (!(atStart(ps) || atEnd(ps) || atStart(pe) || atEnd(pe))) continue;
        if (atEnd(ps) || atStart(pe)) piece->Reverse();
        kept.push_back(std::move(piece));
    }
    if (kept.size() > 1) {
        vdContourRejoiner joiner;
        for (auto& piece : kept) joiner.AddContour(std::move(piece));
        // A failed join still hands back every piece, joined or not.
        joiner.Rejoin(srcTol, false, nullptr, false);
        result.AppendGroup(joiner.DetachResult());
    } else {
        for (auto& piece : kept) result.AddTail(std::move(piece));
    }
}

std::unique_ptr<vdContourGroup> OffsetWithOpenVectors(const vdContourGroup& group, double distance, double stepover,
                                                      int passes, bool keepArcs) {
    return OffsetWithOpenVectorsEx(group, distance, stepover, passes, keepArcs, false, nullptr);
}

std::unique_ptr<vdContourGroup> OffsetWithOpenVectorsEx(const vdContourGroup& group, double g, double b, int n,
                                                        bool keepArcs, bool linkToSources, vdProgress* progress) {
    if (group.IsEmpty()) return nullptr;
    vdContourGroup open(false), closed(false);
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) {
        vdContour* c = vdContourGroup::GetNext(pos);
        if (c->IsOpen() || c->IsSinglePoint()) open.AddTail(c);
        else closed.AddTail(c);
    }
    if (open.IsEmpty())
        return OffsetEx(group, g, b, n, keepArcs, linkToSources, nullptr, false, false, nullptr, progress);

    auto result = std::make_unique<vdContourGroup>(true);
    for (vdContourGroup::Position pos = open.GetHeadPosition(); pos;) {
        vdContour* src = vdContourGroup::GetNext(pos);
        vdContourGroup one(false);
        one.AddTail(src);
        std::unique_ptr<vdContourGroup> r =
            OffsetEx(one, std::fabs(g), b, n, keepArcs, linkToSources, nullptr, false, true, nullptr, progress);
        if (!r || r->IsEmpty()) continue;
        TrimOpenOffsets(*r, std::fabs(g), g >= 0.0, *src);
        if (r->Count() == 1 && r->GetHead()->IsOpen() && !r->GetHead()->IsSinglePoint() && !src->IsEmpty()) {
            // The side kept runs the way its source does.
            vdContour* c = r->GetHead();
            const geVector2 nrm = RightNormal(src->GetFirstSpan()->StartVector(true));
            const gePoint2 s = src->StartPoint2D();
            const gePoint2 expected{s.x + g * nrm.x, s.y + g * nrm.y};
            const gePoint2 cs = c->StartPoint2D(), ce = c->EndPoint2D();
            if (std::hypot(ce.x - expected.x, ce.y - expected.y) < std::hypot(cs.x - expected.x, cs.y - expected.y))
                c->Reverse();
        }
        result->AppendGroup(std::move(r));
    }
    if (!closed.IsEmpty()) {
        if (std::unique_ptr<vdContourGroup> r =
                OffsetEx(closed, g, b, n, keepArcs, linkToSources, nullptr, false, false, nullptr, progress))
            result->AppendGroup(std::move(r));
    }
    open.RemoveAll();
    closed.RemoveAll();
    if (result->IsEmpty()) return nullptr;
    return result;
}

bool RemoveLargestContour(vdContourGroup& group) {
    vdContourGroup::Position best = nullptr;
    double bestArea = -1.0;
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) {
        const vdContourGroup::Position at = pos;
        const double a = std::fabs(vdContourGroup::GetNext(pos)->SignedArea());
        if (a > bestArea) {
            bestArea = a;
            best = at;
        }
    }
    if (!best) return false;
    DeleteAt(group, best);
    return true;
}
