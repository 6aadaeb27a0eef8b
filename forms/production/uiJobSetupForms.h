#pragma once
// How the program reaches the job setup and material setup forms.
//
// - Job Setup (32937, toolbar 128, the drawing toolbox's first page): SheetForm in
//   the left toolbox; nothing while the program works, while the form is open or
//   without a main frame.
// - File New (through dcDocumentShell::ShowJobSetupForNewDocument): SheetForm in
//   new-document mode in the start-up panel.
// - A file opened without material: SheetForm in the left toolbox, Cancel disabled.
// - Material Setup (32904): ToolpathPosForm in the right toolbox.
// - A toolpath command without material (apCommandChecks.h's job-setup-first
//   hook): ToolpathPosForm with that command pending; OK posts it.
//
//     uiRegisterJobSetupForms();   // once at start-up (uiRegisterProductionForms)
//
// User-interface thread only.
class mcMaterialBlock;

void uiRegisterJobSetupForms();

void uiRunJobSetupCommand();
void uiRunMaterialSetupCommand();
void uiShowJobSetupForNewDocument(mcMaterialBlock& block);
void uiShowJobSetupForFileWithoutMaterial(bool imported);
// `pendingCommand` 0: none. `groupBox`: the form styles its group box.
void uiShowMaterialSetup(int pendingCommand, bool groupBox);
