#pragma once
// The document's form-opening commands (apDocumentForms.h) on the running
// program: the forms' libraries register a maker per command, and the command
// shows the made form in its row's toolbox.
//
//     uiRegisterDocumentForm(32827, [](CorvaneCadDoc& doc, int, int kind) {
//         return std::make_unique<RectangleEllipseForm>(doc, kind);
//     });
//
// User-interface thread only.
#include "apCommandRoutes.h"

#include <functional>
#include <memory>

class CorvaneCadDoc;
class utTaskPanelDlg;

// Makes the form of `command` for the open document with its constructor
// argument (apFormOpeningFor: the rectangle form's kind, the text form's
// automatic layout; 0 for the others); null: nothing is shown.
using uiDocumentFormMaker =
    std::function<std::unique_ptr<utTaskPanelDlg>(CorvaneCadDoc& document, int command, int argument)>;

// The command's maker (null takes it away); false for a command without a row.
bool uiRegisterDocumentForm(int command, uiDocumentFormMaker maker);
// Every row at the Document level: enabled once its maker is registered.
void uiRegisterDocumentFormCommands(apCommandRoutes& routes);
void uiUnregisterDocumentFormCommands(apCommandRoutes& routes);
