#include "vdVoronoiDiagram.h"

#include "rsStringTable.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utPerfTimer.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourTree.h"
#include "vdCrossingRegion.h"
#include "vdOffset.h"
#include "vdProgress.h"
#include "vdSpan.h"
#include "vdVoronoiVisitor.h"
#include "vrVoronoiEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Texts of the string table.
constexpr unsigned kNestingErrorText = 103;
constexpr unsigned kProgressText = 116;
constexpr unsigned kEngineFailureText = 212;
constexpr unsigned kTimeOutText = 721;
constexpr unsigned kMessageType = 0x80;

// The nesting tolerance and the chord tolerance of Béziers (and of arcs when they
// are not kept), per unit.
constexpr double kNestTolMM = 0.001;
constexpr double kNestTolInch = 3.9370078740000005e-05;
constexpr double kChordTolMM = 0.01;
constexpr double kChordTolInch = 0.00039370078740000005;

// A restart count above this, with the time limit passed, ends the computation.
constexpr int kRestartsBeforeTimeOut = 5;
// The corner rule: a boundary turning back by more than this is a spike.
constexpr double kSpikeTurnDegrees = 160.0;
constexpr int kChainSteps = 11;

// What the glue's hooks throw out of the engine.
struct vdVoronoiEngineFailure {
    int restarts = 0;  // > 0: the time limit ended it after that many restarts
};

vdVoronoiDiagram* liveDiagram = nullptr;
bool bothSidesFlag = false;

// Spare engines of this thread for diagrams with an engine of their own: an
// offset makes one diagram per cluster (per letter of a text), and a recycled
// engine keeps the memory of its tables and of its builder instead of growing
// them anew every time. An engine that grew past kKeepElements is freed instead,
// so that one large drawing does not hold its memory for good.
constexpr std::size_t kSpareEngines = 2;
constexpr std::size_t kKeepElements = std::size_t{1} << 16;  // a few MB with the builder's
thread_local std::vector<std::unique_ptr<vrVoronoiEngine>> spareEngines;

std::unique_ptr<vrVoronoiEngine> TakeSpareEngine() {
    if (spareEngines.empty()) return std::make_unique<vrVoronoiEngine>();
    std::unique_ptr<vrVoronoiEngine> e = std::move(spareEngines.back());
    spareEngines.pop_back();
    return e;
}

void GiveBackEngine(std::unique_ptr<vrVoronoiEngine> e) {
    if (!e || spareEngines.size() >= kSpareEngines || e->HeldElements() > kKeepElements) return;
    e->Recycle();
    spareEngines.push_back(std::move(e));
}

void OnEngineFatalError(void*, const char*) { throw vdVoronoiEngineFailure{}; }

// The time limit: a computation that keeps restarting past the application's
// option is given up. The context is the diagram being computed.
void OnEngineRestart(void* context) {
    auto* d = static_cast<vdVoronoiDiagram*>(context);
    if (!d || !d->timer) return;
    const int restarts = d->Engine().RestartCount();
    if (d->timer->GetElapsedSeconds() > GetToolpathGeometryFixingTimeout() && restarts > kRestartsBeforeTimeOut) {
        throw vdVoronoiEngineFailure{restarts};
    }
}

bool OnEngineProgress(void* context) { return static_cast<const vdVoronoiDiagram*>(context)->ProgressTick(); }

double Clearance(const vrVoronoiEngine& e, int node) {
    const double r = e.Nodes()[node].r;
    return e.HasSquaredClearances() ? std::sqrt(r) : r;
}

// Chords of an arc stand for the arc: for the corner rule they are arc sites.
bool IsArcSite(const vrVoronoiEngine& e, int kind, int site) {
    if (kind == vrARC) return true;
    return kind == vrSEG && e.Segments()[site].arc >= 0;
}

double TurnDegrees(const vrVoronoiEngine& e, int s1, int s2) {
    const vrSegment& a = e.Segments()[s1];
    const vrSegment& b = e.Segments()[s2];
    const vrPoint& a1 = e.Points()[a.i1];
    const vrPoint& a2 = e.Points()[a.i2];
    const vrPoint& b1 = e.Points()[b.i1];
    const vrPoint& b2 = e.Points()[b.i2];
    const double ux = a2.x - a1.x, uy = a2.y - a1.y;
    const double vx = b2.x - b1.x, vy = b2.y - b1.y;
    const double deg = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy) * 180.0 / 3.14159265358979323846;
    return std::fabs(deg);
}

double SquaredLengthModel(const vrVoronoiEngine& e, int s) {
    const vrSegment& seg = e.Segments()[s];
    const vrPoint& p = e.Points()[seg.i1];
    const vrPoint& q = e.Points()[seg.i2];
    const double dx = (q.x - p.x) / e.scale_factor, dy = (q.y - p.y) / e.scale_factor;
    return dx * dx + dy * dy;
}

}  // namespace

// ---- edge flags ----------------------------------------------------------------------------

vdVoronoiEdgeFlags::vdVoronoiEdgeFlags(int count)
    : count_(std::max(count, 0)), bytes_(std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(count_))) {
    std::memset(bytes_.get(), 0, static_cast<std::size_t>(count_));
}

void vdVoronoiEdgeFlags::Set(int edge, std::uint8_t bit) {
    if (edge >= 0 && edge < count_) bytes_[edge] |= bit;
}

void vdVoronoiEdgeFlags::Clear(int edge, std::uint8_t bit) {
    if (edge >= 0 && edge < count_) bytes_[edge] &= static_cast<std::uint8_t>(~bit);
}

bool vdVoronoiEdgeFlags::Test(int edge, std::uint8_t bit) const {
    return edge >= 0 && edge < count_ && (bytes_[edge] & bit) != 0;
}

void vdVoronoiEdgeFlags::ClearVisited() {
    for (int i = 0; i < count_; ++i) bytes_[i] &= static_cast<std::uint8_t>(~Visited);
}

// ---- lifetime ------------------------------------------------------------------------------

vdVoronoiDiagram::vdVoronoiDiagram() = default;

vdVoronoiDiagram::~vdVoronoiDiagram() {
    // A caller that forgot to destroy must not leave the engine pointing at us.
    if (liveDiagram == this || ownEngine_) DestroyVoronoiDiagram();
    GiveBackEngine(std::move(ownEngine_));
}

vdVoronoiDiagram* vdVoronoiDiagram::LiveDiagram() { return liveDiagram; }
bool vdVoronoiDiagram::BothSides() { return bothSidesFlag; }

std::unique_ptr<vdProgress> vdVoronoiDiagram::OpenBarUnlessShown() {
    if (vdProgress::GetActiveCount() > 0) return nullptr;
    return std::make_unique<vdProgress>(rsGetString(kProgressText));
}

double vdVoronoiDiagram::NestingTolerance(bool mm) { return mm ? kNestTolMM : kNestTolInch; }

void vdVoronoiDiagram::UseOwnEngine(std::atomic<bool>* cancel, bool pollBar) {
    if (!ownEngine_) ownEngine_ = TakeSpareEngine();
    cancel_ = cancel;
    pollBar_ = pollBar;
}

vrVoronoiEngine& vdVoronoiDiagram::Engine() const { return ownEngine_ ? *ownEngine_ : vrGetVoronoiEngine(); }

bool vdVoronoiDiagram::ProgressTick() const {
    if (!ownEngine_) return vdVoronoiProgressTick();
    if (pollBar_ && !vdVoronoiProgressTick()) {
        if (!cancel_) return false;
        cancel_->store(true);
    }
    return !(cancel_ && cancel_->load(std::memory_order_relaxed));
}

void vdVoronoiDiagram::Message(unsigned text) {
    if (ownEngine_) messages_.push_back({text, 0, false});
    else ShowMessageBoxId(text, kMessageType);
}

void vdVoronoiDiagram::MessageFormatted(unsigned text, int argument) {
    if (ownEngine_) messages_.push_back({text, argument, true});
    else ShowMessageBox(rsFormatString(text, argument), kMessageType);
}

void vdVoronoiDiagram::ShowCollectedMessages() {
    ShowMessages(messages_);
    messages_.clear();
}

void vdVoronoiDiagram::ShowMessages(const std::vector<vdVoronoiMessage>& messages) {
    for (const vdVoronoiMessage& m : messages) {
        if (m.formatted) ShowMessageBox(rsFormatString(m.text, m.argument), kMessageType);
        else ShowMessageBoxId(m.text, kMessageType);
    }
}

void vdVoronoiDiagram::ReleaseVoronoiEngine() {
    vrVoronoiEngine& engine = Engine();
    engine.SetQuiet(true);
    // An engine of our own goes back to the spares with its memory (see
    // GiveBackEngine); the process-wide one gives its memory back.
    if (ownEngine_) engine.Reset();
    else engine.Terminate();
    engine.SetRestartCount(0);
    engine.SetAborted(false);
    edgeFlags.reset();
    released = true;
}

void vdVoronoiDiagram::DestroyVoronoiDiagram() {
    // Only the live diagram's data are in the process-wide engine; another one's
    // were replaced.
    if (!released && (ownEngine_ || liveDiagram == this)) ReleaseVoronoiEngine();
    released = true;
    edgeFlags.reset();
    timer.reset();
    if (liveDiagram == this) liveDiagram = nullptr;
}

// ---- computation ---------------------------------------------------------------------------

vdVoronoiDiagram& vdVoronoiDiagram::ComputeVoronoiDiagramForContours(vdContourGroup* group, bool mm, bool keepArcs,
                                                                      bool bothSides, vdProgress* progress) {
    failed = false;
    classified = false;
    released = false;
    inMM = mm;
    edgeFlags.reset();
    timer = std::make_unique<utPerfTimer>();
    timer->Start(true);
    bothSides_ = bothSides;
    if (!ownEngine_) {
        liveDiagram = this;
        bothSidesFlag = bothSides;
    }

    if (!group || group->IsEmpty()) {
        failed = true;
        return *this;
    }

    const double nestTol = inMM ? kNestTolMM : kNestTolInch;
    if (!inputOriented_) {
        // Orients the contours (outer boundaries anticlockwise, holes clockwise),
        // which puts the material on the left of every segment. An offset's
        // contours (its own engine) were cleared of crossings or rebuilt first,
        // so none crosses itself and none needs the even-odd measure.
        vdContourTreeOptions options;
        options.orient = true;
        options.simpleContours = ownEngine_ != nullptr;
        vdContourTree tree(group, false, options, nestTol, progress);
        if (tree.BuildFailed()) {
            Message(kNestingErrorText);
            failed = true;
            return *this;
        }
    }
    // Material on the left of every segment holds only where no outlines cross:
    // crossing ones are fed as the simple outlines of their region, oriented
    // afresh. The clipper's heap is the user-interface thread's, where every
    // diagram on the process-wide engine is made; offsets, whose diagrams have
    // engines of their own, do the same before they share out their clusters.
    // Outlines that cross but could not be rebuilt (the clipper failed) are
    // refused: fed as drawn they would be cut as if they did not cross.
    crossingRegion_.reset();
    bool crossing = false;
    if (!ownEngine_ && !NoClosedContoursCross(*group, nestTol))
        crossingRegion_ = SimpleRegionWhereCrossing(*group, nestTol, &crossing);
    if (crossing && !crossingRegion_) {
        Message(kNestingErrorText);
        failed = true;
        return *this;
    }
    if (crossingRegion_) {
        vdContourTreeOptions options;  // the clipper's outlines never cross themselves
        options.orient = true;
        options.simpleContours = true;
        vdContourTree tree(crossingRegion_.get(), false, options, nestTol, progress);
        if (tree.BuildFailed()) {
            Message(kNestingErrorText);
            failed = true;
            return *this;
        }
        group = crossingRegion_.get();
    }

    vrVoronoiEngine& engine = Engine();
    engine.Reset();
    const double chordTol = inMM ? kChordTolMM : kChordTolInch;
    for (vdContourGroup::Position pos = group->GetHeadPosition(); pos;) {
        const vdContour* contour = vdContourGroup::GetNext(pos);
        // An empty contour or a lone point has no polygon to feed.
        if (!contour || contour->IsEmpty() || contour->IsSinglePoint()) continue;
        vdVoronoiFeedState state;
        state.closed = contour->IsClosed();
        state.lastSpan = contour->GetLastSpan();
        state.contour = contour;
        state.engine = &engine;
        // The feed itself never refuses: a false walk is a span too large to
        // cut into chords, whose diagram would exhaust memory.
        if (!contour->ForEachPolygonPoint(&vdVoronoiDiagram::FeedSpanToVoronoi, &state, keepArcs, chordTol)) {
            engine.Reset();
            Message(kEngineFailureText);
            failed = true;
            return *this;
        }
    }

    if (!ComputeVoronoiDiagram()) failed = true;
    return *this;
}

bool vdVoronoiDiagram::FeedSpanToVoronoi(const gePoint3& p, int position, const vdSpan& span, int kind,
                                         void* context) {
    auto& state = *static_cast<vdVoronoiFeedState*>(context);
    vrVoronoiEngine& engine = state.engine ? *state.engine : vrGetVoronoiEngine();
    // Arcs keep their own chord tolerance: the contour's.
    const double arcTol = state.contour ? state.contour->Tolerance() : 0.0;

    double bulge = 0.0;
    gePoint3 centre;
    if (const auto* arc = dynamic_cast<const vdArcSpan*>(&span)) {
        bulge = arc->Bulge();
        if (kind == 0 && std::fabs(bulge) >= 1e-8) arc->RadiusAndCentre(centre);
    }
    const bool isArc = kind == 0 && std::fabs(bulge) >= 1e-8;

    if (position == 0) {
        if (!state.started) {
            const int idx = engine.AddPoint(p.x, p.y);
            state.started = true;
            state.firstIndex = state.lastIndex = idx;
        }
    } else if (position == 2 && state.closed && &span == state.lastSpan) {
        // The closing span ends on the first point: no new point.
        if (isArc) {
            engine.AddArc(state.lastIndex, state.firstIndex, centre.x, centre.y, bulge > 0.0 ? 1 : -1, {}, arcTol);
        } else {
            engine.AddSegment(state.lastIndex, state.firstIndex);
        }
    } else {
        const int idx = engine.AddPoint(p.x, p.y);
        if (isArc) {
            engine.AddArc(state.lastIndex, idx, centre.x, centre.y, bulge > 0.0 ? 1 : -1, {}, arcTol);
        } else {
            engine.AddSegment(state.lastIndex, idx);
        }
        state.lastIndex = idx;
    }
    state.lastPoint = p;
    return true;
}

bool vdVoronoiDiagram::ComputeVoronoiDiagram() {
    timer->Continue(false);
    // A diagram with its own engine may be on a worker thread: its caller opens the bar.
    std::unique_ptr<vdProgress> own;
    if (!ownEngine_) own = OpenBarUnlessShown();
    const bool ok = RunVoronoiEngine();
    if (ok && !ClassifyVoronoiEdges()) failed = true;
    own.reset();
    timer->Stop();
    return ok;
}

bool vdVoronoiDiagram::RunVoronoiEngine() {
    vrVoronoiEngine& engine = Engine();
    engine.SetQuiet(true);
    engine.SetRestartCount(0);
    engine.SetAborted(false);
    engine.SetFatalErrorHook(&OnEngineFatalError, nullptr);
    engine.SetRestartHook(&OnEngineRestart, this);
    engine.SetProgressCallback(&OnEngineProgress, this);
    try {
        engine.ComputeVD(true, 1.0, false, 0.0);
        return engine.IsComputed();
    } catch (const vdVoronoiEngineFailure& failure) {
        if (failure.restarts > 0) MessageFormatted(kTimeOutText, failure.restarts);
        return EngineFailed();
    } catch (...) {
        return EngineFailed();
    }
}

bool vdVoronoiDiagram::EngineFailed() {
    vrVoronoiEngine& engine = Engine();
    // A cancel reaches the engine through the progress callback, which aborts it.
    if (!engine.IsAborted()) Message(kEngineFailureText);
    ReleaseVoronoiEngine();
    engine.SetRestartCount(0);
    engine.SetAborted(false);
    return false;
}

// ---- edge data and classification --------------------------------------------------------

bool vdVoronoiDiagram::InitVoronoiEdgeData() {
    if (failed) return false;
    if (edgeFlags) return true;
    vrVoronoiEngine& engine = Engine();
    if (!engine.IsComputed()) return false;
    engine.RootClearances();
    engine.SplitPointEdges();
    engine.InitializeEdgeData(false, true, bothSides_, 0.0);
    edgeFlags = std::make_unique<vdVoronoiEdgeFlags>(static_cast<int>(engine.Edges().size()));
    for (int e : engine.EdgeList()) edgeFlags->Set(e, vdVoronoiEdgeFlags::Listed);
    return true;
}

bool vdVoronoiDiagram::ClassifyVoronoiEdges() {
    if (!InitVoronoiEdgeData()) return false;
    const vrVoronoiEngine& engine = Engine();
    const auto& edges = engine.Edges();
    const auto& segs = engine.Segments();
    for (int e : engine.EdgeList()) {
        const vrEdge& ed = edges[e];
        if (ed.del || ed.lft < 0 || ed.rgt < 0) continue;
        if (!(std::fabs(Clearance(engine, ed.n1)) < 1e-10 || std::fabs(Clearance(engine, ed.n2)) < 1e-10)) continue;
        if (ed.ltype != vrSEG && ed.rtype != vrSEG) continue;
        if (IsArcSite(engine, ed.ltype, ed.lft) || IsArcSite(engine, ed.rtype, ed.rgt)) continue;
        if (ed.ltype == vrPNT || ed.rtype == vrPNT) {
            // The normal line at a reflex vertex.
            edgeFlags->Set(e, vdVoronoiEdgeFlags::Excluded);
            ExcludeCornerChain(e);
            continue;
        }
        const vrSegment& a = segs[ed.lft];
        const vrSegment& b = segs[ed.rgt];
        if (a.i2 == b.i1) {
            if (TurnDegrees(engine, ed.lft, ed.rgt) > kSpikeTurnDegrees) {
                edgeFlags->Set(e, vdVoronoiEdgeFlags::Excluded);
                ExcludeCornerChain(e);
            } else if (SquaredLengthModel(engine, ed.lft) < 1e-6 || SquaredLengthModel(engine, ed.rgt) < 1e-6) {
                edgeFlags->Set(e, vdVoronoiEdgeFlags::Excluded);
            }
        } else if (a.i1 == b.i2) {
            if (TurnDegrees(engine, ed.rgt, ed.lft) > kSpikeTurnDegrees) {
                edgeFlags->Set(e, vdVoronoiEdgeFlags::Excluded);
                ExcludeCornerChain(e);
            }
        }
    }
    classified = true;
    return true;
}

void vdVoronoiDiagram::ExcludeCornerChain(int edge) {
    const vrVoronoiEngine& engine = Engine();
    const auto& edges = engine.Edges();
    const double s = engine.scale_factor;
    int current = edge;
    for (int step = 0; step < kChainSteps; ++step) {
        const vrEdge& ed = edges[current];
        const double r1 = Clearance(engine, ed.n1), r2 = Clearance(engine, ed.n2);
        if (r1 > r2 && r1 / s < 1e-7) return;
        const int node = r1 > r2 ? ed.n1 : ed.n2;
        const int f1 = engine.NextEdgeAt(current, node, true);
        const int f2 = engine.NextEdgeAt(current, node, false);
        if (f1 < 0 || f2 < 0) return;
        const bool x1 = edgeFlags->Test(f1, vdVoronoiEdgeFlags::Excluded);
        const bool x2 = edgeFlags->Test(f2, vdVoronoiEdgeFlags::Excluded);
        int next;
        if (f1 == f2) {
            if (x1) return;
            next = f1;
        } else if (x1 != x2) {
            next = x1 ? f2 : f1;
        } else {
            return;
        }
        const vrEdge& ne = edges[next];
        if (ne.ltype != vrSEG || ne.rtype != vrSEG) return;
        const vrNode& a = engine.Nodes()[ne.n1];
        const vrNode& b = engine.Nodes()[ne.n2];
        const double dx = std::fabs(b.x - a.x) / s, dy = std::fabs(b.y - a.y) / s;
        if (dx >= 1e-5 || dy >= 1e-5) {
            const double dr = std::fabs(Clearance(engine, ne.n2) - Clearance(engine, ne.n1)) / s;
            const double deg = std::atan2(dr, std::hypot(dx, dy)) * 180.0 / 3.14159265358979323846;
            if (!(deg > 44.0 && deg < 46.0)) return;
        }
        edgeFlags->Set(next, vdVoronoiEdgeFlags::Excluded);
        current = next;
    }
}

// ---- queries ---------------------------------------------------------------------------------

double vdVoronoiDiagram::VoronoiMaxClearance() {
    if (failed || !InitVoronoiEdgeData()) return 0.0;
    const vrVoronoiEngine& engine = Engine();
    double best = 0.0;
    for (int e : engine.EdgeList()) {
        const vrEdge& ed = engine.Edges()[e];
        if (ed.del || ed.lft < 0 || ed.rgt < 0) continue;
        best = std::max({best, Clearance(engine, ed.n1), Clearance(engine, ed.n2)});
    }
    return best / engine.scale_factor;
}

bool vdVoronoiDiagram::IsEdgeExcluded(int edge) const {
    return edgeFlags && edgeFlags->Test(edge, vdVoronoiEdgeFlags::Excluded);
}

bool vdVoronoiDiagram::IsMedialAxisEdge(int edge) const {
    const vrVoronoiEngine& engine = Engine();
    if (!engine.InEdgesList(edge)) return false;
    const vrEdge& ed = engine.Edges()[edge];
    const bool pointAndSegment =
        (ed.ltype == vrPNT && ed.rtype == vrSEG) || (ed.ltype == vrSEG && ed.rtype == vrPNT);
    if (!pointAndSegment) return true;
    return !(engine.Nodes()[ed.n1].r == 0.0 || engine.Nodes()[ed.n2].r == 0.0);
}

void vdVoronoiDiagram::EngineToModel(gePoint3& p) const {
    const vrVoronoiEngine& engine = Engine();
    p.x = engine.WorldX(p.x);
    p.y = engine.WorldY(p.y);
    p.z /= engine.scale_factor;
}

void vdVoronoiDiagram::EngineToModel(gePoint2& p) const {
    const vrVoronoiEngine& engine = Engine();
    p.x = engine.WorldX(p.x);
    p.y = engine.WorldY(p.y);
}

// ---- the walk ------------------------------------------------------------------------------

bool vdVoronoiDiagram::WalkVoronoiPaths(vdVisitor* visitor) {
    if (!visitor || failed) return false;
    if (!InitVoronoiEdgeData()) return false;
    edgeFlags->ClearVisited();
    if (!visitor->Begin(classified, *this)) return false;

    const vrVoronoiEngine& engine = Engine();
    const auto& nodes = engine.Nodes();
    // The list is copied: a visitor may not change it, but the walk must not depend
    // on that.
    const std::vector<int> list = engine.EdgeList();
    for (int e : list) {
        if (edgeFlags->Test(e, vdVoronoiEdgeFlags::Visited)) continue;
        const vrEdge& ed = engine.Edges()[e];
        if (ed.del || ed.lft < 0 || ed.rgt < 0) continue;
        int start;
        if (nodes[ed.n1].pnt >= 0) {
            start = ed.n1;
        } else if (nodes[ed.n2].pnt >= 0) {
            start = ed.n2;
        } else {
            continue;
        }
        if (!visitor->BeginPath(*this)) return false;
        if (!WalkTour(start, e, *visitor)) return false;
        if (!visitor->EndPath(*this)) return false;
    }
    return visitor->End(*this);
}

bool vdVoronoiDiagram::WalkTour(int startNode, int startEdge, vdVisitor& visitor) {
    const vrVoronoiEngine& engine = Engine();
    const auto& edges = engine.Edges();
    const auto& nodes = engine.Nodes();
    const auto listed = [this](int e) { return e >= 0 && edgeFlags->Test(e, vdVoronoiEdgeFlags::Listed); };

    int node = startNode;
    int edge = startEdge;
    // Each edge is walked at most once each way; the bound only guards a broken table.
    const std::size_t limit = 2 * edges.size() + 2;
    for (std::size_t steps = 0; steps < limit; ++steps) {
        const vrEdge& ed = edges[edge];
        const bool reversed = node != ed.n1;
        const bool wasVisited = edgeFlags->Test(edge, vdVoronoiEdgeFlags::Visited);
        if (!visitor.Edge(edge, reversed, wasVisited, *this)) return false;
        edgeFlags->Set(edge, vdVoronoiEdgeFlags::Visited);
        const int other = reversed ? ed.n1 : ed.n2;
        int next = edge;  // turn back
        if (nodes[other].r != 0.0) {
            // The listed edge that follows this one counterclockwise around the node
            // (the first further edge, else the second, else the ones after).
            int cand = engine.NextEdgeAt(edge, other, true);
            for (std::size_t k = 0; cand >= 0 && cand != edge && k < edges.size(); ++k) {
                if (listed(cand)) {
                    next = cand;
                    break;
                }
                cand = engine.NextEdgeAt(cand, other, true);
            }
        }
        node = other;
        edge = next;
        if (node == startNode && edge == startEdge) return true;
    }
    return true;
}
