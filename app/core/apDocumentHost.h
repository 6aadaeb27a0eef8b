#pragma once
// What the shell asks of the open design document and of the 3D view, as two
// seams: the document and view libraries sit above this one, and fill them at
// start-up with adapters; until then the shell sees no document and no 3D view.
//
//     apRecordingDocumentHost doc;  doc.hasCadDoc = true;
//     apScopedDocumentHost installed(doc);
//     ... ApplyToOptions() ...
//     EXPECT_EQ(doc.calls, std::vector<std::string>{"Refresh2DView(1)"});
//
// User-interface thread only.
#include <string>
#include <vector>

class vcDesignDocument;

class apDocumentHost {
public:
    virtual ~apDocumentHost() = default;
    // Whether a design document is open.
    virtual bool HasCadDoc() const { return false; }
    // Draws the open document's 2D view again; nothing without one.
    virtual void Refresh2DView(bool /*erase*/) {}
    // The open document's design side (selection, layers); null without one.
    virtual vcDesignDocument* GetDesignDocument() const { return nullptr; }
    // Asks to save every modified document (the main window is closing): false
    // when the user cancels or a save fails.
    virtual bool SaveAllModified() { return true; }
    // The same question before an open, which keeps the document open until
    // the new file has been read.
    virtual bool SaveModifiedKeepingOpen() { return SaveAllModified(); }
    // Makes the select tool the active tool of the open document.
    virtual void ActivateSelectTool() {}
    // The open document's title as frames show it; empty without one.
    virtual std::string GetDocumentTitle() const { return {}; }

    // ---- the document entry points (apDocumentEntry.h) ----------------------
    // Whether a document library filled this host: the empty host answers false,
    // and the entry points then say that documents are not part of the build.
    virtual bool HasDocumentLibrary() const { return false; }
    // Opens the file as the document: false when it could not be opened (the
    // library has said why).
    virtual bool OpenDocumentFile(const std::string& /*path*/) { return false; }
    // A new, empty document: false when none was made.
    virtual bool NewDocument() { return false; }
    // Closes the open document, asking to save it first: false when the user
    // cancels or there is none.
    virtual bool CloseDocument() { return false; }

    // ---- what the application's commands ask of the open document -------------
    // Each does nothing (false) without a document or without the library.
    // Save (57603) and Save As (57604): false when nothing was saved.
    virtual bool SaveDocument() { return false; }
    virtual bool SaveDocumentAs() { return false; }
    // Imports a file of the sister product (33374), asking for it.
    virtual bool ImportSiblingFile() { return false; }
    // Imports `path` (its name without extension is `title`) with the reader of
    // `kind` (an apImportKind): false when the reader failed. The library selects
    // and draws what came in.
    virtual bool ImportFile(int /*kind*/, const std::string& /*path*/, const std::string& /*title*/) { return false; }
    // Why the last model-file or photo-engraving ImportFile failed without a
    // message of its own; empty when it said why itself (another material).
    virtual std::string ImportFailure() const { return {}; }
    virtual void ClearSelection() {}
    // Brings the 2D view's frame forward (32918).
    virtual void ShowDesignView() {}
    // The document has a simulation, and makes it again (the quality changed).
    virtual bool HasSimulation() const { return false; }
    virtual void RestartSimulation() {}
    // Puts the document's dialog windows back where the loaded layout had them,
    // and has the 2D view fit itself at its next resize (33250).
    virtual void RestoreWindowStates() {}
    // A rotary job; ClearWrapAxis switches its wrapping off.
    virtual bool IsRotaryJob() const { return false; }
    virtual void ClearWrapAxis() {}
    // Pastes the clipboard (running a script there) and answers the 2D box of
    // the document's objects afterwards: false for an empty document.
    virtual bool PasteAndMeasure(double& /*minX*/, double& /*minY*/, double& /*maxX*/, double& /*maxY*/) {
        return false;
    }
    // Fits the layer manager's sheets to the job's material block.
    virtual void FitSheetsToMaterial() {}
};

class ap3dViewHost {
public:
    virtual ~ap3dViewHost() = default;
    virtual bool Has3dView() const { return false; }
    // Paints the 3D view with the option store's background at once.
    virtual void ApplyBackgroundSettings() {}
    // 0 flat; the rotary modes otherwise.
    virtual void ApplyRotaryWrapMode(int /*mode*/) {}
};

// Installed hosts (not owned); null restores the empty ones. Never null.
void apSetDocumentHost(apDocumentHost* host);
apDocumentHost& apGetDocumentHost();
void apSet3dViewHost(ap3dViewHost* host);
ap3dViewHost& apGet3dViewHost();

// The 3D view draws in software (a setting of the view's, read at start-up).
bool apGetSoftwareRendering();
void apSetSoftwareRendering(bool software);

// Recording fakes for tests: every call is logged as "Name(arguments)".
class apRecordingDocumentHost : public apDocumentHost {
public:
    bool hasCadDoc = false;
    mutable std::vector<std::string> calls;
    bool HasCadDoc() const override { return hasCadDoc; }
    void Refresh2DView(bool erase) override { calls.push_back(erase ? "Refresh2DView(1)" : "Refresh2DView(0)"); }
    vcDesignDocument* design = nullptr;
    bool saveAnswer = true;
    vcDesignDocument* GetDesignDocument() const override { return design; }
    bool SaveAllModified() override {
        calls.push_back("SaveAllModified()");
        return saveAnswer;
    }
    void ActivateSelectTool() override { calls.push_back("ActivateSelectTool()"); }
    std::string documentTitle;
    std::string GetDocumentTitle() const override { return documentTitle; }
    // A filled host: the entry points reach the calls below. Paths listed in
    // `unopenable` fail to open; any other opens and makes the document.
    bool hasLibrary = false;
    std::vector<std::string> unopenable;
    bool HasDocumentLibrary() const override { return hasLibrary; }
    bool OpenDocumentFile(const std::string& path) override {
        calls.push_back("OpenDocumentFile(" + path + ")");
        for (const std::string& bad : unopenable)
            if (bad == path) return false;
        hasCadDoc = true;
        return true;
    }
    bool NewDocument() override {
        calls.push_back("NewDocument()");
        hasCadDoc = true;
        return true;
    }
    bool CloseDocument() override {
        calls.push_back("CloseDocument()");
        const bool had = hasCadDoc;
        hasCadDoc = false;
        return had;
    }
    bool saveResult = true;
    bool importResult = true;
    bool SaveDocument() override { return Record("SaveDocument()", saveResult); }
    bool SaveDocumentAs() override { return Record("SaveDocumentAs()", saveResult); }
    bool ImportSiblingFile() override { return Record("ImportSiblingFile()", importResult); }
    bool ImportFile(int kind, const std::string& path, const std::string& title) override {
        return Record("ImportFile(" + std::to_string(kind) + "," + path + "," + title + ")", importResult);
    }
    std::string importFailure;
    std::string ImportFailure() const override { return importFailure; }
    void ClearSelection() override { calls.push_back("ClearSelection()"); }
    void ShowDesignView() override { calls.push_back("ShowDesignView()"); }
    bool hasSimulation = false;
    bool HasSimulation() const override { return hasSimulation; }
    void RestartSimulation() override { calls.push_back("RestartSimulation()"); }
    void RestoreWindowStates() override { calls.push_back("RestoreWindowStates()"); }
    bool rotaryJob = false;
    bool IsRotaryJob() const override { return rotaryJob; }
    void ClearWrapAxis() override { calls.push_back("ClearWrapAxis()"); rotaryJob = false; }
    // The objects' box after a paste: min X, min Y, max X, max Y; none when empty.
    std::vector<double> pastedBounds;
    bool PasteAndMeasure(double& minX, double& minY, double& maxX, double& maxY) override {
        calls.push_back("PasteAndMeasure()");
        if (pastedBounds.size() != 4) return false;
        minX = pastedBounds[0], minY = pastedBounds[1], maxX = pastedBounds[2], maxY = pastedBounds[3];
        return true;
    }
    void FitSheetsToMaterial() override { calls.push_back("FitSheetsToMaterial()"); }

private:
    bool Record(std::string call, bool result) {
        calls.push_back(std::move(call));
        return result;
    }
};

class apRecording3dViewHost : public ap3dViewHost {
public:
    bool has3dView = false;
    std::vector<std::string> calls;
    bool Has3dView() const override { return has3dView; }
    void ApplyBackgroundSettings() override { calls.push_back("ApplyBackgroundSettings()"); }
    void ApplyRotaryWrapMode(int mode) override { calls.push_back("ApplyRotaryWrapMode(" + std::to_string(mode) + ")"); }
};

template <class Host, void (*Set)(Host*), Host& (*Get)()>
class apScopedHost {
public:
    explicit apScopedHost(Host& host) : previous_(&Get()) { Set(&host); }
    ~apScopedHost() { Set(previous_); }
    apScopedHost(const apScopedHost&) = delete;
    apScopedHost& operator=(const apScopedHost&) = delete;

private:
    Host* previous_;
};
using apScopedDocumentHost = apScopedHost<apDocumentHost, &apSetDocumentHost, &apGetDocumentHost>;
using apScoped3dViewHost = apScopedHost<ap3dViewHost, &apSet3dViewHost, &apGet3dViewHost>;
