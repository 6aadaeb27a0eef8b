// The pocket form on a real main frame and a real document, offscreen, driven by
// control id: command 33029, list 1459 keeping its stored index after its texts
// change, and the refresh rules (1001 always enabled, 1461/1459 with raster,
// 1005 with ramping). A screenshot of the form runs under xvfb-run.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <memory>

#include "CCalcEdit.h"
#include "../core/tests/uiTapercutFormTestSupport.h"
#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "rsStringTable.h"
#include "uiCommandRouter.h"
#include "uiJobFormControls.h"
#include "uiPocketMachineForm.h"
#include "uiToolpathFormWindowTest.h"
#include "utProfile.h"

namespace unity_uiPocketMachineFormTest {

namespace {

using uiToolpathFormWindowTest::Control;
using uiToolpathFormWindowTest::Pump;

QString Str(unsigned id) { return QString::fromStdString(rsGetString(id)); }

class PocketFormWindowTest : public uiToolpathFormWindowTest::FormWindowTest {
protected:
    uiPocketMachineForm* RunCommand() {
        uiGetCommandRouter().Execute(uiPocketMachineForm::kCommand);
        Pump();
        return qobject_cast<uiPocketMachineForm*>(CurrentForm());
    }
};

}  // namespace

TEST_F(PocketFormWindowTest, TheCommandShowsTheNormalPocketWithItsTextsAndRefreshRules) {
    OpenDocument();
    uiPocketMachineForm* form = RunCommand();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(frame->ToolpathToolbox()->GetCurrentFormGroup()->caption, Str(352));
    EXPECT_EQ(Control<QLineEdit>(form, 1047)->text(), QString("Pocket 1"));
    EXPECT_EQ(Control<QLabel>(form, 1188)->text(), Str(258));
    EXPECT_EQ(Control<QLabel>(form, 1191)->text(), Str(257));
    EXPECT_TRUE(Control<QWidget>(form, 1001)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(form, 1)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(form, 1000)->isVisible());
    EXPECT_FALSE(Control<QWidget>(form, 1459)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(form, 1005)->isEnabled());
    auto* pass = Control<QComboBox>(form, 1459);
    ASSERT_EQ(pass->count(), 3);
    EXPECT_EQ(pass->itemText(0), Str(490));
    EXPECT_EQ(pass->itemText(2), Str(492));
    EXPECT_EQ(pass->currentIndex(), PROFILE_LAST);  // the record's default kept

    form->PocketModel().pocketTool = uiDrillFormTestSupport::Cutter(6, 3);
    form->OnSelectionChanged();
    EXPECT_TRUE(Control<QWidget>(form, 1)->isEnabled());
    Click(form, 1455);
    EXPECT_TRUE(Control<QWidget>(form, 1459)->isEnabled());
    EXPECT_TRUE(Control<QWidget>(form, 1461)->isEnabled());
    Click(form, 1460);
    EXPECT_TRUE(Control<QWidget>(form, 1005)->isEnabled());
    Click(form, 1001);  // the clearance tool in use, none chosen: no Calculate
    EXPECT_EQ(Control<QLabel>(form, 1191)->text(), Str(258));
    EXPECT_TRUE(Control<QWidget>(form, 1179)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(form, 1)->isEnabled());
    EXPECT_TRUE(Control<QWidget>(form, 1001)->isEnabled());
}

TEST_F(PocketFormWindowTest, ANegativeAllowanceStaysNegativeAndANegativeDepthIsRefused) {
    OpenDocument();
    uiPocketMachineForm* form = RunCommand();
    ASSERT_NE(form, nullptr);
    Control<QLineEdit>(form, 1463)->setText("-0.5");
    Control<QLineEdit>(form, 1183)->setText("-3");
    EXPECT_FALSE(AcceptEditValues(form));
    ASSERT_EQ(shell.texts.size(), 1u);
    EXPECT_EQ(shell.texts[0], "Cut Depth (C): the value must not be negative (-3).");
    Control<QLineEdit>(form, 1183)->setText("3");
    EXPECT_TRUE(AcceptEditValues(form));
    form->DoDataExchange(true);
    EXPECT_DOUBLE_EQ(form->PocketModel().record.Allowance, -0.5);
    EXPECT_DOUBLE_EQ(form->PocketModel().record.CutDepth, 3);
}

TEST(Screenshot, PocketMachineForm) {
    uiToolpathFormWindowTest::SaveFormScreenshot(uiPocketMachineForm::kCommand, "pocket-form.png", {1000, 1300},
                                                 [](QWidget* shown) {
        if (auto* form = qobject_cast<uiPocketMachineForm*>(shown)) {
            uiPocketMachineFormModel& m = form->PocketModel();
            m.pocketTool = uiDrillFormTestSupport::Cutter(6, 3);
            m.record.DoRasterClearance = true;
            form->DoDataExchange(false);
            form->OnSelectionChanged();
        }
    });
}

}  // namespace unity_uiPocketMachineFormTest
