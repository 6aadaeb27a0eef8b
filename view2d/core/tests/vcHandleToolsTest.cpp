// The node-editing, holding-tab, nest and bitmap tools driven through the
// design view's routing, on a real document.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tpTestSupport.h"
#include "vcBitmapSelectTool.h"
#include "vcHandleEditTool.h"
#include "vcNestTool.h"
#include "vcRasterTarget.h"
#include "vcSelectToolTestSupport.h"
#include "vcToolpathTabTool.h"
#include "vdBezierSpan.h"

namespace unity_vcHandleToolsTest {

using namespace vcSelectToolTestSupport;

// Runs the node-editing, holding-tab, bitmap and nest tools on a real document and checks
// contours, selection and undo counts. Mouse input goes through the view, while keys are passed
// straight to the active tool. A test usually fills the selection first and then activates its
// tool, because what is selected at activation decides what the tool works on. The document is
// rebuilt in SetUp once the tools are registered. After an undo the objects are copies, so they
// are fetched from the layer again.
class HandleToolsTest : public SelectToolTest {
protected:
    void SetUp() override {
        SelectToolTest::SetUp();
        // The document makes its tools when it is made: again, with ours registered.
        vcRegisterHandleTools();
        // The view lets go of the old document before that document is destroyed.
        view.SetDocument(nullptr);
        doc.reset();
        doc = std::make_unique<CorvaneCadDoc>();
        view.SetDocument(doc.get());
    }
    void TearDown() override {
        // The tab test's hook captures a local variable by reference, so it must not outlive that
        // test.
        vcSetTabToolDeactivatedHook({});
        vcContourDisplay::Reset();
        SelectToolTest::TearDown();
    }
    void Use(const char* tool) {
        doc->SetActiveTool(tool);
        ASSERT_TRUE(doc->GetActiveTool()->HasName(tool));
    }
    int Undos() { return doc->GetUndoManager()->GetUndoCount(); }
    bool Undo() { return doc->GetUndoManager()->UndoLastState(doc.get()); }
    // Valid only while the node-editing tool is active, since the result of the cast is
    // dereferenced unchecked.
    vcHandleEditTool& Nodes() { return *dynamic_cast<vcHandleEditTool*>(doc->GetActiveTool()); }
    // Gives the tool the same position twice, as a pixel and as a world point, so the two agree.
    void Key(unsigned key, const gePoint2& at, unsigned flags = 0) {
        doc->GetActiveTool()->OnKeyDown(&view, key, 1, flags, Px(at), at);
    }
};

// ---- node editing --------------------------------------------------------------------------

TEST_F(HandleToolsTest, NodeEditingDragsANodeInOneUndoStepAndShortDragsRevert) {
    vcCadContour* rect = AddRect(10, 10, 20, 10);
    Sel().Add(rect, true, false);
    Use("vcHandleEditTool");
    ASSERT_NE(Nodes().GetHandleList(), nullptr);
    EXPECT_EQ(Nodes().GetHandleList()->GetCount(), 4);

    Drag({30, 20}, {30.5, 20});  // within the pick tolerance (1 unit): reverted
    // The rectangle's spans run from (10, 10) along the bottom, up the right side and back along
    // the top. The node (30, 20) is therefore the start of span 2 and the end of span 1.
    EXPECT_EQ(rect->GetContour()->GetSpanAt(2)->StartPoint2D(), (gePoint2{30, 20}));
    EXPECT_EQ(Undos(), 0);

    Drag({30, 20}, {35, 25});
    EXPECT_EQ(rect->GetContour()->GetSpanAt(2)->StartPoint2D(), (gePoint2{35, 25}));
    // Both spans that meet in the node must move together, or the contour would come apart.
    EXPECT_EQ(rect->GetContour()->GetSpanAt(1)->EndPoint2D(), (gePoint2{35, 25}));
    EXPECT_EQ(Undos(), 1);
    ASSERT_TRUE(Undo());
    // Undo puts back a copy and leaves the selection empty, so the rectangle is read from the
    // layer from here on and not through the old pointer.
    ASSERT_EQ(Sel().GetCount(), 0);
    const vcCadContour* back = dynamic_cast<vcCadContour*>(doc->GetCadLayerManager().GetActiveLayer()->GetObjects().GetHead());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetContour()->GetSpanAt(2)->StartPoint2D(), (gePoint2{30, 20}));
}

TEST_F(HandleToolsTest, TheViewsNodeEditingCommandsReachTheTool) {
    vcCadContour* rect = AddRect(10, 10, 20, 10);
    Sel().Add(rect, true, false);
    for (int command : {33050, 33076}) {
        SCOPED_TRACE(command);
        // Back to the select tool before each command, so that the second one cannot pass on the
        // tool the first one activated.
        doc->SetActiveTool("vcSelectTool");
        ASSERT_TRUE(view.OnCommand(command));
        ASSERT_NE(dynamic_cast<vcHandleEditTool*>(doc->GetActiveTool()), nullptr);
        ASSERT_NE(Nodes().GetHandleList(), nullptr);
        EXPECT_EQ(Nodes().GetHandleList()->GetObject(), rect);
    }
}

TEST_F(HandleToolsTest, NodeEditingAltKeepsTheDragOnOneAxis) {
    vcCadContour* rect = AddRect(10, 10, 20, 10);
    Sel().Add(rect, true, false);
    Use("vcHandleEditTool");
    alt = true;
    // The drag is 3 across and 8 up. The larger part wins, so x stays at 10 and y goes to 18.
    Drag({10, 10}, {13, 18});
    alt = false;
    EXPECT_EQ(rect->GetContour()->StartPoint2D(), (gePoint2{10, 18}));
}

TEST_F(HandleToolsTest, NodeEditingPicksTheObjectToEditAndBoxSelectsHandles) {
    vcCadContour* rect = AddRect(10, 10, 20, 10);
    Use("vcHandleEditTool");
    EXPECT_EQ(Nodes().GetHandleList(), nullptr);
    Click({20, 10});
    ASSERT_EQ(Sel().GetCount(), 1);
    ASSERT_NE(Nodes().GetHandleList(), nullptr);
    EXPECT_EQ(Nodes().GetHandleList()->GetObject(), rect);

    // The box starts on empty ground and reaches up to y = 15, which leaves out the corners at y =
    // 20.
    Drag({5, 5}, {32, 15});  // the two lower corners
    EXPECT_EQ(Nodes().GetHandleList()->CountSelected(), 2);
    // Arrow keys nudge the selected handles in one step each.
    Key(vcNodeKey::kUp, {50, 40});
    EXPECT_GT(rect->GetContour()->StartPoint2D().y, 10.0);
    EXPECT_EQ(Undos(), 1);
    // Y lines them up on the current handle: nothing to change, no step.
    Key('Y', {50, 40});
    // Both handles rose by the same nudge and still share one y, so the count stays at the nudge's
    // single step.
    EXPECT_EQ(Undos(), 1);
}

TEST_F(HandleToolsTest, NodeEditingXLinesSelectedNodesUpOnTheCurrentOneInOneStep) {
    vcCadContour* rect = AddRect(10, 10, 20, 10);
    Sel().Add(rect, true, false);
    Use("vcHandleEditTool");
    Click({10, 10});  // current
    // Shift adds to the selection and leaves the first clicked handle current, so that one sets
    // the x for the others.
    Click({30, 10}, vcDesignView::kShift);
    Click({30, 20}, vcDesignView::kShift);
    ASSERT_EQ(Nodes().GetHandleList()->CountSelected(), 3);
    EXPECT_EQ(Nodes().GetCurrentHandle(), 0);
    Key('X', {50, 40});
    const vdContour& c = *rect->GetContour();
    // Only x is taken over: (30, 10) becomes (10, 10) and (30, 20) becomes (10, 20), both in one
    // undo step.
    EXPECT_EQ(c.GetSpanAt(1)->StartPoint2D(), (gePoint2{10, 10}));
    EXPECT_EQ(c.GetSpanAt(2)->StartPoint2D(), (gePoint2{10, 20}));
    EXPECT_EQ(Undos(), 1);
}

TEST_F(HandleToolsTest, NodeEditingKeysOverASpanConvertItAndOutsideTheViewDoNothing) {
    vcCadContour* rect = AddRect(10, 10, 20, 10);
    Sel().Add(rect, true, false);
    Use("vcHandleEditTool");
    Key('B', {20, 10});
    EXPECT_TRUE(rect->GetContour()->GetFirstSpan()->IsBezierType());
    EXPECT_EQ(Undos(), 1);
    ASSERT_NE(Nodes().GetHandleList(), nullptr);
    EXPECT_EQ(Nodes().GetHandleList()->GetCount(), 6);  // rebuilt with the control points
    // Called directly because Key() starts from a world point, while this case needs a pixel
    // outside the view.
    doc->GetActiveTool()->OnKeyDown(&view, 'L', 1, 0, {-5, -5}, view.ScreenToWorld({-5, -5}));
    EXPECT_TRUE(rect->GetContour()->GetFirstSpan()->IsBezierType());
    EXPECT_EQ(Undos(), 1);
}

TEST_F(HandleToolsTest, RightClickOrEscWithoutASelectionReturnsToTheSelectTool) {
    Use("vcHandleEditTool");
    doc->GetActiveTool()->OnRButtonDown(&view, 0, Px({50, 40}), {50, 40});
    Key(vcNodeKey::kEscape, {50, 40});
    // One command from the right click and one from the key, in that order.
    EXPECT_EQ(appShell.PostedCommands(), (std::vector<int>{vcHandleEditTool::kSelectToolCommand,
                                                           vcHandleEditTool::kSelectToolCommand}));
}

// ---- holding tabs --------------------------------------------------------------------------

TEST_F(HandleToolsTest, TabToolClicksAddAndRemoveTabsEachInOneUndoStep) {
    vcCadContour* rect = AddRect(10, 10, 20, 10);
    Sel().Add(rect, true, false);
    bool left = false;
    vcSetTabToolDeactivatedHook([&] { left = true; });
    Use("vcToolpathTabTool");
    EXPECT_TRUE(vcContourDisplay::AreTabsShown());

    Click({20, 10}, vcDesignView::kShift);  // Shift: no tab, the pick toggles the selection
    EXPECT_EQ(rect->CountTabs(), 0);
    EXPECT_TRUE(Sel().IsEmpty());
    Click({20, 10});  // an unselected vector takes no tab either
    EXPECT_EQ(rect->CountTabs(), 0);
    // The Shift click took the rectangle out of the selection, so it is put back for the clicks
    // that do make a tab.
    Sel().Add(rect, true, false);
    Click({20, 10});
    ASSERT_EQ(rect->CountTabs(), 1);
    EXPECT_EQ(Undos(), 1);
    // The same place again: the click now finds the tab and removes it, as an undo step of its
    // own.
    Click({20, 10});
    EXPECT_EQ(rect->CountTabs(), 0);
    EXPECT_EQ(Undos(), 2);
    ASSERT_TRUE(Undo());
    const auto* back = dynamic_cast<vcCadContour*>(doc->GetCadLayerManager().GetActiveLayer()->GetObjects().GetHead());
    ASSERT_NE(back, nullptr);
    // Only the removal is undone, so the tab from the first click is back.
    EXPECT_EQ(back->CountTabs(), 1);

    doc->SetActiveTool("vcSelectTool");
    EXPECT_FALSE(vcContourDisplay::AreTabsShown());
    EXPECT_TRUE(left);
}

TEST_F(HandleToolsTest, SlidTabsStayOnTheirContourAndUndoInOneStep) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    vcCadContour* rect = AddRect(10, 10, 20, 10);
    Sel().Add(rect, true, false);
    Use("vcToolpathTabTool");
    Click({20, 10});
    ASSERT_EQ(rect->CountTabs(), 1);
    // All the targets lie off the outline, so a tab that merely followed the cursor would fail the
    // distance check.
    const gePoint2 targets[] = {{26, 8}, {33, 14}, {31.2, 21.7}, {8.5, 15}};
    std::ostringstream points;
    // With 17 digits a double survives the trip through text unchanged.
    points.precision(17);
    gePoint2 from{20, 10};
    for (const gePoint2& to : targets) {
        Drag(from, to);
        ASSERT_EQ(rect->CountTabs(), 1);
        // The tab does not stop where the mouse was released, so the next drag starts from its
        // real position.
        from = rect->GetTab(0)->Position(rect->GetContour());
        points << from.x << ' ' << from.y << '\n';
    }
    EXPECT_EQ(Undos(), 1 + 4);
    // Measures against the polygon's outline, not its area, since a point inside the area would
    // have distance 0. The largest distance of the four is printed.
    const auto result = tp::testing::RunPython(
        "import sys\nfrom shapely.geometry import Point, Polygon\n"
        "ring = Polygon([(10,10),(30,10),(30,20),(10,20)]).exterior\n"
        "print(max(ring.distance(Point(*map(float, l.split()))) for l in sys.stdin if l.strip()))\n",
        points.str());
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_LT(std::stod(result.out), 1e-9);
    // The last slide went to the left side.
    EXPECT_NEAR(from.x, 10.0, 1e-9);
    ASSERT_TRUE(Undo());
    const auto* back = dynamic_cast<vcCadContour*>(doc->GetCadLayerManager().GetActiveLayer()->GetObjects().GetHead());
    ASSERT_EQ(back->CountTabs(), 1);
    // Undo returns the tab to where the third slide left it: the target (31.2, 21.7) is beyond the
    // corner (30, 20), hence y = 20.
    EXPECT_NEAR(back->GetTab(0)->Position(back->GetContour()).y, 20.0, 1e-9);
}

// ---- nest and bitmap tools ----------------------------------------------------------------

TEST_F(HandleToolsTest, BitmapToolActivationEmptiesASelectionOfTwo) {
    Sel().Add(AddRect(10, 10, 5, 5), true, false);
    Sel().Add(AddRect(30, 10, 5, 5), true, false);
    Use("vcBitmapSelectTool");
    EXPECT_TRUE(Sel().IsEmpty());
    Sel().Add(AddRect(50, 10, 5, 5), true, false);
    // Activating the tool again with a single object selected keeps that object.
    Use("vcBitmapSelectTool");
    EXPECT_EQ(Sel().GetCount(), 1);
}

// A raster that writes down the texts drawn on it.
class TextRaster : public vcPixelRaster {
public:
    // The base class is constructed before the pixel buffer exists, so it starts out empty and is
    // given the buffer in the body.
    TextRaster(int w, int h) : vcPixelRaster(nullptr, 0, 0, 0), pixels_(static_cast<std::size_t>(w) * h) {
        Reset(pixels_.data(), w, h, w);
    }
    void DrawText(int x, int y, const std::string& text, std::uint32_t colour, bool opaque,
                  std::uint32_t background) override {
        texts.push_back({text, x, y, colour});
        vcPixelRaster::DrawText(x, y, text, colour, opaque, background);
    }
    struct Text {
        std::string text;
        int x, y;
        std::uint32_t colour;
    };
    std::vector<Text> texts;

private:
    std::vector<std::uint32_t> pixels_;
};

TEST_F(HandleToolsTest, NestToolLabelsOnlyObjectsWithMoreThanOneCopy) {
    vcCadContour* three = AddRect(10, 10, 10, 10);
    vcCadContour* one = AddRect(40, 10, 10, 10);
    // Used as a setter: the default passed here is the number the label shows later.
    three->luaParameterList::GetInt("nestNumCopies", 3, true);
    one->luaParameterList::GetInt("nestNumCopies", 1, true);
    Sel().Add(three, true, false);
    Sel().Add(one, true, false);
    Sel().Add(AddRect(60, 10, 5, 5), true, false);  // no parameter
    Use("vcNestTool");
    TextRaster raster(400, 300);
    view.SetWindowTarget(&raster);
    doc->GetActiveTool()->RedrawFeedback(&view, true);
    EXPECT_TRUE(raster.texts.empty());  // only after the objects
    doc->GetActiveTool()->RedrawFeedback(&view, false);
    // The raster is a local variable, so the view must drop it before the test ends.
    view.SetWindowTarget(nullptr);
    ASSERT_EQ(raster.texts.size(), 1u);
    EXPECT_EQ(raster.texts[0].text, "3");
    EXPECT_EQ(raster.texts[0].colour, vcNestTool::kLabelColour);
    // Centred on the box's centre (15, 15): within a glyph's size of its pixel.
    const vcPixel centre = Px({15, 15});
    EXPECT_LE(std::abs(raster.texts[0].x - centre.x), 10);
    EXPECT_LE(std::abs(raster.texts[0].y - centre.y), 10);
}

}  // namespace unity_vcHandleToolsTest
