// The snap grid's marks and the guide lines in the painted pixels.
#include "vcViewPainting.h"

#include <gtest/gtest.h>

#include "../../../document/tests/dcDocumentTestSupport.h"
#include "vcDesignView.h"
#include "vcGuideLine.h"
#include "vcSnapGrid.h"
#include "vcViewWindow.h"

namespace unity_vcViewPaintingTest {

class ViewPaintingTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        dcTest::DocumentTest::SetUp();
        vcSnapGrid::ResetSharedValues();
        vcInstallViewPainting();
    }
    void TearDown() override {
        vcSnapGrid::ResetSharedValues();
        dcTest::DocumentTest::TearDown();
    }
};

TEST_F(ViewPaintingTest, GridMarksThinToEvery25thLineAndGuidesCrossTheView) {
    CorvaneCadDoc doc;
    vcRecordingWindow window;
    vcDesignView view(&window);
    view.SetDocument(&doc);
    view.SetClientSize(320, 200);
    view.SetScale(1.0);
    view.SetOrigin({0.0, 0.0});
    view.showBackground = view.showOriginAxes = false;
    vcSnapGrid* grid = doc.GetSnapGrid();
    grid->SetSpacing(1.0);
    grid->SetVisible(true);
    doc.GetGuideLineManager()->AddGuide(std::make_unique<vcGuideLine>(0.0, 100.5, 0.0));
    std::vector<std::uint32_t> px(320 * 200, 0xFFFFFFFFu);
    vcPixelRaster raster(px.data(), 320, 200, 320);
    view.Paint(raster, {0, 0, 320, 200});
    auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y) * 320 + x]; };
    const std::uint32_t grey = vcRasterColour(0xC8C8C8);
    // The mark of world (25, 25) is at pixel (25, 174); the lines between are left out (h = 25).
    EXPECT_EQ(at(25, 174), grey);
    EXPECT_EQ(at(24, 174), grey);
    EXPECT_EQ(at(25, 175), grey);
    EXPECT_EQ(at(26, 174), grey);
    int marks = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) marks += at(x, y) == grey;
    // 13 columns (0..300) by 8 rows (0..175), 4 pixels each, less the cut ones at the edges.
    EXPECT_GT(marks, 13 * 8 * 3);
    EXPECT_LT(marks, 13 * 8 * 4 + 1);
    // The horizontal guide at y = 100.5 lies on row 199 - 101 = 98: dotted across the view.
    const std::uint32_t guide = vcRasterColour(0x777777);
    int dots = 0;
    for (int x = 0; x < 320; ++x) dots += at(x, 98) == guide;
    EXPECT_GT(dots, 100);
    EXPECT_LT(dots, 200);
    view.SetDocument(nullptr);
}

}  // namespace unity_vcViewPaintingTest
