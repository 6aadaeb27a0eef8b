#include "apCadDocumentHost.h"

#include "CorvaneCadDoc.h"
#include "apCommandTable.h"
#include "apImportChoice.h"
#include "dcDocumentFile.h"
#include "dcDocumentShell.h"
#include "apRecentFiles.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "vcCadLayer.h"
#include "vcCadView.h"

namespace {

constexpr unsigned kSaveChangesText = 152;  // "Save changes to %s?"
// Yes, No and Cancel in the program's own message style (128).
constexpr unsigned kSaveChangesStyle = utMB_YESNOCANCEL | 128;
constexpr unsigned kSisterFilesFilter = 280;
apFileChooser gSisterChooser;

// The layer windows that outlive a document (the layer window) follow the new
// one: left on none, they went on listing the closed job's layers. Telling
// them is no change of the job (the document's own watch hears it too).
void FollowLayers(CorvaneCadDoc& document) {
    const bool modified = document.IsModified();
    vcCadLayerMonitor::AttachAllMonitors(&document.GetCadLayerManager());
    document.SetModifiedFlag(modified);
}

}  // namespace

apCadDocumentHost::apCadDocumentHost(apDocumentWindows* windows) : windows_(windows) {}

apCadDocumentHost::~apCadDocumentHost() {
    runningCommands_ = 0;
    DestroyDocument();
    withdrawn_.clear();
}

apCadDocumentHost::CommandScope::CommandScope(apCadDocumentHost& host) : host_(host) { ++host_.runningCommands_; }

apCadDocumentHost::CommandScope::~CommandScope() {
    if (--host_.runningCommands_ == 0) host_.withdrawn_.clear();
}

void apCadDocumentHost::DestroyDocument() {
    if (!document_) return;
    Windows().CloseDesignFrame(*document_);
    if (runningCommands_ > 0) {
        document_->Withdraw();
        withdrawn_.push_back(std::move(document_));
        return;
    }
    document_.reset();
}

bool apCadDocumentHost::SaveModifiedDocument(bool close) {
    Windows().CloseDrawingToolboxForm();
    if (!document_) return true;
    Windows().SaveWindowLayout(*document_);
    if (document_->IsModified()) {
        Windows().RestoreMainWindow();
        const std::string question = rsFormatString(kSaveChangesText, document_->GetTitle());
        const int answer = ShowMessageBox(question, kSaveChangesStyle);
        if (answer == utIDCANCEL || (answer == utIDYES && !SaveDocument())) {
            Windows().BuildDrawingToolboxPages();
            return false;
        }
    }
    if (close) DestroyDocument();
    return true;
}

void apCadDocumentHost::SetCadDocModified() {
    if (document_) document_->SetModifiedFlag(true);
}

void apCadDocumentHost::UpdateDocTitle() {
    if (!document_) return;
    document_->UpdateTitleFromPath();
    Windows().TitleChanged(*document_);
}

bool apCadDocumentHost::HasCadDoc() const { return document_ != nullptr; }

void apCadDocumentHost::Refresh2DView(bool erase) {
    if (document_) document_->Refresh2DView(erase);
}

vcDesignDocument* apCadDocumentHost::GetDesignDocument() const { return document_.get(); }

bool apCadDocumentHost::SaveAllModified() { return SaveModifiedDocument(true) && !document_; }

bool apCadDocumentHost::SaveModifiedKeepingOpen() { return SaveModifiedDocument(false); }

void apCadDocumentHost::ActivateSelectTool() {
    if (document_) document_->ActivateSelectTool(0, false);
}

std::string apCadDocumentHost::GetDocumentTitle() const { return document_ ? document_->GetTitle() : std::string(); }

bool apCadDocumentHost::OpenDocumentFile(const std::string& path) {
    // The whole file is read, and checked, first: a file that does not open
    // leaves the open document as it was. Only then does that one go, before
    // the new one exists (there is one design document at a time).
    std::unique_ptr<dcOpenRead> read = CorvaneCadDoc::ReadForOpen(path);
    if (!read) return false;  // the read has said why
    DestroyDocument();
    auto opened = std::make_unique<CorvaneCadDoc>();
    if (!opened->OnOpenDocument(*read)) return false;
    opened->SetPathName(path);
    opened->UpdateTitleFromPath();
    opened->SetModifiedFlag(false);
    document_ = std::move(opened);
    FollowLayers(*document_);
    Windows().OpenDesignFrame(*document_);
    return true;
}

bool apCadDocumentHost::NewDocument() {
    DestroyDocument();
    auto made = std::make_unique<CorvaneCadDoc>();
    if (!made->OnNewDocument()) return false;
    document_ = std::move(made);
    FollowLayers(*document_);
    Windows().OpenDesignFrame(*document_);
    return true;
}

bool apCadDocumentHost::CloseDocument() {
    if (!document_) return false;
    return SaveModifiedDocument(true);
}

bool apCadDocumentHost::SaveDocument() {
    if (!document_) return false;
    const std::string before = document_->GetPathName();
    if (!document_->SaveDocument()) return false;
    // A document without a file of its own (a new one, an imported drawing) was
    // saved through the file chooser: it is now that file.
    if (document_->GetPathName() != before) NameAfterItsFile();
    return true;
}

bool apCadDocumentHost::SaveDocumentAs() {
    if (!document_ || !document_->SaveAs()) return false;
    NameAfterItsFile();
    return true;
}

void apCadDocumentHost::NameAfterItsFile() {
    UpdateDocTitle();
    apAddRecentFile(document_->GetPathName());
}

void apCadDocumentHost::ClearSelection() {
    if (document_) document_->ClearSelection();
}

void apCadDocumentHost::ShowDesignView() {
    if (document_) Windows().ShowDesignFrame(*document_);
}

bool apCadDocumentHost::HasSimulation() const { return document_ && document_->HasSimulation(); }

void apCadDocumentHost::RestartSimulation() {
    if (document_) GetDocumentShell().SimulateToolpath(*document_);
}

void apCadDocumentHost::RestoreWindowStates() {
    if (!document_) return;
    Windows().RestoreWindowLayout(*document_);
    // The restored frame sizes come after this: the design view fits itself then.
    if (vcCadView* view = document_->GetCadView()) view->SetZoomToFitAtNextResize(true);
}

bool apCadDocumentHost::IsRotaryJob() const { return document_ && document_->IsRotaryJob(); }

void apCadDocumentHost::ClearWrapAxis() {
    if (document_) document_->ClearWrapAxis();
}

bool apCadDocumentHost::ImportFile(int kind, const std::string& path, const std::string& title) {
    if (!document_) return false;
    switch (static_cast<apImportKind>(kind)) {
        case apImportKind::PostScript: return document_->ImportPostScriptFile(path, &title, nullptr, nullptr);
        case apImportKind::CadFile: return document_->ImportCadFile(path, nullptr, true);
        case apImportKind::Qpc: return document_->ImportQpcFile(path);
        case apImportKind::Q3d: return document_->ImportQ3dFile(path);
        case apImportKind::Q3m: return document_->ReadQ3x_file(path, nullptr);
        default: return false;
    }
}

std::string apCadDocumentHost::ImportFailure() const {
    return document_ ? document_->GetImportFailure() : std::string();
}

void apSetSisterFileChooser(apFileChooser chooser) { gSisterChooser = std::move(chooser); }

bool apCadDocumentHost::ImportSiblingFile() {
    if (!document_ || !gSisterChooser) return false;
    const std::string path = gSisterChooser(kSisterFilesFilter, "qpc");
    if (path.empty()) return false;
    apImportChosenFile(path);
    return true;
}

bool apCadDocumentHost::PasteAndMeasure(double& minX, double& minY, double& maxX, double& maxY) {
    if (!document_) return false;
    document_->DoEditPaste(true, false);
    const geBox2 box = document_->GetObjectsBounds();
    if (box.IsInvalid()) return false;
    minX = box.MinX, minY = box.MinY, maxX = box.MaxX, maxY = box.MaxY;
    return true;
}

void apCadDocumentHost::FitSheetsToMaterial() {
    if (document_) document_->FitSheetsToMaterial();
}
