// The pocket form's contract without a window: the single pocket and its
// registration, the failure paths and their messages, a failed re-edit keeping
// its toolpath, the two-tool pair re-editing in this form, the default tool
// file's version rules and the last-used values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "arArchive.h"
#include "mcCompositeToolpath.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "uiDefaultToolFile.h"
#include "uiPocketMachineFormModel.h"
#include "uiTapercutFormTestSupport.h"
#include "utProfile.h"
#include "vcCadToolpathPreview.h"

namespace unity_uiPocketMachineFormModelTest {

namespace {

using uiDrillFormTestSupport::Cutter;
using uiTapercutFormTestSupport::TapercutMill;
using uiTapercutFormTestSupport::TapercutVBit;

// Runs the pocket form's model against shapes placed in a test document. A calculating test adds
// shapes, sets a tool and the record, then either goes through RunCalculate, as the form's button
// would, or calls CreateToolpath to look at the returned toolpath itself. The outcome is read from
// the toolpath manager, the document's previews and the messages recorded by the application
// shell. The remaining tests cover the default tool file, the last-used values and the names.
class PocketFormTest : public uiTapercutFormTestSupport::TapercutDocumentTest {
protected:
    void SetUp() override {
        TapercutDocumentTest::SetUp();
        RegisterPocketFormEditingDialog(nullptr);
    }
    // The tool and the record are filled in before RebuildSequencing, and a test that changes the
    // selection order setting afterwards calls it again.
    static std::unique_ptr<uiPocketMachineFormModel> Pocket(double diameter, double cut,
                                                            std::int32_t mode = POCKET_NORMAL) {
        auto m = std::make_unique<uiPocketMachineFormModel>(mode);
        m->pocketTool = Cutter(diameter, 3);
        m->record.CutDepth = cut;
        m->record.Tolerance = 0.01;
        m->RebuildSequencing();
        return m;
    }
    uiCalculateHost host;
};

TEST_F(PocketFormTest, ASingleToolPocketIsRegisteredWithItsKeysAndATwoRadiusPreview) {
    AddRect(10, 10, 40, 30);
    auto model = Pocket(6, 2);
    ASSERT_EQ(RunCalculate(*model, KeepOpen(), host), uiCalculateResult::StayedOpen)
        << testing::PrintToString(appShell.MessageTexts());
    mcToolpathManager& manager = GetToolpathManager();
    ASSERT_EQ(manager.GetCount(), 1);
    mcToolpath* tp = manager.GetToolpath(0);
    EXPECT_EQ(tp->GetName(), "Pocket 1");
    EXPECT_EQ(tp->GetId(), model->toolpathId);
    EXPECT_EQ(tp->GetGroupId(), model->groupId);
    utParameterList& list = tp->GetParameters();
    EXPECT_EQ(list.GetString("EditingDialog", ""), "uiPocketMachineForm");
    EXPECT_EQ(list.GetString("ToolpathType", ""), "Pocket");
    EXPECT_TRUE(list.ParameterExists("_pkpdVersion", UTP_INT));
    EXPECT_DOUBLE_EQ(list.GetDouble("_2dToolpathTolerance", 0), 0.01);
    EXPECT_FALSE(list.ParameterExists("InMM", UTP_BOOL));
    // The clearing tool's stepover sets the raster allowance at Calculate.
    EXPECT_DOUBLE_EQ(model->record.RasterAllowance, 0.2 * 3);
    const vcCadToolpathPreview* preview = doc->FindToolpathPreview(tp->GetId());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetKind(), vcCadToolpathPreview::kFixedWidth);
    EXPECT_NEAR(tp->GetBoundingBox().MinZ, -2, 1e-4);

    // Calculating again replaces the toolpath in place under the same UUID.
    ASSERT_EQ(RunCalculate(*model, KeepOpen(), host), uiCalculateResult::StayedOpen);
    ASSERT_EQ(manager.GetCount(), 1);
    EXPECT_EQ(manager.GetToolpath(0)->GetId(), model->toolpathId);
    EXPECT_NE(doc->FindToolpathPreview(model->toolpathId), nullptr);
}

TEST_F(PocketFormTest, SeparateShapesArePocketedOneDiagramEachEvenWithoutTheGivenOrder) {
    AddRect(10, 10, 30, 30);
    AddRect(50, 10, 70, 30);
    auto model = Pocket(6, 1);
    model->record.UseSelectionOrder = false;
    model->RebuildSequencing();
    model->sequencing.SetSequenceType(mcSequenceType::KeepOrder, false);  // kind 10 absent
    // The cast gives null for a toolpath that is not composite, so the check below catches both a
    // failed calculation and the wrong kind of result.
    auto* two = dynamic_cast<mcCompositeToolpath*>(model->CreateToolpath(false, true));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetChildCount(), 2u);

    // One shape with an island: one diagram, one child.
    GetToolpathManager().DeleteAllToolpaths();
    // The two squares are taken out of the selection so that the new shape and its island are
    // pocketed alone; otherwise the squares would add children of their own.
    doc->GetSelection()->Clear();
    AddRect(0, 40, 40, 80);
    Add(uiDrillFormTestSupport::Circle(20, 60, 5));
    auto* one = dynamic_cast<mcCompositeToolpath*>(model->CreateToolpath(false, true));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->GetChildCount(), 1u);
}

TEST_F(PocketFormTest, FailurePathsSayWhyOnlyWhenInteractive) {
    // An allowance of 2.5 comes off both sides, 5 in all from a width of 4, so nothing is left to
    // cut. The nose cone rows sit on either side of the tolerance: 20.0009 passes without a
    // question, while 20.001 asks one and, answered Cancel, makes no toolpath. The silent call has
    // no one to ask and makes it.
    struct Case {
        const char* name;
        std::int32_t mode;
        double allowance;
        double noseCone;  // > 0: engraving with a nose cone to this depth
        std::vector<int> shown;  // string ids, interactive only
        bool made;
        bool madeSilently;  // a non-interactive call asks nothing
    } cases[] = {
        {"inlay narrower than the tool", POCKET_INLAY, 0.1, 0, {690}, false, false},
        {"allowance eats the shape", POCKET_NORMAL, 2.5, 0, {696}, false, false},
        {"nose cone 0.0009 below the material", POCKET_NORMAL, 0, 20.0009, {}, true, true},
        {"nose cone 0.001 below the material: Cancel", POCKET_NORMAL, 0, 20.001, {127, 285}, false, true},
    };
    AddRect(10, 10, 14, 40);  // 4 wide: narrower than the 6 mm tool
    for (const Case& c : cases) {
        for (bool interactive : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (interactive ? ", interactive" : ", silent"));
            GetToolpathManager().DeleteAllToolpaths();
            // The 6 mm tool cannot enter the 4 wide shape, which the inlay case needs. The 2 mm
            // tool fits, so the other cases turn only on the allowance or the nose cone depth.
            auto model = Pocket(c.mode == POCKET_INLAY ? 6 : 2, 1, c.mode);
            model->record.Allowance = c.allowance;
            if (c.noseCone > 0) {
                model->record.DoEngraving = model->record.UseNoseCone = true;
                model->record.NoseConeDepth = c.noseCone;
            }
            appShell.ClearRecords();
            mcToolpath* made = model->CreateToolpath(interactive, true);
            EXPECT_EQ(made != nullptr, interactive ? c.made : c.madeSilently);
            const std::vector<std::string> texts = appShell.MessageTexts();
            // A silent call must leave no message even when it fails, so its caller learns of the
            // failure from the null result.
            if (!interactive) {
                EXPECT_TRUE(texts.empty()) << testing::PrintToString(texts);
                continue;
            }
            // Stops the test before the loop, which indexes c.shown by the number of messages. The
            // loop compares just the first 20 characters, so text that differs further on does not
            // matter.
            ASSERT_EQ(texts.size(), c.shown.size()) << testing::PrintToString(texts);
            for (std::size_t i = 0; i < texts.size(); ++i)
                EXPECT_EQ(texts[i].substr(0, 20), rsGetString(c.shown[i]).substr(0, 20));
        }
    }
}

TEST_F(PocketFormTest, ADiamondDragPocketBelowTheMaterialIsNeverQuestioned) {
    AddRect(10, 10, 30, 30);
    // A cut of 25 goes well past the 20.001 at which a nose cone is questioned, so the depth alone
    // would be grounds for asking.
    auto model = Pocket(2, 25);
    const std::unique_ptr<mcTool> base = Cutter(2, 30);
    model->pocketTool = std::make_unique<mcDiamondDragTool>(0.2, 90, base->Data);
    mcToolpath* made = model->CreateToolpath(true, true);
    EXPECT_NE(made, nullptr) << testing::PrintToString(appShell.MessageTexts());
    const std::string question = rsGetString(127).substr(0, 30);
    for (const std::string& t : appShell.MessageTexts()) EXPECT_NE(t.substr(0, 30), question);
}

TEST_F(PocketFormTest, AFailedReEditKeepsTheEditedToolpathAndItsPreview) {
    AddRect(10, 10, 14, 40);
    auto model = Pocket(2, 1);
    ASSERT_EQ(RunCalculate(*model, KeepOpen(), host), uiCalculateResult::StayedOpen);
    const utUuid id = model->toolpathId;
    ASSERT_NE(doc->FindToolpathPreview(id), nullptr);
    struct Failure {
        const char* name;
        double allowance;
        bool deeperThanTheMaterial;  // the depth question, answered Cancel
        int shown;
    } failures[] = {{"allowance eats the shape", 2.5, false, 696}, {"depth refused", 0, true, 285}};
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        // Each case sets all of these fields on the same model, so the second one also clears the
        // allowance left by the first and fails on depth alone.
        model->record.Allowance = f.allowance;
        model->record.DoEngraving = model->record.UseNoseCone = f.deeperThanTheMaterial;
        model->record.NoseConeDepth = 21;
        appShell.ClearRecords();
        EXPECT_EQ(RunCalculate(*model, KeepOpen(), host), uiCalculateResult::Failed);
        EXPECT_EQ(CountMessages(rsGetString(f.shown)), 1);
        EXPECT_NE(GetToolpathManager().FindToolpath(id), nullptr);
        EXPECT_NE(doc->FindToolpathPreview(id), nullptr);
    }
}

TEST_F(PocketFormTest, ATwoToolPocketIsAPocketPairThatReEditsWithBothToolsTheNotesAndTheBaseName) {
    AddRect(0, 0, 30, 16);
    auto model = std::make_unique<uiPocketMachineFormModel>();
    model->pocketTool = TapercutVBit(90);
    model->clearanceTool = TapercutMill(4);
    model->record.UseAreaClearTool = true;
    model->record.CutDepth = 1.5;
    model->record.Tolerance = 0.01;
    model->record.Text = "clear first";
    model->RebuildSequencing();
    ASSERT_EQ(RunCalculate(*model, KeepOpen(), host), uiCalculateResult::StayedOpen)
        << testing::PrintToString(appShell.MessageTexts());
    EXPECT_FALSE(model->record.PreserveArcs);
    mcToolpathManager& manager = GetToolpathManager();
    // The clearance member is registered ahead of the pocket and carries the base name with string
    // 693 appended. The editing dialog and the notes are stored on it too, because either member
    // may be the one that is opened.
    ASSERT_EQ(manager.GetCount(), 2);
    EXPECT_EQ(Type(0), "AreaClearToolpath");
    EXPECT_EQ(Type(1), "Pocket");
    mcToolpath* clear = manager.GetToolpath(0);
    EXPECT_EQ(clear->GetName(), "Pocket 1" + rsGetString(693));
    EXPECT_EQ(clear->GetParameters().GetString("EditingDialog", ""), "uiPocketMachineForm");
    EXPECT_EQ(clear->GetParameters().GetString("ToolpathNotes", ""), "clear first");

    // Opening the clearance member restores the whole pair.
    uiPocketMachineFormModel again;
    ASSERT_TRUE(again.LoadFromToolpath(*clear));
    // The name comes back without the suffix; were it kept, the next Calculate would append the
    // suffix a second time.
    EXPECT_EQ(again.record.ToolpathName, "Pocket 1");
    ASSERT_TRUE(again.pocketTool);
    ASSERT_TRUE(again.clearanceTool);
    // The V-bit has a tool angle and the end mill has none, which shows that the two tools did not
    // change places on loading.
    EXPECT_GT(again.pocketTool->GetToolAngle(), 0);
    EXPECT_DOUBLE_EQ(again.clearanceTool->GetToolAngle(), 0);
    EXPECT_EQ(again.record.Text, "clear first");
    EXPECT_TRUE(again.record.UseAreaClearTool);
    EXPECT_EQ(again.groupId, model->groupId);
}

TEST_F(PocketFormTest, AStoredRecordWithUnusableNumbersIsRefusedAndAStrayListIndexLeftAsItWas) {
    AddRect(10, 10, 40, 30);
    auto model = Pocket(6, 2);
    model->record.ProfilePassType = PROFILE_FIRST;
    ASSERT_EQ(RunCalculate(*model, KeepOpen(), host), uiCalculateResult::StayedOpen);
    mcToolpath* tp = GetToolpathManager().GetToolpath(0);
    utParameterList& list = tp->GetParameters();

    list.SetInt("_pkpdProfileType", 7);
    uiPocketMachineFormModel stray;
    // The toolpath was calculated with PROFILE_FIRST and its stored type is now 7, so finding
    // PROFILE_NONE after the load shows that the field was not touched.
    stray.record.ProfilePassType = PROFILE_NONE;
    ASSERT_TRUE(stray.LoadFromToolpath(*tp));
    EXPECT_EQ(stray.record.ProfilePassType, PROFILE_NONE);

    for (const char* key : {"_pkpdCutDepth", "_pkpdAllowance", "_pkpdRasterAngle", "_pkpdRampDistance"}) {
        for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
            SCOPED_TRACE(key);
            // The good value is put back after each attempt, so just one of these numbers is bad
            // at a time. The stray 7 is still in the list but did not stop the load above, so the
            // refusal comes from that number.
            const double kept = list.GetDouble(key, 0);
            list.SetDouble(key, bad);
            uiPocketMachineFormModel again;
            EXPECT_FALSE(again.LoadFromToolpath(*tp));
            EXPECT_FALSE(again.pocketTool);
            list.SetDouble(key, kept);
        }
    }
}

TEST_F(PocketFormTest, TheDefaultToolFileFollowsItsVersionRules) {
    const std::unique_ptr<mcTool> mill = Cutter(6, 3), small = Cutter(2, 1);
    std::unique_ptr<mcTool> a, b;
    // The pocket tool comes first in the file and the clearance tool second; the diameters 2 and 6
    // tell them apart.
    ParsePocketDefaultTools(PocketDefaultToolBytes(small.get(), mill.get()), a, b);
    ASSERT_TRUE(a && b);
    EXPECT_DOUBLE_EQ(a->Data.ToolDia, 2);
    EXPECT_DOUBLE_EQ(b->Data.ToolDia, 6);
    const mcTool* both[] = {small.get(), mill.get()};
    // Both pointers still hold the tools from the call before, so the false checks also show that
    // a parse clears what it does not fill.
    ParsePocketDefaultTools(DefaultToolFileBytes(1, both), a, b);  // version 1: the pocket tool only
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    ParsePocketDefaultTools(DefaultToolFileBytes(3, both), a, b);  // newer: no tools
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    const mcTool* onlyClear[] = {nullptr, mill.get()};
    ParsePocketDefaultTools(DefaultToolFileBytes(2, onlyClear), a, b);
    EXPECT_FALSE(a);
    ASSERT_TRUE(b);
    std::vector<std::uint8_t> cut = PocketDefaultToolBytes(small.get(), mill.get());
    // Data cut off halfway throws, unlike a newer version, which quietly yields no tools.
    cut.resize(cut.size() / 2);
    EXPECT_THROW(ParsePocketDefaultTools(cut, a, b), arException);
}

TEST_F(PocketFormTest, LastUsedValuesClampTheDirectionRefuseNonFiniteNumbersAndLeaveTheAllowance) {
    const char* s = uiPocketMachineFormModel::kSection;
    // Bad stored values are handled in two ways: a direction of 7 is brought down to 1, while NaN
    // and infinity are dropped and the record keeps 1.0 and 0.0.
    ProfileWriteInt(s, "CutDirection", 7);
    ProfileWriteDouble(s, "CutDepth", std::nan(""));
    ProfileWriteDouble(s, "RasterAngle", INFINITY);
    ProfileWriteDouble(s, "PocketAllowance", 0.7);
    ProfileWriteBool(s, "DoRamping", true);
    uiPocketMachineFormModel m;
    m.LoadLastUsedValues(false);
    EXPECT_EQ(m.record.CutDirection, 1);
    EXPECT_DOUBLE_EQ(m.record.CutDepth, 1.0);
    EXPECT_DOUBLE_EQ(m.record.RasterAngle, 0.0);
    EXPECT_DOUBLE_EQ(m.record.Allowance, 0.0);
    EXPECT_FALSE(m.record.DoRamping);
    m.record.Allowance = -0.4;
    // Saving writes the allowance, negative as it is, over the stored 0.7, although loading did
    // not read that value back.
    m.SaveLastUsedValues();
    EXPECT_DOUBLE_EQ(ProfileGetDouble(s, "PocketAllowance", 0), -0.4);
}

TEST_F(PocketFormTest, TheInlayModeNamesFromItsOwnPatternOnTheSharedCounter) {
    uiPocketMachineFormModel normal(POCKET_NORMAL);
    uiPocketMachineFormModel inlay(POCKET_INLAY);
    // Creating a form does not use up a number, so two forms that exist together both offer 1.
    EXPECT_EQ(normal.record.ToolpathName, "Pocket 1");
    EXPECT_EQ(inlay.record.ToolpathName, "Inlay Pocket 1");
    EXPECT_EQ(inlay.record.PocketMode, POCKET_INLAY);
}

}  // namespace

}  // namespace unity_uiPocketMachineFormModelTest
