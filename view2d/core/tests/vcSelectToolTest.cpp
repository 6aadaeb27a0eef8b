// The selection tool's gestures through the design view's routing.
#include "vcSelectTool.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imImage.h"
#include "vcCadBitmap.h"
#include "vcCadToolpathPreview.h"
#include "vcSelectToolTestSupport.h"
#include "vdContourGroup.h"

namespace unity_vcSelectToolTest {

using namespace vcSelectToolTestSupport;

TEST_F(SelectToolTest, TheSelectToolIsCurrentInANewDocument) {
    ASSERT_NE(dynamic_cast<vcSelectTool*>(doc->GetActiveTool()), nullptr);
    EXPECT_TRUE(doc->IsSelectToolActive(0));
}

TEST_F(SelectToolTest, ThreeClicksSelectShowAndHideTheHandles) {
    vcCadContour* r = AddRect(0, 0, 10, 10);
    Click({0, 2});
    EXPECT_TRUE(Sel().IsMember(r));
    EXPECT_FALSE(Tool().IsTransformMode());
    Click({0, 2});
    EXPECT_TRUE(Tool().IsTransformMode());
    Click({0, 2});
    EXPECT_FALSE(Tool().IsTransformMode());
    EXPECT_TRUE(Sel().IsMember(r));
    // Empty space clears.
    Click({50, 40});
    EXPECT_TRUE(Sel().IsEmpty());
}

}  // namespace unity_vcSelectToolTest

namespace unity_vcSelectToolTest {

namespace {

geBox2 BoxOf(vcCadObject* o) { return o->GetBoundingBox(); }

void ExpectBox(const geBox2& b, double x0, double y0, double x1, double y1) {
    EXPECT_NEAR(b.MinX, x0, 1e-9);
    EXPECT_NEAR(b.MinY, y0, 1e-9);
    EXPECT_NEAR(b.MaxX, x1, 1e-9);
    EXPECT_NEAR(b.MaxY, y1, 1e-9);
}

}  // namespace

// Select the object and show its handles with a second click.
class HandleDragTest : public SelectToolTest {
protected:
    vcCadContour* SelectWithHandles(double x, double y, double w, double h) {
        vcCadContour* r = AddRect(x, y, w, h);
        Click({x, y + h / 4});
        Click({x, y + h / 4});
        EXPECT_TRUE(Tool().IsTransformMode());
        return r;
    }
};

TEST_F(HandleDragTest, ACornerDragScalesInProportionAboutTheOppositeCorner) {
    struct Case {
        gePoint2 cursor;
        double maxX, maxY;
    } cases[] = {{{5, 6}, 5, 1}, {{6, 5}, 25, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor.x);
        doc->ClearSelection();
        doc->GetCadLayerManager().GetActiveLayer()->DeleteAllObjects();
        vcCadContour* r = SelectWithHandles(0, 0, 10, 2);
        Drag({10, 2}, c.cursor);
        ExpectBox(BoxOf(r), 0, 0, c.maxX, c.maxY);
        EXPECT_EQ(Tool().GetUndoTextId(), vcSelectUndoText::kScale);
    }
}

TEST_F(HandleDragTest, ShiftScalesAboutTheCentreAndAltFreely) {
    vcCadContour* r = SelectWithHandles(0, 0, 10, 2);
    alt = true;  // free: the cursor is the new corner
    Drag({10, 2}, {20, 3});
    ExpectBox(BoxOf(r), 0, 0, 20, 3);
    alt = false;
    Drag({20, 3}, {30, 4.5}, V::kShift);  // about the centre (10, 1.5): x2 both ways
    ExpectBox(BoxOf(r), -10, -1.5, 30, 4.5);
}

TEST_F(HandleDragTest, AnEdgeDragScalesOneAxis) {
    vcCadContour* r = SelectWithHandles(0, 0, 10, 4);
    Drag({10, 2}, {15, 7});
    ExpectBox(BoxOf(r), 0, 0, 15, 4);
}

TEST_F(HandleDragTest, AShiftMoveKeepsTheLargerComponent) {
    vcCadContour* r = SelectWithHandles(20, 20, 10, 10);
    Drag({20, 22}, {23, 27}, V::kShift);  // on the object: 3 right, 5 up
    ExpectBox(BoxOf(r), 20, 25, 30, 35);
    EXPECT_EQ(Tool().GetUndoTextId(), vcSelectUndoText::kMove);
}

TEST_F(HandleDragTest, ShiftRotatesInFifteenDegreeSteps) {
    vcCadContour* r = SelectWithHandles(20, 20, 10, 10);
    // Rotation handle 14 stands 9 pixels (2.25 units) above and right of (30, 30).
    const gePoint2 handle{32.25, 32.25}, centre{25, 25};
    const double a = std::atan2(handle.y - centre.y, handle.x - centre.x) + 10.0 * M_PI / 180.0;
    const double len = 7.25 * std::sqrt(2.0);
    Drag(handle, {centre.x + len * std::cos(a), centre.y + len * std::sin(a)}, V::kShift);
    // 15 degrees about the centre: the box of the turned square.
    const double half = 5 * (std::cos(M_PI / 12) + std::sin(M_PI / 12));
    ExpectBox(BoxOf(r), 25 - half, 25 - half, 25 + half, 25 + half);
    EXPECT_EQ(Tool().GetUndoTextId(), vcSelectUndoText::kRotate);
}

TEST(SelectToolTransforms, RotationRoundsHalfStepsDownWithShift) {
    struct Case {
        double degrees;
        bool shift;
        double expected;
    } cases[] = {{7.5, true, 0}, {7.6, true, 15}, {22.4, true, 15}, {7.6, false, 7.6}, {352.6, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        vcSelectTool::DragInput in;
        in.handle = vcHandleKind::kRotateMaxMax;
        in.box = geBox2({0, 0}, {10, 10});
        in.handlePoint = {15, 5};  // along +x from the centre
        const double r = c.degrees * M_PI / 180.0;
        in.cursor = {5 + 10 * std::cos(r), 5 + 10 * std::sin(r)};
        in.shift = c.shift;
        double angle = -1;
        vcSelectTool::RotateTransform(in, &angle);
        EXPECT_NEAR(std::fmod(angle, 360.0), c.expected, 1e-9);
    }
}

TEST(SelectToolTransforms, DegenerateDragsGiveNoTransformAndNoNaN) {
    vcSelectTool::DragInput in;
    in.box = geBox2({0, 0}, {10, 10});
    // A rotation whose cursor sits on the centre: angle 0.
    in.handle = vcHandleKind::kRotateMaxMax;
    in.handlePoint = {12, 12};
    in.cursor = {5, 5};
    double angle = -1;
    EXPECT_TRUE(vcSelectTool::RotateTransform(in, &angle).IsIdentity(1e-12));
    EXPECT_EQ(angle, 0.0);
    // A corner scale of a flat box: the flat axis keeps its size.
    in.box = geBox2({0, 0}, {10, 0});
    in.handle = vcHandleKind::kCornerMaxMax;
    in.handlePoint = {10, 0};
    in.cursor = {20, 7};
    const geMatrix3 m = vcSelectTool::ScaleTransform(in);
    const gePoint2 p = m * gePoint2{10, 0};
    EXPECT_NEAR(p.x, 20, 1e-9);
    EXPECT_NEAR(p.y, 0, 1e-9);
}

TEST_F(HandleDragTest, CtrlAtAReleaseWithinTwoPixelsTransformsInsteadOfCopying) {
    vcCadContour* r = SelectWithHandles(20, 20, 10, 10);
    ctrl = true;
    Press({20, 22});
    Move({20.25, 22.25}, V::kControl);
    Move({20.5, 22.5}, V::kControl);
    Release({20.5, 22.5}, V::kControl);  // 2 pixels
    EXPECT_EQ(doc->GetCadLayerManager().GetActiveLayer()->GetCount(), 1);
    ExpectBox(BoxOf(r), 20.5, 20.5, 30.5, 30.5);
}

TEST_F(HandleDragTest, CtrlFartherThanTwoPixelsCopiesInOneUndoStep) {
    vcCadContour* r = SelectWithHandles(20, 20, 10, 10);
    const auto before = dcTest::DocumentLayerBytes(*doc);
    const int undo = doc->GetUndoManager()->GetUndoCount();
    ctrl = true;
    Drag({20, 22}, {40, 22}, V::kControl);
    EXPECT_EQ(doc->GetCadLayerManager().GetActiveLayer()->GetCount(), 2);
    ExpectBox(BoxOf(r), 20, 20, 30, 30);
    ASSERT_EQ(Sel().GetCount(), 1);
    ExpectBox(Sel().GetBoundingBox(), 40, 20, 50, 30);
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), undo + 1);
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
}

// A copy that cannot reach the clipboard records nothing: no empty step, and
// the redo list (which any new undo state empties) survives.
TEST_F(HandleDragTest, AFailedCtrlCopyLeavesTheUndoAndRedoListsAlone) {
    vcCadContour* r = SelectWithHandles(20, 20, 10, 10);
    Drag({20, 22}, {25, 22});
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    ASSERT_EQ(doc->GetUndoManager()->GetRedoCount(), 1);
    Click({20, 22});  // the undo emptied the selection
    Click({20, 22});
    ASSERT_EQ(Sel().GetCount(), 1);
    ASSERT_TRUE(Tool().IsTransformMode());
    const auto before = dcTest::DocumentLayerBytes(*doc);
    const int undo = doc->GetUndoManager()->GetUndoCount();
    SetClipboard(nullptr);
    ctrl = true;
    Drag({20, 22}, {40, 22}, V::kControl);
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), undo);
    EXPECT_EQ(doc->GetUndoManager()->GetRedoCount(), 1);
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
    ExpectBox(BoxOf(r), 20, 20, 30, 30);
}

TEST_F(SelectToolTest, LeftwardBoxesSelectWhatTheyCrossRightwardWhatTheyHold) {
    vcCadContour* inside = AddRect(10, 10, 5, 5);
    vcCadContour* crossed = AddRect(18, 10, 10, 5);
    Drag({5, 5}, {20, 20});
    EXPECT_TRUE(Sel().IsMember(inside));
    EXPECT_FALSE(Sel().IsMember(crossed));
    Drag({20, 20}, {5, 5});
    EXPECT_TRUE(Sel().IsMember(inside));
    EXPECT_TRUE(Sel().IsMember(crossed));
    // Shift removes what the box holds again.
    Drag({5, 5}, {20, 20}, V::kShift);
    EXPECT_FALSE(Sel().IsMember(inside));
    EXPECT_TRUE(Sel().IsMember(crossed));
    // A box no larger than the pick tolerance is a click (on empty space here).
    Drag({40, 40}, {40.75, 40.75});
    EXPECT_TRUE(Sel().IsEmpty());
}

}  // namespace unity_vcSelectToolTest

namespace unity_vcSelectToolTest {

TEST_F(SelectToolTest, HandlesFollowWhatEverySelectedObjectAllows) {
    using namespace vcTransformBit;
    vcCadContour* r = AddRect(0, 0, 10, 10);
    Sel().Add(r, true, false);
    doc->ActivateSelectTool(1, false);
    const unsigned all[] = {kMove, kRotate, kScaleCorners, kScaleEdges};
    for (unsigned bit : all) EXPECT_TRUE(Tool().UpdateTransformPermissions(bit)) << bit;
    const double tol = view.GetPickDistance();
    auto* layers = &doc->GetCadLayerManager();
    EXPECT_EQ(Tool().HitTestHandles(&view, {12.25, 12.25}, tol, layers, &Sel(), nullptr), vcHandleKind::kRotateMaxMax);

    // A bitmap refuses rotation and edge scaling: those handles go.
    auto* bitmap = new vcCadBitmap(imImage::Create(4, 4, imImage::Kind::Rgb), {20, 0}, 10, 10, "b");
    layers->GetActiveLayer()->AddObject(bitmap, true);
    Sel().Add(bitmap, true, false);
    EXPECT_TRUE(Tool().UpdateTransformPermissions(kMove | kScaleCorners));
    EXPECT_FALSE(Tool().UpdateTransformPermissions(kRotate));
    EXPECT_FALSE(Tool().UpdateTransformPermissions(kScaleEdges));
    EXPECT_EQ(Tool().HitTestHandles(&view, {32.25, 12.25}, tol, layers, &Sel(), nullptr), vcHandleKind::kNone);
    EXPECT_EQ(Tool().HitTestHandles(&view, {30, 10}, tol, layers, &Sel(), nullptr), vcHandleKind::kCornerMaxMax);

    // A toolpath preview allows nothing: no handle at all.
    doc->ClearSelection();
    auto paths = std::make_unique<vdContourGroup>();
    paths->AddTail(vcTest::Rectangle(40, 0, 10, 10));
    auto* preview = new vcCadToolpathPreview(utUuid(), std::move(paths), 0, 6.0, true, true);
    layers->GetActiveLayer()->AddObject(preview, true);
    Sel().Add(preview, true, false);
    for (unsigned bit : all) EXPECT_FALSE(Tool().UpdateTransformPermissions(bit)) << bit;
    EXPECT_EQ(Tool().HitTestHandles(&view, {45, 5}, tol, layers, &Sel(), nullptr), vcHandleKind::kNone);
}

}  // namespace unity_vcSelectToolTest

namespace unity_vcSelectToolTest {

// The drag feedback goes over the view image saved at the first move: each
// move puts the image back and draws the objects at the new transform.
TEST_F(HandleDragTest, DragFeedbackIsDrawnOverTheSavedViewImage) {
    std::vector<std::uint32_t> pixels(400 * 300);
    vcPixelRaster raster(pixels.data(), 400, 300, 400);
    raster.FillRect({0, 0, 400, 300}, 0xFFFFFF);
    const std::uint32_t white = raster.Pixel(0, 0);
    view.SetWindowTarget(&raster);
    SelectWithHandles(20, 20, 10, 10);
    raster.FillRect({0, 0, 400, 300}, 0xFFFFFF);  // the view image: blank
    auto at = [&](const gePoint2& w) {
        const vcPixel p = Px(w);
        return raster.Pixel(p.x, p.y);
    };
    Press({30, 30});
    Move({35, 35}, 0);  // saves the image
    EXPECT_EQ(at({40, 30}), white);
    Move({40, 40});  // twice the size about (20, 20)
    EXPECT_NE(at({40, 30}), white);  // the objects draw their own way (XOR for contours)
    Move({34, 34});
    EXPECT_EQ(at({40, 30}), white);
    EXPECT_NE(at({34, 27}), white);
    Release({34, 34});
    view.SetWindowTarget(nullptr);
}

}  // namespace unity_vcSelectToolTest
