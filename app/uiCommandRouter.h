#pragma once
// The program's command router: one QAction per command id, and the routing
// tables (apCommandRoutes.h) that decide who handles an id and whether it is
// enabled or checked.
//
//     InstallCommandRouter(frame);                 // start-up, once the frame exists
//     uiGetCommandRouter().Routes().Register(apCommandLevel::Document, 33129, {...});
//     uiGetCommandRouter().Action(33129);          // the menu's and toolbar's action
//     UninstallCommandRouter();                    // before the frame goes
//
// Menus, the toolbar, panel items and the accelerators post ids to the main
// frame, whose command hook hands them to Execute. A command arriving while the
// application works is dropped. States are brought up to date when a menu opens,
// after every command, when the working count changes and, for the toolbar and
// the shortcuts, at every idle pass of the application.
// User-interface thread only.
#include "apCommandRoutes.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <map>

class MainFrame;
class QAction;
class QMenu;
class QMenuBar;

// The gadgets popup's caption text.
inline constexpr int kGadgetsCaptionId = 520;

// Adds the gadgets popup (caption text `captionId`) before the bar's last
// top-level menu: the gadgets before the first heading at its top, then one
// sub-popup per heading, the n-th gadget as command `firstCommandId` + n. False,
// adding nothing, while the installed command services list no gadget.
bool AddGadgetsToCommandBar(QMenuBar* bar, int firstCommandId, int captionId);

class uiCommandRouter : public QObject {
    Q_OBJECT
public:
    uiCommandRouter();
    ~uiCommandRouter() override;

    apCommandRoutes& Routes() { return routes_; }
    // Runs the id through the tables; false when it was dropped (working, no
    // handler, disabled).
    bool Execute(int id);
    // The one action of the id, made on first use (owned by the router).
    QAction* Action(int id);
    // Whether an action exists for the id yet.
    bool HasAction(int id) const { return actions_.count(id) != 0; }
    // Enables and checks every action by the tables' rules.
    void UpdateStates();
    // The idle pass's share: only the actions that fire without a menu opening
    // (toolbar buttons, action shortcuts), so that a disabled one comes back
    // once its rule allows it. Menus update themselves as they open; skipping
    // them keeps costly rules (the clipboard's) off every mouse move.
    void UpdateIdleStates();
    // Adopts a menu's actions (they carry their id as data) and updates them
    // whenever it opens.
    void AttachMenu(QMenu* menu);

private:
    void UpdateState(int id, QAction* action) const;
    // The toolboxes' command links, greyed or lit by the rules.
    void UpdatePanelStates();
    static constexpr int kPanelRefreshMs = 200;

    apCommandRoutes routes_;
    std::map<int, QAction*> actions_;
    QElapsedTimer panelClock_;
    // A refresh skipped for coming too soon comes when its time is up: the last
    // change before the user stops (a click that selects) showed only at the
    // next mouse move.
    QTimer panelCatchUp_;
};

// Process-wide, made on first use.
uiCommandRouter& uiGetCommandRouter();
// Connects the main frame's menus, toolbar, accelerators and command hook to the
// router and registers the application's own command table. Called once by
// start-up after the main frame exists.
void InstallCommandRouter(MainFrame& frame);
// Before the frame is destroyed: the frame's hooks are cleared.
void UninstallCommandRouter();
