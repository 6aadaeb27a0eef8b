#include "uiProductionForms.h"

#include "mcToolpathOutputForms.h"
#include "uiCommandRouter.h"

void uiRegisterProductionForms() { RegisterToolpathOutputCommands(uiGetCommandRouter().Routes()); }
