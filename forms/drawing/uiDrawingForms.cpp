#include "uiDrawingForms.h"

void uiRegisterDrawingForms() {}
