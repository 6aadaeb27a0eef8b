/*
 * Routes shell requests to one installed object, or to a static fallback while none is installed.
 */
#include "dcDocumentShell.h"

#include "mcToolpath.h"
#include "mcToolpathManager.h"

namespace {
dcDocumentShell g_headless;
dcDocumentShell* g_shell = nullptr;
}  // namespace

void dcDocumentShell::ResetAfterDocument() { GetToolpathManager().DeleteAllToolpaths(); }

// Only the address is kept, so uninstall a shell before destroying it.
void SetDocumentShell(dcDocumentShell* shell) { g_shell = shell; }

dcDocumentShell& GetDocumentShell() { return g_shell ? *g_shell : g_headless; }
