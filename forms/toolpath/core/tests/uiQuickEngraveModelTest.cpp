// The quick engrave dialog's model: the outline and the fill written through the
// shipped millimetre definition and judged by LinuxCNC's interpreter (rs274) and
// Shapely; binding to the toolpath it made; the stored form; the simulation's
// lowest Z; the nose-cone spin; recalculation.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../../../../post/tests/ppRs274Oracle.h"
#include "mcEditingDialogRegistry.h"
#include "mcMaterialBlock.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "uiQuickEngraveModel.h"
#include "uiTapercutFormTestSupport.h"
#include "vcCadToolpathPreview.h"
#include "tpTestRun.h"

namespace unity_uiQuickEngraveModelTest {

namespace {

using uiDrillFormTestSupport::Cutter;

// The tool that engraves and the discs that judge it both take this radius, so a change here keeps
// Engraver and Judge in step.
constexpr double kToolRadius = 1.0;

// Prints the lowest Z of the feeds and the share of the letters the tool's discs
// along the feeds leave uncut.
const std::string kOracle = pptest::kReadCanonicalFeeds + R"(
zs = []
for line in lines[2:]:
    for kind, at in (('STRAIGHT_FEED(', 2), ('ARC_FEED(', 5)):
        i = line.find(kind)
        if i >= 0:
            zs.append(float(line[i + len(kind):line.index(')', i)].split(',')[at]))
cut = MultiLineString(segments).buffer(r, 4)
print(min(zs), letters.difference(cut).area / letters.area)
)";
// The "letters": an L and an O.
const char* kLetters =
    "letters = Polygon([(10,10),(30,10),(30,16),(16,16),(16,40),(10,40)]).union(Point(55,25).buffer(12,256).difference(Point(55,25).buffer(6,256)))";

// A test draws its vectors, takes a model from Engraver, adjusts its record and calls Calculate;
// Judge then measures the toolpath from the machine file rather than from the model's own figures.
class QuickEngraveTest : public uiTapercutFormTestSupport::TapercutDocumentTest {
protected:
    void SetUp() override {
        TapercutDocumentTest::SetUp();
        RegisterQuickEngraveEditingDialog(nullptr);
    }
    // These are the same shapes as kLetters describes to Shapely, and the two must be changed
    // together. The circle of radius 6 is the hole of the O.
    void DrawLetters() {
        Add(uiDrillFormTestSupport::Polygon({{10, 10}, {30, 10}, {30, 16}, {16, 16}, {16, 40}, {10, 40}}));
        Add(uiDrillFormTestSupport::Circle(55, 25, 12));
        Add(uiDrillFormTestSupport::Circle(55, 25, 6));
    }
    // Returns the model uncalculated, so a test can still set its fill or nose-cone fields. The
    // tool is 2 across with a stepdown of 0.5, so the depth of 1.5 is three stepdowns.
    static std::unique_ptr<uiQuickEngraveModel> Engraver(bool outline) {
        auto m = std::make_unique<uiQuickEngraveModel>();
        m->tool = Cutter(2 * kToolRadius, 0.5);
        m->record.CutDepth = -1.5;  // as typed: stored as its absolute value
        m->record.EngravingStepover = 0.8;
        m->record.Tolerance = 0.01;
        m->doOutline = outline;
        return m;
    }
    // Lowest feed Z and the uncut share of the letters, by the oracles.
    std::pair<double, double> Judge(mcToolpath& tp, const std::string& name) {
        // The name keeps the files of several toolpaths in one test apart.
        const std::string ngc = pptest::WriteThroughDefinition(tp, folder, "RS274_mm.pp", name);
        const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc);
        // EXPECT rather than ASSERT, here and below: a fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_EQ(run.exitCode, 0) << ppTestFolder::Read(ngc);
        std::ostringstream input;
        // The order is fixed by the script: the shape on the first line, the radius on the second,
        // the interpreter's moves from the third on.
        input << kLetters << '\n' << kToolRadius << '\n' << run.out;
        const tp::testing::ProcessResult judged = tp::testing::RunPython(kOracle, input.str());
        EXPECT_EQ(judged.exitCode, 0) << judged.out;
        std::istringstream out(judged.out);
        // Starting values that fail the callers' checks: should the script print nothing readable,
        // a depth of 0 is not -1.5 and a share of 1 is far above 0.01.
        double low = 0, left = 1;
        EXPECT_TRUE(out >> low >> left) << judged.out;
        return {low, left};
    }
};

TEST_F(QuickEngraveTest, TheOutlineReachesTheDepthTypedAndACrossHatchedRasterFillCoversTheLetters) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    TP_REQUIRE_PYTHON_MODULE("shapely");
    DrawLetters();
    auto outline = Engraver(true);
    mcToolpath* made = outline->Calculate(true);
    ASSERT_NE(made, nullptr) << testing::PrintToString(appShell.MessageTexts());
    // Calculate drops the sign in the record itself: -1.5 typed becomes 1.5, while the feeds go
    // down to Z -1.5.
    EXPECT_DOUBLE_EQ(outline->record.CutDepth, 1.5);
    EXPECT_EQ(outline->record.Id, made->GetId());
    // The uncut share is ignored here, since a pass along the outlines leaves the middle of the 6
    // wide strokes standing.
    EXPECT_NEAR(Judge(*made, "outline").first, -1.5, 1e-3);

    auto fill = Engraver(false);
    fill->record.DoRasterClearance = true;
    fill->record.Do2ndRaster = true;
    fill->record.RasterAngle = 30;
    made = fill->Calculate(true);
    ASSERT_NE(made, nullptr) << testing::PrintToString(appShell.MessageTexts());
    const auto [low, left] = Judge(*made, "fill");
    EXPECT_NEAR(low, -1.5, 1e-3);
    // The L covers 264 and the O about 339, so one percent allows some 6 square millimetres. A
    // disc of radius 1 kept inside leaves about 0.21 in each of the L's five outer corners,
    // roughly 1.1 together.
    EXPECT_LE(left, 0.01);
    const vcCadToolpathPreview* preview = doc->FindToolpathPreview(made->GetId());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetKind(), vcCadToolpathPreview::kNoWidth);
    EXPECT_FALSE(preview->GetShowStart());
}

// record.Id is the binding: while it names a toolpath, Calculate replaces that one; when it is
// nil, Calculate adds another.
TEST_F(QuickEngraveTest, CalculateReplacesItsToolpathARenameAddsOneAndAFailureUnbindsKeepingTheToolpath) {
    AddRect(10, 10, 40, 30);
    auto m = Engraver(true);
    mcToolpathManager& manager = GetToolpathManager();
    ASSERT_NE(m->Calculate(true), nullptr);
    EXPECT_EQ(manager.GetToolpath(0)->GetName(), "Quick Engrave 1");
    ASSERT_NE(m->Calculate(true), nullptr);
    EXPECT_EQ(manager.GetCount(), 1);
    m->record.Id = utUuid{};  // what editing the name does
    m->record.ToolpathName = "Second";
    ASSERT_NE(m->Calculate(true), nullptr);
    EXPECT_EQ(manager.GetCount(), 2);
    // Copied before the failing call, which clears the model's own Id.
    const utUuid second = m->record.Id;
    // Nothing selected: the calculation fails; the toolpath stays, the model lets go.
    doc->ClearSelection();
    EXPECT_EQ(m->Calculate(true), nullptr);
    EXPECT_TRUE(IsNilUuid(m->record.Id));
    EXPECT_NE(manager.FindToolpath(second), nullptr);
    EXPECT_EQ(manager.GetCount(), 2);
}

TEST_F(QuickEngraveTest, TheStoredFormNamesTheDialogOverTheCalculationsAndReopens) {
    AddRect(10, 10, 40, 30);
    for (bool outline : {true, false}) {
        SCOPED_TRACE(outline ? "outline" : "fill");
        auto m = Engraver(outline);
        m->record.UseNoseCone = true;
        m->record.NoseConeDepth = 0.3;
        mcToolpath* made = m->Calculate(true);
        ASSERT_NE(made, nullptr) << testing::PrintToString(appShell.MessageTexts());
        utParameterList& list = made->GetParameters();
        EXPECT_EQ(list.GetString("EditingDialog", ""), "uiQuickEngraveDialog");
        // The type follows the calculation used, while EditingDialog is the same for both, so the
        // type alone does not tell that the quick engrave dialog made the toolpath.
        EXPECT_EQ(list.GetString("ToolpathType", ""), outline ? "Profile On" : "Pocket");
        // The default is the opposite of the expected value, so a missing entry fails the check
        // instead of passing by chance.
        EXPECT_EQ(list.GetBool("DoOutline", !outline), outline);
        EXPECT_NEAR(list.GetDouble("_SimulationMinZ", 99), GetAppMaterialBlock().GetZBelowSurface(0.3), 1e-9);
        uiQuickEngraveModel reopened;
        // Set the wrong way round first, so that the check below passes when loading really
        // restores the choice.
        reopened.doOutline = !outline;
        ASSERT_TRUE(reopened.LoadFromToolpath(*made));
        EXPECT_EQ(reopened.doOutline, outline);
        EXPECT_DOUBLE_EQ(reopened.record.CutDepth, 1.5);
        EXPECT_EQ(reopened.record.Id, made->GetId());
    }
}

TEST_F(QuickEngraveTest, ADiamondDragWithoutAHeightAtHalfItsWidthSimulatesATenthOfAMillimetreDown) {
    mcToolData d = Cutter(2, 1)->Data;
    const mcDiamondDragTool drag(0.4, 90, d);
    mcPocketParameterData record;
    // A negative start shows up a call that returns true without writing the depth.
    double depth = -1;
    ASSERT_TRUE(uiQuickEngraveModel::SimulationDepth(drag, record, depth));
    const float h = drag.GetHeightAtRadius(0.2f, true);
    // A height of 9999999 or more means the tool has none at that radius, 0.2 being half of the
    // width 0.4; the depth is then 0.1, otherwise the height itself.
    EXPECT_NEAR(depth, h >= 9999999.0f ? 0.1 : h, 1e-6);
    const auto mill = Cutter(2, 1);
    EXPECT_FALSE(uiQuickEngraveModel::SimulationDepth(*mill, record, depth));
}

TEST_F(QuickEngraveTest, TheNoseConeSpinStaysWithinOneAndAHundred) {
    uiQuickEngraveModel m;
    // The steps run in order on one model. A positive delta lowers the count, and zero or a
    // negative one raises it: from 1, -1 gives 2, 0 gives 3, then 1 gives 2 and 1, where the lower
    // limit holds it.
    struct Step {
        int delta;
        int expected;
    } steps[] = {{1, 1}, {-1, 2}, {0, 3}, {1, 2}, {1, 1}, {1, 1}};
    for (const Step& s : steps) {
        m.StepNoseConePasses(s.delta);
        EXPECT_EQ(m.record.NumNoseConePasses, s.expected);
    }
    m.record.NumNoseConePasses = 100;
    m.StepNoseConePasses(-1);
    EXPECT_EQ(m.record.NumNoseConePasses, 100);
}

TEST_F(QuickEngraveTest, RecalculationIsSilentAndKeepsTheToolpathWhenItFails) {
    AddRect(10, 10, 40, 30);
    auto m = Engraver(false);
    mcToolpath* made = m->Calculate(true);
    ASSERT_NE(made, nullptr);
    const utUuid id = made->GetId();
    // Cleared so that the last check sees messages from the two recalculations and not from the
    // first Calculate.
    appShell.ClearRecords();
    ASSERT_TRUE(GetToolpathManager().RecalculateToolpath(made, nullptr));
    EXPECT_NE(GetToolpathManager().FindToolpath(id), nullptr);
    doc->ClearSelection();
    // Looked up again by its id, as the pointer held from before the recalculation may no longer
    // be the managed toolpath.
    made = GetToolpathManager().FindToolpath(id);
    made->SetSourceVectors(nullptr);  // nothing left to engrave
    EXPECT_FALSE(GetToolpathManager().RecalculateToolpath(made, nullptr));
    EXPECT_NE(GetToolpathManager().FindToolpath(id), nullptr);
    EXPECT_TRUE(appShell.MessageTexts().empty()) << testing::PrintToString(appShell.MessageTexts());
}

TEST_F(QuickEngraveTest, ThePanelShowsOnePictureAndEnablesTheFillAndNoseConeControlsByTheChoice) {
    // The outline wins over the fill settings: the first row has raster and cross-hatch set, yet
    // shows 450 with both groups disabled. Cross-hatch counts only with raster, so the second row
    // shows 452, while raster gives 449 alone and 448 with cross-hatch.
    struct Case {
        bool outline, raster, crossHatch, noseCone;
        int picture;
        bool fill, rasterControls;
    } cases[] = {{true, true, true, false, 450, false, false},
                 {false, false, true, true, 452, true, false},
                 {false, true, false, false, 449, true, true},
                 {false, true, true, true, 448, true, true}};
    uiQuickEngraveModel m;
    EXPECT_FALSE(QuickEngraveRefresh(m).calculateEnabled);  // no tool yet
    m.tool = Cutter(1, 0.5);
    // One model serves every row, so each row sets all four choices and nothing carries over from
    // the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        m.doOutline = c.outline;
        m.record.DoRasterClearance = c.raster;
        m.record.Do2ndRaster = c.crossHatch;
        m.record.UseNoseCone = c.noseCone;
        const uiQuickEngraveView v = QuickEngraveRefresh(m);
        EXPECT_EQ(v.picture, c.picture);
        EXPECT_EQ(v.fillEnabled, c.fill);
        EXPECT_EQ(v.rasterEnabled, c.rasterControls);
        EXPECT_EQ(v.noseConeEnabled, c.noseCone);
        EXPECT_TRUE(v.calculateEnabled);
    }
}

}  // namespace

}  // namespace unity_uiQuickEngraveModelTest
