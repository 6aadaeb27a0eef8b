#include "apDocumentEntry.h"

#include "apDocumentHost.h"
#include "utAppShell.h"
#include "utMessageBox.h"

bool apOpenDocumentFile(const std::string& path) {
    apDocumentHost& host = apGetDocumentHost();
    if (!host.HasDocumentLibrary()) {
        ShowMessageBox(kNoDocumentsText, utMB_OK);
        return false;
    }
    return host.OpenDocumentFile(path);
}

bool apNewDocument() {
    apDocumentHost& host = apGetDocumentHost();
    if (!host.HasDocumentLibrary()) {
        ShowMessageBox(kNoDocumentsText, utMB_OK);
        return false;
    }
    return host.NewDocument();
}

bool apSaveAllModified() { return apGetDocumentHost().SaveAllModified(); }
