#include "uiProductionForms.h"

#include "mcMachineServices.h"
#include "mcToolpathOutputForms.h"
#include "uiCommandRouter.h"
#include "uiJobSetupForms.h"
#include "uiNestingForm.h"
#include "uiToolpathManagementDialog.h"

void uiRegisterProductionForms() {
    McRegisterToolDatabaseServices();
    uiRegisterJobSetupForms();
    RegisterToolpathOutputCommands(uiGetCommandRouter().Routes());
    uiRegisterToolpathManagement();
    uiRegisterNestingForm();
}
