#include "apxJointRoute.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <exception>
#include <mutex>
#include <numeric>
#include <system_error>
#include <utility>
#include <thread>

#include <sched.h>
#include <unistd.h>

#include "apxApproximator.h"
#include "apxMedialAxis.h"
#include "apxRun.h"

namespace apx {

namespace {

// [0] curve diagrams, [1] band diagrams.
std::atomic<long long> diagramNanoseconds[2] = {0, 0};
std::atomic<long long> diagramSegments[2] = {0, 0};
std::atomic<int> jointThreads{0};
// Set while a thread runs tasks of RunShared, so that a run started from inside
// a task stays on that thread instead of starting workers of its own.
thread_local bool onSharedWorker = false;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Computes the diagram; its thread CPU time and segments go to the totals of
// stage `which`.
bool TimedDiagram(int which, vrVoronoiEngine& engine, double frame, bool clean, double arcTolerance) {
    const double t0 = ThreadSeconds();
    struct Count {
        double t0;
        int which;
        const vrVoronoiEngine& engine;
        ~Count() {
            diagramNanoseconds[which] += static_cast<long long>(1e9 * (ThreadSeconds() - t0));
            diagramSegments[which] += static_cast<long long>(engine.Segments().size());
        }
    } count{t0, which, engine};
    return engine.ComputeVD(true, frame, clean, arcTolerance) && engine.IsComputed();
}

// Feeds consecutive pieces through shared points where one ends where the next
// starts, so the engine sees chains, not loose segments.
class ChainFeeder {
public:
    explicit ChainFeeder(vrVoronoiEngine& engine) : engine_(engine) {}
    void Polyline(const std::vector<Vec2>& pts, const vrSiteData& data) {
        int prev = PointAt(pts[0], data);
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const int p = engine_.AddPoint(pts[i].x, pts[i].y, data);
            engine_.AddSegment(prev, p, data);
            prev = p;
        }
        last_ = prev;
        lastPos_ = pts.back();
    }
    void Segment(Vec2 a, Vec2 b, const vrSiteData& data) {
        const int prev = PointAt(a, data);
        last_ = engine_.AddPoint(b.x, b.y, data);
        engine_.AddSegment(prev, last_, data);
        lastPos_ = b;
    }

private:
    int PointAt(Vec2 p, const vrSiteData& data) {
        if (last_ >= 0 && p == lastPos_) return last_;
        return engine_.AddPoint(p.x, p.y, data);
    }
    vrVoronoiEngine& engine_;
    int last_ = -1;
    Vec2 lastPos_;
};

// Joins runs of an offset curve's pieces into single segments where that only
// narrows the band, and by at most `slack`: a corner may be cut where the edge
// turns toward the band's side, the band lying inside the corner (the chord of
// an arc piece with the line before it, typically), never where it turns away,
// which would widen the band. Points in `pinned` (where pieces along diagram
// edges meet the offset) are never cut.
// The band diagram's cost grows with its sites; this drops most of the short
// chords between the lines of a finely divided curve.
class MergingFeeder {
public:
    // pinned: sorted.
    MergingFeeder(ChainFeeder& feed, double slack, const std::vector<std::pair<double, double>>& pinned)
        : feed_(feed), slack_(slack), pinned_(pinned) {}

    // The next chain of points of an offset piece; bandOnRight: the band lies on
    // the right of the direction of travel.
    void Add(const std::vector<Vec2>& pts, const vrSiteData& data, bool bandOnRight) {
        if (open_ && (pts[0] != end_ || !Same(data) || bandOnRight != bandOnRight_)) Flush();
        if (!open_) {
            open_ = true;
            start_ = end_ = pts[0];
            inner_.clear();
            data_ = data;
            bandOnRight_ = bandOnRight;
        }
        for (std::size_t i = 1; i < pts.size(); ++i) Extend(pts[i]);
    }

    void Flush() {
        if (open_ && end_ != start_) feed_.Segment(start_, end_, data_);
        open_ = false;
    }

private:
    static constexpr std::size_t kMaxInner = 16;

    bool Same(const vrSiteData& d) const { return d.side == data_.side && d.refA == data_.refA && d.refB == data_.refB; }

    // Whether the segment start_ -> q may stand for the run through inner_ and end_.
    bool CanSpan(Vec2 q) const {
        if (end_ == start_ || inner_.size() >= kMaxInner ||
            std::binary_search(pinned_.begin(), pinned_.end(), std::make_pair(end_.x, end_.y)))
            return false;
        const Vec2 d = q - start_;
        const double len2 = Norm2(d);
        if (!(len2 > 0.0)) return false;
        const double len = std::sqrt(len2);
        const auto fits = [&](Vec2 x) {
            const double side = Cross(d, x - start_) / len;  // > 0: x on the left
            const double along = Dot(d, x - start_);
            return (bandOnRight_ ? side >= 0.0 : side <= 0.0) && std::fabs(side) <= slack_ && along > 0.0 &&
                   along < len2;
        };
        if (!fits(end_)) return false;
        for (Vec2 x : inner_)
            if (!fits(x)) return false;
        return true;
    }

    void Extend(Vec2 q) {
        if (q == end_) return;
        if (CanSpan(q)) {
            inner_.push_back(end_);
        } else {
            if (end_ != start_) feed_.Segment(start_, end_, data_);
            start_ = end_;
            inner_.clear();
        }
        end_ = q;
    }

    ChainFeeder& feed_;
    double slack_;
    const std::vector<std::pair<double, double>>& pinned_;
    bool open_ = false;
    Vec2 start_, end_;
    std::vector<Vec2> inner_;
    vrSiteData data_;
    bool bandOnRight_ = true;
};

const vrSiteData& SiteData(const vrVoronoiEngine& engine, int idx, int kind) {
    if (kind == vrSEG) {
        vw::Check(engine.InSegsList(idx), "InSegsList(m_idx)");
        return engine.Segments()[idx].data;
    }
    vw::Check(engine.InPntsList(idx), "InPntsList(m_idx)");
    return engine.Points()[idx].data;
}

}  // namespace

JointDiagramStats JointDiagramTotals() {
    JointDiagramStats s;
    for (int k : {0, 1}) {
        s.seconds[k] = 1e-9 * static_cast<double>(diagramNanoseconds[k].load());
        s.segments[k] = diagramSegments[k].load();
    }
    return s;
}

void ResetJointDiagramTotals() {
    for (int k : {0, 1}) diagramNanoseconds[k] = diagramSegments[k] = 0;
}

void SetJointThreadCount(int count) { jointThreads.store(std::max(count, 0)); }

namespace {

// The processors this process may run on. A process confined to a few of them
// (taskset, a container's CPU set) would otherwise start a worker for every
// processor of the machine, and the extra workers, taking turns on the same cores,
// cost processor time for nothing.
int UsableProcessors() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace

int JointThreadCount() {
    const int set = jointThreads.load();
    if (set > 0) return set;
    return UsableProcessors();
}

int SharedWorkerCount(std::size_t tasks) {
    if (onSharedWorker) return 1;
    return static_cast<int>(std::clamp<std::size_t>(tasks, 1, static_cast<std::size_t>(JointThreadCount())));
}

namespace {

// Worker threads kept for the life of the process, parked between runs. A group
// run takes its curves through several steps, and a page is fitted many times
// over: starting threads for every step would cost more than small steps take,
// and every new thread starts with a cold heap. One caller at a time has the
// team; another finds it busy and starts threads of its own.
class WorkerTeam {
public:
    // The process's team; null in a child process forked while it had threads.
    static WorkerTeam* Get() {
        static WorkerTeam* team = new WorkerTeam;  // never destroyed: its threads park until exit
        return team->pid_ == ::getpid() ? team : nullptr;
    }

    // Runs work(k) for k = 1..helpers on the team's threads (fewer when no more
    // can be started) and work(0) here, and returns once every call has returned;
    // false, with nothing run, when another caller has the team. work must not throw.
    bool TryRun(int helpers, const std::function<void(int)>& work) {
        std::unique_lock<std::mutex> mine(busy_, std::try_to_lock);
        if (!mine) return false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            try {
                while (static_cast<int>(threads_.size()) < helpers) {
                    const int index = static_cast<int>(threads_.size());
                    threads_.emplace_back([this, index] { Loop(index); });
                }
            } catch (const std::system_error&) {
                helpers = static_cast<int>(threads_.size());  // out of threads: the ones there are
            }
            work_ = &work;
            helpers_ = helpers;
            running_ = helpers;
            ++round_;
        }
        wake_.notify_all();
        work(0);
        std::unique_lock<std::mutex> hold(lock_);
        done_.wait(hold, [&] { return running_ == 0; });
        work_ = nullptr;
        return true;
    }

private:
    WorkerTeam() = default;

    void Loop(int index) {
        onSharedWorker = true;
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [&] { return round_ != seen; });
            // A round cannot end without every thread it counts, so none is missed.
            seen = round_;
            if (index >= helpers_) continue;
            const std::function<void(int)>* work = work_;
            hold.unlock();
            (*work)(index + 1);
            hold.lock();
            if (--running_ == 0) done_.notify_one();
        }
    }

    const pid_t pid_ = ::getpid();
    std::mutex busy_;  // held by the caller the team works for
    std::mutex lock_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* work_ = nullptr;
    int helpers_ = 0;
    int running_ = 0;
    std::uint64_t round_ = 0;
};

}  // namespace

void RunShared(const std::vector<std::size_t>& order, const std::function<void(std::size_t, int)>& task) {
    std::size_t slots = 0;
    for (std::size_t i : order) slots = std::max(slots, i + 1);
    std::vector<std::exception_ptr> thrown(slots);
    std::atomic<std::size_t> next{0};
    const auto work = [&](int worker) {
        const bool outer = std::exchange(onSharedWorker, true);
        struct Restore {
            bool value;
            ~Restore() { onSharedWorker = value; }
        } restore{outer};
        for (;;) {
            const std::size_t k = next.fetch_add(1);
            if (k >= order.size()) return;
            const std::size_t i = order[k];
            try {
                task(i, worker);
            } catch (...) {
                thrown[i] = std::current_exception();
            }
        }
    };
    const int threads = SharedWorkerCount(order.size());
    if (threads == 1) {
        work(0);
    } else if (WorkerTeam* team = WorkerTeam::Get(); !team || !team->TryRun(threads - 1, work)) {
        std::vector<std::jthread> pool;
        for (int k = 1; k < threads; ++k) pool.emplace_back(work, k);
        work(0);
    }
    for (const auto& e : thrown)
        if (e) std::rethrow_exception(e);
}

int SharedCurve(int a, int b, int c, int e) {
    if (a != -1 && (a == c || a == e)) return a;
    if (b != -1 && (b == c || b == e)) return b;
    return -1;
}

namespace {

// Spare engines of this thread. An engine that grew past kKeepElements is freed
// instead, so that one large run does not hold its memory for good.
constexpr std::size_t kSpareEngines = 2;
constexpr std::size_t kKeepElements = std::size_t{1} << 16;  // a few MB with the backend
thread_local std::vector<std::unique_ptr<vrVoronoiEngine>> spareEngines;

std::unique_ptr<vrVoronoiEngine> TakeEngine() {
    if (spareEngines.empty()) return std::make_unique<vrVoronoiEngine>();
    std::unique_ptr<vrVoronoiEngine> e = std::move(spareEngines.back());
    spareEngines.pop_back();
    return e;
}

void GiveBackEngine(std::unique_ptr<vrVoronoiEngine> e) {
    if (spareEngines.size() >= kSpareEngines || e->HeldElements() > kKeepElements) return;
    e->Recycle();
    spareEngines.push_back(std::move(e));
}

// The band lists of this thread's last route, emptied: their memory serves the
// next route instead of growing anew for every contour. Lists that grew past
// kKeepElements are freed.
thread_local vw::BandLists spareLists;

void EmptyLists(vw::BandLists& l) {
    l.pieces.clear();
    l.side1Last = -1;
    for (int k : {0, 1}) {
        l.points[k].clear();
        l.nodes[k].clear();
    }
    l.nodeMark.clear();
    l.edgeMark.clear();
    l.edgeCorner.clear();
}

vw::BandLists TakeLists() {
    vw::BandLists l = std::move(spareLists);
    EmptyLists(l);
    return l;
}

void GiveBackLists(vw::BandLists& l) {
    const std::size_t held = l.pieces.capacity() + l.points[0].capacity() + l.points[1].capacity() +
                             l.nodes[0].capacity() + l.nodes[1].capacity() + l.edgeCorner.capacity();
    if (held > kKeepElements) return;
    EmptyLists(l);
    spareLists = std::move(l);
}

}  // namespace

JointRoute::JointRoute(AObject& object)
    : object_(object), owned_(TakeEngine()), engine_(*owned_), lists_(TakeLists()) {
    engine_.SetQuiet(true);
}

JointRoute::~JointRoute() {
    GiveBackLists(lists_);
    GiveBackEngine(std::move(owned_));
}

bool JointRoute::Run() {
    try {
        if (!FeedCurves()) return false;
        if (testHook) testHook(*this);
        if (!BuildBandEdges()) return false;
        return ComputeBandDiagram();
    } catch (const vw::VoronoiCheckError&) {
        return false;
    } catch (const vrVoronoiError&) {
        return false;
    }
}

bool JointRoute::FeedCurves() {
    engine_.SetTolerance(1e-11);
    engine_.Reset();
    Vec2 lo{DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX};
    for (auto& c : object_.curves)
        for (CurveVertex* v = c->First(); v && v != c->Head(); v = v->next) {
            lo = {std::min(lo.x, v->pos.x), std::min(lo.y, v->pos.y)};
            hi = {std::max(hi.x, v->pos.x), std::max(hi.y, v->pos.y)};
        }
    const vw::EngineGrid grid(lo, hi);
    int k = 0;
    for (auto& c : object_.curves) {
        c->jointValue = ++k;
        c->voronoiRef[0] = c->voronoiRef[1] = -1;
        c->voronoiFlag[0] = false;
        vw::FeedPolyline(engine_, c->Positions(), c->IsClosed(), k, grid);
    }
    const double frame = 1.0 + std::trunc(3.0 * std::max(std::fabs(object_.m_dl), std::fabs(object_.m_dr)));
    if (!TimedDiagram(0, engine_, frame, false, 0.0)) return false;
    engine_.RootClearances();
    engine_.SplitPointEdges();
    return true;
}

bool JointRoute::ComputeBandDiagram() {
    if (lists_.pieces.empty()) return false;
    engine_.SetTolerance(1e-6);
    engine_.Reset();
    const double width = object_.m_dl - object_.m_dr;
    const double t = 0.01 * width;
    {
        // Where pieces along diagram edges and band points meet the offsets.
        std::vector<std::pair<double, double>> pinned;
        for (const vw::BandPiece& p : lists_.pieces)
            if (!p.offset) {
                pinned.emplace_back(p.start.x, p.start.y);
                pinned.emplace_back(p.end.x, p.end.y);
            }
        std::sort(pinned.begin(), pinned.end());
        ChainFeeder feed(engine_);
        MergingFeeder merge(feed, t, pinned);
        int side = lists_.side1Last >= 0 ? 1 : 0;
        std::vector<Vec2> pts;
        for (std::size_t i = 0; i < lists_.pieces.size(); ++i) {
            const vw::BandPiece& p = lists_.pieces[i];
            const vrSiteData data{side, p.refA, p.refB};
            // Offset curves keep the input on their right; a band that does not
            // hold the curve lies beyond its edge, on the left.
            const bool outside = side == 0 ? object_.m_dr > 0.0 : object_.m_dl < 0.0;
            if (p.kind == 0)
                pts.assign({p.start, p.end});
            else
                vw::ArcPieceChordPoints(p, t, outside, pts);
            if (p.offset) {
                merge.Add(pts, data, !outside);
            } else {
                merge.Flush();
                feed.Polyline(pts, data);
            }
            if (static_cast<int>(i) == lists_.side1Last) {
                merge.Flush();
                side = 0;
            }
        }
        merge.Flush();
    }
    for (int side : {1, 0}) {
        for (const auto& bp : lists_.points[side]) engine_.AddPoint(bp.pos.x, bp.pos.y, {side, bp.curve, -1});
        lists_.points[side].clear();
    }
    if (!TimedDiagram(1, engine_, 1.0, true, 0.05 * width)) return false;
    engine_.RootClearances();
    engine_.SplitPointEdges();
    for (std::size_t i = 0; i < engine_.Segments().size(); ++i) {
        const vrSegment& s = engine_.Segments()[i];
        engine_.SetPointData(s.i1, s.data);
        engine_.SetPointData(s.i2, s.data);
    }
    AssignStartEdges();
    for (auto& c : object_.curves) BuildMedialAxis(*c, engine_);
    return true;
}

void JointRoute::AssignStartEdges() {
    // Each curve takes the last of its edges in index order: walked from the end,
    // the first one found, and the walk ends once every curve has one.
    const auto& edges = engine_.Edges();
    const std::size_t count = object_.curves.size();
    std::vector<char> found(count, 0);
    std::size_t left = count;
    for (std::size_t i = edges.size(); i-- > 0 && left > 0;) {
        const vrEdge& ed = edges[i];
        if (ed.del || ed.lft == -1 || ed.rgt == -1) continue;
        const vrSiteData& l = SiteData(engine_, ed.lft, ed.ltype);
        const vrSiteData& r = SiteData(engine_, ed.rgt, ed.rtype);
        const bool ls = (l.side & 0xff) != 0, rs = (r.side & 0xff) != 0;
        if (ls == rs) continue;
        const int k = SharedCurve(l.refA, l.refB, r.refA, r.refB);
        if (k < 1 || k > static_cast<int>(count) || found[k - 1]) continue;
        found[k - 1] = 1;
        --left;
        Curve& c = *object_.curves[k - 1];
        c.voronoiRef[1] = static_cast<int>(i);
        c.voronoiFlag[0] = ls;
    }
}

namespace {

// The route, the chains and the transitions of all curves of one object.
bool RunCluster(AObject& object) {
    JointRoute route(object);
    if (!route.Run()) return false;
    bool ok = true;
    for (auto& c : object.curves)
        ok = ApproximateCurve(*c, object.searchMode, false, object.elementKind, object.candidatesPerElement, true) &&
             ok;
    if (!ok) return false;
    if (object.transitions)
        for (auto& c : object.curves) InsertTransitions(*c, false);
    return true;
}

int FindRoot(std::vector<int>& parent, int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// Runs the clusters, the largest first, over the shared workers.
bool RunClusters(std::vector<AObject>& parts) {
    std::vector<std::size_t> order(parts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<std::size_t> weight(parts.size(), 0);
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (auto& c : parts[i].curves) weight[i] += static_cast<std::size_t>(c->VertexCount());
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return weight[a] > weight[b]; });
    std::vector<char> ok(parts.size(), 0);
    RunShared(order, [&](std::size_t i, int) { ok[i] = RunCluster(parts[i]) ? 1 : 0; });
    return std::all_of(ok.begin(), ok.end(), [](char x) { return x != 0; });
}

}  // namespace

std::vector<std::vector<int>> JointClusters(AObject& object) {
    const int count = static_cast<int>(object.curves.size());
    const double grow = 2.0 * std::max(std::fabs(object.m_dl), std::fabs(object.m_dr));
    struct Box {
        double x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    for (auto& c : object.curves) {
        Box b{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
        for (CurveVertex* v = c->First(); v && v != c->Head(); v = v->next) {
            b = {std::min(b.x0, v->pos.x), std::min(b.y0, v->pos.y), std::max(b.x1, v->pos.x), std::max(b.y1, v->pos.y)};
        }
        boxes.push_back({b.x0 - grow, b.y0 - grow, b.x1 + grow, b.y1 + grow});
    }
    std::vector<int> parent(count);
    std::iota(parent.begin(), parent.end(), 0);
    // Sweep in x: a box meets only the open ones whose x range it reaches.
    std::vector<int> byX(count);
    std::iota(byX.begin(), byX.end(), 0);
    std::sort(byX.begin(), byX.end(), [&](int a, int b) { return boxes[a].x0 < boxes[b].x0; });
    std::vector<int> open;
    for (int i : byX) {
        const Box& b = boxes[i];
        std::erase_if(open, [&](int j) { return boxes[j].x1 < b.x0; });
        for (int j : open)
            if (!(boxes[j].y1 < b.y0 || b.y1 < boxes[j].y0)) parent[FindRoot(parent, i)] = FindRoot(parent, j);
        open.push_back(i);
    }
    std::vector<std::vector<int>> clusters;
    std::vector<int> slot(count, -1);
    for (int i = 0; i < count; ++i) {
        const int r = FindRoot(parent, i);
        if (slot[r] < 0) {
            slot[r] = static_cast<int>(clusters.size());
            clusters.emplace_back();
        }
        clusters[slot[r]].push_back(i);
    }
    return clusters;
}

bool RunJointCurves(AObject& object) {
    if (!(object.m_dl - object.m_dr >= 4e-6)) return false;
    for (auto& c : object.curves)
        if (!c->IsClosed()) return false;
    const std::vector<std::vector<int>> clusters = JointClusters(object);
    if (clusters.size() < 2) return RunCluster(object);
    // Each cluster becomes an object of its own for the run; the curves go back
    // to their places afterwards, whatever happened.
    std::vector<AObject> parts(clusters.size());
    for (std::size_t k = 0; k < clusters.size(); ++k) {
        AObject& p = parts[k];
        p.m_dl = object.m_dl;
        p.m_dr = object.m_dr;
        p.elementKind = object.elementKind;
        p.twoSidedCheck = object.twoSidedCheck;
        p.searchMode = object.searchMode;
        p.smoothOffsets = object.smoothOffsets;
        p.transitions = object.transitions;
        p.candidatesPerElement = object.candidatesPerElement;
        p.jointMode = object.jointMode;
        for (int i : clusters[k]) p.curves.push_back(std::move(object.curves[i]));
    }
    const auto restore = [&] {
        for (std::size_t k = 0; k < clusters.size(); ++k)
            for (std::size_t j = 0; j < clusters[k].size(); ++j)
                object.curves[clusters[k][j]] = std::move(parts[k].curves[j]);
    };
    bool ok = false;
    try {
        ok = RunClusters(parts);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return ok;
}

}  // namespace apx
