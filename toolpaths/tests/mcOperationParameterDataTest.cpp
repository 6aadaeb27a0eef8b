// Drilling, Tapercut, bevel, fluting and texture settings in parameter lists.
#include "mcOperationParameterData.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "../../tools/tests/mcTestJob.h"
#include "mcRecordTestValues.h"
#include "utParameterList.h"

namespace unity_mcOperationParameterDataTest {

namespace {

class OperationParameterDataTest : public ::testing::Test {
protected:
    mcTestJob job;
};

// What the tests need to know about one record type. To cover a new type, add a row to kRecords;
// the tests reach the record through its base class and its keys alone.
struct RecordCase {
    const char* versionKey;
    std::int32_t version;
    const char* lastKey;  // keys are written in order
    std::function<std::unique_ptr<mcOperationParameterData>()> make;
    bool (*has)(const utParameterList&);
    const char* lengthKey;  // a converted length
    const char* plainKey;   // a double that is not converted, or null
};

const RecordCase kRecords[] = {
    {"_dpdVersion", 3, "_dpdUseSelectionOrder", [] { return std::make_unique<mcDrillParameterData>(); },
     HasDrillParameters, "_dpdRetractGap", nullptr},
    {"_tcpdVersion", 3, "_tcpdUseSelectionOrder", [] { return std::make_unique<mcTapercutParameterData>(); },
     HasTapercutParameters, "_tcpdFlatDepth", nullptr},
    {"_bcpdVersion", 2, "_bcpdUseSelectionOrder", [] { return std::make_unique<mcBevelCarveParameterData>(); },
     HasBevelCarveParameters, "_bcpdCutDepth", nullptr},
    {"_mcfpdVersion", 2, "_mcfpdUseSelectionOrder", [] { return std::make_unique<mcFlutingParameterData>(); },
     HasFlutingParameters, "_mcfpdRampLength", "_mcfpdRampRatio"},
    {"_tpdVersion", 3, "_tpdBoundaryOffsetDist", [] { return std::make_unique<mcTextureParameterData>(); },
     HasTextureParameters, "_tpdBoundaryOffsetDist", "_tpdLength_Value"},
};

}  // namespace

TEST_F(OperationParameterDataTest, EveryRecordRefusesListsWithNonNumbersOrAbsurdValues) {
    for (const RecordCase& c : kRecords) {
        SCOPED_TRACE(c.versionKey);
        // Takes the factory instead of a record, so that the check can make new records as it
        // needs them.
        mctest::ExpectEveryDoubleRefused(c.make);
    }
}

TEST_F(OperationParameterDataTest, VersionsOrderAndUnitsOfEveryRecord) {
    for (const RecordCase& c : kRecords) {
        SCOPED_TRACE(c.versionKey);
        // Set again in each round, because the round before left the job in millimetres.
        job.UseInches();
        utParameterList list;
        auto saved = c.make();
        saved->ToolpathName = "Saved";
        ASSERT_TRUE(saved->SaveParameters(list));
        // The version has to be the first key and the newest field the last, so a field added at
        // the end of a record changes lastKey and the version in its row.
        EXPECT_EQ(list.GetAt(0)->GetName(), c.versionKey);
        EXPECT_EQ(list.GetAt(list.GetCount() - 1)->GetName(), c.lastKey);
        EXPECT_EQ(list.GetInt(c.versionKey, 0), c.version);
        EXPECT_TRUE(c.has(list));
        // Known values replace the defaults while the list still counts as inches.
        list.SetDouble(c.lengthKey, 2.0);
        if (c.plainKey) list.SetDouble(c.plainKey, 2.0);

        // The list was saved in inches and is loaded into a millimetre job: the length becomes 2 *
        // 25.4 = 50.8, while the plain value must stay 2.
        job.Block().InMM = true;
        auto loaded = c.make();
        ASSERT_TRUE(loaded->Load(list));
        EXPECT_FALSE(loaded->NewerVersion);
        EXPECT_EQ(loaded->ToolpathName, "Saved");
        // The base class does not give access to the fields of the record, so the loaded values
        // are read back by saving them to a second list. That save converts nothing, as the job is
        // still in millimetres.
        utParameterList again;
        loaded->SaveParameters(again);
        EXPECT_NEAR(again.GetDouble(c.lengthKey, 0), 50.8, 1e-9);
        if (c.plainKey) {
            EXPECT_EQ(again.GetDouble(c.plainKey, 0), 2.0);
        }

        // A list one version ahead is accepted, but the record just sets NewerVersion and keeps
        // its own values: the name stays "Own" although the list holds "Saved".
        list.SetInt(c.versionKey, c.version + 1);
        auto newer = c.make();
        newer->ToolpathName = "Own";
        ASSERT_TRUE(newer->Load(list));
        EXPECT_TRUE(newer->NewerVersion);
        EXPECT_EQ(newer->ToolpathName, "Own");

        // The version key is what identifies a record in a list. Without it the has function
        // answers false and Load fails, even though the other keys are still there.
        list.DeleteParameter(c.versionKey, UTP_INT);
        EXPECT_FALSE(c.has(list));
        EXPECT_FALSE(c.make()->Load(list));
    }
}

TEST_F(OperationParameterDataTest, OldListsLeaveLaterFieldsAndKeepHistoricKeyNames) {
    mcDrillParameterData drill;
    drill.UseSelectionOrder = true;
    drill.ProjectToolpath = true;
    utParameterList list;
    drill.SaveParameters(list);
    list.SetInt("_dpdVersion", 2);
    // The key is present and true, so the false below can come only from the version check: Load
    // goes by the version number and not by which keys it finds.
    list.SetBool("_dpdUseSelectionOrder", true);
    mcDrillParameterData old;
    old.Load(list);
    EXPECT_TRUE(old.ProjectToolpath);
    EXPECT_FALSE(old.UseSelectionOrder);  // version 3 on

    mcTapercutParameterData tapercut;
    tapercut.UseAreaClearTool = true;
    utParameterList t;
    tapercut.SaveParameters(t);
    // The key is spelled differently from the field. This spelling, like the two slider keys
    // below, is part of the saved format: correcting it would make existing lists lose the value.
    EXPECT_TRUE(t.GetBool("_tcpdUseAreClearTool", false));

    job.UseInches();
    mcTextureParameterData texture;
    // The default length is 10 mm, given in the job's unit: about 0.3937 inches.
    EXPECT_NEAR(texture.Length.GetValue(), 10 * 0.03937007874, 1e-12);
    EXPECT_EQ(texture.Stepover.GetMinRatio(), -0.4);
    texture.DepthSlider = 20;
    texture.StepoverSlider = 70;
    utParameterList x;
    texture.SaveParameters(x);
    EXPECT_EQ(x.GetInt("_tpdDepthlider", 0), 20);
    EXPECT_EQ(x.GetInt("_tpdStepoverlider", 0), 70);
    EXPECT_EQ(x.GetDouble("_tpdStepover_MaxRatio", 0), 0.4);
    mcTextureParameterData back;
    ASSERT_TRUE(back.Load(x));
    EXPECT_EQ(back.DepthSlider, 20);
    // Saved and loaded in inches, so no conversion takes place, and the depth is 4 mm or about
    // 0.1575 inches.
    EXPECT_NEAR(back.Depth.GetValue(), 4 * 0.03937007874, 1e-12);
}

}  // namespace unity_mcOperationParameterDataTest
