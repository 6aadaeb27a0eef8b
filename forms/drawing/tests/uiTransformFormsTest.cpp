// The move, size, rotate and mirror forms offscreen, by control id: typing
// reaching the model, the size form's proportions, the enabled states that
// follow the selection, one undo step per button, and a picture of each form.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstdlib>

#include "../../../design/tests/vcDistortTestSupport.h"
#include "../core/tests/uiLayerTestSupport.h"
#include "uiFormTestControls.h"
#include "uiTransformForms.h"
#include "vcCadContour.h"
#include "vcViewTools.h"

namespace unity_uiTransformFormsTest {

using namespace uiFormTestControls;

namespace {

// QTest delivers the press and release before it returns, so the form's handlers have already run
// when the next expectation is checked.
void Click(QWidget& form, int id) { QTest::mouseClick(Control<QAbstractButton>(form, id), Qt::LeftButton); }

// An empty or unreadable field also gives 0 here, so the test that expects an emptied field looks
// at the text itself.
double Shown(QWidget& form, int id) { return Control<QLineEdit>(form, id)->text().toDouble(); }

// Gives each test a fresh document holding one selected rectangle, 10 wide and 4 high with its
// bottom left corner at the origin. The expected numbers in the tests are worked out from that
// shape.
class TransformFormsTest : public uiLayerTest::LayerDocumentTest {
protected:
    // The base class's document is dropped before the view tools are registered, so the document
    // under test is created with those tools already known. Keep that order when adding set-up
    // steps.
    void SetUp() override {
        LayerDocumentTest::SetUp();
        vcResetTransformFormValues();
        doc.reset();
        vcRegisterViewTools();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        // The fixture keeps this plain pointer for reading the box and never deletes the object
        // after handing it to the layer. It must not be used once the document is gone.
        rect = new vcCadContour(vcTest::Rectangle(0, 0, 10, 4));
        Layers().GetActiveLayer()->AddObject(rect, true);
        doc->GetSelection()->Add(rect, true, false);
    }
    void TearDown() override {
        // The form values live outside the forms, so a test that switches proportions off would
        // otherwise change what the next test starts with.
        vcResetTransformFormValues();
        LayerDocumentTest::TearDown();
    }
    // Read anew on every call, so it gives the geometry after the latest button press. Copy the
    // result to compare before and after.
    geBox2 Box() { return rect->GetBoundingBox(); }
    vcCadContour* rect = nullptr;
};

class ScreenshotTransformForms : public TransformFormsTest {};

}  // namespace

TEST_F(TransformFormsTest, SizeFormKeepsProportionsUntilUnchecked) {
    SizeForm form;
    form.OnInitDialog();
    EXPECT_EQ(Control<QLabel>(form, 1069)->text(), "mm");
    EXPECT_DOUBLE_EQ(Shown(form, 1096), 10);
    EXPECT_DOUBLE_EQ(Shown(form, 1097), 4);
    EXPECT_TRUE(Control<QCheckBox>(form, 1000)->isChecked());
    Click(form, 1092);  // bottom left stays
    Type(form, 1096, "20");
    // The rectangle's ratio is 10 to 4, so a width of 20 gives a height of 20 * 4 / 10 = 8.
    EXPECT_DOUBLE_EQ(Shown(form, 1097), 8);
    EXPECT_EQ(Control<QLineEdit>(form, 1096)->text(), "20");  // the typing is left alone
    Click(form, 1);
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_NEAR(Box().MaxX, 20, 1e-9);
    EXPECT_NEAR(Box().MaxY, 8, 1e-9);
    EXPECT_NEAR(Box().MinX, 0, 1e-9);

    Click(form, 1000);  // proportions off: the height alone
    // Unchecking reaches the shared values at once, without Apply.
    EXPECT_FALSE(vcTransformFormValues().sizeKeepProportions);
    Type(form, 1097, "2");
    // With proportions off the width stays at the 20 applied before, although the height was typed
    // as 2.
    EXPECT_DOUBLE_EQ(Shown(form, 1096), 20);
    Click(form, 1);
    EXPECT_NEAR(Box().MaxX, 20, 1e-9);
    EXPECT_NEAR(Box().MaxY, 2, 1e-9);
    // Zero disables apply.
    Type(form, 1096, "0");
    EXPECT_FALSE(Control<QPushButton>(form, 1)->isEnabled());
}

TEST_F(TransformFormsTest, MoveFormFollowsModeAndSelection) {
    MoveForm form;
    form.OnInitDialog();
    // The centre of 0 to 10 is 5, the starting anchor's X.
    EXPECT_DOUBLE_EQ(Shown(form, 1096), 5);  // the centre
    EXPECT_TRUE(Control<QRadioButton>(form, 1567)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(form, 1094)->isChecked());
    Click(form, 1090);  // top left (0, 4)
    EXPECT_DOUBLE_EQ(Shown(form, 1096), 0);
    EXPECT_DOUBLE_EQ(Shown(form, 1097), 4);
    EXPECT_TRUE(Control<QRadioButton>(form, 1567)->isChecked());  // two radio groups
    Type(form, 1096, "30");
    Click(form, 1);
    // The top left anchor goes from X 0 to 30 and Y is left at 4, so the whole box shifts by 30
    // and its left edge lands on 30.
    EXPECT_NEAR(Box().MinX, 30, 1e-9);
    EXPECT_EQ(UndoCount(), 1);
    Click(form, 1568);  // by distance: anchors off, fields 0
    EXPECT_FALSE(Control<QRadioButton>(form, 1090)->isEnabled());
    EXPECT_DOUBLE_EQ(Shown(form, 1096), 0);
    Type(form, 1097, "-1.5");
    Click(form, 1);
    // The first move changed X alone, so the bottom edge was still at 0 and a distance of -1.5
    // puts it at -1.5.
    EXPECT_NEAR(Box().MinY, -1.5, 1e-9);
    // No selection: the fields empty and everything off.
    doc->GetSelection()->Clear();
    EXPECT_TRUE(Control<QLineEdit>(form, 1096)->text().isEmpty());
    EXPECT_FALSE(Control<QLineEdit>(form, 1096)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(form, 1)->isEnabled());
    EXPECT_FALSE(Control<QRadioButton>(form, 1567)->isEnabled());
}

TEST_F(TransformFormsTest, RotateAndMirrorButtons) {
    {
        // The inner scope destroys the rotate form before the mirror form is made, so just one
        // form follows the document at a time.
        RotateForm form;
        form.OnInitDialog();
        EXPECT_DOUBLE_EQ(Shown(form, 1107), 0);
        Type(form, 1107, "90");
        Click(form, 1);
        // A quarter turn swaps the sides: 10 by 4 becomes 4 by 10.
        EXPECT_NEAR(Box().XLength(), 4, 1e-9);
        EXPECT_NEAR(Box().YLength(), 10, 1e-9);
    }
    MirrorForm form;
    form.OnInitDialog();
    EXPECT_TRUE(Control<QCheckBox>(form, 1113)->isEnabled());
    const geBox2 before = Box();
    Click(form, 1111);  // to the right, touching (the copy needs a design view: see the model's tests)
    EXPECT_NEAR(Box().MinX, before.MaxX, 1e-9);
    // One step comes from the rotation and one from the mirroring; ticking the copy box afterwards
    // is not part of this count.
    EXPECT_EQ(UndoCount(), 2);
    Click(form, 1113);
    EXPECT_TRUE(Control<QCheckBox>(form, 1113)->isChecked());
    doc->GetSelection()->Clear();
    EXPECT_FALSE(Control<QPushButton>(form, 1110)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(form, 1113)->isEnabled());
}

TEST_F(ScreenshotTransformForms, EachForm) {
    std::vector<std::pair<const char*, std::unique_ptr<uiTransformFormBase>>> forms;
    forms.emplace_back("move", std::make_unique<MoveForm>());
    forms.emplace_back("size", std::make_unique<SizeForm>());
    forms.emplace_back("rotate", std::make_unique<RotateForm>());
    forms.emplace_back("mirror", std::make_unique<MirrorForm>());
    // All four forms stay alive in the vector until the test ends, so each is initialised while
    // the earlier ones still exist. The form's name in the messages tells which one failed.
    for (auto& [name, form] : forms) {
        form->OnInitDialog();
        const QImage picture = form->grab().toImage();
        EXPECT_FALSE(picture.isNull()) << name;
        const char* dir = std::getenv("TP_ARTIFACT_DIR");
        // Without the environment variable the test still proves that each form can be drawn; it
        // just writes no files.
        if (!dir) continue;
        QDir().mkpath(dir);
        EXPECT_TRUE(picture.save(QString(dir) + "/transform-form-" + name + ".png"));
    }
}

}  // namespace unity_uiTransformFormsTest
