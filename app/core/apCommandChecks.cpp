/*
 * Puts shared guards in front of the program's commands and wraps a toolpath form opener in them.
 * apToolpathCommandHandler packs the opener into a handler; running it goes through the guards and
 * ends at the form or at job setup. Window work is reached through the hooks held here, and the
 * guards that ask an empty hook let the command go on.
 */
#include "apCommandChecks.h"

#include "apDocumentHost.h"
#include "apStartup.h"
#include "mcMaterialBlock.h"
#include "utAppShell.h"

namespace {

std::function<void(int, int)> gBeep;
std::function<bool(int)> gCloseDrawingForm;
std::function<bool()> gJobSetupOpen;
std::function<bool()> gNewDocumentSetup;
std::function<void(int, bool)> gJobSetupFirst;

}  // namespace

void apSetBeepHook(std::function<void(int, int)> hook) { gBeep = std::move(hook); }
void apBeep(int hz, int ms) {
    if (gBeep) gBeep(hz, ms);
}
void apSetCloseDrawingFormHook(std::function<bool(int)> hook) { gCloseDrawingForm = std::move(hook); }
void apSetJobSetupOpenHook(std::function<bool()> hook) { gJobSetupOpen = std::move(hook); }
void apSetNewDocumentSetupHook(std::function<bool()> hook) { gNewDocumentSetup = std::move(hook); }
void apSetJobSetupFirstHook(std::function<void(int, bool)> hook) { gJobSetupFirst = std::move(hook); }

bool apStopWhenBusy() { return GetAppWorkingCount() > 0; }

bool apStopWithoutDocument() {
    if (apGetDocumentHost().HasCadDoc()) return false;
    apBeep(kNoDocumentBeepHz, kNoDocumentBeepMs);
    return true;
}

bool apStopInWrappedView() { return LeaveWrappedView(true); }

// The hook answers false when the command was posted again, so its answer is turned round here:
// true means stop.
bool apStopToCloseDrawingForm(int command) { return gCloseDrawingForm && !gCloseDrawingForm(command); }

// A block that is defined but has thickness 0 still counts as not set up.
bool apIsMaterialDefined() { return IsMaterialBlockDefined() && GetAppMaterialBlock().GetThickness() > 0; }

bool apIsJobSetupOpen() { return gJobSetupOpen && gJobSetupOpen(); }

bool apIsNewDocumentSetupPending() { return gNewDocumentSetup && gNewDocumentSetup(); }

void apShowJobSetupFirst(int command, bool argument) {
    if (gJobSetupFirst) gJobSetupFirst(command, argument);
}

void apRunToolpathCommand(int command, const std::function<void(int)>& showForm, bool argument) {
    // The order matters: a busy application stops without a beep, and the wrapped view is looked
    // at only once a document is known to be open.
    if (apStopWhenBusy() || apStopWithoutDocument() || apStopInWrappedView()) return;
    if (apIsMaterialDefined()) {
        if (showForm) showForm(command);
    } else {
        apShowJobSetupFirst(command, argument);
    }
}

apCommandHandler apToolpathCommandHandler(std::function<void(int)> showForm, std::function<bool()> argument) {
    apCommandHandler handler;
    handler.run = [showForm = std::move(showForm), argument = std::move(argument)](int id) {
        // `argument` is asked afresh at each run and before the checks, so it is called even for a
        // command that then stops.
        apRunToolpathCommand(id, showForm, argument ? argument() : true);
    };
    return handler;
}

void apRegisterToolpathCommand(apCommandRoutes& routes, int command, std::function<void(int)> showForm,
                               std::function<bool()> argument, apCommandLevel level) {
    routes.Register(level, command, apToolpathCommandHandler(std::move(showForm), std::move(argument)));
}
