// The zoom and pan tools on a real document's tool list.
#include "vcViewTools.h"

#include <gtest/gtest.h>

#include "../../../document/tests/dcDocumentTestSupport.h"
#include "mcMaterialBlock.h"
#include "vcDesignView.h"
#include "vcViewWindow.h"

namespace unity_vcViewToolsTest {

namespace {

class ViewToolsTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        dcTest::DocumentTest::SetUp();
        // The tools are picked by name in ToolView, so they have to be registered before any test
        // builds one.
        vcRegisterViewTools();
        GetAppMaterialBlock().Box = geBox3(gePoint3(0, 0, 0), gePoint3(100, 50, 10));
    }
};

using V = vcDesignView;

// A 400 x 300 view of the document with the named tool current.
struct ToolView {
    // The window is declared before the view because the view is built with its address;
    // destruction runs the other way round, view first.
    vcRecordingWindow window;
    vcDesignView view{&window};
    CorvaneCadDoc& doc;
    ToolView(CorvaneCadDoc& d, const char* tool) : doc(d) {
        view.SetDocument(&doc);
        view.OnSize(400, 300, true);
        doc.SetActiveTool(tool);
    }
    // Each test declares its document before its ToolView, so the document still exists when the
    // view lets go of it here.
    ~ToolView() { view.SetDocument(nullptr); }
};

}  // namespace

TEST_F(ViewToolsTest, ZoomToolClicksAndBoxes) {
    CorvaneCadDoc doc;
    ToolView tv(doc, "vcZoomTool");
    vcDesignView& view = tv.view;
    ASSERT_NE(dynamic_cast<vcZoomTool*>(doc.GetActiveTool()), nullptr);
    struct Case {
        unsigned flags;
        vcPixel up;
        double factor;
    } cases[] = {
        {0, {100, 100}, 2.5},
        {V::kShift, {100, 100}, 0.4},
        {0, {104, 96}, 2.5},  // 4 pixels: still a click
    };
    // The cases share one view and the scale carries over: 2.5 times the start, then back to 1,
    // then 2.5 again. That is why each case reads the scale afresh.
    for (const Case& c : cases) {
        const double before = view.GetScale();
        // The world point under the release pixel has to stay there through the zoom, so it is
        // taken before the press.
        const gePoint2 under = view.ScreenToWorld(c.up);
        view.OnLButtonDown(V::kLeftButton | c.flags, {100, 100});
        view.OnMouseMove(V::kLeftButton | c.flags, c.up);
        view.OnLButtonUp(c.flags, c.up);
        EXPECT_NEAR(view.GetScale(), before * c.factor, 1e-9 * before);
        EXPECT_NEAR(view.ScreenToWorld(c.up).x, under.x, 1e-9);
    }
    // A dragged box fills the view with a 5 % margin.
    const gePoint2 a = view.ScreenToWorld({50, 50}), b = view.ScreenToWorld({250, 100});
    // The box is 200 by 50 pixels in a 400 by 300 view. Its width could grow 2 times and its
    // height 6 times, so the width decides the scale and is the side checked below.
    view.OnLButtonDown(V::kLeftButton, {50, 50});
    view.OnMouseMove(V::kLeftButton, {250, 100});
    view.OnLButtonUp(0, {250, 100});
    EXPECT_NEAR(view.GetViewBox().MaxX - view.GetViewBox().MinX, (b.x - a.x) * 1.05, 1e-9);
    // Esc goes back to the select tool.
    view.OnKeyDown(0x1B, 1, 0);
    EXPECT_TRUE(doc.IsSelectToolActive(-1));
}

TEST_F(ViewToolsTest, PanToolHoldsThePointUnderTheCursor) {
    CorvaneCadDoc doc;
    ToolView tv(doc, "vcPanTool");
    vcDesignView& view = tv.view;
    vcRecordingWindow& window = tv.window;
    const gePoint2 held = view.ScreenToWorld({200, 150});
    view.OnLButtonDown(V::kLeftButton, {200, 150});
    EXPECT_TRUE(window.capture);
    view.OnMouseMove(V::kLeftButton, {260, 120});
    // Two moves are sent so that a pan which added the whole offset from the press each time would
    // overshoot and fail the checks below.
    view.OnMouseMove(V::kLeftButton, {300, 100});
    view.OnLButtonUp(0, {300, 100});
    EXPECT_FALSE(window.capture);
    EXPECT_NEAR(view.ScreenToWorld({300, 100}).x, held.x, 1e-9);
    EXPECT_NEAR(view.ScreenToWorld({300, 100}).y, held.y, 1e-9);
    view.OnRButtonUp(0, {300, 100});
    EXPECT_TRUE(doc.IsSelectToolActive(-1));
}

}  // namespace unity_vcViewToolsTest

namespace unity_vcViewToolsTest {

// The box starts at world (10, 10) and is dragged to (13, 8), an offset of (3, -2). With centre
// set the offset is applied to both sides, giving x 7 to 13 and y 8 to 12. With square set the
// larger offset, 3, is used on both axes and keeps each sign, so y ends at 7.
TEST(RubberBox, BoxRules) {
    struct Case {
        bool centre, square;
        geBox2 expected;
    } cases[] = {
        {false, false, geBox2({10, 10}, {13, 8})},
        {true, false, geBox2({7, 12}, {13, 8})},
        {false, true, geBox2({10, 10}, {13, 7})},
        {true, true, geBox2({7, 7}, {13, 13})},
    };
    vcRecordingWindow window;
    vcDesignView view(&window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centre * 2 + c.square);
        vcRubberBox box;
        box.Begin({0, 0}, {10, 10});
        geBox2 b;
        // A box that has only begun has no extent yet, so GetBox refuses until the first Update.
        EXPECT_FALSE(box.GetBox(b));
        box.Update(view, {3, 2}, {13, 8}, c.centre, c.square, false);
        ASSERT_TRUE(box.GetBox(b));
        EXPECT_EQ(b.MinX, c.expected.MinX);
        EXPECT_EQ(b.MinY, c.expected.MinY);
        EXPECT_EQ(b.MaxX, c.expected.MaxX);
        EXPECT_EQ(b.MaxY, c.expected.MaxY);
    }
}

}  // namespace unity_vcViewToolsTest
