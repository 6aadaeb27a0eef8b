// Default calculation tolerances: limits, units, the profile, and the parameter
// record base that starts from them.
#include "mcDefaultTolerance.h"

#include <gtest/gtest.h>

#include "../../tools/tests/mcTestJob.h"
#include "mcMaterialBlock.h"
#include "mcToolpathParameterData.h"
#include "utAppShell.h"
#include "utProfile.h"
#include "utRecordingShell.h"

namespace unity_mcDefaultToleranceTest {

namespace {

// Dropping the cached defaults before and after each test makes the next GetDefaultTolerance read
// the profile again, so a value one test sets in memory cannot reach the next.
class DefaultToleranceTest : public ::testing::Test {
protected:
    void SetUp() override { ForgetDefaultTolerances(); }
    void TearDown() override { ForgetDefaultTolerances(); }
    mcTestJob job;
};

// A record of a toolpath kind, as the kinds derive from the base.
class SampleRecord : public mcToolpathParameterData {
public:
    // Both overrides just return true; the tests only exercise fields and parameters held by the
    // base.
    bool Load(utParameterList&) override { return true; }
    bool SaveParameters(utParameterList&) override { return true; }
};

}  // namespace

TEST_F(DefaultToleranceTest, AnEmptyProfileGivesTheLowerLimit) {
    // With nothing stored, kinds 0 to 2 give the lower limit and not the general default, which is
    // about ten times larger.
    for (int kind = 0; kind < 3; ++kind) EXPECT_EQ(GetDefaultTolerance(false, kind), 0.00004);
    EXPECT_DOUBLE_EQ(GetDefaultTolerance(true, 0), 0.00004 * 25.4);
    EXPECT_EQ(GetDefaultTolerance(false, 7), 0.0003937007874);  // the general default
}

TEST_F(DefaultToleranceTest, StoredValuesAreClampedAndLoadedOnce) {
    ProfileWriteDouble("Toolpaths", "DefaultInchTolerance2d", 0.001);
    // 0.5 in is over the upper limit, so kind 2 reads back as 0.02, while 0.001 for kind 1 lies
    // within the limits and is unchanged.
    ProfileWriteDouble("Toolpaths", "DefaultInchToleranceTapercut", 0.5);
    EXPECT_EQ(GetDefaultTolerance(false, 1), 0.001);
    EXPECT_EQ(GetDefaultTolerance(false, 2), 0.02);
    ProfileWriteDouble("Toolpaths", "DefaultInchTolerance2d", 0.002);
    EXPECT_EQ(GetDefaultTolerance(false, 1), 0.001);  // read on first use only
}

TEST_F(DefaultToleranceTest, SettingReportsWhetherTheValueWasWithinTheLimits) {
    // The clamped 0.02, not the 0.05 passed in, is what goes to memory and to the profile.
    EXPECT_FALSE(SetDefaultTolerance(0.05, false, true, 0));
    EXPECT_EQ(GetDefaultTolerance(false, 0), 0.02);
    EXPECT_EQ(ProfileGetDouble("Toolpaths", "DefaultInchTolerance3d", 0), 0.02);

    // 0.5 / 25.4 = 0.019685 in, just under the limit of 0.02, so the call returns true. Without
    // saving, the profile read falls back to -1.
    EXPECT_TRUE(SetDefaultTolerance(0.5, true, false, 1));  // 0.5 mm
    EXPECT_NEAR(GetDefaultTolerance(false, 1), 0.019685, 1e-6);
    EXPECT_EQ(ProfileGetDouble("Toolpaths", "DefaultInchTolerance2d", -1), -1);  // not saved

    EXPECT_FALSE(SetDefaultTolerance(0.00001, false, false, 2));
    EXPECT_EQ(GetDefaultTolerance(false, 2), 0.00004);
    // Kind 3 is outside 0 to 2, so even a value within the limits is refused and the getter keeps
    // giving the general default.
    EXPECT_FALSE(SetDefaultTolerance(0.001, false, true, 3));
    EXPECT_EQ(GetDefaultTolerance(false, 3), 0.0003937007874);
}

TEST_F(DefaultToleranceTest, ResetWritesTheGeneralDefault) {
    SetDefaultTolerance(0.01, false, true, 2);
    ResetDefaultTolerances();
    for (int kind = 0; kind < 3; ++kind) EXPECT_EQ(GetDefaultTolerance(false, kind), 0.0003937007874);
    ForgetDefaultTolerances();
    EXPECT_NEAR(GetDefaultTolerance(false, 2), 0.0003937007874, 1e-10);  // as the profile keeps it
}

TEST_F(DefaultToleranceTest, DiffersFromTheDefaultByMoreThanOnePercent) {
    // 0.01 mm is the general default of 0.0003937 in. The 0.0098 mm below is 2 percent under it,
    // so deviations count in both directions.
    EXPECT_FALSE(DiffersFromDefaultTolerance(0.01, true));
    EXPECT_FALSE(DiffersFromDefaultTolerance(0.0003937007874 * 1.009, false));
    EXPECT_TRUE(DiffersFromDefaultTolerance(0.0003937007874 * 1.011, false));
    EXPECT_TRUE(DiffersFromDefaultTolerance(0.0098, true));
}

TEST_F(DefaultToleranceTest, RecordsStartFromThe3dDefaultInTheJobsUnits) {
    SetDefaultTolerance(0.001, false, false, 0);
    const SampleRecord mm;
    EXPECT_DOUBLE_EQ(mm.Tolerance, 0.0254);
    EXPECT_TRUE(mm.PreserveArcs);
    EXPECT_EQ(mm.NumNoseConePasses, 1);
    EXPECT_EQ(mm.SimColour, 0x00020100);
    job.UseInches();
    // The tolerance is fixed when a record is constructed, so a new one is needed to see the
    // change to inches.
    EXPECT_EQ(SampleRecord().Tolerance, 0.001);
}

TEST_F(DefaultToleranceTest, CopyFromTakesTheFieldsAndMergesVisibleParameters) {
    SampleRecord a;
    a.SetToolpathName("Profile 1");
    // A null or empty name leaves the earlier one in place; b ends up with "Profile 1".
    a.SetToolpathName(nullptr);
    a.SetToolpathName("");
    a.CutDepth = 6;
    a.KindSpecific = 2;
    a.SimColour = 0xFF;
    a.NewerVersion = 3;
    a.SetDouble("Feed", 100);
    // The leading underscore marks a parameter as hidden, and CopyFrom leaves it behind.
    a.SetDouble("_hidden", 1);
    SampleRecord b;
    // Feed is in both records, so 100 replaces 50; Own is only in b and survives, because the
    // parameters are merged and not replaced as a whole.
    b.SetDouble("Feed", 50);
    b.SetInt("Own", 1);
    b.CopyFrom(a);
    EXPECT_EQ(b.ToolpathName, "Profile 1");
    EXPECT_EQ(b.CutDepth, 6);
    EXPECT_EQ(b.KindSpecific, 2);
    EXPECT_EQ(b.SimColour, 0xFF);
    EXPECT_EQ(b.NewerVersion, 3);
    EXPECT_EQ(b.GetDouble("Feed", 0), 100);
    EXPECT_EQ(b.GetInt("Own", 0), 1);
    EXPECT_FALSE(b.ParameterExists("_hidden", UTP_DOUBLE));
}

}  // namespace unity_mcDefaultToleranceTest
