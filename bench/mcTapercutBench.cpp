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
//
// BM_TapercutTextLine carves a line of 130 characters of DejaVu Sans at 20 mm cap
// height (one diagram per glyph) with the same V-bit: letters, unlike the page's
// round shapes, are made of curves and corners whose medial edges the carving
// must follow in depth. Counter: moves.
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
#include "tpBenchTools.h"
#include "fnFont.h"
#include "geMatrix.h"
#include "psProcess.h"
#include "psTempFolder.h"
#include "tpBenchShapes.h"
#include "txtLine.h"
#include "txtTtfFont.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"
#include "vdContourTransform.h"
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

// One group per glyph cell of the page's contours (borrowed), appended to the
// list; the number of groups.
std::size_t AddGlyphGroups(vdContourGroup& page, vdContourGroupList& list) {
    std::map<std::pair<int, int>, std::unique_ptr<vdContourGroup>> glyphs;
    for (auto pos = page.GetHeadPosition(); pos;) {
        vdContour* c = vdContourGroup::GetNext(pos);
        auto& g = glyphs[GlyphCell(*c)];
        if (!g) g = std::make_unique<vdContourGroup>(false);
        g->AddTail(c);
    }
    for (auto& [cell, g] : glyphs) list.AddTail(std::move(g));
    return glyphs.size();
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

// Bytes of move stream in the carving's children.
std::size_t MoveBytes(const mcTapercutResult& r) {
    std::size_t moves = 0;
    for (std::size_t i = 0; i < r.carving->GetChildCount(); ++i) moves += r.carving->GetChild(i)->GetMoveDataSize();
    return moves;
}

double ProcessorSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// A 60 degree V-bit of the diameter, no flat bottom, tolerance 0.01 mm.
struct Carving {
    explicit Carving(double diameter) : vbit(60.0, Data(diameter)) {
        record.ToolpathName = "V-Carve";
        record.Tolerance = 0.01;
        clearance.Tolerance = 0.01;
    }
    static mcToolData Data(double diameter) {
        mcToolData d = tp::bench::ToolData(diameter, 20);
        d.Stepover = 0.5;
        d.ClearStepover = 0.5;
        return d;
    }
    mcTapercutJob Job(vdContourGroupList& list, vdContourGroup& all) const {
        mcTapercutJob job;
        job.name = record.ToolpathName;
        job.groups = &list;
        job.outerGroupCount = list.Count();
        job.allContours = &all;
        job.record = &record;
        job.clearanceRecord = &clearance;
        job.sequencing = &sequencing;
        job.posData = &pos;
        job.carvingTool = &vbit;
        return job;
    }
    const mcVBitTool vbit;
    mcTapercutParameterData record;
    mcPocketParameterData clearance;
    mcSequencingData sequencing;
    mcToolpathPosData pos;
};

void BM_TapercutTextPage(benchmark::State& state) {
    ResetAppMaterialBlock();
    auto page = tp::bench::TextPage();
    const double reference = ReferenceSeconds(*page);

    const Carving carving(12.0);

    double total = 0, diagrams = 0;
    std::size_t moves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy each round: the diagrams orient the contours they read.
        auto work = page->Clone();
        vdContourGroupList list(true);
        AddGlyphGroups(*work, list);
        const mcTapercutJob job = carving.Job(list, *work);
        state.ResumeTiming();

        const double t0 = ProcessorSeconds();
        mcTapercutResult r = CalculateTapercutToolpath(job);
        total += ProcessorSeconds() - t0;
        diagrams += r.diagramSeconds;
        if (r.outcome != mcTapercutOutcome::Built) {
            state.SkipWithError("the carving failed");
            break;
        }
        moves = MoveBytes(r);
        benchmark::DoNotOptimize(moves);
    }
    const double ours = state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0.0;
    state.counters["ref_s"] = reference;
    state.counters["ratio"] = reference > 0 ? ours / reference : -1.0;
    state.counters["diagram_share"] = total > 0 ? diagrams / total : 0.0;
    state.counters["moves"] = static_cast<double>(moves);
}

// The page tiled n times (1, 4 or 16: a square of pages), glyph by glyph as above:
// the carving should grow with the page count, not faster. Counters: glyphs,
// per_page_vs_1x (processor seconds per page against the single page's, 1.0 when
// the carving grows linearly), moves.
void BM_TapercutPages(benchmark::State& state) {
    ResetAppMaterialBlock();
    const int pages = static_cast<int>(state.range(0));
    const int side = pages == 16 ? 4 : pages == 4 ? 2 : 1;
    const auto one = tp::bench::TextPage();
    auto page = std::make_unique<vdContourGroup>(true);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            auto tile = one->Clone();
            const geMatrix3 m = TranslationMatrix2D(geVector2{240.0 * i, 200.0 * j});
            for (auto pos = tile->GetHeadPosition(); pos;) Transform(*vdContourGroup::GetNext(pos), m);
            page->AppendGroup(std::move(tile));
        }
    const Carving carving(12.0);
    static double singlePage = 0.0;
    double total = 0;
    std::size_t moves = 0, glyphCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto work = page->Clone();
        vdContourGroupList list(true);
        glyphCount = AddGlyphGroups(*work, list);
        const mcTapercutJob job = carving.Job(list, *work);
        state.ResumeTiming();

        const double t0 = ProcessorSeconds();
        mcTapercutResult r = CalculateTapercutToolpath(job);
        total += ProcessorSeconds() - t0;
        if (r.outcome != mcTapercutOutcome::Built) {
            state.SkipWithError("the carving failed");
            break;
        }
        moves = MoveBytes(r);
        benchmark::DoNotOptimize(moves);
    }
    const double perPage = state.iterations() > 0 ? total / static_cast<double>(state.iterations()) / pages : 0.0;
    if (pages == 1) singlePage = perPage;
    state.counters["glyphs"] = static_cast<double>(glyphCount);
    state.counters["per_page_vs_1x"] = singlePage > 0 ? perPage / singlePage : -1.0;
    state.counters["moves"] = static_cast<double>(moves);
}

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLine =
    "Sphinx of black quartz, judge my vow. The quick brown fox jumps over the lazy dog 012345! "
    "Pack my box with five dozen liquor jugs.";
static_assert(std::char_traits<char>::length(kLine) == 130);

// The line's glyphs, 20 mm high, each a group of its own, a tenth of the height apart.
std::unique_ptr<vdContourGroupList> TextLine(vdContourGroup& all) {
    const std::unique_ptr<fnFontSet> set = fnFontSet::FromFiles({kDejaVu});
    txtTtfFont font("DejaVu Sans", 400, false, set.get());
    if (font.IsInvalid()) return nullptr;
    auto list = std::make_unique<vdContourGroupList>(true);
    double x = 0.0;
    for (const char* c = kLine; *c; ++c) {
        std::unique_ptr<txtChar> ch = font.GetChar(*c, nullptr);
        if (!ch || !ch->GetOutline() || ch->GetOutline()->IsEmpty()) {
            x += 6.0;
            continue;
        }
        std::unique_ptr<vdContourGroup> g = ch->GetOutline()->Clone();
        geBox2 box = g->BoundingBox2D();
        const geMatrix3 m =
            TranslationMatrix2D(geVector2{x - 20.0 * box.MinX, 0.0}) * ScalingMatrix2D(geVector2{20.0, 20.0});
        for (auto pos = g->GetHeadPosition(); pos;) {
            vdContour* contour = vdContourGroup::GetNext(pos);
            Transform(*contour, m);
            all.AddTail(contour);
        }
        x += 20.0 * (box.MaxX - box.MinX) + 2.0;
        list->AddTail(std::move(g));
    }
    return list;
}

void BM_TapercutTextLine(benchmark::State& state) {
    ResetAppMaterialBlock();
    const Carving carving(40.0);
    std::size_t moves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vdContourGroup all(false);
        std::unique_ptr<vdContourGroupList> list = TextLine(all);
        if (!list) {
            state.SkipWithError("DejaVu Sans is missing (fonts-dejavu-core)");
            break;
        }
        const mcTapercutJob job = carving.Job(*list, all);
        state.ResumeTiming();
        mcTapercutResult r = CalculateTapercutToolpath(job);
        if (r.outcome != mcTapercutOutcome::Built) {
            state.SkipWithError("the carving failed");
            break;
        }
        moves = MoveBytes(r);
        benchmark::DoNotOptimize(moves);
    }
    state.counters["moves"] = static_cast<double>(moves);
}

}  // namespace

BENCHMARK(BM_TapercutTextLine)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);
BENCHMARK(BM_TapercutTextPage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_TapercutPages)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

BENCHMARK_MAIN();
