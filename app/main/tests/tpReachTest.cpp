// What a person reaches in the program's default window (1280 x 720) on a real
// X server (the TapercutReach test runs it under xvfb-run): the forms' OK,
// Cancel and Calculate in sight without scrolling, the drawing commands held
// back while a new document's job setup is pending, and the material setup's OK
// that goes on after its message and shows the value it stored.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "ToolpathPosForm.h"
#include "apStartupHooks.h"
#include "mcMachineRegistry.h"
#include "mcToolDatabaseDialog.h"
#include "mcToolpathManager.h"
#include "mcToolpathPosData.h"
#include "mcToolpathSaver.h"
#include "rsStringTable.h"
#include "tpFormControls.h"
#include "tpFormLayoutCheck.h"
#include "tpRunningProgram.h"
#include "tpToolpathSteps.h"
#include "uiDocumentWindows.h"
#include "utDataFolders.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcQtCadView.h"
#include "vcSelectionList.h"
#include "../../../design/tests/vcDesignTestSupport.h"
#include "tpTestRun.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

namespace unity_tpReachTest {

using tpRunningProgram::Click;
using tpRunningProgram::Control;
using tpRunningProgram::Pump;
using tpRunningProgram::Type;

namespace fs = std::filesystem;

constexpr int kMaterialSetup = 32904, kTexture = 33059, kDrawingToolbox = 32974, kToolpathsPane = 32915;
constexpr int kRectangle = 32827, kSelectTool = 32923, kSaveToolpaths = 32902, kSaveButton = 1063,
              kPaste = 57637;
constexpr int kSafeGap = 1046, kPlungeGap = 1894, kHomeZ = 1045, kSelectToolButton = 1177;
constexpr unsigned kMaterialChangedText = 237;
const QSize kDefaultWindow(1280, 720);

// Whether a person sees `w` whole in the panel that shows it, as it stands now
// (nothing is scrolled).
bool InSight(QWidget* w) {
    QScrollArea* panel = nullptr;
    for (QWidget* p = w ? w->parentWidget() : nullptr; p && !panel; p = p->parentWidget())
        panel = qobject_cast<QScrollArea*>(p);
    if (!panel || !w->isVisible()) return false;
    QWidget* viewport = panel->viewport();
    const QRect at(w->mapTo(viewport, QPoint(0, 0)), w->size());
    return viewport->rect().contains(at) && w->visibleRegion().boundingRect() == w->rect();
}

class ReachOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            TP_SKIP_MISSING() << "walked on a real X server (the TapercutReach test runs it under xvfb-run)";
        char pattern[] = "/tmp/tp-reach-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_TRUE(tpRunningProgram::UseDataFolder(folder, {"RS274_mm.pp"}));
        tpToolpathSteps::CopyShippedToolDatabase();
    }
    void TearDown() override {
        program.reset();
        ResetJobToolpathPosData();
        tpToolpathSteps::LeaveDataFolder();
        if (!folder.empty()) fs::remove_all(folder);
    }
    void Start(bool answerJobSetup = true) {
        program = std::make_unique<tpRunningProgram::Program>(kDefaultWindow, answerJobSetup);
        ASSERT_TRUE(program->Ready());
        ASSERT_EQ(apRunStartupHook(apStartupStep::ToolDatabases, TP_DATA_DIR), apHookResult::Done);
    }
    MainFrame* Frame() const { return program->frame.get(); }
    // One profile toolpath around a selected square, its form closed again.
    void MakeProfileToolpath() {
        auto* square = new vcCadContour(vcTest::Square(10, 10, 30));
        ASSERT_TRUE(tpRunningProgram::Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(square, true));
        tpRunningProgram::Doc()->GetSelection()->Add(square, true, false);
        ASSERT_NE(tpFormControls::OpenProfileForm(*program), nullptr);
        ASSERT_TRUE(Click(Frame()->ToolpathToolbox()->GetCurrentForm(), 1));
        Pump(30);
        ASSERT_EQ(GetToolpathManager().GetCount(), 1) << ::testing::PrintToString(program->boxes);
        ASSERT_TRUE(Click(Frame()->ToolpathToolbox()->GetCurrentForm(), 2));
        Pump();
    }
    // A key as a person presses it on the main window.
    void Press(Qt::Key key) {
        Frame()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
        QTest::keyClick(Frame(), key);
        Pump();
    }
    QPoint Pixel(const gePoint2& world) const {
        const vcPixel p = uiOpenDesignView()->WorldToScreen(world);
        return {p.x, p.y};
    }
    ToolpathPosForm* MaterialForm() const {
        return qobject_cast<ToolpathPosForm*>(program->frame->ToolpathToolbox()->GetCurrentForm());
    }
    double Field(QWidget* form, int id) const {
        auto* edit = Control<QLineEdit>(form, id);
        return edit ? edit->text().toDouble() : -1;
    }

    fs::path folder;
    std::unique_ptr<tpRunningProgram::Program> program;
};

// In the default window the new document's job setup held OK and Cancel below
// the fold of the start-up panel, and meanwhile F11 brought up the drawing
// toolbox: a person drew under the start-up menus, with no Save. Paste ran
// there too, a pasted script with it.
TEST_F(ReachOnDisplay, TheNewJobSetupShowsItsOkAndHoldsTheDrawingBackUntilThen) {
    Start(false);
    QWidget* setup = Frame()->StartupToolbox()->GetCurrentForm();
    ASSERT_TRUE(setup && setup->isVisible());
    Pump(30);
    EXPECT_EQ(Frame()->StartupToolbox()->GetTaskPanel()->verticalScrollBar()->value(), 0);
    for (int id : {1, 2}) EXPECT_TRUE(InSight(Control(setup, id))) << "button " << id << " without scrolling";
    EXPECT_TRUE(InSight(Control(setup, 1073))) << "and the width it asks for first";

    Press(Qt::Key_F11);
    EXPECT_FALSE(Frame()->DrawingToolbox()->isVisible()) << "F11 waits for the job setup";
    Press(Qt::Key_F12);
    EXPECT_FALSE(Frame()->ToolpathToolbox()->isVisible()) << "F12 too";
    // Paste too, also with a script on the clipboard.
    QGuiApplication::clipboard()->setText(
        QStringLiteral("-- CORVANE LUA SCRIPT\nfunction main()\n    MessageBox('pasted')\n    return true\nend\n"));
    Pump();
    for (int command : {kDrawingToolbox, kToolpathsPane, kRectangle, kPaste})
        EXPECT_FALSE(program->CanRun(command)) << command;

    ASSERT_TRUE(Type(setup, 1073, "300"));
    ASSERT_TRUE(Click(setup, 1));
    Pump(30);
    EXPECT_EQ(Frame()->StartupToolbox()->GetCurrentForm(), nullptr);
    EXPECT_TRUE(program->CanRun(kRectangle)) << "drawing, once the job is set up";
    EXPECT_TRUE(program->CanRun(kPaste)) << "and pasting";
    QGuiApplication::clipboard()->clear();
    Press(Qt::Key_F12);
    EXPECT_TRUE(Frame()->ToolpathToolbox()->isVisible());
}

// The texture form's Calculate lay below the fold until the toolbox was
// scrolled; in the tool database a double click on a group closed the dialog
// with "The tool's cutting data is not valid", and Return did nothing.
TEST_F(ReachOnDisplay, TextureCalculateInSightWithAToolPickedByMouseAndReturn) {
    Start();
    uiOpenDesignView()->View().ZoomToBox(geBox2({-50, -50}, {300, 300}), 0.02, true);
    Pump();
    ASSERT_TRUE(program->Run(kRectangle));
    tpRunningProgram::DragOn(uiOpenDesignView()->Canvas(), Pixel({20, 20}), Pixel({60, 50}));
    ASSERT_EQ(tpRunningProgram::Doc()->GetCadLayerManager().GetActiveLayer()->GetObjects().GetCount(), 1);
    if (QWidget* form = Frame()->DrawingToolbox()->GetCurrentForm()) {
        ASSERT_TRUE(Click(form, 2));
    }
    ASSERT_TRUE(program->Run(kSelectTool));
    tpRunningProgram::DragOn(uiOpenDesignView()->Canvas(), Pixel({10, 10}), Pixel({70, 60}));
    ASSERT_EQ(tpRunningProgram::Doc()->GetSelection()->GetCount(), 1);

    ASSERT_TRUE(program->Run(kTexture));
    QWidget* texture = Frame()->ToolpathToolbox()->GetCurrentForm();
    ASSERT_TRUE(texture && texture->isVisible());
    Pump(30);
    EXPECT_TRUE(InSight(Control(texture, 1))) << "Calculate without scrolling";
    EXPECT_TRUE(InSight(Control(texture, 2))) << "and Close";
    QScrollBar* bar = Frame()->ToolpathToolbox()->GetTaskPanel()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the form is taller than its pane";
    bar->setValue(bar->maximum() / 2);
    Pump();
    EXPECT_TRUE(InSight(Control(texture, 1))) << "scrolled half way";
    bar->setValue(0);
    Pump();

    // The tool picked in the database: a double click on a group opens it and
    // the dialog stays; a tool clicked, and Return.
    bool groupStayed = false, groupOpened = false;
    std::size_t boxesBefore = program->boxes.size();
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<mcToolDatabaseDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        answer.stop();
        QTreeWidget* tree = dialog->Tree();
        // Found again after every step: the dialog may fill its tree anew.
        const auto item = [tree](const char* name) {
            const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
            return found.isEmpty() ? nullptr : found.first();
        };
        if (!item("V-Bits") || !item("End Mill (6 mm)")) {
            ADD_FAILURE() << "the shipped database has a V-Bits group and End Mill (6 mm)";
            tpRunningProgram::Click(dialog, 2);
            return;
        }
        tree->scrollToItem(item("V-Bits"));
        Pump();
        const bool wasOpen = item("V-Bits")->isExpanded();
        const QPoint at = tree->visualItemRect(item("V-Bits")).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        Pump();
        groupStayed = dialog->isVisible();
        groupOpened = groupStayed && item("V-Bits")->isExpanded() != wasOpen;
        if (!groupStayed) return;
        tree->scrollToItem(item("End Mill (6 mm)"));
        Pump();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->visualItemRect(item("End Mill (6 mm)")).center());
        Pump();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Return);
        Pump();
        if (dialog->isVisible()) tpRunningProgram::Click(dialog, 2);  // Return did not close it
    });
    answer.start();
    ASSERT_TRUE(Click(texture, kSelectToolButton));
    Pump(20);
    EXPECT_TRUE(groupStayed) << "a double click on a group keeps the dialog: "
                             << ::testing::PrintToString(program->boxes);
    EXPECT_TRUE(groupOpened) << "and opens or closes the group";
    EXPECT_EQ(program->boxes.size(), boxesBefore) << ::testing::PrintToString(program->boxes);
    texture = Frame()->ToolpathToolbox()->GetCurrentForm();
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(Control(texture, 1)->isEnabled()) << "Return picked the tool";
    EXPECT_TRUE(InSight(Control(texture, 1)));

    // Opened again on the tool picked, which a person clicks once more: that
    // opened its name for editing, and the first Return only closed the editor.
    // One Return chooses the tool, as OK does.
    int returns = 0;
    bool closedByReturn = false, editorOpened = false;
    QTimer again;
    again.setInterval(20);
    QObject::connect(&again, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<mcToolDatabaseDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (returns >= 3) {
            again.stop();
            tpRunningProgram::Click(dialog, 2);
            return;
        }
        if (!dialog->isActiveWindow()) return;
        if (returns == 0) {
            // A click on the tool already selected, as a person confirms it.
            QTreeWidget* tree = dialog->Tree();
            QTreeWidgetItem* current = tree->currentItem();
            if (!current) return;
            tree->scrollToItem(current);
            Pump();
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(current).center());
            // The click on the selected tool opens its name for editing once the
            // double-click time has passed.
            editorOpened = QTest::qWaitFor([tree] {
                QWidget* focus = QApplication::focusWidget();
                return qobject_cast<QLineEdit*>(focus) && tree->isAncestorOf(focus);
            });
        }
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : dialog, Qt::Key_Return);
        ++returns;
        Pump();
        closedByReturn = !dialog->isVisible();
        if (closedByReturn) again.stop();
    });
    again.start();
    ASSERT_TRUE(Click(texture, kSelectToolButton));
    Pump(20);
    again.stop();
    EXPECT_TRUE(editorOpened);
    EXPECT_TRUE(closedByReturn);
    EXPECT_EQ(returns, 1) << "Returns it took";
    texture = Frame()->ToolpathToolbox()->GetCurrentForm();
    ASSERT_NE(texture, nullptr);
    const int before = GetToolpathManager().GetCount();
    ASSERT_TRUE(Click(texture, 1));
    Pump(30);
    EXPECT_EQ(GetToolpathManager().GetCount(), before + 1) << ::testing::PrintToString(program->boxes);
}

// OK with a home Z below the safe height said it raised the home position, yet
// left the field at the old value, and with toolpaths in the list the message
// that the material changed came next, with an OK of its own: the form looked
// as if it needed OK twice. With no safe gap the message said the gap was set
// to its default while the field still showed 0, and the plunge gap had been
// held to the typed 0.
TEST_F(ReachOnDisplay, MaterialSetupShowsTheValuesItsMessagesName) {
    Start();
    // A toolpath in the list, so that OK also says the material changed.
    ASSERT_NO_FATAL_FAILURE(MakeProfileToolpath());

    std::map<std::string, double> shownWith;  // message text: the field's value beside it
    QPointer<ToolpathPosForm> form;
    int field = 0;
    program->whileBoxShown = [&](QMessageBox& box) {
        if (form) shownWith[box.text().toStdString()] = Field(form, field);
    };

    // The home position raised to the safe height: the form goes on and closes.
    ASSERT_TRUE(program->Run(kMaterialSetup));
    form = MaterialForm();
    ASSERT_TRUE(form && form->isVisible());
    ASSERT_TRUE(Type(form, kSafeGap, "6"));
    ASSERT_TRUE(Type(form, kHomeZ, "2"));
    field = kHomeZ;
    ASSERT_TRUE(Click(form, 1));
    Pump(20);
    const std::string raised = rsGetString(kHomeBelowSafeText), changed = rsGetString(kMaterialChangedText);
    ASSERT_EQ(shownWith.count(raised), 1u) << ::testing::PrintToString(program->boxes);
    EXPECT_NEAR(shownWith[raised], 6.001, 1e-9);
    ASSERT_EQ(shownWith.count(changed), 1u) << ::testing::PrintToString(program->boxes);
    EXPECT_NEAR(shownWith[changed], 6.001, 1e-9);
    EXPECT_EQ(MaterialForm(), nullptr) << "one OK closes the form";
    EXPECT_NEAR(JobToolpathPosData().HomeZ, 6.001, 1e-5);

    // No safe gap: the default one is shown, the plunge gap typed beside it is
    // held to that default (not to the 0), and the form stays for another look.
    ASSERT_TRUE(program->Run(kMaterialSetup));
    form = MaterialForm();
    ASSERT_TRUE(form && form->isVisible());
    ASSERT_TRUE(Type(form, kPlungeGap, "3"));
    ASSERT_TRUE(Type(form, kSafeGap, "0"));
    field = kSafeGap;
    ASSERT_TRUE(Click(form, 1));
    Pump(20);
    const std::string reset = rsGetString(kSafeGapNotPositiveText);
    ASSERT_EQ(shownWith.count(reset), 1u) << ::testing::PrintToString(program->boxes);
    EXPECT_DOUBLE_EQ(shownWith[reset], 5.0);
    ASSERT_EQ(MaterialForm(), form.data()) << "the form stays open";
    EXPECT_DOUBLE_EQ(Field(form, kSafeGap), 5.0);
    EXPECT_DOUBLE_EQ(Field(form, kPlungeGap), 3.0);
    ASSERT_TRUE(Click(form, 1));
    Pump(20);
    EXPECT_EQ(MaterialForm(), nullptr);
    EXPECT_DOUBLE_EQ(JobToolpathPosData().SafeZGap, 5.0);
    EXPECT_DOUBLE_EQ(JobToolpathPosData().StartZGap, 3.0);
}

// The form every job ends with showed neither "Save Toolpath(s)..." nor Close
// in the default window: both were five wheel clicks down.
TEST_F(ReachOnDisplay, SaveToolpathsShowsItsButtonsWithoutScrolling) {
    Start();
    ASSERT_NO_FATAL_FAILURE(MakeProfileToolpath());

    ASSERT_TRUE(program->Run(kSaveToolpaths));
    QWidget* save = Frame()->ToolpathToolbox()->GetCurrentForm();
    ASSERT_TRUE(save && save->isVisible());
    Pump(30);
    for (int id : {kSaveButton, 2}) EXPECT_TRUE(InSight(Control(save, id))) << "button " << id << " without scrolling";
    // Placed by coordinates now: nothing over anything else, every text whole.
    EXPECT_EQ(tpFormLayoutCheck::Faults(*save), std::vector<std::string>{});
    ASSERT_TRUE(Click(save, 2));
    Pump(30);
    EXPECT_EQ(Frame()->ToolpathToolbox()->GetCurrentForm(), nullptr) << "Close closes it";
}

}  // namespace unity_tpReachTest
