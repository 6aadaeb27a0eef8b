// The profile form's contract without a window: the mode checks, the values a
// new form starts with, tools and passes, the tabs-form round trip, re-editing,
// the option pages' rules and the stored values that must never reach a loop.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "mcProfileToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "uiDefaultToolFile.h"
#include "uiProfileFormTestSupport.h"
#include "uiToolpathDialogData.h"
#include "utParameterList.h"
#include "utProfile.h"

namespace unity_uiProfileMachineFormModelTest {

namespace {

using uiDrillFormTestSupport::Cutter;
using uiDrillFormTestSupport::Polygon;
using uiDrillFormTestSupport::VBit;
using namespace uiProfileFormTestSupport;

// A NaN compares false with everything, itself included, so a range check written as "x <= 0" lets
// it pass. The cases below plant it in stored values to show that the model refuses it before it
// reaches a loop or a division.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Overrides nothing, so RunCalculate gets the base class's default behaviour and the tests need no
// dialog code.
class NoWindows : public uiCalculateHost {};

// Every test starts with one 50 x 40 rectangle from (20, 20) to (70, 60). Its size matters to the
// failure tests: a 60 mm cutter has a radius of 30, more than half of either side, so an inward
// offset by that radius leaves nothing.
class ProfileFormTest : public ProfileDocumentTest {
protected:
    // The base goes first, so that the rectangle is added once the drilling fixture is set up and
    // the profile form's editing dialog is registered.
    void SetUp() override {
        ProfileDocumentTest::SetUp();
        Add(Polygon({{20, 20}, {70, 20}, {70, 60}, {20, 60}}));
    }
    NoWindows host;
};

}  // namespace

// A plain TEST, because InlayRingCount is static and needs neither a document nor a form. The
// result 0 stands for input that is refused, while a finite positive width gives at least one
// ring.
TEST(ProfileRingCount, StepoverOfZeroOrNotANumberNeverReachesTheDivision) {
    struct Case {
        double width, stepover;
        int rings;
    };
    // The ring count is the width over the stepover, with a further ring only if the rest is large
    // enough. For 9.5 over 3 the rest is 0.5, about 0.17 of a stepover, so it stays at 3 rings.
    // 1e9 over 1e-6 is 1e15, far beyond an int, so the limit has to apply before the conversion to
    // a whole number. NaN or infinity on either side gives 0.
    const Case cases[] = {
        {9, 3, 3},        {10, 3, 4},  // a rest of 1 is more than 0.2 of a stepover
        {9.5, 3, 3},      {0.1, 3, 1},
        {4, 0, 1},        {4, -2, 1},  // no usable stepover: the width in one ring
        {1e9, 1e-6, uiProfileMachineFormModel::kMaxRings},
        {4, kNaN, 0},     {kNaN, 3, 0},  {INFINITY, 3, 0}, {4, INFINITY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " / " << c.stepover);
        EXPECT_EQ(uiProfileMachineFormModel::InlayRingCount(c.width, c.stepover), c.rings);
    }
}

// Runs each mode against the same stored last-used values, so a difference between the rows comes
// from the mode alone. The static lookups need only the mode number, whereas the side, name and
// corner options are read from a form after InitialiseNewForm.
TEST_F(ProfileFormTest, ModesCarryTheirIdsForcedValuesAndToolKinds) {
    struct Case {
        int mode;
        unsigned dialog, caption, icon;
        const char* name;
        int side;
    };
    // Columns are mode, dialog template, caption, icon, first toolpath name and resulting side.
    // Only mode 2 has a dialog template of its own, and it shares its icon with mode 1.
    const Case cases[] = {{0, 276, 348, 276, "Profile 1", PROFILE_INSIDE},
                          {1, 276, 688, 578, "Male Inlay 1", PROFILE_OUTSIDE},
                          {2, 563, 698, 578, "Stepped Male Inlay 1", PROFILE_OUTSIDE},
                          {3, 276, 689, 579, "Female Inlay 1", PROFILE_INSIDE}};
    // The last-used side is inside and both corner options on; the inlay modes force theirs.
    ProfileWriteInt(uiProfileMachineFormModel::kSection, "ProfileType", PROFILE_INSIDE);
    ProfileWriteBool(uiProfileMachineFormModel::kSection, "SquareCorners", true);
    ProfileWriteBool(uiProfileMachineFormModel::kSection, "CornerSharpen", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The names are numbered from counters that outlive a form, so without the reset the
        // expected suffix 1 would depend on which forms were initialised earlier.
        ResetFormNameCounters();
        uiProfileMachineFormModel m(c.mode);
        m.InitialiseNewForm();
        EXPECT_EQ(uiProfileMachineFormModel::DialogTemplateId(c.mode), c.dialog);
        EXPECT_EQ(uiProfileMachineFormModel::CaptionId(c.mode), c.caption);
        EXPECT_EQ(uiProfileMachineFormModel::IconId(c.mode), c.icon);
        EXPECT_EQ(m.record.ToolpathName, c.name);
        // Mode 0 takes over the stored inside, while modes 1 and 2 have to replace it with
        // outside.
        EXPECT_EQ(m.record.ProfileSide(), c.side);
        // Both corner options were stored as true, so a false here in modes 1 to 3 shows that the
        // mode overrules the stored value.
        EXPECT_EQ(m.record.CreateSquareCorners, c.mode == 0);
        EXPECT_EQ(m.record.CornerSharpen, c.mode == 0);
        EXPECT_EQ(uiProfileMachineFormModel::ToolKinds(c.mode).size(), c.mode == 0 ? 7u : 1u);
    }
}

// Separates the values that carry over from the last form from those that must start afresh: the
// cut depth of 6 returns, while tabs, ramps, lead-in and allowance were all switched on or set in
// the saved form and still come back off or zero.
TEST_F(ProfileFormTest, ANewFormStartsWithRampsLeadInTabsAndAllowanceOff) {
    {
        // The inner block destroys this form before the new one is made, so what the new form
        // knows can only have come through the saved values and not through a shared object.
        auto used = Profile(6, PROFILE_OUTSIDE, CLIMB_DIRECTION);
        used->record.UseTabs = true;
        used->rampData.DoRamping = true;
        used->leadData.DoLeadIn = true;
        used->record.Allowance = 0.7;
        used->SaveLastUsedValues();
    }
    uiProfileMachineFormModel m;
    m.InitialiseNewForm();
    EXPECT_FALSE(m.record.UseTabs);
    EXPECT_FALSE(m.rampData.DoRamping);
    EXPECT_FALSE(m.leadData.DoLeadIn);
    EXPECT_EQ(m.record.Allowance, 0.0);
    EXPECT_EQ(m.record.CutDepth, 6.0);
    ASSERT_NE(m.tool, nullptr);  // "ProfileMachine.default", version 1, one tool
    // The passes are worked out again from the restored depth and tool: a depth of 6 with a
    // stepdown of 3 gives 3 and 6.
    EXPECT_EQ(m.depthData.Depths.Depths, (std::vector<double>{3, 6}));
}

// The cut depth is 10 in each case. A step depth of 10 or more is refused with 699, as a step must
// end above the inlay's floor; 0 or less gives 701, and a width that is zero or NaN gives 700.
// Exactly one message may appear for a refused form and none for an accepted one.
TEST_F(ProfileFormTest, SteppedInlayValuesAreCheckedInOrder) {
    struct Case {
        double depth, width;
        unsigned message;  // 0: accepted
    };
    const Case cases[] = {{10, 2, 699}, {12, 2, 699}, {0, 2, 701}, {-1, 2, 701}, {2, 0, 700}, {2, kNaN, 700},
                          {2, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << ", " << c.width);
        // The recorded messages pile up across the cases, so they are emptied before each one for
        // the exact comparison below to hold.
        appShell.ClearRecords();
        auto m = Profile(10, PROFILE_OUTSIDE, CLIMB_DIRECTION, PROFILE_STEPPED_MALE_INLAY);
        m->record.InlayStepDepth = c.depth;
        m->record.InlayStepWidth = c.width;
        EXPECT_EQ(m->CheckValues(), c.message == 0);
        EXPECT_EQ(appShell.MessageTexts(),
                  c.message ? std::vector<std::string>{rsGetString(c.message)} : std::vector<std::string>{});
    }
    // A plain profile has no step, so CheckValues accepts the form and sets both step values to 0.
    // A leftover 3 from another mode therefore cannot widen or split a plain path.
    auto plain = Profile(10, PROFILE_OUTSIDE, CLIMB_DIRECTION);
    plain->record.InlayStepDepth = 3;
    plain->record.InlayStepWidth = 3;
    EXPECT_TRUE(plain->CheckValues());
    EXPECT_EQ(plain->record.InlayStepDepth, 0.0);
    EXPECT_EQ(plain->record.InlayStepWidth, 0.0);
}

// Passes are recalculated only if the new tool's stepdown really differs. From 3 to 3.0005 is a
// change of 0.0005 and counts as the same, so the list 1, 2, 10 survives; a stepdown of 5 rebuilds
// it as 5, 10 for the depth of 10.
TEST_F(ProfileFormTest, AToolWithTheSameStepdownKeepsHandEditedPasses) {
    auto m = Profile(10, PROFILE_OUTSIDE, CLIMB_DIRECTION);
    m->depthData.Depths.Depths = {1, 2, 10};
    m->ChangeTool(Cutter(3, 3.0005));
    EXPECT_EQ(m->depthData.Depths.Depths, (std::vector<double>{1, 2, 10}));
    m->ChangeTool(Cutter(3, 5));
    EXPECT_EQ(m->depthData.Depths.Depths, (std::vector<double>{5, 10}));
}

TEST_F(ProfileFormTest, StoredStepoversAndTolerancesThatCannotShapeAPathAreRefusedNotLooped) {
    // A stepped inlay whose tool says stepover 0 cuts its width in one ring.
    auto zero = Profile(10, PROFILE_OUTSIDE, CLIMB_DIRECTION, PROFILE_STEPPED_MALE_INLAY);
    // Zero is usable, unlike NaN: InlayRingCount turns a stepover of 0 into a single ring, so a
    // toolpath is still expected.
    zero->tool->Data.Stepover = 0;
    zero->record.InlayStepDepth = 2;
    zero->record.InlayStepWidth = 3;
    mcToolpath* made = zero->CreateToolpath(false, false);
    ASSERT_NE(made, nullptr) << testing::PrintToString(appShell.MessageTexts());

    // Each entry damages one field of an otherwise valid stepped inlay, so a refusal can be traced
    // to that field.
    struct Case {
        const char* what;
        std::function<void(uiProfileMachineFormModel&)> spoil;
    };
    const Case cases[] = {
        {"stepover", [](uiProfileMachineFormModel& m) { m.tool->Data.Stepover = kNaN; }},
        {"tolerance", [](uiProfileMachineFormModel& m) { m.record.Tolerance = kNaN; }},
        {"allowance", [](uiProfileMachineFormModel& m) { m.record.Allowance = INFINITY; }},
        {"step width", [](uiProfileMachineFormModel& m) { m.record.InlayStepWidth = kNaN; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken afresh for each case, because the stepover 0 toolpath made above may still be in
        // the manager. What counts is that a refused form adds nothing.
        const int before = GetToolpathManager().GetCount();
        auto m = Profile(10, PROFILE_OUTSIDE, CLIMB_DIRECTION, PROFILE_STEPPED_MALE_INLAY);
        m->record.InlayStepDepth = 2;
        m->record.InlayStepWidth = 3;
        // Spoiling comes after the valid step values are set; done earlier, the NaN step width
        // would be overwritten with 3 and the case would test nothing.
        c.spoil(*m);
        EXPECT_EQ(m->CreateToolpath(false, false), nullptr);
        EXPECT_EQ(GetToolpathManager().GetCount(), before);
    }
}

// The first calculation gives the form its toolpath id. The second must replace that toolpath
// under the same id, so that whatever refers to it by id, such as its preview, still finds it.
TEST_F(ProfileFormTest, CalculatingTwiceInAKeptOpenFormKeepsOneToolpath) {
    auto m = Profile(6, PROFILE_OUTSIDE, CLIMB_DIRECTION);
    ASSERT_EQ(RunCalculate(*m, KeepOpen(), host), uiCalculateResult::StayedOpen);
    const utUuid id = m->toolpathId;
    ASSERT_FALSE(IsNilUuid(id));
    // The pass list is separate state and does not follow CutDepth by itself, so RecalculatePasses
    // has to come after the change or the old passes down to 6 would remain.
    m->record.CutDepth = 4;
    m->RecalculatePasses();
    ASSERT_EQ(RunCalculate(*m, KeepOpen(), host), uiCalculateResult::StayedOpen);
    EXPECT_EQ(GetToolpathManager().GetCount(), 1);
    EXPECT_EQ(m->toolpathId, id);
    EXPECT_NE(doc->FindToolpathPreview(id), nullptr);
}

// A second form loads the stored toolpath, takes a tool that cannot cut the shape and fails. The
// old toolpath may go only once its replacement exists, so both it and its preview must still be
// found by id afterwards.
TEST_F(ProfileFormTest, AFailedReEditKeepsTheEditedToolpath) {
    auto m = Profile(6, PROFILE_OUTSIDE, CLIMB_DIRECTION, PROFILE_MALE_INLAY);
    ASSERT_EQ(RunCalculate(*m, KeepOpen(), host), uiCalculateResult::StayedOpen);
    const utUuid id = m->toolpathId;
    uiProfileMachineFormModel edit(PROFILE_MALE_INLAY);
    ASSERT_TRUE(edit.LoadFromToolpath(*GetToolpathManager().FindToolpath(id)));
    EXPECT_EQ(edit.toolpathId, id);
    // A tool wider than the rectangle: the inward offset leaves nothing (690).
    edit.ChangeTool(Cutter(60, 3));
    appShell.ClearRecords();
    EXPECT_EQ(RunCalculate(edit, KeepOpen(), host), uiCalculateResult::Failed);
    // The order is part of the check: first the reason, 690, from making the path, then 285.
    EXPECT_EQ(appShell.MessageTexts(), (std::vector<std::string>{rsGetString(690), rsGetString(285)}));
    EXPECT_NE(GetToolpathManager().FindToolpath(id), nullptr);
    EXPECT_NE(doc->FindToolpathPreview(id), nullptr);
}

TEST_F(ProfileFormTest, AFailedReEditOfASteppedInlayKeepsTheComposite) {
    auto m = Profile(10, PROFILE_OUTSIDE, CLIMB_DIRECTION, PROFILE_STEPPED_MALE_INLAY);
    m->record.InlayStepDepth = 2;
    m->record.InlayStepWidth = 2;
    ASSERT_EQ(RunCalculate(*m, KeepOpen(), host), uiCalculateResult::StayedOpen);
    const utUuid id = m->toolpathId;
    // The address is kept to compare with after the failure. Finding the same object, and not just
    // the same id, shows that the composite was neither rebuilt nor swapped.
    mcToolpath* composite = GetToolpathManager().FindToolpath(id);
    ASSERT_NE(composite, nullptr);
    uiProfileMachineFormModel edit(PROFILE_STEPPED_MALE_INLAY);
    ASSERT_TRUE(edit.LoadFromToolpath(*composite));
    EXPECT_EQ(edit.Mode(), PROFILE_STEPPED_MALE_INLAY);
    EXPECT_EQ(edit.record.InlayStepDepth, 2.0);
    edit.ChangeTool(Cutter(60, 3));  // nothing left inside the rectangle: 690
    EXPECT_EQ(RunCalculate(edit, KeepOpen(), host), uiCalculateResult::Failed);
    EXPECT_EQ(GetToolpathManager().FindToolpath(id), composite);
    // Nothing half made may stay behind either: a step or inlay part left over from the failed
    // attempt would raise the count above 1.
    EXPECT_EQ(GetToolpathManager().GetCount(), 1);
}

// Sets values on the record and on each option page, stores them in a toolpath and loads that into
// a fresh form. ProjectToolpath is included because a value without a visible control could be
// lost on re-editing unnoticed.
TEST_F(ProfileFormTest, ReEditingRestoresSideDirectionPagesAndTheHiddenProjection) {
    auto m = Profile(6, PROFILE_INSIDE, CONVENTIONAL_DIRECTION);
    m->record.ProjectToolpath = true;
    m->record.CreateSquareCorners = true;
    m->rampData.DoRamping = true;
    m->rampData.RampType = RAMP_ZIG_ZAG;
    m->leadData.DoLeadIn = true;
    m->leadData.LeadLength = 4;
    m->sequencing.SetSequenceType(10, true);
    m->tabData.NumTabs = 7;
    // Edited by hand on purpose: recalculating a depth of 6 with a stepdown of 3 would give 3, 6,
    // so reading 1, 6 back shows that the stored list was used.
    m->depthData.Depths.Depths = {1, 6};
    ASSERT_NE(m->CreateToolpath(false, true), nullptr);
    mcToolpath* stored = GetToolpathManager().GetToolpath(0);
    ASSERT_NE(stored, nullptr);

    uiProfileMachineFormModel back;
    ASSERT_TRUE(back.LoadFromToolpath(*stored));
    EXPECT_EQ(back.record.ProfileSide(), PROFILE_INSIDE);
    EXPECT_EQ(back.record.CutDirection, CONVENTIONAL_DIRECTION);
    EXPECT_TRUE(back.record.ProjectToolpath);
    EXPECT_TRUE(back.record.CreateSquareCorners);
    EXPECT_TRUE(back.rampData.DoRamping);
    EXPECT_EQ(back.rampData.RampType, RAMP_ZIG_ZAG);
    EXPECT_TRUE(back.leadData.DoLeadIn);
    EXPECT_EQ(back.leadData.LeadLength, 4.0);
    EXPECT_TRUE(back.sequencing.HasSequenceType(10));
    EXPECT_EQ(back.tabData.NumTabs, 7);
    EXPECT_EQ(back.depthData.Depths.Depths, (std::vector<double>{1, 6}));
    // The type text is written from the side, and the EditingDialog key names the form that a
    // stored toolpath belongs to.
    EXPECT_EQ(stored->GetParameters().GetString("ToolpathType", ""), "Profile Inside");
    EXPECT_EQ(stored->GetParameters().GetString("EditingDialog", ""), "uiProfileMachineForm");
}

TEST_F(ProfileFormTest, LegacyFlatKeysInInchesReadIntoAMillimetreJob) {
    mcToolpath old("Old profile ", Cutter(6, 3), mcToolpathPosData(), nullptr);
    utParameterList& list = old.GetParameters();
    list.SetDouble("StartDepth", 0.1);
    list.SetDouble("CutDepth", 0.5);
    list.SetDouble("Allowance", -0.02);
    list.SetDouble("TabLength", 0.25);
    list.SetInt("ProfileType", PROFILE_ON);
    list.SetInt("CutDirection", CONVENTIONAL_DIRECTION);
    list.SetBool("UseTabs", true);
    list.SetBool("InMM", false);
    list.SetString("TabThickness", "not a number");  // another type: the current value stays
    uiProfileMachineFormModel m;
    // Read before loading, because the expected result for the unreadable key is whatever the new
    // form already held.
    const double thickness = m.record.TabThickness;
    ASSERT_TRUE(m.LoadFromToolpath(old));
    EXPECT_NEAR(m.record.StartDepth, 2.54, 1e-9);
    EXPECT_NEAR(m.record.CutDepth, 12.7, 1e-9);
    EXPECT_NEAR(m.record.Allowance, -0.508, 1e-9);
    EXPECT_NEAR(m.record.TabLength, 6.35, 1e-9);
    EXPECT_EQ(m.record.TabThickness, thickness);
    EXPECT_EQ(m.record.ProfileSide(), PROFILE_ON);
    EXPECT_EQ(m.record.CutDirection, CONVENTIONAL_DIRECTION);
    EXPECT_TRUE(m.record.UseTabs);
    // The trailing blank of the stored name is dropped on loading.
    EXPECT_EQ(m.record.ToolpathName, "Old profile");
}

// Packing moves the form's state and its tool into the dialog data, and restoring moves them into
// a new form. The tool has one owner throughout, so after each step the side that gave it up must
// hold null.
TEST_F(ProfileFormTest, TheTabsFormRoundTripKeepsValuesToolModeAndUuid) {
    auto m = Profile(7, PROFILE_OUTSIDE, CONVENTIONAL_DIRECTION, PROFILE_FEMALE_INLAY);
    CreateUuid(m->toolpathId);
    m->record.Allowance = 0.25;
    m->record.DoFluting = true;
    m->rampData.DoRamping = true;
    m->tabData.MaxNumTabs = 4;
    m->depthData.Depths.Depths = {2, 7};
    // A plain pointer that owns nothing, kept only to show that the very same tool object travels
    // and not a copy.
    const mcTool* tool = m->tool.get();

    std::unique_ptr<uiToolpathDialogData> data = m->PackDialogData();
    EXPECT_EQ(m->tool, nullptr);  // one owner at a time
    EXPECT_EQ(data->Tool(), tool);
    EXPECT_EQ(data->GetParameters().GetString("EditingDialog", ""), "uiProfileMachineForm");
    // DoFluting is stored under the key DioFluting, so code that reads or writes this value has to
    // use that spelling.
    EXPECT_TRUE(data->GetParameters().GetBool("DioFluting", false));

    // The mode is a constructor argument, so it is taken from the data before the remaining values
    // are restored.
    uiProfileMachineFormModel back(data->Mode());
    back.RestoreFromDialogData(*data);
    EXPECT_EQ(back.tool.get(), tool);
    EXPECT_EQ(data->Tool(), nullptr);
    EXPECT_EQ(back.Mode(), PROFILE_FEMALE_INLAY);
    EXPECT_EQ(back.toolpathId, m->toolpathId);
    EXPECT_EQ(back.record.ToolpathName, m->record.ToolpathName);
    EXPECT_EQ(back.record.CutDepth, 7.0);
    EXPECT_EQ(back.record.Allowance, 0.25);
    EXPECT_EQ(back.record.CutDirection, CONVENTIONAL_DIRECTION);
    // The outside passed to Profile above was not used: that helper sets the side in normal mode
    // only, and a female inlay is inside.
    EXPECT_EQ(back.record.ProfileSide(), PROFILE_INSIDE);
    EXPECT_TRUE(back.record.DoFluting);
    EXPECT_TRUE(back.rampData.DoRamping);
    EXPECT_EQ(back.tabData.MaxNumTabs, 4);
    EXPECT_EQ(back.depthData.Depths.Depths, (std::vector<double>{2, 7}));
}

TEST_F(ProfileFormTest, DialogDataFromTheOtherUnitsIsConvertedAndBadKeysKeepTheCurrentValues) {
    // Built by hand with a nil id and no tool, so restoring must also cope with data that carries
    // neither.
    uiToolpathDialogData data(utUuid{}, "Profile 9", nullptr, PROFILE_NORMAL);
    utParameterList& l = data.GetParameters();
    l.SetBool("InMM", false);
    l.SetDouble("CutDepth", 0.5);
    l.SetDouble("StartDepth", kNaN);      // refused
    l.SetInt("Allowance", 3);             // another type
    l.SetInt("ProfileType", 9);           // out of range
    l.SetDouble("InlayStepWidth", 1.0);
    uiProfileMachineFormModel m;
    // Values that differ from anything in the data, so that a refused key is seen to leave them
    // alone. They are already in the job's units and must not be scaled: 1.5 stays 1.5 and does
    // not become 38.1.
    m.record.StartDepth = 1.5;
    m.record.Allowance = 0.1;
    m.RestoreFromDialogData(data);
    EXPECT_NEAR(m.record.CutDepth, 12.7, 1e-9);
    EXPECT_NEAR(m.record.InlayStepWidth, 25.4, 1e-9);
    EXPECT_EQ(m.record.StartDepth, 1.5);
    EXPECT_EQ(m.record.Allowance, 0.1);
    EXPECT_EQ(m.record.ProfileSide(), PROFILE_OUTSIDE);
    EXPECT_EQ(m.record.ToolpathName, "Profile 9");
}

// The rules work in two stages: ApplyRampRules changes the ramp data itself, whereas
// ProfilePagesRefresh and ProfileFormRefresh report what the pages should show for the model's
// present state, so they are asked again after each change.
TEST_F(ProfileFormTest, PagesFollowTheirEnableAndPictureRules) {
    auto m = Profile(6, PROFILE_OUTSIDE, CLIMB_DIRECTION);
    // Lead-in with a spiral ramp turns it zig-zag and the spiral radio off.
    m->rampData.DoRamping = true;
    m->rampData.RampType = RAMP_SPIRAL;
    m->rampData.RampOnLeadIn = true;
    m->leadData.DoLeadIn = true;
    ApplyRampRules(m->rampData, m->leadData);
    EXPECT_EQ(m->rampData.RampType, RAMP_ZIG_ZAG);
    EXPECT_TRUE(m->rampData.RampOnLeadIn);
    EXPECT_FALSE(ProfilePagesRefresh(*m).spiralEnabled);
    m->leadData.DoLeadIn = false;
    ApplyRampRules(m->rampData, m->leadData);
    // Ramping on the lead-in makes no sense without a lead-in, so the flag is cleared along with
    // it.
    EXPECT_FALSE(m->rampData.RampOnLeadIn);

    // A V-bit with corner sharpening locks the tabs and hides them.
    m->record.UseTabs = true;
    EXPECT_TRUE(ProfilePagesRefresh(*m).showTabs);
    // UseTabs stays true while the V-bit and corner sharpening are set, so the hidden tabs below
    // follow from the lock and not from the switch.
    m->tool = VBit(90);
    m->record.CornerSharpen = true;
    const uiProfilePagesView locked = ProfilePagesRefresh(*m);
    EXPECT_FALSE(locked.tabsCheckEnabled);
    EXPECT_FALSE(locked.tabValuesEnabled);
    EXPECT_FALSE(locked.showTabs);
    EXPECT_EQ(locked.cornerPicture, 338u);
    EXPECT_FALSE(ProfileFormRefresh(*m).allowanceEnabled);
    m->record.SetProfileSide(PROFILE_ON);  // on the line nothing is tapered
    EXPECT_TRUE(ProfilePagesRefresh(*m).tabsCheckEnabled);
    EXPECT_FALSE(ProfilePagesRefresh(*m).squareEnabled);

    struct Lead {
        int type;
        double length, overcut;
        bool out;
        unsigned picture;
    };
    // The picture depends on the lead type, on whether there is an overcut and on whether there is
    // a lead-out. A linear lead of 5 with overcut and lead-out gives 399, but the same lead with
    // length 0 gives 0, no picture.
    const Lead leads[] = {{LINEAR_LEAD, 5, 0, false, 402},   {LINEAR_LEAD, 5, 0, true, 401},
                          {LINEAR_LEAD, 5, 1, false, 400},   {LINEAR_LEAD, 5, 1, true, 399},
                          {CIRCULAR_LEAD, 5, 0, false, 397}, {CIRCULAR_LEAD, 5, 0, true, 405},
                          {CIRCULAR_LEAD, 5, 1, false, 404}, {CIRCULAR_LEAD, 5, 1, true, 403},
                          {LINEAR_LEAD, 0, 1, true, 0}};
    // Lead-in was switched off for the ramp rule above and has to be on again for the lead
    // pictures.
    m->leadData.DoLeadIn = true;
    for (const Lead& l : leads) {
        SCOPED_TRACE(l.picture);
        m->leadData.LeadType = l.type;
        m->leadData.LeadLength = l.length;
        m->leadData.OvercutDistance = l.overcut;
        m->leadData.DoLeadOut = l.out;
        EXPECT_EQ(LeadPicture(ProfilePagesRefresh(*m).leadCode), l.picture);
    }
}

TEST_F(ProfileFormTest, TheFormsPictureIsTheSidesAndDirections) {
    auto m = Profile(6, PROFILE_OUTSIDE, CLIMB_DIRECTION);
    // Rows are sides and columns are directions, both indexed by the constants' numeric values.
    // Renumbering those constants would mean reordering this table.
    const unsigned want[3][2] = {{296, 295}, {298, 297}, {294, 293}};
    for (int side = 0; side < 3; ++side)
        for (int direction = 0; direction < 2; ++direction) {
            m->record.SetProfileSide(side);
            m->record.CutDirection = direction;
            EXPECT_EQ(ProfileFormRefresh(*m).picture, want[side][direction]);
        }
}

}  // namespace unity_uiProfileMachineFormModelTest
