// The document's side of PostScript, EPS, AI and PDF artwork and of pictures:
// placing imported contours on layers with undo and selection, exporting the
// selection as EPS or Illustrator, and placing a bitmap on the material.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "CorvaneCadDoc.h"
#include "dcDocumentShell.h"
#include "imImage.h"
#include "lbBind.h"
#include "luaCorvaneCadDoc.h"
#include "luaTrustSections.h"
#include "mcMaterialBlock.h"
#include "psImport.h"
#include "psWriter.h"
#include "rsStringTable.h"
#include "umLayerUndoRedoState.h"
#include "umUndoRedoState.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utProfile.h"
#include "utProgressBar.h"
#include "vcCadBitmap.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "veEntityGroup.h"

namespace {

constexpr std::int32_t kUndoImport = 500;
constexpr std::int32_t kUndoLayerCreate = 457;
constexpr std::int32_t kUndoBitmap = 416;
constexpr unsigned kFailureStyle = 128;
constexpr unsigned kConvertFailedText = 162;  // "%d" status, "%s" path, "%s" reason
constexpr unsigned kNothingReadText = 163;   // "%s" path
constexpr unsigned kDefaultLayerText = 318;
constexpr unsigned kExportFailedText = 369;
constexpr unsigned kEpsFilterText = 368;
constexpr unsigned kAiFilterText = 377;
constexpr unsigned kBitmapFailedText = 415;
constexpr unsigned kBitmapReasonText = 4691;  // "%s": the decoder's reason
constexpr unsigned kNothingSelectedText = 102;
constexpr unsigned kImportLayerText = 469;
constexpr unsigned kPageLayerText = 531;  // "%d" page
// Pages are sorted onto layers of their own from 2 to this many.
constexpr int kMinPageLayers = 2;
constexpr int kMaxPageLayers = 199;
// A picture without a usable resolution is taken at this many pixels per inch;
// one above the limit is no real resolution either.
constexpr double kDefaultDpi = 300.0;
constexpr double kMaxDpi = 100000.0;
constexpr double kMmPerInch = 25.4;
// Picture files above this are not read (imDecode caps the pixels; this, the bytes).
constexpr std::uintmax_t kMaxBitmapFileBytes = std::uintmax_t{1} << 30;

std::string FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The converter's bounds are the user's own settings: no gadget writes them.
static_assert(luaIsListedGuardedSetting("Settings", kPostScriptTimeLimitEntry) &&
              luaIsListedGuardedSetting("Settings", kPostScriptTempLimitEntry));

// The conversion with the status-bar progress (Cancel stops the converters),
// then the contours in the job's units; null after message 162 or 163.
std::unique_ptr<vdContourGroup> ConvertArtwork(const std::string& path) {
    GetAppShell().HideSplashScreen();
    psImportOptions options;
    options.procsetFolder = rsGetDataFolder() + "/PSInclude";
    options.timeLimitMs =
        1000 * std::max(1, ProfileGetInt("Settings", kPostScriptTimeLimitEntry, kPostScriptTimeLimitDefault));
    options.tempLimitMb = std::max(1, ProfileGetInt("Settings", kPostScriptTempLimitEntry, kPostScriptTempLimitDefault));
    uiProgressBar bar(FileName(path), true, true);
    options.keepGoing = [&bar] { return bar.Step(); };
    PS_Import import;
    import.Convert(path, options);
    if (import.Status() != PS_Import::kDone) {
        ShowMessageBox(rsFormatString(kConvertFailedText, import.Status(), path, import.Reason()), kFailureStyle);
        return nullptr;
    }
    std::unique_ptr<vdContourGroup> group = import.TakeContours(IsAppInMM());
    if (!group) ShowMessageBox(rsFormatString(kNothingReadText, path), kFailureStyle);
    return group;
}

// Where the contours go: one layer for all, or one per page found by name or
// made (and remembered) on first use. `made` is told of each new layer.
class PageLayers {
public:
    PageLayers(vcCadLayerManager& layers, vcCadLayer* single, std::function<void(vcCadLayer*)> made)
        : layers_(layers), single_(single), made_(std::move(made)) {}

    // Null when no layer can be made and none is active.
    vcCadLayer* ForPage(int id) {
        if (single_) return single_;
        const int index = id < 0 || id > kMaxPageLayers ? 1 : id;
        if (auto it = byIndex_.find(index); it != byIndex_.end()) return it->second;
        const std::string name = rsFormatString(kPageLayerText, index);
        vcCadLayer* layer = layers_.LookupLayerByName(name);
        if (!layer) {
            auto fresh = std::make_unique<vcCadLayer>(name);
            if (layers_.AddLayer(fresh.get(), -1)) {
                layer = fresh.release();
                if (made_) made_(layer);
            } else {
                layer = layers_.GetActiveLayer();
            }
        }
        if (layer) byIndex_[index] = layer;
        return layer;
    }

private:
    vcCadLayerManager& layers_;
    vcCadLayer* single_;
    std::function<void(vcCadLayer*)> made_;
    std::map<int, vcCadLayer*> byIndex_;
};

// A new layer of that name at the tail; null when it cannot be added.
vcCadLayer* AddNamedLayer(vcCadLayerManager& layers, const std::string& name) {
    auto layer = std::make_unique<vcCadLayer>(name);
    if (!layers.AddLayer(layer.get(), -1)) return nullptr;
    return layer.release();
}

bool IsPerPage(int colours) { return colours >= kMinPageLayers && colours <= kMaxPageLayers; }

// Moves every contour of the group onto its layer; false when one has none
// (those placed so far stay).
bool PlaceContours(vdContourGroup& group, PageLayers& target, veEntityGroup* collected) {
    while (vdContour* raw = group.RemoveHead()) {
        std::unique_ptr<vdContour> contour(raw);
        vcCadLayer* layer = target.ForPage(contour->Id());
        if (!layer) return false;
        contour->SetId(-1);
        auto object = std::make_unique<vcCadContour>(std::move(contour));
        if (!layer->AddObject(object.get(), true)) continue;
        vcCadObject* placed = object.release();
        if (collected) collected->AddGuid(placed->GetId());
    }
    return true;
}

bool ExportSelection(CorvaneCadDoc& doc, const std::string& path, bool ai) {
    if (path.empty()) return false;
    bool exact = false;
    std::unique_ptr<vdContourGroup> group = doc.GetVisibleContourGroup(&exact, true);
    if (!group || group->IsEmpty()) return false;
    return ai ? WriteAi(*group, path, IsAppInMM()) : WriteEps(*group, path, IsAppInMM());
}

bool ExportSelectionAs(CorvaneCadDoc& doc, bool ai) {
    const char* extension = ai ? "ai" : "eps";
    std::string chosen;
    if (!GetDocumentShell().ChooseSavePath(doc.ProposedSavePath(ai ? ".ai" : ".eps"), extension,
                                           rsGetString(ai ? kAiFilterText : kEpsFilterText), chosen))
        return false;
    if (ai ? doc.ExportSelectionToAi(chosen) : doc.ExportSelectionToEps(chosen)) return true;
    ShowMessageBox(rsFormatString(kExportFailedText, chosen), kFailureStyle);
    return false;
}

// The picture's size in the job's units from its resolution.
void PictureSize(const imImage& image, double& w, double& h) {
    double dpi = (image.GetResolutionX() + image.GetResolutionY()) / 2.0;
    if (!std::isfinite(dpi) || dpi < 1.0 || dpi > kMaxDpi) dpi = kDefaultDpi;
    const double pixel = (IsAppInMM() ? kMmPerInch : 1.0) / dpi;
    w = pixel * image.GetWidth();
    h = pixel * image.GetHeight();
}

bool ReadBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxBitmapFileBytes) return false;
    std::ifstream in(path, std::ios::binary);
    bytes.resize(static_cast<std::size_t>(size));
    return in && in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// CadDocument's artwork members for scripts: the selection as EPS or
// Illustrator; false without a document or a path.
bool InitPostScriptScriptMembers(lua_State* L) {
    if (!L) return false;
    lbClass<luaCorvaneCadDoc>(L, "CadDocument")
        .Method("ExportSelectionToEps",
                [](luaCorvaneCadDoc&, std::optional<std::string> path) {
                    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
                    if (!doc || !path || path->empty()) return false;
                    // An empty selection is said, as a failed export is not.
                    if (doc->GetSelection()->IsEmpty()) {
                        ShowMessageBoxId(kNothingSelectedText);
                        return false;
                    }
                    return doc->ExportSelectionToEps(*path);
                });
    return true;
}

// Part of the CadDocument module, not a module of their own.
[[maybe_unused]] const bool postScriptScriptMembers =
    (AddCadDocumentExtension(InitPostScriptScriptMembers), true);

}  // namespace

bool CorvaneCadDoc::ImportPostScriptFile(const std::string& path, const std::string* displayName, geBox2* box,
                                         veEntityGroup* collected) {
    if (box) box->SetInvalid();
    std::unique_ptr<vdContourGroup> group = ConvertArtwork(path);
    if (!group) return false;
    if (box) group->MergeBoundingBoxes(*box);
    const int colours = CountContourIds(*group);
    const bool importing = displayName != nullptr;
    veEntityGroup own;
    if (importing && !collected) collected = &own;
    if (importing) {
        AddUndoState(std::make_unique<umBatchUndoRedoState>(kUndoImport, true));
        ClearSelection();
    }
    auto recordLayer = [this, importing](vcCadLayer* layer) {
        if (importing) AddUndoState(std::make_unique<umLayerCreateState>(kUndoLayerCreate, layer));
    };
    vcCadLayer* single = nullptr;
    if (!IsPerPage(colours)) {
        if (importing) {
            single = AddNamedLayer(layers_, rsGetString(kImportLayerText) + " - " + *displayName);
            if (single) recordLayer(single);
        } else {
            single = layers_.GetActiveLayer();
            if (!single) single = AddNamedLayer(layers_, rsGetString(kDefaultLayerText));
        }
        if (!single) single = layers_.GetActiveLayer();
    } else if (!importing && box && !box->IsInvalid()) {
        box->Merge(0.0, 0.0);
    }
    // A layer a page or colour: one change to the layer windows.
    const vcCadLayerManager::Batch layerChanges(&layers_);
    PageLayers target(layers_, single, recordLayer);
    const bool placed = (single || IsPerPage(colours)) && PlaceContours(*group, target, collected);
    if (importing) {
        // Closed on every way out, so that a stop half-way leaves one undo step
        // for what was placed rather than an open batch.
        if (collected->GetCount() > 0) {
            SelectEntityGroup(collected);
            AddUndoState(std::make_unique<umVectorCreateState>(kUndoImport, collected));
        }
        AddUndoState(std::make_unique<umBatchUndoRedoState>(kUndoImport, false));
    }
    Refresh2DView(true);
    return placed;
}

std::unique_ptr<vcCadLayerManager> CorvaneCadDoc::ReadPostScriptFile(const std::string& path) {
    std::unique_ptr<vdContourGroup> group = ConvertArtwork(path);
    if (!group) return nullptr;
    auto layers = std::make_unique<vcCadLayerManager>();
    // Merged into the new document by name: the single layer lands on its
    // default layer, as the open's "active layer" rule wants.
    vcCadLayer* single =
        IsPerPage(CountContourIds(*group)) ? nullptr : AddNamedLayer(*layers, rsGetString(kDefaultLayerText));
    PageLayers target(*layers, single, {});
    if (!PlaceContours(*group, target, nullptr)) {
        // An open that stops says why, as every other refusal on the open's road does.
        ShowMessageBox(rsFormatString(kConvertFailedText, 0, path, "No layer could be made for the artwork."),
                       kFailureStyle);
        return nullptr;
    }
    return layers;
}

bool CorvaneCadDoc::ExportSelectionToEps(const std::string& path) { return ExportSelection(*this, path, false); }
bool CorvaneCadDoc::ExportSelectionToAi(const std::string& path) { return ExportSelection(*this, path, true); }
bool CorvaneCadDoc::ExportSelectionAsEps() { return ExportSelectionAs(*this, false); }
bool CorvaneCadDoc::ExportSelectionAsAi() { return ExportSelectionAs(*this, true); }

bool CorvaneCadDoc::ImportBitmapFile(const std::string& path, bool select) {
    if (path.empty()) return false;
    vcCadLayer* layer = layers_.GetBitmapLayer();
    if (!layer) return false;
    layer->SetVisible(true);
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<imImage> image;
    std::string reason;
    if (ReadBytes(path, bytes)) image = imDecode(bytes, &reason);
    if (!image) {
        // The decoder's reason tells a picture that is only too large from a damaged one.
        ShowMessageBox(reason.empty() ? rsGetString(kBitmapFailedText) : rsFormatString(kBitmapReasonText, reason),
                       kFailureStyle);
        return false;
    }
    double w = 0.0, h = 0.0;
    PictureSize(*image, w, h);
    const mcMaterialBlock& block = GetAppMaterialBlock();
    gePoint2 centre(0.0, 0.0);
    if (IsMaterialBlockDefined()) {
        const double width = block.GetWidth(), height = block.GetHeight();
        double k = 1.0;
        if (width < w) k = width / w;
        if (height < h) k = std::min(k, height / h);
        w *= k;
        h *= k;
        centre = gePoint2((block.Box.MinX + block.Box.MaxX) / 2.0, (block.Box.MinY + block.Box.MaxY) / 2.0);
    }
    auto bitmap = std::make_unique<vcCadBitmap>(std::move(image), gePoint2(centre.x - w / 2.0, centre.y - h / 2.0),
                                                w, h, path);
    if (!bitmap->GetImage() || !layer->AddObject(bitmap.get(), true)) {
        ShowMessageBox(rsGetString(kBitmapFailedText), kFailureStyle);
        return false;
    }
    vcCadBitmap* placed = bitmap.release();
    AddUndoState(std::make_unique<umVectorCreateState>(kUndoBitmap, placed));
    if (select) {
        ClearSelection();
        veEntityGroup one;
        one.AddGuid(placed->GetId());
        SelectEntityGroup(&one);
    }
    Refresh2DView(true);
    return true;
}
