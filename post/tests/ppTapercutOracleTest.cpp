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
#include "ppTapercutOracle.h"
#include "ppTestFolder.h"
#include "tpTestSupport.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"
#include "tpTestRun.h"

namespace unity_ppTapercutOracleTest {

namespace {

using ppTapercutOracle::Judged;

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
        if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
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
        return ppTapercutOracle::Judge(shape.oracle, angle, kTol, flat, rmill, cusp, carve, clear);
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
