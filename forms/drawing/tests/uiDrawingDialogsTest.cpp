// The property dialogs and the snapping dialog offscreen, by control id, and the
// commands the drawing forms register.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "uiFormTestControls.h"
#include "../../../design/tests/vcBitmapTestSupport.h"
#include "../core/tests/uiLayerTestSupport.h"
#include "MainFrame.h"
#include "apCommandChecks.h"
#include "uiCommandRouter.h"
#include "uiDrawingForms.h"
#include "uiPropertyDialogs.h"
#include "uiSnappingDialog.h"
#include "utEditField.h"
#include "vcCadBitmap.h"
#include "vcGuideLine.h"
#include "vcSnapGrid.h"
#include "vcSnapManager.h"

namespace unity_uiDrawingDialogsTest {

namespace {

using uiFormTestControls::Control;

// The guide dialog's shared values and the snap manager outlive a single test, so both are reset
// before and after each one. Without that, a setting changed here would become the starting state
// of a later test.
class DrawingDialogsTest : public uiLayerTest::LayerDocumentTest {
protected:
    void SetUp() override {
        LayerDocumentTest::SetUp();
        uiGuideDialogModel::ResetShared();
        vcSnapManager::ResetForTests();
    }
    void TearDown() override {
        vcSnapManager::ResetForTests();
        uiGuideDialogModel::ResetShared();
        LayerDocumentTest::TearDown();
    }
};

}  // namespace

TEST_F(DrawingDialogsTest, BitmapSliderSetsTheFadeLive) {
    vcCadBitmap bitmap(vcTest::FourColourImage(4, 4), gePoint2(0, 0), 10, 10, "photo");
    bitmap.SetBrightness(115);
    uiBitmapPropertiesDialog dialog(&bitmap);
    QSlider* slider = Control<QSlider>(dialog, 1720);
    EXPECT_EQ(slider->value(), 50);
    EXPECT_EQ(Control<QLabel>(dialog, 1722)->text(), "50 %");
    // The level is the percentage of 230, cut down to a whole number: 52 % is 119.6 and gives 119,
    // 53 % is 121.9 and gives 121. Rounding would give 120 and 122, so these two cases tell the
    // methods apart.
    for (const auto& [percent, level] : {std::pair{52, 119}, std::pair{53, 121}, std::pair{100, 230}, std::pair{0, 0}}) {
        slider->setValue(percent);
        EXPECT_EQ(bitmap.GetBrightness(), level) << percent;
    }
    EXPECT_EQ(Control<QLabel>(dialog, 1722)->text(), "0 %");
}

TEST_F(DrawingDialogsTest, NodeDialogCountsAnyEditAsAChange) {
    uiNodePropertiesDialog dialog(12.5, -3);
    QLineEdit* x = Control<QLineEdit>(dialog, 1511);
    QPushButton* ok = Control<QPushButton>(dialog, 1);
    EXPECT_FALSE(ok->isEnabled());
    const QString shown = x->text();
    // With the whole text selected, the next key replaces it instead of adding to it.
    x->selectAll();
    QTest::keyClicks(x, "7");
    x->selectAll();
    QTest::keyClicks(x, shown);  // typed back: still a change
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(dialog.IsChanged());
    // "inf" (what the calculator answers for 171!) gives no value: refused, not read as 0.
    Control<QLineEdit>(dialog, 1513)->setText("inf");
    // The message is what proves the refusal: Rejected is also the result of a dialog that was
    // never closed. Y keeps the -3 it was opened with.
    ok->click();
    EXPECT_EQ(appShell.Messages().size(), 1u);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.Y(), -3);
    // A typed 0 is a proper value and must be accepted, unlike text that yields no number.
    Control<QLineEdit>(dialog, 1513)->setText("0");
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(x->text(), shown);
    EXPECT_EQ(dialog.X(), 12.5);
    EXPECT_EQ(dialog.Y(), 0);
}

TEST_F(DrawingDialogsTest, GuideDialogCopiesAtASpacing) {
    vcGuideLine* guide = doc->AddGuideLine(std::make_unique<vcGuideLine>(10.0, 0.0, 90.0), nullptr, false);
    uiGuidePropertiesDialog dialog(doc.get(), nullptr, guide);
    EXPECT_FALSE(Control<QWidget>(dialog, 1139)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(dialog, 1537)->isEnabled());
    Control<QRadioButton>(dialog, 1535)->click();
    EXPECT_TRUE(Control<QWidget>(dialog, 1537)->isEnabled());
    Control<QLineEdit>(dialog, 1005)->setText("5");
    Control<QLineEdit>(dialog, 1537)->setText("1000");
    // The count is capped and the field rewritten to match: 1000 becomes 999, and with the guide
    // already there the manager then holds 1000.
    Control<QPushButton>(dialog, 1026)->click();
    EXPECT_EQ(Control<QLineEdit>(dialog, 1537)->text(), "999");
    EXPECT_EQ(doc->GetGuideLineManager()->GetCount(), 1000);
    Control<QLineEdit>(dialog, 1537)->setText("0");
    // The step starts from 1 rather than from the typed 0, so one step up shows 2.
    Control<QSpinBox>(dialog, 1538)->stepUp();
    EXPECT_EQ(Control<QLineEdit>(dialog, 1537)->text(), "2");

    // Typed key by key as a user would, because setText does not emit QLineEdit's textEdited
    // signal. The edit is what brings button 1139 to life, which was disabled when the dialog
    // opened.
    QLineEdit* position = Control<QLineEdit>(dialog, 1531);
    position->selectAll();
    QTest::keyClicks(position, "30");
    EXPECT_TRUE(Control<QWidget>(dialog, 1139)->isEnabled());
    Control<QPushButton>(dialog, 1139)->click();
    EXPECT_EQ(guide->GetPoint().x, 30);
}

TEST_F(DrawingDialogsTest, SnappingDialogBindsTheLiveSettings) {
    // The grid starts visible, snapping and with a positive spacing, so that the last click below
    // really switches it off.
    vcSnapGrid* grid = doc->GetSnapGrid();
    grid->SetVisible(true);
    grid->SetSnapOn(true);
    grid->SetSpacing(10);
    uiSnappingDialog dialog;
    QCheckBox* geometry = Control<QCheckBox>(dialog, 1564);
    EXPECT_TRUE(Control<QWidget>(dialog, 1549)->isEnabled());
    geometry->click();
    EXPECT_FALSE(vcSnapManager::Get().Settings().snapGeometry);
    EXPECT_FALSE(Control<QWidget>(dialog, 1549)->isEnabled());
    // Set directly because click() does nothing on a disabled button, and this box was disabled by
    // the geometry click just above.
    Control<QCheckBox>(dialog, 1549)->setChecked(false);
    Control<QLineEdit>(dialog, 1561)->setText("120");
    // One click reads all the controls back, so the ends box and the typed angle take effect with
    // it. The angle of 120 is over the limit of 90, so the setting stays at 15 and the edit shows
    // 15 again.
    Control<QCheckBox>(dialog, 1563)->click();
    EXPECT_EQ(vcSnapManager::Get().Settings().constraintAngle, 15);
    EXPECT_EQ(ParseEditDouble(Control<QLineEdit>(dialog, 1561)->text().toStdString()), 15);
    EXPECT_FALSE(vcSnapManager::Get().GeomSnap().snapEnds);  // live before OK
    Control<QCheckBox>(dialog, 1554)->click();  // the grid off: no spacing edit
    EXPECT_FALSE(grid->IsVisible());
    EXPECT_FALSE(Control<QWidget>(dialog, 1556)->isEnabled());
}

TEST_F(DrawingDialogsTest, CommandsSurviveTheRouterAndF4BeepsWithoutADocument) {
    uiRegisterDrawingForms();
    MainFrame frame;
    InstallCommandRouter(frame);
    std::vector<std::string> beeps;
    apSetBeepHook([&](int hz, int ms) { beeps.push_back(std::to_string(hz) + "/" + std::to_string(ms)); });
    // Starts at a level other than the expected one, so the first lookup has to fill it in for the
    // check to pass.
    apCommandLevel level = apCommandLevel::Application;
    for (int id : {33259, 33151}) {
        ASSERT_NE(uiGetCommandRouter().Routes().Find(id, &level), nullptr) << id;
        EXPECT_EQ(level, apCommandLevel::MainFrame) << id;
    }
    RunSnappingDialog();  // no document host: a beep, no dialog
    EXPECT_EQ(beeps, (std::vector<std::string>{"3000/250"}));
    // The router was installed on the local frame and the beep hook refers to the local list, so
    // both are taken down before those go out of scope.
    UninstallCommandRouter();
    apSetBeepHook(nullptr);
}

}  // namespace unity_uiDrawingDialogsTest
