// Profile settings in parameter lists: key order, versions, units, names and
// the merge of the record's own parameters.
#include "mcProfileParameterData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mcDefaultTolerance.h"
#include "../../tools/tests/mcTestJob.h"
#include "mcRecordTestValues.h"
#include "utParameterList.h"

namespace unity_mcProfileParameterDataTest {

namespace {

// Takes profile settings through a parameter list and back, checking the exact keys written, what
// a load does with older, newer or missing versions, and how lengths follow the job's unit. The
// fixture's job is shared state: a new record takes its defaults from the unit in force at that
// moment, and a load converts to the unit in force when it runs. Tests that switch units therefore
// depend on the order of switching, building, saving and loading.
class ProfileParameterDataTest : public ::testing::Test {
protected:
    mcTestJob job;
};

// Keeps the list's own order, so comparing the result with an expected vector catches a moved key
// as well as a missing or extra one.
std::vector<std::string> Names(const utParameterList& list) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.GetCount(); ++i) names.push_back(list.GetAt(i)->GetName());
    return names;
}

}  // namespace

TEST_F(ProfileParameterDataTest, ListsWithNonNumbersOrAbsurdValuesAreRefused) {
    mctest::ExpectEveryDoubleRefused([] { return std::make_unique<mcProfileParameterData>(); });
}

TEST_F(ProfileParameterDataTest, DefaultsFollowTheJobUnits) {
    const mcProfileParameterData mm;
    EXPECT_EQ(mm.TabLength, 12.0);
    EXPECT_EQ(mm.TabThickness, 3.0);
    EXPECT_EQ(mm.Tolerance, GetDefaultTolerance(true, mcDefaultToleranceKind::Tolerance2d));
    EXPECT_TRUE(mm.PreserveArcs);
    EXPECT_EQ(mm.NumNoseConePasses, 1);
    EXPECT_EQ(mm.ProfileMode, PROFILE_NORMAL);
    // Has to come before the next record is built, because the defaults are chosen in the
    // constructor. The inch values are round figures of their own and not conversions: 12 mm would
    // be about 0.472 inches, not 0.5.
    job.UseInches();
    const mcProfileParameterData inch;
    EXPECT_EQ(inch.TabLength, 0.5);
    EXPECT_EQ(inch.TabThickness, 0.125);
}

TEST_F(ProfileParameterDataTest, SavesEveryKeyInOrderAndReadsItBack) {
    mcProfileParameterData saved;
    saved.ToolpathName = "Outline";
    saved.StartDepth = 1;
    saved.CutDepth = 12;
    saved.CutDirection = 1;
    saved.SetProfileSide(PROFILE_INSIDE);
    saved.Allowance = 0.2;
    saved.KeepStartPoints = true;
    saved.UseTabs = true;
    saved.TabLength = 8;
    saved.DoEngraving = true;
    saved.NumNoseConePasses = 3;
    saved.ProjectToolpath = true;
    saved.DoFluting = true;
    saved.ProfileMode = PROFILE_FEMALE_INLAY;
    saved.InlayStepWidth = 0.7;
    utParameterList list;
    ASSERT_TRUE(saved.SaveParameters(list));
    // These strings are the stored format, so the spelling counts too: renaming
    // "_ppdKeepStatrPoints" on the saving side fails here.
    const std::vector<std::string> expected{
        "_ppdVersion", "_ppdInMM", "_ppdToolpathName", "_ppdStartDepth", "_ppdCutDepth", "_ppdCutDirection",
        "_ppdProfileType", "_ppdAllowance", "_ppdTolerance", "_ppdPreserveArcs", "_ppdKeepStatrPoints",
        "_ppdSquareCorners", "_ppdCornerSharpen", "_ppdUseTabs", "_ppdTabLength", "_ppdTabThickness",
        "_ppd3dTabs", "_ppdDoEngraving", "_ppdEngravingStepover", "_ppdUseNoseCone", "_ppdNumNoseConePasses",
        "_ppdNoseConeDepth", "_ppdProjectToolpath", "_ppdDoFluting", "_ppdProfileMode", "_ppdInlayStepDepth",
        "_ppdInlayStepWidth"};
    EXPECT_EQ(Names(list), expected);
    EXPECT_TRUE(HasProfileParameters(list));
    EXPECT_EQ(list.GetInt("_ppdVersion", 0), 6);

    mcProfileParameterData back;
    ASSERT_TRUE(back.Load(list));
    EXPECT_EQ(back.NewerVersion, 0);
    // The name comes from the list because this record had none of its own before loading.
    EXPECT_EQ(back.ToolpathName, "Outline");
    EXPECT_EQ(back.CutDepth, 12);
    EXPECT_EQ(back.CutDirection, 1);
    EXPECT_EQ(back.ProfileSide(), PROFILE_INSIDE);
    EXPECT_EQ(back.Allowance, 0.2);
    EXPECT_TRUE(back.KeepStartPoints);
    EXPECT_TRUE(back.UseTabs);
    EXPECT_EQ(back.TabLength, 8);
    EXPECT_TRUE(back.DoEngraving);
    EXPECT_EQ(back.NumNoseConePasses, 3);
    EXPECT_TRUE(back.ProjectToolpath);
    EXPECT_TRUE(back.DoFluting);
    EXPECT_EQ(back.ProfileMode, PROFILE_FEMALE_INLAY);
    EXPECT_EQ(back.InlayStepWidth, 0.7);

    mcProfileParameterData copy;
    copy.CopyFrom(back);
    EXPECT_EQ(copy.ProfileMode, PROFILE_FEMALE_INLAY);
    EXPECT_EQ(copy.ProfileSide(), PROFILE_INSIDE);
    EXPECT_EQ(copy.ToolpathName, "Outline");
}

TEST_F(ProfileParameterDataTest, AnOlderListKeepsLaterFieldsAndGainsTheirKeys) {
    mcProfileParameterData saved;
    saved.ProfileMode = PROFILE_MALE_INLAY;  // a version 4 list cannot hold these
    saved.InlayStepDepth = 2;
    saved.DoFluting = true;
    utParameterList list;
    saved.SaveParameters(list);
    // Lowering the version and removing the inlay keys turns a current list into one as version 4
    // would hold it.
    list.SetInt("_ppdVersion", 4);
    list.DeleteParameter("_ppdProfileMode", UTP_INT);
    list.DeleteParameter("_ppdInlayStepDepth", UTP_DOUBLE);
    list.DeleteParameter("_ppdInlayStepWidth", UTP_DOUBLE);
    list.SetInt("_ppdProfileMode", 2);  // ignored as well: version 4 has no mode

    mcProfileParameterData back;
    ASSERT_TRUE(back.Load(list));
    EXPECT_EQ(back.NewerVersion, 0);
    // The list says 2, but the version decides whether the key is read, so the mode keeps its
    // default.
    EXPECT_EQ(back.ProfileMode, PROFILE_NORMAL);
    EXPECT_EQ(back.InlayStepDepth, 0);
    EXPECT_TRUE(back.DoFluting);  // version 4 on
    // Load writes to the list it is given: the two step keys deleted above are back afterwards. A
    // caller that needs the list unchanged has to load from a copy.
    EXPECT_TRUE(list.ParameterExists("_ppdInlayStepDepth", UTP_DOUBLE));
    EXPECT_TRUE(list.ParameterExists("_ppdInlayStepWidth", UTP_DOUBLE));
}

TEST_F(ProfileParameterDataTest, VersionsMissingOrNewerAreReadButFlagged) {
    utParameterList noVersion;
    noVersion.SetDouble("_ppdCutDepth", 4);
    noVersion.SetInt("_ppdProfileMode", 1);
    mcProfileParameterData a;
    // False even though two profile keys are present, while the load below succeeds. The result of
    // Load therefore cannot stand in for this check when deciding whether a list holds profile
    // settings.
    EXPECT_FALSE(HasProfileParameters(noVersion));
    EXPECT_TRUE(a.Load(noVersion));
    // A missing version raises the same flag as one that is too new, so the flag alone does not
    // tell the two apart. The pocket record differs, as it refuses such a list.
    EXPECT_EQ(a.NewerVersion, 1);
    EXPECT_EQ(a.CutDepth, 4);
    EXPECT_EQ(a.ProfileMode, 1);  // a missing version reads every key

    utParameterList newer;
    mcProfileParameterData().SaveParameters(newer);
    // One above the 6 that SaveParameters writes, the smallest number that counts as newer.
    newer.SetInt("_ppdVersion", 7);
    mcProfileParameterData b;
    b.Load(newer);
    EXPECT_EQ(b.NewerVersion, 1);
}

TEST_F(ProfileParameterDataTest, StoredLengthsConvertToTheJobUnits) {
    job.UseInches();
    mcProfileParameterData inch;
    inch.TabLength = 0.5;
    inch.CutDepth = 1;
    inch.InlayStepWidth = 0.1;
    utParameterList list;
    inch.SaveParameters(list);
    // The fallback is true, so this fails if the unit key is missing as well as if it is wrong.
    EXPECT_FALSE(list.GetBool("_ppdInMM", true));

    // Switched after saving, so the list stays in inches and the load multiplies lengths by 25.4:
    // 0.5 becomes 12.7 and 0.1 becomes 2.54.
    job.Block().InMM = true;
    mcProfileParameterData mm;
    mm.Load(list);
    EXPECT_NEAR(mm.TabLength, 12.7, 1e-12);
    EXPECT_NEAR(mm.CutDepth, 25.4, 1e-12);
    EXPECT_NEAR(mm.InlayStepWidth, 2.54, 1e-12);
    EXPECT_EQ(mm.CutDirection, 0);  // not a length
}

TEST_F(ProfileParameterDataTest, NamesAndOwnParameters) {
    mcProfileParameterData saved;
    saved.ToolpathName = "From list";
    utParameterList list;
    saved.SaveParameters(list);
    mcProfileParameterData named;
    // A name set before loading wins over the one in the list.
    named.ToolpathName = "Kept";
    named.Load(list);
    EXPECT_EQ(named.ToolpathName, "Kept");
    // An empty name is ignored, so this call cannot clear the name.
    named.SetToolpathName("");
    EXPECT_EQ(named.ToolpathName, "Kept");

    // The record's own visible parameters go in first; its "_" ones stay out,
    // so a key both hold ends with the field's value.
    mcProfileParameterData record;
    record.CutDepth = 5;
    record.SetInt("Passes", 3);
    record.SetDouble("_ppdCutDepth", 9);
    utParameterList target;
    target.SetInt("Passes", 1);
    target.SetDouble("_ppdCutDepth", 7);
    // Passes goes from 1 to the record's own 3. The depth starts at 7 in the target, the record's
    // own 9 is held back, and the field's 5 is what ends up in the list.
    record.SaveParameters(target);
    EXPECT_EQ(target.GetInt("Passes", 0), 3);
    EXPECT_EQ(target.GetDouble("_ppdCutDepth", 0), 5);
}

}  // namespace unity_mcProfileParameterDataTest
