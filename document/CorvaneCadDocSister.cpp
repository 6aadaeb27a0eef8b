// The sister products' files into the open document: 3D data files (".q3d"),
// model files (".q3m") and photo-engraving documents (".qpc"). Every import
// reads the whole file and checks the material first; only a file that read
// whole adds its outline (one undo step) and its toolpaths.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "CorvaneCadDoc.h"
#include "cmMeshModel.h"
#include "dcSisterFiles.h"
#include "geMatrix.h"
#include "imImage.h"
#include "ioQ3dFile.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "stCompoundFile.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utUuid.h"
#include "vcCadToolpathOutline.h"
#include "vdContourGroup.h"
#include "veEntityGroup.h"

namespace {

constexpr unsigned kStyle = 128;
constexpr unsigned kZOnSurfaceText = 281, kZElsewhereText = 282, kZOriginDiffersText = 283,
                   kThicknessDiffersText = 284, kNoToolpathsText = 289;
constexpr std::int32_t kCreateVectorsUndo = 293;
// "%s is not a 3D model file." and "... a photo engraving file.", with the file's name.
constexpr unsigned kNotModelFileText = 11721, kNotPhotoEngravingText = 11722;
constexpr int kShow2dViewCommand = 32918, kZoomToExtentsCommand = 33047, kShow3dViewCommand = 32917;
// Thicknesses of two table-origin blocks that agree, in the blocks' units.
constexpr double kThicknessTolerance = 0.001;
constexpr double kMillimetresToInches = 0.03937007874, kInchesToMillimetres = 25.4;
// The background a relief stands on: the lowest height in a 3D data file, 0 in
// a model file, each within its product's tolerance.
constexpr float kLowestBackgroundTolerance = 0.00005f, kZeroBackgroundTolerance = 0.0001f;
constexpr const char* kImportedForm = "uiImportedToolpathForm";
constexpr const char* kOldLayoutNotice =
    "This model file was written in an older layout whose relief cannot be read.\nIts outline and toolpaths are "
    "imported without the relief picture.";

std::string ZOriginText(std::int32_t kind) { return rsGetString(kind == 0 ? kZOnSurfaceText : kZElsewhereText); }

// The file's material against the job's: 283 or 284 and false when they differ.
bool MaterialMatchesJob(const mcMaterialBlock& file) {
    const mcMaterialBlock& job = GetAppMaterialBlock();
    if (file.ZOrigin != job.ZOrigin) {
        ShowMessageBox(rsFormatString(kZOriginDiffersText, ZOriginText(file.ZOrigin), ZOriginText(job.ZOrigin)),
                       kStyle);
        return false;
    }
    if (file.ZOrigin == mcMBZOrigin::Z_BOTTOM &&
        std::fabs(file.GetThickness() - job.GetThickness()) > kThicknessTolerance) {
        ShowMessageBox(rsFormatString(kThicknessDiffersText, file.GetThickness(), job.GetThickness()), kStyle);
        return false;
    }
    return true;
}

// The factor from the file's units to the job's; 0 when they agree.
double UnitsFactor(bool fileInMM) {
    if (fileInMM == IsAppInMM()) return 0.0;
    return fileInMM ? kMillimetresToInches : kInchesToMillimetres;
}

// What a file brought, ready to go into the document.
struct Staged {
    std::unique_ptr<cmMeshModel> relief;
    std::unique_ptr<vdContourGroup> boundary;
    std::vector<std::unique_ptr<mcToolpath>> toolpaths;
    double factor = 0.0;             // units scale, 0: none
    const char* importedKind = "";   // the toolpaths' "ImportedToolpath"
    const gePoint2* dropPoint = nullptr;
};

void MarkImported(mcToolpath& toolpath, const std::string& path, const char* kind, const utUuid& group) {
    utUuid id;
    CreateUuid(id);
    toolpath.SetId(id);
    toolpath.SetGroupId(group);
    toolpath.SetName(MakeUniqueToolpathName(path, toolpath.GetName(), GetToolpathManager()));
    toolpath.SetString("EditingDialog", kImportedForm);
    toolpath.SetString("ImportedToolpath", kind);
    if (!toolpath.ParameterExists("StartDepth", UTP_DOUBLE)) toolpath.SetDouble("StartDepth", 0.0);
}

void LinkToOutline(mcToolpath& toolpath, vcCadToolpathOutline* outline) {
    if (!outline) return;
    auto sources = std::make_unique<veEntityGroup>();
    sources->AddGuid(outline->GetId());
    toolpath.SetSourceVectors(std::move(sources));
    outline->AddId(toolpath.GetId());
}

void ShowSimulation(CorvaneCadDoc& doc) {
    if (!doc.HasSimulation()) doc.SimulateToolpath();
    PostCommand(kShow3dViewCommand);
}

// The outline with its picture, then the toolpaths, then one undo step for the
// outline as it stands (moved, with its picture and its toolpaths' ids).
bool Commit(CorvaneCadDoc& doc, const std::string& path, Staged& s) {
    vcCadToolpathOutline* outline = nullptr;
    if (s.boundary && s.boundary->Count() > 0) {
        if (s.factor != 0.0) s.boundary->Transform(ScalingMatrix2D(geVector2(s.factor, s.factor)));
        std::unique_ptr<imImage> picture = CorvaneCadDoc::CreateReliefImage(s.relief.get());
        vcCadObject* made = doc.AddContoursAsObjects(std::move(s.boundary), true, false, 0, true, nullptr, -1);
        outline = dynamic_cast<vcCadToolpathOutline*>(made);
        if (outline && picture && s.relief)
            outline->SetOutlineImage(std::move(picture),
                                     gePoint2(s.relief->GetOriginX(), s.relief->GetOriginY()),
                                     s.relief->GetSizeX(), s.relief->GetSizeY(), true);
        if (outline && s.dropPoint && s.relief) {
            geBox2 box;
            s.relief->GetBoundingBox2D(box);
            const geVector2 shift(s.dropPoint->x - (box.MinX + box.MaxX) / 2, s.dropPoint->y - (box.MinY + box.MaxY) / 2);
            outline->Transform(TranslationMatrix2D(shift));
        }
    }
    s.relief.reset();
    utUuid set;
    CreateUuid(set);
    mcToolpathManager& manager = GetToolpathManager();
    const bool any = !s.toolpaths.empty();
    for (std::unique_ptr<mcToolpath>& t : s.toolpaths) {
        mcToolpath& toolpath = *t;
        MarkImported(toolpath, path, s.importedKind, set);
        if (s.factor != 0.0) toolpath.Scale(s.factor);
        if (!manager.AppendToolpath(std::move(t))) continue;
        LinkToOutline(toolpath, outline);
    }
    s.toolpaths.clear();
    if (outline) doc.AddUndoState(std::make_unique<umVectorCreateState>(kCreateVectorsUndo, outline));
    if (any) ShowSimulation(doc);
    doc.Refresh2DView(true);
    return true;
}

bool ContainsExtension(const std::string& path, const char* extension) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return !path.empty() && lower.find(extension) != std::string::npos;
}

// The whole file read (the reader closes it) and its material checked; false
// with `why` for a file that does not read, and after 283 or 284 (`why` empty)
// for another material.
// `notKindText` says "%s is not a ... file" of a file of another kind under the name.
bool ReadSisterFile(const std::string& path, const char* extension, unsigned notKindText,
                    bool (*read)(stStorage&, dcSisterContent&, std::string*), dcSisterContent& content,
                    std::string& why) {
    why.clear();
    if (!ContainsExtension(path, extension)) {
        why = std::string("The name does not end in \"") + extension + "\".";
        return false;
    }
    std::unique_ptr<stCompoundFile> file = stCompoundFile::Open(path, why);
    if (!file) {
        // A foreign file (a component file renamed, a picture, a text) is no
        // compound file: said in the words of the kind its name promised.
        if (stIsOtherKindOfFile(path))
            why = rsFormatString(notKindText, std::filesystem::path(path).filename().string());
        else if (why.empty())
            why = "It is no file of this kind.";
        return false;
    }
    {
        std::unique_ptr<stStorage> root = file->Root();
        if (!read(*root, content, &why)) {
            if (why.empty()) why = "It is no file of this kind.";
            return false;
        }
    }
    return MaterialMatchesJob(content.block);
}

}  // namespace

// ---- 3D data files ------------------------------------------------------------------------

bool CorvaneCadDoc::ImportQ3dFile(const std::string& path) {
    if (!ContainsExtension(path, ".q3d")) return false;
    mcMaterialBlock block;
    block.InMM = false;
    block.ZOrigin = mcMBZOrigin::Z_TOP;
    ioQ3dDataReader reader(path, &block);
    if (reader.ReadFailed || reader.ToolpathList.empty()) return false;  // the reader has reported
    if (!MaterialMatchesJob(block)) return false;
    return ImportQ3dMachining(path, std::move(reader.ReliefModel), block.InMM, std::move(reader.BoundaryGroup),
                              reader.ToolpathList);
}

bool CorvaneCadDoc::ImportQ3dMachining(const std::string& path, std::unique_ptr<cmMeshModel> relief, bool fileInMM,
                                       std::unique_ptr<vdContourGroup> boundary,
                                       std::vector<std::unique_ptr<mcToolpath>>& toolpaths) {
    Staged s;
    s.factor = UnitsFactor(fileInMM);
    if (relief) {
        float lowest = 0, highest = 0;
        if (dcReliefDataRange(*relief, lowest, highest))
            relief->ClearBackgroundFromEdges(lowest, cmNoDataHeight, kLowestBackgroundTolerance);
        if (s.factor != 0.0) relief->ConvertUnits(!fileInMM);
    }
    s.relief = std::move(relief);
    s.boundary = std::move(boundary);
    s.toolpaths = std::move(toolpaths);
    toolpaths.clear();
    s.importedKind = "Q3?_Toolpath";
    return Commit(*this, path, s);
}

// ---- model files -------------------------------------------------------------------------------

bool CorvaneCadDoc::ReadQ3x_file(const std::string& path, const gePoint2* dropPoint) {
    dcSisterContent content;
    if (!ReadSisterFile(path, ".q3m", kNotModelFileText, &dcReadQ3mContent, content, importFailure_)) return false;
    if (content.reliefSkipped) ShowMessageBox(kOldLayoutNotice, kStyle);
    Staged s;
    s.factor = content.unitsKnown ? UnitsFactor(content.fileInMM) : 0.0;
    if (content.relief && s.factor != 0.0) content.relief->ConvertUnits(!content.fileInMM);
    if (content.boundary && content.relief) {
        // The relief's background goes, the grid is cut to its data, and the cut
        // edges lose their background too.
        cmMeshModel& relief = *content.relief;
        relief.ClearBackgroundFromEdges(0.0f, cmNoDataHeight, kZeroBackgroundTolerance);
        std::int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0, w = 0, h = 0;
        if (relief.FindDataExtents(cmNoDataHeight, c0, c1, r0, r1, w, h, 0)) relief.Crop(c0, r0, c1, r1);
        relief.ClearBackgroundFromEdges(0.0f, cmNoDataHeight, kZeroBackgroundTolerance);
    }
    s.relief = std::move(content.relief);
    s.boundary = std::move(content.boundary);
    s.toolpaths = std::move(content.toolpaths);
    s.importedKind = "Q3M_Toolpath";
    s.dropPoint = dropPoint;
    if (!content.hasToolpathData) ShowMessageBoxId(kNoToolpathsText, kStyle);
    Commit(*this, path, s);
    PostCommand(kShow2dViewCommand);
    PostCommand(kZoomToExtentsCommand);
    return true;
}

// ---- photo-engraving documents -----------------------------------------------------------------

bool CorvaneCadDoc::ImportQpcFile(const std::string& path) {
    dcSisterContent content;
    if (!ReadSisterFile(path, ".qpc", kNotPhotoEngravingText, &dcReadQpcContent, content, importFailure_)) return false;
    std::unique_ptr<imImage> picture = std::move(content.picture);
    if (content.relief) MaskImageWithRelief(picture, content.relief.get());
    // An unmasked true-colour picture goes onto the preview palette, whose first
    // entry becomes the outline's transparent green.
    if (picture && !picture->IsIndexed()) {
        imPalette palette = imPreviewPalette();
        palette[0] = {0, 255, 0, 0};
        picture = imMapToPaletteNearest(*picture, palette, 256);
    }
    content.relief.reset();
    if (!content.hasToolpathData) ShowMessageBoxId(kNoToolpathsText, kStyle);
    if (!content.toolpaths.empty()) {
        std::unique_ptr<mcToolpath> t = std::move(content.toolpaths.front());
        mcToolpath* toolpath = t.get();
        MarkImported(*toolpath, path, "QPC_Toolpath", utUuid());
        toolpath->SetGroupId(utUuid());
        toolpath->MergeImportedSegments();
        if (GetToolpathManager().AppendToolpath(std::move(t))) {
            const geBox3& box = content.block.Box;
            CreateToolpathOutline(toolpath, std::move(picture), gePoint2(box.MinX, box.MinY), box.XLength(),
                                  box.YLength());
            ShowSimulation(*this);
        }
    }
    Refresh2DView(true);
    PostCommand(kShow2dViewCommand);
    PostCommand(kZoomToExtentsCommand);
    return true;
}
