/*
 * Turns each row of the document form table into a command that makes a form and shows it in a
 * toolbox. Makers are kept in a map by command and looked up when a command runs or its state is
 * asked for, so they may be registered before or after the routes. OpenForm carries a command from
 * the checks through making, clearing and showing to starting the form.
 */
#include "uiDocumentForms.h"

#include "CorvaneAppToolbox.h"
#include "MainFrame.h"
#include "apCommandChecks.h"
#include "apCommandTable.h"
#include "apDocumentForms.h"
#include "dcSelectedText.h"
#include "uiDocumentWindows.h"
#include "utTaskPanelDlg.h"

#include <map>

namespace {

// Built on first use, so a registration made during static initialisation already finds the map.
std::map<int, uiDocumentFormMaker>& Makers() {
    static std::map<int, uiDocumentFormMaker> makers;
    return makers;
}

void OpenForm(const apDocumentFormRow& row) {
    apCadDocumentHost* host = uiGetCadDocumentHost();
    CorvaneCadDoc* document = host ? host->GetDocument() : nullptr;
    MainFrame* frame = MainFrame::Get();
    const auto maker = Makers().find(row.command);
    if (!document || !frame || maker == Makers().end() || (row.busyCheck && apIsBusy())) return;
    bool autoLayout = true;
    const bool oneText = IsSelectedTextAutoLayout(*document, &autoLayout);
    const apFormOpening opening = apFormOpeningFor(row, oneText, autoLayout);
    // Made before the toolbox is touched: when the maker returns null, the forms already open stay
    // as they are.
    std::unique_ptr<utTaskPanelDlg> form = maker->second(*document, row.command, opening.argument);
    if (!form) return;
    const bool edit = row.toolbox == apFormToolbox::Edit;
    CorvaneAppToolbox* toolbox = edit ? frame->GetFormToolbox() : frame->DrawingToolbox();
    if (!toolbox) return;
    switch (apToolboxClearingFor(row, form->replacesOtherForms)) {
        case apToolboxClearing::HideGroups: toolbox->HideGroups(); break;
        case apToolboxClearing::RemoveAllForms: toolbox->RemoveAllForms(); break;
        case apToolboxClearing::HideDistortGroup: toolbox->HidePage(kDistortGroup); break;
        case apToolboxClearing::None: break;
    }
    // The drawing toolbox comes up beside the toolpaths, which stay open.
    if (!edit) frame->ShowToolbox(false, true);
    // A form starts (its tool, its fields from the selection) once it is in its
    // toolbox, as a dialog's creation would start it.
    utTaskPanelDlg* shown = form.get();
    // Ownership passes to the toolbox here, hence the raw pointer taken beforehand. A refusal
    // returns before that pointer is used and before the document is marked as modified.
    if (!toolbox->ShowForm(std::move(form), opening.templateId, opening.captionId, opening.iconId)) return;
    shown->OnInitDialog();
    if (edit) frame->ShowToolboxPane();
    if (row.marksModified) host->SetCadDocModified();
}

}  // namespace

bool uiRegisterDocumentForm(int command, uiDocumentFormMaker maker) {
    if (!apFindDocumentFormRow(command)) return false;
    // An empty std::function tests false and removes the entry, which also disables the command.
    if (maker)
        Makers()[command] = std::move(maker);
    else
        Makers().erase(command);
    return true;
}

void uiRegisterDocumentFormCommands(apCommandRoutes& routes) {
    for (const apDocumentFormRow& row : apDocumentFormRows()) {
        apCommandHandler h;
        // The row is captured by reference, so the table has to outlive the registered routes.
        h.run = [&row](int) { OpenForm(row); };
        h.enabled = [command = row.command](int) {
            return Makers().count(command) != 0 && !apIsNewDocumentSetupPending();
        };
        routes.Register(apCommandLevel::Document, row.command, std::move(h));
    }
}

void uiUnregisterDocumentFormCommands(apCommandRoutes& routes) {
    for (const apDocumentFormRow& row : apDocumentFormRows()) routes.Unregister(apCommandLevel::Document, row.command);
}
