#include "uiProductionForms.h"

void uiRegisterProductionForms() {}
