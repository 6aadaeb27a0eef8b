// DXF import and export against dxflib alone on the same drawing: a generated
// 100,000-entity drawing (lines, arcs, bulged lightweight polylines and 1,000
// inserts of a 20-entity block). The import (pre-scan, parse, vectoriser, sink)
// should stay within 3x dxflib's bare parse into a do-nothing interface; the
// export within 1.5x dxflib's writer given the same polylines.
//
// BM_DxfArrayedCurve: files of a few hundred bytes whose one insert arrays a
// block of one curve; those past the contour budget should be refused in
// milliseconds, from their first cell (counter "cells"), and those under it
// read whole. "heap_MB" is what the import holds once read (glibc's count),
// "charged_MB" what its contours were charged: the first should stay about
// the second, read by a row run alone (--benchmark_filter), since the span
// pool keeps what earlier reads freed for later ones. The polyline of arcs over a half circle (10,000 vertices of
// bulge 5) builds each span as two arcs.
//
// BM_DxfWorkPerStep: what a step of the read's work (odaDrawingImport::kMaxWork)
// takes, by what it is charged for: a block of a line and an entity lying out
// of range (a polyline of 1,000 vertices, a text of 990 characters, a spline
// of 10,000 control points, a fit spline of 10,000 points, six circles of
// radius 0), arrayed so that each read does some hundred million steps, beside
// the degree-10 spline the limit is reckoned by (ten of them, in range).
// "per_step" should stay at about the spline's or below (the circles' a
// little above: each cell's line is a contour of its own, which the contour
// budget bounds), so that the limit keeps every read to some 5 s.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "odaDrawingImport.h"
#include "odaExportDxf.h"
#include "txtSupport.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vdContour.h"

namespace {

std::string Pair(int code, const std::string& value) { return std::to_string(code) + "\n" + value + "\n"; }
std::string Real(int code, double value) {
    std::ostringstream s;
    s.precision(12);
    s << value;
    return Pair(code, s.str());
}

// 32,000 lines, 32,000 arcs, 16,000 polylines, 1,000 inserts of 20 entities.
const std::string& Drawing() {
    static const std::string text = [] {
        std::string d = Pair(0, "SECTION") + Pair(2, "HEADER") + Pair(9, "$ACADVER") + Pair(1, "AC1015") +
                        Pair(0, "ENDSEC") + Pair(0, "SECTION") + Pair(2, "TABLES") + Pair(0, "TABLE") +
                        Pair(2, "LAYER") + Pair(0, "LAYER") + Pair(2, "Cuts") + Pair(70, "0") + Pair(62, "1") +
                        Pair(0, "ENDTAB") + Pair(0, "ENDSEC") + Pair(0, "SECTION") + Pair(2, "BLOCKS") +
                        Pair(0, "BLOCK") + Pair(8, "0") + Pair(2, "B") + Pair(70, "0") + Real(10, 0) + Real(20, 0) +
                        Real(30, 0);
        for (int i = 0; i < 20; ++i)
            d += Pair(0, "LINE") + Pair(8, "Cuts") + Real(10, i) + Real(20, 0) + Real(30, 0) + Real(11, i + 1) +
                 Real(21, 0.5) + Real(31, 0);
        d += Pair(0, "ENDBLK") + Pair(0, "ENDSEC") + Pair(0, "SECTION") + Pair(2, "ENTITIES");
        for (int i = 0; i < 32000; ++i) {
            const double x = (i % 200) * 5.0, y = (i / 200) * 5.0;
            d += Pair(0, "LINE") + Pair(8, "Cuts") + Real(10, x) + Real(20, y) + Real(30, 0) + Real(11, x + 3) +
                 Real(21, y + 1) + Real(31, 0);
            d += Pair(0, "ARC") + Pair(8, "Cuts") + Real(10, x) + Real(20, y + 2) + Real(30, 0) + Real(40, 1.5) +
                 Real(50, 10) + Real(51, 200);
            if (i % 2 == 0)
                d += Pair(0, "LWPOLYLINE") + Pair(8, "Cuts") + Pair(90, "4") + Pair(70, "1") + Real(10, x) +
                     Real(20, y) + Real(42, 0.3) + Real(10, x + 2) + Real(20, y) + Real(10, x + 2) + Real(20, y + 2) +
                     Real(42, -0.2) + Real(10, x) + Real(20, y + 2);
            if (i % 32 == 0)
                d += Pair(0, "INSERT") + Pair(8, "Cuts") + Pair(2, "B") + Real(10, x) + Real(20, y + 1000) +
                     Real(30, 0) + Real(50, 15);
        }
        return d + Pair(0, "ENDSEC") + Pair(0, "EOF");
    }();
    return text;
}

class NothingInterface : public DL_CreationAdapter {};

void BM_DxflibParse(benchmark::State& state) {
    for (auto _ : state) {
        std::istringstream in(Drawing());
        NothingInterface nothing;
        DL_Dxf dxf;
        dxf.in(in, &nothing);
    }
}
BENCHMARK(BM_DxflibParse)->Unit(benchmark::kMillisecond);

void BM_DxfImport(benchmark::State& state) {
    for (auto _ : state) {
        odaDrawingImport import;
        if (!import.ImportBytes(Drawing(), "bench.dxf", false)) state.SkipWithError(import.GetError().c_str());
        benchmark::DoNotOptimize(import.GetLayerManager());
    }
}
BENCHMARK(BM_DxfImport)->Unit(benchmark::kMillisecond);

// One code or value a line: block B of `entity`, inserted rows x columns 10 apart.
std::string ArrayedBlock(const std::string& entity, int rows, int columns, bool brokenHeader) {
    std::istringstream words(std::string(brokenHeader ? "0 SECTION " : "") +
                             "0 SECTION 2 BLOCKS 0 BLOCK 8 0 2 B 70 0 10 0 20 0 30 0 " + entity +
                             " 0 ENDBLK 0 ENDSEC 0 SECTION 2 ENTITIES 0 INSERT 8 0 2 B 10 0 20 0 30 0 70 " +
                             std::to_string(columns) + " 71 " + std::to_string(rows) +
                             " 44 10 45 10 0 ENDSEC 0 EOF");
    std::string word, text;
    while (words >> word) text += word + "\n";
    return text;
}

const char* const kArrayedEllipse = "0 ELLIPSE 8 0 10 0 20 0 30 0 11 1000000 21 0 31 0 40 0.5 41 0 42 6.283185307";

std::string BulgedPolyline() {
    std::string text = "0 LWPOLYLINE 8 0 90 10000 70 0";
    for (int i = 0; i < 10000; ++i) text += " 10 " + std::to_string(i) + " 20 0 42 5";
    return text;
}

void BM_DxfArrayedCurve(benchmark::State& state) {
    const char* const line = "0 LINE 8 0 10 0 20 0 30 0 11 1 21 0 31 0";
    const char* const circle = "0 CIRCLE 8 0 10 0 20 0 30 0 40 1";
    const std::string drawings[] = {
        ArrayedBlock(kArrayedEllipse, 40, 40, false), ArrayedBlock(line, 3162, 3162, false),
        ArrayedBlock(circle, 3100, 3100, true),       ArrayedBlock(kArrayedEllipse, 5, 5, false),
        ArrayedBlock(BulgedPolyline(), 2230, 1, false), ArrayedBlock(BulgedPolyline(), 100, 1, false),
        ArrayedBlock(circle, 300, 300, false)};
    const std::string& drawing = drawings[state.range(0)];
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        odaDrawingImport import;
        // The strict read, and when the file is broken the recovering one.
        const bool ok = import.ImportBytes(drawing, "arrayed.dxf", false) ||
                        (import.GetScanStatus() == odaDxfScanStatus::Invalid &&
                         import.ImportBytes(drawing, "arrayed.dxf", true));
        state.counters["read"] = ok;
        state.counters["cells"] = static_cast<double>(import.GetInsertCellsWalked());
        state.counters["heap_MB"] = (static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before)) / 1e6;
        state.counters["charged_MB"] = static_cast<double>(import.GetContourBytes()) / 1e6;
    }
}
// Ellipse 40 x 40, line 3162 x 3162, circle 3100 x 3100 behind a broken
// section (both reads), an ellipse 5 x 5 under the budget, the polyline of
// arcs 2230 x 1 (refused) and 100 x 1, and a circle 300 x 300.
BENCHMARK(BM_DxfArrayedCurve)->DenseRange(0, 6)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string Repeated(int n, const std::function<std::string(int)>& item) {
    std::string text;
    for (int i = 0; i < n; ++i) text += item(i);
    return text;
}

void BM_DxfWorkPerStep(benchmark::State& state) {
    const std::string line = "0 LINE 8 0 10 0 20 0 30 0 11 1 21 0 31 0 ";
    const auto far = [](int i) { return "10 2e9 20 " + std::to_string(i) + " 30 0 "; };
    std::string spline = "0 SPLINE 8 0 70 8 71 3 72 10004 73 10000 74 0 " +
                         Repeated(10004, [](int i) { return "40 " + std::to_string(std::clamp(i - 3, 0, 9997)) + " "; }) +
                         Repeated(10000, far);
    std::string highDegree = "0 SPLINE 8 0 70 8 71 10 72 211 73 200 74 0 " +
                             Repeated(211, [](int i) { return "40 " + std::to_string(std::clamp(i - 10, 0, 190)) + " "; }) +
                             Repeated(200, [](int i) {
                                 return "10 " + std::to_string(i * 4) + "e6 20 " + (i % 2 ? "4e8" : "-4e8") + " 30 0 ";
                             });
    const std::string drawings[] = {
        ArrayedBlock(line + "0 LWPOLYLINE 8 0 90 1000 70 0 " + Repeated(1000, far), 100, 100, false),
        ArrayedBlock(line + "0 TEXT 8 0 10 2e9 20 0 30 0 40 1 1 " + std::string(990, 'W'), 20, 20, false),
        ArrayedBlock(line + spline, 60, 60, false),
        ArrayedBlock(line + "0 SPLINE 8 0 70 8 71 3 72 0 73 0 74 10000 " +
                         Repeated(10000, [](int i) { return "11 2e9 21 " + std::to_string(i) + " 31 0 "; }),
                     25, 25, false),
        ArrayedBlock(line + Repeated(6, [](int) { return std::string("0 CIRCLE 8 0 10 0 20 0 30 0 40 0 "); }), 1000, 200,
                     false),
        ArrayedBlock(Repeated(10, [&](int) { return highDegree; }), 1, 1, false)};
    const std::string& drawing = drawings[state.range(0)];
    long long work = 0;
    for (auto _ : state) {
        odaDrawingImport import;
        if (!import.ImportBytes(drawing, "work.dxf", false)) state.SkipWithError(import.GetError().c_str());
        work += import.GetWork();
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(work), benchmark::Counter::kAvgIterations);
    state.counters["per_step"] =
        benchmark::Counter(static_cast<double>(work), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Left out: the polyline 100 x 100, the text 20 x 20, the spline 60 x 60, the
// fit spline 25 x 25, the circles 1000 x 200; then the ten degree-10 splines.
BENCHMARK(BM_DxfWorkPerStep)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Codes and values one a line (a value may hold spaces).
std::string Groups(const std::vector<std::pair<int, std::string>>& groups) {
    std::string text;
    for (const auto& [code, value] : groups) text += Pair(code, value);
    return text;
}

// UTF-8 of a code point.
std::string Utf8(std::uint32_t code) {
    std::string s;
    txtSupport::AppendUtf8(s, static_cast<std::int32_t>(code));
    return s;
}

std::string TextAt(double x, double y, const std::string& text, const std::string& style = "STANDARD") {
    return Groups({{0, "TEXT"}, {8, "0"}, {10, std::to_string(x)}, {20, std::to_string(y)}, {30, "0"}, {40, "1"},
                   {1, text}, {7, style}});
}

// A block of a line and `entities`, inserted rows x columns 10 apart, after `tables`.
std::string BlockOf(const std::string& entities, int rows, int columns, const std::string& tables = "") {
    return (tables.empty() ? "" : Groups({{0, "SECTION"}, {2, "TABLES"}}) + tables + Pair(0, "ENDSEC")) +
           Groups({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {8, "0"}, {2, "B"}, {70, "0"}, {10, "0"}, {20, "0"},
                   {30, "0"}, {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}}) +
           entities +
           Groups({{0, "ENDBLK"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}, {0, "INSERT"}, {8, "0"}, {2, "B"},
                   {10, "0"}, {20, "0"}, {30, "0"}, {70, std::to_string(columns)}, {71, std::to_string(rows)},
                   {44, "10"}, {45, "10"}, {0, "ENDSEC"}, {0, "EOF"}});
}

// BM_DxfTextWork: what a step of a text's work takes, by what it is charged
// for: a text of 990 blanks in a block of a line arrayed 30000 x 5 (1.2 KB,
// the budget's edge: 14 s a pass when each character made a character
// object), a text of 330 zero-width spaces (which no font draws) arrayed
// 100 x 100, 3,000 styles of as many font files each with a text, 20,000
// distinct codes in 100 texts (most of them the font's missing-glyph box),
// 9,025 kerning pairs in 95 texts, and 720 distinct glyphs with outlines. "per_step" should stay at about
// BM_DxfWorkPerStep's or below; "cpu_s" is the read's.
void BM_DxfTextWork(benchmark::State& state) {
    std::string drawing;
    switch (state.range(0)) {
    case 0: drawing = BlockOf(TextAt(0, 0, std::string(990, ' ')), 30000, 5); break;
    case 1: drawing = BlockOf(TextAt(0, 0, Repeated(330, [](int) { return Utf8(0x200B); })), 100, 100); break;
    case 2: {
        std::string styles = Groups({{0, "TABLE"}, {2, "STYLE"}});
        std::string texts;
        for (int i = 0; i < 3000; ++i) {
            const std::string name = "S" + std::to_string(i);
            styles += Groups({{0, "STYLE"}, {2, name}, {70, "0"}, {40, "0"}, {41, "1"}, {3, "face" + std::to_string(i) + ".ttf"}});
            texts += TextAt(i, 0, "x", name);
        }
        drawing = BlockOf(texts, 1, 1, styles + Pair(0, "ENDTAB"));
        break;
    }
    case 3:
        drawing = BlockOf(Repeated(100, [](int t) {
                              return TextAt(0, t, Repeated(200, [t](int i) { return Utf8(0x4E00 + 200 * t + i); }));
                          }),
                          1, 1);
        break;
    case 5: {
        // Glyphs with outlines: Latin Extended, Greek and Cyrillic.
        std::string texts;
        for (std::uint32_t first : {0x100u, 0x180u, 0x200u, 0x370u, 0x400u, 0x480u})
            texts += TextAt(0, first, Repeated(120, [first](int i) { return Utf8(first + static_cast<std::uint32_t>(i)); }));
        drawing = BlockOf(texts, 1, 1);
        break;
    }
    default:
        drawing = BlockOf(Repeated(95, [](int t) {
                              return TextAt(0, t, Repeated(95, [t](int i) {
                                                return std::string(1, static_cast<char>(33 + t)) +
                                                       static_cast<char>(33 + (i % 94));
                                            }));
                          }),
                          1, 1);
        break;
    }
    long long work = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        odaDrawingImport import;
        const bool ok = import.ImportBytes(drawing, "text.dxf", false);
        cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        state.counters["read"] = ok;
        if (!ok) state.counters["refused"] = 1;
        state.counters["points"] = static_cast<double>(import.GetTextPointsLaidOut());
        work += import.GetWork();
    }
    state.counters["cpu_s"] = cpu;
    state.counters["bytes"] = static_cast<double>(drawing.size());
    state.counters["steps"] = benchmark::Counter(static_cast<double>(work), benchmark::Counter::kAvgIterations);
    state.counters["per_step"] =
        benchmark::Counter(static_cast<double>(work), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DxfTextWork)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond);

// BM_DxfFile: the read of the drawing named by TP_DXF_BENCH_FILE (skipped
// without it), for comparison with another reader of the same file, such as
// "/usr/bin/time -v python3 -c 'import ezdxf; ezdxf.readfile(PATH)'" against
// "/usr/bin/time -v tp_bench_dxfImportBench --benchmark_filter=BM_DxfFile":
// 50,000 cubic splines of 6 control points each within a 100 mm box over a
// 10 m sheet, as ezdxf writes them, is the case that was refused for its
// flattened splines' work.
void BM_DxfFile(benchmark::State& state) {
    const char* path = std::getenv("TP_DXF_BENCH_FILE");
    if (!path) {
        state.SkipWithError("TP_DXF_BENCH_FILE names no drawing");
        return;
    }
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        odaDrawingImport import;
        const bool ok = import.Import(path, false, 0);
        state.counters["cpu_s"] = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        if (!ok) state.SkipWithError(import.GetError().c_str());
        state.counters["spline_pieces"] = static_cast<double>(import.GetSplinePieces());
        state.counters["charged_MB"] = static_cast<double>(import.GetContourBytes()) / 1e6;
        state.counters["steps"] = static_cast<double>(import.GetWork());
    }
}
BENCHMARK(BM_DxfFile)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kExportPolylines = 50000;

void BM_DxflibWrite(benchmark::State& state) {
    const std::string path = "/tmp/tp_bench_dxflib.dxf";
    for (auto _ : state) {
        DL_Dxf dxf;
        std::unique_ptr<DL_WriterA> dw(dxf.out(path.c_str(), DL_Codes::AC1015));
        dxf.writeHeader(*dw);
        dw->sectionEnd();
        dw->sectionEntities();
        const DL_Attributes attributes("Cuts", 256, -1, "BYLAYER", 1.0);
        for (int i = 0; i < kExportPolylines; ++i) {
            const double x = (i % 200) * 5.0, y = (i / 200) * 5.0;
            dxf.writePolyline(*dw, DL_PolylineData(3, 0, 0, 1), attributes);
            dxf.writeVertex(*dw, DL_VertexData(x, y, 0, 0));
            dxf.writeVertex(*dw, DL_VertexData(x + 2, y, 0, 0.4));
            dxf.writeVertex(*dw, DL_VertexData(x + 2, y + 2, 0, 0));
            dxf.writePolylineEnd(*dw);
        }
        dw->sectionEnd();
        dw->dxfEOF();
        dw->close();
    }
}
BENCHMARK(BM_DxflibWrite)->Unit(benchmark::kMillisecond);

void BM_DxfExport(benchmark::State& state) {
    vcCadLayerManager layers;
    auto* layer = new vcCadLayer(std::string("Cuts"));
    layers.AddLayer(layer, -1);
    for (int i = 0; i < kExportPolylines; ++i) {
        const double x = (i % 200) * 5.0, y = (i / 200) * 5.0;
        auto c = std::make_unique<vdContour>(0.001);
        c->StartAt(gePoint3{x, y, 0});
        c->LineTo(gePoint3{x + 2, y, 0});
        c->ArcTo(gePoint3{x + 2, y + 2, 0}, 0.4);
        c->LineTo(gePoint3{x, y, 0});
        layer->AddObject(new vcCadContour(std::move(c)), true);
    }
    for (auto _ : state) odaExportDxf("/tmp/tp_bench_export.dxf", 0.005, "ACAD2000", false, &layers);
}
BENCHMARK(BM_DxfExport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
