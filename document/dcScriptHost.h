#pragma once
// What document scripts ask of the application beyond the document itself: the
// four document commands of the global functions (close, save, open, new), its
// idle processing, the clipboard and the toolpath preview's windows.
//
// The document and its script members live below the user interface; the
// program installs its own host at start-up. Without one the base answers as a
// program without windows does: the commands do nothing, the clipboard cannot be
// opened, nothing is shown. Tests install a recorder.
//
//     class Recorder : public dcScriptHost { ... };
//     Recorder host;  SetScriptHost(&host);
//     ...             SetScriptHost(nullptr);
//
// The commands may destroy the open document (and make another): callers look
// the document up again afterwards. User-interface thread only.
#include <string>

class dcScriptHost {
public:
    virtual ~dcScriptHost() = default;

    // The application's close-document command (nothing while it is working;
    // it may ask to save first).
    virtual void CloseDocument() {}
    // The application's save command for the open document (nothing while working).
    virtual void SaveDocument() {}
    // The application's open-document operation; false when it failed (it has
    // said why).
    virtual bool OpenDocument(const std::string& path) {
        (void)path;
        return false;
    }
    // The application's new-document operation; it takes up the pending
    // NewDocumentSetting (CorvaneCadDoc.h) while the document is made.
    virtual void NewDocument() {}
    // The application's idle processing, run until nothing is left to do.
    virtual void ProcessIdle() {}
    // Empties the clipboard; false without a main window or when it cannot be opened.
    virtual bool ClearClipboard() { return false; }
    // Puts a non-empty text on the clipboard as plain text; false as ClearClipboard.
    virtual bool CopyToClipboard(const std::string& text) {
        (void)text;
        return false;
    }
    // Shows the 3D view (made when missing), the toolpaths pane and the toolpath
    // preview form.
    virtual void ShowToolpathPreview() {}
};

// Installs the host (not owned; null: the headless base again).
void SetScriptHost(dcScriptHost* host);
// The installed host, or the headless one. Never null.
dcScriptHost& GetScriptHost();
