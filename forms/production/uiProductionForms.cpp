#include "uiProductionForms.h"

#include "mcMachineServices.h"
#include "uiJobSetupForms.h"
#include "uiToolpathManagementDialog.h"

void uiRegisterProductionForms() {
    McRegisterToolDatabaseServices();
    uiRegisterJobSetupForms();
    uiRegisterToolpathManagement();
}
