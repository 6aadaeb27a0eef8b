// The imported toolpath form's model: a new start depth moves the cutting moves
// as LinuxCNC's interpreter (rs274) reads them from the machine file before and
// after; a change within the threshold moves nothing and is not stored; units,
// position data, names and the bad-input paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "../../../../post/tests/ppRs274Oracle.h"
#include "mcMaterialBlock.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "uiImportedToolpathFormModel.h"
#include "uiPocketMachineFormModel.h"
#include "uiTapercutFormTestSupport.h"
#include "tpTestRun.h"

namespace unity_uiImportedToolpathFormTest {

namespace {

// Each test starts from a real pocket toolpath relabelled as imported, loads it into the form's
// model, applies a change and checks the moves. Where the cut itself matters, FeedZ reads the Z
// values back through the interpreter; the other tests compare the raw move bytes and so run
// without rs274.
class ImportedFormTest : public uiTapercutFormTestSupport::TapercutDocumentTest {
protected:
    // A pocket made as the pocket form makes it, then marked as imported.
    mcToolpath* Imported() {
        AddRect(10, 10, 40, 30);
        uiPocketMachineFormModel pocket;
        pocket.pocketTool = uiDrillFormTestSupport::Cutter(6, 3);
        pocket.record.CutDepth = 2;
        pocket.record.Tolerance = 0.01;
        pocket.RebuildSequencing();
        uiCalculateInputs in;
        // Ctrl keeps the form open after Calculate, hence the StayedOpen expected below.
        in.ctrlHeld = true;
        uiCalculateHost host;
        EXPECT_EQ(RunCalculate(pocket, in, host), uiCalculateResult::StayedOpen);
        mcToolpath* tp = GetToolpathManager().GetToolpath(0);
        if (!tp) return nullptr;
        // Only the parameters change here; the moves remain those the pocket calculation made. The
        // stored start depth of 0 is the reference from which Apply works out its shift.
        tp->GetParameters().SetString("EditingDialog", uiImportedToolpathFormModel::kEditingDialog);
        tp->GetParameters().SetDouble("StartDepth", 0.0);
        appShell.ClearRecords();
        return tp;
    }
    // The Z of every feed move as the interpreter reads the machine file.
    std::vector<double> FeedZ(mcToolpath& tp) {
        // The counter gives each call its own file name, so a reading taken after Apply does not
        // overwrite the one from before.
        const std::string ngc = pptest::WriteThroughDefinition(tp, folder, "RS274_mm.pp", "tp" + std::to_string(file_++));
        const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc);
        EXPECT_EQ(run.exitCode, 0) << ppTestFolder::Read(ngc);
        std::vector<double> z;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            for (const char* kind : {"STRAIGHT_FEED(", "ARC_FEED("}) {
                const std::size_t at = line.find(kind);
                if (at == std::string::npos) continue;
                std::vector<double> v;
                std::istringstream fields(line.substr(at + std::string(kind).size()));
                // The last field still carries the closing bracket; stod stops at it.
                for (std::string f; std::getline(fields, f, ',');) v.push_back(std::stod(f));
                // A straight feed lists X, Y, Z, so Z is field 2. An arc lists its end point, its
                // centre and the rotation first, and the end height along the axis comes as field
                // 5.
                const std::size_t zAt = std::string(kind) == "ARC_FEED(" ? 5 : 2;
                if (v.size() > zAt) z.push_back(v[zAt]);
            }
        }
        // Sorting makes the comparison independent of the order of moves. A uniform shift keeps
        // the sorted order, so equal indices still pair up.
        std::sort(z.begin(), z.end());
        return z;
    }
    int file_ = 0;
};

// Start depth is where the cut begins and cut depth how far it goes from there. Going from 0 to 2
// lowers each feed by 2, so a feed at -2 ends at -4, while the cut depth shown stays 2.
TEST_F(ImportedFormTest, AStartDepthOfTwoMovesEveryCutTwoDownAndIsShownWhenReopened) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    mcToolpath* tp = Imported();
    ASSERT_NE(tp, nullptr);
    const std::vector<double> before = FeedZ(*tp);
    // Guards the loop below against passing on an empty or nearly empty reading.
    ASSERT_GT(before.size(), 4u);
    uiImportedToolpathFormModel model;
    EXPECT_TRUE(model.LoadFromToolpath(tp));
    EXPECT_DOUBLE_EQ(model.startDepth, 0.0);
    EXPECT_NEAR(model.cutDepth, 2.0, 1e-4);
    EXPECT_FALSE(model.ApplyEnabled());
    model.startDepth = 2.0;
    model.startDepthEdited = true;
    ASSERT_EQ(model.Apply(), uiImportedApplyResult::Applied);
    const std::vector<double> after = FeedZ(*tp);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i], before[i] - 2.0, 1e-3) << i;
    utParameterList& list = tp->GetParameters();
    EXPECT_DOUBLE_EQ(list.GetDouble("StartDepth", -1), 2.0);
    EXPECT_EQ(list.GetString("ToolpathType", ""), "ImportedToolpath");
    EXPECT_TRUE(list.GetBool("InMM", false));
    uiImportedToolpathFormModel again;
    again.LoadFromToolpath(tp);
    EXPECT_DOUBLE_EQ(again.startDepth, 2.0);
    EXPECT_NEAR(again.cutDepth, 2.0, 1e-4);
}

// The mend: a change within the threshold moves nothing, so the stored depth
// stays the one the moves have instead of drifting away from them.
TEST_F(ImportedFormTest, AChangeWithinTheThresholdMovesNothingAndStoresTheDepthTheMovesHave) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    mcToolpath* tp = Imported();
    ASSERT_NE(tp, nullptr);
    const std::vector<double> before = FeedZ(*tp);
    // Each round loads a new model from the toolpath, as reopening the form would. If the small
    // change were stored every time, three rounds would leave 0.0015 in the parameters with the
    // moves still at 0.
    for (int edit = 0; edit < 3; ++edit) {
        uiImportedToolpathFormModel model;
        model.LoadFromToolpath(tp);
        model.startDepth += 0.0005;
        model.startDepthEdited = true;
        ASSERT_EQ(model.Apply(), uiImportedApplyResult::Applied);
    }
    EXPECT_EQ(FeedZ(*tp), before);
    EXPECT_DOUBLE_EQ(tp->GetParameters().GetDouble("StartDepth", -1), 0.0);
}

// The InMM flag tells the unit of the stored depth, and loading converts it to the job's: 25.4 mm
// reads as 1 inch. Apply has to compare in one unit, or it would take the conversion for a shift
// of the cut.
TEST_F(ImportedFormTest, AMillimetreDepthInAnInchJobIsShownInInchesAndApplyingItUnchangedMovesNothing) {
    mcToolpath* tp = Imported();
    ASSERT_NE(tp, nullptr);
    tp->GetParameters().SetDouble("StartDepth", 25.4);
    tp->GetParameters().SetBool("InMM", true);
    const std::vector<std::uint8_t> moves(tp->GetMoveData(), tp->GetMoveData() + tp->GetMoveDataSize());
    // An inch job: the block's units decide.
    ASSERT_TRUE(GetAppMaterialBlock().Setup(false, 4, 4, 10, mcMBXYOrigin::BLC, {0, 0}, mcMBZOrigin::Z_TOP));
    // The job's position data are reset after the block has changed and before the model loads, so
    // the model does not work with those of the former millimetre job.
    ResetJobToolpathPosData();
    uiImportedToolpathFormModel model;
    model.LoadFromToolpath(tp);
    EXPECT_NEAR(model.startDepth, 1.0, 1e-9);
    model.jobPosData = tp->GetPosData();  // only the depth is under test
    ASSERT_EQ(model.Apply(), uiImportedApplyResult::Applied);
    EXPECT_EQ(std::vector<std::uint8_t>(tp->GetMoveData(), tp->GetMoveData() + tp->GetMoveDataSize()), moves);
    // Apply stores the depth in the job's unit, so the flag turns false. The default of true makes
    // a missing entry fail as well.
    EXPECT_FALSE(tp->GetParameters().GetBool("InMM", true));
}

TEST_F(ImportedFormTest, OtherPositionDataEnableApplyAtOnceAndApplyGivesTheJobsAndAnEmptyNameKeepsTheOld) {
    mcToolpath* tp = Imported();
    ASSERT_NE(tp, nullptr);
    // Only the toolpath's own copy changes, so it now differs from the job's. That alone enables
    // Apply, with no field edited.
    tp->PosData().SafeZGap += 4;
    const std::string name = tp->GetName();
    uiImportedToolpathFormModel model;
    model.LoadFromToolpath(tp);
    EXPECT_TRUE(model.posDataDiffers);
    EXPECT_TRUE(model.ApplyEnabled());
    // Names are trimmed before use. Three spaces leave nothing, so the old name stays, while "
    // Engraved " further down is stored without its outer spaces.
    model.name = "   ";
    model.nameEdited = true;
    ASSERT_EQ(model.Apply(), uiImportedApplyResult::Applied);
    EXPECT_TRUE(tp->GetPosData().IsEqual(model.jobPosData, 0.001));
    EXPECT_EQ(tp->GetName(), name);
    model.name = " Engraved ";
    ASSERT_EQ(model.Apply(), uiImportedApplyResult::Applied);
    EXPECT_EQ(tp->GetName(), "Engraved");
}

// Covers a stored depth that is no number, an infinite shift, a toolpath without a tool and one
// deleted while the form is open. The moves are compared byte by byte, since a non-finite shift
// must leave them exactly as they were.
TEST_F(ImportedFormTest, BadInputReadsAsZeroRefusesANonFiniteShiftAndOpensWithoutATool) {
    mcToolpath* tp = Imported();
    ASSERT_NE(tp, nullptr);
    tp->GetParameters().SetDouble("StartDepth", std::numeric_limits<double>::quiet_NaN());
    uiImportedToolpathFormModel model;
    model.LoadFromToolpath(tp);
    EXPECT_EQ(model.startDepth, 0.0);

    const std::vector<std::uint8_t> moves(tp->GetMoveData(), tp->GetMoveData() + tp->GetMoveDataSize());
    tp->OffsetZ(tp->GetPosData(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(std::vector<std::uint8_t>(tp->GetMoveData(), tp->GetMoveData() + tp->GetMoveDataSize()), moves);

    auto bare = std::make_unique<mcToolpath>();
    bare->SetName("Bare");
    bare->SetMoveData(moves);
    // The manager takes ownership on the append below, so the plain pointer is taken first for the
    // checks that follow.
    mcToolpath* toolless = bare.get();
    ASSERT_TRUE(GetToolpathManager().AppendToolpath(std::move(bare)));
    uiImportedToolpathFormModel noTool;
    EXPECT_FALSE(noTool.LoadFromToolpath(toolless));
    EXPECT_EQ(noTool.toolpathId, toolless->GetId());  // the form still opens on it
    // An edit enables the button even without a tool; the refusal comes from Apply itself.
    noTool.startDepthEdited = true;
    EXPECT_TRUE(noTool.ApplyEnabled());
    EXPECT_EQ(noTool.Apply(), uiImportedApplyResult::Refused);
    // Deleted meanwhile: nothing changes.
    model.startDepth = 3;
    // Copied out before the deletion, after which tp must not be used. The model still has the
    // deleted toolpath's id and answers Gone when Apply no longer finds it.
    const utUuid id = tp->GetId();
    ASSERT_TRUE(GetToolpathManager().DeleteToolpath(id));
    EXPECT_EQ(model.Apply(), uiImportedApplyResult::Gone);
}

}  // namespace

}  // namespace unity_uiImportedToolpathFormTest
