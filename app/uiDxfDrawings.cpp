/*
 * Connects drawing import and export to the running program and builds the dialog that lists what
 * a recovery read reported. Registration hands over two hooks, the audit dialog and the document's
 * drawing reader, and gives the router one export command. That command's callbacks look the open
 * document up each time they run, so no document pointer is kept between calls. The dialog is
 * filled once, in its constructor, and then run modally by the hook function.
 */
#include "uiDxfDrawings.h"

#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "apCadDocumentHost.h"
#include "apDocumentCommands.h"
#include "dcDocumentFile.h"
#include "uiCommandRouter.h"
#include "uiDocumentWindows.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kExportDxfCommand = 33089;
constexpr int kNoteColumnWidth = 400;
constexpr int kErrorColumnWidth = 100;

// The labels go in before the widths, since a column's header section exists only once its label
// has made the column. The parent owns the list.
QTreeWidget* List(int id, const QStringList& columns, int width, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::number(id));
    list->setRootIsDecorated(false);
    list->setHeaderLabels(columns);
    for (int c = 0; c < columns.size(); ++c) list->header()->resizeSection(c, width);
    return list;
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

// Null when no host is installed; otherwise whatever the host gives, so callers test the result
// before they use it.
CorvaneCadDoc* OpenDocument() {
    apCadDocumentHost* host = uiGetCadDocumentHost();
    return host ? host->GetDocument() : nullptr;
}

// Opening a drawing goes through the document's own import; PostScript has no
// reader yet and is refused by the open.
const dcImportHooks kImportHooks{nullptr, &CorvaneCadDoc::ReadCadFile};

}  // namespace

odaAuditDialog::odaAuditDialog(const std::vector<odaAuditReport>& reports, const std::string& refusal,
                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(QStringLiteral("Audit Report"));
    auto* layout = new QVBoxLayout(this);
    if (!refusal.empty()) {
        // The one place a refused recovery read is said: above what it dropped.
        auto* refused = new QLabel(Text(refusal), this);
        refused->setObjectName(QString::fromLatin1(kRefusalLabelName));
        refused->setWordWrap(true);
        // Plain text is forced because a label otherwise guesses the format from its contents, and
        // a path or message could look like markup.
        refused->setTextFormat(Qt::PlainText);
        layout->addWidget(refused);
    }
    QTreeWidget* notes = List(kNotesListId, {QStringLiteral("Name")}, kNoteColumnWidth, this);
    QTreeWidget* errors = List(kErrorsListId,
                               {QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("Validation"),
                                QStringLiteral("Default value")},
                               kErrorColumnWidth, this);
    // The columns are narrow: each cell's tool tip gives its whole text, as
    // the file wrote it (a tip that looks like markup Qt shows as rich text,
    // and a file's values may hold any).
    const auto row = [](const QStringList& texts) {
        // Made without a parent: addTopLevelItem below hands the item to one of the lists, which
        // then owns it.
        auto* item = new QTreeWidgetItem(texts);
        for (int c = 0; c < texts.size(); ++c) {
            const QString& t = texts[c];
            // Escaping makes the tip show the characters themselves, and pre-wrap keeps their line
            // breaks and runs of spaces. Other text goes in unchanged.
            item->setToolTip(c, Qt::mightBeRichText(t)
                                    ? QStringLiteral("<p style='white-space:pre-wrap'>") + t.toHtmlEscaped() +
                                          QStringLiteral("</p>")
                                    : t);
        }
        return item;
    };
    // One pass serves both lists, so each keeps the report order. A note shows its name alone.
    for (const odaAuditReport& report : reports) {
        if (report.error)
            errors->addTopLevelItem(
                row({Text(report.name), Text(report.value), Text(report.validation), Text(report.defaultValue)}));
        else
            notes->addTopLevelItem(row({Text(report.name)}));
    }
    layout->addWidget(errors);
    layout->addWidget(notes);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Opens 400 + 2 * 100 = 600 pixels wide, room for the four error columns of 100 each.
    resize(kNoteColumnWidth + 2 * kErrorColumnWidth, 360);
}

// An empty refusal stays empty, so that the dialog leaves its label out; otherwise the path goes
// between the headline and the reason.
void uiShowAuditDialog(const std::vector<odaAuditReport>& reports, const std::string& path,
                       const std::string& refusal) {
    // Worded as the failure box the document shows when there is no audit.
    odaAuditDialog dialog(reports, refusal.empty() ? refusal : "Failed to import data\n" + path + "\n" + refusal,
                          MainFrame::Get());
    // Blocks until the dialog is closed. The result is dropped, as both buttons mean the same
    // here.
    dialog.exec();
}

void uiRegisterDxfDrawings() {
    odaSetAuditDialogHook(&uiShowAuditDialog);
    // The hooks are passed by address, so they live at namespace scope and not in this function.
    SetDocumentImportHooks(&kImportHooks);
    apCommandHandler exportDxf;
    exportDxf.run = [](int) {
        // The enabled rule is tested again here, so a command that arrives with no document or no
        // idle selection does nothing.
        if (CorvaneCadDoc* doc = OpenDocument(); doc && apRuleIdleSelection(apDocumentStateNow(doc)))
            doc->ExportSelectionAsDxf();
    };
    exportDxf.enabled = [](int) {
        CorvaneCadDoc* doc = OpenDocument();
        return doc && apRuleIdleSelection(apDocumentStateNow(doc));
    };
    uiGetCommandRouter().Routes().Register(apCommandLevel::Document, kExportDxfCommand, std::move(exportDxf));
}
