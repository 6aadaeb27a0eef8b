/*
 * Opening or making a document goes through FilledHost, then the host's save question, and reaches
 * the host's open or new call only when both pass.
 */
#include "apDocumentEntry.h"

#include "apDocumentHost.h"
#include "apFrameRules.h"
#include "apRecentFiles.h"
#include "utAppShell.h"
#include "utMessageBox.h"

namespace {

// The host, or null after the "not part of this build" message.
apDocumentHost* FilledHost() {
    apDocumentHost& host = apGetDocumentHost();
    if (host.HasDocumentLibrary()) return &host;
    ShowMessageBox(kNoDocumentsText, utMB_OK);
    return nullptr;
}

}  // namespace

bool apCheckDocumentLibrary() { return FilledHost() != nullptr; }

apOpenResult apOpenDocument(const std::string& path) {
    apDocumentHost* host = FilledHost();
    if (!host || !host->SaveModifiedKeepingOpen()) return apOpenResult::Cancelled;
    const bool opened = host->OpenDocumentFile(path);
    // Comes before the check of opened, so a failed open posts it too.
    PostCommand(kAfterOpenCommand);
    if (!opened) return apOpenResult::Failed;
    apAddRecentFile(path);
    return apOpenResult::Opened;
}

bool apOpenDocumentFile(const std::string& path) { return apOpenDocument(path) == apOpenResult::Opened; }

bool apOpenRecentFile(int command) {
    // Command 57618 gives entry 2.
    const std::string path = apRecentFile(command - kFirstRecentFileCommand);
    if (path.empty()) return false;
    const apOpenResult result = apOpenDocument(path);
    // A cancelled open keeps its entry, because the file was never tried.
    if (result == apOpenResult::Failed) apRemoveRecentFile(path);
    return result == apOpenResult::Opened;
}

bool apNewDocument() {
    apDocumentHost* host = FilledHost();
    // Unlike an open, this closes the old document before the new one exists, and a cancel stops
    // the chain before NewDocument.
    return host && host->SaveAllModified() && host->NewDocument();
}

bool apSaveAllModified() { return apGetDocumentHost().SaveAllModified(); }
