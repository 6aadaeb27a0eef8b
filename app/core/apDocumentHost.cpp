/*
 * Holds the installed document and 3D view hosts as unowned pointers, with null standing for a
 * shared empty host, so callers of the getters need no null check.
 */
#include "apDocumentHost.h"

namespace {

apDocumentHost* documentHost = nullptr;
ap3dViewHost* viewHost = nullptr;
bool softwareRendering = false;

// Built on the first call, so it is ready however early a getter runs.
apDocumentHost& NoDocument() {
    static apDocumentHost none;
    return none;
}

ap3dViewHost& No3dView() {
    static ap3dViewHost none;
    return none;
}

}  // namespace

// The scoped installers put back what Get answered: the empty host counts as none.
void apSetDocumentHost(apDocumentHost* host) { documentHost = host == &NoDocument() ? nullptr : host; }
apDocumentHost& apGetDocumentHost() { return documentHost ? *documentHost : NoDocument(); }
void apSet3dViewHost(ap3dViewHost* host) { viewHost = host == &No3dView() ? nullptr : host; }
ap3dViewHost& apGet3dViewHost() { return viewHost ? *viewHost : No3dView(); }

bool apGetSoftwareRendering() { return softwareRendering; }
void apSetSoftwareRendering(bool software) { softwareRendering = software; }
