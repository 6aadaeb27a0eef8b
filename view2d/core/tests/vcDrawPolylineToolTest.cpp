// The polyline tool through the design view's routing and its form's model:
// chains finished by Esc, space, closing and the form; smooth joints; typed
// points and the read-outs.
#include "vcDrawPolylineTool.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vcCadContour.h"
#include "vcDrawingFormModelPolyline.h"
#include "vcToolTestSupport.h"
#include "vdBezierSpan.h"

namespace unity_vcDrawPolylineToolTest {

namespace {

using V = vcDesignView;
// Each test drives the design view with pixel input and then looks at the document. Ten pixels are
// one world unit here, so a 60 pixel drag is checked as 6.
class PolylineToolTest : public vcToolTestSupport::ToolViewTest {
protected:
    // Null once another tool is active, so the tests also use it to ask whether the polyline tool
    // is still running.
    vcDrawPolylineTool* Tool() { return dynamic_cast<vcDrawPolylineTool*>(doc.GetActiveTool()); }
    const vdContour* LastContour() {
        vcCadObject* o = LastObject();
        return o ? o->GetContour() : nullptr;
    }
};

}  // namespace

TEST_F(PolylineToolTest, EscSpaceAndClosingFinishChains) {
    doc.SetActiveTool("vcDrawPolylineTool");
    ASSERT_NE(Tool(), nullptr);
    Click({100, 100});
    view.OnKeyDown(0x1B, 1, 0);  // one point: nothing added
    EXPECT_EQ(Objects(), 0);
    EXPECT_TRUE(doc.IsSelectToolActive(-1));

    doc.SetActiveTool("vcDrawPolylineTool");
    Click({100, 100});
    Click({150, 100});
    view.OnKeyDown(0x20, 1, 0);  // space: one segment kept, the tool stays
    EXPECT_EQ(Objects(), 1);
    EXPECT_NE(Tool(), nullptr);
    // A total of one also shows that the lone point dropped by Esc left no undo entry.
    EXPECT_EQ(doc.GetUndoManager()->GetUndoCount(), 1);

    // Back within 4 pixels of the first point: closed exactly there.
    const int undo = doc.GetUndoManager()->GetUndoCount();
    // No tool is set again: after space the same tool starts a new chain with this click.
    Click({100, 100});
    Click({150, 100});
    Click({150, 150});
    // The click is 3 and 2 pixels off, about 3.6 in a straight line, so it counts as the first
    // point.
    Click({103, 102});
    ASSERT_EQ(Objects(), 2);
    EXPECT_EQ(doc.GetUndoManager()->GetUndoCount(), undo + 1);
    const vdContour* closed = LastContour();
    ASSERT_NE(closed, nullptr);
    EXPECT_TRUE(closed->IsClosed());
    // Three clicks give two spans and the closing click adds the third, back to the start.
    EXPECT_EQ(closed->Count(), 3);
    // Compared exactly: keeping the clicked position would leave the end 0.3 units away.
    EXPECT_EQ(closed->EndPoint2D().x, W({100, 100}).x);
    EXPECT_NE(Tool(), nullptr);

    // A press and a release far apart add both points; Esc keeps the segment.
    view.OnLButtonDown(V::kLeftButton, {200, 200});
    view.OnMouseMove(V::kLeftButton, {260, 200});
    view.OnLButtonUp(0, {260, 200});
    // Releasing the right button ends the chain too: its segment is kept and the selection tool
    // returns.
    view.OnRButtonUp(0, {260, 200});
    ASSERT_EQ(Objects(), 3);
    EXPECT_NEAR(LastContour()->EndPoint2D().x - LastContour()->StartPoint2D().x, 6, 1e-9);
    EXPECT_TRUE(doc.IsSelectToolActive(-1));
}

// Without folding the angle is signed, up to 180. With folding, all four quadrants give the acute
// angle to the x axis: (-3, -4) reads -126.9 unfolded and 53.1 folded. Lengths show at least one
// decimal and up to three, so 0.1236 reads 0.124.
TEST(PolylineLabel, LengthAndAngleWithAndWithoutFolding) {
    struct Case {
        double dx, dy;
        bool fold;
        const char* text;
    } cases[] = {
        {-4, 0, false, "L:4.0\nA:180.0"}, {-4, 0, true, "L:4.0\nA:0.0"},
        {3, 4, false, "L:5.0\nA:53.1"},   {-3, -4, false, "L:5.0\nA:-126.9"},
        {-3, -4, true, "L:5.0\nA:53.1"},  {3, -4, true, "L:5.0\nA:53.1"},
        {-3, 4, true, "L:5.0\nA:53.1"},   {0.1236, 0, false, "L:0.124\nA:0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vcPolylineLabelText(c.dx, c.dy, c.fold), c.text);
    }
}

TEST_F(PolylineToolTest, SmoothJointsAreTangentContinuous) {
    doc.SetActiveTool("vcDrawSmoothPolylineTool");
    Click({100, 100});
    Click({150, 130});
    Click({210, 90});
    Click({260, 160});
    view.OnKeyDown(0x20, 1, 0);
    const vdContour* c = LastContour();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Count(), 3);
    // Three spans have two inner joints; the chain's open ends are not compared.
    for (int i = 0; i + 1 < c->Count(); ++i) {
        SCOPED_TRACE(i);
        const auto* a = dynamic_cast<const vdBezierSpan*>(c->GetSpanAt(i));
        const auto* b = dynamic_cast<const vdBezierSpan*>(c->GetSpanAt(i + 1));
        ASSERT_TRUE(a && b);
        const gePoint2 n = a->EndPoint2D();
        // The incoming direction runs from the second control point to the joint, the outgoing one
        // from the joint to the next span's first control point. Both are divided by their
        // lengths, so handles may differ in length but not in direction. A handle of no length
        // gives NaN, which fails the check.
        const double ux = n.x - a->ControlPoint2().x, uy = n.y - a->ControlPoint2().y;
        const double vx = b->ControlPoint1().x - n.x, vy = b->ControlPoint1().y - n.y;
        const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
        EXPECT_NEAR(ux / lu, vx / lv, 1e-9);
        EXPECT_NEAR(uy / lu, vy / lv, 1e-9);
    }
}

// Finish stayed greyed after the second click until the mouse moved again: the
// form heard of the chain only through mouse moves.
TEST_F(PolylineToolTest, TheFormsButtonsFollowEveryClickWithoutAMove) {
    auto form = std::make_unique<uiPolylineFormModel>();
    shell.currentForm = form.get();
    form->InitDialog();
    bool finish = false, remove = false;
    // The flags change only when the form reports a change, so a missed notification leaves an old
    // value for the checks below to catch.
    form->onControlStatesChanged = [&] {
        finish = form->FinishEnabled();
        remove = form->RemoveEnabled();
    };
    Click({100, 100});
    EXPECT_FALSE(finish);
    EXPECT_TRUE(remove);
    Click({150, 100});
    EXPECT_TRUE(finish) << "the chain has a segment";
    // This leaves a single point, which can still be removed but not finished.
    Tool()->RemoveLastPoint(&view);
    EXPECT_FALSE(finish);
    Click({150, 120});
    view.OnKeyDown(0x20, 1, 0);  // space finishes the chain
    EXPECT_EQ(Objects(), 1);
    EXPECT_FALSE(finish);
    EXPECT_FALSE(remove);
    // The form dies with this test's scope, so the shell must let go of it first.
    shell.currentForm = nullptr;
}

TEST_F(PolylineToolTest, FormAddsTypedPointsAndReadsOut) {
    auto form = std::make_unique<uiPolylineFormModel>();
    shell.currentForm = form.get();
    form->InitDialog();
    vcDrawPolylineTool* tool = Tool();
    ASSERT_NE(tool, nullptr);
    form->entryMode = uiPolylineFormModel::kAbsolute;
    form->absX = 10;
    form->absY = 10;
    form->OnAddPoint();
    EXPECT_FALSE(form->AddEnabled());  // the same point again
    struct Case {
        double angle;
    } cases[] = {{-90}, {270}};
    // Both angles point straight down: from (10, 10) with length 5 they give (10, 5). TypedPoint
    // adds nothing to the chain, so the second case starts from the same point.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        form->entryMode = uiPolylineFormModel::kPolar;
        form->polarAngle = c.angle;
        form->polarLength = 5;
        gePoint2 p;
        ASSERT_TRUE(form->TypedPoint(p));
        EXPECT_NEAR(p.x, 10, 1e-12);
        EXPECT_NEAR(p.y, 5, 1e-12);
    }
    form->polarAngle = 400;
    EXPECT_FALSE(form->AddEnabled());
    // Measured from the last point (10, 10): 3 across and 4 up, hence length 5 and angle 53.1.
    form->SetCursorPoint({13, 14});
    const auto r = form->ReadOuts();
    EXPECT_EQ(r[0], "13.0");
    EXPECT_EQ(r[2], "53.1");
    EXPECT_EQ(r[3], "5.0");
    EXPECT_EQ(r[4], "3.0");
    EXPECT_EQ(r[5], "4.0");
    form->entryMode = uiPolylineFormModel::kRelative;
    // The offset leads from (10, 10) to (15, 10). The polar point after it still has length 5 from
    // the loop above and ends at (15, 15).
    form->relX = 5;
    form->relY = 0;
    form->OnAddPoint();
    form->entryMode = uiPolylineFormModel::kPolar;
    form->polarAngle = 90;
    form->OnAddPoint();
    ASSERT_TRUE(tool->ChainHasSegment());
    EXPECT_EQ(tool->GetChain()->GetContour()->Count(), 2);
    // Take back: two spans become one; closing the form keeps the chain, one undo step.
    form->OnRemoveLastPoint();
    // The polar fields are unchanged, so this puts the removed point back and the chain has two
    // spans again.
    form->OnAddPoint();
    // The chain belongs to the tool until it is finished; the layer has no object yet.
    EXPECT_EQ(Objects(), 0);
    const int undo = doc.GetUndoManager()->GetUndoCount();
    shell.currentForm = nullptr;
    // Destroying the form finishes the chain, which is why the object and its undo entry appear
    // only now.
    form.reset();
    ASSERT_EQ(Objects(), 1);
    EXPECT_EQ(LastContour()->Count(), 2);
    EXPECT_EQ(doc.GetUndoManager()->GetUndoCount(), undo + 1);
    EXPECT_TRUE(doc.IsSelectToolActive(0));
    // A one-segment chain loses its last point: a single point at the first.
    doc.SetActiveTool("vcDrawPolylineTool");
    Click({100, 100});
    Click({150, 100});
    Tool()->RemoveLastPoint(&view);
    ASSERT_NE(Tool()->GetChain(), nullptr);
    EXPECT_TRUE(Tool()->GetChain()->GetContour()->IsSinglePoint());
    EXPECT_EQ(Tool()->LastPoint().x, W({100, 100}).x);
}

}  // namespace unity_vcDrawPolylineToolTest
