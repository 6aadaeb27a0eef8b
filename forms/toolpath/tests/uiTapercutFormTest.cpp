// The V-carving form on a real main frame and a real document, offscreen, driven
// by control id: command 32894 with and without Ctrl, the stored cut direction,
// the clearance tool's texts (257, 258) and the flat depth's 261, and Calculate
// sending its notes (270, 127) through the shell's message seam. A screenshot of
// the form runs under xvfb-run.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../core/tests/uiTapercutFormTestSupport.h"
#include "uiToolpathFormWindowTest.h"
#include "CCalcEdit.h"
#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "apCommandChecks.h"
#include "apDocumentHost.h"
#include "dcDocumentShell.h"
#include "mcMaterialBlock.h"
#include "mcRotaryWrap.h"
#include "mcTapercutToolpath.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "mcToolpathPosData.h"
#include "rsStringTable.h"
#include "uiCommand.h"
#include "uiCommandRouter.h"
#include "uiJobFormControls.h"
#include "uiQtAppShell.h"
#include "uiTapercutForm.h"
#include "uiToolpathFormCommon.h"
#include "uiToolpathForms.h"
#include "utCommonControls.h"
#include "utDataFolders.h"
#include "utIniProfile.h"
#include "utMessageBox.h"
#include "utProfile.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadTool.h"

namespace unity_uiTapercutFormTest {

namespace {

using uiTapercutFormTestSupport::TapercutMill;
using uiTapercutFormTestSupport::TapercutVBit;

using uiToolpathFormWindowTest::Control;
using uiToolpathFormWindowTest::Pump;

// Texts are looked up by id, so the expectations move with the string table.
QString Str(unsigned id) { return QString::fromStdString(rsGetString(id)); }

class TapercutFormWindowTest : public uiToolpathFormWindowTest::FormWindowTest {
protected:
    // The contour goes into the active layer and is then selected, since the carving works on the
    // selection. The function must stay void for ASSERT_TRUE, which leaves only this helper: a
    // contour the layer refused is not selected, but the calling test runs on.
    void AddRect(double x0, double y0, double x1, double y1) {
        auto* object = new vcCadContour(tp::testing::MakeRing(tp::testing::MakeRect(x0, y0, x1, y1)));
        ASSERT_TRUE(doc->GetCadLayerManager().GetActiveLayer()->AddObject(object, true));
        doc->GetSelection()->Add(object, true, false);
    }
    // Null when another form, or none, is current. The tests also compare it with an earlier
    // pointer to see that a form stayed open.
    uiTapercutForm* Form() const {
        return qobject_cast<uiTapercutForm*>(CurrentForm());
    }
    uiTapercutForm* RunCommand() {
        uiGetCommandRouter().Execute(uiTapercutForm::kCommand);
        Pump();
        return Form();
    }
};

}  // namespace

TEST_F(TapercutFormWindowTest, TheCommandShowsTheFormStyledUnlessCtrlIsHeld) {
    OpenDocument();
    uiTapercutForm* form = RunCommand();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->InTaskPanel());
    EXPECT_EQ(frame->ToolpathToolbox()->GetCurrentFormGroup()->caption, Str(117));
    EXPECT_EQ(Control<QLineEdit>(form, 1047)->text(), QString("Tapercut 1"));
    EXPECT_EQ(Control<QLabel>(form, 1188)->text(), Str(258));
    EXPECT_FALSE(Control<QWidget>(form, 1188)->isEnabled());
    EXPECT_EQ(Control<QLabel>(form, 1189)->text(), Str(257));
    // While the flat bottom is off the depth field shows a text in place of a number, and it is
    // disabled so that nobody types over it.
    EXPECT_EQ(Control<QLineEdit>(form, 1183)->text(), Str(261));  // the flat bottom starts off
    EXPECT_FALSE(Control<QWidget>(form, 1183)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(form, 1000)->isEnabled());
    // Calculate needs a carving tool, and there is none yet.
    EXPECT_FALSE(Control<QWidget>(form, 1)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(form, 1001)->isVisible());
    // A new form has its group id from the start, before anything is calculated.
    EXPECT_FALSE(IsNilUuid(form->TapercutModel().groupId));

    // Here Ctrl is read when the command runs, so it is set before the second call and not before
    // a click.
    uiSetKeyboardModifiers(Qt::ControlModifier);
    uiTapercutForm* plain = RunCommand();
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->InTaskPanel());
}

TEST_F(TapercutFormWindowTest, AStoredCutDirectionOutOfRangeIsClampedIntoTheRadioPair) {
    OpenDocument();
    // The valid directions are 0 and 1, one for each radio button: 5 is brought down to 1, which
    // checks 1195, and -3 up to 0, which checks 1194.
    for (const auto& [stored, checked] : std::vector<std::pair<int, int>>{{5, 1195}, {-3, 1194}}) {
        SCOPED_TRACE(stored);
        // Written before the command runs, because the form takes the stored direction when it
        // opens.
        ProfileWriteInt("uiTapercutForm", "CutDirection", stored);
        uiTapercutForm* form = RunCommand();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(Control<QRadioButton>(form, checked)->isChecked());
        EXPECT_EQ(form->TapercutModel().clearance.CutDirection, checked == 1195 ? 1 : 0);
    }
}

TEST_F(TapercutFormWindowTest, TheClearanceToolTextsFollowTheFlatBottomAndTheOption) {
    OpenDocument();
    uiTapercutForm* form = RunCommand();
    ASSERT_NE(form, nullptr);
    form->TapercutModel().carvingTool = TapercutVBit(60);
    form->OnSelectionChanged();
    // With the flat bottom off, the carving tool is all that Calculate asks for.
    EXPECT_TRUE(Control<QWidget>(form, 1)->isEnabled());

    Click(form, 1181);  // flat bottom on: the last flat depth comes back
    EXPECT_TRUE(Control<QWidget>(form, 1000)->isEnabled());
    EXPECT_EQ(GetEditDouble(Control<QLineEdit>(form, 1183)), uiTapercutFormModel::kDefaultFlatDepth);
    QLineEdit* flat = Control<QLineEdit>(form, 1183);
    // A value other than the default, so that its return at the end of the test shows it was
    // remembered.
    flat->setText("2.5");
    Click(form, 1000);  // use the clearance tool, none chosen yet
    EXPECT_EQ(Control<QLabel>(form, 1189)->text(), Str(258));
    EXPECT_FALSE(Control<QWidget>(form, 1189)->isEnabled());
    EXPECT_TRUE(Control<QWidget>(form, 1179)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(form, 1180)->isEnabled());
    // With the flat bottom and the option both on, a second tool is required, and Calculate stays
    // off until it is chosen.
    EXPECT_FALSE(Control<QWidget>(form, 1)->isEnabled());

    // Choosing the tool puts its name in place of text 258 and opens the clearing choices that
    // were waiting for it.
    form->TapercutModel().clearanceTool = TapercutMill(6);
    form->OnSelectionChanged();
    EXPECT_EQ(Control<QLabel>(form, 1189)->text(), QString::fromStdString(form->TapercutModel().clearanceTool->GetName()));
    EXPECT_TRUE(Control<QWidget>(form, 1454)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(form, 1457)->isEnabled());  // raster angle only with raster
    Click(form, 1455);
    EXPECT_TRUE(Control<QWidget>(form, 1457)->isEnabled());
    EXPECT_TRUE(form->TapercutModel().clearance.DoRasterClearance);
    EXPECT_TRUE(Control<QWidget>(form, 1)->isEnabled());

    Click(form, 1181);  // flat bottom off: 261 shown, the option kept but the tool out of play
    EXPECT_EQ(flat->text(), Str(261));
    EXPECT_TRUE(form->TapercutModel().record.UseAreaClearTool);
    EXPECT_FALSE(Control<QWidget>(form, 1000)->isEnabled());
    EXPECT_EQ(Control<QLabel>(form, 1189)->text(), Str(257));
    EXPECT_FALSE(Control<QWidget>(form, 1454)->isEnabled());
    // With the flat bottom off the clearance tool no longer matters, so the carving tool alone is
    // enough again.
    EXPECT_TRUE(Control<QWidget>(form, 1)->isEnabled());
    // Switching back on brings the typed 2.5 and not the default depth.
    Click(form, 1181);
    EXPECT_EQ(GetEditDouble(flat), 2.5);
}

TEST_F(TapercutFormWindowTest, CalculateSendsItsNotesThroughTheShellAndKeepsTheFormWithCtrl) {
    OpenDocument();
    AddRect(10, 10, 50, 16);  // 6 mm wide: 3 mm deep at 90 degrees
    uiTapercutForm* form = RunCommand();
    ASSERT_NE(form, nullptr);
    uiTapercutFormModel& m = form->TapercutModel();
    m.carvingTool = TapercutVBit(90);
    m.clearanceTool = TapercutMill(8);
    m.record.DoFlatBottom = true;
    m.record.UseAreaClearTool = true;
    // Deeper than the 3 mm this rectangle allows, so the carving never reaches the flat bottom,
    // which is what note 270 reports.
    m.record.FlatDepth = 5;
    // The model was filled directly, so the controls have to be brought in line with it: a later
    // read from them would otherwise put their old values back.
    form->DoDataExchange(false);
    form->OnSelectionChanged();
    uiSetKeyboardModifiers(Qt::ControlModifier);
    Click(form, 1);
    Pump();
    ASSERT_EQ(Form(), form);
    ASSERT_EQ(GetToolpathManager().GetCount(), 1);
    const std::string units = " " + GetAppUnitsText();
    ASSERT_EQ(shell.texts.size(), 1u) << shell.texts.front();
    // The note names the flat depth asked for, 5.0, and then the depth reached, 3.0: half the
    // width of 6 divided by the tangent of half the 90 degree angle, 3 / 1.
    EXPECT_EQ(shell.texts[0], rsFormatMessage(270, "5.0" + units, "3.0" + units));
    // The model takes over the id of the toolpath it has just made, which ties the open form to
    // it.
    EXPECT_EQ(m.toolpathId, GetToolpathManager().GetToolpath(0)->GetId());
    // Calculate also stores the form's values as defaults for this kind of toolpath.
    EXPECT_TRUE(std::filesystem::exists(GetToolpathDefaultsFolder() + "/Tapercut.default"));

    // Thinner material than the carving: 127 asks (Cancel by default), nothing changes.
    ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 100, 100, 2, mcMBXYOrigin::BLC, {0, 0}, mcMBZOrigin::Z_TOP));
    // The block is now 2 mm thick and the carving 3 mm deep, so it would cut through. Both lists
    // are emptied so that index 0 is the first message of the next Calculate.
    shell.texts.clear();
    shell.types.clear();
    Control<QCheckBox>(form, 1181)->click();  // flat bottom off
    Click(form, 1);
    Pump();
    // Only the first and the last message are pinned down: the question comes first, and the
    // closing note 285 comes last.
    ASSERT_GE(shell.texts.size(), 1u);
    EXPECT_EQ(shell.types[0], 0x181u);
    EXPECT_EQ(shell.texts.back(), rsGetString(285));
    // Still the one toolpath from the first Calculate: the refused run neither added nor removed
    // any.
    EXPECT_EQ(GetToolpathManager().GetCount(), 1);
}

TEST_F(TapercutFormWindowTest, AnOlderCarvingWithoutAFormOfItsOwnOpensThisFormThroughItsEdit) {
    OpenDocument();
    utUuid group;
    CreateUuid(group);
    auto old = std::make_unique<mcTapercutToolpath>("Old sign", TapercutVBit(90), mcToolpathPosData(), nullptr);
    old->SetGroupId(group);
    // The manager takes ownership in the next step, so this plain pointer is how the test reaches
    // the toolpath afterwards; it is good for as long as the manager keeps it.
    mcToolpath* tp = old.get();
    ASSERT_TRUE(GetToolpathManager().AppendToolpath(std::move(old)));
    // The form has to open from the toolpath's own Edit, without the command being run.
    ASSERT_TRUE(tp->Edit());
    Pump();
    uiTapercutForm* form = Form();
    ASSERT_NE(form, nullptr);
    // Carrying the old toolpath's id marks the form as editing that toolpath and not starting a
    // new one.
    EXPECT_EQ(form->TapercutModel().toolpathId, tp->GetId());
    // Name and tool come from the toolpath, not from the defaults a new form would show, which
    // would be a numbered name and text 258.
    EXPECT_EQ(Control<QLineEdit>(form, 1047)->text(), QString("Old sign"));
    EXPECT_EQ(Control<QLabel>(form, 1188)->text(), QString::fromStdString(tp->GetTool()->GetName()));
    EXPECT_FALSE(Control<QCheckBox>(form, 1181)->isChecked());
}

TEST(Screenshot, TapercutForm) {
    uiToolpathFormWindowTest::SaveFormScreenshot(uiTapercutForm::kCommand, "tapercut-form.png", {1000, 1300},
                                                 [](QWidget* shown) {
        if (auto* form = qobject_cast<uiTapercutForm*>(shown)) {
            uiTapercutFormModel& m = form->TapercutModel();
            m.carvingTool = TapercutVBit(60);
            m.clearanceTool = TapercutMill(6);
            // The flat bottom and the clearance option are both switched on, since the clearing
            // controls would otherwise be greyed out and label 1189 would show 257 in place of the
            // tool's name.
            m.record.DoFlatBottom = true;
            m.record.UseAreaClearTool = true;
            // Record to controls first, then the refresh that sets the tool names and enabled
            // states.
            form->DoDataExchange(false);
            form->OnSelectionChanged();
        }
    });
}

}  // namespace unity_uiTapercutFormTest
