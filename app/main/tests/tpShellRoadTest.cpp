// The document's road through the running program, as a person walks it: File
// New shows the job setup form, which stays until OK and sets the block; Save
// and Save As are reachable after drawing; Save As renames the tab, the window
// title and the recent list; Save over a read-only file saves elsewhere; a file
// that does not open leaves the open document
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
#include "uiDxfDrawings.h"
#include "uiViewFrames.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "CorvaneTaskPanel.h"
#include "tpRunningProgram.h"
#include "../../../design/tests/vcDesignTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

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
    void Click(int command) { program->Run(command); }
    bool Reachable(int command) { return program->CanRun(command); }
    SheetForm* StartupForm() const { return qobject_cast<SheetForm*>(frame->StartupToolbox()->GetCurrentForm()); }
    SheetForm* DrawingForm() const { return qobject_cast<SheetForm*>(frame->DrawingToolbox()->GetCurrentForm()); }
    static void Type(QWidget* form, int id, const QString& text) { tpRunningProgram::Type(form, id, text); }
    static void Press(QWidget* form, int id) { tpRunningProgram::Click(form, id); }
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

    // The document was saved in `savePath`, whose file name is `name`, and is
    // now that file: in its tab, the window title and the recent list's head.
    void ExpectNamedAfterTheSavedFile(const char* name) {
        ASSERT_TRUE(fs::exists(savePath));
        EXPECT_FALSE(Doc()->IsModified());
        EXPECT_TRUE(DesignTab().contains(name)) << DesignTab().toStdString();
        EXPECT_TRUE(frame->windowTitle().contains(name)) << frame->windowTitle().toStdString();
        EXPECT_EQ(apRecentFile(0), savePath);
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
    EXPECT_FALSE(Reachable(kJobSetupCommand));  // the form is open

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

// Every way to File New a person has shows the job setup and keeps it up: the
// File menu, the toolbar, the Start panel's New and Ctrl+N.
TEST_F(ShellRoad, EveryWayToFileNewShowsTheJobSetup) {
    const struct {
        const char* way;
        std::function<void()> give;
    } ways[] = {
        {"the File menu", [this] { Click(kNewCommand); }},
        {"the toolbar",
         [this] {
             for (QToolBar* bar : frame->findChildren<QToolBar*>())
                 for (QAction* action : bar->actions())
                     if (bar->isVisible() && action->data().toInt() == kNewCommand && action->isEnabled())
                         QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
         }},
        {"the Start panel",
         [this] {
             CorvaneTaskPanel* panel = frame->StartupToolbox()->GetTaskPanel();
             ASSERT_TRUE(panel->isVisible());
             for (const auto& group : panel->Groups())
                 for (const auto& item : group->Items())
                     if (item->id == kNewCommand && !item->IsControl())
                         QTest::mouseClick(panel->widget(), Qt::LeftButton, Qt::NoModifier, item->rect.center());
         }},
        {"Ctrl+N",
         [this] {
             frame->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
             QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
             QTest::keyRelease(frame, Qt::Key_Control);
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        Click(57602);  // closed first: the Start panel shows its links again
        ASSERT_EQ(Doc(), nullptr);
        w.give();
        Pump(20);
        ASSERT_NE(Doc(), nullptr);
        SheetForm* form = StartupForm();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        Press(form, 1);
    }
}

// The toolbar's and the shortcuts' actions follow the rules between commands
// too: the job setup's Cancel runs no command, and an idle pass brings them up
// to date.
TEST_F(ShellRoad, SaveAndSaveAsAreReachableAfterDrawing) {
    DrawSquare();
    Click(kJobSetupCommand);
    ASSERT_NE(DrawingForm(), nullptr);
    EXPECT_FALSE(Reachable(kSaveCommand));
    Press(DrawingForm(), 2);
    ASSERT_EQ(DrawingForm(), nullptr);
    for (const int command : {kSaveCommand, kSaveAsCommand, kImportCommand}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(Reachable(command));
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

// Ctrl+A in the design view selects everything on the active layer, as the
// Edit menu's Select All on Layer does; without the shortcut the keys did nothing.
TEST_F(ShellRoad, CtrlASelectsAllOnTheLayer) {
    DrawSquare();
    DrawSquare();
    Doc()->GetSelection()->Clear();
    ASSERT_EQ(Doc()->GetSelection()->GetCount(), 0);
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QTest::keyClick(frame, Qt::Key_A, Qt::ControlModifier);
    Pump();
    QTest::keyRelease(frame, Qt::Key_Control);
    EXPECT_EQ(Doc()->GetSelection()->GetCount(), 2);
}

TEST_F(ShellRoad, SaveAsRenamesTheTabTheTitleAndHeadsTheRecentList) {
    DrawSquare();
    EXPECT_TRUE(DesignTab().contains("Untitled")) << DesignTab().toStdString();
    savePath = (folder / "Sign board.ktp").string();
    Click(kSaveAsCommand);
    ExpectNamedAfterTheSavedFile("Sign board");
}

// File Save on a new document asks for a file as Save As does, and the
// document is that file afterwards: the tab and the title kept "Untitled"
// before, and the recent list never heard of it.
TEST_F(ShellRoad, SavingANewDocumentNamesItAfterTheChosenFile) {
    DrawSquare();
    savePath = (folder / "Gate sign.ktp").string();
    Click(kSaveCommand);
    ExpectNamedAfterTheSavedFile("Gate sign");
}

// File Save over a document file the user may not write leaves that file as
// it was, says so and asks for another file; the document then is that one.
// The save renamed its temporary over the locked file before.
TEST_F(ShellRoad, SavingOverAReadOnlyFileSaysSoAndSavesAsAnotherFile) {
    DrawSquare();
    savePath = (folder / "Locked sign.ktp").string();
    Click(kSaveAsCommand);
    ASSERT_TRUE(fs::exists(savePath));
    const std::string locked = savePath;
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    DrawSquare();
    program->boxes.clear();
    savePath = (folder / "Open copy.ktp").string();
    Click(kSaveCommand);
    EXPECT_EQ(program->boxes, std::vector<std::string>{"Locked sign.ktp is read-only"});
    EXPECT_EQ(bytes(locked), before);
    ExpectNamedAfterTheSavedFile("Open copy");
}

// Each file is refused with a box naming it, and the drawing stays open and
// modified, its square still there.
TEST_F(ShellRoad, AFileThatDoesNotOpenKeepsTheOpenDocument) {
    DrawSquare();
    Doc()->SetModifiedFlag(false);  // no save question in the way
    // The drawing reader's recovery shows its audit report: closed as read;
    // a refusal it says is taken as said.
    QTimer audits;
    QObject::connect(&audits, &QTimer::timeout, [this] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || qobject_cast<QMessageBox*>(dialog)) return;
        if (auto* refusal = dialog->findChild<QLabel*>(QString::fromLatin1(odaAuditDialog::kRefusalLabelName)))
            program->boxes.push_back(refusal->text().toStdString());
        dialog->accept();
    });
    audits.start(5);
    const struct {
        const char* name;
        const char* bytes;
    } files[] = {
        {"empty.ktp", ""},
        {"one line.dxf", "0\n"},
        {"header only.dxf", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n"},
        {"broken.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nnewpath 0 0 moveto nosuchoperator\n"},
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
        // The last box (after the reader's offer to recover), or the audit's
        // refusal, names the file.
        ASSERT_FALSE(program->boxes.empty());
        EXPECT_NE(program->boxes.back().find(f.name), std::string::npos) << program->boxes.back();
        EXPECT_EQ(apRecentFiles(), std::vector<std::string>{});
    }
}

}  // namespace unity_tpShellRoadTest
