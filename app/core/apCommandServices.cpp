/*
 * Holds the installed services and falls back to one shared do-nothing object, so callers need no
 * null check.
 */
#include "apCommandServices.h"

namespace {

apCommandServices* gServices = nullptr;

apCommandServices& NoServices() {
    static apCommandServices none;
    return none;
}

}  // namespace

void apSetCommandServices(apCommandServices* services) { gServices = services == &NoServices() ? nullptr : services; }
apCommandServices& apGetCommandServices() { return gServices ? *gServices : NoServices(); }
