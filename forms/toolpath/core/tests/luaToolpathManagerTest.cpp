// Scripts make toolpaths through ToolpathManager as the forms make them: for
// drilling, profile, pocket and Tapercut a script and the form model with equal
// records on one selection give the same move stream byte for byte, and
// LinuxCNC's interpreter reads both machine files alike. Then the functions'
// refusals, the area-clear link and the external toolpath.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "../../../../post/tests/ppRs274Oracle.h"
#include "lbBind.h"
#include "luaScriptCheck.h"
#include "luaScriptModule.h"
#include "luaTool.h"
#include "mcCompositeToolpath.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "uiBevelCarveFormModel.h"
#include "uiPocketMachineFormModel.h"
#include "uiProfileMachineFormModel.h"
#include "uiTapercutFormModel.h"
#include "uiTapercutFormTestSupport.h"
#include "vcSelectionList.h"
#include "tpTestRun.h"

namespace unity_luaToolpathManagerTest {

namespace {

using uiDrillFormTestSupport::Circle;
using uiDrillFormTestSupport::Polygon;

// Shared by the script side and the C++ side. The KeepId lambda is a plain callback without a
// capture, so it can reach the test only through this list. It outlives a single test, so the
// fixture empties it before and after every one.
std::vector<utUuid> keptIds;

// KeepId(id) hands a script's result to the test (nil as the nil UUID).
const luaScriptModule keepModule(u"luaToolpathManagerTestModule", [](lua_State* L) {
    // A nil is stored as an entry too, so a script whose create call failed still leaves the
    // expected number of ids. The test then stops at the FindToolpath check, which prints the
    // shell's messages, and not at a bare count mismatch.
    lbFunction(L, "KeepId", [](const utUuid* id) { keptIds.push_back(id ? *id : utUuid{}); });
    return true;
});

// The tools of both sides, made from the same settings by the script class Tool.
const char* const kPrelude = R"(
    function check(ok, what) if not ok then error(what, 2) end end
    function MakeTool(kind, dia, stepdown, stepover)
        local t = Tool("T", kind)
        t.InMM = true; t.ToolDia = dia; t.Stepdown = stepdown; t.Stepover = stepover; t.ClearStepover = stepover
        t.FeedRate = 1000; t.PlungeRate = 300; t.RateUnits = Tool.MM_MIN; t.SpindleSpeed = 12000; t.ToolNumber = 1
        return t
    end
    function EndMill() return MakeTool(Tool.END_MILL, 6, 2, 2.4) end
    function VBit() local t = MakeTool(Tool.VBIT, 40, 50, 0.5); t.VBit_Angle = 90; return t end
    tm = ToolpathManager()
)";

// Must agree value for value with the Lua MakeTool in kPrelude, or the two move streams differ for
// reasons that have nothing to do with the manager. Going through luaTool gives both sides the
// same path from settings to cutter. VBitAngle is set here for end mills too, while the script
// sets it for the V-bit only.
std::unique_ptr<mcTool> MakeTool(mcToolType kind, double dia, double stepdown, double stepover) {
    luaTool t("T", static_cast<int>(kind));
    t.InMM = true;
    t.ToolDia = dia;
    t.Stepdown = stepdown;
    t.Stepover = t.ClearStepover = stepover;
    t.FeedRate = 1000;
    t.PlungeRate = 300;
    t.RateUnits = mcFeedRateUnits::MM_MIN;
    t.SpindleSpeed = 12000;
    t.ToolNumber = 1;
    t.VBitAngle = 90;
    // The clone lets the result outlive t, which ends with this function. Settings that make no
    // cutter give a null pointer instead.
    const mcTool* cutter = t.EnsureTool();
    return cutter ? cutter->Clone(true) : nullptr;
}
// The same numbers as the prelude's EndMill and VBit: 6 mm diameter with 2 mm stepdown here, a 40
// mm wide 90 degree bit with 50 mm stepdown below. Change them in both places together.
std::unique_ptr<mcTool> EndMill() { return MakeTool(mcToolType::END_MILL, 6, 2, 2.4); }
std::unique_ptr<mcTool> VBit() { return MakeTool(mcToolType::VBIT, 40, 50, 0.5); }

// Every move byte of the toolpath, a composite's members in order.
void AppendMoveBytes(const mcToolpath& toolpath, std::vector<std::uint8_t>& bytes) {
    // Recurses, so a composite inside a composite is flattened depth first. A composite's own move
    // data is not read; its bytes come from the children alone.
    if (const auto* composite = dynamic_cast<const mcCompositeToolpath*>(&toolpath)) {
        for (std::size_t i = 0; i < composite->GetChildCount(); ++i) AppendMoveBytes(*composite->GetChild(i), bytes);
        return;
    }
    // A toolpath without move data adds nothing and raises no error. ExpectSameAsForm therefore
    // checks separately that the stream is not empty.
    const std::uint8_t* data = toolpath.GetMoveData();
    if (data) bytes.insert(bytes.end(), data, data + toolpath.GetMoveDataSize());
}

// The interpreter's canonical calls without its comments (the file's name and
// the time it was written).
std::string CanonicalMoves(const std::string& out) {
    std::istringstream lines(out);
    std::string kept;
    // The dots in "N....." are literal text, not a pattern. The kept part starts just after the N,
    // so whatever the interpreter prints before it is cut off: "12 N..... STRAIGHT_FEED(" becomes
    // "..... STRAIGHT_FEED(". On a line without that marker, find gives npos, npos + 1 wraps to 0,
    // and the whole line is kept.
    for (std::string line; std::getline(lines, line);)
        if (line.find("COMMENT(") == std::string::npos) kept += line.substr(line.find("N.....") + 1) + "\n";
    return kept;
}

// Runs scripts against the test document that the form models also work on. Selection, toolpath
// manager and message records are therefore common to both sides, and a test can make one toolpath
// by script, a second by form, and compare them.
class ToolpathManagerScript : public uiTapercutFormTestSupport::TapercutDocumentTest {
protected:
    void SetUp() override {
        TapercutDocumentTest::SetUp();
        keptIds.clear();
    }
    void TearDown() override {
        keptIds.clear();
        TapercutDocumentTest::TearDown();
    }
    // Returns the script's error text, empty when it ran through. The prelude goes in front of
    // every script, so check, the tool makers and the manager tm are there without being declared.
    // The prelude's check raises its error at level 2, which makes Lua blame the script line that
    // called check, not check itself.
    std::string Run(const std::string& script) { return RunScriptCheck(kPrelude + script, appShell); }

    // The script's toolpath (its UUID kept last) against the form's, which the
    // form model makes after it on the same selection.
    void ExpectSameAsForm(const std::string& script, mcToolpath* (*form)(), const char* name) {
        // The script has to run before form(), and it must call KeepId exactly once. The form
        // argument is a plain function pointer, so the lambdas the tests pass cannot capture
        // anything and must build their model from nothing.
        ASSERT_EQ(Run(script), "");
        ASSERT_EQ(keptIds.size(), 1u);
        mcToolpath* scripted = GetToolpathManager().FindToolpath(keptIds.back());
        ASSERT_NE(scripted, nullptr) << testing::PrintToString(appShell.MessageTexts());
        EXPECT_EQ(scripted->GetName(), name);
        mcToolpath* formed = form();
        ASSERT_NE(formed, nullptr) << testing::PrintToString(appShell.MessageTexts());
        // Guards against comparing a toolpath with itself. If the form handed back the scripted
        // one, every check below would pass without proving anything.
        ASSERT_NE(formed, scripted);

        std::vector<std::uint8_t> a, b;
        AppendMoveBytes(*scripted, a);
        AppendMoveBytes(*formed, b);
        // Two empty streams would count as equal, so the script's stream must hold at least one
        // byte.
        EXPECT_GT(a.size(), 0u);
        // Compared with == inside EXPECT_TRUE so that a failure prints the two sizes and not two
        // whole byte vectors.
        EXPECT_TRUE(a == b) << a.size() << " script bytes, " << b.size() << " form bytes";

        // Comes after the byte comparison on purpose: where rs274 is not installed, the moves
        // themselves have still been compared.
        if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
        std::string moves[2];
        mcToolpath* const written[] = {scripted, formed};
        // Index 0 is the script's toolpath, written as "s", and index 1 the form's, written as
        // "f". Separate names keep the second file from replacing the first.
        for (int i = 0; i < 2; ++i) {
            const std::string ngc = pptest::WriteThroughDefinition(*written[i], folder, "RS274_mm.pp", i ? "f" : "s");
            const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc);
            EXPECT_EQ(run.exitCode, 0) << run.out;
            moves[i] = CanonicalMoves(run.out);
            // Without a feed move in each output, two files that cut nothing would pass the final
            // comparison.
            EXPECT_NE(moves[i].find("STRAIGHT_FEED("), std::string::npos) << run.out;
        }
        EXPECT_EQ(moves[0], moves[1]);
    }
};

// The flags stand in opposite order on the two sides: the script ends with true, false and the
// form's CreateToolpath takes false, true. The script's last flag is the one later tests call
// show.
TEST_F(ToolpathManagerScript, DrillingFromAScriptCutsAsTheFormDoes) {
    Add(Circle(20, 20, 5));
    Add(Circle(70, 30, 8));
    ExpectSameAsForm(R"(
        local d = DrillParameterData(); d.CutDepth = 5; d.DoPeckDrill = true; d.PeckRetractGap = 1
        KeepId(tm:CreateDrillingToolpath("Holes", EndMill(), d, ToolpathPosData(), true, false))
        check(d.Name == "Holes", "the name stays in the record")
    )", [] {
        // Assigning a fresh record first drops whatever the model was constructed with. After that
        // only the fields the script sets are set, so any other field has the record's default on
        // both sides. The same pattern returns in the profile, pocket and Tapercut tests.
        uiDrillFormModel m;
        m.params = mcDrillParameterData();
        m.params.ToolpathName = "Holes";
        m.params.CutDepth = 5;
        m.params.DoPeckDrill = true;
        m.params.PeckRetractGap = 1;
        m.sequencing.SetDefaults(4);
        m.tool = EndMill();
        return m.CreateToolpath(false, true);
    }, "Holes");
}

// An outside profile round two separate shapes, so the order in which the shapes are cut has to
// match as well as the moves round each one.
TEST_F(ToolpathManagerScript, ProfileFromAScriptCutsAsTheFormDoes) {
    Add(Polygon({{10, 10}, {60, 10}, {60, 40}, {10, 40}}));
    Add(Circle(75, 70, 10));
    ExpectSameAsForm(R"(
        local p = ProfileParameterData()
        p.CutDepth = 5; p.ProfileSide = ProfileParameterData.PROFILE_OUTSIDE
        KeepId(tm:CreateProfilingToolpath("Outline", EndMill(), p, RampingData(), LeadInOutData(), ToolpathPosData(),
                                          true, false))
    )", [] {
        uiProfileMachineFormModel m;
        m.record = mcProfileParameterData();
        m.record.ToolpathName = "Outline";
        m.record.CutDepth = 5;
        m.record.KindSpecific = PROFILE_OUTSIDE;
        // The script hands over default ramp and lead records, and its call has no place for tabs
        // at all. The form gets defaults for all three, so nothing left in the model can add moves
        // the script could not ask for.
        m.tabData = mcTabFormData();
        m.rampData = mcRampingData();
        m.leadData = mcLeadInOutData();
        m.sequencing.SetDefaults(4);
        m.tool = EndMill();
        // Has to come after the record and the tool, since the passes follow from the 5 mm cut
        // depth and the 2 mm stepdown set above.
        m.RecalculatePasses();  // 2, 4, 5: the tool's stepdown
        return m.CreateToolpath(false, true);
    }, "Outline");
}

// The nil in the script stands where an area-clear tool could go, and the form side likewise sets
// pocketTool only. The check after the call is the counterpart of the area-clear test further
// down, where the same field turns true in the caller's own record.
TEST_F(ToolpathManagerScript, PocketFromAScriptCutsAsTheFormDoes) {
    Add(Polygon({{10, 10}, {60, 10}, {60, 40}, {10, 40}}));
    ExpectSameAsForm(R"(
        local k = PocketParameterData(); k.CutDepth = 4
        KeepId(tm:CreatePocketingToolpath("Pocket", EndMill(), nil, k, ToolpathPosData(), true, false))
        check(not k.UseAreaClearTool, "no area-clear tool, no mark")
    )", [] {
        uiPocketMachineFormModel m;
        m.record = mcPocketParameterData();
        m.record.ToolpathName = "Pocket";
        m.record.CutDepth = 4;
        m.sequencing.SetDefaults(4);
        m.pocketTool = EndMill();
        return m.CreateToolpath(false, true);
    }, "Pocket");
}

// An L with arms 3 mm wide. A 90 degree bit is as wide as such an arm 1.5 mm above its tip, so the
// depth comes from the shape and stays far below the bit's 50 mm stepdown. Tolerance is set to
// 0.01 on both sides because it shapes the computed moves.
TEST_F(ToolpathManagerScript, TapercutFromAScriptCarvesAsTheFormDoes) {
    Add(Polygon({{10, 10}, {22, 10}, {22, 13}, {13, 13}, {13, 26}, {10, 26}}));
    ExpectSameAsForm(R"(
        local v = TapercutParameterData(); v.Tolerance = 0.01
        KeepId(tm:CreateTapercutingToolpath("Carve", VBit(), nil, v, PocketParameterData(), ToolpathPosData(),
                                            true, false))
    )", [] {
        uiTapercutFormModel m;
        m.record = mcTapercutParameterData();
        m.record.ToolpathName = "Carve";
        m.record.Tolerance = 0.01;
        m.clearance = mcPocketParameterData();
        m.sequencing.SetDefaults(4);
        m.carvingTool = VBit();
        return m.CreateToolpath(false, true);
    }, "Carve");
}

// Checks which builder ran, not the moves. The EditingDialog parameter names the form that made
// the toolpath, and the empty default makes an absent parameter fail the comparison too.
TEST_F(ToolpathManagerScript, BevelCarvingRunsTheBevelFormsBuilder) {
    Add(Polygon({{10, 10}, {60, 10}, {60, 40}, {10, 40}}));
    ASSERT_EQ(Run(R"(
        local b = PrismCarveParameterData(); b.CutDepth = 5
        KeepId(tm:CreatePrismCarvingToolpath("Bevel", VBit(), b, ToolpathPosData(), false, false))
    )"), "");
    ASSERT_EQ(keptIds.size(), 1u);
    mcToolpath* made = GetToolpathManager().FindToolpath(keptIds[0]);
    ASSERT_NE(made, nullptr) << testing::PrintToString(appShell.MessageTexts());
    EXPECT_EQ(made->GetParameters().GetString("EditingDialog", ""), uiBevelCarveFormModel::kEditingDialog);
}

// Name, tool, record and position data are the same in both calls, so only the UUID can tell the
// results apart. The second call must add a toolpath and not replace the first one of that name.
TEST_F(ToolpathManagerScript, TwoPocketCallsWithOneRecordGiveTwoToolpaths) {
    Add(Polygon({{10, 10}, {60, 10}, {60, 40}, {10, 40}}));
    ASSERT_EQ(Run(R"(
        local k = PocketParameterData(); k.CutDepth = 3
        local pos, tool = ToolpathPosData(), EndMill()
        local a = tm:CreatePocketingToolpath("Pocket", tool, nil, k, pos, false, false)
        local b = tm:CreatePocketingToolpath("Pocket", tool, nil, k, pos, false, false)
        check(a ~= nil and b ~= nil, "both made")
        check(not a:IsEqual(b) and a:AsString() ~= b:AsString(), "two UUIDs")
        KeepId(a); KeepId(b)
    )"), "");
    ASSERT_EQ(keptIds.size(), 2u);
    // One toolpath for each call: with nil as the area-clear tool, no clearance toolpath joins
    // them.
    EXPECT_EQ(GetToolpathManager().GetCount(), 2);
    EXPECT_NE(GetToolpathManager().FindToolpath(keptIds[0]), nullptr);
    EXPECT_NE(GetToolpathManager().FindToolpath(keptIds[1]), nullptr);
}

// One call makes two toolpaths here, since the 12 mm tool gets a clearance toolpath of its own,
// yet the script receives a single id. The shared group id is what ties the two together.
TEST_F(ToolpathManagerScript, AnAreaClearToolLinksThePocketToItsClearance) {
    Add(Polygon({{10, 10}, {60, 10}, {60, 40}, {10, 40}}));
    ASSERT_EQ(Run(R"(
        local k = PocketParameterData(); k.CutDepth = 3
        local clear = MakeTool(Tool.END_MILL, 12, 3, 5)
        KeepId(tm:CreatePocketingToolpath("Pocket", EndMill(), clear, k, ToolpathPosData(), false, false))
        check(k.UseAreaClearTool, "the record is marked for the area-clear tool")
    )"), "");
    ASSERT_EQ(keptIds.size(), 1u);
    const mcToolpathManager& manager = GetToolpathManager();
    const mcToolpath* made = manager.FindToolpath(keptIds[0]);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(manager.GetCount(), 2) << "the pocket and its clearance";
    // Two nil group ids would also be equal, so nil is ruled out before the comparison. That
    // comparison uses positions 0 and 1 and holds whichever of the two toolpaths comes first.
    EXPECT_FALSE(IsNilUuid(made->GetGroupId()));
    EXPECT_TRUE(IsEqualUuid(manager.GetToolpath(0)->GetGroupId(), manager.GetToolpath(1)->GetGroupId()));
}

// Each call leaves out or spoils one argument and keeps the others usable, with a shape selected
// and a cut depth set, so a nil can be traced to that one argument. The result is a plain nil and
// not a script error, even where the flags are left off altogether.
TEST_F(ToolpathManagerScript, MissingNameArgumentsOrSelectionGiveNil) {
    Add(Polygon({{10, 10}, {60, 10}, {60, 40}, {10, 40}}));
    ASSERT_EQ(Run(R"(
        local p, r, l, pos = ProfileParameterData(), RampingData(), LeadInOutData(), ToolpathPosData()
        p.CutDepth = 3
        check(tm:CreateProfilingToolpath("", EndMill(), p, r, l, pos, false, true) == nil, "empty name")
        check(tm:CreateProfilingToolpath(nil, EndMill(), p, r, l, pos, false, true) == nil, "no name")
        check(tm:CreateProfilingToolpath("P", nil, p, r, l, pos, false, true) == nil, "no tool")
        check(tm:CreateProfilingToolpath("P", EndMill(), p, nil, l, pos, false, true) == nil, "no ramp record")
        check(tm:CreateProfilingToolpath("P", EndMill(), p, r, l, pos) == nil, "no flags")
        check(tm:CreateProfilingToolpath("P", Tool("Bad", Tool.END_MILL), p, r, l, pos, false, true) == nil,
              "a tool without a diameter has no cutter")
        check(tm:CreatePocketingToolpath("P", EndMill(), Tool("Bad", Tool.END_MILL), PocketParameterData(), pos,
                                         false, true) == nil, "an area-clear tool without a cutter")
    )"), "");
    // Most of the calls above pass true for show, so this proves that a bad argument is refused
    // silently even when messages are wanted. An empty selection, tested next, does speak up.
    EXPECT_TRUE(appShell.MessageTexts().empty()) << testing::PrintToString(appShell.MessageTexts());
    EXPECT_EQ(GetToolpathManager().GetCount(), 0);

    // Emptied only now, because otherwise the refusals above could have come from the selection
    // and not from the arguments.
    doc->GetSelection()->Clear();
    const std::string noSelection = rsGetString(102);
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show ? "show messages" : "quiet");
        appShell.ClearRecords();
        ASSERT_EQ(Run(std::string("local show = ") + (show ? "true" : "false") + R"(
            local p = ProfileParameterData(); p.CutDepth = 3
            check(tm:CreateProfilingToolpath("P", EndMill(), p, RampingData(), LeadInOutData(), ToolpathPosData(),
                                             false, show) == nil, "nothing selected")
        )"), "");
        // The pair of checks is stricter than either alone: the expected text appears once, and
        // the total shows that no other message came with it. In the quiet turn both must be zero.
        EXPECT_EQ(CountMessages(noSelection), show ? 1 : 0) << testing::PrintToString(appShell.MessageTexts());
        EXPECT_EQ(appShell.MessageTexts().size(), show ? 1u : 0u);
    }
}

// The drilling builder asks (127, OK/Cancel with Cancel the default) before it
// keeps holes deeper than the material. Asked for no messages, the builder used
// to put the question up all the same; now it takes Cancel unseen.
TEST_F(ToolpathManagerScript, WithoutMessagesTheBuildersQuestionTakesItsDefaultAnswerUnseen) {
    Add(Circle(20, 20, 5));
    // Only the question's first line is kept, as the start of the message to look for. If the text
    // had no line break, find would give npos and substr would return the whole of it.
    const std::string question = rsGetString(127), deeper = question.substr(0, question.find('\n'));
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show ? "show messages" : "quiet");
        appShell.ClearRecords();
        // A 30 mm hole in a 20 mm block brings up the question. The call must give nil in both
        // turns, so show decides only whether the question is seen, not how it ends.
        ASSERT_EQ(Run(std::string("local show = ") + (show ? "true" : "false") + R"(
            local d = DrillParameterData(); d.CutDepth = 30      -- the block is 20 mm thick
            check(tm:CreateDrillingToolpath("Deep", EndMill(), d, ToolpathPosData(), false, show) == nil,
                  "Cancel, the question's default, discards the toolpath")
        )"), "");
        const std::vector<std::string> texts = appShell.MessageTexts();
        // rfind with position 0 tests whether the message begins with the text. The empty check
        // stands first because front() on an empty vector is undefined.
        const bool asked = !texts.empty() && texts.front().rfind(deeper, 0) == 0;
        EXPECT_EQ(asked, show) << testing::PrintToString(texts);
        if (!show) {
            EXPECT_TRUE(texts.empty()) << testing::PrintToString(texts);
        }
        EXPECT_EQ(GetToolpathManager().GetCount(), 0);
    }
}

// Nothing is selected here: the geometry comes from the contour group the script builds. The order
// of the checks matters, because a successful add empties the script's object. Its Error() turns
// from false to true, and that is why the second add returns false and the count stays at 1.
TEST_F(ToolpathManagerScript, AnExternalToolpathJoinsTheManagerOnce) {
    ASSERT_EQ(Run(R"(
        check(tm:AddExternalToolpath(nil) == false, "nil")
        local empty = ExternalToolpath("x", nil, nil, nil, nil)
        check(empty:Error() and tm:AddExternalToolpath(empty) == false, "an external toolpath without a toolpath")
        local g = ContourGroup(true); g:AddTail(CreateCircle(50, 50, 20, 0.01, 0))
        local o = ExternalToolpathOptions(); o.StartDepth = 1
        local tp = ExternalToolpath("Engrave", EndMill(), ToolpathPosData(), o, g)
        check(not tp:Error(), "built")
        check(tm:AddExternalToolpath(tp), "added")
        check(tp:Error(), "the manager took the toolpath")
        check(tm:AddExternalToolpath(tp) == false, "not twice")
    )"), "");
    ASSERT_EQ(GetToolpathManager().GetCount(), 1);
    EXPECT_EQ(GetToolpathManager().GetToolpath(0)->GetName(), "Engrave");
}

// A tool without feeds reached the list and Save Toolpaths wrote "G1" with no
// F word. Wherever a script hands such a tool to a toolpath, the script stops with
// the forms' reason and the list stays as it was.
TEST_F(ToolpathManagerScript, AToolThatCannotCutStopsTheScriptWithTheFormsReason) {
    // Needed by the drilling and pocket calls, which work on the selection. The external toolpath
    // brings its own circle.
    Add(Circle(20, 20, 5));
    // Pairs the field set to zero with the text expected for it. Three rates and three ways of
    // handing over the tool make nine script runs.
    const struct {
        const char* zeroed;
        unsigned reason;
    } rates[] = {{"FeedRate", mcToolData::kTextBadFeedRate},
                 {"PlungeRate", mcToolData::kTextBadPlungeRate},
                 {"SpindleSpeed", mcToolData::kTextBadSpindleSpeed}};
    // Each snippet uses the local t declared in front of it by the loop. The last one passes t as
    // the area-clear tool beside a good pocket tool, so the second tool of a call is covered as
    // well.
    const char* const handOvers[] = {
        R"(local g = ContourGroup(true); g:AddTail(CreateCircle(150, 100, 40, 0.01, 0))
           local o = ExternalToolpathOptions(); o.StartDepth = 1
           local tp = ExternalToolpath("C", t, ToolpathPosData(), o, g)
           check(not tp:Error(), "built: the toolpath is refused where it is handed over")
           tm:AddExternalToolpath(tp))",
        R"(tm:CreateDrillingToolpath("D", t, DrillParameterData(), ToolpathPosData(), false, false))",
        R"(tm:CreatePocketingToolpath("P", EndMill(), t, PocketParameterData(), ToolpathPosData(), false, false))",
    };
    for (const auto& rate : rates) {
        for (const char* handOver : handOvers) {
            SCOPED_TRACE(std::string(rate.zeroed) + ": " + handOver);
            const std::string error =
                Run(std::string("local t = EndMill(); t.") + rate.zeroed + " = 0\n" + handOver);
            // Unlike a nil argument, an unusable rate raises a script error, so the text is looked
            // for in what Run returns. Both the general heading and the reason for this very rate
            // must be in it.
            EXPECT_NE(error.find(rsGetString(mcToolData::kTextProblemsHeading)), std::string::npos) << error;
            EXPECT_NE(error.find(rsGetString(rate.reason)), std::string::npos) << error;
            EXPECT_EQ(GetToolpathManager().GetCount(), 0);
        }
    }
    // A tool as a script makes it with nothing set but its shape.
    const std::string error = Run(R"(
        local t = Tool("E6", Tool.END_MILL); t.InMM = true; t.ToolDia = 6; t.Stepdown = 3; t.Stepover = 2
        local g = ContourGroup(true); g:AddTail(CreateCircle(150, 100, 40, 0.01, 0))
        tm:AddExternalToolpath(ExternalToolpath("C", t, ToolpathPosData(), ExternalToolpathOptions(), g))
    )");
    // All three reasons must stand in the one error text, so the check may not stop at the first
    // bad rate it finds.
    for (unsigned reason : {mcToolData::kTextBadFeedRate, mcToolData::kTextBadPlungeRate,
                            mcToolData::kTextBadSpindleSpeed})
        EXPECT_NE(error.find(rsGetString(reason)), std::string::npos) << error;
    EXPECT_EQ(GetToolpathManager().GetCount(), 0);
}

}  // namespace

}  // namespace unity_luaToolpathManagerTest
