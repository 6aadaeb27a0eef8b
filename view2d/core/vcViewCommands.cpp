/*
 * Connects command ids to actions on the open design document. Each handler looks the document up
 * again when it runs or is asked whether it is enabled, so none holds a pointer to a document that
 * may have closed since registration.
 */
#include "vcViewCommands.h"

#include "CorvaneCadDoc.h"
#include "apCommandRoutes.h"

namespace {

// The open design document, or null.
CorvaneCadDoc* Doc() { return CorvaneCadDoc::GetOpen(); }

void Register(apCommandRoutes& routes, int id, void (*run)(CorvaneCadDoc& doc)) {
    apCommandHandler handler;
    handler.run = [run](int) {
        if (CorvaneCadDoc* doc = Doc()) run(*doc);
    };
    handler.enabled = [](int) { return Doc() != nullptr; };
    routes.Register(apCommandLevel::Document, id, handler);
}

}  // namespace

void vcRegisterViewCommands(apCommandRoutes& routes) {
    Register(routes, 32798, [](CorvaneCadDoc& doc) { doc.SetActiveTool("vcZoomTool"); });
    Register(routes, 32795, [](CorvaneCadDoc& doc) { doc.SetActiveTool("vcPanTool"); });
    Register(routes, 33058, [](CorvaneCadDoc& doc) { doc.SetActiveTool("vcTextEditTool"); });
    Register(routes, 32923, [](CorvaneCadDoc& doc) {
        // This question has to come before the switch below: asked afterwards, it would find the
        // select tool current however the command was reached, and the first press would already
        // clear the selection.
        if (doc.IsSelectToolActive(-1)) {
            doc.ClearSelection();
            doc.Refresh2DView(true);
        }
        doc.ActivateSelectTool(0, false);
    });
    Register(routes, 33142, [](CorvaneCadDoc& doc) {
        doc.ActivateSelectTool(1, true);
        doc.Refresh2DView(true);
    });
    Register(routes, 32924, [](CorvaneCadDoc& doc) { doc.ActivateHandleEditTool(); });
    Register(routes, 32991, [](CorvaneCadDoc& doc) { doc.Refresh2DView(true); });
}
