// Scripts fill the toolpath settings records, position data and external
// toolpaths; LinuxCNC's interpreter reads what an external toolpath cuts.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "lbBind.h"
#include "luaExternalToolpath.h"
#include "luaScriptCheck.h"
#include "luaScriptModule.h"
#include "luaToolpathRecords.h"
#include "mcBevelDepthHook.h"
#include "mcMaterialBlock.h"
#include "mcRs274Harness.h"
#include "mcToolpathPosData.h"
#include "utParameter.h"
#include "utParameterList.h"
#include "utRecordingShell.h"
#include "tpTestRun.h"

namespace unity_luaToolpathScriptTest {

namespace {

// These three take over objects the script made, so the test can read them after Run has returned.
// The fixture's destructor empties them, so nothing is carried into the next test.
std::unique_ptr<luaExternalToolpath> kept;
std::unique_ptr<luaProfileParameterData> keptProfile;
std::unique_ptr<luaRampingData> keptRamp;

const luaScriptModule keepModule(u"luaToolpathScriptTestModule", [](lua_State* L) {
    // Taking the unique_ptr by value moves ownership out of the script, unlike a plain pointer,
    // which would need the script to keep the object alive.
    lbFunction(L, "Keep", [](std::unique_ptr<luaExternalToolpath> tp) { kept = std::move(tp); });
    lbFunction(L, "KeepProfile", [](std::unique_ptr<luaProfileParameterData> r) { keptProfile = std::move(r); });
    lbFunction(L, "KeepRamp", [](std::unique_ptr<luaRampingData> r) { keptRamp = std::move(r); });
    return true;
});

// Run puts this text before every script. Level 2 in error() reports the line that called check,
// not the line inside check.
const char* const kPrelude = R"(
    function near(a, b) return math.abs(a - b) <= 1e-9 end
    function check(ok, what) if not ok then error(what, 2) end end
)";

// The record as the program stores it: name, type and value of every parameter.
std::string Stored(const utParameterList& list) {
    // Every parameter is printed through all four getters whatever its type. Two lists therefore
    // give equal text only if names, types, values and order agree.
    std::ostringstream text;
    for (std::size_t i = 0; i < list.GetCount(); ++i) {
        const utParameter* p = list.GetAt(i);
        text << p->GetName() << ':' << p->GetType() << '=' << p->GetDouble() << '/' << p->GetInt() << '/'
             << p->GetBool() << '/' << p->GetString() << ';';
    }
    return text.str();
}

class ToolpathScript : public ::testing::Test {
protected:
    // Material block and job position data are shared by the whole process, so a thickness or gap
    // set by one test would otherwise show up in the next.
    ToolpathScript() : installed_(shell_) {
        ResetAppMaterialBlock();
        ResetJobToolpathPosData();
    }
    // The body runs before the members are destroyed, so the kept objects go while the shell still
    // exists. The hook is global too and would go on answering in later tests.
    ~ToolpathScript() override {
        kept.reset();
        keptProfile.reset();
        keptRamp.reset();
        mcSetMinimumBevelDepthHook(nullptr);
    }
    // Returns an empty text when the script passed, which is why the tests compare with "".
    std::string Run(const std::string& script) { return RunScriptCheck(kPrelude + script, shell_); }

    // Declared before installed_, which is constructed from it, so the shell is there first and is
    // destroyed last.
    utRecordingShell shell_;

private:
    utScopedAppShell installed_;
};

TEST_F(ToolpathScript, FreshRecordsHoldTheRecordDefaults) {
    // The refused infinity is caught by pcall; the comparison of stored parameters below then
    // shows that CutDepth still holds its default.
    ASSERT_EQ(Run(R"(
        check(ProfileParameterData.PROFILE_ON == 2 and RampingData.RAMP_SPIRAL == 2, "constants")
        check(PocketParameterData.PROFILE_LAST == 2 and LeadInOutData.CIRCULAR_LEAD == 1, "more constants")
        local p = ProfileParameterData()
        p.Name = "Outline"; p.Name = ""
        check(p.Name == "Outline", "an empty name is ignored")
        check(not pcall(function() p.CutDepth = 1 / 0 end), "infinity refused")
        KeepProfile(p); KeepRamp(RampingData())
        local d = DrillParameterData(); d.PeckRetractGap = 2; check(d.PeckRetractGap == 2, "drill")
        local t = TapercutParameterData(); t.DoFlatBottom = true; check(t.DoFlatBottom, "tapercut")
        local b = PrismCarveParameterData(); b.CutDirection = 0; check(b.CutDirection == 0, "prism")
        local f = TabFormData(); f.NumTabs = 4; check(f.NumTabs == 4 and f.TabAtStart, "tabs")
        local k = PocketParameterData(); check(k.ProfilePassType == PocketParameterData.PROFILE_LAST, "pocket"))"),
              "");
    ASSERT_TRUE(keptProfile && keptRamp);
    // The expected record gets the same name as the script's, as that is the one field the script
    // changed for good. Everything else must match a record made directly in C++.
    mcProfileParameterData fresh;
    fresh.SetToolpathName("Outline");
    utParameterList scriptList, freshList;
    keptProfile->SaveParameters(scriptList);
    fresh.SaveParameters(freshList);
    EXPECT_EQ(Stored(scriptList), Stored(freshList));
    utParameterList scriptRamp, freshRamp;
    keptRamp->SaveParameters(&scriptRamp);
    mcRampingData().SaveParameters(&freshRamp);
    EXPECT_EQ(Stored(scriptRamp), Stored(freshRamp));
}

TEST_F(ToolpathScript, BevelDepthNeedsAToolAndTheBevelForm) {
    // With the flag false a missing tool gives 0 in silence; with true it gives 0 and one message.
    EXPECT_EQ(Run(R"(check(PrismCarveParameterData():CalculateMinimumBevelDepth(nil, false) == 0, "no tool"))"), "");
    EXPECT_TRUE(shell_.MessageTexts().empty());
    EXPECT_EQ(Run(R"(check(PrismCarveParameterData():CalculateMinimumBevelDepth(nil, true) == 0, "shown"))"), "");
    EXPECT_EQ(shell_.MessageTexts(), (std::vector<std::string>{"Invalid Tool"}));
    // Run first without and then with the hook, so the script accepts both answers. Result is a
    // global so that a line appended to the script can look at it again.
    const char* withTool = R"(
        local t = Tool("V", Tool.VBIT); t.InMM = true; t.ToolDia = 10
        Result = PrismCarveParameterData():CalculateMinimumBevelDepth(t, true)
        check(Result == 0 or Result == 2.5, "depth " .. Result))";
    EXPECT_EQ(Run(withTool), "");
    EXPECT_EQ(shell_.MessageTexts().back(), "Bevel carving is not part of this build.");
    // Stands in for the bevel calculation: a diameter of 10 gives a radius of 5 and so an answer
    // of 2.5.
    mcSetMinimumBevelDepthHook([](const mcTool& tool, bool) -> double { return tool.GetRadius(true) / 2; });
    const std::size_t before = shell_.MessageTexts().size();
    EXPECT_EQ(Run(std::string(withTool) + "\ncheck(Result == 2.5, 'hook answered')"), "");
    // Once the hook answers, the message about the missing bevel form must not appear again.
    EXPECT_EQ(shell_.MessageTexts().size(), before);
}

TEST_F(ToolpathScript, PositionDataCopiesTheJobAndKeepsItsGapsSafe) {
    mcMaterialBlock& block = GetAppMaterialBlock();
    // A 20 mm block with its Z origin at the centre has its surface at Z 10, which the heights in
    // the script build on.
    ASSERT_TRUE(block.Setup(true, 100, 100, 20, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_CENTRE));
    // Must be set before the script runs, because ToolpathPosData() takes its values from the job
    // when it is made.
    JobToolpathPosData().SafeZGap = 7;
    // The steps build on each other: -10 is stored as a gap of 10, which caps the start gap of 20
    // at 10 and puts safe Z at 10 + 10 = 20. The home Z of 3 lies below that and is raised to 20,
    // while X keeps its 1.
    EXPECT_EQ(Run(R"(
        local p = ToolpathPosData()
        check(p.SafeZGap == 7 and p.InMM, "the job's copy")
        p.SafeZGap = -10; check(p.SafeZGap == 10, "absolute value")
        p.StartZGap = 20; check(p.StartZGap == 10, "capped at the safe gap")
        check(p.SafeZ == 20, "surface 10 plus the gap")
        p:SetHomePosition(1, 2, 3); p:EnsureHomeZIsSafe()
        check(p.HomeX == 1 and p.HomeZ == 20, "home raised to the surface plus the gap")
        check(not pcall(function() p.SafeZGap = 0 / 0 end), "NaN refused"))"),
              "");
}

TEST_F(ToolpathScript, ExternalToolpathCutsBelowItsStartDepth) {
    // A refused build raises no script error: the constructor still returns an object, and Error()
    // on it tells. Each refusal changes one input of the final, accepted call: the group, the name
    // or the start depth.
    ASSERT_EQ(Run(R"(
        local t = Tool("E", Tool.END_MILL); t.InMM = true; t.ToolDia = 6; t.Stepdown = 3; t.Stepover = 2
        local o = ExternalToolpathOptions(); o.StartDepth = -2; o.CreatePreview = true
        check(ExternalToolpath("Empty", t, ToolpathPosData(), o, ContourGroup(true)):Error(), "empty group")
        local g = ContourGroup(true); g:AddTail(CreateCircle(50, 50, 20, 0.01, 0))
        check(ExternalToolpath("", t, ToolpathPosData(), o, g):Error(), "no name")
        local nan = ExternalToolpathOptions(); nan.StartDepth = 0 / 0
        check(ExternalToolpath("N", t, ToolpathPosData(), nan, g):Error(), "non-finite depth")
        local tp = ExternalToolpath("Circle", t, ToolpathPosData(), o, g)
        check(not tp:Error(), "built"); Keep(tp))"),
              "");
    ASSERT_TRUE(kept && kept->GetToolpath());
    auto& tp = const_cast<mcContourGroupToolpath&>(*kept->GetToolpath());
    EXPECT_EQ(tp.GetString("EditingDialog", ""), "uiImportedToolpathForm");
    EXPECT_EQ(tp.GetString("ToolpathType", ""), "luaExternalToolpath");
    EXPECT_EQ(tp.GetDouble("StartDepth", 0), -2);
    // The checks above need no outside program; from here on the G-code is run through the
    // interpreter.
    if (access(mctest::kInterpreter, X_OK) != 0) TP_SKIP_MISSING() << "LinuxCNC's rs274 is not installed";
    mctest::GcodeConsumer gcode(true);
    ASSERT_TRUE(tp.Output(&gcode, 0, nullptr, 0));
    const mctest::Run run = mctest::Interpret(gcode.Program());
    ASSERT_EQ(run.exitCode, 0) << gcode.Program();
    // Starts higher than any cut, so the first move that is not a rapid replaces it.
    double lowest = 1e9;
    const mctest::Canon* firstCut = nullptr;
    for (const mctest::Canon& m : run.moves) {
        // Rapids travel above the work and would hide the depth of the first cutting move.
        if (m.kind == "STRAIGHT_TRAVERSE") continue;
        if (!firstCut) firstCut = &m;
        lowest = std::min(lowest, m.z);
    }
    ASSERT_TRUE(firstCut);
    // The circle lies at Z 0 and the start depth is -2, so the first cutting move already ends at
    // -2. The second check shows that no later move goes deeper, whatever the tool's stepdown of
    // 3.
    EXPECT_NEAR(firstCut->z, -2, 1e-6);
    EXPECT_NEAR(lowest, -2, 1e-6);
}

}  // namespace

}  // namespace unity_luaToolpathScriptTest
