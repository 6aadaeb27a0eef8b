#pragma once
// DXF drawings in the running program: the audit dialog a recovery read shows,
// opening a drawing as the document, and File > Export > DXF (33089).
//
//     uiRegisterDxfDrawings();   // CorvaneApp's constructor, before the router
//
// Registration installs the import's audit hook (odaSetAuditDialogHook), the
// document's open hook for drawings (dcImportHooks::importCad) and 33089 at
// the Document level (enabled while idle with a selection). User-interface
// thread only.
#include <QDialog>

#include <string>
#include <vector>

#include "odaDrawingImport.h"

class QTreeWidget;

// The reports of a recovery read (template 147): notes in list 1021 (one
// column, "Name"), errors in list 1020 ("Name", "Value", "Validation",
// "Default value"), each in report order, every cell's whole text its tool
// tip. A read refused after all says so (`refusal`, when not empty) in a label
// above the lists. OK and Cancel both close it.
class odaAuditDialog : public QDialog {
public:
    odaAuditDialog(const std::vector<odaAuditReport>& reports, const std::string& refusal,
                   QWidget* parent = nullptr);

    static constexpr int kTemplateId = 147;
    static constexpr int kNotesListId = 1021;
    static constexpr int kErrorsListId = 1020;
    static constexpr const char* kRefusalLabelName = "refusal";
};

// Shows the dialog modally over the main window (the audit hook); a refusal
// names the file and why, as the document's failure box would have.
void uiShowAuditDialog(const std::vector<odaAuditReport>& reports, const std::string& path,
                       const std::string& refusal);

void uiRegisterDxfDrawings();
