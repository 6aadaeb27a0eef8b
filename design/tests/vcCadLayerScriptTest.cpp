// Scripts walk and edit layers through "CadLayer" and "CadLayerManager", and set
// a bitmap's brightness through "CadBitmap".
#include <gtest/gtest.h>

#include "CorvaneScriptInterface.h"
#include "lbBind.h"
#include "luaScriptEngine.h"
#include "luaScriptModule.h"
#include "utRecordingShell.h"
#include "vcBitmapTestSupport.h"
#include "vcCadBitmap.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcDesignTestSupport.h"

namespace unity_vcCadLayerScriptTest {

namespace {

// The script functions below capture nothing, so the objects under test reach them through these
// globals. The fixture sets the layers for each test; the bitmap stays null unless a test provides
// one.
vcCadLayerManager* currentLayers = nullptr;
vcCadBitmap* currentBitmap = nullptr;
std::string reported;

// Adds three functions for scripts. The two getters hand out pointers to objects that C++ still
// owns, and Report joins its texts with a semicolon after each, so one string shows all results in
// order.
const luaScriptModule testModule(u"vcCadLayerScriptTestModule", [](lua_State* L) {
    lbFunction(L, "GetLayers", [] { return currentLayers; });
    lbFunction(L, "GetBitmap", [] { return currentBitmap; });
    lbFunction(L, "Report", [](const std::string& text) { reported += text + ";"; });
    return true;
});

// Attached to a manager through the inherited constructor, it counts change notices without regard
// to which layer sent them.
struct ChangeCounter : vcCadLayerMonitor {
    using vcCadLayerMonitor::vcCadLayerMonitor;
    int changed = 0;
    void LayerChanged(vcCadLayer*) override { ++changed; }
};

// Gives each test a fresh engine and layer manager. The layers are declared before the engine and
// so are destroyed after it, which keeps them alive while the engine shuts down.
class LayerScript : public ::testing::Test {
protected:
    LayerScript() : installed_(shell_) {
        engine.OpenScriptEngine(lbProfile::Full);
        engine.BindScriptInterface(&scriptInterface_);
        currentLayers = &layers;
        // The report is global and would otherwise still hold the text of the previous test.
        reported.clear();
    }
    ~LayerScript() override {
        currentLayers = nullptr;
        currentBitmap = nullptr;
    }
    std::string Run(const std::string& script) { return engine.RunScriptCommand(script.c_str(), false); }

    vcCadLayerManager layers;
    luaScriptEngine engine;

private:
    utRecordingShell shell_;
    utScopedAppShell installed_;
    CorvaneScriptInterface scriptInterface_;
};

TEST_F(LayerScript, ScriptsFindWalkAndEditLayers) {
    // Attached before the contours are added, yet the expected six changes all come from the
    // script: adding with false sends no notice.
    ChangeCounter counter(&layers);
    vcCadLayer* cuts = layers.GetLayerWithName("Cuts");
    for (double x : {0.0, 5.0, 10.0}) cuts->AddObject(new vcCadContour(vcTest::Square(x, 0, 1)), false);

    // Layer names match without regard to case, so both lookups give the same layer and the count
    // stays at 1. GetNext returns the object and the following position, which is nil at the end
    // and stops the loop. The colour 1.0, 0.5, 0 reads back as 255 + 127 * 256 = 32767. The
    // contour goes back in although the layer is locked and hidden by then.
    ASSERT_EQ(Run(R"(
        local m = GetLayers()
        local l = m:FindLayerWithName("CUTS")
        Report(tostring(l == m:GetLayerWithName("cuts")) .. " " .. m.Count .. " " .. l.Count)
        l:SetColour(1.0, 0.5, 0)
        l.Visible = false
        l.Locked = true
        l.Name = "Renamed"
        local n, pos = 0, l:GetHeadPosition()
        while pos do local o; o, pos = l:GetNext(pos); n = n + 1 end
        Report(n .. " " .. l.Colour)
        local first = l:RemoveAt(l:GetHeadPosition())
        Report(l.Count .. " " .. first.ClassName)
        Report(tostring(l:AddObject(first)) .. " " .. l.Count)
        local walked, lp = {}, m:GetHeadPosition()
        while lp do local layer; layer, lp = m:GetNext(lp); walked[#walked + 1] = layer.Name end
        Report(table.concat(walked, ","))
    )"), kScriptSucceeded) << reported;
    EXPECT_EQ(reported, "true 1 3;3 32767;2 vcCadContour;true 3;Renamed;");
    EXPECT_EQ(cuts->GetName(), "Renamed");
    EXPECT_FALSE(cuts->IsVisible());
    EXPECT_TRUE(cuts->IsLocked());
    EXPECT_EQ(counter.changed, 6);  // colour, visible, locked, name, an object taken out and put back
}

TEST_F(LayerScript, LayersTakenOutBelongToTheScriptUntilHandedBack) {
    vcCadLayer* a = layers.GetLayerWithName("A");
    layers.GetLayerWithName("B");
    // After removal the script holds the layer, and the active one is B, the only layer left.
    // Handing it back at index 0 puts the same object first, which the address comparison below
    // confirms.
    ASSERT_EQ(Run(R"(
        local m = GetLayers()
        local a = m:RemoveLayer(m:FindLayerWithName("A"))
        Report(m.Count .. " " .. tostring(m:GetActiveLayer().Name))
        Report(tostring(m:AddLayer(a, 0)) .. " " .. m.Count .. " " .. m:GetAt(m:GetHeadPosition()).Name)
        m:SetActiveLayer(m:FindLayerWithName("B"))
    )"), kScriptSucceeded) << reported;
    EXPECT_EQ(reported, "1 B;true 2 A;");
    EXPECT_EQ(layers.GetLayerAt(0), a);
    EXPECT_EQ(layers.GetActiveLayer()->GetName(), "B");
}

// A layer position used to be the bare node: one whose object had left, or one
// of another layer, read freed or foreign memory.
TEST_F(LayerScript, AStaleOrForeignLayerPositionIsAScriptError) {
    vcCadLayer* cuts = layers.GetLayerWithName("Cuts");
    vcCadLayer* other = layers.GetLayerWithName("Other");
    for (double x : {0.0, 5.0}) cuts->AddObject(new vcCadContour(vcTest::Square(x, 0, 1)), false);
    other->AddObject(new vcCadContour(vcTest::Square(9, 0, 1)), false);
    // Using another layer's position, or one whose object was removed, raises an error that pcall
    // catches, and the layer keeps its remaining object. The final loop shows the order for
    // removing while walking: step on with GetNext first, then remove the position left behind,
    // since that position is unusable afterwards.
    ASSERT_EQ(Run(R"lua(
        local m = GetLayers()
        local l, o = m:FindLayerWithName("Cuts"), m:FindLayerWithName("Other")
        local ok, err = pcall(function() return l:GetNext(o:GetHeadPosition()) end)
        Report(tostring(ok) .. " " .. tostring(err:find("another list") ~= nil))
        local pos = l:GetHeadPosition()
        local taken = l:RemoveAt(pos)
        ok, err = pcall(function() return l:GetAt(pos) end)
        Report(tostring(ok) .. " " .. tostring(err:find("no longer in the list") ~= nil) .. " " .. l.Count)
        local n, walk = 0, l:GetHeadPosition()
        while walk do local here = walk; local _; _, walk = l:GetNext(walk); l:RemoveAt(here); n = n + 1 end
        Report(n .. " " .. l.Count)
    )lua"), kScriptSucceeded) << reported;
    EXPECT_EQ(reported, "false true;false true 1;1 0;");
}

TEST_F(LayerScript, BrightnessIsClampedThroughTheBitmap) {
    vcCadBitmap bitmap(vcTest::FourColourImage(2, 2), {0, 0}, 2, 2, "");
    // The bitmap lives on the test's stack, so the script only borrows it; the fixture's
    // destructor sets the global back to null.
    currentBitmap = &bitmap;
    // The first report reads the starting value, 120. Assigning 300 is not an error: it is stored
    // as 255, and both the script and the C++ object show that limit.
    ASSERT_EQ(Run("local b = GetBitmap(); Report(tostring(b.Brightness)); b.Brightness = 300; Report(tostring(b.Brightness))"),
              kScriptSucceeded);
    EXPECT_EQ(reported, "120;255;");
    EXPECT_EQ(bitmap.GetBrightness(), 255);
}

}  // namespace

}  // namespace unity_vcCadLayerScriptTest
