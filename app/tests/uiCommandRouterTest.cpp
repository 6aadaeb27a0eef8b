// The command router on a real main frame, offscreen: one action per id shared by
// the menus and the toolbar, enable rules brought up to date, commands dropped
// while the application works, and the application's table with fake hosts.
#include "CorvaneAppToolbox.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "apCommandChecks.h"
#include "apCommandServices.h"
#include "apDocumentHost.h"
#include "mcMaterialBlock.h"
#include "uiAppCommands.h"
#include "uiCommand.h"
#include "uiCommandRouter.h"
#include "uiProcessAllFilesDialog.h"
#include "utCommonControls.h"
#include "utResourceLocator.h"
#include "uiQtAppShell.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utTaskPanelDlg.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QtCore/qtestsupport_core.h>
#include <QToolBar>
#include <gtest/gtest.h>

#include <memory>

namespace unity_uiCommandRouterTest {

namespace {

// The windowed shell with message boxes recorded instead of shown.
class QuietShell : public uiQtAppShell {
public:
    std::vector<std::string> texts;
    int MessageBox(const std::string& text, const std::string&, unsigned type, void*) override {
        texts.push_back(text);
        return utDefaultButton(type);
    }
};

class RouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppWorkingCount();
        apSetCommandServices(&services);
        apSetJobSetupOpenHook([this] { return jobSetupOpen; });
    }
    void TearDown() override {
        UninstallCommandRouter();
        frame.reset();
        uiSetFileChooser(nullptr);
        apSetCommandServices(nullptr);
        apSetJobSetupOpenHook(nullptr);
        ResetAppWorkingCount();
    }
    void MakeFrame() {
        frame = std::make_unique<MainFrame>();
        shell.SetMainWindow(frame.get());
        frame->resize(1000, 700);
        frame->show();
        InstallCommandRouter(*frame);
        Pump();
    }
    static void Pump() { QCoreApplication::processEvents(); }
    // The menu bar's action of an id, or null.
    QAction* MenuAction(int id) const {
        for (QAction* popup : frame->menuBar()->actions())
            if (QMenu* menu = popup->menu())
                for (QAction* a : menu->actions())
                    if (a->data().toInt() == id) return a;
        return nullptr;
    }
    QAction* ToolbarAction(int id) const {
        for (QAction* a : frame->Toolbar()->actions())
            if (a->data().toInt() == id) return a;
        return nullptr;
    }

    QuietShell shell;
    utScopedAppShell installedShell{shell};
    apRecordingDocumentHost doc;
    apScopedDocumentHost installedDoc{doc};
    apRecordingCommandServices services;
    bool jobSetupOpen = false;
    std::unique_ptr<MainFrame> frame;
};

TEST_F(RouterTest, EnabledStatesFollowTheApplicationsRules) {
    apCommandRoutes routes;
    RegisterAppCommands(routes);
    struct Situation {
        bool document, busy, jobSetup, script;
    };
    const Situation idle{false, false, false, false}, open{true, false, false, false},
        openBusy{true, true, false, false}, openSetup{true, false, true, false}, script{false, false, false, true},
        scriptBusy{false, true, false, true};
    const struct {
        int id;
        Situation when;
        bool enabled;
    } rows[] = {
        {57602, idle, false}, {57602, open, true}, {57602, openBusy, false}, {57602, openSetup, true},
        {57603, idle, false}, {57603, open, true}, {57603, openBusy, false}, {57603, openSetup, false},
        {32849, idle, false}, {32849, open, true}, {32849, openBusy, false}, {32849, openSetup, false},
        {33129, idle, true},  {33129, open, true}, {33129, openBusy, false}, {33129, openSetup, false},
        {881, idle, false},   {881, script, true}, {881, scriptBusy, false},
        {33374, idle, false}, {33374, open, true}, {33374, openBusy, true},
        // Not handled by anyone here: disabled.
        {57606, idle, false}, {32937, open, false},
    };
    for (const auto& r : rows) {
        doc.hasLibrary = doc.hasCadDoc = r.when.document;
        jobSetupOpen = r.when.jobSetup;
        services.scriptOnClipboard = r.when.script;
        if (r.when.busy) SetAppWorking(true);
        EXPECT_EQ(routes.State(r.id).enabled, r.enabled)
            << r.id << " doc " << r.when.document << " busy " << r.when.busy << " setup " << r.when.jobSetup;
        if (r.when.busy) SetAppWorking(false);
    }
}

TEST_F(RouterTest, MenusAndToolbarShareOneActionWhoseStateFollowsTheRules) {
    MakeFrame();
    QAction* newFile = MenuAction(57600);
    ASSERT_NE(newFile, nullptr);
    EXPECT_EQ(newFile, ToolbarAction(57600));
    EXPECT_EQ(newFile, uiGetCommandRouter().Action(57600));
    EXPECT_TRUE(newFile->isEnabled());
    ASSERT_NE(MenuAction(57606), nullptr);
    EXPECT_FALSE(MenuAction(57606)->isEnabled());  // print setup: nobody handles it

    // The working count disables and enables at once.
    SetAppWorking(true);
    EXPECT_FALSE(newFile->isEnabled());
    SetAppWorking(false);
    EXPECT_TRUE(newFile->isEnabled());

    // The working layout's menu takes the router's actions too; a menu brings its
    // states up to date as it opens.
    frame->SetPaneLayout(false);
    QAction* close = MenuAction(57602);
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->isEnabled());
    doc.hasLibrary = doc.hasCadDoc = true;
    emit frame->menuBar()->actions().first()->menu()->aboutToShow();
    EXPECT_TRUE(close->isEnabled());

    // A key of the forms' global table is the window's; the menu only shows it.
    EXPECT_TRUE(uiGetCommandRouter().Action(32974)->shortcut().isEmpty());
    EXPECT_TRUE(uiGetCommandRouter().Action(32974)->text().endsWith("\tF11"));
    EXPECT_EQ(newFile->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));

    // A text that follows the state replaces the caption, keeps a shortcut named
    // after a tab, and gives the caption back once it is empty.
    std::string undoText = "&Undo Move";
    apCommandRoutes& routes = uiGetCommandRouter().Routes();
    routes.Register(apCommandLevel::MainFrame, 57643, {[](int) {}, {}, {}});
    routes.SetText(apCommandLevel::MainFrame, 57643, [&undoText](int) { return undoText; });
    routes.Register(apCommandLevel::MainFrame, 32974, {[](int) {}, {}, {}});
    routes.SetText(apCommandLevel::MainFrame, 32974, [](int) { return std::string("Drawing"); });
    uiGetCommandRouter().UpdateStates();
    QAction* undo = uiGetCommandRouter().Action(57643);
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo Move\tCtrl+Z"));
    EXPECT_EQ(uiGetCommandRouter().Action(32974)->text(), QStringLiteral("Drawing\tF11"));
    const QString caption = undo->property("tpCaption").toString();
    EXPECT_TRUE(caption.startsWith(QStringLiteral("&Undo\t"))) << caption.toStdString();
    undoText.clear();
    uiGetCommandRouter().UpdateStates();
    EXPECT_EQ(undo->text(), caption);
    routes.Unregister(apCommandLevel::MainFrame, 57643);
    routes.Unregister(apCommandLevel::MainFrame, 32974);
}

// Between commands the toolbox links follow their rules at most five times a
// second; a change just after a refresh showed only when the next event came
// (the click that selected an object left Cut and Copy grey until the mouse moved).
TEST_F(RouterTest, AToolboxLinkCatchesUpWithARuleThatChangedJustAfterARefresh) {
    MakeFrame();
    bool openAllowed = false;
    apCommandRoutes& routes = uiGetCommandRouter().Routes();
    routes.Register(apCommandLevel::MainFrame, 57601, {[](int) {}, [&openAllowed](int) { return openAllowed; }, {}});
    const auto openLink = [this]() -> const CorvaneTaskPanelItem* {
        for (const auto& group : frame->StartupToolbox()->GetTaskPanel()->Groups())
            for (const auto& item : group->Items())
                if (item->id == 57601 && !item->IsControl()) return item.get();
        return nullptr;
    };
    ASSERT_NE(openLink(), nullptr);
    uiGetCommandRouter().UpdateStates();
    EXPECT_FALSE(openLink()->enabled);
    openAllowed = true;
    uiGetCommandRouter().UpdateIdleStates();  // too soon after the last refresh
    EXPECT_FALSE(openLink()->enabled);
    QTest::qWait(400);  // no event in between
    EXPECT_TRUE(openLink()->enabled);
    routes.Unregister(apCommandLevel::MainFrame, 57601);
}

TEST_F(RouterTest, ACommandPostedWhileWorkingIsIgnored) {
    MakeFrame();
    int runs = 0;
    uiGetCommandRouter().Routes().Register(apCommandLevel::MainFrame, 33037, {[&](int) { ++runs; }, {}, {}});
    // A calculation pumps its events while the count is up.
    SetAppWorking(true);
    uiPostCommand(frame.get(), 33037);
    Pump();
    uiGetCommandRouter().Action(33037)->trigger();
    Pump();
    SetAppWorking(false);
    Pump();
    EXPECT_EQ(runs, 0);
    uiPostCommand(frame.get(), 33037);
    Pump();
    EXPECT_EQ(runs, 1);  // the main frame's table came before the application's no-op
    uiGetCommandRouter().Routes().Unregister(apCommandLevel::MainFrame, 33037);
}

TEST_F(RouterTest, ImportClosesTheDrawingFormFirstAndChoosesByExtension) {
    MakeFrame();
    doc.hasLibrary = doc.hasCadDoc = true;
    std::vector<unsigned> asked;
    uiSetFileChooser([&](unsigned filter, const char*) {
        asked.push_back(filter);
        return std::string("/home/u/x.AI/plan.DXF");
    });
    frame->SetPaneLayout(false);
    ASSERT_NE(frame->DrawingToolbox()->ShowForm(std::make_unique<utTaskPanelDlg>(), 205, 123, 205), nullptr);
    uiPostCommand(frame.get(), 32849);
    Pump();  // the form goes and the command comes again
    Pump();
    EXPECT_FALSE(frame->DrawingToolbox()->HasForm());
    EXPECT_EQ(asked, std::vector<unsigned>{211});
    ASSERT_GE(doc.calls.size(), 2u);
    EXPECT_EQ(doc.calls[doc.calls.size() - 2], "ImportFile(2,/home/u/x.AI/plan.DXF,plan)");
    EXPECT_EQ(doc.calls.back(), "ShowDesignView()");
}

TEST_F(RouterTest, FileCommandsWithoutADocumentLibrarySaySo) {
    MakeFrame();
    bool asked = false;
    uiSetFileChooser([&](unsigned, const char*) {
        asked = true;
        return std::string("/jobs/a.ktp");
    });
    for (int id : {57600, 57601}) uiPostCommand(frame.get(), id);
    Pump();
    EXPECT_FALSE(asked);
    EXPECT_EQ(shell.texts, (std::vector<std::string>{"Documents are not part of this build yet.",
                                                     "Documents are not part of this build yet."}));
    EXPECT_FALSE(doc.hasCadDoc);
}

TEST_F(RouterTest, TheWorkingMenuGetsTheGadgetsAndTheMachinesToChooseFrom) {
    // A gadget of the folder itself, then two headings (the second shown empty).
    services.gadgets = {{false, "/g/a.lua", false, false, "Arrange", "", -1},
                        {false, "/g/1/b.lua", false, false, "Bevel", "Layout", 0},
                        {false, "/g/1/c.lua", false, false, "Copy", "Layout", 0},
                        {false, "/g/123/d.lua", false, false, "Dice", "", 1}};
    services.machines = {"Flatbed", "Rotary"};
    services.selected = "Rotary";
    MakeFrame();
    EXPECT_EQ(MenuAction(32000), nullptr);  // not in the start-up menu
    frame->SetPaneLayout(false);
    QStringList popups;
    for (QAction* a : frame->menuBar()->actions()) popups << a->text();
    ASSERT_GE(popups.size(), 3);
    EXPECT_EQ(popups.mid(popups.size() - 3), (QStringList{"&Gadgets", "&Machines", "&Help"}));
    // The names stay when the states are brought up to date (a menu opening).
    uiGetCommandRouter().UpdateStates();
    QMenu* gadgets = frame->menuBar()->actions()[popups.size() - 3]->menu();
    ASSERT_NE(gadgets, nullptr);
    QStringList tree;
    for (QAction* a : gadgets->actions()) {
        tree << a->text();
        if (a->menu())
            for (QAction* b : a->menu()->actions()) tree << "  " + b->text() + "=" + b->data().toString();
    }
    EXPECT_EQ(tree, (QStringList{"Arrange", "Layout", "  Bevel=32001", "  Copy=32002", "", "  Dice=32003"}));
    EXPECT_EQ(MenuAction(32000)->text(), "Arrange");
    EXPECT_EQ(MenuAction(32004), nullptr);
    EXPECT_TRUE(MenuAction(32101)->isChecked());
    EXPECT_EQ(MenuAction(32101)->text(), "Rotary");
    uiPostCommand(frame.get(), 32100);
    Pump();
    EXPECT_EQ(services.selected, "Flatbed");
    EXPECT_TRUE(MenuAction(32100)->isChecked());  // brought up to date after the command
    EXPECT_FALSE(MenuAction(32101)->isChecked());
}

TEST_F(RouterTest, ARegisteredToolpathFormShowsInTheToolpathToolbox) {
    MakeFrame();
    ResetAppMaterialBlock();
    std::vector<bool> made;
    uiRegisterToolpathFormCommand(uiGetCommandRouter().Routes(), 33067, [&](bool argument) {
        made.push_back(argument);
        return std::make_unique<utTaskPanelDlg>();
    }, 278, 355, 278);
    std::vector<int> pending;
    apSetJobSetupFirstHook([&](int command, bool) { pending.push_back(command); });
    doc.hasLibrary = doc.hasCadDoc = true;
    frame->SetPaneLayout(false);
    uiPostCommand(frame.get(), 33067);
    Pump();
    EXPECT_EQ(pending, std::vector<int>{33067});  // no material yet: job setup first
    EXPECT_TRUE(made.empty());

    ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 300, 200, 18, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP));
    uiPostCommand(frame.get(), 33067);
    Pump();
    EXPECT_EQ(made, std::vector<bool>{true});
    EXPECT_TRUE(frame->ToolpathToolbox()->HasForm());
    EXPECT_TRUE(frame->Pane(MainFrame::kToolpathPane)->isVisible());

    // The preview command waits for its form's maker.
    EXPECT_FALSE(uiGetCommandRouter().Routes().State(32913).enabled);
    utTaskPanelDlg* preview = nullptr;
    uiSetToolpathPreviewFormMaker([&] {
        auto form = std::make_unique<utTaskPanelDlg>();
        preview = form.get();
        return form;
    });
    uiPostCommand(frame.get(), 32913);
    Pump();
    EXPECT_EQ(frame->ToolpathToolbox()->GetCurrentForm(), preview);
    uiSetToolpathPreviewFormMaker(nullptr);
    apSetJobSetupFirstHook(nullptr);
    ResetAppMaterialBlock();
}

TEST_F(RouterTest, TheFormsGlobalKeysWorkOnTheMainWindowWithoutAmbiguity) {
    MakeFrame();
    frame->SetPaneLayout(false);
    // Qt gives a key owned twice to neither owner: each key has one.
    QList<QKeySequence> keys;
    QShortcut* f11 = nullptr;
    for (QShortcut* s : frame->findChildren<QShortcut*>()) {
        EXPECT_FALSE(keys.contains(s->key())) << s->key().toString().toStdString();
        keys << s->key();
        if (s->key() == QKeySequence(Qt::Key_F11)) f11 = s;
    }
    EXPECT_TRUE(keys.contains(QKeySequence(Qt::ControlModifier | Qt::Key_F11)));  // undo
    for (QAction* popup : frame->menuBar()->actions())
        for (QAction* a : popup->menu()->actions())
            if (!a->shortcut().isEmpty()) {
                EXPECT_FALSE(keys.contains(a->shortcut())) << a->text().toStdString();
            }
    ASSERT_NE(f11, nullptr);
    frame->ShowToolpathPane(true);
    ASSERT_FALSE(frame->Pane(MainFrame::kDrawingPane)->isVisible());
    emit f11->activated();
    Pump();
    EXPECT_TRUE(frame->Pane(MainFrame::kDrawingPane)->isVisible());
}

std::vector<std::string> gOpened;

TEST_F(RouterTest, PagesAndDocumentsOpenWithTheDesktopAndTheBatchDialogComesOnce) {
    MakeFrame();
    gOpened.clear();
    utHyperLink::SetOpenerForTests([](const QString& url) {
        gOpened.push_back(url.toStdString());
        return true;
    });
    for (int id : {33022, 33023, 33041}) uiPostCommand(frame.get(), id);
    Pump();
    utHyperLink::SetOpenerForTests(nullptr);
    ASSERT_EQ(gOpened.size(), 3u);
    for (const std::string& url : gOpened) EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
    EXPECT_NE(gOpened[0], gOpened[1]);

    ASSERT_EQ(uiProcessAllFilesDialog::Instance(), nullptr);
    uiPostCommand(frame.get(), 33603);
    Pump();
    uiProcessAllFilesDialog* batch = uiProcessAllFilesDialog::Instance();
    ASSERT_NE(batch, nullptr);
    EXPECT_TRUE(batch->isVisible());
    uiPostCommand(frame.get(), 33603);
    Pump();
    EXPECT_EQ(uiProcessAllFilesDialog::Instance(), batch);
    DestroyBatchDialog();
}

}  // namespace

}  // namespace unity_uiCommandRouterTest
