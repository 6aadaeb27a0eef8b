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
#include "mcToolpathManager.h"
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

// Expected texts are taken from the string table by id, so rewording a string does not break these
// tests.
QString Str(unsigned id) { return QString::fromStdString(rsGetString(id)); }

class PocketFormWindowTest : public uiToolpathFormWindowTest::FormWindowTest {
protected:
    // Null when the command left another form, or none, as the current one; the tests assert on it
    // before touching a control.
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
    // 258 is the text for a tool that is needed but not chosen, 257 for a clearance tool that is
    // not in use. Label 1191 moves from 257 to 258 further down, once 1001 is clicked.
    EXPECT_EQ(Control<QLabel>(form, 1188)->text(), Str(258));
    EXPECT_EQ(Control<QLabel>(form, 1191)->text(), Str(257));
    EXPECT_TRUE(Control<QWidget>(form, 1001)->isEnabled());
    // Control 1 is Calculate, which stays off until the pocket has a tool.
    EXPECT_FALSE(Control<QWidget>(form, 1)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(form, 1000)->isVisible());
    EXPECT_FALSE(Control<QWidget>(form, 1459)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(form, 1005)->isEnabled());
    auto* pass = Control<QComboBox>(form, 1459);
    ASSERT_EQ(pass->count(), 3);
    EXPECT_EQ(pass->itemText(0), Str(490));
    EXPECT_EQ(pass->itemText(2), Str(492));
    EXPECT_EQ(pass->currentIndex(), PROFILE_LAST);  // the record's default kept

    // The tool is put straight into the model without the tool chooser, so the form has to be told
    // through OnSelectionChanged before its buttons follow.
    form->PocketModel().pocketTool = uiDrillFormTestSupport::Cutter(6, 3);
    form->OnSelectionChanged();
    EXPECT_TRUE(Control<QWidget>(form, 1)->isEnabled());
    // Raster on: the pass list 1459, disabled above, and 1461 open together.
    Click(form, 1455);
    EXPECT_TRUE(Control<QWidget>(form, 1459)->isEnabled());
    EXPECT_TRUE(Control<QWidget>(form, 1461)->isEnabled());
    // Ramping on: its distance field 1005 opens.
    Click(form, 1460);
    EXPECT_TRUE(Control<QWidget>(form, 1005)->isEnabled());
    Click(form, 1001);  // the clearance tool in use, none chosen: no Calculate
    EXPECT_EQ(Control<QLabel>(form, 1191)->text(), Str(258));
    EXPECT_TRUE(Control<QWidget>(form, 1179)->isEnabled());
    // Calculate goes off again although the pocket tool is still there, since the option now asks
    // for a second tool. 1001 itself stays enabled, so the user can take the option back.
    EXPECT_FALSE(Control<QWidget>(form, 1)->isEnabled());
    EXPECT_TRUE(Control<QWidget>(form, 1001)->isEnabled());
}

TEST_F(PocketFormWindowTest, ANegativeAllowanceStaysNegativeAndANegativeDepthIsRefused) {
    OpenDocument();
    uiPocketMachineForm* form = RunCommand();
    ASSERT_NE(form, nullptr);
    // Both fields get a negative value at once. Just one message may follow, the one for the
    // depth, which shows that the sign of the allowance is accepted.
    Control<QLineEdit>(form, 1463)->setText("-0.5");
    Control<QLineEdit>(form, 1183)->setText("-3");
    EXPECT_FALSE(AcceptEditValues(form));
    ASSERT_EQ(shell.texts.size(), 1u);
    EXPECT_EQ(shell.texts[0], "Cut Depth (C): the value must not be negative (-3).");
    Control<QLineEdit>(form, 1183)->setText("3");
    EXPECT_TRUE(AcceptEditValues(form));
    // With true the exchange reads the controls into the record, with false it writes the record
    // to the controls. The allowance has to arrive as -0.5, neither clamped to 0 nor turned
    // positive.
    form->DoDataExchange(true);
    EXPECT_DOUBLE_EQ(form->PocketModel().record.Allowance, -0.5);
    EXPECT_DOUBLE_EQ(form->PocketModel().record.CutDepth, 3);
}

// Calculate refuses what no pocket on a 100 mm block can mean, by name and
// range (an allowance of -1e5 ran for 90 s and -1e6 never ended); the record
// keeps what it had.
TEST_F(PocketFormWindowTest, CalculateRefusesValuesPastTheirRangeByName) {
    OpenDocument();
    uiPocketMachineForm* form = RunCommand();
    ASSERT_NE(form, nullptr);
    form->PocketModel().pocketTool = uiDrillFormTestSupport::Cutter(6, 3);
    form->OnSelectionChanged();
    Click(form, 1455);  // raster: its angle field in use
    // Each row holds one value outside its field's range and the exact message, which quotes the
    // text as typed. 101 and 100001 lie just one past their upper limits, so a limit moved
    // outwards shows up here.
    const struct {
        int field;
        const char* typed;
        const char* message;
    } cases[] = {
        {1463, "-100000", "Allowance: \"-100000\" is not within -100 to 100."},
        {1463, "101", "Allowance: \"101\" is not within -100 to 100."},
        {1183, "100001", "Cut Depth (C): \"100001\" is not within 0 to 100000."},
        {1457, "720", "Raster Angle: \"720\" is not within -360 to 360."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared for each row, so the count of one below belongs to this row's click alone.
        shell.texts.clear();
        // The old text is put back at the end of the row. Otherwise an allowance of 101 would
        // still be in its field, and still out of range, when the depth row is tried.
        const QString before = Control<QLineEdit>(form, c.field)->text();
        Control<QLineEdit>(form, c.field)->setText(c.typed);
        Click(form, 1);
        ASSERT_EQ(shell.texts.size(), 1u);
        EXPECT_EQ(shell.texts[0], c.message);
        // A refusal leaves the form open for correcting the value and adds no toolpath.
        EXPECT_EQ(CurrentForm(), form);
        EXPECT_EQ(GetToolpathManager().GetCount(), 0);
        Control<QLineEdit>(form, c.field)->setText(before);
    }
    // None of the refused allowances reached the record: it still holds 0.
    EXPECT_DOUBLE_EQ(form->PocketModel().record.Allowance, 0);
}

TEST(Screenshot, PocketMachineForm) {
    uiToolpathFormWindowTest::SaveFormScreenshot(uiPocketMachineForm::kCommand, "pocket-form.png", {1000, 1300},
                                                 [](QWidget* shown) {
        // The callback is handed a plain QWidget, so the cast leaves any other form untouched.
        if (auto* form = qobject_cast<uiPocketMachineForm*>(shown)) {
            uiPocketMachineFormModel& m = form->PocketModel();
            m.pocketTool = uiDrillFormTestSupport::Cutter(6, 3);
            // Set in the record first, then written to the controls, then refreshed: the enabled
            // states in the picture follow from the raster choice and the tool, so the refresh
            // comes last.
            m.record.DoRasterClearance = true;
            form->DoDataExchange(false);
            form->OnSelectionChanged();
        }
    });
}

}  // namespace unity_uiPocketMachineFormTest
