// Pocket and roughing settings in parameter lists.
#include "mcPocketParameterData.h"

#include <gtest/gtest.h>

#include <memory>

#include "../../tools/tests/mcTestJob.h"
#include "mcRecordTestValues.h"
#include "utParameterList.h"

namespace unity_mcPocketParameterDataTest {

namespace {

// Saves pocket and roughing records into a parameter list, alters the list where a case needs it,
// and loads it into a fresh record to see which values survive. The fixture's job holds the unit
// that records go by, so a unit test sets it before building the record to save and switches it
// before loading. Both record types write their version under the same key, each with its own
// number.
class PocketParameterDataTest : public ::testing::Test {
protected:
    mcTestJob job;
};

}  // namespace

TEST_F(PocketParameterDataTest, ListsWithNonNumbersOrAbsurdValuesAreRefused) {
    mctest::ExpectEveryDoubleRefused([] { return std::make_unique<mcPocketParameterData>(); });
    mctest::ExpectEveryDoubleRefused([] { return std::make_unique<mcRoughMachineData>(); });
}

TEST_F(PocketParameterDataTest, RoundTripAndVersions) {
    mcPocketParameterData saved;
    EXPECT_EQ(saved.RampDistance, 25.0);
    EXPECT_EQ(saved.ProfilePassType, PROFILE_LAST);
    saved.CutDepth = 6;
    saved.DoRasterClearance = true;
    saved.RasterAngle = 30;
    saved.PocketMode = POCKET_INLAY;
    saved.SimColourMode = 2;
    saved.SimColour = 0x112233;
    saved.UseSelectionOrder = true;
    utParameterList list;
    saved.SaveParameters(list);
    EXPECT_EQ(list.GetAt(0)->GetName(), "_pkpdVersion");
    EXPECT_EQ(list.GetAt(list.GetCount() - 1)->GetName(), "_pkpdUseSelectionOrder");
    EXPECT_EQ(list.GetInt("_pkpdVersion", 0), 9);

    mcPocketParameterData back;
    ASSERT_TRUE(back.Load(list));
    EXPECT_EQ(back.NewerVersion, 0);
    EXPECT_EQ(back.CutDepth, 6);
    EXPECT_TRUE(back.DoRasterClearance);
    EXPECT_EQ(back.RasterAngle, 30);
    EXPECT_EQ(back.PocketMode, POCKET_INLAY);
    EXPECT_EQ(back.SimColour, 0x112233);
    EXPECT_TRUE(back.UseSelectionOrder);

    // One above the 9 that is saved: the list still loads, and only the flag tells the caller that
    // it comes from a later version.
    list.SetInt("_pkpdVersion", 10);
    mcPocketParameterData newer;
    ASSERT_TRUE(newer.Load(list));
    EXPECT_EQ(newer.NewerVersion, 1);

    utParameterList noVersion;
    noVersion.SetDouble("_pkpdCutDepth", 3);
    mcPocketParameterData refused;
    // Without a version the load fails and leaves the record alone, so the depth of 3 in the list
    // does not reach CutDepth.
    EXPECT_FALSE(refused.Load(noVersion));
    EXPECT_EQ(refused.CutDepth, 0);
}

TEST_F(PocketParameterDataTest, SecondColourDefaultsToTheFirstInVersionEightLists) {
    utParameterList list;
    mcPocketParameterData saved;
    saved.SimColourMode = 1;
    saved.SimColour = 0x445566;
    saved.SaveParameters(list);
    // The saved version number stays as it is, so the missing keys alone make the second colour
    // take over the first one's mode 1 and colour 0x445566.
    list.DeleteParameter("_pkpd2ndSimColourMode", UTP_INT);
    list.DeleteParameter("_pkpd2ndSimColour", UTP_INT);
    mcPocketParameterData back;
    back.Load(list);
    EXPECT_EQ(back.SimColourMode2, 1);
    EXPECT_EQ(back.SimColour2, 0x445566);

    list.SetInt("_pkpdVersion", 6);  // before the colours: neither is read
    mcPocketParameterData old;
    old.Load(list);
    // The list still holds mode 1 for the first colour, so the 0 here comes from the version check
    // and not from a missing key.
    EXPECT_EQ(old.SimColourMode, 0);
    EXPECT_EQ(old.SimColourMode2, 0);
}

TEST_F(PocketParameterDataTest, UnitsConvertTheListedLengthsOnly) {
    job.UseInches();
    mcPocketParameterData pocket;
    pocket.RasterAllowance = 0.5;
    pocket.RasterAngle = 45;
    utParameterList pocketList;
    pocket.SaveParameters(pocketList);
    mcRoughMachineData rough;
    rough.Allowance = 1;
    rough.RoughingAllowance = 1;
    rough.StartDepth = 1;
    rough.RampDistance = 2;
    utParameterList roughList;
    rough.SaveParameters(roughList);
    EXPECT_EQ(roughList.GetInt("_pkpdVersion", 0), 1);

    job.Block().InMM = true;
    mcPocketParameterData pocketMM;
    pocketMM.Load(pocketList);
    EXPECT_NEAR(pocketMM.RasterAllowance, 12.7, 1e-12);
    // Not set above: the default in an inch job is 1, which loads as 25.4, while a record built in
    // millimetres starts at 25.
    EXPECT_NEAR(pocketMM.RampDistance, 25.4, 1e-12);
    EXPECT_EQ(pocketMM.RasterAngle, 45);
    mcRoughMachineData roughMM;
    ASSERT_TRUE(roughMM.Load(roughList));
    EXPECT_EQ(roughMM.Allowance, 1);  // read but not converted
    EXPECT_NEAR(roughMM.RoughingAllowance, 25.4, 1e-12);
    EXPECT_NEAR(roughMM.StartDepth, 25.4, 1e-12);
    EXPECT_NEAR(roughMM.RampDistance, 50.8, 1e-12);
    EXPECT_TRUE(roughMM.DoZLevelRoughing);
    EXPECT_EQ(roughMM.ZLevelProfile, 1);
}

}  // namespace unity_mcPocketParameterDataTest
