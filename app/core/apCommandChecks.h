#pragma once
// The checks the program's commands share, as plain functions, and the helper
// that registers a command opening a toolpath form with them.
//
//     apRegisterToolpathCommand(routes, 33067, [](int) { ShowInToolpathToolbox(...); });
//
// A toolpath command then runs: busy (nothing), no document (a beep), a wrapped
// 3D view (message 863; anything but Yes stops), and then either the form, when
// the job's material is set up, or the job setup form first, which gives the
// command again once the material is set up.
//
// What these checks need of the windows (the beep, closing the drawing form, the
// job setup form) are hooks the application and the job setup library fill;
// tests fill them with recorders. User-interface thread only.
#include "apCommandRoutes.h"

#include <functional>

// ---- hooks ---------------------------------------------------------------------
// A tone of `hz` for `ms` milliseconds. Unset: silence.
void apSetBeepHook(std::function<void(int hz, int ms)> hook);
void apBeep(int hz, int ms);
// Removes a form shown in the drawing toolbox and posts the command again: false
// when it did (the command stops now). Unset: no drawing form, true.
void apSetCloseDrawingFormHook(std::function<bool(int command)> hook);
// The job setup form is open. Unset: false.
void apSetJobSetupOpenHook(std::function<bool()> hook);
// A new document's job setup is open in the start-up panel: the document waits
// for its material. Unset: false.
void apSetNewDocumentSetupHook(std::function<bool()> hook);
// Shows the job setup form in the toolpath toolbox in place of the form asked
// for; it gives `pendingCommand` again once the material is set up. `argument`
// is the value the asked-for form would have been made with. Unset: nothing.
void apSetJobSetupFirstHook(std::function<void(int pendingCommand, bool argument)> hook);

// ---- the checks ------------------------------------------------------------------
// Each answers true when the command must stop.
inline constexpr int kNoDocumentBeepHz = 3000;
inline constexpr int kNoDocumentBeepMs = 250;
// The application is working.
bool apStopWhenBusy();
// No document is open: beeps.
bool apStopWithoutDocument();
// The 3D view is wrapped round the rotary axis and the user did not answer Yes
// to message 863 (Yes: the view goes flat and the command goes on).
bool apStopInWrappedView();
// A drawing form had to be closed first; the command has been posted again.
bool apStopToCloseDrawingForm(int command);
// The job's material block has a size and a thickness above 0.
bool apIsMaterialDefined();
bool apIsJobSetupOpen();
// While it holds, the drawing and toolpath panes and the drawing commands stay
// away: what was drawn under the start-up menus could not be saved.
bool apIsNewDocumentSetupPending();
// Job setup first, with `command` pending.
void apShowJobSetupFirst(int command, bool argument);

// ---- toolpath form commands ---------------------------------------------------------
// Runs the checks above in order and then `showForm` (material defined) or job
// setup first (not defined), handing `argument` on.
void apRunToolpathCommand(int command, const std::function<void(int command)>& showForm, bool argument = true);
// The handler of such a command: always enabled (a click without a document
// beeps). `argument` null: true.
apCommandHandler apToolpathCommandHandler(std::function<void(int command)> showForm,
                                          std::function<bool()> argument = {});
void apRegisterToolpathCommand(apCommandRoutes& routes, int command, std::function<void(int command)> showForm,
                               std::function<bool()> argument = {},
                               apCommandLevel level = apCommandLevel::Application);
