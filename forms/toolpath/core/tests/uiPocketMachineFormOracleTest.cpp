// The pocket form's Calculate end to end: a rectangle with a round island drawn
// in a document, the pocket written through the shipped millimetre definition,
// read back by LinuxCNC's interpreter (rs274) and judged by Shapely: the tool's
// discs along the feeds cover the boundary moved in by the allowance and never
// leave it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../../../../post/tests/ppRs274Oracle.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "uiPocketMachineFormModel.h"
#include "uiTapercutFormTestSupport.h"
#include "tpTestRun.h"

namespace unity_uiPocketMachineFormOracleTest {

namespace {

constexpr double kToolRadius = 3.0;
// Four printed decimals and the record's chord tolerance.
constexpr double kTol = 0.02;

// Prints how far the tool's edge reaches beyond the allowed region (0 or less:
// no gouge) and the share of the allowed region the discs leave uncut.
const std::string kOracle = pptest::kReadCanonicalFeeds + R"(
allowed = region.buffer(-allowance, 256)
paths = MultiLineString(segments)
outside = box(-1000, -1000, 1000, 1000).difference(allowed)
cut = paths.buffer(r, 64)
print(r - outside.distance(paths), allowed.difference(cut).area / allowed.area, len(segments))
)";

class PocketFormOracleTest : public uiTapercutFormTestSupport::TapercutDocumentTest {
protected:
    void SetUp() override {
        TapercutDocumentTest::SetUp();
        if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
        TP_REQUIRE_PYTHON_MODULE("shapely");
    }
    uiCalculateHost host;
};

TEST_F(PocketFormOracleTest, OffsetAndRasterPocketsCoverTheBoundaryLessTheAllowanceWithoutGouging) {
    AddRect(0, 0, 60, 40);
    Add(uiDrillFormTestSupport::Circle(30, 20, 8));
    const std::string region = "region = box(0, 0, 60, 40).difference(Point(30, 20).buffer(8, 256))";
    struct Case {
        const char* name;
        bool raster;
        std::int32_t profile;
        double allowance;
        double minCover;  // raster without a profile pass leaves scallops at the walls
    } cases[] = {
        {"offset", false, PROFILE_NONE, 0, 0.99},
        {"offset, allowance +0.5", false, PROFILE_NONE, 0.5, 0.99},
        {"offset, allowance -0.5", false, PROFILE_NONE, -0.5, 0.99},
        {"raster, profile last", true, PROFILE_LAST, 0, 0.99},
        {"raster, profile first", true, PROFILE_FIRST, 0, 0.99},
        {"raster, no profile", true, PROFILE_NONE, 0, 0.94},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetToolpathManager().DeleteAllToolpaths();
        uiPocketMachineFormModel model;
        model.pocketTool = uiDrillFormTestSupport::Cutter(2 * kToolRadius, 3);
        model.record.CutDepth = 2;
        model.record.Tolerance = 0.01;
        model.record.DoRasterClearance = c.raster;
        model.record.RasterAngle = 30;
        model.record.ProfilePassType = c.profile;
        model.record.Allowance = c.allowance;
        model.RebuildSequencing();
        uiCalculateInputs in;
        in.ctrlHeld = true;
        ASSERT_EQ(RunCalculate(model, in, host), uiCalculateResult::StayedOpen)
            << testing::PrintToString(appShell.MessageTexts());
        ASSERT_EQ(GetToolpathManager().GetCount(), 1);
        std::ostringstream shapes;
        shapes << region << "; allowance = " << c.allowance;
        const tp::testing::ProcessResult judged =
            pptest::JudgeThroughInterpreter(*GetToolpathManager().GetToolpath(0), folder, "RS274_mm.pp",
                                            "pocket" + std::to_string(file++), kOracle, shapes.str(), kToolRadius);
        ASSERT_EQ(judged.exitCode, 0) << judged.out;
        std::istringstream out(judged.out);
        double gouge = 1, left = 1;
        int segments = 0;
        ASSERT_TRUE(out >> gouge >> left >> segments) << judged.out;
        EXPECT_GT(segments, 10);
        EXPECT_LE(gouge, kTol) << judged.out;
        EXPECT_LE(left, 1 - c.minCover) << judged.out;
    }
}

}  // namespace

}  // namespace unity_uiPocketMachineFormOracleTest
