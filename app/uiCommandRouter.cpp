#include "uiCommandRouter.h"

#include "MainFrame.h"
#include "uiAppCommands.h"
#include "uiCommand.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {
QPointer<MainFrame> gInstalledFrame;
}  // namespace

uiCommandRouter::uiCommandRouter() = default;
uiCommandRouter::~uiCommandRouter() = default;

bool uiCommandRouter::Execute(int id) {
    const bool ran = routes_.Execute(id);
    UpdateStates();
    return ran;
}

QAction* uiCommandRouter::Action(int id) {
    if (auto it = actions_.find(id); it != actions_.end()) return it->second;
    auto* action = new QAction(this);
    action->setData(id);
    action->setObjectName(QStringLiteral("command%1").arg(id));
    connect(action, &QAction::triggered, this, [id] { uiPostCommand(uiCommandTarget(), id); });
    actions_[id] = action;
    const apCommandState state = routes_.State(id);
    action->setEnabled(state.enabled);
    return action;
}

void uiCommandRouter::UpdateStates() {
    for (auto& [id, action] : actions_) {
        const apCommandState state = routes_.State(id);
        action->setEnabled(state.enabled);
        if (state.checked || action->isCheckable()) {
            action->setCheckable(true);
            action->setChecked(state.checked);
        }
    }
}

void uiCommandRouter::AttachMenu(QMenu* menu) {
    if (!menu) return;
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateStates(); });
}

uiCommandRouter& uiGetCommandRouter() {
    static uiCommandRouter* router = new uiCommandRouter;  // lives for the process, like the application
    return *router;
}

void InstallCommandRouter(MainFrame& frame) {
    gInstalledFrame = &frame;
    uiCommandRouter& router = uiGetCommandRouter();
    RegisterAppCommands(router.Routes());
    uiSetCommandHook([](int id) { uiGetCommandRouter().Execute(id); });
    router.UpdateStates();
}

void UninstallCommandRouter() {
    uiSetCommandHook(nullptr);
    gInstalledFrame = nullptr;
}
