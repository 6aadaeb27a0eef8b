/*
 * Turns menu entries, toolbar buttons and shortcuts into commands and keeps their appearance in
 * step with the route table. A trigger is posted to the command target, comes back through the
 * command hook to Execute, runs by way of the routes, and is followed by a refresh of states.
 * InstallCommandRouter ties the single router to one main frame and sets the hooks;
 * UninstallCommandRouter undoes this and also runs first on each installation. Actions are made on
 * first request and shared by whatever shows them.
 */
#include "uiCommandRouter.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "apAccelerators.h"
#include "apCommandChecks.h"
#include "apCommandServices.h"
#include "apCommandTable.h"
#include "apDocumentEntry.h"
#include "apDocumentHost.h"
#include "apFrameRules.h"
#include "apResourceCatalogue.h"
#include "rsStringTable.h"
#include "uiAppCommands.h"
#include "uiCommand.h"
#include "uiQtAppShell.h"
#include "uiViewFrames.h"
#include "utAppShell.h"
#include "utTaskPanelDlg.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>

#include <vector>

namespace {

// The caption an action was made with, kept for when its text follows the state.
constexpr char kCaptionProperty[] = "tpCaption";

// Becomes null by itself when the frame is destroyed, which the level tests and UpdatePanelStates
// rely on.
QPointer<MainFrame> gInstalledFrame;
std::vector<QPointer<QShortcut>> gShortcuts;

// The global table's key as a key sequence; empty when the key has no Qt name.
QKeySequence AcceleratorSequence(const apAccelerator& a) {
    int key = 0;
    bool keypad = false;
    // Callers must expect an empty sequence here and skip it or treat it as no match.
    if (!uiQtKeyOfVirtualKey(a.key, &key, &keypad)) return {};
    Qt::KeyboardModifiers mods;
    if (a.ctrl) mods |= Qt::ControlModifier;
    if (a.shift) mods |= Qt::ShiftModifier;
    // The keypad flag is part of the sequence, so a keypad key and its twin on the main keyboard
    // compare as different.
    if (keypad) mods |= Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key)));
}

bool IsGlobalAccelerator(const QKeySequence& sequence) {
    std::size_t n = 0;
    const apAccelerator* table = apGlobalAccelerators(&n);
    for (std::size_t i = 0; i < n; ++i)
        if (AcceleratorSequence(table[i]) == sequence) return true;
    return false;
}

// The working test is made at the moment of the click or key press, so a command given during a
// calculation is dropped rather than kept for later. Posting lets the menu or shortcut handler
// return before the command runs.
void PostUnlessWorking(int id) {
    if (!IsAppWorking()) uiPostCommand(uiCommandTarget(), id);
}

constexpr int kWorkingMenu = 129;

// A popup of run-time entries before the menu bar's last popup (Help).
void InsertRunTimeMenu(QMenuBar* bar, const QString& caption, int firstCommand, int count,
                       const std::function<std::string(int)>& name) {
    auto* menu = new QMenu(caption, bar);
    menu->setObjectName(QStringLiteral("menu%1").arg(firstCommand));
    uiCommandRouter& router = uiGetCommandRouter();
    for (int n = 0; n < count; ++n) {
        QAction* action = router.Action(firstCommand + n);
        action->setText(QString::fromStdString(name(n)));
        // Without this the next UpdateState would put back the caption the action was created
        // with, and the run-time name would be lost.
        action->setProperty(kCaptionProperty, action->text());  // what state updates put back
        menu->addAction(action);
    }
    router.AttachMenu(menu);
    const QList<QAction*> popups = bar->actions();
    // With File, View and Help on the bar the popup lands between View and Help. On an empty bar
    // the null position appends it.
    bar->insertMenu(popups.isEmpty() ? nullptr : popups.last(), menu);
}

// The working menu's run-time popups: gadgets when there is one, machines when
// there are several to choose from.
void AddRunTimeMenus(QMenuBar* bar, int menuId) {
    if (menuId != kWorkingMenu) return;
    apCommandServices& services = apGetCommandServices();
    // Both popups go in front of the last one, so the order on the bar becomes gadgets, machines,
    // Help.
    AddGadgetsToCommandBar(bar, kFirstGadgetCommand, kGadgetsCaptionId);
    if (services.MachineCount() > 1)
        InsertRunTimeMenu(bar, QStringLiteral("&Machines"), kFirstMachineCommand, services.MachineCount(),
                          [](int n) { return apGetCommandServices().MachineName(n); });
}

}  // namespace

// Returns false, with the bar untouched, when there is no bar or no gadget.
bool AddGadgetsToCommandBar(QMenuBar* bar, int firstCommandId, int captionId) {
    apCommandServices& services = apGetCommandServices();
    if (!bar || services.GadgetCount() == 0) return false;
    auto* top = new QMenu(QString::fromStdString(rsGetString(static_cast<unsigned>(captionId))), bar);
    top->setObjectName(QStringLiteral("menu%1").arg(firstCommandId));
    uiCommandRouter& router = uiGetCommandRouter();
    router.AttachMenu(top);
    QMenu* current = top;
    // No heading yet; real indexes start at 0, so the first gadget with a heading opens a popup.
    int heading = -1;
    for (int n = 0; n < services.GadgetCount(); ++n) {
        const apGadgetEntry* g = services.FindGadget(n);
        if (!g) continue;
        // Compares with the previous heading only, so neighbouring gadgets of one heading share a
        // popup. Indexes 0, 0, 1 give two popups, the first with two entries.
        if (g->headingIndex != heading && g->headingIndex >= 0) {
            // One popup per heading, all at the top level however deep the folder lies.
            heading = g->headingIndex;
            current = top->addMenu(QString::fromStdString(g->heading));
            current->setObjectName(QStringLiteral("gadgetHeading%1").arg(heading));
            router.AttachMenu(current);
        }
        // The number comes from the gadget's index, not from its place in the menu. If entry 1 is
        // missing, entry 2 still gets firstCommandId + 2.
        QAction* action = router.Action(firstCommandId + n);
        action->setText(QString::fromStdString(g->name));
        action->setProperty(kCaptionProperty, action->text());  // what state updates put back
        current->addAction(action);
    }
    const QList<QAction*> popups = bar->actions();
    bar->insertMenu(popups.isEmpty() ? nullptr : popups.last(), top);
    return true;
}

uiCommandRouter::uiCommandRouter() {
    // Fires once for a panel refresh that UpdateIdleStates put off.
    panelCatchUp_.setSingleShot(true);
    connect(&panelCatchUp_, &QTimer::timeout, this, [this] { UpdatePanelStates(); });
}
uiCommandRouter::~uiCommandRouter() = default;

bool uiCommandRouter::Execute(int id) {
    const bool ran = routes_.Execute(id);
    // Refreshes even when nothing ran, because the state may have changed all the same.
    UpdateStates();
    return ran;
}

// One action per command number, owned by the router and kept for its lifetime. Menus and toolbars
// asking for the same number share it, so a single update reaches all of them.
QAction* uiCommandRouter::Action(int id) {
    if (auto it = actions_.find(id); it != actions_.end()) return it->second;
    auto* action = new QAction(this);
    action->setData(id);
    action->setObjectName(QStringLiteral("command%1").arg(id));
    action->setIconVisibleInMenu(false);
    if (const apCommandInfo* info = apFindCommand(id)) {
        const QString caption = QString::fromStdString(apReplaceProductName(info->caption, GetProductName()));
        // A caption of "&Open..." gives the tip "Open".
        action->setToolTip(QString(caption).remove('&').remove(QStringLiteral("...")));
        const QKeySequence sequence(QString::fromUtf8(info->shortcut));
        // A key of the global table is the main window's shortcut already (two
        // owners of one key would make Qt refuse both): the menu only names it.
        if (sequence.isEmpty() || !IsGlobalAccelerator(sequence)) {
            action->setText(caption);
            action->setShortcut(sequence);
        } else {
            action->setText(caption + '\t' + sequence.toString(QKeySequence::NativeText));
        }
    } else {
        action->setText(QString::number(id));
    }
    // Must come before UpdateState below, which rebuilds the text from this property and would
    // otherwise blank it.
    action->setProperty(kCaptionProperty, action->text());
    connect(action, &QAction::triggered, this, [id] { PostUnlessWorking(id); });
    actions_[id] = action;
    UpdateState(id, action);
    return action;
}

void uiCommandRouter::UpdateState(int id, QAction* action) const {
    const apCommandState state = routes_.State(id);
    action->setEnabled(state.enabled);
    // An action becomes checkable the first time its state is checked and stays so; later states
    // then only set or clear the mark.
    if (state.checked && !action->isCheckable()) action->setCheckable(true);
    if (action->isCheckable()) action->setChecked(state.checked);
    // A text that follows the state replaces the caption; a shortcut named after
    // a tab stays.
    const QString caption = action->property(kCaptionProperty).toString();
    QString text = caption;
    if (!state.text.empty()) {
        text = QString::fromStdString(state.text);
        // With the caption "&Undo\tCtrl+Z" and the state text "Undo Move", the entry reads "Undo
        // Move\tCtrl+Z".
        if (const qsizetype tab = caption.indexOf('\t'); tab >= 0) text += caption.mid(tab);
    }
    if (action->text() != text) action->setText(text);
}

void uiCommandRouter::UpdateStates() {
    for (auto& [id, action] : actions_) UpdateState(id, action);
    UpdatePanelStates();
}

// The cheaper refresh between commands. Actions found only in menus are passed over, since an
// attached menu updates the states as it opens; those with a shortcut or on another widget can
// fire without a menu and must be current.
void uiCommandRouter::UpdateIdleStates() {
    for (auto& [id, action] : actions_) {
        bool firesAlone = !action->shortcut().isEmpty();
        // An associated object that is not a menu, such as a toolbar, shows the action all the
        // time.
        for (const QObject* owner : action->associatedObjects())
            if (!firesAlone && !qobject_cast<const QMenu*>(owner)) firesAlone = true;
        if (firesAlone) UpdateState(id, action);
    }
    // The toolboxes' links hold many commands (some rules read the clipboard):
    // between commands they follow at most five times a second.
    if (!panelClock_.isValid() || panelClock_.elapsed() >= kPanelRefreshMs) {
        UpdatePanelStates();
    } else if (!panelCatchUp_.isActive()) {
        // Too early for a refresh, so one is set for the rest of the interval: 50 ms after the
        // last, it waits kPanelRefreshMs - 50. Without it the last change before a quiet spell
        // would not show. A timer already running is left alone, or frequent calls could push it
        // back again and again.
        panelCatchUp_.start(static_cast<int>(kPanelRefreshMs - panelClock_.elapsed()));
    }
}

void uiCommandRouter::UpdatePanelStates() {
    // Every refresh restarts the interval and cancels a waiting catch-up, which would only repeat
    // this work.
    panelClock_.start();
    panelCatchUp_.stop();
    if (!gInstalledFrame) return;
    const auto enabled = [this](int id) { return routes_.State(id).enabled; };
    for (CorvaneAppToolbox* box : {gInstalledFrame->StartupToolbox(), gInstalledFrame->DrawingToolbox(),
                                   gInstalledFrame->ToolpathToolbox()})
        if (box && box->GetTaskPanel()) box->GetTaskPanel()->UpdateItemStates(enabled);
}

void uiCommandRouter::AttachMenu(QMenu* menu) {
    if (menu) connect(menu, &QMenu::aboutToShow, this, [this] { UpdateStates(); });
}

uiCommandRouter& uiGetCommandRouter() {
    static uiCommandRouter* router = new uiCommandRouter;  // lives as long as the process, like the application
    return *router;
}

void InstallCommandRouter(MainFrame& frame) {
    // Clears an earlier installation first, so that shortcuts are not doubled and no route or hook
    // is left serving a previous frame.
    UninstallCommandRouter();
    gInstalledFrame = &frame;
    uiCommandRouter& router = uiGetCommandRouter();
    apCommandRoutes& routes = router.Routes();
    RegisterAppCommands(routes);
    // The levels before the application's take part only while what they stand
    // for is there.
    routes.SetLevelPresent(apCommandLevel::View, [] { return gInstalledFrame && gInstalledFrame->GetActiveView(); });
    routes.SetLevelPresent(apCommandLevel::Document, [] { return apGetDocumentHost().HasCadDoc(); });
    routes.SetLevelPresent(apCommandLevel::ChildFrame, [] {
        return gInstalledFrame && gInstalledFrame->MdiClient() && gInstalledFrame->MdiClient()->activeSubWindow();
    });
    routes.SetLevelPresent(apCommandLevel::MainFrame, [] { return !gInstalledFrame.isNull(); });

    // The frame runs the toolbar menu and the window arrangement itself, before its
    // command hook; here they only count as handled.
    routes.Register(apCommandLevel::MainFrame, 35001, {[](int) {}, {}, {}});
    routes.RegisterRange(apCommandLevel::MainFrame, 57649, 57652, {[](int) {}, {}, {}});

    // Set before the bars are rebuilt, so that the new menus and toolbars can take their actions
    // from this router. The routes are registered by then, and each new action gets its proper
    // state at once.
    uiSetCommandBarHooks({[](int id) { return uiGetCommandRouter().Action(id); },
                          [](QMenu* menu) { uiGetCommandRouter().AttachMenu(menu); }, AddRunTimeMenus});
    frame.RebuildCommandBars();
    // The receiving end of the posted commands: the number arrives here and runs through the
    // routes.
    uiSetCommandHook([](int id) { uiGetCommandRouter().Execute(id); });
    uiSetOpenHook([](const std::string& path) { return apOpenDocumentFile(path); });
    uiSetWorkingChangedHook([] { uiGetCommandRouter().UpdateStates(); });
    apSetBeepHook([](int, int) { QApplication::beep(); });
    apSetCloseDrawingFormHook([](int command) { return CloseFormAndRepost(command); });

    // The forms' global shortcuts work on the main window too.
    std::size_t n = 0;
    const apAccelerator* table = apGlobalAccelerators(&n);
    for (std::size_t i = 0; i < n; ++i) {
        const QKeySequence sequence = AcceleratorSequence(table[i]);
        // A key without a Qt name gets no shortcut on the frame.
        if (sequence.isEmpty()) continue;
        auto* shortcut = new QShortcut(sequence, &frame);
        shortcut->setContext(Qt::WindowShortcut);
        const int id = table[i].command;
        // The number is captured by value, and the frame as context ends the connection when it is
        // destroyed.
        QObject::connect(shortcut, &QShortcut::activated, &frame, [id] { PostUnlessWorking(id); });
        gShortcuts.emplace_back(shortcut);
    }
    // The actions outlive an installation, so those made for an earlier frame need their states
    // worked out against the new routes.
    router.UpdateStates();
}

void UninstallCommandRouter() {
    // The frame owns the shortcuts and may have deleted them already; the guarded pointer is then
    // null, and deleting null does nothing.
    for (const QPointer<QShortcut>& s : gShortcuts) delete s.data();
    gShortcuts.clear();
    uiSetCommandHook(nullptr);
    uiSetOpenHook(nullptr);
    uiSetCommandBarHooks({});
    uiSetWorkingChangedHook(nullptr);
    apSetBeepHook(nullptr);
    apSetCloseDrawingFormHook(nullptr);
    apCommandRoutes& routes = uiGetCommandRouter().Routes();
    routes.ClearLevel(apCommandLevel::Application);
    routes.Unregister(apCommandLevel::MainFrame, 35001);
    routes.Unregister(apCommandLevel::MainFrame, 57649);
    // Drops the presence tests of all levels, since they refer to the frame being let go.
    for (int level = 0; level < kCommandLevelCount; ++level)
        routes.SetLevelPresent(static_cast<apCommandLevel>(level), nullptr);
    // Cleared before the update below, which then refreshes the remaining actions but leaves the
    // frame's toolboxes alone.
    gInstalledFrame = nullptr;
    uiGetCommandRouter().UpdateStates();
}
