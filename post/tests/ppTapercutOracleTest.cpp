// V-groove carvings written through the shipped millimetre definition and read
// back by LinuxCNC's interpreter (rs274); Shapely then judges the feed moves as
// a V-bit would cut them. At every feed point the cone's radius at the surface,
// |z| tan(angle / 2), may not exceed the point's distance from the boundary
// (no gouge) and, where the carving follows the middle of the shape, equals it;
// the cones' surface discs cover the letter. With a flat bottom the clearance
// tool keeps its radius plus the V-bit's from the boundary, and the two tools
// together clear the floor.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../geometry/tests/geTestShapes.h"
#include "../../toolpaths/tests/mcPocketTestState.h"
#include "../../toolpaths/tests/mcTapercutTestInputs.h"
#include "mcCompositeToolpath.h"
#include "mcOperationParameterData.h"
#include "mcTapercutCalculation.h"
#include "mcTool.h"
#include "mcToolKinds.h"
#include "ppRs274Oracle.h"
#include "ppTestFolder.h"
#include "tpTestSupport.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"

namespace unity_ppTapercutOracleTest {

namespace {

// The first line defines `region`; the second holds the angle, the tolerance,
// the flat depth, the clearance tool's radius and the floor's allowed cusp; then
// the carving's canonical moves, a line "=== clear" and the clearance's.
// Prints: the worst gouge, the worst mismatch of cone and distance along the
// carving below the surface, the lowest carving z, the share of the region the
// cones leave, the clearance tool's worst intrusion, and the share of the flat
// floor left.
const std::string kOracle = R"(
import sys, math
from shapely.geometry import Polygon, Point, box
from shapely.ops import unary_union
from shapely.prepared import prep
lines = sys.stdin.read().split('\n')
exec(lines[0])
angle, tol, flat, rmill, cusp = map(float, lines[1].split())
k = math.tan(math.radians(angle) / 2)
split = lines.index('=== clear')
STEP = 0.05

# Feed points as (x, y, z, plan): plan is false on vertical moves (plunges and
# retracts link the carving paths, they do not follow them).
def feeds(block):
    pts = []
    x = y = z = None
    for line in block:
        for kind in ('STRAIGHT_TRAVERSE(', 'STRAIGHT_FEED(', 'ARC_FEED('):
            at = line.find(kind)
            if at < 0:
                continue
            v = [float(f) for f in line[at + len(kind):line.index(')', at)].split(',')]
            if kind == 'STRAIGHT_TRAVERSE(' or x is None:
                x, y, z = v[0], v[1], v[2]
            elif kind == 'STRAIGHT_FEED(':
                n = max(1, int(math.ceil(math.dist((x, y, z), v[:3]) / STEP)))
                plan = math.hypot(v[0] - x, v[1] - y) > 1e-6
                pts += [(x + (v[0] - x) * i / n, y + (v[1] - y) * i / n, z + (v[2] - z) * i / n, plan)
                        for i in range(n + 1)]
                x, y, z = v[0], v[1], v[2]
            else:
                ex, ey, cx, cy, rot, ez = v[:6]
                a0 = math.atan2(y - cy, x - cx)
                sweep = math.atan2(ey - cy, ex - cx) - a0
                if rot > 0 and sweep <= 0: sweep += 2 * math.pi
                if rot < 0 and sweep >= 0: sweep -= 2 * math.pi
                rad = math.hypot(x - cx, y - cy)
                n = max(2, int(math.ceil(rad * abs(sweep) / STEP)))
                pts += [(cx + rad * math.cos(a0 + sweep * i / n), cy + rad * math.sin(a0 + sweep * i / n),
                         z + (ez - z) * i / n, True) for i in range(n + 1)]
                x, y, z = ex, ey, ez
    return pts

inside = prep(region)
edge = region.boundary
def signed(x, y):
    p = Point(x, y)
    d = edge.distance(p)
    return d if inside.contains(p) else -d

carve = feeds(lines[2:split])
clear = feeds(lines[split + 1:])
gouge = mismatch = 0.0
lowest = 0.0
discs = []
for x, y, z, plan in carve:
    lowest = min(lowest, z)
    if z > -1e-6:
        continue
    rc, d = -z * k, signed(x, y)
    gouge = max(gouge, rc - d)
    if plan and z < -tol and (flat <= 0 or z > -flat + tol):
        mismatch = max(mismatch, abs(rc - d))
    discs.append(Point(x, y).buffer(rc, 16))
left = region.difference(unary_union(discs)).area / region.area if discs else 1.0
intrusion = 0.0
floor_left = 0.0
if flat > 0:
    for x, y, z, plan in clear:
        if z < -1e-6:
            intrusion = max(intrusion, rmill + (-z) * k - signed(x, y))
    floor = region.buffer(-flat * k)
    cut = [Point(x, y).buffer(rmill, 16) for x, y, z, plan in clear if z <= -flat + 1e-3]
    cut += [Point(x, y).buffer((-z - flat + cusp) * k, 16) for x, y, z, plan in carve if -z > flat - cusp]
    floor_left = floor.difference(unary_union(cut)).area / floor.area if floor.area > 0 else 0.0
print(gouge, mismatch, lowest, left, intrusion, floor_left, len(carve), len(clear))
)";

struct Judged {
    double gouge = 1, mismatch = 1, lowest = 0, left = 1, intrusion = 1, floorLeft = 1;
    int carvePoints = 0, clearPoints = 0;
};

struct Shape {
    const char* name;
    std::vector<std::unique_ptr<vdContour>> (*make)();
    const char* oracle;  // Python building `region`
};

std::vector<std::unique_ptr<vdContour>> Rectangle() {
    std::vector<std::unique_ptr<vdContour>> v;
    v.push_back(tp::testing::MakeRing(tp::testing::MakeRect(0, 0, 30, 16)));
    return v;
}
std::vector<std::unique_ptr<vdContour>> LetterL() {
    std::vector<std::unique_ptr<vdContour>> v;
    v.push_back(tp::testing::MakeRing({{0, 0}, {12, 0}, {12, 3}, {3, 3}, {3, 16}, {0, 16}}));
    return v;
}
std::vector<std::unique_ptr<vdContour>> LetterO() {
    std::vector<std::unique_ptr<vdContour>> v;
    v.push_back(tp::testing::MakeCircle(0, 0, 7));
    v.push_back(tp::testing::MakeCircle(0, 0, 4, true));
    return v;
}

const Shape kRectangle{"rectangle", Rectangle, "region = box(0, 0, 30, 16)"};
const Shape kLetterL{"L", LetterL, "region = Polygon([(0,0),(12,0),(12,3),(3,3),(3,16),(0,16)])"};
const Shape kLetterO{"O", LetterO, "region = Point(0,0).buffer(7, 2048).difference(Point(0,0).buffer(4, 2048))"};
std::vector<std::unique_ptr<vdContour>> WideRing() {
    std::vector<std::unique_ptr<vdContour>> v;
    v.push_back(tp::testing::MakeCircle(0, 0, 12));
    v.push_back(tp::testing::MakeCircle(0, 0, 3, true));
    return v;
}
const Shape kWideRing{"wide-ring", WideRing,
                      "region = Point(0,0).buffer(12, 2048).difference(Point(0,0).buffer(3, 2048))"};

mcToolData ToolData(double dia, double stepover) { return mctest::TapercutToolData(dia, 50, stepover); }

// Chords within the record's tolerance, the toleranced copy and four printed
// decimals: a few hundredths in all.
constexpr double kTol = 0.03;

class TapercutOracleTest : public ::testing::Test, protected mctest::PocketState {
protected:
    void SetUp() override {
        if (!tp::testing::HasGcodeInterpreter()) GTEST_SKIP() << "oracle missing: rs274 (package linuxcnc-uspace)";
        TP_REQUIRE_PYTHON_MODULE("shapely");
        Begin();
    }
    void TearDown() override { End(); }

    mcTapercutResult Carve(const Shape& shape, const mcTool& vbit, const mcTool* mill) {
        in.Clear();
        in.AddGroup(shape.make());
        return CalculateTapercutToolpath(in.Job(*this, vbit, mill));
    }

    std::string Interpret(mcToolpath& tp, const std::string& name) {
        const std::string ngc = pptest::WriteThroughDefinition(tp, folder, "RS274_mm.pp", name);
        const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc);
        EXPECT_EQ(run.exitCode, 0) << ppTestFolder::Read(ngc);
        return run.out;
    }

    Judged Judge(const Shape& shape, double angle, double flat, double rmill, double cusp, const std::string& carve,
                 const std::string& clear) {
        std::ostringstream input;
        input.precision(17);
        input << shape.oracle << '\n' << angle << ' ' << kTol << ' ' << flat << ' ' << rmill << ' ' << cusp << '\n'
              << carve << "\n=== clear\n" << clear;
        const tp::testing::ProcessResult judged = tp::testing::RunPython(kOracle, input.str());
        EXPECT_EQ(judged.exitCode, 0) << judged.out;
        Judged j;
        std::istringstream out(judged.out);
        EXPECT_TRUE(out >> j.gouge >> j.mismatch >> j.lowest >> j.left >> j.intrusion >> j.floorLeft >> j.carvePoints >>
                    j.clearPoints)
            << judged.out;
        return j;
    }

    mctest::TapercutInputs in;
    mcTapercutParameterData& record = in.record;
    ppTestFolder folder;
};

TEST_F(TapercutOracleTest, VBitsCarveWithoutGougingAndTouchBothSidesAlongTheMiddle) {
    struct Case {
        const Shape* shape;
        double angle;
        double lowest;  // expected lowest z; 0: not checked
    } cases[] = {
        {&kRectangle, 90, -8.0},
        {&kRectangle, 60, -8.0 / std::tan(M_PI / 6)},
        {&kLetterL, 90, 0},
        {&kLetterO, 60, -1.5 / std::tan(M_PI / 6)},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shape->name) + " " + std::to_string(c.angle));
        const mcVBitTool vbit(c.angle, ToolData(40, 0.5));
        mcTapercutResult r = Carve(*c.shape, vbit, nullptr);
        ASSERT_EQ(r.outcome, mcTapercutOutcome::Built);
        const Judged j = Judge(*c.shape, c.angle, 0, 0, 0, Interpret(*r.carving, "carve" + std::to_string(file++)), "");
        EXPECT_GT(j.carvePoints, 100);
        EXPECT_LE(j.gouge, kTol);
        EXPECT_LE(j.mismatch, 2 * kTol);
        if (c.lowest != 0) {
            EXPECT_NEAR(j.lowest, c.lowest, kTol);
        }
        // The letters are narrower than the tool: the cones cover them.
        EXPECT_LE(j.left, 0.01);
    }
}

TEST_F(TapercutOracleTest, FlatBottomWithAnEndMillKeepsItsDistanceAndClearsTheFloor) {
    const double angle = 90, flat = 1.5, rmill = 2.0, stepover = 0.5;
    const mcVBitTool vbit(angle, ToolData(40, stepover));
    mcToolData millData = ToolData(2 * rmill, 1.6);
    millData.Stepdown = 3;
    const mcEndMillTool mill(millData);
    record.DoFlatBottom = true;
    record.UseAreaClearTool = true;
    record.FlatDepth = flat;
    for (const Shape* shape : {&kRectangle, &kWideRing}) {
        SCOPED_TRACE(shape->name);
        mcTapercutResult r = Carve(*shape, vbit, &mill);
        ASSERT_EQ(r.outcome, mcTapercutOutcome::Built);
        ASSERT_TRUE(r.clearance);
        const std::string carve = Interpret(*r.carving, std::string("flat-carve-") + shape->name);
        const std::string clear = Interpret(*r.clearance, std::string("flat-clear-") + shape->name);
        // The V-bit's side passes leave ridges of half a stepover over its slope.
        const double cusp = 0.5 * stepover / std::tan(angle * M_PI / 360) + kTol;
        const Judged j = Judge(*shape, angle, flat, rmill, cusp, carve, clear);
        EXPECT_GT(j.clearPoints, 10);
        EXPECT_LE(j.gouge, kTol);
        EXPECT_NEAR(j.lowest, -flat, kTol);
        EXPECT_LE(j.intrusion, kTol);
        // The corners the end mill cannot reach are a few tenths of a percent of
        // the rectangle's floor: the V-bit's remainder passes must clear them.
        EXPECT_LE(j.floorLeft, 0.001);
    }
}

}  // namespace

}  // namespace unity_ppTapercutOracleTest
