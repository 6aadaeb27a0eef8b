// What a DXF read costs: the contour bytes charged against what is built, the
// work of curves, and lookups that must not grow with the square of a table.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <functional>
#include <string>

#include "OdGiConveyorGeometryDumper.h"
#include "odaDrawingImport.h"
#include "odaDxfTestDrawings.h"
#include "rsCountText.h"
#include "tpFuzzSeeds.h"
#include "txtLine.h"
#include "txtSupport.h"
#include "txtTtfFont.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vdContour.h"
#include "vdSpan.h"

namespace unity_odaDxfCostTest {

namespace {

using Sink = OdGiConveyorGeometryDumper;

using odaDxfTest::OneALine;

std::string Drawing(const std::string& entities, const std::string& blocks = "", const std::string& tables = "") {
    return OneALine((tables.empty() ? "" : "0 SECTION 2 TABLES " + tables + "0 ENDSEC ") +
                    (blocks.empty() ? "" : "0 SECTION 2 BLOCKS " + blocks + "0 ENDSEC ") + "0 SECTION 2 ENTITIES " +
                    entities + "0 ENDSEC 0 EOF");
}

const char* const kLine = "0 LINE 8 0 10 0 20 0 30 0 11 1 21 0 31 0 ";

// What the contours read hold, each span at its kind's size (a line span and
// an arc span each with its list node, as the pool gives them out: the sink's
// constants are checked against those sizes where they are defined).
struct Built {
    long long contours = 0;
    long long lines = 0;
    long long arcs = 0;
    long long beziers = 0;
    long long Bytes() const {
        return contours * Sink::kContourBytes + lines * Sink::kSpanBytes + arcs * Sink::kArcSpanBytes +
               beziers * Sink::kBezierSpanBytes;
    }
};

Built CountBuilt(const vcCadLayerManager& layers) {
    Built built;
    for (int i = 0; i < layers.GetCount(); ++i) {
        const vcCadLayer* layer = layers.GetLayerAt(i);
        for (auto p = layer->GetObjects().GetHeadPosition(); p;) {
            auto* object = dynamic_cast<vcCadContour*>(layer->GetObjects().GetNext(p));
            if (!object) continue;
            const vdContour* contour = object->GetContour();
            ++built.contours;
            for (auto s = contour->GetHeadPosition(); s;) {
                const vdSpan* span = contour->GetNext(s);
                if (span->IsArcType()) {
                    ++built.arcs;
                } else if (span->IsLineType()) {
                    ++built.lines;
                } else if (span->IsBezierType()) {
                    ++built.beziers;
                } else {
                    ADD_FAILURE() << "a span of kind " << span->Type();
                }
            }
        }
    }
    return built;
}

// Every kind of entity is charged what its contours take: nothing below what
// is built (so the budget bounds memory), and little above it. Arcs of more
// than a half circle are built as two arc spans.
TEST(odaDxfCost, EveryEntityKindIsChargedWhatItBuilds) {
    const std::string arcBlock = "0 BLOCK 8 0 2 B 70 0 10 0 20 0 30 0 0 ARC 8 0 10 0 20 0 30 0 40 10 50 0 51 300 "
                                 "0 ENDBLK ";
    const struct {
        const char* name;
        std::string drawing;
        long long arcs;   // arc spans built, -1 when not counted
    } cases[] = {
        {"a line", Drawing(kLine), 0},
        {"lines that join", Drawing(std::string(kLine) + "0 LINE 8 0 10 1 20 0 30 0 11 1 21 1 31 0 "), 0},
        {"an arc under a half circle", Drawing("0 ARC 8 0 10 0 20 0 30 0 40 5 50 0 51 90 "), 1},
        {"an arc over a half circle", Drawing("0 ARC 8 0 10 0 20 0 30 0 40 5 50 10 51 350 "), 2},
        {"a circle", Drawing("0 CIRCLE 8 0 10 0 20 0 30 0 40 5 "), 4},
        {"a circle at a tilt", Drawing("0 CIRCLE 8 0 10 0 20 0 30 0 40 5 210 0 220 0.6 230 0.8 "), 0},
        {"an arc under unequal scales", Drawing("0 INSERT 8 0 2 B 10 0 20 0 30 0 41 1 42 0.5 ", arcBlock), 0},
        {"an arc over a half circle inserted", Drawing("0 INSERT 8 0 2 B 10 0 20 0 30 0 41 2 42 2 ", arcBlock), 2},
        {"an ellipse", Drawing("0 ELLIPSE 8 0 10 0 20 0 30 0 11 10 21 0 31 0 40 0.5 41 0 42 6.283185307 "), 0},
        {"a spline", Drawing("0 SPLINE 8 0 70 8 71 3 72 9 73 5 74 0 40 0 40 0 40 0 40 0 40 1 40 2 40 2 40 2 40 2 "
                             "10 0 20 0 30 0 10 10 20 20 30 0 10 20 20 -10 30 0 10 30 20 10 30 0 10 40 20 0 30 0 "),
         0},
        {"a fit spline", Drawing("0 SPLINE 8 0 70 8 71 3 72 0 73 0 74 4 11 0 21 0 31 0 11 10 21 5 31 0 "
                                 "11 20 21 -5 31 0 11 30 21 0 31 0 "),
         0},
        {"a closed polyline of lines and arcs, some over a half circle",
         Drawing("0 LWPOLYLINE 8 0 90 5 70 1 10 0 20 0 10 10 20 0 42 0.5 10 10 20 10 42 5 10 0 20 10 42 -1 "
                 "10 -5 20 5 42 -3 "),
         1 + 2 + 1 + 2},
        {"a 3D polyline", Drawing("0 POLYLINE 8 0 66 1 70 8 0 VERTEX 8 0 10 0 20 0 30 0 70 32 0 VERTEX 8 0 10 5 20 0 "
                                  "30 1 70 32 0 VERTEX 8 0 10 5 20 5 30 2 70 32 0 SEQEND "),
         0},
        {"a polyface mesh", Drawing("0 POLYLINE 8 0 66 1 70 64 71 4 72 1 0 VERTEX 8 0 10 0 20 0 30 0 70 192 "
                                    "0 VERTEX 8 0 10 5 20 0 30 0 70 192 0 VERTEX 8 0 10 5 20 5 30 0 70 192 "
                                    "0 VERTEX 8 0 10 0 20 5 30 0 70 192 0 VERTEX 8 0 10 0 20 0 30 0 70 128 71 1 72 2 "
                                    "73 3 74 4 0 SEQEND "),
         0},
        {"a 3D face", Drawing("0 3DFACE 8 0 10 0 20 0 30 0 11 5 21 0 31 0 12 5 22 5 32 0 13 0 23 5 33 0 "), 0},
        {"a leader", Drawing("0 LEADER 8 0 76 3 10 0 20 0 30 0 10 5 20 5 30 0 10 10 20 5 30 0 "), 0},
        {"a text", Drawing("0 TEXT 8 0 10 0 20 0 30 0 40 5 1 Tp "), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        odaDrawingImport import;
        ASSERT_TRUE(import.ImportBytes(c.drawing, "kinds.dxf", false)) << import.GetError();
        const Built built = CountBuilt(*import.GetLayerManager());
        if (c.arcs >= 0) {
            EXPECT_EQ(built.arcs, c.arcs);
        }
        EXPECT_GE(import.GetContourBytes(), built.Bytes())
            << built.contours << " contours, " << built.lines << " lines, " << built.arcs << " arcs";
        EXPECT_LE(import.GetContourBytes(), built.Bytes() * 21 / 20);
    }
}

// The sink alone: a polyline's spans are charged by their bulges, so a budget
// that holds its lines refuses its arcs over a half circle.
TEST(odaDxfCost, BulgesOverOneAreChargedAsTwoArcs) {
    std::vector<odaDxfVertex> vertices;
    for (int i = 0; i <= 1000; ++i) vertices.push_back({static_cast<double>(i), 0.0, 0.0, 5.0});
    vcCadLayerManager layers;
    Sink sink(layers, 0.001);
    sink.SetBudget(Sink::PieceBytes(1000) * 2, "over the budget");
    EXPECT_THROW(sink.PolylineWithBulges(vertices, false), odaDxfLimitExceeded);
    EXPECT_EQ(sink.GetSpentBytes(), 0);
    sink.SetBudget(Sink::kContourBytes + 1000 * 2 * Sink::kArcSpanBytes, "over the budget");
    sink.PolylineWithBulges(vertices, false);
    sink.FlushContour();
    const Built built = CountBuilt(layers);
    EXPECT_EQ(built.arcs, 2000);
    EXPECT_EQ(sink.GetSpentBytes(), built.Bytes());
}

// A degree-10 spline of 200 control points within the range placed points
// must keep to (4e6 steps, +-4e8), each of whose pieces still needs more
// chords than one curve may have.
constexpr int kHighDegree = 10;
std::string SplineOfHighDegree() {
    constexpr int n = 200, p = kHighDegree;
    std::string spline = "0 SPLINE 8 0 70 8 71 " + std::to_string(p) + " 72 " + std::to_string(n + p + 1) + " 73 " +
                         std::to_string(n) + " 74 0 ";
    for (int i = 0; i < n + p + 1; ++i) spline += "40 " + std::to_string(std::clamp(i - p, 0, n - p)) + " ";
    for (int i = 0; i < n; ++i) spline += "10 " + std::to_string(i * 4) + "e6 20 " + (i % 2 ? "4e8" : "-4e8") + " 30 0 ";
    return spline;
}

// The curve work of a read is bounded like its bytes: the spline of high
// degree arrayed 12 x 18, its cells 1 apart (so that every cell lies within
// the range; 5 KB, 30 s before), is refused before the second cell, since
// its first cell's work times its cells passes the budget, though its
// contours would fit.
TEST(odaDxfCost, ASplineOfHighDegreeIsRefusedByItsWorkFromItsFirstCell) {
    constexpr int p = kHighDegree;
    const std::string block = "0 BLOCK 8 0 2 B 70 0 10 0 20 0 30 0 " + SplineOfHighDegree() + "0 ENDBLK ";
    odaDrawingImport import;
    EXPECT_FALSE(import.ImportBytes(Drawing("0 INSERT 8 0 2 B 10 0 20 0 30 0 70 12 71 18 44 1 45 1 ", block),
                                    "spline.dxf", false));
    EXPECT_NE(import.GetError().find("take more work"), std::string::npos) << import.GetError();
    EXPECT_EQ(import.GetInsertCellsWalked(), 1);
    // One cell's work: every chord point cost its degree's steps, and the
    // whole stays within the budget.
    const long long perPoint = 16 + (p + 1) * (p + 1);
    EXPECT_GE(import.GetCurveWork(), perPoint * odaDrawingImport::kMaxChordsPerCurve);
    EXPECT_LE(import.GetWork(), odaDrawingImport::kMaxWork);
    // Drawn once it reads, and its work is what the first cell took.
    const long long cellWork = import.GetCurveWork();
    ASSERT_TRUE(import.ImportBytes(Drawing("0 INSERT 8 0 2 B 10 0 20 0 30 0 ", block), "spline.dxf", false))
        << import.GetError();
    EXPECT_EQ(import.GetCurveWork(), cellWork);
}

// The work limit holds at every point, not only between an insert's cells: a
// read with no insert is refused at the curve point that would pass its
// budget (sixty such splines read in 7.5 s when only cells were checked).
// The budget here is a third of what the spline takes.
TEST(odaDxfCost, ACurveIsRefusedAtThePointThatWouldPassTheWorkBudget) {
    const std::string drawing = Drawing(SplineOfHighDegree());
    odaDrawingImport whole;
    ASSERT_TRUE(whole.ImportBytes(drawing, "spline.dxf", false)) << whole.GetError();
    const long long budget = whole.GetWork() / 3;
    odaDrawingImport import;
    import.SetWorkBudget(budget);
    EXPECT_FALSE(import.ImportBytes(drawing, "spline.dxf", false));
    EXPECT_NE(import.GetError().find("take more work"), std::string::npos) << import.GetError();
    EXPECT_EQ(import.GetInsertCellsWalked(), 0);
    const long long perPoint = 16 + (kHighDegree + 1) * (kHighDegree + 1);
    EXPECT_LE(import.GetWork(), budget);
    EXPECT_GT(import.GetWork(), budget - perPoint);
}

// Flattening a curve evaluates each of its points once: a piece that is split
// hands its quarters on as the middles of its halves. Bisection looks at the
// middle and the quarters of every piece, so a curve of n chords takes about
// 4 n evaluations (6 n when each middle was evaluated again), for every kind
// that is flattened.
TEST(odaDxfCost, EveryCurvePointIsEvaluatedOnce) {
    const std::string arcBlock = "0 BLOCK 8 0 2 B 70 0 10 0 20 0 30 0 0 ARC 8 0 10 0 20 0 30 0 40 1000 50 0 51 300 "
                                 "0 LWPOLYLINE 8 0 90 3 70 0 10 0 20 0 42 0.8 10 1000 20 0 42 -2 10 2000 20 0 0 ENDBLK ";
    const struct {
        const char* name;
        std::string drawing;
        long long cost;   // the work of one evaluation
    } cases[] = {
        {"an ellipse", Drawing("0 ELLIPSE 8 0 10 0 20 0 30 0 11 1000 21 0 31 0 40 0.5 41 0 42 6.283185307 "), 16},
        {"a circle at a tilt", Drawing("0 CIRCLE 8 0 10 0 20 0 30 0 40 1000 210 0 220 0.6 230 0.8 "), 16},
        {"an arc and bulges under unequal scales",
         Drawing("0 INSERT 8 0 2 B 10 0 20 0 30 0 41 1 42 0.5 ", arcBlock), 16},
        {"a rational cubic spline",
         Drawing("0 SPLINE 8 0 70 12 71 3 72 9 73 5 74 0 40 0 40 0 40 0 40 0 40 1 40 2 40 2 40 2 40 2 "
                 "10 0 20 0 30 0 41 1 10 100 20 200 30 0 41 2 10 200 20 -100 30 0 41 1 10 300 20 100 30 0 41 0.5 "
                 "10 400 20 0 30 0 41 1 "),
         16 + 4 * 4},
        {"a fit spline", Drawing("0 SPLINE 8 0 70 8 71 3 72 0 73 0 74 4 11 0 21 0 31 0 11 1000 21 500 31 0 "
                                 "11 2000 21 -500 31 0 11 3000 21 0 31 0 "),
         16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        odaDrawingImport import;
        ASSERT_TRUE(import.ImportBytes(c.drawing, "curves.dxf", false)) << import.GetError();
        const long long chords = CountBuilt(*import.GetLayerManager()).lines;
        ASSERT_GT(chords, 500);
        ASSERT_EQ(import.GetCurveWork() % c.cost, 0);
        const long long evaluations = import.GetCurveWork() / c.cost;
        EXPECT_GE(evaluations, chords);
        EXPECT_LT(evaluations, 4.5 * static_cast<double>(chords)) << chords << " chords";
    }
}

// CPU seconds of `work`, the least of `runs`.
double Seconds(const std::function<void()>& work, int runs) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        work();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        best = std::min(best, static_cast<double>(end.tv_sec - start.tv_sec) +
                                  1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec));
    }
    return best;
}

// Expects work(10 n) to take about ten times work(n), not a hundred: below 30
// times, the least of several runs (a slow run is run again before it counts).
void ExpectLinearGrowth(const std::function<void(int)>& work, int n) {
    const double small = Seconds([&] { work(n); }, 5);
    double large = Seconds([&] { work(10 * n); }, 1);
    if (large >= 30.0 * small) large = std::min(large, Seconds([&] { work(10 * n); }, 2));
    EXPECT_LT(large, 30.0 * small) << small << " s, then " << large << " s";
}

std::string Table(const std::string& name, int n, const std::function<std::string(const std::string&)>& record) {
    std::string text = "0 TABLE 2 " + name + " ";
    for (int i = 0; i < n; ++i) text += record(std::to_string(i));
    return text + "0 ENDTAB ";
}

std::string Repeat(int n, const std::function<std::string(const std::string&)>& record) {
    std::string text;
    for (int i = 0; i < n; ++i) text += record(std::to_string(i));
    return text;
}

// Every table the read keeps by name is found in constant or logarithmic
// time: ten times the records take about ten times the time, not a hundred
// (60,000 layers took 18 s, 5,000 undefined blocks inserted 32 x 32 40 s).
TEST(odaDxfCost, ReadsGrowWithTheirNamedTablesNotWithTheirSquares) {
    using Record = std::function<std::string(const std::string&)>;
    const Record layer = [](const std::string& i) { return "0 LAYER 2 L" + i + " 70 0 62 1 420 255 "; };
    const Record lineOnLayer = [](const std::string& i) {
        return "0 LINE 8 L" + i + " 10 0 20 0 30 0 11 1 21 " + i + " 31 0 ";
    };
    const Record style = [](const std::string& i) { return "0 STYLE 2 S" + i + " 70 0 40 0 41 1 3 txt "; };
    const Record textOfStyle = [](const std::string& i) { return "0 TEXT 8 0 10 0 20 0 30 0 40 1 1 _ 7 S" + i + " "; };
    const Record lineType = [](const std::string& i) { return "0 LTYPE 2 T" + i + " 70 0 3 x 72 65 73 0 40 0 "; };
    const Record lineOfType = [](const std::string& i) {
        return "0 LINE 8 0 6 T" + i + " 10 0 20 0 30 0 11 1 21 " + i + " 31 0 ";
    };
    const Record block = [](const std::string& i) {
        return "0 BLOCK 8 0 2 B" + i + " 70 0 10 0 20 0 30 0 " + kLine + "0 ENDBLK ";
    };
    const Record insert = [](const std::string& i) { return "0 INSERT 8 0 2 B" + i + " 10 " + i + " 20 0 30 0 "; };
    const Record undefined = [](const std::string& i) { return "0 INSERT 8 0 2 U" + i + " 10 0 20 0 30 0 "; };
    const Record unknown = [](const std::string& i) { return "0 K" + i + " 8 0 "; };
    const struct {
        const char* name;
        std::function<std::string(int)> drawing;
    } cases[] = {
        {"layers, each with a true colour and a line",
         [&](int n) { return Drawing(Repeat(n, lineOnLayer), "", Table("LAYER", n, layer)); }},
        {"text styles, each with a text",
         [&](int n) { return Drawing(kLine + Repeat(n, textOfStyle), "", Table("STYLE", n, style)); }},
        {"line types, each with a line",
         [&](int n) { return Drawing(Repeat(n, lineOfType), "", Table("LTYPE", n, lineType)); }},
        {"blocks, each inserted", [&](int n) { return Drawing(Repeat(n, insert), Repeat(n, block)); }},
        {"undefined blocks, each inserted", [&](int n) { return Drawing(kLine + Repeat(n, undefined)); }},
        {"unknown kinds", [&](int n) { return Drawing(kLine + Repeat(n, unknown)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int kSmall = 1000;
        const std::string small = c.drawing(kSmall), large = c.drawing(10 * kSmall);
        ExpectLinearGrowth(
            [&](int n) {
                odaDrawingImport import;
                EXPECT_TRUE(import.ImportBytes(n == kSmall ? small : large, "tables.dxf", false)) << import.GetError();
            },
            kSmall);
    }
}

// The lookups themselves, without a file's parse around them: layers added to
// a manager and each made active by name through the sink, and entities left
// out for as many reasons, each counted.
TEST(odaDxfCost, LookupsByNameTakeTimeGrowingWithTheirTables) {
    auto layers = [](int n) {
        vcCadLayerManager manager;
        for (int i = 0; i < n; ++i) manager.AddLayer(new vcCadLayer("L" + std::to_string(i)), -1);
        Sink sink(manager, 0.001);
        for (int i = 0; i < n; ++i) sink.SetLayer("l" + std::to_string(n - 1 - i));
        EXPECT_EQ(manager.GetActiveLayer(), manager.GetLayerAt(0));
    };
    auto skips = [](int n) {
        odaDrawingImport import;
        for (int i = 0; i < n; ++i)
            import.NoteSkipped("INSERT", "", "the block U" + std::to_string(i) + " is not defined");
        EXPECT_EQ(import.GetSkippedCount(), n);
    };
    // Sizes where a walk over the table would take most of the time: a walk
    // over the skip reasons for each entity left out (their running total
    // summed anew) grows some 90 times from 20,000 reasons, against about 15
    // without it; from 2,000 it grew 30 times, on the bound.
    const struct {
        const char* name;
        std::function<void(int)> work;
        int small;
    } cases[] = {{"layers", layers, 8000}, {"skip reasons", skips, 20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectLinearGrowth(c.work, c.small);
    }
}

// However many reasons a read leaves entities out for, its summary is a few
// lines: the reasons that left out the most, and a count of the others.
TEST(odaDxfCost, TheSkipSummaryIsAFewLinesWithACountOfTheRest) {
    std::string entities = std::string(kLine) + "0 POINT 8 0 10 0 20 0 30 0 0 POINT 8 0 10 1 20 0 30 0 ";
    for (int i = 0; i < 10000; ++i) entities += "0 K" + std::to_string(i) + " 8 0 ";
    odaDrawingImport import;
    ASSERT_TRUE(import.ImportBytes(Drawing(entities), "kinds.dxf", false)) << import.GetError();
    EXPECT_EQ(import.GetSkippedCount(), 10002);
    EXPECT_EQ(import.GetSkipped().size(), 10001u);
    const std::string summary = import.SkippedSummary();
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 9) << summary;
    EXPECT_EQ(summary.find(rsCountText(10002) + " entities could not be read and were left out:\n"), 0u) << summary;
    // POINT left out the most, then the first seven kinds met, in the order met
    // (the kinds no parser reads are counted before the parse).
    EXPECT_NE(summary.find(":\n1 K0: "), std::string::npos) << summary;
    EXPECT_NE(summary.find("\n1 K6: entities of this kind are not read\n2 POINT: points carry no outline\n"),
              std::string::npos) << summary;
    EXPECT_EQ(summary.find("K7:"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\nand " + rsCountText(9993) + " more, for " + rsCountText(9993) + " other reasons"),
              std::string::npos)
        << summary;
}

// Whatever an entity takes in a cell is charged before it is done, whether it
// is placed or left out, so that an insert's first cell costs what each of
// the others will. A block of one line, which every cell places (joined along
// each row, so that the cells fit the contour budget in a contour a row), and
// entities lying at x = 2e9, which the range leaves out, arrayed 1000 x 1400
// (14 to 65 s and 1.4 GB before for the polylines and the texts; the cheap
// kinds on fewer rows): each read is refused or done, having been charged at
// least a step for each point, character, control point and knot of the
// entities left out in every cell it walked, and no more than a read may
// take. A layer of 1,000 characters is looked up once, not for each entity
// drawn on it (arrayed 1000 x 1200, 9.8 million entities: 23 to 27 s before).
// The lightweight polyline's read is timed too, as a cross-check.
TEST(odaDxfCost, EntitiesLeftOutByRangeAreChargedTheirWorkInEveryCell) {
    constexpr int kPoints = 1000, kControls = 10000;
    const std::string far = "2e9";
    // Points at x = far, y = 0, 1, 2 ... as `point` writes each.
    const auto farPoints = [&](int n, const std::function<std::string(const std::string&)>& point) {
        return Repeat(n, [&](const std::string& i) { return point("10 " + far + " 20 " + i + " 30 0 "); });
    };
    const auto vertex = [](const std::string& xyz) { return "0 VERTEX 8 0 " + xyz; };
    const auto bare = [](const std::string& xyz) { return xyz; };
    const std::string text(990, 'W');
    std::string spline = "0 SPLINE 8 0 70 8 71 3 72 " + std::to_string(kControls + 4) + " 73 " +
                         std::to_string(kControls) + " 74 0 ";
    for (int i = 0; i < kControls + 4; ++i) spline += "40 " + std::to_string(std::clamp(i - 3, 0, kControls - 3)) + " ";
    spline += farPoints(kControls, bare);
    const std::string longLayer(1000, 'L');
    const struct {
        const char* name;
        std::string entities;   // of the block, besides its line
        long long steps;        // charged at the least in each cell
        long long leftOut;      // entities left out in each cell
        int rows = 1400;           // of 1000 cells
        std::string layer = "0";   // of the block's entities
        bool timed = false;
    } cases[] = {
        // A few steps a cell: their charge is shown on fewer rows.
        {"a line", "0 LINE 8 0 10 " + far + " 20 0 30 0 11 " + far + " 21 1 31 0 ", 2, 1, 100},
        {"a polyline", "0 POLYLINE 8 0 66 1 70 0 " + farPoints(kPoints, vertex) + "0 SEQEND ", kPoints, 1},
        {"a lightweight polyline", "0 LWPOLYLINE 8 0 90 1000 70 0 " + farPoints(kPoints, bare), kPoints, 1, 1400, "0",
         true},
        {"a 3D polyline",
         "0 POLYLINE 8 0 66 1 70 8 " +
             farPoints(kPoints, [](const std::string& xyz) { return "0 VERTEX 8 0 " + xyz + "70 32 "; }) + "0 SEQEND ",
         kPoints, 1},
        {"a 3D face", "0 3DFACE 8 0 10 " + far + " 20 0 30 0 11 " + far + " 21 1 31 0 12 " + far + " 22 1 32 1 13 " +
                          far + " 23 0 33 1 ",
         4, 1, 100},
        {"a polyface mesh",
         "0 POLYLINE 8 0 66 1 70 64 71 4 72 1000 " +
             farPoints(4, [](const std::string& xyz) { return "0 VERTEX 8 0 " + xyz + "70 192 "; }) +
             Repeat(kPoints, [](const std::string&) { return "0 VERTEX 8 0 10 0 20 0 30 0 70 128 71 1 72 2 73 3 74 4 "; }) +
             "0 SEQEND ",
         4 * kPoints, 1},
        {"a leader", "0 LEADER 8 0 76 1000 " + farPoints(kPoints, bare), kPoints, 1},
        {"a text", "0 TEXT 8 0 10 " + far + " 20 0 30 0 40 1 1 " + text + " ", 990, 1},
        {"an MTEXT", "0 MTEXT 8 0 10 " + far + " 20 0 30 0 40 1 1 " + text + " ", 990, 1},
        {"a spline", spline, 2 * kControls + 4, 1},
        {"a fit spline",
         "0 SPLINE 8 0 70 8 71 3 72 0 73 0 74 10000 " +
             Repeat(kControls, [&](const std::string& i) { return "11 " + far + " 21 " + i + " 31 0 "; }),
         kControls, 1},
        {"an ellipse", "0 ELLIPSE 8 0 10 " + far + " 20 0 30 0 11 1 21 0 31 0 40 0.5 41 0 42 6.283185307 ", 1, 1, 100},
        // Never read, so left out once, by the pre-scan.
        {"a hatch", "0 HATCH 8 0 10 " + far + " 20 0 30 0 2 SOLID 70 1 71 0 91 0 ", 0, 0, 100},
        // Left out for their radius, not by the range, and drawn on the long name.
        {"six circles on a layer of 1,000 characters, 1000 x 1200", Repeat(6, [&](const std::string&) {
             return "0 CIRCLE 8 " + longLayer + " 10 0 20 0 30 0 40 0 ";
         }),
         6, 6, 1200, longLayer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = "0 LINE 8 " + c.layer + " 10 0 20 0 30 0 11 1 21 0 31 0 ";
        const std::string drawing =
            Drawing("0 INSERT 8 0 2 B 10 0 20 0 30 0 70 1000 71 " + std::to_string(c.rows) + " 44 1 45 1 ",
                    "0 BLOCK 8 0 2 B 70 0 10 0 20 0 30 0 " + line + c.entities + "0 ENDBLK ",
                    Table("LAYER", 1, [&](const std::string&) { return "0 LAYER 2 " + c.layer + " 70 0 62 1 "; }));
        odaDrawingImport import;
        bool read = false;
        const double seconds = Seconds([&] { read = import.ImportBytes(drawing, "left-out.dxf", false); }, 1);
        if (!read) {
            EXPECT_NE(import.GetError().find("take more work"), std::string::npos) << import.GetError();
        }
        const long long cells = std::max(1LL, import.GetInsertCellsWalked());
        EXPECT_EQ(import.GetSkippedCount(), c.leftOut > 0 ? cells * c.leftOut : 1);
        EXPECT_GE(import.GetWork(), cells * c.steps + import.GetTextPointsLaidOut()) << cells << " cells";
        EXPECT_LE(import.GetWork(), odaDrawingImport::kMaxWork);
        // The names "0" and the row's, and the lines on the row's layer.
        EXPECT_LE(import.GetLayerLookups(), 2);
        if (read) {
            const vcCadLayerManager& layers = *import.GetLayerManager();
            const auto on = [&](int i) { return layers.GetLayerAt(i)->GetName() == c.layer; };
            int rowLayer = 0;
            while (rowLayer < layers.GetCount() && !on(rowLayer)) ++rowLayer;
            ASSERT_LT(rowLayer, layers.GetCount());
            EXPECT_EQ(layers.GetLayerAt(rowLayer)->GetObjects().GetCount(), c.rows);
        }
        if (c.timed) {
            EXPECT_LT(seconds, 10.0);
        }
    }
}

// An insert's block and a text's style are found by their names once for the
// read, however often the arrays around them draw them, and so is the reason
// an undefined block is left out for: names of 1,000 characters cost each cell
// no more than short ones.
TEST(odaDxfCost, NamesAreFoundOnceHoweverOftenTheirEntitiesAreDrawn) {
    const std::string inner(1000, 'N'), missing = std::string(999, 'N') + "X", style(1000, 'S');
    const std::string at = " 10 0 20 0 30 0 ";
    const std::string drawing =
        Drawing("0 INSERT 8 0 2 OUTER" + at + "70 100 71 100 44 1 45 1 ",
                "0 BLOCK 8 0 2 " + inner + " 70 0" + at + kLine + "0 ENDBLK " + "0 BLOCK 8 0 2 OUTER 70 0" + at +
                    kLine + "0 INSERT 8 0 2 " + inner + at + "0 INSERT 8 0 2 " + missing + at +
                    "0 INSERT 8 0 2 OUTER" + at + "0 TEXT 8 0" + at + "40 1 1 . 7 " + style + " 0 ENDBLK ",
                "0 TABLE 2 STYLE 0 STYLE 2 " + style + " 70 0 40 0 41 1 3 " + std::string(1000, 'F') +
                    ".ttf 0 ENDTAB ");
    odaDrawingImport import;
    ASSERT_TRUE(import.ImportBytes(drawing, "names.dxf", false)) << import.GetError();
    // Each cell of OUTER draws its line, the inner block's and its text, and
    // leaves out the undefined insert and the one of OUTER itself.
    EXPECT_GT(CountBuilt(*import.GetLayerManager()).lines, 2 * 100 * 100);
    EXPECT_GT(import.GetTextPointsLaidOut(), 100 * 100);
    EXPECT_EQ(import.GetSkippedCount(), 2 * 100 * 100);
    EXPECT_NE(import.SkippedSummary().find("the block " + missing + " is not defined"), std::string::npos);
    EXPECT_NE(import.SkippedSummary().find("the block OUTER inserts itself"), std::string::npos);
    // The model space's insert, OUTER's three and its text.
    EXPECT_EQ(import.GetNameLookups(), 5);
}

// What a text's layout does that a character's bytes do not pay for, in
// steps of the work meter (about 1.5 ns; BM_DxfTextWork measures them): a
// character object made (its font's description copied) about 80 ns, a face
// matched by its name about 0.4 ms, a glyph converted from its face some 10 us.
constexpr long long kCharObjectSteps = 50;
constexpr long long kFaceMatchSteps = 250'000;
constexpr long long kGlyphSteps = 6'000;

// A text's layout is charged at least what it does: the character objects,
// face matches and glyph conversions the fonts make are counted as the read
// makes them, each at its cost in steps, and the read's work beyond the 16 a
// byte of text laid out must cover them. A blank made a character object in
// every cell (a 1.2 KB file of 990 blanks arrayed 30000 x 5 took 13.9 s of
// CPU a pass, 4.7 ns a step); a code met first, and a font file named first,
// were converted and matched uncharged (9,000 font files: 3.5 s).
TEST(odaDxfCost, TextIsChargedWhatItsLayoutDoes) {
    const auto text = [](const std::string& value, const std::string& style = "STANDARD") {
        return "0\nTEXT\n8\n0\n10\n0\n20\n0\n30\n0\n40\n1\n1\n" + value + "\n7\n" + style + "\n";
    };
    const auto arrayed = [](const std::string& entity, int rows, int columns) {
        return "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nB\n70\n0\n10\n0\n20\n0\n30\n0\n" + OneALine(kLine) +
               entity + "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nB\n10\n0\n20\n0\n30\n0\n70\n" +
               std::to_string(columns) + "\n71\n" + std::to_string(rows) + "\n44\n10\n45\n10\n0\nENDSEC\n0\nEOF\n";
    };
    const auto utf8 = [](unsigned code) {
        std::string s;
        txtSupport::AppendUtf8(s, static_cast<std::int32_t>(code));
        return s;
    };
    std::string lacking, styles = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nSTYLE\n", styled;
    for (unsigned i = 0; i < 300; ++i) lacking += utf8(0xE000 + i);   // private use: no face here has them
    for (int i = 0; i < 200; ++i) {
        const std::string name = "S" + std::to_string(i);
        styles += "0\nSTYLE\n2\n" + name + "\n70\n0\n40\n0\n41\n1\n3\nface" + std::to_string(i) + ".ttf\n";
        styled += text("x", name);
    }
    styles += "0\nENDTAB\n0\nENDSEC\n";
    std::string zeroWidth;
    for (int i = 0; i < 330; ++i) zeroWidth += utf8(0x200B);
    const struct {
        const char* name;
        std::string drawing;
        long long bytesLaidOut;
    } cases[] = {
        {"990 blanks, arrayed 10 x 10", arrayed(text(std::string(990, ' ')), 10, 10), 990 * 100},
        {"330 zero-width spaces, which no font draws, arrayed 10 x 10", arrayed(text(zeroWidth), 10, 10), 990 * 100},
        {"300 codes no face has, each once", OneALine("0 SECTION 2 ENTITIES ") + text(lacking) + OneALine(kLine) +
                                                 "0\nENDSEC\n0\nEOF\n",
         900},
        {"200 font files, each named by a style and used once",
         styles + OneALine("0 SECTION 2 ENTITIES ") + styled + "0\nENDSEC\n0\nEOF\n", 200},
    };
    if (tp::testing::FuzzSeeds seeds("odaDxfFuzz"); seeds)
        for (const auto& c : cases) seeds.Write("text-cost-" + std::to_string(&c - cases) + ".dxf", c.drawing);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        txtTtfFont::ClearFaceCache();   // so that each glyph is converted anew
        const long long chars = txtChar::GetMadeCount(), faces = txtTtfFont::GetFacesMatched(),
                        glyphs = txtTtfFont::GetGlyphsConverted();
        odaDrawingImport import;
        ASSERT_TRUE(import.ImportBytes(c.drawing, "text.dxf", false)) << import.GetError();
        const long long madeChars = txtChar::GetMadeCount() - chars, madeFaces = txtTtfFont::GetFacesMatched() - faces,
                        madeGlyphs = txtTtfFont::GetGlyphsConverted() - glyphs;
        const long long done = madeChars * kCharObjectSteps + madeFaces * kFaceMatchSteps + madeGlyphs * kGlyphSteps;
        EXPECT_GE(import.GetWork() - 16 * c.bytesLaidOut, done)
            << madeChars << " characters, " << madeFaces << " faces, " << madeGlyphs << " glyphs made";
    }
}

}  // namespace

}  // namespace unity_odaDxfCostTest
