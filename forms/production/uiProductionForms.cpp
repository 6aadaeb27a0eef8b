#include "uiProductionForms.h"

#include "uiJobSetupForms.h"

void uiRegisterProductionForms() {
    uiRegisterJobSetupForms();
}
