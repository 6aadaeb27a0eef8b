#pragma once
// The part of the application's command table that needs no window: the file,
// toolpath, simulation, machine and gadget commands and their enable and check
// rules. The windowed half (dialogs, panes, the 3D view) is uiAppCommands.
//
//     apRegisterCoreCommands(routes);      // the application level of `routes`
//
// The gadget and machine ranges are sized by the lists the installed command
// services (apCommandServices.h) hold when this runs: ids first .. first + count,
// one more than there are entries (that last id finds nothing).
// User-interface thread only.
#include "apCommandRoutes.h"

#include <string>

inline constexpr int kFirstGadgetCommand = 32000;
inline constexpr int kFirstMachineCommand = 32100;
inline constexpr const char* kScriptNotFoundText = "Script not found!";
inline constexpr const char* kMachineNotFoundText = "Machine not found!";
inline constexpr const char* kProgramFailedText = "Failed to execute program\n\n%s\n";
inline constexpr const char* kUpdateFailedText = "Failed to execute update program\n\n%s\n";
// The style of the commands' plain message boxes.
inline constexpr unsigned kCommandBoxStyle = 128;
// The update program's file name, beside the program.
inline constexpr const char* kUpdateProgram = "update";
// A gadget program is waited for this long at most.
inline constexpr int kGadgetWaitMs = 600000;

// ---- rules ----------------------------------------------------------------------
bool apIsBusy();
// A document is open (there is one at a time).
bool apHasDocument();
// Not busy and the job setup form is not open (the job setup and drawing
// libraries give their own commands this rule).
bool apJobSetupClosedAndIdle();

// ---- commands the windowed table finishes --------------------------------------------
// Import (32849) once the file is chosen: the reader by the file's extension;
// vectors that came in bring the design view forward.
void apImportChosenFile(const std::string& path);
// Starts "update" beside the program; its message when that fails. False then.
bool apStartUpdateProgram();
// 881: a new job from the script on the clipboard.
void apNewJobFromClipboardScript();
// 33129.
void apRecalculateAllToolpaths();
// 32000 + n and 32100 + n.
void apRunGadgetCommand(int command);
// How long a "-wait" gadget program is waited for (tests); 0 restores kGadgetWaitMs.
void apSetGadgetWaitLimit(int ms);
void apRunMachineCommand(int command);

// The batch run is going (documents then keep their notes shut).
bool apIsBatchRunning();
void apSetBatchRunning(bool running);

void apRegisterCoreCommands(apCommandRoutes& routes);
