#include "vrVoronoiEngine.h"

#include "rsCountText.h"
#include "vrSegmentCleaner.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The frame may reach this far from the input's centre in engine units: twice
// that stays inside int32 with room for Boost's own arithmetic.
constexpr double kFrameLimit = 1006632960.0;  // (2^31 - 2^27) / 2

std::unique_ptr<vrVoronoiEngine>& GlobalEngine() {
    static std::unique_ptr<vrVoronoiEngine> engine = std::make_unique<vrVoronoiEngine>();
    return engine;
}

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

vrVoronoiEngine::vrVoronoiEngine() : largeValue_(std::sqrt(DBL_MAX) / 100.0) { Reset(); }

vrVoronoiEngine::~vrVoronoiEngine() = default;

// ---- input ----------------------------------------------------------------------------

void vrVoronoiEngine::Reset() {
    ClearDiagram();
    inPoints_.assign(2, vrPoint{});  // the two leading frame slots
    inSegments_.clear();
    inArcs_.clear();
    scale_factor = 1.0;
    shift_x = shift_y = 0.0;
}

int vrVoronoiEngine::AddPoint(double x, double y, const vrSiteData& data) {
    vrPoint p;
    p.x = x;
    p.y = y;
    p.data = data;
    inPoints_.push_back(p);
    return static_cast<int>(inPoints_.size()) - 1;
}

int vrVoronoiEngine::AddSegment(int i1, int i2, const vrSiteData& data) {
    const int n = static_cast<int>(inPoints_.size());
    if (i1 < 2 || i2 < 2 || i1 >= n || i2 >= n) return -1;
    vrSegment s;
    s.i1 = i1;
    s.i2 = i2;
    s.data = data;
    inSegments_.push_back(s);
    return static_cast<int>(inSegments_.size()) - 1;
}

int vrVoronoiEngine::AddArc(int i1, int i2, double cx, double cy, int orientation, const vrSiteData& data,
                            double tolerance) {
    const int n = static_cast<int>(inPoints_.size());
    if (i1 < 2 || i2 < 2 || i1 >= n || i2 >= n) return -1;
    vrArc a;
    a.i1 = orientation < 0 ? i2 : i1;
    a.i2 = orientation < 0 ? i1 : i2;
    a.clockwise = orientation < 0;
    a.cx = cx;
    a.cy = cy;
    a.data = data;
    a.tol = tolerance > 0.0 && std::isfinite(tolerance) ? tolerance : 0.0;
    inArcs_.push_back(a);
    return static_cast<int>(inArcs_.size()) - 1;
}

void vrVoronoiEngine::SetPointData(int i, const vrSiteData& data) {
    if (InPntsList(i)) t_.points[i].data = data;
}

void vrVoronoiEngine::SetSegmentData(int i, const vrSiteData& data) {
    if (InSegsList(i)) t_.segments[i].data = data;
}

void vrVoronoiEngine::SetBackend(std::unique_ptr<vrVoronoiBackend> backend) {
    customBackend_ = backend != nullptr;
    backend_ = backend ? std::move(backend) : vrCreateBoostBackend();
}

// ---- hooks ------------------------------------------------------------------------------

void vrVoronoiEngine::SetFatalErrorHook(FatalErrorHook hook, void* context) {
    fatalHook_ = hook;
    fatalContext_ = context;
}

void vrVoronoiEngine::SetRestartHook(RestartHook hook, void* context) {
    restartHook_ = hook;
    restartContext_ = context;
}

void vrVoronoiEngine::SetProgressCallback(ProgressCallback callback, void* context) {
    progress_ = callback;
    progressContext_ = context;
}

bool vrVoronoiEngine::Tick() {
    if (!aborted_ && (!progress_ || progress_(progressContext_))) return true;
    // A cancel ends the computation the way too many restarts do.
    aborted_ = true;
    restartFlag_ = true;
    restartCount_ = kAbortRestartCount;
    return false;
}

void vrVoronoiEngine::Fail(const std::string& message) {
    ClearDiagram();
    if (fatalHook_) fatalHook_(fatalContext_, message.c_str());
    throw vrVoronoiError(message);
}

void vrVoronoiEngine::ClearDiagram() {
    // The tables keep their memory: an engine that computes diagram after diagram
    // (the approximator's, one per contour) would otherwise allocate and first-touch
    // it every time. Terminate gives it back.
    t_.points.clear();
    t_.segments.clear();
    t_.arcs.clear();
    t_.nodes.clear();
    t_.edges.clear();
    t_.edgeList.clear();
    t_.ix.clear();
    t_.iy.clear();
    t_.hiddenPoints.clear();
    t_.inputPointCount = 0;
    t_.inputSegmentCount = 0;
    offsets_.clear();
    computed_ = false;
    squared_ = false;
    pointEdgesSplit_ = false;
}

void vrVoronoiEngine::Terminate() {
    Reset();
    t_ = vrVoronoiTables{};
    offsets_ = {};
    inPoints_ = {};
    inPoints_.assign(2, vrPoint{});
    inSegments_ = {};
    inArcs_ = {};
    runs_ = {};
    pointSegStart_ = {};
    pointSegs_ = {};
    restartCount_ = 0;
    restartFlag_ = false;
    aborted_ = false;
}

void vrVoronoiEngine::Recycle() {
    Reset();
    restartCount_ = 0;
    restartFlag_ = false;
    aborted_ = false;
    quiet_ = true;
    tolerance_ = 1e-11;
    largeValue_ = std::sqrt(DBL_MAX) / 100.0;
    fatalHook_ = nullptr;
    fatalContext_ = nullptr;
    restartHook_ = nullptr;
    restartContext_ = nullptr;
    progress_ = nullptr;
    progressContext_ = nullptr;
    if (customBackend_) backend_.reset();
    customBackend_ = false;
}

std::size_t vrVoronoiEngine::HeldElements() const {
    return t_.points.capacity() + t_.segments.capacity() + t_.nodes.capacity() + t_.edges.capacity() +
           inPoints_.capacity() + inSegments_.capacity();
}

// ---- computation ---------------------------------------------------------------------

bool vrVoronoiEngine::ComputeVD(bool /*newInput*/, double frameFactor, bool /*cleanInput*/, double arcTolerance) {
    // The diagram is always made afresh from the caller's input: the tables are
    // derived (chords, split pieces, frame) and never fed back.
    ClearDiagram();
    if (!backend_) backend_ = vrCreateBoostBackend();

    t_.points = inPoints_;
    t_.segments = inSegments_;
    t_.arcs = inArcs_;
    t_.inputPointCount = static_cast<int>(inPoints_.size());
    t_.inputSegmentCount = static_cast<int>(inSegments_.size());
    for (std::size_t i = 2; i < t_.points.size(); ++i) {
        if (!Finite(t_.points[i].x) || !Finite(t_.points[i].y)) Fail("Voronoi input: a point is not a finite number");
    }
    for (const vrArc& a : t_.arcs) {
        if (!Finite(a.cx) || !Finite(a.cy)) Fail("Voronoi input: an arc centre is not a finite number");
    }

    BuildChords(arcTolerance);
    ScaleInput(std::isfinite(frameFactor) ? frameFactor : 1.0);

    std::string problem;
    if (!vrCleanSegments(t_, problem)) Fail("Voronoi input: " + problem);

    // Appends the two trailing frame points, then every segment's line.
    FillLineEquations();

    const bool merged = MergeCollinearRuns();
    RunBackend();
    if (merged && !SplitCollinearRuns()) {
        // The builder's diagram of the merged runs could not be taken apart: build
        // the input as it is (SplitCollinearRuns has unmerged it).
        ForgetDiagram();
        RunBackend();
    }
    SplitThroughInputPoints();
    computed_ = true;
    squared_ = true;
    pointEdgesSplit_ = false;
    return true;
}

void vrVoronoiEngine::RunBackend() {
    restartFlag_ = false;
    for (;;) {
        const vrVoronoiBackend::Result result = backend_->Build(*this, t_);
        if (result == vrVoronoiBackend::Result::Done && !restartFlag_) break;
        // Asked to start again (or cancelled, which sets the count out of range).
        restartFlag_ = false;
        if (restartCount_ >= kMaxRestarts) Fail("Voronoi computation: too many restarts");
        ++restartCount_;
        if (restartHook_) restartHook_(restartContext_);
        if (!Tick()) Fail("Voronoi computation: too many restarts");
        ForgetDiagram();
    }
}

void vrVoronoiEngine::ForgetDiagram() {
    // Nothing of an abandoned try stays.
    t_.nodes.clear();
    t_.edges.clear();
    for (vrPoint& p : t_.points) p.edge = -1;
    for (vrSegment& sg : t_.segments) sg.edge = -1;
    for (vrArc& a : t_.arcs) a.edge = -1;
}

void vrVoronoiEngine::BuildChords(double arcTolerance) {
    if (t_.arcs.empty()) return;

    // The default tolerance is relative to the input's extent.
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
    auto grow = [&](double x, double y) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    for (std::size_t i = 2; i < t_.points.size(); ++i) grow(t_.points[i].x, t_.points[i].y);
    const double extent = std::max(maxX - minX, maxY - minY);
    const double tol = arcTolerance > 0.0 ? arcTolerance : std::max(extent, 1e-12) * 1e-5;

    for (int ai = 0; ai < static_cast<int>(t_.arcs.size()); ++ai) {
        vrArc& arc = t_.arcs[ai];
        const double arcTol = arc.tol > 0.0 ? arc.tol : tol;
        const vrPoint p1 = t_.points[arc.i1];
        const vrPoint p2 = t_.points[arc.i2];
        const double r1 = std::hypot(p1.x - arc.cx, p1.y - arc.cy);
        const double r2 = std::hypot(p2.x - arc.cx, p2.y - arc.cy);
        const double r = 0.5 * (r1 + r2);
        arc.r = r;
        const double a1 = std::atan2(p1.y - arc.cy, p1.x - arc.cx);
        double a2 = std::atan2(p2.y - arc.cy, p2.x - arc.cx);
        double sweep = a2 - a1;
        if (arc.i1 == arc.i2 || (p1.x == p2.x && p1.y == p2.y)) {
            sweep = 2.0 * kPi;
        } else {
            while (sweep <= 0.0) sweep += 2.0 * kPi;
        }
        // Chords within the tolerance of the circle; at least three for a full one.
        int n = 1;
        if (r > arcTol && r > 0.0) {
            // 2 acos(1 - tol / r), written as 4 asin(sqrt(tol / 2r)): the same
            // angle, but it does not round to 0 when tol is tiny against r.
            const double step = 4.0 * std::asin(std::sqrt(arcTol / (2.0 * r)));
            const double want = std::ceil(sweep / step);
            if (want > vrMaxChordsPerArc)
                Fail("Voronoi input: an arc would need more than " + rsCountText(vrMaxChordsPerArc) +
                     " chords within its tolerance");
            if (want > 1.0) n = static_cast<int>(want);
        } else if (r > 0.0) {
            n = 2;
        }
        if (sweep >= 2.0 * kPi - 1e-12) n = std::max(n, 3);

        arc.firstSegment = static_cast<int>(t_.segments.size());
        int prev = arc.i1;
        for (int k = 1; k <= n; ++k) {
            int next = arc.i2;
            if (k < n) {
                const double ang = a1 + sweep * k / n;
                vrPoint q;
                q.x = arc.cx + r * std::cos(ang);
                q.y = arc.cy + r * std::sin(ang);
                q.arc = ai;
                q.data = arc.data;
                t_.points.push_back(q);
                next = static_cast<int>(t_.points.size()) - 1;
            }
            vrSegment s;
            s.i1 = arc.clockwise ? next : prev;
            s.i2 = arc.clockwise ? prev : next;
            s.arc = ai;
            s.data = arc.data;
            t_.segments.push_back(s);
            prev = next;
        }
        arc.lastSegment = static_cast<int>(t_.segments.size()) - 1;
    }
}

void vrVoronoiEngine::ScaleInput(double frameFactor) {
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
    const std::size_t n = t_.points.size();
    for (std::size_t i = 2; i < n; ++i) {
        minX = std::min(minX, t_.points[i].x);
        maxX = std::max(maxX, t_.points[i].x);
        minY = std::min(minY, t_.points[i].y);
        maxY = std::max(maxY, t_.points[i].y);
    }
    if (n <= 2) minX = minY = maxX = maxY = 0.0;
    double extent = std::max(maxX - minX, maxY - minY);
    if (!(extent > 1e-200) || !std::isfinite(extent)) extent = 1.0;

    // A power of two, so that engine / scale is exact: the input comes back as it
    // went in, up to the rounding to the integer grid.
    scale_factor = std::ldexp(1.0, std::ilogb(kEngineExtent / extent));
    const double centreX = 0.5 * (minX + maxX), centreY = 0.5 * (minY + maxY);

    // The frame: the box enlarged by frameFactor times the extent on every side,
    // held inside the integer range.
    const double hx = 0.5 * (maxX - minX) * scale_factor;
    const double hy = 0.5 * (maxY - minY) * scale_factor;
    const double margin = std::max(std::max(frameFactor, 0.0) * extent * scale_factor, 1024.0);
    const double fx = std::nearbyint(std::min(hx + margin, kFrameLimit));
    const double fy = std::nearbyint(std::min(hy + margin, kFrameLimit));

    // The frame's lower left corner is the origin, so that every coordinate is
    // positive and Voronoi vertices lie far from zero: the builder's fast circle
    // events are taken only when their error is small against the coordinates
    // they give (see vrBoostPredicates.h), which a vertex near zero never is.
    shift_x = centreX - fx / scale_factor;
    shift_y = centreY - fy / scale_factor;

    t_.ix.resize(n);
    t_.iy.resize(n);
    for (std::size_t i = 2; i < n; ++i) {
        vrPoint& p = t_.points[i];
        const double ex = std::nearbyint((p.x - centreX) * scale_factor) + fx;
        const double ey = std::nearbyint((p.y - centreY) * scale_factor) + fy;
        p.x = ex;
        p.y = ey;
        t_.ix[i] = static_cast<std::int32_t>(ex);
        t_.iy[i] = static_cast<std::int32_t>(ey);
    }
    for (vrArc& a : t_.arcs) {
        a.cx = (a.cx - centreX) * scale_factor + fx;
        a.cy = (a.cy - centreY) * scale_factor + fy;
        a.r *= scale_factor;
    }

    auto setFrame = [this](std::size_t i, double x, double y) {
        t_.points[i] = vrPoint{};
        t_.points[i].x = x;
        t_.points[i].y = y;
        t_.ix[i] = static_cast<std::int32_t>(x);
        t_.iy[i] = static_cast<std::int32_t>(y);
    };
    setFrame(0, 0.0, 0.0);
    setFrame(1, 2.0 * fx, 0.0);
    frameTop_[0] = 2.0 * fx;
    frameTop_[1] = 2.0 * fy;
}

void vrVoronoiEngine::FillLineEquations() {
    // The trailing frame points go after every point the cleaning added.
    for (int k = 0; k < 2; ++k) {
        vrPoint p;
        p.x = k == 0 ? frameTop_[0] : 0.0;
        p.y = frameTop_[1];
        t_.points.push_back(p);
        t_.ix.push_back(static_cast<std::int32_t>(p.x));
        t_.iy.push_back(static_cast<std::int32_t>(p.y));
    }
    for (vrSegment& s : t_.segments) {
        const vrPoint& p = t_.points[s.i1];
        const vrPoint& q = t_.points[s.i2];
        const double dx = q.x - p.x, dy = q.y - p.y;
        const double len = std::hypot(dx, dy);
        if (len > 0.0) {
            s.a = -dy / len;
            s.b = dx / len;
            s.c = -(s.a * p.x + s.b * p.y);
        } else {
            s.a = s.b = s.c = 0.0;
        }
    }
}

// ---- preparation ---------------------------------------------------------------------

void vrVoronoiEngine::RootClearances() {
    if (!squared_) return;
    for (vrNode& n : t_.nodes) n.r = std::sqrt(n.r);
    squared_ = false;
}

void vrVoronoiEngine::SplitPointEdges() {
    if (!computed_ || pointEdgesSplit_) return;
    RootClearances();
    pointEdgesSplit_ = true;

    // First find the splits, so that the tables grow once.
    struct Split {
        int edge;
        double x, y, r;
    };
    std::vector<Split> splits;
    const int count = static_cast<int>(t_.edges.size());
    for (int e = 0; e < count; ++e) {
        const vrEdge& ed = t_.edges[e];
        if (ed.del || ed.n1 < 0 || ed.n2 < 0) continue;
        if (ed.ltype == vrPNT && ed.rtype == vrPNT) {
            const vrNode& a = t_.nodes[ed.n1];
            const vrNode& b = t_.nodes[ed.n2];
            const vrPoint& p = t_.points[ed.lft];
            const vrPoint& q = t_.points[ed.rgt];
            const double mx = 0.5 * (p.x + q.x), my = 0.5 * (p.y + q.y);
            // The nodes lie on the bisector; split when they lie on both sides of
            // the midpoint.
            const double dx = q.x - p.x, dy = q.y - p.y;
            const double ta = -(a.x - mx) * dy + (a.y - my) * dx;
            const double tb = -(b.x - mx) * dy + (b.y - my) * dx;
            const double eps = 1e-9 * (std::fabs(dx) + std::fabs(dy));
            if ((ta < -eps && tb > eps) || (ta > eps && tb < -eps)) splits.push_back({e, mx, my, 0.5 * std::hypot(dx, dy)});
        } else if ((ed.ltype == vrPNT && ed.rtype == vrSEG) || (ed.ltype == vrSEG && ed.rtype == vrPNT)) {
            const vrPoint& p = t_.points[ed.ltype == vrPNT ? ed.lft : ed.rgt];
            const vrSegment& s = t_.segments[ed.ltype == vrSEG ? ed.lft : ed.rgt];
            const double d = s.a * p.x + s.b * p.y + s.c;
            if (std::fabs(d) < 0.5) continue;  // the point is on the line: an end's normal
            const vrNode& a = t_.nodes[ed.n1];
            const vrNode& b = t_.nodes[ed.n2];
            // The parabola's vertex: halfway from the point to its foot on the line.
            const double ux = s.b, uy = -s.a;  // along the segment
            const double ta = (a.x - p.x) * ux + (a.y - p.y) * uy;
            const double tb = (b.x - p.x) * ux + (b.y - p.y) * uy;
            if ((ta < -1e-9 && tb > 1e-9) || (ta > 1e-9 && tb < -1e-9))
                splits.push_back({e, p.x - 0.5 * d * s.a, p.y - 0.5 * d * s.b, 0.5 * std::fabs(d)});
        }
    }
    t_.nodes.reserve(t_.nodes.size() + splits.size());
    t_.edges.reserve(t_.edges.size() + splits.size());

    for (const Split& sp : splits) {
        vrNode node;
        node.x = sp.x;
        node.y = sp.y;
        node.r = sp.r;
        node.edge = sp.edge;
        t_.nodes.push_back(node);
        SplitEdge(sp.edge, static_cast<int>(t_.nodes.size()) - 1);
    }
}

int vrVoronoiEngine::SplitEdge(int e, int m) {
    const vrEdge ed = t_.edges[e];
    const int f = static_cast<int>(t_.edges.size());
    vrEdge fe = ed;
    fe.n1 = m;
    fe.s_ccw = fe.s_cw = e;
    // Further edges at n2 that named e now name f.
    if (ed.e_ccw == e) {
        fe.e_ccw = fe.e_cw = f;
    } else {
        vrEdge& ccwNext = t_.edges[ed.e_ccw];
        (ccwNext.n1 == ed.n2 ? ccwNext.s_cw : ccwNext.e_cw) = f;
        vrEdge& cwNext = t_.edges[ed.e_cw];
        (cwNext.n1 == ed.n2 ? cwNext.s_ccw : cwNext.e_ccw) = f;
    }
    if (t_.nodes[ed.n2].edge == e) t_.nodes[ed.n2].edge = f;
    t_.edges.push_back(fe);
    vrEdge& ee = t_.edges[e];
    ee.n2 = m;
    ee.e_ccw = ee.e_cw = f;
    return f;
}

void vrVoronoiEngine::SplitThroughInputPoints() {
    // Where a point's region is empty (a vertex where the boundary runs straight
    // on), the edges beside it run through the point from one side of the input
    // to the other. Each is cut there by a node on the point, so that every edge
    // lies on one side and the clearance is 0 where the input is met.
    struct Cut {
        int edge, pnt;
    };
    std::vector<Cut> cuts;
    const auto& pts = t_.points;
    const auto samePlace = [&pts](int a, int b) { return pts[a].x == pts[b].x && pts[a].y == pts[b].y; };
    const int count = static_cast<int>(t_.edges.size());
    for (int e = 0; e < count; ++e) {
        const vrEdge& ed = t_.edges[e];
        int seg, pnt = -1;
        if (ed.ltype == vrSEG && ed.rtype == vrPNT) {
            seg = ed.lft;
            pnt = ed.rgt;
        } else if (ed.ltype == vrPNT && ed.rtype == vrSEG) {
            seg = ed.rgt;
            pnt = ed.lft;
        } else if (ed.ltype == vrSEG && ed.rtype == vrSEG) {
            // Two segments that share an end.
            const vrSegment& a = t_.segments[ed.lft];
            const vrSegment& b = t_.segments[ed.rgt];
            seg = ed.lft;
            if (samePlace(a.i1, b.i1) || samePlace(a.i1, b.i2)) pnt = a.i1;
            else if (samePlace(a.i2, b.i1) || samePlace(a.i2, b.i2)) pnt = a.i2;
        } else {
            continue;
        }
        if (pnt < 0) continue;
        const vrSegment& s = t_.segments[seg];
        if (!samePlace(s.i1, pnt) && !samePlace(s.i2, pnt)) continue;
        const vrNode& a = t_.nodes[ed.n1];
        const vrNode& b = t_.nodes[ed.n2];
        if (a.pnt >= 0 || b.pnt >= 0) continue;
        const double da = s.a * a.x + s.b * a.y + s.c;
        const double db = s.a * b.x + s.b * b.y + s.c;
        if ((da > 1e-6 && db < -1e-6) || (da < -1e-6 && db > 1e-6)) cuts.push_back({e, pnt});
    }
    if (cuts.empty()) return;

    // One node per point, shared by every edge cut there.
    std::vector<std::pair<int, int>> nodeOf;  // (point, node)
    std::vector<std::vector<int>> around;     // edges at each new node
    std::unordered_map<std::uint64_t, int> slotOf;
    for (const Cut& c : cuts) {
        const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(t_.ix[c.pnt])) << 32) |
                                  static_cast<std::uint32_t>(t_.iy[c.pnt]);
        const auto found = slotOf.find(key);
        int slot = found == slotOf.end() ? -1 : found->second;
        if (slot < 0) {
            vrNode node;
            node.x = pts[c.pnt].x;
            node.y = pts[c.pnt].y;
            node.r = 0.0;
            node.pnt = c.pnt;
            node.edge = c.edge;
            t_.nodes.push_back(node);
            nodeOf.emplace_back(c.pnt, static_cast<int>(t_.nodes.size()) - 1);
            around.emplace_back();
            slot = static_cast<int>(nodeOf.size()) - 1;
            slotOf.emplace(key, slot);
        }
        const int f = SplitEdge(c.edge, nodeOf[slot].second);
        around[slot].push_back(c.edge);
        around[slot].push_back(f);
    }
    // Order the edges at each new node counterclockwise (they are straight lines).
    for (std::size_t k = 0; k < nodeOf.size(); ++k) {
        const int m = nodeOf[k].second;
        std::vector<int>& list = around[k];
        const vrNode& c = t_.nodes[m];
        std::vector<std::pair<double, int>> byAngle;
        for (int g : list) {
            const vrNode& o = t_.nodes[OtherNode(g, m)];
            byAngle.emplace_back(std::atan2(o.y - c.y, o.x - c.x), g);
        }
        std::sort(byAngle.begin(), byAngle.end());
        const std::size_t n = byAngle.size();
        for (std::size_t i = 0; i < n; ++i) {
            vrEdge& g = t_.edges[byAngle[i].second];
            const int ccw = byAngle[(i + 1) % n].second, cw = byAngle[(i + n - 1) % n].second;
            if (g.n1 == m) {
                g.s_ccw = ccw;
                g.s_cw = cw;
            } else {
                g.e_ccw = ccw;
                g.e_cw = cw;
            }
        }
    }
}

int vrVoronoiEngine::SideOfEdge(int e) const {
    const vrEdge& ed = t_.edges[e];
    const vrNode& a = t_.nodes[ed.n1];
    const vrNode& b = t_.nodes[ed.n2];
    // An edge next to a segment lies wholly on one side of the segment's line: take
    // the node farther from it.
    const int seg = ed.ltype == vrSEG ? ed.lft : (ed.rtype == vrSEG ? ed.rgt : -1);
    if (seg >= 0) {
        const vrSegment& s = t_.segments[seg];
        const double da = s.a * a.x + s.b * a.y + s.c;
        const double db = s.a * b.x + s.b * b.y + s.c;
        const double d = std::fabs(da) > std::fabs(db) ? da : db;
        if (d > 1e-9) return 1;
        if (d < -1e-9) return -1;
        return 0;
    }
    // Between two points: the sector of the point's segments the edge lies in.
    const double qx = 0.5 * (a.x + b.x), qy = 0.5 * (a.y + b.y);
    for (int site : {ed.lft, ed.rgt}) {
        if (site < 0) continue;
        const int first = pointSegStart_[site], last = pointSegStart_[site + 1];
        const vrPoint& p = t_.points[site];
        const double vx = qx - p.x, vy = qy - p.y;
        if (last - first == 1) {
            const int code = pointSegs_[first];
            const vrSegment& s = t_.segments[code >> 1];
            const double dx = t_.points[s.i2].x - t_.points[s.i1].x;
            const double dy = t_.points[s.i2].y - t_.points[s.i1].y;
            const double c = dx * vy - dy * vx;
            if (c > 0.0) return 1;
            if (c < 0.0) return -1;
            continue;
        }
        if (last - first < 2) continue;
        // The ray just clockwise of q: outgoing means q is on its left.
        const double aq = std::atan2(vy, vx);
        double best = DBL_MAX;
        int bestSide = 0;
        for (int k = first; k < last; ++k) {
            const int code = pointSegs_[k];
            const vrSegment& s = t_.segments[code >> 1];
            const bool outgoing = (code & 1) == 0;
            const vrPoint& o = t_.points[outgoing ? s.i2 : s.i1];
            double diff = aq - std::atan2(o.y - p.y, o.x - p.x);
            while (diff < 0.0) diff += 2.0 * kPi;
            while (diff >= 2.0 * kPi) diff -= 2.0 * kPi;
            if (diff < best) {
                best = diff;
                bestSide = outgoing ? 1 : -1;
            }
        }
        if (bestSide != 0) return bestSide;
    }
    return 0;
}

int vrVoronoiEngine::InitializeEdgeData(bool allEdges, bool leftSide, bool rightSide, double clearanceLimit) {
    t_.edgeList.clear();
    if (!computed_) return 0;
    BuildPointSegmentIndex();

    const double limit = clearanceLimit > 0.0 ? (squared_ ? clearanceLimit * clearanceLimit : clearanceLimit) : 0.0;
    const int count = static_cast<int>(t_.edges.size());
    t_.edgeList.reserve(count);
    for (int e = 0; e < count; ++e) {
        const vrEdge& ed = t_.edges[e];
        if (ed.del || ed.n1 < 0 || ed.n2 < 0 || IsFrameEdge(e)) continue;
        if (limit > 0.0 && t_.nodes[ed.n1].r > limit && t_.nodes[ed.n2].r > limit) continue;
        if (!allEdges) {
            const int side = SideOfEdge(e);
            const bool take = side == 0 ? (leftSide || rightSide) : (side > 0 ? leftSide : rightSide);
            if (!take) continue;
        }
        t_.edgeList.push_back(e);
    }
    return static_cast<int>(t_.edgeList.size());
}

void vrVoronoiEngine::BuildPointSegmentIndex() {
    // For each point the segments that start (code 2 s) or end (2 s + 1) there.
    const int np = static_cast<int>(t_.points.size());
    pointSegStart_.assign(np + 1, 0);
    for (const vrSegment& s : t_.segments) {
        if (s.dropped) continue;
        ++pointSegStart_[s.i1 + 1];
        ++pointSegStart_[s.i2 + 1];
    }
    for (int i = 0; i < np; ++i) pointSegStart_[i + 1] += pointSegStart_[i];
    pointSegs_.assign(pointSegStart_[np], 0);
    {
        std::vector<int> fill(pointSegStart_.begin(), pointSegStart_.end() - 1);
        for (int k = 0; k < static_cast<int>(t_.segments.size()); ++k) {
            const vrSegment& s = t_.segments[k];
            if (s.dropped) continue;
            pointSegs_[fill[s.i1]++] = 2 * k;
            pointSegs_[fill[s.i2]++] = 2 * k + 1;
        }
    }
}

// ---- offset curves ------------------------------------------------------------------------

// The curve at clearance d inside the cell of a site s is the level set of the
// distance to s. Walk the cell's boundary with s on the right: the clearance
// climbs through d where the curve leaves the boundary into the cell, and falls
// through d where it meets the boundary again. There the curve passes into the
// neighbouring cell, whose boundary, walked with that neighbour on the right,
// runs the same edge the other way and so climbs through d at the same point.
// A cycle of climbs is one closed curve. Climbing means c(from) < d <= c(to):
// every crossing belongs to exactly one oriented edge, also at a node exactly at d.
// Positions are in engine units, where the input is rounded to whole units.
const std::vector<vrOffsetCurve>& vrVoronoiEngine::ComputeOffsets(double distance, bool left) {
    offsets_.clear();
    if (!computed_) Fail("API_ComputeOff: VD not known or not up-to-date!");
    SplitPointEdges();
    BuildPointSegmentIndex();

    const int count = static_cast<int>(t_.edges.size());
    // Usable edges: live, not of the frame, on the asked side.
    std::vector<char> usable(count, 0);
    for (int e = 0; e < count; ++e) {
        const vrEdge& ed = t_.edges[e];
        if (ed.del || ed.n1 < 0 || ed.n2 < 0 || IsFrameEdge(e)) continue;
        const int side = SideOfEdge(e);
        usable[e] = side == 0 || (side > 0) == left;
    }
    const double d = distance;
    // Oriented edge o = 2 e (n1 -> n2) or 2 e + 1 (n2 -> n1).
    auto from = [&](int o) { return (o & 1) ? t_.edges[o >> 1].n2 : t_.edges[o >> 1].n1; };
    auto to = [&](int o) { return (o & 1) ? t_.edges[o >> 1].n1 : t_.edges[o >> 1].n2; };
    auto climbs = [&](int o) { return NodeClearance(from(o)) < d && d <= NodeClearance(to(o)); };
    auto element = [&](int o) {
        const vrEdge& ed = t_.edges[o >> 1];
        vrOffsetElement el;
        // Walking n1 -> n2 the right site is rgt; the other way lft.
        el.site = (o & 1) ? ed.lft : ed.rgt;
        el.kind = (o & 1) ? ed.ltype : ed.rtype;
        el.edge = o >> 1;
        PointAtClearance(el.edge, d, true, el.x, el.y);
        return el;
    };
    // From a climbing oriented edge, the falling one further round the same cell,
    // given back as its reverse (which climbs); -1 when the cell's walk leaves the
    // usable edges or does not close.
    auto next = [&](int o) {
        int e = o >> 1, node = to(o);
        for (int steps = 0; steps < count; ++steps) {
            const int f = NextEdgeAt(e, node, true);
            if (f < 0 || f >= count) return -1;
            const int of = t_.edges[f].n1 == node ? 2 * f : 2 * f + 1;
            // The walk may pass far edges (an outer cell runs out to the frame);
            // only the crossing itself must be on the asked side.
            const int back = of ^ 1;
            if (climbs(back)) return usable[f] ? back : -1;
            e = f;
            node = to(of);
        }
        return -1;
    };

    std::vector<char> used(2 * static_cast<std::size_t>(count), 0);
    for (int o = 0; o < 2 * count; ++o) {
        if (used[o] || !usable[o >> 1] || !climbs(o)) continue;
        vrOffsetCurve curve;
        int cur = o;
        bool closed = false;
        while (!used[cur]) {
            used[cur] = 1;
            const vrOffsetElement el = element(cur);
            if (el.kind == vrPNT ? IsFramePoint(el.site) : el.site < 0) break;
            curve.push_back(el);
            const int n = next(cur);
            if (n < 0) break;
            if (n == o) {
                closed = true;
                break;
            }
            cur = n;
        }
        // A curve shrunk onto one node (the distance is exactly a local maximum
        // of the clearance) encloses nothing.
        const bool degenerate = std::all_of(curve.begin(), curve.end(), [&](const vrOffsetElement& el) {
            return std::fabs(el.x - curve[0].x) < 1.0 && std::fabs(el.y - curve[0].y) < 1.0;
        });
        if (closed && !degenerate) offsets_.push_back(std::move(curve));
    }
    return offsets_;
}

void vrVoronoiEngine::FreeOffsets() { offsets_.clear(); offsets_.shrink_to_fit(); }

// ---- edge geometry ------------------------------------------------------------------------

void vrVoronoiEngine::PointAtClearance(int e, double r, bool nearN1, double& x, double& y) const {
    const vrEdge& ed = t_.edges[e];
    const vrNode& a = t_.nodes[ed.n1];
    const vrNode& b = t_.nodes[ed.n2];
    const double ra = squared_ ? std::sqrt(a.r) : a.r;
    const double rb = squared_ ? std::sqrt(b.r) : b.r;
    const double lo = std::min(ra, rb), hi = std::max(ra, rb);
    if (!(r > lo)) {
        const vrNode& n = ra <= rb ? a : b;
        x = n.x;
        y = n.y;
        return;
    }
    if (!(r < hi)) {
        const vrNode& n = ra >= rb ? a : b;
        x = n.x;
        y = n.y;
        return;
    }

    // Candidates on the edge's curve at clearance r; the one inside the edge's span
    // (and nearer n1 or n2 as asked when both are).
    double cx[2], cy[2];
    int count = 0;
    if (ed.ltype == vrSEG && ed.rtype == vrSEG) {
        // The distance to both lines grows linearly along their bisector.
        const double t = (r - ra) / (rb - ra);
        x = a.x + t * (b.x - a.x);
        y = a.y + t * (b.y - a.y);
        return;
    }
    if (ed.ltype == vrPNT && ed.rtype == vrPNT) {
        const vrPoint& p = t_.points[ed.lft];
        const vrPoint& q = t_.points[ed.rgt];
        const double mx = 0.5 * (p.x + q.x), my = 0.5 * (p.y + q.y);
        const double dx = q.x - p.x, dy = q.y - p.y;
        const double len = std::hypot(dx, dy);
        const double h = std::sqrt(std::max(0.0, r * r - 0.25 * len * len));
        const double ux = -dy / len, uy = dx / len;
        cx[0] = mx + h * ux;
        cy[0] = my + h * uy;
        cx[1] = mx - h * ux;
        cy[1] = my - h * uy;
        count = 2;
    } else if (ed.ltype != vrARC && ed.rtype != vrARC) {
        const vrPoint& p = t_.points[ed.ltype == vrPNT ? ed.lft : ed.rgt];
        const vrSegment& s = t_.segments[ed.ltype == vrSEG ? ed.lft : ed.rgt];
        // On the parallel to the line at distance r on the point's side, at
        // distance r from the point.
        const double dp = s.a * p.x + s.b * p.y + s.c;
        // The edge lies on the point's side of the line; a point on the line (an
        // end of the segment) has its perpendicular on either side: the edge's
        // farther node tells which.
        const double da = s.a * a.x + s.b * a.y + s.c, db = s.a * b.x + s.b * b.y + s.c;
        const double dn = std::fabs(da) > std::fabs(db) ? da : db;
        const double side = std::fabs(dp) > 0.5 ? (dp > 0.0 ? 1.0 : -1.0) : (dn >= 0.0 ? 1.0 : -1.0);
        const double h = dp - side * r;  // the point's distance from that parallel
        const double fx = p.x - h * s.a, fy = p.y - h * s.b;
        const double w = std::sqrt(std::max(0.0, r * r - h * h));
        cx[0] = fx + w * s.b;
        cy[0] = fy - w * s.a;
        cx[1] = fx - w * s.b;
        cy[1] = fy + w * s.a;
        count = 2;
    }
    if (count == 0) {
        const double t = (r - ra) / (rb - ra);
        x = a.x + t * (b.x - a.x);
        y = a.y + t * (b.y - a.y);
        return;
    }
    // Prefer the candidate nearest the chord n1-n2: the edge bulges off its chord
    // by far less than the other branch of its curve lies from it (a projection
    // onto the chord alone can take the wrong branch, which may project inside).
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double ll = ex * ex + ey * ey;
    int pick = -1;
    double bestScore = DBL_MAX;
    for (int k = 0; k < count; ++k) {
        const double t = ll > 0.0 ? ((cx[k] - a.x) * ex + (cy[k] - a.y) * ey) / ll : 0.0;
        const double tc = std::clamp(t, 0.0, 1.0);
        const double off = std::hypot(cx[k] - a.x - tc * ex, cy[k] - a.y - tc * ey);
        const double score = off + (nearN1 ? t : 1.0 - t) * 1e-9 * std::sqrt(ll);
        if (score < bestScore) {
            bestScore = score;
            pick = k;
        }
    }
    x = cx[pick];
    y = cy[pick];
}

// ---- the process-wide engine -----------------------------------------------------------

vrVoronoiEngine& vrGetVoronoiEngine() { return *GlobalEngine(); }

void vrResetVoronoiEngineForTests() { GlobalEngine() = std::make_unique<vrVoronoiEngine>(); }
