#include "uiAppCommands.h"

#include "apDocumentEntry.h"

void RegisterAppCommands(apCommandRoutes& routes) {
    routes.Register(apCommandLevel::Application, 57600, {[](int) { apNewDocument(); }, {}, {}});
}
