// No dead commands in the running program, offscreen: every command of the
// menus, the main toolbar and the drawing and toolpath toolbox pages that is
// enabled, run as a person runs it, must show something (a form in a toolbox, a
// dialog or a message, a window, a pane), change something (the document, its
// selection or undo list, a view, the current tool, a switch, the toolpath list)
// or be on the short list of commands that rightly show nothing in that state.
// The walk is made with nothing selected, with two closed squares selected and
// with one toolpath current.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneTaskPanel.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "apFrameRules.h"
#include "apResourceCatalogue.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "uiCommand.h"
#include "uiCommandRouter.h"
#include "uiDocumentWindows.h"
#include "utCommonControls.h"
#include "utResourceLocator.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadTool.h"
#include "vcQtCadView.h"
#include "vcSelectionList.h"
#include "tpRunningProgram.h"
#include "../../../design/tests/vcDesignTestSupport.h"
#include "../../../toolpaths/tests/mcToolpathTestSupport.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace unity_tpNoDeadCommandsTest {

namespace {

using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

// ---- the commands a person reaches ------------------------------------------------

std::set<int> ReachableCommands() {
    std::set<int> ids;
    for (int menuId : {128, 129})
        if (const apMenu* menu = apFindMenu(menuId))
            for (std::size_t p = 0; p < menu->count; ++p) tpRunningProgram::CollectMenuCommands(menu->popups[p], ids, true);
    if (const apToolbar* bar = apFindToolbar(128))
        for (std::size_t i = 0; i < bar->count; ++i)
            if (bar->commands[i] > 0) ids.insert(bar->commands[i]);
    for (const auto* pages : {&apDrawingPages(), &apToolpathPages()})
        for (const apPageEntry& page : *pages)
            for (int id : page.commands)
                if (id > 0) ids.insert(id);
    return ids;
}

// ---- what a command can show or change ----------------------------------------------

// Dialogs other than message boxes, answered with reject() and noted.
class DialogCloser {
public:
    DialogCloser() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<QDialog*>(modal);
            if (!dialog || qobject_cast<QMessageBox*>(dialog)) return;
            shown.push_back(dialog->metaObject()->className());
            dialog->reject();
        });
        timer_.start();
    }
    std::vector<std::string> shown;

private:
    QTimer timer_;
};

// Links and files handed to the desktop, kept instead of opened.
std::vector<std::string> gOpened;
bool RecordOpened(const QString& url) {
    gOpened.push_back(url.toStdString());
    return true;
}

struct Snapshot {
    std::size_t boxes = 0, dialogs = 0, opened = 0;
    std::set<const QWidget*> visible;
    const CorvaneCadDoc* doc = nullptr;
    bool modified = false;
    int undo = 0, redo = 0, selected = 0, objects = 0, layers = 0;
    std::string tool;
    unsigned char selectMode = 0;
    std::map<std::string, qsizetype> clipboard;  // format: bytes
    std::vector<double> views;  // origin x, y and scale of each design view
    std::map<int, bool> checked;
    std::map<int, std::string> texts;
    int toolpaths = 0, current = -1;
    QString status;

    // The differences, named; empty when there is none.
    std::string Diff(const Snapshot& o) const {
        std::ostringstream s;
        if (boxes != o.boxes) s << "message ";
        if (dialogs != o.dialogs) s << "dialog ";
        if (opened != o.opened) s << "desktop ";
        if (visible != o.visible) s << "windows ";
        if (doc != o.doc) s << "document ";
        if (modified != o.modified || undo != o.undo || redo != o.redo || objects != o.objects || layers != o.layers)
            s << "contents ";
        if (selected != o.selected) s << "selection ";
        if (tool != o.tool || selectMode != o.selectMode) s << "tool ";
        if (clipboard != o.clipboard) s << "clipboard ";
        if (views != o.views) s << "view ";
        if (checked != o.checked) s << "switch ";
        if (texts != o.texts) s << "caption ";
        if (toolpaths != o.toolpaths || current != o.current) s << "toolpaths ";
        if (status != o.status) s << "status ";
        return s.str();
    }
};

enum class Setting { Nothing, TwoSquares, OneToolpath };
const char* Name(Setting s) {
    switch (s) {
        case Setting::Nothing: return "nothing selected";
        case Setting::TwoSquares: return "two closed squares selected";
        case Setting::OneToolpath: return "one toolpath current";
    }
    return "";
}

class NoDeadCommands : public ::testing::Test {
protected:
    void SetUp() override { utHyperLink::SetOpenerForTests(RecordOpened); }
    void TearDown() override {
        program.reset();
        ResetToolpathManager();
        utHyperLink::SetOpenerForTests(nullptr);
        gOpened.clear();
    }

    // A new program with two squares, in the setting.
    void Start(Setting setting) {
        program.reset();
        ResetToolpathManager();
        program = std::make_unique<tpRunningProgram::Program>();
        ASSERT_TRUE(program->Ready());
        vcCadLayer* layer = Doc()->GetCadLayerManager().GetActiveLayer();
        squares.clear();
        for (double x : {10.0, 60.0}) {
            auto* square = new vcCadContour(vcTest::Square(x, 10, 30));
            ASSERT_TRUE(layer->AddObject(square, true));
            squares.push_back(square->GetId());
        }
        Doc()->SetModifiedFlag(false);
        ASSERT_TRUE(Arrange(setting));
    }
    // Puts the setting back after a command: false when it takes a new program.
    bool Arrange(Setting setting) {
        MainFrame* frame = program->frame.get();
        if (!Doc() || !frame->isVisible()) return false;
        while (Doc()->GetUndoManager()->GetUndoCount() > 0)
            if (!Doc()->UndoRedoStep(false)) return false;
        std::vector<vcCadObject*> objects;
        for (const utUuid& id : squares)
            if (vcCadObject* o = Doc()->GetCadLayerManager().FindObject(id)) objects.push_back(o);
        if (objects.size() != squares.size()) return false;
        for (CorvaneAppToolbox* box : {frame->DrawingToolbox(), frame->GetFormToolbox()})
            if (box) box->RemoveAllForms();
        frame->ResetToolpathToolbox();  // its forms go and its operation pages come back
        Pump();
        Doc()->ActivateSelectTool(0, false);
        vcSelectionList& selection = *Doc()->GetSelection();
        selection.Clear();
        if (setting == Setting::TwoSquares)
            for (vcCadObject* square : objects) selection.Add(square, true, false);
        mcToolpathManager& toolpaths = GetToolpathManager();
        if (setting == Setting::OneToolpath && toolpaths.GetCount() != 1) {
            while (toolpaths.GetCount() > 0) toolpaths.DeleteToolpathAt(0);
            auto profile = std::make_unique<mcToolpath>("Profile 1", mctest::EndMill(), mcToolpathPosData(), nullptr);
            profile->SetString("EditingDialog", "uiProfileMachineForm");  // what the profile form records
            if (!toolpaths.AppendToolpath(std::move(profile))) return false;
        }
        if (setting == Setting::OneToolpath) toolpaths.SetCurrentToolpath(0, false);
        // Zoomed in and off to one side: a new job shows its material, which
        // would leave the zoom commands nothing to change.
        for (vcQtCadView* view : frame->findChildren<vcQtCadView*>())
            view->SetMapping(view->GetOrigin() + geVector2(20, 20), view->GetScale() * 1.5, view->GetHeight());
        Pump();
        return true;
    }

    Snapshot Take(const std::set<int>& commands) {
        Snapshot s;
        s.boxes = program->boxes.size();
        s.dialogs = dialogs.shown.size();
        s.opened = gOpened.size();
        for (QWidget* w : QApplication::allWidgets())
            if (w->isVisible()) s.visible.insert(w);
        s.doc = Doc();
        if (CorvaneCadDoc* d = Doc()) {
            s.modified = d->IsModified();
            s.undo = d->GetUndoManager()->GetUndoCount();
            s.redo = d->GetUndoManager()->GetRedoCount();
            s.selected = d->GetSelection()->GetCount();
            s.objects = d->GetCadLayerManager().GetObjectCount();
            s.layers = d->GetCadLayerManager().GetCount();
            if (vcCadTool* tool = d->GetActiveTool()) s.tool = tool->GetName();
            d->IsSelectToolActive(&s.selectMode);
        }
        for (vcQtCadView* view : program->frame->findChildren<vcQtCadView*>())
            s.views.insert(s.views.end(), {view->GetOrigin().x, view->GetOrigin().y, view->GetScale()});
        uiGetCommandRouter().UpdateStates();
        for (int id : commands) {
            const apCommandState state = uiGetCommandRouter().Routes().State(id);
            s.checked[id] = state.checked;
            s.texts[id] = state.text;
        }
        if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
            for (const QString& format : data->formats()) s.clipboard[format.toStdString()] = data->data(format).size();
        s.toolpaths = GetToolpathManager().GetCount();
        s.current = GetToolpathManager().GetCurrentIndex();
        s.status = program->frame->StatusPaneText(0);
        return s;
    }

    // As the menu or toolbar sends it; the frame arranges its windows itself
    // before the router sees a command.
    void Trigger(int command) {
        if (command >= 57649 && command <= 57652)
            uiPostCommand(program->frame.get(), command);
        else
            program->Run(command);
        Pump(20);
    }

    // A command of a toolbox page is reached as a person reaches it: the
    // drawing or toolpath pane brought up first, from the menu.
    void Reach(int command) {
        for (int pane : {32974, 32915}) {
            if (program->CanRun(command)) return;
            if (program->CanRun(pane)) program->Run(pane);
            Pump(20);
        }
    }

    bool Enabled(int command) {
        uiGetCommandRouter().UpdateStates();
        return uiGetCommandRouter().Routes().State(command).enabled;
    }

    std::unique_ptr<tpRunningProgram::Program> program;
    std::vector<utUuid> squares;
    DialogCloser dialogs;
};

// Commands that rightly show and change nothing in a setting: what they would
// bring about is so already.
const std::map<int, std::set<Setting>> kAlreadySo = {
    // 2D View: the design view is the active one.
    {32918, {Setting::Nothing, Setting::TwoSquares, Setting::OneToolpath}},
    // Select, and Select / Clear Selection: the select tool is current and nothing is selected.
    {32923, {Setting::Nothing, Setting::OneToolpath}},
    {33049, {Setting::Nothing, Setting::OneToolpath}},
    // Select All on Layer: the two squares, all the layer holds, are selected.
    {33141, {Setting::TwoSquares}},
};

}  // namespace

TEST_F(NoDeadCommands, EveryEnabledCommandShowsOrChangesSomething) {
    const std::set<int> commands = ReachableCommands();
    ASSERT_GT(commands.size(), 100u);
    for (Setting setting : {Setting::Nothing, Setting::TwoSquares, Setting::OneToolpath}) {
        SCOPED_TRACE(Name(setting));
        Start(setting);
        for (int id : commands) {
            SCOPED_TRACE(id);
            if (!Enabled(id)) continue;
            Reach(id);
            const Snapshot before = Take(commands);
            Trigger(id);
            const Snapshot after = Take(commands);
            const auto so = kAlreadySo.find(id);
            const bool quiet = so != kAlreadySo.end() && so->second.count(setting);
            EXPECT_EQ(after.Diff(before).empty(), quiet)
                << "command " << id << (quiet ? " changed: " + after.Diff(before) : " did nothing");
            if (after.doc != before.doc || !Arrange(setting)) Start(setting);
        }
    }
}

}  // namespace unity_tpNoDeadCommandsTest

namespace unity_tpNoDeadCommandsTest {

// F1 opens the help document of the language folder; while none ships, Help
// is disabled instead of handing the desktop an empty path (the current folder).
TEST_F(NoDeadCommands, HelpOpensTheShippedHelpFileAndIsDisabledWithoutOne) {
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "tp-help-XXXXXX";
    char pattern[256];
    std::snprintf(pattern, sizeof pattern, "%s", data.c_str());
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path root = pattern;
    for (bool ships : {false, true}) {
        SCOPED_TRACE(ships);
        if (ships) {
            std::filesystem::create_directories(root / "Language/ENU/Help");
            std::ofstream(root / "Language/ENU/Help/Help.pdf") << "%PDF-1.4\n";
        }
        GetResourceLocator().Init("", root.string());
        Start(Setting::Nothing);
        gOpened.clear();
        program->frame->activateWindow();
        Pump();
        QTest::keyClick(program->frame.get(), Qt::Key_F1);
        Pump(20);
        EXPECT_EQ(Enabled(57666), ships);
        EXPECT_EQ(uiGetCommandRouter().Action(57666)->isEnabled(), ships);
        ASSERT_EQ(gOpened.size(), ships ? 1u : 0u);
        if (ships) {
            EXPECT_EQ(QUrl(QString::fromStdString(gOpened[0])).toLocalFile().toStdString(),
                      (root / "Language/ENU/Help/Help.pdf").string());
        }
    }
    GetResourceLocator().Init("", "");
    std::filesystem::remove_all(root);
}

}  // namespace unity_tpNoDeadCommandsTest
