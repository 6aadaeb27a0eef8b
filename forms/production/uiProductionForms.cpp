/*
 * Connects the production dialogs to the program's commands at start-up by running each form's own
 * registration; the plate dialog is opened later, when the hook set here is called with a
 * document.
 */
#include "uiProductionForms.h"

#include "apDocumentCommands.h"
#include "mcMachineServices.h"
#include "mcToolpathOutputForms.h"
#include "uiCommandRouter.h"
#include "uiJobSetupForms.h"
#include "uiNestingForm.h"
#include "uiPlateProductionDialog.h"
#include "uiToolpathManagementDialog.h"

void uiRegisterProductionForms() {
    McRegisterToolDatabaseServices();
    uiRegisterJobSetupForms();
    RegisterToolpathOutputCommands(uiGetCommandRouter().Routes());
    uiRegisterToolpathManagement();
    uiRegisterNestingForm();
    apSetPlateProductionHook([](CorvaneCadDoc& document) { uiPlateProductionDialog::Open(document); });
}
