#pragma once
// The application's own command table: the commands the program handles itself
// whatever document or view is open.
#include "apCommandRoutes.h"

void RegisterAppCommands(apCommandRoutes& routes);
