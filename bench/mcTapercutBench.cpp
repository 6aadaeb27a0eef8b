// V-groove carving of a page of text, from contours to move streams, against a
// brute-force carving of the same page: NumPy/SciPy rasterise the glyphs at
// 0.05 mm cells and take the Euclidean distance transform, depth = distance /
// tan 30 degrees (what a 60 degree V-bit reaches at each cell).
//
// The page is tp::bench::TextPage() (1,000 glyphs), carved glyph by glyph (one
// Voronoi diagram each, as the calculation does for several outer boundaries)
// with a 60 degree V-bit and no flat bottom. The reference runs once per process
// through platform/process with Debian's python3, one thread, and times itself
// in processor seconds. Counters: ref_s (the reference's processor seconds),
// ratio (ours / the reference, target at most 0.5), diagram_share (the share of
// ours spent building diagrams), moves (bytes of move stream).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "mcCompositeToolpath.h"
#include "mcMaterialBlock.h"
#include "mcOperationParameterData.h"
#include "mcPocketParameterData.h"
#include "mcSequencingData.h"
#include "mcTapercutCalculation.h"
#include "mcToolKinds.h"
#include "mcToolpathPosData.h"
#include "psProcess.h"
#include "psTempFolder.h"
#include "tpBenchShapes.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"
#include "vdSpan.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr int kArcSamples = 16;  // points per arc span handed to the rasteriser

// Reads rings ("ring x y x y ...", holes after their outline) and prints the
// processor seconds of rasterising and the distance transform.
const char* kReference = R"(
import sys, time, math
import numpy as np
from scipy import ndimage
from PIL import Image, ImageDraw
cell = 0.05
rings = [list(map(float, l.split()[1:])) for l in open(sys.argv[1]) if l.startswith('ring')]
xs = [v for r in rings for v in r[0::2]]; ys = [v for r in rings for v in r[1::2]]
x0, y0 = min(xs) - 1, min(ys) - 1
w = int(math.ceil((max(xs) + 1 - x0) / cell)); h = int(math.ceil((max(ys) + 1 - y0) / cell))
t0 = time.process_time()
img = Image.new('1', (w, h), 0)
draw = ImageDraw.Draw(img)
for r in rings:
    pts = [((r[i] - x0) / cell, (r[i + 1] - y0) / cell) for i in range(0, len(r), 2)]
    area = sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1] for i in range(len(pts)))
    draw.polygon(pts, fill=1 if area > 0 else 0)
inside = np.array(img, dtype=bool)
depth = ndimage.distance_transform_edt(inside) * cell / math.tan(math.radians(30))
t1 = time.process_time()
print(t1 - t0, float(depth.max()), int(inside.sum()))
)";

// Glyph of a contour: the page puts one glyph in each 6 x 8 mm cell.
std::pair<int, int> GlyphCell(const vdContour& c) {
    const geBox2& b = c.BoundingBox2D();
    return {static_cast<int>(std::floor(0.5 * (b.MinX + b.MaxX) / 6.0)),
            static_cast<int>(std::floor(0.5 * (b.MinY + b.MaxY) / 8.0))};
}

void WriteRings(const vdContourGroup& page, const std::string& path) {
    std::ofstream out(path);
    for (auto pos = page.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        out << "ring";
        for (auto sp = c->GetHeadPosition(); sp;) {
            const vdSpan* s = c->GetNext(sp);
            const int n = s->IsArcType() ? kArcSamples : 1;
            for (int i = 0; i < n; ++i) {
                const gePoint2 p = s->PointAtParameter(static_cast<double>(i) / n, 1e-4);
                out << ' ' << p.x << ' ' << p.y;
            }
        }
        out << '\n';
    }
}

// The reference's processor seconds, run once; negative when it cannot run.
double ReferenceSeconds(const vdContourGroup& page) {
    static double seconds = [&] {
        psTempFolder folder;
        if (!folder.IsValid()) return -1.0;
        const std::string rings = folder.Folder() + "/rings.txt", script = folder.Folder() + "/ref.py",
                          out = folder.Folder() + "/out.txt";
        WriteRings(page, rings);
        std::ofstream(script) << kReference;
        psCommand cmd;
        cmd.argv = {kPython, script, rings};
        cmd.stdoutPath = out;
        cmd.environment = {"OMP_NUM_THREADS=1", "OPENBLAS_NUM_THREADS=1", "MKL_NUM_THREADS=1"};
        psProcess p;
        std::string error;
        if (!p.Start(cmd, error) || p.Wait(600000, {}) != psWaitResult::Exited || p.ExitCode() != 0) return -1.0;
        double s = -1.0;
        std::ifstream(out) >> s;
        return s;
    }();
    return seconds;
}

double ProcessorSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void BM_TapercutTextPage(benchmark::State& state) {
    ResetAppMaterialBlock();
    auto page = tp::bench::TextPage();
    const double reference = ReferenceSeconds(*page);

    mcToolData d;
    d.InMM = true;
    d.ToolDia = 12;
    d.Stepdown = 20;
    d.Stepover = 0.5;
    d.ClearStepover = 0.5;
    d.FeedRate = 1000;
    d.PlungeRate = 300;
    const mcVBitTool vbit(60.0, d);
    mcTapercutParameterData record;
    record.ToolpathName = "V-Carve";
    record.Tolerance = 0.01;
    mcPocketParameterData clearance;
    clearance.Tolerance = 0.01;
    mcSequencingData sequencing;
    mcToolpathPosData pos;

    double total = 0, diagrams = 0;
    std::size_t moves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy each round: the diagrams orient the contours they read.
        auto work = page->Clone();
        std::map<std::pair<int, int>, std::unique_ptr<vdContourGroup>> glyphs;
        for (auto pos2 = work->GetHeadPosition(); pos2;) {
            vdContour* c = vdContourGroup::GetNext(pos2);
            auto& g = glyphs[GlyphCell(*c)];
            if (!g) g = std::make_unique<vdContourGroup>(false);
            g->AddTail(c);
        }
        vdContourGroupList list(true);
        for (auto& [cell, g] : glyphs) list.AddTail(std::move(g));
        mcTapercutJob job;
        job.name = record.ToolpathName;
        job.groups = &list;
        job.outerGroupCount = list.Count();
        job.allContours = work.get();
        job.record = &record;
        job.clearanceRecord = &clearance;
        job.sequencing = &sequencing;
        job.posData = &pos;
        job.carvingTool = &vbit;
        state.ResumeTiming();

        const double t0 = ProcessorSeconds();
        mcTapercutResult r = CalculateTapercutToolpath(job);
        total += ProcessorSeconds() - t0;
        diagrams += r.diagramSeconds;
        if (r.outcome != mcTapercutOutcome::Built) {
            state.SkipWithError("the carving failed");
            break;
        }
        moves = 0;
        for (std::size_t i = 0; i < r.carving->GetChildCount(); ++i) moves += r.carving->GetChild(i)->GetMoveDataSize();
        benchmark::DoNotOptimize(moves);
    }
    const double ours = state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0.0;
    state.counters["ref_s"] = reference;
    state.counters["ratio"] = reference > 0 ? ours / reference : -1.0;
    state.counters["diagram_share"] = total > 0 ? diagrams / total : 0.0;
    state.counters["moves"] = static_cast<double>(moves);
}

}  // namespace

BENCHMARK(BM_TapercutTextPage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

BENCHMARK_MAIN();
