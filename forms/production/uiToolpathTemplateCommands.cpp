/*
 * Runs the commands that load and save toolpath template files. Each checks that it may run, gets
 * a path from AskFile and passes it to the toolpath manager; an empty path ends the command
 * without a change. CanSave serves both the route entries and the save body, so a direct call
 * meets the same conditions.
 */
#include "uiToolpathTemplateCommands.h"

#include <QFileDialog>
#include <QMainWindow>
#include <QStringList>

#include "CorvaneCadDoc.h"
#include "apCommandRoutes.h"
#include "dcToolpathTemplateHost.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "uiFileFilters.h"
#include "uiQtAppShell.h"

namespace {

constexpr unsigned kFilterText = 812;
constexpr const char* kSuffix = "ToolpathTemplate";

uiTemplateFileDialog gDialog;

QString DialogFilter() { return uiFileDialogFilters(rsGetString(kFilterText)).join(QStringLiteral(";;")); }

// A dialog set through SetToolpathTemplateFileDialog replaces the desktop's entirely, including
// the filter and suffix.
std::string AskFile(bool save, const std::string& suggested) {
    if (gDialog) return gDialog(save, suggested);
    QFileDialog dialog(uiGetMainWindow(), QString(), QString::fromStdString(suggested), DialogFilter());
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Added when the typed name has no suffix: "Door" becomes "Door.ToolpathTemplate".
    dialog.setDefaultSuffix(QString::fromLatin1(kSuffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
}

bool HasDocument() { return CorvaneCadDoc::GetOpen() != nullptr; }

// Passes -1 for no current toolpath, so index 0 always means a real first row.
bool CanSave(bool currentOnly) {
    const mcToolpathManager& m = GetToolpathManager();
    // An empty list keeps index 0 as its current index: there is no current toolpath then.
    const int current = m.Current() ? m.GetCurrentIndex() : -1;
    return currentOnly ? CanSaveCurrentTemplate(current) : CanSaveVisibleTemplates(current, m.CountVisibleToolpaths());
}

}  // namespace

void SetToolpathTemplateFileDialog(uiTemplateFileDialog dialog) { gDialog = std::move(dialog); }

void LoadToolpathTemplateCommand() {
    if (!HasDocument()) return;
    const std::string path = AskFile(false, std::string());
    if (!path.empty()) GetToolpathManager().LoadToolpathTemplate(path);
}

void SaveToolpathTemplateCommand(bool currentOnly) {
    const CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc || !CanSave(currentOnly)) return;
    mcToolpathManager& m = GetToolpathManager();
    const std::string name = m.Current() ? m.Current()->GetName() : std::string();
    // The toolpath's name is offered only when saving the current one; null tells the function
    // that several are saved. The pointer is to the local string above, which outlives the call.
    const std::string suggested =
        SuggestTemplateFileName(doc->GetPathName(), doc->GetTitle(), currentOnly ? &name : nullptr);
    const std::string path = AskFile(true, suggested);
    if (!path.empty()) m.SaveToolpathTemplate(path, currentOnly);
}

void RegisterToolpathTemplateCommands(apCommandRoutes& routes) {
    const auto level = apCommandLevel::Document;
    // Loading has no condition of its own here; its body returns at once without a document.
    routes.Register(level, kLoadTemplateCommand, {[](int) { LoadToolpathTemplateCommand(); }, {}, {}});
    routes.Register(level, kSaveVisibleTemplatesCommand,
                    {[](int) { SaveToolpathTemplateCommand(false); }, [](int) { return CanSave(false); }, {}});
    routes.Register(level, kSaveCurrentTemplateCommand,
                    {[](int) { SaveToolpathTemplateCommand(true); }, [](int) { return CanSave(true); }, {}});
}
