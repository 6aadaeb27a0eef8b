#pragma once
// The document host over the program's one design document (CorvaneCadDoc).
//
// The host owns the open document: New and Open make it, Close and a failed
// open destroy it, so no half-made document ever stays behind. Whatever the
// document needs of the windows around it (a design frame, the drawing
// toolbox, the window layout) goes through apDocumentWindows, which the
// application fills; headless the base does nothing, so tests drive the host
// without a display.
//
//     apCadDocumentHost host(&windows);
//     apScopedDocumentHost installed(host);
//     apNewDocument();                       // asks about the open one first
//     host.SaveModifiedDocument(true);       // message 152, then closes
//
// User-interface thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apDocumentHost.h"

class CorvaneCadDoc;

class apDocumentWindows {
public:
    virtual ~apDocumentWindows() = default;
    // The drawing toolbox's form closed without rebuilding its pages.
    virtual void CloseDrawingToolboxForm() {}
    // The drawing toolbox's pages built again (after a cancelled close).
    virtual void BuildDrawingToolboxPages() {}
    // The window arrangement saved before the save question: the docking
    // layout (only with the document's layout flag) and the document's windows.
    virtual void SaveWindowLayout(CorvaneCadDoc& document) { (void)document; }
    // A minimised main window restored before a question is asked.
    virtual void RestoreMainWindow() {}
    // The document's design frame: made after New or Open, gone before the
    // document is destroyed, brought forward by 32918.
    virtual void OpenDesignFrame(CorvaneCadDoc& document) { (void)document; }
    virtual void CloseDesignFrame(CorvaneCadDoc& document) { (void)document; }
    virtual void ShowDesignFrame(CorvaneCadDoc& document) { (void)document; }
    // The document's title changed: frames show it again.
    virtual void TitleChanged(CorvaneCadDoc& document) { (void)document; }
    // Puts the document's dialog windows back where the stored layout had them
    // (33250).
    virtual void RestoreWindowLayout(CorvaneCadDoc& document) { (void)document; }
};

// The open-file dialog of the sister-file import, which the application fills
// (`filterText` a string id); unset or empty: nothing is chosen.
using apFileChooser = std::function<std::string(unsigned filterText, const char* defaultExtension)>;
void apSetSisterFileChooser(apFileChooser chooser);

class apCadDocumentHost : public apDocumentHost {
public:
    // `windows` is not owned; null: nothing is shown.
    explicit apCadDocumentHost(apDocumentWindows* windows = nullptr);
    // Destroys an open document without asking.
    ~apCadDocumentHost() override;
    apCadDocumentHost(const apCadDocumentHost&) = delete;
    apCadDocumentHost& operator=(const apCadDocumentHost&) = delete;

    CorvaneCadDoc* GetDocument() const { return document_.get(); }

    // Marks a document command as running while it lives (they nest). A
    // document closed or replaced meanwhile (a pasted script closing it) leaves
    // the program at once (CorvaneCadDoc::Withdraw) but is destroyed only when
    // the outermost command ends, so the command's own frames never touch
    // freed memory; the command checks GetDocument before it goes on.
    class CommandScope {
    public:
        explicit CommandScope(apCadDocumentHost& host);
        ~CommandScope();
        CommandScope(const CommandScope&) = delete;
        CommandScope& operator=(const CommandScope&) = delete;

    private:
        apCadDocumentHost& host_;
    };

    // Asks with message 152 whether to save a modified document (Yes, No,
    // Cancel), after the drawing toolbox's form was closed and the window
    // layout saved. Cancel or a failed save: false, the drawing toolbox's pages
    // rebuilt and the document kept. Otherwise, with `close`, the document is
    // closed; true. True without a document.
    bool SaveModifiedDocument(bool close);
    // Marks the open document modified; nothing without one.
    void SetCadDocModified();
    // 32922: the title from the document's path.
    void UpdateDocTitle();
    // Destroys the open document without asking (its frame first).
    void DestroyDocument();

    bool HasCadDoc() const override;
    void Refresh2DView(bool erase) override;
    vcDesignDocument* GetDesignDocument() const override;
    bool SaveAllModified() override;
    bool SaveModifiedKeepingOpen() override;
    void ActivateSelectTool() override;
    std::string GetDocumentTitle() const override;
    bool HasDocumentLibrary() const override { return true; }
    bool OpenDocumentFile(const std::string& path) override;
    bool NewDocument() override;
    bool CloseDocument() override;
    bool SaveDocument() override;
    bool SaveDocumentAs() override;
    void ClearSelection() override;
    void ShowDesignView() override;
    bool HasSimulation() const override;
    // The document shell builds the simulation again (the quality changed).
    void RestartSimulation() override;
    void RestoreWindowStates() override;
    bool IsRotaryJob() const override;
    void ClearWrapAxis() override;
    bool PasteAndMeasure(double& minX, double& minY, double& maxX, double& maxY) override;
    // PostScript, DXF drawings, photo engravings, 3D models and 3D data files
    // into the open document; any other kind: false.
    bool ImportFile(int kind, const std::string& path, const std::string& title) override;
    std::string ImportFailure() const override;
    // 33374: the sister chooser (filter 280, "qpc"), then the reader by the
    // chosen file's extension (apImportChosenFile). False when nothing was chosen.
    bool ImportSiblingFile() override;
    void FitSheetsToMaterial() override;

private:
    apDocumentWindows& Windows() { return windows_ ? *windows_ : none_; }
    // After a save into a file the document did not have: its title and the
    // head of the recent list.
    void NameAfterItsFile();

    apDocumentWindows* windows_;
    apDocumentWindows none_;
    std::unique_ptr<CorvaneCadDoc> document_;
    int runningCommands_ = 0;
    // Documents withdrawn while a command ran, deleted when the last one ends.
    std::vector<std::unique_ptr<CorvaneCadDoc>> withdrawn_;
};
