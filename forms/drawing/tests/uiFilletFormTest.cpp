// The fillet and trim forms offscreen, by control id: values reaching the
// models the tools read, the caption toggle, and the values written on close.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <string>
#include <vector>

#include "tpFormLayoutCheck.h"
#include "uiFormTestControls.h"
#include "../core/tests/uiLayerTestSupport.h"
#include "uiFilletForm.h"
#include "uiTrimForm.h"
#include "utProfile.h"
#include "vcHandleEditTool.h"
#include "vcViewShell.h"
#include "vcViewTools.h"

namespace unity_uiFilletFormTest {

namespace {

using uiFormTestControls::Control;

// Both models keep values in static members that outlive a form, so the fixture resets them before
// and after each test.
class EditingFormsTest : public uiLayerTest::LayerDocumentTest {
protected:
    void SetUp() override {
        LayerDocumentTest::SetUp();
        vcFilletFormModel::ResetForTests();
        vcTrimFormModel::autoJoinVectors = true;
        // The base fixture's document is dropped first and a new one made once the tools are
        // registered, so the forms work on a document created with both tool sets known.
        doc.reset();
        vcRegisterViewTools();
        vcRegisterHandleTools();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
    }
    void TearDown() override {
        vcFilletFormModel::ResetForTests();
        vcTrimFormModel::autoJoinVectors = true;
        LayerDocumentTest::TearDown();
    }
};

}  // namespace

TEST_F(EditingFormsTest, FilletFormHandsRadiusAndTypeToTheToolAndWritesThemOnClose) {
    {
        // The inner scope destroys this form before the profile is read and a second form is
        // opened.
        uiFilletForm form;
        form.OnInitDialog();
        EXPECT_TRUE(doc->IsToolActive("vcFilletTool"));
        EXPECT_EQ(Control<QLineEdit>(form, uiFilletForm::kRadius)->text().toDouble(), 5.0);
        EXPECT_TRUE(Control<QRadioButton>(form, 1883)->isChecked());
        QLineEdit* radius = Control<QLineEdit>(form, uiFilletForm::kRadius);
        radius->selectAll();
        // With the old text selected, typing replaces it: the field reads 3, not 53.
        QTest::keyClicks(radius, "3");
        // On the indicator: a radio button answers only over its indicator and text.
        QTest::mouseClick(Control<QRadioButton>(form, 1884), Qt::LeftButton, {}, QPoint(6, 10));
        EXPECT_EQ(form.Model().filletType, 1);
        // Type 1 turns the radius into a size by the square root of two: 3 × 1.41421 = 4.2426.
        EXPECT_NEAR(form.Model().GetFilletSize(), 4.2426, 1e-4);
        QTest::mouseClick(Control<QPushButton>(form, uiFilletForm::kClose), Qt::LeftButton);
    }
    // The default of -1 is no valid type here, so a missing entry fails instead of passing for a
    // stored one.
    EXPECT_EQ(GetProfileInt("uiFilletForm", "FilletType", -1), 1);
    EXPECT_NEAR(std::stod(GetProfileString("uiFilletForm", "FilletRadius", "0")), 3.0, 1e-9);
    uiFilletForm again;
    again.OnInitDialog();
    // The radius comes back from the first form, while the type starts at button 1883 again
    // although 1 was stored.
    EXPECT_EQ(again.Model().GetRadius(), 3.0);
    EXPECT_TRUE(Control<QRadioButton>(again, 1883)->isChecked());
}

TEST_F(EditingFormsTest, TrimFormCaptionTogglesTheSettingAndCloseWritesIt) {
    {
        uiTrimForm form;
        form.OnInitDialog();
        EXPECT_TRUE(doc->IsToolActive("vcTrimTool"));
        QCheckBox* box = Control<QCheckBox>(form, uiTrimForm::kAutoJoin);
        EXPECT_TRUE(box->isChecked());  // no stored value: on
        // The caption is a label of its own, so this click shows that it passes the toggle on to
        // the box and to the static setting.
        QTest::mouseClick(Control<QLabel>(form, uiTrimForm::kAutoJoinCaption), Qt::LeftButton);
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(vcTrimFormModel::autoJoinVectors);
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_TRUE(vcTrimFormModel::autoJoinVectors);
        // The third toggle (off, on, off) leaves the setting off, so the 0 expected below differs
        // from the form's starting state and from the -1 default.
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(form, uiTrimForm::kClose), Qt::LeftButton);
    }
    EXPECT_EQ(GetProfileInt("uiTrimForm", "AutoJoinVectors", -1), 0);
}

// The trim form's hints ran past the form's edge on one line each.
TEST_F(EditingFormsTest, FilletAndTrimFormsShowTheirWholeTextsWithoutOverlaps) {
    uiFilletForm fillet;
    fillet.OnInitDialog();
    // Comparing with an empty list, not just testing for emptiness, makes a failure print the
    // faults found.
    EXPECT_EQ(tpFormLayoutCheck::Faults(fillet), std::vector<std::string>{});
    uiTrimForm trim;
    trim.OnInitDialog();
    EXPECT_EQ(tpFormLayoutCheck::Faults(trim), std::vector<std::string>{});
}

}  // namespace unity_uiFilletFormTest
