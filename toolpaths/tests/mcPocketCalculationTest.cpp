// Pocket calculation: depth and pass schedules as tables, the guards against
// damaged settings, and the three variants on random shapes with islands,
// judged by Shapely (no gouge, the reachable area covered).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <sstream>

#include "../../geometry/tests/geTestShapes.h"
#include "cmMeshModel.h"
#include "mcContourGroupToolpath.h"
#include "mcPocketCalculation.h"
#include "mcPocketParameterData.h"
#include "mcSequencingData.h"
#include "mcPocketTestState.h"
#include "mcToolpathStreamChecks.h"
#include "tpTestSupport.h"
#include "vdContour.h"
#include "vdOffsetCreator.h"
#include "vdProgress.h"
#include "vdVoronoiDiagram.h"
#include "vrVoronoiEngine.h"

namespace unity_mcPocketCalculationTest {

using namespace mctest;
using tp::testing::MakeGroup;
using tp::testing::MakeRandomStar;
using tp::testing::MakeRing;
using tp::testing::MakeSquare;

namespace {

// Sizes are millimetres and rates millimetres per minute. The tests vary the diameter, stepdown
// and stepover; the two rates are fixed because no expectation here depends on them.
mcToolData Data(double dia, double stepdown, double stepover) {
    mcToolData d;
    d.InMM = true;
    d.ToolDia = dia;
    d.Stepdown = stepdown;
    d.Stepover = stepover;
    d.FeedRate = 1000;
    d.PlungeRate = 300;
    d.RateUnits = mcFeedRateUnits::MM_MIN;
    return d;
}
std::unique_ptr<mcTool> Mill(double dia, double stepdown, double stepover) {
    return std::make_unique<mcEndMillTool>(Data(dia, stepdown, stepover));
}
// The angle is the full angle of the tip. With 90 degrees the half width of the cut equals its
// depth, which keeps the expected offsets below easy to work out.
std::unique_ptr<mcTool> VBit(double angle, double dia, double stepdown, double stepover) {
    return std::make_unique<mcVBitTool>(angle, Data(dia, stepdown, stepover));
}

// The test bodies are classes derived from this fixture, so the protected base puts the shared
// state within their reach. Begin and End run around each test.
class PocketTest : public ::testing::Test, protected PocketState {
protected:
    void SetUp() override { Begin(); }
    void TearDown() override { End(); }
};

// ---- schedules --------------------------------------------------------------------------------

TEST_F(PocketTest, PocketDepthsByToolAndNoseCone) {
    mcToolData drag = Data(2, 0.5, 0.5);
    mcDiamondDragTool diamond(0.1, 90, drag);
    auto mill = Mill(6, 2, 2.4), flat = Mill(6, 0, 2.4);
    // The nose cone row takes the last 2 of a cut of 6 in 4 passes: steps of 2 / 4 = 0.5 from
    // depth 4, hence 4.5, 5, 5.5 and 6. The diamond drag tool ignores its stepdown of 0.5 and goes
    // to full depth at once.
    struct Case {
        const char* name;
        const mcTool* tool;
        bool noseCone;
        double cut;
        bool ok;
        std::vector<double> depths;
    } cases[] = {
        {"nose cone 6 / 2 / 4 passes", mill.get(), true, 6, true, {4.5, 5, 5.5, 6}},
        {"diamond drag: one pass", &diamond, false, 3, true, {3}},
        {"stepdown 2", mill.get(), false, 6, true, {2, 4, 6}},
        {"stepdown 0: list untouched", flat.get(), false, 6, false, {7}},
        {"no tool", nullptr, false, 6, false, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mcPocketParameterData s;
        s.StartDepth = 0.5;
        s.DoEngraving = c.noseCone;
        s.UseNoseCone = c.noseCone;
        s.NumNoseConePasses = 4;
        s.NoseConeDepth = 2;
        mcToolpathDepths d;
        // A marker that shows whether the list was touched: on failure it must still be there, and
        // on success it must be gone.
        d.Depths = {7};
        EXPECT_EQ(CalculatePocketDepths(d, s, c.cut, c.tool, true), c.ok);
        ASSERT_EQ(d.Depths.size(), c.depths.size());
        for (std::size_t i = 0; i < d.Depths.size(); ++i) EXPECT_NEAR(d.Depths[i], c.depths[i], 1e-9);
        // The start depth is stored beside the depths, not added to them: 2, 4 and 6 stay as they
        // are with a start depth of 0.5. A failed call leaves it at 0.
        EXPECT_EQ(d.StartDepth, c.ok ? 0.5 : 0.0);
    }
}

TEST_F(PocketTest, ToolOffsetAtDepthIsTheReachBesideTheCut) {
    auto mill = Mill(6, 2, 2.4), vbit = VBit(90, 20, 2, 1);
    EXPECT_NEAR(ToolOffsetAtDepth(mill.get(), 5, true), 1.92, 1e-6);  // 0.8 x 2.4 past the side
    // At depth 2 a 90-degree bit is 2 * tan 45 = 2 wide on each side. The next line shows that the
    // sign of the depth does not matter, so a Z value may be passed as well.
    EXPECT_NEAR(ToolOffsetAtDepth(vbit.get(), 2, true), 2.0, 1e-6);
    EXPECT_NEAR(ToolOffsetAtDepth(vbit.get(), -2, true), 2.0, 1e-6);
    EXPECT_EQ(ToolOffsetAtDepth(nullptr, 2, true), 0.0);
}

TEST_F(PocketTest, ScheduleDepthsForClearanceAndProfileTools) {
    // Passes go down by the stepdown and the last one is cut short at the full depth: 3.3, 6.6,
    // 9.9 and then 10. A stepdown that divides the depth evenly, such as 2.5 into 10, adds no
    // extra pass. A stepdown of 0 gives no passes instead of an endless loop.
    struct Case {
        const char* name;
        double depth;
        double clearanceStepdown;  // < 0: no clearance tool
        double profileStepdown;    // < 0: no profile tool
        std::vector<double> clearance, profile;
    } cases[] = {
        {"clearance stepdown 3", 10, 3, -1, {3, 6, 9, 10}, {}},
        {"clearance stepdown 2.5", 10, 2.5, -1, {2.5, 5, 7.5, 10}, {}},
        {"clearance stepdown 0: no pass", 10, 0, -1, {}, {}},
        {"profile stepdown 3.3", 10, -1, 3.3, {}, {3.3, 6.6, 9.9, 10}},
        {"profile stepdown above the depth", 2, -1, 5, {}, {2}},
        {"profile stepdown 0: no depth", 10, -1, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A negative stepdown means a null tool, whereas 0 makes a real tool with stepdown 0. The
        // two are different inputs to the schedule, though both end without passes.
        auto clear = c.clearanceStepdown >= 0 ? Mill(6, c.clearanceStepdown, 2.4) : nullptr;
        auto profile = c.profileStepdown >= 0 ? VBit(90, 30, c.profileStepdown, 1) : nullptr;
        // The depths come from the tools alone, so no diagram is needed here; the offsets and side
        // passes tested further down do need one.
        const ToolProfilePassSchedule s(nullptr, c.depth, profile.get(), clear.get());
        ASSERT_EQ(s.CountClearancePasses(), static_cast<int>(c.clearance.size()));
        for (int i = 0; i < s.CountClearancePasses(); ++i) EXPECT_NEAR(s.ClearancePassDepth(i), c.clearance[i], 1e-5);
        ASSERT_EQ(s.CountProfilePasses(), static_cast<int>(c.profile.size()));
        for (int i = 0; i < s.CountProfilePasses(); ++i) EXPECT_NEAR(s.GetDepth(i), c.profile[i], 1e-5);
        // An index outside the list, before the first pass or just past the last, answers 0 and is
        // not an error.
        EXPECT_EQ(s.GetDepth(-1), 0.0);
        EXPECT_EQ(s.GetDepth(s.CountProfilePasses()), 0.0);
    }
    // Set to values that differ from the expected ones, to prove that a failed GetClearancePass
    // still writes its outputs: depth and offset become 0 and the stepover 99999.99.
    double depth = 1, offset = 1, stepover = 0;
    const ToolProfilePassSchedule none(nullptr, 10, nullptr, nullptr);
    EXPECT_FALSE(none.GetClearancePass(0, depth, offset, stepover));
    EXPECT_EQ(depth, 0.0);
    EXPECT_EQ(offset, 0.0);
    EXPECT_EQ(stepover, 99999.99);
}

TEST_F(PocketTest, SchedulePassesBesideAVBit) {
    auto square = MakeGroup(MakeSquare(0, 0, 20));  // largest clearance 10
    // The schedule reads its largest clearance from the diagram, so the diagram has to be computed
    // first.
    ASSERT_FALSE(Compute(*square).failed);
    auto vbit = VBit(90, 30, 2, 1), mill = Mill(6, 2, 2.4);
    // The fields stand in the order of the output arguments of GetProfilePass, so a row of the
    // table reads like one call.
    struct Pass {
        double depth, offset, stepover;
        int count;
        double flatOffset, flatStep;
        bool last;
    };
    // With the end mill the V-bit goes down in two passes, at 2 and 4. At 90 degrees their offsets
    // are 2 and 4 as well, which leaves a band 4 - 2 = 2 wide at the upper depth: two side passes
    // of stepover 1. The last depth has no band beside it, so its count is 0.
    struct Case {
        const char* name;
        double depth;
        const mcTool* clearance;
        std::vector<Pass> passes;
    } cases[] = {
        // (10 - 2) / 1 + 2 side passes out to the widest circle.
        {"V-bit alone", 2, nullptr, {{2, 2, 1, 10, 0, 0, true}}},
        // The flat of the clearance tool starts 4 + 3 in; the band above the last
        // depth is split into whole stepovers.
        {"with an end mill", 4, mill.get(), {{2, 2, 1, 2, 7, 2, false}, {4, 4, 1, 0, 7, 2, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolProfilePassSchedule s(&diagram, c.depth, vbit.get(), c.clearance);
        EXPECT_NEAR(s.LargestClearance(), 10.0, 1e-6);
        ASSERT_EQ(s.CountProfilePasses(), static_cast<int>(c.passes.size()));
        for (int i = 0; i < s.CountProfilePasses(); ++i) {
            const Pass& w = c.passes[i];
            Pass p{};
            ASSERT_TRUE(s.GetProfilePass(i, p.depth, p.offset, p.stepover, p.count, p.flatOffset, p.flatStep, p.last));
            EXPECT_NEAR(p.depth, w.depth, 1e-5);
            EXPECT_NEAR(p.offset, w.offset, 1e-5);
            EXPECT_NEAR(p.stepover, w.stepover, 1e-5);
            EXPECT_EQ(p.count, w.count);
            EXPECT_NEAR(p.flatOffset, w.flatOffset, 1e-5);
            EXPECT_NEAR(p.flatStep, w.flatStep, 1e-5);
            EXPECT_EQ(p.last, w.last);
        }
        Pass p{};
        // The index just past the last pass is refused, so a caller may loop until the answer is
        // false.
        EXPECT_FALSE(s.GetProfilePass(s.CountProfilePasses(), p.depth, p.offset, p.stepover, p.count, p.flatOffset,
                                      p.flatStep, p.last));
    }
}

// A tool record with stepover 0 (damaged) made the side-pass count divide by zero.
TEST_F(PocketTest, ProfilePassWithoutAStepoverAnswersFalseAndCountsAreCapped) {
    auto square = MakeGroup(MakeSquare(0, 0, 20));
    ASSERT_FALSE(Compute(*square).failed);
    // The outputs may stay unset here, since nothing reads them after the call that answers false.
    double depth, offset, stepover, flatOffset, flatStep;
    int count = -1;
    bool last;
    auto zero = VBit(90, 30, 2, 0);
    const ToolProfilePassSchedule s0(&diagram, 2, zero.get(), nullptr);
    // The schedule still lists the depth, because 2 is reached in one stepdown of 2. It is the
    // request for the pass itself that fails.
    ASSERT_EQ(s0.CountProfilePasses(), 1);
    EXPECT_FALSE(s0.GetProfilePass(0, depth, offset, stepover, count, flatOffset, flatStep, last));
    // The side passes would number about (10 - 2) / 1e-9, or 8e9, more than an int can hold. The
    // count has to be limited before it is converted, and the call still succeeds.
    auto tiny = VBit(90, 30, 2, 1e-9);
    const ToolProfilePassSchedule s1(&diagram, 2, tiny.get(), nullptr);
    ASSERT_TRUE(s1.GetProfilePass(0, depth, offset, stepover, count, flatOffset, flatStep, last));
    EXPECT_EQ(count, ToolProfilePassSchedule::kMaxSidePasses);
}

// ---- guards ---------------------------------------------------------------------------------------

// Offset passes have no pass limit: a stepover of 0 or far below the tolerance
// walked the diagram up to its safety limit. Damaged numbers give no toolpath.
TEST_F(PocketTest, DamagedSettingsAnswerNull) {
    auto square = MakeGroup(MakeSquare(0, 0, 20));
    ASSERT_FALSE(Compute(*square).failed);
    // The stepover belongs to the tool, the other values to the settings. The sound rows at both
    // ends show that the refusals come from the damaged value and that a refused call leaves the
    // diagram fit for use, as it is computed just once for the table.
    struct Case {
        const char* name;
        double stepover;
        double cutDepth;
        bool raster;
        double angle;
        bool made;
    } cases[] = {
        {"sound settings", 2.4, 3, false, 0, true},
        {"stepover 0", 0, 3, false, 0, false},
        {"stepover below the tolerance", 0.005, 3, false, 0, false},
        {"stepover not a number", NAN, 3, false, 0, false},
        {"cut depth not finite", 2.4, INFINITY, false, 0, false},
        {"raster angle not a number", 2.4, 3, true, NAN, false},
        {"raster, sound", 2.4, 3, true, 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tool = Mill(6, 3, c.stepover);
        // All three settings are written for each row, so a bad number from one row cannot leak
        // into the next.
        settings.CutDepth = c.cutDepth;
        settings.DoRasterClearance = c.raster;
        settings.RasterAngle = c.angle;
        auto tp = Pocket(tool.get());
        EXPECT_EQ(tp != nullptr, c.made);
        if (tp) ExpectSoundStream(*tp, false);
    }
    auto tool = Mill(6, 3, 2.4);
    // A missing diagram and a missing tool are both answered with null, like the damaged numbers.
    EXPECT_FALSE(CalculatePocketToolpath(nullptr, tool.get(), nullptr, settings, ramp, sequencing, pos, nullptr,
                                         nullptr));
    EXPECT_FALSE(Pocket(nullptr));
}

TEST_F(PocketTest, CancelDuringTheOffsetsGivesNoToolpath) {
    auto square = MakeGroup(MakeSquare(0, 0, 40));
    // Computed before the cancel is set up, so that the cancel falls into the offsets and not into
    // the making of the diagram.
    ASSERT_FALSE(Compute(*square).failed);
    job.shell.cancelAfterPumps = 1;
    vdProgress bar("pocket");
    vdVoronoiProgressHook& hook = vdGetVoronoiProgressHook();
    // Checked while the progress bar exists: without a report function in the hook the cancel
    // would go unnoticed, and the test would say nothing about aborting.
    ASSERT_TRUE(hook.report);
    hook.counter = hook.period - 1;  // the next piece handed over reports
    auto tool = Mill(6, 3, 2.4);
    EXPECT_FALSE(Pocket(tool.get()));
    // Tells a cancelled run from one that gave no toolpath for some other reason.
    EXPECT_TRUE(diagram.Engine().IsAborted());
}

TEST_F(PocketTest, ConventionalCuttingRunsThePassesTheOtherWay) {
    auto square = MakeGroup(MakeSquare(0, 0, 20));
    ASSERT_FALSE(Compute(*square).failed);
    auto tool = Mill(6, 3, 2.4);
    // Twice the signed area of the first cut section's plan polygon.
    auto firstTurn = [&](std::int32_t direction) {
        settings.CutDirection = direction;
        auto tp = Pocket(tool.get());
        EXPECT_TRUE(tp);
        double area = 0;
        int sections = 0;
        // The expectation above does not leave the lambda, so a missing toolpath has to be caught
        // here before it is used. The area of 0 then fails the check on climb below.
        if (!tp) return area;
        ForEachMoveRecord(tp->GetMoveData(), tp->GetMoveDataSize(), {false, false}, [&](mcMoveRecord r) {
            if (r.Kind() == mcMoveKind::SectionStart) ++sections;
            // Each feed adds the cross product of its two end points. The sum is positive for a
            // counter-clockwise ring and negative for a clockwise one, so its sign tells the
            // cutting direction. The casts make the products double, which keeps float rounding
            // out of the sum.
            if (sections == 1 && r.Kind() == mcMoveKind::Feed)
                area += static_cast<double>(r.Start().X) * r.End().Y - static_cast<double>(r.End().X) * r.Start().Y;
            // Stops the walk at the second section start, so that rings further on cannot mix into
            // the area.
            return sections <= 1;
        });
        return area;
    };
    const double climb = firstTurn(0), conventional = firstTurn(1);
    // Without this check two areas of 0 would count as opposite and the next line would pass for
    // empty toolpaths.
    EXPECT_GT(std::fabs(climb), 1.0);
    EXPECT_NEAR(conventional, -climb, 1e-3 * std::fabs(climb));
}

TEST_F(PocketTest, OffsetPassesFollowAModelAndFallBackToTheirOwnHeightWithoutOne) {
    auto square = MakeGroup(MakeSquare(0, 0, 20));
    ASSERT_FALSE(Compute(*square).failed);
    // The second model is left without any heights, which makes the projection onto it fail.
    cmMeshModel flat(30, 30, 30.0f, 30.0f), empty;
    for (int row = 0; row < 30; ++row)
        for (int col = 0; col < 30; ++col) flat.SetHeight(col, row, 2.0f);
    flat.SetOrigin(-5, -5, 1);  // the surface at Z 3
    auto tool = Mill(6, 3, 2.4);
    // The cut is 3 deep. On the model it lies at 3 - 3 = 0; without a usable surface the pass
    // falls back to Z -3, so a failed projection still yields a toolpath.
    struct Case {
        const char* name;
        const cmMeshModel* model;
        float z;
    } cases[] = {
        {"projected: 3 below the surface at 3", &flat, 0.0f},
        {"projection failed: as cut flat", &empty, -3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tp = CalculatePocketToolpath(&diagram, tool.get(), nullptr, settings, ramp, sequencing, pos, nullptr,
                                          c.model);
        ASSERT_TRUE(tp);
        int feeds = 0;
        for (const CutSegment& s : CutSegments(*tp)) {
            if (s.kind != mcMoveKind::Feed) continue;
            ++feeds;
            EXPECT_NEAR(s.to.Z, c.z, 1e-4);
        }
        // Makes sure that the loop has compared something: even one ring round a square has four
        // sides.
        EXPECT_GT(feeds, 4);
    }
}

// ---- the oracle ---------------------------------------------------------------------------------


// A star about the origin with one or two star islands.
std::vector<std::vector<gePoint2>> StarWithIslands(unsigned seed, double outer) {
    // Seeded by the caller, so a failing shape can be made again from its seed.
    std::mt19937 rng(seed);
    std::vector<std::vector<gePoint2>> rings{MakeRandomStar(rng, {0, 0}, 12, 0.75 * outer, outer)};
    // An odd seed gives two islands and an even one a single island: 1 + 1 % 2 = 2 and 1 + 2 % 2 =
    // 1.
    const int islands = 1 + static_cast<int>(seed % 2);
    for (int i = 0; i < islands; ++i) {
        // Spreads the islands evenly round the origin and turns the whole arrangement by the seed,
        // in radians. With an outer size of 20 the centres lie 0.3 * 20 = 6 from the origin, so
        // two islands are 12 apart on opposite sides.
        const double a = 2.0 * std::numbers::pi * i / islands + seed;
        rings.push_back(MakeRandomStar(rng, {0.3 * outer * std::cos(a), 0.3 * outer * std::sin(a)}, 7, 1.5, 3.0));
    }
    return rings;
}

// The oracle's input: "case name r a" then the source rings ("ring x y ...") and
// the cutting paths ("path kind z x y ..."; kind 1 a raster pass), the kind
// chosen by the path's section (counted from 0).
void WriteCase(std::ostringstream& os, const std::string& name, double r, double a,
               const std::vector<std::vector<gePoint2>>& rings, const mcToolpath& tp,
               const std::function<int(int section)>& kindOf) {
    os << "case " << name << ' ' << r << ' ' << a << '\n';
    for (const auto& ring : rings) {
        os << "ring";
        for (const gePoint2& p : ring) os << ' ' << p.x << ' ' << p.y;
        os << '\n';
    }
    // True while the last record was a feed. Any other kind ends the path, so the next feed begins
    // a new line even if it starts at the same point.
    bool open = false;
    int section = -1;
    mcMovePoint last{};
    ForEachMoveRecord(tp.GetMoveData(), tp.GetMoveDataSize(), {false, false}, [&](mcMoveRecord rec) {
        if (rec.Kind() == mcMoveKind::SectionStart) ++section;
        if (rec.Kind() != mcMoveKind::Feed) {
            open = false;
            return true;
        }
        // A feed that does not start exactly where the last one ended begins a new path. A path
        // line carries one Z, that of its first point; later points add X and Y alone, so a change
        // of Z along a feed shows up in the next path.
        const mcMovePoint from = rec.Start(), to = rec.End();
        if (!open || from.X != last.X || from.Y != last.Y || from.Z != last.Z)
            os << "\npath " << kindOf(section) << ' ' << from.Z << ' ' << from.X << ' ' << from.Y;
        os << ' ' << to.X << ' ' << to.Y;
        last = to;
        open = true;
        return true;
    });
    // Paths begin with a line break instead of ending with one, so the last path is closed here.
    // Lines that the caller adds after the case depend on it.
    os << '\n';
}

// Per case: the plan length of paths outside boundary.buffer(-r + t) (and of
// raster paths outside buffer(-r - a + t)), and the share of the reachable area
// boundary.buffer(-r - a).buffer(r) that the paths, buffered by r, leave uncut.
// Two-tool cases ("offset" per depth) check containment only.
const std::string kPocketOracle = R"(
import sys
from shapely.geometry import Polygon, LineString, Point
from shapely.ops import unary_union
cases = []
for line in sys.stdin:
    p = line.split()
    if not p:
        continue
    if p[0] == 'tol':
        t = float(p[1])
    elif p[0] == 'case':
        cases.append({'name': p[1], 'r': float(p[2]), 'a': float(p[3]), 'rings': [], 'paths': [], 'limits': {}})
    elif p[0] == 'ring':
        v = list(map(float, p[1:]))
        cases[-1]['rings'].append(list(zip(v[0::2], v[1::2])))
    elif p[0] == 'limit':
        cases[-1]['limits'][float(p[1])] = float(p[2])
    elif p[0] == 'path':
        v = list(map(float, p[3:]))
        cases[-1]['paths'].append((int(p[1]), float(p[2]), list(zip(v[0::2], v[1::2]))))
for c in cases:
    region = Polygon()
    for ring in c['rings']:
        region = region.symmetric_difference(Polygon(ring).buffer(0))
    r, a = c['r'], c['a']
    def geom(pts):
        return LineString(pts) if len(pts) > 1 else Point(pts[0])
    def outside(paths, offset):
        allowed = region.buffer(-offset + t)
        return sum(geom(pts).difference(allowed).length for _, _, pts in paths)
    if c['limits']:
        bad = 0.0
        for z, off in c['limits'].items():
            bad += outside([q for q in c['paths'] if abs(q[1] - z) < 1e-3], off)
        depths = len(set(round(q[1], 3) for q in c['paths']))
        print(c['name'], bad, depths, 0.0, 0.0)
        continue
    reach = region.buffer(-r - a).buffer(r)
    cut = unary_union([geom(pts).buffer(r, 16) for _, _, pts in c['paths']])
    missing = reach.difference(cut).area / reach.area
    inner = region.buffer(-r - a).difference(cut).area / reach.area
    print(c['name'], outside(c['paths'], r), outside([q for q in c['paths'] if q[0] == 1], r + a), missing, inner)
)";

// The fields follow the order in which the script prints them. The two shares start at 1, the
// worst value, so a row that was not filled in cannot pass as a fully cleared pocket.
struct OracleRow {
    std::string name;
    double outside = 0;
    double rasterOutside = 0;   // two tools: the number of depths
    double missing = 1;         // the share of the reachable area left uncut
    double innerMissing = 1;    // the same, of the area the tool's centre can reach
};
std::vector<OracleRow> RunOracle(const std::string& input) {
    const auto result = tp::testing::RunPython(kPocketOracle, input);
    // Prints the script's output on failure but goes on; the callers then stop at their check of
    // the number of rows.
    EXPECT_EQ(result.exitCode, 0) << result.out;
    std::vector<OracleRow> rows;
    std::istringstream in(result.out);
    // Reading ends at the first row that does not parse. Names are read up to a space, so case
    // names must not contain one.
    for (OracleRow row; in >> row.name >> row.outside >> row.rasterOutside >> row.missing >> row.innerMissing;)
        rows.push_back(row);
    return rows;
}

// Chords of arcs stand a hundredth of the radius inside them; the toleranced
// copy moves points by the pocket's tolerance.
constexpr double kOracleTol = 0.05;

TEST_F(PocketTest, OffsetAndRasterPassesClearTheReachableAreaWithoutGouging) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    const double r = 3.0;
    auto tool = Mill(2 * r, 3, 2.4);
    struct Variant {
        const char* name;
        bool raster;
        std::int32_t profile;
        double allowance;
        bool second;
    } variants[] = {
        {"offset", false, PROFILE_NONE, 0, false},
        {"raster-none", true, PROFILE_NONE, 0, false},
        {"raster-first-allowance", true, PROFILE_FIRST, 0.5, true},
        {"raster-last", true, PROFILE_LAST, 0, false},
    };
    std::ostringstream input;
    // Read once by the script and applied to all cases, so it belongs to the input as a whole and
    // not to a case.
    input << "tol " << kOracleTol << '\n';
    // Counts the cases handed to the oracle, so that a row missing from its answer is noticed.
    int made = 0;
    for (unsigned seed = 1; seed <= 2; ++seed) {  // one island, then two
        const auto rings = StarWithIslands(seed, 20.0);
        for (const Variant& v : variants) {
            SCOPED_TRACE(std::string(v.name) + " seed " + std::to_string(seed));
            // Built anew for each variant, because the contours are moved into the group.
            std::vector<std::unique_ptr<vdContour>> contours;
            for (const auto& ring : rings) contours.push_back(MakeRing(ring));
            auto boundary = MakeGroup(std::move(contours));
            // The diagram object is shared by the variants; the previous one is taken down before
            // the new boundary is computed.
            diagram.DestroyVoronoiDiagram();
            ASSERT_FALSE(Compute(*boundary).failed);
            settings.DoRasterClearance = v.raster;
            settings.ProfilePassType = v.profile;
            settings.RasterAllowance = v.allowance;
            settings.Do2ndRaster = v.second;
            settings.RasterAngle = 15.0 * seed;
            std::unique_ptr<vdContourGroup> copy;
            auto tp = Pocket(tool.get(), nullptr, &copy);
            ASSERT_TRUE(tp);
            ASSERT_TRUE(copy);
            // The interpreter is slow: it reads the offset and the plain raster stream.
            ExpectSoundStream(*tp, seed == 1 && v.profile != PROFILE_LAST && v.allowance == 0);
            ++made;
            // Every contour is a section of its own; the profile pass is the tool's
            // offset, one contour per ring it makes, cut first or last.
            const std::string trace = KindTrace(*tp);
            // An opening bracket in the trace stands for a section start, so this is the number of
            // sections in the toolpath.
            const int sections = static_cast<int>(std::count(trace.begin(), trace.end(), '('));
            int profile = 0;
            if (v.profile != PROFILE_NONE) {
                // Makes the same tool offset independently of the pocket. Its number of rings
                // tells how many sections belong to the profile pass, which the stream itself does
                // not mark.
                vdOffsetCreator creator(true, settings.Tolerance);
                auto rings2 = creator.CreateToolOffsets(r, false, diagram, nullptr);
                ASSERT_TRUE(rings2);
                profile = rings2->Count();
            }
            WriteCase(input, std::string(v.name) + "-" + std::to_string(seed), r, v.allowance, rings, *tp,
                      [&](int section) {
                          // Profile sections may touch the wall offset itself, while raster
                          // sections must also keep the allowance. With 10 sections and 2 profile
                          // rings, first means sections 0 and 1, last means 8 and 9. Without a
                          // profile pass the count is 0, section >= 10 is false throughout, and
                          // all sections are raster.
                          if (!v.raster) return 0;
                          const bool isProfile =
                              v.profile == PROFILE_FIRST ? section < profile : section >= sections - profile;
                          return isProfile ? 0 : 1;
                      });
        }
    }
    const std::vector<OracleRow> rows = RunOracle(input.str());
    ASSERT_EQ(static_cast<int>(rows.size()), made);
    for (const OracleRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The first two values are lengths of path outside the allowed region, for all paths and
        // for the raster paths with their allowance. The third is the uncut share of the area the
        // tool centre can reach; it is held to the tightest limit because it leaves out the strip
        // along the wall.
        EXPECT_LT(row.outside, 1e-6);
        EXPECT_LT(row.rasterOutside, 1e-6);
        EXPECT_LT(row.innerMissing, 1e-3);
        // Without a profile pass the ends of raster passes that are not joined
        // along the wall leave scallops there: that is what the profile pass is for.
        EXPECT_LT(row.missing, row.name.starts_with("raster-none") ? 0.06 : 0.01);
    }
}

// A pass bending round an island cuts its chords outside its own arc: in the
// stream, no chord of an arc about the island's centre comes nearer that centre
// than the arc's radius (less float rounding), whichever pocket made it and
// whichever way it runs. Inscribed chords come up to the chord tolerance nearer.
TEST_F(PocketTest, ChordsRoundAnIslandStayOutsideTheirArc) {
    auto tool = Mill(6, 3, 2.4), vbit = VBit(90, 30, 3, 1);
    std::vector<std::unique_ptr<vdContour>> rings;
    rings.push_back(MakeRing(tp::testing::MakeRect(0, 0, 60, 40)));
    // The island is a circle of radius 8 about (30, 20), the middle of the rectangle. Passes round
    // it are arcs about the same point, which is how they are recognised below.
    rings.push_back(tp::testing::MakeCircle(30, 20, 8, true));
    auto boundary = MakeGroup(std::move(rings));
    ASSERT_FALSE(Compute(*boundary).failed);
    struct Case {
        const char* name;
        bool raster;
        std::int32_t direction;
        bool twoTools;
    } cases[] = {
        {"offset, climb", false, 0, false},
        {"offset, conventional", false, 1, false},
        {"raster, profile pass last", true, 0, false},
        {"raster, conventional", true, 1, false},
        {"two tools", false, 0, true},
    };
    auto distanceToSegment = [](double px, double py, const mcMovePoint& a, const mcMovePoint& b) {
        // Finds the nearest point of the segment by projecting the centre onto its line and
        // clamping the result to the two ends. A chord of length 0 would divide by zero, so its
        // start is used.
        const double dx = b.X - a.X, dy = b.Y - a.Y, len = dx * dx + dy * dy;
        const double t = len > 0 ? std::clamp(((px - a.X) * dx + (py - a.Y) * dy) / len, 0.0, 1.0) : 0.0;
        return std::hypot(a.X + t * dx - px, a.Y + t * dy - py);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.DoRasterClearance = c.raster;
        settings.ProfilePassType = PROFILE_LAST;
        settings.CutDirection = c.direction;
        // At depth 6 the two-tool case needs two passes with a stepdown of 3; the other cases are
        // cut in one.
        settings.CutDepth = c.twoTools ? 6 : 3;
        auto tp = Pocket(tool.get(), c.twoTools ? vbit.get() : nullptr);
        ASSERT_TRUE(tp);
        int arcs = 0;
        double worst = 1e9;
        // Arcs are asked for as whole records, since the header holds the centre and the radius
        // that the chords are measured against.
        ForEachMoveRecord(tp->GetMoveData(), tp->GetMoveDataSize(), {true, false}, [&](mcMoveRecord r) {
            if (r.Kind() != mcMoveKind::Arc) return true;
            const mcArcFields a = r.Arc();
            // Arcs about other centres are passed over, as the rule tested here concerns those
            // round the island.
            if (std::hypot(a.Centre[0] - 30.0, a.Centre[1] - 20.0) > 1e-3) return true;
            ++arcs;
            for (int i = 0; i < a.ChordCount; ++i) {
                // The chords lie directly behind the arc header as plain records, so chord i is
                // found from the address of the arc alone.
                const mcMoveRecord chord{r.at + kArcHeaderSize + kMoveRecordSize * i};
                // Distance less radius is negative where a chord cuts inside its arc. An inscribed
                // chord of 9 degrees at radius 11 would come 11 * (1 - cos 4.5) = 0.034 too near,
                // far beyond the 1e-4 left for rounding.
                worst = std::min(worst, distanceToSegment(30, 20, chord.Start(), chord.End()) - a.Radius);
            }
            return true;
        });
        // Without an arc found, worst would keep its starting value and the check below would pass
        // on nothing.
        EXPECT_GT(arcs, 0);
        EXPECT_GE(worst, -1e-4);
    }
}

TEST_F(PocketTest, TwoToolClearancePassesKeepTheirScheduledOffsetAtEachDepth) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    auto clearance = Mill(6, 3, 2.4), profile = VBit(90, 30, 3, 1);
    // A cut of 6 with a clearance stepdown of 3 gives passes at 3 and 6. The start depth of 1 puts
    // them at Z -4 and -7 in the stream.
    settings.CutDepth = 6;
    settings.StartDepth = 1;
    std::ostringstream input;
    input << "tol " << kOracleTol << '\n';
    for (unsigned seed = 1; seed <= 2; ++seed) {
        SCOPED_TRACE(seed);
        const auto rings = StarWithIslands(seed, 30.0);
        std::vector<std::unique_ptr<vdContour>> contours;
        for (const auto& ring : rings) contours.push_back(MakeRing(ring));
        auto boundary = MakeGroup(std::move(contours));
        diagram.DestroyVoronoiDiagram();
        ASSERT_FALSE(Compute(*boundary).failed);
        std::unique_ptr<vdContourGroup> copy;
        auto tp = Pocket(clearance.get(), profile.get(), &copy);
        ASSERT_TRUE(tp);
        EXPECT_TRUE(tp->GetLevelOrder());
        EXPECT_FALSE(tp->GetWholeLevel());
        EXPECT_EQ(tp->GetDepths().StartDepth, 1.0);
        ExpectSoundStream(*tp, seed == 1);
        // The copy holds the last clearance pass, at its own depth.
        ASSERT_TRUE(copy);
        double low = 0, high = 0;
        ASSERT_TRUE(copy->GetZRange(low, high));
        // The copy is placed at the cut depth without the start depth: -6, where the stream's last
        // pass runs at -7.
        EXPECT_EQ(low, -6.0);
        EXPECT_EQ(high, -6.0);
        WriteCase(input, "two-tool-" + std::to_string(seed), 3.0, 0.0, rings, *tp, [](int) { return 0; });
        // Built from the same diagram, depth and tools as the pocket, so it gives the offset that
        // the passes at each depth have to keep.
        const ToolProfilePassSchedule schedule(&diagram, settings.CutDepth, profile.get(), clearance.get());
        ASSERT_EQ(schedule.CountClearancePasses(), 2);
        for (int i = 0; i < 2; ++i) {
            double depth = 0, offset = 0, stepover = 0;
            ASSERT_TRUE(schedule.GetClearancePass(i, depth, offset, stepover));
            // The script adds a limit to the case it read last, so these lines must come after
            // WriteCase. The Z must match that of the paths to within 1e-3, hence the start depth:
            // -(1 + 3) = -4 and -(1 + 6) = -7.
            input << "limit " << -(settings.StartDepth + depth) << ' ' << offset << '\n';
        }
    }
    const std::vector<OracleRow> rows = RunOracle(input.str());
    ASSERT_EQ(rows.size(), 2u);
    for (const OracleRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_LT(row.outside, 1e-6);
        // The script compares paths with a limit by their Z and would pass over a path at another
        // depth. Counting the depths catches that, as well as a pass that is missing.
        EXPECT_EQ(row.rasterOutside, 2);  // passes at both depths
    }
}

}  // namespace

}  // namespace unity_mcPocketCalculationTest
