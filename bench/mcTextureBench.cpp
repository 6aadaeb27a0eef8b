// Clipping a full-sheet texture to a traced sign, beside GEOS on the same strokes
// in the same run. The texture: the stroke rows over a 2440 x 1220 mm sheet at
// the form's defaults (length 10 mm, stepover 3 mm, sliders at 50), some 465,000
// lines. The sign: twelve ragged stars of 2,000 corners each (24,000 vertices),
// as traced artwork gives. Ours: ClipStrokesToBoundary, which builds the clipping
// polygon at 10 x the units tolerance on its own heap and clips every line
// against its edge bands. GEOS: the sign as a prepared multipolygon; a line it
// contains is kept whole, one it does not touch is dropped, and the rest go
// through GEOSIntersection_r.
//
// Counters: ours_ms (the median of three runs) and geos_ms (one run: it takes
// over a minute), ratio (ours / GEOS; the target is at most 2, measured 0.011 at
// 0.9 s against 80 s), strokes, and the kept lengths of both, which agree (the
// sign's edges are straight, so both clip the same polygon).
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "mcOperationParameterData.h"
#include "mcTextureCalculation.h"
#include "tpBenchShapes.h"
#include "utRandomValue.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vrRandomStrokes.h"

namespace {

constexpr double kTol = 0.001;
constexpr int kRuns = 3;

struct Scene {
    std::vector<std::vector<gePoint2>> stars;
    std::unique_ptr<vdContourGroup> sign;
    std::unique_ptr<vdContourGroup> strokes;
};

const Scene& GetScene() {
    static const Scene scene = [] {
        Scene s;
        std::mt19937 rng(91);
        s.sign = std::make_unique<vdContourGroup>(true);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col) {
                s.stars.push_back(tp::bench::StarPoints(rng, 305 + 610 * col, 203 + 407 * row, 2000, 120, 195));
                s.sign->AddTail(tp::bench::RingOf(s.stars.back()));
            }
        utSeedRandom(1);
        mcTextureParameterData record;
        ApplyTextureSliders(record);
        vrRandomStrokes rows(geBox2({0, 0}, {2440, 1220}), record.Length, record.Stepover, record.Overlap,
                             record.Angle);
        s.strokes = rows.TakeResult();
        return s;
    }();
    return scene;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSGeometry* sign = nullptr;
    const GEOSPreparedGeometry* prepared = nullptr;
    std::vector<GEOSGeometry*> lines;

    explicit Geos(const Scene& s) {
        std::vector<GEOSGeometry*> polygons;
        for (const auto& star : s.stars) {
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(star.size() + 1), 2);
            for (std::size_t i = 0; i <= star.size(); ++i)
                GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), star[i % star.size()].x, star[i % star.size()].y);
            polygons.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0));
        }
        sign = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polygons.data(), static_cast<unsigned>(polygons.size()));
        prepared = GEOSPrepare_r(h, sign);
        for (auto pos = s.strokes->GetHeadPosition(); pos;) {
            const vdContour* c = vdContourGroup::GetNext(pos);
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 2, 2);
            GEOSCoordSeq_setXY_r(h, seq, 0, c->StartPoint2D().x, c->StartPoint2D().y);
            GEOSCoordSeq_setXY_r(h, seq, 1, c->EndPoint2D().x, c->EndPoint2D().y);
            lines.push_back(GEOSGeom_createLineString_r(h, seq));
        }
    }
    ~Geos() {
        for (GEOSGeometry* g : lines) GEOSGeom_destroy_r(h, g);
        GEOSPreparedGeom_destroy_r(h, prepared);
        GEOSGeom_destroy_r(h, sign);
        GEOS_finish_r(h);
    }
    Geos(const Geos&) = delete;
    Geos& operator=(const Geos&) = delete;

    // The kept length.
    double Clip() {
        double kept = 0;
        for (GEOSGeometry* line : lines) {
            double length = 0;
            if (GEOSPreparedContains_r(h, prepared, line) == 1) {
                GEOSLength_r(h, line, &length);
            } else if (GEOSPreparedIntersects_r(h, prepared, line) == 1) {
                GEOSGeometry* piece = GEOSIntersection_r(h, sign, line);
                if (piece) {
                    GEOSLength_r(h, piece, &length);
                    GEOSGeom_destroy_r(h, piece);
                }
            }
            kept += length;
        }
        return kept;
    }
};

double KeptLength(const vdContourGroup* pieces) {
    double kept = 0;
    if (!pieces) return kept;
    for (auto pos = pieces->GetHeadPosition(); pos;) kept += vdContourGroup::GetNext(pos)->Length();
    return kept;
}

void BM_ClipTextureToSign(benchmark::State& state) {
    const Scene& scene = GetScene();
    Geos geos(scene);
    double oursKept = 0, geosKept = 0, ours = 0, theirs = 0;
    for (auto _ : state) {
        std::vector<double> ourRuns, geosRuns;
        for (int run = 0; run < kRuns; ++run) {
            mcStrokeClipOutcome outcome;
            const auto a = tp::bench::Clock::now();
            std::unique_ptr<vdContourGroup> kept = ClipStrokesToBoundary(*scene.strokes, *scene.sign, kTol, {}, outcome);
            ourRuns.push_back(tp::bench::Seconds(a, tp::bench::Clock::now()));
            oursKept = KeptLength(kept.get());
        }
        const auto b = tp::bench::Clock::now();
        geosKept = geos.Clip();
        geosRuns.push_back(tp::bench::Seconds(b, tp::bench::Clock::now()));
        ours = Median(ourRuns);
        theirs = Median(geosRuns);
    }
    state.counters["ours_ms"] = ours * 1000;
    state.counters["geos_ms"] = theirs * 1000;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["strokes"] = scene.strokes->Count();
    state.counters["ours_kept_mm"] = oursKept;
    state.counters["geos_kept_mm"] = geosKept;
}
BENCHMARK(BM_ClipTextureToSign)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
