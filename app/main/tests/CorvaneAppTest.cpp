// The application object's services, in the test process's own CorvaneApp
// (start-up is not run here): idle passes, outside-code confirmation, the
// clipboard script, the units and the document's destruction.
#include "CorvaneApp.h"

#include "MainFrame.h"
#include "uiCommandRouter.h"
#include "mcMaterialBlock.h"
#include "mcTool.h"
#include "mcToolData.h"
#include "mcToolKinds.h"
#include "mcCompositeToolpath.h"
#include "mcToolpathManager.h"
#include "mcToolpathPosData.h"
#include "utTaskPanelDlg.h"
#include "apStartupHooks.h"
#include "txtCorvaneFont.h"
#include "vcSnapGrid.h"
#include "vcSnapManager.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDockWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace unity_CorvaneAppTest {

namespace fs = std::filesystem;

namespace {

// Dereferences the result of Get() without a check, so the application object must exist before a
// test body runs. The tests here share that one object: what one of them sets on it stays set for
// the next unless it is put back.
CorvaneApp& App() { return *CorvaneApp::Get(); }

// Presses the button of the next message box once it is up, and keeps its text.
class BoxAnswer {
public:
    // Queues a zero timer that fires inside the event loop the message box runs while its caller
    // is blocked. Create this object just before the call that opens the box, and keep it alive
    // until the call returns, since the timer writes through this. If no box is up when the timer
    // fires, nothing is pressed and text stays empty.
    explicit BoxAnswer(QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            text = box->text().toStdString();
            // Read before the click, because the click ends the box. A box without a default
            // button leaves NoButton here.
            if (box->defaultButton()) defaultButton = box->standardButton(box->defaultButton());
            // button() gives null when the box does not offer the wanted button, and then nothing
            // is pressed.
            if (QAbstractButton* b = box->button(button)) b->click();
        });
    }
    std::string text;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// The main window of the shell for the life of a test.
class WithMainWindow {
public:
    WithMainWindow() { App().SetMainWindow(&window_); }
    // The destructor body runs before window_ is destroyed, so the application never holds a
    // pointer to a dead window. It sets null, not the window that was there before, so do not nest
    // two of these.
    ~WithMainWindow() { App().SetMainWindow(nullptr); }

private:
    QMainWindow window_;
};

TEST(CorvaneAppIdle, AnIdlePassFollowsWorkAndDoesNotRepeatWhileNothingHappens) {
    // The handler stays with the application after this test: it counts into a
    // counter it shares, not into this test's stack.
    const auto count = std::make_shared<int>(0);
    App().AddIdleHandler([count] { ++*count; });
    // A reference into the shared counter: count keeps it alive for this test, the handler's own
    // copy keeps it alive afterwards.
    int& passes = *count;
    // Clears the mark left by earlier passes, so the loop below waits for a pass that follows the
    // timer's work.
    App().ClearIdleSeen();
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    // Each round handles what is pending. The limit of 20 turns a pass that never comes into a
    // failed expectation instead of a hang.
    for (int i = 0; i < 20 && !App().IdleSeen(); ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(App().IdleSeen());
    const int after = passes;
    EXPECT_GE(after, 1);
    // Nothing new arrives: no further pass (an idle pass must not wake itself).
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(passes, after);

    // Starts the count afresh, so that the number below comes from FlushIdle alone.
    passes = 0;
    App().ClearIdleSeen();
    App().FlushIdle();  // counts -1000 ... 0 update, 1 cleans up and ends
    // From -1000 up to and including 0 there are 1001 counts, and the handler is called once for
    // each. The last count, 1, does not reach it, or this would be 1002.
    EXPECT_EQ(passes, 1001);
    EXPECT_TRUE(App().IdleSeen());
}

TEST(CorvaneAppIdle, FlushIdleDeletesObjectsWaitingForDeletion) {
    auto* object = new QObject;
    // QPointer turns null when its object is destroyed, so the check below never touches freed
    // memory.
    QPointer<QObject> watch(object);
    // This only posts a deletion event. The object still exists until FlushIdle has that event
    // delivered.
    object->deleteLater();
    App().FlushIdle();
    EXPECT_TRUE(watch.isNull());
}

TEST(CorvaneAppShell, OutsideCodeIsRunOnlyAfterYesAndTheBoxNamesItAndItsSource) {
    {
        // Must come before the call it answers, which does not return until the box is closed.
        BoxAnswer yes(QMessageBox::Yes);
        EXPECT_TRUE(App().ConfirmOutsideCode("main() deletes C:", "the clipboard"));
        EXPECT_NE(yes.text.find("main() deletes C:"), std::string::npos) << yes.text;
        EXPECT_NE(yes.text.find("the clipboard"), std::string::npos) << yes.text;
        // With No as the default, pressing Enter without reading refuses the code.
        EXPECT_EQ(yes.defaultButton, QMessageBox::No);
    }
    {
        BoxAnswer no(QMessageBox::No);
        EXPECT_FALSE(App().ConfirmOutsideCode("x", "the post processor /a.pp"));
    }
    // An automated run answers the default: No.
    App().SetAutomatedRun(true);
    // No BoxAnswer here: the answer has to come without a button being pressed.
    EXPECT_FALSE(App().ConfirmOutsideCode("x", "the clipboard"));
    // The switch lives in the shared application object. Left on, it would answer No to the box
    // that the clipboard script test below wants to confirm with Yes.
    App().SetAutomatedRun(false);
}

TEST(CorvaneAppClipboard, TheMarkerIsTwentyOneBytesAtTheStartAndNeedsAMainWindow) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("-- CORVANE LUA SCRIPT\nfunction main() end");
    EXPECT_FALSE(App().IsScriptOnClipboard());  // no main window
    // Declared after the first check on purpose. From here on a main window exists, so the text
    // alone decides the cases below.
    WithMainWindow window;
    // The marker alone is enough, with nothing after it. One byte less (20), a space in front or
    // lower case makes it ordinary text, so the comparison is exact and starts at the first byte.
    struct Case {
        const char* text;
        bool script;
    } cases[] = {
        {"-- CORVANE LUA SCRIPT\nfunction main() end", true},
        {"-- CORVANE LUA SCRIPT", true},
        {"-- CORVANE LUA SCRIP", false},
        {" -- CORVANE LUA SCRIPT", false},
        {"-- corvane lua script", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clipboard->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(App().IsScriptOnClipboard(), c.script);
    }
}

TEST(CorvaneAppClipboard, AConfirmedScriptRunsItsMainWithTheClipboardData) {
    // mkdtemp overwrites the X characters in place, which is why the pattern is a writable string
    // and is used as the folder's name afterwards.
    std::string pattern = (fs::temp_directory_path() / "tapercut-clip-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const fs::path out = folder / "ran.txt";
    // The script writes its argument to a file. Whether the file exists shows if main ran, and its
    // content shows what main was given.
    const std::string script = "-- CORVANE LUA SCRIPT\nfunction main(data)\n  local f = io.open(\"" + out.string() +
                               "\", \"w\")\n  f:write(data)\n  f:close()\n  return true\nend\n";
    QGuiApplication::clipboard()->setText(QString::fromStdString(script));
    WithMainWindow window;
    {
        // The refusal is tried first, while the file cannot exist yet. After a confirmed run its
        // absence would prove nothing.
        BoxAnswer no(QMessageBox::No);
        EXPECT_FALSE(App().RunClipboardScript());
        // The box shows the script's own source, so the user can read what is about to run.
        EXPECT_NE(no.text.find("function main(data)"), std::string::npos) << no.text;
        EXPECT_FALSE(fs::exists(out));
    }
    {
        BoxAnswer yes(QMessageBox::Yes);
        EXPECT_TRUE(App().RunClipboardScript());
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        // main receives this fixed word, not the text on the clipboard.
        EXPECT_EQ(s.str(), "CLIPBOARD_DATA");
    }
    fs::remove_all(folder);
}

TEST(CorvaneAppUnits, TheJobsUnitsAreTheMaterialBlocksEverywhere) {
    mcMaterialBlock& block = GetAppMaterialBlock();
    // The block is shared by the whole process, so its unit is put back at the end. The checks
    // between are EXPECT, which carry on after a failure, so the restore is still reached.
    const bool saved = block.InMM;
    for (bool inMM : {false, true}) {
        block.InMM = inMM;
        EXPECT_EQ(App().IsAppInMM(), inMM);
        EXPECT_EQ(::IsAppInMM(), inMM);
    }
    block.InMM = saved;
}

TEST(CorvaneAppStartup, TheSingleLineFontStepListsTheFontsBesideTheProgram) {
    ASSERT_TRUE(apHasStartupHook(apStartupStep::SingleLineFonts));
    // The process number in the name keeps test processes running at the same time out of each
    // other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tapercut-fonts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "Fonts");
    txtCorvaneFont font;
    font.SetInfo("Engrave", 21.0, 1.0, 0.3, 0);
    std::string error;
    ASSERT_TRUE(font.Save((folder / "Fonts" / "engrave.qfont").string(), error)) << error;
    // The hook gets the program folder with its closing slash and finds the font in Fonts below
    // it.
    EXPECT_EQ(apRunStartupHook(apStartupStep::SingleLineFonts, folder.string() + "/"), apHookResult::Done);
    // The lookup goes by the name given to SetInfo, "Engrave", not by the file name "engrave".
    EXPECT_EQ(FindSingleLineFontPath("Engrave"), (folder / "Fonts" / "engrave.qfont").string());
    // The list would otherwise keep the path of a file that the next line deletes.
    ClearSingleLineFontList();
    std::filesystem::remove_all(folder);
}

TEST(CorvaneAppStartup, TheSnapSettingsStepReadsTheEnginesAndTheGridsSettings) {
    ASSERT_TRUE(apHasStartupHook(apStartupStep::SnapSettings));
    // Both values are the opposite of those written back at the end.
    WriteProfileInt("vcSnapManager", "vcSM_SnapLengths", 0);
    WriteProfileInt("vcSnapGrid", "vcSnapGridDoSnap", 1);
    EXPECT_EQ(apRunStartupHook(apStartupStep::SnapSettings, "/p/"), apHookResult::Done);
    EXPECT_FALSE(vcSnapManager::Get().Settings().snapLengths);
    // A newly made grid already sees the setting, so it is held in values shared between grids.
    // That is why ResetSharedValues is needed below.
    EXPECT_TRUE(vcSnapGrid().IsSnapOn());
    // Both the profile and the settings in memory are put back, since either could carry over into
    // later tests.
    WriteProfileInt("vcSnapManager", "vcSM_SnapLengths", 1);
    WriteProfileInt("vcSnapGrid", "vcSnapGridDoSnap", 0);
    vcSnapManager::ResetForTests();
    vcSnapGrid::ResetSharedValues();
}

TEST(CorvaneAppDocuments, ADestroyedDocumentLeavesNoToolpathNoMaterialNoFormAndTheStartUpLayout) {
    MainFrame frame;
    // Leaves the start-up layout first, so that the pane checks at the end show a change and not
    // the initial state.
    frame.SetPaneLayout(false);
    frame.DrawingToolbox()->ShowForm(std::make_unique<utTaskPanelDlg>(nullptr, 1000), 1000, 0, 0);
    ASSERT_TRUE(frame.DrawingToolbox()->HasForm());
    GetAppMaterialBlock().Setup(true, 600, 400, 18, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    mcToolData tool;
    tool.InMM = true;
    tool.ToolDia = 6;
    mcToolpathPosData pos;
    GetToolpathManager().AppendToolpath(
        std::make_unique<mcCompositeToolpath>("T", std::make_unique<mcEndMillTool>(tool), pos, nullptr));
    ASSERT_EQ(GetToolpathManager().GetCount(), 1);

    // Called directly, without a document: the test is about the clean-up the application does,
    // not about what triggers it.
    App().OnDocumentDestroyed();
    EXPECT_EQ(GetToolpathManager().GetCount(), 0);
    EXPECT_FALSE(IsMaterialBlockDefined());
    EXPECT_FALSE(frame.DrawingToolbox()->HasForm());
    // The frame is never shown here, so isVisible() would be false for both panes. isVisibleTo
    // asks whether the pane would appear if the frame did.
    EXPECT_TRUE(frame.Pane(MainFrame::kStartupPane)->isVisibleTo(&frame));
    EXPECT_FALSE(frame.Pane(MainFrame::kDrawingPane)->isVisibleTo(&frame));
}

}  // namespace

namespace {

// On the running program F11 and F12 bring up the drawing and toolpath toolboxes
// over the start-up layout (the frame and the router as start-up makes them).
TEST(CorvaneAppWindow, F11AndF12BringUpTheDrawingAndToolpathToolboxes) {
    MainFrame frame;
    App().SetMainWindow(&frame);
    InstallCommandRouter(frame);
    frame.show();
    frame.activateWindow();
    // Shortcuts act in the active window, so a key sent before the frame is active could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    EXPECT_TRUE(frame.Pane(MainFrame::kStartupPane)->isVisible());
    EXPECT_FALSE(frame.Pane(MainFrame::kDrawingPane)->isVisible());

    QTest::keyClick(&frame, Qt::Key_F11);
    // A few rounds let events queued by the key press be handled before the pane is checked.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(frame.Pane(MainFrame::kDrawingPane)->isVisible());

    QTest::keyClick(&frame, Qt::Key_F12);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(frame.Pane(MainFrame::kToolpathPane)->isVisible());

    // The router was installed on this frame, and both it and the application's pointer must be
    // let go before the frame is destroyed at the end of the scope.
    UninstallCommandRouter();
    App().SetMainWindow(nullptr);
}

}  // namespace

namespace {

// The forms register their commands when the application is made, before start-up
// installs the router: installing it must not drop them (it clears the
// application level, which the router's own commands fill).
TEST(CorvaneAppWindow, TheProductionFormsCommandsSurviveInstallingTheRouter) {
    MainFrame frame;
    App().SetMainWindow(&frame);
    InstallCommandRouter(frame);
    // Looks the numbers up in the route table without running the commands, so the frame need not
    // be shown.
    for (int id : {32902, 32904, 32937}) EXPECT_NE(uiGetCommandRouter().Routes().Find(id), nullptr) << id;
    UninstallCommandRouter();
    App().SetMainWindow(nullptr);
}

}  // namespace

}  // namespace unity_CorvaneAppTest
