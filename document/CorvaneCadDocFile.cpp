// The document's ".ktp" files: saving, loading, opening, Save and Save As, and
// reading the component model of another document. The layout, the stream
// readers and the staged load are in dcDocumentFile.h.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <sys/stat.h>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "arArchive.h"
#include "cmActiveComponentNode.h"
#include "cmInstanceNode.h"
#include "cmMeshModel.h"
#include "cmModelNode.h"
#include "rlfDrawableRelief.h"
#include "umComponentStates.h"
#include "vcCadObject.h"
#include "dcDocumentFile.h"
#include "dcDocumentShell.h"
#include "dcModifiedWatch.h"
#include "imImage.h"
#include "mcMaterialBlock.h"
#include "mcToolpathPosData.h"
#include "rsStringTable.h"
#include "stAtomicFile.h"
#include "stCompoundFile.h"
#include "uiFileLoadSaveProgress.h"
#include "utAppShell.h"
#include "utDataFolders.h"
#include "utMessageBox.h"
#include "utSSFile.h"
#include "vcAppMonitor.h"
#include "vcCadLayer.h"
#include "vcCadView.h"
#include "vcGuideLine.h"
#include "vcSnapGrid.h"

namespace {

constexpr int kPreviewSize = 512;
constexpr const char* kNoPreviewBitmap = "Failed to create preview bitmap for file";
constexpr const char* kNoPreviewImage = "WARNING: Failed to create preview image for file";
constexpr const char* kNoPreviewBuffer = "WARNING: Failed to create preview image memory buffer";
// Shown instead of replacing a file the user may not write.
constexpr const char* kReadOnlyText = " is read-only";  // after the file's name
constexpr const char* kWizardText = "This program does not support loading data from Tapercut Wizard files";
constexpr const char* kSisterProductName = "Zephrel";
constexpr const char* kNativeExtension = ".ktp";
// Thickness of a block sized from an opened drawing.
constexpr double kOpenedThicknessMM = 25.0;
constexpr double kOpenedThicknessInch = 1.0;
// A drawing on one horizontal or vertical line, or of one point's size, has an
// extent without width or height: a side of the block sized from it shorter
// than the geometry's resolution (in the block's units) is given the least side
// instead, about the drawing. Other sides are the drawing's own.
constexpr double kOpenedFlatSide = 0.001;
constexpr double kOpenedLeastSideMM = 10.0;
constexpr double kOpenedLeastSideInch = 0.5;
constexpr const char* kShadingSection = "Shading";
// The no-data height of component reliefs: cropping keeps the cells that differ.
constexpr float kNoDataHeight = 9999999.0f;

bool g_previewImageWarned = false;

void ShowReadOnly(const std::string& path) {
    ShowMessageBox(PathFileName(path) + kReadOnlyText, dcMessage::kStyle);
}

// The digest of every stream a save writes, in order; the save's storage
// steps name the storage the streams go into. One save at a time (the user-
// interface thread).
struct SaveDigests {
    std::string storage;
    std::vector<dcStreamDigest> streams;
};
SaveDigests g_saveDigests;

void ReportSave(const std::string& path, int code, const std::string& reason = std::string()) {
    CorvaneCadDoc::ReportDocFileError(nullptr, path, dcMessage::kSaveError, code, reason);
}

// One stream of the current storage through its own archive. The fault hook
// stands in for the file system (create) and for the serialiser (write).
template <class Fn>
bool WriteStreamStep(utSSFile& file, const std::string& path, const char* name, int createCode, int writeCode,
                     Fn&& write) {
    utSSStream stream;
    if (dcSaveStepFails(createCode) || !file.CreateStream(name, stream)) {
        ReportSave(path, createCode, file.GetLastError());
        return false;
    }
    try {
        if (dcSaveStepFails(writeCode)) throw arException("write refused");
        arArchive ar(stream.GetBuffer());
        write(ar);
    } catch (const arException& e) {
        // Half a record must not reach the file (the preview's failure lets the
        // save go on): the stream is closed empty.
        stream.GetBuffer().clear();
        ReportSave(path, writeCode, e.what());
        return false;
    }
    const std::vector<std::uint8_t>& bytes = stream.GetBuffer();
    g_saveDigests.streams.push_back({g_saveDigests.storage + "/" + name, bytes.size(), dcCrc32(bytes)});
    if (!stream.Close()) {
        ReportSave(path, writeCode, file.GetLastError());
        return false;
    }
    return true;
}

bool CreateStorageStep(utSSFile& file, const std::string& path, const char* name, int code) {
    if (dcSaveStepFails(code) || !file.CreateStorage(name, true)) {
        ReportSave(path, code, file.GetLastError());
        return false;
    }
    g_saveDigests.storage = name;
    return true;
}

// The digests of the streams written so far, in a storage of their own (a
// failure there is reported with the code of the storage it follows).
bool WriteDigestsStep(utSSFile& file, const std::string& path) {
    const std::vector<dcStreamDigest> digests = std::move(g_saveDigests.streams);
    g_saveDigests = SaveDigests();
    if (!CreateStorageStep(file, path, dcName::kDigestStorage, dcCode::kModelOrToolpathStorage)) return false;
    const bool ok = WriteStreamStep(file, path, dcName::kDigestStream, dcCode::kModelOrToolpathStorage,
                                    dcCode::kModelOrToolpathStorage,
                                    [&](arArchive& ar) { dcWriteDigests(ar, digests); });
    file.CloseStorage();
    return ok;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Opens a document file and reads its version record; null after reporting
// the failure (code 1, or the version record's code).
struct OpenedDocument {
    std::unique_ptr<stCompoundFile> file;
    std::unique_ptr<stStorage> root;
};
bool OpenDocumentFile(const std::string& path, DocVersionInfo& record, OpenedDocument& opened) {
    record.Path = path;
    std::string error;
    opened.file = stCompoundFile::Open(path, error);
    if (!opened.file) {
        CorvaneCadDoc::ReportDocFileError(&record, path, dcMessage::kLoadError, dcCode::kOpenFile, error);
        return false;
    }
    opened.root = opened.file->Root();
    const dcLoadResult r = dcReadVersionData(*opened.root, record);
    if (!r.ok()) CorvaneCadDoc::ReportDocFileError(&record, path, dcMessage::kLoadError, r.code, r.reason);
    return r.ok();
}

// A file whose digests name damaged parts: the user is told which, and may
// open the rest without them (`skip`); false when the answer is No. The
// streams found sound are kept in `sound` for the load.
bool ConfirmDamagedParts(const std::string& path, stStorage& root, dcSkipParts& skip, dcSoundStreams& sound) {
    const dcDigestCheck check = dcCheckDigests(root, &sound);
    if (!check.reason.empty()) {
        ShowMessageBox(path + "\r\n" + check.reason + "\r\nIts parts cannot be checked for damage.",
                       utMB_OK | utMB_ICONWARNING);
        return true;
    }
    if (check.damaged.empty()) return true;
    std::string text = path + "\r\nThis file is damaged: these parts do not hold what was saved:";
    for (const std::string& stream : check.damaged) text += "\r\n    " + dcPartOfStream(stream) + " (" + stream + ")";
    text += "\r\n\r\nDo you want to open the rest of the document without them?";
    if (ShowMessageBox(text, utMB_YESNO | utMB_ICONWARNING, "Warning!") != utIDYES) return false;
    skip = check.damaged;
    return true;
}

// Toolpaths that move far outside the block read as damage: the user is told
// which, and may still open the document (false when the answer is No).
bool ConfirmFarMoves(const std::string& path, const dcStagedDocument& staged) {
    const std::vector<std::string> names = dcToolpathsFarOutsideBlock(*staged.toolpaths, staged.block);
    if (names.empty()) return true;
    std::string text = path + "\r\nThese toolpaths move far outside the material block, which no machine does: the "
                              "file may be damaged.";
    for (const std::string& name : names) text += "\r\n    " + name;
    text += "\r\n\r\nDo you want to open the document anyway? Check these toolpaths before cutting.";
    return ShowMessageBox(text, utMB_YESNO | utMB_ICONWARNING, "Warning!") == utIDYES;
}

}  // namespace

// ---- saving -----------------------------------------------------------------------------

void CorvaneCadDoc::ReportDocFileError(const DocVersionInfo* record, const std::string& path, unsigned messageId,
                                       int code, const std::string& reason) {
    ShowMessageBox(dcComposeFileError(record, path, messageId, code, reason), dcMessage::kStyle);
}

void CorvaneCadDoc::SerializeVersionInfo(arArchive& ar, DocVersionInfo& record) { dcSerializeVersionInfo(ar, record); }

void CorvaneCadDoc::DoSerialize(arArchive& ar, std::int32_t& version) {
    if (!ar.IsStoring()) throw arException("CorvaneCadDoc::DoSerialize - load through a staged document");
    bool unused = false;
    dcSerializeDocumentData(ar, version, *this, guides_, unused, snapGrid_, unused);
}

void CorvaneCadDoc::SerializeCadData(arArchive& ar) {
    if (!ar.IsStoring()) throw arException("CorvaneCadDoc::SerializeCadData - load through a staged document");
    ar << dcCadDataVersion;
    layers_.Serialize(ar);
}

void CorvaneCadDoc::IsValidForLoadingComponent(arArchive& ar, std::int32_t& version) {
    dcCheckDocumentDataForComponent(ar, version);
}

bool CorvaneCadDoc::WriteVersionData(utSSFile& file, const std::string& path) {
    if (!CreateStorageStep(file, path, dcName::kVersionStorage, dcCode::kVersionStorage)) return false;
    DocVersionInfo written;
    const bool ok = WriteStreamStep(file, path, dcName::kVersionStream, dcCode::kVersionStream, dcCode::kVersionWrite,
                                    [&](arArchive& ar) { SerializeVersionInfo(ar, written); });
    file.CloseStorage();
    return ok;
}

bool CorvaneCadDoc::WritePreview(utSSFile& file, const std::string& path) {
    vcCadView* view = GetCadView();
    if (!view) return false;
    std::unique_ptr<imImage> picture = view->CreatePreviewImage(kPreviewSize);
    if (!picture) {
        ShowMessageBox(kNoPreviewBitmap, dcMessage::kStyle);
        return false;
    }
    // A fixed palette and no dithering: flat areas stay flat, and the bytes of a
    // preview depend only on the picture.
    std::unique_ptr<imImage> mapped = imMapToPaletteNearest(*picture, imPreviewPalette(), 256);
    if (!mapped) {
        if (!g_previewImageWarned) ShowMessageBox(kNoPreviewImage, dcMessage::kStyle);
        g_previewImageWarned = true;
        return false;
    }
    const std::vector<std::uint8_t> gif = imEncodeGif8(*mapped);
    if (gif.empty()) {
        ShowMessageBox(kNoPreviewBuffer, dcMessage::kStyle);
        return false;
    }
    if (!CreateStorageStep(file, path, dcName::kPreviewStorage, dcCode::kPreviewStorage)) return false;
    const bool ok = WriteStreamStep(file, path, dcName::kPreviewStream, dcCode::kPreviewStream,
                                    dcCode::kPreviewWrite, [&](arArchive& ar) { ar.Write(gif.data(), gif.size()); });
    file.CloseStorage();
    return ok;
}

bool CorvaneCadDoc::WriteVectorData(utSSFile& file, const std::string& path) {
    ShowVectorDataPhase();
    if (!CreateStorageStep(file, path, dcName::kVectorStorage, dcCode::kVectorStorage)) return false;
    bool ok = WriteStreamStep(file, path, dcName::kMaterialStream, dcCode::kMaterialStream, dcCode::kMaterialWrite,
                              [](arArchive& ar) { GetAppMaterialBlock().Serialize(ar); });
    if (ok) StepFileProgress();
    ok = ok && WriteStreamStep(file, path, dcName::kDocumentStream, dcCode::kDocumentStream, dcCode::kDocumentWrite,
                               [&](arArchive& ar) {
                                   std::int32_t version = 0;
                                   DoSerialize(ar, version);
                               });
    if (ok) StepFileProgress();
    ok = ok && WriteStreamStep(file, path, dcName::kCadStream, dcCode::kCadStream, dcCode::kCadWrite,
                               [&](arArchive& ar) { SerializeCadData(ar); });
    if (ok) StepFileProgress();
    file.CloseStorage();
    return ok;
}

bool CorvaneCadDoc::WriteModelObjects(utSSFile& file, const std::string& path, const utUuid& activeComponent) {
    (void)activeComponent;  // always nil: a save is refused while a component is edited
    ShowModelPhase();
    if (!CreateStorageStep(file, path, dcName::kModelStorage, dcCode::kModelOrToolpathStorage)) return false;
    const bool ok = WriteStreamStep(file, path, dcName::kObjectStream, dcCode::kObjectStream, dcCode::kObjectWrite,
                                    [&](arArchive& ar) { dcWriteModelObjects(ar, modelManager_.get()); });
    file.CloseStorage();
    return ok;
}

bool CorvaneCadDoc::WriteToolpaths(utSSFile& file, const std::string& path) {
    ShowToolpathPhase();
    if (!CreateStorageStep(file, path, dcName::kToolpathStorage, dcCode::kModelOrToolpathStorage)) return false;
    bool ok = WriteStreamStep(file, path, dcName::kToolpathStream, dcCode::kToolpathStream, dcCode::kToolpathWrite,
                              [](arArchive& ar) { GetToolpathManager().Serialize(ar); });
    ok = ok && WriteStreamStep(file, path, dcName::kPositionStream, dcCode::kPositionStream, dcCode::kPositionWrite,
                               [](arArchive& ar) { SerializeJobToolpathPosData(ar); });
    ok = ok && WriteStreamStep(file, path, dcName::kSimulationStream, dcCode::kSimulationStream,
                               dcCode::kSimulationWrite, [](arArchive& ar) { GetSimulationRecord().Serialize(ar); });
    file.CloseStorage();
    return ok;
}

bool CorvaneCadDoc::SaveToFile(const std::string& path) {
    if (cmActiveComponentNode::GetLiveCount() > 0) {
        ShowMessageBoxId(dcMessage::kComponentActive, dcMessage::kStyle);
        return false;
    }
    if (stIsReadOnlyFile(path)) {
        ShowReadOnly(path);
        return false;
    }
    vcAppMonitor::NotifyAll(vcAppMonitor::kBeforeDocumentSave, this, path);
    auto progress = std::make_unique<uiFileLoadSaveProgress>();
    // The file is always written beside the target and renamed over it when
    // complete (utSSFile): the old file is never deleted first, and a failed save
    // leaves nothing behind.
    utSSFile file;
    if (dcSaveStepFails(dcCode::kCreateFile) || !file.Create(path, utSSModeCreateFile)) {
        ReportSave(path, dcCode::kCreateFile, file.GetLastError());
        return false;
    }
    g_saveDigests = SaveDigests();
    bool ok = WriteVersionData(file, path);
    if (ok) {
        WritePreview(file, path);  // optional: its failures are reported and passed over
        ok = WriteVectorData(file, path) && WriteModelObjects(file, path, utUuid()) && WriteToolpaths(file, path) &&
             WriteDigestsStep(file, path);
    }
    if (!ok) {
        file.Abandon();
        return false;
    }
    dcSaveStepFails(dcBeforeCommit);
    if (!file.Close()) {
        ShowMessageBox(rsFormatString(dcMessage::kRenameFailed, path, file.GetLastError()), dcMessage::kStyle);
        return false;
    }
    SetPathName(path);
    SetModifiedFlag(false);
    progress.reset();
    vcAppMonitor::NotifyAll(vcAppMonitor::kAfterDocumentSave, this, path);
    return true;
}

bool CorvaneCadDoc::SaveDocument() {
    const std::string lowered = Lowered(path_);
    const bool native = lowered.size() >= 4 && lowered.compare(lowered.size() - 4, 4, kNativeExtension) == 0;
    if (!native) return SaveAs();
    // A file the user may not write stays as it is: the document goes elsewhere.
    if (stIsReadOnlyFile(path_)) {
        ShowReadOnly(path_);
        return SaveAs();
    }
    return SaveToFile(path_);
}

std::string CorvaneCadDoc::ProposedSavePath(const char* extension) const {
    if (path_.empty()) return title_;
    const std::size_t slash = path_.find_last_of('/');
    const std::size_t dot = path_.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path_.substr(0, dot) : path_) + extension;
}

bool CorvaneCadDoc::SaveAs() {
    const std::string proposed = ProposedSavePath(kNativeExtension);
    std::string chosen;
    if (!GetDocumentShell().ChooseSavePath(proposed, "ktp", rsGetString(dcMessage::kFilter), chosen)) return false;
    return SaveToFile(chosen);
}

// ---- loading ------------------------------------------------------------------------------

bool CorvaneCadDoc::LoadDocument(const std::string& path) {
    // Before the staged parts: their tiling goes when they do, and a load ends
    // with the flag cleared anyway.
    dcModifiedWatch::Pause paused(watch_.get());
    dcOpenRead read;
    return ReadNativeFile(path, GetParameters(), read) && CommitNativeFile(read);
}

bool CorvaneCadDoc::CommitNativeFile(dcOpenRead& read) {
    dcModifiedWatch::Pause paused(watch_.get());
    if (read.wizardFile) ShowMessageBox(kWizardText, dcMessage::kStyle);
    CommitLoadedDocument(*read.staged);

    if (GetToolpathManager().GetCount() > 0 && IsMaterialBlockDefined()) GetDocumentShell().SimulateToolpath(*this);
    if (modelManager_ && (modelManager_->GetCompositeModel() || !modelManager_->IsEmpty()))
        modelManager_->UpdateCompositeModel(false, false);
    PostCommand(utCMD_SHOW_3D_VIEW);
    undo_.ClearUndoHistory();
    PostCommand(utCMD_UPDATE_DOC_TITLE);
    PostCommand(utCMD_SHOW_DESIGN_VIEW);
    SetModifiedFlag(false);
    return true;
}

void CorvaneCadDoc::CommitLoadedDocument(dcStagedDocument& staged) {
    // In the order a load replaces them: block, parameters, guides and grid,
    // layers, toolpaths, position data, simulation, model manager.
    GetAppMaterialBlock() = staged.block;
    GetParameters() = staged.parameters.GetParameters();
    if (staged.guidesRead) {
        // The read guides go on telling whoever listened to the ones they replace.
        if (guides_ && staged.guides) staged.guides->SetListener(guides_->GetListener());
        guides_ = std::move(staged.guides);
    }
    if (staged.snapGridRead) snapGrid_ = std::move(staged.snapGrid);

    if (staged.layers) {
        // The windows hear of the job's layers once, not once a layer.
        const vcCadLayerManager::Batch layerChanges(&layers_);
        selection_.Clear();
        // System layers first: with only a reserved layer left, a manager makes a
        // default layer again.
        for (int pass = 0; pass < 2; ++pass)
            for (int i = layers_.GetCount() - 1; i >= 0; --i) {
                vcCadLayer* layer = layers_.GetLayerAt(i);
                if ((pass == 0) == layer->IsSystemLayer()) delete layers_.RemoveLayer(layer);
            }
        for (std::unique_ptr<vcCadLayer>& layer : staged.layers->TakeAllLayers())
            if (layers_.AddLayer(layer.get(), layers_.GetCount())) layer.release();
        std::vector<std::uint8_t> sheets;
        {
            arArchive out(sheets);
            staged.layers->GetSheetManager().Serialize(out);
        }
        arArchive in{std::span<const std::uint8_t>(sheets)};
        layers_.GetSheetManager().Serialize(in);
    }

    if (staged.hasToolpaths) {
        // Read apart from the job's list; appended now, they take the job's numbering.
        mcToolpathManager& manager = GetToolpathManager();
        manager.DeleteAllToolpaths();
        manager.AppendStored(std::move(*staged.toolpaths));
        staged.toolpaths.reset();
        JobToolpathPosData() = staged.position;
        // The animation and tool-drawing choices stay the user's.
        const int animate = GetProfileInt(kShadingSection, "AnimateSimulation", 1);
        const int drawTool = GetProfileInt(kShadingSection, "DrawTool", 1);
        arArchive sim{std::span<const std::uint8_t>(staged.simulationBytes)};
        GetSimulationRecord().Serialize(sim);
        WriteProfileInt(kShadingSection, "AnimateSimulation", animate != 0);
        WriteProfileInt(kShadingSection, "DrawTool", drawTool != 0);
    }

    if (staged.hasModelObjects) {
        DetachModelTreeMonitors();
        modelManager_ = std::move(staged.modelManager);
        if (modelManager_) AttachModelTreeMonitors(modelManager_.get());
    }
}

dcOpenRead::dcOpenRead() = default;
dcOpenRead::~dcOpenRead() = default;

bool CorvaneCadDoc::ReadNativeFile(const std::string& path, const utParameterList& parameters, dcOpenRead& read) {
    DocVersionInfo record;
    OpenedDocument opened;
    if (!OpenDocumentFile(path, record, opened)) return false;
    if (record.ProductName.find(kSisterProductName) != std::string::npos) {
        ShowMessageBoxId(dcMessage::kSisterProduct, dcMessage::kStyle);
        return false;
    }
    dcSkipParts skip;
    dcSoundStreams sound;
    if (!ConfirmDamagedParts(path, *opened.root, skip, sound)) return false;
    read.native = true;
    read.staged = std::make_unique<dcStagedDocument>(parameters);
    const dcLoadResult r = dcReadDocumentStreams(*opened.root, *read.staged, dcReadMode::Document, skip, &sound);
    opened.root.reset();  // the storage handle goes before its file
    opened.file.reset();
    if (!r.ok()) {
        ReportDocFileError(&record, path, dcMessage::kLoadError, r.code, r.reason);
        return false;
    }
    if (read.staged->toolpaths && !ConfirmFarMoves(path, *read.staged)) return false;
    read.wizardFile = r.wizardFile;
    return true;
}

namespace {

// The extent that sizes a job opened without a material block: the objects',
// or for a native document without any, the new-file block's; invalid when the
// block is defined.
geBox2 SizingBox(const dcOpenRead& read) {
    geBox2 box;
    if (read.native && read.staged->block.IsDefined()) return box;
    if (vcCadLayerManager* layers = read.native ? read.staged->layers.get() : read.drawing.get())
        for (int i = 0; i < layers->GetCount(); ++i) {
            const vcCadLayer* layer = layers->GetLayerAt(i);
            if (layer->IsSystemLayer()) continue;
            layer->GetObjects().ForEach([&](vcCadObject* object) { box.Merge(object->GetBoundingBox()); });
        }
    if (read.native && box.IsInvalid()) {
        mcMaterialBlock fresh = read.staged->block;
        fresh.LoadParameters("NewFileMaterialBlock");
        if (fresh.IsDefined())
            box = geBox2(gePoint2(fresh.Box.MinX, fresh.Box.MinY), gePoint2(fresh.Box.MaxX, fresh.Box.MaxY));
    }
    return box;
}

// The plan of the block that `box` sizes: the box, a flat side widened to the
// least side about the box's middle. Invalid when the box is not of finite size.
geBox2 OpenedBlockPlan(const geBox2& box, bool inMM) {
    if (box.IsInvalid()) return box;
    const double least = inMM ? kOpenedLeastSideMM : kOpenedLeastSideInch;
    gePoint2 lo(box.MinX, box.MinY), hi(box.MaxX, box.MaxY);
    const auto widen = [least](double& from, double& to) {
        if (to - from >= kOpenedFlatSide) return;
        const double middle = from / 2 + to / 2;
        from = middle - least / 2;
        to = middle + least / 2;
    };
    widen(lo.x, hi.x);
    widen(lo.y, hi.y);
    const bool finite = std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(hi.x - lo.x) &&
                        std::isfinite(hi.y - lo.y);
    return finite ? geBox2(lo, hi) : geBox2();
}

// An open refused after the file was read: said with the path and the reason.
void ReportOpenRefused(const std::string& path, const std::string& reason) {
    CorvaneCadDoc::ReportDocFileError(nullptr, path, dcMessage::kLoadError, dcCode::kOpenFile, reason);
}

constexpr const char* kNoFiniteExtent = "The drawing's extent is not of a finite size: no material block fits it.";

}  // namespace

std::unique_ptr<dcOpenRead> CorvaneCadDoc::ReadForOpen(const std::string& path, const utParameterList& parameters) {
    if (path.empty()) {
        ReportOpenRefused(path, "No file was named.");
        return nullptr;
    }
    // Staged toolpaths made and dropped here are no change of the open job.
    CorvaneCadDoc* open = GetOpen();
    dcModifiedWatch::Pause paused(open ? open->watch_.get() : nullptr);
    if (!FileExists(path)) {
        ShowMessageBox(rsFormatString(dcMessage::kMissingFile, path), dcMessage::kStyle);
        return nullptr;
    }
    auto read = std::make_unique<dcOpenRead>();
    read->path = path;
    if (utSSFile::IsStructuredStorageFile(path)) {
        if (!ReadNativeFile(path, parameters, *read)) return nullptr;
    } else if (Lowered(path).ends_with(kNativeExtension)) {
        // An empty or cut-off job file is no drawing either: say what it is.
        ReportDocFileError(nullptr, path, dcMessage::kLoadError, dcCode::kOpenFile,
                           "The file is empty or is not a compound document.");
        return nullptr;
    } else {
        const dcImportHooks& hooks = GetDocumentImportHooks();
        auto import = dcIsPostScriptPath(path) ? hooks.importPostScript : hooks.importCad;
        if (!import) {
            ReportDocFileError(nullptr, path, dcMessage::kLoadError, dcCode::kOpenFile,
                               "Files of this kind cannot be opened by this build.");
            return nullptr;
        }
        read->drawing = import(path);
        if (!read->drawing) return nullptr;  // the reader has said why
    }
    read->box = SizingBox(*read);
    const bool blockDefined = read->native && read->staged->block.IsDefined();
    if (!blockDefined && read->box.IsInvalid()) {
        ReportOpenRefused(path, read->native ? "The job has no material block and no vectors to size one from."
                                             : "The drawing holds no vectors.");
        return nullptr;
    }
    // The block's units are known only as it is set up; the least side does
    // not change whether the plan is finite.
    if (!blockDefined && OpenedBlockPlan(read->box, true).IsInvalid()) {
        ReportOpenRefused(path, kNoFiniteExtent);
        return nullptr;
    }
    return read;
}

bool CorvaneCadDoc::OnOpenDocument(const std::string& path) {
    std::unique_ptr<dcOpenRead> read = ReadForOpen(path, GetParameters());
    return read && OnOpenDocument(*read);
}

bool CorvaneCadDoc::OnOpenDocument(dcOpenRead& read) {
    dcModifiedWatch::Pause paused(watch_.get());
    if (read.native) {
        CommitNativeFile(read);
    } else {
        MergeCadLayers(std::move(read.drawing), nullptr, false);
    }
    mcMaterialBlock& block = GetAppMaterialBlock();
    if (!IsMaterialBlockDefined()) {
        const geBox2 plan = OpenedBlockPlan(read.box, block.InMM);
        const double thickness = block.InMM ? kOpenedThicknessMM : kOpenedThicknessInch;
        if (plan.IsInvalid() ||
            !block.Setup(block.InMM, plan.MaxX - plan.MinX, plan.MaxY - plan.MinY, thickness, mcMBXYOrigin::BLC,
                         gePoint2(plan.MinX, plan.MinY), block.ZOrigin)) {
            ReportOpenRefused(read.path, read.box.IsInvalid() ? "There is nothing to size a material block from."
                                                              : kNoFiniteExtent);
            return false;
        }
        GetDocumentShell().ShowJobSetupAfterOpen(*this, block, !read.native);
    }
    // An imported drawing has no simulation of its own: the 3D view shows the
    // job's block as a new document's does, and the job setup's OK resizes it.
    if (!read.native && IsMaterialBlockDefined()) {
        if (!HasSimulation()) GetDocumentShell().SimulateToolpath(*this);
        PostCommand(utCMD_SHOW_3D_VIEW);
        // Made, the 3D view would stay in front: the drawing is what was opened.
        PostCommand(utCMD_SHOW_DESIGN_VIEW);
    }
    PostCommand(utCMD_RESTORE_WINDOW_LAYOUT);
    layers_.SetSheetLayout(gePoint2(block.Box.MinX, block.Box.MinY), block.GetWidth(), block.GetHeight());
    PostCommand(utCMD_ZOOM_TO_EXTENTS);
    // What is left of the staged parts goes while the watch still rests.
    read.staged.reset();
    read.drawing.reset();
    return true;
}

// ---- components from another document ---------------------------------------------------

std::unique_ptr<cmModelNode> CorvaneCadDoc::ReadComponentModel(const std::string& path, const std::string& name) {
    if (!modelManager_) return nullptr;
    DocVersionInfo record;
    OpenedDocument opened;
    if (!OpenDocumentFile(path, record, opened)) return nullptr;
    stStorage& root = *opened.root;
    // A document without model objects holds no component.
    if (root.Find(dcName::kVectorStorage) && !root.Find(dcName::kModelStorage)) return nullptr;
    dcStagedDocument staged(GetParameters());
    dcLoadResult r = dcReadDocumentStreams(root, staged, dcReadMode::Component);
    std::unique_ptr<cmMeshModel> copy;
    if (r.ok() && !staged.modelManager) r.code = dcCode::kNoModelManager;
    if (r.ok()) {
        const rlfDrawableRelief* composite = staged.modelManager->GetCompositeModel();
        if (!composite) {
            r.code = dcCode::kNoCompositeModel;
        } else {
            copy = composite->Clone(true);
            if (copy && staged.block.InMM != IsAppInMM()) copy->ConvertUnits(IsAppInMM());
        }
    }
    staged.modelManager.reset();
    if (!r.ok()) {
        ReportDocFileError(&record, path, dcMessage::kLoadError, r.code, r.reason);
        return nullptr;
    }
    std::int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0, width = 0, height = 0;
    if (!copy || copy->IsBlank()) return nullptr;
    if (copy->FindDataExtents(kNoDataHeight, c0, c1, r0, r1, width, height, 0) && !copy->Crop(c0, r0, c1, r1))
        return nullptr;
    if (copy->IsBlank()) return nullptr;
    return std::make_unique<cmModelNode>(std::move(copy), 0, name);
}

bool CorvaneCadDoc::ImportComponentFromDocument(const std::string& path, const std::string& name,
                                                const gePoint2* dropPoint, bool select) {
    if (!modelManager_) return false;
    std::unique_ptr<cmModelNode> node = ReadComponentModel(path, name);
    if (!node || !node->GetRelief()) return false;
    cmInstanceNode* instance = modelManager_->AddComponent(*node->GetRelief(), node->GetCombineMode(), true, name, 0,
                                                          utUuid(), true, false);
    if (!instance) return false;
    vcCadObject* preview = layers_.FindObject(instance->GetAssociatedPreviewId());
    if (preview && dropPoint) {
        const geBox2 box = preview->GetBoundingBox();
        const geVector2 shift(dropPoint->x - (box.MinX + box.MaxX) / 2, dropPoint->y - (box.MinY + box.MaxY) / 2);
        preview->Transform(TranslationMatrix2D(shift));
    }
    if (preview && select) selection_.Add(preview, true, false);
    AddUndoState(std::make_unique<umComponentCreate>(static_cast<std::int32_t>(dcMessage::kComponentUndo), instance,
                                                     false));
    Refresh2DView(true);
    return true;
}
