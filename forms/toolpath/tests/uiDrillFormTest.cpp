// The drilling form and the geometry selector on a real main frame and a real
// document, offscreen, driven by control id: the command (with and without
// material), Calculate with Ctrl held, the selector button with Ctrl, re-editing,
// and the selector dialog's layer list, edit timer and Cancel. The last-used
// values are read back by Python's own INI parser; a screenshot of the form runs
// under xvfb-run.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../design/tests/vcDesignTestSupport.h"
#include "../core/tests/uiDrillFormTestSupport.h"
#include "uiToolpathFormWindowTest.h"
#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "apCommandChecks.h"
#include "apDocumentHost.h"
#include "dcDocumentShell.h"
#include "mcEditingDialogRegistry.h"
#include "mcMaterialBlock.h"
#include "mcRotaryWrap.h"
#include "mcToolKinds.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "mcToolpathPosData.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"
#include "uiCommand.h"
#include "uiCommandRouter.h"
#include "uiDrillForm.h"
#include "uiGeometrySelectorDialog.h"
#include "uiGeometrySelectorModel.h"
#include "uiJobFormControls.h"
#include "uiQtAppShell.h"
#include "uiToolpathFormCommon.h"
#include "uiToolpathForms.h"
#include "utCommonControls.h"
#include "utDataFolders.h"
#include "utIniProfile.h"
#include "utMessageBox.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadTool.h"
#include "vcGeometryFilter.h"

namespace unity_uiDrillFormTest {

namespace {

using uiToolpathFormWindowTest::Control;
using uiToolpathFormWindowTest::Pump;
using uiToolpathFormWindowTest::Type;

// Each call makes a new tool, because a form model owns the tool it is given and two models cannot
// share one.
std::unique_ptr<mcTool> Cutter() { return uiDrillFormTestSupport::Cutter(6, 3); }

// Closed squares (drilled at their centres) on the active layer.
class DrillFormWindowTest : public uiToolpathFormWindowTest::FormWindowTest {
protected:
    uiDrillForm* DrillForm() const { return qobject_cast<uiDrillForm*>(frame->ToolpathToolbox()->GetCurrentForm()); }
    // Returns the drilling form that is current after the command, or null when the toolbox shows
    // none, as happens without material. Pump lets queued events run before the toolbox is read.
    uiDrillForm* RunDrillCommand() {
        uiGetCommandRouter().Execute(33067);
        Pump();
        return DrillForm();
    }
};

}  // namespace

TEST_F(DrillFormWindowTest, TheCommandShowsOneDrillFormOrTheJobSetupFirst) {
    OpenDocument(false);
    EXPECT_EQ(RunDrillCommand(), nullptr);
    EXPECT_EQ(pending, std::vector<int>{33067});  // no material: job setup first, 33067 pending

    ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 100, 100, 20, mcMBXYOrigin::BLC, {0, 0}, mcMBZOrigin::Z_TOP));
    uiDrillForm* first = RunDrillCommand();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(frame->ToolpathToolbox()->GetCurrentFormGroup()->caption, QString::fromStdString(rsGetString(355)));
    EXPECT_EQ(Control<QLineEdit>(first, 1047)->text(), QString("Drill 1"));
    EXPECT_EQ(Control<QLabel>(first, 1188)->text(), QString::fromStdString(rsGetString(258)));
    EXPECT_FALSE(Control<QWidget>(first, 1)->isEnabled());  // no tool yet
    EXPECT_FALSE(Control<QWidget>(first, 1001)->isVisible());
    EXPECT_EQ(Control<utXPGroupBox>(first, 1986)->ClientBackground(), QColor(255, 255, 255));

    uiDrillForm* second = RunDrillCommand();
    ASSERT_NE(second, nullptr);
    // The earlier form may outlive the command until the event loop deletes it, so the test waits
    // up to two seconds for just one to remain. The pointer first must not be used from here on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->findChildren<uiDrillForm*>().size() == 1; }, 2000));
}

TEST_F(DrillFormWindowTest, CalculateWithCtrlKeepsTheFormAndItsValuesReachTheProfile) {
    TP_REQUIRE_PYTHON_MODULE("configparser");
    OpenDocument();
    AddSquare(10, 10, 10, true);
    AddSquare(50, 50, 10, true);
    uiDrillForm* form = RunDrillCommand();
    ASSERT_NE(form, nullptr);
    form->DrillModel().tool = Cutter();
    form->OnSelectionChanged();
    ASSERT_TRUE(Control<QWidget>(form, 1)->isEnabled());
    Type(Control<QLineEdit>(form, 1183), "7.5");
    EXPECT_FALSE(Control<QWidget>(form, 1186)->isEnabled());
    Click(form, 1000);
    EXPECT_TRUE(Control<QWidget>(form, 1186)->isEnabled());
    Type(Control<QLineEdit>(form, 1186), "1.25");
    EXPECT_EQ(Control<QLabel>(form, 1245)->text(), QString("3.0 mm"));

    // Ctrl stays held for both Calculates; without it a swap to the 3D view could destroy the form
    // between them.
    uiSetKeyboardModifiers(Qt::ControlModifier);
    Click(form, 1);
    Pump();
    ASSERT_EQ(DrillForm(), form);  // Ctrl held: the form stays
    ASSERT_EQ(GetToolpathManager().GetCount(), 1);
    mcToolpath* tp = GetToolpathManager().GetToolpath(0);
    // RunCalculate gave the new toolpath's UUID to the model, whose own was nil before. That is
    // what sends the next Calculate down the replacing branch of RegisterFormToolpath instead of
    // appending.
    EXPECT_EQ(form->DrillModel().toolpathId, tp->GetId());
    EXPECT_EQ(form->DrillModel().params.CutDepth, 7.5);
    EXPECT_EQ(tp->GetName(), "Drill 1");
    EXPECT_NE(doc->FindToolpathPreview(tp->GetId()), nullptr);

    // A second Calculate replaces it.
    Type(Control<QLineEdit>(form, 1183), "6");
    Click(form, 1);
    Pump();
    ASSERT_EQ(GetToolpathManager().GetCount(), 1);
    EXPECT_EQ(GetToolpathManager().GetToolpath(0)->GetId(), form->DrillModel().toolpathId);

    // The script gets the profile's path on its standard input. With optionxform set to str the
    // key names must match in case, and without interpolation a percent sign in a value is plain
    // text. A missing uiDrillForm section or key raises an error and so gives a nonzero exit code.
    const tp::testing::ProcessResult ini = tp::testing::RunPython(R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.stdin.readline().strip())
s = c['uiDrillForm']
print(s['CutDepth'], s['PeckDrill'], s['RetractGap'], 'SafeZGap' in c['Material'])
)", profilePath + "\n");
    ASSERT_EQ(ini.exitCode, 0) << ini.out;
    // The values are those of the second Calculate: depth 6, not 7.5, written with ten decimals,
    // as the last-used values are saved after each success.
    EXPECT_EQ(ini.out, "6.0000000000 1 1.2500000000 True\n");
    EXPECT_TRUE(std::filesystem::exists(GetToolpathDefaultsFolder() + "/Drilling.default"));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(shell.texts.empty()) << shell.texts.front();
}

// A cut depth of "abc" used to read as 0 and the toolpath cut at Z0, reported as
// made; a typed -5 silently became 5.
TEST_F(DrillFormWindowTest, CalculateRefusesAFieldThatGivesNoValueNamingItAndKeepingItsText) {
    OpenDocument();
    AddSquare(10, 10, 10, true);
    uiDrillForm* form = RunDrillCommand();
    ASSERT_NE(form, nullptr);
    form->DrillModel().tool = Cutter();
    form->OnSelectionChanged();
    uiSetKeyboardModifiers(Qt::ControlModifier);  // the form stays after a Calculate
    struct Refused {
        int field;
        const char* text;
        const char* message;
    };
    const Refused cases[] = {
        {1183, "abc", "Cut Depth (C): \"abc\" is not a number."},
        {1183, "", "Cut Depth (C): a value is needed."},
        {1183, "-5", "Cut Depth (C): the value must not be negative (-5)."},
        {1182, "1/0", "Start Depth (D): \"1/0\" divides by zero."},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.text);
        // Both depths go back to valid values first, so each case has one bad field and exactly
        // one message can be expected.
        Type(Control<QLineEdit>(form, 1182), "0");
        Type(Control<QLineEdit>(form, 1183), "4");
        auto* field = Control<QLineEdit>(form, c.field);
        Type(field, c.text);
        // Focus is moved to the button so that finding it on the field afterwards shows that the
        // refusal put it there.
        Control<QWidget>(form, 1)->setFocus();
        shell.texts.clear();
        Click(form, 1);
        Pump();
        EXPECT_EQ(GetToolpathManager().GetCount(), 0);
        ASSERT_EQ(shell.texts.size(), 1u);
        EXPECT_EQ(shell.texts[0], c.message);
        EXPECT_EQ(field->text(), QString(c.text));
        EXPECT_EQ(form->window()->focusWidget(), field);
    }
    // An expression is its value.
    shell.texts.clear();
    // The last case left 1/0 in the start depth, which would refuse this Calculate too.
    Type(Control<QLineEdit>(form, 1182), "0");
    Type(Control<QLineEdit>(form, 1183), "2*3");
    Click(form, 1);
    Pump();
    EXPECT_TRUE(shell.texts.empty()) << shell.texts.front();
    ASSERT_EQ(GetToolpathManager().GetCount(), 1);
    EXPECT_EQ(form->DrillModel().params.CutDepth, 6);
}

TEST_F(DrillFormWindowTest, CtrlOnTheSelectButtonAppliesTheStoredFilterWithoutTheDialog) {
    OpenDocument();
    AddSquare(10, 10, 10, false);
    AddSquare(50, 50, 10, false);
    int shown = 0;
    // Runs in place of the dialog: the comma expression counts the call and then returns true.
    SetGeometrySelectorRunner([&](uiGeometrySelectorModel&) { return ++shown, true; });
    uiDrillForm* form = RunDrillCommand();
    ASSERT_NE(form, nullptr);
    vcGeometryFilter& filter = form->DrillModel().filter;
    // filter is a reference into the form's own model, so these settings are the stored ones the
    // button applies, and the check of filterUsed below sees the form's change.
    filter.selectClosed = true;
    filter.filterUsed = true;

    uiSetKeyboardModifiers(Qt::ControlModifier);
    Click(form, 1959);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(doc->GetSelection()->GetCount(), 2);
    EXPECT_EQ(Control<QLabel>(form, 1960)->text(), QString::fromStdString(rsGetString(809)));

    // A hand change afterwards: back to 808.
    doc->ClearSelection();
    Pump();
    EXPECT_EQ(Control<QLabel>(form, 1960)->text(), QString::fromStdString(rsGetString(808)));
    EXPECT_FALSE(filter.filterUsed);

    uiClearKeyboardModifiers();
    uiSetKeyboardModifiers(Qt::NoModifier);
    Click(form, 1959);
    EXPECT_EQ(shown, 1);
}

TEST_F(DrillFormWindowTest, ReEditingOpensTheFilledFormWithItsVectorsSelected) {
    OpenDocument();
    vcCadContour* drilled = AddSquare(10, 10, 10, true);
    // The second square is left unselected, and the selection is cleared after the toolpath is
    // made, so the one vector selected on re-editing has to come from the toolpath.
    AddSquare(50, 50, 10, false);
    uiDrillFormModel model;
    model.tool = Cutter();
    model.params.CutDepth = 4.5;
    model.params.DoPeckDrill = true;
    model.RebuildSequencing();
    mcToolpath* tp = model.CreateToolpath(true, true);
    ASSERT_NE(tp, nullptr);
    doc->ClearSelection();

    ASSERT_TRUE(EditWithEditingDialog("uiDrillForm", *tp));
    EXPECT_EQ(doc->GetSelection()->GetCount(), 1);
    Pump();
    uiDrillForm* form = DrillForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->DrillModel().toolpathId, tp->GetId());
    EXPECT_EQ(Control<QLineEdit>(form, 1183)->text().toDouble(), 4.5);
    EXPECT_TRUE(Control<QCheckBox>(form, 1000)->isChecked());
    // Counted again after Pump, since opening the form must not disturb the selection; Find then
    // shows that it is the drilled square and not the other one of the same size.
    EXPECT_EQ(doc->GetSelection()->GetCount(), 1);
    EXPECT_NE(doc->GetSelection()->Find(drilled), nullptr);
}

TEST_F(DrillFormWindowTest, TheSelectorRefusesHiddenLayersWaitsForTypingAndCancelKeepsEdits) {
    OpenDocument();
    vcCadLayerManager& layers = doc->GetCadLayerManager();
    vcCadLayer* active = layers.GetActiveLayer();
    vcCadLayer* hidden = layers.GetLayerWithName("Hidden");
    hidden->SetVisible(false);
    // AddSquare draws on the active layer, so the visible one is made active again after the
    // Hidden layer has been fetched.
    layers.SetActiveLayer(active);
    AddSquare(10, 10, 10, false);

    // One filter is shared: the model works on it by reference and the dialog on the model, so
    // edits can be read from filter directly. It is declared first because it has to outlive both.
    vcGeometryFilter filter;
    filter.onlyOnLayers = true;
    uiGeometrySelectorModel model(filter, true);
    uiGeometrySelectorDialog dialog(model);
    dialog.SetEditInterval(40);
    QListWidget* list = dialog.findChild<QListWidget*>("1190");
    ASSERT_NE(list, nullptr);
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        // Each row is asked to be ticked, and the hidden layer's row has to end up unticked; the
        // filter then names the active layer alone.
        item->setCheckState(Qt::Checked);
        SCOPED_TRACE(item->text().toStdString());
        EXPECT_EQ(item->checkState() == Qt::Checked, item->text() != "Hidden");
    }
    EXPECT_EQ(filter.layerNames, std::vector<std::string>{active->GetName()});

    Click(&dialog, 1944);  // closed vectors: live re-selection
    EXPECT_EQ(doc->GetSelection()->GetCount(), 1);
    EXPECT_EQ(dialog.findChild<QLabel*>("1958")->text(), QString::fromStdString(rsFormatString(807, 1, 1, 0)));

    Click(&dialog, 1964);
    Click(&dialog, 1947);  // circles of a diameter only: the square no longer passes
    Click(&dialog, 1949);
    Type(dialog.findChild<QLineEdit*>("1952"), "5");
    // These checks come before the wait, which runs the event loop and lets the timer fire. Typing
    // starts the 40 ms timer; only when it runs out does 5 reach the filter, and the selection
    // drops to 0 because a square is not a circle.
    EXPECT_TRUE(dialog.EditTimer().isActive());
    EXPECT_EQ(dialog.EditTimer().interval(), 40);
    EXPECT_EQ(filter.circleDiameter, 0.0);  // not before the timer
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.EditTimer().isActive(); }, 2000));
    EXPECT_EQ(filter.circleDiameter, 5.0);
    EXPECT_EQ(doc->GetSelection()->GetCount(), 0);

    dialog.reject();
    EXPECT_TRUE(filter.selectClosed && filter.selectCircles);  // Cancel keeps what was changed
    EXPECT_GT(GeometrySelectorRect().width, 0);
}

TEST(Screenshot, DrillingForm) {
    uiToolpathFormWindowTest::SaveFormScreenshot(33067, "drilling-form.png", {1200, 800}, [](QWidget* shown) {
        if (auto* form = qobject_cast<uiDrillForm*>(shown)) {
            // The tool has to be set before the two calls, which bring the form up to date with
            // it; a widget of another kind is left as it is.
            form->DrillModel().tool = Cutter();
            form->DoDataExchange(false);
            form->OnSelectionChanged();
        }
    });
}

}  // namespace unity_uiDrillFormTest
