// The shape tools through the design view's routing, with their form models
// as the view shell's current drawing form: drags, clicks, the pick distance,
// Shift and Ctrl, the hidden layer, cancel, and one undo entry per shape.
#include "vcDrawShapeTools.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vcCadContour.h"
#include "vcShapeFormModels.h"
#include "vcToolTestSupport.h"

namespace unity_vcDrawShapeToolsTest {

namespace {

using V = vcDesignView;

class DrawShapeToolsTest : public vcToolTestSupport::ToolViewTest {
protected:
    vcCadObject* Selected() { return vcDrawingFormModel::SingleSelected(doc); }
};

geBox2 BoxOf(vcCadObject* o) { return o ? o->GetBoundingBox() : geBox2(); }

}  // namespace

TEST_F(DrawShapeToolsTest, RectangleClickDragShiftAndCtrl) {
    doc.SetActiveTool("vcDrawRectangleTool");
    ASSERT_NE(dynamic_cast<vcDrawRectangleTool*>(doc.GetActiveTool()), nullptr);
    const int undo0 = UndoCount();
    Click({100, 100});  // a click over empty space creates nothing
    EXPECT_EQ(Objects(), 0);
    Drag({100, 100}, {104, 97});  // the larger side is the pick distance: still a click
    EXPECT_EQ(Objects(), 0);
    Drag({100, 100}, {140, 100});  // no height: nothing
    EXPECT_EQ(Objects(), 0);
    EXPECT_EQ(UndoCount(), undo0);

    struct Case {
        unsigned keys;
        vcPixel to;
        gePoint2 min, max;  // relative to the press point, world units
    } cases[] = {
        {0, {105, 97}, {0, 0}, {0.5, 0.3}},  // one pixel beyond the pick distance
        {0, {160, 80}, {0, 0}, {6, 2}},
        {V::kShift, {160, 80}, {-6, -2}, {6, 2}},
        {V::kControl, {160, 80}, {0, 0}, {6, 6}},
        {V::kShift | V::kControl, {160, 80}, {-6, -6}, {6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys * 1000 + c.to.x);
        const int before = UndoCount();
        const gePoint2 press = W({100, 100});
        Drag({100, 100}, c.to, c.keys);
        EXPECT_EQ(UndoCount(), before + 1);
        const geBox2 b = BoxOf(Selected());
        EXPECT_NEAR(b.MinX - press.x, c.min.x, 1e-9);
        EXPECT_NEAR(b.MinY - press.y, c.min.y, 1e-9);
        EXPECT_NEAR(b.MaxX - press.x, c.max.x, 1e-9);
        EXPECT_NEAR(b.MaxY - press.y, c.max.y, 1e-9);
    }
}

TEST_F(DrawShapeToolsTest, CircleDragsClicksAndCtrl) {
    CCircleFormModel form;
    shell.currentForm = &form;
    form.radius = 2;
    doc.SetActiveTool("vcDrawCircleTool");
    // Centre to a point 10 away: radius 10, and the form follows the drag.
    const gePoint2 centre = W({150, 150});
    Drag({150, 150}, {250, 150});
    vcCadObject* c = Selected();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(IsCircleObject(c));
    EXPECT_NEAR(BoxOf(c).XLength(), 20, 1e-9);
    EXPECT_NEAR(form.radius, 10, 1e-9);
    EXPECT_NEAR(form.centreX, centre.x, 1e-9);
    // Ctrl with the cursor at (+10, +3): the circle through the square's corners.
    Drag({150, 150}, {250, 120}, V::kControl);
    EXPECT_NEAR(BoxOf(Selected()).XLength(), 2 * 10 * std::sqrt(2.0), 1e-9);
    // A click places a circle of the form's radius at the point and selects it.
    form.radius = 2;
    const int undo = UndoCount();
    Click({50, 60});
    ASSERT_NE(Selected(), nullptr);
    EXPECT_EQ(UndoCount(), undo + 1);
    const geBox2 b = BoxOf(Selected());
    EXPECT_NEAR(b.XLength(), 4, 1e-9);
    EXPECT_NEAR(b.Centre().x, W({50, 60}).x, 1e-9);
    EXPECT_NEAR(form.centreY, W({50, 60}).y, 1e-9);
    shell.currentForm = nullptr;
}

TEST_F(DrawShapeToolsTest, EllipsePolygonAndStarNeedTheirForm) {
    doc.SetActiveTool("vcDrawPolygonTool");
    Drag({100, 100}, {150, 100});
    EXPECT_EQ(Objects(), 0);  // no polygon form: nothing
    {
        PolygonFormModel form;
        form.numSides = 6;
        shell.currentForm = &form;
        doc.SetActiveTool("vcDrawPolygonTool");
        Drag({100, 100}, {150, 100});
        gePoint2 centre;
        double radius = 0;
        int sides = 0;
        ASSERT_TRUE(IsPolygonObject(Selected(), &centre, &radius, &sides));
        EXPECT_EQ(sides, 6);
        EXPECT_NEAR(radius, 5, 1e-9);
        EXPECT_NEAR(form.radius, 5, 1e-9);
        shell.currentForm = nullptr;
    }
    {
        StarFormModel form;
        form.numPoints = 7;
        form.innerRadiusPercent = 40;
        shell.currentForm = &form;
        doc.SetActiveTool("vcDrawStarTool");
        form.radius = 3;
        Click({200, 200});
        double outer = 0, inner = 0;
        int points = 0;
        ASSERT_TRUE(IsStarObject(Selected(), nullptr, &outer, &inner, &points));
        EXPECT_EQ(points, 7);
        EXPECT_NEAR(outer, 3, 1e-9);
        EXPECT_NEAR(inner, 1.2, 1e-9);
        shell.currentForm = nullptr;
    }
    {
        RectangleEllipseFormModel form(false);
        shell.currentForm = &form;
        doc.SetActiveTool("vcDrawEllipseTool");
        const gePoint2 press = W({100, 100});
        Drag({100, 100}, {130, 90}, V::kControl);  // centred always; Ctrl: circle-shaped
        const geBox2 b = BoxOf(Selected());
        ASSERT_TRUE(IsEllipseContour(*Selected()->GetContour()));
        EXPECT_NEAR(b.XLength(), 6, 1e-9);
        EXPECT_NEAR(b.YLength(), 6, 1e-9);
        EXPECT_NEAR(b.Centre().x, press.x, 1e-9);
        EXPECT_NEAR(form.width, 6, 1e-9);
        shell.currentForm = nullptr;
    }
}

TEST_F(DrawShapeToolsTest, HiddenLayerShownAndCancelGoesBackToSelect) {
    vcCadLayer* layer = doc.GetCadLayerManager().GetActiveLayer();
    ASSERT_NE(layer, nullptr);
    layer->SetVisible(false);
    doc.SetActiveTool("vcDrawRectangleTool");
    Drag({100, 100}, {150, 150});
    EXPECT_TRUE(layer->IsVisible());
    EXPECT_EQ(Objects(), 1);

    CCircleFormModel form;
    shell.currentForm = &form;
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        shell.calls.clear();
        shell.currentForm = &form;
        doc.SetActiveTool("vcDrawCircleTool");
        if (way == 0) view.OnKeyDown(0x1B, 1, 0);
        else view.OnRButtonUp(0, {10, 10});
        EXPECT_EQ(shell.calls, std::vector<std::string>{"CloseDrawingForm"});
        EXPECT_TRUE(doc.IsSelectToolActive(0));
    }
}

}  // namespace unity_vcDrawShapeToolsTest
