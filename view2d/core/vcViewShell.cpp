/*
 * Holds the process-wide links between the design view's tools and the windows around it: dialog
 * runners by kind, the installed shell and the drawing form hooks. The map and the hooks are
 * function-local statics, built on first use, so registering does not depend on the order in which
 * source files are initialised.
 */
#include "vcViewShell.h"

#include <map>

namespace {

std::map<vcDialogKind, vcDialogRunner>& Runners() {
    static std::map<vcDialogKind, vcDialogRunner> runners;
    return runners;
}

vcViewShell* g_shell = nullptr;

vcDrawingFormHooks& FormHooks() {
    static vcDrawingFormHooks hooks;
    return hooks;
}

}  // namespace

void vcRegisterDialogRunner(vcDialogKind kind, vcDialogRunner runner) {
    // An empty runner is erased and not stored, so vcRunDialog can call whatever it finds without
    // testing it.
    if (runner) Runners()[kind] = std::move(runner);
    else Runners().erase(kind);
}

int vcRunDialog(vcDialogKind kind, void* model) {
    const auto it = Runners().find(kind);
    return it == Runners().end() ? vcDialogCancel : it->second(model);
}

int vcRecordingViewShell::TrackPopupMenu(const vcMenuModel& menu, const vcPixel& at) {
    calls.push_back("Menu " + std::to_string(menu.items.size()) + " at " + std::to_string(at.x) + "," +
                    std::to_string(at.y));
    // With menuAnswers {1001, 1002} the first menu answers 1001, the second 1002 and later ones 0,
    // as if dismissed.
    if (menuAnswers.empty()) return 0;
    const int id = menuAnswers.front();
    menuAnswers.erase(menuAnswers.begin());
    return id;
}

vcViewShell& vcGetViewShell() {
    static vcRecordingViewShell recorder;
    return g_shell ? *g_shell : recorder;
}

void vcSetViewShell(vcViewShell* shell) { g_shell = shell; }

void vcSetDrawingFormHooks(vcDrawingFormHooks hooks) { FormHooks() = std::move(hooks); }

vcDrawingFormModel* vcViewShell::GetCurrentDrawingForm() {
    return FormHooks().current ? FormHooks().current() : nullptr;
}

void vcViewShell::CloseDrawingForm() {
    if (FormHooks().close) FormHooks().close();
}
