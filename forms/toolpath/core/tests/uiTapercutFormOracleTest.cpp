// The form's Calculate end to end: vectors drawn in a document, the toolpath pair
// registered, then written through the shipped millimetre definition, read back
// by LinuxCNC's interpreter (rs274) and judged by Shapely as the calculation's
// own oracle test judges it: no gouge, the cone touching both sides along the
// middle, the letter covered; with a flat bottom the clearance keeps its
// distance and the two tools clear the floor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../../../post/tests/ppRs274Oracle.h"
#include "../../../../post/tests/ppTapercutOracle.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "uiTapercutFormTestSupport.h"
#include "tpTestRun.h"

namespace unity_uiTapercutFormOracleTest {

namespace {

// Chords within the record's tolerance, the toleranced copy and four printed
// decimals: a few hundredths in all.
constexpr double kTol = 0.03;

class TapercutFormOracleTest : public uiTapercutFormTestSupport::TapercutDocumentTest {
protected:
    void SetUp() override {
        TapercutDocumentTest::SetUp();
        if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
        TP_REQUIRE_PYTHON_MODULE("shapely");
    }
    std::string Interpret(const std::string& type, const std::string& name) {
        mcToolpathManager& manager = GetToolpathManager();
        for (int i = 0; i < manager.GetCount(); ++i) {
            mcToolpath* tp = manager.GetToolpath(i);
            if (tp->GetParameters().GetString("ToolpathType", "") != type) continue;
            const std::string ngc = pptest::WriteThroughDefinition(*tp, folder, "RS274_mm.pp", name);
            const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc);
            EXPECT_EQ(run.exitCode, 0) << ppTestFolder::Read(ngc);
            return run.out;
        }
        ADD_FAILURE() << "no " << type;
        return {};
    }
    uiCalculateHost host;
};

TEST_F(TapercutFormOracleTest, ALetterCarvedThroughTheFormPassesTheConeOracle) {
    Add(tp::testing::MakeRing({{10, 10}, {22, 10}, {22, 13}, {13, 13}, {13, 26}, {10, 26}}));
    auto model = Model(90);
    uiCalculateInputs in;
    in.ctrlHeld = true;
    ASSERT_EQ(RunCalculate(*model, in, host), uiCalculateResult::StayedOpen)
        << testing::PrintToString(appShell.MessageTexts());
    ASSERT_EQ(GetToolpathManager().GetCount(), 1);
    const ppTapercutOracle::Judged j =
        ppTapercutOracle::Judge("region = Polygon([(10,10),(22,10),(22,13),(13,13),(13,26),(10,26)])", 90, kTol, 0, 0,
                                0, Interpret("TapercutToolpath", "letter"), "");
    EXPECT_GT(j.carvePoints, 100);
    EXPECT_LE(j.gouge, kTol);
    EXPECT_LE(j.mismatch, 2 * kTol);
    // Deepest at the elbow: the circle touching both outer walls and the inner corner.
    EXPECT_NEAR(j.lowest, -3 * std::sqrt(2.0) / (1 + std::sqrt(2.0)), kTol);
    EXPECT_LE(j.left, 0.01);
}

TEST_F(TapercutFormOracleTest, AFlatBottomThroughTheFormKeepsTheMillClearAndClearsTheFloor) {
    AddRect(0, 0, 30, 16);
    const double flat = 1.5, rmill = 2.0, stepover = 0.5;
    auto model = Model(90, flat);
    uiCalculateInputs in;
    in.ctrlHeld = true;
    ASSERT_EQ(RunCalculate(*model, in, host), uiCalculateResult::StayedOpen)
        << testing::PrintToString(appShell.MessageTexts());
    ASSERT_EQ(GetToolpathManager().GetCount(), 2);
    const std::string carve = Interpret("TapercutToolpath", "flat-carve");
    const std::string clear = Interpret("AreaClearToolpath", "flat-clear");
    const double cusp = 0.5 * stepover / std::tan(M_PI / 4) + kTol;  // ridges of the V-bit's side passes
    const ppTapercutOracle::Judged j =
        ppTapercutOracle::Judge("region = box(0, 0, 30, 16)", 90, kTol, flat, rmill, cusp, carve, clear);
    EXPECT_GT(j.clearPoints, 10);
    EXPECT_LE(j.gouge, kTol);
    EXPECT_NEAR(j.lowest, -flat, kTol);
    EXPECT_LE(j.intrusion, kTol);
    EXPECT_LE(j.floorLeft, 0.001);
}

}  // namespace

}  // namespace unity_uiTapercutFormOracleTest
