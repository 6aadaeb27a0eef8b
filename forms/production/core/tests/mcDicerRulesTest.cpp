// The tiling window's model: layouts from its settings, its controls, panel
// picking and the overlay on a recording design view.
#include <gtest/gtest.h>

#include "../../../../design/tests/vcRecordingView.h"
#include "../../../../tools/tests/mcTestJob.h"
#include "mcDicerRules.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"

namespace unity_mcDicerRulesTest {

namespace {

// The panel layout hangs on the global toolpath manager, so it outlives a single test. It is
// deleted both before and after each one, and a test starts with no layout at all.
class DicerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetToolpathManager();
        GetToolpathManager().DeletePanelManager();
        // The material is 1000 wide and 500 high with its origin at the bottom left corner, so the
        // panel rectangles below start at (0, 0).
        ASSERT_TRUE(job.Block().Setup(true, 1000, 500, 20, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP));
    }
    void TearDown() override { GetToolpathManager().DeletePanelManager(); }
    mcTestJob job;
};

TEST_F(DicerTest, StripsTakeTheMaterialsHeight) {
    mcDicerModel model;
    // The order is width, height, overlap, mode. Mode 1 uses the width and ignores the 123: 1000 /
    // 600 gives one full strip and a narrower second one.
    model.settings = {600, 123, 0, 1};
    ASSERT_TRUE(model.Apply()) << model.Fault();
    const mcDicedPanelManager* m = mcDicerModel::Layout();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->GetPanelCount(), 2);
    EXPECT_EQ(m->GetPanel(0)->Rect, geBox2(gePoint2(0, 0), gePoint2(600, 500)));
    EXPECT_EQ(model.PanelNames(), (std::vector<std::string>{"Panel 1", "Panel 2"}));
    // Mode 2 takes the width instead; a size of 0 does nothing.
    model.settings = {0, 200, 0, 2};
    // The layout object is kept across Apply, as m is read again here without being fetched anew.
    // 500 / 200 makes three strips, the last one 100 high.
    ASSERT_TRUE(model.Apply());
    EXPECT_EQ(m->GetPanel(0)->Rect, geBox2(gePoint2(0, 0), gePoint2(1000, 200)));
    // Mode 0 needs both sizes, so the zero width is refused and the three strips of the last good
    // Apply stay.
    model.settings = {0, 200, 0, 0};
    EXPECT_FALSE(model.Apply());
    EXPECT_EQ(m->GetPanelCount(), 3);
}

// The overlap's size counts and its sign does not: -10 gives 10 on both axes. The outer borders
// get the width 10 too, but stay switched off.
TEST_F(DicerTest, ANegativeOverlapOverlaps) {
    mcDicerLayout out;
    ASSERT_TRUE(DicerLayoutFor({400, 300, -10, 0}, 1000, 500, out));
    EXPECT_EQ(out.borders.OverlapX, 10);
    EXPECT_EQ(out.borders.OverlapY, 10);
    EXPECT_TRUE(out.borders.OverlapXOn && out.borders.OverlapYOn);
    EXPECT_EQ(out.borders.Left, 10);
    EXPECT_EQ(out.borders.Bottom, 10);
    EXPECT_FALSE(out.borders.LeftOn || out.borders.BottomOn || out.borders.RightOn || out.borders.TopOn);
    mcDicerModel model;
    model.settings = {400, 300, -10, 0};
    ASSERT_TRUE(model.Apply());
    // Reload takes the settings back from the layout, which holds the overlap as 10, so the minus
    // sign is gone.
    model.Reload();
    EXPECT_EQ(model.settings.overlap, 10);
    // The first panel ends at 400 and its clip rectangle reaches 10 further into its neighbour.
    EXPECT_EQ(mcDicerModel::Layout()->GetPanel(0)->ClipRect.MaxX, 410);
}

TEST_F(DicerTest, ControlsFollowTheLayoutAndMode) {
    EXPECT_FALSE(DicerControls(nullptr, 0).enabled.at(1928));
    mcDicerModel model;
    model.settings = {400, 300, 0, 0};
    model.OnTileClicked();   // no layout yet: made, switched on, set up
    const mcDicedPanelManager* m = mcDicerModel::Layout();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->IsEnabled());
    // 1000 / 400 rounds up to 3 columns and 500 / 300 to 2 rows, so 6 panels.
    EXPECT_EQ(m->GetPanelCount(), 6);
    // The first entry has to name std::tuple, since the list's element type is deduced from it.
    // Mode 0 enables both size fields, 1 the width and 2 the height, and the picture is 665 plus
    // the mode.
    for (auto [mode, width, height, image] : {std::tuple{0, true, true, 665}, {1, true, false, 666}, {2, false, true, 667}}) {
        const mcDicerControls c = DicerControls(m, mode);
        EXPECT_EQ(c.enabled.at(1928), width) << mode;
        EXPECT_EQ(c.enabled.at(1929), height) << mode;
        EXPECT_TRUE(c.enabled.at(1936));
        EXPECT_EQ(c.image, image);
    }
    model.OnTileClicked();
    EXPECT_FALSE(DicerControls(m, 0).enabled.at(1930));
    EXPECT_EQ(DicerCommandRefusal(0), 0u);
    EXPECT_EQ(DicerCommandRefusal(4), 839u);
}

TEST_F(DicerTest, ClicksPickPanelsAndClosingSwitchesTilingOff) {
    mcDicerModel model;
    model.settings = {400, 300, 0, 0};
    ASSERT_TRUE(model.Apply());
    mcDicedPanelManager* m = mcDicerModel::Layout();
    m->SetEnabled(true);
    // Panels count from the bottom left along each row. (500, 400) lies in column 1 of row 1, and
    // with three columns that is 1 * 3 + 1 = 4.
    EXPECT_TRUE(model.SelectPanelAt(gePoint2(500, 400), true));
    EXPECT_EQ(m->GetCurrentPanel(), 4);
    EXPECT_FALSE(model.SelectPanelAt(gePoint2(400, 100), true));   // on a split
    EXPECT_FALSE(model.SelectPanelAt(gePoint2(100, 100), false));  // window hidden
    EXPECT_EQ(m->GetCurrentPanel(), 4);
    // Closing with true leaves tiling on; closing with false switches it off.
    model.OnClose(true);
    EXPECT_TRUE(m->IsEnabled());
    model.OnClose(false);
    EXPECT_FALSE(m->IsEnabled());
}

// Keeps the polygons the overlay fills as well as what the base view records. The pixels are
// copied because the pointer belongs to the caller, and the event is added so that an empty event
// list also means nothing was filled.
class FillingView : public vcRecordingView {
public:
    struct Fill {
        std::vector<vcPixel> pixels;
        std::uint32_t colour;
    };
    std::vector<Fill> fills;
    void FillPolygon(const vcPixel* pixels, int count, std::uint32_t colour) override {
        events.push_back("Fill");
        fills.push_back({std::vector<vcPixel>(pixels, pixels + count), colour});
    }
};

// Strips 400 wide give panels of 400, 400 and 200 units. The overlay is drawn in two calls: true
// draws the fills, false the names and splits.
TEST_F(DicerTest, OverlayOnARecordingView) {
    mcDicerModel model;
    model.settings = {400, 500, 20, 1};
    ASSERT_TRUE(model.Apply());
    mcDicedPanelManager& m = *mcDicerModel::Layout();
    FillingView off;
    DrawDicerOverlay(m, off, true, {});
    EXPECT_TRUE(off.events.empty());   // tiling off: nothing
    m.SetEnabled(true);
    m.SelectPanel(1);
    FillingView view;   // 0.1 pixels a unit: 40 x 50 pixel panels
    view.SetMapping({0, 0}, 0.1, 100);
    // A colour set beforehand, to be compared with the view's colour after both calls.
    view.SetDrawColour(0x123456, false, true);
    DrawDicerOverlay(m, view, true, {});
    ASSERT_EQ(view.fills.size(), 2u);
    // The overlap is filled first, so the panel's own colour lies on top of it.
    EXPECT_EQ(view.fills[0].colour, mcDicerColour::Overlap);
    EXPECT_EQ(view.fills[1].colour, mcDicerColour::Panel);
    EXPECT_EQ(view.fills[1].pixels[1].x - view.fills[1].pixels[0].x, 40);
    // Names fit (30 x 10 pixels) in the two 40-wide panels, not in the 20-wide last one.
    DrawDicerOverlay(m, view, false, [](const std::string&) { return std::pair{30, 10}; });
    ASSERT_EQ(view.labels.size(), 2u);
    EXPECT_EQ(view.labels[0].text, "T1");
    EXPECT_EQ(view.labels[0].colour, mcDicerColour::Name);
    // Panel 1 was selected above, so the second name has the selected colour.
    EXPECT_EQ(view.labels[1].colour, mcDicerColour::SelectedName);
    ASSERT_EQ(view.lines.size(), 2u);   // splits at 400 and 800
    EXPECT_EQ(view.lines[0].colour, mcDicerColour::Split);
    // Line points are recorded in material units, hence 800 and not 80 pixels.
    EXPECT_EQ(view.lines[1].points[0].x, 800);
    EXPECT_EQ(view.GetDrawColour(), 0x123456u);   // the pen is given back
}

}  // namespace

}  // namespace unity_mcDicerRulesTest
