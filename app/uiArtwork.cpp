/*
 * Adds PostScript reading and three artwork commands to the running program. Registration extends
 * the document's import hooks and puts the handlers at the Document level of the command router.
 * Each handler looks up the open document when it is used, tests its rule against the document's
 * present state and only then acts on it.
 */
#include "uiArtwork.h"

#include "CorvaneCadDoc.h"
#include "apCadDocumentHost.h"
#include "apDocumentCommands.h"
#include "dcDocumentFile.h"
#include "uiAppCommands.h"
#include "uiCommandRouter.h"
#include "uiDocumentWindows.h"

namespace {

constexpr int kExportEpsCommand = 33088;
constexpr int kExportAiCommand = 33106;
constexpr int kImportBitmapCommand = 33125;
constexpr unsigned kBitmapFilterText = 414;

CorvaneCadDoc* OpenDocument() {
    apCadDocumentHost* host = uiGetCadDocumentHost();
    return host ? host->GetDocument() : nullptr;
}

// The rule is tested in both functions: a posted command may run after the state that enabled it
// has changed. The document is looked up each time, so no pointer outlives a closed one.
apCommandHandler DocumentCommand(bool (*rule)(const apDocumentState&), void (*run)(CorvaneCadDoc&)) {
    apCommandHandler handler;
    handler.run = [rule, run](int) {
        if (CorvaneCadDoc* doc = OpenDocument(); doc && rule(apDocumentStateNow(doc))) run(*doc);
    };
    handler.enabled = [rule](int) {
        CorvaneCadDoc* doc = OpenDocument();
        return doc && rule(apDocumentStateNow(doc));
    };
    return handler;
}

void ImportBitmap(CorvaneCadDoc& doc) {
    const std::string path = uiChooseFile(kBitmapFilterText, "bmp");
    // A cancelled choice or a failed import leaves the view in front as it was.
    if (path.empty() || !doc.ImportBitmapFile(path, true)) return;
    // Only the design view draws pictures: with the 3D view in front (as after
    // a toolpath's calculation) the new one would land out of sight.
    if (apCadDocumentHost* host = uiGetCadDocumentHost()) host->ShowDesignView();
}

}  // namespace

void uiRegisterArtwork() {
    // Static because its address is handed over below. The hooks already set are copied first, so
    // that only importPostScript changes.
    static dcImportHooks hooks;
    hooks = GetDocumentImportHooks();
    hooks.importPostScript = &CorvaneCadDoc::ReadPostScriptFile;
    SetDocumentImportHooks(&hooks);
    apCommandRoutes& routes = uiGetCommandRouter().Routes();
    routes.Register(apCommandLevel::Document, kExportEpsCommand,
                    DocumentCommand(&apRuleIdleSelection, [](CorvaneCadDoc& doc) { doc.ExportSelectionAsEps(); }));
    routes.Register(apCommandLevel::Document, kExportAiCommand,
                    DocumentCommand(&apRuleIdleSelection, [](CorvaneCadDoc& doc) { doc.ExportSelectionAsAi(); }));
    routes.Register(apCommandLevel::Document, kImportBitmapCommand, DocumentCommand(&apRuleIdle, &ImportBitmap));
}
