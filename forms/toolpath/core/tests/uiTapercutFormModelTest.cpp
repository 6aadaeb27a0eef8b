// The V-carving form's contract without a window: the toolpath pair and its
// registration, the nothing-cleared and depth messages, re-editing through the
// group, older toolpaths' flat keys, the default tool file and the form's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "../../../../text/tests/txtTestFont.h"
#include "arArchive.h"
#include "mcCompositeToolpath.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "uiDefaultToolFile.h"
#include "uiTapercutFormTestSupport.h"
#include "utFormat.h"
#include "utMessageBox.h"
#include "utParameterList.h"
#include "utProfile.h"
#include "vdContourTree.h"
#include "txtBlock.h"
#include "vcCadLayer.h"
#include "vcCadToolpathPreview.h"
#include "vdContourGroupList.h"

namespace unity_uiTapercutFormModelTest {

namespace {

using uiTapercutFormTestSupport::TapercutMill;
using uiTapercutFormTestSupport::TapercutVBit;

// Drives a uiTapercutFormModel against a real document and toolpath manager and checks what its
// calls leave behind: toolpaths, previews, parameters and message texts. Most of the tests that
// calculate draw selected shapes, build a model with the fixture's Model() and pass it to
// RunCalculate with the shared host, then read the results from the manager by index, where the
// clearance stands before the carving. Loading tests go the other way and fill a blank model from
// a stored toolpath, the profile or the default tool file. The toolpath manager and the recorded
// messages carry over between steps of one test, so tests with several cases clear them before
// counting.
class TapercutFormTest : public uiTapercutFormTestSupport::TapercutDocumentTest {
protected:
    uiCalculateHost host;
};

// The rectangle is 40 by 20 mm. At 90 degrees the walls come in as far as they go down, so a flat
// depth of 2 leaves a floor of 36 by 16 mm. The 4 mm mill fits there, which is why a clearance
// toolpath must appear next to the carving.
TEST_F(TapercutFormTest, CalculateRegistersTheClearanceThenTheCarvingAndARecalculationReplacesThePair) {
    AddRect(10, 10, 50, 30);
    auto model = Model(90, 2);
    // An assertion rather than an expectation, because the lines below fetch toolpaths by index
    // and dereference them; the recorded messages tell why a calculation failed.
    ASSERT_EQ(RunCalculate(*model, KeepOpen(), host), uiCalculateResult::StayedOpen)
        << testing::PrintToString(appShell.MessageTexts());
    mcToolpathManager& manager = GetToolpathManager();
    ASSERT_EQ(manager.GetCount(), 2);
    EXPECT_EQ(Type(0), "AreaClearToolpath");
    EXPECT_EQ(Type(1), "TapercutToolpath");
    mcToolpath* clear = manager.GetToolpath(0);
    mcToolpath* carve = manager.GetToolpath(1);
    EXPECT_EQ(clear->GetName(), "Tapercut 1" + rsGetString(263));
    EXPECT_EQ(carve->GetName(), "Tapercut 1");
    // The model remembers the id of the carving, not of the clearance, while both toolpaths share
    // its group id. The second calculation below relies on this to keep the carving's identity.
    EXPECT_EQ(carve->GetId(), model->toolpathId);
    EXPECT_EQ(clear->GetGroupId(), model->groupId);
    EXPECT_EQ(carve->GetGroupId(), model->groupId);
    // Both members carry the dialog name, the base name without the suffix and the version keys of
    // both parameter records. That lets the form be reopened from either one with the values of
    // both.
    for (mcToolpath* tp : {clear, carve}) {
        utParameterList& list = tp->GetParameters();
        EXPECT_EQ(list.GetString("EditingDialog", ""), "TapercutFlatToolpathDialog");
        EXPECT_EQ(list.GetString("mcBaseToolpathName", ""), "Tapercut 1");
        EXPECT_TRUE(list.ParameterExists("_tcpdVersion", UTP_INT));
        EXPECT_TRUE(list.ParameterExists("_pkpdVersion", UTP_INT));
    }
    EXPECT_TRUE(carve->GetParameters().ParameterExists("_TapercutToolpathTolerance", UTP_DOUBLE));
    EXPECT_TRUE(clear->GetParameters().ParameterExists("_2dToolpathTolerance", UTP_DOUBLE));
    // The carving's preview draws the cut's width from its contours' Z (half-widths
    // at most the V-bit's at the flat depth); the clearance's is the mill's width.
    const vcCadToolpathPreview* carvePreview = doc->FindToolpathPreview(carve->GetId());
    ASSERT_NE(carvePreview, nullptr);
    EXPECT_EQ(carvePreview->GetKind(), vcCadToolpathPreview::kVariableWidth);
    const geBox3 halfWidths = carvePreview->GetContours()->BoundingBox3D();
    // The lower bound matters as much as the upper one: contours left at Z 0 would pass the limit
    // of 2 but would draw a carving without any width.
    EXPECT_GT(halfWidths.MaxZ, 0.5);
    EXPECT_LE(halfWidths.MaxZ, 2.0 + 1e-6);  // 90 degrees: the half-width equals the depth
    const vcCadToolpathPreview* clearPreview = doc->FindToolpathPreview(clear->GetId());
    ASSERT_NE(clearPreview, nullptr);
    EXPECT_EQ(clearPreview->GetKind(), vcCadToolpathPreview::kFixedWidth);
    // The width is the diameter of the 4 mm end mill that Model() adds when a flat depth is given.
    EXPECT_EQ(clearPreview->GetToolWidth(), 4.0);

    // A second Calculate of the kept-open form: the clearance toolpath goes in with
    // keep-group (the old pair leaves), the carving keeps its UUID after it.
    const utUuid carvingId = model->toolpathId;
    // The id is copied beforehand because the manager no longer holds the old clearance after the
    // recalculation, so its pointer must not be used for the lookups that follow.
    const utUuid oldClearanceId = clear->GetId();
    // At 3 mm the floor is still 34 by 14 mm, so the second calculation gives a pair again and a
    // count of two means replacement, not a lost clearance.
    model->record.FlatDepth = 3;
    ASSERT_EQ(RunCalculate(*model, KeepOpen(), host), uiCalculateResult::StayedOpen);
    ASSERT_EQ(manager.GetCount(), 2);
    EXPECT_EQ(Type(0), "AreaClearToolpath");
    // The carving is found under its old id and at index 1. A clearance appended at the end
    // instead of placed before it would break the machining order and fail here.
    EXPECT_EQ(manager.GetToolpathIndex(carvingId), 1);
    EXPECT_EQ(manager.FindToolpath(oldClearanceId), nullptr);
    EXPECT_EQ(doc->FindToolpathPreview(oldClearanceId), nullptr);
}

TEST_F(TapercutFormTest, NothingLeftToClearSaysWhyAndKeepsTheCarving) {
    // A 6 mm strip carved at 90 degrees is 3 mm deep at most.
    AddRect(10, 10, 50, 16);
    // The two depths reach different messages. At 5 mm the flat depth lies below the strip's
    // deepest point, so message 270 names both, 5.0 and 3.0. At 2.9 mm the strip does reach the
    // floor, but that floor is only 2 x (3 - 2.9) = 0.2 mm wide and the mill cannot enter it,
    // which gives message 272.
    const struct {
        double flat;
        unsigned message;
    } cases[] = {{5, 270}, {2.9, 272}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flat);
        // The first case leaves its carving registered, so without this reset the second case
        // would not start from an empty manager and the count of one would prove nothing.
        ResetToolpathManager();
        appShell.ClearRecords();
        auto model = Model(90, c.flat);
        model->clearanceTool = TapercutMill(8);  // wider than the strip: nothing to clear at any depth
        // Having nothing to clear is no failure: the form reports success, registers the carving
        // alone and explains the missing clearance by a message.
        ASSERT_EQ(RunCalculate(*model, KeepOpen(), host), uiCalculateResult::StayedOpen);
        EXPECT_EQ(GetToolpathManager().GetCount(), 1);
        EXPECT_EQ(Type(0), "TapercutToolpath");
        const std::string units = " " + GetAppUnitsText();
        const std::string expected =
            c.message == 270 ? rsFormatMessage(270, "5.0" + units, "3.0" + units)
                             : rsGetString(272);
        EXPECT_EQ(CountMessages(expected), 1) << testing::PrintToString(appShell.MessageTexts());
    }
}

// With a block 2 mm thick the 8 mm deep carving must raise the material question first. The
// calculation then ends as Failed, and message 285 follows once, after the question.
TEST_F(TapercutFormTest, ACarvingDeeperThanTheMaterialIsAskedAboutAndCancelRegistersNothing) {
    SetBlock(mcMBZOrigin::Z_TOP, 2);  // the 16 mm wide rectangle carves 8 mm deep
    AddRect(10, 10, 40, 26);
    auto model = Model(90);
    EXPECT_EQ(RunCalculate(*model, KeepOpen(), host), uiCalculateResult::Failed);
    EXPECT_EQ(GetToolpathManager().GetCount(), 0);
    // Guards the access to the first message, which has to be the question itself; the later 285
    // is counted separately.
    ASSERT_FALSE(appShell.Messages().empty());
    EXPECT_EQ(appShell.Messages()[0].type, 0x181u);
    EXPECT_NE(appShell.Messages()[0].text.find("Material thickness"), std::string::npos);
    EXPECT_EQ(CountMessages(rsGetString(285)), 1);
}

// Calls CreateToolpath directly, without RunCalculate around it, so a null result and the message
// are the whole outcome. The two causes must stay apart: an empty selection gives 102, while a
// selection that cannot be nested gives 285.
TEST_F(TapercutFormTest, WithoutASelectionCalculateSays102AndANestingTooDeepSays285) {
    auto model = Model(90);
    EXPECT_EQ(model->CreateToolpath(true, true), nullptr);
    EXPECT_EQ(CountMessages(rsGetString(102)), 1);

    // Squares nested deeper than the nesting tree accepts.
    for (int i = 1; i <= vdContourTree::kMaxNestingLevel + 2; ++i) AddRect(50 - i, 50 - i, 50 + i, 50 + i);
    appShell.ClearRecords();
    EXPECT_EQ(model->CreateToolpath(true, true), nullptr);
    EXPECT_EQ(CountMessages(rsGetString(285)), 1) << testing::PrintToString(appShell.MessageTexts());
    EXPECT_EQ(GetToolpathManager().GetCount(), 0);
}

// Group members made by hand: a name, a type (none when empty), a tool or none.
struct Member {
    // The defaults keep the table below short: a member normally has a tool and no base name, and
    // a row spells out just what differs.
    Member(std::string n, std::string t, bool withTool = true, std::string base = {})
        : name(std::move(n)), type(std::move(t)), tool(withTool), baseName(std::move(base)) {}
    std::string name;
    std::string type;
    // False creates the toolpath with a null tool, which makes the whole group unreadable for the
    // form.
    bool tool;
    // When empty, the base name key is not written at all, so the loader has to fall back on the
    // toolpath's own name.
    std::string baseName;
};

// The first member of a row is the toolpath that gets opened; the others must be found through the
// group id. The name comes from the base name key if there is one, otherwise from the opened
// toolpath with string 263 or the older " (Pocket)" removed from its end. "Sign " shows that
// trailing blanks go too, and a suffix followed by " 2" stays in the name.
TEST_F(TapercutFormTest, ReadTemplateFindsBothToolsThroughTheGroupAndStripsTheSuffix) {
    const std::string suffix = rsGetString(263);
    const struct {
        const char* what;
        std::vector<Member> members;
        // False means that the load must be refused; the name and the tool flag of such a row are
        // not checked.
        bool ok;
        std::string name;
        // Whether a clearance tool is expected after loading. A clearance toolpath standing alone
        // in its group is enough for that, as three of the rows show.
        bool clearanceTool;
    } cases[] = {
        {"carving alone", {{"Sign ", "TapercutToolpath"}}, true, "Sign", false},
        {"pair, re-edited through the clearance",
         {{"Sign" + suffix, "AreaClearToolpath"}, {"Sign", "TapercutToolpath"}}, true, "Sign", true},
        {"suffix not at the end", {{"Sign" + suffix + " 2", "AreaClearToolpath"}}, true, "Sign" + suffix + " 2", true},
        {"old pocket suffix", {{"Sign (Pocket)", "AreaClearToolpath"}}, true, "Sign", true},
        {"base name wins over the old suffix",
         {{"Other (Pocket)", "AreaClearToolpath", true, "Base"}}, true, "Base", true},
        {"three members",
         {{"A", "TapercutToolpath"}, {"B", "AreaClearToolpath"}, {"C", "AreaClearToolpath"}}, false, "", false},
        {"no type", {{"A", ""}}, false, "", false},
        {"another type", {{"A", "Drill"}}, false, "", false},
        {"carving without a tool", {{"A", "TapercutToolpath", false}}, false, "", false},
        {"clearance without a tool",
         {{"A", "TapercutToolpath"}, {"B", "AreaClearToolpath", false}}, false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetToolpathManager();
        utUuid group;
        CreateUuid(group);
        for (const Member& m : c.members) {
            // Every member with a tool gets the same V-bit, the clearances included. The loader
            // therefore has to sort tools by the toolpath type and cannot go by the kind of tool.
            auto tp = std::make_unique<mcToolpath>(m.name, m.tool ? TapercutVBit(60) : nullptr, mcToolpathPosData(),
                                                   nullptr);
            tp->SetGroupId(group);
            // An empty type leaves the key out instead of storing an empty string, which is the
            // state the row "no type" is meant to test.
            if (!m.type.empty()) tp->GetParameters().SetString("ToolpathType", m.type);
            if (!m.baseName.empty()) tp->GetParameters().SetString("mcBaseToolpathName", m.baseName);
            ASSERT_TRUE(GetToolpathManager().AppendToolpath(std::move(tp)));
        }
        // Loading starts after the whole group is registered, since the model receives a single
        // toolpath and looks up its partner by group id.
        mcToolpath* opened = GetToolpathManager().GetToolpath(0);
        uiTapercutFormModel model;
        EXPECT_EQ(model.LoadFromToolpath(*opened), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(model.record.ToolpathName, c.name);
        EXPECT_EQ(model.groupId, group);
        // The model takes the id of the toolpath that was opened, even when that is the clearance
        // of a pair.
        EXPECT_EQ(model.toolpathId, opened->GetId());
        EXPECT_EQ(model.clearanceTool != nullptr, c.clearanceTool);
    }
}

// Opens the pair through the clearance at index 0, so the carving's tool and record can only
// arrive by way of the shared group and the stored parameters. Text and DoRamping are set because
// Model() leaves them alone, which shows that the clearance record is stored and read as well.
TEST_F(TapercutFormTest, ACalculatedPairReEditsIntoTheSameValuesAndTools) {
    AddRect(10, 10, 50, 30);
    auto model = Model(90, 2);
    model->clearance.Text = "Clear the floor";
    model->clearance.DoRamping = true;
    ASSERT_EQ(RunCalculate(*model, KeepOpen(), host), uiCalculateResult::StayedOpen);
    mcToolpath* clear = GetToolpathManager().GetToolpath(0);
    uiTapercutFormModel edit;
    ASSERT_TRUE(edit.LoadFromToolpath(*clear));
    EXPECT_EQ(edit.record.ToolpathName, "Tapercut 1");
    EXPECT_TRUE(edit.record.DoFlatBottom);
    EXPECT_EQ(edit.record.FlatDepth, 2);
    EXPECT_TRUE(edit.clearance.DoRamping);
    EXPECT_EQ(edit.clearance.Text, "Clear the floor");
    ASSERT_NE(edit.carvingTool, nullptr);
    ASSERT_NE(edit.clearanceTool, nullptr);
    // The loaded tools are objects of their own, so they are compared by content and not by
    // address.
    EXPECT_TRUE(edit.carvingTool->IsEqual(model->carvingTool.get()));
    EXPECT_TRUE(edit.clearanceTool->IsEqual(model->clearanceTool.get()));
}

TEST_F(TapercutFormTest, OldFlatKeysInMillimetresConvertTheClearanceRecordWithTheCarvings) {
    // The job is set up in inches while the toolpath below stores millimetres, so loading has to
    // divide each length by 25.4.
    ASSERT_TRUE(GetAppMaterialBlock().Setup(false, 4, 4, 1, mcMBXYOrigin::BLC, {0, 0}, mcMBZOrigin::Z_TOP));
    utUuid group;
    CreateUuid(group);
    auto old = std::make_unique<mcToolpath>("Old carving", TapercutVBit(60), mcToolpathPosData(), nullptr);
    old->SetGroupId(group);
    utParameterList& list = old->GetParameters();
    // Only flat keys are written here, without the version keys that a calculated toolpath
    // carries. This sends the loader down the path for older toolpaths.
    list.SetString("ToolpathType", "TapercutToolpath");
    // The values are chosen to give round inches: 2.54 mm is 0.1, 5.08 mm is 0.2 and 0.254 mm is
    // 0.01.
    list.SetDouble("StartDepth", 2.54);
    list.SetDouble("FlatDepth", 5.08);
    list.SetDouble("Tolerance", 0.254);
    list.SetBool("DoFlatBottom", true);
    list.SetBool("InMM", true);
    // The raw pointer is taken before ownership moves to the manager. The object itself stays
    // where it is, so this pointer and the parameter list reference remain usable further down.
    mcToolpath* tp = old.get();
    ASSERT_TRUE(GetToolpathManager().AppendToolpath(std::move(old)));

    uiTapercutFormModel model;
    ASSERT_TRUE(model.LoadFromToolpath(*tp));
    EXPECT_NEAR(model.record.StartDepth, 0.1, 1e-9);
    EXPECT_NEAR(model.record.FlatDepth, 0.2, 1e-9);
    EXPECT_NEAR(model.record.Tolerance, 0.01, 1e-9);
    EXPECT_TRUE(model.record.DoFlatBottom);
    // The clearance record is in inches too, and cuts the carving's flat depth.
    EXPECT_NEAR(model.clearance.StartDepth, 0.1, 1e-9);
    EXPECT_NEAR(model.clearance.CutDepth, 0.2, 1e-9);
    EXPECT_NEAR(model.clearance.Tolerance, 0.01, 1e-9);

    // A stored length that is no number is refused whole.
    list.SetDouble("FlatDepth", std::numeric_limits<double>::infinity());
    uiTapercutFormModel refused;
    EXPECT_FALSE(refused.LoadFromToolpath(*tp));
}

// PrepareClearance both returns the tool to clear with and adjusts the records to match. Switching
// the flag on one and the same model shows that the allowance, the arc setting and the cut depth
// are worked out again at every call, with nothing left over from the previous one.
TEST_F(TapercutFormTest, TheClearanceToolIsNotHandedOnWhileTheFlatBottomIsOff) {
    auto model = Model(90, 2);
    model->record.DoFlatBottom = false;  // UseAreaClearTool stays set from before
    EXPECT_EQ(model->PrepareClearance(), nullptr);
    EXPECT_EQ(model->clearance.RasterAllowance, 0.0);
    EXPECT_TRUE(model->record.PreserveArcs);

    model->record.DoFlatBottom = true;
    // The returned pointer is the model's own tool, not a copy, so it must not be deleted or kept
    // beyond the model.
    EXPECT_EQ(model->PrepareClearance(), model->clearanceTool.get());
    EXPECT_NEAR(model->clearance.RasterAllowance, 0.2, 1e-9);  // a tenth of the 2 mm radius
    EXPECT_FALSE(model->record.PreserveArcs);
    EXPECT_EQ(model->clearance.CutDepth, 2);
}

// Three outcomes of CheckValues are kept apart: a message with refusal, a message that still lets
// the calculation go on, and a refusal without any message.
TEST_F(TapercutFormTest, TheFormsChecksRefuseAFlatDepthOfZeroAndWarnOfAWiderClearanceAngle) {
    auto model = Model(60, 2);
    model->record.FlatDepth = 0;
    EXPECT_FALSE(model->CheckValues());
    EXPECT_EQ(CountMessages(rsGetString(262)), 1);

    appShell.ClearRecords();
    model->record.FlatDepth = 2;
    // A 90 degree V-bit as clearance tool is wider than the 60 degree carving bit, so the user is
    // warned with both angles, yet the check passes.
    model->clearanceTool = TapercutVBit(90);
    EXPECT_TRUE(model->CheckValues());
    EXPECT_EQ(CountMessages(rsFormatMessage(276, "90.0", "60.0")), 1);

    appShell.ClearRecords();
    model->clearanceTool.reset();
    EXPECT_FALSE(model->CheckValues());  // silently: the form shows the missing tool
    EXPECT_TRUE(appShell.Messages().empty());
    // Without a flat bottom no clearance tool is needed, so the same model with its tool still
    // missing is accepted.
    model->record.DoFlatBottom = false;
    EXPECT_TRUE(model->CheckValues());
}

TEST_F(TapercutFormTest, StoredCutDirectionIsClampedAndTheValuesComeBack) {
    // Writes raw values to the profile, past the form's own saving, to imitate a damaged entry.
    // Anything outside 0 to 1 moves to the nearer end: 5 becomes 1 and -3 becomes 0.
    for (const auto& [stored, read] : std::vector<std::pair<int, int>>{{5, 1}, {-3, 0}, {1, 1}}) {
        ProfileWriteInt(uiTapercutFormModel::kSection, "CutDirection", stored);
        uiTapercutFormModel model;
        model.LoadLastUsedValues(false);
        EXPECT_EQ(model.clearance.CutDirection, read) << stored;
    }
    uiTapercutFormModel first;
    first.record.FlatDepth = 2.5;
    first.record.DoFlatBottom = true;
    first.clearance.RasterAngle = 45;
    first.SaveLastUsedValues();
    // A second model is filled, so the values can only have come through the profile.
    uiTapercutFormModel next;
    next.LoadLastUsedValues(false);
    EXPECT_EQ(next.record.FlatDepth, 2.5);
    EXPECT_TRUE(next.record.DoFlatBottom);
    EXPECT_EQ(next.clearance.RasterAngle, 45);
}

// The file holds a version of 1, a count of 2 and then two tool objects, the carving tool first;
// the second may be null. The blocks below change one of these parts at a time and expect either a
// dropped second tool or an arException.
TEST_F(TapercutFormTest, TheDefaultToolFileKeepsTwoToolsAndDropsAClearanceToolThatIsTheCarvingOne) {
    const auto vbit = TapercutVBit(60);
    const auto mill = TapercutMill(6);
    {
        SCOPED_TRACE("two tools");
        std::unique_ptr<mcTool> a, b;
        ParseTapercutDefaultTools(TapercutDefaultToolBytes(vbit.get(), mill.get()), a, b);
        ASSERT_TRUE(a && b);
        EXPECT_TRUE(a->IsEqual(vbit.get()));
        EXPECT_TRUE(b->IsEqual(mill.get()));
    }
    {
        SCOPED_TRACE("the same object written twice");
        const mcTool* tools[] = {vbit.get(), vbit.get()};
        std::unique_ptr<mcTool> a, b;
        // DefaultToolFileBytes writes the list as given, which gets round the check in
        // TapercutDefaultToolBytes that would not store the same tool twice.
        ParseTapercutDefaultTools(DefaultToolFileBytes(1, tools), a, b);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(b, nullptr);
        // And our writer stores it as none in the first place.
        EXPECT_EQ(TapercutDefaultToolBytes(vbit.get(), vbit.get()).size(),
                  TapercutDefaultToolBytes(vbit.get(), nullptr).size());
    }
    // Each row departs from a good file in one respect, the version or the count, so the exception
    // cannot come from the tools themselves.
    const struct {
        const char* what;
        std::int32_t version;
        std::vector<const mcTool*> tools;
    } refused[] = {{"another version", 2, {vbit.get(), mill.get()}},
                   {"one tool", 1, {vbit.get()}},
                   {"three tools", 1, {vbit.get(), mill.get(), mill.get()}}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<mcTool> a, b;
        EXPECT_THROW(ParseTapercutDefaultTools(DefaultToolFileBytes(c.version, c.tools), a, b), arException);
    }
    {
        SCOPED_TRACE("an object that is no tool");
        std::vector<std::uint8_t> bytes;
        {
            arArchive ar(bytes);
            const mcToolpath notATool("Not a tool", nullptr, mcToolpathPosData(), nullptr);
            // The version and count are valid, so the parser gets as far as the object and must
            // refuse it for its type.
            ar << std::int32_t{1} << std::int32_t{2};
            ar.WriteObject(&notATool);
            ar.WriteObject(nullptr);
        }
        std::unique_ptr<mcTool> a, b;
        EXPECT_THROW(ParseTapercutDefaultTools(bytes, a, b), arException);
    }
    {
        SCOPED_TRACE("a back reference to something other than the first tool");
        // The second object a reference to index 1, the first tool's class entry.
        std::vector<std::uint8_t> bytes = DefaultToolFileBytes(1, std::vector<const mcTool*>{vbit.get(), nullptr});
        // The null second object takes up the last two bytes. Replacing them by a little-endian 1
        // turns it into a reference, while the header and the first tool stay as they were
        // written.
        bytes.resize(bytes.size() - 2);
        bytes.insert(bytes.end(), {0x01, 0x00});
        std::unique_ptr<mcTool> a, b;
        EXPECT_THROW(ParseTapercutDefaultTools(bytes, a, b), arException);
    }
    {
        SCOPED_TRACE("a refused file on disk");
        // The stream is a temporary and closes at the end of the statement, so the junk is on disk
        // before the model reads it.
        std::ofstream(DefaultToolFilePath(uiTapercutFormModel::kDefaultToolFile), std::ios::binary) << "junk";
        uiTapercutFormModel model;
        // A tool is set beforehand so that the null pointer afterwards shows that the failed load
        // cleared it.
        model.carvingTool = TapercutVBit(60);
        model.LoadLastUsedValues(true);
        EXPECT_EQ(model.carvingTool, nullptr);
        EXPECT_EQ(model.clearanceTool, nullptr);
        ASSERT_EQ(appShell.Messages().size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this checks the
        // beginning of the message and leaves the reason after it open.
        EXPECT_EQ(appShell.Messages()[0].text.rfind("Error loading default tools\n", 0), 0u);
    }
}

TEST_F(TapercutFormTest, TextBlocksAreCarvedCharacterByCharacterAsTheyDeliverTheirGroups) {
    static txtTestFont font;  // outlives the document's blocks
    font.SetTextHeight(10.0);
    auto* word = new txtBlock("AB", font, 10, 10, {1, 0}, false);
    auto* letter = new txtBlock("C", font, 10, 40, {1, 0}, false);
    for (vcCadObject* block : {static_cast<vcCadObject*>(word), static_cast<vcCadObject*>(letter)}) {
        ASSERT_TRUE(doc->GetCadLayerManager().GetActiveLayer()->AddObject(block, true));
        // Being on the layer is not enough; the blocks must also be selected, because the groups
        // are collected from the selection.
        doc->GetSelection()->Add(block, true, false);
    }
    std::unique_ptr<vdContourGroupList> groups = GetTextBlockGroups();
    ASSERT_NE(groups, nullptr);
    // The word gives two groups and the letter one, hence three: grouping goes by character, not
    // by block.
    EXPECT_EQ(groups->Count(), 3);

    auto model = Model(90);
    ASSERT_EQ(RunCalculate(*model, KeepOpen(), host), uiCalculateResult::StayedOpen)
        << testing::PrintToString(appShell.MessageTexts());
    // Model(90) has no flat bottom, so no clearance comes first and index 0 is the carving. The
    // cast fails if the text was carved as one plain toolpath.
    auto* carving = dynamic_cast<mcCompositeToolpath*>(GetToolpathManager().GetToolpath(0));
    ASSERT_NE(carving, nullptr);
    EXPECT_EQ(carving->GetChildCount(), 3u);  // one diagram and one child per character

    // A vector beside the text: not a text-only selection.
    AddRect(60, 60, 70, 70);
    EXPECT_EQ(GetTextBlockGroups(), nullptr);
}

}  // namespace

}  // namespace unity_uiTapercutFormModelTest
