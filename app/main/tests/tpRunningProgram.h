#pragma once
// The running program with a new document, for the tests that drive it as a
// person does: its main window shown, the command router and the document host
// installed, File New with the job setup's OK, and message boxes answered (OK,
// else Yes, else Cancel, unless `answers` says otherwise) and kept. Everything is taken down again by the destructor.
//
//     tpRunningProgram::Program program;
//     ASSERT_TRUE(program.Ready());
//     program.Run(32787);
//
// Run reaches a command only as a person could at that moment: an enabled entry
// of the menu bar's menus (each opened on the way, so its states are brought up
// to date as on screen), else an enabled button of a visible toolbar, else an
// enabled item of a visible toolbox's task panel, clicked with the mouse. A
// command none of them offers fails the test and is not run.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "CorvaneTaskPanel.h"
#include "apCommandServices.h"
#include "apFrameRules.h"
#include "apResourceCatalogue.h"
#include "MainFrame.h"
#include "uiCommandRouter.h"
#include "uiDocumentWindows.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vdContour.h"

#include "mcPostProcessorScanner.h"
#include "mcToolpathSaver.h"
#include "utDataFolders.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tpRunningProgram {

// The test's folder as a fresh installation's data folder: $XDG_DATA_HOME is
// `folder`/data, the folders and machine definitions an earlier test found are
// forgotten, the named shipped definitions are copied in, and the definition
// scanner is started over them as start-up starts it.
inline bool UseDataFolder(const std::filesystem::path& folder, std::initializer_list<const char*> definitions) {
    namespace fs = std::filesystem;
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    SetProgramVersion(GetProgramVersion());
    ResetSaverShared();
    fs::create_directories(GetPostProcessorFolder());
    for (const char* post : definitions)
        fs::copy_file(fs::path(TP_DATA_DIR) / "PostP" / post, fs::path(GetPostProcessorFolder()) / post,
                      fs::copy_options::overwrite_existing);
    return GetPostProcessorScanner().Start();
}

inline CorvaneCadDoc* Doc() { return uiGetCadDocumentHost()->GetDocument(); }

inline void Pump(int rounds = 10) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
}

// Every command id of a menu popup and its submenus; with `onlyShown`, the ids
// the menu bar leaves out as hidden commands are skipped.
inline void CollectMenuCommands(const apMenuPopup& popup, std::set<int>& ids, bool onlyShown = false) {
    for (std::size_t i = 0; i < popup.count; ++i) {
        const int id = popup.commands[i];
        if (id > 0 && (!onlyShown || popup.keepsHiddenCommands || !apIsHiddenCommand(id))) ids.insert(id);
        if (id < 0 && static_cast<std::size_t>(-id) <= popup.subCount)
            CollectMenuCommands(popup.subs[-id - 1], ids, onlyShown);
    }
}

inline int CommandOf(const QAction* action) {
    bool ok = false;
    const int id = action->data().toInt(&ok);
    return ok ? id : 0;
}

// The command's entry in `menu` or its submenus, each opened on the way as a
// person opens it (its states are updated when it is about to show); null when
// no visible entry names it.
inline QAction* FindInMenu(QMenu* menu, int command) {
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (!action->isVisible() || action->isSeparator()) continue;
        if (QMenu* sub = action->menu()) {
            if (!action->isEnabled()) continue;
            if (QAction* found = FindInMenu(sub, command)) return found;
        } else if (CommandOf(action) == command) {
            return action;
        }
    }
    return nullptr;
}

// Scrolls the panels that hold `w` until it is in sight, as a person scrolls a
// toolbox to reach a button; false when it stays hidden. A field that the
// form's buttons cover at the pane's bottom (uiFormButtonRow.h) is scrolled on
// past them.
inline bool BringIntoSight(QWidget* w) {
    if (!w || !w->isVisible()) return false;
    for (int margin : {0, 50}) {
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            auto* area = qobject_cast<QScrollArea*>(p);
            if (!area || !area->widget() || !area->widget()->isAncestorOf(w)) continue;
            // By the field's centre: ensureWidgetVisible does nothing for a field
            // that lies within the viewport, even when the buttons cover it.
            const QPoint centre = w->mapTo(area->widget(), w->rect().center());
            area->ensureVisible(centre.x(), centre.y(), w->width() / 2, w->height() / 2 + margin);
        }
        if (w->visibleRegion().boundingRect() == w->rect()) return true;
    }
    return !w->visibleRegion().isEmpty();
}

// Clicks `button` (a shown, enabled one) with the mouse, as a person does.
inline bool ClickButton(QAbstractButton* button) {
    if (!button || !BringIntoSight(button) || !button->isEnabled()) return false;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    Pump();
    return true;
}

// The mouse as a person moves it over `canvas`: explicit buttons on every
// event, so the view sees a drag as a drag.
inline void SendMouse(QWidget* canvas, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
                      Qt::KeyboardModifiers keys = Qt::NoModifier) {
    const QPointF local(at);
    QMouseEvent event(type, local, canvas->mapToGlobal(local), button, held, keys);
    QApplication::sendEvent(canvas, &event);
}

// A drag with the left button from `a` to `b` in eight steps.
inline void DragOn(QWidget* canvas, QPoint a, QPoint b) {
    SendMouse(canvas, QEvent::MouseMove, a, Qt::NoButton, Qt::NoButton);
    SendMouse(canvas, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    for (int k = 1; k <= 8; ++k) SendMouse(canvas, QEvent::MouseMove, a + (b - a) * k / 8, Qt::NoButton, Qt::LeftButton);
    SendMouse(canvas, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    Pump();
}

// A click of the left button at `p`, the mouse moved there first.
inline void ClickOn(QWidget* canvas, QPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    SendMouse(canvas, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, keys);
    SendMouse(canvas, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, keys);
    SendMouse(canvas, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, keys);
    Pump();
}

// The control of a form by its id, or null.
template <class T = QWidget>
T* Control(QWidget* form, int id) {
    return form ? form->findChild<T*>(QString::number(id)) : nullptr;
}

// Clicks the form's button `id`; a test failure when a person could not.
inline bool Click(QWidget* form, int id) {
    const bool clicked = ClickButton(Control<QAbstractButton>(form, id));
    EXPECT_TRUE(clicked) << "button " << id << " is not on screen and enabled";
    return clicked;
}

// Types `text` over what the form's field `id` (a line or a text box) holds,
// with the keyboard.
inline bool Type(QWidget* form, int id, const QString& text) {
    QWidget* edit = Control(form, id);
    auto* line = qobject_cast<QLineEdit*>(edit);
    auto* box = qobject_cast<QPlainTextEdit*>(edit);
    const bool can = (line || box) && BringIntoSight(edit) && edit->isEnabled() &&
                     !(line ? line->isReadOnly() : box->isReadOnly());
    EXPECT_TRUE(can) << "field " << id << " is not on screen and editable";
    if (!can) return false;
    QTest::mouseClick(line ? edit : box->viewport(), Qt::LeftButton, Qt::NoModifier, edit->rect().center());
    if (line) line->selectAll(); else box->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    Pump();
    return true;
}

// A contour through `points` (closed with `closed`) placed on the open job's
// active layer, as a drawing tool leaves it; the object, or null.
inline vcCadObject* PlaceContour(std::initializer_list<gePoint2> points, bool closed) {
    auto c = std::make_unique<vdContour>(0.001);
    const std::vector<gePoint2> p(points);
    for (std::size_t i = 1; i < p.size(); ++i)
        c->AddLine(gePoint3(p[i - 1].x, p[i - 1].y, 0), gePoint3(p[i].x, p[i].y, 0));
    if (closed) c->AddLine(gePoint3(p.back().x, p.back().y, 0), gePoint3(p.front().x, p.front().y, 0));
    auto* object = new vcCadContour(std::move(c));
    const bool added = Doc() && Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(object, true);
    EXPECT_TRUE(added);
    if (!added) delete object;
    return added ? object : nullptr;
}

class Program {
public:
    // With `answerJobSetup` off, the job setup form that File New shows is left
    // open for the test to fill in.
    explicit Program(QSize size = {1280, 900}, bool answerJobSetup = true) {
        // The services start-up installs first (its later steps build on them).
        servicesBefore_ = &apGetCommandServices();
        apSetCommandServices(&CorvaneApp::CommandServices());
        frame = std::make_unique<MainFrame>();
        CorvaneApp::Get()->SetMainWindow(frame.get());
        frame->resize(size);
        frame->show();
        InstallCommandRouter(*frame);
        // As start-up makes the document host: a closed document leaves the
        // start-up layout behind.
        uiGetAppDocumentShell().resetAfterDocument = [] { CorvaneApp::Get()->OnDocumentDestroyed(); };
        installed_ = uiInstallDocumentHost();
        boxTimer_.setInterval(5);
        QObject::connect(&boxTimer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            boxes.push_back(box->text().toStdString());
            if (whileBoxShown) whileBoxShown(*box);
            static const std::vector<QMessageBox::StandardButton> kDefault = {QMessageBox::Ok, QMessageBox::Yes,
                                                                              QMessageBox::Cancel};
            for (QMessageBox::StandardButton answer : answers.empty() ? kDefault : answers)
                if (QAbstractButton* b = box->button(answer)) {
                    b->click();
                    break;
                }
        });
        boxTimer_.start();
        if (!installed_) return;
        Run(57600);
        if (!Doc()) return;
        QWidget* setup = frame->StartupToolbox()->GetCurrentForm();
        EXPECT_TRUE(setup && setup->isVisible()) << "File New shows the job setup form";
        if (answerJobSetup && setup && setup->isVisible()) {
            EXPECT_TRUE(ClickButton(setup->findChild<QAbstractButton*>("1"))) << "the job setup's OK";
        }
        Pump();
    }
    ~Program() {
        boxTimer_.stop();
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        if (installed_) {
            if (Doc()) Doc()->SetModifiedFlag(false);
            for (CorvaneAppToolbox* box : {frame->StartupToolbox(), frame->DrawingToolbox(), frame->ToolpathToolbox()})
                if (box) box->RemoveAllForms();
            if (Doc()) uiGetCommandRouter().Execute(57602);  // taking down, not a step of the test
            uiRemoveDocumentHost();
            uiGetAppDocumentShell().resetAfterDocument = nullptr;
        }
        UninstallCommandRouter();
        CorvaneApp::Get()->SetMainWindow(nullptr);
        frame.reset();
        apSetCommandServices(servicesBefore_);
        Pump();
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Runs the command the way a person reaches it now (see the header); false,
    // with a test failure, when nothing on screen offers it.
    bool Run(int command) {
        if (RunFromMenu(command) || RunFromToolbar(command) || RunFromToolbox(command)) {
            Pump();
            return true;
        }
        ADD_FAILURE() << "command " << command << " is not on screen and enabled: a person could not run it";
        return false;
    }
    // Whether a person could run the command now (nothing is run; menus are
    // opened on the way, which only updates their states).
    bool CanRun(int command) { return MenuEntry(command) || ToolbarButton(command) || ToolboxItem(command).panel; }
    bool Ready() const { return installed_ && Doc(); }

    std::unique_ptr<MainFrame> frame;
    std::vector<std::string> boxes;  // the texts of the boxes answered
    // Called with each box before it is answered: what a person sees beside it.
    std::function<void(QMessageBox&)> whileBoxShown;
    // The buttons a box is answered with, the first it has; empty: OK, else
    // Yes, else Cancel.
    std::vector<QMessageBox::StandardButton> answers;

private:
    QAction* MenuEntry(int command) {
        for (QAction* top : frame->menuBar()->actions())
            if (top->isVisible() && top->isEnabled() && top->menu())
                if (QAction* a = FindInMenu(top->menu(), command); a && a->isEnabled()) return a;
        return nullptr;
    }
    bool RunFromMenu(int command) {
        QAction* action = MenuEntry(command);
        if (!action) return false;
        action->trigger();
        return true;
    }
    QWidget* ToolbarButton(int command) {
        for (QToolBar* bar : frame->findChildren<QToolBar*>()) {
            if (!bar->isVisible()) continue;
            for (QAction* action : bar->actions())
                if (CommandOf(action) == command && action->isVisible() && action->isEnabled())
                    if (QWidget* button = bar->widgetForAction(action); button && button->isVisible()) return button;
        }
        return nullptr;
    }
    bool RunFromToolbar(int command) {
        QWidget* button = ToolbarButton(command);
        if (!button) return false;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        return true;
    }
    struct PanelItem {
        CorvaneTaskPanel* panel = nullptr;
        QPoint at;
    };
    PanelItem ToolboxItem(int command) {
        for (CorvaneAppToolbox* box : {frame->StartupToolbox(), frame->DrawingToolbox(), frame->ToolpathToolbox()}) {
            CorvaneTaskPanel* panel = box ? box->GetTaskPanel() : nullptr;
            if (!panel || !panel->isVisible() || !panel->widget()) continue;
            for (const auto& group : panel->Groups())
                for (const auto& item : group->Items()) {
                    if (item->id != command || !item->enabled || item->IsControl() || item->rect.isEmpty()) continue;
                    return {panel, item->rect.center()};
                }
        }
        return {};
    }
    bool RunFromToolbox(int command) {
        const PanelItem item = ToolboxItem(command);
        if (!item.panel) return false;
        // Scrolled into sight first, as a person scrolls the toolbox.
        item.panel->ensureVisible(item.at.x(), item.at.y(), 4, 4);
        if (!item.panel->viewport()->rect().contains(item.panel->widget()->mapTo(item.panel->viewport(), item.at)))
            return false;
        QTest::mouseClick(item.panel->widget(), Qt::LeftButton, Qt::NoModifier, item.at);
        return true;
    }

    bool installed_ = false;
    apCommandServices* servicesBefore_ = nullptr;
    QTimer boxTimer_;
};

}  // namespace tpRunningProgram
