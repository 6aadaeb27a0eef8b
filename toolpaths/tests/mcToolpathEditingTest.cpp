// The toolpath manager's editing, recalculation, duplication, single-toolpath
// simulation and below-material warning, with forms stood in for by a recording
// registry and the design document by a small fake.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../tools/tests/mcToolTestSupport.h"
#include "cmMeshModel.h"
#include "mcEditingDialogRegistry.h"
#include "mcProfileParameterData.h"
#include "mcRotaryWrap.h"
#include "mcToolpathDepths.h"
#include "mcToolpathDocument.h"
#include "mcToolpathManager.h"
#include "mcToolpathTestSupport.h"
#include "q3dGraphicsView.h"
#include "rsStringTable.h"
#include "utMessageBox.h"

namespace unity_mcToolpathEditingTest {

using namespace mctest;

namespace {

// The modifier query is a plain function without state of its own, so the keys held down are kept
// in a global. The fixture sets it back to 0 after each test.
unsigned g_keys = 0;
unsigned HeldKeys() { return g_keys; }

// Stands in for the design document. It records outline duplication and the end of rotary
// wrapping, which the tests check; the other calls do nothing, and no toolpath has a preview.
struct FakeDocument : mcToolpathDocument {
    void SelectEntityGroup(const veEntityGroup&) override {}
    void ActivateSelectTool() override {}
    void RedrawDesignView() override {}
    bool HasToolpathPreview(const utUuid&) override { return false; }
    // No outline is copied. A new id is made and remembered, so a test can check that the manager
    // puts this id into the duplicated toolpath.
    bool DuplicateToolpathOutline(const utUuid& outline, const std::vector<utUuid>& ids, utUuid& made) override {
        duplicatedOutline = outline;
        outlineIds = ids;
        CreateUuid(made);
        newOutline = made;
        return true;
    }
    void RotaryWrappingSwitchedOff() override { ++wrappingOff; }

    utUuid duplicatedOutline{}, newOutline{};
    std::vector<utUuid> outlineIds;
    int wrappingOff = 0;
};

// A toolpath kind with an edit operation of its own.
struct SelfEditing : mcToolpath {
    using mcToolpath::mcToolpath;
    // Counts the call and answers true, which tells the manager that the toolpath has dealt with
    // the edit itself.
    bool Edit() override { return ++edits, true; }
    int edits = 0;
};

class EditingTest : public ::testing::Test {
protected:
    EditingTest() {
        SetToolpathDocument(&document);
        SetModifierKeysQuery(&HeldKeys);
        // Every form records what reaches it: "<form> edit|load|calculate <toolpath>".
        for (std::string_view name : EditingDialogNames()) {
            // The handlers outlive this loop, so each keeps its own copy of the form's name.
            const std::string form(name);
            mcEditingDialogEntry e;
            e.edit = [this, form](mcToolpath& t) { return calls.push_back(form + " edit " + t.GetName()), true; };
            e.load = [this, form](mcToolpath& t) {
                // The address tells a test whether the form got the listed toolpath or a copy. A
                // copy may be gone once the call returns, so compare this pointer and do not
                // follow it.
                loaded = &t;
                calls.push_back(form + " load " + t.GetName());
                // The hook runs after the call is recorded, so a hook that throws still leaves its
                // load entry in the list.
                if (onLoad) onLoad(t);
                return true;
            };
            // No toolpath reaches this handler, so its entry holds the form's name alone. The
            // answer is read at the time of the call, and a test can change it after the forms are
            // registered.
            e.calculate = [this, form](const mcToolpathPosData&, utProgressBar*) {
                return calls.push_back(form + " calculate"), calculateAnswer;
            };
            RegisterEditingDialog(name, e);
        }
    }
    // The registry and the document pointer are global and refer to this fixture, so they must be
    // cleared before its members are destroyed. Held keys and rotary wrapping would otherwise
    // carry over into the next test.
    ~EditingTest() override {
        ResetEditingDialogs();
        SetToolpathDocument(nullptr);
        SetModifierKeysQuery(nullptr);
        g_keys = 0;
        ResetRotaryWrap();
    }

    // The manager owns the toolpath; the returned pointer is good as long as the toolpath stays in
    // the list. Without a form the EditingDialog key is left unset, which the manager treats as an
    // unknown type.
    mcToolpath* Add(const char* name, const char* form = nullptr, const utUuid* group = nullptr) {
        auto t = std::make_unique<mcToolpath>(name, EndMill(), mcToolpathPosData(), nullptr);
        if (form) t->SetString("EditingDialog", form);
        if (group) t->SetGroupId(*group);
        mcToolpath* raw = t.get();
        m.AppendToolpath(std::move(t));
        return raw;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (int i = 0; i < m.GetCount(); ++i) n.push_back(m.GetToolpath(i)->GetName());
        return n;
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& msg : job.shell.Messages()) texts.push_back(msg.text);
        return texts;
    }

    // Members are destroyed in reverse order, so the manager goes before the document and the job.
    mcTestJob job;
    FakeDocument document;
    mcToolpathManager m;
    std::vector<std::string> calls;
    std::function<void(mcToolpath&)> onLoad;
    mcToolpath* loaded = nullptr;
    bool calculateAnswer = true;
};

// ---- names ---------------------------------------------------------------------------------

TEST_F(EditingTest, MakeUniqueNameTakesTheFirstFreeNumberAfterTheNamesOwn) {
    // Counting starts after the number in the name itself and skips names in the list, whatever
    // their case: for "Profile [3]", 4 and 5 are taken and 6 is free. Spaces before the bracket
    // are reduced to one. Brackets without digits belong to the base, so "Drill []" gets a number
    // of its own.
    struct Case {
        const char* name;
        std::vector<const char*> listed;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"Profile [3]", {"Profile [4]", "PROFILE [5]"}, "Profile [6]"},
        {"Profile", {}, "Profile [1]"},
        {"Profile", {"profile [1]"}, "Profile [2]"},
        {"Pocket   [2]", {}, "Pocket [3]"},
        {"Drill []", {}, "Drill [] [1]"},
        {"Name [2147483647]", {}, "Name [2147483648]"},
        // A number too large for an int is part of the base.
        {"Name [99999999999]", {}, "Name [99999999999] [1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty list. The toolpath to be named is not in the list, so its
        // own name does not count as taken.
        m.DeleteAllToolpaths();
        for (const char* n : c.listed) Add(n);
        mcToolpath t(c.name, EndMill(), mcToolpathPosData(), nullptr);
        m.MakeUniqueName(t);
        EXPECT_EQ(t.GetName(), c.expected);
    }
}

TEST_F(EditingTest, MakeUniqueNameLeavesTheNameWhenAHundredAreTaken) {
    // A hundred numbers are tried, here 1 to 100, and all are taken. The name then stays as it
    // was, so a caller can't take a unique name for granted.
    for (int i = 1; i <= 100; ++i) Add(("T [" + std::to_string(i) + "]").c_str());
    mcToolpath t("T", EndMill(), mcToolpathPosData(), nullptr);
    m.MakeUniqueName(t);
    EXPECT_EQ(t.GetName(), "T");
}

// ---- editing ---------------------------------------------------------------------------------

TEST_F(EditingTest, EditReachesTheFormTheToolpathNames) {
    mcToolpath* profile = Add("P", "uiProfileMachineForm");
    mcToolpath* old = Add("Old", "Machine2dDialog");
    // This form is not registered: the edit ends in the error message and reaches no form.
    Add("Odd", "NoSuchForm");
    // This toolpath names no form but has its own Edit. It must cause neither a form call nor the
    // unknown-type message.
    auto own = std::make_unique<SelfEditing>("Own", EndMill(), mcToolpathPosData(), nullptr);
    SelfEditing* self = own.get();
    m.AppendToolpath(std::move(own));

    for (int i = 0; i < m.GetCount(); ++i) m.EditToolpath(i);
    // Both keys are needed for the override; Shift alone, tried next, opens the toolpath's own
    // form.
    g_keys = q3dKeyShift | q3dKeyCtrl;  // the imported-toolpath form, whatever the name
    m.EditToolpath(0);
    g_keys = q3dKeyShift;
    m.EditToolpath(0);

    EXPECT_EQ(calls, (std::vector<std::string>{"uiProfileMachineForm edit P", "uiPocketMachineForm edit Old",
                                               "uiImportedToolpathForm edit P", "uiProfileMachineForm edit P"}));
    // The old name without "OperationType" became a pocket, in the toolpath too.
    EXPECT_EQ(old->GetString("EditingDialog", ""), "uiPocketMachineForm");
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Unknown toolpath type (Error:1035)"});
    EXPECT_EQ(self->edits, 1);
    EXPECT_EQ(profile->GetString("EditingDialog", ""), "uiProfileMachineForm");
}

TEST_F(EditingTest, OldFormNameWithOperationTypeZeroIsAProfile) {
    mcToolpath* old = Add("Old", "Machine2dDialog");
    // The key is present and 0 here, which selects the profile form; without the key the same old
    // name becomes a pocket.
    old->SetInt("OperationType", 0);
    m.EditToolpath(0);
    EXPECT_EQ(calls, std::vector<std::string>{"uiProfileMachineForm edit Old"});
}

TEST_F(EditingTest, EditDoesNothingWhileWorkingWithoutADocumentOrOutOfRange) {
    Add("P", "uiProfileMachineForm");
    // The list holds one toolpath, so index 1 is just past its end.
    m.EditToolpath(1);
    m.EditToolpath(-1);
    // The document is taken away for one call and put back, so that the next call is stopped by
    // the working state alone.
    SetToolpathDocument(nullptr);
    m.EditToolpath(0);
    SetToolpathDocument(&document);
    SetAppWorking(true);
    m.EditToolpath(0);
    // The working state is counted, so each true needs its false, or later tests would still find
    // the application working.
    SetAppWorking(false);
    EXPECT_TRUE(calls.empty());
}

TEST_F(EditingTest, WrappedDisplayIsLeftOnlyWhenTheUserSaysYes) {
    ASSERT_TRUE(job.Block().Setup(true, 100, 100, 12, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP));
    Add("P", "uiProfileMachineForm");
    SetRotaryWrapMode(1, job.Block(), 0.0);
    ASSERT_TRUE(IsRotaryWrapOn());

    // On No the edit is dropped: no form opens, wrapping stays on and the document is told
    // nothing.
    job.shell.PresetAnswer(utIDNO);
    m.EditToolpath(0);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(IsRotaryWrapOn());
    EXPECT_EQ(document.wrappingOff, 0);

    // On Yes wrapping is switched off, the document is told once, and the form opens in the same
    // call.
    job.shell.PresetAnswer(utIDYES);
    m.EditToolpath(0);
    EXPECT_EQ(calls, std::vector<std::string>{"uiProfileMachineForm edit P"});
    EXPECT_FALSE(IsRotaryWrapOn());
    EXPECT_EQ(document.wrappingOff, 1);
    EXPECT_EQ(job.shell.Messages().size(), 2u);  // text 863, asked twice
}

// ---- recalculation ---------------------------------------------------------------------------

TEST_F(EditingTest, RecalculateDispatchesByFormAndRefusesImportedAndUnknown) {
    mcToolpath* old = Add("Old", "Machine2dDialog");
    // Recalculation translates the old form name as editing does, then has the form load the
    // toolpath before it calculates.
    EXPECT_TRUE(m.RecalculateToolpath(old, nullptr));
    EXPECT_EQ(calls, (std::vector<std::string>{"uiPocketMachineForm load Old", "uiPocketMachineForm calculate"}));

    calls.clear();
    // An imported toolpath is refused with its own message before its form is asked to load it.
    EXPECT_FALSE(m.RecalculateToolpath(Add("Imp", "uiImportedToolpathForm"), nullptr));
    EXPECT_FALSE(m.RecalculateToolpath(Add("None"), nullptr));  // "?": unknown
    // When the form's own calculation fails, the manager passes the false on and adds no message,
    // so just the two refusals above appear in the list below.
    calculateAnswer = false;
    EXPECT_FALSE(m.RecalculateToolpath(Add("D", "uiDrillForm"), nullptr));
    EXPECT_EQ(calls, (std::vector<std::string>{"uiDrillForm load D", "uiDrillForm calculate"}));
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{rsGetString(670), "Unknown toolpath type (Error:1035)"}));
}

TEST_F(EditingTest, ProfileWithoutPassDepthsGetsThemFromCutDepthAndToolStepdown) {
    mcToolpath* p = Add("P", "uiProfileMachineForm");
    // The record holds a cut depth but no pass depths, so the manager has to work them out before
    // the form loads the toolpath.
    mcProfileParameterData record;
    record.CutDepth = 5.0;
    record.SaveParameters(p->GetParameters());
    std::vector<double> seen;
    // Reads the depths at the moment of loading, as the form would see them.
    onLoad = [&](mcToolpath& t) {
        mcToolpathDepthData d;
        if (d.LoadParameters(t.GetParameters()))
            for (int i = 0; i < d.Depths.GetNumDepths(); ++i) seen.push_back(d.Depths.GetDepth(i));
    };
    ASSERT_TRUE(m.RecalculateToolpath(p, nullptr));
    // The end mill steps down 2 mm: three equal passes to 5 mm.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(seen.back(), 5.0, 1e-9);
    EXPECT_NE(loaded, p);  // filled in a copy
    // The listed toolpath gets no depths stored, so a later recalculation works them out again
    // from the cut depth it then has.
    EXPECT_FALSE(mcToolpathDepthData::HasDepthData(p->GetParameters()));

    // Stored depths are the form's to read as they are.
    mcToolpathDepthData stored;
    // A depth of 1.5 doesn't fit the cut depth of 5, so seeing it unchanged proves that stored
    // depths are not recalculated.
    stored.Depths.AddDepth(1.5);
    stored.SaveParameters(p->GetParameters());
    seen.clear();
    ASSERT_TRUE(m.RecalculateToolpath(p, nullptr));
    EXPECT_EQ(seen, std::vector<double>{1.5});
    EXPECT_EQ(loaded, p);
}

TEST_F(EditingTest, RecalculateAllDoesEachGroupOnceAndGoesOnPastAThrowingForm) {
    utUuid group;
    // The group's members stand at positions 0, 2 and 3 with another toolpath between them, so the
    // manager must recognise the group by its id and not by its place.
    CreateUuid(group);
    Add("Rough", "uiPocketMachineForm", &group);
    Add("Single", "uiDrillForm");
    Add("Finish", "uiPocketMachineForm", &group);
    Add("Detail", "uiPocketMachineForm", &group);
    Add("Broken", "uiProfileMachineForm");
    Add("Last", "uiDrillForm");
    onLoad = [](mcToolpath& t) {
        // The throw comes while loading, so Broken has no calculate entry, and Last must still be
        // done after it.
        if (t.GetName() == "Broken") throw std::runtime_error("damaged settings");
    };

    std::string done, failed;
    // Starts as true so that the false expected below must have been written by the call.
    bool cancelled = true;
    // One failure makes the whole answer false, even though the other toolpaths were recalculated.
    EXPECT_FALSE(m.RecalculateAllToolpaths(done, failed, cancelled));
    EXPECT_EQ(calls, (std::vector<std::string>{"uiPocketMachineForm load Rough", "uiPocketMachineForm calculate",
                                               "uiDrillForm load Single", "uiDrillForm calculate",
                                               "uiProfileMachineForm load Broken", "uiDrillForm load Last",
                                               "uiDrillForm calculate"}));
    // The group is reported by its first member; Finish and Detail appear in neither list.
    EXPECT_EQ(done, "Rough\nSingle\nLast\n");
    // The text of the exception follows the name in brackets, so the user can see why it failed.
    EXPECT_EQ(failed, "Broken (damaged settings)\n");
    EXPECT_FALSE(cancelled);
    ASSERT_EQ(job.shell.ProgressBars().size(), 1u);
    EXPECT_EQ(job.shell.ProgressBars()[0].caption, rsGetString(116));
    // The working count must return to 0 although a form threw, or editing would stay blocked.
    EXPECT_EQ(GetAppWorkingCount(), 0);
}

TEST_F(EditingTest, AfterACancelEveryRemainingToolpathFails) {
    Add("A", "uiDrillForm");
    Add("B", "uiDrillForm");
    Add("C", "uiDrillForm");
    // The cancel is set while A is loading. A still finishes and counts as done; B and C are
    // listed as failed without their form being called.
    onLoad = [this](mcToolpath&) { job.shell.cancelAfterPumps = 0; };
    std::string done, failed;
    bool cancelled = false;
    EXPECT_FALSE(m.RecalculateAllToolpaths(done, failed, cancelled));
    EXPECT_EQ(done, "A\n");
    EXPECT_EQ(failed, "B\nC\n");
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(calls.size(), 2u);  // A's load and calculation only
}

// ---- duplication -----------------------------------------------------------------------------

TEST_F(EditingTest, DuplicatingOneMemberCopiesTheWholeGroupUnderANewGroupId) {
    utUuid group;
    CreateUuid(group);
    Add("A [1]", nullptr, &group);
    mcToolpath* b = Add("B", nullptr, &group);
    Add("Other");
    // The second member is named, but the whole group is copied and the first copy is returned.
    mcToolpath* first = m.DuplicateToolpath(b->GetId(), false, true);
    ASSERT_NE(first, nullptr);
    // The copies go in after the last member of the group, in the group's order, and ahead of
    // Other. "A [1]" counts on to "A [2]", while "B" had no number and gets 1.
    EXPECT_EQ(Names(), (std::vector<std::string>{"A [1]", "B", "A [2]", "B [1]", "Other"}));
    const mcToolpath* second = m.GetToolpath(3);
    EXPECT_EQ(first, m.GetToolpath(2));
    // The first copy also becomes the current toolpath.
    EXPECT_EQ(m.GetCurrentIndex(), 2);
    EXPECT_TRUE(first->HasGroupId());
    // The copies share a group id with each other but not with the originals; otherwise editing
    // one group would take in both.
    EXPECT_FALSE(first->GetGroupId() == group);
    EXPECT_TRUE(second->GetGroupId() == first->GetGroupId());
    EXPECT_FALSE(first->GetId() == m.GetToolpath(0)->GetId());
    EXPECT_TRUE(m.CheckNumbers());

    // Alone, at the end, keeping the name: a nil group id.
    mcToolpath* copy = m.DuplicateToolpath(m.GetToolpath(4)->GetId(), true, false);
    ASSERT_EQ(copy, m.GetToolpath(5));
    EXPECT_EQ(copy->GetName(), "Other");
    EXPECT_FALSE(copy->HasGroupId());
    EXPECT_EQ(m.DuplicateToolpath(utUuid{}, false, true), nullptr);
    // The list now holds six toolpaths, so index 6 is just past the end. A nil id likewise finds
    // nothing and gives null.
    EXPECT_EQ(m.DuplicateToolpathAt(6), nullptr);
}

TEST_F(EditingTest, DuplicatingAnImportedToolpathDuplicatesItsOutline) {
    // Both toolpaths refer to the same outline and name the same form, so what they do differently
    // below comes from the ImportedToolpath text set on the first alone.
    utUuid outline;
    CreateUuid(outline);
    for (const char* name : {"Imported", "Plain"}) {
        mcToolpath* t = Add(name, "uiImportedToolpathForm");
        auto vectors = std::make_unique<veEntityGroup>();
        vectors->AddGuid(outline);
        t->SetSourceVectors(std::move(vectors));
    }
    m.GetToolpath(0)->SetString("ImportedToolpath", "Q3M_Toolpath");

    mcToolpath* plainCopy = m.DuplicateToolpathAt(1);  // not imported: the outline stays shared
    ASSERT_NE(plainCopy, nullptr);
    EXPECT_TRUE(plainCopy->GetSourceVectors()->GetGuidAt(0) == outline);
    EXPECT_TRUE(IsNilUuid(document.duplicatedOutline));

    mcToolpath* copy = m.DuplicateToolpathAt(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(document.duplicatedOutline == outline);
    // The document is given the id of the copy, so the new outline belongs to the copy and not to
    // the toolpath it came from.
    EXPECT_EQ(document.outlineIds, std::vector<utUuid>{copy->GetId()});
    EXPECT_TRUE(copy->GetSourceVectors()->GetGuidAt(0) == document.newOutline);
    // The original keeps its outline; sharing one would let a change to either toolpath reach the
    // other.
    EXPECT_TRUE(m.GetToolpath(0)->GetSourceVectors()->GetGuidAt(0) == outline);
}

// ---- simulation and the material ---------------------------------------------------------------

TEST_F(EditingTest, SimulationMinZClampsACopyOnly) {
    // This setting is global and is put back at the end of the test.
    SetAnimateSimulation(false);
    auto t = std::make_unique<mcToolpath>("arc", std::make_unique<mcBallNoseTool>(Data(true, 6)),
                                          mcToolpathPosData(), nullptr);
    t->SetMoveData(ArcStream(*t));
    t->SetDouble("_SimulationMinZ", -1.0);
    mcToolpath* listed = t.get();
    m.AppendToolpath(std::move(t));
    auto grid = FlatGrid(201, 201, 0.5f, 0.0f);

    EXPECT_FALSE(m.SimulateToolpathAt(1, grid.get(), nullptr, false));
    ASSERT_TRUE(m.SimulateToolpathAt(0, grid.get(), nullptr, false));
    // The arc goes down to -2, but the limit of -1 stops the simulated cut there.
    EXPECT_NEAR(grid->GetHeightAt(80, 50), -1, 0.05);
    // The listed toolpath still reaches -2, which shows that its own moves were not clamped.
    EXPECT_NEAR(listed->GetCachedMoveStatistics().LowestZ, -2, 1e-6);

    listed->SetDouble("_SimulationMinZ", HUGE_VAL);  // no usable number: the toolpath as it is
    // The same grid is used again. It was cut to -1, so reaching -2 now can come only from this
    // second run.
    ASSERT_TRUE(m.SimulateToolpathAt(0, grid.get(), nullptr, false));
    EXPECT_NEAR(grid->GetHeightAt(80, 50), -2, 0.05);
    ResetSimulationSettings();
}

TEST_F(EditingTest, BelowMaterialWarningForATwelveMillimetreBlock) {
    ASSERT_TRUE(job.Block().Setup(true, 100, 100, 12, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP));
    mcToolpath* deep = Add("Deep");
    deep->SetMoveData(ArcStream(*deep));
    // The arc's lowest point of -2 is moved down by 11. With Z zero on top of a 12 mm block the
    // bottom is at -12, so this cut ends 1 mm below it, while Shallow stays at -2 and must not be
    // named.
    deep->OffsetZ(deep->GetPosData(), -11.0);  // cuts at Z -13
    mcToolpath* shallow = Add("Shallow");
    shallow->SetMoveData(ArcStream(*shallow));

    // The first call, with true, gives the fixed text 237; the second, with false, gives the
    // message that lists the toolpaths and their depths.
    m.WarnToolpathsBelowMaterial(true);
    m.WarnToolpathsBelowMaterial(false);
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{
                  rsGetString(237),
                  "The material is 12.000 mm thick, but these toolpaths cut below its bottom (depth below the "
                  "material top):\n\nDeep: 13.000 mm\n\nCheck the cut depths and the material setup before cutting."}));

    // The earlier messages are cleared first, so the empty list below shows that no warning is
    // given while rotary wrapping is on, although Deep is unchanged.
    job.shell.ClearRecords();
    SetRotaryWrapMode(1, job.Block(), 0.0);
    m.WarnToolpathsBelowMaterial(false);
    EXPECT_TRUE(job.shell.Messages().empty());
}

}  // namespace

}  // namespace unity_mcToolpathEditingTest
