// A trim click on a 200-segment polyline crossed by 10,000 of 100,000 lines:
// the trim tool finds the cuts nearest the click on each side among every
// crossing and removes the piece between them, against GEOS finding the same
// crossings (an STRtree query with the polyline's box, then a prepared
// intersects test and the crossing point of each candidate line). Target: the
// trim within 3x GEOS in the same run.
//
// Before timing, the kept parts' ends are checked against the crossings GEOS
// finds nearest the click on each side (counter "agrees" is 1 when they match
// within the trim tolerance). Each timed trim is undone, outside the timing,
// and the tool made active again so that its trim points start empty.
#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "CorvaneCadDoc.h"
#include "mcMaterialBlock.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcDesignView.h"
#include "vcSelectTool.h"
#include "vcTrimTool.h"
#include "vcViewWindow.h"
#include "vdContour.h"

namespace {

constexpr int kLines = 100000, kCrossing = 10000, kSegments = 200, kClickSpan = kSegments / 2;
constexpr double kLength = 20000.0;   // the polyline's run along x
constexpr double kZigZag = 0.2;       // its height either side of y = 0
constexpr double kCrossHalf = 1.0;    // the crossing lines run from y = -1 to 1
constexpr double kFarFrom = 10.0;     // the other lines keep above this y

struct Scene {
    std::unique_ptr<CorvaneCadDoc> doc;
    vcRecordingWindow window;
    vcDesignView view{&window};
    utUuid clickedId;
    std::vector<gePoint2> polyline;
    std::vector<std::pair<gePoint2, gePoint2>> lines;

    Scene() {
        vcRegisterSelectTool();
        vcRegisterEditingTools();
        vcTrimFormModel::autoJoinVectors = false;
        GetAppMaterialBlock().Box = geBox3(gePoint3(0, 0, 0), gePoint3(kLength, kLength, 10));
        doc = std::make_unique<CorvaneCadDoc>();
        view.SetDocument(doc.get());
        view.OnSize(800, 600, true);
        vcCadLayer* layer = doc->GetCadLayerManager().GetActiveLayer();

        for (int i = 0; i <= kSegments; ++i)
            polyline.push_back({kLength * i / kSegments, i % 2 == 0 ? -kZigZag : kZigZag});
        auto c = std::make_unique<vdContour>(0.001);
        c->AppendPoint(polyline.front());
        for (std::size_t i = 1; i < polyline.size(); ++i) c->LineTo(polyline[i]);
        auto* clicked = new vcCadContour(std::move(c));
        layer->AddObject(clicked, true);
        clickedId = clicked->GetId();

        std::mt19937 rng(7311);
        std::uniform_real_distribution<double> along(1.0, kLength - 1.0), up(kFarFrom, kLength), step(-3.0, 3.0);
        for (int i = 0; i < kLines; ++i) {
            gePoint2 a, b;
            if (i < kCrossing) {
                const double x = along(rng);
                a = {x, -kCrossHalf};
                b = {x + step(rng) * 0.1, kCrossHalf};
            } else {
                a = {along(rng), up(rng)};
                b = {a.x + step(rng), a.y + std::fabs(step(rng))};
            }
            lines.emplace_back(a, b);
            auto line = std::make_unique<vdContour>(0.001);
            line->AppendLine(a, b);
            layer->AddObject(new vcCadContour(std::move(line)), true);
        }
    }
    ~Scene() { view.SetDocument(nullptr); }

    vcCadContour* Clicked() {
        return dynamic_cast<vcCadContour*>(doc->GetCadLayerManager().GetActiveLayer()->FindObjectDeep(clickedId));
    }
    vcTrimTool& FreshTool() {
        doc->ActivateSelectTool(0, false);
        doc->SetActiveTool("vcTrimTool");
        return *dynamic_cast<vcTrimTool*>(doc->GetActiveTool());
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// The crossings of the scene's lines with the polyline through GEOS, as
// distances along the polyline.
struct GeosCrossings {
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSSTRtree* tree = GEOSSTRtree_create_r(h, 16);
    std::vector<GEOSGeometry*> lines;

    explicit GeosCrossings(const Scene& s) {
        for (const auto& [a, b] : s.lines) {
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 2, 2);
            GEOSCoordSeq_setXY_r(h, seq, 0, a.x, a.y);
            GEOSCoordSeq_setXY_r(h, seq, 1, b.x, b.y);
            lines.push_back(GEOSGeom_createLineString_r(h, seq));
            GEOSSTRtree_insert_r(h, tree, lines.back(), lines.back());
        }
    }
    ~GeosCrossings() {
        GEOSSTRtree_destroy_r(h, tree);
        for (GEOSGeometry* g : lines) GEOSGeom_destroy_r(h, g);
        GEOS_finish_r(h);
    }
    GEOSGeometry* Polyline(const std::vector<gePoint2>& pts) const {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(pts.size()), 2);
        for (std::size_t i = 0; i < pts.size(); ++i)
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), pts[i].x, pts[i].y);
        return GEOSGeom_createLineString_r(h, seq);
    }
    // Distances along the polyline of every crossing.
    std::vector<double> Find(const std::vector<gePoint2>& pts) const {
        GEOSGeometry* path = Polyline(pts);
        const GEOSPreparedGeometry* prepared = GEOSPrepare_r(h, path);
        std::vector<GEOSGeometry*> found;
        GEOSSTRtree_query_r(
            h, tree, path,
            [](void* item, void* out) {
                static_cast<std::vector<GEOSGeometry*>*>(out)->push_back(static_cast<GEOSGeometry*>(item));
            },
            &found);
        std::vector<double> at;
        for (GEOSGeometry* line : found) {
            if (GEOSPreparedIntersects_r(h, prepared, line) != 1) continue;
            GEOSGeometry* cross = GEOSIntersection_r(h, path, line);
            if (cross && GEOSGeomTypeId_r(h, cross) == GEOS_POINT) at.push_back(GEOSProject_r(h, path, cross));
            if (cross) GEOSGeom_destroy_r(h, cross);
        }
        GEOSPreparedGeom_destroy_r(h, prepared);
        GEOSGeom_destroy_r(h, path);
        return at;
    }
};

// The click: the middle of the middle span.
gePoint2 ClickPoint(const Scene& s) {
    const gePoint2 a = s.polyline[kClickSpan], b = s.polyline[kClickSpan + 1];
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

double Along(const std::vector<gePoint2>& pts, const gePoint2& p) {
    // The polyline is monotone in x: the distance to p's x along it.
    double d = 0.0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const gePoint2 a = pts[i], b = pts[i + 1];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (p.x <= b.x) return d + len * (p.x - a.x) / (b.x - a.x);
        d += len;
    }
    return d;
}

// 1 when the trim kept the polyline up to GEOS's nearest crossing on each side
// of the click, within the trim tolerance.
int TrimAgreesWithGeos(Scene& s, const GeosCrossings& geos) {
    const double click = Along(s.polyline, ClickPoint(s));
    double before = -1.0, after = 1e300;
    for (double d : geos.Find(s.polyline)) {
        if (d < click && d > before) before = d;
        if (d > click && d < after) after = d;
    }
    vcTrimTool& tool = s.FreshTool();
    tool.Trim(*s.Clicked(), kClickSpan, 0.5, &s.view, 0);
    std::vector<double> ends;
    s.doc->GetCadLayerManager().GetActiveLayer()->GetObjects().ForEach([&](vcCadObject* o) {
        const vdContour* c = o->GetContour();
        if (!c || (c->StartPoint2D().x != 0.0 && c->EndPoint2D().x != kLength)) return;
        ends.push_back(Along(s.polyline, c->StartPoint2D().x == 0.0 ? c->EndPoint2D() : c->StartPoint2D()));
    });
    s.doc->GetUndoManager()->UndoLastState(s.doc.get());
    const double t = vcTrimTool::TrimTolerance();
    if (ends.size() != 2) return 0;
    const double lo = std::min(ends[0], ends[1]), hi = std::max(ends[0], ends[1]);
    return std::fabs(lo - before) <= t && std::fabs(hi - after) <= t ? 1 : 0;
}

void BM_TrimClick(benchmark::State& state) {
    Scene& s = TheScene();
    int agrees = 0;
    {
        const GeosCrossings geos(s);
        agrees = TrimAgreesWithGeos(s, geos);
    }
    for (auto _ : state) {
        state.PauseTiming();
        vcTrimTool& tool = s.FreshTool();
        vcCadContour* clicked = s.Clicked();
        state.ResumeTiming();
        tool.Trim(*clicked, kClickSpan, 0.5, &s.view, 0);
        state.PauseTiming();
        s.doc->GetUndoManager()->UndoLastState(s.doc.get());
        state.ResumeTiming();
    }
    state.counters["agrees"] = agrees;
}
BENCHMARK(BM_TrimClick)->Unit(benchmark::kMillisecond);

void BM_GeosCrossings(benchmark::State& state) {
    Scene& s = TheScene();
    const GeosCrossings geos(s);
    std::size_t found = 0;
    for (auto _ : state) {
        found = geos.Find(s.polyline).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["crossings"] = static_cast<double>(found);
}
BENCHMARK(BM_GeosCrossings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
