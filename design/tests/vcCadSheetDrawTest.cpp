#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcDesignTestSupport.h"
#include "vcRecordingView.h"

namespace unity_vcCadSheetDrawTest {

namespace {
std::vector<gePoint2> Cell(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}
}  // namespace

TEST(vcCadSheetDraw, CellsLabelsAndPreviewsOfOtherSheets) {
    vcCadLayerManager m;
    auto* shown = new vcCadLayer("Shown");
    auto* hidden = new vcCadLayer("Hidden");
    m.AddLayer(shown, -1);
    m.AddLayer(hidden, -1);
    hidden->SetVisible(false);
    m.SetupSheets(3, geBox2{gePoint2{0, 0}, gePoint2{100, 50}}, false);
    auto* onActive = new vcCadContour(vcTest::Square(0, 0, 10));
    auto* onSheet1 = new vcCadContour(vcTest::Square(0, 0, 10));
    auto* onHiddenLayer = new vcCadContour(vcTest::Square(0, 0, 10));
    shown->AddObject(onActive, true);
    shown->AddObject(onSheet1, true);
    hidden->AddObject(onHiddenLayer, true);
    onSheet1->SetSheetIndex(1);
    onHiddenLayer->SetSheetIndex(2);

    vcRecordingView v;
    v.SetDrawColour(0x123456, true, true);
    m.DrawSheets(&v, "Sheet %d of 100%%", "First");

    struct Want {
        std::vector<gePoint2> points;
        std::uint32_t colour;
    };
    const std::vector<Want> want = {
        {Cell(105, 0, 205, 50), 0xC8C8C8},  // sheet 0 is active: crossed out
        {{{105, 0}, {205, 50}}, 0xC8C8C8},
        {{{205, 0}, {105, 50}}, 0xC8C8C8},
        {Cell(0, 55, 100, 105), 0xC8C8C8},
        {Cell(0, 55, 10, 65), 0x646464},    // sheet 1's square, moved onto its cell
        {Cell(105, 55, 205, 105), 0xC8C8C8},  // sheet 2: its only object's layer is hidden
    };
    ASSERT_EQ(v.lines.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(v.lines[i].colour, want[i].colour) << i;
        ASSERT_EQ(v.lines[i].points.size(), want[i].points.size()) << i;
        for (std::size_t k = 0; k < want[i].points.size(); ++k) {
            EXPECT_NEAR(v.lines[i].points[k].x, want[i].points[k].x, 1e-9) << i;
            EXPECT_NEAR(v.lines[i].points[k].y, want[i].points[k].y, 1e-9) << i;
        }
    }
    ASSERT_EQ(v.labels.size(), 3u);
    const std::string texts[] = {"Sheet 1 of 100%", "Sheet 2 of 100%", "First"};
    const gePoint2 at[] = {{50, 52.5}, {155, 52.5}, {50, -2.5}};  // the last under the job area
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(v.labels[i].text, texts[i]);
        EXPECT_EQ(v.labels[i].colour, 0x969696u);
        EXPECT_EQ((vcPixel{v.labels[i].x, v.labels[i].y}), v.WorldToScreen(at[i]));
    }
    EXPECT_EQ(v.GetDrawColour(), 0x123456u);
    EXPECT_TRUE(v.IsDrawDotted());

    // Sheet 1 active: its cell is crossed out, sheet 0 labelled by number when
    // no first-sheet label is given; without a format there are no labels.
    ASSERT_TRUE(m.SetActiveSheet(1));
    vcRecordingView w;
    m.DrawSheets(&w, "S%d", "");
    ASSERT_EQ(w.labels.size(), 3u);
    EXPECT_EQ(w.labels[0].text, "S0");
    EXPECT_EQ(w.labels[2].text, "S1");
    vcRecordingView none;
    m.DrawSheets(&none, "", "First");
    EXPECT_TRUE(none.labels.empty());
    EXPECT_EQ(none.lines.size(), 6u);  // three cells, two diagonals, sheet 0's square

    // Before the first layout there is no job area to draw around.
    vcCadLayerManager fresh;
    fresh.SetSheetLayout(gePoint2{DBL_MAX, DBL_MAX}, 100, 50);
    vcRecordingView empty;
    fresh.DrawSheets(&empty, "S%d", "");
    EXPECT_TRUE(empty.events.empty());
}

}  // namespace unity_vcCadSheetDrawTest
