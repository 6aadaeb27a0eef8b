#include "uiProductionForms.h"

#include "mcMachineServices.h"

void uiRegisterProductionForms() {
    McRegisterToolDatabaseServices();
}
