// The document's side of DXF drawings: merging an import into the layers with
// undo and selection, and exporting the selection.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CorvaneCadDoc.h"
#include "dcDocumentShell.h"
#include "dcVectorEditing.h"
#include "lbBind.h"
#include "luaCorvaneCadDoc.h"
#include "odaDrawingImport.h"
#include "odaDxfKind.h"
#include "odaExportDxf.h"
#include "rsStringTable.h"
#include "umLayerUndoRedoState.h"
#include "umUndoRedoState.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "vcCadLayer.h"
#include "veEntityGroup.h"

namespace {
constexpr int kRetryQuestion = 714;
constexpr std::int32_t kUndoImport = 500;
constexpr std::int32_t kUndoLayerCreate = 457;
constexpr unsigned kFailureStyle = 128;
// The job's contour tolerance in millimetres and in inches.
constexpr double kToleranceMm = 0.001;
constexpr double kToleranceInch = 0.00004;
constexpr double kExportToleranceFactor = 5.0;
constexpr unsigned kExportFilterText = 370;
constexpr unsigned kExportFailedText = 369;
constexpr unsigned kNotDxfText = 11720;  // "%s is not a DXF drawing.", the file's name
// CadDocument's DXF members for scripts: the open document's import (one undo
// step, the imported objects selected) and its selection export; false
// without a document or a path.
bool InitDxfScriptMembers(lua_State* L) {
    if (!L) return false;
    lbClass<luaCorvaneCadDoc>(L, "CadDocument")
        .Method("ImportDxfDwg",
                [](luaCorvaneCadDoc&, std::optional<std::string> path) {
                    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
                    geBox2 box;
                    return doc && path && !path->empty() && doc->ImportCadFile(*path, &box, true);
                })
        .Method("ExportSelectionToDxf", [](luaCorvaneCadDoc&, std::optional<std::string> path, double tolerance) {
            CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
            return doc && path && doc->ExportToDxf(*path, tolerance);
        });
    return true;
}

// Which file, and what stopped the reader: a user can act on both.
void ShowReadFailure(const std::string& path, const std::string& why) {
    std::string text = "Failed to import data\r\n" + path;
    if (!why.empty()) text += "\r\n" + why;
    ShowMessageBox(text, kFailureStyle);
}

// Part of the CadDocument module, not a module of their own.
[[maybe_unused]] const bool dxfScriptMembers = (AddCadDocumentExtension(InitDxfScriptMembers), true);

}  // namespace

std::unique_ptr<vcCadLayerManager> CorvaneCadDoc::ReadCadFile(const std::string& path) {
    GetAppShell().HideSplashScreen();
    if (odaIsOtherKindOfFile(path)) {
        // Not offered a recovery read: there is no drawing to recover.
        ShowReadFailure(path, rsFormatString(kNotDxfText, std::filesystem::path(path).filename().string()));
        return nullptr;
    }
    odaDrawingImport import;
    import.SetTolerance(IsAppInMM() ? kToleranceMm : kToleranceInch);
    std::unique_ptr<vcCadLayerManager> imported;
    if (import.Import(path, IsShiftHeld(), kRetryQuestion)) imported = import.TakeLayerManager();
    // What the drawing held that gave no vector is said, counted by reason.
    if (imported && import.GetSkippedCount() > 0) ShowMessageBox(path + "\r\n" + import.SkippedSummary());
    // A refusal the audit report has shown is not said a second time.
    if (!imported && !import.RefusalShown()) ShowReadFailure(path, import.GetError());
    return imported;
}

bool CorvaneCadDoc::ImportCadFile(const std::string& path, geBox2* box, bool importing) {
    if (box) box->SetInvalid();
    std::unique_ptr<vcCadLayerManager> imported = ReadCadFile(path);
    if (!imported) return false;
    MergeCadLayers(std::move(imported), box, importing);
    return true;
}

void CorvaneCadDoc::MergeCadLayers(std::unique_ptr<vcCadLayerManager> imported, geBox2* box, bool importing) {
    if (box) box->SetInvalid();
    // The windows hear of the drawing's layers once, not once a layer.
    const vcCadLayerManager::Batch layerChanges(&layers_);
    if (importing) {
        AddUndoState(std::make_unique<umBatchUndoRedoState>(kUndoImport, true));
        ClearSelection();
    }
    if (box) imported->GetBoundingBox(*box, false);
    veEntityGroup group;
    for (std::unique_ptr<vcCadLayer>& owned : imported->TakeAllLayers()) {
        vcCadLayer* layer = owned.get();
        if (importing)
            for (auto p = layer->GetObjects().GetHeadPosition(); p;) group.AddGuid(layer->GetObjects().GetNext(p)->GetId());
        // The lookup answers from the manager's table by name: a drawing of many
        // layers merges in time growing with their count, not its square.
        if (vcCadLayer* same = layers_.LookupLayerByName(layer->GetName())) {
            while (layer->GetCount() > 0) {
                vcCadObject* object = layer->RemoveAt(layer->GetObjects().GetHeadPosition());
                if (!same->AddObject(object, true)) delete object;
            }
            continue;
        }
        if (!layers_.AddLayer(layer, -1)) continue;
        owned.release();
        if (importing) AddUndoState(std::make_unique<umLayerCreateState>(kUndoLayerCreate, layer));
    }
    if (importing) {
        SelectEntityGroup(&group);
        AddUndoState(std::make_unique<umVectorCreateState>(kUndoImport, &group));
        AddUndoState(std::make_unique<umBatchUndoRedoState>(kUndoImport, false));
    }
}

bool CorvaneCadDoc::ExportToDxf(const std::string& path, double tolerance) {
    if (path.empty()) return false;
    if (!(tolerance > 0.0)) tolerance = kExportToleranceFactor * (IsAppInMM() ? kToleranceMm : kToleranceInch);
    return odaExportDxf(path, tolerance, "ACAD12", true, &layers_);
}

bool CorvaneCadDoc::ExportSelectionAsDxf() {
    std::string chosen;
    if (!GetDocumentShell().ChooseSavePath(ProposedSavePath(".dxf"), "dxf", rsGetString(kExportFilterText), chosen))
        return false;
    if (ExportToDxf(chosen, 0.0)) return true;
    ShowMessageBox(rsFormatString(kExportFailedText, chosen), kFailureStyle);
    return false;
}
