// The document's road through the running program, as a person walks it: File
// New shows the job setup form, which stays until OK and sets the block; Save
// and Save As are reachable after drawing; Save As renames the tab, the window
// title and the recent list; a file that does not open leaves the open document
// alone and says why. Commands go through their visible, enabled actions.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "SheetForm.h"
#include "apRecentFiles.h"
#include "mcMaterialBlock.h"
#include "uiAppCommands.h"
#include "uiCommandRouter.h"
#include "uiDocumentWindows.h"
#include "uiViewFrames.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "tpRunningProgram.h"
#include "../../../design/tests/vcDesignTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <stdlib.h>

namespace unity_tpShellRoadTest {

namespace fs = std::filesystem;

namespace {

using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

constexpr int kNewCommand = 57600;
constexpr int kOpenCommand = 57601;
constexpr int kSaveCommand = 57603;
constexpr int kSaveAsCommand = 57604;
constexpr int kJobSetupCommand = 32937;
constexpr int kImportCommand = 32849;

// Whether a person can see the action: in a shown toolbar, or in a menu that
// hangs (through its parents) from the shown menu bar.
bool OnScreen(const QAction* action, const MainFrame& frame) {
    for (QObject* owner : action->associatedObjects()) {
        if (auto* bar = qobject_cast<QToolBar*>(owner); bar && bar->isVisible()) return true;
        if (auto* menuBar = qobject_cast<QMenuBar*>(owner); menuBar && menuBar == frame.menuBar()) return true;
        if (auto* menu = qobject_cast<QMenu*>(owner); menu && OnScreen(menu->menuAction(), frame)) return true;
    }
    return false;
}

class ShellRoad : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tp-shellroad-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        for (const std::string& path : apRecentFiles()) apRemoveRecentFile(path);
        uiSetSavePathChooser([this](const std::string&) { return savePath; });
        uiSetFileChooser([this](unsigned, const char*) { return openPath; });
        program = std::make_unique<tpRunningProgram::Program>();
        ASSERT_TRUE(program->Ready());
        frame = program->frame.get();
    }
    void TearDown() override {
        program.reset();
        uiSetSavePathChooser(nullptr);
        uiSetFileChooser(nullptr);
        for (const std::string& path : apRecentFiles()) apRemoveRecentFile(path);
        fs::remove_all(folder);
    }
    // The command's action, when a person could click it now: its menus are
    // opened first, as a person reaching it there would.
    QAction* Reachable(int command) {
        QAction* action = uiGetCommandRouter().Action(command);
        for (QObject* owner : action->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(owner)) emit menu->aboutToShow();
        return action->isEnabled() && OnScreen(action, *frame) ? action : nullptr;
    }
    void Click(int command) {
        QAction* action = Reachable(command);
        ASSERT_NE(action, nullptr) << command << " is not on screen and enabled";
        action->trigger();
        Pump();
    }
    SheetForm* StartupForm() const { return qobject_cast<SheetForm*>(frame->StartupToolbox()->GetCurrentForm()); }
    SheetForm* DrawingForm() const { return qobject_cast<SheetForm*>(frame->DrawingToolbox()->GetCurrentForm()); }
    static void Type(QWidget* form, int id, const QString& text) {
        auto* edit = form->findChild<QLineEdit*>(QString::number(id));
        ASSERT_NE(edit, nullptr) << id;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    static void Press(QWidget* form, int id) {
        auto* button = form->findChild<QAbstractButton*>(QString::number(id));
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        Pump();
    }
    void DrawSquare() {
        Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(new vcCadContour(vcTest::Square(10, 10, 40)), true);
        Doc()->SetModifiedFlag(true);
        Pump();
    }
    QString DesignTab() const {
        ChildFrame* design = frame->MdiClient()->FindFrame(ChildFrame::Kind::Design2d);
        const int index = frame->MdiClient()->subWindowList().indexOf(design);
        return frame->MdiClient()->TabTextAt(index);
    }

    fs::path folder;
    std::string savePath;
    std::string openPath;
    std::unique_ptr<tpRunningProgram::Program> program;
    MainFrame* frame = nullptr;
};

}  // namespace

// The form came up empty-handed before: the working layout hid its pane one
// frame after it was shown, and its model, still alive, kept Job Setup dead.
TEST_F(ShellRoad, FileNewShowsTheJobSetupUntilOkAndItsValuesSetTheBlock) {
    Click(kNewCommand);
    SheetForm* form = StartupForm();
    ASSERT_NE(form, nullptr);
    for (int i = 0; i < 5; ++i) {
        Pump();
        QTest::qWait(20);
    }
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(StartupForm(), form);
    EXPECT_EQ(Reachable(kJobSetupCommand), nullptr);  // the form is open

    Type(form, 1073, "300");
    Type(form, 1074, "200");
    Type(form, 1050, "18");
    Press(form, 1);
    Pump();
    EXPECT_EQ(StartupForm(), nullptr);
    const mcMaterialBlock& block = GetAppMaterialBlock();
    EXPECT_DOUBLE_EQ(block.GetWidth(), 300);
    EXPECT_DOUBLE_EQ(block.GetHeight(), 200);
    EXPECT_DOUBLE_EQ(block.Box.ZLength(), 18);

    // Job Setup opens it again, in the drawing toolbox, and again after its OK.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Click(kJobSetupCommand);
        ASSERT_NE(DrawingForm(), nullptr);
        EXPECT_TRUE(DrawingForm()->isVisible());
        Press(DrawingForm(), 1);
        EXPECT_EQ(DrawingForm(), nullptr);
    }
}

// The toolbar's and the shortcuts' actions follow the rules between commands
// too: the job setup's Cancel runs no command, and an idle pass brings them up
// to date.
TEST_F(ShellRoad, SaveAndSaveAsAreReachableAfterDrawing) {
    DrawSquare();
    Click(kJobSetupCommand);
    ASSERT_NE(DrawingForm(), nullptr);
    EXPECT_EQ(Reachable(kSaveCommand), nullptr);
    Press(DrawingForm(), 2);
    ASSERT_EQ(DrawingForm(), nullptr);
    for (const int command : {kSaveCommand, kSaveAsCommand, kImportCommand}) {
        SCOPED_TRACE(command);
        EXPECT_NE(Reachable(command), nullptr);
    }
    // Ctrl+S on the main window saves, through the chooser of a new document.
    savePath = (folder / "keyed.ktp").string();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
    Pump();
    // The shortcut took the key; the held Ctrl is let go as a hand would, so
    // that no later test sees it held.
    QTest::keyRelease(frame, Qt::Key_Control);
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
    EXPECT_TRUE(fs::exists(savePath));
}

TEST_F(ShellRoad, SaveAsRenamesTheTabTheTitleAndHeadsTheRecentList) {
    DrawSquare();
    EXPECT_TRUE(DesignTab().contains("Untitled")) << DesignTab().toStdString();
    savePath = (folder / "Sign board.ktp").string();
    Click(kSaveAsCommand);
    ASSERT_TRUE(fs::exists(savePath));
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_TRUE(DesignTab().contains("Sign board")) << DesignTab().toStdString();
    EXPECT_TRUE(frame->windowTitle().contains("Sign board")) << frame->windowTitle().toStdString();
    EXPECT_EQ(apRecentFile(0), savePath);
}

// Each file is refused with a box naming it, and the drawing stays open and
// modified, its square still there.
TEST_F(ShellRoad, AFileThatDoesNotOpenKeepsTheOpenDocument) {
    DrawSquare();
    Doc()->SetModifiedFlag(false);  // no save question in the way
    // The drawing reader's recovery shows its audit report: closed as read.
    QTimer audits;
    QObject::connect(&audits, &QTimer::timeout, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && !qobject_cast<QMessageBox*>(dialog)) dialog->accept();
    });
    audits.start(5);
    const struct {
        const char* name;
        const char* bytes;
    } files[] = {
        {"empty.ktp", ""},
        {"one line.dxf", "0\n"},
        {"header only.dxf", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n"},
        {"picture.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nnewpath 0 0 moveto 10 10 lineto stroke\n"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        openPath = (folder / f.name).string();
        std::ofstream(openPath) << f.bytes;
        program->boxes.clear();
        CorvaneCadDoc* before = Doc();
        Click(kOpenCommand);
        EXPECT_EQ(Doc(), before);
        ASSERT_NE(Doc(), nullptr);
        EXPECT_EQ(Doc()->GetObjectsBounds().MaxX, 50);
        // The last box (after the reader's offer to recover) names the file.
        ASSERT_FALSE(program->boxes.empty());
        EXPECT_NE(program->boxes.back().find(f.name), std::string::npos) << program->boxes.back();
        EXPECT_EQ(apRecentFiles(), std::vector<std::string>{});
    }
}

}  // namespace unity_tpShellRoadTest
