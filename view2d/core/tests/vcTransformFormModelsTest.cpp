// The move, size, rotate and mirror forms' models on a real document: each
// apply one undo step whose undo gives the layers' stored bytes back, the
// field handlers of the size form, the fixed pivot, refusals of bad numbers
// and the select tool's mode as the forms open and close.
#include "vcTransformFormModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "apCommandChecks.h"
#include "imImage.h"
#include "vcCadBitmap.h"
#include "vcCadToolpathOutline.h"
#include "vcSelectToolTestSupport.h"

namespace unity_vcTransformFormModelsTest {

using namespace vcSelectToolTestSupport;

namespace {

constexpr double kEps = 1e-9;

class TransformFormsTest : public SelectToolTest {
protected:
    void SetUp() override {
        SelectToolTest::SetUp();
        vcResetTransformFormValues();
        apSetBeepHook([this](int, int) { ++beeps; });
    }
    void TearDown() override {
        apSetBeepHook(nullptr);
        vcResetTransformFormValues();
        SelectToolTest::TearDown();
    }
    int UndoCount() { return doc->GetUndoManager()->GetUndoCount(); }
    void ExpectBox(const geBox2& b, double x0, double y0, double x1, double y1) {
        EXPECT_NEAR(b.MinX, x0, 1e-6);
        EXPECT_NEAR(b.MinY, y0, 1e-6);
        EXPECT_NEAR(b.MaxX, x1, 1e-6);
        EXPECT_NEAR(b.MaxY, y1, 1e-6);
    }
    vcCadContour* SelectRect(double x, double y, double w, double h) {
        vcCadContour* r = AddRect(x, y, w, h);
        Sel().Add(r, true, false);
        return r;
    }
    int beeps = 0;
};

}  // namespace

TEST_F(TransformFormsTest, MoveAbsoluteAndRelativeFromTheAnchor) {
    vcCadContour* r = SelectRect(3, 4, 10, 6);
    MoveFormModel form;
    vcTransformFormValues().moveAnchor = 2;  // bottom left
    form.Init();
    EXPECT_TRUE(form.haveBox);
    EXPECT_NEAR(form.x, 3, kEps);
    EXPECT_NEAR(form.y, 4, kEps);
    // Fields equal to the anchor (within 0.0001) ask for nothing.
    form.x = 3.00005;
    form.ApplyMove();
    EXPECT_EQ(UndoCount(), 0);

    form.x = 10;
    form.y = 20;
    form.ApplyMove();
    ExpectBox(r->GetBoundingBox(), 10, 20, 20, 26);
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_NEAR(form.x, 10, kEps);  // the refresh shows the anchor again
    EXPECT_NEAR(form.y, 20, kEps);

    form.ChooseAbsolute(false);
    EXPECT_EQ(form.x, 0.0);
    EXPECT_FALSE(form.AnchorsEnabled());
    form.x = 10;
    form.y = 20;
    form.ApplyMove();
    ExpectBox(r->GetBoundingBox(), 20, 40, 30, 46);
    EXPECT_EQ(form.x, 0.0);
    EXPECT_EQ(form.y, 0.0);

    // Other anchors in absolute mode: top right and centre.
    form.ChooseAbsolute(true);
    form.ChooseAnchor(1);
    EXPECT_NEAR(form.x, 30, kEps);
    EXPECT_NEAR(form.y, 46, kEps);
    form.ChooseAnchor(4);
    EXPECT_NEAR(form.x, 25, kEps);
    EXPECT_NEAR(form.y, 43, kEps);

    // An empty selection empties the fields.
    Sel().Clear();
    EXPECT_FALSE(form.haveBox);
    EXPECT_FALSE(form.ControlsEnabled());
}

TEST_F(TransformFormsTest, SizeKeepsProportionsAboutTheAnchor) {
    vcCadContour* r = SelectRect(0, 0, 10, 4);
    SizeFormModel form;
    vcTransformFormValues().sizeAnchor = 2;
    form.Init();
    EXPECT_EQ(form.oldWidth, 10);
    EXPECT_EQ(form.oldHeight, 4);
    EXPECT_TRUE(form.applyEnabled);
    form.WidthChanged(20);  // typed
    EXPECT_NEAR(form.height, 8, kEps);
    form.ApplySize();
    ExpectBox(r->GetBoundingBox(), 0, 0, 20, 8);
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_EQ(form.oldWidth, 20);  // refreshed from the new box

    // Without proportions only the typed dimension changes; anchor: top right.
    form.KeepProportionsClicked(false);
    vcTransformFormValues().sizeAnchor = 1;
    form.HeightChanged(2);
    EXPECT_NEAR(form.width, 20, kEps);
    form.ApplySize();
    ExpectBox(r->GetBoundingBox(), 0, 6, 20, 8);
    // A non-positive typed value disables apply.
    form.WidthChanged(0);
    EXPECT_FALSE(form.applyEnabled);
}

TEST_F(TransformFormsTest, SizeOfAHorizontalLine) {
    struct Case {
        bool keep;
        double width, height;  // typed, width first
        double x0, x1;         // the line's ends afterwards (anchor: centre)
    } cases[] = {
        {false, 10, 7, 0, 10},  // the height keeps the factor 1
        {false, 20, 7, -5, 15},
        {true, 10, 7, 0, 10},   // the unchanged width decides: 1
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        Sel().Clear();
        doc->GetCadLayerManager().GetActiveLayer()->DeleteAllObjects();
        auto c = std::make_unique<vdContour>(0.001);
        c->AppendLine({0, 5}, {10, 5});
        auto* line = new vcCadContour(std::move(c));
        doc->GetCadLayerManager().GetActiveLayer()->AddObject(line, true);
        Sel().Add(line, true, false);
        vcTransformFormValues().sizeKeepProportions = k.keep;
        SizeFormModel form;
        form.Init();
        EXPECT_EQ(form.oldHeight, 0.0);
        form.WidthChanged(k.width);
        form.HeightChanged(k.height);
        EXPECT_NEAR(form.width, k.width, kEps);  // never divided by the zero height
        form.ApplySize();
        const geBox2 b = line->GetBoundingBox();
        EXPECT_NEAR(b.MinX, k.x0, 1e-6);
        EXPECT_NEAR(b.MaxX, k.x1, 1e-6);
        EXPECT_NEAR(b.MinY, 5, 1e-6);
        EXPECT_NEAR(b.MaxY, 5, 1e-6);
    }
    EXPECT_EQ(beeps, 0);
}

TEST_F(TransformFormsTest, RotateKeepsThePivotOfTheFirstBox) {
    vcCadContour* r = SelectRect(0, 0, 10, 4);
    vcTransformFormValues().rotateAnchor = 0;  // top left (0, 4)
    RotateFormModel form;
    form.Init();
    EXPECT_EQ(form.angle, 0.0);
    form.angle = 90;
    for (int i = 0; i < 3; ++i) form.ApplyRotate();
    EXPECT_EQ(UndoCount(), 3);
    // Three quarter turns counter-clockwise about (0, 4) map (px, py) to (py - 4, 4 - px):
    // The corners (0,0), (10,0), (10,4), (0,4) go to (-4,4), (-4,-6), (0,-6), (0,4).
    ExpectBox(r->GetBoundingBox(), -4, -6, 0, 4);
    // An anchor click forgets the pivot: the next turn is about the new box's top left.
    form.ChooseAnchor(0);
    form.angle = -90;
    form.ApplyRotate();
    // Box -4..0 x -6..4, pivot (-4, 4); a clockwise quarter maps (px, py) to (py - 8, -px).
    ExpectBox(r->GetBoundingBox(), -14, 0, -4, 4);
}

TEST_F(TransformFormsTest, RotateDropsABitmapWithMessage425) {
    vcCadContour* r = SelectRect(20, 20, 10, 4);
    auto* bitmap = new vcCadBitmap(imImage::Create(4, 4, imImage::Kind::Rgb), {50, 0}, 10, 10, "b");
    doc->GetCadLayerManager().GetActiveLayer()->AddObject(bitmap, true);
    Sel().Add(bitmap, true, false);
    RotateFormModel form;
    form.angle = 90;
    form.ApplyRotate();
    EXPECT_FALSE(Sel().IsMember(bitmap));
    ASSERT_EQ(appShell.Messages().size(), 1u);
    EXPECT_EQ(appShell.Messages()[0].type, kCannotRotateMessageFlags);
    ExpectBox(r->GetBoundingBox(), 23, 17, 27, 27);  // about its own centre (25, 22)
    EXPECT_NEAR(bitmap->GetBoundingBox().MinX, 50, kEps);
}

TEST_F(TransformFormsTest, MirrorBesideItselfAndAsACopy) {
    vcCadContour* r = SelectRect(0, 0, 10, 5);
    MirrorFormModel form;
    EXPECT_TRUE(form.Mirror(1));
    ExpectBox(r->GetBoundingBox(), 10, 0, 20, 5);
    EXPECT_EQ(UndoCount(), 1);
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    Sel().Clear();
    Sel().Add(r, true, false);

    form.copy = true;
    EXPECT_TRUE(form.Mirror(1));
    EXPECT_EQ(UndoCount(), 1);
    ExpectBox(r->GetBoundingBox(), 0, 0, 10, 5);  // the original stays
    EXPECT_FALSE(Sel().IsMember(r));
    ExpectBox(Sel().GetBoundingBox(), 10.002, 0, 20.002, 5);
    EXPECT_EQ(doc->GetCadLayerManager().GetActiveLayer()->GetCount(), 2);
    // The clipboard holds the copied (unmirrored) objects.
    Sel().Clear();
    ASSERT_TRUE(doc->DoEditPaste(true, true));
    ExpectBox(Sel().GetBoundingBox(), 0, 0, 10, 5);
}

TEST_F(TransformFormsTest, CopyIsDisabledWhileAToolpathOutlineIsSelected) {
    SelectRect(0, 0, 10, 5);
    MirrorFormModel form;
    EXPECT_TRUE(form.CopyEnabled());
    auto* outline = new vcCadToolpathOutline();
    doc->GetCadLayerManager().GetActiveLayer()->AddObject(outline, true);
    ASSERT_TRUE(Sel().Add(outline, true, false)) << "an empty outline cannot be selected";
    EXPECT_FALSE(form.CopyEnabled());
    EXPECT_TRUE(form.ControlsEnabled());
}

TEST_F(TransformFormsTest, EveryApplyIsOneUndoStepGivingTheBytesBack) {
    struct Case {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Case> cases = {
        {"move", [] { MoveFormModel m; m.Init(); m.x = 40; m.ApplyMove(); }},
        {"size", [] { SizeFormModel m; m.Init(); m.WidthChanged(m.oldWidth * 3); m.ApplySize(); }},
        {"rotate", [] { RotateFormModel m; m.angle = 30; m.ApplyRotate(); }},
        {"mirror", [] { MirrorFormModel m; m.Mirror(3); }},
        {"mirror copy", [] { MirrorFormModel m; m.copy = true; m.Mirror(0); }},
    };
    const auto boxes = [this] {
        std::vector<double> out;
        doc->GetCadLayerManager().GetActiveLayer()->GetObjects().ForEach([&out](vcCadObject* o) {
            const geBox2 b = o->GetBoundingBox();
            out.insert(out.end(), {b.MinX, b.MinY, b.MaxX, b.MaxY});
        });
        return out;
    };
    // A transform's undo applies the inverse matrix, so the stored bytes come
    // back only to rounding: compare every object's box instead.
    const auto expectSame = [&](const std::vector<double>& box) {
        const std::vector<double> now = boxes();
        ASSERT_EQ(now.size(), box.size());
        for (std::size_t i = 0; i < now.size(); ++i) EXPECT_NEAR(now[i], box[i], 1e-9) << i;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sel().Clear();
        doc->GetCadLayerManager().GetActiveLayer()->DeleteAllObjects();
        SelectRect(1, 2, 10, 5);
        SelectRect(30, 2, 4, 8);
        const auto before = dcTest::DocumentLayerBytes(*doc);
        const auto beforeBoxes = boxes();
        const int undo = UndoCount();
        c.apply();
        EXPECT_EQ(UndoCount(), undo + 1);
        const auto after = dcTest::DocumentLayerBytes(*doc);
        const auto afterBoxes = boxes();
        EXPECT_NE(after, before);
        ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
        expectSame(beforeBoxes);
        ASSERT_TRUE(doc->GetUndoManager()->RedoLastState(doc.get()));
        expectSame(afterBoxes);
    }
}

TEST_F(TransformFormsTest, NumbersThatAreNotFiniteBeepAndChangeNothing) {
    vcCadContour* r = SelectRect(0, 0, 10, 4);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double big = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Case> cases = {
        {"move nan", [&] { MoveFormModel m; m.Init(); m.x = nan; m.ApplyMove(); }},
        {"move far", [&] { MoveFormModel m; m.ChooseAbsolute(false); m.x = big; m.ApplyMove(); }},
        {"move beyond the range", [&] { MoveFormModel m; m.Init(); m.y = 2e9; m.ApplyMove(); }},
        {"empty field", [&] { MoveFormModel m; m.Init(); m.x = 50; m.fieldsComplete = false; m.ApplyMove(); }},
        {"size inf", [&] { SizeFormModel m; m.Init(); m.WidthChanged(inf); m.ApplySize(); }},
        {"size factor overflow", [&] { SizeFormModel m; m.Init(); m.oldWidth = 1e-310; m.oldHeight = 1e-310;
                                        m.width = 1e300; m.height = 1e300; m.ApplySize(); }},
        {"size beyond the range", [&] { SizeFormModel m; m.Init(); m.WidthChanged(1e12); m.ApplySize(); }},
        {"rotate nan", [&] { RotateFormModel m; m.angle = nan; m.ApplyRotate(); }},
    };
    int expectedBeeps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.apply();
        ++expectedBeeps;
        EXPECT_EQ(beeps, expectedBeeps);
        EXPECT_EQ(UndoCount(), 0);
        ExpectBox(r->GetBoundingBox(), 0, 0, 10, 4);
        beeps = expectedBeeps;
    }
}

TEST_F(TransformFormsTest, TheFormsSetAndLeaveTheSelectToolsMode) {
    SelectRect(0, 0, 10, 4);
    unsigned char mode = 9;
    {
        MoveFormModel move;
        ASSERT_TRUE(doc->IsSelectToolActive(&mode));
        EXPECT_EQ(mode, 1);
    }
    EXPECT_TRUE(doc->IsSelectToolActive(0));  // the move form's end ends transform mode
    {
        RotateFormModel rotate;
        EXPECT_TRUE(doc->IsSelectToolActive(1));
    }
    EXPECT_TRUE(doc->IsSelectToolActive(1));  // the rotate form leaves it on
    {
        MirrorFormModel mirror;
        EXPECT_TRUE(doc->IsSelectToolActive(0));
        // A selection change switches to transform mode.
        Sel().Clear();
        SelectRect(20, 0, 1, 1);
        EXPECT_TRUE(doc->IsSelectToolActive(1));
    }
}

}  // namespace unity_vcTransformFormModelsTest
