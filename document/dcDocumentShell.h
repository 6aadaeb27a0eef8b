#pragma once
// What the design document asks of the windows around it, as one seam.
//
// The document lives below the user interface. Whatever it needs of the
// application's windows (the selection read-out, the drawing toolbox, the job
// setup form for a new document, the task-panel layout, the simulation) it asks
// of the installed dcDocumentShell. The application installs its own; without
// one the base answers headless: it records nothing, shows nothing, and on
// ResetAfterDocument does the core part of the application's reset (every
// toolpath deleted), so that toolpaths never outlive their document.
//
//     class Recorder : public dcDocumentShell { ... };
//     Recorder shell;  SetDocumentShell(&shell);
//     ...              SetDocumentShell(nullptr);
//
// User-interface thread only.

#include <string>

class CorvaneCadDoc;
class mcMaterialBlock;

class dcDocumentShell {
public:
    dcDocumentShell() = default;
    dcDocumentShell(const dcDocumentShell&) = delete;
    dcDocumentShell& operator=(const dcDocumentShell&) = delete;
    virtual ~dcDocumentShell() = default;

    // Refreshes the status-bar read-out of the selection.
    virtual void UpdateSelectionInfo() {}
    // Removes the drawing toolbox's forms and rebuilds its pages.
    virtual void CloseDrawingForms() {}
    // Shows the job setup form for a new document's block (loaded from the
    // "NewFileMaterialBlock" section) in the start-up toolbox.
    virtual void ShowJobSetupForNewDocument(CorvaneCadDoc& document, mcMaterialBlock& block) {
        (void)document, (void)block;
    }
    // Stores the job material for the toolpath position data of a scripted job.
    virtual void StoreJobMaterial(const mcMaterialBlock& block) { (void)block; }
    // A scripted new document: the task panels back to the document layout and
    // the drawing toolbox shown.
    virtual void ShowDrawingLayout() {}
    // Builds the simulation relief for the document.
    virtual void SimulateToolpath(CorvaneCadDoc& document) { (void)document; }
    // The document was destroyed: the application's per-document state goes.
    // The base deletes every toolpath.
    virtual void ResetAfterDocument();
    // The toolpath preview panel is open (headless: never), and shows its
    // simulation relief again after the material changed.
    virtual bool IsPreviewPanelOpen() { return false; }
    virtual void ShowSimulationRelief() {}

    // Save As: a save-file dialog proposing `proposed`, with the default
    // extension, the filter text and an overwrite prompt. True with the chosen
    // path on OK; the headless base cancels.
    virtual bool ChooseSavePath(const std::string& proposed, const std::string& defaultExtension,
                                const std::string& filter, std::string& chosen) {
        (void)proposed, (void)defaultExtension, (void)filter, (void)chosen;
        return false;
    }
    // After a document without a material size was opened and its block sized:
    // the job setup form for the block (imported: the file was an import).
    virtual void ShowJobSetupAfterOpen(CorvaneCadDoc& document, mcMaterialBlock& block, bool imported) {
        (void)document, (void)block, (void)imported;
    }
};

// Installs the shell (not owned; null: the headless base again).
void SetDocumentShell(dcDocumentShell* shell);
// The installed shell, or the headless one. Never null.
dcDocumentShell& GetDocumentShell();
