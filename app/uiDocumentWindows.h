#pragma once
// The windows around the open design document: its design frame, the drawing
// toolbox and the layout (apDocumentWindows), and the document's requests of
// the application (uiAppDocumentShell, the one dcDocumentShell of the program).
//
//     uiInstallDocumentHost();     // start-up step 18: host, shell, 32922
//     ...
//     uiRemoveDocumentHost();      // exit step 1: an open document goes first
//
// The job setup forms sit above this library: they fill the shell's two job
// setup hooks (uiJobSetupForms.cpp). User-interface thread only.
#include "apCadDocumentHost.h"
#include "dcDocumentShell.h"

#include <functional>
#include <string>

class uiDocumentWindows : public apDocumentWindows {
public:
    void CloseDrawingToolboxForm() override;
    void BuildDrawingToolboxPages() override;
    void SaveWindowLayout(CorvaneCadDoc& document) override;
    void RestoreMainWindow() override;
    void OpenDesignFrame(CorvaneCadDoc& document) override;
    void CloseDesignFrame(CorvaneCadDoc& document) override;
    void ShowDesignFrame(CorvaneCadDoc& document) override;
    void TitleChanged(CorvaneCadDoc& document) override;
    // The document's floating windows and view frames (apWindowLayout.h).
    void RestoreWindowLayout(CorvaneCadDoc& document) override;
};

class uiAppDocumentShell : public dcDocumentShell {
public:
    // Filled by the job setup forms; empty: nothing is shown.
    std::function<void(mcMaterialBlock& block)> showJobSetupForNewDocument;
    std::function<void(bool imported)> showJobSetupAfterOpen;
    // The application's reset after the document went (toolpaths, block,
    // forms, start-up layout); empty: the toolpaths alone are deleted.
    std::function<void()> resetAfterDocument;
    // Filled by the toolpath preview panel's library; empty: no simulation is
    // built, the panel is never open and nothing is shown.
    std::function<void(CorvaneCadDoc& document)> simulateToolpath;
    std::function<bool()> isPreviewPanelOpen;
    std::function<void()> showSimulationRelief;

    void UpdateSelectionInfo() override;
    void CloseDrawingForms() override;
    void ShowJobSetupForNewDocument(CorvaneCadDoc& document, mcMaterialBlock& block) override;
    void ShowDrawingLayout() override;
    void ResetAfterDocument() override;
    bool ChooseSavePath(const std::string& proposed, const std::string& defaultExtension, const std::string& filter,
                        std::string& chosen) override;
    void ShowJobSetupAfterOpen(CorvaneCadDoc& document, mcMaterialBlock& block, bool imported) override;
    void SimulateToolpath(CorvaneCadDoc& document) override;
    bool IsPreviewPanelOpen() override;
    void ShowSimulationRelief() override;
};

uiAppDocumentShell& uiGetAppDocumentShell();

// Save As's file chooser: the proposed path in, the chosen one out (empty:
// cancelled). Null: the desktop's save dialog with its overwrite prompt.
using uiSavePathChooser = std::function<std::string(const std::string& proposed)>;
void uiSetSavePathChooser(uiSavePathChooser chooser);

// Makes the document host and installs it with the application's document
// shell, the system clipboard and the modifier-key queries of the views and
// the editing; registers the document's commands (apDocumentCommands.h) and
// 32922 (the title from the path) at the main frame's level,
// which the router keeps when it is installed again. True.
bool uiInstallDocumentHost();
// Destroys an open document, then takes host and shell back.
void uiRemoveDocumentHost();
// The installed host, or null.
apCadDocumentHost* uiGetCadDocumentHost();

