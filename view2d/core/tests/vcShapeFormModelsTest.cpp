// The shape forms' models on a real document: create and apply as one undo
// step each, apply keeping the shape's identity, undo and redo giving the
// layers' stored bytes back, the profile, refusals and opening.
#include "vcShapeFormModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "../../../document/tests/dcDocumentTestSupport.h"
#include "apCommandChecks.h"
#include "tpTestSupport.h"
#include "utIniProfile.h"
#include "utProfile.h"
#include "vcCadContour.h"
#include "vcViewTools.h"

namespace unity_vcShapeFormModelsTest {

namespace {

// Runs each form against a real document and judges it by what the document holds afterwards:
// object ids, undo count, selection and layer bytes. The fixture opens a new document for each
// test and records beeps, so a refusal is seen as a beep with no new undo step. Most edits follow
// one path: create a shape, select it, load it through SelectionChanged, change a field and apply
// through ExpectOneStepReplace. The last test does without the fixture and checks only the profile
// file a form writes.
class ShapeFormModelsTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        dcTest::DocumentTest::SetUp();
        // Each beep is packed into one number, so 2000 Hz for 250 ms is stored as 20000250.
        apSetBeepHook([this](int hz, int ms) { beeps.push_back(hz * 10000 + ms); });
        doc.OnNewDocument();
    }
    void TearDown() override {
        // The hook captures this fixture, so it must go before the fixture does; a later beep
        // would write into a destroyed vector.
        apSetBeepHook(nullptr);
        dcTest::DocumentTest::TearDown();
    }
    int UndoCount() { return doc.GetUndoManager()->GetUndoCount(); }
    // Null stands for no layer, an empty layer and two or more objects alike, so a non-null result
    // also proves that no second copy was left beside a replaced shape.
    vcCadObject* Only() {
        vcCadLayer* layer = doc.GetCadLayerManager().GetActiveLayer();
        return layer && layer->GetCount() == 1 ? layer->GetObjects().GetHead() : nullptr;
    }
    void Select(vcCadObject* o) {
        doc.GetSelection()->Clear();
        doc.GetSelection()->Add(o, true, false);
    }
    // Apply on the selection must be one undo step that keeps the UUID; undo
    // and redo must give the stored layers back byte for byte.
    template <class Apply>
    void ExpectOneStepReplace(Apply apply) {
        vcCadObject* old = Only();
        ASSERT_NE(old, nullptr);
        // The id is copied before the apply, because afterwards the old object is no longer the
        // one in the layer.
        const utUuid id = old->GetId();
        Select(old);
        const auto before = dcTest::DocumentLayerBytes(doc);
        const int undo = UndoCount();
        apply();
        vcCadObject* now = Only();
        // A fatal failure here leaves only this helper; the calling test goes on.
        ASSERT_NE(now, nullptr);
        // A new object under the old id shows that the shape was rebuilt and not edited in place.
        EXPECT_NE(now, old);
        EXPECT_EQ(now->GetId(), id);
        EXPECT_EQ(UndoCount(), undo + 1);
        EXPECT_TRUE(doc.GetSelection()->IsMember(now));
        const auto after = dcTest::DocumentLayerBytes(doc);
        // Without a real difference here the undo and redo comparisons below would hold even if
        // the apply had done nothing.
        EXPECT_NE(after, before);
        ASSERT_TRUE(doc.GetUndoManager()->UndoLastState(&doc));
        EXPECT_EQ(dcTest::DocumentLayerBytes(doc), before);
        // Ending on the redo leaves the applied shape in the document, so callers can inspect
        // Only() afterwards.
        ASSERT_TRUE(doc.GetUndoManager()->RedoLastState(&doc));
        EXPECT_EQ(dcTest::DocumentLayerBytes(doc), after);
    }

    std::vector<int> beeps;
    CorvaneCadDoc doc;
};

}  // namespace

TEST_F(ShapeFormModelsTest, CircleCreatesAppliesAndUndoesInOneStep) {
    CCircleFormModel form;
    // The flag is static and outlives the form. With it on, the 10 typed into the value field
    // gives a radius of 5; it is put back below so that no other form inherits it.
    CCircleFormModel::UseDiameter() = true;
    form.SetValueField(10);
    EXPECT_EQ(form.radius, 5);
    form.centreX = 3;
    form.CreateShape(false);
    CCircleFormModel::UseDiameter() = false;
    ASSERT_NE(Only(), nullptr);
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_TRUE(doc.GetSelection()->IsEmpty());
    // The profile keeps the radius, not the typed diameter of 10.
    EXPECT_EQ(GetProfileString("uiCircleForm", "Radius"), "5.0000000000");
    // The 1 was written by CreateShape while the flag was still on; the default of -1 tells a
    // missing key from a stored 0.
    EXPECT_EQ(GetProfileInt("uiCircleForm", "UseDiameter", -1), 1);

    Select(Only());
    EXPECT_TRUE(form.SelectionIsEditable());
    EXPECT_EQ(form.CreateCaption(), kApplyCaptionId);
    form.SelectionChanged();  // loads the selected circle
    EXPECT_NEAR(form.radius, 5, 1e-9);
    EXPECT_NEAR(form.centreX, 3, 1e-9);
    ExpectOneStepReplace([&] {
        form.radius = 7;
        form.CreateShape(false);
    });
    EXPECT_NEAR(Only()->GetBoundingBox().XLength(), 14, 1e-9);
    // Nothing changed, or the centre moved within two grid steps: nothing rebuilt.
    Select(Only());
    const int undo = UndoCount();
    form.centreX = 3.0015;
    form.CreateShape(false);
    EXPECT_EQ(UndoCount(), undo);
    // Empty fields and a zero radius beep and change nothing.
    form.fieldsComplete = false;
    form.CreateShape(false);
    // The flag is restored first, so that the zero radius alone causes the second refusal.
    form.fieldsComplete = true;
    form.radius = 0;
    form.CreateShape(false);
    // One beep for each of the two refused calls; the unchanged apply before them stayed silent.
    EXPECT_EQ(beeps, (std::vector<int>{2000 * 10000 + 250, 2000 * 10000 + 250}));
    EXPECT_EQ(UndoCount(), undo);
}

TEST_F(ShapeFormModelsTest, RectangleEllipsePolygonAndStarApplyInPlace) {
    {
        RectangleEllipseFormModel form(true);
        form.width = 40;
        form.height = 20;
        form.cornerType = 1;
        form.cornerRadius = 4;
        form.OnCreate();
        ASSERT_NE(Only(), nullptr);
        Select(Only());
        // The field is changed away from 1, so the 1 seen after SelectionChanged must have come
        // from the shape.
        form.cornerType = 0;
        form.SelectionChanged();  // the rounded corners come back into the form
        EXPECT_EQ(form.cornerType, 1);
        EXPECT_NEAR(form.cornerRadius, 4, 1e-9);
        ExpectOneStepReplace([&] {
            form.cornerType = 2;  // only the corners change
            form.OnCreate();
        });
        double r = 0;
        ASSERT_TRUE(IsRectangleContour(*Only()->GetContour(), &r));
        // Corners of type 2 are reported with a negative radius, so the form's 4 reads back as -4.
        EXPECT_NEAR(r, -4, 1e-9);
    }
    doc.GetSelection()->Clear();
    // RemoveObject leaves the object to the caller, hence the delete. The selection is emptied
    // first so that it keeps no pointer to the deleted shape.
    for (vcCadObject* o = Only(); o; o = Only()) {
        doc.GetCadLayerManager().RemoveObject(o);
        delete o;
    }
    {
        PolygonFormModel form;
        form.numSides = 6;
        form.radius = 5;
        form.centreX = 30;
        form.OnCreate();
        Select(Only());
        form.SelectionChanged();
        EXPECT_EQ(form.numSides, 6);
        EXPECT_NEAR(form.centreX, 30, 1e-9);
        // The rectangle's undo steps are still on the manager, so the count is compared with this
        // value and not with zero.
        const int undo = UndoCount();
        form.OnCreate();  // unchanged: nothing happens, the selection stays
        EXPECT_EQ(UndoCount(), undo);
        EXPECT_FALSE(doc.GetSelection()->IsEmpty());
        ExpectOneStepReplace([&] {
            form.numSides = 8;
            form.OnCreate();
        });
        int sides = 0;
        EXPECT_TRUE(IsPolygonObject(Only(), nullptr, nullptr, &sides));
        EXPECT_EQ(sides, 8);
    }
}

TEST_F(ShapeFormModelsTest, HugeCountsAreRefusedWithTheBeep) {
    PolygonFormModel polygon;
    polygon.numSides = 1000000000;
    polygon.OnCreate();
    StarFormModel star;
    star.numPoints = kMaxShapeCount + 1;
    star.OnCreate();
    // CreateAt is a second way to build a star and must keep the same limit, which makes three
    // refusals and three beeps.
    star.CreateAt({1, 1}, true);
    EXPECT_EQ(beeps.size(), 3u);
    EXPECT_EQ(doc.GetCadLayerManager().GetObjectCount(), 0);
    EXPECT_EQ(UndoCount(), 0);
    // The spin stops at the cap too.
    polygon.numSides = kMaxShapeCount;
    // A negative step counts up and a positive one down: at the cap -1 changes nothing and 1 gives
    // the cap less one.
    polygon.StepCount(-1);
    EXPECT_EQ(polygon.numSides, kMaxShapeCount);
    polygon.StepCount(1);
    EXPECT_EQ(polygon.numSides, kMaxShapeCount - 1);
}

TEST_F(ShapeFormModelsTest, BadProfileValuesFallBackToDefaults) {
    // The values are written before any form exists, because the constructors read them. Each bad
    // one is replaced by itself: a width of -3 becomes 10 and an anchor index of 7 becomes 4.
    WriteProfileString("CreateRectangle", "Width", "-3");
    WriteProfileString("CreateRectangle", "Height", "inf");
    WriteProfileInt("CreateRectangle", "AnchorIndex", 7);
    WriteProfileString("CreateRectangle", "AnchorXPos", "nan");
    WriteProfileString("uiPolygonForm", "Radius", "nan");
    WriteProfileInt("uiPolygonForm", "NumSides", 1000000000);
    WriteProfileString("uiStarForm", "InnerRadiusPercentD", "250");
    WriteProfileString("uiCircleForm", "CentreXPos", "12.5");
    RectangleEllipseFormModel rect(true);
    EXPECT_EQ(rect.width, 10);
    EXPECT_EQ(rect.height, 10);
    EXPECT_EQ(rect.anchorIndex, 4);
    EXPECT_EQ(rect.anchorX, 0);
    PolygonFormModel polygon;
    EXPECT_EQ(polygon.radius, 1);
    EXPECT_EQ(polygon.numSides, 5);
    StarFormModel star;
    EXPECT_EQ(star.innerRadiusPercent, 50);
    CCircleFormModel circle;
    EXPECT_EQ(circle.centreX, 12.5);  // a good value is taken
}

TEST_F(ShapeFormModelsTest, OpeningClearsAnUneditableSelectionAndClosingHandsBack) {
    auto line = std::make_unique<vdContour>(-1, 0.001);
    line->AppendPoint(0, 0);
    line->LineTo(gePoint2{5, 1});
    vcCadObject* raw = vcDrawingFormModel::AddNewShape(doc, std::make_unique<vcCadContour>(std::move(line)), 1, true);
    ASSERT_NE(raw, nullptr);
    {
        // The inner scope makes the form's destructor run before the final check, which expects
        // the select tool back.
        CCircleFormModel form;
        // Constructing the form leaves the select tool active; it is InitDialog that switches to
        // the circle tool.
        EXPECT_TRUE(doc.IsSelectToolActive(-1));
        form.InitDialog();
        EXPECT_TRUE(doc.GetSelection()->IsEmpty());
        EXPECT_TRUE(doc.IsToolActive("vcDrawCircleTool"));
        EXPECT_EQ(form.CreateCaption(), kCreateCaptionId);
    }
    EXPECT_TRUE(doc.IsSelectToolActive(0));  // its tool was still active
}

}  // namespace unity_vcShapeFormModelsTest

namespace unity_vcShapeFormModelsTest {

// The form's last-used values as an independent INI reader sees the file.
TEST(ShapeFormProfile, StarValuesReadBackByConfigparser) {
    TP_REQUIRE_PYTHON_MODULE("configparser");
    char dir[] = "/tmp/tp_star_profile_XXXXXX";
    // mkdtemp writes the chosen name over the X's, so dir has to be a writable array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/profile.ini";
    {
        utIniProfile profile(path);
        utIniProfileShell shell(profile);
        // The scoped shell is destroyed first, before the shell and profile it refers to, and all
        // three are gone before Python reads the file.
        utScopedAppShell installed(shell);
        StarFormModel star;
        star.radius = 12.5;
        star.centreX = -3;
        star.numPoints = 7;
        star.innerRadiusPercent = 40;
        star.OnCreate();  // writes before anything is built, document or not
    }
    const tp::testing::ProcessResult res = tp::testing::RunPython(
        "import configparser, sys\n"
        "c = configparser.ConfigParser(interpolation=None)\n"
        "c.read(sys.argv[1] if len(sys.argv) > 1 else sys.stdin.readline().strip())\n"
        "s = c['uiStarForm']\n"
        "print(s['Radius'], s['CentreXPos'], s['NumPoints'], s['InnerRadiusPercentD'])\n",
        path + "\n");
    // rmdir removes only an empty directory, so the file goes first; both go before the
    // assertions, so a failed run leaves nothing behind.
    std::remove(path.c_str());
    rmdir(dir);
    ASSERT_EQ(res.exitCode, 0) << res.out;
    EXPECT_EQ(res.out, "12.5000000000 -3.0000000000 7 40.0000000000\n");
}

}  // namespace unity_vcShapeFormModelsTest
