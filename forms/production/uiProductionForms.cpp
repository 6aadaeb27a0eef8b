#include "uiProductionForms.h"

#include "mcMachineServices.h"
#include "uiJobSetupForms.h"

void uiRegisterProductionForms() {
    McRegisterToolDatabaseServices();
    uiRegisterJobSetupForms();
}
