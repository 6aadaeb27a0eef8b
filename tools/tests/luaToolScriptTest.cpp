// Scripts describe tools and have cutters built, pick tools through the tool
// database seam, and read the job's material block at each call.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "luaScriptCheck.h"
#include "mcMaterialBlock.h"
#include "mcToolKinds.h"
#include "mcToolPicker.h"
#include "utRecordingShell.h"

namespace unity_luaToolScriptTest {

namespace {

// The level 2 in error() reports the line of the script that called check, not the line inside
// check.
const char* const kPrelude = R"(
    function near(a, b) return math.abs(a - b) <= 1e-9 end
    function check(ok, what) if not ok then error(what, 2) end end
)";

// The material block and the tool picker are shared by the whole program, so they are reset around
// each test and no test sees what another left behind.
class ToolScript : public ::testing::Test {
protected:
    ToolScript() : installed_(shell_) { ResetAppMaterialBlock(); }
    ~ToolScript() override {
        mcSetToolPicker(nullptr);
        ResetAppMaterialBlock();
    }
    // The tests compare the result with an empty string, which stands for a script whose checks
    // all held.
    std::string Run(const std::string& script) { return RunScriptCheck(kPrelude + script, shell_); }

    // Declared before installed_, whose constructor takes it.
    utRecordingShell shell_;

private:
    utScopedAppShell installed_;
};

// Covers the refusals as well as the successes: a tool that cannot be built makes CreateTool
// return false and leaves Name nil.
TEST_F(ToolScript, ToolsFollowTheConstructorAndBuildRules) {
    // Each kind is tried at diameter 0 before it gets a size, so one object goes from refused to
    // built. GetInt with true as its last argument returns the default 3 and also stores it, which
    // the next ParameterExists relies on. 0 / 0 makes a NaN, and 2 ^ 40 is beyond a 32-bit
    // integer.
    EXPECT_EQ(Run(R"(
        check(Tool.END_MILL == 1 and Tool.RADIUSED_FLAT_ENGRAVING == 10 and Tool.FEET_MIN == 5, "constants")
        check(Tool("T", 99).ToolType == Tool.END_MILL, "unknown kind becomes an end mill")
        local kinds = {Tool.BALL_NOSE, Tool.END_MILL, Tool.VBIT, Tool.THROUGH_DRILL}
        for _, kind in ipairs(kinds) do
            local t = Tool("T", kind)
            check(not t:CreateTool(), "diameter 0 fails for kind " .. kind)
            t.InMM = true; t.ToolDia = 6; t.Stepdown = 2; t.Stepover = 3
            check(t:CreateTool() and t.Name ~= nil, "kind " .. kind .. " builds")
        end
        local v = Tool("V", Tool.VBIT); v.ToolDia = 6; v.VBit_Angle = 180
        check(not v:CreateTool() and v.Name == nil, "V-bit of 180 degrees")
        local e = Tool("E", Tool.ENGRAVING); e.ToolDia = 3
        check(not e:CreateTool() and e.Name == nil, "engraving tools are not built")
        local mm = Tool("M", Tool.END_MILL); mm.InMM = true
        check(near(mm:ConvertValueToUnits(25.4, false), 1) and mm:ConvertValueToUnits(7, true) == 7, "mm tool")
        local inch = Tool("I", Tool.END_MILL); inch.InMM = false
        check(near(inch:ConvertValueToUnits(1, true), 25.4), "inch tool")
        local p = Tool("P", Tool.END_MILL)
        p:SetDouble("Depth", 2.5); p:SetString("Note", "x")
        check(p:ParameterExists("Depth", 0) and p:GetDouble("Depth", 0, false) == 2.5, "named values")
        check(p:GetInt("Missing", 3, true) == 3 and p:ParameterExists("Missing", 1), "appended when asked")
        check(not pcall(function() p.ToolDia = 0 / 0 end), "NaN diameter refused")
        check(not pcall(function() p.SpindleSpeed = 2 ^ 40 end), "out-of-range integer refused"))"),
              "");
}

TEST_F(ToolScript, SelectToolOffersTheScriptKindsAndTakesTheCopyOver) {
    // No picker is installed yet, so mcPickTool answers null and the script gets nil.
    EXPECT_EQ(Run(R"(check(ToolDatabase():SelectTool() == nil, "headless: nothing to pick"))"), "");
    // Static, because a lambda that captures nothing can still use it.
    static std::vector<int> offered;
    // The return type is spelled out because the two return statements have different types and
    // none could be deduced.
    mcSetToolPicker([](const mcTool* edit, const std::vector<int>& kinds, const mcTool* preset) -> std::unique_ptr<mcTool> {
        offered = kinds;
        // Answering null here makes the script's check fail if SelectTool ever passes a tool to
        // edit or a preset.
        if (edit || preset) return nullptr;
        mcToolData data;
        data.InMM = true;
        data.ToolDia = 12;
        data.SetName("Chosen V-bit");
        return std::make_unique<mcVBitTool>(60.0, data);
    });
    EXPECT_EQ(Run(R"(
        local t = ToolDatabase():SelectTool()
        check(t and t.Name == "Chosen V-bit" and t.ToolType == Tool.VBIT, "the database's tool")
        check(t.ToolDia == 12 and t.InMM and t.VBit_Angle == 60, "its data and included angle"))"),
              "");
    // The comparison covers order as well as content.
    EXPECT_EQ(offered, (std::vector<int>{1, 2, 3, 0, 4, 5, 8}));
}

// Each script makes a new MaterialBlock, and the job's block is changed in between, so the values
// must come from the job as it stands.
TEST_F(ToolScript, MaterialBlockReadsTheJobAtEachCall) {
    // With no job set up, the origin's x reads as the largest double and the thickness as 0.
    EXPECT_EQ(Run(R"(
        local m = MaterialBlock()
        check(m.Thickness == 0 and m.ActualXYOrigin.x == 1.7976931348623157e308, "empty job"))"),
              "");
    mcMaterialBlock& block = GetAppMaterialBlock();
    // With the origin at the bottom, Z 0 is the underside and the surface lies at 20: a depth of 5
    // is Z 15, and 3 above the surface is Z 23.
    ASSERT_TRUE(block.Setup(true, 600, 400, 20, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_BOTTOM));
    EXPECT_EQ(Run(R"(
        local m = MaterialBlock()
        check(m.Width == 600 and m.Height == 400 and m.Thickness == 20 and m.InMM, "sizes")
        check(m.ZOrigin == MaterialBlock.Z_BOTTOM and m.MaterialSurfaceZ == 20, "bottom origin")
        check(m:CalcAbsoluteZFromDepth(5) == 15 and m:CalcDepthFromAbsoluteZ(15) == 5, "depths")
        check(m:CalcAbsoluteZ(3) == 23 and m.BlcOrigin.z == 0 and m.MaterialBox.MaxZ == 20, "heights and box"))"),
              "");
    // Moving the origin to the top puts the surface at 0, so the same depth of 5 becomes -5.
    block.SetZOrigin(mcMBZOrigin::Z_TOP);
    EXPECT_EQ(Run(R"(check(MaterialBlock():CalcAbsoluteZFromDepth(5) == -5, "top origin"))"), "");
}

}  // namespace

}  // namespace unity_luaToolScriptTest
