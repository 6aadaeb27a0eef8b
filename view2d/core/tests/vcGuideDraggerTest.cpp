// Dragging guide lines with the selection tool: move, copy, from a ruler.
#include "vcGuideDragger.h"

#include <gtest/gtest.h>

#include "vcGuideLine.h"
#include "vcSelectToolTestSupport.h"

namespace unity_vcGuideDraggerTest {

using namespace vcSelectToolTestSupport;

class GuideDragTest : public SelectToolTest {
public:
    vcGuideLineManager& Guides() { return *doc->GetGuideLineManager(); }
    vcGuideLine* Vertical(double x) { return doc->AddVerticalGuide(&view, {x, 0}); }
};

TEST_F(GuideDragTest, AMovedGuideSnapsToARoundPlaceAndKeepsItsIdentity) {
    const utUuid id = Vertical(30)->GetId();
    Drag({30, 20}, {40.3, 20});  // 3 pixels are 0.75 units: a step of 1
    ASSERT_EQ(Guides().GetCount(), 1);
    EXPECT_DOUBLE_EQ(Guides().GetGuide(0)->GetPoint().x, 40.0);
    EXPECT_EQ(Guides().GetGuide(0)->GetId(), id);
    // Shift follows the cursor exactly.
    Drag({40, 20}, {45.25, 20}, V::kShift);
    EXPECT_DOUBLE_EQ(Guides().GetGuide(0)->GetPoint().x, 45.25);
    EXPECT_EQ(Guides().GetGuide(0)->GetId(), id);
}

TEST_F(GuideDragTest, AClickPutsTheGuideBackAndAReleaseOffTheViewDeletesIt) {
    const utUuid id = Vertical(30)->GetId();
    Press({30, 20});
    Move({30.25, 20});
    Release({30.25, 20});  // 1 pixel across: a click
    ASSERT_EQ(Guides().GetCount(), 1);
    EXPECT_DOUBLE_EQ(Guides().GetGuide(0)->GetPoint().x, 30.0);
    EXPECT_EQ(Guides().GetGuide(0)->GetId(), id);
    Drag({30, 20}, {200, 20});  // the view ends at x = 90
    EXPECT_EQ(Guides().GetCount(), 0);
}

TEST_F(GuideDragTest, CtrlCopiesAndShowsTheRoundedOffset) {
    const utUuid id = Vertical(30)->GetId();
    ctrl = true;
    Press({30, 20}, V::kControl);
    Move({35, 20}, V::kControl);
    Move({40.2, 20}, V::kControl);
    EXPECT_EQ(Tool().GetGuideDragger().GetLabelText(), "+10.0");
    Release({40.2, 20}, V::kControl);
    ASSERT_EQ(Guides().GetCount(), 2);
    EXPECT_EQ(Guides().GetGuide(0)->GetId(), id);
    EXPECT_DOUBLE_EQ(Guides().GetGuide(0)->GetPoint().x, 30.0);
    EXPECT_DOUBLE_EQ(Guides().GetGuide(1)->GetPoint().x, 40.0);
    EXPECT_NE(Guides().GetGuide(1)->GetId(), id);
    // A Ctrl click changes nothing.
    Click({30, 20}, V::kControl);
    EXPECT_EQ(Guides().GetCount(), 2);
}

TEST_F(GuideDragTest, ANewGuideFromARulerShowsHiddenGuides) {
    Vertical(10);
    Guides().SetVisible(false);
    view.OnRulerHit({50, -5}, true);  // the top ruler: a horizontal guide
    // The press came on the ruler: the first move over the view captures.
    view.OnMouseMove(V::kLeftButton, Px({50, 20.2}));
    EXPECT_TRUE(Guides().IsVisible());
    view.OnLButtonUp(0, Px({50, 20.2}));
    ASSERT_EQ(Guides().GetCount(), 2);
    EXPECT_EQ(Guides().GetGuide(1)->GetKind(), vcGuideKind::Horizontal);
    EXPECT_DOUBLE_EQ(Guides().GetGuide(1)->GetPoint().y, 20.0);
    // A ruler press released outside the view is cancelled by a move without the button.
    view.OnRulerHit({-5, 50}, true);
    EXPECT_TRUE(Tool().GetGuideDragger().IsActive());
    view.OnMouseMove(0, Px({50, 20}));
    EXPECT_FALSE(Tool().GetGuideDragger().IsActive());
    EXPECT_EQ(Guides().GetCount(), 2);
}

}  // namespace unity_vcGuideDraggerTest
