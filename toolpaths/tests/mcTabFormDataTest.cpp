// Tab placement settings: defaults by units, the units conversion of parameter
// lists, and the profile's plain copy.
#include "mcTabFormData.h"

#include <gtest/gtest.h>

#include "mcMaterialBlock.h"
#include "mcRecordTestValues.h"
#include "utParameterList.h"
#include "utRecordingShell.h"

namespace unity_mcTabFormDataTest {

namespace {

// The job's units are its material block's; the shell keeps the profile.
class TabFormDataTest : public ::testing::Test {
protected:
    // Runs after the members below are built and before they are destroyed, so both resets happen
    // while the shell is installed. Resetting on both sides keeps the units one test sets from
    // reaching the next.
    TabFormDataTest() { ResetAppMaterialBlock(); }
    ~TabFormDataTest() override { ResetAppMaterialBlock(); }
    static void SetInMM(bool inMM) { GetAppMaterialBlock().InMM = inMM; }

    // Must stay above the member that installs it: members are destroyed in reverse order, so the
    // shell outlives its installation.
    utRecordingShell shell;
    utScopedAppShell installed{shell};
};

// The units are read when an object is constructed, so each SetInMM has to come before the
// declaration it is meant for. The two distances are separate round defaults, not conversions: 8
// inches would be 203.2 mm.
TEST_F(TabFormDataTest, DefaultsFollowTheJobUnits) {
    SetInMM(false);
    const mcTabFormData inch;
    EXPECT_EQ(inch.AutoTabTypeIndex, 0);
    EXPECT_EQ(inch.NumTabs, 1);
    EXPECT_EQ(inch.TabDistance, 8.0);
    EXPECT_EQ(inch.MinNumTabs, 1);
    EXPECT_EQ(inch.MaxNumTabs, 10);
    EXPECT_TRUE(inch.TabAtStart);
    SetInMM(true);
    EXPECT_EQ(mcTabFormData().TabDistance, 200.0);
}

TEST_F(TabFormDataTest, ListsConvertTheDistanceAndTheProfileDoesNot) {
    SetInMM(true);
    mcTabFormData saved;
    saved.AutoTabTypeIndex = 1;
    saved.NumTabs = 4;
    saved.MinNumTabs = 2;
    saved.MaxNumTabs = 7;
    saved.TabAtStart = false;
    utParameterList list;
    saved.SaveParameters(&list);
    EXPECT_EQ(list.GetInt("tabsVersion", 0), 1);
    EXPECT_TRUE(list.GetBool("tabsInMM", false));
    EXPECT_EQ(list.GetDouble("tabsTabDistance", 0.0), 200.0);
    saved.SaveToProfile("ProfileTabs");

    SetInMM(false);
    mcTabFormData fromList;
    fromList.LoadParameters(&list);
    // The list carries its own units flag, so 200 mm read in an inch job becomes 200 / 25.4 =
    // 7.874015748.
    EXPECT_NEAR(fromList.TabDistance, 7.874015748, 1e-9);
    EXPECT_EQ(fromList.AutoTabTypeIndex, 1);
    EXPECT_EQ(fromList.NumTabs, 4);
    EXPECT_EQ(fromList.MinNumTabs, 2);
    EXPECT_EQ(fromList.MaxNumTabs, 7);
    EXPECT_FALSE(fromList.TabAtStart);
    // Stored in inches, read in a millimetre job.
    utParameterList inches;
    fromList.SaveParameters(&inches);
    SetInMM(true);
    mcTabFormData back;
    back.LoadParameters(&inches);
    EXPECT_NEAR(back.TabDistance, 200.0, 1e-6);

    SetInMM(false);
    mcTabFormData fromProfile;
    fromProfile.LoadFromProfile("ProfileTabs");
    // The profile has no conversion: the 200 saved in the millimetre job comes back as 200 in an
    // inch job.
    EXPECT_EQ(fromProfile.TabDistance, 200.0);
    EXPECT_EQ(fromProfile.NumTabs, 4);
    EXPECT_FALSE(fromProfile.TabAtStart);
    // An empty profile name and a null list are both accepted and leave the inch default of 8 in
    // place.
    mcTabFormData untouched;
    untouched.LoadFromProfile("");
    untouched.LoadParameters(nullptr);
    EXPECT_EQ(untouched.TabDistance, 8.0);
}

TEST_F(TabFormDataTest, ADistanceThatIsNoNumberOrAbsurdKeepsTheCurrentOne) {
    SetInMM(true);
    for (const double v : mctest::kBadRecordValues) {
        SCOPED_TRACE(v);
        mcTabFormData bad;
        bad.NumTabs = 3;
        bad.TabDistance = v;
        utParameterList list;
        bad.SaveParameters(&list);
        bad.SaveToProfile("BadTabs");
        // Both are constructed in millimetres, so the distance they must keep is the default 200.
        mcTabFormData fromList, fromProfile;
        fromList.LoadParameters(&list);
        fromProfile.LoadFromProfile("BadTabs");
        EXPECT_EQ(fromList.TabDistance, 200.0);
        EXPECT_EQ(fromProfile.TabDistance, 200.0);
        EXPECT_EQ(fromList.NumTabs, 3);  // the other values are still read
    }
}

}  // namespace

}  // namespace unity_mcTabFormDataTest
