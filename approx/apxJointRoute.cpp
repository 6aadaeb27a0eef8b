#include "apxJointRoute.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ctime>

#include "apxApproximator.h"
#include "apxMedialAxis.h"
#include "apxRun.h"

namespace apx {

namespace {

thread_local double diagramSeconds = 0.0;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Computes the diagram, its time counted in diagramSeconds.
bool TimedDiagram(vrVoronoiEngine& engine, double frame, bool clean, double arcTolerance) {
    const double t0 = ThreadSeconds();
    const bool ok = engine.ComputeVD(true, frame, clean, arcTolerance) && engine.IsComputed();
    diagramSeconds += ThreadSeconds() - t0;
    return ok;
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

private:
    int PointAt(Vec2 p, const vrSiteData& data) {
        if (last_ >= 0 && p == lastPos_) return last_;
        return engine_.AddPoint(p.x, p.y, data);
    }
    vrVoronoiEngine& engine_;
    int last_ = -1;
    Vec2 lastPos_;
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

double JointDiagramSeconds() { return diagramSeconds; }
void ResetJointDiagramSeconds() { diagramSeconds = 0.0; }

int SharedCurve(int a, int b, int c, int e) {
    if (a != -1 && (a == c || a == e)) return a;
    if (b != -1 && (b == c || b == e)) return b;
    return -1;
}

JointRoute::JointRoute(AObject& object) : object_(object) { engine_.SetQuiet(true); }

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
    if (!TimedDiagram(engine_, frame, false, 0.0)) return false;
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
        ChainFeeder feed(engine_);
        int side = lists_.side1Last >= 0 ? 1 : 0;
        for (std::size_t i = 0; i < lists_.pieces.size(); ++i) {
            const vw::BandPiece& p = lists_.pieces[i];
            const vrSiteData data{side, p.refA, p.refB};
            if (p.kind == 0) {
                feed.Polyline({p.start, p.end}, data);
            } else {
                const bool outside = side == 0 ? object_.m_dr > 0.0 : object_.m_dl < 0.0;
                feed.Polyline(vw::ArcPieceChordPoints(p, t, outside), data);
            }
            if (static_cast<int>(i) == lists_.side1Last) side = 0;
        }
    }
    for (int side : {1, 0}) {
        for (const auto& bp : lists_.points[side]) engine_.AddPoint(bp.pos.x, bp.pos.y, {side, bp.curve, -1});
        lists_.points[side].clear();
    }
    if (!TimedDiagram(engine_, 1.0, true, 0.05 * width)) return false;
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
    const auto& edges = engine_.Edges();
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const vrEdge& ed = edges[i];
        if (ed.del || ed.lft == -1 || ed.rgt == -1) continue;
        const vrSiteData& l = SiteData(engine_, ed.lft, ed.ltype);
        const vrSiteData& r = SiteData(engine_, ed.rgt, ed.rtype);
        const bool ls = (l.side & 0xff) != 0, rs = (r.side & 0xff) != 0;
        if (ls == rs) continue;
        const int k = SharedCurve(l.refA, l.refB, r.refA, r.refB);
        if (k < 1 || k > static_cast<int>(object_.curves.size())) continue;
        Curve& c = *object_.curves[k - 1];
        c.voronoiRef[1] = static_cast<int>(i);
        c.voronoiFlag[0] = ls;
    }
}

bool RunJointCurves(AObject& object) {
    if (!(object.m_dl - object.m_dr >= 4e-6)) return false;
    for (auto& c : object.curves)
        if (!c->IsClosed()) return false;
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

}  // namespace apx
